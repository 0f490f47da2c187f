// ZafServer.h — private state of the Zaf server (one instance per process) and the operations its
// modules share: client table, sockets, dictionary message, broker and option settings.
#pragma once
#include "ZafLib.h"
#include "ZafWine.h"

#include <array>
#include <memory>

// The packed values of one subscription layout, shared by the clients subscribed to exactly the
// same quantities in the same order: packed once per send round, copied into each client's message.
struct ZafSharedPack {
    std::vector<uint8_t> msg; // a whole data message; the values from offset 24 on
    uint32_t round = 0;       // send round in which msg was packed; 0 never
};

struct ZafClient {
    int cmdSock = -1;
    int dataSock = -1;
    unsigned id = 0;
    int state = ZafSt_Pending;
    uint8_t subsNo = 0;
    std::vector<tZafSubsEntry> subs;
    double lastSend = -999999;
    double period = 0;
    int periodTicks = 0;
    int useAppTime = 0;
    int autoUpdate = 1;
    int backlog = 0;
    int dataPortTold = 0;
    int incompatible = 0;
    int dataMsgSize = 0;
    tZafQueue queue;
    uint32_t dataSeq = 0;
    uint16_t version = 0;
    uint32_t chanMask = 0;
    uint32_t appMsgCounter = 0;
    tZafTimeout timeout;
    double sendDeadline = -1; // ms: the deadline of the send timer that fired last, or is armed
    int msgForPoll = 0;
    int appMsgWaiting = 0;
    uint16_t bigId = 0;
    uint32_t bigLimit = 0;
    tZafCmdReadBuf bigBuf;
    tZafCmdReadBuf cmdBuf;
    tZafCmdReadBuf *cur = nullptr;
    tZafTcpBuf wbuf;
    uint32_t peerAddr = 0;               // network order, from the accepted connection
    std::shared_ptr<ZafSharedPack> pack; // with every client of the same subscription layout
};

struct ZafServer {
    bool started = false;
    std::vector<std::unique_ptr<ZafClient>> Clients; // at most ZAF_MAX_CLIENTS
    int maxClients = 0;
    unsigned NextClientId = 1;
    int LastAdmClient = 0;
    int AnchorSock = -1;
    struct sockaddr_in AnchorAddr {};
    char AnchorHostname[256] = "";
    double AnchorCheckInterval = 50;
    double AnchorLastCheck = 0;
    std::array<uint8_t, ZAF_MSGBUF_SIZE> MsgBuf{};
    tZafDict *DataDict = nullptr;
    std::array<uint8_t, ZAF_MSGBUF_SIZE> DataDictMsg{};
    int DataDictMsgSize = 0; // 0: the dictionary could not be encoded; clients are turned away
    int UseZlib = 0;
    int ZWindowBits = 12;
    int ZMemLevel = 7;
    std::vector<uint64_t> ParkedValues;
    tZafServerInfo ServerInfo;
    double ServerInfoTime = 0;
    int InfoPid = 0;
    double MaxServerFreq = 1000;
    double FacT = 1000;
    uint32_t ServerAdmMask = 0;
    int maxServerBacklog = 0;
    uint8_t RestartId = 0;
    int IAmLittleEndian = 1;
    int ModeSlimPolling = 0;
    int ModePollMsgsOnly = 0;
    int ModeExplicitData = 0;
    int CmdSendBufSize = ZAF_MSGBUF_SIZE;
    int CmdSockSendSize = 0;
    int DataSockSendSize = 0;
    int TcpBufMaxWrite = -1;
    tZafPeerList AllowedPeers; // always holds the local host
    int HandshakeTimeoutMs = 10000;
    const void *LastAppMsgData = nullptr;
    int LastAppMsgLen = 0;
    int LastBigMsgSender = -1;
    uint32_t BrokerIP = 0x7F000001;
    int BrokerPort = ZAF_BROKER_PORT;
    int BrokerSock = -1;
    struct sockaddr_in BrokerName {};
    std::string BrokerPath;
    bool HaveBrokerPath = false;
    std::string BrokerDirs;
    bool HaveBrokerDirs = false;
    int BrokerStatus = -1;
    int CheckBrokerStart = 0;
    pid_t BrokerStartPid = -1; // first process of a broker started in the background, until reaped
    uint32_t SendRound = 0;    // counts the calls that may send data; values do not change within one


    int nClients() const { return int(Clients.size()); }
};

extern ZafServer zafs;

// The API lock for the operations that the public wrappers do not lock themselves.
struct ZafsLocked {
    ZafsLocked() { zafsMtLockFunc(); }
    ~ZafsLocked() { zafsMtUnlockFunc(); }
    ZafsLocked(const ZafsLocked &) = delete;
    ZafsLocked &operator=(const ZafsLocked &) = delete;
};

// How a directory list is read: the path separator put before a file name, where "$(name)" values
// come from (a name with a backslash is a registry value "key\\value" where the platform has a
// registry, else the item fails), and the tests a found file or directory must pass.
struct ZafListRules {
    char sep;
    const char *(*getEnv)(const char *name);
    int (*registry)(const char *key, const char *value, char *buf, int size); // none: no registry
    bool (*fileOk)(const char *path);
    bool (*dirOk)(const char *path);
    size_t maxName; // longest variable name an item may hold
};
int zafExpandListItem(const char *src, char *dst, int len, const ZafListRules &rules);
char *zafListPathFind(const char *list, const char *name, const char *fallback, const ZafListRules &rules);

// Making sure a broker of at least our version runs on this machine, one pass per server start-up;
// each platform has its own search and start. The outcome is BrokerStatus and BrokerPath; -1 when
// the start-up must fail.
struct ZafBrokerOps {
    int (*inWine)(void); // none: the platform has no such case
    int (*localBrokerRunning)(int port);
    int (*runningVersion)(void);           // of the broker on the local port; 0 silent, -1 not asked
    std::string (*locate)(void);           // the executable's path, empty when none was found
    int (*fileVersion)(const char *path);  // -1 cannot be opened, 0 no version
    void (*quit)(void);                    // asks the running broker to end, and waits for it
    int (*start)(const std::string &path); // sets BrokerStatus; -1 fails the start-up
};
int zafsBrokerHandle(const ZafBrokerOps &ops);
int zafsRunningBrokerVersion(void);
void zafsQuitRunningBroker(void);
// The Windows program's broker search ("zafbrokerd.exe" along its lists and the registry) and its
// start as a windowless process of its own.
const ZafBrokerOps &zafBrokerOpsWin(void);

// The server information record and the announced process id, filled when the server starts
// (its listening socket bound): the given process id, the host name from hostName (0 on success).
void zafsFillServerInfo(int pid, int (*hostName)(char *buf, int size));

// The Windows program's own forms, built everywhere and reached through the platform's call table
// (foundation/PlatformCalls.h) so that they are tested on Linux too.
// The server information of the Windows program: under Wine with the process id Linux gave us.
void initServerInfo(void);

// The thread that initialised the server and alone polls it; 0 while none runs.
void zafsSetPollThread(bool set);

// Which kinds a client may send on the command channel.
int zafsClientKindCheck(unsigned kind);

ZafClient *zafsClientById(int id);
int zafsClientIndex(const ZafClient *c);
// Removes a client from the table and frees it; logs the reason when one is given.
void zafsDeleteClient(ZafClient *c, const char *reason);
// Sends a disconnect message with the reason, then deletes the client.
void zafsDisconnectAndDelete(ZafClient *c, const char *reason);
void zafsRejectClient(ZafClient *c, const char *note);
// Writes a finished command message to a client; false when the client must be dropped.
bool zafsWriteMsg(ZafClient *c, const void *msg);

// Handlers of the subscription messages and data sending (ZafSubs.cpp): 0 or a negative code
// that makes the poll drop the client. *reason names a protocol violation.
int zafsHandleSubscribe(ZafClient *c, const uint8_t *msg, const char **reason);
int zafsHandleReady(ZafClient *c, const uint8_t *msg, const char **reason);
int zafsHandleRepeat(ZafClient *c, const uint8_t *msg, const char **reason);
int zafsHandleDictAccept(ZafClient *c, const uint8_t *msg, const char **reason);
int zafsSendData(ZafClient *c);
// Starts a send round: data packed during it may be shared by clients of the same layout.
void zafsNextSendRound(void);
int zafsDataDue(ZafClient *c, double t, int force);
void zafsApplyTiming(ZafClient *c);
void zafsResetSubscription(ZafClient *c);

// Reads on at a client's command connection (ZafAppMsg.cpp), taking big-message heads on the way:
// 2 a message is complete, 0 nothing more yet, -1 the client was dropped (read failure, bad length,
// big message refused).
int zafsReadClientMsg(ZafClient *c);
void zafsBackToCmdBuf(ZafClient *c);
void zafsForgetLastAppMsg(void);
// Null when an application message (kind 15) from a client is sound, else the reason to drop it.
const char *zafsAppMsgFault(const uint8_t *msg);

// Broker (ZafBroker.cpp)
int zafsBrokerSetup(void);
// Reaps the first process of a broker started in the background once it has ended; its port is
// bound then, so the announcement is sent again in case the first one came too early.
void zafsBrokerStartCheck(void);
void zafsSendAnnounce(void);

// Dictionary message of the server (ZafServerQuants.cpp)
int zafsBuildEmptyDictMsg(void);

// Allowed peers
void zafsSetAllowedPeers(const char *text);

// Unlocked forms of the locked public operations.
extern "C" {
int _ZafsPoll(double appTime);
int _ZafsWaitIO(int ms);
int _ZafsRestart(void);
int _ZafsSetInfo(const char *name, const char *description, const char *status);
int zafSetServerInfo(const char *name, const char *description, const char *status);
int _ZafsDisconnectClient(const char *reason, int id);
int _ZafsClientStatus(int id);
int _ZafsClientsUp(void);
int _ZafsNewData(double appTime);
int _ZafsSendDataVec(int id, double appTime);
int _ZafsSetQuantUpdate(int id, int on);
int _ZafsGetQuantUpdate(int id);
int _ZafsSendAppMsg(int channel, const void *data, int len);
int _ZafsSendAppMsgTo(int channel, const void *data, int len, int id);
int _ZafsGetAppMsgFrom(int *channel, void *data, int *len, int *id);
int _ZafsGetAppMsg(int *channel, void *data, int *len);
const void *_ZafsGetLastAppMsgBuf(int *len);
int _ZafsSetBigAppMsgSize(int id, int size);
int _ZafsGetBigAppMsgSize(int id);
int _ZafsGetBrokerStatus(const char **path);
void _ZafsSetBrokerDir(const char *dirs);
int _ZafsDictParkValues(void);
int _ZafsDict2File(FILE *file);
int _ZafsReady(void);
int _ZafsSetOption(int code, ...);
int _ZafsClientAllowed(int id);
}
