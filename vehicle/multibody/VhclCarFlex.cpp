// VhclCarFlex.cpp — the variant CarFlex: the flexible two-axle car, n = 12 (body x, y, z, roll,
// pitch, yaw, the joint angles of part B about x and the turned y, then the wheel travels of FL,
// FR, RL, RR; the rear carriers ride on part B).
#include "VhclMV.h"

#include "MBCarTree.h"

namespace {

void buildCarFlex(vq::mbt::Model &m)
{
    vq::mbt::carFlexTwoAxle(m);
}

} // namespace

VQ_CAR_TREE_VARIANT(CarFlex, buildCarFlex)
