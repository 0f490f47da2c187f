// PTControlOSM.cpp — the operation state machine: its slot inside the strategy record, and kind
// "Generic", which walks from absent through off, accessory and on to driving by key or by the
// start/stop button, asking the control kind for one function at a time (power off, power on,
// start the engine, ...) and waiting until the control kind reports it done.
#include "PTPriv.h"
#include "PTStrategy.h"

#include "InfoParam.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <memory>
#include <new>
#include <string>

namespace {

// Turns key or button input into operation states by running small numbered step sequences, one
// step per call. PTControlOSM_Calc copies the driver's inputs into the record ptControl.OSM_IF,
// lets the kind advance, and publishes the resulting state for the powertrain. The kind keeps its
// step and timer in its instance, while the current state and requested function stay in the
// record. The control kind answers through FuncReturn after each call, so a request and its
// confirmation are at least one call apart.
const pt::SlotSpec kSpec = {"PowerTrain.ControlOSM", "Generic 1", ModelClass_PTControlOSM, InfoParam_PTControlOSM};

// One call of kind Generic: one step action on the instance and the interface record.
class Step {
public:
    Step(tPTControlOSM_Generic &g, tPTControlOSM_IF &IF, double dt) : g(g), IF(IF), dt(dt) {}

    // Runs exactly one step, so even a transition without delays takes several calls. A new g.step
    // value takes effect on the next call.
    void run()
    {
        switch (IF.OperationState) {
        case OperState_Absent: absent(); break;
        case OperState_PowerOff: powerOff(); break;
        case OperState_PowerAcc: powerAcc(); break;
        case OperState_PowerOn: powerOn(); break;
        case OperState_Drive: drive(); break;
        default: break; // outside the known states the machine stands still
        }
    }

private:
    tPTControlOSM_Generic &g;
    tPTControlOSM_IF &IF;
    double dt;

    bool keyMode() const { return g.StartEngineWithSST == 0; }
    // Velocity is in m/s, like vStand, and the limit itself still counts as standing.
    bool standing() const { return IF.Velocity <= g.vStand; }

    // Delays act only while a test run simulates; otherwise (idle) the machine moves at once.
    double delay(double p) const
    {
        unsigned s = SimCore.State;
        return s >= SCState_StartSim && s <= SCState_EndIdleGet ? p : 0.002;
    }

    // Tells whether the engine may be started: brake pressed and driveline open. A manual gearbox
    // needs neutral and the clutch pedal down, an automatic one selector position 0; a gearbox
    // kind not listed never allows a start.
    bool startCondition() const
    {
        if (IF.Brake < g.Brake_lim)
            return false;
        switch (g.GBKind) {
        case PTGBKind_NoGearBox: return true;
        case PTGBKind_Manual: return IF.GearNoTrg == 0 && IF.Clutch >= g.Clutch_lim;
        case PTGBKind_AutoWithManual:
        case PTGBKind_AutoNoManual: return IF.SelectorCtrl == 0;
        default: return false;
        }
    }

    // True once the control has been held for the delay of p; any release resets the timer.
    bool hold(bool held, double p)
    {
        if (!held) {
            g.timer = 0;
            return false;
        }
        // Adds up call by call: with dt 0.1 and a delay of 0.25, the third call in a row returns
        // true. Clearing the timer then lets the next wait begin at zero.
        g.timer += dt;
        if (g.timer >= delay(p)) {
            g.timer = 0;
            return true;
        }
        return false;
    }

    // Every state begins at step 0 with a cleared timer, as the step numbers mean something
    // different in each state. No function is requested during the call that enters it.
    void enter(int state)
    {
        IF.OperationState = state;
        IF.OSMFunc = OSMFunc_None;
        g.step = 0;
        g.timer = 0;
    }

    // "Run f, then next": request f (the following step waits for it) or, when the control kind
    // does not implement f, go on at once.
    void request(int f, int next)
    {
        // Going on by one step means the waiting case must directly follow its request. Step 1
        // with next 3, for example, waits in step 2 if the function is used and otherwise jumps to
        // step 3.
        if (g.Func_used[f]) {
            IF.OSMFunc = f;
            g.step++;
        } else {
            g.step = next;
        }
    }
    void awaitDone(int next)
    {
        // OSMFunc stays set while waiting, so the control kind keeps executing the function on
        // each call. Any nonzero result, a negative one too, ends the wait.
        if (IF.FuncReturn != 0)
            g.step = next;
    }

    // The wait of a running engine start: releasing the start control aborts it (skipStart), and
    // a start that reports done in the same call skips the abort's own request.
    void awaitStart(bool released, int skipStart, int drive)
    {
        // The release is tested first, so letting go in the very call that reports success still
        // aborts the start.
        if (released)
            g.step = skipStart + (IF.FuncReturn != 0 ? 1 : 0);
        else if (IF.FuncReturn != 0)
            g.step = drive;
    }

    void absent()
    {
        switch (g.step) {
        case 0: request(OSMFunc_Absent, 2); break;
        case 1: awaitDone(2); break;
        case 2:
            // Rests here without a request until the key is present.
            IF.OSMFunc = OSMFunc_None;
            if (IF.Key != 0)
                g.step = 3;
            break;
        case 3: request(OSMFunc_PowerOff, 5); break;
        case 4: awaitDone(5); break;
        case 5: enter(OperState_PowerOff); break;
        default: break;
        }
    }

    void powerOff()
    {
        // Checked before the step, so removing the key leaves this state at once, even in the
        // middle of a sequence.
        if (IF.Key == 0) {
            enter(OperState_Absent);
            return;
        }
        if (keyMode()) {
            switch (g.step) {
            case 0:
                // Key position 2 or higher must be held without a break; dropping to 1 starts the
                // delay again.
                if (hold(IF.Key >= 2, g.Key.tOff2Acc))
                    g.step = 1;
                break;
            case 1: request(OSMFunc_PowerAcc, 3); break;
            case 2: awaitDone(3); break;
            case 3: enter(OperState_PowerAcc); break;
            default: break;
            }
            return;
        }
        switch (g.step) {
        case 0: {
            // The condition is judged anew on each call, but the timer runs on. With the default
            // delays, a button held for 0.5 s with the start condition met is still waiting for
            // 0.8 s; if the brake is then released, the limit becomes 0.3 s and the next call
            // heads for accessory instead.
            bool cond = startCondition();
            if (hold(IF.SST != 0, cond ? g.SST.tOff2Drive : g.SST.tOff2Acc))
                g.step = cond ? 1 : 13;
            break;
        }
        // Going to drive passes through accessory and on within this one sequence; OperationState
        // stays at PowerOff until the engine runs.
        case 1: request(OSMFunc_PowerAcc, 3); break;
        case 2: awaitDone(3); break;
        case 3: request(OSMFunc_PowerOn, 5); break;
        case 4: awaitDone(5); break;
        case 5: request(OSMFunc_Start, 7); break;
        case 6: awaitStart(IF.SST == 0, 8, 7); break;
        case 7: enter(OperState_Drive); break;
        // Aborted start: cancel the cranking, then switch everything off again.
        case 8: request(OSMFunc_SkipStart, 10); break;
        case 9: awaitDone(10); break;
        case 10: request(OSMFunc_PowerOff, 12); break;
        case 11: awaitDone(12); break;
        // Enters the same state again to return to step 0 with a cleared timer.
        case 12: enter(OperState_PowerOff); break;
        case 13: request(OSMFunc_PowerAcc, 15); break;
        case 14: awaitDone(15); break;
        case 15: enter(OperState_PowerAcc); break;
        default: break;
        }
    }

    void powerAcc()
    {
        if (keyMode()) {
            switch (g.step) {
            case 0:
                // Steps 0 and 4 are two waiting places, for going up and for going down. Each move
                // between them happens with the timer at zero, so time held in one direction never
                // counts for the other.
                if (IF.Key >= 3) {
                    if (hold(true, g.Key.tAcc2On))
                        g.step = 1;
                } else {
                    g.timer = 0;
                    if (IF.Key <= 1)
                        g.step = 4;
                }
                break;
            case 1: request(OSMFunc_PowerOn, 3); break;
            case 2: awaitDone(3); break;
            case 3: enter(OperState_PowerOn); break;
            case 4:
                if (IF.Key <= 1) {
                    if (hold(true, g.Key.tAcc2Off))
                        g.step = 5;
                } else {
                    g.timer = 0;
                    if (IF.Key >= 3)
                        g.step = 0;
                }
                break;
            case 5: request(OSMFunc_PowerOff, 7); break;
            case 6: awaitDone(7); break;
            case 7: enter(OperState_PowerOff); break;
            default: break;
            }
            return;
        }
        switch (g.step) {
        case 0: {
            // With the default delays, the button leads to on after 0.3 s, or to an engine start
            // after 0.5 s if the start condition is met.
            bool cond = startCondition();
            if (hold(IF.SST != 0, cond ? g.SST.tAcc2Drive : g.SST.tAcc2On))
                g.step = cond ? 1 : 11;
            break;
        }
        case 1: request(OSMFunc_PowerOn, 3); break;
        case 2: awaitDone(3); break;
        case 3: request(OSMFunc_Start, 5); break;
        case 4: awaitStart(IF.SST == 0, 6, 5); break;
        case 5: enter(OperState_Drive); break;
        case 6: request(OSMFunc_SkipStart, 8); break;
        case 7: awaitDone(8); break;
        // After an aborted start the accessory function is requested again, because the sequence
        // had already moved on to power on.
        case 8: request(OSMFunc_PowerAcc, 10); break;
        case 9: awaitDone(10); break;
        case 10: enter(OperState_PowerAcc); break;
        case 11: request(OSMFunc_PowerOn, 13); break;
        case 12: awaitDone(13); break;
        case 13: enter(OperState_PowerOn); break;
        default: break;
        }
    }

    void powerOn()
    {
        switch (g.step) {
        case 0:
            if (keyMode()) {
                if (startCondition()) {
                    // The start position needs no holding time, but the key has to stay there
                    // until the engine runs, as step 2 treats any other position as a release.
                    if (IF.Key == 4)
                        g.step = 1;
                } else if (IF.Key <= 1) {
                    if (hold(true, g.Key.tOn2Off))
                        g.step = 9;
                } else {
                    g.timer = 0;
                    if (IF.Key == 2)
                        g.step = 12;
                }
            } else {
                // The time already held counts for either outcome. If the button has been down for
                // 1 s and the start condition then becomes true, the default limit falls from 3 s
                // to 0.2 s and the start follows at once.
                bool cond = startCondition();
                if (hold(IF.SST != 0, cond ? g.SST.tOn2Drive : g.SST.tOn2Off))
                    g.step = cond ? 1 : 9;
            }
            break;
        case 1: request(OSMFunc_Start, 3); break;
        case 2: awaitStart(keyMode() ? IF.Key != 4 : IF.SST == 0, 4, 3); break;
        case 3: enter(OperState_Drive); break;
        case 4: request(OSMFunc_SkipStart, 6); break;
        case 5: awaitDone(6); break;
        case 6: request(OSMFunc_PowerOn, 8); break;
        case 7: awaitDone(8); break;
        case 8: enter(OperState_PowerOn); break;
        case 9: request(OSMFunc_PowerOff, 11); break;
        case 10: awaitDone(11); break;
        case 11: enter(OperState_PowerOff); break;
        case 12:
            // Key position 2 has to last for the whole delay. Any other position returns to step
            // 0, which judges it on the next call.
            if (IF.Key == 2) {
                if (hold(true, g.Key.tOn2Acc))
                    g.step = 13;
            } else {
                g.timer = 0;
                g.step = 0;
            }
            break;
        case 13: request(OSMFunc_PowerAcc, 15); break;
        case 14: awaitDone(15); break;
        case 15: enter(OperState_PowerAcc); break;
        default: break;
        }
    }

    void drive()
    {
        switch (g.step) {
        case 0:
            // Set once and left standing, so the control kind runs its driving strategy on every
            // call until another function is requested. It is not checked against Func_used, which
            // is why generic_New insists on it.
            IF.OSMFunc = OSMFunc_Drive;
            g.step = 1;
            break;
        case 1:
            // A negative result from the control kind ends driving and falls back to on, ahead of
            // any key or button input.
            if (IF.FuncReturn < 0) {
                g.step = 2;
            } else if (keyMode()) {
                if (IF.Key <= 1) {
                    // The delay depends on the speed at that moment, so coming to rest while the
                    // key is held can shorten or lengthen the remaining wait.
                    if (hold(true, standing() ? g.Key.tDrive2Off_Stand : g.Key.tDrive2Off_Drive))
                        g.step = 5;
                } else {
                    // The timer is cleared before step 8 takes over, so the accessory delay starts
                    // from zero.
                    g.timer = 0;
                    if (IF.Key == 2)
                        g.step = 8;
                }
            } else if (standing()) {
                // At standstill the start condition must hold along with the button; if either
                // lapses, the wait begins again.
                if (hold(IF.SST != 0 && startCondition(), g.SST.tDrive2Off_Stand))
                    g.step = 5;
            } else if (hold(IF.SST != 0, g.SST.tDrive2Off_Drive)) {
                g.step = 5;
            }
            break;
        case 2: request(OSMFunc_PowerOn, 4); break;
        case 3: awaitDone(4); break;
        case 4: enter(OperState_PowerOn); break;
        case 5: request(OSMFunc_PowerOff, 7); break;
        case 6: awaitDone(7); break;
        case 7: enter(OperState_PowerOff); break;
        case 8:
            if (IF.Key == 2) {
                if (hold(true, standing() ? g.Key.tDrive2Acc_Stand : g.Key.tDrive2Acc_Drive))
                    g.step = 9;
            } else {
                g.timer = 0;
                g.step = 1;
            }
            break;
        case 9: request(OSMFunc_PowerAcc, 11); break;
        case 10: awaitDone(11); break;
        case 11: enter(OperState_PowerAcc); break;
        default: break;
        }
    }
};

void *generic_New(tInfos *inf, tPTControlOSM_CfgIF *cfg, const char *kindKey)
{
    int version = 0;
    const char *kind = SimCore_GetKindInfo(inf, ModelClass_PTControlOSM, kindKey, 0, 1, &version);
    if (kind == nullptr || cfg == nullptr || !cfg->Func_used[OSMFunc_Drive]) {
        LogErrF(EC_Init, "%s %s: failed to initialize operation state machine", kSpec.prefix,
                kind != nullptr ? kind : "Generic");
        return nullptr;
    }
    auto *g = new (std::nothrow) tPTControlOSM_Generic{};
    if (g == nullptr)
        return nullptr;
    // Settings are copied, so later changes to the configuration record do not affect a running
    // machine.
    g->GBKind = cfg->GBKind;
    g->StartEngineWithSST = cfg->StartEngineWithSST;
    for (int f = 0; f < OSMFunc_Count; f++)
        g->Func_used[f] = cfg->Func_used[f];
    // Reads an optional value under the slot's prefix, so "vStand" becomes
    // "PowerTrain.ControlOSM.vStand"; the second argument applies when it is absent.
    auto get = [inf](const char *name, double def) {
        return iGetDblOpt(inf, (std::string(kSpec.prefix) + "." + name).c_str(), def);
    };
    g->Key.tOff2Acc = get("Key.tOff2Acc", 0.3);
    g->Key.tAcc2On = get("Key.tAcc2On", 0.3);
    g->Key.tAcc2Off = get("Key.tAcc2Off", 0.3);
    g->Key.tOn2Off = get("Key.tOn2Off", 0.3);
    g->Key.tOn2Acc = get("Key.tOn2Acc", 0.3);
    g->Key.tDrive2Off_Stand = get("Key.tDrive2Off_Stand", 0.3);
    g->Key.tDrive2Off_Drive = get("Key.tDrive2Off_Drive", 0.3);
    g->Key.tDrive2Acc_Stand = get("Key.tDrive2Acc_Stand", 0.3);
    g->Key.tDrive2Acc_Drive = get("Key.tDrive2Acc_Drive", 0.3);
    g->SST.tOff2Acc = get("SST.tOff2Acc", 0.3);
    g->SST.tAcc2On = get("SST.tAcc2On", 0.3);
    g->SST.tOn2Off = get("SST.tOn2Off", 3);
    g->SST.tOff2Drive = get("SST.tOff2Drive", 0.8);
    g->SST.tAcc2Drive = get("SST.tAcc2Drive", 0.5);
    g->SST.tOn2Drive = get("SST.tOn2Drive", 0.2);
    g->SST.tDrive2Off_Stand = get("SST.tDrive2Off_Stand", 3);
    g->SST.tDrive2Off_Drive = get("SST.tDrive2Off_Drive", 5);
    // The parameter is given in km/h and stored in m/s: the default of 2 becomes about 0.56.
    g->vStand = get("vStand", 2) / 3.6;
    g->Clutch_lim = get("Clutch_lim", 0.9);
    g->Brake_lim = get("Brake_lim", 0.3);
    return g;
}

int generic_Calc(tPTControlOSM_Generic *g, tPTControlOSM_IF *IF, double dt)
{
    Step(*g, *IF, dt).run();
    return 0;
}

void generic_Delete(tPTControlOSM_Generic *g)
{
    delete g;
}

} // namespace

extern "C" {

int PTControlOSM_New(tInfos *vehicleInf)
{
    tPTControlOSM_CfgIF *ifCfg = nullptr;
    int rv = pt::createSlot(kSpec, vehicleInf, ptControl.OSM.Kind, ptControl.OSM.Inst, ptControl.OSM_CfgIF, ifCfg,
                            [](tPTControlOSM_CfgIF &) {});
    // A new machine starts absent, whatever the last run left.
    tPTControlOSM_IF &IF = ptControl.OSM_IF;
    IF.CfgIF = ifCfg;
    // The record outlives the instance, so an old state or an old FuncReturn would otherwise steer
    // the first steps of the new machine.
    IF.FuncReturn = IF.OperationState = IF.OperationError = IF.OSMFunc = 0;
    return rv;
}

int PTControlOSM_Calc(double dt)
{
    const tPTControl_IF &c = PowerTrain.PTControl_IF;
    tPTControlOSM_IF &IF = ptControl.OSM_IF;
    // Inputs are refreshed before the step. FuncReturn is left alone here, as it carries the
    // control kind's answer from the previous call.
    pt::copyDriverCommands(IF, c);
    IF.GearNoTrg = c.GearNoTrg;
    IF.Velocity = c.Velocity;
    int rv = pt::calcSlot(ptControl.OSM.Kind, ptControl.OSM.Inst, &IF, dt);
    // Published even when the step fails, so the powertrain record always matches the state
    // machine's own.
    PowerTrain.PTControl_IF.OperationState = IF.OperationState;
    PowerTrain.PTControl_IF.OperationError = IF.OperationError;
    return rv;
}

void PTControlOSM_Delete(void)
{
    pt::deleteSlot(ptControl.OSM.Kind, ptControl.OSM.Inst);
}

int PTControlOSM_Register_Generic(void)
{
    // The null takes the place where kind "Micro" passes its function for declaring quantities;
    // this kind declares none.
    return pt::registerKind(ModelClass_PTControlOSM, "Generic", 1, 1, generic_New, pt::onInstance<generic_Calc>,
                            pt::onInstance<generic_Delete>, nullptr, PTOp_Slot8);
}

} // extern "C"
