// BinIO.h — internal reading and writing of the binary map and spline files: whole-record reads
// that report short files, byte-order swapping, and array reads that grow with the data actually
// present, so a corrupt count cannot trigger a huge allocation.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "NumAlloc.h"

namespace vq::num {

inline uint32_t byteSwap32(uint32_t v)
{
    return __builtin_bswap32(v);
}
inline uint64_t byteSwap64(uint64_t v)
{
    return __builtin_bswap64(v);
}

// Converts one 4- or 8-byte number in place when swap is set.
template <class T> inline void fixOrder(T &v, bool swap)
{
    static_assert(sizeof(T) == 4 || sizeof(T) == 8);
    if (!swap)
        return;
    if constexpr (sizeof(T) == 4) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        u = byteSwap32(u);
        std::memcpy(&v, &u, 4);
    } else {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        u = byteSwap64(u);
        std::memcpy(&v, &u, 8);
    }
}

inline bool readBytes(FILE *fp, void *buf, size_t n)
{
    return n == 0 || std::fread(buf, 1, n, fp) == n;
}

inline bool writeBytes(FILE *fp, const void *buf, size_t n)
{
    return n == 0 || std::fwrite(buf, 1, n, fp) == n;
}

// Reads n numbers of type T (each 4 or 8 bytes, converted with fixOrder) into out. The buffer grows
// chunk by chunk with the data read, so a file that claims more than it holds fails cheaply.
template <class T> bool readNumbers(FILE *fp, size_t n, bool swap, std::vector<T> &out)
{
    out.clear();
    if (n > kMaxElements)
        return false;
    constexpr size_t chunk = 1 << 16;
    while (out.size() < n) {
        size_t take = std::min(chunk, n - out.size());
        size_t at = out.size();
        out.resize(at + take);
        if (std::fread(out.data() + at, sizeof(T), take, fp) != take)
            return false;
    }
    for (T &v : out)
        fixOrder(v, swap);
    return true;
}

// Field-by-field header cursor over a byte buffer read from a file.
class HeaderReader {
public:
    HeaderReader(const unsigned char *buf, size_t size, bool swap) : buf_(buf), size_(size), swap_(swap) {}
    template <class T> T get(size_t offset) const
    {
        T v{};
        if (offset + sizeof(T) <= size_)
            std::memcpy(&v, buf_ + offset, sizeof(T));
        fixOrder(v, swap_);
        return v;
    }

private:
    const unsigned char *buf_;
    size_t size_;
    bool swap_;
};

template <class T> inline void putField(unsigned char *buf, size_t offset, T v)
{
    std::memcpy(buf + offset, &v, sizeof(T));
}

// The byte order of a file from its first word: 0 host order, 1 swapped, -1 not the expected word.
inline int detectOrder(int32_t word, int32_t expected)
{
    if (word == expected)
        return 0;
    if (int32_t(byteSwap32(uint32_t(word))) == expected)
        return 1;
    return -1;
}

// Reads a file header of size bytes whose first word is `expected`: the byte order as detectOrder
// gives it, -1 also for no file or a short one.
inline int readHeader(FILE *fp, unsigned char *head, size_t size, int32_t expected)
{
    if (!fp || !readBytes(fp, head, size))
        return -1;
    int32_t word;
    std::memcpy(&word, head, 4);
    return detectOrder(word, expected);
}

} // namespace vq::num
