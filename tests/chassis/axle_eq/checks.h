// checks.h — what the multibody axles' equations are checked against, independent of the
// evaluator's partials: the kinetic energy of a table's bodies from the frames' velocities and
// orientations (A as its Hessian with positive pivots), the cells a table writes and its factor
// fills, the linear-implicit terms and a dense solve of the system, the bushings' Jacobian by central
// differences of the points and axes the kinematics write, mirror images and the print of a
// system. Arrays have row stride n; tolerances are relative to the largest cell.
#pragma once

#include "AxleRecord.h"
#include "MBTree.h"
#include "common/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace axleeq {

using Cell = std::pair<int, int>; // row, column (row >= column)
using Cells = std::set<Cell>;

inline Cell lower(int i, int j)
{
    return {std::max(i, j), std::min(i, j)};
}

// The table's cells: all it writes, or those of its tree (its masses) less the listed zeros.
inline Cells cellsOf(const vq::mbt::Model &t, bool treeOnly)
{
    Cells cells;
    for (int i = 0; i < t.n; i++)
        for (int j = 0; j <= i; j++)
            if (treeOnly ? (t.pattern[i][j] & vq::mbt::PatternTree) != 0 : t.pattern[i][j] != 0)
                cells.insert({i, j});
    if (treeOnly)
        for (int z = 0; z < t.nZeros; z++)
            cells.erase({t.zero[z][0], t.zero[z][1]});
    return cells;
}

// Cells given as rows of column ranges (first, last), shifted by base (1 for rows numbered from 1).
using Ranges = std::vector<std::pair<int, int>>;
inline void addRanges(Cells &cells, int row, const Ranges &cols, int base = 0)
{
    for (const auto &[a, b] : cols)
        for (int c = a; c <= b; c++)
            cells.insert({row - base, c - base});
}

// Cells given as groups of rows that share their column ranges; kThisRow in a range stands for
// each row itself.
constexpr int kThisRow = -1;
using RowGroups = std::vector<std::pair<std::vector<int>, Ranges>>;
inline Cells cellsOfRowGroups(const RowGroups &groups)
{
    Cells cells;
    for (const auto &[rows, cols] : groups)
        for (int r : rows) {
            Ranges c = cols;
            for (auto &[a, b] : c) {
                a = a == kThisRow ? r : a;
                b = b == kThisRow ? r : b;
            }
            addRanges(cells, r, c);
        }
    return cells;
}

// Cells of one set moved into another's rows: row i there is to[i].
inline Cells moved(const Cells &cells, const int *to)
{
    Cells out;
    for (const Cell &c : cells)
        out.insert(lower(to[c.first], to[c.second]));
    return out;
}

inline double maxAbs(const double *x, size_t count)
{
    double s = 0;
    for (size_t k = 0; k < count; k++)
        s = std::max(s, std::fabs(x[k]));
    return s;
}

// The largest of the cells' entries.
inline double maxOver(const Cells &cells, const double *x, int n)
{
    double s = 0;
    for (const Cell &c : cells)
        s = std::max(s, std::fabs(x[c.first * n + c.second]));
    return s;
}

// Entry (i, j) of a lower triangle read mirrored.
inline double sym(const double *x, int n, int i, int j)
{
    return i >= j ? x[i * n + j] : x[j * n + i];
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
            const bool used =
                md.inertia == Inertia::IyyOnly ? a == 1 : !(md.inertia == Inertia::DiagonalNoIyy && a == 1);
            ke += used ? 0.5 * b->I[a][a] * wl * wl : 0.0;
        }
    }
    return ke;
}

// A (lower triangle, as the set wrote it) is the Hessian of the kinetic energy over the rates, and
// positive definite. kin() runs the set's kinematics on the table's coordinates. A set that writes
// its pattern only (patternOnly) has no mass term outside it.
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
    const double scale = maxAbs(a.data(), a.size());
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            const double hess = i == j ? 2 * single[i] : kinAt(i, j) - single[i] - single[j];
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

// What the rates alone add to B (the loads held) is Lagrange's velocity term of A:
// -sum_jk (dA_ij/dq_k - 1/2 dA_jk/dq_i) qp_j qp_k, dA/dq by central differences of A. system()
// runs the set's kinematics and dynamics (h = 0) on the table's coordinates.
inline void expectVelocityTermsOfA(const vq::mbt::Model &t, const double *A, const double *B,
                                   const std::function<void()> &system)
{
    const int n = t.n;
    std::vector<double> q0(n), qp0(n);
    for (int k = 0; k < n; k++) {
        q0[k] = *t.coord[k].q;
        qp0[k] = *t.coord[k].qp;
    }
    auto symA = [&] {
        std::vector<double> s(n * n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                s[i * n + j] = i >= j ? A[i * n + j] : A[j * n + i];
        return s;
    };
    system();
    const std::vector<double> moving(B, B + n);
    for (int k = 0; k < n; k++)
        *t.coord[k].qp = 0;
    system();
    const std::vector<double> still(B, B + n);
    const double eps = 1e-6;
    std::vector<std::vector<double>> dA(n); // by q_k
    for (int k = 0; k < n; k++) {
        *t.coord[k].q = q0[k] + eps;
        system();
        const std::vector<double> plus = symA();
        *t.coord[k].q = q0[k] - eps;
        system();
        dA[k] = symA();
        for (int c = 0; c < n * n; c++)
            dA[k][c] = (plus[c] - dA[k][c]) / (2 * eps);
        *t.coord[k].q = q0[k];
    }
    double scale = 0;
    std::vector<double> h(n, 0.0);
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++)
            for (int k = 0; k < n; k++)
                h[i] += (dA[k][i * n + j] - 0.5 * dA[i][j * n + k]) * qp0[j] * qp0[k];
        scale = std::max(scale, std::fabs(h[i]));
    }
    ASSERT_GT(scale, 0);
    for (int i = 0; i < n; i++)
        EXPECT_NEAR(moving[i] - still[i], -h[i], 1e-6 * scale) << i;
    for (int k = 0; k < n; k++)
        *t.coord[k].qp = qp0[k];
    system();
}

// A bushing between two points of the record, the first body's first.
struct BushingPair {
    const tBushing *b;
    const tBdyPoint *p1, *p2;
};

// A torsion spring and damper on one coordinate: -c q - k qp.
struct Torsion {
    int row;
    double c, k;
};

// Jq and Jp (the cells given) are the derivatives of the bushings' and torsion springs' generalised
// forces by the coordinates and rates: against central differences of those forces with the levers
// (the relative motion of the points per coordinate) and the force's axes held at the state (the
// rule), or with everything taken at the nearby state (exact). kin() runs the set's kinematics on
// the table's coordinates.
inline void expectJacobianByDifferences(const vq::mbt::Model &t, const std::vector<BushingPair> &pairs,
                                        const std::vector<Torsion> &torsions, bool exact, const Cells &cells,
                                        const double *Jq, const double *Jp, const std::function<void()> &kin,
                                        double tol)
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
    using Levers = std::vector<std::vector<std::array<double, 3>>>;
    auto leversAt = [&](const std::vector<double> &q) {
        Levers lever(pairs.size(), std::vector<std::array<double, 3>>(n));
        for (int j = 0; j < n; j++) {
            std::vector<double> qa = q, qb = q;
            qa[j] += eps;
            qb[j] -= eps;
            std::vector<std::array<double, 3>> plus(pairs.size());
            double V[3];
            at(qa, qp0);
            for (size_t b = 0; b < pairs.size(); b++)
                rel(pairs[b], plus[b].data(), V);
            at(qb, qp0);
            for (size_t b = 0; b < pairs.size(); b++) {
                double D[3];
                rel(pairs[b], D, V);
                for (int k = 0; k < 3; k++)
                    lever[b][j][k] = (plus[b][k] - D[k]) / (2 * eps);
            }
        }
        return lever;
    };
    const Levers lever0 = leversAt(q0);
    at(q0, qp0);
    std::vector<std::array<double, 9>> axes0(pairs.size());
    for (size_t b = 0; b < pairs.size(); b++) {
        double T[3][3];
        axesOf(pairs[b], T);
        for (int k = 0; k < 9; k++)
            axes0[b][k] = T[k / 3][k % 3];
    }
    auto Q = [&](const std::vector<double> &q, const std::vector<double> &qp) {
        const Levers lever = exact ? leversAt(q) : lever0;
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
                const double f = -(p.b->Spring[a].c * u + p.b->k[a] * w);
                for (int k = 0; k < 3; k++)
                    F[k] += (exact ? T[k][a] : axes0[b][3 * k + a]) * f;
            }
            for (int i = 0; i < n; i++)
                out[i] += lever[b][i][0] * F[0] + lever[b][i][1] * F[1] + lever[b][i][2] * F[2];
        }
        for (const Torsion &s : torsions)
            out[s.row] -= s.c * q[s.row] + s.k * qp[s.row];
        return out;
    };
    const double scaleQ = maxOver(cells, Jq, n), scaleP = maxOver(cells, Jp, n);
    for (int j = 0; j < n; j++) {
        std::vector<double> qa = q0, qb = q0, pa = qp0, pb = qp0;
        qa[j] += eps;
        qb[j] -= eps;
        pa[j] += eps;
        pb[j] -= eps;
        const std::vector<double> Qa = Q(qa, qp0), Qb = Q(qb, qp0), Pa = Q(q0, pa), Pb = Q(q0, pb);
        for (int i = j; i < n; i++) {
            if (!cells.count({i, j}))
                continue;
            EXPECT_NEAR(Jq[i * n + j], (Qa[i] - Qb[i]) / (2 * eps), tol * scaleQ) << "Jq " << i << "," << j;
            EXPECT_NEAR(Jp[i * n + j], (Pa[i] - Pb[i]) / (2 * eps), tol * scaleP) << "Jp " << i << "," << j;
        }
    }
    at(q0, qp0);
}

// One set's system after a step: A, B and the accelerations.
struct System {
    std::vector<double> A, B, qpp;
};

inline System systemOf(const vq::mbt::Model &t, const double *A, const double *B)
{
    const int n = t.n;
    System s{std::vector<double>(A, A + n * n), std::vector<double>(B, B + n), std::vector<double>(n)};
    for (int i = 0; i < n; i++)
        s.qpp[i] = *t.coord[i].qpp;
    return s;
}

// The LEIF set's system (A, B) is the explicit one mv reordered, explicit row i being LEIF row
// toLeif[i] and B's row less extraB(i): A and B relatively to tol of their largest entries, and
// mv's cells outside the LEIF pattern zero; with tolQpp > 0 the LEIF accelerations too (relatively,
// absolutely below 1).
inline void expectReorderedSystem(const vq::mbt::Model &leif, const System &mv, const int *toLeif, const double *A,
                                  const double *B, double tol, double tolQpp,
                                  const std::function<double(int)> &extraB = {})
{
    const int n = leif.n;
    const double scaleA = maxAbs(mv.A.data(), mv.A.size()), scaleB = maxAbs(mv.B.data(), mv.B.size());
    for (int i = 0; i < n; i++) {
        const int li = toLeif[i];
        EXPECT_NEAR(B[li], mv.B[i] + (extraB ? extraB(i) : 0.0), tol * scaleB) << i;
        if (tolQpp > 0) {
            EXPECT_NEAR(*leif.coord[li].qpp, mv.qpp[i], tolQpp * std::max(1.0, std::fabs(mv.qpp[i]))) << i;
        }
        for (int j = 0; j <= i; j++) {
            const Cell c = lower(li, toLeif[j]);
            if (leif.pattern[c.first][c.second])
                EXPECT_NEAR(A[c.first * n + c.second], mv.A[i * n + j], tol * scaleA) << i << "," << j;
            else
                EXPECT_EQ(mv.A[i * n + j], 0.0) << i << "," << j;
        }
    }
}

// The solution of the system A (lower triangle, mirrored) x = B by Gaussian elimination with row
// pivoting, in long double.
inline std::vector<double> denseSolve(int n, const double *A, const double *B)
{
    std::vector<long double> D(n * n), x(n);
    for (int i = 0; i < n; i++) {
        x[i] = B[i];
        for (int j = 0; j < n; j++)
            D[i * n + j] = sym(A, n, i, j);
    }
    for (int k = 0; k < n; k++) {
        int p = k;
        for (int i = k + 1; i < n; i++)
            if (std::fabs(D[i * n + k]) > std::fabs(D[p * n + k]))
                p = i;
        for (int j = 0; j < n; j++)
            std::swap(D[k * n + j], D[p * n + j]);
        std::swap(x[k], x[p]);
        for (int i = k + 1; i < n; i++) {
            const long double f = D[i * n + k] / D[k * n + k];
            for (int j = k; j < n; j++)
                D[i * n + j] -= f * D[k * n + j];
            x[i] -= f * x[k];
        }
    }
    for (int k = n - 1; k >= 0; k--) {
        for (int j = k + 1; j < n; j++)
            x[k] -= D[k * n + j] * x[j];
        x[k] /= D[k * n + k];
    }
    return std::vector<double>(x.begin(), x.end());
}

// A LEIF step of dt with the scheme's c and the Jacobians jacobi() writes into JacQ and JacQp,
// against the same step with both Jacobians cleared (A M, B Q): on the pattern's cells
// B = Q + h Jq qp and A = M - h (h Jq + Jp), h = c dt (Jq read mirrored), and the accelerations
// solve the system the record holds, equal to a dense solve's but for rounding. kinDyn(dt, c) runs
// the set's kinematics and dynamics.
inline void expectLinearImplicitTerms(const vq::mbt::Model &leif, const Cells &cells, double dt, double c, double *A,
                                      double *B, double *JacQ, double *JacQp, const std::function<void()> &jacobi,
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
    for (int i = 0; i < n; i++) {
        double b = Q[i];
        for (int j = 0; j < n; j++)
            if (cells.count(lower(i, j)))
                b += h * sym(Jq.data(), n, i, j) * *leif.coord[j].qp;
        EXPECT_NEAR(B[i], b, 1e-9 * std::max(1.0, std::fabs(b))) << i;
        for (int j = 0; j <= i; j++)
            if (cells.count({i, j})) {
                const double x = M[i * n + j] - h * (h * Jq[i * n + j] + Jp[i * n + j]);
                EXPECT_NEAR(A[i * n + j], x, 1e-9 * std::max(1.0, std::fabs(x))) << i << "," << j;
            }
    }
    std::vector<double> qpp(n);
    for (int i = 0; i < n; i++) {
        qpp[i] = *leif.coord[i].qpp;
        double r = -B[i];
        for (int j = 0; j < n; j++)
            r += sym(A, n, i, j) * *leif.coord[j].qpp;
        EXPECT_NEAR(r, 0, 1e-8 * std::max(1.0, std::fabs(B[i]))) << i;
    }
    const std::vector<double> x = denseSolve(n, A, B);
    const double scale = maxAbs(x.data(), x.size());
    for (int i = 0; i < n; i++)
        EXPECT_NEAR(qpp[i], x[i], 1e-12 * scale) << "dense " << i;
}

// The lower triangle of A: the nonzero cells hold values, every other one 0.
inline void expectCellsNonzeroOnly(const double *A, int n, const Cells &nonzero)
{
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            if (nonzero.count({i, j}))
                EXPECT_NE(A[i * n + j], 0.0) << i << "," << j;
            else
                EXPECT_EQ(A[i * n + j], 0.0) << i << "," << j;
        }
}

// A sentinel in every cell above the diagonal or outside the cells, in each array, survives run().
inline void expectUntouchedOutside(int n, const Cells &cells, const std::vector<double *> &arrays,
                                   const std::function<void()> &run)
{
    auto outside = [&](int i, int j) { return j > i || !cells.count({i, j}); };
    for (double *a : arrays)
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                if (outside(i, j))
                    a[i * n + j] = 99;
    run();
    for (size_t k = 0; k < arrays.size(); k++)
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                if (outside(i, j)) {
                    EXPECT_EQ(arrays[k][i * n + j], 99) << "array " << k << " " << i << "," << j;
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

// The elimination in the table's order fills exactly the given cells (and no other: the factor
// keeps the pattern).
inline void expectFillIs(const vq::mbt::Model &t, const Cells &cells)
{
    for (int p = 0; p < t.n; p++)
        for (int q = 0; q < p; q++) {
            const int i = t.order[p], j = t.order[q];
            EXPECT_EQ(t.fill[p][q] != 0, cells.count(lower(i, j)) != 0) << t.name << " " << i << "," << j;
        }
}

// The factor's cells below the diagonal.
inline int factorCells(const vq::mbt::Model &t)
{
    int count = 0;
    for (int p = 0; p < t.n; p++)
        for (int q = 0; q < p; q++)
            count += t.fill[p][q] != 0;
    return count;
}

// The cells of the arrays (lower triangles, read mirrored) mirror between the sides: the entry of
// (twin(i), twin(j)) is sign(i) sign(j) times that of (i, j), relatively to tol of each array's
// largest cell.
inline void expectMirrored(int n, const Cells &cells, const std::vector<const double *> &arrays,
                           const std::function<int(int)> &twin, const std::function<int(int)> &sign, double tol)
{
    for (size_t k = 0; k < arrays.size(); k++) {
        const double scale = maxOver(cells, arrays[k], n);
        for (const Cell &c : cells) {
            const int i = c.first, j = c.second;
            EXPECT_NEAR(sym(arrays[k], n, twin(i), twin(j)), sign(i) * sign(j) * arrays[k][i * n + j], tol * scale)
                << "array " << k << ": " << i << "," << j;
        }
    }
}

// x^T J x <= 0 for any x, the lower triangle mirrored: random vectors, now and then one with the
// rows outside the part zero, or a single coordinate.
inline void expectNegativeSemidefinite(int n, const double *J, const std::function<bool(int)> &part)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    const double scale = maxAbs(J, n * n);
    for (int trial = 0; trial < 500; trial++) {
        std::vector<double> x(n);
        for (double &v : x)
            v = u(rng);
        if (trial % 5 == 1)
            for (int i = 0; i < n; i++)
                x[i] *= part(i);
        if (trial % 5 == 2)
            for (int i = 0; i < n; i++)
                x[i] = i == trial % n;
        double q = 0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                q += x[i] * sym(J, n, i, j) * x[j];
        EXPECT_LE(q, 1e-9 * scale) << trial;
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

// A printed system of n rows from line first on: per row "r:", the lower triangle of A with zeros
// above the diagonal (whatever A holds there), the row's acceleration and B as "  %12g = %12g".
inline void expectPrintedSystem(const std::vector<vqtest::LoggedLine> &lines, size_t first, int n, const double *qpp,
                                const double *B)
{
    ASSERT_GE(lines.size(), first + n);
    for (int r = 0; r < n; r++) {
        const std::string &text = lines[first + r].text;
        const std::vector<std::string> w = wordsOf(text);
        ASSERT_EQ(w.size(), size_t(n + 4)) << text;
        EXPECT_EQ(w[0], std::to_string(r) + ":");
        for (int j = r + 1; j < n; j++)
            EXPECT_EQ(w[1 + j], "0") << r << "," << j;
        char end[64];
        snprintf(end, sizeof end, "  %12g = %12g\n", qpp[r], B[r]);
        EXPECT_GE(text.size(), strlen(end));
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), strlen(end))), end) << r;
        char label[16];
        snprintf(label, sizeof label, "\t\t%2d:", r);
        EXPECT_EQ(text.substr(0, strlen(label)), label) << r;
    }
}

} // namespace axleeq
