// Vehicle.h — the global vehicle record through which the vehicle-level modules exchange their
// per-cycle values (body and wheel kinematics, drive and brake torques, steering, wind), the
// vehicle configuration every module may read without knowing which vehicle model runs, the wheel
// names of all vehicle quantities and messages, and the start values of a vehicle.
#pragma once

#include "BdyFrame.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

// One wheel's public record (SI units); quantities "Vhcl.<wheel name>.<name>" for its first 26
// doubles.
typedef struct tVhclWheel {
    double t[3]; // wheel-carrier position in Fr0, m
    double r[3]; // wheel-carrier rotation angles, rad
    double LongSlip, SideSlip;
    double Fx, FxTwin, Fy, FyTwin, Fz, FzTwin; // N
    double Trq_T2W;                            // tire to wheel, Nm
    double Trq_WhlBearing;                     // bearing friction, Nm
    double Trq_Brake;                          // from the brake, Nm
    double Trq_B2WC;                           // body to wheel carrier, Nm
    double vBelt;                              // belt speed, m/s
    double rot;                                // rad
    double rotv;                               // rad/s
    double Trq_Drive;                          // Nm
    double Trq_DL2WC;                          // driveline to wheel carrier, Nm
    double Trq_BrakeReg;                       // regenerative brake torque given by the powertrain, Nm
    double Trq_BrakeReg_trg;                   // regenerative brake torque the brake asks for, Nm
    double Trq_BrakeReg_max;                   // regenerative brake torque the powertrain can give, Nm
    // How Trq_T2W changes with rotv, Nm s/rad (negative on a gripping tire; 0 unknown): the wheel
    // integration steps the spin semi-implicitly with it, since a tire's slip stiffness grows as
    // the speed falls.
    double Trq_T2W_drotv;
} tVhclWheel;

typedef struct tVhclCfgWheel {
    double pos[3];
    double NomRadius, RimRadius, OffsetOuter, NomWidth, OffsetInner, TwinWidth, FLoadMax;
} tVhclCfgWheel;

// The summary of the current vehicle ("Vehicle.Cfg"); lengths m, angles rad.
typedef struct tVhclCfg {
    int Valid;
    double TrailerLength;
    double BodyPos[3];
    double xFront, xRear, dySkin1, dySkin2, xFront2, xRear2;
    double Wheelbase, TrackWidth, OverhangFront, OverhangRear;
    double BodyMass; // kg
    double BodyI[9]; // kg m^2, row-major
    int nWheels;
    double WhlRadius; // m, mean kinematic rolling radius
    double iDiff;     // final drive ratio (wheel to gearbox for a motorcycle)
    int nFGears, nBGears;
    double iFGear[43]; // index g: gear g; 0 not used
    double iBGear[43];
    int GBKind; // 0 none, 1 Manual, 2 AutoWithManual, 3 AutoNoManual
    int PTKind; // 0 generic .. 7 any hybrid
    int SteerBy;
    int StartEngineWithSST;
    double Wheel_Iyy[8];                      // kg m^2 per wheel number
    double Engine_rotv_idle, Engine_rotv_max; // rad/s
    double Velocity_max;                      // m/s
    double Aero_Frcx;                         // N, drag at the reference state
    unsigned char HasESP;
    double Wheel_rotv0[8]; // start wheel speeds, rad/s
    double rotv0_DL;       // start driveline speed, rad/s
    double rotv0_Engine;   // start engine speed, rad/s
    double StartRoll, StartYaw, StartPitch;
    double StartPos[3];
    double StartDistance;
    double OuterSkin[6]; // rear lower point, front upper point
    double Body_pos[3], Body_mass, Body_Iyy;
    double Hitch_pos[3];
    tVhclCfgWheel Wheel[8]; // by wheel number
    unsigned char MsgFlag;  // 1: two-part car body
    double MsgExtra[3];     // joint of the two body parts
    double AnimRef;
} tVhclCfg;

// Geographic position: longitude, latitude (rad), elevation (m).
typedef struct tVhclGCSPos {
    double Long, Lat, Elev;
} tVhclGCSPos;

// One lane of the car's road sensing: id (-1 none), right side, width, middle, type.
typedef struct tVhclLaneInfo {
    int LaneId;
    int isRight;
    double Width;
    double tMidLane;
    int Type;
} tVhclLaneInfo;

// Further per-cycle outputs of the car model.
typedef struct tVhclCarOut {
    double FrX_t[3];
    double FrX_Tr2Fr0[3][3];
    int LinkId, onJunction, JuncId, nextJuncId;
    double s2nextJunc, s2lastJunc;
    tVhclLaneInfo Act, OnLeft, OnRight;
} tVhclCarOut;

typedef struct tVehicle {
    double sRoad, tRoad;                       // road coordinates, m
    double Distance;                           // m
    double v;                                  // m/s
    double PoI[3], PoI_v[3], PoI_a[3];         // point of interest in Fr0
    tVhclGCSPos PoI_GCS;                       // Elev is the z of PoI without a geographic reference
    double PoI_v_1[3], PoI_a_1[3];             // in Fr1
    double Hitch[3], Hitch_v[3], Hitch_a[3];   // the towing hitch, Fr0
    double Hitch_Frc2Car[3], Hitch_Trq2Car[3]; // written by the trailer
    tBdyFrame Fr1;                             // copy of the car's body frame
    double Yaw, YawRate, YawAcc, Roll, RollVel, RollAcc, Pitch, PitchVel, PitchAcc;
    double Fr1B_rx, Fr1B_ry;
    // The eight wheel records in storage order; Wheel[] reaches them by wheel number.
    tVhclWheel FL, FR, FL2, FR2, RL, RR, RL2, RR2;
    tVhclWheel *Wheel[8];
    double Trq_DriveSrc_trg[8]; // Nm per wheel number: what the brake asks of the drive sources
    double SuppTrq[8];          // support torques of the powertrain on the body, Nm
    struct {
        double Ang, Vel, Acc, Trq;
    } Steer;           // steering wheel
    double WindPos[3]; // where the environment evaluates the wind
    double Wind_v[3];  // the wind there, m/s
    int Ignition;
    int OperationState;
    int OperationError;
    double Engine_rotv; // rad/s
    double DL_iDiff_mean;
    int GearNo;
    tVhclCarOut CarOut;
    char *SkinFName; // owned copy of "Movie.Skin.FName"
    struct tInfos *ExtraData;
    tVhclCfg Cfg;
    int RigMode, RigState, RigStep;
    int PTCheckActive;
    int ModelCheckProgress;  // model checks of the current start, in weight units
    int ModelCheckWeightSum; // weights of the checks that run; 0: not yet computed
    int Source;              // vehicle source of the current run: 1 built-in car, 2 external model
    int SourceCfg;           // the source the vehicle file names
    int PrepState;           // the core's preparation state, cleared at every start
    // The suspension-parameter rig: SPMMActive 1 while its tests run (tire kinds that evaluate the
    // road themselves then see a level road); SPMMPASMode 0 rig off (steering held), 1 power
    // assistance off, 2 on; SPMMRackLocked 1 holds the steering rack.
    int SPMMActive;
    int SPMMPASMode;
    int SPMMRackLocked;
    // The engine's full-load and drag torque at its present speed, Nm (0 without a running engine;
    // without an engine, the span of a pedal read as a motor torque demand): what a driver needs to
    // know of the drive to find the gas that holds a speed.
    double Engine_TrqFull, Engine_TrqDrag;
} tVehicle;

extern tVehicle Vehicle;
extern int Vehicle_nTrailer; // 0 to 2, set by the core


// Set by the vehicle frame at every full vehicle start from the vehicle parameters. A disabled
// brake is neither created nor stepped (its post-processing runs instead); a disabled powertrain
// is replaced by the reduced one. TrBrakeDisabled is for user code; nothing here sets it.
extern int BrakeDisabled;
extern int PowerTrainDisabled;
extern int TrBrakeDisabled;

// ---- record -----------------------------------------------------------------------------------
int VehicleStruct_Init(void);
int VehicleStruct_Delete(void);
int VehicleStruct_DeclQuants(void);
// Start speeds of wheels, driveline and engine from the maneuvers' start speed and gear.
int VehicleStruct_Cfg_Update(void);
// The current state as start values of a reconfigured run; 0, -1 after logging.
int Vehicle_Reconfig(void);

// Wheel names: "FL" .. "FR2" (car, truck), "F", "R" (class 2), "FL" .. "MR" (classes 4, 5); ""
// outside the list.
const char *Vehicle_TireNo_StrC(int vhclClass, int index);
const char *Vehicle_TireNo_Str(int index);
const char *Trailer_TireNo_Str(int index);
const char *Tire_TireNo_Str(int tireNo); // 0..7 vehicle, 10.. trailer, 20.. second trailer
const char *VehicleModel_Str(int id);

// ---- configuration and messages ---------------------------------------------------------------
void Vehicle_InitVhclCfg(int vhclClass);
int Vehicle_GetVhclCfg_PT(struct tInfos *inf);
int Vehicle_GetVhclCfg(struct tInfos *inf, int vhclClass);
struct tInfos *Vehicle_ReadExtraData(struct tInfos *inf); // new handle, null on failure
// Called by Vehicle_ReadExtraData with the handle and the file's path when set: < 0 fails, 0 the
// hook read the data, > 0 the standard reading goes on.
extern int (*Vehicle_ReadExtraData_Hook)(struct tInfos *inf, const char *path);
void Vehicle_CreateInstrMsg(struct tInfos *inf);
int Vehicle_CreateVhclMsgFromCfg(int vhclClass);

#ifdef __cplusplus
}
#endif
