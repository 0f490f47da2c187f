// FourLinkEq.cpp — the FourLink axle's two equation sets as tables on the multibody evaluator: per
// side the carrier free on the vehicle frame with the wheel fixed to it (toe, camber), the lower
// and upper link and the steering rod turning about their joints on the carrier by Rz Rx Ry, the
// trailing arm about the carrier's z axis, the stabilizer bar half about y on the vehicle and its
// link on the bar by Ry Rx. Loads are the wheel wrench, the plunger, the spring and damper vectors
// on the carrier or the lower link, the ten bushings, the trailing arms' torsion and the bar torque.
// The explicit set writes the whole lower triangle in index order and solves the four independent
// blocks by LDL^T; the LEIF set writes the pattern's cells in its own order, adds the Jacobian and
// solves both sides by LDL^T, the links before their carrier, so that nothing fills.
#include "FourLinkEq.h"

#include "FourLinkBuild.h"
#include "MBTree.h"

using namespace vq::mbt;
using vq::fourlink::build::forEachCoord;
using vq::fourlink::build::Rows;

namespace vq::fourlink {

namespace {

constexpr Rows kRowsMV[2] = {{{0, 1, 2}, 5, 3, 4, {{14, 12, 13}, {20, 18, 19}, {28, 26, 27}}, 24, 32, 35, 34},
                             {{6, 7, 8}, 11, 9, 10, {{17, 15, 16}, {23, 21, 22}, {31, 29, 30}}, 25, 33, 37, 36}};
constexpr Rows kRowsLEIF[2] = {{{0, 1, 2}, 19, 20, 21, {{6, 7, 8}, {9, 10, 11}, {13, 14, 15}}, 12, 18, 16, 17},
                               {{3, 4, 5}, 35, 36, 37, {{22, 23, 24}, {25, 26, 27}, {29, 30, 31}}, 28, 34, 32, 33}};

// The explicit set's four blocks: each side's links before its carrier, so that nothing fills, then
// each stabilizer half.
constexpr int kOrderMV[nDOF] = {24, 18, 19, 20, 26, 27, 28, 12, 13, 14, 0, 1,  2,  3,  4,  5,  25, 21, 22,
                                23, 29, 30, 31, 15, 16, 17, 6,  7,  8,  9, 10, 11, 32, 34, 35, 33, 36, 37};
// The LEIF set's elimination: trailing arms, upper links and steering rods, then each lower link
// with its stabilizer half, then the carriers; every link before its carrier, so nothing fills.
constexpr int kOrderLEIF[nDOF] = {12, 28, 9,  10, 11, 13, 14, 15, 25, 26, 27, 29, 30, 31, 6, 7, 8,  16, 17,
                                  18, 22, 23, 24, 32, 33, 34, 0,  1,  2,  19, 20, 21, 3,  4, 5, 35, 36, 37};

using Eq = AxleEq;

} // namespace

namespace build {

namespace {
const double kNone[3] = {0, 0, 0}; // the stiffness of a stabilizer link's partner it does not act on
} // namespace

void buildSide(AxleEq &e, linkaxle::tAxle &ax, tSide &d, int s, const Rows &rw, const SideEnv &env)
{
    Model &m = e.m;
    const bool leif = e.leif;
    static const int zxy[3] = {2, 0, 1}, zAxis[1] = {2}, yAxis[1] = {1}, yx[2] = {1, 0};
    linkaxle::tSide &c = ax.S[s];
    forEachCoord(d, rw, [&](int row, double *q, double *qp, double *qpp) { addCoord(m, row, {q, qp, qpp}); });

    const int cRows[3] = {rw.rz, rw.rx, rw.ry};
    const int C = frameFree(m, d.Vhcl2Carrier, rw.t, 3, zxy, cRows, rotOut(d.WC.TrBdy2Vhcl));
    FrameOut wo = rotOut(c.Whl.TrBdy2Vhcl);
    wo.t_0 = c.Whl.t;
    const int W = frameFixed(m, C, d.Carrier2Wheel, c.Whl.TrW2C, wo);
    tLink3 *links[3] = {&d.WshLow, &d.WshUpp, &d.StrRod};
    int Lk[3];
    for (int l = 0; l < 3; l++) {
        tLinkEnds &le = links[l]->e;
        Lk[l] = frameGeneral(m, C, le.Carrier2Link, le.Link2Carrier, 3, zxy, rw.link[l], rotOut(le.TrBdy2Vhcl));
    }
    const int WL = Lk[0];
    const int TA = frameGeneral(m, C, d.TrlArm.e.Carrier2Link, d.TrlArm.e.Link2Carrier, 1, zAxis, &rw.arm,
                                rotOut(d.TrlArm.e.TrBdy2Vhcl));
    const int B = frameGeneral(m, env.bearer, d.Vhcl2StabiBar, nullptr, 1, yAxis, &rw.bar, rotOut(d.StbBar.TrBdy2Vhcl));
    const int rl[2] = {rw.ly, rw.lx};
    const int L = frameGeneral(m, B, d.StBar2StLink, d.StLink2StBar, 2, yx, rl, rotOut(d.StbLink.TrBdy2Vhcl));

    axleMass(m, C, &d.Carrier, Inertia::Diagonal, leif);
    axleMass(m, W, &c.Wheel, Inertia::DiagonalNoIyy, leif);
    axleMass(m, Lk[0], &d.WishLow, Inertia::Diagonal, leif);
    axleMass(m, Lk[1], &d.WishUpp, Inertia::Diagonal, leif);
    axleMass(m, Lk[2], &d.SteerRod, Inertia::Diagonal, leif);
    axleMass(m, TA, &d.TrailArm, Inertia::Diagonal, leif);
    const bool borne = env.bearer != Ground;
    axleMass(m, B, &d.StabiBar, borne ? Inertia::Diagonal : Inertia::IyyOnly, leif, borne);
    axleMass(m, L, &d.StabiLink, Inertia::Diagonal, leif);

    point(m, sideName("Wheel2PlungL", "Wheel2PlungR", s), W, c.Wheel2Plung);
    static const char *const linkPt[3][2] = {
        {"WshLowL2Vhcl", "WshLowR2Vhcl"}, {"WshUppL2Vhcl", "WshUppR2Vhcl"}, {"StrRodL2Vhcl", "StrRodR2Vhcl"}};
    static const char *const bearerPt[3][2] = {
        {"Vhcl2WshLowL", "Vhcl2WshLowR"}, {"Vhcl2WshUppL", "Vhcl2WshUppR"}, {"Vhcl2StrRodL", "Vhcl2StrRodR"}};
    for (int l = 0; l < 3; l++) {
        point(m, linkPt[l][s], Lk[l], links[l]->e.Link2Vhcl);
        if (env.bearer != Ground)
            point(m, bearerPt[l][s], env.bearer, links[l]->e.Vhcl2Link);
    }
    point(m, sideName("TrlArmL2Vhcl", "TrlArmR2Vhcl", s), TA, d.TrlArm.e.Link2Vhcl);
    point(m, sideName("StLinkL", "StLinkR", s), L, d.StLink);
    point(m, sideName("Carrier2StLinkL", "Carrier2StLinkR", s), C, d.Carrier2StLink);
    point(m, sideName("WshLow2StLinkL", "WshLow2StLinkR", s), WL, d.WshLow2StLink);
    static const char *const lowNames[4] = {"WshLow2SpringL", "WshLow2SpringR", "WshLow2DamperL", "WshLow2DamperR"};
    carrierLinkLoads(m, leif, c, s, W, C, WL, lowNames);
    // A link bushing acts on its bearer and the opposite on the link; the vehicle's share is
    // dropped. The stabilizer link's bushing acts on its partner and the opposite on the link.
    for (int l = 0; l < 3; l++) {
        bushingLoads(m, leif, links[l]->e.Bush2Vhcl, Lk[l], Lk[l], links[l]->e.Link2Vhcl.xtof, -1);
        if (env.bearer != Ground)
            bushingLoads(m, leif, links[l]->e.Bush2Vhcl, Lk[l], env.bearer, links[l]->e.Vhcl2Link.xtof, +1);
    }
    bushingLoads(m, leif, d.TrlArm.e.Bush2Vhcl, TA, TA, d.TrlArm.e.Link2Vhcl.xtof, -1);
    const bool onWC = ax.BushFrcOnWC != 0;
    bushingLoads(m, leif, d.StbLink.Bush, L, onWC ? C : WL, onWC ? d.Carrier2StLink.xtof : d.WshLow2StLink.xtof, +1);
    bushingLoads(m, leif, d.StbLink.Bush, L, L, d.StLink.xtof, -1);
    // The torsion spring turns the arm back and the carrier the other way: only the arm's row.
    const double *arm[3] = {nullptr, nullptr, &d.TrlArm.Trq2WC_z};
    addLoad(m, torquePair(TA, C, TA, arm, -1));
    // About the vehicle's y on each half, the opposite on the other: on a bearer it cancels.
    addLoad(m, torqueOf(B, Ground, nullptr, &ax.StabiBarTrq_y, nullptr));
    m.load[m.nLoads - 1].sign = s == 0 ? 1 : -1;

    freeBodyZeros(m, rw.t, rw.rz);

    if (leif) {
        for (int l = 0; l < 3; l++)
            bushingSpring(m, links[l]->e.Bush2Vhcl, Lk[l], links[l]->e.Link2Vhcl.xtof, env.bearer,
                          links[l]->e.Vhcl2Link.xtof);
        bushingSpring(m, d.TrlArm.e.Bush2Vhcl, TA, d.TrlArm.e.Link2Vhcl.xtof, Ground, d.TrlArm.e.Vhcl2Link.xtof);
        // Both partners of the stabilizer link belong to the pattern; the one it does not act
        // on has no stiffness.
        const tBushing &sb = d.StbLink.Bush;
        bushingSpring(m, sb, L, d.StLink.xtof, C, d.Carrier2StLink.xtof, onWC ? nullptr : kNone,
                      onWC ? nullptr : kNone);
        bushingSpring(m, sb, L, d.StLink.xtof, WL, d.WshLow2StLink.xtof, onWC ? kNone : nullptr,
                      onWC ? kNone : nullptr);
    }
}

} // namespace build

namespace {

void makeTables(Eq &e, tSuspMBSModel &r)
{
    Model &m = e.m;
    linkaxle::tAxle &ax = r.ax;
    const bool leif = e.leif;
    // A is symmetric in both sets: the LEIF set takes LDL^T in its elimination order as well, which
    // follows the same pattern as a Crout LU at half the work.
    setupTable(m, leif ? "FourLink LEIF" : "FourLink MV", leif, ax.A, ax.B, nDOF, leif ? kOrderLEIF : kOrderMV,
               Solver::LDLt);
    for (int s = 0; s < 2; s++)
        build::buildSide(e, ax, r.S[s], s, (leif ? kRowsLEIF : kRowsMV)[s], {});
}

void kin(Eq &e, tSuspMBSModel &r)
{
    kinematics(e.m, e.w);
    if (!e.leif)
        for (int k = 0; k < 3; k++)
            r.ax.VhclTrBdy2Vhcl[k][k] = 1;
}

} // namespace

tBushing *bushingAt(tSuspMBSModel *m, int i)
{
    tSide &L = m->S[0], &R = m->S[1];
    tBushing *const all[nBushings] = {&L.WshLow.e.Bush2Vhcl, &R.WshLow.e.Bush2Vhcl, &L.WshUpp.e.Bush2Vhcl,
                                      &R.WshUpp.e.Bush2Vhcl, &L.StrRod.e.Bush2Vhcl, &R.StrRod.e.Bush2Vhcl,
                                      &L.TrlArm.e.Bush2Vhcl, &R.TrlArm.e.Bush2Vhcl, &L.StbLink.Bush,
                                      &R.StbLink.Bush};
    return i >= 0 && i < nBushings ? all[i] : nullptr;
}

void fillPtrTables(tSuspMBSModel *m, int useLEIF)
{
    for (int s = 0; s < 2; s++)
        forEachCoord(m->S[s], (useLEIF ? kRowsLEIF : kRowsMV)[s], [&](int row, double *q, double *qp, double *qpp) {
            m->ax.qPtr[row] = q;
            m->ax.qpPtr[row] = qp;
            m->ax.qppPtr[row] = qpp;
        });
}

Model *tableOf(tSuspMBSModel *m, int useLEIF, Work **work)
{
    return axleTableOf(useLEIF ? m->EqLEIF : m->EqMV, work);
}

const int kMV2LEIF[nDOF] = {0,  1, 2,  20, 21, 19, 3,  4,  5,  36, 37, 35, 7,  8,  6,  23, 24, 22, 10,
                            11, 9, 26, 27, 25, 12, 28, 14, 15, 13, 30, 31, 29, 18, 34, 17, 16, 33, 32};

// The kind's equation sets behind its C entry points.
void jacobian(AxleEq &e, tSuspMBSModel &r)
{
    build::leifJacobian(e, r.ax, r.S, kRowsLEIF, nDOF);
}
using EqOps = mbt::AxleEqOps<tSuspMBSModel, AxleEq, nDOF, makeTables, kin, jacobian>;

} // namespace vq::fourlink

VQ_AXLE_EQ_DEFINE(FourLink, vq::fourlink::EqOps)
