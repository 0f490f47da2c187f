// PTFMU.h — the FMU adapters of the powertrain classes: each registers the proxy of its class with
// the FMU host (once, from PowerTrain_Init) and declares the FMU variables bound to the members
// of the class's interface and configuration records.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void PTBattery_Register_FMU(void);
void PTBatteryCU_Register_FMU(void);
void PTClutch_Register_FMU(void);
void PTControl_Register_FMU(void);
void PTControlOSM_Register_FMU(void);
void PTEngine_Register_FMU(void);
void PTEngineCU_Register_FMU(void);
void PTGearBox_Register_FMU(void);
void PTDriveLine_Register_FMU(void);
void PTDriveLineXWD_Register_FMU(void);
void PTGenCoupling_Register_FMU(void);
void PTMotor_Register_FMU(void);
void PTMotorCU_Register_FMU(void);
void PTPowerSupply_Register_FMU(void);
void PTTransmCU_Register_FMU(void);
void PowerTrain_Register_FMU(void);
void PowerTrainXWD_Register_FMU(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <string>

namespace vq::ptfmu {

// The kind, clutch and gear counts of a gearbox configuration as parameters below p.
template <class D, class G> void gearBoxCfgParams(D &d, const std::string &p, const G &g)
{
    d.param(p + "GBKind", "", g.GBKind);
    d.param(p + "ClKind", "", g.ClKind);
    d.param(p + "nFGears", "", g.nFGears);
    d.param(p + "nBGears", "", g.nBGears);
}

// The values a battery is configured with (charge limits, capacity, voltage) below p.
template <class D, class B> void battCfgParams(D &d, const std::string &p, const B &b)
{
    d.param(p + "SOC_min", "%", b.SOC_min);
    d.param(p + "SOC_max", "%", b.SOC_max);
    d.param(p + "Capacity", "Ah", b.Capacity);
    d.param(p + "Voltage", "V", b.Voltage);
}

// An electric machine's place, ratio and speed limits below p.
template <class D, class M> void machineCfgParams(D &d, const std::string &p, const M &m)
{
    d.param(p + "Level", "", m.Level);
    d.param(p + "Ratio", "", m.Ratio);
    d.param(p + "rotv_Mot_max", "rad/s", m.rotv_Mot_max);
    d.param(p + "rotv_Gen_max", "rad/s", m.rotv_Gen_max);
}

// What the driver hands the powertrain (key, starter, selector, gear, pedals, speed, user signals).
template <class D, class IO> void driverInputs(D &d, const IO &io)
{
    d.in("Key", "", io.Key);
    d.in("SST", "", io.SST);
    d.in("SelectorCtrl", "", io.SelectorCtrl);
    d.in("GearNoTrg", "", io.GearNoTrg);
    d.in("Clutch", "", io.Clutch);
    d.in("Gas", "", io.Gas);
    d.in("Brake", "", io.Brake);
    d.in("Velocity", "m/s", io.Velocity);
    for (int i = 0; i < 5; i++)
        d.in("UserSignal.s" + std::to_string(i), "", io.UserSignal[i]);
}

} // namespace vq::ptfmu
#endif
