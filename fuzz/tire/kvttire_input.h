// kvttire_input.h - shared part of the KVTTire fuzz targets: the input as a file the readers open
// by name, the fits held to few points (a fit's work grows with the cube of its points), and
// inputs left out that name files outside the fuzzer's own (a measured tire file opens the
// measurement files it names).
#pragma once

#include "KVTTirePriv.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

namespace kvtfuzz {

class MemFile {
public:
    MemFile(const uint8_t *data, size_t size) : fd_(memfd_create("fuzz-kvttire", 0))
    {
        if (fd_ >= 0 && (size == 0 || write(fd_, data, size) == ssize_t(size)))
            path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    MemFile(const MemFile &) = delete;
    MemFile &operator=(const MemFile &) = delete;
    bool ok() const { return !path_.empty(); }
    const std::string &path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

inline void setUp()
{
    static const bool once = [] {
        vq::kvttire::setMaxFitPoints(200);
        return true;
    }();
    (void)once;
    TireErrorHandler = nullptr;
    GetMeasKind = 0;
}

// A table of measurement files with a path in it: it could name any file of the machine.
inline bool namesOtherFiles(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    for (char &c : text)
        c = (char)std::tolower((unsigned char)c);
    return text.find("*data") != std::string::npos && text.find('/') != std::string::npos;
}

} // namespace kvtfuzz
