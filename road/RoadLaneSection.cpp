// RoadLaneSection.cpp - lane sections of links: the records a link is built with, their order
// along the link, the pieces of the lateral layout (edges, lane widths and centres as cubics of
// the local s) and the lookups that read them.
#include "RoadInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Tolerance for positions along a link or section: starts, ends and nodes closer together than
// this count as the same place.
constexpr double eps = 1e-9;

// Zero for a link without a reference line, so such a link has no extent for its sections to
// cover.
double lengthOf(const tLink *link)
{
    return link->refLine ? link->refLine->length : 0.0;
}

// The index is not checked here; callers compare it with list->count first.
tNode1D *nodeAt(const tRoadList *list, int i)
{
    return reinterpret_cast<tNode1D *>(list->elems[i]);
}

tLSPiece *pieceAt(const tLaneSection *ls, int i)
{
    return reinterpret_cast<tLSPiece *>(ls->pieces.elems[i]);
}

// The cubic of a 1D node list cursor re-expanded about position pos of the same axis.
void moved(const tRoadList *list, int cursor, double pos, double out[4])
{
    // A missing list or a cursor outside it counts as the constant zero, so callers can add the
    // result without a case of their own.
    if (!list || cursor < 0 || cursor >= list->count) {
        out[0] = out[1] = out[2] = out[3] = 0.0;
        return;
    }
    const tNode1D *n = nodeAt(list, cursor);
    RoadMovePolynom(3, n->a, out, n->h.s - pos, 0.0);
}

double nextKey(const tRoadList *list, int cursor)
{
    // The huge value stands for "no further node": it loses every fmin against a section length,
    // and the cursor tests never reach it.
    return cursor + 1 < list->count ? nodeAt(list, cursor + 1)->h.s : 1e300;
}

// Adds into out, so the caller must have filled it beforehand; f is 1 for offsets, plus or minus
// 0.5 for half a lane width.
void addPoly(double out[4], const double a[4], double f)
{
    for (int k = 0; k < 4; ++k)
        out[k] += f * a[k];
}

// Lane sections start at 0, lie below the link length and reach to their successors.
void reArrangeLinkLS(tRoad *road, tLink *link)
{
    while (link->firstLS && link->firstLS->start < 0.0 && link->firstLS->next
           && link->firstLS->next->start < 0.0)
        roadDeleteLaneSection(road, link->firstLS);
    if (link->firstLS && link->firstLS->start < 0.0)
        link->firstLS->start = 0.0;
    double L = lengthOf(link);
    for (tLaneSection *ls = link->lastLS; ls;) {
        // The predecessor is fetched first because the deletion below frees ls.
        tLaneSection *prev = ls->prev;
        if (ls != link->firstLS && ls->start >= L - eps)
            roadDeleteLaneSection(road, ls);
        ls = prev;
    }
    // Lengths follow from the final starts and are set last. With L = 100 and starts 0 and 30 they
    // become 30 and 70.
    for (tLaneSection *ls = link->firstLS; ls; ls = ls->next)
        ls->length = (ls->next ? ls->next->start : L) - ls->start;
}

// roadDeleteLane frees a lane but leaves its pointer in the section's array, so the arrays and
// counts are dropped here right afterwards.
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

} // namespace

// Takes the address of the owner's pointer and clears it, so a second call finds nothing to free.
// The object entry goes before the memory it refers to.
void roadlib::freeLatOffset(tRoad *road, tLatOffset **off)
{
    if (!*off)
        return;
    roadListDeleteElementList(road, &(*off)->nodes);
    roadDeleteObject(road, (*off)->id);
    free(*off);
    *off = nullptr;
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
        // Pointer and counts are reset together; the table is then empty and a repeated call does
        // nothing.
        t.rows = nullptr;
        t.nRows = t.rowCapacity = 0;
    }
    return 0;
}

// Releases the width nodes, the object entry and the record. The section's lane array and count
// are not touched; that is left to the caller.
void roadDeleteLane(tRoad *road, tLane *lane)
{
    if (!lane)
        return;
    roadListDeleteElementList(road, &lane->widths);
    roadDeleteObject(road, lane->id);
    free(lane);
}

// Returns the new object id or -1. Everything that can fail is done before the section is hooked
// into the link, so a failure leaves the order and lengths of the link's sections as they were.
int roadAddLaneSection(tRoad *road, int linkId, const tRoadLaneSection *p, int requestedId)
{
    if (roadCheckObjId(road, "adding lanesection", linkId, ROAD_OBJ_LINK) < 0 || !p)
        return -1;
    auto *link = static_cast<tLink *>(roadGetObject(road, linkId, nullptr));
    int linkIdx = link->idx;
    double start = p->start;
    // Allows for rounding: a start of -1e-10 passes, -0.001 is refused.
    if (0.0 - start >= eps) {
        roadErrMsg(road, -15, "adding lanesection: s (%.3f) must be in the range [0.0 %.3f]", start,
                   lengthOf(link));
        return -1;
    }
    // Outside of reading, pending changes are worked off first, so that the length used in the
    // checks below is current.
    if (!(road->state & ROAD_STATE_READING)) {
        tRoadObj *lineObj = link->refLine ? roadGetObjEntry(road, link->refLine->id) : nullptr;
        tRoadObj *lsObj = link->firstLS ? roadGetObjEntry(road, link->firstLS->id) : nullptr;
        if (roadObjectNeedsUpdate(lineObj) || roadObjectNeedsUpdate(lsObj)) {
            RoadBuilderUpdate(road);
            // The update may remove links. Looking the slot up again by the saved index shows
            // whether this pointer is still the link in the table, without reading through it.
            if (roadlib::linkAt(road, linkIdx) != link)
                return -1;
        }
    }
    if (link->refLine && link->refLine->nodes.count > 2 && start >= lengthOf(link)) {
        roadErrMsg(road, -15, "adding lanesection: s (%.3f) must be in the range [0.0 %.3f]", start,
                   lengthOf(link));
        return -1;
    }
    // A section with a requested id may not share its start with a section of another id. Without
    // a requested id this is not checked, and the new section lands in front of the existing one
    // with length 0.
    if (requestedId >= 0)
        for (tLaneSection *ls = link->firstLS; ls; ls = ls->next)
            if (std::fabs(ls->start - start) < eps && ls->id != requestedId) {
                roadErrMsg(road, -15, "adding lanesection: invalid operation");
                return -1;
            }
    // The table starts with 2 slots and doubles when full: 2, 4, 8. The new capacity is stored
    // only once the larger table exists, so the old one stays in use on failure.
    if (link->nLS >= link->lsCapacity || !link->ls) {
        int cap = link->lsCapacity > 0 ? link->lsCapacity * 2 : 2;
        auto *slots = static_cast<tLaneSection **>(
            roadMemRecalloc(link->ls, link->lsCapacity, cap, sizeof(tLaneSection *)));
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
    // The section is in no list yet, so on failure freeing the record is enough.
    int id = roadAddObject(road, linkId, ROAD_OBJ_LANESECTION, ls, requestedId);
    if (id < 0) {
        free(ls);
        roadErrMsg(road, -7, "adding lanesection: creating object failed");
        return -1;
    }
    // Deletion leaves holes in the table, so the first empty slot is taken. One exists, as the
    // table was enlarged above when full. Slot order therefore says nothing about order along the
    // link; that is kept by prev and next.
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
        // The new section takes its length from the one it splits. With sections at 0 and 60, a
        // new one at 20 gets 40 and its predecessor shrinks to 20.
        ls->length = (ls->next ? ls->next->start : L) - start;
        if (ls->prev)
            ls->prev->length = start - ls->prev->start;
    }
    // The lanes of a new section (default widths, copies of the predecessor's) come with the
    // lane module; until then a section is added without lanes.
    roadObjIdSetUpdate(road, id, 1);
    return id;
}

int RoadAddLaneSection(tRoad *road, int linkId, const tRoadLaneSection *p)
{
    return roadAddLaneSection(road, linkId, p, -1);
}

// Neighbours take over the stretch of the deleted section, so the link stays covered. Then all
// that the section owns is released, and last the record itself; ls must not be used after the
// call.
int roadDeleteLaneSection(tRoad *road, tLaneSection *ls)
{
    if (!ls)
        return -1;
    tLink *link = roadlib::linkAt(road, ls->linkIdx);
    if (link) {
        if (link->firstLS == ls && link->lastLS == ls) {
            link->firstLS = link->lastLS = nullptr;
        } else if (link->firstLS == ls) {
            // The successor moves back to the link's beginning, since the first section has to
            // start at 0.
            ls->next->start = 0.0;
            ls->next->length += ls->length;
            ls->next->prev = nullptr;
            link->firstLS = ls->next;
        } else if (link->lastLS == ls) {
            ls->prev->length = lengthOf(link) - ls->prev->start;
            ls->prev->next = nullptr;
            link->lastLS = ls->prev;
        } else {
            // An inner section's stretch goes to its predecessor, so the successor's start need
            // not change.
            ls->prev->length += ls->length;
            ls->prev->next = ls->next;
            ls->next->prev = ls->prev;
        }
        // The slot is emptied, not closed up, so the slot numbers of the other sections stay
        // right. The count drops only if the slot really held this section.
        if (link->ls && ls->slot >= 0 && ls->slot < link->lsCapacity && link->ls[ls->slot] == ls) {
            link->ls[ls->slot] = nullptr;
            --link->nLS;
        }
    }
    roadlib::freeLatOffset(road, &ls->latOffset);
    roadListDeleteElementList(road, &ls->pieces);
    deleteLanes(road, ls);
    roadDeleteARPList(road, ls->arpStart);
    roadDeleteARPList(road, ls->arpEnd);
    roadDeleteObject(road, ls->id);
    free(ls);
    return 0;
}

// One section in need of an update brings on the update of all sections of the link, because
// starts and lengths depend on the neighbours.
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
    // Must come before the loop below: it may delete sections, and it sets the lengths over which
    // widths and offsets are computed.
    reArrangeLinkLS(road, link);
    double L = lengthOf(link);
    // The link's offset runs over the whole link, so it is prepared once here, before the sections
    // read it.
    if (link->latOffset && link->latOffset->nodes.count > 0) {
        roadResortNode1DList(road, &link->latOffset->nodes, L);
        roadUpdateNode1DList(road, &link->latOffset->nodes, 0, 0.0, 0.0, 0.0, L, 0.0);
    }
    for (tLaneSection *ls = link->firstLS; ls; ls = ls->next) {
        roadUpdateLS(road, link, ls);
        roadObjectUpdated(road, roadGetObjEntry(road, ls->id));
    }
    return 0;
}

// Rebuilds the pieces of one section. A first pass cuts the section wherever an offset or width
// list has a node and stores each cubic re-expanded about the piece's start; a second pass adds up
// widths from the reference outwards to get lane centres and edges. ls->length must be current.
// Returns -4 when memory runs out.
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
            roadUpdateNode1DList(road, &lane->widths, lane->kind, 0.0, 0.0, lane->widthStart, len,
                                 lane->widthEnd);
            roadObjectUpdated(road, roadGetObjEntry(road, lane->id));
        }
    }
    roadListDeleteElementList(road, &ls->pieces);
    // Without lanes the piece list stays empty, and the lookups below then report failure for this
    // section.
    if (ls->nLeft + ls->nRight == 0)
        return 0;

    const tRoadList *linkOff = link->latOffset && link->latOffset->nodes.count > 0
                                   ? &link->latOffset->nodes : nullptr;
    int linkCursor = -1;
    if (linkOff) {
        // Link offset nodes are placed by link position, so the search uses the section's start.
        // If no node is found, the first one serves.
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

    // u0 is the start of the current piece, measured from the section's start. With width nodes at
    // 0 and 20 in a section of length 50, elements are made at 0, 20 and 50.
    double u0 = 0.0;
    for (int guard = 0; guard < 1000000; ++guard) {
        tLSPiece piece;
        memset(&piece, 0, sizeof(piece));
        piece.h.id = -1;
        double ref[4] = {0, 0, 0, 0}, tmp[4];
        if (lsOff) {
            moved(lsOff, lsCursor, u0, tmp);
            addPoly(ref, tmp, 1.0);
        }
        if (linkOff) {
            // The link's list needs the link position, hence ls->start is added; the section's own
            // lists are addressed by u0 alone.
            moved(linkOff, linkCursor, ls->start + u0, tmp);
            addPoly(ref, tmp, 1.0);
        }
        memcpy(piece.tRef, ref, sizeof(ref));
        piece.nLeft = counts[0];
        piece.nRight = counts[1];
        piece.left = counts[0] ? static_cast<tLSPieceLane *>(roadMemCalloc(counts[0], sizeof(tLSPieceLane)))
                               : nullptr;
        piece.right = counts[1]
                          ? static_cast<tLSPieceLane *>(roadMemCalloc(counts[1], sizeof(tLSPieceLane)))
                          : nullptr;
        if ((counts[0] && !piece.left) || (counts[1] && !piece.right)) {
            free(piece.left);
            free(piece.right);
            return -4;
        }
        for (int side = 0; side < 2; ++side) {
            tLSPieceLane *entries = side == 0 ? piece.left : piece.right;
            for (int i = 0; i < counts[side]; ++i)
                moved(&lanesOf[side][i]->widths, cursor[side][i], u0, entries[i].w);
            // The innermost lane's centre holds the reference for now; the second pass starts from
            // it and adds half the width.
            if (counts[side] > 0)
                memcpy(entries[0].t, ref, sizeof(ref));
        }
        // The piece's lane arrays pass to the list with the element. Only when adding fails are
        // they still to be freed here.
        if (roadListAddElement(road, &ls->pieces, &piece, -1, u0) < 0) {
            free(piece.left);
            free(piece.right);
            return -4;
        }
        // Tested after adding, so the list ends with an element at the section's end. It closes
        // the last piece, and n pieces thus take n + 1 elements.
        if (u0 >= len - eps)
            break;
        // The piece ends at the nearest next node of all lists, or at the section's end.
        double u1 = lsOff ? std::fmin(nextKey(lsOff, lsCursor), len) : len;
        if (linkOff)
            u1 = std::fmin(u1, nextKey(linkOff, linkCursor) - ls->start);
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < counts[side]; ++i)
                u1 = std::fmin(u1, nextKey(&lanesOf[side][i]->widths, cursor[side][i]));
        if (u1 > len)
            u1 = len;
        if (u1 <= u0 + eps)
            u1 = u0;   // cursors advance below; the next pass moves on
        // Each list whose next node lies at the cut moves on by one node, so nodes shared by
        // several lists give one cut.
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
            // Left is positive t, right negative. With a reference of 0 and left widths 3 and 4,
            // the centres are 1.5 and 1.5 + 1.5 + 2 = 5; on the right they are -1.5 and -5.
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
            // An outermost lane of type 5 lies outside the carriage border. With widths 3 and 4 on
            // the left and the second lane of type 5, border[0] is 3 and border[2] is 7; otherwise
            // both are 7.
            bool roadside = n > 0 && lanesOf[side][n - 1]->type == 5;
            int outer = roadside ? n - 2 : n - 1;
            double *carriage = piece->border[side];
            double *outerEdge = piece->border[side + 2];
            if (outer >= 0) {
                memcpy(carriage, e[outer].t, 4 * sizeof(double));
                addPoly(carriage, e[outer].w, o);
            } else {
                // With no lane inside the border, it falls on the reference line.
                memcpy(carriage, piece->tRef, 4 * sizeof(double));
            }
            memcpy(outerEdge, carriage, 4 * sizeof(double));
            if (roadside)
                addPoly(outerEdge, e[n - 1].w, 2.0 * o);
        }
    }
    return 0;
}

int roadReverseLaneSections(tRoad *road, tLink *link)
{
    if (!link)
        return 0;
    double L = lengthOf(link);
    // After the swap prev holds the former successor, so this still walks the old order to its
    // end.
    for (tLaneSection *ls = link->firstLS; ls; ls = ls->prev) {
        std::swap(ls->prev, ls->next);
        // The old end becomes the new start: with L = 100, a section from 30 to 50 then starts at
        // 50 and keeps its length of 20.
        ls->start = L - (ls->start + ls->length);
        std::swap(ls->left, ls->right);
        std::swap(ls->nLeft, ls->nRight);
        for (int side = 0; side < 2; ++side) {
            int n = side == 0 ? ls->nLeft : ls->nRight;
            tLane **lanes = side == 0 ? ls->left : ls->right;
            for (int i = 0; i < n && lanes; ++i) {
                tLane *lane = lanes[i];
                // roadLaneGetWT picks the piece entry by side and index, so both must match the
                // array the lane now sits in.
                lane->side = side;
                lane->index = i;
                std::swap(lane->widthStart, lane->widthEnd);
                roadReverseNode1DList(road, &lane->widths, ls->length);
                roadUpdateNode1DList(road, &lane->widths, lane->kind, 0.0, 0.0, lane->widthStart,
                                     ls->length, lane->widthEnd);
            }
        }
    }
    std::swap(link->firstLS, link->lastLS);
    return 0;
}

// Finds the section at link position s and the position within it; failure gives null and -1. With
// only one section, s is handed back without a range check.
tLaneSection *roadLinkGetLS(const tLink *link, double *lsS, double s)
{
    double dummy;
    double &out = lsS ? *lsS : dummy;
    if (!link || !link->firstLS) {
        out = -1.0;
        return nullptr;
    }
    double L = lengthOf(link);
    if (link->firstLS == link->lastLS || std::fabs(s) < eps) {
        out = s;
        return link->firstLS;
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
    // A position on a boundary belongs to the section before it: with starts 0 and 30, s = 30
    // gives the first section and local position 30.
    for (tLaneSection *ls = link->firstLS; ls; ls = ls->next)
        if (ls->start >= s) {
            found = ls->prev ? ls->prev : ls;
            break;
        }
    out = s - found->start;
    return found;
}

// Any output may be null. lsS is written even on failure, the others only on success.
int roadLinkGetLSAndSub(const tLink *link, double *lsS, double *u, tLaneSection **lsOut,
                        tLSPiece **pieceOut, double s)
{
    double lsPos = 0.0;
    tLaneSection *ls = roadLinkGetLS(link, &lsPos, s);
    if (lsS)
        *lsS = lsPos;
    // A piece needs its own element and the closing one, so fewer than two elements mean there is
    // nothing to evaluate.
    if (!ls || ls->pieces.count < 2)
        return -1;
    int idx;
    double local;
    if (std::fabs(lsPos) < eps) {
        idx = 0;
        local = 0.0;
    } else if (std::fabs(lsPos - ls->length) < eps) {
        // The last element only marks the end, so the section's end is read from the piece before
        // it, at that piece's full length.
        idx = ls->pieces.count - 2;
        local = pieceAt(ls, idx)->h.len;
    } else {
        idx = roadGetListId(&ls->pieces, -1, nullptr, lsPos);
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
    return 0;
}

// The piece belongs to the section's list, which roadUpdateLS and the deletion of the section
// discard; the pointer must not be kept beyond either.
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

// Here s counts from the start of the lane's section, not of the link. The cubics come from the
// pieces, so width changes show only after the section has been updated.
int roadLaneGetWT(tRoad *road, const tLane *lane, double *w, double *t, double s)
{
    if (!lane)
        return -1;
    auto *ls = static_cast<const tLaneSection *>(roadGetObject(road, lane->lsId, nullptr));
    if (!ls || ls->pieces.count < 2)
        return -1;
    int idx;
    double u;
    if (std::fabs(s) < eps) {
        idx = 0;
        u = 0.0;
    } else if (std::fabs(s - ls->length) < eps) {
        idx = ls->pieces.count - 2;
        u = pieceAt(ls, idx)->h.len;
    } else {
        idx = roadGetListId(&ls->pieces, -1, nullptr, s);
        if (idx < 0)
            return -1;
        u = s - pieceAt(ls, idx)->h.s;
    }
    const tLSPiece *piece = pieceAt(ls, idx);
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

// Codes: 0 is the reference, 1 and -1 the left and right carriage borders, 2 to 11 the left lanes
// from the inside out, -2 to -11 the right ones. Code 3 reads left[1], code -2 right[0]. Lines
// other than lanes report width 0.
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
    // Answered before the lookup, so this code succeeds even where the link has no pieces.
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
    // dt is the derivative of the t cubic at u, that is c1 + 2 c2 u + 3 c3 u^2.
    return put(width ? roadlib::horner(width, u) : 0.0, roadlib::horner(poly, u),
               (3.0 * poly[3] * u + 2.0 * poly[2]) * u + poly[1]);
}

} // extern "C"
