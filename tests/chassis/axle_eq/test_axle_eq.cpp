// The multibody axles' equations on the evaluator, every kind on the axle it made from the chassis
// test data: the cells each set writes against the kind's transcribed cells, the LEIF pattern, order
// and factor, A as the kinetic energy's Hessian, the LEIF set at h = 0 equal to the explicit one
// reordered, the linear-implicit terms, where the loads arrive, the blocks a zero pivot spoils, the
// Jacobian at the design position (negative semidefinite, the translations' sums, damping like
// stiffness, both sides mirrored), against central differences of its rule at other states and of
// the bushings' share of B the sets and the bushing evaluation form at the design position, and
// the print of both systems.
#include "kinds.h"

#include "Bushing.h"
#include "MBTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace axleeq {
namespace {

class AxleEqTest : public AxleEq, public testing::WithParamInterface<const EqKind *> {
public:
    AxleEqTest() : AxleEq(*GetParam()) {}
};

std::vector<const EqKind *> kinds(const std::function<bool(const EqKind &)> &with = {})
{
    std::vector<const EqKind *> all;
    for (const EqKind *k : {&doubleWishboneEq(), &doubleWishboneExtendEq(), &fourLinkEq(), &fourLinkExtendEq(),
                            &mcPhersonEq(), &mcPhersonExtendEq(), &twistBeamEq(), &twistBeamExtendEq()})
        if (!with || with(*k))
            all.push_back(k);
    return all;
}

std::string kindName(const testing::TestParamInfo<const EqKind *> &info)
{
    return info.param->name;
}

// The explicit set writes the whole lower triangle (a sentinel above the diagonal survives), its
// transcribed cells nonzero and every other one zero, and each root's mass on its translations'
// diagonal, the same to the bit on all three.
TEST_P(AxleEqTest, ExplicitSetWritesItsCells)
{
    if (kind.counts.mv != 0) {
        ASSERT_EQ(kind.mvCells.size(), kind.counts.mv);
    }
    if (!kind.mvCells.empty()) {
        EXPECT_EQ(cellsOf(*mv, true), kind.mvCells);
        // No Jacobian in the explicit set: all its cells are the tree's.
        for (const Cell &c : cellsOf(*mv, false))
            EXPECT_NE(mv->pattern[c.first][c.second] & vq::mbt::PatternTree, 0) << c.first << "," << c.second;
    }
    randomState(3);
    double *A = a->ax.A;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++)
            A[i * n + j] = 99;
    A[0 * n + 1] = 7;
    step(false);
    EXPECT_EQ(A[1], 7);
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++)
            EXPECT_NE(A[i * n + j], 99) << i << "," << j;
    if (!kind.mvCells.empty())
        expectCellsNonzeroOnly(A, n, kind.mvCells);
    for (const Cell &c : kind.mvZeros)
        EXPECT_EQ(A[c.first * n + c.second], 0) << c.first << "," << c.second;
    if (kind.rootMasses)
        for (const EqKind::RootMass &r : kind.rootMasses(*this)) {
            EXPECT_NEAR(this->A(r.row, r.row), r.mass, r.tol) << r.row;
            EXPECT_EQ(this->A(r.row + 1, r.row + 1), this->A(r.row, r.row)) << r.row;
            EXPECT_EQ(this->A(r.row + 2, r.row + 2), this->A(r.row, r.row)) << r.row;
        }
    if (kind.mvDivideLastPivot >= 0) {
        EXPECT_EQ(mv->divideLastPivot, kind.mvDivideLastPivot != 0);
    }
}

// The LEIF set's pattern is the transcribed one, its mass part the explicit set's cells in LEIF
// order; its order and solver, the factor's cells; sentinels above the diagonal and outside the
// pattern survive in A and both Jacobians, and a second Jacobian writes the same values.
TEST_P(AxleEqTest, LeifSetWritesItsPatternOnly)
{
    const Cells all = kind.leifCells;
    if (kind.counts.leif != 0) {
        ASSERT_EQ(all.size(), kind.counts.leif);
    }
    if (kind.counts.leifMass != 0) {
        ASSERT_EQ(kind.leifMass.size(), kind.counts.leifMass);
    }
    EXPECT_EQ(tableCells(), all);
    EXPECT_EQ(cellsOf(*leif, true), moved(cellsOf(*mv, true), toLeif));
    if (!kind.leifMass.empty()) {
        EXPECT_EQ(cellsOf(*leif, true), kind.leifMass);
    }
    // The kind's map of the rows is the tables'.
    for (int i = 0; i < n; i++)
        EXPECT_EQ(toLeif[i], ownMap[i]) << i;
    if (kind.sidesApart) {
        int left = 0;
        for (const Cell &c : all) {
            EXPECT_EQ(kind.left(c.first), kind.left(c.second)) << c.first << "," << c.second;
            left += kind.left(c.first);
        }
        EXPECT_EQ(2 * left, (int)all.size());
    }
    if (kind.solver >= 0) {
        EXPECT_EQ((int)leif->solver, kind.solver);
    }
    if (kind.divideLastPivot >= 0) {
        EXPECT_EQ(leif->divideLastPivot, kind.divideLastPivot != 0);
    }
    if (!kind.order.empty()) {
        EXPECT_EQ(std::vector<int>(leif->order, leif->order + n), kind.order);
    }
    for (const vq::mbt::Model *t : {mv, leif})
        expectOrderIsPermutation(*t);
    if (!kind.fill.empty()) {
        expectFillIs(*leif, kind.fill);
    } else if (kind.fillIsPattern) {
        expectFillIs(*leif, all);
    }
    if (kind.mvFillIsPattern)
        expectFillIs(*mv, cellsOf(*mv, false));
    if (kind.factorCells >= 0) {
        EXPECT_EQ(factorCells(*leif), kind.factorCells);
    }
    expectUntouchedOutside(n, all, {a->ax.A, a->ax.JacQ, a->ax.JacQp}, [&] {
        randomState(4);
        step(true);
        jacobian();
    });
    const std::vector<double> q1 = Jq(), p1 = Jp();
    jacobian();
    EXPECT_EQ(Jq(), q1);
    EXPECT_EQ(Jp(), p1);
    if (kind.samePatternOnCarrier) {
        remake(kind.onCarrierKeys);
        EXPECT_EQ(tableCells(), all);
    }
}

// A over two states without rates, in either set, is the Hessian of the kinetic energy.
TEST_P(AxleEqTest, MassMatrixIsTheKineticEnergysHessian)
{
    for (unsigned seed : {1u, 2u}) {
        randomState(seed, false);
        for (bool useLEIF : {false, true}) {
            SCOPED_TRACE(useLEIF ? "LEIF" : "MV");
            clearJacobians();
            step(useLEIF);
            expectKineticHessian(useLEIF ? *leif : *mv, useLEIF ? *leifWork : *mvWork, a->ax.A, useLEIF,
                                 [&] { kin(useLEIF); });
        }
    }
}

// In either set, the rack at rest, what the rates add to B is the centrifugal and Coriolis term of
// A.
TEST_P(AxleEqTest, VelocityTermsAreThoseOfTheMassMatrix)
{
    randomState(14);
    if (kind.rack != nullptr)
        *kind.rack(*this).second = 0;
    for (bool useLEIF : {false, true}) {
        SCOPED_TRACE(useLEIF ? "LEIF" : "MV");
        step(useLEIF);
        if (kind.rack != nullptr)
            *kind.rack(*this).second = 0;
        expectVelocityTermsOfA(useLEIF ? *leif : *mv, a->ax.A, a->ax.B, [&] {
            kin(useLEIF);
            dyn(useLEIF);
        });
    }
}

// At dt 0, whatever the Jacobian holds, and at a real step with both Jacobians zero, the LEIF
// system is the explicit one reordered, with the same accelerations.
TEST_P(AxleEqTest, LeifAtZeroStepIsTheExplicitSetReordered)
{
    randomState(7);
    for (tSuspKnCIF *r : {&L, &R}) {
        r->Frc2WC[0] = 300;
        r->Frc2WC[1] = -800;
        r->Trq2WC[0] = 150;
        r->Trq2WC[2] = 40;
    }
    if (kind.prepareReordered)
        kind.prepareReordered(*this);
    step(false);
    const System explicitSet = systemOf(*mv, a->ax.A, a->ax.B);
    const std::function<double(int)> extra = kind.extraB ? kind.extraB(*this) : std::function<double(int)>{};
    jacobian();
    step(true);
    for (double dt : {0.0, 0.0005}) {
        SCOPED_TRACE(dt);
        if (dt != 0)
            clearJacobians();
        kin(true);
        dyn(true, dt);
        expectReorderedSystem(*leif, explicitSet, toLeif, a->ax.A, a->ax.B, 1e-13, extra ? 0 : 1e-9, extra);
    }
    if (extra) {
        // The accelerations agree without the torque taken about another axis.
        a->ax.StabiBarTrq_y = 0;
        kin(false);
        dyn(false);
        const System withoutTorque = systemOf(*mv, a->ax.A, a->ax.B);
        kin(true);
        dyn(true);
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(*leif->coord[toLeif[i]].qpp, withoutTorque.qpp[i],
                        1e-9 * std::max(1.0, std::fabs(withoutTorque.qpp[i])))
                << i;
    }
}

TEST_P(AxleEqTest, LinearImplicitTermsEnterAsTheSchemeSays)
{
    randomState(8);
    step(true);
    for (double dt : {0.0005, 0.001}) {
        SCOPED_TRACE(dt);
        expectLinearImplicitTerms(
            *leif, leifCells(), dt, a->ax.dano, a->ax.A, a->ax.B, a->ax.JacQ, a->ax.JacQp, [&] { jacobian(); },
            [&] { clearJacobians(); },
            [&](double h, double) {
                kin(true);
                dyn(true, h);
            });
    }
}

// At the design position, rates zero: both Jacobians are negative semidefinite; the translations'
// diagonal is minus the sums of the stiffnesses and dampings of the bushings they move, the cells
// between them zero; with each element's damping equal to its stiffness both matrices agree,
// with the stabilizer links on either partner where the kind has both.
TEST_P(AxleEqTest, JacobianAtTheDesignPosition)
{
    zeroState();
    clearJacobians();
    jacobian();
    const double *Jq = a->ax.JacQ, *Jp = a->ax.JacQp;
    for (const double *J : {Jq, Jp})
        expectNegativeSemidefinite(n, J, [&](int i) { return kind.left != nullptr ? kind.left(i) : i % 2 == 0; });
    if (kind.translationBushings) {
        double sumC[3] = {0, 0, 0}, sumK[3] = {0, 0, 0};
        for (const tBushing *b : kind.translationBushings(*this))
            for (int ax = 0; ax < 3; ax++) {
                for (int k = 0; k < 3; k++)
                    ASSERT_EQ(b->TrFrBush2Bdy[ax][k], ax == k ? 1.0 : 0.0);
                sumC[ax] += b->Spring[ax].c;
                sumK[ax] += b->k[ax];
            }
        for (int ax = 0; ax < 3; ax++) {
            EXPECT_NEAR(Jq[ax * n + ax], -sumC[ax], 1e-9 * sumC[ax]) << ax;
            EXPECT_NEAR(Jp[ax * n + ax], -sumK[ax], 1e-9 * sumK[ax]) << ax;
        }
        for (const Cell &c : std::vector<Cell>{{1, 0}, {2, 0}, {2, 1}}) {
            EXPECT_EQ(Jq[c.first * n + c.second], 0) << c.first << "," << c.second;
            EXPECT_EQ(Jp[c.first * n + c.second], 0) << c.first << "," << c.second;
        }
    }
    // Damping like stiffness, with the stabilizer links on either partner where the kind has both.
    onEachLinkPartner([&](int) {
        zeroState();
        for (int i = 0; i < a->nBushings; i++)
            for (int k = 0; k < 3; k++) {
                tBushing *b = a->bushings[i].b;
                b->k[k] = b->Spring[k].c;
                b->kT[k] = b->cT[k];
            }
        if (kind.torsionDampingLikeStiffness)
            kind.torsionDampingLikeStiffness(*this);
        jacobian();
        const Cells all = leifCells();
        const double scale = maxOver(all, ax().JacQ, n);
        for (const Cell &c : all)
            EXPECT_NEAR(ax().JacQp[c.first * n + c.second], ax().JacQ[c.first * n + c.second], 1e-12 * scale)
                << c.first << "," << c.second;
    });
}

// Both systems printed, n + 1 lines each: the heading with the label, then per row the lower
// triangle of A with zeros above it (whatever A holds there), the row's acceleration and B.
TEST_P(AxleEqTest, SystemPrint)
{
    randomState(13);
    for (bool useLEIF : {false, true}) {
        SCOPED_TRACE(useLEIF ? "LEIF" : "MV");
        const vq::mbt::Model *t = useLEIF ? leif : mv;
        step(useLEIF);
        a->ax.A[0 * n + 5] = 123.0;
        capture->clear();
        if (useLEIF)
            kind.eq.leifLog("lbl", eqRecord);
        else
            kind.eq.log(nullptr, eqRecord);
        // The frames are the tables': nothing to print.
        kind.eq.frames();
        kind.eq.leifFrames();
        const std::vector<vqtest::LoggedLine> &lines = vqtest::LogCapture::lines();
        ASSERT_EQ(lines.size(), size_t(n + 1));
        EXPECT_EQ(lines[0].text, useLEIF ? "\t\tsusp: A * qpp = B:  lbl\n" : "\t\tsusp: A * qpp = B:  \n");
        std::vector<double> qpp(n);
        for (int r = 0; r < n; r++)
            qpp[r] = *t->coord[r].qpp;
        expectPrintedSystem(lines, 1, n, qpp.data(), a->ax.B);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AxleEqTest, testing::ValuesIn(kinds()), kindName);

// Each load on the quiet axle reaches its rows of B only.
class AxleLoadsTest : public AxleEqTest {};

TEST_P(AxleLoadsTest, LoadsReachTheirRowsOnly)
{
    randomState(9, false);
    for (const LoadCase &c : kind.loads) {
        SCOPED_TRACE(c.what);
        step(c.leif);
        clearJacobians();
        quiet(c.leif);
        c.set(*this);
        kin(c.leif);
        dyn(c.leif);
        std::vector<double> want(n, 0.0);
        std::set<int> listed = c.nonzero;
        for (const auto &[row, value] : c.rows(*this)) {
            want[row] = value;
            listed.insert(row);
        }
        for (int i = 0; i < n; i++) {
            const double B = a->ax.B[i];
            if (c.nonzero.count(i)) {
                EXPECT_NE(B, 0) << i;
            } else if (listed.count(i)) {
                EXPECT_NEAR(B, want[i], 1e-12) << i;
            } else if (!c.unchecked.count(i)) {
                EXPECT_EQ(B, 0) << i;
            }
        }
        for (int i = 0; i < n && !c.moving.empty(); i++) {
            if (c.moving.count(i))
                EXPECT_NE(*mv->coord[i].qpp, 0) << i;
            else
                EXPECT_EQ(*mv->coord[i].qpp, 0) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AxleLoadsTest,
                         testing::ValuesIn(kinds([](const EqKind &k) { return !k.loads.empty(); })), kindName);

// A block without mass fails alone: its accelerations are not finite, every other one is.
class AxlePivotTest : public AxleEqTest {};

TEST_P(AxlePivotTest, AZeroPivotSpoilsItsBlockOnly)
{
    for (const PivotCase &c : kind.pivots) {
        SCOPED_TRACE(c.what);
        remake();
        ASSERT_FALSE(HasFatalFailure());
        randomState(c.seed);
        c.spoil(*this);
        clearJacobians();
        step(c.leif);
        const vq::mbt::Model *t = c.leif ? leif : mv;
        for (int i = 0; i < n; i++) {
            EXPECT_TRUE(std::isfinite(a->ax.B[i])) << i;
            EXPECT_EQ(std::isfinite(*t->coord[i].qpp), c.failing.count(i) == 0) << i;
        }
        if (c.zeroPivot >= 0) {
            EXPECT_EQ(a->ax.A[c.zeroPivot * n + c.zeroPivot], 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AxlePivotTest,
                         testing::ValuesIn(kinds([](const EqKind &k) { return !k.pivots.empty(); })), kindName);

// Away from the design position, the rack off its middle and moving, the Jacobian is the
// derivative of the bushings' and torsion springs' generalised forces with the levers and the force
// axes held at the state; with the stabilizer links on either partner where the kind has both. It
// writes the pattern's cells only.
class AxleRuleTest : public AxleEqTest {};

TEST_P(AxleRuleTest, JacobianIsItsRuleAtAnyState)
{
    onEachLinkPartner([&](int onCarrier) {
        if (!kind.onCarrierKeys.empty()) {
            ASSERT_EQ(a->ax.BushFrcOnWC, onCarrier);
        }
        distinctDamping();
        randomState(12 + onCarrier);
        clearJacobians();
        jacobian();
        const std::vector<double> q = Jq(), p = Jp();
        std::vector<BushingPair> pairs;
        if (kind.pairs)
            pairs = kind.pairs(*this);
        else
            for (int i = 0; i < a->nBushings; i++)
                pairs.push_back({a->bushings[i].b, a->bushings[i].p1, a->bushings[i].p2});
        const Cells all = leifCells();
        expectJacobianByDifferences(
            *leif, pairs, kind.torsions ? kind.torsions(*this) : std::vector<Torsion>{}, false, all, q.data(), p.data(),
            [&] { kin(true); }, 2e-6);
        for (int i = 0; i < n; i++)
            for (int j = 0; j <= i; j++)
                if (!all.count({i, j})) {
                    EXPECT_EQ(q[i * n + j], 0.0) << i << "," << j;
                    EXPECT_EQ(p[i * n + j], 0.0) << i << "," << j;
                }
    });
}

INSTANTIATE_TEST_SUITE_P(Kinds, AxleRuleTest,
                         testing::ValuesIn(kinds([](const EqKind &k) { return k.jacobianByRule; })), kindName);

// At the design position, at rest, with undeflected linear bushings without torque: both Jacobians
// are the central differences, by the coordinates and by the rates, of the bushings' share of B as
// the kinematics, the bushing evaluation and either set's loads form it (B with the bushings'
// forces less B without them), the torsion springs' own terms added; nothing reaches a cell outside
// the pattern. The kind's bushing law, its points, axes and load levers must agree with the rule.
class AxleJacobianOfBTest : public AxleEqTest {};

TEST_P(AxleJacobianOfBTest, JacobianIsTheDerivativeOfTheBushingsShareOfB)
{
    onEachLinkPartner([&](int) {
        zeroState();
        if (kind.rack != nullptr)
            *kind.rack(*this).first = *kind.rack(*this).second = 0;
        distinctDamping();
        for (int i = 0; i < a->nBushings; i++) {
            tBushing *b = a->bushings[i].b;
            // Without a torque part the evaluation leaves the torques as they were: none.
            b->RotOn = 0;
            memset(b->Trq, 0, sizeof b->Trq);
            memset(b->TrqVhcl, 0, sizeof b->TrqVhcl);
            for (int k = 0; k < 3; k++) {
                b->Spring[k].IsMap = 0;
                b->Length0[k] = b->cT[k] = b->kT[k] = 0;
            }
        }
        clearJacobians();
        jacobian();
        const std::vector<double> q = Jq(), p = Jp();
        const Cells cells = leifCells();
        const std::vector<Torsion> torsions = kind.torsions ? kind.torsions(*this) : std::vector<Torsion>{};
        auto shareOfB = [&](bool useLEIF) {
            kin(useLEIF);
            for (int i = 0; i < a->nBushings; i++)
                Bushing_Calc(a->bushings[i].b, a->bushings[i].p1, a->bushings[i].p2, 0);
            dyn(useLEIF);
            std::vector<double> share(a->ax.B, a->ax.B + n);
            for (int i = 0; i < a->nBushings; i++) {
                tBushing *b = a->bushings[i].b;
                for (double *v : {b->Frc, b->Trq, b->FrcVhcl, b->TrqVhcl})
                    memset(v, 0, 3 * sizeof(double));
            }
            kin(useLEIF);
            dyn(useLEIF);
            std::vector<double> out(n);
            for (int i = 0; i < n; i++)
                out[useLEIF ? i : toLeif[i]] = share[i] - a->ax.B[i];
            return out;
        };
        const double scaleQ = maxOver(cells, q.data(), n), scaleP = maxOver(cells, p.data(), n);
        const double eps = 1e-6;
        for (bool useLEIF : {false, true}) {
            SCOPED_TRACE(useLEIF ? "LEIF" : "MV");
            for (int j = 0; j < n; j++) {
                double *at[2] = {leif->coord[j].q, leif->coord[j].qp};
                double d[2][vq::mbt::MaxCoords];
                for (int r = 0; r < 2; r++) {
                    *at[r] = eps;
                    const std::vector<double> plus = shareOfB(useLEIF);
                    *at[r] = -eps;
                    const std::vector<double> minus = shareOfB(useLEIF);
                    *at[r] = 0;
                    for (int i = 0; i < n; i++)
                        d[r][i] = (plus[i] - minus[i]) / (2 * eps);
                }
                for (const Torsion &t : torsions)
                    if (t.row == j) {
                        d[0][j] -= t.c;
                        d[1][j] -= t.k;
                    }
                for (int i = j; i < n; i++) {
                    const bool in = cells.count({i, j}) != 0;
                    EXPECT_NEAR(in ? q[i * n + j] : 0.0, d[0][i], 1e-6 * scaleQ) << "Jq " << i << "," << j;
                    EXPECT_NEAR(in ? p[i * n + j] : 0.0, d[1][i], 1e-6 * scaleP) << "Jp " << i << "," << j;
                }
            }
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Kinds, AxleJacobianOfBTest,
                         testing::ValuesIn(kinds([](const EqKind &k) { return k.jacobianByRule; })), kindName);

// At the design position, rates zero, the sides mirror each other in A and both Jacobians.
class AxleMirrorTest : public AxleEqTest {};

TEST_P(AxleMirrorTest, SidesMirrorEachOtherAtTheDesignPosition)
{
    zeroState();
    clearJacobians();
    jacobian();
    kin(true);
    dyn(true);
    Cells compared;
    for (const Cell &c : leifCells())
        if (kind.sign(c.first) != 0 && kind.sign(c.second) != 0)
            compared.insert(c);
    EXPECT_FALSE(compared.empty());
    expectMirrored(n, compared, {a->ax.A, a->ax.JacQ, a->ax.JacQp}, kind.twin, kind.sign, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AxleMirrorTest,
                         testing::ValuesIn(kinds([](const EqKind &k) { return k.twin != nullptr; })), kindName);

} // namespace
} // namespace axleeq
