// TwistBeamExtendEq.h — the equations of motion of the TwistBeamExtend multibody axle (the twist-beam
// axle whose trailing arms are loose on the beam, each held by a bushing on the vehicle and a bushing
// on the beam; 20 coordinates) on the twist-beam axles' record (TwistBeamEq.h) and the multibody evaluator:
// the explicit set (the whole lower triangle written, LDL^T in natural order) and the linear-implicit
// set (LEIF order, the pattern's cells, the Jacobian of the four bushings and the carrier joints kept
// per axle, LDL^T with the left arm, then the right arm, then the beam eliminated, so that nothing
// fills). The axle kind owns the record (chassis/suspension/multibody/linkaxle).
#pragma once

#include "TwistBeamEq.h"

namespace vq::twistbeamext {

constexpr int nDOF = 20;

// The twist-beam axles' record; the arms' translations, their beam bushings and their points are
// this kind's.
using twistbeam::tCarrierJoint;
using twistbeam::tSide;
using twistbeam::tSuspMBSModel;

// The coordinate rows of one set's order.
struct Rows {
    int t[3];
    int bx, by, bz; // beam angles
    int armT[2][3]; // per side arm translations x, y, z
    int arm[2][3];  // per side arm angles x, y, z
    int wc[2];      // per side carrier angle
};
const Rows &rowsOf(int useLEIF);
// The LEIF row of the coordinate at explicit row i.
extern const int kMV2LEIF[nDOF];
void fillPtrTables(tSuspMBSModel *m, int useLEIF);
vq::mbt::Model *tableOf(tSuspMBSModel *m, int useLEIF, vq::mbt::Work **work = nullptr);

} // namespace vq::twistbeamext

// The Jacobi function: the four bushings' and the carrier joints' generalised forces at the present
// state into the record's JacQ and JacQp (LEIF order, lower cells of the pattern).
VQ_AXLE_EQ_DECLARE(TwistBeamExtend, vq::twistbeam::tSuspMBSModel)
