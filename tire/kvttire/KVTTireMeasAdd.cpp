// KVTTireMeasAdd.cpp — support points added to a measured point set before its fit: zero force at
// zero load over the whole slip range, midpoints between neighbouring loads near a slip of one
// degree, and points for the camber stiffness near an inclination of one degree. A column grows
// only where it already held a value for every point.
#include "KVTTirePriv.h"

#include <cmath>
#include <initializer_list>
#include <utility>

using namespace vq::kvttire;

namespace {

// All angles are in radians. The windows are open intervals around one degree, so points measured
// at a nominal degree still qualify when they scatter by up to 0.1 degree of slip or 0.2 degree of
// inclination.
constexpr double kSlipLow = 0.015707963267948967, kSlipHigh = 0.019198621771937627; // 0.9, 1.1 deg
constexpr double kInclFlat = 0.0017453292519943296;                                 // 0.1 deg
constexpr double kInclLow = 0.013962634015954637, kInclHigh = 0.020943951023931952; // 0.8, 1.2 deg
constexpr double kSlipFlat = 0.003490658503988659;                                  // 0.2 deg
constexpr double kInclOne = 0.017453292519943295;                                   // 1 deg

// Snapshot taken before a stage writes points, so that interpolate and grown agree on the columns
// that take part even though the counts change at the end.
struct Counts {
    bool load, slip, incl; // complete at the start of the stage
    bool z, x;             // torque columns with values
};

Counts countsOf(const tTireData *s)
{
    const int n = s->nForce;
    return {s->nLoad == n, s->nSlip == n, s->nInclangl == n, s->nZtorque > 0, s->nXtorque > 0};
}

double loadOf(const tTireData *s, int i)
{
    // A position past the load column counts as load 0, so a set without loads compares equal
    // throughout and its lists keep their order.
    return i < s->nLoad ? s->load[i] : 0;
}

// Positions ordered by ascending load: each position against every later one.
void sortByLoad(const tTireData *s, int *list, int n)
{
    // Only the positions move, never the columns. Loads 5000, 2000, 3000 at positions a, b, c end
    // as b, c, a. The quadratic cost does not matter, since the callers pass at most 20 positions.
    for (int p = 0; p < n - 1; p++)
        for (int q = p + 1; q < n; q++)
            if (loadOf(s, list[p]) > loadOf(s, list[q])) {
                const int t = list[p];
                list[p] = list[q];
                list[q] = t;
            }
}

// A new point at position j: a + f (b - a) in the columns that take part, the others as given.
void interpolate(tTireData *s, const Counts &c, int j, int a, int b, double f, double inclValue, bool inclInterp,
                 double slipValue, bool slipInterp)
{
    // Reads the column pointers at call time, after the reservation may have moved them. For loads
    // 2000 and 4000, f = 0.25 gives 2500.
    auto mix = [&](const double *v) { return v[a] + f * (v[b] - v[a]); };
    if (c.load)
        s->load[j] = mix(s->load);
    if (c.slip)
        s->slip[j] = slipInterp ? mix(s->slip) : slipValue;
    if (c.incl)
        s->inclangl[j] = inclInterp ? mix(s->inclangl) : inclValue;
    s->force[j] = mix(s->force);
    if (c.z)
        s->Ztorque[j] = mix(s->Ztorque);
    if (c.x)
        s->Xtorque[j] = mix(s->Xtorque);
}

// The counts of the columns that took part after m points were added behind N.
void grown(tTireData *s, const Counts &c, int N, int m)
{
    if (c.load)
        s->nLoad = N + m;
    if (c.slip)
        s->nSlip = N + m;
    if (c.incl)
        s->nInclangl = N + m;
    s->nForce = N + m;
    if (c.z)
        s->nZtorque = N + m;
    if (c.x)
        s->nXtorque = N + m;
    // ExtractTireData appends at nRows, so it must not stay behind the added points or a later
    // block would overwrite them.
    if (s->nRows < N + m)
        s->nRows = N + m;
}

// Adds three sweeps of n points over the measured slip range, all with zero load, force and
// torque, which differ in their inclination only.
void zeroLoadPoints(tTireData *s)
{
    const int N = s->nForce;
    // Without slip values the limits still hold their start values 1e10 and -1e10, and r would be
    // meaningless.
    if (N == 0 || s->nSlip == 0)
        return;
    const Counts c = countsOf(s);
    const double r = s->Max[TD_Slip] - s->Min[TD_Slip];
    // Fifty points per unit of slip, at least 20 and at most kMaxRampPoints: slips from -0.5 to
    // 0.5 give r = 1, n = 50 and m = 150. The limit is compared as a double, before the cast, so a
    // huge range cannot overflow the int.
    int n = 20;
    if (50 * r >= 20)
        n = 50 * r < kMaxRampPoints ? (int)(50 * r) : kMaxRampPoints;
    const int m = 3 * n;
    if (!reserveTireData(s, N + m))
        return;
    const double gmin = s->Min[TD_Inclangl], gmax = s->Max[TD_Inclangl];
    for (int idx = 0; idx < m; idx++) {
        const int j = N + idx;
        if (c.load)
            s->load[j] = 0;
        // The remainder restarts the slip at its minimum for each sweep, and dividing by n - 1
        // puts the last point on the maximum.
        if (c.slip)
            s->slip[j] = s->Min[TD_Slip] + (idx % n) * r / (n - 1);
        if (c.incl) {
            // The inclination alternates with the absolute position j, so the pattern depends on
            // N. With limits -0.1 and 0.1 the sweeps take -0.1 or -0.05, then 0, 0.025 or -0.025,
            // then 0.1 or 0.05.
            const bool odd = j % 2 != 0;
            if (idx < n)
                s->inclangl[j] = odd ? gmin : gmin * 0.5;
            else if (idx < 2 * n)
                s->inclangl[j] = odd ? 0 : j % 4 == 2 ? gmax * 0.25 : gmin * 0.25;
            else
                s->inclangl[j] = odd ? gmax : gmax * 0.5;
        }
        s->force[j] = 0;
        if (c.z)
            s->Ztorque[j] = 0;
        if (c.x)
            s->Xtorque[j] = 0;
    }
    if (c.load)
        s->Min[TD_Load] = std::fmin(s->Min[TD_Load], 0.0);
    s->Min[TD_Force] = std::fmin(s->Min[TD_Force], 0.0);
    if (c.z)
        s->Min[TD_Ztorque] = std::fmin(s->Min[TD_Ztorque], 0.0);
    if (c.x)
        s->Min[TD_Xtorque] = std::fmin(s->Min[TD_Xtorque], 0.0);
    grown(s, c, N, m);
}

void slipMidpoints(tTireData *s)
{
    // N already includes the zero-load sweeps, so one of their points inside the window can pair
    // with the lightest measured one.
    const int N = s->nForce;
    if (N == 0)
        return;
    const Counts c = countsOf(s);
    int pos[20], neg[20], np = 0, nn = 0;
    for (int i = 0; i < s->nSlip && i < N; i++) {
        const bool flat = i >= s->nInclangl || std::fabs(s->inclangl[i]) <= kInclFlat;
        if (!flat)
            continue;
        const double v = s->slip[i];
        if (v > kSlipLow && v < kSlipHigh && np < 20)
            pos[np++] = i;
        else if (v > -kSlipHigh && v < -kSlipLow && nn < 20)
            neg[nn++] = i;
    }
    sortByLoad(s, pos, np);
    sortByLoad(s, neg, nn);
    // A list of n loads has n - 1 gaps; the test keeps an empty list from counting as -1.
    const int m = (np > 1 ? np - 1 : 0) + (nn > 1 ? nn - 1 : 0);
    if (m == 0 || !reserveTireData(s, N + m))
        return;
    int j = N;
    // The signs stay in separate lists, because averaging slips of +1 and -1 degree would give a
    // point at slip 0. Loads 2000, 4000, 6000 yield points at 3000 and 5000.
    for (const auto &[list, n] : {std::pair<const int *, int>{pos, np}, std::pair<const int *, int>{neg, nn}})
        for (int k = 0; k + 1 < n; k++)
            interpolate(s, c, j++, list[k], list[k + 1], 0.5, 0, false, 0, true);
    grown(s, c, N, m);
}

void camberPoints(tTireData *s)
{
    const int N = s->nForce;
    // An additional parameter in the third column is no angle, so the degree windows apply to
    // ThirdKind 0 only.
    if (s->ThirdKind != 0 || N == 0 || s->nInclangl == 0)
        return;
    const Counts c = countsOf(s);
    int pos[10], neg[10], np = 0, nn = 0;
    for (int i = 0; i < s->nInclangl && i < N; i++) {
        const bool small = i >= s->nSlip || std::fabs(s->slip[i]) <= kSlipFlat;
        if (!small)
            continue;
        const double g = s->inclangl[i];
        if (g > kInclLow && g < kInclHigh && np < 10)
            pos[np++] = i;
        else if (g > -kInclHigh && g < -kInclLow && nn < 10)
            neg[nn++] = i;
    }
    sortByLoad(s, pos, np);
    sortByLoad(s, neg, nn);
    // Three points per gap: three loads on each side give 3 * (2 + 2) = 12.
    const int q = 3 * ((np > 1 ? np - 1 : 0) + (nn > 1 ? nn - 1 : 0));
    if (q == 0) {
        KVT_MSG(KVTMsg_Warning, "No camber +/-1 deg. measurements for \n   calculation of camber stiffness found (%d).",
                q);
        return;
    }
    if (!reserveTireData(s, N + 2 + q))
        return;
    // One point for +1 and one for -1 degree at zero load and slip carries no force, which ties
    // the camber response to zero there.
    for (int k = 0; k < 2; k++) {
        const int j = N + k;
        if (c.load)
            s->load[j] = 0;
        if (c.slip)
            s->slip[j] = 0;
        if (c.incl)
            s->inclangl[j] = k == 0 ? kInclOne : -kInclOne;
        s->force[j] = 0;
        if (c.z)
            s->Ztorque[j] = 0;
        if (c.x)
            s->Xtorque[j] = 0;
    }
    int j = N + 2;
    for (const auto &[list, n] : {std::pair<const int *, int>{pos, np}, std::pair<const int *, int>{neg, nn}})
        for (int k = 0; k + 1 < n; k++)
            for (double f : {0.25, 0.5, 0.75})
                interpolate(s, c, j++, list[k], list[k + 1], f, 0, true, 0, false);
    grown(s, c, N, 2 + q);
}

} // namespace

extern "C" {

void AddTireData(tTireData *s)
{
    if (s == nullptr)
        return;
    // Each stage reads nForce again and builds on the points of the one before, so the order
    // changes the result. A stage that cannot reserve memory adds nothing and leaves the set as it
    // was.
    zeroLoadPoints(s);
    slipMidpoints(s);
    camberPoints(s);
}

} // extern "C"
