// RoadSensorObjUpdate.cpp - the builder's update pass over the sensor objects of one reference
// line (evaluated ranges, lateral offsets, world positions, splines, polylines, trajectories and
// validity) and the mirroring of their definitions when the link under them is reversed.
#include "RoadSensorObjInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using namespace roadlib;

constexpr double eps = 1e-9;
constexpr double trajectoryStep = 0.5;

using Pt = double[2];

// What a handler needs for one line; line is the data of lineObj, and the two must stay a pair.
struct Pass {
    tRoad *road;
    tRoadObj *lineObj;
    const tRefLine *line;
};

// World position of (s, t) on the line, on the road surface where it has one.
void worldPos(const Pass &ps, const double st[2], double out[3])
{
    double tangent[3], normal[3];
    if (roadRefLineObjectCalc3D(ps.road, ps.lineObj, st, out, tangent, nullptr, normal) == 0)
        return;
    double dir[2];
    roadRefLineST2XY(ps.road, ps.line, st, out, dir, 0);
}

// Only reports. The object stays out of use because updateList cleared its active flag before
// calling the handler, which returns without setting it.
void refuse(const Pass &ps, const char *what, int id)
{
    roadMsg(ps.road, 0, "%s %d ignored: invalid definition", what, id);
}

bool trackOffset(const Pass &ps, const tRoadSensorObj *obj, double s, double offset, double *t)
{
    return trackOffsetT(ps.road, ps.lineObj, obj, s, offset, t);
}

// Barriers and markings: range, lateral range, points, spline or polyline, trajectories.
void updateLine(const Pass &ps, tRoadSensorObj *obj)
{
    // Barriers and markings share this path and differ only in which parameter record is read.
    // Each early return leaves the object inactive; active is set only after range, positions and
    // curves are in place.
    bool marking = obj->type == ROAD_OBJ_ROADMARKING;
    const char *what = marking ? "roadmarking" : "traffic barrier";
    int id = obj->h.objId;
    double st0[2], st1[2];
    int nPoints = marking ? obj->p.marking.nPoints : obj->p.barrier.nPoints;
    // Without points the object must have a real length. With points only the start counts, as the
    // range then comes from the points themselves.
    if (!objectST(ps.road, obj, 0, 1, st0, st1) || (nPoints == 0 && st0[0] >= st1[0] - eps)) {
        refuse(ps, what, id);
        return;
    }
    tRoadObj *ref = obj->h.refId >= 0 ? roadGetObjEntry(ps.road, obj->h.refId) : nullptr;
    // A reference into the definition, so the reduction below is stored: on a lane, a tRef of 3
    // becomes 1 and -2 becomes -1, naming just the lane's edge.
    int &tRef = marking ? obj->p.marking.tRef : obj->p.barrier.tRef;
    if (ref && ref->type == ROAD_OBJ_LANE)
        tRef = tRef > 0 ? 1 : (tRef < 0 ? -1 : 0);
    double offset = marking ? obj->p.marking.t : obj->p.barrier.t;
    tRoadLineState &ls = obj->e.line;
    double L = ps.line->length;
    if (nPoints == 0) {
        double t0 = offset, t1 = offset;
        // If the offset rule fails at either end, both ends fall back to the plain offset, so one
        // end is never resolved differently from the other.
        if (!trackOffset(ps, obj, st0[0], offset, &t0) || !trackOffset(ps, obj, st1[0], offset, &t1))
            t0 = t1 = offset;
        obj->h.sMin = st0[0];
        obj->h.sMax = st1[0];
        // The lateral range is sorted, but the end positions keep their order: t0 = 3.5 and t1 = 2
        // give a range of 2 to 3.5, while pos is still taken at 3.5.
        ls.tMin = std::fmin(t0, t1);
        ls.tMax = std::fmax(t0, t1);
        clearLineCurves(ls);
        const double a[2] = {st0[0], t0}, b[2] = {st1[0], t1};
        worldPos(ps, a, obj->h.pos);
        worldPos(ps, b, ls.pos1);
    } else {
        const double(*points)[2] = marking ? obj->p.marking.points : obj->p.barrier.points;
        // Points are worked out here first, so one bad point ends the update before the stored
        // curves are touched.
        std::vector<double> ev(2 * static_cast<size_t>(nPoints));
        double sLo = 1e300, sHi = -1e300, tLo = 1e300, tHi = -1e300;
        // The points hang off the lateral reference of tRef (a lane's centre); an object on a
        // lane hangs off that lane, whose edge its sign-reduced tRef names.
        bool onLane = ref && ref->type == ROAD_OBJ_LANE;
        for (int i = 0; i < nPoints; ++i) {
            // Point stations count from the resolved start: a start at 20 and a point at 5 give s
            // = 25. Points need not be in order of s, which is why the range is gathered as
            // minimum and maximum.
            double s = st0[0] + points[i][0], r = 0.0;
            if (ps.line->link && !(onLane ? trackOffset(ps, obj, s, 0.0, &r) : latRefT(ps.line->link, tRef, s, &r)))
                return;
            double t = offset + r + points[i][1];
            // Points off the line leave the object invalid; so do those between the ends, which
            // would otherwise stretch its range and curves past the line.
            if (!(s >= 0.0 && s <= L) || !std::isfinite(t))
                return;
            ev[2 * i] = s;
            ev[2 * i + 1] = t;
            sLo = std::fmin(sLo, s);
            sHi = std::fmax(sHi, s);
            tLo = std::fmin(tLo, t);
            tHi = std::fmax(tHi, t);
        }
        free(ls.eval);
        ls.eval = static_cast<Pt *>(roadMemAlloc(nPoints, sizeof(Pt)));
        ls.nEval = ls.eval ? nPoints : 0;
        if (!ls.eval)
            return;
        memcpy(ls.eval, ev.data(), ev.size() * sizeof(double));
        // Both curve forms are dropped before either is built, since the interpolation may have
        // changed and the other form would be left over from the old definition.
        Spline2DDelete(&ls.spline);
        free(ls.poly);
        ls.poly = nullptr;
        ls.nPoly = 0;
        int &interp = marking ? obj->p.marking.interpolation : obj->p.barrier.interpolation;
        if (interp == 2) {
            ls.spline = Spline2DNew(nPoints, ls.eval, 0, marking ? 1 : 0, nullptr, nullptr, nullptr);
            if (!ls.spline)
                return;
        } else if (!marking) {
            // A barrier with points is usable only as a spline; with another interpolation it
            // stays inactive.
            return;
        } else {
            // For markings, whatever is not a spline is stored as interpolation 1 and becomes a
            // polyline in world coordinates, with one vertex per point.
            interp = 1;
            ls.poly = static_cast<Pt *>(roadMemAlloc(nPoints, sizeof(Pt)));
            if (!ls.poly)
                return;
            ls.nPoly = nPoints;
            for (int i = 0; i < nPoints; ++i) {
                double dir[2];
                if (roadRefLineST2XY(ps.road, ps.line, ls.eval[i], ls.poly[i], dir, 0) < 0)
                    return;
            }
        }
        obj->h.sMin = sLo;
        obj->h.sMax = sHi;
        ls.tMin = tLo;
        ls.tMax = tHi;
        worldPos(ps, ls.eval[0], obj->h.pos);
        worldPos(ps, ls.eval[nPoints - 1], ls.pos1);
    }
    obj->h.active = 1;
    // Only a list that already exists is rebuilt. If that fails the list is deleted, so no
    // trajectories of the old shape remain, and the object itself stays active.
    if (ls.trj && buildTrajectories(ps.road, obj, trajectoryStep) < 0)
        roadDeleteTrajectoryList(&ls.trj);
}

// Rows, strips and single objects: the range and the world position of the start.
// emptyRefused: a start not before the end is refused; otherwise only a start beyond it.
void updateRow(const Pass &ps, tRoadSensorObj *obj, const char *what, bool emptyRefused)
{
    double st0[2], st1[2];
    bool ok = objectST(ps.road, obj, 0, 1, st0, st1);
    // With both ends at 50 a tree strip is refused, while a row or single object is accepted as
    // one placed at 50. The slack lets rounding put the start slightly past the end.
    if (ok && emptyRefused)
        ok = st0[0] < st1[0] - eps;
    else if (ok)
        ok = st0[0] <= st1[0] + eps;
    if (!ok) {
        refuse(ps, what, obj->h.objId);
        return;
    }
    obj->h.sMin = st0[0];
    obj->h.sMax = st1[0];
    obj->t = st0[1];
    worldPos(ps, st0, obj->h.pos);
    obj->h.active = 1;
}

// The start of the definition is the painting's centre, and its length spreads evenly to both
// sides, cut at the line's ends. A painting of length 4 at s = 1 covers 0 to 3, while pos stays at
// the centre.
void updatePainting(const Pass &ps, tRoadSensorObj *obj)
{
    double st0[2], st1[2];
    if (!objectST(ps.road, obj, 0, 1, st0, st1)) {
        refuse(ps, "road painting", obj->h.objId);
        return;
    }
    double half = obj->p.painting.length / 2;
    obj->h.sMin = std::fmax(st0[0] - half, 0.0);
    obj->h.sMax = std::fmin(st0[0] + half, ps.line->length);
    obj->t = st0[1];
    worldPos(ps, st0, obj->h.pos);
    obj->h.active = 1;
}

void updateEdges(const Pass &ps, tRoadSensorObj *obj, const char *what)
{
    double st0[2], st1[2];
    const tLink *link = ps.line->link;
    // Borders exist only on a link, so a bridge or tunnel on a line without one is refused, as is
    // one without length.
    if (!link || !objectST(ps.road, obj, 0, 1, st0, st1) || st0[0] >= st1[0] - eps) {
        refuse(ps, what, obj->h.objId);
        return;
    }
    double L = ps.line->length;
    double s0 = std::fmax(st0[0], 0.0), s1 = std::fmin(st1[0], L);
    bool bridge = obj->type == ROAD_OBJ_BRIDGE;
    double m1 = bridge ? obj->p.bridge.margin1 : obj->p.tunnel.margin1;
    double m2 = bridge ? obj->p.bridge.margin2 : obj->p.tunnel.margin2;
    double a0 = bridge ? obj->p.bridge.angle0 : obj->p.tunnel.angle0;
    double a1 = bridge ? obj->p.bridge.angle1 : obj->p.tunnel.angle1;
    // A station where the borders cannot be found counts as width 0, so the other end decides the
    // maximum below.
    auto roadWidth = [&](double s) {
        double left = 0.0, right = 0.0;
        return roadLinkGetLRBorderT(link, &left, nullptr, &right, nullptr, s) == 0 ? left - right : 0.0;
    };
    tRoadEdgeState &es = obj->e.edge;
    // Margins plus the wider of the two ends: margins of 0.5 each with road widths 7 and 8 give 9.
    // Widths between the ends are not looked at.
    es.width = m1 + m2 + std::fmax(roadWidth(s0), roadWidth(s1));
    obj->h.sMin = s0;
    obj->h.sMax = s1;
    obj->t = 0.0;
    const double start[2] = {s0, 0.0};
    worldPos(ps, start, obj->h.pos);
    // Finds where a skewed end meets each road border. Both sides start out at s, so a side
    // without an intersection keeps a square end.
    auto edge = [&](double s, double angleDeg, double out[2]) {
        const double st[2] = {s, 0.0};
        double p[2], dir[2];
        out[0] = out[1] = s;
        if (roadRefLineST2XY(ps.road, ps.line, st, p, dir, 0) < 0)
            return;
        for (int side = 0; side < 2; ++side) {
            double at[2] = {s, 0.0};
            // Station and tolerance are passed by address, so each side gets fresh ones and cannot
            // inherit values from the side before.
            double tol = 0.0001;
            if (roadLinkGetSTAtLineBorderIntersection(ps.road, link, side, p, at, &tol, angleDeg * kDeg2Rad) == 0)
                out[side] = at[0];
        }
    };
    edge(s0, a0, es.edge0);
    edge(s1, a1, es.edge1);
    obj->h.active = 1;
}

// Handles the marked objects of one list; true when any was handled.
template <typename F> bool updateList(const Pass &ps, int kind, F handle)
{
    auto *line = static_cast<tRefLine *>(ps.lineObj->data);
    if (!line->items)
        return false;
    tRoadItemList &list = line->items[kind];
    bool any = false;
    for (int i = 0; i < list.count; ++i) {
        auto *obj = reinterpret_cast<tRoadSensorObj *>(list.items[i]);
        tRoadObj *entry = roadGetObjEntry(ps.road, obj->h.objId);
        if (!roadObjectNeedsUpdate(entry))
            continue;
        any = true;
        // Mounts keep their mark and active state here and leave both to their handler. For the
        // other kinds active is cleared first, so a handler that returns early leaves the object
        // invalid.
        if (kind != ROAD_ITEMS_MOUNT) {
            roadObjectUpdated(ps.road, entry);
            obj->h.active = 0;
        }
        handle(obj);
    }
    // The handlers change the ranges of the items. Sorting waits until the loop is done, because
    // moving items during it could skip some or handle them twice.
    if (any)
        roadItemListResortItems(&list);
    return any;
}

// Ends of a range definition swapped for the opposite direction of the line.
void swapEnds(double &s0, double &s1, int &r0, int &r1)
{
    // Ends measured from the same reference both move to its counterpart. With different
    // references only the values trade places: 10 and 20 become 20 and 10, and the references stay
    // where they are.
    if (r0 == r1) {
        int a = roadReverseLonRef(r0);
        if (a >= 0)
            r0 = r1 = a;
    }
    std::swap(s0, s1);
}

void reverseRef(int &ref)
{
    // A negative result means the reference has no counterpart, and it is kept.
    int r = roadReverseLonRef(ref);
    if (r >= 0)
        ref = r;
}

// The reference line itself (code 100) has no side to change.
void negateLateral(double &t, int &tRef)
{
    // An offset of 1.5 on reference 2 becomes -1.5 on reference -2; on code 100 only the offset
    // changes.
    t = -t;
    if (tRef != 100)
        tRef = -tRef;
}

double turnYaw(double yaw)
{
    // Adds half a turn while keeping a yaw from 0 up to 360 in that range: 30 gives 210 and 270
    // gives 90.
    return yaw < 180.0 ? yaw + 180.0 : yaw - 180.0;
}

// Rows and strips: to the other side, ends swapped.
template <typename T> void turnRow(T &r)
{
    negateLateral(r.t, r.tRef);
    swapEnds(r.s0, r.s1, r.s0Ref, r.s1Ref);
}

// Paintings and sign plates: to the other side, measured from the other end, turned round.
template <typename T> void turnPlate(T &r)
{
    negateLateral(r.t, r.tRef);
    // Only the reference changes, not the distance, as a plate has a single station and no ends to
    // swap.
    reverseRef(r.sRef);
    r.yaw = turnYaw(r.yaw);
}

// Bridges and tunnels: skews and margins change sides, ends swapped.
template <typename T> void turnEdges(T &r)
{
    // The skew of the start becomes that of the end and keeps its sign.
    std::swap(r.angle0, r.angle1);
    std::swap(r.margin1, r.margin2);
    swapEnds(r.s0, r.s1, r.s0Ref, r.s1Ref);
}

// Reads a definition, turns it and takes it over again.
void mirror(tRoad *road, tRoadSensorObj *obj)
{
    // Signs and lights are turned directly in the stored object and skip the record round trip
    // below.
    if (obj->type == ROAD_OBJ_TRFSIGN) {
        obj->p.sign.side = -obj->p.sign.side;
        obj->p.sign.orientation = -obj->p.sign.orientation;
        obj->t = -obj->t;
        return;
    }
    if (obj->type == ROAD_OBJ_TRFLIGHT) {
        obj->p.light.side = -obj->p.light.side;
        obj->p.light.orientation = -obj->p.light.orientation;
        obj->t = -obj->t;
        return;
    }
    tRoadSensorObjRecord rec;
    memset(&rec, 0, sizeof(rec));
    // Not shared, so texts and points are copies: the points can be changed in place without
    // touching the stored object, and the record has to be freed at the end.
    if (readSensorRecord(road, obj, &rec, false) < 0)
        return;
    switch (obj->type) {
    case ROAD_OBJ_MOUNT:
        negateLateral(rec.mount.t, rec.mount.tRef);
        reverseRef(rec.mount.sRef);
        break;
    case ROAD_OBJ_TRFBARRIER:
    case ROAD_OBJ_ROADMARKING: {
        bool marking = obj->type == ROAD_OBJ_ROADMARKING;
        tRoadTrafficBarrier &b = rec.barrier;
        tRoadRoadMarking &m = rec.marking;
        double &t = marking ? m.t : b.t;
        int &tRef = marking ? m.tRef : b.tRef;
        int n = marking ? m.nPoints : b.nPoints;
        double(*pts)[2] = marking ? m.points : b.points;
        negateLateral(t, tRef);
        // With points, the start moves to the opposite reference and each offset changes sign, so
        // (5, 1) becomes (-5, -1). The order of the points stays, so the curve still runs the same
        // way over the ground and lineType is left alone.
        if (n > 0) {
            reverseRef(marking ? m.s0Ref : b.s0Ref);
            for (int i = 0; i < n; ++i) {
                pts[i][0] = -pts[i][0];
                pts[i][1] = -pts[i][1];
            }
        } else if (marking) {
            swapEnds(m.s0, m.s1, m.s0Ref, m.s1Ref);
            // A marking defined by its ends runs the other way after the swap, so types 7 and 8
            // trade places, as do 9 and 10. The rest map to themselves, and codes outside 0 to 12
            // are kept.
            static const int swapped[13] = {0, 1, 2, 3, 4, 5, 6, 8, 7, 10, 9, 11, 12};
            if (m.lineType >= 0 && m.lineType <= 12)
                m.lineType = swapped[m.lineType];
        } else {
            swapEnds(b.s0, b.s1, b.s0Ref, b.s1Ref);
        }
        break;
    }
    case ROAD_OBJ_TREESTRIP: turnRow(rec.treeStrip); break;
    case ROAD_OBJ_GEOMETRY:
        turnRow(rec.geometry);
        // Models carry their own yaw, which has to turn with the line. Guide posts have none to
        // turn: guidePosts takes their facing from the sign of tRef.
        rec.geometry.rot[2] = turnYaw(rec.geometry.rot[2]);
        break;
    case ROAD_OBJ_GUIDEPOST: turnRow(rec.guidePost); break;
    case ROAD_OBJ_ROADPAINTING: turnPlate(rec.painting); break;
    case ROAD_OBJ_SIGNPLATE: turnPlate(rec.signPlate); break;
    case ROAD_OBJ_BRIDGE: turnEdges(rec.bridge); break;
    case ROAD_OBJ_TUNNEL: turnEdges(rec.tunnel); break;
    default: break;
    }
    // Texts and points are copied on the way in, so the record can be freed right after, whatever
    // the outcome.
    convertSensorRecord(road, obj, &rec, false);
    freeSensorRecord(obj->type, &rec);
}

} // namespace

extern "C" {

// Brings the marked objects of one line up to date. A refused object is reported and left inactive
// but does not change the result; -1 means only that the arguments are no reference line.
int roadUpdateSensorObj(tRoad *road, tRoadObj *lineObj)
{
    if (!road || !lineObj || lineObj->type != ROAD_OBJ_REFLINE || !lineObj->data)
        return -1;
    auto *line = static_cast<tRefLine *>(lineObj->data);
    if (!line->items)
        return 0;
    const Pass ps{road, lineObj, line};
    // Mounts go first, ahead of everything else on the line. Signs and lights have no pass of
    // their own here, so their lists are sorted again whenever a mount was handled.
    bool mounts = updateList(ps, ROAD_ITEMS_MOUNT, [&](tRoadSensorObj *o) { mountUpdate(road, o); });
    if (mounts) {
        roadItemListResortItems(&line->items[ROAD_ITEMS_TRFSIGN]);
        roadItemListResortItems(&line->items[ROAD_ITEMS_TRFLIGHT]);
    }
    updateList(ps, ROAD_ITEMS_TRFBARRIER, [&](tRoadSensorObj *o) { updateLine(ps, o); });
    updateList(ps, ROAD_ITEMS_ROADMARKING, [&](tRoadSensorObj *o) { updateLine(ps, o); });
    updateList(ps, ROAD_ITEMS_TREESTRIP, [&](tRoadSensorObj *o) { updateRow(ps, o, "tree strip", true); });
    updateList(ps, ROAD_ITEMS_GEOMETRY, [&](tRoadSensorObj *o) { updateRow(ps, o, "geometry object(s)", false); });
    updateList(ps, ROAD_ITEMS_GUIDEPOST, [&](tRoadSensorObj *o) { updateRow(ps, o, "guide post(s)", false); });
    updateList(ps, ROAD_ITEMS_ROADPAINTING, [&](tRoadSensorObj *o) { updatePainting(ps, o); });
    updateList(ps, ROAD_ITEMS_SIGNPLATE, [&](tRoadSensorObj *o) { updateRow(ps, o, "sign plate", false); });
    updateList(ps, ROAD_ITEMS_BRIDGE, [&](tRoadSensorObj *o) { updateEdges(ps, o, "bridge"); });
    updateList(ps, ROAD_ITEMS_TUNNEL, [&](tRoadSensorObj *o) { updateEdges(ps, o, "tunnel"); });
    return 0;
}

// Changes definitions only. Ranges, positions and curves still describe the old direction until
// roadUpdateSensorObj has run on the line, which is why each object is marked here.
int roadReverseSensorObjectDef(tRoad *road, tRefLine *line)
{
    if (!road || !line || !line->items)
        return 0;
    // Runs from the mount list to the last one; lists numbered below the mounts are not touched,
    // so a new kind of sensor object needs its list after them.
    for (int kind = ROAD_ITEMS_MOUNT; kind < ROAD_N_ITEMLISTS; ++kind) {
        tRoadItemList &list = line->items[kind];
        for (int i = 0; i < list.count; ++i) {
            auto *obj = reinterpret_cast<tRoadSensorObj *>(list.items[i]);
            mirror(road, obj);
            roadObjIdSetUpdate(road, obj->h.objId, 0);
        }
    }
    return 0;
}

} // extern "C"
