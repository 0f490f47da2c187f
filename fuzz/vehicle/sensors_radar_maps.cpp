// Fuzz target: an RCS map or antenna gain map file as the radar reads it: the parameter file is
// parsed, both readers take it with their checks, and whatever map they build is evaluated over
// and beyond its axes.
#include "LinMap.h"
#include "LinMap2D.h"
#include "InfoUtils.h"
#include "RadarSensorPriv.h"
#include "quiet_log.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = false;
    if (!once) {
        quietLog();
        once = true;
    }
    tInfos *inf = InfoNew();
    if (InfoReadMem(nullptr, inf, reinterpret_cast<const char *>(data), size) != 0) {
        InfoDelete(inf);
        return 0;
    }
    tRCSMap rcs{};
    if (radar::loadRCSMap(inf, "Car", &rcs) == 0) {
        for (double a = -7; a <= 7; a += 0.5)
            if (!std::isfinite(LMEval(rcs.map, a)))
                abort(); // the reader lets no non-finite table through
        LMDelete(rcs.map);
    }
    tRadarSensor sensor;
    memset(static_cast<void *>(&sensor), 0, sizeof sensor);
    if (radar::loadGainMap(inf, &sensor) == 0) {
        for (double a = -2; a <= 2; a += 0.25)
            for (double e = -1; e <= 1; e += 0.25)
                if (!std::isfinite(LM2DEval(sensor.GainMap, a, e)))
                    abort();
        LM2DDelete(sensor.GainMap);
    }
    InfoDelete(inf);
    return 0;
}
