// LatDyn.h — the lateral controller: set-up, course assignment and preview, and the steering step.
// Its state is the driver record's LatDyn block. Values that a step reads before it writes them
// come in pairs: X (current) and XC (committed at the start of each accepted step), so that a
// repeated evaluation of one step starts from the same values and gives the same outputs.
#pragma once

#include "DrvRBuf.h"
#include "DrvUtils.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

/* A point assigned to the course: cursor, arc length, course point, and the course's left normal
   in the travel frame (cos-part along, sin-part across the direction of travel). */
typedef struct tDrvLatZuord {
    int i;
    double s;
    double xc, yc;
    double cosRel, sinRel;
} tDrvLatZuord;

/* Off-course states */
enum { DrvOff_Normal = 0, DrvOff_SlowDown = 1, DrvOff_Detected = 2, DrvOff_Recover = 3 };
/* Tolerance states */
enum { DrvTol_Tolerated = 0, DrvTol_Off = 1, DrvTol_Correcting = 2, DrvTol_Corrected = 3 };
/* Reaction states */
enum { DrvReact_NoTime = -99, DrvReact_Idle = 0, DrvReact_Waiting = 1, DrvReact_Reacting = 2 };
/* Steering-limit states */
enum { DrvSteer_Free = 0, DrvSteer_Angle = 1, DrvSteer_Vel = 2, DrvSteer_Acc = 3 };

typedef struct tDrvLatDyn {
    /* Set-up */
    double Wheelbase;           /* max(2.5, lf + lr) */
    double tPreview, tPreviewC; /* working preview time */
    double tYawPro, tPreDyn;    /* working copies of the knowledge */
    double TrqAmp, TrqAmpC, TrqAmpV, RiderRollAmp;
    double DevTol;             /* working tolerated deviation: preview time x Lat.DevMax */
    double AccTAim;            /* accuracy time constant at set-up */
    tDrvTP fAccT;              /* accuracy time constant, filtered */
    double ExtraVel, ExtraAng; /* margins when steering by torque */
    double GainSpeedFactor;

    /* Course assignment */
    tDrvLatZuord Veh, VehC; /* the vehicle */
    tDrvLatZuord Pre, PreC; /* the preview point */
    double LatDev, LatDevC;
    double CourseAng;
    double sP, sPC;       /* preview position */
    double sPMax, sPMaxC; /* the largest preview position reached */
    double sPOffset;      /* preview offset s_P - s, saved on accepted steps */
    double dxP, dyP;      /* course point at the preview position, vehicle travel frame */
    double LatDevP, LatDevPC, LatDevPAbs;
    double xP, yP;         /* predicted position */
    double dxProg, dyProg; /* its offsets in the travel frame */
    int iCurv[3];
    double Kappa3, CurvChange, CurvRate;

    /* Preview time */
    double tPreviewCur, tPreviewCurC, tPreviewCurC2;
    double tPreviewTarget;
    tDrvTP fPreviewCur;
    double GainSample, GainLevel;
    double tGainUpd, tHistStart;
    tDrvRBuf RBAve;    /* #101 average of the minimum preview gain */
    tDrvRBuf RBSample; /* #102 preview-gain samples */
    tDrvRBuf RBMin;    /* #103 their local minima */

    /* Off course */
    int OffState;
    double tOffState;
    double OffCourseBase;
    double Loff;
    tDrvTP fHeading;

    /* Minimum advance of the preview point, preview deviation */
    tDrvTP fAdvance;
    double Advance;
    tDrvTP fLatDevPRate, fLatDevPLevel;
    double LatDevPRate, LatDevPLevel;

    /* Tolerance and reaction */
    int TolState;
    double tTol, TolSign;
    double WorkTol;
    int ReactState;
    double tReactStart, tReactDelay, tReactEnd;
    tDrvTP fTolPre, fTolOffset;
    double TolOffset;

    /* Steering gain */
    double K, KC;
    double KRaw;
    tDrvTP fK;
    double KCopy, KCopyC; /* single-stage copy for the fall test */
    tDrvTP fErrMag;
    double GainTime;
    double KHold;
    tDrvTP fActOut, fActDamp;

    /* Desired curvature */
    double KappaMax;
    tDrvTP fKappa, fKappaDer;
    double KappaF;
    double CurvDDC, CurvDDCDer;
    int FeedForward; /* the course's curvature is fed forward (forward, along the course) */
    int iCurvHere, iCurvAhead;
    double KappaHere;    /* course curvature at the vehicle's station */
    double KappaAhead;   /* course curvature one steering response time ahead */
    double KappaCorr;    /* the preview rule's correction, fed forward with the course */
    double KappaCorrLag; /* the same as the car's path follows it, for the demand */
    tDrvTP fKappaCorr, fKappaCorrLag;
    int InGateLane;           /* the car is in or near a lane of pylon gates */
    double SteerPerCurv;      /* steady-state steering-wheel angle per path curvature at the speed, rad m */
    double SteerFF, SteerFFC; /* the steering angle fed forward */
    double FFCurv, FFCurvC;   /* the curvature it was fed forward for (0: the predicted path's) */
    int SteerFFPrimed;        /* 0 until the first step after a set-up */
    int Predictive;           /* in a lane of gates the steering comes from the car's predicted path */
    double SteerPred;         /* that steering angle */
    double PredBias;          /* the bias the delay chain keeps in it (limits), taken back */
    /* Steering ratio the car shows, steering-wheel angle per front-wheel angle, by least squares
       with a fading memory: its sums, and the estimate (the common ratio until there is enough). */
    double RatioSumUD, RatioSumDD, SteerRatio;
    /* Steady-state steering the car shows: steering-wheel angle = SteerKin x wheelbase x path
       curvature + SteerUnder x lateral acceleration in g; the sums of its least squares. */
    double SteadySum[5];
    double SteerKin, SteerUnder;
    double FrontSlipPerAy; /* rad per m/s^2: the front tires' least side slip per lateral acceleration */
    double Lead;           /* s: the course's curvature is fed forward this far ahead, the car's lag */

    /* Preview-time learning */
    tDrvTP fKappa3;
    int LearnAdj; /* 0 none, 1 running, 2 finished */
    double tPreviewNew;
    int LearnCount;

    /* Steering step */
    double eFilt, eFiltC; /* lateral-acceleration error, filtered */
    double e, eC;         /* the same with its rate damping */
    tDrvTP fErr, fErrRate;
    int BehState;
    double Fb;
    double Activity, ActivityC;
    double tBeh, tCorr, BehDuration;
    double RefRateC, RefAngC, RefAngCorr;
    int SideSlipState;
    double SideSlipSign, tExcessBelow, SideSlipAngLim;
    double MaxAng, MaxAngC;
    tDrvTP fMaxAng;
    double P, PC; /* sampling period of the delay */
    double tAppend;
    double Integ, IntegC;
    tDrvTP TPSteer; /* steering filter */
    double AngDelayed, RateDelayed, AccDelayed;
    double AngDelayedC, RateDelayedC, AccDelayedC;
    int SteerLimState;
    double tSteerLim;
    double PendingShift; /* shift after a limit ends, applied with the next step */
    tDrvTP fDamp, fDampC;
    double Damp;
    double Ang, Rate, Acc; /* outputs */
    double AngC, RateC, AccC;
    tDrvRBuf RBAng;   /* #104 output angle */
    tDrvRBuf RBInteg; /* #105 delay integrator */

    /* Steering torque */
    double Trq, TrqC;
    double TrqOffset, TrqOffsetC;
    int TrqStartPhase;
    double tTrqPhase, TrqHeld;
    tDrvTP fTrqW;
    double TrqReqMove, TrqReqMoveC, TrqReqLast, TrqReqLastC;

    /* Motorcycle */
    double McInteg, McIntegC, McTrqRate;
    double tMcAppend;
    tDrvTP fMcErr, fMcAmp, fRoll;
    double RiderRoll;
    int RollTypeReported;
    tDrvRBuf RBTrq;      /* #106 torque output */
    tDrvRBuf RBTrqInteg; /* #107 torque integrator */
} tDrvLatDyn;

void KVTDrv_LatDynInit(struct tKVTDrv *drv);
void KVTDrv_LatDynInitCont(struct tKVTDrv *drv);
void KVTDrv_LatDynDelete(struct tKVTDrv *drv);
/* Assigns the point (x, y) to the course near *s; returns the signed lateral deviation (left
   positive). dLong, dLat: the course point relative to the vehicle in the travel frame. */
double KVTDrv_LatDynZuord(struct tKVTDrv *drv, tDrvLatZuord *rec, double *s, double *dLong, double *dLat,
                          double *latDev, double minAdvance, double x, double y);
/* One course-control step; returns the preview time. */
double KVTDrv_LatDynCoCo(struct tKVTDrv *drv);
/* One steering step. */
void KVTDrv_LatDynEval(struct tKVTDrv *drv);
void KVTDrv_StWhlTorqueEval(struct tKVTDrv *drv);

#ifdef __cplusplus
}
#endif
