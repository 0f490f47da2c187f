// DriverRoad.cpp — the road as the driver library sees it: five callbacks answering on the test
// run's road and route and on the driver's own evaluation handle (route length, closed course,
// widths, the route point at (s, t), and the environment of speed regions, measured speeds and
// pylons). The arrays of the environment are handed over to the library, which frees them.
#include "DriverPriv.h"

#include "Env.h"
#include "ExtInp.h"
#include "Log.h"
#include "RoadEval.h"
#include "RoadMarkerSearch.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char *kEnvName = "Driver_RoadEnv";
constexpr int kChunk = 100; // speed entries are allocated in steps of this many
constexpr int kChVelocity = 13, kChDist = 56, kChSRoute = 57;

double limitOf(double speed)
{
    return speed < 0 ? 999.0 : speed;
}

// The route's speed regions from s = 0 on, one (start, speed) pair each, into the environment
// record. 0, or -1 after a logged error (nothing is handed over then).
int speedRegions(tKVTDrvRoadEnv *env, double length)
{
    env->nSpeedLim = 0;
    env->SpeedLim = nullptr;
    tRoadSpeedEval *h = RoadRouteGetSpeedEval(Env.Road, Env.RouteId, kEnvName, length);
    if (h == nullptr) {
        LogErrF(EC_Init, "%s: Failed to get road handle for marker 'speed'", kEnvName);
        return -1;
    }
    tRoadSpeedLimit out[3];
    int n = RoadRouteGetSpeed(h, out, 0.0);
    const char *error = n < 0    ? "%s: RoadRouteGetSpeed returned error"
                        : n == 0 ? "%s: RoadRouteGetSpeed not found any speed regions"
                                 : nullptr;
    int cap = 0, count = 0;
    double(*list)[2] = nullptr;
    auto add = [&](double s, double speed) {
        if (count == cap) {
            auto *grown = static_cast<double(*)[2]>(realloc(list, sizeof(double[2]) * (size_t)(cap + kChunk)));
            if (grown == nullptr)
                return false;
            list = grown;
            cap += kChunk;
        }
        list[count][0] = s;
        list[count][1] = limitOf(speed);
        count++;
        return true;
    };
    if (error == nullptr && !(n == 1 && out[0].speed < 0)) {
        bool ok = add(out[0].s, out[0].speed);
        double last = out[0].s;
        while (ok && n >= 2) {
            // Regions follow each other along the route; one that does not lie ahead (a closed
            // route starting over) ends the walk.
            if (!(out[1].s > last) || out[1].s >= length)
                break;
            ok = add(out[1].s, out[1].speed);
            last = out[1].s;
            if (!ok)
                break;
            n = RoadRouteGetSpeed(h, out, last + 0.001);
            if (n < 0)
                error = "%s: RoadRouteGetSpeed returned error (II)";
            else if (n == 0)
                error = "%s: RoadRouteGetSpeed not found any speed regions (II)";
            if (error != nullptr)
                break;
        }
        if (!ok)
            error = "%s: Failed to allocate velocity sign array";
    }
    RoadRouteDeleteSpeedEval(h);
    if (error != nullptr) {
        LogErrF(EC_Init, error, kEnvName);
        free(list);
        return -1;
    }
    env->nSpeedLim = count;
    env->SpeedLim = list;
    return 0;
}

// The measured speed over the route of a distance-based input file.
void measuredProfile(tKVTDrvRoadEnv *env)
{
    env->nVelExt = 0;
    env->VelExt = nullptr;
    if (!ExtInp_File_Enabled || ExtInp_File_RefCh != kChDist || !ExtInp_File_ChannelExist(kChVelocity))
        return;
    int n = 0;
    double *s = ExtInp_File_GetChVector(kChSRoute, &n);
    double *v = ExtInp_File_GetChVector(kChVelocity, nullptr);
    if (n > 0 && s != nullptr && v != nullptr) {
        env->VelExt = static_cast<double(*)[2]>(malloc(sizeof(double[2]) * (size_t)n));
        if (env->VelExt != nullptr) {
            for (int i = 0; i < n; i++) {
                env->VelExt[i][0] = s[i];
                env->VelExt[i][1] = v[i];
            }
            env->nVelExt = n;
        }
        if (!ExtInp_File_ConsiderRoadSigns) {
            free(env->SpeedLim);
            env->SpeedLim = nullptr;
            env->nSpeedLim = 0;
        }
    }
    free(s);
    free(v);
}

void pylons(tKVTDrvRoadEnv *env)
{
    env->nPylon = 0;
    env->Pylon = nullptr;
    tRoadMarkerInfo *list = nullptr;
    const int n = RoadGetAllMarker(Env.Road, Env.RouteId, 1u << 2, &list);
    if (n > 0 && list != nullptr) {
        env->Pylon = static_cast<tKVTDrvPylon *>(malloc(sizeof(tKVTDrvPylon) * (size_t)n));
        if (env->Pylon != nullptr) {
            for (int i = 0; i < n; i++) {
                double first = 0.0;
                if (list[i].params != nullptr)
                    memcpy(&first, list[i].params, sizeof first);
                env->Pylon[i] = {list[i].x, list[i].y, list[i].z, list[i].sStart, first};
            }
            env->nPylon = n;
        }
    }
    free(list);
}

} // namespace

extern "C" {

float Driver_RoadRouteLength(void)
{
    if (Env.Road == nullptr)
        return 0.0f;
    return (float)(RoadRouteGetLength(Env.Road, Env.RouteId) - 0.01);
}

int Driver_RoadRouteClosed(double *lapStart, double *lapLength)
{
    if (Env.Road == nullptr)
        return -21;
    return RoadRouteClosed(Env.Road, Env.RouteId, lapStart, lapLength);
}

int Driver_RoadRouteGetWidth(double out[2], double s)
{
    if (driver.RoadEval == nullptr)
        return -1;
    return RoadRouteGetWidth(driver.RoadEval, out, s);
}

int Driver_RoadRouteEvalST(double out[9], double s, double t)
{
    if (driver.RoadEval == nullptr)
        return -1;
    tRoadRouteEvalIn in{s, t, 0, 0, 0};
    tRoadRouteEvalResult r{};
    if (RoadRouteEval(driver.RoadEval, "Driver_RoadRouteEvalST: ", 0, &in, &r) != 0)
        return -1;
    const double v[9] = {r.xyz[0],  r.xyz[1], r.xyz[2],    r.slope,     r.camber,
                         r.curveXY, r.curveZ, r.widthLeft, r.widthRight};
    memcpy(out, v, sizeof v);
    return 0;
}

int Driver_RoadEnv(tKVTDrvRoadEnv *env, double length)
{
    if (env == nullptr)
        return -1;
    *env = tKVTDrvRoadEnv{};
    if (speedRegions(env, length) != 0)
        return -1;
    measuredProfile(env);
    pylons(env);
    return 0;
}

} // extern "C"
