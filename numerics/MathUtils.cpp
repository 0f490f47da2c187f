// MathUtils.cpp — matrix inverse, the damped Newton solver with finite-difference Jacobian used by
// the static-equilibrium and kinematics searches (and its variant whose difference step and
// stopping rule follow the problem's scales, for stiff systems), and small numerical helpers.
// Nothing allocates.
#include "MathUtils.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kPivotMin = 1e-14;
constexpr int kMaxIterations = 1000;
constexpr int kJacobianMaxAge = 20;
constexpr int kMaxJacobianAttempts = 10;
constexpr int kDampedTrials = 8;
// Bound on the moves along one coordinate in one pass of the coordinate search, so a residual
// that keeps falling towards infinity cannot hold the solver for ever.
constexpr int kMaxCoordinateMoves = 1000;

void swapRows(double *M, int n, int a, int b)
{
    for (int s = 0; s < n; ++s)
        std::swap(M[a * n + s], M[b * n + s]);
}

// The solver's state: the caller's arrays and the work area split as documented in the header.
struct Refal {
    int n;
    tMRefalFunc f;
    void *data;
    double *x, *Jinv, *J, *f0, *f1, *xp, *x0, *dx;
    int *perm;
    double last = 0; // the last residual measure computed

    double measure(const double *res)
    {
        double s = 0;
        for (int k = 0; k < n; ++k)
            s += res[k] * res[k];
        last = std::sqrt(s) / n;
        return last;
    }
    double residualAt(const double *point)
    {
        f(point, f0, data);
        return measure(f0);
    }
    double stepNorm() const
    {
        double s = 0;
        for (int k = 0; k < n; ++k)
            s += dx[k] * dx[k];
        return std::sqrt(s) / n;
    }

    // Finite-difference Jacobian around x (residual f0) and its inverse; false after the attempts
    // with growing perturbation found no pivot at all.
    bool jacobian(double s1)
    {
        double h = s1;
        for (int attempt = 0; attempt < kMaxJacobianAttempts; ++attempt) {
            for (int k = 0; k < n; ++k) {
                if (std::fabs(dx[k]) < h) {
                    x0[k] = x[k] - h;
                    dx[k] = -h;
                } else {
                    x0[k] = x[k] + dx[k];
                }
            }
            for (int k = 0; k < n; ++k) {
                std::copy(x, x + n, xp);
                xp[k] = x0[k];
                f(xp, f1, data);
                for (int r = 0; r < n; ++r)
                    J[r * n + k] = (f1[r] - f0[r]) / dx[k];
            }
            if (m_gaujor_inv2(n, J, Jinv, perm) != n)
                return true;
            h = std::sqrt(h);
        }
        return false;
    }

    // Coordinate search around x0 with residual measure r; returns the improved measure.
    double coordinateSearch(double r, double s1)
    {
        std::copy(x0, x0 + n, x);
        std::fill(dx, dx + n, 0.0);
        double step = s1;
        for (int pass = 0; pass < 10; ++pass) {
            int accepted = 0;
            for (int k = 0; k < n; ++k) {
                bool moved = false;
                for (double dir : {-1.0, 1.0}) {
                    for (int moves = 0; moves < kMaxCoordinateMoves; ++moves) {
                        x[k] = x0[k] + dir * step;
                        double rt = residualAt(x);
                        if (!(rt < r))
                            break;
                        x0[k] = x[k];
                        r = rt;
                        ++accepted;
                        moved = true;
                    }
                    x[k] = x0[k];
                    if (moved)
                        break;
                }
            }
            if (accepted < n)
                step /= 10;
        }
        return r;
    }
};

// The scaled variant: the difference step follows each unknown's size, the Jacobian is formed anew
// whenever a step gained less than half (a chord that no longer pays), and a step that no longer
// moves any unknown by more than a part in 1e10 of its size ends the solve: with stiff equations
// (forces of 1e8 N/m springs) the residual's own rounding lies far above a fixed threshold, while
// a fixed difference step of 1e-3 reaches across their nonlinearity.
constexpr double kScaledStep = 1e-7;  // of an unknown's size: the difference step
constexpr double kScaledDone = 1e-10; // of an unknown's size: a step this small has converged
constexpr double kChordGain = 0.5;    // a step that kept more of the residual renews the Jacobian
constexpr int kScaledHalvings = 12;
constexpr int kScaledKeep = 128;
constexpr double kScaledMaxStep =
    2; // of the unknowns' typical size: the longest step         // unknowns whose start the fallback can go back to

int refalCode(double r, double s1);

struct ScaledRefal {
    Refal &s;
    double typical;

    double sizeOf(int k) const { return std::max(std::fabs(s.x[k]), typical); }

    // The difference Jacobian at x (residual in f0) with each unknown's own step, and its inverse;
    // false when no step up to a thousand times as large gives an invertible one.
    bool jacobian()
    {
        for (double grow = 1; grow <= 1e3; grow *= 10) {
            for (int k = 0; k < s.n; ++k) {
                std::copy(s.x, s.x + s.n, s.xp);
                const double h = grow * kScaledStep * sizeOf(k);
                s.xp[k] = s.x[k] + h;
                s.f(s.xp, s.f1, s.data);
                for (int r = 0; r < s.n; ++r)
                    s.J[r * s.n + k] = (s.f1[r] - s.f0[r]) / h;
            }
            if (m_gaujor_inv2(s.n, s.J, s.Jinv, s.perm) != s.n)
                return true;
        }
        return false;
    }

    int solve(double fTol)
    {
        const int n = s.n;
        double r = s.residualAt(s.x);
        if (r <= fTol)
            return 0;
        bool fresh = false, renew = true;
        for (int iter = 0; iter < kMaxIterations; ++iter) {
            if (renew) {
                s.residualAt(s.x);
                if (!jacobian())
                    return 1;
                fresh = true;
                renew = false;
            }
            for (int row = 0; row < n; ++row) {
                double v = 0;
                for (int k = 0; k < n; ++k)
                    v += s.Jinv[row * n + k] * s.f0[k];
                s.dx[row] = v;
            }
            // A step that would turn a nearly free coordinate by radians is no Newton step any more:
            // it is cut to a few times the unknowns' size, its direction kept.
            double longest = 0;
            for (int k = 0; k < n; ++k)
                longest = std::max(longest, std::fabs(s.dx[k]));
            const double cut = longest > kScaledMaxStep * typical ? kScaledMaxStep * typical / longest : 1.0;
            std::copy(s.x, s.x + n, s.x0);
            bool improved = false;
            double lambda = cut;
            for (int q = 0; q < kScaledHalvings && !improved; ++q, lambda /= 2) {
                for (int k = 0; k < n; ++k)
                    s.x[k] = s.x0[k] - lambda * s.dx[k];
                const double rt = s.residualAt(s.x);
                if (!(rt < r))
                    continue;
                improved = true;
                if (rt <= fTol)
                    return 0;
                bool moved = q > 0 || cut < 1; // a shortened step says nothing of the distance left
                for (int k = 0; k < n && !moved; ++k)
                    moved = std::fabs(s.dx[k]) > kScaledDone * sizeOf(k);
                if (!moved)
                    return 0;
                renew = rt > kChordGain * r;
                fresh = false;
                r = rt;
            }
            if (improved)
                continue;
            // No gain along the step: back to the last point; with a Jacobian just formed there the
            // residual has no descent left that this solver can follow.
            std::copy(s.x0, s.x0 + n, s.x);
            s.residualAt(s.x);
            if (fresh)
                break;
            renew = true;
        }
        return refalCode(s.last, fTol);
    }
};

// The solver's state on the caller's arrays: the work area split as the header documents it.
Refal refalOn(int n, tMRefalFunc f, double *x, double *work, int *perm, void *data)
{
    const size_t nn = size_t(n) * size_t(n);
    return Refal{n,
                 f,
                 data,
                 x,
                 work,
                 work + nn,
                 work + 2 * nn,
                 work + 2 * nn + n,
                 work + 2 * nn + 2 * n,
                 work + 2 * nn + 3 * n,
                 work + 2 * nn + 4 * n,
                 perm};
}

// No unknowns: the residual function still runs once, at x, as it would at a solution.
int noUnknowns(tMRefalFunc f, double *x, void *data)
{
    double none = 0;
    f(x, &none, data);
    return 0;
}

int refalCode(double r, double s1)
{
    if (r < s1)
        return 0;
    if (r < 1e-4)
        return -5;
    if (r < 1e-3)
        return -4;
    if (r < 0.01)
        return -3;
    if (r < 0.1)
        return -2;
    if (r < 1)
        return -1;
    return 3;
}

} // namespace

extern "C" {

int m_gaujor_inv2(int n, double *A, double *B, int *perm)
{
    for (int r = 0; r < n; ++r) {
        perm[r] = r;
        for (int s = 0; s < n; ++s)
            B[r * n + s] = r == s ? 1.0 : 0.0;
    }
    int result = 0;
    for (int j = 0; j < n; ++j) {
        int p = j, q = j;
        double best = 0;
        for (int r = j; r < n; ++r)
            for (int s = j; s < n; ++s)
                if (std::fabs(A[r * n + s]) > best) {
                    best = std::fabs(A[r * n + s]);
                    p = r;
                    q = s;
                }
        if (p != j) {
            swapRows(A, n, j, p);
            swapRows(B, n, j, p);
        }
        if (q != j) {
            for (int r = 0; r < n; ++r)
                std::swap(A[r * n + j], A[r * n + q]);
            std::swap(perm[j], perm[q]);
        }
        const double piv = A[j * n + j];
        if (!(std::fabs(piv) >= kPivotMin)) {
            result = n - j;
            break;
        }
        for (int s = 0; s < n; ++s) {
            A[j * n + s] /= piv;
            B[j * n + s] /= piv;
        }
        for (int l = 0; l < n; ++l) {
            if (l == j)
                continue;
            const double fac = A[l * n + j];
            if (fac == 0)
                continue;
            for (int s = 0; s < n; ++s) {
                A[l * n + s] -= fac * A[j * n + s];
                B[l * n + s] -= fac * B[j * n + s];
            }
        }
    }
    // Column exchanges of A are row exchanges of the inverse.
    for (int k = 0; k < n; ++k) {
        while (perm[k] != k) {
            const int b = perm[k];
            swapRows(B, n, k, b);
            perm[k] = perm[b];
            perm[b] = b;
        }
    }
    return result;
}

int m_refal(int n, tMRefalFunc f, double *x, double *work, int *perm, void *data, double tol)
{
    const double tolp = std::max(tol, 1e-14);
    const double s1 = std::sqrt(tolp), s2 = std::sqrt(s1), s3 = std::sqrt(s2);
    if (n < 1)
        return noUnknowns(f, x, data);
    Refal s = refalOn(n, f, x, work, perm, data);
    std::fill(s.dx, s.dx + n, 0.0);
    double r = s.residualAt(x);
    if (r <= s1)
        return 0;

    int age = kJacobianMaxAge, stall = 0;
    for (int iter = 0; iter < kMaxIterations; ++iter) {
        if (age >= kJacobianMaxAge) {
            if (!s.jacobian(s1))
                return 1;
            age = 0;
        }
        // Newton step dx = J^-1 f, then halving trials from the base point x0.
        for (int row = 0; row < n; ++row) {
            double v = 0;
            for (int k = 0; k < n; ++k)
                v += s.Jinv[row * n + k] * s.f0[k];
            s.dx[row] = v;
        }
        std::copy(x, x + n, s.x0);
        double sigma = s.stepNorm();
        bool improved = false;
        for (int q = 0; q < kDampedTrials && !improved; ++q) {
            for (int k = 0; k < n; ++k)
                x[k] = s.x0[k] - s.dx[k];
            const double rt = s.residualAt(x);
            if (rt < r) {
                if ((q == 0 && sigma * rt <= tolp) || rt < s1)
                    return 0;
                r = rt;
                stall = 0;
                ++age;
                improved = true;
            } else {
                for (int k = 0; k < n; ++k)
                    s.dx[k] /= 2;
                sigma = s.stepNorm();
            }
        }
        if (improved)
            continue;

        // Stalled: retry from x0 with a new Jacobian of growing perturbation, then search by
        // coordinates once and stop.
        double h = s1;
        int next = 1;
        switch (stall) {
        case 0:
            h = s1;
            next = 1;
            break;
        case 1:
            h = s2;
            next = 2;
            break;
        case 2:
            h = s3;
            next = 3;
            break;
        default:
            r = s.coordinateSearch(r, s1);
            h = s1;
            next = 1;
            iter += 2 * kMaxIterations;
            break;
        }
        std::copy(s.x0, s.x0 + n, x);
        for (int k = 0; k < n; ++k) {
            s.x0[k] = x[k] - h;
            s.dx[k] = -h;
        }
        s.residualAt(x);
        stall = next;
        age = kJacobianMaxAge + 1;
    }
    return refalCode(s.last, s1);
}

int m_refal_scaled(int n, tMRefalFunc f, double *x, double *work, int *perm, void *data, double tol, double typical)
{
    const double fTol = std::sqrt(std::max(tol, 1e-14));
    if (n < 1)
        return noUnknowns(f, x, data);
    Refal s = refalOn(n, f, x, work, perm, data);
    // The start kept (on the stack: a static solution may run every cycle) for the fallback below.
    double start[kScaledKeep];
    const bool kept = n <= kScaledKeep;
    if (kept)
        std::copy(x, x + n, start);
    ScaledRefal sc{s, typical > 0 ? typical : 1.0};
    const int rc = sc.solve(fTol);
    if (rc <= 0)
        return rc;
    // Where even a fresh Jacobian gives no descent (a mechanism all but free, far from its
    // solution), the coarse differences of m_refal may still find a way from the start.
    if (kept)
        std::copy(start, start + n, x);
    return m_refal(n, f, x, work, perm, data, tol);
}

void M_SINCOS_SIMP(double *s, double *c, double x)
{
    if (std::fabs(x) < 1e-8) {
        *s = 0;
        *c = 1;
        return;
    }
    const double x2 = x * x;
    *s = x - 0.1667 * x2 * x + 0.0083 * x2 * x2 * x;
    *c = 1 - 0.5 * x2 + 0.0417 * x2 * x2;
}

void Init_PseudoTanH(tPseudoTanH *p, double a, double b)
{
    p->Gain = a;
    p->Limit = b;
    if (a > 0 && b > 0) {
        p->k2 = a * a / (4 * b);
        p->xSat = 2 * b / a;
    } else {
        p->k2 = p->xSat = 0;
    }
}

void Calc_PseudoTanH(tPseudoTanH *p, double x)
{
    p->In = x;
    const double ax = std::fabs(x);
    const double y = ax <= p->xSat ? p->Limit - p->k2 * (ax - p->xSat) * (ax - p->xSat) : p->Limit;
    p->Out = x < 0 ? -y : y;
}

int NEV2FreiZYX(const double ex[3], const double ey[3], const double ez[3], double *phi, double *theta, double *psi)
{
    const double ps = std::atan2(ex[1], ex[0]);
    const double cps = std::cos(ps), sps = std::sin(ps);
    const double th = std::atan2(-ex[2], ex[0] * cps + ex[1] * sps);
    const double cth = std::cos(th), sth = std::sin(th);
    *phi = std::atan2(sth * (ey[0] * cps + ey[1] * sps) + ey[2] * cth, sth * (ez[0] * cps + ez[1] * sps) + ez[2] * cth);
    *theta = th;
    *psi = ps;
    return 0;
}

int m_GetZero(double *v, double rate, double dt)
{
    const double d = std::fabs(rate * dt);
    if (std::fabs(*v) > std::fabs(1.1 * rate * dt)) {
        *v = *v < 0 ? *v + d : *v - d;
        return 0;
    }
    *v = 0;
    return 1;
}

int m_GetZero2(double *v, double rate, double dt)
{
    if (std::fabs(*v) > std::fabs(1.1 * rate * dt)) {
        *v += rate * dt;
        return 0;
    }
    *v = 0;
    return 1;
}

double Fac4VelZero(double v, double v0)
{
    const double s = std::fabs(v);
    if (s >= v0)
        return 1;
    return (1 - std::cos(M_PI * s / v0)) / 2;
}

int Locate(const double *table, int n, double x)
{
    if (n <= 0 || !table)
        return 0;
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (table[mid] > x)
            hi = mid - 1;
        else
            lo = mid;
    }
    return lo;
}

void m_subs_break(void) {}

} // extern "C"
