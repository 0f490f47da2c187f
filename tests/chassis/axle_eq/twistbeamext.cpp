// The TwistBeamExtend axle's equations: its cells, order and fill for the suite, and its own case:
// the Jacobian between the arms and the beam, which only the beam bushings couple, against central
// differences of the right-hand side at a state away from the design position.
#include "kinds.h"

#include "Bushing.h"
#include "TwistBeamExtendAxle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

// Every cell but those between the two chains: each chain hangs on the beam, so its masses, the
// carrier's too, move with the beam's coordinates.
Cells leifPattern()
{
    Cells cells;
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j <= i; j++)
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
        .counts = {0, 161, 0},
        // The arms share no mass; an arm's translations along the beam's axes none among them.
        .mvZeros = {{12, 6}, {7, 6}, {8, 6}, {8, 7}},
        // Left chain, right chain, beam: the factor keeps the pattern's 141 cells below the diagonal.
        .leifCells = leifPattern(),
        .order = {3, 4, 5, 12, 13, 14, 15, 6, 7, 8, 16, 17, 18, 19, 0, 1, 2, 9, 10, 11},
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

// With the weights, every other load and the bushings' rest offsets off only the bushings act, so
// in the beam's rows and columns the Jacobian is the derivative of the right-hand side itself:
// central differences of B, the bushings evaluated at each state, rates zero, the bushings
// deflected a little. The Jacobian takes the bushings' springs, translational and (the beam's
// twist) rotational, on levers and axes held at the state: their turning under the bushings'
// small loads stays below a thousandth of the largest entry.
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
            q0[i] = *leif->coord[i].q *= 0.1;
        quiet(true);
        for (tSide &d : rec(*this).S)
            for (tBushing *b : {&d.TrlArm.Bush2Vhcl, &d.TrlArm.Bush2TorsBeam})
                for (int k = 0; k < 3; k++)
                    b->Length0[k] = b->Trq_KO[k] = 0;
        auto bushingsOnly = [&] {
            kin(true);
            for (int i = 0; i < a->nBushings; i++)
                Bushing_Calc(a->bushings[i].b, a->bushings[i].p1, a->bushings[i].p2, 0);
        };
        clearJacobians();
        bushingsOnly();
        jacobian();
        const std::vector<double> J = Jq();
        auto B = [&](int j, double d) {
            for (int i = 0; i < n; i++)
                *leif->coord[i].q = q0[i] + (i == j ? d : 0.0);
            clearJacobians();
            ax().RhsOnly = 1;
            bushingsOnly();
            dyn(true);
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

// The arms' coordinates are against the beam, in both sets: with the beam turned, an arm with zero
// angles keeps the beam's orientation, and its translation carries the whole arm along the beam's
// axes.
TEST_F(TwistBeamExtendEq, ArmsMoveAlongTheBeamsAxes)
{
    tSuspMBSModel &m = rec(*this);
    const double t[3] = {0.01, -0.02, 0.03};
    for (int leifSet = 0; leifSet < 2; leifSet++) {
        SCOPED_TRACE(leifSet ? "LEIF" : "explicit");
        zeroState();
        m.Beam.r_zxy[0] = 0.3;
        m.Beam.r_zxy[1] = -0.2;
        m.Beam.r_zxy[2] = 0.1;
        kin(leifSet);
        for (int s = 0; s < 2; s++) {
            tSide &d = m.S[s];
            double p0[3], c0[3];
            memcpy(p0, d.TrlArm2Vhcl.t, sizeof p0);
            memcpy(c0, m.ax.S[s].Carrier2Spring.t, sizeof c0);
            memcpy(d.TrlArm.t, t, sizeof t);
            kin(leifSet);
            for (int i = 0; i < 3; i++) {
                double move = 0;
                for (int k = 0; k < 3; k++) {
                    EXPECT_NEAR(d.TrlArm.TrBdy2Vhcl[i][k], m.Beam.TrBdy2Vhcl[i][k], 1e-15) << i << "," << k;
                    move += m.Beam.TrBdy2Vhcl[i][k] * t[k];
                }
                EXPECT_NEAR(d.TrlArm2Vhcl.t[i], p0[i] + move, 1e-12) << "side " << s << ", " << i;
                EXPECT_NEAR(m.ax.S[s].Carrier2Spring.t[i], c0[i] + move, 1e-12) << "side " << s << ", " << i;
            }
            memset(d.TrlArm.t, 0, sizeof d.TrlArm.t);
        }
    }
}

// A hand-made axle at the design position: the vehicle bushings' and the beam bushings' springs on
// the levers the arms' and the beam's coordinates give them, the arms hung on the beam. Numbers
// worked out by hand (rows and columns counted from 1 in the LEIF order); each stiffness is 100
// times its damping, so the position Jacobian is 100 times the velocity one throughout.
TEST_F(TwistBeamExtendEq, JacobianOfAHandMadeAxle)
{
    tSuspMBSModel &m = rec(*this);
    auto set3 = [](double *v, double x, double y, double z) {
        v[0] = x;
        v[1] = y;
        v[2] = z;
    };
    // Axes those of the arm, no rotational spring, stiffness 100 times the damping k0, k0 + d, k0 + 2d.
    auto bushing = [](tBushing &b, double k0, double d) {
        b.RotOn = 0;
        for (int a = 0; a < 3; a++) {
            for (int k = 0; k < 3; k++)
                b.TrFrBush2Bdy[a][k] = a == k ? 1.0 : 0.0;
            b.k[a] = k0 + a * d;
            b.Spring[a].c = 100 * b.k[a];
        }
    };
    set3(m.Vhcl2TorsBeam, 0, 0, 0);
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        const double y = s == 0 ? 1 : -1;
        bushing(d.TrlArm.Bush2Vhcl, 10, 10);
        bushing(d.TrlArm.Bush2TorsBeam, 40, 10);
        set3(d.TrlArm2Vhcl.xtof, 0.3, 0.1 * y, 0.05);
        set3(d.TrlArm2TrsBeam, -0.2, 0.4 * y, 0);
        memcpy(d.TrlArmBush2TorsBeam.xtof, d.TrlArm2TrsBeam, sizeof d.TrlArm2TrsBeam);
        set3(d.TrsBeam2TrlArm, 0, 0.6 * y, 0);
        memcpy(d.TorsBeam2TrlArm.xtof, d.TrsBeam2TrlArm, sizeof d.TrsBeam2TrlArm);
        set3(d.Vhcl2TrlArm.xtof, 0.5, 0.3 * y, 0.05);
        d.WC.kT[2] = s == 0 ? 7 : 9;
        d.WC.cT[2] = 100 * d.WC.kT[2];
    }
    struct Entry {
        int i, j;
        double p;
    };
    // clang-format off
    const std::vector<Entry> entries = {
        {1, 1, -20}, {2, 2, -40}, {3, 3, -60}, {4, 1, -10}, {4, 4, -50}, {5, 5, -70}, {6, 6, -90},
        {7, 1, -10}, {7, 7, -50}, {8, 8, -70}, {9, 9, -90},
        {10, 1, 0}, {10, 2, -20}, {10, 3, 0}, {10, 4, 3}, {10, 5, -10}, {10, 6, 0}, {10, 7, -3},
        {10, 8, -10}, {10, 9, 0}, {10, 10, -11.8},
        {11, 11, -5.5}, {12, 3, 30}, {12, 12, -15.05},
        {13, 1, -3}, {13, 2, -10}, {13, 3, 0}, {13, 4, -3}, {13, 5, -10}, {13, 6, 0}, {13, 10, -4.1},
        {13, 11, 0.5}, {13, 12, -0.15}, {13, 13, -5.9},
        {14, 11, 4.5}, {14, 14, -7.525}, {15, 11, 2.65}, {15, 15, -2.75},
        {17, 1, 3}, {17, 2, -10}, {17, 3, 0}, {17, 7, 3}, {17, 8, -10}, {17, 9, 0}, {17, 10, -4.1},
        {17, 11, 0.5}, {17, 12, 0.15}, {17, 17, -5.9},
        {16, 16, -7}, {20, 20, -9}};
    // clang-format on
    zeroState();
    jacobian();
    std::vector<double> Jq = this->Jq(), Jp = this->Jp();
    for (const Entry &e : entries) {
        const int at = (e.i - 1) * n + (e.j - 1);
        EXPECT_NEAR(Jp[at], e.p, 1e-12) << e.i << "," << e.j;
    }
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            EXPECT_NEAR(Jq[i * n + j], 100 * Jp[i * n + j], 1e-9) << i + 1 << "," << j + 1;
            if (carrier(i) && j != i) {
                EXPECT_EQ(Jp[i * n + j], 0) << "a carrier's row " << i + 1 << "," << j + 1;
            }
        }

    // Without the left beam bushing's damping only its own block of the arm's translations changes.
    set3(m.S[0].TrlArm.Bush2TorsBeam.k, 0, 0, 0);
    jacobian();
    const std::vector<double> Jp0 = this->Jp();
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            const bool own = i == j && i >= 3 && i <= 5;
            EXPECT_EQ(Jp0[i * n + j], own ? Jp[i * n + j] + 40 + 10 * (i - 3) : Jp[i * n + j]) << i + 1 << "," << j + 1;
        }
}

} // namespace
} // namespace axleeq
