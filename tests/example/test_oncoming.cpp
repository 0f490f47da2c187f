// test_oncoming.cpp — the oncoming-traffic recipe of docs/traffic.md as written, through the real
// program on the example project: the reverse route goes into the circuit's road file, the object
// into the Lap, and the object then drives towards the ego in its left lane, without a warning.
#include "app_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The indented blocks of the page's section "## Oncoming traffic", without their indent.
std::vector<std::string> recipeBlocks()
{
    std::istringstream in(apptest::slurpFile(fs::path(VQ_SOURCE_DIR) / "docs/traffic.md"));
    std::vector<std::string> blocks;
    bool inSection = false, inBlock = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0)
            inSection = line == "## Oncoming traffic";
        const bool indented = line.rfind("    ", 0) == 0;
        if (inSection && indented) {
            if (!inBlock)
                blocks.emplace_back();
            blocks.back() += line.substr(4) + "\n";
        }
        inBlock = inSection && indented;
    }
    return blocks;
}

TEST(Oncoming, TheRecipeOfTheTrafficPageDrivesACarTowardsTheEgoInItsLeftLane)
{
    const std::vector<std::string> blocks = recipeBlocks();
    ASSERT_EQ(blocks.size(), 2u) << "the road file's lines and the test run's keys";
    const fs::path project = apptest::copyExample("oncoming");
    const fs::path road = project / "Data/Road/Circuit.rd6";
    apptest::writeFile(road, apptest::slurpFile(road) + "\n" + blocks[0]);
    std::string keys = apptest::slurpFile(project / "Data/TestRun/Lap") + blocks[1];
    keys = apptest::withKeys(keys, {"DrivMan.nDMan = 1", "DrivMan.0.TimeLimit = 30",
                                    "DStore.OutQuants = Time Car.Fr1.tx Car.Fr1.ty Traffic.Oncoming.sRoad "
                                    "Traffic.Oncoming.tx Traffic.Oncoming.ty Traffic.Oncoming.v_0.x"});
    apptest::writeFile(project / "Data/TestRun/Oncoming", keys);
    const char *const q[] = {"Time",
                             "Car.Fr1.tx",
                             "Car.Fr1.ty",
                             "Traffic.Oncoming.sRoad",
                             "Traffic.Oncoming.tx",
                             "Traffic.Oncoming.ty",
                             "Traffic.Oncoming.v_0.x"};
    apptest::ProgramRun run;
    run.run(project, "Oncoming", 300000, q);
    ASSERT_TRUE(run.ok(q, 1000));
    EXPECT_EQ(run.output.find("Init.Orientation"), std::string::npos) << run.output;

    const auto &x = run.columns.at("Traffic.Oncoming.tx"), &y = run.columns.at("Traffic.Oncoming.ty"),
               &vx = run.columns.at("Traffic.Oncoming.v_0.x"), &s = run.columns.at("Traffic.Oncoming.sRoad");
    const auto &egoX = run.columns.at("Car.Fr1.tx"), &egoY = run.columns.at("Car.Fr1.ty");
    // On the home straight, which the ego drives towards +x at y = -1.75 m: the object comes the
    // other way in the lane left of the ego's, and passes the ego there.
    size_t onStraight = 0, ahead = 0, behind = 0, forward = 0;
    for (size_t i = 0; i < x.size(); i++) {
        forward += i > 0 && (s[i] > s[i - 1] || s[i] < s[i - 1] - 100); // along its route (or round)
        if (std::fabs(x[i]) > 80 || std::fabs(y[i]) > 10)
            continue;
        onStraight++;
        EXPECT_LT(vx[i], -15) << "t = " << run.columns.at("Time")[i];
        EXPECT_NEAR(y[i], 1.75, 0.5) << "t = " << run.columns.at("Time")[i];
        if (std::fabs(egoY[i] + 1.75) < 0.5 && std::fabs(egoX[i]) < 80)
            (x[i] > egoX[i] ? ahead : behind)++;
    }
    EXPECT_GT(onStraight, 300u);
    EXPECT_GT(ahead, 0u);
    EXPECT_GT(behind, 0u);
    EXPECT_EQ(forward, x.size() - 1);
}

} // namespace
