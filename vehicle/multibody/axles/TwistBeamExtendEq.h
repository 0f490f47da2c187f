// TwistBeamExtendEq.h — the model record of the TwistBeamExtend multibody axle (the twist-beam axle
// whose trailing arms are free bodies between a bushing on the vehicle and a bushing on the beam;
// 20 coordinates) and its equations of motion on the multibody evaluator: the explicit set (the
// whole lower triangle written, LDL^T in natural order) and the linear-implicit set (LEIF order, the
// pattern's cells, the Jacobian of the four bushings and the carrier joints kept per axle, LDL^T
// with the left arm, then the right arm, then the beam eliminated, so that nothing fills). The axle
// kind owns the record (chassis/suspension/multibody).
#pragma once

#include "TwistBeamEq.h"

namespace vq::twistbeamext {

constexpr int nDOF = 20;

using twistbeam::tCarrierJoint;

// One side's bodies, coordinates, bushings and points (index 0 left, 1 right).
struct tSide {
    tBdy Carrier, TrailArm, Damper, Spring;
    tCarrierJoint WC;
    struct {
        double t[3], v[3], a[3];                 // against the design centre of mass, vehicle axes
        double r_zyx[3], rv_zyx[3], ra_zyx[3];   // x, y, z: against the vehicle, Rz Ry Rx
        double TrBdy2Vhcl[3][3];
        tBushing Bush2Vhcl, Bush2TorsBeam;
    } TrlArm;
    double JointCarrier[3];              // design position of the carrier joint
    double Vhcl2TrlArm0[3], Vhcl2Carrier[3];   // design centres of mass of arm and carrier
    // Body vectors from each body's centre of mass, its axes.
    double TrsBeam2TrlArm[3], TrlArm2TrsBeam[3], TrlArm2Carrier[3], Carrier2TrlArm[3], Carrier2Wheel[3];
    tBdyPoint TrlArm2Vhcl, Vhcl2TrlArm;            // the vehicle bushing's points on arm and vehicle
    tBdyPoint TrlArmBush2TorsBeam, TorsBeam2TrlArm;   // the beam bushing's points on arm and beam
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

// The coordinate rows of one set's order.
struct Rows {
    int t[3];
    int bx, by, bz;          // beam angles
    int armT[2][3];          // per side arm translations x, y, z
    int arm[2][3];           // per side arm angles x, y, z
    int wc[2];               // per side carrier angle
};
const Rows &rowsOf(int useLEIF);
// The LEIF row of the coordinate at explicit row i.
extern const int kMV2LEIF[nDOF];
void fillPtrTables(tSuspMBSModel *m, int useLEIF);
vq::mbt::Model *tableOf(tSuspMBSModel *m, int useLEIF, vq::mbt::Work **work = nullptr);

} // namespace vq::twistbeamext

extern "C" {

int Susp_TwistBeamExtend_Eq_New(vq::twistbeamext::tSuspMBSModel *model, int useLEIF);
void Susp_TwistBeamExtend_Eq_Delete(vq::twistbeamext::tSuspMBSModel *model);

void Susp_TwistBeamExtend_MV_Kin_Calc(vq::twistbeamext::tSuspMBSModel *model);
void Susp_TwistBeamExtend_MV_Dyn_Calc(vq::twistbeamext::tSuspMBSModel *model);
void Susp_TwistBeamExtend_MV_Fr1_Tr2Fr0_Calc(void);
int  Susp_TwistBeamExtend_Log_AnB(const char *label, vq::twistbeamext::tSuspMBSModel *model);

void Susp_TwistBeamExtend_LEIF_MS_Kin_Calc(vq::twistbeamext::tSuspMBSModel *model);
void Susp_TwistBeamExtend_LEIF_MS_Dyn_Calc(vq::twistbeamext::tSuspMBSModel *model, double dt, double c);
// The Jacobian of the four bushings' and the carrier joints' generalised forces at the present
// state into the record's JacQ and JacQp (LEIF order, lower cells of the pattern).
void Susp_TwistBeamExtend_LEIF_MS_Jacobi_Calc(vq::twistbeamext::tSuspMBSModel *model);
void Susp_TwistBeamExtend_LEIF_MS_Fr1_Tr2Fr0_Calc(void);
int  Susp_TwistBeamExtend_LEIF_Log_AnB(const char *label, vq::twistbeamext::tSuspMBSModel *model);

}
