// Fuzz target of the KML line-string reader (tokens, placemarks, coordinates, geo reference).
#include "road_extfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzExtFileReader(data, size, readKMLFile);
}
