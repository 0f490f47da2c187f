// McPhersonEq.cpp — the McPherson axle's two equation sets as tables on the multibody evaluator:
// per side the carrier free on the vehicle frame with the wheel fixed to it (toe, camber), the
// damper sliding along its axis, the wishbone and the tie rod turning about their joints on the
// carrier, the stabilizer bar half turning about y on the vehicle and its link on the bar; the rack
// moves as its input says. Loads are the wheel wrench, the plunger, spring and damper, the ten
// bushings and the bar torque. The explicit set writes the whole lower triangle in MV order and
// solves four independent blocks by LDL^T; the LEIF set writes the pattern's cells in its own
// order, adds the bushings' Jacobian and solves by LDL^T in its elimination order, without fill.
#include "McPhersonEq.h"

#include "McPhersonBuild.h"

#include <cstring>

using namespace vq::mbt;

namespace vq::mcpherson {

namespace build {

SideFrames buildSide(Eq &e, tSide &d, linkaxle::tSide &c, const double *barTrq, const Rows &rw, const SideEnv &env,
                     int s)
{
    Model &m = e.m;
    const bool leif = e.leif;
    static const double yAxis[3] = {0, 1, 0};
    SideFrames fr{};
    forEachCoord(d, rw, [&](int row, double *q, double *qp, double *qpp) { addCoord(m, row, {q, qp, qpp}); });

    // The carrier: three translations along the vehicle's axes, then Rz Rx Ry.
    const int cAxes[3] = {2, 0, 1}, cRows[3] = {rw.rz, rw.rx, rw.ry};
    const int C = fr.C = frameFree(m, d.Vhcl2Carrier, rw.t, 3, cAxes, cRows, rotOut(d.WC.TrBdy2Vhcl));
    FrameOut wo = rotOut(c.Whl.TrBdy2Vhcl);
    wo.t_0 = c.Whl.t;
    const int W = fr.W = frameFixed(m, C, d.Carrier2Wheel, c.Whl.TrW2C, wo);
    // The damper slides along its axis with the carrier's orientation. The LEIF set takes the
    // axis as the second column of the damper frame T and the damper's axes as C T T^T.
    int D;
    if (leif) {
        const int FT = frameFixed(m, C, d.Carrier2Damper, d.Damp.TrDamp2Bdy);
        FrameDef slide;
        slide.kind = JointKind::General;
        slide.parent = FT;
        slide.nTrans = 1;
        slide.nOwn = 1;
        slide.coord[0] = rw.damp;
        memcpy(slide.transAxis, yAxis, sizeof yAxis);
        const int Ds = addFrame(m, slide);
        D = frameFixed(m, Ds, nullptr, e.TrBdy2Damp[s], rotOut(d.Damp.TrBdy2Vhcl));
    } else {
        FrameDef slide;
        slide.kind = JointKind::General;
        slide.parent = C;
        slide.jointPos = d.Carrier2Damper;
        slide.nTrans = 1;
        slide.nOwn = 1;
        slide.coord[0] = rw.damp;
        memcpy(slide.transAxis, d.Damp.eAxis, sizeof slide.transAxis);
        slide.out = rotOut(d.Damp.TrBdy2Vhcl);
        D = addFrame(m, slide);
    }
    fr.D = D;
    const int wAxes[3] = {2, 1, 0}, wRows[3] = {rw.wz, rw.wy, rw.wx};
    const int Wb = fr.Wb =
        frameGeneral(m, C, d.Carrier2Wishbn, d.Wishbn2Carrier, 3, wAxes, wRows, rotOut(d.Wshb.TrBdy2Vhcl));
    const int sAxes[2] = {2, 0}, sRows[2] = {rw.sz, rw.sx};
    const int S = fr.S =
        frameGeneral(m, C, d.Carrier2StrRod, d.StrRod2Carrier, 2, sAxes, sRows, rotOut(d.StrRod.TrBdy2Vhcl));
    const int bAxes[1] = {1}, bRows[1] = {rw.bar};
    const int B = fr.B =
        frameGeneral(m, env.barParent, d.Vhcl2StabiBar, nullptr, 1, bAxes, bRows, rotOut(d.StbBar.TrBdy2Vhcl));
    const int lAxes[2] = {1, 0}, lRows[2] = {rw.ly, rw.lx};
    const int L = fr.L =
        frameGeneral(m, B, d.StBar2StLink, d.StLink2StBar, 2, lAxes, lRows, rotOut(d.StbLink.TrBdy2Vhcl));

    mass(m, C, &d.Carrier, Inertia::Diagonal, leif);
    mass(m, W, &c.Wheel, Inertia::DiagonalNoIyy, leif);
    mass(m, D, &d.Damper, Inertia::Diagonal, leif);
    mass(m, Wb, &d.WishLow, Inertia::Diagonal, leif);
    mass(m, S, &d.SteerRod, Inertia::Diagonal, leif);
    // On the vehicle the half turns about its own centre of mass: only its I_yy enters.
    if (env.barBody)
        mass(m, B, &d.StabiBar, Inertia::Diagonal, leif);
    else
        mass(m, B, &d.StabiBar, Inertia::IyyOnly, leif, false);
    mass(m, L, &d.StabiLink, Inertia::Diagonal, leif);

    PointDef ball;
    ball.name = sideName("WCL.tWishbn", "WCR.tWishbn", s);
    ball.frame = C;
    ball.offset = d.Carrier2Wishbn;
    ball.pos = d.WC.tWishbn;
    addPoint(m, ball);
    point(m, sideName("Wheel2PlungL", "Wheel2PlungR", s), W, c.Wheel2Plung);
    point(m, sideName("Carrier2StLinkL", "Carrier2StLinkR", s), C, d.Carrier2StLink);
    point(m, sideName("SpringFrc2WCL", "SpringFrc2WCR", s), C, c.Carrier2Spring, false);
    point(m, sideName("SpringFrc2DampL", "SpringFrc2DampR", s), D, d.SpringFrc2Damp, false);
    // The damper's ends move: its substeps and the implicit set's Jacobian take its length's rate.
    point(m, sideName("DampFrc2WCL", "DampFrc2WCR", s), C, c.Carrier2Damper);
    point(m, sideName("DampFrc2DampL", "DampFrc2DampR", s), D, d.DampFrc2Damp);
    point(m, sideName("DampL2Vhcl", "DampR2Vhcl", s), D, d.Damp2Vhcl);
    point(m, sideName("Wishbn2VhclFL", "Wishbn2VhclFR", s), Wb, d.Wishbn2VhclF);
    point(m, sideName("Wishbn2VhclRL", "Wishbn2VhclRR", s), Wb, d.Wishbn2VhclR);
    point(m, sideName("StrRod2StrRackL", "StrRod2StrRackR", s), S, d.StrRod2StrRack);
    point(m, sideName("StLink2CarrierL", "StLink2CarrierR", s), L, d.StLink2Carrier);
    if (env.wishOther != Ground) {
        point(m, sideName("Sub2WishFL", "Sub2WishFR", s), env.wishOther, d.Vhcl2WishF);
        point(m, sideName("Sub2WishRL", "Sub2WishRR", s), env.wishOther, d.Vhcl2WishR);
    }

    // Loads. The wheel's vertical force is not taken by the explicit set (it stays 0 anyway).
    addLoad(m, forceOf(W, nullptr, Ground, &c.Whl.Frc[0], &c.Whl.Frc[1], leif ? &c.Whl.Frc[2] : nullptr));
    addLoad(m, torqueOn(C, Ground, c.Whl.Trq));
    addLoad(m, forceOf(W, c.Wheel2Plung.xtof, Ground, nullptr, nullptr, &c.Plung.Frc2Wheel));
    const double *sv[3] = {&c.SpringFrc2WC[0], &c.SpringFrc2WC[1], &c.SpringFrc2WC[2]};
    const double *dv[3] = {&c.DamperFrc2WC[0], &c.DamperFrc2WC[1], &c.DamperFrc2WC[2]};
    addLoad(m, forcePair(C, c.Carrier2Spring.xtof, D, d.SpringFrc2Damp.xtof, Ground, sv));
    addLoad(m, forcePair(C, c.Carrier2Damper.xtof, D, d.DampFrc2Damp.xtof, Ground, dv));
    // A bushing acts on its second body and the opposite on its first; the share on the vehicle
    // and on a rack without coordinates is dropped.
    bushingLoads(m, leif, d.Bush2Damp, Ground, D, d.Damp2Vhcl.xtof, +1);
    bushingLoads(m, leif, d.Wshb.BushF2Vhcl, Wb, Wb, d.Wishbn2VhclF.xtof, -1);
    bushingLoads(m, leif, d.Wshb.BushR2Vhcl, Wb, Wb, d.Wishbn2VhclR.xtof, -1);
    if (env.wishOther != Ground) {
        bushingLoads(m, leif, d.Wshb.BushF2Vhcl, Wb, env.wishOther, d.Vhcl2WishF.xtof, +1);
        bushingLoads(m, leif, d.Wshb.BushR2Vhcl, Wb, env.wishOther, d.Vhcl2WishR.xtof, +1);
    }
    bushingLoads(m, leif, d.StrRod.Bush2StrRack, S, S, d.StrRod2StrRack.xtof, -1);
    if (env.rack != Ground)
        bushingLoads(m, leif, d.StrRod.Bush2StrRack, S, env.rack, d.StrRack2StrRod.xtof, +1);
    bushingLoads(m, leif, d.StbLink.Bush2WC, L, C, d.Carrier2StLink.xtof, +1);
    bushingLoads(m, leif, d.StbLink.Bush2WC, L, L, d.StLink2Carrier.xtof, -1);
    addLoad(m, torqueOf(B, env.barTorqueAxes, nullptr, barTrq, nullptr));
    m.load[m.nLoads - 1].sign = s == 0 ? 1 : -1;

    freeBodyZeros(m, rw.t, rw.rz);

    if (leif) {
        spring(m, d.Bush2Damp, Ground, d.Vhcl2Damp.xtof, D, d.Damp2Vhcl.xtof);
        spring(m, d.Wshb.BushF2Vhcl, Wb, d.Wishbn2VhclF.xtof, env.wishOther, d.Vhcl2WishF.xtof);
        spring(m, d.Wshb.BushR2Vhcl, Wb, d.Wishbn2VhclR.xtof, env.wishOther, d.Vhcl2WishR.xtof);
        spring(m, d.StbLink.Bush2WC, L, d.StLink2Carrier.xtof, C, d.Carrier2StLink.xtof);
    }
    return fr;
}

void rackPoints(Eq &e, tSide S[2], const int rod[2], int rack)
{
    for (int s = 0; s < 2; s++) {
        tSide &d = S[s];
        point(e.m, sideName("StrRack2StrRodL", "StrRack2StrRodR", s), rack, d.StrRack2StrRod);
        if (e.leif)
            spring(e.m, d.StrRod.Bush2StrRack, rod[s], d.StrRod2StrRack.xtof, rack, d.StrRack2StrRod.xtof);
    }
}

void inputs(Eq &e, const double *rackBase, double t_y, double v_y, double a_y, const tSide S[2])
{
    e.rackPos[0] = rackBase[0];
    e.rackPos[1] = rackBase[1] + t_y;
    e.rackPos[2] = rackBase[2];
    e.rackVel[1] = v_y;
    e.rackAcc[1] = a_y;
    if (e.leif)
        for (int s = 0; s < 2; s++)
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    e.TrBdy2Damp[s][i][j] = S[s].Damp.TrDamp2Bdy[j][i];
}

} // namespace build

namespace {

using build::Eq;
using build::Rows;

constexpr Rows kRowsMV[2] = {{{0, 1, 2}, 5, 3, 4, 14, 13, 12, 18, 21, 20, 24, 27, 26},
                             {{6, 7, 8}, 11, 9, 10, 17, 16, 15, 19, 23, 22, 25, 29, 28}};
constexpr Rows kRowsLEIF[2] = {{{1, 2, 3}, 16, 17, 18, 8, 9, 10, 0, 11, 12, 15, 13, 14},
                               {{5, 6, 7}, 27, 28, 29, 19, 20, 21, 4, 22, 23, 26, 24, 25}};

// The explicit set's blocks: each axle (carrier first), then each stabilizer.
constexpr int kOrderMV[nDOF] = {0, 1,  2,  3,  4,  5,  12, 13, 14, 18, 20, 21, 6,  7,  8,
                                9, 10, 11, 15, 16, 17, 19, 22, 23, 24, 26, 27, 25, 28, 29};
// The LEIF set's elimination: every leaf group first, the carriers last, left before right.
constexpr int kOrderLEIF[nDOF] = {0,  4,  11, 12, 22, 23, 8,  9,  10, 13, 14, 15, 19, 20, 21,
                                  24, 25, 26, 1,  2,  3,  16, 17, 18, 5,  6,  7,  27, 28, 29};

void makeTables(Eq &e, tSuspMBSModel &r)
{
    Model &m = e.m;
    const bool leif = e.leif;
    // Both sets are symmetric: LDL^T. In the LEIF set's elimination order it keeps the pattern
    // without fill, as a Crout LU there would, at half the products (U = D^-1 L^T); its last step
    // divides by the pivot.
    setupTable(m, leif ? "McPherson LEIF" : "McPherson MV", leif, r.ax.A, r.ax.B, nDOF, leif ? kOrderLEIF : kOrderMV,
               Solver::LDLt, leif);
    int rod[2] = {0, 0};
    for (int s = 0; s < 2; s++)
        rod[s] = build::buildSide(e, r.S[s], r.ax.S[s], &r.ax.StabiBarTrq_y, (leif ? kRowsLEIF : kRowsMV)[s], {}, s).S;
    // The rack, shared by both tie rods: its travel along y is the steering's input.
    FrameDef rack;
    rack.kind = JointKind::Prescribed;
    rack.parent = Ground;
    rack.pres.s = e.rackPos;
    rack.pres.v = e.rackVel;
    rack.pres.a = e.rackAcc;
    rack.out = build::rotOut(r.StrRack.TrBdy2Vhcl);
    build::rackPoints(e, r.S, rod, addFrame(m, rack));
}

void kin(Eq &e, tSuspMBSModel &r)
{
    build::inputs(e, r.Vhcl2StrRack, r.StrRack.t_y, r.StrRack.v_y, r.StrRack.a_y, r.S);
    kinematics(e.m, e.w);
    for (tSide &d : r.S)
        for (tBdyPoint *p : {&d.Vhcl2Damp, &d.Vhcl2WishF, &d.Vhcl2WishR}) {
            memcpy(p->t, p->xtof, sizeof p->t);
            if (e.leif)
                memset(p->v, 0, sizeof p->v);
        }
    if (!e.leif)
        for (int k = 0; k < 3; k++)
            r.ax.VhclTrBdy2Vhcl[k][k] = 1;
}

// The LEIF set's springs with the rack at its present travel.
void jacobian(build::Eq &e, tSuspMBSModel &r)
{
    build::jacobian(e, r.ax, r.Vhcl2StrRack, r.StrRack.t_y, r.StrRack.v_y, r.StrRack.a_y, r.S, nDOF);
}

// The kind's equation sets behind its C entry points.
using EqOps = AxleEqOps<tSuspMBSModel, build::Eq, nDOF, makeTables, kin, jacobian>;

} // namespace

tBushing *bushingAt(tSuspMBSModel *m, int i)
{
    tSide &L = m->S[0], &R = m->S[1];
    tBushing *const all[nBushings] = {
        &L.Bush2Damp,       &R.Bush2Damp,           &L.Wshb.BushF2Vhcl,     &L.Wshb.BushR2Vhcl, &R.Wshb.BushF2Vhcl,
        &R.Wshb.BushR2Vhcl, &L.StrRod.Bush2StrRack, &R.StrRod.Bush2StrRack, &L.StbLink.Bush2WC, &R.StbLink.Bush2WC};
    return i >= 0 && i < nBushings ? all[i] : nullptr;
}

void fillPtrTables(tSuspMBSModel *m, int useLEIF)
{
    for (int s = 0; s < 2; s++)
        build::forEachCoord(m->S[s], (useLEIF ? kRowsLEIF : kRowsMV)[s],
                            [&](int row, double *q, double *qp, double *qpp) {
                                m->ax.qPtr[row] = q;
                                m->ax.qpPtr[row] = qp;
                                m->ax.qppPtr[row] = qpp;
                            });
}

Model *tableOf(tSuspMBSModel *m, int useLEIF, Work **work)
{
    return axleTableOf(useLEIF ? m->EqLEIF : m->EqMV, work);
}

const int kMV2LEIF[nDOF] = {1,  2,  3,  17, 18, 16, 5,  6,  7,  28, 29, 27, 10, 9,  8,
                            21, 20, 19, 0,  4,  12, 11, 23, 22, 15, 26, 14, 13, 25, 24};

} // namespace vq::mcpherson

VQ_AXLE_EQ_DEFINE(McPherson, vq::mcpherson::EqOps)
