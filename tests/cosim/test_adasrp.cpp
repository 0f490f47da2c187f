// The ADAS platform's UDP protocol: golden bytes of the hello and of a CAN frame, frame lists
// decoded only as far as record and datagram reach, the old protocol, vehicle states between a
// client and a server on the loopback, a client that hears only its platform, the receive queue
// and its capacity.
#include "ADASRP.h"
#include "ADASRPLink.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes encodeClient(const tADASRP_Link &l)
{
    Bytes b(ADASRP_MaxMsgSize);
    b.resize((size_t)ADASRP_EncodeClientMsg(&l, b.data()));
    return b;
}

tADASRP_Link clientLink(int type)
{
    tADASRP_Link l{};
    l.Version = ADASRP_Version;
    l.Word2 = 256;
    l.TxType = type;
    return l;
}

TEST(AdasProtocol, HelloAndCanFrameHaveTheirBytes)
{
    tADASRP_Link hello = clientLink(ADASRP_Hello);
    hello.Tx.Hello.Time = 0x01020304;
    hello.Tx.Hello.Marker = 0xA1B2C3D4;
    hello.Tx.Hello.Version = ADASRP_Version;
    strcpy(hello.Tx.Hello.Text, "abc");
    EXPECT_EQ(encodeClient(hello), (Bytes{0x01, 0x01, 0x01, 0x00, 0,    0,    0,    1,    0,    0,   0,   0,   1,
                                          2,    3,    4,    0xA1, 0xB2, 0xC3, 0xD4, 0x01, 0x01, 'a', 'b', 'c', 0}));
    tADASRP_Link can = clientLink(ADASRP_CAN);
    can.Tx.CAN[0] = {0x123, {1, 2, 3, 4, 5, 6, 7, 8}, 8, 1500};
    EXPECT_EQ(encodeClient(can),
              (Bytes{0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x01, 0x23, 0x01, 0x02, 0x03,
                     0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0xDC}));
    // A text longer than the message's room is cut to 127 characters.
    memset(hello.Tx.Hello.Text, 'x', sizeof hello.Tx.Hello.Text);
    EXPECT_EQ(encodeClient(hello).size(), 22u + 127 + 1);
    // The stop is the header alone; the old protocol sends nothing but vehicle states.
    EXPECT_EQ(encodeClient(clientLink(ADASRP_Stop)).size(), 8u);
    hello.Version = ADASRP_OldVersion;
    EXPECT_TRUE(encodeClient(hello).empty());
}

// A frame list as a server writes it: header, count, then frames of 22 bytes, as many as given.
Bytes frameList(int version, int type, int32_t count, int frames)
{
    Bytes b = {(uint8_t)(version >> 8), (uint8_t)version, 1, 0, 0, 0, 0, (uint8_t)type};
    for (int k = 3; k >= 0; k--)
        b.push_back((uint8_t)((uint32_t)count >> (8 * k)));
    for (int f = 0; f < frames; f++) {
        Bytes frame = {0, 0, 0, (uint8_t)(f + 1), 9, 9, 9, 9, 9, 9, 9, 9, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0};
        b.insert(b.end(), frame.begin(), frame.end());
    }
    return b;
}

struct ListCase {
    const char *name;
    Bytes datagram;
    int frames; // decoded
};

TEST(AdasProtocol, FrameListsAreDecodedAsFarAsRecordAndDatagramReach)
{
    const ListCase cases[] = {
        {"Three", frameList(257, 7, 3, 3), 3},
        {"MoreThanTheRecordHolds", frameList(257, 7, 12, 12), 10},
        {"MoreThanTheDatagramHolds", frameList(257, 7, 9, 2), 2},
        {"CutFrame",
         [] {
             Bytes b = frameList(257, 7, 2, 2);
             b.resize(b.size() - 5);
             return b;
         }(),
         1},
        {"NegativeCount", frameList(257, 7, -1, 3), 0},
        {"HugeCount", frameList(257, 7, INT32_MAX, 1), 1},
        {"OldProtocolWhateverTheType", frameList(256, 1, 2, 2), 2},
        {"NoCount", Bytes{1, 1, 1, 0, 0, 0, 0, 7}, 0},
        {"ShortHeader", Bytes{1, 1, 1}, 0},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.name);
        tADASRP_Link l{};
        l.Rx.nCAN = 5; // left from an earlier message
        const int r = ADASRP_DecodeClientMsg(&l, c.datagram.data(), (int)c.datagram.size());
        EXPECT_EQ(l.Rx.nCAN, c.frames);
        EXPECT_EQ(r, c.frames > 0 ? (int)c.datagram.size() : 0);
        for (int f = 0; f < c.frames; f++) {
            EXPECT_EQ(l.Rx.CAN[f].Id, f + 1);
            EXPECT_EQ(l.Rx.CAN[f].Len, 8);
        }
    }
    // A single frame goes into the first slot.
    const Bytes one = {1, 1, 1, 0, 0, 0, 0, 6, 0, 0, 1, 0x23, 1, 2, 3, 4, 5, 6, 7, 8, 0, 8, 0, 0, 0, 0, 0, 0, 5, 0xDC};
    tADASRP_Link l{};
    ASSERT_EQ(ADASRP_DecodeClientMsg(&l, one.data(), (int)one.size()), 30);
    EXPECT_EQ(l.RxType, ADASRP_CAN);
    EXPECT_EQ(l.Rx.nCAN, 1);
    EXPECT_EQ(l.Rx.CAN[0].Id, 0x123);
    EXPECT_EQ(l.Rx.CAN[0].Time, 1500);
    EXPECT_EQ(l.Rx.CAN[0].Data[7], 8);
}

// A free UDP port of the loopback for a server.
int serverPort(tADASRP_Link *server)
{
    std::mt19937 rng((unsigned)getpid());
    for (int tries = 0; tries < 200; tries++) {
        int port = 20000 + (int)(rng() % 40000), err = 0;
        if (ServerInit(server, port, 1, &err) == 0)
            return port;
    }
    return -1;
}

// The next message of the served client within a generous bound.
bool serverGet(tADASRP_Link *server)
{
    for (int i = 0; i < 5000; i++) {
        if (ServerReceive(server, 0) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

int clientGet(tADASRP_Link *client)
{
    for (int i = 0; i < 5000; i++) {
        int n = ClientReceive(client);
        if (n >= 0)
            return n;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

TEST(AdasProtocol, VehicleStatesReachTheServerInBothProtocols)
{
    tADASRP_Link server{}, client{};
    const int port = serverPort(&server);
    ASSERT_GT(port, 0);
    int err = 0;
    ASSERT_EQ(ClientInit(&client, port, 1, &err, "127.0.0.1"), 0);
    client.Word2 = 256;
    client.TxType = ADASRP_VhclState;
    client.Tx.State = {-0.25, 1.5, 3, 481234567, -71234567, -120, -99, 1000, 0, 3200, 12, 345, 1};
    ASSERT_EQ(ClientSend(&client), 65);
    ASSERT_TRUE(serverGet(&server));
    EXPECT_EQ(server.RxType, ADASRP_VhclState);
    const tADASRP_VhclStateMsg &s = server.Rx.State;
    EXPECT_EQ(s.YawRate, -0.25);
    EXPECT_EQ(s.DistInc, 1.5);
    EXPECT_EQ(s.Lat, 481234567);
    EXPECT_EQ(s.Long, -71234567);
    EXPECT_EQ(s.vy, -99);
    EXPECT_EQ(s.SimTime_ms, 3200);
    EXPECT_EQ(s.RealTime_ms, 345);
    EXPECT_EQ(s.Reverse, 1);
    // The old protocol leads the state with the client's text; the server takes it as that.
    client.Version = ADASRP_OldVersion;
    strcpy(client.OldText, "Velmotra 6 'Run'");
    ASSERT_EQ(ClientSend(&client), 8 + 17 + 57);
    ASSERT_TRUE(serverGet(&server));
    EXPECT_EQ(server.RxVersion, ADASRP_OldVersion);
    EXPECT_STREQ(server.OldText, "Velmotra 6 'Run'");
    EXPECT_EQ(server.Rx.State.SimTime_ms, 3200);
    // The server answers the client it serves; a frame list reaches the client.
    server.TxType = ADASRP_CANList;
    server.Tx.nCAN = 2;
    server.Tx.CAN[1].Id = 77;
    ASSERT_EQ(ServerSend(&server), 12 + 2 * 22);
    ASSERT_GT(clientGet(&client), 0);
    EXPECT_EQ(client.Rx.nCAN, 2);
    EXPECT_EQ(client.Rx.CAN[1].Id, 77);
    ClientExit(&client);
    ServerExit(&server);
}

// The client takes datagrams of its platform only; another sender on the same host is not heard.
TEST(AdasProtocol, TheClientHearsOnlyItsPlatform)
{
    tADASRP_Link server{}, client{};
    const int port = serverPort(&server);
    ASSERT_GT(port, 0);
    int err = 0;
    ASSERT_EQ(ClientInit(&client, port, 1, &err, "localhost"), 0);
    client.Version = ADASRP_Version;
    client.TxType = ADASRP_Stop;
    ASSERT_EQ(ClientSend(&client), 8);
    ASSERT_TRUE(serverGet(&server));
    EXPECT_EQ(server.RxType, ADASRP_Stop);

    const Bytes foreign = frameList(257, 7, 1, 1);
    int other = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(other, 0);
    ASSERT_EQ(sendto(other, foreign.data(), foreign.size(), 0, reinterpret_cast<sockaddr *>(&server.Client),
                     sizeof server.Client),
              (ssize_t)foreign.size());
    close(other);
    server.TxType = ADASRP_CAN;
    server.Tx.CAN[0].Id = 5;
    ASSERT_EQ(ServerSend(&server), 30);
    ASSERT_EQ(clientGet(&client), 30);
    EXPECT_EQ(client.RxType, ADASRP_CAN);
    EXPECT_EQ(client.Rx.CAN[0].Id, 5);
    EXPECT_LT(ClientReceive(&client), 0); // nothing else arrived
    ClientExit(&client);
    ServerExit(&server);
}

TEST(AdasProtocol, InitRefusesWhatItCannotOpen)
{
    tADASRP_Link l{};
    int err = 0;
    EXPECT_EQ(ClientInit(&l, 80, 1, &err, "127.0.0.1"), -1);
    EXPECT_EQ(err, ADASRP_ErrPort);
    EXPECT_EQ(ClientInit(&l, 65536, 1, &err, "127.0.0.1"), -1);
    EXPECT_EQ(err, ADASRP_ErrPort);
    EXPECT_EQ(ClientInit(&l, 5000, 1, &err, "no.such.host.invalid"), -1);
    EXPECT_EQ(err, ADASRP_ErrHost);
    EXPECT_EQ(ClientSend(&l), -1);
    EXPECT_EQ(ClientReceive(&l), -1);
    tADASRP_Link server{}, second{};
    const int port = serverPort(&server);
    ASSERT_GT(port, 0);
    EXPECT_EQ(ServerInit(&second, port, 1, &err), -1);
    EXPECT_EQ(err, ADASRP_ErrBind);
    EXPECT_EQ(ServerSend(&server), -2); // no client yet
    ServerExit(&server);
    char text[16];
    convertIPAddr(htonl(0x7F000001), text);
    EXPECT_STREQ(text, "127.0.0.1");
}

// The ids of the frames a queue returns until empty.
std::vector<int> drain(tADASRP_MsgQueue *q)
{
    std::vector<int> ids;
    tADASRP_CANMsg m;
    while (ADASRP_MsgQueueReceiveMsg(q, &m) == 1)
        ids.push_back(m.Id);
    return ids;
}

TEST(AdasQueue, KeepsTheNewestFramesAndCountsTheLostOnes)
{
    struct Case {
        int capacity, before, readFirst, after;
        std::vector<int> left;
        int lost;
    } const cases[] = {
        {4, 1, 1, 6, {4, 5, 6, 7}, 2}, // one read, then six: room for four of them
        {4, 6, 0, 0, {3, 4, 5, 6}, 2}, // six before any read
        {1, 3, 0, 0, {3}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.capacity);
        tADASRP_MsgQueue *q = ADASRP_MsgQueueCreate(c.capacity);
        ASSERT_NE(q, nullptr);
        tADASRP_CANMsg m{};
        int id = 1;
        for (int k = 0; k < c.before; k++, id++) {
            m.Id = id;
            EXPECT_EQ(ADASRP_MsgQueueWriteMsg(q, &m), 1);
        }
        for (int k = 0; k < c.readFirst; k++)
            EXPECT_EQ(ADASRP_MsgQueueReceiveMsg(q, &m), 1);
        for (int k = 0; k < c.after; k++, id++) {
            m.Id = id;
            ADASRP_MsgQueueWriteMsg(q, &m);
        }
        EXPECT_EQ(drain(q), c.left);
        EXPECT_EQ(q->nLost, c.lost);
        EXPECT_EQ(q->nReceived, c.before + c.after);
        EXPECT_EQ(ADASRP_MsgQueueReceiveMsg(q, &m), 0);
        EXPECT_EQ(ADASRP_MsgQueueReceiveBuf(q, nullptr, 0), -1);
        ADASRP_MsgQueueDelete(q);
    }
    ADASRP_MsgQueueDelete(nullptr);
    EXPECT_EQ(ADASRP_QueueSize(0.001, 0), 2480);
    EXPECT_EQ(ADASRP_QueueSize(0.0001, 0), 1024);
    EXPECT_EQ(ADASRP_QueueSize(0.01, 0), 24800);
    EXPECT_EQ(ADASRP_QueueSize(0.01, 100), 24800);
    EXPECT_EQ(ADASRP_QueueSize(0.01, 30000), 30000);
}

} // namespace
