/* RoadObjectTypes.h - records of the objects placed on the network: traffic sign and marker
 * types, the common head of bumps, markers and sensor objects, their item lists and combs. */
#pragma once
/* Included by RoadTypes.h at the place of these records; not a header of its own. */

/* Entry of the traffic sign type table (hash chains of 257 buckets). */
typedef struct tRoadTrfSignType {
    char *name;
    unsigned hash;
    int typeId;
    struct tRoadTrfSignType *next;
} tRoadTrfSignType;

/* Registered marker type. */
typedef struct tRoadMarkerTypeEntry {
    char kind;       /* format character */
    uint16_t offset; /* byte offset in the parameter block */
} tRoadMarkerTypeEntry;

typedef struct tRoadMarkerTypeInfo {
    int index;
    int size; /* bytes of the parameter block */
    int nEntries;
    char *name;
    char *format;
    tRoadMarkerTypeEntry entries[ROAD_MARKER_MAXENTRIES];
} tRoadMarkerTypeInfo;

/* ---------------------------------------------------------------------------------------------
 * Placed objects: item lists and combs
 * ------------------------------------------------------------------------------------------- */
/* Head of every bump, marker and sensor object record, read by item lists and combs. */
typedef struct tRoadItemHead {
    double pos[3];     /* anchor x, y, z */
    double sMin, sMax; /* placed s extent; item lists sort by sMin */
    int active;        /* valid: placed and included in combs */
    int objId;         /* -1 when not registered */
    int parentId;      /* the reference line (or mount) it hangs on */
    int refId;         /* lane or lane section it follows, -1 when none */
} tRoadItemHead;

typedef struct tRoadItemList {
    int count;
    int capacity;
    tRoadItemHead **items;
} tRoadItemList;

/* Comb over the objects of a reference line: consecutive teeth (s intervals), each listing the
 * objects that overlap it. */
typedef struct tRoadCombEntry {
    unsigned flags;        /* bit 0: the object starts in this tooth, bit 1: it ends at its end */
    tRoadItemHead *object; /* not owned */
} tRoadCombEntry;

typedef struct tRoadCombTooth {
    double s0, s1;
    int count;
    int capacity;
    int mask; /* one bit per shape code (bumps) or marker type index (markers) */
    tRoadCombEntry *entries;
} tRoadCombTooth;

/* Items of a traffic-sign search sorted by x and by y; each item begins with its x and y. */
typedef struct tRoadXYItemList {
    int count;
    int capacity;
    void **byX;
    void **byY;
} tRoadXYItemList;

/* Placement definition of a placed object. */
typedef struct tRoadPlacement {
    double start, end;
    double t;
    int startRef, endRef;
    int tRef;
} tRoadPlacement;
