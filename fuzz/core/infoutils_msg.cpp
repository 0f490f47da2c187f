// Fuzz target: application messages from the front end that set substitution and key values.
#include "Log.h"
#include "ParamGet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        LogInitSingleThread("@LogBuffer@");
        return true;
    }();
    (void)once;
    // The message arrives in a buffer of exactly its length.
    std::string msg(reinterpret_cast<const char *>(data), size);
    InfoUtils_ZafMsg_Eval(msg.data(), (int)msg.size());
    // Values set by the message must be usable when a parameter file is read.
    tInfos *inf = InfoNew();
    const char text[] = "A = $Speed=1 $(Road=x)\nB:\n\t$Speed\n";
    InfoReadMem(nullptr, inf, text, sizeof(text) - 1);
    iGetStrOpt(inf, "A", "");
    free(iGetTxtOpt(inf, "B")); // the array is ours, its lines the handle's
    InfoDelete(inf);
    InfoUnsetAllValues();
    InfoUnsetAllKeyValues();
    InfoClearUnresolved();
    return 0;
}
