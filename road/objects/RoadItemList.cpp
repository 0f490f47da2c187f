// RoadItemList.cpp - the non-owning item lists of bumps, markers and sensor objects that hang on
// a reference line, kept sorted by their start s so that equal starts keep their insertion order.
#include "Road.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double eps = 1e-9;

double startOf(const tRoadItemList *list, int i)
{
    return list->items[i]->sMin;
}

// One slot always stays free, so the array grows when count + 1 reaches the capacity.
bool makeRoom(tRoadItemList *list)
{
    if (!list->items) {
        list->items = static_cast<tRoadItemHead **>(roadMemCalloc(2, sizeof(tRoadItemHead *)));
        if (!list->items)
            return false;
        list->capacity = 2;
    }
    if (list->count + 1 < list->capacity)
        return true;
    if (list->capacity > INT32_MAX / 2)
        return false;
    auto **grown = static_cast<tRoadItemHead **>(
        roadMemRecalloc(list->items, list->capacity, list->capacity * 2, sizeof(tRoadItemHead *)));
    if (!grown)
        return false;
    list->items = grown;
    list->capacity *= 2;
    return true;
}

void insertAt(tRoadItemList *list, int pos, tRoadItemHead *item)
{
    memmove(&list->items[pos + 1], &list->items[pos], static_cast<size_t>(list->count - pos) * sizeof(tRoadItemHead *));
    list->items[pos] = item;
    ++list->count;
}

} // namespace

extern "C" {

int roadGetItemListId(const tRoadItemList *list, double s)
{
    if (!list || list->count <= 0 || !list->items || s < -eps)
        return -1;
    if (std::abs(s - startOf(list, 0)) <= eps)
        return 0;
    if (s >= startOf(list, list->count - 1) - eps)
        return list->count - 1;
    int lo = 0, hi = list->count - 1;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (startOf(list, mid) <= s + eps && s < startOf(list, mid + 1))
            return mid;
        if (s < startOf(list, mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return -1;
}

int roadItemListAddItem(tRoadItemList *list, tRoadItemHead *item)
{
    if (!list || !item)
        return -1;
    if (!makeRoom(list))
        return -1;
    if (list->count == 0 || item->sMin < startOf(list, 0)) {
        insertAt(list, 0, item);
        return 0;
    }
    if (item->sMin >= startOf(list, list->count - 1)) {
        insertAt(list, list->count, item);
        return 0;
    }
    if (!(item->sMin >= startOf(list, 0)))
        return -1; // not a number
    // Behind the last item whose start is not greater, so that equal starts stay in insertion
    // order. The search of roadGetItemListId is not used: it refuses starts below 0, which an
    // object reaching beyond the start of its line has.
    int lo = 0, hi = list->count - 1; // start(lo) <= sMin < start(hi)
    while (hi - lo > 1) {
        int mid = lo + (hi - lo) / 2;
        if (startOf(list, mid) <= item->sMin)
            lo = mid;
        else
            hi = mid;
    }
    insertAt(list, hi, item);
    return 0;
}

void roadItemListRemoveItemById(tRoadItemList *list, int idx)
{
    if (!list || idx < 0 || idx >= list->count)
        return;
    memmove(&list->items[idx], &list->items[idx + 1],
            static_cast<size_t>(list->count - idx - 1) * sizeof(tRoadItemHead *));
    --list->count;
    list->items[list->count] = nullptr;
}

void roadItemListRemoveItemByPtr(tRoadItemList *list, const tRoadItemHead *item)
{
    if (!list || !item)
        return;
    for (int i = 0; i < list->count; ++i) {
        if (list->items[i] == item) {
            roadItemListRemoveItemById(list, i);
            return;
        }
    }
}

void roadItemListResortItems(tRoadItemList *list)
{
    if (!list || list->count < 2)
        return;
    tRoadItemHead **old = list->items;
    int n = list->count;
    list->items = static_cast<tRoadItemHead **>(roadMemCalloc(list->capacity, sizeof(tRoadItemHead *)));
    if (!list->items) {
        list->items = old;
        return;
    }
    list->count = 0;
    // An item whose key does not compare (not a number) goes to the end rather than getting lost.
    for (int i = 0; i < n; ++i)
        if (old[i] && roadItemListAddItem(list, old[i]) < 0)
            list->items[list->count++] = old[i];
    free(old);
}

tRoadItemList *roadGetRefLineItemList(tRoad *, tRoadObj *obj, int kind)
{
    if (!obj || kind < 0 || kind >= ROAD_N_ITEMLISTS)
        return nullptr;
    tRoadObj *lineObj = nullptr;
    if (obj->type == ROAD_OBJ_REFLINE)
        lineObj = obj;
    else if (obj->type == ROAD_OBJ_MOUNT && obj->parent && obj->parent->type == ROAD_OBJ_REFLINE)
        lineObj = obj->parent;
    if (!lineObj || !lineObj->data)
        return nullptr;
    auto *line = static_cast<tRefLine *>(lineObj->data);
    if (!line->items) {
        line->items = static_cast<tRoadItemList *>(roadMemCalloc(ROAD_N_ITEMLISTS, sizeof(tRoadItemList)));
        if (!line->items)
            return nullptr;
    }
    return &line->items[kind];
}

void roadFreeItemLists(tRefLine *line)
{
    if (!line || !line->items)
        return;
    for (int kind = 0; kind < ROAD_N_ITEMLISTS; ++kind)
        free(line->items[kind].items);
    free(line->items);
    line->items = nullptr;
}

} // extern "C"
