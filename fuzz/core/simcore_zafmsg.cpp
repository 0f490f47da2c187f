// Fuzz target: application messages as a Zaf client sends them, evaluated by the core. Input: one
// byte selecting the channel (1, 2, 5 or 6 by its low two bits), then the message. The core's
// state is set back after each message, so one message cannot make the next one meaningless.
#include "DataDict.h"
#include "quiet_log.h"
#include "SimCorePriv.h"
#include "VQThread.h"
#include "Zaf.h"
#include "common/ZafBrokerPort.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    quietLog();
    zaftest::useOwnBrokerPort();
    VQTh_Init();
    char prog[] = "fuzz";
    char *argv[] = {prog, nullptr};
    simCore_Records_Init(1, argv);
    DDictInit();
    ZafsInit(10, 0, 0xFFFFFFFFu, 1000.0);
}

void resetCore()
{
    SimCore.State = SimCore.NextState = SCState_Idle;
    SimCore.ShutDownKind = SimCore.ShutDownReq = 0;
    SimCore.StartBusy = SimCore.EndBusy = 0;
    simCore_SetStr(&SimCore.RestartExe, nullptr);
    simCore_SetStr(&SimCore.RestartDir, nullptr);
    SimCore_SetOutPathFormat(nullptr);
    while (simCore.nZafDefs > 0) {
        char name[32];
        snprintf(name, sizeof name, "Zaf.%d", --simCore.nZafDefs);
        ZafsUndef(name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUpOnce();
    if (size < 1)
        return 0;
    static const int channels[] = {1, 2, 5, 6};
    int channel = channels[data[0] & 3];
    // The message in a buffer of its own size, as the server hands it over (plus its spare bytes).
    std::vector<char> msg(data + 1, data + size);
    msg.reserve(msg.size() + 8);
    SimCore.State = SimCore.NextState = (data[0] >> 2) % SCState_NumStates;
    SimCore_ZafMsg_Eval(channel, msg.data(), (int)msg.size(), 0);
    resetCore();
    return 0;
}
