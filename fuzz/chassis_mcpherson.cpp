// Fuzz target of the McPherson multibody axle's parameter file, on a front axle (axle_fuzz.h).
#include "axle_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    axlefuzz::fuzzAxle({"McPherson", 1.9, 0.3734}, data, size);
    return 0;
}
