// The driver library's per-step work and its numerics: the lateral controller's step (course
// control included) on a vehicle circling an arc, a history look-up while time advances, spline
// and linear-table evaluation, and building a smoothing spline (time per knot). "allocs" counts
// heap allocations per iteration.
#include "LatFixture.h"
#include "LongFixture.h"
#include "alloc_count.h"

#include "DrvRBuf.h"
#include "DrvSpline.h"

#include <benchmark/benchmark.h>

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

// A normalised spline of 1000 knots (a speed profile) at points spread over it.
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

} // namespace
