// XWDFMU.cpp — the FMU adapters of the open multi-axle powertrain's two model classes: an FMU named
// as the kind of "PowerTrain.DLXWD" (a driveline, class PTDriveLineXWD) or of "PowerTrain.PTXWD"
// (the whole powertrain, class PowerTrainXWD) takes its configuration from its wiring file, sees
// private copies of it as "CfgIF." parameters and exchanges the class's interface record in every
// powertrain sub-step. Only the first four wheels, motors and motor gearboxes are visible to an FMU.
#include "PTFMU.h"
#include "PowerTrain.h"
#include "PowerTrainXWD.h"

#include "FMUAdapter.h"

#include <string>
#include <vector>

using vq::fmu::kWheel;

namespace {

// One table per model class. The register function gives its table to the Decl it builds, and the
// matching New function gives the same table to newSlave together with the filled configuration.
// Registration therefore has to come before a model is created, and the two tables must not be
// swapped.
vq::fmu::ParamTable dlParams, ptParams;

// The index is written for zero as well: idx("m", 0) gives "m0". The configuration keys differ,
// because their first element has no number, so the FMU names "MotorIn.m0." belong to the keys
// under "PowerTrain.Motor." and "m1" to "PowerTrain.Motor1.".
std::string idx(const char *head, int i)
{
    return head + std::to_string(i);
}

// Creates the driveline slave in three steps: find the FMU named under kindKey, fill cfg from the
// FMU's own infofile, then start the slave with that cfg. A failure in either of the first two
// returns nullptr before any slave is made.
void *dl_New(tInfos *inf, tPTDriveLineXWD_CfgIF *cfg, const char *kindKey)
{
    const char *label = "PowerTrain.DLXWD";
    tFMU *fmu = FMUAdapter_Find(ModelClass_PTDriveLineXWD, inf, kindKey, label);
    // nWheels is the kind's, set before; the wiring file gives the ratio.
    if (fmu == nullptr || DriveLineXWD_GetCfgOutIF(FMU_GetPluginfo(fmu), cfg, FMU_GetName(fmu)) != 0)
        return nullptr;
    // cfg has to be complete here, since the slave is given it along with dlParams. The slave is
    // set up with the powertrain's step dtPT, so it runs in the powertrain sub-steps.
    return vq::fmu::newSlave(fmu, label, inf, powerTrain.dtPT, dlParams, cfg);
}

// The maps the reader builds belong to the OpenXWD instance's table, not to the slave.
void *pt_New(tInfos *inf, tPowerTrainXWD_CfgIF *cfg, const char *kindKey)
{
    // The label names the slot and is passed both to the search and to the slave.
    const char *label = "PowerTrain.PTXWD";
    // Two infofiles are in play: inf holds the kind key that selects the FMU, while the model data
    // come from the infofile FMU_GetPluginfo returns for it.
    tFMU *fmu = FMUAdapter_Find(ModelClass_PowerTrainXWD, inf, kindKey, label);
    // The null test must stay first, as the short circuit keeps the reader from being called
    // without an FMU. The reader fails on a key error as well as on a map that can't be built, and
    // in both cases no slave is created. Maps built before the failure stay in the instance's
    // table until deleteMaps or a later read releases them.
    if (fmu == nullptr || PowerTrainXWD_GetCfgOutIF(FMU_GetPluginfo(fmu), cfg, FMU_GetName(fmu)) != 0)
        return nullptr;
    return vq::fmu::newSlave(fmu, label, inf, powerTrain.dtPT, ptParams, cfg);
}

// A template on the declaration type because both model classes use it, each with its own Decl.
// The name comes without a trailing dot, unlike the prefixes of the helpers further down.
template <class D, class T> void trq3(D &d, const std::string &name, const T &t)
{
    d.out(name + ".rx", "Nm", t.rx);
    d.out(name + ".ry", "Nm", t.ry);
    d.out(name + ".rz", "Nm", t.rz);
}

// Works for both interface records because they use the same field names for the support torques.
// A field renamed in one record breaks the build of that class's registration.
template <class D, class T> void supportTorques(D &d, const T &io)
{
    trq3(d, "Trq_Supp2Bdy1", io.Trq_Supp2Bdy1);
    trq3(d, "Trq_Supp2Bdy1B", io.Trq_Supp2Bdy1B);
    // Only the rx and ry components of the engine support torque are declared, so trq3 can't be
    // used here.
    d.out("Trq_Supp2BdyEng.rx", "Nm", io.Trq_Supp2BdyEng.rx);
    d.out("Trq_Supp2BdyEng.ry", "Nm", io.Trq_Supp2BdyEng.ry);
}

template <class D, class W> void wheelOut(D &d, const W &out, int w)
{
    // w indexes both the record's wheel array and kWheel, so the caller's loop must run over the
    // same wheel order for both. The callers pass 0 to 3.
    const std::string p = std::string("WheelOut.") + kWheel[w] + ".";
    d.out(p + "Inert_in", "kgm2", out.Inert_in);
    d.out(p + "Trq_Drive", "Nm", out.Trq_Drive);
    d.out(p + "Trq_Supp2WC", "Nm", out.Trq_Supp2WC);
}

template <class D, class W> void wheelIn(D &d, const W &in, int w)
{
    const std::string p = std::string("WheelIn.") + kWheel[w] + ".";
    d.in(p + "rot", "rad", in.rot);
    d.in(p + "rotv", "rad/s", in.rotv);
}

using XWDDecl = vq::fmu::Decl<tPowerTrainXWD_IF, tPowerTrainXWD_CfgIF>;

// The prefix must end in a dot since the field name is appended directly: "MotorIn.m0." becomes
// "MotorIn.m0.Load". The same holds for the other helpers that take p.
void machineIn(XWDDecl &d, const std::string &p, const tPTXWD_MachineIn &m)
{
    d.in(p + "Load", "", m.Load);
    d.in(p + "Trq_trg", "Nm", m.Trq_trg);
    d.in(p + "rotv_trg", "rad/s", m.rotv_trg);
}

void machineOut(XWDDecl &d, const std::string &p, const tPTXWD_MachineOut &m)
{
    d.out(p + "rotv", "rad/s", m.rotv);
    d.out(p + "Trq", "Nm", m.Trq);
    d.out(p + "TrqMot_max", "Nm", m.TrqMot_max);
    d.out(p + "TrqGen_max", "Nm", m.TrqGen_max);
    d.out(p + "PwrElec", "W", m.PwrElec);
    // One ratio from the machine to each of the four visible wheels. With the five scalars above,
    // a machine has nine outputs, which makes 45 for the ISG and four motors.
    for (int w = 0; w < 4; w++)
        d.out(p + "i_M2W." + kWheel[w], "", m.i_M2W[w]);
}

// Declares the targets for one clutch. It serves the separate clutch between the machines and
// gearbox inputs as well as both clutches inside each gearbox, so a field added here appears in
// eleven places: one plus two for each of five gearboxes.
void clutchTrg(XWDDecl &d, const std::string &p, const tPTXWD_ClutchTrg &c)
{
    d.in(p + "Pos", "", c.Pos);
    d.in(p + "rotv_out_trg", "rad/s", c.rotv_out_trg);
    d.in(p + "Trq_out_trg", "Nm", c.Trq_out_trg);
}

// The output counterpart of clutchTrg, used at the same eleven places. It reports speed and torque
// on both sides of the clutch, where the targets cover the output side only.
void clutchState(XWDDecl &d, const std::string &p, const tPTXWD_ClutchState &c)
{
    d.out(p + "Pos", "", c.Pos);
    d.out(p + "rotv_in", "rad/s", c.rotv_in);
    d.out(p + "rotv_out", "rad/s", c.rotv_out);
    d.out(p + "Trq_in", "Nm", c.Trq_in);
    d.out(p + "Trq_out", "Nm", c.Trq_out);
    d.out(p + "i_TrqIn2Out", "", c.i_TrqIn2Out);
}

void gearBoxIn(XWDDecl &d, const std::string &p, const tPTXWD_GearBoxIn &g)
{
    d.in(p + "GearNoTrg", "", g.GearNoTrg);
    d.in(p + "GearNoTrg_dis", "", g.GearNoTrg_dis);
    d.in(p + "set_ParkBrake", "", g.set_ParkBrake);
    d.in(p + "i_trg", "", g.i_trg);
    d.in(p + "rotv_in_trg", "rad/s", g.rotv_in_trg);
    d.in(p + "Trq_out_trg", "Nm", g.Trq_out_trg);
    // The prefixes nest, so the second motor gearbox gets names such as
    // "GearBoxM_In.GB_m1.Clutch.Pos". With its six own values and three for each clutch, a gearbox
    // has twelve inputs.
    clutchTrg(d, p + "Clutch.", g.Clutch);
    clutchTrg(d, p + "Clutch_dis.", g.Clutch_dis);
}

void gearBoxOut(XWDDecl &d, const std::string &p, const tPTXWD_GearBoxOut &g)
{
    d.out(p + "GearNo", "", g.GearNo);
    d.out(p + "GearNo_dis", "", g.GearNo_dis);
    d.out(p + "Trq_DriveSrc_trg", "Nm", g.Trq_DriveSrc_trg);
    d.out(p + "i", "", g.i);
    d.out(p + "rotv_in", "rad/s", g.rotv_in);
    d.out(p + "rotv_out", "rad/s", g.rotv_out);
    d.out(p + "Trq_in", "Nm", g.Trq_in);
    d.out(p + "Trq_out", "Nm", g.Trq_out);
    // Both clutch states are declared for every gearbox whatever its kind, because registration
    // runs without a configuration and can't depend on GBKind or ClKind.
    clutchState(d, p + "Clutch.", g.Clutch);
    clutchState(d, p + "Clutch_dis.", g.Clutch_dis);
}

void battOut(XWDDecl &d, const std::string &p, const tPTXWD_BattOut &b)
{
    // State of charge is in percent, the same scale as the SOC_min and SOC_max keys with their
    // defaults of 10 and 90. Temperature is in kelvin.
    d.out(p + "SOC", "%", b.SOC);
    d.out(p + "SOH", "%", b.SOH);
    d.out(p + "Current", "A", b.Current);
    d.out(p + "AOC", "Ah", b.AOC);
    d.out(p + "Temp", "K", b.Temp);
    d.out(p + "Energy", "kWh", b.Energy);
    d.out(p + "Pwr_max", "W", b.Pwr_max);
}

// A documented key, then its undocumented siblings: "<head>.<rest>" for each head after the first.
void siblings(int (*add)(int, const char *, ...), const std::vector<std::string> &heads, const std::string &rest)
{
    // Starts at 1 because the caller has already added the key of heads[0] with its description.
    // The nullptr directly after the key ends the argument list, so the sibling gets no text. The
    // joined string is a temporary that lives only until the call returns.
    for (size_t i = 1; i < heads.size(); i++)
        add(ModelClass_PowerTrainXWD, (heads[i] + rest).c_str(), nullptr);
}

// The first entry must stay the one configKeys writes out in full, since siblings skips it. The
// spelling follows the reader's: no number on the first motor gearbox, then 1 to 3. The reader
// itself takes up to eight.
const std::vector<std::string> kGearBoxes = {"PowerTrain.GearBox.", "PowerTrain.GearBoxM.", "PowerTrain.GearBoxM1.",
                                             "PowerTrain.GearBoxM2.", "PowerTrain.GearBoxM3."};
// Same rule as for kGearBoxes: the ISG is the documented entry and the four visible motors follow.
const std::vector<std::string> kMachines = {"PowerTrain.ISG.", "PowerTrain.Motor.", "PowerTrain.Motor1.",
                                            "PowerTrain.Motor2.", "PowerTrain.Motor3."};

// Lists the keys readCfg looks for in the wiring file. The defaults appear here only as text,
// while the values in effect are those passed in the reader, so a changed default has to be edited
// in both places.
void configKeys()
{
    const int C = ModelClass_PowerTrainXWD;
    // The kind also decides what else is read: with BEV the reader skips the engine, ISG, clutch
    // and main gearbox keys.
    FMU_AddConfigStr(C, "PowerTrain.PTKind", "Specifies the kind of the OpenXWD powertrain model.",
                     "Following kinds are supported: Generic,", "HEV_Parallel_P1,HEV_Parallel_P2, HEV_AxleSplit,",
                     "HEV_PowerSplit, HEV_Serial, HEV_Any, BEV.", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.Engine.Fuel_l2kWh", "Specifies the conversion factor for fuel",
                     "from liter to kWh.", "Default is 8.48 kWh/l", nullptr);
    // Speeds are given in rpm in the file but stored in rad/s, so the default of 800 rpm reaches
    // the FMU as about 83.8 in "CfgIF.Engine.rotv_idle".
    FMU_AddConfigStr(C, "PowerTrain.Engine.rotv_idle", "Specifies the engine idle speed.", "Default is 800rpm",
                     nullptr);
    FMU_AddConfigStr(C, "PowerTrain.Engine.rotv_off", "Specifies the engine off speed.", "Default is 500rpm", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.Engine.rotv_max", "Specifies the engine maximum speed.", "Default is 8000rpm",
                     nullptr);
    FMU_AddConfigStr(C, "PowerTrain.Engine.rotv_opt", "Specifies the engine speed with optimal", "fuel consumption.",
                     "Default is 2300rpm", nullptr);
    // The torque tables have two columns, speed in rpm and torque. The full and drag tables are
    // required unless the kind is BEV.
    FMU_AddConfigTxt(C, "PowerTrain.Engine.TrqFull", "One dimensional characteristic mapping",
                     "for the maximum engine full torque.", nullptr);
    FMU_AddConfigTxt(C, "PowerTrain.Engine.TrqDrag", "One dimensional characteristic mapping",
                     "for the maximum engine drag torque.", nullptr);
    FMU_AddConfigTxt(C, "PowerTrain.Engine.TrqOpt", "Optional. One dimensional characteristic mapping",
                     "for engine torque with optimal consumption", "(minimal specific fuel consumptionn as function of",
                     "engine speed).", nullptr);
    // The reader accepts exactly these four names for the separate clutch. The fifth name in its
    // table, DualFriction, is accepted only for the clutch of a gearbox.
    FMU_AddConfigStr(C, "PowerTrain.Clutch.ClKind", "Specifies the clutch kind used.",
                     "Following kinds are supported: Closed,", "Open, Friction, Converter.", nullptr);
    // The reader allows 0 or 1, because the record holds a single planetary gear. The ratio is
    // read only when the count is 1.
    FMU_AddConfigStr(C, "PowerTrain.nPlanetGear", "Specifies the number of planetary gears for", "powersplit hybrid.",
                     "Default is 0", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.PlanetGear.Ratio", "Specifies the ratio of the planetary gearbox",
                     "between the ring and sun gear.", "Default is 2.6", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.nGearBoxM", "Specifies the number of gearboxes for electric",
                     "motors (without integration starter motor).", "Default is 0", nullptr);
    // NoGearBox ends the reading of that gearbox, so its clutch kind and gear tables are then not
    // needed.
    FMU_AddConfigStr(C, "PowerTrain.GearBox.GBKind", "Specifies the kind of the gearbox used.",
                     "Following kinds are supported: NoGearBox,", "Manual, AutoWithManual, AutoNoManual.", nullptr);
    siblings(FMU_AddConfigStr, kGearBoxes, "GBKind");
    FMU_AddConfigStr(C, "PowerTrain.GearBox.ClKind", "Specifies the internal clutch kind in the gearbox.",
                     "Following kinds are supported: Closed, Open,Friction, Converter.", nullptr);
    siblings(FMU_AddConfigStr, kGearBoxes, "ClKind");
    FMU_AddConfigStr(C, "PowerTrain.GearBox.iForwardGears", "State the gearbox transmission ratio for",
                     "every single forward gear.", nullptr);
    siblings(FMU_AddConfigStr, kGearBoxes, "iForwardGears");
    // Required for the main gearbox but optional for the motor gearboxes, whose count and ratios
    // stay as they were when the table is missing.
    FMU_AddConfigStr(C, "PowerTrain.GearBox.iBackwardGears", "State the gearbox transmission ratio for",
                     "every single backward gear.", nullptr);
    siblings(FMU_AddConfigStr, kGearBoxes, "iBackwardGears");
    FMU_AddConfigStr(C, "PowerTrain.nMotor", "Specifies the total number of electric motors",
                     "(without integrated starter generator motor).", "Default is 0", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.ISG.VoltageLevel", "Specifies the voltage level of the power supply",
                     "model to which the electric motor is connected.", "Following kinds are supported: LV, HV1, HV2",
                     nullptr);
    siblings(FMU_AddConfigStr, kMachines, "VoltageLevel");
    FMU_AddConfigStr(C, "PowerTrain.ISG.Ratio", "Ratio between electric motor shaft and driven shaft.",
                     "Default is 1.0", nullptr);
    siblings(FMU_AddConfigStr, kMachines, "Ratio");
    FMU_AddConfigStr(C, "PowerTrain.ISG.Mot.rotv_max", "Maximum electric motor rotation speed.", "Default is 8000rpm",
                     nullptr);
    siblings(FMU_AddConfigStr, kMachines, "Mot.rotv_max");
    FMU_AddConfigStr(C, "PowerTrain.ISG.Gen.rotv_max", "Maximum electric generator rotation speed.",
                     "Default is 8000rpm", nullptr);
    siblings(FMU_AddConfigStr, kMachines, "Gen.rotv_max");
    // Each machine that is read needs both its motor and its generator map. A table from which no
    // map can be built stops the whole read at that point.
    FMU_AddConfigTxt(C, "PowerTrain.ISG.Mot.TrqMap", "One dimensional charcteristic mapping for",
                     "the maximum motor torque.", nullptr);
    siblings(FMU_AddConfigTxt, kMachines, "Mot.TrqMap");
    FMU_AddConfigTxt(C, "PowerTrain.ISG.Gen.TrqMap", "One dimensional charcteristic mapping for",
                     "the maximum generator torque.", nullptr);
    siblings(FMU_AddConfigTxt, kMachines, "Gen.TrqMap");
    FMU_AddConfigStr(C, "PowerTrain.DL.iDiff_mean", "Specifies the driveline mean differential ratio.",
                     "Default is 3.0", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.DL.nDriveSource", "Specifies the number of possible drive sources",
                     "of the driveline.", "Default is 1", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.DL.DriveSourcePos", "Specifies on which position the drive source ds",
                     "is applied.", "Following kinds are supported: NoPosition,Center, Front, Rear, FL, FR, RL, RR",
                     nullptr);
    // The first source has no number, so these seven make up the eight the reader can take.
    // siblings doesn't fit, as the number stands at the end of the key.
    for (int i = 1; i < 8; i++)
        FMU_AddConfigStr(C, idx("PowerTrain.DL.DriveSourcePos", i).c_str(), nullptr);
    const std::vector<std::string> batts = {"PowerTrain.PowerSupply.BattLV.", "PowerTrain.PowerSupply.BattHV."};
    // With 0 the reader leaves this battery before its other keys, and its part of the record
    // keeps the values it had.
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.BattLV.Active", "Specifies if the low and/or high voltage batteries",
                     "are implemented in the power supply model.", "Default is 1", nullptr);
    siblings(FMU_AddConfigStr, batts, "Active");
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.BattLV.Capacity", "Total capacity of the voltage battery.",
                     "Default is 10Ah", nullptr);
    siblings(FMU_AddConfigStr, batts, "Capacity");
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.BattLV.Voltage_oc", "Battery open circuit (idle) voltage.",
                     "Default is 12V", nullptr);
    siblings(FMU_AddConfigStr, batts, "Voltage_oc");
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.BattLV.SOC_min", "Battery minimum admitted state of charge.",
                     "Battery should not be discharged below this value.", "Default is 10%", nullptr);
    siblings(FMU_AddConfigStr, batts, "SOC_min");
    FMU_AddConfigStr(C, "PowerTrain.PowerSupply.BattLV.SOC_max", "Battery maximum admitted state of charge.",
                     "Battery should not be charged above this value.", "Default is 90%", nullptr);
    siblings(FMU_AddConfigStr, batts, "SOC_max");
}

} // namespace

// Declares the driveline class to the FMU adapter: configuration parameters, then inputs from the
// drive shaft and wheels, then outputs. The strings are the variable names an FMU is matched by,
// so renaming one changes the interface for existing FMUs.
extern "C" void PTDriveLineXWD_Register_FMU(void)
{
    // The table must be the one dl_New passes to newSlave, otherwise the parameters declared below
    // don't reach the slave.
    vq::fmu::Decl<tPTDriveLineXWD_IF, tPTDriveLineXWD_CfgIF> d(ModelClass_PTDriveLineXWD, vq::fmu::op(dl_New),
                                                               &dlParams);
    const auto &io = d.io;
    d.param("CfgIF.nWheels", "", d.cfg.nWheels);
    d.param("CfgIF.iDiff_mean", "", d.cfg.iDiff_mean);
    d.in("DriveIn.Inert_in", "kgm2", io.DriveIn.Inert_in);
    d.in("DriveIn.Trq_in", "Nm", io.DriveIn.Trq_in);
    for (int w = 0; w < 4; w++)
        wheelIn(d, io.WheelIn[w], w);
    supportTorques(d, io);
    d.out("iDiff_mean", "", io.iDiff_mean);
    d.out("DriveOut.rot_in", "rad", io.DriveOut.rot_in);
    d.out("DriveOut.rotv_in", "rad/s", io.DriveOut.rotv_in);
    for (int w = 0; w < 4; w++)
        wheelOut(d, io.WheelOut[w], w);
    d.out("PowerDelta.PlanetGear", "W", io.PowerDelta.PlanetGear);
    d.out("PowerDelta.Diffs", "W", io.PowerDelta.Diffs);
    d.out("PowerDelta.Shafts", "W", io.PowerDelta.Shafts);
    d.out("PowerDelta.Spring_DL", "W", io.PowerDelta.Spring_DL);
    d.out("PowerDelta.Inert_DL", "W", io.PowerDelta.Inert_DL);
    // The only key DriveLineXWD_GetCfgOutIF reads. The powertrain class registers it separately,
    // because keys are listed per class.
    FMU_AddConfigStr(ModelClass_PTDriveLineXWD, "PowerTrain.DL.iDiff_mean",
                     "Specifies the driveline mean differential ratio.", "Default is 3.0", nullptr);
}

extern "C" void PowerTrainXWD_Register_FMU(void)
{
    XWDDecl d(ModelClass_PowerTrainXWD, vq::fmu::op(pt_New), &ptParams);
    const auto &io = d.io;
    const auto &cfg = d.cfg;
    d.param("CfgIF.nWheels", "", cfg.nWheels);
    d.param("CfgIF.PTKind", "", cfg.PTKind);
    d.param("CfgIF.ClKind", "", cfg.ClKind);
    // The counts can be as high as 8 although only m0 to m3 and GB_m0 to GB_m3 are declared, so an
    // FMU can see a count larger than the elements it has access to.
    d.param("CfgIF.nMotor", "", cfg.nMotor);
    d.param("CfgIF.nGearBoxM", "", cfg.nGearBoxM);
    d.param("CfgIF.nPlanetGear", "", cfg.nPlanetGear);
    d.param("CfgIF.DriveLine.iDiff_mean", "", cfg.DriveLine.iDiff_mean);
    // All eight positions are visible, unlike the motors. The reader uses DL.nDriveSource only as
    // its loop bound and doesn't store it, so entries past that count hold whatever the record had
    // before.
    for (int i = 0; i < 8; i++)
        d.param("CfgIF.DriveLine." + idx("ds", i) + ".Pos", "", cfg.DriveLine.ds[i].Pos);
    vq::ptfmu::gearBoxCfgParams(d, "CfgIF.GearBox.", cfg.GearBox);
    for (int i = 0; i < 4; i++)
        vq::ptfmu::gearBoxCfgParams(d, "CfgIF.GearBoxM." + idx("GB_m", i) + ".", cfg.GearBoxM[i]);
    d.param("CfgIF.PlanetGear.Ratio", "", cfg.PlanetGear.Ratio);
    vq::ptfmu::battCfgParams(d, "CfgIF.BattLV.", cfg.BattLV);
    vq::ptfmu::battCfgParams(d, "CfgIF.BattHV.", cfg.BattHV);
    // Only the engine's scalars are passed as parameters; its torque maps are not declared here.
    d.param("CfgIF.Engine.Fuel_l2kWh", "kWh/l", cfg.Engine.Fuel_l2kWh);
    d.param("CfgIF.Engine.rotv_off", "rad/s", cfg.Engine.rotv_off);
    d.param("CfgIF.Engine.rotv_max", "rad/s", cfg.Engine.rotv_max);
    d.param("CfgIF.Engine.rotv_idle", "rad/s", cfg.Engine.rotv_idle);
    d.param("CfgIF.Engine.rotv_opt", "rad/s", cfg.Engine.rotv_opt);
    vq::ptfmu::machineCfgParams(d, "CfgIF.ISG.", cfg.ISG);
    for (int i = 0; i < 4; i++)
        vq::ptfmu::machineCfgParams(d, "CfgIF.Motor." + idx("m", i) + ".", cfg.Motor[i]);

    d.in("Ignition", "", io.Ignition);
    d.in("Gas", "", io.Gas);
    d.in("SelectorCtrl", "", io.SelectorCtrl);
    d.in("Velocity", "m/s", io.Velocity);
    d.in("EngineIn.set_ISC", "", io.EngineIn.set_ISC);
    d.in("EngineIn.FuelCutOff", "", io.EngineIn.FuelCutOff);
    d.in("EngineIn.Load", "", io.EngineIn.Load);
    d.in("EngineIn.Trq_trg", "Nm", io.EngineIn.Trq_trg);
    d.in("EngineIn.rotv_trg", "rad/s", io.EngineIn.rotv_trg);
    machineIn(d, "ISGIn.", io.ISGIn);
    for (int i = 0; i < 4; i++)
        machineIn(d, "MotorIn." + idx("m", i) + ".", io.MotorIn[i]);
    clutchTrg(d, "ClutchIn.", io.ClutchIn);
    gearBoxIn(d, "GearBoxIn.", io.GearBoxIn);
    for (int i = 0; i < 4; i++)
        gearBoxIn(d, "GearBoxM_In." + idx("GB_m", i) + ".", io.GearBoxM_In[i]);
    // The single supply target: the power to move from HV1 to LV. For the HV1 to HV2 path there
    // are only outputs.
    d.in("PwrSupplyIn.Pwr_HV1toLV_trg", "W", io.PwrSupplyIn.Pwr_HV1toLV_trg);
    for (int w = 0; w < 4; w++)
        wheelIn(d, io.WheelIn[w], w);

    d.out("ECU_Status", "", io.ECU_Status);
    d.out("EngineOut.EngineOn", "", io.EngineOut.EngineOn);
    d.out("EngineOut.rotv", "rad/s", io.EngineOut.rotv);
    d.out("EngineOut.Trq", "Nm", io.EngineOut.Trq);
    d.out("EngineOut.TrqDrag", "Nm", io.EngineOut.TrqDrag);
    d.out("EngineOut.TrqFull", "Nm", io.EngineOut.TrqFull);
    d.out("EngineOut.TrqOpt", "Nm", io.EngineOut.TrqOpt);
    d.out("EngineOut.FuelFlow", "l/s", io.EngineOut.FuelFlow);
    d.out("MCU_Status", "", io.MCU_Status);
    machineOut(d, "ISGOut.", io.ISGOut);
    for (int i = 0; i < 4; i++)
        machineOut(d, "MotorOut." + idx("m", i) + ".", io.MotorOut[i]);
    d.out("TCU_Status", "", io.TCU_Status);
    clutchState(d, "ClutchOut.", io.ClutchOut);
    gearBoxOut(d, "GearBoxOut.", io.GearBoxOut);
    for (int i = 0; i < 4; i++)
        gearBoxOut(d, "GearBoxM_Out." + idx("GB_m", i) + ".", io.GearBoxM_Out[i]);
    d.out("BCU_Status", "", io.BCU_Status);
    battOut(d, "BattLVOut.", io.BattLVOut);
    battOut(d, "BattHVOut.", io.BattHVOut);
    // Both converter paths report actual power, maximum power and efficiency, the last without a
    // unit as it is a plain ratio.
    const auto &s = io.PwrSupplyOut;
    d.out("PwrSupplyOut.Pwr_LV", "W", s.Pwr_LV);
    d.out("PwrSupplyOut.Pwr_HV1", "W", s.Pwr_HV1);
    d.out("PwrSupplyOut.Pwr_HV2", "W", s.Pwr_HV2);
    d.out("PwrSupplyOut.Voltage_LV", "V", s.Voltage_LV);
    d.out("PwrSupplyOut.Voltage_HV1", "V", s.Voltage_HV1);
    d.out("PwrSupplyOut.Voltage_HV2", "V", s.Voltage_HV2);
    d.out("PwrSupplyOut.Pwr_HV1toLV", "W", s.Pwr_HV1toLV);
    d.out("PwrSupplyOut.Pwr_HV1toHV2", "W", s.Pwr_HV1toHV2);
    d.out("PwrSupplyOut.Pwr_HV1toLV_max", "W", s.Pwr_HV1toLV_max);
    d.out("PwrSupplyOut.Pwr_HV1toHV2_max", "W", s.Pwr_HV1toHV2_max);
    d.out("PwrSupplyOut.Eta_HV1toLV", "", s.Eta_HV1toLV);
    d.out("PwrSupplyOut.Eta_HV1toHV2", "", s.Eta_HV1toHV2);
    supportTorques(d, io);
    // The same quantity is called "iDiff_mean" in the driveline class, so an FMU written for one
    // class doesn't match the other by name.
    d.out("DL_iDiff_mean", "", io.DL_iDiff_mean);
    for (int w = 0; w < 4; w++)
        wheelOut(d, io.WheelOut[w], w);
    // The five driveline terms carry the same names as in the driveline class; Inert and
    // PowerSupply exist only for the whole powertrain.
    const auto &p = io.PowerDelta;
    d.out("PowerDelta.PlanetGear", "W", p.PlanetGear);
    d.out("PowerDelta.Diffs", "W", p.Diffs);
    d.out("PowerDelta.Shafts", "W", p.Shafts);
    d.out("PowerDelta.Spring_DL", "W", p.Spring_DL);
    d.out("PowerDelta.Inert_DL", "W", p.Inert_DL);
    d.out("PowerDelta.Inert", "W", p.Inert);
    d.out("PowerDelta.PowerSupply", "W", p.PowerSupply);
    configKeys();
}
