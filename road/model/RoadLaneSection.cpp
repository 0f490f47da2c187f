// RoadLaneSection.cpp - lane sections of links: the records a link is built with, their order
// along the link, the pieces of the lateral layout (edges, lane widths and centres as cubics of
// the local s) and the lookups that read them.
#include "RoadInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double eps = 1e-9;

double lengthOf(const tLink *link)
{
    return link->refLine ? link->refLine->length : 0.0;
}

tNode1D *nodeAt(const tRoadList *list, int i)
{
    return reinterpret_cast<tNode1D *>(list->elems[i]);
}

tLSPiece *pieceAt(const tLaneSection *ls, int i)
{
    return reinterpret_cast<tLSPiece *>(ls->pieces.elems[i]);
}

tLaneSection *sectionOf(tRoad *road, int id)
{
    return static_cast<tLaneSection *>(roadGetObject(road, id, nullptr));
}

// The cubic of a 1D node list cursor re-expanded about position pos of the same axis.
void moved(const tRoadList *list, int cursor, double pos, double out[4])
{
    if (!list || cursor < 0 || cursor >= list->count) {
        out[0] = out[1] = out[2] = out[3] = 0.0;
        return;
    }
    const tNode1D *n = nodeAt(list, cursor);
    RoadMovePolynom(3, n->a, out, n->h.s - pos, 0.0);
}

double nextKey(const tRoadList *list, int cursor)
{
    return cursor + 1 < list->count ? nodeAt(list, cursor + 1)->h.s : 1e300;
}

void addPoly(double out[4], const double a[4], double f)
{
    for (int k = 0; k < 4; ++k)
        out[k] += f * a[k];
}

void deleteLanes(tRoad *road, tLaneSection *ls)
{
    for (int side = 0; side < 2; ++side) {
        int &n = side == 0 ? ls->nLeft : ls->nRight;
        tLane **&lanes = side == 0 ? ls->left : ls->right;
        for (int i = n - 1; i >= 0 && lanes; --i)
            roadDeleteLane(road, lanes[i]);
        free(lanes);
        lanes = nullptr;
        n = 0;
    }
}

// The objects of a lane section's link line that follow the section.
void deleteDependingObjects(tRoad *road, tLaneSection *ls)
{
    if (tLink *link = roadlib::linkAt(road, ls->linkIdx))
        roadRefLineDeleteDependingObj(road, link->refLine, ls->id);
}

// Lanes of a new lane section: the default pair, or in mode 1 copies of the predecessor's lanes
// with their end widths, together with the markings that follow them. False when a lane could
// not be made (no memory).
bool addSectionLanes(tRoad *road, tLink *link, tLaneSection *ls)
{
    tLaneSection *pred = ls->prev;
    if (link->nLS == 1 || !roadMode1Active(road) || !pred)
        return roadlib::buildLane(road, ls, 0, &LaneDefaultWidthL, -1, -1) &&
               roadlib::buildLane(road, ls, 1, &LaneDefaultWidthR, -1, -1);
    for (int side = 0; side < 2; ++side) {
        int n = side == 0 ? pred->nLeft : pred->nRight;
        tLane **lanes = side == 0 ? pred->left : pred->right;
        for (int i = 0; i < n; ++i) {
            const tLane *old = lanes[i];
            tRoadLane q;
            if (RoadGetLane(road, old->id, &q, nullptr) < 0)
                continue;
            free(q.nodes);
            q.nodes = nullptr;
            q.nNodes = 0;
            q.widthStart = q.widthEnd;
            if (std::fabs(q.widthEnd) < eps)
                continue;
            tLane *lane = roadlib::buildLane(road, ls, side, &q, -1, -1);
            if (!lane)
                return false;
            roadRefLineCpyDependingObj(road, link->refLine, old->id, lane->id);
            if (ls == link->lastLS && old->lanePathId >= 0)
                roadLanePathMvConPath2LanePath(road, old->lanePathId, lane->lanePathId);
        }
    }
    roadRefLineCpyDependingObj(road, link->refLine, pred->id, ls->id);
    return true;
}

// Correction that lines up the link's carriageway edge at one end with that of the link on the
// neighbouring arm of the junction there (networks converted from 5.x files).
double calcNodeOffset(tRoad *road, const tLink *link, int end)
{
    const tLinkNode &node = end == 0 ? link->node0 : link->node1;
    tJunc *junc = roadlib::juncAt(road, node.juncIdx);
    if (!node.autoOffset || !junc || !junc->arms || node.armSlot < 0 || node.armSlot >= junc->armCapacity)
        return 0.0;
    const tJArm *arm = junc->arms[node.armSlot];
    if (!arm || !arm->prev)
        return 0.0;
    bool usePrev = std::fabs(arm->prev->angle - arm->angle) >= eps;
    const tJArm *other = usePrev ? arm->prev : arm->next;
    const tLink *nb = roadlib::linkAt(road, other->linkIdx);
    if (!nb || !nb->refLine)
        return 0.0;
    int E = end == 1 ? 1 : 0;
    int S = nb->node0.juncIdx == junc->idx && nb->node0.armSlot == other->slot ? 1 : 0;
    int colThis = usePrev ? 1 - E : E;
    int colOther = usePrev ? 1 - S : S;
    double tThis = 0.0, tOther = 0.0;
    if (roadLinkGetBorderT(link, colThis, &tThis, nullptr, E ? lengthOf(link) : 0.0) < 0 ||
        roadLinkGetBorderT(nb, colOther, &tOther, nullptr, S ? 0.0 : lengthOf(nb)) < 0)
        return 0.0;
    return (S == E ? tOther : -tOther) - tThis;
}

// A link offset node at link s 0 or at the link end that the user does not see (given s unset).
bool addHiddenOffsetNode(tRoad *road, tLatOffset *off, double s, int sRef, double value)
{
    tNode1D node;
    memset(&node, 0, sizeof(node));
    node.h.id = -1;
    node.h.sRef = sRef;
    node.sIn = ROAD_NOVALUE;
    node.value = value;
    node.slope = 0.0;
    node.kind = ROAD_NODE1D_CUBIC;
    return roadListAddElement(road, &off->nodes, &node, -1, s) >= 0;
}

int automaticOffset(tRoad *road, tLink *link)
{
    double v0 = 0.0, v1 = 0.0;
    if (link->latOffset && link->latOffset->nodes.count == 2) {
        v0 = nodeAt(&link->latOffset->nodes, 0)->value;
        v1 = nodeAt(&link->latOffset->nodes, 1)->value;
        roadListDeleteElements(road, &link->latOffset->nodes, 0, 1);
    }
    v0 += calcNodeOffset(road, link, 0);
    v1 += calcNodeOffset(road, link, 1);
    if (v0 == 0.0 && v1 == 0.0)
        return 0;
    if (!link->latOffset && RoadAddLateralOffset(road, link->id, nullptr) < 0)
        return -4;
    double L = lengthOf(link);
    if (!addHiddenOffsetNode(road, link->latOffset, 0.0, 0, v0) ||
        !addHiddenOffsetNode(road, link->latOffset, L, 1, v1))
        return -4;
    roadResortNode1DList(road, &link->latOffset->nodes, L);
    roadUpdateNode1DList(road, &link->latOffset->nodes, 0, 0.0, 0.0, 0.0, L, 0.0);
    return 0;
}

// The piece of a lane section at lane s: the first at 0, the last real one at the section end.
const tLSPiece *pieceAtLaneS(const tLaneSection *ls, double s, double *u)
{
    if (ls->pieces.count < 2)
        return nullptr;
    if (std::fabs(s) < eps) {
        *u = 0.0;
        return pieceAt(ls, 0);
    }
    if (std::fabs(s - ls->length) < eps) {
        const tLSPiece *p = pieceAt(ls, ls->pieces.count - 2);
        *u = p->h.len;
        return p;
    }
    int idx = roadGetListId(&ls->pieces, -1, nullptr, s);
    if (idx < 0)
        return nullptr;
    *u = s - pieceAt(ls, idx)->h.s;
    return pieceAt(ls, idx);
}

int rowsNeeded(const tLaneSection *ls, int side)
{
    int n = side == 0 ? ls->nLeft : ls->nRight;
    tLane *const *lanes = side == 0 ? ls->left : ls->right;
    return n > 0 && lanes[n - 1]->type == ROAD_LANE_ROADSIDE ? n - 1 : n;
}

} // namespace

void roadlib::freeLatOffset(tRoad *road, tLatOffset **off)
{
    if (!*off)
        return;
    roadListDeleteElementList(road, &(*off)->nodes);
    roadDeleteObject(road, (*off)->id);
    free(*off);
    *off = nullptr;
}

void roadlib::reArrangeLinkLS(tRoad *road, tLink *link)
{
    while (link->firstLS && link->firstLS->start < 0.0 && link->firstLS->next && link->firstLS->next->start < 0.0)
        roadDeleteLaneSection(road, link->firstLS);
    // The first section starts at 0 whatever start it was given or moved to: the lookups take
    // the link's lanes from its start on.
    if (link->firstLS && link->firstLS->start != 0.0)
        link->firstLS->start = 0.0;
    double L = lengthOf(link);
    for (tLaneSection *ls = link->lastLS; ls;) {
        tLaneSection *prev = ls->prev;
        if (ls != link->firstLS && ls->start >= L - eps)
            roadDeleteLaneSection(road, ls);
        ls = prev;
    }
    for (tLaneSection *ls = link->firstLS; ls; ls = ls->next)
        ls->length = (ls->next ? ls->next->start : L) - ls->start;
}

extern "C" {

int roadDeleteARPList(tRoad *road, tARPTable table[2])
{
    for (int side = 0; side < 2; ++side) {
        tARPTable &t = table[side];
        for (int r = 0; r < t.nRows && t.rows; ++r)
            for (tARP *&p : t.rows[r].slot) {
                if (!p)
                    continue;
                roadDeleteObject(road, p->id);
                free(p);
                p = nullptr;
            }
        free(t.rows);
        t.rows = nullptr;
        t.nRows = t.rowCapacity = 0;
    }
    return 0;
}

int roadAddLaneSection(tRoad *road, int linkId, const tRoadLaneSection *p, int requestedId)
{
    if (roadCheckObjId(road, "adding lanesection", linkId, ROAD_OBJ_LINK) < 0 || !p)
        return -1;
    auto *link = static_cast<tLink *>(roadGetObject(road, linkId, nullptr));
    int linkIdx = link->idx;
    double start = p->start;
    if (0.0 - start >= eps) {
        roadErrMsg(road, -15, "adding lanesection: s (%.3f) must be in the range [0.0 %.3f]", start, lengthOf(link));
        return -1;
    }
    if (!roadlib::updateBeforeAdd(road, link))
        return -1;
    if (link->refLine && link->refLine->nodes.count > 1 && start >= lengthOf(link)) {
        roadErrMsg(road, -15, "adding lanesection: s (%.3f) must be in the range [0.0 %.3f]", start, lengthOf(link));
        return -1;
    }
    if (requestedId >= 0)
        for (tLaneSection *ls = link->firstLS; ls; ls = ls->next)
            if (std::fabs(ls->start - start) < eps && ls->id != requestedId) {
                roadErrMsg(road, -15, "adding lanesection: invalid operation");
                return -1;
            }
    if (link->nLS >= link->lsCapacity || !link->ls) {
        int cap = link->lsCapacity > 0 ? link->lsCapacity * 2 : 2;
        auto *slots =
            static_cast<tLaneSection **>(roadMemRecalloc(link->ls, link->lsCapacity, cap, sizeof(tLaneSection *)));
        if (!slots) {
            roadErrMsg(road, -4, "adding lanesection: memory allocation failed");
            return -1;
        }
        link->ls = slots;
        link->lsCapacity = cap;
    }
    auto *ls = static_cast<tLaneSection *>(roadMemCalloc(1, sizeof(tLaneSection)));
    if (!ls) {
        roadErrMsg(road, -4, "adding lanesection: memory allocation failed");
        return -1;
    }
    int id = roadAddObject(road, linkId, ROAD_OBJ_LANESECTION, ls, requestedId);
    if (id < 0) {
        free(ls);
        roadErrMsg(road, -7, "adding lanesection: creating object failed");
        return -1;
    }
    int slot = 0;
    while (slot < link->lsCapacity && link->ls[slot])
        ++slot;
    link->ls[slot] = ls;
    ++link->nLS;
    ls->slot = slot;
    ls->linkIdx = linkIdx;
    ls->id = id;
    ls->start = start;
    roadListInit(&ls->pieces, ROAD_LIST_LSPIECE, -1, 0);
    double L = lengthOf(link);
    if (!link->firstLS) {
        link->firstLS = link->lastLS = ls;
        ls->length = L;
    } else {
        // A start on or before the first section's start puts the new one in front of it.
        tLaneSection *after = link->firstLS;
        while (after && after->start < start)
            after = after->next;
        if (after) {
            ls->next = after;
            ls->prev = after->prev;
            if (after->prev)
                after->prev->next = ls;
            else
                link->firstLS = ls;
            after->prev = ls;
        } else {
            ls->prev = link->lastLS;
            link->lastLS->next = ls;
            link->lastLS = ls;
        }
        ls->length = (ls->next ? ls->next->start : L) - start;
        if (ls->prev)
            ls->prev->length = start - ls->prev->start;
    }
    if (!addSectionLanes(road, link, ls)) {
        roadDeleteLaneSection(road, ls);
        roadErrMsg(road, -4, "adding lanesection: memory allocation failed");
        return -1;
    }
    roadObjIdSetUpdate(road, id, 1);
    return id;
}

int RoadAddLaneSection(tRoad *road, int linkId, const tRoadLaneSection *p)
{
    return roadAddLaneSection(road, linkId, p, -1);
}

int roadDeleteLaneSection(tRoad *road, tLaneSection *ls)
{
    if (!ls)
        return -1;
    tLink *link = roadlib::linkAt(road, ls->linkIdx);
    if (link) {
        if (link->firstLS == ls && link->lastLS == ls) {
            link->firstLS = link->lastLS = nullptr;
        } else if (link->firstLS == ls) {
            ls->next->start = 0.0;
            ls->next->length += ls->length;
            ls->next->prev = nullptr;
            link->firstLS = ls->next;
        } else if (link->lastLS == ls) {
            ls->prev->length = lengthOf(link) - ls->prev->start;
            ls->prev->next = nullptr;
            link->lastLS = ls->prev;
        } else {
            ls->prev->length += ls->length;
            ls->prev->next = ls->next;
            ls->next->prev = ls->prev;
        }
        if (link->ls && ls->slot >= 0 && ls->slot < link->lsCapacity && link->ls[ls->slot] == ls) {
            link->ls[ls->slot] = nullptr;
            --link->nLS;
        }
    }
    deleteDependingObjects(road, ls);
    roadlib::freeLatOffset(road, &ls->latOffset);
    roadListDeleteElementList(road, &ls->pieces);
    deleteLanes(road, ls);
    roadDeleteARPList(road, ls->arpStart);
    roadDeleteARPList(road, ls->arpEnd);
    roadDeleteObject(road, ls->id);
    free(ls);
    return 0;
}

int roadUpdateLinkLS(tRoad *road, tLink *link)
{
    if (!road || !link)
        return -1;
    bool any = false;
    for (tLaneSection *ls = link->firstLS; ls && !any; ls = ls->next)
        any = roadObjectNeedsUpdate(roadGetObjEntry(road, ls->id)) != 0;
    if (!any)
        return 0;
    for (tLaneSection *ls = link->firstLS; ls; ls = ls->next)
        if (tRoadObj *obj = roadGetObjEntry(road, ls->id))
            obj->flags |= ROAD_OBJF_UPDATE;
    roadlib::reArrangeLinkLS(road, link);
    double L = lengthOf(link);
    if (link->node0.autoOffset || link->node1.autoOffset) {
        if (automaticOffset(road, link) < 0)
            return -4;
    } else if (link->latOffset && link->latOffset->nodes.count > 0) {
        roadResortNode1DList(road, &link->latOffset->nodes, L);
        roadUpdateNode1DList(road, &link->latOffset->nodes, 0, 0.0, 0.0, 0.0, L, 0.0);
    }
    for (tLaneSection *ls = link->firstLS; ls; ls = ls->next) {
        roadUpdateLS(road, link, ls);
        roadObjectUpdated(road, roadGetObjEntry(road, ls->id));
    }
    return 0;
}

int roadUpdateLinkNodeAutoTOff(tRoad *road, tLink *link)
{
    if (!road || !link)
        return 0;
    bool wasSet = link->node0.autoOffset || link->node1.autoOffset;
    link->node0.autoOffset = link->node1.autoOffset = 0;
    auto flagFirst = [&]() {
        if (wasSet && link->firstLS)
            roadObjIdSetUpdate(road, link->firstLS->id, 0);
        return 0;
    };
    if (link->latOffset)
        return flagFirst();
    if (!link->refLine || link->refLine->nSegs <= 0 || !link->firstLS || (road->settings & 1))
        return flagFirst();
    if (RoadAddLateralOffset(road, link->id, nullptr) < 0)
        return 0;
    const tLaneSection *ref = link->lastLS->latOffset ? link->lastLS : link->firstLS;
    if (ref->latOffset && ref->latOffset->nodes.count > 0)
        return 0;
    for (tLinkNode *node : {&link->node0, &link->node1})
        node->autoOffset = node->juncIdx >= 0 && roadIsRamp(road, node->juncIdx, link->idx) ? 1 : 0;
    if (wasSet || (!link->node0.autoOffset && !link->node1.autoOffset))
        return 0;
    roadObjIdSetUpdate(road, link->firstLS->id, 0);
    return 0;
}

int roadUpdateLS(tRoad *road, tLink *link, tLaneSection *ls)
{
    if (!road || !link || !ls)
        return 0;
    double len = ls->length;
    for (int side = 0; side < 2; ++side) {
        int n = side == 0 ? ls->nLeft : ls->nRight;
        tLane **lanes = side == 0 ? ls->left : ls->right;
        for (int i = 0; i < n && lanes; ++i) {
            tLane *lane = lanes[i];
            roadResortNode1DList(road, &lane->widths, len);
            roadUpdateNode1DList(road, &lane->widths, lane->kind, 0.0, 0.0, lane->widthStart, len, lane->widthEnd);
            roadObjectUpdated(road, roadGetObjEntry(road, lane->id));
        }
    }
    roadListDeleteElementList(road, &ls->pieces);
    if (ls->nLeft + ls->nRight == 0)
        return 0;

    const tRoadList *linkOff = link->latOffset && link->latOffset->nodes.count > 0 ? &link->latOffset->nodes : nullptr;
    int linkCursor = -1;
    if (linkOff) {
        linkCursor = roadGetListId(linkOff, -1, nullptr, ls->start);
        if (linkCursor < 0)
            linkCursor = 0;
    }
    const tRoadList *lsOff = nullptr;
    int lsCursor = -1;
    if (ls->latOffset && ls->latOffset->nodes.count > 0) {
        roadResortNode1DList(road, &ls->latOffset->nodes, len);
        roadUpdateNode1DList(road, &ls->latOffset->nodes, 0, 0.0, 0.0, 0.0, len, 0.0);
        lsOff = &ls->latOffset->nodes;
        lsCursor = 0;
    }
    std::vector<int> cursor[2] = {std::vector<int>(ls->nLeft, 0), std::vector<int>(ls->nRight, 0)};
    tLane **lanesOf[2] = {ls->left, ls->right};
    int counts[2] = {ls->nLeft, ls->nRight};

    double u0 = 0.0;
    for (int guard = 0; guard < 1000000; ++guard) {
        tLSPiece piece;
        memset(&piece, 0, sizeof(piece));
        piece.h.id = -1;
        // The terminator continues the last piece to the section end: the last node of a width
        // or offset list holds its own value without the slope, and a constant kind's end value
        // is not the width up to there.
        const tLSPiece *last = u0 >= len - eps && ls->pieces.count > 0 ? pieceAt(ls, ls->pieces.count - 1) : nullptr;
        double ref[4] = {0, 0, 0, 0}, tmp[4];
        if (last) {
            RoadMovePolynom(3, last->tRef, ref, last->h.s - u0, 0.0);
        } else {
            if (lsOff) {
                moved(lsOff, lsCursor, u0, tmp);
                addPoly(ref, tmp, 1.0);
            }
            if (linkOff) {
                moved(linkOff, linkCursor, ls->start + u0, tmp);
                addPoly(ref, tmp, 1.0);
            }
        }
        memcpy(piece.tRef, ref, sizeof(ref));
        piece.nLeft = counts[0];
        piece.nRight = counts[1];
        piece.left = counts[0] ? static_cast<tLSPieceLane *>(roadMemCalloc(counts[0], sizeof(tLSPieceLane))) : nullptr;
        piece.right = counts[1] ? static_cast<tLSPieceLane *>(roadMemCalloc(counts[1], sizeof(tLSPieceLane))) : nullptr;
        if ((counts[0] && !piece.left) || (counts[1] && !piece.right)) {
            free(piece.left);
            free(piece.right);
            return -4;
        }
        for (int side = 0; side < 2; ++side) {
            tLSPieceLane *entries = side == 0 ? piece.left : piece.right;
            const tLSPieceLane *lastEntries = last ? (side == 0 ? last->left : last->right) : nullptr;
            for (int i = 0; i < counts[side]; ++i) {
                if (lastEntries)
                    RoadMovePolynom(3, lastEntries[i].w, entries[i].w, last->h.s - u0, 0.0);
                else
                    moved(&lanesOf[side][i]->widths, cursor[side][i], u0, entries[i].w);
            }
            if (counts[side] > 0)
                memcpy(entries[0].t, ref, sizeof(ref));
        }
        if (roadListAddElement(road, &ls->pieces, &piece, -1, u0) < 0) {
            free(piece.left);
            free(piece.right);
            return -4;
        }
        if (u0 >= len - eps)
            break;
        double u1 = lsOff ? std::fmin(nextKey(lsOff, lsCursor), len) : len;
        if (linkOff)
            u1 = std::fmin(u1, nextKey(linkOff, linkCursor) - ls->start);
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < counts[side]; ++i)
                u1 = std::fmin(u1, nextKey(&lanesOf[side][i]->widths, cursor[side][i]));
        if (u1 > len)
            u1 = len;
        if (u1 <= u0 + eps)
            u1 = u0; // cursors advance below; the next pass moves on
        if (lsOff && nextKey(lsOff, lsCursor) - u1 <= eps)
            ++lsCursor;
        if (linkOff && nextKey(linkOff, linkCursor) - ls->start - u1 <= eps)
            ++linkCursor;
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < counts[side]; ++i)
                if (nextKey(&lanesOf[side][i]->widths, cursor[side][i]) - u1 <= eps)
                    ++cursor[side][i];
        u0 = u1;
    }

    for (int p = 0; p < ls->pieces.count; ++p) {
        tLSPiece *piece = pieceAt(ls, p);
        for (int side = 0; side < 2; ++side) {
            double o = side == 0 ? 0.5 : -0.5;
            int n = counts[side];
            tLSPieceLane *e = side == 0 ? piece->left : piece->right;
            for (int i = 0; i < n; ++i) {
                if (i == 0) {
                    addPoly(e[0].t, e[0].w, o);
                } else {
                    memcpy(e[i].t, e[i - 1].t, sizeof(e[i].t));
                    addPoly(e[i].t, e[i - 1].w, o);
                    addPoly(e[i].t, e[i].w, o);
                }
            }
            bool roadside = n > 0 && lanesOf[side][n - 1]->type == 5;
            int outer = roadside ? n - 2 : n - 1;
            double *carriage = piece->border[side];
            double *outerEdge = piece->border[side + 2];
            if (outer >= 0) {
                memcpy(carriage, e[outer].t, 4 * sizeof(double));
                addPoly(carriage, e[outer].w, o);
            } else {
                memcpy(carriage, piece->tRef, 4 * sizeof(double));
            }
            memcpy(outerEdge, carriage, 4 * sizeof(double));
            if (roadside)
                addPoly(outerEdge, e[n - 1].w, 2.0 * o);
        }
    }
    bool first = ls == link->firstLS, last = ls == link->lastLS;
    if (first || !last) {
        roadAdjustARPCount2LaneCount(road, ls->id, ls, ls->arpEnd);
        roadCalcARP(road, link, ls, 0, ls->arpEnd, ls->length);
    }
    if (!first) {
        roadAdjustARPCount2LaneCount(road, ls->id, ls, ls->arpStart);
        roadCalcARP(road, link, ls, 0, ls->arpStart, 0.0);
    }
    return 0;
}

int roadAdjustARPCount2LaneCount(tRoad *road, int parentId, const tLaneSection *ls, tARPTable table[2])
{
    for (int side = 0; side < 2; ++side) {
        tARPTable &t = table[side];
        int need = rowsNeeded(ls, side);
        while (t.nRows > need) {
            tARPRow &row = t.rows[--t.nRows];
            for (tARP *&p : row.slot) {
                if (!p)
                    continue;
                roadDeleteObject(road, p->id);
                free(p);
                p = nullptr;
            }
        }
        if (t.nRows == need)
            continue;
        if (t.rowCapacity < need) {
            auto *rows = static_cast<tARPRow *>(roadMemRecalloc(t.rows, t.rowCapacity, need, sizeof(tARPRow)));
            if (!rows)
                return -4;
            t.rows = rows;
            t.rowCapacity = need;
        }
        for (; t.nRows < need; ++t.nRows) {
            tARPRow &row = t.rows[t.nRows];
            memset(&row, 0, sizeof(row));
            for (int slot : {0, 2}) {
                auto *p = static_cast<tARP *>(roadMemCalloc(1, sizeof(tARP)));
                if (!p)
                    return -4;
                p->row = t.nRows;
                p->id = roadAddObject(road, parentId, ROAD_OBJ_ARP, p, -1);
                row.slot[slot] = p;
            }
        }
    }
    return 0;
}

int roadCalcARP(tRoad *road, const tLink *link, const tLaneSection *ls, int reversed, tARPTable table[2], double lsS)
{
    if (!link || !ls || !link->firstLS || link->firstLS->pieces.count < 1 || ls->pieces.count < 1)
        return -1;
    for (int side = 0; side < 2; ++side)
        if ((side == 0 ? ls->nLeft : ls->nRight) < table[side].nRows)
            return -1;
    double u = 0.0;
    const tLSPiece *piece = pieceAtLaneS(ls, lsS, &u);
    if (!piece)
        return -1;
    for (int side = 0; side < 2; ++side) {
        const tARPTable &t = table[side];
        const tLSPieceLane *lanes = side == 0 ? piece->left : piece->right;
        int nPiece = side == 0 ? piece->nLeft : piece->nRight;
        for (int j = 0; j < t.nRows && j < nPiece; ++j) {
            double w = roadlib::horner(lanes[j].w, u) * (side == 0 ? 1.0 : -1.0);
            double tc = roadlib::horner(lanes[j].t, u);
            unsigned sideBit = side == 0 ? 0x10u : 0x40u;
            for (int slot : {0, 2}) {
                tARP *p = t.rows[j].slot[slot];
                if (!p)
                    continue;
                bool inner = slot == 0;
                p->kind = std::fabs(w) < eps
                              ? 0
                              : static_cast<int>(sideBit | (inner ? 0x02u : 0x08u) | (reversed ? 0x01u : 0u));
                double st[2] = {ls->start + lsS, inner ? tc - 0.5 * w : tc + 0.5 * w};
                double xy[2], dir[2] = {0.0, 0.0};
                if (roadRefLineST2XY(road, link->refLine, st, xy, dir, 0) == 0) {
                    p->x = xy[0];
                    p->y = xy[1];
                    p->dir[0] = reversed ? -dir[0] : dir[0];
                    p->dir[1] = reversed ? -dir[1] : dir[1];
                }
                roadObjectUpdated(road, roadGetObjEntry(road, p->id));
            }
        }
    }
    return 0;
}

int roadReverseLaneSections(tRoad *road, tLink *link)
{
    if (!link)
        return 0;
    double L = lengthOf(link);
    // Each section reaches to the next one's start: a length kept from before the last change
    // of the line or of the sections would misplace the mirrored starts.
    for (tLaneSection *ls = link->firstLS; ls; ls = ls->next)
        ls->length = (ls->next ? ls->next->start : L) - ls->start;
    for (tLaneSection *ls = link->firstLS; ls; ls = ls->prev) {
        std::swap(ls->prev, ls->next);
        ls->start = L - (ls->start + ls->length);
        std::swap(ls->left, ls->right);
        std::swap(ls->nLeft, ls->nRight);
        for (int side = 0; side < 2; ++side) {
            int n = side == 0 ? ls->nLeft : ls->nRight;
            tLane **lanes = side == 0 ? ls->left : ls->right;
            for (int i = 0; i < n && lanes; ++i) {
                tLane *lane = lanes[i];
                lane->side = side;
                lane->index = i;
                std::swap(lane->widthStart, lane->widthEnd);
                roadReverseNode1DList(road, &lane->widths, ls->length);
                roadUpdateNode1DList(road, &lane->widths, lane->kind, 0.0, 0.0, lane->widthStart, ls->length,
                                     lane->widthEnd);
            }
        }
    }
    std::swap(link->firstLS, link->lastLS);
    return 0;
}

namespace {

// The section of s on link; hint, when not null, is tried first: the section a point found in the
// last cycle is where it still is. The hint gives the same section as the walk: the sections are
// in order of their starts.
tLaneSection *findLS(const tLink *link, const tLaneSection *hint, double *lsS, double s)
{
    double dummy;
    double &out = lsS ? *lsS : dummy;
    if (!link || !link->firstLS) {
        out = -1.0;
        return nullptr;
    }
    double L = lengthOf(link);
    if (link->firstLS == link->lastLS || std::fabs(s) < eps) {
        // A section added at the start of another one has length 0 and holds no point.
        tLaneSection *ls = link->firstLS;
        while (ls->next && ls->length < eps)
            ls = ls->next;
        out = s;
        return ls;
    }
    if (std::fabs(s - L) <= eps) {
        out = s - link->lastLS->start;
        return link->lastLS;
    }
    if (s < 0.0 || s > L) {
        out = -1.0;
        return nullptr;
    }
    tLaneSection *found = link->lastLS;
    if (hint && hint->start < s && (hint->next ? hint->next->start >= s : hint == link->lastLS)) {
        found = const_cast<tLaneSection *>(hint);
    } else {
        for (tLaneSection *ls = link->firstLS; ls; ls = ls->next)
            if (ls->start >= s) {
                found = ls->prev ? ls->prev : ls;
                break;
            }
    }
    out = s - found->start;
    return found;
}

} // namespace

tLaneSection *roadLinkGetLS(const tLink *link, double *lsS, double s)
{
    return findLS(link, nullptr, lsS, s);
}

int roadLinkGetLSAndSubHint(const tLink *link, int *lsSlot, int *pieceIdx, double *lsS, double *u, tLaneSection **lsOut,
                            tLSPiece **pieceOut, double s)
{
    // The hints are slots and indices, not pointers: a section deleted since leaves no dangling hint.
    const tLaneSection *hint = nullptr;
    if (lsSlot && link && link->ls && *lsSlot >= 0 && *lsSlot < link->lsCapacity)
        hint = link->ls[*lsSlot];
    double lsPos = 0.0;
    tLaneSection *ls = findLS(link, hint, &lsPos, s);
    if (lsS)
        *lsS = lsPos;
    if (!ls || ls->pieces.count < 2)
        return -1;
    int idx;
    double local;
    if (std::fabs(lsPos) < eps) {
        idx = 0;
        local = 0.0;
    } else if (std::fabs(lsPos - ls->length) < eps) {
        idx = ls->pieces.count - 2;
        local = pieceAt(ls, idx)->h.len;
    } else {
        int pieceHint = ls == hint && pieceIdx ? *pieceIdx : -1;
        idx = roadlib::listIdFrom(&ls->pieces, pieceHint, lsPos);
        if (idx < 0)
            return -1;
        local = lsPos - pieceAt(ls, idx)->h.s;
    }
    if (u)
        *u = local;
    if (lsOut)
        *lsOut = ls;
    if (pieceOut)
        *pieceOut = pieceAt(ls, idx);
    if (lsSlot)
        *lsSlot = ls->slot;
    if (pieceIdx)
        *pieceIdx = idx;
    return 0;
}

int roadLinkGetLSAndSub(const tLink *link, double *lsS, double *u, tLaneSection **lsOut, tLSPiece **pieceOut, double s)
{
    return roadLinkGetLSAndSubHint(link, nullptr, nullptr, lsS, u, lsOut, pieceOut, s);
}

tLSPiece *roadLinkGetSub(const tLink *link, double *u, int *nLeft, int *nRight, double s)
{
    tLSPiece *piece = nullptr;
    if (roadLinkGetLSAndSub(link, nullptr, u, nullptr, &piece, s) < 0)
        return nullptr;
    if (nLeft)
        *nLeft = piece->nLeft;
    if (nRight)
        *nRight = piece->nRight;
    return piece;
}

int roadLaneGetWT(tRoad *road, const tLane *lane, double *w, double *t, double s)
{
    if (!lane)
        return -1;
    auto *ls = static_cast<const tLaneSection *>(roadGetObject(road, lane->lsId, nullptr));
    double u = 0.0;
    const tLSPiece *piece = ls ? pieceAtLaneS(ls, s, &u) : nullptr;
    if (!piece)
        return -1;
    int n = lane->side == 0 ? piece->nLeft : piece->nRight;
    if (lane->index < 0 || lane->index >= n)
        return -1;
    const tLSPieceLane &e = lane->side == 0 ? piece->left[lane->index] : piece->right[lane->index];
    if (w)
        *w = roadlib::horner(e.w, u);
    if (t)
        *t = roadlib::horner(e.t, u);
    return 0;
}

int roadLinkGetLatRefWT(const tLink *link, int code, double *w, double *t, double *dt, double s)
{
    auto put = [&](double wv, double tv, double dv) {
        if (w)
            *w = wv;
        if (t)
            *t = tv;
        if (dt)
            *dt = dv;
        return 0;
    };
    if (code == 100)
        return put(0.0, 0.0, 0.0);
    if (code < -11 || code > 11)
        return -1;
    double u = 0.0;
    tLSPiece *piece = roadLinkGetSub(link, &u, nullptr, nullptr, s);
    if (!piece)
        return -1;
    const double *poly = nullptr, *width = nullptr;
    if (code == 0) {
        poly = piece->tRef;
    } else if (code == 1) {
        poly = piece->border[0];
    } else if (code == -1) {
        poly = piece->border[1];
    } else if (code > 0) {
        if (code - 2 >= piece->nLeft)
            return -1;
        poly = piece->left[code - 2].t;
        width = piece->left[code - 2].w;
    } else {
        if (-code - 2 >= piece->nRight)
            return -1;
        poly = piece->right[-code - 2].t;
        width = piece->right[-code - 2].w;
    }
    return put(width ? roadlib::horner(width, u) : 0.0, roadlib::horner(poly, u),
               (3.0 * poly[3] * u + 2.0 * poly[2]) * u + poly[1]);
}

int RoadGetLaneSection(tRoad *road, int lsId, tRoadLaneSection *out)
{
    int rv = roadCheckObjId(road, "getting lanesection", lsId, ROAD_OBJ_LANESECTION);
    if (rv < 0)
        return rv;
    if (out)
        out->start = sectionOf(road, lsId)->start;
    return 0;
}

int RoadSetLaneSection(tRoad *road, int lsId, const double *s)
{
    int rv = roadCheckObjId(road, "setting lanesection", lsId, ROAD_OBJ_LANESECTION);
    if (rv < 0 || !s)
        return rv < 0 ? rv : -25;
    tLaneSection *ls = sectionOf(road, lsId);
    tLink *link = roadlib::linkAt(road, ls->linkIdx);
    double v = *s, L = link ? lengthOf(link) : 0.0;
    if (v < 0.0 || (ls->prev && v < ls->prev->start))
        return roadErrMsg(road, -25, "setting lanesection failed (%d): s=%.15gm must be greater then %.15gm", lsId, v,
                          v < 0.0 || !ls->prev ? 0.0 : ls->prev->start);
    if (v >= L - eps)
        return roadErrMsg(road, -25,
                          "setting lanesection failed (%d): s=%.15gm must be less then the length of the link %.15gm",
                          lsId, v, L);
    if (ls->next && v > ls->next->start)
        return roadErrMsg(
            road, -25,
            "setting lanesection failed (%d): s=%.15gm must be less then start of the next lanesection %.15gm", lsId, v,
            ls->next->start);
    // Every lookup expects the link's first section at s 0.
    if (!ls->prev && std::fabs(v) >= eps)
        return roadErrMsg(road, -25, "setting lanesection failed (%d): the first lanesection must start at 0", lsId);
    ls->start = v;
    roadObjIdSetUpdate(road, lsId, 0);
    roadRouteDeleteInvalidRoutes(road, link, nullptr, 8);
    return 0;
}

double RoadGetLSStart(tRoad *road, int lsId)
{
    if (roadCheckObjId(road, "getting lanesection start", lsId, ROAD_OBJ_LANESECTION) < 0)
        return -15.0;
    return sectionOf(road, lsId)->start;
}

double RoadGetLSLength(tRoad *road, int lsId)
{
    if (roadCheckObjId(road, "getting lanesection length", lsId, ROAD_OBJ_LANESECTION) < 0)
        return -15.0;
    return sectionOf(road, lsId)->length;
}

double RoadGetLaneStart(tRoad *road, int laneId)
{
    if (roadCheckObjId(road, "get lane start", laneId, ROAD_OBJ_LANE) < 0)
        return -1.0;
    const tLaneSection *ls = sectionOf(road, static_cast<tLane *>(roadGetObject(road, laneId, nullptr))->lsId);
    return ls ? ls->start : -1.0;
}

double RoadGetLaneLength(tRoad *road, int laneId)
{
    if (roadCheckObjId(road, "get lane length", laneId, ROAD_OBJ_LANE) < 0)
        return -1.0;
    const tLaneSection *ls = sectionOf(road, static_cast<tLane *>(roadGetObject(road, laneId, nullptr))->lsId);
    return ls ? ls->length : -1.0;
}

int RoadGetLSLanesCount(tRoad *road, int lsId, int side)
{
    if (roadCheckObjId(road, "getting lane count", lsId, ROAD_OBJ_LANESECTION) < 0)
        return -15;
    const tLaneSection *ls = sectionOf(road, lsId);
    if (side == 0)
        return ls->nLeft;
    if (side == 1)
        return ls->nRight;
    return -1;
}

int RoadGetLaneSectionObjId(tRoad *road, int linkId, double s)
{
    if (roadCheckObjId(road, "getting lanesection objId", linkId, ROAD_OBJ_LINK) < 0)
        return -1;
    const auto *link = static_cast<const tLink *>(roadGetObject(road, linkId, nullptr));
    if (!link->firstLS)
        return -1;
    if (std::fabs(s) < eps)
        return link->firstLS->id;
    const tLaneSection *found = link->firstLS;
    for (const tLaneSection *ls = link->firstLS; ls; ls = ls->next)
        if (ls->start <= s)
            found = ls;
    return found->id;
}

int RoadLaneSectionGetSibling(tRoad *road, int lsId, int dir)
{
    if (roadCheckObjId(road, "getting lanesection sibling", lsId, ROAD_OBJ_LANESECTION) < 0 || dir == 0)
        return -1;
    const tLaneSection *ls = sectionOf(road, lsId);
    const tLaneSection *sib = dir > 0 ? ls->next : ls->prev;
    return sib ? sib->id : -1;
}

int RoadDeleteLaneSection(tRoad *road, int lsId)
{
    int rv = roadCheckObjId(road, "deleting lanesection", lsId, ROAD_OBJ_LANESECTION);
    if (rv < 0)
        return rv;
    tLaneSection *ls = sectionOf(road, lsId);
    tLink *link = roadlib::linkAt(road, ls->linkIdx);
    if (link && link->firstLS == ls && link->lastLS == ls)
        return roadMsg(road, 0, "deleting lanesection - failed: at least one lanesection must exist");
    roadDeleteLaneSection(road, ls);
    if (!link)
        return 0;
    roadObjIdSetUpdate(road, link->id, 0);
    return roadRouteDeleteInvalidRoutes(road, link, nullptr, 8);
}

} // extern "C"
