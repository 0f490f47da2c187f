// Tests of the power-flow balance: the powertrain's own terms, the totals, stored power and loss.
#include "pt_test_util.h"

#include <cstring>

using pttest::PTTest;

namespace {

class PowerFlow : public PTTest {
protected:
    void SetUp() override
    {
        PTTest::SetUp();
        // These arrays outlive a test; without clearing, terms set by one test would enter the
        // sums of the next.
        memset(PowerDelta, 0, sizeof PowerDelta);
        memset(PowerStore, 0, sizeof PowerStore);
        memset(PowerLoss, 0, sizeof PowerLoss);
        PowerCalcOn = 1;
    }
    void TearDown() override
    {
        // Switched on again because a test may have turned the calculation off.
        PowerCalcOn = 1;
        PTTest::TearDown();
    }
    // A lossless chain: engine, clutch and gearbox pass the same power on.
    void lossless(double trq, double rotv)
    {
        // The gearbox has a ratio of 4: 100 Nm at 200 rad/s become 400 Nm at 50 rad/s, 20 kW at
        // each stage.
        PowerTrain.Engine_IF.Trq = trq;
        PowerTrain.Engine_IF.rotv = rotv;
        tPTClutch_IF &c = PowerTrain.Clutch_IF;
        c.Trq_in = c.Trq_out = trq;
        c.rotv_in = c.rotv_out = rotv;
        tPTGearBox_IF &g = PowerTrain.GearBox_IF;
        g.Trq_in = trq;
        g.rotv_in = rotv;
        g.Trq_out = trq * 4;
        g.rotv_out = rotv / 4;
    }
};

TEST_F(PowerFlow, EngineIsASourceAndALosslessChainLosesNothing)
{
    lossless(100, 200);
    PowerTrain_CalcPost(0.001);
    PowerFlow_Calc();
    // Power a component gives out counts negative here: -(100 Nm x 200 rad/s). PwrO below holds
    // the same power as a positive number.
    EXPECT_DOUBLE_EQ(PowerDelta[PwrD_PT_Engine], -20000);
    const tDDictEntry *e = DDictGetEntry("PwrD.PT.Engine"); // declared when the module starts
    EXPECT_EQ(e, nullptr);
    PowerTrain_DeclQuants();
    // Declared only after the calculation, the quantity still reads the current value, as it
    // refers to the array's entry.
    e = DDictGetEntry("PwrD.PT.Engine");
    ASSERT_NE(e, nullptr);
    EXPECT_DOUBLE_EQ(e->GetFunc(e->Var), -20000);
    EXPECT_DOUBLE_EQ(PowerDelta[PwrD_PT_Clutch], 0);
    EXPECT_DOUBLE_EQ(PowerDelta[PwrD_PT_GearBox], 0);
    EXPECT_DOUBLE_EQ(PowerDelta[PwrD_PT_Total], -20000);
    EXPECT_DOUBLE_EQ(PowerLoss[PwrSL_PT], 0);
    EXPECT_DOUBLE_EQ(powerTrain.PTEngine.PwrO, 20000);
}

TEST_F(PowerFlow, LossesOfClutchBearingsAndBrakesAndTheStoredPower)
{
    lossless(100, 200);
    PowerTrain.Clutch_IF.rotv_out = 190; // slipping: 1 kW into the clutch
    PowerTrain.GearBox_IF.rotv_in = 190;
    // 190 / 4, so that the gearbox stays lossless and the clutch slip, 100 Nm x 10 rad/s, is the
    // only loss in the chain.
    PowerTrain.GearBox_IF.rotv_out = 47.5;
    PowerDelta[PwrD_PT_Inert_DL] = 300; // written by the driveline kind
    // With the wheel at 50 rad/s this bearing torque takes 100 W, which joins the 300 W of inertia
    // in the driveline term.
    Vehicle.FL.Trq_WhlBearing = -2;
    PowerTrain.PowerTrain_IF.WheelOut[0].rotv = 50; // copied to the wheels by the output copy
    PowerTrain.PowerTrain_IF.WheelOut[1].rotv = 50;
    PowerTrain_CalcPost(0.001);
    Vehicle.FR.Trq_B2WC = -100; // after the output copy, as the brake's post-step would
    PowerFlow_Calc();
    EXPECT_DOUBLE_EQ(PowerDelta[PwrD_PT_Clutch], 1000);
    EXPECT_DOUBLE_EQ(PowerDelta[PwrD_PT_DriveLine], 300 + 100);
    EXPECT_DOUBLE_EQ(PowerStore[PwrSL_PT], 300);
    // The inertia's 300 W are stored and not lost, so only clutch and bearing count.
    EXPECT_DOUBLE_EQ(PowerLoss[PwrSL_PT], 1000 + 100);
    EXPECT_DOUBLE_EQ(PowerDelta[PwrD_Brake_Total], -5000);
    EXPECT_DOUBLE_EQ(PowerLoss[PwrSL_Brake], -5000);
    // Engine, clutch, driveline and brake add up to -23600 W.
    EXPECT_DOUBLE_EQ(PowerDelta[PwrD_Total], -20000 + 1000 + 400 - 5000);
}

TEST_F(PowerFlow, TwinTiresOfTheSecondAxleCountOnlyThere)
{
    Vehicle.Cfg.nWheels = 6;
    Vehicle.Cfg.Wheel[2].TwinWidth = 0.3;
    // Each wheel has seven entries; the one at offset 6 is what the total sums.
    for (int i = 0; i < 6; i++)
        PowerDelta[PwrD_Tire_Wheel + 7 * i + 6] = 10;
    // The twin entries start at wheel 2. All four get 100, but only wheels 2 and 3 count: 6 x 10 +
    // 2 x 100 = 260, not 460.
    for (int w = 2; w < 6; w++)
        PowerDelta[PwrD_Tire_Twin + 7 * (w - 2) + 6] = 100;
    PowerFlow_Calc();
    EXPECT_DOUBLE_EQ(PowerDelta[PwrD_Tire_Total], 60 + 200);
}

TEST_F(PowerFlow, OffTheTermsStayButTheComponentPowersAreKept)
{
    PowerCalcOn = 0;
    lossless(100, 200);
    // A marker value that any write to the term would replace.
    PowerDelta[PwrD_PT_Engine] = 7;
    PowerTrain_CalcPost(0.001);
    PowerFlow_Calc();
    EXPECT_EQ(PowerDelta[PwrD_PT_Engine], 7);
    EXPECT_EQ(PowerLoss[PwrSL_PT], 0);
    EXPECT_DOUBLE_EQ(powerTrain.PTEngine.PwrO, 20000);
    EXPECT_DOUBLE_EQ(powerTrain.PTGearBox.PwrO, 20000);
}

} // namespace
