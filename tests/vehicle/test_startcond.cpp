// The car's start: start conditions read from the vehicle data set and the test run, the static
// equilibrium it starts in, snapshots read back, the model-check frame and the characteristics
// report.
#include "car_test_util.h"

#include "StartCond.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using cartest::CarTest;
using vhcltest::Params;

constexpr double g = 9.806;

class StartCondTest : public CarTest {
protected:
    // A car from the default data set with the test run's and the vehicle's extra keys.
    int createWith(const std::string &vehicleKeys, const std::string &testRunKeys = "")
    {
        if (!testRunKeys.empty()) {
            Params p(testRunKeys);
            InfoMerge(testRun, p, nullptr, nullptr);
        }
        return create(vehicleKeys);
    }
    double bodyTravel(double seconds)
    {
        double z0[3] = {Car.Fr1.t[0], Car.Fr1.t[1], Car.Fr1.t[2]};
        const double v0 = Car.Fr1.v[0];
        double worst = 0;
        const int n = (int)std::lround(seconds / 0.001);
        for (int i = 1; i <= n; i++) {
            run(0.001);
            worst = std::fmax(worst, std::fabs(Car.Fr1.t[2] - z0[2]));
            worst = std::fmax(worst, std::fabs(Car.Fr1.t[1] - z0[1]));
            worst = std::fmax(worst, std::fabs(Car.Fr1.t[0] - (z0[0] + v0 * 0.001 * i)));
        }
        return worst;
    }
};

TEST_F(StartCondTest, DefaultCarStartsInStaticEquilibrium)
{
    for (double kmh : {50.0, 0.0}) {
    SCOPED_TRACE(kmh);
    DrivMan.Init.Velocity = kmh / 3.6;
    ASSERT_EQ(create(), 0);
    start();
    EXPECT_EQ(Car.SimPhase, (unsigned)SP_Sim);
    const double weight = g * totalMass();
    EXPECT_NEAR(sumFz(), weight, 1e-4 * weight);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(car.pTire[i]->IF.Rim_rotv, kmh / 3.6 / 0.31, 1e-4);
        EXPECT_NEAR(Vehicle.Cfg.Wheel_rotv0[i], kmh / 3.6 / 0.31, 1e-4);
    }
    EXPECT_LT(bodyTravel(1.0), 1e-4);
    const double z = Car.Fr1.t[2];
    run(5);
    EXPECT_NEAR(Car.Fr1.t[2], z, 1e-4);
    }
}

} // namespace
