// VehicleControl.h — the vehicle-control chain between driver and vehicle: the driver's controls
// copied from the maneuvers, the light states derived from them, then up to five vehicle-control
// models changing the record in place. Brakes, steering and powertrain read their inputs here.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

typedef struct tVehicleControl {
    int SST;
    int Key;
    int UserSignal[5];
    int GearNo;
    int SelectorCtrl;
    double Brake;               // [0..1] ("VC.Brake")
    double BrakePark;           // [0..1] ("VC.BrakePark")
    double BrakeLever;          // [0..1], motorcycles
    double Clutch;              // [0..1]
    double Gas;                 // [0..1]
    struct {
        double Ang;             // rad
        double AngVel;          // rad/s
        double AngAcc;          // rad/s^2
        double Trq;             // Nm
    } Steering;
    struct {
        double RollAng;         // rad
        double RollAngVel;      // rad/s
    } Rider;
    struct {
        int LowBeam, HighBeam, Daytime, ParkL, ParkR;
        int IndL, IndR;         // 0 off, 1 active and dark, 2 active and lit
        int FogFrontL, FogFrontR, FogRear, Brake, Reverse;
        unsigned short bm;      // bit mask of the lights that are on
    } Lights;
} tVehicleControl;

extern tVehicleControl VehicleControl;
extern int VehicleControlDisabled;      // set at test-run start: every slot stays empty
extern int _VehicleControlDebug;

// Operation signatures of the class.
typedef void *(*tVehicleControl_NewFunc)(struct tInfos *inf, const char *kindKey);
typedef int (*tVehicleControl_CalcFunc)(void *instance, double dt);
typedef void (*tVehicleControl_DeleteFunc)(void *instance);
typedef void (*tVehicleControl_DeclQuantsFunc)(void *instance);

int VehicleControl_Init(void);
int VehicleControl_DeclQuants(void);
int VehicleControl_New(struct tInfos *testRun);   // 0, -1
int VehicleControl_Calc(void);                    // 0, -1 when a model failed
int VehicleControl_CalcPost(void);
int VehicleControl_Delete(void);

#ifdef __cplusplus
}
#endif
