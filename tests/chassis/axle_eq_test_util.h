// axle_eq_test_util.h — what the tests of every multibody axle's equations check them against,
// independent of the evaluator's partials: the kinetic energy of a table's bodies from the frames'
// velocities and orientations, A as its Hessian with positive pivots, the cells a table writes, and
// the Jacobian of the bushings' generalised forces with the levers held, by central differences of
// the points and axes the kinematics write.
#pragma once

#include "AxleRecord.h"
#include "MBTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace axletest {

using Cell = std::pair<int, int>;   // row, column (row >= column)

// The table's cells: all it writes, or those of its tree (its masses) less the listed zeros.
inline std::set<Cell> cellsOf(const vq::mbt::Model &t, bool treeOnly)
{
    std::set<Cell> cells;
    for (int i = 0; i < t.n; i++)
        for (int j = 0; j <= i; j++)
            if (treeOnly ? (t.pattern[i][j] & vq::mbt::PatternTree) != 0 : t.pattern[i][j] != 0)
                cells.insert({i, j});
    if (treeOnly)
        for (int z = 0; z < t.nZeros; z++)
            cells.erase({t.zero[z][0], t.zero[z][1]});
    return cells;
}

// Kinetic energy from the frames' velocities and orientations and the bodies' data alone, with the
// inertia each mass is listed with.
inline double kineticEnergy(const vq::mbt::Model &t, const vq::mbt::Work &w)
{
    using vq::mbt::Inertia;
    double ke = 0;
    for (int k = 0; k < t.nMasses; k++) {
        const vq::mbt::MassDef &md = t.mass[k];
        const vq::mbt::FrameState &f = w.f[md.frame];
        const tBdy *b = md.body;
        if (md.inertia != Inertia::IyyOnly)
            ke += 0.5 * b->mass * (f.v[0] * f.v[0] + f.v[1] * f.v[1] + f.v[2] * f.v[2]);
        for (int a = 0; a < 3; a++) {
            const double wl = f.R[0][a] * f.w[0] + f.R[1][a] * f.w[1] + f.R[2][a] * f.w[2];
            const bool used = md.inertia == Inertia::IyyOnly ? a == 1 : !(md.inertia == Inertia::DiagonalNoIyy && a == 1);
            ke += used ? 0.5 * b->I[a][a] * wl * wl : 0.0;
        }
    }
    return ke;
}

// A (lower triangle, row stride n, as the set wrote it) is the Hessian of the kinetic energy over
// the rates, and positive definite. kin() runs the set's kinematics on the table's coordinates.
inline void expectKineticHessian(const vq::mbt::Model &t, const vq::mbt::Work &w, const double *A, bool patternOnly,
                                 const std::function<void()> &kin)
{
    const int n = t.n;
    std::vector<double> qp0(n);
    for (int k = 0; k < n; k++)
        qp0[k] = *t.coord[k].qp;
    auto kinAt = [&](int i, int j) {
        for (int k = 0; k < n; k++)
            *t.coord[k].qp = (k == i ? 1.0 : 0.0) + (k == j ? 1.0 : 0.0);
        kin();
        return kineticEnergy(t, w);
    };
    std::vector<double> single(n), a(A, A + n * n);
    for (int i = 0; i < n; i++)
        single[i] = kinAt(i, -1);
    double scale = 0;
    for (double x : a)
        scale = std::max(scale, std::fabs(x));
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            const double hess = i == j ? 2 * single[i] : kinAt(i, j) - single[i] - single[j];
            // A set that writes its pattern only has no mass term outside it.
            if (patternOnly && !t.pattern[i][j])
                a[i * n + j] = 0;
            EXPECT_NEAR(a[i * n + j], hess, 1e-11 * scale) << i << "," << j;
        }
    for (int k = 0; k < n; k++)
        *t.coord[k].qp = qp0[k];
    kin();
    // Positive definite: LDL^T of the mirrored matrix has positive pivots.
    for (int k = 0; k < n; k++) {
        for (int j = 0; j < k; j++) {
            double s = a[k * n + j];
            for (int p = 0; p < j; p++)
                s -= a[k * n + p] * a[j * n + p] * a[p * n + p];
            a[k * n + j] = s / a[j * n + j];
        }
        double d = a[k * n + k];
        for (int p = 0; p < k; p++)
            d -= a[k * n + p] * a[k * n + p] * a[p * n + p];
        a[k * n + k] = d;
        EXPECT_GT(d, 0) << "pivot " << k;
    }
}

// A bushing between two points of the record, the first body's first.
struct BushingPair {
    const tBushing *b;
    const tBdyPoint *p1, *p2;
    double weight = 1;   // 0 for a partner the bushing does not act on
};

// A torsion spring and damper on one coordinate: -c q - k qp.
struct Torsion {
    int row;
    double c, k;
};

// Jq and Jp (lower cells of the pattern, row stride n) are the derivatives of the bushings' and
// torsion springs' generalised forces by the coordinates and rates, with the levers and the axes
// that carry each force held at the state: against central differences of that rule. kin() runs
// the set's kinematics on the table's coordinates.
inline void expectJacobianRule(const vq::mbt::Model &t, const std::vector<BushingPair> &pairs,
                               const std::vector<Torsion> &torsions, const double *Jq, const double *Jp,
                               const std::function<void()> &kin)
{
    const int n = t.n;
    std::vector<double> q0(n), qp0(n);
    for (int i = 0; i < n; i++) {
        q0[i] = *t.coord[i].q;
        qp0[i] = *t.coord[i].qp;
    }
    auto at = [&](const std::vector<double> &q, const std::vector<double> &qp) {
        for (int i = 0; i < n; i++) {
            *t.coord[i].q = q[i];
            *t.coord[i].qp = qp[i];
        }
        kin();
    };
    auto rel = [](const BushingPair &p, double D[3], double V[3]) {
        for (int k = 0; k < 3; k++) {
            D[k] = p.p2->t[k] - p.p1->t[k];
            V[k] = p.p2->v[k] - p.p1->v[k];
        }
    };
    auto axesOf = [](const BushingPair &p, double T[3][3]) {
        for (int i = 0; i < 3; i++)
            for (int k = 0; k < 3; k++)
                T[i][k] = p.p1->TrBdy2Vhcl[i][0] * p.b->TrFrBush2Bdy[0][k] +
                          p.p1->TrBdy2Vhcl[i][1] * p.b->TrFrBush2Bdy[1][k] +
                          p.p1->TrBdy2Vhcl[i][2] * p.b->TrFrBush2Bdy[2][k];
    };
    const double eps = 1e-6;
    at(q0, qp0);
    std::vector<std::array<std::array<double, 3>, 3>> axes0(pairs.size());
    for (size_t b = 0; b < pairs.size(); b++) {
        double T[3][3];
        axesOf(pairs[b], T);
        for (int i = 0; i < 3; i++)
            for (int k = 0; k < 3; k++)
                axes0[b][i][k] = T[i][k];
    }
    // The levers at the state: the motion of the points per coordinate.
    std::vector<std::vector<std::array<double, 3>>> lever(pairs.size(), std::vector<std::array<double, 3>>(n));
    for (int j = 0; j < n; j++) {
        std::vector<double> qa = q0, qb = q0;
        qa[j] += eps;
        qb[j] -= eps;
        std::vector<std::array<double, 3>> plus(pairs.size());
        at(qa, qp0);
        for (size_t b = 0; b < pairs.size(); b++) {
            double V[3];
            rel(pairs[b], plus[b].data(), V);
        }
        at(qb, qp0);
        for (size_t b = 0; b < pairs.size(); b++) {
            double D[3], V[3];
            rel(pairs[b], D, V);
            for (int k = 0; k < 3; k++)
                lever[b][j][k] = (plus[b][k] - D[k]) / (2 * eps);
        }
    }
    auto Q = [&](const std::vector<double> &q, const std::vector<double> &qp) {
        at(q, qp);
        std::vector<double> out(n, 0.0);
        for (size_t b = 0; b < pairs.size(); b++) {
            const BushingPair &p = pairs[b];
            double D[3], V[3], T[3][3], F[3] = {0, 0, 0};
            rel(p, D, V);
            axesOf(p, T);
            for (int a = 0; a < 3; a++) {
                const double u = T[0][a] * D[0] + T[1][a] * D[1] + T[2][a] * D[2];
                const double w = T[0][a] * V[0] + T[1][a] * V[1] + T[2][a] * V[2];
                const double f = -p.weight * (p.b->Spring[a].c * u + p.b->k[a] * w);
                for (int k = 0; k < 3; k++)
                    F[k] += axes0[b][k][a] * f;
            }
            for (int i = 0; i < n; i++)
                out[i] += lever[b][i][0] * F[0] + lever[b][i][1] * F[1] + lever[b][i][2] * F[2];
        }
        for (const Torsion &s : torsions)
            out[s.row] -= s.c * q[s.row] + s.k * qp[s.row];
        return out;
    };
    double scaleQ = 0, scaleP = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++)
            if (t.pattern[i][j]) {
                scaleQ = std::max(scaleQ, std::fabs(Jq[i * n + j]));
                scaleP = std::max(scaleP, std::fabs(Jp[i * n + j]));
            }
    for (int j = 0; j < n; j++) {
        std::vector<double> qa = q0, qb = q0, pa = qp0, pb = qp0;
        qa[j] += eps;
        qb[j] -= eps;
        pa[j] += eps;
        pb[j] -= eps;
        const std::vector<double> Qa = Q(qa, qp0), Qb = Q(qb, qp0), Pa = Q(q0, pa), Pb = Q(q0, pb);
        for (int i = j; i < n; i++) {
            if (!t.pattern[i][j])
                continue;
            EXPECT_NEAR(Jq[i * n + j], (Qa[i] - Qb[i]) / (2 * eps), 2e-6 * scaleQ) << "Jq " << i << "," << j;
            EXPECT_NEAR(Jp[i * n + j], (Pa[i] - Pb[i]) / (2 * eps), 2e-6 * scaleP) << "Jp " << i << "," << j;
        }
    }
    at(q0, qp0);
}

// A over the seeds' states without rates, in either set, is the Hessian of the kinetic energy: per
// set, state(seed) sets the state, prepare(useLEIF) clears the Jacobians and runs one step, kin(useLEIF)
// runs its kinematics.
inline void expectMassMatricesAreHessians(const vq::mbt::Model &mv, const vq::mbt::Work &mvWork,
                                          const vq::mbt::Model &leif, const vq::mbt::Work &leifWork, const double *A,
                                          const std::function<void(unsigned)> &state,
                                          const std::function<void(bool)> &prepare,
                                          const std::function<void(bool)> &kin)
{
    for (unsigned seed : {1u, 2u}) {
        state(seed);
        for (bool useLEIF : {false, true}) {
            SCOPED_TRACE(useLEIF ? "LEIF" : "MV");
            prepare(useLEIF);
            expectKineticHessian(useLEIF ? leif : mv, useLEIF ? leifWork : mvWork, A, useLEIF, [&] { kin(useLEIF); });
        }
    }
}

// One set's system after a step: A (row stride n), B and the accelerations, with A's and B's
// largest entries.
struct System {
    std::vector<double> A, B, qpp;
    double scaleA = 0, scaleB = 0;
};

inline System systemOf(const vq::mbt::Model &t, const double *A, const double *B)
{
    const int n = t.n;
    System s{std::vector<double>(A, A + n * n), std::vector<double>(B, B + n), std::vector<double>(n)};
    for (int i = 0; i < n; i++)
        s.qpp[i] = *t.coord[i].qpp;
    for (double x : s.A)
        s.scaleA = std::max(s.scaleA, std::fabs(x));
    for (double x : s.B)
        s.scaleB = std::max(s.scaleB, std::fabs(x));
    return s;
}

// The LEIF set's system (A, B and leif's accelerations) is the explicit one mv reordered, explicit
// row i being LEIF row toLeif[i]: A and B relatively to tol of their largest entries, the
// accelerations relatively to tolQpp (absolutely below 1), and mv's cells outside the LEIF pattern
// zero.
inline void expectReorderedSystem(const vq::mbt::Model &leif, const System &mv, const int *toLeif, const double *A,
                                  const double *B, double tol, double tolQpp)
{
    const int n = leif.n;
    for (int i = 0; i < n; i++) {
        const int li = toLeif[i];
        EXPECT_NEAR(B[li], mv.B[i], tol * mv.scaleB) << i;
        EXPECT_NEAR(*leif.coord[li].qpp, mv.qpp[i], tolQpp * std::max(1.0, std::fabs(mv.qpp[i]))) << i;
        for (int j = 0; j <= i; j++) {
            const int lj = toLeif[j];
            const int r = std::max(li, lj), c = std::min(li, lj);
            if (leif.pattern[r][c])
                EXPECT_NEAR(A[r * n + c], mv.A[i * n + j], tol * mv.scaleA) << i << "," << j;
            else
                EXPECT_EQ(mv.A[i * n + j], 0.0) << i << "," << j;
        }
    }
}

// A LEIF step of dt with the scheme's c and the Jacobians jacobi() writes into JacQ and JacQp
// against the same step with both Jacobians cleared (A M, B Q), on the record's arrays (row stride
// n): on the pattern's cells B = Q + h Jq qp and A = M - h (h Jq + Jp), h = c dt, and the
// accelerations solve the system A (lower triangle, mirrored) and B hold. kinDyn(dt, c) runs the
// set's kinematics and dynamics.
inline void expectLinearImplicitTerms(const vq::mbt::Model &leif, const std::set<Cell> &cells, double dt, double c,
                                      double *A, double *B, double *JacQ, double *JacQp,
                                      const std::function<void()> &jacobi,
                                      const std::function<void()> &clearJacobian,
                                      const std::function<void(double, double)> &kinDyn)
{
    const int n = leif.n;
    const double h = c * dt;
    jacobi();
    const std::vector<double> Jq(JacQ, JacQ + n * n), Jp(JacQp, JacQp + n * n);
    clearJacobian();
    kinDyn(dt, c);
    const std::vector<double> M(A, A + n * n), Q(B, B + n);
    std::copy(Jq.begin(), Jq.end(), JacQ);
    std::copy(Jp.begin(), Jp.end(), JacQp);
    kinDyn(dt, c);
    auto sym = [&](const double *x, int i, int j) { return i >= j ? x[i * n + j] : x[j * n + i]; };
    for (int i = 0; i < n; i++) {
        double b = Q[i];
        for (int j = 0; j < n; j++)
            if (cells.count({std::max(i, j), std::min(i, j)}))
                b += h * sym(Jq.data(), i, j) * *leif.coord[j].qp;
        EXPECT_NEAR(B[i], b, 1e-9 * std::max(1.0, std::fabs(b))) << i;
        for (int j = 0; j <= i; j++)
            if (cells.count({i, j})) {
                const double x = M[i * n + j] - h * (h * Jq[i * n + j] + Jp[i * n + j]);
                EXPECT_NEAR(A[i * n + j], x, 1e-9 * std::max(1.0, std::fabs(x))) << i << "," << j;
            }
    }
    for (int i = 0; i < n; i++) {
        double r = -B[i];
        for (int j = 0; j < n; j++)
            r += sym(A, i, j) * *leif.coord[j].qpp;
        EXPECT_NEAR(r, 0, 1e-8 * std::max(1.0, std::fabs(B[i]))) << i;
    }
}

// Cells above the diagonal and outside the pattern, in A and the Jacobians (row stride n), keep
// what they held through run().
inline void expectCellsOutsideKept(const std::set<Cell> &cells, int n, double *A, double *JacQ, double *JacQp,
                                   const std::function<void()> &run)
{
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            if (j > i || !cells.count({i, j}))
                A[i * n + j] = JacQ[i * n + j] = JacQp[i * n + j] = 99;
    run();
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            if (j > i || !cells.count({i, j})) {
                EXPECT_EQ(A[i * n + j], 99);
                EXPECT_EQ(JacQ[i * n + j], 99);
                EXPECT_EQ(JacQp[i * n + j], 99);
            }
}

// The table's elimination order holds every coordinate once.
inline void expectOrderIsPermutation(const vq::mbt::Model &t)
{
    std::vector<int> order(t.order, t.order + t.n);
    std::sort(order.begin(), order.end());
    for (int k = 0; k < t.n; k++)
        EXPECT_EQ(order[k], k);
}

// The elimination in the table's order fills exactly the given cells.
inline void expectFillIs(const vq::mbt::Model &t, const std::set<Cell> &cells)
{
    for (int p = 0; p < t.n; p++)
        for (int q = 0; q < p; q++) {
            const int i = t.order[p], j = t.order[q];
            EXPECT_EQ(t.fill[p][q] != 0, cells.count({std::max(i, j), std::min(i, j)}) != 0)
                << t.name << " " << i << "," << j;
        }
}

// The words of a printed line.
inline std::vector<std::string> wordsOf(const std::string &line)
{
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;)
        w.push_back(x);
    return w;
}

// A printed system's row r of n: "r:", the lower triangle with zeros above the diagonal, the
// acceleration, "=" and B; its words.
inline std::vector<std::string> expectSystemRow(const std::string &line, int r, int n)
{
    const std::vector<std::string> w = wordsOf(line);
    EXPECT_EQ(w.size(), size_t(n + 4)) << line;
    if (w.size() != size_t(n + 4))
        return w;
    EXPECT_EQ(w[0], std::to_string(r) + ":");
    for (int j = r + 1; j < n; j++)
        EXPECT_EQ(w[1 + j], "0") << r << "," << j;
    EXPECT_EQ(w[n + 2], "=");
    return w;
}

} // namespace axletest
