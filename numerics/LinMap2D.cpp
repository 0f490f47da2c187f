// LinMap2D.cpp — construction, bilinear evaluation with held borders, equidistant resampling and the
// binary file of 2D linear maps. Each axis is evaluated on its own (equidistant by direct index,
// explicit by segment search), so maps with one equidistant and one explicit axis work as well.
#include "LinMap2D.h"

#include <cmath>
#include <vector>

#include "BinIO.h"
#include "LinMapImpl.h"
#include "MapDataImpl.h"

using namespace vq::num;

namespace {

constexpr int kLinMap2DKind = 2;

// Where an argument lies on one axis: interpolate between index and index + 1 with fraction f
// (in grid steps), or hold the grid value at index (before the first or at/after the last point).
struct AxisPos {
    int index;
    double f;
    bool inside;
};

inline AxisPos axisPos(double x, float lo, float inv, const float *values, int count, const int *hint)
{
    if (inv > 0) {
        // locateEquidistant's cases with the inside test folded in: inside exactly when
        // 0 <= t < last; held at index 0 below the axis and at the last index beyond it (or for NaN).
        const double t = (x - lo) * inv;
        const int last = count - 1;
        if (t >= 0 && t < last) {
            const int i = int(t);
            return {i, t - i, true};
        }
        return {t < 0 || last < 0 ? 0 : last, 0.0, false};
    }
    AxisPos p;
    p.index = locateSegmentHinted(values, count, float(x), const_cast<int *>(hint));
    const double off = x - double(values[p.index]);
    p.inside = off >= 0 && p.index < count - 1;
    // A repeated axis value (zero spacing) gives the first of the equal grid values.
    float spacing = p.inside ? values[p.index + 1] - values[p.index] : 0.0f;
    p.f = spacing > 0 ? off / double(spacing) : 0.0;
    return p;
}

inline AxisPos axis1(const tLinMap2D *lm, double x)
{
    return axisPos(x, lm->x1Min, lm->x1InvDx, lm->x1, lm->nx1, &lm->x1Hint);
}

inline AxisPos axis2(const tLinMap2D *lm, double x)
{
    return axisPos(x, lm->x2Min, lm->x2InvDx, lm->x2, lm->nx2, &lm->x2Hint);
}

// Bilinear value of one table; value differences in single precision, the rest in double.
inline double evalTable(const float *z, int nx1, const AxisPos &a, const AxisPos &b)
{
    auto at = [z, nx1](int i, int j) { return z[size_t(i) + size_t(j) * size_t(nx1)]; };
    auto alongX1 = [&](int j) {
        float z0 = at(a.index, j);
        if (!a.inside)
            return double(z0);
        return double(z0) + double(at(a.index + 1, j) - z0) * a.f;
    };
    if (!b.inside)
        return alongX1(b.index);
    if (!a.inside) {
        float z0 = at(a.index, b.index);
        return double(z0) + double(at(a.index, b.index + 1) - z0) * b.f;
    }
    double p = alongX1(b.index), q = alongX1(b.index + 1);
    return p + (q - p) * b.f;
}

bool nonDecreasing(const float *x, int n)
{
    for (int i = 0; i + 1 < n; ++i)
        if (!(x[i] <= x[i + 1]))
            return false;
    return true;
}

// Sets one axis of a new map; false for a flat axis or an unusable step.
bool setAxis(const std::vector<float> &values, bool aequi, float &lo, float &hi, float &inv, float *&arr)
{
    const int n = int(values.size());
    lo = values.front();
    hi = values.back();
    if (!(lo < hi))
        return false;
    if (aequi) {
        inv = float(n - 1) / (hi - lo);
        return std::isfinite(inv) && inv > 0;
    }
    inv = 0;
    arr = dupArray(values.data(), values.size());
    return arr != nullptr;
}

} // namespace

extern "C" {

tLinMap2D *LM2DInit(const float *x1, int nx1, const float *x2, int nx2, const float *z, int x1Aequi, int x2Aequi)
{
    if (nx1 <= 0 || nx2 <= 0 || !x1 || !x2 || !z)
        return nullptr;
    if (!nonDecreasing(x1, nx1) || !nonDecreasing(x2, nx2))
        return nullptr;
    if (checkedCount(nx1 == 1 ? 2 : nx1, nx2 == 1 ? 2 : nx2) == SIZE_MAX)
        return nullptr;

    // A single point is widened to the two points x0 and x0 + 1 with the same values.
    std::vector<float> a1(x1, x1 + nx1), a2(x2, x2 + nx2);
    bool eq1 = x1Aequi == 1, eq2 = x2Aequi == 1;
    if (nx1 == 1) {
        a1.push_back(x1[0] + 1);
        eq1 = true;
    }
    if (nx2 == 1) {
        a2.push_back(x2[0] + 1);
        eq2 = true;
    }
    const int n1 = int(a1.size()), n2 = int(a2.size());

    tLinMap2D *lm = allocRecord<tLinMap2D>();
    if (!lm)
        return nullptr;
    lm->Kind = kLinMap2DKind;
    lm->nx1 = n1;
    lm->nx2 = n2;
    lm->nVec = 1;
    lm->LayerSize = n1 * n2;
    if (!setAxis(a1, eq1, lm->x1Min, lm->x1Max, lm->x1InvDx, lm->x1) ||
        !setAxis(a2, eq2, lm->x2Min, lm->x2Max, lm->x2InvDx, lm->x2) ||
        !(lm->z = allocArray<float>(size_t(lm->LayerSize)))) {
        LM2DDelete(lm);
        return nullptr;
    }
    for (int j = 0; j < n2; ++j)
        for (int i = 0; i < n1; ++i)
            lm->z[i + size_t(j) * n1] = z[std::min(i, nx1 - 1) + size_t(std::min(j, nx2 - 1)) * nx1];
    lm->GetCoeffx1 = eq1 ? LM2DGetCoeffx1DeltaConst : LM2DGetCoeffx1;
    lm->GetCoeffx2 = eq2 ? LM2DGetCoeffx2DeltaConst : LM2DGetCoeffx2;
    return lm;
}

tLinMap2D *LM2DInitMD(const tMData *md, int x1Aequi, int x2Aequi)
{
    if (!md || !md->x1 || !md->x2 || !md->z || md->zDim < 1 || !mdataX1Increasing(md) || !mdataX2Increasing(md))
        return nullptr;
    if (md->zDim == 1)
        return LM2DInit(md->x1, md->x1Dim, md->x2, md->x2Dim, md->z, x1Aequi, x2Aequi);

    const int m = md->zDim;
    const size_t points = size_t(md->x1Dim) * size_t(md->x2Dim);
    std::vector<float> layer(points);
    tLinMap2D *res = nullptr;
    for (int k = 0; k < m; ++k) {
        for (size_t p = 0; p < points; ++p)
            layer[p] = md->z[p * size_t(m) + size_t(k)];
        tLinMap2D *lm = LM2DInit(md->x1, md->x1Dim, md->x2, md->x2Dim, layer.data(), x1Aequi, x2Aequi);
        if (!lm) {
            LM2DDelete(res);
            return nullptr;
        }
        if (k == 0) {
            res = lm;
            res->nVec = m;
            res->Layers = allocArray<float>(checkedCount(m, res->LayerSize));
            if (!res->Layers) {
                LM2DDelete(res);
                return nullptr;
            }
            std::memcpy(res->Layers, res->z, sizeof(float) * size_t(res->LayerSize));
            freeArray(res->z);
            res->z = nullptr;
        } else {
            std::memcpy(res->Layers + size_t(k) * size_t(res->LayerSize), lm->z,
                        sizeof(float) * size_t(res->LayerSize));
            LM2DDelete(lm);
        }
    }
    return res;
}

void LM2DDelete(tLinMap2D *lm)
{
    if (!lm)
        return;
    freeArray(lm->x1);
    freeArray(lm->x2);
    freeArray(lm->z);
    freeArray(lm->Layers);
    freeArray(lm);
}

double LM2DEval(const tLinMap2D *lm, double x1, double x2)
{
    const float *z = lm->z ? lm->z : lm->Layers;
    return evalTable(z, lm->nx1, axis1(lm, x1), axis2(lm, x2));
}

double LMV2DEval(const tLinMap2D *lm, double *out, double x1, double x2)
{
    const AxisPos a = axis1(lm, x1), b = axis2(lm, x2);
    if (!lm->Layers)
        return out[0] = evalTable(lm->z, lm->nx1, a, b);
    for (int k = 0; k < lm->nVec; ++k)
        out[k] = evalTable(lm->Layers + size_t(k) * size_t(lm->LayerSize), lm->nx1, a, b);
    return out[lm->nVec - 1];
}

tLinMap2D *LM2DCreateAequi(const tMData *md, int nx1, int nx2)
{
    // A one-point axis has no step; such a resampling is refused rather than divided by zero.
    if (nx1 < 2 || nx2 < 2)
        return nullptr;
    tLinMap2D *p = LM2DInitMD(md, 0, 0);
    if (!p)
        return nullptr;
    const int m = md->zDim;
    tMData *res = MDataNew_f(nx1, nx2, m);
    if (!res) {
        LM2DDelete(p);
        return nullptr;
    }
    const float step1 = (p->x1Max - p->x1Min) / float(nx1 - 1);
    const float step2 = (p->x2Max - p->x2Min) / float(nx2 - 1);
    std::vector<double> v(static_cast<size_t>(m));
    for (int i = 0; i < nx1; ++i)
        res->x1[i] = float(i) * step1 + p->x1Min;
    for (int j = 0; j < nx2; ++j)
        res->x2[j] = float(j) * step2 + p->x2Min;
    for (int j = 0; j < nx2; ++j) {
        for (int i = 0; i < nx1; ++i) {
            LMV2DEval(p, v.data(), res->x1[i], res->x2[j]);
            for (int k = 0; k < m; ++k)
                res->z[mdataIndex(res, i, j, k)] = float(v[k]);
        }
    }
    LM2DDelete(p);
    tLinMap2D *lm = LM2DInitMD(res, 1, 1);
    MDataDelete_f(res);
    return lm;
}

float LM2DX1GetVal(const tLinMap2D *lm, int idx)
{
    return lm ? mdataAxisVal(lm->x1, lm->nx1, lm->x1Min, lm->x1InvDx, idx) : 0.0f;
}

float LM2DX2GetVal(const tLinMap2D *lm, int idx)
{
    return lm ? mdataAxisVal(lm->x2, lm->nx2, lm->x2Min, lm->x2InvDx, idx) : 0.0f;
}

int LM2DX1GetDim(const tLinMap2D *lm)
{
    return lm ? lm->nx1 : 0;
}
int LM2DX2GetDim(const tLinMap2D *lm)
{
    return lm ? lm->nx2 : 0;
}
int LM2DZGetDim(const tLinMap2D *lm)
{
    return lm ? lm->nVec : 0;
}

int LM2DGetCoeffx1DeltaConst(const tLinMap2D *lm, double *x)
{
    return locateEquidistant(*x, lm->x1Min, lm->x1InvDx, lm->nx1 - 1, x);
}

int LM2DGetCoeffx2DeltaConst(const tLinMap2D *lm, double *x)
{
    return locateEquidistant(*x, lm->x2Min, lm->x2InvDx, lm->nx2 - 1, x);
}

int LM2DGetCoeffx1(const tLinMap2D *lm, double *x)
{
    int i = locateSegment(lm->x1, lm->nx1, float(*x));
    *x -= lm->x1[i];
    return i;
}

int LM2DGetCoeffx2(const tLinMap2D *lm, double *x)
{
    int j = locateSegment(lm->x2, lm->nx2, float(*x));
    *x -= lm->x2[j];
    return j;
}

int LM2DWrite(FILE *fp, const tLinMap2D *lm)
{
    if (!fp || !lm)
        return -1;
    unsigned char head[64] = {};
    putField<int32_t>(head, 0, 1);
    putField<float>(head, 4, lm->x1Min);
    putField<float>(head, 8, lm->x1Max);
    putField<float>(head, 12, lm->x2Min);
    putField<float>(head, 16, lm->x2Max);
    putField<float>(head, 20, lm->x1InvDx);
    putField<float>(head, 24, lm->x2InvDx);
    putField<int32_t>(head, 28, lm->nx1);
    putField<int32_t>(head, 32, lm->nx2);
    putField<int32_t>(head, 36, lm->nVec);
    putField<int32_t>(head, 48, 4 * lm->LayerSize);
    if (!writeBytes(fp, head, sizeof head))
        return 0;
    if (lm->x1InvDx == 0 && !writeBytes(fp, lm->x1, sizeof(float) * size_t(lm->nx1)))
        return 0;
    if (lm->x2InvDx == 0 && !writeBytes(fp, lm->x2, sizeof(float) * size_t(lm->nx2)))
        return 0;
    const float *table = lm->Layers ? lm->Layers : lm->z;
    const size_t n = size_t(lm->LayerSize) * size_t(lm->Layers ? lm->nVec : 1);
    return int(std::fwrite(table, sizeof(float), n, fp));
}

tLinMap2D *LM2DRead(FILE *fp)
{
    if (!fp)
        return nullptr;
    unsigned char head[72] = {};
    if (!readBytes(fp, head, 4))
        return nullptr;
    int32_t word;
    std::memcpy(&word, head, 4);
    int order = detectOrder(word, 1), format = 1;
    if (order < 0) {
        order = detectOrder(word, 2);
        format = 2;
    }
    if (order < 0)
        return nullptr;
    const size_t headSize = format == 1 ? 64 : 72;
    if (!readBytes(fp, head + 4, headSize - 4))
        return nullptr;
    const bool swap = order == 1;
    HeaderReader h(head, headSize, swap);
    const float lim[4] = {h.get<float>(4), h.get<float>(8), h.get<float>(12), h.get<float>(16)};
    const float inv1 = h.get<float>(20), inv2 = h.get<float>(24);
    const int nx1 = h.get<int32_t>(28), nx2 = h.get<int32_t>(32), nVec = h.get<int32_t>(36);
    const int storedLayer = h.get<int32_t>(48);
    const size_t layer = checkedCount(nx1, nx2), total = checkedCount(nx1, nx2, nVec);
    if (nx1 < 1 || nx2 < 1 || nVec < 1 || total == SIZE_MAX)
        return nullptr;
    if (size_t(storedLayer) != (format == 1 ? 4 * layer : layer) || storedLayer < 0)
        return nullptr;
    for (float v : lim)
        if (!std::isfinite(v))
            return nullptr;
    if (!std::isfinite(inv1) || !std::isfinite(inv2) || inv1 < 0 || inv2 < 0)
        return nullptr;

    std::vector<float> v1, v2, table;
    if (inv1 == 0 && (!readNumbers(fp, size_t(nx1), swap, v1) || !nonDecreasing(v1.data(), nx1)))
        return nullptr;
    if (inv2 == 0 && (!readNumbers(fp, size_t(nx2), swap, v2) || !nonDecreasing(v2.data(), nx2)))
        return nullptr;
    if (!readNumbers(fp, total, swap, table))
        return nullptr;

    tLinMap2D *lm = allocRecord<tLinMap2D>();
    if (!lm)
        return nullptr;
    lm->Kind = format;
    lm->x1Min = lim[0];
    lm->x1Max = lim[1];
    lm->x2Min = lim[2];
    lm->x2Max = lim[3];
    lm->x1InvDx = inv1;
    lm->x2InvDx = inv2;
    lm->nx1 = nx1;
    lm->nx2 = nx2;
    lm->nVec = nVec;
    lm->LayerSize = int(layer);
    lm->GetCoeffx1 = inv1 == 0 ? LM2DGetCoeffx1 : LM2DGetCoeffx1DeltaConst;
    lm->GetCoeffx2 = inv2 == 0 ? LM2DGetCoeffx2 : LM2DGetCoeffx2DeltaConst;
    bool ok = true;
    if (inv1 == 0)
        ok = ok && (lm->x1 = dupArray(v1.data(), v1.size()));
    if (inv2 == 0)
        ok = ok && (lm->x2 = dupArray(v2.data(), v2.size()));
    if (nVec == 1)
        ok = ok && (lm->z = dupArray(table.data(), table.size()));
    else
        ok = ok && (lm->Layers = dupArray(table.data(), table.size()));
    if (!ok) {
        LM2DDelete(lm);
        return nullptr;
    }
    return lm;
}

} // extern "C"
