/* RoadMarkerSearch.h - looking ahead for markers: search handles on a route or on links that find
 * the first marker of a window and step to the next one, and collections of all markers of a link,
 * a route or the whole network. The searches walk the marker combs of the links. */
#pragma once

#include "RoadMarker.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A search handle: created for one route (or for links), reset by every find. */
typedef struct tRoadMarkerEval {
    tRoad *road;
    int startTooth;           /* tooth of the find's start or hit, -1 before a search */
    int tooth, entry;         /* current tooth of the link's marker comb and entry in it */
    unsigned typeMask;        /* bit i: marker type index i */
    int linkForward;          /* 1 while the current link is walked towards increasing s */
    const tRoadMarker *found; /* last marker found (not owned) */
    tLink *link;              /* link being searched */
    double sFrom, sTo;        /* window: route s (route handle) or reference-line s (link handle) */
    double resStart, resEnd;  /* range of the last marker found */
    tRoadRoute *route;        /* none for a link handle */
    int forward;              /* 1: towards increasing s, 0: the other way */
    int section, sectionTo;   /* route section searched and the one holding the window's end */
    const tLink *startLink;   /* the link startTooth belongs to */
} tRoadMarkerEval;

/* One marker found or collected. */
typedef struct tRoadMarkerInfo {
    double sStart, sEnd; /* route s of the end met first and last (route), or sMin and sMax */
    double t;
    double x, y, z;
    int tRef;
    int typeIndex;
    int objId;
    int notFlagged; /* 1 when the marker flag is not set */
    int direction;  /* direction validity; filled by the link and route collections */
    void *params;   /* the marker's own parameter block */
} tRoadMarkerInfo;

tRoadMarkerEval *RoadRouteGetMarkerEval(tRoad *road, int routeIndex, unsigned typeMask);
tRoadMarkerEval *RoadLinkGetMarkerEval(tRoad *road, unsigned typeMask);
void RoadRouteDeleteMarkerEval(tRoadMarkerEval *h);
void RoadLinkDeleteMarkerEval(tRoadMarkerEval *h);

/* 1 found, 0 none; a route find -18 for a missing handle or route or a window outside the route,
 * a link find -1 for a missing handle, result record or link. a > b searches backwards. */
int RoadRouteFindMarker(tRoadMarkerEval *h, tRoadMarkerInfo *info, double a, double b);
int RoadRouteNextMarker(tRoadMarkerEval *h, tRoadMarkerInfo *info);
int RoadLinkFindMarker(tRoadMarkerEval *h, int linkIndex, tRoadMarkerInfo *info, double a, double b);
int RoadLinkNextMarker(tRoadMarkerEval *h, tRoadMarkerInfo *info);

/* Collections: *infos receives an array the caller frees. Count, or -18. */
int RoadLinkGetAllMarker(tRoad *road, int linkIndex, unsigned typeMask, tRoadMarkerInfo **infos);
int RoadGetAllMarker(tRoad *road, int routeIndex, unsigned typeMask, tRoadMarkerInfo **infos);

#ifdef __cplusplus
}
#endif
