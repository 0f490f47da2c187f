// TwistBeamEq.h — the model record of the twist-beam multibody axles (a torsion beam free on the
// vehicle, two trailing arms, a wheel carrier turning about each arm's z axis), and the equations of
// motion of the TwistBeam kind (its arms on spherical joints of the beam; 14 coordinates) on the
// multibody evaluator: the explicit set (A qpp = B in its order, the whole lower triangle written,
// LDL^T in natural order) and the linear-implicit set (LEIF order, the pattern's cells, the Jacobian
// of the arm bushings and the joint springs kept per axle, LDL^T with the chains before the beam so
// that nothing fills). The TwistBeamExtend kind's arms are free bodies on the same record
// (TwistBeamExtendEq.h). The axle kinds own the record (chassis/suspension/multibody/linkaxle).
#pragma once

#include "AxleEqEntry.h"
#include "LinkAxleRecord.h"

namespace vq::mbt {
struct Model;
struct Work;
} // namespace vq::mbt

namespace vq::twistbeam {

constexpr int nDOF = 14;

// The carrier's joint on its arm, about the arm's z axis (toe compliance); both twist-beam kinds.
struct tCarrierJoint {
    double r_z, rv_z, ra_z;
    double TrBdy2Vhcl[3][3];
    double Trq2TrailArm[3]; // Nm, carrier axes: x and y stay 0
    double cT[3], kT[3];    // Nm/rad, Nm s/rad: only z acts
    double r0_z;            // rad: the preload angle of the rest solution
};

// One side's bodies, coordinates, joints and points (index 0 left, 1 right). TwistBeam's arm turns on
// a joint of the beam (its angles against the beam, the joint's spring and damper); TwistBeamExtend's
// arm is loose on the beam (its beam joint's travel in beam axes and its angles against the beam) and
// held there by a second bushing.
struct tSide {
    tBdy Carrier, TrailArm, Damper, Spring;
    tCarrierJoint WC;
    struct {
        double t[3], v[3], a[3];               // TwistBeamExtend: the beam joint against the beam's, beam axes
        double r_zyx[3], rv_zyx[3], ra_zyx[3]; // x, y, z: Rz Ry Rx
        double TrBdy2Vhcl[3][3];
        tBushing Bush2Vhcl;
        tBushing Bush2TorsBeam; // TwistBeamExtend: the arm first, the beam second
        double Trq2TorsBeam[3]; // TwistBeam: Nm, arm axes: what the arm exerts on the beam
        double cT[3], kT[3];    // TwistBeam: per angle x, y, z
        double r0_zyx[3];       // TwistBeam: rad: the pre-twist of the rest solution
    } TrlArm;
    double JointCarrier[3], JointBeam[3];    // design positions of the carrier and (TwistBeam) beam joints
    double Vhcl2TrlArm0[3], Vhcl2Carrier[3]; // design centres of mass of arm and carrier
    // Body vectors from each body's centre of mass, its axes.
    double TrsBeam2TrlArm[3], TrlArm2TrsBeam[3], TrlArm2Carrier[3], Carrier2TrlArm[3], Carrier2Wheel[3];
    tBdyPoint TrlArm2Vhcl;                          // the vehicle bushing's point on the arm
    tBdyPoint Vhcl2TrlArm;                          // and on the vehicle
    tBdyPoint TrlArmBush2TorsBeam, TorsBeam2TrlArm; // TwistBeamExtend: the beam bushing's on arm and beam
};

// The record of one axle, zero when made.
struct tSuspMBSModel {
    linkaxle::tAxle ax;
    tBdy TorsBeam;
    struct {
        double t[3], v[3], a[3];
        double r_zxy[3], rv_zxy[3], ra_zxy[3]; // x, y, z: Rz Rx Ry
        double TrBdy2Vhcl[3][3];
    } Beam;
    double Vhcl2TorsBeam[3]; // the beam's design centre of mass
    tSide S[2];
    double NoStabi;      // the stabilizer angle the frame reads: there is none
    void *EqMV, *EqLEIF; // the evaluator's tables of the two sets (owned)
};

// A side's coordinate rows in one set's order.
struct Rows {
    int t[3];
    int bx, by, bz; // beam angles
    int arm[2][3];  // per side arm angles x, y, z
    int wc[2];      // per side carrier angle
};
// The rows of the explicit (useLEIF 0) or the LEIF set.
const Rows &rowsOf(int useLEIF);
// The LEIF row of the coordinate at explicit row i.
extern const int kMV2LEIF[nDOF];
// qPtr, qpPtr and qppPtr in the order of the explicit (useLEIF 0) or the LEIF set.
void fillPtrTables(tSuspMBSModel *m, int useLEIF);
// The evaluator's table of a set made by Susp_TwistBeam_Eq_New, and its workspace; null when that
// set has none.
vq::mbt::Model *tableOf(tSuspMBSModel *m, int useLEIF, vq::mbt::Work **work = nullptr);

} // namespace vq::twistbeam

VQ_AXLE_EQ_DECLARE(TwistBeam, vq::twistbeam::tSuspMBSModel)
