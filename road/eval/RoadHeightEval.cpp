// RoadHeightEval.cpp - the vertical shape of a link at a located point: height from the
// elevation, slope and camber profiles with their slopes and curvatures, and the link's friction;
// then the bumps. Also the cell search of bump height meshes and the lateral limits beside a point
// from the line tracks of its link.
#include "RoadEvalInternal.h"

#include <cmath>
#include <cstring>

using namespace roadeval;

namespace {

// Value of a profile at s and its first nDeriv (0 to 2) derivatives, searching from the piece used
// last; the derivatives not asked for stay as they are.
bool profileAt(const tRoadList &list, int *hint, double s, int nDeriv, double out[3])
{
    int idx = roadlib::listIdFrom(&list, *hint, s);
    if (idx < 0)
        return false;
    *hint = idx;
    const auto *node = reinterpret_cast<const tNode1D *>(list.elems[idx]);
    const double *a = node->a;
    double d = s - node->h.s;
    out[0] = ((a[3] * d + a[2]) * d + a[1]) * d + a[0];
    if (nDeriv > 0)
        out[1] = (3.0 * a[3] * d + 2.0 * a[2]) * d + a[1];
    if (nDeriv > 1)
        out[2] = 6.0 * a[3] * d + 2.0 * a[2];
    return true;
}

} // namespace

extern "C" {

int calcLinkZ(tRoadEval *h, const tLink *link)
{
    if (!h || !link)
        return -1;
    // The slope and camber terms stop at the carriageway border beside the road.
    double g = h->t;
    if (h->onRoad == 2)
        g = h->tLeft;
    else if (h->onRoad == 3)
        g = h->tRight;
    else if (h->onRoad == 0)
        g = g < h->tRight ? h->tRight : (g > h->tLeft ? h->tLeft : g);

    const bool curv = (h->outMask & ROAD_EVAL_CURVEZ) != 0;
    const bool deriv = h->derivs || curv;
    const int nDeriv = curv ? 2 : deriv ? 1 : 0;
    double E[3] = {link->refLine ? link->refLine->start[2] : 0.0, 0.0, 0.0};
    double S[3] = {0.0, 0.0, 0.0}, C[3] = {0.0, 0.0, 0.0};
    double *profiles[3] = {E, S, C};
    const int off[3] = {ROAD_BUMPS_NOELEV, ROAD_BUMPS_NOSLOPE, ROAD_BUMPS_NOCAMBER};
    for (int k = 0; k < 3; ++k) {
        const tRoadList &list = link->zp[k].nodes;
        if (list.count == 0 || (h->bumpMask & off[k]))
            continue;
        if (!profileAt(list, &h->zpIdx[k], h->s, nDeriv, profiles[k]))
            return -1;
    }
    h->xyz[2] = E[0] + S[0] * g + C[0] * g * g;
    if (deriv) {
        h->dzds = E[1] + S[1] * g + C[1] * g * g;
        h->dzdt = S[0] + 2.0 * C[0] * g;
        double c = h->heading[0], sn = h->heading[1];
        h->dzdx = h->dzds * c - h->dzdt * sn;
        h->dzdy = h->dzds * sn + h->dzdt * c;
    }
    if (curv) {
        h->curvS = (E[2] + S[2] * g + C[2] * g * g) / curvDen(h->dzds);
        h->curvT = 2.0 * C[0] / curvDen(h->dzdt);
    }
    h->friction = link->friction;
    // Most links carry no bumps: no call for them.
    const tLink *on = h->link;
    if (h->bumpMask > 0 && (!on || (on->bumpComb && on->nBumpComb > 0)))
        calcBumps(h);
    return 0;
}

int getMeshIndex(const double *a, int n, int *cell, double x)
{
    if (!a || n < 1) {
        if (cell)
            *cell = -1;
        return -1;
    }
    int dummy = 0;
    int &c = cell ? *cell : dummy;
    if (x < a[0]) {
        c = -1;
        return 0;
    }
    if (x > a[n - 1]) {
        c = n - 1;
        return 0;
    }
    auto holds = [&](int i) { return i >= 0 && i < n && a[i] <= x && x < a[i + 1]; };
    for (int i : {c, c + 1, c - 1})
        if (holds(i)) {
            c = i;
            return 0;
        }
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (x < a[mid])
            hi = mid - 1;
        else if (x >= a[mid + 1])
            lo = mid + 1;
        else {
            c = mid;
            return 0;
        }
    }
    c = -1;
    return -1;
}

int RoadLimEval(tRoadEval *h, const tRoadLimEvalIn *in, tRoadLimEvalResult *res)
{
    if (int rv = checkEval(h, false))
        return rv;
    if (!in || !res)
        return -1;
    setLinkTolerance(h, in->xyz[0], in->xyz[1]);
    clearHeightOutputs(h);
    if (updateRHdl_xyz(h, in->xyz[0], in->xyz[1], in->xyz[2]) < 0)
        return -1;
    memset(res, 0, sizeof(*res));
    res->objId[0] = res->objId[1] = -1;
    res->s = h->s;
    res->t = h->t;
    res->tangent[0] = h->heading[0];
    res->tangent[1] = h->heading[1];
    res->lateral[0] = -h->heading[1];
    res->lateral[1] = h->heading[0];
    const tLink *link = h->link;
    if (!link || !link->refLine || !link->refLine->items)
        return 0;
    const tRefLine *line = link->refLine;
    const tRoadObj *lineObj = roadGetObjEntry(h->road, line->id);
    // Nearest track above t (left) and below it (right), within 100 m.
    double above = 100.0, below = -100.0;
    int idAbove = -1, idBelow = -1;
    for (int kind : {ROAD_ITEMS_ROADMARKING, ROAD_ITEMS_TRFBARRIER}) {
        const tRoadItemList &list = line->items[kind];
        for (int i = 0; i < list.count; ++i) {
            const auto *obj = reinterpret_cast<const tRoadSensorObj *>(list.items[i]);
            if (!obj->h.active || !(obj->h.sMin < h->s && h->s < obj->h.sMax))
                continue;
            double t = roadGetTrackT(h->road, lineObj, obj->h.objId, obj, h->s);
            if (t > h->t && t < above) {
                above = t;
                idAbove = obj->h.objId;
            } else if (t < h->t && t > below) {
                below = t;
                idBelow = obj->h.objId;
            }
        }
    }
    double left = idAbove >= 0 ? std::fabs(above - h->t) : 0.0;
    double right = idBelow >= 0 ? std::fabs(h->t - below) : 0.0;
    bool leftFirst = h->heading[0] * in->dir[1] - h->heading[1] * in->dir[0] >= 0.0;
    res->dist[0] = leftFirst ? left : right;
    res->dist[1] = leftFirst ? right : left;
    res->objId[0] = leftFirst ? idAbove : idBelow;
    res->objId[1] = leftFirst ? idBelow : idAbove;
    return 0;
}

} // extern "C"
