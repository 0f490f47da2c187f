// RoadRouteEval.cpp - route evaluation: the point at a route s and t, or the route point at a
// world point near an estimated s, with the road frame, slopes, curvatures, widths, friction and
// lanes there, on the route bound to an evaluation handle. The handle keeps its section, link or
// junction and reference-line piece, so consecutive calls near the last point are cheap.
#include "RoadEvalInternal.h"

#include "FastMath.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>

using namespace roadeval;
using roadlib::linkPartLength;
using roadlib::linkSections;
using roadlib::sectionAt;
using roadlib::transitLength;

namespace {

using Section = tRoadRouteSection;

// Route ids are plain indices into road->routes, so the range test has to come before the access.
// A slot that holds no route yields its null pointer, which callers must check.
tRoadRoute *routeById(const tRoad *road, int routeId)
{
    if (!road || !road->routes || routeId < 0 || routeId >= road->routeCapacity)
        return nullptr;
    return road->routes[routeId];
}

// The cached section index is only a hint. It is -1 after a new route is bound and is tested
// against the real section count on each use, so a null result means no section is known yet.
const Section *currentSection(const tRoadEval *h)
{
    const tRoadRoute *route = h->route;
    return route && h->section >= 0 && h->section < linkSections(route) ? sectionAt(route, h->section) : nullptr;
}

// Index of the real section holding route s: the last one at the very end, the current one when
// it holds s, else by list search from it. -1 outside.
int sectionOf(tRoadEval *h, double s)
{
    const tRoadRoute *route = h->route;
    const int n = linkSections(route);
    if (n <= 0)
        return -1;
    // Section ranges are half open, so s equal to the route length lies in none of them. This test
    // gives the end of the route to the last section before any range is looked at.
    if (std::fabs(s - route->length) <= eps)
        return n - 1;
    // The lower bound belongs to the section and the upper one does not, so a point exactly on a
    // boundary goes to the section that starts there.
    if (const Section *sec = currentSection(h))
        if (s >= sec->h.s && s < sec->h.sEnd)
            return h->section;
    int dir = 0;
    int i = roadGetListId(&route->sections, h->section, &dir, s);
    // The list search may answer with an index at or past the number of real sections. That is
    // folded onto the last real section, while a negative answer stays "outside".
    return i >= 0 && i < n ? i : (i >= n && n > 0 ? n - 1 : -1);
}

// Path t and its slope at route s, caching section and path node in the handle.
int roadRouteGetPathTAndPathId(tRoadEval *h, double s, double *t, double *slope)
{
    // The lookup works on copies, so a failed one leaves the cached section and path node as they
    // were. A successful one also moves h->section, which lets a placing at the same s that
    // follows hit the cached section at once.
    int sec = h->section, node = h->pathIdx;
    int rv = routePathT(h->route, s, &sec, &node, t, slope);
    if (rv == 0) {
        h->section = sec;
        h->pathIdx = node;
    }
    return rv;
}

// Moves the handle from a link, or from another junction, into the transit of sec. The link is
// tested before dropLink runs, so the arm cache is emptied only when the handle arrives with a
// link. The transit curve runs in the direction of travel, so against is 0 here whatever the
// direction on the link was.
void enterTransit(tRoadEval *h, const Section *sec)
{
    if (h->link)
        emptyArmCache(h, sec->junc->nArms);
    h->junc = sec->junc;
    dropLink(h);
    h->against = 0;
}

// Puts the handle on a section's link at link s (the piece looked up when the cached one does not
// hold it); false when no piece holds it.
bool onSectionLink(tRoadEval *h, const Section *sec, double linkS, double linkT)
{
    tLink *link = sec->link;
    // The piece index and the zpIdx entries are positions found on the previous link. They mean
    // nothing on another link or after a junction, so they are reset and looked up afresh. On the
    // same link they are kept, which makes the next lookup short.
    if (h->link != link || h->junc) {
        h->node = -1;
        h->zpIdx[0] = h->zpIdx[1] = h->zpIdx[2] = -1;
    }
    h->link = link;
    h->junc = nullptr;
    h->bpm = nullptr;
    h->arm = -1;
    h->s = linkS;
    h->t = linkT;
    h->against = sec->forward ? 0 : 1;
    return calcLinkXY(h, link->refLine) == 0;
}

// Placing at route s and t; geometry false: only the place (section, link or junction, link s).
int updateRouteRHdl_st(tRoadEval *h, double s, double t, bool geometry)
{
    const tRoadRoute *route = h->route;
    // The tolerance admits an s that rounding has pushed just outside the route, while anything
    // further out is refused before the handle is changed.
    if (s < -eps || s > route->length + eps)
        return -1;
    int i = sectionOf(h, s);
    if (i < 0)
        return -1;
    const Section *sec = sectionAt(route, i);
    // Compares with the route s of the previous placing, so it has to run before routeS is
    // overwritten further down.
    h->forwardMove = s >= h->routeS;
    h->section = i;
    // A section is its link part followed by the junction transit. With a section starting at 100,
    // a link part of 80 and a transit of 15, s = 190 gives local = 90, which is 10 into the
    // transit.
    const double local = s - sec->h.s, part = linkPartLength(sec);
    const bool last = i == linkSections(route) - 1;
    // In the last section only a closed route with a real transit goes on into the junction. On an
    // open route an s that rounding puts just past the link part stays on the link. For other
    // sections an s past the link part needs a junction and a transit curve, or the placing fails.
    if (local > part && ((route->loopSection >= 0 && transitLength(sec) >= eps) || !last)) {
        if (!sec->junc || transitLength(sec) < eps)
            return -1;
        enterTransit(h, sec);
        h->routeS = s;
        h->routeT = t;
        if (!geometry)
            return 0;
        const tRefLineNode *node = &sec->transitNode;
        double d = local - part;
        pieceHeading(node, d, h->heading);
        h->heading[2] = 0.0;
        // The point is laid off from the curve by t along the left normal (-hy, hx), so positive t
        // is left of travel. Heading (1, 0) and t = 2 move the point by +2 in y.
        const double xy[2] = {roadlib::horner(node->x, d) - t * h->heading[1],
                              roadlib::horner(node->y, d) + t * h->heading[0]};
        return updateRHdlJunc(h, sec->junc, h->bpm, xy, false);
    }
    const tLink *link = sec->link;
    // Against the link, s runs down from the link's end and left and right change places. On a
    // link from 0 to 80, local = 30 and t = 2 become link s = 50 and link t = -2.
    double linkS = sec->forward ? linkStartS(link) + local : linkEndS(link) - local;
    double linkT = sec->forward ? t : -t;
    h->routeS = s;
    h->routeT = t;
    // A caller that wants only the place gets link s and t without coordinates or heading. It has
    // to update the lane section itself before it reads lane data, as the width and border
    // functions do.
    if (!geometry) {
        h->link = sec->link;
        h->junc = nullptr;
        h->s = linkS;
        h->t = linkT;
        h->against = sec->forward ? 0 : 1;
        return 0;
    }
    if (!onSectionLink(h, sec, linkS, linkT))
        return -1;
    if (updateRHdlLaneSection(h) < 0)
        return -1;
    return calcLinkZ(h, link) < 0 ? -1 : 0;
}

// The route point of the handle's query point on one section's link part, from a link s near
// the estimate.
bool onLinkPart(tRoadEval *h, int i, double local, double estimate)
{
    const Section *sec = sectionAt(h->route, i);
    tLink *link = sec->link;
    const double part = linkPartLength(sec);
    const double xy[2] = {h->xyz[0], h->xyz[1]};
    // The handle is switched to the link for the trial search. The junction is remembered so that
    // a miss can put it back.
    tJunc *wasJunc = h->junc;
    h->link = link;
    h->junc = nullptr;
    double est = sec->forward ? linkStartS(link) + local : linkEndS(link) - local;
    const int np = pieceCount(link->refLine);
    // Without a usable piece from the last call, the search starts at the piece that holds the
    // estimate, clamped to the first or last piece when the estimate lies off the link. Otherwise
    // the piece and link s of the last point are the start, which is the cheap case for
    // consecutive calls.
    if (h->node < 0 || h->node >= np) {
        int k = roadGetListId(&link->refLine->nodes, -1, nullptr, est);
        h->node = std::min(std::max(k, 0), np - 1);
        h->s = est;
        h->dirHint = sec->forward ? 1 : 0;
    }
    const tRefLineNode *node = roadlib::pieceOf(link->refLine, h->node);
    if (linkNode2Dxy2st(h, 1, xy, h->road->linkEPS, h->s - node->h.s) == 0) {
        double off = sec->forward ? h->s - linkStartS(link) : linkEndS(link) - h->s;
        // The projection can succeed on the link and still lie beyond the stretch this section
        // covers. Such a hit is refused so that the transit or a neighbouring section can claim
        // the point.
        if (off >= -eps && off <= part + eps) {
            h->section = i;
            h->routeS = sec->h.s + off;
            h->routeT = sec->forward ? h->t : -h->t;
            h->against = sec->forward ? 0 : 1;
            // The search may have moved h->node to another piece, so the node is fetched again
            // before the heading is taken from it.
            node = roadlib::pieceOf(link->refLine, h->node);
            pieceHeading(node, h->s - node->h.s, h->heading);
            h->heading[2] = 0.0;
            h->bpm = nullptr;
            h->arm = -1;
            h->forwardMove = estimate <= h->routeS;
            return calcLinkZ(h, link) == 0;
        }
    }
    // Not on this link part: a handle that was in a junction stays there.
    h->junc = wasJunc;
    if (wasJunc)
        dropLink(h);
    return false;
}

// The route point of the handle's query point in one section's junction transit.
bool inTransit(tRoadEval *h, int i, double local, double estimate)
{
    const Section *sec = sectionAt(h->route, i);
    if (!sec->junc || transitLength(sec) < eps)
        return false;
    const double part = linkPartLength(sec);
    const double xy[2] = {h->xyz[0], h->xyz[1]};
    const tRefLineNode *tn = &sec->transitNode;
    double st[2];
    // Projects the point onto the transit curve, starting from the estimate's distance into it. A
    // result of zero or less is a miss, and the handle has not been touched at that stage.
    if (roadNode2Dxy2st(tn, h->road->juncMaxIter, h->margin, xy, st, h->road->linkEPS, local - part) <= 0)
        return false;
    if (!h->junc || h->junc != sec->junc)
        enterTransit(h, sec);
    if (updateRHdlJunc(h, sec->junc, h->bpm, xy, false) < 0)
        return false;
    h->section = i;
    // The projection's s counts from the start of the transit, so the section start and the length
    // of the link part are added to get route s.
    h->routeS = sec->h.s + part + st[0];
    h->routeT = st[1];
    h->against = 0;
    if (h->outMask & ROAD_EVAL_WIDTH) {
        // The border curves are polynomials over the transit's own s. The absolute value turns
        // both into distances, whatever sign the border has.
        h->tLeft = std::fabs(roadlib::horner(sec->leftBorder, st[0]));
        h->tRight = std::fabs(roadlib::horner(sec->rightBorder, st[0]));
    }
    h->forwardMove = estimate <= h->routeS;
    return true;
}

// The route point of the handle's query point on one section near the estimate: the part the
// estimate names first, then the other one (a point just across the link end, with an estimate
// on the other side, is found without a search).
bool checkRouteSection(tRoadEval *h, int i, double estimate)
{
    const Section *sec = sectionAt(h->route, i);
    tLink *link = sec->link;
    if (!link || !link->refLine)
        return false;
    // When the section after the estimate is tried, the estimate lies before its start. The clamp
    // then makes the search begin at the start of its link part.
    const double local = std::max(estimate - sec->h.s, 0.0), part = linkPartLength(sec);
    // The piece caches belong to the link the handle was on. Clearing them makes onLinkPart choose
    // its starting piece from the estimate instead of a stale index.
    if (h->link != link) {
        h->node = -1;
        h->zpIdx[0] = h->zpIdx[1] = h->zpIdx[2] = -1;
    }
    if (local <= part)
        return onLinkPart(h, i, local, estimate) || inTransit(h, i, local, estimate);
    // The estimate is past the link part here, so if the transit does not hold the point, the link
    // search starts from the end of the link part, the nearest place on it.
    return inTransit(h, i, local, estimate) || onLinkPart(h, i, part, estimate);
}

// Placing at a point near an estimated route s.
int updateRouteRHdl_xyzs(tRoadEval *h, double estimate)
{
    const tRoadRoute *route = h->route;
    const int n = linkSections(route);
    int i = -1;
    if (const Section *sec = currentSection(h)) {
        if (estimate >= sec->h.s && estimate < sec->h.sEnd)
            i = h->section;
    }
    if (i < 0) {
        i = roadGetListId(&route->sections, h->section, nullptr, estimate);
        if (i >= n)
            i = -1;
        // An estimate at the very end of the route is in no half-open section range, so it is
        // given to the last section rather than sent to the global search.
        if (i < 0 && n > 0 && std::fabs(estimate - route->length) <= eps)
            i = n - 1;
    }
    if (i >= 0) {
        // The section of the estimate is tried first, then the one ahead, then the one behind.
        // This covers a point that has just crossed a section boundary in either direction.
        for (int k : {i, i + 1, i - 1})
            if (k >= 0 && k < n && checkRouteSection(h, k, estimate))
                return 0;
    }
    // Reached when the estimate names no section or when neither it nor its neighbours hold the
    // point. This is the expensive way, so a caller should pass an estimate close to the real
    // route s.
    return globalsearch(h, &estimate, h->xyz[0], h->xyz[1], h->xyz[2]);
}

// Curvature of the path r = c + T n along the route at the handle's point.
double calcPathCurveXY(const tRoadEval *h)
{
    const Section *sec = currentSection(h);
    if (!sec)
        return 0.0;
    const tRefLineNode *node;
    double b, sign = 1.0;
    // Picks the cubic piece under the point and the distance b along it. In a junction that is the
    // transit curve, measured from the end of the link part. On a link it is the cached
    // reference-line piece.
    if (h->junc) {
        node = &sec->transitNode;
        b = h->routeS - sec->h.s - linkPartLength(sec);
    } else if (h->link && h->node >= 0) {
        node = roadlib::pieceOf(h->link->refLine, h->node);
        b = h->s - node->h.s;
        // Against the link the curve runs backwards: odd derivatives change sign.
        sign = sec->forward ? 1.0 : -1.0;
    } else {
        return 0.0;
    }
    const double *X = node->x, *Y = node->y;
    double c1[2] = {sign * roadlib::hornerSlope(X, b), sign * roadlib::hornerSlope(Y, b)};
    double c2[2] = {2.0 * X[2] + 6.0 * X[3] * b, 2.0 * Y[2] + 6.0 * Y[3] * b};
    double c3[2] = {sign * 6.0 * X[3], sign * 6.0 * Y[3]};
    // n is the left normal of the curve, (-c'y, c'x), so its derivatives follow from the second
    // and third derivatives of the curve in the same way.
    const double n0[2] = {-c1[1], c1[0]}, n1[2] = {-c2[1], c2[0]}, n2[2] = {-c3[1], c3[0]};
    const tRoadRoutePathNode *pn =
        h->pathIdx >= 0 && h->pathIdx < sec->pathNodes.count ? roadlib::pathNodeAt(sec, h->pathIdx) : nullptr;
    double T = 0.0, T1 = 0.0, T2 = 0.0;
    // Without a valid path node T and its derivatives stay zero, and the result is the curvature
    // of the route line itself.
    if (pn) {
        double d = h->routeS - sec->h.s - pn->h.s;
        T = roadlib::horner(pn->tCurve, d);
        T1 = roadlib::hornerSlope(pn->tCurve, d);
        T2 = 2.0 * pn->tCurve[2] + 6.0 * pn->tCurve[3] * d;
    }
    double r1[2], r2[2];
    for (int k = 0; k < 2; ++k) {
        // These are the first and second derivatives of c + T n by the product rule. On a left
        // bend of radius 50 with constant T = 10, c' = (1, 0) and c'' = (0, 0.02) give r' = (0.8,
        // 0) and r'' = (0, 0.016), so the curvature is 0.025, that is 1/40.
        r1[k] = c1[k] + T1 * n0[k] + T * n1[k];
        r2[k] = c2[k] + T2 * n0[k] + 2.0 * T1 * n1[k] + T * n2[k];
    }
    // A vanishing first derivative has no direction and would lead to a division by zero. A
    // vanishing second derivative means the path is straight at this point.
    if ((std::fabs(r1[0]) < eps && std::fabs(r1[1]) < eps) || (std::fabs(r2[0]) < eps && std::fabs(r2[1]) < eps))
        return 0.0;
    double q = r1[0] * r1[0] + r1[1] * r1[1];
    return (r1[0] * r2[1] - r1[1] * r2[0]) / (q * std::sqrt(q));
}

void calcRouteWidth(const tRoadEval *h, double *left, double *right)
{
    const Section *sec = currentSection(h);
    if (h->junc && sec) {
        double d = h->routeS - sec->h.s - linkPartLength(sec);
        *left = std::fabs(roadlib::horner(sec->leftBorder, d));
        *right = std::fabs(roadlib::horner(sec->rightBorder, d));
        return;
    }
    // On a link the edges are measured from tOffset in link terms. Against the link the two are
    // exchanged: edge distances of 7 on the link's left and 3.5 on its right come out as 3.5 left
    // and 7 right of travel.
    double l = std::fabs(h->tLeft - h->tOffset), r = std::fabs(h->tRight - h->tOffset);
    *left = h->against ? r : l;
    *right = h->against ? l : r;
}

// Widths from the point to the edges of its lane (laneIdx on the side rightSide of travel).
void calcPathWidth(const tRoadEval *h, int laneIdx, int rightSide, double *left, double *right)
{
    // Without a lane section piece, as in a junction, there is no lane to measure, so a fixed half
    // unit is reported on each side.
    if (h->junc || !h->link || !h->sub) {
        *left = *right = 0.5;
        return;
    }
    if (h->road->pathMode == 0) {
        *left = h->tLeft;
        *right = -h->tRight;
        return;
    }
    // rightSide is given in terms of travel. Against the link, the lanes right of travel are the
    // link's left lanes.
    bool linkRight = h->against ? !rightSide : rightSide;
    const tLSPiece *sub = h->sub;
    int n = linkRight ? sub->nRight : sub->nLeft;
    if (laneIdx < 0 || laneIdx >= n) {
        *left = *right = 0.0;
        return;
    }
    const tLSPieceLane &lane = linkRight ? sub->right[laneIdx] : sub->left[laneIdx];
    // w is half the lane width and b the distance from the point to the lane centre. For a lane
    // 3.5 wide centred at t = 5 and a point at t = 4, b is 1, leaving 2.75 to the left edge and
    // 0.75 to the right. Against the link b changes sign and the two swap. A point outside the
    // lane gets 0 on the side it has passed.
    double w = roadlib::horner(lane.w, h->subS) / 2.0;
    double b = roadlib::horner(lane.t, h->subS) - h->t;
    if (h->against)
        b = -b;
    *left = std::max(b + w, 0.0);
    *right = std::max(w - b, 0.0);
}

// Lane lists of a route result in route terms.
void fillLanes(const tRoadEval *h, tRoadRouteEvalResult *res)
{
    const tLaneSection *ls = h->ls;
    const tLSPiece *sub = h->sub;
    const double t = h->routeT;
    res->onRightSide = t <= 0.0;
    // In a junction the lists stay as the caller zeroed them, with both counts 0. Only the side of
    // the route is known there.
    if (!ls || !sub || h->junc)
        return;
    const bool fwd = !h->against;
    const double sign = fwd ? 1.0 : -1.0;
    auto side = [&](bool linkLeft, tRoadRouteLane *out, int *count, bool leftOfRoute) {
        // Index i is used in both the lane section and its piece, so the shorter list sets the
        // limit. The second bound keeps the writes inside the fixed arrays of the result.
        int n = linkLeft ? std::min(ls->nLeft, sub->nLeft) : std::min(ls->nRight, sub->nRight);
        n = std::min(n, ROAD_MAX_LANES);
        *count = n;
        for (int i = 0; i < n; ++i) {
            const tLSPieceLane &p = linkLeft ? sub->left[i] : sub->right[i];
            const tLane *lane = linkLeft ? ls->left[i] : ls->right[i];
            double w = roadlib::horner(p.w, h->subS), c = sign * roadlib::horner(p.t, h->subS);
            // A side gets direction 1 when the road's path mode names it, 1 for the left and -1
            // for the right, and -1 otherwise. In mode 0 both sides get -1.
            int dir = leftOfRoute ? (h->road->pathMode == 1 ? 1 : -1) : (h->road->pathMode == -1 ? 1 : -1);
            out[i] = {w, c, lane ? lane->type : 0, dir, i};
            // The last lane whose inner edge the point has passed wins. With left lanes 3.5 wide
            // centred at 1.75 and 5.25, t = 4 passes the inner edges at 0 and 3.5, so laneIndex
            // becomes 1. A point beyond the outermost lane is still given that lane.
            if (leftOfRoute ? t > c - w / 2.0 : t < c + w / 2.0)
                res->laneIndex = i;
        }
    };
    side(fwd, res->lanesLeft, &res->laneCountLeft, true);
    side(!fwd, res->lanesRight, &res->laneCountRight, false);
}

bool finiteAll(const tRoadEval *h)
{
    return std::isfinite(h->xyz[0]) && std::isfinite(h->xyz[1]) && std::isfinite(h->xyz[2]) &&
           std::isfinite(h->routeS) && std::isfinite(h->routeT);
}

// The fields of a handle that belong to it alone (name, masks, counters, search settings, driving
// path state), between two records that have them.
template <typename To, typename From> void copyOwnFields(To &to, const From &from)
{
    // The fields are matched by name because one side is the handle and the other the small record
    // in takePlace. A new field that must survive a change of place has to be added both here and
    // in that record.
    to.name = from.name;
    to.bumpMask = from.bumpMask;
    to.outMask = from.outMask;
    to.derivs = from.derivs;
    to.nEval = from.nEval;
    to.nGlobal = from.nGlobal;
    to.heightSel = from.heightSel;
    to.margin[0] = from.margin[0];
    to.margin[1] = from.margin[1];
    static_assert(sizeof(to.spare) == sizeof(from.spare));
    memcpy(to.spare, from.spare, sizeof(to.spare));
    to.pathIdx = from.pathIdx;
    to.pathT = from.pathT;
    to.pathSlope = from.pathSlope;
    to.pathMode = from.pathMode;
}

// Takes over the place that handle from found on the same route: everything but h's own fields.
void takePlace(tRoadEval *h, const tRoadEval *from)
{
    // Only the own fields are set aside, not a copy of the whole handle: this runs every cycle.
    struct {
        char *name;
        int bumpMask, outMask, derivs;
        unsigned nEval, nGlobal;
        int heightSel;
        double margin[2];
        tRoadEvalSpare spare[5];
        int pathIdx;
        double pathT, pathSlope;
        int pathMode;
    } own;
    // The own fields are saved before the whole-struct assignment and restored after it. Without
    // this the receiving handle would take over the other one's name pointer, masks and path
    // state.
    copyOwnFields(own, *h);
    *h = *from;
    copyOwnFields(*h, own);
}

// The shared part of RoadRouteEval and RoadRouteEvalExt: checks, placing and the frame. Fills
// the fields both results share (the first ones, in the same order). With share, the place found
// for a point (modes 1 and 2) is handed to that handle as well; with placed, h was handed its
// place already.
template <typename Result>
int routeEval(tRoadEval *h, const char *prefix, int mode, const tRoadRouteEvalIn *in, Result *res, bool ext,
              tRoadEval *share = nullptr, bool placed = false)
{
    if (int rv = checkEval(h, true))
        return rv;
    ++h->nEval;
    // A handle that was given its place got the height outputs along with it, so clearing them
    // here would lose them.
    if (!placed)
        clearHeightOutputs(h);
    const bool path = h->pathMode == 1;
    const int m = h->outMask;
    if (mode == 1 || mode == 2) {
        if (!placed) {
            setLinkTolerance(h, in->x, in->y);
            h->xyz[0] = in->x;
            h->xyz[1] = in->y;
            h->xyz[2] = in->z;
            if (updateRouteRHdl_xyzs(h, in->s) < 0) {
                notFound(prefix, "xyz (%.2f %.2f %.2f) at %.3f not found on Road", in->x, in->y, in->z, in->s);
                return ROAD_EVAL_ERR_NOTFOUND;
            }
            // The place is handed over before the frame is worked out. Further down h->heading is
            // turned into the direction of travel, and a handle that received the turned heading
            // would turn it a second time when driving against the link.
            if (share)
                takePlace(share, h);
        }
        const Section *sec = currentSection(h);
        if (h->junc && sec && (m & 0x1f)) {
            // In a transit the direction of travel is the transit curve's.
            const tRefLineNode *node = &sec->transitNode;
            double d = h->routeS - sec->h.s - linkPartLength(sec);
            h->heading[0] = roadlib::hornerSlope(node->x, d);
            h->heading[1] = roadlib::hornerSlope(node->y, d);
            h->heading[2] = 0.0;
        }
        // For a point search the path is looked up after placing, at the route s that was found.
        // Only the extended evaluation treats a failed lookup as an error.
        if (path) {
            double pt, ps;
            if (roadRouteGetPathTAndPathId(h, h->routeS, &pt, &ps) == 0) {
                h->pathT = pt;
                h->pathSlope = ps;
            } else if (ext) {
                notFound(prefix, "xyz (%.2f %.2f %.2f) at %.3f not found on Road", in->x, in->y, in->z, in->s);
                return ROAD_EVAL_ERR_NOTFOUND;
            }
        }
    } else {
        double t = in->t;
        if (path) {
            double pt, ps;
            if (roadRouteGetPathTAndPathId(h, in->s, &pt, &ps) < 0) {
                notFound(prefix, "path st (%.2f %.2f, %.2f %.2f) not found on Road", in->s, in->t, in->s, in->t);
                return ROAD_EVAL_ERR_NOTFOUND;
            }
            h->pathT = pt;
            h->pathSlope = ps;
            // The input t is measured from the path. With the path at -1.75 and an input of 0.5,
            // the point is placed at route t = -1.25, and the result later reports 0.5 again by
            // subtracting pathT.
            t += pt;
        }
        if (updateRouteRHdl_st(h, in->s, t, true) < 0) {
            notFound(prefix, "st (%.2f %.2f, %.2f %.2f) not found on Road", in->s, t, in->s, in->t);
            return ROAD_EVAL_ERR_NOTFOUND;
        }
    }
    // A placing can report success and still yield infinite or undefined coordinates. These are
    // turned into "not found" before the result is written.
    if (!finiteAll(h))
        return ROAD_EVAL_ERR_NOTFOUND;
    // The result is first touched here, so an earlier error return leaves the caller's record
    // unchanged.
    memset(res, 0, sizeof(*res));
    memcpy(res->xyz, h->xyz, sizeof(res->xyz));
    res->st[0] = h->routeS;
    res->st[1] = path ? h->routeT - h->pathT : h->routeT;
    res->friction = h->friction;
    res->onRoad = h->junc ? 1 : h->onRoad;
    // With an empty output mask only position, friction and the on-road flag are delivered. The 0
    // tells the callers to stop there too.
    if (m == 0)
        return 0;
    double pathAngle = path ? vq::num::fastAtan(h->pathSlope) : 0.0;
    if (m & 0x5f) {
        // For a surface z(x, y) the upward normal is (-dz/dx, -dz/dy, 1) before scaling.
        res->normal[0] = -h->dzdx;
        res->normal[1] = -h->dzdy;
        res->normal[2] = 1.0;
        roadlib::unitOrScaled(res->normal, 3);
        double tau[3] = {h->heading[0], h->heading[1], 0.0};
        roadlib::normalise2(tau);
        // The heading from a link piece follows the link, so it is reversed when the route runs
        // against it. The path angle is applied afterwards because the path slope is measured
        // along the route.
        if (h->against) {
            tau[0] = -tau[0];
            tau[1] = -tau[1];
        }
        if (path)
            roadlib::rotate2(tau, pathAngle);
        memcpy(h->heading, tau, sizeof(tau));
        // Normal cross heading gives the vector to the left of travel, and left cross normal gives
        // the tangent. On a flat road with heading x these are y and x. On a slope the second
        // product tilts the tangent into the road surface, which the horizontal heading alone
        // would not do.
        cross(res->normal, tau, res->lateral);
        roadlib::unitOrScaled(res->lateral, 3);
        cross(res->lateral, res->normal, res->tangent);
        roadlib::unitOrScaled(res->tangent, 3);
    }
    if (m & ROAD_EVAL_SLOPE) {
        // Slope is the rise over the horizontal distance in the direction of travel, and camber
        // below is the same to the left, so a positive camber means the left side is higher.
        double hz = std::sqrt(res->tangent[0] * res->tangent[0] + res->tangent[1] * res->tangent[1]);
        res->slope = hz > 0.0 ? res->tangent[2] / hz : 0.0;
    }
    if (m & ROAD_EVAL_CAMBER) {
        double hz = std::sqrt(res->lateral[0] * res->lateral[0] + res->lateral[1] * res->lateral[1]);
        res->camber = hz > 0.0 ? res->lateral[2] / hz : 0.0;
    }
    if (m & ROAD_EVAL_CURVEXY) {
        const Section *sec = currentSection(h);
        if (path) {
            res->curveXY = calcPathCurveXY(h);
        } else if (h->junc && sec) {
            res->curveXY = roadCalcCurveXY(&sec->transitNode, -(h->routeS - sec->h.s - linkPartLength(sec)));
        } else if (h->link && h->node >= 0) {
            const tRefLineNode *node = roadlib::pieceOf(h->link->refLine, h->node);
            double k = roadCalcCurveXY(node, node->h.s - h->s);
            // A bend to the left along the link is a bend to the right when driven the other way,
            // hence the change of sign.
            res->curveXY = h->against ? -k : k;
        }
    }
    if (m & ROAD_EVAL_CURVEZ) {
        double a = 0.0;
        if (path) {
            a = pathAngle;
            // In a junction the surface curvatures are related to bpmHeading, so the plain
            // evaluation takes the angle between the direction of travel and that heading instead
            // of the path angle alone.
            if (h->junc && !ext) {
                bool flat = std::fabs(h->heading[0]) < eps && std::fabs(h->heading[1]) < eps;
                a = (flat ? 0.0 : std::atan2(h->heading[1], h->heading[0])) - h->bpmHeading;
            }
        }
        const vq::num::SinCos sc = vq::num::fastSinCos(a);
        const double c = sc.cos, sn = sc.sin;
        // Combines the two surface curvatures for a direction at angle a, as in Euler's formula: a
        // = 0 gives curvS alone, and 45 degrees gives the mean of both. The squares make the
        // result the same for travel in either direction.
        res->curveZ = c * c * h->curvS + sn * sn * h->curvT;
    }
    // A positive return tells the callers that the shared fields are filled and the lanes and
    // widths asked for by the mask are still to come.
    return 1;
}

} // namespace

namespace roadeval {

int routePathT(const tRoadRoute *route, double s, int *section, int *node, double *t, double *slope)
{
    const int n = linkSections(route);
    // The section and node of the last call first, inline: they nearly always hold s.
    const int secHint = *section >= 0 ? *section : 0;
    int i = roadlib::listIdFrom(&route->sections, secHint, s);
    if (std::fabs(s - route->length) <= eps)
        i = n - 1;
    // An s outside the route gives -21, while a section without a usable path node gives -22. The
    // outputs and both hints are written only once everything is found.
    if (i < 0 || i >= n)
        return -21;
    const Section *sec = sectionAt(route, i);
    if (sec->pathNodes.count <= 0)
        return -22;
    // Node indices count within one section, so the cached node is a valid hint only while the
    // section is unchanged.
    const int nodeHint = i == *section ? *node : -1;
    const double local = s - sec->h.s;
    int k = roadlib::listIdFrom(&sec->pathNodes, nodeHint, local);
    if (k < 0)
        return -22;
    const tRoadRoutePathNode *pn = roadlib::pathNodeAt(sec, k);
    // Path nodes store s from the start of their section, and each polynomial starts at its own
    // node, so both are subtracted from route s.
    double d = s - sec->h.s - pn->h.s;
    *t = roadlib::horner(pn->tCurve, d);
    *slope = roadlib::hornerSlope(pn->tCurve, d);
    *section = i;
    *node = k;
    return 0;
}

int calcRouteST(tRoadEval *h)
{
    const tRoadRoute *route = h->route;
    if (!route)
        return -1;
    const int n = linkSections(route);
    // The search runs from the current section to the end of the route and only then backwards. If
    // the route uses a link twice, as in A, B, A, a handle in the second section that is now on A
    // gets the third section, not the first.
    const int first = h->section >= 0 && h->section < n ? h->section : 0;
    auto match = [&](int i) {
        const Section *sec = sectionAt(route, i);
        if (h->link && sec->link == h->link) {
            h->section = i;
            h->against = sec->forward ? 0 : 1;
            if (sec->forward) {
                h->routeS = sec->h.s + h->s - linkStartS(h->link);
                h->routeT = h->t;
            } else {
                h->routeS = sec->h.s + linkEndS(h->link) - h->s;
                h->routeT = -h->t;
            }
            return true;
        }
        if (!h->junc || sec->junc != h->junc || transitLength(sec) < eps)
            return false;
        const double xy[2] = {h->xyz[0], h->xyz[1]};
        double st[2];
        const tRefLineNode *node = &sec->transitNode;
        // No route s is known for the point, so the projection starts from the middle of the
        // transit curve.
        if (roadNode2Dxy2st(node, h->road->juncMaxIter, h->margin, xy, st, h->road->linkEPS, 0.5 * node->h.len) <= 0)
            return false;
        h->section = i;
        h->against = 0;
        h->routeS = sec->h.s + linkPartLength(sec) + st[0];
        h->routeT = st[1];
        if (h->outMask & ROAD_EVAL_WIDTH) {
            h->tLeft = std::fabs(roadlib::horner(sec->leftBorder, st[0]));
            h->tRight = std::fabs(roadlib::horner(sec->rightBorder, st[0]));
        }
        return true;
    };
    for (int i = first; i < n; ++i)
        if (match(i))
            return 0;
    for (int i = first - 1; i >= 0; --i)
        if (match(i))
            return 0;
    return -1;
}

} // namespace roadeval

extern "C" {

int RoadEvalSetRoute(tRoadEval *h, int routeId, int pathFlag)
{
    if (int rv = checkEval(h, false))
        return rv;
    tRoadRoute *route = routeById(h->road, routeId);
    if (!route)
        return -21;
    // Section and path node indices belong to one route. Binding another route drops them, while
    // binding the same one again keeps the cached place.
    if (h->route != route) {
        h->section = h->pathIdx = -1;
        h->route = route;
    }
    if (!pathFlag)
        return 0;
    // The route stays bound here, but path mode is not switched on.
    if (linkSections(route) == 0)
        return 1; // a route of a driving path has no sections to measure a path on
    h->pathMode = 1;
    if (h->outMask & ROAD_EVAL_CURVEXY)
        h->outMask |= ROAD_EVAL_LATERAL;
    return 0;
}

// A null handle gives an error code, while a handle with no route bound gives -1.
int RoadEvalGetRoute(const tRoadEval *h)
{
    if (!h)
        return ROAD_EVAL_ERR_NOHANDLE;
    return h->route ? h->route->routeId : -1;
}

} // extern "C"

namespace {

int routeEvalPlain(tRoadEval *h, const char *prefix, int mode, const tRoadRouteEvalIn *in, tRoadRouteEvalResult *res,
                   bool placed)
{
    int rv = routeEval(h, prefix, mode, in, res, false, nullptr, placed);
    if (rv <= 0)
        return rv;
    const int m = h->outMask;
    const bool path = h->pathMode == 1;
    // A path's widths are those of the lane the point is in, so the lists are filled for them even
    // when the mask does not ask for lanes.
    if ((m & ROAD_EVAL_LANES) || ((m & ROAD_EVAL_WIDTH) && path))
        fillLanes(h, res);
    if (m & ROAD_EVAL_WIDTH) {
        if (path)
            calcPathWidth(h, res->laneIndex, res->onRightSide, &res->widthLeft, &res->widthRight);
        else
            calcRouteWidth(h, &res->widthLeft, &res->widthRight);
    }
    return 0;
}

// routeEvalPlain into the lane-free result: the lists are needed only for the lanes and for a
// path's widths (the lane the point is in), and then come from a whole result.
int routeEvalPoint(tRoadEval *h, const char *prefix, int mode, const tRoadRouteEvalIn *in, tRoadRoutePointResult *res,
                   bool placed)
{
    // The short result must be an exact prefix of the whole one, since it is filled by copying the
    // first bytes. A field added to only one of them before the lane counts stops the build here.
    static_assert(offsetof(tRoadRoutePointResult, friction) == offsetof(tRoadRouteEvalResult, friction) &&
                  sizeof(tRoadRoutePointResult) == offsetof(tRoadRouteEvalResult, laneCountLeft));
    // The mask is read before the handle has been checked, so a null handle is tolerated here and
    // left for routeEval to report.
    const int m = h ? h->outMask : 0;
    const bool path = h && h->pathMode == 1;
    if ((m & ROAD_EVAL_LANES) || ((m & ROAD_EVAL_WIDTH) && path)) {
        tRoadRouteEvalResult whole;
        int rv = routeEvalPlain(h, prefix, mode, in, &whole, placed);
        if (rv == 0)
            memcpy(res, &whole, sizeof(*res));
        return rv;
    }
    int rv = routeEval(h, prefix, mode, in, res, false, nullptr, placed);
    if (rv <= 0)
        return rv;
    if (m & ROAD_EVAL_WIDTH)
        calcRouteWidth(h, &res->widthLeft, &res->widthRight);
    return 0;
}

int routeEvalExt(tRoadEval *h, const char *prefix, int mode, const tRoadRouteEvalIn *in, tRoadRouteEvalExtResult *res,
                 tRoadEval *share)
{
    int rv = routeEval(h, prefix, mode, in, res, true, share);
    if (rv <= 0)
        return rv;
    const int m = h->outMask;
    const bool path = h->pathMode == 1;
    if ((m & ROAD_EVAL_LANES) || ((m & ROAD_EVAL_WIDTH) && path))
        getLanes(h, !h->against, &res->lanes);
    if (m & ROAD_EVAL_WIDTH) {
        if (path)
            calcPathWidth(h, res->lanes.laneIdx, res->lanes.rightSide, &res->widthLeft, &res->widthRight);
        else
            calcRouteWidth(h, &res->widthLeft, &res->widthRight);
    }
    const tRoadRoute *route = h->route;
    const Section *sec = currentSection(h);
    if (sec) {
        res->pathT = h->pathT;
        res->sectionS = sec->h.s;
        res->linkEndS = sec->h.s + linkPartLength(sec);
        // In a transit the point is already past the link end, so this distance turns negative.
        res->distToLinkEnd = res->linkEndS - h->routeS;
        res->sInSection = h->junc ? 0.0 : h->routeS - sec->h.s;
        // On a link the next junction is the one at the end of this section. In a transit that
        // junction is already being crossed, so the following section's junction is reported, or
        // the current one again when there is no further section.
        const Section *next = h->junc && h->section + 1 < linkSections(route) ? sectionAt(route, h->section + 1) : sec;
        res->nextJuncId = next->junc ? next->junc->idx : -1;
    } else {
        res->nextJuncId = -1;
    }
    // The last link and junction are remembered in the handle. In a transit linkId therefore still
    // names the link just left, and on a link juncId names the junction crossed before it.
    if (h->link)
        h->lastLinkId = h->link->idx;
    if (h->junc)
        h->lastJuncId = h->junc->idx;
    res->inJunction = h->junc ? 1 : 0;
    res->linkId = h->lastLinkId;
    res->juncId = h->lastJuncId;
    return 0;
}

} // namespace

extern "C" {

int RoadRouteEval(tRoadEval *h, const char *prefix, int mode, const tRoadRouteEvalIn *in, tRoadRouteEvalResult *res)
{
    return routeEvalPlain(h, prefix, mode, in, res, false);
}

int RoadRouteEvalPoint(tRoadEval *h, const char *prefix, int mode, const tRoadRouteEvalIn *in,
                       tRoadRoutePointResult *res)
{
    return routeEvalPoint(h, prefix, mode, in, res, false);
}

int RoadRouteEvalExt(tRoadEval *h, const char *prefix, int mode, const tRoadRouteEvalIn *in,
                     tRoadRouteEvalExtResult *res)
{
    return routeEvalExt(h, prefix, mode, in, res, nullptr);
}

int RoadRouteEvalExtAndPath(tRoadEval *h, tRoadEval *path, const char *prefix, const char *pathPrefix, int mode,
                            const tRoadRouteEvalIn *in, tRoadRouteEvalExtResult *res, tRoadRoutePointResult *pathRes,
                            int *pathRc)
{
    // One search serves both when both handles measure positions on the same route.
    const bool shared = (mode == 1 || mode == 2) && h && path && h != path && h->route && path->route == h->route &&
                        h->pathMode != 1 && path->road == h->road;
    // When the place is shared, path receives it during this call, so h has to be evaluated first.
    int rv = routeEvalExt(h, prefix, mode, in, res, shared ? path : nullptr);
    if (rv != 0) {
        *pathRc = rv;
        return rv;
    }
    // The input is copied because the estimate may be replaced, and the caller's record is const.
    // The return value speaks for h alone; the outcome for the path handle is in *pathRc.
    tRoadRouteEvalIn at = *in;
    if (mode == 1 || mode == 2)
        at.s = res->st[0]; // the estimate for a search of its own: where h found the point
    *pathRc = routeEvalPoint(path, pathPrefix, mode, &at, pathRes, shared);
    return 0;
}

int RoadRouteGetWidth(tRoadEval *h, double out[2], double s)
{
    if (!out)
        return -1;
    // The widths are zeroed before the other checks, so a failing call leaves zeros rather than
    // old values.
    out[0] = out[1] = 0.0;
    if (!h || !h->road || !h->route || s < 0.0 || s > h->route->length)
        return -1;
    const bool path = h->pathMode == 1;
    double t = 0.0, slope = 0.0;
    if (path && roadRouteGetPathTAndPathId(h, s, &t, &slope) < 0)
        return -1;
    // The handle is moved only if s differs from its last route s. After a move it stays at the
    // new place, so later calls continue from there.
    if (std::fabs(s - h->routeS) > eps && updateRouteRHdl_st(h, s, t, false) < 0)
        return -1;
    if (h->link && updateRHdlLaneSection(h) < 0)
        return -1;
    double w[2];
    if (path) {
        tRoadLaneEvalResult lanes;
        memset(&lanes, 0, sizeof(lanes));
        // The lane is the one that holds the handle's point, and its index and side decide which
        // lane calcPathWidth measures.
        getLanes(h, !h->against, &lanes);
        calcPathWidth(h, lanes.laneIdx, lanes.rightSide, &w[0], &w[1]);
    } else {
        calcRouteWidth(h, &w[0], &w[1]);
    }
    out[0] = w[0];
    out[1] = w[1];
    return 0;
}

int RoadRouteGetBorderT(tRoadEval *h, double out[2], double s)
{
    if (!out)
        return -1;
    out[0] = out[1] = 0.0;
    if (!h || !h->road || !h->route || s < 0.0 || s > h->route->length)
        return -1;
    if (updateRouteRHdl_st(h, s, 0.0, false) < 0)
        return -1;
    // A junction has no lane section to take borders from, so the call succeeds with both values
    // left at 0.
    if (h->junc)
        return 0;
    if (updateRHdlLaneSection(h) < 0)
        return -1;
    out[0] = h->tLeft;
    out[1] = h->tRight;
    return 0;
}

// Measures from the route s of the last placing to the end of the link part. The result is 0 both
// inside a junction and when the handle has no place on a route, so the two cannot be told apart
// by the value.
double RoadRouteGetDistToNextJunction(const tRoadEval *h)
{
    const Section *sec = h ? currentSection(h) : nullptr;
    if (!sec || h->junc)
        return 0.0;
    return sec->h.s + linkPartLength(sec) - h->routeS;
}

} // extern "C"
