// RoadReadInf.cpp - least form of the road file reader: road files cannot be read yet, so every
// road a test run names is refused with an error in the road's error list. The reader of the
// current road file format replaces this file.
#include "RoadFile.h"
#include "Road.h"

extern "C" {

int RoadReadInf(tRoad *road, tInfos *)
{
    if (!road)
        return -1;
    return roadErrMsg(road, -35, "Reading road: road files not readable yet");
}

} // extern "C"
