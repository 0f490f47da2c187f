// test_lap_trailer.cpp — the example's trailer through the real program: the Compact tows
// LightTrailer twice round the circuit, the trailer on its tires holding the road, the hitch force
// given in Fr0 and carrying the trailer's nose load, the overrun brake braking only when pushed.
// The figures are bounds a plausible car and trailer meet, not the numbers of one data set.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979;

const char *const kQuantities[] = {"Time",
                                   "DM.Lap.No",
                                   "DM.Lap.Time",
                                   "DM.Brake",
                                   "Vhcl.v",
                                   "Car.Road.Route.DevDist",
                                   "Car.Yaw",
                                   "Tr.Yaw",
                                   "Car.Hitch.Frc2Car.x",
                                   "Car.Hitch.Frc2Car.y",
                                   "Car.Hitch.Frc2Car.z",
                                   "Tr.Hitch.Frc2Tr.x_1",
                                   "Tr.Brake.Trq_WB_FL",
                                   "Tr.FzFL",
                                   "Tr.FzFR"};

double wrapped(double a)
{
    return std::remainder(a, 2 * kPi);
}

class LapTrailer : public testing::Test {
protected:
    // Run once, in the first test: its scratch directory is named after the test, so that the
    // tests of the suite run in processes of their own at once do not share one.
    void SetUp() override
    {
        if (!run_.started()) {
            project_ = apptest::copyExample("laptrailer");
            run_.run(project_, "LapTrailer", 600000, kQuantities);
        }
        ASSERT_TRUE(run_.ok(kQuantities, 1000));
    }
    static const std::vector<double> &col(const char *q) { return run_.columns.at(q); }

    static inline fs::path project_;
    static inline apptest::ProgramRun run_;
};

TEST_F(LapTrailer, LapsTwiceWithTheTrailerHoldingTheRoad)
{
    const auto &laps = col("DM.Lap.No"), &lapTime = col("DM.Lap.Time"), &dev = col("Car.Road.Route.DevDist");
    const auto &carYaw = col("Car.Yaw"), &trYaw = col("Tr.Yaw"), &fl = col("Tr.FzFL"), &fr = col("Tr.FzFR");
    EXPECT_GE(laps.back(), 2.0);
    for (double lap : lapTime) { // each lap's time once it is whole, 0 before
        if (lap != 0) {
            EXPECT_GT(lap, 35);
            EXPECT_LT(lap, 65);
        }
    }
    double articulation = 0, worstLane = 0, lightest = 1e9;
    for (size_t i = 0; i < trYaw.size(); i++) {
        articulation = std::max(articulation, std::fabs(wrapped(trYaw[i] - carYaw[i])));
        worstLane = std::max(worstLane, std::fabs(dev[i] + 1.75));
        lightest = std::min({lightest, fl[i], fr[i]});
    }
    // It follows the car round the arcs, turned a few degrees against it, on both wheels.
    EXPECT_GT(articulation, 2 * kPi / 180);
    EXPECT_LT(articulation, 15 * kPi / 180);
    EXPECT_GT(lightest, 500);
    EXPECT_LT(worstLane, 0.5);
}

TEST_F(LapTrailer, TheHitchForceIsInFr0AndCarriesTheTrailersNose)
{
    const auto &t = col("Time"), &yaw = col("Car.Yaw"), &fx = col("Car.Hitch.Frc2Car.x"),
               &fy = col("Car.Hitch.Frc2Car.y"), &fz = col("Car.Hitch.Frc2Car.z"), &pull = col("Tr.Hitch.Frc2Tr.x_1");
    // At rest: the trailer's nose load, by hand 670 kg of body 0.2 m ahead of the axle 2.5 m behind
    // the hitch, 526 N, pressing the car down.
    EXPECT_GT(-fz[1], 400);
    EXPECT_LT(-fz[1], 700);
    // Pulled on the home straight (heading +x) and on the back straight (heading -x): the force on
    // the car points backwards, so its x in Fr0 changes sign with the heading; it is the pull (where
    // the pull holds steady from one sample to the next, not in the jolts of pulling away).
    size_t home = 0, back = 0;
    double strongest = 0;
    for (size_t i = 0; i < t.size(); i++) {
        strongest = std::max(strongest, std::hypot(fx[i], fy[i]));
        if (pull[i] < 500 || i == 0 || std::fabs(pull[i] - pull[i - 1]) > 0.05 * pull[i])
            continue;
        const double heading = wrapped(yaw[i]);
        if (std::fabs(heading) < 0.02) {
            home++;
            EXPECT_NEAR(fx[i], -pull[i], 0.2 * pull[i]) << "t = " << t[i];
        } else if (std::fabs(std::fabs(heading) - kPi) < 0.02) {
            back++;
            EXPECT_NEAR(fx[i], pull[i], 0.2 * pull[i]) << "t = " << t[i];
        }
    }
    EXPECT_GT(home, 100u);
    EXPECT_GT(back, 100u);
    EXPECT_LT(strongest, 5000); // 750 kg pulled away at a compact's acceleration
}

TEST_F(LapTrailer, TheOverrunBrakeBrakesWhenTheTrailerPushesOnly)
{
    const auto &t = col("Time"), &pull = col("Tr.Hitch.Frc2Tr.x_1"), &trq = col("Tr.Brake.Trq_WB_FL");
    const auto &brake = col("DM.Brake");
    double strongest = 0, whilePulled = 0;
    for (size_t i = 0; i < t.size(); i++) {
        if (brake[i] > 0.1)
            strongest = std::max(strongest, trq[i]);
        // Pulled for the last 0.3 s, six times the brake's lag: no torque left.
        bool pulled = true;
        for (size_t k = i; k-- > 0 && t[i] - t[k] < 0.3;)
            pulled = pulled && pull[k] > 0;
        if (pulled && t[i] > 1)
            whilePulled = std::max(whilePulled, trq[i]);
    }
    EXPECT_GT(strongest, 50);
    EXPECT_LT(whilePulled, 1);
}

} // namespace
