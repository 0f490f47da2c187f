// SimCoreState.cpp — names of the simulation states and the request of the next state; the state
// machine itself switches to the requested state at the start of a cycle.
#include "SimCorePriv.h"

#include "Log.h"

extern "C" {

const char *SimCore_State_Str(unsigned state)
{
    static const char *const names[SCState_NumStates + 1] = {
        "Unknown", "Init", "Idle", "Start", "StartWait", "StartWaitAnim", "StartSim",
        "StartLastCycle", "Simulate", "End", "EndIdleGet", "EndIdleSet", "EndClean", "EndWait",
        "EndLastCycle", "ShutDown", "Pause", "NumStates",
    };
    return state <= SCState_NumStates ? names[state] : "";
}

void SimCore_State_Set(int state)
{
    if (simCore.LogFlags[SCLog_SCState])
        Log("SCState: SimCore.NextState := %s\n", SimCore_State_Str((unsigned)state));
    SimCore.NextState = state;
}

} // extern "C"
