// MBCarTable.h — the parts every car body variant's table is made of: the free body Fr1 with its
// six coordinates, the frame of body part B, the wheel carriers on their suspension joints, the
// mass records of both body parts and the loads acting on the body and the carriers.
#pragma once

#include "CarRecord.h"
#include "MBEval.h"

namespace vq::mb {

// A variant: its table and the state kept from its kinematics for its dynamics.
struct Variant {
    Model model;
    State state;
    bool built = false;
};

// The variant with its table, built by build at the first use.
Variant &variantBuilt(Variant &v, void (*build)(Model &));

// Rows 0..5 and frame 0: the body frame Fr1 with the car's linear system as storage.
void carBody(Model &m);
// A frame that moves with frame 0 and writes the records of Fr1B.
int carFr1BRigid(Model &m);
// Wheel carriers of the given wheels (wheel numbers) from row coord0 on, on frame parent.
void carWheels(Model &m, const int *wheels, int nWheels, int coord0, int parent);
// The mass records of parts A and B on frame 0 (Fr1), and the loads acting on the body.
void carBodyMassesAndLoads(Model &m, int frameB);
// The rigid two-axle car: the body, its part B riding on it, the four wheels in rows 6 to 9, the
// body's masses and loads. Returns the frame of part B.
int carRigidTwoAxle(Model &m);
// An elastically mounted body on the body frame: its five coordinates from row coord0 on, its frame,
// its body (with its trim load and load when asked), its joint elements with their reactions and its
// mount slots with their reactions on part A (frame 0) and part B (frameB). Returns its frame.
int carMounted(Model &m, tEMB &e, int coord0, int frameB, bool withLoads);
// The frame of a mounted body fixed to the body frame at its joint point, for a variant without its rows.
void carRigidMount(Model &m, tEMB &e);

} // namespace vq::mb

// The four entry points Vhcl_<Name>_MV_Kin_Calc, _MV_Dyn_Calc, _MV_Fr1_Tr2Fr0_Calc and _Log_AnB of a
// variant whose table build fills.
#define VQ_CAR_VARIANT(Name, build)                                                                 \
    namespace {                                                                                     \
    vq::mb::Variant Name##Variant;                                                                  \
    vq::mb::Variant &Name##Table() { return vq::mb::variantBuilt(Name##Variant, build); }           \
    }                                                                                               \
    extern "C" void Vhcl_##Name##_MV_Kin_Calc(void)                                                 \
    {                                                                                               \
        vq::mb::kinematics(Name##Table().model, Name##Table().state);                               \
    }                                                                                               \
    extern "C" void Vhcl_##Name##_MV_Dyn_Calc(void)                                                 \
    {                                                                                               \
        vq::mb::dynamics(Name##Table().model, Name##Table().state);                                 \
    }                                                                                               \
    extern "C" void Vhcl_##Name##_MV_Fr1_Tr2Fr0_Calc(void) { vq::mb::rootOrientation(Name##Table().model); } \
    extern "C" void Vhcl_##Name##_Log_AnB(const char *title) { vq::mb::logAnB(Name##Table().model, title); }
