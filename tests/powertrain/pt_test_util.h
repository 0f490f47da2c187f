// pt_test_util.h — what the powertrain tests and the powertrain benchmark share: a test
// powertrain kind that creates the powertrain control (kind Generic), the engine control unit
// (kind Basic) and the transmission control unit ("null") and steps a small engine of its own
// that follows its load and is cranked by the starter; and a fixture with the registry, the
// dictionary, a four-wheel vehicle and a log capture.
#pragma once

#include "Car.h"
#include "DataDict.h"
#include "DrivMan.h"
#include "InfoParam.h"
#include "LinMap.h"
#include "PTStrategy.h"
#include "ParamGet.h"
#include "PowerTrain.h"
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

// The engine of the test kind: full load 300 Nm, drag -30 Nm, best efficiency 200 Nm at all speeds.
struct TestEngine {
    tLinMap *full = nullptr, *drag = nullptr, *opt = nullptr;
    double inertia = 0.2;       // kgm^2
    double starterTrq = 120;    // Nm at starter load 1
    double friction = 0.02;     // Nm per rad/s
    int calcs = 0;
    double seenLoad = 0;        // the engine load of the last sub-step
};

inline TestEngine &engine()
{
    static TestEngine e;
    return e;
}

inline tLinMap *constantMap(float value)
{
    float x[2] = {0, 1000}, y[2] = {value, value};
    return LMInit(x, y, 2, 0);
}

inline void *testPT_New(tInfos *inf, tPowerTrain_CfgIF *cfg, const char *)
{
    TestEngine &e = engine();
    e.full = constantMap(300);
    e.drag = constantMap(-30);
    e.opt = constantMap(200);
    tPTEngine_CfgIF &ecfg = powerTrain.PTEngine.CfgIF;
    ecfg.rotv_off = 50;
    ecfg.rotv_idle = 80;
    ecfg.rotv_max = 600;
    ecfg.rotv_opt = 200;
    ecfg.TrqFull = e.full;
    ecfg.TrqDrag = e.drag;
    ecfg.TrqOpt = e.opt;
    PowerTrain.Engine_IF.CfgIF = &ecfg;
    cfg->PTKind = PTKind_Generic;
    cfg->GBKind = powerTrain.PTGearBox.CfgIF.GBKind = iGetIntOpt(inf, "Test.GBKind", PTGBKind_NoGearBox);
    cfg->Engine_rotv_idle = ecfg.rotv_idle;
    cfg->Engine_rotv_max = ecfg.rotv_max;
    if (TransmCU_New(inf) < 0 || EngineCU_New(inf) < 0 || PTControl_New(inf) < 0)
        return nullptr;
    cfg->StartEngineWithSST = powerTrain.PTControl.CfgIF.StartEngineWithSST;
    cfg->Velocity_max = powerTrain.PTControl.CfgIF.Velocity_max;
    EngineCU_DeclQuants();
    return &e;
}

inline int testPT_Calc(void *, tPowerTrain_IF *, double dt)
{
    TestEngine &e = engine();
    PTControl_Calc(dt);
    int n = PowerTrain.OSRate;
    double h = dt / n;
    for (int k = 0; k < n; k++) {
        EngineCU_Calc(h);
        tPTEngine_IF &eng = PowerTrain.Engine_IF;
        const tPTEngineCU_IF &ecu = PowerTrain.EngineCU_IF;
        eng.Ignition = ecu.Ignition;
        eng.Load = ecu.Load;
        e.seenLoad = eng.Load;
        double drag = LMEval(e.drag, eng.rotv);
        eng.Trq = eng.Ignition && ecu.FuelCutOff != 1 ? eng.Load * LMEval(e.full, eng.rotv) + (1 - eng.Load) * drag
                                                      : drag;
        double starterLoad = PowerTrain.PTControl_IF.ISGOut.Load;
        double starter = starterLoad > 0 ? starterLoad * e.starterTrq : 0;
        eng.rotv = std::max(0.0, eng.rotv + h * (eng.Trq + starter - e.friction * eng.rotv) / e.inertia);
        PowerTrain.PowerTrain_IF.Engine_rotv = eng.rotv;
        TransmCU_Calc(h);
    }
    e.calcs++;
    return 0;
}

inline void testPT_Delete(void *)
{
    TestEngine &e = engine();
    PTControl_Delete();
    EngineCU_Delete();
    TransmCU_Delete();
    LMDelete(e.full);
    LMDelete(e.drag);
    LMDelete(e.opt);
    e = TestEngine{};
}

inline int registerTestPT(const char *name)
{
    tModelDescr d{};
    d.Slot[PTOp_New] = reinterpret_cast<tModelOp>(testPT_New);
    d.Slot[PTOp_Calc] = reinterpret_cast<tModelOp>(testPT_Calc);
    d.Slot[PTOp_Delete] = reinterpret_cast<tModelOp>(testPT_Delete);
    return Model_Register(ModelClass_PowerTrain, name, &d);
}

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
