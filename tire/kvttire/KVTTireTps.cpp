// KVTTireTps.cpp — thin-plate splines: kernel weights and polynomial coefficients from the packed
// symmetric system of the points, solved with LINPACK's condition estimate first, so that a
// numerically singular system is refused instead of solved.
#include "KVTTireSpline.h"

#include "KVTTireNum.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

int binomial(int n, int k)
{
    if (k < 0 || n < k)
        return 0;
    long r = 1;
    for (int i = 1; i <= k; i++)
        r = r * (n - k + i) / i;
    return (int)r;
}

// phi(s) = s^(M-1) ln s of the squared distance s, phi(0) = 0.
inline double kernel(double s, int M)
{
    if (!(s > 0))
        return 0;
    const double l = std::log(s);
    switch (M) {
    case 2: return s * l;
    case 3: return s * s * l;
    default: return s * s * s * l;
    }
}

// The monomials of total degree below M at x, in their order: constant, linear, quadratic x_a x_b
// (b <= a), cubic x_a x_b x_c (c <= b <= a); returns their number.
int monomials(const double *x, int d, int M, double *m)
{
    int t = 0;
    m[t++] = 1;
    for (int a = 0; a < d; a++)
        m[t++] = x[a];
    if (M >= 3)
        for (int a = 0; a < d; a++)
            for (int b = 0; b <= a; b++)
                m[t++] = x[a] * x[b];
    if (M >= 4)
        for (int a = 0; a < d; a++)
            for (int b = 0; b <= a; b++)
                for (int c = 0; c <= b; c++)
                    m[t++] = x[a] * x[b] * x[c];
    return t;
}

// Position (from 0) of element (i, j), i <= j counted from 1, in packed upper storage.
inline size_t packed(size_t i, size_t j)
{
    return i + j * (j - 1) / 2 - 1;
}

} // namespace

extern "C" {

tTpSpline *InitTpSpline(int d, int N, int M)
{
    if (d < 0 || d > TpSpline_MaxDim || N < 0 || M < 1)
        return nullptr;
    auto *s = static_cast<tTpSpline *>(std::calloc(1, sizeof(tTpSpline)));
    if (s == nullptr)
        return nullptr;
    s->d = d;
    s->N = N;
    s->M = M;
    s->P = binomial(d + M - 1, d);
    const size_t dd = d > 0 ? (size_t)d : 1;
    s->Offset = static_cast<int *>(std::calloc(dd, sizeof(int)));
    s->Points = static_cast<double *>(std::calloc(dd * (N > 0 ? (size_t)N : 1), sizeof(double)));
    s->Coef = static_cast<double *>(std::calloc((size_t)N + (size_t)s->P + 1, sizeof(double)));
    s->Scratch = static_cast<double *>(std::calloc(dd, sizeof(double)));
    s->Min = static_cast<double *>(std::calloc(dd, sizeof(double)));
    s->Max = static_cast<double *>(std::calloc(dd, sizeof(double)));
    s->Centre = static_cast<double *>(std::calloc(dd, sizeof(double)));
    s->HalfRange = static_cast<double *>(std::calloc(dd, sizeof(double)));
    s->Scale = static_cast<double *>(std::calloc(dd, sizeof(double)));
    if (!s->Offset || !s->Points || !s->Coef || !s->Scratch || !s->Min || !s->Max || !s->Centre || !s->HalfRange ||
        !s->Scale) {
        EndTpSpline(s);
        return nullptr;
    }
    for (int k = 0; k < d; k++)
        s->Offset[k] = k * N;
    return s;
}

int GenTpSpline(const double *points, const double *values, const double *weights, const double *scales, tTpSpline *s,
                double rho)
{
    if (s == nullptr || points == nullptr || values == nullptr)
        return 3;
    const int d = s->d, N = s->N, M = s->M, P = s->P;
    for (int k = 0; k < d; k++)
        s->Scale[k] = scales != nullptr ? scales[k] : 1;

    const size_t n = (size_t)N + (size_t)P;
    tVmBlock *vm = tire_vminit();
    auto *ap = static_cast<double *>(tire_vmalloc(vm, TireVm_Vector, n * (n + 1) / 2, 0));
    auto *kpvt = static_cast<int *>(tire_vmalloc(vm, TireVm_VectorElem, n, sizeof(int)));
    if (!tire_vmcomplete(vm)) {
        tire_vmfree(vm);
        return 3;
    }

    for (int k = 0; k < d; k++) {
        const double *col = points + (size_t)k * N;
        double lo = N > 0 ? col[0] : 0, hi = lo;
        for (int i = 1; i < N; i++) {
            lo = std::fmin(lo, col[i]);
            hi = std::fmax(hi, col[i]);
        }
        s->Min[k] = lo;
        s->Max[k] = hi;
        s->Centre[k] = (hi + lo) / 2;
        s->HalfRange[k] = (hi - lo) / 2;
        // An input that does not vary keeps the normalised value 0 instead of a division by zero.
        const double f = s->HalfRange[k] > 0 ? s->Scale[k] / s->HalfRange[k] : s->Scale[k];
        for (int i = 0; i < N; i++)
            s->Points[(size_t)k * N + i] = (col[i] - s->Centre[k]) * f;
    }

    if (M < 2 || M > 4) {
        std::fprintf(stderr, "alpha2: Formel nur fuer M = 2 ... 4\n");
        tire_vmfree(vm);
        return 3;
    }

    double x[TpSpline_MaxDim], mono[256];
    for (int j = 1; j <= N; j++) {
        for (int k = 0; k < d; k++)
            x[k] = s->Points[(size_t)k * N + (j - 1)];
        for (int i = 1; i < j; i++) {
            double dist = 0;
            for (int k = 0; k < d; k++) {
                const double dx = s->Points[(size_t)k * N + (i - 1)] - x[k];
                dist += dx * dx;
            }
            ap[packed(i, j)] = kernel(dist, M);
        }
        if (rho != 0) {
            const double w = weights != nullptr ? weights[j - 1] : 1;
            if (!(w > 0)) {
                tire_vmfree(vm);
                return 2;
            }
            // The kernel s^(M-1) ln s is conditionally definite of the sign (-1)^M: the smoothing
            // goes onto the diagonal with that sign, the other one (for M = 3, the fits with a
            // third input) brings the system near singular and the fit swings by twice the data.
            ap[packed(j, j)] = (M % 2 == 0 ? 1 : -1) * rho / w;
        } else {
            ap[packed(j, j)] = 0;
        }
    }
    // Polynomial columns: A(i, N + t) = m_t(p_i); the polynomial block stays 0.
    for (int i = 1; i <= N; i++) {
        for (int k = 0; k < d; k++)
            x[k] = s->Points[(size_t)k * N + (i - 1)];
        monomials(x, d, M, mono);
        for (int t = 0; t < P; t++)
            ap[packed(i, (size_t)N + t + 1)] = mono[t];
    }

    double rc = 0;
    if (sspco(ap, (int)n, kpvt, &rc) != 0) {
        tire_vmfree(vm);
        return 3;
    }
    // Singular, or a system of values beyond double range (no condition number at all).
    if (!std::isfinite(rc) || 1.0 + rc == 1.0) {
        tire_vmfree(vm);
        return 1;
    }
    for (size_t i = 0; i < n; i++)
        s->Coef[i] = i < (size_t)N ? values[i] : 0;
    sspsl(ap, (int)n, kpvt, s->Coef);
    tire_vmfree(vm);
    for (size_t i = 0; i < n; i++)
        if (!std::isfinite(s->Coef[i]))
            return 1; // values beyond double range: no finite solution
    return 0;
}

double GetTpSpline(const double *x, tTpSpline *s)
{
    const int d = s->d, N = s->N;
    if (d <= 0)
        return s->Coef[N];
    for (int k = 0; k < d; k++) {
        const double f = s->HalfRange[k] > 0 ? s->Scale[k] / s->HalfRange[k] : s->Scale[k];
        s->Scratch[k] = (x[k] - s->Centre[k]) * f;
    }
    double mono[256];
    const int P = monomials(s->Scratch, d, s->M, mono);
    double v = 0;
    for (int t = 0; t < P; t++)
        v += s->Coef[N + t] * mono[t];
    for (int i = 0; i < N; i++) {
        double dist = 0;
        for (int k = 0; k < d; k++) {
            const double dx = s->Points[(size_t)k * N + i] - s->Scratch[k];
            dist += dx * dx;
        }
        if (dist != 0)
            v += s->Coef[i] * kernel(dist, s->M);
    }
    return v;
}

void EndTpSpline(tTpSpline *s)
{
    if (s == nullptr)
        return;
    std::free(s->Offset);
    std::free(s->Points);
    std::free(s->Coef);
    std::free(s->Scratch);
    std::free(s->Min);
    std::free(s->Max);
    std::free(s->Centre);
    std::free(s->HalfRange);
    std::free(s->Scale);
    std::free(s);
}

} // extern "C"
