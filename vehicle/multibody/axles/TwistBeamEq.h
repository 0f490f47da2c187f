// TwistBeamEq.h — the model record of the TwistBeam multibody axle (a torsion beam free on the
// vehicle, two trailing arms on spherical joints of the beam, a wheel carrier turning about each
// arm's z axis; 14 coordinates) and its equations of motion on the multibody evaluator: the explicit
// set (A qpp = B in its order, the whole lower triangle written, LDL^T in natural order) and the
// linear-implicit set (LEIF order, the pattern's cells, the Jacobian of the arm bushings and the
// joint springs kept per axle, LDL^T with the chains before the beam so that nothing fills). The
// axle kind owns the record (chassis/suspension/multibody).
#pragma once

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
    double Trq2TrailArm[3];          // Nm, carrier axes: x and y stay 0
    double cT[3], kT[3];             // Nm/rad, Nm s/rad: only z acts
    double r0_z;                     // rad: the preload angle of the rest solution
};

// One side's bodies, coordinates, joints and points (index 0 left, 1 right).
struct tSide {
    tBdy Carrier, TrailArm, Damper, Spring;
    tCarrierJoint WC;
    struct {
        double r_zyx[3], rv_zyx[3], ra_zyx[3];   // x, y, z: against the beam, Rz Ry Rx
        double TrBdy2Vhcl[3][3];
        tBushing Bush2Vhcl;
        double Trq2TorsBeam[3];          // Nm, arm axes: what the arm exerts on the beam
        double cT[3], kT[3];             // per angle x, y, z
        double r0_zyx[3];                // rad: the pre-twist of the rest solution
    } TrlArm;
    double JointCarrier[3], JointBeam[3];   // design positions of the carrier and beam joints
    double Vhcl2Carrier[3];              // the carrier's design centre of mass
    // Body vectors from each body's centre of mass, its axes.
    double TrsBeam2TrlArm[3], TrlArm2TrsBeam[3], TrlArm2Carrier[3], Carrier2TrlArm[3], Carrier2Wheel[3];
    tBdyPoint TrlArm2Vhcl;               // the bushing's point on the arm
    tBdyPoint Vhcl2TrlArm;               // and on the vehicle
};

// The record of one axle, zero when made.
struct tSuspMBSModel {
    linkaxle::tAxle ax;
    tBdy TorsBeam;
    struct {
        double t[3], v[3], a[3];
        double r_zxy[3], rv_zxy[3], ra_zxy[3];   // x, y, z: Rz Rx Ry
        double TrBdy2Vhcl[3][3];
    } Beam;
    double Vhcl2TorsBeam[3];             // the beam's design centre of mass
    tSide S[2];
    double NoStabi;                      // the stabilizer angle the frame reads: there is none
    void *EqMV, *EqLEIF;                 // the evaluator's tables of the two sets (owned)
};

// A side's coordinate rows in one set's order.
struct Rows {
    int t[3];
    int bx, by, bz;          // beam angles
    int arm[2][3];           // per side arm angles x, y, z
    int wc[2];               // per side carrier angle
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

extern "C" {

// The tables of the explicit (useLEIF 0) or the linear-implicit set on the record's fields, made
// once its geometry is known; 0, or -1 after a message naming the table.
int Susp_TwistBeam_Eq_New(vq::twistbeam::tSuspMBSModel *model, int useLEIF);
void Susp_TwistBeam_Eq_Delete(vq::twistbeam::tSuspMBSModel *model);

void Susp_TwistBeam_MV_Kin_Calc(vq::twistbeam::tSuspMBSModel *model);
void Susp_TwistBeam_MV_Dyn_Calc(vq::twistbeam::tSuspMBSModel *model);
void Susp_TwistBeam_MV_Fr1_Tr2Fr0_Calc(void);
int  Susp_TwistBeam_Log_AnB(const char *label, vq::twistbeam::tSuspMBSModel *model);

void Susp_TwistBeam_LEIF_MS_Kin_Calc(vq::twistbeam::tSuspMBSModel *model);
void Susp_TwistBeam_LEIF_MS_Dyn_Calc(vq::twistbeam::tSuspMBSModel *model, double dt, double c);
// The Jacobian of the arm bushings' and the joints' generalised forces at the present state into
// the record's JacQ and JacQp (LEIF order, lower cells of the pattern).
void Susp_TwistBeam_LEIF_MS_Jacobi_Calc(vq::twistbeam::tSuspMBSModel *model);
void Susp_TwistBeam_LEIF_MS_Fr1_Tr2Fr0_Calc(void);
int  Susp_TwistBeam_LEIF_Log_AnB(const char *label, vq::twistbeam::tSuspMBSModel *model);

}
