// End-to-end behaviour of the Zaf server with the test client: finding the server through the
// broker, the handshake, data of every transport type, application and big messages, dictionary
// changes and shut-down.
#include "ZafTestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

using namespace zaftest;

namespace {

// A few hundred quantities of every type, with distinct values.
struct Quantities {
    // The vectors get their full size here and must not grow later, because the server keeps
    // pointers to the elements and a reallocation would invalidate them. Together they hold 300
    // values, the count the test expects.
    std::vector<double> d = std::vector<double>(100), d4 = std::vector<double>(50);
    std::vector<float> f = std::vector<float>(50);
    std::vector<int> i = std::vector<int>(30);
    std::vector<unsigned> u = std::vector<unsigned>(20);
    std::vector<short> s = std::vector<short>(10);
    std::vector<unsigned short> us = std::vector<unsigned short>(10);
    std::vector<signed char> c = std::vector<signed char>(10);
    std::vector<unsigned char> uc = std::vector<unsigned char>(10);
    std::vector<long long> ll = std::vector<long long>(5);
    std::vector<unsigned long long> ull = std::vector<unsigned long long>(5);

    // name -> expected bytes on the wire
    std::map<std::string, std::vector<uint8_t>> expected;

    // Copies the value as it lies in memory, so the expectation is in host byte order, and the
    // size follows from the type: 8 bytes for a double, 4 for a float.
    template <typename T> static std::vector<uint8_t> bytes(T v)
    {
        std::vector<uint8_t> b(sizeof v);
        std::memcpy(b.data(), &v, sizeof v);
        return b;
    }
    static std::string name(const char *kind, size_t k)
    {
        char n[64];
        // The index is padded to three digits, so that alphabetical order agrees with numeric
        // order: 007 comes before 010.
        std::snprintf(n, sizeof n, "Q.%s.%03zu", kind, k);
        return n;
    }

    // Each block sets a value, defines the quantity and records the expected bytes. The values are
    // chosen to reveal a wrong width or sign. A failed assertion leaves only this method.
    void define()
    {
        for (size_t k = 0; k < d.size(); ++k) {
            d[k] = 1000.25 + double(k) / 3;
            ASSERT_EQ(0, ZafsDefDouble(name("double", k).c_str(), "m/s", 0, &d[k]));
            expected[name("double", k)] = bytes(d[k]);
        }
        for (size_t k = 0; k < d4.size(); ++k) {
            d4[k] = -2.5 - double(k) / 7;
            ASSERT_EQ(0, ZafsDefDouble4(name("double4", k).c_str(), "rad", 0, &d4[k]));
            // The variable is a double but travels as a float, so the expectation is rounded to
            // float first. Sevenths are mostly not exact in binary, which makes the rounding
            // visible.
            expected[name("double4", k)] = bytes(float(d4[k]));
        }
        for (size_t k = 0; k < f.size(); ++k) {
            f[k] = 3.75f * float(k + 1);
            ASSERT_EQ(0, ZafsDefFloat(name("float", k).c_str(), "N", 0, &f[k]));
            expected[name("float", k)] = bytes(f[k]);
        }
        for (size_t k = 0; k < i.size(); ++k) {
            i[k] = -100000 * int(k + 1);
            ASSERT_EQ(0, ZafsDefInt(name("int", k).c_str(), "", 0, 0x10, &i[k]));
            expected[name("int", k)] = bytes(i[k]);
        }
        for (size_t k = 0; k < u.size(); ++k) {
            // Above 2147483647, the largest signed int, so treating the value as signed would
            // show.
            u[k] = 4000000000u - unsigned(k);
            ASSERT_EQ(0, ZafsDefUInt(name("uint", k).c_str(), "", 0, 0, &u[k]));
            expected[name("uint", k)] = bytes(u[k]);
        }
        for (size_t k = 0; k < s.size(); ++k) {
            s[k] = short(-300 - int(k));
            ASSERT_EQ(0, ZafsDefShort(name("short", k).c_str(), "", 0, 0, &s[k]));
            expected[name("short", k)] = bytes(s[k]);
        }
        for (size_t k = 0; k < us.size(); ++k) {
            us[k] = static_cast<unsigned short>(60000 + k);
            ASSERT_EQ(0, ZafsDefUShort(name("ushort", k).c_str(), "", 0, 0, &us[k]));
            expected[name("ushort", k)] = bytes(us[k]);
        }
        for (size_t k = 0; k < c.size(); ++k) {
            c[k] = static_cast<signed char>(-100 + int(k));
            // The high half 0x00FE is taken as a signed char here, which gives -2; the low half 4
            // is the number of states.
            ASSERT_EQ(0, ZafsDefChar(name("char", k).c_str(), "", 0x00FE0004, 0, &c[k])); // 4 states from -2
            expected[name("char", k)] = bytes(c[k]);
        }
        for (size_t k = 0; k < uc.size(); ++k) {
            uc[k] = static_cast<unsigned char>(200 + k);
            ASSERT_EQ(0, ZafsDefUChar(name("uchar", k).c_str(), "", 0, 0, &uc[k]));
            expected[name("uchar", k)] = bytes(uc[k]);
        }
        for (size_t k = 0; k < ll.size(); ++k) {
            // Beyond 32 bits, so a value cut to an int would lose its upper part.
            ll[k] = -(1ll << 40) - (long long)k;
            ASSERT_EQ(0, ZafsDefLLong(name("llong", k).c_str(), "", 0, 0, &ll[k]));
            expected[name("llong", k)] = bytes(ll[k]);
        }
        for (size_t k = 0; k < ull.size(); ++k) {
            // The top bit is set and the differences sit in the lowest bits. A double could not
            // tell these values apart, as its steps at this size are 2048.
            ull[k] = (1ull << 63) + k;
            ASSERT_EQ(0, ZafsDefULLong(name("ullong", k).c_str(), "", 0, 0, &ull[k]));
            expected[name("ullong", k)] = bytes(ull[k]);
        }
    }
};

// The result points into the given list, so the list has to outlive it. Null means that no entry
// has this port.
const ServerEntry *findServer(const std::vector<ServerEntry> &list, uint16_t port)
{
    for (const auto &e : list)
        if (e.port == port)
            return &e;
    return nullptr;
}

} // namespace

TEST(ZafServerEndToEnd, ClientFindsServerReadsDataAndFollowsChanges)
{
    ServerFixture server;
    ASSERT_TRUE(server.broker.running());
    ASSERT_EQ(0, server.initResult);
    Quantities q;
    q.define();
    ASSERT_EQ(0, ZafsReady());
    ASSERT_EQ(300, ZafsGetQuantCount());

    // Found through the broker
    const auto list = queryBroker(brokerPort(), 3000, server.idle());
    // The broker may list other servers too, so the entry is picked by this server's own port.
    const ServerEntry *entry = findServer(list, server.port());
    ASSERT_NE(nullptr, entry) << "server not announced";
    EXPECT_EQ("Default", entry->app);
    EXPECT_EQ("126", entry->tags.at("VER"));
    EXPECT_EQ(std::to_string(getpid()), entry->tags.at("PID"));

    // Handshake and dictionary
    Client client(server.idle());
    ASSERT_TRUE(client.connect(entry->ip, entry->port, 126));
    EXPECT_FALSE(client.compressed());
    EXPECT_EQ(126, client.serverVersion());
    ASSERT_EQ(300u, client.dict().size());
    // Both sides must hold the entries in the same order, since the same index is used on the
    // server and on the client.
    for (int k = 0; k < ZafsGetQuantCount(); ++k) {
        const tZafDictEntry *e = ZafsGetQuantInfo(k);
        const Quantity &cq = client.dict()[size_t(k)];
        EXPECT_EQ(e->Name, cq.name);
        EXPECT_EQ(e->Unit, cq.unit);
        EXPECT_EQ(int(e->TransportType), cq.type) << cq.name;
        EXPECT_EQ(bool(e->FloatTransport), cq.double4) << cq.name;
    }
    const Quantity &ch = client.dict()[size_t(client.index("Q.char.000"))];
    EXPECT_EQ(4, ch.nStates);
    EXPECT_EQ(-2, ch.firstState);
    EXPECT_EQ(0x10u, client.dict()[size_t(client.index("Q.int.000"))].attr);

    // Every quantity of every transport type, values as stored in the variables
    std::vector<std::string> all;
    for (const auto &[name, bytes] : q.expected)
        all.push_back(name);
    ASSERT_TRUE(client.subscribe(all, 10));
    ASSERT_TRUE(client.receiveData());
    EXPECT_EQ(int(client.lastData().size()), client.dataMsgSize());
    // Raw bytes are compared instead of converted values, because a double has 53 bits of
    // precision and would hide errors in the 64-bit integers.
    for (const auto &[name, bytes] : q.expected)
        EXPECT_EQ(bytes, client.rawValue(name)) << name;
    EXPECT_DOUBLE_EQ(q.d[7], client.value("Q.double.007"));
    // A plain assignment is enough: the server reads the variable through its pointer when it
    // builds a data message.
    q.d[7] = -42.5;
    ASSERT_TRUE(client.receiveData());
    EXPECT_DOUBLE_EQ(-42.5, client.value("Q.double.007"));

    // Application message round trip on channel 2
    ASSERT_TRUE(client.sendAppMsg(2, "ping", 4));
    std::vector<uint8_t> data;
    int channel = -1, sender = -1;
    // The sender returned here is the client's id, which the reply, the big message limit and the
    // status queries below all use.
    ASSERT_EQ(1, receiveAtServer(&data, &channel, &sender));
    EXPECT_EQ(2, channel);
    EXPECT_EQ("ping", std::string(data.begin(), data.end()));
    EXPECT_EQ(1, ZafsClientUp(sender));
    ASSERT_EQ(0, ZafsSendAppMsgTo(2, "pong", 4, sender));
    AppMsg reply;
    ASSERT_TRUE(client.receiveAppMsg(&reply));
    EXPECT_EQ(2, reply.channel);
    EXPECT_EQ(1u, reply.number);
    EXPECT_EQ("pong", std::string(reply.data.begin(), reply.data.end()));

    // A big message of 1 MiB arrives whole
    ASSERT_EQ(0, ZafsSetBigAppMsgSize(sender, 1 << 20));
    // The client has to see the new limit before it sends, because the configuration also brings
    // the id that sendBig() needs.
    ASSERT_TRUE(client.waitBigConfig());
    EXPECT_EQ(uint32_t(1 << 20), client.bigLimit());
    std::vector<uint8_t> big(1 << 20);
    for (size_t k = 0; k < big.size(); ++k)
        big[k] = uint8_t(k * 7 + (k >> 12));
    ASSERT_TRUE(client.sendBig(1, big, client.bigId()));
    ASSERT_NE(0, receiveAtServer(&data, &channel, &sender, 10000));
    EXPECT_EQ(1, channel);
    // For a big message the ordinary receive delivers just the first 16 bytes; the whole is
    // fetched with ZafsGetLastAppMsgBuf().
    EXPECT_EQ(std::vector<uint8_t>(big.begin(), big.begin() + 16), data);
    int bigLen = 0;
    const auto *whole = static_cast<const uint8_t *>(ZafsGetLastAppMsgBuf(&bigLen));
    ASSERT_EQ(int(big.size()), bigLen);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), whole));

    // A dictionary change: delta, accept, subscribe anew
    double added = 77.125;
    ASSERT_EQ(0, ZafsDefDouble("Q.added", "m", 0, &added));
    ASSERT_EQ(0, ZafsUndef("Q.double.000"));
    ASSERT_EQ(0, ZafsReady());
    // The status changes within ZafsReady() itself, before the client has reacted.
    EXPECT_EQ(ZafSt_DictChange, ZafsClientStatus(sender));
    ASSERT_TRUE(client.waitDictChange());
    ASSERT_EQ(size_t(ZafsGetQuantCount()), client.dict().size());
    for (int k = 0; k < ZafsGetQuantCount(); ++k)
        EXPECT_EQ(ZafsGetQuantInfo(k)->Name, client.dict()[size_t(k)].name);
    EXPECT_EQ(-1, client.index("Q.double.000"));
    const double end = ZafGetTime_ms() + 2000;
    // The client's acceptance is processed only when the server is polled, so the loop polls until
    // the status changes or 2000 ms have passed. The old subscription ends with the old
    // dictionary, which is why the client must subscribe again.
    while (ZafsClientStatus(sender) != ZafSt_Unsubscribed && ZafGetTime_ms() < end)
        ServerFixture::poll();
    ASSERT_EQ(ZafSt_Unsubscribed, ZafsClientStatus(sender));
    ASSERT_TRUE(client.subscribe({"Q.added", "Q.uchar.003"}, 10));
    ASSERT_TRUE(client.receiveData());
    EXPECT_DOUBLE_EQ(77.125, client.value("Q.added"));
    // The element with index 3 was set to 200 + 3, and it is still found by name after the entries
    // have shifted.
    EXPECT_EQ(203, client.value("Q.uchar.003"));

    // Shut-down tells the client why
    ZafsExit();
    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ("Program exit", client.disconnectReason());
}

// Messages arrive where the server is polled: the thread that started it polls it, and a poll on
// another thread is a programming error that debug and test builds stop at once. Declarations may
// come from any thread: they take the server's lock.
TEST(ZafServerThreads, OnlyTheStartingThreadPollsButAnyThreadDeclares)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the poll check is part of debug and test builds";
#endif
    // In this style the child runs the test program anew instead of continuing from a bare fork,
    // which would carry over only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Comes before the fixture, so the server is already started in multi-threaded mode.
    ZafsMultiThreaded();
    ServerFixture server;
    ASSERT_EQ(server.initResult, 0);
    EXPECT_EQ(ZafsPollThreadIsCaller(), 1);
    // The poll runs in the child process of the death test, so the server in this process survives
    // and is used further below. The join keeps the child waiting until the check has stopped it.
    EXPECT_DEATH(std::thread([] { ZafsPoll(0); }).join(),
                 "ZafsPoll\\(\\) called from a thread that did not initialise the server");

    // Static, so the thread's lambda reaches the array without a capture and the addresses given
    // to the server stay valid after the test.
    static int values[200];
    std::thread declarer([] {
        for (int i = 0; i < 200; i++)
            ZafsDefInt(("T.q" + std::to_string(i)).c_str(), "", 0, 0, &values[i]);
    });
    // Polls while the other thread declares, so that both contend for the server's lock.
    for (int i = 0; i < 200; i++)
        ServerFixture::poll();
    // Joined before ZafsReady(), so that all 200 declarations are in place; the lookup of the last
    // one confirms it.
    declarer.join();
    EXPECT_EQ(ZafsReady(), 0);
    EXPECT_NE(ZafsQuantLookup("T.q199"), nullptr);
}
