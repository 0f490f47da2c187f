// VehicleControl.cpp — the vehicle-control chain in its least form: it holds the demands (set by
// direct variable access at the point "VC") and lets the core's artificial load act in its step.
#include "VehicleControl.h"

#include "DataDict.h"
#include "SimCore.h"

tVehicleControl VehicleControl;

extern "C" {

int VehicleControl_Init(void)
{
    VehicleControl = tVehicleControl{};
    return 0;
}

int VehicleControl_DeclQuants(void)
{
    tDDefPrefix *p = DDefaultCreate("VC.");
    DDefDouble(p, "Gas", "", &VehicleControl.Gas, DVA_VC);
    DDefDouble(p, "Brake", "", &VehicleControl.Brake, DVA_VC);
    DDefDouble(p, "BrakePark", "", &VehicleControl.BrakePark, DVA_VC);
    DDefDouble(p, "Clutch", "", &VehicleControl.Clutch, DVA_VC);
    DDefDouble(p, "Steer.Ang", "rad", &VehicleControl.SteerAng, DVA_VC);
    DDefInt(p, "GearNo", "", &VehicleControl.GearNo, DVA_VC);
    DDefInt(p, "SelectorCtrl", "", &VehicleControl.SelectorCtrl, DVA_VC);
    DDefStates(DDefInt(p, "Key", "", &VehicleControl.Key, DVA_VC), 5, 0);
    DDefStates(DDefInt(p, "SST", "", &VehicleControl.SST, DVA_VC), 2, 0);
    DDefaultDelete(p);
    return 0;
}

int VehicleControl_New(tInfos *)
{
    VehicleControl = tVehicleControl{};
    return 0;
}

int VehicleControl_Calc(void)
{
    SimCore_SimLoad();
    return 0;
}

int VehicleControl_CalcPost(void)
{
    return 0;
}

int VehicleControl_Delete(void)
{
    return 0;
}

} // extern "C"
