// Fuzz target of the OpenCRG reader (header sections, channel definitions, options, includes,
// formatted and binary data, the reduction to points, elevation and grid).
#include "road_extfile.h"
#include "RoadCRG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzExtFileReader(data, size, readCRGFile);
}
