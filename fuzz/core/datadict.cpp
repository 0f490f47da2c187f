// Fuzz target: the "DVAwr" and "DVArd" messages of direct variable access. The first byte picks
// the message kind; the rest arrives in a buffer of exactly its length. Jobs the message created
// are applied at every write point, then released.
#include "DataDict.h"
#include "quiet_log.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

double vars[4];
int ivar;
unsigned char cvar;
float fvar;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        quietLog();
        DDictInit(); // no Zaf server: entries are kept, their publication fails
        DDefDouble(nullptr, "Time", "s", &vars[0], DVA_None);
        DDefDouble(nullptr, "M.In", "", &vars[1], DVA_IO_In);
        DDefDouble(nullptr, "M.Dm", "", &vars[2], DVA_DM);
        DDefDouble(nullptr, "M.Prv", "", &vars[3], DVA_Private);
        DDefInt(nullptr, "M.Vc", "", &ivar, DVA_VC);
        DDefUChar(nullptr, "M.Out", "", &cvar, DVA_IO_Out);
        DDefFloat(nullptr, "M.PTC", "", &fvar, DVA_PTC);
        return true;
    }();
    (void)once;
    if (size == 0)
        return 0;
    const bool read = data[0] & 1;
    const int client = (data[0] >> 1) & 3; // 0: the program itself; others are unknown clients
    const size_t len = size - 1;
    std::unique_ptr<char[]> msg(new char[len ? len : 1]);
    std::memcpy(msg.get(), data + 1, len);
    if (read) {
        DVA_HandleReadRequestFrom(msg.get(), int(len), client);
    } else {
        DVA_HandleWriteRequestFrom(msg.get(), int(len), client);
        for (unsigned cycle = 1; cycle <= 3; ++cycle) {
            DVA_SetTime(cycle, cycle * 0.001);
            for (int point = DVA_IO_In; point <= DVA_IO_Out; ++point)
                DVA_HandleWriteAccess(point);
            DVA_HandlePrivateWrite(DDictGetEntry("M.Prv"), 1.0);
        }
    }
    DVA_QuantDelete("*");
    return 0;
}
