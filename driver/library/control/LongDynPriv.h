// LongDynPriv.h — helpers shared by the longitudinal controller's sources.
#pragma once

#include "KVTDrvPriv.h"

#include <algorithm>
#include <cmath>

// Ratio of gear g (reverse gears negative, neutral 0) from the controller's copies.
inline double LongDyn_Ratio(const tKVTDrv *drv, int g)
{
    const tDrvLongDyn &L = drv->LongDyn;
    if (g > 0)
        return L.iFGear[std::min(g, KVTDRV_NGEARS)];
    if (g < 0)
        return -L.iBGear[std::min(-g, KVTDRV_NGEARS)];
    return 0.0;
}

// A curve of the controller at x: a smoothing spline or a linear table; 0 without one.
inline double LongDyn_Curve(tDrvSpline *sp, double x)
{
    double v = 0.0, d = 0.0;
    if (sp == nullptr)
        return 0.0;
    if (sp->c == nullptr)
        KVTDrv_LinIntEval(sp, &v, &d, x);
    else
        KVTDrv_SpEval(sp, nullptr, &v, nullptr, nullptr, x);
    return v;
}

// Engine-speed tables per gear g >= 1 (the driver's shift tables hold gear k+1 at k).
inline double LongDyn_nMin(const tKVTDrv *drv, int g)
{
    return drv->DecShift.nEngineMin[std::clamp(g, 1, KVTDRV_NGEARS) - 1];
}
inline double LongDyn_nMax(const tKVTDrv *drv, int g)
{
    return drv->DecShift.nEngineMax[std::clamp(g, 1, KVTDRV_NGEARS) - 1];
}
inline double LongDyn_nUp(const tKVTDrv *drv, int g)
{
    return drv->DecShift.nEngineUpShift[std::clamp(g, 1, KVTDRV_NGEARS) - 1];
}
inline double LongDyn_nKd(const tKVTDrv *drv, int g)
{
    return drv->DecShift.nEngineDownShift[std::clamp(g, 1, KVTDRV_NGEARS) - 1];
}

// The controller's lag pair on its own state: every evaluation starts from the state the last
// accepted step left (the step restores it before a repeated evaluation).
// The library's lag pair with its commit, inline: the step runs some thirty of them.
inline double LongDyn_Lag(tDrvTP *tp, double u, double dt, double T1, double T2)
{
    tp->c1 = tp->s1;
    tp->c2 = tp->s2;
    const double d1 = T1 + dt, d2 = T2 + dt;
    const double inv = dt / (d1 * d2);
    tp->s1 = tp->c1 + (u - tp->c1) * (d2 * inv);
    tp->s2 = tp->c2 + (tp->s1 - tp->c2) * (d1 * inv);
    return 2.0 * tp->s1 - tp->s2;
}

// The driver operates clutch and gears.
inline bool LongDyn_DriverShifts(const tKVTDrv *drv)
{
    return drv->PrmWork.GearHandling != 0;
}

// A stop (drive mode 2) while the driving direction of the situation is backward: the stop of a
// reversing car, which the controller treats like the backward modes 3 and 5.
inline bool LongDyn_StopsBackward(const tKVTDrv *drv)
{
    return drv->ReCon.DriveMode == 2 && drv->Sit.DrivDir < 0;
}

// Helpers of the step, across its sources.
// While the host drives (the longitudinal control passive) the pedal and, when the driver shifts,
// the gear and the clutch are the host's, so that the driver takes over from the car as it is.
void LongDyn_FollowHost(tKVTDrv *drv);
void LongDyn_StartPedal(tKVTDrv *drv);
void LongDyn_ShiftThrottle(tKVTDrv *drv);
