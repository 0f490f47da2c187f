// RoadRouteFinish.cpp - finishing a route: its length, the closed loop with its closing transit,
// the path nodes completed at the section ends and the lateral path curves between them.
#include "RoadRouteInternal.h"
#include "VQMem.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double eps = 1e-9;

using roadlib::pathNodeAt;
using roadlib::sectionAt;

// Value and slope of a stored lane reference at a position d of the section's link part, in
// route terms (the value changes sign against the link, the slope does not).
bool laneRef(const tRoadRouteSection *sec, int lane, double d, double *t, double *slope)
{
    *t = *slope = 0.0;
    if (lane == 0)
        return false;
    double v = 0.0, dv = 0.0;
    double part = roadlib::linkPartLength(sec);
    if (roadLinkGetLatRefWT(sec->link, lane, nullptr, &v, &dv, roadlib::sectionLinkS(sec, std::fmin(d, part))) < 0)
        return false;
    *t = sec->forward ? v : -v;
    *slope = dv;
    return true;
}

bool inLinkPart(const tRoadRouteSection *sec, const tRoadRoutePathNode *p)
{
    return p->h.s <= roadlib::linkPartLength(sec) + eps;
}

// Lateral position and slope of a node: its lane reference plus its offset inside the link part,
// its offset alone in the transit.
void nodeLateral(const tRoadRouteSection *sec, const tRoadRoutePathNode *p, double *t, double *slope)
{
    double ref = 0.0, dref = 0.0;
    if (inLinkPart(sec, p) && laneRef(sec, p->lane, p->h.s, &ref, &dref)) {
        *t = ref + p->tOffset;
        *slope = dref;
        return;
    }
    *t = p->tOffset;
    *slope = 0.0;
}

void addGenerated(tRoad *road, tRoadRouteSection *sec, double s, int lane, double tOffset)
{
    tRoadRoutePathNode node;
    memset(&node, 0, sizeof(node));
    node.h.id = -1;
    node.userS = -1.0;
    node.lane = lane;
    node.tOffset = tOffset;
    roadListAddElement(road, &sec->pathNodes, &node, -1, s);
}

tRoadRoutePathNode *firstNode(const tRoadRouteSection *sec)
{
    return pathNodeAt(sec, 0);
}

tRoadRoutePathNode *lastNode(const tRoadRouteSection *sec)
{
    return pathNodeAt(sec, sec->pathNodes.count - 1);
}

// Nodes at both ends of every section up to the first section without nodes.
void completePathNodes(tRoad *road, const tRoadRoute *route, int n)
{
    for (int i = 0; i < n; ++i) {
        tRoadRouteSection *sec = sectionAt(route, i);
        if (sec->pathNodes.count == 0)
            break;
        if (i > 0) {
            tRoadRouteSection *prev = sectionAt(route, i - 1);
            const tRoadRoutePathNode u = *lastNode(prev);
            const tRoadRoutePathNode d = *firstNode(sec);
            bool dInTransit = !inLinkPart(sec, &d);
            double tD = 0.0, slope = 0.0;
            if (dInTransit)
                tD = u.tOffset;
            else
                nodeLateral(sec, &d, &tD, &slope);
            double prevEnd = roadlib::sectionLength(prev);
            if (std::fabs(u.h.s - prevEnd) > eps) {
                if (roadlib::transitLength(prev) < eps)
                    addGenerated(road, prev, prevEnd, u.lane, 0.0);
                else
                    addGenerated(road, prev, prevEnd, 0, tD);
            }
            if (d.h.s >= eps) {
                // u's lane is kept in the previous link's terms: turn it into this link's.
                int lane = d.lane;
                if (dInTransit)
                    lane = prev->forward == sec->forward || u.lane == 100 ? u.lane : -u.lane;
                addGenerated(road, sec, 0.0, lane, 0.0);
            }
        } else if (firstNode(sec)->h.s >= eps) {
            addGenerated(road, sec, 0.0, firstNode(sec)->lane, 0.0);
        }
        if (i != n - 1)
            continue;
        double end = roadlib::sectionLength(sec);
        if (route->loopSection < 0) {
            const tRoadRoutePathNode q = *lastNode(sec);
            if (std::fabs(q.h.s - end) > eps)
                addGenerated(road, sec, end, q.lane, 0.0);
            continue;
        }
        // The closing transit ends where the loop section's link is entered: the path meets the
        // loop section's first node there.
        const tRoadRouteSection *loop = sectionAt(route, route->loopSection);
        const tRoadRoutePathNode f = *firstNode(loop);
        double ref = 0.0, dref = 0.0;
        laneRef(loop, f.lane, 0.0, &ref, &dref);
        addGenerated(road, sec, end, 0, ref + f.tOffset);
    }
}

void pathCurves(const tRoadRoute *route, int n)
{
    for (int i = 0; i < n; ++i) {
        const tRoadRouteSection *sec = sectionAt(route, i);
        int m = sec->pathNodes.count;
        if (m < 2)
            continue;
        for (int k = 0; k + 1 < m; ++k) {
            tRoadRoutePathNode *p = pathNodeAt(sec, k);
            const tRoadRoutePathNode *q = pathNodeAt(sec, k + 1);
            double tp, sp, tq, sq;
            nodeLateral(sec, p, &tp, &sp);
            nodeLateral(sec, q, &tq, &sq);
            double D = q->h.s - p->h.s;
            roadGet1DCPCoeff(p->tCurve, tp, tq, D * sp, D * sq);
            RoadScalePolynom(3, p->tCurve, p->tCurve, D, 1.0);
        }
        tRoadRoutePathNode *q = pathNodeAt(sec, m - 1);
        double tq, sq;
        nodeLateral(sec, q, &tq, &sq);
        q->tCurve[0] = tq;
        q->tCurve[1] = sq;
        q->tCurve[2] = q->tCurve[3] = 0.0;
    }
}

// Closed loop: the first section, from the last back, that is entered at the junction the route
// ends at. The loop starts where that section starts: the closing transit leads into it, so s
// wrapped by the loop length runs on without a jump.
void findLoop(tRoad *road, tRoadRoute *route, int n)
{
    route->loopSection = -1;
    tRoadRouteSection *last = sectionAt(route, n - 1);
    int X = roadlib::exitJunction(last);
    int k = -1;
    for (int i = n - 1; i >= 0 && X >= 0; --i)
        if (roadlib::entryJunction(sectionAt(route, i)) == X) {
            k = i;
            break;
        }
    if (k >= 0) {
        const tJunc *junc = roadlib::juncAt(road, X);
        if (!junc || (junc->kind != ROAD_JUNC_RAMP && junc->kind != ROAD_JUNC_Y))
            roadlib::buildTransit(road, last, sectionAt(route, k)->link, sectionAt(route, k)->forward);
    }
    route->length = last->h.s + roadlib::sectionLength(last);
    if (k < 0)
        return;
    route->loopSection = k;
    route->loopStart = sectionAt(route, k)->h.s;
    route->loopLength = route->length - route->loopStart;
    roadMsg(road, 2, "Route %d is closed: %d route len %f loop length %f loop start %f (%d)", route->routeId, 1,
            route->length, route->loopLength, route->loopStart, k);
}

} // namespace

extern "C" {

int RoadRouteFinish(tRoad *road, int id)
{
    // Sections and path nodes derive from the links in memory, as the builder's structures do.
    VQ_NoRefusals fixed;
    tRoadRoute *route = nullptr;
    if (int rv = roadlib::routeForChange(road, id, &route))
        return rv;
    roadlib::undoFinish(road, route);
    int n = route->sections.count;
    if (route->drvPath) {
        route->length = route->drvPath->length;
    } else {
        if (n == 0) {
            RoadDeleteRoute(road, id);
            return -21;
        }
        findLoop(road, route, n);
    }
    // The closing element: all zero at the route's end.
    if (!roadlib::appendSection(route, route->length))
        return -21;
    if (n > 0) {
        completePathNodes(road, route, n);
        pathCurves(route, n);
    }
    route->finished = 1;
    roadObjectUpdated(road, roadGetObjEntry(road, id));
    road->state |= ROAD_STATE_ROUTES;
    return 0;
}

} // extern "C"
