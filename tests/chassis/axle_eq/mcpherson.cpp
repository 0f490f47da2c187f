// The McPherson axle's equations: its transcribed cells, mirror rows, loads, failing blocks and
// bushings for the suite, and its own case: the bushings' Jacobian by hand at the design position.
#include "kinds.h"

#include "McPhersonAxle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace axleeq {
namespace {

using namespace vq::mcpherson;
constexpr auto rec = recordIn<tSuspMBSModel>;

// Explicit set, MV order: per side the carrier with its damper, wishbone and tie rod; per stabilizer
// half the bar with its link.
Cells mvCells()
{
    return linkAxleCells(
        [](int s) {
            return s == 0 ? std::vector<std::vector<int>>{{12, 13, 14}, {18}, {20, 21}}
                          : std::vector<std::vector<int>>{{15, 16, 17}, {19}, {22, 23}};
        },
        [](int s) {
            return std::array<int, 3>{24 + s, 26 + 2 * s, 27 + 2 * s};
        });
}

// LEIF rows: the left side 0-3 and 8-18, its mirror image the right side 4-7 and 19-29.
constexpr int kLeftSigns[19] = {1, 1, -1, 1, 0, 0, 0, 0, -1, 1, -1, -1, -1, 1, -1, 1, -1, -1, 1};
using Sides = MirroredSides<4, 18, kLeftSigns>;

// The LEIF set's pattern, 0-based LEIF rows, and the cells that carry a mass term.
Cells leifPattern(bool massOnly)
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
    Cells cells;
    for (const Row &r : left)
        for (bool isMass : {true, false})
            for (int c : isMass ? r.m : r.j)
                if (isMass || !massOnly) {
                    cells.insert({r.row - 1, c - 1});
                    cells.insert({Sides::twin(r.row - 1), Sides::twin(c - 1)});
                }
    return cells;
}

} // namespace

const EqKind &mcPhersonEq()
{
    static const EqKind kind{
        AXLE_EQ_KIND(McPherson, vq::mcpherson, &mcPhersonOf(model)->m),
        .front = true,
        .springL0 = "0.3734",
        .coarseMaps = kCoarseSteerMaps,
        .bushingAt = bushingIn<tSuspMBSModel, bushingAt>,
        .mvToLeif = kMV2LEIF,
        .amplitude = [](int i) { return i < 12 && i % 6 < 3  ? 0.01
                                        : i == 18 || i == 19 ? 0.02
                                                             : 0.05; },
        .rack =
            [](AxleEq &f) {
                return std::pair{&rec(f).StrRack.t_y, &rec(f).StrRack.v_y};
            },
        .rackSpeedAmplitude = 0.1,
        .counts = {138, 182, 138},
        .mvCells = mvCells(),
        // The chain mass on the translations' diagonal.
        .rootMasses =
            [](AxleEq &f) {
                return sideRoots([&](int s) {
                    const tSide &d = rec(f).S[s];
                    return std::vector<const tBdy *>{&d.Carrier, &f.ax().S[s].Wheel, &d.Damper, &d.WishLow,
                                                     &d.SteerRod};
                });
            },
        // The elimination order leaves no fill: LDL^T there, one division last.
        .leifCells = leifPattern(false),
        .leifMass = leifPattern(true),
        .solver = (int)vq::mbt::Solver::LDLt,
        .divideLastPivot = 1,
        .factorCells = 152,
        .twin = Sides::twin,
        .sign = Sides::sign,
        .left = Sides::left,
        .jacobianByRule = true,
        .pairs =
            [](AxleEq &f) {
                std::vector<BushingPair> pairs;
                for (tSide &d : rec(f).S) {
                    pairs.push_back({&d.Bush2Damp, &d.Vhcl2Damp, &d.Damp2Vhcl});
                    pairs.push_back({&d.Wshb.BushF2Vhcl, &d.Wishbn2VhclF, &d.Vhcl2WishF});
                    pairs.push_back({&d.Wshb.BushR2Vhcl, &d.Wishbn2VhclR, &d.Vhcl2WishR});
                    pairs.push_back({&d.StrRod.Bush2StrRack, &d.StrRod2StrRack, &d.StrRack2StrRod});
                    pairs.push_back({&d.StbLink.Bush2WC, &d.StLink2Carrier, &d.Carrier2StLink});
                }
                return pairs;
            },
        // The bar's torque: only the stabilizers accelerate.
        .loads = {{"bar torque",
                   [](AxleEq &f) { f.ax().StabiBarTrq_y = 25; },
                   [](AxleEq &) {
                       return Rows{{24, 25}, {25, -25}};
                   },
                   {},
                   {},
                   {24, 25, 26, 27, 28, 29}}},
        // The right chain without mass makes the right axle block fail, and only it; in the LEIF
        // set a massless left damper leaves A(0, 0) zero and the left side fails.
        .pivots = {{"right chain",
                    false,
                    10,
                    [](AxleEq &f) {
                        tSide &d = rec(f).S[1];
                        for (tBdy *b : {&d.Carrier, &f.ax().S[1].Wheel, &d.Damper, &d.WishLow, &d.SteerRod})
                            Bdy_Clear(b);
                    },
                    {6, 7, 8, 9, 10, 11, 15, 16, 17, 19, 22, 23}},
                   {"left damper",
                    true,
                    11,
                    [](AxleEq &f) { rec(f).S[0].Damper.mass = 0; },
                    {0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
                    0}},
    };
    return kind;
}

namespace {

using McPhersonEq = KindEq<mcPhersonEq>;

// The Jacobian's rule at the design position, worked out from the record's geometry: cell (0, 0)
// from the top mount along the damper axis, (1, 1) from all five bushings of the side along x,
// (8, 1) from the wishbone bushings turned about z, (16, 13) from the link bushing, with signs.
TEST_F(McPhersonEq, JacobianAtTheDesignPositionByHand)
{
    zeroState();
    jacobian();
    const tSide &d = rec(*this).S[0];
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
    for (const tBushing *b :
         {&d.Bush2Damp, &d.Wshb.BushF2Vhcl, &d.Wshb.BushR2Vhcl, &d.StrRod.Bush2StrRack, &d.StbLink.Bush2WC})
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
    const double *J = ax().JacQ;
    EXPECT_NEAR(J[0], c00, 1e-9 * std::fabs(c00));
    EXPECT_NEAR(J[1 * n + 1], c11, 1e-9 * std::fabs(c11));
    EXPECT_NEAR(J[8 * n + 1], c81, 1e-9 * std::fabs(c81));
    EXPECT_NEAR(J[16 * n + 13], c1613, 1e-9 * std::fabs(c1613));
}

} // namespace
} // namespace axleeq
