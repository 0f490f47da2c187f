// DenseLDLt.h — the dense L D L^T kernel of the multibody evaluator (the cars' bodies).
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VQ_MBDENSE_SSE2 1
#endif

namespace vq::mbdense {

// L D L^T in the natural row order, without pivoting, then the solve of b in place. The lower
// triangle is read from src (row stride srcStride); the factor goes into a (row stride Stride,
// n <= Stride) by columns: L[i][j] of i > j at a[j * Stride + i], the upper triangle, so that the
// rows of one column lie side by side and are updated two at a time. src may be a itself: its lower
// triangle is only read, and each diagonal cell is read before its pivot is written there. The
// pivots stay on the diagonal of a, their inverses in inv. Every row sums its terms in the order of
// the columns, as one row at a time would. Size > 0 fixes n at that size, so that the compiler
// unrolls a small system whole (the same operations in the same order).
template <int Stride, int Size = 0>
void ldlt(int nIn, const double *src, int srcStride, double *a, double *b, double *inv)
{
    const int n = Size > 0 ? Size : nIn;
    double v[Stride], piv[Stride], y[Stride];
    for (int k = 0; k < n; k++) {
        double d = src[k * srcStride + k], yk = b[k];
        for (int j = 0; j < k; j++) { // row k of L: its pivot, and its forward substitution (L y = b)
            const double l = a[j * Stride + k];
            v[j] = l * piv[j]; // L[k][j] d_j
            d -= l * v[j];
            yk -= l * y[j];
        }
        y[k] = yk;
        a[k * Stride + k] = piv[k] = d;
        const double ik = inv[k] = 1.0 / d;
        double *__restrict out = &a[k * Stride]; // column k of L
        int i = k + 1;
#ifdef VQ_MBDENSE_SSE2
        const __m128d ivk = _mm_set1_pd(ik);
        for (; i + 7 < n; i += 8) {
            __m128d x0 = _mm_set_pd(src[(i + 1) * srcStride + k], src[i * srcStride + k]);
            __m128d x1 = _mm_set_pd(src[(i + 3) * srcStride + k], src[(i + 2) * srcStride + k]);
            __m128d x2 = _mm_set_pd(src[(i + 5) * srcStride + k], src[(i + 4) * srcStride + k]);
            __m128d x3 = _mm_set_pd(src[(i + 7) * srcStride + k], src[(i + 6) * srcStride + k]);
            for (int j = 0; j < k; j++) {
                const __m128d vj = _mm_set1_pd(v[j]);
                const double *col = &a[j * Stride + i];
                x0 = _mm_sub_pd(x0, _mm_mul_pd(_mm_loadu_pd(col), vj));
                x1 = _mm_sub_pd(x1, _mm_mul_pd(_mm_loadu_pd(col + 2), vj));
                x2 = _mm_sub_pd(x2, _mm_mul_pd(_mm_loadu_pd(col + 4), vj));
                x3 = _mm_sub_pd(x3, _mm_mul_pd(_mm_loadu_pd(col + 6), vj));
            }
            _mm_storeu_pd(&out[i], _mm_mul_pd(x0, ivk));
            _mm_storeu_pd(&out[i + 2], _mm_mul_pd(x1, ivk));
            _mm_storeu_pd(&out[i + 4], _mm_mul_pd(x2, ivk));
            _mm_storeu_pd(&out[i + 6], _mm_mul_pd(x3, ivk));
        }
        for (; i + 1 < n; i += 2) {
            __m128d x = _mm_set_pd(src[(i + 1) * srcStride + k], src[i * srcStride + k]);
            for (int j = 0; j < k; j++)
                x = _mm_sub_pd(x, _mm_mul_pd(_mm_loadu_pd(&a[j * Stride + i]), _mm_set1_pd(v[j])));
            _mm_storeu_pd(&out[i], _mm_mul_pd(x, ivk));
        }
#endif
        for (; i < n; i++) {
            double x = src[i * srcStride + k];
            for (int j = 0; j < k; j++)
                x -= a[j * Stride + i] * v[j];
            out[i] = x * ik;
        }
    }
    for (int i = n - 1; i >= 0; i--) { // D L^T x = y, the terms in column order two at a time
        const double *__restrict col = &a[i * Stride];
        double x = y[i] * inv[i];
        int j = i + 1;
        for (; j + 1 < n; j += 2) {
            x -= col[j] * b[j];
            x -= col[j + 1] * b[j + 1];
        }
        if (j < n)
            x -= col[j] * b[j];
        b[i] = x;
    }
}

} // namespace vq::mbdense
