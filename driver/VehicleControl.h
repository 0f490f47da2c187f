// VehicleControl.h — the vehicle-control chain between driver and vehicle: pedals, steering and
// gear demands after the controllers, read by the brakes and the vehicle every cycle.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

typedef struct tVehicleControl {
    int SST;            // start/stop button
    int Key;            // ignition key 0..4
    int UserSignal[5];
    int SelectorCtrl;   // automatic selector lever
    double Gas;         // [0..1]
    double Brake;       // [0..1] ("VC.Brake")
    double BrakePark;   // [0..1] ("VC.BrakePark")
    double Clutch;      // [0..1]
    double SteerAng;    // rad
    int GearNo;
} tVehicleControl;

extern tVehicleControl VehicleControl;

int VehicleControl_Init(void);
int VehicleControl_DeclQuants(void);
int VehicleControl_New(struct tInfos *testRun);   // negative: failure
int VehicleControl_Calc(void);                    // negative: failure
int VehicleControl_CalcPost(void);
int VehicleControl_Delete(void);

#ifdef __cplusplus
}
#endif
