// The FourLink axle's equations: its transcribed cells, mirror rows, loads, failing blocks and
// elements for the suite, and its own cases: the cells and rows the equations give by hand at the
// design position, the trailing arm's and the stabilizer link's cells of the Jacobian, and the
// explicit print of an axle that runs the LEIF set (FourLink and FourLinkExtend).
#include "../fourlink_test_util.h"
#include "kinds.h"

#include "FourLinkAxle.h"
#include "FourLinkExtendAxle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace axleeq {
namespace {

using namespace vq::fourlink;
constexpr auto rec = recordIn<tSuspMBSModel>;

// Explicit set, index order: per side the carrier and each link with it; per stabilizer half the bar
// with its link.
Cells mvCells()
{
    return linkAxleCells(
        [](int s) {
            return std::vector<std::vector<int>>{{12 + 3 * s, 13 + 3 * s, 14 + 3 * s},
                                                 {18 + 3 * s, 19 + 3 * s, 20 + 3 * s},
                                                 {24 + s},
                                                 {26 + 3 * s, 27 + 3 * s, 28 + 3 * s}};
        },
        [](int s) {
            return std::array<int, 3>{32 + s, 34 + 2 * s, 35 + 2 * s};
        });
}

// LEIF rows: the left side 0-2 and 6-21, its mirror image the right side 3-5 and 22-37.
constexpr int kLeftSigns[22] = {1, -1, 1, 0, 0, 0, -1, -1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, -1, -1, 1};
using Sides = MirroredSides<3, 21, kLeftSigns>;

// LEIF set, LEIF order: the left side's rows with their columns as listed, the right side the
// mirror image.
Cells leifPattern()
{
    const std::vector<std::pair<int, Ranges>> left = {{0, {{0, 0}}},
                                                      {1, {{0, 1}}},
                                                      {2, {{0, 2}}},
                                                      {6, {{0, 2}, {6, 6}}},
                                                      {7, {{0, 2}, {6, 7}}},
                                                      {8, {{0, 2}, {6, 8}}},
                                                      {9, {{0, 2}, {9, 9}}},
                                                      {10, {{0, 2}, {9, 10}}},
                                                      {11, {{0, 2}, {9, 11}}},
                                                      {12, {{0, 2}, {12, 12}}},
                                                      {13, {{0, 2}, {13, 13}}},
                                                      {14, {{0, 2}, {13, 14}}},
                                                      {15, {{0, 2}, {13, 15}}},
                                                      {16, {{0, 2}, {6, 8}, {16, 16}}},
                                                      {17, {{0, 2}, {6, 8}, {16, 17}}},
                                                      {18, {{0, 2}, {6, 8}, {16, 18}}},
                                                      {19, {{0, 2}, {6, 19}}},
                                                      {20, {{0, 2}, {6, 20}}},
                                                      {21, {{0, 2}, {6, 21}}}};
    return mirroredCells(left, Sides::twin);
}

const std::vector<std::string> kOnCarrier = {"StabiLink.BushFrcOnWC=1"};

} // namespace

const EqKind &fourLinkEq()
{
    static const EqKind kind{
        AXLE_EQ_KIND(FourLink, vq::fourlink, &fourLinkOf(model)->m),
        .front = false,
        .springL0 = "0.3",
        .coarseMaps = kCoarseMaps,
        .bushingAt = bushingIn<tSuspMBSModel, bushingAt>,
        .mvToLeif = kMV2LEIF,
        .amplitude = [](int i) { return i < 12 && i % 6 < 3 ? 0.01 : 0.05; },
        .counts = {204, 266, 0},
        .mvCells = mvCells(),
        .rootMasses =
            [](AxleEq &f) {
                return sideRoots([&](int s) {
                    const tSide &d = rec(f).S[s];
                    return std::vector<const tBdy *>{&d.Carrier, &f.ax().S[s].Wheel, &d.WishLow,
                                                     &d.WishUpp, &d.SteerRod,        &d.TrailArm};
                });
            },
        .leifCells = leifPattern(),
        .mvFillIsPattern = true,
        .twin = Sides::twin,
        .sign = Sides::sign,
        .left = Sides::left,
        .sidesApart = true,
        .translationBushings =
            [](AxleEq &f) {
                const tSide &d = rec(f).S[0];
                return std::vector<const tBushing *>{&d.WshLow.e.Bush2Vhcl, &d.WshUpp.e.Bush2Vhcl,
                                                     &d.StrRod.e.Bush2Vhcl, &d.TrlArm.e.Bush2Vhcl, &d.StbLink.Bush};
            },
        .torsionDampingLikeStiffness =
            [](AxleEq &f) {
                for (tSide &s : rec(f).S)
                    s.TrlArm.kT = s.TrlArm.cT;
            },
        .jacobianByRule = true,
        .pairs =
            [](AxleEq &f) {
                std::vector<BushingPair> pairs;
                for (tSide &d : rec(f).S) {
                    for (tLinkEnds *e : {&d.WshLow.e, &d.WshUpp.e, &d.StrRod.e, &d.TrlArm.e})
                        pairs.push_back({&e->Bush2Vhcl, &e->Link2Vhcl, &e->Vhcl2Link});
                    pairs.push_back(
                        {&d.StbLink.Bush, &d.StLink, f.ax().BushFrcOnWC ? &d.Carrier2StLink : &d.WshLow2StLink});
                }
                return pairs;
            },
        .torsions =
            [](AxleEq &f) {
                const tSuspMBSModel &m = rec(f);
                return std::vector<Torsion>{{12, m.S[0].TrlArm.cT, m.S[0].TrlArm.kT},
                                            {28, m.S[1].TrlArm.cT, m.S[1].TrlArm.kT}};
            },
        .onCarrierKeys = kOnCarrier,
        .quiet =
            [](AxleEq &f) {
                for (tSide &s : rec(f).S)
                    s.TrlArm.Trq2WC_z = 0;
            },
        // The bar torque on both bars' rows, the trailing arm's torsion on its own row, the wheel's
        // torque about z on the carrier's rotations only (and its vertical force nowhere).
        .loads = {{"bar torque", [](AxleEq &f) { f.ax().StabiBarTrq_y = 25; },
                   [](AxleEq &) {
                       return Rows{{32, 25}, {33, -25}};
                   }},
                  {"trailing arm torsion", [](AxleEq &f) { rec(f).S[1].TrlArm.Trq2WC_z = 7; },
                   [](AxleEq &) {
                       return Rows{{25, -7}};
                   }},
                  {"wheel torque",
                   [](AxleEq &f) {
                       f.ax().S[0].Whl.Trq[2] = 10;
                       f.ax().S[0].Whl.Frc[2] = 1000;
                   },
                   [](AxleEq &) { return Rows{}; },
                   {5},
                   {3, 4}}},
        // The right side without mass fails, the left side and both stabilizers do not; in the
        // LEIF set the right side fails with its stabilizer half.
        .pivots =
            {{"explicit",
              false,
              10,
              [](AxleEq &f) {
                  tSide &d = rec(f).S[1];
                  for (tBdy *b : {&d.Carrier, &f.ax().S[1].Wheel, &d.WishLow, &d.WishUpp, &d.SteerRod, &d.TrailArm})
                      Bdy_Clear(b);
              },
              {6, 7, 8, 9, 10, 11, 15, 16, 17, 21, 22, 23, 25, 29, 30, 31}},
             {"LEIF",
              true,
              10,
              [](AxleEq &f) {
                  tSide &d = rec(f).S[1];
                  for (tBdy *b : {&d.Carrier, &f.ax().S[1].Wheel, &d.WishLow, &d.WishUpp, &d.SteerRod, &d.TrailArm})
                      Bdy_Clear(b);
              },
              {3, 4, 5, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37}}},
    };
    return kind;
}

namespace {

using FourLinkEq = KindEq<fourLinkEq>;

// The cells and rows the equations give by hand at the design position, dt 0 (LEIF rows): the bar's
// and the links' inertia about their joints, the lower link's lever on the carrier; with weights as
// the only load each side falls freely while the stabilizer halves swing under their links' weight.
TEST_F(FourLinkEq, NumericCasesAtTheDesignPosition)
{
    tSuspMBSModel &m = rec(*this);
    zeroState();
    for (vq::linkaxle::tSide &c : ax().S) {
        for (double *v : {c.SpringFrc2WC, c.DamperFrc2WC, c.SpringFrc2WshLow, c.DamperFrc2WshLow, c.Whl.Frc, c.Whl.Trq})
            memset(v, 0, 3 * sizeof(double));
        c.Plung.Frc2Wheel = 0;
    }
    for (tSide &s : m.S)
        s.TrlArm.Trq2WC_z = 0;
    for (int i = 0; i < nBushings; i++) {
        tBushing *b = bushingAt(&m, i);
        memset(b->Frc, 0, sizeof b->Frc);
        memset(b->Trq, 0, sizeof b->Trq);
    }
    ax().StabiBarTrq_y = 0;
    kin(true);
    kind.eq.leifDyn(eqRecord, 0, 0.6);
    tSide &d = m.S[0];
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
    for (const tBdy *b : {&d.Carrier, &ax().S[0].Wheel, &d.WishLow, &d.WishUpp, &d.TrailArm, &d.SteerRod})
        sum += b->mass;
    EXPECT_EQ(ax().B[0], 0);
    EXPECT_EQ(ax().B[1], 0);
    EXPECT_NEAR(ax().B[2], -9.806 * sum, 1e-12 * sum);
    for (int i = 0; i < n; i++) {
        const double qpp = *leif->coord[i].qpp;
        if (i == 2 || i == 5)
            EXPECT_NEAR(qpp, -9.806, 1e-9) << i;
        else if ((i >= 16 && i <= 18) || (i >= 32 && i <= 34))
            EXPECT_TRUE(std::isfinite(qpp)) << i;
        else
            EXPECT_NEAR(qpp, 0, 1e-9) << i;
    }
}

// At the design position, rates zero: the trailing arm's cells are its bushing's stiffness on the
// arm's lever and its torsion; the stabilizer link acts on the lower link in the data (its rows
// meet the lower link's columns), and with the link on the carrier those cells are exact zeros.
TEST_F(FourLinkEq, TrailingArmAndStabilizerLinkInTheJacobian)
{
    zeroState();
    jacobian();
    const tSide &d = rec(*this).S[0];
    const double *Jq = ax().JacQ;
    const tBushing &arm = d.TrlArm.e.Bush2Vhcl;
    for (int a = 0; a < 3; a++)
        for (int k = 0; k < 3; k++)
            ASSERT_EQ(arm.TrFrBush2Bdy[a][k], a == k ? 1.0 : 0.0);
    double dv[3];
    for (int k = 0; k < 3; k++)
        dv[k] = d.TrlArm.e.Link2Vhcl.xtof[k] - d.TrlArm.e.Link2Carrier[k];
    const double cx = arm.Spring[0].c, cy = arm.Spring[1].c;
    const double j1212 = -cx * dv[1] * dv[1] - cy * dv[0] * dv[0] - d.TrlArm.cT;
    EXPECT_NEAR(Jq[12 * n + 12], j1212, 1e-9 * std::fabs(j1212));
    EXPECT_NEAR(Jq[12 * n + 0], cx * dv[1], 1e-9 * cx);
    EXPECT_NEAR(Jq[12 * n + 1], -cy * dv[0], 1e-9 * cy);
    EXPECT_NEAR(Jq[12 * n + 2], 0, 1e-9 * cx);
    EXPECT_NE(Jq[16 * n + 6], 0);
    remake(kOnCarrier);
    ASSERT_FALSE(HasFatalFailure());
    zeroState();
    jacobian();
    for (int s = 0; s < 2; s++)
        for (int i = 16; i <= 18; i++)
            for (int j = 6; j <= 8; j++) {
                const int r = s == 0 ? i : Sides::twin(i), c = s == 0 ? j : Sides::twin(j);
                EXPECT_EQ(ax().JacQ[r * n + c], 0) << r << "," << c;
                EXPECT_EQ(ax().JacQp[r * n + c], 0) << r << "," << c;
            }
}

// The explicit print of an axle made as the data say, on the LEIF set (the default): its A and B,
// which hold the LEIF system, beside the accelerations in the explicit set's order, each row's taken
// from its own coordinate's field.
struct PrintedKind {
    const char *file;
    int (*print)(const char *label, void *rec);
    void *(*record)(void *model);
    const int *mvToLeif;
    int n;
};

void PrintTo(const PrintedKind &k, std::ostream *os)
{
    *os << k.file;
}

class ExplicitPrintOnLeif : public susptest::FourLinkTest, public testing::WithParamInterface<PrintedKind> {
public:
    ExplicitPrintOnLeif() : FourLinkTest(GetParam().file) {}
};

TEST_P(ExplicitPrintOnLeif, PairsTheSystemWithTheExplicitOrder)
{
    const PrintedKind &k = GetParam();
    ASSERT_EQ(create(fourLinkCar(kCoarseMaps)), 0) << testing::PrintToString(problems());
    vq::linkaxle::tAxle &ax = linkAxle()->ax;
    ASSERT_EQ(ax.UseLEIF, 1);
    const int n = k.n;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j <= i; j++)
            ax.A[i * n + j] = 100 * i + j + 0.5;
        ax.B[i] = -i - 0.25;
        *ax.qppPtr[i] = 1000 + i; // LEIF row i
    }
    capture->clear();
    k.print(nullptr, k.record(model()));
    const std::vector<vqtest::LoggedLine> &lines = vqtest::LogCapture::lines();
    ASSERT_EQ(lines.size(), size_t(n + 1));
    EXPECT_EQ(lines[0].text, "\t\tsusp: A * qpp = B:  \n");
    std::vector<double> qpp(n);
    for (int i = 0; i < n; i++)
        qpp[i] = 1000 + k.mvToLeif[i];
    expectPrintedSystem(lines, 1, n, qpp.data(), ax.B);
    for (int i = 0; i < n; i++) {
        const std::vector<std::string> w = wordsOf(lines[1 + i].text);
        ASSERT_EQ(w.size(), size_t(n + 4));
        for (int j = 0; j <= i; j++)
            EXPECT_EQ(std::stod(w[1 + j]), ax.A[i * n + j]) << i << "," << j;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ExplicitPrintOnLeif,
    testing::Values(
        PrintedKind{"FourLink",
                    [](const char *l, void *r) { return Susp_FourLink_Log_AnB(l, static_cast<tSuspMBSModel *>(r)); },
                    [](void *model) -> void * { return &fourLinkOf(model)->m; }, kMV2LEIF, nDOF},
        PrintedKind{"FourLinkExtend",
                    [](const char *l, void *r) {
                        return Susp_FourLinkExtend_Log_AnB(l, static_cast<vq::fourlinkext::tSuspMBSModel *>(r));
                    },
                    [](void *model) -> void * { return vq::fourlinkext::recordOf(model); }, vq::fourlinkext::kMV2LEIF,
                    vq::fourlinkext::nDOF}),
    [](const testing::TestParamInfo<PrintedKind> &info) { return std::string(info.param.file); });

} // namespace
} // namespace axleeq
