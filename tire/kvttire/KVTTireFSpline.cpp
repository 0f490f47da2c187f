// KVTTireFSpline.cpp — grid splines of d inputs: node derivative data from complete cubic spline
// equations along every input (end slopes from three-point formulas), then per cell the Hermite
// data turned into polynomial coefficients, stored in single precision at the cell's lowest node.
#include "KVTTireSpline.h"

#include "KVTTireNum.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxDim = 6;                      // 4^6 coefficients per node
constexpr int64_t kMaxCoefficients = 1LL << 27; // 512 MB of single-precision coefficients

// The other inputs' index ranges of the lines along one input: each either all nodes or only the
// first and last one.
struct Lines {
    int d = 0, along = 0;
    int size[kMaxDim]{};
    bool endsOnly[kMaxDim]{};
    int idx[kMaxDim]{};   // position in the range: 0 .. count-1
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

struct Work {
    double *lower = nullptr, *diag = nullptr, *upper = nullptr, *rhs = nullptr, *h = nullptr;
    bool ok(int n)
    {
        const size_t sz = (size_t)(n > 0 ? n : 1);
        lower = static_cast<double *>(std::calloc(sz, sizeof(double)));
        diag = static_cast<double *>(std::calloc(sz, sizeof(double)));
        upper = static_cast<double *>(std::calloc(sz, sizeof(double)));
        rhs = static_cast<double *>(std::calloc(sz, sizeof(double)));
        h = static_cast<double *>(std::calloc(sz, sizeof(double)));
        return lower && diag && upper && rhs && h;
    }
    ~Work()
    {
        std::free(lower);
        std::free(diag);
        std::free(upper);
        std::free(rhs);
        std::free(h);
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
    Lines lines;
    lines.d = d;
    lines.along = f;
    for (int k = 0; k < d; k++) {
        lines.size[k] = sizes[k];
        // Values at inner nodes of an input that q also differentiates are solved later.
        lines.endsOnly[k] = k != f && ((Q >> (d - 1 - k)) & 1);
    }
    const int s = nodeStrides[f];
    do {
        const int b = lines.base(nodeStrides);
        auto D = [&](int i) { return (double)coef[(size_t)(b + i * s) * nCoef + cl]; };
        const double first = (D(1) - D(0)) * (1 / h0 + 0.5 / (h0 + h1)) - (D(2) - D(1)) * h0 / (2 * h1 * (h0 + h1));
        const double last =
            (D(g) - D(g - 1)) * (0.5 / (hg1 + hg) + 1 / hg) - (D(g - 1) - D(g - 2)) * hg / (2 * hg1 * (hg1 + hg));
        coef[(size_t)b * nCoef + cq] = (float)first;
        coef[(size_t)(b + g * s) * nCoef + cq] = (float)last;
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
    const int s = nodeStrides[f];
    bool factored = false;
    do {
        const int b = lines.base(nodeStrides);
        auto D = [&](int i) { return (double)coef[(size_t)(b + i * s) * nCoef + cl]; };
        auto Dp = [&](int i) -> float & { return coef[(size_t)(b + i * s) * nCoef + cq]; };
        for (int r = 0; r < m; r++) {
            const int i = r + 1;
            const double hl = w.h[i - 1], hr = w.h[i];
            if (!factored) {
                w.lower[r] = 1 / hl;
                w.diag[r] = 2 * (1 / hl + 1 / hr);
                w.upper[r] = 1 / hr;
            }
            w.rhs[r] = 3 * ((D(i) - D(i - 1)) / (hl * hl) + (D(i + 1) - D(i)) / (hr * hr));
        }
        w.rhs[0] -= Dp(0) / w.h[0];
        w.rhs[m - 1] -= Dp(n - 1) / w.h[n - 2];
        const int rc = trdiag(m, w.lower, w.diag, w.upper, w.rhs, factored ? 1 : 0);
        if (rc != 0) {
            std::printf("\n*** Fehler in biku_rb_gen_dSdx beim Aufruf von trdiag! \n");
            factored = false;
            continue;
        }
        factored = true;
        for (int r = 0; r < m; r++)
            Dp(r + 1) = (float)w.rhs[r];
    } while (lines.next());
    return 0;
}

// One cell: Hermite data gathered, converted along every input into polynomial coefficients.
void cellCoefficients(int node, int d, int nCoef, const int *nodeOffset, const int *dataIndex, double *const *grids,
                      const int *index, float *coef, double *buf)
{
    for (int L = 0; L < nCoef; L++)
        buf[L] = coef[(size_t)(node + nodeOffset[L]) * nCoef + dataIndex[L]];
    for (int k = 0; k < d; k++) {
        const double h = grids[k][index[k] + 1] - grids[k][index[k]];
        const double h2 = h * h, h3 = h2 * h;
        int stride = 1;
        for (int j = k + 1; j < d; j++)
            stride *= 4;
        for (int L = 0; L < nCoef; L++) {
            if (((L / stride) & 3) != 0)
                continue;
            double *v = buf + L;
            const double v0 = v[0], v1 = v[stride], v2 = v[2 * stride], v3 = v[3 * stride];
            v[2 * stride] = -3 / h2 * v0 - 2 / h * v1 + 3 / h2 * v2 - 1 / h * v3;
            v[3 * stride] = 2 / h3 * v0 + 1 / h2 * v1 - 2 / h3 * v2 + 1 / h2 * v3;
        }
    }
    for (int L = 0; L < nCoef; L++)
        coef[(size_t)node * nCoef + L] = (float)buf[L];
}

} // namespace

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
    s->Coef = static_cast<float *>(std::calloc((size_t)nodes * nCoef, sizeof(float)));
    bool ok = s->Size && s->NodeStride && s->CoefStride && s->Grid && s->Coef;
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
    int *nodeOffset = static_cast<int *>(std::calloc((size_t)nCoef, sizeof(int)));
    int *dataIndex = static_cast<int *>(std::calloc((size_t)nCoef, sizeof(int)));
    if (!w.ok(maxSize) || buf == nullptr || nodeOffset == nullptr || dataIndex == nullptr) {
        std::printf("\n*** Fehler in biku_gen_r beim Speicher allokieren! \n");
        std::free(buf);
        std::free(nodeOffset);
        std::free(dataIndex);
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
    // end, derivative at the end.
    for (int L = 0; L < nCoef; L++) {
        int off = 0, di = 0;
        for (int k = 0; k < d; k++) {
            const int l = (L / coefStrides[k]) & 3;
            off += (l >> 1) * nodeStrides[k];
            di += (l & 1) * coefStrides[k];
        }
        nodeOffset[L] = off;
        dataIndex[L] = di;
    }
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
            cellCoefficients(node, d, nCoef, nodeOffset, dataIndex, grids, index, coef, buf);
        for (int k = d - 1; k >= 0; k--) {
            if (++index[k] < sizes[k])
                break;
            index[k] = 0;
        }
    }
    std::free(buf);
    std::free(nodeOffset);
    std::free(dataIndex);
    return 0;
}

int GenFSpline(double *const *grids, const double *values, tFSpline *s)
{
    if (s == nullptr || grids == nullptr || values == nullptr)
        return -1;
    for (int k = 0; k < s->d; k++)
        std::memcpy(s->Grid[k], grids[k], (size_t)s->Size[k] * sizeof(double));
    for (int i = 0; i < s->nNodes; i++)
        s->Coef[(size_t)i * s->nCoef] = (float)values[i];
    return bikub(s->Size, s->d, s->Grid, s->NodeStride, s->CoefStride, s->Coef);
}

int GenTp2FSpline(tFSpline *s)
{
    if (s == nullptr)
        return -1;
    return bikub(s->Size, s->d, s->Grid, s->NodeStride, s->CoefStride, s->Coef);
}

double GetFSpline(const double *x, const tFSpline *s)
{
    const int d = s->d;
    float t[kMaxDim];
    int node = 0;
    for (int k = 0; k < d; k++) {
        const double *g = s->Grid[k];
        const int n = s->Size[k];
        const double v = x[k];
        int i;
        if (n == 1 || v < g[0]) {
            i = 0;
        } else if (v > g[n - 1]) {
            i = n - 1;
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
    const float *a = s->Coef + (size_t)node * s->nCoef;
    switch (d) {
    case 1:
        return (double)(((a[3] * t[0] + a[2]) * t[0] + a[1]) * t[0] + a[0]);
    case 2: {
        double r = 0;
        for (int e0 = 3; e0 >= 0; e0--) {
            const float *b = a + 4 * e0;
            const float inner = ((b[3] * t[1] + b[2]) * t[1] + b[1]) * t[1] + b[0];
            r = r * t[0] + inner;
        }
        return r;
    }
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
