// The suspension-parameter rig in the real program: a model-check run ("-mc") of the rig's linear
// axle (tests/data/spmm: the example car with springs, stabilizers, tires and a toe compliance of
// known rates) writes "SPMM_Results.txt" with every section and the 17 variation files, and the
// fitted roll stiffness, steering ratio, compliances and steering-axis figures match the values
// worked out by hand from the data set; the Compact on Magic Formula tires goes through the rig
// as well.
#include "app_process.h"
#include "straight_road.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

using apptest::AppProcess;
namespace fs = std::filesystem;

namespace {

fs::path mcDir(const fs::path &p)
{
    return p / "SimOutput" / apptest::hostDir() / "ModelCheck";
}

// The example project with the rig's data set on top of it.
fs::path rigProject(const std::string &tag)
{
    const fs::path p = apptest::copyExample(tag);
    fs::copy(fs::path(VQ_TEST_DATA_DIR) / "spmm" / "Data", p / "Data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return p;
}

// The value after "label:" on the line that follows the section title (the first one below it).
double value(const std::string &text, const std::string &section, const std::string &label)
{
    const size_t s = text.find("\n" + section + "\n");
    EXPECT_NE(s, std::string::npos) << section;
    if (s == std::string::npos)
        return NAN;
    const size_t l = text.find(label + ":", s);
    EXPECT_NE(l, std::string::npos) << section << " / " << label;
    if (l == std::string::npos)
        return NAN;
    return std::stod(text.substr(l + label.size() + 1));
}

const char *const kVariations[17] = {"SPMM_Vertical_Std",
                                     "SPMM_Vertical_Fric",
                                     "SPMM_Roll_PASon_ARBon",
                                     "SPMM_Roll_PASon_ARBoff",
                                     "SPMM_Roll_PASoff_ARBon_lockrack",
                                     "SPMM_Steer_PASon",
                                     "SPMM_LatComp_inphase_notrail",
                                     "SPMM_LatComp_inphase_notrail_lockrack",
                                     "SPMM_LatComp_outphase_notrail",
                                     "SPMM_LatComp_inphase_wtrail",
                                     "SPMM_LatComp_inphase_wtrail_lockrack",
                                     "SPMM_LatComp_outphase_wtrail",
                                     "SPMM_AlignComp_inphase_PASon",
                                     "SPMM_AlignComp_outphase_PASon",
                                     "SPMM_AlignComp_inphase_PASoff_lockrack",
                                     "SPMM_LongComp_braking",
                                     "SPMM_LongComp_traction"};

const char *const kSections[15] = {"Roll: (PAS on, ARB on)",
                                   "Roll: (PAS on, ARB off)",
                                   "Roll: (PAS off, ARB on) - locked rack",
                                   "Steering: (PAS on)",
                                   "Lateral: In Phase (0mm Trail)",
                                   "Lateral: In Phase (0mm Trail) - Locked rack",
                                   "Lateral: Anti-Phase (0mm Trail)",
                                   "Lateral: In Phase (-30mm Trail)",
                                   "Lateral: In Phase (-30mm Trail) - Locked rack",
                                   "Lateral: Anti-Phase (-30mm Trail)",
                                   "Aligning: In Phase (PAS on)",
                                   "Aligning: Anti-Phase (PAS on)",
                                   "Aligning: In Phase (PAS off) - Locked rack",
                                   "Longitudinal: Braking",
                                   "Longitudinal: Traction"};

void expectAllFiles(const fs::path &dir, const std::string &res)
{
    for (const char *v : kVariations)
        EXPECT_TRUE(fs::exists(dir / (std::string(v) + ".dat"))) << v;
    for (const char *s : kSections)
        EXPECT_NE(res.find("\n" + std::string(s) + "\n"), std::string::npos) << s;
    for (const char *s : {"Parameter Sets:", "Setup information:", "Derived results:"})
        EXPECT_NE(res.find(s), std::string::npos) << s;
}

TEST(SPMMRigE2E, LinearAxleMatchesItsHandValues)
{
    const fs::path p = rigProject("spmm-linear");
    AppProcess app(p, {"-mc", "Rig"});
    ASSERT_EQ(app.wait(300000), 0) << app.output();
    const std::string log = apptest::sessionLog(p);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    const fs::path dir = mcDir(p);
    const std::string res = apptest::slurpFile(dir / "SPMM_Results.txt");
    expectAllFiles(dir, res);
    EXPECT_NE(res.find("Vehicle           :  LinearAxle\n"), std::string::npos) << res;

    // Rolling the body by phi moves each wheel's spring seat by 1 m * phi (wheel centres 1 m to
    // the side); spring (24 kN/m at a ratio of 1, plus twice the stabilizer's 10 kN/m with it on)
    // and tire (200 kN/m) take it in series. The axle's moment is the load difference times half
    // the contact track, 1.0031 m (0.31 m tire radius at 0.01 rad camber).
    const double halfTrack = 1 + 0.31 * std::sin(0.01);
    auto rollStiffness = [&](double wheelRate) {
        const double k = wheelRate * 200000 / (wheelRate + 200000);
        return 2 * k * 1.0 * halfTrack / 57.29577951; // Nm/deg
    };
    struct Roll {
        const char *section;
        double perAxle;
    } rolls[] = {{"Roll: (PAS on, ARB on)", rollStiffness(44000)},
                 {"Roll: (PAS on, ARB off)", rollStiffness(24000)},
                 {"Roll: (PAS off, ARB on) - locked rack", rollStiffness(44000)}};
    for (const Roll &r : rolls) {
        SCOPED_TRACE(r.section);
        EXPECT_NEAR(value(res, r.section, "Roll Stiffness (Front)"), r.perAxle, 0.015 * r.perAxle);
        EXPECT_NEAR(value(res, r.section, "Roll Stiffness (Rear)"), r.perAxle, 0.015 * r.perAxle);
        EXPECT_NEAR(value(res, r.section, "Roll Stiffness (Total)"), 2 * r.perAxle, 0.03 * r.perAxle);
        EXPECT_NEAR(value(res, r.section, "Roll Stiffness Distribution (Front)"), 50, 0.1);
    }

    // The rack moves 0.01 m per rad of the steering wheel (Rack2StWhl 100), the wheels turn
    // 5 rad per m of rack: a ratio of 20. The steering axis is the carrier's z axis through the
    // wheel centre, tilted 0.01 rad outwards: no trail, and the contact point 0.31 m * sin(0.01)
    // outside the axis's ground point.
    const char *steer = "Steering: (PAS on)";
    EXPECT_NEAR(value(res, steer, "Steering ratio at 0 degrees (Front)"), 20, 0.02);
    EXPECT_NEAR(value(res, steer, "Mechanical Trail (FL)"), 0, 0.5);
    EXPECT_NEAR(value(res, steer, "Kingpin Offset (FL)"), 3, 0.5);
    EXPECT_NEAR(value(res, steer, "Kingpin Offset (FR)"), 3, 0.5);
    EXPECT_NEAR(value(res, steer, "Kingpin Ground Intersection Y Position (FL)"), 1000, 0.5);

    // The front carriers turn 1e-4 rad per Nm of aligning torque, the rear ones not at all.
    for (const char *s : {"Aligning: In Phase (PAS on)", "Aligning: Anti-Phase (PAS on)",
                          "Aligning: In Phase (PAS off) - Locked rack"}) {
        SCOPED_TRACE(s);
        EXPECT_NEAR(value(res, s, "Toe Compliance (FL)"), 57.29577951e-4, 1e-5);
        EXPECT_NEAR(value(res, s, "Toe Compliance (FR)"), 57.29577951e-4, 1e-5);
        EXPECT_NEAR(value(res, s, "Toe Compliance (RL)"), 0, 1e-5);
    }
    // Lateral and longitudinal loads at the contact push a slider neither up nor down.
    for (const char *s : {"Lateral: In Phase (0mm Trail)", "Lateral: Anti-Phase (-30mm Trail)"})
        for (const char *w : {"FL", "RR"})
            EXPECT_NEAR(value(res, s, std::string("Roll Force Center Height (") + w + ")"), 0, 1.5) << s << w;
    EXPECT_NEAR(value(res, "Longitudinal: Braking", "Anti-Dive Force Tangent (FL)"), 0, 0.1);
    EXPECT_NEAR(value(res, "Longitudinal: Traction", "Anti-Squat Force Tangent (RR)"), 0, 0.1);

    // A variation file: its header lines and rows only away from the swept value's zero.
    const std::string info = apptest::slurpFile(dir / "SPMM_Roll_PASoff_ARBon_lockrack.dat.info");
    for (const char *l : {"SPMM.SteerRackLocked = yes", "SPMM.SteerPASOn = no", "SPMM.ARBOn = yes",
                          "SPMM.BrakeOn = yes", "SPMM.WheelWrapped = no", "Vehicle.nAxle = 2"})
        EXPECT_NE(info.find(l), std::string::npos) << l << "\n" << info;
    EXPECT_NE(apptest::slurpFile(dir / "SPMM_LongComp_traction.dat.info").find("SPMM.WheelWrapped = yes"),
              std::string::npos);
}

// The Compact on its Magic Formula tires through the rig with the linear axle's sweeps, and its
// test run started after it: every file and section, the steering ratio of its steering (16), a
// roll stiffness and no toe compliance (no compliance models; what the rig shows, 2e-5, is the
// roll steer of the little wheel travel its aligning torques bring).
TEST(SPMMRigE2E, MFTiredCarGoesThroughTheRig)
{
    const fs::path p = apptest::copyExample("spmm-mf");
    std::string mc = apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "spmm" / "Data" / "Misc" / "ModelCheck");
    // The characteristics in equilibrium run the car from the state the rig hands back: its tires
    // must come back relaxed and finite (a stand-still slip overshooting the relaxation once made
    // the start fail with non-finite body accelerations).
    const std::string after = "VehicleChar_AfterPre.DoIt = 0";
    ASSERT_NE(mc.find(after), std::string::npos);
    mc.replace(mc.find(after), after.size(), "VehicleChar_AfterPre.DoIt = 1");
    apptest::writeFile(p / "Data/Misc/ModelCheck", mc);
    apptest::writeFile(p / "Data/Road/Straight.rd6", vhcltest::kStraightRoad);
    apptest::addTestRun(p, "MC",
                        "Vehicle = Compact\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\n"
                        "DrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 1\n"
                        "DrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n");
    AppProcess app(p, {"-mc", "MC"});
    ASSERT_EQ(app.wait(300000), 0) << app.output();
    const std::string log = apptest::sessionLog(p);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    const fs::path dir = mcDir(p);
    const std::string res = apptest::slurpFile(dir / "SPMM_Results.txt");
    expectAllFiles(dir, res);
    EXPECT_NE(res.find("Tire front left   :  Compact_MF61\n"), std::string::npos) << res;
    EXPECT_NEAR(value(res, "Steering: (PAS on)", "Steering ratio at 0 degrees (Front)"), 16, 0.05);
    const double roll = value(res, "Roll: (PAS on, ARB on)", "Roll Stiffness (Front)");
    EXPECT_GT(roll, value(res, "Roll: (PAS on, ARB off)", "Roll Stiffness (Front)"));
    EXPECT_GT(value(res, "Roll: (PAS on, ARB off)", "Roll Stiffness (Front)"), 0);
    EXPECT_NEAR(value(res, "Aligning: In Phase (PAS on)", "Toe Compliance (FL)"), 0, 5e-5);
}

// The example's DemoCar rolled through the default range: beyond about 3 degrees its inner wheels
// lift off their plates and its tires (Dummy) would pull; a lifted wheel is no load on its plate,
// so the load controllers keep to the wheels that stand and the roll test ends normally.
TEST(SPMMRigE2E, RollingPastLiftOffEndsNormally)
{
    const fs::path p = apptest::copyExample("spmm-liftoff");
    apptest::writeFile(p / "Data/Misc/ModelCheck",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-ModelCheck 1\n"
                       "VehicleChar_BeforePre.DoIt = 0\nVehicleChar_AfterPre.DoIt = 0\nSPMM.DoIt = 1\n"
                       "SPMM.nCycWait = 500\nSPMM.Roll.rotv = 0.0349\nSPMM.Vertical.Active = 0\n"
                       "SPMM.Steer.Active = 0\nSPMM.LatComp.Active = 0\nSPMM.AlignComp.Active = 0\n"
                       "SPMM.LongComp.Active = 0\nSPMM.Verbose = 1\n");
    AppProcess app(p, {"-mc", "Straight"});
    ASSERT_EQ(app.wait(300000), 0) << app.output();
    const std::string log = apptest::sessionLog(p);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("State at +5deg"), std::string::npos) << log;
    const std::string res = apptest::slurpFile(mcDir(p) / "SPMM_Results.txt");
    for (const char *s : {"Roll: (PAS on, ARB on)", "Roll: (PAS on, ARB off)", "Roll: (PAS off, ARB on) - locked rack"})
        EXPECT_GT(value(res, s, "Roll Stiffness (Front)"), 0) << s;
}

} // namespace
