// Fuzz target: the maneuver keys of a test run ("DrivMan.*", the operator's and the vehicle-control
// slots' keys) read at test-run start, then a few cycles of the start, the run and its end.
#include "driver_common.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    drivfuzz::setUpOnce();
    if (drivfuzz::startRun(reinterpret_cast<const char *>(data), size) == 0) {
        drivfuzz::step(SCState_StartSim, 3);
        drivfuzz::step(SCState_StartLastCycle, 1);
        drivfuzz::step(SCState_Simulate, 30);
        drivfuzz::step(SCState_EndIdleSet, 2);
    }
    drivfuzz::endRun();
    return 0;
}
