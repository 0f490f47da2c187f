// FrictionPriv.h — the dry friction clutch shared by the clutch kinds "Manual" and "DMF" (the
// friction clutch behind the dual-mass flywheel): pedal position to disengagement, friction torque
// over the slip speed, and the stick spring between the two sides while the clutch sticks.
#pragma once

#include "DTPriv.h"

#include "LinMap.h"
#include "MathUtils.h"

namespace pt {

struct FrictionClutch {
    int curve;       // stick spring from a curve instead of a stiffness
    double PedalPos; // disengagement fraction
    double lambda;
    double ConnectPos, DisconnectPos, recip;
    double I_in, I_out;  // kgm^2
    double drotv_In2Out; // rad/s
    tPseudoTanH fric;    // friction torque over slip speed, saturating at the capacity
    double Trq_In2Out;   // Nm
    int stick;
    double c;             // Nm/rad
    tLinMap *stickCurve;  // twist (rad) -> Nm
    double refIn, refOut; // rad, the two sides' angles when sticking began
    double drot_Stick;    // rad, twist (filtered for "Manual")
};

// The keys of the friction clutch below p's prefix; errors count in p.
void frictionRead(KindParams &p, FrictionClutch &f);
void frictionFree(FrictionClutch &f);

// The torque the clutch at position pos transmits from the side at (rotIn, speed difference
// drotv) to the side at rotOut. filtered: the stick twist is smoothed and decays after sticking
// ("Manual"), else it is the twist itself while sticking and 0 otherwise.
double frictionTorque(FrictionClutch &f, double pos, double drotv, double rotIn, double rotOut, bool filtered);

} // namespace pt
