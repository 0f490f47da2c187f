// VhclCar3Axle.cpp — the variant Car3Axle: the rigid body on three axles, n = 22 (body x, y, z, roll,
// pitch, yaw; the wheel travels of FL, FR, RL, RR, RL2, RR2; then five rows of the cab and five of
// the platform, each its translations along Fr1's axes and its rotations about x and the turned y).
// Both mounted bodies are always in the equations; one not in use keeps its placeholder mass. Part
// B moves with Fr1, so everything it carries hangs on Fr1 directly.
#include "VhclMV.h"

#include "MBCarTree.h"

namespace {

void buildCar3Axle(vq::mbt::Model &m)
{
    using namespace vq::mbt;
    carFree(m);
    const int wheels[6] = {0, 1, 2, 3, 4, 5};
    carWheelsOn(m, wheels, 6, 6, 0);
    carPartsMassesAndLoads(m, 0);
    carMountedOn(m, car.Cab, 12, 0, 0, true);
    carMountedOn(m, car.Plf, 17, 0, 0, true);
}

} // namespace

VQ_CAR_TREE_VARIANT_RIGID(Car3Axle, buildCar3Axle)
