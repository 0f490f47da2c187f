// LinkAxleRecord.h — the part of a multibody axle's model record that every axle kind on the
// link-axle frame shares (the four-link, double-wishbone, McPherson and twist-beam kinds and their
// Extend kinds): the head, both wheels with their maps, plungers and force elements, the linear
// system with its pointer tables and Jacobians, the map settings and the continuation point of the
// static solutions. A kind's record holds it first and its own bodies after it; the axle frame
// (chassis/suspension/multibody/linkaxle) works on this part alone, the kind's equations on the
// whole record.
#pragma once

#include "AxleRecord.h"
#include "Bdy.h"
#include "DynOSRate.h"

struct tSpline2D_f;
struct tLinMap2D;

namespace vq::linkaxle {

constexpr int MaxDOF = 45; // the largest kind
constexpr int MaxBushings = 18;
constexpr int MaxMapBushings = 5; // bushings a kinematics map keeps per side
constexpr int nComMaps = 10;      // per side: five loads of its own side, five of the other

// The rows of a free root (a subframe, a steering box) in one set's order: its translations and its
// angles in their order of application (a box's z, x, -1).
struct RootRows {
    int t[3];
    int r[3];
};

// What each side of every link axle has (index 0 left, 1 right).
struct tSide {
    // The wheel: the vehicle's wheel body (position in the axle's system), its maps, its pose.
    tBdy Wheel;
    tSpline2D_f *KinMap;
    tLinMap2D *ComMap[nComMaps]; // Fx, Fy, Mx, My, Mz of this side, then of the other side
    struct {
        double StaticCamber, StaticToe; // rad (the left side's negated from the parameters)
        double TrW2C[3][3];             // Rz(toe) Rx(camber): the wheel in the carrier
        double t[3];                    // wheel centre
        double TrBdy2Vhcl[3][3];
        double Frc[3], Trq[3]; // wheel wrench (the vertical force stays 0)
    } Whl;
    tBdyPoint Wheel2Plung;
    double tz_RefWheel2WishLow;   // m: wheel centre over the lower link's vehicle bushing
    const double *WishLowBushPos; // that bushing's position (the kind's)
    tPlunger Plung;

    // Spring and damper: upper points on the vehicle, lower points on the carrier or the lower
    // link, design positions as read.
    double SpringUpp[3], SpringLow[3], DamperUpp[3], DamperLow[3];
    tBdyPoint Vhcl2Spring, Vhcl2Damper;
    tBdyPoint Carrier2Spring, Carrier2Damper, WshLow2Spring, WshLow2Damper;
    // The upper points the spring's and damper's lengths run to: Vhcl2Spring and Vhcl2Damper, or
    // the kind's points on a strut that carries them.
    const tBdyPoint *SpringTop, *DamperTop;
    double lSpring, lDamp, lBuf, lStabi;
    double eSpring[3], eDamp[3];       // unit, lower to upper point
    double vDamp;                      // m/s: the damper's length rate, from its points' motion
    double FrcSpring, FrcDamp, FrcBuf; // N, negated: pulling the lower point up is positive
    // Force vectors on the lower point: the one the flags select is written, the other stays 0.
    double SpringFrc2WC[3], DamperFrc2WC[3], SpringFrc2WshLow[3], DamperFrc2WshLow[3];
    // The stabilizer half: its angle (a coordinate of the kind), its lever along x.
    const double *StabiAngle;
    double StabiLever;    // m: bearing x minus link-joint x
    double StabiLeverCos; // lever times cos(bar angle)
    double FrcSecSpring;  // N: the map bushings' secondary springs on the own travel
};

// The shared part of the record, zero when made.
struct tAxle {
    int SuspNo;     // the left module
    int CalcMode;   // 0 Dyn, 1 Stat, 2 Map
    int UseLEIF;    // 1 LEIF, 0 explicit
    tDynOSRate OSR; // its rate: substeps per cycle
    double dano;    // LEIF acceleration weight c

    tSide S[2];
    int SpringFrcOnWC, DamperFrcOnWC, BushFrcOnWC;
    double StabiBarTrq_y;        // Nm, positive on the left bar half
    double VhclTrBdy2Vhcl[3][3]; // the vehicle's orientation: identity

    int n;                                // coordinates of the kind
    double A[MaxDOF * MaxDOF], B[MaxDOF]; // row stride n
    double *qPtr[MaxDOF], *qpPtr[MaxDOF], *qppPtr[MaxDOF];
    double JacQ[MaxDOF * MaxDOF], JacQp[MaxDOF * MaxDOF]; // row stride n, LEIF order

    int nSteps_qComp, nSteps_qCompC, nSteps_Frc;
    double qComp_max, qCompC_max, Frc_max, Trq_max;
    // A steered kind's maps run over the wheels' compression and the rack's travel.
    int Steered;
    int nSteps_qSteer;
    double qSteer_max;
    double RefPointInputSystem[3];

    // The continuation point of the static solutions: per axle, not per kind.
    double refal_x0[MaxDOF];
    int InstabilityReported; // a non-finite step was told
    // A static solution before the run reads B alone: the equations then form no A and no
    // accelerations, and the substep integrates nothing.
    int RhsOnly;
};

} // namespace vq::linkaxle
