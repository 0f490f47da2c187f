// RoadList.cpp - s-sorted owning element lists: the position search with a hint, insertion that
// replaces an element at an equal s, registration of the elements as road objects when the list
// has an owner, deletion and re-sorting.
#include "RoadInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Two s values closer than this count as one place: insertion then replaces the element there
// instead of adding a second one.
constexpr double eps = 1e-9;

bool isAutoNode(const void *src)
{
    return std::fabs(static_cast<const tNode1D *>(src)->sIn - ROAD_NOVALUE) < eps;
}

double keyOf(const tRoadList *list, int i)
{
    return list->elems[i]->s;
}

// s lies in element k: [s_k, s_(k+1)) with tolerance.
bool inElem(const tRoadList *list, int k, double s)
{
    // The last element has no successor and so no interval of its own; it is refused here like an
    // index outside the list.
    if (k < 0 || k + 1 >= list->count)
        return false;
    // With elements at 0, 10 and 20, s = 10 - 1e-10 belongs to element 1: for element 0 the gap to
    // the next start is below eps, while element 1 accepts s slightly before its own start.
    return s >= keyOf(list, k) - eps && keyOf(list, k + 1) - s >= eps;
}

// Only pieces own further heap blocks. The pointers are cleared because replaceElement goes on
// using the record.
void freePieceArrays(tRoadListElem *elem, int type)
{
    if (type != ROAD_LIST_LSPIECE || !elem)
        return;
    auto *piece = reinterpret_cast<tLSPiece *>(elem);
    free(piece->left);
    free(piece->right);
    piece->left = piece->right = nullptr;
}

// The record goes last, because its type-specific arrays and its object id are still read from it.
void releaseElem(tRoad *road, tRoadList *list, tRoadListElem *elem)
{
    freePieceArrays(elem, list->type);
    roadDeleteObject(road, elem->id);
    free(elem);
}

// End and length of element k from its successor (the last element closes with length 0).
void refreshEnd(tRoadList *list, int k)
{
    // An index outside the list is ignored, so callers can pass pos - 1 or first - 1 without
    // treating the front of the list separately.
    if (k < 0 || k >= list->count)
        return;
    tRoadListElem *e = list->elems[k];
    if (k + 1 < list->count) {
        e->sEnd = list->elems[k + 1]->s;
        e->len = e->sEnd - e->s;
    } else {
        e->sEnd = e->s;
        e->len = 0.0;
    }
}

// Ensures one free slot behind the last element. Until the array exists, capacity is only the
// requested size; afterwards it is the allocated size and doubles when full, such as 4 to 8.
bool makeRoom(tRoadList *list)
{
    if (!list->elems) {
        int cap = list->capacity >= 1 ? list->capacity : 2;
        list->elems = static_cast<tRoadListElem **>(roadMemCalloc(cap, sizeof(tRoadListElem *)));
        if (!list->elems)
            return false;
        list->capacity = cap;
        return true;
    }
    if (list->count < list->capacity)
        return true;
    // Doubling a larger capacity would overflow int.
    if (list->capacity > INT32_MAX / 2)
        return false;
    auto **grown = static_cast<tRoadListElem **>(
        roadMemRecalloc(list->elems, list->capacity, list->capacity * 2, sizeof(tRoadListElem *)));
    if (!grown)
        return false;
    list->elems = grown;
    list->capacity *= 2;
    return true;
}

// The result is stored in the record even when it is negative, so the caller has to test the
// return value.
int registerElem(tRoad *road, tRoadList *list, tRoadListElem *rec, int requestedId)
{
    int id = roadAddObject(road, list->parentId, roadlib::objectTypeOfList(list->type), rec, requestedId);
    rec->id = id;
    return id;
}

// Points the registry entry of id at rec; false when there is no such entry.
bool repointEntry(tRoad *road, int id, tRoadListElem *rec)
{
    tRoadObj *obj = roadGetObjEntry(road, id);
    if (!obj)
        return false;
    // The object keeps its id and only its data pointer moves, so an id held elsewhere still finds
    // the element after its record was copied.
    obj->data = rec;
    rec->id = id;
    roadObjIdSetUpdate(road, id, 0);
    return true;
}

// Overwrites the record in place: its address and list index stay, only contents and object id may
// change. src must be a full record of the list's type, since that many bytes are copied.
void replaceElement(tRoad *road, tRoadList *list, int k, const void *src, int requestedId, double s)
{
    tRoadListElem *rec = list->elems[k];
    // The old id has to be saved before the copy below overwrites it.
    int oldId = rec->id;
    freePieceArrays(rec, list->type);
    int size = roadListGetTypeSize(list->type);
    if (src) {
        memcpy(rec, src, size);
    } else {
        memset(rec, 0, size);
        rec->id = -1;
    }
    if (list->parentId != -1) {
        // The object that survives is the one whose id was requested. With old id 12, source id 7
        // and requested id 7, object 12 is deleted and entry 7 is pointed at this record. With
        // requested id -1 both are deleted and a new object is registered.
        int newId = rec->id;
        bool done = false;
        if (newId != -1) {
            if (oldId != newId)
                roadDeleteObject(road, oldId);
            if (requestedId == newId && repointEntry(road, newId, rec))
                done = true;
            else if (requestedId != newId)
                roadDeleteObject(road, newId);
        } else if (oldId != -1) {
            if (requestedId == oldId && repointEntry(road, oldId, rec))
                done = true;
            else
                roadDeleteObject(road, oldId);
        }
        if (!done && registerElem(road, list, rec, requestedId) >= 0)
            roadObjIdSetUpdate(road, rec->id, 1);
    }
    // The copy brought in the source's own s, end and length. The position passed in wins, and
    // both this element and its predecessor need their ends derived again.
    rec->s = s;
    refreshEnd(list, k);
    refreshEnd(list, k - 1);
    if (k + 1 < list->count)
        roadObjIdSetUpdate(road, rec->id, 0);
}

// Deletes elements first..last and closes the gap; a range that empties the list may free the
// element array (the capacity is kept for the next insertion).
void deleteRange(tRoad *road, tRoadList *list, int first, int last, bool freeWhenEmpty)
{
    for (int i = first; i <= last; ++i) {
        releaseElem(road, list, list->elems[i]);
        list->elems[i] = nullptr;
    }
    // Deleting 2..3 of six elements gives removed = 2 and tail = 2: elements 4 and 5 move to slots
    // 2 and 3, and count becomes 4.
    int removed = last - first + 1;
    int tail = list->count - last - 1;
    memmove(&list->elems[first], &list->elems[last + 1], static_cast<size_t>(tail) * sizeof(tRoadListElem *));
    list->count -= removed;
    // The vacated slots still hold copies of the moved pointers; they are cleared so that each
    // record is referenced once.
    for (int i = list->count; i < list->count + removed; ++i)
        list->elems[i] = nullptr;
    if (list->count == 0 && freeWhenEmpty) {
        free(list->elems);
        list->elems = nullptr;
        return;
    }
    // Only the predecessor of the gap has a new successor; the elements behind it keep their ends.
    refreshEnd(list, first - 1);
}

} // namespace

extern "C" {

// Allocates nothing, the first insertion does. An existing array is not freed, so this is for a
// new or emptied list. With parentId -1 the elements are not registered as objects.
void roadListInit(tRoadList *list, int type, int parentId, int capacity)
{
    if (!list)
        return;
    list->count = 0;
    list->capacity = capacity;
    list->type = type;
    list->parentId = parentId;
    list->elems = nullptr;
}

// The sizes drive the raw copies of records, so a type's entry must match the struct its list is
// cast to. Those casts also need the tRoadListElem header at the start of each struct.
int roadListGetTypeSize(int type)
{
    switch (type) {
    case ROAD_LIST_T1:
    case ROAD_LIST_HEAD: return sizeof(tRoadListElem);
    case ROAD_LIST_ROUTESECTION: return sizeof(tRoadRouteSection);
    case ROAD_LIST_ROUTEPATHNODE: return sizeof(tRoadRoutePathNode);
    case ROAD_LIST_NODE1D: return sizeof(tNode1D);
    case ROAD_LIST_NODE2D: return sizeof(tRefLineNode);
    case ROAD_LIST_POINTDEF: return sizeof(tNode2DDef);
    case ROAD_LIST_LSPIECE: return sizeof(tLSPiece);
    case ROAD_LIST_PATHNODE: return sizeof(tPathNode);
    default: return -1;
    }
}

// Returns the index of the element whose interval holds s, or -1 for an empty list or an s outside
// it. dir is written only when a direct neighbour of the hint matches: 1 for the successor, 0 for
// the predecessor.
int roadGetListId(const tRoadList *list, int hint, int *dir, double s)
{
    if (!list)
        return -1;
    // The element of the last lookup first: per-cycle callers move a few millimetres at a time.
    if (roadlib::listHintHolds(list, hint, s))
        return hint;
    if (list->count <= 0 || !list->elems || s < -eps)
        return -1;
    int count = list->count;
    double first = keyOf(list, 0);
    double last = keyOf(list, count - 1);
    if (s - last > eps)
        return -1;
    if (std::fabs(s - first) <= eps)
        return 0;
    // The end of the list belongs to the last interval with a length: with elements at 0, 10 and
    // 20, s = 20 gives 1, so a caller evaluates that piece at its end.
    if (std::fabs(s - last) <= eps)
        return count >= 2 ? count - 2 : 0;
    // A single element has no extent and matches only at its own s, which was tested above.
    if (count == 1)
        return -1;

    if (hint >= 0 && hint < count) {
        if (inElem(list, hint, s))
            return hint;
        bool beyond = s >= keyOf(list, hint);
        int succ = hint + 1, pred = hint - 1;
        if (beyond) {
            // The limit leaves out the last element, which starts no interval.
            if (hint < count - 2 && inElem(list, succ, s)) {
                if (dir)
                    *dir = 1;
                return succ;
            }
            if (inElem(list, pred, s)) {
                if (dir)
                    *dir = 0;
                return pred;
            }
        } else {
            if (inElem(list, pred, s)) {
                if (dir)
                    *dir = 0;
                return pred;
            }
            if (hint < count - 2 && inElem(list, succ, s)) {
                if (dir)
                    *dir = 1;
                return succ;
            }
        }
    }

    // mid stays below hi, so mid + 1 is a valid index. For starts 0, 10, 20, 30 and s = 25, mid =
    // 1 fails and lo becomes 2; then mid = 2 holds, since 20 <= 25 < 30.
    int lo = 0, hi = count - 1;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (keyOf(list, mid) <= s + eps && keyOf(list, mid + 1) - s > eps)
            return mid;
        if (keyOf(list, mid) - s > eps) {
            // s lies before the lowest candidate, as with s = 2 and a first element at 5.
            if (mid <= lo)
                return -1;
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return -1;
}

// Copies src, or a zeroed record when src is null, into the list at s and returns its index.
// Negative results are -1 for a bad list or place, -4 for memory, -7 for a failed object and -999
// for an automatic node on an occupied place. On success the list takes over the lane arrays of a
// piece; on failure they stay with the caller.
int roadListAddElement(tRoad *road, tRoadList *list, const void *src, int requestedId, double s)
{
    if (!list || list->type < 1 || list->type > 9)
        return -1;
    if (!makeRoom(list))
        return roadErrMsg(road, -4, "adding list element: memory allocation failed"), -4;
    bool autoNode = list->type == ROAD_LIST_NODE1D && src && isAutoNode(src);
    int count = list->count;

    int pos;
    // The last element is compared first because roadGetListId answers count - 2 for its position,
    // which would miss the equal s.
    if (count > 0 && std::fabs(keyOf(list, count - 1) - s) <= eps) {
        // A node without an input position gives way to the element already there.
        if (autoNode)
            return -999;
        replaceElement(road, list, count - 1, src, requestedId, s);
        return count - 1;
    }
    if (count > 0 && keyOf(list, 0) - s >= eps) {
        pos = 0;
    } else if (count == 0 || s > keyOf(list, count - 1)) {
        pos = count;
    } else {
        // Between the ends the search gives the element before s. With starts 0, 10, 20 and s = 14
        // it returns 1, and the new element goes to index 2.
        int k = roadGetListId(list, -1, nullptr, s);
        if (k < 0)
            return -1;
        if (std::fabs(keyOf(list, k) - s) <= eps) {
            if (autoNode)
                return -999;
            replaceElement(road, list, k, src, requestedId, s);
            return k;
        }
        pos = k + 1;
    }

    int size = roadListGetTypeSize(list->type);
    auto *rec = static_cast<tRoadListElem *>(roadMemCalloc(1, size));
    if (!rec)
        return roadErrMsg(road, -4, "adding list element: memory allocation failed"), -4;
    if (src)
        memcpy(rec, src, size);
    else
        rec->id = -1;
    rec->s = s;
    if (list->parentId == -1) {
        rec->id = -1;
    } else {
        // When the source id is also the requested one and still registered, the object moves to
        // the new record. Re-sorting relies on this to keep ids. Otherwise the source's object is
        // dropped and a new one registered.
        if (rec->id == -1 || rec->id != requestedId || !repointEntry(road, rec->id, rec)) {
            if (rec->id != -1 && rec->id != requestedId)
                roadDeleteObject(road, rec->id);
            // Registration comes before the shift, so a failure leaves the array and count as they
            // were.
            if (registerElem(road, list, rec, requestedId) < 0) {
                free(rec);
                return roadErrMsg(road, -7, "adding list element: creating object failed"), -7;
            }
        }
        roadObjIdSetUpdate(road, rec->id, 1);
    }

    memmove(&list->elems[pos + 1], &list->elems[pos], static_cast<size_t>(count - pos) * sizeof(tRoadListElem *));
    list->elems[pos] = rec;
    ++list->count;
    // The insertion splits the predecessor's interval, so both ends change; the successor's does
    // not.
    refreshEnd(list, pos);
    refreshEnd(list, pos - 1);
    return pos;
}

// Keeps the element array even when the last element goes, unlike the range deletion.
void roadListDeleteElement(tRoad *road, tRoadList *list, int idx)
{
    if (!list || idx < 0 || idx >= list->count)
        return;
    deleteRange(road, list, idx, idx, false);
}

// Compares addresses, not contents, and returns the list index, not the object id.
int roadListGetElementIdByPtr(const tRoad *, const tRoadList *list, const void *elem)
{
    if (!list || !elem)
        return -1;
    for (int i = 0; i < list->count; ++i)
        if (list->elems[i] == elem)
            return i;
    return -1;
}

void roadListDeleteElementByPtr(tRoad *road, tRoadList *list, const void *elem)
{
    int idx = roadListGetElementIdByPtr(road, list, elem);
    if (idx >= 0)
        roadListDeleteElement(road, list, idx);
}

// Both bounds are inclusive, and a range reaching outside the list is refused as a whole: with
// five elements, 3..5 deletes nothing.
void roadListDeleteElements(tRoad *road, tRoadList *list, int first, int last)
{
    if (!list || first < 0 || first > last || last >= list->count)
        return;
    deleteRange(road, list, first, last, true);
}

void roadListDeleteElementList(tRoad *road, tRoadList *list)
{
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i)
        if (list->elems[i])
            releaseElem(road, list, list->elems[i]);
    free(list->elems);
    list->elems = nullptr;
    list->count = 0;
}

// Restores the order after positions were changed in place, by inserting each record anew at its
// s. Of two elements that now share an s the later one replaces the earlier. Records get new
// addresses, so pointers to them become stale while ids stay.
void roadListResortElements(tRoad *road, tRoadList *list)
{
    if (!list || list->count < 2)
        return;
    tRoadListElem **old = list->elems;
    int n = list->count;
    // With the old array detached, the first insertion allocates a fresh one of the kept capacity.
    list->elems = nullptr;
    list->count = 0;
    for (int i = 0; i < n; ++i) {
        // A re-added copy owns the piece arrays now; a refused element goes with its object.
        if (roadListAddElement(road, list, old[i], old[i]->id, old[i]->s) < 0)
            releaseElem(road, list, old[i]);
        else
            free(old[i]);
    }
    free(old);
}

// Elements are inserted by their s, and one at an occupied place replaces what dst holds there.
// Refused elements are skipped without changing the result 0.
int roadListAddLists(tRoad *road, tRoadList *dst, const tRoadList *src)
{
    if (!dst || !src || dst->type != src->type)
        return -1;
    for (int i = 0; i < src->count; ++i) {
        const tRoadListElem *elem = src->elems[i];
        if (src->type != ROAD_LIST_LSPIECE) {
            roadListAddElement(road, dst, elem, elem->id, elem->s);
            continue;
        }
        // Pieces own their lane arrays: the copy gets arrays of its own.
        tLSPiece copy = *reinterpret_cast<const tLSPiece *>(elem);
        copy.left =
            copy.nLeft > 0 ? static_cast<tLSPieceLane *>(roadMemCalloc(copy.nLeft, sizeof(tLSPieceLane))) : nullptr;
        copy.right =
            copy.nRight > 0 ? static_cast<tLSPieceLane *>(roadMemCalloc(copy.nRight, sizeof(tLSPieceLane))) : nullptr;
        const auto *orig = reinterpret_cast<const tLSPiece *>(elem);
        if (copy.left)
            memcpy(copy.left, orig->left, copy.nLeft * sizeof(tLSPieceLane));
        if (copy.right)
            memcpy(copy.right, orig->right, copy.nRight * sizeof(tLSPieceLane));
        // After a refusal the new arrays still belong to the copy.
        if (roadListAddElement(road, dst, &copy, elem->id, elem->s) < 0) {
            free(copy.left);
            free(copy.right);
        }
    }
    return 0;
}

// The list keeps ownership. Growing moves only the pointer array, so the record's address holds
// until the element is deleted or the list re-sorted.
void *roadListGetElement(const tRoadList *list, int idx)
{
    if (!list || idx < 0 || idx >= list->count)
        return nullptr;
    return list->elems[idx];
}

} // extern "C"
