// The multibody axles' stable substep rate on small stand-ins whose stability limits are known by
// hand: two masses on springs, mirrored and coupled, integrated as the explicit axles integrate
// (rate first, then position). The start's search and the run's growth watch.
#include "MBAxleRate.h"

#include "InfoUtils.h"
#include "common/LogCapture.h"
#include "SimCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Masses m on springs k to the ground with dampers c, tied by a spring kc: the mirrored mode turns
// at sqrt(k/m), the opposed one at sqrt((k + 2 kc)/m). The explicit step is stable for a mode of
// rate w where 4 - 2 h c/m - (h w)^2 > 0.
struct TwoMasses {
    double m = 1, k = 1e6, kc = 0, c = 20;
    double q[2] = {}, qp[2] = {}, qpp[2] = {};
    double *qPtr[2] = {&q[0], &q[1]}, *qpPtr[2] = {&qp[0], &qp[1]}, *qppPtr[2] = {&qpp[0], &qpp[1]};

    static void rest(void *self)
    {
        TwoMasses &t = *static_cast<TwoMasses *>(self);
        t.q[0] = t.q[1] = t.qp[0] = t.qp[1] = 0;
    }
    static void substep(void *self, double dt)
    {
        TwoMasses &t = *static_cast<TwoMasses *>(self);
        for (int i = 0; i < 2; i++)
            t.qpp[i] = (-t.k * t.q[i] - t.kc * (t.q[i] - t.q[1 - i]) - t.c * t.qp[i]) / t.m;
        for (int i = 0; i < 2; i++) {
            t.qp[i] += t.qpp[i] * dt;
            t.q[i] += t.qp[i] * dt;
        }
    }
    vq::mbaxle::RateProbe probe()
    {
        vq::mbaxle::RateProbe p;
        p.n = 2;
        p.q = qPtr;
        p.qp = qpPtr;
        p.qpp = qppPtr;
        p.kind = this;
        p.toLoadedRest = rest;
        p.substep = substep;
        return p;
    }
};

class MBAxleRate : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedDeltaT = SimCore.DeltaT;   // the step is the whole program's: given back as found
        SimCore.DeltaT = 0.001;
        inf = InfoNew();
        DynOSRate_New(inf, "", &osr, 1, 2, 3);
    }
    void TearDown() override
    {
        DynOSRate_Delete(&osr);
        InfoDelete(inf);
        SimCore.DeltaT = savedDeltaT;
    }
    double savedDeltaT = 0;
    tInfos *inf = nullptr;
    tDynOSRate osr{};
    vqtest::LogCapture capture;
};

TEST_F(MBAxleRate, SearchFindsTheFirstRateEveryModeHoldsAtAndKeepsItAsTheFloor)
{
    const struct {
        const char *label;
        double kc, c;
        int rate;
    } cases[] = {
        // Both modes slow: the first trial holds.
        {"soft", 0, 20, 4},
        // The opposed mode at 12000 rad/s: 4, 5 and 6 substeps do not carry it (at 6,
        // 4 - 0.0067 - 4.0 < 0), 8 does. A rest that is exactly mirrored never moves that mode:
        // only the nudge finds it.
        {"stiff opposed mode", 7.15e7, 20, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        osr.OSRate = 3;
        osr.OSRateMin = 3;
        TwoMasses t;
        t.kc = c.kc;
        t.c = c.c;
        ASSERT_EQ(vq::mbaxle::searchStableRate(osr, t.probe()), 0);
        EXPECT_EQ(osr.OSRate, c.rate);
        EXPECT_EQ(osr.OSRateMin, c.rate) << "the run's adaptation never goes below a rate that held";
        EXPECT_EQ(t.q[0], 0) << "left at the loaded rest";
        EXPECT_EQ(t.qp[1], 0);
    }
}

TEST_F(MBAxleRate, SearchFailsSayingSoWhereNoRateHolds)
{
    // A damper that feeds energy in: no substep rate helps.
    TwoMasses t;
    t.c = -50;
    EXPECT_EQ(vq::mbaxle::searchStableRate(osr, t.probe()), -1);
    EXPECT_TRUE(capture.has("No numerical stability found with OSRate=100", LogKind_Err));
    EXPECT_EQ(osr.OSRate, 100);
}

// The run's watch fed with the accelerations of one substep after the other, four per cycle: the
// cycles until adaptRate ended the run (-1), or -1 when it never did, and the rate it reached.
struct WatchRun {
    int endedAt = -1;
    int rate = 0;
};

template <class Accel>
WatchRun watch(tDynOSRate &osr, int cycles, Accel accel)
{
    vq::mbaxle::GrowthWatch w;
    WatchRun r;
    osr.OSRate = osr.OSRateMin = 4;
    DynOSRate_Reset(&osr);
    int k = 0;
    for (int c = 0; c < cycles && r.endedAt < 0; c++) {
        for (int s = 0; s < 4; s++, k++) {
            const double a[2] = {accel(k), -0.5 * accel(k)};
            vq::mbaxle::growthSubstep(w, a, 2);
        }
        if (vq::mbaxle::adaptRate(osr, w) < 0)
            r.endedAt = c;
        r.rate = std::max(r.rate, osr.OSRate);
    }
    return r;
}

TEST_F(MBAxleRate, RunWatchRaisesTheRateOnGrowthAndEndsTheRunBeforeNonsense)
{
    // A mode turning 30 degrees per substep and growing 1.8 % per substep, as an axle tied to a
    // vehicle did at four substeps: the rate goes up, and when that does not stop it the run ends
    // while the accelerations are still of a size a car sees.
    auto growing = [](int k) { return 0.05 * std::pow(1.018, k) * std::cos(k * M_PI / 6); };
    const WatchRun g = watch(osr, 1000, growing);
    ASSERT_GE(g.endedAt, 0);
    EXPECT_GT(g.rate, 4);
    const double ended = 0.05 * std::pow(1.018, 4 * g.endedAt);
    EXPECT_LT(ended, 1e4) << "m/s^2 when it ended";
    EXPECT_GT(ended, 10) << "m/s^2: not on the first sign of growth";

    // Loads a vehicle puts on: a knock that dies away, a steady vibration, a smooth build-up.
    const struct {
        const char *label;
        double (*accel)(int);
    } calm[] = {
        {"knock", [](int k) { return 400 * std::exp(-k / 60.0) * std::cos(k * 0.9); }},
        {"vibration", [](int k) { return 50 * std::sin(k * 0.3); }},
        {"build-up to 320 m/s^2 in a second", [](int k) { return 2e-5 * k * k; }},
        // The inputs a cycle holds through its substeps: the load steps at each cycle's start, here
        // as a turn sets in, to 260 m/s^2 in 0.2 s.
        {"load stepping cycle by cycle",
         [](int k) {
             const int c = std::min(k / 4, 200);
             return 3.3e-5 * c * c * c;
         }},
    };
    for (const auto &c : calm) {
        SCOPED_TRACE(c.label);
        const WatchRun r = watch(osr, 1000, c.accel);
        EXPECT_EQ(r.endedAt, -1);
        EXPECT_EQ(r.rate, 4);
    }

    // A value that is not a number ends it at once.
    const WatchRun nan = watch(osr, 10, [](int k) { return k == 5 ? std::numeric_limits<double>::quiet_NaN() : 0.0; });
    EXPECT_EQ(nan.endedAt, 1);
}

} // namespace
