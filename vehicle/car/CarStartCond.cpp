// CarStartCond.cpp — the car's start in its least form: the body at the environment's start point
// and heading with its wheels just touching the road (flat ground at the origin's height when the
// test run has no road there), moving with the maneuvers' start speed, the car in the phase "Sim".
// The car then drops onto its springs; no static equilibrium is sought. Snapshots and model checks
// do nothing yet.
#include "CarPriv.h"

#include "Car_Susp.h"
#include "DrivMan.h"
#include "Env.h"
#include "Log.h"
#include "SimCore.h"
#include "VhclModel.h"

#include <cstring>

using namespace vq::carmodel;

namespace {

// Mean height of the wheel centres in Fr1 less the mean nominal tire radius: how far the Fr1
// origin lies above the road when the tires just touch it.
double originAboveRoad()
{
    const int nW = wheelCount();
    double z = 0, r = 0;
    for (int i = 0; i < nW; i++) {
        const tSuspMod *m = car.pSuspMod[i];
        z += m->DesignPos[2] + m->Jnt.t[2];
        const tTire *t = car.pTire[i];
        r += t->Inst != nullptr ? static_cast<const tTireHead *>(t->Inst)->NomRadius : 0.0;
    }
    return nW > 0 ? (r - z) / nW : 0.0;
}

// True when the road can be evaluated at the point.
bool roadAt(const double p[3])
{
    tRoadEval *h = RoadNewRoadEval(Env.Road, 0, 1, nullptr);
    if (h == nullptr)
        return false;
    tRoadGeoEvalResult r;
    const bool found = RoadGeoEval(h, nullptr, p, &r) == 0;
    RoadDeleteRoadEval(h);
    return found;
}

} // namespace

extern "C" {

int Car_StartCond_New(tInfos *)
{
    return 0;
}

int Car_StaticCond_Calc(void)
{
    if (Vehicle.Source != VhclSource_Car || !car.Ready)
        return 0;
    double pos[3], ex[3], ey[3], ez[3];
    if (SimCore.Reconfig) {
        copy3(pos, DrivMan.Init.Pos);
        copy3(ex, DrivMan.Init.Ori);
        const double up[3] = {0, 0, 1};
        cross(up, ex, ey);
        cross(ex, ey, ez);
    } else if (GetStartPos("Vehicle: ", pos, ex, ey, ez, 0, 0) < 0) {
        return -1;
    }
    // The suspensions at their design position before the body is placed on them: a kept car
    // still holds the deflections where the previous run ended.
    for (int i = 0; i < wheelCount(); i++) {
        tSuspMod *m = car.pSuspMod[i];
        m->q0 = m->q0p = m->q0pp = 0;
    }
    Car_Susp_KnC_Calc(0);
    Vehicle.RigMode = roadAt(pos) ? 0 : 1;
    if (Vehicle.RigMode)
        Log("Vehicle: no road at the start point; the car stands on flat ground\n");
    tBdyFrame &F = car.Fr1;
    Frame2FreiZYX(ex, ey, &F.r_zyx[0], &F.r_zyx[1], &F.r_zyx[2]);
    const double lift = originAboveRoad();
    const double v = DrivMan.Init.Velocity;
    for (int k = 0; k < 3; k++) {
        F.t_0[k] = pos[k] + lift * ez[k];
        F.v_0[k] = v * ex[k];
        F.a_0[k] = F.rv_zyx[k] = F.ra_zyx[k] = 0;
    }
    for (int i = 0; i < wheelCount(); i++) {
        for (tTire *t : {car.pTire[i], hasTwin(i) ? car.pTwinTire[i] : nullptr})
            if (t != nullptr) {
                t->IF.Rim_rotv = Vehicle.Cfg.Wheel_rotv0[i];
                t->IF.Rim_rot = 0;
                memset(t->IF.CP_0, 0, sizeof t->IF.CP_0);
            }
        // The wheel angle output holds its value at low speed: a run starts from angle 0, not from
        // where the previous run left it.
        Car.Whl[i].rot = 0;
        if (hasTwin(i))
            Car.TwinWhl[i - 2].rot = 0;
    }
    car_SimPhase_Set(SP_Sim);
    car.OffCycle = 1;
    car.Simulating = 0;
    Vhcl_MV_Kin_Calc();
    car_Signals_Kin_Calc();
    car_Signals_Dyn_Calc();
    Car_UpdateOutputs();
    return 0;
}

void Car_Snapshot_Take(void)
{
}

int Car_Snapshot_Export2Inf(void)
{
    return 0;
}

void Car_ModelCheck_BeforePre(tInfos *)
{
}

void Car_ModelCheck_AfterPre(tInfos *)
{
}

} // extern "C"
