// Car.cpp — the built-in car model in its least form: it checks that its data set is a car's,
// keeps the power-flow quantities and leaves the vehicle record at rest; the body, its equations
// and its components come with their modules.
#include "Car.h"

#include "DataDict.h"
#include "InfoUtils.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "VhclModel.h"

#include <cstring>
#include <string>

extern "C" {

int Car_Init(void)
{
    return 0;
}

// Registers quantities only while PowerCalcOn is set, which Car_New reads anew for each creation.
// The addresses point into global arrays and stay valid between runs.
int Car_DeclQuants(void)
{
    if (!PowerCalcOn)
        return 0;
    static const struct { const char *name; int idx; } totals[] = {
        {"PwrD.Susp.Total", PwrD_Susp_Total}, {"PwrD.Tire.Total", PwrD_Tire_Total},
        {"PwrD.Brake.Total", PwrD_Brake_Total}, {"PwrD.Aero.Total", PwrD_Aero_Total},
        {"PwrD.Hitch.Total", PwrD_Hitch_Total}, {"PwrD.Inert_Chassis", PwrD_Inert_Chassis},
        {"PwrD.Grvt", PwrD_Grvt}, {"PwrD.Total", PwrD_Total}};
    for (const auto &t : totals)
        DDefDouble4(nullptr, t.name, "W", &PowerDelta[t.idx], DVA_None);
    // The order must follow the PwrSL_ enum, because the loop uses the position as index: entry 1
    // names PowerStore[1] "PwrS.Brake".
    static const char *const parts[PwrSL_Count] = {"PT", "Brake", "Tire", "Susp", "Aero", "Hitch",
                                                   "Grvt", "Inert_Chassis", "Total"};
    for (int i = 0; i < PwrSL_Count; i++) {
        DDefDouble4(nullptr, (std::string("PwrS.") + parts[i]).c_str(), "W", &PowerStore[i], DVA_None);
        DDefDouble4(nullptr, (std::string("PwrL.") + parts[i]).c_str(), "W", &PowerLoss[i], DVA_None);
    }
    return 0;
}

void Car_Param_SetDummy(tInfos *vehicleInf)
{
    if (vehicleInf != nullptr)
        InfoSetStr(vehicleInf, "FileIdent", "Velmotra-Car 6");
}

int Car_New(tInfos *vehicleInf)
{
    // Clears what the previous run left in the power records.
    memset(PowerDelta, 0, sizeof PowerDelta);
    memset(PowerStore, 0, sizeof PowerStore);
    memset(PowerLoss, 0, sizeof PowerLoss);
    // Without a parameter set the bookkeeping is on, the same as the key's default.
    PowerCalcOn = SimCore.SimParam != nullptr ? iGetIntOpt(SimCore.SimParam, "SimParam.PowerCalcOn", 1) : 1;
    int version = 0;
    // Any negative result of the identity check becomes -3; the version it delivers is not used
    // further.
    return Vhcl_CheckFileIdent(vehicleInf, 1, "", &version) < 0 ? -3 : 0;
}

int Car_SoftNew(tInfos *)
{
    return 0;
}

// Ignores the step size and reports success, leaving the vehicle record unchanged.
int Car_Calc(double)
{
    return 0;
}

int Car_StaticCond_Calc(void)
{
    return 0;
}

void Car_Snapshot_Take(void)
{
}

int Car_Snapshot_Export2Inf(void)
{
    return 0;
}

void Car_ModelCheck_BeforePre(tInfos *)
{
}

void Car_ModelCheck_AfterPre(tInfos *)
{
}

void Car_SoftDelete(void)
{
}

// Nothing to release: the power records this model fills are global arrays, and Car_New clears
// them.
void Car_Delete(void)
{
}

void Car_Cleanup(void)
{
}

} // extern "C"
