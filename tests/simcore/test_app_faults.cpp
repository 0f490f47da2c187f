// End-to-end tests of faults a new user met with velmotra-app on the small project
// tests/data/faults: the default car data set on its Dummy powertrain, a road held by the test run,
// malformed maneuver messages of a front end, FIFOs, directories and broken files named where a
// file is expected, a step size no run can use, and values that are no numbers. Every refused start
// ends within seconds with an error naming the file and key, and leaves nothing leaking behind.
#include "app_process.h"

#include <algorithm>
#include <functional>
#include <map>
#include <sys/stat.h>

namespace {

using apptest::AppProcess;
using apptest::fs::path;

constexpr int kRunTimeoutMs = 60000;
constexpr int kRefusedTimeoutMs = 10000; // a refused start says so at once, not after a time-out

// Keys replaced (or added) in a parameter file; a text key's value starts with ":\n".
using Keys = std::map<std::string, std::string>;

std::string withKeys(const std::string &text, const Keys &keys)
{
    std::istringstream in(text);
    std::string out, line;
    Keys left = keys;
    bool skipping = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '\t') {
            if (!skipping)
                out += line + "\n";
            continue;
        }
        const std::string key = line.substr(0, line.find_first_of(" =:"));
        auto it = left.find(key);
        skipping = it != left.end();
        if (!skipping) {
            out += line + "\n";
            continue;
        }
        out += key + (it->second.rfind(":\n", 0) == 0 ? it->second : " = " + it->second) + "\n";
        left.erase(it);
    }
    for (const auto &[key, value] : left)
        out += key + (value.rfind(":\n", 0) == 0 ? value : " = " + value) + "\n";
    return out;
}

class AppFaults : public testing::Test {
protected:
    void SetUp() override
    {
        zaftest::brokerPort(); // private broker port, inherited by the program
        broker = std::make_unique<zaftest::ThreadBroker>();
        ASSERT_TRUE(broker->running());
        project = apptest::copyProject(path(VQ_TEST_DATA_DIR) / "faults" / "Data", "Faults");
    }
    // A copy of a file of the project with keys replaced, under another name.
    void variant(const std::string &dir, const std::string &from, const std::string &to, const Keys &keys)
    {
        apptest::writeFile(project / "Data" / dir / to,
                           withKeys(apptest::slurpFile(project / "Data" / dir / from), keys));
    }
    // Runs a test run from the command line; its exit code (-1 when it ran past the time-out).
    int run(const std::string &testRun, int timeoutMs, bool store = false, std::vector<std::string> args = {})
    {
        if (store)
            args.push_back("-dstore");
        args.push_back(testRun);
        app = std::make_unique<AppProcess>(project, args);
        return app->wait(timeoutMs);
    }
    std::string log() const { return apptest::sessionLog(project); }
    // A refused start: exit code 1 within the time, the error in the session log, no leak report.
    void expectRefused(const std::string &testRun, const std::string &error)
    {
        SCOPED_TRACE(testRun);
        apptest::fs::remove_all(project / "SimOutput");
        EXPECT_EQ(run(testRun, kRefusedTimeoutMs), 1) << app->output();
        EXPECT_NE(log().find("ERROR\t\t" + error), std::string::npos) << error << "\n" << log();
        EXPECT_EQ(app->output().find("LeakSanitizer"), std::string::npos) << app->output();
    }

    std::unique_ptr<zaftest::ThreadBroker> broker;
    std::unique_ptr<AppProcess> app;
    path project;
};

// ---- the default car ----------------------------------------------------------------------------

// The default car data set runs on the Dummy powertrain: it is in "drive" at once, so the start
// finishes at once instead of holding the run until the 240 s start time-out.
TEST_F(AppFaults, DefaultCarOnItsDummyPowertrainStartsAtOnce)
{
    ASSERT_EQ(run("DefaultCar", kRunTimeoutMs, true), 0) << app->output() << log();
    EXPECT_NE(log().find("SIM_END\tDefaultCar\t2s"), std::string::npos) << log();
    EXPECT_EQ(log().find("ERROR"), std::string::npos) << log();
    std::vector<path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    std::vector<double> state = apptest::ergColumn(ergs[0], "Vhcl.OperationState");
    ASSERT_FALSE(state.empty());
    EXPECT_EQ(state.front(), 4); // "drive" from the first stored cycle
    // A user state the built-in operator has no way into ends the start at once, saying why.
    variant("TestRun", "DefaultCar", "UserState", {{"DrivMan.Init.OperatorState", "user2"}});
    expectRefused("UserState", "DrivMan.VhclOperator: KVTOperator can't bring the vehicle into the user state 2 "
                               "demanded at the start; the start can't finish");
}

// ---- a road inside the test run ------------------------------------------------------------------

// "Road.Definition" is the run's road: the car starts 20 m along its route and rolls on along it,
// where it would stand at the origin of flat ground if the definition went unread.
TEST_F(AppFaults, RoadDefinedInsideTheTestRunIsTheRunsRoad)
{
    ASSERT_EQ(run("RoadInside", kRunTimeoutMs, true), 0) << app->output() << log();
    EXPECT_EQ(log().find("names no road"), std::string::npos) << log();
    std::vector<path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    // Along the route under the front axle, 1.9 m ahead of the start point, at 10 m/s; the last row
    // is stored 10 ms before the end of the two seconds.
    std::vector<double> time = apptest::ergColumn(ergs[0], "Time"),
                        sRoad = apptest::ergColumn(ergs[0], "Car.Road.sRoad");
    ASSERT_GT(sRoad.size(), 100u);
    ASSERT_EQ(sRoad.size(), time.size());
    EXPECT_NEAR(sRoad.front(), 20 + 1.9, 0.01);
    EXPECT_NEAR(sRoad.back(), 20 + 1.9 + 10 * time.back(), 0.02); // within a cycle
}

TEST_F(AppFaults, BrokenRoadDefinitionsFailTheStart)
{
    apptest::writeFile(project / "Data/Road/Garbage.bin", std::string("\x01\x02garbage\x7f", 10));
    const struct {
        std::string name, definition, error;
    } cases[] = {
        {"NoNumber", ":\n\tFileIdent KVTRoad 4.5\n\tStraight abc",
         "adding segment of type 'Straight' to reference line"},
        {"NoIdent", ":\n\tStraight 100", "'Road.Definition' of the test run: no line 'FileIdent KVTRoad 4.5'"},
        {"Empty", ":", "'Road.Definition' of the test run holds no road: a text block"},
        {"MissingCRG", ":\n\tFileIdent KVTRoad 4.5\n\tStraight 100\n\tCRG 10 0 1 1 1 0 Missing.crg asphalt 0.2 0.3",
         "adding segment of type 'File' to reference line 1: failed to read external file 'Missing.crg'"},
        {"GarbageDigRoad", ":\n\tFileIdent KVTRoad 4.5\n\tDigRoad Garbage.bin\n\tStraight 10",
         "failed to use external file 'Garbage.bin'"},
    };
    for (const auto &c : cases) {
        variant("TestRun", "RoadInside", c.name, {{"Road.Definition", c.definition}});
        expectRefused(c.name, c.error);
    }
}

// ---- maneuver messages of a front end ------------------------------------------------------------

// Malformed "DM" messages are each refused with a log line that does not count against the run:
// the run goes on to its end without errors (four counted warnings would have ended it). A message
// whose last text lacks its zero is taken up to its end: here its commands for maneuver 1 and then a
// jump there, which ends the run well before maneuver 0's 4 s.
TEST_F(AppFaults, MalformedManeuverMessagesDoNotEndTheRun)
{
    apptest::writeFile(project / "Data/Config/SimParameters",
                       apptest::slurpFile(project / "Data/Config/SimParameters") + "SimParam.TAccel = 1\n");
    variant("TestRun", "DefaultCar", "Slow",
            {{"DrivMan.0.TimeLimit", "4"},
             {"DrivMan.nDMan", "2"},
             {"DrivMan.1.TimeLimit", "0.5"},
             {"DrivMan.1.LatDyn", "Step 0"},
             {"DrivMan.1.LongDyn", "Manual"},
             {"DrivMan.1.Label", "Far"}});
    app = std::make_unique<AppProcess>(project, std::vector<std::string>{});
    zaftest::ServerEntry server;
    ASSERT_TRUE(apptest::findServer(app->pid(), &server, 30000)) << app->output();
    ASSERT_TRUE(apptest::eventually([&] { return log().find("IDLE\t") != std::string::npos; }, 10000));
    zaftest::Client client;
    ASSERT_TRUE(client.connect(zaftest::loopback(), server.port)) << app->output();
    std::vector<uint8_t> start = apptest::simstartMsg("Slow");
    ASSERT_TRUE(client.sendAppMsg(2, start.data(), start.size()));
    ASSERT_TRUE(apptest::waitCoreMsg(client, "ss3", nullptr, 20000, nullptr, [](const zaftest::AppMsg &m) {
        return zaftest::get32(m.data.data() + 20) == 3; // state class Simulate
    }));
    const std::string messages[] = {
        std::string("DM", 2),
        std::string("DMsmc\0\0\0\0\0\0\0\0\0\0\0"
                    "1",
                    17), // reference without its zero: maneuver 1 without commands
        std::string("DMsmc\0\0\0\0\0\0\0\0\0\0\0"
                    "1\0Log \"replaced while running\"",
                    46), // command without its zero
        std::string("DMjmp\0\0\0"
                    "Far",
                    11), // target without its zero
        std::string("DMj", 3),
    };
    for (const std::string &m : messages)
        ASSERT_TRUE(client.sendAppMsg(2, m.data(), m.size()));
    zaftest::AppMsg stop;
    ASSERT_TRUE(apptest::waitCoreMsg(client, "stop", &stop, 30000)) << log();
    EXPECT_EQ(stop.data[21], 0); // not stopped by the user: the maneuver list ended
    EXPECT_EQ(stop.data[22], 0); // without errors
    const std::string l = log();
    const size_t end = l.find("SIM_END\tSlow\t");
    ASSERT_NE(end, std::string::npos) << l;
    EXPECT_LT(std::stod(l.substr(end + 13)), 4.0) << l; // maneuver 1 reached by the jump
    EXPECT_NE(l.find("\t\treplaced while running"), std::string::npos) << l;
    EXPECT_EQ(l.find("Too many warnings"), std::string::npos) << l;
    EXPECT_EQ(l.find("not in state 'Simulate'"), std::string::npos) << l;
    for (const char *refused :
         {"ZAF msg 'DM' refused: too short (2 bytes)", "ZAF msg 'DMj' refused: too short (3 bytes)"})
        EXPECT_NE(l.find("\t\t" + std::string(refused)), std::string::npos) << refused << "\n" << l;
    EXPECT_EQ(l.find("not terminated"), std::string::npos) << l;
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(20000), 0) << app->output();
}

// ---- files that are no files ---------------------------------------------------------------------

// A FIFO would hold the reader until a writer came; a directory is no file either. Named as a road,
// tire property, RTTire characteristic or KnC mapping file, each is refused at once, naming it.
TEST_F(AppFaults, FifosAndDirectoriesNamedAsFilesAreRefusedAtOnce)
{
    for (const char *fifo : {"Data/Road/Fifo.rd6", "Data/Tire/Fifo.tir", "Data/Tire/Fifo.bin", "Data/Chassis/Fifo"}) {
        apptest::fs::create_directories((project / fifo).parent_path());
        ASSERT_EQ(mkfifo((project / fifo).c_str(), 0666), 0) << fifo;
    }
    apptest::fs::create_directories(project / "Data/Tire/Dir.tir");
    variant("TestRun", "DefaultCar", "RoadFifo", {{"Road.FName", "Fifo.rd6"}});
    variant("TestRun", "DefaultCar", "TirFifo", {{"Tire.0", "MF_Fifo"}});
    variant("TestRun", "DefaultCar", "TirDir", {{"Tire.1", "MF_Dir"}});
    variant("TestRun", "DefaultCar", "RTFifo", {{"Tire.2", "RT_Fifo"}});
    variant("Vehicle", "DefaultCar", "KnCFifo", {{"SuspF.Kin.0.FName", "Fifo"}});
    variant("TestRun", "DefaultCar", "KnCFifo", {{"Vehicle", "KnCFifo"}});
    expectRefused("RoadFifo", "failed to open file './Data/Road/Fifo.rd6': is no regular file");
    expectRefused("TirFifo", "Tire MagicFormula: File ./Data/Tire/Fifo.tir: is no regular file");
    expectRefused("TirDir", "Tire MagicFormula: File ./Data/Tire/Dir.tir: is a directory");
    expectRefused("RTFifo", "Can't open RTTire BinFile ('./Data/Tire/Fifo.bin'): is no regular file");
    expectRefused("KnCFifo", "KnC: Can't read file 'Data/Chassis/Fifo': is no regular file");
}

// A session log named on the command line is opened at its place, never through a link (whose
// target stays as it was); a link or a FIFO there ends the start at once, naming the file.
TEST_F(AppFaults, ASessionLogThatIsALinkOrAFifoIsRefusedAtOnce)
{
    const path logDir = project / "SimOutput" / apptest::hostDir() / "Log", outside = project / "outside.log";
    apptest::writeFile(outside, "outside\n");
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link");
        apptest::fs::remove_all(project / "SimOutput");
        apptest::fs::create_directories(logDir);
        // The name given is made absolute and flattened into one file name in the log directory.
        std::string flat = (apptest::fs::canonical(project) / "named.log").string();
        std::replace(flat.begin(), flat.end(), '/', '_');
        const path log = logDir / flat;
        if (fifo)
            ASSERT_EQ(mkfifo(log.c_str(), 0666), 0);
        else
            apptest::fs::create_symlink(outside, log);
        app = std::make_unique<AppProcess>(project, std::vector<std::string>{"-logfile", "named.log", "DefaultCar"});
        EXPECT_EQ(app->wait(kRefusedTimeoutMs), 1) << app->output();
        EXPECT_NE(app->output().find("can't open the log file '" + log.lexically_relative(project).string() +
                                     "': " + (fifo ? "is no regular file" : "is a symbolic link")),
                  std::string::npos)
            << app->output();
    }
    EXPECT_EQ(apptest::slurpFile(outside), "outside\n");
}

// Broken tire property files are named in the messages: the one cut short with the keys it lacks,
// binary garbage with its first line.
TEST_F(AppFaults, BrokenTirePropertyFilesAreNamed)
{
    variant("TestRun", "DefaultCar", "TirCut", {{"Tire.3", "MF_Cut"}});
    variant("TestRun", "DefaultCar", "TirGarbage", {{"Tire.0", "MF_Garbage"}});
    expectRefused("TirCut", "No entry 'Lat.PCY1', file './Data/Tire/MF_Cut', property file './Data/Tire/Cut.tir'");
    expectRefused("TirGarbage", "Tire MagicFormula: File ./Data/Tire/Garbage.tir, line 1: a NUL byte in the line");
}

// ---- values no run can use -----------------------------------------------------------------------

// Values that are no numbers (NaN, infinity), or too few of them, are refused naming file and key,
// where they ran on NaN, into a model instability, on a made-up default or on wheels without brake
// torque.
TEST_F(AppFaults, ValuesThatAreNoNumbersAreRefusedNamingFileAndKey)
{
    variant("Vehicle", "DefaultCar", "MassAbc", {{"Body.mass", "abc"}});
    variant("Vehicle", "DefaultCar", "SpringNaN", {{"SuspF.Spring", ":\n\t0.0\t0.0\n\t1.0\tnan"}});
    variant("Vehicle", "DefaultCar", "MassInf", {{"Body.mass", "inf"}});
    variant("Vehicle", "DefaultCar", "SpringInf", {{"SuspF.Spring", ":\n\t0.0\t0.0\n\t1.0\t-inf"}});
    variant("Vehicle", "DefaultCar", "BrakeOneValue",
            {{"Brake.Kind", "Hyd 1"},
             {"Brake.System.Kind", "PresDistrib 1"},
             {"Brake.System.PedalAct2pMC", "100"},
             {"Brake.System.pWB2Trq", "10"}});
    const struct {
        std::string testRun;
        Keys keys;
        std::string error;
    } cases[] = {
        {"MassAbc",
         {{"Vehicle", "MassAbc"}},
         "Value of 'Body.mass' is not a number: 'abc', file './Data/Vehicle/MassAbc'"},
        {"SpringNaN",
         {{"Vehicle", "SpringNaN"}},
         "Value in table 'SuspF.Spring' is not a finite number, file './Data/Vehicle/SpringNaN'"},
        {"MassInf",
         {{"Vehicle", "MassInf"}},
         "Value of 'Body.mass' is not a finite number: 'inf', file './Data/Vehicle/MassInf'"},
        {"SpringInf",
         {{"Vehicle", "SpringInf"}},
         "Value in table 'SuspF.Spring' is not a finite number, file './Data/Vehicle/SpringInf'"},
        {"StartSpeedHuge",
         {{"DrivMan.Init.Velocity", "1e999"}},
         "Value of 'DrivMan.Init.Velocity' is not a finite number: '1e999', file '././Data/TestRun/StartSpeedHuge'"},
        {"BrakeOneValue",
         {{"Vehicle", "BrakeOneValue"}},
         "HydBrakeSystem 'PresDistrib': 'Brake.System.pWB2Trq' holds 1 values, one per wheel (4) expected, file "
         "'./Data/Vehicle/BrakeOneValue'"},
        {"TimeLimitNaN",
         {{"DrivMan.0.TimeLimit", "nan"}},
         "Value of 'DrivMan.0.TimeLimit' is not a number: 'nan', file '././Data/TestRun/TimeLimitNaN'"},
        {"VelControlNaN",
         {{"DrivMan.0.LongDyn", "VelControl nan"}},
         "Man 0: key 'DrivMan.0.LongDyn' holds a word that is not a number: 'nan', file "
         "'././Data/TestRun/VelControlNaN'"},
        {"StartSpeedNaN",
         {{"DrivMan.Init.Velocity", "nan"}},
         "Value of 'DrivMan.Init.Velocity' is not a number: 'nan', file '././Data/TestRun/StartSpeedNaN'"},
        {"RTTireNaN",
         {{"Tire.1", "RT_NaN"}},
         "RTTire aligning torque map holds values that are no numbers (NaN or infinite) (file "
         "'./Data/Tire/NaNMap.bin')"},
    };
    for (const auto &c : cases) {
        variant("TestRun", "DefaultCar", c.testRun, c.keys);
        expectRefused(c.testRun, c.error);
    }
}

// ---- keys nobody read -----------------------------------------------------------------------------

// A key a module asked for under another spelling is named after the start, in one warning per
// file, with the key it was most likely meant to be; the run itself goes on with the default.
TEST_F(AppFaults, MisspeltKeysAreNamedInOneWarningPerFile)
{
    variant("TestRun", "DefaultCar", "Misspelt",
            {{"DrivMan.Init.Velocty", "10"},
             {"DrivMan.nDMan", "2"},
             {"DrivMan.1.TimeLimit", "1"},
             {"DrivMan.1.LatDyn", "Step 0"},
             {"DrivMan.1.LongDin", "Manual"}});
    ASSERT_EQ(run("Misspelt", kRunTimeoutMs), 0) << app->output() << log();
    const std::string text = log(), warning = "WARNING\t\tKeys of '././Data/TestRun/Misspelt' that no module read: ";
    const size_t at = text.find(warning);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_NE(line.find("'DrivMan.Init.Velocty' (for 'DrivMan.Init.Velocity'?)"), std::string::npos) << line;
    EXPECT_NE(line.find("'DrivMan.1.LongDin' (for 'DrivMan.1.LongDyn'?)"), std::string::npos) << line;
    EXPECT_EQ(text.find("that no module read", at + line.size()), std::string::npos) << text; // one warning

    // The car without "Body.mass" (but with "Body.mas") is refused for its missing mass, and the
    // misspelt key is named too.
    std::string car = apptest::slurpFile(project / "Data/Vehicle/DefaultCar");
    car.replace(car.find("Body.mass ="), 11, "Body.mas =");
    apptest::writeFile(project / "Data/Vehicle/NoMass", car);
    variant("TestRun", "DefaultCar", "NoMass", {{"Vehicle", "NoMass"}});
    expectRefused("NoMass", "Vehicle: Body.mass: the car body has no mass (neither 'Body.mass' nor 'BodyA.mass' and "
                            "'BodyB.mass' give one), file './Data/Vehicle/NoMass'");
    EXPECT_NE(log().find("Keys of './Data/Vehicle/NoMass' that no module read: 'Body.mas' (for 'Body.mass'?)"),
              std::string::npos)
        << log();

    // The test run's output quantities are read when the storing is prepared, after the rest.
    variant("TestRun", "DefaultCar", "MisspeltOutQuants", {{"DStore.OutQuant", "Time Car.v"}});
    apptest::fs::remove_all(project / "SimOutput");
    ASSERT_EQ(run("MisspeltOutQuants", kRunTimeoutMs), 0) << app->output() << log();
    EXPECT_NE(log().find("Keys of '././Data/TestRun/MisspeltOutQuants' that no module read: 'DStore.OutQuant' (for "
                         "'DStore.OutQuants'?)"),
              std::string::npos)
        << log();

    // The project's own runs name none.
    apptest::fs::remove_all(project / "SimOutput");
    ASSERT_EQ(run("RoadInside", kRunTimeoutMs), 0) << app->output() << log();
    EXPECT_EQ(log().find("that no module read"), std::string::npos) << log();

    // Every other kind of file a start reads, from the fixtures of its own tests: first with the key's
    // line "<key> = <value>" in place of its own (or added), which names nothing, then with that key
    // misspelt, which names it in that file's warning, the run going on.
    const path examples = path(VQ_EXAMPLES_DIR) / "QuickStart/Data", data = VQ_TEST_DATA_DIR;
    auto copy = [&](const path &from, const path &to) {
        apptest::fs::create_directories((project / to).parent_path());
        apptest::fs::copy_file(from, project / to, apptest::fs::copy_options::overwrite_existing);
    };
    const std::string kHead = "#INFOFILE1.1 - Do not remove this line!\n";
    const std::string radarCar = apptest::slurpFile(project / "Data/Vehicle/DefaultCar") +
                                 "Sensor.Radar.N = 1\nSensor.Radar.0.name = RD00\nSensor.Radar.0.pos = 3.5 0 0.5\n"
                                 "Sensor.Radar.0.rot = 0 0 0\nSensor.Radar.0.GainFName = RadarGain\n";
    const struct {
        path file;        // in the project
        std::string text; // its text before the key's line is set
        std::string key, value, misspelt;
        std::string testRun; // the variant of "DefaultCar" (or "RoadInside" for a trailer) that reads it
        Keys testRunKeys;
        std::function<void()> prepare = {};
        std::string named = {};                // as the warning names it, if not "'<misspelt>' (for '<key>'?)"
        std::vector<std::string> options = {}; // of the program
    } cases[] = {
        {"Data/Config/SimParameters",
         apptest::slurpFile(project / "Data/Config/SimParameters"),
         "DStore.dtFile",
         "0.01",
         "DStore.dtFlie",
         "DefaultCar",
         {}},
        {"Data/Tire/MF",
         apptest::slurpFile(examples / "Tire/Compact_MF61"),
         "Model.USE_MODE",
         "14",
         "Model.USE_MOD",
         "DefaultCar",
         {{"Tire.0", "MF"}},
         [&] { copy(examples / "Tire/Compact_205_60R15.tir", "Data/Tire/Compact_205_60R15.tir"); }},
        // A key of the MF tire's property file, which the tire file leaves to it.
        {"Data/Tire/Compact_205_60R15.tir",
         apptest::slurpFile(examples / "Tire/Compact_205_60R15.tir"),
         "USE_MODE",
         "4",
         "USE_MOD",
         "DefaultCar",
         {{"Tire.0", "MF"}},
         [&] {
             std::string tire = apptest::slurpFile(examples / "Tire/Compact_MF61");
             const size_t at = tire.find("Model.USE_MODE = ");
             tire.erase(at, tire.find('\n', at) + 1 - at);
             apptest::writeFile(project / "Data/Tire/MF", tire);
         },
         "'USE_MOD' in [MODEL] (for 'USE_MODE'?)"},
        {"Data/Tire/KVT",
         kHead + "FileIdent = Velmotra-Tire-KVTTIRE 2\nITFName = compact_205_60R15.itf\n",
         "Radial.Damping",
         "9000",
         "Radial.Dampng",
         "DefaultCar",
         {{"Tire.1", "KVT"}},
         [&] { copy(data / "kvttire/compact_205_60R15.itf", "Data/Tire/compact_205_60R15.itf"); }},
        // The library reads most of the file itself: those keys are no keys nobody read, but their
        // misspellings are named as well.
        {"Data/Tire/Korvelo",
         apptest::slurpFile(data / "korvelo/Korvelo_205_55R16"),
         "KinRollRadius",
         "0.305",
         "KinRollRadus",
         "DefaultCar",
         {{"Tire.2", "Korvelo"}}},
        {"Data/Tire/Korvelo",
         apptest::slurpFile(data / "korvelo/Korvelo_205_55R16"),
         "Init.TempSurf",
         "20",
         "Init.TempSrf",
         "DefaultCar",
         {{"Tire.2", "Korvelo"}}},
        {"Data/Chassis/McPherson",
         apptest::slurpFile(data / "chassis/Data/Chassis/McPherson"),
         "CalcMode",
         "Dyn",
         "CalcMod",
         "DefaultCar",
         {{"Vehicle", "McPhersonCar"},
          {"Tire.0", "Compact_MF61"},
          {"Tire.1", "Compact_MF61"},
          {"Tire.2", "Compact_MF61"},
          {"Tire.3", "Compact_MF61"}},
         [&] {
             copy(data / "vehicle/McPhersonCar", "Data/Vehicle/McPhersonCar");
             for (const char *f : {"Compact_MF61", "Compact_205_60R15.tir"})
                 copy(examples / "Tire" / f, path("Data/Tire") / f);
         }},
        {"Data/Trailer/Semi2Axle",
         apptest::slurpFile(data / "vehicle/trailer/Semi2Axle"),
         "Virtual.Frc.pos",
         "-4.3 0 0.9",
         "Virtual.Frc.pso",
         "RoadInside",
         {{"Trailer", "Semi2Axle"}}},
        {"Data/Trailer/Drawbar2Axle",
         apptest::slurpFile(data / "vehicle/trailer/Drawbar2Axle"),
         "Virtual.Frc.pos",
         "-2.75 0 1.0",
         "Virtual.Frc.pso",
         "RoadInside",
         {{"Trailer", "Semi2Axle"}, {"Trailer2", "Drawbar2Axle"}},
         [&] { copy(data / "vehicle/trailer/Semi2Axle", "Data/Trailer/Semi2Axle"); }},
        {"Data/Road/Circuit.rd6",
         apptest::slurpFile(examples / "Road/Circuit.rd6"),
         "Country",
         "DEU",
         "Contry",
         "DefaultCar",
         {{"Road.FName", "Circuit.rd6"}, {"Road.VhclRoute", "Circuit"}, {"Road.VhclStartPos", "20 -1.75 0"}}},
        {"Plugins/Gain.pluginfo",
         kHead +
             "FileIdent = Velmotra-PlugInfo 1\nModelclass = Generic\n"
             "FMU.Name = Gain\nFMUIn.u.Link = DDictVar\nFMUIn.u.Rel = Time\nFMUIn.b.Link = Value\nFMUIn.b.Rel = 2\n",
         "FMU.Inputs.ShowInDDict",
         "yes",
         "FMU.Inputs.ShowInDDcit",
         "DefaultCar",
         {{"GenericPlugin.Gain.AbsPlace", "IO_In"}, {"GenericPlugin.Gain.LocalPos", "0"}},
         [&] { copy(path(VQ_TEST_FMU_DIR) / "gain2.fmu", "Plugins/Gain.fmu"); }},
        // A component's own file, named by "<prefix>.FName" in place of its keys in the vehicle.
        {"Data/Misc/Steer",
         kHead + "FileIdent = Velmotra-Steering-Classic 1\nSteering.Rack2StWhl = 100\n",
         "Steering.Ctrl.LimitHigh",
         "50",
         "Steering.Ctrl.LimitHihg",
         "DefaultCar",
         {{"Vehicle", "SteerFile"}},
         [&] {
             std::string car = apptest::slurpFile(project / "Data/Vehicle/DefaultCar");
             const std::string own = "Steering.Kind = Classic\nSteering.Rack2StWhl = 100\n";
             car.replace(car.find(own), own.size(), "Steering.FName = Steer\n");
             apptest::writeFile(project / "Data/Vehicle/SteerFile", car);
         }},
        // Two handles read the model check's file, each some of its keys; every check is off.
        {"Data/Misc/ModelCheck",
         kHead + "FileIdent = Velmotra-ModelCheck 1\nDriver.DoIt = 0\nVehicleChar_BeforePre.DoIt = 0\nAero.DoIt = 0\n"
                 "EngineTrq.DoIt = 0\nPowerTrain.DoIt = 0\nTire.DoIt = 0\nSuspForceEl.DoIt = 0\nSuspKnC.DoIt = 0\n"
                 "SPMM.DoIt = 0\nBrake.DoIt = 0\n",
         "VehicleChar_AfterPre.DoIt",
         "0",
         "VehicleChar_AftrPre.DoIt",
         "DefaultCar",
         {},
         {},
         {},
         {"-mc"}},
        {"Data/Config/Project",
         kHead + "FileIdent = Velmotra-Project 1\n",
         "DataPool.Shared",
         "",
         "DataPool.Shard",
         "DefaultCar",
         {}},
        {"Data/Sensor/RCS_Car",
         apptest::slurpFile(data / "sensors/Sensor/RCS_Car"),
         "AzimRCS.type",
         "10log10",
         "AzimRCS.tpye",
         "DefaultCar",
         {{"Vehicle", "RadarCar"}},
         [&] {
             apptest::writeFile(project / "Data/Vehicle/RadarCar", radarCar);
             copy(data / "sensors/Sensor/RadarGain", "Data/Sensor/RadarGain");
         }},
        {"Data/Sensor/RadarGain",
         apptest::slurpFile(data / "sensors/Sensor/RadarGain"),
         "Type",
         "deg",
         "Tpye",
         "DefaultCar",
         {{"Vehicle", "RadarCar"}},
         [&] {
             apptest::writeFile(project / "Data/Vehicle/RadarCar", radarCar);
             copy(data / "sensors/Sensor/RCS_Car", "Data/Sensor/RCS_Car");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        if (c.prepare)
            c.prepare();
        variant("TestRun", c.testRun, "Reads", c.testRunKeys);
        const std::string right = withKeys(c.text, {{c.key, c.value}});
        apptest::writeFile(project / c.file, right);
        apptest::fs::remove_all(project / "SimOutput");
        ASSERT_EQ(run("Reads", kRunTimeoutMs, false, c.options), 0) << app->output() << log();
        EXPECT_EQ(log().find("that no module read"), std::string::npos) << log();

        std::string wrong = right;
        wrong.replace(wrong.find("\n" + c.key + " = ") + 1, c.key.size(), c.misspelt);
        apptest::writeFile(project / c.file, wrong);
        apptest::fs::remove_all(project / "SimOutput");
        ASSERT_EQ(run("Reads", kRunTimeoutMs, false, c.options), 0) << app->output() << log();
        apptest::writeFile(project / c.file, right); // the next cases may read it too
        const std::string all = log();
        const size_t at = all.find(c.file.string() + "' that no module read: ");
        if (at == std::string::npos) {
            ADD_FAILURE() << "no warning for " << c.misspelt << "\n" << all;
            continue;
        }
        const std::string line = all.substr(at, all.find('\n', at) - at);
        EXPECT_NE(line.find(c.named.empty() ? "'" + c.misspelt + "' (for '" + c.key + "'?)" : c.named),
                  std::string::npos)
            << line;
        EXPECT_EQ(all.find("that no module read", at + line.size()), std::string::npos) << all; // that one only
        EXPECT_EQ(all.rfind("that no module read", at), std::string::npos) << all;
    }
}

// A vector whose elements are not all numbers ("560, -1.75, 0") is refused naming key and file
// instead of giving 0 0 0; one of more values than the key has is refused too.
TEST_F(AppFaults, VectorsWithElementsThatAreNoNumbersAreRefused)
{
    variant("TestRun", "RoadInside", "Commas", {{"Road.VhclStartPos", "20, 0, 0"}});
    expectRefused("Commas", "Wrong number of elements or syntax error in 'Road.VhclStartPos', file "
                            "'././Data/TestRun/Commas'");
    variant("TestRun", "RoadInside", "FourValues", {{"Road.VhclStartPos", "20 0 0 1"}});
    expectRefused("FourValues", "Environment: 'Road.VhclStartPos' holds more than its three values s, t and angle");
    // s alone is a start position.
    variant("TestRun", "RoadInside", "OnlyS", {{"Road.VhclStartPos", "20"}});
    apptest::fs::remove_all(project / "SimOutput");
    ASSERT_EQ(run("OnlyS", kRunTimeoutMs, true), 0) << app->output() << log();
    std::vector<path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    EXPECT_NEAR(apptest::ergColumn(ergs[0], "Car.Road.sRoad").front(), 20 + 1.9, 0.01);
}

// A road file the test run names but that is not there is named with the key, the test run and the
// directories it was looked for in; an error in a road file's content names the file.
TEST_F(AppFaults, RoadFileMessagesNameKeyFileAndTestRun)
{
    variant("TestRun", "DefaultCar", "NoRoadFile", {{"Road.FName", "Circuit.rd5"}});
    expectRefused("NoRoadFile", "file 'Circuit.rd5' not found (road file 'Circuit.rd5' named by 'Road.FName' of test "
                                "run 'NoRoadFile')");
    EXPECT_NE(log().find("Environment: 'Road.FName' was looked for in the project directory, "), std::string::npos)
        << log();
    apptest::writeFile(project / "Data/Road/Bad.rd6",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
                       "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\n"
                       "Link.0.Seg.0.Param = abc\n");
    variant("TestRun", "DefaultCar", "BadRoadFile", {{"Road.FName", "Bad.rd6"}});
    expectRefused("BadRoadFile", "Road: length (0.0) for straight segment must be positive (Link.0.Seg.0.Param) "
                                 "(road file 'Bad.rd6', found as './Data/Road/Bad.rd6', named by 'Road.FName' of test "
                                 "run 'BadRoadFile')");
}

} // namespace
