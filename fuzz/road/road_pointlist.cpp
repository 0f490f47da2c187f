// Fuzz target of the text point-list reader (header, columns, numbers, thinning, series).
#include "road_extfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzExtFileReader(data, size, readAsciiDigFile);
}
