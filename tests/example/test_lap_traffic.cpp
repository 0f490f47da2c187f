// test_lap_traffic.cpp — the example's run with traffic through the real program: the driver model
// catches up with a slower car, follows it at its speed, overtakes it through the left lane, moves
// back into its own lane ahead of it and completes two laps, its steering settled all the while.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLane = -1.75; // the right lane's centre from the route's centre line

const char *const kQuantities[] = {"Time",
                                   "Car.Road.sRoad",
                                   "Car.Road.Route.DevDist",
                                   "DM.Steer.Ang",
                                   "Traffic.Slow.sRoad",
                                   "Driver.ReCon.Task_lat",
                                   "Driver.ReCon.Trf_FOL.Targ_Dtct",
                                   "Driver.ReCon.Trf_FOL.dDist",
                                   "Driver.ReCon.Trf_FOL.dSpeed"};

// The distance travelled along the closed route, from its station that starts anew each lap.
std::vector<double> unwrapped(const std::vector<double> &s)
{
    std::vector<double> out(s.size());
    double laps = 0, length = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if (i > 0 && s[i] < s[i - 1] - 100) {
            length = std::max(length, s[i - 1]);
            laps += length;
        }
        out[i] = laps + s[i];
    }
    return out;
}

TEST(LapTraffic, FollowsTheSlowCarOvertakesItAndCompletesTheLapsInItsLane)
{
    const auto project = apptest::copyExample("laptraffic");
    apptest::ProgramRun run;
    run.run(project, "LapTraffic", 600000, kQuantities);
    ASSERT_TRUE(run.ok(kQuantities, 1000)); // exit code 0: the car never left the road
    const auto &c = run.columns;
    const auto &t = c.at("Time"), &dev = c.at("Car.Road.Route.DevDist"), &steer = c.at("DM.Steer.Ang"),
               &task = c.at("Driver.ReCon.Task_lat"), &seen = c.at("Driver.ReCon.Trf_FOL.Targ_Dtct"),
               &gap = c.at("Driver.ReCon.Trf_FOL.dDist"), &dv = c.at("Driver.ReCon.Trf_FOL.dSpeed");
    const std::vector<double> car = unwrapped(c.at("Car.Road.sRoad")), slow = unwrapped(c.at("Traffic.Slow.sRoad"));

    // Following: before the overtaking starts, the slow car is seen ahead and the driver holds
    // its speed (within 1 m/s) at a gap for a while.
    size_t start = 0;
    while (start < task.size() && task[start] < 1)
        start++;
    ASSERT_LT(start, task.size()) << "no overtaking";
    double following = 0;
    for (size_t i = 1; i < start; i++)
        if (seen[i] == 1 && std::fabs(dv[i]) < 1.0 && gap[i] > 10 && gap[i] < 30)
            following += t[i] - t[i - 1];
    EXPECT_GT(following, 5.0); // until the course ahead allows a pass
    EXPECT_LT(car[start], slow[start]);

    // The overtaking's states in their order: moving out, out beside it, moving back in, done.
    std::vector<int> states;
    for (size_t i = start; i < task.size(); i++)
        if (states.empty() || states.back() != (int)task[i])
            states.push_back((int)task[i]);
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states[0], 1);
    EXPECT_TRUE(states[1] == 3 || states[1] == 4) << states[1];
    const auto in = std::find(states.begin(), states.end(), 5);
    ASSERT_NE(in, states.end());
    ASSERT_NE(in + 1, states.end());
    EXPECT_EQ(*(in + 1), 0);
    size_t done = start;
    while (done < task.size() && task[done] != 5)
        done++;
    while (done < task.size() && task[done] != 0)
        done++;
    ASSERT_LT(done, task.size());

    // Out in the left lane beside the slow car, ahead of it once back in.
    double outMost = kLane;
    for (size_t i = start; i < done; i++)
        outMost = std::max(outMost, dev[i]);
    EXPECT_GT(outMost, 1.0);
    EXPECT_GT(car[done], slow[done] + 5);
    EXPECT_GT(car.back(), slow.back() + 100);

    // Back in its lane, two laps, and a steering that settled: nothing larger than in the arcs.
    double worstLane = 0, worstSteer = 0;
    for (size_t i = 0; i < t.size(); i++) {
        worstSteer = std::max(worstSteer, std::fabs(steer[i]));
        if (t[i] > t[done] + 3)
            worstLane = std::max(worstLane, std::fabs(dev[i] - kLane));
    }
    EXPECT_LT(worstLane, 0.5);
    EXPECT_LT(worstSteer, 2.0);
    const double lap = *std::max_element(c.at("Car.Road.sRoad").begin(), c.at("Car.Road.sRoad").end());
    EXPECT_GT(car.back() - car.front(), 2 * lap - 20);
}

} // namespace
