// test_meant_inputs_e2e.cpp — inputs of the example project that have a meaning, through
// velmotra-app: each run goes on as the input means (a version the kind does not check, the text
// behind a kind and its version not read, a key given twice keeping its first value, a data side
// of another word mirroring nothing, a time acceleration or a step size limited, a negative stop
// time or buffer size meaning none, an option behind the test run's name not read (one lacking its
// value too), a run starting paused), and says once in a warning what it made of the input. Each
// of them refused the start.
#include "app_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRunMs = 120000; // the bound only stops a hang

struct Edit {
    const char *file;       // below Data
    std::string line, with; // the file's line beginning so, and what stands there instead
};

struct MeantInput {
    const char *name;
    std::vector<Edit> edits;
    std::vector<std::string> args;
    std::string warning; // the one warning the run gives, as far as it reads the same each time
    bool paused = false; // the run waits for a front end: a stop signal ends it
    bool stores = false; // the run writes a result file
};

const MeantInput kCases[] = {
    {"DummyTireOfAnyVersion", {{"Tire/Dummy", "FileIdent ", "FileIdent = Velmotra-Tire-Dummy 2"}}, {"Straight"}, ""},
    {"TireVersionNoWholeNumber",
     {{"Tire/Dummy", "FileIdent ", "FileIdent = Velmotra-Tire-Dummy 1e308"}},
     {"Straight"},
     "Tire: 'FileIdent' holds more than the kind and its version: 'Velmotra-Tire-Dummy 1e308', read as kind 'Dummy', "
     "version 1, the rest is ignored, file './Data/Tire/Dummy'"},
    {"TestRunIdentAndMore",
     {{"TestRun/HomeStraight", "FileIdent ", "FileIdent = Velmotra-TestRun 6 copy"}},
     {"-tstop", "1", "HomeStraight"},
     "TestRun: 'FileIdent' holds more than the kind and its version: 'Velmotra-TestRun 6 copy', read as version 6, "
     "the rest is ignored, file '"},
    {"KindAndMore",
     {{"Vehicle/Compact", "Steering.Kind", "Steering.Kind = Classic 1 more words"}},
     {"-tstop", "1", "HomeStraight"},
     "Steering: 'Steering.Kind' holds more than a kind and its version: 'Classic 1 more words', read as 'Classic 1', "
     "the rest is ignored, file './Data/Vehicle/Compact'"},
    {"PropertyFileKeyTwice",
     {{"Tire/Compact_205_60R15.tir", "FNOMIN ", "FNOMIN = 4850\nFNOMIN = 9999"}},
     {"-tstop", "1", "HomeStraight"},
     "Tire MagicFormula: File ./Data/Tire/Compact_205_60R15.tir: lines that change nothing: line 48: 'FNOMIN' in "
     "[VERTICAL] is given twice (first in line 47), and the first value stands"},
    {"DataSideOfAnotherWord",
     {{"Tire/Compact_MF61", "Side ", "Side = up"}},
     {"-tstop", "1", "HomeStraight"},
     "'Side' = up is neither left nor right: the data are mirrored on no tire, file './Data/Tire/Compact_MF61'"},
    {"StepBelowTheOldRange",
     {{"Config/SimParameters", "SimParam.DeltaT", "SimParam.DeltaT = 5e-6"}},
     {"-tstop", "0.002", "HomeStraight"},
     ""},
    {"TimeAccelerationAboveItsLimit",
     {},
     {"-taccel", "2000", "-tstop", "1", "HomeStraight"},
     "Option '-taccel': '2000' is out of range: 0.001 to 1000 (the time acceleration), taken as 1000"},
    {"NegativeStopTime",
     {},
     {"-tstop", "-1", "Straight"},
     "Option '-tstop': '-1' is below 0 s: the run has no stop time"},
    {"BufferSizeOfZero", {}, {"-dstorebufsize", "0", "-dstore", "-tstop", "1", "HomeStraight"}, "", false, true},
    {"NegativeSimulatedLoad", {}, {"-simload", "-5", "-tstop", "1", "HomeStraight"}, ""},
    {"OptionBehindTheTestRun",
     {},
     {"-tstop", "1", "HomeStraight", "-x"},
     "Options after the test run's name 'HomeStraight' are not read: '-x' (options go before it)"},
    {"OptionWithoutItsValueBehindTheTestRun",
     {},
     {"-tstop", "1", "HomeStraight", "-logfile"},
     "Options after the test run's name 'HomeStraight' are not read: '-logfile' (options go before it)"},
    {"StartsPaused",
     {},
     {"-taccel", "0.005", "HomeStraight"},
     "Testrun 'HomeStraight' starts paused (time acceleration 0.005, -taccel or SimParam.TAccel at 0.01 or below): it "
     "waits for a front end to continue or stop it",
     true},
};

class MeantInputs : public testing::TestWithParam<MeantInput> {};

TEST_P(MeantInputs, RunAsTheyMeanWithOneWarning)
{
    const MeantInput &c = GetParam();
    const fs::path project = apptest::copyExample(std::string("meant_") + c.name);
    for (const Edit &e : c.edits)
        ASSERT_TRUE(apptest::replaceLine(project / "Data" / e.file, e.line, e.with)) << e.file << ": " << e.line;
    apptest::AppProcess app(project, c.args);
    if (c.paused) {
        // Paused, the run waits; it is there, not refused, and a stop signal ends it.
        ASSERT_TRUE(apptest::eventually(
            [&] { return apptest::sessionLog(project).find(c.warning) != std::string::npos; }, kRunMs))
            << app.output() << apptest::sessionLog(project);
        EXPECT_TRUE(app.running());
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait(kRunMs), 1) << app.output();
        EXPECT_NE(apptest::sessionLog(project).find("Testrun 'HomeStraight' interrupted by signal 15"),
                  std::string::npos);
        return;
    }
    EXPECT_EQ(app.wait(kRunMs), 0) << app.output() << apptest::sessionLog(project);
    const std::string log = apptest::sessionLog(project);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("SIM_END"), std::string::npos) << log;
    if (c.stores) {
        EXPECT_FALSE(apptest::resultFiles(project, ".erg").empty());
    }
    // The warnings of the run: the one its input calls for, once, where it calls for one.
    std::vector<std::string> warnings;
    for (size_t at = log.find("WARNING\t\t"); at != std::string::npos; at = log.find("WARNING\t\t", at + 1))
        warnings.push_back(log.substr(at + 9, log.find('\n', at) - at - 9));
    if (c.warning.empty()) {
        EXPECT_TRUE(warnings.empty()) << log;
    } else {
        ASSERT_EQ(warnings.size(), 1u) << log;
        EXPECT_EQ(warnings[0].rfind(c.warning, 0), 0u) << warnings[0] << "\n" << c.warning;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MeantInputs, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MeantInput> &i) { return std::string(i.param.name); });

} // namespace
