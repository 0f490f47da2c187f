// RoadLaneEval.cpp - lane evaluation: for a point and a direction of travel, the lanes to the left
// and to the right with widths and centres, the lane holding the point, the distances to the lane
// section's ends and to the road borders.
#include "RoadEvalInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace roadeval;

extern "C" {

// Works on the position RoadGeoEval left in h and expects res zeroed, since fields without an
// answer are not written.
void getLanes(tRoadEval *h, int along, tRoadLaneEvalResult *res)
{
    res->laneIdx = 0;
    res->rightSide = 0;
    const tLaneSection *ls = h->ls;
    const tLSPiece *sub = h->sub;
    if (!ls || !sub) {
        if (h->link)
            res->linkObjId = h->link->id;
        return;
    }
    res->lsObjId = ls->id;
    const double s = h->s, t = h->t, ds = h->subS;
    // b is the offset to the left of travel: t = 2 driven against the line becomes -2.
    const double b = along ? t : -t;
    const double sEnd = ls->start + ls->length;
    // With a section from 100 to 150 and s = 120 this is 30 along the line and 20 against it.
    res->dsToEnd = along ? sEnd - s : s - ls->start;
    res->dsFromStart = along ? s - ls->start : sEnd - s;
    // Groups left and right of travel: the line's own sides, swapped against it.
    tLane *const *lanesL = along ? ls->left : ls->right;
    tLane *const *lanesR = along ? ls->right : ls->left;
    const tLSPieceLane *polyL = along ? sub->left : sub->right;
    const tLSPieceLane *polyR = along ? sub->right : sub->left;
    // Index i is used on both the lanes and the piece's polynomials, so the smaller count holds,
    // capped at ROAD_MAX_LANES for the result arrays.
    int nL = along ? std::min(ls->nLeft, sub->nLeft) : std::min(ls->nRight, sub->nRight);
    int nR = along ? std::min(ls->nRight, sub->nRight) : std::min(ls->nLeft, sub->nLeft);
    nL = std::min(nL, ROAD_MAX_LANES);
    nR = std::min(nR, ROAD_MAX_LANES);
    res->nLeft = nL;
    res->nRight = nR;
    const double sign = along ? 1.0 : -1.0;
    for (int i = 0; i < nL; ++i) {
        double w = roadlib::horner(polyL[i].w, ds), c = sign * roadlib::horner(polyL[i].t, ds);
        const tLane *lane = lanesL[i];
        res->left[i] = {w, c, lane ? lane->type : 0, i};
        // Tests the inner border alone while moving outwards, so the last hit wins: with lanes 3.5
        // wide and b = 5, borders 0 and 3.5 pass, 7 fails, and lane 1 is kept. Beyond the
        // outermost lane, that lane stays.
        if (b - (c - w / 2.0) > eps) {
            res->laneIdx = i;
            res->laneObjId = lane ? lane->id : -1;
        }
    }
    for (int i = 0; i < nR; ++i) {
        double w = roadlib::horner(polyR[i].w, ds), c = sign * roadlib::horner(polyR[i].t, ds);
        const tLane *lane = lanesR[i];
        res->right[i] = {w, c, lane ? lane->type : 0, i};
        if (w / 2.0 + c - b >= eps) {
            res->laneIdx = i;
            res->laneObjId = lane ? lane->id : -1;
        }
    }
    // On the line itself the innermost lane of the line's own right side is reported, whichever
    // way the travel goes.
    if (std::fabs(b) < eps) {
        res->laneIdx = 0;
        res->laneObjId = ls->nRight > 0 && ls->right[0] ? ls->right[0]->id : -1;
    }
    if (along) {
        res->distLeft = std::fabs(h->tLeft - t);
        res->distRight = std::fabs(h->tRight - t);
        res->rightSide = t <= 0.0;
    } else {
        res->distLeft = std::fabs(h->tRight - t);
        res->distRight = std::fabs(h->tLeft - t);
        res->rightSide = t >= 0.0;
    }
}

int RoadLaneEval(tRoadEval *h, const char *prefix, const tRoadLaneEvalPos *pos, tRoadLaneEvalResult *res)
{
    if (int rv = checkEval(h, true))
        return rv;
    tRoadGeoEvalResult geo;
    if (int rv = RoadGeoEval(h, prefix, pos->xyz, &geo))
        return rv;
    memset(res, 0, sizeof(*res));
    if (!h->link)
        return 0;
    // A direction square to the road gives 0 and counts as travel against the line.
    int along = h->heading[0] * pos->dir[0] + h->heading[1] * pos->dir[1] > 0.0;
    getLanes(h, along, res);
    return 0;
}

} // extern "C"
