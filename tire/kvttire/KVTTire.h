// KVTTire.h — the KVTTire library: tires from measured characteristics. A tire file (grid
// coefficients, or measurements fitted when it is read) is read once into the tire pool however
// many tires use it; each tire finds its own road contact and returns per step its force and
// torque in several frames. Caller-owned records filled field by field, integer results, one
// replaceable message function; all calls from one thread.
#pragma once

#include "KVTTireData.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tRoadEval;
struct tRoadGeoEvalResult;
struct tITTireState;

// Message levels of the message function.
enum tKVTTireMsgLevel {
    KVTMsg_Info = 0,     // information line
    KVTMsg_InfoCont = 1, // information without line end
    KVTMsg_Message = 2,
    KVTMsg_Warning = 100,
    KVTMsg_Fatal = 101,
    KVTMsg_Error = 200
};

typedef int (*tKVTTireMsgFunc)(int level, const char *format, ...);
// Road function: (road handle, message prefix, query point in the global frame, result) -> 0 when
// the road below the point was found.
typedef int (*tKVTTireRoadFunc)(struct tRoadEval *road, const char *prefix, const double xyz[3],
                                struct tRoadGeoEvalResult *result);
// Road-description function of the road description kind, which is not supported.
typedef int (*tKVTTireRoadDescrFunc)(double time, const double xyz[3], int mode, int tireNo, char *roadName,
                                     double surface[3], double normal[3], double *mu);
// Input manipulation before the force model: slip angle, longitudinal slip and radial force may be
// changed; time and the contact point's longitudinal velocity in the W axes.
typedef int (*tKVTTireInManiFunc)(double *slipAngle, double *longSlip, double *fz, double time, double vx);

// Per-tire record. Frames: global; wheel carrier (the axes of WC_Mat); W at the contact point
// (x along wheel plane and road, y in the road, z the road normal); C (x as in W, y the wheel spin
// axis, z in the wheel plane). Vectors are three doubles, matrices nine doubles row by row.
typedef struct tITTire {
    struct tITTireState *State;
    struct tRoadEval *RoadHandle;
    char *RoadName;
    double *ThirdInput; // AddParam or InclAngle, as the tire file asks
    int UpdateStates;   // 1: this call ends a time step
    double dt;          // s
    double Time;        // s, advanced by the caller
    int Mode;           // 0 steady state, 2 start lags, 3 reset, 4 running, 12 vertical only
    int TireNo;
    double WC_Pos[3];   // m, global
    double WC_Mat[9];   // columns: wheel-carrier axes in the global frame
    double WC_Vel[3];   // m/s, wheel-carrier frame
    double WC_Omega[3]; // rad/s, wheel-carrier frame
    double RotV;        // rad/s
    double AddParam;
    double Frc_0[3];  // N, global
    double Frc_Wa[3]; // N, W
    double Frc_W[3];  // N, W
    double Frc[3];    // N, C: longitudinal, lateral, radial
    double Frc_WC[3]; // N, wheel carrier
    double Trq_0[3];  // Nm about the wheel centre, global
    double Trq_Wa[3]; // Nm about the wheel centre, W
    double Trq_W[3];  // Nm about the contact point, W
    double Trq[3];    // Nm about the wheel centre, C: overturning, rolling resistance, aligning
    double Trq_WC[3]; // Nm about the wheel centre, wheel carrier
    double LongSlip;
    double LongSlipState;
    double SlipAngle; // rad
    double SlipAngleState;
    double InclAngle; // rad
    int OnRoad;
    double Mu;        // in mode 0 set by the caller
    double CP_Pos[3]; // m, global
    double RoadNormal[3];
    double R0;        // m, unloaded radius at the contact
    double RRoll;     // m, effective rolling radius
    double RLoaded;   // m
    double CP_Vec[3]; // m, contact point from the wheel centre, C
    double Width;     // m
    double AspectRatio;
    double DeflOffset; // m, added to the radial deflection
    double Cz;         // N/m
    double Dz;         // N s/m
    // N s/rad: how the longitudinal force behind the torque about the spin axis (Trq y, before
    // the lags and the combined slip) changes with RotV at this step; 0 where it is not known. For
    // a caller that steps the wheel spin semi-implicitly.
    double dFx_dRotV;
} tITTire;

// Model data for the caller, SI units.
typedef struct tITTireParams {
    double NOMDIAME, RIMDIAM, RIMWIDTH;
    char IDENTITY[128], PARTNUM[128];
    double OVALLDIA, ASPRATIO, NOMWIDTH, INFLPRES, INTYTEMP, AMBITEMP, KROLRAD;
    double ITRLLO, ITRLLA, ITSSCLO, ITSSCLA, ITRORETL, ITTIROMY;
    double Reserved;
    double ITVS, ITVD;
    double LoadRange[ITChar_N][2]; // lower, upper wheel load of Fx, Fy, Mz, Mx
    double SlipRange[ITChar_N][2]; // longitudinal slip of Fx, slip angle of the others
    double ThirdRange[ITChar_N][2];
} tITTireParams;

// The tire pool: tire files shared by the tires created from them.
enum { TireMeasPool_Size = 256, TireMeasPool_MaxUsed = 255 };
typedef struct tTireMeasPoolEntry {
    char *Path;
    tITTireData *Data;
    int nUse;
} tTireMeasPoolEntry;
extern tTireMeasPoolEntry TireMeasPool[TireMeasPool_Size];
extern int nTireMeasMax;

// Library globals.
extern tKVTTireMsgFunc TireErrorHandler;
extern tKVTTireInManiFunc TireTIRAInMani;
extern int (*TIRAEval)(tITTire *tire, double vBelt);
extern int KVTTIRE_ErrInd;
extern int GetMeasKind;  // 0 all characteristics, 1 Fx, 2 Fy, 3 Mz, 4 Mx
extern double rho_input; // smoothing of the fit of measured data
extern const char KVTTIRE_LibVersion[];
extern const char _KVTTIRE_LibIdent[];
extern const char KVTTIRE_BuiltVersion[];
extern const char KVTTIRE_CompileTime[];

tITTire *TireCreate(const char *path, struct tRoadEval *roadHandle, tKVTTireRoadFunc roadFunc, char *roadName,
                    tKVTTireRoadDescrFunc roadDescrFunc, tKVTTireMsgFunc msgFunc, tKVTTireInManiFunc inMani);
int TireEval(tITTire *tire); // negative: failure
void TireDelete(tITTire *tire);
void TireDataDelete(void);
int Tire_GetParams(const tITTire *tire, tITTireParams *params); // 0; 1 no tire, 2 no record
// How many of the lateral friction table's 20 limits (ten loads, two sides of the slip angle) lie
// well below the largest lateral force the characteristic gives at their load, the table cutting
// the force there; with the load, limit and force of the lowest (null pointers are skipped).
int Tire_FrictionBelowForce(const tITTire *tire, double *load, double *limit, double *force);

int DefaultErrorHandler(int level, const char *format, ...);
int DefaultTiraInMani(double *slipAngle, double *longSlip, double *fz, double time, double vx);
int tira_dummy(tITTire *tire, double vBelt);
void kvttire_print_titel(void);

// ---- the evaluation step and the road contact ----------------------------------------------------
int tira(tITTire *tire, double vBelt);
void tislip(tITTire *tire, double *vBelt, double vx, double vy);
void ITCalcTire(tITTire *tire);
void tihdyn(tITTire *tire, double v);
int tigetroad(tITTire *tire, const double WC_Mat[9], double MatG2W[9], double MatW2G[9], double MatC2G[9],
              double MatG2C[9], double MatW2C[9], double MatC2W[9]);
void tigetWframe(double sx, double sy, const double WC_Mat[9], double MatG2W[9], double MatW2G[9], double *inclAngle);

#ifdef __cplusplus
}
#endif
