// trailer_test_util.h — the trailer in a test: the two-axle semitrailer of tests/data (with the
// test's keys in place of its own) behind the default car on a straight road, created, brought to
// its start and stepped with the car.
#pragma once

#include "car_test_util.h"

#include "Trailer.h"
#include "VqTestScratch.h"
#include "straight_road.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace trailertest {

// The data set with the key lines of `keys` in place of its own lines of those keys ("-key" removes
// one).
inline std::string dataSet(const std::string &keys, const char *fixture = "Semi2Axle")
{
    std::ifstream in(std::string(VQ_TEST_DATA_DIR) + "/vehicle/trailer/" + fixture);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string out = ss.str();
    std::istringstream lines(keys);
    std::string line;
    while (std::getline(lines, line)) {
        const bool remove = !line.empty() && line[0] == '-';
        const std::string key = remove ? line.substr(1) : line.substr(0, line.find(" ="));
        for (size_t at = out.find("\n" + key + " ="); at != std::string::npos; at = out.find("\n" + key + " ="))
            out.erase(at + 1, out.find('\n', at + 1) - at);
        if (!remove)
            out += line + "\n";
    }
    return out;
}

class TrailerTest : public cartest::CarTest {
protected:
    std::string appDir = std::string(VQ_EXAMPLES_DIR) + "/QuickStart";
    char dataDir[5] = "Data";
    tInfos *trInf = nullptr, *tr2Inf = nullptr;

    void SetUp() override
    {
        CarTest::SetUp();
        Trailer_Init();
        SimCore.AppDir = appDir.data(); // the trailer's Dummy tires are the example's
        SimCore.DataDir = dataDir;
        const std::string road = (vqtest::ScratchDir() / "Straight.rd6").string();
        std::ofstream(road) << vhcltest::kStraightRoad;
        InfoSetStr(testRun, "Road.FName", road.c_str());
        InfoSetStr(testRun, "Road.VhclRoute", "Straight");
        InfoSetStr(testRun, "Road.VhclStartPos", "20 0 0");
        ASSERT_EQ(Env_New(), 0);
        DrivMan.Init.sRoad = 20;
        Vehicle_nTrailer = SimCore.nTrailer = 1;
        ASSERT_EQ(create(), 0);
    }
    void TearDown() override
    {
        Trailer_Delete();
        InfoDelete(trInf);
        InfoDelete(tr2Inf);
        SimCore.Trailer2Inf = nullptr;
        Env_Delete();
        Vehicle_nTrailer = SimCore.nTrailer = 0;
        SimCore.AppDir = SimCore.DataDir = nullptr;
        Car.StandbyMode = 0;
        CarTest::TearDown();
    }
    int newTrailer(const std::string &keys = "", const char *fixture = "Semi2Axle")
    {
        // As at every start: the previous trailer gone, the frame registry emptied.
        Trailer_Delete();
        BdyFrame_Delete();
        InfoDelete(trInf);
        trInf = InfoNew();
        const std::string text = dataSet(keys, fixture);
        EXPECT_EQ(InfoReadMem(nullptr, trInf, text.c_str(), text.size()), 0);
        SimCore.TrailerInf = trInf;
        return trailer_New(trInf, &Trailer, &trailer, 0);
    }
    // A second trailer behind the first from a fixture with these keys; trailer_New's result.
    int newSecond(const std::string &keys = "", const char *fixture = "Semi2Axle")
    {
        Vehicle_nTrailer = SimCore.nTrailer = 2;
        InfoDelete(tr2Inf);
        tr2Inf = InfoNew();
        const std::string text = dataSet(keys, fixture);
        EXPECT_EQ(InfoReadMem(nullptr, tr2Inf, text.c_str(), text.size()), 0);
        SimCore.Trailer2Inf = tr2Inf;
        return trailer_New(tr2Inf, &Trailer2, &trailer2, 1);
    }
    // Car and trailer at rest in their start equilibrium, the simulation begun.
    void startBoth()
    {
        SimCore.State = SCState_Start;
        ASSERT_EQ(Car_StaticCond_Calc(), 0);
        ASSERT_EQ(Trailer_StaticCond_Calc(), 0);
        ASSERT_EQ(Trailer.SimPhase, SP_Sim);
        SimCore.State = SCState_Simulate;
    }
    int runBoth(double seconds)
    {
        int rc = 0;
        for (int i = 0; i < (int)std::lround(seconds / 0.001) && rc == 0; i++) {
            SimCore.Time += 0.001;
            SimCore.CycleNo++;
            Car_Calc(0.001);
            rc = Trailer_Calc(0.001);
        }
        return rc;
    }
};

} // namespace trailertest
