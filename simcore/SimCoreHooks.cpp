// SimCoreHooks.cpp — the record through which the core calls the application and the models
// (SimCore.h): what the application registers, and for every slot it leaves empty a stand-in that
// does nothing and reports success, so the core runs, and its tests run, without any model.
#include "SimCorePriv.h"

namespace {

void *noWork(void *)
{
    return nullptr;
}
int ok()
{
    return 0;
}
int okDt(double)
{
    return 0;
}
void nothing() {}
void nothingCycle(unsigned) {}
void noPlugins(int, double, int) {}
int notTaken(int, char *, int, int)
{
    return -1;
}
void noSend(unsigned long long, double) {}
// Stands in for UserShutDown, where consent is 1; using ok() there would return 0 instead.
int agreed(int)
{
    return 1;
}
void noUsage(const char *) {}
int plainTestRun(tInfos *)
{
    return 0;
}
int builtinCar(tInfos *)
{
    return 1;
}
tInfos *noExtraData(tInfos *)
{
    return nullptr;
}
void noVehicle(int, tInfos *, int) {}
void noParams(tInfos *) {}
// Clears the whole record because callers such as SimCore_VehicleDistance pass one they have not
// set.
void noFigures(tSimCoreRunFigures *f)
{
    *f = tSimCoreRunFigures{};
}
void noVersions(int out[2])
{
    out[0] = out[1] = 0;
}
void noDirs(const char *const *) {}
int notOutdated(const char *)
{
    return 0;
}
int writeNothing(const char *)
{
    return 0;
}

tSimCoreAppHooks hooks;

template <typename F> void orDefault(F &slot, F stand)
{
    if (slot == nullptr)
        slot = stand;
}

// A slot added to the record needs a line here: calls such as hooks.RunFigures(&f) do not test for
// null.
void fill(tSimCoreAppHooks &h)
{
    orDefault(h.TestRunStart, noWork);
    orDefault(h.TestRunEnd, noWork);
    orDefault(h.TestRunCalc, okDt);
    orDefault(h.InputPoint, nothingCycle);
    orDefault(h.OutputPoint, nothingCycle);
    orDefault(h.PluginsCalc, noPlugins);
    orDefault(h.IOCleanup, nothing);
    orDefault(h.InfoPrint, nothing);
    orDefault(h.UserCalc, okDt);
    // The unary plus turns the lambda into a plain function pointer; without it F could not be
    // deduced.
    orDefault(
        h.UserRampUp, +[](double) { return 1; }); // ramped up at once
    orDefault(
        h.UserIsIdle, +[](int) { return 1; }); // no vehicle: idle at once
    orDefault(h.UserEndFirst, ok);
    orDefault(h.UserStartFinalize, ok);
    orDefault(h.UserMsgEval, notTaken);
    orDefault(h.UserMsgSend, noSend);
    orDefault(h.UserParamGet, ok);
    orDefault(h.UserParamAdd, ok);
    orDefault(h.UserShutDown, agreed);
    orDefault(h.UserPrintUsage, noUsage);
    orDefault(h.ModelMsgEval, notTaken);
    orDefault(h.InitFirst, nothing);
    orDefault(h.TestRunPrepare, nothing);
    orDefault(h.VehicleUserDefined, ok);
    orDefault(h.LapReset, nothing);
    orDefault(h.FMUTestRunStart, nothing);
    orDefault(h.IsAdaptionTestRun, plainTestRun);
    orDefault(h.VehicleSource, builtinCar);
    orDefault(h.VehicleExtraData, noExtraData);
    orDefault(h.VehicleRead, noVehicle);
    orDefault(h.VehicleDummyParams, noParams);
    orDefault(h.AdasCheckReady, nothing);
    orDefault(h.IgnitionOff, nothing);
    orDefault(h.ManeuversEnd, ok);
    orDefault(h.SnapshotTake, nothing);
    orDefault(h.RunFigures, noFigures);
    orDefault(h.ModelCheckProgress, ok);
    orDefault(h.DriverVersions, noVersions);
    orDefault(h.RoadDataDirs, noDirs);
    orDefault(h.PlugIFsOutdated, notOutdated);
    orDefault(h.WritePlugIFs, writeNothing);
}

struct Init {
    Init() { fill(hooks); }
} init;

} // namespace

extern "C" {

void SimCore_SetAppHooks(const tSimCoreAppHooks *h)
{
    hooks = h != nullptr ? *h : tSimCoreAppHooks{};
    fill(hooks);
}

// The address stays the same across SimCore_SetAppHooks; a kept pointer sees the new functions.
const tSimCoreAppHooks *simCore_App(void)
{
    return &hooks;
}

double SimCore_VehicleDistance(void)
{
    tSimCoreRunFigures f;
    hooks.RunFigures(&f);
    return f.Distance;
}

} // extern "C"
