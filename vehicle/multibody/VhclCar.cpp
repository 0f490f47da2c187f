// VhclCar.cpp — the variant Car: the rigid two-axle car, n = 10 (body x, y, z, roll, pitch, yaw,
// then the wheel travels of FL, FR, RL, RR); body part B moves with Fr1.
#include "VhclMV.h"

#include "MBCarTable.h"

namespace {

void buildCar(vq::mb::Model &m)
{
    vq::mb::carRigidTwoAxle(m);
}

} // namespace

VQ_CAR_VARIANT(Car, buildCar)
