// ElfScan.cpp — the scan of a shared library for an imported symbol: ELF header, section headers,
// the symbol tables (static and dynamic) with their string tables. Everything is read through a
// source that refuses reads past its end; tables must fit the file, and the bytes scanned are
// bounded by a small multiple of the file's size, so a hostile file neither crashes nor keeps the
// scan busy.
#include "ElfScan.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class Source {
public:
    virtual ~Source() = default;
    virtual uint64_t size() const = 0;
    // n bytes at off; false when they are not all there.
    virtual bool read(uint64_t off, void *dst, size_t n) const = 0;
};

class BufferSource : public Source {
public:
    BufferSource(const unsigned char *data, size_t size) : data(data), n(size) {}
    uint64_t size() const override { return n; }
    bool read(uint64_t off, void *dst, size_t len) const override
    {
        if (data == nullptr || off > n || len > n - off)
            return false;
        memcpy(dst, data + off, len);
        return true;
    }

private:
    const unsigned char *data;
    size_t n;
};

class FileSource : public Source {
public:
    explicit FileSource(const char *path) : fd(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {
        struct stat st {};
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            close(fd);
            fd = -1;
        }
        n = fd >= 0 ? (uint64_t)st.st_size : 0;
    }
    ~FileSource() override
    {
        if (fd >= 0)
            close(fd);
    }
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;
    bool ok() const { return fd >= 0; }
    uint64_t size() const override { return n; }
    bool read(uint64_t off, void *dst, size_t len) const override
    {
        if (fd < 0 || off > n || len > n - off)
            return false;
        auto *p = static_cast<unsigned char *>(dst);
        while (len > 0) {
            const ssize_t got = pread(fd, p, len, (off_t)off);
            if (got <= 0)
                return false;
            p += got;
            off += (uint64_t)got;
            len -= (size_t)got;
        }
        return true;
    }

private:
    int fd;
    uint64_t n;
};

bool within(uint64_t off, uint64_t len, uint64_t size)
{
    return off <= size && len <= size - off;
}

struct Section {
    uint32_t type = 0, link = 0;
    uint64_t offset = 0, size = 0, entsize = 0;
};

constexpr uint32_t kSymTab = 2, kDynSym = 11;

class Scan {
public:
    Scan(const Source &src, const char *symbol) : src(src), symbol(symbol), budget(2 * src.size() + 4096) {}

    bool run()
    {
        unsigned char ident[16];
        if (symbol == nullptr || !src.read(0, ident, sizeof ident) ||
            memcmp(ident,
                   "\x7f"
                   "ELF",
                   4) != 0)
            return false;
        if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2))
            return false;
        is64 = ident[4] == 2;
        big = ident[5] == 2;
        unsigned char h[64];
        if (!src.read(0, h, is64 ? 64 : 52))
            return false;
        const uint64_t shoff = is64 ? get(h + 0x28, 8) : get(h + 0x20, 4);
        const uint64_t entsize = get(h + (is64 ? 0x3A : 0x2E), 2);
        uint64_t count = get(h + (is64 ? 0x3C : 0x30), 2);
        if (shoff == 0 || entsize < (is64 ? 64u : 40u) || !within(shoff, entsize, src.size()))
            return false;
        if (count == 0) {
            // More sections than the header's field holds: the count is the first section's size.
            Section first;
            if (!section(shoff, first))
                return false;
            count = first.size;
        }
        // A table that does not fit the file is no table: the file is broken or lies.
        if (count > (src.size() - shoff) / entsize)
            return false;
        std::vector<Section> sections((size_t)count);
        for (uint64_t i = 0; i < count; i++)
            if (!section(shoff + i * entsize, sections[(size_t)i]))
                return false;
        for (const Section &s : sections) {
            if ((s.type != kSymTab && s.type != kDynSym) || s.link >= sections.size())
                continue;
            if (symbols(s, sections[s.link], s.link))
                return true;
            if (budget == 0)
                break;
        }
        return false;
    }

private:
    uint64_t get(const unsigned char *p, int n) const
    {
        uint64_t v = 0;
        for (int i = 0; i < n; i++)
            v |= (uint64_t)p[big ? n - 1 - i : i] << (8 * i);
        return v;
    }

    bool section(uint64_t off, Section &s) const
    {
        unsigned char b[64];
        if (!src.read(off, b, is64 ? 64 : 40))
            return false;
        s.type = (uint32_t)get(b + 4, 4);
        if (is64) {
            s.offset = get(b + 0x18, 8);
            s.size = get(b + 0x20, 8);
            s.link = (uint32_t)get(b + 0x28, 4);
            s.entsize = get(b + 0x38, 8);
        } else {
            s.offset = get(b + 0x10, 4);
            s.size = get(b + 0x14, 4);
            s.link = (uint32_t)get(b + 0x18, 4);
            s.entsize = get(b + 0x24, 4);
        }
        return true;
    }

    // The bytes of a section, read when the file holds them and the scan's budget allows.
    bool load(const Section &s, std::vector<unsigned char> &out)
    {
        if (!within(s.offset, s.size, src.size()) || s.size > budget)
            return false;
        budget -= s.size;
        out.resize((size_t)s.size);
        return s.size == 0 || src.read(s.offset, out.data(), out.size());
    }

    bool names(const std::vector<unsigned char> &strtab, uint64_t at) const
    {
        if (at >= strtab.size())
            return false;
        const char *name = reinterpret_cast<const char *>(strtab.data() + at);
        const size_t room = strtab.size() - (size_t)at, len = strlen(symbol);
        if (room < len || memcmp(name, symbol, len) != 0)
            return false;
        return room == len || name[len] == '\0' || name[len] == '@';
    }

    bool symbols(const Section &symtab, const Section &strsec, uint32_t strIndex)
    {
        const uint64_t minSize = is64 ? 24 : 16;
        const uint64_t ent = symtab.entsize >= minSize ? symtab.entsize : minSize;
        auto cached = strtabs.find(strIndex);
        if (cached == strtabs.end()) {
            std::vector<unsigned char> text;
            if (!load(strsec, text))
                return false;
            cached = strtabs.emplace(strIndex, std::move(text)).first;
        }
        std::vector<unsigned char> table;
        if (!load(symtab, table))
            return false;
        for (uint64_t at = 0; table.size() >= minSize && at <= table.size() - minSize; at += ent) {
            const unsigned char *p = table.data() + at;
            const uint64_t name = get(p, 4);
            const uint64_t shndx = is64 ? get(p + 6, 2) : get(p + 14, 2);
            if (shndx == 0 && names(cached->second, name))
                return true;
        }
        return false;
    }

    const Source &src;
    const char *symbol;
    uint64_t budget; // bytes that may still be read
    bool is64 = false, big = false;
    std::map<uint32_t, std::vector<unsigned char>> strtabs;
};

} // namespace

extern "C" {

int ElfScan_Buffer(const unsigned char *data, size_t size, const char *symbol)
{
    const BufferSource src(data, size);
    return Scan(src, symbol).run() ? 1 : 0;
}

int ElfScan_File(const char *path, const char *symbol)
{
    if (path == nullptr)
        return 0;
    const FileSource src(path);
    return src.ok() && Scan(src, symbol).run() ? 1 : 0;
}

} // extern "C"
