// strut_eq_checks.h — the checks the strut axles' equation tests share, on an equation set's table
// and the record's A, B and Jacobians: A as the kinetic energy's Hessian and positive definite, the
// linear-implicit terms and the solution, the bushing Jacobian against central differences of its
// rule (levers and force axes held at the state) or of the exact generalised forces, and the print
// of the system. Tolerances are relative to the largest cell.
#pragma once

#include "AxleRecord.h"
#include "Log.h"
#include "MBTree.h"
#include "common/LogCapture.h"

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

namespace strutcheck {

using Cell = std::pair<int, int>;   // row, column (row >= column)

inline double maxAbs(const std::vector<double> &x)
{
    double s = 0;
    for (double v : x)
        s = std::max(s, std::fabs(v));
    return s;
}

// Kinetic energy from the frames' velocities and orientations and the bodies' data alone, each
// body with the inertia its table entry names.
inline double kineticEnergy(const vq::mbt::Model &t, const vq::mbt::Work &w)
{
    double ke = 0;
    for (int k = 0; k < t.nMasses; k++) {
        const vq::mbt::MassDef &md = t.mass[k];
        const vq::mbt::FrameState &f = w.f[md.frame];
        const tBdy *b = md.body;
        const bool iyyOnly = md.inertia == vq::mbt::Inertia::IyyOnly;
        if (!iyyOnly)
            ke += 0.5 * b->mass * (f.v[0] * f.v[0] + f.v[1] * f.v[1] + f.v[2] * f.v[2]);
        for (int a = 0; a < 3; a++) {
            const double wl = f.R[0][a] * f.w[0] + f.R[1][a] * f.w[1] + f.R[2][a] * f.w[2];
            const bool used = iyyOnly ? a == 1 : !(md.inertia == vq::mbt::Inertia::DiagonalNoIyy && a == 1);
            ke += used ? 0.5 * b->I[a][a] * wl * wl : 0.0;
        }
    }
    return ke;
}

// The table's cells whose pattern has the mask's bit; without its listed zeros when asked.
inline std::set<Cell> patternOf(const vq::mbt::Model &t, int n, unsigned char mask, bool withoutZeros)
{
    std::set<Cell> cells;
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++)
            if (t.pattern[i][j] & mask)
                cells.insert({i, j});
    if (withoutZeros)
        for (int z = 0; z < t.nZeros; z++)
            cells.erase({t.zero[z][0], t.zero[z][1]});
    return cells;
}

// The lower triangle of A (row stride n): the nonzero cells hold values, every other one 0.
inline void expectCellsNonzeroOnly(const double *A, int n, const std::set<Cell> &nonzero)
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
inline void expectUntouchedOutside(int n, const std::set<Cell> &cells, const std::vector<double *> &arrays,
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
            for (int j = 0; j < n; j++) {
                if (outside(i, j)) {
                    EXPECT_EQ(arrays[k][i * n + j], 99) << "array " << k << " " << i << "," << j;
                }
            }
}

// The table's order is a permutation under which its factor keeps the cells' pattern; the number of
// the factor's cells below the diagonal.
inline int expectEliminationWithoutFill(const vq::mbt::Model &t, int n, const std::set<Cell> &cells)
{
    std::vector<int> order(t.order, t.order + n);
    std::sort(order.begin(), order.end());
    for (int k = 0; k < n; k++)
        EXPECT_EQ(order[k], k);
    int offDiagonal = 0;
    for (int a = 0; a < n; a++)
        for (int b = 0; b < a; b++) {
            const int i = t.order[a], j = t.order[b];
            EXPECT_EQ(t.fill[a][b] != 0, cells.count({std::max(i, j), std::min(i, j)}) != 0) << i << "," << j;
            offDiagonal += t.fill[a][b] != 0;
        }
    return offDiagonal;
}

// The LEIF system (A, B, row stride n) is the explicit one (A0, B0) reordered by mv2leif, B's row i
// less extraB(i); where the LEIF pattern has no cell the explicit A holds 0.
inline void expectReordered(const vq::mbt::Model &leif, int n, const int *mv2leif, const std::vector<double> &A0,
                            const std::vector<double> &B0, const double *A, const double *B,
                            const std::function<double(int)> &extraB)
{
    const double scaleA = maxAbs(A0), scaleB = maxAbs(B0);
    for (int i = 0; i < n; i++) {
        const int li = mv2leif[i];
        EXPECT_NEAR(B[li], B0[i] + extraB(i), 1e-12 * scaleB) << i;
        for (int j = 0; j <= i; j++) {
            const int lj = mv2leif[j], r = std::max(li, lj), c = std::min(li, lj);
            if (leif.pattern[r][c])
                EXPECT_NEAR(A[r * n + c], A0[i * n + j], 1e-12 * scaleA) << i << "," << j;
            else
                EXPECT_EQ(A0[i * n + j], 0.0) << i << "," << j;
        }
    }
}

// A (row stride n, as the set wrote it) is the Hessian of the kinetic energy over the rates and
// positive definite; kin() runs the set's kinematics on the rates set through the table. With
// patternOnly the cells outside the table's pattern hold no mass term.
inline void expectKineticHessianAndSPD(const vq::mbt::Model &t, const vq::mbt::Work &w, std::vector<double> a,
                                       int n, bool patternOnly, const std::function<void()> &kin)
{
    auto kinAt = [&](int i, int j) {
        for (int k = 0; k < n; k++)
            *t.coord[k].qp = (k == i ? 1.0 : 0.0) + (k == j ? 1.0 : 0.0);
        kin();
        return kineticEnergy(t, w);
    };
    std::vector<double> single(n);
    for (int i = 0; i < n; i++)
        single[i] = kinAt(i, -1);
    const double scale = maxAbs(a);
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            const double hess = i == j ? 2 * single[i] : kinAt(i, j) - single[i] - single[j];
            if (patternOnly && !t.pattern[i][j])
                a[i * n + j] = 0;
            EXPECT_NEAR(a[i * n + j], hess, 1e-11 * scale) << i << "," << j;
        }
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

// The LEIF system on the pattern's cells: A = M - h (h Jq + Jp) and B = Q + h Jq qp (Jq read
// mirrored), and its accelerations (through the table) solve the A and B the record holds, equal to
// a dense solve's to rounding.
inline void expectImplicitTerms(const vq::mbt::Model &t, int n, double h, const std::set<Cell> &cells,
                                const std::vector<double> &M, const std::vector<double> &Q,
                                const std::vector<double> &Jq, const std::vector<double> &Jp, const double *A,
                                const double *B)
{
    auto J = [&](const std::vector<double> &x, int i, int j) { return i >= j ? x[i * n + j] : x[j * n + i]; };
    for (int i = 0; i < n; i++) {
        double b = Q[i];
        for (int j = 0; j < n; j++)
            if (cells.count({std::max(i, j), std::min(i, j)}))
                b += h * J(Jq, i, j) * *t.coord[j].qp;
        EXPECT_NEAR(B[i], b, 1e-9 * std::max(1.0, std::fabs(b))) << i;
        for (int j = 0; j <= i; j++)
            if (cells.count({i, j})) {
                const double a = M[i * n + j] - h * (h * Jq[i * n + j] + Jp[i * n + j]);
                EXPECT_NEAR(A[i * n + j], a, 1e-9 * std::max(1.0, std::fabs(a))) << i << "," << j;
            }
    }
    for (int i = 0; i < n; i++) {
        double r = -B[i];
        for (int j = 0; j < n; j++)
            r += (i >= j ? A[i * n + j] : A[j * n + i]) * *t.coord[j].qpp;
        EXPECT_NEAR(r, 0, 1e-8 * std::max(1.0, std::fabs(B[i]))) << i;
    }
    // The pattern solver's accelerations are a dense solve's but for rounding: Gaussian
    // elimination with row pivoting on the mirrored A, in long double.
    std::vector<long double> D(n * n), x(n);
    for (int i = 0; i < n; i++) {
        x[i] = B[i];
        for (int j = 0; j < n; j++)
            D[i * n + j] = i >= j ? A[i * n + j] : A[j * n + i];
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
    double scale = 0;
    for (int i = 0; i < n; i++)
        scale = std::max(scale, (double)std::fabs(x[i]));
    for (int i = 0; i < n; i++)
        EXPECT_NEAR(*t.coord[i].qpp, (double)x[i], 1e-12 * scale) << i;
}

// A bushing with its two points as the kind evaluates them.
struct BushPair {
    const tBushing *b;
    const tBdyPoint *p1, *p2;
};

// The bushings' Jacobian in the record (Jq, Jp, row stride n) at the state through the LEIF table:
// against central differences of the generalised forces of the bushings [from, to), with the levers
// (the relative motion of the points per coordinate) and the force's axes held at the state (the
// rule), or everything taken at the nearby state (exact). kin() runs the LEIF kinematics, jacobian()
// the Jacobian at the present state.
inline void expectJacobianByDifferences(const vq::mbt::Model &leif, int n, const std::vector<BushPair> &pairs,
                                        size_t from, size_t to, bool exact, const std::set<Cell> &cells,
                                        const std::function<void()> &kin, const std::function<void()> &jacobian,
                                        const double *JqRec, const double *JpRec, double tol)
{
    std::vector<double> q0(n), qp0(n);
    for (int i = 0; i < n; i++) {
        q0[i] = *leif.coord[i].q;
        qp0[i] = *leif.coord[i].qp;
    }
    auto at = [&](const std::vector<double> &q, const std::vector<double> &qp) {
        for (int i = 0; i < n; i++) {
            *leif.coord[i].q = q[i];
            *leif.coord[i].qp = qp[i];
        }
        kin();
    };
    auto rel = [](const BushPair &p, double D[3], double V[3]) {
        for (int k = 0; k < 3; k++) {
            D[k] = p.p2->t[k] - p.p1->t[k];
            V[k] = p.p2->v[k] - p.p1->v[k];
        }
    };
    auto axesOf = [](const BushPair &p, double T[3][3]) {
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
        for (size_t b = from; b < to; b++) {
            const BushPair &p = pairs[b];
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
        return out;
    };
    at(q0, qp0);
    jacobian();
    const std::vector<double> Jq(JqRec, JqRec + n * n), Jp(JpRec, JpRec + n * n);
    double scaleQ = 0, scaleP = 0;
    for (const Cell &c : cells) {
        scaleQ = std::max(scaleQ, std::fabs(Jq[c.first * n + c.second]));
        scaleP = std::max(scaleP, std::fabs(Jp[c.first * n + c.second]));
    }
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
            EXPECT_NEAR(Jq[i * n + j], (Qa[i] - Qb[i]) / (2 * eps), tol * scaleQ) << "JacQ " << i << "," << j;
            EXPECT_NEAR(Jp[i * n + j], (Pa[i] - Pb[i]) / (2 * eps), tol * scaleP) << "JacQp " << i << "," << j;
        }
    }
    at(q0, qp0);
}

// The print of a system of n rows from line first on: "r:", n values with zeros above the
// diagonal, the acceleration, "=" and B.
inline void expectPrintedSystem(const std::vector<vqtest::LoggedLine> &lines, size_t first, int n)
{
    ASSERT_GE(lines.size(), first + n);
    for (int r = 0; r < n; r++) {
        std::istringstream words(lines[first + r].text);
        std::vector<std::string> w;
        for (std::string x; words >> x;)
            w.push_back(x);
        ASSERT_EQ(w.size(), (size_t)n + 4) << lines[first + r].text;
        EXPECT_EQ(w[0], std::to_string(r) + ":");
        for (int j = r + 1; j < n; j++)
            EXPECT_EQ(w[1 + j], "0") << r << "," << j;
        EXPECT_EQ(w[n + 2], "=");
    }
}

} // namespace strutcheck
