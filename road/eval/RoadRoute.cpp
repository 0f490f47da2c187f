// RoadRoute.cpp - routes: the road's route table, building a route link by link with the junction
// passages between its sections, tangent factors, path nodes given by the caller, reversal,
// driving paths, deletion and the removal of routes whose links or junction arms go.
// Finishing is in RoadRouteFinish.cpp, the automatic lateral path in RoadRouteAutoPath.cpp.
#include "RoadRouteInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr double eps = 1e-9;

using roadlib::sectionAt;

void deleteLastSection(tRoad *road, tRoadRoute *route)
{
    // Path nodes hang off the section in a list of their own, so they go first. route->length is
    // left for the caller to set again.
    int last = route->sections.count - 1;
    if (last < 0)
        return;
    roadListDeleteElementList(road, &sectionAt(route, last)->pathNodes);
    roadListDeleteElement(road, &route->sections, last);
}

tRoadRouteSection *addLinkSection(tRoadRoute *route, tLink *link, int forward, double s)
{
    tRoadRouteSection *sec = roadlib::appendSection(route, s);
    if (!sec)
        return nullptr;
    // The link goes in before clearTransit and linkPartLength, which depend on it. A factor of -1
    // means not set, and the route length counts this section without a passage after it.
    sec->link = link;
    sec->forward = forward;
    sec->tangentFac0 = sec->tangentFac1 = -1.0;
    roadlib::clearTransit(sec);
    route->length = s + roadlib::linkPartLength(sec);
    return sec;
}

// Where the route leaves the last section P and how the new link N is entered (the rules of
// appending). False when no junction joins them.
bool decideJoin(const tRoadRoute *route, tRoadRouteSection *P, const tLink *N, int reverse, int *nForward)
{
    // Junction numbers below 0 mean that the end joins no junction. P is changed at the very end,
    // so a refused join leaves it as it was. With several sections in the route the reverse flag
    // counts for nothing unless N starts and ends at the same junction.
    const int Ps = P->link->node0.juncIdx, Pe = P->link->node1.juncIdx;
    const int Ns = N->node0.juncIdx, Ne = N->node1.juncIdx;
    int pForward = P->forward;
    int exitEnd = -1; // 0: P's start, 1: P's end
    int nFwd = -1;
    int byFlag = reverse ? 0 : 1;

    // Both ends of N lie at one junction, so matching junctions cannot tell them apart and the
    // flag decides.
    if (Ns == Ne && Ns >= 0)
        nFwd = byFlag;
    // Two links between the same two junctions: P may turn towards N's entry only while nothing
    // comes before P; behind other sections P keeps its direction and N is entered where P ends.
    if (route->sections.count == 1 && Ps >= 0 && Pe >= 0 && Ns >= 0 && Ne >= 0 &&
        ((Ps == Ns && Pe == Ne) || (Ps == Ne && Pe == Ns))) {
        if (nFwd < 0)
            nFwd = byFlag;
        // With P and N both running from junction 1 to 2 and reverse 0, N is entered at 1; P ends
        // at 2, so it is turned and driven from 2 to 1.
        int entry = nFwd ? Ns : Ne;
        pForward = Pe == entry ? 1 : 0;
        exitEnd = pForward;
    }
    // A link back to its own junction can leave by either end, so its present direction stands.
    if (exitEnd < 0 && Ps == Pe && Ps >= 0)
        exitEnd = pForward ? 1 : 0;
    if (route->sections.count == 1) {
        int pf = -1, nf = -1;
        // N's start is matched before its end, and what was settled above is not overruled. P from
        // 1 to 2 and N from 3 to 2 give pf = 1 and nf = 0: N is driven backwards whatever the flag
        // says.
        if (Ps >= 0 && Ps == Ns) {
            pf = 0;
            nf = 1;
        } else if (Pe >= 0 && Pe == Ns) {
            pf = 1;
            nf = 1;
        } else if (Ps >= 0 && Ps == Ne) {
            pf = 0;
            nf = 0;
        } else if (Pe >= 0 && Pe == Ne) {
            pf = 1;
            nf = 0;
        }
        if (pf >= 0 && exitEnd < 0) {
            pForward = pf;
            exitEnd = pf;
        }
        if (nf >= 0 && nFwd < 0)
            nFwd = nf;
    }
    if (exitEnd < 0)
        exitEnd = pForward ? 1 : 0;
    int exitJunc = exitEnd ? Pe : Ps;
    if (exitJunc < 0)
        return false;
    // Behind earlier sections the direction of N follows from which of its ends touches the exit
    // junction.
    if (nFwd < 0) {
        if (Ns == exitJunc)
            nFwd = 1;
        else if (Ne == exitJunc)
            nFwd = 0;
        else
            return false;
    }
    // The new link must be entered at the junction the route leaves by.
    if ((nFwd ? Ns : Ne) != exitJunc)
        return false;
    P->forward = pForward;
    *nForward = nFwd;
    return true;
}

// Rebuilds the control curve of a transit from its end points and tangent factors.
void applyTangentFactors(tRoadRouteSection *sec)
{
    double L = roadlib::transitLength(sec);
    if (L < eps)
        return;
    const tRefLineNode &node = sec->transitNode;
    // End points and end directions are read out of the present curve before it is overwritten,
    // which is why factors can be set again without going back to the links.
    double p0[2] = {node.x[0], node.y[0]};
    double p1[2] = {roadlib::horner(node.x, L), roadlib::horner(node.y, L)};
    double d0[2] = {node.x[1], node.y[1]};
    double d1[2] = {(3.0 * node.x[3] * L + 2.0 * node.x[2]) * L + node.x[1],
                    (3.0 * node.y[3] * L + 2.0 * node.y[2]) * L + node.y[1]};
    double f0 = sec->tangentFac0 > 0.0 ? sec->tangentFac0 : 1.0;
    double f1 = sec->tangentFac1 > 0.0 ? sec->tangentFac1 : 1.0;
    // Unit directions: a factor set again replaces the one applied before.
    roadlib::normalise2(d0);
    roadlib::normalise2(d1);
    for (int k = 0; k < 2; ++k) {
        // The curve is fitted over a parameter from 0 to 1 and then stretched to L, so a unit
        // direction must be multiplied by L: with L = 10 and factor 2 the end tangent has length
        // 20.
        d0[k] *= f0 * L;
        d1[k] *= f1 * L;
    }
    roadGet2DCPCoeff(p0, p1, d0, d1, sec->transit);
    RoadScalePolynom(3, sec->transit[0], sec->transitNode.x, L, 1.0);
    RoadScalePolynom(3, sec->transit[1], sec->transitNode.y, L, 1.0);
    roadlib::fillNormal(&sec->transitNode);
}

// Appends the links again, in the given order with the given reverse flags. False when one of
// them can no longer be joined.
bool appendLinks(tRoad *road, int id, const std::vector<std::pair<int, int>> &links)
{
    // Stops at the first refusal; the links appended up to then stay in the route.
    for (const auto &[linkId, reverse] : links)
        if (RoadRouteAddLink(road, id, linkId, reverse) != 0)
            return false;
    return true;
}

bool drvPathLists(const tDrvPath *drv, int pathId)
{
    // A null path lists nothing, so after a hit the caller may read the path's id without a test
    // of its own.
    for (int i = 0; drv && i < drv->count; ++i)
        if (drv->elems[i].pathId == pathId)
            return true;
    return false;
}

// A route passes a junction arm when a section leaves the junction through it; a passage
// without a gap records no junction, so the sections' link ends are looked at as well.
bool leavesThrough(const tRoadRoute *route, const tJunc *junc, int arm)
{
    int n = roadlib::linkSections(route);
    for (int i = 0; i < n; ++i) {
        const tRoadRouteSection *sec = sectionAt(route, i);
        // Arm 8 stands for any arm of the junction.
        if (sec->junc == junc && (arm == 8 || sec->outArm == arm))
            return true;
        if (!sec->link)
            continue;
        const tLinkNode &entry = sec->forward ? sec->link->node0 : sec->link->node1;
        const tLinkNode &exit = sec->forward ? sec->link->node1 : sec->link->node0;
        // The first section's entry and the last one's exit are not looked at, since the route
        // begins or ends there without crossing the junction.
        if (i > 0 && entry.juncIdx == junc->idx && (arm == 8 || entry.armSlot == arm))
            return true;
        if (arm == 8 && i + 1 < n && exit.juncIdx == junc->idx)
            return true;
    }
    return false;
}

bool usesLink(const tRoadRoute *route, const tLink *link)
{
    int n = roadlib::linkSections(route);
    for (int i = 0; i < n; ++i)
        if (sectionAt(route, i)->link == link)
            return true;
    return false;
}

} // namespace

namespace roadlib {

// Appends an element to a route's section list: sections may abut at one s (a link part of
// length 0), so the list's replacing insertion is not used here.
tRoadRouteSection *appendSection(tRoadRoute *route, double s)
{
    tRoadList &list = route->sections;
    if (!list.elems || list.count >= list.capacity) {
        // Doubles a full table, 2 to 4 to 8, and starts an empty one at its preset capacity or 2;
        // the cap test catches a capacity that can no longer grow.
        int cap = list.elems ? list.capacity * 2 : (list.capacity > 0 ? list.capacity : 2);
        if (cap <= list.count)
            return nullptr;
        auto **grown = static_cast<tRoadListElem **>(
            roadMemRecalloc(list.elems, list.elems ? list.capacity : 0, cap, sizeof(tRoadListElem *)));
        if (!grown)
            return nullptr;
        list.elems = grown;
        list.capacity = cap;
    }
    auto *sec = static_cast<tRoadRouteSection *>(roadMemCalloc(1, sizeof(tRoadRouteSection)));
    if (!sec)
        return nullptr;
    sec->h.id = -1;
    // Starts with zero extent; the next append closes it by setting sEnd and len, as done for prev
    // below. No existing section is changed before both allocations have succeeded.
    sec->h.s = sec->h.sEnd = s;
    roadListInit(&sec->pathNodes, ROAD_LIST_ROUTEPATHNODE, -1, 0);
    if (list.count > 0) {
        tRoadListElem *prev = list.elems[list.count - 1];
        prev->sEnd = s;
        prev->len = s - prev->s;
    }
    list.elems[list.count++] = &sec->h;
    return sec;
}

tRoadRoute *routeOf(const tRoad *road, int id)
{
    if (!road || !road->routes || road->nRoutes <= 0)
        return nullptr;
    // An id of another object type yields null here instead of a wrongly cast pointer.
    int type = -1;
    void *data = roadGetObject(road, id, &type);
    return type == ROAD_OBJ_ROUTE ? static_cast<tRoadRoute *>(data) : nullptr;
}

void clearTransit(tRoadRouteSection *sec)
{
    // The passage starts where the link part ends: a part of 80 gives transitNode.h.s = 80, and a
    // passage of 12 built later runs to 92.
    double part = sec->link ? linkEndS(sec->link) - linkStartS(sec->link) : 0.0;
    sec->junc = nullptr;
    sec->inArm = sec->outArm = -1;
    memset(sec->transit, 0, sizeof(sec->transit));
    memset(sec->leftBorder, 0, sizeof(sec->leftBorder));
    memset(sec->rightBorder, 0, sizeof(sec->rightBorder));
    memset(&sec->transitNode, 0, sizeof(sec->transitNode));
    sec->transitNode.h.id = -1;
    sec->transitNode.h.s = part;
    sec->transitNode.h.sEnd = part;
    // tMin above tMax is an empty lateral range, which holds until buildTransit sets one. The
    // tangent factors are not reset here.
    sec->transitNode.tMin = 1e9;
    sec->transitNode.tMax = -1e9;
}

void buildTransit(tRoad *road, tRoadRouteSection *a, tLink *b, int bForward)
{
    // Cleared first, so a return before the junction is entered leaves a section without a passage
    // and not the remains of an old one.
    clearTransit(a);
    tLink *al = a->link;
    int juncIdx = exitJunction(a);
    if (!al || !b || !al->refLine || !b->refLine || juncIdx < 0 ||
        juncIdx != (bForward ? b->node0.juncIdx : b->node1.juncIdx))
        return;
    double aLen = al->refLine->length, bLen = b->refLine->length;
    double e = a->forward ? linkEndS(al) : linkStartS(al);
    // f and h are the stretches cut off the two links at the junction. A link 100 long whose part
    // ends at 90 and is driven forward has f = 10; a link 50 long entered backwards at 45 has h =
    // 5. When both are near 0 the links meet and no passage is recorded.
    double f = a->forward ? aLen - e : e;
    double g = bForward ? linkStartS(b) : linkEndS(b);
    double h = bForward ? g : bLen - g;
    if (f < eps && h < eps)
        return;

    // End points, directions and borders of both links in route terms.
    struct End {
        double p[2], d[2], left, right;
    } ends[2];
    const tLink *links[2] = {al, b};
    const double at[2] = {e, g};
    const bool fwd[2] = {a->forward != 0, bForward != 0};
    for (int k = 0; k < 2; ++k) {
        End &end = ends[k];
        const double st[2] = {at[k], 0.0};
        if (roadRefLineST2XY(road, links[k]->refLine, st, end.p, end.d, 0) < 0 ||
            roadLinkGetBorderT(links[k], 0, &end.left, nullptr, at[k]) < 0 ||
            roadLinkGetBorderT(links[k], 1, &end.right, nullptr, at[k]) < 0)
            return;
        if (!fwd[k]) {
            // Driven backwards, the heading turns round and left and right change places and
            // signs: borders 3.5 and -7 become 7 and -3.5.
            end.d[0] = -end.d[0];
            end.d[1] = -end.d[1];
            double left = -end.right;
            end.right = -end.left;
            end.left = left;
        }
    }
    // The straight distance between the ends serves as the length of the passage, not the arc
    // length of the curve.
    double L = std::hypot(ends[1].p[0] - ends[0].p[0], ends[1].p[1] - ends[0].p[1]);
    tJunc *junc = juncAt(road, juncIdx);
    a->junc = junc;
    a->inArm = (a->forward ? al->node1 : al->node0).armSlot;
    a->outArm = (bForward ? b->node0 : b->node1).armSlot;
    // Takes the outermost border of both ends on each side. Junction, arms and this range are
    // recorded even if the ends coincide and the length stays 0.
    a->transitNode.tMin = std::fmin(ends[0].right, ends[1].right);
    a->transitNode.tMax = std::fmax(ends[0].left, ends[1].left);
    if (L < eps)
        return;
    a->transitNode.h.len = L;
    a->transitNode.h.sEnd = a->transitNode.h.s + L;
    double t0[2] = {L * ends[0].d[0], L * ends[0].d[1]};
    double t1[2] = {L * ends[1].d[0], L * ends[1].d[1]};
    roadGet2DCPCoeff(ends[0].p, ends[1].p, t0, t1, a->transit);
    RoadScalePolynom(3, a->transit[0], a->transitNode.x, L, 1.0);
    RoadScalePolynom(3, a->transit[1], a->transitNode.y, L, 1.0);
    fillNormal(&a->transitNode);
    // Borders run at 95 percent of the links' own and have zero slope at both ends: left borders
    // of 4 and 6 give 3.8 at the start and 5.7 at the end.
    roadGet1DCPCoeff(a->leftBorder, 0.95 * ends[0].left, 0.95 * ends[1].left, 0.0, 0.0);
    roadGet1DCPCoeff(a->rightBorder, 0.95 * ends[0].right, 0.95 * ends[1].right, 0.0, 0.0);
    RoadScalePolynom(3, a->leftBorder, a->leftBorder, L, 1.0);
    RoadScalePolynom(3, a->rightBorder, a->rightBorder, L, 1.0);
}

bool undoFinish(tRoad *road, tRoadRoute *route)
{
    // The result tells whether there was anything to undo, so that callers can finish the route
    // again after their change.
    if (!route->finished)
        return false;
    int n = route->sections.count;
    for (int i = 0; i < n; ++i) {
        tRoadList &nodes = sectionAt(route, i)->pathNodes;
        // Backwards, because deleting shifts the later elements down. A negative userS marks
        // generated nodes; those set by the caller stay.
        for (int k = nodes.count - 1; k >= 0; --k)
            if (pathNodeAt(sectionAt(route, i), k)->userS < 0.0)
                roadListDeleteElement(road, &nodes, k);
    }
    // A finished route carries a closing section behind its links; it has to go before a link can
    // be appended or removed.
    if (n > 0)
        deleteLastSection(road, route);
    // The last section passes no junction unless finishing closed the loop through it.
    if (route->sections.count > 0) {
        tRoadRouteSection *last = sectionAt(route, route->sections.count - 1);
        clearTransit(last);
        route->length = last->h.s + linkPartLength(last);
    }
    route->finished = 0;
    return true;
}

void markDrvPathsOf(tRoad *road, int pathId)
{
    // Walks the capacity, not nRoutes, because deleted routes leave null slots between the others.
    for (int i = 0; road && road->routes && i < road->routeCapacity; ++i)
        if (const tRoadRoute *route = road->routes[i])
            if (drvPathLists(route->drvPath, pathId))
                roadObjIdSetUpdate(road, route->drvPath->id, 0);
}

void clearSections(tRoad *road, tRoadRoute *route)
{
    // The lists inside the sections go before the sections that hold them. Name, driving path and
    // path mode survive, so the route can be filled again.
    for (int i = 0; i < route->sections.count; ++i)
        roadListDeleteElementList(road, &sectionAt(route, i)->pathNodes);
    roadListDeleteElementList(road, &route->sections);
    route->finished = 0;
    route->length = 0.0;
}

} // namespace roadlib

extern "C" {

int roadAddRoute(tRoad *road, int requestedId)
{
    if (!road)
        return -1;
    if (!road->routes || road->nRoutes + 1 > road->routeCapacity) {
        int cap = road->routeCapacity > 0 ? road->routeCapacity * 2 : 2;
        auto *table = static_cast<tRoadRoute **>(
            roadMemRecalloc(road->routes, road->routes ? road->routeCapacity : 0, cap, sizeof(tRoadRoute *)));
        if (!table)
            return roadErrMsg(road, -4, "adding route: memory allocation failed"), -1;
        road->routes = table;
        road->routeCapacity = cap;
    }
    int slot = 0;
    // Takes the first free slot, so the slot of a deleted route is used again; this counts on
    // unused entries being null.
    while (slot < road->routeCapacity && road->routes[slot])
        ++slot;
    if (slot >= road->routeCapacity)
        return -1;
    auto *route = static_cast<tRoadRoute *>(roadMemCalloc(1, sizeof(tRoadRoute)));
    if (!route)
        return roadErrMsg(road, -4, "adding route: memory allocation failed"), -1;
    int id = roadAddObject(road, -1, ROAD_OBJ_ROUTE, route, requestedId);
    if (id < 0) {
        free(route);
        return roadErrMsg(road, -7, "adding route: creating object failed"), -1;
    }
    route->id = id;
    // The slot is the route's number in the table, while callers get the object id;
    // RoadRouteIdGetRouteObjId translates.
    route->routeId = slot;
    route->loopSection = -1;
    roadListInit(&route->sections, ROAD_LIST_ROUTESECTION, id, 0);
    // Whenever no route exists, the next one added becomes the main route.
    if (road->nRoutes == 0)
        road->mainRoute = id;
    road->routes[slot] = route;
    ++road->nRoutes;
    roadObjIdSetUpdate(road, id, 1);
    return id;
}

int RoadAddRoute(tRoad *road)
{
    return roadAddRoute(road, -1);
}

int RoadRouteIdGetRouteObjId(tRoad *road, int routeIdx)
{
    if (!road || !road->routes || routeIdx < 0 || routeIdx >= road->routeCapacity || !road->routes[routeIdx])
        return -1;
    return road->routes[routeIdx]->id;
}

int RoadRouteIsValid(tRoad *road, int id)
{
    return roadlib::routeOf(road, id) ? 1 : 0;
}

int RoadGetNumOfRoutes(tRoad *road)
{
    if (!road)
        return -21;
    return road->nRoutes < 0 ? -21 : road->nRoutes;
}

int RoadRouteObjSetName(tRoad *road, int id, const char *name)
{
    tRoadRoute *route = roadlib::routeOf(road, id);
    if (!route || !name)
        return -1;
    // Copied before the old name is freed: a failed copy keeps the old name, and passing the
    // route's own name works.
    char *copy = roadStrDup(name);
    if (!copy)
        return -1;
    free(route->name);
    route->name = copy;
    return 0;
}

int RoadRouteAddLink(tRoad *road, int id, int linkId, int reverse)
{
    tRoadRoute *route = nullptr;
    if (int rv = roadlib::routeForChange(road, id, &route))
        return rv;
    int type = -1;
    auto *link = static_cast<tLink *>(roadGetObject(road, linkId, &type));
    if (!link || type != ROAD_OBJ_LINK || road->nLinks <= 0 || !link->refLine) {
        roadMsg(road, 0, "adding link (%d) to route (%d) failed", linkId, id);
        return -12;
    }
    // Undone first, since the join below needs the last link's section at the end of the list and
    // not the closing section.
    bool wasFinished = roadlib::undoFinish(road, route);
    int forward = reverse ? 0 : 1;
    double s = 0.0;
    if (route->sections.count > 0) {
        tRoadRouteSection *prev = sectionAt(route, route->sections.count - 1);
        if (!decideJoin(route, prev, link, reverse, &forward))
            return -21;
        // The passage is built before s is worked out, because it adds to the length of prev.
        roadlib::buildTransit(road, prev, link, forward);
        s = prev->h.s + roadlib::sectionLength(prev);
    }
    if (!addLinkSection(route, link, forward, s)) {
        roadErrMsg(road, -4, "adding link (%d) to route (%d): memory allocation failed", linkId, id);
        return -21;
    }
    roadObjIdSetUpdate(road, id, 0);
    if (wasFinished)
        RoadRouteFinish(road, id);
    return 0;
}

int RoadRouteRemoveLastLink(tRoad *road, int id)
{
    tRoadRoute *route = nullptr;
    if (int rv = roadlib::routeForChange(road, id, &route))
        return rv;
    bool wasFinished = roadlib::undoFinish(road, route);
    if (route->sections.count > 0)
        deleteLastSection(road, route);
    // The result is the number of sections left; an emptied route is not finished again.
    int n = route->sections.count;
    if (n > 0) {
        tRoadRouteSection *last = sectionAt(route, n - 1);
        roadlib::clearTransit(last);
        route->length = last->h.s + roadlib::linkPartLength(last);
    } else {
        route->length = 0.0;
    }
    route->loopSection = -1;
    roadObjIdSetUpdate(road, id, 0);
    if (wasFinished && n > 0)
        RoadRouteFinish(road, id);
    return n;
}

int RoadRouteAddPathNode(tRoad *road, int id, int sectionIdx, int lane, double s, double tOffset)
{
    tRoadRoute *route = nullptr;
    if (int rv = roadlib::routeForChange(road, id, &route))
        return rv;
    // A negative s marks the nodes finishing generates; such a node would be lost.
    if (sectionIdx < 0 || sectionIdx >= roadlib::linkSections(route) || !std::isfinite(s) || s < 0.0 ||
        !std::isfinite(tOffset))
        return -21;
    roadlib::undoFinish(road, route);
    tRoadRouteSection *sec = sectionAt(route, sectionIdx);
    tRoadRoutePathNode node;
    memset(&node, 0, sizeof(node));
    node.h.id = -1;
    node.userS = s;
    node.tOffset = tOffset;
    // Lanes come in as seen in driving direction and are stored in the link's own: lane -1 on a
    // section driven backwards becomes 1. The value 100 passes unchanged, and tOffset keeps its
    // sign.
    node.lane = sec->forward || lane == 100 ? lane : -lane;
    if (roadListAddElement(road, &sec->pathNodes, &node, -1, s) < 0)
        return -21;
    // The route stays unfinished here until RoadRouteFinish or RoadRouteUpdate is called, so
    // several nodes can be added in a row.
    roadObjIdSetUpdate(road, id, 0);
    return 0;
}

int RoadRouteSectionSetSVFac(tRoad *road, int id, int sectionIdx, double a, double b)
{
    tRoadRoute *route = roadlib::routeOf(road, id);
    if (!route || sectionIdx < 0 || sectionIdx >= roadlib::linkSections(route))
        return -21;
    tRoadRouteSection *sec = sectionAt(route, sectionIdx);
    // A value of 0 or less keeps the factor set before, so one end can be changed alone.
    if (a > 0.0)
        sec->tangentFac0 = a;
    if (b > 0.0)
        sec->tangentFac1 = b;
    applyTangentFactors(sec);
    return 0;
}

int RoadRouteSetPathMode(tRoad *road, int id, int mode)
{
    tRoadRoute *route = roadlib::routeOf(road, id);
    if (!route || mode < -1 || mode > 1)
        return -21;
    // Nodes generated under the former mode must not outlive it.
    roadlib::undoFinish(road, route);
    route->pathMode = mode;
    return 0;
}

int RoadRouteReverse(tRoad *road, int id)
{
    tRoadRoute *route = nullptr;
    if (int rv = roadlib::routeForChange(road, id, &route))
        return rv;
    bool wasFinished = roadlib::undoFinish(road, route);
    int n = route->sections.count;
    if (n == 1) {
        tRoadRouteSection *sec = sectionAt(route, 0);
        // A single link has no passage to rebuild, so turning the flag is enough.
        sec->forward = !sec->forward;
    } else if (n > 1) {
        // The list is filled before clearSections frees the sections. The old forward value serves
        // as the new reverse flag: A forward, B backward becomes B with reverse 0, then A with
        // reverse 1.
        std::vector<std::pair<int, int>> links;
        for (int i = n - 1; i >= 0; --i)
            links.emplace_back(sectionAt(route, i)->link->id, sectionAt(route, i)->forward);
        roadlib::clearSections(road, route);
        if (!appendLinks(road, id, links))
            return -21;
    }
    roadObjIdSetUpdate(road, id, 0);
    return wasFinished ? RoadRouteFinish(road, id) : 0;
}

int roadRouteAddDrvPath(tRoad *road, int id, int requestedId)
{
    if (roadCheckObjId(road, "route add drive path", id, ROAD_OBJ_ROUTE) < 0)
        return -1;
    auto *route = static_cast<tRoadRoute *>(roadGetObject(road, id, nullptr));
    if (route->drvPath) {
        roadErrMsg(road, -4, "route add drive path: drive path already exists");
        return -1;
    }
    auto *drv = static_cast<tDrvPath *>(roadMemCalloc(1, sizeof(tDrvPath)));
    if (!drv) {
        roadErrMsg(road, -4, "route add drive path: failed to allocate memory");
        return -1;
    }
    int drvId = roadAddObject(road, id, ROAD_OBJ_DRVPATH, drv, requestedId);
    if (drvId < 0) {
        free(drv);
        return -1;
    }
    drv->id = drvId;
    route->drvPath = drv;
    roadObjIdSetUpdate(road, drvId, 1);
    return drvId;
}

int RoadRouteAddDrvPath(tRoad *road, int id)
{
    return roadRouteAddDrvPath(road, id, -1);
}

int RoadRouteRemoveDrvPath(tRoad *, int)
{
    return 0;
}

int RoadRouteUpdate(tRoad *road)
{
    if (!road)
        return -21;
    int rv = 0;
    // One failing route does not stop the others; the result is -21 if any failed. A flagged
    // driving path is updated before its route is finished.
    for (int i = 0; road->routes && i < road->routeCapacity; ++i) {
        tRoadRoute *route = road->routes[i];
        if (!route)
            continue;
        if (route->drvPath && roadObjectNeedsUpdate(roadGetObjEntry(road, route->drvPath->id)))
            roadUpdateDrvPath(road, route->drvPath->id);
        if (RoadRouteFinish(road, route->id) < 0)
            rv = -21;
    }
    return rv;
}

void RoadDeleteRoute(tRoad *road, int id)
{
    tRoadRoute *route = roadlib::routeOf(road, id);
    if (!route)
        return;
    roadlib::clearSections(road, route);
    if (tDrvPath *drv = route->drvPath) {
        // The object entries are removed by id before the memory behind them is freed, and route
        // itself goes last because its fields are read until then.
        roadDeleteObject(road, drv->id);
        free(drv->elems);
        free(drv);
        route->drvPath = nullptr;
    }
    roadDeleteObject(road, id);
    // Clearing the slot opens it for roadAddRoute and lets walks over the table skip it.
    if (route->routeId >= 0 && route->routeId < road->routeCapacity && road->routes[route->routeId] == route)
        road->routes[route->routeId] = nullptr;
    free(route->name);
    free(route);
    --road->nRoutes;
}

int roadRouteDeleteInvalidRoutes(tRoad *road, tLink *link, tJunc *junc, int armSlot)
{
    if (!road || (!link && !junc) || !road->routes)
        return 0;
    // Ids are gathered first so that the table does not change under the walk. An armSlot of 8
    // covers every passage through junc.
    std::vector<int> gone;
    for (int i = 0; i < road->routeCapacity; ++i) {
        const tRoadRoute *route = road->routes[i];
        if (!route || route->sections.count == 0)
            continue;
        if ((link && usesLink(route, link)) || (junc && leavesThrough(route, junc, armSlot)))
            gone.push_back(route->id);
    }
    for (int id : gone)
        RoadDeleteRoute(road, id);
    return 0;
}

int roadRouteCombat(tRoad *road)
{
    if (!road || !road->routes)
        return 0;
    // Routes without a driving path lose their sections but keep their id and slot.
    for (int i = 0; i < road->routeCapacity; ++i)
        if (tRoadRoute *route = road->routes[i])
            if (!route->drvPath)
                roadlib::clearSections(road, route);
    return 0;
}

} // extern "C"
