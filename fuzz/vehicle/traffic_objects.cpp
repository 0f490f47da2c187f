// Fuzz target: the traffic objects of a test run as a parameter file, read onto a fixed road and
// moved for a few cycles, then deleted.
#include "DataDict.h"
#include "EnvRecord.h"
#include "InfoParam.h"
#include "InfoUtils.h"
#include "ParamGet.h"
#include "Road.h"
#include "SimCore.h"
#include "TrafficPriv.h"
#include "quiet_log.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tRoad *road = nullptr;
    if (road == nullptr) {
        InfoParam_Init();
        quietLog();
        DDictInit();
        SimCore.DeltaT = 0.001;
        road = RoadNew();
        tInfos *def = InfoNew();
        const char *lines[] = {"FileIdent KVTRoad 4.5", "Straight 300", "Curve 50 90", "Straight 100", nullptr};
        InfoSetTxt(def, "Road.Definition", lines);
        RoadReadDefIs45Inf(road, def);
        InfoDelete(def);
        Env.Road = road;
        Traffic_Init();
    }
    tInfos *inf = InfoNew();
    if (InfoReadMem(nullptr, inf, reinterpret_cast<const char *>(data), size) == 0 &&
        iGetIntOpt(inf, "Traffic.N", 0) <= 20) {
        if (Traffic_New(inf, road) == 0)
            for (int k = 0; k < 200; k++)
                if (Traffic_Calc(0.001) < 0)
                    break;
        Traffic_Delete();
    }
    InfoDelete(inf);
    return 0;
}
