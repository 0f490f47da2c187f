// MBTreeSolve.cpp — the multibody evaluator's solvers: L D L^T and Crout LU over the fill pattern
// in the table's order, following the tape finalize() wrote, and the dense kernel in natural order
// with the rows it folds; the print of the system.
#include "MBTree.h"
#include "MBTreePriv.h"
#include "MBTreeSSE2.h"

#include "DenseLDLt.h"

#include "Log.h"

#include <cstdio>
#include <cstring>

namespace vq::mbt {

using namespace detail;

namespace {

// LDL^T on the fill pattern, following the tape finalize() wrote: per pivot k the diagonal's cell of
// a, then each factor cell (k, j), j ascending, with its products over the columns rows k and j
// share, and the forward substitution with it. v holds row k's cells before their scaling,
// L(k, j) d_j; each cell read there was written in the same row, so v needs no clearing. a holds
// the lower triangle (row stride MaxCoords).
void ldlt(const Model &m, Work &wk, const double *a, double *b)
{
    const int n = m.n;
    const bool divideLast = m.divideLastPivot;
    double *L = wk.fac;
    const Model::LuStep *step = m.luStep;
    const short(*prod)[2] = m.luProd;
    double v[MaxCoords], y[MaxCoords];
    int t = 0;
    for (int k = 0; k < n; k++) {
        int c = m.luStart[k];
        double dk = a[step[c++].srcLower];
        double yk = b[m.order[k]]; // the forward substitution, cell by cell as L's row forms
        for (const int end = m.luStart[k + 1]; c < end; c++) {
            const Model::LuStep &s = step[c];
            double x = a[s.srcLower];
            for (; t < s.prodEnd; t++)
                x -= L[prod[t][0]] * v[prod[t][1]];
            const int j = s.src;
            v[j] = x;
            const double l = x * wk.inv[j];
            L[s.dst] = l;
            dk -= l * x;
            yk -= l * y[j];
        }
        y[k] = yk;
        wk.d[k] = dk;
        if (!(divideLast && k == n - 1))
            wk.inv[k] = 1.0 / dk;
    }
    for (int k = n - 1; k >= 0; k--) {
        double x = divideLast && k == n - 1 ? y[k] / wk.d[k] : y[k] * wk.inv[k];
        for (int p = m.colStart[k]; p < m.colStart[k + 1]; p++)
            x -= L[m.luUpRow[p][0]] * y[m.luUpRow[p][1]];
        y[k] = x;
    }
    for (int k = 0; k < n; k++)
        b[m.order[k]] = y[k];
}

// x less row k's cells 0..end times b's, in column order; End >= 0 fixes end.
template <int End>
inline __attribute__((always_inline)) double foldBack(const double *rk, const double *b, double x, int endIn = End)
{
    const int end = End >= 0 ? End : endIn;
    for (int i = 0; i <= end; i++)
        x -= rk[i] * b[i];
    return x;
}

// The dense kernel with the folded rows (see Model::foldFirst): each folded row is eliminated into
// the leading block first (a rank-one update of it, no fill among the folded rows), the leading
// block is factorised dense, and the folded rows' accelerations follow from the block's. The lower
// triangle of src (row stride MaxCoords) is read; the solution overwrites b. Body > 0: the leading
// block has that size and every folded row holds all of it (the car's body: the loops unrolled).
// Lead > 0 (Body 0): the leading block has that size, the folded rows their own last columns (the
// drawbar trailers' body and turntable): the block's factor unrolled.
template <int Body, int Lead = Body>
void foldedLDLt(const Model &m, Work &wk, const double *src, int srcStride, double *b)
{
    const int n = m.n, p = Body > 0 ? Body : Lead > 0 ? Lead : m.foldFirst;
    // The factor and its inverse pivots on the stack: nothing else can reach them, so the kernel
    // keeps them in registers where it can.
    double a[MaxCoords * MaxCoords], inv[MaxCoords];
    for (int i = 0; i < p; i++) {
        if (Body > 0) { // whole rows of the fixed block: one straight copy (the cells above are not read)
            memcpy(&a[i * MaxCoords], &src[i * srcStride], Body * sizeof(double));
            continue;
        }
        if constexpr (Lead > 0) { // with the cell past the diagonal, which the pairs below update
            memcpy(&a[i * MaxCoords], &src[i * srcStride], (i + 2) * sizeof(double));
            continue;
        }
        for (int j = 0; j <= i; j++)
            a[i * MaxCoords + j] = src[i * srcStride + j];
    }
    for (int k = p; k < n; k++) {
        const double *__restrict rk = &src[k * srcStride];
        const double ik = 1.0 / rk[k], bk = b[k] * ik;
        wk.d[k] = rk[k]; // the pivots, kept for the caller: the folded rows' first
        if constexpr (Body == 6) {
            sse2::foldIntoBody6(a, rk, ik, bk, b);
            continue;
        }
        if constexpr (Lead > 0 && Body == 0) { // the rows holding the whole block or all but its last row
            const int end = m.foldEnd[k];
            if (end == Lead - 1)
                sse2::foldInto<Lead - 1>(a, rk, ik, bk, b);
            else if (end == Lead - 2)
                sse2::foldInto<Lead - 2>(a, rk, ik, bk, b);
            else
                sse2::foldInto<-1>(a, rk, ik, bk, b, end);
            continue;
        }
        const int end = Body > 0 ? Body - 1 : m.foldEnd[k];
        for (int i = 0; i <= end; i++) {
            const double t = rk[i] * ik;
            double *__restrict ri = &a[i * MaxCoords];
            for (int j = 0; j <= i; j++)
                ri[j] -= t * rk[j];
            b[i] -= rk[i] * bk;
        }
    }
    if (Body > 0 || Lead > 0)
        mbdense::ldlt<MaxCoords, (Body > 0 ? Body : Lead)>(p, a, MaxCoords, a, b, inv);
    else
        mbdense::ldlt<MaxCoords>(p, a, MaxCoords, a, b, inv);
    for (int k = 0; k < p; k++)
        wk.d[k] = a[k * MaxCoords + k];
    for (int k = p; k < n; k++) {
        const double *rk = &src[k * srcStride];
        const int end = Body > 0 ? Body - 1 : m.foldEnd[k];
        double x;
        if (Lead > 0 && Body == 0 && end == Lead - 1)
            x = foldBack<(Lead > 0 ? Lead - 1 : 0)>(rk, b, b[k]);
        else if (Lead > 0 && Body == 0 && end == Lead - 2)
            x = foldBack<(Lead > 1 ? Lead - 2 : 0)>(rk, b, b[k]);
        else
            x = foldBack<-1>(rk, b, b[k], end);
        b[k] = x / rk[k];
    }
}

// The dense kernel in natural order on the whole system, the pivots kept for the caller.
[[gnu::noinline]] void denseWhole(const Model &m, Work &wk, const double *src, double *b, int srcStride)
{
    mbdense::ldlt<MaxCoords>(m.n, src, srcStride, wk.fac, b, wk.inv);
    for (int k = 0; k < m.n; k++)
        wk.d[k] = wk.fac[k * MaxCoords + k];
}

[[gnu::noinline]] void foldedAny(const Model &m, Work &wk, const double *src, double *b, int srcStride)
{
    foldedLDLt<0>(m, wk, src, srcStride, b);
}

// A leading block of seven rows: the drawbar trailers' body and turntable (the drawbar folds).
[[gnu::noinline]] void foldedLead7(const Model &m, Work &wk, const double *src, double *b, int srcStride)
{
    foldedLDLt<0, 7>(m, wk, src, srcStride, b);
}

} // namespace

namespace detail {

// The dense kernel in natural order, folding the rows that allow it; the pivots are kept for the
// caller.
void denseLDLt(const Model &m, Work &wk, const double *src, double *b, int srcStride)
{
    if (m.foldWhole)
        foldedLDLt<6>(m, wk, src, srcStride, b);
    else if (m.foldFirst == 7 && m.n > 7 && !m.generalOnly)
        foldedLead7(m, wk, src, b, srcStride);
    else if (m.foldFirst < m.n)
        foldedAny(m, wk, src, b, srcStride);
    else
        denseWhole(m, wk, src, b, srcStride);
}

// Crout: L lower with its diagonal, U unit upper, both on the fill pattern.
// The steps follow the tape finalize() wrote: per pivot the diagonal, L's column, U's row, each
// cell's products over the columns its two rows share, ascending. A symmetric a may hold its lower
// triangle alone.
void croutLU(const Model &m, Work &wk, const double *a, double *b, bool symmetric)
{
    const int n = m.n;
    const bool divideLast = m.divideLastPivot;
    double *F = wk.fac; // L in the lower triangle with the diagonal, U above it
    const Model::LuStep *step = m.luStep;
    const short(*prod)[2] = m.luProd;
    int t = 0;
    for (int k = 0; k < n; k++) {
        int c = m.luStart[k];
        {
            const Model::LuStep &s = step[c++];
            double x = a[symmetric ? s.srcLower : s.src];
            for (; t < s.prodEnd; t++)
                x -= F[prod[t][0]] * F[prod[t][1]];
            F[s.dst] = x;
            if (!(divideLast && k == n - 1))
                wk.inv[k] = 1.0 / x;
        }
        for (const int up = m.luUp[k]; c < up; c++) {
            const Model::LuStep &s = step[c];
            double y = a[symmetric ? s.srcLower : s.src];
            for (; t < s.prodEnd; t++)
                y -= F[prod[t][0]] * F[prod[t][1]];
            F[s.dst] = y;
        }
        const double ik = wk.inv[k];
        for (const int end = m.luStart[k + 1]; c < end; c++) {
            const Model::LuStep &s = step[c];
            double y = a[symmetric ? s.srcLower : s.src];
            for (; t < s.prodEnd; t++)
                y -= F[prod[t][0]] * F[prod[t][1]];
            F[s.dst] = y * ik;
        }
    }
    double y[MaxCoords];
    for (int k = 0, p = 0; k < n; k++) {
        double x = b[m.order[k]];
        for (const int end = m.rowStart[k + 1]; p < end; p++)
            x -= F[m.luRow[p][0]] * y[m.luRow[p][1]];
        y[k] = divideLast && k == n - 1 ? x / F[k * MaxCoords + k] : x * wk.inv[k];
    }
    for (int k = n - 1; k >= 0; k--) {
        double x = y[k];
        for (int p = m.upStart[k]; p < m.upStart[k + 1]; p++)
            x -= F[m.luUpRow[p][0]] * y[m.luUpRow[p][1]];
        y[k] = x;
    }
    for (int k = 0; k < n; k++)
        b[m.order[k]] = y[k];
}

} // namespace detail

void solve(const Model &m, Work &w, const double *a, double *b)
{
    switch (m.solver) {
    case Solver::CroutLU: croutLU(m, w, a, b, false); break;
    case Solver::DenseLDLt: denseLDLt(m, w, a, b); break;
    case Solver::LDLt: ldlt(m, w, a, b); break;
    }
}

int logAnB(const Model &m, const char *title)
{
    int rc = Log("%s A * qpp = B:  %s\n", m.heading, title != nullptr ? title : "");
    char line[MaxCoords * 14 + 64];
    for (int i = 0; i < m.n; i++) {
        int len = snprintf(line, sizeof line, "%2d:", i);
        for (int j = 0; j < m.n && len < (int)sizeof line; j++)
            len += snprintf(line + len, sizeof line - len, "  %12g", j <= i ? m.A[i * m.stride + j] : 0.0);
        if (len < (int)sizeof line)
            snprintf(line + len, sizeof line - len, "  %12g = %12g\n", *m.coord[i].qpp, m.B[i]);
        rc = Log("%s", line);
    }
    return rc;
}

} // namespace vq::mbt
