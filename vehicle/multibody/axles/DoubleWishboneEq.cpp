// DoubleWishboneEq.cpp — the DoubleWishbone axle's two equation sets as tables on the multibody
// evaluator: per side the carrier free on the vehicle frame with the wheel fixed to it (toe,
// camber), the lower and upper wishbone on their ball joints at the carrier by Rz Ry Rx, the
// steering rod on its joint at the carrier by Rz Rx, the stabilizer bar half about y on the vehicle
// and its link on the bar by Ry Rx; the rack moves along y as an input. Loads are the wheel wrench,
// the plunger, the spring and damper vectors on the carrier or the lower wishbone, the twelve
// bushings and the bar torque. The explicit set writes the whole lower triangle in index order and
// solves the four independent blocks by LDL^T; the LEIF set writes the pattern's cells in its own
// order, adds the Jacobian and solves both sides by Crout LU, each side's links before its carrier,
// so that nothing fills.
#include "DoubleWishboneEq.h"

#include "AxleBuild.h"
#include "MBTree.h"

using namespace vq::mbt;

namespace vq::doublewishbone {

const Rows kRowsMV[2] = {{{0, 1, 2}, 5, 3, 4, {14, 13, 12}, {20, 19, 18}, 25, 24, 28, 31, 30},
                         {{6, 7, 8}, 11, 9, 10, {17, 16, 15}, {23, 22, 21}, 27, 26, 29, 33, 32}};
const Rows kRowsLEIF[2] = {{{0, 1, 2}, 17, 18, 19, {6, 7, 8}, {9, 10, 11}, 12, 13, 16, 14, 15},
                           {{3, 4, 5}, 31, 32, 33, {20, 21, 22}, {23, 24, 25}, 26, 27, 30, 28, 29}};

const int kMV2LEIF[nDOF] = {0,  1,  2,  18, 19, 17, 3,  4,  5,  32, 33, 31, 8,  7,  6,  22, 21,
                            20, 11, 10, 9,  25, 24, 23, 13, 12, 27, 26, 16, 30, 15, 14, 29, 28};

namespace {

// The explicit set's four blocks: each side's links before its carrier, so that nothing fills, then
// each stabilizer half.
constexpr int kOrderMV[nDOF] = {24, 25, 18, 19, 20, 12, 13, 14, 0, 1,  2,  3,  4,  5,  26, 27, 21,
                                22, 23, 15, 16, 17, 6,  7,  8,  9, 10, 11, 28, 30, 31, 29, 32, 33};
// The LEIF set's elimination: steering rods, upper wishbones, then each lower wishbone with its
// stabilizer link and half, then the carriers; every link before its carrier, so nothing fills.
constexpr int kOrderLEIF[nDOF] = {12, 13, 26, 27, 9,  10, 11, 23, 24, 25, 6,  7, 8, 14, 15, 16, 20,
                                  21, 22, 28, 29, 30, 0,  1,  2,  17, 18, 19, 3, 4, 5,  31, 32, 33};

// Every coordinate of a side with its row, rate and acceleration.
template <class F> void forEachCoord(tSide &d, const Rows &rw, F put)
{
    const int cr[3] = {rw.rx, rw.ry, rw.rz};
    for (int k = 0; k < 3; k++) {
        put(rw.t[k], &d.WC.t[k], &d.WC.v[k], &d.WC.a[k]);
        put(cr[k], &d.WC.r_zxy[k], &d.WC.rv_zxy[k], &d.WC.ra_zxy[k]);
    }
    for (tWishbone *w : {&d.WshLow, &d.WshUpp}) {
        const int *rows = w == &d.WshLow ? rw.wl : rw.wu; // z, y, x; r_zyx holds x, y, z
        for (int k = 0; k < 3; k++)
            put(rows[2 - k], &w->r_zyx[k], &w->rv_zyx[k], &w->ra_zyx[k]);
    }
    put(rw.rodX, &d.StrRod.r_zx.x, &d.StrRod.rv_zx.x, &d.StrRod.ra_zx.x);
    put(rw.rodZ, &d.StrRod.r_zx.z, &d.StrRod.rv_zx.z, &d.StrRod.ra_zx.z);
    put(rw.bar, &d.StbBar.r_y, &d.StbBar.rv_y, &d.StbBar.ra_y);
    put(rw.lx, &d.StbLink.r_yx.x, &d.StbLink.rv_yx.x, &d.StbLink.ra_yx.x);
    put(rw.ly, &d.StbLink.r_yx.y, &d.StbLink.rv_yx.y, &d.StbLink.ra_yx.y);
}

const double kNone[3] = {0, 0, 0}; // the stiffness of a stabilizer link's partner it does not act on

using Eq = AxleEq;

void build(Eq &e, tSuspMBSModel &r)
{
    Model &m = e.m;
    const bool leif = e.leif;
    // The explicit set's A is symmetric and its blocks small: LDL^T. The LEIF set takes the Crout
    // LU in its elimination order, whose factors follow the pattern.
    setupTable(m, leif ? "DoubleWishbone LEIF" : "DoubleWishbone MV", leif, r.ax.A, r.ax.B, nDOF,
               leif ? kOrderLEIF : kOrderMV, leif ? Solver::CroutLU : Solver::LDLt);
    const int rack = addRack(m, r, Ground, nullptr);
    for (int s = 0; s < 2; s++) {
        tSide &d = r.S[s];
        addSide(e, r, s, (leif ? kRowsLEIF : kRowsMV)[s], {Ground, &d.WshLow.Vhcl2WishF, &d.WshLow.Vhcl2WishR, rack});
    }
}

void kin(Eq &e, tSuspMBSModel &r)
{
    kinematics(e.m, e.w);
    // The rack's and the vehicle's orientations are the identity on every call.
    for (int k = 0; k < 3; k++)
        r.Rack.TrBdy2Vhcl[k][k] = r.ax.VhclTrBdy2Vhcl[k][k] = 1;
}

} // namespace

int addRack(Model &m, tSuspMBSModel &r, int parent, const double *joint)
{
    tRack &k = r.Rack;
    const int base = frameFixed(m, parent, joint != nullptr ? joint : k.Vhcl2StrRack, nullptr);
    FrameDef f;
    f.kind = JointKind::Prescribed;
    f.parent = base;
    f.pres.s = k.t;
    f.pres.v = k.v;
    f.pres.a = k.a;
    f.out = rotOut(k.TrBdy2Vhcl);
    return addFrame(m, f);
}

int addSide(Eq &e, tSuspMBSModel &r, int s, const Rows &rw, const Mounts &mounts, SideFrames *out)
{
    Model &m = e.m;
    const bool leif = e.leif;
    tSide &d = r.S[s];
    linkaxle::tSide &c = r.ax.S[s];
    static const int zxy[3] = {2, 0, 1}, zyx[3] = {2, 1, 0}, zx[2] = {2, 0}, yAxis[1] = {1}, yx[2] = {1, 0};
    forEachCoord(d, rw, [&](int row, double *q, double *qp, double *qpp) { addCoord(m, row, {q, qp, qpp}); });

    const int cRows[3] = {rw.rz, rw.rx, rw.ry};
    const int C = frameFree(m, d.Vhcl2Carrier, rw.t, 3, zxy, cRows, rotOut(d.WC.TrBdy2Vhcl));
    FrameOut wo = rotOut(c.Whl.TrBdy2Vhcl);
    wo.t_0 = c.Whl.t;
    const int W = frameFixed(m, C, d.Carrier2Wheel, c.Whl.TrW2C, wo);
    tWishbone *wish[2] = {&d.WshLow, &d.WshUpp};
    int Wk[2];
    for (int k = 0; k < 2; k++)
        Wk[k] = frameGeneral(m, C, wish[k]->Carrier2Wish, wish[k]->Wish2Carrier, 3, zyx, k == 0 ? rw.wl : rw.wu,
                             rotOut(wish[k]->TrBdy2Vhcl));
    const int WL = Wk[0];
    const int rodRows[2] = {rw.rodZ, rw.rodX};
    const int SR =
        frameGeneral(m, C, d.StrRod.Carrier2Rod, d.StrRod.Rod2Carrier, 2, zx, rodRows, rotOut(d.StrRod.TrBdy2Vhcl));
    const bool barOnBody = mounts.barFrame != Ground;
    const int B = frameGeneral(m, mounts.barFrame, barOnBody ? mounts.barJoint : d.Vhcl2StabiBar, nullptr, 1, yAxis,
                               &rw.bar, rotOut(d.StbBar.TrBdy2Vhcl));
    const int rl[2] = {rw.ly, rw.lx};
    const int L = frameGeneral(m, B, d.StBar2StLink, d.StLink2StBar, 2, yx, rl, rotOut(d.StbLink.TrBdy2Vhcl));
    if (out != nullptr)
        *out = {C, W, Wk[0], Wk[1], SR, B, L};

    axleMass(m, C, &d.Carrier, Inertia::Diagonal, leif);
    axleMass(m, W, &c.Wheel, Inertia::DiagonalNoIyy, leif);
    axleMass(m, Wk[0], &d.WishLow, Inertia::Diagonal, leif);
    axleMass(m, Wk[1], &d.WishUpp, Inertia::Diagonal, leif);
    axleMass(m, SR, &d.SteerRod, Inertia::Diagonal, leif);
    // On the vehicle only the half's turn about its own y moves it; on a body it moves with that body.
    if (barOnBody)
        axleMass(m, B, &d.StabiBar, Inertia::Diagonal, leif);
    else
        axleMass(m, B, &d.StabiBar, Inertia::IyyOnly, leif, false);
    axleMass(m, L, &d.StabiLink, Inertia::Diagonal, leif);

    point(m, sideName("Wheel2PlungL", "Wheel2PlungR", s), W, c.Wheel2Plung);
    static const char *const wishPt[2][2][2] = {
        {{"WishLow2VhclFL", "WishLow2VhclFR"}, {"WishLow2VhclRL", "WishLow2VhclRR"}},
        {{"WishUpp2VhclFL", "WishUpp2VhclFR"}, {"WishUpp2VhclRL", "WishUpp2VhclRR"}}};
    for (int k = 0; k < 2; k++) {
        point(m, wishPt[k][0][s], Wk[k], wish[k]->Wish2VhclF);
        point(m, wishPt[k][1][s], Wk[k], wish[k]->Wish2VhclR);
    }
    point(m, sideName("StrRod2StrRackL", "StrRod2StrRackR", s), SR, d.StrRod.Rod2Rack);
    point(m, sideName("StrRack2StrRodL", "StrRack2StrRodR", s), mounts.rackFrame, d.StrRod.Rack2Rod);
    point(m, sideName("StLink2CarrierL", "StLink2CarrierR", s), L, d.StLink);
    point(m, sideName("Carrier2StLinkL", "Carrier2StLinkR", s), C, d.Carrier2StLink);
    point(m, sideName("WishLow2StLinkL", "WishLow2StLinkR", s), WL, d.WshLow2StLink);
    static const char *const lowNames[4] = {"WishLow2SpringL", "WishLow2SpringR", "WishLow2DamperL", "WishLow2DamperR"};
    carrierLinkLoads(m, leif, c, s, W, C, WL, lowNames);
    // A wishbone's or rod's bushing acts on the vehicle or the rack and the opposite on the link;
    // the partner's share is dropped (it has no coordinate here). The stabilizer link's bushing acts
    // on its partner and the opposite on the link.
    for (int k = 0; k < 2; k++) {
        bushingLoads(m, leif, wish[k]->BushF, Wk[k], Wk[k], wish[k]->Wish2VhclF.xtof, -1);
        bushingLoads(m, leif, wish[k]->BushR, Wk[k], Wk[k], wish[k]->Wish2VhclR.xtof, -1);
    }
    bushingLoads(m, leif, d.StrRod.Bush, SR, SR, d.StrRod.Rod2Rack.xtof, -1);
    const bool onWC = r.ax.BushFrcOnWC != 0;
    bushingLoads(m, leif, d.StbLink.Bush, L, onWC ? C : WL, onWC ? d.Carrier2StLink.xtof : d.WshLow2StLink.xtof, +1);
    bushingLoads(m, leif, d.StbLink.Bush, L, L, d.StLink.xtof, -1);
    if (barOnBody) {
        const double *const trq[3] = {nullptr, &r.ax.StabiBarTrq_y, nullptr};
        addLoad(m, torquePair(B, mounts.barFrame, mounts.barTorqueAxes, trq, s == 0 ? 1 : -1));
    } else {
        addLoad(m, torqueOf(B, Ground, nullptr, &r.ax.StabiBarTrq_y, nullptr));
        m.load[m.nLoads - 1].sign = s == 0 ? 1 : -1;
    }

    freeBodyZeros(m, rw.t, rw.rz);

    if (leif) {
        const tBdyPoint *low[2] = {mounts.lowF, mounts.lowR};
        bushingSpring(m, d.WshLow.BushF, WL, d.WshLow.Wish2VhclF.xtof, mounts.lowFrame, low[0]->xtof);
        bushingSpring(m, d.WshLow.BushR, WL, d.WshLow.Wish2VhclR.xtof, mounts.lowFrame, low[1]->xtof);
        bushingSpring(m, d.WshUpp.BushF, Wk[1], d.WshUpp.Wish2VhclF.xtof, Ground, d.WshUpp.Vhcl2WishF.xtof);
        bushingSpring(m, d.WshUpp.BushR, Wk[1], d.WshUpp.Wish2VhclR.xtof, Ground, d.WshUpp.Vhcl2WishR.xtof);
        bushingSpring(m, d.StrRod.Bush, SR, d.StrRod.Rod2Rack.xtof, mounts.rackFrame, d.StrRod.Rack2Rod.xtof);
        // Both partners of the stabilizer link belong to the pattern; the one it does not act on
        // has no stiffness.
        const tBushing &sb = d.StbLink.Bush;
        bushingSpring(m, sb, L, d.StLink.xtof, C, d.Carrier2StLink.xtof, onWC ? nullptr : kNone,
                      onWC ? nullptr : kNone);
        bushingSpring(m, sb, L, d.StLink.xtof, WL, d.WshLow2StLink.xtof, onWC ? kNone : nullptr,
                      onWC ? kNone : nullptr);
    }
    return C;
}

tBushing *bushingAt(tSuspMBSModel *m, int i)
{
    tSide &L = m->S[0], &R = m->S[1];
    tBushing *const all[nBushings] = {&L.WshLow.BushF, &L.WshLow.BushR, &R.WshLow.BushF, &R.WshLow.BushR,
                                      &L.WshUpp.BushF, &L.WshUpp.BushR, &R.WshUpp.BushF, &R.WshUpp.BushR,
                                      &L.StrRod.Bush,  &R.StrRod.Bush,  &L.StbLink.Bush, &R.StbLink.Bush};
    return i >= 0 && i < nBushings ? all[i] : nullptr;
}

void fillSidePtrs(tSide &d, const Rows &rw, double **qPtr, double **qpPtr, double **qppPtr)
{
    forEachCoord(d, rw, [&](int row, double *q, double *qp, double *qpp) {
        qPtr[row] = q;
        qpPtr[row] = qp;
        qppPtr[row] = qpp;
    });
}

void fillPtrTables(tSuspMBSModel *m, int useLEIF)
{
    for (int s = 0; s < 2; s++)
        fillSidePtrs(m->S[s], (useLEIF ? kRowsLEIF : kRowsMV)[s], m->ax.qPtr, m->ax.qpPtr, m->ax.qppPtr);
}

Model *tableOf(tSuspMBSModel *m, int useLEIF, Work **work)
{
    return axleTableOf(useLEIF ? m->EqLEIF : m->EqMV, work);
}

// The kind's equation sets behind its C entry points.
using EqOps = mbt::AxleEqOps<tSuspMBSModel, AxleEq, nDOF, build, kin, mbt::springsOnly<tSuspMBSModel, nDOF>>;

} // namespace vq::doublewishbone

VQ_AXLE_EQ_DEFINE(DoubleWishbone, vq::doublewishbone::EqOps)
