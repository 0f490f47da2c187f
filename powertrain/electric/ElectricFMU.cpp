// ElectricFMU.cpp — the FMU adapters of the electric components: the machines (starter-generator
// and traction motors), the power supply, its batteries and the battery control unit. An FMU named
// as the kind takes the component's configuration from its wiring file, sees private copies of it
// as "CfgIF." parameters and exchanges the interface record every powertrain step.
#include "Battery.h"
#include "PTFMU.h"
#include "PowerTrain.h"

#include "FMUAdapter.h"
#include "LinMap.h"

#include <string>

namespace {

// Adding a null pointer to a std::string is undefined, so the names pass through here first.
const char *orEmpty(const char *s)
{
    return s != nullptr ? s : "";
}

} // namespace

namespace motor {

// Connects registration and creation: PTMotor_Register_FMU gives its address to the declaration
// and fmu_New passes it to the new slave, so registration has to come first. It is static because
// the declaration object there is only local.
vq::fmu::ParamTable params;

// Finds the FMU, reads the machine's configuration from its wiring file and creates the slave. The
// two torque maps in that configuration are owned memory, which is why failure takes more care
// here than in the other adapters.
void *fmu_New(tInfos *inf, tPTMotor_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    // Every machine's wiring file holds the unsuffixed keys; its parameters lie under its own prefix.
    const std::string label = std::string("PowerTrain.Motor") + orEmpty(suffix);
    tFMU *fmu = FMUAdapter_Find(ModelClass_PTMotor, inf, kindKey, label.c_str());
    if (fmu == nullptr)
        return nullptr;
    // Reads from the FMU's own wiring file, not from inf, which goes to the slave for the
    // parameters under the label.
    const int rc = Motor_GetCfgOutIF(FMU_GetPluginfo(fmu), cfg, FMU_GetName(fmu), "");
    // Built only after the read, because it takes the map pointers as they are at this moment.
    auto release = vq::fmu::releaseMaps({cfg->MotTrqMap, cfg->GenTrqMap});
    tFMUSlave *s = rc == 0 ? vq::fmu::newSlave(fmu, label, inf, powerTrain.dtPT, params, cfg, release) : nullptr;
    // Only a failed read releases the maps here. Once newSlave has been called, the release
    // function is in its hands, and a second call here could free them twice.
    if (rc != 0)
        release();
    // Whichever step failed, the caller's record must not keep pointers to maps that are already
    // released.
    if (s == nullptr)
        cfg->MotTrqMap = cfg->GenTrqMap = nullptr;
    return s;
}

} // namespace motor

namespace supply {

vq::fmu::ParamTable params;

// The configuration holds no maps, so a failure needs no release and the steps can simply return
// null.
void *fmu_New(tInfos *inf, tPTPowerSupply_CfgIF *cfg, const char *kindKey)
{
    const char *label = "PowerTrain.PowerSupply";
    tFMU *fmu = FMUAdapter_Find(ModelClass_PTPowerSupply, inf, kindKey, label);
    // The order of the two tests matters: the wiring file can only be asked for once an FMU was
    // found.
    if (fmu == nullptr || PowerSupply_GetCfgOutIF(FMU_GetPluginfo(fmu), cfg, FMU_GetName(fmu)) != 0)
        return nullptr;
    return vq::fmu::newSlave(fmu, label, inf, powerTrain.dtPT, params, cfg);
}

} // namespace supply

namespace battery {

vq::fmu::ParamTable params;

// name: the battery's level, "LV" or "HV", given by the power supply.
void *fmu_New(tInfos *inf, tPTBattery_CfgIF *cfg, const char *kindKey, const char *name)
{
    // The level appears only in this label, such as "PowerTrain.PowerSupply.BattHV"; the wiring
    // file read below uses the keys without a level, so one FMU can serve either battery.
    const std::string label = std::string("PowerTrain.PowerSupply.Batt") + orEmpty(name);
    tFMU *fmu = FMUAdapter_Find(ModelClass_PTBattery, inf, kindKey, label.c_str());
    if (fmu == nullptr || Battery_GetCfgOutIF(FMU_GetPluginfo(fmu), cfg, FMU_GetName(fmu), "") != 0)
        return nullptr;
    return vq::fmu::newSlave(fmu, label, inf, powerTrain.dtPT, params, cfg);
}

} // namespace battery

namespace batterycu {

vq::fmu::ParamTable params;

// Unlike the other adapters it reads no configuration from the wiring file: cfg reaches the slave
// as the caller filled it.
void *fmu_New(tInfos *inf, tPTBatteryCU_CfgIF *cfg, const char *kindKey)
{
    const char *label = "PowerTrain.BCU";
    tFMU *fmu = FMUAdapter_Find(ModelClass_PTBatteryCU, inf, kindKey, label);
    return fmu != nullptr ? vq::fmu::newSlave(fmu, label, inf, powerTrain.dtPT, params, cfg) : nullptr;
}

} // namespace batterycu

extern "C" {

// Directions are those of the FMU: the powertrain gives angle, speed, voltage and load, the FMU
// answers with torque, inertia and electric power. Every name given here is one the FMU's
// variables are wired to, so renaming one breaks existing wirings.
void PTMotor_Register_FMU(void)
{
    vq::fmu::Decl<tPTMotor_IF, tPTMotor_CfgIF> d(ModelClass_PTMotor, vq::fmu::op(motor::fmu_New), &motor::params);
    const auto &io = d.io;
    const auto &cfg = d.cfg;
    // Only the scalar values of the configuration are offered as parameters; the torque maps are
    // not passed to the FMU.
    d.param("CfgIF.Level", "", cfg.Level);
    d.param("CfgIF.Ratio", "", cfg.Ratio);
    d.param("CfgIF.rotv_Mot_max", "rad/s", cfg.rotv_Mot_max);
    d.param("CfgIF.rotv_Gen_max", "rad/s", cfg.rotv_Gen_max);
    d.in("rot", "rad", io.rot);
    d.in("rotv", "rad/s", io.rotv);
    d.in("Voltage", "V", io.Voltage);
    d.in("Load", "", io.Load);
    d.out("Trq", "Nm", io.Trq);
    d.out("Inert", "kgm2", io.Inert);
    d.out("PwrElec", "W", io.PwrElec);
    const int C = ModelClass_PTMotor;
    // The description is a list of strings closed by nullptr, which has to remain last when text
    // is added.
    FMU_AddConfigStr(C, "PowerTrain.Motor.VoltageLevel", "Specifies the voltage level (LV, HV1 or HV2)",
                     "of the power supply model to which the electric", "motor is connected.", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.Motor.Ratio", "Ratio between electric motor shaft and driven shaft.",
                     "Default is 1.0", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.Motor.Mot.rotv_max", "Maximum electric motor rotation speed.", "Default is 8000rpm",
                     nullptr);
    // The maps are tables and so use the text form of the entry, while the single values use the
    // string form.
    FMU_AddConfigTxt(C, "PowerTrain.Motor.Mot.TrqMap", "One dimensional characteristic mapping for",
                     "the maximum motor torque.", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.Motor.Gen.rotv_max", "Maximum electric generator rotation speed.",
                     "Default is 8000rpm", nullptr);
    FMU_AddConfigTxt(C, "PowerTrain.Motor.Gen.TrqMap", "One dimensional characteristic mapping for",
                     "the maximum generator torque.", nullptr);
}

// An FMU of this kind stands for the whole supply including both batteries, so the battery states
// are its outputs, whereas the control unit below gets them as inputs it may also change.
void PTPowerSupply_Register_FMU(void)
{
    vq::fmu::Decl<tPTPowerSupply_IF, tPTPowerSupply_CfgIF> d(ModelClass_PTPowerSupply, vq::fmu::op(supply::fmu_New),
                                                             &supply::params);
    const auto &io = d.io;
    vq::ptfmu::battCfgParams(d, "CfgIF.BattLV.", d.cfg.BattLV);
    vq::ptfmu::battCfgParams(d, "CfgIF.BattHV.", d.cfg.BattHV);
    // The wanted transfer power comes in, and the power actually transferred goes out below as
    // Pwr_HV1toLV. The battery control unit has the same pair the other way round.
    d.in("Pwr_HV1toLV_trg", "W", io.Pwr_HV1toLV_trg);
    d.in("Pwr_LV", "W", io.Pwr_LV);
    d.in("Pwr_HV1", "W", io.Pwr_HV1);
    d.in("Pwr_HV2", "W", io.Pwr_HV2);
    d.out("Pwr_HV1toLV", "W", io.Pwr_HV1toLV);
    d.out("Pwr_HV1toHV2", "W", io.Pwr_HV1toHV2);
    d.out("Pwr_HV1toLV_max", "W", io.Pwr_HV1toLV_max);
    d.out("Pwr_HV1toHV2_max", "W", io.Pwr_HV1toHV2_max);
    d.out("Eta_HV1toLV", "", io.Eta_HV1toLV);
    d.out("Eta_HV1toHV2", "", io.Eta_HV1toHV2);
    d.out("Voltage_LV", "V", io.Voltage_LV);
    d.out("Voltage_HV1", "V", io.Voltage_HV1);
    d.out("Voltage_HV2", "V", io.Voltage_HV2);
    // Declares the same five values for each battery under its own prefix, for example
    // "BattLV.AOC". The voltages are missing here because they are outputs of the supply per
    // level.
    auto batt = [&](const std::string &p, const auto &b) {
        d.out(p + "Current", "A", b.Current);
        d.out(p + "AOC", "Ah", b.AOC);
        d.out(p + "Energy", "kWh", b.Energy);
        d.out(p + "Temp", "K", b.Temp);
        d.out(p + "Pwr_max", "W", b.Pwr_max);
    };
    batt("BattLV.", io.BattLV);
    batt("BattHV.", io.BattHV);
    const int C = ModelClass_PTPowerSupply;
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.BattLV.Active", "Specifies if the low and high voltage batteries",
                     "are implemented.", "Default is 1", nullptr);
    // The entries for the high-voltage battery carry no text of their own; each follows the
    // low-voltage entry that describes the same value.
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.BattHV.Active", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.BattLV.Capacity", "Total capacity of the voltage battery.",
                     "Default is 10Ah", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.BattHV.Capacity", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.BattLV.Voltage_oc", "Battery open circuit (idle) voltage.",
                     "Default is 12V", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.BattHV.Voltage_oc", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.BattLV.SOC_min", "Battery minimum admitted state of charge.",
                     "Battery should no be discharged below this value.", "Default is 10%", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.BattHV.SOC_min", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.BattLV.SOC_max", "Battery maximum admitted state of charge.",
                     "Battery should no be charged above this value.", "Default is 90%", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.BattHV.SOC_max", nullptr);
}

// Only the current goes in; charge, energy, temperature, voltage and power limit are computed by
// the FMU. Before the first step AOC already holds the value Battery_New derives from the SOC_init
// and Capacity read by fmu_New.
void PTBattery_Register_FMU(void)
{
    vq::fmu::Decl<tPTBattery_IF, tPTBattery_CfgIF> d(ModelClass_PTBattery, vq::fmu::op(battery::fmu_New),
                                                     &battery::params);
    const auto &io = d.io;
    const auto &cfg = d.cfg;
    d.param("CfgIF.SOC_init", "%", cfg.SOC_init);
    d.param("CfgIF.SOC_min", "%", cfg.SOC_min);
    d.param("CfgIF.SOC_max", "%", cfg.SOC_max);
    d.param("CfgIF.Capacity", "Ah", cfg.Capacity);
    d.param("CfgIF.Voltage", "V", cfg.Voltage);
    d.in("Current", "A", io.Current);
    d.out("Voltage", "V", io.Voltage);
    d.out("AOC", "Ah", io.AOC);
    d.out("Energy", "kWh", io.Energy);
    d.out("Temp", "K", io.Temp);
    d.out("Pwr_max", "W", io.Pwr_max);
    const int C = ModelClass_PTBattery;
    // These five keys are the ones Battery_GetCfgOutIF reads, and the texts repeat its defaults
    // (10 Ah, 12 V, 70 %, 10 %, 90 %), so a changed default has to be changed here as well.
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.Batt.Capacity", "Total capacity of the voltage battery.",
                     "Default is 10Ah", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.Batt.Voltage_oc", "Battery open circuit (idle) voltage.",
                     "Default is 12V", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.Batt.SOC", "Battery initial state of charge.", "Default is 70%",
                     nullptr);
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.Batt.SOC_min", "Battery minimum admitted state of charge.",
                     "Battery should no be discharged below this value.", "Default is 10%", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.Batt.SOC_max", "Battery maximum admitted state of charge.",
                     "Battery should no be charged above this value.", "Default is 90%", nullptr);
}

// Adds no configuration entries, in line with batterycu::fmu_New, which reads none from the wiring
// file.
void PTBatteryCU_Register_FMU(void)
{
    vq::fmu::Decl<tPTBatteryCU_IF, tPTBatteryCU_CfgIF> d(ModelClass_PTBatteryCU, vq::fmu::op(batterycu::fmu_New),
                                                         &batterycu::params);
    const auto &io = d.io;
    vq::ptfmu::battCfgParams(d, "CfgIF.BattLV.", d.cfg.BattLV);
    vq::ptfmu::battCfgParams(d, "CfgIF.BattHV.", d.cfg.BattHV);
    d.in("Ignition", "", io.Ignition);
    d.in("Pwr_LV", "W", io.Pwr_LV);
    d.in("Pwr_HV1", "W", io.Pwr_HV1);
    d.in("Pwr_HV2", "W", io.Pwr_HV2);
    d.in("Voltage_LV", "V", io.Voltage_LV);
    d.in("Voltage_HV1", "V", io.Voltage_HV1);
    d.in("Voltage_HV2", "V", io.Voltage_HV2);
    // Declared in both directions: the FMU sees the present target and may replace it. The supply
    // takes this target as an input.
    d.inOut("Pwr_HV1toLV_trg", "W", io.Pwr_HV1toLV_trg);
    d.in("Pwr_HV1toLV", "W", io.Pwr_HV1toLV);
    d.in("Pwr_HV1toHV2", "W", io.Pwr_HV1toHV2);
    d.in("Pwr_HV1toLV_max", "W", io.Pwr_HV1toLV_max);
    d.in("Pwr_HV1toHV2_max", "W", io.Pwr_HV1toHV2_max);
    d.in("Eta_HV1toLV", "", io.Eta_HV1toLV);
    d.in("Eta_HV1toHV2", "", io.Eta_HV1toHV2);
    // Both directions again, so the control unit can read the battery values and also write them
    // back, unlike the supply's outputs of the same names.
    auto batt = [&](const std::string &p, const auto &b) {
        d.inOut(p + "Current", "A", b.Current);
        d.inOut(p + "AOC", "Ah", b.AOC);
        d.inOut(p + "Temp", "K", b.Temp);
        d.inOut(p + "Energy", "kWh", b.Energy);
        d.inOut(p + "Pwr_max", "W", b.Pwr_max);
    };
    batt("BattLV.", io.BattLV);
    batt("BattHV.", io.BattHV);
    d.out("Status", "", io.Status);
    d.out("SOC_LV", "%", io.SOC_LV);
    d.out("SOC_HV", "%", io.SOC_HV);
    d.out("SOH_LV", "%", io.SOH_LV);
    d.out("SOH_HV", "%", io.SOH_HV);
}

} // extern "C"
