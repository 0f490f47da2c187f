// Driving at the limit: the direction class of the acceleration, the grip utilisation of the curve's
// outer wheels against the learned slip and the correction it gives, the identification of the
// limits, the aero job's curves and the knowledge they are stored into; then a racing driver and a
// driver learning the maximal speed on the example's circuit.
#include "DrvRecord.h"
#include "MsgCapture.h"
#include "StepFixture.h"

#include "LongDynOpt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using drvtest::DrvPtr;

constexpr double kDeg = 0.017453292519943295;

tDrvSpline *flat(float value)
{
    const float x[2] = {0.0f, 100.0f}, y[2] = {value, value};
    return KVTDrv_LinIntGen(2, x, y);
}

// A driver record at a steady state of driving: limits 4 / 8 / 8 m/s^2 at the present speed, a
// learned maximal slip of 0.1 (longitudinal) and 0.1 rad (angle), and a working table of ten rows
// from 5 to 50 m/s.
struct OptRecord {
    DrvPtr drv = drvtest::newRecord();
    OptRecord(double raceLearnRate = 0.75)
    {
        tKVTDrv *d = drv.get();
        tDrvLongDyn &L = d->LongDyn;
        d->Learn.RaceLearnRate = raceLearnRate;
        L.S.aLimA = 4.0, L.S.aLimB = 8.0, L.S.aLimY = 8.0;
        L.LinSlipLong = flat(0.1f);
        L.LinSlipSide = flat(0.1f);
        L.nTable = 10;
        for (int r = 0; r < 10; r++)
            L.Tab_v[r] = 5.0f * (r + 1), L.Tab_a[r] = 4.0f, L.Tab_d[r] = -8.0f, L.Tab_y[r] = 8.0f;
        d->Lim[DrvLim_axAccel] = flat(4.0f);
        d->Lim[DrvLim_axBrake] = flat(-8.0f);
        d->Lim[DrvLim_ay] = flat(8.0f);
        d->Lim[DrvLim_ayCurv] = flat(8.0f);
        d->dt = 0.01;
        d->tDrv = 0.0;
        d->Accepted = 1;
        d->Sit.v = 20.0;
        d->Long.axMax = 2.0, d->Long.axMin = -4.0;
        KVTDrv_LongDynOptInit(d);
        d->Opt.tSpecial = -100.0; // long after any special manoeuvre
    }
    ~OptRecord()
    {
        KVTDrv_LinIntDelete(drv->LongDyn.LinSlipLong);
        KVTDrv_LinIntDelete(drv->LongDyn.LinSlipSide);
        KVTDrv_LinIntDelete(drv->Opt.GGExpAcc);
        KVTDrv_LinIntDelete(drv->Opt.GGExpBrake);
        for (int k = 0; k < DrvLim_N; k++) {
            KVTDrv_SpDelete(drv->Lim[k]);
            KVTDrv_SpDelete(drv->LimNew[k]);
        }
    }
    // Steps of dt at the present accelerations and slips.
    void run(double seconds)
    {
        for (int i = 0, n = (int)std::lround(seconds / drv->dt); i < n; i++) {
            drv->tDrv += drv->dt;
            drv->tTimerOpt += drv->dt;
            drv->tTimerOptC = drv->tTimerOpt;
            KVTDrv_LongDynOptimize(drv.get());
        }
    }
    void accel(double ax, double ay)
    {
        drv->Sit.ax = ax;
        drv->Sit.ay = ay;
    }
    const tDrvLongOpt &opt() const { return drv->Opt; }
};

TEST(DrvLimits, TheDirectionClassOfTheAccelerationOnTheNormalisedDiagram)
{
    struct Case {
        double ax, ay, D;
    };
    const Case cases[] = {
        {2.0, 5.6, 45 * kDeg},        // half the acceleration, 0.7 of the lateral limit
        {0.4, 7.2, std::asin(0.9)},   // nearly lateral
        {6.0, 9.0, 45 * kDeg},        // beyond both limits
        {3.6, 0.8, std::acos(0.9)},   // nearly longitudinal, accelerating
        {-7.2, -0.8, std::acos(0.9)}, // braking, against the braking limit
    };
    for (const Case &c : cases) {
        OptRecord r;
        r.accel(c.ax, c.ay);
        r.run(0.01);
        EXPECT_NEAR(r.opt().DirClass, c.D, 1e-6) << c.ax << " " << c.ay;
    }
}

// The outer wheels of a left curve are the right ones. The front one slips at 0.15 rad, the rear one
// at 0.05 rad, against a learned limit of about 0.1: with a learning rate of 0 only the more used
// (front) wheel counts and the speed must come down, with 1.5 or more only the less used one and it
// may go up. Between the axes (40 degrees here) the correction stays 0.
TEST(DrvLimits, TheGripCorrectionFollowsTheSlipBeyondTheLearnedMaximum)
{
    struct Case {
        double rate, ax, ay, excess, correction;
    };
    const double limit = std::sin(0.1); // the angle's share of the limit, lateral direction
    const Case cases[] = {
        {0.0, 0.0, 7.0, std::sin(0.15) - limit, -(std::sin(0.15) - limit)},
        {1.5, 0.0, 7.0, std::sin(0.05) - limit, -(std::sin(0.05) - limit)},
        {0.0, 0.766 * 4.0, 0.8, std::sin(0.15) - limit, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        OptRecord r(c.rate);
        r.accel(c.ax, c.ay);
        r.drv->Sit.SideSlip[1] = 0.15;
        r.drv->Sit.SideSlip[3] = 0.05;
        r.drv->Sit.SideSlip[0] = r.drv->Sit.SideSlip[2] = 0.3; // the inner wheels do not count
        r.run(10.0);
        EXPECT_NEAR(r.drv->LongDyn.SlipExcess, c.excess, 1e-7);
        EXPECT_NEAR(r.drv->LongDyn.GripCorr, c.correction, 1e-3);
        EXPECT_NEAR(r.drv->SDV.SpeedCorr, r.drv->LongDyn.GripCorr, 1e-12);
        EXPECT_NEAR(r.drv->LongDyn.SlipExcessInt, 10.0 * c.excess, 0.02);
    }
    // Far beyond the limit the correction is bounded.
    OptRecord r(0.0);
    r.accel(0.0, 7.0);
    r.drv->Sit.SideSlip[1] = r.drv->Sit.SideSlip[3] = 0.8;
    r.run(20.0);
    EXPECT_NEAR(r.drv->LongDyn.GripCorr, -0.1, 1e-3);
    // A special manoeuvre (a gear change) holds the correction at 0 and for a second after it.
    r.drv->LongDyn.ShiftState = 1;
    r.run(5.0);
    r.drv->LongDyn.ShiftState = 0;
    r.run(0.5);
    EXPECT_EQ(r.opt().Steady, 0);
    EXPECT_NEAR(r.drv->LongDyn.GripCorr, 0.0, 1e-3);
}

// Identification only while the maximal speed is learned, every 10 ms at most; the learning of the
// vehicle limits takes a larger measured acceleration into its row.
TEST(DrvLimits, TheIdentificationWritesTheAccelerationsReachedIntoTheWorkingTable)
{
    OptRecord r;
    r.accel(3.0, 0.0);
    r.drv->Long.DrivMaxSpeed = 1;
    r.run(1.0);
    EXPECT_EQ(r.opt().iRow, -1); // a racing driver that does not learn identifies nothing
    EXPECT_EQ(DrvTh_GetStatus(r.drv.get(), DrvTh_LearnAero), DrvTh_None);

    r.drv->Learn.VehicleLimits = 1;
    r.drv->Opt.SubMode = 1;
    r.drv->Sit.v = 22.0; // the row of 25 m/s
    r.drv->LongDyn.Tab_a[4] = 5.8f;
    r.drv->tTimerOpt = 0.005;
    r.accel(6.2, 0.0);
    LearnAeroIdent(r.drv.get());
    EXPECT_EQ(r.opt().iRow, -1); // less than 10 ms after the last one
    r.drv->tTimerOpt = 0.02;
    LearnAeroIdent(r.drv.get());
    EXPECT_EQ(r.opt().iRow, 4);
    EXPECT_FLOAT_EQ(r.drv->LongDyn.Tab_a[4], 6.2f);
    EXPECT_EQ(r.drv->tTimerOpt, 0.0);
    r.drv->tTimerOpt = 0.02;
    r.accel(5.0, 0.0);
    LearnAeroIdent(r.drv.get());
    EXPECT_FLOAT_EQ(r.drv->LongDyn.Tab_a[4], 6.2f);
    EXPECT_DOUBLE_EQ(r.opt().vReached, 22.0);
}

// The racing driver takes a new maximum of its direction into the row at the learning rate r: the
// row goes the share r of the way in one identification, for an acceleration within r times 30
// degrees of the axis. Tyres used beyond their learned slip (grip correction J) move the row by J
// times (1 - r) / 10 instead.
TEST(DrvLimits, TheRacingDriverBlendsANewMaximumInAtItsLearningRate)
{
    const struct {
        double rate, direction, grip, row; // learning rate, direction class (deg), J, the row after one step
    } cases[] = {{0.75, 0.0, 0.0, 4.75}, {0.5, 0.0, 0.0, 4.5},        {0.75, 20.0, 0.0, 4.75},  {0.5, 20.0, 0.0, 4.0},
                 {0.0, 0.0, 0.0, 4.0},   {0.75, 0.0, -0.05, 3.99875}, {0.2, 0.0, -0.05, 3.996}, {1.5, 0.0, -0.05, 4.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", direction " << c.direction);
        OptRecord r(c.rate);
        tKVTDrv *d = r.drv.get();
        // The ellipse of the limits is evaluated on smoothing splines, as the set-up builds them.
        const float x[5] = {0.0f, 25.0f, 50.0f, 75.0f, 100.0f};
        const struct {
            int kind;
            float value;
        } curves[] = {{DrvLim_axAccel, 4.0f}, {DrvLim_axBrake, -8.0f}, {DrvLim_ay, 8.0f}};
        for (const auto &k : curves) {
            const float y[5] = {k.value, k.value, k.value, k.value, k.value};
            KVTDrv_SpDelete(d->Lim[k.kind]);
            d->Lim[k.kind] = KVTDrv_SpGen(5, x, y, 0);
        }
        d->Long.nGGExp = 1, d->Long.GGExp.v[0] = 0.0f, d->Long.GGExp.Acc[0] = d->Long.GGExp.Brake[0] = 2.0f;
        KVTDrv_LongDynOptInit(d);
        d->Sit.v = 22.0; // the row of 25 m/s
        r.accel(5.0, 0.0);
        // Off the accelerator the filter settles on the acceleration and nothing is taken.
        for (int i = 0; i < 300; i++) {
            d->tTimerOpt = 0.02;
            LearnAeroIdent(d);
        }
        ASSERT_FLOAT_EQ(d->LongDyn.Tab_a[4], 4.0f);
        d->LongDyn.S.p = 1.0;
        d->Opt.DirClass = c.direction * kDeg;
        d->LongDyn.GripCorr = c.grip;
        d->tTimerOpt = 0.02;
        LearnAeroIdent(d);
        EXPECT_NEAR(d->LongDyn.Tab_a[4], c.row, 1e-5);
    }
}

TEST(DrvLimits, ColumnsAreShapedBeforeTheirSpline)
{
    const float v[7] = {10, 20, 30, 40, 50, 60, 70};
    float acc[7] = {3, 4, 3.5f, 5, 4.5f, 4.8f, 2};
    drvlimits::shapeAroundMaximum(acc, v, 7);
    const float accShaped[7] = {3, 4, 4, 5, 4.9f, 4.8f, 2};
    float dec[5] = {-8, -8.5f, -8.2f, -9, -8.8f};
    drvlimits::makeNonIncreasing(dec, v, 5);
    const float decShaped[5] = {-8, -8.5f, -8.75f, -9, -9};
    for (int r = 0; r < 7; r++)
        EXPECT_NEAR(acc[r], accShaped[r], 1e-5) << r;
    for (int r = 0; r < 5; r++)
        EXPECT_NEAR(dec[r], decShaped[r], 1e-5) << r;
}

// The racing driver's aero job: the rows above the fastest identified one move by what the
// identification found there against the present curve; the working maxima follow the table.
TEST(DrvLimits, TheAeroJobBuildsNewCurvesFromTheWorkingTable)
{
    OptRecord r;
    tDrvLongDyn &L = r.drv->LongDyn;
    for (int k = 0; k < 10; k++)
        L.Tab_d[k] = -9.0f; // identified one below the present -8
    L.Tab_a[2] = 5.0f;
    r.drv->Opt.iRowMax = 4;
    r.drv->Opt.vReached = 26.0;
    LearnAero(r.drv.get());
    for (int k = 0; k < DrvLim_N; k++)
        ASSERT_NE(r.drv->LimNew[k], nullptr) << k;
    auto at = [](const tDrvSpline *sp, double x) {
        double v;
        KVTDrv_SpEval(sp, nullptr, &v, nullptr, nullptr, x);
        return v;
    };
    EXPECT_NEAR(at(r.drv->LimNew[DrvLim_axBrake], 10.0), -9.0, 0.3);
    EXPECT_NEAR(at(r.drv->LimNew[DrvLim_axBrake], 45.0), -10.0, 0.3);
    EXPECT_NEAR(at(r.drv->LimNew[DrvLim_ay], 30.0), 8.0, 0.05);
    EXPECT_NEAR(at(r.drv->LimNew[DrvLim_ayCurv], 8.0 / 900.0), 8.0, 0.05);
    EXPECT_NEAR(L.Tab_d[8], at(r.drv->LimNew[DrvLim_axBrake], L.Tab_v[8]), 1e-5);
    EXPECT_DOUBLE_EQ(r.opt().axMaxJob, 5.0);
    EXPECT_DOUBLE_EQ(r.opt().axMinJob, -9.0);

    // Four rows are too few for any curve: each kind reports its code, the first error stays.
    drvtest::MsgCapture msgs;
    OptRecord few;
    few.drv->LongDyn.nTable = 4;
    LearnAero(few.drv.get());
    EXPECT_EQ(msgs.count("Can't generate axAccel-characteristic.", 303), 1);
    EXPECT_EQ(msgs.count("Can't generate axBrake-characteristic.", 305), 1);
    EXPECT_EQ(msgs.count("Can't generate ay-characteristic (Spay_vx).", 307), 1);
    EXPECT_EQ(msgs.count("Can't generate ay-characteristic.", 307), 1);
    EXPECT_EQ(msgs.count("Function: LearnAeroRace", 10), 3);
    EXPECT_EQ(few.drv->ErrInd, 303);
    for (int k = 0; k < DrvLim_N; k++)
        EXPECT_EQ(few.drv->LimNew[k], nullptr);
}

// Storing a set of curves into the knowledge: the rows cut or extended to the learned maximal
// speed, the curves divided by the map factors; nothing without a complete set.
TEST(DrvLimits, CurvesAreStoredIntoTheKnowledgeOverTheLearnedSpeedRange)
{
    OptRecord r;
    auto &a = r.drv->Knowl.Vehicle.Aero;
    auto table = [&a](int n) {
        a.n = n;
        for (int k = 0; k < n; k++)
            a.v[k] = 5.0 * (k + 1);
        a.Factor_axAccel = a.Factor_axDecel = 1.0;
        a.Factor_ay = 0.8;
    };
    table(10);
    r.drv->Learn.vMax = 0.0;
    KVTDrv_StoreSpAero(r.drv.get(), 2);
    EXPECT_EQ(a.n, 5);
    EXPECT_NEAR(a.ay[2], 8.0 / 0.8, 1e-5);
    EXPECT_NEAR(a.axDecel[4], -8.0, 1e-5);

    table(10);
    r.drv->Learn.vMax = 71.0;
    KVTDrv_StoreSpAero(r.drv.get(), 2);
    EXPECT_EQ(a.n, 15); // 55 .. 75 m/s appended in steps of 5
    EXPECT_NEAR(a.v[14], 75.0, 1e-9);
    EXPECT_NEAR(a.axAccel[14], 4.0, 1e-5);

    table(10);
    a.ay[0] = 1.0;
    KVTDrv_StoreSpAero(r.drv.get(), 1); // no learned set
    EXPECT_EQ(a.ay[0], 1.0);
    EXPECT_EQ(a.n, 10);
}

// A racing driver with knowledge drives the circuit at its limits: the race set-up runs and the
// grip correction acts on the desired speed within its bounds. The stand-in's front wheels slip
// by their slip angle alone, which lies above the learned 0.02 rad in the arcs.
TEST(DrvLimits, TheRacingDriverCorrectsItsSpeedWithinTheBounds)
{
    drvtest::StepDriver d("maneuvers/Lap/Data/Road/Circuit.rd6", "Circuit");
    ASSERT_EQ(d.start(
                  [](tKVTDrvParam *p) {
                      p->AccTStep = 1;
                      p->MultiStep = 1;
                      p->LapDriving = 1;
                      p->GearBoxKind = 0;
                      p->Long.CruisingSpeed = 25.0;
                      p->Long.DrivMaxSpeed = 1;
                      p->Learn.RaceLearnRate = 0.0; // the more used wheel alone
                      for (int k = 0; k < 2; k++)
                          p->Knowl.Long.SlipMax.Side[k] = p->Knowl.Long.SlipMax.Long[k] = 0.02f;
                  },
                  5, 12),
              0);
    EXPECT_EQ(d.host.count("race setup: ", 100), 1);
    double lo = 0, hi = 0;
    for (int k = 0; k < 30000; k++) {
        ASSERT_EQ(d.step(), 0) << d.t;
        d.car.uDot = 3.0 * d.drv->Gas - 8.0 * d.drv->Brake - (0.1 + 4e-4 * d.car.u * d.car.u);
        const double J = d.rec()->LongDyn.GripCorr;
        lo = std::min(lo, J);
        hi = std::max(hi, J);
        ASSERT_NEAR(d.rec()->SDV.SpeedCorr, J, 1e-12);
    }
    EXPECT_GE(lo, -0.1);
    EXPECT_LE(hi, 0.1);
    EXPECT_LT(lo, -0.005); // slowed down where the front wheels slip beyond 0.02 rad
    EXPECT_EQ(d.rec()->Opt.iRow, -1);
}

// Learning the maximal speed on the circuit, with the jobs inline and on threads: the aero job
// rebuilds the limit curves and the speed profile follows them; the new-lap job renews the profile
// at the lap end, stores the knowledge and reports the lap time.
TEST(DrvLimits, LearningTheMaximalSpeedRebuildsTheLimitsAndRenewsTheProfileEachLap)
{
    const int savedMulti = KVTDrv_Thread_Multi;
    for (int multi : {0, 1}) {
        SCOPED_TRACE(multi);
        drvtest::StepDriver d("maneuvers/Lap/Data/Road/Circuit.rd6", "Circuit");
        d.host.multiThread = multi;
        ASSERT_EQ(d.start(
                      [](tKVTDrvParam *p) {
                          p->AccTStep = 1;
                          p->MultiStep = 1;
                          p->LapDriving = 1;
                          p->GearBoxKind = 0;
                          p->Long.CruisingSpeed = 25.0;
                          p->Learn.MaxSpeed = 1;
                      },
                      5, 12),
                  0);
        tKVTDrv *r = d.rec();
        const tDrvSpline *lateral = r->Lim[DrvLim_ay];
        const tDrvSpline *profile = r->SDV.Sp;
        bool curvesRenewed = false, profileAfterCurves = false;
        while (d.host.count("internal laptime for lap 1 ") == 0 && d.t < 90) {
            ASSERT_EQ(d.step(), 0) << d.t;
            d.car.uDot = 3.0 * d.drv->Gas - 8.0 * d.drv->Brake - (0.1 + 4e-4 * d.car.u * d.car.u);
            if (!curvesRenewed && r->Lim[DrvLim_ay] != lateral) {
                curvesRenewed = true;
                profile = r->SDV.Sp;
            }
            profileAfterCurves = profileAfterCurves || (curvesRenewed && r->SDV.Sp != profile);
        }
        // A job on a thread may finish a little later: wait for what the lap end started.
        for (int i = 0; i < 5000 && multi && DrvTh_GetStatus(r, DrvTh_SDVDriveNewLap) != DrvTh_None; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(d.step(), 0);
        }
        EXPECT_EQ(d.host.count("racing driver (t = ", 100), 1);
        EXPECT_TRUE(curvesRenewed);
        EXPECT_TRUE(profileAfterCurves);
        EXPECT_GE(r->Opt.iRowMax, 2);
        EXPECT_GE(r->SDV.nNewLap, 1);
        EXPECT_GE(d.host.knowledge.size(), 1u); // stored at the lap end
        if (!d.host.knowledge.empty()) {
            EXPECT_EQ(d.host.knowledge.back().Learn.MaxSpeed, 1);
        }
    }
    KVTDrv_Thread_Multi = savedMulti;
}

} // namespace
