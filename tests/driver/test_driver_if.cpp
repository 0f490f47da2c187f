// The driver interface: its parameter file, knowledge results, message handler, per-cycle
// commands, lite profile, vision and road callbacks, through the maneuver list as the core drives it.
#include "dm_fixture.h"
#include "common/Fifo.h"

#include "Driver.h"
#include "DriverPriv.h"
#include "Env.h"
#include "InfoUtils.h"
#include "LinMap.h"
#include "ObjectSensor.h"
#include "ParamGet.h"
#include "PathUtils.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using dmtest::DMRun;

// The directory macro has to expand to a string literal, because the compiler joins it with the
// path that follows.
const char *kStraight = VQ_TEST_DATA_DIR "/driverlib/Straights.rd6";

// A user driver model of the test: it presses the gas to 0.375 and turns the key to the starter,
// notes what it was handed, and fails the step it is told to.
struct TestUserDriver {
    // calls is raised before it is compared with failAt, so the -1 here never matches and no step
    // fails until a test sets a number. activeSeen starts at -1 to tell "not stepped yet" from the
    // 0 and 1 a step stores.
    int calls = 0, failAt = -1, activeSeen = -1, deleted = 0;
    double dt = 0;
} testUD;

// Hands out the one static record as the instance, reset first so that counts from an earlier
// start do not carry over. Read testUD.deleted before the next start, which sets it to 0 again.
void *testUDNew(tInfos *inf, const char *)
{
    testUD = TestUserDriver{};
    iGetDblOpt(inf, "TestUD.Gain", 1); // a key it reads; a value that is no number is the getter's error
    return &testUD;
}
int testUDCalc(void *instance, double dt)
{
    // The outputs are written before the result is decided, so a step that fails has set gas and
    // key as well. With calls at 30 and failAt at 31, the very next step returns -1.
    auto &u = *static_cast<TestUserDriver *>(instance);
    u.calls++;
    u.dt = dt;
    u.activeSeen = UserDriver.Active;
    UserDriver.Gas_out = 0.375;
    UserDriver.Key_out = 4;
    return u.calls == u.failAt ? -1 : 0;
}
// Only counts: the instance is the static record and must not be freed.
void testUDDelete(void *instance)
{
    static_cast<TestUserDriver *>(instance)->deleted++;
}

// Runs the driver interface on a straight road with the output paths set to a scratch directory. A
// test either starts a whole maneuver list through startOnStraight() or only reads parameters
// through readParams(), then checks the global state and the captured log. What a test changes in
// the globals by hand lasts until something sets it again.
class DriverIF : public DMRun {
protected:
    void SetUp() override
    {
        DMRun::SetUp();
        SimCore.AppDir = nullptr;
        // SimCore keeps bare pointers into outDir_ and host_, so both strings must stay unchanged
        // while a test runs; assigning to one could move its characters and leave the pointer
        // dangling.
        outDir_ = vqtest::ScratchDir().string();
        SimCore.OutputDir = outDir_.data();
        SimCore.HostDir = host_.data();
    }
    void TearDown() override
    {
        // The pointers are cleared here because the strings they point into go away with the
        // fixture object.
        SimCore.OutputDir = nullptr;
        SimCore.HostDir = nullptr;
        DMRun::TearDown();
    }
    // A test run on the 1 km straight with the given maneuver and further keys.
    int startOnStraight(const std::string &man, const std::string &keys = "", const std::string &sim = "")
    {
        // Several tests start more than once, so the road of the previous start is released before
        // the next one is loaded.
        if (Env.Road != nullptr)
            RoadDelete(Env.Road);
        roadFile(kStraight, "Straight", 10);
        // The list is fixed to one maneuver with a limit of 100 s; a test that needs two calls
        // roadFile() and start() itself. The sim text is handed over apart from the test run's
        // keys.
        return start("DrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 100\n" + man + keys, sim);
    }
    // The library's parameters as the host reads them from a test run of these keys.
    tKVTDrvParam readParams(const std::string &keys)
    {
        // The defaults are filled in before the keys are read, so a key that is missing or refused
        // shows up as the default in the returned set. The result code of the reading is left in
        // lastRead_, since the return value is taken by the parameters.
        read(SimCore.TestRun, keys);
        tKVTDrvParam p{};
        KVTDrv_SetParamDefaults(nullptr, &p);
        lastRead_ = Driver_Prm_Read_Wrap(&p);
        return p;
    }
    int errorCount() const
    {
        int n = 0;
        for (const auto &l : vqtest::LogCapture::lines())
            n += l.kind == LogKind_Err;
        return n;
    }
    // Searches all captured lines of whatever kind for a part of the text. A test that repeats a
    // start clears the capture first, or a message of an earlier round would satisfy it.
    bool logged(const std::string &part) const
    {
        for (const auto &l : vqtest::LogCapture::lines())
            if (l.text.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::string outDir_;
    std::string host_ = "host";
    int lastRead_ = 0;
};

TEST_F(DriverIF, ADriverManeuverCreatesTheDriverAndAZeroMemoryLimitOnlyWarns)
{
    // The zero limit goes into the third argument, not among the test run's keys. It must give a
    // warning while the driver is still created, hence the check for no error lines below.
    ASSERT_EQ(
        startOnStraight("DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n", "", "Driver.MemSizeLimit = 0\n"), 0)
        << errors();
    EXPECT_TRUE(DrivMan.DriverModelOn);
    EXPECT_EQ(driver.Initialized, 1);
    EXPECT_NE(driver.Drv, nullptr);
    EXPECT_NE(driver.LiteLat, nullptr);
    EXPECT_NE(driver.LiteLong, nullptr);
    EXPECT_EQ(driver.SetGearNo, -99);
    EXPECT_TRUE(logged("Driver MemSizeLimit (0) must be > 0"));
    EXPECT_EQ(errorCount(), 0);
    startSim();
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(cycle(), 0);
    // Ten cycles count as exactly ten, so the start before them must not step the driver.
    EXPECT_EQ(driver.CycleCount, 10);
    DrivMan_Delete();
    EXPECT_EQ(driver.Drv, nullptr);
    EXPECT_EQ(driver.Initialized, 0);
}

TEST_F(DriverIF, ParamIdentDecidesWhetherDriverKeysAreRead)
{
    // 80 characters before the version: the first 18 of the K's are replaced by the 18 of the
    // doubled name. It begins with a valid identifier, so a comparison of the beginning alone
    // would wrongly accept it.
    const std::string longName = std::string(80, 'K').replace(0, 18, "KVTDriverKVTDriver") + " 5";
    const char *kLongName = longName.c_str();
    // An axMax of -1 stands for the library's default, meaning the key was not taken over. That
    // holds for the refused identifiers and also for the missing one, which is no error but leaves
    // the driver keys unread.
    struct Case {
        const char *ident;
        int result;
        double axMax;
        const char *message;
    } cases[] = {{nullptr, 0, -1, nullptr},
                 {"KVTDriver 6", -1, -1, "Driver: Unsupported parameter version (got 'KVTDriver 6'"},
                 {"Other 5", -1, -1, "Driver: Unsupported parameter format (got 'Other 5'"},
                 {kLongName, -1, -1, "Driver: Unsupported parameter format (got 'KVTDriverKVTDriver"},
                 {"KVT-DRIVER 3", 0, 3.5, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ident != nullptr ? c.ident : "(none)");
        vqtest::LogCapture::lines().clear();
        tKVTDrvParam defaults{};
        KVTDrv_SetParamDefaults(nullptr, &defaults);
        std::string keys = "Driver.Long.axMax = 3.5\n";
        if (c.ident != nullptr)
            keys += std::string("Driver.ParamIdent = ") + c.ident + "\n";
        const tKVTDrvParam p = readParams(keys);
        EXPECT_EQ(lastRead_, c.result);
        EXPECT_DOUBLE_EQ(p.Long.axMax, c.axMax < 0 ? defaults.Long.axMax : c.axMax);
        if (c.message != nullptr) {
            EXPECT_TRUE(logged(c.message)) << c.message;
        }
    }
}

TEST_F(DriverIF, KeysAreConvertedCutAndDerivedAsRead)
{
    // 25 rows with speeds of 10, 20 to 250 km/h, more than the 20 the parameters keep. The last
    // one kept is row 20 with 200 km/h, which is 55.56 m/s at element 19.
    std::string gg = "Driver.Long.GGExp:\n";
    for (int i = 0; i < 25; i++)
        gg += "\t" + std::to_string(10 * (i + 1)) + " 1.2 1.3\n";
    const tKVTDrvParam p = readParams("Driver.ParamIdent = KVTDriver 5\n" + gg +
                                      "Driver.DecShift.tSwitchGear = 0\n"
                                      "Driver.Junction.No = 5\n"
                                      "Driver.Junction.s_in:\n\t10\n\t20\n\t30\n"
                                      "Driver.Junction.s_out:\n\t15\n\t25\n\t35\n\t45\n"
                                      "Driver.Learn.Remember = 1\n"
                                      "Driver.Knowl.Vehicle.Aero:\n\t10 5 -5 5\n\t20 5 -5 5\n\t15 5 -5 5\n\t30 5 -5 5\n"
                                      "Driver.Knowl.Long.tStart = 0.7\n"
                                      "Driver.Lat.StAHandOverHand = 90\n"
                                      "Driver.Long.DevMax = 36\n"
                                      "Driver.Learn.NEng_S = 0\n"
                                      "Driver.Long.axMin = -5.5\n");
    EXPECT_EQ(lastRead_, 0) << errors();
    EXPECT_EQ(p.Long.nGGExp, 20);
    EXPECT_NEAR(p.Long.GGExp.v[19], 200 / 3.6, 1e-4);
    // A switching time of 0 is raised to the smallest value accepted.
    EXPECT_DOUBLE_EQ(p.DecShift.tSwitchGear, 0.01);
    // The count is the smallest of the three sources: 5 by the key, 3 entry points and 4 exit
    // points give 3.
    EXPECT_EQ(p.Junction.No, 3);
    // The speeds run 10, 20, 15, 30. The table ends before the first one that does not rise, so
    // two rows remain and the 30 after it is not picked up again.
    EXPECT_EQ(p.Knowl.Vehicle.Aero.n, 2);
    EXPECT_DOUBLE_EQ(p.Knowl.Long.tStart, 0.7);
    EXPECT_NEAR(p.Lat.StAHandOverHand, M_PI / 2, 1e-6);
    // Given in km/h and held in m/s: 36 / 3.6 = 10.
    EXPECT_NEAR(p.Long.DevMax, 10.0, 1e-9);
    // The key says whether to learn and the field whether not to, so 0 becomes 1.
    EXPECT_EQ(p.Learn.NoLearnNEng_S, 1);
    // This limit is not looked for in the returned parameters but in the remote control record of
    // the global driver, which the reading fills as a side effect.
    EXPECT_DOUBLE_EQ(driver.ReCon.DriveChar.axMin, -5.5);

    // Without "Learn.Remember" the knowledge in the file stays unread.
    const tKVTDrvParam q = readParams("Driver.ParamIdent = KVTDriver 5\nDriver.Knowl.Long.tStart = 0.7\n");
    EXPECT_DOUBLE_EQ(q.Knowl.Long.tStart, 0.0);
}

TEST_F(DriverIF, GearCountsAreCutToTheLibrarysLists)
{
    // Both the vehicle's 40 and 36 gears and the 99 of the key exceed the library's 32. Each ratio
    // equals its gear number, so a shifted copy would show: element 32 must hold 32, which also
    // proves that the last gear is still copied.
    Vehicle.Cfg.nFGears = 40;
    Vehicle.Cfg.nBGears = 36;
    for (int g = 0; g <= 40; g++)
        Vehicle.Cfg.iFGear[g] = Vehicle.Cfg.iBGear[g] = g;
    const tKVTDrvParam p = readParams("Driver.ParamIdent = KVTDriver 5\nDriver.DecShift.nFGears = 99\n");
    EXPECT_EQ(p.DecShift.nFGears, 32);
    EXPECT_EQ(p.DecShift.nBGears, 32);
    EXPECT_EQ(p.Knowl.Vehicle.nFGear, 32);
    EXPECT_DOUBLE_EQ(p.Knowl.Vehicle.iFGear[32], 32);
    // Vehicle is global, so the oversized gear lists are replaced by a car's configuration again.
    Vehicle_InitVhclCfg(VhclClass_Car);
}

TEST_F(DriverIF, LearningSwitchesSetTheMultiStepAndTheAdaptionCode)
{
    // With both switches on, learning the maximum speed wins: the vehicle limits are switched off,
    // the multi-step stays at 2 and the code is 2. With the limits alone, the multi-step becomes 1
    // and the code 1.
    const tKVTDrvParam both = readParams("Driver.ParamIdent = KVTDriver 5\nDriver.MultiStep = 2\n"
                                         "Driver.Learn.MaxSpeed = 1\nDriver.Learn.VehicleLimits = 1\n");
    EXPECT_EQ(both.Learn.VehicleLimits, 0);
    EXPECT_EQ(both.MultiStep, 2);
    EXPECT_EQ(driver.MultiStep, 2);
    // The code comes from the state the last reading left, so it has to be asked for before the
    // parameters are read again below.
    EXPECT_EQ(Driver_GetAdaptCode(), 2);
    EXPECT_EQ(Driver_Prm_IsAdaptionTestRun(SimCore.TestRun), 1);
    const tKVTDrvParam limits = readParams("Driver.ParamIdent = KVTDriver 5\nDriver.Learn.VehicleLimits = 1\n");
    EXPECT_EQ(limits.MultiStep, 1);
    EXPECT_EQ(Driver_GetAdaptCode(), 1);
}

TEST_F(DriverIF, AResultsNameOutsideTheOutputDirectoryIsRefused)
{
    // Three ways out of the directory: climbing at once, an absolute path, and a path that first
    // goes down and then climbs one level further than it went down.
    for (const char *name : {"../../escape.info", "/tmp/escape.info", "a/../../b"}) {
        SCOPED_TRACE(name);
        vqtest::LogCapture::lines().clear();
        EXPECT_NE(startOnStraight("DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n",
                                  std::string("Driver.Learn.ResultFName = ") + name + "\n"),
                  0);
        EXPECT_TRUE(logged("leaves the output directory"));
        // The maneuver list is also deleted after a refused start, so the next name begins from a
        // fresh state.
        DrivMan_Delete();
    }
}

TEST_F(DriverIF, KnowledgeBlocksAreCollectedAndWrittenOnceThroughATemporaryFile)
{
    ASSERT_EQ(
        startOnStraight("DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n", "Driver.Learn.FullOutput = 0\n"), 0)
        << errors();
    // The name is copied before DrivMan_Delete(), which takes the driver down and writes the file.
    const std::string path = driver.ResultFName;
    EXPECT_EQ(path, outDir_ + "/host/Driver/DLR.info");
    std::filesystem::create_directories(outDir_ + "/host/Driver");
    std::ofstream(path) << "old\n";
    tKVTDrvParam p = driver_Prm.Prm;
    // Above the range on purpose: the writer cuts the value to 1.0 in the caller's own record, as
    // checked below, and the file then shows 1.00.
    p.Knowl.Long.AccPosMax = 1.3;
    p.Learn.nGears = 0;
    // Each call only collects a block and raises the count. The file is written once, at the
    // deletion, and must then replace the old content with both blocks.
    ASSERT_EQ(Driver_Prm_Write_Knowl_Wrap(driver.Drv, &p), 0);
    ASSERT_EQ(Driver_Prm_Write_Knowl_Wrap(driver.Drv, &p), 0);
    EXPECT_DOUBLE_EQ(p.Knowl.Long.AccPosMax, 1.0);
    EXPECT_EQ(driver.ResultCount, 2);
    DrivMan_Delete();
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    std::ifstream written(path);
    std::string first;
    std::getline(written, first); // the infofile's first line
    std::getline(written, first);
    EXPECT_EQ(first, "FileIdent = Velmotra-Driver 5");
    tInfos *inf = InfoNew();
    ASSERT_EQ(iRead2(nullptr, inf, path.c_str(), "test"), 0);
    EXPECT_STREQ(iGetStrOpt(inf, "FileIdent", ""), "Velmotra-Driver 5");
    EXPECT_STREQ(iGetStrOpt(inf, "Driver.ParamIdent", ""), "KVTDriver 5");
    EXPECT_EQ(iGetIntOpt(inf, "DriverResult.nResult", 0), 2);
    EXPECT_STREQ(iGetStrOpt(inf, "DriverResult.1.Knowl.Long.AccPosMax", ""), "1.00");
    // The default "x" tells an empty value from a missing key: this one is in the file with
    // nothing behind it, while RaceLearnRate below must not be there at all.
    EXPECT_STREQ(iGetStrOpt(inf, "DriverResult.0.Learn.vnEng05", "x"), "");
    EXPECT_EQ(iEntryExists(inf, "DriverResult.0.Learn.RaceLearnRate"), 0);
    // The text is an array ended by a null pointer. Here it holds the heading line and no row of
    // values.
    char **trq = iGetTxtOpt(inf, "DriverResult.0.Learn.Engine.TrqMax");
    ASSERT_NE(trq, nullptr);
    EXPECT_STREQ(trq[0], "# 'nEngine [rpm]'\t'Trq [Nm]'");
    EXPECT_EQ(trq[1], nullptr);
    free(trq); // the texts belong to the handle
    InfoDelete(inf);
}

TEST_F(DriverIF, AResultsFileThatCannotBeWrittenIsReportedAndNothingElseChanges)
{
    ASSERT_EQ(startOnStraight("DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n"), 0) << errors();
    // A plain file where the results directory would be.
    std::filesystem::create_directories(outDir_ + "/host");
    // With a plain file under the directory's name, creating the directory fails and so does
    // opening a file below it, which gives the "Not a directory" in the second message.
    std::ofstream(outDir_ + "/host/Driver") << "not a directory\n";
    tKVTDrvParam p = driver_Prm.Prm;
    Driver_Prm_Write_Knowl_Wrap(driver.Drv, &p);
    DrivMan_Delete();
    EXPECT_TRUE(logged("Can't create driver results directory"));
    EXPECT_TRUE(logged("Can't write driver results '" + outDir_ + "/host/Driver/DLR.info': Not a directory"));
    EXPECT_TRUE(std::filesystem::is_regular_file(outDir_ + "/host/Driver"));
}

// A link in the results file's place is replaced, its target left as it was; a FIFO there is
// refused without waiting for a reader, naming the file.
TEST_F(DriverIF, AResultsFileReplacesALinkAndRefusesAFifo)
{
    namespace fs = std::filesystem;
    const std::string outside = outDir_ + "/outside.info";
    std::ofstream(outside) << "outside\n";
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link");
        vqtest::LogCapture::lines().clear();
        ASSERT_EQ(startOnStraight("DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n"), 0) << errors();
        const std::string path = driver.ResultFName;
        fs::create_directories(fs::path(path).parent_path());
        // Clears the place first, since neither a FIFO nor a link can be created over an existing
        // entry.
        fs::remove(path);
        if (fifo)
            vqtest::MakeFifo(path);
        else
            fs::create_symlink(outside, path);
        tKVTDrvParam p = driver_Prm.Prm;
        ASSERT_EQ(Driver_Prm_Write_Knowl_Wrap(driver.Drv, &p), 0);
        // Opening a FIFO for writing normally blocks until a reader comes, so the deletion runs
        // under a time limit: a writer that waits fails the test instead of hanging it.
        EXPECT_TRUE(vqtest::WriterFinishesWithin(path, [] { DrivMan_Delete(); }));
        if (fifo) {
            EXPECT_TRUE(logged("Can't write driver results '" + path + "': is no regular file"));
        } else {
            EXPECT_FALSE(fs::is_symlink(path));
            tInfos *inf = InfoNew();
            EXPECT_EQ(iRead2(nullptr, inf, path.c_str(), "test"), 0);
            EXPECT_EQ(iGetIntOpt(inf, "DriverResult.nResult", 0), 1);
            InfoDelete(inf);
        }
        fs::remove(path);
    }
    // Read after both rounds. A writer that followed the link would have overwritten this text.
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside\n");
}

// The counterpart of the collecting test: without a single block the deletion must not leave an
// empty results file.
TEST_F(DriverIF, NoCollectedBlockWritesNoFile)
{
    ASSERT_EQ(startOnStraight("DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n"), 0) << errors();
    const std::string path = driver.ResultFName;
    DrivMan_Delete();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DriverIF, SdrMessageBytes)
{
    unsigned char msg[20];
    // The four bytes of the number all differ, so a wrong byte order would show; they are expected
    // highest first at the end. As msg starts uninitialised and all 20 bytes are compared, the
    // function has to write the zeros too.
    drvhost::sdrMessage(msg, 2, 0x01020304);
    const unsigned char golden[20] = {'s', 'd', 'r', 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(memcmp(msg, golden, 20), 0);
}

TEST_F(DriverIF, LibraryMessagesReachTheLogByCode)
{
    // The cases go by code and debug switch. Codes 10 and 150 are logged only when debugging, and
    // 201 stays silent without it, whereas 250 is a warning and 300 an error in any case shown.
    // Texts are compared whole, so the prefix matters: debugging drops it from the warning but
    // keeps it for 150.
    struct Case {
        int code;
        bool debug;
        const char *expect; // null: nothing logged
        int kind;
    } cases[] = {{0, true, nullptr, 0},
                 {10, false, nullptr, 0},
                 {10, true, "\tdetail\n", LogKind_Info},
                 {102, false, nullptr, 0},
                 {150, true, "\tKVTDriver: detail (id=150)\n", LogKind_Info},
                 {201, false, nullptr, 0},
                 {250, false, "KVTDriver: detail (id=250)", LogKind_Warn},
                 {250, true, "detail (id=250)", LogKind_Warn},
                 {300, false, "KVTDriver: detail (id=300)", LogKind_Err}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        vqtest::LogCapture::lines().clear();
        driver.Debug = c.debug;
        // The line end in the format belongs to the test: the handler has to strip it before it
        // appends the id or its own line end.
        Driver_ErrorHandler(c.code, "%s\r\n", "detail");
        const auto &lines = vqtest::LogCapture::lines();
        if (c.expect == nullptr) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.expect);
        EXPECT_EQ(lines[0].kind, c.kind);
    }
    // The switch is global and would otherwise stay as the last case set it.
    driver.Debug = 0;
}

TEST_F(DriverIF, LearnPhaseNames)
{
    EXPECT_STREQ(Driver_LearnPhase_Str(600), "CLS");
    // A number without a name is returned as text with a remark, so the result can always be
    // printed.
    EXPECT_STREQ(Driver_LearnPhase_Str(50), "50 (unknown)");
    int v[2];
    Driver_GetVersions(v);
    EXPECT_EQ(v[0], 4051500);
    EXPECT_EQ(v[1], 5);
}

TEST_F(DriverIF, GasTransfer)
{
    struct Case {
        std::string table;
        bool starts;
    } cases[] = {{"Driver.GasTransfer:\n\t0 0\n", false}, {"Driver.GasTransfer:\n\t0 0\n\t0.5 0.8\n\t1 1.4\n", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        vqtest::LogCapture::lines().clear();
        // The table belongs to the vehicle's data, not to the test run. A single row cannot be
        // interpolated and fails the start; three rows are accepted.
        read(SimCore.VehicleInf, c.table);
        const int rc = startOnStraight("DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n");
        EXPECT_EQ(rc == 0, c.starts) << errors();
        if (!c.starts) {
            EXPECT_TRUE(logged("Too few points (1 < 2) for 'Driver.GasTransfer'"));
        } else {
            ASSERT_NE(driver.GasTransfer, nullptr);
            EXPECT_NEAR(LMEval(driver.GasTransfer, 1.0), 1.0, 1e-5); // 1.4 cut to 1
            EXPECT_NEAR(LMEval(driver.GasTransfer, 0.5), 0.8, 1e-5);
            // The inverse table leads back from the gas after the transfer to the one before it:
            // 0.5 gives 0.8, and 0.8 gives 0.5.
            EXPECT_NEAR(LMEval(driver.GasTransferInv, 0.8), 0.5, 1e-5);
        }
        DrivMan_Delete();
    }
}

TEST_F(DriverIF, StopAndDriverManeuversBecomeRemoteControlCommands)
{
    ASSERT_EQ(startOnStraight("DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Stop 3 120\n"), 0) << errors();
    tDManeuver &m = drivMan.Man[0];
    // 20 m of the 120 m are already driven, so the driver is told 100 m. The same distance must
    // appear in DrivMan for the outputs.
    m.ManDist = 20;
    EXPECT_EQ(Driver_Calc(&m, dt), 0);
    EXPECT_EQ(driver.ReCon.DriveMode, 2u);
    EXPECT_DOUBLE_EQ(driver.ReCon.StopDist, 100);
    EXPECT_DOUBLE_EQ(driver.ReCon.StopTime, 1.0);
    EXPECT_DOUBLE_EQ(DrivMan.StopDist, 100);
    // With no distance left the command is withdrawn: both values become -1, not the difference of
    // 0 - 20 = -20.
    m.StopDist = 0;
    Driver_Calc(&m, dt);
    EXPECT_DOUBLE_EQ(driver.ReCon.StopDist, -1);
    EXPECT_DOUBLE_EQ(driver.ReCon.StopTime, -1);

    m.LongKind = 1;
    // A negative speed means the maneuver gives none, and the cruising speed of 80 takes its
    // place. In a model check run the driver gets mode 0 and speed 0 instead, whatever the
    // cruising speed.
    m.DriveSpeed = -1;
    driver.CruisingSpeed = 80;
    driver.ModelCheckRun = 0;
    Driver_Calc(&m, dt);
    EXPECT_EQ(driver.ReCon.DriveMode, 1u);
    EXPECT_DOUBLE_EQ(driver.ReCon.Speed, 80);
    driver.ModelCheckRun = 1;
    Driver_Calc(&m, dt);
    EXPECT_EQ(driver.ReCon.DriveMode, 0u);
    EXPECT_DOUBLE_EQ(driver.ReCon.Speed, 0);
}

TEST_F(DriverIF, AnOutsideLaneDepartureCoefficientReachesTheLibraryInTheNextCycleOnly)
{
    ASSERT_EQ(startOnStraight("DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n"), 0) << errors();
    tDManeuver &m = drivMan.Man[0];
    Driver_Calc(&m, dt);
    Driver_Calc(&m, dt);
    EXPECT_DOUBLE_EQ(driver.Drv->ReCon.ADAS_LD_Coef, -99.0);
    driver.ReCon.ADAS_LD_Coef = 0.8; // written from outside between two cycles
    Driver_Calc(&m, dt);
    EXPECT_DOUBLE_EQ(driver.Drv->ReCon.ADAS_LD_Coef, 0.8);
    // The host's field returns to -99 once it is handed over, so a value lasts for one cycle and
    // an outside writer has to set it again in each cycle it should hold.
    EXPECT_DOUBLE_EQ(driver.ReCon.ADAS_LD_Coef, -99.0);
    Driver_Calc(&m, dt);
    EXPECT_DOUBLE_EQ(driver.Drv->ReCon.ADAS_LD_Coef, -99.0);
}

TEST_F(DriverIF, MultiStepHandsTheVehicleStateOverEverySecondCycle)
{
    ASSERT_EQ(startOnStraight("DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n"), 0) << errors();
    EXPECT_EQ(driver.MultiStep, 2);
    tDManeuver &m = drivMan.Man[0];
    std::vector<double> times;
    // Driver_Calc() is called directly, so the test advances the time itself. The library's time
    // follows at steps 0 and 2 only: at 0.001 s it still shows 0, at 0.003 s still 0.002.
    for (int i = 0; i < 4; i++) {
        SimCore.Time = 0.001 * i;
        Driver_Calc(&m, dt);
        times.push_back(driver.Drv->t);
    }
    EXPECT_EQ(times, (std::vector<double>{0.0, 0.0, 0.002, 0.002}));
}

TEST_F(DriverIF, AReconfiguredVehicleGetsANewDriverWhoseTimeStartsAtZero)
{
    ASSERT_EQ(startOnStraight("DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n"), 0) << errors();
    // Leaves the lateral side active and the longitudinal one passive. The new driver must take
    // over this uneven state, which a plain reset of both flags would lose.
    Driver_DMan_SetInactive();
    Driver_Lat_CalcStart();
    SimCore.Time = 5;
    ASSERT_EQ(DrivMan_Reconfig(), 0) << errors();
    // The offset is the time of the reconfiguration, and the driver sees the simulation time less
    // the offset: 5 - 5 = 0.
    EXPECT_DOUBLE_EQ(driver.TimeOffset, 5);
    EXPECT_EQ(Driver_GetPassiveLatFlag(), 0);
    EXPECT_EQ(Driver_GetPassiveLonFlag(), 1);
    Driver_Calc(&drivMan.Man[0], dt);
    EXPECT_DOUBLE_EQ(driver.Drv->t, 0);
}

TEST_F(DriverIF, VelTargetHandsTheLiteDriverAFivePointProfile)
{
    ASSERT_EQ(startOnStraight("DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = VelTarget 72 4\n"), 0) << errors();
    EXPECT_EQ(driver.LiteLongUsed, 1);
    EXPECT_EQ(driver.LiteLatUsed, 0);
    // From 10 m/s to 72 km/h = 20 m/s in 4 s is 2.5 m/s^2, with one point per second. After 2 s
    // the speed is 15 m/s and the distance 10 * 2 + 1.25 * 4 = 25 m.
    Vehicle.PoI_v_1[0] = 10;
    driver.pVal6 = nullptr;
    ASSERT_EQ(Driver_LiteLong_CalcStart(&drivMan.Man[0], dt), 0);
    const tKVTDrvLite &l = driver_Prm.Long;
    ASSERT_EQ(l.n_speed, 5);
    EXPECT_EQ(l.ControlMode, 0);
    const double v[5] = {10, 12.5, 15, 17.5, 20}, s[5] = {0, 11.25, 25, 41.25, 60};
    for (int k = 0; k < 5; k++) {
        EXPECT_NEAR(l.ProfileV[k], v[k], 1e-9);
        EXPECT_NEAR(l.ProfileS[k], s[k], 1e-9);
    }
}

// The reduced driver shifts at the engine speeds given for the gear it is in: its record holds gear
// g at element g, the parameters hold gear 1 at element 0.
TEST_F(DriverIF, VelTargetHandsTheLiteDriverTheShiftSpeedsOfEachGear)
{
    const double rows[5][2] = {{1000, 3000}, {1100, 3500}, {1200, 4000}, {1300, 4500}, {1400, 5000}};
    std::string keys =
        "Driver.ParamIdent = KVTDriver 5\nDriver.DecShift.nFGears = 5\nDriver.DecShift.nEngine.Limits:\n";
    for (const auto &r : rows)
        keys += "\t" + std::to_string(r[0]) + " " + std::to_string(r[1]) + "\n";
    ASSERT_EQ(startOnStraight("DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = VelTarget 72 4\n", keys), 0) << errors();
    ASSERT_EQ(Driver_LiteLong_CalcStart(&drivMan.Man[0], dt), 0);
    const tKVTDrvLite &l = driver_Prm.Long;
    ASSERT_EQ((int)l.nFGears, 5);
    // From revolutions per minute to rad/s: 3000 rpm are 314.16 rad/s.
    const double rpm = M_PI / 30;
    for (int g = 1; g <= 5; g++) {
        SCOPED_TRACE(g);
        EXPECT_NEAR(l.nEngineMin[g], rows[g - 1][0] * rpm, 1e-6);
        EXPECT_NEAR(l.nEngineMax[g], rows[g - 1][1] * rpm, 1e-6);
    }
}

// The user driver steps in every cycle on the driver model's outputs; in its own maneuver its
// outputs drive, in another they are not taken; a failed step is the cycle's result -2. A key it
// cannot read fails the start.
TEST_F(DriverIF, AUserDriverStepsEachCycleAndDrivesInItsOwnManeuver)
{
    // The model table holds one general function type, hence the casts. The three functions must
    // keep exactly the parameters and results they are called with, as the compiler no longer
    // checks them.
    tModelDescr d{};
    d.Std.New = reinterpret_cast<tModelOp>(testUDNew);
    d.Std.Calc = reinterpret_cast<tModelOp>(testUDCalc);
    d.Std.Delete = reinterpret_cast<tModelOp>(testUDDelete);
    Model_Register(ModelClass_UserDriver, "TestUD", &d);
    roadFile(kStraight, "Straight", 10);
    const std::string run = "DrivMan.UserDriver.Kind = TestUD\nDrivMan.nDMan = 2\n"
                            "DrivMan.0.TimeLimit = 0.05\nDrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = UserDriver\n"
                            "DrivMan.1.LatDyn = Driver\nDrivMan.1.LongDyn = Driver\n";
    ASSERT_EQ(start(run), 0) << errors();
    startSim();
    ASSERT_EQ(Vehicle.OperationState, 4);
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(cycle(), 0) << errors();
    EXPECT_EQ(testUD.calls, 10);
    EXPECT_EQ(testUD.dt, dt);
    EXPECT_EQ(testUD.activeSeen, 1);
    EXPECT_EQ(DrivMan.Gas, 0.375);
    EXPECT_EQ(DrivMan.Key, 4);
    while (DrivMan.ManNo != 1)
        ASSERT_EQ(cycle(), 0);
    // One more cycle, so that the user driver has been stepped within the second maneuver before
    // its view of Active is checked.
    cycle();
    EXPECT_EQ(testUD.activeSeen, 0);
    EXPECT_NE(DrivMan.Gas, 0.375); // the driver model's own
    // Aims at the very next step. Its -1 must come out of the cycle as -2.
    testUD.failAt = testUD.calls + 1;
    EXPECT_EQ(cycle(), -2);
    DrivMan_Delete();
    EXPECT_EQ(testUD.deleted, 1);

    EXPECT_EQ(start(run + "TestUD.Gain = strong\n"), -2);
    EXPECT_TRUE(logged("TestUD.Gain"));
}

// A maneuver run again by a jump ends by its own PreEnd and time limit, not by what its last run
// left: the time within the band, a time limit its PreEnd cut short. Its PreEnd holds 10 m/s
// within 0.1 m/s for 5 s; the speed joins the band at a maneuver time that differs per run.
TEST_F(DriverIF, AManeuverRunAgainEndsByItsOwnPreEnd)
{
    roadFile(kStraight, "Straight", 10);
    ASSERT_EQ(start("DrivMan.Init.OperatorActive = 0\nDrivMan.nDMan = 2\n"
                    "DrivMan.0.TimeLimit = 100\nDrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = VelTarget 36 1 1\n"
                    "DrivMan.1.LatDyn = Driver\nDrivMan.1.LongDyn = VelTarget 36\nDrivMan.1.Cmds:\n\tJump 0\n"),
              0)
        << errors();
    pt.moves = false;
    startSim();
    // Each run ends 5 s after the speed joins the band: 2 + 5 = 7, 0 + 5 = 5, 8 + 5 = 13. The
    // shorter second run and the longer third one would both end wrongly if band time or a
    // shortened limit were left over.
    const double inBandFrom[3] = {2, 0, 8}, endsAt[3] = {7, 5, 13};
    for (int run = 0; run < 3; run++) {
        SCOPED_TRACE(run);
        while (DrivMan.ManNo != 0)
            cycle();
        double ended = 0;
        // The time bound keeps a maneuver that never ends from looping forever; the three runs
        // together need about 25 s.
        while (DrivMan.ManNo == 0 && SimCore.Time < 100) {
            // Taken before the cycle, because the cycle that ends the maneuver moves on to the
            // next one and its time.
            ended = DrivMan.ManTime;
            Vehicle.PoI_v_1[0] = ended >= inBandFrom[run] - 1e-9 ? 10 : 0;
            cycle();
        }
        EXPECT_NEAR(ended, endsAt[run], 0.01);
    }
}

TEST_F(DriverIF, TrafficConsiderationWithoutTheDriversSensorsIsSwitchedOffWithAWarning)
{
    ASSERT_EQ(
        startOnStraight("DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n", "Driver.ConsiderTraffic = 1\n"), 0)
        << errors();
    // Asking for traffic without the sensors does not fail the start: the request is taken back to
    // 0, and the target stays empty with the object id -1.
    EXPECT_TRUE(logged("Driver vision: considering traffic not possible"));
    EXPECT_EQ(driver.ReCon.Trf_Consider, 0);
    Driver_Calc(&drivMan.Man[0], dt);
    EXPECT_EQ(driver.ReCon.Trf_FOL.ObjId, -1);
    EXPECT_EQ(driver.ReCon.Trf_FOL.Targ_Dtct, 0);
}

TEST_F(DriverIF, RoadCallbacksAnswerOnTheRoute)
{
    ASSERT_EQ(startOnStraight("DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n"), 0) << errors();
    EXPECT_NEAR(Driver_RoadRouteLength(), 1000.0, 1e-2);
    double out[9], centre[9];
    // The point on the route itself serves as reference, so the checks for the point 1 m beside it
    // need no knowledge of the lane widths in the road file.
    ASSERT_EQ(Driver_RoadRouteEvalST(centre, 100, 0), 0);
    ASSERT_EQ(Driver_RoadRouteEvalST(out, 100, 1), 0);
    EXPECT_NEAR(out[0], 100, 1e-6);
    EXPECT_NEAR(out[1] - centre[1], 1, 1e-6); // t to the left
    EXPECT_NEAR(out[7], centre[7] - 1, 1e-6); // the widths measured from the point
    EXPECT_NEAR(out[8], centre[8] + 1, 1e-6);
    double untouched[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    // 5000 m lies far beyond the route's 1000 m. The call must report this and leave the caller's
    // array as it was.
    EXPECT_EQ(Driver_RoadRouteEvalST(untouched, 5000, 0), -1);
    EXPECT_EQ(untouched[0], 7);
    tKVTDrvRoadEnv env{};
    ASSERT_EQ(Driver_RoadEnv(&env, 1000), 0) << errors();
    EXPECT_EQ(env.nPylon, 0);
    for (int i = 0; i < env.nSpeedLim; i++)
        EXPECT_EQ(env.SpeedLim[i][1], 999.0);
    // The arrays belong to the caller after the call. env starts zeroed, so one that was not
    // filled is a null pointer, which free() accepts.
    free(env.SpeedLim);
    free(env.Pylon);
    free(env.VelExt);
}

} // namespace
