// TwistBeamEq.cpp — the TwistBeam axle's two equation sets as tables on the multibody evaluator: the
// torsion beam free on the vehicle (three translations, then Rz Rx Ry), per side the trailing arm on
// a spherical joint of the beam (Rz Ry Rx), the carrier turning about the arm's z axis and the wheel
// fixed to it (toe, camber). Loads are the wheel wrench, the plunger, the spring and damper on the
// carrier, the arm's bushing and the two joints' torques, each in its body's axes. The explicit set
// writes the whole lower triangle and solves in natural order; the LEIF set writes the pattern's
// cells, adds the Jacobian and eliminates both chains before the beam, so that nothing fills.
#include "TwistBeamEq.h"

#include "AxleBuild.h"
#include "TwistBeamBuild.h"
#include "MBTree.h"

#include <cmath>
#include <cstring>

using namespace vq::mbt;

namespace vq::twistbeam {

namespace {

constexpr Rows kRowsMV = {{0, 1, 2}, 3, 4, 5, {{6, 7, 8}, {9, 10, 11}}, {12, 13}};
constexpr Rows kRowsLEIF = {{0, 1, 2}, 4, 5, 3, {{8, 7, 6}, {12, 11, 10}}, {9, 13}};
constexpr int kOrderMV[nDOF] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
// Each chain, arm before carrier, then the beam: the chains never meet and the beam's block is full.
constexpr int kOrderLEIF[nDOF] = {6, 7, 8, 9, 10, 11, 12, 13, 0, 1, 2, 3, 4, 5};

// Every coordinate with its row, rate and acceleration.
template <class F> void forEachCoord(tSuspMBSModel &r, const Rows &rw, F put)
{
    const int b[3] = {rw.bx, rw.by, rw.bz};
    eachCoord(r, rw.t, b, nullptr, rw.arm, rw.wc, put);
}

using Eq = AxleEq;

void build(Eq &e, tSuspMBSModel &r)
{
    Model &m = e.m;
    linkaxle::tAxle &ax = r.ax;
    const bool leif = e.leif;
    const Rows &rw = leif ? kRowsLEIF : kRowsMV;
    // The last pivot is divided by, not inverted.
    setupTable(m, leif ? "TwistBeam LEIF" : "TwistBeam MV", leif, ax.A, ax.B, nDOF, leif ? kOrderLEIF : kOrderMV,
               Solver::LDLt, leif);
    forEachCoord(r, rw, [&](int row, double *q, double *qp, double *qpp) { addCoord(m, row, {q, qp, qpp}); });

    static const int zyx[3] = {2, 1, 0};
    const int bRows[3] = {rw.bz, rw.bx, rw.by};
    const int TB = beamFrame(m, leif, r, rw.t, bRows);
    for (int s = 0; s < 2; s++) {
        tSide &d = r.S[s];
        const int aRows[3] = {rw.arm[s][2], rw.arm[s][1], rw.arm[s][0]};
        const int A =
            frameGeneral(m, TB, d.TrsBeam2TrlArm, d.TrlArm2TrsBeam, 3, zyx, aRows, rotOut(d.TrlArm.TrBdy2Vhcl));
        armOnFrame(m, leif, A, d, ax.S[s], s, rw.wc[s]);
        // The beam joint's torque in the arm's axes: the arm takes -T, the beam +T.
        const double *armTrq[3] = {&d.TrlArm.Trq2TorsBeam[0], &d.TrlArm.Trq2TorsBeam[1], &d.TrlArm.Trq2TorsBeam[2]};
        addLoad(m, torquePair(A, TB, A, armTrq, -1));
        if (leif)
            bushingSpring(m, d.TrlArm.Bush2Vhcl, A, d.TrlArm2Vhcl.xtof, Ground, d.Vhcl2TrlArm.xtof);
    }
    freeBodyZeros(m, rw.t, rw.bz);
}

} // namespace

const Rows &rowsOf(int useLEIF)
{
    return useLEIF ? kRowsLEIF : kRowsMV;
}

void fillPtrTables(tSuspMBSModel *m, int useLEIF)
{
    forEachCoord(*m, rowsOf(useLEIF), [&](int row, double *q, double *qp, double *qpp) {
        m->ax.qPtr[row] = q;
        m->ax.qpPtr[row] = qp;
        m->ax.qppPtr[row] = qpp;
    });
}

Model *tableOf(tSuspMBSModel *m, int useLEIF, Work **work)
{
    return axleTableOf(useLEIF ? m->EqLEIF : m->EqMV, work);
}

const int kMV2LEIF[nDOF] = {0, 1, 2, 4, 5, 3, 8, 7, 6, 12, 11, 10, 9, 13};

// The levers and axes held: in this order every column's coordinate moves its row's lever and the
// bushing's axes as one body, so the terms of their turning vanish on and below the diagonal.
void jacobian(AxleEq &e, tSuspMBSModel &r)
{
    constexpr int n = nDOF;
    double *Jq = r.ax.JacQ, *Jp = r.ax.JacQp;
    springJacobian(e.m, Jq, Jp, n);
    const Rows &rw = kRowsLEIF;
    for (int s = 0; s < 2; s++) {
        const tSide &d = r.S[s];
        // The joint torque along the arm's axes on the arm's rates: only its direct spring and
        // damper terms, the turning of the axes held.
        const double x = d.TrlArm.r_zyx[0], y = d.TrlArm.r_zyx[1];
        const int rx = rw.arm[s][0], ry = rw.arm[s][1], rz = rw.arm[s][2];
        const double *cT = d.TrlArm.cT, *kT = d.TrlArm.kT;
        const double zz = std::cos(x) * std::cos(y), yz = -std::sin(x), yy = std::cos(x);
        Jq[rz * n + rz] -= cT[2] * zz;
        Jp[rz * n + rz] -= kT[2] * zz;
        Jq[ry * n + rz] -= cT[2] * yz;
        Jp[ry * n + rz] -= kT[2] * yz;
        Jq[ry * n + ry] -= cT[1] * yy;
        Jp[ry * n + ry] -= kT[1] * yy;
        Jq[rx * n + rx] -= cT[0];
        Jp[rx * n + rx] -= kT[0];
        carrierJointJacobian(Jq, Jp, n, rw.wc[s], d);
    }
}

// The kind's equation sets behind its C entry points.
using EqOps = mbt::AxleEqOps<tSuspMBSModel, AxleEq, nDOF, build, twistbeam::kin, jacobian>;

} // namespace vq::twistbeam

VQ_AXLE_EQ_DEFINE(TwistBeam, vq::twistbeam::EqOps)
