// dm_fixture.h — the maneuver module, the vehicle operator and the vehicle-control chain driven the
// way the core drives them, on a test run given as text, with a small test powertrain that turns
// key and pedals into operation states and moves the vehicle.
#pragma once

#include "common/DrivManSetup.h"
#include "common/LogCapture.h"

#include "DataDict.h"
#include "DrivMan.h"
#include "Env.h"
#include "ExtInp.h"
#include "InfoParam.h"
#include "Road.h"
#include "RoadEval.h"
#include "RoadFile.h"
#include "VqTestScratch.h"
#include "InfoUtils.h"
#include "SimCore.h"
#include "UDF.h"
#include "Vehicle.h"
#include "VehicleControl.h"
#include "VhclOperator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

namespace dmtest {

// Reports operation states from the vehicle-control key and pedals: key 0 absent, 1 poweroff,
// 2 poweracc, 3 poweron; key 4 with the brake pressed starts the engine (drive), which keeps
// running on key 3 and stops on a lower key. When running it pushes the car with the gas pedal
// through the engaged gear.
struct TestPowertrain {
    bool running = false;
    bool moves = true;
    bool starts = true; // false: the engine never runs

    void step(double dt)
    {
        const tVehicleControl &vc = VehicleControl;
        if (running && vc.Key < 3)
            running = false;
        if (!running && vc.Key == 4 && vc.Brake > 0.5 && starts)
            running = true;
        Vehicle.OperationState = running ? 4 : std::min(std::max(vc.Key, 0), 3);
        Vehicle.Ignition = running || vc.Key >= 3;
        Vehicle.GearNo = Vehicle.Cfg.GBKind == 1 ? vc.GearNo : (vc.SelectorCtrl == 2 ? vc.GearNo : 1);
        int g = Vehicle.GearNo;
        double ratio = g > 0 && g <= 42 ? Vehicle.Cfg.iFGear[g] : 0.0;
        double engaged = Vehicle.Cfg.GBKind == 1 ? 1 - vc.Clutch : 1.0;
        double v = Vehicle.v;
        double a = running ? vc.Gas * engaged * 1.2 * ratio : 0.0;
        a -= 8 * vc.Brake * (v > 0) + 0.0005 * v * v;
        if (moves) {
            v = std::max(0.0, v + a * dt);
            Vehicle.v = Vehicle.PoI_v_1[0] = v;
            Vehicle.PoI_a_1[0] = a;
            Vehicle.Distance += v * dt;
        }
        double wheel = v / Vehicle.Cfg.WhlRadius * Vehicle.Cfg.iDiff * ratio;
        Vehicle.Engine_rotv = running ? std::max(83.775804, engaged > 0.5 ? wheel : 83.775804) : 0.0;
    }
};

class DMRun : public testing::Test {
protected:
    vqtest::LogCapture log;
    TestPowertrain pt;
    double dt = 0.001;

    void SetUp() override
    {
        // No Zaf server here: the dictionary's publishing errors are dropped. The rest is kept; errors
        // go on to the log, which counts them, as the modules judge their start by the errors logged.
        LogOutputHook = [](int ec, const char *text, int kind) {
            std::string t = text != nullptr ? text : "";
            if (t.find("ZafsDefXXX") != std::string::npos)
                return 1;
            vqtest::LogCapture::lines().push_back(vqtest::LoggedLine{kind, ec, t});
            return kind == LogKind_Err ? 0 : 1;
        };
        vqtest::DrivManSetUp();
        // As a test run starts: the log's run state (an abort pending from an earlier run's errors)
        // is reset and polled once.
        LogReset();
        LogPoll(0);
    }
    void TearDown() override
    {
        DrivMan_Delete();
        VhclOperator_Delete();
        VehicleControl_Delete();
        ExtInp_File_Delete();
        ExtInp_File_Enabled = 0;
        if (Env.Road != nullptr)
            RoadDelete(Env.Road);
        Env = DefAmb;
        Vehicle.sRoad = 0;
        for (tInfos **h : {&SimCore.TestRun, &SimCore.SimParam, &SimCore.VehicleInf}) {
            InfoDelete(*h);
            *h = nullptr;
        }
        UDF_ManJumpFunc = nullptr;
        UDF_ManJumpStrFunc = nullptr;
        Model_Cleanup();
        DDictUninit();
        InfoParam_Cleanup();
        InfoParam_Init();
    }

    static void read(tInfos *&inf, const std::string &text) { ASSERT_EQ(vqtest::DrivManReadKeys(inf, text), 0); }
    // A test run from its keys, started as the core starts it: 0 or the failing module's result.
    int start(const std::string &testRun, const std::string &simParams = "")
    {
        read(SimCore.TestRun, testRun);
        if (!simParams.empty())
            read(SimCore.SimParam, simParams);
        return vqtest::DrivManStart();
    }
    // A text file in the test's scratch directory; its path.
    std::string file(const std::string &name, const std::string &text)
    {
        if (scratch_.empty())
            scratch_ = vqtest::ScratchDir().string();
        std::string path = scratch_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    // The test run's road from its keys (a "KVTRoad" file without its first lines), the vehicle
    // starting at s on the named route; the vehicle's route position then follows its distance.
    void road(const std::string &keys, const char *route, double s = 0)
    {
        roadFile(file("road.rd6", "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n" + keys), route,
                 s);
    }
    void roadFile(const std::string &path, const char *route, double s = 0)
    {
        Env.Road = RoadNew();
        ASSERT_EQ(RoadReadInfoFile(Env.Road, path.c_str()), 0);
        Env.RouteId = RoadRouteGetIdByName(Env.Road, route);
        ASSERT_GE(Env.RouteId, 0);
        Env.RouteLength = RoadRouteGetLength(Env.Road, Env.RouteId);
        Env.StartS = s;
        double loopStart = 0;
        loopLength = RoadRouteClosed(Env.Road, Env.RouteId, &loopStart, nullptr) == 1 ? Env.RouteLength - loopStart : 0;
        onRoute = true;
    }
    // One model step in a simulation state: the replay, maneuvers, vehicle control, the test
    // powertrain.
    int cycle(unsigned state = SCState_Simulate)
    {
        SimCore.State = state;
        SimCore.FirstCalcDone = 1;
        if (onRoute)
            Vehicle.sRoad =
                loopLength > 0 ? std::fmod(Env.StartS + Vehicle.Distance, loopLength) : Env.StartS + Vehicle.Distance;
        ExtInp_File_Calc2(DrivMan.ExtInpMode, SimCore.Time, Vehicle.sRoad);
        int rc = DrivMan_Calc(dt);
        EXPECT_EQ(VehicleControl_Calc(), 0);
        VehicleControl_CalcPost();
        pt.step(dt);
        SimCore.Time += dt;
        return rc;
    }
    // Cycles until the running maneuver changes (or n cycles); the number of cycles run.
    int runFor(double seconds, unsigned state = SCState_Simulate)
    {
        int n = (int)std::lround(seconds / dt);
        for (int i = 0; i < n; i++)
            cycle(state);
        return n;
    }
    // Puts the vehicle into drive the way the core's start does: StartSim until the operator is
    // done, then the last start cycle.
    void startSim(double limit = 10)
    {
        for (int i = 0; i < (int)(limit / dt); i++) {
            cycle(SCState_StartSim);
            if (SimCore.FirstCalcDone)
                break;
        }
        cycle(SCState_StartLastCycle);
        SimCore.State = SCState_Simulate;
    }
    bool onRoute = false;
    double loopLength = 0; // of a closed route
    std::string scratch_;

    std::string errors() const
    {
        std::string all;
        for (const std::string &p : log.problems())
            all += p + "\n";
        return all;
    }
};

} // namespace dmtest
