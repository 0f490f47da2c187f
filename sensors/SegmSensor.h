// SegmSensor.h — the segmented field of view that sensors test directions against: the sensor's
// pose in Fr0, its mounting and derived rotations, and its horizontal and vertical limits.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tSegmSensor {
    int nHSegm, nVSegm;     // horizontal and vertical segments
    double alpha, theta;    // rad, half apertures
    double pos[3];          // sensor position in Fr0
    double M[3][3];         // mounting rotation, Rz Ry Rx
    double E[3][3];         // external rotation
    double ME[3][3];        // M E
    double B[3][3];         // body frame to Fr0
    double S[3][3];         // sensor to Fr0: B M E
    double nL[3], nR[3];    // outward normals of the outermost horizontal planes in Fr0
} tSegmSensor;

// M from the z-y-x angles; the horizontal segments raised so that none is wider than maxSegmAngle.
int  FSpaceSensor_AllocAndPrepSegmSens(tSegmSensor *s, const double rot[3], int *nHSegm, int nVSegm, int warn,
                                       const char *name, double alpha, double maxSegmAngle, double theta);
void FSpaceSensor_DeleteSegmSens(tSegmSensor *s);
// The outermost planes in Fr0 from the current S.
void FSpaceSensor_CalcSegmInFr0(tSegmSensor *s);
// 1 when the direction from the sensor lies outside the horizontal limits by more than the margin
// or outside the vertical limits, else 0.
int  FSpaceSensor_CheckIfOutsideSensor(const tSegmSensor *s, const double dir[3], double margin);

#ifdef __cplusplus
}
#endif
