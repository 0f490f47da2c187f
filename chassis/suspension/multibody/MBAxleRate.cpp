// MBAxleRate.cpp — the stable substep rate of a multibody axle on the explicit integrator: the
// start's search from the nudged and the loaded rest, the run's watch on growing accelerations and
// its adaptation of the rate.
#include "MBAxleRate.h"

#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Susp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace vq::mbaxle {

namespace {

constexpr int kProbeCycles = 40;
constexpr int kEdgeCycles = 5;   // the probe's first and last cycles compared
constexpr double kNudge = 2e-6;  // m or rad
constexpr int kWindow = 10;      // cycles of the run's watch
constexpr double kGrowth = 1.02; // a window that grew by less did not grow
constexpr int kRisingWindows = 3;
constexpr double kRaiseGain = 2; // growth over the rising windows that raises the rate
constexpr double kGiveUp = 100;  // growth since its onset that ends the run
constexpr double kFloor = 1;     // m/s^2 or rad/s^2: below, nothing worth a higher rate
constexpr int kFloorCalm = 2000; // cycles of calm that bring the floor one step down
// A mode at the substeps' own pace changes its accelerations from one substep to the next by half
// their size or more; the vehicle's motion, and a mode of its own that the substeps carry, by less.
constexpr double kPace = 0.5;

// Every coordinate nudged by its own amount: the fractional parts of multiples of the golden ratio,
// spread over -1..1, so that no pattern of the table (left against right) cancels.
double nudgeOf(int i)
{
    const double f = std::fmod((i + 1) * 0.6180339887498949, 1.0);
    return kNudge * (2 * f - 1);
}

// Whether the axle settles at this rate from its nudged loaded rest (load case 0), or from its
// rest under the load of case 1 to 4 on both wheels: forward, backward, left, right.
bool holds(const RateProbe &p, int rate, int loadCase)
{
    p.toLoadedRest(p.kind);
    if (loadCase == 0) {
        for (int i = 0; i < p.n; i++)
            *p.q[i] += nudgeOf(i);
    } else {
        const int axis = (loadCase - 1) / 2;
        const double load = loadCase % 2 != 0 ? p.load : -p.load;
        p.L->Frc2WC[axis] = p.R->Frc2WC[axis] = load;
    }
    const double dt = SimCore.DeltaT / rate;
    double first = 0, last = 0;
    for (int c = 0; c < kProbeCycles; c++) {
        double peak = 0;
        for (int k = 0; k < rate; k++) {
            p.substep(p.kind, dt);
            for (int i = 0; i < p.n; i++) {
                const double a = std::fabs(*p.qpp[i]);
                if (!(a <= 1e30)) // gone, or going: no need to wait for the overflow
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
            if (p.who != nullptr)
                LogErrF(EC_Init, "No numerical stability found with OSRate=%d (%s; 'DynOSRate.OSRateMax')", o.OSRateMax,
                        p.who);
            else
                LogErrF(EC_Init, "No numerical stability found with OSRate=%d", o.OSRateMax);
            return -1;
        }
        o.OSRate = std::min(o.OSRateMax, o.OSRate + std::max(1, o.OSRate / 3));
        const int cases = p.L != nullptr && p.R != nullptr && p.load > 0 ? 5 : 1;
        bool all = true;
        for (int c = 0; c < cases && all; c++)
            all = holds(p, o.OSRate, c);
        if (all)
            break;
    }
    o.OSRateMin = std::max(o.OSRateMin, o.OSRate);
    p.toLoadedRest(p.kind);
    DynOSRate_Reset(&o);
    return 0;
}

bool readFixedRate(tInfos *inf, const char *kind, int def, int &rate)
{
    rate = iGetIntOpt(inf, "OSRate", def);
    if (rate >= 1 && rate <= kMaxRate)
        return true;
    const char *file = InfoGetFilename(inf);
    LogErrF(EC_Init, "%s: 'OSRate' = %d must be from 1 to %d substeps per cycle, file '%s'", kind, rate, kMaxRate,
            file != nullptr ? file : "");
    return false;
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
    w.fast = now >= kPace * w.accel;
    w.lastWindow = now;
    w.window = 0;
    w.accel = 0;
    w.cycles = 0;
    if (now < 0.5 * w.onset) // fell well below where it was caught: over
        w.onset = 0;
    // Gone on a hundredfold and still rising, in every window or not (a mode that beats against
    // the window).
    if (w.onset > 0 && now > kGiveUp * w.onset && now > before)
        return 2;
    if (!(before > 0 && now > kGrowth * before && now > kFloor)) {
        w.rising = 0;
        w.gain = 1;
        return 0;
    }
    w.rising++;
    w.gain *= now / before;
    if (w.rising < kRisingWindows || w.gain < kRaiseGain)
        return 0;
    if (w.onset == 0) // where it was caught: a load that steps up and dies away falls below
        w.onset = now;
    w.rising = 0;
    w.gain = 1;
    return 1;
}

namespace {

bool oscillating(const tDynOSRate &o)
{
    for (int i = 0; i < o.nValues; i++)
        if (o.OscCount[i] >= 2)
            return true;
    return false;
}

// The sign-change watch counts within a cycle only: from a cycle's last substep to the next one's
// first the inputs the car hands in step as well (a wheel chattering at standstill flips them from
// cycle to cycle), and no number of substeps changes that.
void clearOscillation(tDynOSRate &o)
{
    for (int i = 0; i < o.nValues; i++) {
        o.OscCount[i] = 0;
        o.Prev[i] = 0;
    }
}

} // namespace

int adaptRate(tDynOSRate &o, GrowthWatch &w)
{
    const bool finite = w.finite;
    w.finite = true;
    const int grows = growthCycleEnd(w);
    if (!finite)
        return RateNotFinite;
    if (!o.Active) // the rate is the user's: nothing to adapt, only an end to tell
        return grows == 2 ? RateSlowGrowth : RateGoesOn;
    if (w.base == 0)
        w.base = o.OSRateMin;
    // A growth slower than the substeps is the vehicle's or one no substep rate helps: it is watched
    // (and ends the run at a hundredfold), not followed.
    if ((grows != 0 && w.fast) || oscillating(o)) {
        w.calm = 0;
        o.StabCount = 0;
        // A growth caught again at the highest rate is beyond what substeps can help.
        if (o.OSRate >= o.OSRateMax) {
            if (grows != 0)
                return RateAtMost;
            clearOscillation(o);
            return RateGoesOn;
        }
        // Gone on a hundredfold, it has outgrown the steps by a third: the last resort at once.
        o.OSRateMin = std::min(o.OSRateMax, std::max(o.OSRateMin, o.OSRate + 1));
        o.OSRate = grows == 2 ? o.OSRateMax : std::min(o.OSRateMax, o.OSRate + std::max(2, o.OSRate / 3));
        clearOscillation(o);
        return RateGoesOn;
    }
    if (grows == 2)
        return RateSlowGrowth;
    // Calm. While a growth is under way the rate holds; after it, the rate steps down to the floor,
    // one step per StabCountReq calm cycles, and the floor towards the start's rate.
    if (++w.calm % kFloorCalm == 0 && o.OSRateMin > w.base)
        o.OSRateMin--;
    if (w.onset == 0 && ++o.StabCount > o.StabCountReq) {
        o.OSRate = std::max(o.OSRateMin, o.OSRate - 1);
        o.StabCount = 0;
    }
    clearOscillation(o);
    return RateGoesOn;
}

int watchFixedRate(GrowthWatch &w)
{
    const bool finite = w.finite;
    w.finite = true;
    const int grows = growthCycleEnd(w);
    return !finite ? RateNotFinite : grows == 2 ? RateSlowGrowth : RateGoesOn;
}

namespace {

struct NamedAxle {
    const void *owner = nullptr;
    std::string kind, file;
    const double *accel = nullptr; // its largest acceleration of the last cycle
};
NamedAxle named[4]; // by the left module's index / 2

} // namespace

void nameAxle(int suspNo, const void *owner, const char *kind, const char *file, const double *accel)
{
    if (suspNo < 0 || suspNo / 2 >= 4)
        return;
    NamedAxle &n = named[suspNo / 2];
    n.owner = owner;
    n.kind = kind != nullptr ? kind : "";
    n.file = file != nullptr ? file : "";
    n.accel = accel;
}

void forgetAxle(const void *owner)
{
    for (NamedAxle &n : named)
        if (n.owner == owner && owner != nullptr)
            n = NamedAxle{};
}

namespace {

// An axle of the car's other than notOf's whose own accelerations ran away: its text into buf.
bool blameRunAway(char *buf, size_t size, int notOf)
{
    // m/s^2 or rad/s^2 no car's axle reaches: its integration, not the car, moves it so.
    constexpr double kRunAway = 1e6;
    for (int a = 0; a < 4; a++) {
        const NamedAxle &n = named[a];
        if (n.owner == nullptr || n.accel == nullptr || (notOf >= 0 && a == notOf / 2) || *n.accel <= kRunAway)
            continue;
        snprintf(buf, size,
                 "the %s axle of %s (file '%s'): its accelerations ran away (%.3g), more than any car's axle takes: "
                 "its bodies' masses and inertias ('*.mass', '*.I'), points ('*.pos'), bushings' stiffnesses and "
                 "damping ('*.Bush*.c_x', 'c_y', 'c_z', 'k', 'cT', 'kT') and its integrator ('Integrator', 'OSRate') "
                 "do not hold it",
                 n.kind.c_str(), SuspMod_SuspPre(2 * a), n.file.c_str(), *n.accel);
        return true;
    }
    return false;
}

} // namespace

bool blameDamper(char *buf, size_t size, int notOf)
{
    if (size > 0)
        buf[0] = '\0';
    constexpr int kModules = 8;
    constexpr double kStandsOut = 10;
    // A force that is no number is the largest of all.
    auto size_of = [](double f) { return std::isfinite(f) ? std::fabs(f) : INFINITY; };
    int worst = -1;
    double most = 0;
    for (int i = 0; i < kModules; i++) {
        const tSuspMod *m = SuspMod_Get(i);
        if (m != nullptr && size_of(m->Damp.Frc) > most) {
            most = size_of(m->Damp.Frc);
            worst = i;
        }
    }
    if (worst < 0 || (notOf >= 0 && worst / 2 == notOf / 2))
        return blameRunAway(buf, size, notOf);
    double others = 0;
    for (int i = 0; i < kModules; i++) {
        const tSuspMod *m = SuspMod_Get(i);
        if (m != nullptr && i / 2 != worst / 2)
            others = std::max(others, size_of(m->Damp.Frc));
    }
    const tSuspMod *w = SuspMod_Get(worst);
    const double spring = size_of(w->Spring.Frc);
    // Only a damper that takes a good share of its wheel's momentum within one cycle (its slope
    // about rest on its lever, times the cycle, against the wheel's and carrier's mass) can feed
    // the wheel's motion from cycle to cycle; a soft one's force only follows what else drives it.
    const double v = 0.05, lever = w->dqComp[SuspKin_lDamp];
    const double slope = (SuspMod_FrcDamp_Eval(worst, v) - SuspMod_FrcDamp_Eval(worst, -v)) / (2 * v);
    const bool stiff = std::fabs(slope) * lever * lever * SimCore.DeltaT > 0.25 * (w->WheelBdy.mass + w->WCBdy.mass);
    if (!(most > kStandsOut * others && most > kStandsOut * spring && stiff))
        return blameRunAway(buf, size, notOf);
    const char *pre = SuspMod_SuspPre(worst);
    const NamedAxle &n = named[worst / 2];
    char axle[400];
    if (n.owner != nullptr)
        snprintf(axle, sizeof axle, "the %s axle of %s (file '%s')", n.kind.c_str(), pre, n.file.c_str());
    else
        snprintf(axle, sizeof axle, "%s", pre);
    snprintf(
        buf, size,
        "the damper of %s ('%s.Damp_Push', '%s.Damp_Pull') is too stiff for the car's cycle: its force of %.3g N "
        "on the %s wheel is more than %g times the other axles' dampers' and its spring's, a motion it feeds itself",
        axle, pre, pre, w->Damp.Frc, SuspMod_Str(worst), kStandsOut);
    return true;
}

} // namespace vq::mbaxle
