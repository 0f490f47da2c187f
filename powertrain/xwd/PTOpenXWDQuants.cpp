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

    void dbl(const char *name, const char *unit, double &v) { DDefDouble4(p, name, unit, &v, point); }
    void dbl(const std::string &name, const char *unit, double &v) { dbl(name.c_str(), unit, v); }
    void integer(const char *name, int &v) { DDefInt(p, name, "", &v, point); }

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
    q.dbl("rotv", "rad/s", m.rotv);
    q.dbl("Trq", "Nm", m.Trq);
    q.dbl("PwrElec", "W", m.PwrElec);
    for (int w = 0; w < nWheels; w++)
        q.dbl(std::string("i_M2W") + Vehicle_TireNo_Str(w), "", m.i_M2W[w]);
}

void gearBox(Decl &q, tPTXWD_GearBoxOut &g)
{
    q.dbl("i", "", g.i);
    q.dbl("Trq_in", "Nm", g.Trq_in);
    q.dbl("Trq_out", "Nm", g.Trq_out);
    q.dbl("rotv_in", "rad/s", g.rotv_in);
    q.dbl("rotv_out", "rad/s", g.rotv_out);
    q.dbl("Clutch.Trq_in", "Nm", g.Clutch.Trq_in);
    q.dbl("Clutch.Trq_out", "Nm", g.Clutch.Trq_out);
    q.dbl("Clutch.rotv_in", "rad/s", g.Clutch.rotv_in);
    q.dbl("Clutch.rotv_out", "rad/s", g.Clutch.rotv_out);
    q.dbl("Clutch.i_TrqIn2Out", "", g.Clutch.i_TrqIn2Out);
}

void battery(const char *prefix, int point, tPTXWD_BattOut &b)
{
    Decl q(prefix, point);
    q.dbl("Current", "A", b.Current);
    q.dbl("AOC", "Ah", b.AOC);
    q.dbl("Energy", "kWh", b.Energy);
    q.dbl("Temp", "K", b.Temp);
    q.dbl("Pwr_max", "W", b.Pwr_max);
}

void fullModel(OpenXWD &x)
{
    tPowerTrainXWD_IF &m = x.IF;
    const int point = x.DVA ? DVA_VC : DVA_None;
    if (x.hasECU) {
        EngineCU_DeclQuants();
    } else {
        Decl q("PT.ECU.", point);
        q.integer("Status", m.ECU_Status);
        // The unit shows the low byte of the model's int (the program runs on little-endian hosts).
        DDefStates(DDefChar(q.p, "Engine_on", "", reinterpret_cast<signed char *>(&m.EngineOut.EngineOn), point), 2, 0);
        q.dbl("TrqDrag", "Nm", m.EngineOut.TrqDrag);
        q.dbl("TrqFull", "Nm", m.EngineOut.TrqFull);
        q.dbl("TrqOpt", "Nm", m.EngineOut.TrqOpt);
    }
    {
        Decl q("PT.Engine.", point);
        q.dbl("Trq", "Nm", m.EngineOut.Trq);
        q.dbl("FuelFlow", "l/s", m.EngineOut.FuelFlow);
    }
    if (!x.hasMCU) {
        Decl q("PT.MCU.", point);
        q.integer("Status", m.MCU_Status);
        q.dbl("ISG.TrqMot_max", "Nm", m.ISGOut.TrqMot_max);
        q.dbl("ISG.TrqGen_max", "Nm", m.ISGOut.TrqGen_max);
        for (int i = 0; i < x.nMotor; i++) {
            Decl qm("PT.MCU." + numbered("Motor", i), point);
            qm.dbl("TrqMot_max", "Nm", m.MotorOut[i].TrqMot_max);
            qm.dbl("TrqGen_max", "Nm", m.MotorOut[i].TrqGen_max);
        }
    }
    machine("PT.MotorISG.", point, x.nWheels, m.ISGOut);
    for (int i = 0; i < x.nMotor; i++)
        machine("PT." + numbered("Motor", i), point, x.nWheels, m.MotorOut[i]);
    if (!x.hasTCU) {
        Decl q("PT.TCU.", point);
        q.integer("Status", m.TCU_Status);
        q.dbl("Clutch.Pos", "", m.ClutchOut.Pos);
        q.dbl("GB.Clutch.Pos", "", m.GearBoxOut.Clutch.Pos);
        q.dbl("GB.Trq_DriveSrc_trg", "Nm", m.GearBoxOut.Trq_DriveSrc_trg);
    }
    {
        Decl q("PT.Clutch.", point);
        q.dbl("Trq_in", "Nm", m.ClutchOut.Trq_in);
        q.dbl("Trq_out", "Nm", m.ClutchOut.Trq_out);
        q.dbl("rotv_in", "rad/s", m.ClutchOut.rotv_in);
        q.dbl("rotv_out", "rad/s", m.ClutchOut.rotv_out);
        q.dbl("i_TrqIn2Out", "", m.ClutchOut.i_TrqIn2Out);
    }
    {
        Decl q("PT.GearBox.", point);
        gearBox(q, m.GearBoxOut);
    }
    for (int i = 0; i < x.nGearBoxM; i++) {
        tPTXWD_GearBoxOut &g = m.GearBoxM_Out[i];
        if (!x.hasTCU) {
            Decl q("PT.TCU." + numbered("GB_M", i), point);
            q.dbl("Clutch.Pos", "", g.Clutch.Pos);
            q.dbl("Trq_DriveSrc_trg", "Nm", g.Trq_DriveSrc_trg);
        }
        Decl q("PT." + numbered("GearBoxM", i), point);
        q.integer("GearNo", g.GearNo);
        gearBox(q, g);
    }
    {
        auto &s = m.PwrSupplyOut;
        Decl q("PT.PwrSupply.", point);
        q.dbl("LV.Pwr", "W", s.Pwr_LV);
        q.dbl("HV1.Pwr", "W", s.Pwr_HV1);
        q.dbl("HV2.Pwr", "W", s.Pwr_HV2);
        q.dbl("LV.Voltage", "V", s.Voltage_LV);
        q.dbl("HV1.Voltage", "V", s.Voltage_HV1);
        q.dbl("HV2.Voltage", "V", s.Voltage_HV2);
        q.dbl("Pwr_HV1toLV", "W", s.Pwr_HV1toLV);
        q.dbl("Pwr_HV1toHV2", "W", s.Pwr_HV1toHV2);
        q.dbl("Pwr_HV1toLV_max", "W", s.Pwr_HV1toLV_max);
        q.dbl("Pwr_HV1toHV2_max", "W", s.Pwr_HV1toHV2_max);
        q.dbl("Eta_HV1toLV", "", s.Eta_HV1toLV);
        q.dbl("Eta_HV1toHV2", "", s.Eta_HV1toHV2);
    }
    if (!x.hasBCU) {
        Decl q("PT.BCU.", point);
        q.integer("Status", m.BCU_Status);
        q.dbl("SOC_LV", "%", m.BattLVOut.SOC);
        q.dbl("SOH_LV", "%", m.BattLVOut.SOH);
        q.dbl("SOC_HV", "%", m.BattHVOut.SOC);
        q.dbl("SOH_HV", "%", m.BattHVOut.SOH);
    }
    battery("PT.BattLV.", point, m.BattLVOut);
    battery("PT.BattHV.", point, m.BattHVOut);
}

} // namespace

void declQuants(OpenXWD &x)
{
    for (int w = 0; w < x.nWheels; w++) {
        Decl q(std::string("PT.W") + Vehicle_TireNo_Str(w) + ".", DVA_VC);
        q.dbl("Inert_in", "kgm^2", x.Inert_in[w]);
        if (SimCore_AddQuantsSelected("PowerTrain-OpenXWD"))
            DDefDouble4(q.p, "rota", "rad/s^2", &x.Wheel[w].rota, DVA_None);
    }
    switch (x.IFKind) {
    case IF_WithEngine:
        EngineCU_DeclQuants();
        Engine_DeclQuants();
        Clutch_DeclQuants();
        GearBox_DeclQuants();
        break;
    case IF_WithMotor:
        break;
    default:
        fullModel(x);
        break;
    }
    if (!PowerCalcOn || !x.DVA)
        return;
    Decl q("PT.PowerDelta.", DVA_VC);
    if (x.IFKind == IF_Full) {
        auto &pd = x.IF.PowerDelta;
        q.dbl("Diffs", "W", pd.Diffs);
        q.dbl("Shafts", "W", pd.Shafts);
        q.dbl("Spring_DL", "W", pd.Spring_DL);
        q.dbl("Inert_DL", "W", pd.Inert_DL);
        q.dbl("PlanetGear", "W", pd.PlanetGear);
        q.dbl("Inert", "W", pd.Inert);
        q.dbl("PowerSupply", "W", pd.PowerSupply);
    } else {
        auto &pd = x.DL.IF.PowerDelta;
        q.dbl("Diffs", "W", pd.Diffs);
        q.dbl("Shafts", "W", pd.Shafts);
        q.dbl("Spring_DL", "W", pd.Spring_DL);
        q.dbl("Inert_DL", "W", pd.Inert_DL);
        q.dbl("PlanetGear", "W", pd.PlanetGear);
    }
}

} // namespace pt::xwd
