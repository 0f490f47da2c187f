// The FourLink and FourLinkExtend multibody axles of the chassis test data on the default car's rear
// axle: one substep of their equations with the force elements (explicit and LEIF; targets 10 and
// 14 us for FourLink, 13 and 18 us for FourLinkExtend), a cycle as the axle runs it at its
// oversampling rate, and its creation with the rest solution and the kinematics and compliance maps
// at the default node counts (target 1 s).
#include "link_axle_bench.h"

#include <benchmark/benchmark.h>

namespace {

const linkaxlebench::Kind kFourLink = {"FourLink", false, "0.3", false, true};
const linkaxlebench::Kind kFourLinkExtend = {"FourLinkExtend", false, "0.3", false, true};

VQ_LINKAXLE_BENCHMARKS(FourLink, kFourLink)
VQ_LINKAXLE_BENCHMARKS(FourLinkExtend, kFourLinkExtend)

} // namespace
