// hybrid_test_util.h — the fixture of the electric and hybrid powertrain tests: the drivetrain
// fixture with every electric and hybrid kind registered, data sets read from the cars of
// tests/data/hybrid (the example Compact's engine with the keys of one file, edited by the test)
// and a permissive powertrain control for the kinds' own checks.
#pragma once

#include "dt_test_util.h"

#include "PTHybrid.h"
#include "PTHybridControl.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace hybridtest {

inline std::string slurp(const std::filesystem::path &p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The example Compact's engine keys (none of its other powertrain keys) and the keys of the file.
inline std::string carText(const char *keysFile, const std::function<std::string(std::string)> &edit = {})
{
    std::istringstream in(slurp(std::filesystem::path(VQ_EXAMPLES_DIR) / "QuickStart/Data/Vehicle/Compact"));
    std::string out = "#INFOFILE1.1 - Do not remove this line!\n", line;
    bool keep = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '\t')
            keep = line.rfind("PowerTrain.Engine.", 0) == 0;
        if (keep)
            out += line + "\n";
    }
    std::string keys = slurp(std::filesystem::path(VQ_TEST_DATA_DIR) / "hybrid" / keysFile);
    return out + (edit ? edit(keys) : keys);
}

// The text with its first `from` replaced.
inline std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A powertrain control that accepts every configuration and does nothing.
inline void *anyNew(tInfos *, tPTControl_CfgIF *, const char *)
{
    static int instance;
    return &instance;
}
inline int anyCalc(void *, tPTControl_IF *, double)
{
    return 0;
}
inline void anyDelete(void *) {}

class HybridTest : public dttest::DTTest {
protected:
    void SetUp() override
    {
        DTTest::SetUp();
        PowerTrain_Register_ElectricComponents();
        PowerTrain_Register_Electric();
        PowerTrain_Register_Parallel();
        PowerTrain_Register_PowerSplit();
        PowerTrain_Register_AxleSplit();
        PowerTrain_Register_Serial();
        PTControl_Register_BEV();
        PTControl_Register_Parallel_P1();
        PTControl_Register_Parallel_P2();
        PTControl_Register_PowerSplit();
        PTControl_Register_AxleSplit();
        PTControl_Register_Serial();
        tModelDescr d{};
        d.Slot[PTOp_New] = reinterpret_cast<tModelOp>(anyNew);
        d.Slot[PTOp_Calc] = reinterpret_cast<tModelOp>(anyCalc);
        d.Slot[PTOp_Delete] = reinterpret_cast<tModelOp>(anyDelete);
        Model_Register(ModelClass_PTControl, "AnyPT", &d);
    }
    void TearDown() override
    {
        DVA_QuantDelete("*");
        DTTest::TearDown();
    }
    // A fresh parameter set from the text.
    void load(const std::string &text)
    {
        capture->clear();
        InfoDelete(inf);
        inf = InfoNew();
        ASSERT_EQ(InfoReadMem(nullptr, inf, text.c_str(), text.size()), 0);
    }
};

} // namespace hybridtest
