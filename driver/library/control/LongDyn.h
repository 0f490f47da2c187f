// LongDyn.h — the longitudinal controller: pedals, clutch and gear from the speed profile. Its state
// is the driver record's LongDyn block; the limit curves it builds are the record's Lim slots.
// Filters and previous values advance only on accepted steps, so a repeated evaluation of one step
// gives the same outputs. The step leaves its outputs in Out; the driver's output stage hands them
// to the host.
#pragma once

#include "DrvRBuf.h"
#include "DrvSpline.h"
#include "DrvUtils.h"
#include "KVTDriver.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

#define KVTDRV_LONG_NTABLE 50 /* rows of the working acceleration table */

/* Outputs of one step: pedals and clutch 0 .. 1, gears (negative: reverse gear |g|, 0 neutral). */
typedef struct tDrvLongOut {
    double Gas, Brake, BrakeLever, Clutch, BrakePark;
    int GearNo, GearNoTrgt;
} tDrvLongOut;

/* Per-step state of the controller (see tDrvLongDyn.S). Symbols: p pedal (+ accelerator, - brake),
   r its speed, q its acceleration, u target pedal, I demand integrator, K gain, e acceleration
   error; suffix 1 and L: the value of the last step. */
typedef struct tDrvLongState {
    /* Preview and anticipation */
    double P, Pt, Peff; /* preview in use, its target, effective preview */
    int PDir;
    double PDirT;
    int aTLatch;
    double aTPrev;
    double Ta;
    int TaDir;
    double TaT;

    /* Targets and deviation */
    double vS, dv, sPrevPos, vP, vT0, aT0, dvP, dvPL, dvPRate;
    double vT, aT, aTL, e, eL;
    double aLimA, aLimB, aLimY, aLimAMax, aLimBMax, aKnA, aKnB;
    int AccLimited, FullThrottle, ProfLimit;
    int TolReq, React; /* correction request 0/1/2; reaction 0, 1 reacting, 2 reacted */
    double tReact, tReactDur, tTolRenew, TolBand, TolOff, aTRate;
    tDrvTP fTolOff;
    double SpeedOff, SpeedOffRaw, SpeedOffT;
    tDrvTP fSpeedOff;                                    /* off-course speed offset */
    double tPreAcc0, tPreBra0, tPreAccGoal, tPreBraGoal; /* learning of the previews */
    double LearnD0;
    double GasL, BrakeL;  /* outputs of the last accepted step */
    double AdasL, AdasCd; /* ADAS pedal limit and its delayed demand */
    /* Drive-cycle mode */
    double DcOff, DcBand, DcMargin, Kappa1L;
    tDrvTP fDcOff, fKappa, fKappa3, fDcCorr;
    /* Rally */
    int RallyMode, RallySub;
    double RallyBrake, LatPre;
    /* Diagnostic mode 1004 */
    double GGE, GGEabsL, GGP, GGRateMax, GGPeakE, GGPeakV, GGPeakT, ayJerkL;
    tDrvTP fGGE, fGGRate;
    int SlipRed;
    double SlipRedT;
    double vTs, aTs, dvShift, H;
    double OuterSlip;
    tDrvTP fPrevDist, fvP, fDvPRate, fE, fDe;

    /* Pedal chain */
    double p, p1, p2, r, r1, q, q1, u, uL, ru, ruL, qu, quL, I, IL;
    double M, rLim, qLim;
    tDrvTP fRLim;
    int LimMode;
    double Mode3T;
    int CO;
    double COT, COMax;
    double K, K1, K2, Kref, KT;
    double KTime; /* smoothing time of the gain of the last step */
    tDrvTP fK, fKe, fAct, fPf;
    double ActT;
    double sigma;
    tDrvTP fSigma, fTarget, fDamp, fDampT;
    double Td;
    double histOffU; /* offset of the target history not yet applied */
    int histReset;   /* histories restart at the next accepted step */
    double histResetU, histResetI;

    /* Start-up and shifting */
    int Phase, Sub;
    int ShiftReq, ShiftStep, ShiftState, GearSub;
    double tShiftStart, tShiftEnd, p0, p0T;
    int Gear, GearT, GearReq, GearReqLast, NeutralState;
    int ClutchMode;
    double c, cRaw, c0;
    int StallClutch;
    double n, nL, nd, nW, nS, nT, nTf, vS0, n0, nd0;
    double tStart, sp, bPart;
    int StartRamp;
    double sStartLook, tRevCheck;
    int EndNoted; /* the end of the course was reported for this standstill */
    int Restore, Matching;
    int EngageAtSpeed;  /* the running shift lets a gear in at speed: from neutral, or the one in */
    double tEngageHold; /* since when its clutch waits for the engine, 0 not yet */
    int TakeOver;       /* the driver has not yet worked the clutch since it took over */
    int TakeOverRoll;   /* the car has rolled on without standing since the driver took it over */
    double G, tDead, launchW, ratio;
    tDrvTP fnW, fnTf, fnd, fClutch, fG, fz, fw, fCreep, fX, fPark;

    /* Parking brake, manual throttle */
    int Park, ManThr;
    double ManThrT;
} tDrvLongState;

typedef struct tDrvLongDyn {
    double IntConst[4]; /* internal constants, set before any parameter is read:
                                      gain reference base, -, gain smoothing times (rising, high) */
    int ControlMode;    /* speed source: 0 speed profile, 1 ramp, 2 and 3 user function
                                      of position and of time, 4 and above own acceleration modes */
    double Ramp[4];     /* ramp start time, start value, end time, end value */

    /* Values a host reads (KVTDrv_GetValsAdr, KVTDrv_GetVals) */
    double DevVel;                              /* deviation from the desired speed, m/s */
    double SlipExcess, SlipExcessInt, GripCorr; /* grip utilisation */
    double vTarget, axTarget;                   /* target speed and acceleration of the gear-shift look-ahead */
    double tPreview;                            /* preview time of the current step */
    double sPreview;                            /* look-ahead position on the course */
    int ShiftState;                             /* not 0 while a gear change runs */
    double vRateLim;                            /* rate-limited target speed */

    /* User speed function of the reduced controller (modes 2 and 3) and its time profile */
    tKVTDrvLiteLongFunc UserFunc;
    void *UserData;
    tKVTDrvLiteSpeedReq UserReq;
    double AccProf[4]; /* t1, a1, t2, a2 of the acceleration profile over time */
    int Reduced;       /* a reduced ("lite") instance */
    int ModeCopy;      /* control mode of the speed source at set-up */

    /* Characteristics */
    int nTable;
    float Tab_v[KVTDRV_LONG_NTABLE], Tab_a[KVTDRV_LONG_NTABLE], Tab_d[KVTDRV_LONG_NTABLE], Tab_y[KVTDRV_LONG_NTABLE];
    tDrvSpline *SpAlimit, *SpBlimit; /* knowledge limits over speed */
    tDrvSpline *LinSlipLong, *LinSlipSide;
    tDrvSpline *Learn[4]; /* curves of the learning procedures kept in the same group */
    double rWheel, iDiff;
    double iFGear[KVTDRV_NGEARS + 1], iBGear[KVTDRV_NGEARS + 1];
    double KnowlAccA, KnowlAccB; /* knowledge limits of the special operating modes */
    double RallySideSlipLim;
    double tA, tB, tC; /* shift timing: clutch pressed, gear changed, clutch held */
    double SmoothTerm, AccGain;
    double tPreAcc, tPreBra;  /* working preview times */
    double tPreEng, tPreBraD; /* working anticipation times */
    double SideSlipExcess;    /* of the lateral controller; gear decisions wait below -0.1 */

    /* The step's state. S is what the step works on; SC is S as the last accepted step left it,
       restored before a repeated evaluation of the same step. */
    tDrvLongState S, SC;
    tDrvRBuf HistU, HistI, HistReCon; /* target pedal, integrator, reaction-control pedal */

    tDrvLongOut Out, OutC; /* outputs; OutC: as the last accepted step left them */
} tDrvLongDyn;

/* Set-up once per driver initialisation: corrections, shift timing, characteristics, reset. */
void KVTDrv_LongDynInit(struct tKVTDrv *drv);
/* Reset of every control state; 0. */
int KVTDrv_LongDynInitCont(struct tKVTDrv *drv);
/* Re-seeds the pedal chain from the present pedal. */
void KVTDrv_LongDynReInitControl(struct tKVTDrv *drv);
/* Mass-dependent lengthening of the speed preview (adds on each call). */
void KVTDrv_Init_tPreview(struct tKVTDrv *drv);
/* Releases the controller's curves and clears their references. */
void KVTDrv_LongDynDelete(struct tKVTDrv *drv);

/* Speed source at s: the desired speed and acceleration there, and dvOut = v - vDes.
   state: the caller's profile look-up state. */
void KVTDrv_LongDynZuord(struct tKVTDrv *drv, int *state, int flag, double s, double t, double v, double *vDes,
                         double *aDes, double *dvOut);
/* Target speed and acceleration of standard driving. */
void KVTDrv_LongDynSpeedCorr(struct tKVTDrv *drv);
/* One step of the longitudinal controller. */
void KVTDrv_LongDynEval(struct tKVTDrv *drv);
/* Gain adaptation for the targets of the reaction control and the reduced controller. */
void KVTDrv_LongDynAccContModifyDP(struct tKVTDrv *drv);
/* One limited pedal move towards the present demand (+1 towards the accelerator, -1 the brake). */
void KVTDrv_LongDynDerivsControl(struct tKVTDrv *drv, int direction);

/* Start-up: entering a start, the start gear, the start phases. */
void KVTDrv_LongDynStart_01(struct tKVTDrv *drv);
void KVTDrv_LongDynStart_ChooseGear(struct tKVTDrv *drv);
void KVTDrv_LongDynStartingLogic(struct tKVTDrv *drv);
/* Clutch and gear handling of one step. */
void KVTDrv_LongDynDecShift(struct tKVTDrv *drv);

#ifdef __cplusplus
}
#endif
