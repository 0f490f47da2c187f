// test_run_ctest_script.cpp — scripts/run_ctest.sh on a small CTest list: a failed test that passes
// when run again alone passes the command only when scripts/flaky_tests.txt's stand-in names it
// with why; one not named, and one that fails again, fail it; the failed tests run again by name,
// also when the run selected some by label or exclusion (CTest numbers those apart from the whole
// list); a list entry without its reason is refused.
#include "VqTestScratch.h"
#include "shell_command.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

TEST(RunCtestScript, PassesOnlyKnownFlakyTestsThatPassAlone)
{
    // A test that fails once writes its marker and passes from then on.
    const char *const tests =
        "add_test([=[Suite.Fine]=] sh -c \"exit 0\")\n"
        "set_tests_properties([=[Suite.Fine]=] PROPERTIES LABELS some)\n"
        "add_test([=[P/Suite.KnownFlaky/1]=] sh -c \"test -f known || { touch known; exit 1; }\")\n"
        "set_tests_properties([=[P/Suite.KnownFlaky/1]=] PROPERTIES LABELS \"some;known\")\n"
        "add_test([=[P/Suite.UnknownFlaky/1]=] sh -c \"test -f unknown || { touch unknown; exit 1; }\")\n"
        "set_tests_properties([=[P/Suite.UnknownFlaky/1]=] PROPERTIES LABELS some)\n"
        "add_test([=[Suite.Broken]=] sh -c \"exit 1\")\n"
        "set_tests_properties([=[Suite.Broken]=] PROPERTIES LABELS broken)\n";
    const struct {
        const char *name;
        const char *list;      // the known flaky tests
        const char *selection; // ctest options
        int exitCode;
        bool saysKnown, saysUnknown, saysFailedAgain;
    } cases[] = {
        {"knownFlaky", "P/Suite.KnownFlaky/1 fails once\n", "-L known", 0, true, false, false},
        {"knownAndUnknown", "# a comment\n\nP/Suite.KnownFlaky/1 fails once\n", "-L some", 1, true, true, false},
        {"unlisted", "", "-L known", 1, false, true, false},
        {"brokenByLabel", "P/Suite.KnownFlaky/1 fails once\n", "-L broken", 1, false, false, true},
        // Broken's number in the selection is not its number in the whole list.
        {"brokenAmongOthers", "P/Suite.KnownFlaky/1 fails once\n", "-E Fine", 1, true, true, true},
        {"allPass", "", "-R Fine", 0, false, false, false},
        {"noReason", "P/Suite.KnownFlaky/1\n", "-R Fine", 2, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = vqtest::ScratchDir(c.name);
        std::ofstream(dir / "CTestTestfile.cmake") << tests;
        std::ofstream(dir / "flaky.txt") << c.list;
        const auto [out, rc] =
            exampletest::shell("VQ_JOBS=2 VQ_FLAKY_TESTS='" + (dir / "flaky.txt").string() + "' '" + VQ_SOURCE_DIR +
                               "/scripts/run_ctest.sh' '" + dir.string() + "' check " + c.selection);
        EXPECT_EQ(rc, c.exitCode) << out;
        EXPECT_EQ(out.find("FLAKY: these known flaky tests") != std::string::npos, c.saysKnown) << out;
        if (c.saysKnown) {
            EXPECT_NE(out.find("  P/Suite.KnownFlaky/1 (fails once)"), std::string::npos) << out;
        }
        EXPECT_EQ(out.find("not known to be flaky") != std::string::npos, c.saysUnknown) << out;
        EXPECT_EQ(out.find("failed again when run alone") != std::string::npos, c.saysFailedAgain) << out;
        if (c.saysFailedAgain) {
            EXPECT_NE(out.find("  Suite.Broken\n"), std::string::npos) << out;
        }
        if (c.exitCode == 2) {
            EXPECT_NE(out.find("names 'P/Suite.KnownFlaky/1' without saying why it is flaky"), std::string::npos)
                << out;
        }
    }
}
