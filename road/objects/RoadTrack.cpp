// RoadTrack.cpp - line-track evaluation handles: following a position along its reference line,
// finding it anew in the lookup tree, the links and junction lines at both ends of the window,
// the slots of the markings and barriers seen there and their rolling point buffers.
#include "RoadTrackInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using namespace roadlib;

// Tolerance shared by the tests for a zero object flag, for a window touching a line end and for a
// spline parameter at its end.
constexpr double eps = 1e-9;

// Value initialisation clears Ref and Dir, but would leave NodeIdx at 0, which is a valid piece,
// so -1 is set separately.
void emptyRef(tRoadTrackRef &r)
{
    r = tRoadTrackRef{};
    r.NodeIdx = -1;
}

tRoadObj *lineEntry(const tRoad *road, const tLink *link)
{
    return link && link->refLine ? roadGetObjEntry(road, link->refLine->id) : nullptr;
}

const tRefLine *refLineOf(const tRoadObj *lineObj)
{
    return static_cast<const tRefLine *>(lineObj->data);
}

// Pieces lie between nodes, so 5 nodes give 4 pieces. An empty or single-node list gives 0, which
// makes every index test against the count fail.
int pieceCount(const tRefLine *line)
{
    return line->nodes.count > 1 ? line->nodes.count - 1 : 0;
}

// Projection of the position onto piece i starting from a local station; s on the line.
bool projectOnPiece(const tRefLine *line, int i, const double xy[2], double start, double *s)
{
    // The station found is local to the piece; the node's own station is added to place it on the
    // line, so 3.5 on a piece starting at 120 gives 123.5. On failure *s keeps its old value.
    const tRefLineNode *node = pieceOf(line, i);
    double st[2];
    if (roadNode2Dxy2st(node, 10, nullptr, xy, st, 1e-4, start) < 1)
        return false;
    *s = node->h.s + st[0];
    return true;
}

// Follows the position on line L from the guess g within [a, b]; results in Cur.
bool updateTrackRef(tRoadTrackEval *ev, tRoadObj *L, const double xy[2], double g, double a, double b, double r)
{
    // Searches outwards from a starting piece and fills Cur only on a hit. Once the line itself is
    // accepted, a miss empties Cur and so also loses the direction; callers must take g, a and b
    // from Cur before the call.
    tRoadTrackRef &cur = ev->Cur;
    if (!L || !L->data || L->type != ROAD_OBJ_REFLINE)
        return false;
    const tRefLine *line = refLineOf(L);
    int n = pieceCount(line);
    // While the line stays the same the last piece is the starting point. On another line the
    // piece is looked up from the guess g.
    int idx =
        L == cur.Ref && cur.NodeIdx >= 0 && cur.NodeIdx < n ? cur.NodeIdx : roadGetListId(&line->nodes, -1, nullptr, g);
    if (idx < 0 || idx >= n) {
        emptyRef(cur);
        return false;
    }
    auto pieceStart = [&](int i) { return pieceOf(line, i)->h.s; };
    auto pieceLen = [&](int i) { return pieceOf(line, i)->h.len; };
    double s = 0.0;
    int found = -1;
    int dirSet = 0;
    if (projectOnPiece(line, idx, xy, g - pieceStart(idx), &s)) {
        found = idx;
    } else {
        // Going back, the projection starts at the far end of the piece; going ahead, at its
        // beginning. The index guards let both be tried at the ends of the line, where one
        // neighbour does not exist.
        auto back = [&](int i) { return i >= 0 && projectOnPiece(line, i, xy, pieceLen(i), &s); };
        auto ahead = [&](int i) { return i < n && projectOnPiece(line, i, xy, 0.0, &s); };
        // The side of travel is tried first. With Dir -1 and idx 4 the order is 3, 5, then 2, 1, 0
        // down to a, then 6, 7 and on up to b. The two direct neighbours are tried whatever a and
        // b say. A Dir of 0 is handled like forward.
        if (cur.Dir < 0) {
            if (back(idx - 1))
                found = idx - 1;
            else if (ahead(idx + 1))
                found = idx + 1, dirSet = 1;
            for (int i = idx - 2; found < 0 && i >= 0 && pieceStart(i) >= a; --i)
                if (back(i))
                    found = i;
            for (int i = idx + 2; found < 0 && i < n && pieceStart(i) <= b; ++i)
                if (ahead(i))
                    found = i, dirSet = 1;
        } else {
            if (ahead(idx + 1))
                found = idx + 1;
            else if (back(idx - 1))
                found = idx - 1, dirSet = -1;
            for (int i = idx + 2; found < 0 && i < n && pieceStart(i) <= b; ++i)
                if (ahead(i))
                    found = i;
            for (int i = idx - 2; found < 0 && i >= 0 && pieceStart(i) >= a; --i)
                if (back(i))
                    found = i, dirSet = -1;
        }
    }
    if (found < 0) {
        emptyRef(cur);
        return false;
    }
    // Set only when the hit lay against the direction of travel, which means the position has
    // turned round.
    if (dirSet)
        cur.Dir = dirSet;
    cur.Ref = L;
    cur.NodeIdx = found;
    // Movement of more than 0.002 decides the direction; anything smaller keeps it, so a position
    // at rest does not flip to and fro. From g = 50, s = 50.001 changes nothing, while s = 49.9
    // gives -1.
    if (std::fabs(s - g) > 0.002)
        cur.Dir = s > g ? 1 : -1;
    cur.s = s;
    // The window is clipped to the line: s = 30 and r = 50 on a line of 200 give 0 to 80.
    // trackNeighbours relies on this clipping to see that an end of the line has been reached.
    cur.sMin = std::fmax(s - r, 0.0);
    cur.sMax = std::fmin(line->length, s + r);
    return true;
}

// Borders count as inside, and height is tested too, so where roads cross at different levels a
// box is rejected if its height span misses the position.
bool boxHolds(const tRoadBox *box, const double p[3])
{
    for (int k = 0; k < 3; ++k)
        if (p[k] < box->min[k] || p[k] > box->max[k])
            return false;
    return true;
}

// The link through a junction's patches that holds the position.
bool searchJunction(tRoadTrackEval *ev, tJunc *junc, const double pos[3])
{
    tRoad *road = ev->Road;
    // The last patch coordinates found serve as the starting values for the next patch; the first
    // one starts from the middle.
    double uv[2] = {0.5, 0.5};
    // The junction's own patch stands in for main arms without a patch. Both would use the same
    // one, so it is evaluated once at most.
    bool centralUsed = false;
    tJArm *arm = junc->firstArm;
    for (int k = 0; arm && k < junc->nArms; ++k, arm = arm->next) {
        const tBPM *patch = arm->bpm;
        bool central = false;
        if (!patch && !centralUsed && (arm == junc->mainArm1 || arm == junc->mainArm2) && junc->bpm.valid >= 0) {
            patch = &junc->bpm;
            central = centralUsed = true;
        }
        if (!patch)
            continue;
        double out[2];
        if (roadBPMxy2uv(patch, 100, uv, pos, out, 0.01) < 0)
            continue;
        uv[0] = out[0];
        uv[1] = out[1];
        // On the junction's own patch the second coordinate picks the arm: 0.3 leads to mainArm1,
        // 0.7 to mainArm2. An arm's own patch leads to that arm.
        const tJArm *via = central ? (uv[1] <= 0.5 ? junc->mainArm1 : junc->mainArm2) : arm;
        const tLink *link = via ? linkAt(road, via->linkIdx) : nullptr;
        tRoadObj *lineObj = lineEntry(road, link);
        if (!lineObj)
            continue;
        double len = link->refLine->length;
        // A link may have both its ends at this junction, so the junction index alone does not
        // tell which end is meant; the arm slot must match as well.
        bool startsHere = link->node0.juncIdx == junc->idx && link->node0.armSlot == via->slot;
        // The search begins at the end of the link that lies in the junction: from 0 up to the
        // entry distance at node0, or from the entry distance up to the length at node1.
        bool ok = startsHere ? updateTrackRef(ev, lineObj, pos, 0.0, 0.0, link->node0.jEntryDist, ev->Range)
                             : updateTrackRef(ev, lineObj, pos, link->node1.jEntryDist, link->node1.jEntryDist, len,
                                              ev->Range);
        if (ok)
            return true;
    }
    return false;
}

// Link boxes are tried before junction boxes, so a position held by both ends up on the link if
// the projection succeeds. The leaf is a list closed by a null pointer.
bool searchAnew(tRoadTrackEval *ev, const double pos[3])
{
    tRoadBox *const *leaf = lookupLeaf(ev->Road, pos[0], pos[1]);
    if (!leaf)
        return false;
    for (int i = 0; leaf[i]; ++i) {
        const tRoadBox *box = leaf[i];
        if (box->kind != 2 || !boxHolds(box, pos))
            continue;
        const tLink *link = box->u.l.link;
        tRoadObj *lineObj = lineEntry(ev->Road, link);
        // The guess is the middle of the whole line, while the box's own station range limits how
        // far the search goes beyond the direct neighbours.
        if (lineObj &&
            updateTrackRef(ev, lineObj, pos, 0.5 * link->refLine->length, box->u.l.s0, box->u.l.s1, ev->Range))
            return true;
    }
    // One junction can own several boxes in the leaf. Remembering those already tried avoids
    // repeating the patch search; if the list is full, a further junction may be tried twice, with
    // the same result.
    const tJunc *tried[ROAD_TRACK_MAX] = {};
    int nTried = 0;
    for (int i = 0; leaf[i]; ++i) {
        const tRoadBox *box = leaf[i];
        if (box->kind != 1 || !boxHolds(box, pos))
            continue;
        tJunc *junc = box->u.j.junc;
        bool seen = false;
        for (int k = 0; k < nTried; ++k)
            seen = seen || tried[k] == junc;
        if (seen)
            continue;
        if (nTried < ROAD_TRACK_MAX)
            tried[nTried++] = junc;
        if (searchJunction(ev, junc, pos))
            return true;
    }
    return false;
}

// Counts from ROAD_ITEMS_MOUNT upwards only; lists before it do not make a line worth following. A
// line without item lists gives false.
bool carriesSensorObjects(const tRefLine *line)
{
    for (int kind = ROAD_ITEMS_MOUNT; line->items && kind < ROAD_N_ITEMLISTS; ++kind)
        if (line->items[kind].count > 0)
            return true;
    return false;
}

// The links at the arms of a junction and its object-carrying lines, seeded for one end.
void setupSide(tRoadTrackEval *ev, const tJunc *junc, int ownSlot, bool startSide, tRoadTrackRef *arms,
               tRoadTrackRef *juncRefs)
{
    tRoad *road = ev->Road;
    // A direction of 0 counts as not ahead here.
    bool ahead = ev->Cur.Dir == 1;
    double R = ev->Range;
    for (int slot = 0; slot < ROAD_MAX_JARMS; ++slot) {
        tRoadTrackRef &r = arms[slot];
        // Emptying comes before the tests, so an unused arm, or the slot of the current link
        // itself, keeps no record from an earlier call.
        emptyRef(r);
        const tJArm *arm = slot < junc->armCapacity && junc->arms ? junc->arms[slot] : nullptr;
        const tLink *link = arm ? linkAt(road, arm->linkIdx) : nullptr;
        tRoadObj *lineObj = lineEntry(road, link);
        if (!lineObj || slot == ownSlot)
            continue;
        double len = link->refLine->length;
        r.Ref = lineObj;
        if (link->node0.juncIdx == junc->idx && link->node0.armSlot == slot) {
            r.sMin = 0.0;
            r.sMax = R;
            r.NodeIdx = 0;
            // Dir carries the current travel direction over to the neighbouring link. Going ahead,
            // a link that starts at the end junction is run from 0 upwards (Dir 1, s = 0), while
            // one that starts at the start junction is run down towards it (Dir -1, s = R).
            bool away = startSide ? !ahead : ahead;
            r.Dir = away ? 1 : -1;
            r.s = away ? 0.0 : R;
        } else {
            // This window is not clipped: a link of 40 with R = 50 gives -10 to 40. Overlap tests
            // work with that, and startBuffer clamps the station to the object's range for offset
            // tracks.
            r.sMin = len - R;
            r.sMax = len;
            r.NodeIdx = pieceCount(link->refLine) - 1;
            bool towards = startSide ? ahead : !ahead;
            r.Dir = towards ? 1 : -1;
            r.s = towards ? len - R : len;
        }
    }
    int n = 0;
    for (int k = 0; k < junc->refLineCapacity && junc->refLines && n < ROAD_TRACK_JUNCREF_MAX; ++k) {
        const tRefLine *line = junc->refLines[k];
        tRoadObj *lineObj = line ? roadGetObjEntry(road, line->id) : nullptr;
        // Lines without such objects are passed over so that they do not use up the few records
        // available.
        if (!lineObj || !carriesSensorObjects(line))
            continue;
        tRoadTrackRef &r = juncRefs[n++];
        // A junction line is taken over its whole length, not just over the range.
        r = tRoadTrackRef{0.0, 0.0, line->length, 0, 1, lineObj};
    }
    for (; n < ROAD_TRACK_JUNCREF_MAX; ++n)
        emptyRef(juncRefs[n]);
}

void emptySide(tRoadTrackRef *arms, tRoadTrackRef *juncRefs)
{
    for (int k = 0; k < ROAD_MAX_JARMS; ++k)
        emptyRef(arms[k]);
    for (int k = 0; k < ROAD_TRACK_JUNCREF_MAX; ++k)
        emptyRef(juncRefs[k]);
}

bool isTrackObject(const tRoadSensorObj *obj)
{
    return obj && (obj->type == ROAD_OBJ_ROADMARKING || obj->type == ROAD_OBJ_TRFBARRIER);
}

// Both intervals are closed, so an object from 10 to 20 still overlaps a window starting at 20.
bool overlaps(const tRoadSensorObj *obj, const tRoadTrackRef &r)
{
    return !(obj->h.sMin > r.sMax) && !(r.sMin > obj->h.sMax);
}

// A slot is free when its Ref is null. Points and object id stay behind until checkTracks clears
// the slot for a new object.
void freeSlot(tRoadTrackSlot &slot)
{
    slot.RefRec.Ref = nullptr;
    slot.RefRec.NodeIdx = -1;
}

bool inActive(const tRoadTrackEval *ev, int idx)
{
    for (int i = 0; i < ev->nActive; ++i)
        if (ev->Active[i] == idx)
            return true;
    return false;
}

void setAttributes(tRoadTrackSlot &slot, const tRoadSensorObj *obj)
{
    if (obj->type == ROAD_OBJ_ROADMARKING) {
        slot.AttrInt = obj->p.marking.ColorIdx;
        slot.LineType = obj->p.marking.lineType;
        slot.Width = static_cast<float>(obj->p.marking.width);
        slot.Param = static_cast<float>(obj->p.marking.param1);
    } else {
        slot.AttrInt = obj->p.barrier.auxInt4;
        slot.LineType = 12;
        slot.Width = static_cast<float>(obj->p.barrier.width);
        slot.Param = static_cast<float>(obj->p.barrier.height);
    }
}

// Takes the qualifying objects of one record's line into slots.
int checkTracks(tRoadTrackEval *ev, const tRoadTrackRef &R, int side)
{
    // An empty record adds nothing, so callers can pass all their records without testing them.
    if (!R.Ref || !R.Ref->data)
        return ev->nActive;
    const tRefLine *line = refLineOf(R.Ref);
    if (!line->items)
        return ev->nActive;
    const int kinds[2] = {ROAD_ITEMS_ROADMARKING, ROAD_ITEMS_TRFBARRIER};
    for (int k = 0; k < 2; ++k) {
        // Bit 0 of Kinds selects the markings, bit 1 the barriers; 3 selects both.
        if (!(ev->Kinds & (1 << k)))
            continue;
        const tRoadItemList &list = line->items[kinds[k]];
        for (int i = 0; i < list.count; ++i) {
            auto *obj = reinterpret_cast<const tRoadSensorObj *>(list.items[i]);
            double flag = k == 0 ? obj->p.marking.param2 : obj->p.barrier.auxValue;
            if (!obj->h.active || std::fabs(flag) < eps || !overlaps(obj, R))
                continue;
            // One pass looks for the slot that already holds this object on this line and
            // remembers the first free one. A slot found keeps its point buffer and its record.
            int found = -1, freeIdx = -1;
            for (int s = 0; s < ROAD_TRACK_MAX && found < 0; ++s) {
                const tRoadTrackSlot &slot = ev->Track[s];
                if (slot.RefRec.Ref == R.Ref && slot.ObjId == obj->h.objId)
                    found = s;
                else if (!slot.RefRec.Ref && freeIdx < 0)
                    freeIdx = s;
            }
            if (found < 0 && freeIdx >= 0) {
                tRoadTrackSlot &slot = ev->Track[freeIdx];
                memset(&slot, 0, sizeof(slot));
                slot.First = slot.Last = 0;
                // Negative stations mark a buffer without points; trackUpdatePoints then calls
                // startBuffer.
                slot.sFirst = slot.sLast = -1.0;
                slot.RefRec = R;
                slot.Side = side;
                slot.Kind = k + 1;
                slot.ObjIdx = i;
                slot.ObjId = obj->h.objId;
                setAttributes(slot, obj);
                found = freeIdx;
            }
            // An object reached through two records is listed once, under the first. When no slot
            // is free, it is skipped without an error.
            if (found < 0 || inActive(ev, found) || ev->nActive >= ROAD_TRACK_MAX)
                continue;
            ev->Active[ev->nActive++] = found;
        }
    }
    return ev->nActive;
}

// One step along the object: the next (s, t, u, index) forward (dir +1) or backward (-1) from
// the point p; false when it cannot be made. last: the object's end was reached.
bool stepPoint(tRoadTrackEval *ev, const tRoadTrackSlot &slot, const tRoadSensorObj *obj, const tRoadTrackPoint &p,
               int dir, tRoadTrackPoint *q, bool *last)
{
    // On failure *q may already be partly changed, so the caller must pass a scratch point and
    // store it only when true is returned.
    double W = ev->Step;
    const tRoadLineState &ls = obj->e.line;
    int interp = obj->type == ROAD_OBJ_ROADMARKING ? obj->p.marking.interpolation : obj->p.barrier.interpolation;
    *q = p;
    *last = false;
    // Offset track: the station moves by one step and is clamped to the object. From s = 98 with a
    // step of 5 and sMax = 100, the new point lies at 100 and is the last.
    if (interp == 0) {
        double s = p.s + dir * W;
        if (dir > 0 && s >= obj->h.sMax) {
            s = obj->h.sMax;
            *last = true;
        } else if (dir < 0 && s <= obj->h.sMin) {
            s = obj->h.sMin;
            *last = true;
        }
        double t = 0.0;
        if (!trackOffsetT(ev->Road, slot.RefRec.Ref, obj, s,
                          obj->type == ROAD_OBJ_ROADMARKING ? obj->p.marking.t : obj->p.barrier.t, &t))
            return false;
        q->s = s;
        q->t = t;
    } else if (interp == 1) {
        // Point track: each step moves one evaluated point, whatever the step width. With PtDir -1
        // the indices run against the station, so going forward counts down to index 0.
        int delta = dir * slot.PtDir, end = delta > 0 ? slot.PtLast : 0;
        int idx = p.idx + delta;
        if (delta > 0 ? idx >= end : idx <= end) {
            idx = end;
            *last = true;
        }
        // PtLast was stored when the buffer was started, whereas nEval is read now, so the index
        // is checked against the current count.
        if (idx < 0 || idx >= ls.nEval)
            return false;
        q->idx = idx;
        q->s = ls.eval[idx][0];
        q->t = ls.eval[idx][1];
    } else if (interp == 2) {
        // Spline track: the parameter u moves by one step and is clamped to 0 or uLen; PtDir again
        // turns the station direction into the direction of u.
        int delta = dir * slot.PtDir;
        double end = delta > 0 ? slot.uLen : 0.0;
        double u = p.u + delta * W;
        if (delta > 0 ? u >= end : u <= end) {
            u = end;
            *last = true;
        }
        double st[2];
        if (!ls.spline || Spline2DCalc(ls.spline, st, nullptr, u) < 0)
            return false;
        q->u = u;
        q->s = st[0];
        q->t = st[1];
    } else {
        return false;
    }
    const double st[2] = {q->s, q->t};
    double xyz[3], tan[3], n[3];
    if (roadRefLineObjectCalc3D(ev->Road, slot.RefRec.Ref, st, xyz, tan, nullptr, n) < 0)
        return false;
    memcpy(q->xyz, xyz, sizeof(xyz));
    return true;
}

// At the object's end in direction dir (+1 towards larger s).
bool atEnd(const tRoadTrackSlot &slot, const tRoadSensorObj *obj, const tRoadTrackPoint &p, int dir)
{
    int interp = obj->type == ROAD_OBJ_ROADMARKING ? obj->p.marking.interpolation : obj->p.barrier.interpolation;
    int delta = dir * slot.PtDir;
    if (interp == 0)
        return dir > 0 ? p.s >= obj->h.sMax : p.s <= obj->h.sMin;
    if (interp == 1)
        return p.idx == (delta > 0 ? slot.PtLast : 0);
    if (interp == 2)
        return std::fabs(p.u - (delta > 0 ? slot.uLen : 0.0)) < eps;
    // An unknown interpolation counts as finished, so extend leaves the buffer alone.
    return true;
}

// addPoints1 (dir +1, up to limit) and addPoints0 (dir -1, down to limit).
void extend(tRoadTrackEval *ev, tRoadTrackSlot &slot, const tRoadSensorObj *obj, int dir, double limit)
{
    // A reference, so moving it moves the slot's own Last or First; the opposite end stays fixed
    // during the call.
    int &end = dir > 0 ? slot.Last : slot.First;
    const int other = dir > 0 ? slot.First : slot.Last;
    tRoadTrackPoint p = slot.Pt[end];
    if (atEnd(slot, obj, p, dir))
        return;
    // The test looks at the last point made, so the final one may lie up to a step or a track
    // point beyond the limit.
    while (dir > 0 ? p.s < limit : limit < p.s) {
        int next = dir > 0 ? ringNext(end) : ringPrev(end);
        // The next place is the opposite end, so the ring is full. Stopping here keeps the
        // existing points from being overwritten.
        if (next == other)
            break;
        tRoadTrackPoint q;
        bool last = false;
        if (!stepPoint(ev, slot, obj, p, dir, &q, &last))
            break;
        // The end moves only after the step succeeded, so First and Last always enclose points
        // that were filled in.
        end = next;
        slot.Pt[end] = q;
        p = q;
        if (last)
            break;
    }
    slot.Wrapped = slot.First > slot.Last ? 1 : 0;
}

// The first point of a slot's buffer; false when none can be made in this call.
bool startBuffer(tRoadTrackEval *ev, tRoadTrackSlot &slot, const tRoadSensorObj *obj)
{
    const tRoadLineState &ls = obj->e.line;
    int interp = obj->type == ROAD_OBJ_ROADMARKING ? obj->p.marking.interpolation : obj->p.barrier.interpolation;
    tRoadTrackPoint p{};
    if (interp == 0) {
        // Starts at the record's station, moved into the object if needed: a station of 5 with an
        // object from 20 to 80 starts at 20.
        p.s = std::fmin(std::fmax(slot.RefRec.s, obj->h.sMin), obj->h.sMax);
        if (!trackOffsetT(ev->Road, slot.RefRec.Ref, obj, p.s,
                          obj->type == ROAD_OBJ_ROADMARKING ? obj->p.marking.t : obj->p.barrier.t, &p.t))
            return false;
    } else if (interp == 1) {
        if (ls.nEval < 1 || !ls.eval)
            return false;
        slot.PtLast = ls.nEval - 1;
        // Compares the first and last stations of the points. If they run from 80 down to 20,
        // PtDir is -1 and the buffer starts at index PtLast, the end with the smaller station.
        slot.PtDir = ls.eval[slot.PtLast][0] >= ls.eval[0][0] ? 1 : -1;
        p.idx = slot.PtDir > 0 ? 0 : slot.PtLast;
        p.s = ls.eval[p.idx][0];
        p.t = ls.eval[p.idx][1];
    } else if (interp == 2) {
        if (!ls.spline || ls.nEval < 1)
            return false;
        slot.uLen = Spline2DLength(ls.spline);
        slot.PtDir = ls.eval[0][0] <= ls.eval[ls.nEval - 1][0] ? 1 : -1;
        p.u = slot.PtDir > 0 ? 0.0 : slot.uLen;
        double st[2];
        if (Spline2DCalc(ls.spline, st, nullptr, p.u) < 0)
            return false;
        p.s = st[0];
        p.t = st[1];
    } else {
        return false;
    }
    const double st[2] = {p.s, p.t};
    double xyz[3], tan[3], n[3];
    if (roadRefLineObjectCalc3D(ev->Road, slot.RefRec.Ref, st, xyz, tan, nullptr, n) < 0)
        return false;
    memcpy(p.xyz, xyz, sizeof(xyz));
    // The only point is both First and Last. Storing sFirst, normally not negative, marks the
    // buffer as started; the earlier failure returns leave it unset, so a later call tries again.
    slot.Pt[slot.Last] = p;
    slot.First = slot.Last;
    slot.sFirst = slot.sLast = p.s;
    setAttributes(slot, obj);
    return true;
}

} // namespace

namespace roadlib {

bool trackLocate(tRoadTrackEval *ev, const double pos[3])
{
    tRoadTrackRef &cur = ev->Cur;
    if (cur.Ref) {
        double len = refLineOf(cur.Ref)->length;
        // The limits are worked out before Cur can be emptied: s = 4 on a line of 300 searches
        // from 0 to 14. If following fails, the lookup tree is tried next.
        if (updateTrackRef(ev, cur.Ref, pos, cur.s, std::fmax(cur.s - 10.0, 0.0), std::fmin(len, cur.s + 10.0),
                           ev->Range))
            return true;
    }
    if (searchAnew(ev, pos))
        return true;
    emptyRef(cur);
    return false;
}

void trackNeighbours(tRoadTrackEval *ev, bool *startSide, bool *endSide)
{
    *startSide = *endSide = false;
    // Cur.Ref must be set, so call this only after trackLocate has returned true.
    const tRefLine *line = refLineOf(ev->Cur.Ref);
    const tLink *J = line->link;
    const tJunc *j0 = J ? juncAt(ev->Road, J->node0.juncIdx) : nullptr;
    const tJunc *j1 = J ? juncAt(ev->Road, J->node1.juncIdx) : nullptr;
    // The start junction matters only once the clipped window touches station 0. Otherwise its
    // records are emptied, so that trackRefreshSlots drops the slots of links no longer in view.
    if (j0 && std::fabs(ev->Cur.sMin) <= eps) {
        setupSide(ev, j0, J->node0.armSlot, true, ev->StartArm, ev->StartJuncRef);
        *startSide = true;
    } else {
        emptySide(ev->StartArm, ev->StartJuncRef);
    }
    if (j1 && std::fabs(ev->Cur.sMax - line->length) <= eps) {
        setupSide(ev, j1, J->node1.armSlot, false, ev->EndArm, ev->EndJuncRef);
        *endSide = true;
    } else {
        emptySide(ev->EndArm, ev->EndJuncRef);
    }
}

void trackRefreshSlots(tRoadTrackEval *ev, double z)
{
    // Works on the active list of the previous round, so it must run before trackTakeSlots, which
    // resets that list.
    for (int i = 0; i < ev->nActive; ++i) {
        tRoadTrackSlot &slot = ev->Track[ev->Active[i]];
        if (!slot.RefRec.Ref)
            continue;
        const tLink *link = refLineOf(slot.RefRec.Ref)->link;
        // A link whose height range does not contain z is on another level, and its slot is given
        // up.
        if (link && (z < link->bbox[2] || z > link->bbox[5])) {
            freeSlot(slot);
            continue;
        }
        const tRoadTrackRef *match = nullptr;
        int side = -1;
        if (slot.RefRec.Ref == ev->Cur.Ref) {
            match = &ev->Cur;
        } else {
            for (int a = 0; a < ROAD_MAX_JARMS && !match; ++a) {
                if (ev->StartArm[a].Ref == slot.RefRec.Ref) {
                    match = &ev->StartArm[a];
                    side = 0;
                } else if (ev->EndArm[a].Ref == slot.RefRec.Ref) {
                    match = &ev->EndArm[a];
                    side = 1;
                }
            }
        }
        if (!match) {
            freeSlot(slot);
            continue;
        }
        // The slot gets the new window, station and direction but keeps its points, so the buffer
        // can roll on instead of being rebuilt.
        slot.RefRec = *match;
        slot.Side = side;
        const tRoadSensorObj *obj = sensorOf(ev->Road, slot.ObjId);
        // The object is looked up by id again, as it may no longer be found or may have left the
        // window.
        if (!isTrackObject(obj) || !overlaps(obj, slot.RefRec))
            freeSlot(slot);
    }
}

void trackTakeSlots(tRoadTrackEval *ev, bool startSide, bool endSide)
{
    ev->nActive = 0;
    // Slots are limited, so the order sets the priority: the current line first, then the side
    // ahead, and the side behind last.
    checkTracks(ev, ev->Cur, -1);
    auto start = [&] {
        if (!startSide)
            return;
        for (const tRoadTrackRef &r : ev->StartJuncRef)
            checkTracks(ev, r, 0);
        for (const tRoadTrackRef &r : ev->StartArm)
            checkTracks(ev, r, 0);
    };
    auto end = [&] {
        if (!endSide)
            return;
        for (const tRoadTrackRef &r : ev->EndJuncRef)
            checkTracks(ev, r, 0);
        for (const tRoadTrackRef &r : ev->EndArm)
            checkTracks(ev, r, 1);
    };
    if (ev->Cur.Dir >= 1) {
        end();
        start();
    } else {
        start();
        end();
    }
    // A slot not taken again has left the view; its place is free for the next object.
    for (int s = 0; s < ROAD_TRACK_MAX; ++s)
        if (ev->Track[s].RefRec.Ref && !inActive(ev, s))
            freeSlot(ev->Track[s]);
}

void trackUpdatePoints(tRoadTrackEval *ev, tRoadTrackSlot &slot)
{
    const tRoadSensorObj *obj = sensorOf(ev->Road, slot.ObjId);
    if (!isTrackObject(obj) || !slot.RefRec.Ref)
        return;
    double W = ev->Step;
    const tRoadTrackRef &R = slot.RefRec;
    // The window is widened by two steps and capped at 201 steps from the station. With W = 0.5, s
    // = 100 and a window of 50 to 150, the limits are 49 and 151.
    double lo = std::fmax(R.sMin - 2 * W, R.s - 201 * W);
    double hi = std::fmin(R.sMax + 2 * W, R.s + 201 * W);
    // A buffer wholly outside the window (the position jumped) would fill up on its way back and
    // stay there: an offset track starts anew at the window, a point track from its nearer end.
    if (slot.sFirst >= 0.0 && R.Dir != 0 && (slot.sLast < lo - W || slot.sFirst > hi + W)) {
        int interp = obj->type == ROAD_OBJ_ROADMARKING ? obj->p.marking.interpolation : obj->p.barrier.interpolation;
        if (interp == 0) {
            slot.First = slot.Last = 0;
            // The negative station sends an offset track through startBuffer below. The other
            // kinds keep one end point, from which extend walks on.
            slot.sFirst = -1.0;
        } else if (slot.sLast < lo - W) {
            slot.First = slot.Last;
        } else {
            slot.Last = slot.First;
        }
    }
    if (slot.sFirst < 0.0) {
        if (!startBuffer(ev, slot, obj))
            return;
        // The side ahead is filled first, as extend stops when the ring is full. With a direction
        // of 0 only the first point is made.
        if (R.Dir == 1) {
            extend(ev, slot, obj, 1, hi);
            extend(ev, slot, obj, -1, lo);
        } else if (R.Dir == -1) {
            extend(ev, slot, obj, -1, lo);
            extend(ev, slot, obj, 1, hi);
        }
    } else if (R.Dir == 1) {
        // Points behind are dropped before extending, to make room in the ring. The next point is
        // tested too, so one point beyond the limit remains and the track still reaches across the
        // window edge.
        while (slot.First != slot.Last && slot.Pt[slot.First].s < lo - W && slot.Pt[ringNext(slot.First)].s < lo - W)
            slot.First = ringNext(slot.First);
        extend(ev, slot, obj, 1, hi);
        extend(ev, slot, obj, -1, lo);
    } else if (R.Dir == -1) {
        while (slot.First != slot.Last && slot.Pt[slot.Last].s > hi + W && slot.Pt[ringPrev(slot.Last)].s > hi + W)
            slot.Last = ringPrev(slot.Last);
        extend(ev, slot, obj, -1, lo);
        extend(ev, slot, obj, 1, hi);
    }
    slot.Wrapped = slot.First > slot.Last ? 1 : 0;
    // These stations are what the jump test at the next call compares with the window.
    slot.sFirst = slot.Pt[slot.First].s;
    slot.sLast = slot.Pt[slot.Last].s;
}

} // namespace roadlib

extern "C" {

tRoadTrackEval *RoadNewTrackEval(tRoad *road, int, int kinds, double step, double range)
{
    if (!road)
        return nullptr;
    // Zeroed memory also sets nActive to 0, so a first refresh has nothing to do. The records and
    // slots still need their NodeIdx set to -1 below.
    auto *ev = static_cast<tRoadTrackEval *>(roadMemCalloc(1, sizeof(tRoadTrackEval)));
    if (!ev)
        return nullptr;
    ev->Road = road;
    ev->Step = step;
    ev->Range = range;
    // Only a warning: with a step of 0.5 it appears above a range of 100. The handle keeps the
    // requested range, and trackUpdatePoints limits the points.
    if (range > 200.0 * step)
        RoadLogWarn(0, "%sline sensor range (%.1f) exceeds max range (%.1f)", RoadGetErrorMsgPrefix(road), range,
                    200.0 * step);
    emptyRef(ev->Cur);
    emptySide(ev->StartArm, ev->StartJuncRef);
    emptySide(ev->EndArm, ev->EndJuncRef);
    for (tRoadTrackSlot &slot : ev->Track)
        freeSlot(slot);
    // No kinds given means both markings and barriers.
    ev->Kinds = kinds ? kinds : 3;
    return ev;
}

void RoadDeleteTrackEval(tRoadTrackEval *eval)
{
    // The handle owns LimiterTracks, so it goes first; the road is left alone. Null is accepted,
    // since free ignores it.
    if (eval)
        free(eval->LimiterTracks);
    free(eval);
}

double roadEvalRM_T(tRoad *road, const tLink *link, int laneId, int latRef, double s, double offset)
{
    double w = 0.0, tc = 0.0;
    tRoadObj *laneObj = laneId >= 0 ? roadGetObjEntry(road, laneId) : nullptr;
    // An id that does not lead to a lane with a parent section falls through to the link's lateral
    // reference instead.
    if (laneObj && laneObj->type == ROAD_OBJ_LANE && laneObj->data && laneObj->parent && laneObj->parent->data) {
        auto *ls = static_cast<const tLaneSection *>(laneObj->parent->data);
        // The lane is evaluated at a station counted from the start of its section. On failure the
        // result is 0.0, without the offset, and cannot be told from a real 0.
        if (roadLaneGetWT(road, static_cast<const tLane *>(laneObj->data), &w, &tc, s - ls->start) < 0)
            return 0.0;
        if (latRef == 0)
            return tc + offset;
    } else if (roadLinkGetLatRefWT(link, latRef, &w, &tc, nullptr, s) < 0) {
        return 0.0;
    }
    // With centre -1.75, width 3.5 and offset 0.1, latRef 1 gives 0.1 and latRef -1 gives -3.4. A
    // latRef of 0 gets here only through the link branch and takes the lower edge.
    return latRef <= 0 ? tc - w / 2 + offset : tc + w / 2 + offset;
}

} // extern "C"
