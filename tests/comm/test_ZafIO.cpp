// The Zaf transport layer: messages read from a TCP stream in pieces, skipped and big messages,
// buffered writes, UDP sender stamps, timeouts and the channel set.
#include "ZafTestEnv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zaftest;

namespace {
// A connected TCP pair on the loopback interface; the reading end is non-blocking.
struct TcpPair {
    // The pair owns both descriptors and the destructor closes them. A test that closes an end
    // itself sets it back to -1, so that the destructor does not close a number that may have been
    // reused meanwhile.
    int reader = -1, writer = -1;
    TcpPair()
    {
        const int lst = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = loopback();
        // The port in the address is still zero, so the system picks a free one; getsockname()
        // below writes it back into the address that connect() then uses.
        bind(lst, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(lst, 1);
        socklen_t len = sizeof a;
        getsockname(lst, reinterpret_cast<sockaddr *>(&a), &len);
        writer = socket(AF_INET, SOCK_STREAM, 0);
        // This succeeds before accept() runs because the kernel completes the handshake for a
        // listening socket, so one thread can set up both ends.
        connect(writer, reinterpret_cast<sockaddr *>(&a), sizeof a);
        reader = accept(lst, nullptr, nullptr);
        close(lst);
        zafSetNonBlock(reader);
    }
    ~TcpPair()
    {
        close(reader);
        close(writer);
    }
    void write(const std::vector<uint8_t> &b, size_t from, size_t n) const
    {
        // A failing assertion in a helper leaves the helper, not the test that called it. The
        // pause afterwards gives the loopback interface time to deliver, since the tests read
        // right after writing.
        ASSERT_EQ(ssize_t(n), send(writer, b.data() + from, n, 0));
        usleep(1000);
    }
};

// Polls about once a millisecond, at most 200 times, and returns the first nonzero result: 1 for
// the head of a big message, 2 for a complete message, negative for an error. A result of 0 means
// that nothing was completed in that time.
int readUntilDone(int sock, tZafCmdReadBuf *buf)
{
    int r = 0;
    for (int i = 0; i < 200 && (r = zafReadCmdMsg(sock, buf)) == 0; ++i)
        usleep(1000);
    return r;
}
} // namespace

TEST(ZafIO, MessageArrivingByteByByte)
{
    TcpPair p;
    tZafCmdReadBuf buf;
    // A size of -1 selects the default buffer size, as the next check shows.
    ASSERT_EQ(0, zafAllocCmdReadBuf(&buf, -1, nullptr));
    EXPECT_EQ(ZAF_MSGBUF_SIZE, buf.size);
    std::vector<uint8_t> first = header(15, 30), second = header(10, 20);
    first.insert(first.end(), second.begin(), second.end());
    // Sends bytes 0 to 28 one at a time. With 29 of 30 bytes present the message is still
    // incomplete, so each read has to return 0 and keep what it has for the next call.
    for (size_t i = 0; i + 1 < 30; ++i) {
        p.write(first, i, 1);
        EXPECT_EQ(0, zafReadCmdMsg(p.reader, &buf)) << i;
    }
    p.write(first, 29, 21); // the last byte and all of the next message
    ASSERT_EQ(2, zafReadCmdMsg(p.reader, &buf));
    // 50 bytes have been sent by now, but the read stops at the message boundary with 30; the
    // second message comes from the next call without any further write.
    EXPECT_EQ(30, buf.fill);
    // The sender's address is stamped into the header although it wrote zeros.
    uint32_t ip = 0;
    std::memcpy(&ip, buf.mem.get() + 8, 4);
    EXPECT_EQ(loopback(), ip);
    EXPECT_NE(0, zafGet16(buf.mem.get() + 12));
    ASSERT_EQ(2, zafReadCmdMsg(p.reader, &buf));
    EXPECT_EQ(10u, zafMsgKind(buf.mem.get()));
    EXPECT_EQ(0, zafReadCmdMsg(p.reader, &buf));
}

TEST(ZafIO, BadLengthsNeverOverrunTheBuffer)
{
    // The buffer holds 28 bytes. Lengths 0 and 15 are below the 16 bytes of a bare header, 29 is
    // one more than the buffer, and 20 is too short for kind 32, whose head alone takes 28 bytes.
    struct Case {
        uint32_t kind, len;
    } cases[] = {{15, 0}, {15, 15}, {15, 29}, {32, 20}};
    for (const Case &c : cases) {
        TcpPair p;
        tZafCmdReadBuf buf;
        ASSERT_EQ(0, zafAllocCmdReadBuf(&buf, 28, nullptr));
        std::vector<uint8_t> m = header(c.kind, 40);
        // Just the length field at offset 4 is falsified; 40 bytes are really sent, so the reader
        // has to reject the length itself instead of waiting for more data.
        put32(m.data() + 4, c.len);
        p.write(m, 0, m.size());
        EXPECT_EQ(ZafRd_BadLength, readUntilDone(p.reader, &buf)) << c.kind << "/" << c.len;
    }
    TcpPair p;
    tZafCmdReadBuf buf;
    ASSERT_EQ(0, zafAllocCmdReadBuf(&buf, 28, nullptr));
    close(p.writer);
    p.writer = -1;
    EXPECT_EQ(ZafRd_Closed, readUntilDone(p.reader, &buf));
}

TEST(ZafIO, BigHeadAndSkipping)
{
    TcpPair p;
    tZafCmdReadBuf buf;
    ASSERT_EQ(0, zafAllocCmdReadBuf(&buf, 28, nullptr));
    std::vector<uint8_t> big = header(32, 1000);
    for (size_t i = 28; i < big.size(); ++i)
        big[i] = uint8_t(i);
    std::vector<uint8_t> next = header(10, 20);
    big.insert(big.end(), next.begin(), next.end());
    p.write(big, 0, 16);
    EXPECT_EQ(0, zafReadCmdMsg(p.reader, &buf));
    p.write(big, 16, 12);
    // The first 16 bytes gave 0, since the head of a big message is 28 bytes long. With the other
    // 12 the head is complete and reported as 1, before any of the 972 body bytes are read.
    ASSERT_EQ(1, zafReadCmdMsg(p.reader, &buf));
    // Has to be chosen between the head and the next read, because the body does not fit into this
    // 28-byte buffer. The rest is then dropped and the message finishes as 2 with the kind
    // Skipped.
    zafSkipCmdMsg(&buf);
    p.write(big, 28, big.size() - 28);
    ASSERT_EQ(2, readUntilDone(p.reader, &buf));
    EXPECT_EQ(uint32_t(ZafMsg_Skipped), zafMsgKind(buf.mem.get()));
    // The following message is recognised only if the skip consumed exactly 972 bytes of the
    // stream.
    ASSERT_EQ(2, readUntilDone(p.reader, &buf));
    EXPECT_EQ(10u, zafMsgKind(buf.mem.get()));

    // A head switched into a larger buffer reads on there.
    tZafCmdReadBuf large;
    ASSERT_EQ(0, zafAllocCmdReadBuf(&large, 1000, nullptr));
    std::vector<uint8_t> again(big.begin(), big.begin() + 1000);
    p.write(again, 0, 28);
    ASSERT_EQ(1, readUntilDone(p.reader, &buf));
    // The destination comes first. From here on the message has to be read through the large
    // buffer, which takes over the head that is already there.
    zafSwitchCmdReadBuf(&large, &buf);
    p.write(again, 28, again.size() - 28);
    ASSERT_EQ(2, readUntilDone(p.reader, &large));
    // The comparison starts behind the head, because the reader stamps the sender's address into
    // the header and so changes it.
    EXPECT_EQ(0, std::memcmp(again.data() + 28, large.mem.get() + 28, 1000 - 28));
}

TEST(ZafIO, WriteBufferKeepsWhatTheSocketDidNotTake)
{
    int sv[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
    zafSetNonBlock(sv[0]);
    int small = 1;
    // The kernel raises such a tiny value to its own minimum, which is still far below the 300000
    // bytes written next, so a remainder has to stay in the write buffer.
    setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    tZafTcpBuf wb;
    ASSERT_EQ(0, zafAllocTcpBuf(&wb, 1 << 20, -1));
    std::vector<uint8_t> data(300000, 0x5A);
    ASSERT_EQ(0, zafWriteTcpData(sv[0], &wb, data.data(), int(data.size())));
    EXPECT_GT(wb.fill, 0);
    const int pending = wb.fill;
    std::vector<uint8_t> got(400000);
    size_t total = 0;
    // Receiving makes room in the socket and flushing fills it again, so the two must alternate.
    // The receive buffer is larger than the data so that surplus bytes would show in the total.
    for (int i = 0; i < 1000 && total < data.size(); ++i) {
        const ssize_t n = recv(sv[1], got.data() + total, got.size() - total, MSG_DONTWAIT);
        if (n > 0)
            total += size_t(n);
        ASSERT_EQ(0, zafFlushTcpBuffer(sv[0], &wb, 0));
    }
    EXPECT_EQ(data.size(), total);
    EXPECT_EQ(0, wb.fill);
    EXPECT_LT(0, pending);

    // Overflow: the data that does not fit fails the write and the buffer takes nothing more.
    tZafTcpBuf tiny;
    ASSERT_EQ(0, zafAllocTcpBuf(&tiny, 10, -1));
    EXPECT_EQ(-1, zafPutTcpData(&tiny, data.data(), 11));
    // The overflow is remembered as a fill of -1, which sets it apart from an empty buffer with
    // fill 0.
    EXPECT_EQ(-1, tiny.fill);
    EXPECT_EQ(0, zafWriteTcpData(sv[0], &tiny, data.data(), 1));
    close(sv[1]);
    // Sending to a closed peer raises SIGPIPE by default, which would end the process; the call
    // has to suppress that and report -1 instead.
    EXPECT_EQ(-1, zafWriteInstantTcpData(sv[0], data.data(), 100));
    close(sv[0]);
}

TEST(ZafIO, TimeoutsFireOnceAndMayRearm)
{
    tZafTimeout t;
    int calls = 0;
    struct Ctx {
        tZafTimeout *t;
        int *calls;
    } ctx{&t, &calls};
    EXPECT_EQ(0, zafCheckTimeout(&t));
    auto cb = [](void *data) {
        auto *c = static_cast<Ctx *>(data);
        if (++*c->calls == 1)
            zafSetupTimeoutAbs(c->t, c->t->Callback ? c->t->Callback : nullptr, data, 0);
    };
    zafUpdateTime();
    zafSetupTimeoutAbs(&t, cb, &ctx, zafTime + 100000);
    EXPECT_EQ(1, zafTimeoutActive(&t));
    EXPECT_EQ(0, zafCheckTimeout(&t));
    // Moves the deadline into the past directly, so the test need not wait for it.
    t.Deadline = 0;
    EXPECT_EQ(1, zafCheckTimeout(&t));
    EXPECT_EQ(1, calls);
    zafClearTimeout(&t);
    EXPECT_EQ(0, zafTimeoutActive(&t));
    EXPECT_EQ(0, zafTimeoutReached(&t));

    struct Rearm {
        tZafTimeout t;
        int calls = 0;
    } r;
    // Deadline 0 has already passed, so the next check fires at once. The data pointer is the
    // whole record, through which the callback reaches both the timeout and the counter.
    zafSetupTimeoutAbs(
        &r.t,
        [](void *d) {
            auto *rr = static_cast<Rearm *>(d);
            ++rr->calls;
            zafSetupTimeout(&rr->t, 1000, rr->t.Callback, d);
        },
        &r, 0);
    // The callback sees a cleared record and arms it again.
    r.t.Callback = [](void *d) {
        auto *rr = static_cast<Rearm *>(d);
        ++rr->calls;
        EXPECT_EQ(nullptr, rr->t.Callback);
        zafSetupTimeout(
            &rr->t, 1000, [](void *) {}, d);
    };
    EXPECT_EQ(1, zafCheckTimeout(&r.t));
    // One call although the callback armed the record again: the new deadline lies ahead, so the
    // same check does not fire twice.
    EXPECT_EQ(1, r.calls);
    EXPECT_EQ(1, zafTimeoutActive(&r.t));
}

TEST(ZafIO, ChannelDispatchVisitsTheEntryMovedIntoAFreedSlot)
{
    zafChannelsSetup();
    // Static because the callbacks below are lambdas without captures, passed as plain functions.
    // It outlives a test run, hence the clearing.
    static std::vector<int> visited;
    visited.clear();
    int fds[3][2];
    for (auto &f : fds)
        ASSERT_EQ(0, pipe(f));
    // A callback's return value decides the channel's fate: 1 removes it, 0 keeps it.
    auto remove = [](tZafChannel *ch) {
        visited.push_back(ch->fd);
        return 1;
    };
    auto keep = [](tZafChannel *ch) {
        visited.push_back(ch->fd);
        return 0;
    };
    zafChannelAdd(zafChannelCreate(3, fds[0][0], remove)); // kind 3: not owned, not closed
    zafChannelAdd(zafChannelCreate(3, fds[1][0], keep));
    zafChannelAdd(zafChannelCreate(3, fds[2][0], keep));
    fd_set set;
    FD_ZERO(&set);
    EXPECT_EQ(std::max({fds[0][0], fds[1][0], fds[2][0]}), zafChannelsFdset(&set));
    // The set is passed on without a select() call, so all three descriptors count as ready
    // although the pipes are empty.
    zafChannelsDispatch(&set, 1.0);
    // Removing the first channel moves another into its slot. A loop that stepped on regardless
    // would miss that one and give 2 visits instead of 3.
    EXPECT_EQ(3u, visited.size());
    EXPECT_EQ(2, zafChannelsCount());
    zafChannelsCleanup();
    EXPECT_EQ(0, zafChannelsCount());
    for (auto &f : fds) {
        close(f[0]);
        close(f[1]);
    }
}

TEST(ZafIO, UdpMessagesCarryTheirSender)
{
    int inUse = 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = loopback();
    // The first address is the one to bind to, the second the default peer. With port 0 the system
    // chooses the port, which is asked for below.
    const int rx = zafCreateUdpSocket(&a, nullptr, &inUse, 0);
    ASSERT_GE(rx, 0);
    a.sin_port = htons(uint16_t(zafGetSocketPort(rx)));
    // The port is now taken. The flag tells this case apart from other failures, which also return
    // -1.
    EXPECT_EQ(-1, zafCreateUdpSocket(&a, nullptr, &inUse, 0));
    EXPECT_EQ(1, inUse);
    const int tx = zafCreateUdpSocket(nullptr, &a, &inUse, 0);
    std::vector<uint8_t> m = header(11, 24);
    EXPECT_EQ(24, zafWriteUdpMsg(tx, nullptr, m.data()));
    usleep(1000);
    uint8_t buf[64];
    ASSERT_EQ(24, zafReadUdpMsg(rx, buf, sizeof buf));
    EXPECT_EQ(zafGetSocketPort(tx), zafGet16(buf + 12));
    // An empty socket gives 0 and does not block.
    EXPECT_EQ(0, zafReadUdpMsg(rx, buf, sizeof buf));
    close(rx);
    // A peer that does not listen is no failure (the refusal shows on the send after the first).
    EXPECT_LE(0, zafWriteUdpMsg(tx, nullptr, m.data()));
    usleep(1000);
    EXPECT_EQ(0, zafWriteUdpMsg(tx, nullptr, m.data()));
    close(tx);
}
