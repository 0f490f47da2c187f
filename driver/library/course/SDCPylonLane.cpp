// SDCPylonLane.cpp — the line through a lane of pylon gates (a lane change, a slalom): the path
// of least peak curvature that keeps the car's outline inside every gate. Across a straight lane
// the path's lateral offset y(x) obeys |y''| <= K; the states (y, y') the path can reach are
// carried from station to station as convex polygons and cut by each gate's room, K is the least
// for which the lane's end is still reached straight, and a backward pass picks the path itself,
// straight wherever it may be. Its mean over a turn length lets the curvature turn at a pace the
// steering can follow; the rooms it costs are taken back in further rounds. The course is then
// fitted to that path.
#include "KVTDrvPriv.h"
#include "SDC.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using State = std::array<double, 2>;   // lateral offset y and its slope y' across the lane
using Polygon = std::vector<State>;

constexpr double kStep = 0.5;          // m between the stations of the path
constexpr double kMaxLaneGap = 30.0;   // m: gates farther apart belong to lanes of their own
constexpr double kMaxSkew = 0.035;     // rad: the gates of a lane run along its chord within this
constexpr double kCurvatureMax = 0.25; // 1/m: no path at all beyond this
constexpr double kSlack = 1.05;        // the path keeps this share above the least peak curvature
constexpr double kTrackingRoom = 0.04; // m of a gate's room left to the driver's steering
// m over which the path's curvature turns from one side to the other: the steering wheel needs
// about half a second to swing through at 60 km/h.
constexpr double kTurnLength = 8.0;
constexpr int kRounds = 8;             // rounds of the path through a lane at most

double cross(const State &o, const State &a, const State &b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// The convex hull of the points, counter-clockwise.
Polygon hull(Polygon pts)
{
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3)
        return pts;
    Polygon h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); i++) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0.0)
            k--;
        h[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i]) <= 0.0)
            k--;
        h[k++] = pts[i];
    }
    h.resize(k - 1);
    return h;
}

// The part of the polygon where a*y + b*y' <= c.
Polygon clip(const Polygon &poly, double a, double b, double c)
{
    Polygon out;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; i++) {
        const State &P = poly[i], &Q = poly[(i + 1) % n];
        const double fp = a * P[0] + b * P[1] - c, fq = a * Q[0] + b * Q[1] - c;
        if (fp <= 0.0)
            out.push_back(P);
        if ((fp < 0.0 && fq > 0.0) || (fp > 0.0 && fq < 0.0)) {
            const double t = fp / (fp - fq);
            out.push_back({P[0] + t * (Q[0] - P[0]), P[1] + t * (Q[1] - P[1])});
        }
    }
    return out;
}

// One station of the lane: its distance along the chord and the room of a gate there (none:
// lo > hi is never used, `gate` false).
struct Station {
    double x;
    bool gate;
    double lo, hi;
};

// The lane as a chord from a road point before its first gate to one after its last, with the
// gates' rooms across it.
struct Lane {
    int first, last;               // point indices: road point before, road point after
    double ox, oy, ux, uy;         // chord origin and direction
    std::vector<int> gates;        // gate point indices
};

double along(const Lane &l, double x, double y) { return (x - l.ox) * l.ux + (y - l.oy) * l.uy; }
double across(const Lane &l, double x, double y) { return -(x - l.ox) * l.uy + (y - l.oy) * l.ux; }

// The forward pass: the reachable states after each station, or an empty list when the lane's
// end (straight on the chord) cannot be reached with curvature K.
bool reach(const std::vector<Station> &st, double K, std::vector<Polygon> &sets)
{
    sets.assign(st.size(), Polygon{});
    const double e = 1e-9;
    sets[0] = {{-e, -e}, {e, -e}, {e, e}, {-e, e}};
    Polygon next;
    for (size_t k = 1; k < st.size(); k++) {
        const double h = st[k].x - st[k - 1].x;
        next.clear();
        for (const State &p : sets[k - 1])
            for (const double u : {-K, K})
                next.push_back({p[0] + p[1] * h + 0.5 * u * h * h, p[1] + u * h});
        Polygon cur = hull(next);
        if (st[k].gate) {
            cur = clip(cur, 1.0, 0.0, st[k].hi);
            cur = clip(cur, -1.0, 0.0, -st[k].lo);
        }
        if (cur.size() < 3)
            return false;
        sets[k] = std::move(cur);
    }
    // The end: back on the chord, straight.
    const Polygon &end = sets.back();
    Polygon p = clip(clip(end, 1.0, 0.0, 1e-3), -1.0, 0.0, 1e-3);
    p = clip(clip(p, 0.0, 1.0, 1e-3), 0.0, -1.0, 1e-3);
    return p.size() >= 3;
}

// The u of [lo, hi] for which the state x(u) = base + u * dir lies in the convex polygon.
bool inside(const Polygon &poly, const State &base, const State &dir, double &lo, double &hi)
{
    const size_t n = poly.size();
    for (size_t i = 0; i < n; i++) {
        const State &P = poly[i], &Q = poly[(i + 1) % n];
        // Inside is to the left of each edge P->Q: cross(P, Q, x) >= 0.
        const double ex = Q[0] - P[0], ey = Q[1] - P[1];
        const double c0 = ex * (base[1] - P[1]) - ey * (base[0] - P[0]);
        const double c1 = ex * dir[1] - ey * dir[0];
        if (std::fabs(c1) < 1e-15) {
            if (c0 < -1e-12)
                return false;
            continue;
        }
        const double u = -c0 / c1;
        if (c1 > 0.0)
            lo = std::max(lo, u);
        else
            hi = std::min(hi, u);
    }
    return lo <= hi;
}

// The backward pass: from the lane's end, each station's state from the next one's, straight
// wherever the states reachable from the lane's start allow it, else bending the least they
// allow. The offsets y per station.
std::vector<double> pathBack(const std::vector<Station> &st, const std::vector<Polygon> &sets, double K)
{
    std::vector<double> y(st.size(), 0.0);
    State x{0.0, 0.0};
    for (size_t k = st.size() - 1; k > 0; k--) {
        const double h = st[k].x - st[k - 1].x;
        // x_{k-1}(u) = (y - y' h + u h^2 / 2, y' - u h)
        const State base{x[0] - x[1] * h, x[1]}, dir{0.5 * h * h, -h};
        double lo = -K, hi = K;
        if (!inside(sets[k - 1], base, dir, lo, hi))
            lo = hi = std::clamp(0.5 * (lo + hi), -K, K);
        const double u = std::clamp(0.0, lo, hi);
        x = {base[0] + u * dir[0], base[1] + u * dir[1]};
        y[k - 1] = x[0];
    }
    return y;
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
            straight = straight && std::fabs(std::remainder(KVTDrv_GateDir(r.PointFlags[g]) - chord, 2.0 * M_PI)) <= kMaxSkew;
        if (straight)
            out.push_back(std::move(l));
    }
    return out;
}

// The stations of a lane, about kStep apart and one at each gate, with the gates' rooms for the
// car's outline: half its width, wider by the yaw the path had at the gate (none at first) and by
// the swing of its ends out of the path's bend there, and the room left to the driver's steering.
std::vector<Station> stations(const tKVTDrv *drv, const Lane &l, const std::vector<double> &slope,
                              const std::vector<double> &bend, const std::vector<std::array<double, 2>> &shrink)
{
    const tKVTDrvRoad &r = drv->Road;
    const tKVTDrvParamVehicle &v = drv->Vehicle;
    const double h = 0.5 * v.Width, len = std::max(v.Drv2CarEndFront, v.Drv2CarEndRear);
    const double end = along(l, r.x[l.last], r.y[l.last]);
    std::vector<Station> st;
    for (int k = 0; k * kStep < end - 0.25 * kStep; k++)
        st.push_back({k * kStep, false, 0.0, 0.0});
    st.push_back({end, false, 0.0, 0.0});
    for (size_t g = 0; g < l.gates.size(); g++) {
        const int i = l.gates[g];
        const double x = along(l, r.x[i], r.y[i]), c = across(l, r.x[i], r.y[i]);
        const double yaw = g < slope.size() ? std::atan(slope[g]) : 0.0, k = g < bend.size() ? bend[g] : 0.0;
        const double reach = h / std::max(std::cos(yaw), 0.5) + kTrackingRoom;
        const double swing = 0.5 * std::fabs(k) * len * len;
        Station gate{x, true, c - (double)r.WidthRight[i] + reach + (k > 0.0 ? swing : 0.0) + shrink[g][0],
                     c + (double)r.WidthLeft[i] - reach - (k < 0.0 ? swing : 0.0) - shrink[g][1]};
        // The grid station nearest to the gate becomes the gate (the first and the last stay).
        auto near = std::min_element(st.begin() + 1, st.end() - 1, [x](const Station &a, const Station &b) {
            return std::fabs(a.x - x) < std::fabs(b.x - x);
        });
        if (near != st.end() - 1 && std::fabs(near->x - x) < 0.5 * kStep && !near->gate)
            *near = gate;
        else
            st.insert(std::upper_bound(st.begin(), st.end(), x, [](double a, const Station &b) { return a < b.x; }), gate);
    }
    return st;
}

// Before the first gate and after the last the path only has to leave the chord and come back to
// it: a cubic from the chord to the path's place and slope at the gate, and back.
void blendEnds(const std::vector<Station> &st, std::vector<double> &y)
{
    size_t a = 0, b = 0;
    for (size_t k = 0; k < st.size(); k++)
        if (st[k].gate) {
            if (a == 0)
                a = k;
            b = k;
        }
    if (a == 0 || a + 1 >= st.size() || b + 1 >= st.size())
        return;
    auto slopeAt = [&](size_t k) { return (y[k + 1] - y[k - 1]) / (st[k + 1].x - st[k - 1].x); };
    // Hermite from (0, 0) at x0 to (y1, m1) at x1 over the stations in between.
    auto hermite = [&](size_t from, size_t to, double y0, double m0, double y1, double m1) {
        const double x0 = st[from].x, L = st[to].x - x0;
        for (size_t k = from + 1; k < to; k++) {
            const double t = (st[k].x - x0) / L, t2 = t * t, t3 = t2 * t;
            y[k] = (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * L * m0 + (-2 * t3 + 3 * t2) * y1 + (t3 - t2) * L * m1;
        }
    };
    hermite(0, a, 0.0, 0.0, y[a], slopeAt(a));
    hermite(b, st.size() - 1, y[b], slopeAt(b), 0.0, 0.0);
}

// The path's mean over kTurnLength around each station (beyond the lane's ends it runs straight on
// the chord): its curvature stays within the bang-bang path's, now turning over kTurnLength.
std::vector<double> smoothPath(const std::vector<Station> &st, const std::vector<double> &y)
{
    const double end = st.back().x, step = 0.125;
    const int m = (int)(end / step) + 1;
    std::vector<double> u((size_t)m + 1, 0.0);   // running integral of y on the fine grid
    size_t k = 1;
    double prev = y[0];
    for (int j = 1; j <= m; j++) {
        const double x = std::min(j * step, end);
        while (k + 1 < st.size() && st[k].x < x)
            k++;
        const double f = std::clamp((x - st[k - 1].x) / std::max(1e-9, st[k].x - st[k - 1].x), 0.0, 1.0);
        const double v = y[k - 1] + f * (y[k] - y[k - 1]);
        u[(size_t)j] = u[(size_t)j - 1] + 0.5 * (prev + v) * step;
        prev = v;
    }
    auto integral = [&](double x) {
        if (x <= 0.0)
            return 0.0;
        if (x >= m * step)
            return u[(size_t)m];
        const int j = (int)(x / step);
        const double f = x / step - j;
        return u[(size_t)j] + f * (u[(size_t)j + 1] - u[(size_t)j]);
    };
    std::vector<double> out(st.size());
    for (size_t i = 0; i < st.size(); i++)
        out[i] = (integral(st[i].x + 0.5 * kTurnLength) - integral(st[i].x - 0.5 * kTurnLength)) / kTurnLength;
    return out;
}

// The least K that passes, by bisection; 0 when none up to kCurvatureMax does.
double leastCurvature(const std::vector<Station> &st, std::vector<Polygon> &sets)
{
    if (!reach(st, kCurvatureMax, sets))
        return 0.0;
    double lo = 0.0, hi = kCurvatureMax;
    while (hi - lo > 1e-4) {
        const double K = 0.5 * (lo + hi);
        (reach(st, K, sets) ? hi : lo) = K;
    }
    return hi;
}

} // namespace

namespace drvsdc {

int pylonLanePaths(tKVTDrv *drv, float *xNew, float *yNew, std::vector<char> &onPath)
{
    const tKVTDrvRoad &r = drv->Road;
    onPath.assign((size_t)r.nCourse, 0);
    if (r.PointFlags == nullptr)
        return 0;
    int solved = 0;
    std::vector<Polygon> sets;
    for (const Lane &l : lanes(r)) {
        std::vector<double> slope, bend, y;
        std::vector<Station> st;
        // The yaw and bend at the gates come from the path; where its smoothing moved it out of a
        // gate's room, the next round narrows that room by as much. Each round uses the last's.
        std::vector<std::array<double, 2>> shrink(l.gates.size(), {0.0, 0.0});
        double K = 0.0;
        bool within = false;
        for (int round = 0; round < kRounds && !within; round++) {
            st = stations(drv, l, slope, bend, shrink);
            K = leastCurvature(st, sets);
            if (K <= 0.0)
                break;
            K *= kSlack;
            reach(st, K, sets);
            y = pathBack(st, sets, K);
            blendEnds(st, y);
            y = smoothPath(st, y);
            slope.clear();
            bend.clear();
            within = round > 0;
            size_t g = 0;
            for (size_t k = 1; k + 1 < st.size(); k++) {
                if (!st[k].gate)
                    continue;
                const double h0 = st[k].x - st[k - 1].x, h1 = st[k + 1].x - st[k].x;
                slope.push_back((y[k + 1] - y[k - 1]) / (h0 + h1));
                bend.push_back(2.0 * ((y[k + 1] - y[k]) / h1 - (y[k] - y[k - 1]) / h0) / (h0 + h1));
                const double lo = st[k].lo - shrink[g][0], hi = st[k].hi + shrink[g][1];
                if (y[k] < lo + 1e-3)
                    shrink[g][0] += lo + 2e-3 - y[k], within = false;
                if (y[k] > hi - 1e-3)
                    shrink[g][1] += y[k] - hi + 2e-3, within = false;
                g++;
            }
        }
        if (K <= 0.0)
            continue;
        // The lane's points onto the path, at their distance along the chord.
        for (int i = l.first + 1; i < l.last; i++) {
            const double x = along(l, r.x[i], r.y[i]);
            size_t k = 1;
            while (k + 1 < st.size() && st[k].x < x)
                k++;
            const double f = std::clamp((x - st[k - 1].x) / std::max(1e-9, st[k].x - st[k - 1].x), 0.0, 1.0);
            const double off = y[k - 1] + f * (y[k] - y[k - 1]);
            xNew[i] = (float)(l.ox + x * l.ux - off * l.uy);
            yNew[i] = (float)(l.oy + x * l.uy + off * l.ux);
            onPath[(size_t)i] = 1;
        }
        solved++;
    }
    return solved;
}

} // namespace drvsdc
