// McPhersonExtendEq.cpp — the McPhersonExtend axle's two equation sets as tables on the multibody
// evaluator: four trees. The subframe is free on the vehicle frame with the stabilizer halves turning
// about its y axis and their links on them; the steering box is free but for its turn about y, and
// the rack slides in it as its input says; each carrier is free with McPherson's side on it (wheel,
// damper, wishbone, tie rod). Loads are McPherson's, the wishbones' bushings acting on the subframe
// too, the four subframe mounts, the two steering-box bushings and the tie rods' share on the rack.
// The explicit set writes the whole lower triangle in MV order and solves the four trees by LDL^T;
// the LEIF set writes the pattern's cells in its own order, adds this axle's bushing Jacobian and
// solves in its elimination order without fill, dividing by the last pivot.
#include "McPhersonExtendEq.h"

#include "McPhersonBuild.h"

#include <cstring>

using namespace vq::mbt;

namespace vq::mcphersonext {

namespace {

using mcpherson::build::Eq;
using mcpherson::build::Rows;

using linkaxle::RootRows;

constexpr Rows kRowsMV[2] = {{{6, 7, 8}, 11, 9, 10, 20, 19, 18, 24, 27, 26, 35, 38, 37},
                             {{12, 13, 14}, 17, 15, 16, 23, 22, 21, 25, 29, 28, 36, 40, 39}};
constexpr Rows kRowsLEIF[2] = {{{1, 2, 3}, 22, 23, 24, 14, 15, 16, 0, 17, 18, 21, 19, 20},
                               {{5, 6, 7}, 33, 34, 35, 25, 26, 27, 4, 28, 29, 32, 30, 31}};
// Subframe z, y, x; steering box z, x.
constexpr RootRows kSubMV = {{0, 1, 2}, {5, 4, 3}}, kSubLEIF = {{11, 12, 13}, {38, 39, 40}};
constexpr RootRows kBoxMV = {{30, 31, 32}, {34, 33, -1}}, kBoxLEIF = {{8, 9, 10}, {36, 37, -1}};

// The explicit set's trees, each in ascending rows: left carrier, right carrier, subframe, box.
constexpr int kOrderMV[nDOF] = {6,  7,  8,  9, 10, 11, 18, 19, 20, 24, 26, 27, 12, 13, 14, 15, 16, 17, 21, 22, 23,
                                25, 28, 29, 0, 1,  2,  3,  4,  5,  35, 36, 37, 38, 39, 40, 30, 31, 32, 33, 34};
// The LEIF set's elimination: the outer bodies first, each body's coordinates together, then the
// carriers, the box and the subframe; it leaves no fill.
constexpr int kOrderLEIF[nDOF] = {0,  4,  17, 18, 28, 29, 14, 15, 16, 19, 20, 21, 25, 26, 27, 30, 31, 32, 1,  2, 3,
                                  22, 23, 24, 5,  6,  7,  33, 34, 35, 8,  9,  10, 36, 37, 11, 12, 13, 38, 39, 40};

// The subframe's and the box's coordinates with their rows.
template <class F> void forEachRootCoord(tSuspMBSModel &r, bool leif, F put)
{
    subframeBoxCoords(r.Subfrm, r.StrBox, leif ? kSubLEIF : kSubMV, leif ? kBoxLEIF : kBoxMV, put);
}

void zerosOfRoot(Model &m, const RootRows &rw)
{
    freeBodyZeros(m, rw.t, rw.r[0]);
}

void makeTables(Eq &e, tSuspMBSModel &r)
{
    namespace b = mcpherson::build;
    Model &m = e.m;
    const bool leif = e.leif;
    setupTable(m, leif ? "McPhersonExtend LEIF" : "McPhersonExtend MV", leif, r.mp->ax.A, r.mp->ax.B, nDOF,
               leif ? kOrderLEIF : kOrderMV, Solver::LDLt, leif);
    forEachRootCoord(r, leif, [&](int row, double *q, double *qp, double *qpp) { addCoord(m, row, {q, qp, qpp}); });
    const RootRows &sf = leif ? kSubLEIF : kSubMV, &bx = leif ? kBoxLEIF : kBoxMV;
    const int sAxes[3] = {2, 1, 0}, bAxes[2] = {2, 0};
    const int Sf = b::frameFree(m, r.Vhcl2Sub, sf.t, 3, sAxes, sf.r, b::rotOut(r.Subfrm.TrBdy2Vhcl));
    const int Box = b::frameFree(m, r.Vhcl2StrBox, bx.t, 2, bAxes, bx.r, b::rotOut(r.StrBox.TrBdy2Vhcl));
    // The rack slides along the box's y as the steering says.
    FrameDef rack;
    rack.kind = JointKind::Prescribed;
    rack.parent = Box;
    rack.pres.s = e.rackPos;
    rack.pres.v = e.rackVel;
    rack.pres.a = e.rackAcc;
    rack.out = b::rotOut(r.mp->StrRack.TrBdy2Vhcl);
    const int Rack = addFrame(m, rack);
    b::mass(m, Sf, &r.Subframe, Inertia::Diagonal, leif);
    b::mass(m, Box, &r.SteerBox, Inertia::Diagonal, leif);
    b::mass(m, Rack, &r.mp->SteerRack, Inertia::Diagonal, leif);
    b::point(m, "SubFL2Vhcl", Sf, r.SubFL2Vhcl);
    b::point(m, "SubRL2Vhcl", Sf, r.SubRL2Vhcl);
    b::point(m, "SubFR2Vhcl", Sf, r.SubFR2Vhcl);
    b::point(m, "SubRR2Vhcl", Sf, r.SubRR2Vhcl);
    b::point(m, "Sub2StrBoxL", Sf, r.Sub2StrBoxL);
    b::point(m, "Sub2StrBoxR", Sf, r.Sub2StrBoxR);
    b::point(m, "StrBox2SubL", Box, r.StrBox2SubL);
    b::point(m, "StrBox2SubR", Box, r.StrBox2SubR);

    // The explicit set turns the bar halves about the subframe's y, the LEIF set about the vehicle's.
    b::SideEnv env;
    env.barParent = Sf;
    env.barBody = true;
    env.barTorqueAxes = leif ? Ground : Sf;
    env.wishOther = Sf;
    env.rack = Rack;
    int rod[2];
    for (int s = 0; s < 2; s++)
        rod[s] =
            b::buildSide(e, r.mp->S[s], r.mp->ax.S[s], &r.mp->ax.StabiBarTrq_y, (leif ? kRowsLEIF : kRowsMV)[s], env, s)
                .S;
    b::rackPoints(e, r.mp->S, rod, Rack);

    const struct {
        tBushing *b;
        tBdyPoint *onSub, *other;
        int otherFrame;
    } mounts[6] = {{&r.Subfrm.BushFL2Vhcl, &r.SubFL2Vhcl, &r.Vhcl2SubFL, Ground},
                   {&r.Subfrm.BushFR2Vhcl, &r.SubFR2Vhcl, &r.Vhcl2SubFR, Ground},
                   {&r.Subfrm.BushRL2Vhcl, &r.SubRL2Vhcl, &r.Vhcl2SubRL, Ground},
                   {&r.Subfrm.BushRR2Vhcl, &r.SubRR2Vhcl, &r.Vhcl2SubRR, Ground},
                   {&r.Subfrm.BushL2StrBox, &r.Sub2StrBoxL, &r.StrBox2SubL, Box},
                   {&r.Subfrm.BushR2StrBox, &r.Sub2StrBoxR, &r.StrBox2SubR, Box}};
    for (const auto &mt : mounts) {
        b::bushingLoads(m, leif, *mt.b, Sf, Sf, mt.onSub->xtof, -1);
        if (mt.otherFrame != Ground)
            b::bushingLoads(m, leif, *mt.b, Sf, mt.otherFrame, mt.other->xtof, +1);
        if (leif)
            b::spring(m, *mt.b, Sf, mt.onSub->xtof, mt.otherFrame, mt.other->xtof);
    }
    zerosOfRoot(m, sf);
    zerosOfRoot(m, bx);
}

} // namespace

// The shared part is McPherson's record's.
linkaxle::tAxle &headOf(tSuspMBSModel &r)
{
    return r.mp->ax;
}

namespace {

void kin(Eq &e, tSuspMBSModel &r)
{
    const mcpherson::tSuspMBSModel &mp = *r.mp;
    mcpherson::build::inputs(e, r.StrBox2StrRack, mp.StrRack.t_y, mp.StrRack.v_y, mp.StrRack.a_y, mp.S);
    kinematics(e.m, e.w);
    for (tBdyPoint *p :
         {&r.mp->S[0].Vhcl2Damp, &r.mp->S[1].Vhcl2Damp, &r.Vhcl2SubFL, &r.Vhcl2SubRL, &r.Vhcl2SubFR, &r.Vhcl2SubRR})
        memcpy(p->t, p->xtof, sizeof p->t);
    if (!e.leif)
        for (int k = 0; k < 3; k++)
            r.mp->ax.VhclTrBdy2Vhcl[k][k] = 1;
}

// The LEIF set's springs with the rack at its present travel in the box.
void jacobian(Eq &e, tSuspMBSModel &r)
{
    const mcpherson::tSuspMBSModel &mp = *r.mp;
    mcpherson::build::jacobian(e, r.mp->ax, r.StrBox2StrRack, mp.StrRack.t_y, mp.StrRack.v_y, mp.StrRack.a_y, mp.S,
                               nDOF);
}

// The kind's equation sets behind its C entry points.
using EqOps = AxleEqOps<tSuspMBSModel, Eq, nDOF, makeTables, kin, jacobian>;

} // namespace

tBushing *bushingAt(tSuspMBSModel *m, int i)
{
    tSide &L = m->mp->S[0], &R = m->mp->S[1];
    tBushing *const all[nBushings] = {
        &L.Bush2Damp,           &R.Bush2Damp,           &L.Wshb.BushF2Vhcl,      &L.Wshb.BushR2Vhcl,
        &R.Wshb.BushF2Vhcl,     &R.Wshb.BushR2Vhcl,     &m->Subfrm.BushFL2Vhcl,  &m->Subfrm.BushFR2Vhcl,
        &m->Subfrm.BushRL2Vhcl, &m->Subfrm.BushRR2Vhcl, &m->Subfrm.BushL2StrBox, &m->Subfrm.BushR2StrBox,
        &L.StrRod.Bush2StrRack, &R.StrRod.Bush2StrRack, &L.StbLink.Bush2WC,      &R.StbLink.Bush2WC};
    return i >= 0 && i < nBushings ? all[i] : nullptr;
}

void fillPtrTables(tSuspMBSModel *m, int useLEIF)
{
    auto put = [&](int row, double *q, double *qp, double *qpp) {
        m->mp->ax.qPtr[row] = q;
        m->mp->ax.qpPtr[row] = qp;
        m->mp->ax.qppPtr[row] = qpp;
    };
    forEachRootCoord(*m, useLEIF != 0, put);
    for (int s = 0; s < 2; s++)
        mcpherson::build::forEachCoord(m->mp->S[s], (useLEIF ? kRowsLEIF : kRowsMV)[s], put);
}

Model *tableOf(tSuspMBSModel *m, int useLEIF, Work **work)
{
    return axleTableOf(useLEIF ? m->EqLEIF : m->EqMV, work);
}

const int kMV2LEIF[nDOF] = {11, 12, 13, 40, 39, 38, 1,  2,  3,  23, 24, 22, 5,  6,  7,  34, 35, 33, 16, 15, 14,
                            27, 26, 25, 0,  4,  18, 17, 29, 28, 8,  9,  10, 37, 36, 21, 32, 20, 19, 31, 30};

} // namespace vq::mcphersonext

VQ_AXLE_EQ_DEFINE(McPhersonExtend, vq::mcphersonext::EqOps)
