// RoadRoute.cpp - routes as the network keeps them: an ordered list of links driven in chosen
// directions with a closing element, their length and closed-loop state, and their removal when
// a link or junction arm they pass changes. Route evaluation and driving paths build on these.
#include "RoadInternal.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

tRoadRoute *routeOf(tRoad *road, int id)
{
    int type = -1;
    void *data = roadGetObject(road, id, &type);
    return type == ROAD_OBJ_ROUTE ? static_cast<tRoadRoute *>(data) : nullptr;
}

tRoadRouteSection *sectionAt(const tRoadRoute *route, int i)
{
    return reinterpret_cast<tRoadRouteSection *>(route->sections.elems[i]);
}

// Number of link sections (the list ends with a closing element without link).
int linkCount(const tRoadRoute *route)
{
    return route->sections.count > 0 ? route->sections.count - 1 : 0;
}

void freeSections(tRoad *road, tRoadRoute *route)
{
    for (int i = 0; i < route->sections.count; ++i)
        roadListDeleteElementList(road, &sectionAt(route, i)->pathNodes);
    roadListDeleteElementList(road, &route->sections);
}

bool addSection(tRoad *road, tRoadRoute *route, tLink *link, int forward, double key)
{
    tRoadRouteSection sec;
    memset(&sec, 0, sizeof(sec));
    sec.h.id = -1;
    sec.link = link;
    sec.forward = forward;
    sec.inArm = sec.outArm = -1;
    sec.tangentFac0 = sec.tangentFac1 = 1.0;
    roadListInit(&sec.pathNodes, ROAD_LIST_ROUTEPATHNODE, -1, 0);
    return roadListAddElement(road, &route->sections, &sec, -1, key) >= 0;
}

// The link ends a section leaves and enters by: its entry node first.
const tLinkNode &entryNode(const tRoadRouteSection *sec)
{
    return sec->forward ? sec->link->node0 : sec->link->node1;
}

const tLinkNode &exitNode(const tRoadRouteSection *sec)
{
    return sec->forward ? sec->link->node1 : sec->link->node0;
}

bool atArm(const tLinkNode &node, const tJunc *junc, int slot)
{
    return node.juncIdx == junc->idx && (slot == 8 || node.armSlot == slot);
}

bool passes(const tRoadRoute *route, const tLink *link, const tJunc *junc, int slot)
{
    int n = linkCount(route);
    for (int i = 0; i < n; ++i) {
        const tRoadRouteSection *sec = sectionAt(route, i);
        if (link && sec->link == link)
            return true;
        if (!junc || !sec->link)
            continue;
        // Junctions between two sections, and between the last and the first of a loop.
        bool inner = i + 1 < n || route->loopSection >= 0;
        if (inner && atArm(exitNode(sec), junc, slot))
            return true;
        if ((i > 0 || route->loopSection >= 0) && atArm(entryNode(sec), junc, slot))
            return true;
    }
    return false;
}

// A route that may be changed or finished: 0, -21 for no route, -6 while the network is not
// finished.
int routeForChange(tRoad *road, int id, tRoadRoute **route)
{
    *route = routeOf(road, id);
    if (!*route)
        return -21;
    return road->valid ? 0 : -6;
}

} // namespace

extern "C" {

int roadAddRoute(tRoad *road, int requestedId)
{
    if (!road)
        return -1;
    if (road->nRoutes + 1 > road->routeCapacity || !road->routes) {
        int cap = road->routeCapacity > 0 ? road->routeCapacity * 2 : 2;
        auto *table = static_cast<tRoadRoute **>(roadMemRecalloc(road->routes, road->routeCapacity, cap,
                                                                 sizeof(tRoadRoute *)));
        if (!table)
            return -1;
        road->routes = table;
        road->routeCapacity = cap;
    }
    int slot = 0;
    while (slot < road->routeCapacity && road->routes[slot])
        ++slot;
    auto *route = static_cast<tRoadRoute *>(roadMemCalloc(1, sizeof(tRoadRoute)));
    if (!route)
        return -1;
    int id = roadAddObject(road, -1, ROAD_OBJ_ROUTE, route, requestedId);
    if (id < 0) {
        free(route);
        return -1;
    }
    route->id = id;
    route->routeId = slot;
    route->loopSection = -1;
    route->pathMode = road->pathMode;
    roadListInit(&route->sections, ROAD_LIST_ROUTESECTION, -1, 0);
    addSection(road, route, nullptr, 1, 0.0);
    road->routes[slot] = route;
    ++road->nRoutes;
    roadObjIdSetUpdate(road, id, 1);
    return id;
}

int RoadAddRoute(tRoad *road)
{
    int id = roadAddRoute(road, -1);
    return id < 0 ? -1 : routeOf(road, id)->routeId;
}

int RoadRouteIdGetRouteObjId(tRoad *road, int routeIdx)
{
    if (!road || !road->routes || routeIdx < 0 || routeIdx >= road->routeCapacity || !road->routes[routeIdx])
        return -1;
    return road->routes[routeIdx]->id;
}

int RoadRouteIsValid(tRoad *road, int id)
{
    return routeOf(road, id) ? 1 : 0;
}

int RoadGetNumOfRoutes(tRoad *road)
{
    if (!road)
        return -21;
    return road->nRoutes < 0 ? -21 : road->nRoutes;
}

int RoadRouteObjSetName(tRoad *road, int id, const char *name)
{
    tRoadRoute *route = routeOf(road, id);
    if (!route)
        return -1;
    char *copy = name ? roadStrDup(name) : nullptr;
    free(route->name);
    route->name = copy;
    return 0;
}

int RoadRouteAddLink(tRoad *road, int id, int linkId, int backwards)
{
    tRoadRoute *route = nullptr;
    if (int rv = routeForChange(road, id, &route))
        return rv;
    if (roadCheckObjId(road, "route add link", linkId, ROAD_OBJ_LINK) < 0)
        return -1;
    auto *link = static_cast<tLink *>(roadGetObject(road, linkId, nullptr));
    // The closing element moves behind the new section, which takes its place in the order.
    int last = route->sections.count - 1;
    double key = sectionAt(route, last)->h.s;
    roadListDeleteElement(road, &route->sections, last);
    if (!addSection(road, route, link, backwards ? 0 : 1, key) || !addSection(road, route, nullptr, 1, key + 1.0))
        return -4;
    route->finished = 0;
    roadObjIdSetUpdate(road, id, 0);
    return 0;
}

int RoadRouteReverse(tRoad *road, int id)
{
    tRoadRoute *route = nullptr;
    if (int rv = routeForChange(road, id, &route))
        return rv;
    int n = linkCount(route);
    std::vector<tRoadRouteSection> secs;
    for (int i = n - 1; i >= 0; --i) {
        tRoadRouteSection s = *sectionAt(route, i);
        s.forward = !s.forward;
        std::swap(s.tangentFac0, s.tangentFac1);
        secs.push_back(s);
    }
    // The sections keep their path-node lists; only the list of records is rebuilt.
    for (int i = 0; i < n; ++i) {
        tRoadRouteSection *dst = sectionAt(route, i);
        tRoadListElem head = dst->h;
        *dst = secs[i];
        dst->h = head;
    }
    route->finished = 0;
    roadObjIdSetUpdate(road, id, 0);
    return 0;
}

int RoadRouteSectionSetSVFac(tRoad *road, int id, int sectionIdx, double a, double b)
{
    tRoadRoute *route = routeOf(road, id);
    if (!route || sectionIdx < 0 || sectionIdx >= linkCount(route))
        return -21;
    tRoadRouteSection *sec = sectionAt(route, sectionIdx);
    if (a > 0.0)
        sec->tangentFac0 = a;
    if (b > 0.0)
        sec->tangentFac1 = b;
    return 0;
}

int RoadRouteFinish(tRoad *road, int id)
{
    tRoadRoute *route = nullptr;
    if (int rv = routeForChange(road, id, &route))
        return rv;
    int n = linkCount(route);
    double s = 0.0;
    for (int i = 0; i <= n; ++i) {
        tRoadRouteSection *sec = sectionAt(route, i);
        if (i < n && (!sec->link || !sec->link->refLine))
            return -21;
        double len = i < n ? sec->link->refLine->length : 0.0;
        sec->h.s = s;
        sec->h.sEnd = s + len;
        sec->h.len = len;
        if (i < n) {
            const tLinkNode &out = exitNode(sec);
            sec->junc = out.juncIdx >= 0 ? roadlib::juncAt(road, out.juncIdx) : nullptr;
            sec->inArm = entryNode(sec).armSlot;
            sec->outArm = out.armSlot;
        }
        s += len;
    }
    route->length = s;
    route->loopSection = -1;
    if (n > 0) {
        const tLinkNode &last = exitNode(sectionAt(route, n - 1));
        const tLinkNode &first = entryNode(sectionAt(route, 0));
        if (last.juncIdx >= 0 && last.juncIdx == first.juncIdx) {
            route->loopSection = 0;
            route->loopStart = 0.0;
            route->loopLength = s;
        }
    }
    route->finished = 1;
    roadObjectUpdated(road, roadGetObjEntry(road, id));
    return 0;
}

int RoadRouteClosed(tRoad *road, int id, double *start, double *length)
{
    tRoadRoute *route = routeOf(road, id);
    if (!route || route->loopSection < 0)
        return 0;
    if (start)
        *start = route->loopStart;
    if (length)
        *length = route->loopLength;
    return 1;
}

int RoadRouteUpdate(tRoad *road)
{
    if (!road)
        return -21;
    int rv = 0;
    for (int i = 0; i < road->routeCapacity && road->routes; ++i)
        if (tRoadRoute *route = road->routes[i])
            if (RoadRouteFinish(road, route->id) < 0)
                rv = -21;
    return rv;
}

void RoadDeleteRoute(tRoad *road, int id)
{
    if (!road || road->nRoutes <= 0 || !road->routes)
        return;
    tRoadRoute *route = routeOf(road, id);
    if (!route)
        return;
    freeSections(road, route);
    roadDeleteObject(road, id);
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
    std::vector<int> gone;
    for (int i = 0; i < road->routeCapacity; ++i)
        if (const tRoadRoute *route = road->routes[i])
            if (passes(route, link, junc, armSlot))
                gone.push_back(route->id);
    for (int id : gone)
        RoadDeleteRoute(road, id);
    return 0;
}

} // extern "C"
