// RoadFileOld.cpp - the older road forms as far as the current reader needs them: a 5.x file is
// read with its positions as they stand (their conversion to 6.0 lengths comes with the 5.x
// converter), and a road defined inside a test run in the old text format is refused until that
// reader exists.
#include "RoadFileInternal.h"

using namespace roadfile;

extern "C" {

void road50Combat(tRoad *road)
{
    if (!road)
        return;
    roadMsg(road, 0, "Updating File: from version %d.%d to version %d.%d", road->fileVersion[0],
            road->fileVersion[1], 6, 0);
}

int RoadReadDefIs45Inf(tRoad *road, tInfos *inf)
{
    if (!road || !inf)
        return -1;
    if (InfoKeyKind(inf, "Road.Definition") == 0)
        return roadErrMsg(road, -1, "test run holds no road: neither 'Road.FName', 'Road.FileIdent' nor "
                                    "'Road.Definition' is given");
    return roadErrMsg(road, -1, "road in the old text format ('Road.Definition') is not readable yet");
}

} // extern "C"
