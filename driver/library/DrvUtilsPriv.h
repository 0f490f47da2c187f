// DrvUtilsPriv.h — the free-memory probe's trial allocator, replaceable so that the tests can show
// the low-memory paths on a machine with plenty of memory.
#pragma once

#include <cstddef>

namespace drvlib {
extern void *(*probeAlloc)(size_t bytes);   // std::malloc unless a test replaced it
}

#include "DrvUtils.h"

#include <climits>
#include <cstdint>

namespace drvlib {

// A work array of the counted allocator, given back when the scope ends. Empty (null) when the
// element count is not positive, too large for the allocator's int sizes, or memory ran out.
template <class T>
class CountedArray {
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
