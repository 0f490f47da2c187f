// FSpaceSensor.h — free-space sensors: per segment of a segmented field of view, the nearest
// obstacle among the traffic objects, its object id, distance and approach rate. A sensor of the
// "Plus" variant has its segments computed by an outside GPU sensor program instead. Sensors of
// the vehicle come first, then the first and the second trailer's.
#pragma once

#include "BdySensor.h"

#ifdef __cplusplus
extern "C" {
#endif

// The published result of one segment.
typedef struct tFSpaceSegm {
    int ObjId;           // global object id of the nearest obstacle, -1 none
    double P_0[3];       // the nearest point, Fr0
    double dsVec[3];     // m, from the sensor origin to it, sensor axes
    double dvVec[3];     // m/s, its relative velocity, sensor axes
    double ds;           // m
    double dv;           // m/s, positive when the distance grows
    double alpha, theta; // rad, azimuth and elevation in sensor axes
    int MatId;           // GPU variant only
    double nuv[3];       // unit normal, GPU variant only
} tFSpaceSegm;

typedef struct tFSpaceSensor {
    tBdySensor bs;                 // name and mount (global signals)
    double range;                  // m
    double alpha;                  // rad, half the horizontal field of view
    double theta;                  // rad, half the vertical aperture
    double GridRot[3];             // rad, mounting angles of the segment grid
    double rx_ext, ry_ext, rz_ext; // rad, external motion (written from outside)
    double tx_ext, ty_ext, tz_ext; // m, in the mount frame's axes
    double t_0[3];                 // m, sensor origin, Fr0, at the last update
    double Tr2Fr0[3][3];           // sensor axes to Fr0 at the last update
    int UpdRate;                   // Hz
    int nHorSegm, nVerSegm, nSegm;
    tFSpaceSegm *Segm; // nSegm (owned)
    double TimeStamp;  // s, time of the results
    int PlusActive;
    int Plus_nSegmResHor, Plus_nSegmResVer; // rendering resolution per segment
    int Plus_Filter;                        // 1 nearest, 0 strongest
    double Plus_range_min;                  // m
} tFSpaceSensor;

extern tFSpaceSensor *FSpaceSensor;
extern int FSpaceSensorCount;

int FSpaceSensor_FindIndexForName(const char *name); // -1 when none

#ifdef __cplusplus
}
#endif
