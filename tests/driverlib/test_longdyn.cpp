// The longitudinal controller against a point-mass car with engine, clutch and five-speed gearbox:
// start from rest, shifting, holding and changing the profile speed, stopping; and the set-up's
// numeric rules.
#include "LatFixture.h"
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
    // Once the stop has entered the start phase the brake stays on until the car stands
    double brakeRolling = 1.0;
    for (int i = 0; i < 8000; i++) {
        rig.step();
        if (rig.state().Phase == 1 && rig.car.v > 0.01)
            brakeRolling = std::min(brakeRolling, rig.drv->LongDyn.Out.Brake);
    }
    EXPECT_GT(brakeRolling, 0.1);
    const DriveLog stop = drive(rig, 7.0, 2.0);
    EXPECT_LT(stop.vMax, 0.01);
    EXPECT_FALSE(rig.car.stalled);
    EXPECT_GT(rig.car.n, 600 * kRpm);
    EXPECT_GT(rig.drv->LongDyn.Out.Clutch, 0.99);
    EXPECT_GT(rig.drv->LongDyn.Out.Brake, 0.05);
    EXPECT_LT(rig.car.gear, up.shifts.back().to);
}

// A stop demanded while the driver gets ready to engage the clutch after slowing to a crawl (the
// car rolling at walking pace behind a car that stops): the brake comes on and the car stands,
// where the launch would let it roll on.
TEST(LongDynLoop, AStopDemandedWhileTheLaunchBeginsBrakes)
{
    LongRig rig;
    rig.prof.v1 = 40 * kKmh;
    rig.prof.v2 = 9 * kKmh;
    rig.prof.sStep = 60.0;
    for (int i = 0; i < 40000 && !(rig.t > 10.0 && rig.state().Phase == 2); i++)
        rig.step();
    ASSERT_EQ(rig.state().Phase, 2);
    ASSERT_GT(rig.car.v, 0.5);
    rig.drv->ReCon.DriveMode = 2;
    rig.drv->ReCon.Decel = 3.0;
    const double s0 = rig.car.s;
    double brake = 0.0;
    for (int i = 0; i < 1000; i++) {
        rig.step();
        brake = std::max(brake, rig.drv->LongDyn.Out.Brake);
    }
    EXPECT_GT(brake, 0.1);
    const DriveLog stop = drive(rig, 5.0, 2.0);
    EXPECT_LT(stop.vMax, 0.01);
    EXPECT_LT(rig.car.s - s0, 1.5);
    EXPECT_FALSE(rig.car.stalled);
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

    rig.prof.v2 = 20 * kKmh; // the profile ahead drops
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
    rig.car.ratio[1] = 1.0; // one gear: the gearbox's own shifting is not the driver's business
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

// Limit driving on learned knowledge: the working table is the knowledge's, short of the limits
// for the rally driver (braking min(d/2, d + 2), cornering max(a/2, a - 2)); the shift limits are
// the engine speeds learned for it where they were learned, and the rally driver's lower limits
// of gears 2 on move halfway to gear 1's.
TEST(LongDynSetup, LimitDrivingOnKnowledgeTakesTheLearnedTableAndEngineSpeeds)
{
    for (int rally : {0, 1}) {
        LongRig rig;
        tKVTDrv *d = rig.drv.get();
        d->Learn.Remember = 1, d->Learn.PT_Kind = 1;
        d->Long.DrivMaxSpeed = 1, d->Long.Rally_Active = rally;
        tKVTDrvKnowlVehicle &kv = d->Knowl.Vehicle;
        kv.Aero.n = 6;
        kv.Aero.Factor_axAccel = kv.Aero.Factor_axDecel = kv.Aero.Factor_ay = 1.0;
        for (int i = 0; i < 6; i++)
            kv.Aero.v[i] = 10.0 * (i + 1), kv.Aero.axAccel[i] = 3.0, kv.Aero.axDecel[i] = -8.0, kv.Aero.ay[i] = 9.0;
        for (int g = 1; g <= 5; g++)
            d->Learn.NEngMin_S[g] = (1000 + 100 * g) * kRpm, d->Learn.NEngMax_S[g] = (5000 + 100 * g) * kRpm;
        d->Learn.NEngMax_S[3] = -9999.0; // not learned: the parameter stays
        KVTDrv_LongDynInit(d);
        const tDrvLongDyn &L = d->LongDyn;
        ASSERT_EQ(L.nTable, 6);
        EXPECT_FLOAT_EQ(L.Tab_a[2], 3.0f);
        EXPECT_FLOAT_EQ(L.Tab_d[2], rally ? -6.0f : -8.0f) << rally;
        EXPECT_FLOAT_EQ(L.Tab_y[2], rally ? 7.0f : 9.0f) << rally;
        const tKVTDrvParamDecShift &ds = d->DecShift;
        EXPECT_NEAR(ds.nEngineMin[0], 1100 * kRpm, 1e-9);
        EXPECT_NEAR(ds.nEngineMin[3], (rally ? 0.5 * (1400 + 1100) : 1400) * kRpm, 1e-9) << rally;
        EXPECT_NEAR(ds.nEngineMax[1], 5200 * kRpm, 1e-9);
        EXPECT_NEAR(ds.nEngineMax[2], 3000 * kRpm, 1e-9);
        EXPECT_EQ(d->ErrInd, 0);
    }
}

// Basic learning corrects what would disturb it, each with its old and new value.
TEST(LongDynSetup, BasicLearningCorrectionsAreReported)
{
    MsgCapture msgs;
    LongRig rig;
    tKVTDrv *d = rig.drv.get();
    d->Learn.ControllerDyn = 1;
    d->Long.DevMax = 2.0, d->Long.tReact = 0.7, d->Long.dtAccBrake = 0.3;
    KVTDrv_LongDynInit(d);
    EXPECT_EQ(d->Long.DevMax, 0.0);
    EXPECT_EQ(d->Long.tReact, 0.0);
    EXPECT_EQ(d->Long.dtAccBrake, 0.001);
    EXPECT_EQ(d->DecShift.tSwitchGear, 0.5);
    EXPECT_EQ(d->ErrInd, 100);
    for (const char *line : {"  Old tolerated speed deviation = 2.000 ", "  New tolerated speed deviation = 0.0 ",
                             "  Old reaction time = 0.700 ", "  New reaction time = 0.0 ",
                             "  New duration of changing pedals = 0.001 ", "  Old time for shifting = 1.000 "})
        EXPECT_EQ(msgs.count(line, 10), 1) << line;
    EXPECT_EQ(msgs.count("Function: KVTDrv_LongDynInit", 10), 4);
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
    // A case a line: each comment belongs to its case.
    // clang-format off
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
    // clang-format on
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

// Standing start on the speed profile: the driver looks past the preview point for where the
// profile rises above the start speed and takes the top of that rise as the start's target.
TEST(LongDynStart, LookAheadFindsTheTopOfTheRise)
{
    LongRig rig;
    const float x[] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    const float y[] = {0, 0, 0, 0, 2.5f, 5, 7.5f, 10, 10, 10, 10};
    rig.drv->SDV.Sp = KVTDrv_SpGen(11, x, y, 0);
    rig.drv->Road.roadlen = 200.0;
    rig.drv->LongDyn.ControlMode = 0;
    while (rig.state().Phase != 2 && rig.state().Sub < 5) {
        rig.step();
        ASSERT_LT(rig.t, 10.0);
    }
    EXPECT_GT(rig.state().sStartLook, 60.0);
    EXPECT_LT(rig.state().sStartLook, 85.0);
    EXPECT_NEAR(rig.state().vTs, 10.0, 0.5);
    KVTDrv_SpDelete(rig.drv->SDV.Sp);
    rig.drv->SDV.Sp = nullptr;
}

TEST(LongDynStart, LookAheadReachingTheCourseEndIsReportedOnceAndTheCarWaits)
{
    MsgCapture msgs;
    LongRig rig;
    rig.drv->Road.roadlen = 30.0; // no profile: 0 everywhere up to the end
    rig.drv->LongDyn.ControlMode = 0;
    rig.run(6.0);
    EXPECT_EQ(msgs.count("Car close to end of course, not enough road information available.", 100), 1);
    EXPECT_EQ(msgs.count("Function: KVTDrv_LongDynStartingLogic (t=", 10), 1);
    EXPECT_EQ(rig.state().Phase, 1);
    EXPECT_EQ(rig.state().Sub, 3);
    EXPECT_LT(rig.car.v, 0.01);
}

// Waiting at standstill: with tSSNeutralGear set the driver takes the gear out and lets the clutch
// up, unless a stop task keeps him ready; a start from neutral engages gear 1 first.
TEST(LongDynStart, NeutralAtStandstill)
{
    const struct {
        double tNeutral;
        int stopTask, gear;
        bool clutchUp;
    } cases[] = {
        {-1.0, 0, 1, false},
        {0.0, 0, 0, true},
        {0.0, 1, 1, false},
    };
    for (const auto &c : cases) {
        LongRig rig;
        rig.drv->DecShift.tSSNeutralGear = c.tNeutral;
        rig.drv->Dr.ReCon.StopTask = c.stopTask;
        rig.run(8.0);
        EXPECT_EQ(rig.drv->LongDyn.Out.GearNo, c.gear) << c.tNeutral << " " << c.stopTask;
        EXPECT_EQ(rig.drv->LongDyn.Out.Clutch < 0.01, c.clutchUp) << c.tNeutral << " " << c.stopTask;
        EXPECT_LT(rig.car.v, 0.01);
        if (c.gear != 0)
            continue;
        EXPECT_EQ(rig.state().NeutralState, 3);
        rig.prof.v1 = 30 * kKmh;
        const DriveLog r = drive(rig, 20.0, 3.0);
        ASSERT_FALSE(r.shifts.empty());
        EXPECT_EQ(r.shifts.front().from, 0);
        EXPECT_EQ(r.shifts.front().to, 1);
        EXPECT_NEAR(r.vMin, 30 * kKmh, 1 * kKmh);
        EXPECT_FALSE(rig.car.stalled);
    }
}

// The host's clutch comes up while the gear is being changed: the shift is given up, the new gear
// stays and the clutch follows the host.
TEST(LongDynLoop, ShiftIsAbandonedWhenTheHostClutchComesUp)
{
    LongRig rig;
    rig.prof.v1 = 50 * kKmh;
    while (rig.state().ShiftReq == 0 || rig.state().Phase != 0) {
        rig.step();
        ASSERT_LT(rig.t, 20.0);
    }
    const double t0 = rig.state().tShiftStart;
    const int g0 = rig.car.gear;
    while (rig.drv->LongDyn.Out.GearNo == g0) {
        if (rig.t - t0 > 0.45)
            rig.drv->Dr.ClutchMan = 0.2;
        rig.step();
        ASSERT_LT(rig.t, t0 + 1.0);
    }
    EXPECT_NEAR(rig.t - t0, 0.5, 0.002);
    EXPECT_EQ(rig.state().ShiftReq, 0);
    EXPECT_NEAR(rig.drv->LongDyn.Out.Clutch, 0.2, 0.005);
    EXPECT_EQ(rig.drv->LongDyn.Out.GearNoTrgt, g0 + 1);
}

// A tolerated deviation (band about 1.5 m/s per second of preview): inside the band the driver
// leaves the pedal where it is; beyond it he follows after the reaction time.
TEST(LongDynLoop, ToleratedDeviationAndReactionTime)
{
    double tReached[2];
    const double tReact[2] = {0.0, 1.5};
    for (int k = 0; k < 2; k++) {
        LongRig rig;
        rig.drv->Long.DevMax = 1.0;
        rig.drv->Long.tReact = tReact[k];
        rig.prof.v1 = 50 * kKmh;
        rig.run(30.0);
        const double v0 = rig.car.v;
        EXPECT_NEAR(v0, 50 * kKmh, 1.5 * 1.5) << k;
        rig.prof.v1 = v0 + 3 * kKmh;
        double gasMin = 1, gasMax = 0;
        for (int i = 0; i < 10000; i++) {
            rig.step();
            gasMin = std::min(gasMin, rig.drv->LongDyn.Out.Gas);
            gasMax = std::max(gasMax, rig.drv->LongDyn.Out.Gas);
        }
        EXPECT_LT(gasMax - gasMin, 0.01) << k;
        rig.prof.v1 = 80 * kKmh;
        const double v1 = rig.car.v, tSwitch = rig.t;
        while (rig.car.v < v1 + 2 * kKmh) {
            rig.step();
            ASSERT_LT(rig.t, tSwitch + 10.0);
        }
        tReached[k] = rig.t - tSwitch;
        const DriveLog r = drive(rig, 25.0, 5.0);
        EXPECT_GT(r.vMin, 80 * kKmh - 1.5 * 1.5 - 0.3) << k;
    }
    EXPECT_NEAR(tReached[1] - tReached[0], 1.5, 0.3);
}

// Learning runs tune the previews over the evaluated section: lagging behind the profile while
// accelerating hard shortens the accelerating preview by a tenth, at 0.05 s per second; braking
// late shortens the braking preview. Without the section measure nothing changes.
TEST(LongDynLearn, PreviewTimesAdjustedOverTheSection)
{
    const struct {
        int task;
        double measure;
        int adjusted;
    } cases[] = {
        {300, 5.0, -1},
        {300, 0.0, 0},
        {310, 5.0, -2},
    };
    for (const auto &c : cases) {
        LongRig rig;
        tKVTDrv *d = rig.drv.get();
        d->Learn.ControllerDyn = 1;
        d->Learn.vG2nEng075 = 10.0;
        KVTDrv_LongDynInit(d);
        tDrvLearnProc &lp = d->LearnProc;
        lp.DevVelAccMax = lp.DevVelBraMax = c.measure;
        lp.DevVelAccMaxLast = lp.DevVelBraMaxLast = 1.0;
        rig.prof.v1 = 50 * kKmh;
        if (c.task == 310) {
            rig.run(25.0);
            rig.prof.v1 = 20 * kKmh;
        }
        lp.Task = c.task, lp.sSecStart = rig.car.s + 1.0, lp.sSecEnd = rig.car.s + 1000.0;
        const double acc0 = d->LongDyn.tPreAcc, bra0 = d->LongDyn.tPreBra;
        rig.run(8.0);
        EXPECT_EQ(lp.Adjusted, c.adjusted) << c.task << " " << c.measure;
        EXPECT_EQ(c.task == 300 ? lp.nChangeAcc : lp.nChangeBra, c.adjusted != 0 ? -1 : 0);
        EXPECT_NEAR(d->Knowl.Long.tPreviewAcc, c.adjusted == -1 ? 0.9 * acc0 : acc0, 1e-9);
        EXPECT_NEAR(d->Knowl.Long.tPreviewBra, c.adjusted == -2 ? 0.9 * bra0 : bra0, 1e-9);
    }
}

// Off the course the driver comes off the throttle and slows down; back on it, the offset is gone.
TEST(LongDynLoop, OffCourseSlowsDownUntilBackOnCourse)
{
    LongRig rig;
    rig.prof.v1 = 60 * kKmh;
    rig.run(25.0);
    rig.drv->LatDyn.OffState = 1;
    rig.run(3.0);
    EXPECT_LT(rig.car.v, 50 * kKmh);
    EXPECT_LT(rig.state().SpeedOff, -1.0);
    rig.drv->LatDyn.OffState = 3;
    rig.run(0.1);
    EXPECT_EQ(rig.state().SpeedOffRaw, 0.0);
    rig.drv->LatDyn.OffState = 0;
    const DriveLog r = drive(rig, 25.0, 3.0);
    EXPECT_NEAR(r.vMin, 60 * kKmh, 1 * kKmh);
    EXPECT_NEAR(r.vMax, 60 * kKmh, 1 * kKmh);
}

// An assistance system caps the pedal: the driver follows the cap after its delay T and at a
// limited pedal speed; a delay of 10 s or more switches the cap off.
TEST(LongDynLoop, AdasPedalLimitFollowsTheDelayedDemand)
{
    for (double T : {0.5, 10.0}) {
        LongRig rig;
        rig.prof.v1 = 80 * kKmh;
        rig.run(30.0);
        const double gas0 = rig.drv->LongDyn.Out.Gas;
        ASSERT_GT(gas0, 0.05);
        double gasBefore = 1, gasAfter = 1;
        const double t0 = rig.t;
        while (rig.t < t0 + 1.5) {
            rig.drv->Dr.ReCon.ADAS_LD_Coef = 0.01;
            rig.drv->Dr.ReCon.ADAS_LD_T = T;
            rig.step();
            if (rig.t < t0 + 0.45)
                gasBefore = std::min(gasBefore, rig.drv->LongDyn.Out.Gas);
            else
                gasAfter = rig.drv->LongDyn.Out.Gas;
        }
        EXPECT_GT(gasBefore, 0.8 * gas0) << T;
        if (T < 10.0)
            EXPECT_LE(gasAfter, 0.01 + 0.002 + 1e-9); // within one pedal step of the cap
        else
            EXPECT_GT(gasAfter, 0.8 * gas0);
    }
}

// Diagnostic mode 1004 reports how far the braking driver used the acceleration diagram in a
// curve, once per peak and at each turn of the lateral acceleration, and leaves the pedals alone.
TEST(LongDynDiag, GGExponentPeaksAreReported)
{
    MsgCapture msgs;
    std::vector<double> brake[2];
    for (int mode : {1, 1004}) {
        LongRig rig;
        tKVTDrv *d = rig.drv.get();
        d->OperatingMode = mode;
        d->LatDyn.Ang = 0.2;
        rig.prof.v1 = 50 * kKmh;
        rig.car.v = 50 * kKmh, rig.car.gear = 4;
        d->Dr.GearNoAct = 4;
        KVTDrv_LongDynInit(d);
        for (int i = 1; i <= 2000; i++) {
            const double t = i * 0.001;
            d->tDrv = d->tAcc = t, d->Accepted = 1;
            d->Sit.v = 50 * kKmh, d->Sit.ax = -2.0;
            d->Sit.ay = t < 1.0 ? 1.0 + 2.0 * t : 3.0 - 2.0 * (t - 1.0);
            d->Sit.ayJerk = t < 1.0 ? 2.0 : -2.0;
            KVTDrv_LongDynEval(d);
            brake[mode == 1 ? 0 : 1].push_back(d->LongDyn.Out.Brake - d->LongDyn.Out.Gas);
        }
    }
    EXPECT_EQ(brake[0], brake[1]);
    EXPECT_EQ(msgs.count("GGExpLearn (t=", 10), 1);
    EXPECT_EQ(msgs.count("GGExpLearn ay_max (t=1.0", 10), 1);
}

// Operating mode 1005: a downshift under braking waits, clutch pressed, until the brake is
// released and then goes straight to the lowest gear the engine speed allows.
TEST(LongDynLoop, DownshiftUnderBrakingWaitsForTheRelease)
{
    LongRig rig;
    tKVTDrv *d = rig.drv.get();
    d->OperatingMode = 1005;
    rig.prof.v1 = 70 * kKmh;
    rig.run(30.0);
    const int gHigh = rig.car.gear;
    ASSERT_GE(gHigh, 4);
    d->ReCon.DriveMode = 2, d->ReCon.Decel = 1.5;
    while (rig.state().ShiftReq >= 0 || rig.state().ShiftState == 0) {
        rig.step();
        ASSERT_LT(rig.t, 60.0);
    }
    rig.run(1.0);
    EXPECT_EQ(rig.car.gear, gHigh);
    EXPECT_EQ(rig.drv->LongDyn.Out.Clutch, 1.0);
    d->ReCon.DriveMode = 0;
    const double v = rig.car.v;
    int expect = 1;
    while (expect + 1 < gHigh && v / 0.3 * 4.0 * rig.car.ratio[expect + 1] > 1300 * kRpm)
        expect++;
    while (rig.car.gear == gHigh) {
        rig.step();
        ASSERT_LT(rig.t, 70.0);
    }
    EXPECT_EQ(rig.car.gear, expect);
}

// Drive-cycle mode: the driver keeps to the lower edge of the tolerance band and, with room in the
// band and no curve close ahead, looks further ahead; a curve that limits the speed stops that.
TEST(LongDynLoop, DriveCycleModeUsesTheToleranceBand)
{
    for (double curv : {0.0, 0.05}) {
        LongRig rig;
        rig.drv->Long.DriveCycle_Coef = 1.0;
        rig.drv->Long.DriveCycle_Tol = 0.5;
        rig.drv->LatDyn.CurvDDC = curv;
        rig.prof.v1 = 50 * kKmh;
        const DriveLog r = drive(rig, 30.0, 5.0);
        EXPECT_GT(r.vMin, 50 * kKmh - 0.5 - 0.3) << curv;
        EXPECT_LT(r.vMax, 50 * kKmh - 0.5 + 0.3) << curv;
        if (curv == 0.0)
            EXPECT_GT(rig.state().P, rig.state().Pt + 0.5);
        else
            EXPECT_NEAR(rig.state().P, rig.state().Pt, 1e-6);
    }
}

// Rally driving on a left-hand arc: the throttle target follows the predicted side slip against
// its limit, a spinning rear cuts it, far off the line the driver brakes; the lateral preview is
// stretched in the corner and shrinks back on the straight; the left foot brakes the front.
TEST(LongDynRally, CornerTargetsLateralPreviewAndBrake)
{
    CourseStandIn course = makeCourse(500.0, 50.0, 3.0);
    LongRig rig;
    tKVTDrv *d = rig.drv.get();
    tKVTDrvRoad &road = d->Road;
    road.nCourse = (int)course.s.size();
    road.s = course.s.data(), road.x = course.x.data(), road.y = course.y.data();
    road.roadlen = course.s.back();
    const std::vector<float> w(course.s.size(), 1e4f);
    road.SpCourseX = KVTDrv_GenApproxSpline(road.nCourse, road.s, road.x, w.data(), 0);
    road.SpCourseY = KVTDrv_GenApproxSpline(road.nCourse, road.s, road.y, w.data(), 0);
    d->Long.Rally_Active = 1, d->Long.Rally_SideSlipCoef = 0.5, d->Long.Rally_BrakeSlipCoef = 0.0;
    d->Learn.PT_Kind = 1;
    d->Knowl.Lat.LimitSideSlip = 0.2, d->Knowl.Lat.tPreview = 1.0;
    KVTDrv_LongDynInit(d);
    const double lim = d->LongDyn.RallySideSlipLim;
    ASSERT_NEAR(lim, 0.2, 1e-12);
    rig.prof.v1 = 40 * kKmh;
    rig.run(20.0);
    ASSERT_EQ(rig.state().Phase, 0);
    EXPECT_EQ(rig.state().RallyMode, 2);

    d->LatDyn.CurvDDC = 0.02; // turning left: the side slip that counts is negative
    d->Sit.BetaRate = 0.05;
    const struct {
        double r, rearSlip, latDev;
        int sub;
        double aT;
    } cases[] = {
        {-0.5, 0.0, 0.0, 7, 0.25}, {0.1, 0.0, 0.0, 10, -1.15},
        {-1.0, 0.0, 0.0, 6, 1.0},  // from sub-state 10: no rally brake to release
        {-1.0, 0.5, 0.0, 6, 0.25}, // rear slip: factor 1 - (2.5 * 0.5 - 0.5)
        {-0.5, 0.0, 6.0, 2, -0.5}, // far off the line, on the throttle
    };
    for (const auto &c : cases) {
        rig.car.s = 520.0;
        d->Sit.BetaPred = -(c.r + 1.0) * lim;
        d->Sit.LongSlip[2] = d->Sit.LongSlip[3] = c.rearSlip;
        d->LatDyn.LatDev = c.latDev;
        rig.step();
        EXPECT_EQ(rig.state().RallyMode, 1) << c.r;
        EXPECT_EQ(rig.state().RallySub, c.sub) << c.r;
        EXPECT_NEAR(rig.state().aT, c.aT, 1e-9) << c.r;
    }
    EXPECT_NEAR(d->LatDyn.tPreview, 1.5, 1e-12);

    // Front wheels slipping more than the rear: the left foot brakes
    d->LatDyn.LatDev = 0.0;
    d->Sit.LongSlip[0] = d->Sit.LongSlip[1] = 0.2;
    d->Sit.LongSlip[2] = d->Sit.LongSlip[3] = 0.0;
    for (int i = 0; i < 100; i++) {
        rig.car.s = 520.0;
        rig.step();
    }
    EXPECT_GT(d->LongDyn.Out.Brake, 0.01);

    // Back on the straight
    d->Sit.LongSlip[0] = d->Sit.LongSlip[1] = 0.0;
    d->LatDyn.CurvDDC = 0.0;
    for (int i = 0; i < 1000; i++) {
        rig.car.s = 100.0;
        rig.step();
    }
    EXPECT_EQ(rig.state().RallyMode, 2);
    EXPECT_EQ(rig.state().RallyBrake, 0.0);
    EXPECT_NEAR(d->LatDyn.tPreview, 1.25, 1e-3);

    KVTDrv_SpDelete(road.SpCourseX);
    KVTDrv_SpDelete(road.SpCourseY);
    road = tKVTDrvRoad{};
}
