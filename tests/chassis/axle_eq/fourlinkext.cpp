// The FourLinkExtend axle's equations: its transcribed pattern, mirror rows and elements for the
// suite, and its own cases: the explicit set's three trees, the Jacobian's worked cases (a single
// mount, a single lower-link bushing turned by 90 degrees, the trailing arm's torsion) and its sums
// at the design position.
#include "kinds.h"

#include "FourLinkAxle.h"
#include "FourLinkExtendAxle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace axleeq {
namespace {

using namespace vq::fourlinkext;
constexpr auto rec = recordIn<tSuspMBSModel>;

// The LEIF rows' mirror images and the signs a mirror gives them (a translation along y and the
// rotations about x and z change sign); the subframe is its own image.
int twin(int i)
{
    return i <= 2 ? i + 3 : i <= 5 ? i - 3 : (i >= 9 && i <= 24) ? i + 16 : (i >= 25 && i <= 40) ? i - 16 : i;
}
int mirrorSign(int i)
{
    static const int left[25] = {1,  -1, 1,  1,  -1, 1, 1, -1, 1, -1, -1, 1, -1,
                                 -1, 1,  -1, -1, -1, 1, 1, -1, 1, -1, -1, 1};
    if (i >= 41)
        return i == 42 ? 1 : -1; // rz, ry, rx
    return left[i <= 5 ? i % 3 : i <= 8 ? i : i <= 24 ? i : i - 16];
}

// The explicit set's structurally nonzero cells, row by row (index order): the subframe's tree with
// the stabilizer halves and links, each carrier's with its links; a free body's translations apart
// and its first angle (about the vehicle's z) without its z translation.
Cells mvCells()
{
    const int D = kThisRow;
    const RowGroups rows = {
        {{0, 1, 2}, {{D, D}}},
        {{3}, {{0, 3}}},
        {{4}, {{0, 4}}},
        {{5}, {{0, 1}, {3, 5}}},
        {{6, 7, 8}, {{D, D}}},
        {{9}, {{6, 9}}},
        {{10}, {{6, 10}}},
        {{11}, {{6, 7}, {9, 11}}},
        {{12, 13, 14}, {{D, D}}},
        {{15}, {{12, 15}}},
        {{16}, {{12, 16}}},
        {{17}, {{12, 13}, {15, 17}}},
        {{18, 19, 20}, {{6, 11}, {18, D}}},
        {{21, 22, 23}, {{12, 17}, {21, D}}},
        {{24, 25, 26}, {{6, 11}, {24, D}}},
        {{27, 28, 29}, {{12, 17}, {27, D}}},
        {{30}, {{6, 11}, {30, 30}}},
        {{31}, {{12, 17}, {31, 31}}},
        {{32, 33, 34}, {{6, 11}, {32, D}}},
        {{35, 36, 37}, {{12, 17}, {35, D}}},
        {{38}, {{0, 5}, {38, 38}}},
        {{39}, {{0, 5}, {39, 39}}},
        {{40, 41}, {{0, 5}, {38, 38}, {40, D}}},
        {{42, 43}, {{0, 5}, {39, 39}, {42, D}}},
    };
    return cellsOfRowGroups(rows);
}

// The LEIF cells below and on the diagonal: per left row its columns (the carrier's translations
// 0-2, the subframe's 6-8, then the side's own), the right rows the left ones moved to the right
// side's coordinates, and the subframe's rotations against everything but the trailing arms.
Cells leifPattern()
{
    Cells cells;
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
            if (k != 6) // the trailing arm hangs on the vehicle
                span(row, 6, 8);
            if (k >= 10 && k <= 12) // the stabilizer link against the lower link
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

} // namespace

const EqKind &fourLinkExtendEq()
{
    static const EqKind kind{
        AXLE_EQ_KIND(FourLinkExtend, vq::fourlinkext, recordOf(model)),
        .front = false,
        .springL0 = "0.3",
        .coarseMaps = kCoarseMaps,
        .bushingAt = bushingIn<tSuspMBSModel, bushingAt>,
        .mvToLeif = kMV2LEIF,
        .amplitude = [](int i) { return i < 18 && i % 6 < 3 ? 0.01 : 0.05; },
        .counts = {257, 503, 0},
        .mvCells = mvCells(),
        .leifCells = leifPattern(),
        .mvFillIsPattern = true,
        .samePatternOnCarrier = true,
        .twin = twin,
        .sign = mirrorSign,
        .torsionDampingLikeStiffness =
            [](AxleEq &f) {
                for (tSide &s : rec(f).S)
                    s.TrlArm.kT = s.TrlArm.cT;
            },
        .jacobianByRule = true,
        .torsions =
            [](AxleEq &f) {
                const tSuspMBSModel &m = rec(f);
                return std::vector<Torsion>{{15, m.S[0].TrlArm.cT, m.S[0].TrlArm.kT},
                                            {31, m.S[1].TrlArm.cT, m.S[1].TrlArm.kT}};
            },
        .onCarrierKeys = {"StabiLink.BushFrcOnWC=1"},
    };
    return kind;
}

namespace {

class FourLinkExtendEq : public KindEq<fourLinkExtendEq> {
protected:
    // Every bushing and torsion without stiffness and damping, its axes those of its body.
    void quietElements()
    {
        for (int i = 0; i < nBushings; i++) {
            tBushing *b = bushingAt(&rec(*this), i);
            for (int k = 0; k < 3; k++) {
                b->Spring[k].c = b->k[k] = 0;
                for (int j = 0; j < 3; j++)
                    b->TrFrBush2Bdy[k][j] = k == j ? 1 : 0;
            }
        }
        for (tSide &d : rec(*this).S)
            d.TrlArm.cT = d.TrlArm.kT = 0;
    }
};

// The explicit set's three trees: the subframe's with the stabilizer halves, and each carrier's.
TEST_F(FourLinkExtendEq, ExplicitSetHasThreeTrees)
{
    for (int i = 6; i < n; i++)
        for (int j = 0; j < 6; j++)
            EXPECT_EQ(mv->pattern[i][j] != 0, i >= 38) << i << "," << j;
}

// The worked cases, each with every other element quiet (LEIF rows): one mount with c_y = 2 whose
// subframe point lies 1 m ahead of the centre, the subframe moved back by 0.01 m (the -0.02 is the
// turning of the mount's axes with the subframe); the same mount with damping k = (0, 3, 0); the
// trailing arm's torsion cT = 5; the lower link's bushing c = (3, 5, 0) with the link turned by
// 90 degrees about z, so that its x axis points along the vehicle's y.
TEST_F(FourLinkExtendEq, JacobianWorkedCases)
{
    using Values = std::vector<std::pair<Cell, double>>;
    auto fl = [&]() -> tBushing & { return rec(*this).Subfrm.Bush[MountFL]; };
    auto oneMount = [&] {
        tSuspMBSModel &m = rec(*this);
        const double ahead[3] = {1, 0, 0};
        for (int k = 0; k < 3; k++) {
            m.Sub2Mount[MountFL].xtof[k] = ahead[k];
            m.Vhcl2Mount[MountFL].xtof[k] = m.Vhcl2Sub[k] + ahead[k];
        }
    };
    const struct {
        const char *what;
        std::function<void()> set;
        Values q, qp;
        bool onlyThese; // every other cell zero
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
        {"trailing arm cT = 5", [&] { rec(*this).S[0].TrlArm.cT = 5; }, {{{15, 15}, -5}}, {}, true},
        {"lower link c = (3, 5, 0) at q9 = 90 deg",
         [&] {
             tBushing &b = rec(*this).S[0].WshLow.e.Bush2Vhcl;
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
        remake();
        ASSERT_FALSE(HasFatalFailure());
        quietElements();
        zeroState();
        c.set();
        kin(true);
        clearJacobians();
        jacobian();
        for (const auto &[J, want] : {std::make_pair(ax().JacQ, &c.q), std::make_pair(ax().JacQp, &c.qp)}) {
            for (const auto &[cell, v] : *want)
                EXPECT_NEAR(J[cell.first * n + cell.second], v, 1e-12) << cell.first << "," << cell.second;
            for (int i = 0; i < n && c.onlyThese; i++)
                for (int j = 0; j <= i; j++) {
                    const bool listed = std::any_of(want->begin(), want->end(), [&](const auto &x) {
                        return x.first == Cell{i, j};
                    });
                    if (!listed) {
                        EXPECT_NEAR(J[i * n + j], 0, 1e-12) << i << "," << j;
                    }
                }
        }
    }
}

// At the design position with every bushing's axes those of its body: each translation's diagonal
// cell is minus the sum of the stiffnesses of the bushings that translation moves, the carrier's
// translation against the subframe's the sum of the links' bushings between them (the stabilizer
// link's partner here is the lower link, on the carrier); with these values too the sides mirror
// each other and the subframe mirrors itself, in A as in the Jacobians.
TEST_F(FourLinkExtendEq, JacobianSumsAndMirrorSymmetryAtTheDesignPosition)
{
    tSuspMBSModel &m = rec(*this);
    for (int i = 0; i < nBushings; i++) {
        tBushing *b = bushingAt(&m, i);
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
    clearJacobians();
    jacobian();
    const double *Jq = ax().JacQ;
    const tSide &d = m.S[0];
    const tBushing *links[3] = {&d.WshLow.e.Bush2Vhcl, &d.WshUpp.e.Bush2Vhcl, &d.StrRod.e.Bush2Vhcl};
    for (int a = 0; a < 3; a++) {
        double carrier = d.TrlArm.e.Bush2Vhcl.Spring[a].c, between = 0, sub = 0;
        for (const tBushing *b : links)
            between += b->Spring[a].c;
        carrier += between;
        // The stabilizer link hangs on the subframe and acts on the lower link.
        carrier += d.StbLink.Bush.Spring[a].c;
        between += d.StbLink.Bush.Spring[a].c;
        for (const tSide &e : m.S)
            for (const tBushing *b :
                 {&e.WshLow.e.Bush2Vhcl, &e.WshUpp.e.Bush2Vhcl, &e.StrRod.e.Bush2Vhcl, &e.StbLink.Bush})
                sub += b->Spring[a].c;
        for (const tBushing &b : m.Subfrm.Bush)
            sub += b.Spring[a].c;
        EXPECT_NEAR(Jq[a * n + a], -carrier, 1e-9 * carrier) << a;
        EXPECT_NEAR(Jq[(6 + a) * n + 6 + a], -sub, 1e-9 * sub) << a;
        EXPECT_NEAR(Jq[(6 + a) * n + a], between, 1e-9 * between) << a;
    }
    step(true);
    expectMirrored(n, leifCells(), {ax().A, ax().JacQ, ax().JacQp}, twin, mirrorSign, 1e-12);
}

} // namespace
} // namespace axleeq
