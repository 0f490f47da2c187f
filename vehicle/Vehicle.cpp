// Vehicle.cpp — the global vehicle record and the vehicle-level services the core calls at start,
// reconfiguration and end of a test run. The vehicle models that fill the record come later; until
// then the record stands still.
#include "Vehicle.h"

#include "DataDict.h"
#include "DrivMan.h"
#include "InfoUtils.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <cmath>
#include <cstring>
#include <string>

tVehicle Vehicle;
int Vehicle_nTrailer = 0;

extern "C" {

int Vehicle_DetermineSource(tInfos *vehicleInf)
{
    const char *ident = vehicleInf != nullptr ? iGetStrOpt(vehicleInf, "FileIdent", "") : "";
    static const char *const kinds[] = {"Velmotra-Car", "Velmotra-Motorcycle", "Velmotra-Truck"};
    for (const char *k : kinds) {
        size_t n = strlen(k);
        if (strncmp(ident, k, n) == 0 && (ident[n] == ' ' || ident[n] == '\0'))
            return 1;
    }
    return 0;
}

tInfos *Vehicle_ReadExtraData(tInfos *)
{
    return nullptr;
}

int Vehicle_Reconfig(void)
{
    return 0;
}

int Vehicle_SubsystemDisabled(tInfos *vehicleInf, const char *subsystem)
{
    std::string name = subsystem != nullptr ? subsystem : "";
    const char *kind = iGetStrOpt(vehicleInf, (name + ".Kind").c_str(), nullptr);
    const char *text = kind != nullptr ? kind : iGetStrOpt(vehicleInf, (name + ".FName").c_str(), nullptr);
    if (text == nullptr)
        return 1;
    while (*text == ' ' || *text == '\t')
        text++;
    size_t len = strcspn(text, " \t");
    std::string word(text, len);
    return word.empty() || word == "none" || word == "VQ4SL";
}

// Least form: the drive data stay those of the default vehicle. Reading them from the vehicle
// parameters (with their required gear table and final drive ratio) comes with the vehicle
// configuration module.
int Vehicle_GetVhclCfg_PT(tInfos *)
{
    return 0;
}

const char *Vehicle_TireNo_Str(int wheel)
{
    static const char *const car[] = {"FL", "FR", "RL", "RR", "RL2", "RR2", "FL2", "FR2"};
    static const char *const mcycle[] = {"F", "R"};
    if (SimCore.VhclClass == VhclClass_MCycle)
        return wheel >= 0 && wheel < 2 ? mcycle[wheel] : "";
    return wheel >= 0 && wheel < 8 ? car[wheel] : "";
}

void Vehicle_InitVhclCfg(int)
{
}

void Vehicle_RegisterMdlFrames(void)
{
}

void Vehicle_CreateInstrMsg(tInfos *)
{
}

int VehicleStruct_Init(void)
{
    Vehicle = tVehicle{};
    Vehicle.DataSource = 1;
    tVhclWheel *byNumber[8] = {&Vehicle.FL, &Vehicle.FR, &Vehicle.RL, &Vehicle.RR,
                               &Vehicle.RL2, &Vehicle.RR2, &Vehicle.FL2, &Vehicle.FR2};
    for (int i = 0; i < 8; i++) {
        Vehicle.Wheel[i] = byNumber[i];
        Vehicle.Trq_DriveSrc_trg[i] = -99999;   // no request until the brake makes one
    }
    return 0;
}

int VehicleStruct_Cfg_Update(void)
{
    if (SimCore.Reconfig)
        return 0;
    tVhclCfg &cfg = Vehicle.Cfg;
    if (cfg.iDiff == 0)
        cfg.iDiff = 1;
    double v = DrivMan.Init.Velocity;
    int n = cfg.nWheels < 0 ? 0 : cfg.nWheels > 8 ? 8 : cfg.nWheels;
    double w = 0, e = 0;
    if (n > 0)
        w = v / (cfg.WhlRadius > 0 ? cfg.WhlRadius : 0.3);
    bool mcycle = SimCore.VhclClass == VhclClass_MCycle;
    for (int i = 0; i < n; i++) {
        int idx = mcycle ? 2 * i : i;
        if (idx < 8 && cfg.Wheel_rotv0[idx] == 0)
            cfg.Wheel_rotv0[idx] = w;
        e += w;
    }
    if (std::fabs(v) <= 0.5555555555555556) {
        cfg.rotv0_Engine = 0;
        return 0;
    }
    int g = DrivMan.Init.GearNo;
    double f = 1;
    if (g > 0 && g <= 42)
        f = cfg.iFGear[g];
    else if (g < 0 && g >= -42)
        f = cfg.iBGear[-g];
    cfg.rotv0_DL = e / n * cfg.iDiff;
    cfg.rotv0_Engine = std::fabs(e / n * cfg.iDiff * f);
    return 0;
}

void VehicleStruct_DeclQuants(void)
{
    tDDefPrefix *prefix = DDefaultCreate("Vhcl.");
    DDefDouble(prefix, "sRoad", "m", &Vehicle.sRoad, DVA_None);
    DDefDouble(prefix, "Distance", "m", &Vehicle.Distance, DVA_None);
    DDefDouble(prefix, "v", "m/s", &Vehicle.v, DVA_None);
    DDefDouble(prefix, "Steer.Ang", "rad", &Vehicle.SteerAng, DVA_None);
    DDefStates(DDefInt(prefix, "Ignition", "", &Vehicle.Ignition, DVA_None), 2, 0);
    DDefStates(DDefInt(prefix, "OperationState", "", &Vehicle.OperationState, DVA_None), 5, 0);
    DDefStates(DDefInt(prefix, "OperationError", "", &Vehicle.OperationError, DVA_None), 3, -1);
    DDefDouble4(prefix, "Engine.rotv", "rad/s", &Vehicle.Engine_rotv, DVA_None);
    DDefInt(prefix, "GearNo", "", &Vehicle.GearNo, DVA_None);
    DDefaultDelete(prefix);
}

int VehicleStruct_Delete(void)
{
    Vehicle.PrepState = 0;
    Vehicle.OperationState = Vehicle.OperationError = Vehicle.Ignition = Vehicle.GearNo = 0;
    Vehicle.Engine_rotv = 0;
    for (double &t : Vehicle.SuppTrq)
        t = 0;
    for (tVhclWheel *w : Vehicle.Wheel)
        if (w != nullptr)
            *w = tVhclWheel{};
    return 0;
}

} // extern "C"
