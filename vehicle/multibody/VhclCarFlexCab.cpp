// VhclCarFlexCab.cpp — the variant CarFlexCab: the flexible two-axle car with an elastically mounted
// cab on part A and platform on part B, n = 22 (the rows of CarFlex, then five of the cab along and
// about Fr1's axes and five of the platform along and about Fr1B's). Both mounted bodies are always
// in the equations; one not in use keeps its placeholder mass.
#include "VhclMV.h"

#include "MBCarTree.h"

namespace {

void buildCarFlexCab(vq::mbt::Model &m)
{
    using namespace vq::mbt;
    const int b = carFlexTwoAxle(m);
    carMountedOn(m, car.Cab, 12, 0, b, true);
    carMountedOn(m, car.Plf, 17, b, b, true);
    carRiding(m, car.Eng); // an engine beside a cab rides on the body at its joint
}

} // namespace

VQ_CAR_TREE_VARIANT(CarFlexCab, buildCarFlexCab)
