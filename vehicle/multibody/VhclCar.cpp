// VhclCar.cpp — the variant Car: the rigid two-axle car, n = 10 (body x, y, z, roll, pitch, yaw,
// then the wheel travels of FL, FR, RL, RR); body part B moves with Fr1.
#include "VhclMV.h"

#include "MBCarTree.h"

namespace {

void buildCar(vq::mbt::Model &m)
{
    vq::mbt::carRigidTwoAxle(m);
}

} // namespace

VQ_CAR_TREE_VARIANT(Car, buildCar)
