// The DoubleWishbone axle's equations on the evaluator, on the axle the kind made from the chassis
// test data: the cells each set writes against the transcribed patterns, A as the kinetic energy's
// Hessian, the LEIF set at h = 0 equal to the explicit one reordered, the linear-implicit terms,
// where the bar torque arrives, the Jacobian's cells at the design position (negative
// semidefinite, mirrored between the sides, the stabilizer link's partner) and against finite
// differences of its rule at other states, the rack's share in it, and the print of the system.
#include "axle_eq_test_util.h"
#include "doublewishbone_test_util.h"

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
using namespace vq::doublewishbone;
using axletest::Cell;
using vq::mbt::Model;
using vq::mbt::Work;

namespace {

// Explicit set, index order: per side the carrier (translations on the diagonal only, rotations
// full and with every translation but z against the rotation about z) and each wishbone and the
// tie rod with the six carrier coordinates and itself; per stabilizer half the bar with its link.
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
            {12 + 3 * s, 13 + 3 * s, 14 + 3 * s}, {18 + 3 * s, 19 + 3 * s, 20 + 3 * s}, {24 + 2 * s, 25 + 2 * s}};
        for (const std::vector<int> &rows : links)
            for (size_t k = 0; k < rows.size(); k++) {
                std::vector<int> c = {o, o + 1, o + 2, o + 3, o + 4, o + 5};
                for (size_t j = 0; j <= k; j++)
                    c.push_back(rows[j]);
                add(rows[k], c);
            }
        const int bar = 28 + s, lx = 30 + 2 * s, ly = 31 + 2 * s;
        add(bar, {bar});
        add(lx, {bar, lx});
        add(ly, {bar, lx, ly});
    }
    return cells;
}

// LEIF set, LEIF order, as the pattern's table lists it: the left side's rows with their column
// ranges, the right side's by the mirror rule (0-2 to 3-5, k to k + 14 from 6 on).
std::set<Cell> leifCells()
{
    const std::vector<std::pair<int, std::vector<std::pair<int, int>>>> left = {
        {0, {{0, 0}}},
        {1, {{0, 1}}},
        {2, {{0, 2}}},
        {6, {{0, 2}, {6, 6}}},
        {7, {{0, 2}, {6, 7}}},
        {8, {{0, 2}, {6, 8}}},
        {9, {{0, 2}, {9, 9}}},
        {10, {{0, 2}, {9, 10}}},
        {11, {{0, 2}, {9, 11}}},
        {12, {{0, 2}, {12, 12}}},
        {13, {{0, 2}, {12, 13}}},
        {14, {{0, 2}, {6, 8}, {14, 14}}},
        {15, {{0, 2}, {6, 8}, {14, 15}}},
        {16, {{0, 2}, {6, 8}, {14, 16}}},
        {17, {{0, 2}, {6, 17}}},
        {18, {{0, 2}, {6, 18}}},
        {19, {{0, 2}, {6, 19}}}};
    auto twin = [](int i) { return i <= 2 ? i + 3 : i + 14; };
    std::set<Cell> cells;
    for (const auto &row : left)
        for (const auto &range : row.second)
            for (int c = range.first; c <= range.second; c++) {
                cells.insert({row.first, c});
                cells.insert({twin(row.first), twin(c)});
            }
    return cells;
}

// The mirror sign of each left LEIF coordinate: a translation along y and the rotations about x
// and z change sign.
const int kSign[20] = {1, -1, 1, 0, 0, 0, -1, 1, -1, -1, 1, -1, -1, -1, 1, -1, 1, -1, -1, 1};
int twin(int i)
{
    return i <= 2 ? i + 3 : i + 14;
}
bool isLeft(int i)
{
    return i <= 2 || (i >= 6 && i <= 19);
}

// The equations do not need fine maps: the axle is made faster with few nodes.
const std::vector<std::string> kCoarseMaps = {"Cfg.nSteps_qComp=3", "Cfg.nSteps_qSteer=3", "Cfg.nSteps_Frc=3"};

class DoubleWishboneEqTest : public DoubleWishboneTest {
protected:
    void SetUp() override
    {
        DoubleWishboneTest::SetUp();
        make(kCoarseMaps);
        ASSERT_NE(m, nullptr);
    }
    void make(std::vector<std::string> keys)
    {
        ASSERT_EQ(create(doubleWishboneCar(keys)), 0) << testing::PrintToString(problems());
        a = axle();
        ASSERT_NE(a, nullptr);
        m = &a->m;
        ASSERT_EQ(Susp_DoubleWishbone_Eq_New(m, 0), 0);
        ASSERT_EQ(Susp_DoubleWishbone_Eq_New(m, 1), 0);
        mv = tableOf(m, 0, &mvWork);
        leif = tableOf(m, 1, &leifWork);
        memset(&L, 0, sizeof L);
        memset(&R, 0, sizeof R);
    }
    // A state away from the design position (index rows), rates too unless told otherwise; the
    // rack off its middle and moving.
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
        m->Rack.t[1] = 0.01 * u(rng);
        m->Rack.v[1] = rates ? 0.2 * u(rng) : 0.0;
        L.qSteer = R.qSteer = m->Rack.t[1];
        L.qpSteer = R.qpSteer = m->Rack.v[1];
    }
    // One substep of the set with dt 0: kinematics, force elements, dynamics; nothing moves.
    void step(bool useLEIF) { stepSet(useLEIF, L, R); }
    double A(int i, int j) const { return i >= j ? m->ax.A[i * nDOF + j] : m->ax.A[j * nDOF + i]; }
    void kin(bool useLEIF)
    {
        if (useLEIF)
            Susp_DoubleWishbone_LEIF_MS_Kin_Calc(m);
        else
            Susp_DoubleWishbone_MV_Kin_Calc(m);
    }
    void clearJacobian() { clearJacobians(); }
    // The twelve bushings with their points, the link's on the partner its flag names.
    std::vector<axletest::BushingPair> pairs() const
    {
        std::vector<axletest::BushingPair> p;
        for (tSide &d : m->S) {
            for (tWishbone *w : {&d.WshLow, &d.WshUpp}) {
                p.push_back({&w->BushF, &w->Wish2VhclF, &w->Vhcl2WishF});
                p.push_back({&w->BushR, &w->Wish2VhclR, &w->Vhcl2WishR});
            }
            p.push_back({&d.StrRod.Bush, &d.StrRod.Rod2Rack, &d.StrRod.Rack2Rod});
            p.push_back({&d.StbLink.Bush, &d.StLink, m->ax.BushFrcOnWC ? &d.Carrier2StLink : &d.WshLow2StLink});
        }
        return p;
    }

    DoubleWishboneAxle *a = nullptr;
    tSuspMBSModel *m = nullptr;
    Model *mv = nullptr, *leif = nullptr;
    Work *mvWork = nullptr, *leifWork = nullptr;
    tSuspKnCIF L, R;
};

TEST_F(DoubleWishboneEqTest, ExplicitSetWritesTheWholeLowerTriangleWithItsZeros)
{
    const std::set<Cell> nonzero = mvCells();
    ASSERT_EQ(nonzero.size(), 172u);
    EXPECT_EQ(axletest::cellsOf(*mv, true), nonzero);
    randomState(3);
    m->ax.A[0 * nDOF + 1] = 7;     // above the diagonal
    m->ax.A[18 * nDOF + 12] = 5;   // a structural zero between the wishbones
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
    for (const tBdy *b : {&d.Carrier, &m->ax.S[0].Wheel, &d.WishLow, &d.WishUpp, &d.SteerRod})
        sum += b->mass;
    EXPECT_NEAR(A(0, 0), sum, 1e-12 * sum);
    EXPECT_EQ(A(1, 1), A(0, 0));
    EXPECT_EQ(A(2, 2), A(0, 0));
}

// The pattern the evaluator derives from the tree, its masses and the bushings' points is the
// table's: 234 cells, 117 a side, none across; the Crout elimination in its order fills nothing.
TEST_F(DoubleWishboneEqTest, LeifSetWritesItsPatternOnlyAndFillsNothing)
{
    const std::set<Cell> all = leifCells();
    ASSERT_EQ(all.size(), 234u);
    int left = 0;
    for (const Cell &c : all) {
        EXPECT_EQ(isLeft(c.first), isLeft(c.second)) << c.first << "," << c.second;
        left += isLeft(c.first);
    }
    EXPECT_EQ(left, 117);
    EXPECT_EQ(axletest::cellsOf(*leif, false), all);
    EXPECT_EQ(leif->solver, vq::mbt::Solver::CroutLU);
    // The mass terms are the explicit set's cells in LEIF order.
    std::set<Cell> mass;
    for (const Cell &c : mvCells()) {
        const int i = kMV2LEIF[c.first], j = kMV2LEIF[c.second];
        mass.insert({std::max(i, j), std::min(i, j)});
    }
    EXPECT_EQ(axletest::cellsOf(*leif, true), mass);
    // Tie rods, upper wishbones, lower wishbones with their links and bar halves, then carriers.
    const int order[nDOF] = {12, 13, 26, 27, 9,  10, 11, 23, 24, 25, 6, 7, 8, 14, 15, 16, 20,
                             21, 22, 28, 29, 30, 0,  1,  2,  17, 18, 19, 3, 4, 5, 31, 32, 33};
    for (int k = 0; k < nDOF; k++)
        EXPECT_EQ(leif->order[k], order[k]) << k;
    axletest::expectFillIs(*leif, all);
    // Sentinels above the diagonal and outside the pattern survive, in A and in the Jacobians.
    axletest::expectCellsOutsideKept(all, nDOF, m->ax.A, m->ax.JacQ, m->ax.JacQp, [&] {
        randomState(4);
        step(true);
        Susp_DoubleWishbone_LEIF_MS_Jacobi_Calc(m);
    });
}

TEST_F(DoubleWishboneEqTest, MassMatrixIsTheKineticEnergysHessian)
{
    axletest::expectMassMatricesAreHessians(
        *mv, *mvWork, *leif, *leifWork, m->ax.A, [&](unsigned seed) { randomState(seed, false); },
        [&](bool useLEIF) {
            clearJacobian();
            step(useLEIF);
        },
        [&](bool useLEIF) { kin(useLEIF); });
}

TEST_F(DoubleWishboneEqTest, LeifAtZeroStepIsTheExplicitSetReordered)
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
    Susp_DoubleWishbone_LEIF_MS_Jacobi_Calc(m);
    step(true);
    for (double dt : {0.0, 0.0005}) {
        SCOPED_TRACE(dt);
        if (dt != 0)
            clearJacobian();
        Susp_DoubleWishbone_LEIF_MS_Kin_Calc(m);
        Susp_DoubleWishbone_LEIF_MS_Dyn_Calc(m, dt, 0.6);
        axletest::expectReorderedSystem(*leif, explicitSet, kMV2LEIF, m->ax.A, m->ax.B, 1e-13, 1e-9);
    }
}

TEST_F(DoubleWishboneEqTest, LinearImplicitTermsEnterAsTheSchemeSays)
{
    randomState(8);
    step(true);
    axletest::expectLinearImplicitTerms(
        *leif, leifCells(), 0.0005, 0.6, m->ax.A, m->ax.B, m->ax.JacQ, m->ax.JacQp,
        [&] { Susp_DoubleWishbone_LEIF_MS_Jacobi_Calc(m); }, [&] { clearJacobian(); },
        [&](double dt, double c) {
            Susp_DoubleWishbone_LEIF_MS_Kin_Calc(m);
            Susp_DoubleWishbone_LEIF_MS_Dyn_Calc(m, dt, c);
        });
}

// With the bar torque as the only load, rates and weights zero: +T on the left half's row, -T on
// the right's, nothing elsewhere; the carrier's own weight reaches its z translation only.
TEST_F(DoubleWishboneEqTest, LoadsReachTheirRowsOnly)
{
    randomState(9, false);
    m->Rack.v[1] = 0;
    step(false);
    auto quiet = [&] {
        for (int s = 0; s < 2; s++) {
            tSide &d = m->S[s];
            vq::linkaxle::tSide &c = m->ax.S[s];
            for (tBdy *b : {&d.Carrier, &c.Wheel, &d.WishLow, &d.WishUpp, &d.SteerRod, &d.StabiLink})
                b->weight = 0;
            for (double *v : {c.SpringFrc2WC, c.DamperFrc2WC, c.SpringFrc2WshLow, c.DamperFrc2WshLow, c.Whl.Frc,
                              c.Whl.Trq})
                memset(v, 0, 3 * sizeof(double));
            c.Plung.Frc2Wheel = 0;
        }
        for (int i = 0; i < nBushings; i++) {
            memset(bushingAt(m, i)->FrcVhcl, 0, sizeof bushingAt(m, i)->FrcVhcl);
            memset(bushingAt(m, i)->TrqVhcl, 0, sizeof bushingAt(m, i)->TrqVhcl);
        }
        m->ax.StabiBarTrq_y = 0;
    };
    const struct {
        const char *what;
        std::function<void()> set;
        std::vector<std::pair<int, double>> rows;   // the rows of B and their values; the rest 0
    } cases[] = {
        {"bar torque", [&] { m->ax.StabiBarTrq_y = 25; }, {{28, 25}, {29, -25}}},
        {"carrier weight", [&] { m->S[1].Carrier.weight = -120; }, {{8, -120}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        quiet();
        c.set();
        Susp_DoubleWishbone_MV_Kin_Calc(m);
        Susp_DoubleWishbone_MV_Dyn_Calc(m);
        std::vector<double> want(nDOF, 0.0);
        for (const auto &r : c.rows)
            want[r.first] = r.second;
        for (int i = 0; i < nDOF; i++)
            EXPECT_NEAR(m->ax.B[i], want[i], 1e-12) << i;
    }
}

// At the design position, rates and rack zero, every bushing free of force: the stiffness and
// damping blocks are negative semidefinite, with the translations' diagonal the sums of the six
// left bushings' values along each axis, and the right side mirrors the left.
TEST_F(DoubleWishboneEqTest, JacobianAtTheDesignPosition)
{
    const double *Jq = m->ax.JacQ, *Jp = m->ax.JacQp;
    const tSide &d = m->S[0];
    const tBushing *left[6] = {&d.WshLow.BushF, &d.WshLow.BushR, &d.WshUpp.BushF,
                               &d.WshUpp.BushR, &d.StrRod.Bush,  &d.StbLink.Bush};
    double sumC[3] = {0, 0, 0}, sumK[3] = {0, 0, 0};
    for (const tBushing *b : left)
        for (int ax = 0; ax < 3; ax++) {
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(b->TrFrBush2Bdy[ax][k], ax == k ? 1.0 : 0.0);
            sumC[ax] += b->Spring[ax].c;
            sumK[ax] += b->k[ax];
        }
    for (int ax = 0; ax < 3; ax++) {
        EXPECT_NEAR(Jq[ax * nDOF + ax], -sumC[ax], 1e-9 * sumC[ax]) << ax;
        EXPECT_NEAR(Jp[ax * nDOF + ax], -sumK[ax], 1e-9 * sumK[ax]) << ax;
    }
    // x^T J x <= 0 for any x, the lower triangle mirrored.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const double *J : {Jq, Jp}) {
        double scale = 0;
        for (int i = 0; i < nDOF * nDOF; i++)
            scale = std::max(scale, std::fabs(J[i]));
        for (int trial = 0; trial < 500; trial++) {
            std::vector<double> x(nDOF);
            for (double &v : x)
                v = u(rng);
            // Now and then a single side or a single coordinate.
            if (trial % 5 == 1)
                for (int i = 0; i < nDOF; i++)
                    x[i] *= isLeft(i);
            if (trial % 5 == 2)
                for (int i = 0; i < nDOF; i++)
                    x[i] = i == trial % nDOF;
            double q = 0;
            for (int i = 0; i < nDOF; i++)
                for (int j = 0; j < nDOF; j++)
                    q += x[i] * (i >= j ? J[i * nDOF + j] : J[j * nDOF + i]) * x[j];
            EXPECT_LE(q, 1e-9 * scale) << trial;
        }
    }
    // Mirror symmetry: each right cell is its left twin times the coordinates' mirror signs.
    int compared = 0;
    for (const Cell &c : leifCells()) {
        const int i = c.first, j = c.second;
        if (!isLeft(i))
            continue;
        for (const double *J : {Jq, Jp})
            EXPECT_NEAR(J[twin(i) * nDOF + twin(j)], kSign[i] * kSign[j] * J[i * nDOF + j], 1e-9 * sumC[0])
                << i << "," << j;
        compared++;
    }
    EXPECT_EQ(compared, 117);
    // The stabilizer link acts on the lower wishbone here: its rows meet the wishbone's columns;
    // with the link on the carrier those cells are exact zeros.
    EXPECT_NE(Jq[14 * nDOF + 6], 0);
    resetAxle();
    make({"Cfg.nSteps_qComp=3", "Cfg.nSteps_qSteer=3", "Cfg.nSteps_Frc=3", "Cfg.qComp_max=0.05",
          "Cfg.qSteer_max=0.02", "StabiLink.BushFrcOnWC=1"});
    ASSERT_FALSE(HasFatalFailure());
    for (int s = 0; s < 2; s++)
        for (int i = 14; i <= 16; i++)
            for (int j = 6; j <= 8; j++) {
                const int r = s == 0 ? i : twin(i), c = s == 0 ? j : twin(j);
                EXPECT_EQ(m->ax.JacQ[r * nDOF + c], 0) << r << "," << c;
                EXPECT_EQ(m->ax.JacQp[r * nDOF + c], 0) << r << "," << c;
            }
    EXPECT_NE(m->ax.JacQ[17 * nDOF + 14], 0) << "the link on the carrier's angles";
}

// Away from the design position, with the rack off its middle and moving, the Jacobian is the
// derivative of the bushings' generalised forces with the levers held at the state; with the
// link's partner either body.
TEST_F(DoubleWishboneEqTest, JacobianIsTheDerivativeOfTheBushingForcesAtAnyState)
{
    for (int onWC : {0, 1}) {
        SCOPED_TRACE(onWC);
        if (onWC) {
            resetAxle();
            make({"Cfg.nSteps_qComp=3", "Cfg.nSteps_qSteer=3", "Cfg.nSteps_Frc=3", "Cfg.qComp_max=0.05",
                  "Cfg.qSteer_max=0.02", "StabiLink.BushFrcOnWC=1"});
            ASSERT_FALSE(HasFatalFailure());
        }
        // A characteristic's slope is what the rule takes: give the bushings distinct values.
        for (int i = 0; i < nBushings; i++)
            for (int k = 0; k < 3; k++)
                bushingAt(m, i)->k[k] = 300 + 100 * i + 40 * k;
        randomState(12 + onWC);
        Susp_DoubleWishbone_LEIF_MS_Jacobi_Calc(m);
        std::vector<double> Jq(m->ax.JacQ, m->ax.JacQ + nDOF * nDOF), Jp(m->ax.JacQp, m->ax.JacQp + nDOF * nDOF);
        axletest::expectJacobianRule(*leif, pairs(), {}, Jq.data(), Jp.data(), [&] { kin(true); });
    }
}

// Rack travel or speed changes only the cells among the tie rod's and the carrier's angles.
TEST_F(DoubleWishboneEqTest, RackReachesTheTieRodsCellsOnly)
{
    for (int i = 0; i < nDOF; i++)
        *leif->coord[i].q = *leif->coord[i].qp = 0;
    Susp_DoubleWishbone_LEIF_MS_Jacobi_Calc(m);
    std::vector<double> Jq(m->ax.JacQ, m->ax.JacQ + nDOF * nDOF);
    m->Rack.t[1] = 0.02;
    m->Rack.v[1] = 0.3;
    Susp_DoubleWishbone_LEIF_MS_Jacobi_Calc(m);
    const std::set<int> rod = {12, 13, 17, 18, 19, 26, 27, 31, 32, 33};
    int changed = 0;
    for (const Cell &c : leifCells()) {
        const bool differs = m->ax.JacQ[c.first * nDOF + c.second] != Jq[c.first * nDOF + c.second];
        changed += differs;
        if (differs) {
            EXPECT_TRUE(rod.count(c.first) && rod.count(c.second)) << c.first << "," << c.second;
        }
    }
    EXPECT_GT(changed, 0);
    m->Rack.t[1] = m->Rack.v[1] = 0;
}

TEST_F(DoubleWishboneEqTest, SystemPrint)
{
    randomState(13);
    step(false);
    capture->clear();
    Susp_DoubleWishbone_Log_AnB(nullptr, m);
    Susp_DoubleWishbone_LEIF_Log_AnB("lbl", m);
    const std::vector<vqtest::LoggedLine> &lines = vqtest::LogCapture::lines();
    ASSERT_EQ(lines.size(), 70u);
    EXPECT_EQ(lines[0].text, "\t\tsusp: A * qpp = B:  \n");
    EXPECT_EQ(lines[35].text, "\t\tsusp: A * qpp = B:  lbl\n");
    for (int r = 0; r < nDOF; r++)
        axletest::expectSystemRow(lines[1 + r].text, r, nDOF);
}

} // namespace
