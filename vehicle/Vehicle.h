// Vehicle.h — the global vehicle record that the core, the environment and user code read: road
// position, driven distance, speed, steering angle and the wheels' belt speeds.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

typedef struct tVehicleWheel {
    double vBelt;              // belt speed, m/s
} tVehicleWheel;

typedef struct tVehicle {
    double sRoad;              // road coordinate, m ("sRoad")
    double Distance;           // driven since the test-run start, m ("Vhcl.Distance")
    double v;                  // speed, m/s ("Vhcl.v")
    double SteerAng;           // steering-wheel angle, rad ("Vhcl.Steer.Ang")
    tVehicleWheel FL, FR, RL, RR;
    int ModelKind;             // 1 built-in car model, 2 class-43 vehicle model
    int ModelKindCfg;          // kind requested by the configuration
    int DataSource;            // 1 data set of the built-in models (1 at start-up)
    struct tInfos *ExtraData;
    int PrepState;             // cleared at every start
    int MdlChkProgress;        // model-check progress and its total
    int MdlChkTotal;
} tVehicle;

extern tVehicle Vehicle;
extern int Vehicle_nTrailer;   // 0 to 2, set by the core

// Data source of a vehicle parameter set by its "FileIdent" ("Velmotra-Car", "-Motorcycle",
// "-Truck"): 0 unknown, 1 a data set of the built-in models, 2 or 3 sources with extra data.
int  Vehicle_DetermineSource(struct tInfos *vehicleInf);
struct tInfos *Vehicle_ReadExtraData(struct tInfos *vehicleInf);  // new handle, null on failure
int  Vehicle_Reconfig(void);                    // 0, -1 after logging
int  Vehicle_SubsystemDisabled(struct tInfos *vehicleInf, const char *subsystem);
void Vehicle_InitVhclCfg(int vhclClass);
void Vehicle_RegisterMdlFrames(void);
void Vehicle_CreateInstrMsg(struct tInfos *vehicleInf);

int  VehicleStruct_Init(void);
// Declares the record's quantities under "Vhcl.": sRoad, Distance, v, Steer.Ang.
void VehicleStruct_DeclQuants(void);
int  VehicleStruct_Delete(void);

#ifdef __cplusplus
}
#endif
