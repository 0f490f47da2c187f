// vhcl_test_util.h — shared pieces of the vehicle shell tests: parameter sets from infofile text,
// and a fixture with the quantity dictionary, the model registry, a cleared core and vehicle record
// and a capture of the log.
#pragma once

#include "DataDict.h"
#include "InfoParam.h"
#include "InfoUtils.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "common/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vhcltest {

// Bytes of a fixture under tests/data/vehicle: hexadecimal pairs, lines of '#' are comments.
inline std::vector<uint8_t> hexFixture(const char *name)
{
    std::ifstream in(std::string(VQ_TEST_DATA_DIR) + "/vehicle/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::vector<uint8_t> bytes;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream hex(line);
        std::string b;
        while (hex >> b)
            bytes.push_back((uint8_t)std::stoul(b, nullptr, 16));
    }
    return bytes;
}

// A parameter set read from infofile text; owns the handle.
struct Params {
    tInfos *inf = InfoNew();
    explicit Params(const std::string &text = "")
    {
        const std::string all = "#INFOFILE1.1 - Do not remove this line!\n" + text;
        EXPECT_EQ(InfoReadMem(nullptr, inf, all.c_str(), all.size()), 0) << text;
    }
    ~Params() { InfoDelete(inf); }
    Params(const Params &) = delete;
    Params &operator=(const Params &) = delete;
    operator tInfos *() const { return inf; }
};

class VhclTest : public testing::Test {
protected:
    void SetUp() override
    {
        LogReset(); // a test is a start of its own: the warnings of the tests before it count not
        DDictInit();
        Model_Init();
        InfoParam_Init();
        SimCore.VhclClass = VhclClass_Car;
        SimCore.Reconfig = 0;
        SimCore.DeltaT = 0.001;
        Vehicle.SourceCfg = 0;
        VehicleStruct_Init();
    }
    void TearDown() override
    {
        InfoParam_PurgeBindings();
        Model_Cleanup();
        DDictUninit();
        SimCore.VhclClass = 0;
        SimCore.TestRun = nullptr;
    }
    vqtest::LogCapture log{"ZafsDefXXX", false}; // the dictionary without a Zaf server says so
};

} // namespace vhcltest
