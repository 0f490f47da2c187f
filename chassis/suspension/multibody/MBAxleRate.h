// MBAxleRate.h — the substep rate at which a multibody axle on the explicit integrator stays
// stable, shared by every axle kind: the start's search, which nudges the axle off its loaded rest
// and watches whether the accelerations die out or grow, and the run's watch on accelerations
// that keep growing from cycle to cycle (a growing mode that a sign-change watch does not see).
//
// A kind fills a RateProbe with its coordinate tables and two callbacks and calls
// searchStableRate at the end of its creation; in the run it keeps a GrowthWatch, hands it every
// substep's accelerations (growthSubstep) and ends each cycle with adaptRate in place of
// DynOSRate_AdaptOSRate.
#pragma once

#include "DynOSRate.h"

namespace vq::mbaxle {

// What the rate search needs of an axle kind.
struct RateProbe {
    int n = 0;                            // degrees of freedom
    double *const *q = nullptr;           // the kind's tables of coordinates, rates and accelerations
    double *const *qp = nullptr;
    double *const *qpp = nullptr;
    void *kind = nullptr;                 // handed to the callbacks
    // Puts the axle at its loaded rest: the design position at rest under the design load, with the
    // inputs the substeps read and the element states (bushing angles) a run starts from.
    void (*toLoadedRest)(void *kind) = nullptr;
    // One substep of length dt from those inputs, outputs not written.
    void (*substep)(void *kind, double dt) = nullptr;
};

// The trial rates raise osr.OSRate by a third (integer division, at least 1) up to OSRateMax. At
// each the axle starts from its loaded rest with every coordinate nudged by a few micrometres or
// microradians (no two alike, so that modes a mirrored rest leaves still are excited too) and
// runs 40 cycles; the rate holds when the accelerations neither change sign and grow (the
// oscillation watch) nor end larger than they began, and stay finite. The rate found becomes
// OSRateMin too: the run's adaptation never lowers the rate below one that held. The axle is left
// at its loaded rest. 0, or -1 after "No numerical stability found with OSRate=%d" (the maximum).
int searchStableRate(tDynOSRate &osr, const RateProbe &p);

// The most degrees of freedom an axle kind watched by GrowthWatch may have.
constexpr int kMaxWatched = 64;

// The run's watch: per cycle the largest change of an acceleration from one substep to the next
// within the cycle (what a mode at the substeps' own pace shows and a smooth motion hardly does;
// from a cycle's last substep to the next one's first the inputs the cycle holds step as well),
// compared window by window of ten cycles. Zero-initialised; cleared by reset.
struct GrowthWatch {
    double prev[kMaxWatched] = {};   // the last substep's accelerations
    bool primed = false;             // prev holds a substep of this cycle
    bool finite = true;              // every acceleration of this cycle finite
    double peak = 0;                 // of this cycle so far
    double window = 0;               // largest of the cycles of the present window
    double lastWindow = 0;           // largest of the window before
    int cycles = 0;                  // cycles in the present window
    int rising = 0;                  // windows in a row that grew
    double gain = 1;                 // their growth together
    double onset = 0;                // where the growth that raised the rate began; 0: none
};

void reset(GrowthWatch &w);

// After every substep, with its n accelerations (at most kMaxWatched are watched).
inline void growthSubstep(GrowthWatch &w, const double *qpp, int n)
{
    n = n < kMaxWatched ? n : kMaxWatched;
    double peak = w.peak;
    bool finite = w.finite;
    for (int i = 0; i < n; i++) {
        const double d = w.primed ? qpp[i] - w.prev[i] : 0.0;
        const double a = d < 0 ? -d : d;
        finite = finite && qpp[i] - qpp[i] == 0;   // false for NaN and infinity alike
        peak = a > peak ? a : peak;
        w.prev[i] = qpp[i];
    }
    w.primed = true;
    w.peak = peak;
    w.finite = finite;
}

// After a cycle's substeps: 1 when the window peak has grown in three windows or more running by
// twice or more and lies above 1 m/s^2 (a mode of the integration feeding on itself, not a load
// the vehicle put on); 2 when such a growth has gone on to a hundred times where it began; else 0.
// Clears the cycle's peak.
int growthCycleEnd(GrowthWatch &w);

// Once per cycle of an explicit axle, in place of DynOSRate_AdaptOSRate. On growth the rate goes up
// by a third (at least 2; the floor to the rate + 1, no further than OSRateMax); else the
// oscillation watch's adaptation. -1 when an acceleration was not finite or the growth went on to a
// hundred times where it began: the run cannot go on (the caller logs why and returns -1); else 0.
int adaptRate(tDynOSRate &osr, GrowthWatch &w);

} // namespace vq::mbaxle
