// VhclCar4AxleFlex.cpp — the variant Car4AxleFlex: the flexible body on four axles, n = 26, the
// largest car system (body x, y, z, roll, pitch, yaw; the joint angles of part B; the wheel travels
// in the wheel numbers' order FL, FR, RL, RR, RL2, RR2, FL2, FR2: both front axles ride on part A,
// both rear axles on part B; five rows of the cab on part A, five of the platform on part B).
#include "VhclMV.h"

#include "MBCarTree.h"

namespace {

void buildCar4AxleFlex(vq::mbt::Model &m)
{
    using namespace vq::mbt;
    carFree(m);
    const int b = carFlexB(m);
    const int front[2] = {0, 1}, rear[4] = {2, 3, 4, 5}, front2[2] = {6, 7};
    carWheelsOn(m, front, 2, 8, 0);
    carWheelsOn(m, rear, 4, 10, b);
    carWheelsOn(m, front2, 2, 14, 0);
    carPartsMassesAndLoads(m, b);
    carMountedOn(m, car.Cab, 16, 0, b, true);
    carMountedOn(m, car.Plf, 21, b, b, true);
}

} // namespace

VQ_CAR_TREE_VARIANT(Car4AxleFlex, buildCar4AxleFlex)
