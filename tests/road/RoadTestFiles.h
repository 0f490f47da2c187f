// RoadTestFiles.h - files of the road file tests: fixtures under tests/data/road and files written
// into the running test's own scratch directory.
#pragma once

#include "RoadTestNet.h"
#include "VqTestScratch.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

inline std::string dataFile(const char *name)
{
    return std::string(VQ_TEST_DATA_DIR) + "/road/" + name;
}

// A file in the running test's own scratch directory (made afresh for each test).
inline std::string scratchFile(const std::string &name, const std::string &content)
{
    static std::string test;
    static std::filesystem::path dir;
    std::string running = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (running != test) {
        test = running;
        dir = vqtest::ScratchDir();
    }
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// An external file loaded into a road of its own: its table index (or the failure) and record.
struct Loaded {
    RoadHolder h;
    int idx = -1;
    const tRoadExtFile *f = nullptr;

    explicit Loaded(const std::string &path)
    {
        idx = roadAddExtFile(h.get(), path.c_str(), 0);
        if (idx >= 0)
            f = h.get()->extFiles[idx];
    }
};
