// Tests of result naming and the storing set-up: the default path pattern with the run's start date
// and time, sequence numbers, names from clients kept single, the storing rate from "DStore.dtFile"
// and the time statistics, and the quantity selection from the parameters or the output-quantities
// file.
#include "simcore_test_util.h"

#include "DStore.h"
#include "DataDict.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <filesystem>
#include <sstream>

namespace {

// Fixture with a known project below /proj and a fixed start time, so that the tests can compare
// whole result paths as literal text. The dictionary is set up before the store and torn down
// after it, since the store takes its quantities from the dictionary.
class ResultNaming : public coretest::CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_EQ(DDictInit(), 0);
        ASSERT_EQ(DStoreInit(), 0);
        SimCore_DStore_Setup();
        simCore_SetStr(&SimCore.AppDir, "/proj");
        simCore_SetStr(&SimCore.ProjectName, "host1");
        simCore_SetStr(&SimCore.HostDir, "host1");
        simCore_SetStr(&SimCore.TestRunName, "Braking/ABS");
        SimCore_SetOutFName(SimCore.TestRunName);
        // The storing rates expected below are dtFile divided by this step: 0.01 s over 0.001 s
        // gives a row every 10 cycles.
        SimCore.DeltaT = 0.001;
        // struct tm counts years from 1900 and months from 0, so month 2 is March. The whole stamp
        // is 2024-03-05 14:07:09, which the paths show as 20240305 and 140709.
        struct tm start {};
        start.tm_year = 2024 - 1900;
        start.tm_mon = 2;
        start.tm_mday = 5;
        start.tm_hour = 14;
        start.tm_min = 7;
        start.tm_sec = 9;
        // With -1, mktime itself finds out whether daylight saving applies, so the hour stays 14
        // in whatever time zone the test runs.
        start.tm_isdst = -1;
        SimCore.TestRunStartTime1970 = mktime(&start);
    }
    void TearDown() override
    {
        SimCore_DStore_Cleanup();
        DStoreUninit();
        DDictUninit();
        CoreTest::TearDown();
    }
    // Adds "key = value" lines to an infofile. A failing ASSERT here leaves only this helper: the
    // calling test records the failure and goes on.
    void keys(tInfos *inf, const std::string &text)
    {
        ASSERT_EQ(InfoReadMem(nullptr, inf, text.c_str(), text.size()), 0);
    }
};

TEST_F(ResultNaming, PatternFromTheRunsParameters)
{
    struct Case {
        const char *name;
        std::string testRunKeys;
        std::string expected;
    };
    // The slash in "Braking/ABS" turns into an underscore, which keeps the name one path
    // component. In "/data/%f-%v", %f gives only the last part, ABS, and %v the result name, hence
    // "/data/ABS-res". A relative OutPath is placed below AppDir, so "out/%t" ends up in
    // /proj/out.
    const Case cases[] = {
        {"default", "", "/proj/SimOutput/host1/20240305/Braking_ABS_140709"},
        {"forced sequence number", "DStore.ForceSequenceNo = 1\n",
         "/proj/SimOutput/host1/20240305/Braking_ABS_140709_000"},
        {"without time", "DStore.OutFNameWithTime = 0\n", "/proj/SimOutput/host1/20240305/Braking_ABS"},
        {"own subdirectory", "DStore.OutSubDir = %u/%D\n", "/proj/SimOutput/host1/tester/20240305/Braking_ABS_140709"},
        {"own path", "DStore.OutPath = /data/%f-%v\n", "/data/ABS-res"},
        {"relative own path", "DStore.OutPath = out/%t\n", "/proj/out/Braking_ABS"},
    };
    simCore_SetStr(&SimCore.UserName, "tester");
    simCore_SetStr(&SimCore.ResultFName, "res");
    for (const Case &c : cases) {
        // A new infofile for each case: keys left from the case before, such as ForceSequenceNo,
        // would otherwise still shape the path.
        InfoDelete(SimCore.TestRun);
        SimCore.TestRun = InfoNew();
        keys(SimCore.TestRun, c.testRunKeys);
        // The first preparation step already fixes the initial path, so no quantities need to be
        // defined here.
        ASSERT_EQ(SimCore_PrepareStoring_1st(), 0);
        EXPECT_EQ(std::string(SimCore_GetInitialOutPath()), c.expected) << c.name;
    }
}

// Names that come from clients (user, result name, test run) stay one path component.
TEST_F(ResultNaming, NamesFromClientsCannotClimbOutOfTheOutputDirectory)
{
    // Two steps up would lead from /proj/SimOutput/ to the root directory if the slashes were
    // kept.
    simCore_SetStr(&SimCore.UserName, "../../etc");
    SimCore_SetOutPathFormat("%o/%u/%t");
    SimCore_SetOutFName("../passwd");
    ASSERT_EQ(SimCore_PrepareStoring_1st(), 0);
    std::string path = SimCore_GetInitialOutPath();
    // rfind with position 0 matches only at the very start, so this is a prefix test.
    EXPECT_EQ(path.rfind("/proj/SimOutput/", 0), 0u) << path;
    std::istringstream parts(path);
    std::vector<std::string> components;
    for (std::string c; std::getline(parts, c, '/');)
        components.push_back(c);
    EXPECT_EQ(components.size(), 5u) << path; // "", proj, SimOutput, user, name
    // The number of components cannot show this alone, because ".." would count as one component
    // like any other name.
    EXPECT_EQ(std::count(components.begin(), components.end(), ".."), 0) << path;
}

// The rate is the number of cycles per stored row. The default of 20 means 0.02 s at a step of 1
// ms. A dtFile of 0.0001 s is a tenth of a step and is raised to 1 cycle, while 1e300 is held at
// INT_MAX. A value that is not a number falls back to the default.
TEST_F(ResultNaming, StoringRateFromDtFile)
{
    struct Case {
        const char *name;
        std::string simKeys;
        int rate;
        const char *said;    // in the log, or null
        bool autoPut = true; // whether a cycle's put stores a row
    };
    // The quantity has to be in the dictionary before the second preparation step, which looks up
    // the names of the selection there.
    DDefDouble(nullptr, "Time", "s", &SimCore.Time, DVA_None);
    const Case cases[] = {
        {"default", "", 20, nullptr},
        {"too small", "DStore.dtFile = 0.0001\n", 1, "W1 DStore: DStore.dtFile too small"},
        {"zero stores only on request", "DStore.dtFile = 0\n", 10, "results are stored only on request", false},
        {"one second", "DStore.dtFile = 1\n", 1000, nullptr},
        {"huge: no int overflow", "DStore.dtFile = 1e300\n", INT_MAX, "W1 DStore: DStore.dtFile too large"},
        {"not a number", "DStore.dtFile = nan\n", 20, "E1 Value of 'DStore.dtFile' is not a number: 'nan'"},
    };
    for (const Case &c : cases) {
        // Without this, a message from an earlier case could satisfy the search for c.said.
        capture->clear();
        InfoDelete(SimCore.SimParam);
        SimCore.SimParam = InfoNew();
        keys(SimCore.SimParam, c.simKeys + "DStore.OutQuants = Time\n");
        ASSERT_EQ(SimCore_PrepareStoring_1st(), 0);
        ASSERT_EQ(SimCore_PrepareStoring_2nd(), 0) << c.name;
        EXPECT_EQ(DStoreGetRate(SimCore.DStore), c.rate) << c.name;
        EXPECT_EQ(DStoreGetVecItems(SimCore.DStore), 1) << c.name;
        // Starts at -1, so that a status call that leaves it untouched is not taken for a stored
        // row. One put is enough at any rate in the table: the first put stores a row even at
        // INT_MAX, and only the case with dtFile = 0 stores none.
        long long buffered = -1;
        DStorePutVec(SimCore.DStore);
        DStoreExtSaveStatus(SimCore.DStore, nullptr, nullptr, &buffered, nullptr, nullptr, nullptr);
        EXPECT_EQ(buffered > 0, c.autoPut) << c.name;
        // Some expected texts are warnings or errors, others plain information, so both parts of
        // the log are joined before the search.
        if (c.said != nullptr) {
            std::string all = capture->infoText();
            for (const std::string &p : capture->problems())
                all += p;
            EXPECT_NE(all.find(c.said), std::string::npos) << c.name << ": " << all;
        }
    }
}

// The time statistics are stored for every cycle: nothing asks for their rows, so a rate of 0 would
// leave them empty.
TEST_F(ResultNaming, TimeStatisticsStoreEveryCycle)
{
    DDefDouble(nullptr, "Time", "s", &SimCore.Time, DVA_None);
    // The prefix makes the full name "TCPU.Total". It is needed only while defining: the entry
    // stays in the dictionary after the prefix is deleted.
    tDDefPrefix *tcpu = DDefaultCreate("TCPU.");
    DDefDouble4(tcpu, "Total", "s", &SimCore.TCPU.Total, DVA_None);
    DDefaultDelete(tcpu);
    // Set before the preparation, which picks its mode from it. No quantity key is given, so the
    // two items expected below, Time and TCPU.Total, come from the time statistics' own selection.
    AppStartInfo.TimeStat = 1;
    ASSERT_EQ(SimCore_PrepareStoring_1st(), 0);
    ASSERT_EQ(SimCore_PrepareStoring_2nd(), 0);
    AppStartInfo.TimeStat = 0;
    EXPECT_EQ(DStoreGetRate(SimCore.DStore), 1);
    EXPECT_EQ(DStoreGetVecItems(SimCore.DStore), 2);
    EXPECT_NE(capture->infoText().find("Configuring data storing for TimeStatistics"), std::string::npos);
}

// The storage keys that both may set are taken from the test run when it has them, from the
// simulation parameters otherwise; for the quantity selection the first that has the key decides.
TEST_F(ResultNaming, TestRunKeysOverrideTheSimulationParameters)
{
    // A case usually gives the same key different values in both sources, so that the path, rate
    // or item count tells which one was used.
    struct Case {
        const char *name;
        std::string simKeys, testRunKeys;
        std::string path; // the initial result path, or empty: not checked
        int rate;         // 0: not checked
        int nQuants;      // -1: not checked
    };
    // A real directory is needed here because the quantity files are read from Data/Config below
    // AppDir.
    std::string dir = coretest::scratchDir();
    simCore_SetStr(&SimCore.AppDir, dir.c_str());
    std::filesystem::create_directories(dir + "/Data/Config");
    // One name here and two in RunQuants: an item count of 2 shows that the test run's file was
    // read.
    coretest::spit(dir + "/Data/Config/SimQuants", "Time\n");
    coretest::spit(dir + "/Data/Config/RunQuants", "Time\nDeltaT\n");
    const std::string out = dir + "/SimOutput/host1/20240305/";
    // A key counts as given even when its value is 0: ForceSequenceNo = 0 in the test run beats
    // the 1 of the simulation parameters, and the path has no "_000".
    const Case cases[] = {
        {"dtFile", "DStore.dtFile = 0.01\n", "DStore.dtFile = 0.001\n", "", 1, -1},
        {"dtFile only in the simulation parameters", "DStore.dtFile = 0.01\n", "", "", 10, -1},
        {"ForceSequenceNo", "DStore.ForceSequenceNo = 1\n", "DStore.ForceSequenceNo = 0\n", out + "Braking_ABS_140709",
         0, -1},
        {"OutPath", "DStore.OutPath = /sim/%t\n", "DStore.OutPath = /run/%t\n", "/run/Braking_ABS", 0, -1},
        {"OutSubDir", "DStore.OutSubDir = sim\n", "DStore.OutSubDir = run\n",
         dir + "/SimOutput/host1/run/Braking_ABS_140709", 0, -1},
        {"OutFNameWithTime", "DStore.OutFNameWithTime = 1\n", "DStore.OutFNameWithTime = 0\n", out + "Braking_ABS", 0,
         -1},
        {"OutputQuantities", "DStore.OutputQuantities = SimQuants\n", "DStore.OutputQuantities = RunQuants\n", "", 0,
         2},
        {"OutQuants of the test run", "DStore.OutQuants = Time\n", "DStore.OutQuants = Time DeltaT\n", "", 0, 2},
        {"OutQuants only in the simulation parameters", "DStore.OutQuants = Time DeltaT\n", "", "", 0, 2},
    };
    DDefDouble(nullptr, "Time", "s", &SimCore.Time, DVA_None);
    DDefDouble(nullptr, "DeltaT", "s", &SimCore.DeltaT, DVA_None);
    for (const Case &c : cases) {
        // Both sources are replaced for each case, as a key left over in either could decide the
        // next one.
        InfoDelete(SimCore.SimParam);
        SimCore.SimParam = InfoNew();
        keys(SimCore.SimParam, c.simKeys);
        InfoDelete(SimCore.TestRun);
        SimCore.TestRun = InfoNew();
        keys(SimCore.TestRun, c.testRunKeys);
        ASSERT_EQ(SimCore_PrepareStoring_1st(), 0);
        ASSERT_EQ(SimCore_PrepareStoring_2nd(), 0) << c.name;
        if (!c.path.empty()) {
            EXPECT_EQ(std::string(SimCore_GetInitialOutPath()), c.path) << c.name;
        }
        if (c.rate != 0) {
            EXPECT_EQ(DStoreGetRate(SimCore.DStore), c.rate) << c.name;
        }
        if (c.nQuants >= 0) {
            EXPECT_EQ(DStoreGetVecItems(SimCore.DStore), c.nQuants) << c.name;
        }
    }
}

// Two runs of one test run started within the same second: the second gets the sequence suffix
// instead of truncating the first one's result.
TEST_F(ResultNaming, ASecondRunInTheSameSecondGetsTheNextSequenceNumber)
{
    std::string dir = coretest::scratchDir();
    simCore_SetStr(&SimCore.AppDir, dir.c_str());
    DDefDouble(nullptr, "Time", "s", &SimCore.Time, DVA_None);
    // At a step of 1 ms this dtFile gives rate 1, so each put below counts as a row.
    keys(SimCore.SimParam, "DStore.OutQuants = Time\nDStore.dtFile = 0.001\n");
    ASSERT_EQ(SimCore_PrepareStoring_1st(), 0);
    ASSERT_EQ(SimCore_PrepareStoring_2nd(), 0);
    // The file that stands for the first run gets exactly the name the second run would use,
    // including the ".erg" ending.
    const std::string first = std::string(SimCore_GetInitialOutPath()) + ".erg";
    std::filesystem::create_directories(std::filesystem::path(first).parent_path());
    coretest::spit(first, "the first run's results\n");
    ASSERT_EQ(DStoreSaveBegin(SimCore.DStore, 0, 2), 0);
    for (int k = 0; k < 3; k++)
        DStorePutVec(SimCore.DStore);
    EXPECT_EQ(coretest::slurp(first), "the first run's results\n");
    // The initial path keeps the name without a suffix even after saving has begun. The path in
    // use has to be asked for separately: "..._140709" becomes "..._140709_001".
    EXPECT_EQ(std::string(SimCore_GetOutPath()), std::string(SimCore_GetInitialOutPath()) + "_001");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::string(SimCore_GetOutPath()) + ".erg.info"));
}

TEST_F(ResultNaming, EmptySelectionAlsoReadsTheOutputQuantitiesFile)
{
    std::string dir = coretest::scratchDir();
    simCore_SetStr(&SimCore.AppDir, dir.c_str());
    std::filesystem::create_directories(dir + "/Data/Config");
    coretest::spit(dir + "/Data/Config/MyQuants", "# output quantities\nTime\nNoSuchQuantity\n");
    DDefDouble(nullptr, "Time", "s", &SimCore.Time, DVA_None);
    // The key OutQuants is present but matches no quantity, so the file named by OutputQuantities
    // is read as well. Of its names only Time exists, which gives one item.
    keys(SimCore.TestRun, "DStore.OutQuants = Nothing.Like.This\nDStore.OutputQuantities = MyQuants\n");
    ASSERT_EQ(SimCore_PrepareStoring_1st(), 0);
    ASSERT_EQ(SimCore_PrepareStoring_2nd(), 0);
    EXPECT_EQ(DStoreGetVecItems(SimCore.DStore), 1);
    // What selected nothing is named, with where it came from.
    std::string problems;
    for (const std::string &p : capture->problems())
        problems += p + "\n";
    EXPECT_NE(problems.find("W1 DStore: Unknown output quantities not stored (key 'DStore.OutQuants'"),
              std::string::npos)
        << problems;
    // The text runs from the closing bracket to the line break added above, so the name must be
    // the only one listed in that message.
    EXPECT_NE(problems.find("): Nothing.Like.This\n"), std::string::npos) << problems;
    EXPECT_NE(problems.find("Data/Config/MyQuants'): NoSuchQuantity\n"), std::string::npos) << problems;
}

} // namespace
