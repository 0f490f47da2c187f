// VhclRoad.cpp — the vehicle shell's way to the road: evaluation handles for the tires and the
// start point of a reconfigured run. The road library cannot evaluate a road yet, so tires get no
// road handle (no road contact) and a reconfigured run keeps its start point off the road.
#include "VehiclePriv.h"

namespace vq::vehicle {

bool roadEvaluationBuilt()
{
    return false;
}

tRoadEval *newRoadEval(int, int, const char *)
{
    return nullptr;
}

void deleteRoadEval(tRoadEval *)
{
}

int reconfigStartOnRoad(const char *, const double *, int, double *, double *, double *)
{
    return 0;
}

} // namespace vq::vehicle
