// Fuzz target: a RINEX navigation file as the GNSS receiver reads it: its leap seconds, its
// Klobuchar coefficients and the ephemerides of its satellites at a time inside the file's day,
// then the satellites computed from what was read.
#include "GNavSensor.h"
#include "quiet_log.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = false;
    if (!once) {
        quietLog();
        once = true;
    }
    static const std::string path = "/tmp/vq_fuzz_sensors_rinex_" + std::to_string(getpid()) + ".14n";
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp == nullptr)
        return 0;
    if (size > 0)
        fwrite(data, 1, size, fp);
    fclose(fp);
    static tGNavSensor sensor;
    static tgnavSensor priv;
    memset(static_cast<void *>(&sensor), 0, sizeof sensor);
    memset(static_cast<void *>(&priv), 0, sizeof priv);
    snprintf(sensor.RinexPath, sizeof sensor.RinexPath, "%s", path.c_str());
    sensor.GPSWeek = 1773;
    sensor.secsOfWeek = 302400;
    sensor.yday = 1;
    getLeapSecsfromRinex(&sensor);
    if (readEphemRinex(path.c_str(), sensor.GPSWeek, sensor.secsOfWeek, &priv) != 0)
        return 0;
    // What was read must not break the orbit computations either.
    const double receiver[3] = {4197489.0, 815909.0, 4717247.0};
    memcpy(sensor.ECEF, receiver, sizeof receiver);
    sensor.LLH = {0.8377580, 0.1919862, 500};
    sensor.UpdRate = 10;
    sensor.ElevationMask = 10;
    priv.CommonMode = priv.IonoModel = priv.TropoModel = 1;
    for (int prn = 1; prn <= GNav_nSat; prn++)
        if (priv.Sat[prn].Eph.PRN != 0)
            calcSat(prn, &sensor, &priv, sensor.secsOfWeek);
    return 0;
}
