// IOStruct.h — the parameter and knowledge record through which a host hands a driver its settings
// and what an earlier run learned of the vehicle, and gets both back: the library's defaults, the
// transfer into a driver and out of it, and the protocol of a filled record. SI units throughout;
// -9999 stands for no value.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Capacities of the tables. */
#define KVTDRV_NGGEXP 20   /* g-g exponent rows */
#define KVTDRV_NGEARS 32   /* forward and backward gears, per-gear knowledge rows */
#define KVTDRV_NSLIPMAX 34 /* rows of the maximal slip table */
#define KVTDRV_NAERO 50    /* rows of the speed-dependent limits */
#define KVTDRV_NJUNCTION 50

#define KVTDRV_NOVALUE_PRM (-9999.0)

extern const int KVTDrv_Param_ID; /* layout of tKVTDrvParam */
extern const int KVTDrv_Knowl_ID; /* layout of its knowledge part */

struct tKVTDrvDr;
struct tKVTDrvParam;

/* Host writer of knowledge or of the desired course and speed profile: the driver and a record
   filled from it. */
typedef int (*tKVTDrvParamWriteFunc)(struct tKVTDrvDr *driver, struct tKVTDrvParam *param);

typedef struct tKVTDrvParamLat {
    int Disabled, SteerByTorque, RiderRollType, TolDriveContraCourse;
    double DevMax, tReact, DevProReact, tDwell, StAHandOverHand, tHandOverHand;
    double AccuracyCoef, StTrqRequestSensitivity, StTrqRequestCompCoef;
} tKVTDrvParamLat;

typedef struct tKVTDrvParamLong {
    int Active;
    int nGGExp;
    struct {
        float v[KVTDRV_NGGEXP], Acc[KVTDRV_NGGEXP], Brake[KVTDRV_NGGEXP];
    } GGExp;
    int TractionControl, DrivMaxSpeed, SpeedFromRoad, LatInclFromRoad;
    double CruisingSpeed, dtAccBrake;
    int dtAccBrakeKind;
    double axMax, axMin, ayMax, DevMax, tReact, SmoothCoef, SmoothThrottleLimit, AccuracyCoef;
    double Road3DRedCoef;
    int Rally_Active;
    double Rally_BrakeSlipCoef, Rally_SideSlipCoef, DriveCycle_Coef, DriveCycle_Tol;
    int DragTorqueBraking;
} tKVTDrvParamLong;

/* Shift tables: element k holds gear k+1. */
typedef struct tKVTDrvParamDecShift {
    int UseBrakePark, nFGears, nBGears;
    double tSwitchGear, tSwitchGear_asCoef, tSSNeutralGear, nEngineIdle;
    double nEngineMin[KVTDRV_NGEARS + 1], nEngineMax[KVTDRV_NGEARS + 1];
    double nEngineUpShift[KVTDRV_NGEARS + 1], nEngineDownShift[KVTDRV_NGEARS + 1];
} tKVTDrvParamDecShift;

typedef struct tKVTDrvParamVehicle {
    double LenFront, LenRear, Width, Mass, Izz;
    double Drv2CarEndFront, Drv2CarEndRear, Drv2CarEndLeft, Drv2CarEndRight;
} tKVTDrvParamVehicle;

/* Learning switches, then the learned characteristics (knowledge). Per-gear arrays: element g
   holds gear g. RaceLearnRate belongs to the knowledge part. */
typedef struct tKVTDrvParamLearn {
    int Remember, VehicleLimits, ControllerDyn, NoLaDy, MaxSpeed;
    char KnowlIdent[128], ResultIdent[128];
    int KnowlFlag, MinimizeYFlag, WeakSide;

    double JerkYRed;
    double PT_SlipMax[4]; /* FL, FR, RL, RR */
    int PT_Kind;
    double PT_h_COG, nEngineIdle, nEngineMax, vIdle, vMax;
    int G2GearNo, G3GearNo;
    double vG2nEng025, vG2nEng075, axBra_vG2nEng05, axAccG2, axDragG1;
    double tYawPro_YawAcc, tYawPro_StWhlA;
    int nGears;
    double vnEng05[KVTDRV_NGEARS + 1], axAccMax[KVTDRV_NGEARS + 1];
    double PEngMax[KVTDRV_NGEARS + 1], N_PEngMax[KVTDRV_NGEARS + 1];
    double MEngMax[KVTDRV_NGEARS + 1], N_MEngMax[KVTDRV_NGEARS + 1];
    double NEngMin_S[KVTDRV_NGEARS + 1], NEngMax_S[KVTDRV_NGEARS + 1];
    double NEngMin_N[KVTDRV_NGEARS + 1], NEngMax_N[KVTDRV_NGEARS + 1];
    int NoLearnNEng_S;
    double ayMax[KVTDRV_NGEARS + 2], StWhlA_ayMax[KVTDRV_NGEARS + 2];
    double RaceLearnRate;
} tKVTDrvParamLearn;

typedef struct tKVTDrvKnowlLat {
    double LimitSideSlip, StWhlAngleMax, StWhlAngleVelMax, StWhlAngleAccMax;
    double StWhlTorqueMax, StWhlTorqueVelMax;
    double tPreview, tYawPro, tPreDyn;
    double StWhlTorqueAmplify, StWhlTorqueAmplifyC, StWhlTorqueAmplifyV, RiderRollAmplify;
} tKVTDrvKnowlLat;

typedef struct tKVTDrvKnowlLong {
    double tActionMin, tStart, tPreStart, StartRpmOffset, dtSwitchGear;
    double AccPosMax, BrakePedalFMax, BrakeLeverFMax;
    double ThrottleVelRelease, ThrottleVelPush, BrakeVelRelease, BrakeVelPush, ActuatorAccMax;
    double ThrottleAmp, BrakeAmp, ClutchAmp;
    double tPreviewAcc, tPreviewBra, tPreEngDyn, tPreBraDyn, tPreEngDead, tPreBraDead;
    int nSlipMax;
    struct {
        float v[KVTDRV_NSLIPMAX], Long[KVTDRV_NSLIPMAX], Side[KVTDRV_NSLIPMAX];
    } SlipMax;
} tKVTDrvKnowlLong;

/* Gear ratios: element g holds gear g. */
typedef struct tKVTDrvKnowlVehicle {
    double xJerkMax, yJerkMax, psiJerkMax, t_TPacc, LimitSpeed;
    double iDiff, rWheel;
    int nFGear;
    double iFGear[KVTDRV_NGEARS + 1];
    int nBGear;
    double iBGear[KVTDRV_NGEARS + 1];
    struct {
        int n;
        double Factor_axAccel, Factor_axDecel, Factor_ay;
        double v[KVTDRV_NAERO], axAccel[KVTDRV_NAERO], axDecel[KVTDRV_NAERO], ay[KVTDRV_NAERO];
    } Aero;
} tKVTDrvKnowlVehicle;

typedef struct tKVTDrvKnowl {
    tKVTDrvKnowlLat Lat;
    tKVTDrvKnowlLong Long;
    tKVTDrvKnowlVehicle Vehicle;
} tKVTDrvKnowl;

typedef struct tKVTDrvParamTraffic {
    double TimeGapMin, TimeGapMax, DistMin, DistMax, EcoCoef, Overtake_Rate, Overtake_dSpeedMin;
} tKVTDrvParamTraffic;

typedef struct tKVTDrvParamJunction {
    int No, LapDriving;
    int Dir[KVTDRV_NJUNCTION];
    double s_in[KVTDRV_NJUNCTION], s_out[KVTDRV_NJUNCTION];
} tKVTDrvParamJunction;

typedef struct tKVTDrvParam {
    /* Identification and control */
    char FName[1024], FName2[1024], FName3[1024], FName4[1024];
    int MultiStep, OperatingMode, CheckIFData, AccTStep, OutSdcv, VehicleClass;
    double tStartActivity;
    /* Course selection */
    int IdentifyEndofCourse, LapDriving;
    double CornerCutCoef, ApexShiftCoef, CornerRoundCoef, CourseShapeCoef;
    double PylonShiftFdCoef, PylonShiftBkCoef, LaneLineCoef;

    tKVTDrvParamLat Lat;
    tKVTDrvParamLong Long;
    int PowertrainKind, GearBoxKind;
    tKVTDrvParamDecShift DecShift;
    tKVTDrvParamVehicle Vehicle;
    tKVTDrvParamLearn Learn;
    tKVTDrvKnowl Knowl;

    tKVTDrvParamWriteFunc KnowlWriteFn; /* set by KVTDrv_ParamRead; not read by the library */

    tKVTDrvParamTraffic Traffic;
    tKVTDrvParamJunction Junction;
    struct {
        char FName[1024];
        int nFunc, ManipAxy, ManipSteer, ManipSDCV, TestFunc;
    } LuaIF;
} tKVTDrvParam;

/* The driver argument of these is the driver handle (tKVTDrvDr *), which may be none for the
   defaults and the protocol. */
void KVTDrv_SetParamDefaults(struct tKVTDrvDr *driver, tKVTDrvParam *param);
void KVTDrv_ParamSet(struct tKVTDrvDr *driver, tKVTDrvParam *param);
/* control, knowledge: 1 selects the part; reserved is not used. */
void KVTDrv_ParamGet(struct tKVTDrvDr *driver, tKVTDrvParam *param, int control, int knowledge, void *reserved);
void KVTDrv_LogParam(const tKVTDrvParam *param);

#ifdef __cplusplus
}
#endif
