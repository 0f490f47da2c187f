// LinMapOps.cpp — maps derived from tables or other 1D maps: smooth cubic Hermite resampling with
// derivative and running-integral maps, the sum of two characteristics at equal argument or equal
// value, scaling and shifting.
#include <algorithm>
#include <cmath>
#include <vector>

#include "LinMap.h"
#include "NumAlloc.h"

using namespace vq::num;

namespace {

// Upper bound for the point count the adaptive grid of LM_CreateAequiMaps may choose.
constexpr int kMaxAequiPoints = 1000000;

// Reverses both arrays in place; used to give a decreasing table back in the caller's order.
void reverseTable(float *x, float *y, int n)
{
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        std::swap(x[i], x[j]);
        std::swap(y[i], y[j]);
    }
}

// Tangent slope at the inner table point p.
double tangent(const float *x, const float *y, int p, double tangentFac)
{
    if (tangentFac > 0)
        return tangentFac * (double(y[p + 1]) - y[p - 1]) / (double(x[p + 1]) - x[p - 1]);
    if (x[p - 1] == x[p] && x[p] == x[p + 1])
        return 0;
    const double dxa = double(x[p]) - x[p - 1], dya = double(y[p]) - y[p - 1];
    const double dxb = double(x[p + 1]) - x[p], dyb = double(y[p + 1]) - y[p];
    if (x[p - 1] == x[p])
        return dyb / dxb;
    if (x[p] == x[p + 1])
        return dya / dxa;
    const double la = std::sqrt(dxa * dxa + dya * dya), lb = std::sqrt(dxb * dxb + dyb * dyb);
    return (dya * lb + dyb * la) / (dxa * lb + dxb * la);
}

int createAequiMaps(const float *x, const float *y, int n, int *nOut, int adaptive, tLinMap **valueMap, double scale,
                    double tangentFac, tLinMap **integralMap, tLinMap **deriveMap)
{
    double minSpacing = 1e9;
    int cross = -1;
    for (int i = 0; i + 1 < n; ++i) {
        minSpacing = std::min(minSpacing, double(x[i + 1]) - x[i]);
        if (x[i] <= 0 && 0 < x[i + 1])
            cross = i;
    }
    int N = *nOut;
    const double range = double(x[n - 1]) - x[0];
    // One output point or a table without extent has no step: refused, not divided by zero.
    if (N < 2 || !(range > 0) || N > kMaxAequiPoints)
        return -1;
    double h = range / (N - 1);
    if (adaptive && minSpacing > 0 && h > minSpacing / 2) {
        double want = range / (minSpacing / 2);
        N = want < kMaxAequiPoints ? int(want) : kMaxAequiPoints;
        *nOut = N;
        h = range / (N - 1);
    }

    const size_t count = static_cast<size_t>(N);
    std::vector<float> grid(count), values(count), integral(count), derive(count);
    int k = 0, s = 0;
    double u = 1, y0 = 0, W = 0, F = 0, c3 = 0, c2 = 0, B = 0, G = 0;
    for (int l = 0; l < N; ++l) {
        const float g = float(l * h + x[0]);
        grid[l] = g;
        if (k < n - 1 && x[k] <= g) {
            while (k < n - 1 && x[k] <= g)
                ++k;
            s = k - 1;
            u = double(x[s + 1]) - x[s];
            if (u < 1e-9)
                u = 1;
            y0 = y[s];
            const double y1 = y[s + 1];
            if (s == 0) {
                F = tangent(x, y, 1, tangentFac) * u;
                W = 2 * F - tangent(x, y, 2, tangentFac) * u;
            } else if (s < n - 2) {
                W = tangent(x, y, s, tangentFac) * u;
                F = tangent(x, y, s + 1, tangentFac) * u;
            } else {
                const double prevW = W, prevF = F;
                W = tangent(x, y, s, tangentFac) * u;
                F = prevF - prevW + W;
            }
            c3 = 2 * y0 - 2 * y1 + W + F;
            c2 = 3 * y1 - 3 * y0 - 2 * W - F;
            if (l > 0)
                B = integral[l - 1];
            if (s == cross)
                G = l > 0 ? -integral[l - 1] : 0;
        }
        const double tau = (g - double(x[s])) / u;
        values[l] = float((((c3 * tau + c2) * tau + W) * tau + y0) * scale);
        derive[l] = float(((3 * c3 * tau + 2 * c2) * tau + W) * scale / u);
        const double area = tau * (((c3 / 4 * tau + c2 / 3) * tau + W / 2) * tau + y0) * u;
        integral[l] = float(values[l] > 0 ? B - area : B + area);
    }
    for (float &v : integral)
        v = float(v + G);

    if (valueMap)
        *valueMap = LMInit(grid.data(), values.data(), N, 1);
    if (integralMap)
        *integralMap = LMInit(grid.data(), integral.data(), N, 1);
    if (deriveMap)
        *deriveMap = LMInit(grid.data(), derive.data(), N, 1);
    return 0;
}

// The grid values of two maps merged into one ascending list; equal values are taken once.
template <class GetP, class GetQ> std::vector<float> mergeGrids(int np, int nq, GetP getP, GetQ getQ)
{
    std::vector<float> out;
    int i = 0, j = 0;
    while (i < np || j < nq) {
        const float a = i < np ? getP(i) : 1e10f, b = j < nq ? getQ(j) : 1e10f;
        if (a < b) {
            out.push_back(a);
            ++i;
        } else if (b < a) {
            out.push_back(b);
            ++j;
        } else {
            out.push_back(a);
            ++i;
            ++j;
        }
    }
    return out;
}

} // namespace

extern "C" {

int LM_CreateAequiMaps(float *x, float *y, int n, int *nOut, int adaptive, tLinMap **valueMap, double scale,
                       double tangentFac, tLinMap **integralMap, tLinMap **deriveMap)
{
    if (n < 4 || !x || !y || !nOut)
        return -1;
    const bool reversed = x[0] > x[1];
    if (reversed)
        reverseTable(x, y, n);
    int rv = createAequiMaps(x, y, n, nOut, adaptive, valueMap, scale, tangentFac, integralMap, deriveMap);
    if (reversed)
        reverseTable(x, y, n);
    return rv;
}

tLinMap *LMAddZDim(const tLinMap *p, const tLinMap *q)
{
    if (!p || !q || p->nVec != 1 || q->nVec != 1)
        return nullptr;
    auto gp = [p](int i) { return LMXGetVal(p, i); };
    auto gq = [q](int i) { return LMXGetVal(q, i); };
    std::vector<float> xs = mergeGrids(p->nRows, q->nRows, gp, gq);
    std::vector<float> ys(xs.size());
    for (size_t i = 0; i < xs.size(); ++i)
        ys[i] = float(LMEval(p, xs[i]) + LMEval(q, xs[i]));
    return LMInit(xs.data(), ys.data(), int(xs.size()), 0);
}

tLinMap *LMAddXDim(const tLinMap *p, const tLinMap *q)
{
    if (!p || !q || p->nVec != 1 || q->nVec != 1)
        return nullptr;
    auto gp = [p](int i) { return p->Coeff[i].Val; };
    auto gq = [q](int i) { return q->Coeff[i].Val; };
    std::vector<float> ys = mergeGrids(p->nRows, q->nRows, gp, gq);
    std::vector<float> xs(ys.size());
    for (size_t i = 0; i < ys.size(); ++i)
        xs[i] = float(LMEvalInv(p, ys[i]) + LMEvalInv(q, ys[i]));
    return LMInit(xs.data(), ys.data(), int(ys.size()), 0);
}

void LMAddFac(tLinMap *lm, double fac)
{
    if (!lm)
        return;
    for (int i = 0; i < lm->nCoeff; ++i) {
        lm->Coeff[i].Val = float(lm->Coeff[i].Val * fac);
        lm->Coeff[i].Slope = float(lm->Coeff[i].Slope * fac);
    }
}

void LMAddXOffset(tLinMap **plm, int origin, double offset)
{
    if (!plm || !*plm || offset == 0)
        return;
    tLinMap *lm = *plm;
    if (origin && offset > 0) {
        if (lm->nVec != 1)
            return;
        const int n = lm->nRows + 1;
        std::vector<float> xs(static_cast<size_t>(n)), ys(static_cast<size_t>(n));
        for (int i = 0; i < lm->nRows; ++i) {
            const float xi = LMXGetVal(lm, i);
            xs[i + 1] = float(double(xi) + offset);
            ys[i + 1] = float(LMEval(lm, xi));
        }
        // Keep the old map when the shifted points do not make a map (grid starting below -offset).
        tLinMap *res = LMInit(xs.data(), ys.data(), n, 0);
        if (!res)
            return;
        LMDelete(lm);
        *plm = res;
        return;
    }
    lm->xMin = float(lm->xMin + offset);
    lm->xMax = float(lm->xMax + offset);
    if (lm->InvDx == 0 && lm->x)
        for (int i = 0; i < lm->nRows; ++i)
            lm->x[i] = float(lm->x[i] + offset);
}

} // extern "C"
