// ZafLib.h — library-level operations of Zaf shared by the server, the broker stand-in, tests and
// fuzz targets: byte helpers, transport buffers, timeouts, dictionaries and their messages,
// subscriptions and the broker protocol. C++ only; not part of the host-facing interface.
#pragma once
#include "Zaf.h"

#include <netinet/in.h>
#include <sys/select.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// ---- Big-endian field access -------------------------------------------------------------------

inline uint16_t zafGet16(const void *p)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return uint16_t((b[0] << 8) | b[1]);
}
inline uint32_t zafGet32(const void *p)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}
inline void zafPut16(void *p, unsigned v)
{
    auto *b = static_cast<uint8_t *>(p);
    b[0] = uint8_t(v >> 8);
    b[1] = uint8_t(v);
}
inline void zafPut32(void *p, uint32_t v)
{
    auto *b = static_cast<uint8_t *>(p);
    b[0] = uint8_t(v >> 24);
    b[1] = uint8_t(v >> 16);
    b[2] = uint8_t(v >> 8);
    b[3] = uint8_t(v);
}
// Header: kind, length, sender address, sender port, reserved.
inline void zafSetHeader(void *msg, unsigned kind, uint32_t len)
{
    auto *b = static_cast<uint8_t *>(msg);
    zafPut32(b, kind);
    zafPut32(b + 4, len);
    std::memset(b + 8, 0, 8);
}
inline uint32_t zafMsgKind(const void *msg)
{
    return zafGet32(msg);
}
inline uint32_t zafMsgLen(const void *msg)
{
    return zafGet32(static_cast<const uint8_t *>(msg) + 4);
}

// Application messages of len bytes: the first field is the name (its terminating zero included),
// or begins with the text (no zero).
inline bool zafNameIs(const char *msg, int len, const char *name)
{
    const size_t n = std::strlen(name) + 1;
    return len >= 0 && size_t(len) >= n && std::memcmp(msg, name, n) == 0;
}
inline bool zafStartsWith(const char *msg, int len, const char *text)
{
    const size_t n = std::strlen(text);
    return len >= 0 && size_t(len) >= n && std::memcmp(msg, text, n) == 0;
}

// Walks a tag list inside [p, end): returns the next complete entry, or null at the stop entry,
// at a missing NUL or at the end. A list never makes the reader leave the message.
const char *zafTagNext(const char **pos, const char *end);

// ---- Logging helpers ----------------------------------------------------------------------------

extern "C" {
int zafErr(int code, const char *format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void zafAbort(const char *where, int code);
void zafCommonInit(void);
void zafCommonCleanup(void);
char *zafHexDump(char *out, const void *data, int len, int width);
int zafGetPid(void);
int zafGetUsername(char *buf, int len);
char *zafGetLocalHostname(void);
int zafUtf8ToLatin9(char *text, int len);
int to_latin9(unsigned codepoint);
}
#define ZAF_DBG(cat, ...)           \
    do {                            \
        if (ZafDebug & (cat))       \
            zafLogger(__VA_ARGS__); \
    } while (0)

// ---- Time and timeouts ---------------------------------------------------------------------------

extern "C" double zafTime; // ms since the epoch, set by zafUpdateTime
// The clock zafUpdateTime reads: ZafGetTime_ms, unless a test steps one of its own.
extern "C" double (*zafClockFunc)(void);

typedef void (*tZafTimeoutFunc)(void *data);
struct tZafTimeout {
    double Deadline = -1;
    tZafTimeoutFunc Callback = nullptr;
    void *Data = nullptr;
};

extern "C" {
void zafUpdateTime(void);
void zafInitTime(void);
void zafShortSleep(void);
void zafSetupTimeoutAbs(tZafTimeout *t, tZafTimeoutFunc cb, void *data, double deadline);
void zafSetupTimeout(tZafTimeout *t, int ms, tZafTimeoutFunc cb, void *data);
void zafClearTimeout(tZafTimeout *t);
int zafTimeoutActive(const tZafTimeout *t);
int zafTimeoutReached(const tZafTimeout *t);
int zafCheckTimeout(tZafTimeout *t);
}

// ---- Command read buffers and TCP write buffers ------------------------------------------------------

typedef int (*tZafKindCheck)(unsigned kind);
enum { ZafRd_Header = 0, ZafRd_Body = 1, ZafRd_Complete = 2, ZafRd_Skipping = 3 };
// zafReadCmdMsg results besides 0, 1 and 2
enum { ZafRd_Closed = -1, ZafRd_BadLength = -2 };

struct tZafCmdReadBuf {
    int size = 0;
    int fill = 0;
    std::unique_ptr<uint8_t[]> mem;
    tZafKindCheck kindCheck = nullptr;
    int expected = 0;
    int state = 0;
    int lastErrno = 0; // after ZafRd_Closed: the receive error, 0 for an orderly close by the peer
};

struct tZafTcpBuf {
    int maxWrite = -1;
    int fill = 0;
    int size = 0;
    std::unique_ptr<uint8_t[]> mem;
};

extern "C" {
int zafAllocCmdReadBuf(tZafCmdReadBuf *buf, int size, tZafKindCheck kindCheck);
int zafResizeCmdReadBuf(tZafCmdReadBuf *buf, int size);
void zafFreeCmdReadBuf(tZafCmdReadBuf *buf);
void zafStartCmdMsg(tZafCmdReadBuf *buf);
void zafSkipCmdMsg(tZafCmdReadBuf *buf);
void zafSwitchCmdReadBuf(tZafCmdReadBuf *dst, tZafCmdReadBuf *src);
int zafReadCmdMsg(int sock, tZafCmdReadBuf *buf);

int zafAllocTcpBuf(tZafTcpBuf *buf, int size, int maxWrite);
void zafFreeTcpBuf(tZafTcpBuf *buf);
int zafPutTcpData(tZafTcpBuf *buf, const void *data, int len);
int zafFlushTcpBuffer(int sock, tZafTcpBuf *buf, int all);
int zafWriteTcpData(int sock, tZafTcpBuf *buf, const void *data, int len);
int zafPutTcpMsg(tZafTcpBuf *buf, const void *msg);
int zafWriteTcpMsg(int sock, tZafTcpBuf *buf, const void *msg);
int zafWriteInstantTcpData(int sock, const void *data, int len);

int zafWriteUdpMsg(int sock, const struct sockaddr_in *addr, const void *msg);
int zafReadUdpMsg(int sock, void *buf, int size);

int zafSetNonBlock(int fd);
void zafSetIntSockOptGen(int sock, int level, int option, int value);
int zafGetIntSockOptGen(int sock, int level, int option);
void zafSetIntSockOpt(int sock, int option, int value);
int zafGetIntSockOpt(int sock, int option);
void zafSetLinger(int sock);
int zafGetSocketPort(int sock);
}

// ---- Channel set (generic watched sockets) -------------------------------------------------------

struct tZafChannel;
typedef int (*tZafChannelFunc)(tZafChannel *ch);
struct tZafChannel {
    int kind = 0;
    int fd = -1;
    int active = 0;
    tZafChannelFunc callback = nullptr;
    void *reserved = nullptr;
    double lastActivity = 0;
};
extern "C" {
void zafChannelsSetup(void);
tZafChannel *zafChannelCreate(int kind, int fd, tZafChannelFunc callback);
tZafChannel *zafChannelAdd(tZafChannel *ch);
void zafChannelClose(tZafChannel *ch);
void zafChannelRemove(tZafChannel *ch);
int zafChannelsFdset(fd_set *set);
void zafChannelsDispatch(const fd_set *set, double now);
void zafChannelsCleanup(void);
int zafChannelsCount(void);
}

// ---- Dictionary ------------------------------------------------------------------------------------

struct ZafEntry {
    tZafDictEntry e{};
    std::string name, unit;
    std::unique_ptr<ZafEntry> published;
    void sync()
    {
        e.Name = name.c_str();
        e.Unit = unit.c_str();
        e.Published = published ? &published->e : nullptr;
    }
};

enum { ZafDict_Never = 0, ZafDict_Closed = 1, ZafDict_Changed = 2 };

struct tZafDict {
    std::vector<std::unique_ptr<ZafEntry>> tab; // closed part [0, count), new part [count, total)
    int count = 0;
    int capacity = 31;
    int state = ZafDict_Never;
    int everClosed = 0;
    int id = 0;
    int pending = 0;
    int commitCount = 1;
    int has64 = 0;
    int total() const { return int(tab.size()); }
    tZafDictEntry *at(int i) { return &tab[size_t(i)]->e; }
};

// What a definition asks for.
struct tZafEntryDef {
    const char *name = nullptr;
    const char *unit = nullptr;
    unsigned userType = 0, transportType = 0, floatTransport = 0;
    unsigned nStates = 0;
    int firstState = 0;
    unsigned attr = 0;
    void *var = nullptr;
};

extern "C" {
tZafDict *zafCreateDict(int n);
void zafDeleteDict(tZafDict *d);
tZafDictEntry *zafFindDictEntry(tZafDict *d, const char *name);
int zafFindDictEntryIdx(int *pos, tZafDict *d, const char *name);
int zafFindNewDictEntryIdx(int *pos, tZafDict *d, const char *name);
int zafDefineDictEntry(tZafDict *d, const tZafEntryDef *def, int relaxed);
int zafAddDictEntry(tZafDict *d, const tZafEntryDef *def);
int zafDelDictEntry(tZafDict *d, tZafDictEntry *e);
int zafUndefDictEntry(tZafDict *d, const char *name);
void zafPurgeDict(tZafDict *d);
void zafCloseDict(tZafDict *d);
void zafStabilizeDictEntries(tZafDict *d);
int zafDictParkValues(tZafDict *d, std::vector<uint64_t> *block);
int zafDict2File(tZafDict *d, FILE *f);
void zafPrintDict(tZafDict *d);
int zafDictRecount(tZafDict *d, int *nNew, int *nMod, int *nDel);
void zafDictCheckReport(tZafDict *d);
void *zafDictGetVar(const tZafDictEntry *e, unsigned *apiType, tZafGetFunc *reader, tZafSetFunc *writer);
int _zaf_ust_binsearch(int *pos, const void *key, const void *base, int n, size_t size,
                       int (*compare)(const void *key, const void *elem));
}

// ---- Dictionary messages -----------------------------------------------------------------------------

extern "C" {
int zafDict2MsgZ(tZafDict *d, uint8_t *buf);
int zafDictDelta2Msg(tZafDict *d, uint8_t *buf);
int zafFirstStates2Msg(tZafDict *d, uint8_t *buf, int pos, int deltaOnly);
int zafDict2MsgZlib(int *count, tZafDict *d, uint8_t *out, int space, int delta);
int zafInitZStream(int windowBits, int memLevel);
void zafFreeZStream(void);
int zafZStreamActive(void);
int zafZErr(const char *where, const char *call, int code);

// Client-side decoders: return 0 or a negative code for a malformed message.
int zafMsg2DictZ(tZafDict *d, const uint8_t *msg);
int zafMsg2Dict(tZafDict *d, const uint8_t *msg);
int zafMsg2DictDelta(tZafDict *d, const uint8_t *msg);
int zafMsg2FirstStates(tZafDict *d, const uint8_t *msg, int pos);
int zafMsgZlib2Dict(tZafDict *d, const uint8_t *stream, int size, int count, int delta);
}
// Type byte and attribute byte of an entry on the wire.
void zafEntryWireType(const tZafDictEntry *e, uint8_t *type, uint8_t *attr);

// ---- Subscriptions and data messages ---------------------------------------------------------------

struct tZafSubsEntry {
    const tZafDictEntry *entry = nullptr;
    int transport = 0;
    int offset = 0;
    int reqPos = -1;
    void *slot = nullptr;
};

struct tZafQueueNode {
    tZafQueueNode *next = nullptr; // towards older
    tZafQueueNode *prev = nullptr; // towards newer
    uint32_t seq = 0;
    uint8_t *msg = nullptr;
};
struct tZafQueue {
    std::vector<tZafQueueNode> nodes;
    std::vector<uint8_t> mem;
    tZafQueueNode *newest = nullptr, *oldest = nullptr, *freeList = nullptr;
    int msgSize = 0;
};

// A client's request for one quantity: a name, or alternatives separated by "|" of which the first
// present in the dictionary is taken.
struct tZafSubsRequest {
    std::string names;
    std::string found;      // filled: the name taken, empty when none
    unsigned type = 0xFFFF; // filled: API type code
    uint8_t slot[8] = {};
};

extern "C" {
void zafQueueInit(tZafQueue *q, int nodes, int msgSize);
void zafQueueExit(tZafQueue *q);
tZafQueueNode *zafQueueAlloc(tZafQueue *q);
void zafQueueFree(tZafQueue *q, tZafQueueNode *n);
void zafQueuePrepend(tZafQueue *q, tZafQueueNode *n);
void zafQueueInsertBehind(tZafQueue *q, tZafQueueNode *n, tZafQueueNode *newNode);
int zafCalcOffsets(tZafDict *d, int n, tZafSubsEntry *entries);
void zafData2Msg(uint8_t *msg, int n, const tZafSubsEntry *entries);
void zafMsg2Data_noswap(const uint8_t *msg, int n, const tZafSubsEntry *entries);
void zafMsg2Data_swap(const uint8_t *msg, int n, const tZafSubsEntry *entries);
void zafPrintSubs(int n, const tZafSubsEntry *entries);
}
// Decodes the indices of a subscribe message; returns n, or -1 when the message is malformed or an
// index names no entry of the dictionary.
int zafMsg2Subs(std::vector<tZafSubsEntry> *entries, const uint8_t *msg, tZafDict *d, int clientVersion);
int zafMakeSubs(std::vector<tZafSubsEntry> *entries, tZafDict *d, std::vector<tZafSubsRequest> *requests, int oldOrder);
int zafSubs2Msg(uint8_t *msg, int n, const tZafSubsEntry *entries, int serverVersion);
// Size of a transport type's value.
int zafTransportSize(int transport);

// ---- Broker protocol ---------------------------------------------------------------------------------

// Buffers handed to the broker functions hold at least this many bytes (one UDP datagram).
#define ZAF_BROKER_BUFSIZE 65536

struct tZafServerInfo {
    uint32_t StartTime = 0;
    uint16_t nClients = 0;
    uint16_t maxClients = 0;
    uint32_t Addr = 0; // network order; filled by a receiver
    uint16_t Port = 0; // host order
    char User[64] = "";
    char Host[320] = "";
    char App[64] = "";
    char Desc[64] = "";
    char Status[256] = "";
};

struct tZafBrokerIdent {
    unsigned NumVer = 0;
    std::string Ver, Arch, User, Prog;
    unsigned Start = 0, Time = 0, Pid = 0;
};

extern "C" {
uint32_t zafBrokerIP(void); // host order
int zafBrokerPort(void);
struct sockaddr_in zafBrokerAddr(uint32_t ipHostOrder);
int zafCreateUdpSocket(const struct sockaddr_in *bindAddr, const struct sockaddr_in *connectAddr, int *inUse,
                       int reuse);
int zafSendUdpMsg(int sock, const struct sockaddr_in *addr, const void *msg);
int zafSendBrokerCmd(int sock, const struct sockaddr_in *addr, const char *text, int len);
int zafSendShortBrokerCmd(int sock, const struct sockaddr_in *addr, const char *word);
int zafStopBroker(int sock, const struct sockaddr_in *addr);
int zafSendBrokerDenounce(int sock, const struct sockaddr_in *addr, uint8_t *buf, int port);
int zafReadBrokerMsg(int sock, uint8_t *buf, int size);
int zafWaitForBrokerReply(int sock, unsigned kind, int ms, uint8_t *buf, int size);
int zafMsg2Ident(const uint8_t *msg, tZafBrokerIdent *ident);
int zafGetBrokerNumVer(int sock, const struct sockaddr_in *addr, int ms, uint8_t *buf);
int zafIdentifyBroker(int sock, const struct sockaddr_in *addr, int ms, uint8_t *buf, tZafBrokerIdent *ident);
int zafLocalBrokerRunning(int port);
int zafAnnounce2Msg(uint8_t *body, const tZafServerInfo *info);
int zafMsg2Announce(tZafServerInfo *info, const uint8_t *body, int len, uint32_t addrNetOrder);
int zafSetupQueryMessage(uint8_t *buf, const char *hostSubsys, int isBroadcast);
int _zaf_ust_read_libident(FILE *file, char *buf, int len);
int _zaf_ust_expand_path(const char *src, char *dst, int len);
char *_zaf_ust_pathfind(const char *list, const char *name, const char *fallback);
int zafIdentNumVersion(const char *ident);
}
// Reads the Zaf ident from an executable file: its numeric version, 0 without one, -1 when the file
// cannot be opened.
int zafFileNumVersion(const char *path);
// Whether path is a regular file that the user may execute.
bool zafIsExecutableFile(const char *path);

// ---- Allowed peers ------------------------------------------------------------------------------------

// Hosts that may talk to a server or a broker: always the local host (its canonical name, every
// loopback address and every own interface address), then the hosts a list names.
struct tZafPeerList {
    std::vector<uint32_t> addrs; // network order, at most 32
    bool everybody = false;      // the list held "*"
    bool otherHosts = false;     // the list named a host besides the local one (or "*")
};
// Fills the list from localName and a ":"-separated list of host names or IPv4 addresses (null or
// empty: the local host only); names that do not resolve are skipped with a log line.
void zafResolvePeers(const char *localName, const char *text, tZafPeerList *out);
bool zafPeerInList(const tZafPeerList &list, uint32_t ipNetOrder);
