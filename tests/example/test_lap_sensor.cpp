// test_lap_sensor.cpp — the example's co-simulation run through the real program: its sensor-model
// FMU, built from the example's own source, reads the OSI sensor data of every cycle of two laps
// of the circuit behind the slower car: the circuit's lanes in every message, its stamp on the
// cycle's time, and the gap to the car ahead in the ego's lane as the car's and the traffic
// object's own positions give it (the ego at the middle of its box, the car ahead at the middle
// of its own).
#include "app_process.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const char *const kQuantities[] = {"Time",
                                   "Vhcl.Fr1.x",
                                   "Vhcl.Fr1.y",
                                   "Vhcl.Yaw",
                                   "Traffic.Slow.tx",
                                   "Traffic.Slow.ty",
                                   "Traffic.Slow.rz",
                                   "Driver.ReCon.Task_lat",
                                   "FMU.DistanceSensor.Out.Lanes",
                                   "FMU.DistanceSensor.Out.Time",
                                   "FMU.DistanceSensor.Out.Distance",
                                   "FMU.DistanceSensor.Out.TargetId",
                                   "FMU.DistanceSensor.Out.Received",
                                   "FMU.DistanceSensor.Out.Broken"};

// The Compact's box: x from -0.68 to 3.58 in its vehicle frame; the slow car is 4.2 m long from its
// reference point at its rear.
constexpr double kEgoCentre = 1.45, kEgoLength = 4.26, kCarLength = 4.2;

TEST(LapSensor, TheSensorModelSeesTheLanesAndTheCarAheadInEveryCycle)
{
    const auto project = apptest::copyExample("lapsensor");
    apptest::ProgramRun run;
    run.run(project, "LapSensor", 600000, kQuantities);
    ASSERT_TRUE(run.ok(kQuantities, 1000));
    auto col = [&](const char *q) -> const std::vector<double> & { return run.columns.at(q); };
    const auto &t = col("Time"), &lanes = col("FMU.DistanceSensor.Out.Lanes"),
               &stamp = col("FMU.DistanceSensor.Out.Time"), &received = col("FMU.DistanceSensor.Out.Received"),
               &broken = col("FMU.DistanceSensor.Out.Broken"), &distance = col("FMU.DistanceSensor.Out.Distance"),
               &target = col("FMU.DistanceSensor.Out.TargetId"), &task = col("Driver.ReCon.Task_lat");
    EXPECT_NE(run.output.find("Lap 2: "), std::string::npos) << run.output;

    // One message a cycle of 1 ms, every one read, each with the circuit's four lanes and stamped
    // with the time of its row (its cycle's: the nearest nanosecond of the core's summed time).
    size_t without = 0, offStamp = 0, missed = 0, found = 0, besides = 0, foundBesides = 0;
    double worst = 0;
    for (size_t i = 0; i < t.size(); i++) {
        without += lanes[i] != 4;
        offStamp += std::fabs(stamp[i] - t[i]) > 1e-9;
        missed += received[i] != std::round(t[i] * 1000) + 1 || broken[i] != 0;
        // Out beside the slow car (Task_lat 3 and 4) it is in the other lane: not ahead in this one.
        if (task[i] == 3 || task[i] == 4) {
            besides++;
            foundBesides += target[i] != 0;
        }
        if (target[i] == 0)
            continue;
        found++;
        const double yaw = col("Vhcl.Yaw")[i], rz = col("Traffic.Slow.rz")[i];
        const double ex = col("Vhcl.Fr1.x")[i] + kEgoCentre * std::cos(yaw),
                     ey = col("Vhcl.Fr1.y")[i] + kEgoCentre * std::sin(yaw);
        const double cx = col("Traffic.Slow.tx")[i] + kCarLength / 2 * std::cos(rz),
                     cy = col("Traffic.Slow.ty")[i] + kCarLength / 2 * std::sin(rz);
        const double gap = std::hypot(cx - ex, cy - ey) - (kEgoLength + kCarLength) / 2;
        worst = std::fmax(worst, std::fabs(distance[i] - gap));
    }
    EXPECT_EQ(without, 0u);
    EXPECT_EQ(offStamp, 0u);
    EXPECT_EQ(missed, 0u);
    // Followed for many seconds, and the gap of the boxes' middles within a few centimetres (the
    // ego box's middle, 0.73 m up, moves sideways as the body rolls on its springs, which the
    // plane figure here leaves out: 2.1 cm at the most).
    EXPECT_GT(found, 2000u);
    EXPECT_LT(worst, 0.06);
    EXPECT_GT(besides, 100u);
    EXPECT_EQ(foundBesides, 0u);
}

} // namespace
