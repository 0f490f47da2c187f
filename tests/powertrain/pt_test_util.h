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
#include "common/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pttest {

// Registry with the built-in kinds of the powertrain frame, dictionary, a four-wheel vehicle of
// wheel inertia 1 kgm^2 and radius 0.3 m, the core state Simulate, and a log capture.
class PTTest : public testing::Test {
protected:
    void SetUp() override
    {
        capture = std::make_unique<vqtest::LogCapture>("ZafsDefXXX", true);
        DDictInit();
        registerFrameKinds();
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
        Engine_Delete();
        Clutch_Delete();
        GearBox_Delete();
        DriveLine_Delete();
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
    std::unique_ptr<vqtest::LogCapture> capture;
};

} // namespace pttest
