// MBCarTree.h — the parts the car body variants on the general evaluator are made of: the free body
// Fr1, the flexible body's part B on its two-rotation joint, the wheel carriers on their suspension
// joints, the masses and loads of both body parts, and the elastically mounted bodies. Every pointer
// goes into the global car record, whose addresses never change, so a table is built once.
#pragma once

#include "CarRecord.h"
#include "MBTree.h"

namespace vq::mbt {

// A car variant: its table and workspace, built at the first use or by its _New.
struct CarVariant {
    Model model;
    Work work;
    bool built = false;
    int status = 0;                   // finalize()'s result
    void (*build)(Model &) = nullptr; // the variant's builder (a further table of it: tests)
};

// The variant, built by build (then finalized) at the first call; status tells whether it holds.
CarVariant &carVariantBuilt(CarVariant &v, const char *name, void (*build)(Model &));
// The variant of that name once built (tests and benchmarks look at its table), else null.
CarVariant *carVariantNamed(const char *name);

// Rows 0..5, frame 0: the body frame Fr1 (translations in Fr0, then yaw, pitch, roll) with the car's
// linear system as storage.
void carFree(Model &m);
// Part B on the flexible joint (rotations x, then the turned y about the joint point), rows 6 and 7,
// and the joint torque between both parts. Returns its frame.
int carFlexB(Model &m);
// Part B of a rigid body moves with Fr1: after the kinematics Fr1B takes Fr1's axes and angular
// velocity, after the dynamics its angular acceleration (its origin and the rest follow in the
// car's signals).
void carRigidBKin();
void carRigidBDyn();
// Wheel carriers of the given wheel numbers from row row0 on, on frame parent.
void carWheelsOn(Model &m, const int *wheels, int nWheels, int row0, int parent);
// The masses of part A on frame 0 and of part B on frameB, and the loads acting on the two parts.
void carPartsMassesAndLoads(Model &m, int frameB);
// The frame of part B of a rigid body: it rides on Fr1 at its origin and writes Fr1B's records.
int carRidingB(Model &m);
// The rigid two-axle car: Fr1 with part B riding on it, the four wheels in rows 6 to 9, the masses
// of both parts and the loads on them on Fr1 (part B's axes are Fr1's). Returns the frame of part B,
// which carries the reactions of the mounts on part B.
int carRigidTwoAxle(Model &m);
// The flexible two-axle car: Fr1, part B, front wheels on Fr1 and rear wheels on part B (rows 8-11),
// the parts' masses and loads. Returns the frame of part B.
int carFlexTwoAxle(Model &m);
// An elastically mounted body on frame parent (axes of the parent for its translations and joint
// elements), its five coordinates from row row0 on, its bodies (trim load and load when asked), its
// joint elements as pairs with the parent, and every mount slot with both reactions, on part A
// (frame 0) and part B (frameB). Returns its frame.
int carMountedOn(Model &m, tEMB &e, int row0, int parent, int frameB, bool withLoads);
// The frame of a mounted body that the variant has no rows for: it rides on frame 0 at its joint.
void carRiding(Model &m, tEMB &e);

} // namespace vq::mbt

// The entry points Vhcl_<Name>_MV_New, _MV_Kin_Calc, _MV_Dyn_Calc, _MV_Fr1_Tr2Fr0_Calc and _Log_AnB
// of a variant whose table build fills; afterKin and afterDyn (null: none) follow the kinematics
// and the dynamics.
#define VQ_CAR_TREE_VARIANT_WITH(Name, build, afterKin, afterDyn)                                           \
    namespace {                                                                                             \
    vq::mbt::CarVariant Name##Variant;                                                                      \
    vq::mbt::CarVariant &Name##Table()                                                                      \
    {                                                                                                       \
        return Name##Variant.built ? Name##Variant : vq::mbt::carVariantBuilt(Name##Variant, #Name, build); \
    }                                                                                                       \
    void (*const Name##AfterKin)(void) = afterKin;                                                          \
    void (*const Name##AfterDyn)(void) = afterDyn;                                                          \
    }                                                                                                       \
    extern "C" int Vhcl_##Name##_MV_New(void)                                                               \
    {                                                                                                       \
        return Name##Table().status;                                                                        \
    }                                                                                                       \
    extern "C" void Vhcl_##Name##_MV_Kin_Calc(void)                                                         \
    {                                                                                                       \
        vq::mbt::CarVariant &v = Name##Table();                                                             \
        if (v.status != 0)                                                                                  \
            return;                                                                                         \
        vq::mbt::kinematics(v.model, v.work);                                                               \
        if (Name##AfterKin != nullptr)                                                                      \
            Name##AfterKin();                                                                               \
    }                                                                                                       \
    extern "C" void Vhcl_##Name##_MV_Dyn_Calc(void)                                                         \
    {                                                                                                       \
        vq::mbt::CarVariant &v = Name##Table();                                                             \
        if (v.status != 0)                                                                                  \
            return;                                                                                         \
        vq::mbt::dynamics(v.model, v.work); /* the car checks what it integrates */                         \
        if (Name##AfterDyn != nullptr)                                                                      \
            Name##AfterDyn();                                                                               \
    }                                                                                                       \
    extern "C" void Vhcl_##Name##_MV_Fr1_Tr2Fr0_Calc(void)                                                  \
    {                                                                                                       \
        if (Name##Table().status == 0)                                                                      \
            vq::mbt::rootOrientation(Name##Table().model);                                                  \
    }                                                                                                       \
    extern "C" void Vhcl_##Name##_Log_AnB(const char *title)                                                \
    {                                                                                                       \
        if (Name##Table().status == 0)                                                                      \
            vq::mbt::logAnB(Name##Table().model, title);                                                    \
    }

#define VQ_CAR_TREE_VARIANT(Name, build) VQ_CAR_TREE_VARIANT_WITH(Name, build, nullptr, nullptr)
// A rigid variant: part B moves with Fr1.
#define VQ_CAR_TREE_VARIANT_RIGID(Name, build) \
    VQ_CAR_TREE_VARIANT_WITH(Name, build, vq::mbt::carRigidBKin, vq::mbt::carRigidBDyn)
