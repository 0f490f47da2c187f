// tire_input.h - shared part of the tire fuzz targets: the tire readers take file names, so the
// input becomes an anonymous in-memory file reached through /proc/self/fd.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "quiet_log.h"

class MemFile {
public:
    MemFile(const uint8_t *data, size_t size) : fd_(memfd_create("fuzz-tire", 0))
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
