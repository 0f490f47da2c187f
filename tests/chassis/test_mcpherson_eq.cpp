// The McPherson axle's equations on the evaluator, on the axle the kind made from the chassis test
// data: the cells each set writes against the transcribed patterns, A symmetric positive definite
// and the Hessian of the kinetic energy, the LEIF set at h = 0 equal to the explicit one reordered,
// the linear-implicit terms, the solvers' isolation of a failing block, the bushings' Jacobian
// against hand values at the design position and against finite differences of its rule at
// other states, and the print of the system.
#include "mcpherson_test_util.h"

#include "MBTree.h"
#include "McPhersonAxle.h"
#include "strut_eq_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <array>
#include <utility>
#include <vector>

using namespace susptest;
using namespace vq::mcpherson;
using vq::mbt::Model;
using vq::mbt::Work;

namespace {

using strutcheck::Cell;

// Rows of the explicit set's structurally nonzero cells of one side, as listed by row (MV order).
std::set<Cell> mvCells()
{
    const std::vector<std::vector<int>> left = {
        {0}, {1}, {2}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {0, 1, 3, 4, 5}};
    std::set<Cell> cells;
    auto add = [&](int row, std::vector<int> cols) {
        for (int c : cols)
            cells.insert({row, c});
    };
    const std::vector<int> carrierL = {0, 1, 2, 3, 4, 5}, carrierR = {6, 7, 8, 9, 10, 11};
    for (int s = 0; s < 2; s++) {
        const int o = 6 * s;
        for (int r = 0; r < 6; r++) {
            std::vector<int> c = left[r];
            for (int &x : c)
                x += o;
            add(r + o, c);
        }
        const std::vector<int> &car6 = s == 0 ? carrierL : carrierR;
        auto leaf = [&](std::vector<int> rows) {
            for (size_t k = 0; k < rows.size(); k++) {
                std::vector<int> c = car6;
                for (size_t j = 0; j <= k; j++)
                    c.push_back(rows[j]);
                add(rows[k], c);
            }
        };
        leaf(s == 0 ? std::vector<int>{12, 13, 14} : std::vector<int>{15, 16, 17});
        leaf({18 + s});
        leaf(s == 0 ? std::vector<int>{20, 21} : std::vector<int>{22, 23});
        const int bar = 24 + s, l1 = 26 + 2 * s, l2 = 27 + 2 * s;
        add(bar, {bar});
        add(l1, {bar, l1});
        add(l2, {bar, l1, l2});
    }
    return cells;
}

// The LEIF set's pattern, 0-based LEIF rows, with the cells that carry a mass term.
void leifCells(std::set<Cell> &all, std::set<Cell> &mass)
{
    // 1-based left rows as listed: (row, columns with a mass term, columns of Jacobian terms only).
    struct Row {
        int row;
        std::vector<int> m, j;
    };
    const std::vector<Row> left = {
        {1, {1}, {}},
        {2, {1, 2}, {}},
        {3, {1, 3}, {2}},
        {4, {1, 4}, {2, 3}},
        {9, {2, 3, 4, 9}, {}},
        {10, {2, 3, 4, 9, 10}, {}},
        {11, {2, 3, 4, 9, 10, 11}, {}},
        {12, {2, 3, 4, 12}, {}},
        {13, {2, 3, 4, 12, 13}, {}},
        {14, {14}, {2, 3, 4}},
        {15, {14, 15}, {2, 3, 4}},
        {16, {14, 15, 16}, {2, 3, 4}},
        {17, {1, 2, 3, 9, 10, 11, 12, 13, 17}, {4, 14, 15, 16}},
        {18, {1, 2, 3, 4, 9, 10, 11, 12, 13, 17, 18}, {14, 15, 16}},
        {19, {1, 2, 3, 4, 9, 10, 11, 12, 13, 17, 18, 19}, {14, 15, 16}},
    };
    auto right = [](int i) { return i == 1 ? 5 : i <= 4 ? i + 4 : i + 11; };
    for (const Row &r : left)
        for (bool isMass : {true, false})
            for (int c : isMass ? r.m : r.j)
                for (int s = 0; s < 2; s++) {
                    const int i = (s == 0 ? r.row : right(r.row)) - 1, j = (s == 0 ? c : right(c)) - 1;
                    all.insert({i, j});
                    if (isMass)
                        mass.insert({i, j});
                }
}

// The equations do not need fine maps: the axle is made faster with few nodes.
const std::vector<std::string> kCoarseMaps = {"Cfg.nSteps_qComp=3", "Cfg.nSteps_qSteer=3", "Cfg.nSteps_Frc=3"};

class McPhersonEqTest : public McPhersonTest {
protected:
    void SetUp() override
    {
        McPhersonTest::SetUp();
        ASSERT_EQ(create(mcphersonCar(kCoarseMaps)), 0) << testing::PrintToString(problems());
        m = axle();
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(Susp_McPherson_Eq_New(m, 0), 0);
        mv = tableOf(m, 0, &mvWork);
        leif = tableOf(m, 1, &leifWork);
        ASSERT_NE(mv, nullptr);
        ASSERT_NE(leif, nullptr);
        memset(&L, 0, sizeof L);
        memset(&R, 0, sizeof R);
    }

    // A state away from the design position (MV rows), rates too unless told otherwise.
    void randomState(unsigned seed, bool rates = true)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        for (int i = 0; i < nDOF; i++) {
            const bool translation = i < 12 && i % 6 < 3;
            const vq::mbt::Coord &c = mv != nullptr ? mv->coord[i] : leif->coord[kMV2LEIF[i]];
            *c.q = (translation ? 0.01 : i == 18 || i == 19 ? 0.02 : 0.05) * u(rng);
            *c.qp = rates ? 0.5 * u(rng) : 0.0;
        }
        m->StrRack.t_y = 0.01 * u(rng);
        m->StrRack.v_y = rates ? 0.1 * u(rng) : 0.0;
    }

    // One substep of the set with dt 0: kinematics, force elements, dynamics; nothing moves.
    void step(bool useLEIF)
    {
        const int keep = m->ax.UseLEIF;
        m->ax.UseLEIF = useLEIF;
        L.qSteer = m->StrRack.t_y;
        L.qpSteer = m->StrRack.v_y;
        instance()->step(&L, &R, 0, 0);
        m->ax.UseLEIF = keep;
    }

    double A(int i, int j) const { return i >= j ? m->ax.A[i * nDOF + j] : m->ax.A[j * nDOF + i]; }

    tSuspMBSModel *m = nullptr;
    Model *mv = nullptr, *leif = nullptr;
    Work *mvWork = nullptr, *leifWork = nullptr;
    tSuspKnCIF L, R;
};

TEST_F(McPhersonEqTest, ExplicitSetWritesTheWholeLowerTriangleWithItsZeros)
{
    const std::set<Cell> nonzero = mvCells();
    ASSERT_EQ(nonzero.size(), 138u);
    // The evaluator's pattern less the zeros of the geometry is the transcribed one.
    EXPECT_EQ(strutcheck::patternOf(*mv, nDOF, 0xff, true), nonzero);
    randomState(3);
    m->ax.A[0 * nDOF + 1] = 7;          // above the diagonal
    m->ax.A[12 * nDOF + 6] = 5;         // a structural zero
    step(false);
    EXPECT_EQ(m->ax.A[1], 7);
    strutcheck::expectCellsNonzeroOnly(m->ax.A, nDOF, nonzero);
    // The chain mass on the translations' diagonal.
    double chain = 0;
    for (const tBdy *b : {&m->S[0].Carrier, &m->ax.S[0].Wheel, &m->S[0].Damper, &m->S[0].WishLow, &m->S[0].SteerRod})
        chain += b->mass;
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(A(k, k), chain, 1e-12 * chain);
}

TEST_F(McPhersonEqTest, LeifSetWritesItsPatternOnlyAndSolvesWithoutFill)
{
    std::set<Cell> all, mass;
    leifCells(all, mass);
    ASSERT_EQ(all.size(), 182u);
    ASSERT_EQ(mass.size(), 138u);
    EXPECT_EQ(strutcheck::patternOf(*leif, nDOF, 0xff, false), all);
    EXPECT_EQ(strutcheck::patternOf(*leif, nDOF, vq::mbt::PatternTree, true), mass);
    // The elimination order is a permutation that leaves no fill: LDL^T there, one division last.
    EXPECT_EQ(strutcheck::expectEliminationWithoutFill(*leif, nDOF, all), 152);
    EXPECT_EQ(leif->solver, vq::mbt::Solver::LDLt);
    EXPECT_TRUE(leif->divideLastPivot);
    // Sentinels above the diagonal and outside the pattern survive, in A and in the Jacobians.
    strutcheck::expectUntouchedOutside(nDOF, all, {m->ax.A, m->ax.JacQ, m->ax.JacQp}, [&] {
        randomState(4);
        step(true);
        Susp_McPherson_LEIF_MS_Jacobi_Calc(m);
    });
}

TEST_F(McPhersonEqTest, MassMatrixIsTheKineticEnergysHessian)
{
    for (unsigned seed : {1u, 2u}) {
        randomState(seed, false);
        for (bool useLEIF : {false, true}) {
            SCOPED_TRACE(useLEIF ? "LEIF" : "MV");
            memset(m->ax.JacQ, 0, sizeof m->ax.JacQ);
            memset(m->ax.JacQp, 0, sizeof m->ax.JacQp);
            step(useLEIF);
            strutcheck::expectKineticHessianAndSPD(useLEIF ? *leif : *mv, useLEIF ? *leifWork : *mvWork,
                                                   std::vector<double>(m->ax.A, m->ax.A + nDOF * nDOF), nDOF, useLEIF,
                                                   [&] {
                                                       if (useLEIF)
                                                           Susp_McPherson_LEIF_MS_Kin_Calc(m);
                                                       else
                                                           Susp_McPherson_MV_Kin_Calc(m);
                                                   });
        }
    }
}

TEST_F(McPhersonEqTest, LeifAtZeroStepIsTheExplicitSetReordered)
{
    randomState(7);
    for (vq::linkaxle::tSide &d : m->ax.S) {
        d.Whl.Frc[0] = 300;
        d.Whl.Frc[1] = -800;
        d.Whl.Trq[2] = 40;
    }
    L.Frc2WC[0] = R.Frc2WC[0] = 300;
    L.Frc2WC[1] = R.Frc2WC[1] = -800;
    L.Trq2WC[2] = R.Trq2WC[2] = 40;
    step(false);
    std::vector<double> A0(m->ax.A, m->ax.A + nDOF * nDOF), B0(m->ax.B, m->ax.B + nDOF), qpp0(nDOF);
    for (int i = 0; i < nDOF; i++)
        qpp0[i] = *mv->coord[i].qpp;
    memset(m->ax.JacQ, 0, sizeof m->ax.JacQ);
    memset(m->ax.JacQp, 0, sizeof m->ax.JacQp);
    // dt 0, then a real step with both Jacobians zero: the same system and accelerations.
    step(true);
    for (double dt : {0.0, 0.0005}) {
        SCOPED_TRACE(dt);
        Susp_McPherson_LEIF_MS_Dyn_Calc(m, dt, 1.0);
        strutcheck::expectReordered(*leif, nDOF, kMV2LEIF, A0, B0, m->ax.A, m->ax.B, [](int) { return 0.0; });
        for (int i = 0; i < nDOF; i++)
            EXPECT_NEAR(*leif->coord[kMV2LEIF[i]].qpp, qpp0[i], 1e-9 * std::max(1.0, std::fabs(qpp0[i]))) << i;
    }
}

TEST_F(McPhersonEqTest, LinearImplicitTermsEnterAsTheSchemeSays)
{
    randomState(8);
    step(true);
    const double dt = 0.0005, h = m->ax.dano * dt;
    Susp_McPherson_LEIF_MS_Jacobi_Calc(m);
    std::vector<double> Jq(m->ax.JacQ, m->ax.JacQ + nDOF * nDOF), Jp(m->ax.JacQp, m->ax.JacQp + nDOF * nDOF);
    memset(m->ax.JacQ, 0, sizeof m->ax.JacQ);
    memset(m->ax.JacQp, 0, sizeof m->ax.JacQp);
    Susp_McPherson_LEIF_MS_Kin_Calc(m);
    Susp_McPherson_LEIF_MS_Dyn_Calc(m, dt, 1.0);
    std::vector<double> M(m->ax.A, m->ax.A + nDOF * nDOF), Q(m->ax.B, m->ax.B + nDOF);
    memcpy(m->ax.JacQ, Jq.data(), Jq.size() * sizeof(double));
    memcpy(m->ax.JacQp, Jp.data(), Jp.size() * sizeof(double));
    Susp_McPherson_LEIF_MS_Kin_Calc(m);
    Susp_McPherson_LEIF_MS_Dyn_Calc(m, dt, 1.0);
    std::set<Cell> all, mass;
    leifCells(all, mass);
    strutcheck::expectImplicitTerms(*leif, nDOF, h, all, M, Q, Jq, Jp, m->ax.A, m->ax.B);
}

TEST_F(McPhersonEqTest, ExplicitLoadsReachTheirRowsOnly)
{
    // Rates, weights and loads zero but the bar's torque: only the stabilizers accelerate.
    randomState(9, false);
    step(false);
    for (int s = 0; s < 2; s++) {
        tSide &d = m->S[s];
        vq::linkaxle::tSide &c = m->ax.S[s];
        for (tBdy *b : {&d.Carrier, &c.Wheel, &d.Damper, &d.WishLow, &d.SteerRod, &d.StabiLink})
            b->weight = 0;
        memset(c.SpringFrc2WC, 0, sizeof c.SpringFrc2WC);
        memset(c.DamperFrc2WC, 0, sizeof c.DamperFrc2WC);
        c.Plung.Frc2Wheel = 0;
        for (tBushing *b : {&d.Bush2Damp, &d.Wshb.BushF2Vhcl, &d.Wshb.BushR2Vhcl, &d.StrRod.Bush2StrRack,
                            &d.StbLink.Bush2WC}) {
            memset(b->FrcVhcl, 0, sizeof b->FrcVhcl);
            memset(b->TrqVhcl, 0, sizeof b->TrqVhcl);
        }
    }
    m->ax.StabiBarTrq_y = 25;
    Susp_McPherson_MV_Kin_Calc(m);
    Susp_McPherson_MV_Dyn_Calc(m);
    for (int i = 0; i < nDOF; i++) {
        EXPECT_NEAR(m->ax.B[i], i == 24 ? 25 : i == 25 ? -25 : 0, 1e-12) << i;
        if (i < 24)
            EXPECT_EQ(*mv->coord[i].qpp, 0) << i;
        else
            EXPECT_NE(*mv->coord[i].qpp, 0) << i;
    }
}

TEST_F(McPhersonEqTest, AZeroPivotSpoilsItsBlockOnly)
{
    // Explicit: the right chain without mass makes the right axle block fail, and only it.
    randomState(10);
    for (tBdy *b : {&m->S[1].Carrier, &m->ax.S[1].Wheel, &m->S[1].Damper, &m->S[1].WishLow, &m->S[1].SteerRod})
        Bdy_Clear(b);
    step(false);
    const std::set<int> rightAxle = {6, 7, 8, 9, 10, 11, 15, 16, 17, 19, 22, 23};
    EXPECT_TRUE(std::isfinite(m->ax.B[0]));
    for (int i = 0; i < nDOF; i++)
        EXPECT_EQ(std::isfinite(*mv->coord[i].qpp), rightAxle.count(i) == 0) << i;
    // LEIF: a massless left damper leaves A(1, 1) zero; the left side fails, the right does not.
    resetAxle();
    ASSERT_EQ(create(mcphersonCar(kCoarseMaps)), 0);
    m = axle();
    mv = nullptr;
    leif = tableOf(m, 1, &leifWork);
    randomState(11);
    m->S[0].Damper.mass = 0;
    memset(m->ax.JacQ, 0, sizeof m->ax.JacQ);
    memset(m->ax.JacQp, 0, sizeof m->ax.JacQp);
    step(true);
    EXPECT_EQ(m->ax.A[0], 0);
    for (int i = 0; i < nDOF; i++)
        EXPECT_EQ(std::isfinite(*leif->coord[i].qpp), (i >= 4 && i <= 7) || i >= 19) << i;
}

// The Jacobian's rule at the design position, worked out from the record's geometry: cell (0, 0)
// from the top mount along the damper axis, (1, 1) from all five bushings of the side along x,
// (8, 1) from the wishbone bushings turned about z, (16, 13) from the link bushing, with signs.
TEST_F(McPhersonEqTest, JacobianAtTheDesignPositionByHand)
{
    const tSide &d = m->S[0];
    auto axis = [](const tBushing &b, int a, double out[3]) {
        for (int k = 0; k < 3; k++)
            out[k] = b.TrFrBush2Bdy[k][a];
    };
    auto dot = [](const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto cross = [](const double a[3], const double b[3], double o[3]) {
        o[0] = a[1] * b[2] - a[2] * b[1];
        o[1] = a[2] * b[0] - a[0] * b[2];
        o[2] = a[0] * b[1] - a[1] * b[0];
    };
    const double ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0}, ez[3] = {0, 0, 1};
    double u[3] = {d.Damp.TrDamp2Bdy[0][1], d.Damp.TrDamp2Bdy[1][1], d.Damp.TrDamp2Bdy[2][1]}, ma[3];
    double c00 = 0;
    for (int a = 0; a < 3; a++) {
        axis(d.Bush2Damp, a, ma);
        c00 -= d.Bush2Damp.Spring[a].c * dot(ma, u) * dot(ma, u);
    }
    double c11 = 0;
    for (const tBushing *b : {&d.Bush2Damp, &d.Wshb.BushF2Vhcl, &d.Wshb.BushR2Vhcl, &d.StrRod.Bush2StrRack,
                              &d.StbLink.Bush2WC})
        for (int a = 0; a < 3; a++) {
            axis(*b, a, ma);
            c11 -= b->Spring[a].c * ma[0] * ma[0];
        }
    double c81 = 0;
    for (const tBushing *b : {&d.Wshb.BushF2Vhcl, &d.Wshb.BushR2Vhcl}) {
        const tBdyPoint &p = b == &d.Wshb.BushF2Vhcl ? d.Wishbn2VhclF : d.Wishbn2VhclR;
        double w[3], zw[3];
        for (int k = 0; k < 3; k++)
            w[k] = p.xtof[k] - d.Wishbn2Carrier[k];
        cross(ez, w, zw);
        for (int a = 0; a < 3; a++) {
            axis(*b, a, ma);
            c81 -= b->Spring[a].c * dot(ma, zw) * dot(ma, ex);
        }
    }
    double rl[3], zp[3], yr[3];
    for (int k = 0; k < 3; k++)
        rl[k] = d.StLink2Carrier.xtof[k] - d.StLink2StBar[k];
    cross(ez, d.Carrier2StLink.xtof, zp);
    cross(ey, rl, yr);
    double c1613 = 0;
    for (int a = 0; a < 3; a++) {
        axis(d.StbLink.Bush2WC, a, ma);
        c1613 += d.StbLink.Bush2WC.Spring[a].c * dot(ma, zp) * dot(ma, yr);
    }
    const double *J = m->ax.JacQ;
    EXPECT_NEAR(J[0], c00, 1e-9 * std::fabs(c00));
    EXPECT_NEAR(J[1 * nDOF + 1], c11, 1e-9 * std::fabs(c11));
    EXPECT_NEAR(J[8 * nDOF + 1], c81, 1e-9 * std::fabs(c81));
    EXPECT_NEAR(J[16 * nDOF + 13], c1613, 1e-9 * std::fabs(c1613));
    // The axle is mirror-symmetric: each right cell is its left twin times the rows' signs.
    const int sign[19] = {1, 1, -1, 1, 0, 0, 0, 0, -1, 1, -1, -1, -1, 1, -1, 1, -1, -1, 1};
    auto twin = [](int i) { return i == 0 ? 4 : i <= 3 ? i + 4 : i + 11; };
    for (int i = 0; i < 19; i++)
        for (int j = 0; j <= i; j++) {
            if ((i >= 4 && i < 8) || (j >= 4 && j < 8))
                continue;
            EXPECT_NEAR(J[twin(i) * nDOF + twin(j)], sign[i] * sign[j] * J[i * nDOF + j], 1e-9 * std::fabs(c11))
                << i << "," << j;
        }
    // With the damping equal to the stiffness, JacQp is JacQ.
    for (int i = 0; i < nBushings; i++)
        for (int a = 0; a < 3; a++)
            bushingAt(m, i)->k[a] = bushingAt(m, i)->Spring[a].c;
    Susp_McPherson_LEIF_MS_Jacobi_Calc(m);
    std::set<Cell> all, mass;
    leifCells(all, mass);
    for (const Cell &c : all)
        EXPECT_NEAR(m->ax.JacQp[c.first * nDOF + c.second], m->ax.JacQ[c.first * nDOF + c.second],
                    1e-9 * std::fabs(c11))
            << c.first << "," << c.second;
}

// Away from the design position the Jacobian is the derivative of the bushings' generalised forces
// with the levers held at the state: checked against central differences of that rule, built from
// the points and axes the kinematics write.
TEST_F(McPhersonEqTest, JacobianIsTheDerivativeOfTheBushingForcesAtAnyState)
{
    std::vector<strutcheck::BushPair> pairs;
    for (tSide &d : m->S) {
        pairs.push_back({&d.Bush2Damp, &d.Vhcl2Damp, &d.Damp2Vhcl});
        pairs.push_back({&d.Wshb.BushF2Vhcl, &d.Wishbn2VhclF, &d.Vhcl2WishF});
        pairs.push_back({&d.Wshb.BushR2Vhcl, &d.Wishbn2VhclR, &d.Vhcl2WishR});
        pairs.push_back({&d.StrRod.Bush2StrRack, &d.StrRod2StrRack, &d.StrRack2StrRod});
        pairs.push_back({&d.StbLink.Bush2WC, &d.StLink2Carrier, &d.Carrier2StLink});
    }
    // A characteristic's slope is what the rule takes: give the bushings distinct values.
    for (int i = 0; i < nBushings; i++)
        for (int a = 0; a < 3; a++)
            bushingAt(m, i)->k[a] = 300 + 100 * i + 40 * a;
    randomState(12);
    std::set<Cell> all, mass;
    leifCells(all, mass);
    strutcheck::expectJacobianByDifferences(
        *leif, nDOF, pairs, 0, pairs.size(), false, all, [&] { Susp_McPherson_LEIF_MS_Kin_Calc(m); },
        [&] { Susp_McPherson_LEIF_MS_Jacobi_Calc(m); }, m->ax.JacQ, m->ax.JacQp, 2e-6);
}

TEST_F(McPhersonEqTest, SystemPrint)
{
    randomState(13);
    step(false);
    capture->clear();
    Susp_McPherson_Log_AnB(nullptr, m);
    Susp_McPherson_LEIF_Log_AnB("lbl", m);
    const std::vector<vqtest::LoggedLine> &lines = vqtest::LogCapture::lines();
    ASSERT_EQ(lines.size(), 62u);
    EXPECT_EQ(lines[0].text, "\t\tsusp: A * qpp = B:  \n");
    EXPECT_EQ(lines[31].text, "\t\tsusp: A * qpp = B:  lbl\n");
    strutcheck::expectPrintedSystem(lines, 1, nDOF);
    strutcheck::expectPrintedSystem(lines, 32, nDOF);
}

} // namespace
