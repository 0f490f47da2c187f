// The McPhersonExtend axle's equations on the evaluator, on the axle the kind made from the chassis
// test data: the cells each set writes against the transcribed structure and pattern, the LEIF order
// without fill, A symmetric positive definite and the Hessian of the kinetic energy, the LEIF set at
// h = 0 equal to the explicit one reordered (but for the bar torque's axis), the linear-implicit
// terms, the loads' rows, a failing tree isolated, the subframe mounts' Jacobian entries by hand,
// the Jacobian against finite differences of its rule (and, for the mounts, of the exact
// generalised forces) at other states, and the print of the system.
#include "mcpherson_test_util.h"

#include "MBTree.h"
#include "McPhersonExtendAxle.h"
#include "strut_eq_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

using namespace susptest;
using ExtAxle = vq::mcphersonext::tSuspMBSModel;
using vq::mbt::Model;
using vq::mbt::Work;
using vq::mcphersonext::kMV2LEIF;
using vq::mcphersonext::nBushings;
using vq::mcphersonext::nDOF;

namespace {

using strutcheck::Cell;

// Rows given as (first, last) ranges.
using Ranges = std::vector<std::pair<int, int>>;

void addRow(std::set<Cell> &cells, int row, const Ranges &cols, int base)
{
    for (const auto &[a, b] : cols)
        for (int c = a; c <= b; c++)
            cells.insert({row - base, c - base});
}

// The explicit set's structurally nonzero cells, row by row (MV order).
std::set<Cell> mvCells()
{
    const int D = -1;   // "the row itself"
    const std::vector<std::pair<std::vector<int>, Ranges>> rows = {
        {{0, 1, 2}, {{D, D}}},
        {{3, 4}, {{0, D}}},
        {{5}, {{0, 1}, {3, 5}}},
        {{6, 7, 8}, {{D, D}}},
        {{9, 10}, {{6, D}}},
        {{11}, {{6, 7}, {9, 11}}},
        {{12, 13, 14}, {{D, D}}},
        {{15, 16}, {{12, D}}},
        {{17}, {{12, 13}, {15, 17}}},
        {{18, 19, 20}, {{6, 11}, {18, D}}},
        {{21, 22, 23}, {{12, 17}, {21, D}}},
        {{24}, {{6, 11}, {24, 24}}},
        {{25}, {{12, 17}, {25, 25}}},
        {{26, 27}, {{6, 11}, {26, D}}},
        {{28, 29}, {{12, 17}, {28, D}}},
        {{30, 31, 32}, {{D, D}}},
        {{33}, {{30, 33}}},
        {{34}, {{30, 31}, {33, 34}}},
        {{35, 36}, {{0, 5}, {D, D}}},
        {{37, 38}, {{0, 5}, {35, 35}, {37, D}}},
        {{39, 40}, {{0, 5}, {36, 36}, {39, D}}},
    };
    std::set<Cell> cells;
    for (const auto &[rs, cols] : rows)
        for (int r : rs) {
            Ranges c = cols;
            for (auto &[a, b] : c) {
                a = a == D ? r : a;
                b = b == D ? r : b;
            }
            addRow(cells, r, c, 0);
        }
    return cells;
}

// The LEIF pattern, 1-based rows as listed, into 0-based cells.
std::set<Cell> leifCells()
{
    const std::vector<std::pair<int, Ranges>> rows = {
        {1, {{1, 1}}},
        {2, {{1, 2}}},
        {3, {{1, 3}}},
        {4, {{1, 4}}},
        {5, {{5, 5}}},
        {6, {{5, 6}}},
        {7, {{5, 7}}},
        {8, {{5, 8}}},
        {9, {{2, 4}, {6, 9}}},
        {10, {{2, 4}, {6, 10}}},
        {11, {{2, 4}, {6, 11}}},
        {12, {{2, 4}, {6, 12}}},
        {13, {{2, 4}, {6, 13}}},
        {14, {{2, 4}, {6, 14}}},
        {15, {{2, 4}, {12, 15}}},
        {16, {{2, 4}, {12, 16}}},
        {17, {{2, 4}, {12, 17}}},
        {18, {{2, 4}, {9, 11}, {18, 18}}},
        {19, {{2, 4}, {9, 11}, {18, 19}}},
        {20, {{2, 4}, {12, 14}, {20, 20}}},
        {21, {{2, 4}, {12, 14}, {20, 21}}},
        {22, {{2, 4}, {12, 14}, {20, 22}}},
        {23, {{1, 4}, {9, 23}}},
        {24, {{1, 4}, {9, 24}}},
        {25, {{1, 4}, {9, 25}}},
        {26, {{6, 8}, {12, 14}, {26, 26}}},
        {27, {{6, 8}, {12, 14}, {26, 27}}},
        {28, {{6, 8}, {12, 14}, {26, 28}}},
        {29, {{6, 11}, {29, 29}}},
        {30, {{6, 11}, {29, 30}}},
        {31, {{6, 8}, {12, 14}, {31, 31}}},
        {32, {{6, 8}, {12, 14}, {31, 32}}},
        {33, {{6, 8}, {12, 14}, {31, 33}}},
        {34, {{5, 14}, {26, 34}}},
        {35, {{5, 14}, {26, 35}}},
        {36, {{5, 14}, {26, 36}}},
        {37, {{2, 4}, {6, 14}, {18, 19}, {23, 25}, {29, 30}, {34, 37}}},
        {38, {{2, 4}, {6, 14}, {18, 19}, {23, 25}, {29, 30}, {34, 38}}},
        {39, {{2, 4}, {6, 17}, {20, 28}, {31, 39}}},
        {40, {{2, 4}, {6, 17}, {20, 28}, {31, 40}}},
        {41, {{2, 4}, {6, 17}, {20, 28}, {31, 41}}},
    };
    std::set<Cell> cells;
    for (const auto &[r, cols] : rows)
        addRow(cells, r, cols, 1);
    return cells;
}

// The LEIF cells with a mass part: the blocks of coordinate groups that a body couples, less the
// zeros between a root's translations and between its first angle and its z translation.
std::set<Cell> leifMassCells()
{
    enum G { D1, WL, D5, WR, Bt, St, WbL, RL, LL, BL, CL, WbR, RR, LR, BR, CR, Br, Sr, nG };
    const std::pair<int, int> range[nG] = {{1, 1},   {2, 4},   {5, 5},   {6, 8},   {9, 11},  {12, 14},
                                           {15, 17}, {18, 19}, {20, 21}, {22, 22}, {23, 25}, {26, 28},
                                           {29, 30}, {31, 32}, {33, 33}, {34, 36}, {37, 38}, {39, 41}};
    const std::vector<std::pair<G, std::vector<G>>> blocks = {
        {D1, {D1}}, {WL, {D1, WL}}, {D5, {D5}}, {WR, {D5, WR}}, {Bt, {Bt}}, {St, {St}},
        {WbL, {WL, WbL}}, {RL, {WL, RL}}, {LL, {St, LL}}, {BL, {St, LL, BL}},
        {CL, {D1, WL, WbL, RL, CL}}, {WbR, {WR, WbR}}, {RR, {WR, RR}}, {LR, {St, LR}},
        {BR, {St, LR, BR}}, {CR, {D5, WR, WbR, RR, CR}}, {Br, {Bt, Br}},
        {Sr, {St, LL, BL, LR, BR, Sr}}};
    std::set<Cell> cells;
    for (const auto &[row, cols] : blocks)
        for (G col : cols)
            for (int i = range[row].first; i <= range[row].second; i++)
                for (int j = range[col].first; j <= range[col].second && j <= i; j++)
                    cells.insert({i - 1, j - 1});
    const Cell zeros[] = {{2, 1}, {3, 1}, {3, 2}, {6, 5}, {7, 5}, {7, 6}, {9, 8}, {10, 8}, {10, 9}, {12, 11},
                          {13, 11}, {13, 12}, {22, 3}, {33, 7}, {36, 10}, {38, 13}};
    for (const Cell &z : zeros)
        cells.erase(z);
    return cells;
}

const std::vector<std::string> kCoarseMaps = {"Cfg.nSteps_qComp=3", "Cfg.nSteps_qSteer=3", "Cfg.nSteps_Frc=3"};

class McPhersonExtendEqTest : public McPhersonExtendTest {
protected:
    void SetUp() override
    {
        McPhersonExtendTest::SetUp();
        ASSERT_EQ(create(mcphersonCar(kCoarseMaps)), 0) << testing::PrintToString(problems());
        m = extAxle();
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(Susp_McPhersonExtend_Eq_New(m, 0), 0);
        mv = vq::mcphersonext::tableOf(m, 0, &mvWork);
        leif = vq::mcphersonext::tableOf(m, 1, &leifWork);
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
        const std::set<int> translations = {0, 1, 2, 6, 7, 8, 12, 13, 14, 24, 25, 30, 31, 32};
        for (int i = 0; i < nDOF; i++) {
            const vq::mbt::Coord &c = mv->coord[i];
            *c.q = (translations.count(i) ? 0.005 : 0.04) * u(rng);
            *c.qp = rates ? 0.5 * u(rng) : 0.0;
        }
        m->mp->StrRack.t_y = 0.01 * u(rng);
        m->mp->StrRack.v_y = rates ? 0.1 * u(rng) : 0.0;
    }

    // One substep of the set with dt 0: kinematics, force elements, dynamics; nothing moves.
    void step(bool useLEIF)
    {
        const int keep = m->mp->ax.UseLEIF;
        m->mp->ax.UseLEIF = useLEIF;
        L.qSteer = m->mp->StrRack.t_y;
        L.qpSteer = m->mp->StrRack.v_y;
        instance()->step(&L, &R, 0, 0);
        m->mp->ax.UseLEIF = keep;
    }

    double A(int i, int j) const { return i >= j ? m->mp->ax.A[i * nDOF + j] : m->mp->ax.A[j * nDOF + i]; }

    void zeroJacobian()
    {
        memset(m->mp->ax.JacQ, 0, sizeof m->mp->ax.JacQ);
        memset(m->mp->ax.JacQp, 0, sizeof m->mp->ax.JacQp);
    }

    // Every bushing's stiffness and damping zero.
    void quietBushings()
    {
        for (int i = 0; i < nBushings; i++) {
            tBushing *b = vq::mcphersonext::bushingAt(m, i);
            for (int a = 0; a < 3; a++)
                b->Spring[a].c = b->k[a] = 0;
        }
    }

    ExtAxle *m = nullptr;
    Model *mv = nullptr, *leif = nullptr;
    Work *mvWork = nullptr, *leifWork = nullptr;
    tSuspKnCIF L, R;
};

TEST_F(McPhersonExtendEqTest, ExplicitSetWritesTheWholeLowerTriangleWithItsZeros)
{
    const std::set<Cell> nonzero = mvCells();
    ASSERT_EQ(nonzero.size(), 202u);
    EXPECT_EQ(strutcheck::patternOf(*mv, nDOF, vq::mbt::PatternTree, true), nonzero);
    randomState(3);
    m->mp->ax.A[0 * nDOF + 1] = 7;           // above the diagonal
    m->mp->ax.A[30 * nDOF + 6] = 5;          // a structural zero between two trees
    step(false);
    EXPECT_EQ(m->mp->ax.A[1], 7);
    strutcheck::expectCellsNonzeroOnly(m->mp->ax.A, nDOF, nonzero);
    // Each root's translations carry its tree's mass: the subframe with the bar halves and links,
    // a carrier with its wheel, damper, wishbone and tie rod, the box with the rack.
    const vq::mcpherson::tSide &l = m->mp->S[0], &r = m->mp->S[1];
    const double subTree = m->Subframe.mass + l.StabiBar.mass + r.StabiBar.mass + l.StabiLink.mass + r.StabiLink.mass;
    const double carrier = l.Carrier.mass + m->mp->ax.S[0].Wheel.mass + l.Damper.mass + l.WishLow.mass + l.SteerRod.mass;
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(A(k, k), subTree, 1e-12 * subTree);
        EXPECT_NEAR(A(6 + k, 6 + k), carrier, 1e-12 * carrier);
        EXPECT_NEAR(A(30 + k, 30 + k), m->SteerBox.mass + m->mp->SteerRack.mass, 1e-12);
    }
}

TEST_F(McPhersonExtendEqTest, LeifSetWritesItsPatternOnlyAndSolvesWithoutFill)
{
    const std::set<Cell> all = leifCells(), mass = leifMassCells();
    ASSERT_EQ(all.size(), 472u);
    ASSERT_EQ(mass.size(), 202u);
    EXPECT_EQ(strutcheck::patternOf(*leif, nDOF, 0xff, false), all);
    EXPECT_EQ(strutcheck::patternOf(*leif, nDOF, vq::mbt::PatternTree, true), mass);
    EXPECT_EQ(strutcheck::expectEliminationWithoutFill(*leif, nDOF, all), 431);
    EXPECT_TRUE(leif->divideLastPivot);
    strutcheck::expectUntouchedOutside(nDOF, all, {m->mp->ax.A, m->mp->ax.JacQ, m->mp->ax.JacQp}, [&] {
        randomState(4);
        step(true);
        Susp_McPhersonExtend_LEIF_MS_Jacobi_Calc(m);
    });
}

TEST_F(McPhersonExtendEqTest, MassMatrixIsTheKineticEnergysHessian)
{
    for (unsigned seed : {1u, 2u}) {
        randomState(seed, false);
        for (bool useLEIF : {false, true}) {
            SCOPED_TRACE(useLEIF ? "LEIF" : "MV");
            zeroJacobian();
            step(useLEIF);
            strutcheck::expectKineticHessianAndSPD(useLEIF ? *leif : *mv, useLEIF ? *leifWork : *mvWork,
                                                   std::vector<double>(m->mp->ax.A, m->mp->ax.A + nDOF * nDOF), nDOF, useLEIF,
                                                   [&] {
                                                       if (useLEIF)
                                                           Susp_McPhersonExtend_LEIF_MS_Kin_Calc(m);
                                                       else
                                                           Susp_McPhersonExtend_MV_Kin_Calc(m);
                                                   });
        }
    }
}

// At h = 0 the LEIF system is the explicit one reordered, but for the bar torque: the explicit set
// turns the halves about the subframe's y, the LEIF set about the vehicle's, so with the subframe
// turned the bar rows differ by -+Trq (1 - R22).
TEST_F(McPhersonExtendEqTest, LeifAtZeroStepIsTheExplicitSetReordered)
{
    randomState(7);
    L.Frc2WC[0] = R.Frc2WC[0] = 300;
    L.Frc2WC[1] = R.Frc2WC[1] = -800;
    L.Trq2WC[2] = R.Trq2WC[2] = 40;
    step(false);
    std::vector<double> A0(m->mp->ax.A, m->mp->ax.A + nDOF * nDOF), B0(m->mp->ax.B, m->mp->ax.B + nDOF), qpp0(nDOF);
    for (int i = 0; i < nDOF; i++)
        qpp0[i] = *mv->coord[i].qpp;
    const double trq = m->mp->ax.StabiBarTrq_y, R22 = m->Subfrm.TrBdy2Vhcl[1][1];
    ASSERT_GT(std::fabs(trq), 1.0) << "Nm: the bar twisted by the state";
    ASSERT_LT(R22, 1 - 1e-6) << "the subframe turned";
    zeroJacobian();
    step(true);
    for (double dt : {0.0, 0.0005}) {
        SCOPED_TRACE(dt);
        Susp_McPhersonExtend_LEIF_MS_Dyn_Calc(m, dt, 1.0);
        strutcheck::expectReordered(*leif, nDOF, kMV2LEIF, A0, B0, m->mp->ax.A, m->mp->ax.B, [&](int i) {
            return i == 35 ? -trq * (1 - R22) : i == 36 ? trq * (1 - R22) : 0.0;
        });
    }
    // Without the bar torque the accelerations agree too.
    m->mp->ax.StabiBarTrq_y = 0;
    Susp_McPhersonExtend_MV_Kin_Calc(m);
    Susp_McPhersonExtend_MV_Dyn_Calc(m);
    for (int i = 0; i < nDOF; i++)
        qpp0[i] = *mv->coord[i].qpp;
    Susp_McPhersonExtend_LEIF_MS_Kin_Calc(m);
    Susp_McPhersonExtend_LEIF_MS_Dyn_Calc(m, 0, 1.0);
    for (int i = 0; i < nDOF; i++)
        EXPECT_NEAR(*leif->coord[kMV2LEIF[i]].qpp, qpp0[i], 1e-9 * std::max(1.0, std::fabs(qpp0[i]))) << i;
}

TEST_F(McPhersonExtendEqTest, LinearImplicitTermsEnterAsTheSchemeSays)
{
    randomState(8);
    step(true);
    const double dt = 0.0005, h = m->mp->ax.dano * dt;
    Susp_McPhersonExtend_LEIF_MS_Jacobi_Calc(m);
    std::vector<double> Jq(m->mp->ax.JacQ, m->mp->ax.JacQ + nDOF * nDOF), Jp(m->mp->ax.JacQp, m->mp->ax.JacQp + nDOF * nDOF);
    zeroJacobian();
    Susp_McPhersonExtend_LEIF_MS_Kin_Calc(m);
    Susp_McPhersonExtend_LEIF_MS_Dyn_Calc(m, dt, 1.0);
    std::vector<double> M(m->mp->ax.A, m->mp->ax.A + nDOF * nDOF), Q(m->mp->ax.B, m->mp->ax.B + nDOF);
    memcpy(m->mp->ax.JacQ, Jq.data(), Jq.size() * sizeof(double));
    memcpy(m->mp->ax.JacQp, Jp.data(), Jp.size() * sizeof(double));
    Susp_McPhersonExtend_LEIF_MS_Kin_Calc(m);
    Susp_McPhersonExtend_LEIF_MS_Dyn_Calc(m, dt, 1.0);
    strutcheck::expectImplicitTerms(*leif, nDOF, h, leifCells(), M, Q, Jq, Jp, m->mp->ax.A, m->mp->ax.B);
}

// With rates, weights and every other load zero: the bar torque reaches its two rows only (about
// the subframe's y, whatever its turn), and a bushing's force the rows of the bodies it joins.
TEST_F(McPhersonExtendEqTest, ExplicitLoadsReachTheirRowsOnly)
{
    randomState(9, false);
    m->mp->StrRack.v_y = 0;
    step(false);
    auto silence = [&] {
        for (int s = 0; s < 2; s++) {
            vq::mcpherson::tSide &d = m->mp->S[s];
            vq::linkaxle::tSide &c = m->mp->ax.S[s];
            for (tBdy *b : {&d.Carrier, &c.Wheel, &d.Damper, &d.WishLow, &d.SteerRod, &d.StabiLink, &d.StabiBar})
                b->weight = 0;
            memset(c.SpringFrc2WC, 0, sizeof c.SpringFrc2WC);
            memset(c.DamperFrc2WC, 0, sizeof c.DamperFrc2WC);
            c.Plung.Frc2Wheel = 0;
            memset(c.Whl.Frc, 0, sizeof c.Whl.Frc);
            memset(c.Whl.Trq, 0, sizeof c.Whl.Trq);
        }
        for (tBdy *b : {&m->Subframe, &m->SteerBox, &m->mp->SteerRack})
            b->weight = 0;
        for (int i = 0; i < nBushings; i++) {
            tBushing *b = vq::mcphersonext::bushingAt(m, i);
            memset(b->FrcVhcl, 0, sizeof b->FrcVhcl);
            memset(b->TrqVhcl, 0, sizeof b->TrqVhcl);
        }
        m->mp->ax.StabiBarTrq_y = 0;
        m->mp->StrRack.a_y = 0;
    };
    silence();
    m->mp->ax.StabiBarTrq_y = 25;
    Susp_McPhersonExtend_MV_Kin_Calc(m);
    Susp_McPhersonExtend_MV_Dyn_Calc(m);
    for (int i = 0; i < nDOF; i++)
        EXPECT_NEAR(m->mp->ax.B[i], i == 35 ? 25 : i == 36 ? -25 : 0, 1e-12) << i;
    // A bushing's force acts on both its bodies: its rows are those of the two trees it joins.
    const std::set<int> leftCarrier = {6, 7, 8, 9, 10, 11}, sub = {0, 1, 2, 3, 4, 5};
    auto with = [](std::set<int> a, std::initializer_list<int> more) {
        a.insert(more);
        return a;
    };
    const struct {
        const char *name;
        tBushing *b;
        std::set<int> rows;
    } cases[] = {
        {"subframe mount", &m->Subfrm.BushFL2Vhcl, sub},
        {"steering box", &m->Subfrm.BushL2StrBox, with(sub, {30, 31, 32, 33, 34})},
        {"tie rod", &m->mp->S[0].StrRod.Bush2StrRack, with(with(leftCarrier, {26, 27}), {30, 31, 32, 33, 34})},
        {"wishbone", &m->mp->S[0].Wshb.BushF2Vhcl, with(with(leftCarrier, {18, 19, 20}), {0, 1, 2, 3, 4, 5})},
        {"stabilizer link", &m->mp->S[0].StbLink.Bush2WC, with(with(leftCarrier, {0, 1, 2, 3, 4, 5}), {35, 37, 38})},
        {"top mount", &m->mp->S[0].Bush2Damp, with(leftCarrier, {24})},
    };
    const double f[3] = {400, -300, 900};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        silence();
        memcpy(c.b->FrcVhcl, f, sizeof f);
        Susp_McPhersonExtend_MV_Dyn_Calc(m);
        for (int i = 0; i < nDOF; i++)
            if (c.rows.count(i))
                EXPECT_NE(m->mp->ax.B[i], 0) << i;
            else
                EXPECT_EQ(m->mp->ax.B[i], 0) << i;
    }
    silence();
    memcpy(m->Subfrm.BushFL2Vhcl.FrcVhcl, f, sizeof f);
    Susp_McPhersonExtend_MV_Dyn_Calc(m);
    EXPECT_NEAR(m->mp->ax.B[0], -400, 1e-9);   // the force on the vehicle, its opposite on the subframe
}

TEST_F(McPhersonExtendEqTest, AZeroPivotSpoilsItsTreeOnly)
{
    // The subframe tree without mass: its rows fail, the carriers' and the box's do not.
    randomState(10);
    for (tBdy *b : {&m->Subframe, &m->mp->S[0].StabiBar, &m->mp->S[1].StabiBar, &m->mp->S[0].StabiLink, &m->mp->S[1].StabiLink})
        Bdy_Clear(b);
    step(false);
    const std::set<int> subTree = {0, 1, 2, 3, 4, 5, 35, 36, 37, 38, 39, 40};
    for (int i = 0; i < nDOF; i++)
        EXPECT_EQ(std::isfinite(*mv->coord[i].qpp), subTree.count(i) == 0) << i;
}

// One subframe mount alone at the design position, its axes the vehicle's and the same stiffness c
// along each: -c on the translations' diagonal, -c times the sum of the other two squared lever
// components on the angles', nothing outside the subframe's 21 cells; with the damping equal to the
// stiffness the velocity matrix is the position matrix.
TEST_F(McPhersonExtendEqTest, SubframeMountsJacobianAtTheDesignPosition)
{
    quietBushings();
    tBushing &b = m->Subfrm.BushRL2Vhcl;
    const double c = 3.5e6;
    for (int a = 0; a < 3; a++) {
        b.Spring[a].c = c;
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(b.TrFrBush2Bdy[a][k], a == k ? 1.0 : 0.0);
    }
    Susp_McPhersonExtend_LEIF_MS_Jacobi_Calc(m);
    const double *s = m->SubRL2Vhcl.xtof, *J = m->mp->ax.JacQ;
    auto Jq = [&](int i, int j) { return J[(i - 1) * nDOF + (j - 1)]; };
    const std::set<int> sub = {12, 13, 14, 39, 40, 41};
    for (int i = 1; i <= nDOF; i++)
        for (int j = 1; j <= i; j++)
            if (!sub.count(i) || !sub.count(j)) {
                EXPECT_EQ(Jq(i, j), 0) << i << "," << j;
                EXPECT_EQ(m->mp->ax.JacQp[(i - 1) * nDOF + j - 1], 0) << i << "," << j;
            }
    for (int k = 12; k <= 14; k++) {
        EXPECT_NEAR(Jq(k, k), -c, 1e-6);
        for (int j = 12; j < k; j++)
            EXPECT_NEAR(Jq(k, j), 0, 1e-6) << k << "," << j;
    }
    EXPECT_NEAR(Jq(39, 39), -c * (s[0] * s[0] + s[1] * s[1]), 1e-6 * c);
    EXPECT_NEAR(Jq(40, 40), -c * (s[0] * s[0] + s[2] * s[2]), 1e-6 * c);
    EXPECT_NEAR(Jq(41, 41), -c * (s[1] * s[1] + s[2] * s[2]), 1e-6 * c);
    // The whole axle with damping for stiffness: at rest both matrices agree in every cell.
    resetAxle();
    ASSERT_EQ(create(mcphersonCar(kCoarseMaps)), 0);
    m = extAxle();
    for (int i = 0; i < nBushings; i++)
        for (int a = 0; a < 3; a++)
            vq::mcphersonext::bushingAt(m, i)->k[a] = vq::mcphersonext::bushingAt(m, i)->Spring[a].c;
    Susp_McPhersonExtend_LEIF_MS_Jacobi_Calc(m);
    double scale = 0;
    for (const Cell &cl : leifCells())
        scale = std::max(scale, std::fabs(m->mp->ax.JacQ[cl.first * nDOF + cl.second]));
    for (const Cell &cl : leifCells())
        EXPECT_NEAR(m->mp->ax.JacQp[cl.first * nDOF + cl.second], m->mp->ax.JacQ[cl.first * nDOF + cl.second], 1e-9 * scale)
            << cl.first << "," << cl.second;
}

// The sixteen bushings: each with its two points as the kind evaluates them.
std::vector<strutcheck::BushPair> pairsOf(ExtAxle *m)
{
    std::vector<strutcheck::BushPair> pairs;
    for (vq::mcpherson::tSide &d : m->mp->S) {
        pairs.push_back({&d.Bush2Damp, &d.Vhcl2Damp, &d.Damp2Vhcl});
        pairs.push_back({&d.Wshb.BushF2Vhcl, &d.Wishbn2VhclF, &d.Vhcl2WishF});
        pairs.push_back({&d.Wshb.BushR2Vhcl, &d.Wishbn2VhclR, &d.Vhcl2WishR});
        pairs.push_back({&d.StrRod.Bush2StrRack, &d.StrRod2StrRack, &d.StrRack2StrRod});
        pairs.push_back({&d.StbLink.Bush2WC, &d.StLink2Carrier, &d.Carrier2StLink});
    }
    pairs.push_back({&m->Subfrm.BushFL2Vhcl, &m->SubFL2Vhcl, &m->Vhcl2SubFL});
    pairs.push_back({&m->Subfrm.BushFR2Vhcl, &m->SubFR2Vhcl, &m->Vhcl2SubFR});
    pairs.push_back({&m->Subfrm.BushRL2Vhcl, &m->SubRL2Vhcl, &m->Vhcl2SubRL});
    pairs.push_back({&m->Subfrm.BushRR2Vhcl, &m->SubRR2Vhcl, &m->Vhcl2SubRR});
    pairs.push_back({&m->Subfrm.BushL2StrBox, &m->Sub2StrBoxL, &m->StrBox2SubL});
    pairs.push_back({&m->Subfrm.BushR2StrBox, &m->Sub2StrBoxR, &m->StrBox2SubR});
    return pairs;
}

// Away from the design position the Jacobian is the derivative of the bushings' generalised forces
// with the levers held at the state; for the subframe mounts alone it is the exact derivative of
// their generalised forces, levers turning with the state.
TEST_F(McPhersonExtendEqTest, JacobianIsTheDerivativeOfTheBushingForcesAtAnyState)
{
    const std::vector<strutcheck::BushPair> pairs = pairsOf(m);
    ASSERT_EQ(pairs.size(), (size_t)nBushings);
    for (int i = 0; i < nBushings; i++)
        for (int a = 0; a < 3; a++)
            vq::mcphersonext::bushingAt(m, i)->k[a] = 300 + 100 * i + 40 * a;
    randomState(12);
    auto kin = [&] { Susp_McPhersonExtend_LEIF_MS_Kin_Calc(m); };
    auto jacobian = [&] { Susp_McPhersonExtend_LEIF_MS_Jacobi_Calc(m); };
    {
        SCOPED_TRACE("all bushings, levers held");
        strutcheck::expectJacobianByDifferences(*leif, nDOF, pairs, 0, pairs.size(), false, leifCells(), kin,
                                                jacobian, m->mp->ax.JacQ, m->mp->ax.JacQp, 2e-6);
    }
    // The mounts alone (the other bushings' force would reach their rows through the levers).
    for (int i = 0; i < 12; i++) {
        tBushing *b = vq::mcphersonext::bushingAt(m, i < 6 ? i : i + 4);
        for (int a = 0; a < 3; a++)
            b->Spring[a].c = b->k[a] = 0;
    }
    {
        SCOPED_TRACE("the subframe mounts, exact");
        strutcheck::expectJacobianByDifferences(*leif, nDOF, pairs, 10, 14, true, leifCells(), kin, jacobian,
                                                m->mp->ax.JacQ, m->mp->ax.JacQp, 1e-5);
    }
}

TEST_F(McPhersonExtendEqTest, SystemPrint)
{
    randomState(13);
    step(false);
    step(true);
    capture->clear();
    Susp_McPhersonExtend_Log_AnB(nullptr, m);
    Susp_McPhersonExtend_LEIF_Log_AnB("lbl", m);
    Susp_McPhersonExtend_MV_Fr1_Tr2Fr0_Calc();
    Susp_McPhersonExtend_LEIF_MS_Fr1_Tr2Fr0_Calc();
    const std::vector<vqtest::LoggedLine> &lines = vqtest::LogCapture::lines();
    ASSERT_EQ(lines.size(), 84u);
    EXPECT_EQ(lines[0].text, "\t\tsusp: A * qpp = B:  \n");
    EXPECT_EQ(lines[42].text, "\t\tsusp: A * qpp = B:  lbl\n");
    strutcheck::expectPrintedSystem(lines, 1, nDOF);
    strutcheck::expectPrintedSystem(lines, 43, nDOF);
    // Row 0 of the LEIF print ends with the left damper's acceleration and B(0).
    char buf[64];
    snprintf(buf, sizeof buf, "  %12g = %12g\n", m->mp->S[0].Damp.a, m->mp->ax.B[0]);
    EXPECT_NE(lines[43].text.find(buf), std::string::npos) << lines[43].text;
}

} // namespace
