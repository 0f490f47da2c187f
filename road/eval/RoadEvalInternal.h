// RoadEvalInternal.h - what the evaluation modules (position search, geometric, lane, height and
// route evaluation) share inside the road library; not part of its interface.
#pragma once

#include "RoadRouteInternal.h"
#include "Vec3.h"

namespace roadeval {

constexpr double eps = 1e-9;

using roadlib::linkEndS;
using roadlib::linkStartS;

// Number of pieces of a reference line (its last list entry is the end node).
inline int pieceCount(const tRefLine *line)
{
    return line->nodes.count - 1;
}

inline double quad(const double c[3], double b)
{
    return (c[2] * b + c[1]) * b + c[0];
}

// Unit direction of travel of a piece at local b; a degenerate direction stays near zero.
inline void pieceHeading(const tRefLineNode *node, double b, double d[2])
{
    d[0] = quad(node->ny, b);
    d[1] = -quad(node->nx, b);
    roadlib::unitOrScaled(d, 2);
}

// (1 + x^2)^(3/2), the denominator of a curvature from a slope x.
inline double curvDen(double x)
{
    double q = 1.0 + x * x;
    return q * std::sqrt(q);
}

using vq::vec3::cross;

// The evaluation outputs cleared before every evaluation: gradient group, height derivatives and
// the lane offset.
inline void clearHeightOutputs(tRoadEval *h)
{
    h->dzdx = h->dzdy = h->gradSpare[0] = h->gradSpare[1] = 0.0;
    h->dzds = h->dzdt = h->curvS = h->curvT = 0.0;
    h->tOffset = 0.0;
}

inline void emptyArmCache(tRoadEval *h, int n)
{
    for (int i = 0; i < n && i < ROAD_MAX_JARMS; ++i) {
        h->armCache[i].node = -1;
        h->armCache[i].s = h->armCache[i].t = 0.0;
    }
}

// The handle on a link (junction and patch none) or in a junction (link none).
inline void dropLink(tRoadEval *h)
{
    h->link = nullptr;
    h->node = -1;
    h->zpIdx[0] = h->zpIdx[1] = h->zpIdx[2] = -1;
}

// A handle in its creation state (place nowhere, indices -1), with road and masks.
void initHandle(tRoadEval *h, tRoad *road, int bumpMask, int outMask);
// Road link tolerance from the step between the handle's last point and (x, y).
inline void setLinkTolerance(tRoadEval *h, double x, double y)
{
    // The sum of the two coordinate changes, not the distance: a diagonal step of equal parts
    // in opposite directions asks for the finest tolerance.
    double tol = std::fabs((x - h->xyz[0]) + (y - h->xyz[1])) / 2.0;
    h->road->linkEPS = tol < 1e-7 ? 1e-7 : (tol > 1e-5 ? 1e-5 : tol);
}
// Position update for a query point; 0 found.
int updateRHdl_xyz(tRoadEval *h, double x, double y, double z);
// Junction continuation in junc with patch (or none); 0 on a hit.
int updateRHdlJunc(tRoadEval *h, tJunc *junc, tBPM *patch, const double xy[2], bool fresh);
// Global search; refS (or null) is the route s near which a route-bound handle is sought.
int globalsearch(tRoadEval *h, const double *refS, double x, double y, double z);
// Lane section, piece, border values and road position state at the handle's s and t.
int updateRHdlLaneSection(tRoadEval *h);
// (s, t) of the handle to x, y and heading on line.
int calcLinkXY(tRoadEval *h, const tRefLine *line);
// Route s and t of the handle's place after a global search (route evaluation); 0 or -1.
int calcRouteST(tRoadEval *h);
// Path t and slope at route s from the path nodes; section and node are search hints (-1: none)
// and receive the ones used. 0, -21 (s in no section), -22 (no node holds s).
int routePathT(const tRoadRoute *route, double s, int *section, int *node, double *t, double *slope);
// The checks every call on a handle makes first: handle, road; 0 when they hold.
inline int checkHandle(const tRoadEval *h)
{
    if (!h)
        return ROAD_EVAL_ERR_NOHANDLE;
    if (!h->road)
        return ROAD_EVAL_ERR_NOROAD;
    return 0;
}

// The checks of an evaluation, in this order: handle, road, bound route (when needed), finished
// road; 0 when the handle may be evaluated.
inline int checkEval(const tRoadEval *h, bool needsRoute)
{
    if (int rv = checkHandle(h))
        return rv;
    if (needsRoute && !h->route)
        return ROAD_EVAL_ERR_NOROUTE;
    return h->road->valid ? 0 : ROAD_EVAL_ERR_UNFINISHED;
}
// Message of a failed evaluation through the road's error hook, only with a prefix.
void notFound(const char *prefix, const char *fmt, ...) ROAD_PRINTF(2, 3);

} // namespace roadeval
