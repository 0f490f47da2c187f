// Fifo.h — a named pipe where a test names a file, and a bounded wait for the reader that is to
// refuse it: should the reader block on the pipe after all, the test fails instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace vqtest {

// A FIFO at that path (an existing file there is replaced).
inline void MakeFifo(const std::filesystem::path &path)
{
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0) << path;
}

// Runs read() on a thread of its own; true when it returned within the time. A reader still
// blocked on the FIFO is then released by a writer that opens and closes the pipe, so that the
// test ends either way.
template <class Read> bool FinishesWithin(const std::filesystem::path &fifo, Read read, int timeoutMs = 5000)
{
    std::future<void> done = std::async(std::launch::async, read);
    if (done.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready)
        return true;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
    }
    return false;
}

// The same for a writer: one blocked on the FIFO after all is released by a reader that holds the
// pipe open and drains it until the writer returns.
template <class Write> bool WriterFinishesWithin(const std::filesystem::path &fifo, Write write, int timeoutMs = 5000)
{
    std::future<void> done = std::async(std::launch::async, write);
    if (done.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready)
        return true;
    int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    char buf[4096];
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        while (fd >= 0 && read(fd, buf, sizeof buf) > 0) {
        }
    if (fd >= 0)
        close(fd);
    return false;
}

} // namespace vqtest
