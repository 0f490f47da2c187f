// Tests of the hybrid strategy modules: the hysteresis of the mode checks, the torque splits, the
// engine start/stop sequencer, the gas-pedal interpreter, the battery-power torque limits and the
// consumption values, each against values worked out by hand.
#include "pt_test_util.h"

#include <string>

using pttest::PTTest;

namespace {

// Fixture for the strategy functions, which the tests call directly on one shared interface record
// instead of through a running powertrain. GoogleTest builds a new object for each test, so cfg
// and IF start from the values of SetUp. Within a test they keep what earlier calls and
// assignments left in them, so the order of statements matters.
class Strategy : public PTTest {
protected:
    void SetUp() override
    {
        // An override replaces the base method, so without this call the base fixture's own
        // preparation would not run.
        PTTest::SetUp();
        cfg.BattHV = {20, 90, 10, 300};
        cfg.BattLV = {20, 90, 60, 12};
        cfg.ISG.Level = PTLevel_HV1;
        cfg.nWheels = 4;
        // IF keeps a pointer, not a copy: a later change to cfg in a test is also seen through IF.
        IF.CfgIF = &cfg;
        IF.EngineIn.Engine_on = 1;
        // These torques are the base of the expected numbers below: full load 300, optimum 200,
        // and a machine that can drive with 100 and generate with -80.
        IF.EngineIn.TrqFull = 300;
        IF.EngineIn.TrqDrag = -30;
        IF.EngineIn.TrqOpt = 200;
        IF.ISGIn.TrqMot_max = 100;
        IF.ISGIn.TrqGen_max = -80;
    }
    tPTControl_CfgIF cfg{};
    tPTControl_IF IF{};
    const char *P = "PowerTrain.Control.";
    // P leads the keys that are read, M leads the messages that are logged.
    const char *M = "PowerTrain.Control Test";
};

TEST_F(Strategy, SocHysteresisOfBoostAndLoadShift)
{
    tSM_Module *boost = SM_Boost_New(inf, P, M, &cfg, -1);
    // The mode passed in is the one currently active and selects the threshold. Entering from
    // engine drive needs a SOC of 29.5, staying in boost only 24.5, so between the two the present
    // mode is kept.
    struct {
        double soc;
        int mode;
        int want;
    } boostCases[] = {
        {29.4, SMode_EngDrive, 0}, {29.5, SMode_EngDrive, 1}, {24.5, SMode_Boost, 1}, {24.4, SMode_Boost, 0}};
    for (const auto &c : boostCases) {
        IF.BattHVIn.SOC = c.soc;
        EXPECT_EQ(SM_Boost_Check(boost, &IF, c.mode, 310), c.want) << c.soc;
    }
    // A SOC well above both thresholds leaves the torque alone to decide.
    IF.BattHVIn.SOC = 50;
    EXPECT_EQ(SM_Boost_Check(boost, &IF, SMode_EngDrive, 301.9), 0); // 300 + 4/2 to enter
    EXPECT_EQ(SM_Boost_Check(boost, &IF, SMode_Boost, 298.1), 1);    // 300 - 4/2 to stay
    SM_Boost_Delete(boost);

    tSM_Module *shift = SM_LoadShift_New(inf, P, M, &cfg, -1);
    shift->rotv_idle = 80;
    IF.EngineIn.rotv = 100;
    IF.BattHVIn.SOC = 40;                                              // at most 55 - 10/2 = 50 to enter
    EXPECT_EQ(SM_LoadShift_Check(shift, &IF, SMode_EngDrive, 118), 1); // 200 * 0.6 - 2
    EXPECT_EQ(SM_LoadShift_Check(shift, &IF, SMode_EngDrive, 118.1), 0);
    // Staying is allowed up to 200 * 0.6 + 2 = 122, so a demand between 118 and 122 does not
    // toggle the mode.
    EXPECT_EQ(SM_LoadShift_Check(shift, &IF, SMode_LoadShift, 122), 1);
    IF.BattHVIn.SOC = 51;
    EXPECT_EQ(SM_LoadShift_Check(shift, &IF, SMode_EngDrive, 100), 0);
    SM_LoadShift_Delete(shift);
}

// The band is 5 wide, as the thresholds 24.5 and 29.5 of the test above show. A centre of 19 puts
// the leaving limit at 16.5, below the battery's 20, and the entering limit at 21.5, inside it, so
// just one of the two warns.
TEST_F(Strategy, SocLimitsOutsideTheBatteryWarnButCreate)
{
    set("PowerTrain.Control.Boost.SOC_lim", "19");
    tSM_Module *boost = SM_Boost_New(inf, P, M, &cfg, -1);
    ASSERT_NE(boost, nullptr);
    EXPECT_TRUE(
        capture->has("PowerTrain.Control Test Boost mode: SOC_lim_out is outside of battery SOC limits", LogKind_Warn));
    EXPECT_FALSE(capture->has("SOC_lim_in is outside"));
    SM_Boost_Delete(boost);
}

TEST_F(Strategy, PedalRangesMakeStartStopAndCoastingEasierToEnterThanToStay)
{
    set("PowerTrain.Control.StartStop.Gas_lim_range", "0.04");
    set("PowerTrain.Control.Coasting.Gas_lim_range", "0.02");
    tSM_Module *ss = SM_StartStop_New(inf, P, M, &cfg, -1);
    tSM_Module *co = SM_Coasting_New(inf, P, M, &cfg, -1);
    IF.BattHVIn.SOC = 60;
    IF.Brake = 1;
    IF.Gas = 0.06; // StartStop: at most 0.05 + 0.02 to enter, 0.05 - 0.02 to stay
    EXPECT_EQ(SM_StartStop_Check(ss, &IF, SMode_EngDrive), 1);
    EXPECT_EQ(SM_StartStop_Check(ss, &IF, SMode_StartStop), 0);
    IF.Velocity = 10;
    IF.Gas = 0.015; // Coasting: at most 0.01 + 0.01 to enter, 0 to stay
    EXPECT_EQ(SM_Coasting_Check(co, &IF, SMode_EngDrive), 1);
    EXPECT_EQ(SM_Coasting_Check(co, &IF, SMode_Coasting), 0);
    SM_StartStop_Delete(ss);
    SM_Coasting_Delete(co);

    cfg.GearBox.GBKind = PTGBKind_Manual; // coasting needs an automatic
    co = SM_Coasting_New(inf, P, M, &cfg, -1);
    // The pedal is released, which meets even the stricter limit for staying, so the refusal comes
    // from the gearbox kind.
    IF.Gas = 0;
    EXPECT_EQ(SM_Coasting_Check(co, &IF, SMode_EngDrive), 0);
    SM_Coasting_Delete(co);
}

// With a manual gearbox a gear engaged while the engine is off refuses the engine's stop until the
// car has driven off; an automatic's gear request does not.
TEST_F(Strategy, StartStopRefusesAfterAGearWasEngagedWhileOff)
{
    cfg.GearBox.GBKind = PTGBKind_AutoWithManual;
    tSM_Module *ss = SM_StartStop_New(inf, P, M, &cfg, -1);
    IF.BattHVIn.SOC = 60;
    IF.Brake = 1;
    EXPECT_EQ(SM_StartStop_Check(ss, &IF, SMode_StartStop), 1);
    IF.GearNoTrg = 1;
    EXPECT_EQ(SM_StartStop_Check(ss, &IF, SMode_StartStop), 1);
    IF.GearNoTrg = 0;
    EXPECT_EQ(SM_StartStop_Check(ss, &IF, SMode_StartStop), 1);
    SM_StartStop_Delete(ss);

    cfg.GearBox.GBKind = PTGBKind_Manual;
    // A new module starts without the latch. The first check below must succeed, so that the
    // refusal after it can be put down to the gear alone.
    ss = SM_StartStop_New(inf, P, M, &cfg, -1);
    IF.BattHVIn.SOC = 60;
    IF.Brake = 1;
    IF.Clutch = 1;
    EXPECT_EQ(SM_StartStop_Check(ss, &IF, SMode_StartStop), 1);
    IF.GearNoTrg = 1;
    EXPECT_EQ(SM_StartStop_Check(ss, &IF, SMode_StartStop), 0);
    IF.GearNoTrg = 0;
    EXPECT_EQ(SM_StartStop_Check(ss, &IF, SMode_StartStop), 0); // latched until driven off
    IF.Velocity = 3;
    // Called for its effect on the module, not for its result: seeing the car move in engine drive
    // clears the latch.
    SM_StartStop_Check(ss, &IF, SMode_EngDrive);
    IF.Velocity = 0;
    EXPECT_EQ(SM_StartStop_Check(ss, &IF, SMode_EngDrive), 1);
    SM_StartStop_Delete(ss);
}

TEST_F(Strategy, TorqueSplitsOfTheModes)
{
    // Filled by hand instead of by a New function, as the calculations need just these fields.
    // Index -1 stands for the ISG, whose outputs are checked below.
    tSM_Module m{};
    m.MotorIdx = -1;
    m.rotv_idle = 80;
    EXPECT_EQ(SM_Boost_Calc(&m, &IF, 350), 0);
    EXPECT_EQ(IF.EngineOut.Trq_trg, 300);
    EXPECT_EQ(IF.ISGOut.Trq_trg, 50);
    SM_Assist_Calc(&m, &IF, 260);
    EXPECT_EQ(IF.ISGOut.Trq_trg, 60);
    EXPECT_EQ(IF.EngineOut.Trq_trg, 200);
    // 100 rpm are 10.47 rad/s and the engine turns 5 rad/s above idle, so about 0.48 of the
    // generating limit is allowed: roughly -38 of the 100 units of load shift.
    IF.EngineIn.rotv = 85; // half way up the 100 rpm band above idle
    SM_LoadShift_Calc(&m, &IF, 100);
    EXPECT_NEAR(IF.ISGOut.Trq_trg, -80 * (5 / 10.4719755), 1e-9);
    SM_ElecDrive_Calc(&m, &IF, 0, 150);
    EXPECT_EQ(IF.ISGOut.Trq_trg, 100);
    SM_RegDrag_Calc(&m, &IF, 0, -150);
    EXPECT_EQ(IF.ISGOut.Trq_trg, -80);
    // The same demand with the flag set gives no machine torque, where the call before was cut to
    // the limit of -80.
    SM_RegDrag_Calc(&m, &IF, 1, -150);
    EXPECT_EQ(IF.ISGOut.Trq_trg, 0);

    double ratios[9][16] = {};
    IF.WheelIn[0].Trq_BrakeReg_trg = 400;
    SM_RegBrake_Calc(&m, &IF, ratios, 0, 0, -20); // no machine-to-wheel ratio: nothing to brake
    EXPECT_EQ(IF.ISGOut.Trq_trg, 0);
    // Row 0 belongs to the machine with index -1, columns 8 and 9 to wheels 0 and 1. The wheels
    // would allow 400 / 10 = 40 and 600 / 10 = 60; the smaller counts, so neither wheel is braked
    // beyond its target.
    ratios[0][8] = 10;
    IF.WheelIn[1].Trq_BrakeReg_trg = 600;
    ratios[0][9] = 10;
    SM_RegBrake_Calc(&m, &IF, ratios, 1, 0, -20); // min |400 / 10|, with the demand: -40 - 20
    EXPECT_EQ(IF.ISGOut.Trq_trg, -60);

    // With the engine off a split that needs it returns -1 and also withdraws its outputs, so no
    // target of the earlier calls remains in force.
    IF.EngineIn.Engine_on = 0;
    EXPECT_EQ(SM_Assist_Calc(&m, &IF, 260), -1);
    EXPECT_EQ(IF.EngineOut.Trq_trg, PT_NOTSET);
    EXPECT_EQ(IF.ISGOut.Load, 0);
    EXPECT_EQ(SM_EngDrive_Calc(&IF, 100), -1);
}

TEST_F(Strategy, EngineStopBrakesTheEngineDownThenReleasesTheMachine)
{
    tSM_EngStartStop *s = SM_EngStartStop_New(inf, P, M, &cfg, -1);
    IF.EngineIn.rotv = 50;
    EXPECT_EQ(SM_EngStop_Calc(s, &IF), 0);
    EXPECT_EQ(IF.ISGOut.Trq_trg, -50); // -P_ISG * rotv
    EXPECT_EQ(IF.EngineOut.Load, 0);
    IF.EngineIn.rotv = 200;
    EXPECT_EQ(SM_EngStop_Calc(s, &IF), 0);
    EXPECT_EQ(IF.ISGOut.Trq_trg, -80); // within the generating limit
    IF.EngineIn.rotv = 1;
    EXPECT_EQ(SM_EngStop_Calc(s, &IF), 1);
    EXPECT_EQ(IF.ISGOut.Load, 0);
    EXPECT_EQ(IF.ISGOut.Trq_trg, PT_NOTSET);

    IF.EngineIn.Engine_on = 0;
    EXPECT_EQ(SM_EngStart_Calc(s, &IF), 0);
    EXPECT_EQ(IF.ISGOut.Load, 1);
    EXPECT_EQ(SM_EngStart_Calc(s, &IF), 0);
    IF.EngineIn.Engine_on = 1;
    EXPECT_EQ(SM_EngStart_Calc(s, &IF), 1);
    EXPECT_EQ(IF.EngineOut.set_ISC, 1);
    // The loop counts the calls that return 0. The 200th call of 1 ms ends it uncounted, hence
    // 199.
    int calls = 0;
    while (!SM_EngStart_Observe(s, 0.001))
        calls++;
    EXPECT_EQ(calls, 199); // 0.2 s
    SM_EngStartStop_Delete(s);
}

TEST_F(Strategy, GasInterpreterLinearCurveAndFadeNearIdle)
{
    tGasInterpret gi{};
    cfg.Engine.rotv_idle = 80;
    ASSERT_EQ(GasInterpret_New(&gi, inf, P, M, &cfg), 0);
    IF.Gas = 0;
    IF.EngineIn.rotv = 200;
    GasInterpret_Calc(&gi, &IF);
    EXPECT_DOUBLE_EQ(gi.Trq_trg, -10);
    IF.EngineIn.rotv = 80; // at idle the negative demand fades to 0
    GasInterpret_Calc(&gi, &IF);
    EXPECT_DOUBLE_EQ(gi.Trq_trg, 0);
    // A pedal value above 1 counts as 1. The speed is still at idle, which shows that the fade
    // leaves a positive demand alone.
    IF.Gas = 1.5;
    GasInterpret_Calc(&gi, &IF);
    EXPECT_DOUBLE_EQ(gi.Trq_trg, 160);
    GasInterpret_Delete(&gi);

    set("PowerTrain.Control.GasInterpret.Mode", "Curve");
    const char *good[] = {"0 0", "0.5 0.25", "1 1", nullptr};
    InfoSetTxt(inf, "PowerTrain.Control.GasInterpret.NormTrq", good);
    ASSERT_EQ(GasInterpret_New(&gi, inf, P, M, &cfg), 0);
    IF.Gas = 0.5;
    IF.EngineIn.rotv = 200;
    GasInterpret_Calc(&gi, &IF);
    // The curve scales the span from -10 at no pedal to 160 at full pedal, 170 in all: half pedal
    // gives 0.25 * 170 - 10 = 32.5.
    EXPECT_DOUBLE_EQ(gi.Trq_trg, 0.25 * 170 - 10);
    GasInterpret_Delete(&gi);

    // Both ends of this curve are wrong, and one call must report both: the check goes on after
    // the first error.
    const char *bad[] = {"0.1 0", "1 0.9", nullptr};
    InfoSetTxt(inf, "PowerTrain.Control.GasInterpret.NormTrq", bad);
    EXPECT_EQ(GasInterpret_New(&gi, inf, P, M, &cfg), -1);
    EXPECT_TRUE(capture->has(std::string(M) + ": first pedal value in curve "
                                              "'PowerTrain.Control.GasInterpret.NormTrq' must be zero"));
    EXPECT_TRUE(
        capture->has("last normed torque value in curve 'PowerTrain.Control.GasInterpret.NormTrq' must be one"));
    InfoDelKey(inf, "PowerTrain.Control.GasInterpret.NormTrq");
    EXPECT_EQ(GasInterpret_New(&gi, inf, P, M, &cfg), -1);
    EXPECT_TRUE(capture->has("failed to read 'PowerTrain.Control.GasInterpret.NormTrq'"));
}

TEST_F(Strategy, BatteryPowerLimitsTorqueAndStandstillDividesBySmallSpeed)
{
    IF.BattHVIn.Pwr_max = 10050; // 10 kW after the 50 W reserve
    IF.ISGIn.rotv = 100;
    IF.ISGIn.TrqMot_max = 500;
    IF.ISGIn.TrqGen_max = -500;
    // 10000 W at 100 rad/s allow 100 Nm each way. The driving limit is lowered in IF, the
    // generating one is the return value.
    double gen = Calc_BattPwr2MaxTrq(&IF, -1, 1);
    EXPECT_DOUBLE_EQ(IF.ISGIn.TrqMot_max, 100);
    EXPECT_DOUBLE_EQ(gen, -100);
    IF.ISGIn.rotv = 0;
    // Set above the 1e9 that the battery allows at the substitute speed, so that the battery limit
    // is the one seen.
    IF.ISGIn.TrqMot_max = 1e12;
    Calc_BattPwr2MaxTrq(&IF, -1, 1);
    EXPECT_DOUBLE_EQ(IF.ISGIn.TrqMot_max, 10000 / 1e-05);
}

TEST_F(Strategy, ConsumptionAtStandstillAndUnderWay)
{
    tPTConsump c{};
    cfg.Engine.Fuel_l2kWh = 8.5;
    EXPECT_EQ(Consump_New(&c, inf, P, M, &cfg, 0, 0), -1);
    Vehicle.Distance = 5000; // where the previous run ended: the new run counts from its own start
    ASSERT_EQ(Consump_New(&c, inf, P, M, &cfg, 1, 1), 0);
    Vehicle.v = 0;
    Vehicle.Distance = 0;
    IF.EngineIn.FuelFlow = 1e-4;
    // Standing still, the values per distance are 0 instead of a division by zero, while the
    // absolute amount still grows by flow times step.
    Consump_Calc(&c, &IF, 1);
    EXPECT_EQ(c.Fuel.Act, 0);
    EXPECT_EQ(c.Fuel.Avg, 0);
    EXPECT_DOUBLE_EQ(c.Fuel.Abs, 1e-4);
    Vehicle.v = 20;
    Vehicle.Distance = 1000;
    Consump_Calc(&c, &IF, 1);
    EXPECT_DOUBLE_EQ(c.Fuel.Act, 1e5 * 1e-4 / 20); // 0.5 l/100km
    EXPECT_DOUBLE_EQ(c.Fuel.Avg, 1e5 * 2e-4 / 1000);
    EXPECT_DOUBLE_EQ(c.Comb_E.Abs, 2e-4 * 8.5);
    // The reset clears the sums before this step is added: 1e-4 remains instead of 3e-4, and with
    // no distance covered since then the average is 0.
    c.Reset = 1;
    Consump_Calc(&c, &IF, 1);
    EXPECT_DOUBLE_EQ(c.Fuel.Abs, 1e-4);
    EXPECT_EQ(c.Fuel.Avg, 0);
}

} // namespace
