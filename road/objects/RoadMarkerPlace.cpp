// RoadMarkerPlace.cpp - placement of the markers of a reference line (their s range, lateral
// position, anchor point and surface normal) and the marker comb of a link, in which range
// markers of one type do not overlap in a direction of travel.
#include "RoadInternal.h"

#include <cmath>

namespace {

// Tolerance along s for range checks: ranges shorter than this count as empty, and starts closer
// than this count as equal.
constexpr double eps = 1e-9;

tRoadMarker *markerOf(tRoadItemHead *item)
{
    // The cast relies on h being the first member of tRoadMarker, so h must stay at the front of
    // that struct.
    return reinterpret_cast<tRoadMarker *>(item);
}

bool isRange(const tRoadMarker *m)
{
    return (m->flags & ROAD_MARKERF_RANGE) != 0;
}

// Range markers of one type keep out of each other's way in each direction of travel.
bool clipOverlaps(tRoadItemList &list, int mask)
{
    auto considered = [&](const tRoadMarker *m) { return isRange(m) && (mask & (1 << m->typeIdx)); };
    int n = list.count;
    for (int i = 0; i < n; ++i) {
        tRoadMarker *a = markerOf(list.items[i]);
        // This pass serves direction 1 and the next one direction -1; a marker with direction 0
        // takes part in both.
        if (!considered(a) || a->direction == -1)
            continue;
        for (int j = i + 1; j < n; ++j) {
            tRoadMarker *b = markerOf(list.items[j]);
            if (!considered(b) || b->typeIdx != a->typeIdx || (b->direction != 0 && b->direction != 1))
                continue;
            // In direction 1 the next marker takes over where it starts: with a at 0..100 and b at
            // 60..150, a shrinks to 0..60.
            if (a->h.sMax > b->h.sMin)
                a->h.sMax = b->h.sMin;
            if (a->h.sMax - a->h.sMin < eps)
                a->h.active = 0;
            // Only the nearest matching neighbour matters, which relies on the list being in s
            // order.
            break;
        }
    }
    bool pairFound = false;
    for (int i = n - 1; i >= 0; --i) {
        tRoadMarker *a = markerOf(list.items[i]);
        if (!considered(a) || a->direction == 1)
            continue;
        for (int j = i - 1; j >= 0; --j) {
            tRoadMarker *b = markerOf(list.items[j]);
            if (!considered(b) || b->typeIdx != a->typeIdx || (b->direction != 0 && b->direction != -1))
                continue;
            pairFound = true;
            tRoadMarker *earlier = b, *later = a;
            // With equal starts the shorter range counts as the earlier one, so the longer keeps
            // its remainder. For b at 10..50 and a at 10..30, b becomes 30..50; without the swap a
            // would be left with a negative length and be dropped.
            if (std::fabs(a->h.sMin - b->h.sMin) < eps && b->h.sMax > a->h.sMax) {
                earlier = a;
                later = b;
            }
            // Against s the marker met first runs to its far end, so here the start moves: 0..100
            // and 60..150 leave the later one at 100..150.
            if (later->h.sMin < earlier->h.sMax)
                later->h.sMin = earlier->h.sMax;
            if (later->h.sMax - later->h.sMin < eps)
                later->h.active = 0;
            break;
        }
    }
    // Only the second pass moves sMin, so its result alone tells the caller whether the list order
    // may have changed.
    return pairFound;
}

} // namespace

extern "C" {

// Works on ranges already placed and changes them in the list itself while clipping. The count is
// 0 on every early return, and count may be null.
tRoadCombTooth *roadCreateMarkerComb(tRoad *road, int linkId, int typeMask, int *count)
{
    int dummy = 0;
    int &n = count ? *count : dummy;
    n = 0;
    if (roadCheckObjId(road, nullptr, linkId, ROAD_OBJ_LINK) < 0)
        return nullptr;
    auto *link = static_cast<tLink *>(roadGetObject(road, linkId, nullptr));
    tRefLine *line = link->refLine;
    if (!line || !line->items)
        return nullptr;
    tRoadItemList &list = line->items[ROAD_ITEMS_MARKER];
    if (clipOverlaps(list, typeMask))
        roadItemListResortItems(&list);
    std::vector<tRoadItemHead *> selected;
    for (int i = 0; i < list.count; ++i) {
        tRoadMarker *m = markerOf(list.items[i]);
        if (m->h.active && (typeMask & (1 << m->typeIdx)))
            selected.push_back(&m->h);
    }
    auto bitOf = [](const tRoadItemHead *item) { return 1 << reinterpret_cast<const tRoadMarker *>(item)->typeIdx; };
    auto cutOff = [](const tRoadItemHead *carried, const tRoadItemHead *newcomer) {
        auto *a = reinterpret_cast<const tRoadMarker *>(carried);
        auto *b = reinterpret_cast<const tRoadMarker *>(newcomer);
        // A newcomer ends a carried range only if type and direction both match; point markers are
        // not cut off this way.
        return isRange(a) && a->typeIdx == b->typeIdx && a->direction == b->direction;
    };
    return roadlib::buildComb(selected, line->length, &n, bitOf, cutOff, nullptr, true);
}

int roadUpdateMarker(tRoad *road, tRoadObj *lineObj)
{
    if (!road || !lineObj || lineObj->type != ROAD_OBJ_REFLINE || !lineObj->data)
        return -1;
    auto *line = static_cast<tRefLine *>(lineObj->data);
    if (!line->items)
        return 0;
    tRoadItemList &list = line->items[ROAD_ITEMS_MARKER];
    bool anyValid = false;
    for (int i = 0; i < list.count; ++i) {
        tRoadMarker *m = markerOf(list.items[i]);
        tRoadObj *obj = roadGetObjEntry(road, m->h.objId);
        if (!roadObjectNeedsUpdate(obj))
            continue;
        // Cleared first, so a marker that fails any check below stays inactive.
        m->h.active = 0;
        // Placement starts from the defined s0 and s1, not from h.sMin and h.sMax, so earlier
        // clipping does not feed into it.
        tRoadPlacement def{m->s0, m->s1, m->t, m->s0Ref, m->s1Ref, m->tRef};
        double st0[2], st1[2], tangent[3];
        // The order matters: st0 must be filled before the 3D calculation uses it as the anchor
        // position.
        bool ok = roadObjectGetST(road, obj, -1, &def, 0, 1, st0, st1) == 0 && st0[0] <= st1[0] + eps &&
                  roadRefLineObjectCalc3D(road, lineObj, st0, m->h.pos, tangent, nullptr, m->normal) == 0;
        if (!ok) {
            const char *name = RoadGetMarkerName(road, m->typeIdx);
            roadMsg(road, 0, "marker %d ('%s') ignored: invalid definition", m->h.objId, name ? name : "");
        } else if (m->objType == ROAD_OBJ_MARKER_ENVWIND || m->direction == 1 || m->direction == -1) {
            m->h.active = 1;
            m->s = m->h.sMin = st0[0];
            m->h.sMax = st1[0];
            m->tPlaced = st0[1];
            anyValid = true;
        } else {
            roadMsg(road, 0, "marker %d ignored: invalid direction validity (%d) defined", m->h.objId, m->direction);
        }
        roadObjectUpdated(road, obj);
    }
    if (!anyValid)
        return 0;
    // New placements can change the s order, on which the neighbour search in clipOverlaps
    // depends.
    if (list.count > 1)
        roadItemListResortItems(&list);
    tLink *link = line->link;
    if (!link)
        return -1;
    roadDeleteItemComb(link->markerComb, link->nMarkerComb);
    link->markerComb = roadCreateMarkerComb(road, link->id, 0xffff, &link->nMarkerComb);
    return link->markerComb ? 0 : -1;
}

} // extern "C"
