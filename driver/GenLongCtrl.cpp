// GenLongCtrl.cpp — emergency braking "GenLongCtrl" with a forward collision warning: from the
// object sensor's relevant target and the traffic object behind it, the time to collision, the
// time still left before braking must begin and the deceleration needed; the brakes go on with a
// fixed deceleration when the collision comes sooner than braking can wait, and stay on until the
// vehicle has stood for a while or the danger has passed.
#include "GenLongCtrl.h"
#include "VCLongPriv.h"

#include "DataDict.h"
#include "Log.h"
#include "ObjectSensor.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Traffic.h"
#include "VCKindPriv.h"
#include "Vehicle.h"
#include "VehicleControl.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr const char *kWho = "VehicleControl GenLongCtrl";

struct GenLongCtrl {
    double dDist, dVel, dDecel;
    // The closing speed at the sensor's previous update and that update's time stamp: the sensor
    // measures less often than the cycle, so the rate is taken between its updates.
    double dVelPrev, stampPrev;
    double Decel_req, Time2Collision, Time2Brake;
    struct {
        int ObjId;
        double Vel, Decel;
    } Target;
    int sensorIdx;
    double sensor2Front; // m, from the sensor to the front of the outer skin
    int SwitchedOn, IsActive;
    double Decel_trg; // m/s^2, -1 when not braking
    double timer;     // s
    double tau_B, Decel_max, dist_min, p_gain, i_gain, t_wait;
    struct {
        int SwitchedOn, WarnLevel;
        double tau_warnLevel1, tau_warnLevel2;
    } FCW;
    double I; // integrator of the PI law
};

GenLongCtrl dummy;

void declare(GenLongCtrl &g)
{
    tDDefPrefix *p = DDefaultCreate("LongCtrl.AEB.");
    DDefMeaning("gap from the vehicle's front to the emergency braking's target");
    DDefDouble4(p, "dDist", "m", &g.dDist, DVA_None);
    DDefMeaning("closing speed on the emergency braking's target, positive while the gap shrinks");
    DDefDouble4(p, "dVel", "m/s", &g.dVel, DVA_None);
    DDefMeaning("rate of the closing speed between two updates of the object sensor (0 on a new target)");
    DDefDouble4(p, "dDecel", "m/s^2", &g.dDecel, DVA_None);
    DDefMeaning("deceleration that would stop the closing within the gap, -1 while none is computed");
    DDefDouble4(p, "Decel_req", "m/s^2", &g.Decel_req, DVA_None);
    DDefMeaning("time to collision with the target at the present closing, -1 when none is ahead");
    DDefDouble4(p, "Time2Collision", "s", &g.Time2Collision, DVA_None);
    DDefMeaning("time left before braking must begin, -1 while none is computed");
    DDefDouble4(p, "Time2Brake", "s", &g.Time2Brake, DVA_None);
    DDefMeaning("traffic object id of the object sensor's relevant target, -1 none");
    DDefInt(p, "Target.ObjId", "", &g.Target.ObjId, DVA_IO_In);
    DDefMeaning("target's longitudinal speed");
    DDefDouble4(p, "Target.Vel", "m/s", &g.Target.Vel, DVA_None);
    DDefMeaning("target's deceleration, positive while it brakes");
    DDefDouble4(p, "Target.Decel", "m/s^2", &g.Target.Decel, DVA_None);
    DDefMeaning("1 while the emergency braking is switched on (a front end may set it)");
    DDefInt(p, "SwitchedOn", "", &g.SwitchedOn, DVA_IO_In);
    DDefMeaning("1 while the emergency braking brakes");
    DDefInt(p, "IsActive", "", &g.IsActive, DVA_None);
    DDefMeaning("deceleration the emergency braking brakes with, -1 when not braking");
    DDefDouble4(p, "Decel_trg", "m/s^2", &g.Decel_trg, DVA_None);
    DDefPrefix(p, "LongCtrl.FCW.");
    DDefMeaning("1 while the forward collision warning is switched on (a front end may set it)");
    DDefInt(p, "SwitchedOn", "", &g.FCW.SwitchedOn, DVA_IO_In);
    DDefMeaning("forward collision warning: 0 none, 1 the collision is within tau_warnLevel1 of the time to "
                "brake, 2 within tau_warnLevel2 or braking cannot wait");
    DDefStates(DDefInt(p, "WarnLevel", "", &g.FCW.WarnLevel, DVA_None), 4, 0);
    DDefaultDelete(p);
}

// The collision figures of this step; true when braking cannot wait (too near, or a target that
// brakes at least as hard as we can).
bool collisionFigures(GenLongCtrl &g, const tTrafficObj &obj, bool sameTarget)
{
    const tObjectSensor &s = ObjectSensor[g.sensorIdx];
    const tObjectSensorObj &t = s.relvTgt;
    g.Target.Vel = obj.LongVel;
    const double at = obj.LongAcc;
    g.Target.Decel = -at;
    g.dDist = t.NearPnt.ds_p - g.sensor2Front;
    g.dVel = -t.NearPnt.dv_p;
    // Between two updates the sensor's values stand still: a difference per cycle would be 0 in
    // most cycles and the whole change of an update in one, many times the true rate.
    if (!sameTarget) {
        g.dDecel = 0;
        g.dVelPrev = g.dVel;
        g.stampPrev = s.TimeStamp;
    } else if (s.TimeStamp > g.stampPrev) {
        g.dDecel = (g.dVel - g.dVelPrev) / (s.TimeStamp - g.stampPrev);
        g.dVelPrev = g.dVel;
        g.stampPrev = s.TimeStamp;
    }
    if (g.dDist < g.dist_min) {
        g.Time2Brake = 0;
        g.Decel_req = g.Decel_max;
        return true;
    }
    if (!(Vehicle.v > 0.1 && g.dVel > 0 && g.dDist > 0))
        return false;
    g.Decel_req = g.dVel * g.dVel / (2 * g.dDist);
    if (std::fabs(at) < 0.1) {
        g.Time2Brake = g.tau_B + g.dVel / (2 * g.Decel_max);
        g.Time2Collision = g.dDist / g.dVel;
        return false;
    }
    g.Decel_req += g.Target.Decel;
    if (g.dDecel == 0) {
        g.Time2Collision = g.dDist / g.dVel;
    } else {
        // A negative discriminant: the closing speed is gone before the gap.
        const double disc = 2 * g.dDecel * g.dDist + g.dVel * g.dVel;
        g.Time2Collision = disc >= 0 ? (std::sqrt(disc) - g.dVel) / g.dDecel : -1;
    }
    // A target that brakes as hard as we can (or harder) leaves no time to wait.
    if (at + g.Decel_max <= 0.1) {
        g.Time2Brake = 0;
        return true;
    }
    g.Time2Brake = g.tau_B + (g.dDecel * g.tau_B + g.dVel) / (2 * (at + g.Decel_max));
    return false;
}

} // namespace

extern "C" {

void *GenLongCtrl_New(tInfos *h, const char *)
{
    auto *g = static_cast<GenLongCtrl *>(calloc(1, sizeof(GenLongCtrl)));
    if (g == nullptr)
        return nullptr;
    g->IsActive = 0;
    g->Decel_trg = -1;
    g->Target.ObjId = -1;
    g->SwitchedOn = iGetIntOpt(h, "AEB.SwitchedOn", 1);
    g->t_wait = iGetDblOpt(h, "AEB.t_wait", 5);
    g->tau_B = iGetDblOpt(h, "AEB.tau_B", 0.2);
    g->dist_min = iGetDblOpt(h, "AEB.dist_min", 5);
    g->p_gain = iGetDblOpt(h, "AEB.p_gain", 0.001);
    g->i_gain = iGetDblOpt(h, "AEB.i_gain", 0.003);
    g->Decel_max = std::fabs(iGetDblOpt(h, "AEB.Decel_max", 6));
    g->FCW.SwitchedOn = iGetIntOpt(h, "FCW.SwitchedOn", 1);
    g->FCW.tau_warnLevel1 = iGetDblOpt(h, "FCW.tau_warnLevel1", 2);
    g->FCW.tau_warnLevel2 = iGetDblOpt(h, "FCW.tau_warnLevel2", 1);
    const std::string name = iGetStrOpt(h, "AEB.RefObjectSensorName", "FrontRadar");
    g->sensorIdx = ObjectSensor_FindIndexForName(name.c_str());
    if (g->sensorIdx < 0) {
        LogErrF(EC_Init, "%s: no ObjectSensor found with the name '%s'", kWho, name.c_str());
        free(g);
        return nullptr;
    }
    g->sensor2Front = Vehicle.Cfg.OuterSkin[3] - ObjectSensor[g->sensorIdx].bs.pos[0];
    return g;
}

int GenLongCtrl_Calc(void *instance, double dt)
{
    auto &g = *static_cast<GenLongCtrl *>(instance);
    if (SimCore.State != SCState_Simulate || dt < 1e-9)
        return 0;
    g.Time2Brake = g.Time2Collision = g.Decel_req = -1;
    const int prevId = g.Target.ObjId;
    g.Target.ObjId = ObjectSensor[g.sensorIdx].relvTgt.ObjId;
    const tTrafficObj *obj = Traffic_GetByObjId(g.Target.ObjId);
    const bool now = obj != nullptr && collisionFigures(g, *obj, prevId == g.Target.ObjId);
    // Time2Collision -1: none computed, or no collision ahead.
    const bool collide = now || (g.Time2Collision >= 0 && g.Time2Collision < g.Time2Brake);

    tVehicleControl &vc = VehicleControl;
    // A target lost while braking (the body pitched it out of the sensor's view) ends the braking
    // only through the hold rule, as a danger that has passed does: not in the cycle it is lost.
    if (!g.SwitchedOn || (g.Target.ObjId == -1 && !g.IsActive)) {
        g.IsActive = 0;
        g.Decel_trg = -1;
        g.I = vc.Gas;
    } else {
        if (collide && !g.IsActive) {
            g.IsActive = 1;
            g.timer = 0;
            g.Decel_trg = g.Decel_max;
        }
        if (g.IsActive) {
            bool braking;
            if (Vehicle.v < 0.2) {
                g.timer += dt;
                braking = g.timer <= g.t_wait || collide;
            } else if (g.Decel_req >= 0) {
                braking = true;
            } else {
                g.timer += dt;
                braking = g.timer <= 0.25;
            }
            if (braking) {
                vclong::piLaw(-g.Decel_trg, g.p_gain, g.i_gain, g.I, vc);
            } else {
                g.IsActive = 0;
                g.timer = 0;
                g.Decel_trg = -1;
                g.I = vc.Gas;
            }
        } else {
            g.I = vc.Gas;
        }
    }

    auto &w = g.FCW;
    w.WarnLevel = 0;
    if (w.SwitchedOn && g.Target.ObjId != -1) {
        if (now)
            w.WarnLevel = 2;
        else if (g.Time2Collision >= 0 && g.Time2Collision < g.Time2Brake + w.tau_warnLevel2)
            w.WarnLevel = 2;
        else if (g.Time2Collision >= 0 && g.Time2Collision < g.Time2Brake + w.tau_warnLevel1)
            w.WarnLevel = 1;
    }
    return 0;
}

void GenLongCtrl_Delete(void *instance)
{
    declare(dummy);
    free(instance);
}

void GenLongCtrl_DeclQuants(void *instance)
{
    if (instance != nullptr)
        declare(*static_cast<GenLongCtrl *>(instance));
}

void VC_Register_GenLongCtrl(void)
{
    vckind::registerKind("GenLongCtrl", GenLongCtrl_New, GenLongCtrl_Calc, GenLongCtrl_Delete, GenLongCtrl_DeclQuants);
}

} // extern "C"
