// test_pt_xwd_drive.cpp — the open multi-axle powertrain through the real program (its test build
// velmotra-app-xwdtest, whose user layer registers the driveline kind "XWDTestDL" and the counting
// control "XWDTestCtrl"): the example's Compact with its engine, clutch and gearbox driving all four
// wheels through the user driveline, four powertrain steps per cycle; the full model without a model,
// driven by writes from outside; and the data sets its configuration reader refuses.
#include "app_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

fs::path dataDir()
{
    return fs::path(VQ_TEST_DATA_DIR) / "xwd";
}

// The Compact's keys without its powertrain (but its engine, starter-generator, clutch and gearbox
// when asked for), then the keys of the file, edited by the caller.
std::string carKeys(const std::string &keysFile, bool keepComponents,
                    const std::function<std::string(std::string)> &edit)
{
    std::istringstream in(apptest::slurpFile(fs::path(VQ_EXAMPLES_DIR) / "QuickStart/Data/Vehicle/Compact"));
    std::string out, line;
    bool skip = false;
    auto component = [](const std::string &l) {
        for (const char *p :
             {"PowerTrain.Engine.", "PowerTrain.MotorISG.", "PowerTrain.Clutch.", "PowerTrain.GearBox."})
            if (l.rfind(p, 0) == 0)
                return true;
        return false;
    };
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '\t')
            skip = line.rfind("PowerTrain.", 0) == 0 && !(keepComponents && component(line));
        if (!skip)
            out += line + "\n";
    }
    const std::string keys = apptest::slurpFile(dataDir() / keysFile);
    return out + (edit ? edit(keys) : keys);
}

fs::path project(const std::string &tag, const std::string &keysFile, bool keepComponents, const std::string &testRun,
                 const std::function<std::string(std::string)> &edit = {})
{
    const fs::path p = apptest::copyExample(tag);
    apptest::writeFile(p / "Data/Vehicle/Car", carKeys(keysFile, keepComponents, edit));
    fs::copy_file(dataDir() / testRun, p / "Data/TestRun" / testRun);
    return p;
}

// One run of the test program per fixture and test process, with its result columns; the fixture
// is its own tag, since two fixtures of as many quantities must not share a run.
template <class Fixture, size_t N> class Drive : public testing::Test {
protected:
    static void start(const std::string &tag, const char *keys, bool components, const char *testRun,
                      const char *const (&quantities)[N])
    {
        if (run_.started())
            return;
        const fs::path p = project(tag, keys, components, testRun);
        apptest::AppProcess app(p, {"-dstore", testRun}, {}, VELMOTRA_APP_XWD);
        run_.exitCode = app.wait(120000);
        run_.output = app.output() + apptest::sessionLog(p);
        const std::vector<fs::path> ergs = apptest::resultFiles(p, ".erg");
        if (ergs.size() == 1)
            for (const char *q : quantities)
                run_.columns[q] = apptest::ergColumn(ergs[0], q);
    }
    static const std::vector<double> &col(const char *q) { return run_.columns.at(q); }
    static size_t size() { return col("Time").size(); }
    static inline apptest::ProgramRun run_;
};

// ---- engine drive with the user driveline -----------------------------------------------------------

const char *const kEngine[] = {"Time",
                               "DM.ManNo",
                               "Vhcl.v",
                               "PT.Engine.rotv",
                               "PT.GearBox.GearNo",
                               "PT.GearBox.rotv_out",
                               "PT.GearBox.Trq_out",
                               "PT.WFL.rotv",
                               "PT.WFR.rotv",
                               "PT.WRL.rotv",
                               "PT.WRR.rotv",
                               "PT.WFL.Trq_Drive",
                               "PT.WRR.Trq_Drive",
                               "PT.WFL.Inert_in",
                               "XWDTest.DL.nCalc",
                               "XWDTest.DL.h",
                               "XWDTest.Ctrl.nCalc"};

class EngineDrive : public Drive<EngineDrive, std::size(kEngine)> {
protected:
    void SetUp() override
    {
        start("xwdengine", "EngineKeys", true, "EngineDrive", kEngine);
        ASSERT_TRUE(run_.ok(kEngine, 2500));
    }
};

// ---- full model without a model ------------------------------------------------------------------------

const char *const kDVA[] = {"Time",
                            "DM.ManNo",
                            "Vhcl.v",
                            "Vhcl.OperationState",
                            "PT.WFL.rotv",
                            "PT.WRL.rotv",
                            "PT.WFL.Trq_Drive",
                            "PT.WFL.Inert_in",
                            "PT.Engine.Trq",
                            "PT.BattHV.Current",
                            "PT.Clutch.Trq_out",
                            "PT.ECU.Status",
                            "PT.ECU.TrqFull",
                            "PT.Engine.FuelFlow",
                            "PT.MCU.ISG.TrqMot_max",
                            "PT.MCU.Motor.TrqGen_max",
                            "PT.MotorISG.i_M2WFL",
                            "PT.Motor.i_M2WRR",
                            "PT.TCU.GB.Trq_DriveSrc_trg",
                            "PT.GearBox.Clutch.i_TrqIn2Out",
                            "PT.PwrSupply.Eta_HV1toHV2",
                            "PT.BCU.SOH_HV",
                            "PT.BattLV.Pwr_max",
                            "PT.PowerDelta.Inert"};

class DVADrive : public Drive<DVADrive, std::size(kDVA)> {
protected:
    void SetUp() override
    {
        start("xwddva", "DVAKeys", false, "DVADrive", kDVA);
        ASSERT_TRUE(run_.ok(kDVA, 1500));
        // Every quantity the test run stores exists (a one-byte one, too, which the reader here skips).
        ASSERT_EQ(run_.output.find("Unknown output quantities"), std::string::npos) << run_.output;
    }
};

} // namespace

// The Compact pulls away and drives on all four wheels: the user driveline hands the gearbox's
// torque to each wheel through 3.9 in four equal shares and turns the gearbox at 3.9 times the mean
// wheel speed; the kind integrates the wheels with the gearbox's inertia reflected onto them.
TEST_F(EngineDrive, DrivesAllFourWheelsThroughTheUserDriveLine)
{
    const auto &v = col("Vhcl.v"), &gbOut = col("PT.GearBox.rotv_out"), &gbTrq = col("PT.GearBox.Trq_out"),
               &fl = col("PT.WFL.rotv"), &fr = col("PT.WFR.rotv"), &rl = col("PT.WRL.rotv"), &rr = col("PT.WRR.rotv"),
               &trqFL = col("PT.WFL.Trq_Drive"), &trqRR = col("PT.WRR.Trq_Drive"), &t = col("Time");
    EXPECT_GT(v.back(), 7);
    EXPECT_GT(col("PT.Engine.rotv").back(), 300);
    EXPECT_EQ(col("PT.GearBox.GearNo").back(), 1);
    for (size_t k = 1500; k < size(); k += 250) {
        // The driveline ran in the sub-step before the wheels moved: a quarter of a cycle behind.
        const double mean = (fl[k] + fr[k] + rl[k] + rr[k]) / 4;
        EXPECT_NEAR(gbOut[k], 3.9 * mean, 0.01 * gbOut[k] + 0.2) << t[k];
        EXPECT_NEAR(trqFL[k], gbTrq[k] * 3.9 / 4, 0.5) << t[k];
        EXPECT_DOUBLE_EQ(trqFL[k], trqRR[k]) << t[k];
        EXPECT_GT(v[k], v[k - 250]) << t[k];
    }
    EXPECT_GT(col("PT.WFL.Inert_in").back(), 0);
}

// With "PowerTrain.OSRate" 4 the model runs four times a cycle with a quarter of the step, the
// powertrain control once.
TEST_F(EngineDrive, FourModelStepsAndOneControlStepPerCycle)
{
    const auto &nDL = col("XWDTest.DL.nCalc"), &nCtrl = col("XWDTest.Ctrl.nCalc"), &h = col("XWDTest.DL.h");
    for (size_t k = 1; k < size(); k++) {
        ASSERT_EQ(nDL[k] - nDL[k - 1], 4) << col("Time")[k];
        ASSERT_EQ(nCtrl[k] - nCtrl[k - 1], 1) << col("Time")[k];
        ASSERT_NEAR(h[k], 0.00025, 1e-9);
    }
}

// Without a model the full model logs why and its quantities take writes from outside at their
// write point: the written values show, and 150 Nm on each front wheel accelerate the car as
// 300 Nm / r over the car's mass and the wheels' inertias (less the rolling resistance). The
// operation state drive the kind gives at the start stays: the powertrain control does not copy
// its own state (which waits for an engine start) over it, so the operator does not hold the car.
TEST_F(DVADrive, WarnsAndTakesTheModelsValuesFromOutside)
{
    EXPECT_NE(run_.output.find("WARNING\t\tPowerTrain OpenXWD: No selected PowerTrainXWD model; calculation using "
                               "DVA is possible, but without 'integration substepping'"),
              std::string::npos)
        << run_.output;
    const auto &man = col("DM.ManNo"), &t = col("Time"), &v = col("Vhcl.v");
    size_t push = 0;
    while (push < size() && man[push] < 1)
        push++;
    ASSERT_LT(push + 1100, size());
    for (size_t k : {push + 5, push + 900}) {
        EXPECT_EQ(col("PT.Engine.Trq")[k], 123) << t[k];
        EXPECT_EQ(col("PT.BattHV.Current")[k], -7) << t[k];
        EXPECT_EQ(col("PT.Clutch.Trq_out")[k], 45) << t[k];
        EXPECT_EQ(col("PT.WFL.Trq_Drive")[k], 150) << t[k];
        EXPECT_EQ(col("Vhcl.OperationState")[k], 4) << t[k];
    }
    EXPECT_LT(std::fabs(v[push - 1]), 0.01);
    const double r = 0.3, m = 1160, I = 1;
    const double a = (v[push + 900] - v[push + 200]) / (t[push + 900] - t[push + 200]);
    EXPECT_NEAR(a, 2 * 150 / r / (m + 4 * I / (r * r)), 0.15);
    EXPECT_GT(col("PT.WFL.rotv")[push + 900], 0.9 * v[push + 900] / r);
}

// The configuration reader of the full model in a program run: a battery-electric model needs no
// engine key; an unknown clutch kind and nine motors are refused with their messages.
TEST(XWDConfig, ReaderInTheProgram)
{
    struct Case {
        const char *name;
        std::function<std::string(std::string)> edit;
        const char *message; // null: the run succeeds
    };
    auto without = [](std::string keys, const char *first, const char *next) {
        const size_t a = keys.find(first), b = keys.find(next);
        return a != std::string::npos && b != std::string::npos ? keys.erase(a, b - a) : keys;
    };
    const Case cases[] = {
        {"bev",
         [&](std::string k) {
             k = without(k, "PowerTrain.Engine.TrqFull", "PowerTrain.nMotor");
             return "PowerTrain.PTKind = BEV\nPowerTrain.Control.Kind = BEV 1\n" +
                    without(k, "PowerTrain.PTKind", "PowerTrain.nMotor");
         },
         nullptr},
        {"clutch", [](std::string k) { return k.replace(k.find("ClKind = Friction"), 17, "ClKind = Dry"); },
         "ERROR\t\tPowerTrainXWD DVA: PowerTrain.Clutch.ClKind = Dry is not a valid Clutch kind. Following kinds are "
         "supported: Closed, Open, Friction, Converter"},
        {"motors", [](std::string k) { return k.replace(k.find("nMotor = 1"), 10, "nMotor = 9"); },
         "Count 'PowerTrain.nMotor' must be a whole number from 0 to 8, not '9'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = project(std::string("xwdcfg_") + c.name, "DVAKeys", false, "DVADrive", c.edit);
        apptest::AppProcess app(p, {"DVADrive"}, {}, VELMOTRA_APP_XWD);
        const int rc = app.wait(120000);
        const std::string log = app.output() + apptest::sessionLog(p);
        if (c.message == nullptr) {
            EXPECT_EQ(rc, 0) << log;
            EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        } else {
            EXPECT_EQ(rc, 1) << log;
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
        }
    }
}
