// RoadRouteNet.h - networks for the route and path tests (a T junction, a four-arm crossing,
// circuits) and a walker that turns a route s into a plane point the way a driver follows it:
// along the link's reference line inside a link part, along the transit curve in a junction.
#pragma once

#include "RoadTestNet.h"

#include <cmath>
#include <vector>

// A junction whose arms carry straight links of the given length leaving it (free far ends).
struct StarNet {
    int junc = -1;
    std::vector<int> links; // object ids, one per arm in slot order
};

inline StarNet buildStar(tRoad *road, const std::vector<double> &angles, double armDist = 10.0, double length = 50.0)
{
    StarNet net;
    const double knot[3] = {0, 0, 0};
    net.junc = addJunction(road, knot, angles, armDist);
    for (size_t slot = 0; slot < angles.size(); ++slot)
        net.links.push_back(addArmLink(road, net.junc, static_cast<int>(slot), length));
    return net;
}

// Object id of the link on a junction's arm (after the links were connected).
inline int linkOnArm(tRoad *road, int juncId, int slot)
{
    return armRec(road, juncId, slot)->linkId;
}

// A rectangular circuit of four links through four corner junctions (two arms each, 10 m arm
// distance): link i runs from corner i to corner i + 1, counter-clockwise from (0, 0).
struct Circuit {
    int corners[4] = {-1, -1, -1, -1};
    int links[4] = {-1, -1, -1, -1};
};

inline Circuit buildCircuit(tRoad *road, double w = 200.0, double h = 120.0)
{
    Circuit c;
    const double knots[4][3] = {{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}};
    // Slot 0 leaves toward the next corner, slot 1 comes from the previous one.
    const double out[4] = {0.0, 90.0, 180.0, 270.0};
    for (int i = 0; i < 4; ++i)
        c.corners[i] = addJunction(road, knots[i], {out[i], std::fmod(out[(i + 3) % 4] + 180.0, 360.0)}, 10.0);
    for (int i = 0; i < 4; ++i)
        RoadConnect(road, c.corners[i], 0, c.corners[(i + 1) % 4], 1);
    for (int i = 0; i < 4; ++i)
        c.links[i] = linkOnArm(road, c.corners[i], 0);
    return c;
}

inline tRoadRoute *routeRec(tRoad *road, int routeId)
{
    return static_cast<tRoadRoute *>(roadGetObject(road, routeId, nullptr));
}

inline tRoadRouteSection *sectionRec(const tRoadRoute *route, int i)
{
    return reinterpret_cast<tRoadRouteSection *>(route->sections.elems[i]);
}

inline tRoadRoutePathNode *nodeRec(const tRoadRouteSection *sec, int i)
{
    return reinterpret_cast<tRoadRoutePathNode *>(sec->pathNodes.elems[i]);
}

// A route over the links in order (reverse flags as given), finished.
inline int buildRoute(tRoad *road, const std::vector<std::pair<int, int>> &links, bool finish = true)
{
    int id = RoadAddRoute(road);
    for (const auto &[link, reverse] : links) {
        EXPECT_EQ(RoadRouteAddLink(road, id, link, reverse), 0) << "link " << link;
    }
    if (finish) {
        EXPECT_EQ(RoadRouteFinish(road, id), 0);
    }
    return id;
}

inline double horner3(const double c[4], double u)
{
    return ((c[3] * u + c[2]) * u + c[1]) * u + c[0];
}

// Section of a finished route holding route s (the last real section at the very end).
inline int sectionOfS(const tRoadRoute *route, double s)
{
    int n = route->sections.count - 1;
    for (int i = 0; i < n; ++i) {
        const tRoadRouteSection *sec = sectionRec(route, i);
        if (s < sec->h.s + sec->transitNode.h.sEnd || i == n - 1)
            return i;
    }
    return n - 1;
}

// Plane point of a finished route at route s (t = 0).
inline bool routePoint(tRoad *road, const tRoadRoute *route, double s, double xy[2])
{
    const tRoadRouteSection *sec = sectionRec(route, sectionOfS(route, s));
    double d = s - sec->h.s, part = sec->transitNode.h.s;
    if (d > part && sec->transitNode.h.len > 0.0) {
        double u = d - part;
        xy[0] = horner3(sec->transitNode.x, u);
        xy[1] = horner3(sec->transitNode.y, u);
        return true;
    }
    double linkS = sec->forward ? sec->link->node0.jEntryDist + d : sec->link->node1.jEntryDist - d;
    const double st[2] = {linkS, 0.0};
    return roadRefLineST2XY(road, sec->link->refLine, st, xy, nullptr, 0) == 0;
}

// Path t of a finished route at route s from its path-node curves.
inline double routePathT(const tRoadRoute *route, double s)
{
    const tRoadRouteSection *sec = sectionRec(route, sectionOfS(route, s));
    double d = s - sec->h.s;
    int k = 0;
    while (k + 1 < sec->pathNodes.count && nodeRec(sec, k + 1)->h.s <= d)
        ++k;
    const tRoadRoutePathNode *node = nodeRec(sec, k);
    return horner3(node->tCurve, d - node->h.s);
}

// Route s brought back into the loop the way a driver on a closed route does it.
inline double wrapS(const tRoadRoute *route, double s)
{
    double end = route->loopStart + route->loopLength;
    return s < end ? s : route->loopStart + std::fmod(s - route->loopStart, route->loopLength);
}
