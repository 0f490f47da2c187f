// The McPhersonExtend axle's equations: its transcribed structure and pattern, roots, loads, the
// failing subframe tree and the bushings for the suite, and its own cases: a subframe mount's
// Jacobian by hand, the mounts' Jacobian as the exact derivative of their forces, and the LEIF
// set's first row.
#include "kinds.h"

#include "McPhersonExtendAxle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace axleeq {
namespace {

using namespace vq::mcphersonext;
using vq::mcpherson::tSide;
constexpr auto rec = recordIn<tSuspMBSModel>;

// The explicit set's structurally nonzero cells, row by row (MV order).
Cells mvCells()
{
    const int D = kThisRow;
    const RowGroups rows = {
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
    return cellsOfRowGroups(rows);
}

// The LEIF pattern, 1-based rows as listed, into 0-based cells.
Cells leifPattern()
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
    Cells cells;
    for (const auto &[r, cols] : rows)
        addRanges(cells, r, cols, 1);
    return cells;
}

// The LEIF cells with a mass part: the blocks of coordinate groups that a body couples, less the
// zeros between a root's translations and between its first angle and its z translation.
Cells leifMassCells()
{
    enum G { D1, WL, D5, WR, Bt, St, WbL, RL, LL, BL, CL, WbR, RR, LR, BR, CR, Br, Sr, nG };
    const std::pair<int, int> range[nG] = {{1, 1},   {2, 4},   {5, 5},   {6, 8},   {9, 11},  {12, 14},
                                           {15, 17}, {18, 19}, {20, 21}, {22, 22}, {23, 25}, {26, 28},
                                           {29, 30}, {31, 32}, {33, 33}, {34, 36}, {37, 38}, {39, 41}};
    const std::vector<std::pair<G, std::vector<G>>> blocks = {{D1, {D1}},
                                                              {WL, {D1, WL}},
                                                              {D5, {D5}},
                                                              {WR, {D5, WR}},
                                                              {Bt, {Bt}},
                                                              {St, {St}},
                                                              {WbL, {WL, WbL}},
                                                              {RL, {WL, RL}},
                                                              {LL, {St, LL}},
                                                              {BL, {St, LL, BL}},
                                                              {CL, {D1, WL, WbL, RL, CL}},
                                                              {WbR, {WR, WbR}},
                                                              {RR, {WR, RR}},
                                                              {LR, {St, LR}},
                                                              {BR, {St, LR, BR}},
                                                              {CR, {D5, WR, WbR, RR, CR}},
                                                              {Br, {Bt, Br}},
                                                              {Sr, {St, LL, BL, LR, BR, Sr}}};
    Cells cells;
    for (const auto &[row, cols] : blocks)
        for (G col : cols)
            for (int i = range[row].first; i <= range[row].second; i++)
                for (int j = range[col].first; j <= range[col].second && j <= i; j++)
                    cells.insert({i - 1, j - 1});
    const Cell zeros[] = {{2, 1},  {3, 1},   {3, 2},   {6, 5},   {7, 5},  {7, 6},  {9, 8},   {10, 8},
                          {10, 9}, {12, 11}, {13, 11}, {13, 12}, {22, 3}, {33, 7}, {36, 10}, {38, 13}};
    for (const Cell &z : zeros)
        cells.erase(z);
    return cells;
}

// The sixteen bushings: each with its two points as the kind evaluates them.
std::vector<BushingPair> pairsOf(tSuspMBSModel &m)
{
    std::vector<BushingPair> pairs;
    for (tSide &d : m.mp->S) {
        pairs.push_back({&d.Bush2Damp, &d.Vhcl2Damp, &d.Damp2Vhcl});
        pairs.push_back({&d.Wshb.BushF2Vhcl, &d.Wishbn2VhclF, &d.Vhcl2WishF});
        pairs.push_back({&d.Wshb.BushR2Vhcl, &d.Wishbn2VhclR, &d.Vhcl2WishR});
        pairs.push_back({&d.StrRod.Bush2StrRack, &d.StrRod2StrRack, &d.StrRack2StrRod});
        pairs.push_back({&d.StbLink.Bush2WC, &d.StLink2Carrier, &d.Carrier2StLink});
    }
    pairs.push_back({&m.Subfrm.BushFL2Vhcl, &m.SubFL2Vhcl, &m.Vhcl2SubFL});
    pairs.push_back({&m.Subfrm.BushFR2Vhcl, &m.SubFR2Vhcl, &m.Vhcl2SubFR});
    pairs.push_back({&m.Subfrm.BushRL2Vhcl, &m.SubRL2Vhcl, &m.Vhcl2SubRL});
    pairs.push_back({&m.Subfrm.BushRR2Vhcl, &m.SubRR2Vhcl, &m.Vhcl2SubRR});
    pairs.push_back({&m.Subfrm.BushL2StrBox, &m.Sub2StrBoxL, &m.StrBox2SubL});
    pairs.push_back({&m.Subfrm.BushR2StrBox, &m.Sub2StrBoxR, &m.StrBox2SubR});
    return pairs;
}

// A bushing's force on the quiet axle: it acts on both its bodies, and so on the rows of the two
// trees it joins.
LoadCase bushingForce(const char *what, tBushing *(*bushing)(tSuspMBSModel &), Rows rows, std::set<int> nonzero)
{
    return {what,
            [bushing](AxleEq &f) {
                const double force[3] = {400, -300, 900};
                memcpy(bushing(rec(f))->FrcVhcl, force, sizeof force);
            },
            [rows](AxleEq &) { return rows; }, nonzero};
}

const std::set<int> kSub = {0, 1, 2, 3, 4, 5};
std::set<int> leftCarrierAnd(std::set<int> more)
{
    more.insert({6, 7, 8, 9, 10, 11});
    return more;
}

} // namespace

const EqKind &mcPhersonExtendEq()
{
    static const EqKind kind{
        AXLE_EQ_KIND(McPhersonExtend, vq::mcphersonext, &mcPhersonExtendOf(model)->x),
        .front = true,
        .springL0 = "0.3734",
        .coarseMaps = kCoarseSteerMaps,
        .bushingAt = bushingIn<tSuspMBSModel, bushingAt>,
        .mvToLeif = kMV2LEIF,
        .amplitude =
            [](int i) {
                static const std::set<int> translations = {0, 1, 2, 6, 7, 8, 12, 13, 14, 24, 25, 30, 31, 32};
                return translations.count(i) ? 0.005 : 0.04;
            },
        .rack =
            [](AxleEq &f) {
                return std::pair{&rec(f).mp->StrRack.t_y, &rec(f).mp->StrRack.v_y};
            },
        .rackSpeedAmplitude = 0.1,
        .counts = {202, 472, 202},
        .mvCells = mvCells(),
        // Each root's translations carry its tree's mass: the subframe with the bar halves and
        // links, a carrier with its wheel, damper, wishbone and tie rod, the box with the rack.
        .rootMasses =
            [](AxleEq &f) {
                const tSuspMBSModel &m = rec(f);
                const tSide &l = m.mp->S[0], &r = m.mp->S[1];
                const double sub =
                    m.Subframe.mass + l.StabiBar.mass + r.StabiBar.mass + l.StabiLink.mass + r.StabiLink.mass;
                std::vector<EqKind::RootMass> roots = {{0, sub, 1e-12 * sub}};
                for (int s = 0; s < 2; s++) {
                    const tSide &d = m.mp->S[s];
                    const double carrier =
                        d.Carrier.mass + f.ax().S[s].Wheel.mass + d.Damper.mass + d.WishLow.mass + d.SteerRod.mass;
                    roots.push_back({6 + 6 * s, carrier, 1e-12 * carrier});
                }
                roots.push_back({30, m.SteerBox.mass + m.mp->SteerRack.mass, 1e-12});
                return roots;
            },
        .leifCells = leifPattern(),
        .leifMass = leifMassCells(),
        .divideLastPivot = 1,
        .factorCells = 431,
        .jacobianByRule = true,
        .pairs = [](AxleEq &f) { return pairsOf(rec(f)); },
        // The explicit set turns the bar halves about the subframe's y, the LEIF set about the
        // vehicle's: with the subframe turned the bar rows differ by -+Trq (1 - R22).
        .extraB = [](AxleEq &f) -> std::function<double(int)> {
            const double trq = f.ax().StabiBarTrq_y, R22 = rec(f).Subfrm.TrBdy2Vhcl[1][1];
            EXPECT_GT(std::fabs(trq), 1.0) << "Nm: the bar twisted by the state";
            EXPECT_LT(R22, 1 - 1e-6) << "the subframe turned";
            return [=](int i) { return i == 35 ? -trq * (1 - R22) : i == 36 ? trq * (1 - R22) : 0.0; };
        },
        .quiet = [](AxleEq &f) { rec(f).mp->StrRack.a_y = 0; },
        // The bar torque reaches its two rows only (about the subframe's y, whatever its turn), a
        // bushing's force the rows of the bodies it joins (a mount's on the vehicle is the force,
        // its opposite on the subframe).
        .loads = {{"bar torque", [](AxleEq &f) { f.ax().StabiBarTrq_y = 25; },
                   [](AxleEq &) {
                       return Rows{{35, 25}, {36, -25}};
                   }},
                  bushingForce("subframe mount", [](tSuspMBSModel &m) { return &m.Subfrm.BushFL2Vhcl; }, {{0, -400}},
                               {1, 2, 3, 4, 5}),
                  bushingForce("steering box", [](tSuspMBSModel &m) { return &m.Subfrm.BushL2StrBox; }, {},
                               {0, 1, 2, 3, 4, 5, 30, 31, 32, 33, 34}),
                  bushingForce(
                      "tie rod", [](tSuspMBSModel &m) { return &m.mp->S[0].StrRod.Bush2StrRack; }, {},
                      leftCarrierAnd({26, 27, 30, 31, 32, 33, 34})),
                  bushingForce(
                      "wishbone", [](tSuspMBSModel &m) { return &m.mp->S[0].Wshb.BushF2Vhcl; }, {},
                      leftCarrierAnd({18, 19, 20, 0, 1, 2, 3, 4, 5})),
                  bushingForce(
                      "stabilizer link", [](tSuspMBSModel &m) { return &m.mp->S[0].StbLink.Bush2WC; }, {},
                      leftCarrierAnd({0, 1, 2, 3, 4, 5, 35, 37, 38})),
                  bushingForce(
                      "top mount", [](tSuspMBSModel &m) { return &m.mp->S[0].Bush2Damp; }, {}, leftCarrierAnd({24}))},
        // The subframe tree without mass: its rows fail, the carriers' and the box's do not.
        .pivots = {{"subframe tree",
                    false,
                    10,
                    [](AxleEq &f) {
                        tSuspMBSModel &m = rec(f);
                        for (tBdy *b : {&m.Subframe, &m.mp->S[0].StabiBar, &m.mp->S[1].StabiBar, &m.mp->S[0].StabiLink,
                                        &m.mp->S[1].StabiLink})
                            Bdy_Clear(b);
                    },
                    {0, 1, 2, 3, 4, 5, 35, 36, 37, 38, 39, 40}}},
    };
    return kind;
}

namespace {

using McPhersonExtendEq = KindEq<mcPhersonExtendEq>;

// One subframe mount alone at the design position, its axes the vehicle's and the same stiffness c
// along each: -c on the translations' diagonal, -c times the sum of the other two squared lever
// components on the angles', nothing outside the subframe's 21 cells.
TEST_F(McPhersonExtendEq, SubframeMountsJacobianAtTheDesignPosition)
{
    tSuspMBSModel &m = rec(*this);
    zeroState();
    for (int i = 0; i < nBushings; i++) {
        tBushing *b = bushingAt(&m, i);
        for (int a = 0; a < 3; a++)
            b->Spring[a].c = b->k[a] = 0;
    }
    tBushing &b = m.Subfrm.BushRL2Vhcl;
    const double c = 3.5e6;
    for (int a = 0; a < 3; a++) {
        b.Spring[a].c = c;
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(b.TrFrBush2Bdy[a][k], a == k ? 1.0 : 0.0);
    }
    jacobian();
    const double *s = m.SubRL2Vhcl.xtof, *J = ax().JacQ;
    auto Jq = [&](int i, int j) { return J[(i - 1) * n + (j - 1)]; };
    const std::set<int> sub = {12, 13, 14, 39, 40, 41};
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= i; j++)
            if (!sub.count(i) || !sub.count(j)) {
                EXPECT_EQ(Jq(i, j), 0) << i << "," << j;
                EXPECT_EQ(ax().JacQp[(i - 1) * n + j - 1], 0) << i << "," << j;
            }
    for (int k = 12; k <= 14; k++) {
        EXPECT_NEAR(Jq(k, k), -c, 1e-6);
        for (int j = 12; j < k; j++)
            EXPECT_NEAR(Jq(k, j), 0, 1e-6) << k << "," << j;
    }
    EXPECT_NEAR(Jq(39, 39), -c * (s[0] * s[0] + s[1] * s[1]), 1e-6 * c);
    EXPECT_NEAR(Jq(40, 40), -c * (s[0] * s[0] + s[2] * s[2]), 1e-6 * c);
    EXPECT_NEAR(Jq(41, 41), -c * (s[1] * s[1] + s[2] * s[2]), 1e-6 * c);
}

// Away from the design position the subframe mounts' Jacobian alone is the exact derivative of
// their generalised forces, levers turning with the state (the other bushings quiet: their force
// would reach the mounts' rows through the levers).
TEST_F(McPhersonExtendEq, MountsJacobianIsTheExactDerivativeOfTheirForces)
{
    tSuspMBSModel &m = rec(*this);
    distinctDamping();
    randomState(12);
    for (int i = 0; i < 12; i++) {
        tBushing *b = bushingAt(&m, i < 6 ? i : i + 4);
        for (int a = 0; a < 3; a++)
            b->Spring[a].c = b->k[a] = 0;
    }
    jacobian();
    const std::vector<double> q = Jq(), p = Jp();
    const std::vector<BushingPair> all = pairsOf(m), mounts(all.begin() + 10, all.begin() + 14);
    expectJacobianByDifferences(
        *leif, mounts, {}, true, leifCells(), q.data(), p.data(), [&] { kin(true); }, 1e-5);
}

// The LEIF set's first row is the left damper's: its print ends with the damper's acceleration.
TEST_F(McPhersonExtendEq, LeifRowZeroIsTheLeftDamper)
{
    EXPECT_EQ(leif->coord[0].qpp, &rec(*this).mp->S[0].Damp.a);
}

} // namespace
} // namespace axleeq
