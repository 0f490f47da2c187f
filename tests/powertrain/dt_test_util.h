// dt_test_util.h — the fixture of the drivetrain component tests: the powertrain fixture with keys
// set from text (tables from lines), quantities read and written by name as outside code does,
// optional quantity groups, a model-check design file, and steps of one slot at a time.
#pragma once

#include "dt_test_chain.h"
#include "pt_test_util.h"

#include "Env.h"
#include "ModelCheck.h"
#include "VqTestScratch.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace dttest {

using Keys = std::vector<std::pair<const char *, std::string>>;

class DTTest : public pttest::PTTest {
protected:
    void SetUp() override
    {
        PTTest::SetUp();
        saved = {SimCore.ModelCheckDir, SimCore.AppDir, SimCore.DataDir};
    }
    void TearDown() override
    {
        ModelCheck_End();
        if (simParam != nullptr) {
            SimCore.SimParam = nullptr;
            InfoDelete(simParam);
        }
        Env.AirPressure = Env.Temperature = 0;
        SimCore.Time = 0;
        SimCore.CycleNo = 0;
        SimCore.ModelCheckDir = saved[0];
        SimCore.AppDir = saved[1];
        SimCore.DataDir = saved[2];
        PTTest::TearDown();
    }
    void key(const char *k, const std::string &value) { setKey(inf, k, value); }
    // A fresh parameter set with these keys and the component created from it; reset empties the
    // slot and clears its records first, as at every test-run start.
    int createWith(int (*newFn)(tInfos *), void (*reset)(), const Keys &base, const Keys &more)
    {
        capture->clear();
        reset();
        InfoDelete(inf);
        inf = InfoNew();
        for (const auto &[k, v] : base)
            key(k, v);
        for (const auto &[k, v] : more)
            key(k, v);
        return newFn(inf);
    }
    // Reads and writes a quantity by name; a missing name fails the test.
    double quant(const char *name)
    {
        int type = 0;
        tDDictGetFunc get = nullptr;
        void *var = DDictGetVar(name, &type, &get, nullptr);
        EXPECT_NE(var, nullptr) << name;
        return var != nullptr ? get(var) : 0;
    }
    void setQuant(const char *name, double value)
    {
        int type = 0;
        tDDictSetFunc set = nullptr;
        void *var = DDictGetVar(name, &type, nullptr, &set);
        ASSERT_NE(var, nullptr) << name;
        set(var, value);
    }
    bool declared(const char *name) { return DDictGetEntry(name) != nullptr; }
    // Selects optional quantity groups ("DataDict.AddQuants").
    void addQuants(const char *groups)
    {
        if (simParam == nullptr)
            simParam = InfoNew();
        InfoSetStr(simParam, "DataDict.AddQuants", groups);
        SimCore.SimParam = simParam;
    }
    // Opens a design file in a scratch directory; text() reads it after ModelCheck_End().
    void openDesignFile()
    {
        mcDir = vqtest::ScratchDir("mc").string();
        SimCore.ModelCheckDir = mcDir.data();
        ModelCheck_BeforePre_Begin();
    }
    std::string designText()
    {
        ModelCheck_End();
        std::ifstream in(std::filesystem::path(mcDir) / "ModelCheck.txt");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // A component file of its own in the "Data/Misc" directory of a scratch project (made at the
    // first call), with the infofile head line and these keys.
    void miscFile(const char *name, const std::string &keys)
    {
        namespace fs = std::filesystem;
        if (project.empty()) {
            project = vqtest::ScratchDir().string();
            dataDir = "Data";
            SimCore.AppDir = project.data();
            SimCore.DataDir = dataDir.data();
            fs::create_directories(fs::path(project) / "Data/Misc");
        }
        std::ofstream(fs::path(project) / "Data/Misc" / name) << "#INFOFILE1.1 - Do not remove this line!\n" << keys;
    }
    std::string problems() const { return testing::PrintToString(capture->problems()); }
    // Advances the core's clock by one cycle of dt.
    void tick(double dt)
    {
        SimCore.Time += dt;
        SimCore.CycleNo++;
    }

    tInfos *simParam = nullptr;
    std::string mcDir;
    std::string project, dataDir;
    std::array<char *, 3> saved{};
};

} // namespace dttest
