// DoubleWishboneExtendEq.cpp — the DoubleWishboneExtend axle's two equation sets as tables on the
// multibody evaluator: four trees. The subframe is free on the vehicle frame (Rz Ry Rx) with the
// stabilizer halves turning about its y axis and their links on them; the steering box is free but
// for its turn about y (Rz Rx), and the rack slides in it as the steering says; each carrier is
// free with DoubleWishbone's side on it. Loads are DoubleWishbone's, the lower wishbones' bushings
// acting on the subframe and the tie rods' on the rack too, the four subframe mounts and the two
// steering-box mounts. The explicit set writes the whole lower triangle in index order and solves
// the four trees by LDL^T; the LEIF set writes the pattern's cells in its own order, adds the
// bushings' Jacobian and solves by Crout LU with the outer bodies first, which fills only between
// the two carriers, dividing by the last pivot.
#include "DoubleWishboneExtendEq.h"

#include "AxleBuild.h"
#include "MBTree.h"

#include <cstring>

using namespace vq::mbt;

namespace vq::doublewishboneext {

using doublewishbone::Rows;

const Rows kRowsMV[2] = {{{6, 7, 8}, 11, 9, 10, {20, 19, 18}, {26, 25, 24}, 31, 30, 39, 42, 41},
                         {{12, 13, 14}, 17, 15, 16, {23, 22, 21}, {29, 28, 27}, 33, 32, 40, 44, 43}};
const Rows kRowsLEIF[2] = {{{0, 1, 2}, 23, 24, 25, {12, 13, 14}, {15, 16, 17}, 18, 19, 22, 20, 21},
                           {{3, 4, 5}, 37, 38, 39, {26, 27, 28}, {29, 30, 31}, 32, 33, 36, 34, 35}};
const RootRows kSubMV = {{0, 1, 2}, {5, 4, 3}}, kSubLEIF = {{9, 10, 11}, {42, 43, 44}};
const RootRows kBoxMV = {{34, 35, 36}, {38, 37, -1}}, kBoxLEIF = {{6, 7, 8}, {40, 41, -1}};

namespace {

// The explicit set's trees, each in ascending rows: subframe with the stabilizer, left carrier,
// right carrier, steering box.
constexpr int kOrderMV[nDOF] = {0,  1,  2,  3,  4,  5,  39, 40, 41, 42, 43, 44, 6,  7,  8,
                                9,  10, 11, 18, 19, 20, 24, 25, 26, 30, 31, 12, 13, 14, 15,
                                16, 17, 21, 22, 23, 27, 28, 29, 32, 33, 34, 35, 36, 37, 38};
// The LEIF set's elimination: the upper wishbones, the tie rods, each lower wishbone with its
// stabilizer link and half, then the box, the carriers and the subframe.
constexpr int kOrderLEIF[nDOF] = {15, 16, 17, 29, 30, 31, 18, 19, 32, 33, 12, 13, 14, 20, 21,
                                  22, 26, 27, 28, 34, 35, 36, 6,  7,  8,  40, 41, 0,  1,  2,
                                  23, 24, 25, 3,  4,  5,  37, 38, 39, 9,  10, 11, 42, 43, 44};

template <class F> void forEachRootCoord(tSuspMBSModel &r, bool leif, F put)
{
    subframeBoxCoords(r.Sub, r.Box, leif ? kSubLEIF : kSubMV, leif ? kBoxLEIF : kBoxMV, put);
}

// A root's translations do not couple, and its first angle (about the vehicle's z) moves nothing
// along z.
void zerosOfRoot(Model &m, const RootRows &rw)
{
    freeBodyZeros(m, rw.t, rw.r[0]);
}

void build(AxleEq &e, tSuspMBSModel &r)
{
    Model &m = e.m;
    const bool leif = e.leif;
    doublewishbone::tSuspMBSModel &dw = *r.dw;
    // Both sets are symmetric positive definite: LDL^T on the fill pattern is Crout's factor with
    // U read as D^-1 L^T, at half the updates, which the 45 coordinates' dense tail makes count.
    setupTable(m, leif ? "DoubleWishboneExtend LEIF" : "DoubleWishboneExtend MV", leif, dw.ax.A, dw.ax.B, nDOF,
               leif ? kOrderLEIF : kOrderMV, Solver::LDLt, leif);
    forEachRootCoord(r, leif, [&](int row, double *q, double *qp, double *qpp) { addCoord(m, row, {q, qp, qpp}); });
    const RootRows &sf = leif ? kSubLEIF : kSubMV, &bx = leif ? kBoxLEIF : kBoxMV;
    const int sAxes[3] = {2, 1, 0}, bAxes[2] = {2, 0};
    const int Sf = frameFree(m, r.Vhcl2Sub, sf.t, 3, sAxes, sf.r, rotOut(r.Sub.TrBdy2Vhcl));
    const int Box = frameFree(m, r.Vhcl2StrBox, bx.t, 2, bAxes, bx.r, rotOut(r.Box.TrBdy2Vhcl));
    const int Rack = doublewishbone::addRack(m, dw, Box, r.Box.StrBox2StrRack);
    axleMass(m, Sf, &r.Sub.Body, Inertia::Diagonal, leif);
    axleMass(m, Box, &r.Box.Body, Inertia::Diagonal, leif);
    axleMass(m, Rack, &dw.Rack.Body, Inertia::Diagonal, leif);
    point(m, "SubFL2Vhcl", Sf, r.SubFL2Vhcl);
    point(m, "SubRL2Vhcl", Sf, r.SubRL2Vhcl);
    point(m, "SubFR2Vhcl", Sf, r.SubFR2Vhcl);
    point(m, "SubRR2Vhcl", Sf, r.SubRR2Vhcl);
    point(m, "Sub2StrBoxL", Sf, r.Sub2StrBoxL);
    point(m, "Sub2StrBoxR", Sf, r.Sub2StrBoxR);
    point(m, "StrBox2SubL", Box, r.StrBox2SubL);
    point(m, "StrBox2SubR", Box, r.StrBox2SubR);
    static const char *const wishPt[2][2] = {{"Sub2WishFL", "Sub2WishRL"}, {"Sub2WishFR", "Sub2WishRR"}};
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 2; k++)
            point(m, wishPt[s][k], Sf, r.Sub2Wish[s][k]);

    for (int s = 0; s < 2; s++) {
        doublewishbone::tSide &d = dw.S[s];
        doublewishbone::Mounts mt{Sf, &r.Sub2Wish[s][0], &r.Sub2Wish[s][1], Rack};
        mt.barFrame = Sf;
        mt.barJoint = r.Sub.Sub2StabiBar[s];
        // The explicit set takes the bar torque about the subframe's y, the LEIF set about the
        // vehicle's: the two agree at the design position.
        mt.barTorqueAxes = leif ? Ground : Sf;
        doublewishbone::SideFrames f;
        doublewishbone::addSide(e, dw, s, (leif ? kRowsLEIF : kRowsMV)[s], mt, &f);
        // The reactions of the lower wishbone's bushings on the subframe and of the rod's on the rack.
        bushingLoads(m, leif, d.WshLow.BushF, f.wishLow, Sf, r.Sub2Wish[s][0].xtof, +1);
        bushingLoads(m, leif, d.WshLow.BushR, f.wishLow, Sf, r.Sub2Wish[s][1].xtof, +1);
        bushingLoads(m, leif, d.StrRod.Bush, f.rod, Rack, d.StrRod.Rack2Rod.xtof, +1);
    }

    const struct {
        tBushing *b;
        tBdyPoint *onSub, *other;
        int otherFrame;
    } mounts[6] = {{&r.Sub.BushFL2Vhcl, &r.SubFL2Vhcl, &r.Vhcl2SubFL, Ground},
                   {&r.Sub.BushFR2Vhcl, &r.SubFR2Vhcl, &r.Vhcl2SubFR, Ground},
                   {&r.Sub.BushRL2Vhcl, &r.SubRL2Vhcl, &r.Vhcl2SubRL, Ground},
                   {&r.Sub.BushRR2Vhcl, &r.SubRR2Vhcl, &r.Vhcl2SubRR, Ground},
                   {&r.Sub.BushL2StrBox, &r.Sub2StrBoxL, &r.StrBox2SubL, Box},
                   {&r.Sub.BushR2StrBox, &r.Sub2StrBoxR, &r.StrBox2SubR, Box}};
    for (const auto &mt : mounts) {
        bushingLoads(m, leif, *mt.b, Sf, Sf, mt.onSub->xtof, -1);
        if (mt.otherFrame != Ground)
            bushingLoads(m, leif, *mt.b, Sf, mt.otherFrame, mt.other->xtof, +1);
        if (leif)
            bushingSpring(m, *mt.b, Sf, mt.onSub->xtof, mt.otherFrame, mt.other->xtof);
    }
    zerosOfRoot(m, sf);
    zerosOfRoot(m, bx);
}

void kin(AxleEq &e, tSuspMBSModel &r)
{
    kinematics(e.m, e.w);
    for (int k = 0; k < 3; k++)
        r.dw->ax.VhclTrBdy2Vhcl[k][k] = 1;
    for (tBdyPoint *p : {&r.Vhcl2SubFL, &r.Vhcl2SubRL, &r.Vhcl2SubFR, &r.Vhcl2SubRR})
        memcpy(p->t, p->xtof, sizeof p->t);
}

} // namespace

tBushing *bushingAt(tSuspMBSModel *m, int i)
{
    doublewishbone::tSide &L = m->dw->S[0], &R = m->dw->S[1];
    tSubframe &S = m->Sub;
    tBushing *const all[nBushings] = {
        &L.WshLow.BushF, &L.WshLow.BushR, &R.WshLow.BushF, &R.WshLow.BushR, &S.BushFL2Vhcl,  &S.BushFR2Vhcl,
        &S.BushRL2Vhcl,  &S.BushRR2Vhcl,  &S.BushL2StrBox, &S.BushR2StrBox, &L.WshUpp.BushF, &L.WshUpp.BushR,
        &R.WshUpp.BushF, &R.WshUpp.BushR, &L.StrRod.Bush,  &R.StrRod.Bush,  &L.StbLink.Bush, &R.StbLink.Bush};
    return i >= 0 && i < nBushings ? all[i] : nullptr;
}

void fillPtrTables(tSuspMBSModel *m, int useLEIF)
{
    linkaxle::tAxle &ax = m->dw->ax;
    forEachRootCoord(*m, useLEIF != 0, [&](int row, double *q, double *qp, double *qpp) {
        ax.qPtr[row] = q;
        ax.qpPtr[row] = qp;
        ax.qppPtr[row] = qpp;
    });
    for (int s = 0; s < 2; s++)
        doublewishbone::fillSidePtrs(m->dw->S[s], (useLEIF ? kRowsLEIF : kRowsMV)[s], ax.qPtr, ax.qpPtr, ax.qppPtr);
}

Model *tableOf(tSuspMBSModel *m, int useLEIF, Work **work)
{
    return axleTableOf(useLEIF ? m->EqLEIF : m->EqMV, work);
}

// The kind's equation sets behind its C entry points.
linkaxle::tAxle &headOf(tSuspMBSModel &r)
{
    return r.dw->ax;
}
using EqOps = mbt::AxleEqOps<tSuspMBSModel, AxleEq, nDOF, build, kin, mbt::springsOnly<tSuspMBSModel, nDOF>>;

} // namespace vq::doublewishboneext

VQ_AXLE_EQ_DEFINE(DoubleWishboneExtend, vq::doublewishboneext::EqOps)
