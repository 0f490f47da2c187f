// axle_fuzz.h — one input of a multibody axle kind's fuzz target: the input is the axle's parameter
// file; the kind is made from it for an axle whose modules carry a preloaded spring and a
// stabilizer and whose tires give the plungers their data, with few map nodes so that one input
// stays quick; what is made runs a few cycles in each calculation mode's way, sends its animation
// message and is deleted.
#pragma once

#include "CarRecord.h"
#include "InfoUtils.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Susp.h"
#include "quiet_log.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace axlefuzz {

struct Axle {
    const char *kind;
    double wheelX, springLength; // where the wheels stand, the spring's unloaded length
};

inline void fuzzAxle(const Axle &axle, const uint8_t *data, size_t size)
{
    static tSuspMod mods[2];
    static tInfos *tire = [&] {
        quietLog();
        Model_Init();
        Susp_KnC_Register();
        SimCore.DeltaT = 0.001;
        for (int s = 0; s < 2; s++) {
            tSuspMod &m = mods[s];
            m.SuspNo = s;
            m.Opp = &mods[1 - s];
            m.Spring.Coeff = 30000;
            m.Spring.Pos = axle.springLength;
            m.Spring.Amplify = 1;
            m.Stabi.Coeff = 10000;
            m.Stabi.Amplify = 1;
            car.pSuspMod[s] = &m;
        }
        tInfos *t = InfoNew();
        InfoSetStr(t, "NomRadius", "0.3");
        InfoSetStr(t, "RimRadius", "0.19");
        InfoSetStr(t, "Radial.Stiffness", "200000");
        return t;
    }();
    const tModelDescr *d = Model_Lookup(ModelClass_SuspKnC, axle.kind);
    if (d == nullptr)
        return;
    tInfos *inf = InfoNew();
    InfoReadMem(nullptr, inf, reinterpret_cast<const char *>(data), size);
    // Few nodes keep one input quick: a count missing (the kinds' defaults are 7 to 17) or above 5
    // becomes 3; smaller ones stay for the node-count checks.
    for (const char *key : {"Cfg.nSteps_qComp", "Cfg.nSteps_qSteer", "Cfg.nSteps_qCompC", "Cfg.nSteps_Frc"})
        if (iGetIntOpt(inf, key, 99) > 5)
            InfoSetStr(inf, key, "3");
    tBdy wheel[2] = {};
    for (int s = 0; s < 2; s++) {
        wheel[s].mass = 20;
        wheel[s].I[0][0] = wheel[s].I[2][2] = 0.4;
        wheel[s].I[1][1] = 1;
        wheel[s].pos[0] = axle.wheelX;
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
}

} // namespace axlefuzz
