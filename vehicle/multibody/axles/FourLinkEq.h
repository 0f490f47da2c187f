// FourLinkEq.h — the model record of the FourLink multibody axle (both wheel suspensions of a
// four-link axle, 38 coordinates) and its equations of motion on the multibody evaluator: the
// explicit set (A qpp = B in index order, the whole lower triangle written, four blocks solved by
// LDL^T) and the linear-implicit set (LEIF order, the pattern's cells, the Jacobian of the ten
// bushings and the two trailing-arm torsion springs kept from creation, two blocks solved by Crout
// LU without fill). The axle kind owns the record (chassis/suspension/multibody/linkaxle).
#pragma once

#include "AxleEqEntry.h"
#include "LinkAxleRecord.h"

namespace vq::mbt {
struct Model;
struct Work;
} // namespace vq::mbt

namespace vq::fourlink {

constexpr int nDOF = 38;
constexpr int nBushings = 10;

struct tXY {
    double x, y;
};

// What every link of a side has: its orientation, the bushing to the vehicle at its far end and
// the joint on the carrier.
struct tLinkEnds {
    double TrBdy2Vhcl[3][3];
    tBushing Bush2Vhcl;
    double Joint[3];        // the joint on the carrier, design position
    double Carrier2Link[3]; // the joint from the carrier's centre of mass, carrier axes
    double Link2Carrier[3]; // the joint from the link's centre of mass, link axes
    tBdyPoint Link2Vhcl;    // the bushing's point on the link
    tBdyPoint Vhcl2Link;    // and on the vehicle
};

// A link turning about its carrier joint by Rz Rx Ry (lower and upper link, steering rod).
struct tLink3 {
    double r_zxy[3], rv_zxy[3], ra_zxy[3];
    tLinkEnds e;
};

// One side's bodies, coordinates and points (index 0 left, 1 right).
struct tSide {
    tBdy Carrier, WishLow, WishUpp, SteerRod, TrailArm, StabiBar, StabiLink, Damper, Spring;
    struct {
        double t[3], v[3], a[3];
        double r_zxy[3], rv_zxy[3], ra_zxy[3];
        double TrBdy2Vhcl[3][3];
    } WC;
    tLink3 WshLow, WshUpp, StrRod;
    struct {
        double r_z, rv_z, ra_z;
        tLinkEnds e;
        double Trq2WC_z; // Nm: the torsion spring and damper about the joint axis
        double cT, kT;   // Nm/rad, Nm s/rad
    } TrlArm;
    struct {
        double r_y, rv_y, ra_y;
        double TrBdy2Vhcl[3][3];
    } StbBar;
    struct {
        tXY r_yx, rv_yx, ra_yx;
        double TrBdy2Vhcl[3][3];
        tBushing Bush; // its lower end on the carrier or the lower link
    } StbLink;

    double Vhcl2Carrier[3], Vhcl2StabiBar[3];
    double Carrier2Wheel[3], StBar2StLink[3], StLink2StBar[3];
    double Joint2StBar[3], Joint2StLink[3];  // bar bearing on the vehicle, link joint on the bar
    tBdyPoint StLink;                        // the link's bushing point
    tBdyPoint Carrier2StLink, WshLow2StLink; // the partner's point, on the carrier or the lower link
};

// The record of one axle, zero when made.
struct tSuspMBSModel {
    linkaxle::tAxle ax;
    tSide S[2];
    void *EqMV, *EqLEIF; // the evaluator's tables of the two sets (owned)
};

// The bushings in the order of their evaluation: lower link L, R, upper link L, R, steering rod L,
// R, trailing arm L, R, stabilizer link L, R.
tBushing *bushingAt(tSuspMBSModel *m, int i);
// The LEIF row of the coordinate at index-order row i.
extern const int kMV2LEIF[nDOF];
// qPtr, qpPtr and qppPtr in the order of the explicit (useLEIF 0) or the LEIF set.
void fillPtrTables(tSuspMBSModel *m, int useLEIF);
// The evaluator's table of a set made by Susp_FourLink_Eq_New, and its workspace; null when that
// set has none.
vq::mbt::Model *tableOf(tSuspMBSModel *m, int useLEIF, vq::mbt::Work **work = nullptr);

} // namespace vq::fourlink

VQ_AXLE_EQ_DECLARE(FourLink, vq::fourlink::tSuspMBSModel)
