// MBCarRig.h — the car body on the suspension-parameter rig: Fr1 does not move under forces but as
// the rig drives it (position and velocity, ZYX angles and their rates as they stand in the car
// record, the rates held), so the reduced equations keep only the wheels' travels and, with the
// engine on its mounts, the engine's five coordinates. The body's own masses and loads cannot enter
// those rows and are left out of the tables.
#pragma once

#include "CarRecord.h"
#include "MBCarTree.h"

namespace vq::mbt {

// Fr1's prescribed motion in Fr0, derived from its angles and rates at each kinematics.
struct RigBodyMotion {
    double R[3][3];
    double w[3];
    double alpha[3];
    bool reported; // a non-finite acceleration was reported
};

// Rz Ry Rx of the ZYX angles r (roll, pitch, yaw).
void zyxMatrix(const double r[3], double R[3][3]);
// Frame 0: Fr1 on the fixed reference, its pose and velocity from car.Fr1 and motion b.
void carRigBody(Model &m, RigBodyMotion &b);
// The rigid two-axle car on the rig: the body, the four wheels in rows 0 to 3.
void carRigTwoAxle(Model &m, RigBodyMotion &b);
// The variant's kinematics: the body's motion, the evaluator's pass, part B moving with Fr1.
void rigKinematics(CarVariant &v, RigBodyMotion &b);
// The variant's dynamics: A, B, the accelerations; the body's angle rates are held. The first
// non-finite acceleration is reported, once per variant.
void rigDynamics(CarVariant &v, RigBodyMotion &b);
// car.Fr1.Tr2Fr0 from the body's angles alone.
void rigFr1Orientation();

} // namespace vq::mbt

// The entry points Vhcl_<Name>_MV_Kin_Calc, _MV_Dyn_Calc, _MV_Fr1_Tr2Fr0_Calc and _Log_AnB of a rig
// variant whose table build fills with the body motion Name##Body.
#define VQ_CAR_RIG_VARIANT(Name, build)                                     \
    namespace {                                                             \
    vq::mbt::RigBodyMotion Name##Body;                                      \
    vq::mbt::CarVariant Name##Variant;                                      \
    void Name##Build(vq::mbt::Model &m)                                     \
    {                                                                       \
        build(m, Name##Body);                                               \
    }                                                                       \
    vq::mbt::CarVariant &Name##Table()                                      \
    {                                                                       \
        return vq::mbt::carVariantBuilt(Name##Variant, #Name, Name##Build); \
    }                                                                       \
    }                                                                       \
    extern "C" void Vhcl_##Name##_MV_Kin_Calc(void)                         \
    {                                                                       \
        vq::mbt::rigKinematics(Name##Table(), Name##Body);                  \
    }                                                                       \
    extern "C" void Vhcl_##Name##_MV_Dyn_Calc(void)                         \
    {                                                                       \
        vq::mbt::rigDynamics(Name##Table(), Name##Body);                    \
    }                                                                       \
    extern "C" void Vhcl_##Name##_MV_Fr1_Tr2Fr0_Calc(void)                  \
    {                                                                       \
        vq::mbt::rigFr1Orientation();                                       \
    }                                                                       \
    extern "C" void Vhcl_##Name##_Log_AnB(const char *title)                \
    {                                                                       \
        if (Name##Table().status == 0)                                      \
            vq::mbt::logAnB(Name##Table().model, title);                    \
    }
