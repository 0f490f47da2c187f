// Susp.h — the suspension framework: wheel modules (naming, bodies, joint, loads, generalised
// forces, quantities), the kinematics-and-compliance model lists of an axle with the contract of
// their kinds, the lists read from parameters, steering axis, roll and pitch centres, and the force
// elements. The records live in CarRecord.h; the car's own layer is Car_Susp.h.
#pragma once

#include "CarRecord.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

/* ---- the contract of the kinematics-and-compliance kinds (classes 40, 41, 42) --------------------- */

typedef void *(*tSuspKnCNewFunc)(struct tInfos *inf, tSuspKnC_CfgIF *cfg, const char *kindKey, const char *prefix);
typedef int (*tSuspKnCCalcFunc)(void *mdl, tSuspKnCIF *own, tSuspKnCIF *opp, double dt);
typedef void (*tSuspKnCDeleteFunc)(void *mdl);
typedef void (*tSuspKnCDeclQuantsFunc)(void *mdl);
typedef void (*tSuspKnCCreateAnimMsgFunc)(void *mdl, int, int);

/* An entry's operation blocks (OpsLeft, OpsRight) hold a kind's operations at their slot numbers;
   a descriptor names them through its view Std (Std.New is slot 1). */
enum {
    SuspKnCSlot_New = 1,
    SuspKnCSlot_Calc = 2,
    SuspKnCSlot_Delete = 3,
    SuspKnCSlot_DeclQuants = 4,
    SuspKnCSlot_CreateAnimMsg = 7
};

/* Header that the common prologue fills for a kind's New. */
typedef struct tSuspKnC_Prep {
    int Side;      /* 1 left, 2 right */
    int ValidSide; /* 0 none, 1 left, 2 right, 3 left+right */
    int InputSide;
    int RotOrder;         /* 0 unknown, 1 zyx, 2 zxy */
    int Mirror;           /* the data were written for the other side */
    char Prefix[68];      /* kind prefix followed by "L." or "R." */
    double SignMat[7][7]; /* mirror signs: rows tx .. lSpring by the wrench components */
    double SignVec[3][7]; /* rows lDamp, lBuf, lStabi */
} tSuspKnC_Prep;

/* ---- wheel module: names, options, prologue ------------------------------------------------------- */

const char *SuspMod_SuspPre(int index);                      /* "SuspF", ...; "" outside the table */
const char *SuspMod_Str(int index);                          /* "front left", ... */
const char *SuspMod_StrId_lc(int index);                     /* "fl", ... */
int SuspMod_GetKinIndex(const char *name);                   /* 0..9, -1 */
const char *SuspMod_GetKinName(int index);                   /* "" outside 0..9 */
int SuspMod_GetWrenchIndex(const char *name, int *opposite); /* 0..5, 7 for the damper force, -1 */
double *SuspMod_Com_GetWrench(tSuspKnCIF *IF, int index);    /* null outside 0..6 */
int iGetSuspModSideOpt(struct tInfos *inf, const char *key, const char *def);
int iGetSuspModRotOrderOpt(struct tInfos *inf, const char *key, const char *def);
/* 1 when the kind's "ValidSide" excludes this side, else 0. */
int Susp_KnC_PrepNew(struct tInfos *inf, tSuspKnC_Prep *prep, int suspNo, const char *kindPrefix);

/* ---- wheel module: bodies, joint, loads, generalised forces, quantities --------------------------- */

int SuspMod_Misc_New(struct tInfos *inf, tSuspMod *mod, tTire *tire, tTire *twinTire, int twin,
                     const double refPoint[3]);
void SuspMod_Joint_Calc(tSuspMod *mod);
void SuspMod_Signals_Kin_Calc(tSuspMod *mod);
void SuspMod_Frc2WC_Calc(tSuspMod *mod, int twin, double rotv);
void SuspMod_GenFrcInert_Calc(tSuspMod *mod);
int SuspMod_WhlBearing_New(struct tInfos *inf, tSuspWhlBearing *bearing, const char *prefix);
double SuspMod_WhlBearing_Calc(tSuspWhlBearing *bearing, double frc, double rotv);
void SuspMod_DeclQuants(tSuspMod *mod, const char *vhclPrefix, const char *wheelId);
void SuspMod_DeclQuants_qi(tSuspMod *mod, const char *vhclPrefix, const char *wheelId, int i);

/* ---- axle: model lists, evaluation, quantities, deletion ------------------------------------------ */

int Susp_KnC_Register(void); /* 1 */
int KnC_Register_Kin_Dummy(void);
int KnC_Register_Kin_Linear(void);
int KnC_Register_Kin_Linear2D(void);
int KnC_Register_Kin_Linear3D(void);
int KnC_Register_Kin_MapNL(void);
int KnC_Register_Kin_Sleeve(void);
int KnC_Register_Kin_Crank(void);
int KnC_Register_Kin_SemiTrailingArm(void);
int KnC_Register_Com_Dummy(void);
int KnC_Register_Com_SetZero(void);
int KnC_Register_Com_CoeffConst_Fr1(void);
int KnC_Register_Com_CoeffConst_Fr2(void);
int KnC_Register_Com_CoeffLin_Fr1(void);
int KnC_Register_Com_CoeffLin_Fr2(void);
int KnC_Register_Com_DisplaceLin_Fr1(void);
int KnC_Register_Com_DisplaceLin_Fr2(void);
int KnC_Register_Com_Displace2D_Fr1(void);
int KnC_Register_Com_Displace2D_Fr2(void);
int KnC_Register_McPherson(void);
int KnC_Register_McPhersonExtend(void);
int KnC_Register_FourLink(void);
int KnC_Register_FourLinkExtend(void);
int KnC_Register_TwistBeam(void);
int KnC_Register_TwistBeamExtend(void);
int KnC_Register_DoubleWishbone(void);
int KnC_Register_DoubleWishboneExtend(void);

int Susp_KnC_Add(tSuspAxle *axle, const tSuspKnCEntry *entry, int isKin);
int Susp_KnC_Calc(tSuspAxle *axle, double dt);
void Susp_KnC_CalcPre(tSuspAxle *axle);
int Susp_KnC_CalcKinCom(tSuspAxle *axle, int com, double dt);
int Susp_KnC_CalcPost(tSuspAxle *axle, double dt);
void Susp_KnC_CreateAnimMsg(tSuspAxle *axle);
void Susp_DeclQuants(tSuspAxle *axle, const char *prefix);
void Susp_Delete(tSuspAxle *axle);

/* ---- axle: model lists from parameters ------------------------------------------------------------ */

int Susp_KnC_New(struct tInfos *inf, tSuspAxle *axle);
int Susp_KnC_NewPre(struct tInfos *inf, tSuspAxle *axle, const char *pre);
int Try_SuspKnC_ASCIIFile(struct tInfos *inf, tSuspAxle *axle, const char *fname, const char *msg);
/* Reader of legacy kinematics-and-compliance mapping files: builds the axle's entries itself. */
int Car_SuspMod_KnC_New_SuspMapping_ASCII(struct tInfos *inf, tSuspAxle *axle, const char *fname);

/* ---- steering axis, roll and pitch centres -------------------------------------------------------- */

void Susp_KnC_CalcSteerAxis(tSuspAxle *axle, const double FrX_Tr2Fr0[3][3]);
void Susp_KnC_CalcRollCenter(tSuspAxle *axle, const double zX[3]);
void Susp_KnC_CalcPitchCenter(tSuspMod *front, tSuspMod *rear, tSuspPitchCenter *pc, const double zX[3]);

/* ---- force elements -------------------------------------------------------------------------------- */

int SuspMod_FrcEl_NewPre(struct tInfos *inf, tSuspMod *mod, const char *prefix);
int SuspMod_FrcEl_NewPost(struct tInfos *inf, tSuspMod *mod, const char *prefix);
int SuspMod_FrcEl_GetMap(struct tInfos *inf, tSuspFrcEl *elem, const char *key); /* 0, -1 */
int SuspMod_FrcEl_GetBufPos(struct tInfos *inf, double *result, const char *key, tSuspMod *mod);
int SuspMod_FrcEl_Calc(tSuspMod *mod, double dt);
int SuspMod_FrcSpring_Calc(int index, double *frc, double l);
/* The spring's force at length l as the cycle's evaluation gives it, nothing stored; 0 for no module. */
double SuspMod_FrcSpring_Eval(int index, double l);
/* The damper's force at length rate v and the buffers' force at buffer length l, likewise. */
double SuspMod_FrcDamp_Eval(int index, double v);
double SuspMod_FrcBuf_Eval(int index, double l);
/* The damper's rate about rest on the wheel's travel (its slope times the square of its length's
   derivative over the travel), N s/m; 0 for no module. */
double SuspMod_DampRateOnTravel(const tSuspMod *mod);
/* The least sprung mass the dampers of n wheel modules carry in a cycle of h seconds (half of h
   times their summed rate on the travels, which *rate receives): a body moved on its dampers
   explicitly turns its motion over every cycle at or below it. 0 where h is no step or where one
   damper already turns its own wheel's motion over (the run's watch names that one). */
double SuspMod_LeastSprungMass(tSuspMod *const *mods, int n, double h, double *rate);
/* The damper's length rate the cycle's damper force was taken at; 0 for no module. */
double SuspMod_DampRate(int index);
int Susp_FrcStabi_Calc(int index, double *frcL, double *frcR, double lStabiL, double lStabiR);
int Susp_Bogie_New(struct tInfos *inf);
void SuspMod_FrcEl_Delete(tSuspMod *mod);
/* The module of an index: the car's 0..7, the first trailer's 10..15, the second's 20..25; null for
   any other. */
tSuspMod *SuspMod_Get(int index);

#ifdef __cplusplus
}
#endif
