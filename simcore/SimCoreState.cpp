// SimCoreState.cpp — the simulation-state machine: names of the states, the request of the next
// state, the switch at the start of every cycle (with the push of an initiated shut-down and the
// time-outs of the start and end threads), the work of each state, and the stop request.
#include "SimCorePriv.h"

#include "Log.h"
#include "SysUtils.h"
#include "VQThread.h"
#include "Zaf.h"

namespace {

bool rampUpDone = false;  // the user's ramp-up has finished (reset in Start)
bool loopEnded = false;   // a command-line test run has finished its end work
long lastResultSize = -1; // size of the result file being written, seen in EndIdleGet

bool logState()
{
    return simCore.LogFlags[SCLog_SCState] != 0;
}

// Cancels the start (kind 4) or end (kind 5) thread and clears its busy flag.
void cancelThread(int kind)
{
    bool start = kind == VQThKind_SimStart;
    if (VQTh_isActive(kind)) {
        if (logState())
            Log(start ? "SCState: Cancel SimStart thread\n" : "SCState: Cancel SimEnd thread\n");
        // With ShutDownKind 2 the warning is left out: the Idle step of pushShutDown then leads
        // straight to ShutDown, so advice to restart the program would be pointless.
        if (SimCore.ShutDownKind != 2)
            LogWarnF(EC_Init, start ? "SimStart thread cancelled (timeout), program restart recommended\n"
                                    : "SimEnd thread cancelled (timeout), program restart recommended\n");
        VQTh_Cancel(kind);
    } else if (logState()) {
        Log(start ? "SCState: Cancel SimStart thread (no thread found)\n"
                  : "SCState: Cancel SimEnd thread (no thread found)\n");
    }
    // Runs whether or not a thread was found, so a start or end that is already gone cannot leave
    // its busy flag set.
    simCore_SetBusy(start ? &SimCore.StartBusy : &SimCore.EndBusy, 0);
    simCore_Work_Cancelled(kind);
}

// The loop's own step: SimCore.DeltaT belongs to the start work while it runs.
double cycleTimeInState()
{
    // Counts cycles, not wall-clock time: a state entered at cycle 1000 has lasted 0.5 s at cycle
    // 1500 with a DeltaT of 0.001.
    return (double)(SimCore.CycleNo - (unsigned)simCore.CycleNoStateChange) * DeltaT;
}

// An initiated shut-down drives whatever runs towards its end.
void pushShutDown()
{
    switch (SimCore.State) {
    case SCState_StartWait:
        cancelThread(VQThKind_SimStart);
        SimCore_State_Set(SCState_EndLastCycle);
        break;
    case SCState_StartWaitAnim:
    case SCState_StartSim:
    case SCState_StartLastCycle:
    case SCState_Simulate:
    case SCState_Pause: // a paused run is ended too, or a shut-down would wait for ever
        // GetIdleSkip is read later by workEnd, which then goes to EndIdleSet directly and leaves
        // out EndIdleGet with its wait for idle and for the result file.
        if (SimCore.ShutDownQuick)
            SimCore.GetIdleSkip = 1;
        SimCore_State_Set(SCState_End);
        break;
    case SCState_EndIdleGet: SimCore_State_Set(SCState_EndIdleSet); break;
    case SCState_End:
        // workEnd stays in End as long as the start is pending. Only when the recorded
        // ShutDownState is End as well is the start thread cancelled and the rest of the end
        // skipped.
        if (SimCore.ShutDownState == SCState_End) {
            cancelThread(VQThKind_SimStart);
            SimCore_State_Set(SCState_EndLastCycle);
        }
        break;
    case SCState_EndWait:
        if (SimCore.ShutDownState == SCState_EndWait ||
            (simCore_EndPending() && cycleTimeInState() > simCore.EndTimeLimit))
            cancelThread(VQThKind_SimStop);
        break;
    case SCState_Idle:
        if (SimCore.ShutDownKind == 2)
            SimCore_State_Set(SCState_ShutDown);
        break;
    default: break;
    }
}

// The models' share, through the application's hooks.
const tSimCoreAppHooks &app()
{
    return *simCore_App();
}

void workStart(double dt)
{
    SimCore_TestRun_Prepare();
    rampUpDone = false;
    app().UserCalc(dt);
    // Must come before the launch: the start work may itself request End through SimStop2, and a
    // StartWait written afterwards would overwrite that request.
    SimCore_State_Set(SCState_StartWait);
    SimCore_TestRun_Launch();
}

void workStartWaitAnim()
{
    // AnimWaitUntil is set by simCore_TestRun_StartHandOver. Once it has passed, sensors that are
    // still not ready end the run; there is no second wait.
    if (SimCore.TimeWC < SimCore.AnimWaitUntil)
        return;
    SimCore_State_Set(SimCore_Sensors_AllReady() ? SCState_StartSim : SCState_End);
}

void workStartSim(double dt)
{
    // StartSim has two phases. UserCalc and UserRampUp run in each cycle until the ramp-up reports
    // done; from the next cycle on TestRunCalc runs instead. The state therefore lasts at least
    // two cycles before StartLastCycle can be requested.
    if (!rampUpDone) {
        LogErrorScope rampUp;
        app().UserCalc(dt);
        rampUpDone = app().UserRampUp(dt) != 0;
        // An error logged during the ramp-up ends the start even if UserRampUp returned non-zero.
        if (rampUp.failed())
            SimCore_State_Set(SCState_End);
    } else {
        SimCore.FirstCalcDone = 1;
        if (app().TestRunCalc(dt) < 0)
            SimCore_State_Set(SCState_End);
        app().AdasCheckReady();
    }
    // A request made above, or a stop from elsewhere, stands: neither the step to StartLastCycle
    // nor the time limit below may overwrite it.
    if (simCore_NextState() != SCState_StartSim)
        return;
    if (rampUpDone && SimCore.FirstCalcDone) {
        // Measured from TimeWCStart, which waitForPreviousRun keeps moving forward, so time spent
        // waiting for the previous run does not use up the limit.
        SimCore_State_Set(SCState_StartLastCycle);
    } else if (SimCore.TimeWC - SimCore.TimeWCStart > SimCore.StartTimeLimit) {
        LogErrF(EC_General, "Start hasn't finished within %g seconds. Testrun aborted.", SimCore.StartTimeLimit);
        SimCore_State_Set(SCState_End);
    }
}

void workStartLastCycle(double dt)
{
    bool failed = app().TestRunCalc(dt) < 0;
    if (!failed) {
        // Both finalizers run even if the first one fails; either negative result fails the start.
        int r = app().UserStartFinalize();
        int s = SimCore_TestRun_Start_Finalize();
        failed = r < 0 || s < 0;
        if (!failed) {
            // Has to follow SimCore_TestRun_Start_Finalize, which sets Time back to 0 unless this
            // is a reconfiguration; the hold is chosen by comparing its target with that Time.
            // Reconfig is cleared last because the finalizer still reads it.
            SimCore_SyncVDS_Restart();
            SimCore_Sensors_Restart();
            SimCore.Reconfig = 0;
        }
    }
    SimCore_TCPU_StartStats();
    if (failed) {
        SimCore_State_Set(SCState_End);
        return;
    }
    // The limit itself counts as paused: 0.01 leads to Pause, 0.02 to Simulate.
    bool paused = SimCore.TAccel <= 0.01;
    SimCore_State_Set(paused ? SCState_Pause : SCState_Simulate);
    // A command-line run that nothing in it can end says so, instead of waiting without a word.
    if (SimCore.SingleRun && paused)
        LogWarnF(EC_General,
                 "Testrun '%s' starts paused (time acceleration %g, -taccel or SimParam.TAccel at 0.01 or below): it "
                 "waits for a front end to continue or stop it",
                 SimCore.TestRunName != nullptr ? SimCore.TestRunName : "", SimCore.TAccel);
    else if (SimCore.SingleRun && simCore.TStop < 0.0 && !app().ManeuversEnd())
        LogWarnF(EC_General,
                 "Testrun '%s' has no maneuver that ends and no stop time (-tstop): it runs until it is "
                 "stopped",
                 SimCore.TestRunName != nullptr ? SimCore.TestRunName : "");
}

void workEnd(double dt)
{
    // End repeats without doing anything until the start work has finished, so the steps below run
    // once and never beside it.
    if (simCore_StartPending())
        return;
    SimCore.TimeWCEnd = SimCore.TimeWC;
    SimCore_TCPU_StopStats();
    app().UserCalc(dt);
    app().UserEndFirst();
    if (AppStartInfo.Snapshot & SCSnapshot_Take)
        app().SnapshotTake();
    simCore_QuantAudit_Finish();
    // StartNError is the error count taken when the run began, so errors of earlier runs do not
    // switch the ignition off.
    if (LogGetErrorCount() > SimCore.StartNError)
        app().IgnitionOff();
    simCore_DStore_AtEnd();
    lastResultSize = -1;
    // A run that never got started has no motion to bring to rest and goes on to EndClean.
    if (!SimCore.TestRunStarted)
        SimCore_State_Set(SCState_EndClean);
    else
        SimCore_State_Set(SimCore.GetIdleSkip ? SCState_EndIdleSet : SCState_EndIdleGet);
}

void workEndIdleGet(double dt)
{
    int rc = app().TestRunCalc(dt);
    if (rc < 0)
        SimCore_State_Set(SCState_EndIdleSet);
    // GetIdleExtend moves the limit while the result file still changes. With a limit of 10 s and
    // the last change seen 4 s after the end began, the abort comes after 14 s.
    if (SimCore.TimeWC - SimCore.TimeWCEnd - SimCore.GetIdleExtend > SimCore.GetIdleTimeLimit) {
        LogErrF(EC_General, "Couldn't get idle within %g seconds. GetIdle aborted, ignition switched off.",
                SimCore.GetIdleTimeLimit);
        app().IgnitionOff();
        simCore_DStore_Abort();
        SimCore_State_Set(SCState_EndIdleSet);
    }
    if (app().UserIsIdle(rc == 3)) {
        long size = simCore_DStore_WritingSize();
        // A negative size means nothing is left to wait for. An unchanged size only lets the time
        // run on, so a writer that makes no progress meets the limit above. As lastResultSize
        // starts at -1, the first size seen always counts as a change.
        if (size < 0) {
            SimCore_State_Set(SCState_EndIdleSet);
        } else if (size != lastResultSize) {
            lastResultSize = size;
            SimCore.GetIdleExtend = SimCore.TimeWC - SimCore.TimeWCEnd;
        }
    }
}

void workEndClean(double dt)
{
    app().UserCalc(dt);
    SimCore_State_Set(SCState_EndWait);
    SimCore_TestRun_LaunchEnd();
}

void workEndWait(double dt)
{
    app().UserCalc(dt);
    if (simCore_EndPending())
        return;
    // A command-line run stops here: it requests Idle and marks the loop as ended, without passing
    // through EndLastCycle.
    if (SimCore.SingleRun) {
        SimCore_State_Set(SCState_Idle);
        loopEnded = true;
        return;
    }
    SimCore_State_Set(SCState_EndLastCycle);
}

void workEndLastCycle(double dt)
{
    app().UserCalc(dt);
    if (SimCore.ShutDownReq != 0) {
        SimCore_State_Set(SCState_ShutDown);
    } else {
        SimCore_State_Set(SCState_Idle);
        ZafsSetInfo(nullptr, nullptr, "Idle");
    }
}

} // namespace

extern "C" {

const char *SimCore_State_Str(unsigned state)
{
    // Indexed by the state's number, so the order must follow the SCState enumeration; a state
    // inserted there needs its name at the same place here.
    static const char *const names[SCState_NumStates + 1] = {
        "Unknown",  "Init",           "Idle",         "Start",    "StartWait",  "StartWaitAnim",
        "StartSim", "StartLastCycle", "Simulate",     "End",      "EndIdleGet", "EndIdleSet",
        "EndClean", "EndWait",        "EndLastCycle", "ShutDown", "Pause",      "NumStates",
    };
    // A negative state passed through the cast becomes a huge unsigned number and gives the empty
    // text as well.
    return state <= SCState_NumStates ? names[state] : "";
}

void SimCore_State_Set(int state)
{
    if (simCore.LogFlags[SCLog_SCState])
        Log("SCState: SimCore.NextState := %s\n", SimCore_State_Str((unsigned)state));
    // Only a request: SimCore.State changes in SimCore_State_Switch at the start of a cycle, and
    // of several requests in one cycle the last one wins. The release store pairs with the acquire
    // load in simCore_NextState, since the start work can also make requests.
    __atomic_store_n(&SimCore.NextState, state, __ATOMIC_RELEASE);
}

int simCore_NextState(void)
{
    return __atomic_load_n(&SimCore.NextState, __ATOMIC_ACQUIRE);
}

int SimCore_State_Next(void)
{
    return simCore_NextState();
}

void simCore_SetBusy(int *flag, int value)
{
    __atomic_store_n(flag, value, __ATOMIC_RELEASE);
}

int simCore_Busy(const int *flag)
{
    return __atomic_load_n(flag, __ATOMIC_ACQUIRE);
}

void SimCore_State_Switch(void)
{
    int next = simCore_NextState();
    // A shut-down pushes only when no other change is pending. The request is read again
    // afterwards, so the pushed change takes effect in this same cycle.
    if ((unsigned)next == SimCore.State && SimCore.ShutDownKind != 0) {
        pushShutDown();
        next = simCore_NextState();
    }
    if ((unsigned)next != SimCore.State) {
        if (logState())
            Log("SCState: %u:SimCore.State %s -> %s\n", SimCore.CycleNo, SimCore_State_Str(SimCore.State),
                SimCore_State_Str((unsigned)next));
        // Written before the release store of State, so a thread that sees the new state through
        // simCore_State also sees these two values.
        simCore.StateChanged = 1;
        simCore.CycleNoStateChange = (int)SimCore.CycleNo;
        __atomic_store_n(&SimCore.State, (unsigned)next, __ATOMIC_RELEASE);
        // A new run steps with the step of its own parameters.
        if (SimCore.State == SCState_StartWaitAnim)
            SimCore_Take_LoopParams();
        return;
    }
    // Reached only in cycles without a state change. With a StartTimeLimit of 30 s the thread is
    // cancelled once more than 30.1 s of cycle time have passed, and the run goes to End. An
    // overdue end thread is only cancelled: workEndWait moves on by itself once the end is no
    // longer pending.
    if (SimCore.State == SCState_StartWait && VQTh_isActive(VQThKind_SimStart) &&
        cycleTimeInState() > SimCore.StartTimeLimit + 0.1) {
        cancelThread(VQThKind_SimStart);
        SimCore_State_Set(SCState_End);
    } else if (SimCore.State == SCState_EndWait && VQTh_isActive(VQThKind_SimStop) &&
               cycleTimeInState() > simCore.EndTimeLimit) {
        cancelThread(VQThKind_SimStop);
    }
}

void simCore_State_Work(double dt)
{
    switch (SimCore.State) {
    case SCState_Idle: app().TestRunCalc(dt); break;
    case SCState_Start: workStart(dt); break;
    case SCState_StartWait: app().UserCalc(dt); break;
    case SCState_StartWaitAnim: workStartWaitAnim(); break;
    case SCState_StartSim: workStartSim(dt); break;
    case SCState_StartLastCycle: workStartLastCycle(dt); break;
    case SCState_Simulate: {
        const int rc = app().TestRunCalc(dt);
        // A failing module ends the run as failed, naming its code; the end of the maneuvers
        // (a positive result) ends it as done.
        if (rc < 0)
            LogErrF(EC_Sim, "Model step failed (rv=%d): test run ended", rc);
        if (rc != 0)
            SimCore_State_Set(SCState_End);
        break;
    }
    case SCState_End: workEnd(dt); break;
    case SCState_EndIdleGet: workEndIdleGet(dt); break;
    case SCState_EndIdleSet:
        app().TestRunCalc(dt);
        SimCore_State_Set(SCState_EndClean);
        break;
    case SCState_EndClean: workEndClean(dt); break;
    case SCState_EndWait: workEndWait(dt); break;
    case SCState_EndLastCycle: workEndLastCycle(dt); break;
    case SCState_ShutDown: loopEnded = true; break;
    default: // Pause and the rest: no model step
        break;
    }
}

int simCore_Loop_Ended(void)
{
    // Two ways out: loopEnded covers the single run, which finishes in Idle, and the state test
    // reports a shut-down even before its own work step has run.
    return loopEnded || SimCore.State == SCState_ShutDown ? 1 : 0;
}

void simCore_State_Reset(void)
{
    rampUpDone = false;
    loopEnded = false;
    lastResultSize = -1;
}

unsigned simCore_State(void)
{
    return __atomic_load_n(&SimCore.State, __ATOMIC_ACQUIRE);
}

void SimStop2(int quick)
{
    unsigned s = simCore_State(); // also called by the start work (model checks)
    // Relies on the numeric order of the states: Start to Simulate are consecutive, while Pause
    // lies behind the end states and needs its own test. In Idle or in an end state a plain stop
    // requests nothing.
    bool running = (s >= SCState_Start && s <= SCState_Simulate) || s == SCState_Pause;
    if (quick) {
        SimCore.GetIdleSkip = 1;
        // The wait for idle is already under way, so setting GetIdleSkip alone would come too
        // late; the state has to be moved on from here.
        if (s == SCState_EndIdleGet) {
            SimCore_State_Set(SCState_EndIdleSet);
            return;
        }
    }
    if (running)
        SimCore_State_Set(SCState_End);
}

void SimStop(void)
{
    SimStop2(0);
}

void SimCore_Initiate_Stop(int quick)
{
    SimStop2(quick);
}

} // extern "C"
