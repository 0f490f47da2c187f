// VhclCarCab.cpp — the variant CarCab: the rigid two-axle car with an elastically mounted cab and
// platform, n = 20 (the rows of the variant Car, then five of the cab and five of the platform, each
// its translations along the body's axes and its rotations about x and the turned y axis). Both
// mounted bodies are always in the equations; one not in use keeps its placeholder mass.
#include "VhclMV.h"

#include "MBCarTable.h"

using namespace vq::mb;

namespace {

Variant variant;

Variant &cabVariant()
{
    if (!variant.built) {
        Model &m = variant.model;
        carBody(m);
        const int fr1B = carFr1BRigid(m);
        const int wheels[4] = {0, 1, 2, 3};
        carWheels(m, wheels, 4, 6, 0);
        carBodyMassesAndLoads(m, fr1B);
        carMounted(m, car.Cab, 10, fr1B, true);
        carMounted(m, car.Plf, 15, fr1B, true);
        carRigidMount(m, car.Eng);   // an engine beside a cab rides on the body at its joint
        variant.built = true;
    }
    return variant;
}

} // namespace

extern "C" {

void Vhcl_CarCab_MV_Kin_Calc(void)
{
    Variant &v = cabVariant();
    kinematics(v.model, v.state);
}

void Vhcl_CarCab_MV_Dyn_Calc(void)
{
    Variant &v = cabVariant();
    dynamics(v.model, v.state);
}

void Vhcl_CarCab_MV_Fr1_Tr2Fr0_Calc(void)
{
    rootOrientation(cabVariant().model);
}

void Vhcl_CarCab_Log_AnB(const char *title)
{
    logAnB(cabVariant().model, title);
}

} // extern "C"
