// The TwistBeam and TwistBeamExtend multibody axles of the chassis test data on the default car's
// rear axle: one substep of their equations with the force elements (explicit and LEIF, targets 3
// and 4 us, 5 and 7 us), a cycle as the axle runs it at its oversampling rate, and the creation with
// the rest solution and the kinematics and compliance maps at the default node counts (target 0.5 s).
#include "link_axle_bench.h"

#include <benchmark/benchmark.h>

namespace {

const linkaxlebench::Kind kTwistBeam = {"TwistBeam", false, "0.3"};
const linkaxlebench::Kind kTwistBeamExtend = {"TwistBeamExtend", false, "0.3"};

VQ_LINKAXLE_BENCHMARKS(TwistBeam, kTwistBeam)
VQ_LINKAXLE_BENCHMARKS(TwistBeamExtend, kTwistBeamExtend)

} // namespace
