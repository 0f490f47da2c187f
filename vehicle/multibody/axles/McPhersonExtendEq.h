// McPhersonExtendEq.h — the model record of the McPhersonExtend multibody axle (the McPherson strut
// axle whose wishbones and stabilizer halves sit on an elastically mounted subframe and whose rack
// slides in an elastically mounted steering box, 41 coordinates) and its equations of motion on the
// multibody evaluator: the explicit set (A qpp = B in MV order, the whole lower triangle written,
// four trees solved by LDL^T) and the linear-implicit set (LEIF order, the pattern's cells, the
// sixteen bushings' Jacobian kept per axle from its creation, LDL^T in its elimination order). The
// axle kind owns the record (chassis/suspension/multibody/linkaxle); the equations read and write it
// by field.
#pragma once

#include "McPhersonEq.h"

namespace vq::mbt {
struct Model;
struct Work;
} // namespace vq::mbt

namespace vq::mcphersonext {

constexpr int nDOF = 41;
constexpr int nBushings = 16;

using mcpherson::tSide;
using mcpherson::tXZ;

// The record of one axle, zero when made: McPherson's record (the head, the sides, the rack, the
// shared A and B with row stride nDOF), and the subframe and the steering box. The wishbones'
// bushings, the bar halves and the wishbone bushings' second points lie on the subframe; the rack's
// orientation is the box's.
struct tSuspMBSModel {
    mcpherson::tSuspMBSModel *mp;

    tBdy Subframe;
    struct {
        double t[3], v[3], a[3];
        double r_zyx[3], rv_zyx[3], ra_zyx[3];
        double TrBdy2Vhcl[3][3];
        tBushing BushFL2Vhcl, BushRL2Vhcl, BushFR2Vhcl, BushRR2Vhcl, BushL2StrBox, BushR2StrBox;
    } Subfrm;
    double Vhcl2Sub[3];                                       // its design centre: the mean of the four mounts
    tBdyPoint SubFL2Vhcl, SubRL2Vhcl, SubFR2Vhcl, SubRR2Vhcl; // the mounts on the subframe
    tBdyPoint Vhcl2SubFL, Vhcl2SubRL, Vhcl2SubFR, Vhcl2SubRR; // and on the vehicle
    tBdyPoint Sub2StrBoxL, Sub2StrBoxR;

    tBdy SteerBox;
    struct {
        double t[3], v[3], a[3];
        tXZ r_zx, rv_zx, ra_zx;
        double TrBdy2Vhcl[3][3];
    } StrBox;
    double Vhcl2StrBox[3];    // its design centre: the middle of its two bushings
    double StrBox2StrRack[3]; // the rack's design centre from the box's
    tBdyPoint StrBox2SubL, StrBox2SubR;

    void *EqMV, *EqLEIF; // the evaluator's tables of the two sets (owned)
};

// The bushings in the order of their evaluation: top mount L, R, wishbone front L, rear L, front R,
// rear R, subframe mounts FL, FR, RL, RR, steering box L, R, tie rod L, R, stabilizer link L, R.
tBushing *bushingAt(tSuspMBSModel *m, int i);
// The LEIF row of the coordinate at MV row i.
extern const int kMV2LEIF[nDOF];
// qPtr, qpPtr and qppPtr in the order of the explicit (useLEIF 0) or the LEIF set.
void fillPtrTables(tSuspMBSModel *m, int useLEIF);
// The evaluator's table of a set made by Susp_McPhersonExtend_Eq_New, and its workspace (tests and
// benchmarks look at them); null when that set has none.
vq::mbt::Model *tableOf(tSuspMBSModel *m, int useLEIF, vq::mbt::Work **work = nullptr);

} // namespace vq::mcphersonext

VQ_AXLE_EQ_DECLARE(McPhersonExtend, vq::mcphersonext::tSuspMBSModel)
