// RoadReadSensorObj.cpp - scenery and sensor objects of a road file: bridges, tunnels, guide
// posts, geometry rows, road paintings, sign plates, tree strips, road markings, traffic
// barriers and mounts with their traffic signs and lights.
#include "RoadFileInternal.h"

extern "C" {

int readBridge(tRoad *, tInfos *, const char *, int)
{
    return -1;
}

int readTunnel(tRoad *, tInfos *, const char *, int)
{
    return -1;
}

int readSensorObjects(tRoad *, tInfos *, const char *, int)
{
    return 0;
}

} // extern "C"
