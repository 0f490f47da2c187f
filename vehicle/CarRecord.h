// CarRecord.h — the records of the built-in car model and of the wheel suspensions inside it: the
// suspension module of one wheel with its kinematics-and-compliance interfaces and force elements,
// the axle with its model lists, the public car record `Car` and the internal car record `car`.
// The car model, the suspension framework, the trailers and the body equations share them.
#pragma once

#include "Bdy.h"
#include "BdyFrame.h"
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
    SuspKin_tx = 0, SuspKin_ty, SuspKin_tz, SuspKin_rx, SuspKin_ry, SuspKin_rz,
    SuspKin_lSpring, SuspKin_lDamp, SuspKin_lBuf, SuspKin_lStabi, SuspKin_n
};

/* Bits of tSuspMod.Flags: the generalised coordinates the kinematics use. */
enum { SuspFlag_q0 = 1, SuspFlag_q1 = 2, SuspFlag_q2 = 4 };

/* What a kind's New receives (one per side). */
typedef struct tSuspKnC_CfgIF {
    int          SuspNo;
    tBdy        *WheelBdy, *TwinWheelBdy, *WCBdy;           /* the copies below */
    struct tInfos *TirePrm;                                 /* the wheel's tire data set, or null */
    tBdy        *WheelBdyOpp, *TwinWheelBdyOpp, *WCBdyOpp;  /* the opposite side's copies */
    struct tInfos *TirePrmOpp;
    int          DoubleSided;    /* answer: one instance computes both sides */
    int          JointType;      /* answer: 0 "FREEZXY", 1 "FREEYZX" */
    int          FrcFrame;       /* answer: 0 "Fr2", 1 "FrW", 2 "Fr1" */
    int          Use_qSteer;     /* answer: depends on q2 */
    int          Use_qCompOpp;   /* answer: depends on q1 */
    tBdy         WheelBdy_D, TwinWheelBdy_D, WCBdy_D;       /* as read, positions in the input frame */
} tSuspKnC_CfgIF;

/* What a kind's Calc receives every cycle (one per side): 17 inputs, then 51 outputs, in slots of
   eight bytes whose order the co-simulation interface fixes. */
typedef struct tSuspKnCIF {
    tSuspKnC_CfgIF *CfgIF;
    double Frc2WC[3];            /* N, in the frame FrcFrame selects */
    double Trq2WC[3];            /* Nm */
    double FrcSpring, FrcDamp, FrcStabi, FrcBuf;           /* N, element totals */
    double qComp, qpComp, qppComp;                         /* q0 */
    double qSteer, qpSteer, qppSteer;                      /* q2 */
    double Kin[10];
    double Com[10];
    double dqComp[10];
    double dqSteer[10];
    double dqCompOpp[10];
    double FrcSecSpring;         /* N */
} tSuspKnCIF;

/* One force element; zero when the module is cleared. */
typedef struct tSuspFrcEl {
    int      IsMap;              /* 1: characteristic table in Map; 0: constant Coeff */
    int      l0Auto;             /* spring: unloaded length to be found at start */
    tLinMap *Map;                /* owned */
    double   Coeff;              /* N/m or N s/m; -1 with a table */
    double   Pos;                /* m: spring unloaded length, buffer contact length */
    double   Amplify;
    double   Frc;                /* N */
    double   Frc_ext;            /* N, set from outside */
    double   Frc_tot;            /* Frc + Frc_ext */
    double   Frc_tot_q[3];       /* generalised forces on q0, q1, q2 */
} tSuspFrcEl;

typedef struct tSuspWhlBearing {
    int    On;
    double Coeff, Radius, Amplify;
    double Trq;                  /* Nm, the last friction torque */
} tSuspWhlBearing;

/* Tire contact of a wheel, written by the tire shell every cycle; the member names are those of its
   quantities ("P.t_0", "Tire.FrcC", ...). */
typedef struct tSuspTireCP {
    char   onRoad;
    double vBelt;                /* the tire shell's */
    double rLoaded;              /* the tire shell's */
    struct { double t_0[3]; double v01_W[3]; } P;
    double CP_0[3];
    double Z_W_0[3];
    struct { double FrcC[3]; double TrqC[3]; double Frc_W[3]; double Trq_W[3]; } Tire;  /* FrcC, TrqC in Fr2 */
    double Trq_T2W;
    double Trq_RollRes;
    double Tr_W[3][3];           /* orientation of FrW in Fr0, row by row */
} tSuspTireCP;

/* Joint of the wheel carrier as the body equations use it (all in Fr1). */
typedef struct tSuspJoint {
    double R[3][3];              /* rotation of Fr2 against Fr1 */
    double t[3];                 /* translation */
    double TrnDir[3];            /* velocity per unit q0p */
    double RotDir[3];            /* angular velocity per unit q0p */
    double TrnAcc[3];            /* acceleration at zero q0pp (kept 0) */
    double RotAcc[3];            /* angular acceleration at zero q0pp (kept 0) */
} tSuspJoint;

typedef struct tSuspMod {
    int    SuspNo;               /* module index; odd: right wheel */
    struct tSuspMod *Opp;        /* the other wheel of the axle */
    double q0, q0p, q0pp;        /* compression */
    double q1, q1p, q1pp;        /* the opposite wheel's compression */
    double q2, q2p, q2pp;        /* steering-rack displacement */
    double ShiftOutwards;        /* m, added to ty of Kin */
    double Kin[10], Com[10], Ext[10], Tot[10];
    double KinV[10], ExtV[10], TotV[10];
    double dqComp[10], dqCompOpp[10], dqSteer[10];
    double CosR[3], SinR[3];
    double RateMat[3][3];
    double Maggi[3][3];          /* per coordinate: d(rx, ry, rz)/dq */
    double TrnDir[3][3];         /* per coordinate: d(tx, ty, tz)/dq */
    double RotDir[3][3];         /* per coordinate: RateMat * Maggi */
    double DesignPos[3];         /* m, carrier origin in Fr1 at design */
    /* The carrier frame Fr2 as registered body frame; its pose is written by the body equations. */
    union {
        tBdyFrame C;
        struct {
            double t_0[3], v_0[3], a_0[3], omega_0[3], alpha_0[3];
            double Tr2Fr0[3][3];
        };
    };
    double v_2[3];               /* m/s, carrier velocity in Fr2 */
    double omega_2[3];           /* rad/s, in Fr2 */
    double Tr2Fr1[3][3];         /* Fr2 vectors to Fr1 */
    tBdyFrame *Bdy;              /* the body the suspension is mounted on */
    tSuspJoint Jnt;
    tSuspKnCIF IF;
    int    Flags;                /* SuspFlag_* */
    int    JointType;            /* 0 "FREEZXY", 1 "FREEYZX" */
    int    FrcFrame;             /* 0 Fr2, 1 FrW, 2 Fr1 */
    double CastorAng, CastorOffset, KingpinAng, KingpinOffset;
    double AxisDir[3];           /* axis of the compression motion, Fr0 */
    double AxisPnt[3];
    double RollCenterPnt[3];
    double SteerAxisPnt[3];
    tSuspKnC_CfgIF CfgIF;
    tSuspFrcEl Spring, SecSpring, Damp, Damp_Pull, Damp_Push, Buffer, Buf_Pull, Buf_Push, Stabi;
    double AxleFrc;              /* N */
    int    SecSpringOn;
    tSuspWhlBearing WhlBearing;
    tSuspTireCP TireCP, TwinTireCP;
    double GenFrc[3];            /* N, on q0, q1, q2 */
    double GenInert[3];          /* kg */
    double Trq_B2C;              /* Nm, brake reaction, set by the vehicle */
    double Trq_DL2C;             /* Nm, driveline reaction, set by the vehicle */
    double TrqGyro_2[3];
    double Frc2C_1[3], Frc2C_2[3], Frc2C_W[3];
    double Frc2CExt_0[3], Frc2CExt_1[3], Frc2CExt_2[3];
    double Trq2C_1[3], Trq2C_2[3], Trq2C_W[3];
    double Trq2CExt_1[3], Trq2CExt_2[3];
    tBdy   WheelBdy, TwinWheelBdy, WCBdy;
    double TwinOfs[3];           /* m */
} tSuspMod;

/* ---- axle ----------------------------------------------------------------------------------------- */

/* One model of an axle's kinematics or compliance list. */
typedef struct tSuspKnCEntry {
    tModelOp OpsLeft[9];         /* slots of the kind's descriptor: New, Calc, Delete, DeclQuants, CreateAnimMsg */
    tModelOp OpsRight[9];        /* empty when double-sided */
    void    *MdlLeft;            /* null: no instance for that side */
    void    *MdlRight;
    int      DoubleSided;
} tSuspKnCEntry;

typedef struct tSuspKnCList {
    int nAlloc;
    int n;
    tSuspKnCEntry *Entries;      /* owned */
} tSuspKnCList;

typedef struct tSuspBogieSide {
    double qpp, qp, q;           /* beam pitch, rad */
} tSuspBogieSide;

typedef struct tSuspBogie {
    int    Active;
    double Iyy;                  /* kg m^2 */
    double Damp;                 /* N m s/rad */
    double roty_max;             /* rad */
    double Len1, Len2;           /* m, pivot to the rear and to the second rear axle */
    tSuspBogieSide L, R;
} tSuspBogie;

typedef struct tSuspAxle {
    tSuspMod ModLeft, ModRight;
    double KinRollCenter_0[3];
    double KinRollCenter_1[3];
    double KinRollCenter_y, KinRollCenter_z;
    tSuspKnCList KinModels, ComModels;
    tSuspBogie Bogie;            /* the car's second rear axle only */
    struct tInfos *KnCFile;      /* separate KnC file of this axle; freed with it unless KnCFileBound */
    int    KnCFileBound;         /* the parameter-file binding owns KnCFile */
} tSuspAxle;

/* Kinematic pitch centre of one vehicle side. */
typedef struct tSuspPitchCenter {
    double t_0[3];               /* Fr0 */
    double t_1[3];               /* Fr1 */
    double x, z;                 /* from the rear contact point, along and across the side */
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
    double rotv;                 /* rad/s */
} tCarStartCondWhl;

typedef struct tCarStartCond {
    int    Kind;                 /* 0 default, 1 substmodel, 2 value, 3 KinCfg */
    double Fr1_v_0[3], Fr1_t_0[3], Fr1_r_zyx[3];
    double Fr1B_r[3];
    struct { double t[3], r[3]; } EMB[3];
    tCarStartCondWhl Whl[8];
} tCarStartCond;

/* The public outputs of the car model. */
typedef struct tCar {
    double   dt;
    unsigned SimPhase;           /* tVhclSimPhase */
} tCar;

/* The internal state of the car model. */
typedef struct tcar {
    double     dt;
    double     RefPointInputSystem[3];
    tSuspAxle *pAxle[4];         /* front, rear, rear 2, front 2 */
    tSuspMod  *pSuspMod[8];      /* wheel order */
    tTire     *pTire[8];
    tTire     *pTwinTire[8];     /* wheels 2 to 5, else null */
    tSuspAxle  AxleF, AxleF2, AxleR, AxleR2;
    double     Steering_RatioAxleF2;
    tSuspPitchCenter KinPitchCenter_L, KinPitchCenter_R;
    tSuspExtFrcs SuspExtFrcs;
    int        AxleR_TwinTiresOn, AxleR2_TwinTiresOn;
    tTire      TireFL, TireFR, TireFL2, TireFR2, TireRL, TireRR, TireRL2, TireRR2;
    tTire      TwinTireRL, TwinTireRR, TwinTireRL2, TwinTireRR2;
    tBdyFrame  Fr1;              /* "Vehicle_Fr1A" */
    tBdyFrame  Fr1B;             /* "Vehicle_Fr1B" */
    tCarFrame  FrX;
    tCarStartCond StartCond;
} tcar;

extern tCar Car;
extern tcar car;

#ifdef __cplusplus
}
#endif
