// TwistBeamExtendEq.cpp — the TwistBeamExtend axle's two equation sets as tables on the multibody
// evaluator: the torsion beam free on the vehicle (three translations, then Rz Rx Ry), per side the
// trailing arm on the beam with six coordinates (its beam joint's travel from the beam's joint point
// along the beam's axes, then Rz Ry Rx against the beam), held by its bushing on the vehicle and its
// bushing on the beam, with the carrier and wheel of the twist-beam kinds on it. The explicit set
// writes the whole lower triangle and solves in natural order; the LEIF set writes the pattern's
// cells, adds the Jacobian and eliminates the left arm's chain, the right arm's and last the beam,
// so that nothing fills.
#include "TwistBeamExtendEq.h"

#include "AxleBuild.h"
#include "MBTree.h"
#include "TwistBeamBuild.h"

#include <algorithm>
#include <cstring>

using namespace vq::mbt;

namespace vq::twistbeamext {

namespace {

constexpr Rows kRowsMV = {{0, 1, 2}, 3, 4, 5, {{6, 7, 8}, {12, 13, 14}}, {{9, 10, 11}, {15, 16, 17}}, {18, 19}};
constexpr Rows kRowsLEIF = {{0, 1, 2}, 10, 11, 9, {{3, 4, 5}, {6, 7, 8}}, {{14, 13, 12}, {18, 17, 16}}, {15, 19}};
constexpr int kOrderMV[nDOF] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
// The left arm's chain, the right arm's, the beam: the chains meet only in the beam's block.
constexpr int kOrderLEIF[nDOF] = {3, 4, 5, 12, 13, 14, 15, 6, 7, 8, 16, 17, 18, 19, 0, 1, 2, 9, 10, 11};

template <class F> void forEachCoord(tSuspMBSModel &r, const Rows &rw, F put)
{
    const int b[3] = {rw.bx, rw.by, rw.bz};
    twistbeam::eachCoord(r, rw.t, b, rw.armT, rw.arm, rw.wc, put);
}

using Eq = AxleEq;

void build(Eq &e, tSuspMBSModel &r)
{
    Model &m = e.m;
    linkaxle::tAxle &ax = r.ax;
    const bool leif = e.leif;
    const Rows &rw = leif ? kRowsLEIF : kRowsMV;
    // The last pivot is divided by, not inverted.
    setupTable(m, leif ? "TwistBeamExtend LEIF" : "TwistBeamExtend MV", leif, ax.A, ax.B, nDOF,
               leif ? kOrderLEIF : kOrderMV, Solver::LDLt, leif);
    forEachCoord(r, rw, [&](int row, double *q, double *qp, double *qpp) { addCoord(m, row, {q, qp, qpp}); });

    static const int zyx[3] = {2, 1, 0};
    const int bRows[3] = {rw.bz, rw.bx, rw.by};
    const int TB = twistbeam::beamFrame(m, leif, r, rw.t, bRows);
    for (int s = 0; s < 2; s++) {
        tSide &d = r.S[s];
        const int aRows[3] = {rw.arm[s][2], rw.arm[s][1], rw.arm[s][0]};
        // The arm on the beam: its beam joint moves from the beam's joint point along the beam's
        // axes (the bushing travel between arm and beam), then turns Rz Ry Rx against the beam.
        FrameDef f;
        f.kind = JointKind::General;
        f.parent = TB;
        f.jointPos = d.TrsBeam2TrlArm;
        f.childOffset = d.TrlArm2TrsBeam;
        f.nTrans = 3;
        f.nRot = 3;
        f.nOwn = 6;
        for (int k = 0; k < 3; k++) {
            f.coord[k] = rw.armT[s][k];
            f.rotAxis[k] = zyx[k];
            f.coord[3 + k] = aRows[k];
        }
        f.out = rotOut(d.TrlArm.TrBdy2Vhcl);
        const int A = addFrame(m, f);
        twistbeam::armOnFrame(m, leif, A, d, ax.S[s], s, rw.wc[s]);
        point(m, sideName("TrlArmLBush2TorsBeam", "TrlArmRBush2TorsBeam", s), A, d.TrlArmBush2TorsBeam);
        point(m, sideName("TorsBeam2TrlArmL", "TorsBeam2TrlArmR", s), TB, d.TorsBeam2TrlArm);
        // The beam bushing acts on the beam and the opposite on the arm.
        bushingLoads(m, leif, d.TrlArm.Bush2TorsBeam, A, A, d.TrlArmBush2TorsBeam.xtof, -1);
        bushingLoads(m, leif, d.TrlArm.Bush2TorsBeam, A, TB, d.TorsBeam2TrlArm.xtof, 1);
        if (leif) {
            // The beam's twist is its bushings' rotational spring: stiff, so in the Jacobian.
            bushingSpring(m, d.TrlArm.Bush2Vhcl, A, d.TrlArm2Vhcl.xtof, Ground, d.Vhcl2TrlArm.xtof, nullptr, nullptr,
                          true);
            bushingSpring(m, d.TrlArm.Bush2TorsBeam, A, d.TrlArmBush2TorsBeam.xtof, TB, d.TorsBeam2TrlArm.xtof, nullptr,
                          nullptr, true);
        }
    }
    // Translations along one body's orthogonal axes do not couple, and the first angle (about the
    // axis of the third translation) moves no mass along it.
    auto freeZeros = [&](const int *t, int rz) {
        addZero(m, std::max(t[0], t[1]), std::min(t[0], t[1]));
        addZero(m, std::max(t[0], t[2]), std::min(t[0], t[2]));
        addZero(m, std::max(t[1], t[2]), std::min(t[1], t[2]));
        addZero(m, std::max(rz, t[2]), std::min(rz, t[2]));
    };
    freeZeros(rw.t, rw.bz);
    for (int s = 0; s < 2; s++)
        freeZeros(rw.armT[s], rw.arm[s][2]);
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

const int kMV2LEIF[nDOF] = {0, 1, 2, 10, 11, 9, 3, 4, 5, 14, 13, 12, 6, 7, 8, 18, 17, 16, 15, 19};

// The levers and axes held: in this order every column's coordinate moves its row's lever and the
// bushing's axes as one body, so the terms of their turning vanish on and below the diagonal.
void jacobian(AxleEq &e, tSuspMBSModel &r)
{
    constexpr int n = nDOF;
    double *Jq = r.ax.JacQ, *Jp = r.ax.JacQp;
    springJacobian(e.m, Jq, Jp, n);
    const Rows &rw = rowsOf(1);
    for (int s = 0; s < 2; s++)
        twistbeam::carrierJointJacobian(Jq, Jp, n, rw.wc[s], r.S[s]);
}

// The kind's equation sets behind its C entry points.
using EqOps = mbt::AxleEqOps<tSuspMBSModel, AxleEq, nDOF, build, twistbeam::kin, jacobian>;

} // namespace vq::twistbeamext

VQ_AXLE_EQ_DEFINE(TwistBeamExtend, vq::twistbeamext::EqOps)
