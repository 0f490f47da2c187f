// DriveLineGen.h — the generic driveline: axle elements (a differential between two half shafts,
// or two half shafts alone), drive shafts, a center differential and a hang-on coupling, each
// coupling with a torque law of class PTGenCoupling; the frame around them (wheels, brake limit,
// support torques, degrees of freedom, oversampling search) and the driveline kinds built from
// them: "Dummy", "GenFront", "GenRear"/"Gen4x2", "Gen2p2Front", "Gen2p2Rear", "Gen4WD"/"Gen4x4" and
// "GenAxle". Every record here is part of the one instance MyDLGeneric.
#pragma once

#include "DriveLine.h"
#include "PTBase.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tPTGeneric;

// Coupling position codes of the elements.
enum {
    CplPos_None = 0,
    CplPos_FDiff = 1,
    CplPos_RDiff = 2,
    CplPos_CDiff = 4,
    CplPos_RDiff2 = 8,
    CplPos_FDiff2 = 16,
    CplPos_HangOn = 32,
    CplPos_CDiffF = 64,
    CplPos_CDiffR = 128
};

// Coupling types (CplType).
enum { CplType_Unknown = 0, CplType_NotLockable = 1, CplType_Lockable = 2, CplType_FullyActive = 3 };

typedef struct tPTGenCoupling_CfgIF {
    int CplPos;
    int CplType;
} tPTGenCoupling_CfgIF;

typedef struct tPTGenCoupling_IF {
    tPTGenCoupling_CfgIF *CfgIF;
    double Trq_Ext2Cage; // in, Nm: input torque times ratio
    double drotv_A2B;    // in, rad/s: slip, side A minus side B, times the mount factor
    double Trq_A2B;      // out, Nm
} tPTGenCoupling_IF;

// The coupling slot of a differential or the hang-on element.
typedef struct tDLCoupling {
    tPTGenCoupling_CfgIF CfgIF;
    tPTGenCoupling_IF IF;
    tPTKindOps9 Kind; // version fields and operations of the coupling kind
    void *Inst;
} tDLCoupling;

// The operations of a coupling kind.
typedef void *(*tPTGenCoupling_NewFunc)(struct tInfos *inf, tPTGenCoupling_CfgIF *cfg, const char *kindKey,
                                        const char *prefix, const struct tModelDescr *descr);
typedef int (*tPTGenCoupling_CalcFunc)(void *inst, tPTGenCoupling_IF *IF, double dt);
typedef void (*tPTGenCoupling_DeleteFunc)(void *inst);
typedef void (*tPTGenCoupling_DeclQuantsFunc)(void *inst);

// A differential: axle differential (output A left, B right) or center differential (A front,
// B rear) with up to four gears.
typedef struct tDLDiff {
    double i, i2;   // input to cage; center: of the engaged gear
    int TrqVecAsym; // center: coupling "TrqVec" with an uneven split
    int GearSet;    // center: a gear has been applied
    int Mounting;   // center: 0 front2rear, 1 in2front, 2 in2rear
    int GearNo;     // center: engaged gear from 1 (quantity, writable)
    int nGears;     // center: 0..4
    double iGear[4];
    double EtaGear[4];
    double TrqRatio_front; // center: front share of the cage torque
    double i_cent2front, i_cent2rear, i_front2rear;
    double I_Cage, I_in, I_in_eff, I_outA, I_outB; // kgm^2
    tDLCoupling Cpl;
    double Cpl_k; // Nm s/rad, lock damping
    double MountFac;
    char Stick;                       // coupling locked
    double Trq_Input, Trq_Input_last; // Nm
    double Trq_Cpl2B;                 // Nm, coupling torque from output A to B
    double rot_in, rotv_in;           // rad, rad/s
    double drotvAB, drotvAB_last;     // rad/s, output A minus output B
    double Eta;
    double PwrI, PwrO; // W
} tDLDiff;

// A flexible shaft: its free end is integrated, its other end drives an element.
typedef struct tDLShaft {
    double I, c, k;           // kgm^2, Nm/rad, Nm s/rad
    double dphi, domega;      // free end minus driven end
    double Trq_c, Trq_k, Trq; // Nm
    double rota, rotv, rot;   // free end
} tDLShaft;

typedef struct tDLAxle {
    int FlexShaft;
    int DiffOn;
    tDLDiff Diff;
    tDLShaft HalfShaftL, HalfShaftR;
} tDLAxle;

// The hang-on element: an on-demand coupling driving the secondary axle from the primary input.
typedef struct tDLHangOn {
    char Stick;
    char open;
    double rotv_open; // rad/s
    double i, i2;
    double I_in, I_out; // kgm^2
    tDLCoupling Cpl;
    double Cpl_k;
    double drotv, drotv_last;        // rad/s
    double Trq_Cpl2B, Trq_Cpl2B_flt; // Nm
    double rotv;                     // rad/s, input side
    double PwrI, PwrO;               // W
} tDLHangOn;

typedef struct tDLTrqLoss {
    int Active;
    double OmegaLim; // rad/s
    double Coeff_A, Coeff_B, Coeff_C;
    double Trq; // Nm
} tDLTrqLoss;

typedef struct tDLWheel {
    double Iyy, Ieff; // kgm^2
    double rota;      // rad/s^2
} tDLWheel;

// The instance of every generic driveline kind.
typedef struct tDLGeneric {
    int nWheels;
    int FlexShaft;
    int TrqExt2DiffOn;
    int TrqExt2WheelOn;
    int AxleMode[2]; // GenAxle: 0 none, 1 Diff, 2 Wheel, 3 Shaft
    int AxleDiffSrc[2];
    int AxleSrcL[2], AxleSrcR[2];
    double Trq_Supp2Bdy1_ry, Trq_Supp2Bdy1B_ry;
    double Trq_Supp2BdyEng_rx, Trq_Supp2BdyEng_ry;
    tDLAxle FDiff, FDiff2, RDiff, RDiff2;
    tDLAxle *AxleRef[2];
    tDLShaft FDriveShaft, RDriveShaft;
    tDLDiff CDiff, CDiffF, CDiffR;
    tDLHangOn HangOn;
    tDLTrqLoss TrqLoss[4];
    tDLWheel Wheel[8];
} tDLGeneric;

extern tDLGeneric MyDLGeneric;

// The exchange record between a kind and an axle step (L, R: the axle's left and right wheel).
typedef struct tDLAxleIO {
    double Trq_in, Inert_in;
    double Trq_L, Trq_R, Inert_L, Inert_R;
    double TrqExt_L, TrqExt_R, Ieff_L, Ieff_R;
    double rot_L, rotv_L, rot_R, rotv_R;
    double rot_in, rotv_in;
    double rot_ShL, rotv_ShL, rot_ShR, rotv_ShR;
    double Trq_Drive_L, Trq_Drive_R;
    double rota_L, rota_R;
    double Trq_Supp;
    double PwrLoss, PwrShaft, PwrInert, PwrSpring;
} tDLAxleIO;

// ---- elements: parameters and quantities ----------------------------------------------------
int iGetDiff(struct tInfos *inf, tDLDiff *diff, int pos, const char *prefix); // 0, -1
int DriveAxle_New(struct tInfos *inf, tDLAxle *axle, const char *prefix, int pos, int flexShaft, int diffOn);
void Shaft_New(struct tInfos *inf, tDLShaft *shaft, const char *prefix);
int iGetHangOn(struct tInfos *inf, tDLHangOn *hangOn, int pos, const char *prefix); // 0, -1
void Diff_DeclQuants(const char *prefix, tDLDiff *diff);
void HangOn_DeclQuants(const char *prefix, tDLHangOn *hangOn);

// ---- elements: step equations -----------------------------------------------------------------
double Diff_Eta(const tDLDiff *diff);
void CDiff_UpdateGear(tDLDiff *diff);
void CDiff_GetOutput(tDLDiff *diff, double *trqFront, double *trqRear, double *inertFront, double *inertRear,
                     double trqIn, double inertIn, double drotvFront2Rear);
void Coupling_CalcTrq(tDLDiff *diff, double dt);
void Coupling_CalcStickSlip(tDLDiff *diff, double x);
void HangOn_CalcStickSlip(tDLHangOn *hangOn, double x);
void ShaftTrq_Calc(tDLShaft *shaft, double rotDriven, double rotvDriven);
void DriveShaft_Calc(tDLShaft *shaft, int force, double dt, double trqDrive, double inertDrive, double rotDriven,
                     double rotvDriven);
void DriveAxle_Calc(tDLAxle *axle, tDLAxleIO *io, int force, double dt);
void DriveAxleWrap_Calc(tDLAxle *axle, tDLAxleIO *io, tPTDriveLine_IF *IF, tDLWheel *wheels, int a,
                        const double *trqExt, double dt, int force);

// ---- frame ------------------------------------------------------------------------------------
void DL_Wheels_UpdateTrq(tPTDriveLine_IF *IF, tDLGeneric *dl, double *trqExt, double dt);
void Integrate_Wheel(tDLGeneric *dl, tPTDriveLine_IF *IF, double dt);
void TrqSupp_Calc(tDLGeneric *dl, tPTDriveLine_IF *IF, double dt);
void TrqLoss_New(struct tInfos *inf, tDLTrqLoss *loss, const char *prefix);
void TrqLoss_Calc(tDLTrqLoss *loss, double rotv);
void Supp2BdyEng_Reset(void);
// The power terms are read after the cycle only: a caller stepping the driveline several times per
// cycle turns them off (0) for all steps but the last, and on again after it.
void DriveLine_Gen_PowerStep(int on);
void Supp2BdyEng_AddTrq(int transverse, double trq);
// Registers a shaft end with the architecture's oscillation monitor; -1 (logged) beyond the 30
// entries of its table.
int DriveLine_AddDof(struct tPTGeneric *arch, double *rot, double *rotv, double *rota);
typedef int (*tDLGen_CalcFunc)(tDLGeneric *dl, tPTDriveLine_IF *IF, double dt);
int DriveLine_Gen_GetOSRate(struct tInfos *inf, tDLGeneric *dl, struct tPTGeneric *arch, tDLGen_CalcFunc calc);
void DriveLine_Gen_Delete(tDLGeneric *dl);
void DriveLine_Gen_AddQuants(tDLGeneric *dl);

// ---- couplings --------------------------------------------------------------------------------
// kindName receives the coupling's kind name (at least DL_KINDNAME_LEN bytes, may be null).
#define DL_KINDNAME_LEN 64
int Coupling_New(struct tInfos *inf, const char *prefix, tDLCoupling *cpl, int pos, char *kindName);
int Coupling_GetCfgOutIF(struct tInfos *inf, tPTGenCoupling_CfgIF *cfg, const char *kindName, const char *prefix);

typedef struct tPTGenCpl_Locked {
    int Pos;
    double Trq; // Nm, transmitted while locked
} tPTGenCpl_Locked;
typedef struct tPTGenCpl_TrqVec {
    int Pos;
    double TrqRatio; // share of the cage torque for side A
    double Trq;      // Nm, filtered coupling torque
} tPTGenCpl_TrqVec;
extern tPTGenCpl_Locked PTGenCpl_Locked;
extern tPTGenCpl_Locked PTGenCpl_DVA_Locked[8]; // by position 1, 2, 4, 8, 16, 32, 64, 128
extern tPTGenCpl_TrqVec PTGenCpl_TrqVec[7];     // by position 1, 16, 4, 2, 8, 64, 128

int PTGenCpl_Register_Visco(void);
int PTGenCpl_Register_Locked(void);
int PTGenCpl_Register_DVA_Locked(void);
int PTGenCpl_Register_TrqSensing(void);
int PTGenCpl_Register_TrqVec(void);

// ---- kinds ------------------------------------------------------------------------------------
int DriveLine_Register_Dummy(void);
int DriveLine_Register_GenFront(void);
int DriveLine_Register_GenRear(void);
int DriveLine_Register_Gen2p2Front(void);
int DriveLine_Register_Gen2p2Rear(void);
int DriveLine_Register_Gen4WD(void);
int DriveLine_Register_GenAxle(void);

void *DriveLine_GenFront_New(struct tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *kindKey);
int DriveLine_GenFront_Calc(tDLGeneric *dl, tPTDriveLine_IF *IF, double dt);
void DriveLine_GenFront_DeclQuants(tDLGeneric *dl);
int DriveLine_GenFront_ModelCheck(tDLGeneric *dl, struct tInfos *inf);
int DriveLine_GenFront_PreSimSetup(tDLGeneric *dl, void *pre, tPTDriveLine_IF *IF);
void *DriveLine_GenRear_New(struct tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *kindKey);
int DriveLine_GenRear_Calc(tDLGeneric *dl, tPTDriveLine_IF *IF, double dt);
void DriveLine_GenRear_DeclQuants(tDLGeneric *dl);
int DriveLine_GenRear_ModelCheck(tDLGeneric *dl, struct tInfos *inf);
int DriveLine_GenRear_PreSimSetup(tDLGeneric *dl, void *pre, tPTDriveLine_IF *IF);
void *DriveLine_Gen2p2Front_New(struct tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *kindKey);
int DriveLine_Gen2p2Front_Calc(tDLGeneric *dl, tPTDriveLine_IF *IF, double dt);
void DriveLine_Gen2p2Front_DeclQuants(tDLGeneric *dl);
int DriveLine_Gen2p2Front_ModelCheck(tDLGeneric *dl, struct tInfos *inf);
int DriveLine_Gen2p2Front_PreSimSetup(tDLGeneric *dl, void *pre, tPTDriveLine_IF *IF);
void *DriveLine_Gen2p2Rear_New(struct tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *kindKey);
int DriveLine_Gen2p2Rear_Calc(tDLGeneric *dl, tPTDriveLine_IF *IF, double dt);
void DriveLine_Gen2p2Rear_DeclQuants(tDLGeneric *dl);
int DriveLine_Gen2p2Rear_ModelCheck(tDLGeneric *dl, struct tInfos *inf);
int DriveLine_Gen2p2Rear_PreSimSetup(tDLGeneric *dl, void *pre, tPTDriveLine_IF *IF);
void *DriveLine_Gen4WD_New(struct tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *kindKey);
int DriveLine_Gen4WD_Calc(tDLGeneric *dl, tPTDriveLine_IF *IF, double dt);
void DriveLine_Gen4WD_DeclQuants(tDLGeneric *dl);
int DriveLine_Gen4WD_ModelCheck(tDLGeneric *dl, struct tInfos *inf);
int DriveLine_Gen4WD_PreSimSetup(tDLGeneric *dl, void *pre, tPTDriveLine_IF *IF);
void *DriveLine_GenAxle_New(struct tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *kindKey);
int DriveLine_GenAxle_Calc(tDLGeneric *dl, tPTDriveLine_IF *IF, double dt);
void DriveLine_GenAxle_DeclQuants(tDLGeneric *dl);
int DriveLine_GenAxle_ModelCheck(tDLGeneric *dl, struct tInfos *inf);
int DriveLine_GenAxle_PreSimSetup(tDLGeneric *dl, void *pre, tPTDriveLine_IF *IF);

#ifdef __cplusplus
}
#endif
