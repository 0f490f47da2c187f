// The multibody axles' stable substep rate on small stand-ins whose stability limits are known by
// hand: two masses on springs, mirrored and coupled, integrated as the explicit axles integrate
// (rate first, then position), their springs linear or progressive under a wheel load. The start's
// search at rest and under load, the run's growth watch and its adaptation of the rate, the LEIF
// integrator's fixed rate and its bound.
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
// With a hardening length x0 the springs are progressive, k q (1 + (q/x0)^2), and each mass carries
// its side's wheel load in x and y.
struct TwoMasses {
    double m = 1, k = 1e6, kc = 0, c = 20, x0 = 0;
    double q[2] = {}, qp[2] = {}, qpp[2] = {};
    double *qPtr[2] = {&q[0], &q[1]}, *qpPtr[2] = {&qp[0], &qp[1]}, *qppPtr[2] = {&qpp[0], &qpp[1]};
    tSuspKnCIF rec[2] = {};

    static void rest(void *self)
    {
        TwoMasses &t = *static_cast<TwoMasses *>(self);
        t.q[0] = t.q[1] = t.qp[0] = t.qp[1] = 0;
        t.rec[0] = t.rec[1] = tSuspKnCIF{};
    }
    double spring(double x) const { return x0 > 0 ? k * x * (1 + x * x / (x0 * x0)) : k * x; }
    static void substep(void *self, double dt)
    {
        TwoMasses &t = *static_cast<TwoMasses *>(self);
        for (int i = 0; i < 2; i++)
            t.qpp[i] = (-t.spring(t.q[i]) - t.kc * (t.q[i] - t.q[1 - i]) - t.c * t.qp[i] + t.rec[i].Frc2WC[0] +
                        t.rec[i].Frc2WC[1]) /
                       t.m;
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
    // The probe that loads the wheels with the given force.
    vq::mbaxle::RateProbe loadedProbe(double load)
    {
        vq::mbaxle::RateProbe p = probe();
        p.L = &rec[0];
        p.R = &rec[1];
        p.load = load;
        return p;
    }
    // Whether a run at the rate settles under the load on both masses: a second of cycles.
    bool settlesUnder(double load, int rate)
    {
        rest(this);
        rec[0].Frc2WC[0] = rec[1].Frc2WC[0] = load;
        for (int c = 0; c < 1000 * rate; c++) {
            substep(this, 0.001 / rate);
            if (!(std::fabs(q[0]) < 1))
                return false;
        }
        return std::fabs(qp[0]) < 1e-3;
    }
};

class MBAxleRate : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedDeltaT = SimCore.DeltaT; // the step is the whole program's: given back as found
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

TEST_F(MBAxleRate, SearchUnderLoadFindsARateThatHoldsWhileTheWheelsCarry)
{
    // Springs that stiffen under 7000 N to thirty times their rate at rest: the rest alone holds at 4,
    // where the loaded wheel runs away; the loaded search finds the rate at which it settles.
    TwoMasses t;
    t.x0 = 2e-4;
    const double load = 7000;
    osr.OSRate = osr.OSRateMin = 3;
    ASSERT_EQ(vq::mbaxle::searchStableRate(osr, t.probe()), 0);
    const int atRest = osr.OSRate;
    EXPECT_EQ(atRest, 4);
    EXPECT_FALSE(t.settlesUnder(load, atRest));
    osr.OSRate = osr.OSRateMin = 3;
    ASSERT_EQ(vq::mbaxle::searchStableRate(osr, t.loadedProbe(load)), 0);
    EXPECT_GT(osr.OSRate, atRest);
    EXPECT_EQ(osr.OSRateMin, osr.OSRate);
    EXPECT_EQ(t.rec[0].Frc2WC[0], 0) << "the records cleared again";
    EXPECT_EQ(t.q[0], 0);
    EXPECT_TRUE(t.settlesUnder(load, osr.OSRate));
    EXPECT_TRUE(t.settlesUnder(-load, osr.OSRate));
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
    int code = 0; // adaptRate's, where it ended
};

template <class Accel> WatchRun watch(tDynOSRate &osr, int cycles, Accel accel)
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
        if ((r.code = vq::mbaxle::adaptRate(osr, w)) < 0)
            r.endedAt = c;
        r.rate = std::max(r.rate, osr.OSRate);
    }
    return r;
}

TEST_F(MBAxleRate, RunWatchRaisesTheRateOnGrowthAndEndsTheRunBeforeNonsense)
{
    // A mode at the substeps' own pace (turning 120 degrees per substep), growing 1.8 % per substep:
    // the rate goes up as long as it grows, to the most, and when that does not stop it the run ends
    // while the accelerations are still of a size a car sees.
    auto growing = [](int k) { return 0.05 * std::pow(1.018, k) * std::cos(k * 2 * M_PI / 3); };
    const WatchRun g = watch(osr, 1000, growing);
    ASSERT_GE(g.endedAt, 0);
    EXPECT_EQ(g.code, vq::mbaxle::RateAtMost);
    EXPECT_EQ(g.rate, 100) << "it rose as long as the growth lasted";
    const double ended = 0.05 * std::pow(1.018, 4 * g.endedAt);
    EXPECT_LT(ended, 1e4) << "m/s^2 when it ended";
    EXPECT_GT(ended, 10) << "m/s^2: not on the first sign of growth";

    // A slower mode (20 degrees per substep), as an axle tied to a vehicle that hands it its forces
    // a cycle late feeds at any rate: no rate is spent on it, and the run ends at a hundredfold.
    auto slow = [](int k) { return 0.05 * std::pow(1.018, k) * std::cos(k * M_PI / 9); };
    const WatchRun s = watch(osr, 1000, slow);
    ASSERT_GE(s.endedAt, 0);
    EXPECT_EQ(s.code, vq::mbaxle::RateSlowGrowth);
    EXPECT_EQ(s.rate, 4);
    const double slowEnded = 0.05 * std::pow(1.018, 4 * s.endedAt);
    EXPECT_LT(slowEnded, 1e4) << "m/s^2 when it ended";
    EXPECT_GT(slowEnded, 10);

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
    EXPECT_EQ(nan.code, vq::mbaxle::RateNotFinite);
}

TEST_F(MBAxleRate, RunRateComesBackDownOnceAGrowthHasPassed)
{
    // A mode at the substeps' pace that grows for 0.12 s (as at a hard launch) and then dies away
    // once the rate carries it (here, it dies anyway): the rate rises while it
    // grows, holds until it is over and then, with its floor, comes back to the start's rate within
    // a drive's minute, so the cost of the cycles after a hard stretch is that of the car at rest.
    auto growsThenDies = [](int k) {
        const double top = 0.05 * std::pow(1.018, 480);
        return (k < 480 ? 0.05 * std::pow(1.018, k) : top * std::pow(0.98, k - 480)) * std::cos(k * 2 * M_PI / 3);
    };
    vq::mbaxle::GrowthWatch w;
    osr.OSRate = osr.OSRateMin = 4;
    DynOSRate_Reset(&osr);
    int top = 0, k = 0, at30s = 0;
    for (int c = 0; c < 60000; c++) {
        for (int s = 0; s < 4; s++, k++) {
            const double a[2] = {growsThenDies(k), 0};
            vq::mbaxle::growthSubstep(w, a, 2);
        }
        ASSERT_EQ(vq::mbaxle::adaptRate(osr, w), 0) << c;
        top = std::max(top, osr.OSRate);
        if (c == 30000)
            at30s = osr.OSRate;
    }
    EXPECT_GT(top, 4);
    EXPECT_LT(top, 100) << "the growth stopped at a rate that held";
    EXPECT_LT(at30s, top);
    EXPECT_EQ(osr.OSRate, 4);
    EXPECT_EQ(osr.OSRateMin, 4);
}

TEST_F(MBAxleRate, FixedRateWatchEndsAGrowthOnlyWhenItRunsAway)
{
    auto runs = [](double (*accel)(int)) {
        vq::mbaxle::GrowthWatch w;
        int k = 0;
        for (int c = 0; c < 1000; c++) {
            for (int s = 0; s < 2; s++, k++) {
                const double a[1] = {accel(k)};
                vq::mbaxle::growthSubstep(w, a, 1);
            }
            if (vq::mbaxle::watchFixedRate(w) < 0)
                return c;
        }
        return -1;
    };
    const int ended = runs([](int k) { return 0.05 * std::pow(1.02, k) * std::cos(k * 2.0); });
    EXPECT_GT(ended, 30);
    EXPECT_LT(0.05 * std::pow(1.02, 2 * ended), 1e4) << "m/s^2 when it ended";
    EXPECT_EQ(runs([](int k) { return 400 * std::exp(-k / 60.0) * std::cos(k * 0.9); }), -1);
    EXPECT_EQ(runs([](int k) { return 50 * std::sin(k * 0.3); }), -1);
}

TEST_F(MBAxleRate, FixedRateIsReadWithinItsBound)
{
    const struct {
        const char *text;
        bool ok;
        int rate;
    } cases[] = {{"", true, 2},
                 {"OSRate = 7\n", true, 7},
                 {"OSRate = 1000\n", true, 1000},
                 {"OSRate = 1000000000\n", false, 0},
                 {"OSRate = 0\n", false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        tInfos *axle = InfoNew();
        const std::string all = std::string("#INFOFILE1.1 - Do not remove this line!\n") + c.text;
        ASSERT_EQ(InfoReadMem(nullptr, axle, all.c_str(), all.size()), 0);
        int rate = 0;
        EXPECT_EQ(vq::mbaxle::readFixedRate(axle, "DoubleWishbone", 2, rate), c.ok);
        if (c.ok)
            EXPECT_EQ(rate, c.rate);
        else
            EXPECT_TRUE(capture.has("DoubleWishbone: 'OSRate' = ", LogKind_Err));
        InfoDelete(axle);
    }
    EXPECT_TRUE(capture.has("'OSRate' = 1000000000 must be from 1 to 1000 substeps per cycle, file", LogKind_Err));
}

} // namespace
