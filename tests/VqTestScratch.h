// Scratch directories for tests: CTest runs every test case as its own process in parallel, so a
// directory shared by several cases must be unique to the running case.
#pragma once
#include <filesystem>
#include <string>
#include <gtest/gtest.h>

namespace vqtest {

// Gives the owner every permission on a directory tree again: a test of permissions may have
// closed a directory, which its owner could then neither list nor empty (root could).
inline void OpenUp(const std::filesystem::path &dir)
{
    std::error_code ec;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            OpenUp(it->path());
}

// A fresh, empty directory named after the running test (suite.name), below the test binary dir.
inline std::filesystem::path ScratchDir(const std::string &tag = "")
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "global";
    for (char &c : name)
        if (c == '/')
            c = '_';
    auto dir = std::filesystem::path(VQ_TEST_BINARY_DIR) / "scratch" / (name + (tag.empty() ? "" : "." + tag));
    std::error_code ec;
    if (std::filesystem::exists(dir, ec))
        OpenUp(dir);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace vqtest
