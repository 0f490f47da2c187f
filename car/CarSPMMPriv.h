// CarSPMMPriv.h — what the suspension-parameter rig's frame, tests and step share.
#pragma once

namespace vq::spmm {

// The frame's switches that the rig step reads: the engine on its mounts as free coordinates, the
// stabilisers taken out, the wheels held against rotation.
struct RigSwitches {
    int WithEng = 0;
    int StabiOff = 0;
    int WrapTires = 0;
};
extern RigSwitches rig;

// One tire step (Tire_CalcPre and Tire_CalcPost) of a wheel's tire, and its twin's, on the rig's
// level plates instead of the environment's road: for the tire relaxation at the rig's end.
void tireStepOnPlates(int wheel, double dt);

} // namespace vq::spmm
