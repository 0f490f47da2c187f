// The broker path: address and port from the environment, directory-list search and expansion,
// idents in executables, starting our zafbrokerd stand-in (only from a regular executable file),
// replacing an older broker, announcements to a broker on another address, and the stand-in
// daemon's own limits: allowed hosts, bounded registry, loopback binding and "-quit".
#include "ZafBrokerCore.h"
#include "ZafTestEnv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace zaftest;

namespace {
struct EnvGuard {
    std::vector<std::pair<std::string, std::string>> saved;
    std::vector<std::string> unset;
    void set(const char *name, const char *value)
    {
        if (const char *old = std::getenv(name))
            saved.emplace_back(name, old);
        else
            unset.emplace_back(name);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard()
    {
        for (auto &[n, v] : saved)
            setenv(n.c_str(), v.c_str(), 1);
        for (auto &n : unset)
            unsetenv(n.c_str());
    }
};

std::string tempDir()
{
    char tmpl[] = "/tmp/zafbrokerXXXXXX";
    return mkdtemp(tmpl);
}

void writeFile(const std::string &path, const std::string &content, mode_t mode)
{
    std::ofstream(path, std::ios::binary) << content;
    chmod(path.c_str(), mode);
}

int udpOn(uint32_t ipHost, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ipHost);
    a.sin_port = htons(port);
    int inUse = 0;
    return zafCreateUdpSocket(&a, nullptr, &inUse, 0);
}

// Reads datagrams for up to ms and returns the first one of the kind.
std::vector<uint8_t> receiveKind(int sock, unsigned kind, int ms)
{
    uint8_t buf[ZAF_BROKER_BUFSIZE];
    if (zafWaitForBrokerReply(sock, kind, ms, buf, sizeof buf) != 0)
        return {};
    return std::vector<uint8_t>(buf, buf + zafMsgLen(buf));
}
} // namespace

TEST(ZafBroker, AddressAndPortFromTheEnvironment)
{
    const uint16_t port = brokerPort();
    EXPECT_EQ(port, zafBrokerPort());
    EnvGuard env;
    env.set("ZAFBROKERPORT", "23456");
    EXPECT_EQ(port, zafBrokerPort()); // read once per process
    env.set("ZAFBROKERIP", "not an address");
    EXPECT_EQ(uint32_t(INADDR_LOOPBACK), zafBrokerIP());
    env.set("ZAFBROKERIP", "10.0.0.5");
    EXPECT_EQ(0x0A000005u, zafBrokerIP());
    const sockaddr_in a = zafBrokerAddr(0x0A000005u);
    EXPECT_EQ(htons(port), a.sin_port);
}

TEST(ZafBroker, DirectoryListsAndExpansion)
{
    EnvGuard env;
    env.set("ZAF_TEST_ROOT", "/opt/root");
    env.set("ZAF_TEST_UNSET", nullptr);
    char out[64];
    struct Case {
        const char *src;
        int rc;
        const char *expect;
    } cases[] = {
        {"$(ZAF_TEST_ROOT)/bin", 0, "/opt/root/bin"},
        {"C:$(ZAF_TEST_ROOT)", 0, "C:/opt/root"},
        {"/a:/b", 0, "/a"},
        {"$(ZAF_TEST_UNSET)/bin", -1, nullptr},
        {"$(ZAF_TEST_ROOT/bin", -1, nullptr},
        {"$(ZAF\\X)", -1, nullptr},
        {"", -1, nullptr},
        {"/a/very/long/path/that/does/not/fit/into/the/sixty/four/bytes/of/out", -1, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.rc, _zaf_ust_expand_path(c.src, out, sizeof out)) << c.src;
        if (c.expect) {
            EXPECT_STREQ(c.expect, out);
        }
    }
    // Names of up to 254 characters expand; a longer one fails although its variable is set.
    const std::string longest(254, 'V'), tooLong(255, 'V');
    env.set(longest.c_str(), "/v");
    env.set(tooLong.c_str(), "/v");
    EXPECT_EQ(0, _zaf_ust_expand_path(("$(" + longest + ")").c_str(), out, sizeof out));
    EXPECT_STREQ("/v", out);
    EXPECT_EQ(-1, _zaf_ust_expand_path(("$(" + tooLong + ")").c_str(), out, sizeof out));

    // An unset variable skips its element; "!" takes an element without checks.
    char *p = _zaf_ust_pathfind("$(ZAF_TEST_UNSET)/bin:!/no/such/dir", "zafbrokerd", nullptr);
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ("/no/such/dir/zafbrokerd", p);
    std::free(p);
    const std::string dir = tempDir();
    writeFile(dir + "/tool", "x", 0644);
    p = _zaf_ust_pathfind(("/no/such:;" + dir).c_str(), "tool", nullptr);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(dir + "/tool", p);
    std::free(p);
    p = _zaf_ust_pathfind("/no/such", "tool", "fallback");
    EXPECT_STREQ("fallback", p);
    std::free(p);
    p = _zaf_ust_pathfind(("/no/such:" + dir).c_str(), nullptr, nullptr);
    EXPECT_EQ(dir, p);
    std::free(p);
    EXPECT_EQ(nullptr, _zaf_ust_pathfind("/no/such", "tool", nullptr));
    unlink((dir + "/tool").c_str());
    rmdir(dir.c_str());
}

TEST(ZafBroker, IdentsInExecutables)
{
    EXPECT_EQ(13000, zafIdentNumVersion("ZAF linux64 1.30 2017-05-29"));
    EXPECT_EQ(12802, zafIdentNumVersion("ZAF linux64 1.28.2 x"));
    EXPECT_EQ(0, zafIdentNumVersion("ZAF linux64"));

    const std::string dir = tempDir();
    const std::string file = dir + "/prog";
    writeFile(file, std::string("junk((@@)ZAF linux64 9.99\0", 26) + std::string("(@@)ZAF linux64 1.28.2\0", 23), 0755);
    FILE *f = std::fopen(file.c_str(), "rb");
    char buf[64];
    // "((@@)" does not count: the second "(" restarts the match without being tested again.
    ASSERT_LT(0, _zaf_ust_read_libident(f, buf, sizeof buf));
    EXPECT_STREQ("ZAF linux64 1.28.2", buf);
    EXPECT_EQ(0, _zaf_ust_read_libident(f, buf, sizeof buf));
    std::fclose(f);
    EXPECT_EQ(12802, zafFileNumVersion(file.c_str()));
    EXPECT_EQ(-1, zafFileNumVersion((dir + "/missing").c_str()));
    EXPECT_EQ(ZAF_LIB_NUMVERSION, zafFileNumVersion(ZAFBROKERD_PATH));
    unlink(file.c_str());
    rmdir(dir.c_str());
}

TEST(ZafBroker, StartsOurDaemonWhichListsTheServer)
{
    brokerPort();
    EnvGuard env;
    env.set("ZAFBROKER", ZAFBROKERD_PATH);
    ASSERT_FALSE(zafLocalBrokerRunning(brokerPort()));
    ZafsSetOption(ZafOpt_CheckBrokerStart, 1, 0);
    ASSERT_EQ(0, ZafsInit(10, 0, 0xFFFFFFFFu, 1000));
    const char *path = nullptr;
    EXPECT_EQ(1, ZafsGetBrokerStatus(&path));
    EXPECT_STREQ(ZAFBROKERD_PATH, path);
    EXPECT_TRUE(zafLocalBrokerRunning(brokerPort()));

    double v = 3;
    ZafsDefDouble("B.v", "", 0, &v);
    ZafsReady();
    ZafsSetInfo("Velmotra", nullptr, "Idle");
    const auto list = queryBroker(brokerPort(), 2000);
    const uint16_t port = ntohs(zafs.AnchorAddr.sin_port);
    bool found = false;
    for (const auto &e : list) {
        if (e.port == port) {
            found = true;
            EXPECT_EQ("Velmotra", e.app);
            EXPECT_EQ("Idle", e.status);
            EXPECT_EQ("126", e.tags.at("VER"));
        }
    }
    EXPECT_TRUE(found);

    int inUse = 0;
    const int s = zafCreateUdpSocket(nullptr, nullptr, &inUse, 0);
    const sockaddr_in broker = zafBrokerAddr(INADDR_LOOPBACK);
    uint8_t buf[ZAF_BROKER_BUFSIZE];
    tZafBrokerIdent ident;
    EXPECT_EQ(3, zafIdentifyBroker(s, &broker, 1000, buf, &ident));
    EXPECT_EQ(unsigned(ZAF_LIB_NUMVERSION), ident.NumVer);
    EXPECT_EQ("zafbrokerd", ident.Prog);
    EXPECT_EQ(ZAF_LIB_NUMVERSION, zafGetBrokerNumVer(s, &broker, 1000, buf));

    ZafsExit(); // the denounce removes the server from the list
    usleep(20000);
    for (const auto &e : queryBroker(brokerPort(), 1000))
        EXPECT_NE(port, e.port);
    ASSERT_EQ(0, zafStopBroker(s, &broker));
    for (int i = 0; i < 100 && zafLocalBrokerRunning(brokerPort()); ++i)
        usleep(10000);
    EXPECT_FALSE(zafLocalBrokerRunning(brokerPort()));
    close(s);
    ZafsSetOption(ZafOpt_CheckBrokerStart, 0, 0);
}

// Started without the start check, the broker holds up no start: its first process is reaped by
// the polls, and the server, announced again then, is listed even when its first announcement
// came before the broker listened.
TEST(ZafBroker, BrokerStartedInTheBackgroundListsTheServerAfterThePolls)
{
    brokerPort();
    EnvGuard env;
    env.set("ZAFBROKER", ZAFBROKERD_PATH);
    ASSERT_FALSE(zafLocalBrokerRunning(brokerPort()));
    ASSERT_EQ(0, ZafsInit(10, 0, 0xFFFFFFFFu, 1000));
    EXPECT_EQ(1, ZafsGetBrokerStatus(nullptr));
    for (int i = 0; i < 2000 && zafs.BrokerStartPid >= 0; ++i) {
        ZafsPoll(0);
        usleep(1000);
    }
    EXPECT_EQ(-1, zafs.BrokerStartPid); // reaped: no zombie left behind
    const uint16_t port = ntohs(zafs.AnchorAddr.sin_port);
    bool found = false;
    for (const auto &e : queryBroker(brokerPort(), 2000))
        found = found || e.port == port;
    EXPECT_TRUE(found);

    ZafsExit();
    int inUse = 0;
    const int s = zafCreateUdpSocket(nullptr, nullptr, &inUse, 0);
    const sockaddr_in broker = zafBrokerAddr(INADDR_LOOPBACK);
    ASSERT_EQ(0, zafStopBroker(s, &broker));
    for (int i = 0; i < 100 && zafLocalBrokerRunning(brokerPort()); ++i)
        usleep(10000);
    EXPECT_FALSE(zafLocalBrokerRunning(brokerPort()));
    close(s);
}

TEST(ZafBroker, StartsOnlyRegularExecutableFiles)
{
    brokerPort();
    const std::string dir = tempDir();
    const std::string marker = dir + "/ran";
    const std::string script = "#!/bin/sh\ntouch " + marker + "\n";
    writeFile(dir + "/zafbrokerd", script, 0644); // readable, not executable
    EnvGuard env;
    env.set("ZAFBROKER", ("; touch " + marker).c_str());
    env.set("ZAFBROKERDIR", ("!" + dir).c_str());
    env.set("KVTHOME", dir.c_str());
    env.set("PATH", ("/no/such:" + dir).c_str());
    ASSERT_EQ(0, ZafsInit(10, 0, 0xFFFFFFFFu, 1000));
    const char *path = nullptr;
    EXPECT_EQ(-1, ZafsGetBrokerStatus(&path));
    EXPECT_EQ(nullptr, path);
    ZafsExit();
    usleep(20000);
    EXPECT_NE(0, access(marker.c_str(), F_OK));
    unlink((dir + "/zafbrokerd").c_str());
    rmdir(dir.c_str());
}

// A started broker is waited for until it answers, but not for ever when it never does.
TEST(ZafBroker, StartedBrokerThatNeverAnswersIsNotWaitedForForever)
{
    brokerPort();
    const std::string dir = tempDir();
    writeFile(dir + "/zafbrokerd", "#!/bin/sh\nexit 0\n", 0755);
    EnvGuard env;
    env.set("ZAFBROKER", (dir + "/zafbrokerd").c_str());
    ASSERT_EQ(0, ZafsInit(10, 0, 0xFFFFFFFFu, 1000));
    EXPECT_EQ(1, ZafsGetBrokerStatus(nullptr));
    ZafsExit();
    unlink((dir + "/zafbrokerd").c_str());
    rmdir(dir.c_str());
}

TEST(ZafBroker, RunningBrokerOfOurVersionStays)
{
    ServerFixture server;
    const char *path = nullptr;
    EXPECT_EQ(0, ZafsGetBrokerStatus(&path));
    EXPECT_EQ(nullptr, path);
}

TEST(ZafBroker, SilentOlderBrokerIsToldToQuitAndReplaced)
{
    const int silent = udpOn(INADDR_LOOPBACK, brokerPort()); // holds the port, never answers
    ASSERT_GE(silent, 0);
    EnvGuard env;
    env.set("ZAFBROKER", ZAFBROKERD_PATH);
    ZafsSetOption(ZafOpt_CheckBrokerStart, 1, 0);
    ASSERT_EQ(0, ZafsInit(10, 0, 0xFFFFFFFFu, 1000));
    // Our daemon could not bind the port the silent one keeps, so it reported failure.
    const char *path = nullptr;
    EXPECT_EQ(-1, ZafsGetBrokerStatus(&path));
    EXPECT_STREQ(ZAFBROKERD_PATH, path);
    // First the version query that went unanswered, then the request to quit.
    std::vector<uint8_t> ask = receiveKind(silent, ZafMsg_BrokerCmd, 100);
    ASSERT_FALSE(ask.empty());
    EXPECT_EQ("CMD=SENDZAFNUMVER", std::string(reinterpret_cast<const char *>(ask.data() + 20)));
    std::vector<uint8_t> quit = receiveKind(silent, ZafMsg_BrokerCmd, 100);
    ASSERT_FALSE(quit.empty());
    EXPECT_EQ("CMD=QUIT", std::string(reinterpret_cast<const char *>(quit.data() + 20)));
    ZafsExit();
    ZafsSetOption(ZafOpt_CheckBrokerStart, 0, 0);
    close(silent);
}

TEST(ZafBroker, RemoteBrokerGetsAnnouncementsMarkedRemote)
{
    const int remote = udpOn(0x7F000002, brokerPort()); // 127.0.0.2 stands for another host
    ASSERT_GE(remote, 0);
    EnvGuard env;
    env.set("ZAFBROKERIP", "127.0.0.2");
    ASSERT_EQ(0, ZafsInit(10, 0, 0xFFFFFFFFu, 1000));
    EXPECT_EQ(0, ZafsGetBrokerStatus(nullptr));
    std::vector<uint8_t> ann = receiveKind(remote, ZafMsg_Announce, 1000);
    ASSERT_GE(ann.size(), 56u);
    EXPECT_EQ(100, zafGet16(ann.data() + 16));
    EXPECT_EQ(ntohs(zafs.AnchorAddr.sin_port), zafGet16(ann.data() + 32));
    EXPECT_EQ(10, zafGet16(ann.data() + 26));
    tZafServerInfo info;
    const int end = zafMsg2Announce(&info, ann.data() + 20, int(ann.size()) - 20, 0);
    ASSERT_GT(end, 0);
    EXPECT_STREQ("Default", info.App);
    EXPECT_STREQ("No description available", info.Status);
    std::string tags;
    const char *pos = reinterpret_cast<const char *>(ann.data()) + 20 + end;
    while (const char *t = zafTagNext(&pos, reinterpret_cast<const char *>(ann.data() + ann.size())))
        tags += std::string(t) + ";";
    EXPECT_NE(std::string::npos, tags.find("RUNSREMOTE=1;"));
    EXPECT_NE(std::string::npos, tags.find("MAXFREQ=1000;"));
    EXPECT_EQ(-1, zafMsg2Announce(&info, ann.data() + 20, 40, 0)); // cut inside the texts

    ZafsExit();
    ZafsExit(); // a second exit only denounces again
    EXPECT_FALSE(receiveKind(remote, ZafMsg_Denounce, 500).empty());
    EXPECT_FALSE(receiveKind(remote, ZafMsg_Denounce, 500).empty());
    close(remote);
}

namespace {
sockaddr_in hostAddr(const char *ip, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a.sin_addr);
    a.sin_port = htons(port);
    return a;
}

// An announcement of a server listening on tcpPort, its status text padded to statusLen.
std::vector<uint8_t> announcement(uint16_t tcpPort, size_t statusLen = 4)
{
    tZafServerInfo info;
    info.Port = tcpPort;
    std::strcpy(info.App, "Velmotra");
    std::vector<uint8_t> m(20 + 36 + 1024 + statusLen + 64, 0);
    int len = 20 + zafAnnounce2Msg(m.data() + 20, &info);
    std::string status(statusLen, 's');
    std::memcpy(m.data() + len - 1, status.c_str(), status.size() + 1); // replaces the empty status
    len += int(status.size());
    len += zafTagAddStop(reinterpret_cast<char *>(m.data() + len));
    zafPut16(m.data() + 16, 100);
    zafSetHeader(m.data(), ZafMsg_Announce, uint32_t(len));
    m.resize(size_t(len));
    return m;
}

// Whether a UDP socket can be bound to that address and port (nobody holds it).
bool canBind(const char *ip, uint16_t port)
{
    sockaddr_in a = hostAddr(ip, port);
    int inUse = 0;
    const int s = zafCreateUdpSocket(&a, nullptr, &inUse, 0);
    if (s >= 0)
        close(s);
    return s >= 0;
}

// zafbrokerd in the foreground on its own port, with its environment; stopped by its id.
struct Daemon {
    pid_t pid = -1;
    Daemon(uint16_t port, const char *allow)
    {
        pid = fork();
        if (pid == 0) {
            setenv("ZAFBROKERPORT", std::to_string(port).c_str(), 1);
            if (allow)
                setenv("ZAFALLOW", allow, 1);
            else
                unsetenv("ZAFALLOW");
            execl(ZAFBROKERD_PATH, "zafbrokerd", "-f", static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~Daemon()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

int runQuit(uint16_t port)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("ZAFBROKERPORT", std::to_string(port).c_str(), 1);
        execl(ZAFBROKERD_PATH, "zafbrokerd", "-quit", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

// Hosts the broker was not told about get nothing; what it keeps is bounded per host, in total
// and in the size of one announcement.
TEST(ZafBroker, DaemonServesAllowedHostsWithinBoundedRoom)
{
    const int sock = zafCreateUdpSocket(nullptr, nullptr, nullptr, 0);
    ASSERT_GE(sock, 0);
    ZafBrokerCore core;
    const std::vector<uint8_t> one = announcement(4000);
    core.handle(sock, one.data(), int(one.size()), hostAddr("10.1.2.3", 5000));
    EXPECT_EQ(0u, core.serverCount());
    zafResolvePeers(nullptr, "10.1.2.3", &core.allowed);
    core.handle(sock, one.data(), int(one.size()), hostAddr("10.1.2.3", 5000));
    EXPECT_EQ(1u, core.serverCount());

    core.maxServers = 40;
    for (uint16_t port = 1; port <= 50; ++port) {
        const std::vector<uint8_t> m = announcement(port);
        core.handle(sock, m.data(), int(m.size()), hostAddr("127.0.0.1", 5000));
    }
    EXPECT_EQ(1u + core.maxPerSource, core.serverCount());
    for (uint16_t port = 1; port <= 50; ++port) {
        const std::vector<uint8_t> m = announcement(port);
        core.handle(sock, m.data(), int(m.size()), hostAddr("127.0.0.2", 5000));
    }
    EXPECT_EQ(core.maxServers, core.serverCount());
    // A known server may still refresh itself; an oversized announcement is not kept.
    const std::vector<uint8_t> again = announcement(1, 255);
    core.handle(sock, again.data(), int(again.size()), hostAddr("127.0.0.1", 5000));
    EXPECT_EQ(core.maxServers, core.serverCount());

    ZafBrokerCore fresh;
    const std::vector<uint8_t> longest = announcement(7, 255), huge = announcement(8, 60000);
    EXPECT_LE(longest.size() - 20, fresh.maxBody);
    fresh.handle(sock, huge.data(), int(huge.size()), hostAddr("127.0.0.1", 5000));
    EXPECT_EQ(0u, fresh.serverCount());
    fresh.handle(sock, longest.data(), int(longest.size()), hostAddr("127.0.0.1", 5000));
    EXPECT_EQ(1u, fresh.serverCount());
    close(sock);
}

// A daemon that a program run by an earlier test left on the process's own broker port gives way
// to a later test's broker thread, which could not bind there when the tests ran in one process.
TEST(ZafBroker, ADaemonLeftOnTheProcesssPortGivesWayToATestsBroker)
{
    const uint16_t port = brokerPort();
    if (!ownBrokerPort())
        GTEST_SKIP() << "ZAFBROKERPORT names the broker port: its broker is not this process's";
    ASSERT_FALSE(zafLocalBrokerRunning(port));
    Daemon left(port, nullptr);
    bool bound = false;
    for (int i = 0; i < 200 && !(bound = zafLocalBrokerRunning(port)); ++i)
        usleep(10000);
    ASSERT_TRUE(bound);
    {
        ThreadBroker broker;
        EXPECT_TRUE(broker.running());
        int status = -1;
        pid_t ended = 0;
        for (int i = 0; i < 200 && (ended = waitpid(left.pid, &status, WNOHANG)) == 0; ++i)
            usleep(10000);
        ASSERT_EQ(left.pid, ended) << "the daemon still runs";
        left.pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the daemon ended when asked";
        EXPECT_TRUE(zafLocalBrokerRunning(port)) << "the thread's broker holds the port";
    }
    EXPECT_FALSE(zafLocalBrokerRunning(port));
}

// The daemon listens on the loopback interface unless other hosts are allowed, and
// "zafbrokerd -quit" ends it.
TEST(ZafBroker, DaemonBindsLoopbackUnlessOtherHostsAreAllowedAndQuitsOnRequest)
{
    struct Case {
        const char *allow;
        bool everyInterface;
    };
    for (const Case &c : {Case{nullptr, false}, Case{"localhost", false}, Case{"10.1.2.3", true}, Case{"*", true}}) {
        SCOPED_TRACE(c.allow ? c.allow : "(none)");
        const uint16_t port = freePort(SOCK_DGRAM);
        Daemon daemon(port, c.allow);
        bool bound = false;
        for (int i = 0; i < 200 && !(bound = !canBind("127.0.0.1", port)); ++i)
            usleep(10000);
        ASSERT_TRUE(bound);
        EXPECT_EQ(c.everyInterface, !canBind("127.0.0.2", port));
        EXPECT_EQ(0, runQuit(port));
        EXPECT_TRUE(canBind("127.0.0.1", port));
    }
    EXPECT_EQ(1, runQuit(freePort(SOCK_DGRAM))); // nobody to ask
}
