// LearnProc.h — the learning procedure: the fixed programme of maneuvers (phases) through which the
// driver gets to know a vehicle: idle and maximum speed, the drivetrain, the response times of
// engine and brake, the lateral limits gear by gear and the lateral response times, written into
// the knowledge. Its state is the driver record's LearnProc block; the longitudinal controller
// reads the block's first part while the preview tests run.
#pragma once

#include "DrvUtils.h"
#include "IOStruct.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

/* Phase numbers: the phase word handed to the host. */
enum {
    KVTDrv_LPhase_Inactive = 0,
    KVTDrv_LPhase_Idle = 1,
    KVTDrv_LPhase_Idle_Stand = 10,
    KVTDrv_LPhase_Idle_Drive = 20,
    KVTDrv_LPhase_IdleFin = 30,
    KVTDrv_LPhase_VMAX = 100,
    KVTDrv_LPhase_VMAX_RT = 110,
    KVTDrv_LPhase_VMAX_CG = 120,
    KVTDrv_LPhase_VMAX_Brake = 130,
    KVTDrv_LPhase_VMAX_BrakeFin = 140,
    KVTDrv_LPhase_G2nEng05 = 200,
    KVTDrv_LPhase_G2nEng05_GPSp01 = 210,
    KVTDrv_LPhase_G2nEng05_GPS0 = 220,
    KVTDrv_LPhase_G2nEng05_BPKp01 = 230,
    KVTDrv_LPhase_G2nEng05_BPKm01 = 240,
    KVTDrv_LPhase_tPreviewAcc = 300,
    KVTDrv_LPhase_tPreviewBra = 310,
    KVTDrv_LPhase_OLS_VConst_Init = 400,
    KVTDrv_LPhase_OLS_VConst = 410,
    KVTDrv_LPhase_OLS_VMax = 420,
    KVTDrv_LPhase_tyawpro_Init = 500,
    KVTDrv_LPhase_tyawpro_VConst = 510,
    KVTDrv_LPhase_tyawpro = 520,
    KVTDrv_LPhase_tdynCheck = 560,
    KVTDrv_LPhase_CLS = 600,
    KVTDrv_LPhase_FIN = 999
};

#define KVTDRV_PM_N 100                     /* engine speeds of the power map */
#define KVTDRV_LEARN_NG (KVTDRV_NGEARS + 2) /* per-gear rows, the high-speed row included */

typedef struct tDrvLearnProc {
    /* Read by the longitudinal controller during the preview tests */
    int Task;                              /* 300 accelerating, 310 braking; 0 none */
    double sSecStart, sSecEnd;             /* evaluated section of the test profile */
    int Adjusted;                          /* change flag: +-1 accelerating, +-2 braking preview; the
                                      lateral controller moves it by 1 when it adapts its own */
    int nChangeAcc, nChangeBra;            /* signed change counters: +1 lengthened, -1 shortened */
    double DevVelAccMax, DevVelAccMaxLast; /* speed deviation of the acceleration tests */
    double DevVelBraMax, DevVelBraMaxLast; /* of the braking tests */
    double SlipRef;                        /* slip reference of the gear decisions, 0.05 after set-up */

    /* Frame */
    double tMan; /* maneuver start */
    double StartGas;
    int Gear;               /* gear (or speed step) the learning works on */
    int kritflag;           /* 0 normal, 1 calming, 2 recovery */
    double Dist;            /* distance driven: the course position of the controllers */
    double DistC;           /* its value at the last accepted step */
    double GasMem, GasMemC; /* remembered pedal values and their values before the step */
    double BrakeMem, BrakeMemC;
    double SlipMeas, SlipMeasC;    /* slip measure of the brake limiter */
    double GasFactor, BrakeFactor; /* slip limiter */
    tDrvTP fGasFactor, fBrakeFactor;
    int NoEngineSpeed; /* the powertrain gives no engine speed (kind above 1) */
    double nEng[8];    /* nEng[k]: idle + k/8 (max - idle), k = 1 .. 7 */

    /* Idle, maximum speed, drivetrain */
    double nEngAcc, nEngPrevC;          /* engine speed of this and of the last accepted step */
    tDrvTP fEngAcc, fIdle;              /* engine acceleration, idle speed */
    tDrvTP fAcc, fNoise, fDrag;         /* acceleration (later the maximum engine speed), noise, drag */
    double axLimitstat;                 /* static acceleration noise level */
    double tRelease;                    /* release start (maximum speed run) */
    double vEntry;                      /* speed when the full braking ended */
    double nAtVnEng05[KVTDRV_LEARN_NG]; /* engine speed recorded with Learn.vnEng05 */
    double AccSum, FacSum, FacMean;     /* reference-gear acceleration samples */
    int nAccSamples;
    double hSum; /* centre-of-gravity height estimates */
    int nHeights;
    int PT_Invalid[4]; /* a wheel group lost contact */

    /* Power map */
    float PM_n[KVTDRV_PM_N];
    float PM_P[KVTDRV_NGEARS + 1][KVTDRV_PM_N];
    int CH_MinInd, CH_MaxInd;
    int PM_Hint;
    int PM_FirstHanded; /* the first-gear map was handed to the job */
    int PM_Gear;        /* gear and engine speed the job was started with */
    double PM_nNow;
    double NEngMinS0[KVTDRV_NGEARS + 1], NEngMaxS0[KVTDRV_NGEARS + 1]; /* at the start */

    /* Longitudinal controller dynamics */
    double RefAcc, RefAccStart;
    double RunVal, RespRate, RespTime, tResp, MaxStep, AccExtreme;
    int nQuiet, nRound; /* also the quiet laps and the laps of the closed-loop test */

    /* Open-loop limits and critical situations */
    double tCrit;
    double OLSAmp;
    double JMax; /* open-loop response maximum */
    double tImprove;
    double YawRateMax[KVTDRV_LEARN_NG];
    double vnEng05Backup[KVTDRV_LEARN_NG];
    float SlipSineMax;
    double ClutchLevel;
    double CritBrake;
    tDrvTP fJerk, fCritLat;
    double CritLatF;
    double StAngPrev, StRatePrev, StAccPrev, StTrqPrev;
    int StLevelNoted; /* the "(<1)" line of the amplitude was written */
    /* Steer-back */
    int SBState;
    double SBtRef, SBAmp, SBayRef, SBFactor;
    double SBSteer; /* its steering angle, before the steering direction */
    tDrvTP fSB;

    /* Lateral controller dynamics */
    int ManState;
    double tManRef;
    double YtAmp, YtStep; /* yaw test amplitude and step duration */
    double tRem, YawRem;  /* remembered time and yaw rate */
    double PeakAy, PeakYawRate, PeakYawAcc, tPeakAy, tPeakYawRate;
    int PeakPassed;
    double QMax; /* rate measure of the response */
    double HoldTrq;
    tDrvTP fHfLow, fHf, fTYawPro, fTPreDyn;
    double Hf;
    int HfNoted;
    double sCheck; /* end of the current generated test course */
    double dyMax;
    double tCheckRef;
} tDrvLearnProc;

/* The two-stage filter of the learning: stages T and T/2, output 2*x1 - x2. */
double KVTDrv_TPEval(tDrvTP *filter, int accepted, double input, double dt, double T);

/* Steps of the driver step while a learning switch is on. */
int KVTDrv_LearnProcLat(struct tKVTDrv *drv);
int KVTDrv_LearnProcLod_DecSHift(struct tKVTDrv *drv, double value);
int KVTDrv_LearnProcLod_NoDShift(struct tKVTDrv *drv);
/* The supervisor of the open-loop steering (variant with shifting); its result is not used. */
int KVTDrv_LearnProcCritSit(struct tKVTDrv *drv, double value);
/* One step of the steer-back towards the x axis: the steering angle, returns the state. */
int KVTDrv_SteerBackToX(struct tKVTDrv *drv, double amplitude);
/* Restart of the longitudinal controller on a pedal value (gas positive, brake negative). */
void KVTDrv_LodyReInit(struct tKVTDrv *drv, double pedal);
/* The learning-time slip limiter on gas and brake. */
double KVTDrv_ASR_ABS(struct tKVTDrv *drv);

/* The learning set-up of the initialisation: the power-map grid, the levels, the gears. */
void KVTDrv_LearnSetup(struct tKVTDrv *drv);

/* The controller's engine-speed limits for gear (-1: reset of every gear). */
void KVTDrv_nEngineMinMaxSet(struct tKVTDrv *drv, int gear);
/* Power map of the first gear on a grid fitted to the engine (the power-map job). */
void KVTDrv_LearnPowerMap(struct tKVTDrv *drv);
/* Engine-speed limits per gear from the power map at the end of the run: 1 without a usable
   range, else 0. */
int KVTDrv_LearnNEng(struct tKVTDrv *drv);

#ifdef __cplusplus
}
#endif
