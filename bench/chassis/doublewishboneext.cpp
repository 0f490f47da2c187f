// The DoubleWishboneExtend multibody axle of the chassis test data on the default car's front axle:
// one substep of its 45 coordinates' equations with the force elements (explicit and LEIF, targets
// 13 and 18 us), a cycle as the axle runs it at its oversampling rate, and its creation with the
// rest solution and the kinematics and compliance maps at the default node counts (target 1 s).
#include "link_axle_bench.h"

#include <benchmark/benchmark.h>

namespace {

const linkaxlebench::Kind kDoubleWishboneExtend = {"DoubleWishboneExtend", true, "0.48"};

VQ_LINKAXLE_BENCHMARKS(DoubleWishboneExtend, kDoubleWishboneExtend)

} // namespace
