// VhclCarEng.cpp — the variant CarEng: the rigid two-axle car with an elastically mounted engine,
// n = 15 (the rows of the variant Car, then the engine's translations x, y, z along the body's axes
// and its rotations about x and the turned y axis). The engine's support torque acts on the engine
// alone, without a reaction.
#include "VhclMV.h"

#include "MBCarTree.h"

namespace {

void buildCarEng(vq::mbt::Model &m)
{
    using namespace vq::mbt;
    const int b = carRigidTwoAxle(m);
    const int eng = carMountedOn(m, car.Eng, 10, 0, b, false);
    addLoad(m, torqueOf(eng, eng, &car.SuppTrq[6], &car.SuppTrq[7], nullptr));
    addZero(m, 13, 10); // engine roll against its translation along the body's x axis
}

} // namespace

VQ_CAR_TREE_VARIANT(CarEng, buildCarEng)
