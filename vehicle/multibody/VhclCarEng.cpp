// VhclCarEng.cpp — the variant CarEng: the rigid two-axle car with an elastically mounted engine,
// n = 15 (the rows of the variant Car, then the engine's translations x, y, z along the body's axes
// and its rotations about x and the turned y axis). The engine's support torque acts on the engine
// alone, without a reaction.
#include "VhclMV.h"

#include "MBCarTable.h"

namespace {

void buildCarEng(vq::mb::Model &m)
{
    using namespace vq::mb;
    const int fr1B = carRigidTwoAxle(m);
    const int eng = carMounted(m, car.Eng, 10, fr1B, false);
    addLoad(m, torqueOf(eng, eng, &car.SuppTrq[6], &car.SuppTrq[7], nullptr));
    addZero(m, 13, 10);   // engine roll against its translation along the body's x axis
}

} // namespace

VQ_CAR_VARIANT(CarEng, buildCarEng)
