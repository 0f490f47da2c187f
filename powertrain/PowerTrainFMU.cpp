// PowerTrainFMU.cpp — the FMU adapter of the whole powertrain (class PowerTrain): an FMU named as
// the powertrain kind takes the powertrain's configuration from its wiring file, sees private
// copies of it as "CfgIF." parameters and exchanges the powertrain's interface record every cycle.
#include "PTFMU.h"
#include "PowerTrain.h"

#include "FMUAdapter.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <string>

using vq::fmu::kWheel;

namespace {

// Registration hands this table to the declaration object, and fmu_New later passes the same
// table, together with the filled configuration, to every slave it creates.
// PowerTrain_Register_FMU therefore has to run before the first powertrain FMU is created.
vq::fmu::ParamTable params;

// Works in a fixed order: find the FMU by the kind key, read the powertrain configuration from the
// FMU's wiring data into cfg, then create the slave from that cfg. Filling cfg later would start
// the slave on values that are not set yet. A null result means that no instance exists.
void *fmu_New(tInfos *inf, tPowerTrain_CfgIF *cfg, const char *kindKey)
{
    const char *label = "PowerTrain";
    tFMU *fmu = FMUAdapter_Find(ModelClass_PowerTrain, inf, kindKey, label);
    // The null test comes first so that the FMU is only asked for its wiring data when one was
    // found. A configuration that cannot be read ends here too, before a slave exists, so there is
    // nothing to release.
    if (fmu == nullptr || PowerTrain_GetCfgOutIF(FMU_GetPluginfo(fmu), cfg, FMU_GetName(fmu)) != 0)
        return nullptr;
    tFMUSlave *slave = vq::fmu::newSlave(fmu, label, inf, SimCore.DeltaT, params, cfg);
    if (slave != nullptr) {
        // The switch belongs to the vehicle, so the loaded vehicle data is preferred and inf only
        // stands in when there is none. The value is kept in the slave's context, which spares
        // fmu_Calc a parameter lookup each cycle; the default 0 leaves the FMU's operation state
        // alone.
        tInfos *vehicle = SimCore.VehicleInf != nullptr ? SimCore.VehicleInf : inf;
        vq::fmu::context(slave)->option = iGetIntOpt(vehicle, "PowerTrain.Idle.UsePseudoOpState", 0);
    }
    return slave;
}

// Outside the simulation the powertrain may be asked to show the operation state it is to reach,
// whatever the FMU answers.
int fmu_Calc(void *instance, tPowerTrain_IF *IF, double dt)
{
    auto *slave = static_cast<tFMUSlave *>(instance);
    // The slave has to run first because OperationState is one of its outputs and would overwrite
    // a value set earlier. On failure the function returns before the override.
    if (FMUSlave_Calc(slave, IF, dt) != 0)
        return -1;
    // With the option set and the program outside SCState_Simulate, an FMU answer of 0 is replaced
    // by, say, 4 if that is the target. While simulating, the FMU's own answer stands.
    if (vq::fmu::context(slave)->option != 0 && SimCore.State != SCState_Simulate)
        IF->OperationState = PowerTrain_TargetOperationState();
    return 0;
}

} // namespace

// The quoted names form the contract with the FMU's variables, so renaming one breaks the match
// with existing FMUs. Parameters come from the configuration record, inputs and outputs from the
// interface record.
extern "C" void PowerTrain_Register_FMU(void)
{
    using vq::fmu::op;
    vq::fmu::Decl<tPowerTrain_IF, tPowerTrain_CfgIF> d(ModelClass_PowerTrain, op(fmu_New), op(fmu_Calc),
                                                       op(vq::fmu::deleteOp), &params);
    const auto &io = d.io;
    const auto &cfg = d.cfg;
    d.param("CfgIF.nWheels", "", cfg.nWheels);
    // Iyy has eight entries, but only the first four are offered, named through kWheel. The wheel
    // and drive source loops below stop at four as well.
    for (int w = 0; w < 4; w++)
        d.param(std::string("CfgIF.") + kWheel[w] + ".Iyy", "kgm2", cfg.Iyy[w]);
    d.param("CfgIF.WheelRadius", "m", cfg.WheelRadius);
    d.param("CfgIF.Aero_Frcx", "N", cfg.Aero_Frcx);
    d.param("CfgIF.StartEngineWithSST", "", cfg.StartEngineWithSST);
    d.param("CfgIF.PTKind", "", cfg.PTKind);
    d.param("CfgIF.GBKind", "", cfg.GBKind);
    // Only the gear counts are declared as parameters; the ratio arrays iFGear and iBGear are not.
    d.param("CfgIF.nFGears", "", cfg.nFGears);
    d.param("CfgIF.nBGears", "", cfg.nBGears);
    d.param("CfgIF.DL_iDiff_mean", "", cfg.DL_iDiff_mean);
    d.param("CfgIF.Engine_rotv_max", "rad/s", cfg.Engine_rotv_max);
    d.param("CfgIF.Engine_rotv_idle", "rad/s", cfg.Engine_rotv_idle);
    d.param("CfgIF.Velocity_max", "m/s", cfg.Velocity_max);
    vq::ptfmu::driverInputs(d, io);
    for (int i = 0; i < 4; i++)
        d.in("DriveSrcIn.d" + std::to_string(i) + ".Trq_trg", "Nm", io.DriveSrcIn[i].Trq_trg);
    for (int w = 0; w < 4; w++) {
        // Both prefixes use the same wheel name, so input and output of one wheel differ only in
        // "WheelIn." and "WheelOut.".
        const std::string in = std::string("WheelIn.") + kWheel[w] + ".",
                          out = std::string("WheelOut.") + kWheel[w] + ".";
        d.in(in + "Trq_Brake", "Nm", io.WheelIn[w].Trq_Brake);
        d.in(in + "Trq_BrakeReg_trg", "Nm", io.WheelIn[w].Trq_BrakeReg_trg);
        d.in(in + "Trq_T2W", "Nm", io.WheelIn[w].Trq_T2W);
        d.in(in + "Trq_WhlBearing", "Nm", io.WheelIn[w].Trq_WhlBearing);
        d.out(out + "rot", "rad", io.WheelOut[w].rot);
        d.out(out + "rotv", "rad/s", io.WheelOut[w].rotv);
        d.out(out + "Trq_B2W", "Nm", io.WheelOut[w].Trq_B2W);
        d.out(out + "Trq_Drive", "Nm", io.WheelOut[w].Trq_Drive);
        d.out(out + "Trq_Supp2WC", "Nm", io.WheelOut[w].Trq_Supp2WC);
        d.out(out + "Trq_BrakeReg", "Nm", io.WheelOut[w].Trq_BrakeReg);
        d.out(out + "Trq_BrakeReg_max", "Nm", io.WheelOut[w].Trq_BrakeReg_max);
    }
    d.out("Ignition", "", io.Ignition);
    d.out("OperationState", "", io.OperationState);
    d.out("OperationError", "", io.OperationError);
    d.out("GearNo", "", io.GearNo);
    d.out("Engine_rotv", "rad/s", io.Engine_rotv);
    d.out("Trq_Supp2Bdy1.rx", "Nm", io.Trq_Supp2Bdy1.rx);
    d.out("Trq_Supp2Bdy1.ry", "Nm", io.Trq_Supp2Bdy1.ry);
    d.out("Trq_Supp2Bdy1.rz", "Nm", io.Trq_Supp2Bdy1.rz);
    d.out("Trq_Supp2Bdy1B.rx", "Nm", io.Trq_Supp2Bdy1B.rx);
    d.out("Trq_Supp2Bdy1B.ry", "Nm", io.Trq_Supp2Bdy1B.ry);
    d.out("Trq_Supp2Bdy1B.rz", "Nm", io.Trq_Supp2Bdy1B.rz);
    d.out("Trq_Supp2BdyEng.rx", "Nm", io.Trq_Supp2BdyEng.rx);
    d.out("Trq_Supp2BdyEng.ry", "Nm", io.Trq_Supp2BdyEng.ry);
    // This ratio is also declared above as a parameter; the "CfgIF." prefix keeps the start value
    // and the per-cycle output apart.
    d.out("DL_iDiff_mean", "", io.DL_iDiff_mean);
    const int C = ModelClass_PowerTrain;
    // These entries describe the keys a user can set. The text lists differ in length, and the
    // closing nullptr marks the end of each.
    FMU_AddConfigStr(C, "PowerTrain.PTKind", "Specifies the kind of the powertrain model.",
                     "Following kinds are supported: Generic,", "HEV_Parallel_P1, HEV_Parallel_P2, HEV_AxleSplit,",
                     "HEV_PowerSplit, HEV_Serial, HEV_Any, BEV.", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.Control.StartEngineWithSST",
                     "Control element for switching operation states:", "1 = switch operation states with start button",
                     "0 = switch operation states with key only", "Default is 1", nullptr);
    // The text speaks of km/h while CfgIF.Velocity_max is in m/s: 260 km/h is about 72.2 m/s. The
    // engine speeds below differ likewise, 800 rpm being about 83.8 rad/s.
    FMU_AddConfigStr(C, "PowerTrain.Control.Velocity_max", "Specifies the vehicle maximum possible velocity",
                     "for instruments.", "Default is 260km/h", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.Engine.rotv_idle", "Specifies the engine idle speed of the engine.",
                     "Default is 800rpm", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.Engine.rotv_max", "Specifies the engine maximum speed of the engine.",
                     "Default is 8000rpm", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.GearBox.GBKind", "Specifies the kind of the gearbox.",
                     "Following kinds are supported: NoGearBox,", "Manual, AutoWithManual, AutoNoManual.", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.GearBox.iForwardGears", "State the transmission ratio for every single",
                     "forward gear of the gearbox. Only required if", "manual gearbox or automatic gearbox with manual",
                     "gear target are used.", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.GearBox.iBackwardGears", "State the transmission ratio for every single",
                     "backward gear of the gearbox. Only required if",
                     "manual gearbox or automatic gearbox with manual", "gear target are used.", nullptr);
    FMU_AddConfigStr(C, "PowerTrain.DL.iDiff_mean", "Specifies the driveline mean differential ratio.",
                     "Default is 3.0", nullptr);
}
