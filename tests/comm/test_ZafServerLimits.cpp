// The Zaf server under hostile and unusual clients: bad lengths, counts and indices, clients that
// never finish the handshake, a full client table, allowed peers, oversized dictionaries, version
// gates, compression, repeats and the data timing modes.
#include "ZafTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

using namespace zaftest;

namespace {

void pollFor(int ms)
{
    const double end = ZafGetTime_ms() + ms;
    while (ZafGetTime_ms() < end) {
        ServerFixture::poll();
        ZafsWaitIO(1);
    }
}

// Polls until the condition holds or the time is up; tests run under load, so waits are bounded, not fixed.
template <class Cond> bool pollUntil(Cond cond, int ms = 5000)
{
    const double end = ZafGetTime_ms() + ms;
    while (!cond()) {
        if (ZafGetTime_ms() >= end)
            return false;
        ServerFixture::poll();
        ZafsWaitIO(1);
    }
    return true;
}

struct Small {
    double x = 1.5, y = 2.5;
    int n = 42;
    void define()
    {
        ASSERT_EQ(0, ZafsDefDouble("A.x", "m", 0, &x));
        ASSERT_EQ(0, ZafsDefDouble4("A.y", "m", 0, &y));
        ASSERT_EQ(0, ZafsDefInt("A.n", "", 0, 0, &n));
        ASSERT_EQ(0, ZafsReady());
    }
};

struct Hostile {
    const char *what;
    bool connectFirst;
    std::vector<uint8_t> (*bytes)();
    const char *reason;
};

std::vector<uint8_t> withLen(unsigned kind, uint32_t declared, size_t actual)
{
    std::vector<uint8_t> m = header(kind, uint32_t(actual));
    put32(m.data() + 4, declared);
    return m;
}

const Hostile hostileCases[] = {
    {"length below the header", false, [] { return withLen(4, 8, 16); }, "Bad message length"},
    {"length beyond the read buffer", true, [] { return withLen(15, 200000, 16); }, "Bad message length"},
    {"short connect", false, [] { return header(4, 20); }, "malformed connect message"},
    {"subscription count beyond the message", true,
     [] {
         auto m = header(8, 28);
         put16(m.data() + 20, 5);
         return m;
     },
     "subscription count exceeds the message"},
    {"subscription index out of range", true,
     [] {
         auto m = header(8, 28);
         put16(m.data() + 20, 1);
         put32(m.data() + 24, 999999);
         return m;
     },
     "subscription index out of range"},
    {"repeat count beyond the message", true,
     [] {
         auto m = header(12, 24);
         put32(m.data() + 16, 1000000);
         return m;
     },
     "repeat count exceeds the message"},
    {"application message too long", true, [] { return header(15, 22 + ZAF_APPMSG_MAXDATA + 1); },
     "application message too long"},
    {"application message on channel 40", true,
     [] {
         auto m = header(15, 26);
         put16(m.data() + 20, 40);
         return m;
     },
     "application message on an unknown channel"},
    {"big message without a grant", true, [] { return header(32, 100); }, "big message exceeds the granted size"},
    {"big message head shorter than its fields", true, [] { return withLen(32, 20, 28); }, "Bad message length"},
};

} // namespace

TEST(ZafServerLimits, BadMessagesDisconnectWithAReasonAndTheServerGoesOn)
{
    ServerFixture server;
    Small s;
    s.define();
    for (const Hostile &h : hostileCases) {
        SCOPED_TRACE(h.what);
        Client bad(server.idle());
        if (h.connectFirst) {
            ASSERT_TRUE(bad.connect(loopback(), server.port()));
            if (std::string(h.what).find("subscription index") == std::string::npos &&
                std::string(h.what).find("subscription count") == std::string::npos) {
                ASSERT_TRUE(bad.subscribe({"A.x"}, 10));
            }
        } else {
            ASSERT_TRUE(bad.open(loopback(), server.port()));
        }
        const std::vector<uint8_t> m = h.bytes();
        ASSERT_TRUE(bad.sendRaw(m.data(), m.size()));
        ASSERT_TRUE(bad.waitClosed());
        EXPECT_EQ(h.reason, bad.disconnectReason());
        pollFor(5);
        EXPECT_EQ(0, zafs.nClients());

        Client good(server.idle());
        ASSERT_TRUE(good.connect(loopback(), server.port()));
        ASSERT_TRUE(good.subscribe({"A.x", "A.y", "A.n"}, 5));
        ASSERT_TRUE(good.receiveData());
        EXPECT_EQ(42, good.value("A.n"));
    }
}

TEST(ZafServerLimits, MessagesBeforeTheHandshakeNeverReachTheApplication)
{
    ServerFixture server;
    Small s;
    s.define();
    Client early(server.idle());
    ASSERT_TRUE(early.open(loopback(), server.port()));
    ASSERT_TRUE(early.sendAppMsg(2, "quit", 4));
    pollFor(30);
    uint8_t buf[ZAF_APPMSG_MAXDATA];
    int channel = 0, len = 0, id = 0;
    EXPECT_EQ(0, ZafsGetAppMsgFrom(&channel, buf, &len, &id));
    // Also when the search reads the message itself, before any poll met it.
    Client early2(nullptr);
    ASSERT_TRUE(early2.open(loopback(), server.port()));
    pollFor(20); // accepted, nothing read yet
    ASSERT_TRUE(early2.sendAppMsg(2, "quit", 4));
    ZafSleep_ms(20);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(0, ZafsGetAppMsgFrom(&channel, buf, &len, &id));
}

TEST(ZafServerLimits, ClientsThatNeverSendConnectTimeOut)
{
    ServerFixture server;
    Small s;
    s.define();
    ZafsSetOption(ZafOpt_HandshakeTimeout, 100, 0);
    Client silent(server.idle());
    ASSERT_TRUE(silent.open(loopback(), server.port()));
    pollFor(20);
    EXPECT_EQ(1, zafs.nClients());
    ASSERT_TRUE(silent.waitClosed(2000));
    EXPECT_EQ(0, zafs.nClients());
}

// Connections that never send their connect message must not lock the others out: while the
// table is full, the oldest of them makes room for a new connection. A table full of clients
// past their handshake turns newcomers away.
TEST(ZafServerLimits, ClientTableIsBoundedAndSilentConnectionsMakeRoom)
{
    ServerFixture server; // the core's limit: 10 clients
    Small s;
    s.define();
    std::vector<std::unique_ptr<Client>> silent;
    for (int k = 0; k < ZAF_MAX_CLIENTS; ++k) {
        silent.push_back(std::make_unique<Client>(server.idle()));
        ASSERT_TRUE(silent.back()->open(loopback(), server.port()));
        ASSERT_TRUE(pollUntil([k] { return zafs.nClients() == k + 1; }));
    }
    std::vector<std::unique_ptr<Client>> good;
    for (int k = 0; k < 10; ++k) {
        good.push_back(std::make_unique<Client>(server.idle()));
        ASSERT_TRUE(good.back()->connect(loopback(), server.port())) << k;
        ASSERT_TRUE(silent[size_t(k)]->waitClosed()) << k; // the oldest silent one went
    }
    EXPECT_EQ(ZAF_MAX_CLIENTS, zafs.nClients());
    EXPECT_EQ(10, ZafsClientsUp());
    Client eleventh(server.idle()); // beyond the core's limit: rejected at its connect message
    EXPECT_FALSE(eleventh.connect(loopback(), server.port(), 126, ~0u, 2000));
    EXPECT_TRUE(eleventh.rejected());
}

TEST(ZafServerLimits, FullTableOfClientsTurnsNewcomersAway)
{
    ServerFixture server(20); // more than the table holds: 16 allowed
    Small s;
    s.define();
    EXPECT_EQ(16, zafs.maxClients);
    std::vector<std::unique_ptr<Client>> clients;
    for (int k = 0; k < ZAF_MAX_CLIENTS; ++k) {
        clients.push_back(std::make_unique<Client>(server.idle()));
        ASSERT_TRUE(clients.back()->connect(loopback(), server.port())) << k;
    }
    Client extra(server.idle());
    ASSERT_TRUE(extra.open(loopback(), server.port()));
    ASSERT_TRUE(extra.waitClosed());
    EXPECT_TRUE(extra.rejected());
    EXPECT_EQ(ZAF_MAX_CLIENTS, zafs.nClients());
}

namespace {
std::vector<std::string> &loggedLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void keepLine(const char *format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    loggedLines().emplace_back(text);
}
} // namespace

// Every dropped client leaves a log line with the reason, also when it just goes away.
TEST(ZafServerLimits, DroppedClientsAreLoggedWithTheirReason)
{
    std::vector<std::string> &lines = loggedLines();
    lines.clear();
    ZafSetLogger(keepLine);
    ServerFixture server;
    Small s;
    s.define();
    struct Case {
        const char *what;
        bool handshake;
        std::vector<uint8_t> bytes;
        bool reset;
        const char *reason;
    };
    std::vector<uint8_t> partial = header(4, 24);
    partial.resize(18);
    const Case cases[] = {
        {"short header, then close", false, {0, 0, 0, 4, 0}, false, "closed by the client after 5 of 16 header bytes"},
        {"half a message, then close", false, partial, false,
         "closed by the client in the middle of a message (18 of 24 bytes)"},
        {"close between messages", true, {}, false, "closed by the client"},
        {"reset", true, {}, true, "connection failed: Connection reset by peer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        Client cl(server.idle());
        ASSERT_TRUE(c.handshake ? cl.connect(loopback(), server.port()) : cl.open(loopback(), server.port()));
        ASSERT_TRUE(pollUntil([] { return zafs.nClients() == 1; }));
        const unsigned id = zafs.Clients[0]->id;
        if (!c.bytes.empty()) {
            ASSERT_TRUE(cl.sendRaw(c.bytes.data(), c.bytes.size()));
        }
        pollFor(20);
        if (c.reset)
            cl.reset();
        else
            cl.close();
        ASSERT_TRUE(pollUntil([] { return zafs.nClients() == 0; }));
        const std::string expected = "ZAF: Client " + std::to_string(id) + " (127.0.0.1) dropped: " + c.reason;
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << ::testing::PrintToString(lines);
    }
    ZafSetLogger(nullptr);
}

TEST(ZafServerLimits, ConnectBeyondMaxClientsIsRejected)
{
    ServerFixture server(2);
    Small s;
    s.define();
    Client a(server.idle()), b(server.idle()), c(server.idle());
    ASSERT_TRUE(a.connect(loopback(), server.port()));
    ASSERT_TRUE(b.connect(loopback(), server.port()));
    EXPECT_FALSE(c.connect(loopback(), server.port(), 126, ~0u, 2000));
    EXPECT_TRUE(c.rejected());
    EXPECT_EQ(2, zafs.nClients());
}

TEST(ZafServerLimits, AllowedPeersDefaultToTheLocalHost)
{
    unsetenv("ZAFALLOW");
    ServerFixture server;
    Small s;
    s.define();
    const uint32_t remote = htonl(0x0A010203); // 10.1.2.3
    EXPECT_EQ(1, ZafsPeerAllowed(loopback()));
    EXPECT_EQ(0, ZafsPeerAllowed(remote));

    Client local(server.idle());
    ASSERT_TRUE(local.connect(loopback(), server.port()));
    EXPECT_EQ(1, ZafsClientAllowed(int(zafs.Clients[0]->id)));
    EXPECT_EQ(ZafErr_IllClientIdx, ZafsClientAllowed(9999));

    ZafsSetOption(ZafOpt_AllowedPeers, "10.1.2.3:no-such-host.invalid", 0);
    EXPECT_EQ(1, ZafsPeerAllowed(remote));
    EXPECT_EQ(0, ZafsPeerAllowed(htonl(0x0A010204)));
    EXPECT_EQ(1, ZafsPeerAllowed(loopback()));
    ZafsSetOption(ZafOpt_AllowedPeers, "", 0);
    EXPECT_EQ(0, ZafsPeerAllowed(remote));
    ZafsSetOption(ZafOpt_AllowedPeers, "*", 0);
    EXPECT_EQ(1, ZafsPeerAllowed(htonl(0x0A010204)));
}

TEST(ZafServerLimits, AllowedPeersComeFromTheEnvironment)
{
    setenv("ZAFALLOW", "*", 1);
    {
        ServerFixture server;
        EXPECT_EQ(1, ZafsPeerAllowed(htonl(0x0A010203)));
    }
    setenv("ZAFALLOW", "10.9.9.9", 1);
    {
        ServerFixture server;
        EXPECT_EQ(1, ZafsPeerAllowed(htonl(0x0A090909)));
        EXPECT_EQ(0, ZafsPeerAllowed(htonl(0x0A010203)));
    }
    unsetenv("ZAFALLOW");
}

namespace {
// Quantities whose names do not compress: the dictionary cannot fit one message even with zlib.
std::vector<std::string> randomNames(size_t n, size_t len)
{
    std::mt19937 rng(7);
    std::vector<std::string> names;
    for (size_t k = 0; k < n; ++k) {
        std::string s;
        for (size_t c = 0; c < len; ++c)
            s += char('a' + rng() % 26);
        names.push_back(s);
    }
    return names;
}
} // namespace

TEST(ZafServerLimits, DictionaryTooLargeIsReportedNotFatal)
{
    ServerFixture server;
    Small s;
    s.define();
    Client connected(server.idle());
    ASSERT_TRUE(connected.connect(loopback(), server.port()));

    static double var;
    for (const auto &n : randomNames(4000, 100))
        ASSERT_EQ(0, ZafsDefDouble(n.c_str(), "", 0, &var));
    EXPECT_EQ(ZafErr_DictOverflow, ZafsReady());
    ASSERT_TRUE(connected.waitClosed());
    EXPECT_EQ("Data dictionary too large", connected.disconnectReason());

    Client late(server.idle());
    EXPECT_FALSE(late.connect(loopback(), server.port(), 126, ~0u, 2000));
    EXPECT_EQ("Data dictionary too large", late.disconnectReason());

    // Once the dictionary shrinks again, clients are welcome.
    ZafsPurge();
    EXPECT_EQ(0, ZafsReady()); // nothing was defined again since the commit: all purged
    Client again(server.idle());
    ASSERT_TRUE(again.connect(loopback(), server.port()));
    EXPECT_EQ(0u, again.dict().size());
}

TEST(ZafServerLimits, LargeDictionaryGoesCompressedAndOldClientsAreTurnedAway)
{
    ServerFixture server;
    static std::vector<double> vars(9000);
    char name[64];
    for (size_t k = 0; k < vars.size(); ++k) {
        vars[k] = double(k);
        std::snprintf(name, sizeof name, "Vehicle.Wheel_%05zu.Rotation.Speed", k);
        ASSERT_EQ(0, ZafsDefDouble(name, "rad/s", 0, &vars[k]));
    }
    Client before(server.idle()); // holds the empty dictionary until the first commit
    ASSERT_TRUE(before.connect(loopback(), server.port()));
    EXPECT_EQ(0u, before.dict().size());
    ASSERT_EQ(0, ZafsReady());
    EXPECT_EQ(1, zafs.UseZlib);
    ASSERT_TRUE(before.waitDictChange());
    EXPECT_EQ(vars.size(), before.dict().size());

    Client client(server.idle());
    ASSERT_TRUE(client.connect(loopback(), server.port()));
    EXPECT_TRUE(client.compressed());
    ASSERT_EQ(vars.size(), client.dict().size());
    EXPECT_EQ("Vehicle.Wheel_08999.Rotation.Speed", client.dict().back().name);
    EXPECT_EQ("rad/s", client.dict().back().unit);
    ASSERT_TRUE(client.subscribe({"Vehicle.Wheel_01234.Rotation.Speed"}, 5));
    ASSERT_TRUE(client.receiveData());
    EXPECT_EQ(1234, client.value("Vehicle.Wheel_01234.Rotation.Speed"));

    Client old(server.idle());
    EXPECT_FALSE(old.connect(loopback(), server.port(), 119, ~0u, 2000));
    EXPECT_TRUE(old.rejected());

    // A compressed delta
    static int extra = 5;
    ASSERT_EQ(0, ZafsDefInt("Aaa.first", "", 0, 0, &extra));
    ASSERT_EQ(0, ZafsUndef("Vehicle.Wheel_00000.Rotation.Speed"));
    ASSERT_EQ(0, ZafsReady());
    ASSERT_TRUE(client.waitDictChange());
    ASSERT_EQ(size_t(ZafsGetQuantCount()), client.dict().size());
    EXPECT_EQ("Aaa.first", client.dict()[0].name);
    EXPECT_EQ("Vehicle.Wheel_00001.Rotation.Speed", client.dict()[1].name);
}

TEST(ZafServerLimits, VersionGates)
{
    ServerFixture server;
    Small s;
    s.define();
    Client v104(server.idle()), v105(server.idle());
    EXPECT_FALSE(v104.connect(loopback(), server.port(), 104, ~0u, 2000));
    EXPECT_TRUE(v104.rejected());
    EXPECT_TRUE(v105.connect(loopback(), server.port(), 105));

    static long long big = 1;
    ASSERT_EQ(0, ZafsDefLLong("A.big", "", 0, 0, &big));
    ASSERT_EQ(0, ZafsReady());
    Client v120(server.idle());
    EXPECT_FALSE(v120.connect(loopback(), server.port(), 120, ~0u, 2000));
    EXPECT_TRUE(v120.rejected());
    ASSERT_TRUE(v105.waitClosed());
    EXPECT_EQ("Incompatible ZAF version (can't handle newer dict format)", v105.disconnectReason());
}

TEST(ZafServerLimits, RepeatResendsStoredMessagesOnly)
{
    ServerFixture server(10, 10);
    Small s;
    s.define();
    Client c(server.idle());
    ASSERT_TRUE(c.connect(loopback(), server.port()));
    ASSERT_TRUE(c.subscribe({"A.x", "A.n"}, 5, {}, 3));
    EXPECT_EQ(3, c.grantedBacklog());
    std::map<uint32_t, std::vector<uint8_t>> seen;
    while (seen.size() < 6 && c.receiveData())
        seen[c.dataSeq()] = c.lastData();
    ZafsSetQuantUpdate(int(zafs.Clients[0]->id), 0); // quiet, so only repeats arrive
    pollFor(20);
    const uint32_t newest = zafs.Clients[0]->dataSeq;
    ASSERT_TRUE(c.sendRepeat({1, newest - 1, newest + 5}));
    ASSERT_TRUE(c.receiveData());
    EXPECT_EQ(newest - 1, c.dataSeq());
    if (seen.count(newest - 1)) {
        EXPECT_EQ(seen[newest - 1], c.lastData());
    }
    EXPECT_FALSE(c.receiveData(100));
}

// Clients of the same subscription share one packed message, each with its own sequence numbers;
// a client of another subscription keeps its own, and so does one that changes to another.
TEST(ZafServerLimits, SameSubscriptionSharesItsPackedValuesNotItsHeader)
{
    ServerFixture server;
    Small s;
    s.define();
    ZafsSetOption(ZafOpt_ExplicitData, 1, 0);
    Client a(server.idle()), b(server.idle()), c(server.idle());
    for (Client *cl : {&a, &b, &c})
        ASSERT_TRUE(cl->connect(loopback(), server.port()));
    ASSERT_TRUE(a.subscribe({"A.x", "A.y", "A.n"}, 0));
    ASSERT_TRUE(b.subscribe({"A.n", "A.y", "A.x"}, 0, {}, 1, 100));
    ASSERT_TRUE(c.subscribe({"A.x", "A.n"}, 0));
    pollFor(10);
    ASSERT_EQ(3, zafs.nClients());
    EXPECT_EQ(zafs.Clients[0]->pack, zafs.Clients[1]->pack);
    EXPECT_NE(zafs.Clients[0]->pack, zafs.Clients[2]->pack);

    // Two sends per round without a poll between them: the second must not reuse the first's pack.
    auto round = [&](int k) {
        s.x = s.y = 0;
        s.n = 0;
        ZafsNewData(k);
        s.x = k + 0.5;
        s.y = k + 0.25;
        s.n = 10 * k;
        ZafsNewData(k + 0.5);
        for (Client *cl : {&a, &b, &c}) {
            ASSERT_TRUE(cl->receiveData());
            EXPECT_EQ(k + 0.5, cl->value("A.x"));
            EXPECT_EQ(10 * k, cl->value("A.n"));
            if (cl->offsetOf("A.y") >= 0) {
                EXPECT_FLOAT_EQ(float(k + 0.25), float(cl->value("A.y")));
            }
        }
    };
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        round(k);
        EXPECT_EQ(uint32_t(2 * k), a.dataSeq());
        EXPECT_EQ(uint32_t(99 + 2 * k), b.dataSeq());
        EXPECT_EQ(uint32_t(2 * k), c.dataSeq());
    }
    // b changes to c's subscription: it packs with c from now on, a alone.
    ASSERT_TRUE(b.subscribe({"A.n", "A.x"}, 0));
    pollFor(10);
    EXPECT_EQ(zafs.Clients[1]->pack, zafs.Clients[2]->pack);
    EXPECT_NE(zafs.Clients[0]->pack, zafs.Clients[1]->pack);
    round(4);
    EXPECT_EQ(-1, b.offsetOf("A.y"));
}

TEST(ZafServerLimits, TimingModes)
{
    ServerFixture server;
    Small s;
    s.define();
    Client c(server.idle());
    ASSERT_TRUE(c.connect(loopback(), server.port()));
    const int id = int(zafs.Clients[0]->id);

    // 20 ms period: messages keep coming, never faster than the period (a loaded machine may be
    // slower). Counted from the subscription: a deadline found late is followed by the next one
    // sooner, at its due time.
    const double start = ZafGetTime_ms();
    ASSERT_TRUE(c.subscribe({"A.x"}, 20));
    ASSERT_TRUE(c.receiveData());
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(c.receiveData());
    EXPECT_GE(ZafGetTime_ms() - start, 5 * 20 * 0.8);

    // FREQUENCY=-1: data only on request
    ASSERT_TRUE(c.subscribe({"A.x"}, 0, {"FREQUENCY=-1"}));
    pollFor(20);
    EXPECT_EQ(0, ZafsGetQuantUpdate(id));
    EXPECT_FALSE(c.receiveData(50));
    EXPECT_EQ(1, ZafsSendDataVec(id, 0)); // sent
    ASSERT_TRUE(c.receiveData());

    // Explicit-data mode: only ZafsNewData sends; the restart counter travels in byte 20
    ZafsSetQuantUpdate(id, 1);
    EXPECT_EQ(0, ZafsSendDataVec(id, 0)); // automatic update: nothing to send on request
    ZafsSetOption(ZafOpt_ExplicitData, 1, 0);
    ASSERT_TRUE(c.subscribe({"A.x"}, 0, {"FREQUENCY=5000"}));
    EXPECT_DOUBLE_EQ(0.001, zafs.Clients[0]->period);
    pollFor(10);
    EXPECT_FALSE(c.receiveData(30));
    ZafsRestart();
    ZafsNewData(1.0);
    ASSERT_TRUE(c.receiveData());
    EXPECT_EQ(1, c.lastData()[20]);
    ZafsSetOption(ZafOpt_ExplicitData, 0, 0);
    ASSERT_TRUE(c.receiveData());

    EXPECT_EQ(ZafErr_IllClientIdx, ZafsSendDataVec(9999, 0));
    EXPECT_EQ(ZafErr_IllClientIdx, ZafsSetQuantUpdate(9999, 1));
}

namespace {

// The library's clock, stepped by the test instead of the wall clock.
double steppedClock_ms = 0;
double steppedClock()
{
    return steppedClock_ms;
}

} // namespace

// A clock-paced subscription keeps its period whenever the polls find its deadlines: the k-th
// message goes at the first poll at or after k periods from the ready message, however coarse
// or uneven the polls (a loop that cycles in bursts), and a stall longer than the catch-up span
// sends one message, then starts the deadlines anew.
TEST(ZafServerLimits, SendTimerKeepsThePeriodOfItsDeadlines)
{
    struct Case {
        const char *label;
        int periodMs;
        const char *tag;                 // or a period by FREQUENCY
        double period_ms;                // the deadlines' spacing
        std::vector<double> steps;       // the polls' spacing, repeated
        double span_ms;                  // polled from the ready message on
        std::vector<double> expected_ms; // sends, from the ready message; empty: at the deadlines
    };
    // A stall of 400 ms after 200 ms: one message at its end, the next a period later.
    std::vector<double> stall(20, 10.0);
    stall.push_back(400);
    stall.insert(stall.end(), 11, 10.0);
    // Poll spacings that never meet a deadline exactly (the comparison of a poll's time with a
    // deadline would then turn on rounding).
    const Case cases[] = {
        {"100 ms, polls every 11 ms", 100, nullptr, 100, {11}, 1000, {}},
        {"100 ms, polls in bursts", 100, nullptr, 100, {0.05, 0.05, 0.05, 10.85}, 1000, {}},
        {"1000 Hz, polls about a ms apart", 0, "FREQUENCY=1000", 1, {0.9173, 1.1309}, 200, {}},
        {"300 Hz, polls about a ms apart", 0, "FREQUENCY=300", 1000.0 / 300, {1.0173}, 1000, {}},
        {"100 ms, a stall", 100, nullptr, 100, stall, 710, {100, 200, 600, 700}},
    };
    ServerFixture server;
    Small s;
    s.define();
    Client c(server.idle());
    ASSERT_TRUE(c.connect(loopback(), server.port()));
    ZafClient *sc = zafs.Clients[0].get();
    steppedClock_ms = 1e6;
    zafClockFunc = steppedClock;
    struct RealClock {
        ~RealClock() { zafClockFunc = ZafGetTime_ms; }
    } restore;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        std::vector<std::string> tags;
        if (k.tag)
            tags.push_back(k.tag);
        ASSERT_TRUE(c.subscribe({"A.x"}, k.periodMs, tags));
        ASSERT_TRUE(pollUntil([&] { return sc->state == ZafSt_Ready; }));
        const double ready = steppedClock_ms;
        std::vector<double> sent;
        uint32_t seq = sc->dataSeq;
        for (size_t i = 0; steppedClock_ms - ready < k.span_ms - 1e-9; ++i) {
            steppedClock_ms += k.steps[i % k.steps.size()];
            ServerFixture::poll();
            if (sc->dataSeq != seq)
                sent.push_back(steppedClock_ms - ready);
            seq = sc->dataSeq;
        }
        std::vector<double> expected = k.expected_ms;
        if (expected.empty()) { // the first poll at or after each deadline
            double t = 0;
            for (size_t i = 0, n = 1; t < k.span_ms - 1e-9; ++i) {
                t += k.steps[i % k.steps.size()];
                if (t >= n * k.period_ms - 1e-9) {
                    expected.push_back(t);
                    ++n;
                }
            }
        }
        EXPECT_EQ(sent.size(), expected.size());
        for (size_t i = 0; i < std::min(sent.size(), expected.size()); ++i)
            if (std::fabs(sent[i] - expected[i]) > 1e-6) {
                ADD_FAILURE() << "message " << i + 1 << " at " << sent[i] << " ms, not " << expected[i] << " ms";
                break;
            }
    }
}

TEST(ZafServerLimits, ApplicationMessagesAreTakenInTurnAndCut)
{
    ServerFixture server;
    Small s;
    s.define();
    std::vector<std::unique_ptr<Client>> cs;
    for (int k = 0; k < 3; ++k) {
        cs.push_back(std::make_unique<Client>(server.idle()));
        ASSERT_TRUE(cs.back()->connect(loopback(), server.port()));
    }
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(cs[size_t(k)]->sendAppMsg(5, &k, sizeof k));
    pollFor(20);
    std::set<int> senders;
    uint8_t buf[ZAF_APPMSG_MAXDATA];
    int channel = 0, len = 0, id = 0;
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(0, ZafsGetAppMsgFrom(&channel, buf, &len, &id));
        senders.insert(id);
    }
    EXPECT_EQ(3u, senders.size());
    EXPECT_EQ(0, ZafsGetAppMsgFrom(&channel, buf, &len, &id));

    // Long messages are cut to 16384 bytes, for a 1.05 client to 768; channel 32 sends nothing
    Client old(server.idle());
    ASSERT_TRUE(old.connect(loopback(), server.port(), 105));
    std::vector<uint8_t> big(20000, 0xAB);
    ZafsSendAppMsg(3, big.data(), int(big.size()));
    ZafsSendAppMsg(32, big.data(), 4);
    ZafsSendAppMsg(3, big.data(), -1);
    AppMsg m;
    ASSERT_TRUE(cs[0]->receiveAppMsg(&m));
    EXPECT_EQ(size_t(ZAF_APPMSG_MAXDATA), m.data.size());
    ASSERT_TRUE(old.receiveAppMsg(&m));
    EXPECT_EQ(768u, m.data.size());
    EXPECT_FALSE(cs[0]->receiveAppMsg(&m, 50));
}

TEST(ZafServerLimits, BigMessageLimitsAndOutdatedIds)
{
    ServerFixture server;
    Small s;
    s.define();
    Client c(server.idle()), old(server.idle());
    ASSERT_TRUE(c.connect(loopback(), server.port()));
    ASSERT_TRUE(old.connect(loopback(), server.port(), 125));
    const int id = int(zafs.Clients[0]->id), oldId = int(zafs.Clients[1]->id);
    EXPECT_EQ(ZafErr_InvalidParam, ZafsSetBigAppMsgSize(id, 2000000));
    EXPECT_EQ(ZafErr_ClientTooOld, ZafsSetBigAppMsgSize(oldId, 1000));
    EXPECT_EQ(ZafErr_IllClientIdx, ZafsSetBigAppMsgSize(9999, 1000));
    ASSERT_EQ(0, ZafsSetBigAppMsgSize(id, 5000));
    ASSERT_TRUE(c.waitBigConfig());
    const uint16_t first = c.bigId();
    ASSERT_EQ(0, ZafsSetBigAppMsgSize(id, 6000));
    ASSERT_TRUE(c.waitBigConfig());
    EXPECT_EQ(6000, ZafsGetBigAppMsgSize(id));

    // A message with the old id is read and discarded; one with the current id arrives.
    ASSERT_TRUE(c.sendBig(1, std::vector<uint8_t>(5000, 1), first));
    ASSERT_TRUE(c.sendBig(1, std::vector<uint8_t>(5000, 2), c.bigId()));
    pollFor(30);
    uint8_t buf[ZAF_APPMSG_MAXDATA];
    int channel = 0, len = 0, sender = 0;
    ASSERT_NE(0, ZafsGetAppMsgFrom(&channel, buf, &len, &sender));
    EXPECT_EQ(16, len);
    int whole = 0;
    const auto *p = static_cast<const uint8_t *>(ZafsGetLastAppMsgBuf(&whole));
    ASSERT_EQ(5000, whole);
    EXPECT_EQ(2, p[4999]);
    EXPECT_EQ(0, ZafsGetAppMsgFrom(&channel, buf, &len, &sender));
    EXPECT_EQ(nullptr, ZafsGetLastAppMsgBuf(&whole));

    // Beyond the granted size: the client is dropped
    ASSERT_TRUE(c.sendBig(1, std::vector<uint8_t>(6001, 3), c.bigId()));
    ASSERT_TRUE(c.waitClosed());
    EXPECT_EQ("big message exceeds the granted size", c.disconnectReason());
}

TEST(ZafServerLimits, OptionsAndSizeQueries)
{
    ServerFixture server;
    Small s;
    s.define();
    ZafsSetOption(ZafOpt_CmdSendBufSize, 64, 0);
    EXPECT_EQ(65536, ZafsGetSizeInfo(-22));
    const int before = ZafsGetSizeInfo(-22);
    ZafsSetOption(ZafOpt_None, ZafOpt_CmdSockSize, 8, 0);
    EXPECT_EQ(before, ZafsGetSizeInfo(-22));
    EXPECT_EQ(8192, ZafsGetSizeInfo(-13));
    EXPECT_EQ(3, ZafsGetSizeInfo(-10));
    EXPECT_GT(ZafsGetSizeInfo(-8), 26);
    EXPECT_EQ(-1, ZafsGetSizeInfo(-99));
    EXPECT_DEATH(ZafsSetOption(-99, 1, 0), "Illegal option value -99");
}

TEST(ZafServerLimits, InitSettingsAndDoubleExit)
{
    ServerFixture server(20, 0, 0);
    EXPECT_EQ(16, zafs.maxClients);
    EXPECT_DOUBLE_EQ(20000, zafs.MaxServerFreq);
    EXPECT_DOUBLE_EQ(100000, zafs.FacT);
    EXPECT_EQ(ZafErr_AlreadyInit, ZafsInit(10, 0, 0, 1000));
    ZafsExit();
    ZafsExit();
    EXPECT_EQ(0, ZafsPoll(0));
    EXPECT_EQ(ZafErr_IllClientIdx, ZafsClientStatus(1));
}

TEST(ZafServerLimits, LockedOperationsExcludeEachOther)
{
    ServerFixture server;
    Small s;
    s.define();
    ZafsMultiThreaded();
    Client c(server.idle());
    ASSERT_TRUE(c.connect(loopback(), server.port()));
    // While another thread holds the lock (as inside ZafsPoll), a send waits for it.
    std::atomic<bool> sent{false};
    zafsMtLockFunc();
    std::thread other([&] {
        ZafsSendAppMsg(2, "x", 1);
        sent = true;
    });
    ZafSleep_ms(50);
    EXPECT_FALSE(sent);
    zafsMtUnlockFunc();
    other.join();
    EXPECT_TRUE(sent);
    AppMsg m;
    EXPECT_TRUE(c.receiveAppMsg(&m));
    // Polling from one thread while another sends stays consistent.
    std::atomic<bool> done{false};
    std::thread sender([&] {
        for (int k = 0; k < 200; ++k)
            ZafsSendAppMsg(2, &k, sizeof k);
        done = true;
    });
    while (!done)
        ZafsPoll(0);
    sender.join();
    int got = 0;
    while (c.receiveAppMsg(&m, 200))
        ++got;
    EXPECT_EQ(200, got);
}

TEST(ZafServerLimits, TableOrderReasonsAndBacklogLimit)
{
    ServerFixture server; // backlog limit 0
    Small s;
    s.define();
    std::vector<std::unique_ptr<Client>> cs;
    for (int k = 0; k < 3; ++k) {
        cs.push_back(std::make_unique<Client>(server.idle()));
        ASSERT_TRUE(cs.back()->connect(loopback(), server.port()));
    }
    const unsigned first = zafs.Clients[0]->id, last = zafs.Clients[2]->id;
    ASSERT_TRUE(cs[2]->subscribe({"A.x"}, 10, {}, 100));
    EXPECT_EQ(1, cs[2]->grantedBacklog());

    const std::string reason(100, 'r');
    ZafsDisconnectClient(reason.c_str(), int(zafs.Clients[1]->id));
    ASSERT_TRUE(cs[1]->waitClosed());
    EXPECT_EQ(std::string(63, 'r'), cs[1]->disconnectReason());
    ASSERT_EQ(2, zafs.nClients());
    EXPECT_EQ(first, zafs.Clients[0]->id);
    EXPECT_EQ(last, zafs.Clients[1]->id);
    EXPECT_EQ(ZafSt_Subscribing, ZafsClientStatus(int(last)) & ~1); // subscribing or ready
}
