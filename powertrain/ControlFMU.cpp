// ControlFMU.cpp — the FMU adapters of the powertrain control units: engine, motor and
// transmission control units, the powertrain control and its operation state machine. An FMU
// named as the unit's kind sees private copies of the unit's configuration as "CfgIF." parameters
// and exchanges the unit's interface record every step; only motors and motor gearboxes 0 to 3
// and the wheels FL, FR, RL, RR are shown to it.
#include "PTFMU.h"
#include "PowerTrain.h"

#include "FMUAdapter.h"
#include "Log.h"
#include "SimCore.h"

#include <string>

using vq::fmu::kWheel;

namespace {

// Lets an FMU stand in for one of five powertrain control units. Each registering function names
// the unit's configuration fields as parameters and its interface fields as inputs and outputs,
// and hands the matching fmu_New and parameter table to the declaration. When a unit of that kind
// is created, fmu_New finds the FMU by kind key and starts a slave with the table and the
// configuration, so registration has to come first. The transmission and powertrain control units
// read further settings into the configuration before that. The variable names form the contract
// with the FMUs.
std::string num(int i)
{
    return std::to_string(i);
}

// A reader that logs an unreadable value may still answer 0: the unit fails when it logged.
template <class Read> bool readConfig(Read read)
{
    // Opened before the read, so that errors logged by it fall inside the scope.
    const LogErrorScope scope;
    // Both signs count: a read that answers 0 but logged an error gives false, and the unit is
    // then not created.
    return read() == 0 && !scope.failed();
}

} // namespace

namespace ecu {

// Each unit has its own table in its own namespace, so the names of one unit do not mix with those
// of another. The registration gives the table's address to the declaration, and fmu_New passes
// the table on to the slave.
vq::fmu::ParamTable params;

// Reads no settings of its own, so the configuration goes to the slave as it came in, together
// with the powertrain step. Returns null without starting a slave when no FMU is found.
void *fmu_New(tInfos *inf, tPTEngineCU_CfgIF *cfg, const char *kindKey)
{
    const char *label = "PowerTrain.ECU";
    tFMU *fmu = FMUAdapter_Find(ModelClass_PTEngineCU, inf, kindKey, label);
    return fmu != nullptr ? vq::fmu::newSlave(fmu, label, inf, powerTrain.dtPT, params, cfg) : nullptr;
}

} // namespace ecu

namespace mcu {

vq::fmu::ParamTable params;

// Differs from the engine unit's version only in model class, label, table and configuration type.
void *fmu_New(tInfos *inf, tPTMotorCU_CfgIF *cfg, const char *kindKey)
{
    const char *label = "PowerTrain.MCU";
    tFMU *fmu = FMUAdapter_Find(ModelClass_PTMotorCU, inf, kindKey, label);
    return fmu != nullptr ? vq::fmu::newSlave(fmu, label, inf, powerTrain.dtPT, params, cfg) : nullptr;
}

} // namespace mcu

namespace tcu {

vq::fmu::ParamTable params;

void *fmu_New(tInfos *inf, tPTTransmCU_CfgIF *cfg, const char *kindKey)
{
    const char *label = "PowerTrain.TCU";
    tFMU *fmu = FMUAdapter_Find(ModelClass_PTTransmCU, inf, kindKey, label);
    // The || keeps the FMU_Get calls from being reached with a null FMU. The read has to come
    // before newSlave, because the slave is created from the cfg that the read completes.
    if (fmu == nullptr ||
        !readConfig([&] { return TransmCU_GetCfgOutIF(FMU_GetPluginfo(fmu), cfg, FMU_GetName(fmu)); }))
        return nullptr;
    return vq::fmu::newSlave(fmu, label, inf, powerTrain.dtPT, params, cfg);
}

} // namespace tcu

namespace control {

vq::fmu::ParamTable params;

// Created with the simulation step: the control runs once a cycle, whatever the components do.
void *fmu_New(tInfos *inf, tPTControl_CfgIF *cfg, const char *kindKey)
{
    const char *label = "PowerTrain.Control";
    tFMU *fmu = FMUAdapter_Find(ModelClass_PTControl, inf, kindKey, label);
    // The lambda writes through cfg, so the values read are already in the configuration when
    // newSlave is called. A failed read ends the creation before a slave exists, which leaves no
    // slave to release here.
    if (fmu == nullptr ||
        !readConfig([&] { return PTControl_GetCfgOutIF(FMU_GetPluginfo(fmu), cfg, FMU_GetName(fmu)); }))
        return nullptr;
    return vq::fmu::newSlave(fmu, label, inf, SimCore.DeltaT, params, cfg);
}

} // namespace control

namespace osm {

vq::fmu::ParamTable params;

// Uses the simulation step, like the powertrain control, but reads no settings of its own:
// StartEngineWithSST and the other fields have to be in cfg on entry.
void *fmu_New(tInfos *inf, tPTControlOSM_CfgIF *cfg, const char *kindKey)
{
    const char *label = "PowerTrain.ControlOSM";
    tFMU *fmu = FMUAdapter_Find(ModelClass_PTControlOSM, inf, kindKey, label);
    return fmu != nullptr ? vq::fmu::newSlave(fmu, label, inf, SimCore.DeltaT, params, cfg) : nullptr;
}

} // namespace osm

extern "C" {

void PTEngineCU_Register_FMU(void)
{
    // Ties together the model class, the creating function and the parameter table. The two
    // template types make the fields of d.io and d.cfg those of the unit's record and
    // configuration, so a field renamed there fails to compile here, while the quoted name stays
    // as it is.
    vq::fmu::Decl<tPTEngineCU_IF, tPTEngineCU_CfgIF> d(ModelClass_PTEngineCU, vq::fmu::op(ecu::fmu_New), &ecu::params);
    const auto &io = d.io;
    const auto &cfg = d.cfg;
    d.param("CfgIF.rotv_off", "rad/s", cfg.rotv_off);
    d.param("CfgIF.rotv_max", "rad/s", cfg.rotv_max);
    d.param("CfgIF.rotv_idle", "rad/s", cfg.rotv_idle);
    d.param("CfgIF.rotv_opt", "rad/s", cfg.rotv_opt);
    d.in("Ignition", "", io.Ignition);
    d.in("set_ISC", "", io.set_ISC);
    // Load and FuelCutOff appear as inputs and again as outputs under the same name, since one
    // field of the record carries the control's request in and the unit's answer out.
    // EngineCU_Calc writes the request afresh before each call.
    d.in("Load", "", io.Load);
    d.in("Trq_trg", "Nm", io.Trq_trg);
    d.in("Trq", "Nm", io.Trq);
    d.in("rotv_trg", "rad/s", io.rotv_trg);
    d.in("rotv", "rad/s", io.rotv);
    d.in("rot", "rad", io.rot);
    d.in("FuelFlow", "l/s", io.FuelFlow);
    d.in("FuelCutOff", "", io.FuelCutOff);
    d.out("Status", "", io.Status);
    d.out("FuelCutOff", "", io.FuelCutOff);
    d.out("Engine_on", "", io.Engine_on);
    d.out("Load", "", io.Load);
    // The three limits are those of the engine alone; EngineCU_Calc adds the outside torque after
    // the call.
    d.out("TrqDrag", "Nm", io.TrqDrag);
    d.out("TrqFull", "Nm", io.TrqFull);
    d.out("TrqOpt", "Nm", io.TrqOpt);
}

void PTMotorCU_Register_FMU(void)
{
    vq::fmu::Decl<tPTMotorCU_IF, tPTMotorCU_CfgIF> d(ModelClass_PTMotorCU, vq::fmu::op(mcu::fmu_New), &mcu::params);
    const auto &io = d.io;
    const auto &cfg = d.cfg;
    // Tells the FMU how many motors there are, because the loop below declares four whatever the
    // number is.
    d.param("CfgIF.nMotor", "", cfg.nMotor);
    d.param("CfgIF.ISG.Ratio", "", cfg.ISG.Ratio);
    d.param("CfgIF.ISG.rotv_Mot_max", "rad/s", cfg.ISG.rotv_Mot_max);
    d.param("CfgIF.ISG.rotv_Gen_max", "rad/s", cfg.ISG.rotv_Gen_max);
    d.in("Ignition", "", io.Ignition);
    d.in("ISGIn.Trq_trg", "Nm", io.ISGIn.Trq_trg);
    d.in("ISGIn.Trq", "Nm", io.ISGIn.Trq);
    d.in("ISGIn.rotv_trg", "rad/s", io.ISGIn.rotv_trg);
    d.in("ISGIn.rotv", "rad/s", io.ISGIn.rotv);
    d.in("ISGIn.PwrElec", "W", io.ISGIn.PwrElec);
    d.inOut("ISGOut.Load", "", io.ISGOut.Load);
    d.out("ISGOut.TrqMot_max", "Nm", io.ISGOut.TrqMot_max);
    d.out("ISGOut.TrqGen_max", "Nm", io.ISGOut.TrqGen_max);
    for (int i = 0; i < 4; i++) {
        // Motor 2, for example, gets MotorIn.m2.Trq_trg, MotorOut.m2.Load and
        // CfgIF.Motor.m2.Ratio; the digit in the name is the array index, counted from 0.
        const std::string in = "MotorIn.m" + num(i) + ".", out = "MotorOut.m" + num(i) + ".";
        const std::string c = "CfgIF.Motor.m" + num(i) + ".";
        d.in(in + "Trq_trg", "Nm", io.MotorIn[i].Trq_trg);
        d.in(in + "Trq", "Nm", io.MotorIn[i].Trq);
        d.in(in + "rotv_trg", "rad/s", io.MotorIn[i].rotv_trg);
        d.in(in + "rotv", "rad/s", io.MotorIn[i].rotv);
        d.in(in + "PwrElec", "W", io.MotorIn[i].PwrElec);
        d.param(c + "Ratio", "", cfg.Motor[i].Ratio);
        d.param(c + "rotv_Mot_max", "rad/s", cfg.Motor[i].rotv_Mot_max);
        d.param(c + "rotv_Gen_max", "rad/s", cfg.Motor[i].rotv_Gen_max);
        d.inOut(out + "Load", "", io.MotorOut[i].Load);
        d.out(out + "TrqMot_max", "Nm", io.MotorOut[i].TrqMot_max);
        d.out(out + "TrqGen_max", "Nm", io.MotorOut[i].TrqGen_max);
    }
    d.out("Status", "", io.Status);
}

void PTTransmCU_Register_FMU(void)
{
    vq::fmu::Decl<tPTTransmCU_IF, tPTTransmCU_CfgIF> d(ModelClass_PTTransmCU, vq::fmu::op(tcu::fmu_New), &tcu::params);
    const auto &io = d.io;
    const auto &cfg = d.cfg;
    d.param("CfgIF.ClKind", "", cfg.ClKind);
    d.param("CfgIF.nGearBoxM", "", cfg.nGearBoxM);
    // The main gearbox and the motor gearboxes share one helper, so their parameters differ only
    // in the prefix: CfgIF.GearBox. against CfgIF.GearBoxM.GB_m0. to GB_m3.
    vq::ptfmu::gearBoxCfgParams(d, "CfgIF.GearBox.", cfg.GearBox);
    for (int i = 0; i < 4; i++)
        vq::ptfmu::gearBoxCfgParams(d, "CfgIF.GearBoxM.GB_m" + num(i) + ".", cfg.GearBoxM[i]);
    d.param("CfgIF.AutoWithMan", "", cfg.AutoWithMan);
    d.in("Ignition", "", io.Ignition);
    d.in("SelectorCtrl", "", io.SelectorCtrl);
    d.in("Load", "", io.Load);
    // Serves the separate clutch and, through gearBoxIn, both clutches of each gearbox, so an
    // input added here shows up in all of them. For motor gearbox 2 the names run like
    // GearBoxM_In.GB_m2.Clutch_dis.rotv_in.
    auto clutchIn = [&](const std::string &p, const tPTTransmCU_ClutchIn &c) {
        d.in(p + "rotv_in", "rad/s", c.rotv_in);
        d.in(p + "rotv_out", "rad/s", c.rotv_out);
        d.in(p + "rotv_out_trg", "rad/s", c.rotv_out_trg);
        d.in(p + "Trq_in", "Nm", c.Trq_in);
        d.in(p + "Trq_out", "Nm", c.Trq_out);
        d.in(p + "Trq_out_trg", "Nm", c.Trq_out_trg);
        d.in(p + "i_TrqIn2Out", "", c.i_TrqIn2Out);
    };
    clutchIn("ClutchIn.", io.ClutchIn);
    d.inOut("ClutchOut.Pos", "", io.ClutchOut.Pos);
    // Has to follow clutchIn, which it captures by reference. Each gearbox adds nine signals and
    // two clutches of seven, 23 inputs in all.
    auto gearBoxIn = [&](const std::string &p, const tPTTransmCU_GBIn &g) {
        d.in(p + "GearNo", "", g.GearNo);
        d.in(p + "GearNo_dis", "", g.GearNo_dis);
        d.in(p + "i", "", g.i);
        d.in(p + "rotv_in", "rad/s", g.rotv_in);
        d.in(p + "rotv_in_trg", "rad/s", g.rotv_in_trg);
        d.in(p + "rotv_out", "rad/s", g.rotv_out);
        d.in(p + "Trq_in", "Nm", g.Trq_in);
        d.in(p + "Trq_out", "Nm", g.Trq_out);
        d.in(p + "Trq_out_trg", "Nm", g.Trq_out_trg);
        clutchIn(p + "Clutch.", g.Clutch);
        clutchIn(p + "Clutch_dis.", g.Clutch_dis);
    };
    gearBoxIn("GearBoxIn.", io.GearBoxIn);
    for (int i = 0; i < 4; i++)
        gearBoxIn("GearBoxM_In.GB_m" + num(i) + ".", io.GearBoxM_In[i]);
    // The targets and clutch positions go both ways, so the FMU is shown what the record already
    // holds; Trq_DriveSrc_trg is the one field that only goes out.
    auto gearBoxOut = [&](const std::string &p, const tPTTransmCU_GBOut &g) {
        d.inOut(p + "GearNoTrg", "", g.GearNoTrg);
        d.inOut(p + "GearNoTrg_dis", "", g.GearNoTrg_dis);
        d.inOut(p + "set_ParkBrake", "", g.set_ParkBrake);
        d.out(p + "Trq_DriveSrc_trg", "Nm", g.Trq_DriveSrc_trg);
        d.inOut(p + "i_trg", "", g.i_trg);
        d.inOut(p + "Clutch.Pos", "", g.Clutch.Pos);
        d.inOut(p + "Clutch_dis.Pos", "", g.Clutch_dis.Pos);
    };
    gearBoxOut("GearBoxOut.", io.GearBoxOut);
    for (int i = 0; i < 4; i++)
        gearBoxOut("GearBoxM_Out.GB_m" + num(i) + ".", io.GearBoxM_Out[i]);
    d.out("Status", "", io.Status);
    // Help text for a key, one argument a line, ended by nullptr. The calls in this file pass
    // differing numbers of lines, so the end mark has to stay last when a line is added.
    FMU_AddConfigStr(ModelClass_PTTransmCU, "PowerTrain.TCU.AutoWithMan", "Specifies if the TCU supports manual gear",
                     "selection (Manumatic); only for main gearbox", "(gearbox in combination with combustion engine).",
                     "Default is 1", nullptr);
}

void PTControl_Register_FMU(void)
{
    vq::fmu::Decl<tPTControl_IF, tPTControl_CfgIF> d(ModelClass_PTControl, vq::fmu::op(control::fmu_New),
                                                     &control::params);
    const auto &io = d.io;
    const auto &cfg = d.cfg;

    d.param("CfgIF.PTKind", "", cfg.PTKind);
    d.param("CfgIF.ClKind", "", cfg.ClKind);
    d.param("CfgIF.nMotor", "", cfg.nMotor);
    d.param("CfgIF.nGearBoxM", "", cfg.nGearBoxM);
    d.param("CfgIF.nPlanetGear", "", cfg.nPlanetGear);
    d.param("CfgIF.nWheels", "", cfg.nWheels);
    // The drive sources are named ds0 to ds7 here, but the inputs of the same eight further down
    // use the bare number, as in DriveSrcIn.3.Trq_trg.
    for (int i = 0; i < 8; i++)
        d.param("CfgIF.DriveSource.ds" + num(i) + ".Pos", "", cfg.DriveSource[i].Pos);
    d.param("CfgIF.WheelRadius", "m", cfg.WheelRadius);
    d.param("CfgIF.Aero_Frcx", "N", cfg.Aero_Frcx);
    d.param("CfgIF.DL_iDiff_mean", "", cfg.DL_iDiff_mean);
    for (const char *name : {"BattLV", "BattHV"}) {
        // Compares the text through std::string, since comparing two char pointers would compare
        // addresses. Any name other than BattLV takes the high-voltage battery, so a third name
        // would need a case of its own.
        const tPTBattCfg &b = std::string(name) == "BattLV" ? cfg.BattLV : cfg.BattHV;
        vq::ptfmu::battCfgParams(d, std::string("CfgIF.") + name + ".", b);
    }
    d.param("CfgIF.Engine.Fuel_l2kWh", "kWh/l", cfg.Engine.Fuel_l2kWh);
    d.param("CfgIF.Engine.rotv_max", "rad/s", cfg.Engine.rotv_max);
    d.param("CfgIF.Engine.rotv_idle", "rad/s", cfg.Engine.rotv_idle);
    d.param("CfgIF.Engine.rotv_opt", "rad/s", cfg.Engine.rotv_opt);
    vq::ptfmu::machineCfgParams(d, "CfgIF.ISG.", cfg.ISG);
    for (int i = 0; i < 4; i++)
        vq::ptfmu::machineCfgParams(d, "CfgIF.Motor.m" + num(i) + ".", cfg.Motor[i]);
    vq::ptfmu::gearBoxCfgParams(d, "CfgIF.GearBox.", cfg.GearBox);
    for (int i = 0; i < 4; i++)
        vq::ptfmu::gearBoxCfgParams(d, "CfgIF.GearBoxM.GB_m" + num(i) + ".", cfg.GearBoxM[i]);
    d.param("CfgIF.PlanetGear.Ratio", "", cfg.PlanetGear.Ratio);
    d.param("CfgIF.StartEngineWithSST", "", cfg.StartEngineWithSST);
    d.param("CfgIF.Velocity_max", "m/s", cfg.Velocity_max);

    // The same helper declares the driver's inputs of the operation state machine, so a change to
    // it reaches both units.
    vq::ptfmu::driverInputs(d, io);
    d.in("ECU_Status", "", io.ECU_Status);
    d.in("EngineIn.Engine_on", "", io.EngineIn.Engine_on);
    d.in("EngineIn.rotv", "rad/s", io.EngineIn.rotv);
    d.in("EngineIn.Trq", "Nm", io.EngineIn.Trq);
    d.in("EngineIn.TrqDrag", "Nm", io.EngineIn.TrqDrag);
    d.in("EngineIn.TrqFull", "Nm", io.EngineIn.TrqFull);
    d.in("EngineIn.TrqOpt", "Nm", io.EngineIn.TrqOpt);
    d.in("EngineIn.FuelFlow", "l/s", io.EngineIn.FuelFlow);
    d.in("MCU_Status", "", io.MCU_Status);
    // Serves ISGIn and the four motors. The ratios i_M2W are spelled out per wheel with the
    // wheel's name in place of the index, as in MotorIn.m1.i_M2W.FL.
    auto machineIn = [&](const std::string &p, const tPTControl_MachineIn &m) {
        d.in(p + "rotv", "rad/s", m.rotv);
        d.in(p + "Trq", "Nm", m.Trq);
        d.in(p + "TrqMot_max", "Nm", m.TrqMot_max);
        d.in(p + "TrqGen_max", "Nm", m.TrqGen_max);
        d.in(p + "PwrElec", "W", m.PwrElec);
        for (int w = 0; w < 4; w++)
            d.in(p + "i_M2W." + kWheel[w], "", m.i_M2W[w]);
    };
    machineIn("ISGIn.", io.ISGIn);
    for (int i = 0; i < 4; i++)
        machineIn("MotorIn.m" + num(i) + ".", io.MotorIn[i]);
    d.in("TCU_Status", "", io.TCU_Status);
    // The main gearbox's clutch ratios are named without "i_"; the others with it.
    auto clutchIn = [&](const std::string &p, const tPTControl_ClutchIn &c, const char *ratioName) {
        d.in(p + "Pos", "", c.Pos);
        d.in(p + "rotv_in", "rad/s", c.rotv_in);
        d.in(p + "rotv_out", "rad/s", c.rotv_out);
        d.in(p + "Trq_in", "Nm", c.Trq_in);
        d.in(p + "Trq_out", "Nm", c.Trq_out);
        d.in(p + ratioName, "", c.i_TrqIn2Out);
    };
    clutchIn("ClutchIn.", io.ClutchIn, "i_TrqIn2Out");
    auto gearBoxIn = [&](const std::string &p, const tPTControl_GBIn &g, const char *ratioName) {
        d.in(p + "GearNo", "", g.GearNo);
        d.in(p + "GearNo_dis", "", g.GearNo_dis);
        d.in(p + "Trq_DriveSrc_trg", "Nm", g.Trq_DriveSrc_trg);
        d.in(p + "i", "", g.i);
        d.in(p + "rotv_in", "rad/s", g.rotv_in);
        d.in(p + "rotv_out", "rad/s", g.rotv_out);
        d.in(p + "Trq_in", "Nm", g.Trq_in);
        d.in(p + "Trq_out", "Nm", g.Trq_out);
        // The ratio name is passed down unchanged, giving GearBoxIn.Clutch.TrqIn2Out for the main
        // gearbox and GearBoxM_In.GB_m0.Clutch.i_TrqIn2Out for a motor gearbox.
        clutchIn(p + "Clutch.", g.Clutch, ratioName);
        clutchIn(p + "Clutch_dis.", g.Clutch_dis, ratioName);
    };
    gearBoxIn("GearBoxIn.", io.GearBoxIn, "TrqIn2Out");
    for (int i = 0; i < 4; i++)
        gearBoxIn("GearBoxM_In.GB_m" + num(i) + ".", io.GearBoxM_In[i], "i_TrqIn2Out");
    d.in("BCU_Status", "", io.BCU_Status);
    for (const char *name : {"BattLVIn", "BattHVIn"}) {
        // As with the configuration, one name is tested and the other falls to the else side; the
        // name also serves as the prefix, as in BattHVIn.SOC.
        const tPTControl_BattIn &b = std::string(name) == "BattLVIn" ? io.BattLVIn : io.BattHVIn;
        const std::string p = std::string(name) + ".";
        d.in(p + "SOC", "%", b.SOC);
        d.in(p + "SOH", "%", b.SOH);
        d.in(p + "Current", "A", b.Current);
        d.in(p + "AOC", "Ah", b.AOC);
        d.in(p + "Temp", "K", b.Temp);
        d.in(p + "Energy", "kWh", b.Energy);
        d.in(p + "Pwr_max", "W", b.Pwr_max);
    }
    const auto &ps = io.PwrSupplyIn;
    d.in("PwrSupplyIn.Pwr_LV", "W", ps.Pwr_LV);
    d.in("PwrSupplyIn.Pwr_HV1", "W", ps.Pwr_HV1);
    d.in("PwrSupplyIn.Pwr_HV2", "W", ps.Pwr_HV2);
    d.in("PwrSupplyIn.Voltage_LV", "V", ps.Voltage_LV);
    d.in("PwrSupplyIn.Voltage_HV1", "V", ps.Voltage_HV1);
    d.in("PwrSupplyIn.Voltage_HV2", "V", ps.Voltage_HV2);
    d.in("PwrSupplyIn.Pwr_HV1toLV", "W", ps.Pwr_HV1toLV);
    d.in("PwrSupplyIn.Pwr_HV1toHV2", "W", ps.Pwr_HV1toHV2);
    d.in("PwrSupplyIn.Pwr_HV1toLV_max", "W", ps.Pwr_HV1toLV_max);
    d.in("PwrSupplyIn.Pwr_HV1toHV2_max", "W", ps.Pwr_HV1toHV2_max);
    d.in("PwrSupplyIn.Eta_HV1toLV", "", ps.Eta_HV1toLV);
    d.in("PwrSupplyIn.Eta_HV1toHV2", "", ps.Eta_HV1toHV2);
    for (int w = 0; w < 4; w++)
        d.in(std::string("WheelIn.") + kWheel[w] + ".Trq_BrakeReg_trg", "Nm", io.WheelIn[w].Trq_BrakeReg_trg);
    for (int i = 0; i < 8; i++)
        d.in("DriveSrcIn." + num(i) + ".Trq_trg", "Nm", io.DriveSrcIn[i].Trq_trg);

    // From here on the fields are declared as outputs only, unlike the targets of the transmission
    // unit, so an FMU that needs its own last targets has to keep them itself.
    d.out("OperationState", "", io.OperationState);
    d.out("OperationError", "", io.OperationError);
    d.out("StrategyMode", "", io.StrategyMode);
    d.out("Ignition", "", io.Ignition);
    d.out("EngineOut.set_ISC", "", io.EngineOut.set_ISC);
    d.out("EngineOut.FuelCutOff", "", io.EngineOut.FuelCutOff);
    d.out("EngineOut.Load", "", io.EngineOut.Load);
    d.out("EngineOut.Trq_trg", "Nm", io.EngineOut.Trq_trg);
    d.out("EngineOut.rotv_trg", "rad/s", io.EngineOut.rotv_trg);
    auto machineOut = [&](const std::string &p, const tPTControl_MachineOut &m) {
        d.out(p + "Load", "", m.Load);
        d.out(p + "Trq_trg", "Nm", m.Trq_trg);
        d.out(p + "rotv_trg", "rad/s", m.rotv_trg);
    };
    machineOut("ISGOut.", io.ISGOut);
    for (int i = 0; i < 4; i++)
        machineOut("MotorOut.m" + num(i) + ".", io.MotorOut[i]);
    auto clutchOut = [&](const std::string &p, const tPTControl_ClutchOut &c) {
        d.out(p + "Pos", "", c.Pos);
        d.out(p + "rotv_out_trg", "rad/s", c.rotv_out_trg);
        d.out(p + "Trq_out_trg", "Nm", c.Trq_out_trg);
    };
    clutchOut("ClutchOut.", io.ClutchOut);
    // Has to follow clutchOut, which it calls for both clutches. Each gearbox puts out six signals
    // and two times three, 12 in all.
    auto gearBoxOut = [&](const std::string &p, const tPTControl_GBOut &g) {
        d.out(p + "GearNoTrg", "", g.GearNoTrg);
        d.out(p + "GearNoTrg_dis", "", g.GearNoTrg_dis);
        d.out(p + "set_ParkBrake", "", g.set_ParkBrake);
        d.out(p + "i_trg", "", g.i_trg);
        d.out(p + "rotv_in_trg", "rad/s", g.rotv_in_trg);
        d.out(p + "Trq_out_trg", "Nm", g.Trq_out_trg);
        clutchOut(p + "Clutch.", g.Clutch);
        clutchOut(p + "Clutch_dis.", g.Clutch_dis);
    };
    gearBoxOut("GearBoxOut.", io.GearBoxOut);
    for (int i = 0; i < 4; i++)
        gearBoxOut("GearBoxM_Out.GB_m" + num(i) + ".", io.GearBoxM_Out[i]);
    // BatteryCU_Calc takes this request over at every step, and the kinds LV and LV_HV1 set their
    // copy to 0 while the ignition is off.
    d.out("PwrSupplyOut.Pwr_HV1toLV_trg", "W", io.PwrSupplyOut.Pwr_HV1toLV_trg);
    for (int w = 0; w < 4; w++) {
        const std::string p = std::string("WheelOut.") + kWheel[w] + ".";
        d.out(p + "Trq_BrakeReg", "Nm", io.WheelOut[w].Trq_BrakeReg);
        d.out(p + "Trq_BrakeReg_max", "Nm", io.WheelOut[w].Trq_BrakeReg_max);
    }
    const int C = ModelClass_PTControl;
    FMU_AddConfigStr(C, "PowerTrain.Control.StartEngineWithSST",
                     "Control element for switching operation states:", "1 = switch operation states with start button",
                     "0 = switch operation states with key only", "Default is 0", nullptr);
    // The help text speaks of km/h while CfgIF.Velocity_max goes to the FMU in m/s; 260 km/h is
    // about 72.2 m/s.
    FMU_AddConfigStr(C, "PowerTrain.Control.Velocity_max", "Specifies the vehicle maximum possible velocity",
                     "for instruments.", "Default is 260km/h", nullptr);
}

void PTControlOSM_Register_FMU(void)
{
    vq::fmu::Decl<tPTControlOSM_IF, tPTControlOSM_CfgIF> d(ModelClass_PTControlOSM, vq::fmu::op(osm::fmu_New),
                                                           &osm::params);
    const auto &io = d.io;
    const auto &cfg = d.cfg;
    d.param("CfgIF.StartEngineWithSST", "", cfg.StartEngineWithSST);
    d.param("CfgIF.GBKind", "", cfg.GBKind);
    // The order has to follow the OSMFunc values, since index i pairs the name with Func_used[i].
    // A new value needs its name here: a missing one would leave a null pointer at the end of the
    // array, which std::string cannot append.
    static const char *const funcs[OSMFunc_Count] = {"OSMFunc_None",      "OSMFunc_Absent",  "OSMFunc_PowerOff",
                                                     "OSMFunc_PowerAcc",  "OSMFunc_PowerOn", "OSMFunc_Start",
                                                     "OSMFunc_SkipStart", "OSMFunc_Drive"};
    for (int i = 0; i < OSMFunc_Count; i++)
        d.param(std::string("CfgIF.Func_used.") + funcs[i], "", cfg.Func_used[i]);
    vq::ptfmu::driverInputs(d, io);
    d.in("FuncReturn", "", io.FuncReturn);
    d.out("OperationState", "", io.OperationState);
    d.out("OperationError", "", io.OperationError);
    d.out("OSMFunc", "", io.OSMFunc);
}

} // extern "C"
