// DoubleWishboneExtendEq.h — the model record of the DoubleWishboneExtend multibody axle (the
// DoubleWishbone axle whose lower wishbones and stabilizer bar sit on a subframe held by four
// bushings on the vehicle, and whose rack slides in a steering box held by two bushings on the
// subframe; 45 coordinates) and its equations of motion on the multibody evaluator: the explicit set
// (index order, the whole lower triangle written, four blocks solved by LDL^T) and the
// linear-implicit set (LEIF order, the pattern's 524 cells, the Jacobian of the 18 bushings kept
// from creation, Crout LU in its elimination order with the fill between the two carriers, the
// last pivot divided by). The DoubleWishbone part of the record is the kind's own (the axle kind
// holds it); this record adds the subframe and the steering box and points at it.
#pragma once

#include "AxleEqEntry.h"
#include "DoubleWishboneEq.h"

namespace vq::doublewishboneext {

constexpr int nDOF = 45;
constexpr int nBushings = 18;

struct tSubframe {
    tBdy Body;
    double t[3], v[3], a[3];
    double r_zyx[3], rv_zyx[3], ra_zyx[3]; // x, y, z
    double TrBdy2Vhcl[3][3];
    // The mounts on the vehicle and the steering box's mounts: the subframe first.
    tBushing BushFL2Vhcl, BushRL2Vhcl, BushFR2Vhcl, BushRR2Vhcl, BushL2StrBox, BushR2StrBox;
    double Sub2StabiBar[2][3]; // the bar halves' bearings, subframe axes
};

struct tSteerBox {
    tBdy Body;
    double t[3], v[3], a[3];
    doublewishbone::tXZ r_zx, rv_zx, ra_zx;
    double TrBdy2Vhcl[3][3];
    double StrBox2StrRack[3]; // the rack's centre at zero travel, box axes
};

// The record's own part, zero when made but for dw.
struct tSuspMBSModel {
    doublewishbone::tSuspMBSModel *dw; // the sides, the rack, the head
    tSubframe Sub;
    tSteerBox Box;
    double Vhcl2Sub[3], Vhcl2StrBox[3];                       // design centres
    tBdyPoint Vhcl2SubFL, Vhcl2SubRL, Vhcl2SubFR, Vhcl2SubRR; // the mounts' vehicle ends
    tBdyPoint SubFL2Vhcl, SubRL2Vhcl, SubFR2Vhcl, SubRR2Vhcl; // and subframe ends
    tBdyPoint Sub2Wish[2][2];                                 // per side the lower wishbone's front and rear bushing
    tBdyPoint Sub2StrBoxL, Sub2StrBoxR, StrBox2SubL, StrBox2SubR;
    void *EqMV, *EqLEIF; // the evaluator's tables of the two sets (owned)
};

// The subframe's and the box's rows in one set's order.
using linkaxle::RootRows;
extern const doublewishbone::Rows kRowsMV[2], kRowsLEIF[2];
extern const RootRows kSubMV, kSubLEIF, kBoxMV, kBoxLEIF;

// The bushings in the order of their evaluation: lower wishbones LF, LR, RF, RR; subframe mounts
// FL, FR, RL, RR; steering-box mounts L, R; upper wishbones LF, LR, RF, RR; rods L, R; links L, R.
tBushing *bushingAt(tSuspMBSModel *m, int i);
// qPtr, qpPtr and qppPtr in the order of the explicit (useLEIF 0) or the LEIF set.
void fillPtrTables(tSuspMBSModel *m, int useLEIF);
vq::mbt::Model *tableOf(tSuspMBSModel *m, int useLEIF, vq::mbt::Work **work = nullptr);

} // namespace vq::doublewishboneext

VQ_AXLE_EQ_DECLARE(DoubleWishboneExtend, vq::doublewishboneext::tSuspMBSModel)
