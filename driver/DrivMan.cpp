// DrivMan.cpp — the maneuver list in its least form: each maneuver lasts its "TimeLimit" (no limit:
// it lasts until the run is stopped), the list ends after the last one, jumps take effect at the
// next step. Enough for the core to run a test run to its end; maneuver commands, conditions,
// labels and the driver model come with their module.
#include "DrivMan.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "UDF.h"
#include "Vehicle.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

tDrivMan DrivMan = {0, 0, -1, 0.0, 0.0, 0, 3, 0, 0, 0, 0, {}};

namespace {

std::vector<double> timeLimits;   // per maneuver, s; negative: no limit
bool created = false;

// The simulation state as the core publishes it ("SC.State"; 8 is Simulate).
bool simulating()
{
    const tDDictEntry *state = DDictGetEntry("SC.State");
    return state != nullptr && state->GetFunc(state->Var) == 8;
}

void beginManeuver(int manNo)
{
    DrivMan.ManNo = manNo;
    DrivMan.ManTime = DrivMan.ManDist = 0.0;
}

} // namespace

extern "C" {

void DrivMan_Init(void)
{
    DrivMan = tDrivMan{0, 0, -1, 0.0, 0.0, 0, 3, 0, 0, 0, 0, {}};
    UDF_ManJumpFunc = DrivMan_Jump;
    UDF_ManJumpStrFunc = DrivMan_JumpStr;
}

void DrivMan_DeclQuants(void)
{
    tDDefPrefix *prefix = DDefaultCreate("DM.");
    DDefInt(prefix, "ManNo", "", &DrivMan.ManNo, DVA_None);
    DDefDouble(prefix, "ManTime", "s", &DrivMan.ManTime, DVA_None);
    DDefDouble(prefix, "ManDist", "m", &DrivMan.ManDist, DVA_None);
    DDefInt(prefix, "Key", "", &DrivMan.Key, DVA_DM);
    DDefaultDelete(prefix);
}

int DrivMan_New_PreVhcl(void)
{
    return 0;
}

int DrivMan_New(void)
{
    tInfos *tr = SimCore.TestRun;
    timeLimits.clear();
    int n = tr != nullptr ? iGetIntOpt(tr, "DrivMan.nDMan", 0) : 0;
    for (int i = 0; i < n; i++) {
        char key[64];
        snprintf(key, sizeof key, "DrivMan.%d.TimeLimit", i);
        timeLimits.push_back(iGetDblOpt(tr, key, -1.0));
    }
    DrivMan.nMan = n;
    DrivMan.ManNoNext = -1;
    DrivMan.Kl15Override = 0;
    beginManeuver(0);
    UDF_ResetSimInfo();
    created = true;
    return 0;
}

int DrivMan_Reconfig(void)
{
    return 0;
}

int DrivMan_Calc(double dt)
{
    if (!created)
        return 0;
    UDF_SetSimInfo(DrivMan.ManNo, SimCore.Time, Vehicle.Distance);
    // An ended list stays ended, so the get-idle phase after the run sees it too.
    if (DrivMan.ManNo >= DrivMan.nMan)
        return DrivMan.nMan > 0 ? 2 : 0;
    if (SimCore.State != SCState_Simulate)
        return 0;
    if (DrivMan.ManNoNext >= 0) {
        beginManeuver(DrivMan.ManNoNext);
        DrivMan.ManNoNext = -1;
    }
    DrivMan.ManTime += dt;
    double limit = timeLimits[(size_t)DrivMan.ManNo];
    // Half a step of tolerance: the sum of the steps misses the limit by rounding only.
    if (limit >= 0.0 && DrivMan.ManTime >= limit - 0.5 * dt) {
        beginManeuver(DrivMan.ManNo + 1);
        if (DrivMan.ManNo >= DrivMan.nMan)
            return 2;
    }
    return 0;
}

int DrivMan_Delete(void)
{
    timeLimits.clear();
    DrivMan.nMan = 0;
    DrivMan.ManNoNext = -1;
    created = false;
    return 0;
}

void DrivMan_Cleanup(void)
{
    DrivMan_Delete();
}

void DrivMan_Lap_Reset(void)
{
}

int DrivMan_Jump(int manNo)
{
    if (DrivMan.nMan <= 0 || !simulating())
        return -2;
    if (manNo < 0)
        manNo = 0;
    if (manNo > DrivMan.nMan - 1)
        manNo = DrivMan.nMan - 1;
    DrivMan.ManNoNext = manNo;
    return 0;
}

int DrivMan_JumpStr(const char *text)
{
    if (text == nullptr)
        return -1;
    if (text[0] >= '0' && text[0] <= '9')
        return DrivMan_Jump(std::atoi(text));
    if (text[0] == '+' || text[0] == '-')
        return DrivMan_Jump(DrivMan.ManNo + std::atoi(text));
    LogErrF(EC_Sim, "Jump to undefined label '%s'", text);   // no labels before the maneuver list
    return -1;
}

int DrivMan_ZafMsg_Eval(int, char *msg, int len)
{
    if (SimCore.State != SCState_Simulate || len <= 5) {
        LogWarnF(EC_General, "ZAF msg '%.6s': Ignored, not in state 'Simulate'", msg != nullptr ? msg : "");
        return 0;
    }
    return -1;
}

void SetKl15(int on)
{
    if (DrivMan.OperatorActive)
        DrivMan.OperationState_trg = on ? 3u : 1u;
    else
        DrivMan.Key = on ? 3 : 1;
}

int Driver_Prm_IsAdaptionTestRun(tInfos *)
{
    return 0;
}

int Driver_GetAdaptPhase(void)
{
    return 0;
}

int Driver_GetAdaptCode(void)
{
    return 0;
}

void Driver_GetVersions(int *out)
{
    if (out != nullptr) {
        out[0] = 1;
        out[1] = 5;
    }
}

} // extern "C"
