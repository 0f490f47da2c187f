// The DoubleWishbone axle's equations: its transcribed cells, order, mirror rows, loads and
// bushings for the suite, and its own cases: the stabilizer link's partner in the Jacobian, the
// rack's share in it and the mass matrix of its chain written out.
#include "chain.h"
#include "kinds.h"

#include "DoubleWishboneAxle.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace axleeq {
namespace {

using namespace vq::doublewishbone;
constexpr auto rec = recordIn<tSuspMBSModel>;

// Explicit set, index order: per side the carrier, each wishbone and the tie rod with it; per
// stabilizer half the bar with its link.
Cells mvCells()
{
    return linkAxleCells(
        [](int s) {
            return std::vector<std::vector<int>>{
                {12 + 3 * s, 13 + 3 * s, 14 + 3 * s}, {18 + 3 * s, 19 + 3 * s, 20 + 3 * s}, {24 + 2 * s, 25 + 2 * s}};
        },
        [](int s) {
            return std::array<int, 3>{28 + s, 30 + 2 * s, 31 + 2 * s};
        });
}

// LEIF rows: the left side 0-2 and 6-19, its mirror image the right side 3-5 and 20-33.
constexpr int kLeftSigns[20] = {1, -1, 1, 0, 0, 0, -1, 1, -1, -1, 1, -1, -1, -1, 1, -1, 1, -1, -1, 1};
using Sides = MirroredSides<3, 19, kLeftSigns>;

// LEIF set, LEIF order, as the pattern's table lists it: the left side's rows with their column
// ranges, the right side's by the mirror rule.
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
                                                      {13, {{0, 2}, {12, 13}}},
                                                      {14, {{0, 2}, {6, 8}, {14, 14}}},
                                                      {15, {{0, 2}, {6, 8}, {14, 15}}},
                                                      {16, {{0, 2}, {6, 8}, {14, 16}}},
                                                      {17, {{0, 2}, {6, 17}}},
                                                      {18, {{0, 2}, {6, 18}}},
                                                      {19, {{0, 2}, {6, 19}}}};
    return mirroredCells(left, Sides::twin);
}

} // namespace

const EqKind &doubleWishboneEq()
{
    static const EqKind kind{
        AXLE_EQ_KIND(DoubleWishbone, vq::doublewishbone, &doubleWishboneOf(model)->m),
        .front = true,
        .springL0 = "0.48",
        .coarseMaps = kCoarseSteerMaps,
        .bushingAt = bushingIn<tSuspMBSModel, bushingAt>,
        .mvToLeif = kMV2LEIF,
        .amplitude = [](int i) { return i < 12 && i % 6 < 3 ? 0.01 : 0.05; },
        .rack =
            [](AxleEq &f) {
                return std::pair{&rec(f).Rack.t[1], &rec(f).Rack.v[1]};
            },
        .rackSpeedAmplitude = 0.2,
        .counts = {172, 234, 0},
        .mvCells = mvCells(),
        .rootMasses =
            [](AxleEq &f) {
                return sideRoots([&](int s) {
                    const tSide &d = rec(f).S[s];
                    return std::vector<const tBdy *>{&d.Carrier, &f.ax().S[s].Wheel, &d.WishLow, &d.WishUpp,
                                                     &d.SteerRod};
                });
            },
        // Tie rods, upper wishbones, lower wishbones with their links and bar halves, then carriers.
        .leifCells = leifPattern(),
        .order = {12, 13, 26, 27, 9,  10, 11, 23, 24, 25, 6,  7, 8, 14, 15, 16, 20,
                  21, 22, 28, 29, 30, 0,  1,  2,  17, 18, 19, 3, 4, 5,  31, 32, 33},
        .solver = (int)vq::mbt::Solver::CroutLU,
        .mvFillIsPattern = true,
        .twin = Sides::twin,
        .sign = Sides::sign,
        .left = Sides::left,
        .sidesApart = true,
        .translationBushings =
            [](AxleEq &f) {
                const tSide &d = rec(f).S[0];
                return std::vector<const tBushing *>{&d.WshLow.BushF, &d.WshLow.BushR, &d.WshUpp.BushF,
                                                     &d.WshUpp.BushR, &d.StrRod.Bush,  &d.StbLink.Bush};
            },
        .jacobianByRule = true,
        // The twelve bushings with their points, the link's on the partner its flag names.
        .pairs =
            [](AxleEq &f) {
                std::vector<BushingPair> p;
                for (tSide &d : rec(f).S) {
                    for (tWishbone *w : {&d.WshLow, &d.WshUpp}) {
                        p.push_back({&w->BushF, &w->Wish2VhclF, &w->Vhcl2WishF});
                        p.push_back({&w->BushR, &w->Wish2VhclR, &w->Vhcl2WishR});
                    }
                    p.push_back({&d.StrRod.Bush, &d.StrRod.Rod2Rack, &d.StrRod.Rack2Rod});
                    p.push_back(
                        {&d.StbLink.Bush, &d.StLink, f.ax().BushFrcOnWC ? &d.Carrier2StLink : &d.WshLow2StLink});
                }
                return p;
            },
        .onCarrierKeys = kWishboneLinksOnCarrier,
        // The bar torque: +T on the left half's row, -T on the right's; the carrier's own weight
        // reaches its z translation only.
        .loads = {{"bar torque", [](AxleEq &f) { f.ax().StabiBarTrq_y = 25; },
                   [](AxleEq &) {
                       return Rows{{28, 25}, {29, -25}};
                   }},
                  {"carrier weight", [](AxleEq &f) { rec(f).S[1].Carrier.weight = -120; },
                   [](AxleEq &) {
                       return Rows{{8, -120}};
                   }}},
    };
    return kind;
}

namespace {

using DoubleWishboneEq = KindEq<doubleWishboneEq>;

// The stabilizer link acts on the lower wishbone in the data: its rows meet the wishbone's columns;
// with the link on the carrier those cells are exact zeros and the link meets the carrier's angles.
TEST_F(DoubleWishboneEq, StabilizerLinksPartnerInTheJacobian)
{
    zeroState();
    jacobian();
    EXPECT_NE(ax().JacQ[14 * n + 6], 0);
    remake(kWishboneLinksOnCarrier);
    ASSERT_FALSE(HasFatalFailure());
    zeroState();
    jacobian();
    for (int s = 0; s < 2; s++)
        for (int i = 14; i <= 16; i++)
            for (int j = 6; j <= 8; j++) {
                const int r = s == 0 ? i : Sides::twin(i), c = s == 0 ? j : Sides::twin(j);
                EXPECT_EQ(ax().JacQ[r * n + c], 0) << r << "," << c;
                EXPECT_EQ(ax().JacQp[r * n + c], 0) << r << "," << c;
            }
    EXPECT_NE(ax().JacQ[17 * n + 14], 0) << "the link on the carrier's angles";
}

// Rack travel or speed changes only the cells among the tie rod's and the carrier's angles.
TEST_F(DoubleWishboneEq, RackReachesTheTieRodsCellsOnly)
{
    tSuspMBSModel &m = rec(*this);
    zeroState();
    jacobian();
    const std::vector<double> before = Jq();
    m.Rack.t[1] = 0.02;
    m.Rack.v[1] = 0.3;
    jacobian();
    const std::set<int> rod = {12, 13, 17, 18, 19, 26, 27, 31, 32, 33};
    int changed = 0;
    for (const Cell &c : leifCells()) {
        const bool differs = ax().JacQ[c.first * n + c.second] != before[c.first * n + c.second];
        changed += differs;
        if (differs) {
            EXPECT_TRUE(rod.count(c.first) && rod.count(c.second)) << c.first << "," << c.second;
        }
    }
    EXPECT_GT(changed, 0);
}

// The mass matrix of the LEIF set is its chain's, written out apart from the evaluator: per side
// the carrier free at its centre of mass (Rz Rx Ry), the wheel turned by Rz(toe) Rx(camber), the
// wishbones Rz Ry Rx and the tie rod Rz Rx about their joints on the carrier, the bar half about y
// at its bearing (its I_yy alone) and the link Ry Rx about its joint on the bar; the wheel without
// its I_yy.
TEST_F(DoubleWishboneEq, MassMatrixIsTheWrittenChains)
{
    remake(
        {"CarrierL.StaticToe=20", "CarrierL.StaticCamber=-1.5", "CarrierR.StaticToe=20", "CarrierR.StaticCamber=-1.5"});
    ASSERT_FALSE(HasFatalFailure());
    tSuspMBSModel &m = rec(*this);
    ASSERT_NE(ax().S[0].Whl.StaticToe, 0);
    auto chain = [&] {
        std::vector<ChainBody> c;
        auto add = [&](const Mat &R, const Vec &p, const tBdy &b, Vec I) { c.push_back({R, p, b.mass, I}); };
        auto diag = [](const tBdy &b) { return Vec{b.I[0][0], b.I[1][1], b.I[2][2]}; };
        for (int s = 0; s < 2; s++) {
            const tSide &d = m.S[s];
            const vq::linkaxle::tSide &w = ax().S[s];
            const Mat RC = mul(mul(rot(2, d.WC.r_zxy[2]), rot(0, d.WC.r_zxy[0])), rot(1, d.WC.r_zxy[1]));
            const Vec pC = vec(d.Vhcl2Carrier) + vec(d.WC.t);
            add(RC, pC, d.Carrier, diag(d.Carrier));
            add(mul(mul(RC, rot(2, w.Whl.StaticToe)), rot(0, w.Whl.StaticCamber)), pC + mul(RC, d.Carrier2Wheel),
                w.Wheel, {w.Wheel.I[0][0], 0, w.Wheel.I[2][2]});
            for (const tWishbone *k : {&d.WshLow, &d.WshUpp}) {
                const tBdy &b = k == &d.WshLow ? d.WishLow : d.WishUpp;
                const Mat R = mul(RC, mul(mul(rot(2, k->r_zyx[2]), rot(1, k->r_zyx[1])), rot(0, k->r_zyx[0])));
                add(R, pC + mul(RC, k->Carrier2Wish) - mul(R, k->Wish2Carrier), b, diag(b));
            }
            const Mat RR = mul(RC, mul(rot(2, d.StrRod.r_zx.z), rot(0, d.StrRod.r_zx.x)));
            add(RR, pC + mul(RC, d.StrRod.Carrier2Rod) - mul(RR, d.StrRod.Rod2Carrier), d.SteerRod, diag(d.SteerRod));
            const Mat RB = rot(1, d.StbBar.r_y);
            c.push_back({RB, vec(d.Vhcl2StabiBar), 0.0, {0, d.StabiBar.I[1][1], 0}});
            const Mat RL = mul(rot(1, d.StbBar.r_y + d.StbLink.r_yx.y), rot(0, d.StbLink.r_yx.x));
            add(RL, vec(d.Vhcl2StabiBar) + mul(RB, d.StBar2StLink) - mul(RL, d.StLink2StBar), d.StabiLink,
                diag(d.StabiLink));
        }
        return c;
    };
    for (unsigned seed : {3u, 9u}) {
        SCOPED_TRACE(seed);
        randomState(seed);
        kin(true);
        dyn(true, 0);
        expectMassMatrixOfChain(*leif, ax().A, chain);
    }
}

} // namespace
} // namespace axleeq
