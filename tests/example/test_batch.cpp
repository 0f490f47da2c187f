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

std::string quoted(const fs::path &p) { return "'" + p.string() + "'"; }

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
    const std::vector<std::string> runs = {"HomeStraight", "LaneChange", "Lap",     "LapSteerControl",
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
        const std::vector<fs::path> ergs = filesBelow(batch / runs[i], ".erg");
        ASSERT_EQ(ergs.size(), 1u);
        EXPECT_NE(summary[i].find("results: " + ergs[0].string()), std::string::npos) << summary[i];
        EXPECT_EQ(filesBelow(batch / runs[i], ".log").size(), 2u);   // its session log and its system log
    }
    EXPECT_EQ(summary.back(), "batch: 7 runs, 1 failed: NoSuchRun");
    EXPECT_NE(out.find(summary.back()), std::string::npos) << out;
    EXPECT_TRUE(filesBelow(project / "SimOutput", ".erg").empty());
    EXPECT_EQ(lines(apptest::slurpFile(joblog)).size(), runs.size() + 1);   // its header and a row per run
}

// The gathering alone, over runs another engine started: a run whose output has no end line (a
// lost task) or none at all counts as failed; all ended with 0, the batch passes; a run named
// twice, or none, is a wrong call.
TEST(Batch, GatheringCountsARunWithoutEndLineAsFailed)
{
    const fs::path batch = vqtest::ScratchDir("batch_gather");
    apptest::writeFile(batch / "A.txt", "own output\nrun: A, 1 s simulated in 1 s wall time, exit code 0, 0 warnings\n");
    apptest::writeFile(batch / "B.txt", "own output, cut short\n");
    const struct {
        const char *runs;
        int rc;
        std::vector<std::string> summary;   // each line's beginning
    } cases[] = {{"A B C", 1, {"run: A, 1 s simulated", "run: B, did not end", "run: C, did not end",
                               "batch: 3 runs, 2 failed: B C"}},
                 {"A", 0, {"run: A, 1 s simulated", "batch: 1 run, all ended with exit code 0"}},
                 {"A A", 2, {}},
                 {"", 2, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.runs);
        fs::remove(batch / "summary.txt");
        const auto [out, rc] = exampletest::shell(kScript + " --gather " + quoted(batch) + " " + c.runs);
        EXPECT_EQ(rc, c.rc) << out;
        const std::vector<std::string> summary =
            fs::exists(batch / "summary.txt") ? lines(apptest::slurpFile(batch / "summary.txt")) : std::vector<std::string>{};
        ASSERT_EQ(summary.size(), c.summary.size()) << out;
        for (size_t i = 0; i < summary.size(); i++)
            EXPECT_EQ(summary[i].rfind(c.summary[i], 0), 0u) << summary[i];
    }
}
