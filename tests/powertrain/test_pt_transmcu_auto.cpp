// Tests of the shift control of the stepped automatic transmission units and of the units
// "Automatic" and "Auto_Conv": automatic and manual gear decisions, the shift tables and their
// faults, the converter placement checks, the lock-up clutch and the torque cut.
#include "dt_test_util.h"

#include "ShiftCtrl.h"
#include "TransmCUAuto.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using dttest::DTTest;

namespace {

using dttest::Keys;

constexpr double kRpm = 0.104719755;

// Five forward gears and one reverse gear; up at 3000 rpm, down at 1000 rpm (gear 1 never down).
const Keys kShift = {{"PowerTrain.TCU.ShiftCtrl.nShift", "1 0 3000\n2 1000 3000\n3 1000 3000"},
                     {"PowerTrain.TCU.ShiftCtrl.ShiftDelay", "0.5"}};

class ShiftCtrlTest : public DTTest {
protected:
    int read(const Keys &keys, int nF = 5, int nB = 1)
    {
        capture->clear();
        InfoDelete(inf);
        inf = InfoNew();
        for (const auto &[k, v] : keys)
            key(k, v);
        ShiftCtrl_Free(&sc);
        sc = tShiftCtrl{};
        cfg = tPTTransmCU_CfgIF{};
        cfg.GearBox.nFGears = nF;
        cfg.GearBox.nBGears = nB;
        return ShiftCtrl_GetParam(inf, &sc, "PowerTrain.TCU.", "PowerTrain.TCU Automatic", -1, &cfg);
    }
    void TearDown() override
    {
        ShiftCtrl_Free(&sc);
        DTTest::TearDown();
    }
    // One decision in gear cur at input speed v (rpm) with the selector sel and the request req.
    int decide(int cur, int sel, double rpm, double passed, int req = (int)PT_NOTSET, int lastTarget = -100)
    {
        const double load = tcu.Load;
        tcu = tPTTransmCU_IF{};
        tcu.Load = load;
        tcu.GearBoxIn.GearNo = cur;
        tcu.SelectorCtrl = sel;
        tcu.ClutchIn.rotv_out = rpm * kRpm;
        tcu.ClutchIn.rotv_in = rpm * kRpm;
        tcu.GearBoxOut.GearNoTrg = req;
        sc.PassedTime = passed;
        sc.GearNoTrg = lastTarget == -100 ? cur : lastTarget;
        ShiftCtrl_Calc(&sc, &tcu, 0);
        return sc.GearNoTrg;
    }
    tShiftCtrl sc{};
    tPTTransmCU_CfgIF cfg{};
    tPTTransmCU_IF tcu{};
};

TEST_F(ShiftCtrlTest, LinearTableRepeatsItsLastRowForHigherGears)
{
    ASSERT_EQ(read(kShift), 0) << problems();
    EXPECT_EQ(sc.Mode, 0);
    EXPECT_EQ(sc.Kind, ShiftCtrl_Kind_Linear);
    EXPECT_NEAR(sc.UpSpeed[1], 3000 * kRpm, 1e-9);
    EXPECT_EQ(sc.DownSpeed[1], 0);
    EXPECT_NEAR(sc.DownSpeed[5], 1000 * kRpm, 1e-9);
    EXPECT_NEAR(sc.UpSpeedB[1], 3000 * kRpm, 1e-9);
    EXPECT_NEAR(sc.rotv_max, 7000 * kRpm, 1e-9);
}

TEST_F(ShiftCtrlTest, AutomaticDecisions)
{
    ASSERT_EQ(read(kShift), 0);
    struct Case {
        const char *what;
        int cur, sel;
        double rpm, passed;
        int target;
    } cases[] = {
        {"drive from neutral", 0, 1, 0, 0, 1},
        {"up-shift speed reached", 2, 1, 3000, 0.5, 3},
        {"up-shift within the delay", 2, 1, 3100, 0.4, 2},
        {"top gear stays", 5, 1, 5000, 1, 5},
        {"down-shift speed", 3, 1, 900, 1, 2},
        {"first gear never down", 1, 1, 500, 1, 1},
        {"reverse from first", 1, -1, 500, 1, -1},
        {"neutral selector", 3, 0, 2000, 1, 0},
        {"a gear number as selector", 1, 4, 2000, 1, 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decide(c.cur, c.sel, c.rpm, c.passed), c.target) << c.what;
    EXPECT_EQ(decide(3, -9, 2000, 1), 0);
    EXPECT_EQ(tcu.GearBoxOut.set_ParkBrake, 1);
}

// Drive engaged while rolling takes the gear that fits: the lowest whose speed in it lies below its
// up-shift speed (3000 rpm), the top gear when none does. First gear raced the engine (9600 rpm at
// 80 km/h) and the control shifted up through every gear after it.
TEST_F(ShiftCtrlTest, DriveEngagedWhileRollingTakesTheGearThatFits)
{
    const double ratios[] = {0, 3.5, 2.1, 1.4, 1.0, 0.8};
    struct Case {
        const char *what, *ref;
        double out; // rad/s at the gearbox output
        int target;
    } cases[] = {
        {"standing", "GearBox_In", 0, 1},
        {"slow: first fits", "GearBox_In", 50, 1},
        {"third at 3500 rpm, fourth at 2500 rpm", "GearBox_In", 2500 * kRpm, 4},
        {"rolling backwards: by the speed's size", "GearBox_In", -2500 * kRpm, 4},
        {"too fast for every gear: the top one", "GearBox_In", 4000 * kRpm, 5},
        {"engine as reference: the same speeds", "Engine", 2500 * kRpm, 4},
        {"output as reference: no gear changes it", "GearBox_Out", 2500 * kRpm, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Keys keys = kShift;
        keys.push_back({"PowerTrain.TCU.ShiftCtrl.RotvRef", c.ref});
        ASSERT_EQ(read(keys), 0) << problems();
        std::copy(std::begin(ratios), std::end(ratios), cfg.GearBox.iForwardGears);
        tcu = tPTTransmCU_IF{};
        tcu.CfgIF = &cfg;
        tcu.SelectorCtrl = 1;
        tcu.GearBoxIn.rotv_out = c.out;
        tcu.GearBoxOut.GearNoTrg = (int)PT_NOTSET;
        sc.GearNoTrg = 0;
        ShiftCtrl_Calc(&sc, &tcu, 0);
        EXPECT_EQ(sc.GearNoTrg, c.target);
        EXPECT_EQ(ShiftCtrl_FitGear(&sc, &tcu), c.target);
    }
}

// The rows are taken as given, each told once: row k is gear k whatever its gear column says, and
// where a gear's down-shift speed lies above its up-shift speed and both hold, the down-shift wins.
TEST_F(ShiftCtrlTest, RowsAreTakenAsGivenAndTold)
{
    ASSERT_EQ(read({{"PowerTrain.TCU.ShiftCtrl.nShift", "1 0 3000\n7 2500 2000\n3 1000 3000"}}), 0) << problems();
    EXPECT_TRUE(capture->has("'PowerTrain.TCU.ShiftCtrl.nShift': row 2 names gear 7; the rows are taken as the gears "
                             "1, 2, 3, ... in order",
                             LogKind_Warn))
        << problems();
    EXPECT_TRUE(capture->has("'PowerTrain.TCU.ShiftCtrl.nShift': gear 2 shifts down at 2500 rpm, above its up-shift "
                             "speed of 2000 rpm: where both hold it shifts down",
                             LogKind_Warn));
    EXPECT_FALSE(capture->has("", LogKind_Err)) << problems();
    EXPECT_NEAR(sc.UpSpeed[2], 2000 * kRpm, 1e-9);
    EXPECT_EQ(decide(2, 1, 2200, 1), 1); // both hold: down
    EXPECT_EQ(decide(2, 1, 2600, 1), 3); // above the down-shift speed: up
    EXPECT_EQ(decide(3, 1, 3100, 1), 4); // gear 3 from the third row, the later gears from it too
}

TEST_F(ShiftCtrlTest, ManualRequests)
{
    ASSERT_EQ(read(kShift), 0);
    struct Case {
        const char *what;
        int cur, sel;
        double rpm, passed;
        int req, target;
    } cases[] = {
        {"three gears up: one gear per shift", 1, 2, 2000, 1, 4, 2},
        {"within the delay the old target stays", 2, 2, 2000, 0.1, 3, 2},
        {"reverse request from a forward gear", 3, 2, 2000, 1, -1, -1},
        {"from neutral: the request's direction", 0, 2, 2000, 1, 3, 1},
        {"over-speed shifts up", 2, 2, 7100, 1, 2, 3},
        {"under-speed shifts down", 3, 2, 700, 1, 3, 2},
        {"under-speed in first stays", 1, 2, 700, 1, 1, 1},
        {"a request beyond the gears", 5, 1, 2000, 1, 9, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decide(c.cur, c.sel, c.rpm, c.passed, c.req), c.target) << c.what;
}

// The selector in its manual position without any request keeps the engaged gear; taken as a
// request, the missing value would select reverse.
TEST_F(ShiftCtrlTest, ManualSelectorWithoutRequestKeepsTheGear)
{
    ASSERT_EQ(read(kShift), 0);
    EXPECT_EQ(decide(3, 2, 2000, 1), 3);
    EXPECT_EQ(decide(-1, 2, 2000, 1), -1);
}

TEST_F(ShiftCtrlTest, ForwardOnlyGearboxTakesReverseAsDrive)
{
    ASSERT_EQ(read(kShift, 2, 0), 0);
    EXPECT_EQ(sc.Mode, 1);
    EXPECT_EQ(decide(0, -1, 0, 1), 1);
    EXPECT_EQ(decide(1, 2, 2000, 1, -2), 2);
    EXPECT_EQ(tcu.GearBoxOut.GearNoTrg, 2);
    ASSERT_EQ(read({}, 1, 0), 0); // one gear: nothing to read, nothing to shift
    EXPECT_EQ(sc.Mode, 2);
    EXPECT_EQ(ShiftCtrl_StartTarget(&sc, -9), 1);
}

TEST_F(ShiftCtrlTest, Linear2DTables)
{
    const char *const key = "PowerTrain.TCU.ShiftCtrl.nShift";
    ASSERT_EQ(read({{"PowerTrain.TCU.ShiftCtrl.Kind", "Linear2D"},
                    {key, "1 0 0 2000\n1 1 0 4000\n2 0 1000 2000\n2 1 2000 4000"}}),
              0)
        << problems();
    tcu.Load = 0.5;
    EXPECT_EQ(decide(1, 1, 2900, 1), 1);
    tcu = tPTTransmCU_IF{};
    // Gears beyond the table take the last block's maps.
    ASSERT_NE(sc.UpMap[5], nullptr);
    ASSERT_EQ(sc.UpMap[6], nullptr);
    ASSERT_NE(sc.UpMapB[1], nullptr);
    struct Case {
        const char *table, *message;
    } cases[] = {
        {"", "Wrong parametrization of GearBox-Control shift limits for Linear2D"},
        {"1 0.1 0 2000\n1 1 0 4000", "GearBox-Control gear 1: gas values must begin with 0 and end with 1"},
        {"1 0 0 2000", "GearBox-Control gear 1: two gas values must exist as minimum"},
        {"1 0 0 2000\n1 1 0 4000\n3 0 0 2000\n3 1 0 2000", "GearBox-Control: missing values for 2. gear"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(read({{"PowerTrain.TCU.ShiftCtrl.Kind", "Linear2D"}, {key, c.table}}), -1) << c.table;
        EXPECT_TRUE(capture->has(std::string("PowerTrain.TCU Automatic: ") + c.message, LogKind_Err)) << problems();
    }
    EXPECT_EQ(read({}), -1);
    EXPECT_TRUE(capture->has("Wrong parametrization of GearBox-Control shift limits for Linear", LogKind_Err));
}

TEST_F(ShiftCtrlTest, WrongManualSpeedRangeFallsBackToTheDefault)
{
    Keys keys = kShift;
    keys.push_back({"PowerTrain.TCU.ManShift.SpeedRange", "3000 2000"});
    ASSERT_EQ(read(keys), 0);
    EXPECT_TRUE(
        capture->has("Wrong SpeedLimits for manual shifting(rotv_Min=3000.0rpm, rotv_Max=2000.0rpm)", LogKind_Err));
    EXPECT_NEAR(sc.rotv_min, 83.775804, 1e-5);
    EXPECT_NEAR(sc.rotv_max, 733.038285, 1e-5);
}

// The units

class AutoUnit : public DTTest {
protected:
    int create(const char *kind, int clutchKind, int gbClutchKind, const Keys &more = {})
    {
        capture->clear();
        TransmCU_Delete();
        InfoDelete(inf);
        inf = InfoNew();
        key("PowerTrain.TCU.Kind", kind);
        for (const auto &[k, v] : kShift)
            key(k, v);
        for (const auto &[k, v] : more)
            key(k, v);
        powerTrain.PTClutch.CfgIF.ClKind = clutchKind;
        tPTGearBox_CfgIF &gb = powerTrain.PTGearBox.CfgIF;
        gb = tPTGearBox_CfgIF{};
        gb.GBKind = PTGBKind_AutoWithManual;
        gb.ClKind = gbClutchKind;
        gb.nFGears = 5;
        gb.nBGears = 1;
        const double ratios[] = {0, 3.5, 2.1, 1.4, 1.0, 0.8};
        std::copy(std::begin(ratios), std::end(ratios), gb.iFGear);
        gb.iBGear[1] = -3.2;
        powerTrain.PTEngine.CfgIF.rotv_idle = 800 * kRpm;
        return TransmCU_New(inf);
    }
    // One step of the unit in gear cur with the turbine at rpm; the control requests nothing.
    tPTTransmCU_IF &step(int cur, double rpm, double dt = 0.001)
    {
        tPTTransmCU_IF &t = PowerTrain.TransmCU_IF;
        t.Ignition = 1;
        t.SelectorCtrl = 1;
        t.Load = 0.5;
        t.GearBoxIn.GearNo = cur;
        t.ClutchIn.rotv_out = t.GearBoxIn.Clutch.rotv_out = rpm * kRpm;
        t.ClutchIn.rotv_in = t.GearBoxIn.Clutch.rotv_in = rpm * kRpm;
        t.ClutchOut.Pos = t.GearBoxOut.Clutch.Pos = PT_NOTSET;
        t.GearBoxOut.GearNoTrg = (int)PT_NOTSET;
        auto calc =
            reinterpret_cast<int (*)(void *, tPTTransmCU_IF *, double)>(powerTrain.PTTransmCU.Kind.Op[PTOp_Calc]);
        EXPECT_EQ(calc(powerTrain.PTTransmCU.Inst, &t, dt), 0);
        return t;
    }
    void preSim(int gear)
    {
        const int gears[9] = {gear};
        TransmCU_Automatic_PreSimSetup(powerTrain.PTTransmCU.Inst, gears, &PowerTrain.TransmCU_IF);
    }
    void TearDown() override
    {
        TransmCU_Delete();
        DTTest::TearDown();
    }
};

TEST_F(AutoUnit, ConverterPlacementIsChecked)
{
    struct Case {
        const char *kind;
        int clutch, gbClutch;
        const char *message;
    } cases[] = {
        {"Automatic 1", PTClKind_Converter, PTClKind_Closed, nullptr},
        {"Automatic 1", PTClKind_Friction, PTClKind_Closed, "none converter within the clutch model"},
        {"Automatic 1", PTClKind_Converter, PTClKind_Converter,
         "two converters are simultaneously selected. Please "
         "deselect the converter in the gearbox"},
        {"Auto_Conv 1", PTClKind_Closed, PTClKind_Converter, nullptr},
        {"Auto_Conv 1", PTClKind_Closed, PTClKind_Closed, "none converter within the gearbox model"},
        {"Auto_Conv 1", PTClKind_Converter, PTClKind_Converter,
         "two converters are simultaneously selected. Please "
         "deselect the converter in the clutch"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message != nullptr ? c.message : c.kind);
        EXPECT_EQ(create(c.kind, c.clutch, c.gbClutch), c.message == nullptr ? 0 : -1) << problems();
        if (c.message != nullptr) {
            EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << problems();
        }
    }
}

TEST_F(AutoUnit, LockUpClosesAfterTheDelayWithinNFitAndOpensOnAShift)
{
    ASSERT_EQ(create("Automatic 1", PTClKind_Converter, PTClKind_Closed,
                     {{"PowerTrain.TCU.LockUp.Kind", "Linear2D"},
                      {"PowerTrain.TCU.LockUp.nLock", "1 0 1200 1600\n1 1 1200 1600"},
                      {"PowerTrain.TCU.LockUp.Delay", "0.5"}}),
              0)
        << problems();
    auto &t = *static_cast<tTransmCU_Automatic *>(powerTrain.PTTransmCU.Inst);
    preSim(2);
    EXPECT_EQ(PowerTrain.TransmCU_IF.GearBoxOut.GearNoTrg, 2);
    // Below the lock speed nothing happens, while the timer runs.
    for (int k = 0; k < 600; k++)
        step(2, 1500);
    EXPECT_EQ(t.LockUp, 0);
    EXPECT_EQ(PowerTrain.TransmCU_IF.ClutchOut.Pos, 1);
    // Above it the lock-up closes at once (the delay has passed) and is shut after 0.2 s.
    int n = 0;
    while (t.LockUp < 1 && n < 1000) {
        step(2, 1700);
        n++;
    }
    EXPECT_NEAR(n, 200, 1); // nFit 200 ms
    EXPECT_EQ(PowerTrain.TransmCU_IF.ClutchOut.Pos, 0);
    // An up-shift changes the target: open at once, and shut again only after the delay.
    step(2, 3100);
    EXPECT_EQ(PowerTrain.TransmCU_IF.GearBoxOut.GearNoTrg, 3);
    step(2, 3100);
    EXPECT_EQ(t.LockUp, 0);
    EXPECT_EQ(PowerTrain.TransmCU_IF.ClutchOut.Pos, 1);
    for (int k = 0; k < 400; k++)
        step(3, 2000);
    EXPECT_EQ(t.LockUp, 0);
    for (int k = 0; k < 150; k++)
        step(3, 2000);
    EXPECT_GT(t.LockUp, 0);
    // In neutral the lock-up stays open.
    step(0, 2000);
    EXPECT_EQ(t.LockUp, 0);
}

// Asked for its start at speed (the engine speed unset), the unit starts in drive in the gear that
// fits, with the lock-up as it would have it in that gear, and answers with the engine speed of
// that gear: also in neutral, so that drive engages without a jolt, and never below idle. Reverse
// and park keep their start; unasked, the start gear is the start target as ever.
TEST_F(AutoUnit, AStartAtSpeedTakesTheGearThatFitsWithItsLockUp)
{
    ASSERT_EQ(create("Automatic 1", PTClKind_Converter, PTClKind_Closed,
                     {{"PowerTrain.TCU.LockUp.Kind", "Linear2D"},
                      {"PowerTrain.TCU.LockUp.nLock", "1 0 1200 1600\n1 1 1200 1600"}}),
              0)
        << problems();
    auto &t = *static_cast<tTransmCU_Automatic *>(powerTrain.PTTransmCU.Inst);
    const double fourth = 2500 * kRpm; // output speed and input speed in fourth gear (ratio 1)
    struct Case {
        const char *what;
        int startGear;
        bool asked;
        double out;
        int target;
        double engine, lockUp;
    } cases[] = {
        {"drive at speed: fourth, locked", 1, true, fourth, 4, fourth, 1},
        {"neutral at speed: the engine as in fourth", 0, true, fourth, 0, fourth, 0},
        {"drive, slow: first, open, idling", 1, true, 10, 1, 800 * kRpm, 0},
        {"reverse: its start", -1, true, fourth, -1, PT_NOTSET, 0},
        {"not asked: the start gear", 1, false, fourth, 1, 123, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t.LockUp = 0;
        tPTTransmCU_IF &tcu = PowerTrain.TransmCU_IF;
        tcu.Load = 0.5;
        tcu.GearBoxIn.rotv_out = c.out;
        tcu.ClutchIn.rotv_in = c.asked ? PT_NOTSET : 123;
        preSim(c.startGear);
        EXPECT_EQ(tcu.GearBoxOut.GearNoTrg, c.target);
        EXPECT_NEAR(tcu.ClutchIn.rotv_in, c.engine, 1e-9);
        EXPECT_EQ(t.LockUp, c.lockUp);
    }
    // Locked in fourth, the first step keeps it so.
    PowerTrain.TransmCU_IF.GearBoxIn.rotv_out = fourth;
    PowerTrain.TransmCU_IF.ClutchIn.rotv_in = PT_NOTSET;
    preSim(1);
    EXPECT_EQ(step(4, 2500).GearBoxOut.GearNoTrg, 4);
    EXPECT_EQ(PowerTrain.TransmCU_IF.ClutchOut.Pos, 0);
}

// A lock-up time below 1 ms closes in 1 ms, a long one is taken, and an unlock speed above the lock
// speed is taken: each made by the unit, the doubtful ones told.
TEST_F(AutoUnit, LockUpKeysAreTakenAsGiven)
{
    const struct {
        const char *nFit, *lock, *warning;
        double rate; // 1/s
    } cases[] = {
        {"0", "1 0 1200 1600\n1 1 1200 1600",
         "'PowerTrain.TCU.LockUp.nFit' = 0 is below 1 ms; the lock-up closes in 1 ms", 1000},
        {"2000000000", "1 0 1200 1600\n1 1 1200 1600", nullptr, 5e-7},
        {"200", "1 0 1700 1600\n1 1 1200 1600",
         "Clutch-LockUp gear 1: the unlock speed 1700 rpm is above the lock speed 1600 rpm at gas 0 "
         "('PowerTrain.TCU.LockUp.nLock')",
         5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.nFit);
        ASSERT_EQ(create("Automatic 1", PTClKind_Converter, PTClKind_Closed,
                         {{"PowerTrain.TCU.LockUp.Kind", "Linear2D"},
                          {"PowerTrain.TCU.LockUp.nLock", c.lock},
                          {"PowerTrain.TCU.LockUp.nFit", c.nFit}}),
                  0)
            << problems();
        const auto &t = *static_cast<const tTransmCU_Automatic *>(powerTrain.PTTransmCU.Inst);
        EXPECT_DOUBLE_EQ(t.LockUpRate, c.rate);
        if (c.warning != nullptr) {
            EXPECT_TRUE(capture->has(c.warning, LogKind_Warn)) << problems();
        }
        EXPECT_FALSE(capture->has("", LogKind_Err)) << problems();
    }
}

TEST_F(AutoUnit, WithoutLockUpControlTheConverterStaysOpenAndTheTorqueIsCutWhileShifting)
{
    ASSERT_EQ(create("Auto_Conv 1", PTClKind_Closed, PTClKind_Converter, {{"PowerTrain.TCU.Trq_in_off_active", "1"}}),
              0);
    EXPECT_TRUE(powerTrain.PTTransmCU.CfgIF.AutoWithMan);
    preSim(2);
    for (int k = 0; k < 600; k++)
        step(2, 2000);
    const tPTTransmCU_IF &t = PowerTrain.TransmCU_IF;
    EXPECT_EQ(t.GearBoxOut.Clutch.Pos, 1);
    EXPECT_EQ(t.ClutchOut.Pos, PT_NOTSET); // not this unit's converter
    EXPECT_EQ(t.GearBoxOut.Trq_DriveSrc_trg, PT_NOTSET);
    step(2, 3100);
    EXPECT_EQ(t.GearBoxOut.GearNoTrg, 3);
    EXPECT_EQ(t.GearBoxOut.Trq_DriveSrc_trg, 0);
    // Ignition off: neutral, converter open, parked when the selector says so.
    PowerTrain.TransmCU_IF.Ignition = 0;
    PowerTrain.TransmCU_IF.SelectorCtrl = -9;
    auto calc = reinterpret_cast<int (*)(void *, tPTTransmCU_IF *, double)>(powerTrain.PTTransmCU.Kind.Op[PTOp_Calc]);
    calc(powerTrain.PTTransmCU.Inst, &PowerTrain.TransmCU_IF, 0.001);
    EXPECT_EQ(t.GearBoxOut.GearNoTrg, 0);
    EXPECT_EQ(t.GearBoxOut.set_ParkBrake, 1);
    EXPECT_EQ(t.GearBoxOut.Clutch.Pos, 1);
}

} // namespace
