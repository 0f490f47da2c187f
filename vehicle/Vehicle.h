// Vehicle.h — the global vehicle record that the core, the environment and user code read: road
// position, driven distance, speed, steering angle and the wheels' belt speeds.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

// One wheel's public record (all SI units); quantities "Vhcl.<wheel name>.<name>".
typedef struct tVhclWheel {
    double t[3];               // wheel-carrier position in Fr0, m
    double r[3];               // wheel-carrier rotation angles, rad
    double LongSlip, SideSlip;
    double Fx, FxTwin, Fy, FyTwin, Fz, FzTwin;   // N
    double Trq_T2W;            // tire to wheel, Nm
    double Trq_WhlBearing;     // bearing friction, Nm
    double Trq_Brake;          // from the brake, Nm
    double Trq_B2WC;           // body to wheel carrier, Nm
    double vBelt;              // belt speed, m/s
    double rot;                // rad
    double rotv;               // rad/s
    double Trq_Drive;          // Nm
    double Trq_DL2WC;          // driveline to wheel carrier, Nm
    double Trq_BrakeReg;       // regenerative brake torque given by the powertrain, Nm
    double Trq_BrakeReg_trg;   // regenerative brake torque the brake asks for, Nm
    double Trq_BrakeReg_max;   // regenerative brake torque the powertrain can give, Nm
} tVhclWheel;

typedef struct tVhclCfgWheel {
    double pos[3];
    double NomRadius, RimRadius, OffsetOuter, NomWidth, OffsetInner, TwinWidth, FLoadMax;
} tVhclCfgWheel;

// The summary of the current vehicle every module may read ("Vehicle.Cfg").
typedef struct tVhclCfg {
    int    Valid;
    double TrailerLength;
    double BodyPos[3];
    double xFront, xRear, dySkin1, dySkin2, xFront2, xRear2;
    double Wheelbase, TrackWidth, OverhangFront, OverhangRear;
    double BodyMass;           // kg
    double BodyI[9];
    int    nWheels;
    double WhlRadius;          // m, mean kinematic rolling radius
    double iDiff;              // final drive ratio
    int    nFGears, nBGears;
    double iFGear[43];         // index g: gear g; 0 not used
    double iBGear[43];
    int    GBKind;             // 0 none, 1 Manual, 2 AutoWithManual, 3 AutoNoManual
    int    PTKind;
    int    SteerBy;
    int    StartEngineWithSST;
    double Wheel_Iyy[8];       // kgm^2 per wheel number
    double Engine_rotv_idle, Engine_rotv_max;   // rad/s
    double Velocity_max;       // m/s
    double Aero_Frcx;          // N
    unsigned char HasESP;
    double Wheel_rotv0[8];     // start wheel speeds, rad/s
    double rotv0_DL;           // start driveline (gearbox output) speed, rad/s
    double rotv0_Engine;       // start engine (gearbox input) speed, rad/s
    double StartRoll, StartYaw, StartPitch;
    double StartPos[3];
    double StartDistance;
    double OuterSkin[6];
    double Body_pos[3], Body_mass, Body_Iyy;
    double Hitch_pos[3];
    tVhclCfgWheel Wheel[8];    // by wheel number
    unsigned char MsgFlag;
    double MsgExtra[3];
    double AnimRef;
} tVhclCfg;

// Geographic position: longitude, latitude (rad), elevation (m).
typedef struct tVhclGCSPos {
    double Long, Lat, Elev;
} tVhclGCSPos;

typedef struct tVehicle {
    double sRoad;              // road coordinate, m ("sRoad")
    double Distance;           // driven since the test-run start, m ("Vhcl.Distance")
    double v;                  // speed, m/s ("Vhcl.v")
    double PoI_v_1[3];         // velocity of the point of interest in the vehicle frame, m/s
    double PoI_a_1[3];         // acceleration of the point of interest in the vehicle frame, m/s^2
    double SteerAng;           // steering-wheel angle, rad ("Vhcl.Steer.Ang")
    double SteerTrq;           // steering-wheel torque, Nm ("Vhcl.Steer.Trq")
    // The eight wheel records in storage order; Wheel[] reaches them by wheel number.
    tVhclWheel FL, FR, FL2, FR2, RL, RR, RL2, RR2;
    tVhclWheel *Wheel[8];
    double Trq_DriveSrc_trg[8];   // Nm per wheel number: what the brake asks of the drive sources
    double SuppTrq[8];         // support torques of the powertrain on the body, Nm
    int    Ignition;           // from the powertrain
    int    OperationState;
    int    OperationError;
    double Engine_rotv;        // rad/s
    double DL_iDiff_mean;
    int    GearNo;
    tVhclCfg Cfg;
    int    PTCheckActive;      // set while the powertrain model check runs
    int ModelKind;             // 1 built-in car model, 2 class-43 vehicle model
    int ModelKindCfg;          // kind requested by the configuration
    int DataSource;            // 1 data set of the built-in models (1 at start-up)
    struct tInfos *ExtraData;
    int PrepState;             // cleared at every start
    int MdlChkProgress;        // model-check progress and its total
    int MdlChkTotal;
    tVhclGCSPos PoI_GCS;       // the point of interest; Elev is its z without a geographic reference
    double WindPos[3];         // where the environment evaluates the wind, m, frame 0
    double Wind_v[3];          // wind velocity there, m/s, written by the environment
} tVehicle;

extern tVehicle Vehicle;
extern int Vehicle_nTrailer;   // 0 to 2, set by the core

// Data source of a vehicle parameter set by its "FileIdent" ("Velmotra-Car", "-Motorcycle",
// "-Truck"): 0 unknown, 1 a data set of the built-in models, 2 an external vehicle model ("-"
// and a name behind the class), 3 a vehicle coupled through "-VQ4SL".
int  Vehicle_DetermineSource(struct tInfos *vehicleInf);
// Checks the "FileIdent" of a vehicle-type file against its class (1 car, 2 motorcycle, 3 truck,
// 4 and 5 trailer): 0 correct, 1 none, -2 another format, -3 another version (both logged with
// name, or the class name, as label). *version receives the version read.
int  Vhcl_CheckFileIdent(struct tInfos *inf, int vhclClass, const char *name, int *version);
struct tInfos *Vehicle_ReadExtraData(struct tInfos *vehicleInf);  // new handle, null on failure
int  Vehicle_Reconfig(void);                    // 0, -1 after logging
// Nonzero when the vehicle parameters switch the subsystem off: neither "<name>.Kind" nor
// "<name>.FName", an empty value, or the kind "none" or "VQ4SL".
int  Vehicle_SubsystemDisabled(struct tInfos *vehicleInf, const char *subsystem);
// Drive data of the configuration from the vehicle parameters, for a vehicle without powertrain.
int  Vehicle_GetVhclCfg_PT(struct tInfos *vehicleInf);
void Vehicle_InitVhclCfg(int vhclClass);
void Vehicle_RegisterMdlFrames(void);
void Vehicle_CreateInstrMsg(struct tInfos *vehicleInf);

// The wheel's position name: "FL", "FR", "RL", "RR", "RL2", "RR2", "FL2", "FR2" ("F", "R" for a
// motorcycle); "" outside the list.
const char *Vehicle_TireNo_Str(int wheel);

int  VehicleStruct_Init(void);
// Start speeds of wheels, driveline and engine from the start velocity, gear and configuration.
int  VehicleStruct_Cfg_Update(void);
// Declares the record's quantities under "Vhcl.": sRoad, Distance, v, Steer.Ang.
void VehicleStruct_DeclQuants(void);
int  VehicleStruct_Delete(void);

#ifdef __cplusplus
}
#endif
