// LinMap.cpp — construction, evaluation, inversion, copying and linear resampling of 1D linear maps,
// and the binary 1D map file.
#include "LinMap.h"

#include <cmath>
#include <vector>

#include "BinIO.h"
#include "LinMapImpl.h"
#include "LocateImpl.h"
#include "MapDataImpl.h"

using namespace vq::num;

namespace {

constexpr int kLinMapKind = 2;
constexpr size_t kLinMapHeaderSize = 40;

bool nonDecreasing(const float *x, int n)
{
    for (int i = 0; i + 1 < n; ++i)
        if (!(x[i] <= x[i + 1]))
            return false;
    return true;
}

tLinMap *lmAlloc(int rows, int nVec, bool withX)
{
    tLinMap *lm = allocRecord<tLinMap>();
    if (!lm)
        return nullptr;
    lm->Kind = kLinMapKind;
    lm->nRows = rows;
    lm->nVec = nVec;
    lm->nCoeff = rows * nVec;
    lm->Coeff = allocArray<tLMCoeff>(checkedCount(rows, nVec));
    if (withX)
        lm->x = allocArray<float>(checkedCount(rows));
    if (!lm->Coeff || (withX && !lm->x)) {
        LMDelete(lm);
        return nullptr;
    }
    return lm;
}

// Sets the axis fields of a map over x[0..n-1]; false for an equidistant axis of zero range.
bool lmSetAxis(tLinMap *lm, const float *x, int n, bool aequi)
{
    lm->xMin = x[0];
    lm->xMax = x[n - 1];
    if (aequi) {
        if (!(lm->xMax > lm->xMin))
            return false;
        lm->InvDx = float(n - 1) / (lm->xMax - lm->xMin);
        if (!std::isfinite(lm->InvDx))
            return false;
        lm->GetCoeff = LMGetCoeffx1DeltaConst;
    } else {
        lm->InvDx = 0;
        lm->GetCoeff = LMGetCoeffx1;
    }
    return true;
}

// A map over the points x[0..n-1] (ascending) with rows rows, the first rows x values kept for an
// explicit axis; the caller fills the coefficients.
tLinMap *lmOverAxis(const float *x, int n, int rows, int nVec, bool aequi)
{
    if (!nonDecreasing(x, n))
        return nullptr;
    tLinMap *lm = lmAlloc(rows, nVec, !aequi);
    if (!lm)
        return nullptr;
    if (!lmSetAxis(lm, x, n, aequi)) {
        LMDelete(lm);
        return nullptr;
    }
    if (!aequi)
        std::memcpy(lm->x, x, sizeof(float) * size_t(rows));
    return lm;
}

// Slope of the segment from point i to point i + 1 of component k.
float segmentSlope(const float *x, const float *y, int i, int stride, int k, bool aequi)
{
    float dy = y[(i + 1) * stride + k] - y[i * stride + k];
    if (aequi)
        return dy;
    float dx = x[i + 1] - x[i];
    return dx == 0 ? 0.0f : dy / dx;
}

// A constant map over [x0, x0 + 1] with rows rows of (y[k], 0).
tLinMap *lmConstant(float x0, const float *y, int rows, int nVec)
{
    if (!std::isfinite(x0))
        return nullptr;
    tLinMap *lm = lmAlloc(rows, nVec, false);
    if (!lm)
        return nullptr;
    lm->xMin = x0;
    lm->xMax = x0 + 1;
    lm->InvDx = 1;
    lm->GetCoeff = LMGetCoeffx1DeltaConst;
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < nVec; ++k)
            lm->Coeff[r * nVec + k] = {y[k], 0.0f};
    return lm;
}

} // namespace

extern "C" {

tLinMap *LMInit(const float *x, const float *y, int n, int aequi)
{
    if (n <= 0 || !x || !y)
        return nullptr;
    if (n == 1)
        return lmConstant(x[0], y, 2, 1);
    const bool eq = aequi == 1;
    tLinMap *lm = lmOverAxis(x, n, n, 1, eq);
    if (!lm)
        return nullptr;
    for (int i = 0; i < n; ++i)
        lm->Coeff[i] = {y[i], segmentSlope(x, y, i < n - 1 ? i : n - 2, 1, 0, eq)};
    return lm;
}

tLinMap *LMVInit(const float *x, int n, const float *y, int nVec, int aequi)
{
    if (n <= 0 || nVec <= 0 || !x || !y)
        return nullptr;
    if (n == 1)
        return lmConstant(x[0], y, 1, nVec);
    const bool eq = aequi == 1;
    const int rows = n - 1;
    tLinMap *lm = lmOverAxis(x, n, rows, nVec, eq);
    if (!lm)
        return nullptr;
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k < nVec; ++k)
            lm->Coeff[i * nVec + k] = {y[i * nVec + k], segmentSlope(x, y, i, nVec, k, eq)};
    return lm;
}

tLinMap *LMInitMD(const tMData *md, int aequi)
{
    if (!md || !md->x1 || !md->z || md->x1Dim <= 0 || !mdataX1Increasing(md))
        return nullptr;
    if (md->zDim == 1)
        return LMInit(md->x1, md->z, md->x1Dim, aequi);
    if (md->zDim >= 2)
        return LMVInit(md->x1, md->x1Dim, md->z, md->zDim, aequi);
    return nullptr;
}

tLinMap *LMCopy(const tLinMap *lm)
{
    if (!lm)
        return nullptr;
    tLinMap *cp = allocRecord<tLinMap>();
    if (!cp)
        return nullptr;
    *cp = *lm;
    cp->x = lm->x ? dupArray(lm->x, size_t(lm->nRows)) : nullptr;
    cp->Coeff = lm->Coeff ? dupArray(lm->Coeff, size_t(lm->nCoeff)) : nullptr;
    if ((lm->x && !cp->x) || (lm->Coeff && !cp->Coeff)) {
        LMDelete(cp);
        return nullptr;
    }
    return cp;
}

void LMDelete(tLinMap *lm)
{
    if (!lm)
        return;
    freeArray(lm->x);
    freeArray(lm->Coeff);
    freeArray(lm);
}

int LMGetCoeffx1DeltaConst(const tLinMap *lm, double *x)
{
    return locateEquidistant(*x, lm->xMin, lm->InvDx, lm->nRows - 1, x);
}

int LMGetCoeffx1(const tLinMap *lm, double *x)
{
    return lmLocate(lm, *x);
}

double LMEval(const tLinMap *lm, double x)
{
    int row = lmLocate(lm, x);
    const tLMCoeff &c = lm->Coeff[row];
    return double(c.Slope) * x + double(c.Val);
}

void LMVEval(const tLinMap *lm, double *out, double x)
{
    int row = lmLocate(lm, x);
    const tLMCoeff *c = lm->Coeff + size_t(row) * size_t(lm->nVec);
    for (int k = 0; k < lm->nVec; ++k)
        out[k] = double(c[k].Slope) * x + double(c[k].Val);
}

double LMEvalDerive(const tLinMap *lm, double x)
{
    int row = lmLocate(lm, x);
    float slope = lm->Coeff[row].Slope;
    return lm->InvDx != 0 ? double(slope * lm->InvDx) : double(slope);
}

void LMVEvalDerive(const tLinMap *lm, double *out, double x)
{
    int row = lmLocate(lm, x);
    const tLMCoeff *c = lm->Coeff + size_t(row) * size_t(lm->nVec);
    for (int k = 0; k < lm->nVec; ++k)
        out[k] = lm->InvDx != 0 ? double(c[k].Slope * lm->InvDx) : double(c[k].Slope);
}

double LMEvalInv(const tLinMap *lm, double y)
{
    const int last = lm->nRows - 1, stride = lm->nVec;
    auto val = [lm, stride](int r) { return double(lm->Coeff[size_t(r) * stride].Val); };
    int r = 0;
    if (y <= val(0)) {
        r = 0;
    } else if (y >= val(last)) {
        r = last;
    } else {
        while (r < last - 1 && !(val(r) <= y && y <= val(r + 1)))
            ++r;
    }
    double d = (y - val(r)) / double(lm->Coeff[size_t(r) * stride].Slope);
    if (lm->InvDx != 0)
        return (d + r) / double(lm->InvDx) + double(lm->xMin);
    return double(lm->x[r]) + d;
}

float LMXGetVal(const tLinMap *lm, int idx)
{
    if (!lm)
        return 0;
    if (lm->InvDx != 0)
        return float(idx) / lm->InvDx + lm->xMin;
    if (lm->x && idx >= 0 && idx < lm->nRows)
        return lm->x[idx];
    return 0;
}

int LMXGetDim(const tLinMap *lm)
{
    return lm ? lm->nRows : 0;
}
int LMZGetDim(const tLinMap *lm)
{
    return lm ? lm->nVec : 0;
}

tLinMap *LMResizeAequi(const tLinMap *lm, int n)
{
    // One point has no step; such a resampling is refused rather than divided by zero.
    if (!lm || n < 2)
        return nullptr;
    tMData *md = MDataNew_f(n, 1, lm->nVec);
    if (!md)
        return nullptr;
    const float step = (lm->xMax - lm->xMin) / float(n - 1);
    std::vector<double> v(static_cast<size_t>(lm->nVec));
    for (int i = 0; i < n; ++i) {
        float xi = float(i) * step + lm->xMin;
        md->x1[i] = xi;
        if (lm->nVec == 1) {
            md->z[i] = float(LMEval(lm, xi));
        } else {
            LMVEval(lm, v.data(), xi);
            for (int k = 0; k < lm->nVec; ++k)
                md->z[size_t(i) * lm->nVec + k] = float(v[k]);
        }
    }
    tLinMap *res = LMInitMD(md, 1);
    MDataDelete_f(md);
    return res;
}

tLinMap *LMCreateAequi(const tMData *md, int n)
{
    tLinMap *lm = LMInitMD(md, 0);
    if (!lm)
        return nullptr;
    tLinMap *res = LMResizeAequi(lm, n);
    LMDelete(lm);
    return res;
}

int LMWrite(FILE *fp, const tLinMap *lm)
{
    if (!fp || !lm)
        return -1;
    unsigned char head[kLinMapHeaderSize] = {};
    putField<int32_t>(head, 0, lm->Kind);
    putField<float>(head, 4, lm->xMin);
    putField<float>(head, 8, lm->xMax);
    putField<float>(head, 12, lm->InvDx);
    putField<int32_t>(head, 16, lm->nRows);
    putField<int32_t>(head, 20, lm->nVec);
    putField<int32_t>(head, 28, lm->nCoeff);
    if (!writeBytes(fp, head, sizeof head))
        return 0;
    if (lm->InvDx == 0 && lm->x && !writeBytes(fp, lm->x, sizeof(float) * size_t(lm->nRows)))
        return 0;
    return int(std::fwrite(lm->Coeff, sizeof(tLMCoeff), size_t(lm->nCoeff), fp));
}

tLinMap *LMRead(FILE *fp)
{
    unsigned char head[kLinMapHeaderSize];
    const int order = readHeader(fp, head, sizeof head, kLinMapKind);
    if (order < 0)
        return nullptr;
    HeaderReader h(head, sizeof head, order == 1);
    const float xMin = h.get<float>(4), xMax = h.get<float>(8), inv = h.get<float>(12);
    const int rows = h.get<int32_t>(16), nVec = h.get<int32_t>(20), nCoeff = h.get<int32_t>(28);
    const size_t count = checkedCount(rows, nVec);
    if (rows < 1 || nVec < 1 || count == SIZE_MAX || size_t(nCoeff) != count || !std::isfinite(xMin) ||
        !std::isfinite(xMax) || !std::isfinite(inv) || inv < 0)
        return nullptr;

    std::vector<float> xs, coeff;
    if (inv == 0 && (!readNumbers(fp, size_t(rows), order == 1, xs) || !nonDecreasing(xs.data(), rows)))
        return nullptr;
    if (!readNumbers(fp, 2 * count, order == 1, coeff))
        return nullptr;

    tLinMap *lm = lmAlloc(rows, nVec, inv == 0);
    if (!lm)
        return nullptr;
    lm->xMin = xMin;
    lm->xMax = xMax;
    lm->InvDx = inv;
    lm->GetCoeff = inv == 0 ? LMGetCoeffx1 : LMGetCoeffx1DeltaConst;
    if (inv == 0)
        std::memcpy(lm->x, xs.data(), sizeof(float) * xs.size());
    std::memcpy(lm->Coeff, coeff.data(), sizeof(float) * coeff.size());
    return lm;
}

} // extern "C"
