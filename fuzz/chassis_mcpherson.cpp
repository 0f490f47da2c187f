// Fuzz target of the strut axles' parameter files (McPherson, or the kind VQ_FUZZ_KIND names): the
// input is the axle's file; the kind is made from it for the front axle of a car whose modules
// carry a preloaded spring and a stabilizer and whose tires give the plungers their data, with few
// map nodes so that one input stays quick; what is made runs a few cycles in each calculation
// mode's way and is deleted.
#include "CarRecord.h"
#include "InfoUtils.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Susp.h"
#include "quiet_log.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#ifndef VQ_FUZZ_KIND
#define VQ_FUZZ_KIND "McPherson"
#endif

namespace {

tSuspMod mods[2];
tInfos *tire = nullptr;

void setUp()
{
    quietLog();
    Model_Init();
    Susp_KnC_Register();
    SimCore.DeltaT = 0.001;
    for (int s = 0; s < 2; s++) {
        tSuspMod &m = mods[s];
        m.SuspNo = s;
        m.Opp = &mods[1 - s];
        m.Spring.Coeff = 30000;
        m.Spring.Pos = 0.3734;
        m.Spring.Amplify = 1;
        m.Stabi.Coeff = 10000;
        m.Stabi.Amplify = 1;
        car.pSuspMod[s] = &m;
    }
    tire = InfoNew();
    InfoSetStr(tire, "NomRadius", "0.3");
    InfoSetStr(tire, "RimRadius", "0.19");
    InfoSetStr(tire, "Radial.Stiffness", "200000");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        setUp();
        return true;
    }();
    (void)once;
    const tModelDescr *d = Model_Lookup(ModelClass_SuspKnC, VQ_FUZZ_KIND);
    if (d == nullptr)
        return 0;
    tInfos *inf = InfoNew();
    InfoReadMem(nullptr, inf, reinterpret_cast<const char *>(data), size);
    // Few nodes keep one input quick: a count missing (the kind's default is 7 to 17) or above 5
    // becomes 3; smaller ones stay for the node-count checks.
    for (const char *key : {"Cfg.nSteps_qComp", "Cfg.nSteps_qSteer", "Cfg.nSteps_qCompC", "Cfg.nSteps_Frc"})
        if (iGetIntOpt(inf, key, 99) > 5)
            InfoSetStr(inf, key, "3");
    tBdy wheel[2] = {};
    for (int s = 0; s < 2; s++) {
        wheel[s].mass = 20;
        wheel[s].I[0][0] = wheel[s].I[2][2] = 0.4;
        wheel[s].I[1][1] = 1;
        wheel[s].pos[0] = 1.9;
        wheel[s].pos[1] = s == 0 ? 1.0 : -1.0;
        wheel[s].pos[2] = 0.298;
    }
    tSuspKnC_CfgIF cfg{};
    cfg.WheelBdy = &wheel[0];
    cfg.WheelBdyOpp = &wheel[1];
    cfg.TirePrm = cfg.TirePrmOpp = tire;
    void *mdl = reinterpret_cast<tSuspKnCNewFunc>(d->Std.New)(inf, &cfg, "FileIdent", "");
    if (mdl != nullptr) {
        tSuspKnCIF L{}, R{};
        auto calc = reinterpret_cast<tSuspKnCCalcFunc>(d->Std.Calc);
        for (int k = 0; k < 6; k++) {
            SimCore.State = k < 3 ? SCState_Idle : SCState_Simulate;
            L.qComp = R.qComp = 0.01 * (k - 2);
            L.qSteer = 0.005 * (k - 2);
            L.Frc2WC[1] = R.Frc2WC[1] = 800.0 * (k - 2);
            L.FrcSpring = R.FrcSpring = 3000;
            calc(mdl, &L, &R, k == 0 ? 0 : 0.001);
        }
        SimCore.State = SCState_Idle;
        reinterpret_cast<tSuspKnCCreateAnimMsgFunc>(d->Std.CreateAnimMsg)(mdl, 0, 0);
        reinterpret_cast<tSuspKnCDeleteFunc>(d->Std.Delete)(mdl);
    }
    InfoDelete(inf);
    return 0;
}
