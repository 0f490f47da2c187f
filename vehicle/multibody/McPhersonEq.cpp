// McPhersonEq.cpp — the McPherson axle's two equation sets as tables on the multibody evaluator:
// per side the carrier free on the vehicle frame with the wheel fixed to it (toe, camber), the
// damper sliding along its axis, the wishbone and the tie rod turning about their joints on the
// carrier, the stabilizer bar half turning about y on the vehicle and its link on the bar; the rack
// moves as its input says. Loads are the wheel wrench, the plunger, spring and damper, the ten
// bushings and the bar torque. The explicit set writes the whole lower triangle in MV order and
// solves four independent blocks by LDL^T; the LEIF set writes the pattern's cells in its own
// order, adds the bushings' Jacobian and solves by Crout LU in its elimination order.
#include "McPhersonEq.h"

#include "AxleBuild.h"
#include "MBTree.h"

#include <cstring>

using namespace vq::mbt;

namespace vq::mcpherson {

namespace {

// A side's coordinate rows in one set's order.
struct Rows {
    int t[3];
    int rz, rx, ry;          // carrier angles in their order of application z, x, y
    int wz, wy, wx;          // wishbone z, y, x
    int damp;
    int sz, sx;              // tie rod z, x
    int bar;
    int ly, lx;              // link y, x
};

constexpr Rows kRowsMV[2] = {{{0, 1, 2}, 5, 3, 4, 14, 13, 12, 18, 21, 20, 24, 27, 26},
                             {{6, 7, 8}, 11, 9, 10, 17, 16, 15, 19, 23, 22, 25, 29, 28}};
constexpr Rows kRowsLEIF[2] = {{{1, 2, 3}, 16, 17, 18, 8, 9, 10, 0, 11, 12, 15, 13, 14},
                               {{5, 6, 7}, 27, 28, 29, 19, 20, 21, 4, 22, 23, 26, 24, 25}};

// The explicit set's blocks: each axle (carrier first), then each stabilizer.
constexpr int kOrderMV[nDOF] = {0, 1, 2, 3, 4, 5, 12, 13, 14, 18, 20, 21, 6, 7, 8, 9, 10, 11,
                                15, 16, 17, 19, 22, 23, 24, 26, 27, 25, 28, 29};
// The LEIF set's elimination: every leaf group first, the carriers last, left before right.
constexpr int kOrderLEIF[nDOF] = {0, 4, 11, 12, 22, 23, 8, 9, 10, 13, 14, 15, 19, 20, 21,
                                  24, 25, 26, 1, 2, 3, 16, 17, 18, 5, 6, 7, 27, 28, 29};

// Every coordinate of a side with its row, rate and acceleration.
template <class F> void forEachCoord(tSide &d, const Rows &rw, F put)
{
    const int rr[3] = {rw.rx, rw.ry, rw.rz}, wr[3] = {rw.wx, rw.wy, rw.wz};
    for (int k = 0; k < 3; k++) {
        put(rw.t[k], &d.WC.t[k], &d.WC.v[k], &d.WC.a[k]);
        put(rr[k], &d.WC.r_zxy[k], &d.WC.rv_zxy[k], &d.WC.ra_zxy[k]);
        put(wr[k], &d.Wshb.r_zyx[k], &d.Wshb.rv_zyx[k], &d.Wshb.ra_zyx[k]);
    }
    put(rw.damp, &d.Damp.t, &d.Damp.v, &d.Damp.a);
    put(rw.sx, &d.StrRod.r_zx.x, &d.StrRod.rv_zx.x, &d.StrRod.ra_zx.x);
    put(rw.sz, &d.StrRod.r_zx.z, &d.StrRod.rv_zx.z, &d.StrRod.ra_zx.z);
    put(rw.bar, &d.StbBar.r_y, &d.StbBar.rv_y, &d.StbBar.ra_y);
    put(rw.lx, &d.StbLink.r_yx.x, &d.StbLink.rv_yx.x, &d.StbLink.ra_yx.x);
    put(rw.ly, &d.StbLink.r_yx.y, &d.StbLink.rv_yx.y, &d.StbLink.ra_yx.y);
}

// One set's table and workspace, with the rack's prescribed motion and the damper frames' inverse
// that the kinematics refresh before each pass.
struct Eq : AxleEq {
    double rackPos[3] = {}, rackVel[3] = {}, rackAcc[3] = {};
    double TrBdy2Damp[2][3][3] = {};
};

void build(Eq &e, tSuspMBSModel &r)
{
    Model &m = e.m;
    const bool leif = e.leif;
    m.name = leif ? "McPherson LEIF" : "McPherson MV";
    m.heading = "susp:";
    m.A = r.A;
    m.B = r.B;
    m.stride = nDOF;
    m.store = leif ? Store::PatternOnly : Store::LeadingLower;
    m.solver = leif ? Solver::CroutLU : Solver::LDLt;
    setOrder(m, leif ? kOrderLEIF : kOrderMV, nDOF);
    int rod[2] = {0, 0};
    static const double yAxis[3] = {0, 1, 0};
    for (int s = 0; s < 2; s++) {
        tSide &d = r.S[s];
        const Rows &rw = (leif ? kRowsLEIF : kRowsMV)[s];
        forEachCoord(d, rw, [&](int row, double *q, double *qp, double *qpp) { addCoord(m, row, {q, qp, qpp}); });

        // The carrier: three translations along the vehicle's axes, then Rz Rx Ry.
        const int C = frameCarrier(m, d.Vhcl2Carrier, rw.t, rw.rz, rw.rx, rw.ry, rotOut(d.WC.TrBdy2Vhcl));
        FrameOut wo = rotOut(d.Whl.TrBdy2Vhcl);
        wo.t_0 = d.Whl.t;
        const int W = frameFixed(m, C, d.Carrier2Wheel, d.Whl.TrW2C, wo);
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
        const int wAxes[3] = {2, 1, 0}, wRows[3] = {rw.wz, rw.wy, rw.wx};
        const int Wb = frameGeneral(m, C, d.Carrier2Wishbn, d.Wishbn2Carrier, 3, wAxes, wRows,
                                    rotOut(d.Wshb.TrBdy2Vhcl));
        const int sAxes[2] = {2, 0}, sRows[2] = {rw.sz, rw.sx};
        const int S = rod[s] = frameGeneral(m, C, d.Carrier2StrRod, d.StrRod2Carrier, 2, sAxes, sRows,
                                   rotOut(d.StrRod.TrBdy2Vhcl));
        const int bAxes[1] = {1}, bRows[1] = {rw.bar};
        const int B = frameGeneral(m, Ground, d.Vhcl2StabiBar, nullptr, 1, bAxes, bRows,
                                            rotOut(d.StbBar.TrBdy2Vhcl));
        const int lAxes[2] = {1, 0}, lRows[2] = {rw.ly, rw.lx};
        const int L = frameGeneral(m, B, d.StBar2StLink, d.StLink2StBar, 2, lAxes, lRows,
                                             rotOut(d.StbLink.TrBdy2Vhcl));

        axleMass(m, C, &d.Carrier, Inertia::Diagonal, leif);
        axleMass(m, W, &d.Wheel, Inertia::DiagonalNoIyy, leif);
        axleMass(m, D, &d.Damper, Inertia::Diagonal, leif);
        axleMass(m, Wb, &d.WishLow, Inertia::Diagonal, leif);
        axleMass(m, S, &d.SteerRod, Inertia::Diagonal, leif);
        axleMass(m, B, &d.StabiBar, Inertia::IyyOnly, leif, false);
        axleMass(m, L, &d.StabiLink, Inertia::Diagonal, leif);

        PointDef ball;
        ball.name = sideName("WCL.tWishbn", "WCR.tWishbn", s);
        ball.frame = C;
        ball.offset = d.Carrier2Wishbn;
        ball.pos = d.WC.tWishbn;
        addPoint(m, ball);
        point(m, sideName("Wheel2PlungL", "Wheel2PlungR", s), W, d.Wheel2Plung);
        point(m, sideName("Carrier2StLinkL", "Carrier2StLinkR", s), C, d.Carrier2StLink);
        point(m, sideName("SpringFrc2WCL", "SpringFrc2WCR", s), C, d.SpringFrc2WC, false);
        point(m, sideName("DampFrc2WCL", "DampFrc2WCR", s), C, d.DampFrc2WC, false);
        point(m, sideName("SpringFrc2DampL", "SpringFrc2DampR", s), D, d.SpringFrc2Damp, false);
        point(m, sideName("DampFrc2DampL", "DampFrc2DampR", s), D, d.DampFrc2Damp, false);
        point(m, sideName("DampL2Vhcl", "DampR2Vhcl", s), D, d.Damp2Vhcl);
        point(m, sideName("Wishbn2VhclFL", "Wishbn2VhclFR", s), Wb, d.Wishbn2VhclF);
        point(m, sideName("Wishbn2VhclRL", "Wishbn2VhclRR", s), Wb, d.Wishbn2VhclR);
        point(m, sideName("StrRod2StrRackL", "StrRod2StrRackR", s), S, d.StrRod2StrRack);
        point(m, sideName("StLink2CarrierL", "StLink2CarrierR", s), L, d.StLink2Carrier);

        // Loads. The wheel's vertical force is not taken by the explicit set (it stays 0 anyway).
        addLoad(m, forceOf(W, nullptr, Ground, &d.Whl.Frc[0], &d.Whl.Frc[1], leif ? &d.Whl.Frc[2] : nullptr));
        addLoad(m, torqueOn(C, Ground, d.Whl.Trq));
        addLoad(m, forceOf(W, d.Wheel2Plung.xtof, Ground, nullptr, nullptr, &d.Plung.Frc2Wheel));
        const double *sv[3] = {&d.SpringFrc[0], &d.SpringFrc[1], &d.SpringFrc[2]};
        const double *dv[3] = {&d.DamperFrc[0], &d.DamperFrc[1], &d.DamperFrc[2]};
        addLoad(m, forcePair(C, d.SpringFrc2WC.xtof, D, d.SpringFrc2Damp.xtof, Ground, sv));
        addLoad(m, forcePair(C, d.DampFrc2WC.xtof, D, d.DampFrc2Damp.xtof, Ground, dv));
        // A bushing acts on its second body and the opposite on its first; the share on the vehicle
        // and on the rack (no bodies here) is dropped.
        bushingLoads(m, leif, d.Bush2Damp, Ground, D, d.Damp2Vhcl.xtof, +1);
        bushingLoads(m, leif, d.Wshb.BushF2Vhcl, Wb, Wb, d.Wishbn2VhclF.xtof, -1);
        bushingLoads(m, leif, d.Wshb.BushR2Vhcl, Wb, Wb, d.Wishbn2VhclR.xtof, -1);
        bushingLoads(m, leif, d.StrRod.Bush2StrRack, S, S, d.StrRod2StrRack.xtof, -1);
        bushingLoads(m, leif, d.StbLink.Bush2WC, L, C, d.Carrier2StLink.xtof, +1);
        bushingLoads(m, leif, d.StbLink.Bush2WC, L, L, d.StLink2Carrier.xtof, -1);
        addLoad(m, torqueOf(B, Ground, nullptr, &r.StabiBarTrq_y, nullptr));
        m.load[m.nLoads - 1].sign = s == 0 ? 1 : -1;

        // The carrier's translations do not couple, and its first angle (about the vehicle's z)
        // moves nothing along z.
        addZero(m, rw.t[1], rw.t[0]);
        addZero(m, rw.t[2], rw.t[0]);
        addZero(m, rw.t[2], rw.t[1]);
        addZero(m, rw.rz, rw.t[2]);

        if (leif) {
            bushingSpring(m, d.Bush2Damp, Ground, d.Vhcl2Damp.xtof, D, d.Damp2Vhcl.xtof);
            bushingSpring(m, d.Wshb.BushF2Vhcl, Wb, d.Wishbn2VhclF.xtof, Ground, d.Vhcl2WishF.xtof);
            bushingSpring(m, d.Wshb.BushR2Vhcl, Wb, d.Wishbn2VhclR.xtof, Ground, d.Vhcl2WishR.xtof);
            bushingSpring(m, d.StbLink.Bush2WC, L, d.StLink2Carrier.xtof, C, d.Carrier2StLink.xtof);
        }
    }
    // The rack, shared by both tie rods: its travel along y is the steering's input.
    FrameDef rack;
    rack.kind = JointKind::Prescribed;
    rack.parent = Ground;
    rack.pres.s = e.rackPos;
    rack.pres.v = e.rackVel;
    rack.pres.a = e.rackAcc;
    rack.out = rotOut(r.StrRack.TrBdy2Vhcl);
    const int R = addFrame(m, rack);
    for (int s = 0; s < 2; s++) {
        tSide &d = r.S[s];
        point(m, sideName("StrRack2StrRodL", "StrRack2StrRodR", s), R, d.StrRack2StrRod);
        if (leif)
            bushingSpring(m, d.StrRod.Bush2StrRack, rod[s], d.StrRod2StrRack.xtof, R, d.StrRack2StrRod.xtof);
    }
}

// The rack's motion and the damper frames' inverse from the record, before any pass.
void inputs(Eq &e, tSuspMBSModel &r)
{
    e.rackPos[0] = r.Vhcl2StrRack[0];
    e.rackPos[1] = r.Vhcl2StrRack[1] + r.StrRack.t_y;
    e.rackPos[2] = r.Vhcl2StrRack[2];
    e.rackVel[1] = r.StrRack.v_y;
    e.rackAcc[1] = r.StrRack.a_y;
    if (e.leif)
        for (int s = 0; s < 2; s++)
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    e.TrBdy2Damp[s][i][j] = r.S[s].Damp.TrDamp2Bdy[j][i];
}

void kin(Eq &e, tSuspMBSModel &r)
{
    inputs(e, r);
    kinematics(e.m, e.w);
    for (tSide &d : r.S)
        for (tBdyPoint *p : {&d.Vhcl2Damp, &d.Vhcl2WishF, &d.Vhcl2WishR}) {
            memcpy(p->t, p->xtof, sizeof p->t);
            if (e.leif)
                memset(p->v, 0, sizeof p->v);
        }
    if (!e.leif)
        for (int k = 0; k < 3; k++)
            r.VhclTrBdy2Vhcl[k][k] = 1;
}

Eq *eqOf(void *handle)
{
    return static_cast<Eq *>(handle);
}

} // namespace

tBushing *bushingAt(tSuspMBSModel *m, int i)
{
    tSide &L = m->S[0], &R = m->S[1];
    tBushing *const all[nBushings] = {&L.Bush2Damp,          &R.Bush2Damp,          &L.Wshb.BushF2Vhcl,
                                      &L.Wshb.BushR2Vhcl,    &R.Wshb.BushF2Vhcl,    &R.Wshb.BushR2Vhcl,
                                      &L.StrRod.Bush2StrRack, &R.StrRod.Bush2StrRack, &L.StbLink.Bush2WC,
                                      &R.StbLink.Bush2WC};
    return i >= 0 && i < nBushings ? all[i] : nullptr;
}

void fillPtrTables(tSuspMBSModel *m, int useLEIF)
{
    for (int s = 0; s < 2; s++)
        forEachCoord(m->S[s], (useLEIF ? kRowsLEIF : kRowsMV)[s], [&](int row, double *q, double *qp, double *qpp) {
            m->qPtr[row] = q;
            m->qpPtr[row] = qp;
            m->qppPtr[row] = qpp;
        });
}

Model *tableOf(tSuspMBSModel *m, int useLEIF, Work **work)
{
    Eq *e = eqOf(useLEIF ? m->EqLEIF : m->EqMV);
    if (work != nullptr)
        *work = e != nullptr ? &e->w : nullptr;
    return e != nullptr ? &e->m : nullptr;
}

const int kMV2LEIF[nDOF] = {1, 2, 3, 17, 18, 16, 5, 6, 7, 28, 29, 27, 10, 9, 8,
                            21, 20, 19, 0, 4, 12, 11, 23, 22, 15, 26, 14, 13, 25, 24};

} // namespace vq::mcpherson

using vq::mcpherson::Eq;
using vq::mcpherson::tSuspMBSModel;

extern "C" {

int Susp_McPherson_Eq_New(tSuspMBSModel *model, int useLEIF)
{
    return makeAxleEq<Eq>(useLEIF ? model->EqLEIF : model->EqMV, useLEIF, *model, vq::mcpherson::build);
}

void Susp_McPherson_Eq_Delete(tSuspMBSModel *model)
{
    delete vq::mcpherson::eqOf(model->EqMV);
    delete vq::mcpherson::eqOf(model->EqLEIF);
    model->EqMV = model->EqLEIF = nullptr;
}

void Susp_McPherson_MV_Kin_Calc(tSuspMBSModel *model)
{
    if (Eq *e = vq::mcpherson::eqOf(model->EqMV))
        vq::mcpherson::kin(*e, *model);
}

void Susp_McPherson_MV_Dyn_Calc(tSuspMBSModel *model)
{
    if (Eq *e = vq::mcpherson::eqOf(model->EqMV))
        dynamics(e->m, e->w);
}

void Susp_McPherson_MV_Fr1_Tr2Fr0_Calc(void) {}

int Susp_McPherson_Log_AnB(const char *label, tSuspMBSModel *model)
{
    Eq *e = vq::mcpherson::eqOf(model->EqMV);
    return e != nullptr ? logAnB(e->m, label) : 0;
}

void Susp_McPherson_LEIF_MS_Kin_Calc(tSuspMBSModel *model)
{
    if (Eq *e = vq::mcpherson::eqOf(model->EqLEIF))
        vq::mcpherson::kin(*e, *model);
}

void Susp_McPherson_LEIF_MS_Dyn_Calc(tSuspMBSModel *model, double dt, double c)
{
    if (Eq *e = vq::mcpherson::eqOf(model->EqLEIF))
        leifDynamics(*e, dt, c, model->JacQ, model->JacQp, vq::mcpherson::nDOF);
}

void Susp_McPherson_LEIF_MS_Jacobi_Calc(tSuspMBSModel *model)
{
    if (Eq *e = vq::mcpherson::eqOf(model->EqLEIF)) {
        vq::mcpherson::inputs(*e, *model);
        springJacobian(e->m, model->JacQ, model->JacQp, vq::mcpherson::nDOF);
    }
}

void Susp_McPherson_LEIF_MS_Fr1_Tr2Fr0_Calc(void) {}

int Susp_McPherson_LEIF_Log_AnB(const char *label, tSuspMBSModel *model)
{
    Eq *e = vq::mcpherson::eqOf(model->EqLEIF);
    return e != nullptr ? logAnB(e->m, label) : 0;
}

} // extern "C"
