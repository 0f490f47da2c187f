// VhclRoad.cpp — the vehicle shell's way to the road: evaluation handles on the environment's road
// for the tires, and the start point of a reconfigured run on the road or on the vehicle's route.
#include "VehiclePriv.h"

#include "EnvRecord.h"
#include "Log.h"
#include "RoadEval.h"

#include <cstring>

namespace vq::vehicle {

tRoadEval *newRoadEval(int bumpMask, int outMask, const char *name)
{
    return RoadNewRoadEval(Env.Road, bumpMask, outMask, name);
}

void deleteRoadEval(tRoadEval *eval)
{
    RoadDeleteRoadEval(eval);
}

int reconfigStartOnRoad(const char *msgPrefix, const double pos[3], int routeId, double point[3], double *s,
                        double dir[3])
{
    tRoadEval *h = RoadNewRoadEval(Env.Road, 0, ROAD_EVAL_TANGENT, nullptr);
    if (h == nullptr) {
        LogErrF(EC_Init, "%sfailed to get road handle", msgPrefix);
        return -1;
    }
    int found = 0;
    if (routeId < 0) {
        tRoadGeoEvalResult res;
        if (RoadGeoEval(h, nullptr, pos, &res) == 0) {
            memcpy(point, res.xyz, sizeof res.xyz);
            found = 1;
        }
    } else if (RoadEvalSetRoute(h, routeId, 0) < 0) {
        LogErrF(EC_Init, "%sfailed to select route %d", msgPrefix, routeId);
        RoadDeleteRoadEval(h);
        return -1;
    } else {
        tRoadRouteEvalIn in{};
        in.x = pos[0];
        in.y = pos[1];
        in.z = pos[2];
        tRoadRouteEvalResult res;
        if (RoadRouteEval(h, nullptr, 1, &in, &res) == 0) {
            memcpy(point, res.xyz, sizeof res.xyz);
            memcpy(dir, res.tangent, sizeof res.tangent);
            *s = res.st[0];
            found = 1;
        }
    }
    RoadDeleteRoadEval(h);
    return found;
}

} // namespace vq::vehicle
