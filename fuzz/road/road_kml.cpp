// Fuzz target of the KML line-string reader: read as XML and, when that fails, by its words
// (placemarks, coordinates, the geo reference its first point sets).
#include "road_extfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzExtFileReader(data, size, readKMLFile);
}
