// CarSPMMPriv.h — what the suspension-parameter rig's frame, tests and step share.
#pragma once

namespace vq::spmm {

// The frame's switches that the rig step reads: the engine on its mounts as free coordinates, the
// stabilisers taken out, the wheels held against rotation.
struct RigSwitches { int WithEng = 0; int StabiOff = 0; int WrapTires = 0; };
extern RigSwitches rig;

} // namespace vq::spmm
