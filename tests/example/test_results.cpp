// test_results.cpp — results as a user opens them: the Python reader shown in docs/results.md reads
// a result file the program wrote to the same values as a reader of our own, "-configext ascii"
// gives a text table, and scripts/run-testrun.sh ends with the line that names the test run, the
// times, the exit code and the result file, marked when the size limit cut it.
#include "app_process.h"
#include "VqTestScratch.h"
#include "shell_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path &p) { return "'" + p.string() + "'"; }

// The first python block of the page that holds the text, as a user would copy it.
std::string pythonSnippet(const fs::path &page, const std::string &holding = "")
{
    std::istringstream in(apptest::slurpFile(page));
    std::string line, code;
    bool inBlock = false;
    while (std::getline(in, line)) {
        if (!inBlock && line == "```python") {
            inBlock = true;
            code.clear();
        } else if (inBlock && line == "```") {
            if (code.find(holding) != std::string::npos)
                return code;
            inBlock = false;
        } else if (inBlock) {
            code += line + "\n";
        }
    }
    return "";
}

// Whether the system's Python has the module (a Debian package scripts/setup.sh installs).
bool pythonHas(const char *module)
{
    return exampletest::shell(std::string(VQ_PYTHON3) + " -c 'import " + module + "'").second == 0;
}

// The last line of a text.
std::string lastLine(const std::string &text)
{
    std::string t = text;
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    return t.substr(t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
}

} // namespace

// Every column of the Double, Float and Int types (the ones our own reader knows) has the same
// values in both readers, and every column has as many rows.
TEST(Results, ThePythonReaderOfTheDocsReadsWhatTheProgramWrote)
{
    const fs::path project = apptest::copyExample("python");
    apptest::AppProcess app(project, {"-dstore", "HomeStraight"});
    ASSERT_EQ(app.wait(180000), 0) << app.output() << apptest::sessionLog(project);
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);

    const std::string snippet = pythonSnippet(fs::path(VQ_SOURCE_DIR) / "docs/results.md");
    ASSERT_NE(snippet.find("def read_erg"), std::string::npos) << "docs/results.md has no python reader";
    const fs::path script = project.parent_path() / "read_erg.py";
    apptest::writeFile(script, snippet);
    // Each column as a line: its name, its row count and its values.
    const fs::path dump = project.parent_path() / "dump.py";
    apptest::writeFile(dump, "import runpy, sys\n"
                             "read_erg = runpy.run_path(sys.argv[1])['read_erg']\n"
                             "for name, values in read_erg(sys.argv[2]).items():\n"
                             "    print(name, len(values), *['%.17g' % v for v in values])\n");
    const auto [out, rc] = exampletest::shell(std::string(VQ_PYTHON3) + " " + quoted(dump) + " " + quoted(script) + " " +
                                 quoted(ergs[0]));
    ASSERT_EQ(rc, 0) << out;

    size_t rows = 0, compared = 0;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name;
        size_t n;
        words >> name >> n;
        std::vector<double> values;
        for (double x; words >> x;)
            values.push_back(x);
        ASSERT_EQ(values.size(), n) << name;
        if (rows == 0)
            rows = n;
        EXPECT_EQ(n, rows) << name;
        const std::vector<double> ours = apptest::ergColumn(ergs[0], name);
        if (ours.empty())
            continue;   // a type our reader does not know
        compared++;
        ASSERT_EQ(ours.size(), n) << name;
        for (size_t k = 0; k < n; k++)
            ASSERT_EQ(values[k], ours[k]) << name << " row " << k;
    }
    EXPECT_EQ(rows, 1450u);     // 14.5 s every 10 ms
    EXPECT_GE(compared, 20u);   // the test run stores 24 quantities

    // Columns picked by name come in the order named; a name the file lacks is an error naming it.
    const std::string reader = std::string(VQ_PYTHON3) + " " + quoted(script) + " " + quoted(ergs[0]);
    const auto [picked, rcPicked] = exampletest::shell(reader + " Vhcl.v Time");
    EXPECT_EQ(rcPicked, 0) << picked;
    EXPECT_TRUE(std::regex_match(picked, std::regex("Vhcl\\.v +1450 rows  first 0 .*\nTime +1450 rows  first 0 +last 14\\.49\n")))
        << picked;
    const auto [missing, rcMissing] = exampletest::shell(reader + " Time No.Such.Quantity");
    EXPECT_EQ(rcMissing, 1);
    EXPECT_EQ(lastLine(missing), ergs[0].string() + " has no column No.Such.Quantity");
}

// The NumPy reader of the docs gives the values of the stdlib reader for every column of a fresh
// run, names the file and the column it lacks, and reads two columns of a 64 MB file (its last
// row cut) in less than half the file's size of memory.
TEST(Results, TheNumPyReaderOfTheDocsReadsTheAskedColumnsInLittleMemory)
{
    if (!pythonHas("numpy"))
        GTEST_SKIP() << "python3-numpy is not installed (scripts/setup.sh installs it)";
    const fs::path project = apptest::copyExample("numpy");
    apptest::AppProcess app(project, {"-dstore", "HomeStraight"});
    ASSERT_EQ(app.wait(180000), 0) << app.output() << apptest::sessionLog(project);
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);

    const fs::path page = fs::path(VQ_SOURCE_DIR) / "docs/results.md", dir = project.parent_path();
    const std::string reader = pythonSnippet(page, "def read_erg_columns");
    ASSERT_FALSE(reader.empty()) << "docs/results.md has no NumPy reader";
    apptest::writeFile(dir / "read_erg.py", pythonSnippet(page, "def read_erg"));
    apptest::writeFile(dir / "read_erg_numpy.py", reader);
    apptest::writeFile(dir / "compare.py",
                       "import sys\n"
                       "from read_erg import read_erg\n"
                       "from read_erg_numpy import read_erg_columns\n"
                       "small = read_erg(sys.argv[1])\n"
                       "big = read_erg_columns(sys.argv[1], list(small))\n"
                       "differ = [n for n in small if list(big[n]) != small[n]]\n"
                       "print(len(small), 'columns', len(small['Time']), 'rows, differ:', differ)\n");
    const std::string python = "cd " + quoted(dir) + " && " + VQ_PYTHON3;
    const auto [same, rcSame] = exampletest::shell(python + " compare.py " + quoted(ergs[0]));
    EXPECT_EQ(rcSame, 0) << same;
    EXPECT_EQ(lastLine(same), "24 columns 1450 rows, differ: []");

    const auto [missing, rcMissing] = exampletest::shell(python + " read_erg_numpy.py " + quoted(ergs[0]) +
                                                         " Time No.Such.Quantity");
    EXPECT_EQ(rcMissing, 1);
    EXPECT_EQ(lastLine(missing), ergs[0].string() + " has no column No.Such.Quantity");

    const std::string big = " " + quoted(fs::path(VQ_SOURCE_DIR) / "tests/data/results/big_erg.py") + " ";
    ASSERT_EQ(exampletest::shell(python + big + "make big.erg").second, 0);
    const auto [read, rcRead] = exampletest::shell(python + big + "read big.erg read_erg_numpy.py read_erg_columns");
    fs::remove(dir / "big.erg");
    ASSERT_EQ(rcRead, 0) << read;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(read, m, std::regex("349525 rows, values right, memory grown by ([0-9]+) MB\n")))
        << read;
    EXPECT_LT(std::stoi(m[1]), 32) << read;
}

// The example's SimParameters.ascii, chosen on the command line, turns the results into a text table
// and leaves SimParameters as it is.
TEST(Results, ConfigExtAsciiGivesATextTable)
{
    const fs::path project = apptest::copyExample("ascii");
    const std::string simParameters = apptest::slurpFile(project / "Data/Config/SimParameters");
    apptest::AppProcess app(project, {"-dstore", "-configext", "ascii", "Straight"});
    ASSERT_EQ(app.wait(180000), 0) << app.output() << apptest::sessionLog(project);
    EXPECT_TRUE(apptest::resultFiles(project, ".erg").empty());
    const std::vector<fs::path> tables = apptest::resultFiles(project, ".dat");
    ASSERT_EQ(tables.size(), 1u);
    std::istringstream in(apptest::slurpFile(tables[0]));
    std::string names, units, states, row;
    std::getline(in, names);
    std::getline(in, units);
    std::getline(in, states);
    EXPECT_EQ(names.rfind("#Name\t", 0), 0u) << names;
    EXPECT_NE(names.find("\tCar.Road.sRoad"), std::string::npos) << names;
    EXPECT_EQ(units.rfind("#Unit\t", 0), 0u) << units;
    int count = 0;
    while (std::getline(in, row))
        count++;
    EXPECT_EQ(count, 1000);   // 10 s every 10 ms
    EXPECT_NE(apptest::slurpFile(tables[0].string() + ".info").find("File.Format = ASCII_Table"), std::string::npos);
    EXPECT_EQ(apptest::slurpFile(project / "Data/Config/SimParameters"), simParameters);
}

// The last line of scripts/run-testrun.sh for a run that ends well, one whose results the size
// limit cut (its one warning counted), one whose results go to a directory of their own, and one
// that cannot start.
TEST(Results, TheRunScriptEndsWithALineSayingWhatTheRunDid)
{
    const struct {
        const char *name, *testRun, *simParameters;
        bool ownOutputDir;   // -simoutput <a directory beside the project>
        int exitCode;
        const char *line;   // regular expression of the last line
    } cases[] = {
        {"ok", "Straight", nullptr, false, 0,
         R"(run: Straight, 10 s simulated in [0-9.]+ s wall time \([0-9.]+ x real time\), exit code 0, )"
         R"(0 warnings \(session log: \S+/SimOutput/\S+/Log/\S+\.log\), results: \S+/SimOutput/\S+/Straight_[0-9]{6}\.erg)"},
        {"cut", "Straight", "DStore.MaxFileSize_MB = 1\nDStore.dtFile = 0.001\nDStore.OutQuants = Time Car.*\n", false, 0,
         R"(run: Straight, 10 s simulated in .*, exit code 0, 1 warning \(session log: \S+\.log\), )"
         R"(results: \S+/Straight_[0-9]{6}\.erg )"
         R"(\(CUT at 1 MB by DStore\.MaxFileSize_MB: later results missing\))"},
        {"outputDir", "Straight", nullptr, true, 0,
         R"(run: Straight, 10 s simulated in .*, exit code 0, 0 warnings \(session log: /\S+/batch/\S+\.log\), )"
         R"(results: /\S+/batch/\S+/Straight_[0-9]{6}\.erg)"},
        {"missing", "NoSuchRun", nullptr, false, 1, R"(run: NoSuchRun, 0 s simulated in .*, exit code 1, [0-9]+ warnings? \(session log: \S+\.log\), results: none)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = apptest::copyExample(c.name);
        if (c.simParameters != nullptr)
            apptest::writeFile(project / "Data/Config/SimParameters",
                               "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n" +
                                   std::string(c.simParameters));
        const std::string options = c.ownOutputDir ? " -simoutput " + quoted(project.parent_path() / "batch") : "";
        const auto [out, rc] = exampletest::shell("bash " + quoted(fs::path(VQ_SOURCE_DIR) / "scripts/run-testrun.sh") +
                                                  " " + quoted(VELMOTRA_APP) + " " + quoted(project) + " " +
                                                  c.testRun + options);
        EXPECT_EQ(rc, c.exitCode) << out;
        const std::string last = lastLine(out);
        EXPECT_TRUE(std::regex_match(last, std::regex(c.line))) << last << "\n" << out;
        if (std::string(c.name) == "cut") {
            EXPECT_NE(apptest::sessionLog(project).find("the limit DStore.MaxFileSize_MB"), std::string::npos)
                << apptest::sessionLog(project);
        }
    }
}

// Programs started within one second on one project each write a session log of their own (the
// later ones "_001", "_002", ... behind the time), as they do result files.
TEST(Results, RunsStartedTogetherEachHaveTheirOwnSessionLog)
{
    const fs::path project = apptest::copyExample("together");
    std::vector<std::unique_ptr<apptest::AppProcess>> apps;
    for (int k = 0; k < 4; k++)
        apps.push_back(std::make_unique<apptest::AppProcess>(project, std::vector<std::string>{"-tstop", "0.2",
                                                                                             "Straight"}));
    for (auto &app : apps)
        ASSERT_EQ(app->wait(180000), 0) << app->output();
    std::vector<std::string> logs;
    for (const auto &e : fs::directory_iterator(project / "SimOutput" / apptest::hostDir() / "Log"))
        logs.push_back(apptest::slurpFile(e.path()));
    ASSERT_EQ(logs.size(), 4u);
    for (const std::string &log : logs) {
        size_t starts = 0;
        for (size_t at = log.find("SIM_START"); at != std::string::npos; at = log.find("SIM_START", at + 1))
            starts++;
        EXPECT_EQ(starts, 1u) << log;
    }
}

// A stand-in for the program that writes a session log in steps: its start, a status line, the
// laps it is given, its end; and a line of its own output with its arguments.
fs::path standInProgram(const fs::path &dir, const std::string &laps)
{
    const fs::path program = dir / "app.sh";
    apptest::writeFile(program, "#!/bin/bash\n"
                                "mkdir -p SimOutput/h/Log; log=SimOutput/h/Log/h_1.log\n"
                                "echo \"SIM_START\tLap\" > $log; sleep 0.5\n"
                                "printf '\\t\\tt=2.000  v=12.00\\n' >> $log; sleep 0.5\n"
                                "printf '" + laps + "SIM_END\\tLap\\t101.2s\\n' >> $log\n"
                                "echo \"own output, args $*\"\n");
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

std::string runScript(const fs::path &program, const fs::path &project, const std::string &options)
{
    return "bash " + quoted(fs::path(VQ_SOURCE_DIR) / "scripts/run-testrun.sh") + " " + quoted(program) + " " +
           quoted(project) + " Lap" + (options.empty() ? "" : " " + options);
}

// The laps of the session log, with their times, are in the script's last line; none, no mention.
TEST(Results, TheRunScriptsLastLineCountsTheLaps)
{
    const struct {
        const char *laps, *said;
    } cases[] = {{"\\t\\tLap 1: 49.14 s\\n\\t\\tLap 2: 48.90 s\\n", ", 2 laps (49.14 s, 48.90 s), exit code 0"},
                 {"\\t\\tLap 1: 49.14 s\\n", ", 1 lap (49.14 s), exit code 0"},
                 {"", "real time), exit code 0"}};
    const fs::path dir = vqtest::ScratchDir("runscript_laps");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.laps);
        fs::remove_all(dir / "SimOutput");
        const auto [out, rc] = exampletest::shell(runScript(standInProgram(dir, c.laps), dir, ""));
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(lastLine(out).find(c.said), std::string::npos) << lastLine(out);
        EXPECT_EQ(lastLine(out).rfind("run: Lap, 101.2 s simulated in ", 0), 0u) << lastLine(out);
    }
}

// With -v the script shows the session log's lines as they come (the status lines of a long run);
// without it only the program's own output. The options reach the program either way.
TEST(Results, TheRunScriptShowsTheSessionLogWithVerbose)
{
    const struct {
        const char *options;
        bool showsLog;
    } cases[] = {{"", false}, {"-v", true}, {"-v3 -tstop 200", true}, {"-version-like", false}};
    const fs::path dir = vqtest::ScratchDir("runscript_verbose");
    const fs::path program = standInProgram(dir, "\\t\\tLap 1: 49.14 s\\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        fs::remove_all(dir / "SimOutput");
        const auto [out, rc] = exampletest::shell(runScript(program, dir, c.options));
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("own output, args -dstore " + std::string(c.options) + (*c.options ? " " : "") + "Lap\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("\t\tt=2.000  v=12.00\n") != std::string::npos, c.showsLog) << out;
        EXPECT_EQ(out.find("\t\tLap 1: 49.14 s\n") != std::string::npos, c.showsLog) << out;
        EXPECT_NE(lastLine(out).find(", 1 lap (49.14 s), exit code 0"), std::string::npos) << lastLine(out);
    }
}

// The plot script of docs/results.md, with the reader beside it, draws a fresh Lap into a PNG and
// names the laps it drew with the times the result file holds.
TEST(Results, ThePlotScriptOfTheDocsDrawsAFreshLap)
{
    if (!pythonHas("matplotlib"))
        GTEST_SKIP() << "python3-matplotlib is not installed (scripts/setup.sh installs it)";
    const fs::path project = apptest::copyExample("plot");
    apptest::AppProcess app(project, {"-dstore", "Lap"});
    ASSERT_EQ(app.wait(600000), 0) << app.output() << apptest::sessionLog(project);
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);

    const fs::path page = fs::path(VQ_SOURCE_DIR) / "docs/results.md";
    const fs::path dir = project.parent_path();
    apptest::writeFile(dir / "read_erg.py", pythonSnippet(page, "def read_erg"));
    const std::string plot = pythonSnippet(page, "# plot_lap.py");
    ASSERT_FALSE(plot.empty()) << "docs/results.md has no plot script";
    apptest::writeFile(dir / "plot_lap.py", plot);
    const fs::path picture = dir / "lap.png";
    const auto [out, rc] = exampletest::shell("cd " + quoted(dir) + " && " + VQ_PYTHON3 + " plot_lap.py " +
                                              quoted(ergs[0]) + " " + quoted(project / "Data/Road/Circuit.rd6") +
                                              " " + quoted(picture));
    ASSERT_EQ(rc, 0) << out;

    const std::string png = apptest::slurpFile(picture);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_GT(png.size(), 20000u);   // three panels of lines, not an empty canvas
    // The times of the two full laps: DM.Lap.Time where DM.Lap.No steps.
    const std::vector<double> no = apptest::ergColumn(ergs[0], "DM.Lap.No"), time = apptest::ergColumn(ergs[0], "DM.Lap.Time");
    ASSERT_EQ(no.size(), time.size());
    std::string laps;
    for (size_t i = 1; i < no.size(); i++)
        if (no[i] > no[i - 1]) {
            char text[32];
            std::snprintf(text, sizeof text, "%s%.2f s", laps.empty() ? "" : ", ", time[i]);
            laps += text;
        }
    EXPECT_EQ(lastLine(out), picture.string() + ": 2 laps (" + laps + ")") << out;
}
