// test_drivman.cpp — the maneuver list: reading it with its errors, switching maneuvers on time,
// distance and expression limits, the end of the list, jumps by number, offset and label (from
// commands, expressions and Zaf messages), the end-of-run maneuver and the lane-offset ramp.
#include "dm_fixture.h"

#include <vector>

namespace {

using dmtest::DMRun;

const char *kManual = "LatDyn = Step 0\nLongDyn = Manual\n";

std::string man(int n, const std::string &keys)
{
    std::string out, line;
    for (char c : keys + (keys.empty() || keys.back() == '\n' ? "" : "\n")) {
        line += c;
        if (c == '\n') {
            out += (line[0] == '\t' ? "" : "DrivMan." + std::to_string(n) + ".") + line;
            line.clear();
        }
    }
    return out;
}

// A "DMsmc" message: jump flag, maneuver reference, command lines, each text with its zero.
std::string smc(bool jump, const std::string &ref, const std::vector<std::string> &lines)
{
    std::string m("DMsmc", 6);
    m += std::string(2, '\0') + (jump ? '\1' : '\0') + std::string(7, '\0');
    m += ref + '\0';
    for (const std::string &l : lines)
        m += l + '\0';
    return m;
}

std::string jmp(const std::string &target)
{
    return std::string("DMjmp", 6) + std::string(2, '\0') + target + '\0';
}

std::string list(const std::vector<std::string> &maneuvers)
{
    std::string out = "DrivMan.nDMan = " + std::to_string(maneuvers.size()) + "\n";
    for (size_t i = 0; i < maneuvers.size(); i++)
        out += man((int)i, maneuvers[i]);
    return out;
}

TEST_F(DMRun, FaultyListsFailTheStartWithTheirMessage)
{
    struct Case {
        std::string testRun, message;
    } cases[] = {
        {"DrivMan.nDMan = 0\n", "DrivMan: No maneuver defined"},
        {"DrivMan.nDMan = 2000000000\n", "DrivMan: Too many maneuvers (2000000000, at most 10000)"},
        {list({"LongDyn = Manual"}), "Man 0: Unknown LatDyn ''"},
        {list({"LatDyn = SinusSweep 1 2\nLongDyn = Manual"}), "DrivMan 0: Period times has to be > 0.0"},
        {list({"LatDyn = SinusSweep 1 2 freq -1 2\nLongDyn = Manual"}), "DrivMan 0: Frequency has to be >= 0.0"},
        {list({"LatDyn = SinusSweep 1 2 freq 1 2 0 3 abs sqr\nLongDyn = Manual"}),
         "DrivMan 0: Sinus Mode sqr doesn't exist."},
        {list({"LatDyn = Sweep 1\nLongDyn = Manual"}), "Man 0: Unknown LatDyn 'Sweep 1'"},
        {list({"LatDyn = Step 0\nLongDyn = Fly"}), "Man 0: Unknown LongDyn 'Fly'"},
        {list({"LatDyn = Sinus 10 time 0\nLongDyn = Manual"}), "DrivMan 0: Period time must be > 0.0"},
        {list({std::string(kManual) + "Label = A", std::string(kManual) + "Label = A"}), "Label 'A' already exists"},
        {list({std::string(kManual) + "Label = 1st"}), "Label must start with an alphabetic letter, '1st'"},
        // Kept cut to 31 characters, such a label could be defined twice and never be found.
        {list({std::string(kManual) + "Label = " + std::string(32, 'L')}),
         "Label '" + std::string(32, 'L') + "' too long (at most 31 characters)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.testRun);
        vqtest::LogCapture::lines().clear();
        InfoDelete(SimCore.TestRun);
        SimCore.TestRun = InfoNew();
        EXPECT_EQ(start(c.testRun), -1);
        EXPECT_TRUE(log.has(c.message, LogKind_Err)) << errors();
        DrivMan_Delete();
    }
}

TEST_F(DMRun, KindsReadWithTheirDefaults)
{
    ASSERT_EQ(start(list({"LatDyn = Step 0", "LatDyn = Step 0\nLongDyn = VelControl 50 2 0.5 1",
                          "LatDyn = Driver 2\nLongDyn = Stop"})),
              0)
        << errors();
    EXPECT_TRUE(log.has("Maneuver using KVTDriver disabled (works only on route)"));
    // Without a road the vehicle starts at the origin heading +x.
    EXPECT_EQ(DrivMan.Init.Pos[0] + DrivMan.Init.Pos[1] + DrivMan.Init.Pos[2], 0);
    EXPECT_EQ(DrivMan.Init.Ori[0], 1);
    EXPECT_EQ(DrivMan.Init.Ori[1], 0);
    const tDManeuver &vel = drivMan.Man[0];
    EXPECT_EQ(vel.LongKind, 2);
    EXPECT_DOUBLE_EQ(vel.LongValue, 20.0);
    EXPECT_DOUBLE_EQ(vel.LongPreEnd.KeepTime, 5.0);
    EXPECT_DOUBLE_EQ(vel.LongPreEnd.Eps, 0.2);
    const tDManVelCtrl &vc = drivMan.Man[1].VelCtrl;
    EXPECT_EQ(drivMan.Man[1].LongKind, 8);
    EXPECT_NEAR(vc.Target, 50 / 3.6, 1e-12);
    EXPECT_NEAR(vc.Tolerance, 2 / 3.6, 1e-12);
    EXPECT_EQ(vc.End, 1);
    EXPECT_EQ(vc.AutoShift, 1); // manual gearbox of the default vehicle
    EXPECT_EQ(drivMan.Man[2].LongKind, 5);
    EXPECT_DOUBLE_EQ(drivMan.Man[2].StopDecel, 0.01);
}

// Without a road the driver model is off; an adaption run, which would learn the car on a road,
// says so, naming its switch; a run that learns nothing stays quiet.
TEST_F(DMRun, AnAdaptionRunWithoutARoadWarnsThatItIsOff)
{
    const std::string driver = "DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n";
    const struct {
        const char *keys, *key;
    } cases[] = {{"Driver.Learn.VehicleLimits = 1\n", "Driver.Learn.VehicleLimits"},
                 {"Driver.Learn.ControllerDyn = 1\n", "Driver.Learn.ControllerDyn"},
                 {"Driver.Learn.MaxSpeed = 1\nDriver.Learn.Remember = 1\n", "Driver.Learn.MaxSpeed"},
                 {"Driver.Learn.VehicleLimits = 0\n", nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        vqtest::LogCapture::lines().clear();
        InfoDelete(SimCore.TestRun);
        SimCore.TestRun = InfoNew();
        ASSERT_EQ(start("DrivMan.nDMan = 1\n" + driver + c.keys), 0) << errors();
        EXPECT_TRUE(log.has("Maneuver using KVTDriver disabled (works only on route)"));
        if (c.key != nullptr)
            EXPECT_TRUE(log.has(std::string("Driver adaption (") + c.key +
                                    ") off: it needs a road to drive on (Road.FName), the test run names none; "
                                    "nothing is learned",
                                LogKind_Warn));
        else
            EXPECT_FALSE(log.has("Driver adaption"));
        DrivMan_Delete();
    }
}

TEST_F(DMRun, ManeuversEndOnTimeDistanceAndConditionAndTheListReportsItsEnd)
{
    ASSERT_EQ(start(list({std::string(kManual) + "TimeLimit = 2", std::string(kManual) + "TimeLimit = 0",
                          std::string(kManual) + "DistLimit = 0.5\nGas = 1\nClutch = 0\nGear = 1",
                          std::string(kManual) + "EndCondition = DM.ManTime >= 0.25"})),
              0)
        << errors();
    startSim();
    cycle();
    ASSERT_EQ(DrivMan.ManNo, 0);
    // TimeLimit 2 s: ends in the cycle whose own time reaches 1.9985 s; the next starts a cycle later.
    int cycles = 0;
    while (DrivMan.ManNo == 0 && cycles < 5000) {
        cycle();
        cycles++;
    }
    EXPECT_EQ(cycles, 2000); // 1999 running cycles up to 1.999 s, then the start of the next
    // TimeLimit 0 ends in its second cycle.
    cycles = 0;
    while (DrivMan.ManNo == 1 && cycles < 100) {
        cycle();
        cycles++;
    }
    EXPECT_EQ(cycles, 2);
    EXPECT_EQ(DrivMan.ManNo, 2);
    for (int i = 0; DrivMan.ManNo == 2 && i < 5000; i++)
        cycle();
    EXPECT_GE(Vehicle.Distance, 0.5);
    EXPECT_LT(Vehicle.Distance, 0.55);
    int rc = 0;
    cycles = 0;
    while (rc == 0 && cycles < 1000) {
        rc = cycle();
        cycles++;
    }
    EXPECT_EQ(rc, 1);
    EXPECT_NEAR(DrivMan.ManTime, 0.25, 2.5e-3); // the quantity lags a cycle
    EXPECT_EQ(cycle(), 1);                      // the list never wraps
    EXPECT_EQ(DrivMan.ManNo, 3);
}

TEST_F(DMRun, JumpsByCommandExpressionAndMessage)
{
    ASSERT_EQ(
        start(list({std::string(kManual) + "Cmds:\n\tTime=0.01 DMjmp Far\n", std::string(kManual) + "Label = Near",
                    std::string(kManual) + "Label = Far\nCmds:\n\tEval DM.ManTime > 0.005 ? ManJump(\"+1\")\n",
                    kManual})),
        0)
        << errors();
    startSim();
    runFor(0.02);
    EXPECT_EQ(DrivMan.ManNo, 3); // 0 -> Far (2) by command, then +1 by the expression
    std::string m = jmp("Near");
    EXPECT_EQ(DrivMan_ZafMsg_Eval(2, m.data(), (int)m.size()), 0);
    cycle();
    EXPECT_EQ(DrivMan.ManNo, 1);
    m = jmp("End");
    DrivMan_ZafMsg_Eval(2, m.data(), (int)m.size());
    cycle();
    EXPECT_EQ(DrivMan.ManNo, 3);
    m = jmp("-2");
    DrivMan_ZafMsg_Eval(2, m.data(), (int)m.size());
    cycle();
    EXPECT_EQ(DrivMan.ManNo, 1);
    m = jmp("Nowhere");
    DrivMan_ZafMsg_Eval(2, m.data(), (int)m.size());
    EXPECT_TRUE(log.has("Jump to undefined label 'Nowhere'", LogKind_Err));
    EXPECT_EQ(DrivMan_Jump(-5), 0);
    EXPECT_EQ(drivMan.iManNext, 0); // clamped to the list
    EXPECT_EQ(DrivMan_Jump(17), 0);
    EXPECT_EQ(drivMan.iManNext, 3);
    SimCore.State = SCState_Idle;
    EXPECT_EQ(DrivMan_Jump(1), -2);
    EXPECT_EQ(DrivMan_ZafMsg_Eval(2, m.data(), (int)m.size()), 0);
    EXPECT_TRUE(log.has("ZAF msg 'DMjmp': Ignored, not in state 'Simulate'", LogKind_Warn));
}

TEST_F(DMRun, ReplacedCommandsTakeEffectWhenTheirManeuverStarts)
{
    ASSERT_EQ(start("DrivMan.Init.OperatorActive = 0\n" +
                    list({std::string(kManual) + "TimeLimit = 0.01\nLabel = First", kManual})),
              0)
        << errors();
    startSim();
    // Maneuver 1, not running yet: its new command acts when it starts.
    std::string m = smc(false, "1", {"  Key=acc", "# note", ""});
    EXPECT_EQ(DrivMan_ZafMsg_Eval(2, m.data(), (int)m.size()), 0);
    EXPECT_EQ(drivMan.Man[1].nCmds, 1);
    EXPECT_EQ(drivMan.iManNext, -1);
    runFor(0.05);
    EXPECT_EQ(DrivMan.ManNo, 1);
    EXPECT_EQ(VehicleControl.Key, 2);
    // With the jump flag the maneuver restarts with its new commands; a label names it too.
    m = smc(true, "First", {"Key=out"});
    DrivMan_ZafMsg_Eval(2, m.data(), (int)m.size());
    cycle();
    EXPECT_EQ(DrivMan.ManNo, 0);
    EXPECT_EQ(DrivMan.Key, 0);
    m = smc(true, "1", {"Key=on"});
    DrivMan_ZafMsg_Eval(2, m.data(), (int)m.size());
    cycle();
    EXPECT_EQ(DrivMan.ManNo, 1);
    EXPECT_EQ(DrivMan.Key, 3);
    EXPECT_NEAR(DrivMan.ManTime, 0, 1e-12);
    m = smc(false, "Missing", {"Key=on"});
    DrivMan_ZafMsg_Eval(2, m.data(), (int)m.size());
    EXPECT_TRUE(log.has("DrivMan: Label 'Missing' doesn't exist", LogKind_Err));
}

// Malformed messages of a front end are refused each with a line in the log that is no warning: a
// few of them must not end the run ("Too many warnings").
TEST_F(DMRun, MalformedMessagesAreRefusedWithoutCountingAgainstTheRun)
{
    ASSERT_EQ(start(list({kManual, kManual})), 0) << errors();
    startSim();
    struct Case {
        std::string msg;
        const char *line;
    } cases[] = {
        {std::string("DM", 2), "ZAF msg 'DM' refused: too short (2 bytes)"},
        {std::string("DMj\1m", 5), "ZAF msg 'DMj?m' refused: too short (5 bytes)"},
    };
    const int warnings = Log_nWarn, errors = Log_nError;
    for (int round = 0; round < 2; round++)
        for (const Case &c : cases) {
            // The message lies at the end of its buffer: a read or write past it is caught.
            std::vector<char> exact(c.msg.begin(), c.msg.end());
            EXPECT_EQ(DrivMan_ZafMsg_Eval(2, exact.data(), (int)exact.size()), 0);
            EXPECT_TRUE(log.has(c.line, LogKind_Info)) << c.line;
        }
    EXPECT_EQ(Log_nWarn, warnings);
    EXPECT_EQ(Log_nError, errors);
    EXPECT_EQ(LogPoll(SimCore.Time), 1); // nothing that ends the run
    EXPECT_FALSE(log.has("not in state 'Simulate'")) << "the state is Simulate";
    EXPECT_EQ(drivMan.iManNext, -1);
    EXPECT_EQ(drivMan.Man[1].nCmds, 0);
    std::string other("DMxyz\0\0\0", 8);
    EXPECT_EQ(DrivMan_ZafMsg_Eval(2, other.data(), (int)other.size()), -1);
    std::string shortSmc("DMsmc\0\0\0\0\0", 10);
    EXPECT_EQ(DrivMan_ZafMsg_Eval(2, shortSmc.data(), (int)shortSmc.size()), -1);
}

// A front end may leave out the zero after a message's last text: the message's end ends it.
TEST_F(DMRun, AMessagesLastTextEndsWithTheMessage)
{
    ASSERT_EQ(start("DrivMan.Init.OperatorActive = 0\n" + list({kManual, std::string(kManual) + "Cmds:\n\tKey=off\n",
                                                                std::string(kManual) + "Label = Last"})),
              0)
        << errors();
    startSim();
    auto send = [](std::string m) {
        m.pop_back();                                // the last text's zero
        std::vector<char> exact(m.begin(), m.end()); // at the end of its buffer: a read past it is caught
        return DrivMan_ZafMsg_Eval(2, exact.data(), (int)exact.size());
    };
    EXPECT_EQ(send(jmp("Last")), 0);
    cycle();
    EXPECT_EQ(DrivMan.ManNo, 2);
    EXPECT_EQ(send(smc(true, "1", {"Key=acc", "Key=on"})), 0);
    EXPECT_EQ(drivMan.Man[1].nCmds, 2);
    cycle();
    EXPECT_EQ(DrivMan.ManNo, 1);
    EXPECT_EQ(DrivMan.Key, 3);
    // The reference itself is the last text: the maneuver gets no commands.
    EXPECT_EQ(send(smc(true, "1", {})), 0);
    EXPECT_EQ(drivMan.Man[1].nCmds, 0);
    cycle();
    EXPECT_EQ(DrivMan.Key, 3);
    EXPECT_FALSE(log.has("refused")) << errors();
}

TEST_F(DMRun, TooManyCommandLinesInAMessageAreDropped)
{
    ASSERT_EQ(start(list({kManual})), 0) << errors();
    startSim();
    std::string m = smc(false, "0", std::vector<std::string>(120, "Log \"x\""));
    EXPECT_EQ(DrivMan_ZafMsg_Eval(2, m.data(), (int)m.size()), 0);
    EXPECT_TRUE(log.has("ZAF msg 'DMsmc': Too many commands", LogKind_Warn));
    EXPECT_EQ(drivMan.Man[0].nCmds, 99);
}

TEST_F(DMRun, TheEndOfRunManeuverStartsOnceAfterTheRun)
{
    ASSERT_EQ(start(list({kManual, std::string(kManual) + "TimeLimit = 0\nCmds:\n\tLog \"after the run\"\n"})), 0)
        << errors();
    startSim();
    EXPECT_EQ(runFor(0.02), 20);
    ASSERT_EQ(DrivMan.ManNo, 0);
    EXPECT_EQ(log.count("after the run"), 0);
    // The run was stopped from outside: the last maneuver starts once, with its start commands.
    cycle(SCState_End);
    cycle(SCState_EndIdleSet);
    cycle(SCState_EndIdleSet);
    EXPECT_EQ(DrivMan.ManNo, 1);
    EXPECT_EQ(log.count("after the run"), 1);
}

TEST_F(DMRun, TheLaneOffsetFollowsTheDistanceOrAppliesAtOnce)
{
    ASSERT_EQ(start(list({"LatDyn = Driver 2\nLongDyn = Manual\nGas = 1\nClutch = 0\nGear = 1\nDistLimit = 1",
                          "LatDyn = Driver -1\nLongDyn = Manual"})),
              0)
        << errors();
    startSim();
    cycle();
    double half = -1;
    while (DrivMan.ManNo == 0) {
        if (half < 0 && Vehicle.Distance >= 0.5)
            half = DrivMan.LaneOffset;
        cycle();
    }
    EXPECT_NEAR(half, 1.0, 0.02);
    EXPECT_NEAR(drivMan.LaneOffsetCur, 2.0, 1e-9);
    // Without a time or distance limit the new offset is not spread over anything.
    cycle();
    cycle();
    EXPECT_DOUBLE_EQ(DrivMan.LaneOffset, -1.0);
}

} // namespace

namespace {

TEST_F(DMRun, TestRunProgramsRunEveryCycleOfTheRun)
{
    double a = 0, b = 0;
    DDefDouble(nullptr, "T.A", "", &a, DVA_DM);
    DDefDouble(nullptr, "T.B", "", &b, DVA_DM);
    ASSERT_EQ(start("DrivMan.Cmds:\n\tT.B = T.B + 1\n" + list({kManual}), "TestrunCmds:\n\tT.A = T.A + 2\n"), 0)
        << errors();
    startSim();
    EXPECT_EQ(a + b, 0); // not before Simulate
    runFor(0.1);
    EXPECT_EQ(a, 200);
    EXPECT_EQ(b, 100);
    DrivMan_Delete();
    InfoDelete(SimCore.TestRun);
    SimCore.TestRun = InfoNew();
    EXPECT_EQ(start("DrivMan.Cmds:\n\tT.B = = 1\n" + list({kManual})), -1);
    EXPECT_TRUE(log.has("ManeuverCmds", LogKind_Err));
}

} // namespace
