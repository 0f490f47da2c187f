// TireTestUtil.h — shared pieces of the tire tests: parameter handles from text, a tire interface
// record for one steady driving state, owned kind instances, and a test base with a quantity
// dictionary and a captured log.
#pragma once

#include "DataDict.h"
#include "LogCapture.h"
#include "Tire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Quantity dictionary for DeclQuants and a capture of what the kinds log.
class TireTest : public testing::Test {
protected:
    void SetUp() override { DDictInit(); }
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
