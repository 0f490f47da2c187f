// McPhersonEq.h — the model record of the McPherson multibody axle (both wheel suspensions of a
// steered strut axle, 30 coordinates) and its equations of motion on the multibody evaluator: the
// explicit set (A qpp = B in MV order, the whole lower triangle written) and the linear-implicit set
// (LEIF order, the pattern's cells, the bushings' Jacobian kept from creation). The axle kind owns
// the record (chassis/suspension/multibody); the equations read and write it by field.
#pragma once

#include "AxleRecord.h"
#include "Bdy.h"
#include "DynOSRate.h"

struct tSpline2D_f;
struct tLinMap2D;

namespace vq::mbt {
struct Model;
struct Work;
} // namespace vq::mbt

namespace vq::mcpherson {

constexpr int nDOF = 30;
constexpr int nBushings = 10;

struct tXZ {
    double x, z;
};
struct tXY {
    double x, y;
};

// One side's bodies, coordinates, points and force elements (index 0 left, 1 right). In the names
// of the quantities a side's members carry the suffix L or R: WC is WCL, Damp is DampL and so on.
// McPhersonExtend uses the same side: there the wishbone's bushings, the bar half's bearing and the
// wishbone bushings' second points (Vhcl2StabiBar, Vhcl2WishF/R) lie on its subframe, from its centre.
struct tSide {
    // The wheel: the vehicle's wheel body (position in the axle's system), its maps, its pose.
    tBdy Wheel;
    tSpline2D_f *KinMap;             // steer-and-compression kinematics, 22 values
    tLinMap2D *ComMap[5];            // this side's load Fx, Fy, Mx, My, Mz on this wheel
    tLinMap2D *ComMapOpp[5];         // the opposite side's load on this wheel
    struct {
        double StaticCamber, StaticToe;  // rad (the left side's negated from the parameters)
        double TrW2C[3][3];              // Rz(toe) Rx(camber): the wheel in the carrier
        double t[3];                     // wheel centre
        double TrBdy2Vhcl[3][3];
        double Frc[3], Trq[3];           // wheel wrench (the vertical force stays 0)
    } Whl;
    tBdyPoint Wheel2Plung;
    double tz_RefWheel2WishLow;      // m: wheel centre over the front wishbone bushing

    tBdy Carrier, Damper, WishLow, SteerRod, StabiBar, StabiLink;

    struct {
        double t[3], v[3], a[3];
        double r_zxy[3], rv_zxy[3], ra_zxy[3];
        double TrBdy2Vhcl[3][3];
        double tWishbn[3];
    } WC;
    struct {
        double t, v, a;
        double eAxis[3];                 // unit, lower to upper damper point, carrier axes
        double TrDamp2Bdy[3][3];         // columns x_d, eAxis, z_d
        double TrBdy2Vhcl[3][3];
    } Damp;
    struct {
        double r_zyx[3], rv_zyx[3], ra_zyx[3];
        double TrBdy2Vhcl[3][3];
        tBushing BushF2Vhcl, BushR2Vhcl;
    } Wshb;
    struct {
        tXZ r_zx, rv_zx, ra_zx;
        double TrBdy2Vhcl[3][3];
        tBushing Bush2StrRack;
    } StrRod;
    struct {
        double r_y, rv_y, ra_y;
        double TrBdy2Vhcl[3][3];
    } StbBar;
    struct {
        tXY r_yx, rv_yx, ra_yx;
        double TrBdy2Vhcl[3][3];
        tBushing Bush2WC;
    } StbLink;
    tBushing Bush2Damp;              // Vhcl.Bush2DampL: the top mount

    // Design positions and joint vectors (body axes, from the centre of mass).
    double Vhcl2Carrier[3], Vhcl2StabiBar[3];
    double Carrier2Wheel[3], Carrier2Wishbn[3], Carrier2StrRod[3], Carrier2Damper[3];
    double Wishbn2Carrier[3], StrRod2Carrier[3], StBar2StLink[3], StLink2StBar[3];
    double Joint2Wish[3], Joint2StrRod[3], Joint2StBar[3], Joint2StLink[3];
    double SpringUpp[3], SpringLow[3], DamperUpp[3], DamperLow[3];

    tBdyPoint Carrier2StLink, SpringFrc2WC, DampFrc2WC, SpringFrc2Damp, DampFrc2Damp, Damp2Vhcl;
    tBdyPoint Wishbn2VhclF, Wishbn2VhclR, StrRod2StrRack, StLink2Carrier, StrRack2StrRod;
    tBdyPoint Vhcl2Damp, Vhcl2WishF, Vhcl2WishR;

    // Force elements: lengths, directions (lower to upper), forces (negated: pulling), vectors.
    double lSpring, lDamp, lBuf, lStabi;
    double eSpring[3], eDamp[3];
    double FrcSpring, FrcDamp, FrcBuf;
    double SpringFrc[3];             // SpringFrcL.Frc: on the carrier at the lower point
    double DamperFrc[3];             // DamperFrcL.Frc
    double StabiLever;               // m: bearing x minus link-joint x
    double StabiLeverCos;            // lever times cos(bar angle)
    double FrcSecSpring;             // N
    tPlunger Plung;
};

// The record of one axle, zero when made. Coordinates, rates and accelerations of every degree of
// freedom are fields of the sides; the pointer tables list them in the chosen set's order.
struct tSuspMBSModel {
    int SuspNo;                      // the left module
    int CalcMode;                    // 0 Dyn, 1 Stat, 2 Map
    int UseLEIF;                     // 1 LEIF, 0 explicit
    tDynOSRate OSR;                  // its rate: substeps per cycle
    double LEIFFac;                  // c, always 1

    tSide S[2];
    tBdy SteerRack;
    struct {
        double t_y, v_y, a_y;
        double TrBdy2Vhcl[3][3];
    } StrRack;
    double Vhcl2StrRack[3];
    double VhclTrBdy2Vhcl[3][3];     // Vhcl.TrBdy2Vhcl: identity
    double StabiBarTrq_y;            // Nm, positive on the left bar half

    double A[nDOF * nDOF], B[nDOF];
    double *qPtr[nDOF], *qpPtr[nDOF], *qppPtr[nDOF];
    double JacQ[nDOF * nDOF], JacQp[nDOF * nDOF];

    int nSteps_qSteer, nSteps_qComp, nSteps_qCompC, nSteps_Frc;
    double qSteer_max, qComp_max, qCompC_max, Frc_max, Trq_max;
    double RefPointInputSystem[3];

    // The continuation point of the static solutions: per axle, not per kind.
    double refal_x0[nDOF];
    int InstabilityReported;         // a non-finite step was told

    void *EqMV, *EqLEIF;             // the evaluator's tables of the two sets (owned)
};

// The bushings in the order of their evaluation: top mount L, R, wishbone front L, rear L, front R,
// rear R, tie rod L, R, stabilizer link L, R.
tBushing *bushingAt(tSuspMBSModel *m, int i);
// The LEIF row of the coordinate at MV row i.
extern const int kMV2LEIF[nDOF];
// qPtr, qpPtr and qppPtr in the order of the explicit (useLEIF 0) or the LEIF set.
void fillPtrTables(tSuspMBSModel *m, int useLEIF);
// The evaluator's table of a set made by Susp_McPherson_Eq_New, and its workspace (tests and
// benchmarks look at them); null when that set has none.
vq::mbt::Model *tableOf(tSuspMBSModel *m, int useLEIF, vq::mbt::Work **work = nullptr);

} // namespace vq::mcpherson

extern "C" {

// The tables of the explicit (useLEIF 0) or the linear-implicit set on the record's fields, made
// once its geometry is known; 0, or -1 after a message naming the table.
int Susp_McPherson_Eq_New(vq::mcpherson::tSuspMBSModel *model, int useLEIF);
void Susp_McPherson_Eq_Delete(vq::mcpherson::tSuspMBSModel *model);

void Susp_McPherson_MV_Kin_Calc(vq::mcpherson::tSuspMBSModel *model);
void Susp_McPherson_MV_Dyn_Calc(vq::mcpherson::tSuspMBSModel *model);
void Susp_McPherson_MV_Fr1_Tr2Fr0_Calc(void);
int  Susp_McPherson_Log_AnB(const char *label, vq::mcpherson::tSuspMBSModel *model);

void Susp_McPherson_LEIF_MS_Kin_Calc(vq::mcpherson::tSuspMBSModel *model);
void Susp_McPherson_LEIF_MS_Dyn_Calc(vq::mcpherson::tSuspMBSModel *model, double dt, double c);
void Susp_McPherson_LEIF_MS_Jacobi_Calc(vq::mcpherson::tSuspMBSModel *model);
void Susp_McPherson_LEIF_MS_Fr1_Tr2Fr0_Calc(void);
int  Susp_McPherson_LEIF_Log_AnB(const char *label, vq::mcpherson::tSuspMBSModel *model);

}
