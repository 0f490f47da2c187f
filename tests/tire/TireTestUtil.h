// TireTestUtil.h — shared pieces of the tire tests: parameter handles from text, a tire interface
// record for one steady driving state, owned kind instances, and a test base with a quantity
// dictionary and a captured log.
#pragma once

#include "DataDict.h"
#include "LogCapture.h"
#include "SimCore.h"
#include "VqTestScratch.h"
#include "Tire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace tiretest {

inline std::string dataDir()
{
    return std::string(VQ_TEST_DATA_DIR) + "/tire";
}

// A parameter handle read from infofile text; owns the handle.
struct Params {
    tInfos *inf = InfoNew();
    explicit Params(const std::string &text)
    {
        std::string all = "#INFOFILE1.1 - Do not remove this line!\n" + text;
        EXPECT_EQ(InfoReadMem(nullptr, inf, all.c_str(), all.size()), 0) << text;
    }
    ~Params() { InfoDelete(inf); }
    Params(const Params &) = delete;
    Params &operator=(const Params &) = delete;
    operator tInfos *() const { return inf; }
};

// A copy of a text file (a tire property file) in the test's scratch directory with the line
// beginning so replaced by with (appended at the end when so is empty): its path, and the number of
// the first line put in.
struct EditedTir {
    std::string path;
    int line = 0;
};
inline EditedTir editedCopy(const std::string &from, const std::string &so, const std::string &with)
{
    std::ifstream in(from, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = text.size(), end = text.size();
    if (!so.empty()) {
        at = text.rfind("\n" + so) + 1;
        EXPECT_NE(at, 0u) << so;
        end = text.find('\n', at);
    }
    text.replace(at, end - at, with);
    EditedTir e;
    e.line = 1 + int(std::count(text.begin(), text.begin() + long(at), '\n'));
    e.path = (vqtest::ScratchDir() / "edited.tir").string();
    std::ofstream(e.path, std::ios::binary) << text;
    return e;
}

// A kind instance with its Delete.
struct Instance {
    void *p = nullptr;
    void (*del)(void *) = nullptr;
    Instance(void *inst, void (*d)(void *)) : p(inst), del(d) {}
    ~Instance()
    {
        if (p)
            del(p);
    }
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;
    explicit operator bool() const { return p != nullptr; }
    const tTireHead *head() const { return static_cast<const tTireHead *>(p); }
};

// Contact point moving at vx with the slip angle alpha, wheel turning at omega, load fz.
inline tTireIF driving(double vx, double alpha, double omega, double fz, int mode = TireCalcSim)
{
    tTireIF IF;
    std::memset(&IF, 0, sizeof IF);
    IF.P_v0_W[0] = vx;
    IF.P_v0_W[1] = vx * std::tan(alpha);
    IF.Rim_rotv = omega;
    IF.Frc_W[2] = fz;
    IF.muRoad = 1;
    IF.rLoaded = 0.29;
    IF.CalcMode = mode;
    return IF;
}

// Quantity dictionary for DeclQuants and a capture of what the kinds log; each test is a start of its
// own (warnings given once a start come again).
class TireTest : public testing::Test {
protected:
    void SetUp() override
    {
        DDictInit();
        SimCore.StartNo++;
    }
    void TearDown() override { DDictUninit(); }
    vqtest::LogCapture log;
};

// A record of every output bit: FNV-1a over the bytes mixed in.
struct BitHash {
    uint64_t value = 1469598103934665603ull;
    void operator()(const void *data, size_t n)
    {
        for (size_t i = 0; i < n; i++)
            value = (value ^ static_cast<const unsigned char *>(data)[i]) * 1099511628211ull;
    }
};

} // namespace tiretest
