// SimCoreQuants.cpp — the core's own quantities: simulation and wall-clock time, step, state,
// start count, time acceleration, the CPU time of every phase of a cycle, memory figures and the
// log counters; then the direct variable access and the configuration export add their parts.
#include "SimCorePriv.h"

#include "DataDict.h"
#include "Log.h"

double TimeGlobal = 0.0;
double DeltaT = 0.0;

namespace {

void timeAttribute(tDDictEntry *entry)
{
    DDefAttrib(entry, DDICT_ATTR_TIME);
}

} // namespace

extern "C" {

int SimCore_DeclQuants(void)
{
    timeAttribute(DDefDouble(nullptr, "Time", "s", &SimCore.Time, DVA_None));
    timeAttribute(DDefDouble(nullptr, "Time.WC", "s", &SimCore.TimeWC, DVA_None));
    timeAttribute(DDefDouble(nullptr, "Time.Global", "s", &TimeGlobal, DVA_None));
    DDefDouble4(nullptr, "DeltaTPeak", "s", &simCore.DeltaTPeak, DVA_None);
    DDefDouble4(nullptr, "DeltaT", "s", &DeltaT, DVA_None);
    DDefStates(DDefUInt(nullptr, "SC.State", "", &SimCore.State, DVA_None), SCState_NumStates, 0);
    timeAttribute(DDefUInt(nullptr, "SC.Start.No", "", &SimCore.StartNo, DVA_None));
    DDefDouble4(nullptr, "SC.TAccel", "", &SimCore.TAccel, DVA_IO_In);
    DDefUInt(nullptr, "SC.SimLoad.Mode", "", &SimCore.SimLoadMode, DVA_IO_In);
    DDefDouble(nullptr, "SC.SimLoad.Time", "ms", &SimCore.SimLoadTime, DVA_IO_In);

    static const char *const tcpuNames[] = {
        "Cycle", "In", "DrivMan", "Traffic", "VehicleControl", "Vehicle", "Trailer", "Brake",
        "PowerTrain", "Sensors", "User", "Out", "ZafsPoll", "ZafsEvalSend", "Total",
    };
    static_assert(sizeof(tSimCoreTCPU) == sizeof tcpuNames / sizeof tcpuNames[0] * sizeof(double));
    tDDefPrefix *tcpu = DDefaultCreate("TCPU.");
    double *value = &SimCore.TCPU.Cycle;
    for (const char *name : tcpuNames)
        DDefDouble4(tcpu, name, "s", value++, DVA_None);
    DDefaultDelete(tcpu);

    DVA_DeclQuants();
    DDefUInt(nullptr, "SC.MemFree", "Byte", &simCore.MemFree, DVA_None);
    DDefUInt(nullptr, "SC.MemUsed", "Byte", &simCore.MemUsed, DVA_None);
    DDefUInt(nullptr, "SC.MemUsed.TRNo", "", &simCore.MemUsedTRNo, DVA_None);
    timeAttribute(DDefInt(nullptr, "Log.nLog", "", &Log_nLog, DVA_None));
    timeAttribute(DDefInt(nullptr, "Log.nWarn", "", &Log_nWarn, DVA_None));
    timeAttribute(DDefInt(nullptr, "Log.nError", "", &Log_nError, DVA_None));
    SimCore_ExportConfig();
    return 0;
}

} // extern "C"
