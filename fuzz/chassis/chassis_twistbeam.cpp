// Fuzz target of the TwistBeam multibody axle's parameter file, on a rear axle (axle_fuzz.h).
#include "axle_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    axlefuzz::fuzzAxle({"TwistBeam", 0.1, 0.3}, data, size);
    return 0;
}
