// Fuzz target: "DMjmp" and "DMsmc" messages from a Zaf client to a running maneuver list. Input:
// the message as the server hands it over, in a buffer of exactly its size; two cycles follow, so
// replaced commands and jumps are carried out.
#include "driver_common.h"

#include <cstdint>
#include <vector>

namespace {

const char kList[] = "DrivMan.Init.OperatorActive = 0\nDrivMan.nDMan = 3\n"
                     "DrivMan.0.Label = A\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n"
                     "DrivMan.1.Label = B\nDrivMan.1.LatDyn = Step 0\nDrivMan.1.LongDyn = Manual\n"
                     "DrivMan.2.LatDyn = Step 0\nDrivMan.2.LongDyn = Manual\nDrivMan.2.Cmds:\n\tLog \"x\"\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    drivfuzz::setUpOnce();
    if (drivfuzz::startRun(kList, sizeof kList - 1) != 0)
        return 0;
    drivfuzz::step(SCState_Simulate, 1);
    std::vector<char> msg(data, data + size);
    DrivMan_ZafMsg_Eval(2, msg.data(), (int)msg.size());
    drivfuzz::step(SCState_Simulate, 2);
    drivfuzz::endRun();
    return 0;
}
