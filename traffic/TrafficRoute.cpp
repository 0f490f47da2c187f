// TrafficRoute.cpp — what the traffic motion needs to know of every route, gathered once at the
// start: length and loop, the links and junctions it passes, its curvature along the reference line
// and along its path, and the merge points where its path joins the path of another route.
#include "TrafficPriv.h"

#include "LinMap.h"
#include "Log.h"
#include "Road.h"
#include "RoadEval.h"

#include <cmath>
#include <compare>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One pass of a route over a road link. The pointer leads into the route's Links array, so a
// Passage must not outlive traffic.Routes. A route that uses a link twice yields two of them.
struct Passage {
    int routeId;
    const tTrafficRouteLink *link;
};

// The code is the position in the name table, so DEU gives 0 and USA gives 4. A missing or
// unlisted country gives -1.
int countryCode(tRoad *road)
{
    char *c = RoadGetCountry(road);
    int code = -1;
    if (c != nullptr) {
        const char *const names[] = {"DEU", "FRA", "GBR", "JPN", "USA"};
        for (int i = 0; i < 5; i++)
            if (strcmp(c, names[i]) == 0)
                code = i;
        // Only a text that the road does not share belongs to the caller, so only that one is
        // freed, and only after the comparison.
        if (!roadSharedText(road))
            free(c);
    }
    return code;
}

// Curvature map of a route or its path; null for a straight one. 0, or -1 after a message.
int routeCurvature(tRoad *road, int usePath, tTrafficRouteInfo &ri)
{
    char name[32];
    snprintf(name, sizeof name, "route %d", ri.RouteId);
    tRoadEval *h = GetHandleForAutoDrv(road, ri.RouteId, usePath, ROAD_EVAL_CURVEXY, name);
    if (h == nullptr)
        return -1;
    // Samples lie 2 m apart, counted from whole metres. A length of 101.7 m becomes 101 and gives
    // 50 samples, at 0 to 98 m, so the last sample stays short of the route's end.
    const int n = (int)((int)ri.Length * 0.5);
    std::vector<float> s((size_t)n), r((size_t)n);
    for (int i = 0; i < n; i++) {
        s[(size_t)i] = (float)(2.0 * i);
        tRoadRouteEvalIn in{s[(size_t)i], 0, 0, 0, 0};
        tRoadRouteEvalResult res{};
        if (RoadRouteEval(h, nullptr, 0, &in, &res) < 0) {
            LogErrF(EC_Init, "Traffic route information: road not ok (RouteId=%d UsePath=%d st=%g %gm)", ri.RouteId,
                    usePath, (double)s[(size_t)i], 0.0);
            RoadDeleteRoadEval(h);
            return -1;
        }
        // The samples are kept as radii because the thinning below compares radii. A curvature of
        // at most 1e-6 would give a huge or infinite radius, so 1e9 stands for straight.
        r[(size_t)i] = std::fabs(res.curveXY) > 1e-6 ? (float)(1.0 / res.curveXY) : 1e9f;
    }
    RoadDeleteRoadEval(h);
    tLinMap **map = usePath ? &ri.CurvMap_Path : &ri.CurvMap_Route;
    // A route too short for a sample is taken as straight: there is no curvature to look up.
    if (n == 0)
        return 0;
    std::vector<float> x, y;
    bool innerMarked = false;
    for (int i = 0; i < n; i++) {
        // An inner sample is kept only where the radii of its two neighbours differ by more than 1
        // m. With the radii 1e9, 1e9, 1e9, 500, 500, 500 the third and fourth samples stay, while
        // the second and fifth drop out. The two ends are kept in either case.
        const bool inner = i > 0 && i < n - 1 && std::fabs(r[(size_t)i - 1] - r[(size_t)i + 1]) > 1;
        innerMarked = innerMarked || inner;
        if (i == 0 || i == n - 1 || inner) {
            x.push_back(s[(size_t)i]);
            // The map holds curvature, so the radius is inverted again and the mark for straight
            // becomes exactly 0.
            y.push_back(r[(size_t)i] >= 1e8f ? 0.0f : 1.0f / r[(size_t)i]);
        }
    }
    // Both ends are straight and no inner sample stood out, so the map pointer keeps the null from
    // the calloc of the routes. A constant bend does not end here: its two end samples make a map.
    if (!innerMarked && r.front() == 1e9f && r.back() == 1e9f)
        return 0;
    *map = LMInit(x.data(), y.data(), (int)x.size(), 0);
    if (*map == nullptr) {
        LogErrF(EC_Init, "Autonomous traffic: Can't initialize road curvature load look-up table for route %d",
                ri.RouteId);
        return -1;
    }
    return 0;
}

// The smaller of the two lateral widths beside a path at s, and the path's offset from the
// reference line; false when it cannot be evaluated.
bool pathWidth(tRoadEval *h, double s, double *tPath, double *w)
{
    // The handle was bound to a path beforehand, so s counts along that path. When the evaluation
    // fails, the outputs keep their former values.
    tRoadRouteEvalIn in{s, 0, 0, 0, 0};
    tRoadRouteEvalExtResult res{};
    if (RoadRouteEvalExt(h, nullptr, 0, &in, &res) < 0)
        return false;
    if (tPath != nullptr)
        *tPath = res.pathT;
    *w = std::fmin(res.widthLeft, res.widthRight);
    return true;
}

// Opens an evaluator on the path of a route, not on its reference line. The caller must delete the
// handle; null means that the message has already been logged.
tRoadEval *pathHandle(tRoad *road, int routeId, int mask)
{
    char name[32];
    snprintf(name, sizeof name, "path %d", routeId);
    return GetHandleForAutoDrv(road, routeId, 1, mask, name);
}

// One merge point on route R (passage pr) with the other route O (passage po): 0, or -1.
int addPathOLElm(tRoad *road, const Passage &pr, const Passage &po, double c, double o, int priority)
{
    tTrafficRouteInfo &ri = traffic.Routes[pr.routeId];
    // Both c and o are offsets from the start of the shared link. Adding the passage's own sStart
    // turns them into route positions, which differ between the two routes even though the place
    // is the same.
    const double sRef = pr.link->sStart + c;
    const tPathOLOther other{po.routeId, po.link->sStart + c};
    for (int k = 0; k < ri.nPathOL; k++) {
        tPathOLElm &e = ri.PathOL[k];
        // A merge point less than 20 m from a known one joins it, and the first one's position,
        // begin and priority stay. With an element at 300 m, one at 312 m is added to it and one
        // at 320 m gets its own.
        if (std::fabs(e.sRef - sRef) < 20) {
            // Room for the routes meeting here; more than that many are not told apart.
            if (e.nOther < PathOL_MaxOther)
                e.Other[e.nOther++] = other;
            return 0;
        }
    }
    if (ri.nPathOL >= ri.PathOLCap) {
        const int cap = ri.PathOLCap > 0 ? 2 * ri.PathOLCap : 5;
        // The result goes to a separate pointer first, so the old array stays owned by the route
        // when growing fails. The capacity runs 5, 10, 20 and so on.
        auto *p = static_cast<tPathOLElm *>(realloc(ri.PathOL, (size_t)cap * sizeof(tPathOLElm)));
        if (p == nullptr)
            return -1;
        ri.PathOL = p;
        ri.PathOLCap = cap;
    }
    // The reference is taken after the growth because realloc may have moved the array. The new
    // slot holds undefined memory until it is assigned below.
    tPathOLElm &e = ri.PathOL[ri.nPathOL++];
    e = tPathOLElm{};
    e.Other[0] = other;
    e.nOther = 1;
    e.sRef = sRef;
    e.Priority = priority;
    // The begin lies at or before sRef, as mergePoint only walks backwards from c.
    e.sBegin = pr.link->sStart + o;
    e.vLimit = -1;
    tRoadEval *h = pathHandle(road, pr.routeId, ROAD_EVAL_SLOPE | ROAD_EVAL_FRICTION);
    if (h == nullptr)
        return -1;
    tRoadRouteEvalIn in{sRef, 0, 0, 0, 0};
    tRoadRouteEvalResult res{};
    const int rv = RoadRouteEval(h, nullptr, 0, &in, &res);
    RoadDeleteRoadEval(h);
    if (rv < 0)
        return -1;
    e.Friction = res.friction;
    e.Slope = res.slope;
    // No limit at a merge point is the common case: the element keeps -1 and the search goes on.
    if (tRoadSpeedEval *sp = RoadRouteGetSpeedEval(road, pr.routeId, nullptr, 1.0)) {
        tRoadSpeedLimit lim[3];
        if (RoadRouteGetSpeed(sp, lim, sRef) > 0 && lim[0].speed > 0)
            e.vLimit = lim[0].speed;
        RoadRouteDeleteSpeedEval(sp);
    }
    return 0;
}

// Widths of both paths at link offset o.
bool widthsAt(tRoadEval *ha, tRoadEval *hb, const Passage &a, const Passage &b, double o, double *wa, double *wb)
{
    return pathWidth(ha, a.link->sStart + o, nullptr, wa) && pathWidth(hb, b.link->sStart + o, nullptr, wb);
}

// Called where two paths have come within 1 m at link offset c. It walks back against the driving
// direction to find where the merge begins and which path has to give way, then records an element
// on both routes. The result 0 also covers the case where nothing is recorded.
int mergePoint(tRoad *road, const Passage &a, const Passage &b, double c)
{
    tRoadEval *ha = pathHandle(road, a.routeId, ROAD_EVAL_WIDTH);
    tRoadEval *hb = pathHandle(road, b.routeId, ROAD_EVAL_WIDTH);
    int rv = -1;
    double wa = 0, wb = 0, o = c;
    if (ha != nullptr && hb != nullptr && widthsAt(ha, hb, a, b, c, &wa, &wb)) {
        bool ok = true;
        // Steps of 1 m back, ended by a width of 0.2 m or less, by 50 m, or by passing the start
        // of the link. The offset can therefore end 1 m before the link.
        while (ok && o >= 0 && c - o < 50 && wa > 0.2 && wb > 0.2) {
            o -= 1;
            ok = widthsAt(ha, hb, a, b, o, &wa, &wb);
        }
        if (!ok) {
            rv = -1;
        } else if (wa < 1 && wb < 1) {
            // Both paths are narrow here, so neither counts as the one that goes on, and no
            // element is recorded.
            rv = 0;
        } else if (wa > 1 && wb > 1) {
            // Neither path became narrow within the walk, so both routes get an element with
            // priority 1.
            rv = addPathOLElm(road, a, b, c, o, 1) < 0 || addPathOLElm(road, b, a, c, o, 1) < 0 ? -1 : 0;
        } else {
            // The lane that ends is followed back while it is narrow; its drivers merge.
            const bool bEnds = wa > 1 && wb < 1;
            const Passage &ends = bEnds ? b : a, &goesOn = bEnds ? a : b;
            tRoadEval *he = bEnds ? hb : ha;
            double w = bEnds ? wb : wa;
            // The walk goes on from where the first one stopped, but its 100 m still count from c.
            // With c = 60, a width of 0.2 m reached at 40 and 1 m regained at 25, both elements
            // begin at link offset 25; the ending path gets priority 0, the other 1.
            while (ok && o >= 0 && c - o < 100 && w < 1) {
                o -= 1;
                ok = pathWidth(he, ends.link->sStart + o, nullptr, &w);
            }
            rv = ok && addPathOLElm(road, ends, goesOn, c, o, 0) == 0 && addPathOLElm(road, goesOn, ends, c, o, 1) == 0
                     ? 0
                     : -1;
        }
    }
    // Each branch above ends here, so both handles are released whatever the outcome.
    RoadDeleteRoadEval(ha);
    RoadDeleteRoadEval(hb);
    return rv;
}

// Merge points of the paths passing one link in one direction: 0, or -1 (the search ends).
int pathOLLink(tRoad *road, int linkId, int dir, int nPassages, double len)
{
    if (nPassages < 2)
        return 0;
    const int n = (int)((int)len * 0.5);
    std::vector<Passage> passages;
    // The passages are collected over all routes, including two passages of the same route. Any
    // nonzero Dir counts as the same direction.
    for (int r = 0; r < traffic.nRoutes; r++)
        for (int k = 0; k < traffic.Routes[r].nLinks; k++) {
            const tTrafficRouteLink &l = traffic.Routes[r].Links[k];
            if (l.LinkId == linkId && (l.Dir != 0) == (dir != 0))
                passages.push_back({r, &l});
        }
    // The lateral offset of each passage is sampled once every 2 m, so the pair comparison below
    // needs no further road evaluation.
    std::vector<std::vector<double>> tPath(passages.size(), std::vector<double>((size_t)n));
    for (size_t p = 0; p < passages.size(); p++) {
        tRoadEval *h = pathHandle(road, passages[p].routeId, ROAD_EVAL_WIDTH);
        if (h == nullptr)
            return -1;
        for (int j = 0; j < n; j++) {
            double w = 0;
            if (!pathWidth(h, passages[p].link->sStart + 2.0 * j, &tPath[p][(size_t)j], &w)) {
                RoadDeleteRoadEval(h);
                return -1;
            }
        }
        RoadDeleteRoadEval(h);
    }
    for (size_t a = 0; a < passages.size(); a++)
        for (size_t b = a + 1; b < passages.size(); b++) {
            // A merge needs the paths to have been more than 1 m apart earlier on this link. With
            // distances 3.5, 3.0, 1.4, 0.6 and 0.1 m, the fourth sample reports a merge at 6 m and
            // the fifth nothing more. Paths that run together from the start, or only part, report
            // none, and a pair may merge more than once.
            bool apart = false;
            for (int j = 0; j < n; j++) {
                const double d = std::fabs(tPath[a][(size_t)j] - tPath[b][(size_t)j]);
                if (d > 1) {
                    apart = true;
                } else if (d < 1 && apart) {
                    if (mergePoint(road, passages[a], passages[b], 2.0 * j) < 0)
                        return -1;
                    apart = false;
                }
            }
        }
    return 0;
}

// The number appears only in the message; callers get -1. Routes filled so far are not freed here
// but by the next Traffic_DeleteRouteInfo.
int failRoute(int rv)
{
    LogErrF(EC_Init, "Traffic: failed to initialize route information (rv=%d)", rv);
    return -1;
}

// The search appends elements in the order of link ids, not of route position, so each list is
// sorted once the search has ended.
void sortPathOL()
{
    for (int r = 0; r < traffic.nRoutes; r++)
        if (traffic.Routes[r].nPathOL > 1)
            qsort(traffic.Routes[r].PathOL, (size_t)traffic.Routes[r].nPathOL, sizeof(tPathOLElm),
                  compare_PathOL_sRef_ASC);
}

} // namespace

extern "C" {

int compare_PathOL_sRef_ASC(const void *a, const void *b)
{
    // Three-way comparison: a difference below 1 m is still an order.
    const auto c = static_cast<const tPathOLElm *>(a)->sRef <=> static_cast<const tPathOLElm *>(b)->sRef;
    // A NaN position is neither smaller nor greater and therefore counts as equal.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Creates an evaluator and binds it to one route, so that later evaluations need only a position.
// A handle that cannot be bound is deleted again. The caller owns the result; the name serves the
// messages alone.
tRoadEval *GetHandleForAutoDrv(tRoad *road, int routeIndex, int onPath, int outputMask, const char *name)
{
    tRoadEval *h = RoadNewRoadEval(road, 0, outputMask, nullptr);
    if (h == nullptr) {
        LogErrF(EC_Init,
                onPath ? "Auto. Traffic: failed to get road handle for %s on path"
                       : "Auto. Traffic: failed to get road handle for %s on route",
                name);
        return nullptr;
    }
    if (RoadEvalSetRoute(h, routeIndex, onPath) < 0) {
        LogErrF(EC_Init,
                onPath ? "Auto. Traffic: failed to select path for %s" : "Auto. Traffic: failed to select route for %s",
                name);
        RoadDeleteRoadEval(h);
        return nullptr;
    }
    return h;
}

int Traffic_GetRouteInfo(tRoad *road)
{
    // The old data goes first, so this can be called again for another road.
    Traffic_DeleteRouteInfo();
    traffic.Country = countryCode(road);
    const int nRoutes = road != nullptr ? RoadGetRouteCount(road) : 0;
    if (nRoutes <= 0)
        return failRoute(-1);
    // Zeroed memory gives each route null pointers and zero counts. Traffic_DeleteRouteInfo relies
    // on this when the loop below stops halfway.
    traffic.Routes = static_cast<tTrafficRouteInfo *>(calloc((size_t)nRoutes, sizeof(tTrafficRouteInfo)));
    if (traffic.Routes == nullptr)
        return failRoute(-2);
    traffic.nRoutes = nRoutes;
    for (int i = 0; i < nRoutes; i++) {
        tTrafficRouteInfo &ri = traffic.Routes[i];
        ri.RouteId = i;
        ri.Length = RoadRouteGetLength(road, i);
        ri.Closed = RoadRouteClosed(road, i, nullptr, nullptr);
        if (ri.Closed < 0) {
            LogErrF(EC_Init, "Traffic: failed to check for closed route (RouteId=%d)", i);
            return failRoute(-3);
        }
        if (routeCurvature(road, 0, ri) < 0 || routeCurvature(road, 1, ri) < 0)
            return failRoute(-4);
        const int nLinks = RoadRouteGetLinkCount(road, i);
        if (nLinks <= 0)
            return failRoute(-7);
        tRoadRouteLinkInfo *links = nullptr;
        const int got = RoadRouteGetLinkList(road, i, &links);
        if (got < 0 || links == nullptr) {
            free(links);
            return failRoute(-5);
        }
        ri.Links = static_cast<tTrafficRouteLink *>(calloc((size_t)got, sizeof(tTrafficRouteLink)));
        if (ri.Links == nullptr) {
            free(links);
            return failRoute(-6);
        }
        ri.nLinks = got;
        // The entries are copied into the route's own array, as the list handed out by the road is
        // freed right afterwards.
        for (int k = 0; k < got; k++)
            ri.Links[k] = {links[k].linkId, links[k].forward, links[k].spare, links[k].sStart, links[k].sEnd};
        free(links);
        // Passing a link once in each direction does not set the mark; only a repeat with the same
        // Dir does.
        for (int a = 0; a < ri.nLinks; a++)
            for (int b = a + 1; b < ri.nLinks; b++)
                if (ri.Links[a].LinkId == ri.Links[b].LinkId && ri.Links[a].Dir == ri.Links[b].Dir)
                    ri.TwiceOnLink = 1;
        const int nJuncs = RoadRouteGetJuncCount(road, i);
        if (nJuncs > 0) {
            tRoadRouteJuncInfo *juncs = nullptr;
            const int nj = RoadRouteGetJuncList(road, i, &juncs);
            if (nj < 0) {
                free(juncs);
                return failRoute(-8);
            }
            // At least one element is requested, so a null result means a failed allocation and
            // not an empty list.
            ri.JuncIds = static_cast<int *>(calloc((size_t)(nj > 0 ? nj : 1), sizeof(int)));
            if (ri.JuncIds == nullptr) {
                free(juncs);
                return failRoute(-9);
            }
            for (int k = 0; k < nj; k++)
                ri.JuncIds[k] = juncs[k].juncId;
            ri.nJuncs = nj;
            free(juncs);
        }
    }
    // Passages per link and direction over all routes, and the link's length from its first one.
    const int nLinkIds = RoadGetLinkCount(road);
    if (nLinkIds > 0) {
        // This must follow the route loop, since a merge point needs the links of both routes. The
        // link ids index these arrays directly, so ids outside the range are skipped.
        std::vector<int> fwd((size_t)nLinkIds), bwd((size_t)nLinkIds);
        std::vector<double> len((size_t)nLinkIds);
        for (int r = 0; r < nRoutes; r++)
            for (int k = 0; k < traffic.Routes[r].nLinks; k++) {
                const tTrafficRouteLink &l = traffic.Routes[r].Links[k];
                if (l.LinkId < 0 || l.LinkId >= nLinkIds)
                    continue;
                (l.Dir ? fwd : bwd)[(size_t)l.LinkId]++;
                if (fwd[(size_t)l.LinkId] == 1 || bwd[(size_t)l.LinkId] == 1)
                    len[(size_t)l.LinkId] = l.sEnd - l.sStart;
            }
        // The two directions are searched separately because opposing paths do not merge. A failed
        // search does not fail the function: the lists are still sorted and 0 is returned.
        for (int id = 0; id < nLinkIds; id++)
            if (pathOLLink(road, id, 1, fwd[(size_t)id], len[(size_t)id]) < 0 ||
                pathOLLink(road, id, 0, bwd[(size_t)id], len[(size_t)id]) < 0)
                break; // the merge points found so far stay
    }
    sortPathOL();
    return 0;
}

// Works on a partly filled array too, and resets pointer and count so that a second call finds
// nothing to free. Link pointers handed out earlier become invalid.
void Traffic_DeleteRouteInfo(void)
{
    for (int i = 0; i < traffic.nRoutes && traffic.Routes != nullptr; i++) {
        tTrafficRouteInfo &ri = traffic.Routes[i];
        LMDelete(ri.CurvMap_Route);
        LMDelete(ri.CurvMap_Path);
        free(ri.Links);
        free(ri.JuncIds);
        free(ri.PathOL);
    }
    free(traffic.Routes);
    traffic.Routes = nullptr;
    traffic.nRoutes = 0;
}

int CheckIfRouteOnLink(int routeId, int linkId)
{
    if (routeId < 0 || routeId >= traffic.nRoutes)
        return -1;
    return GetRouteLinkInfo(routeId, linkId) != nullptr ? 1 : 0;
}

// Returns the first passage in the route's order, whatever its direction, so a second passage of
// the same link is not reported. The pointer stays owned by the route.
const tTrafficRouteLink *GetRouteLinkInfo(int routeId, int linkId)
{
    if (routeId < 0 || routeId >= traffic.nRoutes)
        return nullptr;
    const tTrafficRouteInfo &ri = traffic.Routes[routeId];
    for (int k = 0; k < ri.nLinks; k++)
        if (ri.Links[k].LinkId == linkId)
            return &ri.Links[k];
    return nullptr;
}

// Compares the first passage of each route. The result -1 covers an invalid route as well as a
// route that does not use the link.
int CheckIfRoutesOnLinkInSameDir(int routeA, int routeB, int linkId)
{
    const tTrafficRouteLink *a = GetRouteLinkInfo(routeA, linkId), *b = GetRouteLinkInfo(routeB, linkId);
    if (a == nullptr || b == nullptr)
        return -1;
    return (a->Dir != 0) == (b->Dir != 0) ? 1 : 0;
}

int CheckIfRouteOnJunc(int routeId, int juncId)
{
    if (routeId < 0 || routeId >= traffic.nRoutes)
        return -1;
    const tTrafficRouteInfo &ri = traffic.Routes[routeId];
    for (int k = 0; k < ri.nJuncs; k++)
        if (ri.JuncIds[k] == juncId)
            return 1;
    return 0;
}

} // extern "C"
