// Fuzz target: a vehicle parameter file read by every reader of the vehicle shell. Input: an
// infofile text; when it does not parse, the raw bytes become the value of "FileIdent" and of the
// aerodynamics table.
#include "Aero.h"
#include "Bdy.h"
#include "BdySensor.h"
#include "DataDict.h"
#include "DynOSRate.h"
#include "Env.h"
#include "BodyIdleRamp.h"
#include "InfoParam.h"
#include "fuzz_core.h"
#include "SimCore.h"
#include "SuspExtFrcs.h"
#include "Tire.h"
#include "TireShell.h"
#include "Vehicle.h"
#include "VhclModel.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The static flag limits this to the first input. The registries, the frame and Env filled here
// are then shared by all later inputs, so nothing below may tear them down.
void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzzCoreInit();
    Aero_Register_Dummy();
    Aero_Register_Coeff6x1();
    SuspExtFrcs_Register_Dummy();
    SuspExtFrcs_Register_SuspComponent();
    Tire_Register_Dummy();
    BdyFrame_Init();
    BdyFrame_Register("Vehicle_Fr1A", nullptr);
    // Registered for process exit rather than called per input, because the frame registered above
    // has to last from one input to the next.
    std::atexit(BdyFrame_CleanUp);
    Env.AirDensity = 1.2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUpOnce();
    std::string text(reinterpret_cast<const char *>(data), size);
    tInfos *inf = InfoNew();
    if (InfoReadMem(nullptr, inf, text.c_str(), text.size()) != 0) {
        // Cut at the first zero byte, since the value is passed on as a C string: bytes "12", 0,
        // "34" give "12". Without a zero byte, find returns npos and substr keeps the whole text.
        std::string value = text.substr(0, text.find('\0'));
        InfoSetStr(inf, "FileIdent", value.c_str());
        InfoSetStr(inf, "Aero.Kind", "Coeff6x1 1");
        InfoSetStr(inf, "Aero.Coeff", value.c_str());
    }
    int version = 0;
    Vehicle_DetermineSource(inf);
    for (int cls = 0; cls <= 5; cls++)
        Vhcl_CheckFileIdent(inf, cls, "", &version);
    Vehicle_SubsystemDisabled(inf, "Brake");
    SimCore.VhclClass = VhclClass_Car;
    Vehicle_InitVhclCfg(VhclClass_Car);
    Vehicle_GetVhclCfg_PT(inf);
    Vehicle_GetVhclCfg(inf, VhclClass_Car);

    tBdy b;
    iGetBdy(inf, "Body", &b);
    iGetBdyWoP(inf, "Body", &b);
    iGetBdyOpt(inf, "Body", &b);

    tAero aero{};
    aero.lReference = 2;
    // aero{} zeroed the rest of Tr, so ones on the diagonal make it the identity rotation.
    for (int i = 0; i < 3; i++)
        aero.Tr[i][i] = 1;
    if (Aero_New(inf, &aero, 4) == 0) {
        aero.Vel_0[0] = 20;
        aero.Wind_in[1] = 5;
        Aero_Calc(&aero, 0.001);
        // The second step sees the position moved from 0 to 1, so the calculation also runs with a
        // changed input.
        aero.Pos_0[0] = 1;
        Aero_Calc(&aero, 0.001);
    }
    // Runs whether or not Aero_New succeeded, so the delete has to cope with a slot whose creation
    // failed.
    Aero_Delete(&aero);

    tSuspExtFrcs slot{};
    if (SuspExtFrcs_New(inf, &slot, 1, 4) == 0 && slot.InUse)
        SuspExtFrcs_Calc(&slot, 0.001);
    SuspExtFrcs_Delete(&slot);

    tBdySensor sensor;
    iGetBdySensor(inf, "Sensor", &sensor);
    tDynOSRate osr;
    DynOSRate_New(inf, "", &osr, 1, 3, 5);
    DynOSRate_Delete(&osr);
    tGetIdle idle;
    Vehicle_GetIdle_GetParam(inf, &idle);
    tTireHead head;
    Tire_Head_Init(&head);
    Tire_New_Head(&head, inf, 0, 1, 0);
    CPMod_Delete(head.CPMod);

    // Comes before InfoDelete, while inf still exists, and is repeated for each input.
    InfoParam_PurgeBindings();
    InfoDelete(inf);
    return 0;
}
