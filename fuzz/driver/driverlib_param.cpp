// Fuzz target: a parameter record as a host hands it over, the library's defaults patched at
// positions the input names (counts beyond the tables, negative counts, NaN, huge values), taken
// over into a driver, handed back and written as protocol.
#include "driverlib_common.h"

#include "IOStruct.h"
#include "KVTDriver.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quietDriverLibrary();
    FuzzBytes in(data, size);
    auto p = std::make_unique<tKVTDrvParam>();
    KVTDrv_SetParamDefaults(nullptr, p.get());
    auto *bytes = reinterpret_cast<uint8_t *>(p.get());
    // Patches: offset (2 bytes), length (1 .. 8), the bytes.
    for (int k = 0; k < 64 && !in.empty(); k++) {
        const size_t at = in.take<uint16_t>() * 4u % sizeof(tKVTDrvParam);
        const size_t len = std::min<size_t>(in.take<uint8_t>() % 8 + 1, sizeof(tKVTDrvParam) - at);
        for (size_t i = 0; i < len; i++)
            bytes[at + i] = in.take<uint8_t>();
    }
    tKVTDrvDr *drv = KVTDrv_New();
    KVTDrv_ParamSet(drv, p.get());
    auto back = std::make_unique<tKVTDrvParam>(*p);
    KVTDrv_ParamGet(drv, back.get(), 1, 1, nullptr);
    KVTDrv_LogParam(p.get());
    KVTDrv_LogParam(back.get());
    KVTDrv_Finish(drv);
    expectNoDriverMemory();
    return 0;
}
