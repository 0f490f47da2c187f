// RoadGeoEval.cpp - geometric evaluation: where on the road a point lies and what the road is like
// there (height, normal, frame vectors, slopes, curvature, widths, friction), at x, y, z anywhere,
// on a given link or reference line at (s, t) or x, y, z, and by a handle-free global lookup.
#include "RoadEvalInternal.h"

#include <cmath>
#include <cstring>

using namespace roadeval;

namespace {

// Gate for results: a NaN or infinity in any one coordinate makes the evaluation report an error
// instead of handing out a place.
bool finite3(const double v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// For a surface z(x, y) the upward normal points along (-dz/dx, -dz/dy, 1). With dzdx 0.75 and
// dzdy 0 that is (-0.75, 0, 1) of length 1.25, so n becomes (-0.6, 0, 0.8).
void unitNormal(const tRoadEval *h, double n[3])
{
    n[0] = -h->dzdx;
    n[1] = -h->dzdy;
    n[2] = 1.0;
    roadlib::unitOrScaled(n, 3);
}

// Evaluation of an x, y, z point by the position search, as RoadGeoEval runs it.
int evalXYZ(tRoadEval *h, const char *prefix, const double xyz[3])
{
    ++h->nEval;
    // Must run before the search, because it measures the step from h->xyz, which the search then
    // replaces with the new place. The tolerance is stored in the road, so handles on the same
    // road share it.
    setLinkTolerance(h, xyz[0], xyz[1]);
    clearHeightOutputs(h);
    if (updateRHdl_xyz(h, xyz[0], xyz[1], xyz[2]) < 0) {
        notFound(prefix, "xyz (%.2f %.2f %.2f) not found on Road", xyz[0], xyz[1], xyz[2]);
        return ROAD_EVAL_ERR_NOTFOUND;
    }
    // A search can succeed and still leave a coordinate that is not a number; that case returns
    // the same code but sends no message.
    return finite3(h->xyz) ? 0 : ROAD_EVAL_ERR_NOTFOUND;
}

// The outputs RoadLinkGeoEval and RoadRefLineGeoEval share, after xyz, st and the normal.
void commonOutputs(const tRoadEval *h, tRoadLinkGeoEvalResult *res)
{
    const int m = h->outMask;
    // The lateral vector is built from the tangent, so asking for ROAD_EVAL_LATERAL alone fills
    // the tangent too. Heading (1, 0) with dzds 0.75 gives (0.8, 0, 0.6).
    if (m & (ROAD_EVAL_TANGENT | ROAD_EVAL_LATERAL)) {
        res->tangent[0] = h->heading[0];
        res->tangent[1] = h->heading[1];
        res->tangent[2] = h->dzds;
        roadlib::unitOrScaled(res->tangent, 3);
    }
    // Reads res->normal, so callers have to write the normal before this call. Normal (0, 0, 1)
    // and tangent (1, 0, 0) give (0, 1, 0), the left side.
    if (m & ROAD_EVAL_LATERAL)
        cross(res->normal, res->tangent, res->lateral);
    if (m & ROAD_EVAL_SLOPE)
        res->slope = h->dzds;
    if (m & ROAD_EVAL_CAMBER)
        res->camber = h->dzdt;
    // Widths count from the lane offset, not from t = 0: borders at 3.5 and -3.5 with tOffset 1
    // give 2.5 left and 4.5 right.
    if (m & ROAD_EVAL_WIDTH) {
        res->widthLeft = std::fabs(h->tLeft - h->tOffset);
        res->widthRight = std::fabs(h->tRight - h->tOffset);
    }
    // Needs a link and a found piece; otherwise curveXY keeps the zero from the caller's memset.
    if ((m & ROAD_EVAL_CURVEXY) && h->link && h->link->refLine && h->node >= 0) {
        const tRefLineNode *node = roadlib::pieceOf(h->link->refLine, h->node);
        res->curveXY = roadCalcCurveXY(node, node->h.s - h->s);
    }
    // A place without a link lies in a junction, which counts as on the road throughout; h->onRoad
    // is consulted only on a link.
    res->onRoad = h->link ? h->onRoad : 1;
}

// Evaluation at (s, t) on link; naNCode is the result for coordinates that are not numbers.
int evalLinkST(tRoadEval *h, const char *prefix, tLink *link, const double st[2], tRoadLinkGeoEvalResult *res,
               int naNCode)
{
    ++h->nEval;
    h->onRoad = 0;
    clearHeightOutputs(h);
    h->s = st[0];
    h->t = st[1];
    h->junc = nullptr;
    h->bpm = nullptr;
    emptyArmCache(h, ROAD_MAX_JARMS);
    // The piece and zpIdx indices belong to one link's data. They are kept when the same link is
    // evaluated again and must be reset on a change, or they would index into the wrong link.
    if (h->link != link) {
        h->link = link;
        h->node = -1;
        h->zpIdx[0] = h->zpIdx[1] = h->zpIdx[2] = -1;
    }
    auto fail = [&]() {
        notFound(prefix, "st %.2f %.2f (xy %f %f) not found on link %d", st[0], st[1], h->xyz[0], h->xyz[1], link->idx);
        return ROAD_EVAL_ERR_NOTFOUND;
    };
    // The order matters: the lane section step works from the s and t set above, and the later
    // steps build on the handle state it leaves. The chain stops at the first failure.
    if (!link->refLine || updateRHdlLaneSection(h) < 0 || calcLinkXY(h, link->refLine) < 0 || calcLinkZ(h, link) < 0)
        return fail();
    if (h->s < linkStartS(link) || h->s > linkEndS(link)) {
        // On the reference line but beyond the link: the surface there belongs to what the
        // search finds (a junction or the next element).
        tRoadEval copy = *h;
        // The search runs on a copy so that h stays on the requested link with its s and t. Only
        // the search count, position and gradient come back; slope, camber and widths remain those
        // of the link. For a link from s 10 to 90, a query at s 95 takes this path.
        if (globalsearch(&copy, nullptr, h->xyz[0], h->xyz[1], h->xyz[2]) < 0)
            return fail();
        h->nGlobal = copy.nGlobal;
        memcpy(h->xyz, copy.xyz, sizeof(h->xyz));
        h->dzdx = copy.dzdx;
        h->dzdy = copy.dzdy;
    }
    // Up to here res has not been touched, so a failed call leaves the caller's result as it was.
    if (!finite3(h->xyz))
        return naNCode;
    // Outputs not selected by the mask read as zero. So does res->st, which this function does not
    // fill, unlike evalOnXYZ.
    memset(res, 0, sizeof(*res));
    memcpy(res->xyz, h->xyz, sizeof(res->xyz));
    if (h->outMask & ROAD_EVAL_NORMAL)
        unitNormal(h, res->normal);
    commonOutputs(h, res);
    return 0;
}

// Evaluation at x, y, z through RoadGeoEval, for a link (linkIdx >= 0: the point must lie on it).
int evalOnXYZ(tRoadEval *h, const char *prefix, const double xyz[3], int linkIdx, bool mustBeOnLink,
              tRoadLinkGeoEvalResult *res)
{
    // RoadGeoEval gets no prefix, so it stays silent and a failure is reported once, below, with
    // the link index. It also does the nEval counting, and any error code it returns becomes
    // ROAD_EVAL_ERR_NOTFOUND.
    tRoadGeoEvalResult r;
    bool ok = RoadGeoEval(h, nullptr, xyz, &r) == 0;
    // A point found in a junction has no link and so fails this test as well.
    if (ok && mustBeOnLink)
        ok = h->link && h->link->idx == linkIdx;
    if (!ok) {
        notFound(prefix, "xy (%f %f) not found on link %d", xyz[0], xyz[1], linkIdx);
        return ROAD_EVAL_ERR_NOTFOUND;
    }
    memset(res, 0, sizeof(*res));
    memcpy(res->xyz, h->xyz, sizeof(res->xyz));
    res->st[0] = h->s;
    res->st[1] = h->t;
    if (h->outMask & ROAD_EVAL_NORMAL)
        memcpy(res->normal, r.normal, sizeof(res->normal));
    commonOutputs(h, res);
    return 0;
}

// Places the handle in the junction at the given arm, the start of a search that follows.
void enterJunction(tRoadEval *h, tJunc *junc, int arm)
{
    // A handle is on a link or in a junction, not both, so the link and its indices go before the
    // junction is set. A negative arm leaves h->arm unchanged.
    dropLink(h);
    h->junc = junc;
    h->bpm = nullptr;
    if (arm >= 0)
        h->arm = arm;
}

} // namespace

extern "C" {

// Finds the point with the handle's stored place as state, and writes res only on success.
// Friction and the onRoad and inJunction flags are filled whatever the output mask says.
int RoadGeoEval(tRoadEval *h, const char *prefix, const double xyz[3], tRoadGeoEvalResult *res)
{
    if (int rv = checkEval(h, false))
        return rv;
    if (int rv = evalXYZ(h, prefix, xyz))
        return rv;
    memset(res, 0, sizeof(*res));
    memcpy(res->xyz, h->xyz, sizeof(res->xyz));
    if (h->outMask & ROAD_EVAL_NORMAL)
        unitNormal(h, res->normal);
    res->onRoad = h->link ? h->onRoad : 1;
    res->inJunction = h->junc ? 1 : 0;
    res->friction = h->friction;
    return 0;
}

int RoadGeoEvalExt(tRoadEval *h, const char *prefix, const double xyz[3], tRoadGeoEvalExtResult *res)
{
    if (int rv = checkEval(h, false))
        return rv;
    if (int rv = evalXYZ(h, prefix, xyz))
        return rv;
    memset(res, 0, sizeof(*res));
    memcpy(res->xyz, h->xyz, sizeof(res->xyz));
    // s and t have a meaning only along a link; in a junction res->st stays zero.
    if (!h->junc) {
        res->st[0] = h->s;
        res->st[1] = h->t;
    }
    const int m = h->outMask;
    // Any one of the three flags fills all three vectors. The heading is flat, so the lateral is
    // taken first and forward is then rebuilt perpendicular to it and the normal, which tilts it
    // into the surface: normal (-0.6, 0, 0.8) and heading (1, 0, 0) give lateral (0, 1, 0) and
    // forward (0.8, 0, 0.6).
    if (m & (ROAD_EVAL_NORMAL | ROAD_EVAL_TANGENT | ROAD_EVAL_LATERAL)) {
        unitNormal(h, res->normal);
        cross(res->normal, h->heading, res->lateral);
        roadlib::unitOrScaled(res->lateral, 3);
        cross(res->lateral, res->normal, res->forward);
        roadlib::unitOrScaled(res->forward, 3);
    }
    res->friction = h->friction;
    res->onRoad = h->link ? h->onRoad : 1;
    // The ids are remembered across calls: in a junction linkId still names the last link, and on
    // a link juncId the last junction, so inJunction tells which one is current. With an empty
    // mask nothing is remembered and these fields stay zero.
    if (m) {
        if (h->link)
            h->lastLinkId = h->link->idx;
        if (h->junc)
            h->lastJuncId = h->junc->idx;
        res->linkId = h->lastLinkId;
        res->juncId = h->lastJuncId;
        res->inJunction = h->junc ? 1 : 0;
    }
    return 0;
}

// A null pos or res gives the same code as an unknown link id. In x, y, z mode the point must lie
// on this very link.
int RoadLinkGeoEval(tRoadEval *h, const char *prefix, const tRoadLinkGeoEvalPos *pos, tRoadLinkGeoEvalResult *res)
{
    if (int rv = checkEval(h, false))
        return rv;
    tLink *link = pos ? roadlib::linkAt(h->road, pos->id) : nullptr;
    if (!link || !res)
        return ROAD_EVAL_ERR_LINKID;
    if (pos->stMode)
        return evalLinkST(h, prefix, link, pos->st, res, ROAD_EVAL_ERR_NOTFOUND);
    return evalOnXYZ(h, prefix, pos->xyz, link->idx, true, res);
}

int RoadRefLineGeoEval(tRoadEval *h, const char *prefix, const tRoadLinkGeoEvalPos *pos, tRoadLinkGeoEvalResult *res)
{
    if (int rv = checkEval(h, false))
        return rv;
    tRoad *road = h->road;
    const tRoadObj *obj = pos && pos->id >= 0 && pos->id < road->objCapacity ? road->objs[pos->id] : nullptr;
    if (!obj || obj->type != ROAD_OBJ_REFLINE || !obj->data || !res)
        return ROAD_EVAL_ERR_REFLINEID;
    auto *line = static_cast<tRefLine *>(obj->data);
    const tRoadObj *owner = obj->parent;
    tJunc *ownerJunc = owner && owner->type == ROAD_OBJ_JUNC ? static_cast<tJunc *>(owner->data) : nullptr;
    tLink *ownerLink = owner && owner->type == ROAD_OBJ_LINK ? static_cast<tLink *>(owner->data) : nullptr;
    // Used only in messages, since both evalOnXYZ calls below pass false for mustBeOnLink; -1
    // means the line has no link.
    int linkIdx = line->link ? line->link->idx : (ownerLink ? ownerLink->idx : -1);
    if (pos->stMode && line->link)
        return evalLinkST(h, prefix, line->link, pos->st, res, -1);
    // This call counts, and so does the RoadGeoEval it runs.
    ++h->nEval;
    h->onRoad = 0;
    if (pos->stMode) {
        double xy[2];
        if (roadRefLineST2XY(road, line, pos->st, xy, nullptr, 0) < 0) {
            notFound(prefix, "st %.2f %.2f (xy %f %f) not found on link %d", pos->st[0], pos->st[1], h->xyz[0],
                     h->xyz[1], linkIdx);
            return ROAD_EVAL_ERR_NOTFOUND;
        }
        if (ownerJunc) {
            enterJunction(h, ownerJunc, -1);
        } else if (ownerLink) {
            // Puts the handle on the owning link as the start of the search. If s lies before the
            // link's start or past its end, the junction at that end, when there is one, becomes
            // the start instead, entered at the arm where the link joins.
            h->junc = nullptr;
            h->bpm = nullptr;
            h->link = ownerLink;
            const tLinkNode *end = pos->st[0] < linkStartS(ownerLink)
                                       ? &ownerLink->node0
                                       : (pos->st[0] > linkEndS(ownerLink) ? &ownerLink->node1 : nullptr);
            if (tJunc *j = end ? roadlib::juncAt(road, end->juncIdx) : nullptr)
                enterJunction(h, j, end->armSlot);
        }
        // The conversion from s and t yields only a plane position, so the search gets z 0; the
        // height in the result comes from the surface found.
        const double xyz[3] = {xy[0], xy[1], 0.0};
        return evalOnXYZ(h, prefix, xyz, linkIdx, false, res);
    }
    if (ownerJunc)
        enterJunction(h, ownerJunc, -1);
    return evalOnXYZ(h, prefix, pos->xyz, linkIdx, false, res);
}

// Works on a temporary handle, so no place is carried from one call to the next and no caller's
// handle changes. No message is sent on failure.
int RoadGlobalEval(tRoad *road, const double xyz[3], tRoadGlobalEvalResult *res)
{
    if (!road)
        return ROAD_EVAL_ERR_NOROAD;
    if (!road->valid)
        return ROAD_EVAL_ERR_UNFINISHED;
    tRoadEval h;
    memset(&h, 0, sizeof(h));
    initHandle(&h, road, ROAD_BUMPS_ALL, ROAD_EVAL_NORMAL);
    if (globalsearch(&h, nullptr, xyz[0], xyz[1], xyz[2]) < 0 || !finite3(h.xyz))
        return ROAD_EVAL_ERR_NOTFOUND;
    memset(res, 0, sizeof(*res));
    memcpy(res->xyz, h.xyz, sizeof(res->xyz));
    unitNormal(&h, res->normal);
    res->onRoad = h.link ? h.onRoad : 1;
    res->inJunction = h.junc ? 1 : 0;
    res->friction = h.friction;
    // The index is a junction's when inJunction is 1 and a link's otherwise, so the two must be
    // read together.
    res->id = h.junc ? h.junc->idx : (h.link ? h.link->idx : -1);
    return 0;
}

} // extern "C"
