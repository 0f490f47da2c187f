// LatDynPriv.h — what the lateral controller's course control and steering step share.
#pragma once

struct tKVTDrv;

namespace latdyn {

// The steering gain factor K of an accepted step. prescribed: the lite driver's prescribed
// lateral acceleration, without the course's curvature, the tolerance and the low-speed rules.
void steeringGain(tKVTDrv *drv, bool prescribed);

} // namespace latdyn
