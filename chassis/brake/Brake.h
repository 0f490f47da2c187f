// Brake.h — the brake module as the core, the vehicle frame, the powertrain and user code see it:
// the brake record `Brake` (brake interface, wheel sums, outside torques, and the interfaces of a
// hydraulic brake's control unit and system), the kind contract of model class 35 "Brake", and the
// module life cycle. Torques are magnitudes in Nm (positive brakes); per-wheel arrays are indexed
// FL, FR, RL, RR, RL2, RR2, FL2, FR2.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tLinMap;
struct tDDictEntry;

#define BRAKE_NWHEELS 8
#define BRAKE_NOTSET (-99999.0) // a drive-source target nobody sets

typedef struct tBrake_CfgIF {
    int VehicleClassId; // the core's vehicle class; 4 first trailer, 5 second trailer
    int nWheels;        // at most 8
} tBrake_CfgIF;

// Valve commands of a hydraulic brake (1 closes an inlet valve or PV, opens an outlet valve or SV).
enum {
    BrakeValve_FL_Inlet = 0,
    BrakeValve_FR_Inlet,
    BrakeValve_RL_Inlet,
    BrakeValve_RR_Inlet,
    BrakeValve_FL_Outlet,
    BrakeValve_FR_Outlet,
    BrakeValve_RL_Outlet,
    BrakeValve_RR_Outlet,
    BrakeValve_PV_1,
    BrakeValve_PV_2,
    BrakeValve_SV_1,
    BrakeValve_SV_2,
    BrakeValve_V_1,
    BrakeValve_V_2,
    BrakeValve_V_3,
    BrakeValve_V_4,
    BrakeValve_Count
};

// The brake interface: the first part of `Brake` and the whole of its default image.
#define BRAKE_IF_MEMBERS                                                                      \
    tBrake_CfgIF *CfgIF;                    /* set by Brake_New, null otherwise */            \
    double T_env;                           /* K, ambient temperature */                      \
    double Pedal;                           /* [0..1] */                                      \
    double Park;                            /* [0..1] park-brake actuation */                 \
    double Trq_Reg_max[BRAKE_NWHEELS];      /* regenerative torque the powertrain can give */ \
    double Trq_Reg[BRAKE_NWHEELS];          /* regenerative torque the powertrain gives */    \
    double Trq_WB[BRAKE_NWHEELS];           /* wheel (service) brake torque */                \
    double Trq_PB[BRAKE_NWHEELS];           /* park-brake torque */                           \
    double Trq_Reg_trg[BRAKE_NWHEELS];      /* regenerative torque asked of the powertrain */ \
    double Trq_DriveSrc_trg[BRAKE_NWHEELS]; /* per drive source; BRAKE_NOTSET: no target */

typedef struct tBrake_IF {
    BRAKE_IF_MEMBERS
} tBrake_IF;

// The control-unit interface of a hydraulic brake; the control unit sees the system's outputs of
// the previous cycle.
typedef struct tHydBrakeControl_IF {
    void *CfgIF;        // the control unit's sub-model record
    double Pedal, Park; // the control unit may change both
    double Trq_Reg_max[BRAKE_NWHEELS], Trq_Reg[BRAKE_NWHEELS];
    double T_env; // K
    double Trq_WB[BRAKE_NWHEELS], Trq_PB[BRAKE_NWHEELS];
    int Rel_SW;                                // booster release switch
    double pMC;                                // bar
    double pWB[BRAKE_NWHEELS];                 // bar
    double PuRetVolt;                          // V
    double PedFrc;                             // N
    double PedTravel, PistTravel, DiaphTravel; // m
    double Aux[13];                            // passed from the system unchanged
    double Trq_Reg_trg[BRAKE_NWHEELS];
    double Trq_DriveSrc_trg[BRAKE_NWHEELS];
    double Valve[BrakeValve_Count];
    double PumpCtrl;
    double BooSignal;
} tHydBrakeControl_IF;

// The hydraulic-system interface of a hydraulic brake.
typedef struct tHydBrakeSystem_IF {
    void *CfgIF;      // the system's sub-model record
    int Use_pMCInput; // 1: pMC_in instead of the pedal
    double pMC_in;    // bar
    double Pedal, Park;
    double T_env; // K
    double Valve[BrakeValve_Count];
    double PumpCtrl, BooSignal;
    int Rel_SW;
    double pMC;                // bar
    double pWB[BRAKE_NWHEELS]; // bar
    double Trq_WB[BRAKE_NWHEELS], Trq_PB[BRAKE_NWHEELS];
    double PuRetVolt, PedFrc, PedTravel, PistTravel, DiaphTravel;
    double Aux[13]; // copied to the control unit each cycle
} tHydBrakeSystem_IF;

// Layout of `Brake` (and of the trailer brakes): five consecutive parts.
typedef struct tBrakeIF {
    BRAKE_IF_MEMBERS
    double Trq_tot[BRAKE_NWHEELS];     // total per wheel, from Brake_CalcPost
    double Trq_ext[BRAKE_NWHEELS];     // from outside (user code, direct variable access)
    tHydBrakeControl_IF HydBrakeCU_IF; // kind "Hyd" only
    tHydBrakeSystem_IF HydBrakeSys_IF; // kind "Hyd" only
} tBrakeIF;

// Operations of a kind of class 35 (descriptor slots 1 to 4; slot 8 is ParamsChanged).
typedef void *(*tBrake_NewFunc)(struct tInfos *inf, tBrake_CfgIF *cfg, const char *kindKey);
typedef int (*tBrake_CalcFunc)(void *instance, tBrakeIF *IF, double dt);
typedef void (*tBrake_DeleteFunc)(void *instance);
typedef void (*tBrake_DeclQuantsFunc)(void *instance);

// The module's private record.
typedef struct tBrake_Priv {
    tBrake_NewFunc New;
    tBrake_CalcFunc Calc;
    tBrake_DeleteFunc Delete;
    tBrake_DeclQuantsFunc DeclQuants;
    tBrake_CfgIF CfgIF;
    void *Inst;
    struct tDDictEntry *DriveSrc_trg_Entry[BRAKE_NWHEELS]; // null where not declared
    double Amplify[BRAKE_NWHEELS];                         // factor on each wheel's total
} tBrake_Priv;

extern tBrakeIF Brake;
// The brake records of trailer 1 and trailer 2, which the trailer brakes run (car/trailer); a
// brake kind serving a trailer works on its record.
extern tBrakeIF TrBrake, TrBrake2;
extern tBrake_Priv brake;
extern tBrake_IF BrakeIFDefault;
extern tHydBrakeControl_IF HydBrakeCU_IFDefault;

// Pedal (0..1) to master-cylinder pressure (bar) of the running hydraulic brake system; set by the
// system kinds at New, valid only while a test run with such a system runs.
extern struct tLinMap *Brake_HydSys_Ped2pMC;

int Brake_Init(void);
int Brake_DeclQuants(void);
int Brake_New(struct tInfos *vehicleInf); // 0, -1
int Brake_CalcPre(void);
int Brake_Calc(double dt); // 0, -1 when the kind's step failed
int Brake_CalcPost(double dt);
void Brake_Delete(void);
void Brake_Cleanup(void);
// 1 not asked for, 0 done, -1 failed.
int Brake_ModelCheck_BeforePre(struct tInfos *inf);

// Built-in kinds of class 35; 0 or the registry's negative code.
int Brake_Register_Dummy(void);
int Brake_Register_Hyd(void);

// FMU adapters of the classes Brake, HydBrakeSystem and HydBrakeControl.
void Brake_Register_FMU(void);
void HydBrakeSys_Register_FMU(void);
void HydBrakeCtrl_Register_FMU(void);

#ifdef __cplusplus
}
#endif
