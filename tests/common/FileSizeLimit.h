// FileSizeLimit.h — a write that fails half-way, as on a full disk: the process's file-size limit
// lowered while an operation runs (SIGXFSZ ignored, so the write returns an error instead of
// ending the process), both put back afterwards.
#pragma once

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace vqtest {

template <class Act> auto WithFileSizeLimit(rlim_t bytes, Act act)
{
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto result = act();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    return result;
}

} // namespace vqtest
