// Every multibody axle kind's dampers with either integrator, as the kind builds them for the default
// car from the chassis test data: the length rate the axle hands its substeps is the rate of change
// of the damper's length while the axle moves, and the damper damps the axle's own motion within the
// car's cycle.
#include "link_axle_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace susptest;
using vq::linkaxle::LinkAxle;

class AxleDamper : public LinkAxleTest, public testing::WithParamInterface<AxleCase> {
protected:
    AxleDamper() : LinkAxleTest(GetParam().file, GetParam().front, GetParam().springL0) {}

    // The damper lengths of both sides at the coordinates q + s qp, with the rates qp.
    void lengthsAt(LinkAxle &a, const std::vector<double> &q, const std::vector<double> &qp, double s, double l[2])
    {
        for (int i = 0; i < a.ax.n; i++) {
            *a.ax.qPtr[i] = q[i] + s * qp[i];
            *a.ax.qpPtr[i] = qp[i];
        }
        a.kinematics();
        a.calcLength();
        for (int k = 0; k < 2; k++)
            l[k] = a.ax.S[k].lDamp;
    }
};

// Away from the design position, every coordinate moving at a rate of its own: the rate equals the
// central difference of the length along the motion.
TEST_P(AxleDamper, RateIsTheLengthsRateOfChange)
{
    const AxleCase &c = GetParam();
    ASSERT_EQ(create(linkAxleCar({std::string("Integrator=") + c.integrator})), 0)
        << testing::PrintToString(problems());
    LinkAxle &a = *linkAxle();
    const int n = a.ax.n;
    std::vector<double> q(n), qp(n);
    for (int i = 0; i < n; i++) {
        q[i] = 3e-3 * std::sin(1.7 * i + 0.4);
        qp[i] = 0.1 * std::cos(0.9 * i + 0.2);
    }
    const double h = 1e-5; // s
    double lo[2], hi[2], l[2];
    lengthsAt(a, q, qp, -h, lo);
    lengthsAt(a, q, qp, +h, hi);
    lengthsAt(a, q, qp, 0, l);
    for (int s = 0; s < 2; s++) {
        SCOPED_TRACE(s == 0 ? "left" : "right");
        const double fd = (hi[s] - lo[s]) / (2 * h), v = a.ax.S[s].vDamp;
        EXPECT_GT(std::fabs(fd), 1e-3) << "m/s: the damper moves";
        EXPECT_NEAR(v, fd, 1e-6 + 1e-6 * std::fabs(fd)) << "m/s, length " << l[s] << " m";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AxleDamper, testing::ValuesIn(axleCases),
                         [](const testing::TestParamInfo<AxleCase> &p) {
                             return std::string(p.param.file) + "_" + p.param.integrator;
                         });

class AxleDamperStep : public AxleDamper {
protected:
    // How far the damper's length swings back and forth from 5 to 120 ms after both wheels' travel
    // stepped by 2 cm (its travel beyond the net change), the axle's dampers of the slope given
    // (N s/m).
    double swingAfterStep(const char *slope)
    {
        resetAxle();
        tInfos *inf = linkAxleCar({std::string("Integrator=") + GetParam().integrator});
        const std::string s = front ? "SuspF." : "SuspR.", at = std::string("1.0 ") + slope;
        InfoSetTxtV(inf, (s + "Damp_Push").c_str(), "0.0 0.0", at.c_str(), nullptr);
        InfoSetTxtV(inf, (s + "Damp_Pull").c_str(), "0.0 0.0", at.c_str(), nullptr);
        EXPECT_EQ(create(inf), 0) << testing::PrintToString(problems());
        LinkAxle *a = linkAxle();
        if (a == nullptr)
            return 0;
        EXPECT_EQ(cycle(0), 0);
        SimCore.State = SCState_Simulate;
        const int w0 = front ? 0 : 2;
        double first = 0, last = 0, travel = 0;
        for (int k = 0; k < 130; k++) {
            for (int w = w0; w < w0 + 2; w++) {
                car.pSuspMod[w]->q0 = k >= 10 ? 0.02 : 0;
                car.pSuspMod[w]->q0p = k == 10 ? 0.02 / 0.001 : 0;
            }
            if (cycle(0.001) != 0) {
                ADD_FAILURE() << "cycle " << k << ": " << testing::PrintToString(problems());
                break;
            }
            const double l = a->ax.S[0].lDamp;
            if (k == 15)
                first = l;
            else if (k > 15)
                travel += std::fabs(l - last);
            last = l;
        }
        SimCore.State = SCState_Idle;
        return travel - std::fabs(last - first);
    }
};

// Within the car's cycles the strut, the carrier and the links swing on the tire and the bushings
// after the step; the car's damper takes a good part of that swing out (to 0.23 to 0.52 of it),
// where an axle that reads no rate of its damper swings as without one.
TEST_P(AxleDamperStep, StepDiesFasterWithTheDamper)
{
    const double damped = swingAfterStep("2500.0"), free = swingAfterStep("0.0");
    EXPECT_GT(free, 1e-3) << "m: the axle swings without its damper";
    EXPECT_LT(damped, 0.7 * free) << "m";
}

const AxleCase stepCases[] = {
    {"McPherson", true, "0.3734", "LEIF"},       {"McPherson", true, "0.3734", "Explicit"},
    {"McPhersonExtend", true, "0.3734", "LEIF"}, {"McPhersonExtend", true, "0.3734", "Explicit"},
    {"FourLink", false, "0.3", "Explicit"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, AxleDamperStep, testing::ValuesIn(stepCases),
                         [](const testing::TestParamInfo<AxleCase> &p) {
                             return std::string(p.param.file) + "_" + p.param.integrator;
                         });

} // namespace
