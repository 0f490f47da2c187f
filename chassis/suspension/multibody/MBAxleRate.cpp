// MBAxleRate.cpp — the stable substep rate of a multibody axle on the explicit integrator: the
// start's search from the nudged loaded rest and the run's watch on growing accelerations.
#include "MBAxleRate.h"

#include "Log.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>

namespace vq::mbaxle {

namespace {

constexpr int kProbeCycles = 40;
constexpr int kEdgeCycles = 5;      // the probe's first and last cycles compared
constexpr double kNudge = 2e-6;     // m or rad
constexpr int kWindow = 10;         // cycles of the run's watch
constexpr double kGrowth = 1.02;    // a window that grew by less did not grow
constexpr int kRisingWindows = 3;
constexpr double kRaiseGain = 2;    // growth over the rising windows that raises the rate
constexpr double kGiveUp = 100;     // growth since its onset that ends the run
constexpr double kFloor = 1;        // m/s^2 or rad/s^2: below, nothing worth a higher rate

// Every coordinate nudged by its own amount: the fractional parts of multiples of the golden ratio,
// spread over -1..1, so that no pattern of the table (left against right) cancels.
double nudgeOf(int i)
{
    const double f = std::fmod((i + 1) * 0.6180339887498949, 1.0);
    return kNudge * (2 * f - 1);
}

// Whether the axle settles at this rate from its nudged loaded rest.
bool holds(const RateProbe &p, int rate)
{
    p.toLoadedRest(p.kind);
    for (int i = 0; i < p.n; i++)
        *p.q[i] += nudgeOf(i);
    const double dt = SimCore.DeltaT / rate;
    double first = 0, last = 0;
    for (int c = 0; c < kProbeCycles; c++) {
        double peak = 0;
        for (int k = 0; k < rate; k++) {
            p.substep(p.kind, dt);
            for (int i = 0; i < p.n; i++) {
                const double a = std::fabs(*p.qpp[i]);
                if (!(a <= 1e30))   // gone, or going: no need to wait for the overflow
                    return false;
                peak = std::max(peak, a);
            }
        }
        if (c < kEdgeCycles)
            first = std::max(first, peak);
        else if (c >= kProbeCycles - kEdgeCycles)
            last = std::max(last, peak);
    }
    // Settling from the nudge, the accelerations end below where they began; a mode the rate
    // cannot carry (flipping sign from substep to substep or not) ends above.
    return last <= first;
}

} // namespace

int searchStableRate(tDynOSRate &o, const RateProbe &p)
{
    for (;;) {
        if (o.OSRate >= o.OSRateMax) {
            LogErrF(EC_Init, "No numerical stability found with OSRate=%d", o.OSRateMax);
            return -1;
        }
        o.OSRate = std::min(o.OSRateMax, o.OSRate + std::max(1, o.OSRate / 3));
        if (holds(p, o.OSRate))
            break;
    }
    o.OSRateMin = std::max(o.OSRateMin, o.OSRate);
    p.toLoadedRest(p.kind);
    DynOSRate_Reset(&o);
    return 0;
}

void reset(GrowthWatch &w)
{
    w = GrowthWatch{};
}

int growthCycleEnd(GrowthWatch &w)
{
    w.window = std::max(w.window, w.peak);
    w.peak = 0;
    // A load that ramps steps at each cycle's start: that change is the vehicle's, not a mode's.
    w.primed = false;
    if (++w.cycles < kWindow)
        return 0;
    const double now = w.window, before = w.lastWindow;
    w.lastWindow = now;
    w.window = 0;
    w.cycles = 0;
    if (now < w.onset)   // died out below where it began: over
        w.onset = 0;
    if (!(before > 0 && now > kGrowth * before && now > kFloor)) {
        w.rising = 0;
        w.gain = 1;
        return 0;
    }
    w.rising++;
    w.gain *= now / before;
    if (w.onset > 0 && now > kGiveUp * w.onset)
        return 2;
    if (w.rising < kRisingWindows || w.gain < kRaiseGain)
        return 0;
    if (w.onset == 0)
        w.onset = now / w.gain;
    w.rising = 0;
    w.gain = 1;
    return 1;
}

int adaptRate(tDynOSRate &o, GrowthWatch &w)
{
    const bool finite = w.finite;
    w.finite = true;
    const int grows = growthCycleEnd(w);
    if (!finite || grows == 2)
        return -1;
    if (grows == 0 || !o.Active || o.OSRate >= o.OSRateMax)
        return DynOSRate_AdaptOSRate(&o);
    o.OSRateMin = std::min(o.OSRateMax, o.OSRate + 1);
    o.OSRate = std::min(o.OSRateMax, o.OSRate + std::max(2, o.OSRate / 3));
    DynOSRate_Reset(&o);
    return 0;
}

} // namespace vq::mbaxle
