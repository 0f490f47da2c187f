// ConverterPriv.h — the hydrodynamic torque converter with its lock-up clutch, shared by the clutch
// kind "Converter" and the gearbox kind "Auto_Conv": the capacity and torque-ratio characteristics
// over the speed ratio, the pump and turbine torques, and the lock-up spring-damper.
#pragma once

#include "DTPriv.h"

#include "LinMap.h"

namespace pt {

struct Converter {
    tLinMap *kEMap = nullptr;   // speed ratio -> capacity factor (Nms^2), scaled by "Adjust"
    tLinMap *mueMap = nullptr;  // speed ratio -> torque ratio turbine/pump
    double I_in = 0, I_out = 0; // kgm^2, pump and turbine
    double k_E = 0, mue = 0, w_ratio = 0;
    double Trq_in = 0, Trq_out = 0; // Nm, pump and turbine
    double DisconnectPos = 0.9;     // lock-up position from which it transmits nothing
    double c = 1000, d = 50;        // lock-up stiffness (Nm/rad) and damping (Nms/rad)
    double refIn = 0, refOut = 0;   // rad, pump and turbine angles when the lock-up was last open
    double Trq_Spring = 0;          // Nm, lock-up torque
};

// Reads "Adjust", "k_E", "mue" and the "LockUp.*" keys below p's prefix; who prefixes every
// message ("" or "<name>: "). False after a message; the maps built so far stay in cv.
bool converterRead(KindParams &p, Converter &cv, const char *who);
void converterFree(Converter &cv);

// The characteristics and torques at pump speed wp and turbine speed wt.
void converterTorques(Converter &cv, double wp, double wt);

// The lock-up clutch at position pos: its torque (stored in Trq_Spring) between pump angle rotIn
// and turbine angle rotOut; hydraulic share h and lock-up share 1 - h.
double converterLockUp(Converter &cv, double pos, double rotIn, double rotOut, double wp, double wt, double &h);

} // namespace pt
