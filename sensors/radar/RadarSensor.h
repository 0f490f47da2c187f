// RadarSensor.h — automotive radars on the vehicle: each sees the traffic objects as boxes with a
// radar cross section by their RCS class and aspect, receives their echo by the radar equation
// with an antenna gain map, attenuation and noise, decides detection by a detection probability
// and publishes up to MaxNumObj objects in stable output slots. All radars share one random
// generator and one set of RCS maps.
#pragma once

#include "BdySensor.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tLinMap;
struct tLinMap2D;
struct tRoadEval;

enum { RCS_nClasses = 9 };

// One output slot of a radar (the slot's quantities point into it). No object: ObjId -1, all 0.
typedef struct tRadOL {
    int ObjId;
    double Dist, DistX, DistY, DistZ; // m
    double Vrel, VrelX, VrelY;        // m/s
    double ArelX;                     // m/s^2
    double Length, Width;             // m
    int LengthClass, WidthClass;      // 0..7
    double Elevation;                 // rad
    double RCS;                       // dBm^2
    double SignalStrength;            // dBW
    double SNR;                       // dB
    double ProbDetect;
    int DynProp;   // 0 unknown, 1 new, 2 standing, 3 moving away, 4 approaching
    int ProbExist; // 0..7
    double ProbObst;
    int MeasStat;          // 0 none, 1 new, 3 measured
    int GroupId;           // ObjId of the group's leader, -1 none
    int LeftInGroup;       // ObjId of the group's leftmost member, -1 none
    double RelCourseAngle; // rad
} tRadOL;

typedef struct tRadOLGlob {
    unsigned RolCount; // output lists since the start
    int nObj;          // active objects of the last sensor cycle
    int RelvTgt;       // ObjId of the relevant target, -1 none
    int nLanesL, nLanesR;
    double DistToLeftBorder, DistToRightBorder; // m
} tRadOLGlob;

// A point of an object box: sensor axes, Fr0, and the direction from the sensor.
typedef struct tRadPnt {
    double x, y, z;            // m, sensor axes
    double X, Y, Z;            // m, Fr0
    double azimuth, elevation; // rad
} tRadPnt;

// One traffic object as one radar sees it (per traffic index).
typedef struct tRadObj {
    int Slot;     // output slot, -1 none
    int Active;   // 1 while in the output
    int RCSClass; // -1..8
    int InView;
    double TimeLastMeas;                    // s
    double IncAzimuth, IncElevation;        // rad, towards the sensor in the object's axes
    double AzimuthNoise;                    // rad, measured azimuth
    double Gain;                            // dB
    double AtmAtt;                          // dB
    tRadPnt Corner[8];                      // the first four are the lower corners
    tRadPnt Ref;                            // the box's centre
    tRadPnt *MaxAz, *MinAz, *MinEl, *MaxEl; // extreme corners (into Corner)
    double xMin, xMax, yMin, yMax;          // m, extent of the lower corners, sensor axes
    double RelPos[3], RelVel[3];            // of the centre, sensor axes
    double Distance, RangeRate;             // without noise
    double VrelXPrev;                       // m/s, relative velocity x of the previous sensor cycle
    double Azimuth, Elevation;              // rad, of the centre without noise
    double RefVel_0[3];                     // m/s, the centre's velocity, Fr0
    double HiddenAz, HiddenEl;              // 0..1
    // The output fields, laid out as tRadOL from ObjId on.
    int ObjId;
    double Dist, DistX, DistY, DistZ;
    double Vrel, VrelX, VrelY;
    double ArelX;
    double Length, Width;
    int LengthClass, WidthClass;
    double Elevation_OL;
    double RCS;
    double SignalStrength;
    double SNR;
    double ProbDetect;
    int DynProp;
    int ProbExist;
    double ProbObst;
    int MeasStat;
    int GroupId;
    int LeftInGroup;
    double RelCourseAngle;
    struct tRadObj *NextInGroup;
} tRadObj;

typedef struct tRadarSensor {
    tRadObj *Objs;      // one per traffic object (owned)
    tRadOL *OL;         // MaxNumObj output slots (owned)
    tRadOLGlob *OLGlob; // output summary (owned)
    int MaxNumObj;
    tBdySensor bs;
    double rot[3];         // rad, about x, y, z
    double Tr2Fr0[3][3];   // sensor axes to Fr0, each sensor cycle
    double MountMat[3][3]; // sensor axes to the mount frame, Rz Ry Rx
    int Active;
    int RelvTgt;                              // ObjId, -1 none
    double Frequency;                         // Hz
    double Range_max, Range_min;              // m
    double AccuracyAzimuth;                   // rad
    double AccuracyDistance;                  // m
    double AccuracySpeed;                     // m/s
    double SepAzimuth, SepDistance, SepSpeed; // resolution times Separability (rad, m, m/s)
    double Separability;
    double AtmDamping;                // dB/km
    double TransmitPower;             // dBm
    double NoiseBandWidth;            // Hz
    double NoiseFigure, SystemLosses; // dB
    double NoiseLevel;                // dBW
    double DetectThreshold;           // erfcinv(2 PFA)
    double ProbDetectMin;
    double AzimuthFoV, ElevationFoV; // rad, full angles of the gain map (animation only)
    struct tLinMap2D *GainMap;       // dB over azimuth and elevation (owned)
    char *GainFName;                 // owned
    unsigned RolCount;
    int nLanesL, nLanesR;
    double DistToLeftBorder, DistToRightBorder; // m
} tRadarSensor;

// The RCS of a class over the incident azimuth.
typedef struct tRCSMap {
    struct tLinMap *map; // null: the class has no map
    int type;            // 0 m^2, 1 10log10 (dBm^2), 2 20log10
} tRCSMap;

extern tRadarSensor *RadarSensor;
extern int RadarCount;
extern tRCSMap RCSMaps[RCS_nClasses];
extern unsigned int Radar_seed;

int RadarSensor_FindIndexForName(const char *name); // -1 when none
tRadarSensor *RadarSensor_GetByIndex(int index);    // null outside 0 .. RadarCount - 1

#ifdef __cplusplus
}
#endif
