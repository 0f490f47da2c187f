// The TwistBeamExtend axle's equations: its cells, order and fill for the suite, and its own case:
// the Jacobian between the arms and the beam, which only the beam bushings couple, against central
// differences of the right-hand side at a state away from the design position.
#include "kinds.h"

#include "TwistBeamExtendAxle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace axleeq {
namespace {

using namespace vq::twistbeamext;
constexpr auto rec = recordIn<tSuspMBSModel>;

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
bool acrossChains(int i, int j)
{
    return (leftChain(i) && rightChain(j)) || (rightChain(i) && leftChain(j));
}

// Every cell of a chain, of the beam and between a chain's arm and the beam; the carriers meet the
// beam through neither mass nor bushing.
Cells leifPattern()
{
    Cells cells;
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j <= i; j++) {
            const bool carrierBeam =
                (carrier(i) && !leftChain(j) && !rightChain(j)) || (carrier(j) && !leftChain(i) && !rightChain(i));
            if (!acrossChains(i, j) && !carrierBeam)
                cells.insert({i, j});
        }
    return cells;
}

// The factor keeps the two chains apart; only each carrier meets the beam through its arm.
Cells factorFill()
{
    Cells cells;
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j < i; j++)
            if (!acrossChains(i, j))
                cells.insert({i, j});
    return cells;
}

} // namespace

const EqKind &twistBeamExtendEq()
{
    static const EqKind kind{
        AXLE_EQ_KIND(TwistBeamExtend, vq::twistbeamext, &twistBeamExtendOf(model)->m),
        .front = false,
        .springL0 = "0.3",
        .coarseMaps = kCoarseMaps,
        .mvToLeif = kMV2LEIF,
        .amplitude =
            [](int i) {
                const vq::twistbeamext::Rows &rw = rowsOf(0);
                const bool translation =
                    i < 3 || (i >= rw.armT[0][0] && i <= rw.armT[0][2]) || (i >= rw.armT[1][0] && i <= rw.armT[1][2]);
                return translation ? 0.002 : 0.03;
            },
        .counts = {0, 149, 0},
        // Beam and arm share no mass, nor do the arms.
        .mvZeros = {{6, 0}, {12, 6}},
        // Left chain, right chain, beam: 12 cells of the 141 the factor holds below the diagonal
        // lie beyond the pattern.
        .leifCells = leifPattern(),
        .order = {3, 4, 5, 12, 13, 14, 15, 6, 7, 8, 16, 17, 18, 19, 0, 1, 2, 9, 10, 11},
        .fill = factorFill(),
        .factorCells = 141,
        .torsionDampingLikeStiffness =
            [](AxleEq &f) {
                for (tSide &d : rec(f).S)
                    for (int k = 0; k < 3; k++)
                        d.WC.kT[k] = d.WC.cT[k];
            },
    };
    return kind;
}

namespace {

using TwistBeamExtendEq = KindEq<twistBeamExtendEq>;

// On the beam only its bushings act, so in the beam's rows and columns the Jacobian is the
// derivative of the right-hand side itself: central differences of B, the bushings evaluated
// at each state, rates zero, the bushings deflected. The Jacobian takes the bushings' springs,
// translational and (the beam's twist) rotational, on levers and axes held at the state: their
// turning under the deflected bushings' loads stays below a thousandth of the largest entry.
TEST_F(TwistBeamExtendEq, ArmToBeamJacobianIsTheDerivativeOfTheBushingForces)
{
    for (int rot = 0; rot < 2; rot++) {
        SCOPED_TRACE(rot ? "with the rotational springs" : "translational only");
        for (tSide &d : rec(*this).S)
            for (tBushing *b : {&d.TrlArm.Bush2Vhcl, &d.TrlArm.Bush2TorsBeam})
                b->RotOn = rot;
        randomState(12, false);
        std::vector<double> q0(n);
        for (int i = 0; i < n; i++)
            q0[i] = *leif->coord[i].q;
        clearJacobians();
        step(true);
        jacobian();
        const std::vector<double> J = Jq();
        auto B = [&](int j, double d) {
            for (int i = 0; i < n; i++)
                *leif->coord[i].q = q0[i] + (i == j ? d : 0.0);
            clearJacobians();
            ax().RhsOnly = 1;
            step(true);
            ax().RhsOnly = 0;
            return std::vector<double>(ax().B, ax().B + n);
        };
        const double scale = maxAbs(J.data(), J.size());
        const double e = 1e-6;
        // The beam's rows against every coordinate, the arms' rows against the beam's coordinates.
        for (int j = 0; j < n; j++) {
            const std::vector<double> Ba = B(j, e), Bb = B(j, -e);
            const bool beamColumn = !leftChain(j) && !rightChain(j);
            for (int i = 0; i < n; i++) {
                const bool beamRow = !leftChain(i) && !rightChain(i);
                if (!beamRow && !(beamColumn && !carrier(i)))
                    continue;
                EXPECT_NEAR(sym(J.data(), n, i, j), (Ba[i] - Bb[i]) / (2 * e), 2e-3 * scale) << i << "," << j;
            }
        }
    }
}

} // namespace
} // namespace axleeq
