// DrvLinProg.cpp — the primal-dual interior-point method of DrvLinProg.h. The rows are sparse, so
// the normal matrix Q + G'WG is summed row by row from each row's few terms and factored densely.
#include "DrvLinProg.h"

#include <algorithm>
#include <cmath>

namespace drvlp {

namespace {

// Cholesky factor of the symmetric n x n matrix a (row-major, lower half used) in place; false
// when it is not positive definite even after a small lift of its diagonal.
bool cholesky(std::vector<double> &a, int n)
{
    double big = 0.0;
    for (int i = 0; i < n; i++)
        big = std::max(big, std::fabs(a[(size_t)i * n + i]));
    const double lift = 1e-13 * std::max(big, 1.0);
    for (int j = 0; j < n; j++) {
        double d = a[(size_t)j * n + j] + lift;
        for (int k = 0; k < j; k++)
            d -= a[(size_t)j * n + k] * a[(size_t)j * n + k];
        if (!(d > 0.0))
            return false;
        d = std::sqrt(d);
        a[(size_t)j * n + j] = d;
        for (int i = j + 1; i < n; i++) {
            double v = a[(size_t)i * n + j];
            for (int k = 0; k < j; k++)
                v -= a[(size_t)i * n + k] * a[(size_t)j * n + k];
            a[(size_t)i * n + j] = v / d;
        }
    }
    return true;
}

void choleskySolve(const std::vector<double> &l, int n, std::vector<double> &b)
{
    for (int i = 0; i < n; i++) {
        double v = b[(size_t)i];
        for (int k = 0; k < i; k++)
            v -= l[(size_t)i * n + k] * b[(size_t)k];
        b[(size_t)i] = v / l[(size_t)i * n + i];
    }
    for (int i = n - 1; i >= 0; i--) {
        double v = b[(size_t)i];
        for (int k = i + 1; k < n; k++)
            v -= l[(size_t)k * n + i] * b[(size_t)k];
        b[(size_t)i] = v / l[(size_t)i * n + i];
    }
}

double dot(const Row &r, const std::vector<double> &x)
{
    double v = 0.0;
    for (const auto &t : r.terms)
        v += t.second * x[(size_t)t.first];
    return v;
}

double normInf(const std::vector<double> &v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

// The longest step in (0, 1] that keeps v + a*dv positive.
double stepTo(const std::vector<double> &v, const std::vector<double> &dv)
{
    double a = 1.0;
    for (size_t i = 0; i < v.size(); i++)
        if (dv[i] < 0.0)
            a = std::min(a, -v[i] / dv[i]);
    return a;
}

} // namespace

Result solve(const Problem &p, double tolerance, int maxIterations)
{
    const int n = p.n, m = (int)p.rows.size();
    Result res;
    res.x.assign((size_t)n, 0.0);
    if (n <= 0)
        return res;
    std::vector<double> &x = res.x;
    std::vector<double> s((size_t)m), z((size_t)m, 1.0);
    for (int i = 0; i < m; i++)
        s[(size_t)i] = std::max(1.0, p.rows[(size_t)i].bound);
    double scaleB = 1.0, scaleC = 1.0;
    for (const Row &r : p.rows)
        scaleB = std::max(scaleB, std::fabs(r.bound));
    scaleC = std::max(scaleC, normInf(p.c));

    std::vector<double> rd((size_t)n), rp((size_t)m), M((size_t)n * n), rhs((size_t)n), dx((size_t)n), dz((size_t)m),
        ds((size_t)m), dxa((size_t)n), dza((size_t)m), dsa((size_t)m), rc((size_t)m), Gdx((size_t)m);

    auto qTimes = [&](const std::vector<double> &v, std::vector<double> &out) {
        for (const auto &e : p.q)
            out[(size_t)e.first] += e.second.second * v[(size_t)e.second.first];
    };
    // The Newton direction for the complementarity target rc (per row, s_i dz_i + z_i ds_i = rc_i).
    auto direction = [&](std::vector<double> &ddx, std::vector<double> &ddz, std::vector<double> &dds) {
        for (int j = 0; j < n; j++)
            rhs[(size_t)j] = -rd[(size_t)j];
        for (int i = 0; i < m; i++) {
            const double w = z[(size_t)i] / s[(size_t)i];
            const double v = w * rp[(size_t)i] + rc[(size_t)i] / s[(size_t)i];
            for (const auto &t : p.rows[(size_t)i].terms)
                rhs[(size_t)t.first] -= t.second * v;
        }
        ddx = rhs;
        choleskySolve(M, n, ddx);
        for (int i = 0; i < m; i++) {
            const double g = dot(p.rows[(size_t)i], ddx);
            Gdx[(size_t)i] = g;
            ddz[(size_t)i] = z[(size_t)i] / s[(size_t)i] * (g + rp[(size_t)i]) + rc[(size_t)i] / s[(size_t)i];
            dds[(size_t)i] = -rp[(size_t)i] - g;
        }
    };

    for (int it = 0; it < maxIterations; it++) {
        res.iterations = it;
        // Residuals; the dual one is measured against the size of the cost's gradient.
        for (int j = 0; j < n; j++)
            rd[(size_t)j] = p.c.empty() ? 0.0 : p.c[(size_t)j];
        qTimes(x, rd);
        const double gradient = std::max(scaleC, normInf(rd));
        for (int i = 0; i < m; i++) {
            const Row &r = p.rows[(size_t)i];
            for (const auto &t : r.terms)
                rd[(size_t)t.first] += t.second * z[(size_t)i];
            rp[(size_t)i] = dot(r, x) + s[(size_t)i] - r.bound;
        }
        double mu = 0.0;
        for (int i = 0; i < m; i++)
            mu += s[(size_t)i] * z[(size_t)i];
        mu = m > 0 ? mu / m : 0.0;
        // The dual residual settles at the rounding level of the normal equations well above the
        // primal one: it is held to the root of the tolerance.
        if (normInf(rp) <= tolerance * scaleB && normInf(rd) <= std::sqrt(tolerance) * gradient && mu <= tolerance) {
            res.status = Status::Solved;
            return res;
        }
        // The normal matrix Q + G'WG.
        std::fill(M.begin(), M.end(), 0.0);
        for (const auto &e : p.q)
            M[(size_t)e.first * n + e.second.first] += e.second.second;
        for (int i = 0; i < m; i++) {
            const double w = z[(size_t)i] / s[(size_t)i];
            const auto &terms = p.rows[(size_t)i].terms;
            for (const auto &a : terms)
                for (const auto &b : terms)
                    M[(size_t)a.first * n + b.first] += w * a.second * b.second;
        }
        if (!cholesky(M, n))
            break;
        // Predictor: the affine direction.
        for (int i = 0; i < m; i++)
            rc[(size_t)i] = -s[(size_t)i] * z[(size_t)i];
        direction(dxa, dza, dsa);
        const double aAff = std::min(stepTo(s, dsa), stepTo(z, dza));
        double muAff = 0.0;
        for (int i = 0; i < m; i++)
            muAff += (s[(size_t)i] + aAff * dsa[(size_t)i]) * (z[(size_t)i] + aAff * dza[(size_t)i]);
        muAff = m > 0 ? muAff / m : 0.0;
        const double sigma = mu > 0.0 ? std::pow(muAff / mu, 3.0) : 0.0;
        // Corrector: centred, with the affine step's second-order term.
        for (int i = 0; i < m; i++)
            rc[(size_t)i] = -s[(size_t)i] * z[(size_t)i] - dsa[(size_t)i] * dza[(size_t)i] + sigma * mu;
        direction(dx, dz, ds);
        const double a = std::min(1.0, 0.99 * std::min(stepTo(s, ds), stepTo(z, dz)));
        for (int j = 0; j < n; j++)
            x[(size_t)j] += a * dx[(size_t)j];
        for (int i = 0; i < m; i++) {
            s[(size_t)i] += a * ds[(size_t)i];
            z[(size_t)i] += a * dz[(size_t)i];
        }
        if (normInf(z) > 1e14) // the duals run away: the rows cannot all hold
            break;
    }
    for (int i = 0; i < m; i++)
        rp[(size_t)i] = dot(p.rows[(size_t)i], x) - p.rows[(size_t)i].bound;
    double worst = 0.0;
    for (double v : rp)
        worst = std::max(worst, v);
    res.status = worst > 1e-6 * scaleB ? Status::Infeasible : Status::NotConverged;
    return res;
}

} // namespace drvlp
