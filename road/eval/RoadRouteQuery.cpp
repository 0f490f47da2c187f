// RoadRouteQuery.cpp - the small accessors of routes: names and ids, counts, lengths, the closed
// loop, the main route, the links and junctions a route passes, the links that could follow it
// and the path t at a route position.
#include "RoadEvalInternal.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using roadlib::linkPartLength;
using roadlib::sectionAt;

namespace {

// Answers queries about routes in two steps: a route record is found either by its slot in the
// road's route table or by its object id, then one shared helper works out the answer, so both
// families of entry points agree. Lists are built in freshly allocated arrays that pass to the
// caller. Failure shows as a negative code, a null pointer or a count of 0, depending on the call.
// Changing the name or the main route are the two calls that modify the road; the rest read it.
tRoadRoute *byId(const tRoad *road, int routeId)
{
    // The slot may lie in range and still be empty, so callers have to test the result for null as
    // well.
    if (!road || !road->routes || routeId < 0 || routeId >= road->routeCapacity)
        return nullptr;
    return road->routes[routeId];
}

tRoadRoute *byObj(const tRoad *road, int objId)
{
    return roadlib::routeOf(road, objId);
}

// Three outcomes: -21 without a route, 0 for an open one, 1 for a closed one. Start and length are
// written in the closed case alone, and either pointer may be null.
int closed(const tRoadRoute *route, double *start, double *length)
{
    if (!route)
        return -21;
    if (route->loopSection < 0)
        return 0;
    if (start)
        *start = route->loopStart;
    if (length)
        *length = route->loopLength;
    return 1;
}

int linkCount(const tRoadRoute *route)
{
    // A finished route ends in a closing element that is no link: 4 elements mean 3 links. An
    // unfinished route answers -21, just like a missing one.
    return route && route->finished ? route->sections.count - 1 : -21;
}

int juncCount(const tRoadRoute *route)
{
    // Junctions are counted as the gaps between links, so 4 elements give 3 links and 2 junctions.
    // Whether a section has a junction record is not looked at here, unlike in juncList.
    return route && route->finished ? route->sections.count - 2 : -21;
}

// The lists leave out the last element of the section list: the closing element of a finished
// route, or the last link of an unfinished one.
int linkList(const tRoadRoute *route, tRoadRouteLinkInfo **out)
{
    // A result of -1 covers bad arguments and failed allocation; with -1 or 0 the caller's pointer
    // is left untouched.
    if (!route || !out)
        return -1;
    int n = route->sections.count - 1;
    if (n <= 0)
        return 0;
    auto *list = static_cast<tRoadRouteLinkInfo *>(calloc(n, sizeof(tRoadRouteLinkInfo)));
    if (!list)
        return -1;
    for (int i = 0; i < n; ++i) {
        const tRoadRouteSection *sec = sectionAt(route, i);
        const tLink *link = sec->link;
        tRoadRouteLinkInfo &e = list[i];
        e.forward = sec->forward;
        e.sStart = sec->h.s;
        // This is the end of the link part, not of the section; the distance to the next entry's
        // sStart is the junction transit.
        e.sEnd = sec->h.s + linkPartLength(sec);
        e.linkId = link ? link->idx : -1;
        e.linkObjId = link ? link->id : -1;
        e.startJuncId = link ? link->node0.juncIdx : -1;
        e.endJuncId = link ? link->node1.juncIdx : -1;
        e.startArm = link ? link->node0.armSlot : -1;
        e.endArm = link ? link->node1.armSlot : -1;
        e.refLineLength = link && link->refLine ? link->refLine->length : 0.0;
    }
    *out = list;
    return n;
}

int juncList(const tRoadRoute *route, tRoadRouteJuncInfo **out)
{
    if (!route || !out)
        return -1;
    int n = route->sections.count - 1;
    if (n <= 0)
        return 0;
    // One entry per listed link is the upper bound; the number really filled is returned and may
    // be smaller.
    auto *list = static_cast<tRoadRouteJuncInfo *>(calloc(n, sizeof(tRoadRouteJuncInfo)));
    if (!list)
        return -1;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const tRoadRouteSection *sec = sectionAt(route, i);
        const tJunc *junc = sec->junc;
        // Sections without a junction are passed over, so an entry's index in this list need not
        // be the index of its link.
        if (!junc)
            continue;
        tRoadRouteJuncInfo &e = list[count++];
        e.juncId = junc->idx;
        e.juncObjId = junc->id;
        const tJArm *arm = junc->firstArm;
        // The chain end, the junction's own arm count and the fixed array size all bound the walk.
        // Since armCount follows k, it states how many arms were really copied.
        for (int k = 0; arm && k < junc->nArms && k < ROAD_MAX_JARMS; ++k, arm = arm->next) {
            e.armLinkIds[k] = arm->linkIdx;
            e.armAngles[k] = arm->angle;
            e.armCount = k + 1;
        }
        e.inArm = sec->inArm;
        e.outArm = sec->outArm;
        e.linkId = sec->link ? sec->link->idx : -1;
        // The bound is n, not the element count, so the last listed link gets -1 here instead of
        // reading the closing element.
        const tRoadRouteSection *next = i + 1 < n ? sectionAt(route, i + 1) : nullptr;
        e.nextLinkId = next && next->link ? next->link->idx : -1;
    }
    if (count == 0) {
        free(list); // nothing to hand out: the caller's array stays as it was
        return 0;
    }
    *out = list;
    return count;
}

} // namespace

extern "C" {

int RoadGetRouteCount(tRoad *road)
{
    return RoadGetNumOfRoutes(road);
}

double RoadRouteGetLength(tRoad *road, int routeId)
{
    const tRoadRoute *route = byId(road, routeId);
    return route ? route->length : -21.0;
}

double RoadRouteObjGetLength(tRoad *road, int routeObjId)
{
    const tRoadRoute *route = byObj(road, routeObjId);
    return route ? route->length : -21.0;
}

int RoadRouteClosed(tRoad *road, int routeId, double *start, double *length)
{
    return closed(byId(road, routeId), start, length);
}

int RoadRouteObjClosed(tRoad *road, int routeObjId, double *start, double *length)
{
    return closed(byObj(road, routeObjId), start, length);
}

int RoadRouteGetNumOfLinks(tRoad *road, int routeId)
{
    return linkCount(byId(road, routeId));
}

int RoadRouteGetLinkCount(tRoad *road, int routeId)
{
    return linkCount(byId(road, routeId));
}

int RoadRouteObjGetLinkCount(tRoad *road, int routeObjId)
{
    return linkCount(byObj(road, routeObjId));
}

int RoadRouteGetJuncCount(tRoad *road, int routeId)
{
    return juncCount(byId(road, routeId));
}

int RoadRouteObjGetJuncCount(tRoad *road, int routeObjId)
{
    return juncCount(byObj(road, routeObjId));
}

const char *RoadRouteGetNameById(tRoad *road, int routeId)
{
    const tRoadRoute *route = byId(road, routeId);
    return route ? route->name : nullptr;
}

const char *RoadRouteGetNameByObjId(tRoad *road, int routeObjId)
{
    const tRoadRoute *route = byObj(road, routeObjId);
    return route ? route->name : nullptr;
}

int RoadRouteGetIdByName(tRoad *road, const char *name)
{
    if (!road || !name || !road->routes)
        return -1;
    // Empty slots are skipped, the comparison is exact, and if two routes share a name the lowest
    // slot wins.
    for (int i = 0; i < road->routeCapacity; ++i)
        if (const tRoadRoute *route = road->routes[i])
            if (route->name && strcmp(route->name, name) == 0)
                return i;
    return -1;
}

int RoadRouteGetObjIdByName(tRoad *road, const char *name)
{
    int id = RoadRouteGetIdByName(road, name);
    // The search returns a slot only where it found a route, so this slot can be dereferenced
    // without another test.
    return id < 0 ? -1 : road->routes[id]->id;
}

int RoadRouteSetName(tRoad *road, int routeId, const char *name)
{
    const tRoadRoute *route = byId(road, routeId);
    return route ? RoadRouteObjSetName(road, route->id, name) : -1;
}

int RoadRouteObjIdGetRouteId(tRoad *road, int routeObjId)
{
    const tRoadRoute *route = byObj(road, routeObjId);
    return route ? route->routeId : -1;
}

int RoadRouteGetRouteObjIds(tRoad *road, int **ids)
{
    if (!road || !ids || !road->routes || road->nRoutes <= 0)
        return 0;
    // Sized by the road's route count, while the loop below runs over the larger slot table; its
    // test on n keeps the writes inside the array.
    auto *list = static_cast<int *>(calloc(road->nRoutes, sizeof(int)));
    if (!list)
        return 0;
    int n = 0;
    for (int i = 0; i < road->routeCapacity && n < road->nRoutes; ++i)
        if (const tRoadRoute *route = road->routes[i])
            list[n++] = route->id;
    *ids = list;
    return n;
}

int RoadRouteGetLinkList(tRoad *road, int routeId, tRoadRouteLinkInfo **list)
{
    return linkList(byId(road, routeId), list);
}

int RoadRouteObjGetLinkList(tRoad *road, int routeObjId, tRoadRouteLinkInfo **list)
{
    return linkList(byObj(road, routeObjId), list);
}

int RoadRouteGetJuncList(tRoad *road, int routeId, tRoadRouteJuncInfo **list)
{
    return juncList(byId(road, routeId), list);
}

int RoadRouteObjGetJuncList(tRoad *road, int routeObjId, tRoadRouteJuncInfo **list)
{
    return juncList(byObj(road, routeObjId), list);
}

int RoadRouteGetMain(tRoad *road)
{
    // The stored value is an object id, not a slot of the route table, as RoadRouteSetMain shows.
    return road ? road->mainRoute : -1;
}

int RoadRouteSetMain(tRoad *road, int routeObjId)
{
    if (!road || !road->routes)
        return -1;
    // Any nonzero check result goes straight back to the caller and the main route stays as it
    // was.
    if (int rv = roadCheckObjId(road, "getting main route", routeObjId, ROAD_OBJ_ROUTE))
        return rv;
    // This must come before the assignment below, because the old route is found through
    // road->mainRoute. Setting the same route again merely sets the same bits twice.
    if (road->drawCtx) {
        // The drawing client redraws both the old and the new main route.
        if (tRoadObj *old = roadGetObjEntry(road, road->mainRoute))
            old->flags |= 0x6000000u;
        if (tRoadObj *now = roadGetObjEntry(road, routeObjId))
            now->flags |= 0x6000000u;
    }
    road->mainRoute = routeObjId;
    return 0;
}

int RoadRouteGetPathT(tRoad *road, int routeObjId, double *t, double s)
{
    // An invalid road is told apart from a missing route or output pointer: -6 against -21.
    if (road && !road->valid)
        return -6;
    const tRoadRoute *route = byObj(road, routeObjId);
    if (!route || !t)
        return -21;
    int section = -1, node = -1;
    double slope = 0.0;
    // The section, node and slope that the evaluation also yields are dropped; the caller gets t
    // and the return code.
    return roadeval::routePathT(route, s, &section, &node, t, &slope);
}

int RoadRouteGetPossibleLinks(tRoad *road, int routeObjId, int **linkObjIds)
{
    const tRoadRoute *route = byObj(road, routeObjId);
    // An unfinished route has no closing element, so the index arithmetic below would miss its
    // last link; it answers 0.
    if (!route || !route->finished || route->sections.count < 2 || !linkObjIds)
        return 0;
    const int nLinks = route->sections.count - 1;
    const tRoadRouteSection *last = sectionAt(route, nLinks - 1);
    const tLink *link = last->link;
    if (!link)
        return 0;
    std::vector<int> ids;
    // A last link that starts and ends at one junction can follow itself.
    bool selfLoop = nLinks >= 2 && link->node0.juncIdx >= 0 && link->node0.juncIdx == link->node1.juncIdx;
    if (selfLoop)
        ids.push_back(link->id);
    // Collects the links on the other arms of the junction at one link end. The arm the link
    // itself uses is left out by its slot; a self loop also meets its own second arm, which is
    // filtered because the link is already listed. Ids are not made unique, so a link reached over
    // two arms appears twice.
    auto fromJunction = [&](const tLinkNode &end) {
        const tJunc *junc = roadlib::juncAt(road, end.juncIdx);
        if (!junc)
            return;
        for (int slot = 0; slot < junc->armCapacity && junc->arms; ++slot) {
            const tJArm *arm = junc->arms[slot];
            if (!arm || slot == end.armSlot)
                continue;
            const tLink *other = roadlib::linkAt(road, arm->linkIdx);
            if (other && !(selfLoop && other == link))
                ids.push_back(other->id);
        }
    };
    // A single link has no predecessor that settles the travel direction, so both ends supply
    // candidates. With two or more links only the end where the last one is left counts: node1
    // when driven forward, node0 otherwise.
    if (nLinks == 1) {
        fromJunction(link->node0);
        fromJunction(link->node1);
    } else {
        fromJunction(last->forward ? link->node1 : link->node0);
    }
    if (ids.empty())
        return 0;
    // The ids move from the vector into a plain allocated array, since the vector dies with this
    // call and the caller keeps the result.
    auto *list = static_cast<int *>(calloc(ids.size(), sizeof(int)));
    if (!list)
        return 0;
    memcpy(list, ids.data(), ids.size() * sizeof(int));
    *linkObjIds = list;
    return static_cast<int>(ids.size());
}

} // extern "C"
