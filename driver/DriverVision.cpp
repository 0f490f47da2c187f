// DriverVision.cpp — what the driver sees of the traffic: from its two object sensors
// ("Driver_FRWD" ahead, "Driver_OTR" for overtaking) it picks the vehicle to follow, the vehicle to
// overtake and the nearest oncoming one each cycle, and the offset to the lane on the left.
#include "DriverPriv.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "ObjectSensor.h"
#include "SimCore.h"
#include "Traffic.h"
#include "Vehicle.h"

#include <cmath>
#include <string>

namespace {

constexpr double kFar = 1e99;

void clearTarget(tDriverTrfTarget &t)
{
    t.Targ_Dtct = 0;
    t.ObjId = -1;
    t.dDist = t.dSpeed = 0;
}

void setTarget(tDriverTrfTarget &t, const tObjectSensorObj &o)
{
    t.Targ_Dtct = 1;
    t.ObjId = o.ObjId;
    t.dDist = o.NearPnt.ds_p;
    t.dSpeed = o.NearPnt.dv_p;
}

// A moving traffic object heading against the vehicle.
bool oncoming(const tObjectSensorObj &o)
{
    const tTrafficObj *t = Traffic_GetByObjId(o.ObjId);
    if (t == nullptr || !(t->LongVel > 0))
        return false;
    const double(&v)[3][3] = Vehicle.Fr1.Tr2Fr0;
    const double dot = v[0][0] * t->Mat[0] + v[1][0] * t->Mat[3] + v[2][0] * t->Mat[6];
    return dot < -0.7;
}

// The detected objects of one sensor, in the sensor's order.
template <typename F> void forDetected(int sensor, F f)
{
    if (sensor < 0 || sensor >= ObjectSensorCountTot || ObjectSensor == nullptr)
        return;
    const tObjectSensor &s = ObjectSensor[sensor];
    for (int i = 0; i < s.nObsv && s.ObsvIds != nullptr; i++) {
        const tObjectSensorObj *o = ObjectSensor_GetObjectByObjId(sensor, s.ObsvIds[i]);
        if (o != nullptr && o->dtct)
            f(*o);
    }
}

void followTarget(tDriverReCon &r)
{
    const tObjectSensorObj *nearest = nullptr, *second = nullptr;
    double dNearest = kFar;
    forDetected(r.Trf_FRWD_Idx, [&](const tObjectSensorObj &o) {
        if (oncoming(o) || !(o.NearPnt.ds_p < dNearest))
            return;
        second = nearest;
        nearest = &o;
        dNearest = o.NearPnt.ds_p;
    });
    // A slower vehicle close behind the nearest one is the one the driver has to react to.
    if (second != nullptr && dNearest < 50 && 2 * dNearest > second->NearPnt.ds_p &&
        nearest->NearPnt.dv_p - 1.3888888888888888 > second->NearPnt.dv_p)
        setTarget(r.Trf_FOL, *second);
    else if (nearest != nullptr)
        setTarget(r.Trf_FOL, *nearest);
}

// The nearest detected object of a sensor that is (or is not) oncoming.
void nearestTarget(int sensor, bool wantOncoming, tDriverTrfTarget &target)
{
    const tObjectSensorObj *best = nullptr;
    forDetected(sensor, [&](const tObjectSensorObj &o) {
        if (oncoming(o) == wantOncoming && (best == nullptr || o.NearPnt.ds_p < best->NearPnt.ds_p))
            best = &o;
    });
    if (best != nullptr)
        setTarget(target, *best);
}

void laneOffset(tDriverReCon &r)
{
    const tVhclLaneInfo &act = Vehicle.CarOut.Act, &left = Vehicle.CarOut.OnLeft;
    const tKVTDrvParamVehicle &v = driver_Prm.Prm.Vehicle;
    if (act.isRight && left.LaneId >= 0 && v.Drv2CarEndLeft + v.Drv2CarEndRight <= left.Width && left.Type == 0)
        r.Trf_Overtake_LaneOffset = std::fabs(left.tMidLane - act.tMidLane);
}

} // namespace

extern "C" {

void Driver_Vision_DeclQuants(void)
{
    tDriverReCon &r = driver.ReCon;
    tDDefPrefix *p = DDefaultCreate("Driver.ReCon.");
    DDefMeaning("1 while the driver model considers traffic (follows, may stop behind)");
    DDefStates(DDefInt(p, "Trf_Consider", "", &r.Trf_Consider, DVA_DM), 2, 0);
    DDefMeaning("1 while the driver model may overtake");
    DDefStates(DDefInt(p, "Trf_Overtake", "", &r.Trf_Overtake, DVA_DM), 2, 0);
    DDefMeaning("lateral offset of the overtaking lane from the driver's course");
    DDefDouble4(p, "Trf_Overtake_LaneOffset", "m", &r.Trf_Overtake_LaneOffset, DVA_DM);
    const struct {
        const char *name;
        tDriverTrfTarget &t;
        const char *what;
    } targets[] = {{"Trf_OTR.", r.Trf_OTR, "the vehicle to overtake"},
                   {"Trf_ONC.", r.Trf_ONC, "the oncoming vehicle"},
                   {"Trf_FOL.", r.Trf_FOL, "the vehicle ahead to follow"}};
    for (const auto &t : targets) {
        DDefPrefix(p, "Driver.ReCon.%s", t.name);
        const std::string what = t.what;
        DDefMeaning(("1 while the driver sees " + what).c_str());
        DDefStates(DDefInt(p, "Targ_Dtct", "", &t.t.Targ_Dtct, DVA_None), 2, 0);
        DDefMeaning(("traffic object id of " + what + ", -1 none").c_str());
        DDefInt(p, "ObjId", "", &t.t.ObjId, DVA_None);
        DDefMeaning(("distance from the driver's front to " + what).c_str());
        DDefDouble4(p, "dDist", "m", &t.t.dDist, DVA_None);
        DDefMeaning(("speed of " + what + " minus the driver's").c_str());
        DDefDouble4(p, "dSpeed", "m/s", &t.t.dSpeed, DVA_None);
    }
    DDefaultDelete(p);
}

void Driver_Vision_GetParam(tInfos *inf)
{
    tDriverReCon &r = driver.ReCon;
    r.Trf_Consider = iGetIntOpt(inf, "Driver.ConsiderTraffic", 0);
    r.Trf_Overtake = iGetIntOpt(inf, "Driver.Traffic.Overtake", 0);
    r.Trf_FRWD_Idx = ObjectSensor_FindIndexForName("Driver_FRWD");
    r.Trf_OTR_Idx = ObjectSensor_FindIndexForName("Driver_OTR");
    if (r.Trf_Consider && (r.Trf_FRWD_Idx < 0 || r.Trf_OTR_Idx < 0)) {
        r.Trf_Consider = 0;
        if (SimCore.State != SCState_Init)
            LogWarnF(EC_Init, "Driver vision: considering traffic not possible");
    }
}

void Driver_Vision_Calc(void)
{
    tDriverReCon &r = driver.ReCon;
    clearTarget(r.Trf_FOL);
    clearTarget(r.Trf_OTR);
    clearTarget(r.Trf_ONC);
    r.Trf_Overtake_LaneOffset = 0;
    if (!r.Trf_Consider) {
        ObjectSensor_Disable(r.Trf_FRWD_Idx);
        ObjectSensor_Disable(r.Trf_OTR_Idx);
        return;
    }
    ObjectSensor_Enable(r.Trf_FRWD_Idx);
    if (!r.Trf_Overtake) {
        const tObjectSensor *s = r.Trf_FRWD_Idx >= 0 && r.Trf_FRWD_Idx < ObjectSensorCountTot && ObjectSensor != nullptr
                                     ? &ObjectSensor[r.Trf_FRWD_Idx]
                                     : nullptr;
        if (s != nullptr && s->dtct)
            setTarget(r.Trf_FOL, s->relvTgt);
        ObjectSensor_Disable(r.Trf_OTR_Idx);
        return;
    }
    ObjectSensor_Enable(r.Trf_OTR_Idx);
    followTarget(r);
    nearestTarget(r.Trf_FRWD_Idx, true, r.Trf_ONC);
    nearestTarget(r.Trf_OTR_Idx, false, r.Trf_OTR);
    laneOffset(r);
}

} // extern "C"
