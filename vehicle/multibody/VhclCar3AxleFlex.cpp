// VhclCar3AxleFlex.cpp — the variant Car3AxleFlex: the flexible body on three axles, n = 24 (body x,
// y, z, roll, pitch, yaw; the joint angles of part B about x and the turned y; the wheel travels of
// FL, FR on part A and of RL, RR, RL2, RR2 on part B; five rows of the cab along and about Fr1's
// axes, five of the platform along and about Fr1B's). Both mounted bodies are always in the
// equations; one not in use keeps its placeholder mass.
#include "VhclMV.h"

#include "MBCarTree.h"

namespace {

void buildCar3AxleFlex(vq::mbt::Model &m)
{
    using namespace vq::mbt;
    carFree(m);
    const int b = carFlexB(m);
    const int front[2] = {0, 1}, rear[4] = {2, 3, 4, 5};
    carWheelsOn(m, front, 2, 8, 0);
    carWheelsOn(m, rear, 4, 10, b);
    carPartsMassesAndLoads(m, b);
    carMountedOn(m, car.Cab, 14, 0, b, true);
    carMountedOn(m, car.Plf, 19, b, b, true);
}

} // namespace

VQ_CAR_TREE_VARIANT(Car3AxleFlex, buildCar3AxleFlex)
