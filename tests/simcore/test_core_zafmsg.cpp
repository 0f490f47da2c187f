// Tests of the core's Zaf messages through a real server and a test client: requests that start,
// stop, pace and shut down the simulation, refusals of peers that may not change anything, client
// text that must never act as a format, the unknown-message warning, and the layouts of the state
// and event messages the core sends (read back by a reader written apart from the senders).
#include "simcore_test_util.h"

#include "DrivMan.h"
#include "SysUtils.h"
#include "VQThread.h"
#include "ZafTestEnv.h"

#include <cmath>
#include <cstring>

namespace {

using zaftest::AppMsg;
using zaftest::Client;
using Bytes = std::vector<uint8_t>;

// The name fills at most the first eight bytes and the rest stays zero, so an eight-letter name
// such as "simstart" has no terminating zero of its own. The size must be at least the length of
// the name: msg("Kl15", 4) just fits.
Bytes msg(const char *name, size_t size)
{
    Bytes m(size, 0);
    memcpy(m.data(), name, strnlen(name, 8));
    return m;
}

// Texts follow each other directly, each closed by one zero byte. An empty text is therefore a
// lone zero and still keeps its place in the order.
void putText(Bytes &m, const std::string &t)
{
    m.insert(m.end(), t.begin(), t.end());
    m.push_back(0);
}

// The bits are copied with memcpy because reading the integer through a float pointer would break
// the aliasing rules.
float beFloat(const uint8_t *p)
{
    uint32_t u = zaftest::get32(p);
    float f;
    memcpy(&f, &u, 4);
    return f;
}

class CoreMsg : public coretest::CoreTest {
protected:
    std::unique_ptr<zaftest::ServerFixture> server;
    std::unique_ptr<Client> client;

    // The order matters: the server has to be up and ready before the client can connect to its
    // port. The globals are set last, so that no test sees a state or driver data left by the one
    // before.
    void SetUp() override
    {
        CoreTest::SetUp();
        VQTh_Init();
        server = std::make_unique<zaftest::ServerFixture>();
        ASSERT_EQ(server->initResult, 0);
        ASSERT_EQ(ZafsReady(), 0);
        client = std::make_unique<Client>(server->idle());
        ASSERT_TRUE(client->connect(zaftest::loopback(), server->port(), 126));
        SimCore.State = SimCore.NextState = SCState_Idle;
        DrivMan = tDrivMan{};
    }
    void TearDown() override
    {
        // The client goes before the server it is connected to, and both go before the thread
        // layer is cleaned up. If an ASSERT stopped SetUp early, the pointers are still null and
        // the resets do nothing.
        client.reset();
        server.reset();
        VQTh_Cleanup();
        CoreTest::TearDown();
    }
    // Sends a message from the client and lets the core evaluate what the server received.
    void deliver(const Bytes &m, int channel = 2)
    {
        // A failed ASSERT leaves only this helper. The calling test runs on and then fails at its
        // own expectations too.
        ASSERT_TRUE(client->sendAppMsg(channel, m.data(), m.size()));
        Bytes data;
        int ch = -1, sender = -1;
        if (zaftest::receiveAtServer(&data, &ch, &sender) == 0) {
            ADD_FAILURE() << "no message reached the server";
            return;
        }
        // The received length is taken before the buffer grows, since the core must be told the
        // length of the message and not that of the buffer. The added bytes are zero.
        const int len = int(data.size());
        data.resize(ZAF_APPMSG_MAXDATA + 8); // the size of the core's receive buffer
        simCore_EvalZafMsg(ch, reinterpret_cast<char *>(data.data()), len, sender);
    }
    // The next message the client receives on the command channel.
    bool reply(AppMsg *m, int timeoutMs = 3000)
    {
        // Messages on other channels are dropped here. The timeout holds for each single receive,
        // so the whole wait can last longer than timeoutMs when other channels are busy.
        while (client->receiveAppMsg(m, timeoutMs))
            if (m->channel == 2)
                return true;
        return false;
    }
    // Searches for a part of the text in the problems captured since the last clear. Tests that
    // try several cases in a loop have to clear first, or an earlier case could satisfy the check.
    bool problemContains(const std::string &text) const
    {
        for (const std::string &p : capture->problems())
            if (p.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// ---- requests --------------------------------------------------------------------------------------

TEST_F(CoreMsg, PingsComeBackWithTheirMarks)
{
    Bytes ping = msg("ping", 12);
    // An arbitrary mark behind the eight name bytes. The reply has to be the same twelve bytes
    // with only the second letter changed, "ping" to "pong".
    ping[9] = 0x5a;
    deliver(ping);
    AppMsg m;
    ASSERT_TRUE(reply(&m));
    Bytes expected = ping;
    expected[1] = 'o';
    EXPECT_EQ(m.data, expected);

    Bytes tping = msg("tping", 16);
    // The client's clock in microseconds, in the byte order of the machine. The answer carries the
    // core's clock minus this value in the same place.
    double clientUs = 1000.0;
    memcpy(tping.data() + 8, &clientUs, 8);
    deliver(tping);
    ASSERT_TRUE(reply(&m));
    ASSERT_EQ(m.data.size(), 16u);
    EXPECT_EQ(std::string(m.data.begin(), m.data.begin() + 5), "tpong");
    double diff;
    memcpy(&diff, m.data.data() + 8, 8);
    // The core read its clock a little earlier than this line does, so the difference may be off
    // by up to five seconds (5e6 microseconds).
    EXPECT_NEAR(diff, std::floor(SysGetTime() * 1e6) - 1000.0, 5e6);
}

// Builds a complete start request: a head of 16 bytes, then six texts in fixed order. The third,
// fourth and sixth text come back as TestRunName, TestRunFName and ResultFName, and the number 7
// at byte 12 comes back as nVecsHist.
Bytes simstart(int mode, int storing = 1, const std::string &result = "Res")
{
    Bytes m = msg("simstart", 16);
    m[8] = (uint8_t)storing;
    m[9] = (uint8_t)mode;
    zaftest::put32(m.data() + 12, 7);
    for (const std::string &t :
         {std::string("Proj"), std::string("me"), std::string("TR"), std::string("TRFile"), std::string("x"), result})
        putText(m, t);
    return m;
}

TEST_F(CoreMsg, SimStartByMode)
{
    struct Case {
        int mode;
        bool starts;
        unsigned char modelCheck, snapshot, storeMode;
        const char *result;
    };
    // Every request asks for storing and names the result "Res". Modes 0, 7 and 8 keep both and
    // differ in the snapshot value; modes 1, 5 and 6 select model check 1, 2 and 3, which turns
    // storing off and empties the result name. Mode 9 is unknown and must leave everything at
    // zero.
    const Case cases[] = {
        {0, true, 0, 0, 1, "Res"}, {7, true, 0, 1, 1, "Res"}, {8, true, 0, 2, 1, "Res"},    {1, true, 1, 0, 0, ""},
        {5, true, 2, 0, 0, ""},    {6, true, 3, 0, 0, ""},    {9, false, 0, 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        // Each case needs an idle core again, because the accepted start before it left NextState
        // at Start. The zeroed fields show that a refused request wrote nothing.
        SimCore.State = SimCore.NextState = SCState_Idle;
        AppStartInfo.ModelCheckMode = AppStartInfo.Snapshot = 0;
        SimCore.StoreMode = 0;
        capture->clear();
        deliver(simstart(c.mode));
        EXPECT_EQ(SimCore.NextState, c.starts ? SCState_Start : SCState_Idle) << c.mode;
        EXPECT_EQ(AppStartInfo.ModelCheckMode, c.modelCheck) << c.mode;
        EXPECT_EQ(AppStartInfo.Snapshot, c.snapshot) << c.mode;
        EXPECT_EQ(SimCore.StoreMode, c.storeMode) << c.mode;
        if (c.starts) {
            EXPECT_STREQ(SimCore.TestRunName, "TR");
            EXPECT_STREQ(SimCore.TestRunFName, "TRFile");
            EXPECT_STREQ(SimCore.ResultFName, c.result);
            EXPECT_EQ(SimCore.nVecsHist, 7);
        } else {
            EXPECT_TRUE(problemContains("E0 Unknown mode flag 9 in simstart message"));
        }
    }
}

TEST_F(CoreMsg, SimStartIsRefusedWhileNotIdleOrStillBusy)
{
    SimCore.State = SimCore.NextState = SCState_Simulate;
    deliver(simstart(0));
    EXPECT_EQ(SimCore.NextState, SCState_Simulate);
    EXPECT_TRUE(problemContains("Cannot start simulation, must be in state 'Idle' (currently 'Simulate')"));

    // The state is Idle again, so the busy flag alone must cause this second refusal.
    SimCore.State = SimCore.NextState = SCState_Idle;
    SimCore.EndBusy = 1;
    deliver(simstart(0));
    EXPECT_EQ(SimCore.NextState, SCState_Idle);
    EXPECT_TRUE(problemContains("Cannot start simulation, pre/postprocessing still running"));
}

TEST_F(CoreMsg, TimeAccelerationAndPause)
{
    // Three 16-bit numbers follow the name: a divisor and two numerators. With 4, 2 and 1 the
    // factor becomes 2/4 = 0.5 and the idle factor 1/4 = 0.25.
    auto tacc = [](unsigned d, unsigned n1, unsigned n2) {
        Bytes m = msg("tacc", 14);
        zaftest::put16(m.data() + 8, d);
        zaftest::put16(m.data() + 10, n1);
        zaftest::put16(m.data() + 12, n2);
        return m;
    };
    SimCore.State = SimCore.NextState = SCState_Simulate;
    deliver(tacc(4, 2, 1));
    EXPECT_DOUBLE_EQ(SimCore.TAccel, 0.5);
    EXPECT_DOUBLE_EQ(SimCore.TAccelIdle, 0.25);
    EXPECT_EQ(SimCore.NextState, SCState_Simulate);

    deliver(tacc(0, 0, 9)); // no divisor: factors stay, but n1 = 0 still pauses
    EXPECT_DOUBLE_EQ(SimCore.TAccel, 0.5);
    EXPECT_EQ(SimCore.NextState, SCState_Pause);

    // Evaluating a message only sets NextState, so the test makes the change to Pause itself. A
    // first numerator other than zero then resumes the run.
    SimCore.State = SCState_Pause;
    deliver(tacc(1, 1, 1));
    EXPECT_EQ(SimCore.NextState, SCState_Simulate);
}

TEST_F(CoreMsg, IgnitionAndVehicleOperator)
{
    struct Case {
        Bytes m;
        int keyBefore, keyAfter;
    };
    Bytes kl15 = msg("Kl15", 4);
    kl15.resize(4);
    Bytes on = kl15, off = kl15;
    on.push_back('1');
    off.push_back('0');
    // Without a fifth byte the message toggles the key between 1 and 3. With '1' or '0' it sets 3
    // or 1 whatever the key was, so a repeated "on" leaves 3 at 3.
    const Case cases[] = {{kl15, 3, 1}, {kl15, 1, 3}, {on, 1, 3}, {on, 3, 3}, {off, 3, 1}};
    for (const Case &c : cases) {
        DrivMan.Key = c.keyBefore;
        deliver(c.m);
        EXPECT_EQ(DrivMan.Key, c.keyAfter) << c.m.size() << " from " << c.keyBefore;
    }
    Bytes op = msg("VhclOp", 9);
    for (auto [cmd, active, target] :
         {std::tuple{0, 0, 0u}, std::tuple{2, 1, 0u}, std::tuple{9, 1, 7u}, std::tuple{12, 1, 7u}}) {
        op[8] = (uint8_t)cmd;
        // Cleared before each command, so that a target of 7 can only come from the command just
        // sent. Command 2 makes the operator active but leaves the target at 0.
        DrivMan.OperationState_trg = 0;
        deliver(op);
        EXPECT_EQ(DrivMan.OperatorActive, active) << cmd;
        EXPECT_EQ(DrivMan.OperationState_trg, target) << cmd;
    }
}

TEST_F(CoreMsg, StopMarksTheRunAsStoppedByTheUser)
{
    SimCore.State = SimCore.NextState = SCState_Simulate;
    Bytes stop = msg("Stop", 9);
    stop[8] = 1;
    deliver(stop);
    EXPECT_EQ(SimCore.NextState, SCState_End);
    // simCore and SimCore are two different records: the user's stop is noted in the first, the
    // next state and the idle skip in the second.
    EXPECT_EQ(simCore.StopByUser, 1);
    EXPECT_EQ(SimCore.GetIdleSkip, 1); // quick
}

// Client text is logged as it is: format directives in it are text, not directives.
TEST_F(CoreMsg, LogRequestsNeverUseClientTextAsFormat)
{
    // In "Log" the text starts right after the name, at byte 8. Used as a format, %s would read an
    // argument that was not passed and %n would write through one.
    Bytes plain = msg("Log", 8);
    putText(plain, "hello %s %n %x\n");
    deliver(plain);
    EXPECT_NE(capture->infoText().find("hello %s %n %x"), std::string::npos);

    // The error and warning requests carry a 32-bit error class at byte 8, so their text starts at
    // byte 12.
    Bytes err = msg("LogErrF", 12);
    zaftest::put32(err.data() + 8, EC_Sim);
    putText(err, "broken %d%s");
    deliver(err);
    EXPECT_TRUE(problemContains("E2 broken %d%s"));

    Bytes warn = msg("LogWrn", 12);
    zaftest::put32(warn.data() + 8, 9999); // no such class
    deliver(warn);
    EXPECT_TRUE(problemContains("invalid error class 9999"));
}

TEST_F(CoreMsg, ShutDownAndRestartRequests)
{
    Bytes quit = msg("quit", 10);
    quit[8] = 1;
    deliver(quit);
    EXPECT_EQ(SimCore.ShutDownKind, 2);
    EXPECT_EQ(SimCore.ShutDownReq, 2);
    EXPECT_EQ(SimCore.RestartExe, nullptr);

    // Byte 10 holds the number of texts that follow. Only the exact word "+OLDARGV" is special and
    // does not show up as an argument itself; "+OLDARGVx" is passed on like any other, and the
    // program name is put in front.
    Bytes restart = msg("restart", 11);
    restart[10] = 3;
    for (const char *t : {"-v", "+OLDARGV", "+OLDARGVx"})
        putText(restart, t);
    deliver(restart);
    ASSERT_NE(SimCore.RestartExe, nullptr);
    EXPECT_EQ(SimCore.RestartExe[0], '/'); // the program's own file, by its absolute path
    std::vector<std::string> args;
    // The argument list ends with a null pointer, the form the exec functions of the system
    // expect.
    for (char **a = SimCore.RestartArgv; a != nullptr && *a != nullptr; a++)
        args.emplace_back(*a);
    EXPECT_EQ(args, (std::vector<std::string>{"velmotra-app", "-v", "+OLDARGVx"}));
}

TEST_F(CoreMsg, RestartNeverSearchesThePath)
{
    simCore_SetStr(&SimCore.RestartExe, "velmotra-app"); // relative: would be looked up
    // 127 is also the status a shell gives for a command it can't find. The call has to return
    // here, since a restart that went through would replace the test program.
    EXPECT_EQ(SimCore_Handle_AppRestart(), 127);
}

// Requests that change the simulation, parameters, files or the program are refused for a peer
// that is not allowed; nothing changes.
TEST_F(CoreMsg, RequestsOfPeersNotAllowedAreRefused)
{
    const int stranger = 4242; // no such client: not an allowed peer
    struct Case {
        const char *what;
        Bytes m;
    };
    Bytes quit = msg("quit", 10), start = simstart(0), stop = msg("Stop", 8), restart = msg("restart", 11);
    Bytes dspath = msg("dspath", 8), log = msg("Log", 8), ifn = msg("ifnval", 8), tacc = msg("tacc", 14);
    putText(dspath, "/tmp/%t");
    putText(log, "intruder");
    putText(ifn, "x");
    // Divisor 1 with numerators of 0: if this were accepted, TAccel would become 0/1 = 0.
    zaftest::put16(tacc.data() + 8, 1);
    const Case cases[] = {{"quit", quit},     {"simstart", start}, {"Stop", stop},  {"restart", restart},
                          {"dspath", dspath}, {"Log", log},        {"ifnval", ifn}, {"tacc", tacc}};
    SimCore.State = SimCore.NextState = SCState_Idle;
    double taccel = SimCore.TAccel;
    for (const Case &c : cases) {
        capture->clear();
        Bytes m = c.m;
        // The evaluation is called directly, because a message sent through the test client would
        // carry the id of an allowed peer. It takes a writable buffer, hence the copy.
        EXPECT_EQ(SimCore_ZafMsg_Eval(2, reinterpret_cast<char *>(m.data()), (int)m.size(), stranger), 0) << c.what;
        EXPECT_TRUE(problemContains("refused: not an allowed peer")) << c.what;
    }
    EXPECT_EQ(SimCore.ShutDownKind, 0);
    EXPECT_EQ(SimCore.RestartExe, nullptr);
    EXPECT_EQ(SimCore.NextState, SCState_Idle);
    EXPECT_EQ(SimCore.TAccel, taccel);
    EXPECT_EQ(capture->infoText().find("intruder"), std::string::npos);
}

// A message nobody understands is logged with its start, once per client and kind, and never as a
// warning: a buggy client must not end another client's test run through the warning limit.
TEST_F(CoreMsg, UnknownMessageIsLoggedOncePerClientAndKindWithoutWarning)
{
    Bytes m = msg("zzTop", 10);
    // A byte that can't be printed, right behind the name. The log shows it among the first eight
    // bytes in hex, while the quoted text ends before it.
    m[5] = 0x01;
    const int id = int(zafs.Clients[0]->id);
    for (int k = 0; k < 5; k++)
        deliver(m);
    const std::string line =
        "Unknown ZAF msg 7a 7a 54 6f 70 01 00 00 ('zzTop'), len=10, ch=2 from client " + std::to_string(id);
    EXPECT_EQ(capture->count(line), 1) << capture->infoText();
    deliver(msg("zzBottom", 12));
    deliver(Bytes{0x01, 0x02, 0x03}, 1);
    deliver(Bytes{0x01, 0x02, 0x04}, 1); // the same kind on channel 1: its first two bytes
    // Three kinds make three lines: "zzTop" from the loop, "zzBottom", and one for the two short
    // messages on channel 1.
    EXPECT_EQ(capture->count("Unknown ZAF msg"), 3) << capture->infoText();
    EXPECT_TRUE(capture->problems().empty());
}

TEST_F(CoreMsg, DebugStopTimeAndPathFormat)
{
    // The name of the debug command takes the eight bytes after the message name, so its value
    // starts as text at byte 16.
    Bytes dbg = msg("debug", 16);
    memcpy(dbg.data() + 8, "tstop", 5);
    putText(dbg, "12.5");
    deliver(dbg);
    EXPECT_DOUBLE_EQ(simCore.TStop, 12.5);

    Bytes path = msg("dspath", 8);
    const char *fmt = "out/%t";
    path.insert(path.end(), fmt, fmt + strlen(fmt)); // no terminating zero: the last byte becomes it
    deliver(path);
    SimCore_SetOutPathFormat(nullptr);
}

// ---- what the core sends -----------------------------------------------------------------------------

TEST_F(CoreMsg, PeriodicStateMessages)
{
    SimCore.State = SCState_Simulate;
    SimCore.Time = 12.25;
    SimCore.StartNo = 3;
    DrivMan.ManNo = 4;
    DrivMan.ManTime = 1.5;
    SimCore_ZafMsg_Send(11, 0.0); // "ss2" at 11 of 128, "ss3" on the changed state
    AppMsg m;
    ASSERT_TRUE(reply(&m));
    ASSERT_EQ(m.data.size(), 56u);
    EXPECT_EQ(std::string((const char *)m.data.data()), "ss2");
    EXPECT_FLOAT_EQ(beFloat(m.data.data() + 8), 12.25f);
    // Read as signed, because outside Simulate the state code is negative, as the table further
    // down shows.
    EXPECT_EQ((int32_t)zaftest::get32(m.data.data() + 16), 4); // maneuver number in Simulate
    EXPECT_FLOAT_EQ(beFloat(m.data.data() + 20), 1.5f);
    EXPECT_EQ(zaftest::get32(m.data.data() + 48), 3u);
    ASSERT_TRUE(reply(&m));
    ASSERT_EQ(m.data.size(), 24u);
    EXPECT_EQ(std::string((const char *)m.data.data()), "ss3");
    EXPECT_EQ(zaftest::get32(m.data.data() + 20), 3u); // state class Simulate

    SimCore_ZafMsg_Send(12, 0.0); // nothing due, nothing changed
    // A passing test waits out the whole timeout here, so it is kept short.
    EXPECT_FALSE(client->receiveAppMsg(&m, 200));
    struct Code {
        unsigned state;
        int code;
    };
    for (const Code &c : {Code{SCState_Pause, -8}, Code{SCState_Idle, -2}, Code{SCState_Init, -10},
                          Code{SCState_StartSim, -1}, Code{SCState_EndWait, -3}, Code{SCState_ShutDown, -2}}) {
        SimCore.State = c.state;
        EXPECT_EQ(simCore_StateCode(), c.code) << SimCore_State_Str(c.state);
    }
}

TEST_F(CoreMsg, RunEventMessages)
{
    SimCore.StartNo = 5;
    SimCore_ZafSend_SimStart();
    AppMsg m;
    ASSERT_TRUE(reply(&m));
    ASSERT_EQ(m.data.size(), 24u);
    EXPECT_EQ(std::string((const char *)m.data.data()), "start");
    EXPECT_EQ(zaftest::get32(m.data.data() + 12), 5u);
    // The double arrives as two 32-bit halves, the upper one first. The cast comes before the
    // shift, since shifting a 32-bit value by 32 is undefined.
    uint64_t image = (uint64_t)zaftest::get32(m.data.data() + 16) << 32 | zaftest::get32(m.data.data() + 20);
    double when;
    memcpy(&when, &image, 8);
    EXPECT_NEAR(when, SysGetTime(), 5.0);

    SimCore.State = SCState_EndWait;
    SimCore.Time = 2.5;
    simCore.StopByUser = 1;
    SimCore_ZafSend_SimStop();
    ASSERT_TRUE(reply(&m));
    EXPECT_EQ(std::string((const char *)m.data.data()), "stop");
    EXPECT_FLOAT_EQ(beFloat(m.data.data() + 12), 2.5f);
    // The state code is sent as a single byte, so -3 reads as 256 - 3 = 253.
    EXPECT_EQ(m.data[20], 253); // -3: a run at its end
    EXPECT_EQ(m.data[21], 1);
    ASSERT_GE(m.data.size(), 29u);
    EXPECT_EQ(m.data.back(), 0);
}

} // namespace
