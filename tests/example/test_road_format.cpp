// test_road_format.cpp — the road made from scratch in docs/roads.md, as a user would save it: the
// program reads it with its include, and a car driven along its route passes the points worked out
// by hand from its segments and through its pylon gates.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The code block of the page that begins with the fence line.
std::string block(const std::string &page, const std::string &fence)
{
    std::istringstream in(page);
    std::string line, code;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside && line == fence)
            inside = true;
        else if (inside && line == "```")
            return code;
        else if (inside)
            code += line + "\n";
    }
    return "";
}

} // namespace

TEST(RoadFormat, TheRoadOfTheDocsIsReadAndDrivenAsItsSegmentsSay)
{
    const std::string page = apptest::slurpFile(fs::path(VQ_SOURCE_DIR) / "docs/roads.md");
    const std::string road = block(page, "```road"), pylons = block(page, "```road-include");
    ASSERT_NE(road.find("!include \"Scratch-pylons.rd6\""), std::string::npos) << road;
    ASSERT_FALSE(pylons.empty());
    const fs::path project = apptest::copyExample("road_format");
    apptest::writeFile(project / "Data/Road/Scratch.rd6", road);
    apptest::writeFile(project / "Data/Road/Scratch-pylons.rd6", pylons);
    apptest::addTestRun(project, "Scratch",
                        "Vehicle = Compact\nRoad.FName = Scratch.rd6\nRoad.VhclRoute = Scratch\n"
                        "Road.VhclStartPos = 0 0 0\nDrivMan.Init.Velocity = 30\nDrivMan.Init.GearNo = 2\n"
                        "DrivMan.nDMan = 1\nDrivMan.0.EndCondition = Car.Road.sRoad >= 215\nDrivMan.0.TimeLimit = 60\n"
                        "DrivMan.0.LatDyn = SteerControl 0 1.5\nDrivMan.0.LongDyn = VelControl 30\n"
                        "DStore.OutQuants = Time Car.Road.sRoad Car.Road.tx Car.Road.ty Car.Road.Route.DevDist "
                        "PylonDetect.MaxJutOut\n");
    apptest::AppProcess app(project, {"-dstore", "Scratch"});
    ASSERT_EQ(app.wait(180000), 0) << app.output() << apptest::sessionLog(project);
    EXPECT_EQ(apptest::sessionLog(project).find("ERROR"), std::string::npos) << apptest::sessionLog(project);
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    const std::vector<double> s = apptest::ergColumn(ergs[0], "Car.Road.sRoad"),
                              x = apptest::ergColumn(ergs[0], "Car.Road.tx"),
                              y = apptest::ergColumn(ergs[0], "Car.Road.ty"),
                              jut = apptest::ergColumn(ergs[0], "PylonDetect.MaxJutOut");
    ASSERT_FALSE(s.empty());
    ASSERT_EQ(jut.size(), s.size()) << "no pylons: the included file was not read";
    EXPECT_GT(s.back(), 214.0); // the run ended at 215 m, its last stored row just before
    EXPECT_EQ(*std::max_element(jut.begin(), jut.end()), 0.0); // through both gates untouched
    // Halfway round the arc and on the last straight, from the segments by hand.
    const struct {
        double s, x, y;
    } points[] = {{50, 50, 0},
                  {100 + 25 * M_PI / 2, 100 + 50 * std::sin(M_PI / 4), 50 - 50 * std::cos(M_PI / 4)},
                  {200, 150, 50 + 200 - 100 - 25 * M_PI}};
    for (const auto &p : points) {
        SCOPED_TRACE(p.s);
        const size_t i = size_t(std::lower_bound(s.begin(), s.end(), p.s) - s.begin());
        ASSERT_LT(i, s.size());
        EXPECT_NEAR(x[i], p.x, 0.3);
        EXPECT_NEAR(y[i], p.y, 0.3);
    }
}
