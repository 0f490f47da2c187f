// Junction.cpp — rewriting the road point list at crossings. A route may pass one crossing more than
// once, or the driver is to turn into another branch there: for each chosen crossing the new list
// runs along the road points up to the crossing, crosses over at the cutting point of the two
// passes and continues on the other branch in the chosen direction. Work arrays live for one call.
#include "Junction.h"

#include "DrvUtilsPriv.h"
#include "GetRoadPriv.h"
#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace drvroad;

constexpr double kFloor = 1e-10;

// A crossing to rewrite: entered at sCross, continued at sDir in direction dir (+1 along the road
// point order, -1 against it).
struct Entry {
    int index, kind;
    double sCross, sDir;
    int dir;
};

Entry entryOf(const tKVTDrvParamJunction &tab, int index, int kind, int dir)
{
    if (kind == 1)
        return {index, 1, tab.s_in[index], tab.s_out[index], dir};
    return {index, 2, tab.s_out[index], tab.s_in[index], dir};
}

// The new point list, one slot per old road point; isNew maps old points to their new index.
struct NewList {
    float *s, *x, *y, *wl, *wr;
    int *isNew, *dirNew;
    int cnt; // points in use
    int cap; // the old count: the list never grows beyond it

    double dist(int a, int b) const { return std::hypot((double)x[a] - x[b], (double)y[a] - y[b]); }

    void copyPoint(int to, int from)
    {
        s[to] = s[from];
        x[to] = x[from];
        y[to] = y[from];
        wl[to] = wl[from];
        wr[to] = wr[from];
        dirNew[to] = dirNew[from];
    }
};

// Moves an index along its list while the distance keeps falling, in the direction that lowers it.
template <class Dist> void moveWhileFalling(int &i, int hi, Dist dist)
{
    double d = dist(i);
    int step = 0;
    if (i + 1 <= hi && dist(i + 1) < d)
        step = 1;
    else if (i - 1 >= 0 && dist(i - 1) < d)
        step = -1;
    while (step != 0 && i + step >= 0 && i + step <= hi && dist(i + step) < d) {
        i += step;
        d = dist(i);
    }
}

// Chooses the crossings to rewrite and the start coordinate of the course construction. False when
// there is nothing to rewrite.
bool chooseEntries(tKVTDrv *drv, Entry *entries, int &nEntries, double &sStart, double &sAct, int &lo)
{
    const tKVTDrvParamJunction &tab = drv->Junction;
    const tKVTDrvRoad &r = drv->Road;
    const int count = std::min(tab.No, KVTDRV_NJUNCTION), n = r.nCourse;
    const int request = drv->Jun.Request;
    nEntries = 0;
    sAct = 0.0;
    lo = 1;
    if (request == 0) {
        for (int i = 0; i < count; i++)
            if (tab.Dir[i] != 0)
                entries[nEntries++] = entryOf(tab, i, 1, tab.Dir[i]);
        sStart = r.s[0];
        return nEntries > 0;
    }

    // Where the vehicle is on the road points, and which way it runs along them.
    int iN = 1;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 1; i < n; i++) {
        const double d = std::hypot(r.x[i] - drv->Th.x, r.y[i] - drv->Th.y);
        if (d < best) {
            best = d;
            iN = i;
        }
    }
    sAct = r.s[iN];
    const double heading = std::atan2((double)r.y[iN] - r.y[iN - 1], (double)r.x[iN] - r.x[iN - 1]);
    const double phi = drv->Th.phi;
    const double diff =
        std::fabs(phi) >= 2.96705964 ? std::fabs(std::fabs(heading) - std::fabs(phi)) : std::fabs(heading - phi);
    lo = diff <= 0.78539814 ? 1 : -1;

    int iMin = 0, iMax = 0;
    double sMax = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < count; i++) {
        if (tab.s_in[i] < tab.s_in[iMin])
            iMin = i;
        for (double c : {tab.s_in[i], tab.s_out[i]})
            if (c > sMax) {
                sMax = c;
                iMax = i;
            }
    }
    const double sMin = tab.s_in[iMin];
    KVTDrv_ThrowEx(100, "ReCon.JunDir: sact %d  %f | s_min %d  %f | s_max %d  %f   \n", iN, sAct, iMin, sMin, iMax,
                   sMax);

    // Course start some 20 m behind the vehicle.
    auto walkBack = [&] {
        int j = std::max(0, iN - 2);
        while (j > 0 && r.s[iN] - r.s[j] <= 20.0)
            j--;
        return (double)r.s[j];
    };
    if (sMin > sAct) {
        entries[nEntries++] = entryOf(tab, iMin, 1, request);
        sStart = walkBack();
        drv->Jun = {request, iMin, 1, request};
        return true;
    }
    if (sAct > sMax) {
        drv->Jun.Index = 0;
        drv->Jun.Kind = 0;
        return false;
    }

    // The nearest entry and exit coordinates behind and ahead of the vehicle.
    struct Cand {
        int i = -99;
        double s = -99.0;
    } inB, inA, outB, outA;
    for (int i = 0; i < count; i++) {
        const double si = tab.s_in[i], so = tab.s_out[i];
        if (si <= sAct && (inB.i < 0 || si > inB.s))
            inB = {i, si};
        if (si > sAct && (inA.i < 0 || si < inA.s))
            inA = {i, si};
        if (so <= sAct && (outB.i < 0 || so > outB.s))
            outB = {i, so};
        if (so > sAct && (outA.i < 0 || so < outA.s))
            outA = {i, so};
    }
    KVTDrv_ThrowEx(100, "ReCon.JunDir %d  %f |  %d  %f |  %d  %f |  %d  %f |  %d  %f  \n", iN, sAct, inB.i, inB.s,
                   inA.i, inA.s, outB.i, outB.s, outA.i, outA.s);

    // The nearer of an entry and an exit coordinate: entered there (kind 1 at s_in, 2 at s_out).
    auto nearer = [&](const Cand &in, const Cand &out, bool ahead, Entry &e) {
        if (in.i < 0 && out.i < 0)
            return false;
        const bool takeIn = out.i < 0 || (in.i >= 0 && (ahead ? in.s <= out.s : in.s >= out.s));
        e = takeIn ? entryOf(tab, in.i, 1, request) : entryOf(tab, out.i, 2, request);
        return true;
    };
    Entry e{};
    if (lo == 1) {
        if (!nearer(inA, outA, true, e))
            return false;
        entries[nEntries++] = e;
        sStart = walkBack();
        drv->Jun = {request, e.index, e.kind, request};
        return true;
    }
    const auto &stored = drv->Jun;
    if (stored.Index >= 0 && stored.Index < count && stored.Kind != 0)
        entries[nEntries++] = entryOf(tab, stored.Index, stored.Kind, stored.Dir);
    bool found;
    if (inB.i >= 0 && inA.i >= 0 && inB.i == inA.i + 1) {
        e = entryOf(tab, inB.i, 1, request);
        found = true;
    } else {
        found = nearer(inB, outB, false, e);
    }
    if (found) {
        entries[nEntries++] = e;
        drv->Jun = {request, e.index, e.kind, -request};
    }
    if (nEntries == 0)
        return false;
    sStart = entries[0].sCross - 100.0;
    return true;
}

// The crossing of one entry written into the new list: the new list turns at the cutting point of
// its pass with the branch's pass and continues on the branch.
void rewriteEntry(tKVTDrv *drv, NewList &nl, const Entry &e)
{
    const tKVTDrvRoad &r = drv->Road;
    const int n = r.nCourse;
    int ic = nl.isNew[KVTDrv_Locate(r.s, n, e.sCross)];
    int u = KVTDrv_Locate(r.s, n, e.sDir);
    if (ic < 0 || ic >= nl.cnt)
        return;

    // The nearest pair of points of the two passes.
    auto d = [&](int uu, int cc) {
        return std::max(kFloor, std::hypot((double)r.x[uu] - nl.x[cc], (double)r.y[uu] - nl.y[cc]));
    };
    bool settled = false;
    for (int pass = 1; pass <= 20; pass++) {
        const double before = d(u, ic);
        moveWhileFalling(u, n - 1, [&](int k) { return d(k, ic); });
        moveWhileFalling(ic, nl.cnt - 1, [&](int k) { return d(u, k); });
        if (!(d(u, ic) < before)) {
            settled = pass < 20;
            break;
        }
    }
    if (!settled) {
        KVTDrv_ThrowEx(401, "Cannot find Junction point (s_Cross = %f, s_Dir = %f .", e.sCross, e.sDir);
        KVTDrv_ReportEnd(drv, 400, "KVTDrv_JunctionPoint");
    }
    if (ic <= 2)
        return; // a crossing within the first points of the list is not rewritten
    u = std::min(u, n - 2);

    double jx, jy;
    int side, ahead;
    if (KVTDrv_GetCuttingPoint(drv, nl.x, nl.y, r.x, r.y, ic - 1, u, &jx, &jy, &side, &ahead) != 0)
        return;
    int uSide = u;
    for (int k = 1; side == 0 && k <= 10 && u + k <= n - 2; k++) {
        double tx, ty;
        int ts, ta;
        if (KVTDrv_GetCuttingPoint(drv, nl.x, nl.y, r.x, r.y, ic - 1, u + k, &tx, &ty, &ts, &ta) == 0 && ts != 0) {
            jx = tx;
            jy = ty;
            side = ts;
            ahead = ta;
            uSide = u + k;
        }
    }
    int m, k;
    if (side == 0) {
        m = 0;
        k = u - 1 + ahead;
    } else {
        m = side * e.dir;
        k = m == 1 ? uSide + ahead : uSide - 1 + ahead;
    }
    k = std::clamp(k, 0, n - 1);

    // The crossing: the point before it pushed out to the road width, the point after it on the
    // branch side, both with wider corridors.
    auto unit = [](double vx, double vy, double &ux, double &uy) {
        const double len = std::max(kFloor, std::hypot(vx, vy));
        ux = vx / len;
        uy = vy / len;
    };
    double ux, uy;
    const double W = (double)r.WidthLeft[k] + r.WidthRight[k];
    unit(nl.x[ic - 1] - jx, nl.y[ic - 1] - jy, ux, uy);
    nl.x[ic - 1] = (float)(jx + W * ux);
    nl.y[ic - 1] = (float)(jy + W * uy);
    nl.wl[ic - 1] *= 1.5f;
    nl.wr[ic - 1] *= 1.5f;
    nl.s[ic - 1] = (float)(nl.s[ic - 2] + nl.dist(ic - 1, ic - 2));
    const double half = ((double)nl.wl[ic - 1] + nl.wr[ic - 1]) / 2.0;
    unit(jx - r.x[k], jy - r.y[k], ux, uy);
    nl.x[ic] = (float)(jx - half * ux);
    nl.y[ic] = (float)(jy - half * uy);
    nl.wl[ic] = r.WidthLeft[k] * 1.5f;
    nl.wr[ic] = r.WidthRight[k] * 1.5f;
    nl.s[ic] = (float)(nl.s[ic - 1] + nl.dist(ic, ic - 1));
    nl.isNew[k] = ic;
    nl.dirNew[ic] = m;

    // On along the branch.
    int last = ic;
    for (int j = ic + 1, o = k + m; j < n - 1 && o < n && o > 1; j++, o += m) {
        nl.x[j] = r.x[o];
        nl.y[j] = r.y[o];
        nl.wl[j] = r.WidthLeft[o];
        nl.wr[j] = r.WidthRight[o];
        nl.s[j] = (float)(nl.s[j - 1] + nl.dist(j, j - 1));
        nl.isNew[o] = j;
        nl.dirNew[j] = m;
        last = j;
    }
    nl.cnt = last + 1;
}

// Points run against the old order get their corridor's sides exchanged (and the reference line's
// offset); gaps over 11 m get points between, points closer than 0.5 m go, and so do points the
// course would turn back at by more than 90 degrees. The spacing pass reads the list front to back
// into `out` (so a removal or insertion costs only its own point); remap takes each point's index to
// its index in `out`, a removed point to the point after it. At the capacity the list ends there.
void cleanUp(tKVTDrv *drv, NewList &nl, NewList &out, int *remap)
{
    const double k = drv->LaneLineCoef;
    if (std::fabs(k) < 1.001) {
        for (int i = 2; i <= nl.cnt - 2; i++) {
            if (nl.dirNew[i] != -1)
                continue;
            double dx, dy;
            if (nl.dirNew[i + 1] == -1) {
                dx = (double)nl.x[i] - nl.x[i + 1];
                dy = (double)nl.y[i] - nl.y[i + 1];
            } else {
                dx = (double)nl.x[i - 2] - nl.x[i - 1];
                dy = (double)nl.y[i - 2] - nl.y[i - 1];
            }
            const double len = std::max(kFloor, std::hypot(dx, dy));
            const double shift = k * ((double)nl.wl[i] + nl.wr[i]);
            nl.x[i] = (float)(nl.x[i] - shift * dy / len);
            nl.y[i] = (float)(nl.y[i] + shift * dx / len);
            std::swap(nl.wl[i], nl.wr[i]);
        }
    }
    if (nl.cnt < 4)
        return;

    int &w = out.cnt;
    w = 0;
    auto put = [&](int i) {
        out.s[w] = nl.s[i];
        out.x[w] = nl.x[i];
        out.y[w] = nl.y[i];
        out.wl[w] = nl.wl[i];
        out.wr[w] = nl.wr[i];
        out.dirNew[w] = nl.dirNew[i];
        remap[i] = w++;
    };
    auto dropTurnBacks = [&] {
        for (int tries = 0; w - 1 >= 3 && tries < 100 && KVTDrv_CalcAngle(out.x, out.y, w - 1) > 1.57079628; tries++) {
            out.copyPoint(w - 2, w - 1); // the point before goes
            w--;
        }
    };
    put(0);
    put(1);
    int i = 2;
    for (; i <= nl.cnt - 2 && w < out.cap; i++) {
        double d;
        while ((d = std::hypot((double)out.x[w - 1] - nl.x[i], (double)out.y[w - 1] - nl.y[i])) > 11.0 && w < out.cap) {
            const int a = w - 1;
            out.s[w] = (out.s[a] + nl.s[i]) / 2.0f;
            out.x[w] = (out.x[a] + nl.x[i]) / 2.0f;
            out.y[w] = (out.y[a] + nl.y[i]) / 2.0f;
            out.wl[w] = (out.wl[a] + nl.wl[i]) / 2.0f;
            out.wr[w] = (out.wr[a] + nl.wr[i]) / 2.0f;
            out.dirNew[w] = out.dirNew[a];
            w++;
            dropTurnBacks();
        }
        if (w >= out.cap)
            break;
        if (d < 0.5) {
            remap[i] = w;
            continue;
        }
        put(i);
        dropTurnBacks();
        remap[i] = w - 1;
    }
    if (i == nl.cnt - 1 && w < out.cap)
        put(i++);
    for (; i < nl.cnt; i++)
        remap[i] = w - 1; // beyond the capacity: the last point kept
    for (int o = 0; o < nl.cap; o++)
        nl.isNew[o] = std::clamp(remap[std::clamp(nl.isNew[o], 0, nl.cnt - 1)], 0, w - 1);
    std::swap(nl.s, out.s);
    std::swap(nl.x, out.x);
    std::swap(nl.y, out.y);
    std::swap(nl.wl, out.wl);
    std::swap(nl.wr, out.wr);
    std::swap(nl.dirNew, out.dirNew);
    nl.cnt = w;
}

// The lists' coordinates follow their road points into the new list.
void mapList(const tKVTDrvRoad &r, const NewList &nl, int nList, float *s)
{
    for (int e = 0; e < nList; e++) {
        const int o = KVTDrv_Locate(r.s, r.nCourse, s[e]);
        s[e] = nl.s[std::clamp(nl.isNew[o], 0, nl.cnt - 1)];
    }
}

// Drops the entries below `shift`, moves the rest by it and cuts the list to at most `maxN`
// entries. False when memory ran out (the list is then empty).
bool rebaseList(SListRef l, double shift, int maxN)
{
    int first = 0;
    while (first < l.n && l.s[first] < shift)
        first++;
    for (int e = first; e < l.n; e++)
        l.s[e] = (float)(l.s[e] - shift);
    const int kept = std::min(l.n - first, maxN);
    if (first == 0 && kept == l.n)
        return true;
    return setList(l, kept, l.s + first, l.v + first);
}

} // namespace

extern "C" {

int KVTDrv_GetCuttingPoint(tKVTDrv *drv, const float *xA, const float *yA, const float *xB, const float *yB, int iA,
                           int iB, double *xc, double *yc, int *side, int *ahead)
{
    const double ax0 = xA[iA], ay0 = yA[iA], dAx = (double)xA[iA + 1] - ax0, dAy = (double)yA[iA + 1] - ay0;
    const double bx0 = xB[iB], by0 = yB[iB], dBx = (double)xB[iB + 1] - bx0, dBy = (double)yB[iB + 1] - by0;
    const double lenA = std::hypot(dAx, dAy), lenB = std::hypot(dBx, dBy);
    if (lenA < kFloor && lenB < kFloor) {
        KVTDrv_ThrowEx(400, "Identical points.");
        KVTDrv_ReportEnd(drv, 400, "KVTDrv_GetCutPoint");
        return 1;
    }
    // A's direction; a point-like A borrows B's (the segments then count as parallel).
    const double ux = lenA >= kFloor ? dAx / lenA : dBx / lenB, uy = lenA >= kFloor ? dAy / lenA : dBy / lenB;
    auto along = [&](double px, double py) { return (px - ax0) * ux + (py - ay0) * uy; };
    auto across = [&](double px, double py) { return ux * (py - ay0) - uy * (px - ax0); };
    const double along0 = along(bx0, by0), along1 = along(bx0 + dBx, by0 + dBy);
    const double across0 = across(bx0, by0), across1 = across(bx0 + dBx, by0 + dBy);
    const double dAlong = along1 - along0, dAcross = across1 - across0;
    double t;
    if (std::fabs(dAlong) < kFloor)
        t = along0;
    else if (std::fabs(dAcross / dAlong) < kFloor)
        t = lenA / 2.0; // parallel: the middle of A
    else
        t = along0 - across0 * dAlong / dAcross;
    *xc = ax0 + ux * t;
    *yc = ay0 + uy * t;
    *side = dAcross > 0.0 ? 1 : (dAcross < 0.0 ? -1 : 0);
    *ahead = (dAcross > 0.0 && across0 > 0.0) || (dAcross <= 0.0 && across0 < 0.0) ? 0 : 1;
    return 0;
}

void KVTDrv_Junction(tKVTDrv *drv)
{
    tKVTDrvRoad &r = drv->Road;
    const int n = r.nCourse;
    if (drv->Junction.No <= 0 || n < 4 || r.s == nullptr)
        return;
    Entry entries[KVTDRV_NJUNCTION + 1];
    int nEntries;
    double sStart = 0.0, sAct;
    int lo;
    if (!chooseEntries(drv, entries, nEntries, sStart, sAct, lo))
        return;
    for (int i = 0; i < nEntries; i++)
        KVTDrv_ThrowEx(100, "ReCon.JunDir sact=%f lo=%d   dir=%d  Dir=%d s_Cross=%f s_Dir=%f s_anf=%f\n", sAct, lo,
                       drv->Jun.Request, entries[i].dir, entries[i].sCross, entries[i].sDir, sStart);
    drv->Th.s = sStart;
    drv->LapDriving = drv->Junction.LapDriving;

    drvlib::CountedArray<float> s(n), x(n), y(n), wl(n), wr(n);
    drvlib::CountedArray<int> isNew(n), dirNew(n);
    drvlib::CountedArray<float> cs(n), cx(n), cy(n), cwl(n), cwr(n); // the list after its clean-up
    drvlib::CountedArray<int> cdir(n), remap(n);
    const struct {
        bool ok;
        const char *name;
    } work[] = {{(bool)s, "s_new"},          {(bool)x, "x_new"},           {(bool)y, "y_new"},
                {(bool)wl, "WidthLeft_new"}, {(bool)wr, "WidthRight_new"}, {(bool)isNew, "is_new"},
                {(bool)dirNew, "dir_new"}};
    for (const auto &w : work)
        if (!w.ok) {
            KVTDrv_ThrowEx(401, "Cannot allocate r->%s (I).", w.name);
            KVTDrv_ReportEnd(drv, 401, "KVTDrv_Junction");
            return;
        }
    if (!(cs && cx && cy && cwl && cwr && cdir && remap)) {
        KVTDrv_ThrowEx(401, "Cannot allocate r->s_new (II).");
        KVTDrv_ReportEnd(drv, 401, "KVTDrv_Junction");
        return;
    }
    NewList nl{s.get(), x.get(), y.get(), wl.get(), wr.get(), isNew.get(), dirNew.get(), n, n};
    std::copy(r.s, r.s + n, nl.s);
    std::copy(r.x, r.x + n, nl.x);
    std::copy(r.y, r.y + n, nl.y);
    std::copy(r.WidthLeft, r.WidthLeft + n, nl.wl);
    std::copy(r.WidthRight, r.WidthRight + n, nl.wr);
    for (int i = 0; i < n; i++) {
        nl.isNew[i] = i;
        nl.dirNew[i] = 1;
    }

    for (int i = 0; i < nEntries; i++)
        rewriteEntry(drv, nl, entries[i]);
    NewList out{cs.get(), cx.get(), cy.get(), cwl.get(), cwr.get(), nullptr, cdir.get(), 0, n};
    cleanUp(drv, nl, out, remap.get());
    if (nl.cnt < 4)
        return;

    // A course that starts far into the list begins at its start coordinate.
    int first = 0;
    double shift = 0.0;
    if (sStart > 1000.0) {
        while (first < nl.cnt - 1 && nl.s[first] < sStart)
            first++;
        shift = nl.s[first];
    }
    const int cnt = nl.cnt - first;

    // Fresh arrays of the new count first, so that a failure leaves the road as it was; weights and
    // flags keep their values.
    float *ns = newCopy(nl.s + first, cnt), *nx = newCopy(nl.x + first, cnt), *ny = newCopy(nl.y + first, cnt);
    float *nwl = newCopy(nl.wl + first, cnt), *nwr = newCopy(nl.wr + first, cnt), *nw = newCopy(r.w, cnt);
    int *nflags = newCopy(r.PointFlags, cnt);
    if (!(ns && nx && ny && nwl && nwr && nw && nflags)) {
        for (float **a : {&ns, &nx, &ny, &nwl, &nwr, &nw})
            freeArray(*a, cnt);
        freeArray(nflags, cnt);
        KVTDrv_ThrowEx(401, "Cannot allocate r->s (II).");
        KVTDrv_ReportEnd(drv, 401, "KVTDrv_Junction");
        return;
    }
    for (int i = 0; i < cnt; i++)
        ns[i] = (float)(ns[i] - shift);

    mapList(r, nl, r.nZPos, r.sZPos);
    mapList(r, nl, r.LatInc.n, r.LatInc.s);
    mapList(r, nl, r.SpeedLim.n, r.SpeedLim.s);
    bool ok = rebaseList(zpos(r), shift, cnt);
    ok = rebaseList(ref(r.LatInc), shift, cnt) && ok;
    ok = rebaseList(ref(r.SpeedLim), shift, cnt) && ok;
    if (!ok) {
        KVTDrv_ThrowEx(401, "Cannot allocate r->sZPos (II).");
        KVTDrv_ReportEnd(drv, 401, "KVTDrv_Junction");
    }
    if (first > 0)
        drv->Th.s = sStart - shift;

    for (float **a : {&r.s, &r.x, &r.y, &r.WidthLeft, &r.WidthRight, &r.w})
        freeArray(*a, n);
    freeArray(r.PointFlags, n);
    r.s = ns;
    r.x = nx;
    r.y = ny;
    r.WidthLeft = nwl;
    r.WidthRight = nwr;
    r.w = nw;
    r.PointFlags = nflags;
    r.nCourse = cnt;
    r.roadlen = r.s[cnt - 1];
}

void KVTDrv_AddPoints(tKVTDrv *drv, float **sList, float **vList, int *count, double lapLength)
{
    const tKVTDrvRoad &r = drv->Road;
    int n = *count;
    if (n < 2 || r.nCourse < 1 || r.iLapStart < 0 || r.iLapEnd >= r.nCourse || r.iLapStart > r.iLapEnd)
        return;
    const double sStartLap = r.s[r.iLapStart], sEndLap = r.s[r.iLapEnd], sLast = r.s[r.nCourse - 1];
    float *s = *sList, *v = *vList;
    int i = 0;
    while (i < n && !(s[i] > sStartLap))
        i++;
    int j = n - 1;
    while (j >= 0 && !(s[j] < sEndLap))
        j--;
    if (i >= n || j < i || !(lapLength > 0.0))
        return;

    int capS = n, capV = n;
    for (int src = i;; src++) {
        const double sNew = s[src] + lapLength;
        if (!(sNew <= sLast))
            break;
        if (n == capS && resizeArray(s, capS, capS + 500))
            capS += 500;
        if (n == capV && resizeArray(v, capV, capV + 500))
            capV += 500;
        if (n == capS || n == capV) {
            KVTDrv_ThrowEx(401, "Not enough memory for the laps of a list (n=%d).", n);
            KVTDrv_ReportEnd(drv, 401, "KVTDrv_AddPoints");
            break;
        }
        s[n] = (float)sNew;
        v[n] = v[src];
        n++;
    }
    resizeArray(s, capS, n); // cut to the final count
    resizeArray(v, capV, n);
    *sList = s;
    *vList = v;
    *count = n;
    for (int k = 0; k + 1 < n; k++)
        if ((double)s[k + 1] - s[k] < 0.1) {
            KVTDrv_ThrowEx(200, "Internal Error: Ds too small at point %d: %f - %f = %f .", k, (double)s[k + 1],
                           (double)s[k], (double)s[k + 1] - s[k]);
            KVTDrv_ThrowEx(10, "Function: KVTDrv_AddPoints");
        }
}

} // extern "C"
