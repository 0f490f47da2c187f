// ADASRPLink.cpp — the ADAS platform's UDP protocol: client and server side of the link, the
// message layouts (big-endian, at most 256 bytes a datagram) and the ring buffer of received CAN
// frames. A datagram is decoded only as far as it reaches and the record has room: a frame list
// announcing more frames than either keeps only those that fit, a negative count none.
#include "ADASRPLink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <netdb.h>
#include <new>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr int kHeader = 8;
constexpr int kFrame = 22; // identifier 4, data 8, length 2, time stamp 8
constexpr int kStateBody = 57;

class Writer {
public:
    explicit Writer(uint8_t *buf) : buf_(buf) {}
    void u8(uint8_t v) { put(v, 1); }
    void u16(uint16_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void u64(uint64_t v) { put(v, 8); }
    void dbl(double v)
    {
        uint64_t bits;
        memcpy(&bits, &v, 8);
        put(bits, 8);
    }
    void bytes(const void *p, int n)
    {
        if (n > 0 && n_ + n <= ADASRP_MaxMsgSize) {
            memcpy(buf_ + n_, p, (size_t)n);
            n_ += n;
        }
    }
    // A text with its zero byte, cut to 127 characters.
    void text(const char *t)
    {
        int len = (int)strnlen(t, ADASRP_TextSize - 1);
        bytes(t, len);
        u8(0);
    }
    int size() const { return n_; }

private:
    void put(uint64_t v, int n)
    {
        if (n_ + n > ADASRP_MaxMsgSize)
            return;
        for (int k = n - 1; k >= 0; k--)
            buf_[n_++] = (uint8_t)(v >> (8 * k));
    }
    uint8_t *buf_;
    int n_ = 0;
};

class Reader {
public:
    Reader(const uint8_t *buf, int n, int at) : buf_(buf), n_(n), at_(at) {}
    bool has(int bytes) const { return at_ + bytes <= n_; }
    uint64_t get(int bytes)
    {
        uint64_t v = 0;
        for (int k = 0; k < bytes; k++)
            v = (v << 8) | buf_[at_++];
        return v;
    }
    double dbl()
    {
        uint64_t bits = get(8);
        double v;
        memcpy(&v, &bits, 8);
        return v;
    }
    void bytes(void *p, int n)
    {
        memcpy(p, buf_ + at_, (size_t)n);
        at_ += n;
    }
    // A text up to its zero byte or the datagram's end, cut to 127 characters.
    void text(char *out)
    {
        int len = 0;
        while (at_ + len < n_ && buf_[at_ + len] != 0)
            len++;
        int keep = len < ADASRP_TextSize - 1 ? len : ADASRP_TextSize - 1;
        memcpy(out, buf_ + at_, (size_t)keep);
        out[keep] = '\0';
        at_ += len + (at_ + len < n_ ? 1 : 0);
    }
    int at() const { return at_; }

private:
    const uint8_t *buf_;
    int n_;
    int at_;
};

void putHeader(Writer &w, const tADASRP_Link *l)
{
    w.u16(l->Version);
    w.u16(l->Word2);
    w.u32((uint32_t)l->TxType);
}

void putFrame(Writer &w, const tADASRP_CANMsg &m)
{
    w.u32((uint32_t)m.Id);
    w.bytes(m.Data, 8);
    w.u16((uint16_t)m.Len);
    w.u64((uint64_t)m.Time);
}

void getFrame(Reader &r, tADASRP_CANMsg &m)
{
    m.Id = (int32_t)(uint32_t)r.get(4);
    r.bytes(m.Data, 8);
    m.Len = (int16_t)(uint16_t)r.get(2);
    m.Time = (int64_t)r.get(8);
}

void putHello(Writer &w, const tADASRP_HelloMsg &h)
{
    w.u64(h.Time);
    w.u32(h.Marker);
    w.u16(h.Version);
    w.text(h.Text);
}

// A hello or its answer; false when the datagram is shorter than its fixed part.
bool getHello(Reader &r, tADASRP_HelloMsg &h)
{
    if (!r.has(14))
        return false;
    h.Time = r.get(8);
    h.Marker = (uint32_t)r.get(4);
    h.Version = (uint16_t)r.get(2);
    r.text(h.Text);
    return true;
}

void putState(Writer &w, const tADASRP_VhclStateMsg &s)
{
    w.dbl(s.YawRate);
    w.dbl(s.DistInc);
    for (int32_t v : {s.SimTime_s, s.Lat, s.Long, s.Elev, s.vy, s.vx, s.vz, s.SimTime_ms, s.RealTime_s, s.RealTime_ms})
        w.u32((uint32_t)v);
    w.u8(s.Reverse);
}

bool getState(Reader &r, tADASRP_VhclStateMsg &s)
{
    if (!r.has(kStateBody))
        return false;
    s.YawRate = r.dbl();
    s.DistInc = r.dbl();
    for (int32_t *v :
         {&s.SimTime_s, &s.Lat, &s.Long, &s.Elev, &s.vy, &s.vx, &s.vz, &s.SimTime_ms, &s.RealTime_s, &s.RealTime_ms})
        *v = (int32_t)(uint32_t)r.get(4);
    s.Reverse = (uint8_t)r.get(1);
    return true;
}

// A frame list: the frames the count announces, as far as the record and the datagram hold
// them; a negative count announces none.
void getList(Reader &r, tADASRP_Body &b)
{
    b.nCAN = 0;
    if (!r.has(4))
        return;
    int32_t count = (int32_t)(uint32_t)r.get(4);
    for (int32_t k = 0; k < count && k < ADASRP_MaxCANFrames && r.has(kFrame); k++)
        getFrame(r, b.CAN[b.nCAN++]);
}

void putList(Writer &w, const tADASRP_Body &b)
{
    int n = b.nCAN < 0 ? 0 : b.nCAN > ADASRP_MaxCANFrames ? ADASRP_MaxCANFrames : b.nCAN;
    w.u32((uint32_t)n);
    for (int k = 0; k < n; k++)
        putFrame(w, b.CAN[k]);
}

int checkPort(int port, int *err)
{
    if (port < 1024 || port > 65535) {
        *err = ADASRP_ErrPort;
        return -1;
    }
    return 0;
}

// A UDP socket, non-blocking when asked; -1 with the error code.
int openSocket(tADASRP_Link *l, int nonBlocking, int *err)
{
    l->Sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (l->Sock < 0) {
        *err = ADASRP_ErrSocket;
        return -1;
    }
    if (nonBlocking) {
        int flags = fcntl(l->Sock, F_GETFL, 0);
        if (flags < 0 || fcntl(l->Sock, F_SETFL, flags | O_NONBLOCK) < 0) {
            close(l->Sock);
            l->Sock = -1;
            *err = ADASRP_ErrNonBlock;
            return -1;
        }
    }
    l->Blocking = nonBlocking ? 0 : 1;
    return 0;
}

bool sameSender(const sockaddr_in &a, const sockaddr_in &b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

} // namespace

extern "C" {

int ADASRP_EncodeClientMsg(const tADASRP_Link *l, uint8_t *buf)
{
    Writer w(buf);
    if (l->Version == ADASRP_OldVersion && l->TxType != ADASRP_VhclState)
        return 0;
    putHeader(w, l);
    switch (l->TxType) {
    case ADASRP_VhclState:
        if (l->Version == ADASRP_OldVersion)
            w.text(l->OldText);
        putState(w, l->Tx.State);
        break;
    case ADASRP_CAN: putFrame(w, l->Tx.CAN[0]); break;
    case ADASRP_Hello: putHello(w, l->Tx.Hello); break;
    default: break;
    }
    return w.size();
}

int ADASRP_DecodeClientMsg(tADASRP_Link *l, const uint8_t *buf, int n)
{
    // Nothing of an earlier message may pass for this one's.
    l->RxType = 0;
    l->Rx.nCAN = 0;
    if (buf == nullptr || n < kHeader)
        return 0;
    Reader r(buf, n, 0);
    l->RxVersion = (uint16_t)r.get(2);
    l->RxWord2 = (uint16_t)r.get(2);
    l->RxType = (int32_t)(uint32_t)r.get(4);
    if (l->RxVersion == ADASRP_OldVersion) {
        l->RxType = ADASRP_CANList;
        getList(r, l->Rx);
        return l->Rx.nCAN > 0 ? n : 0;
    }
    switch (l->RxType) {
    case ADASRP_Hello: return getHello(r, l->Rx.Hello) ? n : 0;
    case ADASRP_CAN:
        if (!r.has(kFrame))
            return 0;
        getFrame(r, l->Rx.CAN[0]);
        l->Rx.nCAN = 1;
        return n;
    case ADASRP_CANList: getList(r, l->Rx); return l->Rx.nCAN > 0 ? n : 0;
    default: return n;
    }
}

int ADASRP_EncodeServerMsg(const tADASRP_Link *l, uint8_t *buf)
{
    Writer w(buf);
    if (l->Version == ADASRP_OldVersion && l->TxType != ADASRP_CANList)
        return 0;
    putHeader(w, l);
    switch (l->TxType) {
    case ADASRP_Hello: putHello(w, l->Tx.Hello); break;
    case ADASRP_CAN: putFrame(w, l->Tx.CAN[0]); break;
    case ADASRP_CANList: putList(w, l->Tx); break;
    default: break;
    }
    return w.size();
}

int ADASRP_DecodeServerMsg(tADASRP_Link *l, const uint8_t *buf, int n)
{
    if (buf == nullptr || n < kHeader)
        return -1;
    Reader r(buf, n, 0);
    const uint16_t version = (uint16_t)r.get(2), word2 = (uint16_t)r.get(2);
    int32_t type = (int32_t)(uint32_t)r.get(4);
    tADASRP_Body b{};
    bool ok = true;
    if (version == ADASRP_OldVersion) {
        type = ADASRP_VhclState;
        r.text(l->OldText);
        ok = getState(r, b.State);
    } else {
        switch (type) {
        case ADASRP_Hello: ok = getHello(r, b.Hello); break;
        case ADASRP_VhclState: ok = getState(r, b.State); break;
        case ADASRP_CAN:
            ok = r.has(kFrame);
            if (ok) {
                getFrame(r, b.CAN[0]);
                b.nCAN = 1;
            }
            break;
        case ADASRP_CANList: getList(r, b); break;
        case ADASRP_Stop: break;
        default: return -1;
        }
    }
    if (!ok)
        return -1;
    l->RxVersion = version;
    l->RxWord2 = word2;
    l->RxType = type;
    l->Rx = b;
    return 0;
}

int ClientInit(tADASRP_Link *l, int port, int nonBlocking, int *err, const char *host)
{
    memset(l, 0, sizeof *l);
    l->Sock = -1;
    l->Port = port;
    if (checkPort(port, err) < 0)
        return -1;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (host == nullptr || getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
        *err = ADASRP_ErrHost;
        return -1;
    }
    l->Peer = *reinterpret_cast<sockaddr_in *>(found->ai_addr);
    l->Peer.sin_port = htons((uint16_t)port);
    freeaddrinfo(found);
    l->Version = ADASRP_Version;
    if (openSocket(l, nonBlocking, err) < 0)
        return -1;
    // Connected: the system takes datagrams from the platform only.
    if (connect(l->Sock, reinterpret_cast<sockaddr *>(&l->Peer), sizeof l->Peer) != 0) {
        close(l->Sock);
        l->Sock = -1;
        *err = ADASRP_ErrSocket;
        return -1;
    }
    l->Open = 1;
    return 0;
}

int ClientSend(tADASRP_Link *l)
{
    if (l == nullptr || !l->Open)
        return -1;
    uint8_t buf[ADASRP_MaxMsgSize];
    const int n = ADASRP_EncodeClientMsg(l, buf);
    if (n == 0)
        return 0;
    const ssize_t sent = send(l->Sock, buf, (size_t)n, MSG_NOSIGNAL);
    return sent == n ? n : -1;
}

int ClientReceive(tADASRP_Link *l)
{
    if (l == nullptr || !l->Open)
        return -1;
    uint8_t buf[ADASRP_MaxMsgSize];
    const ssize_t n = recv(l->Sock, buf, sizeof buf, 0);
    if (n <= 0)
        return (int)n;
    return ADASRP_DecodeClientMsg(l, buf, (int)n);
}

void ClientExit(tADASRP_Link *l)
{
    if (l == nullptr || !l->Open)
        return;
    close(l->Sock);
    l->Sock = -1;
    l->Open = 0;
}

int ServerInit(tADASRP_Link *l, int port, int nonBlocking, int *err)
{
    memset(l, 0, sizeof *l);
    l->Sock = -1;
    l->Port = port;
    if (checkPort(port, err) < 0)
        return -1;
    l->Version = ADASRP_Version;
    if (openSocket(l, nonBlocking, err) < 0)
        return -1;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons((uint16_t)port);
    if (bind(l->Sock, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0) {
        close(l->Sock);
        l->Sock = -1;
        *err = ADASRP_ErrBind;
        return -1;
    }
    l->Open = 1;
    return 0;
}

int ServerSend(tADASRP_Link *l)
{
    if (l == nullptr || !l->Open)
        return -1;
    if (!l->HasClient)
        return -2;
    uint8_t buf[ADASRP_MaxMsgSize];
    const int n = ADASRP_EncodeServerMsg(l, buf);
    if (n == 0)
        return 0;
    const ssize_t sent =
        sendto(l->Sock, buf, (size_t)n, MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&l->Client), sizeof l->Client);
    return sent == n ? n : -1;
}

int ServerReceive(tADASRP_Link *l, double timeout)
{
    if (l == nullptr || !l->Open)
        return -1;
    uint8_t buf[ADASRP_MaxMsgSize];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = recvfrom(l->Sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
    if (n < 0) {
        const int e = errno;
        if ((e == EAGAIN || e == EWOULDBLOCK) && timeout > 0)
            l->HasClient = 0; // silent for the time-out: the client has gone
        return -e;
    }
    if (!l->HasClient) {
        l->Client = from;
        l->HasClient = 1;
        l->ClientTime = getTime();
        if (l->Blocking && timeout > 0) {
            timeval tv{};
            tv.tv_sec = (time_t)timeout;
            tv.tv_usec = (suseconds_t)((timeout - (double)tv.tv_sec) * 1e6);
            setsockopt(l->Sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        }
    } else if (!sameSender(from, l->Client)) {
        return -1;
    }
    return ADASRP_DecodeServerMsg(l, buf, (int)n) == 0 ? 0 : -1;
}

void ServerExit(tADASRP_Link *l)
{
    ClientExit(l);
    if (l != nullptr)
        l->HasClient = 0;
}

void convertIPAddr(uint32_t addr, char *text)
{
    const uint32_t a = ntohl(addr);
    snprintf(text, 16, "%u.%u.%u.%u", (a >> 24) & 255u, (a >> 16) & 255u, (a >> 8) & 255u, a & 255u);
}

double getTime(void)
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return (double)tv.tv_sec + 1e-6 * (double)tv.tv_usec;
}

tADASRP_MsgQueue *ADASRP_MsgQueueCreate(int capacity)
{
    if (capacity < 1)
        return nullptr;
    auto *q = new (std::nothrow) tADASRP_MsgQueue{};
    if (q == nullptr)
        return nullptr;
    q->Msg = new (std::nothrow) tADASRP_CANMsg[(size_t)capacity]; // written before they are read
    if (q->Msg == nullptr) {
        delete q;
        return nullptr;
    }
    q->Capacity = capacity;
    return q;
}

void ADASRP_MsgQueueDelete(tADASRP_MsgQueue *q)
{
    if (q == nullptr)
        return;
    delete[] q->Msg;
    delete q;
}

int ADASRP_MsgQueueWriteMsg(tADASRP_MsgQueue *q, const tADASRP_CANMsg *msg)
{
    if (q->Unread && q->WritePos == q->ReadPos) {
        // Full: the oldest unread frame gives way to the newest.
        q->nLost++;
        q->ReadPos = (q->ReadPos + 1) % q->Capacity;
    }
    q->Msg[q->WritePos] = *msg;
    q->WritePos = (q->WritePos + 1) % q->Capacity;
    q->Unread = 1;
    q->nReceived++;
    return 1;
}

int ADASRP_MsgQueueReceiveMsg(tADASRP_MsgQueue *q, tADASRP_CANMsg *msg)
{
    if (!q->Unread)
        return 0;
    *msg = q->Msg[q->ReadPos];
    q->ReadPos = (q->ReadPos + 1) % q->Capacity;
    if (q->ReadPos == q->WritePos)
        q->Unread = 0;
    return 1;
}

int ADASRP_MsgQueueReceiveBuf(tADASRP_MsgQueue *, void *, int)
{
    return -1;
}

int ADASRP_MsgQueueReceiveAll(tADASRP_MsgQueue *, void *, int)
{
    return -1;
}

int ADASRP_MsgQueueWriteBuf(tADASRP_MsgQueue *, const void *, int)
{
    return -1;
}

} // extern "C"
