// LearnFixture.h — a whole driver on the test host in a learning run, driving a hand model of a
// car: an engine with idle governor and flat full-load torque, a friction clutch, a manual gearbox
// and final drive, a driven front, rear or both axles with slip proportional to the force per
// load, wheel loads from the weight, the load transfer of a centre of gravity at a given height
// (no pitch or roll dynamics: the transfer is instantaneous), a single track with saturating
// tires, and a roll angle proportional to the lateral acceleration. Its quantities are exact, so
// that what the learning measures can be checked against them.
#pragma once

#include "DrvHost.h"

#include "KVTDrvStep.h"
#include "LearnProc.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace drvtest {

struct HandCar {
    // Data
    double m = 1200, lf = 1.0, lr = 1.5, h = 0.55, track = 1.5, Iz = 1800, mu = 1.0;
    double Cf = 70000, Cr = 90000, Ck = 15.0, steerRatio = 16.0, rollGain = 0.005;
    double rWheel = 0.3, iDiff = 4.0, ratio[6] = {0, 3.2, 2.0, 1.4, 1.0, 0.8};
    int nGears = 5;
    int drive = 0;          // 0 front, 1 rear, 2 both axles
    bool automatic = false; // one ratio and a coupling of its own (a converter)
    double Je = 0.2, idle = 800 * 0.104719755, nMax = 6000 * 0.104719755, trqMax = 150.0;
    double brakeForce = 11000.0; // N at full pedal
    // State
    double X = 0, Y = 0, psi = 0, u = 0, vy = 0, r = 0, n = 800 * 0.104719755;
    double axG = 0, ayG = 0, ayB = 0, roll = 0;
    int gear = 0;
    double Fz[4] = {0, 0, 0, 0}, slip[4] = {0, 0, 0, 0}, alpha[4] = {0, 0, 0, 0};

    double L() const { return lf + lr; }
    double fullLoad(double w) const { return w < nMax ? trqMax : std::max(0.0, trqMax * (1.0 - (w - nMax) / 20.0)); }

    void loads(double ax, double ay)
    {
        const double g = 9.81, fr = m * g * lf / L() + m * ax * h / L(), ff = m * g * lr / L() - m * ax * h / L();
        const double d = m * ay * h / track; // to the outer (right for a left turn) side
        const double df = d * lr / L(), dr = d * lf / L();
        Fz[0] = std::max(0.0, ff / 2 - df / 2), Fz[1] = std::max(0.0, ff / 2 + df / 2);
        Fz[2] = std::max(0.0, fr / 2 - dr / 2), Fz[3] = std::max(0.0, fr / 2 + dr / 2);
    }

    void step(double gas, double brake, double clutch, int g, double steer, double dt)
    {
        gear = automatic ? 1 : std::clamp(g, 0, nGears);
        const double nW = u / rWheel * iDiff * ratio[gear];
        // The converter couples from above idle on.
        if (automatic)
            clutch = 1.0 - std::clamp((n - idle) / (0.5 * idle), 0.0, 1.0);
        double Te = std::clamp(gas, 0.0, 1.0) * fullLoad(n) - 0.02 * n;
        if (n < idle)
            Te += 3.0 * (idle - n); // idle governor
        const double cap = (1.0 - std::clamp(clutch, 0.0, 1.0)) * 400.0;
        // A coupling stiff enough to follow the wheels, soft enough for an explicit step of dt.
        const double k = std::min(100.0, 0.5 * Je / dt);
        const double Tc = gear == 0 ? 0.0 : std::clamp(k * (n - nW), -cap, cap);
        n = std::max(0.0, n + (Te - Tc) / Je * dt);
        double Fdrive = Tc * ratio[gear] * iDiff / rWheel;
        const double Fres = 120.0 + 0.35 * u * u;
        const double Fbrake = u > 0.01 ? std::clamp(brake, 0.0, 1.0) * brakeForce : 0.0;
        loads(axG * std::cos(psi) + ayG * std::sin(psi), ayB);
        // Drive force within the grip of the driven axle.
        const double fzDriven = drive == 0 ? Fz[0] + Fz[1] : drive == 1 ? Fz[2] + Fz[3] : Fz[0] + Fz[1] + Fz[2] + Fz[3];
        Fdrive = std::clamp(Fdrive, -mu * fzDriven, mu * fzDriven);
        for (int k = 0; k < 4; k++) {
            const bool driven = drive == 2 || (drive == 0) == (k < 2);
            double fx = driven ? Fdrive * (drive == 2 ? 0.25 : 0.5) : 0.0;
            fx -= Fbrake * (k < 2 ? 0.3 : 0.2);
            slip[k] = Fz[k] > 1.0 ? std::clamp(fx / (Ck * Fz[k]), -1.0, 1.0) : 0.0;
        }
        // Single track with saturating tires
        const double us = std::max(u, 0.5), delta = steer / steerRatio;
        const double af = delta - (vy + lf * r) / us, ar = -(vy - lr * r) / us;
        const double fzf = Fz[0] + Fz[1], fzr = Fz[2] + Fz[3];
        const double Fyf = mu * fzf * std::tanh(Cf * af / std::max(1.0, mu * fzf));
        const double Fyr = mu * fzr * std::tanh(Cr * ar / std::max(1.0, mu * fzr));
        alpha[0] = alpha[1] = af;
        alpha[2] = alpha[3] = ar;
        double uDot = (Fdrive - Fres - Fbrake) / m + vy * r;
        if (u <= 0.0 && uDot < 0.0)
            uDot = 0.0;
        const bool moving = u > 0.3;
        const double vyDot = moving ? (Fyf + Fyr) / m - u * r : 0.0;
        const double rDot = moving ? (lf * Fyf - lr * Fyr) / Iz : 0.0;
        const double abx = uDot - vy * r, aby = vyDot + u * r;
        axG = abx * std::cos(psi) - aby * std::sin(psi);
        ayG = abx * std::sin(psi) + aby * std::cos(psi);
        ayB = aby;
        X += (u * std::cos(psi) - vy * std::sin(psi)) * dt;
        Y += (u * std::sin(psi) + vy * std::cos(psi)) * dt;
        psi += r * dt;
        u = std::max(0.0, u + uDot * dt);
        vy = moving ? vy + vyDot * dt : 0.0;
        r = moving ? r + rDot * dt : 0.0;
        roll = rollGain * ayB;
        loads(abx, aby);
    }
    double vxG() const { return u * std::cos(psi) - vy * std::sin(psi); }
    double vyG() const { return u * std::sin(psi) + vy * std::cos(psi); }
    // Height of the centre of gravity the learning should find.
    double cogHeight() const { return h; }
};

// The driver on the host, the hand car under it, stepped with dt (the program's 1 ms by default).
class LearnDriver {
public:
    LearnDriver() : road("driverlib/Straights.rd6", "Straight"), host(&road) {}

    // Starts the driver with the parameter changes of `prm` and the car at speed v: the result of
    // the initialisation.
    int start(const std::function<void(tKVTDrvParam *)> &prm, double v = 0.0)
    {
        car.u = v;
        car.gear = v > 0.0 ? 2 : 0;
        car.n = v > 0.0 ? v / car.rWheel * car.iDiff * car.ratio[2] : car.idle;
        car.loads(0.0, 0.0);
        const HandCar &c = car;
        host.reader = [prm, &c](tKVTDrvParam *p) {
            p->MultiStep = 1;
            p->GearBoxKind = 1;
            p->Vehicle.Mass = c.m;
            p->Vehicle.LenFront = c.lf;
            p->Vehicle.LenRear = c.lr;
            p->DecShift.nFGears = c.nGears;
            p->DecShift.nBGears = 1;
            p->DecShift.nEngineIdle = c.idle;
            p->Learn.nGears = c.nGears;
            p->Learn.MinimizeYFlag = 1;
            p->Learn.KnowlFlag = 1;
            p->Knowl.Long.BrakePedalFMax = p->Knowl.Long.BrakeLeverFMax = p->Knowl.Long.AccPosMax = 1.0;
            auto &kv = p->Knowl.Vehicle;
            kv.rWheel = c.rWheel;
            kv.iDiff = c.iDiff;
            kv.nFGear = c.nGears;
            for (int g = 1; g <= c.nGears; g++)
                kv.iFGear[g] = c.ratio[g];
            kv.nBGear = 1;
            kv.iBGear[1] = -3.0;
            if (prm)
                prm(p);
            return 0;
        };
        if (int rc = host.start(); rc != 0)
            return rc;
        drv = host.drv;
        drv->ReCon.ADAS_LD_Coef = -99.0;
        drv->ReCon.ADAS_LD_T = 0.5;
        drv->SetGearNo = -99;
        drv->ShiftByDriver = 1;
        drv->GearNoMan = drv->GearNoAct = car.gear;
        drv->ClutchMan = v > 0.0 ? 0.0 : 1.0;
        t = 0.0;
        sense();
        drv->AcceptedIn = 1;
        return KVTDrv_Init_VQ(drv, 0, nullptr, 0.0);
    }

    void sense()
    {
        drv->t = t;
        drv->x = car.X;
        drv->y = car.Y;
        drv->vx = car.vxG();
        drv->vy = car.vyG();
        drv->ax = car.axG;
        drv->ay = car.ayG;
        drv->Yaw = car.psi;
        drv->YawRate = car.r;
        drv->Roll = car.roll + rollOffset;
        drv->rotvEngine = car.n;
        drv->GearNoAct = car.gear;
        drv->iDiff = car.iDiff;
        for (int k = 0; k < 4; k++) {
            drv->FzC[k] = car.Fz[k] * fzScale[k];
            drv->LongSlip[k] = car.slip[k];
            drv->SideSlip[k] = car.alpha[k];
        }
    }

    // One step of dt: the driver, then the car with its outputs (an ideal steering system, the
    // pedals as the driver hands them out). The driver's result.
    int step()
    {
        t += dt;
        sense();
        drv->AcceptedIn = 1;
        const int rc = KVTDrv_Eval(drv);
        drv->StWhlAng = drv->StWhlAngOut;
        drv->StWhlAngVel = drv->StWhlAngVelOut;
        drv->StWhlAngAcc = drv->StWhlAngAccOut;
        drv->GasMan = drv->Gas;
        drv->BrakeMan = drv->Brake;
        drv->ClutchMan = drv->Clutch;
        drv->GearNoMan = drv->GearNo;
        car.step(drv->Gas, drv->Brake, drv->Clutch, (int)drv->GearNo, drv->StWhlAngOut, dt);
        return rc;
    }

    // Steps until the driver stops or `until` holds, at most `seconds`; the last result.
    int runUntil(double seconds, const std::function<bool()> &until = {})
    {
        int rc = 0;
        for (int i = 0, n = (int)std::lround(seconds / dt); i < n; i++) {
            rc = step();
            const bool done = until && until(); // also sees the step that stopped the driver
            if (rc != 0 || done)
                break;
        }
        return rc;
    }
    // The phases the run went through, in order.
    int runPhases(double seconds, std::vector<int> &phases, const std::function<bool()> &until = {})
    {
        return runUntil(seconds, [&]() {
            const int p = rec()->LearnPhase;
            if (phases.empty() || phases.back() != p)
                phases.push_back(p);
            return until && until();
        });
    }

    tKVTDrv *rec() const { return host.rec(); }

    TestRoad road;
    Host host;
    tKVTDrvDr *drv = nullptr;
    HandCar car;
    double t = 0.0, dt = 0.001;
    double rollOffset = 0.0;          // added to the car's roll angle (a tipping car)
    double fzScale[4] = {1, 1, 1, 1}; // wheel loads as the driver sees them (0: off the ground)
};

} // namespace drvtest
