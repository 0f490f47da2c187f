// test_results.cpp — results as a user opens them: scripts/erg.py reads a result file the program
// wrote to the same values as a reader of our own, converts it to CSV and plots it, and says in one
// line what is wrong with a file that is not a complete result; scripts/plot_lap.py draws a fresh
// Lap; "-configext ascii" gives a text table; scripts/run-testrun.sh ends with the line that names
// the test run, the times, the exit code and the result file, marked when the size limit cut it.
#include "app_process.h"
#include "VqTestScratch.h"
#include "shell_command.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path &p)
{
    return "'" + p.string() + "'";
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

// scripts/erg.py as a program: erg.py with its arguments, run by the system's Python.
std::string ergTool(const std::string &args)
{
    return std::string(VQ_PYTHON3) + " " + quoted(fs::path(VQ_SOURCE_DIR) / "scripts/erg.py") + " " + args;
}

// A Python script run with scripts/ on its module path, so that it can import erg.
std::pair<std::string, int> withErg(const fs::path &dir, const std::string &name, const std::string &code,
                                    const std::string &args = "")
{
    apptest::writeFile(dir / name, "import sys\nsys.path.insert(0, " + quoted(fs::path(VQ_SOURCE_DIR) / "scripts") +
                                       ")\nimport erg\n" + code);
    return exampletest::shell("cd " + quoted(dir) + " && " + VQ_PYTHON3 + " " + name + " " + args);
}

// The lines "<name> <rows> <values...>" a Python dump prints, up to a line beginning with `until`,
// against a reader of our own of the binary result file: each column `rows` long, each value within
// rtol of ours (0: the same). Gives the number of columns and of those compared (a type our reader
// does not know is not).
std::pair<size_t, size_t> expectColumnsOf(const fs::path &erg, std::istream &lines, size_t rows, double rtol,
                                          const std::string &until = "")
{
    size_t columns = 0, compared = 0;
    for (std::string line; std::getline(lines, line) && (until.empty() || line.rfind(until, 0) != 0);) {
        std::istringstream words(line);
        std::string name;
        size_t n = 0;
        words >> name >> n;
        std::vector<double> values;
        for (double x; words >> x;)
            values.push_back(x);
        columns++;
        EXPECT_EQ(values.size(), n) << name;
        EXPECT_EQ(n, rows) << name;
        const std::vector<double> ours = apptest::ergColumn(erg, name);
        if (ours.empty())
            continue;
        compared++;
        if (ours.size() != values.size()) {
            ADD_FAILURE() << name << ": " << values.size() << " rows against " << ours.size();
            continue;
        }
        for (size_t k = 0; k < n; k++)
            if (std::fabs(values[k] - ours[k]) > rtol * std::fabs(ours[k])) {
                ADD_FAILURE() << name << " row " << k << ": " << values[k] << " against " << ours[k];
                break;
            }
    }
    return {columns, compared};
}

} // namespace

// erg.read gives every column of a fresh run with the values a reader of our own finds, for the
// Double, Float and Int types it knows; erg.rows and the CSV give the same values, and the
// program's read names the file and the column a file lacks.
TEST(Results, TheResultToolReadsWhatTheProgramWrote)
{
    const fs::path project = apptest::copyExample("python");
    apptest::AppProcess app(project, {"-dstore", "HomeStraight"});
    ASSERT_EQ(app.wait(180000), 0) << app.output() << apptest::sessionLog(project);
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    const fs::path dir = project.parent_path();

    // Each column as a line: its name, its row count and its values, from erg.read and from the CSV.
    const auto [out, rc] =
        withErg(dir, "dump.py",
                "import csv, io\n"
                "columns = erg.read(sys.argv[1])\n"
                "for name, values in columns.items():\n"
                "    print(name, len(values), *['%.17g' % v for v in values])\n"
                "text = io.StringIO()\n"
                "erg.write_csv(sys.argv[1], text)\n"
                "table = list(csv.reader(io.StringIO(text.getvalue())))\n"
                "byRows = list(zip(*erg.rows(sys.argv[1])))\n"
                "same = table[0] == list(columns) and all(\n"
                "    [float(r[k]) for r in table[2:]] == list(map(float, columns[n])) == list(map(float, byRows[k]))\n"
                "    for k, n in enumerate(columns))\n"
                "print('csv and rows the same:', same, 'units:', table[1][table[0].index('Vhcl.v')])\n",
                quoted(ergs[0]));
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(lastLine(out), "csv and rows the same: True units: m/s");
    std::istringstream lines(out);
    const auto [columns, compared] = expectColumnsOf(ergs[0], lines, 1450, 0, "csv and rows"); // 14.5 s every 10 ms
    EXPECT_EQ(columns, 24u); // the test run stores 24 quantities
    EXPECT_GE(compared, 20u);

    // Columns picked by name come in the order named; a name the file lacks is an error naming it.
    const auto [picked, rcPicked] = exampletest::shell(ergTool("read " + quoted(ergs[0]) + " Vhcl.v Time"));
    EXPECT_EQ(rcPicked, 0) << picked;
    EXPECT_TRUE(std::regex_match(
        picked, std::regex("Vhcl\\.v +1450 rows  first 0 .*\nTime +1450 rows  first 0 +last 14\\.49\n")))
        << picked;
    const auto [missing, rcMissing] = exampletest::shell(ergTool("read " + quoted(ergs[0]) + " Time No.Such.Quantity"));
    EXPECT_EQ(rcMissing, 1);
    EXPECT_EQ(missing, "erg.py: " + ergs[0].string() + " has no column No.Such.Quantity\n");

    // csv -o replaces a link standing under the name, and leaves the file it pointed to alone.
    const fs::path outside = dir / "outside.txt", table = dir / "table.csv";
    apptest::writeFile(outside, "keep me\n");
    fs::create_symlink(outside, table);
    const auto [written, rcCsv] =
        exampletest::shell(ergTool("csv " + quoted(ergs[0]) + " Time Vhcl.v -o " + quoted(table)));
    EXPECT_EQ(rcCsv, 0) << written;
    EXPECT_EQ(apptest::slurpFile(outside), "keep me\n");
    EXPECT_FALSE(fs::is_symlink(table));
    EXPECT_EQ(apptest::slurpFile(table).substr(0, 27), "Time,Vhcl.v\ns,m/s\n0.0,0.0\n0");
}

// erg.read_numpy gives the values of erg.read for every column of a fresh run, and reads two
// columns of a 64 MB file (its last row cut) and of a file of 974 columns each in little memory:
// its blocks are a few MB, whatever the width of a row. Without NumPy the error says how to get it.
TEST(Results, TheNumPyReaderReadsTheAskedColumnsInLittleMemory)
{
    const fs::path project = apptest::copyExample("numpy");
    const fs::path dir = project.parent_path();
    const auto [noNumpy, rcNoNumpy] = [&] {
        fs::create_directories(dir / "nonumpy");
        apptest::writeFile(dir / "nonumpy/numpy.py", "raise ImportError('no numpy here')\n");
        apptest::writeFile(dir / "tiny.erg", std::string(16, '\0') + std::string(8, '\0'));
        apptest::writeFile(dir / "tiny.erg.info", "File.At.1.Name = Time\nFile.At.1.Type = Double\n"
                                                  "Testrun = Tiny\nVelmotra.Version = 6.0.3\n");
        return exampletest::shell("cd " + quoted(dir) + " && PYTHONPATH=nonumpy " +
                                  ergTool("plot tiny.erg tiny.png Time"));
    }();
    EXPECT_EQ(rcNoNumpy, 1);
    EXPECT_EQ(noNumpy, "erg.py: NumPy is not installed: Debian's python3-numpy (apt-get install python3-numpy, "
                       "or scripts/setup.sh) or pip install numpy\n");
    if (!pythonHas("numpy"))
        GTEST_SKIP() << "python3-numpy is not installed (scripts/setup.sh installs it)";

    apptest::AppProcess app(project, {"-dstore", "HomeStraight"});
    ASSERT_EQ(app.wait(180000), 0) << app.output() << apptest::sessionLog(project);
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    const auto [same, rcSame] = withErg(dir, "compare.py",
                                        "small = erg.read(sys.argv[1])\n"
                                        "big = erg.read_numpy(sys.argv[1], list(small))\n"
                                        "differ = [n for n in small if list(big[n]) != small[n]]\n"
                                        "print(len(small), 'columns', len(small['Time']), 'rows, differ:', differ)\n",
                                        quoted(ergs[0]));
    EXPECT_EQ(rcSame, 0) << same;
    EXPECT_EQ(lastLine(same), "24 columns 1450 rows, differ: []");

    const std::string big =
        std::string(VQ_PYTHON3) + " " + quoted(fs::path(VQ_SOURCE_DIR) / "tests/data/results/big_erg.py") + " ";
    const std::string ergPy = quoted(fs::path(VQ_SOURCE_DIR) / "scripts/erg.py");
    for (const char *columns : {"24", "974"}) {
        SCOPED_TRACE(columns);
        ASSERT_EQ(exampletest::shell("cd " + quoted(dir) + " && " + big + "make big.erg " + columns).second, 0);
        const auto [read, rcRead] = exampletest::shell("cd " + quoted(dir) + " && " + big + "read big.erg " + ergPy);
        fs::remove(dir / "big.erg");
        ASSERT_EQ(rcRead, 0) << read;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(read, m, std::regex("([0-9]+) rows, values right, memory grown by ([0-9]+) MB\n")))
            << read;
        EXPECT_EQ(std::stol(m[1]), 64L * 1024 * 1024 / (8 * std::stol(columns)));
        EXPECT_LT(std::stoi(m[2]), 32) << read;
    }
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
    EXPECT_EQ(count, 1000); // 10 s every 10 ms
    EXPECT_NE(apptest::slurpFile(tables[0].string() + ".info").find("File.Format = ASCII_Table"), std::string::npos);
    EXPECT_EQ(apptest::slurpFile(project / "Data/Config/SimParameters"), simParameters);
}

// scripts/erg.py reads the text table of a run as it reads the binary result of the same run: every
// column to the 8 digits the table holds (against a reader of our own of the binary file, whose
// doubles stored as floats hold 7 or 8), erg.rows and erg.read_numpy alike; "erg.py diff" finds the
// two the same within a relative 2e-7, and not without that tolerance.
TEST(Results, TheResultToolReadsTextTablesAsTheBinaryResults)
{
    const fs::path project = apptest::copyExample("text_tables");
    for (const std::vector<std::string> &args : {std::vector<std::string>{"-dstore", "-configext", "ascii", "Straight"},
                                                 std::vector<std::string>{"-dstore", "Straight"}}) {
        apptest::AppProcess app(project, args);
        ASSERT_EQ(app.wait(180000), 0) << app.output() << apptest::sessionLog(project);
    }
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg"),
                                tables = apptest::resultFiles(project, ".dat");
    ASSERT_EQ(ergs.size(), 1u);
    ASSERT_EQ(tables.size(), 1u);
    const fs::path dir = project.parent_path();
    const auto [out, rc] =
        withErg(dir, "table.py",
                "columns = erg.read(sys.argv[1])\n"
                "byRows = list(zip(*erg.rows(sys.argv[1])))\n"
                "print('rows the same:', all(list(r) == c for r, c in zip(byRows, columns.values())))\n"
                "try:\n"
                "    big = erg.read_numpy(sys.argv[1])\n"
                "    print('numpy the same:', all(list(big[n]) == c for n, c in columns.items()))\n"
                "except erg.ErgError:\n"
                "    print('numpy the same: True')\n"
                "for name, values in columns.items():\n"
                "    print(name, len(values), *['%.17g' % v for v in values])\n",
                quoted(tables[0]));
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("rows the same: True\nnumpy the same: True\n"), std::string::npos) << out.substr(0, 200);
    std::istringstream lines(out.substr(out.find("numpy the same: True\n") + 21));
    const auto [columns, compared] = expectColumnsOf(ergs[0], lines, 1000, 2e-7); // 10 s every 10 ms
    EXPECT_EQ(columns, 23u); // the example's simulation parameters store 23 quantities
    EXPECT_GE(compared, 20u);

    const std::string both = quoted(ergs[0]) + " " + quoted(tables[0]);
    const auto [exact, rcExact] = exampletest::shell(ergTool("diff " + both));
    EXPECT_EQ(rcExact, 1) << exact;
    EXPECT_TRUE(std::regex_search(exact, std::regex("\n[0-9]+ of 23 quantities differ, 1000 rows compared\n$")))
        << exact;
    const auto [close, rcClose] = exampletest::shell(ergTool("diff " + both + " --rtol 2e-7"));
    EXPECT_EQ(rcClose, 0) << close;
    EXPECT_EQ(close, "no difference within a relative 2e-07: 23 quantities, 1000 rows\n");
}

// "erg.py diff A B" names each quantity that differs, the first time it does and the largest
// difference with its time (values as the files hold them), and what one file alone has; exit 1
// then, 0 when nothing differs, 2 when a file or the call is wrong. --rtol forgives differences
// within that fraction of the larger value.
TEST(Results, TheResultDiffNamesWhatDiffersWhenAndByHowMuch)
{
    const fs::path dir = vqtest::ScratchDir("ergdiff");
    // A text table with its .info: the columns' names and types, then the rows' values.
    auto table = [&](const std::string &name, const std::vector<std::pair<std::string, std::string>> &columns,
                     const std::vector<std::vector<std::string>> &rows) {
        std::string info = "File.Format = ASCII_Table\nTestrun = Diff\nVelmotra.Version = 6.0.3\n", names = "#Name",
                    units = "#Unit", states = "#nStates";
        for (size_t i = 0; i < columns.size(); i++) {
            const std::string at = "File.At." + std::to_string(i + 1);
            info += at + ".Name = " + columns[i].first + "\n" + at + ".Type = " + columns[i].second + "\n" +
                    (columns[i].first == "Time" ? "Quantity.Time.Unit = s\n" : "");
            names += "\t" + columns[i].first;
            units += columns[i].first == "Time" ? "\ts" : "\t-";
            states += "\t0";
        }
        std::string text = names + "\n" + units + "\n" + states + "\n";
        for (const auto &row : rows) {
            for (const std::string &v : row)
                text += "\t" + v;
            text += "\n";
        }
        apptest::writeFile(dir / name, text);
        apptest::writeFile(dir / (name + ".info"), info);
    };
    const std::vector<std::pair<std::string, std::string>> three = {
        {"Time", "Double"}, {"Speed", "Double"}, {"Gear", "Int"}};
    table("A.dat", three, {{"0", "1", "1"}, {"0.1", "2", "1"}, {"0.2", "nan", "2"}, {"0.3", "4", "2"}});
    table("same.dat", three, {{"0", "1", "1"}, {"0.1", "2", "1"}, {"0.2", "nan", "2"}, {"0.3", "4", "2"}});
    table("speed.dat", three, {{"0", "1", "1"}, {"0.1", "2.001", "1"}, {"0.2", "nan", "2"}, {"0.3", "4.5", "2"}});
    table("gear.dat", three, {{"0", "1", "1"}, {"0.1", "2", "1"}, {"0.2", "3", "3"}, {"0.3", "4", "2"}});
    table("short.dat", {{"Time", "Double"}, {"Speed", "Double"}}, {{"0", "1"}, {"0.1", "2"}, {"0.2", "nan"}});
    const struct {
        const char *args;
        int exitCode;
        const char *said;
    } cases[] = {
        {"A.dat same.dat", 0, "no difference: 3 quantities, 4 rows\n"},
        {"A.dat speed.dat", 1,
         "Speed: differs from t = 0.1 s (2.0 against 2.001); largest difference 0.5 at t = 0.3 s (4.0 against 4.5)\n"
         "1 of 3 quantities differ, 4 rows compared\n"},
        {"A.dat speed.dat --rtol 0.01", 1,
         "Speed: differs from t = 0.3 s (4.0 against 4.5); largest difference 0.5 at t = 0.3 s (4.0 against 4.5)\n"
         "1 of 3 quantities differ within a relative 0.01, 4 rows compared\n"},
        {"--rtol 0.2 A.dat speed.dat", 0, "no difference within a relative 0.2: 3 quantities, 4 rows\n"},
        {"A.dat gear.dat", 1,
         "Speed: differs from t = 0.2 s (nan against 3.0); largest difference inf at t = 0.2 s (nan against 3.0)\n"
         "Gear: differs from t = 0.2 s (2 against 3); largest difference 1 at t = 0.2 s (2 against 3)\n"
         "2 of 3 quantities differ, 4 rows compared\n"},
        {"A.dat short.dat", 1,
         "Gear: only in A.dat\nrows: 4 in A.dat, 3 in short.dat\n"
         "0 of 2 quantities differ, 3 rows compared\n"},
        {"A.dat none.dat", 2, "erg.py: none.dat.info: no such file\n"},
        {"A.dat same.dat --rtol -1", 2, "erg.py: --rtol needs a relative tolerance of 0 or more, not -1.0\n"},
        {"A.dat", 2, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const auto [out, rc] =
            exampletest::shell("cd " + quoted(dir) + " && " + ergTool("diff " + std::string(c.args)));
        EXPECT_EQ(rc, c.exitCode) << out;
        if (c.said != nullptr)
            EXPECT_EQ(out, c.said);
        else
            EXPECT_EQ(out.rfind("usage: erg.py", 0), 0u) << out;
    }
}

// The last line of scripts/run-testrun.sh for a run that ends well (Straight's car rests on its bump
// stops: one warning), one whose results the size limit cut (its warning counted too), one whose
// results go to a directory of their own, one that
// cannot start, one whose test run has a duplicate key (the cause with its file and line), one that
// hits cones (each a warning), one whose first lap began part-way round (no lap), a name the
// program would take for an option, and the program and project given by paths relative to where
// the script is called (it runs the program in the project).
TEST(Results, TheRunScriptEndsWithALineSayingWhatTheRunDid)
{
    // A test run of the example made anew: its text with the words replaced.
    using Edit = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char *name, *testRun, *simParameters;
        bool ownOutputDir; // -simoutput <a directory beside the project>
        int exitCode;
        const char *line;           // regular expression of the last line
        const char *from = nullptr; // the example's test run that testRun is made of
        Edit edit = {};
        bool relativePaths = false; // the program and the project relative to the project's parent
    } cases[] = {
        {"ok", "Straight", nullptr, false, 0,
         R"(run: Straight, 10 s simulated in [0-9.]+ s wall time \([0-9.]+ x real time\), exit code 0, )"
         R"(0 warnings \(session log: \S+/SimOutput/\S+/Log/\S+\.log\), results: \S+/SimOutput/\S+/Straight_[0-9]{6}\.erg)"},
        {"cut", "Straight", "DStore.MaxFileSize_MB = 1\nDStore.dtFile = 0.001\nDStore.OutQuants = Time Car.*\n", false,
         0,
         R"(run: Straight, 10 s simulated in .*, exit code 0, 1 warning \(session log: \S+\.log\), )"
         R"(results: \S+/Straight_[0-9]{6}\.erg )"
         R"(\(CUT at 1 MB by DStore\.MaxFileSize_MB: later results missing\))"},
        {"outputDir", "Straight", nullptr, true, 0,
         R"(run: Straight, 10 s simulated in .*, exit code 0, 0 warnings \(session log: /\S+/batch/\S+\.log\), )"
         R"(results: /\S+/batch/\S+/Straight_[0-9]{6}\.erg)"},
        {"missing", "NoSuchRun", nullptr, false, 1,
         R"(run: NoSuchRun, 0 s simulated in .*, exit code 1, [0-9]+ warnings? \(session log: \S+\.log\), results: none; )"
         R"(first error: Testrun file doesn't exist, file 'Data/TestRun/NoSuchRun')"},
        {"duplicate",
         "Twice",
         nullptr,
         false,
         1,
         R"(run: Twice, 0 s simulated in .*, exit code 1, 0 warnings \(session log: \S+\.log\), results: none; )"
         R"(first error: TestRun: Syntax error, file '\./Data/TestRun/Twice': line 25: Duplicate key\. "DrivMan\.nDMan = 3")",
         "Straight",
         {{"\nFileIdent", "\nDrivMan.nDMan = 1\nFileIdent"}}},
        {"cones",
         "Fast",
         nullptr,
         false,
         1,
         R"(run: Fast, [0-9.]+ s simulated in .*, exit code 1, ([1-9][0-9]*) warnings \(\1 cones hit, session log: \S+\.log\), )"
         R"(results: \S+\.erg; first error: Vehicle leaves road at about .*)",
         "LaneChange",
         {{"VelControl 40", "VelControl 70"},
          {"Init.Velocity = 40", "Init.Velocity = 70"},
          {"CruisingSpeed = 40", "CruisingSpeed = 70"}}},
        {"partial", "HomeStraight", nullptr, false, 0,
         R"(run: HomeStraight, 14\.5 s simulated in [0-9.]+ s wall time \([0-9.]+ x real time\), exit code 0, 0 warnings .*)"},
        {"dashed", "-V", nullptr, false, 2,
         R"(.*run-testrun\.sh: '-V' is not a test run name \(it must not be empty or start with '-'\))"},
        {"relative",
         "Straight",
         nullptr,
         false,
         0,
         R"(run: Straight, 10 s simulated in .*, exit code 0, 0 warnings \(session log: QuickStart/SimOutput/\S+\.log\), )"
         R"(results: QuickStart/SimOutput/\S+/Straight_[0-9]{6}\.erg)",
         nullptr,
         {},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = apptest::copyExample(c.name);
        if (c.from != nullptr) {
            std::string text = apptest::slurpFile(project / "Data/TestRun" / c.from);
            for (const auto &[word, by] : c.edit) {
                ASSERT_NE(text.find(word), std::string::npos) << word;
                text.replace(text.find(word), word.size(), by);
            }
            apptest::writeFile(project / "Data/TestRun" / c.testRun, text);
        }
        if (c.simParameters != nullptr)
            apptest::writeFile(project / "Data/Config/SimParameters",
                               "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n" +
                                   std::string(c.simParameters));
        const std::string options = c.ownOutputDir ? " -simoutput " + quoted(project.parent_path() / "batch") : "";
        const fs::path here = project.parent_path();
        const fs::path program = c.relativePaths ? fs::relative(VELMOTRA_APP, here) : fs::path(VELMOTRA_APP);
        const fs::path where = c.relativePaths ? project.filename() : project;
        const auto [out, rc] = exampletest::shell(
            "cd " + quoted(here) + " && bash " + quoted(fs::path(VQ_SOURCE_DIR) / "scripts/run-testrun.sh") + " " +
            quoted(program) + " " + quoted(where) + " " + quoted(c.testRun) + options);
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
        apps.push_back(
            std::make_unique<apptest::AppProcess>(project, std::vector<std::string>{"-tstop", "0.2", "Straight"}));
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

// scripts/run-testrun.sh as a child process (its own output file beside `caller`, where it is
// started), for tests that run several at once or signal it.
std::unique_ptr<apptest::AppProcess> runScriptProcess(const fs::path &caller, const fs::path &project,
                                                      const std::vector<std::string> &testRunAndOptions)
{
    fs::create_directories(caller);
    std::vector<std::string> args{(fs::path(VQ_SOURCE_DIR) / "scripts/run-testrun.sh").string(), VELMOTRA_APP,
                                  project.string()};
    args.insert(args.end(), testRunAndOptions.begin(), testRunAndOptions.end());
    return std::make_unique<apptest::AppProcess>(caller, args, std::function<void()>{}, "/bin/bash");
}

// Four scripts started together into one -simoutput directory, with a program beside them writing
// there too: each line names the session log and the result file of its own run, with that run's
// simulated time, whatever else the directory holds by then.
TEST(Results, RunScriptsStartedTogetherIntoOneDirectoryNameOnlyTheirOwnFiles)
{
    const fs::path project = apptest::copyExample("script_together");
    const fs::path out = project.parent_path() / "batch";
    const std::vector<std::pair<std::string, std::string>> runs = {
        {"Straight", "10"}, {"HomeStraight", "14.5"}, {"Straight", "10"}, {"HomeStraight", "14.5"}};
    std::vector<std::unique_ptr<apptest::AppProcess>> scripts;
    for (size_t k = 0; k < runs.size(); k++)
        scripts.push_back(runScriptProcess(project.parent_path() / ("caller" + std::to_string(k)), project,
                                           {runs[k].first, "-simoutput", out.string()}));
    apptest::AppProcess beside(project, {"-dstore", "-simoutput", out.string(), "Straight"});
    ASSERT_EQ(beside.wait(180000), 0) << beside.output();
    std::set<std::string> logs, results;
    for (size_t k = 0; k < runs.size(); k++) {
        SCOPED_TRACE(runs[k].first + " " + std::to_string(k));
        ASSERT_EQ(scripts[k]->wait(180000), 0) << scripts[k]->output();
        const std::string last = lastLine(scripts[k]->output());
        std::smatch m;
        ASSERT_TRUE(std::regex_match(last, m,
                                     std::regex("run: (\\S+), ([0-9.]+) s simulated in .*, exit code 0, 0 warnings "
                                                "\\(session log: ([^,]+)\\), results: ([^,]+)")))
            << last;
        EXPECT_EQ(m[1].str(), runs[k].first);
        EXPECT_EQ(m[2].str(), runs[k].second);
        const std::string log = apptest::slurpFile(m[3].str());
        EXPECT_NE(log.find("SIM_START\t" + runs[k].first + "\t"), std::string::npos) << log;
        EXPECT_EQ(log.find("SIM_START"), log.rfind("SIM_START")) << log;
        EXPECT_NE(apptest::slurpFile(m[4].str() + ".info").find("Testrun = " + runs[k].first + "\n"), std::string::npos)
            << m[4];
        logs.insert(m[3].str());
        results.insert(m[4].str());
    }
    EXPECT_EQ(logs.size(), runs.size());
    EXPECT_EQ(results.size(), runs.size());
    size_t ergs = 0;
    for (const auto &e : fs::recursive_directory_iterator(out))
        ergs += e.path().extension() == ".erg";
    EXPECT_EQ(ergs, runs.size() + 1); // the program's beside them, named by none
}

// SIGTERM or SIGINT sent to the script alone reaches the program: the run ends as an interrupted
// one (its session log's SIM_ABORT), and the script's line follows with the program's exit code 1
// and the interruption as the first error.
TEST(Results, SignalsToTheRunScriptEndTheRunAsAnInterruptedOne)
{
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        const fs::path project = apptest::copyExample("script_signal_" + std::to_string(sig));
        apptest::addTestRun(
            project, "Endless",
            "Vehicle = DemoCar\nDrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n");
        auto script = runScriptProcess(project.parent_path() / "caller", project, {"Endless", "-taccel", "1"});
        ASSERT_TRUE(apptest::eventually(
            [&] { return apptest::sessionLog(project).find("SIMULATE\tEndless") != std::string::npos; }, 60000))
            << script->output();
        script->signal(sig);
        ASSERT_EQ(script->wait(60000), 1) << script->output();
        const std::string last = lastLine(script->output());
        EXPECT_NE(last.find(", exit code 1, "), std::string::npos) << last;
        EXPECT_NE(last.find("; first error: Testrun 'Endless' interrupted by signal " + std::to_string(sig)),
                  std::string::npos)
            << last;
        EXPECT_NE(apptest::sessionLog(project).find("SIM_ABORT\tEndless\t"), std::string::npos)
            << apptest::sessionLog(project);
    }
}

// The program of a run killed with SIGKILL (no handler runs: its result file is never finished)
// leaves a partial file: the script's line names it as PARTIAL, and scripts/erg.py refuses it in one
// line saying why, unless --partial asks for it, which reads it with a warning.
TEST(Results, AKilledRunsPartialFileIsNamedAndReadOnlyWhenAskedFor)
{
    const fs::path project = apptest::copyExample("script_killed");
    apptest::addTestRun(project, "Endless",
                        "Vehicle = DemoCar\nDrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n"
                        "DStore.dtFile = 0.01\nDrivMan.0.Cmds:\n\tTime=2.5 Log \"kill now\"\n");
    auto script = runScriptProcess(project.parent_path() / "caller", project, {"Endless", "-taccel", "1"});
    ASSERT_TRUE(
        apptest::eventually([&] { return apptest::sessionLog(project).find("kill now") != std::string::npos; }, 60000))
        << script->output();
    // The program: the script's child running velmotra-app.
    pid_t program = -1;
    for (const auto &e : fs::directory_iterator("/proc")) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code error;
        const fs::path exe = fs::read_symlink(e.path() / "exe", error);
        std::istringstream stat(apptest::slurpFile(e.path() / "stat"));
        std::string field;
        pid_t parent = -1;
        for (int i = 1; i <= 4 && stat >> field; i++)
            if (i == 4)
                parent = std::stoi(field);
        if (!error && exe == fs::canonical(VELMOTRA_APP) && parent == script->pid())
            program = std::stoi(pid);
    }
    ASSERT_GT(program, 0);
    kill(program, SIGKILL);
    ASSERT_EQ(script->wait(60000), 128 + SIGKILL) << script->output();
    const std::string last = lastLine(script->output());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        last, m,
        std::regex(R"(run: Endless, killed by signal 9 before its end line, [0-9.]+ s wall time, exit code 137, .*, )"
                   R"(results: (\S+/Endless_[0-9]{6}\.erg) \(PARTIAL: the run ended before it finished the file\))")))
        << last;
    const fs::path erg = std::string(m[1]);
    ASSERT_TRUE(fs::is_regular_file(erg)) << erg;

    const auto [refused, rcRefused] = exampletest::shell(ergTool("read " + quoted(erg) + " Time"));
    EXPECT_EQ(rcRefused, 1) << refused;
    EXPECT_EQ(refused, "erg.py: " + erg.string() +
                           " is not finished: its .info lacks Testrun and Velmotra.Version, which a run writes when "
                           "it finishes the file (the run was killed or crashed; its rows end where it stopped); "
                           "--partial reads it anyway\n");
    const auto [diffRefused, rcDiff] = exampletest::shell(ergTool("diff " + quoted(erg) + " " + quoted(erg)));
    EXPECT_EQ(rcDiff, 2) << diffRefused;
    const auto [read, rcRead] = exampletest::shell(ergTool("read --partial " + quoted(erg) + " Time"));
    EXPECT_EQ(rcRead, 0) << read;
    EXPECT_NE(read.find("erg.py: warning: " + erg.string() + " is not finished: "), std::string::npos) << read;
    EXPECT_TRUE(std::regex_search(read, std::regex("\nTime +[0-9]+ rows  first 0 "))) << read;
}

// A stand-in for the program that writes a session log in steps (under the name -logfile gives it,
// flattened as the program does): its start, a status line, the laps it is given, its end; and a
// line of its own output with its arguments.
fs::path standInProgram(const fs::path &dir, const std::string &laps)
{
    const fs::path program = dir / "app.sh";
    apptest::writeFile(program, "#!/bin/bash\n"
                                "log=h_1.log; prev=\n"
                                "for a in \"$@\"; do [ \"$prev\" = -logfile ] && log=${a//\\//_}; prev=$a; done\n"
                                "mkdir -p SimOutput/h/Log; log=SimOutput/h/Log/$log\n"
                                "echo \"SIM_START\tLap\" > $log; sleep 0.5\n"
                                "printf '\\t\\tt=2.000  v=12.00\\n' >> $log; sleep 0.5\n"
                                "printf '" +
                                    laps +
                                    "SIM_END\\tLap\\t101.2s\\n' >> $log\n"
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
        EXPECT_NE(out.find(" -dstore " + std::string(c.options) + (*c.options ? " " : "") + "Lap\n"), std::string::npos)
            << out;
        EXPECT_EQ(out.find("\t\tt=2.000  v=12.00\n") != std::string::npos, c.showsLog) << out;
        EXPECT_EQ(out.find("\t\tLap 1: 49.14 s\n") != std::string::npos, c.showsLog) << out;
        EXPECT_NE(lastLine(out).find(", 1 lap (49.14 s), exit code 0"), std::string::npos) << lastLine(out);
    }
}

// scripts/plot_lap.py draws a fresh Lap into a PNG and names the laps it drew with the times the
// result file holds; scripts/erg.py plots the same file's quantities over the distance driven.
TEST(Results, ThePlotToolsDrawAFreshLap)
{
    if (!pythonHas("matplotlib"))
        GTEST_SKIP() << "python3-matplotlib is not installed (scripts/setup.sh installs it)";
    const fs::path project = apptest::copyExample("plot");
    apptest::AppProcess app(project, {"-dstore", "Lap"});
    ASSERT_EQ(app.wait(600000), 0) << app.output() << apptest::sessionLog(project);
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);

    const fs::path dir = project.parent_path(), picture = dir / "lap.png";
    const auto [out, rc] = exampletest::shell(
        std::string(VQ_PYTHON3) + " " + quoted(fs::path(VQ_SOURCE_DIR) / "scripts/plot_lap.py") + " " +
        quoted(ergs[0]) + " " + quoted(project / "Data/Road/Circuit.rd6") + " " + quoted(picture));
    ASSERT_EQ(rc, 0) << out;
    const std::string png = apptest::slurpFile(picture);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_GT(png.size(), 20000u); // three panels of lines, not an empty canvas
    // The times of the two full laps: DM.Lap.Time where DM.Lap.No steps.
    const std::vector<double> no = apptest::ergColumn(ergs[0], "DM.Lap.No"),
                              time = apptest::ergColumn(ergs[0], "DM.Lap.Time");
    ASSERT_EQ(no.size(), time.size());
    std::string laps;
    for (size_t i = 1; i < no.size(); i++)
        if (no[i] > no[i - 1]) {
            char text[32];
            std::snprintf(text, sizeof text, "%s%.2f s", laps.empty() ? "" : ", ", time[i]);
            laps += text;
        }
    EXPECT_EQ(lastLine(out), picture.string() + ": 2 laps (" + laps + ")") << out;

    const fs::path speeds = dir / "speeds.png";
    const auto [plotted, rcPlot] = exampletest::shell(
        ergTool("plot " + quoted(ergs[0]) + " " + quoted(speeds) + " Vhcl.v Driver.Lat.dy --over distance"));
    ASSERT_EQ(rcPlot, 0) << plotted;
    const size_t rows = no.size();
    EXPECT_EQ(plotted, speeds.string() + ": Vhcl.v, Driver.Lat.dy over distance, " + std::to_string(rows) + " rows\n");
    EXPECT_GT(apptest::slurpFile(speeds).size(), 10000u);
}

// A file that is not a complete result, a Lap result whose lap numbers are none, or a road the plot
// cannot walk, gives one line naming the file and what is wrong, exit code 1: no traceback, and no
// waiting on a FIFO or on a loop over a billion laps.
TEST(Results, TheResultToolsSayInOneLineWhatIsWrongWithAFile)
{
    const fs::path dir = vqtest::ScratchDir("oddfiles");
    // The .info of a finished file, as a run writes it at the file's end (with Testrun and the
    // version).
    const std::string finished = "Testrun = Odd\nVelmotra.Version = 6.0.3\n";
    const std::string info = "File.ByteOrder = LittleEndian\nFile.At.1.Name = Time\nFile.At.1.Type = Double\n"
                             "File.At.2.Name = Vhcl.v\nFile.At.2.Type = Float\n"
                             "File.At.3.Name = $none$\nFile.At.3.Type = 4 Bytes\n" +
                             finished;
    const std::string head(16, '\0'), row(16, '\0');
    const std::string tableInfo =
                          "File.Format = ASCII_Table\nFile.At.1.Name = Time\nFile.At.1.Type = Double\n" + finished,
                      tableHead = "#Name\tTime\n#Unit\ts\n#nStates\t0\n";
    const struct {
        const char *name;
        std::string erg, info; // "fifo": a FIFO in its place; "dir": a directory; "-": none
        const char *command;   // %s: the result file
        const char *said;      // the one line, after "<tool>: <dir>/"
    } cases[] = {
        {"rows0", head, info, "read %s", "rows0.erg has no rows"},
        {"bytes10", std::string(10, 'x'), info, "read %s",
         "bytes10.erg: 10 bytes, less than the 16-byte head of a result file"},
        {"emptyinfo", head + row, "", "read %s", "emptyinfo.erg.info names no columns (no File.At.1.Name)"},
        {"noinfo", head + row, "-", "csv %s", "noinfo.erg.info: no such file"},
        {"latin1", head + row, info + "Quantity.Vhcl.v.Unit = \xb5m/s\n", "read %s",
         "latin1.erg.info: line 10 is not UTF-8 text (byte 0xb5)"},
        {"fifoerg", "fifo", info, "read %s", "fifoerg.erg: not a regular file"},
        {"fifoinfo", head + row, "fifo", "read %s", "fifoinfo.erg.info: not a regular file"},
        {"direrg", "dir", info, "csv %s", "direrg.erg: not a regular file"},
        {"badtype", head + row, "File.At.1.Name = Time\nFile.At.1.Type = Complex\n", "read %s",
         "badtype.erg.info: column Time has the unknown type 'Complex'"},
        {"nocolumn", head + row, info, "plot %s x.png Time Car.ay", "nocolumn.erg has no column Car.ay"},
        {"fortran", head + row, "File.Format = FORTRAN_Binary_Data\n" + info, "read %s",
         "fortran.erg.info: File.Format is FORTRAN_Binary_Data, not erg or ASCII_Table"},
        // Text tables (the reader goes by the .info's File.Format, whatever the name).
        {"tablehead", "#Name\tTime\n#Unit\ts\n", tableInfo, "read %s",
         "tablehead.erg: ends before its head line #nStates: not a whole text table"},
        {"tablenoname", "Time\n#Unit\ts\n#nStates\t0\n", tableInfo, "read %s",
         "tablenoname.erg: line 1 begins 'Time', not the head line #Name of a text table"},
        {"tablenames", "#Name\tVhcl.v\n#Unit\ts\n#nStates\t0\n", tableInfo, "read %s",
         "tablenames.erg: its #Name line names other columns than its .info"},
        {"tablewidth", tableHead + "\t0\n\t0.01\t3\n", tableInfo, "read %s",
         "tablewidth.erg: line 5 has 2 values, not 1"},
        {"tableword", tableHead + "\t0\n\tabc\n", tableInfo, "read %s",
         "tableword.erg: line 5: 'abc' of Time is no Double value"},
        {"tablerows0", tableHead + "\t0", tableInfo, "read %s", "tablerows0.erg has no rows"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path erg = dir / (std::string(c.name) + ".erg"), ergInfo = erg.string() + ".info";
        for (const auto &[path, content] : {std::pair{erg, c.erg}, std::pair{fs::path(ergInfo), c.info}}) {
            if (content == "fifo")
                ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            else if (content == "dir")
                fs::create_directories(path);
            else if (content != "-")
                apptest::writeFile(path, content);
        }
        char args[256];
        std::snprintf(args, sizeof args, c.command, quoted(erg).c_str());
        const auto [out, rc] = exampletest::shell("cd " + quoted(dir) + " && timeout 20 " + ergTool(args));
        EXPECT_EQ(rc, 1) << out;
        EXPECT_EQ(out, "erg.py: " + (dir / c.said).string() + "\n");
    }

    // The Lap plot: a result without Lap's quantities, a road segment without its Param.
    fs::create_directories(dir / "plot");
    apptest::writeFile(dir / "plot/r.erg", head + row);
    apptest::writeFile(dir / "plot/r.erg.info", info);
    apptest::writeFile(dir / "plot/road.rd6", "#INFOFILE1.1 - Do not remove this line!\nLink.0.Junctions = 0 0\n"
                                              "Junction.0.Knot = 0 0 0\nJunction.0.Arm.0 = 90\n"
                                              "Link.0.Seg.0.Type = Straight\n");
    const std::string plotLap =
        std::string(VQ_PYTHON3) + " " + quoted(fs::path(VQ_SOURCE_DIR) / "scripts/plot_lap.py") + " ";
    const auto [noLap, rcNoLap] = exampletest::shell(plotLap + quoted(dir / "plot/r.erg") + " " +
                                                     quoted(dir / "plot/road.rd6") + " " + quoted(dir / "plot/x.png"));
    EXPECT_EQ(rcNoLap, 1);
    EXPECT_EQ(noLap,
              "plot_lap.py: " + (dir / "plot/r.erg").string() +
                  " has no column DM.Lap.No, DM.Lap.Time, Car.Road.sRoad, Driver.Lat.dy, Vhcl.PoI.x, Vhcl.PoI.y\n");
    std::string lapInfo = "File.ByteOrder = LittleEndian\n";
    int n = 0;
    for (const char *q :
         {"DM.Lap.No", "DM.Lap.Time", "Car.Road.sRoad", "Vhcl.v", "Driver.Lat.dy", "Vhcl.PoI.x", "Vhcl.PoI.y"}) {
        n++;
        lapInfo +=
            "File.At." + std::to_string(n) + ".Name = " + q + "\nFile.At." + std::to_string(n) + ".Type = Double\n";
    }
    const fs::path lap = dir / "plot/lap.erg";
    apptest::writeFile(lap, head + std::string(8 * 7, '\0'));
    apptest::writeFile(lap.string() + ".info", lapInfo);
    const auto [noParam, rcNoParam] = exampletest::shell(plotLap + quoted(lap) + " " + quoted(dir / "plot/road.rd6") +
                                                         " " + quoted(dir / "plot/x.png"));
    EXPECT_EQ(rcNoParam, 1);
    EXPECT_EQ(noParam, "plot_lap.py: " + (dir / "plot/road.rd6").string() + ": no key Link.0.Seg.0.Param\n");

    // DM.Lap.No in 100 rows that is no lap number, or that does not count the laps up one by one, is
    // said before the road is read: the file, the quantity, its value and the row.
    const struct {
        const char *name;
        std::vector<std::pair<double, int>> laps; // DM.Lap.No and for how many rows
        const char *said;
    } laps[] = {
        {"huge", {{1e9, 100}}, "DM.Lap.No is 1e+09 in row 1: not a lap number (a whole number from 0 to 1000000)"},
        {"skips",
         {{0, 25}, {1, 25}, {5, 50}},
         "DM.Lap.No steps from 1 to 5 in row 51: the laps must count up one by one"},
        {"back", {{1, 50}, {0, 50}}, "DM.Lap.No steps from 1 to 0 in row 51: the laps must count up one by one"},
        {"half",
         {{0, 50}, {2.5, 50}},
         "DM.Lap.No is 2.5 in row 51: not a lap number (a whole number from 0 to 1000000)"},
        {"negative", {{-1, 100}}, "DM.Lap.No is -1 in row 1: not a lap number (a whole number from 0 to 1000000)"},
        {"nan",
         {{std::nan(""), 100}},
         "DM.Lap.No is nan in row 1: not a lap number (a whole number from 0 to 1000000)"},
    };
    for (const auto &c : laps) {
        SCOPED_TRACE(c.name);
        std::string rows;
        for (const auto &[lap, count] : c.laps)
            for (int i = 0; i < count; i++) {
                const double values[7] = {lap, 0, 0, 0, 0, 0, 0};
                rows.append(reinterpret_cast<const char *>(values), sizeof values);
            }
        const fs::path odd = dir / "plot" / (std::string(c.name) + ".erg");
        apptest::writeFile(odd, head + rows);
        apptest::writeFile(odd.string() + ".info", lapInfo);
        const auto [out, rc] = exampletest::shell("timeout 20 " + plotLap + quoted(odd) + " " +
                                                  quoted(dir / "plot/road.rd6") + " " + quoted(dir / "plot/x.png"));
        EXPECT_EQ(rc, 1) << out;
        EXPECT_EQ(out, "plot_lap.py: " + odd.string() + ": " + c.said + "\n");
    }
}

// The driver's course and speed files lie beside each run's result file under its name: two runs of
// the same test run, and a "-dump-dict" call between them, keep their own.
TEST(Results, TheDriversCourseFilesLieBesideEachRunsResults)
{
    const fs::path project = apptest::copyExample("course_files");
    for (const std::vector<std::string> &args : {std::vector<std::string>{"-dstore", "LaneChange"},
                                                 std::vector<std::string>{"-dump-dict", "dict.info", "LaneChange"},
                                                 std::vector<std::string>{"-dstore", "LaneChange"}}) {
        apptest::AppProcess app(project, args);
        ASSERT_EQ(app.wait(180000), 0) << app.output() << apptest::sessionLog(project);
    }
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 2u);
    for (const fs::path &erg : ergs)
        for (const char *ext : {".sdc", ".sdc.info", ".sdv", ".sdv.info"}) {
            const fs::path beside = erg.parent_path() / (erg.stem().string() + ext);
            EXPECT_TRUE(fs::is_regular_file(beside)) << beside;
        }
    EXPECT_EQ(apptest::resultFiles(project, ".sdc").size(), 3u); // the dump's run has its own too
    for (const auto &e : fs::directory_iterator(project / "SimOutput"))
        EXPECT_NE(e.path().extension(), ".sdc") << e.path();
}

// Runs of one test run started together each keep the driver's course and speed files beside
// their own result file, under its name ("Lap_093000_001.sdc" beside "Lap_093000_001.erg"), and a
// run without results keeps a set of its own. Results named without time make every run want the
// same name however the starts fall in time; all runs drive one course, so every table is the same.
TEST(Results, RunsStartedTogetherEachKeepTheirCourseFilesUnderTheirResultsName)
{
    const struct {
        const char *name;
        int withResults, withoutResults;
        bool withTime;
    } cases[] = {
        {"two", 2, 0, true},
        {"twenty", 16, 4, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = apptest::copyExample(c.name);
        if (!c.withTime)
            apptest::writeFile(project / "Data/TestRun/Lap",
                               apptest::slurpFile(project / "Data/TestRun/Lap") + "DStore.OutFNameWithTime = 0\n");
        std::vector<std::unique_ptr<apptest::AppProcess>> apps;
        for (int k = 0; k < c.withResults + c.withoutResults; k++) {
            std::vector<std::string> args{"-tstop", "0.1", "Lap"};
            if (k < c.withResults)
                args.insert(args.begin(), "-dstore");
            apps.push_back(std::make_unique<apptest::AppProcess>(project, args));
        }
        for (auto &app : apps)
            ASSERT_EQ(app->wait(180000), 0) << app->output() << apptest::sessionLog(project);

        const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
        EXPECT_EQ(ergs.size(), size_t(c.withResults));
        for (const fs::path &erg : ergs)
            for (const char *ext : {".sdc", ".sdc.info", ".sdc.gdl", ".sdv", ".sdv.info", ".sdv.gdl"}) {
                const fs::path beside = erg.parent_path() / (erg.stem().string() + ext);
                EXPECT_TRUE(fs::is_regular_file(beside)) << beside;
            }
        const std::vector<fs::path> courses = apptest::resultFiles(project, ".sdc");
        ASSERT_EQ(courses.size(), size_t(c.withResults + c.withoutResults));
        const std::string course = apptest::slurpFile(courses[0]);
        EXPECT_GT(course.size(), 1000u);
        std::set<std::string> stems;
        for (const fs::path &p : courses) {
            EXPECT_EQ(apptest::slurpFile(p), course) << p;
            EXPECT_EQ(apptest::slurpFile(fs::path(p).replace_extension(".sdv")),
                      apptest::slurpFile(fs::path(courses[0]).replace_extension(".sdv")))
                << p;
            stems.insert(p.stem().string());
        }
        if (!c.withTime) { // one name each, in the order the claims came
            std::set<std::string> expected{"Lap"};
            for (int k = 1; k < c.withResults + c.withoutResults; k++) {
                char name[16];
                std::snprintf(name, sizeof name, "Lap_%03d", k);
                expected.insert(name);
            }
            EXPECT_EQ(stems, expected);
        }
        // A name claimed by a run without results leaves no result file behind.
        size_t ergInfos = 0;
        for (const auto &e : fs::recursive_directory_iterator(project / "SimOutput"))
            ergInfos += e.path().string().ends_with(".erg.info");
        EXPECT_EQ(ergInfos, ergs.size());
    }
}
