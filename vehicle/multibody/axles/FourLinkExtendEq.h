// FourLinkExtendEq.h — the model record of the FourLinkExtend multibody axle (FourLink's two sides
// with their lower and upper links, steering rods and stabilizer bar borne on a subframe that four
// bushings hold to the vehicle; 44 coordinates) and its equations of motion on the multibody
// evaluator: the explicit set (A qpp = B in index order, the whole lower triangle written, three
// blocks solved by LDL^T) and the linear-implicit set (LEIF order, the pattern's cells, the Jacobian
// of the fourteen bushings and the two trailing-arm torsion springs kept from creation, solved by
// Crout LU in its elimination order without fill). The axle kind owns the record
// (chassis/suspension/multibody/linkaxle).
#pragma once

#include "AxleEqEntry.h"
#include "FourLinkEq.h"

namespace vq::mbt {
struct Model;
struct Work;
} // namespace vq::mbt

namespace vq::fourlinkext {

constexpr int nDOF = 44;
constexpr int nBushings = 14;

using fourlink::tSide;

// The mounts in the order of their keys and of the record: FL, RL, FR, RR.
enum { MountFL, MountRL, MountFR, MountRR, nMounts };

// The record of one axle, zero when made: FourLink's record first (the kind's frame and sides work
// on it; the lower and upper links' and the steering rods' points "Vhcl2Link" and the bar halves'
// bearings "Vhcl2StabiBar" lie on the subframe here), then the subframe.
struct tSuspMBSModel : fourlink::tSuspMBSModel {
    tBdy Subframe;
    struct {
        double TrBdy2Vhcl[3][3];
        double t[3], v[3], a[3];
        double r_zyx[3], rv_zyx[3], ra_zyx[3]; // about x, y, z; applied z, y, x
        tBushing Bush[nMounts];
    } Subfrm;
    double Vhcl2Sub[3];            // its design centre: the mean of the four mounts
    tBdyPoint Sub2Mount[nMounts];  // the mounts on the subframe
    tBdyPoint Vhcl2Mount[nMounts]; // and on the vehicle
};

// The bushings in the order of their evaluation: lower link L, R, upper link L, R, steering rod L,
// R, trailing arm L, R, mounts FL, FR, RL, RR, stabilizer link L, R.
tBushing *bushingAt(tSuspMBSModel *m, int i);
// The LEIF row of the coordinate at index-order row i.
extern const int kMV2LEIF[nDOF];
// qPtr, qpPtr and qppPtr in the order of the explicit (useLEIF 0) or the LEIF set.
void fillPtrTables(tSuspMBSModel *m, int useLEIF);
// The evaluator's table of a set made by Susp_FourLinkExtend_Eq_New, and its workspace; null when
// that set has none.
vq::mbt::Model *tableOf(tSuspMBSModel *m, int useLEIF, vq::mbt::Work **work = nullptr);

} // namespace vq::fourlinkext

VQ_AXLE_EQ_DECLARE(FourLinkExtend, vq::fourlinkext::tSuspMBSModel)
