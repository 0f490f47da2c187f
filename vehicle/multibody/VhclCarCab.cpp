// VhclCarCab.cpp — the variant CarCab: the rigid two-axle car with an elastically mounted cab and
// platform, n = 20 (the rows of the variant Car, then five of the cab and five of the platform, each
// its translations along the body's axes and its rotations about x and the turned y axis). Both
// mounted bodies are always in the equations; one not in use keeps its placeholder mass.
#include "VhclMV.h"

#include "MBCarTable.h"

namespace {

void buildCarCab(vq::mb::Model &m)
{
    using namespace vq::mb;
    const int fr1B = carRigidTwoAxle(m);
    carMounted(m, car.Cab, 10, fr1B, true);
    carMounted(m, car.Plf, 15, fr1B, true);
    carRigidMount(m, car.Eng);   // an engine beside a cab rides on the body at its joint
}

} // namespace

VQ_CAR_VARIANT(CarCab, buildCarCab)
