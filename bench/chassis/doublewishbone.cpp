// The DoubleWishbone multibody axle of the chassis test data on the default car's front axle, its
// rack driven: one substep of its equations with the force elements (explicit and LEIF, targets 9
// and 12 us), a cycle as the axle runs it at its oversampling rate, and its creation with the rest
// solution and the steer&comp and compliance maps at the file's node counts (target 1 s).
#include "link_axle_bench.h"

#include <benchmark/benchmark.h>

namespace {

const linkaxlebench::Kind kDoubleWishbone = {"DoubleWishbone", true, "0.48", true, false};

VQ_LINKAXLE_BENCHMARKS(DoubleWishbone, kDoubleWishbone)

} // namespace
