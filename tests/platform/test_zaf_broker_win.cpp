// The Windows program's broker start: the decision shared with Linux (Wine and a remote broker,
// a running broker's version against the executable's), the search of "zafbrokerd.exe" along its
// sources with environment and registry names, and the start as a windowless process.
#include "FakePlatform.h"
#include "VqTestScratch.h"
#include "ZafServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The broker on the local port, as the test wants it.
struct LocalBroker {
    bool running = false;
    int version = 0;
    int quits = 0;
};
LocalBroker broker;
std::string debugLog;

void captureLog(const char *format, ...)
{
    char line[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    debugLog += std::string(line) + "\n";
}

class BrokerWin : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = vqtest::ScratchDir();
        fake = std::make_unique<fakeplatform::Scope>(dir);
        broker = LocalBroker{};
        debugLog.clear();
        ZafSetLogger(captureLog);
        ZafDebug = ZafDbg_Broker;
        zafs.BrokerIP = INADDR_LOOPBACK;
        zafs.BrokerPort = 12345;
        zafs.HaveBrokerDirs = false;
        zafs.BrokerDirs.clear();
        ops = zafBrokerOpsWin();
        ops.localBrokerRunning = [](int) { return broker.running ? 1 : 0; };
        ops.runningVersion = [] { return broker.version; };
        ops.quit = [] { broker.quits++; };
    }
    void TearDown() override
    {
        ZafDebug = 0;
        ZafSetLogger(nullptr);
    }
    // An executable at a Windows path, with the idents it carries.
    void exe(const std::string &at, const std::string &idents)
    {
        const fs::path p = fakeplatform::hostPath(at.c_str());
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << "MZ" << std::string(300, '\1') << idents;
    }
    static std::string ident(const char *version)
    {
        return std::string("(@@)ZAF win64 ") + version + " 2026-11-01" + std::string(1, '\0');
    }
    int run() { return zafsBrokerHandle(ops); }
    std::string path() const { return zafs.HaveBrokerPath ? zafs.BrokerPath : "<none>"; }
    fs::path dir;
    std::unique_ptr<fakeplatform::Scope> fake;
    ZafBrokerOps ops{};
};

TEST_F(BrokerWin, UnderWineOrWithARemoteBrokerNothingIsLookedFor)
{
    exe("C:/KVT/bin/zafbrokerd.exe", ident("1.30"));
    fakeplatform::state().env["SystemDrive"] = "C:";
    fs::create_directories(dir / "z" / "proc" / "self");
    std::ofstream(dir / "z" / "proc" / "self" / "status") << "Pid:\t5\n";
    fakeplatform::state().env["OSTYPE"] = "linux";
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(zafs.BrokerStatus, 0);
    EXPECT_EQ(path(), "<none>");
    EXPECT_TRUE(fakeplatform::state().processes.empty());
    EXPECT_EQ(debugLog, "ZAF: Broker: Not started, was already running\n");

    fakeplatform::state().env.erase("OSTYPE");
    zafs.BrokerIP = ntohl(inet_addr("10.0.0.7"));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(zafs.BrokerStatus, 0);
    EXPECT_EQ(path(), "<none>");
    EXPECT_TRUE(fakeplatform::state().processes.empty());
}

TEST_F(BrokerWin, RunningBrokerAgainstTheExecutablesVersion)
{
    fakeplatform::state().env["ZAFBROKERDIR"] = "C:\\tools";
    struct Case {
        bool running;
        int runningVersion;
        std::string idents; // none: no executable
        bool unopenable;
        int status, quits;
        bool started;
        std::string path;
    } cases[] = {
        {true, 13000, ident("1.30"), false, 0, 0, false, "<none>"}, // new enough: no search
        {true, 12000, ident("1.30"), false, 1, 1, true, "C:\\tools\\zafbrokerd.exe"},
        {true, 12000, ident("1.20"), false, 0, 0, false, "C:\\tools\\zafbrokerd.exe"}, // equal: stays
        {true, 0, "(@@)KVT other 9.9" + std::string(1, '\0'), false, 0, 0, false, "C:\\tools\\zafbrokerd.exe"},
        {true, 0, "(@@)LIB x 1.0" + std::string(1, '\0') + ident("1.30"), false, 1, 1, true,
         "C:\\tools\\zafbrokerd.exe"},                                                // silent, replaced
        {true, 12000, ident("1.30"), true, 0, 0, false, "C:\\tools\\zafbrokerd.exe"}, // cannot be read
        // A component ends where its digits end; the next one is the number behind the next ".".
        {true, 10201, ident("1.2b.3"), false, 1, 1, true, "C:\\tools\\zafbrokerd.exe"}, // 10203
        {true, 10201, ident("1.2b"), false, 0, 0, false, "C:\\tools\\zafbrokerd.exe"},  // 10200
        {true, 12000, "", false, -1, 0, false, "<none>"},                               // none anywhere: no QUIT
        {false, 0, ident("0.1"), false, 1, 0, true, "C:\\tools\\zafbrokerd.exe"},       // no broker: no test
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.running) + " " + std::to_string(c.runningVersion) + " " + c.idents.substr(0, 20));
        fs::remove_all(dir / "c");
        if (!c.idents.empty())
            exe("C:/tools/zafbrokerd.exe", c.idents);
        fakeplatform::state().unopenable.clear();
        if (c.unopenable)
            fakeplatform::state().unopenable.push_back("C:\\tools\\zafbrokerd.exe");
        fakeplatform::state().processes.clear();
        fakeplatform::state().accessCalls = 0;
        broker = LocalBroker{c.running, c.runningVersion, 0};
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(zafs.BrokerStatus, c.status);
        EXPECT_EQ(broker.quits, c.quits);
        EXPECT_EQ(fakeplatform::state().processes.size(), c.started ? 1u : 0u);
        EXPECT_EQ(path(), c.path);
        if (c.runningVersion == 13000) {
            EXPECT_EQ(fakeplatform::state().accessCalls, 0);
        }
    }
}

TEST_F(BrokerWin, SearchSourcesInTheirOrder)
{
    auto &env = fakeplatform::state().env;
    auto &reg = fakeplatform::state().registry;
    exe("C:/env/zafbrokerd.exe", ident("1.30"));
    exe("C:/dirs/zafbrokerd.exe", ident("1.30"));
    exe("C:/set/zafbrokerd.exe", ident("1.30"));
    exe("C:/reg/zafbrokerd.exe", ident("1.30"));
    exe("C:/path/zafbrokerd.exe", ident("1.30"));
    exe("C:/x86/KVT/bin/zafbrokerd.exe", ident("1.30"));
    // The starts fail (no wait after them); each start leaves ZAFBROKER behind, which a later
    // search would take first.
    fakeplatform::state().processOk = false;
    auto found = [&] {
        run();
        const std::string p = path();
        if (env["ZAFBROKER"] == p)
            env.erase("ZAFBROKER");
        return p;
    };
    env["PATH"] = "C:\\WINDOWS;C:\\path";
    EXPECT_EQ(found(), "C:\\path\\zafbrokerd.exe");
    env["ProgramFiles(x86)"] = "C:\\x86"; // the nested parentheses name the variable
    EXPECT_EQ(found(), "C:\\x86\\KVT\\bin\\zafbrokerd.exe");
    reg["SOFTWARE\\KVT\\ZafBrokerDir"] = "C:\\reg";
    EXPECT_EQ(found(), "C:\\reg\\zafbrokerd.exe");
    zafs.HaveBrokerDirs = true;
    zafs.BrokerDirs = "C:\\nothing;C:\\set";
    EXPECT_EQ(found(), "C:\\set\\zafbrokerd.exe");
    env["ZAFBROKERDIR"] = "C:\\dirs";
    EXPECT_EQ(found(), "C:\\dirs\\zafbrokerd.exe");
    env["ZAFBROKER"] = "C:\\missing\\zafbrokerd.exe"; // passed over
    EXPECT_EQ(found(), "C:\\dirs\\zafbrokerd.exe");
    env["ZAFBROKER"] = "C:/env/zafbrokerd.exe";
    EXPECT_EQ(found(), "C:/env/zafbrokerd.exe");
    // An empty list stored by the set-broker-directory operation finds nothing in itself.
    env.erase("ZAFBROKER");
    env.erase("ZAFBROKERDIR");
    zafs.BrokerDirs = "";
    EXPECT_EQ(found(), "C:\\reg\\zafbrokerd.exe");
}

TEST_F(BrokerWin, StartsAWindowlessProcessFromTheDriveRoot)
{
    exe("C:/Program Files/KVT/bin/zafbrokerd.exe", ident("1.30"));
    fakeplatform::state().env["ProgramFiles"] = "C:\\Program Files";
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(zafs.BrokerStatus, 1);
    ASSERT_EQ(fakeplatform::state().processes.size(), 1u);
    const auto &p = fakeplatform::state().processes[0];
    EXPECT_EQ(p.cmdLine, "\"C:\\Program Files\\KVT\\bin\\zafbrokerd.exe\"");
    EXPECT_EQ(p.cwd, "C:\\");
    EXPECT_EQ(p.flags, 0x08000220u);
    EXPECT_EQ(fakeplatform::state().env["ZAFBROKER"], "C:\\Program Files\\KVT\\bin\\zafbrokerd.exe");
    EXPECT_NE(debugLog.find("ZAF: Broker: Started C:\\Program Files\\KVT\\bin\\zafbrokerd.exe"), std::string::npos);

    // A file that is no program is taken as it is; its start fails and the path stays.
    exe("C:/odd/readme.txt", "just text");
    fakeplatform::state().env["ZAFBROKER"] = "C:/odd/readme.txt";
    fakeplatform::state().processOk = false;
    debugLog.clear();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(zafs.BrokerStatus, -1);
    EXPECT_EQ(path(), "C:/odd/readme.txt");
    EXPECT_EQ(fakeplatform::state().env["ZAFBROKER"], "C:/odd/readme.txt");
    EXPECT_EQ(debugLog, "ZAF: Broker: Unable to start C:/odd/readme.txt\n");

    // A process id of 0 does not count either; nothing found at all says so.
    fakeplatform::state().processOk = true;
    fakeplatform::state().processPid = 0;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(zafs.BrokerStatus, -1);
    fakeplatform::state().env.clear();
    debugLog.clear();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(zafs.BrokerStatus, -1);
    EXPECT_EQ(path(), "<none>");
    EXPECT_EQ(debugLog, "ZAF: Broker: Unable to find executable zafbrokerd\n");
}

} // namespace
