// StaticSpring.h — the spring force a multibody axle's static solution works with while the car
// simulates.
#pragma once

#include "Susp.h"

namespace vq::mbaxle {

// The car hands each side the spring force of the last cycle, which it took at the spring length
// the axle reported then. A static solution that held that force fixed would report a new length,
// get that length's force back the next cycle, and so on: where the spring is stiff against the
// tire on the lever of the arms, that exchange grows from cycle to cycle. Inside the solution the
// force follows the axle's own spring travel by the spring's characteristic, so the solution stands
// where the car's next force puts it; once the car rests the two forces are the same.
struct StaticSpring {
    double lRef[2] = {0, 0};
    bool haveRef = false;
    bool solving = false;

    // The force on side s at spring length l, given the car's force of the last cycle.
    double force(int suspNo, int s, double fromCar, double l) const
    {
        if (!solving || !haveRef)
            return fromCar;
        return fromCar + SuspMod_FrcSpring_Eval(suspNo + s, l) - SuspMod_FrcSpring_Eval(suspNo + s, lRef[s]);
    }
    // The lengths the car takes this cycle's forces at.
    void keep(double left, double right)
    {
        lRef[0] = left;
        lRef[1] = right;
        haveRef = true;
    }
};

} // namespace vq::mbaxle
