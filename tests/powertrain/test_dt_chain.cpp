// One conventional chain stepped through the drivetrain slots by the test powertrain kind: a
// Mapping engine idles, a friction clutch engages while the gearbox output speeds up, and a shift
// runs the ratio over its 50 ms while the old gear is still reported; in neutral a torque
// converter's free turbine runs up to a fast pump and no further.
#include "dt_test_chain.h"
#include "pt_test_util.h"

#include <cmath>
#include <string>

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

// In neutral the turbine behind a converter is a small free inertia: the converter brings it up to
// the pump within the first millisecond, not past it. Stepped on the converter's torque it flew past
// a pump above some 220 rad/s, ever further back and forth, until no speed was finite (a rolling
// start in neutral at 70 km/h). Both places of the converter: the clutch in front of "Automatic",
// and the one inside "Auto_Conv".
TEST_F(Chain, InNeutralAConvertersTurbineRunsUpToAFastPumpAndNoFurther)
{
    const struct Case {
        const char *gearBox, *clutch, *convPrefix;
        bool inGearBox;
    } cases[] = {{"Automatic 1", "Converter 0", "PowerTrain.Clutch.", false},
                 {"Auto_Conv 1", "Closed 1", "PowerTrain.GearBox.Conv.", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gearBox);
        PowerTrain_Delete();
        dttest::setKey(inf, "PowerTrain.GearBox.Kind", c.gearBox);
        dttest::setKey(inf, "PowerTrain.Clutch.Kind", c.clutch);
        const std::string conv = c.convPrefix;
        dttest::setKey(inf, (conv + "Adjust").c_str(), "1");
        dttest::setKey(inf, (conv + "k_E").c_str(), "0 0.0045\n0.5 0.0043\n0.8 0.0035\n0.9 0.0025\n1 0");
        dttest::setKey(inf, (conv + "mue").c_str(), "0 2\n0.5 1.5\n0.85 1\n1 1");
        dttest::chain() = dttest::Chain{};
        dttest::chain().outSpeed = 300;
        start(300, 0);
        const tPTGearBox_IF &gb = PowerTrain.GearBox_IF;
        for (int k = 0; k < 50; k++) {
            run(0.001);
            const double pump = c.inGearBox ? gb.ClutchOut.rotv_in : PowerTrain.Clutch_IF.rotv_in;
            const double turbine = c.inGearBox ? gb.ClutchOut.rotv_out : gb.rotv_in;
            ASSERT_TRUE(std::isfinite(pump) && std::isfinite(turbine)) << "after " << k + 1 << " ms";
            ASSERT_GT(pump, 200) << "after " << k + 1 << " ms";
            // Caught up, it follows the pump as the idling engine slows it, lagging a little.
            ASSERT_NEAR(turbine, pump, 0.01 * pump) << "after " << k + 1 << " ms";
        }
        EXPECT_EQ(gb.GearNo, 0);
    }
}

} // namespace
