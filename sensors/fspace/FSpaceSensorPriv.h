// FSpaceSensorPriv.h — what the free-space sensor module shares between its standard part and its
// part for the outside GPU sensor program: the private record parallel to FSpaceSensor and the
// GPU program's share of reading, set-up and update.
#pragma once

#include "FSpaceSensor.h"
#include "SegmSensor.h"

#include "SimCore.h"

struct tInfos;

typedef struct tFSpaceSensorPriv {
    int MovieTheme;   // 0..8, the animation's colour
    int ExtMotion;    // 1: the external motion inputs apply
    int nObsAreas;    // areas kept in the last update
    int nCycleOffset; // cycles before the first update
    int CycleCount;   // cycles since the last update
    int OffsetCount;  // offset cycles waited so far
    int nCycUpd;      // cycles between updates
    int Due;          // 1: updated in this cycle (set by the cycle's first pass)
    tSegmSens SegmSens;
    tSimCoreSensorInst *GpuInst;                                // the assigned GPU program instance, null none
    int AddNormalVec, AddRadialVel, AddMaterialId, AddObjectId; // result fields asked for
    int DataReceived;                                           // 1: the last job's result has come (or no job ran yet)
    int MaxMsgSize;                                             // bytes, bound of this sensor's result message
    double TGPU_Calc;                                           // s, rendering time the program reports
    double TGPU_Total;                                          // s, wall-clock time from job start to result
    double JobStartTime;                                        // s, wall clock
    int nTooOld; // updates skipped in this run: the last result had not come
} tFSpaceSensorPriv;

extern tFSpaceSensorPriv *fspaceSensor;
extern int FSpaceSensorCountMax;

namespace fspace {

// The log name of sensor i: "Vehicle FSpaceSensor 0", "Trailer ...", "Trailer2 ...".
const char *msgName(int i);

// The GPU program's share, for the sensors that have PlusActive set.
void plusReset();                                     // no instance assigned
int plusRead(tInfos *inf, const char *prefix, int i); // after the standard keys; 0 or -1
void plusSetUp();                                     // result bounds and set-up message
void plusUpdate(int i);                               // a job per update

} // namespace fspace
