// PTPriv.h — helpers the powertrain modules share and nobody else sees: the copy of a kind's
// operations into a slot, typed access to them, and the component slot protocol (parameter handle,
// kind key or "FileIdent", registry look-up, creation and clean-up).
#pragma once

#include "InfoParam.h"
#include "PowerFlowRecord.h"
#include "PowerTrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace pt {

constexpr double kRpm2RadS = 0.104719755;
constexpr double kRadS2Rpm = 9.549296586;
// Largest oversampling rate (sub-steps per cycle): no parameter makes a cycle endless.
constexpr int kMaxOSRate = 1000;

template <class Ops> void copyOps(Ops &dst, const tModelDescr *descr)
{
    dst = Ops{};
    dst.VersionId = descr->VersionId;
    dst.CompatVersionId = descr->CompatVersionId;
    constexpr size_t n = sizeof dst.Op / sizeof dst.Op[0];
    for (size_t i = 0; i < n; i++)
        dst.Op[i] = descr->Slot[i];
}

template <class F, class Ops> F op(const Ops &ops, int slot)
{
    return Model_Op<F>(ops.Op[slot]);
}

// Ratios of neutral and gears 1..n (n bounded to the tables' 42 gears; nothing for n < 0).
inline void copyRatios(double *dst, const double *src, int n)
{
    for (int k = 0; k <= std::min(n, PT_MAX_GEARS); k++)
        dst[k] = src[k];
}

// One semi-implicit step of a rotating part: the speed first, then the angle with the new speed.
inline void advance(double &rotv, double &rot, double rota, double dt)
{
    rotv += dt * rota;
    rot += dt * rotv;
}

// The tire's torque on the wheels while their speeds move within a cycle. The car's tire step gave
// each torque at the wheel speed of the vehicle record, with its change over that speed; damp is
// that change with its sign turned (at least 0). While the body's acceleration carries the
// reference speed along (the speed at which the wheel keeps its slip), the torque follows the
// wheel's distance from it. A step of h then adds h * damp to the wheel's inertia (backward Euler
// against the tire): the slip stiffness grows without bound as the speed falls, and an explicit
// step flips the wheel.
struct WheelTireLin {
    double elapsed;                // s since the cycle began
    double damp[8];                // Nm s/rad
    double rotvRef[8], rotaRef[8]; // rad/s, rad/s^2
};
extern WheelTireLin wheelTireLin;

// Set by a kind whose operation state comes from outside (the open multi-axle powertrain without
// its model): the powertrain control then leaves the state it was given instead of copying its
// own over it every cycle. Cleared when the powertrain is made.
extern bool operationStateFromOutside;

// At the beginning of a cycle: the linearisation from the vehicle record in the state Simulate,
// none (damp 0) in any other.
void wheelTireCycle();

struct WheelTireTrq {
    double trq, damp;
};
// Wheel w's tire torque at the speed rotv, at the time wheelTireLin.elapsed in the cycle.
inline WheelTireTrq wheelTireTrq(int w, double trqT2W, double rotv)
{
    const WheelTireLin &l = wheelTireLin;
    const double damp = l.damp[w];
    if (damp == 0)
        return {trqT2W, 0};
    return {trqT2W - damp * (rotv - l.rotvRef[w] - l.rotaRef[w] * l.elapsed), damp};
}

// The brake torque on a wheel: at most what stops the wheel (of inertia I, with the other torques
// on it) in about two steps of dt, so a brake never turns it backwards.
inline double wheelBrakeTrq(double trqBrake, double trqTire, double trqDrive, double trqBearing, double rotv, double I,
                            double dt)
{
    const double a = trqTire + trqDrive + rotv * (0.55 / dt) * (I + 0.001) + trqBearing;
    return -(a < 0 ? -1 : 1) * std::min(std::fabs(a), trqBrake);
}

// A start at speed: the maneuver's start velocity above 2 km/h. The powertrain then starts from the
// vehicle's speeds, not from what the start phase left.
bool rollingStart();

// A rolling start with an automatic main gearbox is the transmission control unit's to choose: the
// powertrain kind runs the unit's set-up before the gearbox's and the clutch's, with the gearbox
// output speed in GearBoxIn.rotv_out and the engine speed (ClutchIn.rotv_in) unset. A unit that
// starts by the speed leaves its start requests (GearBoxOut.GearNoTrg, i_trg, the clutch positions)
// and, in ClutchIn.rotv_in, the engine speed of that start; the gearbox and the clutch start from
// them. A unit that leaves the engine speed unset keeps the start of the start gear.
inline bool rollingStartAsked(const tPTTransmCU_IF &tcu)
{
    return tcu.ClutchIn.rotv_in == PT_NOTSET;
}

struct DriveStart {
    int gear;          // the main gearbox's start gear
    double rotvEngine; // rad/s, the engine's (clutch input's) start speed
};
// The start of the main gearbox and the engine: at a rolling start with an automatic gearbox the
// unit's (its set-up run here, ran set to true), else the start record's. -1 when the unit's set-up
// failed, else 0.
int transmCUDriveStart(const tPowerTrain_PreSimIF &pre, const int startGears[9], DriveStart &start, bool &ran);

// The index of value in names, or -1.
template <size_t N> int indexOf(const char *const (&names)[N], const char *value)
{
    for (size_t k = 0; k < N; k++)
        if (strcmp(value, names[k]) == 0)
            return (int)k;
    return -1;
}

// The driver's commands, between records that name them alike.
template <class Dst, class Src> void copyDriverCommands(Dst &dst, const Src &src)
{
    dst.Key = src.Key;
    dst.SST = src.SST;
    dst.SelectorCtrl = src.SelectorCtrl;
    dst.Clutch = src.Clutch;
    dst.Gas = src.Gas;
    dst.Brake = src.Brake;
    for (int i = 0; i < 5; i++)
        dst.UserSignal[i] = src.UserSignal[i];
}

// The kind operations of the component classes that follow the slot protocol, with their exact
// types: New takes the class's configuration record, Calc its interface record, the others the
// instance alone. A kind is called through the type it was registered with, never another.
template <class Cfg> using tSlotNewFunc = void *(*)(tInfos *inf, Cfg *cfg, const char *kindKey);
template <class IF> using tSlotCalcFunc = int (*)(void *inst, IF *intf, double dt);
typedef void (*tSlotInstFunc)(void *inst);

// A kind operation written for its own instance type, called as the slots and the registry call
// every operation: with the instance as void *.
template <auto F> struct OnInstance;
template <class R, class I, class... A, R (*F)(I *, A...)> struct OnInstance<F> {
    static R call(void *inst, A... args) { return F(static_cast<I *>(inst), args...); }
};
template <auto F> constexpr auto onInstance = &OnInstance<F>::call;


struct SlotSpec {
    const char *prefix;  // "PowerTrain.Control"
    const char *defKind; // "Generic 1"
    int modelClass;
    int fileId;
};

// The kind a component's parameters name.
struct KindChoice {
    tInfos *inf = nullptr; // the component's parameter handle (the vehicle's, or its own file)
    bool separate = false; // a file of its own, named by "<prefix>.FName"
    std::string kind;
    int version = 0;
    std::string keyName; // "FileIdent" or "<prefix>.Kind"
};

// Parameter handle and kind of a component: false (after the parser's message) when there is no
// handle or no readable kind. defKind may be null (kind key required).
bool chooseKind(const SlotSpec &spec, tInfos *vehicleInf, KindChoice &choice);

// Hands a separate parameter file to the registry for deletion (bound first, so it is freed even
// when it never was bound).
void releaseSeparate(const SlotSpec &spec, const KindChoice &choice);

void logUnknownKind(const char *prefix, const KindChoice &choice);

// The kind a component's parameters name, bound to the component's file id: its descriptor, or
// null after the message (no handle, no readable kind, an unknown kind).
const tModelDescr *findKind(const SlotSpec &spec, tInfos *vehicleInf, KindChoice &choice);

// Calls the kind's Delete with the instance when both exist; clears the slot.
template <class Ops> void deleteSlot(Ops &ops, void *&inst)
{
    if (inst != nullptr && ops.Op[PTOp_Delete] != nullptr)
        op<tSlotInstFunc>(ops, PTOp_Delete)(inst);
    inst = nullptr;
    ops = Ops{};
}

// The component slot protocol for the classes whose New takes (handle, configuration, key name):
// on success the slot holds the kind's operations and instance, the interface record points to the
// configuration record, and the kind's quantities are declared. fill() fills the configuration
// record before the kind's New. On failure the slot is cleared (deleting a created instance).
template <class Ops, class Cfg, class Fill>
int createSlot(const SlotSpec &spec, tInfos *vehicleInf, Ops &ops, void *&inst, Cfg &cfg, Cfg *&ifCfg, Fill fill)
{
    KindChoice choice;
    auto fail = [&]() {
        deleteSlot(ops, inst);
        releaseSeparate(spec, choice);
        return -1;
    };
    inst = nullptr;
    ops = Ops{};
    const tModelDescr *descr = findKind(spec, vehicleInf, choice);
    if (descr == nullptr)
        return fail();
    copyOps(ops, descr);
    if (ops.Op[PTOp_New] != nullptr) {
        fill(cfg);
        inst = op<tSlotNewFunc<Cfg>>(ops, PTOp_New)(choice.inf, &cfg, choice.keyName.c_str());
        if (inst == nullptr || ops.Op[PTOp_Delete] == nullptr)
            return fail();
        InfoParam_GetModelDescr(spec.fileId, const_cast<tModelDescr *>(descr), inst);
    }
    if (ops.Op[PTOp_Calc] == nullptr)
        return fail();
    ifCfg = &cfg;
    if (ops.Op[PTOp_DeclQuants] != nullptr)
        op<tSlotInstFunc>(ops, PTOp_DeclQuants)(inst);
    if (choice.separate)
        InfoParam_MarkForDeletion(spec.fileId);
    return 0;
}

// createSlot for a component that is optional: the kind "null" (the default of such slots) leaves
// the slot empty and succeeds.
template <class Ops, class Cfg, class Fill>
int createOptionalSlot(const SlotSpec &spec, tInfos *vehicleInf, Ops &ops, void *&inst, Cfg &cfg, Cfg *&ifCfg,
                       Fill fill)
{
    KindChoice choice;
    const bool chosen = chooseKind(spec, vehicleInf, choice);
    releaseSeparate(spec, choice);
    if (!chosen)
        return -1;
    if (choice.kind == "null") {
        inst = nullptr;
        ops = Ops{};
        return 0;
    }
    return createSlot(spec, vehicleInf, ops, inst, cfg, ifCfg, fill);
}

// The kind's Calc on the slot's instance and interface record; 0 when the kind has none.
template <class Ops, class IF> int calcSlot(const Ops &ops, void *inst, IF *intf, double dt)
{
    if (ops.Op[PTOp_Calc] == nullptr)
        return 0;
    return op<tSlotCalcFunc<IF>>(ops, PTOp_Calc)(inst, intf, dt);
}

// Registers a built-in kind with New, Calc, Delete, DeclQuants and the parameter-change check in
// the slot the class keeps it in.
int registerKindOps(int modelClass, const char *name, int version, int compat, tModelOp newOp, tModelOp calcOp,
                    tModelOp deleteOp, tModelOp declOp, int paramsChangedSlot);
// The same with the operations in the types the slots call them through (kinds written for their own
// instance type pass pt::onInstance<f>).
template <class Cfg, class IF>
int registerKind(int modelClass, const char *name, int version, int compat, tSlotNewFunc<Cfg> newOp,
                 tSlotCalcFunc<IF> calcOp, tSlotInstFunc deleteOp, tSlotInstFunc declOp, int paramsChangedSlot)
{
    return registerKindOps(modelClass, name, version, compat, reinterpret_cast<tModelOp>(newOp),
                           reinterpret_cast<tModelOp>(calcOp), reinterpret_cast<tModelOp>(deleteOp),
                           reinterpret_cast<tModelOp>(declOp), paramsChangedSlot);
}

// The powertrain's own power terms, computed in PowerTrain_CalcPost.
void calcPowerTerms();

// The simulation cycle that the powertrain's step stands for (set by PowerTrain_Calc); 0 while a
// component is stepped alone, whose step then counts as the cycle.
extern double cycleStep;

// Off in the sub-steps of a cycle that do not stand for it: the architectures that step their
// components several times a cycle keep only the last sub-step's power terms and leave to it what
// only the next cycle reads (DriveLine_Gen_PowerStep).
extern int powerStep;

// The motor control unit's step of the traction motors alone, in a cycle in which
// MotorCU_ISGSteadyInCycle holds (it does for the whole cycle once it does at its start).
void motorCUMotors(double dt);
inline bool powerTerms()
{
    return PowerCalcOn && powerStep;
}

} // namespace pt
