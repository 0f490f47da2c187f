// CarSPMMStep.cpp — one step of the suspension-parameter rig.
#include "CarSPMMPriv.h"

namespace vq::spmm {

RigSwitches rig;

} // namespace vq::spmm
