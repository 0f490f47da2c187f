// The driver library's per-step work and its numerics: the lateral controller's step (course
// control included) on a vehicle circling an arc, a history look-up while time advances, spline
// and linear-table evaluation, and building a smoothing spline (time per knot). "allocs" counts
// heap allocations per iteration.
#include "LatFixture.h"
#include "LearnFixture.h"
#include "StepFixture.h"
#include "SDC.h"
#include "SDV.h"
#include "LongFixture.h"
#include "alloc_count.h"
#include "MsgCapture.h"

#include "DrvRBuf.h"
#include "DrvSpline.h"
#include "DrvThread.h"
#include "LongDynOpt.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace drvtest;

void allocsPerIteration(benchmark::State &state, long before)
{
    state.counters["allocs"] =
        benchmark::Counter((double)(benchAllocations.load() - before), benchmark::Counter::kAvgIterations);
}

// The steering step at 1 kHz, vehicle on a long arc of 100 m radius; when the course runs out the
// run starts again (outside the measurement).
void BM_LatDynEval(benchmark::State &state)
{
    CourseStandIn course = makeCourse(50, 100, 20 * M_PI);
    LatDriver d(course);
    Bicycle b;
    const double dt = 0.001;
    double t = 0.0;
    auto restart = [&] {
        b = Bicycle{};
        t = 0.0;
        d.init(b, t, dt);
    };
    restart();
    for (int k = 0; k < 5000; k++) { // settle on the arc
        t += dt;
        d.sense(b, t, dt, 1);
        KVTDrv_LatDynEval(d.drv.get());
        b.step(d.drv->LatDyn.Ang, dt);
        d.steeringFollows();
    }
    const long before = benchAllocations.load();
    for (auto _ : state) {
        t += dt;
        d.sense(b, t, dt, 1);
        KVTDrv_LatDynEval(d.drv.get());
        b.step(d.drv->LatDyn.Ang, dt);
        d.steeringFollows();
        if (d.drv->Course.s > d.drv->Road.roadlen - 100.0) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
    }
    allocsPerIteration(state, before);
}
BENCHMARK(BM_LatDynEval);

// The longitudinal step at 1 kHz holding 50 km/h in third gear on the point-mass car (the car's
// step, a few multiplications, is measured with it; pausing the clock would cost more).
void BM_LongDynEval(benchmark::State &state)
{
    LongRig rig;
    rig.prof.v1 = 50.0 / 3.6;
    rig.run(20.0); // start, shift up, settle
    tKVTDrv *d = rig.drv.get();
    const long before = benchAllocations.load();
    for (auto _ : state) {
        rig.t += rig.dt;
        d->tDrv = d->tAcc = rig.t;
        d->Accepted = 1;
        d->Sit.v = rig.car.v, d->Sit.ax = rig.car.ax, d->Course.s = rig.car.s, d->Sit.rotvEngine = rig.car.n;
        KVTDrv_LongDynEval(d);
        const tDrvLongOut &o = d->LongDyn.Out;
        rig.car.step(o.Gas, o.Brake, o.Clutch, o.GearNo, rig.dt);
    }
    allocsPerIteration(state, before);
}
BENCHMARK(BM_LongDynEval);

// A delayed value while time advances by one step (the controllers' usual case), with the append
// of the step.
void BM_RBufGet(benchmark::State &state)
{
    auto b = std::make_unique<tDrvRBuf>();
    KVTDrv_RBufInit(b.get(), 104, 0.0, 0.01, 0.0);
    double t = 0.0, sum = 0.0;
    for (int k = 0; k < 2000; k++) {
        t += 0.001;
        KVTDrv_RBufAppend(b.get(), t, std::sin(t));
    }
    double v = 0.0;
    for (auto _ : state) {
        t += 0.001;
        v += 0.001;
        KVTDrv_RBufAppend(b.get(), t, v);
        sum += KVTDrv_RBufGet(b.get(), DrvRBuf_Cubic, t - 0.01);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_RBufGet);

struct SpFreeB {
    void operator()(tDrvSpline *sp) const { KVTDrv_SpDelete(sp); }
};

std::vector<float> samples(int n, double step, double (*f)(double))
{
    std::vector<float> v(n);
    for (int i = 0; i < n; i++)
        v[i] = (float)f(i * step);
    return v;
}

// A normalised spline of 1000 knots (a speed profile) at points spread over it: every call a
// full search.
void BM_SpEval(benchmark::State &state)
{
    const int n = 1000;
    const std::vector<float> x = samples(n, 1.0, [](double s) { return s; });
    const std::vector<float> y = samples(n, 1.0, [](double s) { return 20.0 + 5.0 * std::sin(s / 50.0); });
    std::unique_ptr<tDrvSpline, SpFreeB> sp(KVTDrv_SpGen(n, x.data(), y.data(), 0));
    double s = 0.0, sum = 0.0, value, d1, d2;
    for (auto _ : state) {
        s += 37.3;
        if (s > n)
            s -= n;
        KVTDrv_SpEval(sp.get(), nullptr, &value, &d1, &d2, s);
        sum += value;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_SpEval);

// The same spline as the control step reads it: the speed profile at the vehicle's position,
// 2 cm further each call (20 m/s at 1 kHz, knots a metre apart).
void BM_SpEvalNear(benchmark::State &state)
{
    const int n = 1000;
    const std::vector<float> x = samples(n, 1.0, [](double s) { return s; });
    const std::vector<float> y = samples(n, 1.0, [](double s) { return 20.0 + 5.0 * std::sin(s / 50.0); });
    std::unique_ptr<tDrvSpline, SpFreeB> sp(KVTDrv_SpGen(n, x.data(), y.data(), 0));
    double s = 0.0, sum = 0.0, value, d1;
    for (auto _ : state) {
        s += 0.02;
        if (s > n)
            s = 0.0;
        KVTDrv_SpEval(sp.get(), nullptr, &value, &d1, nullptr, s);
        sum += value + d1;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_SpEvalNear);

// A linear table of 100 points looked up at a slowly moving abscissa, with the table's hint.
void BM_LinIntEval(benchmark::State &state)
{
    const int n = 100;
    const std::vector<float> x = samples(n, 1.0, [](double s) { return s; });
    const std::vector<float> y = samples(n, 1.0, [](double s) { return std::cos(s / 10.0); });
    std::unique_ptr<tDrvSpline, SpFreeB> table(KVTDrv_LinIntGen(n, x.data(), y.data()));
    double v = 0.0, sum = 0.0, value, slope;
    for (auto _ : state) {
        v += 0.02;
        if (v > n)
            v = 0.0;
        KVTDrv_LinIntEval(table.get(), &value, &slope, v);
        sum += value;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_LinIntEval);

// A course spline of n knots; reported per knot.
void BM_GenApproxSpline(benchmark::State &state)
{
    const int n = (int)state.range(0);
    const std::vector<float> s = samples(n, 1.0, [](double v) { return v; });
    const std::vector<float> y = samples(n, 1.0, [](double v) { return 30.0 * std::sin(v / 40.0); });
    const std::vector<float> w(n, 0.01f);
    for (auto _ : state) {
        std::unique_ptr<tDrvSpline, SpFreeB> sp(KVTDrv_GenApproxSpline(n, s.data(), y.data(), w.data(), 0));
        benchmark::DoNotOptimize(sp.get());
    }
    state.counters["per_knot"] =
        benchmark::Counter((double)n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GenApproxSpline)->Arg(1000)->Arg(10000);


// The whole driver's step at 1 kHz with MultiStep 2 (lateral and longitudinal control alternate),
// the car driving laps of the circuit; "max_us" is the slowest single call seen.
void BM_DriverStep(benchmark::State &state)
{
    drvtest::StepDriver d("driverlib/CircuitPylons.rd6", "Circuit");
    if (d.start(
            [](tKVTDrvParam *p) {
                p->LapDriving = 1;
                p->MultiStep = 2;
                p->GearBoxKind = 0;
            },
            5, 12) != 0) {
        state.SkipWithError("driver did not start");
        return;
    }
    long k = 0;
    for (int i = 0; i < 2000; i++, k++) { // settled on its course
        d.drv->MultiStepPhase = (int)(k % 2);
        d.step();
    }
    const long before = benchAllocations.load();
    double worst = 0.0;
    long over = 0;
    for (auto _ : state) {
        d.drv->MultiStepPhase = (int)(k++ % 2);
        d.t += 0.001;
        d.sense();
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(KVTDrv_Eval(d.drv));
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        worst = std::max(worst, us);
        over += us > 25.0;
        state.PauseTiming();
        d.car.step(d.drv->StWhlAngOut, 0.001);
        d.drv->StWhlAng = d.drv->StWhlAngOut;
        state.ResumeTiming();
    }
    allocsPerIteration(state, before);
    state.counters["max_us"] = worst;
    state.counters["calls_over_25us"] = (double)over; // on a busy machine: preemption
}
BENCHMARK(BM_DriverStep)->Iterations(200000);

// Desired course and speed profile of a 10 km course (one point a metre, gentle curves).
void BM_CourseAndProfile10km(benchmark::State &state)
{
    const int n = 10001;
    std::vector<float> s(n), x(n), y(n), wl(n, 1.75f), wr(n, 1.75f), w(n, 0.01f);
    std::vector<int> flags(n, 0);
    double px = 0, py = 0, h = 0;
    for (int i = 0; i < n; i++) {
        s[i] = (float)i;
        x[i] = (float)px;
        y[i] = (float)py;
        h += 0.01 * std::sin(i / 300.0);
        px += std::cos(h);
        py += std::sin(h);
    }
    const std::vector<float> vs = {0, 20, 40, 60, 80, 100}, acc(6, 3.0f), dec(6, -6.0f),
                             ks = {0, 0.02f, 0.04f, 0.06f, 0.08f, 0.1f}, ay(6, 6.0f);
    for (auto _ : state) {
        state.PauseTiming();
        auto drv = drvtest::newRecord();
        tKVTDrvRoad &r = drv->Road;
        std::vector<float> cs = s, cx = x, cy = y, cwl = wl, cwr = wr, cw = w;
        std::vector<int> cf = flags;
        r.nCourse = n;
        r.s = cs.data(), r.x = cx.data(), r.y = cy.data();
        r.WidthLeft = cwl.data(), r.WidthRight = cwr.data(), r.w = cw.data(), r.PointFlags = cf.data();
        r.Valid = 1;
        drv->Jun.Index = -99;
        drv->Long.CruisingSpeed = 40;
        drv->Long.nGGExp = 1;
        drv->Long.GGExp.v[0] = 0, drv->Long.GGExp.Acc[0] = 2, drv->Long.GGExp.Brake[0] = 2;
        drv->SDV.CF_axy = drv->SDV.CF_GGExp = 1;
        drv->Lim[DrvLim_axAccel] = KVTDrv_SpGen(6, vs.data(), acc.data(), 0);
        drv->Lim[DrvLim_axBrake] = KVTDrv_SpGen(6, vs.data(), dec.data(), 0);
        drv->Lim[DrvLim_ayCurv] = KVTDrv_SpGen(6, ks.data(), ay.data(), 0);
        state.ResumeTiming();
        KVTDrv_SDCInit(drv.get());
        std::swap(r.SpCourseX, r.SpRoadX);
        std::swap(r.SpCourseY, r.SpRoadY);
        KVTDrv_SDVInit(drv.get(), 0.0);
        state.PauseTiming();
        for (tDrvSpline *sp : {r.SpCourseX, r.SpCourseY, r.SpRoadX, r.SpRoadY, drv->SDV.SpNew})
            KVTDrv_SpDelete(sp);
        for (tDrvSpline *&sp : drv->Lim)
            KVTDrv_SpDelete(sp);
        KVTDrv_SDVDelete(drv.get());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CourseAndProfile10km)->Unit(benchmark::kMillisecond);


// The racing line of a 5000 m course (one point a metre, an arc of 50 m radius every 400 m) with
// corner cutting: the whole course construction as the course job runs it. "loops" counts the
// fit's passes.
void BM_RaceLineFit5000(benchmark::State &state)
{
    const int n = 5000;
    std::vector<float> s(n), x(n), y(n);
    double px = 0, py = 0, h = 0;
    for (int i = 0; i < n; i++) {
        s[i] = (float)i;
        x[i] = (float)px;
        y[i] = (float)py;
        h += i % 400 < 80 ? 0.02 : 0.0;
        px += std::cos(h);
        py += std::sin(h);
    }
    drvtest::MsgCapture msgs;
    for (auto _ : state) {
        state.PauseTiming();
        auto drv = drvtest::newRecord();
        tKVTDrvRoad &r = drv->Road;
        std::vector<float> cs = s, cx = x, cy = y, cwl(n, 1.75f), cwr(n, 1.75f), cw(n, 0.01f);
        std::vector<int> cf(n, 0);
        r.nCourse = n;
        r.s = cs.data(), r.x = cx.data(), r.y = cy.data();
        r.WidthLeft = cwl.data(), r.WidthRight = cwr.data(), r.w = cw.data(), r.PointFlags = cf.data();
        r.Valid = 1;
        drv->Jun.Index = -99;
        drv->Vehicle.Width = 1.8;
        drv->CornerCutCoef = 0.8;
        drv->CourseShapeCoef = 1.0;
        msgs.clear();
        state.ResumeTiming();
        KVTDrv_SDCInit(drv.get());
        state.PauseTiming();
        for (const drvtest::Msg &m : msgs.messages())
            if (m.text.find("Numbers of optimization loops:") != std::string::npos)
                state.counters["loops"] = std::atoi(m.text.c_str() + m.text.find(':') + 1);
        KVTDrv_SpDelete(r.SpRoadX);
        KVTDrv_SpDelete(r.SpRoadY);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RaceLineFit5000)->Unit(benchmark::kMillisecond)->Iterations(5);

// One step of the grip utilisation in a curve, racing (0) and learning the maximal speed (1: with
// its identification every 10 ms; the aero job is kept from starting).
void BM_LongDynOptimize(benchmark::State &state)
{
    auto drv = drvtest::newRecord();
    tKVTDrv *d = drv.get();
    tDrvLongDyn &L = d->LongDyn;
    const float sx[2] = {0, 100}, slip[2] = {0.1f, 0.1f};
    L.LinSlipLong = KVTDrv_LinIntGen(2, sx, slip);
    L.LinSlipSide = KVTDrv_LinIntGen(2, sx, slip);
    const std::vector<float> vs = {0, 20, 40, 60, 80, 100}, acc(6, 3.0f), dec(6, -6.0f), ay(6, 6.0f);
    d->Lim[DrvLim_axAccel] = KVTDrv_SpGen(6, vs.data(), acc.data(), 0);
    d->Lim[DrvLim_axBrake] = KVTDrv_SpGen(6, vs.data(), dec.data(), 0);
    d->Lim[DrvLim_ay] = KVTDrv_SpGen(6, vs.data(), ay.data(), 0);
    L.nTable = 10;
    for (int r = 0; r < 10; r++)
        L.Tab_v[r] = 5.0f * (r + 1), L.Tab_a[r] = 3, L.Tab_d[r] = -6, L.Tab_y[r] = 6;
    L.S.aLimA = 3, L.S.aLimB = 6, L.S.aLimY = 6;
    d->Learn.RaceLearnRate = 0.75;
    d->Learn.MaxSpeed = (int)state.range(0);
    d->Long.DrivMaxSpeed = 1;
    d->Long.nGGExp = 1, d->Long.GGExp.v[0] = 0, d->Long.GGExp.Acc[0] = d->Long.GGExp.Brake[0] = 2;
    d->dt = 0.001;
    d->Accepted = 1;
    d->Sit.v = 20, d->Sit.ax = 0.3, d->Sit.ay = 5.0;
    d->Sit.SideSlip[1] = 0.06, d->Sit.SideSlip[3] = 0.05, d->Sit.LongSlip[1] = 0.02;
    KVTDrv_LongDynOptInit(d);
    d->Opt.tSpecial = -100;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        d->tDrv += 0.001;
        d->tTimerOpt = d->tTimerOptC += 0.001;
        d->tTimerAero = d->tTimerAeroC = 0.0;
        KVTDrv_LongDynOptimize(d);
        benchmark::DoNotOptimize(L.GripCorr);
    }
    allocsPerIteration(state, before);
    KVTDrv_LinIntDelete(L.LinSlipLong);
    KVTDrv_LinIntDelete(L.LinSlipSide);
    KVTDrv_LinIntDelete(d->Opt.GGExpAcc);
    KVTDrv_LinIntDelete(d->Opt.GGExpBrake);
    for (tDrvSpline *&sp : d->Lim)
        KVTDrv_SpDelete(sp);
}
BENCHMARK(BM_LongDynOptimize)->Arg(0)->Arg(1)->Iterations(200000);

// A lite driver's step at 1 kHz with the stand-in car: the lateral one (0) on a course of a 200 m
// circle given as points, the longitudinal one (1) on a speed profile.
void BM_LiteStep(benchmark::State &state)
{
    const bool lateral = state.range(0) == 0;
    drvtest::MsgCapture msgs;
    tKVTDrvDr *drv = KVTDrv_liteNew(nullptr, 0);
    tKVTDrvLite l{};
    l.AccTStep = 1;
    l.Vehicle_LenFront = 1.2, l.Vehicle_LenRear = 1.6, l.Vehicle_Mass = 1500;
    l.xJerkMax = l.yJerkMax = 500, l.psiJerkMax = 87, l.t_TPacc = 0.001, l.LimitSpeed = 140;
    l.Lat_AccuracyCoef = l.Long_AccuracyCoef = 1.0, l.Long_SmoothThrottleLimit = 1.0, l.Long_dtAccBrake = 0.1;
    l.LimitSideSlip = 0.17, l.StWhlAngleMax = 11, l.StWhlAngleVelMax = 8.7, l.StWhlAngleAccMax = 52;
    l.StWhlTorqueMax = 20, l.StWhlTorqueVelMax = 1000;
    l.ThrottleVelRelease = l.ThrottleVelPush = l.BrakeVelRelease = l.BrakeVelPush = 10, l.ActuatorAccMax = 1000;
    l.Lat_tPreview = 1.0, l.tPreviewAcc = 1.5, l.tPreviewBra = 1.0, l.tYawPro = 0.05, l.tPreDyn = 0.09;
    l.StWhlTorqueAmplify = l.StWhlTorqueAmplifyC = l.StWhlTorqueAmplifyV = l.RiderRollAmplify = 1;
    l.Lat_RiderRollType = 3, l.tPreEngDyn = 0.1, l.tPreBraDyn = 0.05, l.ThrottleAmp = l.BrakeAmp = l.ClutchAmp = 1;
    l.AccPosMax = l.BrakePedalFMax = l.BrakeLeverFMax = 1, l.tSwitchGear = 0.5, l.rWheel = 0.3, l.iDiff = 3.8;
    std::vector<double> cx, cy, ps, pv;
    for (int i = 0; i <= 2000; i++) {
        cx.push_back(200 * std::sin(i * 0.005)), cy.push_back(200 - 200 * std::cos(i * 0.005));
        ps.push_back(2.0 * i), pv.push_back(15 + 3 * std::sin(i * 0.01));
    }
    drvtest::Bicycle car;
    car.u = 15;
    double t = 0;
    auto sense = [&] {
        drv->t = t, drv->x = car.X, drv->y = car.Y, drv->vx = car.vxG(), drv->vy = car.vyG();
        drv->ax = car.axG, drv->ay = car.ayG, drv->Yaw = car.psi, drv->YawRate = car.r;
        for (double &fz : drv->FzC)
            fz = 3600;
        drv->ReCon.ADAS_LD_Coef = -99, drv->ReCon.ADAS_LD_T = 0.5;
        drv->AcceptedIn = 1;
    };
    sense();
    if (lateral) {
        l.ControlMode = 0, l.n_road = (int)cx.size(), l.CourseX = cx.data(), l.CourseY = cy.data();
        KVTDrv_IniLad(drv, &l, 1);
    } else {
        l.ControlMode = 0, l.n_speed = (int)ps.size(), l.ProfileS = ps.data(), l.ProfileV = pv.data();
        drv->LongDynActive = 1;
        KVTDrv_IniLod(drv, &l, 1, nullptr, 0);
    }
    double distance = 0;
    auto step = [&] {
        t += 0.001;
        sense();
        drv->LiteXchg = distance;
        benchmark::DoNotOptimize(lateral ? KVTDrv_FunLad(drv) : KVTDrv_FunLod(drv));
    };
    auto move = [&] {
        if (lateral) {
            drv->StWhlAng = drv->StWhlAngOut;
            car.step(drv->StWhlAngOut, 0.001);
        } else {
            car.uDot = 3.0 * drv->Gas - 8.0 * drv->Brake - (0.1 + 4e-4 * car.u * car.u);
            car.step(0.0, 0.001);
        }
        distance += car.u * 0.001;
    };
    for (int k = 0; k < 2000; k++)
        step(), move();
    const long before = benchAllocations.load();
    for (auto _ : state) {
        step();
        state.PauseTiming();
        move();
        state.ResumeTiming();
    }
    allocsPerIteration(state, before);
    KVTDrv_EndLod(drv);
}
BENCHMARK(BM_LiteStep)->Arg(0)->Arg(1)->Iterations(100000);


// A learning run of vehicle limits and controller dynamics on the hand-model car at 1 kHz: every
// driver step of the procedure from the start to its end (the car's step is not measured).
// "max_us" is the slowest single call (with "calls_over_10us"), "simulated_s" the simulated time the procedure took,
// "wall_s" the wall time of the whole run with the car.
void BM_LearnStep(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        MsgCapture quiet;
        LearnDriver d;
        d.host.multiThread = 1; // the jobs on their threads, as in the program
        if (d.start([](tKVTDrvParam *p) { p->Learn.VehicleLimits = p->Learn.ControllerDyn = 1; }) != 0) {
            state.SkipWithError("driver did not start");
            return;
        }
        const long before = benchAllocations.load();
        const auto w0 = std::chrono::steady_clock::now();
        double total = 0.0, worst = 0.0;
        long calls = 0, over = 0;
        int rc = 0;
        while (rc == 0 && d.t < 3000.0) {
            d.t += d.dt;
            d.sense();
            d.drv->AcceptedIn = 1;
            const auto t0 = std::chrono::steady_clock::now();
            rc = KVTDrv_Eval(d.drv);
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            total += us;
            worst = std::max(worst, us);
            over += us > 10.0;
            calls++;
            d.drv->StWhlAng = d.drv->StWhlAngOut;
            d.drv->StWhlAngVel = d.drv->StWhlAngVelOut;
            d.drv->StWhlAngAcc = d.drv->StWhlAngAccOut;
            d.drv->GasMan = d.drv->Gas;
            d.drv->BrakeMan = d.drv->Brake;
            d.drv->ClutchMan = d.drv->Clutch;
            d.drv->GearNoMan = d.drv->GearNo;
            d.car.step(d.drv->Gas, d.drv->Brake, d.drv->Clutch, (int)d.drv->GearNo, d.drv->StWhlAngOut, d.dt);
        }
        state.counters["us_per_call"] = total / (double)calls;
        state.counters["max_us"] = worst;
        state.counters["calls_over_10us"] = (double)over; // on a busy machine: preemption
        state.counters["simulated_s"] = d.t;
        state.counters["final_phase"] = d.rec()->LearnPhase;
        state.counters["allocs_per_call"] = (double)(benchAllocations.load() - before) / (double)calls;
        state.counters["wall_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LearnStep)->Iterations(1)->Unit(benchmark::kSecond);

// The aero job of a learning run: new limit curves from the working table the hand-model car's
// run up to its maximum speed filled (the job's work without its thread), over all its rows.
void BM_LearnAero(benchmark::State &state)
{
    MsgCapture quiet;
    LearnDriver d;
    d.dt = 0.004;
    if (d.start([](tKVTDrvParam *p) { p->Learn.VehicleLimits = 1; }) != 0) {
        state.SkipWithError("driver did not start");
        return;
    }
    d.runUntil(1500, [&]() { return d.rec()->LearnPhase == 200; });
    for (int k = 0; k < 10000; k++) { // the jobs started on the way have ended
        bool idle = true;
        for (int j = 0; j < DrvTh_N; j++)
            idle = idle && DrvTh_GetStatus(d.rec(), j) != DrvTh_Running;
        if (idle)
            break;
        d.step();
    }
    tKVTDrv *r = d.rec();
    if (r->LearnPhase != 200 || r->LongDyn.nTable < 2) {
        state.SkipWithError("the learning did not reach the braking's end");
        return;
    }
    const long before = benchAllocations.load();
    for (auto _ : state) {
        r->Opt.SubMode = (int)state.range(0);
        r->Opt.iRowMin = 0;
        r->Opt.iRowMax = r->LongDyn.nTable - 1;
        LearnAero(r);
    }
    allocsPerIteration(state, before);
    state.counters["rows"] = r->LongDyn.nTable;
}
// The maneuver whose column is rebuilt: 1 accelerating, 2 braking, 3 cornering.
BENCHMARK(BM_LearnAero)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace
