// KVTDriver.h — the driver model library KVTDriver as a host sees it: its identity, the host
// exchange record at the head of every driver, and the library-wide settings and thread services
// of its background jobs.
#pragma once

#include "IOStruct.h"
#include "KVTDriverLog.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern const char KVTDrv_LibVersion[];
extern const int KVTDrv_EnumID_LearnPhase; /* version of the learning-phase enumeration */

/* Host exchange record: the head of every driver record, so its address is the driver handle.
   "in" fields are written by the host before a step, "out" fields by the step. SI units. */
typedef struct tKVTDrvReConTarget {
    int Targ_Dtct;        /* in: target detected */
    double dDist, dSpeed; /* in: its distance and relative speed */
} tKVTDrvReConTarget;

typedef struct tKVTDrvDr {
    int LiteLat, LiteLong;                     /* set by the library: 1 in a lite driver */
    int MultiStepPhase;                        /* in */
    int Wait;                                  /* in */
    int PassiveLong, PassiveLat;               /* in */
    int AcceptedIn;                            /* in: this call begins a new time step */
    int LongDynActive;                         /* in */
    int ShiftByDriver;                         /* in */
    int SetGearNo;                             /* in */
    double t;                                  /* in */
    double x, y;                               /* in */
    double vx, vy, vz;                         /* in */
    double ax, ay;                             /* in */
    double Yaw, YawRate, YawAcc;               /* in */
    double StWhlAng, StWhlAngVel, StWhlAngAcc; /* in */
    double StWhlTrq;                           /* in */
    double rotvEngine;                         /* in */
    int SelectorCtrlIn;                        /* in */
    double GearNoAct;                          /* in */
    double iDiff;                              /* in */
    double LongSlip[4], SideSlip[4], FzC[4];   /* in: FL, FR, RL, RR */
    double Roll, RollRate, RollAcc;            /* in */
    double LaneOffset;                         /* in */
    double SpeedOffset;                        /* in */
    struct {
        int DriveMode;                                /* in */
        int StopTask, Task, Task_lat;                 /* out */
        double Speed, Accel, Decel;                   /* in */
        double StopDist, StopTime;                    /* in; -1: none */
        int Trf_Consider, Trf_Overtake;               /* in */
        tKVTDrvReConTarget Trf_FOL, Trf_OTR, Trf_ONC; /* in */
        int JunDir;                                   /* in and out */
        double ADAS_LD_Coef, ADAS_LD_T;               /* in */
        struct {
            int iChange;             /* in and out */
            double CF_GGExp, CF_axy; /* in */
        } DriveChar;
        double Trf_Overtake_LaneOffset; /* in */
    } ReCon;
    int ErrIndOut;                                                   /* out */
    int LearnPhase;                                                  /* out */
    double StWhlAngOut, StWhlAngVelOut, StWhlAngAccOut;              /* out */
    double StWhlTrqOut;                                              /* out */
    double Gas, Brake, BrakeLever, PedalRate, Clutch;                /* out */
    int SelectorCtrl;                                                /* out */
    double GearNo, GearNoTrgt, BrakePark;                            /* out */
    double LiteXchg;                                                 /* out */
    double sRoad;                                                    /* out */
    double RiderRollAng, RiderRollVel, RiderRollAcc;                 /* out */
    double SumCheckAll;                                              /* out */
    double StWhlAngMan, StWhlTrqMan;                                 /* in */
    double GasMan, BrakeMan, BrakeLeverMan, ClutchMan, BrakeParkMan; /* in */
    double GearNoMan;                                                /* in */
} tKVTDrvDr;

/* The internal constants of a new driver's controllers (lateral gain base, gain filter time and
   slow gain filter time; the longitudinal controller's four). */
void KVTDrv_SetInternalDefaults(tKVTDrvDr *driver);

/* Background jobs run on threads made through these three functions when KVTDrv_Thread_Multi
   is 1: create (thread-id slot, stack size in KiB, start function, argument; 0 or an error
   number), detach (slot), delete (slot: ends the thread and waits for it). */
typedef uint64_t tKVTDrvThreadId;
typedef void *(*tKVTDrvThreadFunc)(void *arg);
typedef struct tKVTDrvThreadFcts {
    int (*Create)(tKVTDrvThreadId *tid, int stackKiB, tKVTDrvThreadFunc func, void *arg);
    int (*Detach)(tKVTDrvThreadId *tid);
    int (*Delete)(tKVTDrvThreadId *tid);
} tKVTDrvThreadFcts;

/* Road callbacks of the host. The library reaches the road only through them.
   RouteEvalST: the route point at course coordinate s and lateral offset t (left positive):
     out = x, y, z, longitudinal slope, lateral slope, plane curvature, vertical curvature in the
     route direction, road width to the left, to the right; 0, or not 0 when it fails.
   RoadEnv: fills the environment record of the route up to length; the library owns its arrays
     afterwards and releases them with free(). 0, or not 0 when it fails.
   RouteLength: the route length. RouteClosed: 1 closed (lap start and length written), 0 open,
     negative when the road or the route is unknown. RouteGetWidth: widths left and right of the
     route centre at s (both positive); 0, or not 0 when it fails. */
typedef struct tKVTDrvPylon {
    double x, y, z; /* centre of the pylon gate */
    double s;       /* its course coordinate on the route */
    double Width;   /* gate width */
} tKVTDrvPylon;

typedef struct tKVTDrvRoadEnv {
    int nSpeedLim;
    double (*SpeedLim)[2]; /* (s, limit) ascending in s; limit 999: none */
    int nPylon;
    tKVTDrvPylon *Pylon; /* in route order */
    int nVelExt;
    double (*VelExt)[2]; /* (distance, velocity) ascending */
} tKVTDrvRoadEnv;

typedef int (*tKVTDrvParamReadFunc)(tKVTDrvParam *param);
typedef int (*tKVTDrvRouteEvalSTFunc)(double out[9], double s, double t);
typedef int (*tKVTDrvRoadEnvFunc)(tKVTDrvRoadEnv *env, double length);
typedef float (*tKVTDrvRouteLengthFunc)(void);
typedef int (*tKVTDrvRouteClosedFunc)(double *lapStart, double *lapLength);
typedef int (*tKVTDrvRouteGetWidthFunc)(double out[2], double s);

/* Library-wide settings, shared by every driver of the process. */
extern int KVTDrv_Thread_Multi; /* 1: background jobs on threads; 0 inline */
extern int KVTDrv_Thread_Policy;
extern int KVTDrv_Thread_Prio;
extern tKVTDrvThreadFcts KVTDrv_thread;
extern int Drv_nlwd_active; /* live drivers, full and lite */
extern int ilwd_active;     /* 1 once a lite driver wrote the banner and opened its log */

/* Host configuration of a driver, filled by the host (unused fields zero). */
typedef struct tKVTDrvConfig {
    long MemSizeLimit;                /* bytes; 0 keeps the present limit */
    tKVTDrvParamReadFunc ParamRead;   /* required */
    tKVTDrvParamWriteFunc KnowlWrite; /* optional */
    tKVTDrvParamWriteFunc SDCVWrite;  /* optional */
    void *RoadHandle;
    tKVTDrvRouteEvalSTFunc RoadRouteEvalST; /* the five road callbacks are required */
    tKVTDrvRoadEnvFunc RoadEnv;
    tKVTDrvRouteLengthFunc RoadRouteLength;
    tKVTDrvRouteClosedFunc RoadRouteClosed;
    tKVTDrvRouteGetWidthFunc RoadRouteGetWidth;
    int ThreadPolicy, ThreadPrio; /* scheduling of the job threads */
    int MultiThread;              /* 1: background jobs on threads */
    int (*ThreadCreate)(tKVTDrvThreadId *tid, int stackKiB, tKVTDrvThreadFunc func, void *arg);
    int (*ThreadDetach)(tKVTDrvThreadId *tid);
    int (*ThreadDelete)(tKVTDrvThreadId *tid);
} tKVTDrvConfig;

/* Life cycle, in the order a host calls it. Results are message codes: 0 success, else the most
   severe code reported (the host treats 300 or more as failure). */
tKVTDrvDr *KVTDrv_New(void);
int KVTDrv_Config(tKVTDrvDr *driver, tKVTDrvConfig *cfg);
int KVTDrv_ThreadInit(tKVTDrvDr *driver, int (*create)(tKVTDrvThreadId *, int, tKVTDrvThreadFunc, void *),
                      int (*detach)(tKVTDrvThreadId *), int (*del)(tKVTDrvThreadId *));
int KVTDrv_ParamRead(tKVTDrvDr *driver, const char *name);
int KVTDrv_RoadGet(tKVTDrvDr *driver, int reserved);
int KVTDrv_Finish(tKVTDrvDr *driver);
void KVTDrv_Delete(tKVTDrvDr *driver);

/* Step and initialisation. KVTDrv_Eval: the step's code (300 or more: the driver stopped with an
   error). KVTDrv_Init_VQ: initialises a driver with its road at the vehicle's start station sStart
   (the second and third arguments are not read). */
int KVTDrv_Eval(tKVTDrvDr *driver);
int KVTDrv_Init_VQ(tKVTDrvDr *driver, int unused, void *unusedPtr, double sStart);

/* The desired course point by point and the desired speed at a station, for the host's course
   output: point i (0 .. count-1) as s, x, y, z, dz, ddz, curvature, weight, left and right track
   width (the right one negative), and the left, middle and right track points. */
int KVTDrv_SDCGetnCourse(tKVTDrvDr *driver);
void KVTDrv_SDCGetInfo(tKVTDrvDr *driver, int i, double *s, double *x, double *y, double *z, double *dz, double *ddz,
                       double *curv, double *weight, double *lWidth, double *rWidth, double *lx, double *ly, double *cx,
                       double *cy, double *rx, double *ry);
void KVTDrv_SDVGetInfo(tKVTDrvDr *driver, double *v, double *ax, double s);

/* Lite drivers: a driver record running only its lateral or only its longitudinal controller, set
   up from one compact record per maneuver. Per-gear arrays: element g holds gear g. */
#define KVTDRV_LITE_NGEARS 33

/* The question of a longitudinal user function: station, station since the start and time in;
   speed and acceleration out. The time is the driver's time for a function of position (control
   mode 2) and the time ahead of the present, s, for a function of time (mode 3): 0 at the
   vehicle, the preview time at the preview point. 0, or not 0 when it has no answer. */
typedef struct tKVTDrvLiteSpeedReq {
    double s, sRel, t;
    double v, ax;
} tKVTDrvLiteSpeedReq;
typedef int (*tKVTDrvLiteLongFunc)(void *userData, tKVTDrvLiteSpeedReq *req);
/* A lateral user function: the course point (x, y) at station s. */
typedef int (*tKVTDrvLiteLatFunc)(void *userData, double s, double *x, double *y);

typedef struct tKVTDrvLite {
    int AccTStep;
    int Lat_SteerByTorque;
    int VehicleClass;
    double Vehicle_LenFront, Vehicle_LenRear, Vehicle_Mass;
    double xJerkMax, yJerkMax, psiJerkMax, t_TPacc, LimitSpeed;
    double Lat_DevMax, Lat_tReact, Lat_DevProReact, Lat_tDwell, Lat_StAHandOverHand, Lat_tHandOverHand,
        Lat_AccuracyCoef;
    double LimitSideSlip, StWhlAngleMax, StWhlAngleVelMax, StWhlAngleAccMax, StWhlTorqueMax, StWhlTorqueVelMax;
    double Long_DevMax, Long_tReact, Long_SmoothCoef, Long_SmoothThrottleLimit, Long_AccuracyCoef;
    int Long_TractionControl;
    double Long_DriveCycle_Coef, Long_DriveCycle_Tol;
    double ThrottleVelRelease, ThrottleVelPush, BrakeVelRelease, BrakeVelPush, ActuatorAccMax;
    double StartRpmOffset, tActionMin, tPreStart, dtSwitchGear;
    double Lat_tPreview;
    double tPreviewAcc, tPreviewBra;
    double tYawPro, tPreDyn, StWhlTorqueAmplify, StWhlTorqueAmplifyC, StWhlTorqueAmplifyV, RiderRollAmplify;
    double Lat_RiderRollType;
    double tPreEngDyn, tPreBraDyn, ThrottleAmp, BrakeAmp, ClutchAmp, AccPosMax, BrakePedalFMax, BrakeLeverFMax;
    double Long_dtAccBrake;
    int Long_dtAccBrakeKind;
    double tSwitchGear, tSwitchGear_asCoef, tSSNeutralGear;
    double Long_tStart;
    int PowertrainKind, GearBoxKind, UseBrakePark;
    double nFGears, nBGears;
    double nEngineIdle, vIdle, rWheel, iDiff;
    double iFGear[KVTDRV_LITE_NGEARS], iBGear[KVTDRV_LITE_NGEARS];
    double nEngineMin[KVTDRV_LITE_NGEARS], nEngineMax[KVTDRV_LITE_NGEARS];
    int ControlMode; /* 0 course or speed profile, 1 ramp, 2 (longitudinal also 3) user function */
    double tStart, StartValue, tEnd, Target; /* the ramp */
    int n_road;
    double *CourseX, *CourseY;
    double StartStation; /* m */
    int n_speed;
    double *ProfileS, *ProfileV;
    void *LongUserData, *LatUserData;
    tKVTDrvLiteLongFunc LongUserFunc;
    tKVTDrvLiteLatFunc LatUserFunc;
} tKVTDrvLite;

tKVTDrvDr *KVTDrv_liteNew(const char *name, int vehicleClass);
int KVTDrv_IniLad(tKVTDrvDr *driver, tKVTDrvLite *lite, int first);
int KVTDrv_IniLod(tKVTDrvDr *driver, tKVTDrvLite *lite, int first, void *core, double distance);
int KVTDrv_FunLad(tKVTDrvDr *driver);
int KVTDrv_FunLod(tKVTDrvDr *driver);
int KVTDrv_EndLad(tKVTDrvDr *driver);
int KVTDrv_EndLod(tKVTDrvDr *driver);

/* The address of one driver value (selector 1 to 24), or none; one value (selector 1 to 25), or 0.
   1 lateral deviation from the desired course (m), 2 deviation from the desired speed (m/s), 3 to 5
   the grip utilisation's slip excess, its integral and grip correction, 6 and 7 target speed and
   acceleration of the longitudinal controller, 8 its preview time, 11 the lateral controller's
   preview station, 16 the steering wheel torque output, 23 and 24 the effective steering-dynamics
   compensation and yaw response times; the others are further controller values. */
double *KVTDrv_GetValsAdr(tKVTDrvDr *driver, int selector);
double KVTDrv_GetVals(tKVTDrvDr *driver, int selector);
double KVTDrv_GetDevSDC(tKVTDrvDr *driver);
double KVTDrv_GetDevSDV(tKVTDrvDr *driver);
/* The desired course and speed ds ahead of the driver's station: the course point (x, y), the
   elevation profile there (offset) and the desired speed v (-99 while the longitudinal controller
   does not follow the profile), after the mode logic's drive mode. courseIndex and speedIndex are
   the caller's search hints. 0; 1 without output while learning runs or a lite driver steers;
   400 for no driver. */
int KVTDrv_GetSDCV(tKVTDrvDr *driver, int *courseIndex, int *speedIndex, double *x, double *y, double *offset,
                   double ds, double *v);

int KVTDrv_KnowlWrite(tKVTDrvDr *driver);
int KVTDrv_SetMultiStep(tKVTDrvDr *driver, int mode); /* only 2; 0, or -1 */

/* The library's own writers and reader, which stand in until a host installs its own: each does
   nothing and returns 1. */
int KVTDrv_IOReadDummy(tKVTDrvParam *param);
int KVTDrv_KnowlWriteDummy(tKVTDrvDr *driver, tKVTDrvParam *param);
int KVTDrv_SDCVWriteDummy(tKVTDrvDr *driver, tKVTDrvParam *param);

/* The library's own thread functions, for hosts without their own. Delete waits for the thread:
   a job ends itself once its driver asks it to (it polls a cancellation flag), so no thread is
   ever cancelled in the middle of its work. */
int KVTDrv_thread_Create(tKVTDrvThreadId *tid, int stackKiB, tKVTDrvThreadFunc func, void *arg);
int KVTDrv_thread_Detach(tKVTDrvThreadId *tid);
int KVTDrv_thread_Delete(tKVTDrvThreadId *tid);

#ifdef __cplusplus
}
#endif
