// VhclCarCab.cpp — the variant CarCab: the rigid two-axle car with an elastically mounted cab and
// platform, n = 20 (the rows of the variant Car, then five of the cab and five of the platform, each
// its translations along the body's axes and its rotations about x and the turned y axis). Both
// mounted bodies are always in the equations; one not in use keeps its placeholder mass.
#include "VhclMV.h"

#include "MBCarTree.h"

namespace {

void buildCarCab(vq::mbt::Model &m)
{
    using namespace vq::mbt;
    const int b = carRigidTwoAxle(m);
    carMountedOn(m, car.Cab, 10, 0, b, true);
    carMountedOn(m, car.Plf, 15, 0, b, true);
    carRiding(m, car.Eng); // an engine beside a cab rides on the body at its joint
}

} // namespace

VQ_CAR_TREE_VARIANT(CarCab, buildCarCab)
