// DrivetrainFMU.cpp — the FMU adapters of the drivetrain components engine, clutch, gearbox and
// driveline: an FMU named as the component's kind takes the component's configuration from its
// wiring file through the component's reader, sees private copies of it as "CfgIF." parameters
// and exchanges the component's interface record every powertrain step.
#include "PTFMU.h"
#include "PowerTrain.h"

#include "FMUAdapter.h"
#include "LinMap.h"
#include "SimCore.h"

#include <string>

using vq::fmu::kWheel;

namespace engine {

// PTEngine_Register_FMU hands this table to its Decl and fmu_New passes it on to newSlave, so the
// parameters declared at registration are those an instance gets. Registration therefore has to
// come before the first creation.
vq::fmu::ParamTable params;

// Looks the FMU up, lets the engine's reader fill cfg from the FMU's own file and wraps both in a
// slave. Null means failure, and then cfg holds no curve pointers made here. The suffix is
// ignored, so the label is fixed.
void *fmu_New(tInfos *inf, tPTEngine_CfgIF *cfg, const char *kindKey, const char *)
{
    const char *label = "PowerTrain.Engine";
    tFMU *fmu = FMUAdapter_Find(ModelClass_PTEngine, inf, kindKey, label);
    // Leaves before cfg is touched, so there is nothing to undo here.
    if (fmu == nullptr)
        return nullptr;
    // The FMU's plug info takes the place of the kind's parameter file, and its name goes into the
    // reader's messages. The reader assigns all three curve pointers before it returns, even with
    // -1, and the release list below relies on that.
    const int rc = Engine_GetCfgOutIF(FMU_GetPluginfo(fmu), cfg, FMU_GetName(fmu));
    // The curves the reader made belong to this instance, also when it failed half-way.
    auto release = vq::fmu::releaseMaps({cfg->TrqFull, cfg->TrqDrag, cfg->TrqOpt});
    // cfg is the engine slot's record and outlives a failed creation. The pointers are cleared
    // after the curves are released, or the slot would keep addresses of deleted maps.
    if (rc != 0) {
        release();
        cfg->TrqFull = cfg->TrqDrag = cfg->TrqOpt = nullptr;
        return nullptr;
    }
    // The release action goes along with the slave, because the curves must live as long as the
    // instance whose configuration points to them. When no slave results, this function clears the
    // pointers but does not run release itself.
    tFMUSlave *s = vq::fmu::newSlave(fmu, label, inf, powerTrain.dtPT, params, cfg, release);
    if (s == nullptr)
        cfg->TrqFull = cfg->TrqDrag = cfg->TrqOpt = nullptr;
    return s;
}

} // namespace engine

namespace clutch {

vq::fmu::ParamTable params;

// Unlike the engine's version, this one forwards the suffix to the reader, while the label used
// for the lookup stays without it.
void *fmu_New(tInfos *inf, tPTClutch_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    const char *label = "PowerTrain.Clutch";
    tFMU *fmu = FMUAdapter_Find(ModelClass_PTClutch, inf, kindKey, label);
    // The order of the two tests matters: the reader's arguments are taken from fmu, so the null
    // test has to come first.
    if (fmu == nullptr || Clutch_GetCfgOutIF(FMU_GetPluginfo(fmu), cfg, FMU_GetName(fmu), suffix) != 0)
        return nullptr;
    // No release action is passed here, in contrast to the engine, whose reader creates maps.
    return vq::fmu::newSlave(fmu, label, inf, powerTrain.dtPT, params, cfg);
}

} // namespace clutch

namespace gearbox {

vq::fmu::ParamTable params;

// The suffix becomes part of the label but is withheld from the reader. A null suffix counts as
// empty, since a std::string cannot be built from a null pointer.
void *fmu_New(tInfos *inf, tPTGearBox_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    // The wiring file holds the keys without the suffix of a motor's gearbox.
    const std::string label = std::string("PowerTrain.GearBox") + (suffix != nullptr ? suffix : "");
    tFMU *fmu = FMUAdapter_Find(ModelClass_PTGearBox, inf, kindKey, label.c_str());
    if (fmu == nullptr || GearBox_GetCfgOutIF(FMU_GetPluginfo(fmu), cfg, FMU_GetName(fmu), "") != 0)
        return nullptr;
    return vq::fmu::newSlave(fmu, label, inf, powerTrain.dtPT, params, cfg);
}

} // namespace gearbox

namespace driveline {

vq::fmu::ParamTable params;

// The driveline has no suffix in its signature, so lookup and reader work with the plain component
// name.
void *fmu_New(tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *kindKey)
{
    const char *label = "PowerTrain.DL";
    tFMU *fmu = FMUAdapter_Find(ModelClass_PTDriveLine, inf, kindKey, label);
    if (fmu == nullptr || DriveLine_GetCfgOutIF(FMU_GetPluginfo(fmu), cfg, FMU_GetName(fmu)) != 0)
        return nullptr;
    return vq::fmu::newSlave(fmu, label, inf, powerTrain.dtPT, params, cfg);
}

} // namespace driveline

extern "C" {

void PTEngine_Register_FMU(void)
{
    using vq::fmu::op;
    // d holds an interface and a configuration record. The declarations below name a field by
    // passing it from these records, so the type arguments must be the ones the engine slot really
    // exchanges.
    vq::fmu::Decl<tPTEngine_IF, tPTEngine_CfgIF> d(ModelClass_PTEngine, op(engine::fmu_New), &engine::params);
    const auto &io = d.io;
    const auto &cfg = d.cfg;
    d.param("CfgIF.FuelDensity", "kg/m^3", cfg.FuelDensity);
    // The reader has already converted the four speeds from rpm: an idle speed of 800 rpm reaches
    // the FMU as 83.78 rad/s. The three torque curves of the record are not offered as parameters.
    d.param("CfgIF.rotv_off", "rad/s", cfg.rotv_off);
    d.param("CfgIF.rotv_max", "rad/s", cfg.rotv_max);
    d.param("CfgIF.rotv_idle", "rad/s", cfg.rotv_idle);
    d.param("CfgIF.rotv_opt", "rad/s", cfg.rotv_opt);
    // Inputs are the fields Engine_Calc fills from the control unit, the tank and the clutch just
    // before it calls the kind. A field declared as input but not filled there would keep an old
    // value.
    d.in("Ignition", "", io.Ignition);
    d.in("FuelCutOff", "", io.FuelCutOff);
    d.in("Load", "", io.Load);
    d.in("FuelLevel", "%", io.FuelLevel);
    d.in("rot", "rad", io.rot);
    d.in("rotv", "rad/s", io.rotv);
    // Outputs are what the kind leaves in the record. Engine_Calc takes FuelFlow from there right
    // after the call to drain the tank, so it has to be in l/s.
    d.out("Trq", "Nm", io.Trq);
    d.out("Inert", "kgm2", io.Inert);
    d.out("FuelFlow", "l/s", io.FuelFlow);
    const int C = ModelClass_PTEngine;
    // The keys and default texts repeat what Engine_GetCfgOutIF reads, so a changed default has to
    // be changed in both places. The closing nullptr ends the variable argument list and must not
    // be dropped.
    FMU_AddConfigStr(C, "PowerTrain.Engine.rotv_idle", "Specifies the engine idle speed.", "Default is 800rpm",
                     nullptr);
    FMU_AddConfigStr(C, "PowerTrain.Engine.rotv_off", "Specifies the engine off speed.", "Default is 500rpm", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.Engine.rotv_max", "Specifies the engine maximum speed.", "Default is 8000rpm",
                     nullptr);
    FMU_AddConfigStr(C, "PowerTrain.Engine.rotv_opt", "Specifies the engine speed with optimal", "fuel consumption.",
                     "Default is 2300rpm", nullptr);
    // The curves are tables with rpm in the first column and Nm in the second. The reader treats
    // them as optional and leaves the pointer null when a key is absent.
    FMU_AddConfigTxt(C, "PowerTrain.Engine.TrqFull", "One dimensional characteristic mapping",
                     "for the maximum engine full torque.", nullptr);
    FMU_AddConfigTxt(C, "PowerTrain.Engine.TrqDrag", "One dimensional characteristic mapping",
                     "for the maximum engine drag torque.", nullptr);
    FMU_AddConfigTxt(C, "PowerTrain.Engine.TrqOpt", "One dimensional characteristic mapping",
                     "for the engine torque with optimal", "consumption (minimal specific fuel consumption",
                     "as function of engine speed).", nullptr);
}

void PTClutch_Register_FMU(void)
{
    using vq::fmu::op;
    vq::fmu::Decl<tPTClutch_IF, tPTClutch_CfgIF> d(ModelClass_PTClutch, op(clutch::fmu_New), &clutch::params);
    const auto &io = d.io;
    d.param("CfgIF.ClKind", "", d.cfg.ClKind);
    d.in("Pos", "", io.Pos);
    d.in("Inert_in", "kgm2", io.Inert_in);
    // Speed travels from the output side to the input side and torque the other way. The rot_in
    // and rotv_in declared below are what Engine_Calc uses as the crankshaft's angle and speed.
    d.in("rot_out", "rad", io.rot_out);
    d.in("rotv_out", "rad/s", io.rotv_out);
    d.in("Trq_in", "Nm", io.Trq_in);
    d.out("rot_in", "rad", io.rot_in);
    d.out("rotv_in", "rad/s", io.rotv_in);
    d.out("Trq_out", "Nm", io.Trq_out);
    d.out("Inert_out", "kgm2", io.Inert_out);
    d.out("i_TrqIn2Out", "", io.i_TrqIn2Out);
    d.out("Trq_SuppInert", "Nm", io.Trq_SuppInert);
    FMU_AddConfigStr(ModelClass_PTClutch, "PowerTrain.Clutch.ClKind", "Specifies the clutch kind of the user model.",
                     "Possible values are: Closed, Open, Friction,", "Converter", nullptr);
}

void PTGearBox_Register_FMU(void)
{
    using vq::fmu::op;
    vq::fmu::Decl<tPTGearBox_IF, tPTGearBox_CfgIF> d(ModelClass_PTGearBox, op(gearbox::fmu_New), &gearbox::params);
    const auto &io = d.io;
    const auto &cfg = d.cfg;
    d.param("CfgIF.GBKind", "", cfg.GBKind);
    d.param("CfgIF.ClKind", "", cfg.ClKind);
    d.param("CfgIF.nFGears", "", cfg.nFGears);
    d.param("CfgIF.nBGears", "", cfg.nBGears);
    d.in("GearNoTrg", "", io.GearNoTrg);
    d.in("GearNoTrg_dis", "", io.GearNoTrg_dis);
    d.in("set_parkBrake", "", io.set_parkBrake);
    d.in("i_trg", "", io.i_trg);
    d.in("Inert_in", "kgm2", io.Inert_in);
    d.in("rot_out", "rad", io.rot_out);
    d.in("rotv_out", "rad/s", io.rotv_out);
    d.in("Trq_in", "Nm", io.Trq_in);
    // The dotted names stand for fields of nested records; the two clutches of the gearbox get
    // their positions separately.
    d.in("ClutchIn.Pos", "", io.ClutchIn.Pos);
    d.in("Clutch_dis_In.Pos", "", io.Clutch_dis_In.Pos);
    d.out("GearNo", "", io.GearNo);
    d.out("GearNo_dis", "", io.GearNo_dis);
    d.out("i", "", io.i);
    d.out("rot_in", "rad", io.rot_in);
    d.out("rotv_in", "rad/s", io.rotv_in);
    d.out("Trq_out", "Nm", io.Trq_out);
    d.out("Inert_out", "kgm2", io.Inert_out);
    d.out("i_TrqIn2Out", "", io.i_TrqIn2Out);
    d.out("Trq_SuppInert", "Nm", io.Trq_SuppInert);
    for (const char *part : {"ClutchOut", "Clutch_dis_Out"}) {
        // c has to stay a reference into d.io, since a copy would pass fields of a local object to
        // the declarations. The name is compared as std::string because comparing the bare
        // pointers would compare addresses.
        const tPTGearBox_ClutchOut &c = std::string(part) == "ClutchOut" ? io.ClutchOut : io.Clutch_dis_Out;
        const std::string p = std::string(part) + ".";
        d.out(p + "rot_in", "rad", c.rot_in);
        d.out(p + "rotv_in", "rad/s", c.rotv_in);
        d.out(p + "rot_out", "rad", c.rot_out);
        d.out(p + "rotv_out", "rad/s", c.rotv_out);
        d.out(p + "Trq_in", "Nm", c.Trq_in);
        d.out(p + "Trq_out", "Nm", c.Trq_out);
        d.out(p + "i_TrqIn2Out", "", c.i_TrqIn2Out);
    }
    const int C = ModelClass_PTGearBox;
    FMU_AddConfigStr(C, "PowerTrain.GearBox.GBKind", "Specifies the gearbox kind.",
                     "Following kinds are supported: NoGearBox,", "Manual, AutoWithManual, AutoNoManual.", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.GearBox.ClKind", "Specifies the clutch kind.",
                     "Following kinds are supported: Closed,", "Open, Friction, Converter.", nullptr);
    // The ratios themselves are described here as keys of the wiring file, while the parameters
    // above carry just the numbers of gears.
    FMU_AddConfigStr(C, "PowerTrain.GearBox.iForwardGears", "Transmission ratio for every single forward gear.",
                     nullptr);
    FMU_AddConfigStr(C, "PowerTrain.GearBox.iBackwardGears", "Transmission ratio for every single backward gear.",
                     nullptr);
}

void PTDriveLine_Register_FMU(void)
{
    using vq::fmu::op;
    vq::fmu::Decl<tPTDriveLine_IF, tPTDriveLine_CfgIF> d(ModelClass_PTDriveLine, op(driveline::fmu_New),
                                                         &driveline::params);
    const auto &io = d.io;
    const auto &cfg = d.cfg;
    d.param("CfgIF.nWheels", "", cfg.nWheels);
    // The index w selects both the wheel's name and its array element, so the order of kWheel must
    // match that of the wheel arrays. The same holds for the loops below.
    for (int w = 0; w < 4; w++)
        d.param(std::string("CfgIF.Wheel_Iyy_") + kWheel[w], "kgm2", cfg.Wheel_Iyy[w]);
    d.param("CfgIF.iDiff_mean", "", cfg.iDiff_mean);
    // Eight positions, named CfgIF.ds0.Pos to CfgIF.ds7.Pos. In the file the first source's key
    // has no number, and the others end in 1 to 7.
    for (int i = 0; i < 8; i++)
        d.param("CfgIF.ds" + std::to_string(i) + ".Pos", "", cfg.ds[i].Pos);
    for (int w = 0; w < 4; w++) {
        const std::string in = std::string("WheelIn.") + kWheel[w] + ".",
                          out = std::string("WheelOut.") + kWheel[w] + ".";
        d.in(in + "Trq_Brake", "Nm", io.WheelIn[w].Trq_Brake);
        d.in(in + "Trq_T2W", "Nm", io.WheelIn[w].Trq_T2W);
        d.in(in + "Trq_WhlBearing", "Nm", io.WheelIn[w].Trq_WhlBearing);
        d.out(out + "rot", "rad", io.WheelOut[w].rot);
        d.out(out + "rotv", "rad/s", io.WheelOut[w].rotv);
        d.out(out + "Trq_B2W", "Nm", io.WheelOut[w].Trq_B2W);
        d.out(out + "Trq_Drive", "Nm", io.WheelOut[w].Trq_Drive);
        d.out(out + "Trq_Supp2WC", "Nm", io.WheelOut[w].Trq_Supp2WC);
    }
    // Each of the four drives brings an inertia and a torque and gets back angle, speed and one
    // ratio per wheel, which makes 16 i_D2W outputs in total.
    for (int i = 0; i < 4; i++) {
        const std::string in = "DriveIn.d" + std::to_string(i) + ".", out = "DriveOut.d" + std::to_string(i) + ".";
        d.in(in + "Inert_in", "kgm2", io.DriveIn[i].Inert_in);
        d.in(in + "Trq_in", "Nm", io.DriveIn[i].Trq_in);
        d.out(out + "rot_in", "rad", io.DriveOut[i].rot_in);
        d.out(out + "rotv_in", "rad/s", io.DriveOut[i].rotv_in);
        for (int w = 0; w < 4; w++)
            d.out(out + "i_D2W." + kWheel[w], "", io.DriveOut[i].i_D2W[w]);
    }
    d.out("Trq_Supp2Bdy1.rx", "Nm", io.Trq_Supp2Bdy1.rx);
    d.out("Trq_Supp2Bdy1.ry", "Nm", io.Trq_Supp2Bdy1.ry);
    d.out("Trq_Supp2Bdy1.rz", "Nm", io.Trq_Supp2Bdy1.rz);
    d.out("Trq_Supp2Bdy1B.rx", "Nm", io.Trq_Supp2Bdy1B.rx);
    d.out("Trq_Supp2Bdy1B.ry", "Nm", io.Trq_Supp2Bdy1B.ry);
    d.out("Trq_Supp2Bdy1B.rz", "Nm", io.Trq_Supp2Bdy1B.rz);
    d.out("Trq_Supp2BdyEng.rx", "Nm", io.Trq_Supp2BdyEng.rx);
    d.out("Trq_Supp2BdyEng.ry", "Nm", io.Trq_Supp2BdyEng.ry);
    d.out("iDiff_mean", "", io.iDiff_mean);
    const int C = ModelClass_PTDriveLine;
    FMU_AddConfigStr(C, "PowerTrain.DL.iDiff_mean", "Specifies the driveline mean differential ratio.",
                     "Default is 3.0", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.DL.nDriveSource", "Specifies the number of possible drive sources",
                     "to the driveline.", "Default is 1", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.DL.DriveSourcePos", "Specifies on which position the drive source ds",
                     "is applied.", "Following kinds are supported: NoPosition,Center, Front, Rear, FL, FR, RL, RR",
                     nullptr);
    // These keys follow the pattern described just above and are added without text of their own.
    // The temporary string lives until the call has returned, so c_str() is valid during it.
    for (int i = 1; i <= 7; i++)
        FMU_AddConfigStr(C, ("PowerTrain.DL.DriveSourcePos" + std::to_string(i)).c_str(), nullptr);
}

} // extern "C"
