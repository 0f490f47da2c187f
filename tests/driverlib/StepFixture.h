// StepFixture.h — a whole driver on a test host: parameters, road, initialisation at a station of
// the route, and a linear single-track vehicle at constant speed that takes the driver's steering
// (an ideal steering system), so that the step runs as in the program.
#pragma once

#include "DrvHost.h"
#include "LatFixture.h"

#include "KVTDrvStep.h"

#include <cmath>
#include <functional>

namespace drvtest {

class StepDriver {
public:
    StepDriver(const char *file, const char *route) : road(file, route), host(&road) {}

    // Starts the driver with the parameter changes of `prm`, the vehicle in the lane at route
    // station s0 heading along it at speed v, and what `exchange` writes into the exchange record
    // before the initialisation: KVTDrv_Init_VQ's result.
    int start(const std::function<void(tKVTDrvParam *)> &prm, double s0, double v, double mass = 1500,
              const std::function<void(tKVTDrvDr *)> &exchange = {})
    {
        host.reader = [prm, mass](tKVTDrvParam *p) {
            p->Vehicle.Mass = mass;
            p->Vehicle.LenFront = 1.2;
            p->Vehicle.LenRear = 1.6;
            if (prm)
                prm(p);
            return 0;
        };
        if (int rc = host.start(); rc != 0)
            return rc;
        drv = host.drv;
        // What the host leaves in the exchange record after each cycle: no lane-departure pedal
        // limit (a coefficient of 0 would hold the accelerator at 0).
        drv->ReCon.ADAS_LD_Coef = -99.0;
        drv->ReCon.ADAS_LD_T = 0.5;
        const tKVTDrv *d = host.rec();
        // The first road point at or after s0 gives position and heading.
        int i = 0;
        while (i + 1 < d->Road.nCourse && d->Road.s[i] < s0)
            i++;
        const int j = std::min(i + 1, d->Road.nCourse - 1);
        const double heading = std::atan2((double)d->Road.y[j] - d->Road.y[i], (double)d->Road.x[j] - d->Road.x[i]);
        car = Bicycle{};
        car.u = v;
        car.X = d->Road.x[i];
        car.Y = d->Road.y[i];
        car.psi = heading;
        t = 0.0;
        sense();
        drv->AcceptedIn = 1;
        if (exchange)
            exchange(drv);
        return KVTDrv_Init_VQ(drv, 0, nullptr, d->Road.s[i]);
    }

    // The vehicle state into the exchange record.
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
        for (int k = 0; k < 4; k++)
            drv->FzC[k] = 3600;
        drv->SideSlip[0] = drv->SideSlip[1] = car.alphaF;
    }

    // One step of dt: the driver, then the vehicle with its steering. The driver's result.
    int step(double dt = 0.001)
    {
        t += dt;
        sense();
        drv->AcceptedIn = 1;
        const int rc = KVTDrv_Eval(drv);
        drv->StWhlAng = drv->StWhlAngOut;
        drv->StWhlAngVel = drv->StWhlAngVelOut;
        drv->StWhlAngAcc = drv->StWhlAngAccOut;
        car.step(drv->StWhlAngOut, dt);
        return rc;
    }

    tKVTDrv *rec() const { return host.rec(); }

    TestRoad road;
    Host host;
    tKVTDrvDr *drv = nullptr;
    Bicycle car;
    double t = 0.0;
};

} // namespace drvtest
