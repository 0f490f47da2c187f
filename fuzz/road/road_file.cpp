// Fuzz target for the road file reader: the input is an infofile (a road file, or a test run with
// road keys) read with RoadReadInf, finished, written back with RoadWriteInf and read again from
// what was written. Files that the input names ("Road.FName") are not followed. Both networks
// must pass the integrity check, whether their reading succeeded or not.
#include "InfoUtils.h"
#include "RoadInternal.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tInfos *inf = InfoNew();
    if (!inf)
        return 0;
    tInfoErrMsg *errs = nullptr;
    if (InfoReadMem(&errs, inf, reinterpret_cast<const char *>(data), size) < 0) {
        InfoDelete(inf);
        return 0;
    }
    InfoDelKey(inf, "Road.FName");

    tRoad *road = RoadNew();
    int rv = road ? RoadReadInf(road, inf) : -1;
    if (road)
        roadlib::assertIntegrity(road, "after reading");
    if (road && rv == 0) {
        tInfos *written = InfoNew();
        RoadWriteInf(road, written, nullptr);
        tRoad *again = RoadNew();
        if (again) {
            RoadReadInf(again, written);
            roadlib::assertIntegrity(again, "after reading what was written");
            RoadDelete(again);
        }
        InfoDelete(written);
    }
    RoadDelete(road);
    InfoDelete(inf);
    return 0;
}
