// test_pt_motors.cpp — the electric machines: the traction motor kind Mapping against hand values
// of its curves, build-up, friction and efficiencies; the configuration reader for machines an FMU
// simulates; and the wheel brake-torque update of kinds that integrate the wheels themselves.
#include "pt_test_util.h"

#include "InfoUtils.h"
#include "PTPriv.h"

#include <cmath>
#include <string>

using pttest::PTTest;

namespace {

constexpr double kRpm = 0.104719755;

class Motors : public PTTest {
protected:
    void SetUp() override
    {
        PTTest::SetUp();
        PowerTrain_Register_ElectricComponents();
    }
    void TearDown() override
    {
        for (int i = -1; i < 8; i++)
            Motor_Delete(i);
        PowerSupply_Delete();
        PTTest::TearDown();
    }
    // Motor 0 of kind Mapping with the keys given (below "PowerTrain.Motor."), at 12 V.
    bool create()
    {
        if (Motor_New(inf, 0) != 0)
            return false;
        powerTrain.PTMotor[1].PwrElm->Voltage = 12;
        return true;
    }
    void motorKey(const std::string &name, const std::string &value)
    {
        set(("PowerTrain.Motor." + name).c_str(), value);
    }
    // Steps with the load command at the shaft speed.
    tPTMotor_IF &step(double load, double rotv, int n = 1)
    {
        tPTMotor_IF &m = PowerTrain.Motor_IF[0];
        m.rotv = rotv;
        PowerTrain.MotorCU_IF.MotorOut[0].Load = load;
        for (int k = 0; k < n; k++)
            Motor_Calc(0, 0.001);
        return m;
    }
};

// Value form, defaults: 200 Nm up to the corner speed of 50 kW / 200 Nm = 250 rad/s, constant
// power above, nothing beyond 1.1 x 7000 rpm; through a ratio of 2 at the shaft. A load step
// builds up as 1 - (tau / (tau + dt))^k.
TEST_F(Motors, MappingFollowsItsCurveThroughTheBuildUp)
{
    motorKey("Ratio", "2");
    motorKey("Fric", "0");
    ASSERT_TRUE(create()) << testing::PrintToString(capture->problems());
    const tPTMotor_CfgIF &cfg = powerTrain.PTMotor[1].CfgIF;
    EXPECT_DOUBLE_EQ(cfg.rotv_Mot_max, 7000 * kRpm / 2);
    EXPECT_EQ(cfg.Level, PTLevel_LV);
    step(0, 0, 10);
    const double a = 0.01 / 0.011;
    for (int k = 1; k <= 5; k++)
        EXPECT_NEAR(step(1, 0).Trq, 2 * 200 * (1 - std::pow(a, k)), 1e-9) << k;
    struct Case {
        double shaft, trq; // rad/s at the shaft, Nm at the shaft
    } cases[] = {{0, 400}, {100, 400}, {200, 2 * 50000 / 400.0}, {-200, -2 * 50000 / 400.0}, {450, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shaft);
        const double load = c.shaft < 0 ? -1 : 1; // reverse: the same curve, torque with the command
        step(load, c.shaft, 3000);
        EXPECT_NEAR(PowerTrain.Motor_IF[0].Trq, c.trq, 2e-3 * 400);
        EXPECT_NEAR(PowerTrain.Motor_IF[0].PwrElec, PowerTrain.Motor_IF[0].Trq * c.shaft, 1e-6);
    }
    EXPECT_DOUBLE_EQ(PowerTrain.Motor_IF[0].Inert, 4 * 0.01);
}

// The motor control unit's integral parts advance by their gains once per cycle, however many
// sub-steps the cycle has (advanced whole in each sub-step, the integral grew five times as fast
// at five sub-steps); a step taken outside the powertrain's cycle counts as one. Motor 0 at rest:
// a speed demand of 2 rad/s, P 0.1 and I 0.01 per cycle; a torque demand of 10 Nm, P 0.002, I
// 0.001 per cycle and the feed-forward 10 / 200 Nm.
TEST_F(Motors, MotorControlIntegratesOncePerCycleWhateverTheSubSteps)
{
    set("PowerTrain.MCU.Kind", "Basic 1");
    ASSERT_TRUE(create()) << testing::PrintToString(capture->problems());
    powerTrain.PTMotorCU.CfgIF.nMotor = 1;
    ASSERT_EQ(MotorCU_New(inf), 0) << testing::PrintToString(capture->problems());
    tPTControl_IF &ctrl = PowerTrain.PTControl_IF;
    ctrl.Ignition = 1;
    const struct {
        double rotv_trg, Trq_trg, load; // the load after two cycles
    } demands[] = {{2, PT_NOTSET, 0.1 * 2 + 2 * 0.01 * 2}, {PT_NOTSET, 10, 0.002 * 10 + 2 * 0.001 * 10 + 10 / 200.0}};
    for (const auto &d : demands) {
        for (int n : {1, 5, 10}) {
            SCOPED_TRACE(testing::Message() << d.rotv_trg << " " << n);
            MotorCU_New(inf); // the integrals from zero
            ctrl.MotorOut[0].rotv_trg = d.rotv_trg;
            ctrl.MotorOut[0].Trq_trg = d.Trq_trg;
            ctrl.MotorOut[0].Load = PT_NOTSET;
            pt::cycleStep = 0.001;
            for (int k = 0; k < 2 * n; k++)
                MotorCU_Calc(0.001 / n);
            pt::cycleStep = 0;
            EXPECT_NEAR(PowerTrain.MotorCU_IF.MotorOut[0].Load, d.load, 1e-12);
        }
    }
    MotorCU_Calc(0.0002); // alone: one step, one cycle's integral
    EXPECT_NEAR(PowerTrain.MotorCU_IF.MotorOut[0].Load, 0.002 * 10 + 3 * 0.001 * 10 + 10 / 200.0, 1e-12);
    MotorCU_Delete();
}

// Friction acts on its own: without voltage only it remains and nothing is drawn; at full command
// the curve is met exactly, the friction made up by the curve with friction.
TEST_F(Motors, MappingFrictionAndVoltageZero)
{
    motorKey("Fric", "0.01");
    ASSERT_TRUE(create());
    tPTMotor_IF &m = step(1, 100, 3000);
    EXPECT_NEAR(m.Trq, 200, 1e-3);
    EXPECT_NEAR(m.PwrElec, 100 * (200 + 0.01 * 100), 0.2);
    powerTrain.PTMotor[1].PwrElm->Voltage = 0;
    step(1, 100);
    EXPECT_DOUBLE_EQ(m.Trq, -0.01 * 100);
    EXPECT_EQ(m.PwrElec, 0);
}

// Motor mode draws w T / eta, generator mode gives eta w T; the modes by command and speed.
TEST_F(Motors, MappingEfficiencyPerSide)
{
    motorKey("Fric", "0");
    motorKey("Mot.Eta", "0.8");
    motorKey("Gen.Eta", "0.9");
    ASSERT_TRUE(create());
    tPTMotor_IF &m = step(0.5, 100, 3000);
    EXPECT_NEAR(m.PwrElec, m.Trq * 100 / 0.8, 1e-6);
    step(-0.5, 100, 3000);
    EXPECT_LT(m.Trq, 0);
    EXPECT_NEAR(m.PwrElec, 0.9 * m.Trq * 100, 1e-6);
    step(-0.5, 0.2, 3000); // near standstill a negative command drives backwards
    EXPECT_NEAR(m.PwrElec, m.Trq * 0.2 / 0.8, 1e-9);
}

// A map with zeros at its corners (usual at standstill) stays finite: the motor efficiency is
// floored at 1e-3 with a single warning.
TEST_F(Motors, MappingEfficiencyMapWithZerosStaysFinite)
{
    const std::string text = "PowerTrain.Motor.Mot.EtaKind = Map\nPowerTrain.Motor.Mot.EtaMap:\n"
                             "\t0 0 0\n\t0 1 0\n\t1 0 0.9\n\t1 1 0.9\n";
    ASSERT_EQ(InfoReadMem(nullptr, inf, text.c_str(), text.size()), 0);
    ASSERT_TRUE(create()) << testing::PrintToString(capture->problems());
    tPTMotor_IF &m = step(1, 0.3, 200);
    EXPECT_TRUE(std::isfinite(m.PwrElec));
    EXPECT_NEAR(m.PwrElec, 0.3 * (m.Trq + 0.0003 * 0.3) / 1e-3, 1e-6 * std::fabs(m.PwrElec));
    EXPECT_EQ(capture->count("taken as 0.001"), 1) << testing::PrintToString(capture->problems());
    const double w = 7000 * kRpm; // the right edge of the map
    step(1, w, 2000);
    EXPECT_NEAR(m.PwrElec, w * (m.Trq + 0.0003 * w) / 0.9, 1e-6 * m.PwrElec);
}

// Table form: speeds in rpm from 0, torques positive after standstill; the largest torque and the
// last speed are the limits.
TEST_F(Motors, MappingTableCurves)
{
    motorKey("Fric", "0");
    motorKey("Mot.TrqKind", "Map");
    motorKey("Mot.TrqMap", "\n\t0 0\n\t1000 150\n\t3000 100");
    motorKey("Mot.TrqMap.Amplify", "2");
    ASSERT_TRUE(create()) << testing::PrintToString(capture->problems());
    EXPECT_NEAR(step(1, 2000 * kRpm, 3000).Trq, 250, 1e-3);
    EXPECT_NEAR(powerTrain.PTMotor[1].CfgIF.rotv_Mot_max, 3000 * kRpm, 1e-4);
    EXPECT_NEAR(step(1, 3500 * kRpm, 3000).Trq, 0, 1e-3); // beyond 1.1 x the last speed
}

TEST_F(Motors, MappingRefusesBadCurves)
{
    struct Case {
        const char *key, *value, *message; // message empty: accepted
    } cases[] = {
        {"Ratio", "0", "PowerTrain.Motor.Ratio must be positive and non zero"},
        {"Gen.Trq_max", "0", "PowerTrain.Motor.Gen.Trq_max must be positive and non zero"},
        {"Mot.TrqMap", "\n\t0 100\n\t1000 0", "motor/generator torque must be positive and non zero"},
        {"Mot.TrqMap", "\n\t0 0\n\t1000 100", ""},
        {"Mot.TrqMap", "\n\t100 100\n\t1000 100", "first rotation value in map 'PowerTrain.Motor.Mot.TrqMap'"},
        {"Mot.TrqMap", "", "can't initialize map 'PowerTrain.Motor.Mot.TrqMap'"},
        {"Gen.rotv_Trq_max", "2387.3", ""}, // just below the corner speed, 50 kW / 200 Nm
        {"Gen.rotv_Trq_max", "2388.3", "generator speed for maximum torque=2388.3 rpm"},
        {"Mot.rotv_max", "1000", "PowerTrain.Motor Mapping: can't initialize torque map"},
        {"Gen.EtaMap", "", "can't initialize efficiency map 'PowerTrain.Motor.Gen.EtaMap'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        capture->clear();
        InfoDelete(inf);
        inf = InfoNew();
        if (std::string(c.key) == "Mot.TrqMap")
            motorKey("Mot.TrqKind", "Map");
        if (std::string(c.key) == "Gen.EtaMap")
            motorKey("Gen.EtaKind", "Map");
        motorKey(c.key, c.value);
        const bool ok = Motor_New(inf, 0) == 0;
        EXPECT_EQ(ok, c.message[0] == '\0') << testing::PrintToString(capture->problems());
        if (!ok) {
            EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << testing::PrintToString(capture->problems());
        }
        Motor_Delete(0);
    }
}

// The starter-generator's friction default is smaller than a traction motor's; without a kind key
// it is a Starter and motor 1 a Mapping motor.
TEST_F(Motors, DefaultKindsAndFrictionByMachine)
{
    set("PowerTrain.MotorISG.Kind", "Mapping 1");
    ASSERT_EQ(Motor_New(inf, -1), 0) << testing::PrintToString(capture->problems());
    ASSERT_EQ(Motor_New(inf, 1), 0);
    powerTrain.PTMotor[0].PwrElm->Voltage = powerTrain.PTMotor[2].PwrElm->Voltage = 0;
    PowerTrain.ISG_IF.rotv = PowerTrain.Motor_IF[1].rotv = 100;
    Motor_Calc(-1, 0.001);
    Motor_Calc(1, 0.001);
    EXPECT_DOUBLE_EQ(PowerTrain.ISG_IF.Trq, -0.0001 * 100);
    EXPECT_DOUBLE_EQ(PowerTrain.Motor_IF[1].Trq, -0.0003 * 100);
    Motor_Delete(-1);
    InfoDelete(inf);
    inf = InfoNew();
    ASSERT_EQ(Motor_New(inf, -1), 0);
    ASSERT_EQ(Motor_New(inf, 1), 0);
    EXPECT_STREQ(iGetStrOpt(inf, "PowerTrain.MotorISG.Kind", ""), "Starter 1");
    EXPECT_STREQ(iGetStrOpt(inf, "PowerTrain.Motor1.Kind", ""), "Mapping 1");
}

TEST_F(Motors, ConfigurationOfAnOutsideMachine)
{
    set("PowerTrain.Motor2.VoltageLevel", "HV1");
    set("PowerTrain.Motor2.Ratio", "3");
    set("PowerTrain.Motor2.Mot.TrqMap", "\n\t0 100\n\t6000 50");
    set("PowerTrain.Motor2.Gen.TrqMap", "\n\t0 80\n\t6000 40");
    tPTMotor_CfgIF cfg{};
    ASSERT_EQ(Motor_GetCfgOutIF(inf, &cfg, "fmu", "2"), 0) << testing::PrintToString(capture->problems());
    EXPECT_EQ(cfg.Level, PTLevel_HV1);
    EXPECT_DOUBLE_EQ(cfg.Ratio, 3);
    EXPECT_NEAR(LMEval(cfg.MotTrqMap, 3000 * kRpm), 75, 1e-3);
    EXPECT_NEAR(LMEval(cfg.GenTrqMap, 3000 * kRpm), 60, 1e-3);
    EXPECT_NEAR(cfg.rotv_Mot_max, 8000 * kRpm, 1e-9);
    LMDelete(cfg.MotTrqMap);
    LMDelete(cfg.GenTrqMap);
    set("PowerTrain.Motor2.VoltageLevel", "HV3");
    cfg = tPTMotor_CfgIF{};
    EXPECT_EQ(Motor_GetCfgOutIF(inf, &cfg, "fmu", "2"), -1);
    EXPECT_TRUE(capture->has("PowerTrain.Motor2 fmu: PowerTrain.Motor2.VoltageLevel = HV3 is not a valid PowerSupply "
                             "voltage level",
                             LogKind_Err));
    LMDelete(cfg.MotTrqMap);
    LMDelete(cfg.GenTrqMap);
}

// The brake holds a wheel and never turns it back; below the wheels' least speed their inertias
// grow (by v_min / v, at most 10 times).
TEST_F(PTTest, WheelBrakeTorqueUpdateHoldsTheWheels)
{
    tPowerTrain_IF &IF = PowerTrain.PowerTrain_IF;
    for (int i = 0; i < 4; i++)
        powerTrain.WheelVxMin[i] = 1;
    const double in[4] = {1, 1, 1, 1};
    double inertia[4], torque[4];
    IF.WheelOut[0].rotv = 50; // spinning, no brake anywhere
    Vehicle.v = 5;
    PT_Wheels_UpdateTrq(in, inertia, torque, 0.001);
    EXPECT_EQ(IF.WheelOut[0].Trq_B2W, 0);
    IF.WheelIn[0].Trq_Brake = 300;
    IF.WheelIn[1].Trq_Brake = 300;
    IF.WheelIn[1].Trq_T2W = -20;
    IF.WheelOut[1].rotv = 0;
    PT_Wheels_UpdateTrq(in, inertia, torque, 0);
    EXPECT_DOUBLE_EQ(IF.WheelOut[0].Trq_B2W, -300); // as much as it has against the turning wheel
    EXPECT_DOUBLE_EQ(IF.WheelOut[1].Trq_B2W, 20);   // just what holds the standing wheel
    EXPECT_DOUBLE_EQ(torque[1], 0);
    struct Case {
        double v, factor;
    } cases[] = {{0.05, 10}, {0.5, 2}, {1.5, 1}};
    for (const Case &c : cases) {
        Vehicle.v = c.v;
        PT_Wheels_UpdateTrq(in, inertia, torque, 0.001);
        EXPECT_DOUBLE_EQ(inertia[2], c.factor) << c.v;
    }
    SimCore.State = SCState_EndIdleGet;
    PT_Wheels_UpdateTrq(in, inertia, torque, 0.001);
    EXPECT_EQ(IF.WheelOut[0].Trq_B2W, 0);
    EXPECT_DOUBLE_EQ(inertia[2], 1);
}

} // namespace
