// VCLongPriv.h — the saturated PI law of the longitudinal vehicle-control kinds: the desired
// acceleration against the measured one gives gas (positive) or brake (negative), limited to one
// pedal travel; the integrator is held where the limit begins so that it never winds up.
#pragma once

#include "Vehicle.h"
#include "VehicleControl.h"

namespace vclong {

inline void piLaw(double aDes, double pGain, double iGain, double &I, tVehicleControl &vc)
{
    const double err = aDes - Vehicle.PoI_a_1[0];
    const double P = pGain * err;
    const double u = I + iGain * err + P;
    if (u > 1) {
        I = 1 - P;
        vc.Gas = 1;
        vc.Brake = 0;
    } else if (u < -1) {
        I = -1 - P;
        vc.Gas = 0;
        vc.Brake = 1;
    } else {
        I = u - P;
        vc.Gas = u >= 0 ? u : 0;
        vc.Brake = u < 0 ? -u : 0;
    }
}

} // namespace vclong
