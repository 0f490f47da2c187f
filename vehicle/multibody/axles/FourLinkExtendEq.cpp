// FourLinkExtendEq.cpp — the FourLinkExtend axle's two equation sets as tables on the multibody
// evaluator: three trees. The subframe is free on the vehicle frame (Rz Ry Rx) with the stabilizer
// halves turning about its y axis and their links on them; each carrier is free with FourLink's side
// on it, the lower and upper links' and the steering rods' bushings acting between the link and the
// subframe. Loads are FourLink's, the link bushings' share on the subframe and the four subframe
// mounts. The explicit set writes the whole lower triangle in index order and solves the three
// trees by LDL^T; the LEIF set writes the pattern's cells in its own order, adds the Jacobian of the
// fourteen bushings and the trailing arms' torsion, and eliminates each side's links, stabilizer
// half and carrier before the subframe, so that nothing fills.
#include "FourLinkExtendEq.h"

#include "FourLinkBuild.h"
#include "MBTree.h"

using namespace vq::mbt;
using vq::fourlink::build::forEachCoord;
using vq::fourlink::build::Rows;

namespace vq::fourlinkext {

namespace {

constexpr Rows kRowsMV[2] = {{{6, 7, 8}, 11, 9, 10, {{20, 18, 19}, {26, 24, 25}, {34, 32, 33}}, 30, 38, 41, 40},
                             {{12, 13, 14}, 17, 15, 16, {{23, 21, 22}, {29, 27, 28}, {37, 35, 36}}, 31, 39, 43, 42}};
constexpr Rows kRowsLEIF[2] = {{{0, 1, 2}, 22, 23, 24, {{9, 10, 11}, {12, 13, 14}, {16, 17, 18}}, 15, 21, 19, 20},
                               {{3, 4, 5}, 38, 39, 40, {{25, 26, 27}, {28, 29, 30}, {32, 33, 34}}, 31, 37, 35, 36}};

// The subframe's rows: its translations and its angles in their order of application z, y, x.
using linkaxle::RootRows;
constexpr RootRows kSubMV = {{0, 1, 2}, {5, 4, 3}}, kSubLEIF = {{6, 7, 8}, {41, 42, 43}};

// The explicit set's three trees: each side's links before its carrier, then each stabilizer half
// before the subframe; within a chain any order leaves no fill.
constexpr int kOrderMV[nDOF] = {30, 24, 25, 26, 32, 33, 34, 18, 19, 20, 6,  7,  8,  9,  10, 11, 31, 27, 28, 29, 35, 36,
                                37, 21, 22, 23, 12, 13, 14, 15, 16, 17, 38, 40, 41, 39, 42, 43, 0,  1,  2,  3,  4,  5};
// The LEIF set's elimination: per side the trailing arm, the upper link and the steering rod (on
// carrier and subframe), the lower link (with the stabilizer link's partners), the stabilizer link,
// its bar half and the carrier; the subframe last. Each body's neighbours left are coupled already.
constexpr int kOrderLEIF[nDOF] = {15, 12, 13, 14, 16, 17, 18, 9,  10, 11, 19, 20, 21, 0,  1,
                                  2,  22, 23, 24, 31, 28, 29, 30, 32, 33, 34, 25, 26, 27, 35,
                                  36, 37, 3,  4,  5,  38, 39, 40, 6,  7,  8,  41, 42, 43};

const char *const kMountName[nMounts] = {"SubFL2Vhcl", "SubRL2Vhcl", "SubFR2Vhcl", "SubRR2Vhcl"};

using Eq = AxleEq;

template <class F> void forEachSubCoord(tSuspMBSModel &r, const RootRows &rw, F put)
{
    const int rows[3] = {rw.r[2], rw.r[1], rw.r[0]}; // x, y, z
    for (int k = 0; k < 3; k++) {
        put(rw.t[k], &r.Subfrm.t[k], &r.Subfrm.v[k], &r.Subfrm.a[k]);
        put(rows[k], &r.Subfrm.r_zyx[k], &r.Subfrm.rv_zyx[k], &r.Subfrm.ra_zyx[k]);
    }
}

template <class F> void forEachAxleCoord(tSuspMBSModel &r, bool leif, F put)
{
    forEachSubCoord(r, leif ? kSubLEIF : kSubMV, put);
    for (int s = 0; s < 2; s++)
        forEachCoord(r.S[s], (leif ? kRowsLEIF : kRowsMV)[s], put);
}

void makeTables(Eq &e, tSuspMBSModel &r)
{
    Model &m = e.m;
    linkaxle::tAxle &ax = r.ax;
    const bool leif = e.leif;
    // A is symmetric in both sets: LDL^T in the elimination order follows the pattern of a Crout LU
    // there at half the work.
    setupTable(m, leif ? "FourLinkExtend LEIF" : "FourLinkExtend MV", leif, ax.A, ax.B, nDOF,
               leif ? kOrderLEIF : kOrderMV, Solver::LDLt);
    const RootRows &sf = leif ? kSubLEIF : kSubMV;
    forEachSubCoord(r, sf, [&](int row, double *q, double *qp, double *qpp) { addCoord(m, row, {q, qp, qpp}); });
    static const int zyx[3] = {2, 1, 0};
    const int Sf = frameFree(m, r.Vhcl2Sub, sf.t, 3, zyx, sf.r, rotOut(r.Subfrm.TrBdy2Vhcl));
    axleMass(m, Sf, &r.Subframe, Inertia::Diagonal, leif);
    for (int k = 0; k < nMounts; k++)
        point(m, kMountName[k], Sf, r.Sub2Mount[k]);

    fourlink::build::SideEnv env;
    env.bearer = Sf;
    for (int s = 0; s < 2; s++)
        fourlink::build::buildSide(e, ax, r.S[s], s, (leif ? kRowsLEIF : kRowsMV)[s], env);

    // A mount acts on the subframe; the vehicle's share is dropped.
    for (int k = 0; k < nMounts; k++) {
        const tBushing &b = r.Subfrm.Bush[k];
        bushingLoads(m, leif, b, Sf, Sf, r.Sub2Mount[k].xtof, -1);
        if (leif)
            bushingSpring(m, b, Sf, r.Sub2Mount[k].xtof, Ground, r.Vhcl2Mount[k].xtof);
    }
    // The subframe's translations do not couple, and its first angle (about the vehicle's z)
    // moves nothing along z.
    addZero(m, sf.t[1], sf.t[0]);
    addZero(m, sf.t[2], sf.t[0]);
    addZero(m, sf.t[2], sf.t[1]);
    addZero(m, sf.r[0], sf.t[2]);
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
    if (i >= 8 && i < 12) {
        static const int mount[4] = {MountFL, MountFR, MountRL, MountRR};
        return &m->Subfrm.Bush[mount[i - 8]];
    }
    return fourlink::bushingAt(m, i < 8 ? i : i - 4);
}

void fillPtrTables(tSuspMBSModel *m, int useLEIF)
{
    forEachAxleCoord(*m, useLEIF != 0, [&](int row, double *q, double *qp, double *qpp) {
        m->ax.qPtr[row] = q;
        m->ax.qpPtr[row] = qp;
        m->ax.qppPtr[row] = qpp;
    });
}

Model *tableOf(tSuspMBSModel *m, int useLEIF, Work **work)
{
    return axleTableOf(useLEIF ? m->EqLEIF : m->EqMV, work);
}

const int kMV2LEIF[nDOF] = {6,  7,  8,  43, 42, 41, 0,  1,  2,  23, 24, 22, 3,  4,  5,  39, 40, 38, 10, 11, 9,  26,
                            27, 25, 13, 14, 12, 29, 30, 28, 15, 31, 17, 18, 16, 33, 34, 32, 21, 37, 20, 19, 36, 35};

// The kind's equation sets behind its C entry points.
void jacobian(AxleEq &e, tSuspMBSModel &r)
{
    fourlink::build::leifJacobian(e, r.ax, r.S, kRowsLEIF, nDOF);
}
using EqOps = mbt::AxleEqOps<tSuspMBSModel, AxleEq, nDOF, makeTables, kin, jacobian>;

} // namespace vq::fourlinkext

VQ_AXLE_EQ_DEFINE(FourLinkExtend, vq::fourlinkext::EqOps)
