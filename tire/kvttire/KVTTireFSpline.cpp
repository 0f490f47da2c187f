// KVTTireFSpline.cpp — grid splines of d inputs: node derivative data from complete cubic spline
// equations along every input (end slopes from three-point formulas), then per cell the Hermite
// data turned into polynomial coefficients, stored in single precision at the cell's lowest node.
#include "KVTTireSpline.h"

#include "KVTTireNum.h"
#include "KVTTirePriv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VQ_KVT_SSE 1
#endif

namespace {

constexpr int kMaxDim = 6;                      // 4^6 coefficients per node
constexpr int64_t kMaxCoefficients = 1LL << 27; // 512 MB of single-precision coefficients

// The other inputs' index ranges of the lines along one input: each either all nodes or only the
// first and last one.
struct Lines {
    int d = 0, along = 0;
    int size[kMaxDim]{};
    bool endsOnly[kMaxDim]{};
    int idx[kMaxDim]{}; // position in the range: 0 .. count-1
    int count(int g) const { return endsOnly[g] ? (size[g] > 1 ? 2 : 1) : size[g]; }
    int index(int g) const { return endsOnly[g] && idx[g] == 1 ? size[g] - 1 : idx[g]; }
    // Node index of the line's first node.
    int base(const int *strides) const
    {
        int b = 0;
        for (int g = 0; g < d; g++)
            if (g != along)
                b += index(g) * strides[g];
        return b;
    }
    bool next()
    {
        for (int g = d - 1; g >= 0; g--) {
            if (g == along)
                continue;
            if (++idx[g] < count(g))
                return true;
            idx[g] = 0;
        }
        return false;
    }
};

constexpr int kBlock = 256;            // lines solved side by side, at most
constexpr int kBlockEntries = 1 << 18; // right-hand side entries of a block, unless one line has more

struct Work {
    double *lower = nullptr, *diag = nullptr, *upper = nullptr, *rhs = nullptr, *h = nullptr, *h2 = nullptr;
    double *rhsBlock = nullptr; // lines right-hand sides, row r of line b at r lines + b
    int lines = 1;
    bool ok(int n)
    {
        const size_t sz = (size_t)(n > 0 ? n : 1);
        // Long lines are solved in fewer at a time: the block never needs more memory than one
        // line or a quarter million entries.
        lines = (int)std::max<size_t>(1, std::min<size_t>(kBlock, kBlockEntries / sz));
        rhsBlock = static_cast<double *>(std::calloc(sz * lines, sizeof(double)));
        lower = static_cast<double *>(std::calloc(sz, sizeof(double)));
        diag = static_cast<double *>(std::calloc(sz, sizeof(double)));
        upper = static_cast<double *>(std::calloc(sz, sizeof(double)));
        rhs = static_cast<double *>(std::calloc(sz, sizeof(double)));
        h = static_cast<double *>(std::calloc(sz, sizeof(double)));
        h2 = static_cast<double *>(std::calloc(sz, sizeof(double)));
        return lower && diag && upper && rhs && h && h2 && rhsBlock;
    }
    ~Work()
    {
        std::free(rhsBlock);
        std::free(lower);
        std::free(diag);
        std::free(upper);
        std::free(rhs);
        std::free(h);
        std::free(h2);
    }
};

// End derivatives of multi-index q along its highest input f from the lower data along f.
void endDerivatives(int Q, int d, const int *sizes, double *const *grids, const int *nodeStrides,
                    const int *coefStrides, float *coef, int nCoef)
{
    int f = -1;
    for (int k = d - 1; k >= 0 && f < 0; k--)
        if ((Q >> (d - 1 - k)) & 1)
            f = k;
    const int n = sizes[f];
    if (n < 3)
        return;
    const double *x = grids[f];
    const int g = n - 1;
    const double h0 = x[1] - x[0], h1 = x[2] - x[1], hg1 = x[g - 1] - x[g - 2], hg = x[g] - x[g - 1];
    if (!(h0 > 0 && h1 > 0 && hg1 > 0 && hg > 0))
        return;
    int cq = 0;
    for (int k = 0; k < d; k++)
        if ((Q >> (d - 1 - k)) & 1)
            cq += coefStrides[k];
    const int cl = cq - coefStrides[f];
    const double a0 = 1 / h0 + 0.5 / (h0 + h1), b0 = h0 / (2 * h1 * (h0 + h1));
    const double ag = 0.5 / (hg1 + hg) + 1 / hg, bg = hg / (2 * hg1 * (hg1 + hg));
    Lines lines;
    lines.d = d;
    lines.along = f;
    for (int k = 0; k < d; k++) {
        lines.size[k] = sizes[k];
        // Values at inner nodes of an input that q also differentiates are solved later.
        lines.endsOnly[k] = k != f && ((Q >> (d - 1 - k)) & 1);
    }
    const size_t s = (size_t)nodeStrides[f] * nCoef;
    do {
        float *first = coef + (size_t)lines.base(nodeStrides) * nCoef;
        float *last = first + g * s;
        const double D0 = first[cl], D1 = first[s + cl], D2 = first[2 * s + cl];
        const double Dg = last[cl], Dg1 = (last - s)[cl], Dg2 = (last - 2 * s)[cl];
        first[cq] = (float)((D1 - D0) * a0 - (D2 - D1) * b0);
        last[cq] = (float)((Dg - Dg1) * ag - (Dg1 - Dg2) * bg);
    } while (lines.next());
}

// Inner derivatives of q along input f: the complete cubic spline equations on every line whose
// values survive the later inputs of q.
int innerDerivatives(int Q, int f, int d, const int *sizes, double *const *grids, const int *nodeStrides,
                     const int *coefStrides, float *coef, int nCoef, Work &w)
{
    const int n = sizes[f];
    const int m = n - 2;
    if (m < 1)
        return 0;
    const double *x = grids[f];
    for (int i = 0; i < n - 1; i++) {
        w.h[i] = x[i + 1] - x[i];
        if (!(w.h[i] > 0)) {
            std::printf("\n*** Fehler in biku_rb_gen:\n dx[%d] in %2d.-dim. = %8.4g\n\n", i, f, w.h[i]);
            return 0;
        }
        w.h2[i] = 3 / (w.h[i] * w.h[i]);
    }
    int cq = 0;
    for (int k = 0; k < d; k++)
        if ((Q >> (d - 1 - k)) & 1)
            cq += coefStrides[k];
    const int cl = cq - coefStrides[f];
    Lines lines;
    lines.d = d;
    lines.along = f;
    for (int k = 0; k < d; k++) {
        lines.size[k] = sizes[k];
        lines.endsOnly[k] = k > f && ((Q >> (d - 1 - k)) & 1);
    }
    const size_t s = (size_t)nodeStrides[f] * nCoef;
    // The right-hand side of one line, entry r at rhs[r * step].
    auto rhsOf = [&](const float *line, double *rhs, int step) {
        double prev = line[cl], here = line[s + cl];
        for (int r = 0; r < m; r++) {
            const int i = r + 1;
            const double next = line[(i + 1) * s + cl];
            rhs[r * step] = (here - prev) * w.h2[i - 1] + (next - here) * w.h2[i];
            prev = here;
            here = next;
        }
        rhs[0] -= line[cq] / w.h[0];
        rhs[(m - 1) * step] -= line[(n - 1) * s + cq] / w.h[n - 2];
    };
    bool factored = false, more = true;
    while (more) {
        if (!factored) {
            float *line = coef + (size_t)lines.base(nodeStrides) * nCoef;
            more = lines.next();
            for (int r = 0; r < m; r++) {
                const int i = r + 1;
                w.lower[r] = 1 / w.h[i - 1];
                w.diag[r] = 2 * (1 / w.h[i - 1] + 1 / w.h[i]);
                w.upper[r] = 1 / w.h[i];
            }
            rhsOf(line, w.rhs, 1);
            if (trdiag(m, w.lower, w.diag, w.upper, w.rhs, 0) != 0) {
                std::printf("\n*** Fehler in biku_rb_gen_dSdx beim Aufruf von trdiag! \n");
                continue;
            }
            factored = true;
            for (int r = 0; r < m; r++)
                line[(r + 1) * s + cq] = (float)w.rhs[r];
            continue;
        }
        // Once factored the system is the same for every line: a block of lines is solved side by
        // side, each with the very operations of the solve for one, node row by node row, so that
        // the block's data is read and written in the order it lies in memory rather than one
        // line at a time across the whole grid.
        float *block[kBlock];
        int nb = 0;
        const int L = w.lines;
        while (more && nb < L) {
            block[nb++] = coef + (size_t)lines.base(nodeStrides) * nCoef;
            more = lines.next();
        }
        double *R = w.rhsBlock;
        for (int r = 0; r < m; r++) {
            const int i = r + 1;
            double *Rr = R + (size_t)r * L;
            for (int b = 0; b < nb; b++) {
                const double prev = block[b][(i - 1) * s + cl], here = block[b][i * s + cl];
                const double next = block[b][(i + 1) * s + cl];
                Rr[b] = (here - prev) * w.h2[i - 1] + (next - here) * w.h2[i];
            }
        }
        for (int b = 0; b < nb; b++) {
            R[b] -= block[b][cq] / w.h[0];
            R[(size_t)(m - 1) * L + b] -= block[b][(n - 1) * s + cq] / w.h[n - 2];
        }
        for (int i = 0; i < m - 1; i++) {
            const double l = w.lower[i + 1];
            const double *Ri = R + (size_t)i * L;
            double *Rn = R + (size_t)(i + 1) * L;
            for (int b = 0; b < nb; b++)
                Rn[b] -= l * Ri[b];
        }
        for (int b = 0; b < nb; b++)
            R[(size_t)(m - 1) * L + b] /= w.diag[m - 1];
        for (int i = m - 2; i >= 0; i--) {
            const double u = w.upper[i], dg = w.diag[i];
            double *Ri = R + (size_t)i * L;
            const double *Rn = R + (size_t)(i + 1) * L;
            for (int b = 0; b < nb; b++)
                Ri[b] = (Ri[b] - u * Rn[b]) / dg;
        }
        for (int r = 0; r < m; r++) {
            const double *Rr = R + (size_t)r * L;
            for (int b = 0; b < nb; b++)
                block[b][(r + 1) * s + cq] = (float)Rr[b];
        }
    }
    return 0;
}

// The conversion of one input's Hermite data (value and derivative at the start, value and
// derivative at the end of a cell of width h) into cubic coefficients, per cell of each input.
struct Hermite {
    float c20, c21, c22, c23, c30, c31, c32, c33;
    void set(double h)
    {
        const double h2 = h * h, h3 = h2 * h;
        c20 = (float)(-3 / h2), c21 = (float)(-2 / h), c22 = (float)(3 / h2), c23 = (float)(-1 / h);
        c30 = (float)(2 / h3), c31 = (float)(1 / h2), c32 = (float)(-2 / h3), c33 = (float)(1 / h2);
    }
};

// Along input K of a grid of D inputs (4^(D-1-K) apart in the cell's data): the cubic coefficients
// from the Hermite data, for every line of the cell at once.
template <int D, int K> inline void convert(float *buf, const Hermite &c)
{
    constexpr int n = 1 << (2 * D), stride = 1 << (2 * (D - 1 - K));
    for (int base = 0; base < n; base += 4 * stride)
        for (int off = 0; off < stride; off++) {
            float *v = buf + base + off;
            const float v0 = v[0], v1 = v[stride], v2 = v[2 * stride], v3 = v[3 * stride];
            v[2 * stride] = c.c20 * v0 + c.c21 * v1 + c.c22 * v2 + c.c23 * v3;
            v[3 * stride] = c.c30 * v0 + c.c31 * v1 + c.c32 * v2 + c.c33 * v3;
        }
}

// Coefficient L of a cell of D inputs takes, per input k, the digit l_k = (L >> 2(D-1-k)) & 3:
// its high bit picks the corner node along k, its low bit the derivative along k.
template <int D> constexpr int cornerOf(int L)
{
    int hi = 0;
    for (int k = 0; k < D; k++)
        hi = (hi << 1) | (((L >> (2 * (D - 1 - k))) & 3) >> 1);
    return hi;
}
template <int D> constexpr int derivativeOf(int L)
{
    int di = 0;
    for (int k = 0; k < D; k++)
        di += ((L >> (2 * (D - 1 - k))) & 1) << (2 * (D - 1 - k));
    return di;
}

// The cell's Hermite data from its corners, every position known when compiled.
template <int D, int... L>
inline void gatherCell(float *buf, const float *node, const int *corner, std::integer_sequence<int, L...>)
{
    ((buf[L] = node[corner[cornerOf<D>(L)] + derivativeOf<D>(L)]), ...);
}

template <int D>
void cellCoefficientsOf(float *node, const int *corner, const Hermite *const *cells, const int *index, double *)
{
    constexpr int n = 1 << (2 * D);
    float buf[n];
    gatherCell<D>(buf, node, corner, std::make_integer_sequence<int, n>());
    convert<D, 0>(buf, cells[0][index[0]]);
    if constexpr (D > 1)
        convert<D, 1>(buf, cells[1][index[1]]);
    if constexpr (D > 2)
        convert<D, 2>(buf, cells[2][index[2]]);
    for (int L = 0; L < n; L++)
        node[L] = buf[L];
}

#ifdef VQ_KVT_SSE
// Four lanes at a time: the same single-precision products and sums in the same order as the
// scalar conversion, so the coefficients are bit for bit those of convert().
struct HermiteLanes {
    __m128 c20, c21, c22, c23, c30, c31, c32, c33;
    void set(const Hermite &c)
    {
        c20 = _mm_set1_ps(c.c20), c21 = _mm_set1_ps(c.c21), c22 = _mm_set1_ps(c.c22), c23 = _mm_set1_ps(c.c23);
        c30 = _mm_set1_ps(c.c30), c31 = _mm_set1_ps(c.c31), c32 = _mm_set1_ps(c.c32), c33 = _mm_set1_ps(c.c33);
    }
    // The line's Hermite data (v0, v1, v2, v3): v2 and v3 become its coefficients 2 and 3.
    void apply(const __m128 &v0, const __m128 &v1, __m128 &v2, __m128 &v3) const
    {
        const __m128 a = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(c20, v0), _mm_mul_ps(c21, v1)), _mm_mul_ps(c22, v2)), _mm_mul_ps(c23, v3));
        const __m128 b = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(c30, v0), _mm_mul_ps(c31, v1)), _mm_mul_ps(c32, v2)), _mm_mul_ps(c33, v3));
        v2 = a;
        v3 = b;
    }
};

// Along the last input the lines lie inside the lanes: four of them are turned into lanes and back.
inline void convertInLanes(__m128 *v, const HermiteLanes &c)
{
    __m128 a = v[0], b = v[1], e = v[2], f = v[3];
    _MM_TRANSPOSE4_PS(a, b, e, f);
    c.apply(a, b, e, f);
    _MM_TRANSPOSE4_PS(a, b, e, f);
    v[0] = a, v[1] = b, v[2] = e, v[3] = f;
}

// Two adjacent floats (a node's value and derivative along the last input) into the low or high
// half of a vector.
inline __m128 pairs(const float *lo, const float *hi)
{
    const __m128 v = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(lo));
    return _mm_loadh_pi(v, reinterpret_cast<const __m64 *>(hi));
}

// Two or three inputs in the usual layout: vector j holds the four coefficients that differ only
// in the last input's digit, whose lanes take the two corners along it (value, derivative each).
// pairAt[2 j] and pairAt[2 j + 1]: where the low and the high half of vector j start, from the
// cell's lowest node.
template <int D> void pairOffsets(const int *corner, int *pairAt)
{
    constexpr int nVec = 1 << (2 * D - 2);
    for (int j = 0; j < nVec; j++) {
        // Digits of the inputs before the last: the high bit picks the corner, the low the derivative.
        int hi = 0, di = 0;
        for (int k = 0; k < D - 1; k++) {
            const int l = (j >> (2 * (D - 2 - k))) & 3;
            hi = (hi << 1) | (l >> 1);
            di += (l & 1) << (2 * (D - 1 - k));
        }
        pairAt[2 * j] = corner[hi << 1] + di;
        pairAt[2 * j + 1] = corner[(hi << 1) | 1] + di;
    }
}

template <int D>
void cellCoefficientsSse(float *node, const int *pairAt, const HermiteLanes *const *cells, const int *index)
{
    static_assert(D == 2 || D == 3, "two or three inputs");
    constexpr int nVec = 1 << (2 * D - 2);
    __m128 v[nVec];
    for (int j = 0; j < nVec; j++)
        v[j] = pairs(node + pairAt[2 * j], node + pairAt[2 * j + 1]);
    if constexpr (D == 3) {
        const HermiteLanes &c0 = cells[0][index[0]], &c1 = cells[1][index[1]], &c2 = cells[2][index[2]];
        for (int o = 0; o < 4; o++)
            c0.apply(v[o], v[o + 4], v[o + 8], v[o + 12]);
        for (int b = 0; b < 16; b += 4)
            c1.apply(v[b], v[b + 1], v[b + 2], v[b + 3]);
        for (int b = 0; b < 16; b += 4)
            convertInLanes(v + b, c2);
    } else {
        const HermiteLanes &c0 = cells[0][index[0]], &c1 = cells[1][index[1]];
        c0.apply(v[0], v[1], v[2], v[3]);
        convertInLanes(v, c1);
    }
    for (int j = 0; j < nVec; j++)
        _mm_storeu_ps(node + 4 * j, v[j]);
}
#endif

// One cell: Hermite data gathered, converted along every input into polynomial coefficients.
#ifndef VQ_KVT_SSE
struct HermiteLanes {};
#endif

void cellCoefficients(float *node, int d, int nCoef, const int *gather, const int *corner, const int *pairAt,
                      const Hermite *const *cells, const HermiteLanes *const *lanes, const int *index, double *buf)
{
    (void)pairAt;
    (void)lanes;
    if (corner != nullptr) {
        switch (d) {
        case 1: cellCoefficientsOf<1>(node, corner, cells, index, buf); return;
#ifdef VQ_KVT_SSE
        case 2: cellCoefficientsSse<2>(node, pairAt, lanes, index); return;
        case 3: cellCoefficientsSse<3>(node, pairAt, lanes, index); return;
#else
        case 2: cellCoefficientsOf<2>(node, corner, cells, index, buf); return;
        case 3: cellCoefficientsOf<3>(node, corner, cells, index, buf); return;
#endif
        default: break;
        }
    }
    for (int L = 0; L < nCoef; L++)
        buf[L] = node[gather[L]];
    int stride = nCoef / 4;
    for (int k = 0; k < d; k++, stride /= 4) {
        const Hermite &c = cells[k][index[k]];
        for (int base = 0; base < nCoef; base += 4 * stride)
            for (int off = 0; off < stride; off++) {
                double *v = buf + base + off;
                const double v0 = v[0], v1 = v[stride], v2 = v[2 * stride], v3 = v[3 * stride];
                v[2 * stride] = c.c20 * v0 + c.c21 * v1 + c.c22 * v2 + c.c23 * v3;
                v[3 * stride] = c.c30 * v0 + c.c31 * v1 + c.c32 * v2 + c.c33 * v3;
            }
    }
    for (int L = 0; L < nCoef; L++)
        node[L] = (float)buf[L];
}

// The node whose cell holds x (below the grid the first cell, above it the last node) and the
// offsets of x from it, in single precision.
// D > 0 fixes the number of inputs at compile time (the loop unrolled); 0 takes the spline's.
template <int D> inline int locateIn(const tFSpline *s, const double *x, float *t)
{
    int node = 0;
    const int d = D > 0 ? D : s->d;
    for (int k = 0; k < d; k++) {
        const double *g = s->Grid[k];
        const int n = s->Size[k];
        const double v = x[k];
        int i;
        if (n == 1 || v < g[0]) {
            i = 0;
        } else if (v > g[n - 1]) {
            i = n - 1;
        } else if (s->InvStep[k] > 0) {
            i = (int)((v - g[0]) * s->InvStep[k]);
            i = i < 0 ? 0 : i > n - 2 ? n - 2 : i;
        } else {
            int low = 0, high = n - 1;
            i = 0;
            for (int iter = 0; iter < 64; iter++) {
                const int mid = (low + high) / 2;
                if (g[mid] > v) {
                    high = mid;
                } else if (v > g[mid + 1]) {
                    low = mid;
                } else {
                    i = mid;
                    break;
                }
            }
        }
        t[k] = (float)(v - g[i]);
        node += i * s->NodeStride[k];
    }
    return node;
}

inline int locate(const tFSpline *s, const double *x, float *t)
{
    return s->d == 2 ? locateIn<2>(s, x, t) : locateIn<0>(s, x, t);
}

#ifdef VQ_KVT_SSE
// The four inner polynomials of a two-input cell at the offset t1 of the second input, one lane
// for each power of the first: the values in single precision returned, and when dv is given the
// slopes along the second input in double (powers 0 and 1 in dv[0], 2 and 3 in dv[1]), each lane
// with the scalar scheme's operations in its order.
inline __m128 innerTwoLanes(const float *a, float t1, __m128d *dv)
{
    __m128 c0 = _mm_loadu_ps(a), c1 = _mm_loadu_ps(a + 4), c2 = _mm_loadu_ps(a + 8), c3 = _mm_loadu_ps(a + 12);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3); // c_j holds coefficient j of the four rows
    const __m128 t = _mm_set1_ps(t1);
    __m128 p = _mm_add_ps(_mm_mul_ps(c3, t), c2);
    p = _mm_add_ps(_mm_mul_ps(p, t), c1);
    p = _mm_add_ps(_mm_mul_ps(p, t), c0);
    if (dv == nullptr)
        return p;
    const __m128d td = _mm_set1_pd(t1), three = _mm_set1_pd(3.0), two = _mm_set1_pd(2.0);
    for (int h = 0; h < 2; h++) {
        const __m128d b1 = _mm_cvtps_pd(h ? _mm_movehl_ps(c1, c1) : c1);
        const __m128d b2 = _mm_cvtps_pd(h ? _mm_movehl_ps(c2, c2) : c2);
        const __m128d b3 = _mm_cvtps_pd(h ? _mm_movehl_ps(c3, c3) : c3);
        __m128d d = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(three, b3), td), _mm_mul_pd(two, b2));
        dv[h] = _mm_add_pd(_mm_mul_pd(d, td), b1);
    }
    return p;
}
inline void innerTwo(const float *a, float t1, float *v, double *dv)
{
    __m128d d[2];
    _mm_storeu_ps(v, innerTwoLanes(a, t1, dv != nullptr ? d : nullptr));
    if (dv == nullptr)
        return;
    _mm_storeu_pd(dv, d[0]);
    _mm_storeu_pd(dv + 2, d[1]);
}
#endif

// The Horner scheme of a two-input cell's coefficients at the offsets t.
inline double horner2(const float *a, const float *t)
{
    double r = 0;
#ifdef VQ_KVT_SSE
    float inner[4];
    innerTwo(a, t[1], inner, nullptr);
    for (int e0 = 3; e0 >= 0; e0--)
        r = r * t[0] + inner[e0];
#else
    for (int e0 = 3; e0 >= 0; e0--) {
        const float *b = a + 4 * e0;
        const float inner = ((b[3] * t[1] + b[2]) * t[1] + b[1]) * t[1] + b[0];
        r = r * t[0] + inner;
    }
#endif
    return r;
}

// The nested Horner scheme of a node's coefficients at the offsets t.
inline double horner(const tFSpline *s, const float *a, const float *t)
{
    const int d = s->d;
    switch (d) {
    case 1: return (double)(((a[3] * t[0] + a[2]) * t[0] + a[1]) * t[0] + a[0]);
    case 2: return horner2(a, t);
    case 3: {
        double r = 0;
        for (int e0 = 3; e0 >= 0; e0--) {
            float mid = 0;
            for (int e1 = 3; e1 >= 0; e1--) {
                const float *b = a + 16 * e0 + 4 * e1;
                const float inner = ((b[3] * t[2] + b[2]) * t[2] + b[1]) * t[2] + b[0];
                mid = mid * t[1] + inner;
            }
            r = r * t[0] + mid;
        }
        return r;
    }
    default: {
        // Nested Horner in double: fold the innermost input first over blocks of four.
        double acc[1 << (2 * kMaxDim)];
        int len = s->nCoef;
        for (int i = 0; i < len; i++)
            acc[i] = a[i];
        for (int k = d - 1; k >= 0; k--) {
            len /= 4;
            for (int i = 0; i < len; i++)
                acc[i] = ((acc[4 * i + 3] * t[k] + acc[4 * i + 2]) * t[k] + acc[4 * i + 1]) * t[k] + acc[4 * i];
        }
        return acc[0];
    }
    }
}

} // namespace

namespace vq::kvttire {

double fsplineSlope1(const tFSpline *s, const double *x, double *value)
{
    float t[kMaxDim];
    const int node = locate(s, x, t);
    const float *a = s->Coef + (size_t)node * s->nCoef;
    if (s->d == 2) {
#ifdef VQ_KVT_SSE
        // The value and the slope side by side, one lane each.
        __m128d slope[2];
        const __m128 inner = innerTwoLanes(a, t[1], slope);
        const __m128d in01 = _mm_cvtps_pd(inner), in23 = _mm_cvtps_pd(_mm_movehl_ps(inner, inner));
        const __m128d cf[4] = {_mm_unpacklo_pd(in01, slope[0]), _mm_unpackhi_pd(in01, slope[0]),
                               _mm_unpacklo_pd(in23, slope[1]), _mm_unpackhi_pd(in23, slope[1])};
        const __m128d t0 = _mm_set1_pd(t[0]);
        __m128d rr = _mm_setzero_pd();
        for (int e0 = 3; e0 >= 0; e0--)
            rr = _mm_add_pd(_mm_mul_pd(rr, t0), cf[e0]);
        _mm_storel_pd(value, rr);
        return _mm_cvtsd_f64(_mm_unpackhi_pd(rr, rr));
#else
        double r = 0, dr = 0;
        for (int e0 = 3; e0 >= 0; e0--) {
            const float *b = a + 4 * e0;
            const float inner = ((b[3] * t[1] + b[2]) * t[1] + b[1]) * t[1] + b[0];
            const double slope = (3.0 * b[3] * t[1] + 2.0 * b[2]) * t[1] + b[1];
            r = r * t[0] + inner;
            dr = dr * t[0] + slope;
        }
        *value = r;
        return dr;
#endif
    }
    if (s->d == 3) {
        double r = 0, dr = 0;
        for (int e0 = 3; e0 >= 0; e0--) {
            float mid = 0;
            double dmid = 0;
            for (int e1 = 3; e1 >= 0; e1--) {
                const float *b = a + 16 * e0 + 4 * e1;
                const float inner = ((b[3] * t[2] + b[2]) * t[2] + b[1]) * t[2] + b[0];
                dmid = dmid * t[1] + mid;
                mid = mid * t[1] + inner;
            }
            r = r * t[0] + mid;
            dr = dr * t[0] + dmid;
        }
        *value = r;
        return dr;
    }
    *value = GetFSpline(x, s);
    if (s->d < 2)
        return 0;
    double xh[kMaxDim];
    for (int k = 0; k < s->d; k++)
        xh[k] = x[k];
    const double h = 1e-6 * (1 + std::fabs(x[1]));
    xh[1] += h;
    return (GetFSpline(xh, s) - *value) / h;
}

bool fsplineShareCells(const tFSpline *a, const tFSpline *b)
{
    bool same = a->d == b->d;
    for (int k = 0; same && k < a->d; k++)
        same = a->Size[k] == b->Size[k] && a->InvStep[k] > 0 && a->InvStep[k] == b->InvStep[k] &&
               a->Grid[k][0] == b->Grid[k][0];
    return same;
}

bool fsplineSameNodes(const tFSpline *a, const tFSpline *b)
{
    if (a->d != b->d || a->nCoef != b->nCoef)
        return false;
    for (int k = 0; k < a->d; k++) {
        const int n = a->Size[k];
        if (b->Size[k] != n || a->NodeStride[k] != b->NodeStride[k] ||
            std::memcmp(&a->InvStep[k], &b->InvStep[k], sizeof(double)) != 0 ||
            std::memcmp(a->Grid[k], b->Grid[k], (size_t)n * sizeof(double)) != 0)
            return false;
    }
    return true;
}

void fsplineLateral(const tFSpline *a, const tFSpline *b, const tFSpline *c, bool shareAB, bool sameAC, const double *x,
                    double *va, double *vb, double *vc)
{
    if (!shareAB) {
        *va = GetFSpline(x, a);
        *vb = GetFSpline(x, b);
        if (c != nullptr)
            *vc = GetFSpline(x, c);
        return;
    }
    float t[kMaxDim];
    if (a->d == 2) {
        // Shared cells have the same inputs: two-input cells of 16 coefficients each.
        const int node = locateIn<2>(a, x, t);
#ifdef VQ_KVT_SSE
        // The pair's outer Horner schemes side by side, one lane each, as horner2 does them.
        const __m128 ia = innerTwoLanes(a->Coef + (size_t)node * 16, t[1], nullptr);
        const __m128 ib = innerTwoLanes(b->Coef + (size_t)node * 16, t[1], nullptr);
        const __m128 lo = _mm_unpacklo_ps(ia, ib), hi = _mm_unpackhi_ps(ia, ib);
        const __m128d cf[4] = {_mm_cvtps_pd(lo), _mm_cvtps_pd(_mm_movehl_ps(lo, lo)), _mm_cvtps_pd(hi),
                               _mm_cvtps_pd(_mm_movehl_ps(hi, hi))};
        const __m128d t0 = _mm_set1_pd(t[0]);
        __m128d r = _mm_setzero_pd();
        for (int e0 = 3; e0 >= 0; e0--)
            r = _mm_add_pd(_mm_mul_pd(r, t0), cf[e0]);
        _mm_storel_pd(va, r);
        _mm_storeh_pd(vb, r);
#else
        *va = horner2(a->Coef + (size_t)node * 16, t);
        *vb = horner2(b->Coef + (size_t)node * 16, t);
#endif
        if (c != nullptr)
            *vc = sameAC ? horner2(c->Coef + (size_t)node * 16, t) : GetFSpline(x, c);
        return;
    }
    const int node = locate(a, x, t);
    *va = horner(a, a->Coef + (size_t)node * a->nCoef, t);
    *vb = horner(b, b->Coef + (size_t)node * b->nCoef, t);
    if (c != nullptr)
        *vc = sameAC ? horner(c, c->Coef + (size_t)node * c->nCoef, t) : GetFSpline(x, c);
}

void fsplinePair(const tFSpline *a, const tFSpline *b, const double *x, double *va, double *vb)
{
    fsplineLateral(a, b, nullptr, fsplineShareCells(a, b), false, x, va, vb, nullptr);
}

} // namespace vq::kvttire

extern "C" {

tFSpline *InitFSpline(int d, const int *sizes)
{
    if (d < 1 || d > kMaxDim || sizes == nullptr)
        return nullptr;
    int64_t nodes = 1;
    for (int k = 0; k < d; k++) {
        if (sizes[k] < 1)
            return nullptr;
        nodes *= sizes[k];
        if (nodes > kMaxCoefficients)
            return nullptr;
    }
    const int nCoef = 1 << (2 * d);
    if (nodes * nCoef > kMaxCoefficients)
        return nullptr;
    auto *s = static_cast<tFSpline *>(std::calloc(1, sizeof(tFSpline)));
    if (s == nullptr)
        return nullptr;
    s->d = d;
    s->nCoef = nCoef;
    s->nNodes = (int)nodes;
    s->Size = static_cast<int *>(std::calloc((size_t)d, sizeof(int)));
    s->NodeStride = static_cast<int *>(std::calloc((size_t)d, sizeof(int)));
    s->CoefStride = static_cast<int *>(std::calloc((size_t)d, sizeof(int)));
    s->Grid = static_cast<double **>(std::calloc((size_t)d, sizeof(double *)));
    s->InvStep = static_cast<double *>(std::calloc((size_t)d, sizeof(double)));
    s->Coef = static_cast<float *>(std::calloc((size_t)nodes * nCoef, sizeof(float)));
    bool ok = s->Size && s->NodeStride && s->CoefStride && s->Grid && s->Coef && s->InvStep;
    for (int k = 0; ok && k < d; k++) {
        s->Size[k] = sizes[k];
        s->Grid[k] = static_cast<double *>(std::calloc((size_t)sizes[k], sizeof(double)));
        ok = s->Grid[k] != nullptr;
    }
    if (!ok) {
        EndFSpline(s);
        return nullptr;
    }
    int stride = 1, cstride = 1;
    for (int k = d - 1; k >= 0; k--) {
        s->NodeStride[k] = stride;
        s->CoefStride[k] = cstride;
        stride *= sizes[k];
        cstride *= 4;
    }
    return s;
}

int bikub(const int *sizes, int d, double *const *grids, const int *nodeStrides, const int *coefStrides, float *coef)
{
    if (d < 1 || d > kMaxDim)
        return -1;
    const int nCoef = 1 << (2 * d);
    int nodes = 1, maxSize = 1;
    for (int k = 0; k < d; k++) {
        nodes *= sizes[k];
        if (sizes[k] > maxSize)
            maxSize = sizes[k];
    }
    Work w;
    double *buf = static_cast<double *>(std::calloc((size_t)nCoef, sizeof(double)));
    int *gather = static_cast<int *>(std::calloc((size_t)nCoef, sizeof(int)));
    Hermite *cells[kMaxDim] = {};
    HermiteLanes *lanes[kMaxDim] = {};
    bool ok = w.ok(maxSize) && buf != nullptr && gather != nullptr;
    for (int k = 0; ok && k < d; k++)
        ok = (cells[k] = static_cast<Hermite *>(std::calloc((size_t)sizes[k], sizeof(Hermite)))) != nullptr;
#ifdef VQ_KVT_SSE
    for (int k = 0; ok && d <= 3 && k < d; k++)
        ok = (lanes[k] = new (std::nothrow) HermiteLanes[(size_t)sizes[k]]) != nullptr;
#endif
    auto release = [&] {
        std::free(buf);
        std::free(gather);
        for (Hermite *c : cells)
            std::free(c);
        for (HermiteLanes *c : lanes)
            delete[] c;
    };
    if (!ok) {
        std::printf("\n*** Fehler in biku_gen_r beim Speicher allokieren! \n");
        release();
        return -1;
    }

    // Derivative data for every multi-index q != 0, in lexicographic order (last input fastest):
    // each q reads only data of q's with fewer ones, which come before it.
    for (int Q = 1; Q < (1 << d); Q++) {
        endDerivatives(Q, d, sizes, grids, nodeStrides, coefStrides, coef, nCoef);
        for (int f = 0; f < d; f++)
            if ((Q >> (d - 1 - f)) & 1)
                innerDerivatives(Q, f, d, sizes, grids, nodeStrides, coefStrides, coef, nCoef, w);
    }

    // Local Hermite order per input: value at the start, derivative at the start, value at the
    // end, derivative at the end; where each sits among the coefficients of the cell's nodes.
    for (int L = 0; L < nCoef; L++) {
        int off = 0, di = 0;
        for (int k = 0; k < d; k++) {
            const int l = (L / coefStrides[k]) & 3;
            off += (l >> 1) * nodeStrides[k];
            di += (l & 1) * coefStrides[k];
        }
        gather[L] = off * nCoef + di;
    }
    for (int k = 0; k < d; k++)
        for (int i = 0; i + 1 < sizes[k]; i++)
            cells[k][i].set(grids[k][i + 1] - grids[k][i]);
#ifdef VQ_KVT_SSE
    for (int k = 0; d <= 3 && k < d; k++)
        for (int i = 0; i + 1 < sizes[k]; i++)
            lanes[k][i].set(cells[k][i]);
#endif
    // Up to three inputs in the usual layout (the last input's coefficients adjacent) the cells
    // are converted with their data positions known when compiled, but for the corners' offsets.
    bool usual = d <= 3;
    for (int k = 0, cs = 1; k < d; k++, cs *= 4)
        usual = usual && coefStrides[d - 1 - k] == cs;
    int corner[8] = {};
    for (int hi = 0; usual && hi < (1 << d); hi++)
        for (int k = 0; k < d; k++)
            corner[hi] += ((hi >> (d - 1 - k)) & 1) * nodeStrides[k] * nCoef;
    int pairAt[32] = {};
#ifdef VQ_KVT_SSE
    if (usual && d == 2)
        pairOffsets<2>(corner, pairAt);
    else if (usual && d == 3)
        pairOffsets<3>(corner, pairAt);
#endif
    int index[kMaxDim] = {};
    bool anyCell = true;
    for (int k = 0; k < d; k++)
        anyCell = anyCell && sizes[k] >= 2;
    // Cells in node order: a node is read as a far corner before it becomes a lowest corner.
    for (int node = 0; anyCell && node < nodes; node++) {
        bool starts = true;
        for (int k = 0; k < d; k++)
            starts = starts && index[k] < sizes[k] - 1;
        if (starts)
            cellCoefficients(coef + (size_t)node * nCoef, d, nCoef, gather, usual ? corner : nullptr, pairAt, cells,
                             lanes, index, buf);
        for (int k = d - 1; k >= 0; k--) {
            if (++index[k] < sizes[k])
                break;
            index[k] = 0;
        }
    }
    release();
    return 0;
}

namespace {

// Equally spaced nodes let the evaluation find a cell by arithmetic instead of a search.
void noteSpacing(tFSpline *s)
{
    for (int k = 0; k < s->d; k++) {
        const int n = s->Size[k];
        const double *x = s->Grid[k];
        s->InvStep[k] = 0;
        if (n < 2 || !(x[n - 1] > x[0]))
            continue;
        const double h = (x[n - 1] - x[0]) / (n - 1);
        bool equal = true;
        for (int i = 0; i + 1 < n && equal; i++)
            equal = std::fabs(x[i + 1] - x[i] - h) <= 1e-9 * h;
        if (equal)
            s->InvStep[k] = 1 / h;
    }
}

} // namespace

int GenFSpline(double *const *grids, const double *values, tFSpline *s)
{
    if (s == nullptr || grids == nullptr || values == nullptr)
        return -1;
    for (int k = 0; k < s->d; k++)
        std::memcpy(s->Grid[k], grids[k], (size_t)s->Size[k] * sizeof(double));
    for (int i = 0; i < s->nNodes; i++)
        s->Coef[(size_t)i * s->nCoef] = (float)values[i];
    noteSpacing(s);
    return bikub(s->Size, s->d, s->Grid, s->NodeStride, s->CoefStride, s->Coef);
}

int GenTp2FSpline(tFSpline *s)
{
    if (s == nullptr)
        return -1;
    noteSpacing(s);
    const int rc = bikub(s->Size, s->d, s->Grid, s->NodeStride, s->CoefStride, s->Coef);
    if (rc != 0)
        return rc;
    // Values and spacings that overflow single precision give no spline to evaluate. The exponent
    // bits are tested in blocks without a branch per coefficient (the loop vectorises): an all-ones
    // exponent (infinity or NaN) carries into the sign bit.
    const size_t n = (size_t)s->nNodes * s->nCoef;
    for (size_t i = 0; i < n; i += 1024) {
        const size_t stop = n - i < 1024 ? n : i + 1024;
        uint32_t carry = 0;
        for (size_t j = i; j < stop; j++) {
            uint32_t bits;
            std::memcpy(&bits, &s->Coef[j], sizeof bits);
            carry |= (bits & 0x7f800000u) + 0x00800000u;
        }
        if (carry & 0x80000000u)
            return 2;
    }
    return 0;
}

double GetFSpline(const double *x, const tFSpline *s)
{
    float t[kMaxDim] = {}; // locate fills the spline's dimensions only
    const int node = locate(s, x, t);
    return horner(s, s->Coef + (size_t)node * s->nCoef, t);
}

void EndFSpline(tFSpline *s)
{
    if (s == nullptr)
        return;
    if (s->Grid != nullptr)
        for (int k = 0; k < s->d; k++)
            std::free(s->Grid[k]);
    std::free(s->Grid);
    std::free(s->Size);
    std::free(s->NodeStride);
    std::free(s->CoefStride);
    std::free(s->Coef);
    std::free(s->InvStep);
    std::free(s);
}

void ForAllDimsRecursive(int depth, int d, int *index, const int *limits, tFSplineVisit visit, void *a, void *b)
{
    if (depth >= d) {
        visit(depth, d, index, limits, a, b);
        return;
    }
    for (int i = 0; i < limits[depth]; i++) {
        index[depth] = i;
        ForAllDimsRecursive(depth + 1, d, index, limits, visit, a, b);
    }
}

int InAllDims_DirectAccess(int d, const int *strides, const int *index)
{
    int s = 0;
    for (int k = 0; k < d; k++)
        s += strides[k] * index[k];
    return s;
}

int get_mat_index(int value, int k, const int *index, int d, const int *strides)
{
    int s = 0;
    for (int j = 0; j < d; j++)
        s += strides[j] * (j == k ? value : index[j]);
    return s;
}

} // extern "C"
