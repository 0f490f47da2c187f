// RoadFileOld.cpp - the older road forms as far as the current reader needs them: a 5.x file is
// read with its positions and sign names as they stand (their conversion comes with the 5.x
// converter), sign names renamed since 6.0 are brought up to date, and a road defined inside a
// test run in the old text format is refused until that reader exists.
#include "RoadFileInternal.h"

#include <cstring>

namespace {

// Sign type names renamed since the first 6.0 files.
const char *const renamedFrom[] = {"KVTLogo_2S", "MotorCycle", "GiveWay_supp", "EnvironmentZone2", "EnvironmentZone3"};
const char *const renamedTo[] = {"KVTLogo2S", "Motorcycle", "GiveWay+", "EnvironmentZone+1", "EnvironmentZone+2"};

// The first old name equal to the text gives a copy of its new name in its place.
void renameSign(char **name)
{
    if (!*name)
        return;
    for (size_t i = 0; i < sizeof(renamedFrom) / sizeof(renamedFrom[0]); ++i)
        if (strcmp(*name, renamedFrom[i]) == 0) {
            if (char *copy = roadStrDup(renamedTo[i]))
                *name = copy;
            return;
        }
}

} // namespace

using namespace roadfile;

extern "C" {

void road50Combat(tRoad *road)
{
    if (!road)
        return;
    roadMsg(road, 0, "Updating File: from version %d.%d to version %d.%d", road->fileVersion[0],
            road->fileVersion[1], 6, 0);
}

int roadTrfSignCombat(tRoad *, tRoadTrafficSign *)
{
    return 0;
}

// The replaced names are the caller's; the copies put in their place are the caller's to free too.
int roadTrfSignCombat2(tRoad *, tRoadTrafficSign *sign)
{
    if (!sign)
        return 0;
    renameSign(&sign->type);
    renameSign(&sign->Suppl0.type);
    renameSign(&sign->Suppl1.type);
    return 0;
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
