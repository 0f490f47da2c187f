// link_car_e2e.h — the link-axle cars in the real program: a project's test run "Run" with the
// result file, a clean run's checks, and the strut cars' records and checks they share (the
// wheels' static shares).
#pragma once

#include "strut_car_e2e.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace linkcar {

using namespace strutcar;

// The project's test run "Run" with "-dstore" and the options given; its one result file, a
// failure when there is not exactly one unless none may be.
inline AppRun runProject(const fs::path &project, std::vector<std::string> options, bool oneResult = true)
{
    AppRun r;
    options.insert(options.begin(), "-dstore");
    options.push_back("Run");
    apptest::AppProcess app(project, options);
    r.exitCode = app.wait(300000);
    r.log = apptest::sessionLog(project) + app.output();
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    if (ergs.size() == 1)
        r.erg = ergs[0];
    else if (oneResult)
        ADD_FAILURE() << ergs.size() << " result files";
    return r;
}

inline void expectClean(const AppRun &r)
{
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
}

// Three runs of one drive, LEIF, explicit and a reference car's, straight ahead for its first
// 1.5 s: no yaw, the reference's speed and loads of the wheels named within 10 %, the explicit
// run's within 1 % of the LEIF run's.
inline void expectStraightAlike(const AppRun &leif, const AppRun &mv, const AppRun &ref,
                                std::initializer_list<const char *> wheels)
{
    const std::vector<double> time = leif.column("Time"), yaw = leif.column("Car.YawRate");
    const std::vector<double> v = leif.column("Car.v"), vMV = mv.column("Car.v"), vRef = ref.column("Car.v");
    for (const char *w : wheels) {
        const std::string q = std::string("Car.Fz") + w;
        const std::vector<double> fz = leif.column(q), fzMV = mv.column(q), fzRef = ref.column(q);
        for (size_t k = 10; k < 150; k += 20) {
            SCOPED_TRACE("t = " + std::to_string(time[k]) + " " + w);
            EXPECT_LT(std::fabs(yaw[k]), 1e-3) << "rad/s";
            EXPECT_NEAR(v[k], vRef[k], 0.1 * vRef[k]);
            EXPECT_NEAR(vMV[k], v[k], 0.01 * v[k]);
            EXPECT_NEAR(fz[k], fzRef[k], 0.1 * fzRef[k]);
            EXPECT_NEAR(fzMV[k], fz[k], 0.01 * fz[k]);
        }
    }
}

// The same runs' steady turn, two seconds after the step: its yaw rate, steady, the reference's
// (named) within 10 % and the explicit run's within 1 % of the LEIF run's.
inline void expectSteadyTurnAlike(const AppRun &leif, const AppRun &mv, const AppRun &ref, const char *refName)
{
    const std::vector<double> time = leif.column("Time"), yaw = leif.column("Car.YawRate");
    const std::vector<double> yawMV = mv.column("Car.YawRate"), yawRef = ref.column("Car.YawRate");
    const size_t steady = 350;
    EXPECT_GT(yaw[steady], 0.2) << "rad/s";
    EXPECT_NEAR(yaw[steady + 30], yaw[steady], 0.03 * yaw[steady]) << "steady";
    for (size_t k = steady - 20; k < time.size(); k += 10) {
        SCOPED_TRACE("t = " + std::to_string(time[k]));
        EXPECT_NEAR(yaw[k], yawRef[k], 0.1 * yawRef[k]) << refName;
        EXPECT_NEAR(yawMV[k], yaw[k], 0.01 * yaw[k]) << "explicit and LEIF";
    }
}

} // namespace linkcar
