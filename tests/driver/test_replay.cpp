// test_replay.cpp — replay of measured inputs: reading the file (header, limits on the reference,
// filters, bounds, hostile files), replaying its channels into the driver's outputs by time and by
// route position, the virtual stops of a distance-referenced file, and the start maneuvers that
// bring the vehicle into the recording's start state.
#include "dm_fixture.h"

#include "Driver.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using dmtest::DMRun;

constexpr double kDeg = 0.017453292;
constexpr const char *kStraight = "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 500\n"
                                  "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
                                  "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
                                  "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n";

class Replay : public DMRun {
protected:
    // A test run replaying the file with these channel keys and one maneuver of its own.
    int startWith(const std::string &path, const std::string &keys, const std::string &maneuvers = "")
    {
        std::string tr =
            "DrivMan.Init.OperatorActive = 0\nDrivMan.OW.Active = 1\nDrivMan.OW.FName = " + path + "\n" + keys + "\n";
        tr += maneuvers.empty() ? "DrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n"
                                : maneuvers;
        return start(tr);
    }
    std::vector<double> channel(int ch)
    {
        int n = 0;
        double *v = ExtInp_File_GetChVector(ch, &n);
        std::vector<double> out(v, v + (v != nullptr ? n : 0));
        free(v);
        return out;
    }
};

// The header names the columns; time starts at 0 whatever the file's first time; limits on the
// time select the lines; the moving average and the pedal bounds shape the channels.
TEST_F(Replay, FileChannelsAfterHeaderLimitsFilterAndBounds)
{
    std::string text = "#Name Time Gas StWhlAngle User1\n";
    for (int i = 0; i <= 60; i++)
        text += std::to_string(12.5 + i) + "\t" + (i == 14 ? "1.2" : "0.5") + ", " + std::to_string(i) + " ; " +
                std::to_string(3.0 * (i - 10)) + "\n";
    std::string path = file("drive.dat", text);
    ASSERT_EQ(startWith(path, "DrivMan.OW.Quantities = Gas StWhlAngle, User1\nDrivMan.OW.Time.LimitLow = 22.5\n"
                              "DrivMan.OW.Time.LimitHigh = 26.5\nDrivMan.OW.User1.Filter = Average 3\n"),
              0)
        << errors();
    // Lines 10 .. 14 (time 22.5 .. 26.5), then two repeated samples; the count includes the first,
    // whose time the limit keeps at 26.5.
    EXPECT_EQ(channel(ExtInpCh_Time), (std::vector<double>{0, 1, 2, 3, 4, 4}));
    EXPECT_EQ(channel(ExtInpCh_StWhlAngle), (std::vector<double>{10, 11, 12, 13, 14, 14}));
    EXPECT_EQ(channel(ExtInpCh_Gas), (std::vector<double>{0.5, 0.5, 0.5, 0.5, 1, 1})); // 1.2 bounded
    // User1 0, 3, 6, 9, 12 (+12, 12): position 0 the mean of the first three, then running means.
    EXPECT_EQ(channel(ExtInpCh_User1), (std::vector<double>{3, 6, 9, 11, 12, 12}));
    EXPECT_EQ(ExtInp_File_ChannelExist(ExtInpCh_Brake), 0);
    EXPECT_EQ(ExtInp_File_GetTEnd(), 4);
}

// A first line without "#" is data; its columns are named by number. Text that is no number counts
// as 0 (told in the time column), missing trailing values keep the previous line's, comment lines
// are skipped.
TEST_F(Replay, NumberedColumnsAndLooseValues)
{
    std::string path = file("loose.csv", "zero 0.2 7\n# a remark\n\n1 nan\n2 abc 9\n3,0.4\n");
    ASSERT_EQ(startWith(path, "DrivMan.OW.Quantities = Gas User2\nDrivMan.OW.Time.Name = 0\n"
                              "DrivMan.OW.Gas.Name = 1\nDrivMan.OW.User2.Name = 2\n"),
              0)
        << errors();
    EXPECT_EQ(channel(ExtInpCh_Gas), (std::vector<double>{0.2, 0, 0, 0.4, 0.4}));
    EXPECT_EQ(channel(ExtInpCh_User1 + 1), (std::vector<double>{7, 7, 9, 9, 9}));
    EXPECT_EQ(channel(ExtInpCh_Time)[0], 0);
    EXPECT_TRUE(log.has("loose.csv', line 1: 'zero' in column '0' is no number, taken as 0", LogKind_Warn)) << errors();
}

TEST_F(Replay, HostileFilesFailTheStartNamingFileAndLine)
{
    std::string longLine(10000, '1');
    std::string manyNames = "#";
    for (int i = 0; i < 501; i++)
        manyNames += " c" + std::to_string(i);
    struct Case {
        std::string name, text, keys, message;
    } cases[] = {
        {"missing", "", "", "ExtInput: Can't open file '"},
        {"", "", "", "is a directory"}, // the scratch directory itself
        {"empty", "", "", "ExtInput: Can't read channels from file '"},
        {"long", "#Name Time Gas\n0 0\n" + longLine + "\n", "", "long', line 3: longer than 9999 characters"},
        {"wide", manyNames + "\n0 0\n", "", "wide', line 1: more than 500 columns"},
        {"nogas", "#Name Time Brake\n0 0\n1 0\n", "", "ExtInput: No quantity 'Gas' in file"},
        {"twice", "#Name Time Gas\n0 0\n0.01 0\n0.01 0\n", "",
         "ExtInput: Time channel must increase monotonous (t=0.01)"},
        {"one", "#Name Time Gas\n0 0\n", "", "ExtInput: Too few values (found 1, needed 2)"},
        // A time that is no number counts as 0, told: after 0 it does not increase.
        {"nan", "#Name Time Gas\n0 0\nnan 0\n", "", "ExtInput: Time channel must increase monotonous (t=0)"},
        {"ref", "#Name Time Gas\n0 0\n1 0\n", "DrivMan.OW.RefCh = Speed", "ExtInput: Unknown reference channel"},
        {"filter", "#Name Time Gas\n0 0\n1 0\n", "DrivMan.OW.Gas.Filter = Median 3",
         "ExtInput: Wrong filter parameter for quantity 'Gas'"},
        {"unknown", "#Name Time Gas\n0 0\n1 0\n", "DrivMan.OW.Quantities = Gas Throttle",
         "ExtInput: Quantity 'Throttle' is not in the quantity list"},
        {"dist", "#Name Time Gas Dist\n0 0 0\n1 0 1\n", "DrivMan.OW.RefCh = Dist",
         "ExtInput: Failed to allocate channel 'sRoute'"},
    };
    file("x", "");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        std::string path =
            c.name == "missing" ? scratch_ + "/nothing.dat" : file(c.name.empty() ? "y" : c.name, c.text);
        if (c.name.empty())
            path = scratch_;
        std::string keys = c.keys.find("Quantities") == std::string::npos ? "DrivMan.OW.Quantities = Gas\n" : "";
        EXPECT_NE(startWith(path, keys + c.keys), 0);
        EXPECT_TRUE(log.has(c.message, LogKind_Err)) << errors();
        EXPECT_EQ(ExtInp_File_Enabled, 0);
        DrivMan_Delete();
    }
    log.clear();
    EXPECT_NE(startWith(file("ok", "#Name Time Gas\n0 0\n1 0\n"), ""), 0);
    EXPECT_TRUE(log.has("ExtInput: No quantity selected", LogKind_Err)) << errors();
}

// "VelExtInput" needs the replayed speed over time: without the channel, or over distance, the
// maneuver is refused naming why. With it the words give the restart and the driver's shifting
// (manual gearbox: the second), and the replay is enabled.
TEST_F(Replay, VelExtInputNeedsATimeReferencedSpeed)
{
    road(kStraight, "Straight", 10);
    const std::string file0 = file("v.dat", "#Name Time Dist Velocity Gas\n0 0 10 0\n1 10 10 0\n");
    struct Case {
        const char *keys, *message;
    } cases[] = {
        {"DrivMan.OW.Quantities = Gas\n", "Man 0: Velocity profile not configured"},
        {"DrivMan.OW.Quantities = Velocity\nDrivMan.OW.RefCh = Dist\n",
         "Man 0: Velocity profile only supported with time as reference channel"},
    };
    const std::string maneuver = "DrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = VelExtInput 1 1\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        log.clear();
        EXPECT_NE(startWith(file0, c.keys, maneuver), 0);
        EXPECT_TRUE(log.has(c.message, LogKind_Err)) << errors();
        EXPECT_FALSE(log.has("Unknown LongDyn")) << errors();
        DrivMan_Delete();
        ExtInp_File_Delete();
    }
    log.clear();
    ASSERT_EQ(startWith(file0, "DrivMan.OW.Quantities = Velocity\n", maneuver), 0) << errors();
    const tDManeuver &m = drivMan.Man[drivMan.JumpOffset];
    EXPECT_EQ(m.LongKind, 4);
    EXPECT_EQ(m.ExtInpMode, 3);
    EXPECT_EQ(m.VelExt.Restart, 1);
    EXPECT_EQ(m.ShiftByDriver, Vehicle.Cfg.GBKind == 1 ? 1 : 0);
    EXPECT_TRUE(m.VelExt.VelFunc == DMan_Driver_VelCalc);
}

// In Simulate the channels drive the outputs, interpolated in time from the replay's start; past
// the end they hold the last sample; a command that disables the replay gives the outputs back.
TEST_F(Replay, ChannelsReplaceTheDriverOutputsUntilDisabled)
{
    std::string path = file("steer.dat", "#Name Time StWhlAngle Gas\n5 0 0.1\n6 10 0.3\n7 10 0.5\n");
    ASSERT_EQ(startWith(path, "DrivMan.OW.Quantities = StWhlAngle Gas\n",
                        "DrivMan.nDMan = 2\nDrivMan.0.TimeLimit = 3\nDrivMan.0.LatDyn = Step 0\n"
                        "DrivMan.0.LongDyn = Manual\nDrivMan.0.Cmds:\n\tExtInp file enable\n"
                        "DrivMan.1.LatDyn = Step 0\nDrivMan.1.LongDyn = Manual\n"
                        "DrivMan.1.Gas = 0.05\nDrivMan.1.Cmds:\n\tExtInp file disable\n"),
              0)
        << errors();
    startSim();
    const double t0 = SimCore.Time;
    ASSERT_EQ(DrivMan.ExtInpMode, 0);
    cycle(); // maneuver 0 starts: the replay runs from the time origin set here
    ASSERT_EQ(DrivMan.ExtInpMode, 2);
    while (SimCore.Time < t0 + 0.5 - 1e-9)
        cycle();
    EXPECT_NEAR(DrivMan.Gas, 0.2, 2e-3);
    EXPECT_NEAR(DrivMan.Steer.Ang, 5, 0.02);
    EXPECT_NEAR(DrivMan.Steer.AngVel, 10, 1e-6); // deg as the file gives them, per second
    EXPECT_EQ(DrivMan.SteerBy, 1);
    while (SimCore.Time < t0 + 2.5)
        cycle();
    EXPECT_EQ(DrivMan.Gas, 0.5);
    EXPECT_EQ(DrivMan.Steer.Ang, 10);
    EXPECT_EQ(DrivMan.Steer.AngVel, 0);
    while (DrivMan.ManNo != 1)
        cycle();
    cycle();
    EXPECT_EQ(DrivMan.ExtInpMode, 3);
    EXPECT_EQ(ExtInp_IF.Gas.Active, 0);
    EXPECT_NEAR(DrivMan.Gas, 0.05, 1e-12);
}

// With the driver model, replayed steering makes its steering passive while the replay runs and
// gives it back when the replay is disabled; a replayed gear of a manual gearbox is the driver
// model's gear request when no clutch is replayed, and with a clutch the gear itself (request 0).
TEST_F(Replay, ReplayedSteeringAndGearWithTheDriverModel)
{
    struct Case {
        const char *quantities, *file;
        int gearNo, setGearNo;
    } cases[] = {{"StWhlAngle GearNo", "#Name Time StWhlAngle GearNo\n0 0.01 3\n2 0.01 3\n", 0, 3},
                 {"StWhlAngle GearNo Clutch", "#Name Time StWhlAngle GearNo Clutch\n0 0.01 3 0\n2 0.01 3 0\n", 3, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quantities);
        SimCore.Time = 0; // each case a test run of its own, from its start
        road(kStraight, "Straight", 10);
        ASSERT_EQ(startWith(file("drv.dat", c.file), std::string("DrivMan.OW.Quantities = ") + c.quantities + "\n",
                            "DrivMan.nDMan = 1\nDrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Manual\n"
                            "DrivMan.0.Cmds:\n\tExtInp file enable\n\tTime=0.5 ExtInp file disable\n"),
                  0)
            << errors();
        ASSERT_TRUE(DrivMan.DriverModelOn);
        startSim();
        for (int i = 0; i < 100; i++)
            cycle();
        EXPECT_EQ(DrivMan.ExtInpMode, 2);
        EXPECT_EQ(Driver_GetPassiveLatFlag(), 1);
        EXPECT_EQ(driver.SetGearNo, c.setGearNo);
        EXPECT_EQ(DrivMan.GearNo, c.gearNo);
        runFor(0.5);
        EXPECT_EQ(DrivMan.ExtInpMode, 3);
        EXPECT_EQ(Driver_GetPassiveLatFlag(), 0); // the driver steers again
        DrivMan_Delete();
        RoadDelete(Env.Road);
        Env.Road = nullptr;
    }
}

// Replay by route position: the samples lie along the route from the offset, and the recorded
// vehicle's standstill becomes a stop with its standing time; an offset that leaves no route refused.
TEST_F(Replay, DistanceReferencedFileWithVirtualStops)
{
    road(kStraight, "Straight", 10);
    std::string text = "#Name Time Dist Velocity\n";
    // 0..30 m at 10 m/s, standing 4 s at 30 m, then on to 60 m.
    double t = 0;
    for (int d = 0; d <= 30; d += 5, t += 0.5)
        text += std::to_string(t) + " " + std::to_string(d) + " 10\n";
    text += std::to_string(t) + " 30 0\n";
    t += 4;
    text += std::to_string(t) + " 30 0\n";
    for (int d = 35; d <= 60; d += 5)
        text += std::to_string(t += 0.5) + " " + std::to_string(d) + " 10\n";
    std::string path = file("dist.dat", text);
    const std::string keys =
        "DrivMan.OW.Quantities = Velocity\nDrivMan.OW.RefCh = Dist\nDrivMan.OW.sRoute.Offset = 20\n";
    ASSERT_EQ(startWith(path, keys), 0) << errors();
    std::vector<double> s = channel(ExtInpCh_sRoute);
    ASSERT_GE(s.size(), 2u);
    EXPECT_NEAR(s[0], 20, 1e-3);
    EXPECT_NEAR(s[6], 50, 1e-3);
    ASSERT_EQ(drivMan.nVStop, 1);
    EXPECT_NEAR(drivMan.VStop[0].s, 50, 1e-3);
    EXPECT_NEAR(drivMan.VStop[0].tWait, 4.5, 1e-9); // from the first standing sample to the next moving one
    // The stop lies ahead of the vehicle front (the start at 10 m and the front overhang).
    EXPECT_NEAR(DrivMan.StopDist, 50 - 10 - std::max(0.3, Vehicle.Cfg.OverhangFront), 1e-3);
    // The replay commands work by time only.
    DrivMan_Delete();
    log.clear();
    EXPECT_NE(startWith(path, keys,
                        "DrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n"
                        "DrivMan.0.Cmds:\n\tExtInp file wait\n"),
              0);
    EXPECT_TRUE(log.has("Man 0: Command 'ExtInp file wait' not supported for IFF distance based")) << errors();
    // Less than a metre of route behind the offset: refused, not divided by its length.
    for (double offset : {499.5, 500.0, 800.0}) {
        DrivMan_Delete();
        log.clear();
        EXPECT_NE(
            startWith(path, "DrivMan.OW.Quantities = Velocity\nDrivMan.OW.RefCh = Dist\nDrivMan.OW.sRoute.Offset = " +
                                std::to_string(offset) + "\n"),
            0);
        EXPECT_TRUE(log.has("ExtInput: Last value from 'Distance' channel outside the road")) << offset;
    }
}

// The recording starts at 50 km/h with 10 deg steering: a speed maneuver (-2) and a steering one
// (-1) run before maneuver 0, which the jumps by number and label still reach.
TEST_F(Replay, StartManeuversBringTheVehicleIntoTheRecordedState)
{
    struct Case {
        const char *first; // the file's first sample: time, velocity (m/s), steering (rad), gear
        int created;
        std::vector<int> numbers;
    } cases[] = {
        {"0 13.888888888888889 0.17453292 3", 2, {-2, -1, 0}},
        {"0 0 0.17453292 1", 1, {-1, 0}},
        {"0 0 0 1", 0, {0}},
        {"0 -4.1666666666666667 0 -1", 0, {0}}, // reversing at 15 km/h, straight: no start maneuver
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        DrivMan_Delete();
        std::string path = file("start.dat", std::string("#Name Time Velocity StWhlAngle\n") + c.first + "\n9 1 0\n");
        std::string gear = c.first;
        ASSERT_EQ(startWith(path, "DrivMan.OW.Quantities = Velocity StWhlAngle\nDrivMan.OW.StartGearNo = " +
                                      gear.substr(gear.rfind(' ') + 1) + "\n"),
                  0)
            << errors();
        ASSERT_EQ(drivMan.nMan, (int)c.numbers.size());
        EXPECT_EQ(drivMan.JumpOffset, c.created);
        for (size_t k = 0; k < c.numbers.size(); k++) {
            EXPECT_EQ(drivMan.Man[k].Number, c.numbers[k]);
            EXPECT_EQ(drivMan.Man[k].ExtInpMode, (int)k < c.created ? 2 : 3);
        }
        if (c.created == 2) {
            const tDManeuver &speed = drivMan.Man[0], &steer = drivMan.Man[1];
            EXPECT_EQ(speed.LongKind, 8);
            EXPECT_NEAR(speed.VelCtrl.Target, 13.888888888888889, 1e-9);
            EXPECT_NEAR(speed.TimeLimit, 138.889, 1e-3); // until the speed is reached, at most V / 0.1 m/s^2
            EXPECT_EQ(speed.VelCtrl.End, 1);
            EXPECT_EQ(speed.LatKind, 1);
            EXPECT_NEAR(steer.TimeLimit, 0.2, 1e-6); // 10 deg at 50 deg/s
            EXPECT_NEAR(steer.Step.A, 10 * kDeg, 1e-9);
            EXPECT_EQ(steer.VelCtrl.End, 0);
            EXPECT_EQ(speed.VelCtrl.GearTrg, 3); // engaged once the speed is reached
            SimCore.State = SCState_Simulate;
            EXPECT_EQ(DrivMan_JumpStr("Begin"), 0);
            EXPECT_EQ(drivMan.iManNext, 2);
            EXPECT_EQ(DrivMan_Jump(0), 0);
            EXPECT_EQ(drivMan.iManNext, 2);
        } else if (c.created == 1) {
            const tDManeuver &m = drivMan.Man[0];
            EXPECT_EQ(m.LongKind, 7);
            EXPECT_EQ(m.Clutch.Value, 1);
            EXPECT_EQ(m.Gear.Value, 1);
            EXPECT_EQ(m.LatKind, 3);
        }
    }
}

} // namespace
