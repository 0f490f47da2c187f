// MapData.cpp — map data containers in single and double precision, built from one generic
// implementation: creation, axis types, element access, text dump, resizing and shifting.
#include "MapData.h"
#include "MapDataImpl.h"

#include <algorithm>

using namespace vq::num;

namespace {

template <class MD>
void mdataSetArrayAxis(int count, typename MDTraits<MD>::Real *values, typename MDTraits<MD>::Real &lo,
                       typename MDTraits<MD>::Real &hi)
{
    if (values && count > 0) {
        lo = values[0];
        hi = values[count - 1];
    }
}

template <class MD> int mdataSetArrayType(MD *md, int x1Type, int x2Type)
{
    using Real = typename MDTraits<MD>::Real;
    if (!md)
        return 0;
    mdataSetArrayAxis<MD>(md->x1Dim, md->x1, md->x1Min, md->x1Max);
    if (x1Type == 0) {
        md->x1InvDelta = 0;
    } else if (x1Type == 1) {
        Real d = md->x1Max - md->x1Min;
        if (d == 0)
            return 1;
        md->x1InvDelta = Real(1) / (d / Real(md->x1Dim - 1));
    }
    mdataSetArrayAxis<MD>(md->x2Dim, md->x2, md->x2Min, md->x2Max);
    if (x2Type == 0) {
        md->x2InvDelta = 0;
    } else if (x2Type == 1) {
        Real d = md->x2Max - md->x2Min;
        if (d == 0)
            return 1;
        md->x2InvDelta = md->x2Dim == 1 ? Real(1) : Real(1) / (d / Real(md->x2Dim - 1));
    }
    return 0;
}

template <class MD> void mdataSetVal(MD *md, int i, int j, int k, typename MDTraits<MD>::Real val)
{
    if (!md || !md->z || i < 0 || i >= md->x1Dim || j < 0 || j >= md->x2Dim || k < 0 || k >= md->zDim)
        return;
    md->z[mdataIndex(md, i, j, k)] = val;
}

template <class MD> typename MDTraits<MD>::Real mdataGetVal(const MD *md, int i, int j, int k)
{
    if (!md || !md->z || i < 0 || i >= md->x1Dim || j < 0 || j >= md->x2Dim || k < 0 || k >= md->zDim)
        return 0;
    return md->z[mdataIndex(md, i, j, k)];
}

template <class Real> void axisSetVal(Real *values, int count, int idx, Real val)
{
    if (values && idx >= 0 && idx < count)
        values[idx] = val;
}

template <class MD> int mdataPrint(FILE *fp, const MD *md)
{
    auto printAxis = [fp](const char *name, int count, double lo, double inv) {
        if (inv != 0)
            fprintf(fp, "%s = %d %g %g\n", name, count, lo, 1.0 / inv);
        else
            fprintf(fp, "%s = %d\n", name, count);
    };
    printAxis("x1", md->x1Dim, md->x1Min, md->x1InvDelta);
    printAxis("x2", md->x2Dim, md->x2Min, md->x2InvDelta);
    fprintf(fp, "VectorSize = %d\n", md->zDim);
    if (md->x1InvDelta == 0) {
        fputs("x1Values:\n", fp);
        for (int i = 0; i < md->x1Dim; ++i)
            fprintf(fp, "\t%g\n", double(mdataAxisVal(md->x1, md->x1Dim, md->x1Min, md->x1InvDelta, i)));
        fputs("\n", fp);
    }
    if (md->x2InvDelta == 0 && md->x2Dim > 1) {
        fputs("x2Values:\n", fp);
        for (int j = 0; j < md->x2Dim; ++j)
            fprintf(fp, "\t%g\n", double(mdataAxisVal(md->x2, md->x2Dim, md->x2Min, md->x2InvDelta, j)));
        fputs("\n", fp);
    }
    fputs("MData:\n", fp);
    for (int i = 0; i < md->x1Dim; ++i) {
        for (int j = 0; j < md->x2Dim; ++j) {
            for (int k = 0; md->z && k < md->zDim; ++k)
                fprintf(fp, "\t%12g", double(md->z[mdataIndex(md, i, j, k)]));
            fputs("\t\n", fp);
        }
        if (md->x2Dim > 1)
            fputs("\t\n", fp);
    }
    return fputc('\n', fp);
}

template <class MD> void mdataResize(MD **pmd, int dx1, int dx2, int dz)
{
    if (!pmd || !*pmd)
        return;
    MD *old = *pmd;
    const int n1 = old->x1Dim + dx1, n2 = old->x2Dim + dx2, nz = old->zDim + dz;
    MD *md = mdataNew<MD>(n1, n2, nz);
    if (!md)
        return;
    for (int i = 0; md->x1 && i < std::min(old->x1Dim, n1); ++i)
        md->x1[i] = mdataAxisVal(old->x1, old->x1Dim, old->x1Min, old->x1InvDelta, i);
    if (old->x2Dim > 0 && n2 > 0) {
        for (int j = 0; md->x2 && j < std::min(old->x2Dim, n2); ++j)
            md->x2[j] = mdataAxisVal(old->x2, old->x2Dim, old->x2Min, old->x2InvDelta, j);
        if (md->z && old->z) {
            for (int j = 0; j < std::min(old->x2Dim, n2); ++j)
                for (int i = 0; i < std::min(old->x1Dim, n1); ++i)
                    for (int k = 0; k < std::min(old->zDim, nz); ++k)
                        md->z[mdataIndex(md, i, j, k)] = old->z[mdataIndex(old, i, j, k)];
        }
    }
    mdataDelete(old);
    *pmd = md;
}

// Moves the entries 0..count-1 by d places, in the order that reads every source before it is
// overwritten; move(src, dst) copies everything that belongs to one index.
template <class Move> void shiftIndices(int count, int d, Move move)
{
    if (d == 0 || d >= count || -d >= count)
        return;
    if (d > 0) {
        for (int i = count - 1 - d; i >= 0; --i)
            move(i, i + d);
    } else {
        for (int i = -d; i < count; ++i)
            move(i, i + d);
    }
}

template <class MD> void mdataShift(MD *md, int sx1, int sx2, int sz)
{
    if (!md)
        return;
    shiftIndices(md->x1Dim, sx1, [md](int src, int dst) {
        if (md->x1)
            md->x1[dst] = md->x1[src];
        if (md->z)
            for (int j = 0; j < md->x2Dim; ++j)
                for (int k = 0; k < md->zDim; ++k)
                    md->z[mdataIndex(md, dst, j, k)] = md->z[mdataIndex(md, src, j, k)];
    });
    shiftIndices(md->x2Dim, sx2, [md](int src, int dst) {
        if (md->x2)
            md->x2[dst] = md->x2[src];
        if (md->z)
            for (int i = 0; i < md->x1Dim; ++i)
                for (int k = 0; k < md->zDim; ++k)
                    md->z[mdataIndex(md, i, dst, k)] = md->z[mdataIndex(md, i, src, k)];
    });
    if (md->z) {
        for (int j = 0; j < md->x2Dim; ++j)
            for (int i = 0; i < md->x1Dim; ++i)
                shiftIndices(md->zDim, sz, [md, i, j](int src, int dst) {
                    md->z[mdataIndex(md, i, j, dst)] = md->z[mdataIndex(md, i, j, src)];
                });
    }
}

} // namespace

extern "C" {

tMData *MDataNew_f(int x1Dim, int x2Dim, int zDim)
{
    return mdataNew<tMData>(x1Dim, x2Dim, zDim);
}
int MDataSetArrayType_f(tMData *md, int x1Type, int x2Type)
{
    return mdataSetArrayType(md, x1Type, x2Type);
}
void MDataDelete_f(tMData *md)
{
    mdataDelete(md);
}
void MDataSetVal_f(tMData *md, int i, int j, int k, float val)
{
    mdataSetVal(md, i, j, k, val);
}
void MDataX1SetVal_f(tMData *md, int idx, float val)
{
    if (md)
        axisSetVal(md->x1, md->x1Dim, idx, val);
}
void MDataX2SetVal_f(tMData *md, int idx, float val)
{
    if (md)
        axisSetVal(md->x2, md->x2Dim, idx, val);
}
float MDataGetVal_f(const tMData *md, int i, int j, int k)
{
    return mdataGetVal(md, i, j, k);
}
float MDataX1GetVal_f(const tMData *md, int idx)
{
    return mdataX1(md, idx);
}
float MDataX2GetVal_f(const tMData *md, int idx)
{
    return mdataX2(md, idx);
}
int MDataX1GetDim_f(const tMData *md)
{
    return md ? md->x1Dim : 0;
}
int MDataX2GetDim_f(const tMData *md)
{
    return md ? md->x2Dim : 0;
}
int MDataZGetDim_f(const tMData *md)
{
    return md ? md->zDim : 0;
}
int MDataPrint_f(FILE *fp, const tMData *md)
{
    return fp && md ? mdataPrint(fp, md) : EOF;
}
void MDataResize_f(tMData **pmd, int dx1, int dx2, int dz)
{
    mdataResize(pmd, dx1, dx2, dz);
}
void MDataShift_f(tMData *md, int sx1, int sx2, int sz)
{
    mdataShift(md, sx1, sx2, sz);
}

tMData_d *MDataNew_d(int x1Dim, int x2Dim, int zDim)
{
    return mdataNew<tMData_d>(x1Dim, x2Dim, zDim);
}
int MDataSetArrayType_d(tMData_d *md, int x1Type, int x2Type)
{
    return mdataSetArrayType(md, x1Type, x2Type);
}
void MDataDelete_d(tMData_d *md)
{
    mdataDelete(md);
}
void MDataSetVal_d(tMData_d *md, int i, int j, int k, double val)
{
    mdataSetVal(md, i, j, k, val);
}
void MDataX1SetVal_d(tMData_d *md, int idx, double val)
{
    if (md)
        axisSetVal(md->x1, md->x1Dim, idx, val);
}
void MDataX2SetVal_d(tMData_d *md, int idx, double val)
{
    if (md)
        axisSetVal(md->x2, md->x2Dim, idx, val);
}
double MDataGetVal_d(const tMData_d *md, int i, int j, int k)
{
    return mdataGetVal(md, i, j, k);
}
double MDataX1GetVal_d(const tMData_d *md, int idx)
{
    return mdataX1(md, idx);
}
double MDataX2GetVal_d(const tMData_d *md, int idx)
{
    return mdataX2(md, idx);
}
int MDataX1GetDim_d(const tMData_d *md)
{
    return md ? md->x1Dim : 0;
}
int MDataX2GetDim_d(const tMData_d *md)
{
    return md ? md->x2Dim : 0;
}
int MDataZGetDim_d(const tMData_d *md)
{
    return md ? md->zDim : 0;
}
int MDataPrint_d(FILE *fp, const tMData_d *md)
{
    return fp && md ? mdataPrint(fp, md) : EOF;
}
void MDataResize_d(tMData_d **pmd, int dx1, int dx2, int dz)
{
    mdataResize(pmd, dx1, dx2, dz);
}
void MDataShift_d(tMData_d *md, int sx1, int sx2, int sz)
{
    mdataShift(md, sx1, sx2, sz);
}

} // extern "C"
