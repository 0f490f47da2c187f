// The TwistBeam axle's equations: its cells, order, mirror rows and bushings for the suite, and its
// own cases: the Jacobian at the design position by hand and against central differences of the
// bushings' and joints' generalised forces at other states (the levers and axes turning with the
// state).
#include "kinds.h"

#include "TwistBeamAxle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace axleeq {
namespace {

using namespace vq::twistbeam;
constexpr auto rec = recordIn<tSuspMBSModel>;

// LEIF order: beam 0..5, left chain 6..9 (arm z, y, x, carrier), right chain 10..13.
bool leftChain(int i)
{
    return i >= 6 && i <= 9;
}
bool rightChain(int i)
{
    return i >= 10;
}
int twin(int i)
{
    return i < 6 ? i : i < 10 ? i + 4 : i - 4;
}
int mirrorSign(int i)
{
    static const int sign[nDOF] = {1, -1, 1, -1, -1, 1, -1, 1, -1, -1, -1, 1, -1, -1};
    return sign[i];
}

// Everything but the cells between the two chains: 105 - 16.
Cells leifPattern()
{
    Cells cells;
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j <= i; j++)
            if (!(rightChain(i) && leftChain(j)))
                cells.insert({i, j});
    return cells;
}

// The Jacobian's cells: the beam block full, each arm's angles with the beam and themselves, each
// carrier alone.
Cells jacobianCells()
{
    Cells cells;
    for (int i = 0; i < nDOF; i++)
        for (int j = 0; j <= i; j++) {
            const bool carrier = i == 9 || i == 13 || j == 9 || j == 13;
            if (carrier ? i == j : !(leftChain(i) && rightChain(j)) && !(rightChain(i) && leftChain(j)))
                cells.insert({i, j});
        }
    return cells;
}

} // namespace

const EqKind &twistBeamEq()
{
    static const EqKind kind{
        AXLE_EQ_KIND(TwistBeam, vq::twistbeam, &twistBeamOf(model)->m),
        .front = false,
        .springL0 = "0.3",
        .coarseMaps = kCoarseMaps,
        .mvToLeif = kMV2LEIF,
        .amplitude = [](int i) { return i < 3 ? 0.01 : 0.05; },
        .counts = {0, 89, 0},
        // The beam's translations: nothing between them.
        .mvZeros = {{1, 0}, {2, 0}, {2, 1}},
        // The beam's translations carry the axle's whole mass.
        .rootMasses =
            [](AxleEq &f) {
                const tSuspMBSModel &m = rec(f);
                double sum = m.TorsBeam.mass;
                for (int s = 0; s < 2; s++)
                    sum += m.S[s].TrailArm.mass + m.S[s].Carrier.mass + f.ax().S[s].Wheel.mass;
                return std::vector<EqKind::RootMass>{{0, sum, 1e-12 * sum}};
            },
        // The chains first, the beam last: the factor's cells are the pattern's.
        .leifCells = leifPattern(),
        .order = {6, 7, 8, 9, 10, 11, 12, 13, 0, 1, 2, 3, 4, 5},
        .twin = twin,
        .sign = mirrorSign,
        .left = leftChain,
        .translationBushings =
            [](AxleEq &f) {
                return std::vector<const tBushing *>{&rec(f).S[0].TrlArm.Bush2Vhcl, &rec(f).S[1].TrlArm.Bush2Vhcl};
            },
        .torsionDampingLikeStiffness =
            [](AxleEq &f) {
                for (tSide &d : rec(f).S)
                    for (int k = 0; k < 3; k++) {
                        d.TrlArm.kT[k] = d.TrlArm.cT[k];
                        d.WC.kT[k] = d.WC.cT[k];
                    }
            },
    };
    return kind;
}

namespace {

using TwistBeamEq = KindEq<twistBeamEq>;

// At the design position at rest with the bushings' axes those of the vehicle: each arm's x angle
// takes its bushing's y and z springs on their levers about the beam joint, and its joint's cT.x;
// each carrier its toe spring alone, in both matrices.
TEST_F(TwistBeamEq, JacobianAtTheDesignPositionByHand)
{
    zeroState();
    jacobian();
    const double *Jq = ax().JacQ, *Jp = ax().JacQp;
    for (int s = 0; s < 2; s++) {
        const tSide &d = rec(*this).S[s];
        const tBushing &b = d.TrlArm.Bush2Vhcl;
        for (int a = 0; a < 3; a++)
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(b.TrFrBush2Bdy[a][k], a == k ? 1.0 : 0.0);
        const int x = 8 + 4 * s, wc = 9 + 4 * s;
        double lam[3];
        for (int k = 0; k < 3; k++)
            lam[k] = d.TrlArm2Vhcl.xtof[k] - d.TrlArm2TrsBeam[k];
        const double jxx = -b.Spring[1].c * lam[2] * lam[2] - b.Spring[2].c * lam[1] * lam[1] - d.TrlArm.cT[0];
        EXPECT_NEAR(Jq[x * n + x], jxx, 1e-9 * std::fabs(jxx));
        EXPECT_EQ(Jq[wc * n + wc], -d.WC.cT[2]);
        EXPECT_EQ(Jp[wc * n + wc], -d.WC.kT[2]);
    }
}

// Away from the design position, with rates and the bushings deflected, the Jacobian is the full
// derivative of the bushings' and joints' generalised forces: the axes and levers turn with the
// arm, the damping force follows the positions through the point's velocity; of the joints only
// the direct spring and damper terms enter. Checked against central differences of that force
// model on the points and axes the kinematics write.
TEST_F(TwistBeamEq, JacobianIsTheDerivativeOfTheElementForcesAtAnyState)
{
    tSuspMBSModel &m = rec(*this);
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 3; k++)
            m.S[s].TrlArm.Bush2Vhcl.k[k] = 300 + 100 * s + 40 * k;
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> q0(n), qp0(n);
    for (int i = 0; i < n; i++) {
        q0[i] = (i < 3 ? 0.004 : 0.03) * u(rng);
        qp0[i] = 0.5 * u(rng);
    }
    auto at = [&](const std::vector<double> &q, const std::vector<double> &qp) {
        for (int i = 0; i < n; i++) {
            *leif->coord[i].q = q[i];
            *leif->coord[i].qp = qp[i];
        }
        kin(true);
    };
    // The bushing point on the arm and its velocity.
    auto pointAt = [&](int s, const std::vector<double> &q, const std::vector<double> &qp, double P[3], double V[3]) {
        at(q, qp);
        const tBdyPoint &p = m.S[s].TrlArm2Vhcl;
        for (int k = 0; k < 3; k++) {
            P[k] = p.t[k];
            V[k] = p.v[k];
        }
    };
    const double e1 = 1e-5;
    // Q(q, qp) of the force model, the levers dP/dq_i by central differences at q.
    auto Q = [&](const std::vector<double> &q, const std::vector<double> &qp) {
        std::vector<double> out(n, 0.0);
        for (int s = 0; s < 2; s++) {
            const tSide &d = m.S[s];
            const tBushing &b = d.TrlArm.Bush2Vhcl;
            double P[3], V[3];
            pointAt(s, q, qp, P, V);
            double E[3][3]; // columns: the bushing's axes turned with the arm
            for (int i = 0; i < 3; i++)
                for (int a = 0; a < 3; a++)
                    E[i][a] = d.TrlArm.TrBdy2Vhcl[i][0] * b.TrFrBush2Bdy[0][a] +
                              d.TrlArm.TrBdy2Vhcl[i][1] * b.TrFrBush2Bdy[1][a] +
                              d.TrlArm.TrBdy2Vhcl[i][2] * b.TrFrBush2Bdy[2][a];
            double F[3];
            for (int a = 0; a < 3; a++) {
                double ed = 0, ev = 0;
                for (int k = 0; k < 3; k++) {
                    ed += E[k][a] * (P[k] - d.Vhcl2TrlArm.xtof[k]);
                    ev += E[k][a] * V[k];
                }
                F[a] = -b.Spring[a].c * ed - b.k[a] * ev;
            }
            for (int i = 0; i < n; i++) {
                std::vector<double> qa = q, qb = q;
                qa[i] += e1;
                qb[i] -= e1;
                double Pa[3], Pb[3], Vx[3];
                pointAt(s, qa, qp, Pa, Vx);
                pointAt(s, qb, qp, Pb, Vx);
                for (int a = 0; a < 3; a++)
                    for (int k = 0; k < 3; k++)
                        out[i] += F[a] * E[k][a] * (Pa[k] - Pb[k]) / (2 * e1);
            }
        }
        return out;
    };
    at(q0, qp0);
    jacobian();
    std::vector<double> Jq = this->Jq(), Jp = this->Jp();
    // The joints' direct terms by the rule (arm rows z, y, x; angles x and y of the arm).
    for (int s = 0; s < 2; s++) {
        const tSide &d = m.S[s];
        const int rz = 6 + 4 * s, ry = rz + 1, rx = rz + 2, wc = rz + 3;
        const double x = q0[rx], y = q0[ry];
        const double *cT = d.TrlArm.cT, *kT = d.TrlArm.kT;
        const double g[3][2] = {{std::cos(x) * std::cos(y), -std::sin(x)}, {0, std::cos(x)}, {0, 0}};
        for (const double *c : {cT, kT}) {
            std::vector<double> &J = c == cT ? Jq : Jp;
            J[rz * n + rz] += c[2] * g[0][0];
            J[ry * n + rz] += c[2] * g[0][1];
            J[ry * n + ry] += c[1] * g[1][1];
            J[rx * n + rx] += c[0];
        }
        Jq[wc * n + wc] += d.WC.cT[2];
        Jp[wc * n + wc] += d.WC.kT[2];
    }
    double scaleQ = 0, scaleP = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            scaleQ = std::max(scaleQ, std::fabs(Jq[i * n + j]));
            scaleP = std::max(scaleP, std::fabs(Jp[i * n + j]));
        }
    const double e2 = 1e-4;
    const Cells cells = jacobianCells();
    for (int j = 0; j < n; j++) {
        std::vector<double> qa = q0, qb = q0, pa = qp0, pb = qp0;
        qa[j] += e2;
        qb[j] -= e2;
        pa[j] += e2;
        pb[j] -= e2;
        const std::vector<double> Qa = Q(qa, qp0), Qb = Q(qb, qp0), Pa = Q(q0, pa), Pb = Q(q0, pb);
        for (int i = j; i < n; i++) {
            if (!cells.count({i, j})) {
                EXPECT_NEAR((Qa[i] - Qb[i]) / (2 * e2), 0, 1e-6 * scaleQ) << "no cell " << i << "," << j;
                continue;
            }
            EXPECT_NEAR(Jq[i * n + j], (Qa[i] - Qb[i]) / (2 * e2), 1e-6 * scaleQ) << "Jq " << i << "," << j;
            EXPECT_NEAR(Jp[i * n + j], (Pa[i] - Pb[i]) / (2 * e2), 1e-6 * scaleP) << "Jp " << i << "," << j;
        }
    }
    at(q0, qp0);
}

} // namespace
} // namespace axleeq
