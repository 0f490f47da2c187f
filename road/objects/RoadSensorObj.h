/* RoadSensorObj.h - sensor objects placed on reference lines: the records the network
 * hands over (road markings, bridges) and the operations the builder, the link and lane code and
 * auto-completion call. Road markings and bridges are kept and placed; the other kinds follow. */
#pragma once

#include "RoadTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Road marking parameters (object type 604). */
typedef struct tRoadRoadMarking {
    double s0, s1;        /* start and end s */
    double tOffset;       /* added to the t of the lateral reference */
    double width;
    double value4;
    double gap;
    double dash;          /* dotted types 3, 6, 9, 10: the width serves as dash and gap */
    double value8;
    int s0Ref, s1Ref;     /* 0 from the start, 1 from the end */
    int tRef;             /* lane parent: +1 left edge, -1 right edge, 0 centre; else a lateral code */
    int lineType;         /* 1 "Line" to 12 */
    int geoMode;          /* 0 along the parent, else the point list */
    int int1, int2, int3;
    char *material;
    double matFac1, matFac2;
    int nPoints;
    double (*points)[2];
} tRoadRoadMarking;

/* Bridge parameters (object type 607), placed on the reference line of a link. */
typedef struct tRoadBridge {
    double s0, s1;
    double widthL, widthR;   /* extra width beyond the road border */
    double height;
    double angle0, angle1;   /* degrees */
    int s0Ref, s1Ref;
    int type;
    int pillar0, pillar1;
    char *texture;
} tRoadBridge;

/* One stored sensor object: the item head the item lists and combs read, then its parameters. */
typedef struct tRoadSensorObj {
    tRoadItemHead h;
    int type;
    union {
        tRoadRoadMarking marking;
        tRoadBridge bridge;
    } p;
} tRoadSensorObj;

/* Sensor objects */
int RoadAddSensorObject(tRoad *road, int parentId, int type, const void *params);
int roadAddSensorObject(tRoad *road, int parentId, int type, const void *params, int wantedId);
int RoadGetSensorObject(tRoad *road, int id, void *params);
int RoadSetSensorObject(tRoad *road, int id, const void *params);
int RoadDeleteSensorObject(tRoad *road, int id);
int roadUpdateSensorObj(tRoad *road, tRoadObj *lineObj);
int roadReverseSensorObjectDef(tRoad *road, tRefLine *line);
void roadDeleteSensorObjectList(tRoad *road, tRoadItemList *lists);

/* Objects that follow one lane or lane section of a line (road markings, barriers, bumps). */
int roadRefLineDeleteDependingObj(tRoad *road, tRefLine *line, int refId);
int roadRefLineCpyDependingObj(tRoad *road, tRefLine *line, int oldRefId, int newRefId);

#ifdef __cplusplus
}
#endif
