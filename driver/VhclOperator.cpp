// VhclOperator.cpp — the vehicle operator's slot in the maneuver module: choosing and creating its
// kind at test-run start, the per-cycle call with the driver's controls in and out, and the FMU
// adapter of the class.
#include "DrivMan.h"

#include "DataDict.h"
#include "FMU.h"
#include "InfoParam.h"
#include "Log.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cstddef>
#include <string>

namespace {

// The simulated time a start has waited for the vehicle to reach the demanded operation state: a
// powertrain that never reports its engine running holds the start until the core's time-out of
// minutes, whose message does not say why; after this long the cause is told.
double startWaited = 0;
constexpr double kStartWaitMax = 30; // s: an engine start takes a second or two

// The index is the VhclOpState value, so the order of the names must follow that enum: 4 gives
// "drive". Whatever lies outside 0 to 4 gets the general text instead of reading past the array.
const char *stateName(int s)
{
    static const char *const names[] = {"absent", "poweroff", "poweracc", "poweron", "drive"};
    return s >= 0 && s < 5 ? names[s] : "a user state";
}

// Two records with nearly the same name are in use here: drivMan holds the operator's slot,
// DrivMan holds the driver's controls that go in and out.
tVhclOperatorSlot &slot()
{
    return drivMan.VhclOp;
}

// Loads the record for one call of the kind. It is cleared first, so OperatorFinished starts at 0
// every time and a kind has to report it anew in each call. The cfg pointer is stored as it is,
// not copied, and is null in the call for the last start cycle.
void fillIF(tVhclOperator_IF &IF, const tVhclOperator_CfgIF *cfg)
{
    const tDrivMan &d = DrivMan;
    IF = tVhclOperator_IF{};
    IF.CfgIF = cfg;
    IF.OperationState_trg = (int)d.OperationState_trg;
    IF.OperationState = Vehicle.OperationState;
    IF.OperationError = Vehicle.OperationError;
    IF.Velocity = Vehicle.v;
    IF.Key = d.Key;
    IF.SST = d.SST;
    IF.Gas = d.Gas;
    IF.Brake = d.Brake;
    IF.BrakeLever = d.BrakeLever;
    IF.BrakePark = d.BrakePark;
    IF.Clutch = d.Clutch;
    IF.SelectorCtrl = d.SelectorCtrl;
    IF.GearNo = d.GearNo;
    IF.Steering.Ang = d.Steer.Ang;
    IF.Steering.AngVel = d.Steer.AngVel;
    IF.Steering.AngAcc = d.Steer.AngAcc;
    IF.Steering.Trq = d.Steer.Trq;
    for (int i = 0; i < 5; i++)
        IF.UserSignal[i] = d.UserSignal[i];
}

// Takes back only what an operator can work: controls, steering and user signals. The operation
// states, the velocity and OperatorFinished stay in the record. Since fillIF loaded the same
// fields before, a control the kind leaves alone returns with the driver's own value. A new
// control has to be added in both functions.
void writeBack(const tVhclOperator_IF &IF)
{
    tDrivMan &d = DrivMan;
    d.Key = IF.Key;
    d.SST = IF.SST;
    d.Gas = IF.Gas;
    d.Brake = IF.Brake;
    d.BrakeLever = IF.BrakeLever;
    d.BrakePark = IF.BrakePark;
    d.Clutch = IF.Clutch;
    d.SelectorCtrl = IF.SelectorCtrl;
    d.GearNo = IF.GearNo;
    d.Steer.Ang = IF.Steering.Ang;
    d.Steer.AngVel = IF.Steering.AngVel;
    d.Steer.AngAcc = IF.Steering.AngAcc;
    d.Steer.Trq = IF.Steering.Trq;
    for (int i = 0; i < 5; i++)
        d.UserSignal[i] = IF.UserSignal[i];
}

// The FMU kind: a slave of the FMU named by the kind, with a context of the configuration.
struct FMUContext {
    tVhclOperator_CfgIF cfg;
    tFMUSlave *slave;
};

// Creates the instance that the other two FMU operations receive as their void pointer. Null means
// failure, and VhclOperator_New then gives up the creation.
void *fmuNew(tInfos *inf, const tVhclOperator_CfgIF *cfg, const char *kindKey)
{
    int version = 0;
    const char *kind = SimCore_GetKindInfo(inf, ModelClass_VhclOperator, kindKey, -1, -1, &version);
    if (kind == nullptr)
        return nullptr;
    tFMU *fmu = FMU_Lookup(ModelClass_VhclOperator, kind);
    if (fmu == nullptr) {
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", "DrivMan.VhclOperator", kind);
        return nullptr;
    }
    tFMUSlave *slave = FMUSlave_New(fmu, nullptr, "DrivMan.VhclOperator", inf, SimCore.DeltaT);
    if (slave == nullptr)
        return nullptr;
    // The context owns a copy of the configuration because the slave is given the addresses of its
    // two members below. It has to be on the heap and live until fmuDelete.
    auto *ctx = new FMUContext{*cfg, slave};
    FMUSlave_SetContext(slave, ctx);
    FMUSlave_SetAddr(slave, "CfgIF.GearBoxKind", &ctx->cfg.GearBoxKind);
    FMUSlave_SetAddr(slave, "CfgIF.StartEngineWithSST", &ctx->cfg.StartEngineWithSST);
    return ctx;
}

int fmuCalc(void *instance, tVhclOperator_IF *IF, double dt)
{
    // Whatever non-zero result the slave gives becomes -1, so callers see just 0 or -1.
    return FMUSlave_Calc(static_cast<FMUContext *>(instance)->slave, IF, dt) != 0 ? -1 : 0;
}

void fmuDelete(void *instance)
{
    auto *ctx = static_cast<FMUContext *>(instance);
    FMUSlave_SetContext(ctx->slave, nullptr);
    // The slave pointer lives inside the context, so it is taken out before the context is
    // deleted.
    tFMUSlave *slave = ctx->slave;
    delete ctx;
    FMUSlave_Delete(slave);
}

// A failed creation: the slot is cleared and the idle settings restored.
int failNew(bool separate)
{
    // Deleting comes before marking the parameters, so the kind's Delete runs first. The instance
    // is released only if one was created, which lets failNew serve the failures before that point
    // as well. The fixed -1 lets callers return the result directly.
    VhclOperator_Delete();
    if (separate)
        InfoParam_MarkForDeletion(InfoParam_VhclOperator);
    return -1;
}

} // namespace

extern "C" {

void VhclOperator_Register_FMU(void)
{
    // The descriptor starts zeroed, so the operations not set here, DeclQuants and PreSimSetup
    // among them, stay null, and the code calling them has to test for that. The casts to tModelOp
    // drop the signatures; each operation must be called through the matching function type again.
    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    d.PT.New = reinterpret_cast<tModelOp>(fmuNew);
    d.PT.Calc = reinterpret_cast<tModelOp>(fmuCalc);
    d.PT.Delete = reinterpret_cast<tModelOp>(fmuDelete);
    FMU_RegisterProxy(ModelClass_VhclOperator, &d);
    const int C = ModelClass_VhclOperator;
    FMU_AddParam(C, "CfgIF.GearBoxKind", "", DDType_Int, nullptr, 0);
    FMU_AddParam(C, "CfgIF.StartEngineWithSST", "", DDType_Int, nullptr, 0);
    struct Var {
        const char *name, *unit;
        int type;
        long offset;
        bool out;
    };
    // Offsets are registered instead of addresses because the record is a local variable of
    // VhclOperator_Calc and comes in with each call. The type given must match the member's type
    // in tVhclOperator_IF. The last column marks the controls the FMU may also change; states and
    // velocity are input only.
    const Var vars[] = {
        {"OperationState_trg", "", DDType_Int, offsetof(tVhclOperator_IF, OperationState_trg), false},
        {"OperationState", "", DDType_Int, offsetof(tVhclOperator_IF, OperationState), false},
        {"OperationError", "", DDType_Int, offsetof(tVhclOperator_IF, OperationError), false},
        {"Velocity", "m/s", DDType_Double, offsetof(tVhclOperator_IF, Velocity), false},
        {"Key", "", DDType_Int, offsetof(tVhclOperator_IF, Key), true},
        {"SST", "", DDType_Int, offsetof(tVhclOperator_IF, SST), true},
        {"SelectorCtrl", "", DDType_Int, offsetof(tVhclOperator_IF, SelectorCtrl), true},
        {"GearNo", "", DDType_Int, offsetof(tVhclOperator_IF, GearNo), true},
        {"Gas", "", DDType_Double, offsetof(tVhclOperator_IF, Gas), true},
        {"Brake", "", DDType_Double, offsetof(tVhclOperator_IF, Brake), true},
        {"BrakeLever", "", DDType_Double, offsetof(tVhclOperator_IF, BrakeLever), true},
        {"BrakePark", "", DDType_Double, offsetof(tVhclOperator_IF, BrakePark), true},
        {"Clutch", "", DDType_Double, offsetof(tVhclOperator_IF, Clutch), true},
        {"Steering.Ang", "rad", DDType_Double, offsetof(tVhclOperator_IF, Steering.Ang), true},
        {"Steering.AngVel", "rad/s", DDType_Double, offsetof(tVhclOperator_IF, Steering.AngVel), true},
        {"Steering.AngAcc", "rad/s^2", DDType_Double, offsetof(tVhclOperator_IF, Steering.AngAcc), true},
        {"Steering.Trq", "Nm", DDType_Double, offsetof(tVhclOperator_IF, Steering.Trq), true},
    };
    // A control marked as output is registered twice under one name and offset, so the FMU's
    // result replaces the driver's value in place and writeBack picks it up.
    for (const Var &v : vars) {
        FMU_AddInput(C, v.name, v.unit, v.type, nullptr, v.offset);
        if (v.out)
            FMU_AddOutput(C, v.name, v.unit, v.type, nullptr, v.offset);
    }
    for (int i = 0; i < 5; i++) {
        std::string name = "UserSignal.s" + std::to_string(i);
        // Offset of one array element: with a 4-byte int, UserSignal.s2 lies 8 bytes after the
        // start of the array.
        long offset = (long)(offsetof(tVhclOperator_IF, UserSignal) + (size_t)i * sizeof(int));
        FMU_AddInput(C, name.c_str(), "", DDType_Int, nullptr, offset);
        FMU_AddOutput(C, name.c_str(), "", DDType_Int, nullptr, offset);
    }
    FMU_AddOutput(C, "OperatorFinished", "", DDType_Char, nullptr, offsetof(tVhclOperator_IF, OperatorFinished));
}

int VhclOperator_New(tInfos *testRun)
{
    const char *prefix = "DrivMan.VhclOperator";
    tInfos *inf = SimCore_GetParamHandle(testRun, prefix);
    if (inf == nullptr)
        return -1;
    // A handle other than the test run's means that the operator has its own parameter file. This
    // decides how the kind is read, which key name is passed to New, and whether the parameters
    // are marked for deletion at the end.
    bool separate = inf != testRun;
    // Bound first, so that a separate file belongs to the registry whatever follows.
    InfoParam_Bind(InfoParam_VhclOperator, inf);
    int version = 0;
    const char *parsed = separate ? SimCore_ParseExtFileIdent(inf, "VhclOperator", -1, -1, &version)
                                  : SimCore_ParseKindKey(inf, prefix, "KVTOperator 1", -1, -1, &version);
    if (parsed == nullptr)
        return failNew(separate);
    std::string kind = parsed;
    // The lookup takes name and version as one text: kind "KVTOperator" with version 1 gives
    // "KVTOperator 1".
    std::string text = kind + " " + std::to_string(version);
    const tModelDescr *d = Model_Lookup(ModelClass_VhclOperator, text.c_str());
    if (d == nullptr) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", prefix, kind.c_str(), version);
        return failNew(separate);
    }
    tVhclOperatorSlot &s = slot();
    // The descriptor is copied before New runs, because VhclOperator_Delete finds the kind's
    // Delete operation through the slot if a later step fails.
    s.MDescr = *d;
    if (d->PT.New != nullptr) {
        // Read from the vehicle once, at this point, so the vehicle's configuration has to be set
        // before the operator is created.
        s.CfgIF.GearBoxKind = Vehicle.Cfg.GBKind;
        s.CfgIF.StartEngineWithSST = Vehicle.Cfg.StartEngineWithSST;
        // The kind receives the address of the slot's configuration, not a copy. The contents are
        // cleared when VhclOperator_Delete resets the slot.
        s.MP = Model_Op<tVhclOperator_NewFunc>(d->PT.New)(inf, &s.CfgIF,
                                                          separate ? "FileIdent" : "DrivMan.VhclOperator.Kind");
        if (s.MP == nullptr || d->PT.Delete == nullptr)
            return failNew(separate);
        InfoParam_GetModelDescr(InfoParam_VhclOperator, &s.MDescr, s.MP);
    }
    // Calc is the one operation every kind must have. New is optional: a kind without it is called
    // with the instance pointer found in the slot.
    if (d->PT.Calc == nullptr)
        return failNew(separate);
    if (d->PT.DeclQuants != nullptr)
        Model_Op<tVhclOperator_DeclQuantsFunc>(d->PT.DeclQuants)(s.MP);
    // Marked only now, after New and DeclQuants have run. The test run's own parameters are never
    // marked here.
    if (separate)
        InfoParam_MarkForDeletion(InfoParam_VhclOperator);
    return 0;
}

// Runs the operator for one cycle: nothing when inactive, PreSimSetup in the last start cycle,
// otherwise the kind's Calc unless its work is done. Returns the kind's result, or 0 when Calc was
// not called.
int VhclOperator_Calc(double dt)
{
    tVhclOperatorSlot &s = slot();
    if (!DrivMan.OperatorActive || s.MDescr.PT.Calc == nullptr)
        return 0;
    int state = (int)SimCore.State;
    tVhclOperator_IF IF;
    if (state == SCState_StartLastCycle) {
        const auto &in = DrivMan.Init;
        // Filled by position, so the order must follow the members of tVhclOperator_Start.
        tVhclOperator_Start start{in.GearNo, in.SelectorCtrl, in.Clutch, in.SteerAng, in.Velocity};
        // No configuration is passed here, so a PreSimSetup must not read IF->CfgIF.
        fillIF(IF, nullptr);
        if (s.MDescr.PT.PreSimSetup != nullptr)
            Model_Op<tVhclOperator_PreSimSetupFunc>(s.MDescr.PT.PreSimSetup)(s.MP, &start, &IF);
        writeBack(IF);
        s.LastSimState = state;
        return 0;
    }
    // A finished kind rests while the demanded state holds. A new demand, say from 4 to 1, wakes
    // it, and so does a change of the simulation state. The exception is the change out of the
    // last start cycle, which alone does not call it again.
    if ((int)DrivMan.OperationState_trg == Vehicle.OperationState && s.Finished &&
        (s.LastSimState == SCState_StartLastCycle || s.LastSimState == state)) {
        s.LastSimState = state;
        return 0;
    }
    s.Finished = 0;
    s.LastSimState = state;
    fillIF(IF, &s.CfgIF);
    int rc = Model_Op<tVhclOperator_CalcFunc>(s.MDescr.PT.Calc)(s.MP, &IF, dt);
    // The controls are taken over even when the kind returned an error; rc is handed on at the
    // end.
    writeBack(IF);
    DrivMan.SteerBy = 1;
    s.Finished = IF.OperatorFinished;
    if (state != SCState_StartSim || s.Finished)
        startWaited = 0;
    if (state == SCState_StartSim && !s.Finished) {
        SimCore.FirstCalcDone = 0; // the start waits until the vehicle is in the demanded state
        // The warning below needs the cycle in which the sum crosses the limit. With dt = 0.5, a
        // sum of 30 is not yet above it, 30.5 is and 30.5 - 0.5 = 30 passes the second test, while
        // at 31 the second test fails.
        startWaited += dt;
        // The start goes on waiting until the core's start time-out; what holds it is told once.
        if (rc >= 0 && startWaited > kStartWaitMax && startWaited - dt <= kStartWaitMax) {
            // The hint about the engine is added only when "drive" is demanded and a lower state
            // is reported, for example 3, "poweron".
            const int trg = (int)DrivMan.OperationState_trg, now = Vehicle.OperationState;
            LogWarnF(EC_Init,
                     "DrivMan.VhclOperator: the vehicle is not in the demanded state '%s' after %g s of the "
                     "start: the powertrain reports '%s'%s; the start waits for it until 'SimStart.TimeLimit'",
                     stateName(trg), kStartWaitMax, stateName(now),
                     trg == VhclOpState_Drive && now < VhclOpState_Drive ? " (its engine never runs)" : "");
        }
    }
    return rc;
}

// Also works on an empty slot, where the null instance skips the kind's Delete. Resetting the slot
// clears the instance pointer, so a second call does not release it again.
void VhclOperator_Delete(void)
{
    tVhclOperatorSlot &s = slot();
    if (s.MP != nullptr && s.MDescr.PT.Delete != nullptr)
        Model_Op<tVhclOperator_DeleteFunc>(s.MDescr.PT.Delete)(s.MP);
    // The idle settings are saved because the reset wipes the whole slot; they are the only
    // members that outlast it.
    int idleActive = s.IdleOperatorActive, idleState = s.IdleOperatorState;
    s = tVhclOperatorSlot{};
    s.IdleOperatorActive = idleActive;
    s.IdleOperatorState = idleState;
    tDrivMan &d = DrivMan;
    d.OperatorActive = idleActive;
    // -1 means keep: the demanded state stays as it was. It has to be filtered out before the cast
    // to unsigned.
    if (idleState != -1)
        d.OperationState_trg = (unsigned)idleState;
    // The steering rates are zeroed every time, whereas angle, torque, pedals, key, gear and user
    // signals keep their last values unless SimCore.VhclLoad is set.
    d.Steer.AngVel = d.Steer.AngAcc = 0;
    if (SimCore.VhclLoad) {
        d.Key = d.SST = d.GearNo = d.SelectorCtrl = 0;
        d.Gas = d.Brake = d.BrakeLever = d.BrakePark = d.Clutch = 0;
        d.Steer.Ang = d.Steer.Trq = 0;
        for (int &u : d.UserSignal)
            u = 0;
    }
}

} // extern "C"
