// GetRoad.cpp — the road record. The route is walked from its start to its end through the host's
// road callbacks and sampled adaptively: about 10 m apart on straight level road, about 1 m near
// curves, crests, speed-limit changes and the end, down to 0.25 m in tight curves; driver pylons
// become points of their own with the corridor narrowed to the gate. Every array is allocated
// through the counted allocator with exactly its count of entries.
#include "GetRoad.h"

#include "GetRoadPriv.h"

#include "DrvUtilsPriv.h"
#include "KVTDriver.h"
#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

using namespace drvroad;

constexpr double kTiny = 1e-6;
constexpr double kFirstStep = 0.97;
// No local capacity beyond this is asked for (a route of some 8000 km); longer routes grow.
constexpr double kMaxCapacity = 1e7;
constexpr int kMaxShaped = 64; // points a gap shaping writes at most (60 and the kept ones)

// Pairs handed over by the host: the first always, every further one only when it lies more than
// 0.2 m beyond the last one kept.
bool takePairs(SListRef list, int n, const double (*pairs)[2])
{
    freeList(list);
    if (n <= 0 || pairs == nullptr)
        return true;
    drvlib::CountedArray<float> s(n), v(n);
    if (!s || !v)
        return false;
    int kept = 0;
    for (int i = 0; i < n; i++) {
        if (kept > 0 && !(pairs[i][0] > s[kept - 1] + 0.2))
            continue;
        s[kept] = (float)pairs[i][0];
        v[kept] = (float)pairs[i][1];
        kept++;
    }
    return setList(list, kept, s.get(), v.get());
}

// The environment record's arrays belong to the library once the host has filled it.
struct EnvOwner {
    tKVTDrvRoadEnv env{};
    EnvOwner() = default;
    EnvOwner(const EnvOwner &) = delete;
    EnvOwner &operator=(const EnvOwner &) = delete;
    ~EnvOwner()
    {
        std::free(env.SpeedLim);
        std::free(env.Pylon);
        std::free(env.VelExt);
    }
};

struct LocOwner {
    tKVTDrvLocRoad loc{};
    LocOwner() = default;
    LocOwner(const LocOwner &) = delete;
    LocOwner &operator=(const LocOwner &) = delete;
    ~LocOwner() { KVTDrv_FreeLocRoadMem(&loc); }
};

struct Point {
    double s, x, y, wl, wr;
};

Point pointAt(const tKVTDrvLocRoad &l, int i)
{
    return {l.s[i], l.x[i], l.y[i], l.WidthLeft[i], l.WidthRight[i]};
}

void setPoint(tKVTDrvLocRoad &l, int i, const Point &p)
{
    l.s[i] = (float)p.s;
    l.x[i] = (float)p.x;
    l.y[i] = (float)p.y;
    l.WidthLeft[i] = (float)p.wl;
    l.WidthRight[i] = (float)p.wr;
}

// Points from a stretch's start toward its end, each h further in s, placed proportionally on the
// straight line between them with widths interpolated between wA and wB (the points that bound the
// stretch before shaping), until one reaches the end minus 0.5 m: that one is the end point itself.
// At most 21 points.
int fillStretch(Point *out, const Point &start, const Point &end, double h, const Point &wA, const Point &wB)
{
    const double len = end.s - start.s;
    int m = 0;
    for (int k = 1; k <= 20; k++) {
        const double sk = start.s + k * h;
        if (!(sk < end.s - 0.5))
            break;
        const double f = k * h / len;
        out[m++] = {sk, start.x + f * (end.x - start.x), start.y + f * (end.y - start.y), wA.wl + f * (wB.wl - wA.wl),
                    wA.wr + f * (wB.wr - wA.wr)};
    }
    out[m++] = end;
    return m;
}

// Gap shaping: the step between P1 and P2 (the two points before the newest, P3) is long. When the
// directions before and after the gap differ by 5 degrees or more, the gap is filled straight from
// P1 to P2. Otherwise the course keeps its direction for a share of the gap and approaches P2 on
// P2's own direction for another (the pylon shift coefficients), with straight stretches between.
// The new count, or -1 when memory ran out.
int checkDistOfPoints(tKVTDrv *drv, tKVTDrvLocRoad &l, int n)
{
    if (KVTDrv_AddLocRoadMem(n, 60, &l) != 0) {
        KVTDrv_ThrowEx(401, "Not enough memory for the course. (n=%d)", n);
        KVTDrv_ReportEnd(drv, 401, "KVTDrv_CheckDistOfPoints");
        return -1;
    }
    const Point P0 = pointAt(l, n - 4), P1 = pointAt(l, n - 3), P2 = pointAt(l, n - 2), P3 = pointAt(l, n - 1);
    const double L = P2.s - P1.s;
    const double d1x = (P1.x - P0.x) / (P1.s - P0.s), d1y = (P1.y - P0.y) / (P1.s - P0.s);
    const double d2x = (P3.x - P2.x) / (P3.s - P2.s), d2y = (P3.y - P2.y) / (P3.s - P2.s);
    // The difference of the two headings, taken across the +-180 degree seam of atan2.
    const double turn = std::remainder(std::atan2(d1y, d1x) - std::atan2(d2y, d2x), 2.0 * M_PI);

    Point out[kMaxShaped];
    int m = 0;
    if (std::fabs(turn) >= 0.08726646) {
        out[m++] = P1;
        m += fillStretch(out + m, P1, P2, std::max(2.0, L / 20.0), P1, P2);
        out[m++] = P3;
    } else {
        const double a = drv->PylonShiftFdCoef * L, b = drv->PylonShiftBkCoef * L;
        const Point P1s = {P1.s + a, P1.x + a * d1x, P1.y + a * d1y, P1.wl, P1.wr};
        const Point P2s = {P2.s - b, P2.x - b * d2x, P2.y - b * d2y, P2.wl, P2.wr};
        struct Stretch {
            const Point &start, &end, &wA, &wB;
        } stretches[3] = {{P0, P1s, P0, P1}, {P1s, P2s, P1, P2}, {P2s, P3, P2, P3}};
        for (int k = 0; k < 3; k++) {
            const Stretch &st = stretches[k];
            const double len = st.end.s - st.start.s;
            if (len > 1.0)
                m += fillStretch(out + m, st.start, st.end, len / 20.0, st.wA, st.wB);
            else if (k < 2)
                out[m++] = st.end; // a short last stretch adds nothing: P2' ends the list
        }
    }
    for (int i = 0; i < m; i++)
        setPoint(l, n - 3 + i, out[i]);
    return n - 3 + m;
}

// One sample of the elevation or inclination list at the last stored point (course coordinate sc).
// prevS: course coordinate of the previous sample; prev: its value.
void listSample(tKVTDrv *drv, float *s, float *v, int &n, double sc, double value, double slope, double prevS,
                double prev, double &ds, bool elevation)
{
    auto append = [&](double a, double b) {
        s[n] = (float)a;
        v[n] = (float)b;
        n++;
    };
    const int before = n;
    if (n < 3) {
        append(sc, value);
    } else if (std::fabs(value) > kTiny || (elevation && std::fabs(slope) > kTiny)) {
        if (s[n - 1] < prevS - 2.0 * ds && std::fabs(prev) < kTiny) {
            append(prevS - 0.45 * ds, prev);
            append(prevS, prev);
        }
        if (elevation && std::fabs(value - slope * ds - prev) > 0.01)
            ds = std::max(0.73 * ds, 0.337);
        append(sc, value);
    } else if (std::fabs(prev) > kTiny) {
        append(sc, value);
        append(sc + 0.45 * ds, value);
    }
    if (n > before && n >= 2 && std::fabs((double)s[n - 1] - (double)s[n - 2]) < kTiny) {
        KVTDrv_ThrowEx(200,
                       elevation ? "Problem in getting Z-coordinate at sZPos[%d]=%fm sZPos[%d]=%fm."
                                 : "Problem in getting LatInc at sLatInc[%d]=%fm sLatInc[%d]=%fm.",
                       n - 2, s[n - 2], n - 1, s[n - 1]);
        KVTDrv_ThrowEx(10, "Function: KVTDrv_RoadGetFromKVTROAD");
        (void)drv;
        n--;
    }
}

// The road points and the two sampled lists (the speed lists are taken before sampling).
void deletePoints(tKVTDrvRoad &r)
{
    const int n = r.nCourse;
    for (float **a : {&r.s, &r.x, &r.y, &r.WidthLeft, &r.WidthRight, &r.w})
        freeArray(*a, n);
    freeArray(r.PointFlags, n);
    r.nCourse = 0;
    r.Valid = 0;
    freeList(zpos(r));
    freeList(ref(r.LatInc));
}

// The acquired points and lists into the road record (exact sizes; weights 0.01, flags as
// given: the pylon gates and the points filled in next to them, else 0).
void storeRoad(tKVTDrv *drv, const tKVTDrvLocRoad &l, int n, const int *flags)
{
    tKVTDrvRoad &r = drv->Road;
    deletePoints(r);
    r.s = newCopy(l.s, n);
    r.x = newCopy(l.x, n);
    r.y = newCopy(l.y, n);
    r.WidthLeft = newCopy(l.WidthLeft, n);
    r.WidthRight = newCopy(l.WidthRight, n);
    resizeArray(r.w, 0, n);
    resizeArray(r.PointFlags, 0, n);
    if (r.s == nullptr || r.x == nullptr || r.y == nullptr || r.WidthLeft == nullptr || r.WidthRight == nullptr ||
        r.w == nullptr || r.PointFlags == nullptr) {
        for (float **a : {&r.s, &r.x, &r.y, &r.WidthLeft, &r.WidthRight, &r.w})
            freeArray(*a, n);
        freeArray(r.PointFlags, n);
        KVTDrv_ThrowEx(401, "Not enough memory for the course. (n=%d)", n);
        KVTDrv_ReportEnd(drv, 401, "KVTDrv_StoreRoad");
        return;
    }
    std::fill(r.w, r.w + n, 0.01f);
    if (flags != nullptr)
        std::memcpy(r.PointFlags, flags, (size_t)n * sizeof(int));
    else
        std::fill(r.PointFlags, r.PointFlags + n, 0);
    r.nCourse = n;
    r.roadlen = r.s[n - 1];
    // A single elevation entry says nothing about the road's shape.
    const int nZ = l.nZ == 1 ? 0 : l.nZ;
    if (!setList(zpos(r), nZ, l.sZ, l.Z) || !setList(ref(r.LatInc), l.nI, l.sI, l.I)) {
        KVTDrv_ThrowEx(401, "Not enough memory for the course. (n=%d)", n);
        KVTDrv_ReportEnd(drv, 401, "KVTDrv_StoreRoad");
        return;
    }
    r.Valid = drv->ErrInd == 0 ? 1 : 0;
}

// The copy of the acquired road that KVTDrv_ResetRoad brings back.
void saveRoad(tKVTDrv *drv)
{
    tKVTDrvRoad &r = drv->Road;
    tKVTDrvRoadSaved &c = r.Saved;
    const int n = r.nCourse;
    c.s = newCopy(r.s, n);
    c.x = newCopy(r.x, n);
    c.y = newCopy(r.y, n);
    c.WidthLeft = newCopy(r.WidthLeft, n);
    c.WidthRight = newCopy(r.WidthRight, n);
    c.PointFlags = newCopy(r.PointFlags, n);
    bool ok = n == 0 || (c.s && c.x && c.y && c.WidthLeft && c.WidthRight && c.PointFlags);
    c.nCourse = ok ? n : 0;
    ok = setList(ref(c.ZPos), r.nZPos, r.sZPos, r.ZPos) && ok;
    ok = setList(ref(c.LatInc), r.LatInc.n, r.LatInc.s, r.LatInc.v) && ok;
    ok = setList(ref(c.SpeedLim), r.SpeedLim.n, r.SpeedLim.s, r.SpeedLim.v) && ok;
    ok = setList(ref(c.VelExt), r.VelExt.n, r.VelExt.s, r.VelExt.v) && ok;
    if (!ok) {
        for (float **a : {&c.s, &c.x, &c.y, &c.WidthLeft, &c.WidthRight})
            freeArray(*a, n);
        freeArray(c.PointFlags, n);
        c.nCourse = 0;
        KVTDrv_ThrowEx(401, "Not enough memory for the saved road. (n=%d)", n);
        KVTDrv_ReportEnd(drv, 401, "KVTDrv_RoadGet");
    }
}

void deleteSaved(tKVTDrvRoadSaved &c)
{
    for (float **a : {&c.s, &c.x, &c.y, &c.WidthLeft, &c.WidthRight})
        freeArray(*a, c.nCourse);
    freeArray(c.PointFlags, c.nCourse);
    c.nCourse = 0;
    freeList(ref(c.ZPos));
    freeList(ref(c.LatInc));
    freeList(ref(c.SpeedLim));
    freeList(ref(c.VelExt));
}

// Local arrays of capacity N each; false when memory runs out.
bool allocLoc(tKVTDrvLocRoad &l, int N)
{
    for (float **a : {&l.s, &l.x, &l.y, &l.WidthLeft, &l.WidthRight, &l.sZ, &l.Z, &l.sI, &l.I})
        resizeArray(*a, 0, N);
    l.cap = l.capZ = l.capI = N;
    return l.s && l.x && l.y && l.WidthLeft && l.WidthRight && l.sZ && l.Z && l.sI && l.I;
}

// The fixed test straight of the learning procedures: ten points 100 m apart, without corridor.
void storeTestStraight(tKVTDrv *drv)
{
    LocOwner own;
    tKVTDrvLocRoad &l = own.loc;
    if (!allocLoc(l, 10)) {
        KVTDrv_ThrowEx(401, "Not enough memory for the course (n=%d).", 10);
        KVTDrv_ReportEnd(drv, 401, "KVTDrv_RoadGet");
        return;
    }
    for (int i = 0; i < 10; i++)
        setPoint(l, i, {100.0 * i, 100.0 * i, 0.0, 0.0, 0.0});
    drv->LapDriving = 0;
    drv->Road.sLapStart = 0.0;
    drv->Road.sLapEnd = 900.0;
    storeRoad(drv, l, 10, nullptr);
}

// The sampling state of one acquisition.
struct Sampler {
    tKVTDrv *drv;
    tKVTDrvRoad &r;
    tKVTDrvLocRoad &l;
    const tKVTDrvRoadEnv &env;
    int N; // initial capacity, named in the messages
    double sEnd;
    double ds = kFirstStep, s = -kFirstStep;
    int phase = 1;
    int n = 0;
    double zPrev = 0.0, iPrev = 0.0, sPrev = 0.0;
    double lastCurve = -1e10;
    int cSpeed = 0, cVelExt = 0;
    tKVTDrvPylonCursor pylon{};
    int approach = 0;
    // The flag word of each point beside the local arrays: the pylon gates and the points filled
    // in next to them.
    std::vector<int> flags{};

    bool roomFor(int extra)
    {
        if (KVTDrv_AddLocRoadMem(n, extra, &l) != 0)
            return false;
        if ((int)flags.size() < l.cap)
            flags.resize((size_t)l.cap, 0);
        return true;
    }

    void setFlagged(int i, const Point &p, int flag)
    {
        setPoint(l, i, p);
        flags[(size_t)i] = flag;
    }

    // A long gap next to a pylon gate (P1 or P2 of the gap a gate) is filled straight from P1 to P2,
    // keeping both. Between two gates there are no cones: the points filled in get a corridor that
    // spans both gates (the gates alone narrow it); next to a road point they get the corridor
    // between the two, as in any gap.
    bool shapeGateGap()
    {
        if (!roomFor(kMaxShaped)) {
            KVTDrv_ThrowEx(401, "Not enough memory for the course. (n=%d)", n);
            KVTDrv_ReportEnd(drv, 401, "KVTDrv_CheckDistOfPoints");
            return false;
        }
        const int i1 = n - 3, i2 = n - 2, f2 = flags[(size_t)i2], f3 = flags[(size_t)(n - 1)];
        const Point P1 = pointAt(l, i1), P2 = pointAt(l, i2), P3 = pointAt(l, n - 1);
        Point wA = P1, wB = P2;
        if ((flags[(size_t)i1] & f2 & KVTDRV_PT_GATE) != 0) {
            const double span = std::hypot(P2.x - P1.x, P2.y - P1.y) + std::max({P1.wl, P1.wr, P2.wl, P2.wr});
            wA.wl = wA.wr = wB.wl = wB.wr = span;
        }
        Point out[kMaxShaped];
        const int m = fillStretch(out, P1, P2, std::max(2.0, (P2.s - P1.s) / 20.0), wA, wB) - 1; // without P2
        for (int k = 0; k < m; k++)
            setFlagged(i1 + 1 + k, out[k], KVTDRV_PT_FREE);
        setFlagged(i1 + 1 + m, P2, f2);
        setFlagged(i1 + 2 + m, P3, f3);
        n = i1 + 3 + m;
        return true;
    }

    bool failCode(int code, const char *operation)
    {
        KVTDrv_ReportEnd(drv, code, operation);
        return false;
    }

    // Lateral offset of the sample and its corridor, by the reference line's place in the road.
    void corridor(double wL, double wR, double &t, double &left, double &right) const
    {
        const double k = drv->LaneLineCoef;
        if (k > 0.0) {
            t = -k * wR / 2.0;
            left = std::fabs(t);
            right = wR - std::fabs(t);
        } else if (k < 0.0) {
            t = -k * wL / 2.0;
            left = wL - std::fabs(t);
            right = std::fabs(t);
        } else {
            t = 0.0;
            left = wL;
            right = wR;
        }
    }

    // The sample lies near a change of a list (speed limits, recorded velocities) within 100 m.
    static bool nearListEntry(const tKVTDrvSList &list, int &cursor, double s)
    {
        if (list.n <= 0)
            return false;
        while (cursor < list.n - 1 && list.s[cursor] < s)
            cursor++;
        return std::fabs(s - list.s[cursor]) < 100.0;
    }

    // The next step from the curvature 50 m ahead and the closeness of curves, list changes and the
    // route's end; it settles at twice the chosen half step.
    bool stepControl(double t)
    {
        double d;
        if (n < 3 || s >= sEnd - 10.0) {
            d = 0.485;
        } else {
            const double lookAhead = (float)(ds + 50.0);
            const double sA = s + lookAhead;
            double kappa;
            if (sA < sEnd - 1.1) {
                double out[9];
                if (drv->RoadRouteEvalST(out, sA, t) != 0) {
                    KVTDrv_ThrowEx(319, "Calculate road s=%8.3fm (2).", sA);
                    return failCode(319, "KVTDrv_RoadGetFromKVTROAD");
                }
                kappa = std::max(std::fabs(out[5]), std::fabs(out[6]));
                if (kappa > 0.002)
                    lastCurve = sA;
            } else {
                kappa = 0.01;
                lastCurve = sA;
            }
            bool near = s - lastCurve < lookAhead;
            near = nearListEntry(r.SpeedLim, cSpeed, s) || near;
            near = nearListEntry(r.VelExt, cVelExt, s) || near;
            if (kappa >= 0.005 && kappa > 0.2) {
                d = 0.125;
            } else if (kappa >= 0.005) {
                const double q = 0.05 / kappa;
                d = near && q > 0.97 ? 0.485 : q / 2.0;
            } else {
                d = near ? 0.485 : 5.0;
            }
        }
        ds = d + ds / 2.0;
        return true;
    }

    // Appends the point; a gap longer than 10.1 m before it is shaped. False on an error.
    bool store(const Point &p, bool &dropped, int flag)
    {
        dropped = false;
        if (n == 0) {
            setFlagged(0, p, flag);
            n = 1;
            return true;
        }
        const double dist = std::hypot(p.x - l.x[n - 1], p.y - l.y[n - 1]);
        if (dist < 0.01) {
            dropped = true;
            return true;
        }
        const bool longGap = n >= 3 && (double)l.s[n - 1] - (double)l.s[n - 2] > 10.1;
        setFlagged(n, {l.s[n - 1] + dist, p.x, p.y, p.wl, p.wr}, flag);
        n++;
        if (longGap && ((flags[(size_t)(n - 3)] | flags[(size_t)(n - 2)]) & KVTDRV_PT_GATE))
            return shapeGateGap();
        if (longGap) {
            // The shaped points are road points; the newest one (a gate, perhaps) keeps its flag.
            const int first = n - 3, f3 = flags[(size_t)(n - 1)];
            const float s3 = l.s[n - 1];
            n = checkDistOfPoints(drv, l, n);
            if (n < 0 || !roomFor(0))
                return false;
            for (int i = first; i < n; i++)
                flags[(size_t)i] = 0;
            if (l.s[n - 1] == s3)
                flags[(size_t)(n - 1)] = f3;
        }
        return true;
    }

    bool elevationSample(double sample)
    {
        double out[9];
        if (drv->RoadRouteEvalST(out, sample, 0.0) != 0) {
            KVTDrv_ThrowEx(319, "Calculating road s=%8.3fm (%8.3f; %8.3f, %8.3f) (2).", sample, (double)l.x[n - 1],
                           (double)l.y[n - 1], zPrev);
            return failCode(319, "KVTDrv_RoadGetFromKVTROAD");
        }
        const double z = out[2], g = out[3], i = out[4];
        const double sc = l.s[n - 1];
        listSample(drv, l.sZ, l.Z, l.nZ, sc, z, g, sPrev, zPrev, ds, true);
        listSample(drv, l.sI, l.I, l.nI, sc, i, 0.0, sPrev, iPrev, ds, false);
        sPrev = sc;
        zPrev = z;
        iPrev = i;
        return true;
    }

    // One sample; false when the acquisition ends with an error.
    bool sampleOnce()
    {
        if (!roomFor(2)) {
            KVTDrv_ThrowEx(401, "Not enough memory for the course (3, n=%d).", N);
            return failCode(401, "KVTDrv_RoadGetFromKVTROAD");
        }
        s += ds;
        if (phase == 2) {
            s -= 0.1;
            phase = 3;
        } else if (phase == 1) {
            s += 0.1;
            phase = 2;
        }
        if (s > sEnd - 0.5) {
            s = sEnd;
            phase = 0;
        }
        Point p;
        int flag = 0;
        if (pylon.n > 0 && s >= pylon.s - approach && s >= 0.2) {
            const double next = std::min(0.75 * (sEnd - s), (double)approach);
            p = {pylon.s, pylon.x, pylon.y, pylon.Width / 2.0, pylon.Width / 2.0};
            // A pylon narrower than the car is a point to steer through, not a gate to pass.
            if (pylon.Width > drv->Vehicle.Width)
                flag = KVTDrv_GateFlags(pylon.Dir);
            s = pylon.s;
            approach = KVTDrv_KVTRoadGetNextPylon(drv, env.nPylon, env.Pylon, &pylon);
            ds = next;
        } else {
            double w[2], out[9], t = 0.0, left = 0.0, right = 0.0;
            bool ok = drv->RoadRouteGetWidth(w, s) == 0;
            if (ok) {
                corridor(w[0], w[1], t, left, right);
                ok = drv->RoadRouteEvalST(out, s, t) == 0;
            }
            if (!ok) {
                KVTDrv_ThrowEx(319, "Calculate road s=%8.3fm (1).", s);
                return failCode(319, "KVTDrv_RoadGetFromKVTROAD");
            }
            p = {s, out[0], out[1], left, right};
            if (!stepControl(t))
                return false;
        }
        bool dropped;
        if (!store(p, dropped, flag))
            return false;
        if (dropped)
            return true;
        return elevationSample(s);
    }
};

} // namespace

extern "C" {

int KVTDrv_RoadGet(tKVTDrvDr *driver, int)
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_RoadGet");
    auto *drv = reinterpret_cast<tKVTDrv *>(driver);
    if (drv->Learn.VehicleLimits || drv->Learn.ControllerDyn) {
        storeTestStraight(drv);
        return drv->ErrInd;
    }
    const int rc = KVTDrv_RoadGetFromKVTROAD(drv);
    if (rc != 0)
        KVTDrv_ErrIndSet(drv, rc);
    deleteSaved(drv->Road.Saved);
    saveRoad(drv);
    return drv->ErrInd;
}

int KVTDrv_RoadGetFromKVTROAD(tKVTDrv *drv)
{
    tKVTDrvRoad &r = drv->Road;
    if (drv->RoadRouteEvalST == nullptr || drv->RoadRouteLength == nullptr || drv->RoadRouteClosed == nullptr ||
        drv->RoadEnv == nullptr || drv->RoadRouteGetWidth == nullptr) {
        KVTDrv_ThrowEx(400, "Can't get any course information.");
        KVTDrv_ReportEnd(drv, 400, "KVTDrv_RoadGetFromKVTROAD");
        return 400;
    }
    const double length = drv->RoadRouteLength();
    r.sLapStart = 0.0;
    r.sLapEnd = length;
    if (drv->LapDriving) {
        double lapStart = 0.0, lapLength = 0.0;
        const int closed = drv->RoadRouteClosed(&lapStart, &lapLength);
        // Negative answers are failures of the road interface (an unknown road or route among them).
        if (closed < 0) {
            KVTDrv_ThrowEx(400, "Problem with road interface: function ClosedCourse sent %d.", closed);
            KVTDrv_ReportEnd(drv, 400, "KVTDrv_RoadGetFromKVTROAD");
            return 400;
        }
        if (closed == 1) {
            r.sLapStart = lapStart;
            r.sLapEnd = lapStart + lapLength;
        }
        drv->LapDriving = closed;
    }
    // A route without length (or an unknown one) has nothing to sample.
    if (!(std::isfinite(r.sLapEnd) && r.sLapEnd > 0.0)) {
        KVTDrv_ThrowEx(316, "Course too short (length %.3fm).", r.sLapEnd);
        KVTDrv_ReportEnd(drv, 316, "KVTDrv_RoadGetFromKVTROAD");
        return 316;
    }
    // Capacity for the first sampling steps, at least two points: the first elevation and
    // inclination samples are written before any growth.
    const double wanted = std::isfinite(length) ? std::clamp(length * 1.1 / kFirstStep, 0.0, kMaxCapacity) : 2.0;
    const int N = std::max(2, (int)wanted);

    EnvOwner envOwner;
    tKVTDrvRoadEnv &env = envOwner.env;
    const int envRc = drv->RoadEnv(&env, r.sLapEnd);
    if (envRc != 0) {
        KVTDrv_ThrowEx(400, "Problem with road interface: function RoadEnv sent %d.", envRc);
        KVTDrv_ReportEnd(drv, 400, "KVTDrv_RoadGetFromKVTROAD");
        return 400;
    }
    if (env.Pylon == nullptr || env.nPylon < 0)
        env.nPylon = 0;
    if (!takePairs(ref(r.SpeedLim), env.nSpeedLim, env.SpeedLim) ||
        !takePairs(ref(r.VelExt), env.nVelExt, env.VelExt)) {
        KVTDrv_ThrowEx(401, "Not enough memory for the course (n=%d).", N);
        KVTDrv_ReportEnd(drv, 401, "KVTDrv_RoadGetFromKVTROAD");
        return 401;
    }

    LocOwner locOwner;
    tKVTDrvLocRoad &l = locOwner.loc;
    Sampler sm{drv, r, l, env, N, r.sLapEnd};
    sm.approach = KVTDrv_KVTRoadGetNextPylon(drv, env.nPylon, env.Pylon, &sm.pylon);
    if (!allocLoc(l, N)) {
        KVTDrv_ThrowEx(401, "Not enough memory for the course (n=%d).", N);
        KVTDrv_ReportEnd(drv, 401, "KVTDrv_RoadGetFromKVTROAD");
        return 401;
    }

    do {
        if (!sm.sampleOnce() || drv->ErrInd != 0)
            return drv->ErrInd;
    } while (sm.phase != 0);

    if (sm.n < 2) {
        KVTDrv_ThrowEx(316, "Course too short (length %.3fm, %d road points).", r.sLapEnd, sm.n);
        KVTDrv_ReportEnd(drv, 316, "KVTDrv_RoadGetFromKVTROAD");
        return 316;
    }
    storeRoad(drv, l, sm.n, sm.flags.data());
    return drv->ErrInd;
}

int KVTDrv_KVTRoadGetNextPylon(tKVTDrv *drv, int nPylon, const tKVTDrvPylon *pylons, tKVTDrvPylonCursor *cursor)
{
    while (cursor->n < nPylon) {
        const tKVTDrvPylon &p = pylons[cursor->n++];
        double c[9], left[9], right[9];
        if (drv->RoadRouteEvalST(c, p.s, 0.0) != 0 || drv->RoadRouteEvalST(left, p.s, c[7]) != 0 ||
            drv->RoadRouteEvalST(right, p.s, -c[8]) != 0) {
            KVTDrv_ThrowEx(100, "Generating SDC -> Pylon at %.1f not on the road, not used.", p.s);
            continue;
        }
        // The lane the gate must leave room in: between its two bounds.
        const double *a = drv->LaneLineCoef > 0.0 ? c : left;
        const double *b = drv->LaneLineCoef < 0.0 ? c : right;
        const double reach = p.Width / 2.0 + 0.001;
        if (std::hypot(p.x - a[0], p.y - a[1]) < reach && std::hypot(p.x - b[0], p.y - b[1]) < reach) {
            KVTDrv_ThrowEx(100, "Generating SDC -> Pylon at %.1f out of lane, not used.", p.s);
            continue;
        }
        cursor->s = p.s;
        cursor->x = p.x;
        cursor->y = p.y;
        cursor->Width = p.Width;
        // The road's direction: a quarter turn clockwise from across it (its right edge to its left).
        cursor->Dir = std::atan2(-(left[0] - right[0]), left[1] - right[1]);
        const double approach = 3.0 * std::hypot(p.x - c[0], p.y - c[1]) + 10.0;
        return std::isfinite(approach) && approach < INT_MAX ? (int)approach : INT_MAX;
    }
    cursor->n = 0;
    return 0;
}

// Each array group is moved into fresh blocks of the new capacity, so that a failure leaves the
// old blocks (and their sizes) as they were.
int KVTDrv_AddLocRoadMem(int used, int extra, tKVTDrvLocRoad *l)
{
    auto grow = [extra](int count, int &cap, std::initializer_list<float **> arrays) {
        if (cap <= 0 || count + extra < cap)
            return true;
        const long long want = (long long)cap + std::min(cap, 1000) + extra;
        if (want > INT_MAX / (long long)sizeof(float))
            return false;
        float *fresh[5] = {};
        bool ok = true;
        for (size_t i = 0; i < arrays.size(); i++)
            ok = ok && resizeArray(fresh[i], 0, (int)want);
        int k = 0;
        for (float **a : arrays) {
            if (ok) {
                if (*a != nullptr)
                    std::memcpy(fresh[k], *a, (size_t)cap * sizeof(float));
                freeArray(*a, cap);
                *a = fresh[k];
            } else {
                freeArray(fresh[k], (int)want);
            }
            k++;
        }
        if (ok)
            cap = (int)want;
        return ok;
    };
    bool ok = grow(used, l->cap, {&l->s, &l->x, &l->y, &l->WidthLeft, &l->WidthRight});
    ok = grow(l->nZ, l->capZ, {&l->sZ, &l->Z}) && ok;
    ok = grow(l->nI, l->capI, {&l->sI, &l->I}) && ok;
    return ok ? 0 : 401;
}

void KVTDrv_FreeLocRoadMem(tKVTDrvLocRoad *l)
{
    for (float **a : {&l->s, &l->x, &l->y, &l->WidthLeft, &l->WidthRight})
        freeArray(*a, l->cap);
    freeArray(l->sZ, l->capZ);
    freeArray(l->Z, l->capZ);
    freeArray(l->sI, l->capI);
    freeArray(l->I, l->capI);
    *l = tKVTDrvLocRoad{};
}

int KVTDrv_ResetRoad(tKVTDrv *drv)
{
    tKVTDrvRoad &r = drv->Road;
    const tKVTDrvRoadSaved &c = r.Saved;
    if (c.nCourse == 0) {
        KVTDrv_ThrowEx(489, "Can't copy saved road data: no data available.\n");
        KVTDrv_ReportEnd(drv, 489, "KVTDrv_ResetRoad");
        return -1;
    }
    // Fresh copies first: on a failure the road stays as it is.
    const int n = c.nCourse, old = r.nCourse;
    float *s = newCopy(c.s, n), *x = newCopy(c.x, n), *y = newCopy(c.y, n);
    float *wl = newCopy(c.WidthLeft, n), *wr = newCopy(c.WidthRight, n), *w = nullptr;
    int *flags = newCopy(c.PointFlags, n);
    resizeArray(w, 0, n);
    if (!(s && x && y && wl && wr && w && flags)) {
        for (float **a : {&s, &x, &y, &wl, &wr, &w})
            freeArray(*a, n);
        freeArray(flags, n);
        KVTDrv_ThrowEx(401, "Not enough memory for the course. (n=%d)", n);
        KVTDrv_ReportEnd(drv, 401, "KVTDrv_ResetRoad");
        return -1;
    }
    // The weights are the course construction's; the ones beyond the old count start as acquired.
    for (int i = 0; i < n; i++)
        w[i] = i < old && r.w != nullptr ? r.w[i] : 0.01f;
    const int valid = r.Valid;
    deletePoints(r);
    r.s = s;
    r.x = x;
    r.y = y;
    r.WidthLeft = wl;
    r.WidthRight = wr;
    r.w = w;
    r.PointFlags = flags;
    r.nCourse = n;
    r.roadlen = s[n - 1];
    r.Valid = valid;
    bool ok = setList(zpos(r), c.ZPos.n, c.ZPos.s, c.ZPos.v);
    ok = setList(ref(r.LatInc), c.LatInc.n, c.LatInc.s, c.LatInc.v) && ok;
    ok = setList(ref(r.SpeedLim), c.SpeedLim.n, c.SpeedLim.s, c.SpeedLim.v) && ok;
    ok = setList(ref(r.VelExt), c.VelExt.n, c.VelExt.s, c.VelExt.v) && ok;
    if (!ok) {
        KVTDrv_ThrowEx(401, "Not enough memory for the course. (n=%d)", n);
        KVTDrv_ReportEnd(drv, 401, "KVTDrv_ResetRoad");
        return -1;
    }
    return 0;
}

void KVTDrv_RoadDelete(tKVTDrv *drv)
{
    tKVTDrvRoad &r = drv->Road;
    deletePoints(r);
    freeList(ref(r.SpeedLim));
    freeList(ref(r.VelExt));
    freeArray(drv->SDV.s, drv->SDV.n);
    drv->SDV.n = 0;
    for (tDrvSpline **sp :
         {&r.SpRoadX, &r.SpRoadY, &r.SpCourseX, &r.SpCourseY, &drv->SDV.SpNew, &drv->SDV.SpTest, &drv->SDV.SpTestNew}) {
        KVTDrv_SpDelete(*sp);
        *sp = nullptr;
    }
    deleteSaved(r.Saved);
}

} // extern "C"
