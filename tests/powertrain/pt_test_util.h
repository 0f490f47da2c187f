// pt_test_util.h — the fixture of the powertrain tests: the registry with the frame's kinds and the
// test powertrain kind, the dictionary, a four-wheel vehicle and a quiet log capture.
#pragma once

#include "Car.h"
#include "DataDict.h"
#include "DrivMan.h"
#include "InfoParam.h"
#include "LinMap.h"
#include "PTStrategy.h"
#include "ParamGet.h"
#include "PowerTrain.h"
#include "pt_test_kind.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "VehicleControl.h"
#include "Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pttest {

// What the log receives, without the dictionary's complaints about the missing Zaf server; nothing
// is printed.
class QuietLog {
public:
    QuietLog()
    {
        lines().clear();
        LogOutputHook = hook;
    }
    ~QuietLog() { LogOutputHook = nullptr; }
    bool has(const std::string &text, int kind = -1) const
    {
        for (const auto &[k, t] : lines())
            if ((kind < 0 || k == kind) && t.find(text) != std::string::npos)
                return true;
        return false;
    }
    int count(const std::string &text) const
    {
        int n = 0;
        for (const auto &l : lines())
            n += l.second.find(text) != std::string::npos;
        return n;
    }
    std::vector<std::string> problems() const
    {
        std::vector<std::string> out;
        for (const auto &[k, t] : lines())
            if (k != LogKind_Info)
                out.push_back(t);
        return out;
    }
    void clear() { lines().clear(); }

private:
    static std::vector<std::pair<int, std::string>> &lines()
    {
        static std::vector<std::pair<int, std::string>> all;
        return all;
    }
    static int hook(int, const char *text, int kind)
    {
        std::string t = text != nullptr ? text : "";
        if (t.find("ZafsDefXXX") == std::string::npos)
            lines().emplace_back(kind, t);
        return 1;
    }
};

// Registry with the built-in kinds of the powertrain frame, dictionary, a four-wheel vehicle of
// wheel inertia 1 kgm^2 and radius 0.3 m, the core state Simulate, and a log capture.
class PTTest : public testing::Test {
protected:
    void SetUp() override
    {
        capture = std::make_unique<QuietLog>();
        DDictInit();
        Model_Init();
        PowerTrain_Register_Dummy();
        PTControl_Register_Generic();
        PTControlOSM_Register_Generic();
        EngineCU_Register_Basic();
        registerTestPT("TestPT");
        VehicleStruct_Init();
        Vehicle.Cfg.nWheels = 4;
        for (int i = 0; i < 4; i++) {
            Vehicle.Cfg.Wheel_Iyy[i] = 1;
            Vehicle.Cfg.Wheel[i].NomRadius = 0.3;
        }
        Vehicle.Cfg.WhlRadius = 0.3;
        VehicleControl = tVehicleControl{};
        DrivMan.Init = tDrivMan::tDrivManInit{};
        SimCore.State = SCState_Simulate;
        SimCore.DeltaT = 0.001;
        PowerTrain_Init();
        inf = InfoNew();
    }
    void TearDown() override
    {
        PowerTrain_Delete();
        PTControl_Delete();
        EngineCU_Delete();
        TransmCU_Delete();
        InfoParam_PurgeBindings();
        InfoDelete(inf);
        Model_Cleanup();
        DDictUninit();
        SimCore.State = 0;
        capture.reset();
    }
    void set(const char *key, const std::string &value) { InfoSetStr(inf, key, value.c_str()); }
    // Steps the powertrain for the given time at 1 kHz.
    void run(double seconds)
    {
        for (int k = 0; k < (int)(seconds * 1000 + 0.5); k++)
            PowerTrain_Calc(0.001);
    }
    tInfos *inf = nullptr;
    std::unique_ptr<QuietLog> capture;
};

} // namespace pttest
