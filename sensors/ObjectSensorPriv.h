// ObjectSensorPriv.h — the object sensors' private records, parallel to ObjectSensor: how each
// computes and is scheduled, its segmented field of view and its record per traffic object.
#pragma once

#include "ObjectSensor.h"
#include "SegmSensor.h"

#include <cstdint>
#include <vector>

enum { ObjSens_RefPoint = 0, ObjSens_RelAngles = 1, ObjSens_NearPoint = 2, ObjSens_ImageArea = 3 };

typedef struct tObjectSensorPriv {
    int CalcClass;  // ObjSens_RefPoint ..
    int ShowDDict;  // declare the per-object quantities
    int MovieTheme; // 0..8, the animation's colour; 0 not shown
    int ExtMotion;  // the external motion inputs apply
    int Disabled;
    int nCycleOffset; // cycles before the first update
    int CycleCount, OffsetCount, nCycle;
    int FilterVert;      // vertical filter of lane tracking ("Driver_FRWD" only)
    double z_max, z_min; // m, its limits
    tSegmSens Segm;
    tObjectSensorObj *Objs; // one per traffic object, in traffic order (owned)
    double InvTanAlpha;
    double LaneWidth;  // m, the lane corridor of lane tracking
    double LatAccFilt; // m/s^2
} tObjectSensorPriv;

// One face's candidate for the nearest point of an outline.
typedef struct tDtctArea {
    int state;     // 0 none, 1 seen inside the field of view, 2 outside it
    double pnt[3]; // m, Fr0
} tDtctArea;

extern tObjectSensorPriv *objectSensor;
extern tObjectSensor ObjectSensorDummy;
extern int Traffic_nObjs;
extern tDtctArea *DtctAreas; // one per face of the largest outline, at least 6
extern int DtctAreasLen;

namespace objsens {

// The configuration message of the user sensors as it goes to the animation clients.
std::vector<uint8_t> configMsg();

} // namespace objsens
