// The TwistBeamExtend axle's equations on the evaluator, on the axle the kind made from the chassis
// test data: the cells each set writes and the LEIF factor's order without fill, A as the kinetic
// energy's Hessian, the LEIF set at h = 0 equal to the explicit one reordered, and the Jacobian
// between the arms and the beam, which only the beam bushings couple, against central differences
// of the right-hand side at a state away from the design position.
#include "axle_eq_test_util.h"
#include "twistbeam_test_util.h"

#include "MBTree.h"
#include "TwistBeamExtendAxle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

using namespace susptest;
using namespace vq::twistbeamext;
using axletest::Cell;
using vq::mbt::Model;
using vq::mbt::Work;

namespace {

// LEIF order: beam 0..2 and 9..11, left chain 3..5 and 12..15, right chain 6..8 and 16..19.
bool leftChain(int i)
{
    return (i >= 3 && i <= 5) || (i >= 12 && i <= 15);
}
bool rightChain(int i)
{
    return (i >= 6 && i <= 8) || i >= 16;
}
bool carrier(int i)
{
    return i == 15 || i == 19;
}

class TwistBeamExtendEqTest : public TwistBeamTest {
protected:
    TwistBeamExtendEqTest() : TwistBeamTest("TwistBeamExtend") {}
    void SetUp() override
    {
        TwistBeamTest::SetUp();
        tInfos *inf = defaultCar();
        InfoSetStr(inf, "SuspR.Kin.0.FName", fileWith({"Cfg.nSteps_qComp=3", "Cfg.nSteps_Frc=3"}).c_str());
        InfoSetStr(inf, "SuspR.Spring.l0", "0.3");
        ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
        ASSERT_GT(car.AxleR.KinModels.n, 0);
        a = twistBeamExtendOf(car.AxleR.KinModels.Entries[0].MdlLeft);
        m = &a->m;
        ASSERT_EQ(Susp_TwistBeamExtend_Eq_New(m, 0), 0);
        ASSERT_EQ(Susp_TwistBeamExtend_Eq_New(m, 1), 0);
        mv = vq::twistbeamext::tableOf(m, 0, &mvWork);
        leif = vq::twistbeamext::tableOf(m, 1, &leifWork);
        memset(&L, 0, sizeof L);
        memset(&R, 0, sizeof R);
    }
    void randomState(unsigned seed, bool rates = true)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        const Rows &rw = rowsOf(0);
        for (int i = 0; i < nDOF; i++) {
            const bool trans = i < 3 || (i >= rw.armT[0][0] && i <= rw.armT[0][2]) ||
                               (i >= rw.armT[1][0] && i <= rw.armT[1][2]);
            *mv->coord[i].q = (trans ? 0.002 : 0.03) * u(rng);
            *mv->coord[i].qp = rates ? 0.5 * u(rng) : 0.0;
        }
    }
    void step(bool useLEIF) { stepSet(useLEIF, L, R); }
    double A(int i, int j) const { return i >= j ? m->ax.A[i * nDOF + j] : m->ax.A[j * nDOF + i]; }
    void clearJacobian() { clearJacobians(); }

    TwistBeamExtendAxle *a = nullptr;
    tSuspMBSModel *m = nullptr;
    Model *mv = nullptr, *leif = nullptr;
    Work *mvWork = nullptr, *leifWork = nullptr;
    tSuspKnCIF L, R;
};

TEST_F(TwistBeamExtendEqTest, SetsWriteTheirCellsAndTheLeifFactorFillsNothing)
{
    // Explicit: the whole lower triangle, the three bodies' blocks apart.
    randomState(3);
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j <= i; j++)
            m->ax.A[i * nDOF + j] = 99;
    m->ax.A[1] = 7;
    step(false);
    EXPECT_EQ(m->ax.A[1], 7);
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j <= i; j++)
            EXPECT_NE(m->ax.A[i * nDOF + j], 99) << i << "," << j;
    EXPECT_EQ(A(6, 0), 0) << "beam and arm share no mass";
    EXPECT_EQ(A(12, 6), 0) << "nor do the arms";
    // LEIF: every cell of a chain, of the beam and between a chain's arm and the beam; the carriers
    // meet the beam through neither mass nor bushing.
    std::set<Cell> cells;
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j <= i; j++) {
            const bool lr = (leftChain(i) && rightChain(j)) || (rightChain(i) && leftChain(j));
            const bool carrierBeam = (carrier(i) && !leftChain(j) && !rightChain(j)) ||
                                     (carrier(j) && !leftChain(i) && !rightChain(i));
            if (!lr && !carrierBeam)
                cells.insert({i, j});
        }
    ASSERT_EQ(cells.size(), 149u);
    EXPECT_EQ(axletest::cellsOf(*leif, false), cells);
    // Left chain, right chain, beam: the factor keeps the two chains apart; only each carrier meets
    // the beam through its arm (the 12 cells of the 161 the factor holds beyond the pattern).
    const int order[nDOF] = {3, 4, 5, 12, 13, 14, 15, 6, 7, 8, 16, 17, 18, 19, 0, 1, 2, 9, 10, 11};
    for (int k = 0; k < nDOF; k++)
        EXPECT_EQ(leif->order[k], order[k]) << k;
    int factorCells = 0;
    for (int p = 0; p < nDOF; p++)
        for (int q = 0; q <= p; q++) {
            const int i = std::max(leif->order[p], leif->order[q]), j = std::min(leif->order[p], leif->order[q]);
            const bool lr = (leftChain(i) && rightChain(j)) || (rightChain(i) && leftChain(j));
            factorCells += p == q || leif->fill[p][q] != 0;
            if (p != q) {
                EXPECT_EQ(leif->fill[p][q] != 0, !lr) << i << "," << j;
            }
        }
    EXPECT_EQ(factorCells, 161);
}

TEST_F(TwistBeamExtendEqTest, MassMatrixIsTheKineticEnergysHessian)
{
    randomState(1, false);
    for (bool useLEIF : {false, true}) {
        SCOPED_TRACE(useLEIF ? "LEIF" : "MV");
        clearJacobian();
        step(useLEIF);
        axletest::expectKineticHessian(useLEIF ? *leif : *mv, useLEIF ? *leifWork : *mvWork, m->ax.A, useLEIF, [&] {
            if (useLEIF)
                Susp_TwistBeamExtend_LEIF_MS_Kin_Calc(m);
            else
                Susp_TwistBeamExtend_MV_Kin_Calc(m);
        });
    }
}

TEST_F(TwistBeamExtendEqTest, LeifAtZeroStepIsTheExplicitSetReordered)
{
    randomState(7);
    for (tSuspKnCIF *r : {&L, &R}) {
        r->Frc2WC[0] = 300;
        r->Frc2WC[1] = -800;
        r->Trq2WC[0] = 150;
    }
    step(false);
    std::vector<double> A0(m->ax.A, m->ax.A + nDOF * nDOF), B0(m->ax.B, m->ax.B + nDOF), qpp0(nDOF);
    for (int i = 0; i < nDOF; i++)
        qpp0[i] = *mv->coord[i].qpp;
    double scaleA = 0, scaleB = 0;
    for (double x : A0)
        scaleA = std::max(scaleA, std::fabs(x));
    for (double x : B0)
        scaleB = std::max(scaleB, std::fabs(x));
    Susp_TwistBeamExtend_LEIF_MS_Jacobi_Calc(m);
    step(true);
    for (int i = 0; i < nDOF; i++) {
        const int li = kMV2LEIF[i];
        EXPECT_NEAR(m->ax.B[li], B0[i], 1e-13 * scaleB) << i;
        EXPECT_NEAR(*leif->coord[li].qpp, qpp0[i], 1e-9 * std::max(1.0, std::fabs(qpp0[i]))) << i;
        for (int j = 0; j <= i; j++) {
            const int lj = kMV2LEIF[j];
            if (leif->pattern[std::max(li, lj)][std::min(li, lj)])
                EXPECT_NEAR(A(li, lj), A0[i * nDOF + j], 1e-13 * scaleA) << i << "," << j;
            else
                EXPECT_EQ(A0[i * nDOF + j], 0.0) << i << "," << j;
        }
    }
}

// On the beam only its bushings act, so in the beam's rows and columns the Jacobian is the
// derivative of the right-hand side itself: central differences of B, the bushings evaluated
// at each state, rates zero, the bushings deflected. The Jacobian takes the bushings' springs,
// translational and (the beam's twist) rotational, on levers and axes held at the state: their
// turning under the deflected bushings' loads stays below a thousandth of the largest entry.
TEST_F(TwistBeamExtendEqTest, ArmToBeamJacobianIsTheDerivativeOfTheBushingForces)
{
    for (int rot = 0; rot < 2; rot++) {
        SCOPED_TRACE(rot ? "with the rotational springs" : "translational only");
        for (tSide &d : m->S)
            for (tBushing *b : {&d.TrlArm.Bush2Vhcl, &d.TrlArm.Bush2TorsBeam})
                b->RotOn = rot;
        randomState(12, false);
        std::vector<double> q0(nDOF);
        for (int i = 0; i < nDOF; i++)
            q0[i] = *leif->coord[i].q;
        clearJacobian();
        step(true);
        Susp_TwistBeamExtend_LEIF_MS_Jacobi_Calc(m);
        const std::vector<double> Jq(m->ax.JacQ, m->ax.JacQ + nDOF * nDOF);
        auto B = [&](int j, double d) {
            for (int i = 0; i < nDOF; i++)
                *leif->coord[i].q = q0[i] + (i == j ? d : 0.0);
            clearJacobian();
            m->ax.RhsOnly = 1;
            step(true);
            m->ax.RhsOnly = 0;
            return std::vector<double>(m->ax.B, m->ax.B + nDOF);
        };
        double scale = 0;
        for (int i = 0; i < nDOF; i++)
            for (int j = 0; j <= i; j++)
                scale = std::max(scale, std::fabs(Jq[i * nDOF + j]));
        const double e = 1e-6;
        // The beam's rows against every coordinate, the arms' rows against the beam's coordinates.
        for (int j = 0; j < nDOF; j++) {
            const std::vector<double> Ba = B(j, e), Bb = B(j, -e);
            const bool beamColumn = !leftChain(j) && !rightChain(j);
            for (int i = 0; i < nDOF; i++) {
                const bool beamRow = !leftChain(i) && !rightChain(i);
                if (!beamRow && !(beamColumn && !carrier(i)))
                    continue;
                const double J = i >= j ? Jq[i * nDOF + j] : Jq[j * nDOF + i];
                EXPECT_NEAR(J, (Ba[i] - Bb[i]) / (2 * e), 2e-3 * scale) << i << "," << j;
            }
        }
    }
}

} // namespace
