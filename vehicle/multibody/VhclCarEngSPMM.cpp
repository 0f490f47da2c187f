// VhclCarEngSPMM.cpp — the variant CarEngSPMM of the suspension-parameter rig: CarSPMM with the
// elastically mounted engine, n = 9 (the four wheel travels, then the engine's translations x, y, z
// along the body's axes and its rotations about x and the turned y). The engine's 5 x 5 block is
// full, the wheel rows hold their diagonal alone; the engine's support torque acts on the engine
// alone, as in CarEng.
#include "VhclMV.h"

#include "MBCarRig.h"

namespace {

void buildCarEngSPMM(vq::mbt::Model &m, vq::mbt::RigBodyMotion &b)
{
    using namespace vq::mbt;
    carRigTwoAxle(m, b);
    const int eng = carMountedOn(m, car.Eng, 4, 0, 0, false);
    addLoad(m, torqueOf(eng, eng, &car.SuppTrq[6], &car.SuppTrq[7], nullptr));
    addZero(m, 7, 4); // engine roll against its translation along the body's x axis
}

} // namespace

VQ_CAR_RIG_VARIANT(CarEngSPMM, buildCarEngSPMM)
