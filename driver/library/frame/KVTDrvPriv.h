// KVTDrvPriv.h — the driver record: one per driver, allocated in one piece and zero-filled, with
// the host exchange record at its head. Its blocks belong to the library's modules; each module's
// header defines its own block, this header puts them together. Everything per step works on
// storage inside it.
#pragma once

#include "DrvRBuf.h"
#include "DrvSpline.h"
#include "DrvThread.h"
#include "DrvUtils.h"
#include "IOStruct.h"
#include "KVTDriver.h"
#include "KVTDriverLog.h"
#include "KVTDrvStat.h"
#include "LatDyn.h"
#include "LearnProc.h"
#include "LongDynOpt.h"
#include "LongDyn.h"
#include "ReCon.h"

#include <cmath>

#ifdef __cplusplus
extern "C" {
#endif

/* Knowledge values at or below this are not given. */
#define KVTDRV_NOVALUE (-9990.0)

/* An s-indexed list of the road record: n values over ascending course coordinates. Both arrays
   hold exactly n floats (none when n is 0). */
typedef struct tKVTDrvSList {
    int n;
    float *s, *v;
} tKVTDrvSList;

/* The road as acquired, kept to restore it: the point arrays with their count and the four lists. */
typedef struct tKVTDrvRoadSaved {
    int nCourse;
    float *s, *x, *y, *WidthLeft, *WidthRight;
    int *PointFlags;
    tKVTDrvSList ZPos, LatInc, SpeedLim, VelExt;
} tKVTDrvRoadSaved;

/* The road record: road points over the course coordinate, and the two spline pairs x(s), y(s)
   over them: the road splines the course construction builds, and the course splines the driver
   drives on (the course job moves the former into the latter). Every array holds exactly its
   count of entries and comes from the counted allocator. */
#define KVTDRV_MAX_GATE_LANES 16
typedef struct tKVTDrvRoad {
    int nCourse;
    float *s, *x, *y;                    /* nCourse points, s strictly ascending */
    double roadstart, roadlen;           /* s of the first and the last point */
    double sLapStart, sLapEnd;           /* lap that is driven */
    double sLapStartFirst, sLapEndFirst; /* first lap as the lap search found it */
    int nZPos;                           /* elevation list */
    float *sZPos, *ZPos;
    tDrvSpline *SpRoadX, *SpRoadY; /* built over s, without abscissae of their own */
    tDrvSpline *SpCourseX, *SpCourseY;
    int IStartNew; /* start point index of a new course, set by its construction */

    float *WidthLeft, *WidthRight; /* corridor beside each point */
    float *w;                      /* approximation weight of each point */
    int *PointFlags;               /* KVTDRV_PT_ bits below; the speed profile ors in its own 1 */
    tKVTDrvSList LatInc;           /* lateral slope of the road centre */
    tKVTDrvSList SpeedLim;         /* limit valid from s on; 999: none */
    tKVTDrvSList VelExt;           /* recorded velocity over distance */
    int Valid;                     /* a road was stored without error */
    int iLapStart, iLapEnd;        /* lap index pair, set by the course construction */
    /* Lanes of pylon gates the course passes, from a lane's first gate to its last (s), set by the
       course construction: the lateral controller reads these, as the speed profile's job may be
       writing PointFlags meanwhile. */
    int nGateLane;
    double GateLane[KVTDRV_MAX_GATE_LANES][2];
    tKVTDrvRoadSaved Saved;
} tKVTDrvRoad;

/* Point flags of the acquisition: a pylon gate (its widths are the gate's halves; the road's
   direction there in the upper bits, as a fraction of a half turn), and a point filled in next to
   a gate (its widths are the road's). */
#define KVTDRV_PT_GATE 0x100
#define KVTDRV_PT_FREE 0x200
#define KVTDRV_PT_DIR_SHIFT 12
#define KVTDRV_PT_DIR_MASK (~0x0fff)

static inline int KVTDrv_GateFlags(double dir)
{
    const double turns = dir / 3.14159265358979323846; /* -1 .. 1 */
    const double f = turns - 2.0 * std::floor((turns + 1.0) / 2.0);
    const unsigned q = (unsigned)(long long)((f + 1.0) * 262143.5) & 0x7ffffu;
    return (int)((q << KVTDRV_PT_DIR_SHIFT) | KVTDRV_PT_GATE);
}

static inline double KVTDrv_GateDir(int flags)
{
    const unsigned q = ((unsigned)flags >> KVTDRV_PT_DIR_SHIFT) & 0x7ffffu;
    return ((double)q / 262143.5 - 1.0) * 3.14159265358979323846;
}

/* The actual driving situation, prepared each step before the controllers run. Travel frame:
   along and across the direction of travel phi. */
typedef struct tDrvSit {
    double x, y;                             /* position */
    double phi, cosphi, sinphi;              /* direction of travel */
    int DrivDir;                             /* +1 forward, -1 backward */
    double v, a;                             /* speed (signed by DrivDir) and acceleration along phi */
    double vx, vy;                           /* velocity in the travel frame */
    double ax, ay;                           /* accelerations in the travel frame, jerk-limited and filtered */
    double ay_act;                           /* actual lateral acceleration */
    double SideSlipFront;                    /* front wheel side slip of the smaller magnitude */
    double FzC[4], LongSlip[4], SideSlip[4]; /* FL, FR, RL, RR */
    double rotvEngine;
    double StWhlAng, StWhlAngVel, StWhlAngAcc; /* actual steering wheel */
    double StWhlTrq;                           /* actual steering torque minus the maneuver's request */
    double RollRate, RollAcc;
    double yOffset, yOffsetPrev; /* lane offset (filtered) and its previous value */
    int PassiveLat, PassiveLong;
    double AnticipationGain; /* effective steering-dynamics compensation time */
    double AddGain;          /* additive term of the lateral gain */
    double TrqGain;          /* gain of the steering torque */

    /* Built each step by the situation analysis */
    double theta;             /* angle of the horizontal velocity */
    double vact;              /* speed along the direction of travel, gradient-scaled */
    double HeadTravelAng;     /* angle between heading and direction of travel */
    int HeadTravelFwd;        /* +1 travelling forward relative to the heading, -1 backward */
    double Beta, BetaRateRaw; /* body slip angle, filtered, and its rate */
    double BetaPred;          /* side-slip angle plus 2.5 s of its rate, filtered, rad */
    double BetaRate;          /* magnitude of the side-slip rate, slow to fall, rad/s */
    double ayJerk;            /* rate of ay, rate-limited */
    double aTot;              /* horizontal acceleration, gradient-scaled */
    double vzFilt, Roughness;
    double GradFactor, Slope, FilterFactor;
    double jx, jy, jpsi;               /* raw jerks of the step */
    double YawAcc;                     /* jerk-limited, filtered */
    double axPrev, ayPrev, YawAccPrev; /* values of the last accepted step */
    double vxInPrev, vyInPrev, YawRateInPrev;
    double tYawProEff, tPreDynEff; /* effective yaw response and compensation times */
    double PreviewFactor, PreviewMult;
    double YawRatePred, acPredLong, acPredLat;
    double iDiff;      /* working differential ratio */
    int DriveModeSeen; /* drive mode of the mode logic at the last accepted call */
    tDrvTP fBeta, fBetaPred, fBetaRatePeak, fVz, fVzDev, fAx, fAy, fYawAcc, fWeight, fStAcc, fPreview;
} tDrvSit;

/* The vehicle state of the host as the step works with it (copied from the exchange record). */
typedef struct tDrvIn {
    double t;
    double x, y, vx, vy, vz, ax, ay;
    double Yaw, YawRate, YawAcc, Roll, RollRate, RollAcc;
    double StWhlAng, StWhlAngVel, StWhlAngAcc, StWhlTrq, StWhlTrqDiff;
    double rotvEngine, iDiff;
    double LongSlip[4], SideSlip[4], FzC[4];
    double LongSlipAbs, SideSlipAbs;
    double LaneOffset, SpeedOffset;
    tDrvTP fLaneOffset, fSpeedOffset;
    int OffsetFiltersReady;
} tDrvIn;

/* The driver's own actuator state: what the maneuver demands (copied in every call) and what the
   step hands out when the controllers do not override it. Pedal fractions 0 .. 1. */
typedef struct tDrvAct {
    double StWhlAng, StWhlTrq;
    double Gas, Brake, BrakeLever, Clutch, BrakePark;
    double Pedal; /* combined command: -brake when braking, else gas */
    int GearNo, GearNoTrgt, Selector;
    int MayShift, MayShiftLast; /* the driver may shift now / could in the last accepted step */
    int Shifting;               /* in the middle of a shift */
    int GearHandlingGiven;      /* the shift switch as the parameters gave it */
    /* Fade-out memory */
    double FadeAng, FadeTrq, FadeRoll, FadeGas, FadeBrake, FadeLever, FadeT;
    double RateLimSpeed; /* rate-limited speed along the course */
    double RiseRate, FallRate;
} tDrvAct;

/* Vehicle inputs of the previous call, for the unchanged-input check. */
typedef struct tDrvInCopy {
    double v[30];
    int gear, accepted, wait, passiveLong, passiveLat;
    double t;
    int valid;
} tDrvInCopy;

/* Course state and lap data. */
typedef struct tDrvCourse {
    int State;                  /* 0 static course generated at start, 2 host course, else lite modes */
    double LiteProf[4];         /* t1, a1, t2, a2 of the lite lateral profile */
    tKVTDrvLiteLatFunc LatFunc; /* the host's course of state 2, and its data */
    void *LatData;
    double s;             /* vehicle's course position */
    double Curv;          /* course curvature at the vehicle */
    double Start, Length; /* course start and length */
    double sLapEndBack;   /* end of lap when driving backward */
    int iWrap;            /* wrap index when driving backward */
    int iLat, iLatP;      /* cursors of the vehicle and the preview point */
    int nLap;
    double tLap, tLapStart;
    int LapLock;
} tDrvCourse;

/* Speed-profile state read by the lateral controller and the g-g limits. */
typedef struct tDrvSDV {
    tDrvSpline *Sp, *SpNew;         /* speed profile: current and newly generated */
    tDrvSpline *SpTest, *SpTestNew; /* test speed profile from learned data */
    float *s;                       /* abscissae of the speed profile */
    int n, nNew;
    int iCursor;
    double sPos, sOffset;    /* speed-profile position and its offset from the course */
    double CF_axy, CF_GGExp; /* acceleration and g-g exponent scale factors */

    /* The metre table: one entry per metre of course, held only while a profile is built */
    int mN, mFirst, mLast;
    float *mv, *max;
    int *mflag;                        /* bounded by the recorded velocities; none without them */
    tDrvSpline *GGExpAcc, *GGExpBrake; /* g-g exponents over speed (linear tables) */
    int iGetVel, iGetax;               /* look-up hints of the host's course view */
    int nNewLap;                       /* laps begun */
    double SpeedCorr;                  /* relative speed correction of the grip optimisation */

    /* Test speed profile of the learning procedures */
    struct {
        int Kind; /* 1 staircase, 2 constant, 3 one step, 4 spline SpTest */
        double dv, vBase, s0, sSt, L, sA, sB, sEnd;
        double vStart; /* out: speed at the maneuver start */
        int EndFlag;   /* out: 1 once the maneuver end is reached */
    } Test;
} tDrvSDV;

/* Limit curves over speed: current, and the new ones a learning job leaves. */
enum { DrvLim_axAccel, DrvLim_axBrake, DrvLim_ay, DrvLim_ayCurv, DrvLim_N };

typedef struct tKVTDrv {
    tKVTDrvDr Dr; /* host exchange record: its address is the driver handle */

    /* Frame */
    struct tKVTDrv *Self;
    int VehicleClass;  /* 0 car, 1 truck, 2 motorcycle */
    int ErrInd;        /* first code >= 300 stays; lower codes replace each other */
    int OperatingMode; /* 1 normal; 1001 learning trace; 1002 job trace */
    int Accepted;      /* this call is an accepted step */
    double tStartActivity;
    int IdentifyEndofCourse;
    int LapDriving;
    double CornerCutCoef;
    int Lite;        /* a lite driver */
    int LiteRefused; /* the lite set-up said it is not available */

    tKVTDrvParamReadFunc ParamRead; /* the host's callbacks */
    tKVTDrvParamWriteFunc SDCVWrite, KnowlWrite;
    char DrvFName[2048]; /* name of the parameter set */
    int MultiStep;       /* 1 both controls every call, 2 split over a period */
    int FirstEvalDone;
    int CheckIFData, AccTStep, OutSdcv;
    int HostInit; /* KVTDrv_Init_VQ has begun */
    int Stopped;  /* the driver has stopped its activities */
    void *RoadHandle;
    tKVTDrvRouteEvalSTFunc RoadRouteEvalST;
    tKVTDrvRoadEnvFunc RoadEnv;
    tKVTDrvRouteLengthFunc RoadRouteLength;
    tKVTDrvRouteClosedFunc RoadRouteClosed;
    tKVTDrvRouteGetWidthFunc RoadRouteGetWidth;

    /* The driver's copies of its parameters and knowledge: working values, corrected on transfer */
    double ApexShiftCoef, CornerRoundCoef, CourseShapeCoef, PylonShiftFdCoef, PylonShiftBkCoef, LaneLineCoef;
    tKVTDrvParamLat Lat;
    tKVTDrvParamLong Long; /* Rally_Active: 0 or 1 */
    int PowertrainKind, GearBoxKind;
    tKVTDrvParamDecShift DecShift; /* gaps of the shift tables filled */
    tKVTDrvParamVehicle Vehicle;   /* Width: the sum of the lateral distances to the car's ends */
    tKVTDrvParamLearn Learn;
    tKVTDrvKnowl Knowl; /* Aero columns rounded to single precision */
    tKVTDrvParamTraffic Traffic;
    tKVTDrvParamJunction Junction;
    struct {
        int GearHandling; /* the driver operates clutch and gears */
        double ThrottleAmp, BrakeAmp;
        double tRampOLSteer; /* ramp of the open-loop steering manoeuvre of the learning */
    } PrmWork;
    /* Values kept as the host gave them beside their corrected working copies; handed back. */
    struct {
        double Long_dtAccBrake, Long_DevMax, Lat_DevMax;
        double DecShift_tSwitchGear, DecShift_tSwitchGear_asCoef, DecShift_tSSNeutralGear;
        double StWhlAngleVelMax, StWhlAngleAccMax, tActionMin;
        double ThrottleVelRelease, ThrottleVelPush, BrakeVelRelease, BrakeVelPush, ActuatorAccMax;
    } PrmGiven;

    /* Junction choice of the request mode, kept between course constructions */
    struct {
        int Request; /* the host's junction request (ReCon.JunDir), 0 none */
        int Index;   /* chosen table entry, -99 none */
        int Kind;    /* 1 entered at s_in, 2 entered at s_out, 0 none */
        int Dir;     /* signed direction last used */
    } Jun;

    /* Internal constants of the lateral controller */
    double LatGainBase, LatGainTime, LatGainTimeSlow;

    /* Step */
    double tDrv;             /* simulation time of the driver */
    double dt, rdt;          /* time since the last accepted step and its inverse */
    double tAcc;             /* time of the last accepted step */
    double tRef, tCall;      /* reference time of this time step, time of the last call */
    double sStart;           /* start station of the course construction */
    double sLearnStart[2];   /* start stations of the learning */
    double tLearnPhaseStart; /* start of the learning phase or of its sub-step */
    int JunctionState;
    double OvertakeBarrier;
    int DrivMaxSpeedRefused;
    double tTimerAero, tTimerOpt; /* running timers of the learning, committed on accepted calls */
    double tTimerAeroC, tTimerOptC;
    tDrvIn In;
    tDrvAct Act;
    tDrvInCopy InCopy;
    tDrvTP fWeightTotal; /* total weight, 9.81 x mass at rest */

    tDrvSit Sit;
    tDrvReCon ReCon;
    tKVTDrvRoad Road;
    tDrvCourse Course;
    tDrvSDV SDV;
    tDrvSpline *Lim[DrvLim_N], *LimNew[DrvLim_N];

    /* Read from the longitudinal controller and the learning */
    int LongStartState;        /* start-up phase, 0 when not starting */
    double LongStartLook;      /* start look-ahead coordinate while starting */
    double LongSpeedOffsetRel; /* relative speed offset of the longitudinal controller */
    int LongRallyState;        /* rally sub-state, 0 normal */
    int LearnPhase;            /* phase of the learning procedure, 0 none */

    tDrvLatDyn LatDyn;
    tDrvLongDyn LongDyn;
    tDrvLearnProc LearnProc; /* what a running learning procedure shows */
    tDrvLongOpt Opt;         /* limit-driving optimisation */
    tDrvThreads Th;
    tDrvSumCheck SumCheck;
} tKVTDrv;

/* The error-index rule: a code is recorded only while the index is below 300. */
static inline void KVTDrv_ErrIndSet(tKVTDrv *drv, int code)
{
    int &index = DrvTh_ThreadJob >= 0 ? drv->Th.JobErrInd[DrvTh_ThreadJob] : drv->ErrInd;
    if (index < 300)
        index = code;
}

/* After a warning or an error: the closing line naming the operation, and the code recorded by
   the error-index rule. */
static inline void KVTDrv_ReportEnd(tKVTDrv *drv, int code, const char *operation)
{
    KVTDrv_ThrowEx(10, "Function: %s", operation);
    KVTDrv_ErrIndSet(drv, code);
}

/* An operation called without a driver: its message, and the code 400 to return. */
static inline int KVTDrv_NoDriver(const char *operation)
{
    KVTDrv_ThrowEx(400, "No drv struct available.");
    KVTDrv_ThrowEx(10, "Function: %s", operation);
    return 400;
}

#ifdef __cplusplus
}
#endif
