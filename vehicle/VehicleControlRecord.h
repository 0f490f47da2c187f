// VehicleControlRecord.h — the output of the vehicle-control chain: the controls that brakes,
// steering and powertrain read every cycle. Vehicle control (VehicleControl.h) writes it; the record
// lives with the vehicle shell, below every model that reads it.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tVehicleControl {
    int SST;
    int Key;
    int UserSignal[5];
    int GearNo;
    int SelectorCtrl;
    double Brake;      // [0..1] ("VC.Brake")
    double BrakePark;  // [0..1] ("VC.BrakePark")
    double BrakeLever; // [0..1], motorcycles
    double Clutch;     // [0..1]
    double Gas;        // [0..1]
    struct {
        double Ang;    // rad
        double AngVel; // rad/s
        double AngAcc; // rad/s^2
        double Trq;    // Nm
    } Steering;
    struct {
        double RollAng;    // rad
        double RollAngVel; // rad/s
    } Rider;
    struct {
        int LowBeam, HighBeam, Daytime, ParkL, ParkR;
        int IndL, IndR; // 0 off, 1 active and dark, 2 active and lit
        int FogFrontL, FogFrontR, FogRear, Brake, Reverse;
        unsigned short bm; // bit mask of the lights that are on
    } Lights;
} tVehicleControl;

extern tVehicleControl VehicleControl;

#ifdef __cplusplus
}
#endif
