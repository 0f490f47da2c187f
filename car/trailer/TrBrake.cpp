// TrBrake.cpp — the trailer brakes: per trailer a brake kind of class 35 chosen by the trailer data
// set's "Brake.Kind" (or a brake file of its own), created for 2 x "nAxle" wheels on the trailer's
// brake record, stepped after the car's brake with the per-wheel totals the trailer step reads in
// the next cycle, and its per-wheel torques as quantities.
#include "TrailerPriv.h"

#include "DataDict.h"
#include "EnvRecord.h"
#include "InfoParam.h"
#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <string>

// Both trailers run through the same helpers, with a Slot choosing which globals they work on.
// newBrake fills a shell with the kind's instance and function pointers, calcBrake calls through
// them and sums the wheel torques, and deleteBrake frees the instance and clears shell and record.
// The record holds a pointer into the shell's configuration, so the two belong together. Delete
// has to come before another New, because New clears the shell without freeing the instance it
// held.
tTrBrakeShell Trbrake, Trbrake2;

using namespace vq::trailermodel;

namespace {

// The record and shell are references, so even a const or temporary Slot writes to the globals
// behind it.
struct Slot {
    tBrakeIF &rec;
    tTrBrakeShell &shell;
    int fileId;
    int owner;
    const char *prefix;
    tInfos *(*dataSet)();
};

tInfos *trailer1Inf()
{
    return SimCore.TrailerInf;
}

tInfos *trailer2Inf()
{
    return SimCore.Trailer2Inf;
}

Slot slotOf(int index)
{
    if (index == 0)
        return {TrBrake, Trbrake, InfoParam_TrBrake, VhclClass_Trailer, "Tr.Brake.", trailer1Inf};
    return {TrBrake2, Trbrake2, InfoParam_Tr2Brake, VhclClass_Trailer2, "Tr2.Brake.", trailer2Inf};
}

int wheels(const tTrBrakeShell &s)
{
    // A negative count gives 0 and a too large one gives BRAKE_NWHEELS, which bounds the index of
    // the per-wheel loops here.
    return s.nWheels < 0 ? 0 : s.nWheels > BRAKE_NWHEELS ? BRAKE_NWHEELS : s.nWheels;
}

void declQuants(const Slot &s)
{
    tDDefPrefix *p = DDefaultCreate("%s", s.prefix);
    std::string name;
    for (int i = 0; i < wheels(s.shell); i++) {
        const std::string pos = Trailer_TireNo_Str(i);
        DDefMeaning("torque of the trailer wheel's service brake");
        // The dictionary gets addresses inside the global record, not in the local Slot, so they
        // still hold after this function returns; deleteBrake resets the record in place.
        DDefDouble4(p, ("Trq_WB_" + pos).c_str(), "Nm", &s.rec.Trq_WB[i], DVA_None);
        DDefMeaning("torque of the trailer wheel's park brake");
        DDefDouble4(p, ("Trq_PB_" + pos).c_str(), "Nm", &s.rec.Trq_PB[i], DVA_None);
        DDefMeaning("regenerative brake torque asked of the trailer wheel's drive");
        DDefDouble4(p, ("Trq_Reg_trg_" + pos).c_str(), "Nm", &s.rec.Trq_Reg_trg[i], DVA_None);
        DDefMeaning("brake torque added to the trailer wheel from outside");
        DDefDouble4(p, ("Trq_" + pos + "_ext").c_str(), "Nm", &s.rec.Trq_ext[i], DVA_VC);
        DDefMeaning("brake torque on the trailer wheel in all");
        DDefDouble4(p, ("Trq_" + pos + "_tot").c_str(), "Nm", &s.rec.Trq_tot[i], DVA_None);
    }
    DDefaultDelete(p);
}

int newBrake(int index)
{
    const Slot s = slotOf(index);
    tInfos *trInf = s.dataSet();
    if (trInf == nullptr)
        return -1;
    // Errors are compared with this count at the end, so one that was logged without a failing
    // return still makes the result -1.
    const int errors0 = GetInfoErrorCount();
    tInfos *inf = SimCore_GetParamHandle(trInf, "Brake");
    if (inf == nullptr)
        return -1;
    const bool separate = inf != trInf;
    // Bound first, so that a brake file belongs to the registry whatever follows.
    InfoParam_Bind(s.fileId, inf);
    // Only a brake file of its own is marked for deletion; otherwise inf is the trailer's data
    // set, which must stay.
    auto fail = [&]() {
        if (separate)
            InfoParam_MarkForDeletion(s.fileId);
        return -1;
    };
    int version = 0;
    const char *parsed = separate ? SimCore_ParseExtFileIdent(inf, "Brake", -1, -1, &version)
                                  : SimCore_ParseKindKey(inf, "Brake", "NoBrake 1", -1, -1, &version);
    if (parsed == nullptr)
        return fail();
    const std::string kind = parsed;
    // Kind "Overrun" with version 2 is looked up as "Overrun 2", with version 0 as plain
    // "Overrun".
    const std::string text = version != 0 ? kind + " " + std::to_string(version) : kind;
    const tModelDescr *descr = Model_Lookup(ModelClass_Brake, text.c_str());
    if (descr == nullptr) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "Brake", kind.c_str(), version);
        return fail();
    }
    tTrBrakeShell &sh = s.shell;
    sh = tTrBrakeShell{};
    // The kinds and their tables have room for three axles; a count beyond would write past them.
    // No axle: no braked wheels.
    const int nAxle = iGetIntOpt(trInf, "nAxle", 1);
    if (nAxle < 0 || nAxle > 3) {
        LogErrF(EC_Init, "Trailer brake: 'nAxle' must be 0, 1, 2 or 3, not %d, file '%s'", nAxle, iGetFilename(trInf));
        return fail();
    }
    sh.nWheels = 2 * nAxle;
    // The overrun kinds use this class to find the trailer whose hitch they read, so it must be
    // set before New runs.
    sh.CfgIF.VehicleClassId = s.owner;
    sh.CfgIF.nWheels = sh.nWheels;
    s.rec.CfgIF = &sh.CfgIF;
    const tModelOpsStd &ops = descr->Std;
    sh.New = reinterpret_cast<tBrake_NewFunc>(ops.New);
    if (sh.New != nullptr) {
        sh.Inst = sh.New(inf, &sh.CfgIF, separate ? "FileIdent" : "Brake.Kind");
        // Null means failure, so a kind with nothing to allocate still has to return some pointer,
        // as "NoBrake" does with its shared table.
        if (sh.Inst == nullptr)
            return fail();
        InfoParam_GetModelDescr(s.fileId, const_cast<tModelDescr *>(descr), sh.Inst);
    }
    // Set only once New has succeeded; after a failed New, Calc stays null and calcBrake merely
    // sums.
    sh.Calc = reinterpret_cast<tBrake_CalcFunc>(ops.Calc);
    sh.Delete = reinterpret_cast<tBrake_DeleteFunc>(ops.Delete);
    sh.DeclQuants = reinterpret_cast<tBrake_DeclQuantsFunc>(ops.DeclQuants);
    if (sh.DeclQuants != nullptr)
        sh.DeclQuants(sh.Inst);
    declQuants(s);
    if (separate)
        InfoParam_MarkForDeletion(s.fileId);
    return GetInfoErrorCount() != errors0 ? -1 : 0;
}

int calcBrake(int index, double dt)
{
    const Slot s = slotOf(index);
    s.rec.T_env = Env.Temperature;
    int rc = 0;
    if (s.shell.Calc != nullptr && s.shell.Calc(s.shell.Inst, &s.rec, dt) < 0)
        rc = -1;
    // Totals are formed even when Calc failed or is missing: 300 Nm service, 0 park and 50
    // external give 350. The regenerative target is not included.
    for (int i = 0; i < wheels(s.shell); i++)
        s.rec.Trq_tot[i] = s.rec.Trq_WB[i] + s.rec.Trq_PB[i] + s.rec.Trq_ext[i];
    return rc;
}

void deleteBrake(int index)
{
    const Slot s = slotOf(index);
    tTrBrakeShell &sh = s.shell;
    sh.New = nullptr;
    sh.Calc = nullptr;
    sh.DeclQuants = nullptr;
    // Delete may be null while an instance exists: "NoBrake" registers none, since its table is
    // static.
    if (sh.Inst != nullptr && sh.Delete != nullptr)
        sh.Delete(sh.Inst);
    sh.Delete = nullptr;
    sh.Inst = nullptr;
    // A following test run starts from zero torques, pressures and filter states.
    s.rec = tBrakeIF{};
}

} // namespace

extern "C" {

int TrBrake_Init(void)
{
    TrBrake = TrBrake2 = tBrakeIF{};
    Trbrake = Trbrake2 = tTrBrakeShell{};
    return 0;
}

int TrBrake_DeclQuants(void)
{
    declQuants(slotOf(0));
    if (trailerCount() == 2)
        declQuants(slotOf(1));
    return 0;
}

int TrBrake_New(void)
{
    if (newBrake(0) < 0)
        return -1;
    // The second trailer is tried only after the first succeeded, and its result counts only when
    // there are two.
    return trailerCount() == 2 && newBrake(1) < 0 ? -1 : 0;
}

int TrBrake_Calc(double dt)
{
    // Cleared before either Calc, so both brakes see a released pedal in this state.
    if (SimCore.State == SCState_StartSim)
        TrBrake.Pedal = TrBrake2.Pedal = 0;
    if (calcBrake(0, dt) < 0)
        return -1;
    return trailerCount() == 2 ? calcBrake(1, dt) : 0;
}

void TrBrake_Delete(void)
{
    deleteBrake(0);
    // Needs no trailer count: without an instance this only clears the slot.
    deleteBrake(1);
}

void TrBrake_Cleanup(void) {}

} // extern "C"
