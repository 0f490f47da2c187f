/* RoadMarker.h - marker types and markers: named points or ranges on a reference line that carry
 * typed parameters for the driver, the maneuver control, the environment and user code. */
#pragma once

#include "RoadTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Marker type indexes of the built-in types. */
enum {
    ROAD_MARKER_DRVSPEED = 0,
    ROAD_MARKER_DRVSTOP = 1,
    ROAD_MARKER_DRVPYLON = 2,
    ROAD_MARKER_ENVWIND = 3,
    ROAD_MARKER_DMTRIGGER = 4,
    ROAD_MARKER_DMCMD = 5,
    ROAD_MARKER_DMJUMP = 6,
    ROAD_MARKER_NBUILTIN = 7
};

/* Flags word of a marker record. */
enum { ROAD_MARKERF_POINT = 2, ROAD_MARKERF_RANGE = 4, ROAD_MARKERF_FLAG = 16 };

typedef struct tRoadMarkerDrvSpeed {
    double s0, s1;
    double t;
    int s0Ref, s1Ref;
    int tRef;
    int flag;
    int direction;
    double speed;
    char *unit;
    char *options;
} tRoadMarkerDrvSpeed;

typedef struct tRoadMarkerDrvPoint {
    double s;
    double t;
    int sRef;
    int tRef;
    int flag;
    int direction;
    double value;
    char *options;
} tRoadMarkerDrvPoint;

typedef struct tRoadMarkerDrivMan {
    double s;
    int sRef;
    int direction;
    char *text;
} tRoadMarkerDrivMan;

typedef struct tRoadMarkerDrivManTrigger {
    double s;
    int sRef;
    int direction;
    int param1;
    int param2;
} tRoadMarkerDrivManTrigger;

typedef struct tRoadMarkerEnvWind {
    double s0, s1;
    int s0Ref, s1Ref;
    int flag;
    int direction; /* the side: 1 right road side, else left */
    double speed;
    double angle; /* degrees */
    char *unit;
    char *options;
} tRoadMarkerEnvWind;

typedef struct tRoadMarkerUser {
    double s0, s1;
    double t;
    int s0Ref, s1Ref;
    int tRef;
    int direction;
    char *name;   /* the type name */
    void *params; /* mode 0: parameter block of the type's layout; mode 1: text */
} tRoadMarkerUser;

/* One marker, owned by its reference line's marker list and registered in the object table. */
typedef struct tRoadMarker {
    tRoadItemHead h; /* anchor, placed range, valid flag, ids */
    double normal[3];
    double s0, s1, t;
    int s0Ref, s1Ref, tRef;
    double s, tPlaced; /* placed s and t */
    int typeIdx;
    int objType;
    int direction;
    unsigned flags; /* ROAD_MARKERF_* */
    char *options;
    void *params;    /* parameter block laid out by the type's format */
    char *paramText; /* user parameters as text, handed out in shared-text mode */
} tRoadMarker;

int RoadAddMarkerType(tRoad *road, const char *name, const char *format);
int RoadGetMarkerType(const tRoad *road, const char *name);
const char *RoadGetMarkerName(const tRoad *road, int index);
const tRoadMarkerTypeInfo *RoadGetMarkerTypeInfoByType(const tRoad *road, int index);
const tRoadMarkerTypeInfo *RoadGetMarkerTypeInfoByName(const tRoad *road, const char *name);
void roadDeleteMarkerTypes(tRoad *road);

int RoadAddMarker(tRoad *road, int objId, int type, const void *params);
int roadAddMarker(tRoad *road, int objId, int type, const void *params, int wantedId);
int RoadGetMarker(tRoad *road, int objId, void *params);
int RoadSetMarker(tRoad *road, int objId, const void *params);
void RoadDeleteMarker(tRoad *road, int objId);
int roadDeleteMarker(tRoad *road, tRoadMarker **marker);
void roadDeleteMarkerList(tRoad *road, tRoadItemList *list);
int roadReverseMarkerDef(tRoad *road, tRefLine *line);

#ifdef __cplusplus
}
#endif
