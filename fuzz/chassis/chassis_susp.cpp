// Fuzz target of the suspension's reading of a vehicle data set: the input is the data set; the
// car's suspension is created from it with two, three or four axles ("VehicleModel"), run for a few
// cycles when that succeeded, and deleted.
#include "susp_cycle.h"

#include "BdyFrame.h"
#include "InfoParam.h"
#include "quiet_log.h"
#include "ModelManager.h"
#include "ParamGet.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        quietLog();
        Model_Init();
        Susp_KnC_Register();
        InfoParam_Init();
        return true;
    }();
    (void)once;
    tInfos *inf = InfoNew();
    InfoReadMem(nullptr, inf, reinterpret_cast<const char *>(data), size);
    const char *model = iGetStrOpt(inf, "VehicleModel", "");
    const int nW = strcmp(model, "Vhcl_4Axle") == 0 ? 8 : strcmp(model, "Vhcl_3Axle") == 0 ? 6 : 4;
    BdyFrame_Init();
    susptest::resetCar(nW);
    if (Car_Susp_NewPre(inf) == 0 && Car_Susp_NewPost(inf) == 0) {
        Car.SimPhase = 7;
        for (int k = 0; k < 5; k++) {
            for (int i = 0; i < nW; i++)
                car.pSuspMod[i]->q0 = 0.02 * (k - 2) * (i + 1);
            susptest::cycle(0.001);
        }
    }
    Car_Susp_Delete();
    InfoParam_PurgeBindings();
    BdyFrame_CleanUp();
    InfoDelete(inf);
    return 0;
}
