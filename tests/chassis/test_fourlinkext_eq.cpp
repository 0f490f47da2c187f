// The FourLinkExtend axle's equations on the evaluator, on the axle the kind made from the chassis
// test data: the LEIF pattern's size and its elimination without fill, A as the kinetic energy's
// Hessian and positive definite, the LEIF set at h = 0 equal to the explicit one reordered, the
// Jacobian's worked cases (a single mount, a single lower-link bushing turned by 90 degrees, the
// trailing arm's torsion), its sums at the design position, both sides mirrored, the Jacobian
// against finite differences of its rule at another state, and the print of both systems.
#include "axle_eq_test_util.h"
#include "fourlink_test_util.h"

#include "MBTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <vector>

using namespace susptest;
using namespace vq::fourlinkext;
using axletest::Cell;
using vq::mbt::Model;
using vq::mbt::Work;

namespace {

const std::vector<std::string> kCoarseMaps = {"Cfg.nSteps_qComp=3", "Cfg.nSteps_Frc=3"};

// The LEIF rows' mirror images and the signs a mirror gives them (a translation along y and the
// rotations about x and z change sign); the subframe is its own image.
int twin(int i)
{
    return i <= 2 ? i + 3 : i <= 5 ? i - 3 : (i >= 9 && i <= 24) ? i + 16 : (i >= 25 && i <= 40) ? i - 16 : i;
}
int mirrorSign(int i)
{
    static const int left[25] = {1, -1, 1, 1, -1, 1, 1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, -1, -1, 1};
    if (i >= 41)
        return i == 42 ? 1 : -1;   // rz, ry, rx
    return left[i <= 5 ? i % 3 : i <= 8 ? i : i <= 24 ? i : i - 16];
}

class FourLinkExtendEqTest : public FourLinkTest {
protected:
    FourLinkExtendEqTest() : FourLinkTest("FourLinkExtend") {}
    void SetUp() override
    {
        FourLinkTest::SetUp();
        make(kCoarseMaps);
    }
    void make(const std::vector<std::string> &keys)
    {
        ASSERT_EQ(create(fourLinkCar(keys)), 0) << testing::PrintToString(problems());
        a = linkAxle();
        ASSERT_NE(a, nullptr);
        m = extRecord();
        ASSERT_EQ(Susp_FourLinkExtend_Eq_New(m, 0), 0);
        ASSERT_EQ(Susp_FourLinkExtend_Eq_New(m, 1), 0);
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
            const bool translation = i < 18 && i % 6 < 3;
            const vq::mbt::Coord &c = mv->coord[i];
            *c.q = (translation ? 0.01 : 0.05) * u(rng);
            *c.qp = rates ? 0.5 * u(rng) : 0.0;
        }
    }
    void zeroState()
    {
        for (int i = 0; i < nDOF; i++)
            *leif->coord[i].q = *leif->coord[i].qp = 0;
    }
    // One substep of the set with dt 0: kinematics, force elements, dynamics; nothing moves.
    void step(bool useLEIF) { stepSet(useLEIF, L, R); }
    void kin(bool useLEIF)
    {
        if (useLEIF)
            Susp_FourLinkExtend_LEIF_MS_Kin_Calc(m);
        else
            Susp_FourLinkExtend_MV_Kin_Calc(m);
    }
    void clearJacobian() { clearJacobians(); }
    // Every bushing and torsion without stiffness and damping, its axes those of its body.
    void quietElements()
    {
        for (int i = 0; i < nBushings; i++) {
            tBushing *b = bushingAt(m, i);
            for (int k = 0; k < 3; k++) {
                b->Spring[k].c = b->k[k] = 0;
                for (int j = 0; j < 3; j++)
                    b->TrFrBush2Bdy[k][j] = k == j ? 1 : 0;
            }
        }
        for (vq::fourlink::tSide &d : m->S)
            d.TrlArm.cT = d.TrlArm.kT = 0;
    }
    // The nonzero lower cells of a Jacobian.
    std::set<Cell> nonzero(const double *J) const
    {
        std::set<Cell> cells;
        for (int i = 0; i < nDOF; i++)
            for (int j = 0; j <= i; j++)
                if (J[i * nDOF + j] != 0)
                    cells.insert({i, j});
        return cells;
    }
    double A(int i, int j) const { return i >= j ? m->ax.A[i * nDOF + j] : m->ax.A[j * nDOF + i]; }

    vq::linkaxle::LinkAxle *a = nullptr;
    tSuspMBSModel *m = nullptr;
    Model *mv = nullptr, *leif = nullptr;
    Work *mvWork = nullptr, *leifWork = nullptr;
    tSuspKnCIF L{}, R{};
};

// The LEIF cells below and on the diagonal: per left row its columns (the carrier's translations
// 0-2, the subframe's 6-8, then the side's own), the right rows the left ones moved to the right
// side's coordinates, and the subframe's rotations against everything but the trailing arms.
std::set<Cell> leifCells()
{
    std::set<Cell> cells;
    auto span = [&](int row, int from, int to) {
        for (int c = from; c <= std::min(to, row); c++)
            cells.insert({row, c});
    };
    for (int r = 0; r < 9; r++)
        span(r, r < 3 ? 0 : r < 6 ? 3 : 0, r);
    // A left link's own columns (rows 9 to 21); the carrier's rotations (22 to 24) meet its whole side.
    const int own[13][2] = {{9, 9},   {9, 10},  {9, 11},  {12, 12}, {12, 13}, {12, 14}, {15, 15},
                            {16, 16}, {16, 17}, {16, 18}, {19, 19}, {19, 20}, {19, 21}};
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 16; k++) {
            const int row = 9 + 16 * s + k, shift = 16 * s;
            span(row, 3 * s, 3 * s + 2);
            if (k != 6)   // the trailing arm hangs on the vehicle
                span(row, 6, 8);
            if (k >= 10 && k <= 12)   // the stabilizer link against the lower link
                span(row, 9 + shift, 11 + shift);
            if (k < 13)
                span(row, own[k][0] + shift, own[k][1] + shift);
            else
                span(row, 9 + shift, row);
        }
    for (int r = 41; r < 44; r++) {
        span(r, 0, 14);
        span(r, 16, 30);
        span(r, 32, r);
    }
    return cells;
}

// The cells above, 503, with the stabilizer links on either partner; the elimination order leaves
// every one of them and adds none, and the mass terms are the explicit set's tree cells in LEIF
// order.
TEST_F(FourLinkExtendEqTest, LeifPatternAndItsEliminationWithoutFill)
{
    EXPECT_EQ(leifCells().size(), 503u);
    for (const char *onCarrier : {"1", "0"}) {
        SCOPED_TRACE(std::string("StabiLink.BushFrcOnWC = ") + onCarrier);
        resetAxle();
        std::vector<std::string> keys = kCoarseMaps;
        keys.push_back(std::string("StabiLink.BushFrcOnWC=") + onCarrier);
        make(keys);
        EXPECT_EQ(axletest::cellsOf(*leif, false), leifCells());
    }
    const std::set<Cell> all = axletest::cellsOf(*leif, false);
    std::set<Cell> mass;
    for (const Cell &c : axletest::cellsOf(*mv, true)) {
        const int i = kMV2LEIF[c.first], j = kMV2LEIF[c.second];
        mass.insert({std::max(i, j), std::min(i, j)});
    }
    EXPECT_EQ(axletest::cellsOf(*leif, true), mass);
    for (const Model *t : {mv, leif}) {
        axletest::expectOrderIsPermutation(*t);
        axletest::expectFillIs(*t, axletest::cellsOf(*t, false));
    }
    // The explicit set's three trees: the subframe's with the stabilizer halves, and each carrier's.
    for (int i = 6; i < nDOF; i++)
        for (int j = 0; j < 6; j++)
            EXPECT_EQ(mv->pattern[i][j] != 0, i >= 38) << i << "," << j;
}

TEST_F(FourLinkExtendEqTest, MassMatrixIsTheKineticEnergysHessian)
{
    axletest::expectMassMatricesAreHessians(
        *mv, *mvWork, *leif, *leifWork, m->ax.A, [&](unsigned seed) { randomState(seed, false); },
        [&](bool useLEIF) {
            clearJacobian();
            step(useLEIF);
        },
        [&](bool useLEIF) { kin(useLEIF); });
}

TEST_F(FourLinkExtendEqTest, LeifAtZeroStepIsTheExplicitSetReordered)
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
    // dt 0 whatever the Jacobian holds: the same system.
    Susp_FourLinkExtend_LEIF_MS_Jacobi_Calc(m);
    step(true);
    axletest::expectReorderedSystem(*leif, explicitSet, kMV2LEIF, m->ax.A, m->ax.B, 1e-12, 1e-8);
}

// The worked cases, each with every other element quiet (LEIF rows): one mount with c_y = 2 whose
// subframe point lies 1 m ahead of the centre, the subframe moved back by 0.01 m (the -0.02 is the
// turning of the mount's axes with the subframe); the same mount with damping k = (0, 3, 0); the
// trailing arm's torsion cT = 5; the lower link's bushing c = (3, 5, 0) with the link turned by
// 90 degrees about z, so that its x axis points along the vehicle's y.
TEST_F(FourLinkExtendEqTest, JacobianWorkedCases)
{
    using Cells = std::vector<std::pair<Cell, double>>;
    auto fl = [&]() -> tBushing & { return m->Subfrm.Bush[MountFL]; };
    auto oneMount = [&] {
        const double ahead[3] = {1, 0, 0};
        for (int k = 0; k < 3; k++) {
            m->Sub2Mount[MountFL].xtof[k] = ahead[k];
            m->Vhcl2Mount[MountFL].xtof[k] = m->Vhcl2Sub[k] + ahead[k];
        }
    };
    const struct {
        const char *what;
        std::function<void()> set;
        Cells q, qp;
        bool onlyThese;   // every other cell zero
    } cases[] = {
        {"mount c_y = 2, q6 = -0.01",
         [&] {
             oneMount();
             fl().Spring[1].c = 2;
             *leif->coord[6].q = -0.01;
         },
         {{{7, 7}, -2}, {{41, 7}, -2}, {{41, 41}, -2.02}},
         {},
         true},
        {"mount c_y = 2, q6 = 0",
         [&] {
             oneMount();
             fl().Spring[1].c = 2;
         },
         {{{7, 7}, -2}, {{41, 7}, -2}, {{41, 41}, -2}},
         {},
         true},
        {"mount k = (0, 3, 0)",
         [&] {
             oneMount();
             fl().k[1] = 3;
         },
         {},
         {{{7, 7}, -3}, {{41, 7}, -3}, {{41, 41}, -3}},
         true},
        {"trailing arm cT = 5", [&] { m->S[0].TrlArm.cT = 5; }, {{{15, 15}, -5}}, {}, true},
        {"lower link c = (3, 5, 0) at q9 = 90 deg",
         [&] {
             tBushing &b = m->S[0].WshLow.e.Bush2Vhcl;
             b.Spring[0].c = 3;
             b.Spring[1].c = 5;
             *leif->coord[9].q = M_PI / 2;
         },
         {{{0, 0}, -5}, {{1, 1}, -3}, {{1, 0}, 0}, {{6, 0}, 5}, {{7, 1}, 3}, {{6, 6}, -5}, {{7, 7}, -3}},
         {},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        resetAxle();
        make(kCoarseMaps);
        quietElements();
        zeroState();
        c.set();
        Susp_FourLinkExtend_LEIF_MS_Kin_Calc(m);
        clearJacobian();
        Susp_FourLinkExtend_LEIF_MS_Jacobi_Calc(m);
        for (const auto &[J, want] : {std::make_pair(m->ax.JacQ, &c.q), std::make_pair(m->ax.JacQp, &c.qp)}) {
            for (const auto &[cell, v] : *want)
                EXPECT_NEAR(J[cell.first * nDOF + cell.second], v, 1e-12) << cell.first << "," << cell.second;
            // Every other cell is zero.
            for (int i = 0; i < nDOF && c.onlyThese; i++)
                for (int j = 0; j <= i; j++) {
                    const bool listed = std::any_of(want->begin(), want->end(),
                                                    [&](const auto &x) { return x.first == Cell{i, j}; });
                    if (!listed) {
                        EXPECT_NEAR(J[i * nDOF + j], 0, 1e-12) << i << "," << j;
                    }
                }
        }
    }
}

// The Jacobian writes its 503 cells of each matrix and no other, the same values on a second run.
TEST_F(FourLinkExtendEqTest, JacobianWritesItsPatternOnly)
{
    randomState(3);
    const double mark = 7.25;
    std::fill(m->ax.JacQ, m->ax.JacQ + nDOF * nDOF, mark);
    std::fill(m->ax.JacQp, m->ax.JacQp + nDOF * nDOF, mark);
    Susp_FourLinkExtend_LEIF_MS_Jacobi_Calc(m);
    const std::vector<double> q1(m->ax.JacQ, m->ax.JacQ + nDOF * nDOF), p1(m->ax.JacQp, m->ax.JacQp + nDOF * nDOF);
    Susp_FourLinkExtend_LEIF_MS_Jacobi_Calc(m);
    int written = 0;
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j < nDOF; j++) {
            const bool cell = j <= i && leif->pattern[i][j] != 0;
            written += cell;
            for (const auto &[J, first] : {std::make_pair(m->ax.JacQ, &q1), std::make_pair(m->ax.JacQp, &p1)}) {
                EXPECT_EQ(J[i * nDOF + j], (*first)[i * nDOF + j]) << i << "," << j;
                if (!cell) {
                    EXPECT_EQ(J[i * nDOF + j], mark) << i << "," << j;
                }
            }
        }
    EXPECT_EQ(written, 503);
}

// At the design position with every bushing's axes those of its body: each translation's diagonal
// cell is minus the sum of the stiffnesses of the bushings that translation moves, the carrier's
// translation against the subframe's the sum of the links' bushings between them (the stabilizer
// link's partner here is the lower link, on the carrier); the sides mirror each other and the
// subframe mirrors itself, relatively to 1e-12, in A as in the Jacobians.
TEST_F(FourLinkExtendEqTest, JacobianSumsAndMirrorSymmetryAtTheDesignPosition)
{
    for (int i = 0; i < nBushings; i++) {
        tBushing *b = bushingAt(m, i);
        for (int k = 0; k < 3; k++)
            for (int j = 0; j < 3; j++)
                b->TrFrBush2Bdy[k][j] = k == j ? 1 : 0;
        // Distinct values per axis, the sides alike.
        for (int k = 0; k < 3; k++) {
            b->Spring[k].c = 1e6 * (1 + k) + 1e5 * (i / 2);
            b->k[k] = 1e3 * (1 + k) + 1e2 * (i / 2);
        }
    }
    zeroState();
    clearJacobian();
    Susp_FourLinkExtend_LEIF_MS_Jacobi_Calc(m);
    const double *Jq = m->ax.JacQ;
    const vq::fourlink::tSide &d = m->S[0];
    const tBushing *links[3] = {&d.WshLow.e.Bush2Vhcl, &d.WshUpp.e.Bush2Vhcl, &d.StrRod.e.Bush2Vhcl};
    for (int ax = 0; ax < 3; ax++) {
        double carrier = d.TrlArm.e.Bush2Vhcl.Spring[ax].c, between = 0, sub = 0;
        for (const tBushing *b : links)
            between += b->Spring[ax].c;
        carrier += between;
        // The stabilizer link hangs on the subframe and acts on the lower link.
        carrier += d.StbLink.Bush.Spring[ax].c;
        between += d.StbLink.Bush.Spring[ax].c;
        for (int s = 0; s < 2; s++) {
            const vq::fourlink::tSide &e = m->S[s];
            for (const tBushing *b : {&e.WshLow.e.Bush2Vhcl, &e.WshUpp.e.Bush2Vhcl, &e.StrRod.e.Bush2Vhcl, &e.StbLink.Bush})
                sub += b->Spring[ax].c;
        }
        for (const tBushing &b : m->Subfrm.Bush)
            sub += b.Spring[ax].c;
        EXPECT_NEAR(Jq[ax * nDOF + ax], -carrier, 1e-9 * carrier) << ax;
        EXPECT_NEAR(Jq[(6 + ax) * nDOF + 6 + ax], -sub, 1e-9 * sub) << ax;
        EXPECT_NEAR(Jq[(6 + ax) * nDOF + ax], between, 1e-9 * between) << ax;
    }
    step(true);
    double scale[3] = {0, 0, 0};
    const double *arrays[3] = {m->ax.A, m->ax.JacQ, m->ax.JacQp};
    const std::set<Cell> all = axletest::cellsOf(*leif, false);
    for (int k = 0; k < 3; k++)
        for (const Cell &c : all)
            scale[k] = std::max(scale[k], std::fabs(arrays[k][c.first * nDOF + c.second]));
    auto at = [&](const double *x, int i, int j) { return i >= j ? x[i * nDOF + j] : x[j * nDOF + i]; };
    for (const Cell &c : all) {
        const int i = c.first, j = c.second, s = mirrorSign(i) * mirrorSign(j);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(at(arrays[k], twin(i), twin(j)), s * arrays[k][i * nDOF + j], 1e-12 * scale[k])
                << k << ": " << i << "," << j;
    }
}

// Away from the design position the Jacobian is the derivative of the fourteen bushings' and the
// torsion springs' generalised forces with the levers held at the state, with the stabilizer links
// on the lower links (the data's) and on the carriers.
TEST_F(FourLinkExtendEqTest, JacobianIsTheDerivativeOfTheElementForcesAtAnyState)
{
    for (const char *onCarrier : {"0", "1"}) {
        SCOPED_TRACE(std::string("StabiLink.BushFrcOnWC = ") + onCarrier);
        resetAxle();
        std::vector<std::string> keys = kCoarseMaps;
        keys.push_back(std::string("StabiLink.BushFrcOnWC=") + onCarrier);
        make(keys);
        ASSERT_EQ(a->ax.BushFrcOnWC, onCarrier[0] - '0');
        std::vector<axletest::BushingPair> pairs;
        for (int i = 0; i < a->nBushings; i++)
            pairs.push_back({a->bushings[i].b, a->bushings[i].p1, a->bushings[i].p2});
        for (int i = 0; i < nBushings; i++)
            for (int k = 0; k < 3; k++)
                bushingAt(m, i)->k[k] = 300 + 100 * i + 40 * k;
        randomState(12);
        clearJacobian();
        Susp_FourLinkExtend_LEIF_MS_Jacobi_Calc(m);
        std::vector<double> Jq(m->ax.JacQ, m->ax.JacQ + nDOF * nDOF), Jp(m->ax.JacQp, m->ax.JacQp + nDOF * nDOF);
        const std::vector<axletest::Torsion> torsions = {{15, m->S[0].TrlArm.cT, m->S[0].TrlArm.kT},
                                                         {31, m->S[1].TrlArm.cT, m->S[1].TrlArm.kT}};
        axletest::expectJacobianRule(*leif, pairs, torsions, Jq.data(), Jp.data(), [&] { kin(true); });
    }
}

// Both sets' systems, 45 lines each: the lower triangle of A with zeros above it (whatever A holds
// there), each row's acceleration in its set's order and B.
TEST_F(FourLinkExtendEqTest, SystemPrint)
{
    randomState(13);
    for (bool useLEIF : {false, true}) {
        SCOPED_TRACE(useLEIF ? "LEIF" : "MV");
        const Model *t = useLEIF ? leif : mv;
        step(useLEIF);
        m->ax.A[0 * nDOF + 5] = 123.0;   // above the diagonal: never printed
        capture->clear();
        if (useLEIF)
            Susp_FourLinkExtend_LEIF_Log_AnB(nullptr, m);
        else
            Susp_FourLinkExtend_Log_AnB("lbl", m);
        const std::vector<vqtest::LoggedLine> &lines = vqtest::LogCapture::lines();
        ASSERT_EQ(lines.size(), 45u);
        EXPECT_EQ(lines[0].text, useLEIF ? "\t\tsusp: A * qpp = B:  \n" : "\t\tsusp: A * qpp = B:  lbl\n");
        for (int r = 0; r < nDOF; r++) {
            const std::vector<std::string> w = axletest::expectSystemRow(lines[1 + r].text, r, nDOF);
            ASSERT_EQ(w.size(), 48u) << lines[1 + r].text;
            char want[64];
            snprintf(want, sizeof want, "%g", *t->coord[r].qpp);
            EXPECT_EQ(w[45], want) << r;
            snprintf(want, sizeof want, "%g", m->ax.B[r]);
            EXPECT_EQ(w[47], want) << r;
        }
        EXPECT_EQ(lines[1].text.substr(0, 5), "\t\t 0:");
        EXPECT_EQ(lines[44].text.substr(0, 5), "\t\t43:");
    }
}

} // namespace
