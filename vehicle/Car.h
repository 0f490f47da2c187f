// Car.h — the built-in car model as the vehicle frame calls it: start-up, per-run creation (full
// or keeping the previous run's objects), the step, static conditions, snapshots and model checks.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

extern int Vehicle_nAxle;        // 0 two axles, 1 three, 2 four
extern unsigned VehicleModelId;  // body kind: 0 rigid, 1 two-part (flexible)

// Hooks of the car model. Param is told the parameter set a component of the car is created from,
// with the set's id (10 aerodynamics, 11 tire); it does nothing unless user code sets it. The two
// leading entries keep its place in the table.
typedef struct tVhclHooks {
    void (*Reserved[2])(void);
    void (*Param)(int setId, struct tInfos *inf);
} tVhclHooks;
extern tVhclHooks VH;

// Power-flow bookkeeping ("SimParam.PowerCalcOn", default 1): every model writes the power it
// converts into PowerDelta (W, delivered into the element positive); the balance splits the totals
// into stored power and loss.
extern int PowerCalcOn;
enum {
    PwrD_PT_Engine = 0, PwrD_PT_ISG = 1, PwrD_PT_Motor = 2,            // motors 0..7: 2..9
    PwrD_PT_Clutch = 10, PwrD_PT_GearBox = 11, PwrD_PT_GearBoxM = 12,  // motor gearboxes: 12..19
    PwrD_PT_PlanetGear = 20, PwrD_PT_FDiff, PwrD_PT_RDiff, PwrD_PT_CDiff, PwrD_PT_HangOn,
    PwrD_PT_Shafts, PwrD_PT_DriveLine, PwrD_PT_Inert, PwrD_PT_Inert_DL, PwrD_PT_Spring_DL,
    PwrD_PT_Battery_LV = 34, PwrD_PT_Battery_HV = 35, PwrD_PT_PowerSupply = 36, PwrD_PT_Total = 37,
    PwrD_Brake_Wheel = 38,                   // per wheel number: 38..45
    PwrD_Brake_Total = 46,
    PwrD_Tire_Wheel = 47,                    // 7 per wheel number: LongSlip, LatSlip, VertDefl,
                                             // CambDefl, RollResist, ToeSlip, Total
    PwrD_Tire_Twin = 103,                    // the same 7 for the twin tires of wheels 2..5
    PwrD_Tire_Total = 131,
    PwrD_Susp_Wheel = 132,                   // 5 per wheel number: Spring, Damper, Buffer, Stabi, Total
    PwrD_Susp_Total = 172,
    PwrD_Aero_Drag = 173, PwrD_Aero_Side, PwrD_Aero_Lift, PwrD_Aero_Pitch, PwrD_Aero_Roll,
    PwrD_Aero_Yaw, PwrD_Aero_Total,
    PwrD_Hitch_Frc_x = 180, PwrD_Hitch_Frc_y, PwrD_Hitch_Frc_z, PwrD_Hitch_Trq_x, PwrD_Hitch_Trq_y,
    PwrD_Hitch_Trq_z, PwrD_Hitch_Total,
    PwrD_Inert_Chassis = 187, PwrD_Grvt = 188, PwrD_Total = 189,
    PwrD_Count = 190
};
enum { PwrSL_PT = 0, PwrSL_Brake, PwrSL_Tire, PwrSL_Susp, PwrSL_Aero, PwrSL_Hitch, PwrSL_Grvt,
       PwrSL_Inert_Chassis, PwrSL_Total, PwrSL_Count };
extern double PowerDelta[PwrD_Count];
extern double PowerStore[PwrSL_Count];
extern double PowerLoss[PwrSL_Count];

// ---- life cycle -----------------------------------------------------------------------------------
int  Car_Init(void);
void car_Reset(void);
int  Car_DeclQuants(void);
void Car_Param_SetDummy(struct tInfos *vehicleInf);
int  Car_New(struct tInfos *vehicleInf);       // 0; -1 .. -5 (the failing stage)
int  Car_SoftNew(struct tInfos *vehicleInf);   // 0, -1
int  Car_Calc(double dt);                      // 0, -1 when steering or suspension failed
void Car_SoftDelete(void);
void Car_Delete(void);
void Car_Cleanup(void);
void VhclModel_SetFcns(void);
void car_SimPhase_Set(int phase);
void Set_UserCarMVPreFunc(void (*fn)(double *rec));
void Set_UserCarMVPostFunc(void (*fn)(double *rec));

// The selected body variant's equations (null until a variant is chosen, or when the vehicle asks
// for one that does not exist).
extern void (*Vhcl_MV_Kin_Calc)(void);
extern void (*Vhcl_MV_Dyn_Calc)(void);
extern void (*Vhcl_MV_Fr1_Tr2Fr0_Calc)(void);
extern void (*Vhcl_Log_AnB)(const char *title);
extern void (*User_CarMVPreFunc)(double *rec);
extern void (*User_CarMVPostFunc)(double *rec);

// Development outputs for user code; cleared at each creation.
typedef struct tVhclDevOut {
    double d[32];
} tVhclDevOut;
extern tVhclDevOut VhclDevOut;

// ---- data set ---------------------------------------------------------------------------------------
int  car_New_A(struct tInfos *vehicleInf);    // 0, -1
struct tLinMap;
int  car_CarFlex_iGetSpringMap(struct tInfos *vehicleInf, const char *key, struct tLinMap **map);
void car_calc_Body1Bodies(void);

// ---- step and signals -------------------------------------------------------------------------------
void car_Signals_Kin_Calc(void);
void car_Signals_Dyn_Calc(void);
int  car_Aero_Calc(double dt);
void car_PowerTrain2car(void);
void car_Trailer2car(void);
void car_Steering2car(void);
void car_Loads2car(void);
void Car_UpdateOutputs(void);

// ---- frames and road sensing ------------------------------------------------------------------------
int  Vhcl_Frames_New(struct tInfos *vehicleInf);
int  Vhcl_Frames_DeclQuants(void);
void Vhcl_Frames_FrX_Calc(void);
void Vhcl_Frames_FrH_Calc(void);
int  Vhcl_Frames_FrR_Calc(void);
void Vhcl_Frames_Delete(void);

// ---- elastically mounted bodies -----------------------------------------------------------------
int  car_EMB_New(struct tInfos *vehicleInf);  // 0, -1
void car_EMB_DeclQuants(void);
void car_EMB_Calc(void);
void car_EMB_Delete(void);
const char *EMB_Str(int i);                   // "Cab", "Plf", "Eng"; "" for any other index
// User force functions of the mounted bodies' force elements (ids 0..19), read at car creation:
// force from the step size, the deflection and its rate.
typedef double (*tEMBFrcElFunc)(double dt, double l, double v);
extern tEMBFrcElFunc User_CabFrcElFunc[20];
extern tEMBFrcElFunc User_PlfFrcElFunc[20];
extern tEMBFrcElFunc User_EngFrcElFunc[20];
void Set_UserCabFrcElFunc(tEMBFrcElFunc fn, int id);
void Set_UserPlfFrcElFunc(tEMBFrcElFunc fn, int id);
void Set_UserEngFrcElFunc(tEMBFrcElFunc fn, int id);

// ---- log and animation --------------------------------------------------------------------------
void Car_Print(const char *message);          // the car's dynamic state into the session log
int  Car_Comments(const char *comment);       // files, geometry, loads, masses; 0
void Car_CreateAnimMsg(struct tInfos *vehicleInf);
void Car_Tire2Cfg(int wheel);

// ---- start conditions, snapshots, model checks ---------------------------------------------------
int  Car_StartCond_New(struct tInfos *inf);   // 0, -1
int  Car_StaticCond_Calc(void);               // negative: failure
int  Car_Snapshot_Take(void);                 // 0
int  Car_Snapshot_Export2Inf(void);           // 0
int  Car_ModelCheck_BeforePre(struct tInfos *inf);   // 0, -1
int  Car_ModelCheck_AfterPre(struct tInfos *inf);    // 0, -1

#ifdef __cplusplus
}
#endif
