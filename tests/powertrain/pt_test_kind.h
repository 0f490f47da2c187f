// pt_test_kind.h — a test powertrain kind shared by the powertrain tests and the powertrain
// benchmark: it creates the powertrain control (kind Generic), the engine control unit (kind Basic)
// and the transmission control unit ("null") and steps a small engine of its own that follows its
// load and is cranked by the starter.
#pragma once

#include "LinMap.h"
#include "ParamGet.h"
#include "PowerTrain.h"

#include <algorithm>

namespace pttest {

// The engine of the test kind: full load 300 Nm, drag -30 Nm, best efficiency 200 Nm at all speeds.
struct TestEngine {
    tLinMap *full = nullptr, *drag = nullptr, *opt = nullptr;
    double inertia = 0.2;    // kgm^2
    double starterTrq = 120; // Nm at starter load 1
    double friction = 0.02;  // Nm per rad/s
    int calcs = 0;
    double seenLoad = 0; // the engine load of the last sub-step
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
        eng.Trq =
            eng.Ignition && ecu.FuelCutOff != 1 ? eng.Load * LMEval(e.full, eng.rotv) + (1 - eng.Load) * drag : drag;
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

// The frame's and the drivetrain's built-in kinds and the test powertrain kind "TestPT", in a
// fresh registry.
inline void registerFrameKinds()
{
    Model_Init();
    PowerTrain_Register_Dummy();
    PTControl_Register_Generic();
    PTControlOSM_Register_Generic();
    EngineCU_Register_Basic();
    PowerTrain_Register_Components();
    registerTestPT("TestPT");
}

} // namespace pttest
