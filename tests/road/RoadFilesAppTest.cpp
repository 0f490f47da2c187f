// RoadFilesAppTest.cpp — the example's road file with lines the reader cannot take in full, through
// velmotra-app: a line the infofile reader takes in part, and entries of the road that are ignored,
// are named in one warning and the run goes on (only a NUL byte, which cuts a value short, refuses
// the road); a route name the road does not know is named with the test run's file; a KML track
// that is no XML and a link to a junction the road lacks are driven on with a warning.
#include "app_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kRefusedMs = 60000; // a refused start ends at once; the bound only stops a hang
constexpr int kRunMs = 300000;    // a run of 2 s of simulated time; the bound only stops a hang

TEST(RoadFilesApp, LinesTakenInPartAndIgnoredEntriesAreNamedAndTheRoadDrivenOn)
{
    using namespace std::string_literals;
    const std::string file = "infofile './Data/Road/Circuit.rd6', line ",
                      source = " (road file 'Circuit.rd6', found as './Data/Road/Circuit.rd6', named by 'Road.FName' "
                               "of test run 'HomeStraight')";
    const std::string longLine(size_t(16) << 20, 'x');
    std::string bumps;
    for (int k = 0; k < 4; ++k)
        bumps += "Link.0.Bump." + std::to_string(k) + ".Type = Hump\nLink.0.Bump." + std::to_string(k) +
                 ".Param = 10 0 0 0 0 1 0 0.1 1 1 1 3\n";
    const struct {
        const char *name;
        std::string line, with; // the road file's line beginning so, and what stands there instead
        int exit;
        std::string logged; // the line of the session log that names it
    } cases[] = {
        {"Garbage", "Route.0.LinkList:", "garbage line here\nRoute.0.LinkList:", 0,
         "WARNING\t\tRoad: " + file + "46: Unknown line type. \"garbage line here\" - read on" + source},
        {"ShortLine", "Junction.0.RST", "x\nJunction.0.RST = countryroad", 0,
         "WARNING\t\tRoad: " + file + "12: Unknown line type. \"x\" - read on" + source},
        {"OneLongLine", "Link.1.RST", longLine + "\nLink.1.RST = urban", 0,
         "WARNING\t\tRoad: " + file + "37: Unknown line type. \"" + longLine.substr(0, 80) + "...\" - read on" +
             source},
        {"KeyTwice", "Link.0.RST", "Link.0.RST = countryroad\nLink.0.RST = urban", 0,
         "WARNING\t\tRoad: " + file + "21: Duplicate key. \"Link.0.RST = urban\" - read on" + source},
        {"IgnoredEntries", "Link.0.RST", "Link.0.RST = countryroad\n" + bumps, 0,
         "WARNING\t\tRoad: reading 'Link.0.Bump.0.Type': unknown bump type 'Hump' - ignored (3 more notes on "
         "reading the road follow)" +
             source},
        {"Nul", "Link.0.Seg.0.Param",
         "Link.0.Seg.0.Param = 10\0"
         "0"s,
         1,
         "ERROR\t\tsyntax error in infofile './Data/Road/Circuit.rd6', line 22: NUL byte in the line of "
         "'Link.0.Seg.0.Param': the text behind it is not read. \"Link.0.Seg.0.Param = 10\" (road file "
         "'Circuit.rd6' named by 'Road.FName' of test run 'HomeStraight')"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = apptest::copyExample(std::string("road_") + c.name);
        ASSERT_TRUE(apptest::replaceLine(project / "Data/Road/Circuit.rd6", c.line, c.with));
        apptest::AppProcess app(project, {"-tstop", "2", "HomeStraight"});
        EXPECT_EQ(app.wait(c.exit == 0 ? kRunMs : kRefusedMs), c.exit) << app.output();
        const std::string log = apptest::sessionLog(project);
        EXPECT_NE(log.find(c.logged + "\n"), std::string::npos) << c.logged.substr(0, 300) << "\n"
                                                                << log.substr(0, 3000);
        if (c.exit == 0) {
            EXPECT_NE(log.find("SIM_END\tHomeStraight"), std::string::npos) << log.substr(0, 3000);
        }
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

// Road files that a test run can drive on though not all of them is as it should be: a KML track
// that is no well-formed XML (an unescaped '&' in a name, a "<br>" in a description) is read by its
// words, and a link to a junction the road lacks is kept with its start free, the links after it
// read. Each start names what it met in a warning and the run goes to its end.
TEST(RoadFilesApp, AKmlTrackThatIsNoXmlAndALinkToAMissingJunctionAreDrivenOn)
{
    std::string coords;
    for (int i = 0; i <= 40; i++)
        coords += "8.000000," + std::to_string(49.0 + 0.00009 * i) + ",0\n";
    const std::string kml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
        "<Document><Placemark><name>North & south</name>\n"
        "<description>survey line<br>second run</description>\n<LineString><coordinates>\n" +
        coords + "</coordinates></LineString></Placemark></Document></kml>\n";
    const std::string head = "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n";
    const struct {
        const char *name;
        std::string road, route, warning;
    } cases[] = {
        {"KmlNoXml",
         head + "Link.0.Node0 = 0 0 0 90\nLink.0.Seg.0.Type = File\nLink.0.Seg.0.File = Track.kml\n"
                "Link.0.Seg.0.Param = 1\nLink.0.LaneSection.0.Start = 0\n"
                "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\nRoute.0.Name = Track\nRoute.0.LinkList:\n\t0 0\n",
         "Track", "/Data/Road/Track.kml': no well-formed XML ("},
        {"MissingJunction",
         head + "Link.0.Junctions = 4 0 -2 -1\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 50\n"
                "Link.1.Node0 = 0 -200 0 0\nLink.1.Seg.0.Type = Straight\nLink.1.Seg.0.Param = 1000\n"
                "Link.1.LaneSection.0.Start = 0\nLink.1.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
                "Route.0.Name = Far\nRoute.0.LinkList:\n\t1 0\n",
         "Far", "Road: reading 'Link.0.Junctions': junction 4 does not exist - the link's start is left free"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = apptest::copyExample(std::string("road_") + c.name);
        apptest::writeFile(project / "Data/Road/Track.kml", kml);
        apptest::writeFile(project / "Data/Road/Test.rd6", c.road);
        apptest::addTestRun(project, "OnTheRoad",
                            "Vehicle = Compact\nRoad.FName = Test.rd6\nRoad.VhclRoute = " + c.route +
                                "\nRoad.VhclStartPos = 20 -1.75 0\nDrivMan.Init.Velocity = 30\nDrivMan.nDMan = 1\n"
                                "DrivMan.0.TimeLimit = 2\nDrivMan.0.LatDyn = Step 0\n"
                                "DrivMan.0.LongDyn = VelControl 30 0 1 0 1 0\n");
        apptest::AppProcess app(project, {"OnTheRoad"});
        EXPECT_EQ(app.wait(kRunMs), 0) << app.output();
        const std::string log = apptest::sessionLog(project);
        const size_t at = log.find(c.warning);
        EXPECT_NE(at, std::string::npos) << log.substr(0, 3000);
        if (at != std::string::npos) {
            EXPECT_EQ(log.rfind("WARNING\t\t", at), log.rfind('\n', at) + 1) << log.substr(0, 3000);
        }
        EXPECT_NE(log.find("SIM_END\tOnTheRoad"), std::string::npos) << log.substr(0, 3000);
    }
}

} // namespace
