// End-to-end tests of velmotra-app: the real program on a copy of the example project, run from
// the command line to the end of a test run, and idling for a Zaf client that starts, watches and
// stops a run; with the exit codes scripts rely on and the shut-down by signals.
#include "app_process.h"

#include "InfoUtils.h"
#include "Road.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fstream>
#include <map>
#include <regex>

namespace {

using apptest::AppProcess;
using apptest::fs::path;
using zaftest::AppMsg;
using zaftest::Client;

constexpr int kRunTimeoutMs = 60000;

class AppE2E : public testing::Test {
protected:
    void SetUp() override
    {
        zaftest::brokerPort(); // private broker port, inherited by the program
        broker = std::make_unique<zaftest::ThreadBroker>();
        ASSERT_TRUE(broker->running());
    }
    // The program on that project without a test run, announced to the broker and idle.
    std::unique_ptr<AppProcess> startIdle(const path &project, zaftest::ServerEntry *server)
    {
        return apptest::startIdle(project, server);
    }
    // The same with a client connected to it.
    std::unique_ptr<AppProcess> startIdleWith(Client *client, const path &project)
    {
        zaftest::ServerEntry server;
        std::unique_ptr<AppProcess> app = startIdle(project, &server);
        EXPECT_TRUE(client->connect(zaftest::loopback(), server.port)) << app->output();
        return app;
    }
    std::unique_ptr<zaftest::ThreadBroker> broker;
};

// ---- command-line test runs ---------------------------------------------------------------------

TEST_F(AppE2E, CommandLineRunReachesItsEndAndExitsZero)
{
    path project = apptest::copyExample();
    AppProcess app(project, {"-dstore", "Straight"});
    ASSERT_EQ(app.wait(kRunTimeoutMs), 0) << app.output();

    std::string log = apptest::sessionLog(project);
    size_t start = log.find("SIM_START\tStraight");
    size_t simulate = log.find("SIMULATE\tStraight");
    size_t end = log.find("SIM_END\tStraight\t10s");
    ASSERT_NE(start, std::string::npos) << log;
    ASSERT_NE(simulate, std::string::npos) << log;
    ASSERT_NE(end, std::string::npos) << log;
    EXPECT_LT(start, simulate);
    EXPECT_LT(simulate, end);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    std::string sys = apptest::systemLog(project);
    EXPECT_NE(sys.find("SYSTEM_START"), std::string::npos) << sys;
    EXPECT_NE(sys.find("\tStraight\t0\t10\t"), std::string::npos) << sys;
    EXPECT_TRUE(apptest::fs::is_regular_file(project / "SimOutput" / apptest::hostDir() / "config.info"));

    // One result file of the run below SimOutput/<host>/<date>, every 10 ms for 10 s.
    std::vector<path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    EXPECT_EQ(ergs[0].parent_path().parent_path().filename(), apptest::hostDir());
    EXPECT_EQ(ergs[0].parent_path().filename().string().size(), 8u); // the start date
    EXPECT_EQ(ergs[0].filename().string().rfind("Straight_", 0), 0u);
    // The session log names it, as the program's path of it (relative to where it runs).
    const std::string named = "\t\tDStore: Results written to './SimOutput/" + apptest::hostDir() + "/" +
                              ergs[0].parent_path().filename().string() + "/" + ergs[0].filename().string() + "'\n";
    EXPECT_NE(log.find(named), std::string::npos) << log;
    std::string info = apptest::slurpFile(ergs[0].string() + ".info");
    EXPECT_NE(info.find("File.Format = erg"), std::string::npos) << info;
    EXPECT_NE(info.find("Testrun = Straight"), std::string::npos) << info;
    std::vector<double> time = apptest::ergColumn(ergs[0], "Time");
    ASSERT_EQ(time.size(), 1000u);
    EXPECT_NEAR(time[1] - time[0], 0.01, 1e-9);
    EXPECT_NEAR(time.back(), 9.99, 1e-9);
    // The example's maneuver list: its commands logged, its jump to the last maneuver taken.
    EXPECT_NE(log.find("Standing for five seconds"), std::string::npos) << log;
    EXPECT_NE(log.find("Maneuver list finished"), std::string::npos) << log;
    std::vector<double> manNo = apptest::ergColumn(ergs[0], "DM.ManNo");
    ASSERT_EQ(manNo.size(), 1000u);
    EXPECT_EQ(manNo[300], 0);
    EXPECT_EQ(manNo[600], 1);
    EXPECT_EQ(manNo.back(), 1); // the last maneuver runs in the last two cycles, after the last sample
}

// "DStore.dtFile = 0" switches the automatic rows off: without user code that asks for rows the run
// stores none, leaves no empty result file behind, says why in its session log and ends well.
// The system log, shared by every start on the host, is group-writable at most, also for a
// program started with a permissive umask.
TEST_F(AppE2E, TheSystemLogIsNeverWritableByOthers)
{
    path project = apptest::copyExample();
    AppProcess app(project, {"-tstop", "0.05", "Straight"}, [] { umask(0); });
    ASSERT_EQ(app.wait(kRunTimeoutMs), 0) << app.output();
    struct stat st {};
    const path sys = project / "SimOutput" / (apptest::hostDir() + ".log");
    ASSERT_EQ(stat(sys.c_str(), &st), 0) << sys;
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    EXPECT_NE(apptest::systemLog(project).find("SYSTEM_START"), std::string::npos);
}

TEST_F(AppE2E, ADtFileOfZeroStoresRowsOnlyOnRequest)
{
    path project = apptest::copyExample();
    apptest::addTestRun(project, "OnRequest",
                        "Vehicle = DemoCar\nDStore.dtFile = 0\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 1\n"
                        "DrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n");
    AppProcess app(project, {"-dstore", "OnRequest"});
    ASSERT_EQ(app.wait(kRunTimeoutMs), 0) << app.output();
    const std::string log = apptest::sessionLog(project);
    EXPECT_NE(log.find("DStore: DStore.dtFile = 0, results are stored only on request"), std::string::npos) << log;
    EXPECT_NE(log.find("SIM_END\tOnRequest"), std::string::npos) << log;
    for (const auto &e : apptest::fs::recursive_directory_iterator(project / "SimOutput"))
        EXPECT_EQ(e.path().filename().string().find("OnRequest"), std::string::npos) << e.path();
}

// A big-endian double of the environment's message.
double beDouble(const unsigned char *at)
{
    uint64_t u = 0;
    for (int k = 0; k < 8; k++)
        u = (u << 8) | at[k];
    double d;
    memcpy(&d, &u, sizeof d);
    return d;
}

// The example's test run drives on its road file: the environment holds the circuit the test run
// names, the start position lies on that road, and the environment's quantities reach the result.
TEST_F(AppE2E, ExampleRunStartsOnItsCircuitAndStoresTheEnvironment)
{
    path project = apptest::copyExample();
    AppProcess app(project, {"-dstore", "Straight"});
    ASSERT_EQ(app.wait(kRunTimeoutMs), 0) << app.output();
    std::string log = apptest::sessionLog(project);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log; // the car rests on its springs
    std::vector<path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);

    // The road file read apart from the program, and where the test run places the vehicle on it.
    tRoad *road = RoadNew();
    ASSERT_EQ(RoadReadInfoFile(road, (project / "Data/Road/Circuit.rd6").c_str()), 0);
    int routeId = RoadRouteGetIdByName(road, "Circuit");
    ASSERT_GE(routeId, 0);
    EXPECT_EQ(RoadRouteClosed(road, routeId, nullptr, nullptr), 1);
    tInfos *testRun = InfoNew();
    ASSERT_EQ(InfoRead(nullptr, testRun, (project / "Data/TestRun/Straight").c_str()), 0);
    int rows = 0;
    double *startPos = InfoGetTable(testRun, "Road.VhclStartPos", 3, &rows);
    ASSERT_EQ(rows, 1);
    tRoadEval *eval = RoadNewRoadEval(road, 0, ROAD_EVAL_WIDTH | ROAD_EVAL_LANES, "start");
    ASSERT_EQ(RoadEvalSetRoute(eval, routeId, 0), 0);
    tRoadRouteEvalIn in{startPos[0], startPos[1], 0, 0, 0};
    tRoadRouteEvalResult start{};
    ASSERT_EQ(RoadRouteEval(eval, "start: ", 0, &in, &start), 0);
    EXPECT_EQ(start.onRoad, 1); // on the carriageway
    EXPECT_EQ(start.onRightSide, 1);
    const double startS = startPos[0], startT = startPos[1], startXY[2] = {start.xyz[0], start.xyz[1]};
    free(startPos);
    InfoDelete(testRun);

    // The environment's message in the result file's info names the circuit's route and, the
    // road being geo-referenced, the route's two ends: on a closed circuit one place.
    tInfos *info = InfoNew();
    ASSERT_EQ(InfoRead(nullptr, info, (ergs[0].string() + ".info").c_str()), 0);
    std::vector<unsigned char> msg;
    for (int n = 0; msg.empty(); n++) {
        int id = -1;
        ASSERT_EQ(InfoGetInt(&id, info, ("Anim.Msg." + std::to_string(n) + ".Id").c_str()), 0) << "no message 21";
        void *data = nullptr;
        int size = 0;
        if (id == 21 && InfoGetBin(&data, &size, info, ("Anim.Msg." + std::to_string(n) + ".Data").c_str()) == 0) {
            msg.assign(static_cast<unsigned char *>(data), static_cast<unsigned char *>(data) + size);
            free(data);
        }
    }
    InfoDelete(info);
    ASSERT_EQ(msg.size(), 104u);
    EXPECT_EQ(msg[96] << 8 | msg[97], routeId);
    const double deg = 0.017453292;
    EXPECT_NEAR(beDouble(&msg[8]), 8.4 * deg, 1e-12);   // longitude of the origin
    EXPECT_NEAR(beDouble(&msg[16]), 49.0 * deg, 1e-12); // latitude
    EXPECT_EQ(beDouble(&msg[24]), 110.0);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(beDouble(&msg[32 + 8 * k]), beDouble(&msg[64 + 8 * k]), 1e-9) << k;
    EXPECT_GT(beDouble(&msg[32]), beDouble(&msg[8])); // the route begins east of the junction
    RoadDeleteRoadEval(eval);
    RoadDelete(road);

    // The environment's quantities, every 10 ms for 10 s from 9:00 on 21 June 2024 (a leap year),
    // 25 degrees Celsius and a wind of 18 km/h from the south.
    std::vector<double> time = apptest::ergColumn(ergs[0], "Env.Time");
    ASSERT_EQ(time.size(), 1000u);
    EXPECT_NEAR(time.front(), 9.0, 1e-6);
    EXPECT_NEAR(time.back(), 9.0 + 9.99 / 3600, 1e-6);
    for (const auto &[name, value] : std::map<std::string, double>{{"Env.YearDay", 173.0},
                                                                   {"Env.Temperature", 298.15},
                                                                   {"Env.WindVel_tot.x", 0.0},
                                                                   {"Env.WindVel_tot.y", 5.0}}) {
        std::vector<double> v = apptest::ergColumn(ergs[0], name);
        ASSERT_EQ(v.size(), 1000u) << name;
        EXPECT_NEAR(v.front(), value, 1e-4) << name;
        EXPECT_NEAR(v.back(), value, 1e-4) << name;
    }

    // The car stands where the test run places it: its body over the start point, its road sensing
    // at the front axle (1.9 m ahead) on the route in the right lane and off the junction all run
    // long, and it stands on its four tires from the start, which carry its weight.
    auto column = [&](const char *name) { return apptest::ergColumn(ergs[0], name); };
    EXPECT_NEAR(column("Car.Fr1.tx").front(), startXY[0], 1e-3);
    EXPECT_NEAR(column("Car.Fr1.ty").front(), startXY[1], 1e-3);
    for (const auto &[name, expected] : std::map<std::string, double>{{"Car.Road.sRoad", startS + 1.9},
                                                                      {"Car.Road.Route.DevDist", startT},
                                                                      {"Car.Road.Lane.Act.isRight", 1.0},
                                                                      {"Car.Road.onJunction", 0.0}}) {
        const std::vector<double> v = column(name.c_str());
        ASSERT_EQ(v.size(), 1000u) << name;
        EXPECT_NEAR(*std::min_element(v.begin(), v.end()), expected, 1e-3) << name;
        EXPECT_NEAR(*std::max_element(v.begin(), v.end()), expected, 1e-3) << name;
    }
    const std::vector<double> z = column("Car.Fr1.tz");
    EXPECT_NEAR(z.back(), z.front(), 1e-4); // on its springs from the start
    EXPECT_NEAR(z.back(), z[z.size() - 100], 1e-5);
    double fz = 0, fz0 = 0;
    for (const char *name : {"Car.FzFL", "Car.FzFR", "Car.FzRL", "Car.FzRR"}) {
        fz += column(name).back();
        fz0 += column(name).front();
    }
    const double weight = 9.806 * 1160.004; // body, four carriers with their wheels, 1 g per Dummy tire
    EXPECT_NEAR(fz, weight, 0.005 * weight);
    EXPECT_NEAR(fz0, weight, 1e-4 * weight);
}

// A Zaf server that finds no broker and none to start says so, and the program goes on without
// clients: the errors of the server's start are not the start-up's, so a command-line run still
// reaches its end with exit code 0. The program runs from a directory of its own (a link to it),
// where no broker daemon lies beside it.
TEST_F(AppE2E, RunGoesOnWhenTheZafServerFindsNoBroker)
{
    path project = apptest::copyExample();
    path product = project.parent_path() / "ProductWithoutBroker";
    apptest::fs::create_directories(product / "bin");
    const path program = product / "bin" / "velmotra-app";
    std::error_code linked;
    apptest::fs::create_hard_link(VELMOTRA_APP, program, linked);
    if (linked)
        apptest::fs::copy_file(VELMOTRA_APP, program);
    std::string port = std::to_string(zaftest::freePort(SOCK_DGRAM)); // no broker listens there
    std::string ownPort = std::to_string(zaftest::brokerPort());
    setenv("VQ_HOME", product.c_str(), 1);
    setenv("ZAFBROKERPORT", port.c_str(), 1);
    AppProcess app(project, {"-tstop", "0.2", "Straight"}, {}, program);
    setenv("ZAFBROKERPORT", ownPort.c_str(), 1);
    unsetenv("VQ_HOME");
    ASSERT_EQ(app.wait(kRunTimeoutMs), 0) << app.output();
    std::string log = apptest::sessionLog(project);
    EXPECT_NE(log.find("ZAF: Couldn't start broker daemon (not found)"), std::string::npos) << log;
    EXPECT_NE(log.find("SIM_END\tStraight"), std::string::npos) << log;
}

// The broker daemon the program starts when none runs is the one beside it, also when VQ_HOME
// names a directory without one. The daemon stays on purpose when the program ends; the command
// the README gives, "ZAFBROKERPORT=<port> zafbrokerd -quit", ends it.
TEST_F(AppE2E, TheBrokerBesideTheProgramIsStartedWhenVqHomeHasNone)
{
    path project = apptest::copyExample();
    path emptyHome = project.parent_path() / "EmptyHome";
    apptest::fs::create_directories(emptyHome);
    const uint16_t port = zaftest::freePort(SOCK_DGRAM);
    const std::string daemon = (path(VELMOTRA_APP).parent_path() / "zafbrokerd").string();
    struct QuitDaemon {
        std::string program;
        uint16_t port;
        ~QuitDaemon()
        {
            const pid_t pid = fork();
            if (pid == 0) {
                setenv("ZAFBROKERPORT", std::to_string(port).c_str(), 1);
                execl(program.c_str(), "zafbrokerd", "-quit", static_cast<char *>(nullptr));
                _exit(127);
            }
            waitpid(pid, nullptr, 0);
        }
    } quit{daemon, port};
    const std::string ownPort = std::to_string(zaftest::brokerPort());
    setenv("VQ_HOME", emptyHome.c_str(), 1);
    setenv("ZAFBROKERPORT", std::to_string(port).c_str(), 1);
    AppProcess app(project, {"-tstop", "0.2", "Straight"});
    setenv("ZAFBROKERPORT", ownPort.c_str(), 1);
    unsetenv("VQ_HOME");
    ASSERT_EQ(app.wait(kRunTimeoutMs), 0) << app.output();
    const std::string log = apptest::sessionLog(project);
    EXPECT_EQ(log.find("Couldn't start broker daemon"), std::string::npos) << log;
    // The daemon holds the port after the program has gone.
    auto portTaken = [port] {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        const bool taken = bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0;
        close(s);
        return taken;
    };
    EXPECT_TRUE(portTaken());
    const std::string command = "ZAFBROKERPORT=" + std::to_string(port) + " '" + daemon + "' -quit";
    EXPECT_EQ(system(command.c_str()), 0) << command;
    EXPECT_FALSE(portTaken());
}

struct FailingRun {
    const char *name;
    std::vector<std::string> args;
    std::function<void(const path &)> prepare;
    const char *because;                // on the terminal (and in the session log)
    const char *never = nullptr;        // a misleading line that must not appear anywhere
    std::function<void()> inChild = {}; // limits or another user for the program
    bool usage = false;                 // a command-line error: the usage, no session log
    bool asNobody = false;              // run as "nobody" when the tests run as root (permissions)
};

class AppE2EFailingRun : public AppE2E, public testing::WithParamInterface<FailingRun> {};

// Scripts rely on the exit code: a command-line run that cannot start or is ended by an error
// gives 1 and says why, last in the session log and on the terminal.
TEST_P(AppE2EFailingRun, ExitsOneAndSaysWhy)
{
    const FailingRun &c = GetParam();
    path project = apptest::copyExample();
    if (c.asNobody && geteuid() == 0 && !apptest::nobodyCanRun(project))
        GTEST_SKIP() << "the tests run as root and the program cannot run as nobody here (no such user in this "
                        "container, or a directory closed to others): permissions do not stop root";
    // A case may close a directory to its owner: open it again however the test ends, so that the
    // scratch directory can be removed by the user who ran the tests.
    struct ReopenTestRuns {
        path dir;
        ~ReopenTestRuns()
        {
            std::error_code ignored;
            if (apptest::fs::exists(dir, ignored))
                apptest::fs::permissions(dir, apptest::fs::perms::owner_all, apptest::fs::perm_options::add, ignored);
        }
    } reopen{project / "Data/TestRun"};
    if (c.prepare)
        c.prepare(project);
    AppProcess app(project, c.args, c.inChild);
    ASSERT_EQ(app.wait(kRunTimeoutMs), 1) << app.output();
    std::string output = app.output(), all = apptest::sessionLog(project) + output;
    EXPECT_NE(output.find(c.because), std::string::npos) << all;
    EXPECT_NE(all.find(c.usage ? "Usage:" : "exit code 1"), std::string::npos) << all;
    if (c.never != nullptr) {
        EXPECT_EQ(all.find(c.never), std::string::npos) << all;
    }
}

void appendSimParams(const path &p, const std::string &keys)
{
    std::ofstream(p / "Data/Config/SimParameters", std::ios::app) << keys;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppE2EFailingRun,
    testing::Values(
        FailingRun{"UnknownTestRun", {"NoSuchRun"}, {}, "Testrun file doesn't exist"},
        FailingRun{"BrokenTestRunIdent",
                   {"Broken"},
                   [](const path &p) {
                       apptest::writeFile(p / "Data/TestRun/Broken",
                                          "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-Car 1\n");
                   },
                   "could not be started"},
        // The cause, not the storing that a failed start can no longer begin.
        FailingRun{"MissingVehicle",
                   {"-dstore", "NoCar"},
                   [](const path &p) { apptest::addTestRun(p, "NoCar", "Vehicle = NoSuchCar\n"); },
                   "Vehicle: Can't read file",
                   "Illegal result filename"},
        FailingRun{"VehicleFileOfAnotherKind",
                   {"Straight"},
                   [](const path &p) {
                       apptest::writeFile(p / "Data/Vehicle/DemoCar",
                                          "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-TestRun 6\n");
                   },
                   "Vehicle dataset: Unsupported vehicle kind"},
        FailingRun{"EmptyVehicleFile",
                   {"Straight"},
                   [](const path &p) { apptest::writeFile(p / "Data/Vehicle/DemoCar", ""); },
                   "Vehicle dataset: Unsupported vehicle kind"},
        // An error a vehicle's data logs while the car is built fails its start, not its first step.
        FailingRun{"MountedEngineOfNegativeStiffness",
                   {"Straight"},
                   [](const path &p) {
                       std::string keys = "Eng.Active = 1\nEng.Joint.pos = 1.6 0 0.5\nEng.Bdy.mass = 150\n"
                                          "Eng.Bdy.pos = 1.7 0.05 0.6\nEng.Bdy.I = 8 12 9\nEng.Kind = GenFrc\n"
                                          "Eng.Trq_X.Spring.c = -5\nEng.Trq_X.Damper.d = 600\n";
                       for (const char *e : {"Frc_X", "Frc_Y", "Frc_Z", "Trq_Y"})
                           keys += std::string("Eng.") + e + ".Spring.c = 2e5\nEng." + e + ".Damper.d = 3000\n";
                       std::ofstream(p / "Data/Vehicle/DemoCar", std::ios::app) << keys;
                   },
                   "could not be started (rv=-8)",
                   "ended with"},
        FailingRun{"StoringCannotBegin",
                   {"-dstore", "Straight"},
                   [](const path &p) { appendSimParams(p, "DStore.OutPath = /dev/null/x\n"); },
                   "could not be started (rv=-31)",
                   "rv=0"},
        FailingRun{"UnreadableTestRunDirectory",
                   {"Straight"},
                   [](const path &p) {
                       apptest::openProject(p);
                       apptest::fs::permissions(p / "Data/TestRun", apptest::fs::perms::none);
                   },
                   "Permission denied",
                   "doesn't exist",
                   apptest::dropRoot,
                   false,
                   true},
        FailingRun{"MissingConfigDirectory",
                   {"Straight"},
                   [](const path &p) { apptest::fs::remove_all(p / "Data/Config"); },
                   "Can't find project directory"},
        FailingRun{"UnknownOption", {"-nosuchoption", "Straight"}, {}, "Unknown option '-nosuchoption'"},
        FailingRun{"StopTimeNotANumber",
                   {"-tstop", "nan", "Straight"},
                   {},
                   "Option '-tstop': 'nan' is not a number",
                   nullptr,
                   {},
                   true},
        FailingRun{"BrokenRoadFile",
                   {"BadRoad"},
                   [](const path &p) { // the road file's only segment has no length
                       apptest::writeFile(p / "Data/Road/Broken.rd6",
                                          "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
                                          "Link.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 0\n");
                       apptest::addTestRun(p, "BadRoad", "Vehicle = DemoCar\nRoad.FName = Broken.rd6\n");
                   },
                   "length (0.0) for straight segment must be positive (Link.0.Seg.0.Param)"},
        // The start position of the example's test run is checked against its road.
        FailingRun{"StartBeyondTheCircuit",
                   {"OffRoad"},
                   [](const path &p) {
                       apptest::addTestRun(p, "OffRoad",
                                           "Vehicle = DemoCar\nRoad.FName = Circuit.rd6\nRoad.VhclRoute = Circuit\n"
                                           "Road.VhclStartPos = 700 0 0\n");
                   },
                   "No route at vehicle start position 700m"},
        FailingRun{"ErrorDuringTheRun",
                   {"Straight"},
                   [](const path &p) { // a session command that logs an error after 0.5 s
                       appendSimParams(p, "SessionCmds:\n\tt > 0.5 ? Error(\"Test: broken\")\n");
                   },
                   "Testrun 'Straight' ended with"},
        // A result file beyond the file-size limit fails its write with a message instead of
        // killing the program.
        FailingRun{"ResultFileBeyondTheSizeLimit",
                   {"-dstore", "Straight"},
                   {},
                   "File too large",
                   nullptr,
                   [] {
                       struct rlimit limit {
                           16384, 16384
                       };
                       setrlimit(RLIMIT_FSIZE, &limit);
                   }},
        FailingRun{"StartUpFailsAfterTheCore",
                   {"Straight"},
                   [](const path &p) { // the configuration export cannot be written
                       apptest::fs::create_directories(p / "SimOutput" / apptest::hostDir() / "config.info");
                   },
                   "Failed to write config file"}),
    [](const testing::TestParamInfo<FailingRun> &i) { return std::string(i.param.name); });

TEST_F(AppE2E, HelpPrintsTheUsageAndExitsZero)
{
    path project = apptest::copyExample();
    for (const char *option : {"--help", "-help", "-h"}) {
        AppProcess app(project, {option});
        ASSERT_EQ(app.wait(kRunTimeoutMs), 0) << option << app.output();
        EXPECT_NE(app.output().find("Usage:"), std::string::npos) << app.output();
        EXPECT_NE(app.output().find(" -tstop <seconds>"), std::string::npos) << app.output();
    }
}

// ---- command-line values ------------------------------------------------------------------------

// A value an option cannot take is refused naming the option, before the run (the usage, exit code
// 1). A command-line run whose dictionary cannot be written fails.
struct OptionValue {
    std::vector<std::string> args; // the test run "Straight" among them
    std::string words;             // of the message on the terminal
    int exitCode;
    std::function<void(const path &)> prepare = {};
    std::function<void(const path &)> after = {};
};

std::vector<OptionValue> optionValues()
{
    std::vector<OptionValue> cases;
    for (const char *option : {"-logprio", "-dstoreprio", "-smainprio", "-sstartprio", "-sendprio", "-driverprio"})
        for (const char *value : {"", "nan", "abc", "1e308", "99999999999999999999", "-1", "100"}) {
            const bool whole = std::string(value) == "99999999999999999999" || value[0] == '-' || value[0] == '1';
            const std::string bad = std::string(value) == "1e308" ? "is not a whole number"
                                    : whole                       ? "is out of range: 0 to 99 (a thread priority)"
                                                                  : "is not a whole number";
            cases.push_back(
                {{option, value, "Straight"}, "Option '" + std::string(option) + "': '" + value + "' " + bad, 1});
        }
    for (const char *value : {"", "nan", "abc", "1e308", "4096.5"})
        cases.push_back({{"-dstorebufsize", value, "Straight"},
                         "Option '-dstorebufsize': '" + std::string(value) + "' is not a whole number",
                         1});
    for (const char *value : {"99999999999999999999", "1000000000000"})
        cases.push_back({{"-dstorebufsize", value, "Straight"},
                         "Option '-dstorebufsize': '" + std::string(value) + "' is out of range: ",
                         1});
    for (const char *value : {"", "nan", "abc", "+", "++5"})
        cases.push_back(
            {{"-simload", value, "Straight"}, "Option '-simload': '" + std::string(value) + "' is not a number", 1});
    // The test run's file stands where a directory would have to be.
    cases.push_back({{"-dump-dict", "Data/TestRun/Straight/dict.info", "Straight"},
                     "Option '-dump-dict': can't write the quantities to 'Data/TestRun/Straight/dict.info': Not a "
                     "directory",
                     1});
    // The model check after the static conditions alone appends to a design file of its own.
    cases.push_back({{"-mcafter", "-tstop", "0.2", "Straight"}, "", 0, {}, [](const path &p) {
                         const path design = p / "SimOutput" / apptest::hostDir() / "ModelCheck/ModelCheck.txt";
                         EXPECT_GT(apptest::fs::file_size(design), 100u);
                     }});
    cases.push_back({{"-mc", "-tstop", "0.2", "Straight"},
                     "ModelCheck: the model-check file 'Data/Misc/ModelCheck' is a directory",
                     1,
                     [](const path &p) {
                         apptest::fs::remove(p / "Data/Misc/ModelCheck");
                         apptest::fs::create_directory(p / "Data/Misc/ModelCheck");
                     }});
    return cases;
}

class AppE2EOptionValue : public AppE2E, public testing::WithParamInterface<OptionValue> {};

TEST_P(AppE2EOptionValue, IsRefusedNamingTheOption)
{
    const OptionValue &c = GetParam();
    path project = apptest::copyExample();
    if (c.prepare)
        c.prepare(project);
    AppProcess app(project, c.args);
    ASSERT_EQ(app.wait(kRunTimeoutMs), c.exitCode) << app.output() << apptest::sessionLog(project);
    EXPECT_NE(app.output().find(c.words), std::string::npos) << app.output() << apptest::sessionLog(project);
    if (c.after)
        c.after(project);
}

INSTANTIATE_TEST_SUITE_P(Cases, AppE2EOptionValue, testing::ValuesIn(optionValues()),
                         [](const testing::TestParamInfo<OptionValue> &i) {
                             std::string name;
                             for (const std::string &a : i.param.args)
                                 name += "_" + a;
                             for (char &ch : name)
                                 if (!std::isalnum((unsigned char)ch))
                                     ch = '_';
                             return std::to_string(i.index) + name;
                         });

// ---- pacing ---------------------------------------------------------------------------------------

// A benchmark runs at the time acceleration it is given: at 1, its simulated time takes at least as
// long on the wall clock (less only the credit the loop sleeps off at once, 10 ms).
TEST_F(AppE2E, ABenchmarkKeepsItsTimeAcceleration)
{
    path project = apptest::copyExample();
    const auto t0 = std::chrono::steady_clock::now();
    AppProcess app(project, {"-bench", "-taccel", "1", "-tstop", "0.5", "Straight"});
    ASSERT_EQ(app.wait(kRunTimeoutMs), 0) << app.output();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(wall, 0.45) << app.output();
    EXPECT_NE(app.output().find("Real-time factor "), std::string::npos) << app.output();
}

// A computing load of any length, finite or not, ends at a stop signal: the run ends as an
// interrupted one.
TEST_F(AppE2E, AStopSignalEndsAnEndlessSimulatedLoad)
{
    for (const char *load : {"1e308", "inf", "+inf"}) {
        SCOPED_TRACE(load);
        path project = apptest::copyExample(std::string("load_") + load);
        AppProcess app(project, {"-simload", load, "Straight"});
        ASSERT_TRUE(apptest::eventually(
            [&] { return apptest::sessionLog(project).find("SIMULATE\tStraight") != std::string::npos; }, 30000))
            << app.output() << apptest::sessionLog(project);
        app.signal(SIGTERM);
        ASSERT_EQ(app.wait(20000), 1) << app.output();
        const std::string log = apptest::sessionLog(project);
        EXPECT_NE(log.find("Testrun 'Straight' interrupted by signal 15"), std::string::npos) << log;
        EXPECT_NE(log.find("SIM_ABORT\tStraight\t"), std::string::npos) << log;
    }
}

// A run at real time whose cycles take 1.2 ms of work for 1 ms of simulated time cannot keep up:
// it warns once and its end says how much lag it dropped in how many late cycles, at least what
// the load alone costs (0.2 ms a cycle, less the 50 ms the loop catches up), however loaded the
// machine. A warning, not a failure: the run ends with exit code 0.
TEST_F(AppE2E, ARunThatCannotHoldRealTimeSaysSo)
{
    path project = apptest::copyExample();
    AppProcess app(project, {"-taccel", "1", "-simload", "+1.2", "-tstop", "1", "Straight"});
    ASSERT_EQ(app.wait(kRunTimeoutMs), 0) << app.output();
    const std::string log = apptest::sessionLog(project);
    const std::string warning = "WARNING\t\tReal time not held at t=";
    const size_t warned = log.find(warning);
    ASSERT_NE(warned, std::string::npos) << log;
    EXPECT_EQ(log.find(warning, warned + 1), std::string::npos) << log; // once
    const size_t summed = log.find("Real time not held: ");
    ASSERT_NE(summed, std::string::npos) << log;
    EXPECT_LT(warned, summed);
    EXPECT_LT(summed, log.find("SIM_END\tStraight\t")) << log;
    double lag = 0.0;
    unsigned late = 0, of = 0;
    ASSERT_EQ(sscanf(log.c_str() + summed, "Real time not held: %lf s of lag dropped in %u late cycles of %u", &lag,
                     &late, &of),
              3)
        << log.substr(summed, 200);
    EXPECT_GE(lag, 0.1);
    EXPECT_GE(late, 500u);
    EXPECT_GE(of, late);
}

// ---- the program idling for a front end -----------------------------------------------------------

// Process CPU time in seconds (user + system) from /proc.
double cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t paren = all.rfind(')');
    std::istringstream rest(all.substr(paren + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; i++)
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    return ticks / (double)sysconf(_SC_CLK_TCK);
}

TEST_F(AppE2E, FrontEndStartsWatchesAndStopsARunThenSigtermEndsTheProgram)
{
    path project = apptest::copyExample();
    apptest::addTestRun(
        project, "Endless",
        "Vehicle = DemoCar\nDrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n");
    Client client;
    std::unique_ptr<AppProcess> started = startIdleWith(&client, project);
    AppProcess &app = *started;
    ASSERT_FALSE(HasFailure());

    // Idle, paced against the wall clock: the program sleeps most of the time.
    double cpu0 = cpuSeconds(app.pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(cpuSeconds(app.pid()) - cpu0, 0.5);

    std::vector<uint8_t> start = apptest::simstartMsg("Endless");
    ASSERT_TRUE(client.sendAppMsg(2, start.data(), start.size()));
    AppMsg msg;
    std::vector<std::string> seen;
    ASSERT_TRUE(apptest::waitCoreMsg(client, "start", &msg, 20000, &seen)) << app.output();
    EXPECT_EQ(zaftest::get32(msg.data.data() + 12), 2u); // the first real start, after the first initialisation
    ASSERT_TRUE(apptest::waitCoreMsg(client, "ss3", nullptr, 20000, &seen, [](const AppMsg &m) {
        return zaftest::get32(m.data.data() + 20) == 3; // state class Simulate
    }));

    ASSERT_TRUE(client.subscribe({"Time"}, 20));
    ASSERT_TRUE(client.receiveData(10000));
    double t1 = client.value("Time");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(client.receiveData(10000));
    ASSERT_TRUE(apptest::eventually([&] { return client.receiveData(1000) && client.value("Time") > t1; }, 10000));

    std::vector<uint8_t> stop = apptest::coreMsg("Stop", 8);
    ASSERT_TRUE(client.sendAppMsg(2, stop.data(), stop.size()));
    ASSERT_TRUE(apptest::waitCoreMsg(client, "stop", &msg, 20000, &seen)) << app.output();
    EXPECT_EQ(msg.data[21], 1); // stopped by the user
    EXPECT_EQ(msg.data[22], 0); // without errors
    ASSERT_TRUE(apptest::waitCoreMsg(client, "ss2", &msg, 20000, &seen, [](const AppMsg &m) {
        return (int32_t)zaftest::get32(m.data.data() + 16) == -2; // Idle again
    }));
    for (const char *name : {"ss2", "ss3"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name;

    std::string log = apptest::sessionLog(project);
    EXPECT_NE(log.find("SIM_START\tEndless"), std::string::npos) << log;
    EXPECT_NE(log.find("SIMULATE\tEndless"), std::string::npos) << log;
    EXPECT_NE(log.find("SIM_END\tEndless"), std::string::npos) << log;
    // A front end's session without a warning: the start-up's run of the program's default car and
    // the run of the example's first car, both resting on their springs, not on their stops.
    EXPECT_NE(log.find("FIRST_INIT\t(internal default used)"), std::string::npos) << log;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(20000), 0) << app.output();
    EXPECT_NE(app.output().find("Caught signal SIGTERM (15)"), std::string::npos) << app.output();
}

// What a front end learns at the end of a run ("stop"): how many result files the run wrote and
// where the first lies, below SimOutput/<project text of the start>, the host's directory for an
// empty one. Storing 1 keeps the rows in the buffer for a trigger and writes none. A start that
// fails before its storing is prepared reports no file, not those of the run before.
TEST_F(AppE2E, StopMessageNamesTheResultFilesOfItsOwnRun)
{
    path project = apptest::copyExample();
    Client client;
    std::unique_ptr<AppProcess> started = startIdleWith(&client, project);
    AppProcess &app = *started;
    ASSERT_FALSE(HasFailure());

    struct Start {
        const char *testRun;
        uint8_t storing;
        std::string project, dir; // the start's project text, the directory below SimOutput
        int files, errors;
    };
    const std::string host = apptest::hostDir();
    for (const Start &s : {Start{"Straight", 1, "", "", 0, 0}, Start{"Straight", 2, "", host, 1, 0},
                           Start{"NoSuchRun", 2, "", "", 0, 1}, Start{"Straight", 2, "Bench", "Bench", 1, 0}}) {
        SCOPED_TRACE(std::string(s.testRun) + ", storing " + std::to_string(s.storing) + ", project '" + s.project +
                     "'");
        const size_t before = apptest::resultFiles(project, ".erg").size();
        std::vector<uint8_t> start = apptest::simstartMsg(s.testRun, s.storing, s.project);
        ASSERT_TRUE(client.sendAppMsg(2, start.data(), start.size()));
        AppMsg stop;
        ASSERT_TRUE(apptest::waitCoreMsg(client, "stop", &stop, 60000)) << app.output();
        ASSERT_GT(stop.data.size(), 28u);
        EXPECT_EQ(stop.data[22], s.errors);
        EXPECT_EQ(stop.data[23], s.files);
        const std::string result(reinterpret_cast<const char *>(stop.data.data() + 28));
        if (s.files > 0) {
            EXPECT_NE(result.find("/SimOutput/" + s.dir + "/"), std::string::npos) << result;
            EXPECT_TRUE(
                apptest::eventually([&] { return apptest::fs::is_regular_file(project / (result + ".erg")); }, 10000))
                << result;
        } else if (s.errors) {
            EXPECT_EQ(result, "");
        }
        ASSERT_TRUE(apptest::waitCoreMsg(client, "ss2", nullptr, 20000, nullptr, [](const AppMsg &m) {
            return (int32_t)zaftest::get32(m.data.data() + 16) == -2; // Idle again
        }));
        EXPECT_EQ(apptest::resultFiles(project, ".erg").size(), before + size_t(s.files));
    }
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(20000), 0) << app.output();
}

// Runs whose result name another run took first (runs started in the same second; here a fixed
// name) write the next numbered file: "stop" and "dsse" name that file of the run's own, and count
// the files the run made and kept. A file the run dropped ("dsstop" 1) is not counted.
TEST_F(AppE2E, StopAndFileEndNameTheFilesTheRunMadeNotAnotherRunsFile)
{
    path project = apptest::copyExample();
    const std::string keys = "Vehicle = DemoCar\nDStore.OutFNameWithTime = 0\nDStore.OutSubDir = Runs\n"
                             "DrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n";
    apptest::addTestRun(project, "Fixed", keys + "DrivMan.0.TimeLimit = 0.5\n");
    apptest::addTestRun(project, "FixedEndless", keys);
    Client client;
    std::unique_ptr<AppProcess> started = startIdleWith(&client, project);
    AppProcess &app = *started;
    ASSERT_FALSE(HasFailure());
    const std::string dir = "/SimOutput/Bench/Runs/";
    const path files = project / "SimOutput/Bench/Runs";

    struct Run {
        const char *testRun;
        bool dropFile;           // "dsstop" 1 while it runs, then "Stop"
        const char *name;        // the file "stop" names, without .erg
        int files;               // the files it counts
        const char *fileEndName; // the file "dsse" names, counting `files`
    };
    for (const Run &r :
         {Run{"Fixed", false, "Fixed", 1, "Fixed.erg"}, Run{"Fixed", false, "Fixed_001", 1, "Fixed_001.erg"},
          Run{"FixedEndless", true, "FixedEndless", 0, "FixedEndless.erg"}}) {
        SCOPED_TRACE(std::string(r.testRun) + (r.dropFile ? ", file dropped" : ""));
        std::vector<uint8_t> start = apptest::simstartMsg(r.testRun, 2, "Bench");
        ASSERT_TRUE(client.sendAppMsg(2, start.data(), start.size()));
        AppMsg stop, fileEnd;
        bool gotFileEnd = false;
        if (r.dropFile) {
            ASSERT_TRUE(apptest::waitCoreMsg(client, "ss2", nullptr, 30000, nullptr, [](const AppMsg &m) {
                return (int32_t)zaftest::get32(m.data.data() + 16) >= 0; // simulating
            })) << app.output();
            std::vector<uint8_t> drop = apptest::coreMsg("dsstop", 9);
            drop[8] = 1;
            ASSERT_TRUE(client.sendAppMsg(2, drop.data(), drop.size()));
            ASSERT_TRUE(apptest::waitCoreMsg(client, "dsse", &fileEnd, 30000)) << app.output();
            gotFileEnd = true;
            std::vector<uint8_t> halt = apptest::coreMsg("Stop", 8);
            ASSERT_TRUE(client.sendAppMsg(2, halt.data(), halt.size()));
        }
        // "dsse" may come before or after "stop".
        bool gotStop = false;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(gotStop && gotFileEnd) && std::chrono::steady_clock::now() < end) {
            AppMsg m;
            if (!client.receiveAppMsg(&m, 1000) || m.channel != 2)
                continue;
            if (apptest::msgName(m) == "stop") {
                stop = m;
                gotStop = true;
            } else if (apptest::msgName(m) == "dsse" && !gotFileEnd) {
                fileEnd = m;
                gotFileEnd = true;
            }
        }
        ASSERT_TRUE(gotStop && gotFileEnd) << app.output();
        ASSERT_GT(stop.data.size(), 28u);
        EXPECT_TRUE(std::string(reinterpret_cast<const char *>(stop.data.data() + 28)).ends_with(dir + r.name))
            << stop.data.data() + 28;
        EXPECT_EQ(stop.data[23], r.files);
        ASSERT_GT(fileEnd.data.size(), 17u);
        EXPECT_TRUE(
            std::string(reinterpret_cast<const char *>(fileEnd.data.data() + 17)).ends_with(dir + r.fileEndName))
            << fileEnd.data.data() + 17;
        EXPECT_EQ(zaftest::get32(fileEnd.data.data() + 12), uint32_t(r.files));
        EXPECT_EQ(fileEnd.data[16], r.dropFile ? 1 : 0);
        ASSERT_TRUE(apptest::waitCoreMsg(client, "ss2", nullptr, 20000, nullptr, [](const AppMsg &m) {
            return (int32_t)zaftest::get32(m.data.data() + 16) == -2; // Idle again
        }));
    }
    EXPECT_TRUE(apptest::fs::is_regular_file(files / "Fixed.erg"));
    EXPECT_TRUE(apptest::fs::is_regular_file(files / "Fixed_001.erg"));
    EXPECT_FALSE(apptest::fs::exists(files / "FixedEndless.erg"));
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(20000), 0) << app.output();
}

// A front end that writes the throttle until ended and then vanishes leaves the write held, as
// every write is; the session log says which client left which write behind, and the car goes on
// at full throttle.
TEST_F(AppE2E, AFrontEndThatLeavesWithWritesHeldIsNamedInTheLog)
{
    path project = apptest::copyExample();
    apptest::addTestRun(
        project, "Endless",
        "Vehicle = DemoCar\nDrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n");
    Client client, watcher;
    std::unique_ptr<AppProcess> started = startIdleWith(&client, project);
    AppProcess &app = *started;
    ASSERT_FALSE(HasFailure());
    zaftest::ServerEntry server;
    ASSERT_TRUE(apptest::findServer(app.pid(), &server, 10000));
    ASSERT_TRUE(watcher.connect(zaftest::loopback(), server.port));

    std::vector<uint8_t> start = apptest::simstartMsg("Endless");
    ASSERT_TRUE(client.sendAppMsg(2, start.data(), start.size()));
    ASSERT_TRUE(apptest::waitCoreMsg(client, "ss2", nullptr, 30000, nullptr, [](const AppMsg &m) {
        return (int32_t)zaftest::get32(m.data.data() + 16) >= 0; // simulating
    })) << app.output();
    // "DVAwr": VC.Gas, absolute, until ended, 1.0.
    std::vector<uint8_t> write = apptest::coreMsg("DVAwr", 12);
    const std::string name = "VC.Gas";
    write.insert(write.end(), {'d', 0, 0, 0xff, 0xff, 0xff, 0xff});
    write.insert(write.end(), name.begin(), name.end());
    write.push_back(0);
    const double one = 1.0;
    uint64_t bits;
    memcpy(&bits, &one, 8);
    for (int i = 7; i >= 0; i--)
        write.push_back(uint8_t(bits >> (8 * i)));
    ASSERT_TRUE(client.sendAppMsg(2, write.data(), write.size()));
    ASSERT_TRUE(watcher.subscribe({"VC.Gas"}, 20));
    ASSERT_TRUE(
        apptest::eventually([&] { return watcher.receiveData(1000) && watcher.value("VC.Gas") == 1.0; }, 20000));
    client.reset(); // gone without a word

    const std::string warning = " left with 1 write it made still held: VC.Gas (until released). A write stays until";
    ASSERT_TRUE(
        apptest::eventually([&] { return apptest::sessionLog(project).find(warning) != std::string::npos; }, 20000))
        << apptest::sessionLog(project);
    EXPECT_NE(apptest::sessionLog(project).find("WARNING\t\tZaf client "), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(watcher.receiveData(5000));
    EXPECT_EQ(watcher.value("VC.Gas"), 1.0);
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(20000), 0) << app.output();
}

// "restart": the program shuts down and executes its own file again, with the new arguments.
TEST_F(AppE2E, RestartRunsTheProgramAgainWithNewArguments)
{
    path project = apptest::copyExample();
    Client client;
    std::unique_ptr<AppProcess> started = startIdleWith(&client, project);
    AppProcess &app = *started;
    ASSERT_FALSE(HasFailure());

    std::vector<uint8_t> restart = apptest::coreMsg("restart", 11);
    restart[10] = 2;
    for (const std::string &a : {std::string("-logfile"), std::string("second.log")}) {
        restart.insert(restart.end(), a.begin(), a.end());
        restart.push_back(0);
    }
    ASSERT_TRUE(client.sendAppMsg(2, restart.data(), restart.size()));
    // The same process, now with the new command line: it idles again, logging where it was told.
    auto restartedLogIdles = [&] {
        path logDir = project / "SimOutput" / apptest::hostDir() / "Log";
        for (const auto &e : apptest::fs::directory_iterator(logDir))
            if (e.path().filename().string().find("second.log") != std::string::npos &&
                apptest::slurpFile(e.path()).find("IDLE\t") != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(apptest::eventually(restartedLogIdles, 30000)) << apptest::sessionLog(project) << app.output();
    EXPECT_NE(apptest::sessionLog(project).find("SHUTDOWN\tVelmotra shutdown and restart initiated"),
              std::string::npos);
    EXPECT_TRUE(app.running());
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(20000), 0) << app.output();
}

TEST_F(AppE2E, MissingConfigWithoutTestRunKeepsAnEmergencyLoopThatSigtermEndsWithOne)
{
    path project = apptest::copyExample();
    apptest::fs::remove_all(project / "Data/Config");
    AppProcess app(project, {});
    zaftest::ServerEntry server;
    ASSERT_TRUE(apptest::findServer(app.pid(), &server, 30000)) << app.output();
    EXPECT_TRUE(apptest::eventually(
        [&] {
            for (const zaftest::ServerEntry &e : zaftest::queryBroker(zaftest::brokerPort(), 200))
                if (e.status == "FATAL ERROR - Application stopped")
                    return true;
            return false;
        },
        10000));
    EXPECT_TRUE(app.running());
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(20000), 1) << app.output();
    EXPECT_NE(app.output().find("Can't find project directory"), std::string::npos) << app.output();
}

TEST_F(AppE2E, FatalSignalIsReportedAndExitsOne)
{
    path project = apptest::copyExample();
    zaftest::ServerEntry server;
    std::unique_ptr<AppProcess> started = startIdle(project, &server);
    AppProcess &app = *started;
    app.signal(SIGSEGV);
    EXPECT_EQ(app.wait(20000), 1) << app.output();
    EXPECT_NE(app.output().find("Caught signal SIGSEGV (11)"), std::string::npos) << app.output();
    EXPECT_NE(app.output().find("Simulation program terminates"), std::string::npos) << app.output();
    EXPECT_NE(apptest::sessionLog(project).find("ERROR\t\tCaught signal SIGSEGV (11)"), std::string::npos);
}

// SIGTERM, SIGINT, and SIGHUP of a closed terminal, end a command-line run with its files finished,
// and the run cut short is an error of its own in every record a pipeline reads: the session log
// ends it SIM_ABORT and the system log's SIM line counts the error. A second stop signal right
// behind the first ends the program once the result file is finished, its infofile whole with the
// test run's name and the versions: both reach the program stopped, so that their handlers run one
// after the other before the loop takes the first.
struct StopSignal {
    const char *name;
    std::vector<int> signals;
};

class AppE2EStopSignal : public AppE2E, public testing::WithParamInterface<StopSignal> {};

TEST_P(AppE2EStopSignal, DuringACommandLineRunEndsTheRunAndExitsOne)
{
    const StopSignal &c = GetParam();
    path project = apptest::copyExample();
    apptest::addTestRun(
        project, "Endless",
        "Vehicle = DemoCar\nDrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n");
    AppProcess app(project, {"-dstore", "-taccel", "1", "Endless"});
    ASSERT_TRUE(apptest::eventually(
        [&] { return apptest::sessionLog(project).find("SIMULATE\tEndless") != std::string::npos; }, 30000))
        << app.output() << apptest::sessionLog(project);
    // The warning comes after the start line, once the run simulates: under load it may not be in
    // the log yet when the start line is.
    EXPECT_TRUE(apptest::eventually(
        [&] { return apptest::sessionLog(project).find("it runs until it is stopped") != std::string::npos; }, 30000))
        << apptest::sessionLog(project);
    if (c.signals.size() > 1)
        app.signal(SIGSTOP);
    for (int sig : c.signals)
        app.signal(sig);
    if (c.signals.size() > 1)
        app.signal(SIGCONT);
    ASSERT_EQ(app.wait(20000), 1) << app.output();
    std::string log = apptest::sessionLog(project);
    if (c.signals.size() == 1) {
        const std::string error = "ERROR\t\tTestrun 'Endless' interrupted by signal " + std::to_string(c.signals[0]);
        const size_t logged = log.find(error), ended = log.find("SIM_ABORT\tEndless\t");
        ASSERT_NE(logged, std::string::npos) << log;
        ASSERT_NE(ended, std::string::npos) << log; // the run was closed properly, as an aborted one
        EXPECT_LT(logged, ended) << log;
        EXPECT_EQ(log.find("SIM_END\t"), std::string::npos) << log;
        // SIM, start time, project, user, test run, errors, time, distance
        const std::string sys = apptest::systemLog(project);
        std::smatch sim;
        ASSERT_TRUE(std::regex_search(sys, sim, std::regex("\nSIM\t[0-9]+\t[^\t]*\t[^\t]*\tEndless\t([0-9]+)\t")))
            << sys;
        EXPECT_EQ(sim[1].str(), "1") << sys;
    } else {
        // The two handlers may run at once on two threads; only one of them takes the first signal.
        const std::string out = app.output();
        const size_t caught = out.find("Caught signal ");
        EXPECT_NE(caught, std::string::npos) << out;
        EXPECT_EQ(out.find("Caught signal ", caught + 1), std::string::npos) << out;
    }
    std::vector<path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    const std::string info = apptest::slurpFile(ergs[0].string() + ".info");
    EXPECT_NE(info.find("Testrun = Endless"), std::string::npos) << info;
    EXPECT_NE(info.find("Velmotra.NumVersion"), std::string::npos) << info;
    EXPECT_FALSE(apptest::ergColumn(ergs[0], "Time").empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, AppE2EStopSignal,
                         testing::Values(StopSignal{"SIGTERM", {SIGTERM}}, StopSignal{"SIGINT", {SIGINT}},
                                         StopSignal{"SIGHUP", {SIGHUP}},
                                         StopSignal{"SIGHUPThenSIGTERM", {SIGHUP, SIGTERM}}),
                         [](const testing::TestParamInfo<StopSignal> &i) { return std::string(i.param.name); });

// A run ended by a signal keeps the results it computed until shortly before: the handler of a
// fatal signal writes the rows gathered for the next write; SIGKILL lets no handler run, but what
// has gathered reaches the file at least once a second.
struct KilledRun {
    const char *name;
    int signal;
    double dtFile;      // s between two rows
    const char *killAt; // simulation time of the log line the signal follows: far less than a
                        // write's worth (64 kB) of rows, and for SIGKILL past a flush or two
    int exitCode;
};

class AppE2EKilledRun : public AppE2E, public testing::WithParamInterface<KilledRun> {};

TEST_P(AppE2EKilledRun, KeepsTheResultsComputedUntilShortlyBefore)
{
    const KilledRun &c = GetParam();
    path project = apptest::copyExample();
    apptest::addTestRun(project, "Endless",
                        "Vehicle = DemoCar\nDrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n"
                        "DStore.dtFile = " +
                            std::to_string(c.dtFile) + "\nDrivMan.0.Cmds:\n\tTime=" + c.killAt + " Log \"kill now\"\n");
    AppProcess app(project, {"-dstore", "-taccel", "1", "Endless"});
    // Signalled at a simulation time, however slowly the machine lets the run go.
    ASSERT_TRUE(
        apptest::eventually([&] { return apptest::sessionLog(project).find("kill now") != std::string::npos; }, 60000))
        << app.output() << apptest::sessionLog(project);
    app.signal(c.signal);
    ASSERT_EQ(app.wait(20000), c.exitCode) << app.output();
    std::vector<path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    std::vector<double> time = apptest::ergColumn(ergs[0], "Time");
    // At least a tenth of a second, or a second, of rows: the run may run slow under load.
    ASSERT_GE(time.size(), 100u) << "rows kept: " << time.size();
    for (size_t i = 1; i < time.size(); i++)
        ASSERT_NEAR(time[i] - time[i - 1], c.dtFile, 1e-9) << i;
}

INSTANTIATE_TEST_SUITE_P(Signals, AppE2EKilledRun,
                         testing::Values(KilledRun{"FatalSignal", SIGSEGV, 0.001, "0.15", 1},
                                         KilledRun{"SIGKILL", SIGKILL, 0.01, "2.5", 128 + SIGKILL}),
                         [](const testing::TestParamInfo<KilledRun> &i) { return std::string(i.param.name); });

// A result directory removed while the run writes into it: the run fails with exit code 1.
TEST_F(AppE2E, AResultDirectoryRemovedDuringTheRunExitsOne)
{
    path project = apptest::copyExample();
    apptest::addTestRun(project, "Short",
                        "Vehicle = DemoCar\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 1.5\nDrivMan.0.LatDyn = Step 0\n"
                        "DrivMan.0.LongDyn = Manual\n");
    AppProcess app(project, {"-dstore", "-taccel", "1", "Short"});
    path out = project / "SimOutput" / apptest::hostDir();
    auto resultDir = [&] {
        for (const auto &e : apptest::fs::directory_iterator(out))
            if (e.is_directory() && e.path().filename() != "Log")
                return e.path();
        return path();
    };
    // Removed once the file is being written (its first infofile is written, not just its name
    // taken): removing the directory while the store is still creating it would test the start of
    // saving instead.
    auto writing = [&] {
        const path dir = apptest::fs::is_directory(out) ? resultDir() : path();
        if (dir.empty())
            return false;
        for (const auto &e : apptest::fs::directory_iterator(dir))
            if (e.path().extension() == ".info" &&
                apptest::slurpFile(e.path()).find("File.Format") != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(apptest::eventually(writing, 30000)) << app.output();
    // The program may still add a file while the directory is emptied, and then it is not empty
    // for its removal: emptied again until it is gone.
    const path removed = resultDir();
    std::error_code error;
    for (int attempt = 0; attempt < 100; attempt++) {
        apptest::fs::remove_all(removed, error);
        if (!error)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(error) << error.message();
    ASSERT_EQ(app.wait(kRunTimeoutMs), 1) << app.output();
    std::string log = apptest::sessionLog(project);
    EXPECT_NE(log.find("was removed while it was written"), std::string::npos) << log;
    EXPECT_NE(log.find("Results of testrun 'Short' are incomplete"), std::string::npos) << log;
    EXPECT_TRUE(resultDir().empty());
}

// A test-run name holding a line break and a tab forges no lines in the logs and no line break in
// the result file name.
TEST_F(AppE2E, ControlCharactersInATestRunNameForgeNoLogLinesOrFileNames)
{
    path project = apptest::copyExample();
    const std::string name = "Odd\nSIM_END\tForged";
    apptest::addTestRun(project, name,
                        "Vehicle = DemoCar\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 0.1\nDrivMan.0.LatDyn = Step 0\n"
                        "DrivMan.0.LongDyn = Manual\n");
    AppProcess app(project, {"-dstore", name});
    ASSERT_EQ(app.wait(kRunTimeoutMs), 0) << app.output();
    auto linesStartingWith = [](const std::string &text, const std::string &start) {
        int n = 0;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            n += line.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    };
    std::string log = apptest::sessionLog(project);
    EXPECT_EQ(linesStartingWith(log, "SIM_END\t"), 1) << log;
    EXPECT_NE(log.find("SIM_END\tOdd\\nSIM_END\\tForged\t"), std::string::npos) << log;
    std::string sys = apptest::systemLog(project);
    EXPECT_EQ(linesStartingWith(sys, "SIM\t"), 1) << sys;
    EXPECT_EQ(linesStartingWith(sys, "SIM_END"), 0) << sys;
    std::vector<path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    EXPECT_EQ(ergs[0].filename().string().rfind("Odd_SIM_END_Forged_", 0), 0u) << ergs[0];
}

} // namespace
