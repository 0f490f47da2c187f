// DoubleWishboneEq.h — the model record of the DoubleWishbone multibody axle (both wheel suspensions
// of a double-wishbone axle, 34 coordinates) and its equations of motion on the multibody
// evaluator: the explicit set (A qpp = B in index order, the whole lower triangle written, four
// blocks solved by LDL^T) and the linear-implicit set (LEIF order, the pattern's 234 cells, the
// Jacobian of the twelve bushings kept from creation, two blocks solved by Crout LU without fill).
// The axle kind owns the record (chassis/suspension/multibody/linkaxle). A kind that adds bodies
// (a subframe, a steering box) keeps this record first and builds its sets from the side builder
// below with its own mounts.
#pragma once

#include "AxleEqEntry.h"
#include "LinkAxleRecord.h"

namespace vq::mbt {
struct Model;
struct Work;
struct AxleEq;
} // namespace vq::mbt

namespace vq::doublewishbone {

constexpr int nDOF = 34;
constexpr int nBushings = 12;

struct tXY {
    double x, y;
};
struct tXZ {
    double x, z;
};

// A wishbone on its ball joint at the carrier (Rz Ry Rx) with a front and a rear bushing at its
// inner end.
struct tWishbone {
    double r_zyx[3], rv_zyx[3], ra_zyx[3]; // x, y, z
    double TrBdy2Vhcl[3][3];
    double Joint[3];                  // the ball joint on the carrier, design position
    double Carrier2Wish[3];           // the joint from the carrier's centre of mass, carrier axes
    double Wish2Carrier[3];           // the joint from the wishbone's centre of mass, wishbone axes
    double BushMid[3];                // midpoint of the two bushings' positions
    tBushing BushF, BushR;            // "F2Vhcl", "R2Vhcl": the wishbone first, the vehicle second
    tBdyPoint Wish2VhclF, Wish2VhclR; // the bushings' points on the wishbone
    tBdyPoint Vhcl2WishF, Vhcl2WishR; // and on the vehicle
};

// One side's bodies, coordinates and points (index 0 left, 1 right).
struct tSide {
    tBdy Carrier, WishLow, WishUpp, SteerRod, StabiBar, StabiLink, Damper, Spring;
    struct {
        double t[3], v[3], a[3];
        double r_zxy[3], rv_zxy[3], ra_zxy[3];
        double TrBdy2Vhcl[3][3];
    } WC;
    tWishbone WshLow, WshUpp;
    struct {
        tXZ r_zx, rv_zx, ra_zx;
        double TrBdy2Vhcl[3][3];
        double Joint[3]; // on the carrier, design position
        double Carrier2Rod[3], Rod2Carrier[3];
        tBushing Bush;      // "2StrRack": the rod first, the rack second
        tBdyPoint Rod2Rack; // the bushing's point on the rod
        tBdyPoint Rack2Rod; // and on the rack
    } StrRod;
    struct {
        double r_y, rv_y, ra_y;
        double TrBdy2Vhcl[3][3];
    } StbBar;
    struct {
        tXY r_yx, rv_yx, ra_yx;
        double TrBdy2Vhcl[3][3];
        tBushing Bush; // "2WC": the link first, the carrier or the lower wishbone second
    } StbLink;

    double Vhcl2Carrier[3], Vhcl2StabiBar[3];
    double Carrier2Wheel[3], StBar2StLink[3], StLink2StBar[3];
    double Joint2StBar[3], Joint2StLink[3];  // bar bearing on the vehicle, link joint on the bar
    tBdyPoint StLink;                        // the link's bushing point
    tBdyPoint Carrier2StLink, WshLow2StLink; // the partner's point, on the carrier or the lower wishbone
};

// The steering rack: no coordinate; its travel along y is the steering's input.
struct tRack {
    tBdy Body;
    double Vhcl2StrRack[3];  // its centre at zero travel
    double t[3], v[3], a[3]; // travel, rate, acceleration: only y moves
    double TrBdy2Vhcl[3][3]; // identity
};

// The record of one axle, zero when made.
struct tSuspMBSModel {
    linkaxle::tAxle ax;
    tSide S[2];
    tRack Rack;
    int WithSteering;    // 1: the rack follows the left record's steering coordinate
    void *EqMV, *EqLEIF; // the evaluator's tables of the two sets (owned)
};

// A side's coordinate rows in one set's order.
struct Rows {
    int t[3];
    int rz, rx, ry;   // carrier angles in their order of application z, x, y
    int wl[3], wu[3]; // lower and upper wishbone: z, y, x
    int rodZ, rodX;
    int bar;
    int ly, lx; // stabilizer link y, x
};
extern const Rows kRowsMV[2], kRowsLEIF[2];

// Where a side's inner ends meet a body outside the side: the lower wishbone's bushings' partner
// frame and points, the rack's frame. The plain axle's mounts are the vehicle and its rack.
struct Mounts {
    int lowFrame; // vehicle: the evaluator's Ground
    const tBdyPoint *lowF, *lowR;
    int rackFrame;
    // The stabilizer half's bearing: on the vehicle at its design position, or at barJoint of a
    // body (its axes, from its origin). A half borne on a body has its whole mass, inertia and
    // weight there, and the bar torque's reaction goes to that body, about barTorqueAxes' axes.
    int barFrame = -1;
    const double *barJoint = nullptr;
    int barTorqueAxes = -1;
};

// The frames of one side on a set's table.
struct SideFrames {
    int carrier, wheel, wishLow, wishUpp, rod, bar, link;
};

// One side's frames, masses, points, loads and (LEIF) springs on a set's table; the side's carrier
// frame (all its frames into out when given). The kind's own mounts come from outside.
int addSide(vq::mbt::AxleEq &e, tSuspMBSModel &r, int s, const Rows &rw, const Mounts &mounts,
            SideFrames *out = nullptr);
// A side's coordinate pointers into the tables at the side's rows.
void fillSidePtrs(tSide &d, const Rows &rw, double **qPtr, double **qpPtr, double **qppPtr);
// The rack's frames on the vehicle (parent Ground) or another frame; its moving frame.
int addRack(vq::mbt::Model &m, tSuspMBSModel &r, int parent, const double *joint);

// The bushings in the order of their evaluation: lower wishbones FL, RL, FR, RR, upper wishbones
// FL, RL, FR, RR, steering rods L, R, stabilizer links L, R.
tBushing *bushingAt(tSuspMBSModel *m, int i);
// The LEIF row of the coordinate at index-order row i.
extern const int kMV2LEIF[nDOF];
// qPtr, qpPtr and qppPtr in the order of the explicit (useLEIF 0) or the LEIF set.
void fillPtrTables(tSuspMBSModel *m, int useLEIF);
// The evaluator's table of a set made by Susp_DoubleWishbone_Eq_New, and its workspace; null when
// that set has none.
vq::mbt::Model *tableOf(tSuspMBSModel *m, int useLEIF, vq::mbt::Work **work = nullptr);

} // namespace vq::doublewishbone

VQ_AXLE_EQ_DECLARE(DoubleWishbone, vq::doublewishbone::tSuspMBSModel)
