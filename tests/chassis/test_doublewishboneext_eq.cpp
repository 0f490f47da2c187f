// The DoubleWishboneExtend axle's equations on the evaluator, on the axle the kind made from the
// chassis test data: the explicit cells against the transcribed blocks, the LEIF pattern, order and
// fill sets against the transcribed tables with the last pivot divided by, A as the kinetic energy's
// Hessian, the LEIF set at h = 0 equal to the explicit one reordered, where the bar torque arrives,
// and the Jacobian against finite differences of its rule away from the design position.
#include "axle_eq_test_util.h"
#include "doublewishboneext_test_util.h"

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
using namespace vq::doublewishboneext;
using axletest::Cell;
using vq::mbt::Model;
using vq::mbt::Work;

namespace {

using Ranges = std::vector<std::pair<int, int>>;

void addRanges(std::set<Cell> &cells, int row, const Ranges &cols)
{
    for (const auto &r : cols)
        for (int c = r.first; c <= r.second; c++)
            cells.insert({row, c});
}

// Explicit set, index order: four blocks, each full in its lower triangle but for a root's uncoupled
// translations, its first angle against z, and the pairs of distinct bodies hanging on the root.
std::set<Cell> mvCells()
{
    const std::vector<std::vector<int>> blocks = {
        {0, 1, 2, 3, 4, 5, 39, 40, 41, 42, 43, 44},
        {6, 7, 8, 9, 10, 11, 18, 19, 20, 24, 25, 26, 30, 31},
        {12, 13, 14, 15, 16, 17, 21, 22, 23, 27, 28, 29, 32, 33},
        {34, 35, 36, 37, 38}};
    std::set<Cell> cells;
    for (const auto &b : blocks)
        for (size_t i = 0; i < b.size(); i++)
            for (size_t j = 0; j <= i; j++)
                cells.insert({b[i], b[j]});
    auto drop = [&](int i, int j) { cells.erase({i, j}); };
    for (int t : {0, 6, 12, 34}) {
        drop(t + 1, t);
        drop(t + 2, t);
        drop(t + 2, t + 1);
    }
    drop(5, 2);
    drop(11, 8);
    drop(17, 14);
    drop(38, 36);
    for (int i : {40, 43, 44})
        for (int j : {39, 41, 42})
            drop(std::max(i, j), std::min(i, j));
    for (int s = 0; s < 2; s++) {
        const int wl = 18 + 3 * s, wu = 24 + 3 * s, rod = 30 + 2 * s;
        for (int i = wu; i < wu + 3; i++)
            for (int j = wl; j < wl + 3; j++)
                drop(i, j);
        for (int i = rod; i < rod + 2; i++)
            for (int j = 0; j < 3; j++) {
                drop(i, wl + j);
                drop(i, wu + j);
            }
    }
    return cells;
}

// LEIF set, LEIF order: per row the columns with a mass part, then those of the Jacobian alone.
struct LeifRow {
    Ranges mass, jac;
};
const LeifRow kLeif[nDOF] = {
    {{{0, 0}}, {}},
    {{{1, 1}}, {{0, 0}}},
    {{{2, 2}}, {{0, 1}}},
    {{{3, 3}}, {}},
    {{{4, 4}}, {{3, 3}}},
    {{{5, 5}}, {{3, 4}}},
    {{{6, 6}}, {{0, 5}}},
    {{{7, 7}}, {{0, 6}}},
    {{{8, 8}}, {{0, 7}}},
    {{{9, 9}}, {{0, 8}}},
    {{{10, 10}}, {{0, 9}}},
    {{{11, 11}}, {{0, 10}}},
    {{{0, 2}, {12, 12}}, {{9, 11}}},
    {{{0, 2}, {12, 13}}, {{9, 11}}},
    {{{0, 2}, {12, 14}}, {{9, 11}}},
    {{{0, 2}, {15, 15}}, {}},
    {{{0, 2}, {15, 16}}, {}},
    {{{0, 2}, {15, 17}}, {}},
    {{{0, 2}, {18, 18}}, {{6, 8}}},
    {{{0, 2}, {18, 19}}, {{6, 8}}},
    {{{9, 11}, {20, 20}}, {{0, 2}, {12, 14}}},
    {{{9, 11}, {20, 21}}, {{0, 2}, {12, 14}}},
    {{{9, 11}, {20, 22}}, {{0, 2}, {12, 14}}},
    {{{0, 1}, {12, 19}, {23, 23}}, {{2, 2}, {6, 11}, {20, 22}}},
    {{{0, 2}, {12, 19}, {23, 24}}, {{6, 11}, {20, 22}}},
    {{{0, 2}, {12, 19}, {23, 25}}, {{6, 11}, {20, 22}}},
    {{{3, 5}, {26, 26}}, {{9, 11}}},
    {{{3, 5}, {26, 27}}, {{9, 11}}},
    {{{3, 5}, {26, 28}}, {{9, 11}}},
    {{{3, 5}, {29, 29}}, {}},
    {{{3, 5}, {29, 30}}, {}},
    {{{3, 5}, {29, 31}}, {}},
    {{{3, 5}, {32, 32}}, {{6, 8}}},
    {{{3, 5}, {32, 33}}, {{6, 8}}},
    {{{9, 11}, {34, 34}}, {{3, 5}, {26, 28}}},
    {{{9, 11}, {34, 35}}, {{3, 5}, {26, 28}}},
    {{{9, 11}, {34, 36}}, {{3, 5}, {26, 28}}},
    {{{3, 4}, {26, 33}, {37, 37}}, {{5, 11}, {34, 36}}},
    {{{3, 5}, {26, 33}, {37, 38}}, {{6, 11}, {34, 36}}},
    {{{3, 5}, {26, 33}, {37, 39}}, {{6, 11}, {34, 36}}},
    {{{6, 7}, {40, 40}}, {{0, 5}, {8, 11}, {18, 19}, {23, 25}, {32, 33}, {37, 39}}},
    {{{6, 8}, {40, 41}}, {{0, 5}, {9, 11}, {18, 19}, {23, 25}, {32, 33}, {37, 39}}},
    {{{9, 10}, {20, 22}, {34, 36}, {42, 42}}, {{0, 8}, {11, 14}, {23, 28}, {37, 41}}},
    {{{9, 11}, {20, 22}, {34, 36}, {42, 43}}, {{0, 8}, {12, 14}, {23, 28}, {37, 41}}},
    {{{9, 11}, {20, 22}, {34, 36}, {42, 44}}, {{0, 8}, {12, 14}, {23, 28}, {37, 41}}}};

std::set<Cell> leifCells(bool massOnly)
{
    std::set<Cell> cells;
    for (int i = 0; i < nDOF; i++) {
        addRanges(cells, i, kLeif[i].mass);
        if (!massOnly)
            addRanges(cells, i, kLeif[i].jac);
    }
    return cells;
}

// The elimination order's positions and the fill sets S(k) of the factor, 1-based positions.
const int kPositions[nDOF] = {15, 16, 17, 29, 30, 31, 18, 19, 32, 33, 12, 13, 14, 20, 21,
                              22, 26, 27, 28, 34, 35, 36, 6,  7,  8,  40, 41, 0,  1,  2,
                              23, 24, 25, 3,  4,  5,  37, 38, 39, 9,  10, 11, 42, 43, 44};
std::set<int> fillSet(int k)
{
    static const std::vector<Ranges> first = {
        {{2, 3}, {28, 33}},  {{3, 3}, {28, 33}},  {{28, 33}},           {{5, 6}, {34, 39}},
        {{6, 6}, {34, 39}},  {{34, 39}},          {{8, 8}, {23, 33}},   {{23, 33}},
        {{10, 10}, {23, 27}, {34, 39}},           {{23, 27}, {34, 39}}, {{12, 16}, {28, 33}, {40, 45}},
        {{13, 16}, {28, 33}, {40, 45}},           {{14, 16}, {28, 33}, {40, 45}},
        {{15, 16}, {28, 33}, {40, 45}},           {{16, 16}, {28, 33}, {40, 45}},
        {{28, 33}, {40, 45}},                     {{18, 22}, {34, 45}}, {{19, 22}, {34, 45}},
        {{20, 22}, {34, 45}},                     {{21, 22}, {34, 45}}, {{22, 22}, {34, 45}},
        {{34, 45}}};
    std::set<int> s;
    if (k <= 22) {
        for (const auto &r : first[k - 1])
            for (int m = r.first; m <= r.second; m++)
                s.insert(m);
    } else {
        for (int m = k + 1; m <= nDOF; m++)
            s.insert(m);
    }
    return s;
}

const std::vector<std::string> kCoarseMaps = {"Cfg.nSteps_qComp=3", "Cfg.nSteps_qSteer=3", "Cfg.nSteps_Frc=3"};

class DoubleWishboneExtendEqTest : public DoubleWishboneExtendTest {
protected:
    void SetUp() override
    {
        DoubleWishboneExtendTest::SetUp();
        make(kCoarseMaps);
    }
    void make(std::vector<std::string> keys)
    {
        ASSERT_EQ(create(extendCar(keys)), 0) << testing::PrintToString(problems());
        a = axle();
        ASSERT_NE(a, nullptr);
        x = &a->x;
        ASSERT_EQ(Susp_DoubleWishboneExtend_Eq_New(x, 0), 0);
        ASSERT_EQ(Susp_DoubleWishboneExtend_Eq_New(x, 1), 0);
        mv = tableOf(x, 0, &mvWork);
        leif = tableOf(x, 1, &leifWork);
        for (int i = 0; i < nDOF; i++)
            for (int j = 0; j < nDOF; j++)
                if (mv->coord[i].q == leif->coord[j].q)
                    toLeif[i] = j;
        memset(&L, 0, sizeof L);
        memset(&R, 0, sizeof R);
    }
    // A state away from the design position (index rows), rates too unless told otherwise; the
    // rack off its middle and moving.
    void randomState(unsigned seed, bool rates = true)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        const std::set<int> translations = {0, 1, 2, 6, 7, 8, 12, 13, 14, 34, 35, 36};
        for (int i = 0; i < nDOF; i++) {
            const vq::mbt::Coord &c = mv->coord[i];
            *c.q = (translations.count(i) ? 0.005 : 0.04) * u(rng);
            *c.qp = rates ? 0.5 * u(rng) : 0.0;
        }
        x->dw->Rack.t[1] = 0.01 * u(rng);
        x->dw->Rack.v[1] = rates ? 0.2 * u(rng) : 0.0;
        L.qSteer = R.qSteer = x->dw->Rack.t[1];
        L.qpSteer = R.qpSteer = x->dw->Rack.v[1];
    }
    void step(bool useLEIF) { stepSet(useLEIF, L, R); }
    double A(int i, int j) const { return i >= j ? a->ax.A[i * nDOF + j] : a->ax.A[j * nDOF + i]; }
    void kin(bool useLEIF)
    {
        if (useLEIF)
            Susp_DoubleWishboneExtend_LEIF_MS_Kin_Calc(x);
        else
            Susp_DoubleWishboneExtend_MV_Kin_Calc(x);
    }
    void clearJacobian() { clearJacobians(); }
    std::vector<axletest::BushingPair> pairs() const
    {
        std::vector<axletest::BushingPair> p;
        for (int i = 0; i < a->nBushings; i++)
            p.push_back({a->bushings[i].b, a->bushings[i].p1, a->bushings[i].p2});
        return p;
    }

    DoubleWishboneExtendAxle *a = nullptr;
    tSuspMBSModel *x = nullptr;
    Model *mv = nullptr, *leif = nullptr;
    Work *mvWork = nullptr, *leifWork = nullptr;
    int toLeif[nDOF] = {};
    tSuspKnCIF L, R;
};

TEST_F(DoubleWishboneExtendEqTest, ExplicitSetWritesItsFourBlocksWithTheirZeros)
{
    const std::set<Cell> nonzero = mvCells();
    ASSERT_EQ(nonzero.size(), 236u);
    EXPECT_EQ(axletest::cellsOf(*mv, true), nonzero);
    randomState(3);
    a->ax.A[0 * nDOF + 1] = 7;     // above the diagonal
    a->ax.A[34 * nDOF + 6] = 5;    // a structural zero between the box and a carrier
    step(false);
    EXPECT_EQ(a->ax.A[1], 7);
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j <= i; j++) {
            if (nonzero.count({i, j}))
                EXPECT_NE(a->ax.A[i * nDOF + j], 0.0) << i << "," << j;
            else
                EXPECT_EQ(a->ax.A[i * nDOF + j], 0.0) << i << "," << j;
        }
    // Each root's translations carry its block's mass.
    const vq::doublewishbone::tSide &dl = x->dw->S[0];
    const double sub = x->Sub.Body.mass + 2 * (dl.StabiBar.mass + dl.StabiLink.mass);
    const double carrier = dl.Carrier.mass + a->ax.S[0].Wheel.mass + dl.WishLow.mass + dl.WishUpp.mass + dl.SteerRod.mass;
    const double box = x->Box.Body.mass + x->dw->Rack.Body.mass;
    for (const auto &c : {std::pair<int, double>{0, sub}, {6, carrier}, {12, carrier}, {34, box}})
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(A(c.first + k, c.first + k), c.second, 1e-12 * c.second) << c.first + k;
    EXPECT_FALSE(mv->divideLastPivot);
}

// The pattern the evaluator derives from the tree and the bushings is the table's 524 cells, the
// mass part its 236; the elimination order is the table's, the factor's fill sets S(k) are the
// table's (the only fill between the two carriers), and the last step divides by its pivot.
TEST_F(DoubleWishboneExtendEqTest, LeifPatternOrderFillSetsAndLastPivot)
{
    const std::set<Cell> all = leifCells(false), mass = leifCells(true);
    ASSERT_EQ(all.size(), 524u);
    ASSERT_EQ(mass.size(), 236u);
    EXPECT_EQ(axletest::cellsOf(*leif, false), all);
    EXPECT_EQ(axletest::cellsOf(*leif, true), mass);
    std::set<Cell> mvInLeif;
    for (const Cell &c : mvCells()) {
        const int i = toLeif[c.first], j = toLeif[c.second];
        mvInLeif.insert({std::max(i, j), std::min(i, j)});
    }
    EXPECT_EQ(mvInLeif, mass);
    EXPECT_EQ(leif->solver, vq::mbt::Solver::LDLt);
    for (int k = 0; k < nDOF; k++)
        EXPECT_EQ(leif->order[k], kPositions[k]) << k;
    int sizes = 0, outside = 0;
    for (int k = 1; k <= nDOF; k++) {
        std::set<int> s;
        for (int mPos = k + 1; mPos <= nDOF; mPos++)
            if (leif->fill[mPos - 1][k - 1]) {
                s.insert(mPos);
                const int i = kPositions[mPos - 1], j = kPositions[k - 1];
                if (!all.count({std::max(i, j), std::min(i, j)})) {
                    outside++;
                    // Between the carriers' coordinates only.
                    const std::set<int> cl = {0, 1, 2, 23, 24, 25}, cr = {3, 4, 5, 37, 38, 39};
                    EXPECT_TRUE((cl.count(i) && cr.count(j)) || (cr.count(i) && cl.count(j))) << i << "," << j;
                }
            }
        EXPECT_EQ(s, fillSet(k)) << "S(" << k << ")";
        sizes += (int)s.size();
    }
    EXPECT_EQ(sizes, 515);
    EXPECT_EQ(outside, 36);

    // The last pivot divides: with A = 3 I every other position multiplies by the reciprocal 1/3,
    // which for this right-hand side differs from the quotient in the last bit.
    EXPECT_TRUE(leif->divideLastPivot);
    const double y = 5;
    ASSERT_NE(y * (1.0 / 3), y / 3);
    std::vector<double> A3(vq::mbt::MaxCoords * vq::mbt::MaxCoords, 0.0), b(vq::mbt::MaxCoords, y);
    for (int i = 0; i < nDOF; i++)
        A3[i * vq::mbt::MaxCoords + i] = 3;
    vq::mbt::solve(*leif, *leifWork, A3.data(), b.data());
    for (int i = 0; i < nDOF; i++)
        EXPECT_EQ(b[i], i == kPositions[nDOF - 1] ? y / 3 : y * (1.0 / 3)) << i;
}

TEST_F(DoubleWishboneExtendEqTest, MassMatrixIsTheKineticEnergysHessian)
{
    axletest::expectMassMatricesAreHessians(
        *mv, *mvWork, *leif, *leifWork, a->ax.A, [&](unsigned seed) { randomState(seed, false); },
        [&](bool useLEIF) {
            clearJacobian();
            step(useLEIF);
        },
        [&](bool useLEIF) { kin(useLEIF); });
}

TEST_F(DoubleWishboneExtendEqTest, LeifAtZeroStepIsTheExplicitSetReordered)
{
    randomState(7);
    // The sets take the bar torque about the subframe's and the vehicle's y: level, they agree.
    for (double &r : x->Sub.r_zyx)
        r = 0;
    for (tSuspKnCIF *r : {&L, &R}) {
        r->Frc2WC[0] = 300;
        r->Frc2WC[1] = -800;
        r->Trq2WC[0] = 150;
        r->Trq2WC[2] = 40;
    }
    x->dw->Rack.a[1] = L.qppSteer = 2;
    step(false);
    const axletest::System explicitSet = axletest::systemOf(*mv, a->ax.A, a->ax.B);
    // dt 0 whatever the Jacobian holds, then a real step with both Jacobians zero: the same system.
    Susp_DoubleWishboneExtend_LEIF_MS_Jacobi_Calc(x);
    step(true);
    for (double dt : {0.0, 0.0005}) {
        SCOPED_TRACE(dt);
        if (dt != 0)
            clearJacobian();
        Susp_DoubleWishboneExtend_LEIF_MS_Kin_Calc(x);
        Susp_DoubleWishboneExtend_LEIF_MS_Dyn_Calc(x, dt, 0.6);
        axletest::expectReorderedSystem(*leif, explicitSet, toLeif, a->ax.A, a->ax.B, 1e-13, 1e-9);
    }
}

// The bar torque alone, rates and weights zero: +T and -T on the halves' rows and nothing on the
// subframe's (the explicit set about the subframe's y, the LEIF set about the vehicle's, whose
// share along the halves' axis is the subframe's y-y element).
TEST_F(DoubleWishboneExtendEqTest, BarTorqueReachesTheHalvesOnly)
{
    randomState(9, false);
    x->dw->Rack.v[1] = 0;
    for (bool useLEIF : {false, true}) {
        SCOPED_TRACE(useLEIF ? "LEIF" : "MV");
        step(useLEIF);
        clearJacobian();
        // The LEIF set weighs the masses themselves.
        auto weightless = [&](tBdy *b) {
            b->weight = 0;
            if (useLEIF)
                b->mass = 0;
        };
        for (tBdy *b : {&x->Sub.Body, &x->Box.Body, &x->dw->Rack.Body})
            weightless(b);
        for (int s = 0; s < 2; s++) {
            vq::doublewishbone::tSide &d = x->dw->S[s];
            vq::linkaxle::tSide &c = a->ax.S[s];
            for (tBdy *b : {&d.Carrier, &c.Wheel, &d.WishLow, &d.WishUpp, &d.SteerRod, &d.StabiLink, &d.StabiBar})
                weightless(b);
            for (double *v : {c.SpringFrc2WC, c.DamperFrc2WC, c.SpringFrc2WshLow, c.DamperFrc2WshLow, c.Whl.Frc,
                              c.Whl.Trq})
                memset(v, 0, 3 * sizeof(double));
            c.Plung.Frc2Wheel = 0;
        }
        for (int i = 0; i < nBushings; i++) {
            tBushing *b = bushingAt(x, i);
            for (double *v : {b->FrcVhcl, b->TrqVhcl, b->Frc, b->Trq})
                memset(v, 0, 3 * sizeof(double));
        }
        a->ax.StabiBarTrq_y = 25;
        kin(useLEIF);
        if (useLEIF)
            Susp_DoubleWishboneExtend_LEIF_MS_Dyn_Calc(x, 0, 0.6);
        else
            Susp_DoubleWishboneExtend_MV_Dyn_Calc(x);
        const int rl = useLEIF ? 22 : 39, rr = useLEIF ? 36 : 40;
        const double share = useLEIF ? x->Sub.TrBdy2Vhcl[1][1] : 1.0;
        for (int i = 0; i < nDOF; i++)
            EXPECT_NEAR(a->ax.B[i], i == rl ? 25 * share : i == rr ? -25 * share : 0.0, 1e-12) << i;
        a->ax.StabiBarTrq_y = 0;
    }
}

// Away from the design position, with the rack off its middle and moving, the Jacobian is the
// derivative of the 18 bushings' generalised forces with the levers held at the state; with the
// link's partner either body.
TEST_F(DoubleWishboneExtendEqTest, JacobianIsTheDerivativeOfTheBushingForcesAtAnyState)
{
    for (int onWC : {0, 1}) {
        SCOPED_TRACE(onWC);
        if (onWC) {
            resetAxle();
            make({"Cfg.nSteps_qComp=3", "Cfg.nSteps_qSteer=3", "Cfg.nSteps_Frc=3", "Cfg.qComp_max=0.05",
                  "Cfg.qSteer_max=0.02", "StabiLink.BushFrcOnWC=1"});
            ASSERT_FALSE(HasFatalFailure());
        }
        for (int i = 0; i < nBushings; i++)
            for (int k = 0; k < 3; k++)
                bushingAt(x, i)->k[k] = 300 + 100 * i + 40 * k;
        randomState(12 + onWC);
        Susp_DoubleWishboneExtend_LEIF_MS_Jacobi_Calc(x);
        std::vector<double> Jq(a->ax.JacQ, a->ax.JacQ + nDOF * nDOF), Jp(a->ax.JacQp, a->ax.JacQp + nDOF * nDOF);
        axletest::expectJacobianRule(*leif, pairs(), {}, Jq.data(), Jp.data(), [&] { kin(true); });
        // Only the pattern's cells are written.
        const std::set<Cell> all = leifCells(false);
        for (int i = 0; i < nDOF; i++)
            for (int j = 0; j <= i; j++)
                if (!all.count({i, j})) {
                    EXPECT_EQ(Jq[i * nDOF + j], 0.0) << i << "," << j;
                }
    }
}

TEST_F(DoubleWishboneExtendEqTest, SystemPrint)
{
    randomState(13);
    step(false);
    capture->clear();
    Susp_DoubleWishboneExtend_Log_AnB(nullptr, x);
    Susp_DoubleWishboneExtend_LEIF_Log_AnB("lbl", x);
    const std::vector<vqtest::LoggedLine> &lines = vqtest::LogCapture::lines();
    ASSERT_EQ(lines.size(), 92u);
    EXPECT_EQ(lines[0].text, "\t\tsusp: A * qpp = B:  \n");
    EXPECT_EQ(lines[46].text, "\t\tsusp: A * qpp = B:  lbl\n");
    // The last row of 45.
    axletest::expectSystemRow(lines[45].text, 44, nDOF);
}

} // namespace
