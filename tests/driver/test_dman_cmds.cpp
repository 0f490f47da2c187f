// test_dman_cmds.cpp — maneuver commands: each line's stored form and triggers, the messages that
// refuse a line (including texts beyond the sizes the module keeps), and the execution of commands
// during a run: once per run of the maneuver, at time or distance, by condition, expression blocks,
// direct variable access, key, starter, selector and operator commands.
#include "dm_fixture.h"

#include <vector>

namespace {

using dmtest::DMRun;

class DMCmds : public DMRun {
protected:
    tDManeuver man{};

    void TearDown() override
    {
        for (int i = 0; i < man.nCmds; i++) {
            UDF_Free(man.Cmds[i].Prog);
            free(man.Cmds[i].Arg);
        }
        free(man.Cmds);
        DMRun::TearDown();
    }
    int parse(std::vector<std::string> lines, int number = 3)
    {
        for (int i = 0; i < man.nCmds; i++) {
            UDF_Free(man.Cmds[i].Prog);
            free(man.Cmds[i].Arg);
        }
        free(man.Cmds);
        man = tDManeuver{};
        man.Number = number;
        std::vector<char *> p;
        for (std::string &l : lines)
            p.push_back(l.data());
        p.push_back(nullptr);
        return DMan_TaskCmd_New_Txt(&man, p.data());
    }
};

TEST_F(DMCmds, LinesAreStoredWithTheirTriggers)
{
    struct Case {
        const char *line;
        int kind;
        const char *arg;
        double t, s;
    } cases[] = {
        {"Log \"hello world\"", 2, "Lhello world", 0, -1},
        {"  Time=2 Dist=10 LogWrnS \"w\"", 2, "Ww", 2, 10},
        {"Dist==5 LogErrS \"e\"", 2, "Ee", -1, 5},
        {"DMjmp Far away", 3, "Far", 0, -1},
        {"ExtInp file enable", 4, "f 3", 0, -1},
        {"DVAwr Q Abs 10 5", 5, "w Q 0 10 1 5 0", 0, -1},
        {"DVAwr Q 3 4.5", 5, "w Q 0 3 1 4.5 0", 0, -1}, // no mode: Abs
        {"DVAwr Q FacOffRamp cycles 20 2 3 10 # comment", 5, "w Q 7 20 2 3 10", 0, -1},
        {"DVArel Q", 5, "c Q", 0, -1},
        {"DStore Save 2 3", 6, "Save 2 3", 0, -1},
        {"DStore Abort", 6, "Abort", 0, -1},
        {"Kl15=0", 8, "Kl15 0", 0, -1},
        {"Engine=on", 8, "Engine 1", 0, -1},
        {"SelectorCtrl=-1", 8, "SCtrl -1", 0, -1},
        {"VhclOp keep", 8, "VhclOp keep", 0, -1},
        {"Key=acc", 8, "Key=acc", 0, -1},
        {"[DM.ManTime > 1] Log \"c\"", 2, "Lc", -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(parse({c.line}), 0) << errors();
        ASSERT_EQ(man.nCmds, 1);
        EXPECT_EQ(man.Cmds[0].Kind, c.kind);
        EXPECT_STREQ(man.Cmds[0].Arg, c.arg);
        EXPECT_DOUBLE_EQ(man.Cmds[0].tTrigger, c.t);
        EXPECT_DOUBLE_EQ(man.Cmds[0].sTrigger, c.s);
    }
    EXPECT_EQ(SimCore.StoreMode, DStoreMode_OnTrigger); // "DStore Save" asks the core to store
    EXPECT_EQ(parse({"FST 1", "# note", "", "DStore Save 0 0"}), 0);
    EXPECT_EQ(man.nCmds, 0);
    // Expression lines gather into blocks; another command closes a block.
    ASSERT_EQ(parse({"Eval a = 1", "Exec b = 2", "Log \"x\"", "Eval c = 3"}), 0) << errors();
    ASSERT_EQ(man.nCmds, 3);
    EXPECT_EQ(man.Cmds[0].Kind, 1);
    EXPECT_EQ(man.Cmds[1].Kind, 2);
    EXPECT_EQ(man.Cmds[2].Kind, 1);
}

TEST_F(DMCmds, BadLinesAreRefusedWithAMessage)
{
    struct Case {
        std::string line, message;
    } cases[] = {
        {"Jump", "Man 3: command syntax error 'Jump'"},
        {"ExtInp file", "Man 3: Incomplete command 'ExtInp file'"},
        {"ExtInp disk wait", "Man 3: Bad/missing argument for 'ExtInp disk wait'"},
        {"DVAwr Q FacRamp 1 2", "Man 3: Incomplete DVA command 'DVAwr Q FacRamp 1 2'"},
        {"DVAwr Q Off 1 2 3", "Man 3: Too many arguments for DVA command 'DVAwr Q Off 1 2 3'"},
        {"DVAwr Q Bad 1 1", "Man 3: Bad DVA mode 'Bad'"},
        {"DVAxx Q", "Man 3: Unknown DVA command 'DVAxx Q'"},
        {"DStore Go", "Man 3: Unknown command 'DStore Go'"},
        {"LogSome \"x\"", "Man 3: Unknown Log command 'LogSome \"x\"'"},
        {"Log x", "Man 3: Log cmd syntax error"},
        {"Fly away", "Man 3: Unknown command 'Fly away'"},
        {"[1 +] Log \"x\"", "Man 3, cmd line 1"},
        // Texts longer than the module keeps: refused, never cut or overrun (only a whole command
        // line is cut to its length, below).
        {"Log \"" + std::string(300, 'm') + "\"", "Man 3: Log message too long (300 characters, at most 262)"},
        {"DVAwr " + std::string(201, 'q') + " 1", "Man 3: Quantity name too long (201 characters, at most 200)"},
        {"Debug " + std::string(260, 'd'), "Man 3: Vehicle command too long (266 characters, at most 255)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        vqtest::LogCapture::lines().clear();
        // An unknown command keeps what was read before it; every other message fails the list.
        EXPECT_EQ(parse({"Log \"kept\"", c.line}), c.line == "Fly away" ? 0 : -1) << errors();
        EXPECT_TRUE(log.has(c.message, LogKind_Err)) << errors();
    }
    // An unknown command stops the reading but keeps what was read; so does the command limit.
    EXPECT_EQ(parse({"Log \"a\"", "Fly", "Log \"b\""}), 0);
    EXPECT_EQ(man.nCmds, 1);
    std::vector<std::string> many(101, "Log \"x\"");
    EXPECT_EQ(parse(many), 0);
    EXPECT_EQ(man.nCmds, 100);
    EXPECT_TRUE(log.has("Man 3: Too many commands", LogKind_Err));
    std::vector<std::string> block(1001, "Eval x = 1");
    EXPECT_EQ(parse(block), -1);
    EXPECT_TRUE(log.has("Man 3: Expression block too long (more than 1000 lines)", LogKind_Err));
    // A command line longer than 4095 characters is cut to them and read, told.
    vqtest::LogCapture::lines().clear();
    const std::string cut = "DVAwr DM.Gas Abs 1000 0.3 #" + std::string(5000, 'x');
    EXPECT_EQ(parse({cut}), 0) << errors();
    EXPECT_TRUE(
        log.has("Man 3: command line of 5027 characters cut to 4095: 'DVAwr DM.Gas Abs 1000 0.3 #xxxxxxxxxxxxx...'",
                LogKind_Warn))
        << errors();
    ASSERT_EQ(man.nCmds, 1);
    EXPECT_EQ(man.Cmds[0].Kind, 5);
    // A caller's text without a word is refused, never read past.
    char *stored = nullptr;
    EXPECT_EQ(CmdPrep_DVA(3, " ", &stored), -1);
    EXPECT_EQ(stored, nullptr);
}

TEST_F(DMCmds, CommandsFireOncePerRunOfTheirManeuver)
{
    double q = 0, count = 0;
    DDefDouble(nullptr, "T.Q", "", &q, DVA_IO_In);
    DDefDouble(nullptr, "T.Count", "", &count, DVA_DM);
    ASSERT_EQ(start("DrivMan.Init.OperatorActive = 0\nDrivMan.nDMan = 2\n"
                    "DrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\nDrivMan.0.TimeLimit = 1.5\n"
                    "DrivMan.0.Cmds:\n"
                    "\tTime=2 Dist=10 Log \"either\"\n"
                    "\t[DM.ManTime >= 0.5] Log \"cond\"\n"
                    "\tTime=0.2 DVAwr T.Q Abs 1 7\n"
                    "\tEval T.Count = T.Count + 1\n"
                    "\tTime=0.3 Key=starter\n"
                    "\tTime=0.3 Key=boat\n"
                    "\tTime=0.4 VhclOp keep\n"
                    "\tTime=0.6 DMjmp 0\n"
                    "DrivMan.1.LatDyn = Step 0\nDrivMan.1.LongDyn = Manual\n"),
              0)
        << errors();
    startSim();
    pt.moves = false;
    auto steps = [&](int n) {
        for (int i = 0; i < n; i++) {
            Vehicle.Distance += 0.025; // 10 m after 0.4 s
            cycle();
            DVA_HandleWriteAccess(DVA_IO_In);
        }
    };
    steps(500);
    EXPECT_EQ(log.count("either"), 1); // the distance came first
    EXPECT_EQ(log.count("cond"), 0);
    EXPECT_EQ(q, 7);
    EXPECT_EQ(DrivMan.Key, 4); // "boat" is no key position
    EXPECT_EQ(DrivMan.OperatorActive, 1);
    EXPECT_EQ((int)DrivMan.OperationState_trg, -1);
    EXPECT_EQ(count, 500); // the block ran in every cycle
    steps(102);            // the jump at 0.6 s restarts maneuver 0
    EXPECT_EQ(log.count("cond"), 1);
    EXPECT_EQ(DrivMan.ManNo, 0);
    EXPECT_LT(DrivMan.ManTime, 0.01);
    steps(510);
    EXPECT_EQ(log.count("either"), 2);
    EXPECT_EQ(log.count("cond"), 2);
}

TEST_F(DMCmds, SwitchingCommandsAtTheStartKeepTheOperatorStill)
{
    struct Case {
        const char *keys;
        int operatorActive;
    } cases[] = {
        {"DrivMan.0.Cmds:\n\tKl15=1\n", 0},        {"DrivMan.0.Cmds:\n\tVhclOp drive\n", 0},
        {"DrivMan.0.Cmds:\n\tTime=1 Kl15=1\n", 1}, {"DrivMan.0.Cmds:\n\tSelectorCtrl=1\n", 1},
        {"DrivMan.1.Cmds:\n\tKl15=1\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        DrivMan_Delete();
        InfoDelete(SimCore.TestRun);
        SimCore.TestRun = InfoNew();
        ASSERT_EQ(start(std::string("DrivMan.nDMan = 2\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n"
                                    "DrivMan.1.LatDyn = Step 0\nDrivMan.1.LongDyn = Manual\n") +
                        c.keys),
                  0)
            << errors();
        EXPECT_EQ(DrivMan.Init.OperatorActive, c.operatorActive);
    }
}

TEST_F(DMCmds, DebugModesAndOperationStateNames)
{
    SetDebugMode("Man 0x10 unknown");
    EXPECT_EQ(drivMan.DebugMode, 0x11u);
    EXPECT_TRUE(log.has("DebugMode 0x11"));
    SetDebugMode("*");
    EXPECT_EQ(drivMan.DebugMode, 0xffffu);
    SetDebugMode("");
    EXPECT_EQ(drivMan.DebugMode, 0u);
    struct Case {
        const char *text;
        int state;
    } cases[] = {{"absent", 0}, {"poweroff", 1}, {"poweracc", 2}, {"poweron", 3}, {"drive", 4},
                 {"user3", 8},  {"keep", -1},    {"Drive", 0},    {"driveX", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(Str2OperationState(c.text), c.state) << c.text;
    DrivMan.OperatorActive = 1;
    SetKl15(0);
    EXPECT_EQ(DrivMan.OperationState_trg, 1u);
    DrivMan.OperatorActive = 0;
    SetKl15(1);
    EXPECT_EQ(DrivMan.Key, 3);
}

} // namespace
