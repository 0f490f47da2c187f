// RoadLink.cpp - links: one road between two nodes (free points or junction arms) that owns its
// reference line, lane sections, profiles, visualisation settings and combs. Adding, reading,
// changing, reversing and deleting links, and the link update the builder runs.
#include "RoadInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Used both for distances along a line and for direction components, so it must stay far below any
// real section length.
constexpr double eps = 1e-9;
constexpr double degToRad = 0.017453292519943295;

// Looks the object up by id and casts without checking its kind, so callers first run
// roadCheckObjId with ROAD_OBJ_LINK.
tLink *linkOf(tRoad *road, int id)
{
    return static_cast<tLink *>(roadGetObject(road, id, nullptr));
}

// Gives null for a free end, whose junction and slot are both -1, and for a slot that holds no
// arm. Callers use that null as the test for "not joined to a junction".
tJArm *armAt(const tRoad *road, int juncIdx, int armSlot)
{
    tJunc *junc = roadlib::juncAt(road, juncIdx);
    if (!junc || !junc->arms || armSlot < 0 || armSlot >= junc->armCapacity)
        return nullptr;
    return junc->arms[armSlot];
}

// Writes a unit vector from a heading in degrees; 90 gives (0, 1) up to rounding.
void setDir(double dir[2], double headingDeg)
{
    dir[0] = std::cos(headingDeg * degToRad);
    dir[1] = std::sin(headingDeg * degToRad);
}

// Heading of the reference line at s in degrees (the direction of the piece there).
double lineHeading(const tRefLine *line, double s)
{
    const tRoadList &nodes = line->nodes;
    if (nodes.count < 1)
        return 0.0;
    double d[2];
    // Both ends are read straight from a node's linear terms x[1] and y[1]; the far end uses the
    // last list entry. Only positions in between go through the list search and a tangent
    // evaluation.
    if (std::fabs(s) < eps) {
        const tRefLineNode *n = roadlib::pieceOf(line, 0);
        d[0] = n->x[1];
        d[1] = n->y[1];
    } else if (std::fabs(s - line->length) <= eps) {
        const tRefLineNode *n = roadlib::pieceOf(line, nodes.count - 1);
        d[0] = n->x[1];
        d[1] = n->y[1];
    } else {
        int i = roadGetListId(&nodes, -1, nullptr, s);
        if (i < 0)
            return 0.0;
        // The tangent is evaluated at the distance from the piece's own start: for s = 25 in a
        // piece starting at 20, the offset is 5.
        const tRefLineNode *n = roadlib::pieceOf(line, i);
        roadlib::pieceTangent(n, s - n->h.s, d);
    }
    // A vanishing direction has no angle, so it yields 0 as an empty line does. Callers can't tell
    // this 0 from a true heading of 0.
    if (std::fabs(d[0]) < eps && std::fabs(d[1]) < eps)
        return 0.0;
    return roadlib::headingDeg(d[0], d[1]);
}

// Aligned reference points at both link ends: at the junction entries, the start table reversed.
void updateNodeARPs(tRoad *road, tLink *link)
{
    double e0 = link->node0.jEntryDist, e1 = link->node1.jEntryDist;
    const tLaneSection *ls0 = nullptr;
    // A section owns its start but not its end. With sections 0 to 40 and 40 to 100, an entry
    // distance of 40 fails 40 < 40 for the first and picks the second.
    for (const tLaneSection *ls = link->firstLS; ls && !ls0; ls = ls->next)
        if (ls->start <= e0 + eps && e0 < ls->start + ls->length)
            ls0 = ls;
    if (ls0) {
        // The point list is fitted to the section's lanes before the points are calculated into
        // it. The distance handed on is local to the section, hence the subtraction of its start.
        roadAdjustARPCount2LaneCount(road, link->id, ls0, link->arp0);
        roadCalcARP(road, link, ls0, 1, link->arp0, e0 - ls0->start);
    } else {
        roadMsg(road, 2, "update arp: failed to get ls at %f\n", e0);
    }
    const tLaneSection *ls1 = nullptr;
    double L = link->refLine ? link->refLine->length : 0.0;
    // The last section excludes its own end, so an entry exactly at the line's length would match
    // nothing in the search below. It is assigned directly here.
    if (std::fabs(e1 - L) < eps)
        ls1 = link->lastLS;
    // Runs backwards from the last section, since the entry of the far end normally lies close to
    // it.
    for (const tLaneSection *ls = link->lastLS; ls && !ls1; ls = ls->prev)
        if (ls->start <= e1 + eps && e1 < ls->start + ls->length)
            ls1 = ls;
    if (ls1) {
        roadAdjustARPCount2LaneCount(road, link->id, ls1, link->arp1);
        roadCalcARP(road, link, ls1, 0, link->arp1, e1 - ls1->start);
    } else {
        roadMsg(road, 2, "update arp: failed to get ls at %f\n", e1);
    }
}

} // namespace

extern "C" {

// Returns 1 for a bad index and 0 for a good one, so a true result means failure.
int roadLinkError(const tRoad *road, int linkIdx)
{
    return roadlib::linkAt(road, linkIdx) ? 0 : 1;
}

// Returns 1 unless the node names an existing junction and a slot below its arm count. A free end,
// with its -1 values, therefore counts as an error here too.
int roadLinkNodeJuncError(const tRoad *road, const tLinkNode *node)
{
    if (!node || node->juncIdx < 0 || node->armSlot < 0)
        return 1;
    tJunc *junc = roadlib::juncAt(road, node->juncIdx);
    if (!junc)
        return 1;
    return node->armSlot < junc->nArms ? 0 : 1;
}

// Marks the junctions at both ends for update; a free end has no junction and is passed over.
void roadLinkSetJuncUpdate(tRoad *road, const tLink *link)
{
    if (!link)
        return;
    if (tJunc *j = roadlib::juncAt(road, link->node0.juncIdx))
        roadObjIdSetUpdate(road, j->id, 0);
    if (tJunc *j = roadlib::juncAt(road, link->node1.juncIdx))
        roadObjIdSetUpdate(road, j->id, 0);
}

// Builds the link and its reference line, registers both, then sets up nodes, segments and
// profiles. The arms and the link table are written only after every step that can fail, so the
// failure branches need to undo only objects and memory. Returns the object id, or -1.
int roadAddLink(tRoad *road, const tRoadLink *p, int wantedLineId, int wantedLinkId)
{
    if (!road)
        return -1;
    if (!p)
        return roadErrMsg(road, -5, "adding link: invalid road handle (%p)", static_cast<void *>(road)), -1;
    // Capacity starts at 2 and doubles: with 4 links in a table of 4, it grows to 8. The slot
    // search below relies on the added entries being null.
    if (road->nLinks + 1 > road->linkCapacity || !road->links) {
        int cap = road->linkCapacity > 0 ? road->linkCapacity * 2 : 2;
        while (cap < road->nLinks + 1)
            cap *= 2;
        auto *table = static_cast<tLink **>(roadMemRecalloc(road->links, road->linkCapacity, cap, sizeof(tLink *)));
        if (!table)
            return roadErrMsg(road, -4, "adding link: memory allocation failed"), -1;
        road->links = table;
        road->linkCapacity = cap;
    }
    int idx = 0;
    // Takes the first empty slot, so the index of a deleted link is used again: after deleting
    // index 1 of 0, 1, 2, the next link gets 1. The growth above guarantees that an empty slot
    // exists.
    while (idx < road->linkCapacity && road->links[idx])
        ++idx;
    tJArm *arm0 = armAt(road, p->junction0, p->arm0);
    tJArm *arm1 = armAt(road, p->junction1, p->arm1);
    if (arm0 && arm0->linkIdx >= 0)
        return roadErrMsg(road, -12, "adding link: unable to connect link node0 to junction %d at arm %d", p->junction0,
                          p->arm0),
               -1;
    // An arm holds one link end: both ends on one arm would leave a link the arm names once.
    if (arm1 && (arm1->linkIdx >= 0 || arm1 == arm0))
        return roadErrMsg(road, -12, "adding link: unable to connect link node1 to junction %d at arm %d", p->junction1,
                          p->arm1),
               -1;
    auto *link = static_cast<tLink *>(roadMemCalloc(1, sizeof(tLink)));
    auto *line = static_cast<tRefLine *>(roadMemCalloc(1, sizeof(tRefLine)));
    if (!link || !line) {
        // One of the two allocations may have succeeded; free accepts the null of the other.
        free(link);
        free(line);
        return roadErrMsg(road, -4, "adding link: memory allocation failed"), -1;
    }
    link->idx = idx;
    link->friction = p->friction;
    link->speedType = p->speedType;
    roadSetMaterial(&link->material, p->material, 1.0, 1.0);

    double heading0 = p->heading0, heading1 = p->heading1;
    // A joined end takes its position from the junction's knot and its heading from the arm. The
    // coordinates and heading passed by the caller are ignored for it.
    if (arm0) {
        link->node0.juncIdx = p->junction0;
        link->node0.armSlot = p->arm0;
        link->node0.fixed = 1;
        memcpy(line->start, road->juncs[p->junction0]->knot, sizeof(line->start));
        heading0 = arm0->angle;
    } else {
        link->node0.juncIdx = link->node0.armSlot = -1;
        // For a free end, junction -1 means fixed, while another value such as -2 means not fixed.
        // RoadGetLink writes the same two codes back.
        link->node0.fixed = p->junction0 == -1;
        memcpy(line->start, p->node0, sizeof(line->start));
    }
    if (arm1) {
        link->node1.juncIdx = p->junction1;
        link->node1.armSlot = p->arm1;
        link->node1.fixed = 1;
        memcpy(line->end, road->juncs[p->junction1]->knot, sizeof(line->end));
        // The arm's angle points away from the junction, but the link arrives there at its end, so
        // the heading is turned round: an arm at 90 gives 270.
        heading1 = arm1->angle + 180.0;
    } else {
        link->node1.juncIdx = link->node1.armSlot = -1;
        link->node1.fixed = p->junction1 == -1;
        memcpy(line->end, p->node1, sizeof(line->end));
    }
    setDir(line->startDir, heading0);
    setDir(line->endDir, heading1);

    // The link is registered before its line because the line's object is created with the link's
    // id as parent.
    int id = roadAddObject(road, -1, ROAD_OBJ_LINK, link, wantedLinkId);
    if (id < 0) {
        roadFreeMaterial(&link->material);
        free(link);
        free(line);
        return roadErrMsg(road, -7, "adding link: creating object failed"), -1;
    }
    link->id = id;
    line->link = link;
    link->refLine = line;
    // The nodes point into the line's own arrays and hold no copies. Writing line->start or
    // line->startDir thus moves the node as well, and the pointers are valid only as long as the
    // line exists.
    link->node0.point = line->start;
    link->node0.dir = line->startDir;
    link->node1.point = line->end;
    link->node1.dir = line->endDir;
    line->slot = idx;
    line->id = roadAddObject(road, id, ROAD_OBJ_REFLINE, line, wantedLineId);
    if (line->id < 0) {
        roadDeleteObject(road, id);
        roadFreeMaterial(&link->material);
        free(link);
        free(line);
        return roadErrMsg(road, -7, "adding link: creating object failed"), -1;
    }
    bool made = roadInitRefLineNodes(road, line, 0) >= 0 && roadInitRefLineSeg(line) >= 0;
    // The loop runs through all three profiles even after a failure, so that each has an id of -1
    // and initialised lists before the cleanup below looks at them.
    for (int k = 0; k < 3; ++k) {
        link->zp[k].id = -1;
        link->zp[k].kind = k;
        roadListInit(&link->zp[k].input, ROAD_LIST_NODE1D, -1, 0);
        roadListInit(&link->zp[k].nodes, ROAD_LIST_NODE1D, -1, 0);
        // While a road is being read, the profiles are left without an object here and keep id -1.
        // The object kinds must stay consecutive in the order of k, as they are found by adding k
        // to the first.
        if (made && !(road->state & ROAD_STATE_READING))
            made = roadInitZP(road, &link->zp[k], id, k, ROAD_OBJ_ZP_ELEV + k, -1) >= 0;
    }
    if (!made) {
        for (int k = 0; k < 3; ++k)
            roadDeleteObject(road, link->zp[k].id);
        roadListDeleteElementList(road, &line->nodes);
        free(line->segs);
        roadDeleteObject(road, line->id);
        roadDeleteObject(road, id);
        roadFreeMaterial(&link->material);
        free(link);
        free(line);
        return roadErrMsg(road, -4, "adding link: memory allocation failed"), -1;
    }
    // The arms are claimed only now, so a failed call leaves them free for another attempt.
    if (arm0) {
        arm0->linkIdx = idx;
        arm0->linkId = id;
    }
    if (arm1) {
        arm1->linkIdx = idx;
        arm1->linkId = id;
    }
    link->bumpCombCapacity = link->markerCombCapacity = 7;
    road->links[idx] = link;
    ++road->nLinks;
    roadObjIdSetUpdate(road, id, 1);
    return id;
}

// Passes -1 for both ids, which asks for no particular object id.
int RoadAddLink(tRoad *road, const tRoadLink *p)
{
    return roadAddLink(road, p, -1, -1);
}

// Changes position, heading, friction, speed type and material, but never the connections. A
// joined end must be passed with its present junction and arm, otherwise the call returns -12
// before anything is changed. Position and heading are applied to free ends only.
int RoadSetLink(tRoad *road, int id, const tRoadLink *p)
{
    int rv = roadCheckObjId(road, "setting link", id, ROAD_OBJ_LINK);
    if (rv < 0)
        return rv;
    if (!p)
        return -12;
    tLink *link = linkOf(road, id);
    bool free0 = link->node0.juncIdx < 0, free1 = link->node1.juncIdx < 0;
    if ((!free0 && (p->junction0 != link->node0.juncIdx || p->arm0 != link->node0.armSlot)) ||
        (!free1 && (p->junction1 != link->node1.juncIdx || p->arm1 != link->node1.armSlot))) {
        roadErrMsg(road, -12, "setting link: it is not allowed to change the link end connections");
        return -12;
    }
    tRefLine *line = link->refLine;
    if (free0) {
        // Writing into the line is enough, because the link's node points at these arrays.
        memcpy(line->start, p->node0, sizeof(line->start));
        setDir(line->startDir, p->heading0);
        link->node0.fixed = p->junction0 == -1;
    }
    if (free1) {
        memcpy(line->end, p->node1, sizeof(line->end));
        setDir(line->endDir, p->heading1);
        link->node1.fixed = p->junction1 == -1;
    }
    link->friction = p->friction;
    link->speedType = p->speedType;
    roadSetMaterial(&link->material, p->material, 1.0, 1.0);
    // Only marks the link; the pieces of the line follow at the next update.
    roadObjIdSetUpdate(road, id, 0);
    return 0;
}

int RoadGetLink(tRoad *road, int id, tRoadLink *out)
{
    int rv = roadCheckObjId(road, "getting link", id, ROAD_OBJ_LINK);
    if (rv < 0)
        return rv;
    if (!out)
        return -1;
    tLink *link = linkOf(road, id);
    const tRefLine *line = link->refLine;
    // A joined end reports its junction and slot. A free end reports arm -1 and encodes its fixed
    // flag in the junction: -1 when fixed, -2 when not.
    auto end = [](const tLinkNode &n, int *junc, int *arm) {
        if (n.juncIdx >= 0) {
            *junc = n.juncIdx;
            *arm = n.armSlot;
        } else {
            *junc = n.fixed ? -1 : -2;
            *arm = -1;
        }
    };
    end(link->node0, &out->junction0, &out->arm0);
    end(link->node1, &out->junction1, &out->arm1);
    memcpy(out->node0, line->start, sizeof(out->node0));
    memcpy(out->node1, line->end, sizeof(out->node1));
    // Headings are read from the line's pieces, while the node positions above come from the
    // stored ends. After RoadSetLink the two can differ until the line has been updated.
    out->heading0 = lineHeading(line, 0.0);
    out->heading1 = lineHeading(line, line->length);
    out->friction = link->friction;
    out->speedType = link->speedType;
    // With shared text the caller receives the link's own string and must not free it; otherwise
    // it gets a copy of its own.
    out->material = roadSharedText(road) ? link->material.material : roadStrDup(link->material.material);
    return 0;
}

// Releases everything the link owns and then the link itself, but leaves the road's table and link
// count alone. A caller must clear the slot, as RoadDeleteLink does.
void roadDeleteLink(tRoad *road, tLink *link)
{
    if (!link)
        return;
    roadDeleteARPList(road, link->arp0);
    roadDeleteARPList(road, link->arp1);
    roadDeleteItemComb(link->bumpComb, link->nBumpComb);
    link->bumpComb = nullptr;
    roadDeleteItemComb(link->markerComb, link->nMarkerComb);
    link->markerComb = nullptr;
    for (tLaneSection *ls = link->firstLS; ls;) {
        // The successor is read first because the section is gone after the call.
        tLaneSection *next = ls->next;
        roadDeleteLaneSection(road, ls);
        ls = next;
    }
    free(link->ls);
    link->ls = nullptr;
    // Resetting the arm lets roadAddLink connect a new link to it, since that refuses an arm with
    // an index of 0 or more.
    if (tJArm *arm = armAt(road, link->node0.juncIdx, link->node0.armSlot)) {
        arm->linkIdx = -1;
        arm->linkId = -1;
    }
    if (tJArm *arm = armAt(road, link->node1.juncIdx, link->node1.armSlot)) {
        arm->linkIdx = -1;
        arm->linkId = -1;
    }
    roadlib::freeLatOffset(road, &link->latOffset);
    for (tRoadZP &zp : link->zp) {
        roadDeleteZP(road, &zp);
        roadDeleteObject(road, zp.id);
        zp.id = -1;
    }
    roadMovieRecDelete(&link->movie);
    roadFreeMaterial(&link->material);
    roadDeleteLinkUserPaths(road, link);
    roadDeleteRefLine(road, link->refLine);
    link->refLine = nullptr;
    roadDeleteObject(road, link->id);
    free(link->boxes);
    // Must come before the final free, because the link's pointer is still passed to the route
    // check.
    roadRouteDeleteInvalidRoutes(road, link, nullptr, 8);
    free(link);
}

void RoadDeleteLink(tRoad *road, int id)
{
    if (roadCheckObjId(road, "deleting link", id, ROAD_OBJ_LINK) < 0)
        return;
    tLink *link = linkOf(road, id);
    // Saved beforehand, as the link is already freed when its slot is cleared.
    int idx = link->idx;
    roadDeleteLink(road, link);
    road->links[idx] = nullptr;
    --road->nLinks;
    road->state |= ROAD_STATE_DIRTY;
    road->valid = 0;
}

// Gives the number of links, not the highest index. After deleting index 0 of three links the
// count is 2, yet the others still sit at 1 and 2.
int RoadGetLinkCount(const tRoad *road)
{
    return road ? road->nLinks : -1;
}

// Takes a table index, not an object id; an index without a link returns -1 and leaves the output
// untouched.
int RoadGetLinkInfo(tRoad *road, int linkIdx, tRoadLinkInfo *out)
{
    if (roadLinkError(road, linkIdx) || !out)
        return -1;
    const tLink *link = road->links[linkIdx];
    out->linkIdx = link->idx;
    out->id = link->id;
    out->junction0 = link->node0.juncIdx;
    out->junction1 = link->node1.juncIdx;
    out->arm0 = link->node0.armSlot;
    out->arm1 = link->node1.armSlot;
    out->speedType = link->speedType;
    out->length = link->refLine ? link->refLine->length : 0.0;
    return 0;
}

double RoadGetLinkLength(tRoad *road, int id)
{
    if (roadCheckObjId(road, "getting link length", id, ROAD_OBJ_LINK) < 0)
        return -1.0;
    const tLink *link = linkOf(road, id);
    return link->refLine ? link->refLine->length : 0.0;
}

// End 0 is the start of the link and 1 its far end; any other value gives -1.0, the same result as
// a bad id.
double RoadGetLinkJEntryDist(tRoad *road, int id, int end)
{
    if (roadCheckObjId(road, "getting link junction entry dist", id, ROAD_OBJ_LINK) < 0)
        return -1.0;
    const tLink *link = linkOf(road, id);
    if (end == 0)
        return link->node0.jEntryDist;
    if (end == 1)
        return link->node1.jEntryDist;
    return -1.0;
}

double RoadGetLinkHeading(tRoad *road, int id, double s)
{
    if (roadCheckObjId(road, "getting link heading", id, ROAD_OBJ_LINK) < 0)
        return -1.0;
    const tLink *link = linkOf(road, id);
    return link->refLine ? lineHeading(link->refLine, s) : 0.0;
}

// The border's t is positive on side 0 and negative on the other, so the sign is turned to give a
// positive width: t = -3.5 on side 1 returns 3.5. A bad id returns -1.0, a failed border lookup
// 0.0.
double RoadGetLinkWidth(tRoad *road, int id, int side, double s)
{
    if (roadCheckObjId(road, "getting link width", id, ROAD_OBJ_LINK) < 0)
        return -1.0;
    const tLink *link = linkOf(road, id);
    double t = 0.0;
    if (roadLinkGetBorderT(link, side == 0 ? 0 : 1, &t, nullptr, s) < 0) {
        roadErrMsg(road, -12, "getting width for link '%d' (object %d) failed", link->idx, id);
        return 0.0;
    }
    return side == 0 ? t : -t;
}

double RoadGetLinkRoadsideWidth(tRoad *road, int id, int side, double s)
{
    if (roadCheckObjId(road, "getting link margin width", id, ROAD_OBJ_LINK) < 0)
        return -1.0;
    const tLink *link = linkOf(road, id);
    double L = link->refLine ? link->refLine->length : 0.0;
    double w = 0.0;
    // Positions beyond the end are pulled back to the line's length; with a length of 100, s = 120
    // is read at 100.
    if (roadLinkGetRoadsideWidth(link, side, &w, s < L ? s : L) < 0)
        return -1.0;
    return w;
}

int RoadGetLinkST(tRoad *road, int id, const double xy[2], double st[2], double sGuess)
{
    int rv = roadCheckObjId(road, "getting link st", id, ROAD_OBJ_LINK);
    if (rv < 0)
        return rv;
    const tLink *link = linkOf(road, id);
    if (!link->refLine)
        return roadErrMsg(road, -1, "getting link st: no reference line defined");
    // st is input as well as output: its first element carries the starting guess into the search.
    st[0] = sGuess;
    return RoadGetReflineST(road, link->refLine->id, xy, st, -1.0);
}

// Picks the nearer end by distance along the line, not straight across, after projecting the point
// onto it. With a length of 100, s = 30 gives node 0 at 30 and s = 80 gives node 1 at 20; the
// exact middle goes to node 1.
int RoadGetLinkNode(tRoad *road, int id, const double xy[2], int *node, double *dist)
{
    int rv = roadCheckObjId(road, "getting link node", id, ROAD_OBJ_LINK);
    if (rv < 0)
        return rv;
    const tLink *link = linkOf(road, id);
    double st[2] = {0.0, 0.0};
    if (!link->refLine || RoadGetReflineST(road, link->refLine->id, xy, st, -1.0) < 0) {
        roadErrMsg(road, -1, "getting link node - failed to calculate s for xy (%.3f %.3f)", xy[0], xy[1]);
        return -1;
    }
    double L = link->refLine->length;
    if (st[0] < 0.5 * L) {
        *node = 0;
        *dist = st[0];
    } else {
        *node = 1;
        *dist = L - st[0];
    }
    return 0;
}

int RoadGetLinkMovie(tRoad *road, int id, tRoadMovie *out)
{
    int rv = roadCheckObjId(road, "getting link movie settings", id, ROAD_OBJ_LINK);
    if (rv < 0)
        return rv;
    const tLink *link = linkOf(road, id);
    // A link without settings of its own fills the output from the road's settings. The -2 tells
    // the caller that these are inherited, not that the output is missing.
    if (!link->movie) {
        roadMovieRecGet(road, road->movie, out);
        return -2;
    }
    roadMovieRecGet(road, link->movie, out);
    return 0;
}

// Stores settings for this link alone, after which RoadGetLinkMovie returns them in place of the
// road's. A failure to store them is reported as -4.
int RoadSetLinkMovie(tRoad *road, int id, tRoadMovie movie)
{
    int rv = roadCheckObjId(road, "setting link movie settings", id, ROAD_OBJ_LINK);
    if (rv < 0)
        return rv;
    tLink *link = linkOf(road, id);
    return roadMovieRecSet(&link->movie, &movie) < 0 ? -4 : 0;
}

int RoadSplitLink(tRoad *road, int id)
{
    int rv = roadCheckObjId(road, "split link", id, ROAD_OBJ_LINK);
    return rv < 0 ? rv : 0;
}

// The heading is optional and may be null; xy must be given.
int RoadGetARP(tRoad *road, int id, double xy[2], double *heading)
{
    int rv = roadCheckObjId(road, "getting aligned reference point", id, ROAD_OBJ_ARP);
    if (rv < 0)
        return rv;
    const auto *p = static_cast<const tARP *>(roadGetObject(road, id, nullptr));
    xy[0] = p->x;
    xy[1] = p->y;
    if (heading)
        *heading = roadlib::headingDeg(p->dir[0], p->dir[1]);
    return 0;
}

// Brings the line up to date first, then the lane sections, the objects along it and the profiles,
// since the later steps build on the earlier ones. Returns -71 for the line, -72 for the sections
// and -73 to -75 for the profiles.
int roadUpdateLink(tRoad *road, tLink *link, int pass)
{
    if (!road || !link)
        return -71;
    if (!link->refLine || !link->ls) {
        roadMsg(road, 2, "link update: no refernce line or lanesection defined");
        return -71;
    }
    if (road->compat & 8)
        roadUpdateLinkNodeAutoTOff(road, link);
    // Copied before the line update, because afterwards the link may no longer exist and its
    // fields could not be read.
    int idx = link->idx;
    tRefLine *line = link->refLine;
    tRoadObj *lineObj = roadGetObjEntry(road, line->id);
    // An update may add or drop the automatic end connect segment and leave the line marked; it
    // is drawn again at once, so that a finished network never stops short of a fixed end.
    for (int pass2 = 0; pass2 < 3; ++pass2) {
        if (roadUpdateRefLine(road, line) < 0) {
            // The table is asked whether it still holds this link, comparing pointers without
            // touching the link itself.
            if (roadlib::linkAt(road, idx) == link)
                roadMsg(road, 0, "link update: failed to update reference line");
            return -71;
        }
        // The update can remove the link from the road. That counts as success, but nothing below
        // may use the pointer any more.
        if (roadlib::linkAt(road, idx) != link)
            return 0;
        // Leaves the loop as soon as the line is no longer marked. After three rounds the update
        // goes on regardless, so a line that keeps marking itself cannot hang it.
        if (!roadObjectNeedsUpdate(lineObj))
            break;
    }
    if (roadUpdateLinkLS(road, link) < 0) {
        roadMsg(road, 0, "link update: failed to update lanesection");
        return -72;
    }
    roadUpdateRefLineT(road, line);
    // Bumps, markers, sensors and aligned points are refreshed only in pass 1; other passes update
    // geometry and profiles alone.
    if (pass == 1) {
        roadUpdateBump(road, lineObj);
        roadUpdateMarker(road, lineObj);
        roadUpdateSensorObj(road, lineObj);
        if (roadSharedText(road))
            updateNodeARPs(road, link);
    }
    // Indexed by profile, so a failure of profile 1 returns -74.
    static const int profileFailure[3] = {-73, -74, -75};
    for (int k = 0; k < 3; ++k)
        if (roadUpdateZProfile(road, link, k) < 0)
            return profileFailure[k];
    // Reached only when every step has succeeded; after an early error return the link is not
    // reported as updated.
    roadObjectUpdated(road, roadGetObjEntry(road, link->id));
    return 0;
}

int RoadLinkReverse(tRoad *road, int id)
{
    int rv = roadCheckObjId(road, "reverse link", id, ROAD_OBJ_LINK);
    if (rv < 0)
        return rv;
    tLink *link = linkOf(road, id);
    // The reversal mirrors lane sections and objects over the line's length, so a line changed
    // since the last update is brought up to date first.
    if (!roadlib::updateBeforeAdd(road, link))
        return -1;
    // Junction, slot, offset and fixed flag change ends, but point and dir are not swapped: node0
    // must go on pointing at the line's start, whose contents the line's reversal takes care of.
    // The arms need no change, as they record the link and not which end they hold.
    roadInterchangeInt(&link->node0.juncIdx, &link->node1.juncIdx);
    roadInterchangeInt(&link->node0.armSlot, &link->node1.armSlot);
    roadInterchangeInt(&link->node0.autoOffset, &link->node1.autoOffset);
    roadInterchangeInt(&link->node0.fixed, &link->node1.fixed);
    link->node0.jEntryDist = 0.0;
    tRefLine *line = link->refLine;
    // Taken before the line is reversed, so the profiles further down are mirrored over the length
    // their nodes were defined on.
    double length = line ? line->length : 0.0;
    if (line)
        roadReverseRefline(road, line);
    roadReverseLaneSections(road, link);
    if (line) {
        roadReverseSensorObjectDef(road, line);
        roadReverseMarkerDef(road, line);
        roadReverseBumpDef(road, line);
    }
    // Only the input nodes are turned round. With a length of 100, a node at 30 belongs at 70
    // afterwards. Profiles without an object are skipped.
    for (tRoadZP &zp : link->zp)
        if (zp.id >= 0)
            roadReverseNode1DList(road, &zp.input, length);
    // A route over the link would now drive it against its sections' directions and lanes.
    roadRouteDeleteInvalidRoutes(road, link, nullptr, 8);
    // The mark has to be set before the builder runs, so that the reversed link is included in
    // that update.
    roadObjIdSetUpdate(road, id, 0);
    RoadBuilderFinish(road);
    return 0;
}

} // extern "C"
