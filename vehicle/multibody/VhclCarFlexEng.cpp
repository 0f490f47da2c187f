// VhclCarFlexEng.cpp — the variant CarFlexEng: the flexible two-axle car with an elastically mounted
// engine on part A, n = 17 (the rows of CarFlex, then the engine's translations along Fr1's axes
// and its rotations about x and the turned y). Every mount force acts with its reaction on the part
// that carries it, fifth mount and part B included. The engine's support torque acts on the engine
// alone: the powertrain hands part A its own share.
#include "VhclMV.h"

#include "MBCarTree.h"

namespace {

void buildCarFlexEng(vq::mbt::Model &m)
{
    using namespace vq::mbt;
    const int b = carFlexTwoAxle(m);
    const int eng = carMountedOn(m, car.Eng, 12, 0, b, false);
    addLoad(m, torqueOf(eng, eng, &car.SuppTrq[6], &car.SuppTrq[7], nullptr));
}

} // namespace

VQ_CAR_TREE_VARIANT(CarFlexEng, buildCarFlexEng)
