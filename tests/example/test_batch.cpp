// test_batch.cpp — scripts/run-batch.sh: the example's test runs spread by GNU parallel, each
// into a directory of its own, and the gathering of what they did, also for runs started by
// another engine (a Slurm array job's tasks).
#include "app_process.h"
#include "VqTestScratch.h"
#include "shell_command.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path &p)
{
    return "'" + p.string() + "'";
}

const std::string kScript = quoted(fs::path(VQ_SOURCE_DIR) / "scripts/run-batch.sh");

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The files of that extension below the directory.
std::vector<fs::path> filesBelow(const fs::path &dir, const std::string &extension)
{
    std::vector<fs::path> found;
    if (fs::exists(dir))
        for (const auto &e : fs::recursive_directory_iterator(dir))
            if (e.path().extension() == extension)
                found.push_back(e.path());
    return found;
}

} // namespace

// Every test run of the example, and one the project lacks, in one batch under GNU parallel (the
// options from PARALLEL reach it: its job log has a row per run). Each run's results and session
// log lie in its own directory, none in the project's; the summary has each run's last line in
// the order given and counts the one that failed, which makes the batch fail.
TEST(Batch, TheExamplesRunsUnderGnuParallelEachInItsOwnDirectory)
{
    if (exampletest::shell("command -v parallel").second != 0)
        GTEST_SKIP() << "GNU parallel is not installed (scripts/setup.sh installs it)";
    const fs::path project = apptest::copyExample("batch");
    const fs::path batch = project.parent_path() / "batch dir", joblog = project.parent_path() / "joblog";
    const std::vector<std::string> runs = {"HomeStraight", "LaneChange", "Lap",      "LapSteerControl",
                                           "LapTraffic",   "Straight",   "NoSuchRun"};
    std::string command = "PARALLEL='-j 3 --joblog " + joblog.string() + "' " + kScript + " " + quoted(VELMOTRA_APP) +
                          " " + quoted(project) + " " + quoted(batch);
    for (const auto &run : runs)
        command += " " + run;
    const auto [out, rc] = exampletest::shell(command);
    EXPECT_EQ(rc, 1) << out;

    const std::vector<std::string> summary = lines(apptest::slurpFile(batch / "summary.txt"));
    ASSERT_EQ(summary.size(), runs.size() + 1) << out;
    for (size_t i = 0; i < runs.size(); i++) {
        SCOPED_TRACE(runs[i]);
        const bool ok = runs[i] != "NoSuchRun";
        EXPECT_EQ(summary[i].rfind("run: " + runs[i] + ", ", 0), 0u) << summary[i];
        EXPECT_EQ(summary[i].find(", exit code 0, ") != std::string::npos, ok) << summary[i];
        if (!ok)
            continue;
        const std::vector<fs::path> ergs = filesBelow(batch / "runs" / runs[i], ".erg");
        ASSERT_EQ(ergs.size(), 1u);
        EXPECT_NE(summary[i].find("results: " + ergs[0].string()), std::string::npos) << summary[i];
        EXPECT_EQ(filesBelow(batch / "runs" / runs[i], ".log").size(), 2u); // its session log and its system log
    }
    EXPECT_EQ(summary.back(), "batch: 7 runs, 1 failed: NoSuchRun");
    EXPECT_NE(out.find(summary.back()), std::string::npos) << out;
    EXPECT_TRUE(filesBelow(project / "SimOutput", ".erg").empty());
    EXPECT_EQ(lines(apptest::slurpFile(joblog)).size(), runs.size() + 1); // its header and a row per run
}

// The gathering alone, over runs another engine started: a run whose output has no end line (a
// lost task) or none at all counts as failed; all ended with 0, the batch passes; a run named
// twice, or none, is a wrong call.
TEST(Batch, GatheringCountsARunWithoutEndLineAsFailed)
{
    const fs::path batch = vqtest::ScratchDir("batch_gather");
    apptest::writeFile(batch / "runs/A.txt",
                       "own output\nrun: A, 1 s simulated in 1 s wall time, exit code 0, 0 warnings\n");
    apptest::writeFile(batch / "runs/B.txt", "own output, cut short\n");
    const struct {
        const char *runs;
        int rc;
        std::vector<std::string> summary; // each line's beginning
    } cases[] = {
        {"A B C",
         1,
         {"run: A, 1 s simulated", "run: B, did not end", "run: C, did not end", "batch: 3 runs, 2 failed: B C"}},
        {"A", 0, {"run: A, 1 s simulated", "batch: 1 run, all ended with exit code 0"}},
        {"A A", 2, {}},
        {"", 2, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.runs);
        fs::remove(batch / "summary.txt");
        const auto [out, rc] = exampletest::shell(kScript + " --gather " + quoted(batch) + " " + c.runs);
        EXPECT_EQ(rc, c.rc) << out;
        const std::vector<std::string> summary = fs::exists(batch / "summary.txt")
                                                     ? lines(apptest::slurpFile(batch / "summary.txt"))
                                                     : std::vector<std::string>{};
        ASSERT_EQ(summary.size(), c.summary.size()) << out;
        for (size_t i = 0; i < summary.size(); i++)
            EXPECT_EQ(summary[i].rfind(c.summary[i], 0), 0u) << summary[i];
    }
}

// Names that would leave the batch directory, that the program would take for options, or that
// would make two runs are refused before anything runs or is written; so is a run directory that
// is a link.
TEST(Batch, NamesThatLeaveTheBatchOrAreNoTestRunsAreRefused)
{
    const fs::path dir = vqtest::ScratchDir("batch_names"), batch = dir / "batch";
    fs::create_directories(dir / "project/Data/TestRun");
    const std::string call = kScript + " /bin/true " + quoted(dir / "project") + " " + quoted(batch) + " ";
    for (const char *name : {"../escaped4", "..", ".", "a/b", "-V", "-help", "two\nruns", ""}) {
        SCOPED_TRACE(name);
        const auto [out, rc] = exampletest::shell(call + "Straight " + quoted(name));
        EXPECT_EQ(rc, 2) << out;
        EXPECT_NE(out.find("is not a test run name"), std::string::npos) << out;
    }
    EXPECT_FALSE(fs::exists(dir / "escaped4")) << "written beside the batch directory";
    EXPECT_FALSE(fs::exists(dir / "escaped4.txt"));
    EXPECT_FALSE(fs::exists(batch));

    fs::create_directories(batch / "runs");
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", batch / "runs/Straight");
    const auto [out, rc] = exampletest::shell(call + "Straight");
    EXPECT_EQ(rc, 2) << out;
    EXPECT_NE(out.find("runs/Straight is a link"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

// Runs whose names or batch directory hold blanks, and a run named "summary", each get their whole
// line; a run's output and the summary, standing as links to outside files, are replaced and the
// outside files stay as they were. The program and the project are given by paths relative to
// where the script is called, which the runs, started in the project, still find.
TEST(Batch, BlanksLinksRelativePathsAndASummaryRunAreHandled)
{
    if (exampletest::shell("command -v parallel").second != 0)
        GTEST_SKIP() << "GNU parallel is not installed (scripts/setup.sh installs it)";
    const fs::path project = apptest::copyExample("batch blanks");
    const fs::path batch = project.parent_path() / "batch with blanks", outside = project.parent_path() / "outside.txt";
    const std::string straight = apptest::slurpFile(project / "Data/TestRun/Straight");
    for (const char *name : {"Straight copy", "summary"})
        apptest::writeFile(project / "Data/TestRun" / name, straight);
    apptest::writeFile(outside, "keep me\n");
    fs::create_directories(batch / "runs");
    fs::create_symlink(outside, batch / "summary.txt");
    fs::create_symlink(outside, batch / "runs/summary.txt");
    const fs::path here = project.parent_path();
    const auto [out, rc] = exampletest::shell(
        "cd " + quoted(here) + " && PARALLEL='-j 2' " + kScript + " " + quoted(fs::relative(VELMOTRA_APP, here)) + " " +
        quoted(project.filename()) + " " + quoted(batch) + " 'Straight copy' summary");
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(apptest::slurpFile(outside), "keep me\n");
    EXPECT_FALSE(fs::is_symlink(batch / "summary.txt"));
    EXPECT_FALSE(fs::is_symlink(batch / "runs/summary.txt"));
    const std::vector<std::string> summary = lines(apptest::slurpFile(batch / "summary.txt"));
    ASSERT_EQ(summary.size(), 3u) << out;
    for (size_t i = 0; i < 2; i++) {
        const std::string run = i == 0 ? "Straight copy" : "summary";
        SCOPED_TRACE(run);
        EXPECT_EQ(summary[i].rfind("run: " + run + ", 10 s simulated in ", 0), 0u) << summary[i];
        const std::vector<fs::path> logs = filesBelow(batch / "runs" / run / apptest::hostDir() / "Log", ".log");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(summary[i].find(", exit code 0, 0 warnings (session log: " + logs[0].string() +
                                  "), results: " + (batch / "runs" / run).string()),
                  std::string::npos)
            << summary[i];
    }
    EXPECT_EQ(summary[2], "batch: 2 runs, all ended with exit code 0");
}

namespace {

// Whether a UDP socket can be bound to the port on the loopback interface: no broker holds it.
bool udpPortFree(int port)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool free = bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(s);
    return free;
}

} // namespace

// The Slurm recipe of docs/results.md, one task of it run as Slurm runs it (the task's index and job
// id in the environment, from the checkout): the run's line in its output, and the broker daemon its
// program started, on the port the task chose, ended with the task.
TEST(Batch, TheSlurmRecipesTaskEndsTheBrokerItsRunStarted)
{
    const std::string page = apptest::slurpFile(fs::path(VQ_SOURCE_DIR) / "docs/results.md");
    const size_t from = page.find("      #!/bin/bash\n      # batch.sbatch");
    ASSERT_NE(from, std::string::npos);
    std::string recipe;
    for (const std::string &line : lines(page.substr(from))) {
        if (line.rfind("      ", 0) != 0)
            break;
        recipe += line.substr(6) + "\n";
    }
    ASSERT_NE(recipe.find("zafbrokerd"), std::string::npos) << recipe;
    const fs::path project = apptest::copyExample("slurm");
    const fs::path dir = project.parent_path(), batch = dir / "batch";
    apptest::writeFile(dir / "batch.sbatch", recipe);
    // A job id whose port, as the recipe makes it, is free here.
    int jobId = 4000 + int(getpid() % 10000), port = 0;
    for (int k = 0; k < 20000 && !udpPortFree(port = 10000 + jobId % 20000); k++)
        jobId++;
    struct QuitBroker {
        int port;
        ~QuitBroker()
        {
            if (!udpPortFree(port))
                exampletest::shell("ZAFBROKERPORT=" + std::to_string(port) + " " +
                                   quoted(fs::path(VELMOTRA_APP).parent_path() / "zafbrokerd") + " -quit");
        }
    } quit{port};
    const auto [out, rc] = exampletest::shell(
        "cd " + quoted(fs::path(VQ_SOURCE_DIR)) + " && env -u ZAFBROKER -u ZAFBROKERDIR -u ZAFBROKERIP " +
        "SLURM_ARRAY_TASK_ID=5 SLURM_JOB_ID=" + std::to_string(jobId) + " APP=" + quoted(VELMOTRA_APP) +
        " PROJECT=" + quoted(project) + " BATCH=" + quoted(batch) + " bash " + quoted(dir / "batch.sbatch"));
    EXPECT_EQ(rc, 0) << out;
    const std::vector<std::string> output = lines(apptest::slurpFile(batch / "runs/Straight.txt"));
    ASSERT_FALSE(output.empty()) << out;
    EXPECT_EQ(output.back().rfind("run: Straight, 10 s simulated in ", 0), 0u) << output.back();
    EXPECT_NE(output.back().find(", exit code 0, "), std::string::npos) << output.back();
    const std::vector<fs::path> logs = filesBelow(batch / "runs/Straight", ".log");
    std::string log;
    for (const fs::path &l : logs)
        log += apptest::slurpFile(l);
    EXPECT_EQ(log.find("Couldn't start broker daemon"), std::string::npos) << log;
    EXPECT_TRUE(udpPortFree(port)) << "the broker on port " << port << " outlived the task";
}
