// StaticForces.h — the spring, damper and buffer forces a multibody axle's static solution and its
// substeps work with while the car simulates.
#pragma once

#include "Susp.h"

namespace vq::mbaxle {

// The car hands each side the forces of the last cycle, which it took at the lengths and the rates
// the axle reported then. In the substeps of the dynamic mode the same holds for a stiff damper: a
// force taken at the rate of a cycle before, on the small masses of the compliance's motion, feeds
// that motion (a damper of 24 kN s/m on a 12 kg carrier does at 1 kHz); there the forces follow the
// axle's own motion within the step as well, the damper's at its own length rate. A static solution that held those forces fixed would report new lengths,
// get their forces back the next cycle, and so on: where spring or damper is stiff against the tire
// on the lever of the arms, that exchange grows from cycle to cycle (a damper's rate holds each
// solution's jump divided by the cycle time). Inside the solution the forces follow the lengths the
// car takes its next forces at, by the characteristics: spring and buffer the lengths less the part
// that lies in the wheels' travel off the car's (off), the damper the rate the car forms, its travel's
// through the maps (dampKin) and the change of the damper length's compliance since the last cycle
// (dampComp against compRef); so the solution stands where the car's next forces put it; once the
// car rests they are the same.
struct StaticForces {
    struct Side {
        double lSpring = 0, lDamp = 0, lBuf = 0;
    };
    Side ref[2];
    double compRef[2] = {0, 0};
    bool haveRef = false;
    // A static solution's, set at each of its poses (dampKin once a cycle); the substeps leave them 0.
    Side off[2];
    double dampComp[2] = {0, 0}, dampKin[2] = {0, 0};

    // Starts a static solution of the axle whose left side is suspNo, standing for a cycle dt, or
    // (ownRate) a cycle's substeps, where the damper takes the rate its points move at.
    void begin(int suspNo, double dt, bool ownRate = false)
    {
        no = suspNo;
        step = dt;
        byRate = ownRate;
        solving = haveRef;
        for (int s = 0; s < 2; s++) {
            off[s] = Side{};
            dampComp[s] = dampKin[s] = 0;
        }
        for (int s = 0; solving && s < 2; s++) {
            atRef[s].lSpring = SuspMod_FrcSpring_Eval(no + s, ref[s].lSpring);
            atRef[s].lDamp = SuspMod_FrcDamp_Eval(no + s, SuspMod_DampRate(no + s));
            atRef[s].lBuf = SuspMod_FrcBuf_Eval(no + s, ref[s].lBuf);
        }
    }
    void end() { solving = false; }
    // The force on side s at spring length l, given the car's force of the last cycle.
    double spring(int s, double fromCar, double l) const
    {
        return solving ? fromCar + SuspMod_FrcSpring_Eval(no + s, l) - atRef[s].lSpring : fromCar;
    }
    // The damper's force at its rate v in the substeps, at the car's rate in a static solution: the
    // car took its force at its own rate of the damper.
    double damper(int s, double fromCar, double v) const
    {
        if (!solving || !(step > 0))
            return fromCar;
        const double rate = byRate ? v : dampKin[s] + (dampComp[s] - compRef[s]) / step;
        return fromCar + SuspMod_FrcDamp_Eval(no + s, rate) - atRef[s].lDamp;
    }
    double buffer(int s, double fromCar, double l) const
    {
        return solving ? fromCar + SuspMod_FrcBuf_Eval(no + s, l) - atRef[s].lBuf : fromCar;
    }
    // Side s's spring, damper and buffer forces on the axle from the car's record.
    template <class S> void take(int s, const tSuspKnCIF &rec, S &d) const
    {
        d.FrcSpring = -spring(s, rec.FrcSpring, d.lSpring - off[s].lSpring);
        d.FrcDamp = -damper(s, rec.FrcDamp, d.vDamp);
        d.FrcBuf = -buffer(s, rec.FrcBuf, d.lBuf - off[s].lBuf);
    }
    // The lengths the car takes this cycle's forces at, and the damper length's compliance there.
    void keep(Side left, Side right, double compLeft = 0, double compRight = 0)
    {
        ref[0] = left;
        ref[1] = right;
        compRef[0] = compLeft;
        compRef[1] = compRight;
        haveRef = true;
    }
    // Side s's lengths l of the axle as the car takes them.
    Side seen(int s, Side l) const
    {
        return {l.lSpring - off[s].lSpring, l.lDamp - off[s].lDamp, l.lBuf - off[s].lBuf};
    }

private:
    bool solving = false, byRate = false;
    int no = 0;
    double step = 0;
    Side atRef[2]; // the forces at the reference lengths and the car's damper rate
};

// The lengths of a side of the axle's record.
template <class S> StaticForces::Side sideLengths(const S &d)
{
    return {d.lSpring, d.lDamp, d.lBuf};
}

// The lengths of a side as its kinematics map gives them.
inline StaticForces::Side mapLengths(const double *val)
{
    return {val[SuspKin_lSpring], val[SuspKin_lDamp], val[SuspKin_lBuf]};
}

} // namespace vq::mbaxle
