// LinMapImpl.h — internal inline segment location of the linear maps and splines, so the per-cycle
// evaluation needs no indirect call.
#pragma once
#include "LinMap.h"
#include "LocateImpl.h"

namespace vq::num {

// Equidistant axis: t = (x - lo) * inv in grid steps; index 0 below the axis (offset t), the last
// index at or beyond it, truncation inside. Out of range and NaN arguments never reach the int cast.
inline int locateEquidistant(double x, double lo, double inv, int last, double *offset)
{
    const double t = (x - lo) * inv;
    int i;
    if (t >= 0 && t < last)
        i = int(t);
    else if (t < 0)
        i = 0;
    else
        i = last < 0 ? 0 : last;
    *offset = t - i;
    return i;
}

// The row of a 1D map for x; x becomes the offset (x units or grid steps, as the axis has it).
inline int lmLocate(const tLinMap *lm, double &x)
{
    if (lm->InvDx != 0)
        return locateEquidistant(x, lm->xMin, lm->InvDx, lm->nRows - 1, &x);
    int row = locateSegmentHinted(lm->x, lm->nRows, float(x), const_cast<int *>(&lm->SegHint));
    x -= lm->x[row];
    return row;
}

} // namespace vq::num
