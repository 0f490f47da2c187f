// LocateImpl.h — internal segment search shared by every explicit-axis map and spline: the plain
// binary search and a variant that first tries the segment found by the previous call.
#pragma once

namespace vq::num {

// Largest k with values[k] <= x (0 below the first value), then the segment that ends at x when x
// equals values[k]. Comparisons run in the axis's own precision.
template <class Real> inline int locateSegment(const Real *values, int count, Real x)
{
    if (count <= 0)
        return 0;
    int lo = 0, hi = count - 1;
    while (lo != hi) {
        int mid = (lo + hi + 1) / 2;
        if (values[mid] > x)
            hi = mid - 1;
        else
            lo = mid;
    }
    int m = values[lo] < x ? lo + 1 : lo;
    return m >= 1 ? m - 1 : 0;
}

// True when locateSegment(values, count, x) would give r; needs an ascending axis.
template <class Real> inline bool segmentHolds(const Real *values, int count, Real x, int r)
{
    if (r < 0 || r >= count)
        return false;
    if (r == count - 1)
        return count == 1 || x > values[r];
    if (r > 0 && !(values[r] < x))
        return false;
    if (x < values[r + 1])
        return true;
    return x == values[r + 1] && (r + 2 >= count || values[r + 2] > x);
}

// The segment search with a per-object hint of the last result. The hint is read and written with
// relaxed atomics: several threads may evaluate one map, and a stale hint only costs a search.
template <class Real> inline int locateSegmentHinted(const Real *values, int count, Real x, int *hint)
{
    int r = __atomic_load_n(hint, __ATOMIC_RELAXED);
    if (segmentHolds(values, count, x, r))
        return r;
    r = locateSegment(values, count, x);
    __atomic_store_n(hint, r, __ATOMIC_RELAXED);
    return r;
}

} // namespace vq::num
