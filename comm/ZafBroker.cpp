// ZafBroker.cpp — the broker path: announcements to the local broker daemon, broker commands and
// replies, the broker address from the environment, and making sure a broker of at least our
// version runs (found along directory lists, started without a shell).
#include "ZafServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

extern char **environ;

namespace {
constexpr int kPathMax = 1024;
constexpr int kBrokerStartMs = 1000; // longest wait for a started broker to answer

// The ")" that closes the "$(" group starting at p (nested groups included); the string's end when
// the group is not closed.
const char *groupClose(const char *p)
{
    int depth = 0;
    const char *q = p + 1;
    for (; *q; ++q) {
        if (*q == '(')
            ++depth;
        else if (*q == ')' && --depth == 0)
            break;
    }
    return q;
}

// End of one element of a directory list: the next ":" or ";" outside "$(...)" groups, after an
// optional drive letter.
const char *elementEnd(const char *p)
{
    if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':')
        p += 2;
    while (*p && *p != ':' && *p != ';') {
        if (p[0] == '$' && p[1] == '(') {
            const char *q = groupClose(p);
            p = *q ? q + 1 : q;
        } else {
            ++p;
        }
    }
    return p;
}

bool readableRegularFile(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, R_OK) == 0;
}

bool readableDirectory(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) && access(path, R_OK) == 0;
}

// Hands each element of a directory list to take(dir, unchecked) until it returns true: expanded,
// its "!" prefix taken off and reported; empty elements and those that do not expand are passed over.
template <class Take> void forEachListDir(const char *list, const ZafListRules &rules, Take take)
{
    const char *p = list ? list : "";
    while (*p) {
        if (*p == ':' || *p == ';') {
            ++p;
            continue;
        }
        const char *end = elementEnd(p);
        std::string element(p, size_t(end - p));
        p = end;
        const bool unchecked = !element.empty() && element[0] == '!';
        if (unchecked)
            element.erase(0, 1);
        char dir[kPathMax];
        if (element.empty() || zafExpandListItem(element.c_str(), dir, sizeof dir, rules) != 0)
            continue;
        if (take(std::string(dir), unchecked))
            return;
    }
}

const char *posixGetEnv(const char *name)
{
    return std::getenv(name);
}

const ZafListRules kPosixRules = {'/', posixGetEnv, nullptr, readableRegularFile, readableDirectory, 254};

// Searches a list like _zaf_ust_pathfind, but takes only regular executable files, "!" or not:
// what is found here gets executed.
std::string findExecutable(const char *list)
{
    std::string found;
    forEachListDir(list, kPosixRules, [&](const std::string &dir, bool) {
        const std::string path = dir + "/zafbrokerd";
        if (path.size() >= kPathMax || !zafIsExecutableFile(path.c_str()))
            return false;
        found = path;
        return true;
    });
    return found;
}

std::string locateBroker()
{
    if (const char *env = std::getenv("ZAFBROKER"); env && zafIsExecutableFile(env))
        return env;
    std::string found = findExecutable(std::getenv("ZAFBROKERDIR"));
    if (found.empty() && zafs.HaveBrokerDirs)
        found = findExecutable(zafs.BrokerDirs.c_str());
    if (found.empty())
        found = findExecutable("$(KVTHOME)/bin:/opt/kvt/bin:/usr/local/kvt/bin");
    if (found.empty())
        found = findExecutable(std::getenv("PATH"));
    return found;
}

// Waits until a just started broker answers a version query, at most ms: it usually answers
// within milliseconds, so a fixed pause of the whole time would only delay every start.
void waitForBroker(int ms)
{
    const double end = ZafGetTime_ms() + ms;
    for (double left = ms; left > 0; left = end - ZafGetTime_ms()) {
        const int r =
            zafGetBrokerNumVer(zafs.BrokerSock, &zafs.BrokerName, int(std::min(left, 20.0)) + 1, zafs.MsgBuf.data());
        if (r > 0)
            return;
        if (r < 0)
            ZafSleep_ms(5);
    }
}

// Starts the broker executable directly (no shell) with the single argument "zafbrokerd".
int startBroker(const std::string &path)
{
    std::vector<std::string> env;
    for (char **e = environ; e && *e; ++e)
        if (std::strncmp(*e, "ZAFBROKER=", 10) != 0)
            env.emplace_back(*e);
    env.push_back("ZAFBROKER=" + path);
    std::vector<char *> envp;
    for (auto &s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    char arg0[] = "zafbrokerd";
    char *argv[] = {arg0, nullptr};

    // posix_spawn, not fork: the program has its models' memory mapped by now, and a forked copy
    // would make every page the program writes until the child's exec a copy-on-write fault.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    if (zafs.BrokerSock >= 0)
        posix_spawn_file_actions_addclose(&actions, zafs.BrokerSock);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    zafs.BrokerStatus = -1;
    if (rc == EAGAIN || rc == ENOMEM)
        return -1; // as a failed fork: no process
    if (rc != 0)
        return 0; // as a child that could not exec: not started
    if (zafs.CheckBrokerStart) {
        int status = 0;
        pid_t w;
        while ((w = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (w < 0)
            return -1;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            waitForBroker(kBrokerStartMs);
            zafs.BrokerStatus = 1;
        }
    } else {
        // The daemon binds its port and detaches within milliseconds; nothing here waits for
        // that, so that no start of the program waits for its broker. The first process is reaped
        // by the polls, which then announce the server again.
        zafs.BrokerStartPid = pid;
        zafs.BrokerStatus = 1;
    }
    return 0;
}

int parseNumber(const char *text, unsigned *out)
{
    char *end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (end == text || errno)
        return 0;
    *out = unsigned(v);
    return 1;
}
} // namespace

int zafExpandListItem(const char *src, char *dst, int len, const ZafListRules &rules)
{
    if (!src || !*src || *src == ':' || *src == ';' || len <= 0)
        return -1;
    std::string out;
    const char *p = src;
    if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        out.append(p, 2);
        p += 2;
    }
    while (*p && *p != ':' && *p != ';') {
        if (p[0] == '$' && p[1] == '(') {
            const char *q = groupClose(p);
            if (!*q)
                return -1;
            const std::string name(p + 2, size_t(q - (p + 2)));
            const size_t slash = name.rfind('\\');
            if (slash != std::string::npos) {
                // A registry value: key and value name split at the last backslash.
                char value[kPathMax];
                if (rules.registry == nullptr || name.size() > 127 ||
                    rules.registry(name.substr(0, slash).c_str(), name.c_str() + slash + 1, value, sizeof value) != 0)
                    return -1;
                out += value;
            } else {
                // A longer name than the platform's limit is refused, set or not.
                const char *value = name.size() > rules.maxName ? nullptr : rules.getEnv(name.c_str());
                if (!value)
                    return -1;
                out += value;
            }
            p = q + 1;
        } else {
            out += *p++;
        }
    }
    if (out.empty() || int(out.size()) > len - 1)
        return -1;
    std::memcpy(dst, out.c_str(), out.size() + 1);
    return 0;
}

char *zafListPathFind(const char *list, const char *name, const char *fallback, const ZafListRules &rules)
{
    char *found = nullptr;
    forEachListDir(list, rules, [&](const std::string &dir, bool unchecked) {
        std::string full = dir;
        if (name) {
            full += rules.sep;
            full += name;
            if (full.size() + 1 > size_t(kPathMax))
                return false;
        }
        if (!unchecked && !(name ? rules.fileOk(full.c_str()) : rules.dirOk(full.c_str())))
            return false;
        found = strdup(full.c_str());
        return true;
    });
    if (found)
        return found;
    return fallback ? strdup(fallback) : nullptr;
}

bool zafIsExecutableFile(const char *path)
{
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, R_OK | X_OK) == 0;
}

int zafFileNumVersion(const char *path)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return -1;
    char ident[256];
    int version = 0;
    while (_zaf_ust_read_libident(f, ident, sizeof ident) > 0) {
        if (std::strncmp(ident, "ZAF ", 4) == 0) {
            version = zafIdentNumVersion(ident);
            break;
        }
    }
    std::fclose(f);
    return version;
}

int zafsBrokerHandle(const ZafBrokerOps &ops)
{
    zafs.BrokerStatus = -1;
    zafs.HaveBrokerPath = false;
    zafs.BrokerPath.clear();
    if ((ops.inWine != nullptr && ops.inWine()) || zafs.BrokerIP != INADDR_LOOPBACK) {
        zafs.BrokerStatus = 0;
    } else {
        bool older = false;
        int running = 0;
        if (ops.localBrokerRunning(zafs.BrokerPort)) {
            const int v = ops.runningVersion();
            if (v >= ZAF_LIB_NUMVERSION) {
                zafs.BrokerStatus = 0;
                goto note;
            }
            older = true;
            running = v;
        }
        {
            const std::string path = ops.locate();
            if (path.empty()) {
                zafs.BrokerStatus = -1;
                goto note;
            }
            zafs.BrokerPath = path;
            zafs.HaveBrokerPath = true;
            if (older) {
                if (ops.fileVersion(path.c_str()) <= running) {
                    zafs.BrokerStatus = 0;
                    goto note;
                }
                ops.quit();
            }
            if (ops.start(path) < 0)
                return -1;
        }
    }
note:
    if (zafs.BrokerStatus < 0 && zafs.HaveBrokerPath)
        ZAF_DBG(ZafDbg_Broker, "ZAF: Broker: Unable to start %s", zafs.BrokerPath.c_str());
    else if (zafs.BrokerStatus < 0)
        ZAF_DBG(ZafDbg_Broker, "ZAF: Broker: Unable to find executable zafbrokerd");
    else if (zafs.BrokerStatus == 1)
        ZAF_DBG(ZafDbg_Broker, "ZAF: Broker: Started %s", zafs.BrokerPath.c_str());
    else
        ZAF_DBG(ZafDbg_Broker, "ZAF: Broker: Not started, was already running");
    return 0;
}

int zafsRunningBrokerVersion(void)
{
    return zafGetBrokerNumVer(zafs.BrokerSock, &zafs.BrokerName, 500, zafs.MsgBuf.data());
}

void zafsQuitRunningBroker(void)
{
    zafStopBroker(zafs.BrokerSock, &zafs.BrokerName);
    ZafSleep_ms(500);
}

int zafsBrokerSetup(void)
{
    zafs.BrokerIP = zafBrokerIP();
    zafs.BrokerPort = zafBrokerPort();
    zafs.BrokerName = zafBrokerAddr(zafs.BrokerIP);
    int inUse = 0;
    zafs.BrokerSock = zafCreateUdpSocket(nullptr, nullptr, &inUse, 0);
    if (zafs.BrokerSock < 0)
        return -1;
#ifdef _WIN32
    return zafsBrokerHandle(zafBrokerOpsWin());
#else
    static const ZafBrokerOps posix = {nullptr,      zafLocalBrokerRunning, zafsRunningBrokerVersion,
                                       locateBroker, zafFileNumVersion,     zafsQuitRunningBroker,
                                       startBroker};
    return zafsBrokerHandle(posix);
#endif
}

void zafsBrokerStartCheck(void)
{
    if (zafs.BrokerStartPid < 0)
        return;
    int status = 0;
    const pid_t w = waitpid(zafs.BrokerStartPid, &status, WNOHANG);
    if (w == 0 || (w < 0 && errno == EINTR))
        return;
    zafs.BrokerStartPid = -1;
    if (w > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        if (zafs.started)
            zafsSendAnnounce();
    } else {
        ZAF_DBG(ZafDbg_Broker, "ZAF: Broker: Unable to start %s", zafs.BrokerPath.c_str());
    }
}

void zafsSendAnnounce(void)
{
    zafs.ServerInfo.nClients = uint16_t(zafs.nClients());
    uint8_t *m = zafs.MsgBuf.data();
    zafPut16(m + 16, 100);
    zafPut16(m + 18, 0);
    int pos = 20 + zafAnnounce2Msg(m + 20, &zafs.ServerInfo);
    char *t = reinterpret_cast<char *>(m + pos);
    t += zafTagAddLong(t, "PID", zafs.InfoPid);
    t += zafTagAddLong(t, "VER", ZAF_PROTOCOL_VERSION);
    t += zafTagAddDouble(t, "MAXFREQ", zafs.MaxServerFreq);
    if (zafs.BrokerIP != INADDR_LOOPBACK)
        t += zafTagAddLong(t, "RUNSREMOTE", 1);
    t += zafTagAddStop(t);
    zafSetHeader(m, ZafMsg_Announce, uint32_t(reinterpret_cast<uint8_t *>(t) - m));
    if (zafs.BrokerSock >= 0)
        zafSendUdpMsg(zafs.BrokerSock, &zafs.BrokerName, m);
    zafs.ServerInfoTime = zafTime;
}

extern "C" {

uint32_t zafBrokerIP(void)
{
    const char *env = std::getenv("ZAFBROKERIP");
    struct in_addr a {};
    if (env && inet_pton(AF_INET, env, &a) == 1)
        return ntohl(a.s_addr);
    return INADDR_LOOPBACK;
}

int zafBrokerPort(void)
{
    static const int port = [] {
        const char *env = std::getenv("ZAFBROKERPORT");
        unsigned v = 0;
        if (env && parseNumber(env, &v) && v > 0 && v < 65536)
            return int(v);
        return ZAF_BROKER_PORT;
    }();
    return port;
}

struct sockaddr_in zafBrokerAddr(uint32_t ip)
{
    struct sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(uint16_t(zafBrokerPort()));
    return a;
}

int zafCreateUdpSocket(const struct sockaddr_in *bindAddr, const struct sockaddr_in *connectAddr, int *inUse, int reuse)
{
    if (inUse)
        *inUse = 0;
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    if (reuse)
        zafSetIntSockOpt(s, SO_REUSEADDR, 1);
    struct sockaddr_in any {};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    const struct sockaddr_in *b = bindAddr ? bindAddr : &any;
    if (bind(s, reinterpret_cast<const sockaddr *>(b), sizeof *b) != 0) {
        if (inUse && errno == EADDRINUSE)
            *inUse = 1;
        close(s);
        return -1;
    }
    if (connectAddr && connect(s, reinterpret_cast<const sockaddr *>(connectAddr), sizeof *connectAddr) != 0) {
        close(s);
        return -1;
    }
    return s;
}

int zafSendUdpMsg(int sock, const struct sockaddr_in *addr, const void *msg)
{
    return zafWriteUdpMsg(sock, addr, msg) < 0 ? -1 : 0;
}

int zafSendBrokerCmd(int sock, const struct sockaddr_in *addr, const char *text, int len)
{
    if (len < 0 || len > 2000)
        return -1;
    uint8_t msg[2048];
    zafSetHeader(msg, ZafMsg_BrokerCmd, uint32_t(20 + len));
    zafPut16(msg + 16, 100);
    zafPut16(msg + 18, 0);
    std::memcpy(msg + 20, text, size_t(len));
    return zafSendUdpMsg(sock, addr, msg);
}

int zafSendShortBrokerCmd(int sock, const struct sockaddr_in *addr, const char *word)
{
    char text[256];
    int n = zafTagAddString(nullptr, "CMD", word);
    if (n + 4 > int(sizeof text))
        return -1;
    n = zafTagAddString(text, "CMD", word);
    n += zafTagAddStop(text + n);
    return zafSendBrokerCmd(sock, addr, text, n);
}

int zafStopBroker(int sock, const struct sockaddr_in *addr)
{
    return zafSendShortBrokerCmd(sock, addr, "QUIT");
}

int zafSendBrokerDenounce(int sock, const struct sockaddr_in *addr, uint8_t *buf, int port)
{
    zafSetHeader(buf, ZafMsg_Denounce, 20);
    zafPut16(buf + 16, 100);
    zafPut16(buf + 18, unsigned(port));
    return zafSendUdpMsg(sock, addr, buf);
}

int zafReadBrokerMsg(int sock, uint8_t *buf, int size)
{
    const int n = zafReadUdpMsg(sock, buf, size);
    if (n <= 0)
        return -1;
    if (n < ZAF_HDR_SIZE || uint32_t(n) != zafMsgLen(buf))
        return 1;
    return 0;
}

int zafWaitForBrokerReply(int sock, unsigned kind, int ms, uint8_t *buf, int size)
{
    const double start = ZafGetTime_ms();
    int remaining = ms;
    while (remaining > 0) {
        struct pollfd pfd {
            sock, POLLIN, 0
        };
        if (poll(&pfd, 1, remaining) > 0 && (pfd.revents & POLLIN)) {
            if (zafReadBrokerMsg(sock, buf, size) == 0 && zafMsgKind(buf) == kind)
                return 0;
        }
        remaining = ms - int(ZafGetTime_ms() - start);
    }
    return 1;
}

int zafMsg2Ident(const uint8_t *msg, tZafBrokerIdent *ident)
{
    *ident = tZafBrokerIdent{};
    const char *pos = reinterpret_cast<const char *>(msg) + 16;
    const char *end = reinterpret_cast<const char *>(msg) + zafMsgLen(msg);
    while (const char *tag = zafTagNext(&pos, end)) {
        const char *v = zafTagValue(tag);
        unsigned u = 0;
        if (zafTagCmp(tag, "ZAFNUMVER") == 0 && parseNumber(v, &u))
            ident->NumVer = u;
        else if (zafTagCmp(tag, "VER") == 0)
            ident->Ver = v;
        else if (zafTagCmp(tag, "ARCH") == 0)
            ident->Arch = v;
        else if (zafTagCmp(tag, "USER") == 0)
            ident->User = v;
        else if (zafTagCmp(tag, "PROG") == 0)
            ident->Prog = v;
        else if (zafTagCmp(tag, "START") == 0 && parseNumber(v, &u))
            ident->Start = u;
        else if (zafTagCmp(tag, "TIME") == 0 && parseNumber(v, &u))
            ident->Time = u;
        else if (zafTagCmp(tag, "PID") == 0 && parseNumber(v, &u))
            ident->Pid = u;
    }
    return 0;
}

int zafGetBrokerNumVer(int sock, const struct sockaddr_in *addr, int ms, uint8_t *buf)
{
    if (zafSendShortBrokerCmd(sock, addr, "SENDZAFNUMVER") < 0)
        return -1;
    if (zafWaitForBrokerReply(sock, ZafMsg_BrokerSvc, ms, buf, ZAF_BROKER_BUFSIZE) != 0)
        return 0;
    tZafBrokerIdent ident;
    zafMsg2Ident(buf, &ident);
    return int(ident.NumVer);
}

int zafIdentifyBroker(int sock, const struct sockaddr_in *addr, int ms, uint8_t *buf, tZafBrokerIdent *ident)
{
    if (zafSendShortBrokerCmd(sock, addr, "IDENTIFY") < 0)
        return -1;
    if (zafWaitForBrokerReply(sock, ZafMsg_BrokerSvc, ms, buf, ZAF_BROKER_BUFSIZE) == 0) {
        zafMsg2Ident(buf, ident);
        return 3;
    }
    if (zafSendShortBrokerCmd(sock, addr, "SENDZAFNUMVER") < 0)
        return -1;
    if (zafWaitForBrokerReply(sock, ZafMsg_BrokerSvc, ms, buf, ZAF_BROKER_BUFSIZE) == 0) {
        zafMsg2Ident(buf, ident);
        return 2;
    }
    zafSetupQueryMessage(buf, "", 0);
    if (zafSendUdpMsg(sock, addr, buf) < 0)
        return -1;
    if (zafWaitForBrokerReply(sock, ZafMsg_BrokerReply2, ms, buf, ZAF_BROKER_BUFSIZE) == 0)
        return 1;
    zafSetHeader(buf, ZafMsg_BrokerQuery, ZAF_HDR_SIZE);
    if (zafSendUdpMsg(sock, addr, buf) < 0)
        return -1;
    if (zafWaitForBrokerReply(sock, ZafMsg_BrokerReply, ms, buf, ZAF_BROKER_BUFSIZE) == 0)
        return 1;
    return 0;
}

int zafLocalBrokerRunning(int port)
{
    struct sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    int inUse = 0;
    const int s = zafCreateUdpSocket(&a, nullptr, &inUse, 0);
    if (s >= 0)
        close(s);
    return inUse;
}

int zafAnnounce2Msg(uint8_t *body, const tZafServerInfo *info)
{
    zafPut32(body, info->StartTime);
    zafPut16(body + 4, info->nClients);
    zafPut16(body + 6, info->maxClients);
    zafPut32(body + 8, 0);
    zafPut16(body + 12, info->Port);
    zafPut16(body + 14, 0);
    std::memset(body + 16, 0, 20);
    int pos = 36;
    for (const char *text : {info->User, info->Host, info->App, info->Desc, info->Status}) {
        const size_t n = std::strlen(text) + 1;
        std::memcpy(body + pos, text, n);
        pos += int(n);
    }
    return pos;
}

int zafMsg2Announce(tZafServerInfo *info, const uint8_t *body, int len, uint32_t addrNetOrder)
{
    if (len < 36)
        return -1;
    *info = tZafServerInfo{};
    info->StartTime = zafGet32(body);
    info->nClients = zafGet16(body + 4);
    info->maxClients = zafGet16(body + 6);
    info->Port = zafGet16(body + 12);
    info->Addr = addrNetOrder;
    int pos = 36;
    char *fields[] = {info->User, info->Host, info->App, info->Desc, info->Status};
    const size_t sizes[] = {sizeof info->User, sizeof info->Host, sizeof info->App, sizeof info->Desc,
                            sizeof info->Status};
    for (int f = 0; f < 5; ++f) {
        const void *nul = pos < len ? std::memchr(body + pos, 0, size_t(len - pos)) : nullptr;
        if (!nul)
            return -1;
        const size_t n = size_t(static_cast<const uint8_t *>(nul) - (body + pos));
        std::string text(reinterpret_cast<const char *>(body + pos), n);
        pos += int(n) + 1;
        if (f == 1) {
            const size_t slash = text.find('/');
            if (slash != std::string::npos) {
                char *local = zafGetLocalHostname();
                text = std::string(local ? local : "") + text.substr(slash);
                std::free(local);
            }
            const size_t hostEnd = std::min(text.find('/'), text.size());
            for (size_t i = 0; i < hostEnd; ++i)
                text[i] = char(std::tolower(static_cast<unsigned char>(text[i])));
        }
        const size_t keep = std::min(text.size(), sizes[f] - 1);
        std::memcpy(fields[f], text.data(), keep);
        fields[f][keep] = '\0';
    }
    return pos;
}

int zafSetupQueryMessage(uint8_t *buf, const char *hostSubsys, int isBroadcast)
{
    char *t = reinterpret_cast<char *>(buf + 16);
    t += zafTagAddLong(t, "VER", ZAF_PROTOCOL_VERSION);
    t += zafTagAddLong(t, "QUERYTYPE", 2);
    t += zafTagAddLong(t, "CANREMOTE", 1);
    t += zafTagAddLong(t, "ISBROADCAST", isBroadcast ? 1 : 0);
    if (hostSubsys)
        t += zafTagAddString(t, "HOSTSUBSYS", hostSubsys);
    t += zafTagAddStop(t);
    const uint32_t len = uint32_t(reinterpret_cast<uint8_t *>(t) - buf);
    zafSetHeader(buf, ZafMsg_BrokerQuery, len);
    return int(len);
}

int _zaf_ust_read_libident(FILE *file, char *buf, int len)
{
    static const char marker[] = "(@@)";
    int matched = 0, c;
    while (matched < 4 && (c = std::fgetc(file)) != EOF)
        matched = (c == marker[matched]) ? matched + 1 : 0;
    if (matched < 4 || len <= 0)
        return 0;
    int n = 0;
    while (n < len - 1 && (c = std::fgetc(file)) != EOF && c != 0)
        buf[n++] = char(c);
    buf[n] = '\0';
    return n;
}

int _zaf_ust_expand_path(const char *src, char *dst, int len)
{
    return zafExpandListItem(src, dst, len, kPosixRules);
}

char *_zaf_ust_pathfind(const char *list, const char *name, const char *fallback)
{
    return zafListPathFind(list, name, fallback, kPosixRules);
}

int zafIdentNumVersion(const char *ident)
{
    const char *p = ident;
    for (int word = 0; word < 2; ++word) {
        while (*p && *p != ' ')
            ++p;
        while (*p == ' ')
            ++p;
    }
    if (!*p)
        return 0;
    int version = 0, parts = 0;
    while (parts < 3 && std::isdigit(static_cast<unsigned char>(*p))) {
        int num = 0;
        while (std::isdigit(static_cast<unsigned char>(*p)) && num < 100000)
            num = num * 10 + (*p++ - '0');
        version = version * 100 + num;
        ++parts;
        if (*p != '.')
            break;
        ++p;
    }
    for (; parts < 3; ++parts)
        version *= 100;
    return version;
}

int _ZafsGetBrokerStatus(const char **path)
{
    if (path)
        *path = zafs.HaveBrokerPath ? zafs.BrokerPath.c_str() : nullptr;
    return zafs.BrokerStatus;
}

void _ZafsSetBrokerDir(const char *dirs)
{
    zafs.HaveBrokerDirs = dirs != nullptr;
    zafs.BrokerDirs = dirs ? dirs : "";
}

} // extern "C"
