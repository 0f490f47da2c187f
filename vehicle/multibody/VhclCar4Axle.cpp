// VhclCar4Axle.cpp — the variant Car4Axle: the rigid body on four axles, n = 24 (body x, y, z, roll,
// pitch, yaw; the wheel travels of FL, FR, RL, RR, RL2, RR2, FL2, FR2, the wheel numbers' order and
// not the axles' from front to back; then five rows of the cab and five of the platform along and
// about Fr1's axes). Both mounted bodies are always in the equations; part B moves with Fr1.
#include "VhclMV.h"

#include "MBCarTree.h"

namespace {

void buildCar4Axle(vq::mbt::Model &m)
{
    using namespace vq::mbt;
    carFree(m);
    const int wheels[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    carWheelsOn(m, wheels, 8, 6, 0);
    carPartsMassesAndLoads(m, 0);
    carMountedOn(m, car.Cab, 14, 0, 0, true);
    carMountedOn(m, car.Plf, 19, 0, 0, true);
}

} // namespace

VQ_CAR_TREE_VARIANT_RIGID(Car4Axle, buildCar4Axle)
