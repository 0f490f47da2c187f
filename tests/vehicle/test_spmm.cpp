// The suspension-parameter rig's frame and quantities on the default car: the keys that leave it
// off, the vehicles it refuses, the set-up and its results file, the fits of the sections, the
// thinning of the result rows and the swing-arm values of a wheel.
#include "car_test_util.h"

#include "CarSPMM.h"
#include "CarSPMMRig.h"
#include "ModelCheck.h"
#include "ModelCheckOutQuant.h"
#include "VqTestScratch.h"
#include "common/Fifo.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using cartest::CarTest;
using vhcltest::Params;
using namespace vq::spmm;

TEST(SPMMFit, LeastSquaresLineOverItsWindow)
{
    // y = 2 + 3x over x = 0..8, with an outlier at the ends that a window must leave out.
    double x[9], y[9];
    // The samples lie exactly on the line, so a fit that uses only undisturbed ones must give 2
    // and 3 to within rounding; hence the tolerance of 1e-12.
    for (int i = 0; i < 9; i++) {
        x[i] = i;
        y[i] = 2 + 3 * i;
    }
    // On the line these two would be 2 and 26. A window that lets either in moves both
    // coefficients far beyond the tolerance.
    y[0] = y[8] = 100;
    // With lo and hi both 0 the window is taken from the data: a quarter of the span 0..8 is 2,
    // laid around the middle 4, which gives 3..5 and the samples 3, 4 and 5. A slope needs two
    // different x values, so 4..4 fails just as an empty window does, and failure means -1 with
    // both results 0.
    struct Case {
        const char *name;
        int n;
        double lo, hi;
        int rc;
        double c, s;
    } cases[] = {
        {"middle quarter of 0..8 is 3..5", 9, 0, 0, 0, 2, 3},
        {"window 1..7", 9, 1, 7, 0, 2, 3},
        {"no sample in the window", 9, 10, 20, -1, 0, 0},
        {"one sample: no spread", 9, 4, 4, -1, 0, 0},
        {"no samples at all", 0, 0, 0, -1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Start values that no case expects: the failing cases pass only if GetGradient itself
        // writes the zeros.
        double icpt = 99, slope = 99;
        EXPECT_EQ(GetGradient(c.n, x, y, c.lo, c.hi, &icpt, &slope), c.rc);
        EXPECT_NEAR(icpt, c.c, 1e-12);
        EXPECT_NEAR(slope, c.s, 1e-12);
    }
}

TEST(SPMMFit, StepsPerRowFromTheUpdateRate)
{
    // The result is 1000 / rate in whole steps: 3 gives 333 and 5 gives 200. Rates of 0 or below
    // count as 1, which avoids a division by zero, and rates above 1000 still give 1, as a row
    // distance of 0 steps would be meaningless.
    const std::pair<long, int> cases[] = {{0, 1000}, {-3, 1000}, {1, 1000}, {3, 333},
                                          {5, 200},  {1000, 1},  {1500, 1}, {2000, 1}};
    for (auto [rate, steps] : cases)
        EXPECT_EQ(updateRateSteps(rate), steps) << rate;
}

class SPMMRig : public CarTest {
protected:
    fs::path dir;
    // SimCore.ModelCheckDir points into this string's buffer, so it must not be changed or
    // destroyed between SetUp and TearDown.
    std::string dirStr;
    char *savedDir = nullptr;

    void SetUp() override
    {
        CarTest::SetUp();
        // The case with "Steering.Kind = Dummy" needs this kind to be registered before its car is
        // created.
        Steering_Register_Dummy();
        dir = vqtest::ScratchDir("spmm") / "ModelCheck";
        fs::create_directories(dir);
        dirStr = dir.string();
        savedDir = SimCore.ModelCheckDir;
        SimCore.ModelCheckDir = dirStr.data();
        AppStartInfo.ModelCheckMode = 1; // a model-check run: the steering steps before the simulation
    }
    void TearDown() override
    {
        // The global pointer goes back before the fixture and its dirStr are destroyed; otherwise
        // it would dangle into the next test.
        SimCore.ModelCheckDir = savedDir;
        AppStartInfo.ModelCheckMode = 0;
        CarTest::TearDown();
    }
    std::string results() const
    {
        // A file that cannot be opened gives an empty string, so no section title is found in it.
        std::ifstream in(dir / "SPMM_Results.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The rig with every test switched off: set-up and results file only.
    static std::string setUpOnly()
    {
        // DoIt must be exactly 1: with the key missing or at 2 the rig returns 0 and writes no
        // file. The six switches are the ones that only() sets.
        return "SPMM.DoIt = 1\nSPMM.nCycWait = 200\nSPMM.Vertical.Active = 0\nSPMM.Roll.Active = 0\n"
               "SPMM.Steer.Active = 0\nSPMM.LatComp.Active = 0\nSPMM.AlignComp.Active = 0\n"
               "SPMM.LongComp.Active = 0\n";
    }
};

// Short sweeps: a variation takes one to two seconds of rig time; `keys` adds to them or replaces
// them, key by key.
std::string fastRig(const std::string &keys)
{
    // Keyed by name so that every key appears once in the result: "SPMM.Roll.rotv = -0.0349" in
    // `keys` takes the place of 0.0349 here instead of standing beside it as a second line.
    std::map<std::string, std::string> kv = {{"SPMM.DoIt", "1"},
                                             {"SPMM.nCycWait", "300"},
                                             {"SPMM.UpdateRate", "100"},
                                             {"SPMM.Vertical.Std.range", "0.8 1.2"},
                                             {"SPMM.Vertical.Std.vel", "60"},
                                             {"SPMM.Vertical.Fric.range", "-3 3"},
                                             {"SPMM.Vertical.Fric.vel", "10"},
                                             {"SPMM.Roll.range", "-1 1"},
                                             {"SPMM.Roll.rotv", "0.0349"},
                                             {"SPMM.Steer.range", "-45 45"},
                                             {"SPMM.Steer.rotv", "3.1416"},
                                             {"SPMM.LatComp.range", "-500 500"},
                                             {"SPMM.LatComp.dFrc_dt", "1000"},
                                             {"SPMM.AlignComp.range", "-50 50"},
                                             {"SPMM.AlignComp.dTrq_dt", "100"},
                                             {"SPMM.LongComp.range", "-500 500"},
                                             {"SPMM.LongComp.dFrc_dt", "1000"}};
    // The first " = " splits a line, so values with spaces such as "0.8 20" stay whole. Of two
    // lines with the same key the later one wins, and a line without " = " is dropped.
    std::istringstream in(keys);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find(" = ");
        if (eq != std::string::npos)
            kv[line.substr(0, eq)] = line.substr(eq + 3);
    }
    std::string out;
    for (const auto &[k, v] : kv)
        out += k + " = " + v + "\n";
    return out;
}

// Writes all six switches, the zeros too, so the choice does not rest on the rig's defaults. A
// name outside the list switches every test off.
std::string only(const std::string &test)
{
    std::string keys;
    for (const char *t : {"Vertical", "Roll", "Steer", "LatComp", "AlignComp", "LongComp"})
        keys += std::string("SPMM.") + t + ".Active = " + (test == t ? "1" : "0") + "\n";
    return keys;
}

// Stops the run while the body rolls: the core leaves its state as a stop request does.
int stopWhileRolling(void *, tSuspKnCIF *, tSuspKnCIF *, double)
{
    // All three conditions are needed to stop in the middle of a sweep: the rig is active, the
    // simulation phase has been reached, and the body has rolled past 0.005 to either side.
    // Without them the stop could already come during the set-up.
    if (Vehicle.SPMMActive && Car.SimPhase == SP_Sim && std::fabs(car.Fr1.r_zyx[0]) > 0.005)
        __atomic_store_n(&SimCore.State, (unsigned)SCState_Idle, __ATOMIC_RELEASE);
    return 0;
}

// Makes `calc` selectable as a compliance model through "SuspF.Com.0.Kind = <kind>"; the other
// operations are stubs. The model is called with the suspension data in each calculation, which
// gives a test a hook inside the running rig.
void registerCompliance(const char *kind, int (*calc)(void *, tSuspKnCIF *, tSuspKnCIF *, double))
{
    // The braces zero the whole descriptor, so operations not set below are null and not stack
    // garbage.
    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    // The + turns the captureless lambda into a plain function pointer, which reinterpret_cast
    // requires. New returns the address of a static as a non-null handle; all instances share it,
    // as calc gets no state of its own.
    d.Std.New = reinterpret_cast<tModelOp>(+[](tInfos *, tSuspKnC_CfgIF *, const char *, const char *) -> void * {
        static int instance;
        return &instance;
    });
    // The cast hides the real signature from the compiler: if the parameters of `calc` differ from
    // what the caller of this model class passes, nothing is reported at build time.
    d.Std.Calc = reinterpret_cast<tModelOp>(calc);
    // Nothing to free, since New hands out a static.
    d.Std.Delete = reinterpret_cast<tModelOp>(+[](void *) {});
    d.Std.DeclQuants = reinterpret_cast<tModelOp>(+[](void *) {});
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    Model_RegisterKVT(ModelClass_SuspKnC_Com, kind, &d);
}

// The first two cases are refused for their rate, as a sweep with a negative or zero rate would
// never arrive at its end value. The third has a valid rate but an unreachable target, so it has
// to be bounded while it runs. Each must log the cause and the failed test, return -1 and leave
// the rig inactive.
TEST_F(SPMMRig, SweepsThatCannotEndAreBoundedOrRefused)
{
    struct Case {
        const char *name;
        std::string keys;
        const char *message;
        const char *failed;
    } cases[] = {
        {"roll rate of the wrong sign", fastRig(only("Roll") + "SPMM.Roll.rotv = -0.0349\n"),
         "SPMM: 'SPMM.Roll.rotv' = -0.0349: the rate must be positive", "Calculating SPMM roll motion failed"},
        {"force rate 0", fastRig(only("LatComp") + "SPMM.LatComp.dFrc_dt = 0\n"),
         "SPMM: 'SPMM.LatComp.dFrc_dt' = 0: the rate must be positive",
         "Calculating SPMM lateral compliance test failed"},
        // Twenty times the static axle loads: the body reaches the ground long before.
        {"axle load the car cannot take up", fastRig(only("Vertical") + "SPMM.Vertical.Std.range = 0.8 20\n"),
         "check 'SPMM.Vertical.Std.range', 'SPMM.Vertical.Std.vel'", "Calculating SPMM vertical motion failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(create("Steering.Kind = Classic\n"), 0);
        // Drops what creating the car logged, so that the checks below see only the rig's own
        // messages.
        log.lines().clear();
        Params mc(c.keys);
        EXPECT_EQ(Calc_ModelCheck_SPMM(mc), -1);
        EXPECT_TRUE(log.has(c.message)) << testing::PrintToString(log.problems());
        EXPECT_TRUE(log.has(c.failed)) << testing::PrintToString(log.problems());
        EXPECT_EQ(Vehicle.SPMMActive, 0);
    }
}

// A stop request is no failure: the rig returns 1, apart from 0 for done and -1 for an error, and
// logs an abort without the "failed" message.
TEST_F(SPMMRig, StopRequestEndsTheSweepAndTheNextCallStartsAfresh)
{
    registerCompliance("StopWhileRolling", stopWhileRolling);
    ASSERT_EQ(create("Steering.Kind = Classic\nSuspF.Com.N = 1\nSuspF.Com.0.Kind = StopWhileRolling\n"), 0);
    // The model's stop sets this state to idle, so it has to be set before each of the two calls.
    SimCore.State = SCState_Simulate;
    Vehicle.ModelCheckProgress = 0;
    Params mc(fastRig(only("Roll")));
    EXPECT_EQ(Calc_ModelCheck_SPMM(mc), 1);
    EXPECT_TRUE(log.has("Calculating SPMM aborted"));
    EXPECT_FALSE(log.has("Calculating SPMM roll motion failed"));
    // The roll test was cut short, so it must add nothing to the progress.
    EXPECT_EQ(Vehicle.ModelCheckProgress, 0);
    EXPECT_EQ(results().find("\nRoll:"), std::string::npos);
    // The first call really stepped and left its count behind; the second call therefore starts on
    // used records.
    EXPECT_GT(SPMM.nStep, 0);

    // Again, with the roll test off and the lateral test on: cleared records, a new file.
    SimCore.State = SCState_Simulate;
    log.lines().clear();
    // The car still carries the stopping model, so this run reaches its end only if the lateral
    // forces keep the body's roll within 0.005.
    Params mc2(fastRig(only("LatComp") +
                       "SPMM.LatComp.trail = -45\nSPMM.LatComp.Frc_ZeroThreshold = -150\nSPMM.Verbose = 1\n"));
    EXPECT_EQ(Calc_ModelCheck_SPMM(mc2), 0) << testing::PrintToString(log.problems());
    EXPECT_TRUE(log.problems().empty()) << testing::PrintToString(log.problems());
    // The verbose trace keeps the fixed texts of the variations with trail.
    EXPECT_TRUE(log.has("SPMM lateral compliance test: variation in phase with trail=-30mm"));
    EXPECT_TRUE(log.has("State at +500N at T="));
    EXPECT_TRUE(log.has("State back at 0N at T="));
    EXPECT_EQ(Vehicle.ModelCheckProgress, 60); // six variations of 10
    const std::string r = results();
    // First and last occurrence coincide: the header stands once, so the second call replaced the
    // file and did not append to it.
    EXPECT_EQ(r.find("# SPMM modelcheck"), r.rfind("# SPMM modelcheck"));
    EXPECT_EQ(r.find("\nRoll:"), std::string::npos);
    // The trail of the key in the titles of the variations with trail, none in the others.
    for (const char *t : {"Lateral: In Phase (0mm Trail)\n", "Lateral: In Phase (-45mm Trail)\n",
                          "Lateral: In Phase (-45mm Trail) - Locked rack\n", "Lateral: Anti-Phase (-45mm Trail)\n"})
        EXPECT_NE(r.find(t), std::string::npos) << t << r;
    // Rows only where the front-left plate pushes with 150 N or more.
    std::ifstream dat(dir / "SPMM_LatComp_inphase_wtrail.dat");
    std::string line;
    // Stays -1 until the header names the column; rows without a known column are not counted, so
    // a missing "lffy" ends in the row count check failing.
    int col = -1, rows = 0;
    while (std::getline(dat, line)) {
        std::istringstream s(line);
        std::vector<std::string> cells;
        for (std::string c; s >> c;)
            cells.push_back(c);
        if (line.rfind("#Name", 0) == 0) {
            // The first cell is "#Name" itself, which the data rows lack, so the name in cell i
            // belongs to data column i - 1.
            for (size_t i = 1; i < cells.size(); i++)
                if (cells[i] == "lffy")
                    col = (int)i - 1;
        } else if (!line.empty() && line[0] != '#' && col >= 0) {
            // The threshold key is given as -150 but works on the magnitude, so pushes in both
            // directions count.
            EXPECT_GE(std::fabs(std::stod(cells[col])), 150) << line;
            rows++;
        }
    }
    // Without this an empty file would pass, as the loop would have checked nothing.
    EXPECT_GT(rows, 10);
}

// A return value of 0 covers three outcomes: the rig was not asked for and writes no file, it ran
// without a steering ratio and logged that, or it ran without any message. `message` and `file`
// tell them apart.
TEST_F(SPMMRig, KeysVehiclesAndSteeringThatEndTheRigEarly)
{
    struct Case {
        const char *name;
        std::string vehicle, mc;
        int rc;
        const char *message; // null: no error
        bool file;
    } cases[] = {
        {"DoIt missing", "", "SPMM.Verbose = 1\n", 0, nullptr, false},
        {"DoIt 2", "", "SPMM.DoIt = 2\n", 0, nullptr, false},
        {"flexible body",
         "VehicleModel.Kind = CarFlex\nFlex.JointFr1Fr1B.pos = 1.0 0 0.5\nFlex.JointFr1Fr1B.Kind = Coeff\n"
         "Flex.JointFr1Fr1B.k.x = 1e5\nFlex.JointFr1Fr1B.k.y = 1e5\nFlex.JointFr1Fr1B.d.x = 1e3\n"
         "Flex.JointFr1Fr1B.d.y = 1e3\n",
         setUpOnly(), -1, "SPMM modelcheck does not support flexible vehicle body", false},
        {"steering without a ratio", "Steering.Kind = Dummy\n", setUpOnly(), 0,
         "SPMM: failed to read steering ratio wheel->rack", true},
        {"classic steering, tests off", "Steering.Kind = Classic\n", setUpOnly(), 0, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory; a file left by an earlier case would pass for this one's.
        fs::remove(dir / "SPMM_Results.txt");
        ASSERT_EQ(create(c.vehicle), 0) << testing::PrintToString(log.problems());
        // A known phase before the call, so that the check below shows the rig puts it back on
        // every way out.
        car_SimPhase_Set(SP_Init);
        log.lines().clear();
        Params mc(c.mc);
        EXPECT_EQ(Calc_ModelCheck_SPMM(mc), c.rc);
        if (c.message != nullptr)
            EXPECT_TRUE(log.has(c.message)) << testing::PrintToString(log.problems());
        else
            EXPECT_TRUE(log.problems().empty()) << testing::PrintToString(log.problems());
        EXPECT_EQ(fs::exists(dir / "SPMM_Results.txt"), c.file);
        EXPECT_EQ(Car.SimPhase, (unsigned)SP_Init);
        EXPECT_EQ(Vehicle.SPMMActive, 0);
        EXPECT_EQ(Vehicle.SPMMPASMode, 0);
        if (c.file) {
            const std::string r = results();
            EXPECT_NE(r.find("Setup information:"), std::string::npos) << r;
            EXPECT_NE(r.find("Derived results:"), std::string::npos) << r;
            EXPECT_EQ(r.find("\nRoll:"), std::string::npos) << r;
        }
    }
}

// The results file is written beside its place and renamed: a link there is replaced with its
// target untouched; a FIFO there ends the rig at once, naming the file.
TEST_F(SPMMRig, TheResultsFileReplacesALinkAndRefusesAFifo)
{
    const fs::path res = dir / "SPMM_Results.txt", outside = dir.parent_path() / "outside.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // rig runs.
    std::ofstream(outside) << "outside\n";
    // create_symlink throws if the name exists, while remove accepts a missing file.
    fs::remove(res);
    fs::create_symlink(outside, res);
    ASSERT_EQ(create("Steering.Kind = Classic\n"), 0) << testing::PrintToString(log.problems());
    car_SimPhase_Set(SP_Init);
    Params mc(setUpOnly());
    EXPECT_EQ(Calc_ModelCheck_SPMM(mc), 0) << testing::PrintToString(log.problems());
    EXPECT_FALSE(fs::is_symlink(res));
    EXPECT_NE(results().find("Setup information:"), std::string::npos);
    std::ifstream in(outside);
    // Writing through the link would have replaced this text with the results.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside\n");

    // Opening a FIFO for writing blocks until a reader comes, so the rig has to look at the file
    // type first. The call runs under a time limit to turn a hang into a failed check.
    vqtest::MakeFifo(res);
    log.lines().clear();
    int rc = 0;
    EXPECT_TRUE(vqtest::WriterFinishesWithin(res, [&] { rc = Calc_ModelCheck_SPMM(mc); }));
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(log.has("Can't open file '" + res.string() + "' for SPMM modelcheck: is no regular file"))
        << testing::PrintToString(log.problems());
    EXPECT_EQ(Vehicle.SPMMActive, 0);
    fs::remove(res);
}

TEST_F(SPMMRig, SetUpStandsTheCarOnItsWheelsAndRecordsTheRigReference)
{
    ASSERT_EQ(create("Steering.Kind = Classic\nTire.1 = RightOfTheVehicle\n"), 0);
    // "-- unknown --" counts as no entry: the front right name then comes from the vehicle's
    // Tire.1, while Tire.0 is the test run's.
    Params trKeys("Tire.0 = Front\nTire.1 = -- unknown --\n");
    InfoMerge(testRun, trKeys, nullptr, nullptr);
    Params mc(setUpOnly());
    ASSERT_EQ(Calc_ModelCheck_SPMM(mc), 0) << testing::PrintToString(log.problems());
    // The default car: wheel centres 0.9 m ahead of and behind the reference, 1 m to each side;
    // the four loads carry the car's weight.
    const tSPMMState &S = SPMM_init;
    // Wheels are numbered front left, front right, rear left, rear right. The reference lies
    // midway between the axles, here from the left wheels 0 and 2.
    EXPECT_NEAR(S.Ref[0], 0.5 * (S.W[0].wc[0] + S.W[2].wc[0]), 1e-9);
    EXPECT_NEAR(S.Ref[1], 0, 1e-9);
    double fz = 0;
    for (int w = 0; w < 4; w++)
        fz += S.W[w].Fz;
    // The tolerance is a thousandth of the load, as the car has settled numerically and is not
    // exactly at rest.
    EXPECT_NEAR(fz, totalMass() * 9.806, 1e-3 * fz);
    // Left minus right and front minus rear, so both lengths are positive; index 1 of the wheel
    // base is the right side.
    EXPECT_NEAR(S.Track[0], S.W[0].cp[1] - S.W[1].cp[1], 1e-12);
    EXPECT_NEAR(S.WBase[1], S.W[1].cp[0] - S.W[3].cp[0], 1e-12);
    // Compares the whole records byte by byte, so members added later are covered too.
    EXPECT_EQ(std::memcmp(&SPMM_init, &SPMM_staruh, sizeof SPMM_init), 0);
    // The test run's tire names, and the vehicle's where the test run has none.
    const std::string r = results();
    EXPECT_NE(r.find("Tire front left   :  Front\n"), std::string::npos) << r;
    EXPECT_NE(r.find("Tire front right  :  RightOfTheVehicle\n"), std::string::npos) << r;
    EXPECT_NE(r.find(std::string(77, '#') + "\n# SPMM modelcheck configuration and derived results\n"),
              std::string::npos);
    EXPECT_NE(r.find("Normal force [N]    "), std::string::npos);
}

TEST_F(SPMMRig, SwingArmOfAWheelFromItsInstantCentre)
{
    ASSERT_EQ(create("Steering.Kind = Classic\n"), 0);
    start();
    // Fills the reference position that the roll centre calculation and the expected value below
    // take from SPMM_init.
    GetState(&SPMM_init);
    // A writable reference: the test puts instant centres straight into the front left suspension
    // and calls the calculation with no simulation step between, which could overwrite them.
    tSuspMod &m = *car.pSuspMod[0];
    const double *cp = m.TireCP.P.t_0;
    // Length and angle are taken in the y-z plane: 2 m inboard and 0.5 m up give hypot(2, 0.5) =
    // 2.06 m and atan2(0.5, 2) = 0.245 rad. An x of exactly 0 marks a missing instant centre and
    // gives zeros whatever y and z hold. A nearly parallel linkage puts the centre very far out,
    // so the length is capped at 100 m.
    struct Case {
        const char *name;
        double dx, dy, dz; // instant centre from the contact point; dx = -cp x puts it at x = 0
        double vsal, vsaa;
    } cases[] = {
        {"no instant centre", -cp[0], -1, 0.2, 0, 0},
        {"inboard and up", 0, -2, 0.5, std::hypot(2, 0.5), std::atan2(0.5, 2)},
        {"300 m away", 0, -300, 0, 100, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m.RollCenterPnt[0] = cp[0] + c.dx;
        m.RollCenterPnt[1] = cp[1] + c.dy;
        m.RollCenterPnt[2] = cp[2] + c.dz;
        SPMM_KinRollCenter_CalcQuants();
        EXPECT_NEAR(SPMM.W[0].vsal, c.vsal, 1e-9);
        EXPECT_NEAR(SPMM.W[0].vsaa, c.vsaa, 1e-9);
        if (c.vsal == 0) {
            EXPECT_EQ(SPMM.W[0].krc[2], 0);
        }
    }
    // The arm's line meets the centre plane of the rig (y of the reference) at the roll centre.
    m.RollCenterPnt[0] = cp[0];
    m.RollCenterPnt[1] = cp[1] - 2;
    m.RollCenterPnt[2] = cp[2] + 0.5;
    SPMM_KinRollCenter_CalcQuants();
    // The share of the 2 m arm needed to get from the contact point to the centre plane. With the
    // contact point 1 m to the side it is 0.5, and the arm's rise of 0.5 m puts the roll centre
    // 0.25 m above the contact point.
    const double reach = (cp[1] - SPMM_init.Ref[1]) / 2;
    EXPECT_NEAR(SPMM.W[0].krc[2], cp[2] + 0.5 * reach, 1e-9);
    EXPECT_NEAR(SPMM.W[0].krc[1], 0, 1e-9);
}

TEST_F(SPMMRig, RowsAreWrittenEveryUpdateRateStepsWhileTheSweptValueIsAway)
{
    // Rate 5 gives a row every 200 steps.
    frame.UpdateRate = updateRateSteps(5);
    // Clears the step count and time that earlier tests left in this global; the rows are timed by
    // that count.
    memset(&SPMM, 0, sizeof SPMM);
    OutQuant_Init(-1);
    // The quantity is registered by address, so each row takes the value SPMM.time has when it is
    // written.
    OutQuant_AddDbl4(nullptr, "time", "s", &SPMM.time);
    OutQuant_EnableLog("time");
    for (int i = 1; i <= 1000; i++)
        SPMM_OutQuant_PutVec(i <= 300 || i > 500);
    // The log now belongs to the test, which frees it below.
    tDoubleVec *v = OutQuant_TakeLog("time");
    ASSERT_NE(v, nullptr);
    // Steps 200, 600, 800 and 1000; 400 lies where the value was at zero.
    ASSERT_EQ(v->nValues, 4);
    const double want[4] = {0.2, 0.6, 0.8, 1.0};
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(v->Values[i], want[i], 1e-9) << i;
    // Steps count even while the value is at zero, so the pause from 301 to 500 does not shift the
    // later rows: they stay at multiples of 200.
    EXPECT_EQ(SPMM.nStep, 1000);
    OutQuant_FreeDoubleVec(v);
    OutQuant_End();
}

} // namespace
