// One conventional chain stepped through the drivetrain slots by the test powertrain kind: a
// Mapping engine idles, a friction clutch engages while the gearbox output speeds up, and a shift
// runs the ratio over its 50 ms while the old gear is still reported.
#include "dt_test_chain.h"
#include "pt_test_util.h"

#include <cmath>

using pttest::PTTest;

namespace {

class Chain : public PTTest {
protected:
    void SetUp() override
    {
        PTTest::SetUp();
        dttest::registerChainKinds();
        dttest::chain() = dttest::Chain{};
        dttest::setChainKeys(inf);
    }
    // Starts the chain as the core does: creation, then the last start cycle with its set-up.
    void start(double engineSpeed, int gear)
    {
        dttest::chain().rotvStart = engineSpeed;
        dttest::chain().gear = gear;
        DrivMan.Init.GearNo = gear;
        ASSERT_EQ(PowerTrain_New(inf), 0) << testing::PrintToString(capture->problems());
        SimCore.State = SCState_StartLastCycle;
        ASSERT_EQ(PowerTrain_Calc(0.001), 0);
        SimCore.State = SCState_Simulate;
    }
    static double idle() { return 800 * 0.104719755; }
};

TEST_F(Chain, EngineIdlesClutchEngagesAndTheShiftRunsOverFiftyMilliseconds)
{
    start(idle() + 10, 1);
    const tPTEngine_IF &engine = PowerTrain.Engine_IF;
    const tPTClutch_IF &clutch = PowerTrain.Clutch_IF;
    const tPTGearBox_IF &gb = PowerTrain.GearBox_IF;
    dttest::Chain &c = dttest::chain();

    // Clutch released, output at rest: the idle controller holds the engine at its idle speed.
    run(2.0);
    EXPECT_NEAR(engine.rotv, idle(), 2.0);
    EXPECT_NEAR(PowerTrain.PowerTrain_IF.Engine_rotv, engine.rotv, 1e-12);
    EXPECT_GT(PowerTrain.EngineCU_IF.Load, 0.0);
    EXPECT_EQ(gb.GearNo, 1);
    EXPECT_DOUBLE_EQ(gb.rotv_in, 0.0);

    // The output speeds up to a little below idle in first gear while the clutch closes over 1 s.
    c.outTarget = (idle() - 5) / 3.5;
    c.outRate = c.outTarget / 0.5;
    double maxTrq = 0;
    for (int k = 0; k <= 1000; k++) {
        c.clutch = 1.0 - k / 1000.0;
        run(0.001);
        maxTrq = std::max(maxTrq, clutch.Trq_out);
    }
    run(1.0);
    EXPECT_GT(maxTrq, 10.0);                           // the engine drove the gearbox while slipping
    EXPECT_NEAR(clutch.rotv_in, clutch.rotv_out, 0.2); // stuck
    EXPECT_NEAR(engine.rotv, 3.5 * c.outSpeed, 0.2);
    EXPECT_GT(engine.rotv, powerTrain.PTEngine.CfgIF.rotv_off);

    // Clutch released, second gear; then the 2 -> 3 request.
    c.clutch = 1;
    c.gear = 2;
    run(0.1);
    ASSERT_EQ(gb.GearNo, 2);
    ASSERT_DOUBLE_EQ(gb.i, 2.0);
    c.gear = 3;
    int steps = 0;
    for (; steps < 60 && gb.GearNo == 2; steps++) {
        run(0.001);
        if (gb.GearNo == 2) {
            EXPECT_NEAR(gb.i, 2.0 - 12.0 * (steps + 1) * 0.001, 1e-9) << steps; // -12 1/s
        }
    }
    EXPECT_GE(steps, 50); // the ratio passes 1.4 in the 250th or 251st sub-step
    EXPECT_LE(steps, 51);
    EXPECT_EQ(gb.GearNo, 3);
    EXPECT_DOUBLE_EQ(gb.i, 1.4);
    EXPECT_EQ(PowerTrain.PowerTrain_IF.GearNo, 3);
}

} // namespace
