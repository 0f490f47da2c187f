// KVTOperator.cpp — the built-in vehicle operator: from the present and the demanded operation state
// it turns the key or presses the start-stop button, sets pedals, gear or selector and parking brake
// from six control sets, waits between the steps, and brakes to a standstill before switching off.
#include "VhclOperator.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Marks a control set that leaves the steering wheel angle alone. It is compared with ==, so a set
// read from the parameters must give exactly this number to have that effect.
constexpr double kNoSteer = -99999;

// One complete setting of the controls. The default table in KVTOperator_New fills it by position,
// so the member order may only change together with that table.
struct ControlSet {
    int Key, GearNo, SelectorCtrl;
    double Gas, Clutch, Brake, BrakePark, BrakeLever, SteerAng, SteerTrq;
};

// Indexes into Set and into the name and default tables of KVTOperator_New, which must keep this
// order. Starting is no operation state of its own: it is the set applied with the starter key or
// a button press towards Drive, and again when the engine is switched off.
enum { Absent, PowerOff, PowerAcc, PowerOn, Starting, Driving, nSets };

struct KVTOperator {
    int GearBoxKind, StartEngineWithSST;
    // Progress of the running transition: 0 waiting, 1 action due, 2 action done. While leaving
    // Drive, 2 means steering and braking to a stop, 3 key or button due, 4 done. A change of
    // state or target puts it back to 0.
    int Phase;
    int LastState, LastTarget;
    // Both in seconds; Timer sums the dt of the calls spent in phase 0.
    double tWaitForNextState, Timer;
    ControlSet Set[nSets];
    struct {
        // Speeds are held in m/s, Grad is the brake pedal travel per second and Brake its upper
        // limit.
        double v_lim, v_BrakeEnd, Grad, Brake;
    } Brake2Stand;
    // Steering wheel speed in rad/s, converted from degrees per second when read.
    double Steer2ZeroGrad;
};

int phaseDummy; // the phase quantity's place while no operator exists

// Writes a set into the interface, except its Key, which the callers handle. With GearBoxKind 1
// the selector stays untouched, otherwise gear and clutch do.
void apply(const KVTOperator &o, tVhclOperator_IF *IF, const ControlSet &x)
{
    if (o.GearBoxKind == 1) {
        IF->GearNo = x.GearNo;
        IF->Clutch = x.Clutch;
    } else {
        IF->SelectorCtrl = x.SelectorCtrl;
    }
    IF->Gas = x.Gas;
    IF->Brake = x.Brake;
    IF->BrakePark = x.BrakePark;
    IF->BrakeLever = x.BrakeLever;
    // Without a given angle the wheel stays where it is, but its speed and acceleration are still
    // zeroed and its torque is set.
    if (x.SteerAng != kNoSteer)
        IF->Steering.Ang = x.SteerAng;
    IF->Steering.AngVel = IF->Steering.AngAcc = 0;
    IF->Steering.Trq = x.SteerTrq;
}

// With a start-stop button the key argument is ignored and IF->Key keeps its value. SST stays 1
// over the following calls until reached() or the Drive branch of KVTOperator_Calc clears it.
void keyOrButton(const KVTOperator &o, tVhclOperator_IF *IF, int key, const ControlSet &x)
{
    if (o.StartEngineWithSST)
        IF->SST = 1;
    else
        IF->Key = key;
    apply(o, IF, x);
}

// The button, when the vehicle has one, applying `withButton`; else the key with `withKey`.
void buttonElseKey(const KVTOperator &o, tVhclOperator_IF *IF, const ControlSet &withButton, int key,
                   const ControlSet &withKey)
{
    if (o.StartEngineWithSST) {
        IF->SST = 1;
        apply(o, IF, withButton);
    } else {
        IF->Key = key;
        apply(o, IF, withKey);
    }
}

// Phase 0 of a transition; true when the action is due in this call.
bool waited(KVTOperator &o, double dt)
{
    if (o.Phase == 0) {
        // The wait applies only in these two simulation states; in others the action is due on the
        // next call. With a wait of 0.5 s and dt 0.25 s, two calls fill the timer and the third
        // one returns true.
        int state = (int)SimCore.State;
        if (state == SCState_Simulate || state == SCState_EndIdleGet) {
            o.Timer += dt;
            if (o.Timer >= o.tWaitForNextState)
                o.Phase = 1;
        } else {
            o.Phase = 1;
        }
        return false;
    }
    // Moving on to phase 2 makes the action happen once. The controls then stay as set until the
    // operation state or the target changes and KVTOperator_Calc resets the phase.
    if (o.Phase == 1) {
        o.Phase = 2;
        return true;
    }
    return false;
}

// Reports the target as reached and releases the button. Pedals, gear and steering keep their last
// values. Phase and timer are cleared, so the next transition begins with its full wait.
void reached(KVTOperator &o, tVhclOperator_IF *IF, int key)
{
    IF->SST = 0;
    IF->Key = key;
    IF->OperatorFinished = 1;
    o.Phase = 0;
    o.Timer = 0;
}

// Turns the steering wheel towards the target; true once it is there.
bool steerTo(const KVTOperator &o, tVhclOperator_IF *IF, double target, double dt)
{
    // The band is a little wider than one step, so a step never carries the wheel past the target
    // and it can't swing around it. With r = 0.5 rad/s and dt = 0.01 s a step is 0.005 rad and the
    // band 0.0055 rad; inside it the angle snaps to the target.
    double r = o.Steer2ZeroGrad, band = 1.1 * r * dt;
    auto &s = IF->Steering;
    s.AngAcc = s.Trq = 0;
    if (s.Ang > target + band) {
        s.Ang -= r * dt;
        s.AngVel = -r;
        return false;
    }
    if (s.Ang < target - band) {
        s.Ang += r * dt;
        s.AngVel = r;
        return false;
    }
    s.Ang = target;
    s.AngVel = 0;
    return true;
}

// Leaves the Drive state: wait, then steer and brake to a stop, then turn the key or press the
// button. Each call does a part of this, and the phase carries the progress to the next one.
void switchOff(KVTOperator &o, tVhclOperator_IF *IF, int key, double dt)
{
    int state = (int)SimCore.State;
    if (o.Phase == 0) {
        // Only the waiting part of waited() is used. Its phase 1 is handled below, because the
        // action here takes many calls instead of one.
        waited(o, dt);
        return;
    }
    if (o.Phase == 1) {
        // Stopping comes first during the end idle phase, or in the simulation below v_lim (5 km/h
        // by default, about 1.39 m/s). Otherwise phase 3 follows in this same call, without
        // braking.
        if (state == SCState_EndIdleGet || (state == SCState_Simulate && IF->Velocity < o.Brake2Stand.v_lim)) {
            // The drive is disconnected before the brake is applied: gas and both other brakes go
            // to 0, and the gear or the selector goes to neutral.
            IF->Gas = IF->BrakePark = IF->BrakeLever = 0;
            if (o.GearBoxKind == 1) {
                IF->GearNo = 0;
                IF->Clutch = 1;
            } else {
                IF->SelectorCtrl = 0;
            }
            o.Phase = 2;
            return;
        }
        o.Phase = 3;
    }
    if (o.Phase == 2) {
        double target = o.Set[PowerOff].SteerAng;
        // The brake starts to rise only after the wheel has arrived at the PowerOff angle; until
        // then each call returns here.
        if (target != kNoSteer && !steerTo(o, IF, target, dt))
            return;
        // With the defaults and dt = 0.001 s the pedal gains 0.5 per call: 0, 0.5, then 0.7, where
        // the limit holds it.
        IF->Brake = std::clamp(IF->Brake + o.Brake2Stand.Grad * dt, 0.0, o.Brake2Stand.Brake);
        if (IF->Velocity < o.Brake2Stand.v_BrakeEnd)
            o.Phase = 3;
        return;
    }
    if (o.Phase == 3) {
        // The Starting set goes with the action, by default brake and clutch fully pressed. Phase
        // 4 then keeps the press or key turn from being repeated while the operation state has not
        // changed.
        keyOrButton(o, IF, key, o.Set[Starting]);
        o.Phase = 4;
    }
}

// Reads one set from keys such as "DrivMan.VhclOperator.PowerOff.Gas". Each missing entry falls
// back to its own default, so a set may be given in part.
void readSet(tInfos *inf, const char *group, ControlSet &x, const ControlSet &def)
{
    auto key = [&](const char *name) { return std::string("DrivMan.VhclOperator.") + group + "." + name; };
    x.Key = iGetIntOpt(inf, key("Key").c_str(), def.Key);
    x.GearNo = iGetIntOpt(inf, key("GearNo").c_str(), def.GearNo);
    x.SelectorCtrl = iGetIntOpt(inf, key("SelectorCtrl").c_str(), def.SelectorCtrl);
    x.Gas = iGetDblOpt(inf, key("Gas").c_str(), def.Gas);
    x.Clutch = iGetDblOpt(inf, key("Clutch").c_str(), def.Clutch);
    x.Brake = iGetDblOpt(inf, key("Brake").c_str(), def.Brake);
    x.BrakePark = iGetDblOpt(inf, key("BrakePark").c_str(), def.BrakePark);
    x.BrakeLever = iGetDblOpt(inf, key("BrakeLever").c_str(), def.BrakeLever);
    x.SteerAng = iGetDblOpt(inf, key("SteerAng").c_str(), def.SteerAng);
    x.SteerTrq = iGetDblOpt(inf, key("SteerTrq").c_str(), def.SteerTrq);
}

} // namespace

extern "C" {

void VhclOperator_Register_KVTOperator(void)
{
    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    // The operations lose their signatures in these casts, so each one must match the function
    // type with which its PT slot is called.
    d.PT.New = reinterpret_cast<tModelOp>(KVTOperator_New);
    d.PT.Calc = reinterpret_cast<tModelOp>(KVTOperator_Calc);
    d.PT.Delete = reinterpret_cast<tModelOp>(KVTOperator_Delete);
    d.PT.DeclQuants = reinterpret_cast<tModelOp>(KVTOperator_DeclQuants);
    d.PT.PreSimSetup = reinterpret_cast<tModelOp>(KVTOperator_PreSimSetup);
    d.PT.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    Model_RegisterKVT(ModelClass_VhclOperator, "KVTOperator", &d);
}

void *KVTOperator_New(tInfos *inf, const tVhclOperator_CfgIF *cfg, const char *)
{
    auto o = std::make_unique<KVTOperator>();
    *o = KVTOperator{};
    // Without a configuration, kind 0 makes apply() use the selector, and the key is used instead
    // of the button.
    o->GearBoxKind = cfg != nullptr ? cfg->GearBoxKind : 0;
    o->StartEngineWithSST = cfg != nullptr ? cfg->StartEngineWithSST : 0;
    const double kmh = 1 / 3.6;
    o->tWaitForNextState = iGetDblOpt(inf, "DrivMan.VhclOperator.tWaitForNextState", 0.5);
    o->Brake2Stand.v_lim = iGetDblOpt(inf, "DrivMan.VhclOperator.Brake2Stand.v_lim", 5) * kmh;
    o->Brake2Stand.v_BrakeEnd = iGetDblOpt(inf, "DrivMan.VhclOperator.Brake2Stand.v_BrakeEnd", 0.1) * kmh;
    o->Brake2Stand.Grad = iGetDblOpt(inf, "DrivMan.VhclOperator.Brake2Stand.Grad", 500);
    o->Brake2Stand.Brake = iGetDblOpt(inf, "DrivMan.VhclOperator.Brake2Stand.Brake", 0.7);
    o->Steer2ZeroGrad = iGetDblOpt(inf, "DrivMan.VhclOperator.Steer2Zero.Grad", 30) * 0.017453292;
    static const char *const groups[nSets] = {"Absent", "PowerOff", "PowerAcc", "PowerOn", "Starting", "Driving"};
    // Positional values in the member order of ControlSet, one row per entry of the enum. The
    // PowerOff row gives the steering angle 0, which is also the target when the wheel is turned
    // back at the end.
    static const ControlSet defaults[nSets] = {
        {0, 0, -9, 0, 0, 0, 1, 0, 0, 0},        {1, 0, -9, 0, 0, 0, 1, 0, 0, 0},
        {2, 0, -9, 0, 0, 0, 1, 0, kNoSteer, 0}, {3, 0, -9, 0, 0, 0, 1, 0, kNoSteer, 0},
        {4, 0, 0, 0, 1, 1, 0, 1, kNoSteer, 0},  {3, 1, 1, 0, 1, 0, 0, 0, kNoSteer, 0}};
    for (int k = 0; k < nSets; k++)
        readSet(inf, groups[k], o->Set[k], defaults[k]);
    // Ownership passes to the caller, who gives it back through KVTOperator_Delete.
    return o.release();
}

int KVTOperator_Calc(void *instance, tVhclOperator_IF *IF, double dt)
{
    KVTOperator &o = *static_cast<KVTOperator *>(instance);
    int T = IF->OperationState_trg, S = IF->OperationState;
    // Every intermediate state restarts the wait. By key, the way from PowerOff to Drive takes
    // three such steps: the PowerAcc key, the PowerOn key, then the Starting key, each given after
    // the state has changed.
    if (S != o.LastState || T != o.LastTarget)
        o.Phase = 0, o.Timer = 0;
    o.LastState = S;
    o.LastTarget = T;
    IF->OperatorFinished = 0;
    if (T > 4 && SimCore.State == SCState_StartSim) {
        // No control of this operator leads into a user state: the start would wait for it until
        // the start time-out, so it ends now, saying why.
        LogErrF(EC_Init,
                "DrivMan.VhclOperator: KVTOperator can't bring the vehicle into the user state %d "
                "demanded at the start; the start can't finish",
                T - VhclOpState_User);
        return -1;
    }
    // States above 4 belong to the user: the controls are left as they are and OperatorFinished
    // stays 0.
    if (T < 0 || T > 4 || S < 0 || S > 4)
        return 0;
    const ControlSet *set = o.Set;
    switch (S) {
    case VhclOpState_Absent:
        if (T == VhclOpState_Absent) {
            reached(o, IF, set[Absent].Key);
        } else {
            // Leaving Absent needs no wait and uses the key even with a start-stop button; the
            // PowerOff set is applied in each call until the state changes.
            IF->Key = set[PowerOff].Key;
            apply(o, IF, set[PowerOff]);
        }
        break;
    case VhclOpState_PowerOff:
        if (T == VhclOpState_PowerOff) {
            reached(o, IF, set[PowerOff].Key);
        } else if (waited(o, dt)) {
            if (T == VhclOpState_Absent) {
                IF->Key = set[Absent].Key;
                apply(o, IF, set[Absent]);
            } else if (T == VhclOpState_Drive) {
                // With the button, one press together with the Starting pedals asks for Drive
                // directly; with the key, only the next position is taken.
                buttonElseKey(o, IF, set[Starting], set[PowerAcc].Key, set[PowerAcc]);
            } else {
                keyOrButton(o, IF, set[PowerAcc].Key, set[PowerAcc]);
            }
        }
        break;
    case VhclOpState_PowerAcc:
        if (T == VhclOpState_PowerAcc) {
            reached(o, IF, set[PowerAcc].Key);
        } else if (waited(o, dt)) {
            // The sets used with the button follow the cycle PowerOff, PowerAcc, PowerOn,
            // PowerOff: on the way from PowerAcc back to PowerOff a press goes with the PowerOn
            // set. The key can turn back directly.
            if (T == VhclOpState_PowerOff)
                buttonElseKey(o, IF, set[PowerOn], set[PowerOff].Key, set[PowerOff]);
            else if (T == VhclOpState_Drive)
                buttonElseKey(o, IF, set[Starting], set[PowerOn].Key, set[PowerOn]);
            else
                keyOrButton(o, IF, set[PowerOn].Key, set[PowerOn]);
        }
        break;
    case VhclOpState_PowerOn:
        if (T == VhclOpState_PowerOn) {
            reached(o, IF, set[PowerOn].Key);
        } else if (waited(o, dt)) {
            // Here the button goes with the PowerOff set although PowerAcc is wanted; the next
            // press, from PowerOff, then goes with the PowerAcc set.
            if (T == VhclOpState_PowerAcc)
                buttonElseKey(o, IF, set[PowerOff], set[PowerAcc].Key, set[PowerAcc]);
            else if (T == VhclOpState_Drive)
                keyOrButton(o, IF, set[Starting].Key, set[Starting]);
            else
                keyOrButton(o, IF, set[PowerOff].Key, set[PowerOff]);
        }
        break;
    default:
        if (T != VhclOpState_Drive) {
            switchOff(o, IF, T <= VhclOpState_PowerOff ? 1 : 2, dt);
            break;
        }
        IF->SST = 0;
        IF->Key = set[Driving].Key;
        // The Driving set is applied in each call. It must come before steerTo(), since it zeroes
        // the steering speed that steerTo() sets.
        apply(o, IF, set[Driving]);
        {
            int state = (int)SimCore.State;
            double target = set[PowerOff].SteerAng;
            bool ending = state == SCState_EndIdleGet || state == SCState_EndIdleSet;
            // At the end of the run the operator reports finished only once the wheel has reached
            // the PowerOff angle.
            if (ending && target != kNoSteer && !steerTo(o, IF, target, dt))
                break;
        }
        reached(o, IF, set[Driving].Key);
        break;
    }
    return 0;
}

void KVTOperator_Delete(void *instance)
{
    auto *o = static_cast<KVTOperator *>(instance);
    // The dictionary entry points into the instance, so it is moved to phaseDummy before the
    // memory is freed. Without an entry, nothing was declared and there is nothing to move.
    if (o != nullptr && DDictGetEntry("DM.VhclOperator.KVTOperator.Phase") != nullptr) {
        DDefMeaning("phase of the vehicle operator's start-up or shut-down sequence");
        DDefInt(nullptr, "DM.VhclOperator.KVTOperator.Phase", "", &phaseDummy, DVA_None);
    }
    delete o;
}

void KVTOperator_DeclQuants(void *instance)
{
    if (instance == nullptr || !SimCore_AddQuantsSelected("VhclOperator-KVTOperator"))
        return;
    auto *o = static_cast<KVTOperator *>(instance);
    DDefMeaning("phase of the vehicle operator's start-up or shut-down sequence");
    // Five states, for the phases 0 to 4.
    DDefStates(DDefInt(nullptr, "DM.VhclOperator.KVTOperator.Phase", "", &o->Phase, DVA_None), 5, 0);
}

int KVTOperator_PreSimSetup(void *instance, const tVhclOperator_Start *start, tVhclOperator_IF *IF)
{
    auto *o = static_cast<KVTOperator *>(instance);
    // Only a run that begins in Drive takes over the start values, so that gear or selector and
    // steering agree with them before the first Calc.
    if (IF->OperationState != VhclOpState_Drive)
        return 0;
    if (o->GearBoxKind == 1) {
        IF->GearNo = start->GearNo;
        IF->Clutch = start->Clutch;
    } else {
        IF->SelectorCtrl = start->SelectorCtrl;
    }
    IF->Steering.Ang = start->SteerAng;
    return 0;
}

} // extern "C"
