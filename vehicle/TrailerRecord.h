// TrailerRecord.h — the records of up to two trailers: the public record of each trailer (inputs,
// hitch and body outputs, wheels), the model instance its body equations, suspensions and tires
// work on, and what the environment reads of each trailer. The trailer model (car/trailer) fills
// them; the body equations (multibody) and the environment read and write them by field.
#pragma once

#include "Aero.h"
#include "Bdy.h"
#include "BdyFrame.h"
#include "BdySensor.h"
#include "CarRecord.h"
#include "Ctrl.h"
#include "Fric.h"
#include "BodyIdleRamp.h"
#include "SuspExtFrcs.h"
#include "TireShell.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Body variants ("VehicleModel"). */
enum {
    TrailerModel_Semi1Axle = 0,
    TrailerModel_Semi2Axle,
    TrailerModel_Semi3Axle,
    TrailerModel_Drawbar2Axle,
    TrailerModel_Drawbar3Axle
};

/* Hitch kinds ("Hitch.Kind"). */
enum { TrHitch_Ball = 1, TrHitch_Trapez, TrHitch_BallFric, TrHitch_BallDamp, TrHitch_FifthWheel };

enum { Trailer_nWheelMax = 6, Trailer_nTrapez = 90, Trailer_nCoordMax = 14 };

/* One wheel's public block (17 values). */
typedef struct tTrailerWheelOut {
    double rotv;   /* rad/s */
    double turnv;  /* rad/s */
    double Radius; /* m */
    double v;      /* m/s, circumferential */
    double SlipAngle, LongSlip, TurnSlip;
    double Camber, InclinAngle;         /* rad */
    double Fx, Fy, Fz;                  /* N */
    double TrqOvert, TrqRoll, TrqAlign; /* Nm */
    double rot;                         /* rad */
    double Trq_Ext;                     /* Nm, external torque on the wheel (in) */
} tTrailerWheelOut;

/* One twin tire's public block (17 values). */
typedef struct tTrailerTwinOut {
    double rotv, turnv, Radius, v, SlipAngle, LongSlip, TurnSlip, Camber, InclinAngle;
    double Fx, Fy, Fz, TrqOvert, TrqRoll, TrqAlign;
    double rot;
    double Spare;
} tTrailerTwinOut;

typedef struct tTrailerCarrierOut {
    double t[3]; /* position, Fr0 */
    double r[3]; /* orientation angles, Fr0 */
} tTrailerCarrierOut;

/* The public record of one trailer ("Tr.", "Tr2."). */
typedef struct tTrailer {
    double dt;
    int SimPhase; /* tVhclSimPhase */
    struct {
        double Frc_1[3], Frc_0[3], Trq_1[3], Trq_0[3];
    } Virtual; /* in, write point 3 */
    struct {
        double mass, t[3];
    } Load[3];             /* in, write point 3 */
    double CouplingFactor; /* multiplies every hitch force and torque; 0 uncouples */
    struct {
        double t[3], v[3], Frc2Tr[3], Trq2Tr[3];
    } Hitch; /* trailer side, Fr0 */
    struct {
        double t[3], v[3], a[3];
    } VhclHitch;                          /* towing side, Fr0 (in) */
    double Frc2Vhcl[3], Trq2Vhcl[3];      /* on the towing body, Fr0 */
    double Vhcl_r_zyx[3], Vhcl_rv_zyx[3]; /* towing body (in) */
    double Vhcl_Tr2Fr0[3][3];             /* towing body (in) */
    struct {
        double t[3], v[3], Frc2Tr[3], Trq2Tr[3];
    } Hitch2; /* where trailer 2 hangs */
    struct {
        double t[3], v[3], a[3], r[3], rv[3];
    } Fr1;
    double Tr2Fr0[3][3];
    struct {
        double rz, rzv, rza;
    } Pvt; /* drawbar trailers */
    struct {
        double ry, ryv, rya;
    } Drw;
    struct {
        double t[3], v_0[3], a_0[3];
    } Con;                         /* ConBdy1, Fr0 */
    double Con_v_1[3], Con_a_1[3]; /* ConBdy1, Fr1 */
    double v, vHori, atHori, alHori;
    double SideSlipAngle, SideSlipAngle2, SideSlipAngleVel;
    double Roll, RollVel, RollAcc, Pitch, PitchVel, PitchAcc, Yaw, YawVel, YawAcc;
    double SSAngle;               /* declared, left at 0 */
    double ArtAngle, ArtAngleVel; /* rad, rad/s */
    tTrailerWheelOut Whl[Trailer_nWheelMax];
    tTrailerTwinOut TwinWhl[Trailer_nWheelMax];
    tTrailerCarrierOut Carrier[Trailer_nWheelMax];
    double TotalMass;    /* kg, GenBdy1 */
    double RearOverhang; /* m */
} tTrailer;

/* Rotation of one wheel. */
typedef struct tTrailerWheelRot {
    double rot, rotv, rota;
    double Trq_Brake;        /* Nm, brake torque magnitude */
    double Trq_BrakeApplied; /* Nm */
    double Trq_Ext;          /* Nm */
} tTrailerWheelRot;

/* Where the instance's own parts lie, per wheel. */
typedef struct tTrailerWhlPtr {
    double *q0;         /* q0, q0p, q0pp of the wheel's module */
    tSuspFrcEl *Spring; /* l0Auto: its free length is open; Pos: the free length */
    tSuspTireCP *Tire, *TwinTire;
    tTrailerWheelRot *Rot;
} tTrailerWhlPtr;

struct tTrailerModel;
typedef void (*tTrailerMVFunc)(struct tTrailerModel *tr);

/* The model instance of one trailer ("trailer", "trailer2"). */
typedef struct tTrailerModel {
    int Index;        /* 0 trailer 1, 1 trailer 2 */
    int VehicleModel; /* TrailerModel_* */
    struct {
        double t_0[3], v_0[3], a_0[3];
    } VhclHitch; /* towing side, Fr0 */
    struct {
        double Tr2Fr0[3][3];
        double r_zyx[3], rv_zyx[3];
    } VhclFr1;
    double RefPointInputSystem[3];
    /* Set by Trailer_ArraysInit. */
    tSuspAxle *pAxle[3]; /* front, rear, middle */
    tSuspMod *pSuspMod[Trailer_nWheelMax];
    tTrailerWhlPtr pWhl[Trailer_nWheelMax];
    tTire *pTire[2 * Trailer_nWheelMax]; /* main FL .. MR, then the twins */
    tBdyFrame Fr1;                       /* "Trailer_Fr1A", "Trailer2_Fr1A" */
    tBdy Body;
    double Body_pos_1[3];
    tBdy TrimLoad;
    double TrimLoad_pos_1[3];
    tBdy TrailerLoad; /* sum of the three loads */
    tBdy Load[3];
    struct {
        double mass, t[3];
    } LoadMem[3]; /* the public loads last taken over */
    /* Drawbar trailers. */
    struct {
        tBdy BdyRel; /* relative to the pivot joint */
        tBdy Bdy;
        double JointPos[3];
        double rz, rzv, rza;
        double Tr2Fr0[3][3];
        double Trq;
        double c, k;
    } Pvt;
    struct {
        tBdy BdyRel; /* relative to the drawbar joint */
        tBdy Bdy;
        double JointPos[3]; /* relative to the pivot joint */
        double ry, ryv, rya;
        double Tr2Fr0[3][3];
        double Trq;
        double c, k;
    } Drw;
    tBdySensor ConSensor;         /* at ConBdy1 */
    tBdy ConBdy1;                 /* sprung body with the loads */
    tBdy SprungBdy;               /* sprung body without the loads */
    tBdySensor GenSensor;         /* at GenBdy1 */
    tBdy GenBdy1;                 /* the whole trailer */
    double xFront_Gen, xRear_Gen; /* m, axles from GenBdy1 along x */
    int nAxle, nWheel;
    tSuspAxle AxleF, AxleR, AxleM;
    tSuspExtFrcs SuspExtFrcs;
    tTrailerWheelRot WhlRot[Trailer_nWheelMax];
    int AxleF_TwinTiresOn, AxleR_TwinTiresOn, AxleM_TwinTiresOn;
    tTire Tire[2 * Trailer_nWheelMax]; /* 0..5 main FL .. MR, 6..11 their twins */
    struct {
        double t_0[3], v_0[3];            /* trailer side, Fr0 (kinematics) */
        double a_0[3];                    /* the Fr1 acceleration, then the point's (dynamics) */
        double pos[3];                    /* Fr1 */
        int Kind;                         /* TrHitch_* */
        double dt_0[3], dv_0[3], da_0[3]; /* towing side minus trailer side, Fr0 */
        double dt_1[3], dv_1[3], da_1[3]; /* the same in the trailer frame */
        double dr_0[3], drv_0[3];         /* relative angles and their rates */
        double Frc2Tr_0[3];
        double FrcPos[3]; /* where the force acts (moves with the trapezoid hitch) */
        double Frc2Tr_1[3];
        double Spare[3];
        double Trq2Tr_0[3];
        double Trq2Tr_1[3];
        double c[3], k[3]; /* N/m, N s/m */
        double Freq;       /* 1/(nTPoints x 0.001) */
        double Damp_k;
        double Trapez_ab, Trapez_b1, Trapez_b2;
        double TrapezX[Trailer_nTrapez], TrapezY[Trailer_nTrapez];
        tFric *Fric; /* owned */
        double Fric_FNorm;
        double FW_c[3], FW_k[3], FW_Play[3];        /* fifth wheel: Nm/rad, Nm s/rad, rad */
        double ArtAngle, ArtAngleVel, ArtAngle_max; /* rad */
    } Hitch;
    struct {
        double t_0[3], v_0[3]; /* Fr0 (kinematics) */
        double a_0[3];         /* Fr0 (dynamics) */
        double pos[3];         /* Fr1 */
        double Frc2Tr_0[3];    /* of trailer 2 on this one, Fr0 */
        double FrcPos[3];
        double Trq2Tr_0[3];
    } Hitch2;
    tAero Aero;
    double AeroMarker_pos[3];
    double VirtFrc_1[3];
    double VirtualFrcPos[3];
    double VirtTrq_1[3];
    double A[Trailer_nCoordMax * Trailer_nCoordMax]; /* lower triangle, row stride 14 */
    double B[Trailer_nCoordMax];
    tGetIdle Idle;
    tCtrl IdleCtrl;
    double TrackWidth, WheelBase;
    int ArraysInit;
    int LoadsFromPublic;
    double OuterDim[3]; /* length, width, height */
    int TrqT2W_withEffRollRadius;
    tTrailerMVFunc MV_Kin_Calc, MV_Dyn_Calc, MV_Fr1_Tr2Fr0_Calc;
    void *MV; /* the body equations of this instance (owned) */
} tTrailerModel;

/* What the environment and the traffic read of each trailer. */
typedef struct tVehicleTr {
    float OuterSkin[6]; /* x0, y0, z0, x1, y1, z1 in Fr1 */
    double Fr1_t_0[3], Fr1_v_0[3], Fr1_a_0[3], Fr1_r_zyx[3], Fr1_rv_zyx[3];
    double Fr1_Tr2Fr0[3][3];
    double WindPos[3]; /* aerodynamic reference point, Fr0 */
    double Wind_v[3];  /* wind velocity there, m/s, written by the environment */
} tVehicleTr;

extern tTrailer Trailer, Trailer2;
extern tTrailerModel trailer, trailer2;
extern tVehicleTr VehicleTr[2];

#ifdef __cplusplus
}
#endif
