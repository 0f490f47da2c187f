// RoadItemComb.cpp - item combs over the objects placed on a reference line (cells cut at every
// start and end, each listing the objects that overlap it), the x- and y-sorted item lists of
// sign searches, and the (s, t) extent of a placed object from its placement definition.
#include "RoadInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Sweeps a border along s over items sorted by sMin and closes a tooth wherever an item starts or
// ends, then copies the teeth into one array that roadDeleteItemComb releases. The teeth point at
// the item heads and the sweep may lower an item's sMax, so a comb has to go before the items it
// lists. Beside that, byX and byY hold the same item pointers in two orders, with one search
// serving both insertion and lookup. The extent functions first turn reference codes into s, then
// ask the lane or link for the lateral offset there.
constexpr double eps = 1e-9;

struct Cell {
    double s0, s1;
    int mask = 0;
    std::vector<tRoadCombEntry> entries;
};

// A listed item has to begin with its x and y as two doubles, since the lists know nothing else
// about it.
double coordOf(const void *item, int axis)
{
    return static_cast<const double *>(item)[axis];
}

void **axisArray(const tRoadXYItemList *list, int axis)
{
    return axis == 0 ? list->byX : list->byY;
}

void insertXY(void **arr, int count, int pos, void *item)
{
    memmove(arr + pos + 1, arr + pos, static_cast<size_t>(count - pos) * sizeof(void *));
    arr[pos] = item;
}

// Keys before the first item and from the last one on are settled here, because the search clamps
// them to a valid index and adding 1 would misplace the front case. Between them the search gives
// the last item not beyond the key: coordinates 0, 10, 20 and key 15 give 1, so the item goes to
// 2.
int placeXY(const tRoadXYItemList *list, const double key[2], int axis)
{
    void **arr = axisArray(list, axis);
    int n = list->count;
    if (n == 0)
        return 0;
    double k = key[axis];
    if (k < coordOf(arr[0], axis))
        return 0;
    if (k >= coordOf(arr[n - 1], axis))
        return n;
    return roadGetXYItemListId(list, key, axis) + 1;
}

// s of a longitudinal reference on a link: 0 the value, 1 from the end, 2 from the start-side
// junction entry, 3 back from the end-side one.
double linkS(const tLink *link, double L, int kind, double v)
{
    switch (kind) {
    case 0: return v;
    case 1: return L - v;
    case 2: return link->node0.jEntryDist + v;
    case 3: return link->node1.jEntryDist - v;
    default: return -1.0;
    }
}

// The same codes, counted from a lane section's borders. A junction entry counts when it lies
// strictly inside the section, otherwise codes 2 and 3 fall back to the section's start and end.
// For a section from 50 to 80, code 2 and v 3 give 53 with e0 at 15, but 63 with e0 at 60. A
// distance of about zero is moved 1e-7 inwards, so that s does not fall on the border itself.
double sectionS(const tLink *link, const tLaneSection *ls, int kind, double v)
{
    double start = ls->start, end = ls->start + ls->length;
    double e0 = link->node0.jEntryDist, e1 = link->node1.jEntryDist;
    if (kind == 0 || (kind == 2 && !(e0 > start && e0 < end)))
        return start + v + (std::fabs(v) < eps ? 1e-7 : 0.0);
    if (kind == 2)
        return e0 + v;
    if (kind == 3 && e1 > start && e1 < end)
        return e1 - v;
    return end - v - (std::fabs(v) < eps ? 1e-7 : 0.0);
}

bool outside(double s, double L)
{
    return s < 0.0 || s > L;
}

} // namespace

// Needs items sorted by sMin and callable bitOf and cutOff; excludes may be empty. With L 100, no
// cuts, A from 10 to 30 and B from 20 to 50, the teeth are 0-10 empty, 10-20 with A, 20-30 with A
// and B, 30-50 with B and 50-100 empty. Entry flag 1 marks the tooth where an object starts, flag
// 2 the one after which it leaves. Null with a count of 0 means no items, a first start at or
// beyond L, or failed memory.
tRoadCombTooth *roadlib::buildComb(const std::vector<tRoadItemHead *> &items, double L, int *count,
                                   const std::function<int(const tRoadItemHead *)> &bitOf,
                                   const std::function<bool(const tRoadItemHead *, const tRoadItemHead *)> &cutOff,
                                   const std::function<bool(const tRoadItemHead *, const tRoadItemHead *)> &excludes,
                                   bool zeroTeeth)
{
    *count = 0;
    size_t n = items.size();
    if (n == 0 || items[0]->sMin >= L)
        return nullptr;
    std::vector<Cell> cells;
    if (items[0]->sMin > eps)
        cells.push_back(Cell{0.0, L, 0, {}});
    size_t j = 0;
    double c = items[0]->sMin;
    while (c < L && cells.size() <= 2 * n + 2) {
        Cell cell{c, L, 0, {}};
        std::vector<tRoadItemHead *> newcomers;
        while (j < n && items[j]->sMin <= c + eps) {
            if (items[j]->sMin < L)
                newcomers.push_back(items[j]);
            ++j;
        }
        if (!cells.empty()) {
            Cell &prev = cells.back();
            for (tRoadCombEntry &e : prev.entries) {
                bool cut = false;
                for (const tRoadItemHead *nc : newcomers)
                    cut = cut || cutOff(e.object, nc);
                // The older object is shortened for good, not just in this comb, and so leaves by
                // the test below.
                if (cut)
                    e.object->sMax = c;
                if (e.object->sMax <= c + eps) {
                    e.flags |= 2u;
                    continue;
                }
                cell.entries.push_back(tRoadCombEntry{e.flags & ~1u, e.object});
            }
            // Up to here s1 was the earliest end among the entries; a newcomer starting sooner
            // pulls it back, as B does to A's first tooth from 30 to 20.
            if (prev.s1 > c)
                prev.s1 = c;
        }
        for (tRoadItemHead *nc : newcomers) {
            bool kept = false;
            for (const tRoadCombEntry &e : cell.entries)
                kept = kept || (excludes && excludes(e.object, nc));
            if (!kept)
                cell.entries.push_back(tRoadCombEntry{1u, nc});
        }
        for (const tRoadCombEntry &e : cell.entries)
            cell.mask |= bitOf(e.object);
        if (!cell.entries.empty()) {
            double end = L;
            for (const tRoadCombEntry &e : cell.entries)
                end = std::fmin(end, e.object->sMax);
            cell.s1 = end;
        } else if (j < n) {
            // In a gap s1 is provisional and the next pass pulls it back to this item's start. If
            // the item starts at or beyond L there is no next pass, and the limited sMax makes the
            // gap end at L.
            if (items[j]->sMax > L)
                items[j]->sMax = L;
            cell.s1 = items[j]->sMax;
        }
        double next = j < n ? std::fmin(items[j]->sMin, cell.s1) : cell.s1;
        bool exhausted = j >= n && cell.s1 < cell.s0;
        cells.push_back(std::move(cell));
        // A point object makes a tooth of no length; markers cut there once more, so that what
        // ends at the point leaves the comb, bumps end the comb.
        bool endsHere = false;
        for (const tRoadCombEntry &e : cells.back().entries)
            endsHere = endsHere || e.object->sMax <= c + eps;
        // A border that fails to move on would cut the same tooth again, so it ends the sweep
        // unless zeroTeeth allows one more cut at the same s.
        if (exhausted || next < c - eps || (next <= c + eps && (!zeroTeeth || !endsHere)))
            break;
        c = next;
    }
    auto *comb = static_cast<tRoadCombTooth *>(roadMemCalloc(static_cast<int>(cells.size()), sizeof(tRoadCombTooth)));
    if (!comb)
        return nullptr;
    for (size_t k = 0; k < cells.size(); ++k) {
        tRoadCombTooth &out = comb[k];
        out.s0 = cells[k].s0;
        out.s1 = cells[k].s1;
        out.mask = cells[k].mask;
        int m = static_cast<int>(cells[k].entries.size());
        out.count = m;
        out.capacity = 7;
        // Doubling from 7, ten entries get a capacity of 14.
        while (out.capacity < m)
            out.capacity *= 2;
        out.entries = static_cast<tRoadCombEntry *>(roadMemCalloc(out.capacity, sizeof(tRoadCombEntry)));
        if (!out.entries) {
            roadDeleteItemComb(comb, static_cast<int>(k));
            return nullptr;
        }
        if (m > 0)
            memcpy(out.entries, cells[k].entries.data(), static_cast<size_t>(m) * sizeof(tRoadCombEntry));
    }
    *count = static_cast<int>(cells.size());
    return comb;
}

// Needed before a listed item is freed, as the teeth hold its pointer. On a line with a link, any
// kind but the bump one selects the marker comb. Without a link the line's bump combs sit in the
// junctions, whose entries keep their refLine and lose just the teeth.
void roadlib::dropCombs(tRoad *road, tRefLine *line, int kind)
{
    if (!road || !line)
        return;
    if (tLink *link = line->link) {
        tRoadCombTooth *&comb = kind == ROAD_ITEMS_BUMP ? link->bumpComb : link->markerComb;
        int &n = kind == ROAD_ITEMS_BUMP ? link->nBumpComb : link->nMarkerComb;
        roadDeleteItemComb(comb, n);
        comb = nullptr;
        n = 0;
        return;
    }
    if (kind != ROAD_ITEMS_BUMP)
        return;
    for (int i = 0; i < road->juncCapacity && road->juncs; ++i) {
        tJunc *junc = road->juncs[i];
        for (int k = 0; junc && junc->combs && k < junc->nCombs; ++k) {
            tJuncComb &c = junc->combs[k];
            if (c.refLine != line)
                continue;
            roadDeleteItemComb(c.comb, c.nBumps);
            c.comb = nullptr;
            c.nBumps = 0;
        }
    }
}

extern "C" {

tRoadCombTooth *roadCreateItemComb(const tRoadItemList *list, int *count, double length)
{
    int dummy = 0;
    int &n = count ? *count : dummy;
    n = 0;
    if (!list)
        return nullptr;
    std::vector<tRoadItemHead *> items;
    for (int i = 0; i < list->count; ++i)
        if (list->items[i] && list->items[i]->active)
            items.push_back(list->items[i]);
    return roadlib::buildComb(
        items, length, &n, [](const tRoadItemHead *) { return 0; },
        [](const tRoadItemHead *, const tRoadItemHead *) { return false; });
}

// Returns 0 and the tooth's index, or -1 for both. An s on a shared border goes to whichever
// neighbour the halving meets first: in teeth 0-10, 10-20, 20-30, 30-50 and 50-100, s 20 gives
// tooth 2 but s 50 gives tooth 3.
int roadGetCombId(const tRoadCombTooth *teeth, int count, double s, int *index)
{
    int dummy = -1;
    int &idx = index ? *index : dummy;
    idx = -1;
    if (!teeth || count <= 0)
        return -1;
    // A single tooth is taken for every s, even one outside it.
    if (count == 1) {
        idx = 0;
        return 0;
    }
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (s < teeth[mid].s0)
            hi = mid - 1;
        else if (s > teeth[mid].s1)
            lo = mid + 1;
        else {
            idx = mid;
            return 0;
        }
    }
    return -1;
}

void roadDeleteItemComb(tRoadCombTooth *comb, int count)
{
    if (!comb)
        return;
    for (int i = 0; i < count; ++i)
        free(comb[i].entries);
    free(comb);
}

int roadGetXYItemListId(const tRoadXYItemList *list, const double key[2], int axis)
{
    if (!list || (axis != 0 && axis != 1) || list->count <= 0)
        return -1;
    void **arr = axisArray(list, axis);
    int n = list->count;
    double k = key[axis];
    if (k <= coordOf(arr[0], axis) + eps)
        return 0;
    if (k >= coordOf(arr[n - 1], axis) - eps)
        return n - 1;
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        double sm = coordOf(arr[mid], axis), sn = coordOf(arr[mid + 1], axis);
        if (sm <= k + eps && k < sn)
            return mid;
        if (k < sm)
            hi = mid;
        else
            lo = mid + 1;
    }
    return -1;
}

// The key must equal the item's own x and y, since later searches read the item and not the key.
int roadXYItemListAddItem(tRoadXYItemList *list, const double key[2], void *item)
{
    if (!list || !item)
        return -1;
    if (list->count + 1 >= list->capacity || !list->byX) {
        int cap = list->capacity > 0 ? list->capacity * 2 : 10;
        auto *bx = static_cast<void **>(roadMemRecalloc(list->byX, list->capacity, cap, sizeof(void *)));
        if (!bx)
            return -1;
        // Stored at once, so that the list holds the grown array even if the second one fails;
        // capacity follows when both have room.
        list->byX = bx;
        auto *by = static_cast<void **>(roadMemRecalloc(list->byY, list->capacity, cap, sizeof(void *)));
        if (!by)
            return -1;
        list->byY = by;
        list->capacity = cap;
    }
    // Both places are found before either array changes, so a refusal leaves the two orders
    // listing the same items.
    int px = placeXY(list, key, 0), py = placeXY(list, key, 1);
    if (px < 0 || py < 0)
        return -1;
    insertXY(list->byX, list->count, px, item);
    insertXY(list->byY, list->count, py, item);
    ++list->count;
    return 0;
}

void roadXYItemListFree(tRoadXYItemList *list)
{
    if (!list)
        return;
    free(list->byX);
    free(list->byY);
    list->byX = list->byY = nullptr;
    list->count = list->capacity = 0;
}

// startMode 0 limits s to the line's start and 2 to the junction entry there, endMode 1 to the
// line's end and 3 to the entry at that side; other modes return -1 for an s outside the line. The
// outputs are written after the last check, so a failed call leaves them untouched.
int roadObjectGetST(tRoad *road, const tRoadObj *obj, int refId, const tRoadPlacement *def, int startMode, int endMode,
                    double st0[2], double st1[2])
{
    if (!obj || !def || !st0 || !st1 || !obj->parent || obj->parent->type != ROAD_OBJ_REFLINE)
        return -1;
    auto *line = static_cast<const tRefLine *>(obj->parent->data);
    double L = line->length;
    const tLink *link = line->link;
    double s0, s1;
    // A line without a link has no junction entries, so codes 2 and 3 count from its ends like 0
    // and 1, and t is taken as given.
    if (!link) {
        auto bare = [&](int kind, double v) {
            return kind == 0 || kind == 2 ? v : (kind == 1 || kind == 3 ? L - v : -1.0);
        };
        s0 = bare(def->startRef, def->start);
        s1 = bare(def->endRef, def->end);
        if (startMode == 0 || startMode == 2) {
            if (s0 < 0.0)
                s0 = 0.0;
        } else if (outside(s0, L)) {
            return -1;
        }
        if (endMode == 1 || endMode == 3) {
            if (s1 > L)
                s1 = L;
        } else if (outside(s1, L)) {
            return -1;
        }
        st0[0] = s0;
        st1[0] = s1;
        st0[1] = st1[1] = def->t;
        return 0;
    }
    const tRoadObj *ref = refId >= 0 ? roadGetObjEntry(road, refId) : nullptr;
    const tLaneSection *ls = nullptr;
    const tLane *lane = nullptr;
    if (ref && ref->type == ROAD_OBJ_LANESECTION) {
        ls = static_cast<const tLaneSection *>(ref->data);
    } else if (ref && ref->type == ROAD_OBJ_LANE && ref->parent) {
        lane = static_cast<const tLane *>(ref->data);
        ls = static_cast<const tLaneSection *>(ref->parent->data);
    }
    if (ls) {
        s0 = sectionS(link, ls, def->startRef, def->start);
        s1 = sectionS(link, ls, def->endRef, def->end);
    } else {
        s0 = linkS(link, L, def->startRef, def->start);
        s1 = linkS(link, L, def->endRef, def->end);
    }
    double e0 = link->node0.jEntryDist, e1 = link->node1.jEntryDist;
    if (startMode == 0) {
        s0 = std::fmax(s0, 0.0);
        s1 = std::fmax(s1, 0.0);
    } else if (startMode == 2) {
        s0 = std::fmax(s0, e0);
        s1 = std::fmax(s1, e0);
    } else if (outside(s0, L) || outside(s1, L)) {
        return -1;
    }
    auto lateral = [&](double s, double *t) {
        double v = 0.0;
        if (lane) {
            if (roadLaneGetWT(road, lane, nullptr, &v, s - ls->start) < 0)
                return false;
        } else if (roadLinkGetLatRefWT(link, def->tRef, nullptr, &v, nullptr, s) < 0) {
            return false;
        }
        *t = def->t + v;
        return true;
    };
    double t0 = 0.0, t1 = 0.0;
    if (!lateral(s0, &t0))
        return -1;
    if (endMode == 1) {
        s0 = std::fmin(s0, L);
        s1 = std::fmin(s1, L);
    } else if (endMode == 3) {
        s0 = std::fmin(s0, e1);
        s1 = std::fmin(s1, e1);
    } else if (outside(s0, L) || outside(s1, L)) {
        return -1;
    }
    if (!lateral(s1, &t1))
        return -1;
    st0[0] = s0;
    st0[1] = t0;
    st1[0] = s1;
    st1[1] = t1;
    return 0;
}

// Returns 1 for an end at or beyond the start, 0 for a point or an end behind the start, and -1 on
// failure, when st0 and st1 may already be partly written. Nothing is limited here: a negative s
// or a t of 1e6 or more fails.
int roadObjectGetSTOld(tRoad *, const tRoadObj *obj, const tRoadPlacement *def, double st0[2], double st1[2])
{
    if (!obj || !def || !obj->parent || obj->parent->type != ROAD_OBJ_REFLINE)
        return -1;
    auto *line = static_cast<const tRefLine *>(obj->parent->data);
    double L = line->length;
    auto position = [&](int kind, double v) {
        if (line->link)
            return linkS(line->link, L, kind, v);
        return kind == 0 || kind == 2 ? v : (kind == 1 || kind == 3 ? L - v : -1.0);
    };
    auto lateral = [&](double s, double *t) {
        double v = 0.0;
        if (line->link && roadLinkGetLatRefWT(line->link, def->tRef, nullptr, &v, nullptr, s) < 0)
            return false;
        *t = def->t + v;
        return *t < 1e6;
    };
    st0[0] = position(def->startRef, def->start);
    if (st0[0] < 0.0 || !lateral(st0[0], &st0[1]))
        return -1;
    if (def->start == def->end && def->startRef == def->endRef) {
        st1[0] = st0[0];
        st1[1] = st0[1];
        return 0;
    }
    st1[0] = position(def->endRef, def->end);
    if (st1[0] < 0.0 || !lateral(st1[0], &st1[1]))
        return -1;
    return st1[0] >= st0[0] ? 1 : 0;
}

} // extern "C"
