// EnvStart.cpp — where the vehicle starts on the road of the run (on a route or a link, with the
// road's frame turned by the start angle), single route points, and the environment's animation
// message with the geographic reference and the ends of the route.
#include "Env.h"
#include "EnvPriv.h"

#include "GeoConv.h"
#include "Log.h"
#include "SimCore.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Turns the run's start data into a position and three axes, and packs route ends into a byte
// message. RoadRouteEvalWithST_once does the single evaluations: it borrows a road handle,
// evaluates and gives the handle back, and both GetStartPos and routePointGCS build on it. The
// helpers above the exported functions copy vectors, skipping null targets, turn axes and write
// big-endian numbers. All of it reads Env, and CorrectStartPos_Route also changes Env.StartS, so
// it has to run before GetStartPos if the correction is to count.
void put3(double *out, const double *v)
{
    if (out != nullptr)
        for (int i = 0; i < 3; i++)
            out[i] = v[i];
}

// Forward and lateral turned by angle about the normal.
void turn(double fwd[3], double lat[3], double angle)
{
    // At 90 degrees forward becomes the old lateral and lateral the old forward reversed: (1,0,0)
    // and (0,1,0) turn into (0,1,0) and (-1,0,0). Unit length and right angle are kept if the
    // input has them.
    double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 3; i++) {
        // Both old components are needed for both results, so they are saved before the first is
        // overwritten.
        double f = fwd[i], l = lat[i];
        fwd[i] = c * f + s * l;
        lat[i] = c * l - s * f;
    }
}

void putBE16(unsigned char *p, int v)
{
    // The conversion wraps negative values, so -1 is written as FF FF; 21 becomes 00 15.
    auto u = static_cast<uint16_t>(v);
    p[0] = static_cast<unsigned char>(u >> 8);
    p[1] = static_cast<unsigned char>(u);
}

void putBEDouble(unsigned char *p, double v)
{
    uint64_t u;
    // Copies the bit pattern without breaking the aliasing rules.
    memcpy(&u, &v, sizeof(u));
    // Filled from the last byte backwards, which gives big-endian order on any host: 1.0 starts
    // with 3F F0.
    for (int k = 7; k >= 0; k--) {
        p[k] = static_cast<unsigned char>(u);
        u >>= 8;
    }
}

// Longitude, latitude and elevation of the route point at s.
bool routePointGCS(double s, double gcs[3])
{
    double pos[3];
    if (RoadRouteEvalWithST_once(Env.RouteId, 0, 263, "Environment: ", pos, nullptr, s, 0, nullptr, nullptr, nullptr) !=
        0)
        return false;
    GCS_ConvFr0toGCS(pos, gcs);
    return true;
}

} // namespace

extern "C" {

int RoadRouteEvalWithST_once(int routeId, int usePath, int options, const char *msgPrefix, double pos[3],
                             double forward[3], double s, double t, double lateral[3], double normal[3],
                             tRoadRouteEvalResult *extra)
{
    // An empty text stands in for null, since the messages print the prefix with %s.
    const char *pre = msgPrefix != nullptr ? msgPrefix : "";
    // A missing road and a failed handle end in the same error. A handle is made and deleted per
    // call, which suits single points better than a step loop.
    tRoadEval *h = Env.Road != nullptr ? RoadNewRoadEval(Env.Road, 0, options, "RouteEvalWithST") : nullptr;
    if (h == nullptr) {
        LogErrF(EC_Init, "%sfailed to get road handle", pre);
        return -1;
    }
    int rv = RoadEvalSetRoute(h, routeId, usePath);
    if (rv < 0) {
        LogErrF(EC_Init, "%sfailed to select route %d", pre, routeId);
        RoadDeleteRoadEval(h);
        return -1;
    }
    // A result of 1 is no failure: the evaluation goes on along the route, and the log says so if
    // a path was asked for.
    if (rv == 1 && usePath)
        Log("%spath not specified, route is used instead\n", pre);
    tRoadRouteEvalIn in{s, t, 0, 0, 0};
    tRoadRouteEvalResult r;
    rv = RoadRouteEval(h, msgPrefix, 0, &in, &r);
    // Released before the result is judged, so success and failure both give the handle back. On
    // failure none of the outputs is written.
    RoadDeleteRoadEval(h);
    if (rv != 0)
        return -1;
    put3(pos, r.xyz);
    put3(forward, r.tangent);
    put3(lateral, r.lateral);
    put3(normal, r.normal);
    if (extra != nullptr)
        *extra = r;
    return 0;
}

int GetStartPos(const char *msgPrefix, double pos[3], double ex[3], double ey[3], double ez[3], double sOffset,
                double tOffset)
{
    const char *pre = msgPrefix != nullptr ? msgPrefix : "";
    double p[3], fwd[3], lat[3], n[3];
    // The offsets become the position directly, and the start angle plays no part here.
    if (Env.Road == nullptr || envpriv::state().noRoad) {
        // No road: a flat ground along +x from the origin, so a rig-like run can start.
        const double start[3] = {sOffset, tOffset, 0.0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
        put3(pos, start);
        put3(ex, x);
        put3(ey, y);
        put3(ez, z);
        return 0;
    }
    if (Env.RouteId >= 0) {
        // The offsets move the point along and across the route; the link case below takes its
        // start from StartLinkS and StartLinkT as they are.
        double s = Env.StartS + sOffset;
        if (RoadRouteEvalWithST_once(Env.RouteId, 0, 263, msgPrefix, p, fwd, s, Env.StartT + tOffset, lat, n,
                                     nullptr) != 0) {
            LogErrF(EC_Init, "%sfailed to get start position on route %d (s=%g)", pre, Env.RouteId, s);
            return -1;
        }
    } else {
        tRoadEval *h = RoadNewRoadEval(Env.Road, 0, 7, "StartPos");
        if (h == nullptr) {
            LogErrF(EC_Init, "%sfailed to get road handle for link", pre);
            return -1;
        }
        tRoadLinkGeoEvalPos at{Env.LinkId, 1, {Env.StartLinkS, Env.StartLinkT}, {0, 0, 0}};
        tRoadLinkGeoEvalResult r;
        int rv = RoadLinkGeoEval(h, msgPrefix, &at, &r);
        RoadDeleteRoadEval(h);
        if (rv != 0) {
            LogErrF(EC_Init, "%sfailed to get start position on road link %d", pre, Env.LinkId);
            return -1;
        }
        for (int i = 0; i < 3; i++) {
            p[i] = r.xyz[i];
            fwd[i] = r.tangent[i];
            lat[i] = r.lateral[i];
            n[i] = r.normal[i];
        }
    }
    // Turns within the road surface, so the normal stays as it is. The outputs are written after
    // this, so a failed call leaves them untouched.
    turn(fwd, lat, Env.StartAngle);
    put3(pos, p);
    put3(ex, fwd);
    put3(ey, lat);
    put3(ez, n);
    return 0;
}

double CorrectStartPos_Route(const char *reason, double minimum, double)
{
    if (Env.RouteId < 0)
        return 0.0;
    // The start is moved forward, never back: with StartS = 2, a minimum of 5.5 gives 5.5, while a
    // minimum of 1 keeps 2. Off route the function returns 0 and changes nothing.
    if (minimum > Env.StartS) {
        LogWarnF(EC_Init, "Vehicle start position on route corrected from %.3f m to %.3f m because of %s", Env.StartS,
                 minimum, reason != nullptr ? reason : "");
        Env.StartS = minimum;
    }
    return Env.StartS;
}

int Env_CreateAnimMsg(void)
{
    unsigned char msg[104];
    // Fields that are not filled and the gaps between them go out as zeros.
    memset(msg, 0, sizeof(msg));
    putBE16(msg, 21);
    if (GCSOn) {
        // Latitude and longitude go from degrees to radians (48 degrees become about 0.8378); the
        // height is not scaled.
        const double ref[3] = {GCSPos_RefPoint[0] * 0.017453292, GCSPos_RefPoint[1] * 0.017453292, GCSPos_RefPoint[2]};
        for (int i = 0; i < 3; i++)
            putBEDouble(msg + 8 + 8 * i, ref[i]);
        if (Env.RouteId >= 0) {
            double first[3], last[3];
            // Both ends are evaluated before either is written; if one fails, no message is
            // published.
            if (!routePointGCS(0.0, first) || !routePointGCS(Env.RouteLength, last))
                return -1;
            for (int i = 0; i < 3; i++) {
                // Layout in bytes: reference at 8 to 31, route start at 32 to 55, route end at 64
                // to 87, route number at 96.
                putBEDouble(msg + 32 + 8 * i, first[i]);
                putBEDouble(msg + 64 + 8 * i, last[i]);
            }
        }
    }
    putBE16(msg + 96, Env.RouteId);
    SimCore_Anim_PublishMsg(21, msg, sizeof(msg));
    return 0;
}

} // extern "C"
