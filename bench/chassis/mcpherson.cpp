// The McPherson and McPhersonExtend multibody axles of the chassis test data on the default car's
// front axle: one substep of their equations with the force elements (explicit and LEIF; targets
// 10 and 15 us for McPherson, 12 and 16 us for McPhersonExtend), a cycle as the axle runs it at its
// oversampling rate, and its creation with the rest solution and the kinematics and compliance maps
// at the default node counts (target 1 s).
#include "link_axle_bench.h"

#include <benchmark/benchmark.h>

namespace {

const linkaxlebench::Kind kMcPherson = {"McPherson", true, "0.3734", false, true};
const linkaxlebench::Kind kMcPhersonExtend = {"McPhersonExtend", true, "0.3734", false, true};

VQ_LINKAXLE_BENCHMARKS(McPherson, kMcPherson)
VQ_LINKAXLE_BENCHMARKS(McPhersonExtend, kMcPhersonExtend)

} // namespace
