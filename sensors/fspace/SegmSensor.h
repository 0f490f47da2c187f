// SegmSensor.h — a field of view cut into a grid of segments seen from one origin: its corner rays
// in sensor axes and its boundary planes in sensor axes and in Fr0, the tests whether a point or a traffic object's
// face lies outside it, and the search of the face point nearest to the origin in every segment.
// The free-space, object and traffic-sign sensors look through it.
#pragma once

#include "Envelope.h"

#ifdef __cplusplus
extern "C" {
#endif

// A grid larger than this is refused (memory, quantities and result messages grow with it).
enum { SegmSens_MaxSegm = 65536 };

// A boundary plane through the origin.
typedef struct tSegmSensPlane {
    double n[3];   // unit normal, sensor axes
    double n_0[3]; // the same in Fr0
} tSegmSensPlane;

// A corner ray from the origin.
typedef struct tSegmSensCorner {
    double dir[3];         // unit direction, sensor axes
    double SlopeY, SlopeZ; // dir[1] / dir[0] and dir[2] / dir[0]; not a number unless dir[0] > 1e-3
} tSegmSensCorner;

// One segment's working record.
typedef struct tSegmSensSegm {
    int ObjId;                     // nearest obstacle found, -1 none (set by the owner before a search)
    tSegmSensCorner *CornerRef[4]; // bottom-left, bottom-right, top-right, top-left
    double Dist2;                  // m^2, best so far (the owner starts it at range^2)
    double P_0[3];                 // the best point so far, Fr0
    int MatId;                     // results of the outside GPU program
    double ds;                     // m
    double nuv[3];
    double alpha, theta; // rad, the segment centre's azimuth and elevation (GPU variant)
    double dir[3];       // the segment centre's unit direction, sensor axes (GPU variant)
} tSegmSensSegm;

typedef struct tSegmSens {
    int nHor, nVer, nSegm;
    int nCornerHor, nCornerVer, nCorner;
    int nPlaneV, nPlaneH;
    tSegmSensPlane *PlaneV;  // nPlaneV, from the left (owned)
    tSegmSensPlane *PlaneH;  // nPlaneH, row boundary r of column c at r * nHor + c (owned)
    tSegmSensCorner *Corner; // nCorner, row r from the top, column c from the left (owned)
    tSegmSensSegm *Segm;     // nSegm, row by row from the top (owned)
    double t_0[3];           // origin, Fr0 (written by the owner before each use)
    double MountMat[3][3];   // sensor axes to the mount frame, Rz Ry Rx of the mounting angles
    double ExtMat[3][3], MountExtMat[3][3], FrameMat[3][3]; // the owner's working matrices
    double Tr2Fr0[3][3];                                    // sensor axes to Fr0 (written by the owner before each use)
    double TurnedWith[3][3];                                // the Tr2Fr0 the planes in Fr0 were turned with
    int Turned;                                             // 1 when TurnedWith holds it
} tSegmSens;

// One corner of an obstacle area.
typedef struct tObsAreaCorner {
    double K_0[3]; // the corner, Fr0
    double d_0[3]; // its offset from the sensor origin, Fr0
    double d_B[3]; // the same in sensor axes
} tObsAreaCorner;

// A traffic object's face prepared for one sensor.
typedef struct tObsArea {
    int ObjId;
    const tEnvelopeFace *Area; // Fr0 (not owned)
    int Hidden;                // 1 when the whole area lies behind another of the list
    int Clamped;               // 1 when the origin's foot on the face plane lies outside the rectangle
    double NearPt[3];          // the rectangle's point nearest to the origin, Fr0
    tObsAreaCorner CornerBlk[4];
    double nDist; // N (P - t_0): negative when the face is turned towards the sensor
    // The lines from the origin through the corners, in sensor axes: when every corner lies at
    // least SegmSens_AheadMin ahead (Ahead 1), their least and greatest slopes y/x and z/x bound
    // those of every point of the face (a central projection keeps the rectangle convex).
    int Ahead;
    double SlopeY[2], SlopeZ[2];
    double AheadLeast, AheadMost; // m, the corners' least and greatest x
} tObsArea;

#define SegmSens_AheadMin 0.1 /* m */

// What rounding and the insideness tolerance may move a point of an area and its slopes, for slope
// bounds to stay safe: the slope tolerance for an area seen from an origin whose greatest
// coordinate is oMax, when the other coordinates involved are at most coordMax (infinite unless Ahead).
double FSpaceSensor_SlopeTol(const tObsArea *area, double oMax, double coordMax);
// The greatest magnitude of an area's slopes: it bounds y and z by x over the face.
double FSpaceSensor_GreatestSlope(const tObsArea *area);

// Builds the grid (arrays made anew and zeroed): halfHor and halfVer are half the field of view
// and aperture, nHor is raised so that no segment is wider than maxSegAngle (rad). 0; -1 for a
// grid of no or too many segments (the grid is then empty).
int FSpaceSensor_AllocAndPrepSegmSens(tSegmSens *grid, const double rot[3], int *nHor, int nVer, int verbose,
                                      const char *name, double halfHor, double maxSegAngle, double halfVer);
void FSpaceSensor_DeleteSegmSens(tSegmSens *grid);
// The boundary planes in Fr0 from Tr2Fr0; before any test or search of the cycle. Kept as they are
// when Tr2Fr0 holds the very values they were last turned with.
void FSpaceSensor_CalcSegmInFr0(tSegmSens *grid);
// 1 when the point at offset d (Fr0) from the origin lies more than margin outside the view.
int FSpaceSensor_CheckIfOutsideSensor(const tSegmSens *grid, const double d[3], double margin);
// Completes the area (NearPt, Clamped, CornerBlk, slopes); 1 when it certainly cannot be seen, else 0.
int FSpaceSensor_CheckIfEdgesOutsideSensor(const tSegmSens *grid, tObsArea *area, double range);
// A segment that holds the direction d (Fr0) from the origin, its boundary included; -1 when none.
int FSpaceSensor_FindSegment(const tSegmSens *grid, const double d[3]);
// Merges the area into the segments' best points, a segment's point being the nearest of the part
// of the face it sees (the face cut by its boundary planes); 1 when a segment got a nearer point.
int FSpaceSensor_FindNearestPoint(tSegmSens *grid, const tObsArea *area);

#ifdef __cplusplus
}
#endif
