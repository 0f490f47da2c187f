// NumAlloc.h — internal helpers of the numerics library: zeroed arrays for the C records whose
// owned arrays are released by their _Delete functions, and element counts checked for overflow.
#pragma once
#include "VQMem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vq::num {

// Largest element count any map, spline or container array may have; keeps counts that come from
// files or keys from asking for absurd amounts of memory.
constexpr size_t kMaxElements = size_t(1) << 28;

// a * b * c when every factor is >= 0 and the product stays within kMaxElements, else SIZE_MAX.
inline size_t checkedCount(long long a, long long b = 1, long long c = 1)
{
    if (a < 0 || b < 0 || c < 0)
        return SIZE_MAX;
    unsigned long long ab = 0, abc = 0;
    if (__builtin_mul_overflow((unsigned long long)a, (unsigned long long)b, &ab) ||
        __builtin_mul_overflow(ab, (unsigned long long)c, &abc) || abc > kMaxElements)
        return SIZE_MAX;
    return size_t(abc);
}

// Zeroed array of n elements (null for n == 0 or when memory runs out); release with freeArray.
template <class T> T *allocArray(size_t n)
{
    if (n == 0 || n > kMaxElements)
        return nullptr;
    return static_cast<T *>(VQ_TryCalloc(n, sizeof(T)));
}

template <class T> T *dupArray(const T *src, size_t n)
{
    T *dst = allocArray<T>(n);
    if (dst && src)
        std::memcpy(dst, src, n * sizeof(T));
    return dst;
}

template <class T> T *allocRecord()
{
    return static_cast<T *>(VQ_TryCalloc(1, sizeof(T)));
}

inline void freeArray(void *p)
{
    std::free(p);
}

} // namespace vq::num
