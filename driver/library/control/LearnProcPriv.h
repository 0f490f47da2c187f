// LearnProcPriv.h — what the sources of the learning procedure share: the pedal ramps, the phase
// change with its trace, the acceleration demand of the longitudinal controller, the warnings with
// their context lines, and the phase groups' entry points.
#pragma once

#include "DrvThread.h"
#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"
#include "LearnProc.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace learn {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRpm = 9.549296586; // rad/s to 1/min
constexpr double kDeg = 57.29577951; // rad to degrees
constexpr double kDeg10 = 0.17453291999999998;
constexpr int kMaxGear = KVTDRV_NGEARS - 1; // the learning's gears, so that gear + 2 has a row

// Half-cosine ramps over the duration D at tau since their begin.
inline double rise(double tau, double D)
{
    if (tau <= 0.0)
        return 0.0;
    if (tau >= D)
        return 1.0;
    return 0.5 * (1.0 - std::cos(kPi * tau / D));
}
inline double fall(double tau, double D)
{
    return 1.0 - rise(tau, D);
}

inline tDrvLearnProc &lp(tKVTDrv *drv)
{
    return drv->LearnProc;
}
inline tDrvLongOut &out(tKVTDrv *drv)
{
    return drv->LongDyn.Out;
}
inline double now(const tKVTDrv *drv)
{
    return drv->tDrv;
}
inline double tau(const tKVTDrv *drv)
{
    return drv->tDrv - drv->tLearnPhaseStart;
}
inline int gears(const tKVTDrv *drv)
{
    return std::clamp(drv->Learn.nGears, 1, kMaxGear);
}
inline int &olsStep(tKVTDrv *drv)
{
    return drv->SDV.Test.EndFlag;
}
inline double stepDir(const tKVTDrv *drv)
{
    return drv->Learn.WeakSide < 0 ? -1.0 : 1.0;
}
inline bool verbose(const tKVTDrv *drv)
{
    return drv->OperatingMode == 1001;
}
inline int gearIdx(int g)
{
    return std::clamp(g, 0, KVTDRV_NGEARS);
}

// Library name of a phase, for the trace lines.
const char *phaseName(int phase);

// Enters a phase; with the learning trace the line naming it.
void setPhase(tKVTDrv *drv, int phase);

// A warning (or another code) with its value lines and the closing context line; the error index
// by its rule.
void report(tKVTDrv *drv, int code, std::initializer_list<const char *> lines, const char *context);
// The same with one formatted first line.
void reportf(tKVTDrv *drv, int code, const char *context, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// Acceleration demand of the longitudinal controller: a1 before t1, a2 from t2 on.
void demandOn(tKVTDrv *drv, double t1, double a1, double t2, double a2);
void demandOff(tKVTDrv *drv);

// The distance as the controllers' course position, and one step of the longitudinal controller
// on it (with the gear the learning engaged).
void longStep(tKVTDrv *drv);
// The gear output and the selector; the controller continues from it.
void setGears(tKVTDrv *drv, int gear, int selector);

// The engine-speed levels idle + k/8 (max - idle) from the learned idle and maximum speed.
void levels(tKVTDrv *drv);

// A test speed profile of one speed change (kind 4): from vs at sStart, change dv over length L
// beginning at sA; the profile ends at sEnd. The test-speed-profile job is started.
void requestProfile(tKVTDrv *drv, double vs, double dv, double L, double sA, double sEnd);
// A constant speed profile (kind 2) up to sEnd, set at once.
void constantProfile(tKVTDrv *drv, double vs, double sEnd);

bool jobIdle(const tKVTDrv *drv, int job);
bool jobDone(const tKVTDrv *drv, int job);

// Phase groups of the longitudinal step; shifting: the variant in which the driver shifts.
void idlePhases(tKVTDrv *drv, bool shifting);    // 1 to 140
void longDynPhases(tKVTDrv *drv, bool shifting); // 200 to 310
void olsPhases(tKVTDrv *drv, bool shifting);     // 400 to 420
void latDynPhases(tKVTDrv *drv, bool shifting);  // 500 to 600, longitudinal side
// The supervisor of the variant without shifting (inside phase 410).
void critSitNoShift(tKVTDrv *drv);
// Lateral sides.
void olsLateral(tKVTDrv *drv);
void latDynLateral(tKVTDrv *drv);
// The power-map sample of phase 100 at engine speed n with the net power P.
void powerMapSample(tKVTDrv *drv, double n, double P);
// The first-gear map as trace lines (phase 110).
void powerMapPrint(tKVTDrv *drv, const char *head);

} // namespace learn
