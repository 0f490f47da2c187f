// Vehicle.cpp — the global vehicle record; the vehicle models that fill it are built later.
#include "Vehicle.h"
#include "DataDict.h"

tVehicle Vehicle;
int Vehicle_nTrailer = 0;

void VehicleStruct_DeclQuants(void)
{
    tDDefPrefix *prefix = DDefaultCreate("Vhcl.");
    DDefDouble(prefix, "sRoad", "m", &Vehicle.sRoad, DVA_None);
    DDefDouble(prefix, "Distance", "m", &Vehicle.Distance, DVA_None);
    DDefDouble(prefix, "v", "m/s", &Vehicle.v, DVA_None);
    DDefDouble(prefix, "Steer.Ang", "rad", &Vehicle.SteerAng, DVA_None);
    DDefaultDelete(prefix);
}
