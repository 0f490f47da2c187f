// PTControl.cpp — the powertrain control slot and its kind "Generic". Each cycle the slot gathers
// the states of every component into the control record, lets the kind set the targets, hands the
// operation state on and applies plug-ins and outside writes at "PTC", so that outside targets win
// before any component reads them. Generic runs the operation state machine, starts the engine
// through the starter and passes pedal and gear demands on.
#include "PTPriv.h"
#include "PTStrategy.h"

#include "DataDict.h"
#include "InfoParam.h"
#include "Log.h"
#include "ParamGet.h"
#include "Plugins.h"
#include "SimCore.h"

#include "LinMap.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

// Moves data between three records: powerTrain with the slots' configurations, PowerTrain with the
// interfaces the components share, and ptControl with the kind's working state. PTControl_New
// gathers the configuration and creates the kind before it declares quantities and presets
// targets, because the declarations depend on the configured counts. In each PTControl_Calc,
// generic_Calc lets PTControlOSM_Calc select a function, carries it out on the targets and reports
// back through FuncReturn. Deletion releases the kind's instance first and the shared ptControl
// afterwards, and a failed creation takes the same path.
const pt::SlotSpec kSpec = {"PowerTrain.Control", "Generic 1", ModelClass_PTControl, InfoParam_PTControl};

// Serves the main gearbox and the motor gearboxes alike. Each ratio table is copied with the gear
// count of the same source record, so count and table stay matched.
void copyGearBoxCfg(tPTGearBox_CfgIF &dst, const tPTGearBox_CfgIF &src)
{
    dst.GBKind = src.GBKind;
    dst.ClKind = src.ClKind;
    dst.nFGears = src.nFGears;
    pt::copyRatios(dst.iFGear, src.iFGear, src.nFGears);
    dst.nBGears = src.nBGears;
    pt::copyRatios(dst.iBGear, src.iBGear, src.nBGears);
}

void copyMachineCfg(tPTControl_MachineCfg &dst, const tPTMotor_CfgIF &src)
{
    dst.Level = src.Level;
    dst.Ratio = src.Ratio;
    dst.MotTrqMap = src.MotTrqMap;
    dst.rotv_Mot_max = src.rotv_Mot_max;
    dst.GenTrqMap = src.GenTrqMap;
    dst.rotv_Gen_max = src.rotv_Gen_max;
}

// The configuration the kind receives, gathered from the slots created before the control.
void fillCfg(tPTControl_CfgIF &cfg)
{
    const tPowerTrain_Priv &p = powerTrain;
    cfg.PTKind = p.PowerTrain.CfgIF.PTKind;
    cfg.nWheels = p.PowerTrain.CfgIF.nWheels;
    cfg.WheelRadius = p.PowerTrain.CfgIF.WheelRadius;
    cfg.Aero_Frcx = p.PowerTrain.CfgIF.Aero_Frcx;
    cfg.ClKind = p.PTClutch.CfgIF.ClKind;
    // Bounded here because the machine records have eight entries. The loops in declQuants and
    // copyInputs use this count without checking it again.
    cfg.nMotor = std::clamp(p.PTMotorCU.CfgIF.nMotor, 0, 8);
    cfg.nGearBoxM = std::clamp(p.PTTransmCU.CfgIF.nGearBoxM, 0, 8);
    cfg.DL_iDiff_mean = p.PTDriveLine.CfgIF.iDiff_mean;
    // All eight positions are taken over, whatever the number of motors or wheels.
    for (int i = 0; i < 8; i++)
        cfg.DriveSource[i].Pos = p.PTDriveLine.CfgIF.ds[i].Pos;
    cfg.BattLV = p.PTPowerSupply.CfgIF.BattLV;
    cfg.BattHV = p.PTPowerSupply.CfgIF.BattHV;
    const tPTEngine_CfgIF &e = p.PTEngine.CfgIF;
    cfg.Engine.Fuel_l2kWh = p.PTEngine.Fuel_l2kWh;
    cfg.Engine.rotv_max = e.rotv_max;
    cfg.Engine.rotv_idle = e.rotv_idle;
    cfg.Engine.rotv_opt = e.rotv_opt;
    // The engine curves are passed as pointers, so the control evaluates the engine slot's own
    // maps and they must stay alive as long as the control uses them.
    cfg.Engine.TrqFull = e.TrqFull;
    cfg.Engine.TrqDrag = e.TrqDrag;
    cfg.Engine.TrqOpt = e.TrqOpt;
    // Entry 0 of PTMotor is the starter-generator, so the drive machines are shifted by one:
    // Motor[0] comes from PTMotor[1] and Motor[7] from PTMotor[8].
    copyMachineCfg(cfg.ISG, p.PTMotor[0].CfgIF);
    for (int i = 0; i < 8; i++)
        copyMachineCfg(cfg.Motor[i], p.PTMotor[i + 1].CfgIF);
    copyGearBoxCfg(cfg.GearBox, p.PTGearBox.CfgIF);
    for (int j = 0; j < cfg.nGearBoxM; j++)
        copyGearBoxCfg(cfg.GearBoxM[j], p.PTGearBoxM[j].CfgIF);
}

// The quantities are bound to the fields of the target record itself. With the access point
// DVA_PTC, an outside value is applied in PTControl_Calc after the kind has written its own.
void declMachineOut(const char *prefix, tPTControl_MachineOut &m)
{
    // The prefix goes through "%s" so that it is never read as a format string itself.
    tDDefPrefix *p = DDefaultCreate("%s", prefix);
    DDefMeaning("load the powertrain control asks of the electric machine, -1..1");
    DDefDouble(p, "Load", "", &m.Load, DVA_PTC);
    DDefMeaning("torque the powertrain control asks of the electric machine");
    DDefDouble(p, "Trq_trg", "Nm", &m.Trq_trg, DVA_PTC);
    DDefMeaning("speed the powertrain control asks of the electric machine");
    DDefDouble(p, "rotv_trg", "rad/s", &m.rotv_trg, DVA_PTC);
    DDefaultDelete(p);
}

// With main false the second shaft, the second clutch and the variable ratio get no quantities.
// Their fields still exist, and initGearBoxOut presets them all the same.
void declGearBoxOut(const char *prefix, tPTControl_GBOut &g, bool main)
{
    tDDefPrefix *p = DDefaultCreate("%s", prefix);
    DDefMeaning("gear the transmission control asks of the gearbox");
    DDefInt(p, "GearNoTrg", "", &g.GearNoTrg, DVA_PTC);
    if (main) {
        DDefMeaning("gear the transmission control asks of a dual-clutch gearbox's other shaft");
        DDefInt(p, "GearNoTrg_dis", "", &g.GearNoTrg_dis, DVA_PTC);
        DDefMeaning("ratio the transmission control asks of a continuously variable gearbox");
        DDefDouble(p, "i_trg", "", &g.i_trg, DVA_PTC);
    }
    DDefMeaning("output torque the transmission control asks of the gearbox");
    DDefDouble(p, "Trq_out_trg", "Nm", &g.Trq_out_trg, DVA_PTC);
    DDefMeaning("input speed the transmission control asks of the gearbox");
    DDefDouble(p, "rotv_in_trg", "rad/s", &g.rotv_in_trg, DVA_PTC);
    DDefMeaning("position the transmission control asks of the gearbox's clutch, 0..1");
    DDefDouble(p, "Clutch.Pos", "", &g.Clutch.Pos, DVA_PTC);
    DDefMeaning("output torque the transmission control asks of the gearbox's clutch");
    DDefDouble(p, "Clutch.Trq_out_trg", "Nm", &g.Clutch.Trq_out_trg, DVA_PTC);
    DDefMeaning("output speed the transmission control asks of the gearbox's clutch");
    DDefDouble(p, "Clutch.rotv_out_trg", "rad/s", &g.Clutch.rotv_out_trg, DVA_PTC);
    if (main) {
        DDefMeaning("position the transmission control asks of a dual-clutch gearbox's other clutch");
        DDefDouble(p, "Clutch_dis.Pos", "", &g.Clutch_dis.Pos, DVA_PTC);
        DDefMeaning("output torque the transmission control asks of the other clutch");
        DDefDouble(p, "Clutch_dis.Trq_out_trg", "Nm", &g.Clutch_dis.Trq_out_trg, DVA_PTC);
        DDefMeaning("output speed the transmission control asks of the other clutch");
        DDefDouble(p, "Clutch_dis.rotv_out_trg", "rad/s", &g.Clutch_dis.rotv_out_trg, DVA_PTC);
    }
    DDefaultDelete(p);
}

// Needs the finished configuration, since only the configured motors and motor gearboxes are
// declared.
void declQuants(tPTControl_IF &IF, const tPTControl_CfgIF &cfg)
{
    DDefMeaning("operating strategy of a hybrid powertrain's control, -1 none");
    // Thirteen states from -1 cover -1 to 11: the twelve of StrategyMode_trg, which start at 0,
    // plus "none".
    DDefStates(DDefInt(nullptr, "PT.Control.StrategyMode", "", &IF.StrategyMode, DVA_None), 13, -1);
    tDDefPrefix *p = DDefaultCreate("PT.Control.Engine.");
    DDefMeaning("1 while the powertrain control lets the engine's idle speed control act");
    DDefInt(p, "set_ISC", "", &IF.EngineOut.set_ISC, DVA_PTC);
    DDefMeaning("1 while the powertrain control cuts the engine's fuel");
    DDefInt(p, "FuelCutOff", "", &IF.EngineOut.FuelCutOff, DVA_PTC);
    DDefMeaning("load the powertrain control asks of the engine, 0..1");
    DDefDouble(p, "Load", "", &IF.EngineOut.Load, DVA_PTC);
    DDefMeaning("torque the powertrain control asks of the engine");
    DDefDouble(p, "Trq_trg", "Nm", &IF.EngineOut.Trq_trg, DVA_PTC);
    DDefMeaning("speed the powertrain control asks of the engine");
    DDefDouble(p, "rotv_trg", "rad/s", &IF.EngineOut.rotv_trg, DVA_PTC);
    DDefaultDelete(p);
    declMachineOut("PT.Control.ISG.", IF.ISGOut);
    char name[64];
    // The first motor carries no number: three motors give PT.Control.Motor., PT.Control.Motor1.
    // and PT.Control.Motor2. The motor gearboxes below follow the same scheme.
    for (int i = 0; i < cfg.nMotor; i++) {
        if (i == 0)
            snprintf(name, sizeof name, "PT.Control.Motor.");
        else
            snprintf(name, sizeof name, "PT.Control.Motor%d.", i);
        declMachineOut(name, IF.MotorOut[i]);
    }
    p = DDefaultCreate("PT.Control.Clutch.");
    DDefMeaning("position the powertrain control asks of the clutch, 0..1");
    DDefDouble(p, "Pos", "", &IF.ClutchOut.Pos, DVA_PTC);
    DDefMeaning("output torque the powertrain control asks of the clutch");
    DDefDouble(p, "Trq_out_trg", "Nm", &IF.ClutchOut.Trq_out_trg, DVA_PTC);
    DDefMeaning("output speed the powertrain control asks of the clutch");
    DDefDouble(p, "rotv_out_trg", "rad/s", &IF.ClutchOut.rotv_out_trg, DVA_PTC);
    DDefaultDelete(p);
    declGearBoxOut("PT.Control.GB.", IF.GearBoxOut, true);
    for (int j = 0; j < cfg.nGearBoxM; j++) {
        if (j == 0)
            snprintf(name, sizeof name, "PT.Control.GB_M.");
        else
            snprintf(name, sizeof name, "PT.Control.GB_M%d.", j);
        declGearBoxOut(name, IF.GearBoxM_Out[j], false);
    }
    DDefMeaning("power the powertrain control asks of the converter from high to low voltage");
    DDefDouble(nullptr, "PT.Control.PwrSupply.Pwr_HV1toLV_trg", "W", &IF.PwrSupplyOut.Pwr_HV1toLV_trg, DVA_PTC);
}

void initGearBoxOut(tPTControl_GBOut &g)
{
    g.GearNoTrg = g.GearNoTrg_dis = PT_NOTSET;
    g.i_trg = g.rotv_in_trg = g.Trq_out_trg = PT_NOTSET;
    for (tPTControl_ClutchOut *c : {&g.Clutch, &g.Clutch_dis})
        c->Pos = c->rotv_out_trg = c->Trq_out_trg = PT_NOTSET;
}

// Loads start at 0, a real demand for nothing, whereas torque, speed, gear and position targets
// start as not set. A new target field needs a preset here too, or its start value would pass for
// a demand.
void initTargets(tPTControl_IF &IF)
{
    IF.EngineOut.Load = 0;
    IF.EngineOut.FuelCutOff = PT_NOTSET;
    IF.EngineOut.Trq_trg = IF.EngineOut.rotv_trg = PT_NOTSET;
    auto initMachine = [](tPTControl_MachineOut &m) {
        m.Load = 0;
        m.Trq_trg = m.rotv_trg = PT_NOTSET;
    };
    initMachine(IF.ISGOut);
    // Presets the whole array, including entries beyond the configured number of motors.
    for (tPTControl_MachineOut &m : IF.MotorOut)
        initMachine(m);
    IF.ClutchOut.Pos = IF.ClutchOut.rotv_out_trg = IF.ClutchOut.Trq_out_trg = PT_NOTSET;
    initGearBoxOut(IF.GearBoxOut);
    for (tPTControl_GBOut &g : IF.GearBoxM_Out)
        initGearBoxOut(g);
    IF.PwrSupplyOut.Pwr_HV1toLV_trg = PT_NOTSET;
    IF.StrategyMode = -1;
}

// States come from the motor unit's input record, torque limits from its output record. Rewriting
// the limits on each call also undoes any narrowing by Calc_BattPwr2MaxTrq, which can only tighten
// them.
void copyMachineIn(tPTControl_MachineIn &dst, const tPTMotorCU_MachineIn &in, const tPTMotorCU_MachineOut &out)
{
    dst.rotv = in.rotv;
    dst.Trq = in.Trq;
    dst.PwrElec = in.PwrElec;
    dst.TrqMot_max = out.TrqMot_max;
    dst.TrqGen_max = out.TrqGen_max;
}

// Leaves Pos alone, because the position is an output of the transmission unit. The callers fill
// it from the output record.
void copyClutchIn(tPTControl_ClutchIn &dst, const tPTTransmCU_ClutchIn &src)
{
    dst.rotv_in = src.rotv_in;
    dst.rotv_out = src.rotv_out;
    dst.Trq_in = src.Trq_in;
    dst.Trq_out = src.Trq_out;
    dst.i_TrqIn2Out = src.i_TrqIn2Out;
}

void copyGearBoxIn(tPTControl_GBIn &dst, const tPTTransmCU_GBIn &in, const tPTTransmCU_GBOut &out, bool driveSrc)
{
    dst.GearNo = in.GearNo;
    dst.GearNo_dis = in.GearNo_dis;
    dst.i = in.i;
    dst.rotv_in = in.rotv_in;
    dst.rotv_out = in.rotv_out;
    dst.Trq_in = in.Trq_in;
    dst.Trq_out = in.Trq_out;
    copyClutchIn(dst.Clutch, in.Clutch);
    copyClutchIn(dst.Clutch_dis, in.Clutch_dis);
    dst.Clutch.Pos = out.Clutch.Pos;
    dst.Clutch_dis.Pos = out.Clutch_dis.Pos;
    // Without driveSrc the target keeps its previous value; it is not set to PT_NOTSET.
    if (driveSrc)
        dst.Trq_DriveSrc_trg = out.Trq_DriveSrc_trg;
}

// Seven neighbouring arguments share the type double, so the compiler can't notice two swapped
// values. Keep the calls in exactly this order.
void copyBattIn(tPTControl_BattIn &dst, double soc, double soh, double current, double aoc, double temp, double energy,
                double pwrMax)
{
    dst.SOC = soc;
    dst.SOH = soh;
    dst.Current = current;
    dst.AOC = aoc;
    dst.Temp = temp;
    dst.Energy = energy;
    dst.Pwr_max = pwrMax;
}

// Everything the control kind reads, from the powertrain interface and the component records.
void copyInputs(tPTControl_IF &IF)
{
    const tPowerTrain &P = PowerTrain;
    const tPowerTrain_IF &ptIF = P.PowerTrain_IF;
    pt::copyDriverCommands(IF, ptIF);
    IF.GearNoTrg = ptIF.GearNoTrg;
    IF.Velocity = ptIF.Velocity;

    const tPTEngineCU_IF &ecu = P.EngineCU_IF;
    IF.ECU_Status = ecu.Status;
    IF.EngineIn.Engine_on = ecu.Engine_on;
    IF.EngineIn.rotv = ecu.rotv;
    IF.EngineIn.Trq = ecu.Trq;
    IF.EngineIn.TrqDrag = ecu.TrqDrag;
    IF.EngineIn.TrqFull = ecu.TrqFull;
    IF.EngineIn.TrqOpt = ecu.TrqOpt;
    IF.EngineIn.FuelFlow = ecu.FuelFlow;

    const tPTMotorCU_IF &mcu = P.MotorCU_IF;
    // Without a configuration both counts are 0, so the loops below copy nothing and the fixed
    // components are still refreshed.
    const int nMotor = IF.CfgIF != nullptr ? IF.CfgIF->nMotor : 0;
    const int nGearBoxM = IF.CfgIF != nullptr ? IF.CfgIF->nGearBoxM : 0;
    IF.MCU_Status = mcu.Status;
    copyMachineIn(IF.ISGIn, mcu.ISGIn, mcu.ISGOut);
    for (int i = 0; i < nMotor; i++)
        copyMachineIn(IF.MotorIn[i], mcu.MotorIn[i], mcu.MotorOut[i]);

    const tPTTransmCU_IF &tcu = P.TransmCU_IF;
    IF.TCU_Status = tcu.Status;
    IF.ClutchIn.Pos = tcu.ClutchOut.Pos;
    copyClutchIn(IF.ClutchIn, tcu.ClutchIn);
    copyGearBoxIn(IF.GearBoxIn, tcu.GearBoxIn, tcu.GearBoxOut, true);
    // A motor gearbox takes a drive source torque target only if a motor with the same index
    // exists. With one motor and two motor gearboxes, entry 0 gets the target and entry 1 doesn't.
    for (int j = 0; j < nGearBoxM; j++)
        copyGearBoxIn(IF.GearBoxM_In[j], tcu.GearBoxM_In[j], tcu.GearBoxM_Out[j], j < nMotor);

    const tPTBatteryCU_IF &bcu = P.BatteryCU_IF;
    IF.BCU_Status = bcu.Status;
    // State of charge and state of health stand at the top level of the battery unit's record, the
    // other values in its part for the single battery.
    copyBattIn(IF.BattLVIn, bcu.SOC_LV, bcu.SOH_LV, bcu.BattLV.Current, bcu.BattLV.AOC, bcu.BattLV.Temp,
               bcu.BattLV.Energy, bcu.BattLV.Pwr_max);
    copyBattIn(IF.BattHVIn, bcu.SOC_HV, bcu.SOH_HV, bcu.BattHV.Current, bcu.BattHV.AOC, bcu.BattHV.Temp,
               bcu.BattHV.Energy, bcu.BattHV.Pwr_max);

    const tPTPowerSupply_IF &ps = P.PowerSupply_IF;
    auto &in = IF.PwrSupplyIn;
    in.Pwr_LV = ps.Pwr_LV;
    in.Pwr_HV1 = ps.Pwr_HV1;
    in.Pwr_HV2 = ps.Pwr_HV2;
    in.Voltage_LV = ps.Voltage_LV;
    in.Voltage_HV1 = ps.Voltage_HV1;
    in.Voltage_HV2 = ps.Voltage_HV2;
    in.Pwr_HV1toLV = ps.Pwr_HV1toLV;
    in.Pwr_HV1toHV2 = ps.Pwr_HV1toHV2;
    in.Pwr_HV1toLV_max = ps.Pwr_HV1toLV_max;
    in.Pwr_HV1toHV2_max = ps.Pwr_HV1toHV2_max;
    in.Eta_HV1toLV = ps.Eta_HV1toLV;
    in.Eta_HV1toHV2 = ps.Eta_HV1toHV2;

    // Limited here because fillCfg takes the wheel count over unbounded, unlike the motor count.
    // The same count governs the drive source targets, of which generic_Calc reads entry 0.
    const int nWheels = IF.CfgIF != nullptr ? std::clamp(IF.CfgIF->nWheels, 0, 8) : 0;
    for (int i = 0; i < nWheels; i++) {
        IF.WheelIn[i].Trq_BrakeReg_trg = ptIF.WheelIn[i].Trq_BrakeReg_trg;
        IF.DriveSrcIn[i].Trq_trg = ptIF.DriveSrcIn[i].Trq_trg;
    }
}

// ---- kind Generic ----------------------------------------------------------------------------

double limitTrq(double trq, const tPTControl_IF &IF)
{
    // Example with drag torque -40 and full torque 200: a request of -80 becomes -40 and one of
    // 250 becomes 200. PT_NOTSET must not get here, as -99999 would turn into the drag torque and
    // pass for a real demand.
    if (trq < IF.EngineIn.TrqDrag)
        return IF.EngineIn.TrqDrag;
    return std::min(trq, IF.EngineIn.TrqFull);
}

// Clears both ways of asking for torque, the load and the torque target, together with the idle
// speed control. FuelCutOff and the speed target stay as they are.
void engineOff(tPTControl_IF &IF)
{
    IF.EngineOut.set_ISC = 0;
    IF.EngineOut.Load = 0;
    IF.EngineOut.Trq_trg = PT_NOTSET;
}

// Returns null on failure. On success it has also written StartEngineWithSST and Velocity_max back
// into the configuration it was given.
void *generic_New(tInfos *inf, tPTControl_CfgIF *cfg, const char *kindKey)
{
    int version = 0;
    const char *kind = SimCore_GetKindInfo(inf, ModelClass_PTControl, kindKey, 0, 1, &version);
    if (kind == nullptr)
        return nullptr;
    std::string msgPrefix = std::string(kSpec.prefix) + " " + kind;
    if (cfg->PTKind != PTKind_Generic) {
        LogErrF(EC_Init, "%s: supports only Generic powertrain", msgPrefix.c_str());
        return nullptr;
    }
    // The nothrow form turns a lack of memory into a null that is tested, so this allocation
    // throws no exception.
    auto *g = new (std::nothrow) tPTControl_Generic{};
    if (g == nullptr)
        return nullptr;
    g->GBKind = cfg->GearBox.GBKind;
    g->GasInterpret_Active = iGetIntOpt(inf, "PowerTrain.Control.GasInterpret.Active", 0);

    // Filled before PTControlOSM_New is called, which receives only inf as argument.
    tPTControlOSM_CfgIF &osm = ptControl.OSM_CfgIF;
    osm.GBKind = g->GBKind;
    osm.StartEngineWithSST = iGetIntOpt(inf, "PowerTrain.Control.StartEngineWithSST", 0);
    // Enables every function from Absent to Drive by number, so an enumerator inserted between
    // them is enabled as well.
    for (int f = OSMFunc_Absent; f <= OSMFunc_Drive; f++)
        osm.Func_used[f] = 1;

    // Each step runs only if the one before succeeded. On failure just the instance is freed here;
    // what the earlier steps set up in ptControl is released by PTControl_Delete, which
    // PTControl_New calls when the slot can't be created.
    bool ok = PTControlOSM_New(inf) == 0;
    if (ok && g->GasInterpret_Active)
        ok = GasInterpret_New(&ptControl.GasInterpret, inf, "PowerTrain.Control.", msgPrefix.c_str(), cfg) == 0;
    if (ok)
        ok = Consump_New(&ptControl.Consump, inf, "PowerTrain.Control.", msgPrefix.c_str(), cfg, 1, 0) == 0;
    if (!ok) {
        delete g;
        return nullptr;
    }
    cfg->StartEngineWithSST = osm.StartEngineWithSST;
    cfg->Velocity_max = Calc_Velocity_max(cfg);
    return g;
}

// Both bookkeeping calls come first and therefore see the strategy mode and operation state left
// by the previous cycle. The switch then fills the targets for the function chosen by the state
// machine: a result of 1 means done, 0 still busy and -1 failed.
int generic_Calc(tPTControl_Generic *g, tPTControl_IF *IF, double dt)
{
    Consump_Calc(&ptControl.Consump, IF, dt);
    Calc_PwrExploited(IF, dt);
    // On an error the targets and FuncReturn keep their values from the previous cycle.
    if (PTControlOSM_Calc(dt) < 0)
        return -1;

    int result = 0;
    switch (ptControl.OSM_IF.OSMFunc) {
    case OSMFunc_Absent:
    case OSMFunc_PowerOff:
    case OSMFunc_PowerAcc:
    case OSMFunc_PowerOn:
        // Of these four functions only PowerOn switches the ignition on. Start, SkipStart and
        // Drive don't touch it, so it stays as it was.
        IF->Ignition = ptControl.OSM_IF.OSMFunc == OSMFunc_PowerOn;
        engineOff(*IF);
        IF->ISGOut.Load = 0;
        IF->ISGOut.Trq_trg = PT_NOTSET;
        IF->StrategyMode = -1;
        result = 1;
        break;
    case OSMFunc_Start:
        // The starter gets full load in each cycle until the engine reports that it runs. Only
        // then is the load taken away and the start reported as done.
        if (!IF->EngineIn.Engine_on) {
            IF->ISGOut.Load = 1;
            result = 0;
            break;
        }
        IF->StrategyMode = SMode_EngDrive;
        IF->ISGOut.Load = 0;
        IF->EngineOut.set_ISC = 1;
        // Torque target and load exclude each other: one carries the demand, the other is
        // PT_NOTSET. Here the demand is zero in either form, with the idle speed control holding
        // the engine.
        if (g->GasInterpret_Active) {
            IF->EngineOut.Trq_trg = 0;
            IF->EngineOut.Load = PT_NOTSET;
        } else {
            IF->EngineOut.Load = 0;
            IF->EngineOut.Trq_trg = PT_NOTSET;
        }
        result = 1;
        break;
    case OSMFunc_SkipStart:
        IF->ISGOut.Load = 0;
        result = 1;
        break;
    case OSMFunc_Drive:
        // An engine that no longer runs ends Drive with -1, after its demands have been cleared.
        if (!IF->EngineIn.Engine_on) {
            engineOff(*IF);
            result = -1;
            break;
        }
        // Order of precedence: the transmission unit's torque target, then that of the first drive
        // source, then the interpreted pedal, and last the plain pedal position as load. With
        // targets of 120 Nm from the transmission and 90 Nm from the drive source, 120 Nm is
        // limited and used.
        if (IF->GearBoxIn.Trq_DriveSrc_trg != PT_NOTSET || IF->DriveSrcIn[0].Trq_trg != PT_NOTSET) {
            double trq = IF->GearBoxIn.Trq_DriveSrc_trg != PT_NOTSET ? IF->GearBoxIn.Trq_DriveSrc_trg
                                                                     : IF->DriveSrcIn[0].Trq_trg;
            IF->EngineOut.Load = PT_NOTSET;
            IF->EngineOut.Trq_trg = limitTrq(trq, *IF);
        } else if (g->GasInterpret_Active) {
            GasInterpret_Calc(&ptControl.GasInterpret, IF);
            double trq = ptControl.GasInterpret.Trq_trg;
            // The unset value is passed on as it is, since limitTrq would make a torque of it.
            IF->EngineOut.Trq_trg = trq == PT_NOTSET ? trq : limitTrq(trq, *IF);
            IF->EngineOut.Load = PT_NOTSET;
        } else {
            IF->EngineOut.Load = IF->Gas;
            IF->EngineOut.Trq_trg = PT_NOTSET;
        }
        result = 0;
        break;
    default: break;
    }
    // Handed back through the record shared with the state machine, which is called again in the
    // next cycle.
    ptControl.OSM_IF.FuncReturn = result;

    // Runs for every function, even after a failed Drive, so gear and clutch demands are passed on
    // with the engine off too.
    switch (g->GBKind) {
    case PTGBKind_Manual:
        IF->GearBoxOut.GearNoTrg = IF->GearNoTrg;
        IF->ClutchOut.Pos = IF->Clutch;
        break;
    case PTGBKind_AutoWithManual:
        // The driver's gear counts only with SelectorCtrl 2 while driving. Otherwise the target is
        // reset to PT_NOTSET, so an earlier manual gear doesn't linger.
        IF->GearBoxOut.GearNoTrg =
            IF->SelectorCtrl == 2 && IF->OperationState == OperState_Drive ? IF->GearNoTrg : PT_NOTSET;
        break;
    default: IF->GearBoxOut.GearNoTrg = PT_NOTSET; break;
    }
    return result;
}

// Frees the instance alone. The pedal interpretation and the state machine belong to ptControl and
// are released by ptControl_Delete.
void generic_Delete(tPTControl_Generic *g)
{
    delete g;
}

} // namespace

extern "C" {

// Steps through the engine speeds in the highest gear and returns the first vehicle speed at which
// full-load power no longer exceeds aerodynamic drag power. Example: 600 rad/s, radius 0.3 m, gear
// ratio 1 and final ratio 4 give 45 m/s; with Aero_Frcx 0.4 the drag takes 36450 W, so 60 Nm
// (36000 W) ends the search there. Missing data gives -1.
double Calc_Velocity_max(const tPTControl_CfgIF *cfg)
{
    const tLinMap *full = cfg->Engine.TrqFull;
    if (full == nullptr || cfg->Aero_Frcx <= 1e-6 || cfg->DL_iDiff_mean <= 1e-6 || cfg->WheelRadius <= 1e-6)
        return -1;
    // The ratio table is indexed by gear number, so the gear count is also the index of the
    // highest gear. A ratio of practically zero is replaced by 1 to keep the division below valid.
    int top = std::clamp(cfg->GearBox.nFGears, 0, PT_MAX_GEARS);
    double i = cfg->GearBox.iFGear[top];
    if (i <= 1e-6)
        i = 1;
    double lo = cfg->Engine.rotv_idle, hi = cfg->Engine.rotv_max;
    double v = 0;
    for (int k = 0; k < 500; k++) {
        // Dividing by 499 makes the 500 points include both ends: k = 0 is idle speed and k = 499
        // is the maximum speed.
        double w = lo + k * (hi - lo) / 499;
        v = w * cfg->WheelRadius / i / cfg->DL_iDiff_mean;
        double surplus = w * LMEval(full, w) - cfg->Aero_Frcx * v * v * v;
        if (surplus <= 0)
            return v;
    }
    // Reached when power is still left at maximum engine speed; the result is then limited by the
    // gearing.
    return v;
}

int PTControl_New(tInfos *vehicleInf)
{
    tPTControl_IF &IF = PowerTrain.PTControl_IF;
    tPTControl_CfgIF &cfg = powerTrain.PTControl.CfgIF;
    if (pt::createSlot(kSpec, vehicleInf, powerTrain.PTControl.Kind, powerTrain.PTControl.Inst, cfg, IF.CfgIF,
                       fillCfg) < 0) {
        // Clears up after a partial creation, including whatever generic_New had already set up in
        // ptControl.
        PTControl_Delete();
        return -1;
    }
    declQuants(IF, cfg);
    initTargets(IF);
    return 0;
}

int PTControl_Calc(double dt)
{
    // A failure of the kind doesn't cut the cycle short: the states are still published, plug-ins
    // and outside writes still run, and the error is returned at the end.
    tPTControl_IF &IF = PowerTrain.PTControl_IF;
    copyInputs(IF);
    int rv = pt::calcSlot(powerTrain.PTControl.Kind, powerTrain.PTControl.Inst, &IF, dt);
    tPowerTrain_IF &out = PowerTrain.PowerTrain_IF;
    out.Ignition = IF.Ignition;
    // A state imposed from outside must not be overwritten by the one the control holds. The error
    // code below is passed on in either case.
    if (!pt::operationStateFromOutside)
        out.OperationState = IF.OperationState;
    out.OperationError = IF.OperationError;
    const int nWheels = IF.CfgIF != nullptr ? std::clamp(IF.CfgIF->nWheels, 0, 8) : 0;
    for (int i = 0; i < nWheels; i++) {
        out.WheelOut[i].Trq_BrakeReg = IF.WheelOut[i].Trq_BrakeReg;
        out.WheelOut[i].Trq_BrakeReg_max = IF.WheelOut[i].Trq_BrakeReg_max;
    }
    // This order lets a plug-in act before the outside writes are applied and another one after
    // them. All of it comes after the kind's step, which would otherwise overwrite the values.
    Plugins_CalcBefore(DVA_PTC, dt);
    DVA_HandleWriteAccess(DVA_PTC);
    Plugins_CalcAfter(DVA_PTC, dt);
    return rv;
}

void PTControl_Delete(void)
{
    pt::deleteSlot(powerTrain.PTControl.Kind, powerTrain.PTControl.Inst);
    ptControl_Delete();
}

int PTControl_GetCfgOutIF(tInfos *inf, tPTControl_CfgIF *cfg, const char *)
{
    // Collects errors logged while the parameters are read, so a faulty entry leads to -1 although
    // the getters themselves return plain values.
    const LogErrorScope scope;
    cfg->StartEngineWithSST = iGetIntOpt(inf, "PowerTrain.Control.StartEngineWithSST", 0);
    // The parameter is a whole number in km/h, converted to m/s: the default 260 gives 72.2 m/s.
    // Here the speed is read, whereas generic_New calculates it.
    cfg->Velocity_max = iGetIntOpt(inf, "PowerTrain.Control.Velocity_max", 260) / 3.6;
    return scope.failed() ? -1 : 0;
}

int PTControl_Register_Generic(void)
{
    // Name and version have to fit the default "Generic 1" in kSpec, or a vehicle that names no
    // kind would not find this one. pt::onInstance adapts the functions that take a typed instance
    // to the slot's common signature.
    return pt::registerKind(ModelClass_PTControl, "Generic", 1, 1, generic_New, pt::onInstance<generic_Calc>,
                            pt::onInstance<generic_Delete>, nullptr, PTOp_Slot8);
}

} // extern "C"
