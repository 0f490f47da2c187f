// test_pt_electric.cpp — the electric network of the powertrain: the equivalent-circuit battery
// against its closed-form step response, the power supply's levels and converters, its element
// lists, and the battery control unit between powertrain control and supply.
#include "pt_test_util.h"

#include "Battery.h"
#include "PowerFlowRecord.h"
#include "VQMem.h"

#include <cmath>
#include <string>
#include <vector>

using pttest::PTTest;

namespace {

class Electric : public PTTest {
protected:
    void SetUp() override
    {
        PTTest::SetUp();
        PowerTrain_Register_ElectricComponents();
    }
    void TearDown() override
    {
        Battery_Delete(battery);
        BatteryCU_Delete();
        PowerSupply_Delete();
        PTTest::TearDown();
    }
    tPTBattery *newBattery()
    {
        set("PowerTrain.PowerSupply.BattLV.Kind", "Chen 1");
        battery = Battery_New(inf, "LV");
        return battery;
    }
    double step(double current, double seconds)
    {
        battery->IF.Current = current;
        for (int k = 0; k < (int)std::lround(seconds * 1000); k++)
            Battery_Calc(battery, 0.001);
        return battery->IF.Voltage;
    }
    // A supply of the kind with both batteries, its control unit, the ignition on.
    void newSupply(const char *kind, const char *bcu = "LV_HV1")
    {
        set("PowerTrain.PowerSupply.Kind", kind);
        set("PowerTrain.PowerSupply.BattLV.Kind", "Chen 1");
        set("PowerTrain.PowerSupply.BattHV.Kind", "Chen 1");
        set("PowerTrain.PowerSupply.BattHV.Voltage_oc", "400");
        set("PowerTrain.BCU.Kind", bcu);
        ASSERT_EQ(PowerSupply_New(inf), 0) << testing::PrintToString(capture->problems());
        ASSERT_EQ(BatteryCU_New(inf), 0) << testing::PrintToString(capture->problems());
        PowerTrain.PTControl_IF.Ignition = 1;
        PowerTrain.PTControl_IF.PwrSupplyOut.Pwr_HV1toLV_trg = PT_NOTSET;
    }
    void supplyStep(int n = 1)
    {
        for (int k = 0; k < n; k++) {
            BatteryCU_Calc(0.001);
            PowerSupply_Calc(0.001);
        }
    }
    tPTBattery *battery = nullptr;
};

const tPTPowerSupply_IF &supply()
{
    return PowerTrain.PowerSupply_IF;
}

// The default battery at rest: open-circuit voltage, energy of 70 % of 10 Ah at 12 V, the
// constant power limit.
TEST_F(Electric, ChenAtRestHoldsItsOpenCircuitVoltage)
{
    ASSERT_NE(newBattery(), nullptr) << testing::PrintToString(capture->problems());
    EXPECT_DOUBLE_EQ(battery->IF.AOC, 7);
    step(0, 0.001);
    EXPECT_DOUBLE_EQ(battery->IF.Voltage, 12);
    EXPECT_NEAR(battery->IF.Energy, 0.084, 1e-12);
    EXPECT_DOUBLE_EQ(battery->IF.Pwr_max, 100000);
}

// A current step drops the voltage by R0 at once and then by the two RC elements with their time
// constants R1 C1 = 1.6296 s and R2 C2 = 90.2 s; the charge falls by the current's integral.
TEST_F(Electric, ChenFollowsTheStepResponseOfItsEquivalentCircuit)
{
    ASSERT_NE(newBattery(), nullptr);
    step(0, 0.001);
    const double I = 100, R0 = 0.0012, R1 = 0.0004, R2 = 0.0011, tau1 = R1 * 4074, tau2 = R2 * 82000;
    ASSERT_NEAR(tau1, 1.6296, 1e-12);
    ASSERT_NEAR(tau2, 90.2, 1e-12);
    auto drop = [&](double t) { return I * (R0 + R1 * (1 - std::exp(-t / tau1)) + R2 * (1 - std::exp(-t / tau2))); };
    EXPECT_NEAR(12 - step(I, 0.001), R0 * I, 1e-4);
    double t = 0.001;
    for (double until : {tau1, 5 * tau1, tau2}) {
        step(I, until - t);
        t = until;
        SCOPED_TRACE(t);
        EXPECT_NEAR(12 - battery->IF.Voltage, drop(t), 2e-5);
    }
    EXPECT_NEAR(battery->IF.AOC, 7 - I * t / 3600, 1e-9);
}

TEST_F(Electric, ChenRefusesZeroCircuitValuesAndBadCorrectionCurves)
{
    struct Case {
        const char *key, *value, *message;
    } cases[] = {
        {"Capacity", "0", "Parameter 'PowerTrain.PowerSupply.BattLV.Capacity' must be positive and non zero"},
        {"R1", "0", "Parameter 'PowerTrain.PowerSupply.BattLV.R1' must be positive and non zero"},
        {"C2", "0", "Parameter 'PowerTrain.PowerSupply.BattLV.C2' must be positive and non zero"},
        {"VoltCorr_SOC", "\n\t10 0.9\n\t100 1",
         "first SOC value in curve 'PowerTrain.PowerSupply.BattLV.VoltCorr_SOC'"},
        {"VoltCorr_SOC", "\n\t0 0.9\n\t90 1", "last SOC value in curve 'PowerTrain.PowerSupply.BattLV.VoltCorr_SOC'"},
        {"Kind", "Lead 1", "PowerTrain.PowerSupply.BattLV: Unknown kind 'Lead', version 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        capture->clear();
        InfoDelete(inf);
        inf = InfoNew();
        set("PowerTrain.PowerSupply.BattLV.Kind", "Chen 1");
        set((std::string("PowerTrain.PowerSupply.BattLV.") + c.key).c_str(), c.value);
        EXPECT_EQ(Battery_New(inf, "LV"), nullptr);
        EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << testing::PrintToString(capture->problems());
    }
}

// Empty while simulating: an error each step, the charge held at 0 and the voltage gone; full: the
// charge held at the capacity without a message; outside the simulation a negative voltage is
// limited to 0 silently.
TEST_F(Electric, ChenHoldsItsChargeWithinEmptyAndFull)
{
    set("PowerTrain.PowerSupply.BattLV.SOC", "1");
    ASSERT_NE(newBattery(), nullptr);
    step(400, 1); // 0.11 Ah out of 0.1 Ah
    EXPECT_EQ(battery->IF.AOC, 0);
    EXPECT_EQ(battery->IF.Voltage, 0);
    EXPECT_TRUE(capture->has("Empty battery", LogKind_Err));
    capture->clear();
    step(-20000, 2);
    EXPECT_DOUBLE_EQ(battery->IF.AOC, 10);
    EXPECT_TRUE(capture->problems().empty()) << testing::PrintToString(capture->problems());
    SimCore.State = SCState_StartSim;
    step(20000, 0.001);
    EXPECT_EQ(battery->IF.Voltage, 0);
    EXPECT_TRUE(capture->problems().empty()) << testing::PrintToString(capture->problems());
}

TEST_F(Electric, ChenPowerLimitByKind)
{
    struct Case {
        const char *kind;
        double before, during; // W, before the simulation and after an outside write of 5 kW in it
    } cases[] = {{"Const", 100000, 100000}, {"ByCurrent", 12 * 400, 12 * 400}, {"DVA", 200000, 5000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        Battery_Delete(battery);
        set("PowerTrain.PowerSupply.BattLV.PwrMax.Kind", c.kind);
        ASSERT_NE(newBattery(), nullptr);
        SimCore.State = SCState_StartSim;
        step(0, 0.001);
        EXPECT_DOUBLE_EQ(battery->IF.Pwr_max, c.before);
        SimCore.State = SCState_Simulate;
        battery->IF.Pwr_max = 5000;
        step(0, 0.001);
        EXPECT_DOUBLE_EQ(battery->IF.Pwr_max, c.during);
    }
}

TEST_F(Electric, ADriverAdaptionRunStartsWithAFullBattery)
{
    AppStartInfo.DrvAdaption = 1;
    set("PowerTrain.PowerSupply.BattLV.SOC_max", "95");
    ASSERT_NE(newBattery(), nullptr);
    AppStartInfo.DrvAdaption = 0;
    EXPECT_DOUBLE_EQ(battery->CfgIF.SOC_init, 95);
    EXPECT_DOUBLE_EQ(battery->IF.AOC, 9.5);
}

// The HV1-to-LV converter: a request beyond its limit is cut, an unset request keeps its power,
// and at an efficiency of 0.9 HV1 pays 1111.1 W for 1000 W into LV and gets 900 W for 1000 W back.
TEST_F(Electric, ConverterClampsKeepsAndPaysItsEfficiency)
{
    set("PowerTrain.PowerSupply.DCDC_HV1_LV.Eta", "0.9");
    newSupply("LV_HV1_HV2");
    supplyStep(2); // voltages known
    tPTControl_IF &c = PowerTrain.PTControl_IF;
    c.PwrSupplyOut.Pwr_HV1toLV_trg = 5000;
    supplyStep();
    EXPECT_DOUBLE_EQ(supply().Pwr_HV1toLV, 2000);
    EXPECT_DOUBLE_EQ(supply().Pwr_HV1toLV_max, 2000);
    c.PwrSupplyOut.Pwr_HV1toLV_trg = PT_NOTSET;
    supplyStep();
    EXPECT_DOUBLE_EQ(supply().Pwr_HV1toLV, 2000);
    for (double p : {1000.0, -1000.0}) {
        SCOPED_TRACE(p);
        c.PwrSupplyOut.Pwr_HV1toLV_trg = p;
        supplyStep();
        EXPECT_NEAR(supply().Pwr_HV1, p > 0 ? 1111.111 : -900, 1e-3);
        EXPECT_DOUBLE_EQ(supply().Pwr_LV, -p);
        EXPECT_DOUBLE_EQ(supply().Eta_HV1toLV, 0.9);
    }
}

// HV2 hangs on HV1 by its converter: its voltage is HV1's (of the step before) times the factor,
// and a demand beyond the converter's limit leaves the rest unsupplied.
TEST_F(Electric, SecondHighVoltageLevelHangsOnItsConverter)
{
    set("PowerTrain.PowerSupply.DCDC_HV1_HV2.Pwr_max", "3");
    set("PowerTrain.PowerSupply.DCDC_HV1_HV2.fac_Voltage", "1.5");
    newSupply("LV_HV1_HV2");
    tPwrElm *consumer = PowerSupply_AddPwrElm(PTLevel_HV2);
    ASSERT_NE(consumer, nullptr);
    supplyStep(2);
    consumer->Pwr = 5000;
    const double hv1Before = supply().Voltage_HV1;
    supplyStep();
    EXPECT_DOUBLE_EQ(supply().Voltage_HV2, 1.5 * hv1Before);
    EXPECT_DOUBLE_EQ(consumer->Voltage, supply().Voltage_HV2);
    EXPECT_DOUBLE_EQ(supply().Pwr_HV1toHV2, 3000);
    EXPECT_DOUBLE_EQ(supply().Pwr_HV2, 2000);
    EXPECT_DOUBLE_EQ(supply().Pwr_HV1, 3000);
}

// Ignition off: no level carries any demand, whatever elements and auxiliary loads say; the
// control unit zeroes the converter request, so the batteries step without load.
TEST_F(Electric, IgnitionOffLeavesNoDemand)
{
    set("PowerTrain.PowerSupply.Pwr_LV_aux", "300");
    newSupply("LV_HV1");
    tPwrElm *e = PowerSupply_AddPwrElm(PTLevel_HV1);
    ASSERT_NE(e, nullptr);
    e->Pwr = 4000;
    PowerTrain.PTControl_IF.Ignition = 0;
    PowerTrain.PTControl_IF.PwrSupplyOut.Pwr_HV1toLV_trg = 1000;
    supplyStep(3);
    EXPECT_EQ(supply().Pwr_LV, 0);
    EXPECT_EQ(supply().Pwr_HV1, 0);
    EXPECT_EQ(supply().Pwr_HV1toLV, 0);
    EXPECT_EQ(supply().BattLV.Current, 0);
    EXPECT_EQ(supply().BattHV.Current, 0);
    EXPECT_EQ(PowerTrain.BatteryCU_IF.SOC_LV, 0);
    PowerTrain.PTControl_IF.Ignition = 1;
    supplyStep(2);
    EXPECT_NEAR(PowerTrain.BatteryCU_IF.SOC_LV, 70, 1e-3);
    EXPECT_NEAR(supply().Pwr_HV1, 4000 + 1000, 1e-9);
    EXPECT_NEAR(supply().Pwr_LV, 300 - 1000, 1e-9);
    EXPECT_NEAR(supply().BattHV.Current, 5000 / supply().Voltage_HV1, 0.01);
}

// Owners keep pointers to their elements: a list that grows beyond a block keeps every element in
// place (its capacity doubling to 10 at the sixth), a refused allocation refuses only the new
// element, and every element gets its level's voltage.
TEST_F(Electric, ElementsKeepTheirAddressesAsTheListGrows)
{
    newSupply("LV", "LV");
    std::vector<tPwrElm *> elms;
    for (int k = 0; k < 12; k++) {
        if (k == 5) { // no memory for the second block: only the new element is refused
            VQ_FaultSimSet(1);
            EXPECT_EQ(PowerSupply_AddPwrElm(PTLevel_LV), nullptr);
            VQ_FaultSimSet(0);
            EXPECT_EQ(powerTrain.PTPowerSupply.Levels[PTLevel_LV].n, 5);
        }
        tPwrElm *e = PowerSupply_AddPwrElm(PTLevel_LV);
        ASSERT_NE(e, nullptr);
        e->Pwr = 10.0 * (k + 1);
        elms.push_back(e);
        if (k == 5) {
            EXPECT_EQ(powerTrain.PTPowerSupply.Levels[PTLevel_LV].capacity, 10);
        }
    }
    EXPECT_EQ(PowerSupply_AddPwrElm(3), nullptr);
    supplyStep(2);
    EXPECT_DOUBLE_EQ(supply().Pwr_LV, 10.0 * 78);
    for (int k = 0; k < 12; k++) {
        EXPECT_DOUBLE_EQ(elms[k]->Pwr, 10.0 * (k + 1));
        EXPECT_DOUBLE_EQ(elms[k]->Voltage, supply().Voltage_LV);
    }
    EXPECT_GT(supply().Voltage_LV, 11);
}

// Without a supply the elements still register and see voltage 0.
TEST_F(Electric, WithoutSupplyElementsSeeNoVoltage)
{
    ASSERT_EQ(PowerSupply_New(inf), 0);
    tPwrElm *e = PowerSupply_AddPwrElm(PTLevel_HV1);
    ASSERT_NE(e, nullptr);
    e->Pwr = 100;
    e->Voltage = 5;
    supplyStep();
    EXPECT_EQ(e->Voltage, 0);
    EXPECT_EQ(DDictGetEntry("PT.PwrSupply.LV.Pwr"), nullptr);
}

TEST_F(Electric, SupplyRefusesBadConverterMapsAndBatteries)
{
    const char *map = "PowerTrain.PowerSupply.DCDC_HV1_LV.EtaMap";
    struct Case {
        const char *key, *value, *message;
    } cases[] = {
        {map, "\n\t0.1 0.9\n\t1 0.95", "first value of normed power in 'PowerTrain.PowerSupply.DCDC_HV1_LV.EtaMap'"},
        {map, "\n\t0 0.9\n\t0.9 0.95", "last value of normed power in 'PowerTrain.PowerSupply.DCDC_HV1_LV.EtaMap'"},
        {map, "\n\t0 0.9\n\t0.5 -0.1\n\t1 0.95",
         "efficiency value in 'PowerTrain.PowerSupply.DCDC_HV1_LV.EtaMap' must"},
        {"PowerTrain.PowerSupply.BattHV.Kind", "Lead 1",
         "PowerTrain.PowerSupply LV_HV1: Failed to initialize HV battery"},
        {"PowerTrain.PowerSupply.BattLV.Capacity", "0",
         "PowerTrain.PowerSupply LV_HV1: Failed to initialize LV battery"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        capture->clear();
        InfoDelete(inf);
        inf = InfoNew();
        set("PowerTrain.PowerSupply.Kind", "LV_HV1");
        set("PowerTrain.PowerSupply.BattLV.Kind", "Chen 1");
        set("PowerTrain.PowerSupply.BattHV.Kind", "Chen 1");
        set("PowerTrain.PowerSupply.DCDC_HV1_LV.EtaKind", "Map");
        set(map, "\n\t0 0.9\n\t1 0.95");
        set(c.key, c.value);
        EXPECT_EQ(PowerSupply_New(inf), -1);
        EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << testing::PrintToString(capture->problems());
        EXPECT_EQ(powerTrain.PTPowerSupply.Inst, nullptr);
    }
}

TEST_F(Electric, ConverterEfficiencyFromItsMap)
{
    set("PowerTrain.PowerSupply.DCDC_HV1_LV.EtaKind", "Map");
    set("PowerTrain.PowerSupply.DCDC_HV1_LV.EtaMap", "\n\t0 0.8\n\t1 1");
    newSupply("LV_HV1");
    PowerTrain.PTControl_IF.PwrSupplyOut.Pwr_HV1toLV_trg = -1000; // half the 2 kW, back into HV1
    supplyStep();
    EXPECT_NEAR(supply().Eta_HV1toLV, 0.9, 1e-6);
    EXPECT_NEAR(supply().Pwr_HV1, -900, 1e-3);
}

// A unit needs the batteries whose states of charge it forms: on a supply without one (no supply
// at all, or no high-voltage battery) it is refused instead of dividing by a capacity of 0.
TEST_F(Electric, BatteryUnitsNeedTheBatteriesTheyWatch)
{
    struct Case {
        const char *supply, *bcu;
        bool ok;
    } cases[] = {{"null", "LV", false},       {"LV", "LV", true},         {"LV", "LV_HV1", false},
                 {"LV", "LV_HV1_HV2", false}, {"LV_HV1", "LV_HV1", true}, {"LV_HV1", "LV_HV1_HV2", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.supply) + " " + c.bcu);
        capture->clear();
        set("PowerTrain.PowerSupply.Kind", c.supply);
        set("PowerTrain.PowerSupply.BattLV.Kind", "Chen 1");
        set("PowerTrain.PowerSupply.BattHV.Kind", "Chen 1");
        set("PowerTrain.PowerSupply.BattHV.Capacity", "40");
        set("PowerTrain.BCU.Kind", c.bcu);
        ASSERT_EQ(PowerSupply_New(inf), 0);
        ASSERT_EQ(BatteryCU_New(inf), c.ok ? 0 : -1);
        if (!c.ok) {
            EXPECT_TRUE(
                capture->has(std::string(c.supply) == "null" ? "has no LV battery" : "has no HV battery", LogKind_Err))
                << testing::PrintToString(capture->problems());
            continue;
        }
        PowerTrain.PTControl_IF.Ignition = 1;
        supplyStep(2);
        const tPTBatteryCU_IF &u = PowerTrain.BatteryCU_IF;
        EXPECT_NEAR(u.SOC_LV, 70, 1e-3);
        EXPECT_DOUBLE_EQ(u.SOH_LV, 100);
        EXPECT_NEAR(u.SOC_HV, std::string(c.bcu) == "LV" ? 0 : 70, 1e-3);
        EXPECT_NEAR(u.BattHV.AOC, std::string(c.supply) == "LV" ? 0 : 28, 1e-3);
    }
}

// No unit: the supply still takes ignition and converter request from the powertrain control.
TEST_F(Electric, WithoutBatteryUnitTheSupplyStillGetsIgnitionAndRequest)
{
    set("PowerTrain.PowerSupply.Kind", "LV_HV1");
    set("PowerTrain.PowerSupply.BattLV.Kind", "Chen 1");
    set("PowerTrain.PowerSupply.BattHV.Kind", "Chen 1");
    ASSERT_EQ(PowerSupply_New(inf), 0);
    ASSERT_EQ(BatteryCU_New(inf), 0);
    EXPECT_EQ(DDictGetEntry("PT.BCU.SOC_LV"), nullptr);
    PowerTrain.PTControl_IF.Ignition = 1;
    PowerTrain.PTControl_IF.PwrSupplyOut.Pwr_HV1toLV_trg = 700;
    supplyStep();
    EXPECT_DOUBLE_EQ(supply().Pwr_HV1toLV, 700);
    EXPECT_DOUBLE_EQ(supply().Pwr_LV, -700);
}

// A lossless chain closes the balance: a loss-free machine drawing from HV1 and a loss-free
// converter feeding LV leave no machine and no supply term; what the batteries give is the shaft
// power and the consumers' draw.
TEST_F(Electric, LosslessChainClosesThePowerBalance)
{
    const int powerCalc = PowerCalcOn;
    PowerCalcOn = 1;
    set("PowerTrain.Motor.Fric", "0");
    set("PowerTrain.Motor.VoltageLevel", "HV1");
    newSupply("LV_HV1");
    ASSERT_EQ(Motor_New(inf, 0), 0) << testing::PrintToString(capture->problems());
    powerTrain.PTMotorCU.CfgIF.nMotor = 1;
    tPTMotor_IF &m = PowerTrain.Motor_IF[0];
    m.rotv = 300;
    PowerTrain.MotorCU_IF.MotorOut[0].Load = 0.5;
    tPwrElm *lamp = PowerSupply_AddPwrElm(PTLevel_LV);
    lamp->Pwr = 400;
    PowerTrain.PTControl_IF.PwrSupplyOut.Pwr_HV1toLV_trg = 400;
    for (int k = 0; k < 2000; k++) {
        Motor_Calc(0, 0.001);
        supplyStep();
    }
    const double shaft = m.Trq * m.rotv;
    ASSERT_GT(shaft, 10000);
    EXPECT_NEAR(PowerDelta[PwrD_PT_Motor], 0, 1e-9);
    EXPECT_NEAR(PowerDelta[PwrD_PT_PowerSupply], 0, 1e-4 * shaft);
    EXPECT_NEAR(PowerDelta[PwrD_PT_Battery_LV], 0, 1e-4 * shaft);
    EXPECT_NEAR(PowerDelta[PwrD_PT_Battery_HV], -(shaft + 400), 1e-4 * shaft);
    Motor_Delete(0);
    PowerCalcOn = powerCalc; // as the next test of the process expects it
}

} // namespace
