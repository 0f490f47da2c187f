// RoadRouteSpeed.cpp - speed limits along a route: driver speed markers on the links, otherwise
// the road-type speed of the link or junction passed. A handle keeps the limits it found in a ring
// of three, so a caller moving steadily only computes a limit when it enters the look-ahead window.
#include "RoadEvalInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using roadlib::linkEndS;
using roadlib::linkPartLength;
using roadlib::linkSections;
using roadlib::linkStartS;
using roadlib::sectionAt;
using roadlib::transitLength;

namespace {

// Finds the speed limit at a route position and up to two that follow within the look-ahead.
// RoadRouteGetSpeed moves the handle's ring by at most one entry, then fills what is missing:
// checkLink finds the limit on a link, nextSpeed the one after a given entry, and both may already
// store a marker one entry further on. Entries hold route positions while markers hold link
// positions, and Walk converts between them. The ring is tied to one route, so changing routes has
// to go through the reset. This tolerance absorbs rounding where ranges meet.
constexpr double eps = 1e-9;

using Entry = tRoadSpeedEntry;
using Section = tRoadRouteSection;

// Indices become -1 rather than 0, because 0 is a real section, comb or item and would be taken as
// a search hint.
void invalidate(Entry &e)
{
    e.valid = 0;
    e.section = e.comb = e.item = -1;
    e.link = nullptr;
    e.marker = nullptr;
    e.speed = e.sBegin = e.sEnd = 0.0;
}

void clearRing(tRoadSpeedEval *h)
{
    h->current = 0;
    for (Entry &e : h->entries)
        invalidate(e);
}

double typeSpeed(const tRoad *road, int type)
{
    // A type outside the table, negative or too large, reads the last element instead of running
    // past the array.
    return road->speedByType[type >= 0 && type < ROAD_N_SPEEDTYPES ? type : ROAD_N_SPEEDTYPES - 1];
}

double markerSpeed(const tRoadMarker *m)
{
    double v = 0.0;
    // The speed is the leading double of the parameter block; memcpy reads it without relying on
    // the block's type or alignment. A marker without parameters yields 0.
    if (m && m->params)
        memcpy(&v, m->params, sizeof(v));
    return v;
}

const tRoadMarker *markerAt(const tLink *link, int comb, int item)
{
    return reinterpret_cast<const tRoadMarker *>(link->markerComb[comb].entries[item].object);
}

// Ties one section to its link and travel direction, so that searches and conversions need not
// distinguish the two directions themselves.
struct Walk {
    const tRoadSpeedEval *h;
    const Section *sec;
    const tLink *link;
    int dir; // +1 along the link's s, -1 against

    bool matches(const tRoadMarker *m) const { return m && m->typeIdx == h->markerType && m->direction == dir; }
    // Route range of a marker on the section.
    void range(const tRoadMarker *m, double *f, double *g) const
    {
        // With the section at 100 on a link from 0 to 80, a marker at 20 to 50 covers 120 to 150
        // when driven forward. Against s it covers 130 to 160: the marker's ends swap, so f stays
        // the end met first.
        double S = sec->h.s;
        if (dir > 0) {
            *f = S + m->h.sMin - linkStartS(link);
            *g = S + m->h.sMax - linkStartS(link);
        } else {
            *f = S + linkEndS(link) - m->h.sMax;
            *g = S + linkEndS(link) - m->h.sMin;
        }
    }
    // The first matching marker from comb k (item 0) on in travel direction, passing over skip.
    template <typename Skip> bool find(int k, int *comb, int *item, Skip skip) const
    {
        // Stepping by dir visits the teeth in travel order. A start outside the array ends the
        // loop at once, returning false with comb and item untouched.
        for (; k >= 0 && k < link->nMarkerComb; k += dir) {
            const tRoadCombTooth &tooth = link->markerComb[k];
            for (int e = 0; e < tooth.count; ++e) {
                const tRoadMarker *m = markerAt(link, k, e);
                if (matches(m) && !skip(m)) {
                    *comb = k;
                    *item = e;
                    return true;
                }
            }
        }
        return false;
    }
};

Entry &after(tRoadSpeedEval *h, const Entry &e)
{
    // The index comes from the address, so e must be an element of this handle's ring; after index
    // 2 follows index 0.
    return h->entries[(&e - h->entries + 1) % 3];
}

bool isCurrent(const tRoadSpeedEval *h, const Entry &e)
{
    return &e == &h->entries[h->current];
}

void setMarkerEntry(Entry &e, const tRoadMarker *m, double f, double g, int comb, int item, tLink *link, int section)
{
    e.speed = markerSpeed(m);
    e.sBegin = f;
    e.sEnd = g;
    // The entry keeps the pointer, not a copy, so the marker must live as long as the entry refers
    // to it.
    e.marker = m;
    e.comb = comb;
    e.item = item;
    e.link = link;
    e.section = section;
    e.valid = 1;
}

// The limit on section i's link at route s into E (and a marker ahead into the entry after it).
void checkLink(tRoadSpeedEval *h, int i, double s, Entry &E)
{
    const Section *sec = sectionAt(h->route, i);
    tLink *K = sec->link;
    Walk w{h, sec, K, sec->forward ? 1 : -1};
    // Route s to link s: with the section at 100 and a link from 0 to 80, s = 130 is 30 when
    // driven forward and 50 against.
    double k = sec->forward ? s - sec->h.s + linkStartS(K) : linkEndS(K) - (s - sec->h.s);
    // A tooth remembered from the same link saves the lookup; one from another link would index
    // the wrong array.
    int start = E.link == K && E.comb >= 0 && E.comb < K->nMarkerComb ? E.comb : -1;
    if (start < 0)
        roadGetCombId(K->markerComb, K->nMarkerComb, k, &start);
    const tRoadMarker *match = nullptr;
    int comb = -1, item = -1;
    if (start >= 0) {
        if (w.find(start, &comb, &item, [](const tRoadMarker *) { return false; }))
            match = markerAt(K, comb, item);
    } else if (E.marker) {
        match = E.marker;
        comb = E.comb;
        item = E.item;
    }
    E.link = K;
    E.section = i;
    E.valid = 1;
    // No marker applies, so the whole link part takes the road-type speed.
    if (!match) {
        E.speed = typeSpeed(h->road, K->speedType);
        E.sBegin = sec->h.s;
        E.sEnd = sec->h.s + linkPartLength(sec);
        E.marker = nullptr;
        E.comb = E.item = -1;
        return;
    }
    double f, g;
    w.range(match, &f, &g);
    // The marker lies ahead. For a section at 100, a marker at 120 to 150 and s = 105, E gets the
    // road-type speed from 100 to 120 and the marker goes into the following entry.
    if (s < f) {
        E.speed = typeSpeed(h->road, K->speedType);
        E.sBegin = sec->h.s;
        E.sEnd = f;
        E.marker = nullptr;
        E.comb = E.item = -1;
        Entry &next = after(h, E);
        // The ring wraps: when E is the third entry, its successor is the current one, which must
        // not be overwritten.
        if (!isCurrent(h, next))
            setMarkerEntry(next, match, f, g, comb, item, K, i);
        return;
    }
    setMarkerEntry(E, match, f, g, comb, item, K, i);
}

// The limit that follows entry C, within the window end c, into N.
void nextSpeed(tRoadSpeedEval *h, Entry &C, Entry &N, double c)
{
    // Clearing N first means that every early return below reports that no further limit is known.
    // The cases then follow the order of travel: next marker, rest of the link, junction, next
    // section.
    invalidate(N);
    const tRoadRoute *route = h->route;
    const int n = linkSections(route);
    if (C.section < 0 || C.section >= n)
        return;
    const Section *sec = sectionAt(route, C.section);
    const double part = sec->h.s + linkPartLength(sec);
    if (C.link && (c > C.sEnd || C.marker)) {
        Walk w{h, sec, C.link, sec->forward ? 1 : -1};
        int start;
        if (C.comb >= 0) {
            start = C.comb + w.dir;
        } else {
            double ls =
                sec->forward ? C.sBegin - sec->h.s + linkStartS(C.link) : linkEndS(C.link) - (C.sBegin - sec->h.s);
            // Without a tooth at that position the search begins at the end of the array that is
            // met first in travel direction.
            if (roadGetCombId(C.link->markerComb, C.link->nMarkerComb, ls, &start) < 0)
                start = w.dir > 0 ? 0 : C.link->nMarkerComb - 1;
        }
        int comb, item;
        auto skip = [&](const tRoadMarker *m) {
            double f, g;
            w.range(m, &f, &g);
            // Passes over C's own marker and those that begin before C ends; the tolerance keeps
            // one that begins exactly there.
            return m == C.marker || f < C.sEnd - eps;
        };
        if (w.find(start, &comb, &item, skip)) {
            const tRoadMarker *m = markerAt(C.link, comb, item);
            double f, g;
            w.range(m, &f, &g);
            // A gap before the marker gets an entry of its own. If C's marker ends at 150 and the
            // next covers 170 to 200, N is the road-type speed from 150 to 170 and the marker goes
            // behind N.
            if (f > c + eps || (C.marker && f > C.sEnd + eps)) {
                N.speed = typeSpeed(h->road, C.link->speedType);
                N.sBegin = C.sEnd;
                N.sEnd = f;
                N.link = C.link;
                N.section = C.section;
                N.valid = 1;
                Entry &next = after(h, N);
                if (!isCurrent(h, next))
                    setMarkerEntry(next, m, f, g, comb, item, C.link, C.section);
            } else {
                setMarkerEntry(N, m, f, g, comb, item, C.link, C.section);
                // C now ends where the marker begins. A C without marker already carries the
                // link's road-type speed, so stretching it over the gap is correct.
                C.sEnd = f;
            }
            return;
        }
    }
    // Behind the last marker the link falls back to its road-type speed: a marker ending at 150 on
    // a link part ending at 180 leaves 150 to 180.
    if (part > C.sEnd + eps) {
        N.speed = typeSpeed(h->road, sec->link->speedType);
        N.sBegin = C.sEnd;
        N.sEnd = part;
        N.link = sec->link;
        N.section = C.section;
        N.valid = 1;
        return;
    }
    // A null C.link marks C as the junction entry itself, in which case the search moves on to the
    // next section. N keeps its null link here for the same reason.
    if (C.link && transitLength(sec) >= eps && sec->junc) {
        if (c < part)
            return;
        N.speed = typeSpeed(h->road, sec->junc->speedType);
        N.sBegin = part;
        N.sEnd = sec->h.sEnd;
        N.section = C.section;
        N.valid = 1;
        return;
    }
    int next = C.section + 1;
    if (next >= n)
        return;
    const Section *ns = sectionAt(route, next);
    // The next link is examined from its start, and not before the window reaches it.
    if (c >= ns->h.s) {
        N.marker = nullptr;
        N.link = nullptr;
        N.comb = N.item = -1;
        checkLink(h, next, ns->h.s, N);
    }
}

tRoadSpeedEval *newSpeedEval(tRoad *road, tRoadRoute *route, const char *name, double lookAhead)
{
    if (!route || !name)
        return nullptr;
    auto *h = static_cast<tRoadSpeedEval *>(roadMemCalloc(1, sizeof(tRoadSpeedEval)));
    if (!h)
        return nullptr;
    h->name = roadStrDup(name);
    if (!h->name) {
        free(h);
        return nullptr;
    }
    h->road = road;
    h->route = route;
    h->lookAhead = lookAhead;
    // The zeroed memory alone will not do, since index 0 would pass for a known section.
    clearRing(h);
    return h;
}

} // namespace

extern "C" {

tRoadSpeedEval *RoadRouteGetSpeedEval(tRoad *road, int routeId, const char *name, double lookAhead)
{
    if (!road || !road->routes || routeId < 0 || routeId >= road->routeCapacity)
        return nullptr;
    return newSpeedEval(road, road->routes[routeId], name, lookAhead);
}

tRoadSpeedEval *RoadRouteObjGetSpeedEval(tRoad *road, int routeObjId, const char *name, double lookAhead)
{
    return newSpeedEval(road, roadlib::routeOf(road, routeObjId), name, lookAhead);
}

int RoadRouteResetSpeedEval(tRoadSpeedEval *h, int routeObjId, double lookAhead)
{
    if (!h || !h->road)
        return ROAD_EVAL_ERR_NOHANDLE;
    // An unknown id leaves the handle without a route. It stays allocated, and RoadRouteGetSpeed
    // answers 0 until a reset succeeds.
    h->route = roadlib::routeOf(h->road, routeObjId);
    h->lookAhead = lookAhead;
    h->listWord = 0;
    clearRing(h);
    return h->route ? 0 : -21;
}

void RoadRouteDeleteSpeedEval(tRoadSpeedEval *h)
{
    if (!h)
        return;
    // The handle owns its name; road and route are borrowed and stay.
    free(h->name);
    free(h);
}

int RoadRouteGetSpeed(tRoadSpeedEval *h, tRoadSpeedLimit out[3], double s)
{
    if (!h || !h->route || !out)
        return 0;
    const tRoadRoute *route = h->route;
    const double L = route->length;
    const bool closed = route->loopSection >= 0;
    // On an open route the end itself has no limit any more, while a closed route accepts s = L.
    // One loop length is taken off beyond that: with L = 500 and a loop of 400, s = 520 becomes
    // 120.
    if (s >= L && !closed)
        return 0;
    // Brought back into the loop before the ring moves: the ring holds wrapped positions.
    if (closed && s > L)
        s -= route->loopLength;
    Entry *E = &h->entries[h->current];
    if (E->valid && s < E->sBegin) {
        // Adding 2 modulo 3 steps back by one, so the former current entry becomes the next one
        // and stays usable.
        h->current = (h->current + 2) % 3;
        invalidate(h->entries[h->current]);
    } else if (E->valid && s > E->sEnd) {
        // The entry left behind is cleared before the step, as it becomes the last of the three
        // and has to be filled anew.
        invalidate(*E);
        h->current = (h->current + 1) % 3;
    }
    // The window stops at the route end, also on a closed route, so limits beyond the loop seam
    // are not reported ahead.
    const double c = s + h->lookAhead < L ? s + h->lookAhead : L;
    Entry &cur = h->entries[h->current];
    Entry &nx = h->entries[(h->current + 1) % 3];
    Entry &nn = h->entries[(h->current + 2) % 3];
    if (!cur.valid) {
        const int n = linkSections(route);
        if (s < -eps || s > L + eps || n <= 0) {
            invalidate(cur);
            return 0;
        }
        int i;
        // Section ranges are half open, so the route end belongs to none of them and is assigned
        // to the last section here.
        if (std::fabs(s - L) <= eps) {
            i = n - 1;
        } else if (cur.section >= 0 && cur.section < n && s >= sectionAt(route, cur.section)->h.s &&
                   s < sectionAt(route, cur.section)->h.sEnd) {
            i = cur.section;
        } else {
            i = roadGetListId(&route->sections, cur.section, &h->listWord, s);
            if (i < 0 || i >= n)
                return 0;
        }
        const Section *sec = sectionAt(route, i);
        if (s - sec->h.s <= linkPartLength(sec)) {
            checkLink(h, i, s, cur);
            if (!cur.valid) {
                invalidate(nx);
                invalidate(nn);
                return 0;
            }
        } else {
            // Beyond the link part s lies on the transit, where the junction's road type decides;
            // without a junction the speed is 0.
            cur.speed = sec->junc ? typeSpeed(h->road, sec->junc->speedType) : 0.0;
            cur.sBegin = sec->h.s + linkPartLength(sec);
            cur.sEnd = sec->h.sEnd;
            cur.link = nullptr;
            cur.marker = nullptr;
            cur.comb = cur.item = -1;
            cur.section = i;
            cur.valid = 1;
        }
    }
    // The window ends inside the current limit, so followers are dropped and found again when
    // needed.
    if (c <= cur.sEnd) {
        invalidate(nx);
        invalidate(nn);
    } else {
        if (!nx.valid)
            nextSpeed(h, cur, nx, c);
        if (nx.valid && c > nx.sEnd) {
            if (!nn.valid)
                nextSpeed(h, nx, nn, c);
        } else {
            invalidate(nn);
        }
    }
    int count = 0;
    if (cur.valid && cur.sBegin <= c) {
        out[count++] = {cur.speed, cur.sBegin};
        if (nx.valid && nx.sBegin <= c) {
            // Overlaps are cut in the ring itself, not just in the output: if the current entry
            // ran to 180 and the next begins at 120, it now ends at 120 and a later call at 130
            // moves on.
            if (cur.sEnd > nx.sBegin)
                cur.sEnd = nx.sBegin;
            out[count++] = {nx.speed, nx.sBegin};
            if (nn.valid && nn.sBegin <= c) {
                if (nx.sEnd > nn.sBegin)
                    nx.sEnd = nn.sBegin;
                out[count++] = {nn.speed, nn.sBegin};
            }
        }
    }
    return count;
}

} // extern "C"
