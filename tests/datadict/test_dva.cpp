// test_dva.cpp — direct variable access in a harness stepped cycle by cycle: jobs of every mode at
// their write points, counts, ramps, releases, the table limit, private writes and pokes; and the
// binary write and read messages, round trip through a Zaf client included.
#include "test_ddict_util.h"

#include "ZafServer.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using ddtest::DictTest;

namespace {

// One quantity per write point, recomputed by its "owner" every cycle before the point is applied.
class DvaTest : public DictTest {
protected:
    void SetUp() override
    {
        DictTest::SetUp();
        DVA_QuantDelete("*");
        p = DDefaultCreate("M.");
        in = DDefDouble(p, "In", "", &vIn, DVA_IO_In);
        dm = DDefDouble(p, "Dm", "", &vDm, DVA_DM);
        vc = DDefInt(p, "Vc", "", &vVc, DVA_VC);
        out = DDefFloat(p, "Out", "", &vOut, DVA_IO_Out);
        ro = DDefDouble(p, "ReadOnly", "", &vRo, DVA_None);
        prv = DDefDouble(p, "Prv", "", &vPrv, DVA_Private);
        DDefDouble(nullptr, "Time", "s", &time, DVA_None);
    }
    void TearDown() override
    {
        DVA_QuantDelete("*");
        DDefaultDelete(p);
        DictTest::TearDown();
    }
    // One cycle: owners compute their values (the "model"), then each point is applied.
    void cycle()
    {
        ++cycleNo;
        DVA_SetTime(cycleNo, cycleNo * 0.001);
        vIn = ownIn;
        DVA_HandleWriteAccess(DVA_IO_In);
        vDm = ownDm;
        DVA_HandleWriteAccess(DVA_DM);
        vVc = ownVc;
        DVA_HandleWriteAccess(DVA_VC);
        vOut = float(ownOut);
        DVA_HandleWriteAccess(DVA_IO_Out);
    }
    std::vector<double> runDm(int cycles)
    {
        std::vector<double> seen;
        for (int i = 0; i < cycles; ++i) {
            cycle();
            seen.push_back(vDm);
        }
        return seen;
    }
    tDDefPrefix *p = nullptr;
    tDDictEntry *in = nullptr, *dm = nullptr, *vc = nullptr, *out = nullptr, *ro = nullptr, *prv = nullptr;
    double vIn = 0, vDm = 0, vRo = 0, vPrv = 0, time = 0;
    int vVc = 0;
    float vOut = 0;
    double ownIn = 0, ownDm = 0, ownOut = 0;
    int ownVc = 0;
    unsigned cycleNo = 100;
};

using V = std::vector<double>;

} // namespace

TEST_F(DvaTest, RampToTargetEndsAfterItsCount)
{
    ASSERT_EQ(DVA_WriteRequest("M.Dm", 4, 10, 4, 0, 8), 0);
    EXPECT_EQ(dm->DVAJob, &DVAJobs[0]);
    EXPECT_EQ(runDm(12), (V{2, 4, 6, 8, 8, 8, 8, 8, 8, 8, 0, 0}));
    EXPECT_EQ(nDVAJobs, 0);
    EXPECT_EQ(dm->DVAJob, nullptr);
}

TEST_F(DvaTest, ModesAtTheirWritePoints)
{
    struct Case {
        const char *what;
        int mode, count, ramp;
        double factor, offset, own;
        V expected;
    } cases[] = {
        {"absolute once", 0, 1, 0, 0, 5, 1, {5, 1, 1}},
        {"absolute ignores a ramp", 0, 3, 2, 0, 5, 1, {5, 5, 5, 1}},
        {"additive", 1, 2, 0, 9, 3, 1, {4, 4, 1}},
        {"additive ramp 0 adds every time", 5, 3, 0, 9, 3, 1, {4, 4, 4, 1}},
        {"scale", 2, 2, 0, 3, 9, 2, {6, 6, 2}},
        {"scale and offset", 3, 1, 0, 3, 1, 2, {7, 2}},
        {"ramped additive", 5, 3, 2, 9, 4, 1, {3, 5, 5, 1}},
        {"ramped scale", 6, 2, 2, 3, 9, 2, {4, 6, 2}},
        {"ramped scale and offset", 7, 4, 4, 2, 2, 1, {1.75, 2.5, 3.25, 4, 1}},
        {"additive with a ramp blends in", 1, 3, 2, 9, 4, 1, {3, 5, 5, 1}},
        {"scale and offset with a ramp blends in", 3, 2, 4, 2, 2, 1, {1.75, 2.5, 1}},
        {"unknown mode writes zero", 9, 1, 0, 3, 3, 1, {0, 1}},
        {"unknown mode with a ramp blends towards zero", 9, 2, 2, 3, 3, 4, {2, 0, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ownDm = c.own;
        ASSERT_EQ(DVA_WriteRequest("M.Dm", c.mode, c.count, c.ramp, c.factor, c.offset), 0);
        EXPECT_EQ(runDm(int(c.expected.size())), c.expected);
        EXPECT_EQ(nDVAJobs, 0);
    }
}

TEST_F(DvaTest, EachJobIsAppliedOnlyAtItsOwnPoint)
{
    ownIn = 1;
    ownVc = 2;
    ownOut = 3;
    DVA_WriteRequest("M.In", 0, -1, 0, 0, 10);
    DVA_WriteRequest("M.Vc", 1, -1, 0, 0, 20.9);
    DVA_WriteRequest("M.Out", 2, -1, 0, 0.5, 0);
    for (int i = 0; i < 3; ++i) {
        DVA_SetTime(++cycleNo, 0);
        vIn = ownIn;
        vVc = ownVc;
        vOut = float(ownOut);
        DVA_HandleWriteAccess(DVA_DM);
        EXPECT_EQ(vIn, 1);
        DVA_HandleWriteAccess(DVA_IO_In);
        EXPECT_EQ(vIn, 10);
        EXPECT_EQ(vVc, 2);
        DVA_HandleWriteAccess(DVA_VC);
        EXPECT_EQ(vVc, 22); // int: 2 + 20.9 truncated
        EXPECT_EQ(vOut, 3.0f);
        DVA_HandleWriteAccess(DVA_IO_Out);
        EXPECT_EQ(vOut, 1.5f);
    }
    // A negative count stays until a count of 0 releases it.
    EXPECT_EQ(nDVAJobs, 3);
    EXPECT_EQ(DVA_WriteRequest("M.Vc", 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(nDVAJobs, 2);
    EXPECT_EQ(vc->DVAJob, nullptr);
    EXPECT_EQ(DVA_QuantDelete("M.Vc"), -1);
    EXPECT_EQ(DVA_QuantDelete("*"), 0);
    EXPECT_EQ(nDVAJobs, 0);
    cycle();
    EXPECT_EQ(vIn, 1);
    EXPECT_EQ(vOut, 3.0f);
}

TEST_F(DvaTest, RefusedRequests)
{
    EXPECT_EQ(DVA_WriteRequest("M.ReadOnly", 0, 1, 0, 0, 1), -1);
    EXPECT_TRUE(log->has("DVA write: Read-only quantity 'M.ReadOnly'\n"));
    EXPECT_EQ(DVA_WriteRequest("M.Nothing", 0, 1, 0, 0, 1), -1);
    EXPECT_TRUE(log->has("DVA write: Unknown quantity 'M.Nothing'\n"));
    EXPECT_EQ(DVA_WriteRequest("%s%s%n", 0, 1, 0, 0, 1), -1); // client text is data, not a format
    EXPECT_TRUE(log->has("DVA write: Unknown quantity '%s%s%n'\n"));
    EXPECT_EQ(nDVAJobs, 0);
}

TEST_F(DvaTest, TableHoldsAtMost2048Jobs)
{
    std::vector<double> vars(DVA_MAXJOBS + 1);
    for (size_t i = 0; i < vars.size(); ++i) {
        const std::string n = "Many." + std::to_string(i);
        DDefDouble(nullptr, n.c_str(), "", &vars[i], DVA_IO_Out);
        ASSERT_EQ(DVA_WriteRequest(n.c_str(), 0, 2, 0, 0, double(i)), 0);
    }
    EXPECT_EQ(nDVAJobs, DVA_MAXJOBS);
    EXPECT_TRUE(log->has("DVA: Maximum number (2048) of DVA requests exceeded, 'Many.2048' ignored\n"));
    // A replaced request reuses its slot.
    EXPECT_EQ(DVA_WriteRequest("Many.7", 0, 1, 0, 0, -7), 0);
    EXPECT_EQ(nDVAJobs, DVA_MAXJOBS);
    // Deleting in place while applying visits the moved jobs too.
    DVA_HandleWriteAccess(DVA_IO_Out);
    EXPECT_EQ(vars[7], -7);
    EXPECT_EQ(vars[2047], 2047);
    EXPECT_EQ(vars[2048], 0);
    EXPECT_EQ(nDVAJobs, DVA_MAXJOBS - 1);
    DVA_HandleWriteAccess(DVA_IO_Out);
    EXPECT_EQ(nDVAJobs, 0);
    for (size_t i = 0; i < DVA_MAXJOBS; ++i)
        ASSERT_EQ(DDictGetEntry(("Many." + std::to_string(i)).c_str())->DVAJob, nullptr);
}

TEST_F(DvaTest, ReplacingARunningRampContinuesFromWhereItStands)
{
    ownDm = 0;
    DVA_WriteRequest("M.Dm", 4, -1, 4, 0, 8);
    EXPECT_EQ(runDm(2), (V{2, 4}));
    // The new ramp starts from the blend the old one had reached.
    DVA_WriteRequest("M.Dm", 4, -1, 2, 0, 0);
    EXPECT_EQ(runDm(3), (V{3, 0, 0}));

    // An absolute item with count -42 followed by a ramp: from the first value to the second.
    DVA_WriteRequest("M.Dm", 0, -42, 0, 0, 10);
    DVA_WriteRequest("M.Dm", 4, 4, 4, 0, 20);
    EXPECT_EQ(runDm(5), (V{12.5, 15, 17.5, 20, 0}));

    // Once applied, the count -42 has counted on: a later ramp starts from the module's own value.
    ownDm = 2;
    DVA_WriteRequest("M.Dm", 0, -42, 0, 0, 10);
    EXPECT_EQ(runDm(1), (V{10}));
    DVA_WriteRequest("M.Dm", 4, 2, 2, 0, 20);
    EXPECT_EQ(runDm(3), (V{11, 20, 2}));
}

TEST_F(DvaTest, JobsFollowARedeclaredQuantity)
{
    double moved = 0;
    DVA_WriteRequest("M.Dm", 0, -1, 0, 0, 3);
    DDefDouble(p, "Dm", "", &moved, DVA_VC);
    cycle();
    EXPECT_EQ(vDm, ownDm);
    EXPECT_EQ(moved, 3); // written at the new address, at the new point
}

TEST_F(DvaTest, PrivateWritesOncePerCycle)
{
    DVA_WriteRequest("M.Prv", 1, 3, 0, 0, 10);
    for (int c = 0; c < 4; ++c) {
        DVA_SetTime(++cycleNo, 0);
        const double first = DVA_HandlePrivateWrite(prv, 1.0 + c);
        const double second = DVA_HandlePrivateWrite(prv, 100.0);
        if (c < 3) {
            EXPECT_EQ(first, 11.0 + c);
            EXPECT_EQ(second, first);
            EXPECT_EQ(vPrv, first);
        } else {
            EXPECT_EQ(first, 4);
            EXPECT_EQ(second, 100);
        }
    }
    EXPECT_EQ(nDVAJobs, 0);

    // After a wrap of the cycle number the old stamp no longer counts as this cycle.
    DVA_WriteRequest("M.Prv", 0, 1, 0, 0, 7);
    DVA_SetTime(5, 0);
    EXPECT_EQ(DVA_HandlePrivateWrite(prv, 1), 7);
    const unsigned stamp = prv->PrivWriteCycle;
    DVA_SetTime(3, 0); // wrapped
    DVA_SetTime(stamp, 0);
    EXPECT_EQ(DVA_HandlePrivateWrite(prv, 2), 2);
    EXPECT_EQ(DVA_HandlePrivateWrite(nullptr, 2), 2);
}

TEST_F(DvaTest, PokeWritesAtOnceAndAgainAtThePoint)
{
    ownDm = 1;
    cycle();
    DVA_Poke(dm, 6);
    EXPECT_EQ(vDm, 6);
    EXPECT_TRUE(dm->DVAJob && dm->DVAJob->Poke);
    EXPECT_EQ(DVA_PokeSL(dm, 6.5), 6.5); // the poke job is reused
    EXPECT_EQ(nDVAJobs, 1);
    EXPECT_EQ(runDm(2), (V{6.5, 1}));
    EXPECT_EQ(nDVAJobs, 0);

    // A running request keeps its job; the poke writes at once only.
    DVA_WriteRequest("M.Dm", 0, -1, 0, 0, 9);
    DVA_Poke(dm, 2);
    EXPECT_EQ(vDm, 2);
    EXPECT_EQ(runDm(1), (V{9}));
    DVA_QuantDelete("*");

    EXPECT_EQ(DVA_PokeSL(vc, 300.7), 300);
    EXPECT_EQ(DVA_PokeSL(ro, 5), 0);
    EXPECT_EQ(vRo, 0);
    DVA_Poke(nullptr, 1);
}

// ---- messages -----------------------------------------------------------------------------------

namespace {

void putBE(std::vector<uint8_t> &b, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

struct WriteItem {
    char type;
    int mode, count;
    std::string name;
    std::vector<double> values;
    int ramp;
};

void putValue(std::vector<uint8_t> &b, char type, double v)
{
    if (type == 'd') {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        putBE(b, bits, 8);
    } else if (type == 'f') {
        const float f = float(v);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        putBE(b, bits, 4);
    } else {
        putBE(b, uint32_t(int32_t(v)), 4);
    }
}

std::vector<uint8_t> writeMessage(const std::vector<WriteItem> &items)
{
    std::vector<uint8_t> b = {'D', 'V', 'A', 'w', 'r', 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD};
    for (const WriteItem &it : items) {
        b.push_back(uint8_t(it.type));
        b.push_back(0);
        b.push_back(uint8_t(int8_t(it.mode)));
        putBE(b, uint32_t(it.count), 4);
        b.insert(b.end(), it.name.begin(), it.name.end());
        b.push_back(0);
        for (double v : it.values)
            putValue(b, it.type, v);
        if (it.mode >= 4 && it.mode <= 7)
            putBE(b, uint32_t(it.ramp), 4);
    }
    return b;
}

// The message in a heap block of exactly its size, so that reading past it is caught.
int sendWrite(const std::vector<uint8_t> &m, size_t len, int client = 0)
{
    std::unique_ptr<char[]> exact(new char[len ? len : 1]);
    std::memcpy(exact.get(), m.data(), len);
    return DVA_HandleWriteRequestFrom(exact.get(), int(len), client);
}

} // namespace

TEST_F(DvaTest, WriteMessageItemsBecomeRequests)
{
    ownIn = 1;
    ownVc = 1;
    ownOut = 1;
    const auto m = writeMessage({
        {'d', 0, 2, "M.In", {2.5}, 0},
        {'l', 3, 1, "M.Vc", {3, -1}, 0},
        {'f', 7, 4, "M.Out", {2, 1}, 2},
        {'d', 5, -1, "M.Unknown", {1}, 3},
        {'d', 4, 3, "M.Dm", {8}, 2},
    });
    EXPECT_EQ(sendWrite(m, m.size()), 0);
    EXPECT_EQ(nDVAJobs, 4);
    cycle();
    EXPECT_EQ(vIn, 2.5);
    EXPECT_EQ(vVc, 2);
    EXPECT_EQ(vOut, 2.0f); // ramp: half way from 1 to 3
    EXPECT_EQ(vDm, 4);

    // Count 0 releases.
    const auto rel = writeMessage({{'d', 0, 0, "M.In", {0}, 0}});
    EXPECT_EQ(sendWrite(rel, rel.size()), 0);
    EXPECT_EQ(in->DVAJob, nullptr);
}

TEST_F(DvaTest, ShortAndMalformedWriteMessagesAreRefusedWithoutOverRead)
{
    const auto head = writeMessage({});
    EXPECT_EQ(sendWrite(head, 12), 0);
    EXPECT_EQ(sendWrite(head, 11), -1);
    EXPECT_EQ(DVA_HandleWriteRequest(nullptr, 40), -1);

    // The value of the second item is cut: the first is taken, the rest refused.
    const auto m = writeMessage({{'d', 0, 1, "M.In", {4}, 0}, {'d', 3, 1, "M.Dm", {2, 3}, 0}});
    EXPECT_EQ(sendWrite(m, m.size() - 1), -1);
    EXPECT_TRUE(log->has("DVA: message too small (qu 'M.Dm'.., len=15)", LogKind_Err));
    EXPECT_NE(in->DVAJob, nullptr);
    EXPECT_EQ(dm->DVAJob, nullptr);
    DVA_QuantDelete("*");

    // Every cut of a message ends cleanly; an unterminated name is never read past the end.
    const auto full =
        writeMessage({{'f', 6, 1, "M.Out.with.a.long.name.that.is.not.there", {2}, 5}, {'l', 1, 1, "M.Vc", {1}, 0}});
    for (size_t len = 0; len < full.size(); ++len)
        EXPECT_LE(sendWrite(full, len), 0) << len;
    EXPECT_TRUE(log->has("quantity name not terminated"));
    EXPECT_EQ(vc->DVAJob, nullptr);

    // A type byte that is not d, f or l ends the items.
    auto other = writeMessage({{'x', 0, 1, "M.In", {0, 0}, 0}});
    EXPECT_EQ(sendWrite(other, other.size()), 0);
    EXPECT_EQ(nDVAJobs, 0);
}

TEST_F(DvaTest, WritesFromPeersThatAreNotAllowedAreRefused)
{
    const auto m = writeMessage({{'d', 0, 1, "M.In", {4}, 0}});
    EXPECT_EQ(sendWrite(m, m.size(), 7), -1); // no such client: not an allowed peer
    EXPECT_TRUE(log->has("DVA write from client 7 refused: not an allowed peer", LogKind_Err));
    EXPECT_EQ(nDVAJobs, 0);
    EXPECT_EQ(sendWrite(m, m.size(), 0), 0); // the program itself
    EXPECT_EQ(nDVAJobs, 1);
}

// A write belongs to no connection: what a client wrote stays when it leaves, and the log says so
// once, naming the client and each write still held; not those it released, that ran out, or
// that the program wrote over since. A client that releases its writes before it leaves is not
// warned for.
TEST_F(DvaTest, AClientThatLeavesWithWritesHeldIsWarnedForAndTheWritesStay)
{
    DDictReady();
    zaftest::Client leaving(server->idle()), tidy(server->idle());
    ASSERT_TRUE(leaving.connect(zaftest::loopback(), server->port()));
    ASSERT_TRUE(tidy.connect(zaftest::loopback(), server->port()));
    ASSERT_EQ(zafs.nClients(), 2);
    const int leaver = int(zafs.Clients[0]->id), tidier = int(zafs.Clients[1]->id);

    const auto held = writeMessage({{'d', 0, -1, "M.In", {4}, 0},
                                    {'d', 0, 3, "M.Dm", {5}, 0},
                                    {'d', 0, 1, "M.Out", {6}, 0},
                                    {'l', 0, -1, "M.Vc", {7}, 0}});
    ASSERT_EQ(sendWrite(held, held.size(), leaver), 0);
    const auto release = writeMessage({{'l', 0, 0, "M.Vc", {0}, 0}});
    ASSERT_EQ(sendWrite(release, release.size(), leaver), 0);
    const auto program = writeMessage({{'d', 0, -1, "M.Dm", {8}, 0}});
    ASSERT_EQ(sendWrite(program, program.size(), 0), 0); // the program writes over the client's
    const auto tidyWrites = writeMessage({{'d', 0, -1, "M.Out", {9}, 0}});
    ASSERT_EQ(sendWrite(tidyWrites, tidyWrites.size(), tidier), 0);
    const auto releaseAll = writeMessage({{'d', 0, 0, "M.Out", {0}, 0}});
    ASSERT_EQ(sendWrite(releaseAll, releaseAll.size(), tidier), 0);
    const auto again = writeMessage({{'d', 0, 2, "M.Out", {6}, 0}, {'d', 0, 50, "M.Prv", {3}, 0}});
    ASSERT_EQ(sendWrite(again, again.size(), leaver), 0);
    cycle();
    cycle(); // the leaving client's M.Out has run out
    EXPECT_EQ(DVA_CheckClients(), 0);

    leaving.close();
    tidy.close();
    const double end = ZafGetTime_ms() + 5000;
    while (zafs.nClients() > 0 && ZafGetTime_ms() < end) {
        zaftest::ServerFixture::poll();
        ZafsWaitIO(1);
    }
    ASSERT_EQ(zafs.nClients(), 0);
    EXPECT_EQ(DVA_CheckClients(), 1);
    const std::string warning = "Zaf client " + std::to_string(leaver) +
                                " left with 2 writes it made still held: M.In (until released), M.Prv (50 more "
                                "cycles). A write stays until";
    EXPECT_TRUE(log->has(warning, LogKind_Warn)) << warning;
    EXPECT_FALSE(log->has("Zaf client " + std::to_string(tidier)));
    EXPECT_EQ(DVA_CheckClients(), 0); // said once

    cycle();
    EXPECT_EQ(vIn, 4); // the writes stay
    EXPECT_EQ(vDm, 8);
    EXPECT_EQ(nDVAJobs, 3);
}

namespace {

std::vector<uint8_t> readMessage(int channel, const std::vector<std::pair<char, std::string>> &items)
{
    std::vector<uint8_t> b = {'D', 'V', 'A', 'r', 'd', 0, 0, 0};
    putBE(b, uint32_t(channel), 4);
    b.insert(b.end(), {0x12, 0x34, 0x56, 0x78});
    for (const auto &[type, name] : items) {
        b.push_back(uint8_t(type));
        b.insert(b.end(), name.begin(), name.end());
        b.push_back(0);
    }
    return b;
}

uint64_t getBE(const uint8_t *p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

} // namespace

TEST_F(DvaTest, ReadRequestIsAnsweredToTheAskingClient)
{
    DDictReady();
    zaftest::Client client(server->idle());
    ASSERT_TRUE(client.connect(zaftest::loopback(), server->port()));
    time = 12.345;
    vVc = -77;
    vOut = 1.25f;
    const auto req = readMessage(3, {{'d', "Time"}, {'l', "M.Vc"}, {'f', "M.Out"}, {'l', "M.Out"}, {'d', "None"}});
    ASSERT_TRUE(client.sendAppMsg(2, req.data(), req.size()));

    // The main loop's part: take the message with its sender and answer it.
    std::vector<uint8_t> buf;
    int channel = 0, sender = 0;
    zaftest::receiveAtServer(&buf, &channel, &sender);
    const int len = int(buf.size());
    ASSERT_EQ(len, int(req.size()));
    EXPECT_EQ(ZafsClientAllowed(sender), 1);
    EXPECT_EQ(DVA_HandleReadRequestFrom(reinterpret_cast<const char *>(buf.data()), len, sender), 0);

    zaftest::AppMsg answer;
    ASSERT_TRUE(client.receiveAppMsg(&answer));
    EXPECT_EQ(answer.channel, 3);
    const std::vector<uint8_t> &a = answer.data;
    ASSERT_EQ(a.size(), 12u + 8 + 4 + 4 + 4 + 8);
    EXPECT_EQ(std::memcmp(a.data(), "DVArdr\0\0\x12\x34\x56\x78", 12), 0);
    const uint64_t t = getBE(&a[12], 8);
    double tv;
    std::memcpy(&tv, &t, 8);
    EXPECT_EQ(tv, 12.345);
    EXPECT_EQ(int32_t(getBE(&a[20], 4)), -77);
    const uint32_t fb = uint32_t(getBE(&a[24], 4));
    float fv;
    std::memcpy(&fv, &fb, 4);
    EXPECT_EQ(fv, 1.25f);
    EXPECT_EQ(int32_t(getBE(&a[28], 4)), 1); // truncated toward zero
    EXPECT_EQ(getBE(&a[32], 8), 0u);         // unknown: 0
    EXPECT_TRUE(log->has("DVA read: Unknown quantity 'None'\n"));
}

TEST_F(DvaTest, ReadAnswerStopsWhenFullAndMalformedRequestsAreRefused)
{
    std::vector<std::pair<char, std::string>> many(70, {'d', "Time"});
    const auto req = readMessage(2, many);
    EXPECT_EQ(DVA_HandleReadRequest(reinterpret_cast<const char *>(req.data()), int(req.size())), 0);
    EXPECT_TRUE(log->has("DVA read: answer full after 516 bytes", LogKind_Warn));

    EXPECT_EQ(DVA_HandleReadRequest(reinterpret_cast<const char *>(req.data()), 15), -1);
    EXPECT_EQ(DVA_HandleReadRequest(reinterpret_cast<const char *>(req.data()), 16), 0);
    const auto one = readMessage(2, {{'d', "M.In"}});
    for (size_t len = 16; len < one.size(); ++len) {
        std::unique_ptr<char[]> exact(new char[len]);
        std::memcpy(exact.get(), one.data(), len);
        const int rv = DVA_HandleReadRequestFrom(exact.get(), int(len), 0);
        EXPECT_EQ(rv, len <= 18 ? 0 : -1) << len;
    }
    EXPECT_TRUE(log->has("DVA read request from client 0 refused: quantity name not terminated", LogKind_Err));
}
