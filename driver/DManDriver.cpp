// DManDriver.cpp — where the maneuver list meets the driver model: the start and step of the kinds
// that the driver model drives (lateral "Driver" and "AccTarget"; longitudinal "Driver",
// "UserDriver", "Stop", "Backward" with the full driver, "VelTarget", "AccTarget", "VelExtInput"
// with the lite one), the copy of its outputs, and the passive flags while the vehicle operator
// works.
#include "DrivManPriv.h"

#include "Driver.h"
#include "ExtInp.h"
#include "KVTDriver.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cmath>


using namespace dman;

namespace {

// A suppression of one side of the driver model: on while the operator works; it restores only a
// passive flag it set itself.
struct Suppression {
    bool on = false;
    bool wasPassive = false;
};
Suppression suppressLong, suppressLat;
// The replay's hold on the lateral passive flag while it steers.
Suppression replayLat;

bool driverOn()
{
    return DrivMan.DriverModelOn != 0;
}

void begin(Suppression &s, int (*get)(), void (*set)())
{
    if (s.on)
        return;
    s.on = true;
    s.wasPassive = get() != 0;
    set();
}

void end(Suppression &s, void (*clear)())
{
    if (!s.on)
        return;
    s.on = false;
    if (!s.wasPassive)
        clear();
}

void copySteering()
{
    tDrivMan &d = DrivMan;
    if (driver.SteerBy == 2) {
        d.Steer.Trq = driver.Steer.Trq;
        d.Steer.Ang = Vehicle.Steer.Ang;
    } else {
        d.Steer.Ang = driver.Steer.Ang;
        d.Steer.AngVel = driver.Steer.AngVel;
        d.Steer.AngAcc = driver.Steer.AngAcc;
        d.Steer.Trq = Vehicle.Steer.Trq;
    }
    if (isMotorcycle()) {
        d.Rider.RollAng = driver.Rider.q;
        d.Rider.RollVel = driver.Rider.qp;
    }
}

void copyLongitudinal(const tDManeuver *m)
{
    tDrivMan &d = DrivMan;
    d.Gas = driver.Gas;
    d.Brake = driver.Brake;
    d.BrakeLever = driver.BrakeLever;
    d.BrakePark = driver.BrakePark;
    const int gb = gearBoxKind();
    if (gb == 1) {
        if (m->ShiftByDriver) {
            d.Clutch = driver.Clutch;
            d.GearNo = driver.GearNo;
            d.GearNoTrgt = driver.GearNoTrgt;
            d.Shifting = driver.Shifting;
        }
    } else {
        d.SelectorCtrl = driver.SelectorCtrl;
        d.GearNo = gb == 2 && d.SelectorCtrl == 2 ? driver.GearNo : 0;
    }
}

// "VelExtInput" at its start: the profile from its beginning (the list's maneuver 0, or a restart),
// or on from where the previous maneuver replaying it stopped.
void velExtStart(tDManeuver *m)
{
    tDManeuver *prev =
        drivMan.iManPrev >= 0 && drivMan.iManPrev < drivMan.nMan ? &drivMan.Man[drivMan.iManPrev] : nullptr;
    m->VelExt.End = 0;
    m->VelExt.tEnd = 0;
    m->VelExt.StartDist = Vehicle.Distance;
    m->VelExt.Offset = 0;
    if (m->Number == 0 || m->VelExt.Restart || prev == nullptr || prev == m || prev->LongKind != 4)
        return;
    m->VelExt.StartDist = prev->VelExt.StartDist;
    m->VelExt.Offset = prev->VelExt.Offset - prev->ManTime;
}

// The replayed targets at the maneuver's reference time: DM.v.Trgt, its limits, its slope and the
// vehicle's deviation from it; all 0 without a replayed speed.
void replayedTargets(const tDManeuver *m)
{
    const double t = m->ManTime - (m->LongKind == 4 ? m->VelExt.Offset : m->LongPreEnd.KeepTime);
    double v = 0, a = 0, lo = 0, hi = 0, unused = 0;
    const int rc = ExtInp_File_CalcQuant(ExtInpCh_Velocity, &v, &a, t);
    ExtInp_File_CalcQuant(ExtInpCh_Velocity_LimitLo, &lo, &unused, t);
    ExtInp_File_CalcQuant(ExtInpCh_Velocity_LimitHi, &hi, &unused, t);
    drivMan.vTrgt = v;
    drivMan.axTrgt = a;
    drivMan.vdeltaTrgt = rc == 0 || rc == 2 ? Vehicle.PoI_v_1[0] - v : 0;
    drivMan.vTrgt_LimitLo = lo;
    drivMan.vTrgt_LimitHi = hi;
}

} // namespace

extern "C" int DMan_Driver_VelCalc(tDManeuver *m, tKVTDrvLiteSpeedReq *req)
{
    const double t = m->ManTime - m->VelExt.Offset;
    double v = 0, a = 0;
    const int rc = ExtInp_File_CalcQuant(ExtInpCh_Velocity, &v, &a, t);
    if (rc < 0) {
        req->v = req->ax = 0;
        return -1;
    }
    if (rc == 2 && !m->VelExt.End) {
        m->VelExt.End = 1;
        m->VelExt.tEnd = m->ManTime;
    }
    // A time ahead that is no number asks for the present.
    const double ahead = std::isfinite(req->t) ? req->t : 0.0;
    ExtInp_File_CalcQuant(ExtInpCh_Velocity, &v, &a, t + ahead);
    req->v = v;
    req->ax = a;
    return 0;
}

extern "C" int Call_Driver_LiteLong_Calc(tDManeuver *m, double dt)
{
    replayedTargets(m);
    const int rc = Driver_LiteLong_Calc(m, dt);
    if (rc < 0)
        return rc;
    if (!suppressLong.on)
        copyLongitudinal(m);
    if (m->LongKind == 2 || m->LongKind == 3) {
        // A speed target against the speed, an acceleration target against the acceleration.
        preEndStep(m, m->LongPreEnd, m->LongKind == 3 ? Vehicle.PoI_a_1[0] : Vehicle.PoI_v_1[0], m->LongValue, dt);
    } else if (m->LongKind == 4 && m->VelExt.End) {
        m->TimeLimit = m->ManTime - dt; // the replayed speed has run out
    }
    return rc;
}

namespace dman {

void driverStart(tDManeuver *m, double dt)
{
    if (!driverOn())
        return;
    Driver_DMan_SetInactive();
    if (m->LatKind == 1)
        Driver_Lat_CalcStart();
    else if (m->LatKind == 2)
        Driver_LiteLat_CalcStart(m, dt);
    switch (m->LongKind) {
    case 1:
    case 5:
    case 6: Driver_Long_CalcStart(m, dt); break;
    case 4:
        velExtStart(m);
        Driver_LiteLong_CalcStart(m, dt);
        break;
    case 2:
    case 3: Driver_LiteLong_CalcStart(m, dt); break;
    default: break;
    }
}

void driverLatStep(tDManeuver *m, double dt)
{
    if (!driverOn() || (m->LatKind != 1 && m->LatKind != 2))
        return;
    if (m->LatKind == 2 && Driver_LiteLat_Calc(m, dt) < 0)
        return;
    if (!suppressLat.on)
        copySteering();
}

void driverLongStep(tDManeuver *m, double dt)
{
    if (!driverOn())
        return;
    switch (m->LongKind) {
    case 1:
    case 5:
    case 6:
        if (!suppressLong.on)
            copyLongitudinal(m);
        break;
    case 2:
    case 3:
    case 4: Call_Driver_LiteLong_Calc(m, dt); break;
    default: break;
    }
}

void driverPassiveFlags(bool operatorClear, bool inDrive)
{
    if (!driverOn() || SimCore.State != SCState_Simulate)
        return;
    if (operatorClear && inDrive) {
        end(suppressLong, Driver_ClearPassiveLonFlag);
        end(suppressLat, Driver_ClearPassiveLatFlag);
    } else if (operatorClear) {
        begin(suppressLong, Driver_GetPassiveLonFlag, Driver_SetPassiveLonFlag);
        end(suppressLat, Driver_ClearPassiveLatFlag);
    } else {
        begin(suppressLong, Driver_GetPassiveLonFlag, Driver_SetPassiveLonFlag);
        begin(suppressLat, Driver_GetPassiveLatFlag, Driver_SetPassiveLatFlag);
    }
}

void driverReplayedSteering(int mode, bool steers)
{
    if (!driverOn())
        return;
    if (mode == 2 && steers) {
        begin(replayLat, Driver_GetPassiveLatFlag, Driver_SetPassiveLatFlag);
        Driver_SetPassiveLatFlag(); // again: a maneuver started meanwhile gave the driver the steering
    } else if (mode == 3) {
        end(replayLat, Driver_ClearPassiveLatFlag);
    }
}

void driverReset()
{
    suppressLong = suppressLat = replayLat = Suppression{};
}

} // namespace dman
