// CarRecord.h — the records of the built-in car model and of the wheel suspensions inside it: the
// suspension module of one wheel with its kinematics-and-compliance interfaces and force elements,
// the axle with its model lists, the public car record `Car` and the internal car record `car`, the
// axle count, the body kind and the car's hooks. The car model, the suspension framework, the
// trailers and the body equations share them.
#pragma once

#include "Aero.h"
#include "Bdy.h"
#include "BdyFrame.h"
#include "BdySensor.h"
#include "BodyIdleRamp.h"
#include "RoadEval.h"
#include "Vehicle.h"
#include "LinMap.h"
#include "ModelManager.h"
#include "SuspExtFrcs.h"
#include "TireShell.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

/* ---- suspension module of one wheel ------------------------------------------------------------- */

/* Kinematic quantities in this order in every group of ten. */
enum {
    SuspKin_tx = 0,
    SuspKin_ty,
    SuspKin_tz,
    SuspKin_rx,
    SuspKin_ry,
    SuspKin_rz,
    SuspKin_lSpring,
    SuspKin_lDamp,
    SuspKin_lBuf,
    SuspKin_lStabi,
    SuspKin_n
};

/* Bits of tSuspMod.Flags: the generalised coordinates the kinematics use. */
enum { SuspFlag_q0 = 1, SuspFlag_q1 = 2, SuspFlag_q2 = 4 };

/* What a kind's New receives (one per side). */
typedef struct tSuspKnC_CfgIF {
    int SuspNo;
    tBdy *WheelBdy, *TwinWheelBdy, *WCBdy;          /* the copies below */
    struct tInfos *TirePrm;                         /* the wheel's tire data set, or null */
    tBdy *WheelBdyOpp, *TwinWheelBdyOpp, *WCBdyOpp; /* the opposite side's copies */
    struct tInfos *TirePrmOpp;
    int DoubleSided;                          /* answer: one instance computes both sides */
    int JointType;                            /* answer: 0 "FREEZXY", 1 "FREEYZX" */
    int FrcFrame;                             /* answer: 0 "Fr2", 1 "FrW", 2 "Fr1" */
    int Use_qSteer;                           /* answer: depends on q2 */
    int Use_qCompOpp;                         /* answer: depends on q1 */
    tBdy WheelBdy_D, TwinWheelBdy_D, WCBdy_D; /* as read, positions in the input frame */
    double qComp_max;                         /* answer: m of wheel travel either way the kinematics span; 0 any */
    double qSteer_max;                        /* answer: m of rack either way the kinematics span; 0 any */
} tSuspKnC_CfgIF;

/* What a kind's Calc receives every cycle (one per side): 17 inputs, then 51 outputs, in slots of
   eight bytes whose order the co-simulation interface fixes. */
typedef struct tSuspKnCIF {
    tSuspKnC_CfgIF *CfgIF;
    double Frc2WC[3];                            /* N, in the frame FrcFrame selects */
    double Trq2WC[3];                            /* Nm */
    double FrcSpring, FrcDamp, FrcStabi, FrcBuf; /* N, element totals */
    double qComp, qpComp, qppComp;               /* q0 */
    double qSteer, qpSteer, qppSteer;            /* q2 */
    double Kin[10];
    double Com[10];
    double dqComp[10];
    double dqSteer[10];
    double dqCompOpp[10];
    double FrcSecSpring; /* N */
} tSuspKnCIF;

/* One force element; zero when the module is cleared. */
typedef struct tSuspFrcEl {
    int IsMap;    /* 1: characteristic table in Map; 0: constant Coeff */
    int l0Auto;   /* spring: unloaded length to be found at start */
    tLinMap *Map; /* owned */
    double Coeff; /* N/m or N s/m; -1 with a table */
    double Pos;   /* m: spring unloaded length, buffer contact length */
    double Amplify;
    double Frc;          /* N */
    double Frc_ext;      /* N, set from outside */
    double Frc_tot;      /* Frc + Frc_ext */
    double Frc_tot_q[3]; /* generalised forces on q0, q1, q2 */
} tSuspFrcEl;

typedef struct tSuspWhlBearing {
    int On;
    double Coeff, Radius, Amplify;
    double Trq; /* Nm, the last friction torque */
} tSuspWhlBearing;

/* Tire contact of a wheel, written by the tire shell every cycle; the member names are those of its
   quantities ("P.t_0", "Tire.FrcC", ...). */
typedef struct tSuspTireCP {
    char onRoad;
    double vBelt;   /* the tire shell's */
    double rLoaded; /* the tire shell's */
    struct {
        double t_0[3];
        double v01_W[3];
    } P;
    double CP_0[3];
    double Z_W_0[3];
    struct {
        double FrcC[3];
        double TrqC[3];
        double Frc_W[3];
        double Trq_W[3];
    } Tire; /* FrcC, TrqC in Fr2 */
    double Trq_T2W;
    double Trq_RollRes;
    double Tr_W[3][3];    /* orientation of FrW in Fr0, row by row */
    double Trq_T2W_drotv; /* Nm s/rad: change of Trq_T2W with the wheel speed */
} tSuspTireCP;

/* Joint of the wheel carrier as the body equations use it (all in Fr1). */
typedef struct tSuspJoint {
    double R[3][3];   /* rotation of Fr2 against Fr1 */
    double t[3];      /* translation */
    double TrnDir[3]; /* velocity per unit q0p */
    double RotDir[3]; /* angular velocity per unit q0p */
    double TrnAcc[3]; /* acceleration at zero q0pp (kept 0) */
    double RotAcc[3]; /* angular acceleration at zero q0pp (kept 0) */
} tSuspJoint;

typedef struct tSuspMod {
    int SuspNo;           /* module index; odd: right wheel */
    struct tSuspMod *Opp; /* the other wheel of the axle */
    double q0, q0p, q0pp; /* compression */
    double q1, q1p, q1pp; /* the opposite wheel's compression */
    double q2, q2p, q2pp; /* steering-rack displacement */
    double ShiftOutwards; /* m, added to ty of Kin */
    double Kin[10], Com[10], Ext[10], Tot[10];
    double KinV[10], ExtV[10], TotV[10];
    double dqComp[10], dqCompOpp[10], dqSteer[10];
    double CosR[3], SinR[3];
    double SinCosArg[3]; /* the angles CosR and SinR belong to (both 0: none yet) */
    double RateMat[3][3];
    double Maggi[3][3];  /* per coordinate: d(rx, ry, rz)/dq */
    double TrnDir[3][3]; /* per coordinate: d(tx, ty, tz)/dq */
    double RotDir[3][3]; /* per coordinate: RateMat * Maggi */
    double DesignPos[3]; /* m, carrier origin in Fr1 at design */
    /* The carrier frame Fr2 as registered body frame; its pose is written by the body equations. */
    union {
        tBdyFrame C;
        struct {
            double t_0[3], v_0[3], a_0[3], omega_0[3], alpha_0[3];
            double Tr2Fr0[3][3];
        };
    };
    double v_2[3];       /* m/s, carrier velocity in Fr2 */
    double omega_2[3];   /* rad/s, in Fr2 */
    double Tr2Fr1[3][3]; /* Fr2 vectors to Fr1 */
    tBdyFrame *Bdy;      /* the body the suspension is mounted on */
    tSuspJoint Jnt;
    tSuspKnCIF IF;
    int Flags;     /* SuspFlag_* */
    int JointType; /* 0 "FREEZXY", 1 "FREEYZX" */
    int FrcFrame;  /* 0 Fr2, 1 FrW, 2 Fr1 */
    double CastorAng, CastorOffset, KingpinAng, KingpinOffset;
    double AxisDir[3]; /* axis of the compression motion, Fr0 */
    double AxisPnt[3];
    double RollCenterPnt[3];
    double SteerAxisPnt[3];
    tSuspKnC_CfgIF CfgIF;
    tSuspFrcEl Spring, SecSpring, Damp, Damp_Pull, Damp_Push, Buffer, Buf_Pull, Buf_Push, Stabi;
    double AxleFrc; /* N */
    int SecSpringOn;
    tSuspWhlBearing WhlBearing;
    tSuspTireCP TireCP, TwinTireCP;
    double GenFrc[3];   /* N, on q0, q1, q2 */
    double GenInert[3]; /* kg */
    double Trq_B2C;     /* Nm, brake reaction, set by the vehicle */
    double Trq_DL2C;    /* Nm, driveline reaction, set by the vehicle */
    double TrqGyro_2[3];
    double Frc2C_1[3], Frc2C_2[3], Frc2C_W[3];
    double Frc2CExt_0[3], Frc2CExt_1[3], Frc2CExt_2[3];
    double Trq2C_1[3], Trq2C_2[3], Trq2C_W[3];
    double Trq2CExt_1[3], Trq2CExt_2[3];
    tBdy WheelBdy, TwinWheelBdy, WCBdy;
    double TwinOfs[3]; /* m */
} tSuspMod;

/* ---- axle ----------------------------------------------------------------------------------------- */

/* One model of an axle's kinematics or compliance list. */
typedef struct tSuspKnCEntry {
    tModelOp OpsLeft[9];  /* slots of the kind's descriptor: New, Calc, Delete, DeclQuants, CreateAnimMsg */
    tModelOp OpsRight[9]; /* empty when double-sided */
    void *MdlLeft;        /* null: no instance for that side */
    void *MdlRight;
    int DoubleSided;
} tSuspKnCEntry;

typedef struct tSuspKnCList {
    int nAlloc;
    int n;
    tSuspKnCEntry *Entries; /* owned */
} tSuspKnCList;

typedef struct tSuspBogieSide {
    double qpp, qp, q; /* beam pitch, rad */
} tSuspBogieSide;

typedef struct tSuspBogie {
    int Active;
    double Iyy;        /* kg m^2 */
    double Damp;       /* N m s/rad */
    double roty_max;   /* rad */
    double Len1, Len2; /* m, pivot to the rear and to the second rear axle */
    tSuspBogieSide L, R;
} tSuspBogie;

typedef struct tSuspAxle {
    double TrackWidth;    /* m, written by the car model */
    double TrackWidthInv; /* 1/m; 1 for a zero width */
    tSuspMod ModLeft, ModRight;
    double KinRollCenter_0[3];
    double KinRollCenter_1[3];
    double KinRollCenter_y, KinRollCenter_z;
    tSuspKnCList KinModels, ComModels;
    tSuspBogie Bogie;       /* the car's second rear axle only */
    struct tInfos *KnCFile; /* separate KnC file of this axle; freed with it unless KnCFileBound */
    int KnCFileBound;       /* the parameter-file binding owns KnCFile */
} tSuspAxle;

/* Kinematic pitch centre of one vehicle side. */
typedef struct tSuspPitchCenter {
    double t_0[3]; /* Fr0 */
    double t_1[3]; /* Fr1 */
    double x, z;   /* from the rear contact point, along and across the side */
} tSuspPitchCenter;

/* ---- car ------------------------------------------------------------------------------------------ */

/* A frame spanned by the tire contact points: orientation (columns are ex, ey, ez), origin, axes. */
typedef struct tCarFrame {
    double Tr2Fr0[3][3];
    double t_0[3];
    double ex[3], ey[3], ez[3];
} tCarFrame;

typedef struct tCarStartCondWhl {
    double q[3];                 /* m */
    double Spring_l0;            /* m */
    unsigned char SubstSpringOn; /* replacement spring given */
    double SubstSpring_l0;       /* m, its unloaded length */
    double SubstSpring_c;        /* N/m, its stiffness */
    unsigned char rotvGiven;
    double rotv; /* rad/s */
} tCarStartCondWhl;

typedef struct tCarStartCond {
    int Kind; /* 0 default, 1 substmodel, 2 value, 3 KinCfg */
    double Fr1_v_0[3], Fr1_t_0[3], Fr1_r_zyx[3];
    double Fr1B_r[3];
    struct {
        double t[3], r[3];
    } EMB[3];
    tCarStartCondWhl Whl[8];
} tCarStartCond;

/* The car's road sensing under the front axle: road point, geographic position and normal, the
   vehicle route's coordinate, lanes and junctions, and the route's and driving path's frame and
   signals ("Car.Road."). */
typedef struct tCarRoadFrame {
    double Tr2Fr0[3][3];
    double ex[3], ey[3], ez[3];
    double LongSlope, LatSlope; /* rad */
    double CurveXY;             /* 1/m, with the curvature flag only */
    double DevAng;              /* rad */
    double DevDist;             /* m */
} tCarRoadFrame;

typedef struct tCarRoad {
    double Q[3];   /* query point, Fr0 */
    double t[3];   /* road point under it */
    double GCS[3]; /* longitude, latitude (rad), elevation (m) */
    double Normal[3];
    double sRoad; /* m on the vehicle route */
    tRoadLaneEvalResult Lanes;
    tVhclLaneInfo Act, OnLeft, OnRight;
    int LinkId, onJunction, JuncId, nextJuncId;
    double s2nextJunc, s2lastJunc;
    tCarRoadFrame Route, Path;
} tCarRoad;

/* One wheel's public block (27 doubles), also the layout of a twin tire's. */
typedef struct tCarWheelOut {
    double C_t_0[3]; /* carrier position, Fr0 */
    double P_t_0[3]; /* contact point, Fr0 */
    double muRoad, Camber, InclinAngle;
    double vx, vy, vz; /* contact-point velocity in the contact frame */
    double WheelSpd_, WheelTurnSpd_;
    double Radius;
    double v; /* rim speed times the effective rolling radius */
    double SlipAngle, LongSlip, TurnSlip;
    double Fx, Fy, Fz, TrqOvert, TrqRoll, TrqAlign;
    double Trq_T2W;
    double rot;
} tCarWheelOut;

/* One wheel carrier's public block (18 doubles). */
typedef struct tCarCarrierOut {
    double t[3]; /* displacement by kinematics and compliance */
    double r[3]; /* rotation */
    double Toe, SteerAngle, ry;
    double a_0[3];
    double Frc2C_1[3], Trq2C_1[3];
} tCarCarrierOut;

typedef struct tCarLoad {
    int BodyIdx; /* 0 Fr1A, 1 Fr1B, 2 Cab, 3 Plf */
    double mass;
    double t[3];
} tCarLoad;

/* The public outputs of the car model. */
typedef struct tCar {
    double dt;
    unsigned SimPhase; /* tVhclSimPhase */
    double Distance;   /* m */
    double sRoad;      /* m, the road sensing's route coordinate */
    struct {
        double t[3], v[3], a[3]; /* Fr0 */
        double r[3], rv[3], ra[3];
        double Tr2Fr0[3][3];
    } Fr1;
    struct {
        double rx, ry, rvx, rvy, rax, ray;
    } Fr1B;
    double Cab[59], Plf[59], Eng[59]; /* elastically mounted bodies */
    struct {
        double t_0[3];
        double Tr2Fr0[3][3];
    } FrX;
    struct {
        double t[3], v_0[3], v_1[3], a_0[3], a_1[3];
        double v, vHori, atHori, alHori;
        double SideSlipAngle, SideSlipAngle2, SideSlipAngleVel;
        double TrackRadius, TrackCurv;
    } Con; /* centre of mass of the body without wheels */
    struct {
        double t[3], v_0[3], v_1[3], a_0[3], a_1[3];
    } Gen; /* of the whole car */
    double Roll, RollVel, RollAcc, RollKin_F, RollKin_R;
    double Pitch, PitchVel, PitchAcc;
    double Yaw, YawVel, YawAcc;
    double AeroMarker_0[3];
    tCarWheelOut Whl[8];
    tCarWheelOut TwinWhl[4]; /* wheels 2 to 5 */
    tCarCarrierOut Carrier[8];
    struct {
        double Frc_1[3], Frc_0[3], Trq_1[3], Trq_0[3];
    } Virtual, VirtualB;
    tCarLoad Load[4];
    struct {
        double t[3], v[3], Frc2Car[3], Trq2Car[3];
    } Hitch;
    struct {
        double tz[4];
    } Jack;          /* commanded lifts FL, FR, RL, RR */
    int StandbyMode; /* 0 normal, 1 body held, 2 along FrX's x axis only */
    struct {
        double Deviation;
    } SlotCar; /* m, negative: off */
    tCarRoad Road;
} tCar;

/* Body set of one body part (A the front or only part, B the rear). Positions in Fr1. */
typedef struct tCarBodyPart {
    tBdy Bdy1;
    double Bdy1_pos[3]; /* the copy the body equations use */
    tBdy TrimLoad;
    double TrimLoad_pos[3];
    tBdy Load; /* sum of the vehicle loads on the part */
    tBdy LoadSlot[4];
    tBdy LoadMem[4]; /* the slots as last combined */
    tBdy ConBody1Frozen, ConBody1;
    tBdySensor ConSensor;          /* at the centre of mass of ConBody1 */
    double Roll_X, Pitch_X;        /* rad, against FrX */
    double t_X[3], v_X[3], a_X[3]; /* the centre of mass relative to FrX, in FrX */
    tBdy GenBody1;
} tCarBodyPart;

/* A force element of an elastically mounted body. */
typedef struct tEMBFrcEl {
    int Kind; /* 0 "Coeff", 1 "Curve", 2 "DVA", 3 "User" */
    double (*UserFunc)(double dt, double l, double v);
    tLinMap *Spring, *Damper; /* owned, kind "Curve": force over x0 - l, force over v */
    double c, a_c, d, a_d, x0;
    double l, v;     /* deflection and its rate */
    double F;        /* N or Nm; positive pushes the mounted body along its coordinate */
    double Reaction; /* -F, on the carrying body */
} tEMBFrcEl;

/* A mount: a point pair between the mounted body and the vehicle body, one element per axis of
   the carrying frame. */
typedef struct tEMBMount {
    tEMBFrcEl El[3];      /* x, y, z */
    tBdySensor SensorEMB; /* on the mounted body */
    tBdySensor SensorBdy; /* on the vehicle body */
} tEMBMount;

/* A mount force (Fr0) with its point of application (in the frame it acts on). */
typedef struct tEMBFrc {
    double Frc[3];
    double pos[3];
} tEMBFrc;

enum { EMB_nGenEl = 5, EMB_nMounts = 5, EMB_nUserFunc = 20 };

/* An elastically mounted body (cabin, platform, engine). */
typedef struct tEMB {
    int InUse;
    int Kind; /* 2 "GenFrc", else the number of mounts */
    tBdyFrame Fr;
    double Joint[3]; /* mount point, Fr1 */
    tBdy Bdy;        /* as the equations use it, centre of mass from the mount point */
    tBdy BdyRead;
    tBdy TrimLoad, TrimLoad_Fr;
    tBdy Load, Load_Fr;
    tBdy LoadSlot[4], LoadMem[4];
    double t[3], v[3], a[3];
    double rx, ry, rvx, rvy, rax, ray;
    tEMBFrcEl GenEl[EMB_nGenEl]; /* Frc_X, Frc_Y, Frc_Z, Trq_X, Trq_Y */
    tEMBMount Mount[EMB_nMounts];
    tEMBFrc MountFrc[EMB_nMounts][3]; /* on the mounted body, on part A, on part B */
} tEMB;

/* A jack under a wheel: lifts the body off the road on command. */
typedef struct tCarJack {
    unsigned char OnRoad;
    tRoadEval *Eval;
    double RoadPnt[3];
    double tz; /* m, current lift */
    tBdySensor Sensor;
    double Frc[3]; /* N, Fr0 */
} tCarJack;

/* The internal state of the car model. */
typedef struct tcar {
    double dt;
    double RefPointInputSystem[3];
    tSuspAxle *pAxle[4];   /* front, rear, rear 2, front 2 */
    tSuspMod *pSuspMod[8]; /* wheel order */
    tTire *pTire[8];
    tTire *pTwinTire[8]; /* wheels 2 to 5, else null */
    tSuspAxle AxleF, AxleF2, AxleR, AxleR2;
    double Steering_RatioAxleF2;
    tSuspPitchCenter KinPitchCenter_L, KinPitchCenter_R;
    tSuspExtFrcs SuspExtFrcs;
    int AxleR_TwinTiresOn, AxleR2_TwinTiresOn;
    tTire TireFL, TireFR, TireFL2, TireFR2, TireRL, TireRR, TireRL2, TireRR2;
    tTire TwinTireRL, TwinTireRR, TwinTireRL2, TwinTireRR2;
    tBdyFrame Fr1; /* "Vehicle_Fr1A" */
    tCarBodyPart A;
    tBdyFrame Fr1B; /* "Vehicle_Fr1B" */
    struct {
        double JointFr1Fr1B[3]; /* Fr1 */
        double rx, ry, rvx, rvy, rax, ray;
        int Kind;          /* 0 none, 1 "Coeff", 2 "TrqLin" */
        double k[3], d[3]; /* per rad */
        tLinMap *Map[2];   /* "TrqLin": torque over angle, x and y */
        double kAmplify[3], dAmplify[3];
        double Trq_B2A[3]; /* joint torque plus the external one */
        double Trq_B2A_ext[2];
    } Flex;
    tCarBodyPart B;
    tBdy ConBody1Frozen, ConBody1;
    tBdySensor ConSensor; /* the "Con" point */
    tBdySensor GenSensor; /* the "Gen" point */
    tBdy GenBody1;
    double xFront_Gen, xRear_Gen; /* m, axles from GenBody1 */
    tEMB Cab, Plf, Eng;
    tEMB *pEMB[3];
    int EMB_First; /* first body in use, 3 for none */
    tCarFrame FrX;
    tCarFrame FrH;
    double FrH_v[3], FrH_a[3]; /* the Con point's velocity and acceleration in FrH */
    double FrH_vHori;          /* m/s */
    struct {
        tRoadEval *Geo, *Route, *Path;
        int WithCurveXY; /* "Sensor.FARoad.WithCurveXY" */
        double Offset;   /* m, query point ahead of the Fr1 origin */
    } RoadSensor;
    tAero Aero;
    tBdySensor Hitch;
    double Hitch_Frc2Car[3], Hitch_Trq2Car[3]; /* used by the body equations, Fr0 */
    double Jack_c[3], Jack_k[3], Jack_tzv_max;
    tCarJack Jack[4];
    tCarJack *pJack[4];
    double Virtual_PoA[3], VirtualFrc_1[3], VirtualTrq_1[3];
    double VirtualB_PoA[3], VirtualBFrc_1[3], VirtualBTrq_1[3];
    struct {
        int State;
        tRoadEval *Eval;
        double Pos_x;
        double t;      /* last lateral deviation */
        double Lat[3]; /* last lateral direction */
    } SlotCar;
    tBdySensor PoI;
    double xFront_PoI, xRear_PoI, TrackWidth, WheelBase;
    double xFront, xRear; /* m, mean x of the front and rear wheel carriers, Fr1 */
    double SuppTrq[8];    /* powertrain support torques: Fr1 x, y, z; Fr1B x, y, z; engine x, y */
    double MatA[26 * 26]; /* the mass matrix A, lower triangle, row stride 26 */
    double VecB[26];      /* the right-hand side B */
    void (*UserPreFunc)(double *rec);
    void (*UserPostFunc)(double *rec);
    tGetIdle Idle;
    double TrackRadius_max;         /* m */
    double Limit_Roll, Limit_Pitch; /* rad */
    int TrqT2W_withEffRollRadius;
    int DummyTestRun;
    int Ready;      /* 1 once a creation succeeded: the car may step its model */
    int OffCycle;   /* 1 while the start work moves the car, outside the loop's cycles */
    int Simulating; /* the core's state was Simulate at the last car step */
    int BodyFailed; /* 1 once a step's body equations failed (reported once per vehicle) */
    int ScreenCount;
    tCarStartCond StartCond;
} tcar;

extern tCar Car;
extern tcar car;

extern int Vehicle_nAxle;       // 0 two axles, 1 three, 2 four
extern unsigned VehicleModelId; // body kind: 0 rigid, 1 two-part (flexible)

// Hooks of the car model. Param is told the parameter set a component of the car is created from,
// with the set's id (10 aerodynamics, 11 tire); it does nothing unless user code sets it. The two
// leading entries keep its place in the table.
typedef struct tVhclHooks {
    void (*Reserved[2])(void);
    void (*Param)(int setId, struct tInfos *inf);
} tVhclHooks;
extern tVhclHooks VH;

#ifdef __cplusplus
}

namespace vq::carmodel {
// True for wheels 2, 3 with rear twin tires and 4, 5 with second-rear twin tires.
inline bool hasTwin(int wheel)
{
    return ((wheel == 2 || wheel == 3) && car.AxleR_TwinTiresOn) ||
           ((wheel == 4 || wheel == 5) && car.AxleR2_TwinTiresOn);
}
} // namespace vq::carmodel
#endif
