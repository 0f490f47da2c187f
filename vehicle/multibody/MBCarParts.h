// MBCarParts.h — the pieces of the car record the car body tables point into.
#pragma once

#include "CarRecord.h"

namespace vq::mbcar {

// The output pointers of a frame in the car record, as a FrameOut of the evaluator.
template <class Out> Out frameOut(tBdyFrame &f)
{
    Out o;
    o.t_0 = f.t_0;
    o.v_0 = f.v_0;
    o.a_0 = f.a_0;
    o.omega_0 = f.omega_0;
    o.alpha_0 = f.alpha_0;
    o.Tr2Fr0 = f.Tr2Fr0;
    return o;
}

// The suspension module of a wheel: wheels 0..7 are left/right of the front, rear, second rear
// and second front axle.
inline tSuspMod *wheelMod(int wheel)
{
    tSuspAxle *axles[4] = {&car.AxleF, &car.AxleR, &car.AxleR2, &car.AxleF2};
    tSuspAxle *a = axles[wheel / 2];
    return (wheel & 1) ? &a->ModRight : &a->ModLeft;
}

} // namespace vq::mbcar
