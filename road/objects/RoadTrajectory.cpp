// RoadTrajectory.cpp - trajectories of barriers and road markings: the lateral position of an
// offset-defined object, copying splines into cubic pieces, building the trajectory list of an
// object from its polyline, its spline or samples along its line, and evaluating a trajectory in
// the plane and on the road surface.
#include "RoadSensorObjInternal.h"
#include "Vec3.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace roadlib;

// Tolerance for comparing a parameter with the knots, and the length below which a lateral vector
// is not normalised.
constexpr double eps = 1e-9;
// Samples of one trajectory piece; more would only come from a step far below any use.
constexpr int maxSamples = 1000000;

using Pt = double[2];

// Releases the pieces but not the trajectory itself, which is an element of a list's array. The
// null pointer lets the entry be freed again or filled anew.
void freeTrajectory(tRoadTrajectory &t)
{
    free(t.pieces);
    t.pieces = nullptr;
    t.nPieces = 0;
}

// Room for the list to hold count trajectories (the array doubles, new entries zeroed).
bool listRoom(tRoadTrajectoryList *list, int count)
{
    if (count <= list->capacity && list->trj)
        return true;
    // Starts at 4 and doubles, so asking for 9 gives 16. Zeroed entries matter because
    // cpSpline2Trj reallocates whatever pieces pointer it finds. The array may move, so references
    // to trajectories must be taken after this call.
    int cap = list->capacity > 0 ? list->capacity : 4;
    while (cap < count)
        cap *= 2;
    auto *grown =
        static_cast<tRoadTrajectory *>(roadMemRecalloc(list->trj, list->capacity, cap, sizeof(tRoadTrajectory)));
    if (!grown)
        return false;
    list->trj = grown;
    list->capacity = cap;
    return true;
}

// The list is cut to count trajectories, the ones behind freed.
void listCut(tRoadTrajectoryList *list, int count)
{
    // The freed entries keep a null pieces pointer and so can be reused. A count at or above the
    // present one changes nothing.
    for (int i = count; i < list->count; ++i)
        freeTrajectory(list->trj[i]);
    if (count < list->count)
        list->count = count;
}

void listSum(tRoadTrajectoryList *list)
{
    list->length = 0.0;
    for (int i = 0; i < list->count; ++i)
        list->length += list->trj[i].length;
}

// The array is shrunk to its trajectories.
void listShrink(tRoadTrajectoryList *list)
{
    if (list->count == list->capacity || !list->trj)
        return;
    // An empty list is released outright instead of asking for a block of size zero.
    if (list->count == 0) {
        free(list->trj);
        list->trj = nullptr;
        list->capacity = 0;
        return;
    }
    auto *shrunk = static_cast<tRoadTrajectory *>(roadMemRealloc(list->trj, list->count, sizeof(tRoadTrajectory)));
    // If shrinking fails the larger array stays in use, which costs memory but is no error.
    if (shrunk) {
        list->trj = shrunk;
        list->capacity = list->count;
    }
}

} // namespace

namespace roadlib {

// Turns the object's offset into the t of the line at s. The offset is measured from a lane's
// middle or edge if the object refers to a lane, from the edge selected by tRef if it does not,
// and from the line itself where there is no link. It returns false, with t unwritten, when the
// link has no answer at s.
bool trackOffsetT(tRoad *road, const tRoadObj *lineObj, const tRoadSensorObj *obj, double s, double offset, double *t)
{
    auto *line = static_cast<const tRefLine *>(lineObj->data);
    int tRef = obj->type == ROAD_OBJ_ROADMARKING ? obj->p.marking.tRef : obj->p.barrier.tRef;
    int code = tRef;
    bool laneRef = false;
    tRoadObj *ref = obj->h.refId >= 0 ? roadGetObjEntry(road, obj->h.refId) : nullptr;
    if (ref && ref->type == ROAD_OBJ_LANE && ref->data) {
        auto *lane = static_cast<const tLane *>(ref->data);
        // The lane code carries the side in its sign and starts at 2: index 0 becomes -2 on side 1
        // and 2 otherwise, index 1 becomes -3 or 3.
        code = lane->side == 1 ? -(lane->index + 2) : lane->index + 2;
        laneRef = true;
    }
    if (!line->link) {
        *t = offset;
        return true;
    }
    double w = 0.0, tc = 0.0;
    if (roadLinkGetLatRefWT(line->link, code, &w, &tc, nullptr, s) < 0)
        return false;
    // With a lane, tRef picks the lower edge, the middle or the upper edge. For a middle at 5.25,
    // a width of 3.5 and an offset of 0.1 the results are 3.6, 5.35 and 7.1.
    if (laneRef)
        *t = tRef == 0 ? tc + offset : (tRef < 0 ? tc - w / 2 + offset : tc + w / 2 + offset);
    else
        *t = code < 0 ? tc - w / 2 + offset : tc + w / 2 + offset;
    return true;
}

} // namespace roadlib

namespace {

double objectOffset(const tRoadSensorObj *obj)
{
    return obj->type == ROAD_OBJ_ROADMARKING ? obj->p.marking.t : obj->p.barrier.t;
}

int objectInterpolation(const tRoadSensorObj *obj)
{
    return obj->type == ROAD_OBJ_ROADMARKING ? obj->p.marking.interpolation : obj->p.barrier.interpolation;
}

// One sampled trajectory over [a, b] of the line at the object's track; false for a failed
// spline. endDirs: the spline's end derivatives follow the line's directions.
int sampleTrajectory(tRoad *road, const tRoadObj *lineObj, const tRoadSensorObj *obj, double a, double b, double step,
                     bool endDirs, tRoadTrajectory *trj)
{
    auto *line = static_cast<const tRefLine *>(lineObj->data);
    double span = b - a;
    // The count is checked as a double before the cast, since a huge quotient would not fit an
    // int; the negated comparison also refuses NaN.
    double nReal = std::floor(span / step);
    if (!(nReal < maxSamples))
        return -1;
    // At least five samples describe even a short piece. A span of 10 with step 0.5 gives 20
    // samples, a span of 1 gives 2 and is raised to 5. Both ends are sampled, so the spacing is
    // span / (n - 1), for the first example about 0.53.
    int n = std::max(5, static_cast<int>(nReal));
    std::vector<double> pts;
    pts.reserve(2 * static_cast<size_t>(n));
    double dir0[2] = {0, 0}, dir1[2] = {0, 0};
    bool have0 = false, have1 = false;
    for (int k = 0; k < n; ++k) {
        // The last sample is set to b itself, so rounding cannot push it past the end of the
        // range.
        double s = k == n - 1 ? b : a + k * span / (n - 1);
        double t = 0.0;
        // A sample without a lateral position or a point in the plane is left out, and the spline
        // runs through the remaining ones.
        if (!trackOffsetT(road, lineObj, obj, s, objectOffset(obj), &t))
            continue;
        const double st[2] = {s, t};
        double xy[2], d[2];
        if (roadRefLineST2XY(road, line, st, xy, d, 0) < 0)
            continue;
        pts.push_back(xy[0]);
        pts.push_back(xy[1]);
        if (k == 0) {
            memcpy(dir0, d, sizeof(d));
            have0 = true;
        }
        if (k == n - 1) {
            memcpy(dir1, d, sizeof(d));
            have1 = true;
        }
    }
    int m = static_cast<int>(pts.size() / 2);
    // The flat x, y list is handed over as point pairs. An end direction is passed only if the
    // very first or very last sample succeeded; otherwise null stands for it.
    tRoadSpline2D *spline =
        endDirs ? Spline2DNew(m, reinterpret_cast<const Pt *>(pts.data()), 2, 1, nullptr, have0 ? dir0 : nullptr,
                              have1 ? dir1 : nullptr)
                : Spline2DNew(m, reinterpret_cast<const Pt *>(pts.data()), 0, 1, nullptr, nullptr, nullptr);
    if (!spline)
        return -1;
    // The pieces are copied into memory owned by the trajectory, so the spline can be deleted at
    // once.
    int rv = cpSpline2Trj(spline, trj);
    Spline2DDelete(&spline);
    trj->s0 = obj->h.sMin;
    trj->s1 = obj->h.sMax;
    return rv;
}

// Makes one trajectory per polyline edge, so five vertices give four. Fewer than two vertices
// leave an empty list, which counts as success.
int buildFromPolyline(tRoadSensorObj *obj, tRoadTrajectoryList *list)
{
    const tRoadLineState &ls = obj->e.line;
    int n = ls.nPoly > 1 ? ls.nPoly - 1 : 0;
    listCut(list, 0);
    if (!listRoom(list, n))
        return -4;
    for (int i = 0; i < n; ++i) {
        tRoadTrajectory &t = list->trj[i];
        // Nothing leaks by overwriting the entry: the cut to zero has freed the old pieces, and
        // entries behind the count hold none.
        t = tRoadTrajectory{};
        t.pieces = static_cast<tRoadTrjPiece *>(roadMemCalloc(2, sizeof(tRoadTrjPiece)));
        if (!t.pieces)
            return -4;
        // The count follows the entries whose pieces exist, so after a failed allocation the list
        // can still be freed normally.
        list->count = i + 1;
        const double *p0 = ls.poly[i], *p1 = ls.poly[i + 1];
        double L = std::hypot(p1[0] - p0[0], p1[1] - p0[1]);
        tRoadTrjPiece &a = t.pieces[0], &e = t.pieces[1];
        // The straight line over [0, 1], rescaled to [0, L].
        double lineX[2] = {p0[0], p1[0] - p0[0]}, lineY[2] = {p0[1], p1[1] - p0[1]};
        a.u0 = 0.0;
        a.du = L;
        // Repeated vertices give a length of zero, and rescaling would divide by it. The piece
        // then stays at the point with zero slope. Otherwise (0, 0) to (3, 4) has L 5 and slopes
        // 0.6 and 0.8 per unit of length.
        if (L > 0.0) {
            RoadScalePolynom(1, lineX, a.x, L, 1.0);
            RoadScalePolynom(1, lineY, a.y, L, 1.0);
        } else {
            a.x[0] = p0[0];
            a.y[0] = p0[1];
        }
        // The closing entry marks the end knot. Its u0 is the upper limit that roadEvalTrajectory
        // checks against, while points up to the end are computed from the piece before it.
        e.u0 = L;
        e.x[0] = p1[0];
        e.y[0] = p1[1];
        e.x[1] = a.x[1];
        e.y[1] = a.y[1];
        t.nPieces = 2;
        t.flag = 1;
        t.length = L;
        t.s0 = obj->h.sMin;
        t.s1 = obj->h.sMax;
    }
    listSum(list);
    return 0;
}

int buildFromSpline(tRoad *road, const tRefLine *line, tRoadSensorObj *obj, tRoadTrajectoryList *list, double step)
{
    // Bounds the number of steps before the conversion; a NaN quotient is refused as well.
    if (!(Spline2DLength(obj->e.line.spline) / step < maxSamples))
        return -1;
    tRoadSpline2D *global = roadReflineSpline2GlobalSpline(line, obj->e.line.spline, step, 0.0);
    if (!global)
        return -1;
    (void)road;
    // An existing first entry is kept so that its piece array can be reused by the copy; entries
    // behind it are freed by the cut.
    if (list->count == 0 && !listRoom(list, 1)) {
        Spline2DDelete(&global);
        return -4;
    }
    listCut(list, 1);
    list->count = 1;
    int rv = cpSpline2Trj(global, &list->trj[0]);
    Spline2DDelete(&global);
    list->trj[0].s0 = obj->h.sMin;
    list->trj[0].s1 = obj->h.sMax;
    listSum(list);
    return rv;
}

// Offset-defined objects on a link: one trajectory per lane-section piece the object passes.
int buildAlongLink(tRoad *road, const tRoadObj *lineObj, tRoadSensorObj *obj, tRoadTrajectoryList *list, double step)
{
    auto *line = static_cast<const tRefLine *>(lineObj->data);
    listCut(list, 0);
    if (!listRoom(list, list->capacity > 0 ? list->capacity : 4))
        return -4;
    double start = obj->h.sMin, end = obj->h.sMax;
    bool first = true, done = false;
    for (const tLaneSection *ls = line->link->firstLS; ls && !done; ls = ls->next) {
        // The last entry of a section is not used as a piece of its own, so a section needs two
        // entries to contribute.
        if (ls->pieces.count < 2)
            continue;
        for (int e = 0; e + 1 < ls->pieces.count && !done; ++e) {
            auto *piece = reinterpret_cast<const tLSPiece *>(ls->pieces.elems[e]);
            // Entry positions are relative to their section and are turned into s of the line
            // here.
            double eStart = ls->start + piece->h.s, eEnd = ls->start + piece->h.sEnd;
            double a;
            // Pieces that end before the object are skipped, and the first trajectory starts at
            // the object's own start. For an object from 15 to 45 over pieces 0 to 20, 20 to 40
            // and 40 to 60, three trajectories result, meeting near 20 and 40.
            if (first) {
                if (eEnd < start)
                    continue;
                a = start;
            } else {
                // Inner ends are drawn in by 1e-7 so that no sample falls on the boundary shared
                // by two pieces, where the neighbour's widths might apply.
                a = eStart + 1e-7;
                // Reached when the object ends exactly where a piece ends: done is not set then,
                // and the next start already lies beyond the end. Later sections stop here in the
                // same way.
                if (a > end)
                    break;
            }
            double b;
            if (eEnd > end) {
                b = end;
                done = true;
            } else {
                b = eEnd - 1e-7;
            }
            first = false;
            // A piece of no length (the object starts where an entry ends) has no course.
            if (b - a <= 1e-6)
                continue;
            if (!listRoom(list, list->count + 1))
                return -4;
            // Taken after listRoom, because growing may have moved the array.
            tRoadTrajectory &t = list->trj[list->count];
            t = tRoadTrajectory{};
            int rv = sampleTrajectory(road, lineObj, obj, a, b, step, false, &t);
            // Only the unfinished trajectory is discarded. It was not counted yet, so the earlier
            // ones remain a valid list with a matching length.
            if (rv < 0) {
                freeTrajectory(t);
                listSum(list);
                return rv;
            }
            ++list->count;
        }
    }
    listSum(list);
    listShrink(list);
    return 1;
}

} // namespace

namespace roadlib {

// Releases the curve data and resets pointers and counts, so the state can be filled again. The
// trajectory list is kept; freeLineState removes that too.
void clearLineCurves(tRoadLineState &ls)
{
    free(ls.eval);
    ls.eval = nullptr;
    ls.nEval = 0;
    free(ls.poly);
    ls.poly = nullptr;
    ls.nPoly = 0;
    Spline2DDelete(&ls.spline);
}

void freeLineState(tRoadSensorObj *obj)
{
    clearLineCurves(obj->e.line);
    roadDeleteTrajectoryList(&obj->e.line.trj);
}

// Replaces the object's trajectories according to its interpolation: polyline edges for 1, the
// stored spline for 2, samples at the lateral offset for 0. Success is 0 or 1 depending on the
// path, so callers must test for a negative result and not for zero.
int buildTrajectories(tRoad *road, tRoadSensorObj *obj, double step)
{
    if (!obj || (obj->type != ROAD_OBJ_TRFBARRIER && obj->type != ROAD_OBJ_ROADMARKING) || !(step > 0.0))
        return -1;
    tRoadObj *lineObj = carrierLine(road, obj);
    if (!lineObj)
        return -1;
    auto *line = static_cast<const tRefLine *>(lineObj->data);
    tRoadLineState &ls = obj->e.line;
    int interp = objectInterpolation(obj);
    if (interp != 0 && interp != 1 && interp != 2)
        return -1;
    // Polylines are accepted for road markings and refused for barriers.
    if (interp == 1 && obj->type != ROAD_OBJ_ROADMARKING)
        return -1;
    if (interp == 2 && !ls.spline)
        return -1;
    // The list object is created once and refilled by later builds, so its array can be reused.
    if (!ls.trj) {
        ls.trj = static_cast<tRoadTrajectoryList *>(roadMemCalloc(1, sizeof(tRoadTrajectoryList)));
        if (!ls.trj)
            return -4;
    }
    if (interp == 1)
        return buildFromPolyline(obj, ls.trj);
    if (interp == 2)
        return buildFromSpline(road, line, obj, ls.trj, step);
    // On a link the course is split at the lane-section pieces. Without one a single trajectory
    // spans the whole object and its end directions follow the line.
    if (line->link)
        return buildAlongLink(road, lineObj, obj, ls.trj, step);
    if (!listRoom(ls.trj, 1))
        return -4;
    listCut(ls.trj, 1);
    ls.trj->count = 1;
    int rv = sampleTrajectory(road, lineObj, obj, obj->h.sMin, obj->h.sMax, step, true, &ls.trj->trj[0]);
    // Cutting to zero frees the pieces a failed attempt may have left behind.
    if (rv < 0) {
        listCut(ls.trj, 0);
        return rv;
    }
    listSum(ls.trj);
    return 1;
}

} // namespace roadlib

extern "C" {

// Both obj and lineObj may be null and are then looked up. Failure returns 0.0, which cannot be
// told from a real offset of zero; trackOffsetT reports the difference.
double roadGetTrackT(tRoad *road, const tRoadObj *lineObj, int objId, const tRoadSensorObj *obj, double s)
{
    if (!obj)
        obj = sensorOf(road, objId);
    if (!obj || (obj->type != ROAD_OBJ_ROADMARKING && obj->type != ROAD_OBJ_TRFBARRIER))
        return 0.0;
    if (!lineObj)
        lineObj = carrierLine(road, obj);
    double t = 0.0;
    if (!lineObj || !trackOffsetT(road, lineObj, obj, s, objectOffset(obj), &t))
        return 0.0;
    return t;
}

int cpSpline2Trj(const tRoadSpline2D *spline, tRoadTrajectory *trj)
{
    if (!trj)
        return -1;
    // Two knots are the least that form a piece. An unusable spline empties the trajectory, so no
    // old course survives a failed copy.
    if (!spline || spline->n < 2 || !spline->s) {
        freeTrajectory(*trj);
        return -1;
    }
    int n = spline->n;
    // The array is reused when the knot count is unchanged. The trajectory must therefore be
    // initialised before the first call, with pieces null or owned by it.
    if (trj->nPieces != n || !trj->pieces) {
        auto *pieces = static_cast<tRoadTrjPiece *>(roadMemRealloc(trj->pieces, n, sizeof(tRoadTrjPiece)));
        if (!pieces)
            return -4;
        trj->pieces = pieces;
        trj->nPieces = n;
    }
    // n knots give n - 1 cubic pieces, each in its own parameter starting at 0 at its knot; entry
    // n - 1 is the closing one.
    for (int i = 0; i + 1 < n; ++i) {
        tRoadTrjPiece &p = trj->pieces[i];
        p.u0 = spline->s[i];
        p.du = spline->s[i + 1] - spline->s[i];
        memcpy(p.x, spline->cx[i], sizeof(p.x));
        memcpy(p.y, spline->cy[i], sizeof(p.y));
    }
    const tRoadTrjPiece &prev = trj->pieces[n - 2];
    tRoadTrjPiece &last = trj->pieces[n - 1];
    double v = prev.du;
    // The closing entry holds the position and slope at the end of the last cubic, with higher
    // terms and du zero.
    last = tRoadTrjPiece{};
    last.u0 = spline->s[n - 1];
    last.x[0] = horner(prev.x, v);
    last.y[0] = horner(prev.y, v);
    last.x[1] = hornerSlope(prev.x, v);
    last.y[1] = hornerSlope(prev.y, v);
    // The length is the parameter of the last knot, so valid u values end at the length.
    trj->length = spline->s[n - 1];
    trj->flag = 1;
    return 0;
}

int roadEvalTrajectory(tRoad *, const tRoadTrajectory *trj, double xy[2], double tangent[2], double *curvature,
                       double u)
{
    if (!trj || !xy || trj->nPieces < 1 || !trj->pieces || std::isnan(u))
        return -1;
    const tRoadTrjPiece *p = trj->pieces;
    int n = trj->nPieces;
    double lastKnot = p[n - 1].u0;
    // Values up to eps beyond either end are accepted and evaluated with the adjoining piece;
    // anything farther out is refused.
    if (u < -eps || u > lastKnot + eps)
        return -1;
    int idx = -1;
    if (std::fabs(u - p[0].u0) <= eps) {
        idx = 0;
    } else if (std::fabs(u - lastKnot) <= eps) {
        // The end knot belongs to the last real cubic, not to the closing entry, which would lose
        // the second derivative and with it the curvature.
        idx = n >= 2 ? n - 2 : 0;
    } else {
        // Bisection for the piece that holds u. With knots 0, 5, 12, 20 and u 13, mid 1 is too
        // early, then mid 2 fits since 12 <= 13 < 20, and v becomes 1. A u within eps below a knot
        // goes to the piece that starts there.
        int lo = 0, hi = n - 1;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (p[mid].u0 <= u + eps && p[mid + 1].u0 - u > eps) {
                idx = mid;
                break;
            }
            if (p[mid].u0 - u > eps)
                hi = mid;
            else
                lo = mid + 1;
        }
        if (idx < 0)
            return -1;
    }
    const tRoadTrjPiece &q = p[idx];
    double v = u - q.u0;
    xy[0] = horner(q.x, v);
    xy[1] = horner(q.y, v);
    if (tangent) {
        double dx = hornerSlope(q.x, v);
        double dy = hornerSlope(q.y, v);
        double len = std::hypot(dx, dy);
        tangent[0] = len > 0.0 ? dx / len : 0.0;
        tangent[1] = len > 0.0 ? dy / len : 0.0;
        // Curvature comes from the same derivatives and is written only if a tangent is requested
        // too. It is positive where the course bends left, for instance 0.1 on a left-hand circle
        // of radius 10.
        if (curvature) {
            double ddx = 6.0 * q.x[3] * v + 2.0 * q.x[2], ddy = 6.0 * q.y[3] * v + 2.0 * q.y[2];
            *curvature = len > 0.0 ? (dx * ddy - dy * ddx) / (len * len * len) : 0.0;
        }
    }
    return 0;
}

int roadGeoEvalTrajectory(tRoad *road, const tRoadTrajectory *trj, double xyz[3], double normal[3], double tangent[3],
                          double lateral[3], double u, double *curvature)
{
    if (!xyz || !normal || !tangent || !lateral)
        return -1;
    double xy[2], t2[2];
    if (roadEvalTrajectory(road, trj, xy, t2, curvature, u) < 0)
        return -1;
    // The incoming xyz[2] is the height from which the surface is looked up; it is overwritten
    // with the surface point below.
    const double q[3] = {xy[0], xy[1], xyz[2]};
    double p[3], n[3];
    bool on = false;
    if (!surfaceBelow(road, q, p, n, &on))
        return -1;
    memcpy(xyz, p, sizeof(p));
    memcpy(normal, n, sizeof(n));
    // Lateral is normal x tangent, the tangent then turned into the surface.
    const double t[3] = {t2[0], t2[1], 0.0};
    double b[3], tt[3];
    // On a flat road, normal (0, 0, 1) and tangent (1, 0, 0) give the lateral (0, 1, 0), to the
    // left. On a slope with normal (-0.6, 0, 0.8) the lateral comes out as (0, 0.8, 0) and needs
    // normalising, and the tangent turns towards (0.8, 0, 0.6).
    vq::vec3::cross(n, t, b);
    vq::vec3::cross(b, n, tt);
    unitOrScaled(tt, 3);
    double bl = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    for (int k = 0; k < 3; ++k) {
        tangent[k] = tt[k];
        // A degenerate curve with a zero tangent has a zero lateral too, which is passed on as it
        // is instead of being divided by its length.
        lateral[k] = bl >= eps ? b[k] / bl : b[k];
    }
    return 0;
}

// Rebuilds the list even if one exists, unlike RoadGetTrackList, so trajectory pointers obtained
// earlier may become invalid.
int roadCreateSensorObjTrajectory(tRoad *road, int objId, double step)
{
    tRoadSensorObj *obj = sensorOf(road, objId);
    if (!obj)
        return -1;
    return buildTrajectories(road, obj, step);
}

void roadDeleteTrajectoryList(tRoadTrajectoryList **list)
{
    if (!list || !*list)
        return;
    tRoadTrajectoryList *l = *list;
    // Freeing up to count is enough because entries behind it hold no pieces.
    for (int i = 0; i < l->count; ++i)
        freeTrajectory(l->trj[i]);
    free(l->trj);
    free(l);
    *list = nullptr;
}

double roadTrajectoryListLen(const tRoadTrajectoryList *list, int mode, int *count, double **lengths)
{
    if (!list)
        return 0.0;
    double sum = 0.0;
    // The per-trajectory lengths are a convenience: if the allocation fails the sum is still
    // correct and the returned array is null.
    double *out = list->count > 0 ? static_cast<double *>(roadMemCalloc(list->count, sizeof(double))) : nullptr;
    for (int i = 0; i < list->count; ++i) {
        // Mode 1 adds up the s ranges on the reference line, other modes the lengths of the curves
        // themselves.
        double v = mode == 1 ? list->trj[i].s1 - list->trj[i].s0 : list->trj[i].length;
        sum += v;
        if (out)
            out[i] = v;
    }
    if (count)
        *count = list->count;
    // Ownership of the array passes to a caller that asks for it, who must free it; otherwise it
    // is released here. For a null list neither output is written.
    if (lengths)
        *lengths = out;
    else
        free(out);
    return sum;
}

} // extern "C"
