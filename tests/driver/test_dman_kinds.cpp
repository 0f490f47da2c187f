// test_dman_kinds.cpp — the maneuver kinds that need no driver model: pedal and gear profiles of
// "Manual", the steering step and the sine, and the speed controller "VelControl" holding a speed
// and shifting up on the test powertrain; words of their texts that are no numbers.
#include "dm_fixture.h"

#include <cmath>
#include <map>

namespace {

using dmtest::DMRun;

constexpr double kDeg = 0.017453292;

class Kinds : public DMRun {
protected:
    // Starts a run whose maneuver 1 has these keys after a short maneuver 0 with `before`.
    void run(const std::string &keys, const std::string &before = "", bool withOperator = false)
    {
        std::string tr = std::string(withOperator ? "" : "DrivMan.Init.OperatorActive = 0\n") + "DrivMan.nDMan = 2\n";
        std::map<std::string, std::string> first = {{"LatDyn", "Step 0"}, {"LongDyn", "Manual"}, {"TimeLimit", "0.01"}};
        std::string line;
        for (char c : before + "\n") {
            if (c == '\n') {
                size_t eq = line.find(" = ");
                if (eq != std::string::npos)
                    first[line.substr(0, eq)] = line.substr(eq + 3);
                line.clear();
            } else {
                line += c;
            }
        }
        for (const auto &[k, v] : first)
            tr += "DrivMan.0." + k + " = " + v + "\n";
        for (char c : keys + "\n") {
            if (c == '\n') {
                if (!line.empty())
                    tr += "DrivMan.1." + line + "\n";
                line.clear();
            } else {
                line += c;
            }
        }
        ASSERT_EQ(start(tr), 0) << errors();
        startSim();
        while (DrivMan.ManNo != 1)
            cycle();
    }
    // Cycles to the maneuver time t (of maneuver 1).
    void to(double t)
    {
        while (drivMan.Man[1].ManTime < t - 1e-9)
            cycle();
    }
};

TEST_F(Kinds, ManualGearProfileOnAManualGearbox)
{
    run("LatDyn = Step 0\nLongDyn = Manual\nGear = 3 0 1\nGas = 0.6 0.2 0.4\nBrake = 0.2 0 0 offset",
        "Gear = 1\nBrake = 0.1");
    std::map<double, int> gears = {{0.1, 1}, {0.3, 0}, {0.7, 0}, {0.8, 0}, {0.85, 1}, {0.95, 2}, {1.0, 3}};
    for (auto [t, g] : gears) {
        to(t);
        EXPECT_EQ(DrivMan.GearNo, g) << t;
        EXPECT_EQ(DrivMan.Shifting, t < 1.0) << t;
        if (std::fabs(t - 0.3) < 1e-9) {
            EXPECT_NEAR(DrivMan.Gas, 0.15, 1e-9);
            EXPECT_NEAR(DrivMan.Brake, 0.3, 1e-9);
        }
    }
}

TEST_F(Kinds, ProfilesFollowTheGearboxKind)
{
    Vehicle.Cfg.GBKind = 2; // automatic with manual mode
    run("LatDyn = Step 0\nLongDyn = Manual\nGear = 4 0.5 0.5\nClutch = 1", "Gear = 1");
    to(0.4);
    EXPECT_EQ(DrivMan.SelectorCtrl, 1);
    EXPECT_EQ(DrivMan.Clutch, 0); // no clutch pedal on this gearbox
    to(0.75);
    EXPECT_EQ(DrivMan.SelectorCtrl, 2); // the manual mode, gears ramping up from the current one
    EXPECT_EQ(DrivMan.GearNo, 2);
    to(1.0);
    EXPECT_EQ(DrivMan.GearNo, 4);
}

TEST_F(Kinds, SteeringStepAndSine)
{
    run("LatDyn = Step 10 1 0 abs 0\nLongDyn = Manual");
    to(0.999);
    EXPECT_EQ(DrivMan.Steer.Ang, 0);
    to(1.0);
    EXPECT_NEAR(DrivMan.Steer.Ang, 10 * kDeg, 1e-12); // one cycle: no ramp
    DrivMan_Delete();
    InfoDelete(SimCore.TestRun);
    SimCore.TestRun = InfoNew();
    run("LatDyn = Step 10 1 0.5 offset 1\nLongDyn = Manual", "LatDyn = Step 0.1 0 0 abs 0");
    double s0 = 0.1 * kDeg;
    to(1.0);
    EXPECT_NEAR(DrivMan.Steer.AngVel, 0, 1e-9);
    to(1.25);
    EXPECT_NEAR(DrivMan.Steer.Ang, s0 + 5 * kDeg, 1e-9);
    to(1.5);
    EXPECT_NEAR(DrivMan.Steer.Ang, s0 + 10 * kDeg, 1e-9);
    EXPECT_NEAR(DrivMan.Steer.AngVel, 0, 1e-9);

    // A smooth sine of 1.5 periods: build-up to T/4, main phase to 5T/4, fade to 0 at 1.5 T.
    DrivMan_Delete();
    InfoDelete(SimCore.TestRun);
    SimCore.TestRun = InfoNew();
    run("LatDyn = Sinus 10 time 2 0 1.5 abs 1\nLongDyn = Manual");
    struct Point {
        double t, value;
    } points[] = {{0.25, 5}, {0.5, 10}, {1.5, -10}, {2.5, 10}, {2.75, 5}, {3.0, 0}, {3.5, 0}};
    for (const Point &p : points) {
        to(p.t);
        EXPECT_NEAR(DrivMan.Steer.Ang, p.value * kDeg, 2e-4) << p.t;
    }
    EXPECT_EQ(drivMan.SinusFreq, 0);
}

TEST_F(Kinds, VelControlHoldsItsSpeedAndShiftsUp)
{
    run("LatDyn = Step 0\nLongDyn = VelControl 100 ", "", true);
    int highestGear = 0;
    double vMin = 1e9, vMax = 0;
    for (int i = 0; i < 60000; i++) {
        cycle();
        highestGear = std::max(highestGear, VehicleControl.GearNo);
        if (i >= 50000) {
            vMin = std::min(vMin, Vehicle.v);
            vMax = std::max(vMax, Vehicle.v);
        }
    }
    EXPECT_GE(highestGear, 4);
    EXPECT_NEAR(vMin * 3.6, 100, 1.5);
    EXPECT_NEAR(vMax * 3.6, 100, 1.5);
    EXPECT_NEAR(drivMan.vTrgt, 100 / 3.6, 1e-9);
    // A new target from outside restarts the control towards it.
    drivMan.vTrgt = 80 / 3.6;
    for (int i = 0; i < 40000; i++)
        cycle();
    EXPECT_NEAR(Vehicle.v * 3.6, 80, 1.5);
}

// A car rolling into the speed controller without a start gear starts in the highest gear whose
// engine speed lies between the controller's shift speeds, the engine turning with it; the test
// vehicle's gears at 123 rpm per m/s and unit ratio give 30 km/h 1951 rpm in 2nd, 1386 in 3rd.
TEST_F(Kinds, VelControlRollingInWithoutAGearStartsInTheGearThatFits)
{
    struct Case {
        double kmh;
        const char *keys; // more keys of the test run
        int gear;         // the start gear, 0 none (the start step takes gear 1)
    } cases[] = {
        {30, "", 2},
        {100, "", 5},                                            // 4th and 5th both fit: the higher
        {200, "", 5},                                            // faster than every band: the top gear
        {14, "", 0},                                             // below the start-off speed
        {30, "DrivMan.0.StartOffVel = 10\n", 0},                 // 36 km/h
        {30, "Driver.DecShift.nEngine.Limits = 2500 4500\n", 1}, // the controller's own shift speeds
        {30, "DrivMan.Init.GearNo = 3\n", 3},                    // a given gear stays
        {30, "DrivMan.0.LongDyn = VelControl -30\n", 0},         // backwards
        {30, "DrivMan.0.LongDyn = Manual\n", 0},                 // no speed controller
    };
    const double radius = Vehicle.Cfg.WhlRadius, iDiff = Vehicle.Cfg.iDiff;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.kmh) + " km/h " + c.keys);
        DrivMan_Delete();
        VehicleControl_Delete();
        const std::string v = std::to_string(c.kmh);
        std::string tr = std::string("DrivMan.Init.OperatorActive = 0\nDrivMan.Init.Velocity = ") + v +
                         "\nDrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\n" + c.keys;
        if (tr.find("LongDyn") == std::string::npos)
            tr += "DrivMan.0.LongDyn = VelControl " + v + "\n";
        ASSERT_EQ(start(tr), 0) << errors();
        EXPECT_EQ(DrivMan.Init.GearNo, c.gear);
        if (c.gear > 0) {
            EXPECT_NEAR(Vehicle.Cfg.rotv0_Engine, c.kmh / 3.6 / radius * iDiff * Vehicle.Cfg.iFGear[c.gear], 1e-6);
        }
    }
}

TEST_F(Kinds, VelControlWithEndFlagEndsAfterTheKeepTime)
{
    run("LatDyn = Step 0\nLongDyn = VelControl 30 0 1 1 ", "", true);
    double reached = -1;
    int rc = 0;
    for (int i = 0; i < 60000 && rc == 0; i++) {
        rc = cycle();
        if (reached < 0 && drivMan.Man[1].VelCtrl.Reached)
            reached = SimCore.Time;
    }
    ASSERT_GT(reached, 0);
    EXPECT_EQ(rc, 1); // the last maneuver ended: the list is over
    EXPECT_NEAR(SimCore.Time - reached, 1.0, 0.003);
    EXPECT_GT(Vehicle.v * 3.6, 29.0);
}

// A word at a number's place that is no number (NaN included) fails the start, naming the word, the
// key and the file; before, it silently read as its default (a speed of 0, a step of 0).
TEST_F(DMRun, WordsThatAreNoNumbersFailTheStart)
{
    const struct {
        std::string keys, key, word;
    } cases[] = {
        {"LongDyn = VelControl nan\nLatDyn = Step 0\n", "DrivMan.0.LongDyn", "nan"},
        {"LongDyn = VelControl 30 abc\nLatDyn = Step 0\n", "DrivMan.0.LongDyn", "abc"},
        {"LongDyn = Manual\nLatDyn = Step ten 1 0.5\n", "DrivMan.0.LatDyn", "ten"},
        {"LongDyn = Manual\nLatDyn = Sinus 5 time inf 0 1\n", "DrivMan.0.LatDyn", "inf"},
        {"LongDyn = Manual\nLatDyn = Step 0\nRider = x 1 nan\n", "DrivMan.0.Rider", "nan"},
        {"LongDyn = Manual\nLatDyn = Step 0\nGas = 0.5 one 1\n", "DrivMan.0.Gas", "one"},
        {"LongDyn = Stop -NaN\nLatDyn = Step 0\n", "DrivMan.0.LongDyn", "-NaN"},
        {"LongDyn = Manual\nLatDyn = SteerControl 0.1 nan\n", "DrivMan.0.LatDyn", "nan"},
    };
    for (const auto &c : cases) {
        std::string keys;
        for (size_t b = 0, e; b < c.keys.size(); b = e + 1) {
            e = c.keys.find('\n', b);
            keys += "DrivMan.0." + c.keys.substr(b, e - b) + "\n";
        }
        log.clear();
        EXPECT_LT(start("DrivMan.nDMan = 1\n" + keys), 0) << c.keys;
        EXPECT_TRUE(log.has("Man 0: key '" + c.key + "' holds a word that is not a number: '" + c.word + "', file",
                            LogKind_Err))
            << c.keys << errors();
    }
    // A word too long for a line is cut behind the key and the reason, and its length told.
    log.clear();
    const std::string digits(100000, '9');
    EXPECT_LT(start("DrivMan.nDMan = 1\nDrivMan.0.LongDyn = Manual\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.Gear = " +
                    digits + "\n"),
              0);
    EXPECT_TRUE(log.has("Man 0: key 'DrivMan.0.Gear' holds a word that is not a number: '" + digits.substr(0, 64) +
                            "'... (100000 characters), file",
                        LogKind_Err))
        << errors().substr(0, 400);
    // Words in their places stay as they were: units, "abs" and "offset".
    log.clear();
    EXPECT_EQ(
        start("DrivMan.nDMan = 1\nDrivMan.0.LongDyn = Manual\nDrivMan.0.LatDyn = Sinus 5 freq 0.5 0 2 offset 0 0\n"), 0)
        << errors();
}

// Words behind those a lateral or longitudinal kind reads fail the start, naming the key, the kind
// and the first word dropped; before, "Step 0 1 2 3 4 5 6" ran as a step of its first five and
// "Stop 1 2 3 4" as a stop.
TEST_F(DMRun, WordsBehindTheKindsOwnFailTheStart)
{
    const struct {
        std::string key, value, kind;
        size_t words, reads;
        std::string first;
    } cases[] = {
        {"LatDyn", "Driver 0 1", "Driver", 3, 2, "1"},
        {"LatDyn", "AccTarget 1 2 0 extra", "AccTarget", 5, 4, "extra"},
        {"LatDyn", "Step 0 1 2 abs 0 1 2 3 4 5", "Step", 11, 6, "1"},
        {"LatDyn", "Sinus 5 freq 0.5 0 2 offset 0 0 0 9", "Sinus", 11, 10, "9"},
        {"LatDyn", "SinusSweep 1 2 freq 1 2 0 3 abs lin 0 x", "SinusSweep", 12, 11, "x"},
        {"LatDyn", "SteerControl 0 1.5 2", "SteerControl", 4, 3, "2"},
        // The driver's speed follows its pair of shift flags, or the kind word alone.
        {"LongDyn", "Driver 1 0 50 9", "Driver", 5, 4, "9"},
        {"LongDyn", "Driver 50.5 x", "Driver", 3, 2, "x"},
        {"LongDyn", "VelTarget 72 1 1 5", "VelTarget", 5, 4, "5"},
        {"LongDyn", "AccTarget 1 2 0 extra", "AccTarget", 5, 4, "extra"},
        {"LongDyn", "VelExtInput 1 1 0 2", "VelExtInput", 5, 4, "2"},
        {"LongDyn", "Stop 1 2 3 4", "Stop", 5, 3, "3"},
        {"LongDyn", "Backward 1 5 x", "Backward", 4, 3, "x"},
        {"LongDyn", "Manual 1", "Manual", 2, 1, "1"},
        {"LongDyn", "VelControl 60 0 1 0 1 0 5 6", "VelControl", 9, 8, "6"},
    };
    for (const auto &c : cases) {
        log.clear();
        const std::string other = c.key == "LatDyn" ? "DrivMan.0.LongDyn = Manual\n" : "DrivMan.0.LatDyn = Step 0\n";
        EXPECT_LT(start("DrivMan.nDMan = 1\n" + other + "DrivMan.0." + c.key + " = " + c.value + "\n"), 0) << c.value;
        EXPECT_TRUE(log.has("Man 0: key 'DrivMan.0." + c.key + "' holds " + std::to_string(c.words) +
                                " words, of which '" + c.kind + "' reads " + std::to_string(c.reads) + ": '" + c.first +
                                "' and after, file",
                            LogKind_Err))
            << c.value << errors();
        EXPECT_FALSE(log.has("Unknown " + c.key, LogKind_Err)) << c.value;
    }
    // As many words as a kind reads start; VelControl's word behind its numbers changes nothing.
    for (const char *full :
         {"LatDyn = Step 10 1 0.5 offset 1\nDrivMan.0.LongDyn = Manual",
          "LatDyn = Sinus 5 freq 0.5 0 2 offset 0 0 1\nDrivMan.0.LongDyn = Manual",
          "LatDyn = SteerControl 0 1.5\nDrivMan.0.LongDyn = Manual",
          "LatDyn = Step 0\nDrivMan.0.LongDyn = VelControl 60 0 1 0 1 0 5",
          "LatDyn = Step 0\nDrivMan.0.LongDyn = Driver 1 0 50", "LatDyn = Step 0\nDrivMan.0.LongDyn = VelTarget 72 1 1",
          "LatDyn = Step 0\nDrivMan.0.LongDyn = Stop 3 30", "LatDyn = Step 0\nDrivMan.0.LongDyn = Backward 1 5"}) {
        log.clear();
        EXPECT_EQ(start(std::string("DrivMan.nDMan = 1\nDrivMan.0.") + full + "\n"), 0) << full << errors();
    }
}

} // namespace
