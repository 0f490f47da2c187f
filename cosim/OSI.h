// OSI.h — the Open Simulation Interface output: the records prepared at every test-run start (the
// ego, the traffic objects, bridges and tunnels along the route, signs, lights and paintings) and
// the producer of the serialised sensor data that sensor-model FMUs read once a cycle.
#pragma once

#include <stdint.h>

// The OSI output's code is built hidden (its messages must not meet a sensor model's own OSI
// messages in the dynamic symbol table); what is declared here stays exported.
#if defined(__GNUC__)
#define OSI_API __attribute__((visibility("default")))
#else
#define OSI_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct tRoad;
struct tRoadEval;
struct tRoadRouteLinkInfo;
struct tBdySensor;

typedef struct tIF_Point2d {
    double x, y; // m
} tIF_Point2d;

// One bridge or tunnel stretch along the route.
typedef struct tIF_RouteFrame {
    double sBegin, sEnd; // route s, m
    int32_t Kind;        // 0 bridge, 1 tunnel
} tIF_RouteFrame;

// The ego vehicle or one traffic object.
typedef struct tIF_Vhcl {
    int32_t Id;
    double Length, Width, Height; // m, bounding box
    int32_t nPoints;
    tIF_Point2d *Polygon; // owned; base polygon around the bounding-box centre
    int32_t HasTrailer;
    int32_t Class;            // object class code (2 car, 3 truck, ...)
    double BBCenter2Front[3]; // m, to the middle of the front axle
    double BBCenter2Rear[3];  // m, to the middle of the rear axle
} tIF_Vhcl;

// The placement every sign, light and painting starts with.
#define IF_STATIC_PLACEMENT                            \
    int32_t Id;                   /* road object id */ \
    double Length, Width, Height; /* m */              \
    double Pos[3];                /* m, road frame */  \
    double Roll, Pitch, Yaw;      /* rad */            \
    int32_t nPoints;                                   \
    tIF_Point2d *Polygon; /* owned, 4 points */        \
    int32_t Type

enum { IF_MaxLanes = 11 }; // lanes a sign or light applies to

typedef struct tIF_TrfSign {
    IF_STATIC_PLACEMENT;
    double Value;            // -1: none
    int32_t SupplType[2];    // 0: no supplementary sign
    double SupplValue[2][2]; // -1: unset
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
    double Value; // -1: none
    int32_t Lane; // 0: unknown
} tIF_RoadPainting;

typedef struct tIF_InitData {
    int32_t nTrfObj;
    int32_t nTrfSign;
    tIF_TrfSign *TrfSigns; // owned
    int32_t nTrfLight;
    tIF_TrfLight *TrfLights; // owned
    int32_t nRoadPainting;
    tIF_RoadPainting *RoadPaintings; // owned
    int32_t PathMode;                // 1 or -1
} tIF_InitData;

// The per-run state of the output, from Init_OSI to Delete_OSI.
extern OSI_API double radius; // m, horizontal range ("OSI_Param.Radius")
extern OSI_API double height; // m, vertical range ("OSI_Param.Height")
extern OSI_API double s_dist; // m, sampling along the route ("OSI_Param.SampleDist")
extern OSI_API struct tRoadEval *RE, *RE_XYZ, *RE_PATH;
extern OSI_API double route_length;              // m
extern OSI_API struct tRoadRouteLinkInfo *rLink; // owned
extern OSI_API int nRLinks;
extern OSI_API tIF_RouteFrame *rFrames; // owned
extern OSI_API int cFrame;
extern OSI_API struct tBdySensor *bdySensor; // the inertial sensor "OSI", null without one
extern OSI_API tIF_Vhcl ego_vhcl;
extern OSI_API tIF_Vhcl *trf_obj; // owned, initData.nTrfObj records
extern OSI_API tIF_InitData initData;

OSI_API int Init_OSI(void);              // at the end of every test-run start; 0, -1 on an early end
OSI_API int Delete_OSI(void);            // at every test-run end; 0
OSI_API int PrintError(const char *msg); // the text on standard output; -1
OSI_API int IsInRange(const double a[3], const double b[3]); // within radius and height
OSI_API int roadErrorExit(struct tRoad *road);               // the road's messages to standard error, then deletes it
OSI_API char *find_suffix(const char *text, const char *suffix);

OSI_API void CreateSensorData(void **buffer, int *size); // new buffer, owned by the caller
OSI_API void ReleaseSensorData(void *buffer);

#ifdef __cplusplus
}
#endif
