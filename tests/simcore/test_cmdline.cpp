// Tests of the command line: every core option and the record field it sets, the arguments handed
// on to the user hook, the arguments from VQ_CMDLINE, the user hook's own options and rejections,
// and the information options that print and end the program.
#include "simcore_test_util.h"

#include "KVTDriver.h"
#include "VQThread.h"
#include "VqTestScratch.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using coretest::CoreTest;

namespace {

using Args = std::vector<std::string>;

// The core scan of "velmotra-app <args>"; gives the remaining vector and its count.
char **scanCore(const Args &args, int *argc)
{
    std::vector<std::string> all{"velmotra-app"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    *argc = (int)all.size();
    return SimCore_ScanCmdLine(argc, argv.data());
}

class CmdLine : public CoreTest {
protected:
    tAppStartInfo pristine = AppStartInfo;

    void SetUp() override
    {
        CoreTest::SetUp();
        VQTh_Init();
        unsetenv("VQ_CMDLINE");
        VQnext = VQnext2 = 0;
    }
    void TearDown() override
    {
        for (char *t :
             {AppStartInfo.TestRun, AppStartInfo.TestRunFName, AppStartInfo.ResultFName, AppStartInfo.LogFName})
            free(t);
        AppStartInfo = pristine;
        IO_SetConfigurations(nullptr);
        unsetenv("VQ_CMDLINE");
        VQTh_Cleanup();
        CoreTest::TearDown();
    }
    // Runs the core scan on "velmotra-app <args>" and gives the arguments it leaves.
    Args scan(const Args &args)
    {
        int argc = 0;
        char **rest = scanCore(args, &argc);
        Args out;
        for (int i = 0; i < argc; i++)
            out.emplace_back(rest[i]);
        EXPECT_EQ(rest[argc], nullptr);
        EXPECT_EQ(argc, simCore.nArgs);
        return out;
    }
};

std::string str(const char *s)
{
    return s != nullptr ? s : "(null)";
}

long prio(int kind)
{
    return VQTh_AttribGet(kind, VQThAttr_Priority);
}

long multi(int kind)
{
    return VQTh_AttribGet(kind, VQThAttr_MultiThread);
}

struct OptionCase {
    Args args;
    std::function<void()> check;
};

// Every option of the core scan sets its field and consumes itself (and its value).
TEST_F(CmdLine, EveryOptionSetsItsField)
{
    const OptionCase cases[] = {
        {{"-store"}, [] { EXPECT_EQ(AppStartInfo.StoreMode, 2); }},
        {{"-dstore"}, [] { EXPECT_EQ(AppStartInfo.StoreMode, 2); }},
        {{"-c"}, [] { EXPECT_EQ(AppStartInfo.CarTrace, 1); }},
        {{"-mc"}, [] { EXPECT_EQ(AppStartInfo.ModelCheckMode, 1); }},
        {{"-mcbefore", "-mcafter"}, [] { EXPECT_EQ(AppStartInfo.ModelCheckMode, 3); }},
        {{"-mcafter"}, [] { EXPECT_EQ(AppStartInfo.ModelCheckMode, 2); }},
        {{"-snapshot"}, [] { EXPECT_EQ(AppStartInfo.Snapshot, 1); }},
        {{"-timestat"},
         [] {
             EXPECT_EQ(AppStartInfo.TimeStat, 1);
             EXPECT_EQ(AppStartInfo.StoreMode, 2);
             EXPECT_EQ(simCore.TimeStatDeferred, 1);
         }},
        {{"-bench"},
         [] {
             EXPECT_EQ(simCore.BenchMode, 1);
             EXPECT_EQ(simCore.TStop, -1.0);
             EXPECT_EQ(AppStartInfo.Screen, 1);
         }},
        {{"-qbench"},
         [] {
             EXPECT_EQ(simCore.BenchMode, 1);
             EXPECT_EQ(simCore.TStop, 5.0);
         }},
        {{"-Bench"}, [] { EXPECT_EQ(simCore.BenchMode, 2); }},
        {{"-qBench"},
         [] {
             EXPECT_EQ(simCore.BenchMode, 2);
             EXPECT_EQ(simCore.TStop, 5.0);
             EXPECT_EQ(AppStartInfo.Screen, 1);
         }},
        {{"-v"}, [] { EXPECT_EQ(AppStartInfo.Verbose, 1); }},
        {{"-v3"}, [] { EXPECT_EQ(AppStartInfo.Verbose, 3); }},
        {{"-screen"}, [] { EXPECT_EQ(AppStartInfo.Screen, 1); }},
        {{"-VD"},
         [] {
             EXPECT_EQ(AppStartInfo.ShowDict, 1);
             EXPECT_EQ(multi(VQThKind_Logging), 0);
         }},
        {{"-vq70"},
         [] {
             EXPECT_EQ(VQnext, 1);
             EXPECT_EQ(VQnext2, 0);
         }},
        {{"-VQ80"},
         [] {
             EXPECT_EQ(VQnext, 1);
             EXPECT_EQ(VQnext2, 1);
         }},
        {{"-appdir", "proj\\a"}, [] { EXPECT_EQ(str(SimCore.AppDir), "proj/a"); }},
        {{"-data", "D\\x"}, [] { EXPECT_EQ(str(SimCore.DataDir), "D/x"); }},
        {{"-siminput", "In"}, [] { EXPECT_EQ(str(SimCore.InputDir), "In"); }},
        {{"-simoutput", "Out"}, [] { EXPECT_EQ(str(SimCore.OutputDir), "Out"); }},
        {{"-logdir", "L\\og"}, [] { EXPECT_EQ(str(SimCore.LogDir), "L/og"); }},
        {{"-project", "P"}, [] { EXPECT_EQ(str(SimCore.ProjectName), "P"); }},
        {{"-user", "anna"}, [] { EXPECT_EQ(str(SimCore.UserName), "anna"); }},
        {{"-trfn", "TR\\Brake"},
         [] {
             EXPECT_EQ(str(AppStartInfo.TestRunFName), "TR/Brake");
             EXPECT_EQ(multi(VQThKind_SimStart), 0);
         }},
        {{"-nhs"}, [] { EXPECT_EQ(AppStartInfo.NoSignalHandler, 1); }},
        {{"-nhfe"}, [] { EXPECT_EQ(AppStartInfo.NoSignalHandler, 1); }},
        {{"-st"},
         [] {
             for (int k : {0, 1, 2, 4, 5})
                 EXPECT_EQ(multi(k), 0) << k;
         }},
        {{"-sst"}, [] { EXPECT_EQ(multi(VQThKind_SimStop), 0); }},
        {{"-logprio", "7"}, [] { EXPECT_EQ(prio(VQThKind_Logging), 7); }},
        {{"-logst"}, [] { EXPECT_EQ(multi(VQThKind_Logging), 0); }},
        {{"-logst", "-logmt"}, [] { EXPECT_EQ(multi(VQThKind_Logging), 1); }},
        {{"-logfile", "a\\s.log"}, [] { EXPECT_EQ(str(AppStartInfo.LogFName), "a/s.log"); }},
        {{"-dstoreprio", "5"}, [] { EXPECT_EQ(prio(VQThKind_DStore), 5); }},
        {{"-dstorest"}, [] { EXPECT_EQ(multi(VQThKind_DStore), 0); }},
        {{"-dstorebufsize", "4096"}, [] { EXPECT_EQ(SimCore.DStoreBufSize, 4096); }},
        {{"-smainprio", "3"}, [] { EXPECT_EQ(prio(VQThKind_Main), 3); }},
        {{"-sstartprio", "4"}, [] { EXPECT_EQ(prio(VQThKind_SimStart), 4); }},
        {{"-sendprio", "6"}, [] { EXPECT_EQ(prio(VQThKind_SimStop), 6); }},
        {{"-driverprio", "8"}, [] { EXPECT_EQ(prio(VQThKind_Driver), 8); }},
        {{"-hostdir", "rig\\7"}, [] { EXPECT_EQ(str(SimCore.HostDir), "rig\\7"); }},
        {{"-configext", "lab"}, [] { EXPECT_EQ(str(SimCore.ConfigExt), "lab"); }},
        {{"-taccel", "2.5"}, [] { EXPECT_EQ(SimCore.TAccel, 2.5); }},
        {{"-tstop", "12.5"}, [] { EXPECT_EQ(simCore.TStop, 12.5); }},
        {{"-simload", "+5"},
         [] {
             EXPECT_EQ(SimCore.SimLoadMode, 1u);
             EXPECT_EQ(SimCore.SimLoadTime, 5.0);
         }},
        {{"-simload", "5"},
         [] {
             EXPECT_EQ(SimCore.SimLoadMode, 2u);
             EXPECT_EQ(SimCore.SimLoadTime, 5.0);
         }},
        {{"-etas"}, [] { EXPECT_EQ(SimCore.EtasMode, 1); }},
        {{"-constdt", "--"}, [] {}},
        {{"-dump-plugifs", "pi.info"}, [] { EXPECT_EQ(str(simCore.DumpPlugIFs), "pi.info"); }},
        {{"-dump-dict", "dict.txt"},
         [] {
             EXPECT_EQ(str(simCore.DumpDict), "dict.txt");
             EXPECT_EQ(simCore.TStop, 0.5);
         }},
    };
    for (const OptionCase &c : cases) {
        SCOPED_TRACE(c.args[0]);
        TearDown();
        SetUp();
        EXPECT_EQ(scan(c.args), Args{"velmotra-app"});
        c.check();
        EXPECT_TRUE(capture->problems().empty());
    }
}

TEST_F(CmdLine, UnknownArgumentsArePassedOnWithTheirPlainWords)
{
    const std::pair<Args, Args> cases[] = {
        {{"-foo", "a", "b", "-v"}, {"velmotra-app", "-foo", "a", "b"}},
        {{"Braking", "-screen", "x"}, {"velmotra-app", "Braking", "x"}},
        {{"-testrun", "Braking"}, {"velmotra-app", "Braking"}},
        {{"-testrun", "-v"}, {"velmotra-app"}},
        {{"-vx"}, {"velmotra-app", "-vx"}},
        {{"-v3x"}, {"velmotra-app", "-v3x"}},
        {{"-V3"}, {"velmotra-app", "-V3"}},
        // An option lacking its value is handed on with what follows it.
        {{"-v", "-logfile"}, {"velmotra-app", "-logfile"}},
        {{"Braking", "-tstop"}, {"velmotra-app", "Braking", "-tstop"}},
    };
    for (const auto &[args, rest] : cases) {
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(scan(args), rest);
    }
    EXPECT_EQ(AppStartInfo.Verbose, 1); // "-v" after the unknown option's words
    EXPECT_EQ(AppStartInfo.Screen, 1);
}

TEST_F(CmdLine, EnvironmentArgumentsReplaceTheRealOnes)
{
    setenv("VQ_CMDLINE", " \t ", 1);
    EXPECT_EQ(scan({"-screen"}), Args{"velmotra-app"});
    EXPECT_EQ(capture->infoText(), "");
    EXPECT_EQ(AppStartInfo.Screen, 1);

    setenv("VQ_CMDLINE", "-v 'my run' \"a 'b\" -user \"an na", 1);
    EXPECT_EQ(scan({"-screen"}), (Args{"velmotra-app", "my run", "a 'b"}));
    EXPECT_EQ(AppStartInfo.Verbose, 1);
    EXPECT_EQ(str(SimCore.UserName), "an na");
    EXPECT_NE(capture->infoText().find("Using arguments from env(VQ_CMDLINE): '-v 'my run' \"a 'b\" -user \"an na'\n"),
              std::string::npos);
}

// The default user hook on what the core scan left.
class UserCmdLine : public CmdLine {
protected:
    int ioA = 0, ioB = 0;
    tIOConfig table[4] = {
        {&IO_None, "none", "No I/O"}, {&ioA, "hil", ""}, {&ioB, "can", ""}, {nullptr, nullptr, nullptr}};

    // Position of the test-run argument in the remaining vector, -1 for a refused command line.
    int userScan(const Args &args, std::string *testRun = nullptr)
    {
        scan(args);
        char **pos = User_ScanCmdLine(simCore.nArgs, simCore.Args);
        if (pos == nullptr)
            return -1;
        if (testRun != nullptr)
            *testRun = *pos != nullptr ? *pos : "(none)";
        return (int)(pos - simCore.Args);
    }
};

TEST_F(UserCmdLine, FindsTheTestRunAndRejectsUnknownOptions)
{
    std::string tr;
    EXPECT_EQ(userScan({"-v", "Braking", "x"}, &tr), 1);
    EXPECT_EQ(tr, "Braking");
    EXPECT_EQ(userScan({"-screen"}, &tr), 1);
    EXPECT_EQ(tr, "(none)");
    EXPECT_EQ(userScan({"-io", "none", "LaneChange"}, &tr), 3);
    EXPECT_EQ(tr, "LaneChange");
    EXPECT_TRUE(capture->problems().empty());

    const std::pair<Args, std::string> rejected[] = {
        {{"-foo", "a", "b", "-v"}, "E0 Unknown option '-foo'"},
        {{"-v7x"}, "E0 Unknown option '-v7x'"},
        {{"-logfile"}, "E0 Unknown option '-logfile'"},
        {{"-testrun"}, "E0 Unknown option '-testrun'"},
        {{"-io"}, "E0 Unknown option '-io'"},
        {{"-io", "bogus"}, "E1 Unknown I/O configuration 'bogus'. Possible values: none"},
    };
    for (const auto &[args, msg] : rejected) {
        SCOPED_TRACE(args[0]);
        capture->clear();
        EXPECT_EQ(userScan(args), -1);
        EXPECT_EQ(capture->problems(), std::vector<std::string>{msg});
    }
}

TEST_F(UserCmdLine, OneIOConfigurationAtMost)
{
    IO_SetConfigurations(table);
    std::string tr;
    EXPECT_EQ(userScan({"-io", "hil", "Run"}, &tr), 3);
    EXPECT_EQ(ioA, 1);
    EXPECT_EQ(IO_CountSelected(), 1);
    IO_SetConfigurations(table);
    EXPECT_EQ(userScan({"-io", "hil", "-io", "can"}), -1);
    EXPECT_EQ(capture->problems(),
              std::vector<std::string>{"E1 Selection of more than one I/O configuration not allowed"});
}

// The information options print, clean up and end the program with exit code 0.
class InfoOptions : public CmdLine {};

void scanAndShowStdout(const Args &args)
{
    dup2(2, 1); // the death test matches what reaches standard error
    int argc = 0;
    char **rest = scanCore(args, &argc);
    User_ScanCmdLine(argc, rest);
    exit(3); // not reached for an information option
}

TEST_F(InfoOptions, PrintAndExitWithZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(scanAndShowStdout({"-version"}), testing::ExitedWithCode(0), "(^|\n)6\\.0\\.3\n$");
    EXPECT_EXIT(scanAndShowStdout({"-arch"}), testing::ExitedWithCode(0), "(^|\n)linux64\n$");
    EXPECT_EXIT(scanAndShowStdout({"-v", "-V"}), testing::ExitedWithCode(0),
                "App\\.Version\tVelmotra Application #5 \\(6\\.0\\.3\\)(.|\n)*"
                "Velmotra\\.Library =     6\\.0\\.3 #5 linux64\n(.|\n)*"
                "Velmotra\\.Version\\.Plendor  =   6\\.0\\.1\n(.|\n)*"
                "Velmotra\\.Version\\.ZUB =        unknown\n");
    EXPECT_EXIT(scanAndShowStdout({"-appdir", "MyProj", "-help"}), testing::ExitedWithCode(0),
                "(^|\n)\nUsage: velmotra-app \\[options\\] \\[testrun\\]\nOptions:\n -io <name> (.|\n)*\n -v           "
                "    verbose mode\n"
                "(.|\n)* -appdir <s>      set application directory \\(MyProj\\)\n"
                "(.|\n)*for debugging only:\n -simload  <t>    force TCPU\\.Total to be t ms \\(busy waiting\\)\n"
                " -simload \\+<t>    prolong TCPU\\.Total by t ms \\(busy waiting\\)\n\n$");
    EXPECT_EXIT(scanAndShowStdout({"-h"}), testing::ExitedWithCode(0), "Usage: velmotra-app");
    EXPECT_EXIT(scanAndShowStdout({"--help"}), testing::ExitedWithCode(0), "Usage: velmotra-app");
}

// The usage has a line for every option the scan takes, and every option it names is one the scan
// takes: each line's first word, with a value where it shows one, is consumed by the core or the
// user hook. The options without a line of their own once included -c, -mc, -configext and
// -dump-plugifs.
TEST_F(InfoOptions, TheUsageNamesEveryOptionAndOnlyOptionsThatExist)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string file = (vqtest::ScratchDir("usage") / "usage.txt").string();
    EXPECT_EXIT(
        {
            FILE *f = fopen(file.c_str(), "w");
            dup2(fileno(f), 1);
            dup2(fileno(f), 2);
            scanAndShowStdout({"-help"});
        },
        testing::ExitedWithCode(0), "");
    std::ifstream in(file);
    std::string line, usage;
    std::vector<std::pair<std::string, bool>> named; // option, shown with a value
    while (std::getline(in, line)) {
        usage += line + "\n";
        if (line.rfind(" -", 0) != 0)
            continue;
        std::istringstream in(line);
        std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
        // The names of a line: " -bench /-Bench", " -qbench/-qBench", " -constdt, --", " -h, -help".
        std::vector<std::string> names;
        size_t k = 0;
        do {
            std::istringstream pieces(words[k]);
            for (std::string p; std::getline(pieces, p, '/');)
                if (!p.empty() && p != ",")
                    names.push_back(p.back() == ',' ? p.substr(0, p.size() - 1) : p);
        } while (++k < words.size() && (words[k - 1].back() == ',' || words[k][0] == '/'));
        const bool value = k < words.size() && (words[k][0] == '<' || words[k].rfind("+<", 0) == 0);
        for (const std::string &n : names)
            named.emplace_back(n, value);
    }
    for (const char *option :
         {"-c", "-mc", "-configext", "-dump-plugifs", "-v", "-io", "-help", "-store", "-trfn", "-hostdir", "-user",
          "-testrun", "-dump-dict", "-etas", "-VQ70", "-logst", "-dstorest", "-qBench", "--"})
        EXPECT_TRUE(std::any_of(named.begin(), named.end(), [&](const auto &n) { return n.first == option; }))
            << option << "\n"
            << usage;
    const std::set<std::string> notHere{"-h", "-help", "-io",       // the user hook's own
                                        "-V", "-arch", "-version"}; // they end the program
    for (const auto &[name, value] : named) {
        if (notHere.count(name) != 0)
            continue;
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        const Args args = value && name != "-testrun" ? Args{name, "1", "Run"} : Args{name, "Run"};
        EXPECT_EQ(scan(args), (Args{"velmotra-app", "Run"}));
    }
    EXPECT_GE(named.size(), 50u) << usage;
}

// A time that is not a number is a command-line error: the reason on standard error, the usage,
// exit code 1; also when a test run is named before it.
TEST_F(InfoOptions, OptionWithABadNumberEndsWithOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::pair<Args, std::string> cases[] = {
        {{"-tstop", "nan", "Straight"}, "Option '-tstop': 'nan' is not a number"},
        {{"-tstop", "5x"}, "Option '-tstop': '5x' is not a number"},
        {{"-taccel", ""}, "Option '-taccel': '' is not a number"},
    };
    for (const auto &[args, reason] : cases)
        EXPECT_EXIT(scanAndShowStdout(args), testing::ExitedWithCode(1), "Usage: velmotra-app(.|\n)*" + reason + "\n$")
            << args[0];
}

} // namespace
