// The FourLink axle's equations on the evaluator, on the axle the kind made from the chassis test
// data: the cells each set writes against the transcribed patterns, A as the kinetic energy's
// Hessian, the LEIF set at h = 0 equal to the explicit one reordered, the linear-implicit terms,
// where each load arrives, the solvers' isolation of a failing block, the Jacobian's cells at the
// design position by hand and with both sides mirrored, the Jacobian against finite differences of
// its rule at other states, and the print of the system.
#include "axle_eq_test_util.h"
#include "fourlink_test_util.h"

#include "MBTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <vector>

using namespace susptest;
using namespace vq::fourlink;
using axletest::Cell;
using vq::mbt::Model;
using vq::mbt::Work;

namespace {

// Explicit set, index order: per side the carrier (translations on the diagonal only, rotations
// full and with every translation but z against the rotation about z) and each link with the six
// carrier coordinates and itself; per stabilizer half the bar with its link.
std::set<Cell> mvCells()
{
    std::set<Cell> cells;
    auto add = [&](int row, const std::vector<int> &cols) {
        for (int c : cols)
            cells.insert({row, c});
    };
    for (int s = 0; s < 2; s++) {
        const int o = 6 * s;
        add(o + 0, {o});
        add(o + 1, {o + 1});
        add(o + 2, {o + 2});
        add(o + 3, {o, o + 1, o + 2, o + 3});
        add(o + 4, {o, o + 1, o + 2, o + 3, o + 4});
        add(o + 5, {o, o + 1, o + 3, o + 4, o + 5});
        const std::vector<std::vector<int>> links = {
            {12 + 3 * s, 13 + 3 * s, 14 + 3 * s}, {18 + 3 * s, 19 + 3 * s, 20 + 3 * s}, {24 + s},
            {26 + 3 * s, 27 + 3 * s, 28 + 3 * s}};
        for (const std::vector<int> &rows : links)
            for (size_t k = 0; k < rows.size(); k++) {
                std::vector<int> c = {o, o + 1, o + 2, o + 3, o + 4, o + 5};
                for (size_t j = 0; j <= k; j++)
                    c.push_back(rows[j]);
                add(rows[k], c);
            }
        const int bar = 32 + s, lx = 34 + 2 * s, ly = 35 + 2 * s;
        add(bar, {bar});
        add(lx, {bar, lx});
        add(ly, {bar, lx, ly});
    }
    return cells;
}

// LEIF set, LEIF order: the left side's rows with their columns as listed, the right side the same
// three and sixteen rows on.
std::set<Cell> leifCells()
{
    const std::vector<std::pair<int, std::vector<std::pair<int, int>>>> left = {
        {0, {{0, 0}}},          {1, {{0, 1}}},          {2, {{0, 2}}},
        {6, {{0, 2}, {6, 6}}},  {7, {{0, 2}, {6, 7}}},  {8, {{0, 2}, {6, 8}}},
        {9, {{0, 2}, {9, 9}}},  {10, {{0, 2}, {9, 10}}}, {11, {{0, 2}, {9, 11}}},
        {12, {{0, 2}, {12, 12}}}, {13, {{0, 2}, {13, 13}}}, {14, {{0, 2}, {13, 14}}},
        {15, {{0, 2}, {13, 15}}}, {16, {{0, 2}, {6, 8}, {16, 16}}}, {17, {{0, 2}, {6, 8}, {16, 17}}},
        {18, {{0, 2}, {6, 8}, {16, 18}}}, {19, {{0, 2}, {6, 19}}}, {20, {{0, 2}, {6, 20}}},
        {21, {{0, 2}, {6, 21}}}};
    auto twin = [](int i) { return i <= 2 ? i + 3 : i + 16; };
    std::set<Cell> cells;
    for (const auto &row : left)
        for (const auto &range : row.second)
            for (int c = range.first; c <= range.second; c++) {
                cells.insert({row.first, c});
                cells.insert({twin(row.first), twin(c)});
            }
    return cells;
}

// The equations do not need fine maps: the axle is made faster with few nodes.
const std::vector<std::string> kCoarseMaps = {"Cfg.nSteps_qComp=3", "Cfg.nSteps_Frc=3"};

class FourLinkEqTest : public FourLinkTest {
protected:
    void SetUp() override
    {
        FourLinkTest::SetUp();
        make(kCoarseMaps);
    }
    void make(const std::vector<std::string> &keys)
    {
        ASSERT_EQ(create(fourLinkCar(keys)), 0) << testing::PrintToString(problems());
        a = axle();
        ASSERT_NE(a, nullptr);
        m = &a->m;
        ASSERT_EQ(Susp_FourLink_Eq_New(m, 0), 0);
        ASSERT_EQ(Susp_FourLink_Eq_New(m, 1), 0);
        mv = tableOf(m, 0, &mvWork);
        leif = tableOf(m, 1, &leifWork);
        memset(&L, 0, sizeof L);
        memset(&R, 0, sizeof R);
    }
    // A state away from the design position (index rows), rates too unless told otherwise.
    void randomState(unsigned seed, bool rates = true)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        for (int i = 0; i < nDOF; i++) {
            const bool translation = i < 12 && i % 6 < 3;
            const vq::mbt::Coord &c = mv->coord[i];
            *c.q = (translation ? 0.01 : 0.05) * u(rng);
            *c.qp = rates ? 0.5 * u(rng) : 0.0;
        }
    }
    // One substep of the set with dt 0: kinematics, force elements, dynamics; nothing moves.
    void step(bool useLEIF) { stepSet(useLEIF, L, R); }
    double A(int i, int j) const { return i >= j ? m->ax.A[i * nDOF + j] : m->ax.A[j * nDOF + i]; }
    void kin(bool useLEIF)
    {
        if (useLEIF)
            Susp_FourLink_LEIF_MS_Kin_Calc(m);
        else
            Susp_FourLink_MV_Kin_Calc(m);
    }
    void clearJacobian() { clearJacobians(); }

    FourLinkAxle *a = nullptr;
    tSuspMBSModel *m = nullptr;
    Model *mv = nullptr, *leif = nullptr;
    Work *mvWork = nullptr, *leifWork = nullptr;
    tSuspKnCIF L, R;
};

TEST_F(FourLinkEqTest, ExplicitSetWritesTheWholeLowerTriangleWithItsZeros)
{
    const std::set<Cell> nonzero = mvCells();
    ASSERT_EQ(nonzero.size(), 204u);
    EXPECT_EQ(axletest::cellsOf(*mv, true), nonzero);
    randomState(3);
    m->ax.A[0 * nDOF + 1] = 7;           // above the diagonal
    m->ax.A[18 * nDOF + 12] = 5;         // a structural zero between two links
    step(false);
    EXPECT_EQ(m->ax.A[1], 7);
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j <= i; j++) {
            if (nonzero.count({i, j}))
                EXPECT_NE(m->ax.A[i * nDOF + j], 0.0) << i << "," << j;
            else
                EXPECT_EQ(m->ax.A[i * nDOF + j], 0.0) << i << "," << j;
        }
    // The side's mass on the translations' diagonal, bit for bit the same three times.
    tSide &d = m->S[0];
    double sum = 0;
    for (const tBdy *b : {&d.Carrier, &m->ax.S[0].Wheel, &d.WishLow, &d.WishUpp, &d.SteerRod, &d.TrailArm})
        sum += b->mass;
    EXPECT_NEAR(A(0, 0), sum, 1e-12 * sum);
    EXPECT_EQ(A(1, 1), A(0, 0));
    EXPECT_EQ(A(2, 2), A(0, 0));
}

TEST_F(FourLinkEqTest, LeifSetWritesItsPatternOnlyAndFillsNothing)
{
    const std::set<Cell> all = leifCells();
    ASSERT_EQ(all.size(), 266u);
    EXPECT_EQ(axletest::cellsOf(*leif, false), all);
    // The mass terms are the explicit set's cells in LEIF order.
    std::set<Cell> mass;
    for (const Cell &c : mvCells()) {
        const int i = kMV2LEIF[c.first], j = kMV2LEIF[c.second];
        mass.insert({std::max(i, j), std::min(i, j)});
    }
    EXPECT_EQ(axletest::cellsOf(*leif, true), mass);
    axletest::expectOrderIsPermutation(*leif);
    axletest::expectFillIs(*leif, all);
    // Sentinels above the diagonal and outside the pattern survive, in A and in the Jacobians.
    axletest::expectCellsOutsideKept(all, nDOF, m->ax.A, m->ax.JacQ, m->ax.JacQp, [&] {
        randomState(4);
        step(true);
        Susp_FourLink_LEIF_MS_Jacobi_Calc(m);
    });
}

TEST_F(FourLinkEqTest, MassMatrixIsTheKineticEnergysHessian)
{
    axletest::expectMassMatricesAreHessians(
        *mv, *mvWork, *leif, *leifWork, m->ax.A, [&](unsigned seed) { randomState(seed, false); },
        [&](bool useLEIF) {
            clearJacobian();
            step(useLEIF);
        },
        [&](bool useLEIF) { kin(useLEIF); });
}

TEST_F(FourLinkEqTest, LeifAtZeroStepIsTheExplicitSetReordered)
{
    randomState(7);
    for (tSuspKnCIF *r : {&L, &R}) {
        r->Frc2WC[0] = 300;
        r->Frc2WC[1] = -800;
        r->Trq2WC[0] = 150;
        r->Trq2WC[2] = 40;
    }
    step(false);
    const axletest::System explicitSet = axletest::systemOf(*mv, m->ax.A, m->ax.B);
    // dt 0 whatever the Jacobian holds, then a real step with both Jacobians zero: the same system.
    Susp_FourLink_LEIF_MS_Jacobi_Calc(m);
    step(true);
    for (double dt : {0.0, 0.0005}) {
        SCOPED_TRACE(dt);
        if (dt != 0)
            clearJacobian();
        Susp_FourLink_LEIF_MS_Kin_Calc(m);
        Susp_FourLink_LEIF_MS_Dyn_Calc(m, dt, 0.6);
        axletest::expectReorderedSystem(*leif, explicitSet, kMV2LEIF, m->ax.A, m->ax.B, 1e-13, 1e-9);
    }
}

TEST_F(FourLinkEqTest, LinearImplicitTermsEnterAsTheSchemeSays)
{
    randomState(8);
    step(true);
    axletest::expectLinearImplicitTerms(
        *leif, leifCells(), 0.0005, 0.6, m->ax.A, m->ax.B, m->ax.JacQ, m->ax.JacQp,
        [&] { Susp_FourLink_LEIF_MS_Jacobi_Calc(m); }, [&] { clearJacobian(); },
        [&](double dt, double c) {
            Susp_FourLink_LEIF_MS_Kin_Calc(m);
            Susp_FourLink_LEIF_MS_Dyn_Calc(m, dt, c);
        });
}

// The loads that act on one coordinate alone, with rates, weights and every other load zero: the
// bar torque on both bars' rows, the trailing arm's torsion on its own row, the wheel's torque about
// z on the carrier's rotations only.
TEST_F(FourLinkEqTest, LoadsReachTheirRowsOnly)
{
    randomState(9, false);
    step(false);
    auto quiet = [&] {
        for (int s = 0; s < 2; s++) {
            tSide &d = m->S[s];
            vq::linkaxle::tSide &c = m->ax.S[s];
            for (tBdy *b : {&d.Carrier, &c.Wheel, &d.WishLow, &d.WishUpp, &d.SteerRod, &d.TrailArm, &d.StabiLink})
                b->weight = 0;
            for (double *v : {c.SpringFrc2WC, c.DamperFrc2WC, c.SpringFrc2WshLow, c.DamperFrc2WshLow, c.Whl.Frc,
                              c.Whl.Trq})
                memset(v, 0, 3 * sizeof(double));
            c.Plung.Frc2Wheel = 0;
            d.TrlArm.Trq2WC_z = 0;
            for (int i = 0; i < nBushings; i++) {
                memset(bushingAt(m, i)->FrcVhcl, 0, sizeof bushingAt(m, i)->FrcVhcl);
                memset(bushingAt(m, i)->TrqVhcl, 0, sizeof bushingAt(m, i)->TrqVhcl);
            }
        }
        m->ax.StabiBarTrq_y = 0;
    };
    const struct {
        const char *what;
        std::function<void()> set;
        std::vector<std::pair<int, double>> rows;   // the rows of B and their values; the rest 0
    } cases[] = {
        {"bar torque", [&] { m->ax.StabiBarTrq_y = 25; }, {{32, 25}, {33, -25}}},
        {"trailing arm torsion", [&] { m->S[1].TrlArm.Trq2WC_z = 7; }, {{25, -7}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        quiet();
        c.set();
        Susp_FourLink_MV_Kin_Calc(m);
        Susp_FourLink_MV_Dyn_Calc(m);
        std::vector<double> want(nDOF, 0.0);
        for (const auto &r : c.rows)
            want[r.first] = r.second;
        for (int i = 0; i < nDOF; i++)
            EXPECT_NEAR(m->ax.B[i], want[i], 1e-12) << i;
    }
    // The wheel's torque reaches the carrier's rotations only; the vertical wheel force nothing.
    quiet();
    m->ax.S[0].Whl.Trq[2] = 10;
    m->ax.S[0].Whl.Frc[2] = 1000;
    Susp_FourLink_MV_Kin_Calc(m);
    Susp_FourLink_MV_Dyn_Calc(m);
    for (int i = 0; i < nDOF; i++) {
        if (i < 3 || i > 5) {
            EXPECT_EQ(m->ax.B[i], 0) << i;
        }
    }
    EXPECT_NE(m->ax.B[5], 0);
}

TEST_F(FourLinkEqTest, AZeroPivotSpoilsItsBlockOnly)
{
    // Explicit: the right side without mass fails, the left side and both stabilizers do not.
    randomState(10);
    tSide &d = m->S[1];
    for (tBdy *b : {&d.Carrier, &m->ax.S[1].Wheel, &d.WishLow, &d.WishUpp, &d.SteerRod, &d.TrailArm})
        Bdy_Clear(b);
    step(false);
    const std::set<int> right = {6, 7, 8, 9, 10, 11, 15, 16, 17, 21, 22, 23, 25, 29, 30, 31};
    EXPECT_TRUE(std::isfinite(m->ax.B[0]));
    for (int i = 0; i < nDOF; i++)
        EXPECT_EQ(std::isfinite(*mv->coord[i].qpp), right.count(i) == 0) << i;
    // LEIF: the same right side fails with its stabilizer half, the left side does not.
    clearJacobian();
    step(true);
    for (int i = 0; i < nDOF; i++) {
        const bool isRight = (i >= 3 && i <= 5) || i >= 22;
        EXPECT_EQ(std::isfinite(*leif->coord[i].qpp), !isRight) << i;
    }
}

// The cells and rows the equations give by hand at the design position, dt 0 (LEIF rows): the bar's
// and the links' inertia about their joints, the lower link's lever on the carrier; with weights as
// the only load each side falls freely while the stabilizer halves swing under their links' weight;
// A mirrors between the sides.
TEST_F(FourLinkEqTest, NumericCasesAtTheDesignPosition)
{
    for (int i = 0; i < nDOF; i++)
        *leif->coord[i].q = *leif->coord[i].qp = 0;
    tSide &d = m->S[0];
    auto zeroLoads = [&] {
        for (int s = 0; s < 2; s++) {
            vq::linkaxle::tSide &c = m->ax.S[s];
            for (double *v : {c.SpringFrc2WC, c.DamperFrc2WC, c.SpringFrc2WshLow, c.DamperFrc2WshLow, c.Whl.Frc, c.Whl.Trq})
                memset(v, 0, 3 * sizeof(double));
            c.Plung.Frc2Wheel = 0;
            m->S[s].TrlArm.Trq2WC_z = 0;
        }
        for (int i = 0; i < nBushings; i++) {
            tBushing *b = bushingAt(m, i);
            memset(b->Frc, 0, sizeof b->Frc);
            memset(b->Trq, 0, sizeof b->Trq);
        }
        m->ax.StabiBarTrq_y = 0;
    };
    zeroLoads();
    Susp_FourLink_LEIF_MS_Kin_Calc(m);
    Susp_FourLink_LEIF_MS_Dyn_Calc(m, 0, 0.6);
    const double ml = d.StabiLink.mass;
    double dv[3], e[3], w[3];
    for (int k = 0; k < 3; k++) {
        dv[k] = d.StBar2StLink[k] - d.StLink2StBar[k];
        e[k] = d.StLink2StBar[k];
        w[k] = d.WshLow.e.Link2Carrier[k];
    }
    const double a1818 = d.StabiBar.I[1][1] + d.StabiLink.I[1][1] + ml * (dv[0] * dv[0] + dv[2] * dv[2]);
    const double a1616 = d.StabiLink.I[1][1] + ml * (e[0] * e[0] + e[2] * e[2]);
    const double a1717 = d.StabiLink.I[0][0] + ml * (e[1] * e[1] + e[2] * e[2]);
    const double a66 = d.WishLow.I[2][2] + d.WishLow.mass * (w[0] * w[0] + w[1] * w[1]);
    EXPECT_NEAR(A(18, 18), a1818, 1e-12 * a1818);
    EXPECT_NEAR(A(16, 16), a1616, 1e-12 * a1616);
    EXPECT_NEAR(A(17, 17), a1717, 1e-12 * a1717);
    EXPECT_NEAR(A(6, 6), a66, 1e-12 * a66);
    EXPECT_NEAR(A(6, 0), d.WishLow.mass * w[1], 1e-12 * d.WishLow.mass);
    // Weights alone: the translations' rows hold the side's weight, each side falls freely.
    double sum = 0;
    for (const tBdy *b : {&d.Carrier, &m->ax.S[0].Wheel, &d.WishLow, &d.WishUpp, &d.TrailArm, &d.SteerRod})
        sum += b->mass;
    EXPECT_EQ(m->ax.B[0], 0);
    EXPECT_EQ(m->ax.B[1], 0);
    EXPECT_NEAR(m->ax.B[2], -9.806 * sum, 1e-12 * sum);
    for (int i = 0; i < nDOF; i++) {
        const double qpp = *leif->coord[i].qpp;
        if (i == 2 || i == 5)
            EXPECT_NEAR(qpp, -9.806, 1e-9) << i;
        else if ((i >= 16 && i <= 18) || (i >= 32 && i <= 34))
            EXPECT_TRUE(std::isfinite(qpp)) << i;
        else
            EXPECT_NEAR(qpp, 0, 1e-9) << i;
    }
    // A mirrors between the sides at the design position.
    const int sign[22] = {1, -1, 1, 0, 0, 0, -1, -1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, -1, -1, 1};
    auto twin = [](int i) { return i <= 2 ? i + 3 : i + 16; };
    for (const Cell &c : leifCells()) {
        const int i = c.first, j = c.second;
        if (i >= 22 || (i >= 3 && i <= 5) || j >= 22 || (j >= 3 && j <= 5))
            continue;
        EXPECT_NEAR(A(twin(i), twin(j)), sign[i] * sign[j] * A(i, j), 1e-12 * A(0, 0)) << i << "," << j;
    }
}

// At the design position, rates zero and the bushings' axes those of the vehicle on the left: the
// translations' cells are the sums of the five left bushings' stiffnesses along each axis, the
// trailing arm's cells its bushing's stiffness on the arm's lever and its torsion; the right side
// mirrors the left; with the damping equal to the stiffness, the damping block is the stiffness
// block less the torsion.
TEST_F(FourLinkEqTest, JacobianAtTheDesignPositionByHand)
{
    const tSide &d = m->S[0];
    const tBushing *left[5] = {&d.WshLow.e.Bush2Vhcl, &d.WshUpp.e.Bush2Vhcl, &d.StrRod.e.Bush2Vhcl,
                               &d.TrlArm.e.Bush2Vhcl, &d.StbLink.Bush};
    double sum[3] = {0, 0, 0};
    for (const tBushing *b : left)
        for (int a = 0; a < 3; a++) {
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(b->TrFrBush2Bdy[a][k], a == k ? 1.0 : 0.0);
            sum[a] += b->Spring[a].c;
        }
    const double *Jq = m->ax.JacQ, *Jp = m->ax.JacQp;
    for (int a = 0; a < 3; a++)
        EXPECT_NEAR(Jq[a * nDOF + a], -sum[a], 1e-9 * sum[a]) << a;
    EXPECT_EQ(Jq[1 * nDOF + 0], 0);
    EXPECT_EQ(Jq[2 * nDOF + 0], 0);
    EXPECT_EQ(Jq[2 * nDOF + 1], 0);
    const tBushing &arm = d.TrlArm.e.Bush2Vhcl;
    double dv[3];
    for (int k = 0; k < 3; k++)
        dv[k] = d.TrlArm.e.Link2Vhcl.xtof[k] - d.TrlArm.e.Link2Carrier[k];
    const double cx = arm.Spring[0].c, cy = arm.Spring[1].c;
    const double j1212 = -cx * dv[1] * dv[1] - cy * dv[0] * dv[0] - d.TrlArm.cT;
    EXPECT_NEAR(Jq[12 * nDOF + 12], j1212, 1e-9 * std::fabs(j1212));
    EXPECT_NEAR(Jq[12 * nDOF + 0], cx * dv[1], 1e-9 * cx);
    EXPECT_NEAR(Jq[12 * nDOF + 1], -cy * dv[0], 1e-9 * cy);
    EXPECT_NEAR(Jq[12 * nDOF + 2], 0, 1e-9 * cx);
    // Mirror symmetry: each right cell is its left twin times the coordinates' mirror signs (a
    // translation along y and the rotations about x and z change sign).
    const int sign[22] = {1, -1, 1, 0, 0, 0, -1, -1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, -1, -1, 1};
    auto twin = [](int i) { return i <= 2 ? i + 3 : i + 16; };
    const std::set<Cell> all = leifCells();
    int compared = 0;
    for (const Cell &c : all) {
        const int i = c.first, j = c.second;
        if (i >= 22 || (i >= 3 && i <= 5) || j >= 22 || (j >= 3 && j <= 5))
            continue;
        for (const double *J : {Jq, Jp})
            EXPECT_NEAR(J[twin(i) * nDOF + twin(j)], sign[i] * sign[j] * J[i * nDOF + j], 1e-9 * sum[0])
                << i << "," << j;
        compared++;
    }
    EXPECT_EQ(compared, 133);
    // The stabilizer link acts on the lower link here: its rows do meet the lower link's columns;
    // with the link on the carrier those cells are exact zeros.
    EXPECT_NE(Jq[16 * nDOF + 6], 0);
    resetAxle();
    make({"Cfg.nSteps_qComp=3", "Cfg.nSteps_Frc=3", "StabiLink.BushFrcOnWC=1"});
    for (int i = 16; i <= 18; i++)
        for (int j = 6; j <= 8; j++) {
            EXPECT_EQ(m->ax.JacQ[i * nDOF + j], 0) << i << "," << j;
            EXPECT_EQ(m->ax.JacQp[i * nDOF + j], 0) << i << "," << j;
        }
    for (int i = 0; i < nBushings; i++)
        for (int k = 0; k < 3; k++)
            bushingAt(m, i)->k[k] = bushingAt(m, i)->Spring[k].c;
    for (tSide &s : m->S)
        s.TrlArm.kT = s.TrlArm.cT;
    Susp_FourLink_LEIF_MS_Jacobi_Calc(m);
    for (const Cell &c : all)
        EXPECT_NEAR(m->ax.JacQp[c.first * nDOF + c.second], m->ax.JacQ[c.first * nDOF + c.second], 1e-9 * sum[0])
            << c.first << "," << c.second;
}

// Away from the design position the Jacobian is the derivative of the bushings' and torsion
// springs' generalised forces with the levers held at the state.
TEST_F(FourLinkEqTest, JacobianIsTheDerivativeOfTheElementForcesAtAnyState)
{
    std::vector<axletest::BushingPair> pairs;
    for (tSide &d : m->S) {
        for (tLinkEnds *e : {&d.WshLow.e, &d.WshUpp.e, &d.StrRod.e, &d.TrlArm.e})
            pairs.push_back({&e->Bush2Vhcl, &e->Link2Vhcl, &e->Vhcl2Link});
        pairs.push_back({&d.StbLink.Bush, &d.StLink, &d.WshLow2StLink});
    }
    // A characteristic's slope is what the rule takes: give the bushings distinct values.
    for (int i = 0; i < nBushings; i++)
        for (int k = 0; k < 3; k++)
            bushingAt(m, i)->k[k] = 300 + 100 * i + 40 * k;
    randomState(12);
    Susp_FourLink_LEIF_MS_Jacobi_Calc(m);
    std::vector<double> Jq(m->ax.JacQ, m->ax.JacQ + nDOF * nDOF), Jp(m->ax.JacQp, m->ax.JacQp + nDOF * nDOF);
    const std::vector<axletest::Torsion> torsions = {{12, m->S[0].TrlArm.cT, m->S[0].TrlArm.kT},
                                                     {28, m->S[1].TrlArm.cT, m->S[1].TrlArm.kT}};
    axletest::expectJacobianRule(*leif, pairs, torsions, Jq.data(), Jp.data(), [&] { kin(true); });
}

TEST_F(FourLinkEqTest, SystemPrint)
{
    randomState(13);
    step(false);
    capture->clear();
    Susp_FourLink_Log_AnB(nullptr, m);
    Susp_FourLink_LEIF_Log_AnB("lbl", m);
    const std::vector<vqtest::LoggedLine> &lines = vqtest::LogCapture::lines();
    ASSERT_EQ(lines.size(), 78u);
    EXPECT_EQ(lines[0].text, "\t\tsusp: A * qpp = B:  \n");
    EXPECT_EQ(lines[39].text, "\t\tsusp: A * qpp = B:  lbl\n");
    for (int r = 0; r < nDOF; r++)
        axletest::expectSystemRow(lines[1 + r].text, r, nDOF);
}

} // namespace
