// PTStrategyEngine.cpp — the transitions between engine-off and engine-on strategy modes: the
// start/stop sequencer (observation times, cranking with the machine, braking the engine down) and
// the synchronisation that speeds the engine up, closes the clutch and ramps the engine torque in.
#include "PTStrategy.h"

#include "ParamGet.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

tPTControl_MachineOut &machineOut(tPTControl_IF &IF, int idx)
{
    // A negative index selects the ISG. Both _New functions limit MotorIdx to -1..7, which keeps
    // the array access here within the range they allow.
    return idx < 0 ? IF.ISGOut : IF.MotorOut[idx];
}

const tPTControl_MachineIn &machineIn(const tPTControl_IF &IF, int idx)
{
    return idx < 0 ? IF.ISGIn : IF.MotorIn[idx];
}

// x limited to the machine's torque range; the motoring limit wins when they cross.
double machineLimit(double x, const tPTControl_MachineIn &m)
{
    return std::min(std::max(x, m.TrqGen_max), m.TrqMot_max);
}

double key(tInfos *inf, const char *prefix, const char *name, double def)
{
    // A null prefix counts as an empty one, because building a std::string from a null pointer is
    // undefined.
    return iGetDblOpt(inf, (std::string(prefix != nullptr ? prefix : "") + name).c_str(), def);
}

// Adds up time over successive calls and returns true once tObsv is reached, for example after
// about 20 calls with dt 0.01 and tObsv 0.2. The reset also sets State to 0, so the Calc that
// follows begins with its first step. Start and stop observation share this timer, so time left
// from an abandoned observation counts towards the next one unless SM_EngStartStop_Reset is called
// between them.
bool observe(tSM_EngStartStop *s, double dt, double tObsv)
{
    s->Timer += dt;
    if (s->Timer < tObsv)
        return false;
    SM_EngStartStop_Reset(s);
    return true;
}

} // namespace

extern "C" {

tSM_EngStartStop *SM_EngStartStop_New(tInfos *inf, const char *prefix, const char *, const tPTControl_CfgIF *,
                                      int motorIdx)
{
    auto *s = new (std::nothrow) tSM_EngStartStop{};
    if (s == nullptr)
        return nullptr;
    s->MotorIdx = std::clamp(motorIdx, -1, 7);
    s->tObsvStart = key(inf, prefix, "EngStart.tObsv", 0.2);
    s->tObsvStop = key(inf, prefix, "EngStop.tObsv", 1);
    s->P_ISG = key(inf, prefix, "EngStop.P_ISG", 1);
    return s;
}

void SM_EngStartStop_Reset(tSM_EngStartStop *s)
{
    s->State = 0;
    s->Timer = 0;
}

int SM_EngStart_Observe(tSM_EngStartStop *s, double dt)
{
    return observe(s, dt, s->tObsvStart);
}

int SM_EngStop_Observe(tSM_EngStartStop *s, double dt)
{
    return observe(s, dt, s->tObsvStop);
}

// Works over several calls: the first puts full load on the machine, later ones return 0 until
// Engine_on is set. Then both Load outputs are released with PT_NOTSET, both torque targets start
// at 0, and State is ready for the next start.
int SM_EngStart_Calc(tSM_EngStartStop *s, tPTControl_IF *IF)
{
    tPTControl_MachineOut &m = machineOut(*IF, s->MotorIdx);
    if (s->State == 0) {
        m.Load = 1.0;
        m.Trq_trg = PT_NOTSET;
        s->State = 1;
        return 0;
    }
    if (!IF->EngineIn.Engine_on)
        return 0;
    IF->EngineOut.set_ISC = 1;
    IF->EngineOut.Load = PT_NOTSET;
    m.Load = PT_NOTSET;
    IF->EngineOut.Trq_trg = 0;
    m.Trq_trg = 0;
    s->State = 0;
    return 1;
}

int SM_EngStop_Calc(tSM_EngStartStop *s, tPTControl_IF *IF)
{
    tPTControl_MachineOut &m = machineOut(*IF, s->MotorIdx);
    if (s->State == 0) {
        IF->EngineOut.set_ISC = 0;
        IF->EngineOut.Load = 0;
        IF->EngineOut.Trq_trg = PT_NOTSET;
        m.Load = PT_NOTSET;
        s->State = 1;
    }
    // 1.04719755 rad/s is 10 rpm. The first call also reaches this test, so an engine that already
    // stands still is finished in one call.
    if (IF->EngineIn.rotv < 1.04719755) {
        m.Load = 0;
        m.Trq_trg = PT_NOTSET;
        s->State = 0;
        return 1;
    }
    // The braking torque falls with the speed: P_ISG 1 at 50 rad/s asks for -50, before the
    // machine's own limits apply.
    m.Trq_trg = machineLimit(-s->P_ISG * IF->EngineIn.rotv, machineIn(*IF, s->MotorIdx));
    return 0;
}

void SM_EngStartStop_Delete(tSM_EngStartStop *s)
{
    delete s;
}

tSM_EngSync *SM_EngSync_New(tInfos *inf, const char *prefix, const char *, const tPTControl_CfgIF *cfg, int motorIdx)
{
    auto *s = new (std::nothrow) tSM_EngSync{};
    if (s == nullptr)
        return nullptr;
    s->MotorIdx = std::clamp(motorIdx, -1, 7);
    s->Grad_Clutch = key(inf, prefix, "EngSync.Grad_Clutch", 10);
    s->Grad_EngTrq = key(inf, prefix, "EngSync.Grad_EngTrq", 500);
    s->rotv_idle = cfg != nullptr ? cfg->Engine.rotv_idle : 0;
    return s;
}

// State 0 gives the engine a speed target, state 1 closes the clutch, state 2 moves the torque
// from machine to engine. It returns 1 only in the call that completes the handover.
int SM_EngSync_Calc(tSM_EngSync *s, tPTControl_IF *IF, double trq, double dt)
{
    const tPTControl_MachineIn &in = machineIn(*IF, s->MotorIdx);
    tPTControl_MachineOut &out = machineOut(*IF, s->MotorIdx);
    double wm = in.rotv;
    switch (s->State) {
    case 0:
        IF->EngineOut.Trq_trg = PT_NOTSET;
        IF->EngineOut.rotv_trg = std::max(wm, s->rotv_idle);
        out.Trq_trg = machineLimit(trq, in);
        if (IF->EngineIn.rotv > wm || s->rotv_idle > wm)
            s->State = 1;
        return 0;
    case 1:
        // Pos 0 is closed. With the default gradient of 10 a fully open clutch (1) needs 0.1 s.
        IF->ClutchOut.Pos -= dt * s->Grad_Clutch;
        IF->EngineOut.Trq_trg = PT_NOTSET;
        IF->EngineOut.rotv_trg = std::max(wm, s->rotv_idle);
        if (IF->ClutchOut.Pos <= 0) {
            IF->ClutchOut.Pos = 0;
            IF->EngineOut.rotv_trg = PT_NOTSET;
            // The torque ramp starts from the torque the engine delivers now, so that dropping the
            // speed target causes no jump.
            IF->EngineOut.Trq_trg = IF->EngineIn.Trq;
            s->State = 2;
        }
        return 0;
    default:
        IF->EngineOut.Trq_trg += dt * s->Grad_EngTrq;
        // The machine supplies what the engine does not yet: for trq 200 and an engine target of
        // 50 it gets 150, within its limits.
        out.Trq_trg = machineLimit(trq - IF->EngineOut.Trq_trg, in);
        // A TrqFull of 0 counts as not available and must not end the ramp at once.
        if (IF->EngineOut.Trq_trg >= trq ||
            (IF->EngineIn.TrqFull != 0 && IF->EngineOut.Trq_trg >= IF->EngineIn.TrqFull)) {
            IF->EngineOut.Trq_trg = trq;
            out.Load = 0;
            out.Trq_trg = PT_NOTSET;
            s->State = 0;
            return 1;
        }
        return 0;
    }
}

void SM_EngSync_Delete(tSM_EngSync *s)
{
    delete s;
}

} // extern "C"
