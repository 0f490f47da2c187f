// DManDriver.cpp — where the maneuver list meets the driver model: the start and step of the kinds
// that the driver model drives (lateral "Driver" and "AccTarget"; longitudinal "Driver",
// "UserDriver", "Stop", "Backward" with the full driver, "VelTarget", "AccTarget", "VelExtInput"
// with the lite one), the copy of its outputs, and the passive flags while the vehicle operator
// works.
#include "DrivManPriv.h"

#include "Driver.h"
#include "SimCore.h"
#include "Vehicle.h"


using namespace dman;

namespace {

// A suppression of one side of the driver model: on while the operator works; it restores only a
// passive flag it set itself.
struct Suppression {
    bool on = false;
    bool wasPassive = false;
};
Suppression suppressLong, suppressLat;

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

} // namespace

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
    case 6:
        Driver_Long_CalcStart(m, dt);
        break;
    case 2:
    case 3:
    case 4:
        Driver_LiteLong_CalcStart(m, dt);
        break;
    default:
        break;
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
    case 4:
        if (Driver_LiteLong_Calc(m, dt) < 0)
            return;
        if (!suppressLong.on)
            copyLongitudinal(m);
        break;
    default:
        break;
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

void driverReset()
{
    suppressLong = suppressLat = Suppression{};
}

} // namespace dman
