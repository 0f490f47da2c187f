// DenseLDLt.h — the dense L D L^T kernel shared by the multibody evaluators.
#pragma once

namespace vq::mbdense {

// L D L^T in the natural row order, without pivoting, then the solve of b in place. The lower
// triangle is read from src (row stride srcStride) and the factor written to a (row stride Stride,
// n <= Stride); src may be a itself. Each cell of src is read once, before the factor's cell in its
// place is written, so no copy is needed. The pivots stay on the diagonal of a, their inverses in
// inv.
template <int Stride> void ldlt(int n, const double *src, int srcStride, double *a, double *b, double *inv)
{
    double v[Stride];
    for (int k = 0; k < n; k++) {
        double *__restrict rk = &a[k * Stride];
        double d = src[k * srcStride + k];
        for (int j = 0; j < k; j++) {
            v[j] = rk[j] * a[j * Stride + j];   // L[k][j] d_j
            d -= rk[j] * v[j];
        }
        rk[k] = d;
        inv[k] = 1.0 / d;
        // Two rows side by side: each keeps its own order of terms, the two chains overlap.
        int i = k + 1;
        for (; i + 1 < n; i += 2) {
            const double *__restrict r0 = &a[i * Stride];
            const double *__restrict r1 = r0 + Stride;
            double x0 = src[i * srcStride + k], x1 = src[(i + 1) * srcStride + k];
            for (int j = 0; j < k; j++) {
                x0 -= r0[j] * v[j];
                x1 -= r1[j] * v[j];
            }
            a[i * Stride + k] = x0 * inv[k];
            a[(i + 1) * Stride + k] = x1 * inv[k];
        }
        if (i < n) {
            const double *__restrict ri = &a[i * Stride];
            double x = src[i * srcStride + k];
            for (int j = 0; j < k; j++)
                x -= ri[j] * v[j];
            a[i * Stride + k] = x * inv[k];
        }
    }
    double y[Stride];
    for (int i = 0; i < n; i++) {
        const double *__restrict ri = &a[i * Stride];
        double x = b[i];
        for (int j = 0; j < i; j++)
            x -= ri[j] * y[j];
        y[i] = x;
    }
    for (int i = n - 1; i >= 0; i--) {
        double x = y[i] * inv[i];
        for (int j = i + 1; j < n; j++)
            x -= a[j * Stride + i] * b[j];
        b[i] = x;
    }
}

} // namespace vq::mbdense
