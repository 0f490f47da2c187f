// McPhersonEq.h — the model record of the McPherson multibody axle (both wheel suspensions of a
// steered strut axle, 30 coordinates) and its equations of motion on the multibody evaluator: the
// explicit set (A qpp = B in MV order, the whole lower triangle written) and the linear-implicit set
// (LEIF order, the pattern's cells, the bushings' Jacobian kept from creation). The axle kind owns
// the record (chassis/suspension/multibody/linkaxle); the record holds the link axles' shared part
// first, and the equations read and write it by field.
#pragma once

#include "AxleEqEntry.h"
#include "LinkAxleRecord.h"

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

// One side's bodies, coordinates, points and force elements (index 0 left, 1 right); the wheel, the
// plunger, the spring's and damper's design points, lengths and forces are the shared side's
// (linkaxle::tSide), whose Carrier2Spring and Carrier2Damper are the lower points on the carrier. In
// the names of the quantities a side's members carry the suffix L or R: WC is WCL, Damp is DampL and
// so on. McPhersonExtend uses the same side: there the wishbone's bushings, the bar half's bearing
// and the wishbone bushings' second points (Vhcl2StabiBar, Vhcl2WishF/R) lie on its subframe, from
// its centre.
struct tSide {
    tBdy Carrier, Damper, WishLow, SteerRod, StabiBar, StabiLink;

    struct {
        double t[3], v[3], a[3];
        double r_zxy[3], rv_zxy[3], ra_zxy[3];
        double TrBdy2Vhcl[3][3];
        double tWishbn[3];
    } WC;
    struct {
        double t, v, a;
        double eAxis[3];         // unit, lower to upper damper point, carrier axes
        double TrDamp2Bdy[3][3]; // columns x_d, eAxis, z_d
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
    tBushing Bush2Damp; // Vhcl.Bush2DampL: the top mount

    // Design positions and joint vectors (body axes, from the centre of mass).
    double Vhcl2Carrier[3], Vhcl2StabiBar[3];
    double Carrier2Wheel[3], Carrier2Wishbn[3], Carrier2StrRod[3], Carrier2Damper[3];
    double Wishbn2Carrier[3], StrRod2Carrier[3], StBar2StLink[3], StLink2StBar[3];
    double Joint2Wish[3], Joint2StrRod[3], Joint2StBar[3], Joint2StLink[3];

    // The spring's and damper's upper points on the damper (their lower points are the shared side's).
    tBdyPoint Carrier2StLink, SpringFrc2Damp, DampFrc2Damp, Damp2Vhcl;
    tBdyPoint Wishbn2VhclF, Wishbn2VhclR, StrRod2StrRack, StLink2Carrier, StrRack2StrRod;
    tBdyPoint Vhcl2Damp, Vhcl2WishF, Vhcl2WishR;
};

// The record of one axle, zero when made: the shared part (its A and B with row stride nDOF), the
// sides, the rack. Coordinates, rates and accelerations of every degree of freedom are fields of the
// sides; the pointer tables list them in the chosen set's order.
struct tSuspMBSModel {
    linkaxle::tAxle ax;
    tSide S[2];
    tBdy SteerRack;
    struct {
        double t_y, v_y, a_y;
        double TrBdy2Vhcl[3][3];
    } StrRack;
    double Vhcl2StrRack[3];
    void *EqMV, *EqLEIF; // the evaluator's tables of the two sets (owned)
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

VQ_AXLE_EQ_DECLARE(McPherson, vq::mcpherson::tSuspMBSModel)
