// chain.h — an axle's bodies written out apart from the evaluator: 3-vectors and rotations, and the
// mass matrix of bodies whose poses a function gives from a set's coordinates, the partials by
// central differences.
#pragma once

#include "checks.h"

#include "MBTree.h"

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace axleeq {

using Vec = std::array<double, 3>;
using Mat = std::array<Vec, 3>;

inline Mat mul(const Mat &a, const Mat &b)
{
    Mat c{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                c[i][j] += a[i][k] * b[k][j];
    return c;
}
inline Vec mul(const Mat &a, const double *v)
{
    Vec r{};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++)
            r[i] += a[i][k] * v[k];
    return r;
}
inline Vec operator+(Vec a, const Vec &b)
{
    for (int i = 0; i < 3; i++)
        a[i] += b[i];
    return a;
}
inline Vec operator-(Vec a, const Vec &b)
{
    for (int i = 0; i < 3; i++)
        a[i] -= b[i];
    return a;
}
inline Vec operator*(Vec a, double k)
{
    for (double &x : a)
        x *= k;
    return a;
}
inline Vec vec(const double *p)
{
    return {p[0], p[1], p[2]};
}
// The elementary rotation about axis (0 x, 1 y, 2 z).
inline Mat rot(int axis, double a)
{
    Mat r{};
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    r[axis][axis] = 1;
    r[i][i] = r[j][j] = std::cos(a);
    r[j][i] = std::sin(a);
    r[i][j] = -std::sin(a);
    return r;
}

inline void expectVec(const double *got, const Vec &want, double tol, const std::string &what)
{
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(got[k], want[k], tol) << what << " " << k;
}
inline void expectMat(const double (*got)[3], const Mat &want, double tol, const std::string &what)
{
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(got[r][k], want[r][k], tol) << what << " " << r << "," << k;
}

// A body of a chain: its axes and centre of mass, and what of it enters the mass matrix (the mass,
// the moments about its own axes).
struct ChainBody {
    Mat R;
    Vec p;
    double mass;
    Vec I;
};

// A (the set's cells of its lower triangle, row stride n) is sum m J^T J + sum_k I_k w_k w_k over
// the bodies poses() gives at the set's coordinates, J and w (in body axes, from R^T dR) by central
// differences over each coordinate; cells the set does not write are zero there.
inline void expectMassMatrixOfChain(const vq::mbt::Model &t, const double *A,
                                    const std::function<std::vector<ChainBody>()> &poses)
{
    const int n = t.n;
    const double e = 1e-6;
    std::vector<double> q0(n);
    for (int i = 0; i < n; i++)
        q0[i] = *t.coord[i].q;
    const std::vector<ChainBody> c = poses();
    const size_t nb = c.size();
    std::vector<Vec> v(nb * n), w(nb * n); // per body and coordinate
    for (int i = 0; i < n; i++) {
        *t.coord[i].q = q0[i] + e;
        const std::vector<ChainBody> a = poses();
        *t.coord[i].q = q0[i] - e;
        const std::vector<ChainBody> b = poses();
        *t.coord[i].q = q0[i];
        for (size_t k = 0; k < nb; k++) {
            Mat W{};
            for (int x = 0; x < 3; x++)
                for (int y = 0; y < 3; y++)
                    for (int z = 0; z < 3; z++)
                        W[x][y] += c[k].R[z][x] * (a[k].R[z][y] - b[k].R[z][y]) * (0.5 / e);
            v[k * n + i] = (a[k].p - b[k].p) * (0.5 / e);
            w[k * n + i] = {W[2][1], W[0][2], W[1][0]};
        }
    }
    std::vector<double> M(n * n, 0.0);
    double scale = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            for (size_t k = 0; k < nb; k++)
                for (int x = 0; x < 3; x++)
                    M[i * n + j] +=
                        c[k].mass * v[k * n + i][x] * v[k * n + j][x] + c[k].I[x] * w[k * n + i][x] * w[k * n + j][x];
            scale = std::max(scale, std::fabs(M[i * n + j]));
        }
    const Cells written = cellsOf(t, false);
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++)
            EXPECT_NEAR(written.count({i, j}) ? A[i * n + j] : 0.0, M[i * n + j], 1e-8 * scale) << i << "," << j;
}

} // namespace axleeq
