// Fuzz target of the FourLink multibody axle's parameter file, on a rear axle (axle_fuzz.h); built
// again for the FourLinkExtend axle with VQ_FUZZ_KIND.
#include "axle_fuzz.h"

#ifndef VQ_FUZZ_KIND
#define VQ_FUZZ_KIND "FourLink"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    axlefuzz::fuzzAxle({VQ_FUZZ_KIND, 0.1, 0.3}, data, size);
    return 0;
}
