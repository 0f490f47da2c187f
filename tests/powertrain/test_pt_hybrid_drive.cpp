// test_pt_hybrid_drive.cpp — the electric and hybrid powertrains through the real program: the
// example's Compact with its powertrain replaced by a battery-electric drive (one motor on the
// centre differential, two on the front and rear differentials, wheel motors), a power-split, a
// serial, an axle-split and a parallel hybrid (the Compact's engine kept), each driven by a test
// run of tests/data/hybrid; and the data sets the kinds refuse.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr double kRpm = 0.104719755;
constexpr double kRegBrake = 1, kRegDrag = 2, kElecDrive = 4, kBoost = 7, kEngDrive = 8, kEngStart = 9, kEngStop = 11;

fs::path dataDir()
{
    return fs::path(VQ_TEST_DATA_DIR) / "hybrid";
}

// The Compact's keys without its powertrain (but its engine, when asked for), then the keys of the
// file, edited by the caller.
std::string carKeys(const std::string &keysFile, bool keepEngine, const std::function<std::string(std::string)> &edit)
{
    std::string keys = apptest::slurpFile(dataDir() / keysFile);
    return apptest::compactWithoutPowerTrain(keepEngine) + (edit ? edit(keys) : keys);
}

// A copy of the example with the car "Car" of these keys and the test run from tests/data/hybrid.
fs::path project(const std::string &tag, const std::string &keysFile, bool keepEngine, const std::string &testRun,
                 const std::function<std::string(std::string)> &edit = {})
{
    const fs::path p = apptest::copyExample(tag);
    apptest::writeFile(p / "Data/Vehicle/Car", carKeys(keysFile, keepEngine, edit));
    fs::copy_file(dataDir() / testRun, p / "Data/TestRun" / testRun);
    return p;
}

// One run per fixture and test process, with its result columns; the fixture is its own tag, since
// two fixtures of as many quantities must not share a run.
template <class Fixture, size_t N> class Drive : public testing::Test {
protected:
    static void start(const std::string &tag, const char *keys, bool engine, const char *testRun,
                      const char *const (&quantities)[N])
    {
        if (!run_.started())
            run_.run(project(tag, keys, engine, testRun), testRun, 120000, quantities);
    }
    static const std::vector<double> &col(const char *q) { return run_.columns.at(q); }
    static size_t size() { return col("Time").size(); }
    // The first sample from `from` on for which the condition holds, or the end.
    template <class F> static size_t first(F cond, size_t from = 0)
    {
        for (size_t k = from; k < size(); k++)
            if (cond(k))
                return k;
        return size();
    }
    static inline apptest::ProgramRun run_;
};

// A run the start refuses: the exit code and the log.
struct Refused {
    int exitCode;
    std::string log;
};

Refused refusedRun(const std::string &tag, const char *keys, bool engine, const char *testRun,
                   const std::function<std::string(std::string)> &edit)
{
    const fs::path p = project(tag, keys, engine, testRun, edit);
    apptest::AppProcess app(p, {testRun});
    const int rc = app.wait(120000);
    return {rc, app.output() + apptest::sessionLog(p)};
}

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// ---- battery-electric ------------------------------------------------------------------------

const char *const kBEV[] = {"Time",          "DM.ManNo",
                            "VC.Gas",        "VC.Brake",
                            "Vhcl.v",        "PT.Control.StrategyMode",
                            "PT.Motor.Trq",  "PT.WFL.Trq_BrakeReg",
                            "PT.BCU.SOC_HV", "Vhcl.OperationState"};

class BEVDrive : public Drive<BEVDrive, std::size(kBEV)> {
protected:
    void SetUp() override
    {
        start("bev", "BEVKeys", false, "BEVDrive", kBEV);
        ASSERT_TRUE(run_.ok(kBEV, 700));
    }
};

} // namespace

// One motor on the centre differential, no motor gearbox: the pedal's torque (Linear, -20 .. 300
// Nm), regenerative drag with the pedal released, regenerative braking taken by the brake's
// control unit; no other strategy mode than 1, 2 and 4.
TEST_F(BEVDrive, AcceleratesUnderThePedalAndRecuperatesWhileBraking)
{
    const auto &man = col("DM.ManNo"), &v = col("Vhcl.v"), &mode = col("PT.Control.StrategyMode"),
               &trq = col("PT.Motor.Trq"), &reg = col("PT.WFL.Trq_BrakeReg"), &soc = col("PT.BCU.SOC_HV"),
               &t = col("Time");
    for (size_t k = 0; k < size(); k++) {
        ASSERT_EQ(col("Vhcl.OperationState")[k], 4) << t[k];
        ASSERT_TRUE(mode[k] == kRegBrake || mode[k] == kRegDrag || mode[k] == kElecDrive) << t[k] << ": " << mode[k];
    }
    const size_t roll = first([&](size_t k) { return man[k] == 1; });
    ASSERT_LT(roll, size());
    EXPECT_NEAR(trq[roll - 1], 0.5 * 320 - 20, 2);
    EXPECT_GT(v[roll - 1], 8);
    EXPECT_EQ(mode[roll + 20], kRegDrag);
    EXPECT_LT(trq[roll + 20], 0);

    const size_t braking = first([&](size_t k) { return man[k] == 2 && mode[k] == kRegBrake; });
    ASSERT_LT(braking, size());
    size_t regen = 0;
    for (size_t k = braking; k < size() && v[k] > 1; k++) {
        EXPECT_LT(trq[k], 0) << t[k];
        regen += reg[k] > 10;
    }
    EXPECT_GT(regen, 100u);
    EXPECT_GT(soc[first([&](size_t k) { return v[k] < 1 && k > braking; })], soc[braking]);
    EXPECT_LT(v.back(), 0.1);
}

namespace {

const char *const kBEV2[] = {"Time", "Vhcl.v", "PT.Motor.Trq", "PT.Motor1.Trq"};

class TwoMotorBEV : public Drive<TwoMotorBEV, std::size(kBEV2)> {
protected:
    void SetUp() override
    {
        start("bev2", "BEV2Keys", false, "BEV2Drive", kBEV2);
        ASSERT_TRUE(run_.ok(kBEV2, 150));
    }
};

} // namespace

// Motors on the front and the rear differential with "TrqRatio_f" 0.3: 30 % of the demand to the
// front motor.
TEST_F(TwoMotorBEV, SplitsTheTorqueByTheFrontShare)
{
    size_t checked = 0;
    for (size_t k = 0; k < size(); k++) {
        const double front = col("PT.Motor.Trq")[k], rear = col("PT.Motor1.Trq")[k];
        if (front + rear < 50)
            continue;
        EXPECT_NEAR(front / (front + rear), 0.3, 0.01) << col("Time")[k];
        checked++;
    }
    EXPECT_GT(checked, 100u);
    EXPECT_GT(col("Vhcl.v").back(), 3);
}

// Nine motors asked for: four are built, each with its gearbox.
TEST(WheelMotorBEV, NineMotorsGiveFourMotorGearboxes)
{
    const fs::path p = project("bev4", "BEV4Keys", false, "BEV2Drive");
    apptest::AppProcess app(p, {"-dstore", "BEV2Drive"});
    ASSERT_EQ(app.wait(120000), 0) << app.output() << apptest::sessionLog(p);
    const std::vector<fs::path> ergs = apptest::resultFiles(p, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    std::vector<std::string> gearboxes;
    for (const apptest::ErgQuantity &q : apptest::ergLayout(ergs[0]))
        if (q.name.rfind("PT.GearBoxM", 0) == 0)
            gearboxes.push_back(q.name);
    EXPECT_EQ(gearboxes, (std::vector<std::string>{"PT.GearBoxM.GearNo", "PT.GearBoxM1.GearNo", "PT.GearBoxM2.GearNo",
                                                   "PT.GearBoxM3.GearNo"}));
    for (const char *motor : {"PT.Motor.Trq", "PT.Motor1.Trq"})
        EXPECT_NEAR(apptest::ergColumn(ergs[0], motor).back(), 0.25 * (0.5 * 170 - 10), 0.5) << motor;
}

// A manual motor gearbox: the start fails with the kind's message, the Dummy powertrain in its place.
TEST(RefusedPowertrains, ManualMotorGearBoxAndParallelP1WithManualGearBox)
{
    const Refused bev = refusedRun("bevman", "BEVKeys", false, "BEVDrive", [](std::string keys) {
        return replaced(keys, "PowerTrain.GearBoxM.Kind = NoGearBox 1",
                        "PowerTrain.GearBoxM.Kind = Manual 1\nPowerTrain.GearBoxM.iForwardGears:\n\t3.0\n\t2.0");
    });
    EXPECT_EQ(bev.exitCode, 1);
    EXPECT_NE(bev.log.find("ERROR\t\tBEV: manual gearbox not supported"), std::string::npos) << bev.log;
    EXPECT_EQ(bev.log.find("SIMULATE"), std::string::npos) << bev.log;

    const Refused p1 = refusedRun("p1man", "ParallelKeys", true, "ParallelDrive", [](std::string keys) {
        keys = replaced(keys, "PowerTrain.Parallel_P2 = 1", "PowerTrain.Parallel_P2 = 0");
        keys = replaced(keys, "PowerTrain.MotorISG.Pwr_max = 4",
                        "PowerTrain.MotorISG.Kind = Mapping 1\nPowerTrain.MotorISG.VoltageLevel = HV1");
        keys = replaced(keys, "PowerTrain.Clutch.Kind = Manual 0", "PowerTrain.Clutch.Kind = Closed 1");
        keys = replaced(keys, "PowerTrain.GearBox.Kind = Auto_Conv 1", "PowerTrain.GearBox.Kind = Manual 1");
        keys = replaced(keys, "PowerTrain.TCU.Kind = Auto_Conv 1", "PowerTrain.TCU.Kind = null 1");
        return replaced(keys, "PowerTrain.Control.Kind = Parallel_P2 1", "PowerTrain.Control.Kind = Parallel_P1 1");
    });
    EXPECT_EQ(p1.exitCode, 1);
    EXPECT_NE(p1.log.find("ERROR\t\tPowerTrain.Control Parallel_P1: supports only an automatic gearbox with converter "
                          "or friction clutch inside"),
              std::string::npos)
        << p1.log;
    EXPECT_EQ(p1.log.find("SIMULATE"), std::string::npos) << p1.log;
}

namespace {

// ---- power split -----------------------------------------------------------------------------

const char *const kSplit[] = {
    "Time",           "DM.ManNo",         "VC.SelectorCtrl",         "Vhcl.OperationState", "PT.Control.StrategyMode",
    "PT.Engine.rotv", "PT.MotorISG.rotv", "PT.DL.DriveSrc.0.rotv_in"};

class PowerSplitDrive : public Drive<PowerSplitDrive, std::size(kSplit)> {
protected:
    void SetUp() override
    {
        start("split", "PowerSplitKeys", true, "PowerSplitDrive", kSplit);
        ASSERT_TRUE(run_.ok(kSplit, 11000));
    }
};

} // namespace

// The drive begins electrically (mode 4 from the start, the engine at rest); with the
// starter-generator's speed target written to 0 the carrier, and the engine on it, follows ring and
// sun, (2.6 ring + sun) / 3.6: the ring's 26 rad/s turn the engine at 18.78 rad/s; full pedal
// starts the engine; backing up stays electric.
TEST_F(PowerSplitDrive, StartsElectricallyCouplesTheShaftsAndBacksUpElectrically)
{
    const auto &engine = col("PT.Engine.rotv"), &sun = col("PT.MotorISG.rotv"), &ring = col("PT.DL.DriveSrc.0.rotv_in"),
               &mode = col("PT.Control.StrategyMode"), &man = col("DM.ManNo"), &t = col("Time");
    EXPECT_EQ(col("Vhcl.OperationState")[0], 4);
    EXPECT_EQ(mode[0], kElecDrive);
    EXPECT_LT(std::fabs(engine[0]), 0.1);
    // The engine reads the carrier's speed of the cycle before.
    for (size_t k = 1; k < size() && man[k] == 0; k++)
        ASSERT_NEAR(engine[k], (2.6 * ring[k - 1] + sun[k - 1]) / 3.6, 0.02) << t[k];

    const size_t at26 = first([&](size_t k) { return ring[k] >= 26; });
    ASSERT_LT(at26, size());
    ASSERT_EQ(man[at26], 0);
    EXPECT_LT(std::fabs(sun[at26]), 1);
    EXPECT_NEAR(engine[at26], 18.78, 0.3);

    // Full pedal starts the engine; backing up never drives on the engine.
    EXPECT_LT(first([&](size_t k) { return mode[k] == kEngDrive && engine[k] > 800 * kRpm; }), size());
    const size_t reverse = first([&](size_t k) { return col("VC.SelectorCtrl")[k] == -1; });
    ASSERT_LT(reverse, size());
    for (size_t k = reverse; k < size(); k++)
        ASSERT_NE(mode[k], kEngDrive) << t[k];
    EXPECT_LT(ring.back(), -20);
}

namespace {

const char *const kSplitLight[] = {"Time",           "Vhcl.v",          "PT.Control.StrategyMode",
                                   "PT.Engine.rotv", "PT.MotorISG.Trq", "PT.Motor.Trq"};

class PowerSplitLight : public Drive<PowerSplitLight, std::size(kSplitLight)> {
protected:
    void SetUp() override
    {
        start("splitlight", "PowerSplitKeys", true, "PowerSplitLight", kSplitLight);
        ASSERT_TRUE(run_.ok(kSplitLight, 29000));
    }
};

} // namespace

// Driving electrically under a light pedal from rest to 40 km/h, coasting and driving on, the
// engine stays at rest: the sun turns freely against the ring (the starter-generator gives no
// torque) and motor 0 drives. Held by the starter-generator's speed loop, the engine swung
// between -4 and +4 rad/s from 4 km/h on, the starter-generator at its full 150 Nm.
TEST_F(PowerSplitLight, HoldsTheEngineAtRestInElectricDriving)
{
    const auto &mode = col("PT.Control.StrategyMode"), &engine = col("PT.Engine.rotv"), &isg = col("PT.MotorISG.Trq"),
               &t = col("Time");
    for (size_t k = 0; k < size(); k++) {
        ASSERT_TRUE(mode[k] == kElecDrive || mode[k] == kRegDrag) << t[k] << ": " << mode[k];
        ASSERT_LT(std::fabs(engine[k]), 5 * kRpm) << t[k];
        ASSERT_LT(std::fabs(isg[k]), 1) << t[k];
    }
    EXPECT_GT(*std::max_element(col("Vhcl.v").begin(), col("Vhcl.v").end()), 40 / 3.6);
    EXPECT_GT(col("PT.Motor.Trq")[size() / 2], 20);
}

namespace {

// ---- serial ----------------------------------------------------------------------------------

const char *const kSerial[] = {"Time",
                               "DM.ManNo",
                               "Vhcl.v",
                               "PT.Control.StrategyMode",
                               "PT.Engine.rotv",
                               "PT.MotorISG.PwrElec",
                               "PT.Control.ISG.rotv_trg",
                               "PT.Motor.PwrElec",
                               "PT.PwrSupply.HV1.Pwr",
                               "PT.BattHV.Pwr_max"};

class SerialDrive : public Drive<SerialDrive, std::size(kSerial)> {
protected:
    void SetUp() override
    {
        start("serial", "SerialKeys", true, "SerialDrive", kSerial);
        ASSERT_TRUE(run_.ok(kSerial, 7000));
    }
};

} // namespace

// The data set names a clutch kind that does not exist: the serial drive opens the clutch whatever
// the file says, so the run goes. It pulls away electrically; with full pedal the motor draws
// enough for the engine to be started, which then holds the operating speed the strategy sets
// through the starter-generator (on the engine's full load, in boost or engine drive), and
// generates. While the starter-generator spins the engine up to that speed, the motor gets what
// the battery has left: the battery never gives more than its largest power.
TEST_F(SerialDrive, StartsTheEngineUnderHighDemandAndRunsItOnItsOperatingLine)
{
    const auto &mode = col("PT.Control.StrategyMode"), &engine = col("PT.Engine.rotv"), &t = col("Time"),
               &target = col("PT.Control.ISG.rotv_trg"), &gen = col("PT.MotorISG.PwrElec");
    const size_t demand = first([&](size_t k) { return col("DM.ManNo")[k] == 1; });
    ASSERT_LT(demand, size());
    for (size_t k = 0; k < demand; k++) {
        ASSERT_EQ(mode[k], kElecDrive) << t[k];
        ASSERT_LT(engine[k], 1) << t[k];
    }
    const size_t crank = first([&](size_t k) { return mode[k] == kEngStart; }, demand);
    ASSERT_LT(crank, size());
    const size_t drive = first([&](size_t k) { return mode[k] == kEngDrive; }, crank);
    ASSERT_LT(drive + 500, size());
    size_t steady = 0;
    for (size_t k = drive + 500; k < size(); k++) {
        if (mode[k] != kEngDrive && mode[k] != kBoost)
            continue;
        EXPECT_GE(target[k], 104.719755 - 1e-3) << t[k];
        EXPECT_NEAR(engine[k], target[k], 0.03 * target[k]) << t[k];
        EXPECT_LT(gen[k], -1000) << t[k];
        steady++;
    }
    EXPECT_GT(steady, 500u);

    const auto &battery = col("PT.PwrSupply.HV1.Pwr"), &batteryMax = col("PT.BattHV.Pwr_max");
    double spinUp = 0;
    for (size_t k = crank; k < drive + 500; k++)
        spinUp = std::max(spinUp, col("PT.MotorISG.PwrElec")[k]);
    EXPECT_GT(spinUp, 40000); // the starter-generator draws much of the battery's 100 kW
    for (size_t k = 0; k < size(); k++)
        ASSERT_LT(battery[k], 1.02 * batteryMax[k]) << t[k];
}

namespace {

// ---- axle split ------------------------------------------------------------------------------

const char *const kAxle[] = {
    "Time", "Vhcl.v", "PT.Motor1.rotv", "PT.Motor1.Trq", "PT.TCU.GB_M1.Clutch.Pos", "PT.GearBoxM1.Clutch.rotv_out"};

class AxleSplitDrive : public Drive<AxleSplitDrive, std::size(kAxle)> {
protected:
    void SetUp() override
    {
        start("axle", "AxleSplitKeys", true, "AxleSplitDrive", kAxle);
        ASSERT_TRUE(run_.ok(kAxle, 7000));
    }
};

} // namespace

// The rear motor turns at most 3000 rpm: as soon as it passes 95 % of that, its clutch opens at
// 50 per second, within 0.02 s, and the motor is brought to rest within a second while the car
// speeds on, and stays there without torque (held at zero by its speed loop, it swung by ±26
// rad/s at ±27 Nm).
TEST_F(AxleSplitDrive, OpensAnOverspeedingMotorsClutchWithinTwentyMilliseconds)
{
    const auto &motor = col("PT.Motor1.rotv"), &clutch = col("PT.TCU.GB_M1.Clutch.Pos"), &t = col("Time");
    const double limit = 0.95 * 3000 * kRpm;
    const size_t over = first([&](size_t k) { return std::fabs(motor[k]) > limit; });
    ASSERT_LT(over + 1000, size());
    ASSERT_GT(over, 500u);
    for (size_t k = 200; k < over; k++)
        ASSERT_LT(clutch[k], 0.01) << t[k];
    const size_t open = first([&](size_t k) { return clutch[k] >= 1; }, over);
    ASSERT_LT(open, size());
    // The control unit sees the crossing up to three cycles after the motor's own speed passed
    // (by 0.02 rad/s in its first cycle on the Compact's springs).
    EXPECT_LE(t[open] - t[over], 0.02 + 0.0035);
    EXPECT_GE(t[open] - t[over], 0.02 - 0.0015);
    EXPECT_LT(std::fabs(motor[over + 1000]), 0.5 * limit);
    EXPECT_GT(col("PT.GearBoxM1.Clutch.rotv_out")[over + 1000], limit);
    size_t atRest = 0;
    for (size_t k = open + 1200; k < size() && clutch[k] >= 1; k++) {
        ASSERT_LT(std::fabs(motor[k]), 2) << t[k];
        ASSERT_LT(std::fabs(col("PT.Motor1.Trq")[k]), 0.5) << t[k];
        atRest++;
    }
    EXPECT_GT(atRest, 2000u);
}

namespace {

// ---- parallel P2 -----------------------------------------------------------------------------

const char *const kParallel[] = {"Time",
                                 "DM.ManNo",
                                 "Vhcl.v",
                                 "PT.Control.StrategyMode",
                                 "PT.Control.StrategyMode_trg",
                                 "PT.Engine.rotv",
                                 "PT.Motor.Trq",
                                 "PT.Control.Clutch.Pos"};

class ParallelDrive : public Drive<ParallelDrive, std::size(kParallel)> {
protected:
    void SetUp() override
    {
        start("parallel", "ParallelKeys", true, "ParallelDrive", kParallel);
        ASSERT_TRUE(run_.ok(kParallel, 11000));
    }
};

} // namespace

// Standing with the brake held, the engine stops; a light pedal then drives electrically with the
// engine off; after a stop, full pedal (more than the motor gives) asks for the engine, which is
// started 0.2 s later by the starter-generator with the clutch to the motor open while the motor
// drives.
TEST_F(ParallelDrive, DrivesElectricallyAtRestOrStartsTheEngineWithTheClutchOpen)
{
    const auto &mode = col("PT.Control.StrategyMode"), &req = col("PT.Control.StrategyMode_trg"),
               &engine = col("PT.Engine.rotv"), &man = col("DM.ManNo"), &t = col("Time"),
               &k0 = col("PT.Control.Clutch.Pos"), &motor = col("PT.Motor.Trq");
    const size_t stopped = first([&](size_t k) { return mode[k] == 0; });
    ASSERT_LT(stopped, size());
    EXPECT_EQ(man[stopped], 0);
    EXPECT_LT(first([&](size_t k) { return mode[k] == kEngStop; }), stopped);

    const size_t electric = first([&](size_t k) { return man[k] == 1; });
    ASSERT_LT(electric + 500, size());
    const size_t stop = first([&](size_t k) { return man[k] == 2; });
    for (size_t k = electric + 10; k < stop; k++) {
        ASSERT_EQ(mode[k], kElecDrive) << t[k];
        ASSERT_LT(engine[k], 1) << t[k];
    }
    EXPECT_GT(motor[electric + 500], 10);
    EXPECT_GT(col("Vhcl.v")[electric + 2000], 1);

    const size_t demand = first([&](size_t k) { return man[k] == 3; });
    ASSERT_LT(demand, size());
    EXPECT_EQ(mode[demand], 0);
    const size_t asked = first([&](size_t k) { return req[k] >= 5 && req[k] <= 8; }, demand);
    const size_t crank = first([&](size_t k) { return mode[k] == kEngStart; }, demand);
    ASSERT_LT(crank, size());
    EXPECT_NEAR(t[crank] - t[asked], 0.2, 0.0025);
    for (size_t k = crank; k < size() && mode[k] == kEngStart; k++) {
        ASSERT_EQ(k0[k], 1) << t[k];
        ASSERT_GT(motor[k], 50) << t[k];
    }
    EXPECT_LT(first([&](size_t k) { return mode[k] == kEngDrive; }, crank), size());
    EXPECT_GT(engine.back(), 800 * kRpm);
}
