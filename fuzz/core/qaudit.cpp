// Fuzz target of the quantity audits: the input is the payload of one "qaudit" message (after
// its 8-byte name field); the audits it asks for are built, observed for six cycles and finished.
#include "DataDict.h"
#include "quiet_log.h"
#include "QuantAudit.h"
#include "Scratchpad.h"

#include <cstdint>
#include <string>

namespace {

double simTime, distance, value;
int manNo, count;

void setUp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    quietLog();
    SPad_Init(nullptr, 2, nullptr);
    QuantAudit_Init();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUp();
    DDictInit();
    DDefDouble(nullptr, "Time", "s", &simTime, DVA_None);
    DDefDouble(nullptr, "Vhcl.Distance", "m", &distance, DVA_None);
    DDefInt(nullptr, "DM.ManNo", "", &manNo, DVA_None);
    DDefDouble(nullptr, "Q.v", "", &value, DVA_IO_Out);
    DDefInt(nullptr, "Q.i", "", &count, DVA_IO_Out);

    std::string msg("qaudit\0\0", 8);
    msg.append(reinterpret_cast<const char *>(data), size);
    QuantAudit_EvalMsg(msg.data(), (int)msg.size());
    SPad_Clear();
    QuantAudit_Clear();
    QuantAudit_Begin();
    for (int c = 0; c < 6; c++) {
        simTime = 0.5 * c;
        distance = 3.0 * c;
        manNo = c / 2;
        value = c % 3;
        count = c * c;
        QuantAudit_Observe();
    }
    QuantAudit_Finish();
    QuantAudit_Clear();
    DDictUninit();
    return 0;
}
