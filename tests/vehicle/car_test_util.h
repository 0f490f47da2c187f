// car_test_util.h — the built-in car in a test: the kinds its default data set names, simulation
// parameters and a test run (tires of the start-up run, which need no files), no road, the car created from the default data set with the test's keys, and cycles of the car
// step in the state Simulate.
#pragma once

#include "vhcl_test_util.h"

#include "Aero.h"
#include "BdyFrame.h"
#include "Car.h"
#include "CarRecord.h"
#include "DrivManRecord.h"
#include "Env.h"
#include "Road.h"
#include "Steering.h"
#include "Susp.h"
#include "SuspExtFrcs.h"
#include "Tire.h"
#include "VhclModel.h"

#include <cmath>
#include <string>

namespace cartest {

using vhcltest::Params;

class CarTest : public vhcltest::VhclTest {
protected:
    tInfos *sim = InfoNew();
    tInfos *testRun = InfoNew();
    tInfos *vhcl = nullptr;

    void SetUp() override
    {
        VhclTest::SetUp();
        Susp_KnC_Register();
        SuspExtFrcs_Register_Dummy();
        Tire_Register_Dummy();
        Aero_Register_Dummy();
        Aero_Register_Coeff6x1();
        Steering_Register_GenAngle();
        SimCore.SimParam = sim;
        InfoSetStr(testRun, "~SimCore.DummyTestRun", "1"); // Dummy tires without files
        SimCore.TestRun = testRun;
        SimCore.VhclLoad = 1;
        SimCore.Time = 0;
        Vehicle.Source = Vehicle.SourceCfg = VhclSource_Car;
        Env.Road = nullptr; // no road: flat ground from the origin
        Env.RouteId = -1;
        Env.AirDensity = 1.205;
        DrivMan.Init.Velocity = 0;
        Car_Init();
        LogReset(); // the test run's start after the program's: the registrations' warnings count not
    }
    void TearDown() override
    {
        Car_Delete();
        BdyFrame_Delete();
        InfoDelete(vhcl);
        InfoDelete(sim);
        InfoDelete(testRun);
        SimCore.SimParam = nullptr;
        SimCore.State = 0;
        Vehicle.RigMode = 0;
        VhclTest::TearDown();
    }
    // A car from the default data set with these keys on top; Car_New's result.
    int create(const std::string &keys = "")
    {
        Car_Delete();
        BdyFrame_Delete();
        InfoDelete(vhcl);
        vhcl = InfoNew();
        Car_Param_SetDummy(vhcl);
        if (!keys.empty()) {
            Params p(keys);
            InfoMerge(vhcl, p, nullptr, nullptr);
        }
        SimCore.VehicleInf = vhcl;
        SimCore_Anim_InvalidateMsgs(); // as every test-run start: the message table begins empty
        SimCore_Anim_InvalidateMsgs_Vhcl();
        return Car_New(vhcl);
    }
    // Places the car at its start and lets the simulation state begin.
    void start()
    {
        SimCore.State = SCState_Simulate;
        ASSERT_EQ(Car_StaticCond_Calc(), 0);
    }
    void run(double seconds, double dt = 0.001)
    {
        const int n = (int)std::lround(seconds / dt);
        for (int i = 0; i < n; i++) {
            SimCore.Time += dt;
            SimCore.CycleNo++;
            Car_Calc(dt);
        }
    }
    double totalMass() const { return car.GenBody1.mass; }
    double sumFz() const
    {
        double s = 0;
        for (int i = 0; i < 4; i++)
            s += Car.Whl[i].Fz;
        return s;
    }
};

} // namespace cartest
