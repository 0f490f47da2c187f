// SDCPylonLane.cpp — the line through a lane of pylon gates (a lane change, a slalom): across the
// lane's chord the path's lateral offset y(x) is the least-curvature line that keeps the car's
// outline inside every gate, with its curvature turning continuously at a pace the steering can
// follow. The path is solved as a convex programme over stations along the chord: first the least
// peak lateral acceleration of the car coasting through, then, within a little more than that, the
// smoothest path. The car's outline at a gate is the rectangle along the path's tangent wherever
// the car covers the gate, so its yaw and the swing of its ends are the path's own. The course is
// then fitted to that path.
#include "DrvLinProg.h"
#include "KVTDrvPriv.h"
#include "SDC.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kStep = 0.5;          // m between the stations of the path
constexpr double kMaxLaneGap = 30.0;   // m: gates farther apart belong to lanes of their own
constexpr double kMaxSkew = 0.035;     // rad: the gates of a lane run along its chord within this
constexpr double kCurvatureMax = 0.25; // 1/m: no path at all beyond this
constexpr double kSlack = 1.01;        // the smooth path may bend this much more than the least
// m of a gate's room left to the driver's tracking: the car's 4 m outline swings with every
// degree of heading error by 3.5 cm at its ends.
constexpr double kTrackingRoom = 0.06;
// m over which the path's curvature may turn from its peak on one side to the other: the steering
// wheel needs about half a second to swing through at 60 km/h.
constexpr double kTurnLength = 8.0;
// m: through the lane the car coasts (the accelerator is released at its first pair of cones), and
// its speed squared falls by e over about this much, so a bend further on needs less of the grip:
// the curvature is weighed by it, and the peak held low is that of the lateral acceleration. The
// Compact coasting in 3rd gear loses its speed squared over 126 m at every entry speed; weighed by
// that the path leaves its sharpest bend for the slower exit lane and asks the car at 60 km/h for
// more side slip than over 160 m.
constexpr double kCoastLength = 160.0;
constexpr int kRounds = 3; // rounds that take the path's own slope into its curvature

// The lane as a chord from a road point before its first gate to one after its last, with the
// gates' rooms across it.
struct Lane {
    int first, last;        // point indices: road point before, road point after
    double ox, oy, ux, uy;  // chord origin and direction
    std::vector<int> gates; // gate point indices
};

double along(const Lane &l, double x, double y)
{
    return (x - l.ox) * l.ux + (y - l.oy) * l.uy;
}
double across(const Lane &l, double x, double y)
{
    return -(x - l.ox) * l.uy + (y - l.oy) * l.ux;
}

// The lanes of the course: runs of gates no farther than kMaxLaneGap apart, between the road
// points next to them, whose gates run along the chord.
std::vector<Lane> lanes(const tKVTDrvRoad &r)
{
    std::vector<Lane> out;
    const int n = r.nCourse;
    auto gate = [&](int i) { return (r.PointFlags[i] & KVTDRV_PT_GATE) != 0; };
    auto roadPoint = [&](int i) { return (r.PointFlags[i] & (KVTDRV_PT_GATE | KVTDRV_PT_FREE)) == 0; };
    for (int i = 0; i < n; i++) {
        if (!gate(i))
            continue;
        Lane l{};
        l.gates.push_back(i);
        int j = i + 1;
        for (; j < n; j++) {
            if (gate(j)) {
                if ((double)r.s[j] - r.s[l.gates.back()] > kMaxLaneGap)
                    break;
                l.gates.push_back(j);
            } else if (roadPoint(j)) {
                break;
            }
        }
        int a = i - 1, b = j;
        while (a > 0 && !roadPoint(a))
            a--;
        while (b < n - 1 && !roadPoint(b))
            b++;
        i = l.gates.back();
        if (a < 0 || b >= n || !roadPoint(a) || !roadPoint(b))
            continue;
        l.first = a, l.last = b;
        l.ox = r.x[a], l.oy = r.y[a];
        const double dx = (double)r.x[b] - r.x[a], dy = (double)r.y[b] - r.y[a], len = std::hypot(dx, dy);
        if (len < 1.0)
            continue;
        l.ux = dx / len, l.uy = dy / len;
        const double chord = std::atan2(dy, dx);
        bool straight = true;
        for (int g : l.gates)
            straight =
                straight && std::fabs(std::remainder(KVTDrv_GateDir(r.PointFlags[g]) - chord, 2.0 * M_PI)) <= kMaxSkew;
        if (straight)
            out.push_back(std::move(l));
    }
    return out;
}

// The stations of a lane's path and what the programme needs of the car and the gates.
struct Path {
    double h = kStep;      // m between stations
    int n = 0;             // stations 0 .. n; 0, 1, n-1 and n lie on the chord
    std::vector<double> y; // offsets per station
    std::vector<double> w; // the coasting car's speed squared per station, to that at the lane's entry
};

struct GateRoom {
    double x, lo, hi; // along the chord; the cones' offsets across it
};

// Unknown of station k (2 .. n-2), or -1 for a station held on the chord.
int var(const Path &p, int k)
{
    return k >= 2 && k <= p.n - 2 ? k - 2 : -1;
}

// Adds c * y_k to a row.
void addTerm(drvlp::Row &r, const Path &p, int k, double c)
{
    const int v = var(p, k);
    if (v >= 0)
        r.terms.emplace_back(v, c);
}

// The curvature of station k as a row (second difference), scaled by f.
drvlp::Row curvatureRow(const Path &p, int k, double f)
{
    drvlp::Row r{{}, 0.0};
    const double q = f / (p.h * p.h);
    addTerm(r, p, k - 1, q);
    addTerm(r, p, k, -2.0 * q);
    addTerm(r, p, k + 1, q);
    return r;
}

double slopeAt(const Path &p, int k)
{
    return (p.y[(size_t)k + 1] - p.y[(size_t)k - 1]) / (2.0 * p.h);
}

// The rows of the programme. peak >= 0: the curvature is held within peak (the smooth phase);
// peak < 0: the peak is an unknown of its own, the last one, to be minimised.
std::vector<drvlp::Row> rows(const Path &p, const std::vector<GateRoom> &gates, double halfWidth, double front,
                             double rear, double peak)
{
    std::vector<drvlp::Row> out;
    const int peakVar = p.n - 3; // after the stations' unknowns
    // The path's true curvature is y'' / (1 + y'^2)^1.5, with the slope of the last round.
    auto bend = [&](int k) { return std::pow(1.0 + slopeAt(p, k) * slopeAt(p, k), 1.5); };
    for (int k = 1; k <= p.n - 1; k++) {
        for (const double sgn : {1.0, -1.0}) {
            drvlp::Row r = curvatureRow(p, k, sgn * p.w[(size_t)k]);
            if (peak < 0.0)
                r.terms.emplace_back(peakVar, -bend(k));
            else
                r.bound = peak * bend(k);
            if (!r.terms.empty())
                out.push_back(std::move(r));
        }
    }
    // The curvature turns from +peak to -peak over kTurnLength at the fastest.
    const double rate = 2.0 * p.h / kTurnLength;
    for (int k = 1; k <= p.n - 2; k++) {
        for (const double sgn : {1.0, -1.0}) {
            const double wk = 0.5 * (p.w[(size_t)k] + p.w[(size_t)k + 1]);
            drvlp::Row r = curvatureRow(p, k + 1, sgn * wk);
            const drvlp::Row back = curvatureRow(p, k, -sgn * wk);
            r.terms.insert(r.terms.end(), back.terms.begin(), back.terms.end());
            const double f = rate * std::max(bend(k), bend(k + 1));
            if (peak < 0.0)
                r.terms.emplace_back(peakVar, -f);
            else
                r.bound = peak * f;
            if (!r.terms.empty())
                out.push_back(std::move(r));
        }
    }
    // At each gate, wherever the car covers it (its reference point from `front` before the gate to
    // `rear` beyond it): the sides of the car, along the path's tangent there, meet the gate's line
    // within the cones. Between the stations the path is taken as linear.
    for (const GateRoom &g : gates) {
        std::vector<double> at;
        const double from = std::max(p.h, g.x - front), to = std::min((p.n - 1) * p.h, g.x + rear);
        at.push_back(from);
        for (int k = (int)std::ceil(from / p.h); k * p.h < to; k++)
            if (k * p.h > from)
                at.push_back(k * p.h);
        at.push_back(to);
        for (const double X : at) {
            const int k = std::clamp((int)std::floor(X / p.h + 1e-9), 1, p.n - 2);
            const double f = std::clamp(X / p.h - k, 0.0, 1.0);
            const double m = (1.0 - f) * slopeAt(p, k) + f * slopeAt(p, k + 1);
            const double half = halfWidth * std::sqrt(1.0 + m * m) + kTrackingRoom;
            const double lever = (g.x - X) / (2.0 * p.h);
            // y(X) + (g.x - X) y'(X), with y and y' interpolated between stations k and k + 1.
            drvlp::Row upper{{}, g.hi - half};
            addTerm(upper, p, k, 1.0 - f);
            addTerm(upper, p, k + 1, f);
            addTerm(upper, p, k + 1, (1.0 - f) * lever);
            addTerm(upper, p, k - 1, -(1.0 - f) * lever);
            addTerm(upper, p, k + 2, f * lever);
            addTerm(upper, p, k, -f * lever);
            drvlp::Row lower{{}, -(g.lo + half)};
            for (const auto &t : upper.terms)
                lower.terms.emplace_back(t.first, -t.second);
            // A row without unknowns (the car still on the held part of the chord) must hold by itself.
            if (upper.terms.empty()) {
                if (upper.bound < 0.0 || lower.bound < 0.0)
                    return {};
                continue;
            }
            out.push_back(std::move(upper));
            out.push_back(std::move(lower));
        }
    }
    return out;
}

// The programme's stations into the path; false when it has no solution.
bool take(Path &p, const drvlp::Result &r)
{
    if (r.status != drvlp::Status::Solved)
        return false;
    for (int k = 2; k <= p.n - 2; k++)
        p.y[(size_t)k] = r.x[(size_t)var(p, k)];
    return true;
}

// The lane's path: the least peak K of the curvature weighed by the coasting speed squared, then
// the smoothest path (least sum of squared curvatures) within kSlack * K; that bound, or 0 when
// there is no path.
double solvePath(Path &p, const std::vector<GateRoom> &gates, double halfWidth, double front, double rear)
{
    if (p.n < 6)
        return 0.0;
    p.y.assign((size_t)p.n + 1, 0.0);
    p.w.assign((size_t)p.n + 1, 1.0);
    for (int k = 0; k <= p.n; k++)
        p.w[(size_t)k] = std::exp(-std::max(0.0, k * p.h - (gates.front().x - front)) / kCoastLength);
    const int unknowns = p.n - 3;
    double K = 0.0;
    for (int round = 0; round < kRounds; round++) {
        drvlp::Problem least;
        least.n = unknowns + 1;
        least.c.assign((size_t)least.n, 0.0);
        least.c.back() = 1.0;
        least.rows = rows(p, gates, halfWidth, front, rear, -1.0);
        if (least.rows.empty())
            return 0.0;
        drvlp::Row cap{{{unknowns, 1.0}}, kCurvatureMax * p.w.back()}; // the slowest station's
        least.rows.push_back(cap);
        const drvlp::Result r = drvlp::solve(least);
        if (r.status != drvlp::Status::Solved)
            return 0.0;
        K = r.x.back();
        drvlp::Problem smooth;
        smooth.n = unknowns;
        smooth.c.assign((size_t)unknowns, 0.0);
        smooth.rows = rows(p, gates, halfWidth, front, rear, kSlack * K);
        // Sum of squared second differences: Q = D'D, D the curvature rows.
        for (int k = 1; k <= p.n - 1; k++) {
            const drvlp::Row d = curvatureRow(p, k, 1.0);
            for (const auto &a : d.terms)
                for (const auto &b : d.terms)
                    smooth.q.push_back({a.first, {b.first, a.second * b.second}});
        }
        if (!take(p, drvlp::solve(smooth)))
            return 0.0;
    }
    return kSlack * K;
}

} // namespace

namespace drvsdc {

int pylonLanePaths(tKVTDrv *drv, float *xNew, float *yNew, std::vector<char> &onPath)
{
    tKVTDrvRoad &r = drv->Road;
    onPath.assign((size_t)r.nCourse, 0);
    r.nGateLane = 0;
    if (r.PointFlags == nullptr)
        return 0;
    const tKVTDrvParamVehicle &v = drv->Vehicle;
    const double halfWidth = 0.5 * v.Width;
    int solved = 0;
    for (const Lane &l : lanes(r)) {
        const double end = along(l, r.x[l.last], r.y[l.last]);
        Path p;
        p.n = std::max(1, (int)std::lround(end / kStep));
        p.h = end / p.n;
        std::vector<GateRoom> gates;
        for (const int i : l.gates) {
            const double c = across(l, r.x[i], r.y[i]);
            gates.push_back({along(l, r.x[i], r.y[i]), c - (double)r.WidthRight[i], c + (double)r.WidthLeft[i]});
        }
        if (solvePath(p, gates, halfWidth, v.Drv2CarEndFront, v.Drv2CarEndRear) <= 0.0)
            continue;
        // The lane's points onto the path, at their distance along the chord.
        for (int i = l.first + 1; i < l.last; i++) {
            const double x = along(l, r.x[i], r.y[i]);
            const int k = std::clamp((int)(x / p.h), 0, p.n - 1);
            const double f = std::clamp(x / p.h - k, 0.0, 1.0);
            const double off = p.y[(size_t)k] + f * (p.y[(size_t)k + 1] - p.y[(size_t)k]);
            xNew[i] = (float)(l.ox + x * l.ux - off * l.uy);
            yNew[i] = (float)(l.oy + x * l.uy + off * l.ux);
            onPath[(size_t)i] = 1;
        }
        if (r.nGateLane < KVTDRV_MAX_GATE_LANES) {
            r.GateLane[r.nGateLane][0] = r.s[l.gates.front()];
            r.GateLane[r.nGateLane][1] = r.s[l.gates.back()];
            r.nGateLane++;
        }
        solved++;
    }
    return solved;
}

} // namespace drvsdc
