// The driver library's per-step work and its numerics: the lateral controller's step (course
// control included) on a vehicle circling an arc, a history look-up while time advances, spline
// and linear-table evaluation, and building a smoothing spline (time per knot). "allocs" counts
// heap allocations per iteration.
#include "LatFixture.h"
#include "StepFixture.h"
#include "SDC.h"
#include "SDV.h"
#include "LongFixture.h"
#include "alloc_count.h"

#include "DrvRBuf.h"
#include "DrvSpline.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace drvtest;

void allocsPerIteration(benchmark::State &state, long before)
{
    state.counters["allocs"] = benchmark::Counter((double)(benchAllocations.load() - before),
                                                  benchmark::Counter::kAvgIterations);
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
    for (int k = 0; k < 5000; k++) {   // settle on the arc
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
    rig.run(20.0);   // start, shift up, settle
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
    state.counters["per_knot"] = benchmark::Counter((double)n, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_GenApproxSpline)->Arg(1000)->Arg(10000);


// The whole driver's step at 1 kHz with MultiStep 2 (lateral and longitudinal control alternate),
// the car driving laps of the circuit; "max_us" is the slowest single call seen.
void BM_DriverStep(benchmark::State &state)
{
    drvtest::StepDriver d("driverlib/CircuitPylons.rd6", "Circuit");
    if (d.start([](tKVTDrvParam *p) { p->LapDriving = 1; p->MultiStep = 2; p->GearBoxKind = 0; }, 5, 12) != 0) {
        state.SkipWithError("driver did not start");
        return;
    }
    long k = 0;
    for (int i = 0; i < 2000; i++, k++) {   // settled on its course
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
    state.counters["calls_over_25us"] = (double)over;   // on a busy machine: preemption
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
    const std::vector<float> vs = {0, 20, 40, 60, 80, 100}, acc(6, 3.0f), dec(6, -6.0f), ks = {0, 0.02f, 0.04f, 0.06f, 0.08f, 0.1f},
                             ay(6, 6.0f);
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

} // namespace
