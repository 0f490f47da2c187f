// RadarSensorPriv.h — what the radar's set-up and its detection share: the private record parallel
// to RadarSensor with its scheduling, object list, filters and output slots, the noise filters and
// the random draws of the one generator.
#pragma once

#include "RadarSensor.h"

#include <cstdint>
#include <vector>

// Noise and averaging filter of one quantity of one object.
typedef struct tRadFilter {
    double Window[20];
    double Next, Prev; // random offsets
    int Count;
    int Length; // always 10
    int ObjId;  // -1 none
} tRadFilter;

enum { RadFilter_PerObj = 5, RadFilter_Len = 10 };

// An object in view as the occlusion test reads it: its extreme angles and its vertical offset.
typedef struct tRadOccl {
    tRadObj *Obj;
    double MinAz, MaxAz, MinEl, MaxEl; // rad
    double zOff;                       // m
} tRadOccl;

typedef struct tRadarSensorPriv {
    tRadObj **ObjList; // the objects of the current sensor cycle (owned)
    int ListLen;
    int ListCap;       // traffic objects at the start: the records' count
    tRadObj **SortBuf; // scratch of the sort, ListCap long (owned)
    tRadOccl *Occl;    // scratch of the occlusion test, ListCap long (owned)
    int nObj;          // active objects counted by the last sensor cycle
    double WaveLength; // m
    int Index;
    int Colour;             // 0 none, 1 Cyan .. 8 Magenta
    struct tRoadEval *Eval; // owned
    int CycleTime;          // ms
    int CycleCounter;
    int nCycle; // cycles per sensor cycle
    int StartOffsetCycles;
    int LatencyCycles;
    tRadFilter *Filters;     // RadFilter_PerObj per traffic object (owned)
    tRadFilter **FilterList; // parallel to ObjList (owned)
    int *SlotTable;          // MaxNumObj: -1 free, 1 in use (owned)
} tRadarSensorPriv;

extern tRadarSensorPriv *radarSensor;
extern int RadarCountMax;
extern const float erfcinvPFA[11];

namespace radar {

// A uniform number in [0, 1] of the radars' generator.
double uniform();
double normal(); // standard normal, polar method
double reducePrecisionNormal(double value, double accuracy);
double reducePrecisionRayleigh(double valueDb);
double filterGradient(tRadFilter *block, int idx, int objId, double value, double accuracy);
double filterMovAverage(tRadFilter *block, int idx, int objId, double value);
void restartFilters(tRadFilter *block);

// The map files, located in the project's sensor data and read with their checks: 0, or -1 after
// the messages. For the fuzz target and the tests as well as for the set-up.
int loadRCSMap(struct tInfos *inf, const char *className, tRCSMap *out);
int loadGainMap(struct tInfos *inf, tRadarSensor *s);

// The animation message of the radars with a colour as it goes to the animation clients.
std::vector<uint8_t> configMsg();

} // namespace radar
