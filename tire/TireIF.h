// TireIF.h — the contract between the vehicle's tire shell and the tire kinds of model class
// "Tire": the per-wheel interface record a kind's Calc works on, the header every kind instance
// begins with, the calc modes, the kind operations, and the common services a kind calls (header
// keys, stand-still slip model). The shell lives above this layer and hands in what only it can do
// (contact-point modifier, road handle, wheel names) through TireShellHooks.
#pragma once

#include "InfoUtils.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tDDictEntry;
struct tTireCPMod;
struct tRoadEval;
struct tRoadGeoEvalResult;
struct tTireTool;

// Tire calc modes (tTireIF.CalcMode), set by the shell from the vehicle simulation phase.
enum tTireCalcMode {
    TireCalc_Unknown = 0,     // treated like TireCalcSim
    TireCalcInit = 1,         // first call: reset states
    TireCalcPrepModel = 2,    // no forces needed
    TireCalcPrepOrient = 3,   // no forces needed
    TireCalcPrepWhlPlane = 4, // vertical behaviour only
    TireCalcPrepWhlRoad = 5,  // vertical behaviour only
    TireCalcSim = 6,
    TireCalcEnd = 7,
    TireCalcSteadyState = 8 // model check: given load and slip, no time-dependent states
};

// Rolling-resistance kinds of the header ("RollResist.Kind").
enum tTireRollResistKind {
    TireRollResist_None = 0,
    TireRollResist_TrqLoad = 1,
    TireRollResist_TrqVelocity = 2,
    TireRollResist_TrqLoadVel = 3,
    TireRollResist_FLoad = 4,
    TireRollResist_FVelocity = 5
};

// Per-tire interface record. Frames: Fr0 global, C wheel carrier, W tire contact frame (x forward
// along the wheel plane, y lateral, z along the road normal). Matrices are row-major.
typedef struct tTireIF {
    double P_v0_W[3];       // m/s: contact-point velocity over ground, in W
    double Rim_rotv;        // rad/s: wheel spin rate
    double Rim_turnv;       // rad/s: turn rate about the road normal
    double InclinAngle;     // rad: wheel plane against the road normal
    double muRoad;          // road friction at the contact point
    double Rim_rot;         // rad: wheel rotation angle
    double Reserved;        // neither read nor written by the shell
    double Frc_W[3];        // N: tire force in W; z is the vertical load
    double Trq_W[3];        // Nm: overturning, rolling resistance, aligning torque
    double Slp;             // longitudinal slip
    double Alpha;           // rad: slip angle
    double TurnSlp;         // 1/m: turn slip
    double rBelt_eff;       // m: effective rolling radius
    double vBelt;           // m/s: belt speed
    double WC_t_0[3];       // m: wheel centre in Fr0
    double WC_v_C[3];       // m/s: wheel-centre velocity in C
    double WC_omega_C[3];   // rad/s: wheel-carrier angular velocity in C
    double C_Tr[3][3];      // orientation of C in Fr0
    double FrcC[3];         // N: tire force on the wheel carrier, in C
    double TrqC[3];         // Nm: tire torque on the wheel carrier about the wheel centre, in C
    double rLoaded;         // m: wheel centre to contact point
    int onRoad;             // 1 while the tire touches the road
    double CP_t_0[3];       // m: contact point in Fr0
    double CP_0[3];         // m: wheel centre to contact point, in Fr0
    double Z_W_0[3];        // road normal at the contact point, in Fr0
    double W_Tr[3][3];      // orientation of W in Fr0; its columns are x_W, y_W, z_W
    int CalcMode;           // tTireCalcMode
    double TwinOffset_0[3]; // m: twin tire centre from the wheel centre, in Fr0
    double TwinOffset_C[3]; // m: the same in C
    // N s/rad: how Frc_W x changes with Rim_rotv at this step's state; the wheel integration takes
    // it to step the spin semi-implicitly. The shell clears it before Calc: 0 where a kind does
    // not tell.
    double dFx_drotv;
} tTireIF;

// The leading part of every tire kind instance; the shell reads it through the instance pointer.
typedef struct tTireHead {
    int TireNo;              // car 0..7, trailer 10.., second trailer 20..
    int Side;                // +1 left, -1 right
    int Twin;                // 1 for the second tire of a twin pair
    double KinRollRadius;    // m
    double Radial_Stiffness; // N/m
    double Radial_Damping;   // N s/m
    int RollResistKind;      // tTireRollResistKind
    double RollResistFactor;
    double FLoadMax;                 // N
    double NomWidth;                 // m
    double NomRadius;                // m
    double RimRadius;                // m
    struct tTireCPMod *CPMod;        // contact-point modifier or null (the shell's)
    struct tRoadEval *RoadEval;      // the tire's road evaluation handle or null (the shell's)
    struct tDDictEntry *MuRoadEntry; // "Car.muRoad<wheel>", set by the car's quantity declaration
    struct tTireTool *Tool;          // the kind's stand-still slip model, if it uses one
} tTireHead;

// Stand-still slip model: below vMax the slips come from integrated creep instead of ratios.
typedef struct tTireTool {
    double dt;
    int State;            // 0 moving, 2 stand-still
    double vMax, vMaxInv; // m/s, s/m
    double LongSlpInt;    // integrated longitudinal creep
    double cLong;
    double SideSlpInt; // integrated lateral creep
    double cSide;
    double dSlp_dvBelt; // s/m: how Slp of the last step changes with vBelt
} tTireTool;

// Kind operations as the shell calls them (slots 1 to 4 and 8 of the descriptor; slot 9 holds the
// own-road-contact flag).
typedef void *(*tTireNewFunc)(tInfos *inf, const char *dir, int tireNo, int side, int twin);
typedef int (*tTireCalcFunc)(void *inst, tTireIF *IF, double dt);
// Several instances of one kind in one call, IF[i] of inst[i], as n calls of the kind's Calc in
// turn would step them (the instances are independent); 0, or the first nonzero result.
typedef int (*tTireCalcNFunc)(void *const *inst, tTireIF *const *IF, int n, double dt);
typedef void (*tTireDeleteFunc)(void *inst);
typedef void (*tTireDeclQuantsFunc)(void *inst);
typedef int (*tTireParamsChangedFunc)(void *inst);

// What only the shell can do for a header; each hook may be null.
typedef struct tTireShellHooks {
    // Called at the end of Tire_New_Head: creates the contact-point modifier and the road handle.
    int (*NewHead)(tTireHead *head, tInfos *inf);
    // Called by Tire_Head_Init: releases what NewHead created.
    void (*ReleaseHead)(tTireHead *head);
    // Position name of a tire number ("FL", trailer and second-trailer wheels included).
    const char *(*TireNoStr)(int tireNo);
    // The road handle alone, for a kind that needs it before it reads the header keys (0, -1).
    int (*SoftNewHead)(tTireHead *head);
    // The header's contact-point modifier applied to a road point and its velocity, for a kind
    // that finds the road itself; no change without a modifier.
    int (*CPModCalc)(tTireHead *head, struct tRoadGeoEvalResult *road, double roadPointVel[3], double dt);
    // The force and torque in W onto the wheel carrier, as the shell does for a kind without its
    // own road contact.
    void (*Frc2WC)(tTireHead *head, tTireIF *IF, double dt);
    // Nonzero while the tires stand on flat ground (the suspension-parameter rig's plates, or the
    // rig mode of a run without a road): a kind that finds the road itself then takes level ground
    // at height 0 with a vertical normal instead.
    int (*OnRigPlates)(void);
} tTireShellHooks;
extern tTireShellHooks TireShellHooks;

// Releases what the header holds, clears it and sets the defaults.
void Tire_Head_Init(tTireHead *head);
// Reads the header keys; 0, or -1 when a key was wrong or an argument is null.
int Tire_New_Head(tTireHead *head, tInfos *inf, int tireNo, int side, int twin);

tTireTool *TireTool_New(tInfos *inf);
void TireTool_Kin_Calc(tTireTool *tool, tTireIF *IF, double dt);
void TireTool_Forces_Calc(tTireTool *tool, tTireIF *IF, double dt);
void TireTool_Delete(tTireTool *tool);

#ifdef __cplusplus
}
#endif
