// RoadEvalHandle.cpp - evaluation handles and the position search: a handle remembers where its
// last point lay (on a link or in a junction) and finds the next one by continuing from there and
// from the neighbouring elements; only when that fails is the lookup tree searched.
#include "RoadEvalInternal.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace roadeval;

namespace {

bool armIsMain(const tJunc *junc, const tJArm *arm)
{
    return arm && (arm == junc->mainArm1 || arm == junc->mainArm2);
}

// Whether link starts at the junction through arm slot (a link that starts and ends there starts
// at its start arm).
bool startsAt(const tLink *link, const tJunc *junc, int slot)
{
    if (link->node0.juncIdx != junc->idx)
        return false;
    return link->node0.armSlot == slot || link->node1.juncIdx != junc->idx;
}

// Places the handle on a link it enters from a junction through an arm: the link proper's end at
// that junction, the piece holding it and the direction away from the junction.
void enterFromJunction(tRoadEval *h, tLink *link, const tJunc *junc, int slot)
{
    const tRefLine *line = link->refLine;
    int last = pieceCount(line) - 1;
    if (h->link != link) {
        h->link = link;
        h->zpIdx[0] = h->zpIdx[1] = h->zpIdx[2] = -1;
    }
    int node;
    if (startsAt(link, junc, slot)) {
        h->dirHint = 1;
        h->s = linkStartS(link);
        node = 0;
        while (node < last && roadlib::pieceOf(line, node)->h.sEnd <= h->s)
            ++node;
    } else {
        h->dirHint = 0;
        h->s = linkEndS(link);
        node = last;
        while (node > 0 && roadlib::pieceOf(line, node)->h.s > h->s)
            --node;
    }
    h->node = node;
}

// The lane section and piece of the last point while they still hold s: what the section search
// finds from the handle's hints in that case, with the same offsets, without its general cases
// (ends of the link or section, several sections, a hint that moved). false: the search decides.
[[gnu::always_inline]] inline bool lastPieceHolds(tRoadEval *h, const tLink *link, double s)
{
    if (!link->ls || h->lsSlot < 0 || h->lsSlot >= link->lsCapacity)
        return false;
    tLaneSection *ls = link->ls[h->lsSlot];
    if (!ls || ls != link->firstLS || ls != link->lastLS || ls->next)
        return false;
    // One section: the search takes it at any s, with s as the offset in it.
    const double lsPos = s;
    if (ls->pieces.count < 2 || std::fabs(lsPos) < eps || std::fabs(lsPos - ls->length) < eps ||
        !roadlib::listHintHolds(&ls->pieces, h->subIdx, lsPos))
        return false;
    auto *piece = reinterpret_cast<tLSPiece *>(ls->pieces.elems[h->subIdx]);
    h->ls = ls;
    h->sub = piece;
    h->lsS = lsPos;
    h->subS = lsPos - piece->h.s;
    h->lsSlot = ls->slot;
    return true;
}

// Link continuation: the point on the current link from its current piece and the neighbours.
// fromJunc: the caller has just entered the link from junc through arm slot. Inline: every
// point of a handle on a link comes through here.
[[gnu::always_inline]] inline int updateRHdlLink(tRoadEval *h, const double xy[2], const tJunc *fromJunc, int slot)
{
    tLink *link = h->link;
    if (!link || !link->refLine || h->node < 0 || h->node >= pieceCount(link->refLine))
        return -1;
    const tRefLineNode *node = roadlib::pieceOf(link->refLine, h->node);
    if (linkNode2Dxy2st(h, 1, xy, h->road->linkEPS, h->s - node->h.s) < 0)
        return -1;
    if (h->s < linkStartS(link)) {
        h->dirHint = 0;
        return -1;
    }
    if (h->s > linkEndS(link)) {
        h->dirHint = 1;
        return -1;
    }
    h->xyz[0] = xy[0];
    h->xyz[1] = xy[1];
    node = roadlib::pieceOf(link->refLine, h->node);
    pieceHeading(node, h->s - node->h.s, h->heading);
    h->heading[2] = 0.0;
    if (fromJunc) {
        h->dirHint = startsAt(link, fromJunc, slot) ? 1 : 0;
        h->junc = nullptr;
        h->bpm = nullptr;
        h->arm = -1;
    }
    return calcLinkZ(h, link) < 0 ? -1 : 0;
}

// Link continuation into the link of one arm of the current junction.
int tryArm(tRoadEval *h, tJunc *junc, int slot, const double xy[2])
{
    const tJArm *arm = slot >= 0 && slot < junc->armCapacity ? junc->arms[slot] : nullptr;
    tLink *link = arm ? roadlib::linkAt(h->road, arm->linkIdx) : nullptr;
    if (!link || !link->refLine || pieceCount(link->refLine) < 1)
        return -1;
    enterFromJunction(h, link, junc, slot);
    return updateRHdlLink(h, xy, junc, slot);
}

// Point p of a junction patch at the handle's (u, v), its height gradient, and with the curvature
// bit the curvatures and heading.
void patchSurface(tRoadEval *h, const tBPM *bpm, double p[3])
{
    const bool curv = (h->outMask & ROAD_EVAL_CURVEZ) != 0;
    double pu[3], pv[3], puu[3], pvv[3], n[3];
    roadlib::patchPartials(bpm, h->u, h->v, p, pu, pv, curv ? puu : nullptr, curv ? pvv : nullptr);
    cross(pu, pv, n);
    if (n[2] != 0.0) {
        h->dzdx = -n[0] / n[2];
        h->dzdy = -n[1] / n[2];
    }
    if (!curv)
        return;
    double G = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    roadlib::unitOrScaled(pu, 3);
    roadlib::unitOrScaled(pv, 3);
    roadlib::unitOrScaled(puu, 3);
    roadlib::unitOrScaled(pvv, 3);
    auto curvature = [G](const double second[3], double q) {
        double den = curvDen(q) * G;
        return den != 0.0 ? second[2] / den : 0.0;
    };
    h->curvS = curvature(pvv, pv[2]);
    h->curvT = curvature(puu, pu[2]);
    bool flat = std::fabs(pv[0]) < eps && std::fabs(pv[1]) < eps;
    h->bpmHeading = flat ? 0.0 : std::atan2(pv[1], pv[0]);
}

bool invert(const tRoad *road, const tBPM *bpm, const double uv0[2], const double xy[2], double uv[2])
{
    return bpm && roadBPMxy2uv(bpm, road->juncMaxIter, uv0, xy, uv, road->juncEPS) == 0;
}

// The lookup-tree leaf under (x, y): its null-terminated list of boxes, or null.
tRoadBox **roadFindBBElemList(const tRoad *road, double x, double y)
{
    if (x < road->bbox[0] || x > road->bbox[3] || y < road->bbox[1] || y > road->bbox[4])
        return nullptr;
    const tRoadLookupNode *node = road->lookupTree;
    while (node && node->kind == 1)
        node = node->u.split.child[2 * (y > node->u.split.y) + (x > node->u.split.x)];
    return node ? node->u.leaf : nullptr;
}

// The place of a work handle: nowhere, with the patch parameters at the patch centre.
void resetPlace(tRoadEval *w)
{
    dropLink(w);
    w->u = w->v = 0.5;
    w->bpm = nullptr;
    w->junc = nullptr;
    w->arm = -1;
    w->dirHint = 1;
}

// Candidates of one link-piece box: every piece of the box's s range, projected without walking.
template <typename Take> void linkPieceCandidates(tRoadEval *w, const tRoadBox *box, const double xy[2], Take take)
{
    tLink *link = box->u.l.link;
    if (!link || !link->refLine)
        return;
    const tRefLine *line = link->refLine;
    resetPlace(w);
    w->link = link;
    int first = roadGetListId(&line->nodes, -1, nullptr, box->u.l.s0);
    if (first < 0)
        return;
    for (int i = first; i < pieceCount(line) && roadlib::pieceOf(line, i)->h.s <= box->u.l.s1; ++i) {
        const tRefLineNode *node = roadlib::pieceOf(line, i);
        w->node = i;
        w->s = node->h.s;
        if (linkNode2Dxy2st(w, 0, xy, w->road->linkEPS, 0.5 * node->h.len) < 0)
            continue;
        node = roadlib::pieceOf(line, w->node);
        pieceHeading(node, w->s - node->h.s, w->heading);
        w->heading[2] = 0.0;
        w->xyz[0] = xy[0];
        w->xyz[1] = xy[1];
        if (w->s < linkStartS(link) || w->s > linkEndS(link))
            continue;
        if (calcLinkZ(w, link) < 0)
            continue;
        take();
    }
}

} // namespace

namespace roadeval {

void initHandle(tRoadEval *h, tRoad *road, int bumpMask, int outMask)
{
    h->road = road;
    h->bumpMask = bumpMask;
    h->outMask = outMask;
    h->derivs = (outMask & 0x3f) != 0;
    h->heightSel = 1;
    h->dirHint = 1;
    h->margin[0] = h->margin[1] = 1e9;
    h->lastJuncId = h->lastLinkId = -1;
    h->arm = -1;
    dropLink(h);
    emptyArmCache(h, ROAD_MAX_JARMS);
    h->section = h->pathIdx = -1;
    h->lsSlot = h->subIdx = -1;
    h->routeS = -1.0;
}

void notFound(const char *prefix, const char *fmt, ...)
{
    if (!prefix)
        return;
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    RoadLogErr(2, "%s%s%s", prefix, prefix[0] ? " " : "", text);
}

// Inline: the link continuation runs it for every point.
[[gnu::always_inline]] inline int laneSectionOf(tRoadEval *h)
{
    h->ls = nullptr;
    h->sub = nullptr;
    const tLink *link = h->link;
    if (!link || !link->refLine)
        return -1;
    double s = h->s;
    tLaneSection *first = link->firstLS, *last = link->lastLS;
    if (std::fabs(s) < eps && first && first->pieces.count >= 1) {
        h->ls = first;
        h->sub = reinterpret_cast<tLSPiece *>(first->pieces.elems[0]);
        h->lsS = h->subS = 0.0;
    } else if (std::fabs(link->refLine->length - s) <= eps && last && last->pieces.count >= 1) {
        h->ls = last;
        h->sub = reinterpret_cast<tLSPiece *>(last->pieces.elems[last->pieces.count - 1]);
        h->lsS = h->subS = 0.0;
    } else if (!lastPieceHolds(h, link, s) &&
               roadLinkGetLSAndSubHint(link, &h->lsSlot, &h->subIdx, &h->lsS, &h->subS, &h->ls, &h->sub, s) < 0) {
        h->ls = nullptr;
        h->sub = nullptr;
        h->lsSlot = h->subIdx = -1;
        return -1;
    }
    const tLSPiece *p = h->sub;
    double u = h->subS;
    h->tLeft = roadlib::horner(p->border[0], u);
    h->tRight = roadlib::horner(p->border[1], u);
    h->dtLeft = (3.0 * p->border[0][3] * u + 2.0 * p->border[0][2]) * u + p->border[0][1];
    h->dtRight = (3.0 * p->border[1][3] * u + 2.0 * p->border[1][2]) * u + p->border[1][1];
    h->tLeftM = roadlib::horner(p->border[2], u);
    h->tRightM = roadlib::horner(p->border[3], u);
    h->tOffset = roadlib::horner(p->tRef, u);
    double t = h->t;
    if (t >= h->tRight - eps && t <= h->tLeft + eps)
        h->onRoad = 1;
    else if (t >= h->tRightM && t < h->tRight)
        h->onRoad = 3;
    else if (t > h->tLeft && t <= h->tLeftM)
        h->onRoad = 2;
    else
        h->onRoad = 0;
    return 0;
}

int updateRHdlLaneSection(tRoadEval *h)
{
    return laneSectionOf(h);
}

int calcLinkXY(tRoadEval *h, const tRefLine *line)
{
    const tRoadList &nodes = line->nodes;
    int i = h->node;
    if (i < 0 || i >= pieceCount(line) || h->s < roadlib::pieceOf(line, i)->h.s ||
        h->s >= roadlib::pieceOf(line, i)->h.sEnd) {
        i = roadGetListId(&nodes, h->node, &h->dirHint, h->s);
        if (i < 0 || i >= pieceCount(line))
            return -1;
        h->node = i;
    }
    const tRefLineNode *node = roadlib::pieceOf(line, i);
    double b = h->s - node->h.s;
    pieceHeading(node, b, h->heading);
    h->heading[2] = 0.0;
    h->xyz[0] = roadlib::horner(node->x, b) - h->t * h->heading[1];
    h->xyz[1] = roadlib::horner(node->y, b) + h->t * h->heading[0];
    return 0;
}

int updateRHdlJunc(tRoadEval *h, tJunc *junc, tBPM *patch, const double xy[2], bool fresh)
{
    const tRoad *road = h->road;
    double uv[2];
    const double stored[2] = {h->u, h->v};
    const double centre[2] = {0.5, 0.5};
    tBPM *hit = nullptr;
    int armSlot = -1;
    if (patch && invert(road, patch, fresh ? centre : stored, xy, uv))
        hit = patch;
    tBPM *routePatch = nullptr;
    bool tryMain = true;
    if (!hit && h->route && h->section >= 0) {
        auto *sec = static_cast<tRoadRouteSection *>(roadListGetElement(&h->route->sections, h->section));
        int out = sec && sec->junc == junc ? sec->outArm : -1;
        const tJArm *arm = out >= 0 && out < junc->armCapacity ? junc->arms[out] : nullptr;
        if (armIsMain(junc, arm)) {
            // The route leaves through a main arm: the main patch is tried from its centre only.
            routePatch = &junc->bpm;
            tryMain = false;
            if (invert(road, routePatch, centre, xy, uv))
                hit = routePatch;
        } else if (arm && arm->bpm) {
            routePatch = arm->bpm;
            if (invert(road, routePatch, centre, xy, uv)) {
                hit = routePatch;
                armSlot = out;
            }
        }
    }
    if (!hit && tryMain && invert(road, &junc->bpm, stored, xy, uv))
        hit = &junc->bpm;
    if (!hit) {
        for (int i = 0; i < junc->armCapacity && junc->arms; ++i) {
            const tJArm *arm = junc->arms[i];
            tBPM *p = arm ? arm->bpm : nullptr;
            if (!p || p == &junc->bpm || p == routePatch || p == h->bpm)
                continue;
            if (invert(road, p, stored, xy, uv)) {
                hit = p;
                armSlot = i;
                break;
            }
        }
    }
    if (!hit) {
        h->bpm = nullptr;
        return -1;
    }
    if (!h->route) {
        roadCalcdBPMdv_2D(hit, h->heading, uv[0], uv[1]);
        h->heading[2] = 0.0;
    }
    h->u = uv[0];
    h->v = uv[1];
    h->xyz[0] = xy[0];
    h->xyz[1] = xy[1];
    h->bpm = hit;
    if (hit == &junc->bpm) {
        const tJArm *main = uv[1] < 0.5 ? junc->mainArm1 : junc->mainArm2;
        if (main)
            h->arm = main->slot;
    } else if (armSlot >= 0) {
        h->arm = armSlot;
    }
    h->junc = junc;
    emptyArmCache(h, junc->nArms);
    dropLink(h);
    double p[3];
    if (h->derivs || (h->outMask & ROAD_EVAL_CURVEZ))
        patchSurface(h, hit, p);
    else
        roadlib::patchPartials(hit, uv[0], uv[1], p, nullptr, nullptr, nullptr, nullptr);
    h->xyz[2] = p[2];
    h->friction = junc->friction;
    if (h->bumpMask > 0)
        calcBumps(h);
    return 0;
}

int globalsearch(tRoadEval *h, const double *refS, double x, double y, double z)
{
    ++h->nGlobal;
    tRoadBox **leaf = roadFindBBElemList(h->road, x, y);
    if (!leaf)
        return -1;
    // Work handles on the stack: the search allocates nothing.
    tRoadEval w;
    memset(&w, 0, sizeof(w));
    initHandle(&w, h->road, h->bumpMask, h->outMask);
    w.name = h->name;
    w.derivs = h->derivs;
    w.route = h->route;
    w.section = h->section;
    w.pathMode = h->pathMode;
    w.heightSel = h->heightSel;
    w.margin[0] = h->margin[0];
    w.margin[1] = h->margin[1];
    w.lastLinkId = h->lastLinkId;
    w.lastJuncId = h->lastJuncId;
    w.xyz[0] = h->xyz[0];
    w.xyz[1] = h->xyz[1];
    tRoadEval best = w;
    double bestDist = 1e9;
    bool found = false;
    const double xy[2] = {x, y};
    auto take = [&]() {
        double d = std::fabs(z - w.xyz[2]);
        if (d < bestDist) {
            bestDist = d;
            best = w;
            found = true;
        }
    };
    for (tRoadBox **it = leaf; *it; ++it) {
        const tRoadBox *box = *it;
        if (x < box->min[0] || x > box->max[0] || y < box->min[1] || y > box->max[1])
            continue;
        if (box->kind == 1) {
            resetPlace(&w);
            if (box->u.j.junc && updateRHdlJunc(&w, box->u.j.junc, nullptr, xy, true) == 0)
                take();
        } else if (box->kind == 2) {
            linkPieceCandidates(&w, box, xy, take);
        }
    }
    if (!found)
        return -1;
    unsigned nEval = h->nEval, nGlobal = h->nGlobal;
    *h = best;
    h->nEval = nEval;
    h->nGlobal = nGlobal;
    if (refS && h->route && calcRouteST(h) < 0)
        return -1;
    return 0;
}

int updateRHdl_xyz(tRoadEval *h, double x, double y, double z)
{
    const double xy[2] = {x, y};
    if (tJunc *junc = h->junc) {
        if (updateRHdlJunc(h, junc, h->bpm, xy, false) == 0)
            return 0;
        int current = h->arm;
        if (current >= 0 && current < junc->nArms && tryArm(h, junc, current, xy) == 0)
            return 0;
        for (int i = 0; i < junc->armCapacity && junc->arms; ++i) {
            if (i == current || !junc->arms[i] || junc->arms[i]->linkIdx < 0)
                continue;
            if (tryArm(h, junc, i, xy) == 0)
                return 0;
        }
        dropLink(h);
        return globalsearch(h, nullptr, x, y, z);
    }
    if (tLink *link = h->link) {
        if (updateRHdlLink(h, xy, nullptr, -1) == 0)
            return 0;
        const tLinkNode &end = h->dirHint == 0 ? link->node0 : link->node1;
        tJunc *junc = roadlib::juncAt(h->road, end.juncIdx);
        const tJArm *arm =
            junc && end.armSlot >= 0 && end.armSlot < junc->armCapacity ? junc->arms[end.armSlot] : nullptr;
        if (!junc || !arm)
            return globalsearch(h, nullptr, x, y, z);
        h->arm = end.armSlot;
        tBPM *patch = nullptr;
        if (armIsMain(junc, arm) && junc->bpm.valid >= 0)
            patch = &junc->bpm;
        else if (arm->bpm && arm->bpm->valid >= 0)
            patch = arm->bpm;
        if (patch && updateRHdlJunc(h, junc, patch, xy, false) == 0)
            return 0;
        return globalsearch(h, nullptr, x, y, z);
    }
    return globalsearch(h, nullptr, x, y, z);
}

} // namespace roadeval

extern "C" {

int linkNode2Dxy2st(tRoadEval *h, int walk, const double xy[2], double tol, double start)
{
    tLink *link = h ? h->link : nullptr;
    if (!link || !link->refLine)
        return -1;
    const tRefLine *line = link->refLine;
    const int i = h->node;
    const int n = pieceCount(line);
    double bt[2] = {0.0, 0.0};
    // The handle's piece from start, then (walking) the next and the previous one in the direction
    // of travel from the handle's s; a piece outside the line ends the search.
    auto onPiece = [&](int idx, bool first) {
        const tRefLineNode *node = roadlib::pieceOf(line, idx);
        double s0 = first ? start : h->s - node->h.s;
        return roadNode2Dxy2st(node, h->road->linkMaxIter, h->margin, xy, bt, tol, s0) > 0;
    };
    if (i < 0 || i >= n)
        return -1;
    int found = i;
    if (!onPiece(i, true)) {
        if (!walk)
            return -1;
        const int ahead = h->dirHint == 1 ? i + 1 : i - 1, behind = h->dirHint == 1 ? i - 1 : i + 1;
        if (ahead < 0 || ahead >= n)
            return -1;
        if (onPiece(ahead, false)) {
            found = ahead;
        } else {
            if (behind < 0 || behind >= n || !onPiece(behind, false))
                return -1;
            found = behind;
        }
    }
    if (found != i)
        h->dirHint = found > i ? 1 : 0;
    double s = roadlib::pieceOf(line, found)->h.s + bt[0];
    h->t = bt[1];
    h->s = s < 0.0 ? 0.0 : (s > line->length ? line->length : s);
    h->node = found;
    if (laneSectionOf(h) < 0)
        return -1;
    return h->t >= h->tRightM - eps && h->t <= h->tLeftM + eps ? 0 : -1;
}

tRoadEval *RoadNewRoadEval(tRoad *road, int bumpMask, int outMask, const char *name)
{
    auto *h = static_cast<tRoadEval *>(roadMemCalloc(1, sizeof(tRoadEval)));
    char *copy = name ? roadStrDup(name) : nullptr;
    if (!h || (name && !copy)) {
        free(h);
        free(copy);
        if (road)
            roadErrMsg(road, -4, "getting road eval handle: failed to allocate memory");
        return nullptr;
    }
    initHandle(h, road, bumpMask, outMask);
    h->name = copy;
    return h;
}

void RoadDeleteRoadEval(tRoadEval *h)
{
    if (!h)
        return;
    free(h->name);
    free(h);
}

void RoadResetMaskRoadEval(tRoadEval *h, tRoad *road, int bumpMask, int outMask)
{
    if (!h)
        return;
    // The values of the last point stay until the next evaluation overwrites them.
    h->nEval = h->nGlobal = 0;
    h->junc = nullptr;
    h->bpm = nullptr;
    h->ls = nullptr;
    h->sub = nullptr;
    h->lsSlot = h->subIdx = -1;
    h->route = nullptr;
    h->routeT = h->pathT = h->pathSlope = 0.0;
    h->pathMode = 0;
    h->against = h->forwardMove = 0;
    h->dzdx = h->dzdy = h->gradSpare[0] = h->gradSpare[1] = 0.0;
    h->dzds = h->dzdt = h->curvS = h->curvT = h->tOffset = 0.0;
    memset(h->spare, 0, sizeof(h->spare));
    initHandle(h, road ? road : h->road, bumpMask, outMask);
}

void RoadResetRoadEval(tRoadEval *h, tRoad *road)
{
    if (h)
        RoadResetMaskRoadEval(h, road, h->bumpMask, h->outMask);
}

int RoadEvalGetStat(const tRoadEval *h, unsigned stat[2])
{
    if (!h || !stat)
        return -1;
    stat[0] = h->nEval;
    stat[1] = h->nGlobal;
    return 0;
}

} // extern "C"
