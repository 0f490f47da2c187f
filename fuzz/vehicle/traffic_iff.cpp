// Fuzz target: a motion input file of traffic objects (a header of column names, rows of numbers),
// read with the time channel and two object channels, then evaluated at times around its end.
#include "InfoParam.h"
#include "InfoUtils.h"
#include "TrafficPriv.h"
#include "quiet_log.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = false;
    static tTrafficMotion motion;
    if (!once) {
        InfoParam_Init();
        Traffic_Init();
        quietLog();
        once = true;
    }
    static const std::string path = "/tmp/vq_fuzz_traffic_iff_" + std::to_string(getpid()) + ".txt";
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp == nullptr)
        return 0;
    if (size > 0)
        fwrite(data, 1, size, fp);
    fclose(fp);
    static const std::string keys = "#INFOFILE1.1 - Do not remove this line!\nTraffic.IFF.FName = " + path +
                                    "\nTraffic.IFF.Time.Name = t\nTraffic.0.IFF.Vel.Name = v\n"
                                    "Traffic.0.IFF.sRoad.Name = s\nTraffic.0.IFF.sRoad.Factor = 2\n";
    tInfos *inf = InfoNew();
    InfoReadMem(nullptr, inf, keys.c_str(), keys.size());
    motion = tTrafficMotion{};
    Traffic.nObjs = 1;
    traffic.ObjsPriv[0].Motion = &motion;
    if (Traffic_IFF_New(inf) == 0)
        for (int k = -2; k < 40; k++) {
            double v = 0;
            Traffic_IFF_ChEval(traffic_IFF.tEnd * k / 32.0, motion.IFFCh[1 + k % 2], &v);
        }
    Traffic_IFF_Delete();
    traffic.ObjsPriv[0].Motion = nullptr;
    Traffic.nObjs = 0;
    InfoDelete(inf);
    return 0;
}
