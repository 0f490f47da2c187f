// Scratch directories for tests: CTest runs every test case as its own process in parallel, so a
// directory shared by several cases must be unique to the running case.
#pragma once
#include <filesystem>
#include <string>
#include <gtest/gtest.h>

namespace vqtest {

// A fresh, empty directory named after the running test (suite.name), below the test binary dir.
inline std::filesystem::path ScratchDir(const std::string &tag = "")
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "global";
    for (char &c : name)
        if (c == '/')
            c = '_';
    auto dir = std::filesystem::path(VQ_TEST_BINARY_DIR) / "scratch" / (name + (tag.empty() ? "" : "." + tag));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace vqtest
