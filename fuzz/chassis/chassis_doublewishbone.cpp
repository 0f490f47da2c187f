// Fuzz target of the double-wishbone axles' parameter files (DoubleWishbone, or the kind VQ_FUZZ_KIND
// names), on the front axle of a car (axle_fuzz.h).
#include "axle_fuzz.h"

#ifndef VQ_FUZZ_KIND
#define VQ_FUZZ_KIND "DoubleWishbone"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    axlefuzz::fuzzAxle({VQ_FUZZ_KIND, 1.9, 0.48}, data, size);
    return 0;
}
