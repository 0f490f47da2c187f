// VhclCarEng.cpp — the variant CarEng: the rigid two-axle car with an elastically mounted engine,
// n = 15 (the rows of the variant Car, then the engine's translations x, y, z along the body's axes
// and its rotations about x and the turned y axis). The engine's support torque acts on the engine
// alone, without a reaction.
#include "VhclMV.h"

#include "MBCarTable.h"

using namespace vq::mb;

namespace {

Variant variant;

Variant &engVariant()
{
    if (!variant.built) {
        Model &m = variant.model;
        carBody(m);
        const int fr1B = carFr1BRigid(m);
        const int wheels[4] = {0, 1, 2, 3};
        carWheels(m, wheels, 4, 6, 0);
        carBodyMassesAndLoads(m, fr1B);
        const int eng = carMounted(m, car.Eng, 10, fr1B, false);
        addLoad(m, torqueOf(eng, eng, &car.SuppTrq[6], &car.SuppTrq[7], nullptr));
        addZero(m, 13, 10);   // engine roll against its translation along the body's x axis
        variant.built = true;
    }
    return variant;
}

} // namespace

extern "C" {

void Vhcl_CarEng_MV_Kin_Calc(void)
{
    Variant &v = engVariant();
    kinematics(v.model, v.state);
}

void Vhcl_CarEng_MV_Dyn_Calc(void)
{
    Variant &v = engVariant();
    dynamics(v.model, v.state);
}

void Vhcl_CarEng_MV_Fr1_Tr2Fr0_Calc(void)
{
    rootOrientation(engVariant().model);
}

void Vhcl_CarEng_Log_AnB(const char *title)
{
    logAnB(engVariant().model, title);
}

} // extern "C"
