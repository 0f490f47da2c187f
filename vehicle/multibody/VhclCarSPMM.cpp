// VhclCarSPMM.cpp — the variant CarSPMM of the suspension-parameter rig: the rigid two-axle car
// whose body the rig drives, n = 4 (the wheel travels of FL, FR, RL, RR). The wheels do not couple
// through a prescribed body: each row holds its diagonal alone.
#include "VhclMV.h"

#include "MBCarRig.h"

VQ_CAR_RIG_VARIANT(CarSPMM, vq::mbt::carRigTwoAxle)
