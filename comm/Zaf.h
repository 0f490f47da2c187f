// Zaf.h — public interface of the Zaf communication library: the server through which front ends,
// test automation and sensor programs read quantities and exchange messages with the simulation,
// plus the shared vocabulary (message kinds, error codes, client states, tag lists) of the protocol.
#pragma once
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Shared vocabulary ------------------------------------------------------------------------

#define ZAF_PROTOCOL_VERSION 126 // major * 100 + minor
#define ZAF_LIB_VERSION_TEXT "1.30"
#define ZAF_LIB_NUMVERSION 13000 // major * 10000 + minor * 100 + patch level
#define ZAF_LIB_ARCH "linux64"
#define ZAF_LIB_IDENT "ZAF linux64 1.30 2017-05-29"
#define ZAF_HDR_SIZE 16
#define ZAF_MSGBUF_SIZE 130000     // largest command-channel message except big ones
#define ZAF_APPMSG_MAXDATA 16384   // data bytes of one application message
#define ZAF_BIGMSG_MAXSIZE 1048576 // largest big message a client may be granted
#define ZAF_MAX_CLIENTS 16         // size of the client table
#define ZAF_BROKER_PORT 12345

enum tZafMsgKind {
    ZafMsg_Void = 0,
    ZafMsg_Announce = 1,
    ZafMsg_BrokerQuery = 2,
    ZafMsg_BrokerReply = 3,
    ZafMsg_Connect = 4,
    ZafMsg_Accept = 5,
    ZafMsg_Reject = 6,
    ZafMsg_Disconnect = 7,
    ZafMsg_Subscribe = 8,
    ZafMsg_Confirm = 9,
    ZafMsg_Ready = 10,
    ZafMsg_Data = 11,
    ZafMsg_Repeat = 12,
    ZafMsg_Restart = 13,
    ZafMsg_Override = 14,
    ZafMsg_AppDef = 15,
    ZafMsg_Denounce = 16,
    ZafMsg_DictDelta = 17,
    ZafMsg_DictAccept = 18,
    ZafMsg_BrokerCmd = 19,
    ZafMsg_BrokerReply2 = 20,
    ZafMsg_BrokerSvc = 21,
    ZafMsg_RemexIdent = 22,
    ZafMsg_RemexAccept = 23,
    ZafMsg_RemexReject = 24,
    ZafMsg_RemexOpen = 25,
    ZafMsg_RemexClose = 26,
    ZafMsg_RemexStatus = 27,
    ZafMsg_RemexKill = 28,
    ZafMsg_Accept2 = 29,
    ZafMsg_DictDelta2 = 30,
    ZafMsg_BigConfig = 31,
    ZafMsg_Big = 32,
    ZafMsg_Skipped = 33
};

enum tZafError {
    ZafErr_None = 0,
    ZafErr_System = -1,
    ZafErr_IllServerId = -2,
    ZafErr_IllServerIdx = -3,
    ZafErr_Internal = -4,
    ZafErr_Unreachable = -5,
    ZafErr_AlreadyInit = -6,
    ZafErr_DictNotClosed = -7,
    ZafErr_DictClosed = -8,
    ZafErr_DataDef = -9,
    ZafErr_DictOverflow = -10,
    ZafErr_NoSuchQuant = -11,
    ZafErr_AccessMode = -12,
    ZafErr_ServerDown = -13,
    ZafErr_MaskMismatch = -14,
    ZafErr_TooManyConns = -15,
    ZafErr_DictChanged = -16,
    ZafErr_Timeout = -17,
    ZafErr_NoBroker = -18,
    ZafErr_NoRexec = -19,
    ZafErr_Refused = -20,
    ZafErr_InvalidParam = -21,
    ZafErr_ClientTooOld = -22,
    ZafErr_BrokerTooOld = -23,
    ZafErr_ExecFailed = -24,
    ZafErr_NoMem = -25,
    ZafErr_Zlib = -26,
    ZafErr_IllClientIdx = -27,
    ZafErr_ServerTooOld = -28
};

enum tZafClientState {
    ZafSt_Down = 16,
    ZafSt_DownError = 17,
    ZafSt_DownTimedOut = 18,
    ZafSt_DownRejected = 19,
    ZafSt_DownDisconnected = 20,
    ZafSt_Pending = 32,
    ZafSt_Up = 64,
    ZafSt_Unsubscribed = 65,
    ZafSt_Subscribing = 66,
    ZafSt_Ready = 67,
    ZafSt_DictChange = 68
};
#define ZAF_STATE_UP 0x40

const char *zafStrMsg(unsigned kind);
const char *ZafStrError(int code);
const char *ZafStrStatus(int state);

// Tag lists: entries "name=value\0", ended by "$=$\0". Each add returns the bytes written (NUL
// included); a null dst only counts.
int zafTagAddStop(char *dst);
int zafTagAddString(char *dst, const char *name, const char *value);
int zafTagAddLong(char *dst, const char *name, int value);
int zafTagAddULong(char *dst, const char *name, unsigned value);
int zafTagAddDouble(char *dst, const char *name, double value);
int zafTagCmp(const char *entry, const char *name);
const char *zafTagValue(const char *entry);

void zaf_swap2(void *dst, const void *src);
void zaf_swap4(void *dst, const void *src);
void zaf_swap8(void *dst, const void *src);

// ---- Logging and debug ------------------------------------------------------------------------

typedef void (*tZafLogFunc)(const char *format, ...);
extern tZafLogFunc zafLogger; // every line starts with "ZAF: "
extern uint32_t ZafDebug;     // debug mask, 0 = silent
extern uint32_t ZafDebugAppMsgSendMask;
extern uint32_t ZafDebugAppMsgRecvMask;

enum tZafDebugCategory {
    ZafDbg_General = 0x1,
    ZafDbg_Traffic = 0x2,
    ZafDbg_Connect = 0x4,
    ZafDbg_Init = 0x8,
    ZafDbg_Shutdown = 0x10,
    ZafDbg_ServerList = 0x20,
    ZafDbg_ClientList = 0x20,
    ZafDbg_Broker = 0x40,
    ZafDbg_Subscribe = 0x80,
    ZafDbg_Data = 0x100,
    ZafDbg_AppMsg = 0x200,
    ZafDbg_Block = 0x400,
    ZafDbg_Dict = 0x800,
    ZafDbg_CmdTraffic = 0x1000,
    ZafDbg_BigMsg = 0x2000
};

void ZafLogNothing(const char *format, ...);
void ZafLogToScreen(const char *format, ...);
void ZafSetLogger(tZafLogFunc func);
uint32_t ZafSetDebug(uint32_t mask);
uint32_t ZafSetDebugStr(const char *text);
uint32_t *ZafGetDebugPtr(void);

// ---- Time -------------------------------------------------------------------------------------

double ZafGetTime_ms(void);
double ZafGetTime_s(void);
void ZafSleep_ms(int ms);

// ---- Quantity dictionary ----------------------------------------------------------------------

typedef double (*tZafGetFunc)(const void *var);
typedef void (*tZafSetFunc)(void *var, double value);

typedef struct tZafTypeInfo {
    unsigned Size;
    const char *Name;
    unsigned ApiType;     // type code given to users of ZafsGetVar
    unsigned DecodedType; // type a client stores after decoding the dictionary
    tZafGetFunc Get;
    tZafSetFunc Set;
} tZafTypeInfo;
extern const tZafTypeInfo ZafTypeTable[10]; // indexed by user type 0..9

enum tZafUserType {
    ZafType_Double = 0,
    ZafType_Float = 1,
    ZafType_Int = 2,
    ZafType_UInt = 3,
    ZafType_Short = 4,
    ZafType_UShort = 5,
    ZafType_Char = 6,
    ZafType_UChar = 7,
    ZafType_LLong = 8,
    ZafType_ULLong = 9
};
enum tZafEntryState { ZafEntry_Stable = 0, ZafEntry_New = 1, ZafEntry_Deleted = 2, ZafEntry_Modified = 3 };

typedef struct tZafDictEntry {
    const char *Name;
    const char *Unit;
    unsigned ApiType;
    unsigned Attr; // one byte used: 0x10 "W", 0x01 "M", 0x20 "D"
    unsigned nStates;
    int FirstState;
    void *Var;
    unsigned UserType;
    unsigned TransportType;
    unsigned FloatTransport; // 1: a double variable travels as float
    int State;               // tZafEntryState
    unsigned StateBeforeDel;
    int Index;
    int Generation;
    struct tZafDictEntry *Published;
} tZafDictEntry;

extern int zafRelaxedRedefs;

int ZafsDefDouble(const char *name, const char *unit, unsigned attr, double *var);
int ZafsDefDouble4(const char *name, const char *unit, unsigned attr, double *var);
int ZafsDefFloat(const char *name, const char *unit, unsigned attr, float *var);
int ZafsDefLLong(const char *name, const char *unit, int states, unsigned attr, long long *var);
int ZafsDefULLong(const char *name, const char *unit, int states, unsigned attr, unsigned long long *var);
int ZafsDefLong(const char *name, const char *unit, int states, unsigned attr, long *var);
int ZafsDefULong(const char *name, const char *unit, int states, unsigned attr, unsigned long *var);
int ZafsDefInt(const char *name, const char *unit, int states, unsigned attr, int *var);
int ZafsDefUInt(const char *name, const char *unit, int states, unsigned attr, unsigned *var);
int ZafsDefShort(const char *name, const char *unit, int states, unsigned attr, short *var);
int ZafsDefUShort(const char *name, const char *unit, int states, unsigned attr, unsigned short *var);
int ZafsDefChar(const char *name, const char *unit, int states, unsigned attr, signed char *var);
int ZafsDefUChar(const char *name, const char *unit, int states, unsigned attr, unsigned char *var);
int ZafsUndef(const char *name);

const tZafDictEntry *ZafsQuantLookup(const char *name);
void *ZafsGetVar(const char *name, unsigned *apiType, tZafGetFunc *reader, tZafSetFunc *writer);
int ZafsGetQuantCount(void);
const tZafDictEntry *ZafsGetQuantInfo(int i);
int ZafsGetDictId(void);
void ZafsPurge(void);
int ZafsDictParkValues(void);
int ZafsDict2File(FILE *file);
int ZafGetTypeInfo(unsigned userType, tZafGetFunc *reader, tZafSetFunc *writer, unsigned *size);
int ZafsReady(void);

// ---- Server -----------------------------------------------------------------------------------

int ZafsInit(int maxClients, int maxBacklog, uint32_t admMask, double maxFreq);
int ZafsInitWin(int maxClients, int maxBacklog, uint32_t admMask, double maxFreq);
void ZafsExit(void);
void ZafsExitWin(void);
int ZafsPoll(double appTime);
int ZafsWaitIO(int ms);
int ZafsRestart(void);
int ZafsSetInfo(const char *name, const char *description, const char *status);
int ZafsDisconnectClient(const char *reason, int id);
int ZafsDisconnect(const char *reason);
int ZafsClientStatus(int id);
// Clients past the connection handshake (pending connections do not count).
int ZafsClientsUp(void);
int ZafsClientUp(int id);
int ZafsClientReady(int id);

// Allowed peers: whether a client (by id), or an IPv4 address in network order, may talk to the
// server. 1 allowed, 0 not; -27 for an unknown client id.
int ZafsClientAllowed(int id);
int ZafsPeerAllowed(uint32_t ipv4NetOrder);

// Subscriptions and data
int ZafsNewData(double appTime);
int ZafsSendDataVec(int id, double appTime);
int ZafsSetQuantUpdate(int id, int on);
int ZafsGetQuantUpdate(int id);

// Application messages and big messages
int ZafsSendAppMsg(int channel, const void *data, int len);
int ZafsSendAppMsgTo(int channel, const void *data, int len, int id);
int ZafsGetAppMsgFrom(int *channel, void *data, int *len, int *id);
int ZafsGetAppMsg(int *channel, void *data, int *len);
const void *ZafsGetLastAppMsgBuf(int *len);
int ZafsSetBigAppMsgSize(int id, int size);
int ZafsGetBigAppMsgSize(int id);

// Broker
int ZafsGetBrokerStatus(const char **path);
void ZafsSetBrokerDir(const char *dirs);

// Options: pairs of a negative code and its value, ended by a code of 0 or more.
enum tZafOption {
    ZafOpt_BrokerDir = -1,
    ZafOpt_ExplicitData = -2,
    ZafOpt_None = -3,
    ZafOpt_AllowedPeers = -4,
    ZafOpt_CheckInterval = -5,
    ZafOpt_TcpMaxWrite = -11,
    ZafOpt_DataSockSize = -12,
    ZafOpt_CmdSockSize = -13,
    ZafOpt_RelaxedRedefs = -21,
    ZafOpt_CmdSendBufSize = -22,
    ZafOpt_ZWindowBits = -23,
    ZafOpt_ZMemLevel = -24,
    ZafOpt_PollMsgsOnly = -26,
    ZafOpt_HandshakeTimeout = -30, // ms a connection may take to complete its connect message
    ZafOpt_CheckBrokerStart = -4096,
    ZafOpt_SlimPolling = -4097,
    ZafOpt_DebugMask = -4098
};
int ZafsSetOption(int code, ...);
int ZafsGetSizeInfo(int selector);

// Locking for hosts that call the server from several threads.
typedef void (*tZafsMtFunc)(void);
extern tZafsMtFunc zafsMtLockFunc;
extern tZafsMtFunc zafsMtUnlockFunc;
extern tZafsMtFunc zafsMtCleanupFunc;
void ZafsMultiThreaded(void);
// The server is polled by the thread that initialised it: messages arrive there and nowhere else.
// Debug and test builds abort with a message when another thread polls.
int ZafsPollThreadIsCaller(void); // 1 when the calling thread may poll (or no server runs)

#ifdef __cplusplus
}
#endif
