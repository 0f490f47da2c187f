// driverlib_common.h — what the driver library's fuzz targets share: a quiet message handler, a
// reader of the input's bytes, and the check that every counted allocation was given back.
#pragma once

#include "DrvUtils.h"
#include "KVTDriverLog.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

inline int quietDriverLog(int, const char *, ...)
{
    return 0;
}

// Every input starts with the library's log routed to nothing (finishing the last driver resets it).
inline void quietDriverLibrary()
{
    KVTDrv_LogInitExtern(quietDriverLog);
    KVTDrv_LogEverything();
}

// The input read front to back; past its end every value reads as zero.
class FuzzBytes {
public:
    FuzzBytes(const uint8_t *data, size_t size) : data_(data), size_(data != nullptr ? size : 0) {}
    template <class T> T take()
    {
        T v{};
        const size_t n = pos_ < size_ ? std::min(sizeof v, size_ - pos_) : 0;
        if (n > 0)
            std::memcpy(&v, data_ + pos_, n);
        pos_ += sizeof v;
        return v;
    }
    // A value in [lo, hi] from one byte.
    double range(double lo, double hi) { return lo + (hi - lo) * take<uint8_t>() / 255.0; }
    bool empty() const { return pos_ >= size_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// The library's memory counter must be back at zero once the drivers are finished.
inline void expectNoDriverMemory()
{
    if (std::atomic_ref<int64_t>(DriverMemoryInUse).load() != 0)
        std::abort();
}
