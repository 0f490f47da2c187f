// RoadFilesAppTest.cpp — the example's road file with one line broken, through velmotra-app: each
// start is refused at once, naming the file and the line, where the car ran before on what the
// reader could make of the rest and the message stayed in the road's own list; a route name the
// road does not know is named with the test run's file.
#include "app_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kRefusedMs = 60000; // a refused start ends at once; the bound only stops a hang

TEST(RoadFilesApp, LinesTheInfofileReaderCannotTakeAreRefusedNamingFileAndLine)
{
    using namespace std::string_literals;
    const std::string road = "syntax error in infofile './Data/Road/Circuit.rd6', line ",
                      source = " (road file 'Circuit.rd6' named by 'Road.FName' of test run 'HomeStraight')";
    const std::string longLine(size_t(16) << 20, 'x');
    const struct {
        const char *name;
        std::string line, with; // the road file's line beginning so, and what stands there instead
        std::string error;
    } cases[] = {
        {"Garbage", "Route.0.LinkList:", "garbage line here\nRoute.0.LinkList:",
         road + "46: Unknown line type. \"garbage line here\"" + source},
        {"ShortLine", "Junction.0.RST", "x\nJunction.0.RST = countryroad",
         road + "12: Unknown line type. \"x\"" + source},
        {"OneLongLine", "Link.1.RST", longLine + "\nLink.1.RST = urban",
         road + "37: Unknown line type. \"" + longLine.substr(0, 80) + "...\"" + source},
        {"Nul", "Link.0.Seg.0.Param",
         "Link.0.Seg.0.Param = 10\0"
         "0"s,
         road +
             "22: NUL byte in the line of 'Link.0.Seg.0.Param': the text behind it is not read. "
             "\"Link.0.Seg.0.Param = 10\"" +
             source},
        {"KeyTwice", "Link.0.RST", "Link.0.RST = countryroad\nLink.0.RST = urban",
         road + "21: Duplicate key. \"Link.0.RST = urban\"" + source},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = apptest::copyExample(std::string("road_") + c.name);
        ASSERT_TRUE(apptest::replaceLine(project / "Data/Road/Circuit.rd6", c.line, c.with));
        apptest::AppProcess app(project, {"HomeStraight"});
        EXPECT_EQ(app.wait(kRefusedMs), 1) << app.output();
        const std::string log = apptest::sessionLog(project);
        EXPECT_NE(log.find("ERROR\t\t" + c.error + "\n"), std::string::npos) << c.error.substr(0, 300) << "\n"
                                                                             << log.substr(0, 3000);
    }
}

// A route name the road does not know names the key and the test run's file beside the road's.
TEST(RoadFilesApp, AnUnknownRouteNameIsNamedWithItsKeyAndFile)
{
    const fs::path project = apptest::copyExample("road_route");
    ASSERT_TRUE(apptest::replaceLine(project / "Data/TestRun/HomeStraight", "Road.VhclRoute", "Road.VhclRoute = 0"));
    apptest::AppProcess app(project, {"HomeStraight"});
    EXPECT_EQ(app.wait(kRefusedMs), 1) << app.output();
    const std::string log = apptest::sessionLog(project);
    EXPECT_NE(log.find("ERROR\t\tEnvironment: unknown vehicle route name '0', key 'Road.VhclRoute', file "
                       "'././Data/TestRun/HomeStraight' (road file 'Circuit.rd6', found as './Data/Road/Circuit.rd6', "
                       "named by 'Road.FName' of test run 'HomeStraight')\n"),
              std::string::npos)
        << log;
}

} // namespace
