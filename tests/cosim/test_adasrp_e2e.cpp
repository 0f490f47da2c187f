// The ADAS bridge through the program, with the test as the platform: a loopback UDP server of
// the protocol's own server side that answers the hello (or stays silent), counts the vehicle
// states and sends CAN frames once the simulation runs, with a datagram of another sender that
// the program must not take.
#include "cosim_test_util.h"

#include "ADASRPLink.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class Platform {
public:
    // answer: the hello is answered, with that protocol version in its body.
    explicit Platform(bool answer, uint16_t version = ADASRP_Version) : answer_(answer), version_(version)
    {
        std::mt19937 rng((unsigned)getpid() ^ (answer ? 0x5a5a : 0));
        for (int tries = 0; tries < 200 && port_ < 0; tries++) {
            int p = 20000 + (int)(rng() % 40000), err = 0;
            if (ServerInit(&link_, p, 1, &err) == 0)
                port_ = p;
        }
        if (port_ > 0)
            thread_ = std::thread([this] { serve(); });
    }
    ~Platform()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ServerExit(&link_);
    }
    int port() const { return port_; }

    struct Seen {
        int hellos = 0, stops = 0;
        std::string helloText, oldText;
        std::vector<tADASRP_VhclStateMsg> states;
        std::vector<int> stateVersions;
    };
    Seen seen()
    {
        std::lock_guard<std::mutex> g(mutex_);
        return seen_;
    }
    // What the platform has seen once cond holds for it (datagrams may still wait in its socket
    // when the program ends), or after a generous bound.
    Seen seenWhen(const std::function<bool(const Seen &)> &cond)
    {
        apptest::eventually([&] { return cond(seen()); }, 10000);
        return seen();
    }

private:
    void serve()
    {
        while (!stop_) {
            if (ServerReceive(&link_, 0) != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            std::lock_guard<std::mutex> g(mutex_);
            switch (link_.RxType) {
            case ADASRP_Hello:
                seen_.hellos++;
                seen_.helloText = link_.Rx.Hello.Text;
                if (answer_) {
                    link_.TxType = ADASRP_Hello;
                    link_.Tx.Hello.Marker = ADASRP_ANSWER_MARKER;
                    link_.Tx.Hello.Version = version_;
                    strcpy(link_.Tx.Hello.Text, "Loopback platform");
                    ServerSend(&link_);
                }
                break;
            case ADASRP_VhclState:
                seen_.states.push_back(link_.Rx.State);
                seen_.stateVersions.push_back(link_.RxVersion);
                seen_.oldText = link_.OldText;
                if (seen_.states.size() == 1)
                    sendFrames();
                break;
            case ADASRP_Stop: seen_.stops++; break;
            default: break;
            }
        }
    }
    // One frame, a list of three, and a frame of another sender to the program's port.
    void sendFrames()
    {
        link_.TxType = ADASRP_CAN;
        link_.Tx.CAN[0] = {0x100, {1, 2, 3, 4, 5, 6, 7, 8}, 8, 0};
        ServerSend(&link_);
        link_.TxType = ADASRP_CANList;
        link_.Tx.nCAN = 3;
        for (int k = 0; k < 3; k++)
            link_.Tx.CAN[k] = {0x200 + k, {}, 4, 0};
        ServerSend(&link_);
        tADASRP_Link other = link_;
        int sock = socket(AF_INET, SOCK_DGRAM, 0);
        uint8_t buf[ADASRP_MaxMsgSize];
        other.TxType = ADASRP_CAN;
        int n = ADASRP_EncodeServerMsg(&other, buf);
        sendto(sock, buf, (size_t)n, 0, reinterpret_cast<sockaddr *>(&link_.Client), sizeof link_.Client);
        close(sock);
    }

    bool answer_;
    uint16_t version_;
    tADASRP_Link link_{};
    int port_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    Seen seen_;
};

// The platform at host:port; no port key for a port of 0. extra: further simulation parameters.
fs::path project(int port, const std::string &host = "127.0.0.1", const std::string &extra = "")
{
    fs::path p = apptest::copyExample(std::to_string(getpid()));
    apptest::writeFile(p / "Data/Config/SimParameters",
                       cosimtest::kInfoHead +
                           "FileIdent = Velmotra-SimParameters 3\nSimParam.DeltaT = 0.001\n"
                           "DStore.dtFile = 0.01\nDStore.OutQuants = Time ADASRP.*\nADASRP.Host = " +
                           host + "\n" + (port != 0 ? "ADASRP.Port = " + std::to_string(port) + "\n" : "") + extra);
    // The example's first car rolling straight on at 36 km/h for a second.
    apptest::addTestRun(p, "Adas",
                        "Vehicle = DemoCar\nDrivMan.Init.Velocity = 36\nDrivMan.nDMan = 1\n"
                        "DrivMan.0.TimeLimit = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n");
    return p;
}

TEST(AdasBridge, TalksWithAnAnsweringPlatform)
{
    Platform platform(true);
    ASSERT_GT(platform.port(), 0);
    // A platform answers in real time: its frames, sent when the first vehicle state arrives,
    // come within the second of the run only when the run takes a second. At the default pace the
    // run is over in a few milliseconds, and a platform held up by a loaded machine answers after.
    fs::path p = project(platform.port(), "127.0.0.1", "SimParam.TAccel = 1\n");
    apptest::ProgramRun run;
    static constexpr const char *kQuants[] = {"Time", "ADASRP.nMsgReceived", "ADASRP.nMsgLost"};
    run.run(p, "Adas", 60000, kQuants);
    ASSERT_TRUE(run.ok(kQuants, 90));
    EXPECT_NE(run.output.find("ADASRP: Connection to ADASRP established\n(Loopback platform)"), std::string::npos)
        << run.output;
    const Platform::Seen seen = platform.seenWhen([](const Platform::Seen &s) { return s.stops > 0; });
    EXPECT_GE(seen.hellos, 1);
    EXPECT_EQ(seen.helloText.rfind("Velmotra ", 0), 0u) << seen.helloText;
    EXPECT_NE(seen.helloText.find(" 'Adas'"), std::string::npos) << seen.helloText;
    // Every 100th cycle of the second: ten states, 100 ms apart, the car at 10 m/s along x.
    ASSERT_GE(seen.states.size(), 9u);
    ASSERT_LE(seen.states.size(), 11u);
    for (size_t i = 1; i < seen.states.size(); i++) {
        const tADASRP_VhclStateMsg &s = seen.states[i];
        EXPECT_NEAR(s.SimTime_ms - seen.states[i - 1].SimTime_ms, 100, 1) << i;
        EXPECT_EQ(s.SimTime_s, s.SimTime_ms / 1000) << i;
        EXPECT_NEAR(s.vx, 1000, 2) << i;
        EXPECT_NEAR(s.DistInc, 1.0, 0.01) << i;
        EXPECT_EQ(s.Reverse, 0);
        EXPECT_EQ(seen.stateVersions[i], ADASRP_Version);
    }
    // The four frames of the platform are queued, the other sender's is not.
    EXPECT_EQ(run.columns["ADASRP.nMsgReceived"].back(), 4);
    EXPECT_EQ(run.columns["ADASRP.nMsgLost"].back(), 0);
    EXPECT_EQ(seen.stops, 1);
}

// A platform that never answers, or answers in the old protocol's version, holds the start for a
// second of real time; then the bridge speaks the old protocol, which leads every vehicle state
// with the program's text.
TEST(AdasBridge, WithoutAnAnswerTheStartWaitsASecondAndWarns)
{
    for (bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "answer of version 256" : "silent");
        Platform platform(answers, ADASRP_OldVersion);
        ASSERT_GT(platform.port(), 0);
        fs::path p = project(platform.port());
        const auto begin = std::chrono::steady_clock::now();
        apptest::AppProcess app(p, {"Adas"});
        ASSERT_EQ(app.wait(60000), 0) << app.output() << apptest::sessionLog(p);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_GE(took, 1.0);
        const std::string log = apptest::sessionLog(p);
        EXPECT_NE(log.find("No answer from ADASRP, assuming old protocol version"), std::string::npos) << log;
        EXPECT_EQ(log.find("Connection to ADASRP established"), std::string::npos) << log;
        const Platform::Seen seen = platform.seenWhen([](const Platform::Seen &s) { return s.states.size() >= 10; });
        ASSERT_GE(seen.states.size(), 9u);
        EXPECT_EQ(seen.stateVersions.back(), ADASRP_OldVersion);
        EXPECT_EQ(seen.oldText.rfind("Velmotra ", 0), 0u) << seen.oldText;
        EXPECT_EQ(seen.stops, 0); // the old protocol knows no stop
        fs::remove_all(p);
    }
}

struct Refusal {
    const char *name;
    int port;
    const char *host;
    int exitCode;
    const char *message;
};

TEST(AdasBridge, PortAndHostDecideWhetherTheStartGoesOn)
{
    const Refusal cases[] = {
        {"ForbiddenPort", 80, "127.0.0.1", 1, "ADASRP: Invalid Portnumber '80' (must be in the range 1024..65535)"},
        {"UnknownHost", 5000, "no.such.host.invalid", 1, "ADASRP: Unknown Host: no.such.host.invalid"},
        {"NoPort", 0, "127.0.0.1", 0, nullptr},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        fs::path p = project(c.port, c.host);
        apptest::AppProcess app(p, {"-dstore", "Adas"});
        EXPECT_EQ(app.wait(60000), c.exitCode);
        const std::string log = apptest::sessionLog(p);
        if (c.message != nullptr) {
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("ADASRP:"), std::string::npos) << log;
            // No link, no quantities: the storage does not know them.
            EXPECT_NE(log.find("Unknown output quantities not stored"), std::string::npos) << log;
            for (const fs::path &erg : apptest::resultFiles(p, ".erg"))
                EXPECT_EQ(apptest::slurpFile(erg.string() + ".info").find("ADASRP."), std::string::npos);
        }
        fs::remove_all(p);
    }
}

} // namespace
