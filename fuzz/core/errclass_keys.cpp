// Fuzz target: a test-run parameter file whose "ErrorClass" keys define error classes, then
// warnings and errors of those classes, the export of the classes and a poll.
#include "InfoUtils.h"
#include "Log.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    LogInitSingleThread("@LogBuffer@");
    tInfos *inf = InfoNew();
    InfoReadMem(nullptr, inf, reinterpret_cast<const char *>(data), size);
    LogReset();
    LogDefineErrClasses_info(inf);
    for (int ec = 0; ec < 40; ec += 3) {
        LogWarnF(ec, "warning %d", ec);
        LogErrF(ec, "error %d", ec);
    }
    LogPoll(1.0);
    tInfos *out = InfoNew();
    LogExportErrClasses_info(out);
    InfoDelete(out);
    InfoDelete(inf);
    LogCleanup();
    return 0;
}
