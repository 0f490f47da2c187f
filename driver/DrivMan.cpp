// DrivMan.cpp — least form of the maneuver module: its record, its quantity "DM.ManNo" and the
// maneuver jumps of run-time expressions; the maneuver list, its labels and the driver follow
// with the maneuver module.
#include "DrivMan.h"
#include "DataDict.h"
#include "Log.h"
#include "UDF.h"

#include <cstdlib>

tDrivMan DrivMan = {0, 0, -1};

namespace {

// The simulation state as the core publishes it ("SC.State"; 8 is Simulate).
bool simulating()
{
    const tDDictEntry *state = DDictGetEntry("SC.State");
    return state != nullptr && state->GetFunc(state->Var) == 8;
}

} // namespace

extern "C" {

void DrivMan_Init(void)
{
    UDF_ManJumpFunc = DrivMan_Jump;
    UDF_ManJumpStrFunc = DrivMan_JumpStr;
}

void DrivMan_DeclQuants(void)
{
    tDDefPrefix *prefix = DDefaultCreate("DM.");
    DDefInt(prefix, "ManNo", "", &DrivMan.ManNo, DVA_None);
    DDefaultDelete(prefix);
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

} // extern "C"
