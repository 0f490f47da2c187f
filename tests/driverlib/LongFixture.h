// LongFixture.h — the longitudinal controller against stand-ins: a speed profile given as a user
// function of the course position, and a point-mass car with an engine map, a friction clutch and
// a five-speed gearbox. The fixture does what the driver's step frame does for the controller: it
// writes time, the accepted flag and the vehicle state into the driver record and calls the step.
#pragma once

#include "DrvRecord.h"

#include "LongDyn.h"
#include "LongDynPriv.h"

#include <algorithm>
#include <cmath>

namespace drvtest {

constexpr double kRpm = 0.104719755;
constexpr double kKmh = 1.0 / 3.6;

// Speed profile: v1 up to the station sStep, v2 beyond.
struct SpeedProfile {
    double v1 = 0, v2 = 0, sStep = 1e9;
    static int eval(void *self, tKVTDrvLiteSpeedReq *req)
    {
        const auto *p = static_cast<SpeedProfile *>(self);
        req->v = req->s < p->sStep ? p->v1 : p->v2;
        req->ax = 0.0;
        return 0;
    }
};

// Point-mass car: engine with idle governor and full-load torque, clutch as a slipping coupling
// of limited capacity, gearbox, final drive, brakes and road load.
struct Car {
    double m = 1300, rWheel = 0.3, iDiff = 4.0, ratio[6] = {0, 3.5, 2.1, 1.4, 1.0, 0.8};
    double Je = 0.2, idle = 800 * kRpm, nMax = 6500 * kRpm;
    double v = 0, s = 0, ax = 0, n = 800 * kRpm;
    int gear = 1;
    bool stalled = false;

    double fullLoad(double w) const { return w < nMax ? 190.0 - 20.0 * std::fabs(w / nMax - 0.6) : 0.0; }

    void step(double gas, double brake, double clutch, int g, double dt)
    {
        gear = std::clamp(g, 0, 5);
        const double nW = v / rWheel * iDiff * ratio[gear];
        double Te = gas * fullLoad(n) - 0.02 * n;
        if (n < idle && !stalled)
            Te += 3.0 * (idle - n); // idle governor
        const double cap = (1.0 - std::clamp(clutch, 0.0, 1.0)) * 400.0;
        const double Tc = gear == 0 ? 0.0 : std::clamp(100.0 * (n - nW), -cap, cap);
        n = std::max(0.0, n + (Te - Tc) / Je * dt);
        if (n < 300 * kRpm)
            stalled = true;
        const double Fdrive = Tc * ratio[gear] * iDiff / rWheel;
        const double Fbrake = brake * 12000.0;
        const double Fres = 150.0 + 0.4 * v * v;
        double a = (Fdrive - Fres) / m;
        if (v > 0.0 || a > 0.0)
            a -= Fbrake / m;
        else
            a = 0.0;
        const double vNew = std::max(0.0, v + a * dt);
        ax = (vNew - v) / dt;
        v = vNew;
        s += v * dt;
    }
};

struct LongRig {
    DrvPtr drv = newRecord();
    SpeedProfile prof;
    Car car;
    double t = 0, dt = 0.001;

    LongRig(bool manual = true)
    {
        tKVTDrv *d = drv.get();
        d->Long.Active = 1;
        d->Long.axMax = 2.0, d->Long.axMin = -4.0, d->Long.ayMax = 4.0;
        d->Long.SmoothCoef = 0.0, d->Long.AccuracyCoef = 1.0, d->Long.dtAccBrake = 0.1;
        d->Long.SmoothThrottleLimit = 1.0;
        tKVTDrvKnowlLong &k = d->Knowl.Long;
        k.tActionMin = 1.0, k.tStart = 2.0, k.tPreStart = 0.1, k.StartRpmOffset = 500 * kRpm;
        k.ThrottleVelRelease = k.ThrottleVelPush = k.BrakeVelRelease = k.BrakeVelPush = 10.0;
        k.ActuatorAccMax = 1000.0;
        k.ThrottleAmp = k.BrakeAmp = k.ClutchAmp = 1.0;
        k.tPreviewAcc = 1.5, k.tPreviewBra = 1.125, k.tPreEngDyn = 0.1, k.tPreBraDyn = 0.05, k.tPreEngDead = 0.05;
        d->PrmWork.ThrottleAmp = d->PrmWork.BrakeAmp = 1.0;
        d->PrmWork.GearHandling = manual ? 1 : 0;
        d->GearBoxKind = manual ? 1 : 3;
        tKVTDrvParamDecShift &ds = d->DecShift;
        ds.nFGears = 5, ds.nBGears = 1, ds.tSwitchGear = 1.0, ds.tSwitchGear_asCoef = 0.0;
        ds.tSSNeutralGear = -1.0, ds.nEngineIdle = 800 * kRpm;
        for (int g = 0; g < 5; g++) {
            ds.nEngineMin[g] = 1300 * kRpm, ds.nEngineMax[g] = 3000 * kRpm;
            ds.nEngineUpShift[g] = 2500 * kRpm, ds.nEngineDownShift[g] = 4500 * kRpm;
        }
        d->Learn.vIdle = 10 * kKmh;
        tKVTDrvKnowlVehicle &kv = d->Knowl.Vehicle;
        kv.rWheel = car.rWheel, kv.iDiff = car.iDiff;
        for (int g = 1; g <= 5; g++)
            kv.iFGear[g] = car.ratio[g];
        kv.iBGear[1] = 3.2;
        d->LongDyn.IntConst[0] = d->LongDyn.IntConst[1] = d->LongDyn.IntConst[2] = 1.0;
        d->LongDyn.IntConst[3] = 5.0;
        d->LongDyn.ControlMode = 2;
        d->LongDyn.UserFunc = SpeedProfile::eval;
        d->LongDyn.UserData = &prof;
        d->Dr.SetGearNo = -99;
        d->Dr.ReCon.ADAS_LD_Coef = -99.0, d->Dr.ReCon.ADAS_LD_T = 0.5; // no assistance limit
        for (double &f : d->Sit.FzC)
            f = 3000.0;
        d->dt = dt, d->rdt = 1.0 / dt;
        d->HostInit = 1;
        d->Dr.GearNoAct = 1;
        d->Dr.ClutchMan = manual ? 1.0 : 0.0; // standing in gear with the clutch pressed
        d->Sit.rotvEngine = car.n;
        KVTDrv_LongDynInit(d);
    }
    ~LongRig() { KVTDrv_LongDynDelete(drv.get()); }

    // One accepted step: vehicle state in, controller, vehicle step with its outputs.
    void step(int repeats = 0)
    {
        tKVTDrv *d = drv.get();
        t += dt;
        d->tDrv = d->tAcc = t;
        d->Accepted = 1;
        d->Sit.v = car.v, d->Sit.ax = car.ax, d->Course.s = car.s, d->Sit.rotvEngine = car.n;
        d->Dr.GearNoAct = car.gear;
        KVTDrv_LongDynEval(d);
        for (int i = 0; i < repeats; i++) {
            d->Accepted = 0;
            KVTDrv_LongDynEval(d);
        }
        const tDrvLongOut &o = d->LongDyn.Out;
        d->Dr.ClutchMan = o.Clutch;
        car.step(o.Gas, o.Brake, o.Clutch, o.GearNo, dt);
    }
    void run(double seconds)
    {
        for (int i = 0, n = (int)std::lround(seconds / dt); i < n; i++)
            step();
    }
    const tDrvLongState &state() const { return drv->LongDyn.S; }
};

} // namespace drvtest
