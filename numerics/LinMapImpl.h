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
    const float *xs = lm->x;
    const float xf = float(x);
    // The common case first: x still inside the hinted segment (a subset of what segmentHolds
    // accepts, so the answer is the search's); anything else takes the full hinted search.
    int row = __atomic_load_n(&lm->SegHint, __ATOMIC_RELAXED);
    if (!(row >= 0 && row < lm->nRows - 1 && (row == 0 || xs[row] < xf) && xf < xs[row + 1]))
        row = locateSegmentHinted(xs, lm->nRows, xf, const_cast<int *>(&lm->SegHint));
    x -= xs[row];
    return row;
}

} // namespace vq::num
