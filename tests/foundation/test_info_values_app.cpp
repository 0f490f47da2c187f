// test_info_values_app.cpp — values of the example's parameter files cut by a control character or
// followed by more than their key reads, through velmotra-app: each start is refused at once,
// naming the file and the key, where the run went on with the value read in part ("0.<NUL>01" as
// 0). An old-format file's text lines read whole.
#include "app_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kRefusedMs = 30000; // a refused start ends at once; the bound only stops a hang
constexpr int kRunMs = 120000;    // the whole test run; the bound only stops a hang

TEST(InfoValuesApp, ValuesCutOrFollowedByMoreAreRefusedNamingFileAndKey)
{
    using namespace std::string_literals;
    const std::string digits(1000000, '9');
    const struct {
        const char *name, *file;
        std::string line, with; // the file's line beginning so, and what stands there instead
        std::string error;      // the error line; a second line, when given, follows it
        std::string next = {};
    } cases[] = {
        {"NulInANumber", "Config/SimParameters", "DStore.dtFile",
         "DStore.dtFile = 0.\0"
         "01"s,
         "SimParameters: Syntax error, file 'Data/Config/SimParameters'",
         "\tline 15: NUL byte in the line of 'DStore.dtFile': the text behind it is not read."},
        {"VerticalTabInANumber", "TestRun/HomeStraight", "DStore.dtFile", "DStore.dtFile = 0.\v01",
         "Value of 'DStore.dtFile' holds a control character: '0.\\x0b01', file '././Data/TestRun/HomeStraight'"},
        {"FormFeedInAMass", "Vehicle/Compact", "Body.mass", "Body.mass = 10\f00",
         "Value of 'Body.mass' holds a control character: '10\\x0c00', file './Data/Vehicle/Compact'"},
        {"LatDynAndMore", "TestRun/HomeStraight", "DrivMan.1.LatDyn", "DrivMan.1.LatDyn = Step 0 1 2 abs 0 extra",
         "Man 1: key 'DrivMan.1.LatDyn' holds 7 words, of which 'Step' reads 6: 'extra' and after, file "
         "'././Data/TestRun/HomeStraight'"},
        {"HugeGear", "TestRun/HomeStraight", "DrivMan.0.Gear", "DrivMan.0.Gear = " + digits,
         "Man 0: key 'DrivMan.0.Gear' holds a word that is not a number: '" + digits.substr(0, 64) +
             "'... (1000000 characters), file '././Data/TestRun/HomeStraight'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = apptest::copyExample(std::string("values_") + c.name);
        ASSERT_TRUE(apptest::replaceLine(project / "Data" / c.file, c.line, c.with));
        apptest::AppProcess app(project, {"HomeStraight"});
        EXPECT_EQ(app.wait(kRefusedMs), 1) << app.output().substr(0, 2000);
        const std::string log = apptest::sessionLog(project);
        const std::string line = "ERROR\t\t" + c.error + "\n" + (c.next.empty() ? "" : c.next + "\n");
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log.substr(0, 3000);
    }
}

// A file of the old format (a test run written so by hand or by an old tool): the "=" and ":" of
// its text lines are text, so that a maneuver's command keeps them.
TEST(InfoValuesApp, OldFormatTextLinesKeepTheirSeparators)
{
    const fs::path project = apptest::copyExample("values_OldFormat");
    const fs::path testRun = project / "Data/TestRun/HomeStraight";
    ASSERT_TRUE(apptest::replaceLine(testRun, "#INFOFILE1.1", "#INFOFILE1 - Do not remove this line!"));
    // the old format drops plain double quotes: the command's own are escaped
    ASSERT_TRUE(apptest::replaceLine(testRun, "\tLog \"Braking", "\tLog \\\"Braking: speed = 0 [x]\\\""));
    apptest::AppProcess app(project, {"HomeStraight"});
    EXPECT_EQ(app.wait(kRunMs), 0) << app.output().substr(0, 2000);
    const std::string log = apptest::sessionLog(project);
    EXPECT_NE(log.find("\t\tBraking: speed = 0 [x]\n"), std::string::npos) << log.substr(0, 3000);
}

} // namespace
