// The DoubleWishboneExtend axle's equations: its transcribed blocks, pattern and order, loads and
// roots for the suite, and its own case: the factor's fill sets and the last pivot divided by.
#include "kinds.h"

#include "DoubleWishboneExtendAxle.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace axleeq {
namespace {

using namespace vq::doublewishboneext;
constexpr auto rec = recordIn<tSuspMBSModel>;

// Explicit set, index order: four blocks, each full in its lower triangle but for a root's uncoupled
// translations, its first angle against z, and the pairs of distinct bodies hanging on the root.
Cells mvCells()
{
    const std::vector<std::vector<int>> blocks = {{0, 1, 2, 3, 4, 5, 39, 40, 41, 42, 43, 44},
                                                  {6, 7, 8, 9, 10, 11, 18, 19, 20, 24, 25, 26, 30, 31},
                                                  {12, 13, 14, 15, 16, 17, 21, 22, 23, 27, 28, 29, 32, 33},
                                                  {34, 35, 36, 37, 38}};
    Cells cells;
    for (const auto &b : blocks)
        for (size_t i = 0; i < b.size(); i++)
            for (size_t j = 0; j <= i; j++)
                cells.insert({b[i], b[j]});
    auto drop = [&](int i, int j) { cells.erase(lower(i, j)); };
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
            drop(i, j);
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
const LeifRow kLeif[nDOF] = {{{{0, 0}}, {}},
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

Cells leifPattern(bool massOnly)
{
    Cells cells;
    for (int i = 0; i < nDOF; i++) {
        addRanges(cells, i, kLeif[i].mass);
        if (!massOnly)
            addRanges(cells, i, kLeif[i].jac);
    }
    return cells;
}

// The elimination order's positions and the fill sets S(k) of the factor, 1-based positions.
const std::vector<int> kPositions = {15, 16, 17, 29, 30, 31, 18, 19, 32, 33, 12, 13, 14, 20, 21,
                                     22, 26, 27, 28, 34, 35, 36, 6,  7,  8,  40, 41, 0,  1,  2,
                                     23, 24, 25, 3,  4,  5,  37, 38, 39, 9,  10, 11, 42, 43, 44};
std::set<int> fillSet(int k)
{
    static const std::vector<Ranges> first = {{{2, 3}, {28, 33}},
                                              {{3, 3}, {28, 33}},
                                              {{28, 33}},
                                              {{5, 6}, {34, 39}},
                                              {{6, 6}, {34, 39}},
                                              {{34, 39}},
                                              {{8, 8}, {23, 33}},
                                              {{23, 33}},
                                              {{10, 10}, {23, 27}, {34, 39}},
                                              {{23, 27}, {34, 39}},
                                              {{12, 16}, {28, 33}, {40, 45}},
                                              {{13, 16}, {28, 33}, {40, 45}},
                                              {{14, 16}, {28, 33}, {40, 45}},
                                              {{15, 16}, {28, 33}, {40, 45}},
                                              {{16, 16}, {28, 33}, {40, 45}},
                                              {{28, 33}, {40, 45}},
                                              {{18, 22}, {34, 45}},
                                              {{19, 22}, {34, 45}},
                                              {{20, 22}, {34, 45}},
                                              {{21, 22}, {34, 45}},
                                              {{22, 22}, {34, 45}},
                                              {{34, 45}}};
    std::set<int> s;
    if (k <= 22) {
        for (const auto &[a, b] : first[k - 1])
            for (int m = a; m <= b; m++)
                s.insert(m);
    } else {
        for (int m = k + 1; m <= nDOF; m++)
            s.insert(m);
    }
    return s;
}

} // namespace

const EqKind &doubleWishboneExtendEq()
{
    static const EqKind kind{
        AXLE_EQ_KIND(DoubleWishboneExtend, vq::doublewishboneext, &doubleWishboneExtendOf(model)->x),
        .front = true,
        .springL0 = "0.48",
        .coarseMaps = kCoarseSteerMaps,
        .bushingAt = bushingIn<tSuspMBSModel, bushingAt>,
        .amplitude =
            [](int i) {
                static const std::set<int> translations = {0, 1, 2, 6, 7, 8, 12, 13, 14, 34, 35, 36};
                return translations.count(i) ? 0.005 : 0.04;
            },
        .rack =
            [](AxleEq &f) {
                return std::pair{&rec(f).dw->Rack.t[1], &rec(f).dw->Rack.v[1]};
            },
        .rackSpeedAmplitude = 0.2,
        .counts = {236, 524, 236},
        .mvCells = mvCells(),
        // Each root's translations carry its block's mass.
        .rootMasses =
            [](AxleEq &f) {
                const tSuspMBSModel &x = rec(f);
                const vq::doublewishbone::tSide &dl = x.dw->S[0];
                const double sub = x.Sub.Body.mass + 2 * (dl.StabiBar.mass + dl.StabiLink.mass);
                const double carrier =
                    dl.Carrier.mass + f.ax().S[0].Wheel.mass + dl.WishLow.mass + dl.WishUpp.mass + dl.SteerRod.mass;
                const double box = x.Box.Body.mass + x.dw->Rack.Body.mass;
                return std::vector<EqKind::RootMass>{{0, sub, 1e-12 * sub},
                                                     {6, carrier, 1e-12 * carrier},
                                                     {12, carrier, 1e-12 * carrier},
                                                     {34, box, 1e-12 * box}};
            },
        .mvDivideLastPivot = 0,
        .leifCells = leifPattern(false),
        .leifMass = leifPattern(true),
        .order = kPositions,
        .solver = (int)vq::mbt::Solver::LDLt,
        .divideLastPivot = 1,
        .fillIsPattern = false,
        .jacobianByRule = true,
        .onCarrierKeys = kWishboneLinksOnCarrier,
        // The sets take the bar torque about the subframe's and the vehicle's y: level, they agree.
        .prepareReordered =
            [](AxleEq &f) {
                for (double &r : rec(f).Sub.r_zyx)
                    r = 0;
                rec(f).dw->Rack.a[1] = f.L.qppSteer = 2;
            },
        // The bar torque alone: +T and -T on the halves' rows and nothing on the subframe's (the
        // explicit set about the subframe's y, the LEIF set about the vehicle's, whose share along
        // the halves' axis is the subframe's y-y element).
        .loads = {{"bar torque, explicit", [](AxleEq &f) { f.ax().StabiBarTrq_y = 25; },
                   [](AxleEq &) {
                       return Rows{{39, 25}, {40, -25}};
                   }},
                  {"bar torque, LEIF",
                   [](AxleEq &f) { f.ax().StabiBarTrq_y = 25; },
                   [](AxleEq &f) {
                       const double share = rec(f).Sub.TrBdy2Vhcl[1][1];
                       return Rows{{22, 25 * share}, {36, -25 * share}};
                   },
                   {},
                   {},
                   {},
                   true}},
    };
    return kind;
}

namespace {

using DoubleWishboneExtendEq = KindEq<doubleWishboneExtendEq>;

// The factor's fill sets S(k) are the table's (the only fill between the two carriers), and the
// last step divides by its pivot.
TEST_F(DoubleWishboneExtendEq, FillSetsAndLastPivot)
{
    const Cells all = leifPattern(false);
    int sizes = 0, outside = 0;
    for (int k = 1; k <= nDOF; k++) {
        std::set<int> s;
        for (int mPos = k + 1; mPos <= nDOF; mPos++)
            if (leif->fill[mPos - 1][k - 1]) {
                s.insert(mPos);
                const int i = kPositions[mPos - 1], j = kPositions[k - 1];
                if (!all.count(lower(i, j))) {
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

    // With A = 3 I every other position multiplies by the reciprocal 1/3, which for this right-hand
    // side differs from the quotient in the last bit.
    const double y = 5;
    ASSERT_NE(y * (1.0 / 3), y / 3);
    std::vector<double> A3(vq::mbt::MaxCoords * vq::mbt::MaxCoords, 0.0), b(vq::mbt::MaxCoords, y);
    for (int i = 0; i < nDOF; i++)
        A3[i * vq::mbt::MaxCoords + i] = 3;
    vq::mbt::solve(*leif, *leifWork, A3.data(), b.data());
    for (int i = 0; i < nDOF; i++)
        EXPECT_EQ(b[i], i == kPositions[nDOF - 1] ? y / 3 : y * (1.0 / 3)) << i;
}

// The rack's travel speed v and acceleration a, the axle moving, reach the steering box's rows
// alone: -m_rack (a e + 2 v w_box x e) . v_rack,i, e the box's y axis, v_rack,i the rack centre's
// partial velocity (the box's translations; a40 = z and a41 = Rz(q40) x about the box's centre).
TEST_F(DoubleWishboneExtendEq, RackMotionReachesTheBoxRowsAsItsAcceleration)
{
    randomState(22);
    step(true);
    tSuspMBSModel &x = rec(*this);
    double &v = x.dw->Rack.v[1], &acc = x.dw->Rack.a[1];
    v = acc = 0;
    kin(true);
    dyn(true);
    const std::vector<double> still(a->ax.B, a->ax.B + n);
    v = 0.3;
    acc = 2.0;
    kin(true);
    dyn(true);
    const vq::mbt::FrameState *box = nullptr, *rack = nullptr;
    for (int i = 0; i < leif->nFrames; i++) {
        if (leif->frame[i].out.Tr2Fr0 == x.Box.TrBdy2Vhcl)
            box = &leifWork->f[i];
        if (leif->frame[i].out.Tr2Fr0 == x.dw->Rack.TrBdy2Vhcl)
            rack = &leifWork->f[i];
    }
    ASSERT_TRUE(box != nullptr && rack != nullptr);
    const double e[3] = {box->R[0][1], box->R[1][1], box->R[2][1]}, *w = box->w;
    const double wxe[3] = {w[1] * e[2] - w[2] * e[1], w[2] * e[0] - w[0] * e[2], w[0] * e[1] - w[1] * e[0]};
    const double q40 = *leif->coord[40].q,
                 r[3] = {rack->o[0] - box->o[0], rack->o[1] - box->o[1], rack->o[2] - box->o[2]};
    auto partial = [&](int i, int k) {
        if (i < 9)
            return i - 6 == k ? 1.0 : 0.0;
        const double ax[3] = {i == 40 ? 0 : std::cos(q40), i == 40 ? 0 : std::sin(q40), i == 40 ? 1.0 : 0.0};
        const double axr[3] = {ax[1] * r[2] - ax[2] * r[1], ax[2] * r[0] - ax[0] * r[2], ax[0] * r[1] - ax[1] * r[0]};
        return axr[k];
    };
    const std::set<int> boxRows = {6, 7, 8, 40, 41};
    for (int i = 0; i < n; i++) {
        double want = 0;
        for (int k = 0; k < 3 && boxRows.count(i); k++)
            want -= x.dw->Rack.Body.mass * (acc * e[k] + 2 * v * wxe[k]) * partial(i, k);
        EXPECT_NEAR(a->ax.B[i] - still[i], want, 1e-9 * std::max(1.0, std::fabs(want))) << i;
        if (boxRows.count(i)) {
            EXPECT_NE(want, 0) << i;
        }
    }
}

} // namespace
} // namespace axleeq
