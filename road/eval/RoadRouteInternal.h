// RoadRouteInternal.h - helpers shared by the route modules (building, finishing, automatic
// paths); not part of the library's interface (C++ only).
#pragma once

#include "RoadPathInternal.h"

namespace roadlib {

// The route behind a route object id with its data, while the road has routes; else null.
tRoadRoute *routeOf(const tRoad *road, int id);

// A route a builder may change: 0, -21 without such a route, -6 while the road is not prepared.
inline int routeForChange(const tRoad *road, int id, tRoadRoute **route)
{
    *route = routeOf(road, id);
    if (!*route)
        return -21;
    return road->valid ? 0 : -6;
}

inline tRoadRouteSection *sectionAt(const tRoadRoute *route, int i)
{
    return reinterpret_cast<tRoadRouteSection *>(route->sections.elems[i]);
}

inline tRoadRoutePathNode *pathNodeAt(const tRoadRouteSection *sec, int i)
{
    return reinterpret_cast<tRoadRoutePathNode *>(sec->pathNodes.elems[i]);
}

// Sections that hold a link (a finished route ends with its closing element).
inline int linkSections(const tRoadRoute *route)
{
    int n = route->sections.count;
    return route->finished && n > 0 ? n - 1 : n;
}

inline double linkPartLength(const tRoadRouteSection *sec)
{
    return sec->transitNode.h.s;
}

inline double transitLength(const tRoadRouteSection *sec)
{
    return sec->transitNode.h.len;
}

inline double sectionLength(const tRoadRouteSection *sec)
{
    return sec->transitNode.h.sEnd;
}

// Junction index of the end by which a section is entered or left (-1: open end).
inline int entryJunction(const tRoadRouteSection *sec)
{
    return sec->forward ? sec->link->node0.juncIdx : sec->link->node1.juncIdx;
}

inline int exitJunction(const tRoadRouteSection *sec)
{
    return sec->forward ? sec->link->node1.juncIdx : sec->link->node0.juncIdx;
}

// Link s of a position d (m from the section start) inside the section's link part.
inline double sectionLinkS(const tRoadRouteSection *sec, double d)
{
    return sec->forward ? linkStartS(sec->link) + d : linkEndS(sec->link) - d;
}

// Appends an element at s (sections may abut at one s, a link part of length 0, so the list's
// replacing insertion is not used); null without memory.
tRoadRouteSection *appendSection(tRoadRoute *route, double s);

// No passage at the section's end: its length is its link part.
void clearTransit(tRoadRouteSection *sec);

// The junction passage from section a into link b entered forward or backward. Nothing is built
// when the two ends meet different junctions or the lines meet without a gap.
void buildTransit(tRoad *road, tRoadRouteSection *a, tLink *b, int bForward);

// Undoes finishing: generated path nodes, the closing element and a closing transit go.
// true when the route had been finished.
bool undoFinish(tRoad *road, tRoadRoute *route);

// Deletes every section with its path nodes.
void clearSections(tRoad *road, tRoadRoute *route);

// Marks for update the driving paths that list a path whose geometry changed.
void markDrvPathsOf(tRoad *road, int pathId);

} // namespace roadlib
