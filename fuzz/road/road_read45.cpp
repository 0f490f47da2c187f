// Fuzz target of the old text road format (identification, header and default lines, segments,
// profiles, widths and margins, bumps, meshes, curbs, OpenCRG and marker lines, tabbed lines),
// read as a file and then finished into a network.
#include "Road.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    FILE *fp = fmemopen(const_cast<uint8_t *>(data), size, "r");
    if (!fp)
        return 0;
    tRoad *road = RoadNew();
    tRoadTxtSource src{nullptr, fp, 0};
    if (RoadReadX(road, &src, nullptr) == 0 && RoadGetLinkCount(road) > 0)
        RoadBuilderFinish(road);
    fclose(fp);
    RoadDelete(road);
    return 0;
}
