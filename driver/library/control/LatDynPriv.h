// LatDynPriv.h — what the lateral controller's course control, steering step and knowledge of the
// car share.
#pragma once

struct tKVTDrv;
struct tDrvIn;
struct tDrvLatDyn;

namespace latdyn {

// Steering-wheel to road-wheel angle of a common car: what the driver takes until it has measured
// the car's.
inline constexpr double kCommonSteerRatio = 16.0;
// 1/rad: the axles' lateral force per axle load and slip angle, a car tyre's; 14.6 reproduces the
// Compact's yaw rate and side slip over its lane changes at 40 to 50 km/h, front and rear alike.
inline constexpr double kCornerPerLoad = 14.6;

// The steering gain factor K of an accepted step. prescribed: the lite driver's prescribed
// lateral acceleration, without the course's curvature, the tolerance and the low-speed rules.
void steeringGain(tKVTDrv *drv, bool prescribed);

// The body's side slip angle, left positive, from the raw state (the situation's is filtered).
double bodySlip(const tDrvIn &in);
// What the driver knows of the car before it has driven it.
void carInit(tDrvLatDyn &L);
// Learns the car's steering ratio and steady-state steering, on accepted steps.
void learnCar(tKVTDrv *drv);
// The steady-state steering-wheel angle per path curvature at speed v (rad m), its understeer
// included.
double steerPerCurvature(const tKVTDrv *drv, double v);
// s: how late the car's path follows its steering at speed v.
double responseLag(const tKVTDrv *drv, double v);

} // namespace latdyn
