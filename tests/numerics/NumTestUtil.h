// NumTestUtil.h — helpers of the numerics tests: scratch files for the binary readers and a
// byte-order converter that works from the file layouts, independent of the library's writers.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace numtest {

using Bytes = std::vector<unsigned char>;

// Bytes that a write function produces on a memory stream.
template <class WriteFn> Bytes captureWrite(WriteFn write)
{
    FILE *fp = std::tmpfile();
    write(fp);
    std::fflush(fp);
    long size = std::ftell(fp);
    Bytes out(size_t(size > 0 ? size : 0));
    std::rewind(fp);
    if (!out.empty() && std::fread(out.data(), 1, out.size(), fp) != out.size())
        out.clear();
    std::fclose(fp);
    return out;
}

// Runs a read function on a stream holding exactly the given bytes.
template <class ReadFn> auto readFrom(const Bytes &bytes, ReadFn read)
{
    FILE *fp = std::tmpfile();
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::rewind(fp);
    auto result = read(fp);
    std::fclose(fp);
    return result;
}

// Reverses the bytes of every number of a file: fields lists (offset, size) pairs for the header,
// then the rest of the file consists of numbers of bodyWidth bytes.
inline Bytes swapLayout(Bytes b, const std::vector<std::pair<size_t, size_t>> &header, size_t headerSize,
                        size_t bodyWidth)
{
    for (auto [off, size] : header)
        std::reverse(b.begin() + long(off), b.begin() + long(off + size));
    for (size_t at = headerSize; at + bodyWidth <= b.size(); at += bodyWidth)
        std::reverse(b.begin() + long(at), b.begin() + long(at + bodyWidth));
    return b;
}

template <class T> void poke(Bytes &b, size_t offset, T v)
{
    std::memcpy(b.data() + offset, &v, sizeof v);
}

// One header word of a good file replaced by a bad value.
struct Corruption {
    const char *what;
    size_t offset;
    int32_t value;
};

// Every truncation of a good file and every listed corruption must make the reader return null.
template <class ReadFn> void expectRefused(const Bytes &good, std::initializer_list<Corruption> cases, ReadFn read)
{
    for (size_t len = 0; len < good.size(); ++len)
        EXPECT_EQ(readFrom(Bytes(good.begin(), good.begin() + long(len)), read), nullptr) << "length " << len;
    for (const Corruption &c : cases) {
        Bytes b = good;
        poke<int32_t>(b, c.offset, c.value);
        EXPECT_EQ(readFrom(b, read), nullptr) << c.what;
    }
}

} // namespace numtest
