// DrvUtilsPriv.h — the free-memory probe's trial allocator, replaceable so that the tests can show
// the low-memory paths on a machine with plenty of memory.
#pragma once

#include <cstddef>

namespace drvlib {
extern void *(*probeAlloc)(size_t bytes); // std::malloc unless a test replaced it
}

#include "DrvUtils.h"

#include <climits>
#include <cstdint>

namespace drvlib {

// A work array of the counted allocator, given back when the scope ends. Empty (null) when the
// element count is not positive, too large for the allocator's int sizes, or memory ran out.
template <class T> class CountedArray {
public:
    explicit CountedArray(int count)
    {
        if (count > 0 && (int64_t)count * (int64_t)sizeof(T) <= INT_MAX) {
            bytes_ = count * (int)sizeof(T);
            data_ = static_cast<T *>(KVTDrv_malloc(bytes_));
            if (data_ == nullptr)
                bytes_ = 0;
        }
    }
    ~CountedArray()
    {
        if (data_ != nullptr)
            KVTDrv_free(bytes_, data_);
    }
    CountedArray(const CountedArray &) = delete;
    CountedArray &operator=(const CountedArray &) = delete;

    explicit operator bool() const { return data_ != nullptr; }
    T *get() const { return data_; }
    T &operator[](int i) const { return data_[i]; }
    // Hands the block over to an owner that frees it with KVTDrv_free(count * sizeof(T)).
    T *release()
    {
        T *p = data_;
        data_ = nullptr;
        bytes_ = 0;
        return p;
    }

private:
    T *data_ = nullptr;
    int bytes_ = 0;
};

} // namespace drvlib

namespace drvlib {

// The cubic through (x0, y0) … (x3, y3) at x in Lagrange form: four independent divisions instead
// of a chain of six. Inline so that the history look-up reads its ring entries in place.
inline double cubicThrough4(double x0, double x1, double x2, double x3, double y0, double y1, double y2, double y3,
                            double x)
{
    const double a = x - x0, b = x - x1, c = x - x2, d = x - x3;
    const double d01 = x0 - x1, d02 = x0 - x2, d03 = x0 - x3;
    const double d12 = x1 - x2, d13 = x1 - x3, d23 = x2 - x3;
    return y0 * (b * c * d) / (d01 * d02 * d03) - y1 * (a * c * d) / (d01 * d12 * d13) +
           y2 * (a * b * d) / (d02 * d12 * d23) - y3 * (a * b * c) / (d03 * d13 * d23);
}

} // namespace drvlib
