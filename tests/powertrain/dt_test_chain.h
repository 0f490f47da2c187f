// dt_test_chain.h — a test powertrain kind "TestChain" that steps one conventional chain through
// the drivetrain component slots (engine control unit Basic, engine, clutch, gearbox, driveline)
// in the order of a real powertrain, with a scripted driver and transmission control, and a test
// driveline kind "TestRamp" that turns the gearbox output at a scripted speed. Shared by the
// drivetrain tests and the drivetrain benchmark.
#pragma once

#include "InfoUtils.h"
#include "PowerTrain.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace dttest {

// The script: what driver and transmission control ask, and the gearbox output speed.
struct Chain {
    double gas = 0;       // load demand 0..1
    double clutch = 1;    // clutch position, 1 released
    int gear = 0;         // target gear
    double rotvStart = 0; // rad/s, engine speed at the start
    double outSpeed = 0;  // rad/s, gearbox output now
    double outTarget = 0; // rad/s, where the output speed goes
    double outRate = 0;   // rad/s^2, how fast
    double rotOut = 0;    // rad
};

inline Chain &chain()
{
    static Chain c;
    return c;
}

inline void *ramp_New(tInfos *, tPTDriveLine_CfgIF *cfg, const char *)
{
    cfg->ds[0].Pos = PTDSPos_Front;
    cfg->iDiff_mean = 1;
    return &chain();
}

inline int ramp_Calc(void *, tPTDriveLine_IF *IF, double dt)
{
    Chain &c = chain();
    double step = c.outRate * dt;
    c.outSpeed = std::clamp(c.outTarget, c.outSpeed - step, c.outSpeed + step);
    c.rotOut += c.outSpeed * dt;
    IF->DriveOut[0].rotv_in = c.outSpeed;
    IF->DriveOut[0].rot_in = c.rotOut;
    IF->iDiff_mean = 1;
    return 0;
}

inline void ramp_Delete(void *) {}

inline void *chain_New(tInfos *inf, tPowerTrain_CfgIF *cfg, const char *)
{
    if (DriveLine_New(inf) < 0 || GearBox_New(inf) < 0 || Clutch_New(inf) < 0 || Engine_New(inf) < 0 ||
        EngineCU_New(inf) < 0)
        return nullptr;
    DriveLine_DeclQuants();
    GearBox_DeclQuants();
    Clutch_DeclQuants();
    Engine_DeclQuants();
    const tPTEngine_CfgIF &e = powerTrain.PTEngine.CfgIF;
    const tPTGearBox_CfgIF &g = powerTrain.PTGearBox.CfgIF;
    cfg->Engine_rotv_idle = e.rotv_idle;
    cfg->Engine_rotv_max = e.rotv_max;
    cfg->GBKind = g.GBKind;
    cfg->nFGears = std::min(g.nFGears, PT_MAX_GEARS);
    cfg->nBGears = std::min(g.nBGears, PT_MAX_GEARS);
    std::copy(g.iFGear, g.iFGear + cfg->nFGears + 1, cfg->iFGear);
    std::copy(g.iBGear, g.iBGear + cfg->nBGears + 1, cfg->iBGear);
    return &chain();
}

// One powertrain step: the sub-steps in the order of a conventional powertrain. The chain is
// always running (ignition on, operation state drive).
inline int chain_Calc(void *, tPowerTrain_IF *IF, double dt)
{
    IF->Ignition = 1;
    IF->OperationState = OperState_Drive;
    const Chain &c = chain();
    const int n = std::max(PowerTrain.OSRate, 1);
    const double h = dt / n;
    tPTControl_IF &ctl = PowerTrain.PTControl_IF;
    tPTTransmCU_IF &tcu = PowerTrain.TransmCU_IF;
    for (int k = 0; k < n; k++) {
        DriveTrq_Reset();
        ctl.Ignition = 1;
        ctl.EngineOut.set_ISC = 1;
        ctl.EngineOut.Load = c.gas;
        ctl.EngineOut.Trq_trg = ctl.EngineOut.rotv_trg = PT_NOTSET;
        ctl.EngineOut.FuelCutOff = PT_NOTSET;
        EngineCU_Calc(h);
        Engine_Calc(h);
        tcu.ClutchOut.Pos = c.clutch;
        tcu.GearBoxOut.GearNoTrg = c.gear;
        Clutch_Calc(h);
        GearBox_Calc(h);
        DriveLine_Calc(h);
    }
    return 0;
}

inline int chain_PreSimSetup(void *, tPowerTrain_PreSimIF *pre, tPowerTrain_IF *)
{
    tPTClutch_PreSimIF clutch{chain().clutch, chain().rotvStart};
    tPTGearBox_PreSimIF gearBox{pre->GearNo, chain().outSpeed, 1, chain().rotvStart};
    const auto &cs = powerTrain.PTClutch.Kind, &gs = powerTrain.PTGearBox.Kind;
    if (cs.Op[PTOp_PreSimSetup] != nullptr && reinterpret_cast<tPTClutch_PreSimSetupFunc>(cs.Op[PTOp_PreSimSetup])(
                                                  powerTrain.PTClutch.Inst, &clutch, &PowerTrain.Clutch_IF) < 0)
        return -1;
    if (gs.Op[PTOp_PreSimSetup] != nullptr && reinterpret_cast<tPTGearBox_PreSimSetupFunc>(gs.Op[PTOp_PreSimSetup])(
                                                  powerTrain.PTGearBox.Inst, &gearBox, &PowerTrain.GearBox_IF) < 0)
        return -1;
    return 0;
}

inline void chain_Delete(void *)
{
    EngineCU_Delete();
    Engine_Delete();
    Clutch_Delete();
    GearBox_Delete();
    DriveLine_Delete();
}

// Registers "TestChain" (powertrain) and "TestRamp" (driveline) as user kinds.
inline void registerChainKinds()
{
    tModelDescr d{};
    d.Slot[PTOp_New] = reinterpret_cast<tModelOp>(chain_New);
    d.Slot[PTOp_Calc] = reinterpret_cast<tModelOp>(chain_Calc);
    d.Slot[PTOp_Delete] = reinterpret_cast<tModelOp>(chain_Delete);
    d.Slot[PTOp_PreSimSetup] = reinterpret_cast<tModelOp>(chain_PreSimSetup);
    Model_Register(ModelClass_PowerTrain, "TestChain", &d);
    tModelDescr r{};
    r.Slot[PTOp_New] = reinterpret_cast<tModelOp>(ramp_New);
    r.Slot[PTOp_Calc] = reinterpret_cast<tModelOp>(ramp_Calc);
    r.Slot[PTOp_Delete] = reinterpret_cast<tModelOp>(ramp_Delete);
    Model_Register(ModelClass_PTDriveLine, "TestRamp", &r);
}

// Vehicle keys of the chain: a Mapping engine from a drag and full-load pair (500 .. 6000 rpm),
// a friction clutch, a four-speed stepped gearbox with one reverse gear, and the ramp driveline.
inline const char *const kChainKeys[][2] = {
    {"PowerTrain.Kind", "TestChain"},
    {"PowerTrain.Engine.Kind", "Mapping 1"},
    {"PowerTrain.Engine.I", "0.2"},
    {"PowerTrain.Engine.Mapping.Kind", "DragFullLoad"},
    {"PowerTrain.Engine.Exponent", "1"},
    {"PowerTrain.Engine.DragPower", "500 -20\n6000 -60"},
    {"PowerTrain.Engine.FullLoadPower", "500 150\n6000 0"},
    {"PowerTrain.Clutch.Kind", "Manual 0"},
    {"PowerTrain.Clutch.Trq_max", "150"},
    {"PowerTrain.GearBox.Kind", "Manual 1"},
    {"PowerTrain.GearBox.iForwardGears", "3.5\n2.0\n1.4\n1.0"},
    {"PowerTrain.GearBox.iBackwardGears", "-3.2"},
    {"PowerTrain.DL.Kind", "TestRamp"},
};

// Sets a key; a value with line breaks becomes a multi-line (table) key.
inline void setKey(tInfos *inf, const char *key, const std::string &value)
{
    if (value.find('\n') == std::string::npos) {
        InfoSetStr(inf, key, value.c_str());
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
    InfoSetTxt(inf, key, ptrs.data());
}

inline void setChainKeys(tInfos *inf)
{
    for (const auto &kv : kChainKeys)
        setKey(inf, kv[0], kv[1]);
}

} // namespace dttest
