// Driver.h — the host side of the driver model library KVTDriver: one library driver per test run,
// created when a maneuver needs it, fed with the maneuver's commands and the vehicle's state every
// cycle, and finished at the end of the run, when what it learned goes to the results file. Also
// the two reduced (lite) drivers, the driver's view of the traffic and its road callbacks.
#pragma once

#include "KVTDriver.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tLinMap;
struct tRoadEval;
struct tDManeuver;

/* A traffic target of the driver's vision. */
typedef struct tDriverTrfTarget {
    int Targ_Dtct; /* 1 detected */
    int ObjId;     /* global object id, -1 none */
    double dDist;  /* m, as the object sensor reports it */
    double dSpeed; /* m/s, as the object sensor reports it */
} tDriverTrfTarget;

typedef struct tDriverReCon {
    unsigned DriveMode;
    double Speed;        /* km/h */
    double Accel, Decel; /* m/s^2 */
    double StopDist;     /* m, -1 none */
    double StopTime;     /* s, -1 none */
    int StopTask, Task, Task_lat, JunDir;
    double ADAS_LD_Coef, ADAS_LD_T;
    /* traffic, filled by the vision */
    int Trf_Consider, Trf_Overtake;
    int Trf_FRWD_Idx, Trf_OTR_Idx;  /* object sensors "Driver_FRWD", "Driver_OTR"; -1 missing */
    double Trf_Overtake_LaneOffset; /* m */
    tDriverTrfTarget Trf_FOL, Trf_OTR, Trf_ONC;
    struct {
        int iChange;
        double axMin; /* m/s^2, copy of "Driver.Long.axMin" */
        double CF_GGExp, CF_axy;
    } DriveChar;
} tDriverReCon;

typedef struct tDriver {
    char Initialized;
    char AddQuantsBound;
    char Debug;
    char *ResultFName;
    double *pVal6, *pVal7, *pVal9, *pVal8;
    int LatActive, LongActive, DrivMaxSpeed;
    int CycleCount;
    int MultiStep;
    tKVTDrvDr *Drv;
    struct tRoadEval *RoadEval;
    char LiteLongUsed;
    tKVTDrvDr *LiteLong;
    char LiteLatUsed;
    tKVTDrvDr *LiteLat;
    int SteerBy; /* 1 angle, 2 torque */
    struct {
        double Ang, AngVel, AngAcc, Trq;
    } Steer;
    struct {
        double q, qp;
    } Rider;
    struct tLinMap *GasTransfer, *GasTransferInv;
    double Gas, Brake, BrakeLever, BrakePark, Clutch;
    int GearNo, GearNoTrgt, SelectorCtrl, Shifting, SetGearNo;
    tDriverReCon ReCon;
    int ResultCount;
    int AdaptPhase;
    int LearnLimits;
    int LearnMaxSpeed;
    int LearnDone; /* the learning procedure finished: the maneuver list ends */
    char PhaseLog;
    char FullOutput;
    struct tInfos *KnowlInf;
    double CruisingSpeed; /* km/h */
    int ModelCheckRun;
    double TimeOffset; /* s */
} tDriver;

extern tDriver driver;

/* ---- life cycle ------------------------------------------------------------------------------ */
void Driver_Init(void);
void Driver_DeclQuants(void);
void Driver_ExportConfig(void);
int Driver_New(struct tInfos *testRun); /* 0, -1 */
void Driver_Delete(void);
void Driver_Cleanup(void);

tKVTDrvDr *Driver_GetHandle(void);
tKVTDrvDr *Driver_LiteLat_GetHandle(void);
tKVTDrvDr *Driver_LiteLong_GetHandle(void);

void Driver_GetVersions(int *out); /* two ints */
void Driver_Prm_GetVersion(int *paramVersion, int *learnPhaseVersion);
int Driver_GetAdaptPhase(void);
int Driver_GetAdaptCode(void);
/* 1 once the learning procedure of the run reported its success. */
int Driver_LearnFinished(void);
const char *Driver_LearnPhase_Str(long phase);
int Driver_ErrorHandler(int code, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

/* ---- parameter, knowledge and course files ------------------------------------------------------ */
int Driver_Prm_Read_Wrap(tKVTDrvParam *prm);
int Driver_Prm_Read(struct tInfos *inf, tKVTDrvParam *prm); /* 0, -2 unsupported ident */
int Driver_Prm_IsAdaptionTestRun(struct tInfos *testRun);
/* The first of the adaption switches the test run sets, or null. */
const char *Driver_Prm_AdaptionKey(struct tInfos *testRun);
int Driver_Prm_Write_Knowl_Wrap(tKVTDrvDr *drv, tKVTDrvParam *prm);
int Driver_Prm_Write_Knowl(struct tInfos *inf, const char *prefix, tKVTDrvParam *prm, int fullOutput);
int Driver_SDCV_Write(tKVTDrvDr *drv, tKVTDrvParam *prm);

/* ---- lite drivers ----------------------------------------------------------------------------------- */
void VQ2DriverLitePrm(tKVTDrvLite *lite);
int Driver_LiteLat_CalcStart(struct tDManeuver *man, double dt);
int Driver_LiteLat_Calc(struct tDManeuver *man, double dt);
int Driver_LiteLong_CalcStart(struct tDManeuver *man, double dt);
int Driver_LiteLong_Calc(struct tDManeuver *man, double dt);

/* ---- vision ------------------------------------------------------------------------------------------- */
void Driver_Vision_DeclQuants(void);
void Driver_Vision_GetParam(struct tInfos *testRun);
void Driver_Vision_Calc(void);

/* ---- per cycle ---------------------------------------------------------------------------------------- */
int Driver_Calc(struct tDManeuver *man, double dt); /* 0, -1 library error */
/* At the run's end: an error naming the driver's limits when the car stands off the road after a
   maneuver (the one the run ended in, or null) the driver model steered. */
void Driver_ReportOffRoad(const struct tDManeuver *man);
void Driver_Lat_CalcStart(void);
void Driver_Long_CalcStart(struct tDManeuver *man, double dt);
void Driver_SetPassiveLatFlag(void);
void Driver_ClearPassiveLatFlag(void);
int Driver_GetPassiveLatFlag(void);
void Driver_SetPassiveLonFlag(void);
void Driver_ClearPassiveLonFlag(void);
int Driver_GetPassiveLonFlag(void);
void Driver_DMan_SetInactive(void);
void Driver_Out_SetIdle(void);

/* ---- road callbacks ------------------------------------------------------------------------------------ */
float Driver_RoadRouteLength(void);
int Driver_RoadRouteClosed(double *lapStart, double *lapLength);
int Driver_RoadRouteGetWidth(double out[2], double s);
int Driver_RoadRouteEvalST(double out[9], double s, double t);
int Driver_RoadEnv(tKVTDrvRoadEnv *env, double length);

#ifdef __cplusplus
}
#endif
