// ZafTestClient.cpp — test client of the Zaf protocol, decoding every message from its byte layout.
#include "ZafTestClient.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zaftest {

namespace {
// Wall-clock time in milliseconds with a microsecond fraction. The waits in this file add their
// time-out to it once and compare against that end, so time spent in the idle function counts too.
double nowMs()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0;
}

// Reads a NUL-terminated text inside [pos, end); false without its NUL.
bool text(const uint8_t *m, uint32_t &pos, uint32_t end, std::string *out)
{
    // pos moves only on success, to just past the NUL: "ab" and its NUL at pos 4 give out "ab" and
    // pos 7. On failure pos and out keep their values, so a caller can stop at once.
    if (pos >= end)
        return false;
    const void *nul = std::memchr(m + pos, 0, end - pos);
    if (!nul)
        return false;
    const uint32_t n = uint32_t(static_cast<const uint8_t *>(nul) - (m + pos));
    out->assign(reinterpret_cast<const char *>(m + pos), n);
    pos += n + 1;
    return true;
}

// Turns the type and attribute bytes of a message into the Quantity's type, and removes the
// attribute bit that served as a marker. With type 1, attr 0x05 becomes type 0 with attr 0x01,
// while attr 0x09 stays type 1 with double4 set and attr 0x01. Bit 0x08 is tested first, so with
// both bits set 0x04 remains in attr.
void wireType(Quantity *q, unsigned type, unsigned attr)
{
    q->double4 = false;
    if (type == 1 && (attr & 0x08)) {
        q->double4 = true;
        attr &= ~0x08u;
    } else if (type == 1 && (attr & 0x04)) {
        type = 0;
        attr &= ~0x04u;
    }
    q->type = int(type);
    q->attr = attr;
}

// Sort key for subscribe(). Ranks go from 8-byte values down to 1-byte ones, so with the first
// value at offset 24 each value falls on a multiple of its own size without padding. Floats that
// stand for doubles come before the other 4-byte types.
int rank(const Quantity &q)
{
    switch (q.type) {
    case 0:
    case 8:
    case 9: return 0;
    case 1: return q.double4 ? 1 : 2;
    case 2:
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    default: return 6;
    }
}

// Opens a UDP socket on the loopback address. Binding with port 0 lets the kernel choose a free
// port, which getsockname then reads back. On failure it returns -1 and leaves *port untouched.
int udpSocket(uint16_t *port)
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        if (s >= 0)
            ::close(s);
        return -1;
    }
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    *port = ntohs(a.sin_port);
    // Asks for 4 MiB, so that datagrams can queue while the test is busy elsewhere; the kernel may
    // grant less.
    int rcv = 4 << 20;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
    return s;
}
} // namespace

// Writes the high byte first whatever the host's order, and drops bits above 16: 0x12345 is stored
// as 23 45.
void put16(uint8_t *p, unsigned v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void put32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
uint16_t get16(const uint8_t *p)
{
    return uint16_t(p[0] << 8 | p[1]);
}
uint32_t get32(const uint8_t *p)
{
    // The casts come before the shifts because a byte of 0x80 or more, promoted to int, would not
    // fit when shifted by 24.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The kind goes to offset 0 and the length to offset 4, both big-endian; the rest stays zero. The
// buffer has at least 16 bytes even for a smaller len. A caller that appends to the message must
// write the length field again.
std::vector<uint8_t> header(unsigned kind, uint32_t len)
{
    std::vector<uint8_t> m(std::max<uint32_t>(len, 16), 0);
    put32(m.data(), kind);
    put32(m.data() + 4, len);
    return m;
}

// Gives 0 for a type outside 0 to 9, which makes rawValue() return an empty vector for such a
// quantity.
int transportSize(int type)
{
    static const int sizes[10] = {8, 4, 4, 4, 2, 2, 1, 1, 8, 8};
    return type >= 0 && type <= 9 ? sizes[type] : 0;
}

std::vector<ServerEntry> queryBroker(uint16_t brokerPort, int timeoutMs, const Idle &idle)
{
    std::vector<ServerEntry> out;
    uint16_t myPort = 0;
    const int s = udpSocket(&myPort);
    if (s < 0)
        return out;
    std::vector<uint8_t> q = header(2, 16);
    // The + 1 copies each tag's NUL as well; the entry "$=$" closes the list.
    for (const char *tag : {"VER=126", "QUERYTYPE=2", "CANREMOTE=1", "ISBROADCAST=0", "$=$"})
        q.insert(q.end(), tag, tag + std::strlen(tag) + 1);
    // The tags have made the message longer than the 16 bytes given to header(), so the length is
    // set anew before sending.
    put32(q.data() + 4, uint32_t(q.size()));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(brokerPort);
    sendto(s, q.data(), q.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    const double end = nowMs() + timeoutMs;
    std::vector<uint8_t> buf(65536);
    while (nowMs() < end) {
        if (idle)
            idle();
        struct pollfd pfd {
            s, POLLIN, 0
        };
        // With an idle function the wait is only 1 ms, so that a broker or server driven by that
        // function gets to run often.
        if (poll(&pfd, 1, idle ? 1 : 50) <= 0)
            continue;
        const ssize_t n = recv(s, buf.data(), buf.size(), 0);
        // Skips datagrams that are not of kind 20 or whose length field differs from the size
        // received, and goes on waiting. The first one that fits ends the loop, even if it lists
        // no server.
        if (n < 20 || get32(buf.data()) != 20 || get32(buf.data() + 4) != uint32_t(n))
            continue;
        const unsigned count = get16(buf.data() + 18);
        uint32_t pos = 20;
        for (unsigned k = 0; k < count && pos + 4 <= uint32_t(n); ++k) {
            const uint32_t recLen = get16(buf.data() + pos);
            // A record needs its 4 leading bytes plus the 36 fixed bytes of the body. Its length
            // also drives pos, so a record that is too short or runs past the datagram ends the
            // list; entries read before it are kept.
            if (recLen < 40 || pos + recLen > uint32_t(n))
                break;
            const uint8_t *b = buf.data() + pos + 4;
            const uint32_t bodyLen = recLen - 4;
            ServerEntry e;
            e.nClients = get16(b + 4);
            e.maxClients = get16(b + 6);
            // Copied without conversion, because ServerEntry holds the address in network order
            // and Client::open() takes it that way.
            std::memcpy(&e.ip, b + 8, 4);
            e.port = get16(b + 12);
            uint32_t p = 36;
            std::string *texts[] = {&e.user, &e.host, &e.app, &e.desc, &e.status};
            bool ok = true;
            // After the first text that fails, ok stays false and the remaining texts are not
            // read.
            for (auto *t : texts)
                ok = ok && text(b, p, bodyLen, t);
            std::string tag;
            // Ends at "$=$" or where the record has no further complete text. A tag without '=' is
            // passed over.
            while (ok && text(b, p, bodyLen, &tag) && tag != "$=$") {
                const size_t eq = tag.find('=');
                if (eq != std::string::npos)
                    e.tags[tag.substr(0, eq)] = tag.substr(eq + 1);
            }
            if (ok)
                out.push_back(e);
            // Moves by the record's stated length, not by the bytes decoded, so a record whose
            // texts fail is left out and the next one is still found.
            pos += recLen;
        }
        break;
    }
    ::close(s);
    return out;
}

Client::Client(Idle idle) : idle_(std::move(idle)) {}
Client::~Client()
{
    close();
}

// Can be called repeatedly, since both descriptors become -1. The dictionary, the last data and
// the received messages stay readable. The :: is needed because this method hides the system call
// of the same name.
void Client::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (udp_ >= 0)
        ::close(udp_);
    fd_ = udp_ = -1;
}

void Client::reset()
{
    if (fd_ >= 0) {
        struct linger hard {
            1, 0
        };
        // Linger switched on with a time of 0 makes the following close drop unsent data and send
        // a reset, so it must be set before close().
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    close();
}

// Drops any previous connection first, then makes the TCP connection and the UDP socket for data
// messages. Nothing is sent here; sendConnect() needs the UDP socket from this step.
bool Client::open(uint32_t ipNet, uint16_t port)
{
    close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ipNet;
    a.sin_port = htons(port);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close();
        return false;
    }
    uint16_t udpPort = 0;
    udp_ = udpSocket(&udpPort);
    dataPort_ = udpPort; // ours until the server tells its own
    return udp_ >= 0;
}

bool Client::sendConnect(int version, uint32_t chanMask)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // The port is read from the socket rather than from dataPort_, which the server's confirmation
    // may have replaced.
    getsockname(udp_, reinterpret_cast<sockaddr *>(&a), &len);
    std::vector<uint8_t> m = header(4, 24);
    put16(m.data() + 16, unsigned(version));
    put16(m.data() + 18, ntohs(a.sin_port));
    put32(m.data() + 20, chanMask);
    return writeAll(m.data(), m.size());
}

bool Client::connect(uint32_t ipNet, uint16_t port, int version, uint32_t chanMask, int timeoutMs)
{
    if (!open(ipNet, port) || !sendConnect(version, chanMask))
        return false;
    // Also ends early when the server rejects or closes, since dispatch() or readTcp() then sets
    // closed_.
    return pump(timeoutMs, [this] { return haveDict_; }) && haveDict_;
}

// Sends everything or returns false after 10 s, on a socket error, or when the connection is
// closed meanwhile. While the socket is full it keeps reading, so two sides that both have full
// buffers do not block each other. Messages can therefore be dispatched during a send, and a flag
// that waits for a reply has to be cleared before the call.
bool Client::writeAll(const void *data, size_t len)
{
    const auto *p = static_cast<const uint8_t *>(data);
    const double end = nowMs() + 10000;
    while (len > 0 && fd_ >= 0) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE
        // that would end the test program.
        const ssize_t n = send(fd_, p, len, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            len -= size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (nowMs() > end)
            return false;
        // The server may have to run before the socket takes more.
        if (idle_)
            idle_();
        readTcp();
        struct pollfd pfd {
            fd_, POLLOUT, 0
        };
        poll(&pfd, 1, idle_ ? 0 : 10);
    }
    return len == 0;
}

bool Client::sendRaw(const void *data, size_t len)
{
    return writeAll(data, len);
}

// Linear search; -1 for an unknown name. The result holds only until the next dictionary change,
// as closeDict() removes and reorders entries.
int Client::index(const std::string &name) const
{
    for (size_t i = 0; i < dict_.size(); ++i)
        if (dict_[i].name == name)
            return int(i);
    return -1;
}

// The common wait of the blocking calls: runs the idle function, reads both sockets and tests
// done() until it holds, time runs out or the connection ends. done() is tested before the first
// wait, so a condition already met returns true even with a time-out of 0.
bool Client::pump(int timeoutMs, const std::function<bool()> &done)
{
    const double end = nowMs() + timeoutMs;
    while (!done()) {
        if (nowMs() > end)
            return false;
        if (idle_)
            idle_();
        if (fd_ < 0)
            return done();
        struct pollfd pfd[2] = {{fd_, POLLIN, 0}, {udp_, POLLIN, 0}};
        // The result is not needed, because both reads below are non-blocking and return at once
        // when there is nothing.
        poll(pfd, 2, idle_ ? 1 : 20);
        readTcp();
        readUdp();
        // Tested after the reads, so a message that arrived together with the end of the
        // connection still counts.
        if (closed_ && !done())
            return false;
    }
    return true;
}

// Collects the stream in in_ and dispatches each complete message, since one recv may bring part
// of a message or several. With 40 bytes holding lengths 24 and 20, the first message is
// dispatched and the other 16 bytes wait in in_ for the missing 4.
void Client::readTcp()
{
    if (fd_ < 0 || closed_)
        return;
    uint8_t buf[65536];
    while (true) {
        const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        // On end of file or a hard error the loop stops, but the bytes already collected are still
        // parsed below.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            closed_ = true;
            break;
        }
        if (n < 0)
            break;
        in_.insert(in_.end(), buf, buf + n);
    }
    size_t pos = 0;
    while (in_.size() - pos >= 16) {
        const uint32_t len = get32(in_.data() + pos + 4);
        // The length includes the 16-byte header. A smaller value gives no usable next position,
        // and 0 would repeat the loop forever, so the connection counts as closed.
        if (len < 16) {
            closed_ = true;
            break;
        }
        if (in_.size() - pos < len)
            break;
        dispatch(in_.data() + pos, len);
        pos += len;
    }
    // Erased once after the loop; the pointers given to dispatch() point into in_, which must not
    // change before.
    in_.erase(in_.begin(), in_.begin() + long(pos));
}

// Empties the socket and keeps the message read last, so when several are waiting the earlier ones
// are overwritten. data_ includes the header, which is why the offsets from subscribe() start at
// 24.
void Client::readUdp()
{
    if (udp_ < 0)
        return;
    uint8_t buf[65536];
    while (true) {
        const ssize_t n = recv(udp_, buf, sizeof buf, MSG_DONTWAIT);
        // Also covers the -1 of an empty socket, the normal way out of the loop.
        if (n < 24)
            return;
        if (get32(buf) != 11 || get32(buf + 4) != uint32_t(n))
            continue;
        data_.assign(buf, buf + n);
        dataSeq_ = get32(buf + 16);
        haveData_ = true;
    }
}

void Client::dispatch(const uint8_t *m, uint32_t len)
{
    // Copied before decoding, so received() also shows messages of kinds ignored below and those
    // that fail to decode.
    received_.emplace_back(m, m + len);
    switch (get32(m)) {
    case 5:
    case 29: haveDict_ = decodeFull(m, len); break;
    case 6:
        rejected_ = true;
        closed_ = true;
        break;
    case 7:
        // The reason occupies 64 bytes from offset 16, so it is read only from messages of at
        // least 80 bytes. strnlen stops at those 64 when no NUL is present.
        reason_.assign(reinterpret_cast<const char *>(m + 16),
                       len >= 80 ? strnlen(reinterpret_cast<const char *>(m + 16), 64) : 0);
        closed_ = true;
        break;
    case 9: {
        backlog_ = get16(m + 16);
        uint32_t p = 20;
        std::string tag;
        while (text(m, p, len, &tag) && tag != "$=$") {
            // rfind with position 0 is a test for the prefix; 10 and 9 below are the lengths of
            // the two tag names with their '='.
            if (tag.rfind("RESTARTID=", 0) == 0)
                restartId_ = std::stoi(tag.substr(10));
            else if (tag.rfind("DATAPORT=", 0) == 0)
                dataPort_ = std::stoi(tag.substr(9));
        }
        confirmed_ = true;
        break;
    }
    case 13: ++restarts_; break;
    case 15: {
        AppMsg a;
        a.number = get32(m + 16);
        a.channel = get16(m + 20);
        // There is no separate data length: the data runs from offset 22 to the end of the
        // message, so a message of 22 bytes carries none.
        a.data.assign(m + 22, m + len);
        appMsgs_.push_back(std::move(a));
        break;
    }
    case 17:
    case 30:
        // Counted only when the whole delta was decoded; waitDictChange() waits on this counter.
        if (decodeDelta(m, len))
            ++dictChanges_;
        break;
    case 31:
        bigId_ = get16(m + 16);
        bigLimit_ = get32(m + 20);
        bigConfig_ = true;
        break;
    default: break;
    }
}

// Replaces the dictionary from a plain message (kind 5) or a compressed one (kind 29). The result
// becomes haveDict_, so connect() succeeds only with a dictionary read to its end. The byte order
// noted here governs value() later.
bool Client::decodeFull(const uint8_t *m, uint32_t len)
{
    dict_.clear();
    serverMask_ = get32(m + 16);
    serverVersion_ = get16(m + 22);
    if (get32(m) == 29) {
        compressed_ = true;
        little_ = m[20] == 1;
        const uint32_t count = get32(m + 24), size = get32(m + 28);
        return 36 + size <= len && decodeStream(m + 36, size, count, false);
    }
    compressed_ = false;
    little_ = get16(m + 20) == 1;
    const unsigned n = get16(m + 24);
    uint32_t p = 26;
    std::string prev;
    for (unsigned k = 0; k < n; ++k) {
        if (p + 4 > len)
            return false;
        Quantity q;
        wireType(&q, m[p], m[p + 1]);
        q.nStates = m[p + 2];
        const unsigned prefix = m[p + 3];
        p += 4;
        std::string suffix;
        // Each name gives the number of leading characters it shares with the previous name, then
        // the rest. After "engine.speed", prefix 7 and suffix "temp" make "engine.temp". A prefix
        // longer than the previous name is an error.
        if (prefix > prev.size() || !text(m, p, len, &suffix) || !text(m, p, len, &q.unit))
            return false;
        q.name = prev.substr(0, prefix) + suffix;
        prev = q.name;
        dict_.push_back(q);
    }
    return decodeFirstStates(m, p, len);
}

// Inflates a zlib stream into memory, then walks its records: kind 1 adds an entry, kinds 2 and 3
// delete and change one and are accepted only in a delta. Name and unit carry over between
// records. On failure dict_ can be left partly updated.
bool Client::decodeStream(const uint8_t *stream, uint32_t size, uint32_t count, bool delta)
{
    std::vector<uint8_t> raw(1 << 16);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    std::vector<uint8_t> all;
    z.next_in = const_cast<Bytef *>(stream);
    z.avail_in = size;
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = raw.data();
        z.avail_out = unsigned(raw.size());
        // Input that ends too early makes inflate return something other than Z_OK, which ends the
        // loop; only Z_STREAM_END passes the test below.
        rc = inflate(&z, Z_NO_FLUSH);
        all.insert(all.end(), raw.data(), raw.data() + (raw.size() - z.avail_out));
        // Bounds the memory used: a stream still unfinished after more than 64 MiB is rejected, as
        // rc is then still Z_OK.
        if (all.size() > (64u << 20))
            break;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        return false;
    std::string name, unit;
    uint32_t records = 0, p = 0;
    while (p + 4 <= all.size()) {
        const uint8_t *r = all.data() + p;
        const uint32_t len = get16(r);
        // Records are multiples of 4 bytes with a minimum of 4, which guarantees that the walk
        // moves forward.
        if (len < 4 || len % 4 || p + len > all.size())
            return false;
        const int kind = r[2];
        if (kind == 1) {
            Quantity q;
            wireType(&q, r[4], r[5]);
            q.nStates = r[6];
            q.firstState = int8_t(r[7]);
            uint32_t t = 10;
            std::string suffix;
            // A non-zero r[8] means the unit of the previous added record applies again and no
            // unit text is present; the name suffix then comes first.
            if (!r[8] && !text(r, t, len, &unit))
                return false;
            if (r[9] > name.size() || !text(r, t, len, &suffix))
                return false;
            name = name.substr(0, r[9]) + suffix;
            q.name = name;
            q.unit = unit;
            dict_.push_back(q);
        } else if (delta && (kind == 2 || kind == 3)) {
            const uint32_t idx = get32(r + 4);
            if (idx >= dict_.size())
                return false;
            if (kind == 2) {
                // Erasing now would shift the entries that later records address by index. nStates
                // is read from an unsigned byte, so -1 cannot come from a message.
                dict_[idx].nStates = -1; // marks the entry deleted until the close
            } else {
                Quantity &q = dict_[idx];
                wireType(&q, r[8], r[9]);
                q.nStates = r[10];
                q.firstState = int8_t(r[11]);
                uint32_t t = 12;
                if (!text(r, t, len, &q.unit))
                    return false;
            }
            // A change or deletion ends the carrying over of the unit, but not of the name.
            unit.clear();
        } else {
            return false;
        }
        ++records;
        p += len;
    }
    // The records must fill the data exactly and match the announced count; 1 to 3 leftover bytes
    // end the loop and fail here.
    return p == all.size() && records == count;
}

// Applies a dictionary change to dict_. Indices in the entries refer to the unsorted list, where
// additions sit at the end; only after the last entry does closeDict() remove and sort.
bool Client::decodeDelta(const uint8_t *m, uint32_t len)
{
    if (get32(m) == 30) {
        const uint32_t count = get32(m + 16), size = get32(m + 20);
        if (28 + size > len || !decodeStream(m + 28, size, count, true))
            return false;
        closeDict();
        return true;
    }
    const unsigned n = get16(m + 16);
    uint32_t p = 18;
    std::string prevNew;
    for (unsigned k = 0; k < n; ++k) {
        if (p >= len)
            return false;
        // The first byte selects the case: 254 deletes, 255 changes an existing entry, and
        // anything else is the prefix length of a new name, which is thus at most 253.
        const unsigned first = m[p++];
        if (first == 254) {
            if (p + 2 > len || get16(m + p) >= dict_.size())
                return false;
            dict_[get16(m + p)].nStates = -1;
            p += 2;
            continue;
        }
        Quantity fresh;
        Quantity *q = &fresh;
        if (first == 255) {
            if (p + 2 > len || get16(m + p) >= dict_.size())
                return false;
            q = &dict_[get16(m + p)];
            p += 2;
        } else {
            std::string suffix;
            if (first > prevNew.size() || !text(m, p, len, &suffix))
                return false;
            // Prefixes refer to the previous added name in this message; deletions and changes in
            // between do not affect it.
            prevNew = prevNew.substr(0, first) + suffix;
            fresh.name = prevNew;
        }
        if (!text(m, p, len, &q->unit) || p + 3 > len)
            return false;
        wireType(q, m[p], m[p + 1]);
        q->nStates = m[p + 2];
        // Reset because the closing list names only the entries it sets; a changed entry must not
        // keep its old first state.
        q->firstState = 0;
        p += 3;
        if (q == &fresh)
            dict_.push_back(fresh);
    }
    closeDict();
    // Must follow closeDict(): the indices in this list are applied to the cleaned and sorted
    // dictionary.
    return decodeFirstStates(m, p, len);
}

// The list of first states that ends a plain dictionary or delta: count, then index and state.
bool Client::decodeFirstStates(const uint8_t *m, uint32_t p, uint32_t len)
{
    if (p + 2 > len)
        return false;
    const unsigned fs = get16(m + p);
    p += 2;
    for (unsigned k = 0; k < fs; ++k, p += 3) {
        if (p + 3 > len || get16(m + p) >= dict_.size())
            return false;
        dict_[get16(m + p)].firstState = int8_t(m[p + 2]);
    }
    return true;
}

// Completes a delta: drops entries marked with nStates -1 and sorts the rest by name. From A and C
// with C deleted and B added, the result is A, B. Earlier indices are invalid afterwards, while
// offsets_ is keyed by name.
void Client::closeDict()
{
    dict_.erase(std::remove_if(dict_.begin(), dict_.end(), [](const Quantity &q) { return q.nStates < 0; }),
                dict_.end());
    std::stable_sort(dict_.begin(), dict_.end(), [](const Quantity &a, const Quantity &b) { return a.name < b.name; });
}

bool Client::subscribe(const std::vector<std::string> &names, int periodMs, const std::vector<std::string> &tags,
                       int backlog, uint32_t firstSeq, int timeoutMs)
{
    std::vector<int> idx;
    // Names missing from the dictionary are left out without an error; subscription() shows what
    // was asked for. A name given twice is sent twice, and offsets_ then holds its later position.
    for (const auto &n : names)
        if (index(n) >= 0)
            idx.push_back(index(n));
    std::stable_sort(idx.begin(), idx.end(), [this](int a, int b) {
        const int ra = rank(dict_[size_t(a)]), rb = rank(dict_[size_t(b)]);
        return ra != rb ? ra < rb : dict_[size_t(a)].name < dict_[size_t(b)].name;
    });
    std::vector<uint8_t> m = header(8, 24);
    put16(m.data() + 16, unsigned(periodMs));
    put16(m.data() + 18, unsigned(backlog));
    put16(m.data() + 20, unsigned(idx.size()));
    subsNames_.clear();
    offsets_.clear();
    // Values follow the 24-byte header in sorted order. A double, a float and a 16-bit integer get
    // offsets 24, 32 and 36, and dataSize_ becomes 38.
    int offset = 24;
    for (int i : idx) {
        uint8_t b[4];
        put32(b, uint32_t(i));
        m.insert(m.end(), b, b + 4);
        subsNames_.push_back(dict_[size_t(i)].name);
        offsets_[dict_[size_t(i)].name] = offset;
        offset += transportSize(dict_[size_t(i)].type);
    }
    dataSize_ = idx.empty() ? 0 : offset;
    if (!tags.empty()) {
        for (const auto &t : tags)
            m.insert(m.end(), t.c_str(), t.c_str() + t.size() + 1);
        const char stop[] = "$=$";
        m.insert(m.end(), stop, stop + 4);
    }
    put32(m.data() + 4, uint32_t(m.size()));
    // Cleared before sending, because writeAll() may already read the confirmation while the
    // socket is full.
    confirmed_ = false;
    haveData_ = false;
    if (!writeAll(m.data(), m.size()) || !pump(timeoutMs, [this] { return confirmed_; }))
        return false;
    // Sent only after the confirmation has been received; it carries the first sequence number.
    std::vector<uint8_t> ready = header(10, 20);
    put32(ready.data() + 16, firstSeq);
    return writeAll(ready.data(), ready.size());
}

bool Client::receiveData(int timeoutMs)
{
    // A message read during an earlier wait does not count. Until a new one arrives, data_ still
    // holds the old one.
    haveData_ = false;
    return pump(timeoutMs, [this] { return haveData_; });
}

int Client::offsetOf(const std::string &name) const
{
    auto it = offsets_.find(name);
    return it == offsets_.end() ? -1 : it->second;
}

// Needs the name in both the subscription and the current dictionary, and data long enough for the
// value; otherwise the result is empty.
std::vector<uint8_t> Client::rawValue(const std::string &name) const
{
    const int off = offsetOf(name), i = index(name);
    if (off < 0 || i < 0)
        return {};
    const int size = transportSize(dict_[size_t(i)].type);
    if (size_t(off + size) > data_.size())
        return {};
    return std::vector<uint8_t>(data_.begin() + off, data_.begin() + off + size);
}

double Client::value(const std::string &name) const
{
    std::vector<uint8_t> raw = rawValue(name);
    // A missing value gives 0, the same as a real zero; rawValue() tells them apart.
    if (raw.empty())
        return 0;
    const uint16_t one = 1;
    const bool hostLittle = *reinterpret_cast<const uint8_t *>(&one) == 1;
    // Swaps the bytes when server and host differ in order; the cases below can then copy the
    // value directly.
    if (hostLittle != little_)
        std::reverse(raw.begin(), raw.end());
    const void *p = raw.data();
    switch (dict_[size_t(index(name))].type) {
    case 0: {
        double v;
        std::memcpy(&v, p, 8);
        return v;
    }
    case 1: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case 2: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case 3: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case 4: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 5: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 6: return double(int8_t(raw[0]));
    case 7: return double(raw[0]);
    case 8: {
        int64_t v;
        std::memcpy(&v, p, 8);
        return double(v);
    }
    // Only type 9 gets here: other types without a case have size 0 and returned above. Like type
    // 8, values beyond 2^53 may be rounded in the double.
    default: {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return double(v);
    }
    }
}

bool Client::sendRepeat(const std::vector<uint32_t> &seqs)
{
    // The count stands at 16 and the numbers follow from 20, so three numbers make a message of 32
    // bytes.
    std::vector<uint8_t> m = header(12, uint32_t(20 + 4 * seqs.size()));
    put32(m.data() + 16, uint32_t(seqs.size()));
    for (size_t i = 0; i < seqs.size(); ++i)
        put32(m.data() + 20 + 4 * i, seqs[i]);
    return writeAll(m.data(), m.size());
}

bool Client::sendAppMsg(int channel, const void *data, size_t len)
{
    std::vector<uint8_t> m = header(15, uint32_t(22 + len));
    // The counter is shared with sendBig() and raised before use, so the first message of either
    // kind has number 1.
    put32(m.data() + 16, ++appCounter_);
    put16(m.data() + 20, unsigned(channel));
    // Allows a null data pointer for an empty message.
    if (len)
        std::memcpy(m.data() + 22, data, len);
    return writeAll(m.data(), m.size());
}

// Hands out the oldest queued message. Those that arrived during other waits are in the queue too,
// so this can return without waiting.
bool Client::receiveAppMsg(AppMsg *out, int timeoutMs)
{
    if (!pump(timeoutMs, [this] { return !appMsgs_.empty(); }))
        return false;
    *out = std::move(appMsgs_.front());
    appMsgs_.pop_front();
    return true;
}

bool Client::waitBigConfig(int timeoutMs)
{
    // Only a configuration message dispatched during this call ends the wait.
    bigConfig_ = false;
    return pump(timeoutMs, [this] { return bigConfig_; });
}

// The data starts at offset 28, and bytes 24 to 27 stay zero. The id and size are sent as given,
// without comparison with bigId_ and bigLimit_.
bool Client::sendBig(int channel, const std::vector<uint8_t> &data, uint16_t id)
{
    std::vector<uint8_t> m = header(32, uint32_t(28 + data.size()));
    put32(m.data() + 16, ++appCounter_);
    put16(m.data() + 20, unsigned(channel));
    put16(m.data() + 22, id);
    std::copy(data.begin(), data.end(), m.begin() + 28);
    return writeAll(m.data(), m.size());
}

bool Client::waitDictChange(int timeoutMs)
{
    // Compared with the count at entry, so a change applied before this call does not end the
    // wait; acceptDictChange() answers that one.
    const int before = dictChanges_;
    if (!pump(timeoutMs, [&] { return dictChanges_ > before; }))
        return false;
    return acceptDictChange();
}

// Accepting also forgets the subscription: offsetOf() gives -1 and value() gives 0 until
// subscribe() is called again.
bool Client::acceptDictChange()
{
    std::vector<uint8_t> m = header(18, 18);
    put16(m.data() + 16, subsNo_);
    subsNames_.clear();
    offsets_.clear();
    return writeAll(m.data(), m.size());
}

// Messages that arrive while waiting are still dispatched, so the disconnect reason and queued
// application messages can be read afterwards.
bool Client::waitClosed(int timeoutMs)
{
    return pump(timeoutMs, [this] { return closed_; });
}

} // namespace zaftest
