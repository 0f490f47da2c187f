// VhclCar.cpp — the variant Car: the rigid two-axle car, n = 10 (body x, y, z, roll, pitch, yaw,
// then the wheel travels of FL, FR, RL, RR); body part B moves with Fr1.
#include "VhclMV.h"

#include "MBCarTable.h"

using namespace vq::mb;

namespace {

Variant variant;

Variant &carVariant()
{
    if (!variant.built) {
        Model &m = variant.model;
        carBody(m);
        const int fr1B = carFr1BRigid(m);
        const int wheels[4] = {0, 1, 2, 3};
        carWheels(m, wheels, 4, 6, 0);
        carBodyMassesAndLoads(m, fr1B);
        variant.built = true;
    }
    return variant;
}

} // namespace

extern "C" {

void Vhcl_Car_MV_Kin_Calc(void)
{
    Variant &v = carVariant();
    kinematics(v.model, v.state);
}

void Vhcl_Car_MV_Dyn_Calc(void)
{
    Variant &v = carVariant();
    dynamics(v.model, v.state);
}

void Vhcl_Car_MV_Fr1_Tr2Fr0_Calc(void)
{
    rootOrientation(carVariant().model);
}

void Vhcl_Car_Log_AnB(const char *title)
{
    logAnB(carVariant().model, title);
}

} // extern "C"
