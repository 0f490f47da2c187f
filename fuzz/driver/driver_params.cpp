// Fuzz target: the driver model's "Driver." keys of a test run, read over the library's defaults by
// the host's parameter reader, then written back as a knowledge block the way a learning report is.
#include "driver_common.h"

#include "Driver.h"
#include "KVTDriver.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    drivfuzz::setUpOnce();
    if (vqtest::DrivManReadKeys(SimCore.TestRun, std::string(reinterpret_cast<const char *>(data), size)) != 0)
        return 0;
    auto prm = std::make_unique<tKVTDrvParam>();
    KVTDrv_SetParamDefaults(nullptr, prm.get());
    Driver_Prm_Read_Wrap(prm.get());
    Driver_Prm_IsAdaptionTestRun(SimCore.TestRun);
    tInfos *knowl = InfoNew();
    Driver_Prm_Write_Knowl(knowl, "DriverResult.0.", prm.get(), 1);
    InfoDelete(knowl);
    return 0;
}
