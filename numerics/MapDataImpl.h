// MapDataImpl.h — internal generic access to both map data container precisions, shared by the
// container module and the map and spline constructors that read containers.
#pragma once
#include "MapData.h"
#include "NumAlloc.h"

namespace vq::num {

template <class MD> struct MDTraits;
template <> struct MDTraits<tMData> {
    using Real = float;
};
template <> struct MDTraits<tMData_d> {
    using Real = double;
};

template <class MD> size_t mdataIndex(const MD *md, int i, int j, int k)
{
    return (size_t(i) + size_t(j) * size_t(md->x1Dim)) * size_t(md->zDim) + size_t(k);
}

template <class Real> Real mdataAxisVal(const Real *values, int count, Real lo, Real inv, int idx)
{
    if (inv != 0)
        return Real(idx) / inv + lo;
    if (values && idx >= 0 && idx < count)
        return values[idx];
    return 0;
}

template <class MD> typename MDTraits<MD>::Real mdataX1(const MD *md, int idx)
{
    return md ? mdataAxisVal(md->x1, md->x1Dim, md->x1Min, md->x1InvDelta, idx) : 0;
}

template <class MD> typename MDTraits<MD>::Real mdataX2(const MD *md, int idx)
{
    return md ? mdataAxisVal(md->x2, md->x2Dim, md->x2Min, md->x2InvDelta, idx) : 0;
}

template <class MD> void mdataDelete(MD *md)
{
    if (!md)
        return;
    freeArray(md->x1);
    freeArray(md->x2);
    freeArray(md->z);
    freeArray(md);
}

// New zeroed container; null when memory runs out or the table would be absurdly large.
template <class MD> MD *mdataNew(int x1Dim, int x2Dim, int zDim)
{
    using Real = typename MDTraits<MD>::Real;
    if (x2Dim <= 0 && x1Dim > 0)
        x2Dim = 1;
    MD *md = allocRecord<MD>();
    if (!md)
        return nullptr;
    md->x1Dim = x1Dim;
    md->x2Dim = x2Dim;
    md->zDim = zDim;
    bool ok = true;
    if (x1Dim > 0)
        ok = ok && (md->x1 = allocArray<Real>(checkedCount(x1Dim))) != nullptr;
    if (x2Dim > 0)
        ok = ok && (md->x2 = allocArray<Real>(checkedCount(x2Dim))) != nullptr;
    if (zDim > 0 && x1Dim > 0 && x2Dim > 0)
        ok = ok && (md->z = allocArray<Real>(checkedCount(x1Dim, x2Dim, zDim))) != nullptr;
    if (!ok) {
        mdataDelete(md);
        return nullptr;
    }
    return md;
}

// True when the x1 values of the container increase strictly (through the axis getter, so an
// equidistant axis counts by its step).
template <class MD> bool mdataX1Increasing(const MD *md)
{
    for (int i = 1; i < md->x1Dim; ++i)
        if (!(mdataX1(md, i) - mdataX1(md, i - 1) > 0))
            return false;
    return true;
}

template <class MD> bool mdataX2Increasing(const MD *md)
{
    for (int j = 1; j < md->x2Dim; ++j)
        if (!(mdataX2(md, j) - mdataX2(md, j - 1) > 0))
            return false;
    return true;
}

} // namespace vq::num
