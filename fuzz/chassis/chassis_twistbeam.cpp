// Fuzz target of the twist-beam axles' parameter files (TwistBeam, or the kind VQ_FUZZ_KIND names),
// on a rear axle (axle_fuzz.h).
#include "axle_fuzz.h"

#ifndef VQ_FUZZ_KIND
#define VQ_FUZZ_KIND "TwistBeam"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    axlefuzz::fuzzAxle({VQ_FUZZ_KIND, 0.1, 0.3}, data, size);
    return 0;
}
