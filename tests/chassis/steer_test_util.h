// steer_test_util.h — the fixture of the steering tests: the registry with the steering kinds, the
// dictionary, a captured log, the driver's input through the maneuver and vehicle-control records,
// the car in "SP Sim", and parameter handles from text.
#pragma once

#include "Car.h"
#include "CarRecord.h"
#include "DataDict.h"
#include "DrivMan.h"
#include "InfoParam.h"
#include "LinMap.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Steering.h"
#include "Vehicle.h"
#include "VehicleControl.h"
#include "common/LogCapture.h"
#include "common/ModelLayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace steertest {

constexpr double kDeg = 0.017453292;

// A parameter handle read from infofile text; owns the handle.
struct Params {
    tInfos *inf = InfoNew();
    explicit Params(const std::string &text)
    {
        const std::string all = "#INFOFILE1.1 - Do not remove this line!\n" + text;
        EXPECT_EQ(InfoReadMem(nullptr, inf, all.c_str(), all.size()), 0) << text;
    }
    ~Params() { InfoDelete(inf); }
    Params(const Params &) = delete;
    Params &operator=(const Params &) = delete;
    operator tInfos *() const { return inf; }
};

class SteerTest : public testing::Test {
protected:
    void SetUp() override
    {
        capture = std::make_unique<vqtest::LogCapture>("ZafsDefXXX", true);
        DDictInit();
        vqtest::ModelLayerInit();
        Steering_Register_Dummy();
        Steering_Register_GenAngle();
        Steering_Register_GenTorque();
        Steering_Register_Pfeffer();
        Steering_Init();
        Steering_DeclQuants();
        VehicleStruct_Init();
        memset(&car, 0, sizeof car); // no wheel modules: the rack loads are what a test writes
        Vehicle.Cfg.nWheels = 4;
        Vehicle_nAxle = 0;
        VehicleControl = tVehicleControl{};
        DrivMan.Init = tDrivMan::tDrivManInit{};
        DrivMan.SteerBy = SteerBy_Angle;
        Car.SimPhase = 7;
        AppStartInfo.ModelCheckMode = 0;
        SimCore.TestRun = nullptr;
    }
    void TearDown() override
    {
        Steering_Delete();
        InfoParam_PurgeBindings();
        vqtest::ModelLayerCleanup();
        DDictUninit();
        AppStartInfo.ModelCheckMode = 0;
        Car.SimPhase = 0;
        capture.reset();
    }
    // Creates the steering of a vehicle file with the given keys.
    int create(const std::string &keys)
    {
        vehicle = std::make_unique<Params>(keys);
        return Steering_New(*vehicle);
    }
    void angleInput(double ang, double vel = 0, double acc = 0)
    {
        DrivMan.SteerBy = SteerBy_Angle;
        VehicleControl.Steering.Ang = ang;
        VehicleControl.Steering.AngVel = vel;
        VehicleControl.Steering.AngAcc = acc;
    }
    void torqueInput(double trq)
    {
        DrivMan.SteerBy = SteerBy_Torque;
        VehicleControl.Steering.Trq = trq;
    }
    // Steps the steering for the given time at 1 kHz; the last result.
    int run(double seconds)
    {
        int rc = 0;
        for (int k = 0; k < (int)(seconds * 1000 + 0.5); k++)
            rc = Steering_Calc(0.001);
        return rc;
    }
    bool logged(const std::string &text) const { return capture->has(text); }

    std::unique_ptr<Params> vehicle;
    std::unique_ptr<vqtest::LogCapture> capture;
};

} // namespace steertest
