// RoadMarkerSearch.cpp - marker search on routes and links: a window is walked section by section
// and, on each link, tooth by tooth of the link's marker comb, in either direction of travel; the
// first qualifying marker is the hit and "next" steps on from it. Also the marker collections.
#include "RoadInternal.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double eps = 1e-9;

tRoadRouteSection *sectionAt(const tRoadRoute *route, int i)
{
    return reinterpret_cast<tRoadRouteSection *>(route->sections.elems[i]);
}

int realSections(const tRoadRoute *route)
{
    return route && route->sections.count > 1 ? route->sections.count - 1 : 0;
}

tRoadMarker *markerAt(const tRoadCombTooth &tooth, int e)
{
    return reinterpret_cast<tRoadMarker *>(tooth.entries[e].object);
}

bool inMask(unsigned mask, const tRoadMarker *m)
{
    return m->typeIdx >= 0 && m->typeIdx < 32 && (mask & (1u << m->typeIdx));
}

// One link as a search walks it: the walk direction on the link, the mapping between the link's s
// and the coordinates the results are given in (route s, or the link's own s), and the window.
struct LinkWalk {
    tRoadMarkerEval *h;
    tLink *link;
    bool up; // towards increasing link s
    bool onRoute = false;
    double r0 = 0.0;                           // route s where the section starts
    bool secForward = true;                    // the route passes the link in its own direction
    int sign = 1;                              // +1 when result coordinates grow in travel direction
    double travelStart = 0.0, travelEnd = 0.0; // window in result coordinates
    bool bounded = false;                      // the window ends on this link, at link s lsEnd
    double lsEnd = 0.0;
    bool nearBeforeEnd = false; // a link search: the near end must lie before the window's end

    const tRoadCombTooth *comb() const { return link->markerComb; }
    int teeth() const { return link->nMarkerComb; }
    int step() const { return up ? 1 : -1; }

    double res(double ls) const
    {
        if (!onRoute)
            return ls;
        return secForward ? ls - link->node0.jEntryDist + r0 : r0 + (link->node1.jEntryDist - ls);
    }
    double linkS(double r) const
    {
        if (!onRoute)
            return r;
        return secForward ? r - r0 + link->node0.jEntryDist : link->node1.jEntryDist - (r - r0);
    }
    double nearEnd(const tRoadMarker *m) const { return up ? m->h.sMin : m->h.sMax; }
    double farEnd(const tRoadMarker *m) const { return up ? m->h.sMax : m->h.sMin; }
    // Entry e of tooth k is where its marker begins in travel direction: its first tooth walking
    // up, its last one walking down (marked where it ends, or the comb's last tooth).
    bool begins(int k, int e) const
    {
        unsigned flags = comb()[k].entries[e].flags;
        return up ? (flags & 1u) != 0 : ((flags & 2u) != 0 || k == teeth() - 1);
    }
    bool pastWindow(int k) const
    {
        const tRoadCombTooth &t = comb()[k];
        return bounded && (up ? t.s0 > lsEnd : t.s1 < lsEnd);
    }
    bool isStartTooth(int k) const { return k == h->startTooth && link == h->startLink; }

    // The first tooth of the walk: the first one reaching the window's start (walking up) or the
    // last one starting before it (walking down); -1 when the link lies before the window.
    int firstTooth() const
    {
        double ls = linkS(travelStart);
        double length = link->refLine ? link->refLine->length : 0.0;
        if ((up && ls > length + eps) || (!up && ls < -eps))
            return -1;
        int lo = 0, hi = teeth() - 1;
        if (up) {
            while (lo < hi) {
                int mid = (lo + hi) / 2;
                if (comb()[mid].s1 >= ls - eps)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            return comb()[lo].s1 >= ls - eps ? lo : -1;
        }
        while (lo < hi) {
            int mid = (lo + hi + 1) / 2;
            if (comb()[mid].s0 <= ls + eps)
                lo = mid;
            else
                hi = mid - 1;
        }
        return comb()[lo].s0 <= ls + eps ? lo : -1;
    }

    // The rules of a find; once a marker was found, only markers that begin in their tooth count
    // outside the start tooth.
    bool qualifies(const tRoadMarker *m, int k, int e, bool anyFound) const
    {
        if (!inMask(h->typeMask, m) || m->direction == (up ? -1 : 1) || m == h->found)
            return false;
        if (!(sign * (res(farEnd(m)) - travelStart) > 0.0))
            return false;
        if (nearBeforeEnd && !(sign * (res(nearEnd(m)) - travelEnd) < 0.0))
            return false;
        return !anyFound || isStartTooth(k) || begins(k, e);
    }

    void take(int k, int e)
    {
        const tRoadMarker *m = markerAt(comb()[k], e);
        h->tooth = k;
        h->entry = e;
        h->found = m;
        h->link = link;
        h->linkForward = up ? 1 : 0;
        h->resStart = res(nearEnd(m));
        h->resEnd = res(farEnd(m));
    }

    // Walks the teeth from k on; true with the hit taken.
    bool scan(int k, bool anyFound)
    {
        for (; k >= 0 && k < teeth(); k += step()) {
            if (pastWindow(k))
                return false;
            const tRoadCombTooth &t = comb()[k];
            for (int e = 0; e < t.count; ++e) {
                if (qualifies(markerAt(t, e), k, e, anyFound)) {
                    take(k, e);
                    return true;
                }
            }
        }
        return false;
    }

    // From the last hit: the later entries of its tooth valid exactly in the walk direction, then
    // the following teeth.
    bool next()
    {
        int k = h->tooth;
        if (k < 0 || k >= teeth())
            return false;
        const tRoadCombTooth &t = comb()[k];
        if (h->entry < 0 || h->entry >= t.count)
            return false;
        if (isStartTooth(k) || begins(k, h->entry)) {
            for (int e = h->entry + 1; e < t.count; ++e) {
                const tRoadMarker *m = markerAt(t, e);
                if (inMask(h->typeMask, m) && m != h->found && m->direction == (up ? 1 : -1)) {
                    take(k, e);
                    return true;
                }
            }
        }
        return scan(k + step(), true);
    }
};

bool hasComb(const tLink *link)
{
    return link && link->markerComb && link->nMarkerComb > 0;
}

LinkWalk routeWalk(tRoadMarkerEval *h, int i)
{
    const tRoadRouteSection *sec = sectionAt(h->route, i);
    LinkWalk w{h, sec->link, (sec->forward != 0) == (h->forward != 0)};
    w.onRoute = true;
    w.r0 = sec->h.s;
    w.secForward = sec->forward != 0;
    w.sign = h->forward ? 1 : -1;
    w.travelStart = h->forward ? h->sFrom : h->sTo;
    w.travelEnd = h->forward ? h->sTo : h->sFrom;
    // The window's end bounds every link: on the links before the one that holds it the bound
    // lies beyond the link, so a window ending on a section border needs no special case.
    w.bounded = true;
    w.lsEnd = w.linkS(w.travelEnd);
    return w;
}

LinkWalk linkWalk(tRoadMarkerEval *h)
{
    LinkWalk w{h, h->link, h->forward != 0};
    w.sign = h->forward ? 1 : -1;
    w.travelStart = h->forward ? h->sFrom : h->sTo;
    w.travelEnd = h->forward ? h->sTo : h->sFrom;
    w.bounded = true;
    w.lsEnd = w.travelEnd;
    w.nearBeforeEnd = true;
    return w;
}

void fillInfo(const tRoadMarkerEval *h, tRoadMarkerInfo *info)
{
    const tRoadMarker *m = h->found;
    info->sStart = h->resStart;
    info->sEnd = h->resEnd;
    info->t = m->tPlaced;
    info->x = m->h.pos[0];
    info->y = m->h.pos[1];
    info->z = m->h.pos[2];
    info->tRef = m->tRef;
    info->typeIndex = m->typeIdx;
    info->objId = m->h.objId;
    info->notFlagged = (m->flags & ROAD_MARKERF_FLAG) ? 0 : 1;
    info->params = m->params;
}

// Walks the route's sections from section first in travel direction; 1 with the hit filled in.
int walkSections(tRoadMarkerEval *h, tRoadMarkerInfo *info, int first, bool anyFound)
{
    int n = realSections(h->route);
    double end = h->forward ? h->sTo : h->sFrom;
    for (int i = first; i >= 0 && i < n; i += h->forward ? 1 : -1) {
        const tRoadRouteSection *sec = sectionAt(h->route, i);
        if (h->forward ? sec->h.s > end : sec->h.sEnd < end)
            break;
        h->section = i;
        if (!hasComb(sec->link))
            continue;
        LinkWalk w = routeWalk(h, i);
        int k = w.firstTooth();
        if (k >= 0 && w.scan(k, anyFound)) {
            if (!anyFound) {
                h->startTooth = h->tooth;
                h->startLink = h->link;
            }
            fillInfo(h, info);
            return 1;
        }
    }
    h->tooth = h->entry = -1;
    h->link = nullptr;
    return 0;
}

tRoadMarkerEval *newEval(tRoad *road, unsigned typeMask)
{
    auto *h = static_cast<tRoadMarkerEval *>(roadMemCalloc(1, sizeof(tRoadMarkerEval)));
    if (!h)
        return nullptr;
    h->road = road;
    h->typeMask = typeMask;
    h->startTooth = h->tooth = h->entry = -1;
    h->section = h->sectionTo = -1;
    h->forward = 1;
    h->linkForward = 1;
    return h;
}

void clearSearch(tRoadMarkerEval *h)
{
    h->tooth = h->entry = h->startTooth = -1;
    h->found = nullptr;
    h->startLink = nullptr;
}

// A growing result array: room for 8, doubled when full; false when memory ran out.
bool append(tRoadMarkerInfo **arr, int *count, int *capacity, const tRoadMarkerInfo &info)
{
    if (*count >= *capacity) {
        int cap = *capacity > 0 ? *capacity * 2 : 8;
        auto *grown = static_cast<tRoadMarkerInfo *>(roadMemRealloc(*arr, cap, sizeof(tRoadMarkerInfo)));
        if (!grown)
            return false;
        *arr = grown;
        *capacity = cap;
    }
    (*arr)[(*count)++] = info;
    return true;
}

tRoadMarkerInfo infoOf(const tRoadMarker *m, double sStart, double sEnd, int direction)
{
    tRoadMarkerInfo info{};
    info.sStart = sStart;
    info.sEnd = sEnd;
    info.t = m->tPlaced;
    info.x = m->h.pos[0];
    info.y = m->h.pos[1];
    info.z = m->h.pos[2];
    info.tRef = m->tRef;
    info.typeIndex = m->typeIdx;
    info.objId = m->h.objId;
    info.notFlagged = (m->flags & ROAD_MARKERF_FLAG) ? 0 : 1;
    info.direction = direction;
    info.params = m->params;
    return info;
}

const tRoadItemList *markerList(const tLink *link)
{
    return link && link->refLine && link->refLine->items ? &link->refLine->items[ROAD_ITEMS_MARKER] : nullptr;
}

} // namespace

extern "C" {

tRoadMarkerEval *RoadRouteGetMarkerEval(tRoad *road, int routeIndex, unsigned typeMask)
{
    if (!road || routeIndex < 0 || routeIndex >= road->routeCapacity || !road->routes || !road->routes[routeIndex])
        return nullptr;
    tRoadMarkerEval *h = newEval(road, typeMask);
    if (h)
        h->route = road->routes[routeIndex];
    return h;
}

tRoadMarkerEval *RoadLinkGetMarkerEval(tRoad *road, unsigned typeMask)
{
    return road ? newEval(road, typeMask) : nullptr;
}

void RoadRouteDeleteMarkerEval(tRoadMarkerEval *h)
{
    free(h);
}

void RoadLinkDeleteMarkerEval(tRoadMarkerEval *h)
{
    free(h);
}

int RoadRouteFindMarker(tRoadMarkerEval *h, tRoadMarkerInfo *info, double a, double b)
{
    if (!h || !info || !h->route || realSections(h->route) < 1)
        return -18;
    const tRoadRoute *route = h->route;
    auto clamp = [route](double s) { return std::fmin(std::fmax(s, 0.0), route->length); };
    h->forward = a <= b + eps ? 1 : 0;
    h->sFrom = clamp(h->forward ? a : b);
    h->sTo = clamp(h->forward ? b : a);
    clearSearch(h);
    const tRoadList *list = &route->sections;
    auto hint = [list](int idx) { return idx >= 0 && idx < list->count ? idx : -1; };
    double start = h->forward ? h->sFrom : h->sTo, end = h->forward ? h->sTo : h->sFrom;
    int sec = roadGetListId(list, hint(h->section), nullptr, start);
    int secTo = roadGetListId(list, hint(h->sectionTo), nullptr, end);
    if (sec < 0 || secTo < 0 || sec >= realSections(route) || secTo >= realSections(route))
        return -18;
    h->section = sec;
    h->sectionTo = secTo;
    return walkSections(h, info, sec, false);
}

int RoadRouteNextMarker(tRoadMarkerEval *h, tRoadMarkerInfo *info)
{
    if (!h || !info || !h->route || !h->found || !h->link || h->section < 0 || h->section >= realSections(h->route))
        return 0;
    LinkWalk w = routeWalk(h, h->section);
    if (w.link == h->link && hasComb(w.link) && w.next()) {
        fillInfo(h, info);
        return 1;
    }
    return walkSections(h, info, h->section + (h->forward ? 1 : -1), true);
}

int RoadLinkFindMarker(tRoadMarkerEval *h, int linkIndex, tRoadMarkerInfo *info, double a, double b)
{
    tLink *link = h ? roadlib::linkAt(h->road, linkIndex) : nullptr;
    if (!info || !link)
        return -1;
    double length = link->refLine ? link->refLine->length : 0.0;
    auto clamp = [length](double s) { return std::fmin(std::fmax(s, 0.0), length); };
    h->link = link;
    h->route = nullptr;
    h->forward = h->linkForward = a <= b + eps ? 1 : 0;
    h->sFrom = clamp(h->forward ? a : b);
    h->sTo = clamp(h->forward ? b : a);
    clearSearch(h);
    if (!hasComb(link))
        return 0;
    LinkWalk w = linkWalk(h);
    h->startTooth = w.firstTooth();
    h->startLink = link;
    if (h->startTooth < 0 || !w.scan(h->startTooth, true))
        return 0;
    fillInfo(h, info);
    return 1;
}

int RoadLinkNextMarker(tRoadMarkerEval *h, tRoadMarkerInfo *info)
{
    if (!h || !h->link || !info)
        return -1;
    if (!h->found || !hasComb(h->link))
        return 0;
    LinkWalk w = linkWalk(h);
    if (!w.next())
        return 0;
    fillInfo(h, info);
    return 1;
}

int RoadLinkGetAllMarker(tRoad *road, int linkIndex, unsigned typeMask, tRoadMarkerInfo **infos)
{
    const tLink *link = roadlib::linkAt(road, linkIndex);
    if (!link || !infos)
        return -18;
    *infos = nullptr;
    const tRoadItemList *list = markerList(link);
    int count = 0, capacity = 0;
    for (int i = 0; list && i < list->count; ++i) {
        auto *m = reinterpret_cast<const tRoadMarker *>(list->items[i]);
        if (m->h.active && inMask(typeMask, m) &&
            !append(infos, &count, &capacity, infoOf(m, m->h.sMin, m->h.sMax, m->direction)))
            break;
    }
    return count;
}

int RoadGetAllMarker(tRoad *road, int routeIndex, unsigned typeMask, tRoadMarkerInfo **infos)
{
    if (!road || !infos)
        return -18;
    *infos = nullptr;
    int count = 0, capacity = 0;
    if (routeIndex < 0) {
        for (int l = 0; l < road->linkCapacity; ++l) {
            const tRoadItemList *list = markerList(roadlib::linkAt(road, l));
            for (int i = 0; list && i < list->count; ++i) {
                auto *m = reinterpret_cast<const tRoadMarker *>(list->items[i]);
                if (!inMask(typeMask, m))
                    continue;
                tRoadMarkerInfo info = infoOf(m, m->h.sMin, m->h.sMax, 0);
                if (!append(infos, &count, &capacity, info))
                    return count;
            }
        }
        return count;
    }
    if (routeIndex >= road->routeCapacity || !road->routes || !road->routes[routeIndex])
        return -18;
    const tRoadRoute *route = road->routes[routeIndex];
    int n = realSections(route);
    for (int s = 0; s < n; ++s) {
        const tRoadRouteSection *sec = sectionAt(route, s);
        const tRoadItemList *list = markerList(sec->link);
        if (!list)
            continue;
        bool own = sec->forward != 0;
        tRoadMarkerEval probe{};
        LinkWalk w{&probe, sec->link, own};
        w.onRoute = true;
        w.r0 = sec->h.s;
        w.secForward = own;
        for (int i = 0; i < list->count; ++i) {
            auto *m = reinterpret_cast<const tRoadMarker *>(list->items[own ? i : list->count - 1 - i]);
            if (!inMask(typeMask, m) || m->direction == (own ? -1 : 1))
                continue;
            tRoadMarkerInfo info = infoOf(m, w.res(w.nearEnd(m)), w.res(w.farEnd(m)), m->direction);
            if (!append(infos, &count, &capacity, info))
                return count;
        }
    }
    return count;
}

} // extern "C"
