// brake_test_util.h — the fixture of the brake tests: the registry with the built-in brake kinds,
// the dictionary, a four-wheel car in the state Simulate, a vehicle parameter handle, a quiet log
// capture, and a powertrain stand-in that gives every regenerative torque asked of it.
#pragma once

#include "Brake.h"
#include "BrakeHyd.h"
#include "DataDict.h"
#include "Env.h"
#include "ExtInp.h"
#include "InfoParam.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "Vhcl.h"
#include "common/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace braketest {

inline std::string dataPath(const std::string &name)
{
    return std::string(VQ_TEST_DATA_DIR) + "/chassis/" + name;
}

class BrakeTest : public testing::Test {
protected:
    void SetUp() override
    {
        capture = std::make_unique<vqtest::LogCapture>("ZafsDefXXX", true);
        DDictInit();
        Model_Init();
        Brake_Register_Dummy();
        Brake_Register_Hyd();
        BrakeHydCU_Register_HydBasic();
        BrakeHydCU_Register_HydHIL();
        BrakeHydSys_Register_PresDistrib();
        BrakeHydSys_Register_HydESP();
        VehicleStruct_Init();
        Vehicle.Cfg.nWheels = 4;
        // The program's step, vehicle class and temperature, given back as found.
        keptDeltaT = SimCore.DeltaT;
        keptClass = SimCore.VhclClass;
        keptTemperature = Env.Temperature;
        SimCore.VhclClass = VhclClass_Car;
        SimCore.State = SCState_Simulate;
        SimCore.DeltaT = 0.001;
        Env.Temperature = 293.15;
        ExtInp_IF = tExtInp_IF{};
        BrakeDisabled = 0;
        Brake_Init();
        inf = InfoNew();
    }
    void TearDown() override
    {
        Brake_Delete();
        Brake_HydESP_SetBoosterFct(nullptr, nullptr);
        InfoParam_PurgeBindings();
        InfoDelete(inf);
        Model_Cleanup();
        DVA_QuantDelete("*");
        DDictUninit();
        SimCore.State = 0;
        SimCore.DeltaT = keptDeltaT;
        SimCore.VhclClass = keptClass;
        Env.Temperature = keptTemperature;
        SimCore.AppDir = SimCore.DataDir = nullptr;
        capture.reset();
    }
    double keptDeltaT = 0, keptTemperature = 0;
    decltype(SimCore.VhclClass) keptClass{};

    // A key; a value with line ends becomes a text (table) value.
    void set(const std::string &key, const std::string &value)
    {
        if (value.find('\n') == std::string::npos) {
            InfoSetStr(inf, key.c_str(), value.c_str());
            return;
        }
        std::vector<std::string> lines;
        std::istringstream in(value);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        std::vector<const char *> ptrs;
        for (const std::string &l : lines)
            ptrs.push_back(l.c_str());
        ptrs.push_back(nullptr);
        InfoSetTxt(inf, key.c_str(), ptrs.data());
    }
    void unset(const std::string &key) { InfoDelKey(inf, key.c_str()); }

    // The hydraulic brake with PresDistrib: 100 bar at full pedal, 10 and 5 Nm/bar front and rear.
    void presDistrib(const std::string &control = "")
    {
        set("Brake.Kind", "Hyd 1");
        set("Brake.System.Kind", "PresDistrib 1");
        set("Brake.System.PedalAct2pMC", "100");
        set("Brake.System.pWB2Trq", "10\n10\n5\n5");
        if (!control.empty())
            set("Brake.Control.Kind", control);
    }
    // The hydraulic brake with the HydESP data set of the test data, read into the vehicle handle.
    void hydESP(int version = 4)
    {
        ASSERT_EQ(InfoRead(nullptr, inf, dataPath("Data/Misc/HydESP_Demo").c_str()), 0);
        set("Brake.Kind", "Hyd 1");
        set("Brake.System.Kind", "HydESP " + std::to_string(version));
    }

    // One brake cycle with a powertrain that gives every regenerative torque the brake asks for.
    void cycle()
    {
        cycleNo++;
        DVA_SetTime(cycleNo, cycleNo * 0.001);
        Brake_Calc(0.001);
        for (int i = 0; i < Vehicle.Cfg.nWheels; i++)
            Vehicle.Wheel[i]->Trq_BrakeReg = Vehicle.Wheel[i]->Trq_BrakeReg_trg;
    }
    void run(double seconds)
    {
        for (int k = 0; k < (int)(seconds * 1000 + 0.5); k++)
            cycle();
    }
    double quantity(const char *name)
    {
        tDDictEntry *e = DDictGetEntry(name);
        EXPECT_NE(e, nullptr) << name;
        return e != nullptr ? e->GetFunc(e->Var) : 0;
    }

    tInfos *inf = nullptr;
    unsigned cycleNo = 0;
    std::unique_ptr<vqtest::LogCapture> capture;
};

} // namespace braketest
