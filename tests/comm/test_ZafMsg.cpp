// The protocol's shared vocabulary and the bytes on the wire: kind, error and state texts, tag
// lists, byte swapping, debug settings and utilities, and golden bytes of the main message kinds
// (fixtures in tests/data/comm, written from the message tables).
#include "ZafTestEnv.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdarg>

using namespace zaftest;

namespace {
// Golden streams are compared after decompression, because the compressed bytes can differ between
// zlib versions while their content stays the same. The output is limited to 1 MiB; a larger
// stream fails the check.
std::vector<uint8_t> inflateAll(const uint8_t *stream, size_t size)
{
    std::vector<uint8_t> out(1 << 20);
    uLongf outLen = out.size();
    EXPECT_EQ(Z_OK, uncompress(out.data(), &outLen, stream, uLong(size)));
    out.resize(outLen);
    return out;
}

bool littleEndianHost()
{
    const uint16_t one = 1;
    return *reinterpret_cast<const uint8_t *>(&one) == 1;
}

std::vector<std::string> logLines;
// The logger is a plain variadic function and carries no context, so the lines go into a
// file-level vector. Lines longer than 1023 characters are cut.
void captureLog(const char *fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    logLines.emplace_back(buf);
}

// The dictionary of accept_plain.hex.
struct GoldenDict {
    // The server keeps the addresses of these members and reads them when it sends, so the object
    // has to live as long as its definitions are in use.
    double vx = 1.5, vy = 2.5;
    int gear = 3;
    void define()
    {
        ASSERT_EQ(0, ZafsDefDouble("Car.vx", "m/s", 0, &vx));
        ASSERT_EQ(0, ZafsDefDouble4("Car.vy", "m/s", 0, &vy));
        // The state argument packs two values: the low half 5 is the number of states, the high
        // half 0xFFFF is the first state as a signed 16-bit number, -1.
        ASSERT_EQ(0, ZafsDefInt("Gear", "", int(0xFFFF0005u), 0x10, &gear));
    }
};
} // namespace

TEST(ZafMsg, TextTables)
{
    EXPECT_STREQ("Void", zafStrMsg(0));
    EXPECT_STREQ("Accept2", zafStrMsg(29));
    EXPECT_STREQ("Skipped", zafStrMsg(33));
    // 33 is the last known kind; anything beyond gets a fixed text instead of a read past the
    // table. The error texts are bounded the same way at both ends: 1 and -29 lie just outside 0
    // to -28.
    EXPECT_STREQ("??? (unknown msg kind)", zafStrMsg(34));
    EXPECT_STREQ("no error", ZafStrError(0));
    EXPECT_STREQ("data dictionary overflow", ZafStrError(-10));
    EXPECT_STREQ("zaf server version too old", ZafStrError(-28));
    EXPECT_STREQ("??? (illegal error code)", ZafStrError(1));
    EXPECT_STREQ("??? (illegal error code)", ZafStrError(-29));
    EXPECT_STREQ("down (error)", ZafStrStatus(17));
    EXPECT_STREQ("up (dict change)", ZafStrStatus(68));
    EXPECT_STREQ("??? (illegal status code)", ZafStrStatus(0));
}

TEST(ZafMsg, TagLists)
{
    char buf[512];
    // With a null buffer the function only measures: A, B, the equals sign, X and the closing NUL
    // make 5. A caller can size a message first and write it with the same calls.
    EXPECT_EQ(5, zafTagAddString(nullptr, "AB", "X"));
    EXPECT_EQ(5, zafTagAddString(buf, "AB", "X"));
    EXPECT_EQ(0, std::memcmp(buf, "AB=X", 5));
    EXPECT_EQ(4, zafTagAddStop(nullptr));
    EXPECT_EQ(zafTagAddLong(nullptr, "N", -12), zafTagAddLong(buf, "N", -12));
    EXPECT_STREQ("N=-12", buf);
    // Each call writes at the start of the buffer it is given, so this replaces the previous
    // entry. To build a list, the caller advances by the returned size.
    zafTagAddULong(buf, "U", 4000000000u);
    EXPECT_STREQ("U=4000000000", buf);
    zafTagAddDouble(buf, "F", 0.5);
    EXPECT_STREQ("F=0.5", buf);

    // The name ends at the first equals sign, so a value may itself contain one.
    EXPECT_EQ(0, zafTagCmp("A=B=C", "A"));
    EXPECT_STREQ("B=C", zafTagValue("A=B=C"));
    const std::string longName(300, 'n');
    // Names are compared by their first 255 characters: 300 and 255 times the same letter count as
    // equal.
    EXPECT_EQ(0, zafTagCmp((longName + "=1").c_str(), std::string(255, 'n').c_str()));
    EXPECT_NE(0, zafTagCmp("AB=1", "A"));

    // A reader never leaves the message: an entry without its NUL ends the walk.
    const char list[] = {'A', '=', '1', 0, 'B', '=', '2'};
    const char *pos = list;
    // Returns the current entry and moves the position behind its NUL. The second entry runs into
    // the end of the list first, so it yields null.
    EXPECT_STREQ("A=1", zafTagNext(&pos, list + sizeof list));
    EXPECT_EQ(nullptr, zafTagNext(&pos, list + sizeof list));
}

TEST(ZafMsg, ByteSwaps)
{
    uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[8];
    zaf_swap2(out, b);
    EXPECT_EQ(2, out[0]);
    zaf_swap4(out, b);
    // The swapped bytes are 4, 3, 2, 1 and read as 0x04030201, which also shows that zafGet32
    // takes the most significant byte first.
    EXPECT_EQ(0x04030201u, zafGet32(out));
    zaf_swap8(b, b); // in place
    EXPECT_EQ(8, b[0]);
    EXPECT_EQ(1, b[7]);
}

TEST(ZafMsg, DebugMaskFromText)
{
    // Keywords apply from left to right and ignore case: Dict is set and cleared again, which
    // leaves Connect with 0x4, and connect with DATA gives 0x4 + 0x100. Numbers follow C notation,
    // so 017 is octal 15.
    struct Case {
        const char *text;
        uint32_t mask;
    } cases[] = {{"Dict,!Dict,Connect", 0x4},
                 {"all,!BigMsg", ~0x2000u},
                 {"0x12", 0x12},
                 {"connect,DATA", 0x104},
                 {"nothing", 0},
                 {"017", 017}};
    ZafSetLogger(captureLog);
    for (const Case &c : cases) {
        logLines.clear();
        EXPECT_EQ(c.mask, ZafSetDebugStr(c.text)) << c.text;
    }
    logLines.clear();
    ZafSetDebugStr("nothing");
    EXPECT_EQ("ZAF: Unknown keyword 'nothing' in ZAFDEBUG", logLines.at(0));
    // The suffixes do not enter the mask itself; r and s set the separate masks for received and
    // sent application messages.
    EXPECT_EQ(0x200u, ZafSetDebugStr("AppMsg:r0x4:s0x2"));
    EXPECT_EQ(4u, ZafDebugAppMsgRecvMask);
    EXPECT_EQ(2u, ZafDebugAppMsgSendMask);
    logLines.clear();
    ZafSetDebugStr("0xzz");
    EXPECT_EQ("ZAF: Invalid numeric string '0xzz' in ZAFDEBUG", logLines.at(0));
    // The result is masked out; a null text just has to be accepted.
    EXPECT_EQ(0u, ZafSetDebugStr(nullptr) & 0);
    // Level and logger are global, so they are reset here for the tests that follow.
    ZafSetDebug(0);
    ZafSetLogger(nullptr);
    ZafSetDebug(0xFFFF); // a null logger discards everything
    ZafSetDebug(0);
}

TEST(ZafMsg, HexDumpAndLatin9)
{
    char out[256];
    zafHexDump(out, "Hello", 5, 16);
    // 16 bytes take 32 digits and 3 blanks; the 11 missing bytes are blanks in the same pattern.
    EXPECT_EQ("48656c6c 6f" + std::string(24, ' ') + " 'Hello'\n", std::string(out));

    char text[16] = "\xC3\xA4-\xE2\x82\xAC"; // a-umlaut, dash, euro sign
    // A length of -1 means up to the NUL. The conversion works in place, which is possible because
    // the result is never longer than the input: here 6 bytes become 3.
    EXPECT_EQ(3, zafUtf8ToLatin9(text, -1));
    EXPECT_EQ(0xE4, uint8_t(text[0]));
    EXPECT_EQ('-', text[1]);
    EXPECT_EQ(0xA4, uint8_t(text[2]));
    char four[8] = "\xF0\x9F\x98\x80x"; // a four-byte sequence is dropped byte by byte
    EXPECT_EQ(1, zafUtf8ToLatin9(four, -1));
    EXPECT_STREQ("x", four);
    char cut[4] = "a\xC3"; // a sequence cut off by the end stops the conversion
    EXPECT_EQ(1, zafUtf8ToLatin9(cut, -1));
    EXPECT_EQ(188, to_latin9(0x152));
    // 256 lies just outside the byte range and marks a character that Latin-9 does not have.
    EXPECT_EQ(256, to_latin9(0x263A));
}

TEST(ZafMsg, ServerMessagesMatchGoldenBytes)
{
    if (!littleEndianHost())
        GTEST_SKIP() << "fixtures hold little-endian values";
    ServerFixture server;
    GoldenDict g;
    g.define();
    ASSERT_EQ(0, ZafsReady());
    EXPECT_EQ(loadHex("accept_plain.hex"),
              std::vector<uint8_t>(zafs.DataDictMsg.begin(), zafs.DataDictMsg.begin() + zafs.DataDictMsgSize));

    Client c(server.idle());
    ASSERT_TRUE(c.connect(loopback(), server.port()));
    EXPECT_EQ(hexOf(loadHex("accept_plain.hex")), hexOf(c.received().at(0)));
    const int id = int(zafs.Clients[0]->id);

    // Data message offsets for double, double as float and uchar
    double a = 1.5, b = 2.5;
    unsigned char u = 7;
    ZafsSetOption(ZafOpt_RelaxedRedefs, 0, 0);
    ASSERT_EQ(0, ZafsDefDouble("D.a", "", 0, &a));
    ASSERT_EQ(0, ZafsDefDouble4("D.b", "", 0, &b));
    ASSERT_EQ(0, ZafsDefUChar("D.c", "", 0, 0, &u));
    ASSERT_EQ(0, ZafsReady());
    ASSERT_TRUE(c.waitDictChange());
    ASSERT_TRUE(c.subscribe({"D.a", "D.b", "D.c"}, 200));
    // The values start behind a 24-byte head: the double takes 24 to 31, the double sent as a
    // float 32 to 35, and the single byte sits at 36.
    EXPECT_EQ(24, c.offsetOf("D.a"));
    EXPECT_EQ(32, c.offsetOf("D.b"));
    EXPECT_EQ(36, c.offsetOf("D.c"));
    ASSERT_TRUE(c.receiveData());
    EXPECT_EQ(hexOf(loadHex("data_offsets.hex")), hexOf(c.lastData()));
    // The data messages are kept apart from received(), so the last entry at this point is the
    // confirmation of the first subscription. Its DATAPORT tag is only searched for, from byte 20
    // on.
    const size_t before = c.received().size();
    ASSERT_TRUE(c.subscribe({"D.a"}, 10));
    EXPECT_NE(
        std::string::npos,
        std::string(c.received().at(before - 1).begin() + 20, c.received().at(before - 1).end()).find("DATAPORT="));
    EXPECT_EQ(hexOf(loadHex("confirm_second.hex")), hexOf(c.received().back()));

    ASSERT_EQ(0, ZafsSendAppMsgTo(2, "pong", 4, id));
    AppMsg m;
    ASSERT_TRUE(c.receiveAppMsg(&m));
    EXPECT_EQ(hexOf(loadHex("appdef_pong.hex")), hexOf(c.received().back()));

    ASSERT_EQ(0, ZafsSetBigAppMsgSize(id, 1 << 20));
    ASSERT_TRUE(c.waitBigConfig());
    EXPECT_EQ(hexOf(loadHex("bigconfig_1mib.hex")), hexOf(c.received().back()));

    // The server sends the disconnect message with its reason before it closes, so that message is
    // the last one the client holds.
    ZafsExit();
    ASSERT_TRUE(c.waitClosed());
    EXPECT_EQ(hexOf(loadHex("disconnect_program_exit.hex")), hexOf(c.received().back()));
}

TEST(ZafMsg, PlainDeltaMatchesGoldenBytes)
{
    ServerFixture server;
    GoldenDict g;
    g.define();
    ASSERT_EQ(0, ZafsReady());
    Client c(server.idle());
    ASSERT_TRUE(c.connect(loopback(), server.port()));
    double ax = 0;
    // Has to be set before the next line defines Car.vy a second time with another unit.
    ZafsSetOption(ZafOpt_RelaxedRedefs, 1, 0);
    ASSERT_EQ(0, ZafsDefDouble4("Car.vy", "km/h", 0, &g.vy));
    ASSERT_EQ(0, ZafsUndef("Gear"));
    ASSERT_EQ(0, ZafsDefDouble("Car.ax", "m/s2", 0, &ax));
    // The changed, removed and added entries are collected until this call, which sends them to
    // the connected client as one delta.
    ASSERT_EQ(0, ZafsReady());
    ASSERT_TRUE(c.waitDictChange());
    EXPECT_EQ(hexOf(loadHex("delta_plain.hex")), hexOf(c.received().back()));
    // Three entries less Gear plus Car.ax make three again. They are ordered by name, so Car.ax
    // comes first and Car.vy last.
    ASSERT_EQ(3u, c.dict().size());
    EXPECT_EQ("Car.ax", c.dict()[0].name);
    EXPECT_EQ("km/h", c.dict()[2].unit);
    EXPECT_TRUE(c.dict()[2].double4);
}

TEST(ZafMsg, CompressedDictionaryRecordsMatchGoldenBytes)
{
    tZafDict *d = zafCreateDict(64);
    double v = 0;
    int n = 0;
    auto def = [&](const char *name, const char *unit, unsigned ut, unsigned tt, unsigned ff, unsigned ns, int fs,
                   unsigned attr, void *var) {
        tZafEntryDef e;
        e.name = name;
        e.unit = unit;
        e.userType = ut;
        e.transportType = tt;
        e.floatTransport = ff;
        e.nStates = ns;
        e.firstState = fs;
        e.attr = attr;
        e.var = var;
        return zafDefineDictEntry(d, &e, 1);
    };
    ASSERT_EQ(0, def("Car.vx", "m/s", 0, 0, 0, 0, 0, 0, &v));
    ASSERT_EQ(0, def("Car.vy", "m/s", 0, 1, 1, 0, 0, 0, &v));
    ASSERT_EQ(0, def("Gear", "", 2, 2, 0, 5, -1, 0x10, &n));
    zafCloseDict(d);
    // Closing and stabilising make the present entries the base state against which the later
    // delta is formed.
    zafStabilizeDictEntries(d);
    ASSERT_EQ(0, zafInitZStream(12, 7));
    std::vector<uint8_t> out(4096);
    int count = 0;
    // The return value is the compressed size, or a negative error; the number of entries comes
    // back through the first argument. The last argument selects the full dictionary with 0 and
    // the changes with 1.
    int size = zafDict2MsgZlib(&count, d, out.data(), int(out.size()), 0);
    ASSERT_GT(size, 0);
    EXPECT_EQ(3, count);
    EXPECT_EQ(hexOf(loadHex("dict_stream_full.hex")), hexOf(inflateAll(out.data(), size_t(size))));

    ASSERT_EQ(0, def("Car.vy", "km/h", 0, 1, 1, 0, 0, 0, &v));
    ASSERT_EQ(0, zafUndefDictEntry(d, "Gear"));
    ASSERT_EQ(0, def("Car.ax", "m/s2", 0, 0, 0, 0, 0, 0, &v));
    size = zafDict2MsgZlib(&count, d, out.data(), int(out.size()), 1);
    ASSERT_GT(size, 0);
    // Counted are the redefined, the removed and the new entry; Car.vx is unchanged and stays out
    // of the delta.
    EXPECT_EQ(3, count);
    EXPECT_EQ(hexOf(loadHex("dict_stream_delta.hex")), hexOf(inflateAll(out.data(), size_t(size))));

    // Too little room is an overflow, not a crash.
    EXPECT_EQ(-10, zafDict2MsgZlib(&count, d, out.data(), 8, 1));
    zafFreeZStream();
    zafDeleteDict(d);
}

TEST(ZafMsg, CompressedFullMessageHead)
{
    ServerFixture server;
    GoldenDict g;
    g.define();
    ASSERT_EQ(0, zafInitZStream(12, 7));
    // Compression has to be set up and switched on before ZafsReady(), which builds the dictionary
    // message.
    zafs.UseZlib = 1;
    ASSERT_EQ(0, ZafsReady());
    std::vector<uint8_t> head(zafs.DataDictMsg.begin(), zafs.DataDictMsg.begin() + 36);
    EXPECT_EQ(uint32_t(zafs.DataDictMsgSize), zafMsgLen(head.data()));
    EXPECT_EQ(uint32_t(zafs.DataDictMsgSize - 36), zafGet32(head.data() + 28));
    // Both lengths depend on the compressed size, so they are checked against the real size first
    // and then zeroed to match the fixture.
    put32(head.data() + 4, 0);
    put32(head.data() + 28, 0);
    EXPECT_EQ(hexOf(loadHex("accept2_head.hex")), hexOf(head));
    EXPECT_EQ(hexOf(loadHex("dict_stream_full.hex")),
              hexOf(inflateAll(zafs.DataDictMsg.data() + 36, size_t(zafs.DataDictMsgSize - 36))));
    Client c(server.idle());
    ASSERT_TRUE(c.connect(loopback(), server.port()));
    ASSERT_TRUE(c.compressed());
    EXPECT_EQ(-1, c.dict()[2].firstState);
}

TEST(ZafMsg, ClientSideHelpersMatchGoldenBytes)
{
    // Decoding the golden full dictionary and subscribing to two of its entries
    const std::vector<uint8_t> accept = loadHex("accept_plain.hex");
    tZafDict *d = zafCreateDict(8);
    ASSERT_EQ(0, zafMsg2DictZ(d, accept.data()));
    zafCloseDict(d);
    // First states are a second pass over the last five bytes, made once the dictionary is decoded
    // and closed. The result is the position behind them, here the end of the message.
    ASSERT_EQ(int(accept.size()), zafMsg2FirstStates(d, accept.data(), int(accept.size()) - 5));
    ASSERT_EQ(3, d->count);
    EXPECT_EQ(-1, d->at(2)->FirstState);
    EXPECT_EQ(1u, d->at(1)->FloatTransport);
    EXPECT_EQ(0u, d->at(0)->UserType);
    std::vector<tZafSubsRequest> req(2);
    req[0].names = "Nope|Gear";
    req[1].names = "Car.vx";
    std::vector<tZafSubsEntry> subs;
    ASSERT_EQ(2, zafMakeSubs(&subs, d, &req, 0));
    // Names separated by a bar are alternatives: Nope is not in the dictionary, so the request
    // falls through to Gear.
    EXPECT_EQ("Gear", req[0].found);
    EXPECT_EQ(8u, req[0].type);
    std::vector<uint8_t> m(64, 0);
    const int end = zafSubs2Msg(m.data(), 2, subs.data(), 126);
    // The header needs the total length, which is known only after the entries are written. The
    // buffer starts zeroed so that bytes nobody sets match the fixture.
    zafSetHeader(m.data(), ZafMsg_Subscribe, uint32_t(end));
    zafPut16(m.data() + 16, 10);
    zafPut16(m.data() + 18, 1);
    m.resize(size_t(end));
    EXPECT_EQ(hexOf(loadHex("subscribe_two.hex")), hexOf(m));
    zafDeleteDict(d);

    uint8_t buf[ZAF_BROKER_BUFSIZE];
    const int len = zafSetupQueryMessage(buf, "", 0);
    EXPECT_EQ(hexOf(loadHex("brokerquery.hex")), hexOf(std::vector<uint8_t>(buf, buf + len)));
    // Socket -1 cannot send anything, but the message is built in the buffer all the same and can
    // be compared there.
    zafSendBrokerDenounce(-1, nullptr, buf, 0x1234);
    EXPECT_EQ(hexOf(loadHex("denounce.hex")), hexOf(std::vector<uint8_t>(buf, buf + 20)));
    EXPECT_EQ(hexOf(loadHex("reject.hex")), hexOf(header(6, 16)));
}

TEST(ZafMsg, BrokerCommandMatchesGoldenBytes)
{
    const int rx = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = loopback();
    ASSERT_EQ(0, bind(rx, reinterpret_cast<sockaddr *>(&a), sizeof a));
    socklen_t alen = sizeof a;
    getsockname(rx, reinterpret_cast<sockaddr *>(&a), &alen);
    int inUse = 0;
    const int tx = zafCreateUdpSocket(nullptr, nullptr, &inUse, 0);
    ASSERT_EQ(0, zafStopBroker(tx, &a));
    uint8_t buf[256];
    // The receiver stands in for the broker. The datagram is already queued by the kernel, so this
    // blocking call returns in the same thread.
    const ssize_t n = recv(rx, buf, sizeof buf, 0);
    // A failed receive gives -1; it is clamped to 0 so that the comparison fails on an empty
    // vector instead of building an invalid range.
    EXPECT_EQ(hexOf(loadHex("brokercmd_quit.hex")), hexOf(std::vector<uint8_t>(buf, buf + std::max<ssize_t>(n, 0))));
    close(tx);
    close(rx);
}
