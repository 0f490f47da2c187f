// Vehicle.cpp — the global vehicle record and the vehicle-level services the core calls at start,
// reconfiguration and end of a test run. The vehicle models that fill the record come later; until
// then the record stands still.
#include "Vehicle.h"

#include "DataDict.h"
#include "InfoUtils.h"
#include "ParamGet.h"

#include <cstring>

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

int Vehicle_SubsystemDisabled(tInfos *, const char *)
{
    return 0;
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
    return 0;
}

void VehicleStruct_DeclQuants(void)
{
    tDDefPrefix *prefix = DDefaultCreate("Vhcl.");
    DDefDouble(prefix, "sRoad", "m", &Vehicle.sRoad, DVA_None);
    DDefDouble(prefix, "Distance", "m", &Vehicle.Distance, DVA_None);
    DDefDouble(prefix, "v", "m/s", &Vehicle.v, DVA_None);
    DDefDouble(prefix, "Steer.Ang", "rad", &Vehicle.SteerAng, DVA_None);
    DDefaultDelete(prefix);
}

int VehicleStruct_Delete(void)
{
    Vehicle.PrepState = 0;
    return 0;
}

} // extern "C"
