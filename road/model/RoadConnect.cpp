// RoadConnect.cpp - attaching link ends to junction arms and detaching them, joining two links
// into one, closing a link into a loop through a new two-arm junction, and the general entry
// point that accepts any pair of links and junctions. Where a link's geometry does not reach a
// junction's knot, a connect segment (a one-point PointList) bridges the gap.
#include "RoadInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Used alike for plan coordinates, direction components and heights: two values that differ by no
// more than this count as equal, and no connect segment is made for the difference.
constexpr double eps = 1e-9;
constexpr double degToRad = 0.017453292519943295;
// Read only in RoadJunctionArmConnectLink, where a wider gap is one of the conditions for leaving
// the line undrawn during the call.
constexpr double minGap = 0.000014142135623730953;

// The cast is unchecked, so the id must belong to a link. Callers that keep an id across an update
// or a reversal use this to fetch the pointer afresh and test it for null.
tLink *linkOf(tRoad *road, int id)
{
    return static_cast<tLink *>(roadGetObject(road, id, nullptr));
}

// An arm holds no pointer to its junction here; the owner is found through the parent of the arm's
// object entry. The result is null when there is no entry or no parent.
tJunc *juncOfArm(tRoad *road, const tJArm *arm)
{
    tRoadObj *obj = roadGetObjEntry(road, arm->id);
    return obj && obj->parent ? static_cast<tJunc *>(obj->parent->data) : nullptr;
}

// Null stands both for a slot outside 0..armCapacity-1 and for a slot in range that holds no arm,
// so callers need just one test.
tJArm *armInSlot(const tJunc *junc, int slot)
{
    if (!junc || !junc->arms || slot < 0 || slot >= junc->armCapacity)
        return nullptr;
    return junc->arms[slot];
}

// Unit direction the link must have at the junction. Arm angles are in degrees and point away from
// the knot. A link start (node 0) leaves along the arm, while a link end (node 1) runs into the
// knot and is turned by half a circle: an arm at 90 degrees gives (0, 1) for node 0 and (0, -1)
// for node 1.
void armDir(const tJArm *arm, int node, double dir[2])
{
    double a = arm->angle * degToRad + (node == 1 ? M_PI : 0.0);
    dir[0] = std::cos(a);
    dir[1] = std::sin(a);
}

double lineLength(const tLink *link)
{
    return link->refLine ? link->refLine->length : 0.0;
}

// Height the link has at one end: its elevation profile there, or the end point's z.
double endHeight(const tLink *link, int node)
{
    const tRoadList &nodes = link->zp[0].nodes;
    if (nodes.count > 0) {
        auto *n = reinterpret_cast<const tNode1D *>(nodes.elems[node == 0 ? 0 : nodes.count - 1]);
        // At the start the constant term is the height. At the end the last node's polynomial is
        // evaluated at that node's own length, which is the far end of the profile.
        return node == 0 ? n->a[0] : roadlib::horner(n->a, n->h.len);
    }
    return node == 0 ? link->refLine->start[2] : link->refLine->end[2];
}

// Callers pass -1 as before for a piece at the link's end, and the id of the first segment for a
// piece at its start. The direction goes into the first two parameters.
int addConnectSegment(tRoad *road, int linkId, int before, const double point[2], const double dir[2])
{
    tRoadSegment seg;
    // Clearing the record leaves its points, fileName and meshMaterial pointers null; the single
    // point travels in inlinePoints instead.
    memset(&seg, 0, sizeof(seg));
    seg.kind = ROAD_SEG_POINTLIST;
    seg.param[0] = dir[0];
    seg.param[1] = dir[1];
    seg.param[2] = 1.0;
    seg.param[7] = 1.0;
    seg.pointCount = 1;
    seg.inlinePoints[0][0] = point[0];
    seg.inlinePoints[0][1] = point[1];
    return RoadAddSegment(road, linkId, &seg, before);
}

// The objects that follow a lane, a section or the line itself and move with them when two
// links are joined: road markings and traffic barriers.
struct LineObjKind {
    int items, type;
};
constexpr LineObjKind lineObjKinds[] = {{ROAD_ITEMS_ROADMARKING, ROAD_OBJ_ROADMARKING},
                                        {ROAD_ITEMS_TRFBARRIER, ROAD_OBJ_TRFBARRIER}};

// Ids first: adding objects to the line changes the lists being read.
std::vector<int> lineObjIds(const tRefLine *line, int items, bool (*take)(int refId, int want), int want)
{
    // The take callback gets each item's refId and the wanted value. cpObjects uses it to match
    // one parent id, moveLineObjects to pick negative refIds, where the wanted value is ignored.
    std::vector<int> ids;
    const tRoadItemList &list = line->items[items];
    for (int i = 0; i < list.count; ++i)
        if (take(list.items[i]->refId, want))
            ids.push_back(list.items[i]->objId);
    return ids;
}

// Road markings and traffic barriers following one lane or section copied to another one.
void cpObjects(tRoad *road, tRefLine *line, int oldParentId, int newParentId)
{
    if (!line || !line->items)
        return;
    for (const LineObjKind &kind : lineObjKinds) {
        auto same = [](int refId, int want) { return refId == want; };
        for (int id : lineObjIds(line, kind.items, same, oldParentId)) {
            // Looked up by id on each turn, because the add in the previous turn may have changed
            // the lists. An id that no longer resolves is skipped.
            auto *obj = static_cast<tRoadSensorObj *>(roadGetObject(road, id, nullptr));
            if (obj)
                roadAddSensorObject(road, newParentId, kind.type, &obj->p, -1);
        }
    }
}

// Markings and barriers of B's reference line itself moved onto A's line behind A's old end.
void moveLineObjects(tRoad *road, tRefLine *from, tLink *to, double L)
{
    if (!from || !from->items)
        return;
    for (const LineObjKind &kind : lineObjKinds) {
        // A negative refId marks an object that follows the line itself. Those tied to a lane or
        // section are copied by cpObjects in joinLinks, so the two selections do not overlap and
        // nothing is added twice.
        auto own = [](int refId, int) { return refId < 0; };
        for (int id : lineObjIds(from, kind.items, own, 0)) {
            auto *obj = static_cast<tRoadSensorObj *>(roadGetObject(road, id, nullptr));
            if (!obj)
                continue;
            // Their points are relative to the start and move with it.
            tRoadSensorObjRecord rec = obj->p;
            if (kind.type == ROAD_OBJ_ROADMARKING)
                roadlib::shiftRangeFromStart(rec.marking, L);
            else
                roadlib::shiftRangeFromStart(rec.barrier, L);
            roadAddSensorObject(road, to->id, kind.type, &rec, -1);
        }
    }
}

// Adds B's input nodes to A's three profiles, with L being A's length before the join. Input nodes
// are read rather than computed ones, so positions and heights must be converted to A's terms
// here.
void appendProfiles(tRoad *road, tLink *a, const tLink *b, double L)
{
    double Lb = lineLength(b);
    for (int k = 0; k < 3; ++k) {
        const tRoadList &in = b->zp[k].input;
        if (in.count == 0)
            continue;
        // A gets a missing profile only when B has nodes for it. The type is ROAD_OBJ_ZP_ELEV plus
        // k, so the three profile types must stay consecutive and in the order of zp. If the
        // profile cannot be created, that one is skipped and the others still go over.
        if (a->zp[k].id < 0 && RoadAddZProfile(road, a->id, ROAD_OBJ_ZP_ELEV + k, nullptr) < 0)
            continue;
        // An elevation profile that is not absolute holds heights relative to the line's start.
        // With A starting at z = 5, a B node of value 7 is stored as 2. The other two profiles are
        // taken over unchanged.
        double base = k == 0 && !a->zp[k].absolute && a->refLine ? a->refLine->start[2] : 0.0;
        for (int i = 0; i < in.count; ++i) {
            auto *n = reinterpret_cast<const tNode1D *>(in.elems[i]);
            // A node whose position was left unset has no place that could be shifted, so it is
            // not carried over.
            if (std::fabs(n->sIn - ROAD_NOVALUE) < eps)
                continue;
            tRoadNode1D node{};
            // Reference kinds 1 and 3 count back from B's end. With L = 100 and B 50 long, sIn =
            // 10 becomes 140 for those and 110 for the others. All positions are then measured
            // from A's start, which is why sRef is set to 0 below.
            node.s = L + (n->h.sRef == 1 || n->h.sRef == 3 ? Lb - n->sIn : n->sIn);
            node.value = n->value - base;
            node.slope = n->slope;
            node.c2 = n->a[2];
            node.c3 = n->a[3];
            node.sRef = 0;
            node.kind = n->kind;
            roadAddZPNode(road, a->zp[k].id, &node);
        }
    }
}

// Link A's end continued by link B: B's segments, lanes, lane objects and profiles move onto A.
int joinLinks(tRoad *road, tLink *a, tLink *b)
{
    // A's length is the offset for everything taken from B, so the line must be up to date before
    // it is read.
    RoadBuilderUpdate(road);
    double L = lineLength(a);
    // Ids and B's end connection are saved now: the pointers are fetched again after the next
    // update, and B is gone by the time its junction is needed.
    int aId = a->id, bId = b->id;
    int endJunc = b->node1.juncIdx, endSlot = b->node1.armSlot;
    // A's end becomes B's end, kept in place when B kept it.
    memcpy(a->refLine->end, b->refLine->end, sizeof(a->refLine->end));
    memcpy(a->refLine->endDir, b->refLine->endDir, sizeof(a->refLine->endDir));
    a->node1.fixed = b->node1.fixed;
    // The ids are gathered before any segment is added, so the list is not walked while it
    // changes.
    std::vector<int> segIds;
    for (tRefLineSeg *seg = b->refLine->firstSeg; seg; seg = seg->next)
        if (!(seg->kind == ROAD_SEG_CONNECT && seg->p[5] == -99999.0)) // B's own end piece is redrawn on A
            segIds.push_back(seg->id);
    for (int segId : segIds) {
        tRoadSegment rec;
        if (RoadGetSegment(road, segId, &rec) < 0)
            continue;
        RoadAddSegment(road, aId, &rec, -1);
        // The record's points are released once the segment has been added. The two strings are
        // released only when the road does not share its text, since shared strings are not this
        // function's to free.
        free(rec.points);
        if (!roadSharedText(road)) {
            free(rec.fileName);
            free(rec.meshMaterial);
        }
    }
    // A's line has to cover B's stretch before lane sections, objects and profile nodes can be
    // placed beyond L.
    RoadBuilderUpdate(road);
    a = linkOf(road, aId);
    b = linkOf(road, bId);
    if (!a || !b)
        return -1;
    for (tLaneSection *bls = b->firstLS; bls; bls = bls->next) {
        // B's section starts are measured from B's own start: with L = 100, sections at 0 and 30
        // go to 100 and 130 on A.
        tRoadLaneSection p{bls->start + L};
        int lsId = RoadAddLaneSection(road, aId, &p);
        if (lsId < 0)
            continue;
        // The new section is emptied of lanes and dependent objects first, so that it ends up with
        // B's lanes and objects alone rather than both sets.
        RoadDeleteAllLSLanes(road, lsId);
        roadRefLineDeleteDependingObj(road, a->refLine, lsId);
        for (int side = 0; side < 2; ++side) {
            int n = side == 0 ? bls->nLeft : bls->nRight;
            tLane **lanes = side == 0 ? bls->left : bls->right;
            for (int i = 0; i < n; ++i) {
                tRoadLane q;
                if (RoadGetLane(road, lanes[i]->id, &q, nullptr) < 0)
                    continue;
                int laneId = roadAddLane(road, lsId, side, &q, -1, -1);
                free(q.nodes);
                // Objects following this lane refer to it by id, so they can be copied only once
                // the new lane has an id of its own.
                if (laneId >= 0)
                    cpObjects(road, b->refLine, lanes[i]->id, laneId);
            }
        }
        cpObjects(road, b->refLine, bls->id, lsId);
    }
    // This and the profiles still read from B, so both must come before B is deleted.
    moveLineObjects(road, b->refLine, a, L);
    appendProfiles(road, a, b, L);
    RoadDeleteLink(road, bId);
    // Done after B is deleted, because RoadJunctionArmConnectLink refuses an arm that still has a
    // link. A negative junction index means B's end was free and there is nothing to take over.
    if (endJunc >= 0)
        RoadJunctionConnectLink(road, RoadJuncIdGetJuncObjId(road, endJunc), endSlot, aId, 1, 0);
    return aId;
}

// Heading of the line's start in degrees, from 0 up to 360. A direction of (0, -1) gives -90 from
// atan2 and is returned as 270. A zero direction has no heading and yields 0.
double startHeading(const tRefLine *line)
{
    const double *d = line->startDir;
    if (std::fabs(d[0]) < eps && std::fabs(d[1]) < eps)
        return 0.0;
    double a = std::atan2(d[1], d[0]) / degToRad;
    a = std::fmod(a, 360.0);
    return a < 0.0 ? a + 360.0 : a;
}

// A loop closed through a new two-arm junction at the link's start.
int closeLoop(tRoad *road, tLink *link)
{
    const tRefLine *line = link->refLine;
    tRoadJunc j{line->start[0], line->start[1], line->start[2], ROAD_DEFAULT_FRICTION, 0, nullptr};
    int juncId = RoadAddJunction(road, &j);
    if (juncId < 0)
        return -1;
    double h = startHeading(line);
    tRoadJArm arm{0, 0.0, h, 0, -1, nullptr};
    int arm1 = RoadAddJunctionArm(road, juncId, &arm);
    // The second arm points the opposite way and stays between 0 and 360: 270 gives 90, and 90
    // gives 270. As armDir turns the direction by another half circle for node 1, the link arrives
    // with the heading it leaves with, and the loop closes without a kink.
    arm.angle = h >= 180.0 ? h - 180.0 : h + 180.0;
    int arm2 = RoadAddJunctionArm(road, juncId, &arm);
    int linkId = link->id;
    // The chain stops at the first failure, and deleting the junction takes back the partly built
    // loop. The link itself is kept.
    if (arm1 < 0 || arm2 < 0 || RoadJunctionSetMainArms(road, juncId, arm1, arm2) < 0 ||
        RoadJunctionArmConnectLink(road, arm1, linkId, 0, 0) < 0 ||
        RoadJunctionArmConnectLink(road, arm2, linkId, 1, 0) < 0) {
        RoadDeleteJunction(road, juncId);
        return -1;
    }
    return linkId;
}

// Brings both links into the order "A's end meets B's start", bridges a gap if there is one, then
// joins them or closes the loop. On success the result is the id of the remaining link, which is
// A's.
int connectLinkWithLink(tRoad *road, tLink *a, int nodeA, tLink *b, int nodeB)
{
    if (!a || !b)
        return roadErrMsg(road, -100, "road connect: received NULL pointer"), -1;
    if (nodeA < 0 || nodeA > 1 || nodeB < 0 || nodeB > 1)
        return roadErrMsg(road, -100, "road connect: invalid link node id %d", nodeA < 0 || nodeA > 1 ? nodeA : nodeB),
               -1;
    bool same = a == b;
    // A loop needs both ends of the link free, since both are attached to the new junction.
    if (same && (a->node0.juncIdx >= 0 || a->node1.juncIdx >= 0))
        return roadErrMsg(road, -100, "road connect: failed to connet link %d with itself", a->id), -1;
    int aId = a->id, bId = b->id;
    if (!same) {
        // A is reversed if its start was named, B if its end was. For nodeA = 0 and nodeB = 1 both
        // are turned; for nodeA = 1 and nodeB = 0 neither is. A link joined with itself already
        // has its end facing its start and is left as it is.
        if (nodeA == 0 && RoadLinkReverse(road, aId) < 0)
            return roadErrMsg(road, -100, "road connect: failed to reverse link %d (%d)", a->idx, aId), -1;
        if (nodeB == 1 && RoadLinkReverse(road, bId) < 0)
            return roadErrMsg(road, -100, "road connect: failed to reverse link %d (%d)", b->idx, bId), -1;
        // Reversal changes the end points and directions compared below, so the lines are rebuilt
        // and the pointers fetched again.
        RoadBuilderUpdate(road);
        a = linkOf(road, aId);
        b = linkOf(road, bId);
        if (!a || !b)
            return -1;
    }
    const tRefLine *la = a->refLine, *lb = b->refLine;
    // For a link joined with itself, la and lb are the same line, so this compares its own end
    // with its own start. Height plays no part in the test.
    if (std::fabs(la->end[0] - lb->start[0]) > eps || std::fabs(la->end[1] - lb->start[1]) > eps) {
        const double p[2] = {lb->start[0], lb->start[1]};
        const double d[2] = {lb->startDir[0], lb->startDir[1]};
        if (addConnectSegment(road, aId, -1, p, d) < 0)
            return -1;
    } else if (std::fabs(la->endDir[0] - lb->startDir[0]) > eps || std::fabs(la->endDir[1] - lb->startDir[1]) > eps) {
        roadMsg(road, 0, "road connect: link %d will be rotated", bId);
    }
    if (same) {
        // closeLoop reads the line and attaches its end, so a connect segment added above must be
        // worked in first.
        RoadBuilderUpdate(road);
        a = linkOf(road, aId);
        return a ? closeLoop(road, a) : -1;
    }
    return joinLinks(road, a, b);
}

int connectLinkToArm(tRoad *road, tLink *link, int node, tJunc *junc, int slot)
{
    if (!link || !junc)
        return roadErrMsg(road, -100, "road connect - received NULL pointer");
    tJArm *arm = armInSlot(junc, slot);
    if (!arm)
        return roadErrMsg(road, -100, "road connect - invalid arm id %d for junction %d (%d)", slot, junc->idx,
                          junc->id);
    if (arm->linkIdx >= 0)
        return roadErrMsg(road, -100, "road connect - arm %d of junction %d (%d) is already connected", slot, junc->idx,
                          junc->id);
    if (node < 0 || node > 1)
        return roadErrMsg(road, -100, "road connect - invalid link node id %d", node);
    tLinkNode &n = node == 0 ? link->node0 : link->node1;
    // Every refusal comes before the first change, so a rejected call leaves link, junction and
    // arm as they were.
    if (n.juncIdx >= 0)
        return roadErrMsg(road, -100, "road connect - link node %d already connected to junction %d", node, n.juncIdx);
    // n refers to the live node, which is overwritten below; these copies serve both the undo and
    // the connect segment at the start.
    tLinkNode saved = n;
    double oldPoint[3], oldDir[2];
    memcpy(oldPoint, n.point, sizeof(oldPoint));
    memcpy(oldDir, n.dir, sizeof(oldDir));
    memcpy(n.point, junc->knot, sizeof(junc->knot));
    armDir(arm, node, n.dir);
    n.juncIdx = junc->idx;
    n.armSlot = slot;
    n.fixed = 1;
    int segId = -1;
    if (std::fabs(oldPoint[0] - junc->knot[0]) > eps || std::fabs(oldPoint[1] - junc->knot[1]) > eps) {
        int firstSeg = link->refLine->firstSeg ? link->refLine->firstSeg->id : -1;
        // At the end, the added piece leads to the knot in the arm's direction. At the start, the
        // link now begins at the knot, so the piece goes before the first segment and leads to the
        // old start point in its old direction.
        segId = node == 1 ? addConnectSegment(road, link->id, -1, junc->knot, n.dir)
                          : addConnectSegment(road, link->id, firstSeg, oldPoint, oldDir);
        if (segId < 0) {
            // The node goes back to where it was, free as before.
            memcpy(n.point, oldPoint, sizeof(oldPoint));
            memcpy(n.dir, oldDir, sizeof(oldDir));
            n.juncIdx = saved.juncIdx;
            n.armSlot = saved.armSlot;
            n.fixed = saved.fixed;
            return -1;
        }
    }
    // The arm is written only after the segment exists, so the undo above needs to restore just
    // the link node.
    arm->linkIdx = link->idx;
    arm->linkId = link->id;
    roadObjIdSetUpdate(road, junc->id, 0);
    roadObjIdSetUpdate(road, link->id, 0);
    return segId;
}

// Creates a new link between two free arms, running from the knot of j1 to the knot of j2. The
// result is that of adding the connect segment, not the id of the new link.
int connectArms(tRoad *road, tJunc *j1, int slot1, tJunc *j2, int slot2)
{
    tJArm *a1 = armInSlot(j1, slot1), *a2 = armInSlot(j2, slot2);
    if (!a1 || !a2) {
        tJunc *j = a1 ? j2 : j1;
        roadErrMsg(road, -100, "road connect - invalid arm id %d for junction %d (%d)", a1 ? slot2 : slot1, j->idx,
                   j->id);
        return -1;
    }
    if (a1->linkIdx >= 0 || a2->linkIdx >= 0) {
        tJunc *j = a1->linkIdx >= 0 ? j1 : j2;
        roadErrMsg(road, -100, "road connect - arm %d of junction %d (%d) is already connected",
                   a1->linkIdx >= 0 ? slot1 : slot2, j->idx, j->id);
        return -1;
    }
    tRoadLink p{};
    memcpy(p.node0, j1->knot, sizeof(p.node0));
    memcpy(p.node1, j2->knot, sizeof(p.node1));
    p.heading0 = a1->angle;
    // The arm's angle points away from the second knot while the link runs into it, hence the half
    // turn. For facing arms at 0 and 180 degrees the headings are 0 and 360, which is a straight
    // link.
    p.heading1 = a2->angle + 180.0;
    p.friction = ROAD_DEFAULT_FRICTION;
    // The link record takes junction indices and arm slots, not object ids.
    p.junction0 = j1->idx;
    p.arm0 = slot1;
    p.junction1 = j2->idx;
    p.arm1 = slot2;
    p.speedType = j1->speedType;
    int linkId = RoadAddLink(road, &p);
    if (linkId < 0)
        return -1;
    const tRefLine *line = linkOf(road, linkId)->refLine;
    const double d[2] = {line->endDir[0], line->endDir[1]};
    int rv = addConnectSegment(road, linkId, -1, j2->knot, d);
    // Without its connect segment the new link is of no use and is removed. The junctions are
    // marked for update either way, the link only if it still exists.
    if (rv < 0)
        RoadDeleteLink(road, linkId);
    roadObjIdSetUpdate(road, j1->id, 0);
    roadObjIdSetUpdate(road, j2->id, 0);
    if (rv >= 0)
        roadObjIdSetUpdate(road, linkId, 1);
    return rv;
}

} // namespace

extern "C" {

int RoadJunctionArmConnectLink(tRoad *road, int armId, int linkId, int node, int flags)
{
    if (roadCheckObjId(road, "connect link to junction arm", armId, ROAD_OBJ_JARM) < 0 ||
        roadCheckObjId(road, "connect link to junction arm", linkId, ROAD_OBJ_LINK) < 0)
        return -13;
    if (node != 0 && node != 1)
        return roadErrMsg(road, -13, "connect link to junction arm: invalid link node %d", node);
    auto *arm = static_cast<tJArm *>(roadGetObject(road, armId, nullptr));
    tJunc *junc = juncOfArm(road, arm);
    tLink *link = linkOf(road, linkId);
    tRefLine *line = link->refLine;
    if (!line || line->nodes.count < 1)
        return -13;
    tLinkNode &n = node == 0 ? link->node0 : link->node1;
    // Repeating a connection that already exists in full, seen from both the node and the arm,
    // succeeds without a change. A node attached anywhere else has to be disconnected first.
    if (n.juncIdx >= 0) {
        if (n.juncIdx == junc->idx && n.armSlot == arm->slot && arm->linkIdx == link->idx)
            return 0;
        return roadErrMsg(
            road, -90, "connect link %3d to junction %3d: failed: link node%d is already connected to junction %d %d",
            link->idx, junc->idx, node, n.juncIdx, n.armSlot);
    }
    // A second link end on one arm would leave the first one pointing at an arm that forgot it.
    if (arm->linkIdx >= 0)
        return roadErrMsg(road, -90,
                          "connect link %3d to junction %3d: failed: junction arm %d is already connected to link %d",
                          link->idx, junc->idx, arm->slot, arm->linkIdx);
    // The position is taken from the computed line, not from n.point, which may already hold a
    // wished-for place the line does not reach.
    const tRefLineNode *endNode = roadlib::pieceOf(line, node == 0 ? 0 : line->nodes.count - 1);
    double target[2] = {endNode->x[0], endNode->y[0]};
    double height = endHeight(link, node);
    double dir[2];
    armDir(arm, node, dir);
    const double *knot = junc->knot;
    if (std::fabs(target[0] - knot[0]) > eps || std::fabs(target[1] - knot[1]) > eps) {
        double savedPoint[3], savedDir[2];
        memcpy(savedPoint, n.point, sizeof(savedPoint));
        memcpy(savedDir, n.dir, sizeof(savedDir));
        double d = std::hypot(target[0] - knot[0], target[1] - knot[1]);
        bool hasConnect = false;
        for (const tRefLineSeg *seg = line->firstSeg; seg; seg = seg->next)
            hasConnect = hasConnect || seg->kind == ROAD_SEG_CONNECT;
        // The line is left undrawn here only if bit 0 of flags is set, the gap exceeds minGap and
        // the line already has a connect segment. With flags = 0 it is redrawn whatever the gap.
        bool update = !((flags & 1) && d > minGap && hasConnect);
        n.point[0] = knot[0];
        n.point[1] = knot[1];
        n.dir[0] = dir[0];
        n.dir[1] = dir[1];
        roadMsg(road, 2, "need connect segment: dist %f", d);
        if (update) {
            // The end is attached while the line is drawn, so that the update bridges the gap.
            int savedJunc = n.juncIdx, savedSlot = n.armSlot;
            n.juncIdx = junc->idx;
            n.armSlot = arm->slot;
            roadObjIdSetUpdate(road, line->id, 0);
            int rv = 0;
            // An update may leave the line marked as needing another one, so it is repeated until
            // the mark is gone, an error occurs or three passes are done.
            for (int pass = 0; pass < 3 && rv == 0; ++pass) {
                rv = roadUpdateRefLine(road, line);
                if (!roadObjectNeedsUpdate(roadGetObjEntry(road, line->id)))
                    break;
            }
            // The attachment was only lent to the update. It is made final at the end of the
            // function, after the height check, which can still refuse.
            n.juncIdx = savedJunc;
            n.armSlot = savedSlot;
            if (rv < 0) {
                memcpy(n.point, savedPoint, sizeof(savedPoint));
                memcpy(n.dir, savedDir, sizeof(savedDir));
                return roadErrMsg(road, -91,
                                  "connect link %3d to junction %3d failed: link node%d (%.7f %.7f) does not match "
                                  "junction knot (%.7f %.7f)",
                                  link->idx, junc->idx, node, savedPoint[0], savedPoint[1], knot[0], knot[1]);
            }
        }
    } else if (std::fabs(n.dir[0] - dir[0]) > eps && std::fabs(n.dir[1] - dir[1]) > eps) {
        n.dir[0] = dir[0];
        n.dir[1] = dir[1];
        roadMsg(road, 2, "need connect segment: dist %f", 0.0);
    }
    double dz = knot[2] - height;
    if (std::fabs(dz) > eps) {
        // With bit 0 of flags set, the link's end is brought to the knot's height. Without it, a
        // difference of up to 1.0 is accepted and left as it is: for a knot at 10.0, an end at
        // 10.6 connects and one at 11.5 is refused.
        if (flags & 1) {
            double savedZ = n.point[2];
            // A link without elevation input has no nodes to shift; there the end point's z, set
            // next, carries the height alone.
            if (link->zp[0].input.count > 0)
                roadAlignElevationProfile(road, link, node, dz);
            n.point[2] = knot[2];
            for (int k = 0; k < 3; ++k)
                if (link->zp[k].id >= 0)
                    roadObjIdSetUpdate(road, link->zp[k].id, 0);
            bool ok = true;
            for (int k = 0; k < 3; ++k)
                ok = ok && roadUpdateZProfile(road, link, k) >= 0;
            if (!ok) {
                n.point[2] = savedZ;
                return roadErrMsg(road, -92,
                                  "connect link %3d to junction %3d failed: error updating elevation profile",
                                  link->idx, junc->idx);
            }
        } else if (std::fabs(dz) > 1.0) {
            return roadErrMsg(road, -92,
                              "connect link %3d to junction %3d failed: link node%d elevation (%.3f) does not match "
                              "junction elevation (%.3f)",
                              link->idx, junc->idx, node, height, knot[2]);
        }
    }
    // Node and arm must name each other: the checks above and the disconnect code compare both
    // sides, so these four fields are set together.
    n.juncIdx = junc->idx;
    n.armSlot = arm->slot;
    arm->linkIdx = link->idx;
    arm->linkId = link->id;
    roadObjIdSetUpdate(road, armId, 0);
    roadObjIdSetUpdate(road, linkId, 0);
    return 0;
}

int RoadJunctionConnectLink(tRoad *road, int juncId, int slot, int linkId, int node, int flags)
{
    if (roadCheckObjId(road, "connecting link to junction", juncId, ROAD_OBJ_JUNC) < 0)
        return -13;
    tJArm *arm = armInSlot(static_cast<tJunc *>(roadGetObject(road, juncId, nullptr)), slot);
    if (!arm)
        return -1;
    return RoadJunctionArmConnectLink(road, arm->id, linkId, node, flags);
}

int RoadJunctionArmDisconnectLink(tRoad *road, int armId)
{
    if (roadCheckObjId(road, "disconnect link from junction arm", armId, ROAD_OBJ_JARM) < 0)
        return -13;
    auto *arm = static_cast<tJArm *>(roadGetObject(road, armId, nullptr));
    tJunc *junc = juncOfArm(road, arm);
    tLink *link = roadlib::linkAt(road, arm->linkIdx);
    if (!link)
        return roadErrMsg(road, -13, "disconnect failed");
    tRefLine *line = link->refLine;
    if (!line || line->nSegs <= 0)
        return 0;
    // The slot is compared as well as the junction, because both ends of a link can sit on one
    // junction, as closeLoop arranges; only the end on this arm may be released.
    bool atStart = link->node0.juncIdx == junc->idx && link->node0.armSlot == arm->slot;
    bool atEnd = link->node1.juncIdx == junc->idx && link->node1.armSlot == arm->slot;
    // When neither end names this arm the call changes no connection. It only marks both objects
    // for update and still returns 0.
    if (!atStart && !atEnd) {
        roadMsg(road, 0, "disconnect junction %d arm %d failed: link %d seems not to be connected", junc->idx,
                arm->slot, link->idx);
        roadObjIdSetUpdate(road, link->id, 0);
        roadObjIdSetUpdate(road, armId, 0);
        return 0;
    }
    roadFreeArmBPM(arm);
    arm->linkIdx = arm->linkId = -1;
    auto release = [](tLinkNode &n, double entry) {
        // Any negative index counts as free in the checks of this code. The entry distance is
        // reset to the very end of the line: 0 at the start, the line's length at the end.
        n.juncIdx = -2;
        n.armSlot = -1;
        n.fixed = 0;
        n.jEntryDist = n.jEntryAux[0] = n.jEntryAux[1] = entry;
    };
    if (atStart)
        release(link->node0, 0.0);
    if (atEnd) {
        release(link->node1, line->length);
        tRefLineSeg *last = line->lastSeg;
        // Only a last point-list segment with a nonzero p[7] is removed along with the connection,
        // and only if another segment remains, so the line never loses its last one here.
        if (last && last->kind == ROAD_SEG_POINTLIST && std::fabs(last->p[7]) >= eps && line->nSegs > 1)
            roadDeleteSegment(road, last->id);
    }
    roadObjIdSetUpdate(road, link->id, 0);
    roadObjIdSetUpdate(road, armId, 0);
    return 0;
}

int RoadJunctionDisconnectLink(tRoad *road, int juncId, int slot)
{
    if (roadCheckObjId(road, "disonnecting link from junction", juncId, ROAD_OBJ_JUNC) < 0)
        return -13;
    tJArm *arm = armInSlot(static_cast<tJunc *>(roadGetObject(road, juncId, nullptr)), slot);
    if (!arm)
        return roadErrMsg(road, -13, "disconnect failed");
    return RoadJunctionArmDisconnectLink(road, arm->id);
}

// The meaning of nodeA and nodeB depends on the object: for a link it is the end, 0 or 1, and for
// a junction it is the arm slot.
int RoadConnect(tRoad *road, int idA, int nodeA, int idB, int nodeB)
{
    // No particular type is asked for here; the pairs are sorted out below, and a pair that
    // includes anything but links and junctions ends in the error at the bottom.
    if (roadCheckObjId(road, "road connect", idA, -1) < 0 || roadCheckObjId(road, "road connect", idB, -1) < 0)
        return -1;
    int typeA = RoadGetObjectType(road, idA), typeB = RoadGetObjectType(road, idB);
    void *a = roadGetObject(road, idA, nullptr), *b = roadGetObject(road, idB, nullptr);
    if (typeA == ROAD_OBJ_LINK && typeB == ROAD_OBJ_LINK)
        return connectLinkWithLink(road, static_cast<tLink *>(a), nodeA, static_cast<tLink *>(b), nodeB);
    if (typeA == ROAD_OBJ_LINK && typeB == ROAD_OBJ_JUNC)
        return connectLinkToArm(road, static_cast<tLink *>(a), nodeA, static_cast<tJunc *>(b), nodeB);
    // Link and junction are swapped along with their node and slot, so the order in which the
    // caller names them does not matter.
    if (typeA == ROAD_OBJ_JUNC && typeB == ROAD_OBJ_LINK)
        return connectLinkToArm(road, static_cast<tLink *>(b), nodeB, static_cast<tJunc *>(a), nodeA);
    if (typeA == ROAD_OBJ_JUNC && typeB == ROAD_OBJ_JUNC)
        return connectArms(road, static_cast<tJunc *>(a), nodeA, static_cast<tJunc *>(b), nodeB);
    roadErrMsg(road, -100, "road connect - invalid object types %d %d", typeA, typeB);
    return -1;
}

} // extern "C"
