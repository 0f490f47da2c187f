// DriverCalc.cpp — one cycle of the driver model: the maneuver's commands, the pedals and steering
// as they stand and the vehicle's state into the library driver, its step, and its steering, pedal
// and gear decisions back into the record `driver`, where the maneuver list takes them. Also the
// start, passive and idle operations the maneuver list calls. Nothing here allocates or looks up.
#include "DriverPriv.h"

#include "CarRecord.h"
#include "DrivMan.h"
#include "LinMap.h"
#include "Log.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace drvhost;

// A library gear (a double) as the record's int; NaN and values beyond the gear range are cut.
int gearOf(double v)
{
    return v == v ? (int)std::clamp(v, -100.0, 100.0) : 0;
}

void reconToLib(tKVTDrvDr *drv)
{
    const tDriverReCon &r = driver.ReCon;
    auto &l = drv->ReCon;
    l.DriveMode = (int)r.DriveMode;
    l.JunDir = r.JunDir;
    l.Speed = r.Speed * kKmh2ms;
    l.Accel = r.Accel;
    l.Decel = r.Decel;
    l.StopDist = r.StopDist;
    l.StopTime = r.StopTime;
    l.ADAS_LD_Coef = r.ADAS_LD_Coef;
    l.ADAS_LD_T = r.ADAS_LD_T;
    l.DriveChar.iChange = r.DriveChar.iChange;
    l.DriveChar.CF_GGExp = r.DriveChar.CF_GGExp;
    l.DriveChar.CF_axy = r.DriveChar.CF_axy;
    l.Trf_Consider = r.Trf_Consider;
    l.Trf_Overtake = r.Trf_Overtake;
    const struct {
        const tDriverTrfTarget &from;
        tKVTDrvReConTarget &to;
    } targets[] = {{r.Trf_FOL, l.Trf_FOL}, {r.Trf_OTR, l.Trf_OTR}, {r.Trf_ONC, l.Trf_ONC}};
    for (const auto &t : targets) {
        t.to.Targ_Dtct = t.from.Targ_Dtct;
        t.to.dDist = t.from.dDist;
        t.to.dSpeed = t.from.dSpeed;
    }
    l.Trf_Overtake_LaneOffset = r.Trf_Overtake_LaneOffset;
}

// The remote-control commands of the maneuver's longitudinal kind.
void commands(const tDManeuver *m)
{
    tDriverReCon &r = driver.ReCon;
    const int kind = m != nullptr ? m->LongKind : 0;
    switch (kind) {
    case 5:
        r.DriveMode = 2;
        r.Speed = 0;
        r.Accel = 2.0;
        r.Decel = m->StopDecel;
        DrivMan.StopTime = -1;
        if (m->StopDist > 0) {
            r.StopDist = m->StopDist - m->ManDist;
            r.StopTime = 1.0;
        } else {
            r.StopDist = r.StopTime = -1;
        }
        DrivMan.StopDist = r.StopDist;
        return;
    case 6:
        r.DriveMode = 3;
        r.Speed = 3.6 * m->BackSpeed;
        r.Decel = 2.0;
        r.Accel = m->BackAcc;
        break;
    case 1:
        if (m->DriveSpeed >= 0) {
            r.DriveMode = 1;
            r.Speed = 3.6 * m->DriveSpeed;
        } else if (driver.ModelCheckRun || driver.DrivMaxSpeed) {
            r.DriveMode = 0;
            r.Speed = 0;
        } else {
            r.DriveMode = 1;
            r.Speed = driver.CruisingSpeed;
        }
        break;
    default:
        r.DriveMode = 0;
        r.Speed = 0;
        r.Accel = r.Decel = 2.0;
        break;
    }
    r.StopTime = DrivMan.StopTime;
    r.StopDist = DrivMan.StopDist;
}

// A corner value of a driven twin axle: the mean of both wheels.
double corner(double a, double b, bool twin)
{
    return twin ? 0.5 * (a + b) : a;
}

void wheelsOf(tKVTDrvDr *drv)
{
    const tVehicle &v = Vehicle;
    const bool front2 = std::fabs(v.FL2.Trq_Drive) > 1e-8 || std::fabs(v.FR2.Trq_Drive) > 1e-8;
    const bool rear2 = Vehicle_nAxle >= 1 && (std::fabs(v.RL2.Trq_Drive) > 1e-8 || std::fabs(v.RR2.Trq_Drive) > 1e-8);
    const tVhclWheel *main[4] = {&v.FL, &v.FR, &v.RL, &v.RR};
    const tVhclWheel *twin[4] = {&v.FL2, &v.FR2, &v.RL2, &v.RR2};
    for (int i = 0; i < 4; i++) {
        const bool driven2 = i < 2 ? front2 : rear2;
        drv->LongSlip[i] = corner(main[i]->LongSlip, twin[i]->LongSlip, driven2);
        drv->SideSlip[i] = corner(main[i]->SideSlip, twin[i]->SideSlip, driven2);
    }
    const bool fourAxles = Vehicle_nAxle == 2, rearTwins = Vehicle_nAxle >= 1;
    for (int i = 0; i < 2; i++)
        drv->FzC[i] = main[i]->Fz + (fourAxles ? twin[i]->Fz : 0.0);
    for (int i = 2; i < 4; i++)
        drv->FzC[i] = main[i]->Fz + main[i]->FzTwin + (rearTwins ? twin[i]->Fz + twin[i]->FzTwin : 0.0);
}

} // namespace

namespace drvhost {

void wheelsIn(tKVTDrvDr *drv)
{
    wheelsOf(drv);
}

void exchangeIn(tKVTDrvDr *drv, const tDManeuver *man, int phase, bool firstCycle)
{
    tDriver &d = driver;
    const bool mcycle = isMCycle();
    // Actual pedals, gear and selector of the maneuver list.
    d.Gas = DrivMan.Gas;
    d.Brake = DrivMan.Brake;
    d.BrakePark = DrivMan.BrakePark;
    d.Clutch = DrivMan.Clutch;
    d.GearNo = DrivMan.GearNo;
    d.SelectorCtrl = DrivMan.SelectorCtrl;
    if (mcycle)
        d.BrakeLever = DrivMan.BrakeLever;
    drv->GasMan = d.GasTransferInv != nullptr ? LMEval(d.GasTransferInv, d.Gas) : d.Gas;
    drv->BrakeMan = d.Brake;
    drv->ClutchMan = d.Clutch;
    drv->BrakeParkMan = d.BrakePark;
    if (mcycle)
        drv->BrakeLeverMan = d.BrakeLever;
    drv->GearNoMan = d.GearNo;
    drv->GearNoAct = Vehicle.GearNo;
    drv->SelectorCtrlIn = DrivMan.SelectorCtrl;
    drv->SetGearNo = d.SetGearNo;
    drv->ShiftByDriver = man != nullptr ? man->ShiftByDriver : 0;

    reconToLib(drv);
    commands(man);
    Driver_Vision_Calc();
    // A value written into these from outside reaches the library once, in the next cycle.
    d.ReCon.ADAS_LD_Coef = -99.0;
    d.ReCon.ADAS_LD_T = 0.5;
    if (firstCycle)
        reconToLib(drv);

    if (phase == 0) {
        drv->rotvEngine = Vehicle.Engine_rotv;
        drv->iDiff = Vehicle.DL_iDiff_mean;
        wheelsOf(drv);
        drv->LaneOffset = DrivMan.LaneOffset;
        drv->SpeedOffset = DrivMan.SpeedOffset;
    }
    if (drv->LiteLat == 0)
        steerIn(drv);
    if (phase == 0)
        motionIn(drv);
}

void steerIn(tKVTDrvDr *drv)
{
    drv->StWhlAngMan = DrivMan.Steer.Ang;
    drv->StWhlTrqMan = DrivMan.Steer.Trq;
    drv->StWhlAng = Vehicle.Steer.Ang;
    drv->StWhlAngVel = Vehicle.Steer.Vel;
    drv->StWhlAngAcc = Vehicle.Steer.Acc;
    drv->StWhlTrq = Vehicle.Steer.Trq;
}

void motionIn(tKVTDrvDr *drv)
{
    const tVehicle &v = Vehicle;
    drv->t = SimCore.Time - driver.TimeOffset;
    drv->x = v.PoI[0];
    drv->y = v.PoI[1];
    drv->vx = v.PoI_v[0];
    drv->vy = v.PoI_v[1];
    drv->vz = v.PoI_v[2];
    drv->ax = v.PoI_a[0];
    drv->ay = v.PoI_a[1];
    drv->Yaw = v.Yaw;
    drv->YawRate = v.YawRate;
    drv->YawAcc = v.YawAcc;
    drv->Roll = v.Roll;
    drv->RollRate = v.RollVel;
    drv->RollAcc = v.RollAcc;
}

void steerOutputs(const tKVTDrvDr *drv)
{
    tDriver &d = driver;
    d.Steer.Ang = drv->StWhlAngOut;
    d.Steer.AngVel = drv->StWhlAngVelOut;
    d.Steer.AngAcc = drv->StWhlAngAccOut;
    d.Steer.Trq = drv->StWhlTrqOut;
    d.ReCon.JunDir = drv->ReCon.JunDir;
    d.Rider.q = drv->RiderRollAng;
    d.Rider.qp = drv->RiderRollVel;
}

void longOutputs(const tKVTDrvDr *drv, const tDManeuver *man)
{
    tDriver &d = driver;
    d.Gas = d.GasTransfer != nullptr ? LMEval(d.GasTransfer, drv->Gas) : drv->Gas;
    d.Brake = drv->Brake;
    if (isMCycle())
        d.BrakeLever = drv->BrakeLever;
    d.BrakePark = drv->BrakePark;
    d.ReCon.StopTask = drv->ReCon.StopTask;
    d.ReCon.Task = drv->ReCon.Task;
    d.ReCon.Task_lat = drv->ReCon.Task_lat;
    d.ReCon.DriveChar.iChange = drv->ReCon.DriveChar.iChange;
    if (Vehicle.Cfg.GBKind == 1 && man != nullptr && man->ShiftByDriver)
        d.Shifting = drv->Clutch > 0.001 ? 1 : 0;
    d.GearNo = gearOf(drv->GearNo);
    d.GearNoTrgt = gearOf(drv->GearNoTrgt);
    d.Clutch = drv->Clutch;
    d.SelectorCtrl = drv->SelectorCtrl;
}

} // namespace drvhost

namespace {

// Once after the driving stops: the end states call the report every cycle, and each cycle of
// driving (Driver_Calc) clears it for the run's end to come.
bool offRoadReported = false;

// True when a wheel of the car stands beyond the road's outer limit (its roadside included).
bool wheelOffRoad()
{
    const int n = std::clamp(Vehicle.Cfg.nWheels, 0, 8);
    for (int i = 0; i < n; i++)
        if (car.pSuspMod[i] != nullptr && car.pSuspMod[i]->TireCP.onRoad == 0)
            return true;
    return false;
}

} // namespace

extern "C" {

void Driver_ReportOffRoad(const tDManeuver *man)
{
    const tDriver &d = driver;
    // Only a run the car's leaving the road has already failed, in a maneuver the driver model
    // steered: a wheel lifted beyond the edge ends nothing.
    if (offRoadReported || man == nullptr || man->LatKind != 1 || d.Drv == nullptr || !d.LatActive || d.LearnLimits ||
        LogGetErrorCount() <= SimCore.StartNError || !wheelOffRoad())
        return;
    offRoadReported = true;
    // The limits the driver plans its speeds and its steering with are what the user sets: the
    // error names them, the tire's only where the car went.
    const tKVTDrvParam &p = driver_Prm.Prm;
    if (man->LongKind != 1) {
        // Another sets the speed: the driver steers no tighter than its limit at that speed.
        LogErrF(EC_Sim,
                "Driver: the car left the road while the driver model steered it at the speed of the maneuver, "
                "no tighter than its limit Driver.Long.ayMax = %g m/s^2: raise it to the curves' lateral "
                "acceleration at that speed, or lower the speed",
                p.Long.ayMax);
    } else if (p.Learn.Remember) {
        LogErrF(EC_Sim,
                "Driver: the car left the road while the driver model drove it at its known limits "
                "(Driver.Knowl.Vehicle.Aero, Driver.Knowl.Vehicle.Aero.Factor_ay = %g, "
                "Driver.Knowl.Vehicle.Aero.Factor_axDecel = %g): lower them to what the car and the road give",
                p.Knowl.Vehicle.Aero.Factor_ay, p.Knowl.Vehicle.Aero.Factor_axDecel);
    } else {
        LogErrF(EC_Sim,
                "Driver: the car left the road while the driver model drove it at its limits (Driver.Long.ayMax "
                "= %g m/s^2, Driver.Long.axMin = %g m/s^2): lower them to what the car and the road give",
                p.Long.ayMax, p.Long.axMin);
    }
}

int Driver_Calc(tDManeuver *man, double)
{
    tDriver &d = driver;
    tKVTDrvDr *drv = d.Drv;
    offRoadReported = false;
    if (drv == nullptr)
        return 0;
    drv->MultiStepPhase = d.MultiStep > 0 ? d.CycleCount % d.MultiStep : 0;
    d.CycleCount++;
    exchangeIn(drv, man, drv->MultiStepPhase, d.CycleCount <= 1);
    const int r = KVTDrv_Eval(drv);
    if (d.LatActive && drv->LiteLat == 0)
        steerOutputs(drv);
    if (drivMan.LongFull)
        longOutputs(drv, man);
    if (drv->LearnPhase > 0 && drv->LearnPhase != d.AdaptPhase) {
        d.AdaptPhase = drv->LearnPhase;
        const char *text = Driver_LearnPhase_Str(d.AdaptPhase);
        SimCore_ZafSend_DrvAdaptPhase(text);
        if (d.PhaseLog)
            Log("Driver Phase (%7.3fs, %8.2fm): '%s'\n", SimCore.Time, Vehicle.Distance, text);
    }
    // The learning procedure's success (328) stops the driver, as an error would, but ends the
    // maneuver list like its end.
    if (r == 328) {
        d.LearnDone = 1;
        return 0;
    }
    return r >= 300 ? -1 : 0;
}

static void storeValueAddresses()
{
    tDriver &d = driver;
    tKVTDrvDr *drv = d.Drv;
    d.pVal6 = drv != nullptr ? KVTDrv_GetValsAdr(drv, 6) : nullptr;
    d.pVal7 = drv != nullptr ? KVTDrv_GetValsAdr(drv, 7) : nullptr;
    d.pVal9 = drv != nullptr ? KVTDrv_GetValsAdr(drv, 9) : nullptr;
    d.pVal8 = drv != nullptr ? KVTDrv_GetValsAdr(drv, 8) : nullptr;
}

void Driver_Lat_CalcStart(void)
{
    storeValueAddresses();
    Driver_ClearPassiveLatFlag();
}

void Driver_Long_CalcStart(tDManeuver *man, double)
{
    storeValueAddresses();
    Driver_ClearPassiveLonFlag();
    if (Vehicle.Cfg.GBKind == 1 && man != nullptr && !man->ShiftByDriver)
        driver.Shifting = driver.GearNoTrgt = 0;
}

void Driver_SetPassiveLatFlag(void)
{
    if (driver.Drv != nullptr)
        driver.Drv->PassiveLat = 1;
}

void Driver_ClearPassiveLatFlag(void)
{
    if (driver.Drv != nullptr)
        driver.Drv->PassiveLat = 0;
}

int Driver_GetPassiveLatFlag(void)
{
    return driver.Drv != nullptr ? driver.Drv->PassiveLat : 0;
}

void Driver_SetPassiveLonFlag(void)
{
    if (driver.Drv != nullptr)
        driver.Drv->PassiveLong = 1;
}

void Driver_ClearPassiveLonFlag(void)
{
    if (driver.Drv != nullptr)
        driver.Drv->PassiveLong = 0;
}

int Driver_GetPassiveLonFlag(void)
{
    return driver.Drv != nullptr ? driver.Drv->PassiveLong : 0;
}

void Driver_DMan_SetInactive(void)
{
    if (driver.Drv != nullptr)
        driver.Drv->PassiveLong = driver.Drv->PassiveLat = 1;
}

void Driver_Out_SetIdle(void)
{
    if (driver.Drv == nullptr)
        return;
    driver.Gas = driver.Brake = driver.BrakeLever = driver.BrakePark = 0;
    driver.Clutch = 1;
}

} // extern "C"
