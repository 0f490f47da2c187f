// Trailer.h — the trailers as the vehicle frame and the core see them: the module life cycle of up
// to two trailers (creation from their data sets, static equilibria alone and with the car, the
// step after the car, deletion), the functions on one trailer's records, and the trailer brakes
// with their kinds. The records themselves are in TrailerRecord.h.
#pragma once

#include "Brake.h"
#include "TrailerRecord.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tRoad;

/* ---- module ---------------------------------------------------------------------------------- */

int Trailer_Init(void);
void Trailer_ArraysInit(tTrailerModel *tr);
int Trailer_DeclQuants(void);
int Trailer_New(void);             /* 0, -1 */
int Trailer_SoftNew(void);         /* 0, -1 */
int Trailer_Calc(double dt);       /* 0, -1 */
int Trailer_StaticCond_Calc(void); /* 0, -1 */
int CarAndTrailer_StaticCond_Calc(void);
int Trailer_ModelCheck_BeforePre(struct tInfos *inf);
int Trailer_ModelCheck_AfterPre(struct tInfos *inf);
void Trailer_SoftDelete(void);
void Trailer_Delete(void);
void Trailer_Cleanup(void);

/* ---- one trailer ----------------------------------------------------------------------------- */

/* Creation from the trailer's data set (index 0 trailer 1, 1 trailer 2): 0, or -1 after logging,
   with the trailer deleted again. */
int trailer_New(struct tInfos *inf, tTrailer *pub, tTrailerModel *tr, int index);
void trailer_Delete(tTrailer *pub, tTrailerModel *tr);
void trailer_DeclQuants(tTrailer *pub, tTrailerModel *tr, const char *prefix);

void trailer_CalcPre(tTrailer *pub, tTrailerModel *tr);
int trailer_Calc(tTrailer *pub, tTrailerModel *tr, double dt); /* 0, -1 */
void trailer_CalcPost(tTrailer *pub, tTrailerModel *tr);
void trailer_Car2trailer(tTrailer *pub, tTrailerModel *tr);
void trailer_trailer2Trailer(tTrailer *pub, tTrailerModel *tr);
void trailer_Out_Limit(tTrailer *pub, tTrailerModel *tr);
void trailer_Dyn_CalcPre(tTrailerModel *tr);

const char *trailer_SimPhase_Str(int phase);
void trailer_SimPhase_Set(tTrailer *pub, int phase);

/* Static equilibrium of one trailer: 0, -1 failed, -2 the core's state changed meanwhile. */
int trailer_StaticCond_Calc(tTrailer *pub, tTrailerModel *tr);
void trailer_LogGenCoord(tTrailerModel *tr);

/* Log listings: parameters, state, the linear system of the body equations. */
int Trailer_Comments(tTrailerModel *tr, const char *comment); /* 0 */
void Trailer_Print(tTrailerModel *tr, const char *comment);
void Trailer_Print_AnB(tTrailerModel *tr, const char *comment);

/* The animation description of the body and the wheels; the outer skin and the rear overhang. */
void Trailer_CreateAnimMsg(struct tInfos *inf, tTrailer *pub, tTrailerModel *tr);

/* ---- tires and suspension -------------------------------------------------------------------- */

void Trailer_Susp_Init(tTrailerModel *tr);
int Trailer_Susp_New(struct tInfos *inf, tTrailerModel *tr); /* 0, -1 */
int Trailer_Susp_KnC_Calc(tTrailerModel *tr, double dt);     /* 0, -1 */
void SuspensionForces(tTrailerModel *tr, double dt);
int Trailer_SuspExtFrcs_CalcPre(tTrailerModel *tr); /* 1 without a model, 0 */
int Trailer_SuspExtFrcs_CalcPost(tTrailerModel *tr, double dt);
void trailer_Tire_Calc(tSuspMod *mod, tTire *tire, struct tRoad *road, int phase, double dt);
void WheelEquations(tSuspMod *mod, tTrailerWheelRot *rot, double dt);
int trailer_HasTwinTires(const tTrailerModel *tr, int wheel); /* 0, 1 */

/* ---- trailer brakes -------------------------------------------------------------------------- */

/* The brake model of one trailer: its kind's operations, the configuration handed to its New
   (owner 4 for trailer 1, 5 for trailer 2, 2 x "nAxle" wheels), the instance, and the wheels whose
   quantities and totals it handles. The brake records `TrBrake`, `TrBrake2` are in Brake.h. */
typedef struct tTrBrakeShell {
    tBrake_NewFunc New;
    tBrake_CalcFunc Calc;
    tBrake_DeleteFunc Delete;
    tBrake_DeclQuantsFunc DeclQuants;
    tBrake_CfgIF CfgIF;
    void *Inst;
    int nWheels;
} tTrBrakeShell;

extern tTrBrakeShell Trbrake, Trbrake2;

int TrBrake_Init(void);
int TrBrake_DeclQuants(void);
int TrBrake_New(void);       /* 0, -1 */
int TrBrake_Calc(double dt); /* 0, -1 */
void TrBrake_Delete(void);
void TrBrake_Cleanup(void);

/* The trailer brake kinds: "NoBrake", "Overrun", "OverrunFric" (class Brake) and the hydraulic
   system "TrPresDistrib" (class HydBrakeSystem), which the hydraulic brake takes for a trailer in
   place of "PresDistrib". 0 or the registry's negative code. */
int Brake_Register_NoBrake(void);
int Brake_Register_Overrun(void);
int Brake_Register_OverrunFric(void);
int BrakeHydSys_Register_TrPresDistrib(void);

#ifdef __cplusplus
}
#endif
