// PTOpenXWDQuants.cpp — the quantities of the OpenXWD kind: the drivetrain inertia at each wheel,
// the components of the arrangement, and for the full model the frame's names bound to the model's
// record, writable from outside while no model writes them (DVA mode).
#include "XWDPriv.h"

#include "DataDict.h"
#include "PowerFlowRecord.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cstdio>
#include <string>

namespace pt::xwd {

namespace {

// Declarations below one prefix at one write point.
class Decl {
public:
    Decl(const std::string &prefix, int point) : p(DDefaultCreate("%s", prefix.c_str())), point(point) {}
    ~Decl() { DDefaultDelete(p); }
    Decl(const Decl &) = delete;
    Decl &operator=(const Decl &) = delete;

    void dbl(const char *name, const char *unit, double &v, const std::string &meaning)
    {
        DDefMeaning(meaning.c_str());
        DDefDouble4(p, name, unit, &v, point);
    }
    void dbl(const std::string &name, const char *unit, double &v, const std::string &meaning)
    {
        dbl(name.c_str(), unit, v, meaning);
    }
    void integer(const char *name, int &v, const char *meaning)
    {
        DDefMeaning(meaning);
        DDefInt(p, name, "", &v, point);
    }

    tDDefPrefix *const p;
    const int point;
};

// "<name>" for index 0, "<name><i>" from 1 on, then a point.
std::string numbered(const char *name, int i)
{
    return i == 0 ? std::string(name) + "." : name + std::to_string(i) + ".";
}

void machine(const std::string &prefix, int point, int nWheels, tPTXWD_MachineOut &m)
{
    Decl q(prefix, point);
    q.dbl("rotv", "rad/s", m.rotv, "speed of the electric machine");
    q.dbl("Trq", "Nm", m.Trq, "torque of the electric machine");
    q.dbl("PwrElec", "W", m.PwrElec, "electric power the machine takes (negative while generating)");
    for (int w = 0; w < nWheels; w++)
        q.dbl(std::string("i_M2W") + Vehicle_TireNo_Str(w), "", m.i_M2W[w],
              "ratio from the electric machine to the wheel (i_M2WFL, ...; 0 when it does not drive it)");
}

void gearBox(Decl &q, tPTXWD_GearBoxOut &g)
{
    q.dbl("i", "", g.i, "ratio of the gear engaged (input speed per output speed)");
    q.dbl("Trq_in", "Nm", g.Trq_in, "input torque of the gearbox");
    q.dbl("Trq_out", "Nm", g.Trq_out, "output torque of the gearbox");
    q.dbl("rotv_in", "rad/s", g.rotv_in, "speed of the gearbox's input shaft");
    q.dbl("rotv_out", "rad/s", g.rotv_out, "speed of the gearbox's output shaft");
    q.dbl("Clutch.Trq_in", "Nm", g.Clutch.Trq_in, "input torque of the gearbox's clutch");
    q.dbl("Clutch.Trq_out", "Nm", g.Clutch.Trq_out, "output torque of the gearbox's clutch");
    q.dbl("Clutch.rotv_in", "rad/s", g.Clutch.rotv_in, "input speed of the gearbox's clutch");
    q.dbl("Clutch.rotv_out", "rad/s", g.Clutch.rotv_out, "output speed of the gearbox's clutch");
    q.dbl("Clutch.i_TrqIn2Out", "", g.Clutch.i_TrqIn2Out, "torque ratio output to input of the gearbox's clutch");
}

void battery(const char *prefix, int point, tPTXWD_BattOut &b)
{
    Decl q(prefix, point);
    q.dbl("Current", "A", b.Current, "current of the battery, positive discharging");
    q.dbl("AOC", "Ah", b.AOC, "charge left in the battery");
    q.dbl("Energy", "kWh", b.Energy, "energy left in the battery");
    q.dbl("Temp", "K", b.Temp, "temperature of the battery");
    q.dbl("Pwr_max", "W", b.Pwr_max, "largest power the battery gives now");
}

void fullModel(OpenXWD &x)
{
    tPowerTrainXWD_IF &m = x.IF;
    const int point = x.DVA ? DVA_VC : DVA_None;
    if (x.hasECU) {
        EngineCU_DeclQuants();
    } else {
        Decl q("PT.ECU.", point);
        q.integer("Status", m.ECU_Status, "status of the engine control unit, 0 ready");
        // The unit shows the low byte of the model's int (the program runs on little-endian hosts).
        DDefMeaning("1 while the engine runs");
        DDefStates(DDefChar(q.p, "Engine_on", "", reinterpret_cast<signed char *>(&m.EngineOut.EngineOn), point), 2, 0);
        q.dbl("TrqDrag", "Nm", m.EngineOut.TrqDrag, "drag torque of the engine at its present speed");
        q.dbl("TrqFull", "Nm", m.EngineOut.TrqFull, "full-load torque of the engine at its present speed");
        q.dbl("TrqOpt", "Nm", m.EngineOut.TrqOpt, "torque of least consumption at the engine's present speed");
    }
    {
        Decl q("PT.Engine.", point);
        q.dbl("Trq", "Nm", m.EngineOut.Trq, "engine torque");
        q.dbl("FuelFlow", "l/s", m.EngineOut.FuelFlow, "fuel flow of the engine");
    }
    if (!x.hasMCU) {
        Decl q("PT.MCU.", point);
        q.integer("Status", m.MCU_Status, "status of the motor control unit, 0 ready");
        q.dbl("ISG.TrqMot_max", "Nm", m.ISGOut.TrqMot_max,
              "largest motor torque of the electric machine at its present speed");
        q.dbl("ISG.TrqGen_max", "Nm", m.ISGOut.TrqGen_max,
              "largest generator torque of the electric machine at its present speed (negative)");
        for (int i = 0; i < x.nMotor; i++) {
            Decl qm("PT.MCU." + numbered("Motor", i), point);
            qm.dbl("TrqMot_max", "Nm", m.MotorOut[i].TrqMot_max,
                   "largest motor torque of the motor at its present speed");
            qm.dbl("TrqGen_max", "Nm", m.MotorOut[i].TrqGen_max,
                   "largest generator torque of the motor at its present speed (negative)");
        }
    }
    machine("PT.MotorISG.", point, x.nWheels, m.ISGOut);
    for (int i = 0; i < x.nMotor; i++)
        machine("PT." + numbered("Motor", i), point, x.nWheels, m.MotorOut[i]);
    if (!x.hasTCU) {
        Decl q("PT.TCU.", point);
        q.integer("Status", m.TCU_Status, "status of the transmission control unit, 0 ready");
        q.dbl("Clutch.Pos", "", m.ClutchOut.Pos, "clutch position the transmission control asks for, 0..1");
        q.dbl("GB.Clutch.Pos", "", m.GearBoxOut.Clutch.Pos,
              "position of the gearbox's clutch the transmission control asks for");
        q.dbl("GB.Trq_DriveSrc_trg", "Nm", m.GearBoxOut.Trq_DriveSrc_trg,
              "drive-source torque the transmission control asks for while it shifts");
    }
    {
        Decl q("PT.Clutch.", point);
        q.dbl("Trq_in", "Nm", m.ClutchOut.Trq_in, "input (engine side) torque of the clutch");
        q.dbl("Trq_out", "Nm", m.ClutchOut.Trq_out, "output (gearbox side) torque of the clutch");
        q.dbl("rotv_in", "rad/s", m.ClutchOut.rotv_in, "speed of the clutch's input side");
        q.dbl("rotv_out", "rad/s", m.ClutchOut.rotv_out, "speed of the clutch's output side");
        q.dbl("i_TrqIn2Out", "", m.ClutchOut.i_TrqIn2Out, "torque ratio output to input of the clutch");
    }
    {
        Decl q("PT.GearBox.", point);
        gearBox(q, m.GearBoxOut);
    }
    for (int i = 0; i < x.nGearBoxM; i++) {
        tPTXWD_GearBoxOut &g = m.GearBoxM_Out[i];
        if (!x.hasTCU) {
            Decl q("PT.TCU." + numbered("GB_M", i), point);
            q.dbl("Clutch.Pos", "", g.Clutch.Pos,
                  "position of the motor gearbox's clutch the transmission control asks for");
            q.dbl("Trq_DriveSrc_trg", "Nm", g.Trq_DriveSrc_trg,
                  "drive-source torque the transmission control asks of the motor while it shifts");
        }
        Decl q("PT." + numbered("GearBoxM", i), point);
        q.integer("GearNo", g.GearNo, "gear engaged in the motor's gearbox");
        gearBox(q, g);
    }
    {
        auto &s = m.PwrSupplyOut;
        Decl q("PT.PwrSupply.", point);
        q.dbl("LV.Pwr", "W", s.Pwr_LV, "electric power drawn from the low-voltage network");
        q.dbl("HV1.Pwr", "W", s.Pwr_HV1, "electric power drawn from the first high-voltage network");
        q.dbl("HV2.Pwr", "W", s.Pwr_HV2, "electric power drawn from the second high-voltage network");
        q.dbl("LV.Voltage", "V", s.Voltage_LV, "voltage of the low-voltage network");
        q.dbl("HV1.Voltage", "V", s.Voltage_HV1, "voltage of the first high-voltage network");
        q.dbl("HV2.Voltage", "V", s.Voltage_HV2, "voltage of the second high-voltage network");
        q.dbl("Pwr_HV1toLV", "W", s.Pwr_HV1toLV,
              "power the converter moves from the first high-voltage to the low-voltage network");
        q.dbl("Pwr_HV1toHV2", "W", s.Pwr_HV1toHV2, "power the converter moves between the two high-voltage networks");
        q.dbl("Pwr_HV1toLV_max", "W", s.Pwr_HV1toLV_max, "largest power of the high- to low-voltage converter");
        q.dbl("Pwr_HV1toHV2_max", "W", s.Pwr_HV1toHV2_max,
              "largest power of the converter between the high-voltage networks");
        q.dbl("Eta_HV1toLV", "", s.Eta_HV1toLV, "efficiency of the high- to low-voltage converter");
        q.dbl("Eta_HV1toHV2", "", s.Eta_HV1toHV2, "efficiency of the converter between the high-voltage networks");
    }
    if (!x.hasBCU) {
        Decl q("PT.BCU.", point);
        q.integer("Status", m.BCU_Status, "status of the battery control unit, 0 ready");
        q.dbl("SOC_LV", "%", m.BattLVOut.SOC, "state of charge of the low-voltage battery");
        q.dbl("SOH_LV", "%", m.BattLVOut.SOH, "state of health of the low-voltage battery");
        q.dbl("SOC_HV", "%", m.BattHVOut.SOC, "state of charge of the high-voltage battery");
        q.dbl("SOH_HV", "%", m.BattHVOut.SOH, "state of health of the high-voltage battery");
    }
    battery("PT.BattLV.", point, m.BattLVOut);
    battery("PT.BattHV.", point, m.BattHVOut);
}

} // namespace

void declQuants(OpenXWD &x)
{
    for (int w = 0; w < x.nWheels; w++) {
        Decl q(std::string("PT.W") + Vehicle_TireNo_Str(w) + ".", DVA_VC);
        q.dbl("Inert_in", "kgm^2", x.Inert_in[w], "inertia of the drivetrain at the wheel, about its spin axis");
        if (SimCore_AddQuantsSelected("PowerTrain-OpenXWD")) {
            DDefMeaning("spin acceleration of the wheel as the powertrain sees it");
            DDefDouble4(q.p, "rota", "rad/s^2", &x.Wheel[w].rota, DVA_None);
        }
    }
    switch (x.IFKind) {
    case IF_WithEngine:
        EngineCU_DeclQuants();
        Engine_DeclQuants();
        Clutch_DeclQuants();
        GearBox_DeclQuants();
        break;
    case IF_WithMotor: break;
    default: fullModel(x); break;
    }
    if (!PowerCalcOn || !x.DVA)
        return;
    Decl q("PT.PowerDelta.", DVA_VC);
    if (x.IFKind == IF_Full) {
        auto &pd = x.IF.PowerDelta;
        q.dbl("Diffs", "W", pd.Diffs, "power the model's drivetrain part loses: Diffs");
        q.dbl("Shafts", "W", pd.Shafts, "power the model's drivetrain part loses: Shafts");
        q.dbl("Spring_DL", "W", pd.Spring_DL, "power the model's drivetrain stores: Spring_DL");
        q.dbl("Inert_DL", "W", pd.Inert_DL, "power the model's drivetrain stores: Inert_DL");
        q.dbl("PlanetGear", "W", pd.PlanetGear, "power the model's drivetrain part loses: PlanetGear");
        q.dbl("Inert", "W", pd.Inert, "power the model's drivetrain stores: Inert");
        q.dbl("PowerSupply", "W", pd.PowerSupply, "power the model's drivetrain part loses: PowerSupply");
    } else {
        auto &pd = x.DL.IF.PowerDelta;
        q.dbl("Diffs", "W", pd.Diffs, "power the model's drivetrain part loses: Diffs");
        q.dbl("Shafts", "W", pd.Shafts, "power the model's drivetrain part loses: Shafts");
        q.dbl("Spring_DL", "W", pd.Spring_DL, "power the model's drivetrain stores: Spring_DL");
        q.dbl("Inert_DL", "W", pd.Inert_DL, "power the model's drivetrain stores: Inert_DL");
        q.dbl("PlanetGear", "W", pd.PlanetGear, "power the model's drivetrain part loses: PlanetGear");
    }
}

} // namespace pt::xwd
