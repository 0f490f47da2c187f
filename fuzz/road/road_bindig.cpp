// Fuzz target of the binary digitised-road reader (header checks, tags, blocks, point kinds,
// thinning).
#include "road_extfile.h"

namespace {

// The reader succeeds for a file without points; its caller refuses such a file.
int readPoints(tRoad *road, FILE *fp, tRoadExtFile *rec)
{
    int rv = roadReadBinDigFile(road, fp, rec);
    return rv == 0 && rec->nPoints == 0 ? 1 : rv;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzExtFileReader(data, size, readPoints);
}
