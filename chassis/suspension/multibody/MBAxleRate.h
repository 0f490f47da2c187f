// MBAxleRate.h — the substep rate at which a multibody axle on the explicit integrator stays
// stable, shared by every axle kind: the start's search, which nudges the axle off its loaded rest
// (and loads it, where the kind lets it) and watches whether the accelerations die out or grow, the
// run's watch on accelerations that keep growing from cycle to cycle (a growing mode that a
// sign-change watch does not see) and the run's adaptation of the rate, which rises while a growth
// lasts and comes back down once it has passed.
//
// A kind fills a RateProbe with its coordinate tables and two callbacks and calls
// searchStableRate at the end of its creation; in the run it keeps a GrowthWatch, hands it every
// substep's accelerations (growthSubstep) and ends each cycle with adaptRate in place of
// DynOSRate_AdaptOSRate (explicit) or with watchFixedRate (a fixed rate, the LEIF integrator).
#pragma once

#include "CarRecord.h"
#include "DynOSRate.h"

struct tInfos;

namespace vq::mbaxle {

// What the rate search needs of an axle kind.
struct RateProbe {
    int n = 0;                  // degrees of freedom
    double *const *q = nullptr; // the kind's tables of coordinates, rates and accelerations
    double *const *qp = nullptr;
    double *const *qpp = nullptr;
    void *kind = nullptr; // handed to the callbacks
    // Puts the axle at its loaded rest: the design position at rest under the design load, with the
    // inputs the substeps read and the element states (bushing angles) a run starts from.
    void (*toLoadedRest)(void *kind) = nullptr;
    // One substep of length dt from those inputs, outputs not written.
    void (*substep)(void *kind, double dt) = nullptr;
    // The records the substeps read their inputs from, left and right (null: the search probes the
    // rest alone), and the wheel load it probes with in them (N, in x and in y, both ways).
    tSuspKnCIF *L = nullptr, *R = nullptr;
    double load = 0;
    // Who is searched, for the message ("the DoubleWishbone axle of SuspF, file '...'"); may be null.
    const char *who = nullptr;
};

// The trial rates raise osr.OSRate by a third (integer division, at least 1) up to OSRateMax. At
// each the axle starts from its loaded rest with every coordinate nudged by a few micrometres or
// microradians (no two alike, so that modes a mirrored rest leaves still are excited too) and
// runs 40 cycles; then, where the probe names its records, from the rest again with the load put
// on both wheels at once, forward, backward, to the left and to the right (what the wheels carry
// while the car pulls away, brakes and turns). The rate holds when in every case the accelerations
// neither change sign and grow (the oscillation watch) nor end larger than they began, and stay
// finite. The rate found becomes OSRateMin too: the run's adaptation never lowers the rate below
// one that held at the start. The axle is left at its loaded rest, its records cleared. 0, or -1
// after "No numerical stability found with OSRate=%d" (the maximum).
int searchStableRate(tDynOSRate &osr, const RateProbe &p);

// The most substeps per cycle an axle may ask for, far beyond what the stiffest bushing needs.
constexpr int kMaxRate = DynOSRate_MaxRate;

// The fixed rate of the LEIF integrator: the key "OSRate" (default def) of the axle's file, from 1
// to kMaxRate; false after the message naming the key, the file and the range.
bool readFixedRate(struct tInfos *inf, const char *kind, int def, int &rate);

// The most degrees of freedom an axle kind watched by GrowthWatch may have.
constexpr int kMaxWatched = 64;

// The run's watch: per cycle the largest change of an acceleration from one substep to the next
// within the cycle (what a mode at the substeps' own pace shows and a smooth motion hardly does;
// from a cycle's last substep to the next one's first the inputs the cycle holds step as well),
// compared window by window of ten cycles; and the run's adaptation state. Zero-initialised;
// cleared by reset.
struct GrowthWatch {
    double prev[kMaxWatched] = {}; // the last substep's accelerations
    bool primed = false;           // prev holds a substep of this cycle
    bool finite = true;            // every acceleration of this cycle finite
    double peak = 0;               // of this cycle so far
    double accel = 0;              // the largest acceleration itself, of this window so far
    double window = 0;             // largest of the cycles of the present window
    double lastWindow = 0;         // largest of the window before
    int cycles = 0;                // cycles in the present window
    int rising = 0;                // windows in a row that grew
    double gain = 1;               // their growth together
    double onset = 0;              // the window peak where the growth under way was caught; 0: none
    bool fast = false;             // the last window's changes at the substeps' pace
    int base = 0;                  // the rate the start found: the floor comes back down to it
    int calm = 0;                  // cycles since the rate last had to rise
};

void reset(GrowthWatch &w);

// After every substep, with its n accelerations (at most kMaxWatched are watched).
inline void growthSubstep(GrowthWatch &w, const double *qpp, int n)
{
    n = n < kMaxWatched ? n : kMaxWatched;
    double peak = w.peak, accel = w.accel;
    bool finite = w.finite;
    for (int i = 0; i < n; i++) {
        const double d = w.primed ? qpp[i] - w.prev[i] : 0.0;
        const double a = d < 0 ? -d : d, q = qpp[i] < 0 ? -qpp[i] : qpp[i];
        finite = finite && qpp[i] - qpp[i] == 0; // false for NaN and infinity alike
        peak = a > peak ? a : peak;
        accel = q > accel ? q : accel;
        w.prev[i] = qpp[i];
    }
    w.primed = true;
    w.peak = peak;
    w.accel = accel;
    w.finite = finite;
}

// After a cycle's substeps: 1 when the window peak has grown in three windows or more running by
// twice or more and lies above 1 m/s^2 (a mode of the integration feeding on itself, or a load the
// vehicle put on); 2 when such a growth has gone on to a hundred times where it was caught and still
// rises (no load does that); else 0. A growth is over once the window peak has fallen below where it was caught.
// Clears the cycle's peak.
int growthCycleEnd(GrowthWatch &w);

// Once per cycle of an explicit axle, in place of DynOSRate_AdaptOSRate. A growth at the substeps'
// pace, or an oscillation of the sign-change watch, raises the rate by a third (at least 2; a growth
// gone on a hundredfold to OSRateMax at once) and the floor to the rate that did not hold + 1, as
// long as it lasts; a slower growth is the vehicle's, or a mode no substep rate carries, and is only
// watched. The rate comes down by one again only once the growth is over and StabCountReq cycles
// have been calm, and the floor one step towards the start's rate after every two seconds of calm: a
// drive's cost goes back to what the car needs once a hard stretch has passed. The sign-change
// watch counts within a cycle only (its counts are cleared here). -1 when an acceleration was not
// finite (RateNotFinite), or a growth was caught again at OSRateMax (RateAtMost), or a slower
// growth (or one with the adaptation switched off) went on to a hundred times where it was caught
// (RateSlowGrowth): the run cannot go on (the caller logs why and returns -1); else RateGoesOn.
enum { RateGoesOn = 0, RateNotFinite = -1, RateAtMost = -2, RateSlowGrowth = -3 };
int adaptRate(tDynOSRate &osr, GrowthWatch &w);

// Once per cycle of an axle whose rate is fixed (the LEIF integrator): RateNotFinite when an
// acceleration was not finite, RateSlowGrowth when a growth went on to a hundred times where it was
// caught (the caller logs why and returns -1); else RateGoesOn.
int watchFixedRate(GrowthWatch &w);

// The multibody axle of each of the car's axles (by its left module), kept for the messages that
// blame a damper or an axle: its kind, file and largest acceleration of the last cycle. An axle
// names itself once made and is forgotten when the one that named it goes.
void nameAxle(int suspNo, const void *owner, const char *kind, const char *file, const double *accel = nullptr);
void forgetAxle(const void *owner);

// A car whose run ends in an instability that a damper too stiff for the car's cycle feeds: the
// car takes a damper's force at the rate the axle reported a cycle before, and a stiff one drives
// its own wheel's motion with it from cycle to cycle, whichever axle's watch (or the car's roll or
// pitch limit) sees it first. One damper stands out then: its force (or one that is no number) ten
// times the largest of the other axles' dampers and ten times its own spring's. The text naming
// it, its axle and its keys into buf, and true. Where no damper stiff for the cycle stands out so,
// an axle whose own accelerations ran away (accel of nameAxle beyond any car's axle's) is named
// with the keys that shape it. False (buf empty) when neither is found, or only on the axle of
// module notOf (that axle's own message names its damper).
bool blameDamper(char *buf, size_t size, int notOf = -1);

} // namespace vq::mbaxle
