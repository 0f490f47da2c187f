// DManCalc.cpp — one cycle of the maneuver list: the switch to a requested maneuver, its start, the
// steps of its kinds, its end test and commands, the decision on the next maneuver or the end of
// the list, then the vehicle operator, the pedal limits and the test run's expression programs.
#include "DrivManPriv.h"

#include "Driver.h"
#include "ExtInp.h"
#include "SimCore.h"
#include "UDF.h"
#include "Vehicle.h"

#include <algorithm>

using namespace dman;

namespace {

bool limitSet(double limit)
{
    return limit != kNoLimit;
}

// The operator lets the maneuver's profiles act: it is off, or has reached the demanded state.
bool operatorClear()
{
    return DrivMan.OperatorActive == 0 || drivMan.VhclOp.Finished;
}

void idleSettings()
{
    const auto &op = drivMan.VhclOp;
    DrivMan.OperatorActive = op.IdleOperatorActive;
    if (op.IdleOperatorState != -1)
        DrivMan.OperationState_trg = (unsigned)op.IdleOperatorState;
}

void requestedSwitch()
{
    drivMan.iManPrev = drivMan.iMan;
    if (drivMan.iManNext < 0)
        return;
    drivMan.iMan = drivMan.iManNext;
    drivMan.iManNext = -1;
    drivMan.Phase = 1;
    tDManeuver &m = drivMan.Man[drivMan.iMan];
    m.RunState = 0;
    for (int i = 0; i < m.nCmds; i++)
        m.Cmds[i].Done = 0;
}

void start(tDManeuver &m, double dt)
{
    DrivMan.ManStartTime = SimCore.Time;
    DrivMan.ManStartDist = Vehicle.Distance;
    DrivMan.ManNo = m.Number;
    drivMan.Phase = 1;
    m.ManTime = m.ManDist = 0;
    // A maneuver run again (a jump back) keeps nothing of its last run: not the time limit a kind
    // cut short to end it, nor the time within the PreEnd band.
    m.TimeLimit = m.TimeLimitGiven;
    m.LatPreEnd.Running = m.LongPreEnd.Running = 0;
    drivMan.LaneOffsetStart = drivMan.LaneOffsetTrg = drivMan.LaneOffsetCur;
    if (m.LatKind == 1)
        drivMan.LaneOffsetTrg = m.LaneOffset;
    latStart(&m);
    longStart(&m);
    driverStart(&m, dt);
    static const int replayMode[] = {-1, -1, 1, 2, 3, 2};
    if (m.ExtInpMode >= 2 && m.ExtInpMode <= 5)
        DrivMan.ExtInpMode = replayMode[m.ExtInpMode];
    if (m.ExtInpMode == 5)
        ExtInp_File_Restart(SimCore.Time);
    drivMan.SinusFreq = 0;
    m.RunState = 1;
    drivMan.Phase = 2;
    if (m.LatKind == 4 && operatorClear())
        DMan_Lat_Sinus_Calc(&m, dt);
    else if (m.LatKind == 5 && operatorClear())
        DMan_Lat_SinusSweep_Calc(&m, dt);
}

void laneOffsetRamp(const tDManeuver &m)
{
    if (drivMan.LaneOffsetCur == drivMan.LaneOffsetTrg)
        return;
    double f;
    if (limitSet(m.DistLimit))
        f = m.DistLimit == 0 ? 1 : std::min(1.0, m.ManDist / m.DistLimit);
    else if (limitSet(m.TimeLimit))
        f = m.TimeLimit == 0 ? 1 : std::min(1.0, m.ManTime / m.TimeLimit);
    else
        f = 1; // no limit to spread the change over: the offset applies at once
    drivMan.LaneOffsetCur = drivMan.LaneOffsetStart + f * (drivMan.LaneOffsetTrg - drivMan.LaneOffsetStart);
}

void run(tDManeuver &m, double dt)
{
    m.ManTime += dt;
    m.ManDist = Vehicle.Distance - DrivMan.ManStartDist;
    laneOffsetRamp(m);
    bool clear = operatorClear(), inDrive = Vehicle.OperationState == VhclOpState_Drive;
    driverLatStep(&m, dt);
    driverLongStep(&m, dt);
    latStep(&m, dt, clear, inDrive);
    longStep(&m, dt, clear, inDrive);
    bool ended = m.TimeLimit <= m.ManTime + 1.5 * dt || m.DistLimit <= m.ManDist;
    if (!ended && m.EndCondition != nullptr) {
        double r = 0;
        ended = UDF_Eval(m.EndCondition, &r) >= 0 && r != 0;
    }
    if (ended) {
        m.RunState = 2;
        drivMan.Phase = 4;
    }
}

// Steps 3 to 11 of a cycle: the maneuver itself. 1 when the list has ended; stepFailed tells a
// failed step of the driver model (-1) or of the user driver (-2).
int maneuverStep(double dt, int &stepFailed)
{
    requestedSwitch();
    routeStep();
    tDManeuver &m = drivMan.Man[drivMan.iMan];
    if (DrivMan.DriverModelOn && SimCore.State <= SCState_Simulate) {
        if (Driver_Calc(&m, dt) != 0)
            stepFailed = -1;
        if (userDriverStep(m, dt) != 0)
            stepFailed = -2;
    }
    if (m.RunState == 2)
        drivMan.Phase = 4;
    else if (m.RunState == 0)
        start(m, dt);
    else if (drivMan.Phase == 2)
        run(m, dt);

    tDrivMan &d = DrivMan;
    if (m.SteerBy != 0)
        d.SteerBy = m.SteerBy;
    d.LaneOffset = drivMan.LaneOffsetCur;
    d.ManNo = m.Number;
    d.ManTime = SimCore.Time - d.ManStartTime;
    d.ManDist = Vehicle.Distance - d.ManStartDist;
    UDF_SetSimInfo(d.ManNo, SimCore.Time, Vehicle.Distance);
    cmdsExecute(&m);
    if (drivMan.Phase == 4 && drivMan.iMan < drivMan.nMan - 1) {
        drivMan.Phase = 1;
        drivMan.iManNext = drivMan.iMan + 1;
    }
    if (SimCore.Time >= drivMan.TimeLimit || Vehicle.Distance >= drivMan.DistLimit || routeEnded() ||
        Driver_LearnFinished())
        drivMan.Phase = 4;
    return drivMan.Phase == 4 ? 1 : 0;
}

void limitPedals()
{
    auto clip = [](double &v) { v = std::min(1.0, std::max(0.0, v)); };
    clip(DrivMan.Clutch);
    clip(DrivMan.Gas);
    clip(DrivMan.Brake);
    clip(isMotorcycle() ? DrivMan.BrakeLever : DrivMan.BrakePark);
}

void evalProgram(tUDF *&prog)
{
    if (prog != nullptr && UDF_Eval(prog, nullptr) < 0) {
        UDF_Free(prog);
        prog = nullptr;
    }
}

// The maneuver being driven, null before the first.
const tDManeuver *current()
{
    return drivMan.iMan >= 0 && drivMan.iMan < drivMan.nMan ? &drivMan.Man[drivMan.iMan] : nullptr;
}

} // namespace

extern "C" int DrivMan_Calc(double dt)
{
    int result = 0;
    unsigned state = SimCore.State;
    const double prevAng = DrivMan.Steer.Ang, prevAngVel = DrivMan.Steer.AngVel;
    bool step = drivMan.nMan > 0;
    if (state != SCState_Simulate) {
        if (state == SCState_StartSim) {
            DrivMan.OperatorActive = DrivMan.Init.OperatorActive;
            if (DrivMan.Init.OperationState != -1)
                DrivMan.OperationState_trg = (unsigned)DrivMan.Init.OperationState;
        } else if (state == SCState_EndIdleGet) {
            if (DrivMan.DriverModelOn)
                Driver_ReportOffRoad(current());
            idleSettings();
            result = drivMan.VhclOp.Finished ? 2 : 0;
        } else if (state >= SCState_EndIdleSet && state <= SCState_EndLastCycle) {
            idleSettings();
            if (DrivMan.DriverModelOn) {
                Driver_ReportOffRoad(current());
                Driver_Out_SetIdle();
            }
        }
        // The end-of-run maneuver: a last maneuver with TimeLimit 0 starts once after the run.
        step = step && state > SCState_Simulate && drivMan.iMan != drivMan.nMan - 1 &&
               drivMan.Man[drivMan.nMan - 1].TimeLimitGiven == 0;
        if (step)
            drivMan.iManNext = drivMan.nMan - 1;
    }
    int stepFailed = 0;
    if (step) {
        int ended = maneuverStep(dt, stepFailed);
        if (result == 0)
            result = ended;
    }
    if (VhclOperator_Calc(dt) < 0 && result == 0)
        result = -1; // a start the operator cannot finish ends with its error
    driverPassiveFlags(operatorClear(), Vehicle.OperationState == VhclOpState_Drive);
    limitPedals();
    if (state == SCState_Simulate && DrivMan.ExtInpMode > 0)
        replayApply(dt, prevAng, prevAngVel);
    if (state == SCState_Simulate) {
        evalProgram(drivMan.TestrunCmds);
        evalProgram(drivMan.ManeuverCmds);
    }
    return stepFailed != 0 ? stepFailed : result;
}
