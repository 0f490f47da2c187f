// OSI.h — the Open Simulation Interface output: the records prepared at every test-run start (the
// ego, the traffic objects, bridges and tunnels along the route, signs, lights and paintings) and
// the producer of the serialised sensor data that sensor-model FMUs read once a cycle.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tRoad;
struct tRoadEval;
struct tRoadRouteLinkInfo;
struct tBdySensor;

typedef struct tIF_Point2d {
    double x, y;            // m
} tIF_Point2d;

// One bridge or tunnel stretch along the route.
typedef struct tIF_RouteFrame {
    double sBegin, sEnd;    // route s, m
    int32_t Kind;           // 0 bridge, 1 tunnel
} tIF_RouteFrame;

// The ego vehicle or one traffic object.
typedef struct tIF_Vhcl {
    int32_t Id;
    double Length, Width, Height;   // m, bounding box
    int32_t nPoints;
    tIF_Point2d *Polygon;   // owned; base polygon around the bounding-box centre
    int32_t HasTrailer;
    int32_t Class;          // object class code (2 car, 3 truck, ...)
    double BBCenter2Front[3];   // m, to the middle of the front axle
    double BBCenter2Rear[3];    // m, to the middle of the rear axle
} tIF_Vhcl;

// The placement every sign, light and painting starts with.
#define IF_STATIC_PLACEMENT                                                                        \
    int32_t Id;             /* road object id */                                                   \
    double Length, Width, Height;   /* m */                                                        \
    double Pos[3];          /* m, road frame */                                                    \
    double Roll, Pitch, Yaw;        /* rad */                                                      \
    int32_t nPoints;                                                                               \
    tIF_Point2d *Polygon;   /* owned, 4 points */                                                  \
    int32_t Type

enum { IF_MaxLanes = 11 };  // lanes a sign or light applies to

typedef struct tIF_TrfSign {
    IF_STATIC_PLACEMENT;
    double Value;           // -1: none
    int32_t SupplType[2];   // 0: no supplementary sign
    double SupplValue[2][2];    // -1: unset
    int32_t nLane;
    int32_t Lane[IF_MaxLanes];
} tIF_TrfSign;

typedef struct tIF_TrfLight {
    IF_STATIC_PLACEMENT;
    int32_t LightCodeA, LightCodeB;
    int32_t nLane;
    int32_t Lane[IF_MaxLanes];
} tIF_TrfLight;

typedef struct tIF_RoadPainting {
    IF_STATIC_PLACEMENT;
    double Value;           // -1: none
    int32_t Lane;           // 0: unknown
} tIF_RoadPainting;

typedef struct tIF_InitData {
    int32_t nTrfObj;
    int32_t nTrfSign;
    tIF_TrfSign *TrfSigns;          // owned
    int32_t nTrfLight;
    tIF_TrfLight *TrfLights;        // owned
    int32_t nRoadPainting;
    tIF_RoadPainting *RoadPaintings;    // owned
    int32_t PathMode;               // 1 or -1
} tIF_InitData;

// The per-run state of the output, from Init_OSI to Delete_OSI.
extern double radius;               // m, horizontal range ("OSI_Param.Radius")
extern double height;               // m, vertical range ("OSI_Param.Height")
extern double s_dist;               // m, sampling along the route ("OSI_Param.SampleDist")
extern struct tRoadEval *RE, *RE_XYZ, *RE_PATH;
extern double route_length;         // m
extern struct tRoadRouteLinkInfo *rLink;    // owned
extern int nRLinks;
extern tIF_RouteFrame *rFrames;     // owned
extern int cFrame;
extern struct tBdySensor *bdySensor;    // the inertial sensor "OSI", null without one
extern tIF_Vhcl ego_vhcl;
extern tIF_Vhcl *trf_obj;           // owned, initData.nTrfObj records
extern tIF_InitData initData;

int  Init_OSI(void);                // at the end of every test-run start; 0, -1 on an early end
int  Delete_OSI(void);              // at every test-run end; 0
int  PrintError(const char *msg);   // the text on standard output; -1
int  IsInRange(const double a[3], const double b[3]);   // within radius and height
int  roadErrorExit(struct tRoad *road); // the road's messages to standard error, then deletes it
char *find_suffix(const char *text, const char *suffix);

void CreateSensorData(void **buffer, int *size);  // new buffer, owned by the caller
void ReleaseSensorData(void *buffer);

#ifdef __cplusplus
}
#endif
