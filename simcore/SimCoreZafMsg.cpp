// SimCoreZafMsg.cpp — the core's side of the Zaf server: starting it at program start and
// evaluating every application message the user hook did not take. Messages that change the
// simulation, its parameters, files or the program itself are honoured only from allowed peers;
// every length and text of a message is checked before it is used.
#include "SimCorePriv.h"

#include "DStore.h"
#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SysUtils.h"
#include "Zaf.h"
#include "ZafLib.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Holds SimCore.StartNo of the start for which animWait last accepted a wait request. It stays 0
// until the first one, and simCore_AnmWaitSimNo hands it out.
unsigned anmWaitSimNo = 0;
std::set<std::string> unknownKindsSeen; // "<client>/<channel>/<kind>" of unknown messages logged
// Bound on unknownKindsSeen. The entry that fills the table is still logged, with a notice that
// logging ends there.
constexpr size_t kMaxKinds = 1024;
bool otrxWarned = false;
// The "Zaf.N" quantities of evalAdm share this one variable. It has static storage because its
// address is given to the server and has to outlast the call that defines them.
int zafDefDummy = 0;

constexpr int kMaxAdmDefs = 1000;  // quantities one "adm" message may add
constexpr int kMsgBufSize = 16392; // a received application message

// Reads four bytes, highest first, as a signed number: 00 00 01 02 gives 258 and FF FF FF FE gives
// -2. The bytes are taken as unsigned because a plain char of 0x80 or more could be sign-extended
// and spoil the higher bytes. The caller makes sure that four bytes are there.
int32_t be32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (int32_t)((uint32_t)u[0] << 24 | (uint32_t)u[1] << 16 | (uint32_t)u[2] << 8 | u[3]);
}

// Takes the bits in the byte order of be32 and copies them into a float, so 3F 80 00 00 gives 1.0.
// A memcpy is used since reading an integer through a float pointer is undefined in C++.
float beFloat(const char *p)
{
    uint32_t u = (uint32_t)be32(p);
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// The text at offset `at`, ended by a zero byte or by the end of the message.
std::string textAt(const char *msg, int len, int at)
{
    // An offset at or behind the end is legal and gives an empty text. textsAt relies on this when
    // it steps past the message.
    if (at >= len)
        return "";
    const char *start = msg + at;
    const void *nul = memchr(start, 0, (size_t)(len - at));
    size_t n = nul != nullptr ? (size_t)(static_cast<const char *>(nul) - start) : (size_t)(len - at);
    return std::string(start, n);
}

// Consecutive zero-terminated texts from `at`; missing ones are empty.
std::vector<std::string> textsAt(const char *msg, int len, int at, int count)
{
    std::vector<std::string> out;
    for (int k = 0; k < count; k++) {
        std::string t = textAt(msg, len, at);
        // Steps over the text and its zero byte. A text cut off by the message end leaves the
        // offset at len + 1, so the remaining ones come out empty: "ab", zero, "c" with count 3
        // gives "ab" at 0, "c" at 3 and "" at 5.
        at += (int)t.size() + 1;
        out.push_back(t);
    }
    return out;
}

// The printable start of a message, for log lines about it.
std::string printableName(const char *msg, int len)
{
    // Takes at most eight characters and stops at the first one outside 32 to 126. A message that
    // begins with a binary byte therefore gives an empty name, for which simCore_UnknownZafMsgFrom
    // falls back to hex.
    std::string s;
    for (int i = 0; i < len && i < 8; i++) {
        unsigned char c = (unsigned char)msg[i];
        if (c < 32 || c > 126)
            break;
        s += (char)c;
    }
    return s;
}

std::string unknownMsgHex(const char *msg, int n)
{
    std::string hex;
    for (int i = 0; i < n; i++) {
        // Room for a blank, two digits and the closing zero. The cast to unsigned char below keeps
        // a byte such as 0xFF at two digits.
        char b[4];
        snprintf(b, sizeof b, i == 0 ? "%02x" : " %02x", (unsigned char)msg[i]);
        hex += b;
    }
    return hex;
}

std::string unknownMsgText(int channel, const char *msg, int len)
{
    char text[128];
    snprintf(text, sizeof text, "Unknown ZAF msg %s ('%s'), len=%d, ch=%d",
             unknownMsgHex(msg, std::min(len, 8)).c_str(), printableName(msg, len).c_str(), len, channel);
    return text;
}

// Client numbers of 0 and below pass without asking the server. For the others just the answer 1
// counts as allowed, so any other return value means refusal.
bool allowed(int client)
{
    return client <= 0 || ZafsClientAllowed(client) == 1;
}

// Returns 0, which counts as handled: the message reaches neither the models nor the log of
// unknown messages.
int refuse(const char *msg, int len, int client)
{
    LogWarnF(EC_General, "ZAF msg '%s' from client %d refused: not an allowed peer", printableName(msg, len).c_str(),
             client);
    return 0;
}

// Messages that only read: answered to any peer.
bool readOnly(int channel, const char *msg, int len)
{
    if (channel == 2)
        return zafNameIs(msg, len, "ping") || zafNameIs(msg, len, "tping");
    if ((channel == 1 || channel == 5) && len >= 2)
        return zafGet16(msg) == 1000;
    return false;
}

int evalAdm(const char *msg, int len)
{
    // A positive count adds quantities, a negative one removes the newest. With nZafDefs at 2, a
    // count of 3 defines Zaf.2 to Zaf.4 and leaves 5; a count of -2 then removes Zaf.4 and Zaf.3.
    // The clamp also keeps the negation below from overflowing for the smallest 32-bit number.
    int count = std::clamp(be32(msg + 8), -kMaxAdmDefs, kMaxAdmDefs);
    char name[32];
    for (int k = 0; k < count; k++) {
        snprintf(name, sizeof name, "Zaf.%d", simCore.nZafDefs++);
        int r = ZafsDefInt(name, "-", 0, 0, &zafDefDummy);
        Log("Zaf: '%s' add (%d)\n", name, r);
    }
    // Does not run for a positive count, as -count is then negative. It stops early when nothing
    // is left, so the counter cannot fall below 0.
    for (int k = 0; k < -count && simCore.nZafDefs > 0; k++) {
        snprintf(name, sizeof name, "Zaf.%d", --simCore.nZafDefs);
        int r = ZafsUndef(name);
        Log("Zaf: '%s' remove (%d)\n", name, r);
    }
    (void)len;
    ZafsReady();
    return 0;
}

// Byte 8 holds the number of pools and byte 9 the number of texts per pool, where 0 is read as 1.
// Just the first text of a pool is its directory; the others are read to find where the next pool
// begins.
int evalDPools(const char *msg, int len)
{
    int nPools = (unsigned char)msg[8];
    int perPool = (unsigned char)msg[9];
    std::vector<std::string> pools;
    int at = 10;
    // The offset check ends the loop when the message holds fewer pools than it announces, so no
    // empty entries are added for those behind its end.
    for (int p = 0; p < nPools && at <= len; p++) {
        std::vector<std::string> t = textsAt(msg, len, at, perPool > 0 ? perPool : 1);
        for (const std::string &s : t)
            at += (int)s.size() + 1;
        std::string dir = t.empty() ? "" : t[0];
        // Only the first pool gets a default: the application directory, or "." if that is unset.
        // A later pool with an empty text stays empty.
        if (p == 0 && dir.empty())
            dir = SimCore.AppDir != nullptr && *SimCore.AppDir != '\0' ? SimCore.AppDir : ".";
        pools.push_back(dir);
    }
    bool dbg = simCore.LogFlags[SCLog_DataPools] != 0;
    if (dbg)
        Log("DataPools: Settings via 'dpools' message:\n");
    // Filled after pools is complete, because these pointers lead into its strings and a growing
    // vector could move them. The null pointer added last marks the end of the list.
    std::vector<const char *> list;
    for (const std::string &d : pools) {
        if (dbg)
            Log("DataPools: '%s'\n", d.c_str());
        list.push_back(d.c_str());
    }
    list.push_back(nullptr);
    InfoSetDataPools(list.data());
    return 0;
}

int evalSimStart(const char *msg, int len)
{
    if (SimCore.State != SCState_Idle) {
        LogWarnF(EC_General, "Cannot start simulation, must be in state 'Idle' (currently '%s')",
                 SimCore_State_Str(SimCore.State));
        return 0;
    }
    // The Idle state alone is not enough: work on a thread counts as pending until the main loop
    // has done its hand-over, even when its busy flag has already dropped.
    if (simCore_StartPending() || simCore_EndPending()) {
        LogWarnF(EC_General, "Cannot start simulation, pre/postprocessing still running");
        return 0;
    }
    int storing = (unsigned char)msg[8];
    int mode = (unsigned char)msg[9];
    int hist = be32(msg + 12);
    // Missing texts arrive as empty strings, so the indexes up to 5 are valid for any message
    // length. The text at index 4 is not used.
    std::vector<std::string> t = textsAt(msg, len, 16, 6);
    // Modes 0, 7 and 8 are runs without a snapshot, taking one, and using one. Modes 1, 5 and 6
    // select model check 1, 2 and 3, which store no results and drop the last text. An unknown
    // mode returns before any setting is changed.
    switch (mode) {
    case 0:
    case 7:
    case 8:
        AppStartInfo.Snapshot = mode == 7 ? SCSnapshot_Take : mode == 8 ? SCSnapshot_Use : SCSnapshot_Off;
        SimCore.StoreMode = (unsigned char)storing;
        break;
    case 1:
    case 5:
    case 6:
        AppStartInfo.ModelCheckMode = mode == 1 ? 1 : mode == 5 ? 2 : 3;
        SimCore.StoreMode = DStoreMode_Off;
        t[5].clear();
        break;
    default: LogErrF(EC_General, "Unknown mode flag %d in simstart message", mode); return 0;
    }
    SimCore.nVecsHist = hist > 0 ? hist : 0;
    SimStart(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[5].c_str());
    return 0;
}

int evalTAcc(const char *msg)
{
    unsigned d = zafGet16(msg + 8), n1 = zafGet16(msg + 10), n2 = zafGet16(msg + 12);
    if (d != 0) {
        SimCore.TAccel = (double)n1 / d;
        SimCore.TAccelIdle = (double)n2 / d;
    }
    // A numerator of 0 pauses a running simulation, and any other value resumes a paused one. If a
    // reconfiguration was asked for during the pause, the way back leads through the Start state
    // instead of straight to Simulate.
    if (SimCore.State == SCState_Simulate) {
        if (n1 == 0)
            SimCore_State_Set(SCState_Pause);
    } else if (SimCore.State == SCState_Pause) {
        if (n1 == 0)
            SimCore_State_Set(SCState_Pause);
        else
            SimCore_State_Set(SimCore.Reconfig ? SCState_Start : SCState_Simulate);
    }
    return 0;
}

int evalReconf(const char *msg, int len)
{
    bool running = SimCore.State == SCState_Simulate || SimCore.State == SCState_Pause;
    if (!running || (AppStartInfo.ModelCheckMode & 3) != 0) {
        LogWarnF(EC_General, "Reconfiguration only allowed during simulation");
        return 0;
    }
    if (SimCore.VhclClass == 0) {
        LogWarnF(EC_General, "Reconfiguration not supported for this vehicle class");
        return 0;
    }
    // The request and its arguments are stored before the state changes, so they are in place when
    // the start is made. In Pause the state is left alone: the request waits in Reconfig until
    // evalTAcc resumes the run.
    SimCore.Reconfig = 1;
    SimCore.ReconfigArg[0] = beFloat(msg + 8);
    SimCore.ReconfigArg[1] = beFloat(msg + 12);
    simCore_SetStr(&SimCore.ReconfigVhcl, textAt(msg, len, 16).c_str());
    if (SimCore.State == SCState_Simulate)
        SimCore_State_Set(SCState_Start);
    return 0;
}

int evalLog(const char *msg, int len)
{
    // Texts end at their zero byte, at the end of the message, or after 2031 bytes of message.
    int limit = len < 2031 ? len : 2031;
    char kind = msg[3];
    // The plain form carries its text from byte 8. A message with no text there logs nothing but
    // still counts as handled.
    if (kind == '\0' || kind == ' ') {
        if (len > 8)
            Log("%s", textAt(msg, limit, 8).c_str());
        return 0;
    }
    bool warn = strncmp(msg + 3, "Wrn", 3) == 0, err = strncmp(msg + 3, "Err", 3) == 0;
    if ((!warn && !err) || len < 12)
        return -1;
    int ec = be32(msg + 8);
    // Classes outside 0 to 63 are reported and not passed on to the log functions. The message
    // counts as handled, so the models are not asked about it.
    if (ec < 0 || ec > 63) {
        LogWarnF(EC_General, "ZAF msg 'Log': invalid error class %d", ec);
        return 0;
    }
    // An 'F' behind "Wrn" or "Err" means that a text follows at byte 12; otherwise the class alone
    // is logged. The text is passed as an argument to "%s", so a percent sign sent by a client is
    // not taken as a format.
    if (len > 6 && msg[6] == 'F') {
        std::string text = textAt(msg, limit, 12);
        if (warn)
            LogWarnF(ec, "%s", text.c_str());
        else
            LogErrF(ec, "%s", text.c_str());
    } else if (warn) {
        LogWarn(ec);
    } else {
        LogErr(ec);
    }
    return 0;
}

// The text is used as a format and must hold exactly one %s, which becomes "quick " or nothing
// depending on byte 8.
int evalShutDown(const char *msg, const char *text)
{
    int quick = msg[8] != 0;
    LogSpecialH(LogKind_Info, 0, "SHUTDOWN", text, quick ? "quick " : "");
    SimCore_Initiate_Shutdown(quick, nullptr, nullptr, nullptr, nullptr);
    return 0;
}

int evalRestart(const char *msg, int len)
{
    int quick = msg[8] != 0;
    int count = (unsigned char)msg[10];
    std::vector<std::string> t = textsAt(msg, len, 11, count);
    // The pointers lead into the strings of t, which must stay unchanged until SimCore_Restart has
    // been called. If the message holds fewer texts than byte 10 announces, the missing arguments
    // are empty strings, not null; the null pointer stands only at the end.
    std::vector<char *> argv;
    for (std::string &s : t)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    SimCore_Restart(quick, argv.data());
    return 0;
}

int evalDebug(const char *msg, int len)
{
    std::string sub = textAt(msg, len, 8);
    if (sub == "dumpdict") {
        DDictInfoPrint();
        return 0;
    }
    if (sub == "tstop") {
        std::string v = textAt(msg, len, 16);
        char *end = nullptr;
        double t = strtod(v.c_str(), &end);
        // Rejects a text that does not begin with a number, as well as infinity and NaN.
        // Characters behind the number are ignored, so "12.5s" sets 12.5. The -1 passes the
        // message on to the models.
        if (end == v.c_str() || !std::isfinite(t))
            return -1;
        simCore.TStop = t;
        return 0;
    }
    return -1;
}

int evalPing(const char *msg, int len, int client)
{
    std::vector<char> reply(msg, msg + len);
    // Turns "ping" into "pong" in a copy. The rest of the message goes back unchanged, so a client
    // can recognise its own data.
    reply[1] = 'o';
    ZafsSendAppMsgTo(2, reply.data(), len, client);
    return 0;
}

int evalTPing(const char *msg, int client)
{
    char reply[16];
    memcpy(reply, msg, 16);
    reply[2] = 'o';
    double clientUs;
    memcpy(&clientUs, msg + 8, 8);
    // The reply carries the difference of the two clocks in whole microseconds: at a time of 5.0 s
    // here, a client stamp of 4999000 gives 1000. The stamp is copied in the machine's own byte
    // order, unlike the fields read with be32. The caller has checked for exactly 16 bytes.
    double diff = std::floor(SysGetTime() * 1000000.0 - clientUs);
    memcpy(reply + 8, &diff, 8);
    ZafsSendAppMsgTo(2, reply, 16, client);
    return 0;
}

// Returns 0 or more when the message is dealt with and -1 when it is left to the models. The
// length checks stand before the handlers because those read at fixed offsets: evalAdm needs four
// bytes at 8, hence 12, and evalTAcc two bytes at 12, hence 14. A message too short for its
// handler runs on through the remaining tests.
int evalChannel2(char *msg, int len, int client)
{
    if (len >= 9 && msg[0] == 'i' && msg[1] == 'f' && InfoUtils_ZafMsg_Eval(msg, len) == 0)
        return 0;
    if (len >= 12 && zafNameIs(msg, 8, "adm"))
        return evalAdm(msg, len);
    if (zafNameIs(msg, len, "rsi") || zafNameIs(msg, len, "rsi_sl")) {
        bool withLog = zafNameIs(msg, len, "rsi");
        simCore_ZafSend_si(client);
        if (withLog)
            simCore_ZafSend_slog(client);
        simCore_ZafSend_sci(client);
        _GuiCmd_SetGuiClient(client);
        return 0;
    }
    if (len >= 10 && zafNameIs(msg, len, "dpools"))
        return evalDPools(msg, len);
    if (len >= 16 && zafStartsWith(msg, len, "simstart"))
        return evalSimStart(msg, len);
    if (zafNameIs(msg, len, "Stop")) {
        simCore.StopByUser = 1;
        SimCore_Initiate_Stop(len > 8 ? msg[8] != 0 : 0);
        return 0;
    }
    if (len >= 14 && zafNameIs(msg, len, "tacc"))
        return evalTAcc(msg);
    if (len >= 17 && zafNameIs(msg, len, "reconf"))
        return evalReconf(msg, len);
    if (len >= 16 && zafNameIs(msg, len, "dsstart"))
        return simCore_DStore_MsgStart(be32(msg + 8), be32(msg + 12));
    if (len >= 9 && zafNameIs(msg, len, "dsstop"))
        return simCore_DStore_MsgStop(msg[8]);
    if (len >= 9 && zafNameIs(msg, len, "dspath")) {
        // The path is handed over as a C string, so the last byte is made its end. This writes
        // into the caller's buffer, which is why msg is not const here.
        msg[len - 1] = '\0';
        SimCore_SetOutPathFormat(msg + 8);
        return 0;
    }
    // Accepted silently during the emergency loop; at other times it is left to the models.
    if (zafStartsWith(msg, len, "adtf"))
        return simCore.InEmergencyLoop ? 0 : -1;
    if (len >= 12 && zafStartsWith(msg, len, "DVAwr")) {
        DVA_HandleWriteRequestFrom(msg, len, client);
        return 0;
    }
    if (zafStartsWith(msg, len, "DVArd")) {
        DVA_HandleReadRequestFrom(msg, len, client);
        return 0;
    }
    if (len >= 4 && zafStartsWith(msg, len, "Log"))
        return evalLog(msg, len);
    if (len >= 8 && zafNameIs(msg, len, "qaudit"))
        return simCore_QuantAudit_EvalMsg(msg, len, client);
    if (len >= 7 && zafNameIs(msg, len, "guicmd")) {
        _GuiCmd_ForwardCommand(msg, len, client);
        return 0;
    }
    if (len >= 7 && zafNameIs(msg, len, "guires")) {
        _GuiCmd_ForwardResult(msg, len, client);
        return 0;
    }
    if (len >= 10 && zafNameIs(msg, len, "quit"))
        return evalShutDown(msg, "Velmotra %sshutdown initiated\n");
    if (len >= 11 && zafNameIs(msg, len, "restart"))
        return evalRestart(msg, len);
    if (zafStartsWith(msg, len, "vx reboot")) {
        LogSpecialH(LogKind_Info, 0, "SHUTDOWN", "Velmotra shutdown and system reboot initiated\n");
        SimCore_Initiate_Shutdown(0, nullptr, nullptr, nullptr, nullptr);
        return 0;
    }
    if (len >= 10 && zafNameIs(msg, len, "reboot"))
        return evalShutDown(msg, "Velmotra %sshutdown and system reboot initiated\n");
    if (len >= 10 && zafNameIs(msg, len, "halt"))
        return evalShutDown(msg, "Velmotra %sshutdown and system halt initiated\n");
    if (len >= 9 && zafNameIs(msg, len, "debug"))
        return evalDebug(msg, len);
    if (zafNameIs(msg, len, "ping"))
        return evalPing(msg, len, client);
    if (len == 16 && zafNameIs(msg, len, "tping"))
        return evalTPing(msg, client);
    if (zafStartsWith(msg, len, "OTRx")) {
        if (!otrxWarned)
            LogWarnF(EC_General, "No Ostrant support in Velmotra/Office");
        otrxWarned = true;
        return 0;
    }
    return -1;
}

void animRequest(int client)
{
    unsigned s = SimCore.State;
    // During these states the stored animation messages are not sent; the client just gets the
    // command for a stopped simulation. Otherwise they go out between SuppressAnim and
    // GeoComplete, and the running or stopped state follows last.
    bool starting = s == SCState_Start || s == SCState_StartWait || s == SCState_StartWaitAnim;
    if (SimCore.TestRunName != nullptr && *SimCore.TestRunName != '\0' && !starting) {
        SimCore_Anim_SendCmd(SCAnimCmd_SuppressAnim, client);
        SimCore_Anim_SendTestRunInfo(client);
        SimCore_Anim_SendMsgs(client);
        SimCore_Anim_SendCmd(SCAnimCmd_GeoComplete, client);
    }
    SimCore_Anim_SendCmd(s == SCState_Simulate ? SCAnimCmd_SimStarted : SCAnimCmd_SimStopped, client);
}

void animWait(const char *msg, int len, int client)
{
    unsigned s = SimCore.State;
    // The range test relies on the order of the state constants: the states from Start to StartSim
    // must stay next to each other, with no unrelated state between them.
    if (len < 6 || s < SCState_Start || s > SCState_StartSim)
        return;
    unsigned cmd = zafGet16(msg + 2);
    // The duration comes in tenths of a second: 25 means 2.5 s.
    double duration = zafGet16(msg + 4) / 10.0;
    anmWaitSimNo = SimCore.StartNo;
    if (simCore.LogFlags[SCLog_AnmWait])
        Log("AnmWait: SyncAtStart who=%2d cmd=%c duration=%4gs simno=%u\n", client, cmd == 0 ? 'r' : 'w', duration,
            SimCore.StartNo);
    // Before the start work's hand-over the duration is kept as this start's animation wait: the
    // hand-over sets the deadline from it, so a request that comes meanwhile is not lost. Later
    // the deadline alone counts, and the next start keeps its default wait.
    bool handedOver = s != SCState_Start && s != SCState_StartWait;
    // A client without a registered sensor cannot move the deadline. Its request is still noted in
    // anmWaitSimNo and still triggers the send at the end.
    bool unassigned = SimCore_Sensors_GetStateByZafId(client) == SCSensor_Unused;
    if (cmd == 0 && !unassigned) {
        SimCore_Sensors_SetStateByZafId(client, SCSensor_Ready);
        SimCore.AnimWaitUntil = SimCore_Wait_MarkAsReady(client);
        if (!handedOver)
            SimCore.AnimWait = duration;
    } else if (cmd == 1 && !unassigned) {
        // A busy client can only extend the wait: at time 100 a duration of 5 gives 105, which
        // counts if the deadline was earlier. A ready client, in the branch above, sets the
        // deadline to what SimCore_Wait_MarkAsReady returns.
        double until = SimCore.TimeWC + duration;
        SimCore_Wait_MarkAsBusy(client, until);
        if (until > SimCore.AnimWaitUntil) {
            SimCore.AnimWaitUntil = until;
            if (!handedOver)
                SimCore.AnimWait = duration;
        }
    }
    SimCore_ZafMsg_ForceSend();
}

void syncRequest(const char *msg, int len)
{
    if (len < 16)
        return;
    float timeout;
    double runUntil;
    memcpy(&timeout, msg + 4, 4);
    memcpy(&runUntil, msg + 8, 8);
    // Both values are checked before either is stored, so a message with an infinity or NaN leaves
    // the earlier timeout and target in force.
    if (!std::isfinite(timeout) || !std::isfinite(runUntil))
        return;
    SimCore.SyncTimeout = timeout;
    SimCore.SyncTarget = runUntil;
    if (simCore.LogFlags[SCLog_SyncVDS])
        Log("SyncVDS: Msg, Time=%g, RunUntil=%g, Timeout=%g\n", SimCore.Time, runUntil, (double)timeout);
    if (SimCore.State == SCState_Simulate)
        SimCore_SyncVDS_Restart();
    else
        SimCore.SyncState = 0;
}

int evalChannel1(const char *msg, int len, int client)
{
    if (len < 2)
        return -1;
    switch (zafGet16(msg)) {
    case 1000: animRequest(client); return 0;
    case 1001: animWait(msg, len, client); return 0;
    case 1002: syncRequest(msg, len); return 0;
    case 1003: {
        if (len < 4)
            return 0;
        std::string name = textAt(msg, len, 3);
        // The second text begins behind the zero byte of the name: for "cam" at byte 3 that is 3 +
        // 3 + 1 = 7. If the name runs to the end of the message, the second text is empty.
        int dataAt = 3 + (int)name.size() + 1;
        SimCore_Sensors_Register(name.c_str(), (unsigned char)msg[2], textAt(msg, len, dataAt).c_str(), client);
        return 0;
    }
    default: return -1;
    }
}

// Where the Zaf server looks for the broker daemon to start (after ZAFBROKER and ZAFBROKERDIR):
// beside the program first, the daemon of the same build, then in the product's bin directory,
// which VQ_HOME may place where no daemon is.
std::string brokerDirs()
{
    std::string dirs;
    char exe[4096];
    if (PathOfExecutable(exe, sizeof exe) == 0) {
        const char *slash = std::strrchr(exe, '/');
        // A program directly below the root adds no directory of its own. When the program already
        // lies in the product's bin directory, the comparison below keeps that from being listed
        // twice.
        if (slash != nullptr && slash != exe)
            dirs.assign(exe, size_t(slash - exe));
    }
    const std::string productBin = std::string(SimCore.ProductDir != nullptr ? SimCore.ProductDir : "") + "/bin";
    if (productBin != dirs)
        dirs += (dirs.empty() ? "" : ":") + productBin;
    return dirs;
}

} // namespace

extern "C" {

int SimCore_Zafs_Init_First(int maxClients, int option1, int option2)
{
    // The logger comes first so that messages of the following calls reach the log, and the broker
    // directories are set before ZafsInit. A result of -1 means that the server could not be
    // initialised, -2 that it has no broker daemon.
    ZafSetLogger(simCore_ZafLogLine);
    ZafsMultiThreaded();
    unknownKindsSeen.clear(); // client ids start again with the server
    ZafsSetOption(ZafOpt_BrokerDir, brokerDirs().c_str(), 0);
    int rc = ZafsInit(maxClients, option1, (uint32_t)option2, 1000.0);
    if (rc != 0) {
        LogErrF(EC_General, "ZAF: Init failed. %s (%d)", ZafStrError(rc), rc);
        return -1;
    }
    ZafsSetInfo("Velmotra", "Velmotra Application", "Initialization is running ...");
    const char *path = nullptr;
    if (ZafsGetBrokerStatus(&path) < 0) {
        LogErrF(EC_General, "ZAF: Couldn't start broker daemon (%s)", path != nullptr ? path : "not found");
        return -2;
    }
    return 0;
}

void simCore_ZafLogLine(const char *format, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    size_t n = strlen(text);
    // A line feed is added where the text has none, which includes a text cut at 1023 characters.
    // The finished text is logged as an argument, so percent signs in it are not interpreted
    // again.
    Log(n > 0 && text[n - 1] == '\n' ? "%s" : "%s\n", text);
}

unsigned simCore_AnmWaitSimNo(void)
{
    return anmWaitSimNo;
}

int SimCore_ZafMsg_Eval(int channel, char *msg, int len, int client)
{
    if (msg == nullptr || len <= 0)
        return -1;
    // Stands before the channel switch and before the models' hook, so a refused message gets to
    // neither of them.
    if (!allowed(client) && !readOnly(channel, msg, len))
        return refuse(msg, len, client);
    int rc = -1;
    switch (channel) {
    case 1: rc = evalChannel1(msg, len, client); break;
    case 2: rc = evalChannel2(msg, len, client); break;
    case 5:
        if (len >= 2 && zafGet16(msg) == 1000) {
            if (SimCore.TestRunName != nullptr && *SimCore.TestRunName != '\0')
                SimCore_Instr_SendMsgs(client);
            rc = 0;
        }
        break;
    // Messages with these two prefixes are only acknowledged with 1, which keeps them from the
    // models and from the log of unknown messages.
    case 6: rc = len >= 4 && (memcmp(msg, "CCPx", 4) == 0 || memcmp(msg, "XCPx", 4) == 0) ? 1 : -1; break;
    default: break;
    }
    // The models' messages (ignition, vehicle operator, maneuvers, sensor programs), after the
    // same check of the peer.
    return rc >= 0 ? rc : simCore_App()->ModelMsgEval(channel, msg, len, client);
}

// The way of each message, whether new or served after a hand-over: deferral, user hook, core and
// models, then the log of unknown ones. The first stage that takes it ends the way. Deferral comes
// first so that a user hook does not see a message before its turn, and it also reports a message
// dropped for lack of room as taken.
void simCore_EvalZafMsg(int channel, char *msg, int len, int client)
{
    if (simCore_DeferMsg(channel, msg, len, client))
        return; // served after the hand-over of the start or end work
    if (simCore_App()->UserMsgEval(channel, msg, len, client) >= 0)
        return;
    if (SimCore_ZafMsg_Eval(channel, msg, len, client) >= 0)
        return;
    simCore_UnknownZafMsgFrom(client, channel, msg, len);
}

void ProcessZafMessages(void)
{
    // One buffer serves all messages, so its content is valid only until the next one is fetched.
    // simCore_DeferMsg therefore copies what has to wait, and handlers may change the bytes in
    // place.
    static std::vector<char> buf(kMsgBufSize);
    int channel = 0, len = 0, client = 0;
    while (ZafsGetAppMsgFrom(&channel, buf.data(), &len, &client) != 0)
        simCore_EvalZafMsg(channel, buf.data(), len, client);
}

void SimCore_UnknownZafMsgWarn(int channel, const char *msg, int len)
{
    // Logs at each call, without the once-per-kind limit of simCore_UnknownZafMsgFrom.
    Log("%s\n", unknownMsgText(channel, msg, len).c_str());
}

void simCore_UnknownZafMsgFrom(int client, int channel, const char *msg, int len)
{
    // Once per client and kind (its name, or its first two bytes), in a bounded table: a client that
    // keeps sending what nobody understands fills neither the log nor the memory.
    std::set<std::string> &seen = unknownKindsSeen;
    std::string kind = printableName(msg, len);
    if (kind.empty())
        kind = unknownMsgHex(msg, std::min(len, 2));
    // Client 3 sending "foo" on channel 2 gives "3/2/foo". The same text from another client or on
    // another channel is a new entry and gets its own line.
    std::string key = std::to_string(client) + "/" + std::to_string(channel) + "/" + kind;
    // The size is tested first, so a full table takes no more entries. The 1024th entry is still
    // inserted and logged, and the size test in the log call then adds the closing notice.
    if (seen.size() >= kMaxKinds || !seen.insert(key).second)
        return;
    Log("%s from client %d%s\n", unknownMsgText(channel, msg, len).c_str(), client,
        seen.size() == kMaxKinds ? "; further unknown messages are not logged" : " (once per client and kind)");
}

void SimCore_ZafLogMsg(int channel, const char *msg, int len)
{
    Log("ZafMsg: Ch=%d, len=%d", channel, len);
    std::string line;
    for (int i = 0; i < len; i++) {
        char b[8];
        snprintf(b, sizeof b, " %02x", (unsigned char)msg[i]);
        line += b;
        // Sets a wider gap after each tenth byte, but not behind the last: 10 bytes give no gap,
        // 11 give one.
        if (i % 10 == 9 && i + 1 < len)
            line += "  ";
    }
    Log("%s\n", line.c_str());
}

} // extern "C"
