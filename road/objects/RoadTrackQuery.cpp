// RoadTrackQuery.cpp - the per-cycle line-track query: the handle follows the position, its
// slots are refreshed and their buffers brought up to date, and each track is cut where it
// leaves a clockwise field of view or an s-window. Also the single-object track functions.
#include "RoadTrackInternal.h"

#include <cmath>
#include <cstring>

namespace {

using namespace roadlib;

// Serves both as an absolute bound on an unnormalised cross product, where near-parallel counts as
// parallel, and as slack on the 0 to 1 parameter of a polygon edge.
constexpr double eps = 1e-9;

// P borrows the vertices of the query input, so a Poly must not outlive it. e[k] is the edge from
// vertex k to the next, the last one closing back to vertex 0; RoadGetTracks fills it for polygon
// queries and leaves it zero for an s-window.
struct Poly {
    const double (*P)[2];
    int n;
    double e[ROAD_TRACK_MAXPNT][2];
};

// Buffered points of a slot in order of increasing s, as seen through the ring.
struct Points {
    const tRoadTrackPoint *ring = nullptr;
    int first = 0;
    int m = 0;
    const tRoadTrackPoint &at(int i) const
    {
        // One subtraction is enough, since first is a ring index and i stays below m, which is at
        // most the ring size. With first 400, i 10 gives 410 and so ring index 6.
        const int k = first + i;
        return ring[k >= ROAD_TRACK_BUFPTS ? k - ROAD_TRACK_BUFPTS : k];
    }
    const double *p(int i) const { return at(i).xyz; }
    double s(int i) const { return at(i).s; }
};

// The output track being written; never more than its room.
struct Writer {
    tRoadTrack &t;
    void add(const double *p)
    {
        // The ring can hold more points than one returned track, so the points after the 200th in
        // order of s are dropped without an error.
        if (t.nPt >= ROAD_TRACK_OUTPTS)
            return;
        memcpy(t.Pt[t.nPt++], p, 3 * sizeof(double));
    }
};

double cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// The polygon is clockwise, so the interior lies to the right of each edge, where the product is
// positive. The product is the distance from the edge times the edge's length: for an edge 10 m
// long a point 0.05 m outside gives -0.5 and still counts as inside, one 0.2 m outside gives -2
// and does not.
bool inside(const Poly &poly, const double *q)
{
    for (int k = 0; k < poly.n; ++k) {
        double v = (q[0] - poly.P[k][0]) * poly.e[k][1] - (q[1] - poly.P[k][1]) * poly.e[k][0];
        // Outside once the product truncates below zero, i.e. from -1 down.
        if (v <= -1.0)
            return false;
    }
    return true;
}

// Crossing of segment A-B with edge k: parameter along the segment; false when parallel or
// outside the given ranges.
bool crossEdge(const Poly &poly, int k, const double *A, const double *B, double lamLo, double *lam)
{
    // Solves A + l * (B - A) = P + mu * e for both parameters. From A (-5, 5) to B (5, 5) against
    // the edge from (0, 0) to (0, 10), den is 100 and both cross products are 50, so l and mu are
    // 0.5 and the crossing is (0, 5).
    double dx = B[0] - A[0], dy = B[1] - A[1];
    double den = cross(dx, dy, poly.e[k][0], poly.e[k][1]);
    if (std::fabs(den) < eps)
        return false;
    double wx = poly.P[k][0] - A[0], wy = poly.P[k][1] - A[1];
    double l = cross(wx, wy, poly.e[k][0], poly.e[k][1]) / den;
    double mu = cross(wx, wy, dx, dy) / den;
    // lamLo moves both ends of the segment's range: 0 accepts exactly 0 to 1, -eps accepts a hair
    // beyond either end.
    if (l < lamLo || l > 1.0 - lamLo || mu < -eps || mu > 1.0 + eps)
        return false;
    *lam = l;
    return true;
}

void pointAt(const double *A, const double *B, double lam, double out[3])
{
    for (int k = 0; k < 3; ++k)
        out[k] = A[k] + lam * (B[k] - A[k]);
}

bool crossingOnSegment(const Poly &poly, const double *A, const double *B, bool exit, double out[3])
{
    // The vector points from the outside end to the inside end in both cases, so one sign test
    // serves entry and exit.
    double ox = exit ? A[0] - B[0] : B[0] - A[0], oy = exit ? A[1] - B[1] : B[1] - A[1];
    bool found = false;
    for (int k = 0; k < poly.n; ++k) {
        double c = cross(ox, oy, poly.e[k][0], poly.e[k][1]);
        // A negative product means the edge would be crossed in the opposite sense, so it cannot
        // be the boundary looked for. Near-parallel edges that pass here are refused by crossEdge.
        if (exit ? c < -eps : c < 0.0)
            continue;
        double lam = 0.0;
        if (!crossEdge(poly, k, A, B, 0.0, &lam))
            continue;
        pointAt(A, B, lam, out);
        found = true;
    }
    return found;
}

// Where the track crosses the boundary on segment A-B (A before B) passing from out to in
// (entry: A outside) or from in to out (exit: A inside); the last qualifying edge wins. A point
// counts as inside up to a whole square metre beyond an edge, so the crossing of such a point's
// segment may lie just off the segment: the point itself then stands for it.
void boundaryPoint(const Poly &poly, const double *A, const double *B, bool exit, double out[3])
{
    if (!crossingOnSegment(poly, A, B, exit, out))
        memcpy(out, exit ? A : B, 3 * sizeof(double));
}

// Writes at most one connected stretch per track, chosen by whether the first and last buffered
// points are inside. It needs at least two points, which the caller ensures by skipping slots with
// First equal to Last.
void clipPolygon(const Poly &poly, const Points &q, Writer &w)
{
    int m = q.m;
    bool in0 = inside(poly, q.p(0)), inM = inside(poly, q.p(m - 1));
    double X[3], Y[3];
    // With both ends inside the whole chain is copied; points in between are not tested.
    if (in0 && inM) {
        for (int i = 0; i < m; ++i)
            w.add(q.p(i));
        return;
    }
    // Starts inside and ends outside, so a step from in to out must exist. The first one ends the
    // output, and a later return into the polygon is not reported.
    if (in0) {
        bool cur = true;
        for (int i = 0; i + 1 < m; ++i) {
            const bool next = inside(poly, q.p(i + 1));
            const bool leaves = cur && !next;
            cur = next;
            if (!leaves)
                continue;
            boundaryPoint(poly, q.p(i), q.p(i + 1), true, X);
            for (int k = 0; k <= i; ++k)
                w.add(q.p(k));
            w.add(X);
            return;
        }
        return;
    }
    // The mirror case, searched from the far end: the output begins at the last entry into the
    // polygon and runs to the final point.
    if (inM) {
        for (int i = m - 2; i >= 0; --i) {
            if (inside(poly, q.p(i)))
                continue;
            boundaryPoint(poly, q.p(i), q.p(i + 1), false, X);
            w.add(X);
            for (int k = i + 1; k < m; ++k)
                w.add(q.p(k));
            return;
        }
        return;
    }
    int f = -1, l = -1;
    for (int i = 0; i < m && f < 0; ++i)
        if (inside(poly, q.p(i)))
            f = i;
    for (int i = m - 1; i >= 0 && l < 0; --i)
        if (inside(poly, q.p(i)))
            l = i;
    // Both end points are outside here, so once an inside point is found, f - 1 and l + 1 are
    // valid neighbours to cut against. Everything from f to l is copied, including points that lie
    // outside between them.
    if (f > 0 && l >= f && l + 1 < m) {
        boundaryPoint(poly, q.p(f - 1), q.p(f), false, X);
        boundaryPoint(poly, q.p(l), q.p(l + 1), true, Y);
        w.add(X);
        for (int k = f; k <= l; ++k)
            w.add(q.p(k));
        w.add(Y);
        return;
    }
    // No point inside: the first segment that passes through the polygon.
    for (int i = 0; i + 1 < m; ++i) {
        // Both start values lie outside the range of a valid parameter, so the first hit replaces
        // them both.
        double lamMin = 2.0, lamMax = -1.0;
        int hits = 0;
        for (int k = 0; k < poly.n; ++k) {
            double lam = 0.0;
            if (!crossEdge(poly, k, q.p(i), q.p(i + 1), -eps, &lam))
                continue;
            ++hits;
            lamMin = std::fmin(lamMin, lam);
            lamMax = std::fmax(lamMax, lam);
        }
        // A segment that passes through needs a way in and a way out. The smaller parameter is the
        // entry, the larger the exit, which keeps the output in order of s.
        if (hits < 2)
            continue;
        pointAt(q.p(i), q.p(i + 1), lamMin, X);
        pointAt(q.p(i), q.p(i + 1), lamMax, Y);
        w.add(X);
        w.add(Y);
        return;
    }
}

void atS(const Points &q, int a, int b, double s, double out[3])
{
    // Two points with the same s would divide by zero; point a is taken then. Height is
    // interpolated along with x and y.
    double ds = q.s(b) - q.s(a);
    pointAt(q.p(a), q.p(b), std::fabs(ds) > 0.0 ? (s - q.s(a)) / ds : 0.0, out);
}

void clipWindow(const tRoadTrackEval *ev, const tRoadTrackSlot &slot, double back, double ahead, const Points &q,
                Writer &w)
{
    const tRoadTrackRef &cur = ev->Cur;
    // A track on a neighbouring line matters only if the window reaches past that end of the
    // current line. On a line of 100 m at s 80 with Dir 1, ahead 50 reaches 130 and keeps the end
    // side, ahead 15 reaches 95 and drops it. With Dir 0 neither side is dropped here.
    if (slot.RefRec.Ref != cur.Ref) {
        double lenCur = static_cast<const tRefLine *>(cur.Ref->data)->length;
        if (cur.Dir == 1 && ((slot.Side == 1 && cur.s + ahead < lenCur) || (slot.Side == 0 && cur.s + back > 0.0)))
            return;
        if (cur.Dir == -1 && ((slot.Side == 1 && cur.s - back < lenCur) || (slot.Side == 0 && cur.s - ahead > 0.0)))
            return;
    }
    const tRoadTrackRef &R = slot.RefRec;
    double len = static_cast<const tRefLine *>(R.Ref->data)->length;
    // The window is laid out in the s of the track's own line. With S 50, back -10 and ahead 30 it
    // is 40 to 80 for Dir 1, 20 to 60 for Dir -1, and 20 to 80 when the direction is unknown,
    // where the larger reach is used both ways.
    double S = R.s, lower, upper;
    if (R.Dir == 1) {
        lower = S + back;
        upper = S + ahead;
    } else if (R.Dir == -1) {
        lower = S - ahead;
        upper = S - back;
    } else {
        double m = std::fmax(std::fabs(ahead), std::fabs(back));
        lower = S - m;
        upper = S + m;
    }
    lower = std::fmin(std::fmax(lower, 0.0), len);
    upper = std::fmin(std::fmax(upper, 0.0), len);
    // f is the first point at or after the lower bound, l the last one at or before the upper
    // bound. For points at 0, 10, 20, 30 and a window of 15 to 25 both are the point at 20.
    int m = q.m, f = -1, l = -1;
    for (int i = 0; i < m && f < 0; ++i)
        if (q.s(i) >= lower)
            f = i;
    for (int i = m - 1; i >= 0 && l < 0; --i)
        if (q.s(i) <= upper)
            l = i;
    // Nothing is returned when the buffer misses the window, nor when the window begins within the
    // last segment or ends within the first.
    if (f < 0 || f == m - 1 || l < 0 || l == 0)
        return;
    double lo[3], hi[3];
    bool hasLo = f > 0, hasHi = l + 1 < m;
    if (hasLo)
        atS(q, f - 1, f, lower, lo);
    if (hasHi)
        atS(q, l, l + 1, upper, hi);
    // No point lies in the window, so f is l + 1. The test above has left l at 1 or more and f
    // below m - 1, so both lo and hi have been set. Points at 0, 10, 20, 30 and a window of 12 to
    // 18 give f 2 and l 1.
    if (f > l) {
        // The whole window lies inside one segment.
        w.add(lo);
        w.add(hi);
        return;
    }
    if (f == l) {
        if (hasLo)
            w.add(lo);
        w.add(q.p(f));
        if (hasHi)
            w.add(hi);
        return;
    }
    for (int k = f; k <= l; ++k)
        w.add(k == f && hasLo ? lo : (k == l && hasHi ? hi : q.p(k)));
}

// From First round the ring to Last.
void bufferedPoints(const tRoadTrackSlot &slot, Points &q)
{
    q.ring = slot.Pt;
    q.first = slot.First;
    // Adding the ring size before the modulo keeps the difference positive after a wrap. First 400
    // and Last 3 give 7 + 1 = 8 points: 400 to 403, then 0 to 3.
    q.m = (slot.Last - slot.First + ROAD_TRACK_BUFPTS) % ROAD_TRACK_BUFPTS + 1;
}

const tRoadSensorObj *trackObject(tRoad *road, int id, const char *context)
{
    int type = RoadGetObjectType(road, id);
    if (type != ROAD_OBJ_ROADMARKING && type != ROAD_OBJ_TRFBARRIER) {
        roadErrMsg(road, -1, "%s: inavalid object type '%s'", context, RoadObjectType2Str(type));
        return nullptr;
    }
    return sensorOf(road, id);
}

// The type decides which parameter set is valid, so the object must have passed trackObject first.
// Callers use the result to refuse s relative to the reference line for anything but 0, the
// offset-defined kind.
int interpolationOf(const tRoadSensorObj *obj)
{
    return obj->type == ROAD_OBJ_ROADMARKING ? obj->p.marking.interpolation : obj->p.barrier.interpolation;
}

} // namespace

extern "C" {

// Returns -1 for unusable arguments and 0 otherwise, also when the position lies on no reference
// line and the result is empty. The handle is changed by each call, since slots and buffers carry
// over to the next one.
int RoadGetTracks(tRoadTrackEval *eval, const tRoadTrackIn *in, tRoadTracks *out)
{
    if (!eval || !in || !out || !(in->nPt == 1 || (in->nPt >= 3 && in->nPt <= ROAD_TRACK_MAXPNT)))
        return -1;
    // Only the returned tracks and their points are written: the whole list is ~120 KB and
    // clearing it each cycle cost more than the query itself.
    out->nTracks = 0;
    if (!trackLocate(eval, in->Pos))
        return 0;
    bool startSide = false, endSide = false;
    // The order matters: the slots are refreshed from the neighbour records, the active list is
    // then rebuilt, and only slots on that list get their points brought up to date.
    trackNeighbours(eval, &startSide, &endSide);
    trackRefreshSlots(eval, in->Pos[2]);
    trackTakeSlots(eval, startSide, endSide);
    for (int i = 0; i < eval->nActive; ++i)
        trackUpdatePoints(eval, eval->Track[eval->Active[i]]);
    Poly poly{in->Pt, in->nPt, {}};
    if (in->nPt > 1)
        for (int k = 0; k < poly.n; ++k) {
            const double *a = in->Pt[k], *b = in->Pt[k + 1 < poly.n ? k + 1 : 0];
            poly.e[k][0] = b[0] - a[0];
            poly.e[k][1] = b[1] - a[1];
        }
    Points q;
    for (int i = 0; i < eval->nActive; ++i) {
        const tRoadTrackSlot &slot = eval->Track[eval->Active[i]];
        // An unstarted buffer or a single point has no segment to cut.
        if (!slot.RefRec.Ref || slot.sFirst < 0.0 || slot.First == slot.Last)
            continue;
        // The next free output entry is written in place and counted only once it holds a point,
        // so a track that yields nothing leaves the entry to the next slot. The point count must
        // be reset first because the caller's old contents are still there.
        tRoadTrack &t = out->Track[out->nTracks];
        t.nPt = 0;
        Writer w{t};
        bufferedPoints(slot, q);
        if (in->nPt == 1)
            clipWindow(eval, slot, in->Pt[0][0], in->Pt[0][1], q, w);
        else
            clipPolygon(poly, q, w);
        if (t.nPt == 0)
            continue;
        t.ObjId = slot.ObjId;
        t.Width = slot.Width;
        t.Param = slot.Param;
        t.LineType = slot.LineType;
        t.AttrInt = slot.AttrInt;
        t.Reserved = 0;
        ++out->nTracks;
    }
    return 0;
}

int RoadGetTrackList(tRoad *road, int id, int relative, double *length, int *count, tRoadTrajectory **list)
{
    int rv = roadCheckObjId(road, "getting track length", id, -1);
    if (rv < 0)
        return rv;
    const tRoadSensorObj *obj = trackObject(road, id, "getting track length");
    if (!obj)
        return -1;
    if (relative && interpolationOf(obj) != 0)
        return roadErrMsg(road, -1,
                          "getting track length: respect to reference line only valid for tracks of type LK_Offset");
    // The list is built on first demand with a step of 0.5 and kept in the object, hence the cast.
    // The pointer returned through list refers to that stored array: the caller must not free it,
    // and a rebuild or deletion of the list invalidates it.
    auto *mut = const_cast<tRoadSensorObj *>(obj);
    if (!obj->e.line.trj && buildTrajectories(road, mut, 0.5) < 0) {
        // A half-built list would pass for a finished one at the next call, so it is removed.
        roadDeleteTrajectoryList(&mut->e.line.trj);
        return roadErrMsg(road, -1, "getting track length: failed to create tracklist");
    }
    const tRoadTrajectoryList *trj = obj->e.line.trj;
    if (length)
        *length = roadTrajectoryListLen(trj, relative ? 1 : 0, nullptr, nullptr);
    if (count)
        *count = trj->count;
    if (list)
        *list = trj->trj;
    return 0;
}

int RoadEvalTrack(tRoad *road, const tRoadTrackEvalReq *req, tRoadTrackEvalRes *res)
{
    if (!req || !res || roadCheckObjId(road, "evaluate track", req->objId, -1) < 0)
        return -1;
    const tRoadSensorObj *obj = trackObject(road, req->objId, "evaluate track");
    if (!obj)
        return -1;
    // Unlike RoadGetTrackList, this does not build a missing list; it has to exist before the
    // call.
    const tRoadTrajectoryList *list = obj->e.line.trj;
    if (!list)
        return -1;
    if (req->mode == 1 && interpolationOf(obj) != 0)
        return roadErrMsg(road, -1,
                          "evaluate track: respect to reference line only valid for tracks of type LK_Offset");
    if (req->trjIdx < 0 || req->trjIdx >= list->count)
        return roadErrMsg(road, -1, "evaluate track: invalid value '%d' for paramter 'id'", req->trjIdx);
    const tRoadTrajectory &trj = list->trj[req->trjIdx];
    if (req->mode == 0) {
        // The height hint travels in through xyz[2] and is replaced by the surface height on
        // success. After a failure it stays there, and the curvature may already be written.
        res->xyz[2] = req->value;
        return roadGeoEvalTrajectory(road, &trj, res->xyz, res->normal, res->tangent, res->lateral, req->s,
                                     &res->curvature);
    }
    tRoadObj *lineObj = carrierLine(road, obj);
    if (!lineObj)
        return -1;
    // The requested s counts from the start of the object's range: s0 120 and a request of 5
    // evaluate the line at 125.
    double s = trj.s0 + req->s;
    const double st[2] = {s, roadGetTrackT(road, lineObj, req->objId, obj, s)};
    double q[3], dir[2], p[3], n[3];
    bool onRoad = false;
    if (roadRefLineST2XY(road, static_cast<const tRefLine *>(lineObj->data), st, q, dir, 0) < 0)
        return -1;
    q[2] = req->value;
    if (!surfaceBelow(road, q, p, n, &onRoad))
        return -1;
    *res = tRoadTrackEvalRes{};
    // This mode yields a position and a normal; tangent, lateral and curvature stay zero from the
    // reset.
    memcpy(res->xyz, p, sizeof(p));
    memcpy(res->normal, n, sizeof(n));
    return 0;
}

} // extern "C"
