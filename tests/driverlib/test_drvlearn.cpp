// test_drvlearn.cpp — the learning procedure: whole learning runs of a driver on the test host
// with a hand model of a car whose quantities are exact (idle and maximum engine speed, maximum
// speed, drive layout, height of the centre of gravity), the ends of a run (success, a stop by the
// roll angle, an unfinished run), and the parts of the procedure on their own: the two-stage
// filter, the slip limiter, the controller restart, the engine-speed limits and the power map,
// the test courses, the steer-back and the limits of the yaw test.
#include "LearnFixture.h"
#include "MsgCapture.h"

#include "DrvRecord.h"
#include "GetRoad.h"
#include "LearnProcPriv.h"
#include "SDC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace drvtest;

namespace {

constexpr double kDeg1 = M_PI / 180.0;

// Short open-loop ramps and no steer-back: the runs of the tests stay short.
void shortRun(tKVTDrvParam *p)
{
    p->OperatingMode = 604;
    p->Learn.MinimizeYFlag = 0;
}

// A learning of the vehicle limits (of a truck when asked) run up to its first gear's open-loop
// steering maneuver; fails the test when it does not get there.
void toOpenLoopSteering(LearnDriver &d, bool truck = false)
{
    ASSERT_EQ(d.start([truck](tKVTDrvParam *p) {
        shortRun(p);
        if (truck)
            p->VehicleClass = 1;
        p->Learn.VehicleLimits = 1;
        p->Knowl.Vehicle.LimitSpeed = 25.0;
    }),
              0);
    d.runUntil(900, [&]() { return d.rec()->LearnPhase == 410 && d.rec()->SDV.Test.EndFlag == 2; });
    ASSERT_EQ(d.rec()->LearnPhase, 410);
}

// Whether the phases `want` occur in `seen` in their order.
bool inOrder(const std::vector<int> &seen, const std::vector<int> &want)
{
    size_t k = 0;
    for (int p : seen)
        if (k < want.size() && p == want[k])
            k++;
    return k == want.size();
}

// Knowledge of the hand car as a learning of its vehicle limits leaves it.
void handCarKnowledge(tKVTDrvParam *p, const HandCar &c)
{
    tKVTDrvParamLearn &l = p->Learn;
    l.Remember = 1;
    l.nEngineIdle = c.idle;
    l.nEngineMax = c.nMax;
    l.vIdle = 2.0;
    l.vMax = c.nMax * c.rWheel / (c.iDiff * c.ratio[c.nGears]);
    const double n05 = c.idle + 0.5 * (c.nMax - c.idle);
    for (int g = 1; g <= c.nGears; g++) {
        l.vnEng05[g] = n05 * c.rWheel / (c.iDiff * c.ratio[g]);
        l.axAccMax[g] = 3.0 / g;
        l.ayMax[g] = 8.0;
        l.StWhlA_ayMax[g] = 1.5;
    }
    l.G2GearNo = 2;
    l.G3GearNo = 3;
    l.axAccG2 = 2.5;
    l.vG2nEng025 = l.vnEng05[2] * 0.5;
    l.vG2nEng075 = l.vnEng05[2] * 1.5;
    l.axBra_vG2nEng05 = -8.5;
    auto &a = p->Knowl.Vehicle.Aero;
    a.n = 5;
    a.Factor_axAccel = a.Factor_axDecel = a.Factor_ay = 1.0;
    for (int i = 0; i < 5; i++) {
        a.v[i] = 10.0 * (i + 1);
        a.axAccel[i] = 3.0 - 0.4 * i;
        a.axDecel[i] = -8.5;
        a.ay[i] = 8.0;
    }
}

} // namespace

// Both switches: every phase of the transition table in its order, the success, and the learned
// values of the hand car. Its engine idles at 800 rpm and revs to 6000 rpm; in top gear that is
// 58.9 m/s; its centre of gravity lies 0.55 m high.
TEST(LearnRun, BothSwitchesRunEveryPhaseToTheEndWithTheValuesOfTheCar)
{
    LearnDriver d;
    d.dt = 0.004;
    ASSERT_EQ(d.start([](tKVTDrvParam *p) {
        shortRun(p);
        p->Learn.VehicleLimits = p->Learn.ControllerDyn = 1;
    }),
              0);
    std::vector<int> phases;
    EXPECT_EQ(d.runPhases(3000, phases), 328);
    EXPECT_TRUE(inOrder(phases, {1,   10,  30,  100, 110, 120, 100, 130, 140, 200, 210, 220, 230,
                                 240, 300, 310, 400, 410, 420, 500, 510, 520, 560, 600, 999}));
    for (int p : phases)
        EXPECT_NE(p, 20) << "a standing car does not roll into gear";
    EXPECT_EQ(d.host.count("Learning procedure successful finished", 100), 1);
    EXPECT_EQ(d.host.count("Wrong phase"), 0);

    const HandCar &c = d.car;
    const tKVTDrvParamLearn &l = d.rec()->Learn;
    EXPECT_NEAR(l.nEngineIdle, c.idle, 0.01 * c.idle);
    EXPECT_NEAR(l.nEngineMax, c.nMax, 0.04 * c.nMax);
    EXPECT_NEAR(l.vMax, c.nMax * c.rWheel / (c.iDiff * c.ratio[5]), 0.02 * l.vMax);
    EXPECT_EQ(l.PT_Kind, 0);
    EXPECT_NEAR(l.PT_h_COG, c.h, 0.002);
    for (int g = 1; g < 5; g++)
        EXPECT_LT(l.vnEng05[g], l.vnEng05[g + 1]) << g;
    EXPECT_GT(l.axAccMax[1], l.axAccMax[5]);
    for (int g = l.G2GearNo; g <= 5; g++) {
        EXPECT_GT(l.ayMax[g], 0.6 * 9.81) << g;
        EXPECT_LT(l.ayMax[g], 1.02 * c.mu * 9.81) << g;
    }
    EXPECT_DOUBLE_EQ(l.RaceLearnRate, 0.75);
    const tKVTDrvKnowl &k = d.rec()->Knowl;
    for (double tr : {k.Long.tPreEngDyn, k.Long.tPreBraDyn}) {
        EXPECT_GT(tr, 0.0);
        EXPECT_LE(tr, 0.25);
    }
    EXPECT_GE(k.Lat.tPreview, 0.3);
    EXPECT_LE(k.Lat.tPreview, 5.0);
    EXPECT_GE(k.Lat.tYawPro, 0.01);
    EXPECT_LE(k.Lat.tPreDyn, 0.25);

    // The end of the run: the power map gives the shift speeds, the knowledge goes to the writer.
    // The engine's power rises up to its maximum speed: no upshift pays before it (in the first
    // gear not even there, which is said).
    EXPECT_EQ(d.host.finish(), 100);
    EXPECT_EQ(d.host.count("High optimal max. engine rpm", 100), 1);
    EXPECT_EQ(d.host.count("rpm) in gear 1.", 100), 1);
    ASSERT_EQ(d.host.knowledge.size(), 1u);
    const tKVTDrvParamLearn &w = d.host.knowledge[0].Learn;
    EXPECT_EQ(w.nGears, 5);
    EXPECT_DOUBLE_EQ(w.NEngMin_S[1], w.nEngineIdle);
    EXPECT_DOUBLE_EQ(w.NEngMax_S[5], w.nEngineMax);
    for (int g = 1; g < 5; g++) {
        EXPECT_GT(w.NEngMax_S[g], w.NEngMin_S[g + 1]) << g; // no gap between neighbouring gears
        EXPECT_GE(w.NEngMax_S[g], 0.95 * c.nMax) << g;
        EXPECT_LE(w.NEngMax_S[g], 1.05 * c.nMax) << g;
    }
}

// The drive layout follows from the slip of the driven wheels while accelerating; a wheel off the
// ground counts as not driven. The height of the centre of gravity is the mean of its estimates
// from the load transfer, whatever their number (here a few per gear).
TEST(LearnRun, DriveLayoutAndHeightOfTheCentreOfGravity)
{
    const struct {
        int drive;
        double h;
        int lifted; // a wheel the driver sees off the ground, -1 none
        int kind;
    } cases[] = {{0, 0.55, -1, 0}, {1, 0.45, -1, 1}, {2, 0.6, -1, 2}, {1, 0.5, 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "drive " << c.drive << " lifted " << c.lifted);
        LearnDriver d;
        d.dt = 0.004;
        d.car.drive = c.drive;
        d.car.h = c.h;
        if (c.lifted >= 0)
            d.fzScale[c.lifted] = 0.0;
        ASSERT_EQ(d.start([](tKVTDrvParam *p) {
            shortRun(p);
            p->Learn.VehicleLimits = 1;
            p->Knowl.Vehicle.LimitSpeed = 25.0; // the run in the upper gears ends soon
        }),
                  0);
        d.runUntil(600, [&]() { return d.rec()->LearnPhase >= 130; });
        const tKVTDrv *r = d.rec();
        ASSERT_EQ(r->LearnPhase, 130);
        EXPECT_EQ(r->Learn.PT_Kind, c.kind);
        EXPECT_GE(r->LearnProc.nHeights, 1);
        if (c.lifted >= 0)
            EXPECT_EQ(r->Learn.PT_SlipMax[c.lifted], -99.0);
        else
            EXPECT_NEAR(r->Learn.PT_h_COG, c.h, 0.002);
    }
}

// How the run begins: a standing car starts off, a rolling one engages its gear. The idle
// measurement ends 0.5 s after its start when the engine has settled by then (standing), else
// once it settles (the declutched engine of the rolling car runs down slowly), at the latest
// after 10 s. Without the vehicle limits the run goes from the creep straight to the settling at
// half engine speed.
TEST(LearnRun, TheStartOfTheRunByTheVehicleAndTheSwitches)
{
    const struct {
        double v;
        bool limits;
        std::vector<int> phases;
        double tIdleLo, tIdleHi;
    } cases[] = {{0.0, true, {1, 10, 30, 100}, 0.45, 0.55},
                 {10.0, true, {1, 20, 30, 100}, 1.0, 10.05},
                 {0.0, false, {1, 10, 30, 200}, 0.45, 0.55}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "v " << c.v << " limits " << c.limits);
        LearnDriver d;
        d.dt = 0.004;
        ASSERT_EQ(d.start(
                      [&](tKVTDrvParam *p) {
                          if (c.limits)
                              p->Learn.VehicleLimits = 1;
                          else
                              handCarKnowledge(p, d.car);
                          p->Learn.ControllerDyn = !c.limits;
                      },
                      c.v),
                  0);
        std::vector<int> phases;
        double tIdleEnd = -1;
        d.runPhases(120, phases, [&]() {
            if (tIdleEnd < 0 && d.rec()->LearnPhase != 1)
                tIdleEnd = d.t;
            return d.rec()->LearnPhase == c.phases.back();
        });
        EXPECT_EQ(phases, c.phases);
        EXPECT_GE(tIdleEnd, c.tIdleLo);
        EXPECT_LE(tIdleEnd, c.tIdleHi);
    }
}

// A driver who does not shift (an automatic gearbox) works through five speed steps after the
// run to the maximum speed.
TEST(LearnRun, WithoutShiftingTheGearboxBecomesFiveSpeedSteps)
{
    LearnDriver d;
    d.dt = 0.004;
    d.car.automatic = true;
    d.car.nGears = 1;
    d.car.ratio[1] = 1.6;
    ASSERT_EQ(d.start([](tKVTDrvParam *p) {
        p->GearBoxKind = 2;
        p->Learn.VehicleLimits = 1;
    }),
              0);
    std::vector<int> phases;
    d.runPhases(200, phases, [&]() { return d.rec()->LearnPhase == 200; });
    EXPECT_EQ(phases, (std::vector<int>{1, 30, 100, 130, 140, 200}));
    const tKVTDrvParamLearn &l = d.rec()->Learn;
    EXPECT_EQ(l.nGears, 5);
    for (int k = 1; k <= 5; k++) {
        EXPECT_DOUBLE_EQ(l.vnEng05[k], k * l.vMax / 6.0) << k;
        EXPECT_DOUBLE_EQ(l.axAccMax[k], 1.0) << k;
    }
    EXPECT_NEAR(l.PT_h_COG, d.car.h, 0.002);
}

// A run that ends before the procedure: the warning with its code, and the knowledge as far as
// it was learned goes to the writer.
TEST(LearnRun, AnUnfinishedRunHandsOverItsKnowledgeWithItsCode)
{
    LearnDriver d;
    d.dt = 0.004;
    ASSERT_EQ(d.start([](tKVTDrvParam *p) { p->Learn.VehicleLimits = 1; }), 0);
    d.runUntil(60, [&]() { return d.rec()->LearnPhase == 110; });
    EXPECT_EQ(d.host.finish(), 202);
    EXPECT_EQ(d.host.count("Learn procedure not finished, knowledge not complete.", 202), 1);
    ASSERT_EQ(d.host.knowledge.size(), 1u);
    EXPECT_NEAR(d.host.knowledge[0].Learn.nEngineIdle, d.car.idle, 0.01 * d.car.idle);
}

// During the open-loop steering a roll angle above 20 degrees is a critical situation the
// supervisor calms; above 45 degrees the learning stops with its code.
TEST(LearnRun, TheRollAngleDuringTheOpenLoopSteering)
{
    for (const double roll : {21.0, 46.0}) {
        SCOPED_TRACE(roll);
        LearnDriver d;
        d.dt = 0.004;
        toOpenLoopSteering(d);
        if (HasFatalFailure())
            return;
        d.rollOffset = roll * kDeg1;
        const int rc = d.step();
        if (roll > 45.0) {
            EXPECT_EQ(rc, 400);
            EXPECT_EQ(d.rec()->LearnPhase, 999);
            EXPECT_EQ(d.host.count("roll angle > 45deg (46.0", 400), 1);
            EXPECT_EQ(d.step(), 400); // the driver has stopped
            continue;
        }
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(d.rec()->LearnProc.kritflag, 1);
        d.rollOffset = 0.0;
        d.runUntil(120, [&]() { return d.rec()->LearnProc.kritflag == 0; });
        EXPECT_EQ(d.rec()->LearnProc.kritflag, 0);
        EXPECT_GE(d.rec()->SDV.Test.EndFlag, 3); // recovered: on to the steer-back and the next gear
    }
}

// A truck whose wheel leaves the ground during the open-loop steering ramp ends the ramp at once:
// the steering holds what it reached and returns, it does not turn on while the wheel is up.
TEST(LearnRun, ATruckWheelLiftingOffEndsTheSteeringRamp)
{
    LearnDriver d;
    d.dt = 0.004;
    toOpenLoopSteering(d, true);
    if (HasFatalFailure())
        return;
    const tDrvLearnProc &P = d.rec()->LearnProc;
    const double D = d.rec()->PrmWork.tRampOLSteer;
    d.runUntil(1.0);
    ASSERT_EQ(P.kritflag, 0);
    ASSERT_LT(d.t - P.tMan, D); // still turning up
    d.fzScale[1] = 0.0;
    ASSERT_EQ(d.step(), 0);
    EXPECT_EQ(P.kritflag, 0);
    EXPECT_GE(d.t - P.tMan, D + 2.25 - 1e-9);
    const double reached = d.rec()->Learn.StWhlA_ayMax[d.rec()->LearnProc.Gear];
    d.runUntil(1.0);
    EXPECT_LE(std::fabs(d.rec()->LatDyn.Ang), reached + 1e-9); // held, not turned further
}

// The gear's steering angle is the angle the ramp has reached: a larger value left in the entry
// before the maneuver (by earlier knowledge) is not kept, so the hold does not jump to it.
TEST(LearnRun, TheGearsSteeringAngleIsWhatTheRampReached)
{
    LearnDriver d;
    toOpenLoopSteering(d);
    if (HasFatalFailure())
        return;
    const tDrvLearnProc &P = d.rec()->LearnProc;
    double &entry = d.rec()->Learn.StWhlA_ayMax[P.Gear];
    entry = 20.0;
    d.runUntil(1.0);
    ASSERT_EQ(P.kritflag, 0);
    ASSERT_LT(d.t - P.tMan, d.rec()->PrmWork.tRampOLSteer); // still turning up
    EXPECT_GT(std::fabs(d.rec()->LatDyn.Ang), 0.0);
    EXPECT_NEAR(entry, std::fabs(d.rec()->LatDyn.Ang), 1e-12);
}

// A host step above 0.011 s during the pedal steps is said: the response times it gives are
// coarse.
TEST(LearnRun, AHostStepAbove11msDuringThePedalStepsIsSaid)
{
    LearnDriver d;
    d.dt = 0.012;
    ASSERT_EQ(d.start([&](tKVTDrvParam *p) {
        handCarKnowledge(p, d.car);
        p->Learn.ControllerDyn = 1;
        p->Learn.NoLaDy = 1;
    }),
              0);
    d.runUntil(200, [&]() { return d.rec()->LearnPhase == 300; });
    for (const char *what : {"Knowl.LongDyn.tPreEngDyn", "Knowl.LongDyn.tPreBraDyn"})
        EXPECT_EQ(d.host.count(std::string("Learnprocedure: problems with identification of ") + what, 200), 1) << what;
    EXPECT_EQ(d.host.count("solver step size was bigger (0.012000s) than 0.011s"), 2);
}

// A phase outside the procedure: its warning at every step, the pedals as they were.
TEST(LearnFrame, AWrongPhaseIsSaidEveryStepAndMovesNothing)
{
    LearnDriver d;
    ASSERT_EQ(d.start([](tKVTDrvParam *p) { p->Learn.VehicleLimits = 1; }), 0);
    d.runUntil(1.0);
    d.rec()->LearnPhase = 50;
    const double gas = d.rec()->LongDyn.Out.Gas, clutch = d.rec()->LongDyn.Out.Clutch;
    d.host.clearMessages();
    for (int k = 0; k < 3; k++)
        d.step();
    EXPECT_EQ(d.host.count("Wrong phase in function KVTDrv_LearnProcLod_DecSHift", 200), 3);
    EXPECT_EQ(d.rec()->LongDyn.Out.Gas, gas);
    EXPECT_EQ(d.rec()->LongDyn.Out.Clutch, clutch);
    EXPECT_EQ(d.rec()->LearnPhase, 50);
}

// Repeated calls within one host step give the same pedals and leave the learning where it was.
TEST(LearnFrame, ARepeatedCallOfOneStepGivesTheSameOutputs)
{
    LearnDriver d;
    ASSERT_EQ(d.start([](tKVTDrvParam *p) { p->Learn.VehicleLimits = 1; }), 0);
    for (const int phase : {100, 130}) {
        d.runUntil(300, [&]() { return d.rec()->LearnPhase == phase && d.t - d.rec()->tLearnPhaseStart > 1.0; });
        ASSERT_EQ(d.rec()->LearnPhase, phase);
        d.step();
        const tKVTDrvDr out = *d.drv;
        const tKVTDrvParamLearn learn = d.rec()->Learn;
        const double tPhase = d.rec()->tLearnPhaseStart;
        d.drv->AcceptedIn = 0;
        KVTDrv_Eval(d.drv);
        EXPECT_EQ(d.drv->Gas, out.Gas) << phase;
        EXPECT_EQ(d.drv->Brake, out.Brake) << phase;
        EXPECT_EQ(d.drv->Clutch, out.Clutch) << phase;
        EXPECT_EQ(d.drv->StWhlAngOut, out.StWhlAngOut) << phase;
        EXPECT_EQ(d.rec()->LearnPhase, phase);
        EXPECT_EQ(d.rec()->tLearnPhaseStart, tPhase);
        EXPECT_EQ(d.rec()->Learn.vMax, learn.vMax);
        EXPECT_EQ(d.rec()->Learn.nEngineMax, learn.nEngineMax);
        EXPECT_EQ(d.rec()->Learn.axBra_vG2nEng05, learn.axBra_vG2nEng05);
    }
}

// The two-stage filter: stages T and T/2, output 2 x1 - x2; a repeated evaluation of one step
// starts from the same states.
TEST(LearnFrame, TheTwoStageFilter)
{
    tDrvTP f{};
    KVTDrv_TPInit(&f, 1.0);
    const double dt = 0.01, T = 0.5;
    double x1 = 1.0, x2 = 1.0;
    for (int k = 0; k < 5; k++) {
        x1 += (3.0 - x1) * dt / (T + dt);
        x2 += (x1 - x2) * dt / (T / 2 + dt);
        const double y = KVTDrv_TPEval(&f, 1, 3.0, dt, T);
        EXPECT_NEAR(y, 2 * x1 - x2, 1e-12) << k;
        EXPECT_EQ(KVTDrv_TPEval(&f, 0, 3.0, dt, T), y) << k;
    }
}

// The slip limiter: the gas by the largest slip (none below 20 %, 0.1 above 38 %), the brake by
// the front slip, harder while it rises (a constant measure counts as rising) than while it falls,
// both through their filters.
TEST(LearnFrame, TheSlipLimiterOnGasAndBrake)
{
    const struct {
        double slip, previous, gas, brake, factorGas, factorBrake;
    } cases[] = {
        {0.1, 0.1, 1.0, 0.0, 1.0, 1.0},   {0.3, 0.3, 1.0, 0.0, 0.5, 1.0},   {0.6, 0.6, 1.0, 0.0, 0.1, 1.0},
        {0.05, 0.05, 0.0, 1.0, 1.0, 1.0}, {0.15, 0.15, 0.0, 1.0, 1.0, 0.5}, {0.15, 0.2, 0.0, 1.0, 1.0, 0.95},
        {0.3, 0.3, 0.0, 1.0, 1.0, 0.1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "slip " << c.slip << " previous " << c.previous);
        DrvPtr drv = newRecord();
        drv->dt = 0.01;
        drv->Accepted = 1;
        for (double &s : drv->Sit.LongSlip)
            s = c.slip;
        KVTDrv_TPInit(&drv->LearnProc.fGasFactor, 1.0);
        KVTDrv_TPInit(&drv->LearnProc.fBrakeFactor, 1.0);
        for (int k = 0; k < 2000; k++) { // 20 s: the filters settle
            drv->LongDyn.Out.Gas = c.gas;
            drv->LongDyn.Out.Brake = c.brake;
            drv->LearnProc.SlipMeasC = c.previous;
            KVTDrv_ASR_ABS(drv.get());
        }
        EXPECT_NEAR(drv->LongDyn.Out.Gas, c.gas * c.factorGas, 1e-6);
        EXPECT_NEAR(drv->LongDyn.Out.Brake, c.brake * c.factorBrake, 1e-6);
    }
}

// The restart of the controller on a pedal: its preview the longer of both, its pedal and outputs
// the value, its event times long past.
TEST(LearnFrame, TheControllerRestartsOnAPedal)
{
    DrvPtr drv = newRecord();
    drv->tDrv = 50.0;
    drv->LongDyn.tPreAcc = 1.2;
    drv->LongDyn.tPreBra = 0.9;
    drv->LongDyn.S.PDir = 1;
    drv->LongDyn.S.aTLatch = 1;
    for (const double pedal : {0.3, -0.2}) {
        KVTDrv_LodyReInit(drv.get(), pedal);
        const tDrvLongState &S = drv->LongDyn.S;
        EXPECT_EQ(S.P, 1.2);
        EXPECT_EQ(S.p, pedal);
        EXPECT_EQ(S.p1, pedal);
        EXPECT_EQ(S.PDir, 0);
        EXPECT_EQ(S.aTLatch, 0);
        EXPECT_EQ(S.PDirT, -50.0);
        EXPECT_EQ(drv->LongDyn.Out.Gas, std::max(pedal, 0.0));
        EXPECT_EQ(drv->LongDyn.Out.Brake, std::max(-pedal, 0.0));
        EXPECT_EQ(drv->LongDyn.SC.p, pedal); // also where a repeated step starts from
    }
}

// The controller's engine-speed limits: all gears on the learning's middle range, or one gear
// over the whole range with the others pushing the controller into it.
TEST(LearnPowerMap, TheControllersEngineSpeedLimitsPerGear)
{
    DrvPtr drv = newRecord();
    drv->Learn.nGears = 4;
    drv->Learn.nEngineIdle = 80.0;
    drv->Learn.nEngineMax = 640.0;
    learn::levels(drv.get());
    const double *n = drv->LearnProc.nEng; // 150, 220, 290, 360, 430, 500, 570
    EXPECT_DOUBLE_EQ(n[1], 150.0);
    EXPECT_DOUBLE_EQ(n[6], 500.0);
    KVTDrv_nEngineMinMaxSet(drv.get(), -1);
    for (int g = 1; g <= 4; g++) {
        EXPECT_DOUBLE_EQ(drv->DecShift.nEngineMin[g - 1], 150.0);
        EXPECT_DOUBLE_EQ(drv->DecShift.nEngineMax[g - 1], 500.0);
    }
    KVTDrv_nEngineMinMaxSet(drv.get(), 2);
    const double lo[4] = {80, 150, 430, 360}, hi[4] = {150, 768, 640, 640};
    for (int g = 1; g <= 4; g++) {
        EXPECT_DOUBLE_EQ(drv->DecShift.nEngineMin[g - 1], lo[g - 1]) << g;
        EXPECT_DOUBLE_EQ(drv->DecShift.nEngineMax[g - 1], hi[g - 1]) << g;
    }
}

namespace {

// A power map of two or three gears on the grid 50, 100, ... rad/s: the torque of each gear
// constant up to a corner speed, the power constant above it.
struct MapRecord {
    DrvPtr drv = newRecord();
    explicit MapRecord(int gears)
    {
        tKVTDrvParamLearn &l = drv->Learn;
        l.nGears = gears;
        l.nEngineIdle = 80.0;
        l.nEngineMax = 600.0;
        drv->Knowl.Vehicle.iFGear[1] = 3.0;
        drv->Knowl.Vehicle.iFGear[2] = 2.0;
        drv->Knowl.Vehicle.iFGear[3] = 1.4;
        tDrvLearnProc &P = drv->LearnProc;
        for (int i = 0; i < KVTDRV_PM_N; i++)
            P.PM_n[i] = (float)(50.0 * (i + 1));
        for (int g = 1; g <= gears; g++)
            l.NEngMax_S[g] = 600.0;
    }
    void row(int g, int lo, int hi, double torque, double corner)
    {
        tDrvLearnProc &P = drv->LearnProc;
        for (int i = lo; i <= hi; i++) {
            const double n = P.PM_n[i];
            P.PM_P[g][i] = (float)(n < corner ? torque * n : torque * corner);
        }
        P.CH_MinInd = std::min(P.CH_MinInd == 0 && P.CH_MaxInd == 0 ? lo : P.CH_MinInd, lo);
        P.CH_MaxInd = std::max(P.CH_MaxInd, hi);
    }
};

} // namespace

// The end-of-run evaluation of the power map: nothing to evaluate with a single point; a gear
// whose power never falls below the next gear's keeps 0.95 of its highest engine speed; a gap
// between neighbouring gears is closed; the normal driver's limits on request.
TEST(LearnPowerMap, TheEngineSpeedsOfShiftingFromThePowerMap)
{
    {
        MapRecord m(2);
        m.row(1, 4, 4, 100.0, 1000.0);
        m.drv->LearnProc.CH_MinInd = 4;
        m.drv->LearnProc.CH_MaxInd = 4;
        EXPECT_EQ(KVTDrv_LearnNEng(m.drv.get()), 1);
        EXPECT_EQ(m.drv->Learn.NEngMax_S[1], 600.0);
    }
    {
        // The first gear far stronger than the second: shifting up never pays.
        drvtest::MsgCapture msgs;
        MapRecord m(2);
        m.row(1, 1, 11, 400.0, 300.0);
        m.row(2, 1, 11, 100.0, 300.0);
        EXPECT_EQ(KVTDrv_LearnNEng(m.drv.get()), 0);
        EXPECT_NEAR(m.drv->Learn.NEngMax_S[1], 0.95 * 600.0, 1e-9);
        EXPECT_EQ(msgs.count("High optimal max. engine rpm", 100), 1);
        EXPECT_EQ(m.drv->Learn.NEngMin_S[1], 80.0);  // the idle speed
        EXPECT_EQ(m.drv->Learn.NEngMax_S[2], 600.0); // the maximum speed in the top gear
    }
    {
        // Three equal gears: the minimum of gear 2 ends up above the maximum of gear 1 and is
        // lowered to 0.9 of it; with the normal driver's switch the limits go there.
        MapRecord m(3);
        for (int g = 1; g <= 3; g++)
            m.row(g, 1, 11, 100.0, 300.0);
        m.drv->Learn.NoLearnNEng_S = 1;
        m.drv->LearnProc.NEngMinS0[1] = 11.0;
        m.drv->LearnProc.NEngMaxS0[1] = 22.0;
        EXPECT_EQ(KVTDrv_LearnNEng(m.drv.get()), 0);
        const tKVTDrvParamLearn &l = m.drv->Learn;
        EXPECT_GE(l.NEngMax_N[1], l.NEngMin_N[2]);
        EXPECT_GE(l.NEngMin_N[2], 80.0);
        EXPECT_EQ(l.NEngMin_S[1], 11.0);
        EXPECT_EQ(l.NEngMax_S[1], 22.0);
    }
}

// The power-map job fits the grid to the engine: 100 speeds of (npmax + 100) / 50, the first
// gear's powers interpolated on them up to the highest speed reached; the index range restarts.
TEST(LearnPowerMap, TheJobRebuildsTheFirstGearOnAGridFittedToTheEngine)
{
    MapRecord m(2);
    m.row(1, 0, 9, 100.0, 1000.0); // 50 .. 500 rad/s, 5 .. 50 kW
    tDrvLearnProc &P = m.drv->LearnProc;
    m.drv->Learn.N_PEngMax[1] = 500.0;
    P.PM_Gear = 1;
    P.PM_nNow = 300.0;
    KVTDrv_LearnPowerMap(m.drv.get());
    const double step = 600.0 / 50.0;
    EXPECT_FLOAT_EQ(P.PM_n[0], (float)step);
    EXPECT_FLOAT_EQ(P.PM_n[99], (float)(100 * step));
    EXPECT_FLOAT_EQ(P.PM_P[1][9], (float)(100.0 * 10 * step)); // 120 rad/s on the line
    EXPECT_FLOAT_EQ(P.PM_P[1][0], 5000.0f);                    // below the first point: held
    EXPECT_FLOAT_EQ(P.PM_P[1][45], 0.0f);                      // beyond 500 rad/s: no sample
    EXPECT_EQ(P.CH_MinInd, KVTDRV_PM_N);
    EXPECT_EQ(P.CH_MaxInd, 0);
}

namespace {

// A driver record that takes a test course into its road record.
struct CourseRecord {
    DrvPtr drv = newRecord();
    CourseRecord(double v, double ay, int weakSide)
    {
        drv->Th = tDrvThreads{};
        drv->Th.v = v;
        drv->Th.s = 100.0;
        drv->Th.x = 5.0;
        drv->Th.y = -3.0;
        drv->Th.phi = 0.5;
        drv->LearnProc.Gear = 2;
        drv->Learn.ayMax[2] = ay;
        drv->Learn.WeakSide = weakSide;
    }
    ~CourseRecord() { KVTDrv_RoadDelete(drv.get()); }
    double radius(int i) const
    {
        // The circle through three points.
        const float *x = drv->Road.x, *y = drv->Road.y;
        const double a = std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]), b = std::hypot(x[i + 1] - x[i], y[i + 1] - y[i]);
        const double c = std::hypot(x[i + 1] - x[i - 1], y[i + 1] - y[i - 1]);
        const double area2 =
            std::fabs((x[i] - x[i - 1]) * (y[i + 1] - y[i - 1]) - (y[i] - y[i - 1]) * (x[i + 1] - x[i - 1]));
        return a * b * c / (2.0 * area2);
    }
    double side(int i) const
    {
        // Left (+) or right (-) of the course's first straight.
        const float *x = drv->Road.x, *y = drv->Road.y;
        const double hx = std::cos(0.5), hy = std::sin(0.5);
        return (x[i] - x[0]) * -hy + (y[i] - y[0]) * hx;
    }
};

} // namespace

// The curve at 20 m/s with a lateral limit of 8 m/s^2: radius 100 m, 240 points, the full radius
// between points 100 and 139, the check position 250 m beyond point 189; it bends towards the
// worse side.
TEST(LearnCourse, TheCurveIsPlacedAtTheVehicleAndBendsTowardsTheWorseSide)
{
    for (const int side : {1, -1}) {
        SCOPED_TRACE(side);
        CourseRecord c(20.0, 8.0, side);
        KVTDrv_GENSDC_Curve(c.drv.get());
        const tKVTDrvRoad &r = c.drv->Road;
        ASSERT_EQ(r.nCourse, 240);
        EXPECT_FLOAT_EQ(r.x[0], 5.0f);
        EXPECT_FLOAT_EQ(r.y[0], -3.0f);
        EXPECT_FLOAT_EQ(r.s[0], 100.0f);
        EXPECT_NEAR(r.s[49] - r.s[0], 490.0, 1e-3);
        for (int i : {102, 120, 137})
            EXPECT_NEAR(c.radius(i), 100.0, 1.0) << i;
        // The transitions: the radius halves to 2 R half-way in, and grows back the same way.
        EXPECT_NEAR(c.radius(74), 200.0, 10.0);
        EXPECT_NEAR(c.radius(165), 200.0, 10.0);
        EXPECT_GT(c.radius(52), 1000.0);
        EXPECT_NEAR(c.drv->LearnProc.sCheck, r.s[189] + 250.0, 1e-3);
        EXPECT_GT(c.side(150) * side, 50.0);
        for (int i = 0; i < r.nCourse; i++) {
            EXPECT_EQ(r.WidthLeft[i], 0.0f);
            EXPECT_EQ(r.WidthRight[i], 0.0f);
        }
        EXPECT_NEAR(r.s[239] - r.s[238], 10.0, 1e-3);
    }
    // A standing vehicle gives no radius: the course runs straight.
    CourseRecord c(0.0, 8.0, 1);
    KVTDrv_GENSDC_Curve(c.drv.get());
    ASSERT_EQ(c.drv->Road.nCourse, 200);
    EXPECT_NEAR(c.side(199), 0.0, 1e-3);
}

// The straight: 250 points 10 m apart, turned one degree towards the worse side, the check
// position 250 m before its end.
TEST(LearnCourse, TheStraightTurnsOneDegreeTowardsTheWorseSide)
{
    for (const int side : {1, -1}) {
        CourseRecord c(20.0, 8.0, side);
        KVTDrv_GENSDC_Straight(c.drv.get());
        const tKVTDrvRoad &r = c.drv->Road;
        ASSERT_EQ(r.nCourse, 250);
        EXPECT_NEAR(std::atan2(r.y[249] - r.y[0], r.x[249] - r.x[0]), 0.5 + side * kDeg1, 1e-6);
        EXPECT_NEAR(c.drv->LearnProc.sCheck, r.s[249] - 250.0, 1e-3);
        EXPECT_NEAR(r.s[249] - r.s[0], 2490.0, 1e-2);
    }
}

// The prognosis of the position: a standing vehicle predicts the point 2.5 m ahead, a moving one
// at t = 0 its position; a braking one no farther than where it stops (beyond, the parabola came
// back to the car).
TEST(LearnCourse, ThePositionPrognosis)
{
    DrvPtr drv = newRecord();
    tDrvSit &s = drv->Sit;
    s.x = 10.0, s.y = 20.0, s.cosphi = 0.0, s.sinphi = 1.0;
    double x, y;
    KVTDrv_PosProgno(drv.get(), &x, &y, 0.0);
    EXPECT_NEAR(x, 10.0, 1e-12);
    EXPECT_NEAR(y, 22.5, 1e-12);
    s.v = s.vx = 5.0;
    KVTDrv_PosProgno(drv.get(), &x, &y, 0.0);
    EXPECT_NEAR(x, 10.0, 1e-12);
    EXPECT_NEAR(y, 20.0, 1e-12);
    KVTDrv_PosProgno(drv.get(), &x, &y, 2.0);
    EXPECT_NEAR(y, 30.0, 1e-12);
    s.a = s.ax = -5.0; // stops after 1 s, 2.5 m on
    KVTDrv_PosProgno(drv.get(), &x, &y, 2.0);
    EXPECT_NEAR(y, 22.5, 1e-12);
    KVTDrv_PosProgno(drv.get(), &x, &y, 0.5);
    EXPECT_NEAR(y, 20.0 + 2.5 - 0.625, 1e-12);
}

// The steer-back: skipped without its switch; otherwise in 4 s to the amplitude, held until the
// vehicle heads for the x axis, back in 2 s, 5 s at rest. A lateral limit of 0 is replaced by 10.
TEST(LearnSteerBack, TheStatesOfTheSteerBack)
{
    drvtest::MsgCapture msgs;
    DrvPtr drv = newRecord();
    drv->dt = 0.01;
    drv->Accepted = 1;
    drv->LearnProc.Gear = 2;
    drv->Learn.MinimizeYFlag = 0;
    drv->Sit.theta = 0.5; // heading away from the x axis
    EXPECT_EQ(KVTDrv_SteerBackToX(drv.get(), 0.4), 99);
    EXPECT_EQ(msgs.count("OLS_ayMax = 0 changed to 10 (t = 0.000000, Gear = 2)", 200), 1);
    EXPECT_EQ(drv->LearnProc.SBayRef, 10.0);

    drv->Learn.MinimizeYFlag = 1;
    drv->Learn.ayMax[2] = 8.0;
    drv->LearnProc.SBState = 0;
    std::vector<std::pair<double, int>> changes;
    double peak = 0.0;
    for (int k = 0; k <= 2500; k++) {
        drv->tDrv = 0.01 * k;
        if (drv->tDrv > 10.0)
            drv->Sit.theta = 0.1; // turned back towards the axis
        const int state = KVTDrv_SteerBackToX(drv.get(), 0.4);
        peak = std::max(peak, drv->LearnProc.SBSteer);
        if (changes.empty() || changes.back().second != state)
            changes.push_back({drv->tDrv, state});
    }
    const std::vector<int> states = {1, 2, 3, 4, 99};
    ASSERT_EQ(changes.size(), states.size());
    for (size_t i = 0; i < states.size(); i++)
        EXPECT_EQ(changes[i].second, states[i]);
    EXPECT_NEAR(changes[1].first, 4.0, 0.011);
    EXPECT_NEAR(changes[2].first, 10.01, 0.011);
    EXPECT_NEAR(changes[3].first, 12.02, 0.011);
    EXPECT_NEAR(changes[4].first, 17.03, 0.011);
    EXPECT_NEAR(peak, 0.4, 1e-9);
}

// The supervisor watches the top-speed run behind the last gear (phase 420) with the values of
// the gear it drives in: its lateral limit and its speed of half engine speed, not those of the
// run's own row, which the run is only filling.
TEST(LearnCritSit, TheTopSpeedRunIsWatchedWithTheValuesOfItsGear)
{
    const struct {
        const char *what;
        double ay, yawRate, vx;
        int krit;
    } cases[] = {
        {"steady", 3.0, 0.12, 25.0, 0},
        {"slips by 2 m/s^2, within the gear's limit", 3.0, 0.04, 25.0, 0},
        {"slips beyond the gear's limit", 9.0, 0.01, 25.0, 1},
        {"slower than half the gear's speed of half engine speed", 0.0, 0.0, 18.0, 0},
        {"slower than half the speed", 0.0, 0.0, 14.0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DrvPtr drv = newRecord();
        drv->dt = 0.001;
        drv->Accepted = 1;
        drv->tDrv = 100.0;
        drv->LearnPhase = KVTDrv_LPhase_OLS_VMax;
        tKVTDrvParamLearn &l = drv->Learn;
        l.nGears = 5;
        l.nEngineIdle = 80.0;
        drv->LearnProc.Gear = 5;
        l.ayMax[5] = 8.0; // the last gear's limit; row 6 of the run starts empty
        l.vnEng05[5] = 30.0;
        l.vnEng05[6] = 40.0;
        drv->Sit.rotvEngine = 400.0;
        drv->Sit.Beta = 0.1; // beyond 5 degrees
        for (double &fz : drv->Sit.FzC)
            fz = 3000.0;
        drv->In.ay = c.ay;
        drv->In.vx = c.vx;
        drv->In.YawRate = c.yawRate;
        KVTDrv_LearnProcCritSit(drv.get(), 0.0);
        EXPECT_EQ(drv->LearnProc.kritflag, c.krit);
    }
}

// While the steering oscillates in the check run, the yaw response and compensation times fall
// towards zero on every step, also when the oscillation has grown since the warning; the warning
// is given once.
TEST(LearnDynCheck, OscillatingSteeringReducesTheTimesOnEveryStep)
{
    LearnDriver d;
    ASSERT_EQ(d.start([&](tKVTDrvParam *p) {
        handCarKnowledge(p, d.car);
        p->Learn.ControllerDyn = 1;
    }),
              0);
    d.runUntil(0.1);
    tKVTDrv *r = d.rec();
    tDrvLearnProc &P = r->LearnProc;
    r->LearnPhase = KVTDrv_LPhase_tdynCheck;
    P.tMan = d.t - 3.0; // past the 2.5 s the measure settles in
    P.sCheck = 1e9;
    r->Knowl.Lat.tYawPro = 0.02;
    r->Knowl.Lat.tPreDyn = 0.1;
    KVTDrv_TPInit(&P.fTYawPro, 0.02);
    KVTDrv_TPInit(&P.fTPreDyn, 0.1);
    KVTDrv_TPInit(&P.fHf, 0.01); // 0.6 deg: the steering oscillates
    d.host.clearMessages();
    d.step();
    ASSERT_EQ(d.host.count("High frequency in steering identified", 10), 1);
    KVTDrv_TPInit(&P.fHf, 0.05); // the oscillation has grown fivefold since the warning
    double yawPro = r->Knowl.Lat.tYawPro, preDyn = r->Knowl.Lat.tPreDyn;
    for (int k = 0; k < 20; k++) {
        d.step();
        ASSERT_GT(P.Hf, 0.008726646);
        EXPECT_LT(r->Knowl.Lat.tYawPro, yawPro) << k;
        EXPECT_LT(r->Knowl.Lat.tPreDyn, preDyn) << k;
        yawPro = r->Knowl.Lat.tYawPro;
        preDyn = r->Knowl.Lat.tPreDyn;
    }
    EXPECT_EQ(r->LatDyn.tYawPro, r->Knowl.Lat.tYawPro); // the controller takes them over
    EXPECT_EQ(r->LatDyn.tPreDyn, r->Knowl.Lat.tPreDyn);
    EXPECT_EQ(d.host.count("Learn procedure (t="), 1);
}

// The evaluation of the yaw test: the preview time from the peak of the yaw rate; times out of
// their ranges replaced (a long preview kept), each with its notice.
TEST(LearnYawTest, TheLateralTimesWithinTheirRanges)
{
    const struct {
        double tPeak, tYawPro, tPreDyn;
        double preview, yawPro, preDyn;
        const char *notice;
    } cases[] = {
        {0.5, 0.05, 0.1, 0.55, 0.05, 0.1, nullptr},
        {0.1, 0.05, 0.1, 0.3, 0.05, 0.1, "Knowl.LatDyn.tPreview (1)"},
        {3.9, 0.05, 0.1, 3.95, 0.05, 0.1, "Knowl.LatDyn.tPreview (2)"},
        {0.5, 0.005, 0.1, 0.505, 0.01, 0.1, "Knowl.LatDyn.tYawPro (1)"},
        {0.5, 0.3, 0.1, 0.8, 0.2, 0.1, "Knowl.LatDyn.tYawPro (2)"},
        {0.5, 0.05, 0.3, 0.55, 0.05, 0.25, "value will be set to 0.25, please check the vehicle yaw acceleration"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.notice != nullptr ? c.notice : "none");
        LearnDriver d;
        ASSERT_EQ(d.start([](tKVTDrvParam *p) { p->Learn.VehicleLimits = 1; }), 0);
        d.runUntil(0.1);
        tKVTDrv *r = d.rec();
        r->LearnPhase = KVTDrv_LPhase_tyawpro;
        r->SDV.Test.EndFlag = 2;
        r->LearnProc.ManState = 5;
        r->LearnProc.tPeakYawRate = c.tPeak;
        r->Knowl.Lat.tYawPro = c.tYawPro;
        r->Knowl.Lat.tPreDyn = c.tPreDyn;
        d.host.clearMessages();
        d.step();
        EXPECT_NEAR(r->Knowl.Lat.tPreview, c.preview, 1e-12);
        EXPECT_NEAR(r->Knowl.Lat.tYawPro, c.yawPro, 1e-12);
        EXPECT_NEAR(r->Knowl.Lat.tPreDyn, c.preDyn, 1e-12);
        EXPECT_EQ(r->LatDyn.tPreview, r->Knowl.Lat.tPreview); // the controller takes them over
        EXPECT_EQ(d.host.count("Learnprocedure: problems with identification of Knowl.LatDyn", 100), c.notice ? 1 : 0);
        if (c.notice != nullptr) {
            EXPECT_EQ(d.host.count(c.notice), 1);
        }
        EXPECT_EQ(r->LearnProc.ManState, 6); // on to the straight course
    }
}
