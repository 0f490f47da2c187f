// test_setup_script.cpp — scripts/setup.sh on a machine where another process holds the package
// manager's lock: it says so and waits, gives up after its limit with a message, and does not wait
// for other failures. The package tools are stand-ins on the PATH that report every package
// missing and fail apt-get with the lock message a given number of times.
#include "VqTestScratch.h"
#include "shell_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

void writeTool(const fs::path &dir, const std::string &name, const std::string &body)
{
    const fs::path p = dir / name;
    std::ofstream(p) << "#!/bin/sh\n" << body;
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
}

} // namespace

TEST(SetupScript, WaitsForAHeldPackageManagerLock)
{
    const struct {
        const char *name;
        int lockedCalls;        // apt-get calls that fail with the lock message
        const char *otherError; // the failure of the first apt-get call after those, if any
        int waitSeconds;
        int exitCode;
        bool saysWaiting, saysGivingUp;
        int aptCalls; // apt-get calls made
    } cases[] = {
        {"lockReleased", 2, nullptr, 60, 0, true, false, 4}, // update twice locked, update, install
        {"lockKept", 1000, nullptr, 0, 100, false, true, 1},
        {"otherFailure", 0, "E: Unable to locate package nope", 60, 100, false, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = vqtest::ScratchDir(c.name);
        const fs::path calls = dir / "calls";
        writeTool(dir, "dpkg-query", "exit 1\n");
        writeTool(dir, "id", "echo 0\n");
        writeTool(dir, "apt-get",
                  "n=$(cat '" + calls.string() + "' 2>/dev/null || echo 0); n=$((n + 1)); echo $n > '" +
                      calls.string() + "'\n" + "if [ $n -le " + std::to_string(c.lockedCalls) +
                      " ]; then echo 'E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 42'; "
                      "exit 100; fi\n" +
                      (c.otherError != nullptr ? "echo '" + std::string(c.otherError) + "'; exit 100\n" : "exit 0\n"));
        const auto [out, rc] =
            exampletest::shell("PATH='" + dir.string() + "':/usr/bin:/bin VQ_APT_LOCK_POLL=0 VQ_APT_LOCK_WAIT=" +
                               std::to_string(c.waitSeconds) + " bash '" + VQ_SOURCE_DIR + "/scripts/setup.sh'");
        EXPECT_EQ(rc, c.exitCode) << out;
        EXPECT_EQ(out.find("another process holds the package manager's lock") != std::string::npos, c.saysWaiting)
            << out;
        EXPECT_EQ(out.find("lock is still held after") != std::string::npos, c.saysGivingUp) << out;
        std::ifstream in(calls);
        int n = 0;
        in >> n;
        EXPECT_EQ(n, c.aptCalls) << out;
    }
}
