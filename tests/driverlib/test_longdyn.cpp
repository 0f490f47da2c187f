// The longitudinal controller against a point-mass car with engine, clutch and five-speed gearbox:
// start from rest, shifting, holding and changing the profile speed, stopping; and the set-up's
// numeric rules.
#include "LongFixture.h"

#include "MsgCapture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace drvtest;

namespace {

struct ShiftSeen {
    double t;
    int from, to;
    double nBefore;
};

// Runs the rig for the given time, recording gear changes, stalls and the speed band of the last
// `window` seconds.
struct DriveLog {
    std::vector<ShiftSeen> shifts;
    double vMin = 1e9, vMax = -1e9;
};

DriveLog drive(LongRig &rig, double seconds, double window)
{
    DriveLog r;
    const int n = (int)std::lround(seconds / rig.dt);
    for (int i = 0; i < n; i++) {
        const int g = rig.car.gear;
        const double nEng = rig.car.n;
        rig.step();
        if (rig.car.gear != g)
            r.shifts.push_back({rig.t, g, rig.car.gear, nEng});
        if (i >= n - (int)std::lround(window / rig.dt)) {
            r.vMin = std::min(r.vMin, rig.car.v);
            r.vMax = std::max(r.vMax, rig.car.v);
        }
    }
    return r;
}

} // namespace

TEST(LongDynLoop, ManualStartsShiftsUpHoldsSpeedAndStops)
{
    LongRig rig;
    rig.prof.v1 = 50 * kKmh;
    const DriveLog up = drive(rig, 25.0, 8.0);
    EXPECT_FALSE(rig.car.stalled);
    EXPECT_EQ(rig.state().Phase, 0);
    // Up through the gears, one at a time, each at the engine's upper shift speed
    ASSERT_GE(up.shifts.size(), 2u);
    for (const ShiftSeen &s : up.shifts) {
        EXPECT_EQ(s.to, s.from + 1);
        EXPECT_GE(s.nBefore, 0.9 * 3000 * kRpm);
    }
    EXPECT_NEAR(up.vMin, 50 * kKmh, 1 * kKmh);
    EXPECT_NEAR(up.vMax, 50 * kKmh, 1 * kKmh);
    EXPECT_EQ(rig.drv->LongDyn.Out.Clutch, 0.0);

    // Stop task: brake to standstill, shifting down and declutching so the engine keeps running
    rig.drv->ReCon.DriveMode = 2;
    rig.drv->ReCon.Decel = 2.0;
    const DriveLog stop = drive(rig, 15.0, 2.0);
    EXPECT_LT(stop.vMax, 0.01);
    EXPECT_FALSE(rig.car.stalled);
    EXPECT_GT(rig.car.n, 600 * kRpm);
    EXPECT_GT(rig.drv->LongDyn.Out.Clutch, 0.99);
    EXPECT_GT(rig.drv->LongDyn.Out.Brake, 0.05);
    ASSERT_FALSE(stop.shifts.empty());
    EXPECT_LT(stop.shifts.back().to, up.shifts.back().to);
}

TEST(LongDynLoop, FollowsASpeedStepAndAStepDown)
{
    LongRig rig;
    rig.prof.v1 = 30 * kKmh;
    rig.prof.v2 = 70 * kKmh;
    rig.prof.sStep = 150.0;
    DriveLog r = drive(rig, 40.0, 5.0);
    EXPECT_NEAR(r.vMin, 70 * kKmh, 1 * kKmh);
    EXPECT_NEAR(r.vMax, 70 * kKmh, 1 * kKmh);
    const int gearHigh = rig.car.gear;

    rig.prof.v2 = 20 * kKmh;   // the profile ahead drops
    r = drive(rig, 30.0, 5.0);
    EXPECT_NEAR(r.vMin, 20 * kKmh, 1 * kKmh);
    EXPECT_NEAR(r.vMax, 20 * kKmh, 1 * kKmh);
    EXPECT_LT(rig.car.gear, gearHigh);
    EXPECT_FALSE(rig.car.stalled);
}

TEST(LongDynLoop, UpshiftFollowsTheClutchTiming)
{
    // T = 1 s, symmetric: clutch pressed by 0.4 s, gear changed at 0.5 s, held until 0.6 s,
    // released by 1.0 s.
    LongRig rig;
    rig.prof.v1 = 50 * kKmh;
    while (rig.state().ShiftReq == 0 || rig.state().Phase != 0) {
        rig.step();
        ASSERT_LT(rig.t, 20.0);
    }
    const double t0 = rig.state().tShiftStart;
    const int g0 = rig.car.gear;
    double tGear = -1;
    while (rig.t < t0 + 1.2) {
        rig.step();
        const double ts = rig.t - t0, c = rig.drv->LongDyn.Out.Clutch;
        if (tGear < 0 && rig.car.gear != g0)
            tGear = ts;
        if (ts > 0.41 && ts < 0.59) {
            EXPECT_NEAR(c, 1.0, 1e-9) << ts;
        }
        if (ts > 1.01) {
            EXPECT_LT(c, 0.05) << ts;
        }
    }
    EXPECT_NEAR(tGear, 0.5, 0.002);
}

TEST(LongDynLoop, RepeatedEvaluationGivesIdenticalOutputs)
{
    LongRig once, thrice;
    once.prof.v1 = thrice.prof.v1 = 40 * kKmh;
    for (int i = 0; i < 15000; i++) {
        once.step();
        thrice.step(2);
        const tDrvLongOut &a = once.drv->LongDyn.Out, &b = thrice.drv->LongDyn.Out;
        ASSERT_EQ(a.Gas, b.Gas) << i;
        ASSERT_EQ(a.Brake, b.Brake) << i;
        ASSERT_EQ(a.Clutch, b.Clutch) << i;
        ASSERT_EQ(a.GearNo, b.GearNo) << i;
    }
}

TEST(LongDynLoop, AutomaticSelectsDriveCreepsAndHoldsSpeed)
{
    LongRig rig(false);
    rig.prof.v1 = 40 * kKmh;
    rig.car.ratio[1] = 1.0;   // one gear: the gearbox's own shifting is not the driver's business
    const DriveLog r = drive(rig, 25.0, 5.0);
    EXPECT_EQ(rig.drv->LongDyn.Out.GearNo, 1);
    EXPECT_EQ(rig.drv->LongDyn.Out.Clutch, 0.0);
    EXPECT_NEAR(r.vMin, 40 * kKmh, 1 * kKmh);
    EXPECT_NEAR(r.vMax, 40 * kKmh, 1 * kKmh);
}

TEST(LongDynSetup, PreviewLengthensWithMass)
{
    const struct {
        double mass, add;
    } cases[] = {{900, 0.0}, {1000, 0.0}, {2250, 0.2}, {3500, 0.4}, {38000, 1.0}};
    for (const auto &c : cases) {
        DrvPtr drv = newRecord();
        drv->Vehicle.Mass = c.mass;
        drv->Knowl.Long.tPreviewAcc = 1.5;
        KVTDrv_Init_tPreview(drv.get());
        EXPECT_NEAR(drv->Knowl.Long.tPreviewAcc, 1.5 + c.add, 1e-12) << c.mass;
        EXPECT_NEAR(drv->Knowl.Long.tPreviewBra, 0.75 * (1.5 + c.add), 1e-12) << c.mass;
    }
}

TEST(LongDynSetup, ShiftTimingAndAccuracyGain)
{
    const struct {
        double coef, stored, tA, tB, tC;
    } timing[] = {{0.0, 0.0, 0.4, 0.5, 0.6},
                  {1.5, 0.99, 0.4 * 2.485, 0.5 * 1.99, 0.6 * 1.66},
                  {0.5, 0.5, 0.4 * 1.75, 0.5 * 1.5, 0.6 * (1.0 / 3.0 + 1.0)},
                  {-2.0, -0.99, 0.4 * 0.010000000000000009, 0.5 * 0.010000000000000009, 0.6 * 0.010000000000000009}};
    for (const auto &c : timing) {
        LongRig rig;
        rig.drv->DecShift.tSwitchGear_asCoef = c.coef;
        KVTDrv_LongDynInit(rig.drv.get());
        EXPECT_EQ(rig.drv->DecShift.tSwitchGear_asCoef, c.stored);
        EXPECT_NEAR(rig.drv->LongDyn.tA, c.tA, 1e-12) << c.coef;
        EXPECT_NEAR(rig.drv->LongDyn.tB, c.tB, 1e-12) << c.coef;
        EXPECT_NEAR(rig.drv->LongDyn.tC, c.tC, 1e-12) << c.coef;
    }
    const struct {
        double coef, gain;
    } accuracy[] = {{0.5, 5.125}, {1.0, 99.0}, {0.0, 2.0}};
    for (const auto &c : accuracy) {
        LongRig rig;
        rig.drv->Long.AccuracyCoef = c.coef;
        KVTDrv_LongDynInit(rig.drv.get());
        EXPECT_NEAR(rig.drv->LongDyn.AccGain, c.gain, 1e-12) << c.coef;
    }
}

TEST(LongDynSetup, StandardTableIsFlatAndBecomesTheKnowledge)
{
    LongRig rig;
    const tKVTDrvKnowlVehicle &kv = rig.drv->Knowl.Vehicle;
    ASSERT_EQ(kv.Aero.n, 50);
    EXPECT_NEAR(kv.Aero.v[0], 20 * kKmh, 1e-5);
    EXPECT_NEAR(kv.Aero.v[49], 510 * kKmh, 1e-4);
    for (double v : {0.0, 10.0, 50.0, 140.0, 200.0}) {
        EXPECT_NEAR(LongDyn_Curve(rig.drv->Lim[DrvLim_axAccel], v), 2.0, 1e-4) << v;
        EXPECT_NEAR(LongDyn_Curve(rig.drv->Lim[DrvLim_axBrake], v), -4.0, 1e-4) << v;
    }
    EXPECT_EQ(rig.drv->Knowl.Long.nSlipMax, 2);
}

TEST(LongDynSetup, ZeroWheelRadiusOrFinalDriveIsFatalButReplaced)
{
    MsgCapture msgs;
    LongRig rig;
    rig.drv->Knowl.Vehicle.rWheel = 0.0;
    rig.drv->Knowl.Vehicle.iDiff = 0.0;
    KVTDrv_LongDynInit(rig.drv.get());
    EXPECT_EQ(rig.drv->ErrInd, 400);
    EXPECT_EQ(rig.drv->LongDyn.rWheel, 0.3);
    EXPECT_EQ(rig.drv->LongDyn.iDiff, 1.0);
    EXPECT_EQ(msgs.count("Knowl.Vehc.rWheel = 0, please check your input", 400), 1);
    EXPECT_EQ(msgs.count("Knowl.Vehc.iDiff = 0, please check your input", 400), 1);
}

TEST(LongDynPedal, LimitedMovesAndBounds)
{
    LongRig rig;
    tDrvLongState &S = rig.drv->LongDyn.S;
    S.rLim = 10.0, S.qLim = 1000.0, S.M = 1.0;
    const struct {
        double p1, demand;
        int dir;
        double expect;
    } cases[] = {
        {0.0, 5.0, 0, 0.01},      // speed limit: 10 /s over 1 ms
        {0.995, 5.0, 0, 1.0},     // magnitude limit
        {0.2, -0.5, 1, 0.19},     // towards the accelerator: not below 0
        {0.005, -0.5, 1, 0.0},
        {-0.3, -0.2, -1, -0.29},  // towards the brake: speed-limited
        {-0.005, 0.5, -1, 0.0},
    };
    for (const auto &c : cases) {
        S.p1 = c.p1, S.r1 = 0.0, S.p = c.demand;
        KVTDrv_LongDynDerivsControl(rig.drv.get(), c.dir);
        EXPECT_NEAR(S.p, c.expect, 1e-12) << c.p1 << " " << c.demand;
    }
}

TEST(LongDynPedal, ZeroPreviewTimeStaysFinite)
{
    LongRig rig;
    rig.drv->Knowl.Long.tPreviewAcc = rig.drv->Knowl.Long.tPreviewBra = 0.0;
    rig.drv->Vehicle.Mass = 900;
    KVTDrv_LongDynInit(rig.drv.get());
    rig.prof.v1 = 30 * kKmh;
    for (int i = 0; i < 3000; i++) {
        rig.step();
        ASSERT_TRUE(std::isfinite(rig.state().aT)) << i;
        ASSERT_TRUE(std::isfinite(rig.drv->LongDyn.Out.Gas)) << i;
    }
}
