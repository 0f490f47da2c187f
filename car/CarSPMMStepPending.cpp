// CarSPMMStepPending.cpp — placeholder of the rig step until the rig's step and plates are merged.
#include "CarSPMMRig.h"

#include "Env.h"

extern "C" void Vehicle_SPMM_Calc(const tSPMMDemand *) {}

tRoad *vq::spmm::rigRoad()
{
    return Env.Road;
}
