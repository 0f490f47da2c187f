// The TwistBeam axle's equations on the evaluator, on the axle the kind made from the chassis test
// data: the cells each set writes, A as the kinetic energy's Hessian, the LEIF set at h = 0 equal to
// the explicit one reordered, the linear-implicit terms, the LEIF factor's order without fill, the
// Jacobian at the design position by hand and against central differences of the bushings' and
// joints' generalised forces at other states (the levers and axes turning with the state).
#include "axle_eq_test_util.h"
#include "twistbeam_test_util.h"

#include "MBTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

using namespace susptest;
using namespace vq::twistbeam;
using axletest::Cell;
using vq::mbt::Model;
using vq::mbt::Work;

namespace {

// LEIF order: beam 0..5, left chain 6..9 (arm z, y, x, carrier), right chain 10..13.
bool leftChain(int i)
{
    return i >= 6 && i <= 9;
}
bool rightChain(int i)
{
    return i >= 10;
}

// The Jacobian's cells: the beam block full, each arm's angles with the beam and themselves, each
// carrier alone.
std::set<Cell> jacobianCells()
{
    std::set<Cell> cells;
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j <= i; j++) {
            const bool carrier = i == 9 || i == 13 || j == 9 || j == 13;
            if (carrier ? i == j : !(leftChain(i) && rightChain(j)) && !(rightChain(i) && leftChain(j)))
                cells.insert({i, j});
        }
    return cells;
}

const std::vector<std::string> kCoarseMaps = {"Cfg.nSteps_qComp=3", "Cfg.nSteps_Frc=3"};

class TwistBeamEqTest : public TwistBeamTest {
protected:
    void SetUp() override
    {
        TwistBeamTest::SetUp();
        ASSERT_EQ(create(twistBeamCar(kCoarseMaps)), 0) << testing::PrintToString(problems());
        a = axle();
        ASSERT_NE(a, nullptr);
        m = &a->m;
        ASSERT_EQ(Susp_TwistBeam_Eq_New(m, 0), 0);
        ASSERT_EQ(Susp_TwistBeam_Eq_New(m, 1), 0);
        mv = tableOf(m, 0, &mvWork);
        leif = tableOf(m, 1, &leifWork);
        memset(&L, 0, sizeof L);
        memset(&R, 0, sizeof R);
    }
    // A state away from the design position (explicit rows), rates too unless told otherwise.
    void randomState(unsigned seed, bool rates = true)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        for (int i = 0; i < nDOF; i++) {
            const vq::mbt::Coord &c = mv->coord[i];
            *c.q = (i < 3 ? 0.01 : 0.05) * u(rng);
            *c.qp = rates ? 0.5 * u(rng) : 0.0;
        }
    }
    void step(bool useLEIF) { stepSet(useLEIF, L, R); }
    double A(int i, int j) const { return i >= j ? m->ax.A[i * nDOF + j] : m->ax.A[j * nDOF + i]; }
    void kin(bool useLEIF)
    {
        if (useLEIF)
            Susp_TwistBeam_LEIF_MS_Kin_Calc(m);
        else
            Susp_TwistBeam_MV_Kin_Calc(m);
    }
    void clearJacobian() { clearJacobians(); }

    TwistBeamAxle *a = nullptr;
    tSuspMBSModel *m = nullptr;
    Model *mv = nullptr, *leif = nullptr;
    Work *mvWork = nullptr, *leifWork = nullptr;
    tSuspKnCIF L, R;
};

TEST_F(TwistBeamEqTest, ExplicitSetWritesTheWholeLowerTriangle)
{
    randomState(3);
    m->ax.A[0 * nDOF + 1] = 7;   // above the diagonal
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j < i; j++)
            m->ax.A[i * nDOF + j] = 99;
    step(false);
    EXPECT_EQ(m->ax.A[1], 7);
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j <= i; j++)
            EXPECT_NE(m->ax.A[i * nDOF + j], 99) << i << "," << j;
    // The beam's translations: the axle's whole mass on the diagonal, nothing between them.
    double sum = m->TorsBeam.mass;
    for (int s = 0; s < 2; s++)
        sum += m->S[s].TrailArm.mass + m->S[s].Carrier.mass + m->ax.S[s].Wheel.mass;
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(A(k, k), sum, 1e-12 * sum) << k;
    EXPECT_EQ(A(1, 0), 0);
    EXPECT_EQ(A(2, 0), 0);
    EXPECT_EQ(A(2, 1), 0);
}

TEST_F(TwistBeamEqTest, LeifSetWritesItsPatternAndItsFactorFillsNothing)
{
    // Everything but the cells between the two chains: 105 - 16.
    std::set<Cell> all;
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j <= i; j++)
            if (!(rightChain(i) && leftChain(j)))
                all.insert({i, j});
    ASSERT_EQ(all.size(), 89u);
    EXPECT_EQ(axletest::cellsOf(*leif, false), all);
    // The chains first, the beam last: the factor's cells are the pattern's.
    const int order[nDOF] = {6, 7, 8, 9, 10, 11, 12, 13, 0, 1, 2, 3, 4, 5};
    for (int k = 0; k < nDOF; k++)
        EXPECT_EQ(leif->order[k], order[k]) << k;
    for (int p = 0; p < nDOF; p++)
        for (int q = 0; q < p; q++) {
            const int i = leif->order[p], j = leif->order[q];
            EXPECT_EQ(leif->fill[p][q] != 0, all.count({std::max(i, j), std::min(i, j)}) != 0) << i << "," << j;
        }
    // Sentinels outside the pattern and above the diagonal survive, in A and in the Jacobians.
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j < nDOF; j++)
            if (j > i || !all.count({i, j}))
                m->ax.A[i * nDOF + j] = m->ax.JacQ[i * nDOF + j] = m->ax.JacQp[i * nDOF + j] = 99;
    randomState(4);
    step(true);
    Susp_TwistBeam_LEIF_MS_Jacobi_Calc(m);
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j < nDOF; j++)
            if (j > i || !all.count({i, j})) {
                EXPECT_EQ(m->ax.A[i * nDOF + j], 99) << i << "," << j;
                EXPECT_EQ(m->ax.JacQ[i * nDOF + j], 99) << i << "," << j;
                EXPECT_EQ(m->ax.JacQp[i * nDOF + j], 99) << i << "," << j;
            }
}

TEST_F(TwistBeamEqTest, MassMatrixIsTheKineticEnergysHessian)
{
    for (unsigned seed : {1u, 2u}) {
        randomState(seed, false);
        for (bool useLEIF : {false, true}) {
            SCOPED_TRACE(useLEIF ? "LEIF" : "MV");
            clearJacobian();
            step(useLEIF);
            axletest::expectKineticHessian(useLEIF ? *leif : *mv, useLEIF ? *leifWork : *mvWork, m->ax.A, useLEIF,
                                           [&] { kin(useLEIF); });
        }
    }
}

TEST_F(TwistBeamEqTest, LeifAtZeroStepIsTheExplicitSetReordered)
{
    randomState(7);
    for (tSuspKnCIF *r : {&L, &R}) {
        r->Frc2WC[0] = 300;
        r->Frc2WC[1] = -800;
        r->Trq2WC[0] = 150;
        r->Trq2WC[2] = 40;
    }
    step(false);
    std::vector<double> A0(m->ax.A, m->ax.A + nDOF * nDOF), B0(m->ax.B, m->ax.B + nDOF), qpp0(nDOF);
    for (int i = 0; i < nDOF; i++)
        qpp0[i] = *mv->coord[i].qpp;
    double scaleA = 0, scaleB = 0;
    for (double x : A0)
        scaleA = std::max(scaleA, std::fabs(x));
    for (double x : B0)
        scaleB = std::max(scaleB, std::fabs(x));
    Susp_TwistBeam_LEIF_MS_Jacobi_Calc(m);
    step(true);
    // dt 0 whatever the Jacobian holds, then a real step with both Jacobians zero: the same system.
    for (double dt : {0.0, 0.0005}) {
        SCOPED_TRACE(dt);
        if (dt != 0)
            clearJacobian();
        Susp_TwistBeam_LEIF_MS_Kin_Calc(m);
        Susp_TwistBeam_LEIF_MS_Dyn_Calc(m, dt, 0.6);
        for (int i = 0; i < nDOF; i++) {
            const int li = kMV2LEIF[i];
            EXPECT_NEAR(m->ax.B[li], B0[i], 1e-13 * scaleB) << i;
            EXPECT_NEAR(*leif->coord[li].qpp, qpp0[i], 1e-9 * std::max(1.0, std::fabs(qpp0[i]))) << i;
            for (int j = 0; j <= i; j++) {
                const int lj = kMV2LEIF[j];
                if (leif->pattern[std::max(li, lj)][std::min(li, lj)])
                    EXPECT_NEAR(A(li, lj), A0[i * nDOF + j], 1e-13 * scaleA) << i << "," << j;
                else
                    EXPECT_EQ(A0[i * nDOF + j], 0.0) << i << "," << j;
            }
        }
    }
}

TEST_F(TwistBeamEqTest, LinearImplicitTermsEnterAsTheSchemeSays)
{
    randomState(8);
    step(true);
    const double dt = 0.001, c = 0.6, h = c * dt;
    Susp_TwistBeam_LEIF_MS_Jacobi_Calc(m);
    std::vector<double> Jq(m->ax.JacQ, m->ax.JacQ + nDOF * nDOF), Jp(m->ax.JacQp, m->ax.JacQp + nDOF * nDOF);
    clearJacobian();
    Susp_TwistBeam_LEIF_MS_Kin_Calc(m);
    Susp_TwistBeam_LEIF_MS_Dyn_Calc(m, dt, c);
    std::vector<double> M(m->ax.A, m->ax.A + nDOF * nDOF), Q(m->ax.B, m->ax.B + nDOF);
    memcpy(m->ax.JacQ, Jq.data(), nDOF * nDOF * sizeof(double));
    memcpy(m->ax.JacQp, Jp.data(), nDOF * nDOF * sizeof(double));
    Susp_TwistBeam_LEIF_MS_Kin_Calc(m);
    Susp_TwistBeam_LEIF_MS_Dyn_Calc(m, dt, c);
    auto J = [&](const std::vector<double> &x, int i, int j) { return i >= j ? x[i * nDOF + j] : x[j * nDOF + i]; };
    for (int i = 0; i < nDOF; i++) {
        double b = Q[i];
        for (int j = 0; j < nDOF; j++)
            if (leif->pattern[std::max(i, j)][std::min(i, j)])
                b += h * J(Jq, i, j) * *leif->coord[j].qp;
        EXPECT_NEAR(m->ax.B[i], b, 1e-9 * std::max(1.0, std::fabs(b))) << i;
        for (int j = 0; j <= i; j++)
            if (leif->pattern[i][j]) {
                const double x = M[i * nDOF + j] - h * (h * Jq[i * nDOF + j] + Jp[i * nDOF + j]);
                EXPECT_NEAR(m->ax.A[i * nDOF + j], x, 1e-9 * std::max(1.0, std::fabs(x))) << i << "," << j;
            }
    }
    for (int i = 0; i < nDOF; i++) {
        double r = -m->ax.B[i];
        for (int j = 0; j < nDOF; j++)
            r += A(i, j) * *leif->coord[j].qpp;
        EXPECT_NEAR(r, 0, 1e-8 * std::max(1.0, std::fabs(m->ax.B[i]))) << i;
    }
}

// At the design position at rest with the bushings' axes those of the vehicle: the translations'
// block is diagonal with both bushings' stiffness per axis, each arm's x angle takes its joint's
// cT.x, each carrier its toe spring alone; the damping block likewise.
TEST_F(TwistBeamEqTest, JacobianAtTheDesignPositionByHand)
{
    for (const tSide &d : m->S)
        for (int a = 0; a < 3; a++)
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(d.TrlArm.Bush2Vhcl.TrFrBush2Bdy[a][k], a == k ? 1.0 : 0.0);
    const double *Jq = m->ax.JacQ, *Jp = m->ax.JacQp;
    const tBushing &bl = m->S[0].TrlArm.Bush2Vhcl, &br = m->S[1].TrlArm.Bush2Vhcl;
    for (int a = 0; a < 3; a++) {
        const double c = bl.Spring[a].c + br.Spring[a].c, k = bl.k[a] + br.k[a];
        EXPECT_NEAR(Jq[a * nDOF + a], -c, 1e-9 * c) << a;
        EXPECT_NEAR(Jp[a * nDOF + a], -k, 1e-9 * k) << a;
    }
    for (const Cell &c : std::vector<Cell>{{1, 0}, {2, 0}, {2, 1}}) {
        EXPECT_NEAR(Jq[c.first * nDOF + c.second], 0, 1e-9 * bl.Spring[0].c);
        EXPECT_NEAR(Jp[c.first * nDOF + c.second], 0, 1e-9 * bl.k[0]);
    }
    for (int s = 0; s < 2; s++) {
        const tSide &d = m->S[s];
        const tBushing &b = d.TrlArm.Bush2Vhcl;
        const int x = 8 + 4 * s, wc = 9 + 4 * s;
        // About the arm's x axis through the beam joint: the bushing's y and z springs on their
        // levers, and the joint.
        double lam[3];
        for (int k = 0; k < 3; k++)
            lam[k] = d.TrlArm2Vhcl.xtof[k] - d.TrlArm2TrsBeam[k];
        const double jxx = -b.Spring[1].c * lam[2] * lam[2] - b.Spring[2].c * lam[1] * lam[1] - d.TrlArm.cT[0];
        EXPECT_NEAR(Jq[x * nDOF + x], jxx, 1e-9 * std::fabs(jxx));
        EXPECT_EQ(Jq[wc * nDOF + wc], -d.WC.cT[2]);
        EXPECT_EQ(Jp[wc * nDOF + wc], -d.WC.kT[2]);
    }
    // Mirror symmetry: a translation along y and the rotations about x and z change sign.
    const int sign[nDOF] = {1, -1, 1, -1, -1, 1, -1, 1, -1, -1, -1, 1, -1, -1};
    auto twin = [](int i) { return i < 6 ? i : i < 10 ? i + 4 : i - 4; };
    for (const Cell &c : jacobianCells()) {
        const int i = c.first, j = c.second, ti = twin(i), tj = twin(j);
        for (const double *J : {Jq, Jp}) {
            const double mirrored = ti >= tj ? J[ti * nDOF + tj] : J[tj * nDOF + ti];
            EXPECT_NEAR(mirrored, sign[i] * sign[j] * J[i * nDOF + j], 1e-9 * bl.Spring[1].c) << i << "," << j;
        }
    }
}

// Away from the design position, with rates and the bushings deflected, the Jacobian is the full
// derivative of the bushings' and joints' generalised forces: the axes and levers turn with the
// arm, the damping force follows the positions through the point's velocity; of the joints only
// the direct spring and damper terms enter. Checked against central differences of that force
// model on the points and axes the kinematics write.
TEST_F(TwistBeamEqTest, JacobianIsTheDerivativeOfTheElementForcesAtAnyState)
{
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 3; k++)
            m->S[s].TrlArm.Bush2Vhcl.k[k] = 300 + 100 * s + 40 * k;
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> q0(nDOF), qp0(nDOF);
    for (int i = 0; i < nDOF; i++) {
        q0[i] = (i < 3 ? 0.004 : 0.03) * u(rng);
        qp0[i] = 0.5 * u(rng);
    }
    auto at = [&](const std::vector<double> &q, const std::vector<double> &qp) {
        for (int i = 0; i < nDOF; i++) {
            *leif->coord[i].q = q[i];
            *leif->coord[i].qp = qp[i];
        }
        kin(true);
    };
    // The bushing point on the arm and its velocity.
    auto pointAt = [&](int s, const std::vector<double> &q, const std::vector<double> &qp, double P[3], double V[3]) {
        at(q, qp);
        const tBdyPoint &p = m->S[s].TrlArm2Vhcl;
        for (int k = 0; k < 3; k++) {
            P[k] = p.t[k];
            V[k] = p.v[k];
        }
    };
    const double e1 = 1e-5;
    // Q(q, qp) of the force model, the levers dP/dq_i by central differences at q.
    auto Q = [&](const std::vector<double> &q, const std::vector<double> &qp) {
        std::vector<double> out(nDOF, 0.0);
        for (int s = 0; s < 2; s++) {
            const tSide &d = m->S[s];
            const tBushing &b = d.TrlArm.Bush2Vhcl;
            double P[3], V[3];
            pointAt(s, q, qp, P, V);
            double E[3][3];   // columns: the bushing's axes turned with the arm
            for (int i = 0; i < 3; i++)
                for (int a = 0; a < 3; a++)
                    E[i][a] = d.TrlArm.TrBdy2Vhcl[i][0] * b.TrFrBush2Bdy[0][a] +
                              d.TrlArm.TrBdy2Vhcl[i][1] * b.TrFrBush2Bdy[1][a] +
                              d.TrlArm.TrBdy2Vhcl[i][2] * b.TrFrBush2Bdy[2][a];
            double F[3];
            for (int a = 0; a < 3; a++) {
                double ed = 0, ev = 0;
                for (int k = 0; k < 3; k++) {
                    ed += E[k][a] * (P[k] - d.Vhcl2TrlArm.xtof[k]);
                    ev += E[k][a] * V[k];
                }
                F[a] = -b.Spring[a].c * ed - b.k[a] * ev;
            }
            for (int i = 0; i < nDOF; i++) {
                std::vector<double> qa = q, qb = q;
                qa[i] += e1;
                qb[i] -= e1;
                double Pa[3], Pb[3], Vx[3];
                pointAt(s, qa, qp, Pa, Vx);
                pointAt(s, qb, qp, Pb, Vx);
                for (int a = 0; a < 3; a++)
                    for (int k = 0; k < 3; k++)
                        out[i] += F[a] * E[k][a] * (Pa[k] - Pb[k]) / (2 * e1);
            }
        }
        return out;
    };
    at(q0, qp0);
    Susp_TwistBeam_LEIF_MS_Jacobi_Calc(m);
    std::vector<double> Jq(m->ax.JacQ, m->ax.JacQ + nDOF * nDOF), Jp(m->ax.JacQp, m->ax.JacQp + nDOF * nDOF);
    // The joints' direct terms by the rule (arm rows z, y, x; angles x and y of the arm).
    for (int s = 0; s < 2; s++) {
        const tSide &d = m->S[s];
        const int rz = 6 + 4 * s, ry = rz + 1, rx = rz + 2, wc = rz + 3;
        const double x = q0[rx], y = q0[ry];
        const double *cT = d.TrlArm.cT, *kT = d.TrlArm.kT;
        const double g[3][2] = {{std::cos(x) * std::cos(y), -std::sin(x)}, {0, std::cos(x)}, {0, 0}};
        for (const double *c : {cT, kT}) {
            std::vector<double> &J = c == cT ? Jq : Jp;
            J[rz * nDOF + rz] += c[2] * g[0][0];
            J[ry * nDOF + rz] += c[2] * g[0][1];
            J[ry * nDOF + ry] += c[1] * g[1][1];
            J[rx * nDOF + rx] += c[0];
        }
        Jq[wc * nDOF + wc] += d.WC.cT[2];
        Jp[wc * nDOF + wc] += d.WC.kT[2];
    }
    double scaleQ = 0, scaleP = 0;
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j <= i; j++) {
            scaleQ = std::max(scaleQ, std::fabs(Jq[i * nDOF + j]));
            scaleP = std::max(scaleP, std::fabs(Jp[i * nDOF + j]));
        }
    const double e2 = 1e-4;
    const std::set<Cell> cells = jacobianCells();
    for (int j = 0; j < nDOF; j++) {
        std::vector<double> qa = q0, qb = q0, pa = qp0, pb = qp0;
        qa[j] += e2;
        qb[j] -= e2;
        pa[j] += e2;
        pb[j] -= e2;
        const std::vector<double> Qa = Q(qa, qp0), Qb = Q(qb, qp0), Pa = Q(q0, pa), Pb = Q(q0, pb);
        for (int i = j; i < nDOF; i++) {
            if (!cells.count({i, j})) {
                EXPECT_NEAR((Qa[i] - Qb[i]) / (2 * e2), 0, 1e-6 * scaleQ) << "no cell " << i << "," << j;
                continue;
            }
            EXPECT_NEAR(Jq[i * nDOF + j], (Qa[i] - Qb[i]) / (2 * e2), 1e-6 * scaleQ) << "Jq " << i << "," << j;
            EXPECT_NEAR(Jp[i * nDOF + j], (Pa[i] - Pb[i]) / (2 * e2), 1e-6 * scaleP) << "Jp " << i << "," << j;
        }
    }
    at(q0, qp0);
}

} // namespace
