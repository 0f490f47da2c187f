// The built-in car: one car step (Car_Calc) of the default car on four Dummy tires standing on a
// straight road, with the tires' and the road sensing's road evaluation; the body equations of the
// variant Car alone (n = 10) and of the variant CarCab with a cab on its joint elements and a
// platform on four mounts (n = 20); of the flexible variants CarFlex (n = 12) and CarFlexCab
// (n = 22); of the three- and four-axle variants Car3Axle (n = 22) and Car4AxleFlex (n = 26); and a
// tree of the body with eight wheel carriers (n = 14)
// through the multibody evaluator. Each reports its heap allocations per step, which must be 0.
// The car's start: its whole static equilibrium (target: 20 ms or less) and one residual
// evaluation of the body stages (the car model with time step 0) and of the wheel stages (the
// tires alone), which must allocate nothing.
#include "Car.h"
#include "CarRecord.h"
#include "Car_Susp.h"
#include "DataDict.h"
#include "DrivMan.h"
#include "Env.h"
#include "InfoUtils.h"
#include "Log.h"
#include "MBTree.h"
#include "SimCore.h"
#include "TireShell.h"
#include "Vehicle.h"
#include "Vhcl.h"
#include "VhclMV.h"
#include "VhclModel.h"
#include "alloc_count.h"
#include "default_car.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Setup {
    bool ok = false;
    Setup()
    {
        ok = benchcar::startDefaultCarOnStraight("vq_bench_car_straight.rd6");
        for (int i = 0; ok && i < 2000; i++) // settled on its springs
            ok = Car_Calc(0.001) == 0;
    }
};

// True when the car stands settled on the road; otherwise the benchmark is skipped.
bool carReady(benchmark::State &state)
{
    static Setup s;
    if (!s.ok)
        state.SkipWithError("the car did not start on the road");
    return s.ok;
}

void BM_CarStep(benchmark::State &state)
{
    if (!carReady(state))
        return;
    long before = benchAllocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(Car_Calc(0.001));
    state.counters["allocs_per_step"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
}
BENCHMARK(BM_CarStep);

void BM_CarBodyEquations(benchmark::State &state)
{
    if (!carReady(state))
        return;
    long before = benchAllocations.load();
    for (auto _ : state) {
        Vhcl_MV_Kin_Calc();
        Vhcl_MV_Dyn_Calc();
        benchmark::DoNotOptimize(car.Fr1.a_0[2]);
    }
    state.counters["allocs_per_step"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
}
BENCHMARK(BM_CarBodyEquations);

void BM_StaticEquilibrium(benchmark::State &state)
{
    if (!carReady(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(Car_StaticCond_Calc());
    state.SetLabel("target <= 20 ms");
}
BENCHMARK(BM_StaticEquilibrium)->Unit(benchmark::kMillisecond);

void BM_BodyResidual(benchmark::State &state)
{
    if (!carReady(state))
        return;
    car_SimPhase_Set(SP_PrepModel);
    const long before = benchAllocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(Car_Calc(0));
    state.counters["allocs_per_eval"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
    car_SimPhase_Set(SP_Sim);
}
BENCHMARK(BM_BodyResidual);

void BM_WheelResidual(benchmark::State &state)
{
    if (!carReady(state))
        return;
    car_SimPhase_Set(SP_PrepWhlRoad);
    const long before = benchAllocations.load();
    for (auto _ : state)
        for (int i = 0; i < 4; i++)
            Tire_Calc(car.pSuspMod[i], car.pTire[i], Env.Road, 0);
    state.counters["allocs_per_eval"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
    car_SimPhase_Set(SP_Sim);
}
BENCHMARK(BM_WheelResidual);

// A cab and a platform on the settled car, moving and loaded: every row of CarCab at work.
void mountCabAndPlatform()
{
    for (tEMB *e : {&car.Cab, &car.Plf}) {
        const double m = e == &car.Cab ? 200 : 100;
        e->Bdy.mass = m;
        e->Bdy.weight = -9.806 * m;
        e->Bdy.I[0][0] = 80;
        e->Bdy.I[1][1] = 60;
        e->Bdy.I[2][2] = 70;
        e->Bdy.pos[0] = -0.1;
        e->Bdy.pos[2] = 0.4;
        e->Joint[0] = e == &car.Cab ? 1.5 : 0.3;
        e->Joint[2] = 1.1;
        e->t[2] = 0.01;
        e->v[1] = 0.02;
        e->rx = 0.01;
        e->rvy = 0.05;
    }
    for (int k = 0; k < 5; k++)
        car.Cab.GenEl[k].Reaction = -(car.Cab.GenEl[k].F = 100.0 * (k + 1));
    for (int j = 0; j < 4; j++)
        for (int k = 0; k < 3; k++) {
            car.Plf.MountFrc[j][0].Frc[k] = 50.0 * (k + 1);
            car.Plf.MountFrc[j][1].Frc[k] = -50.0 * (k + 1);
            car.Plf.MountFrc[j][0].pos[k] = 0.1 * j;
            car.Plf.MountFrc[j][1].pos[k] = 0.2 * j;
        }
}

void BM_CarCabBodyEquations(benchmark::State &state)
{
    if (!carReady(state))
        return;
    mountCabAndPlatform();
    long before = benchAllocations.load();
    for (auto _ : state) {
        Vhcl_CarCab_MV_Kin_Calc();
        Vhcl_CarCab_MV_Dyn_Calc();
        benchmark::DoNotOptimize(car.Cab.a[2]);
    }
    state.counters["allocs_per_step"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
}
BENCHMARK(BM_CarCabBodyEquations);

// The flexible variants on the settled car's record, part B turned and turning (n = 12 and 22).
void flexJoint()
{
    car.Flex.JointFr1Fr1B[0] = 1.0;
    car.Flex.JointFr1Fr1B[2] = 0.5;
    car.Flex.rx = 0.01;
    car.Flex.ry = -0.005;
    car.Flex.rvx = 0.1;
    car.Flex.rvy = 0.05;
    car.Flex.Trq_B2A[0] = 100;
    car.Flex.Trq_B2A[1] = -50;
}

template <void (*Kin)(void), void (*Dyn)(void)> void flexBodyEquations(benchmark::State &state, bool cab)
{
    if (!carReady(state))
        return;
    flexJoint();
    if (cab)
        mountCabAndPlatform();
    Kin(); // the variant's table is built at its first use, outside the timed loop
    Dyn();
    long before = benchAllocations.load();
    for (auto _ : state) {
        Kin();
        Dyn();
        benchmark::DoNotOptimize(car.Flex.rax);
    }
    state.counters["allocs_per_step"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
}

void BM_CarFlexBodyEquations(benchmark::State &state)
{
    flexBodyEquations<Vhcl_CarFlex_MV_Kin_Calc, Vhcl_CarFlex_MV_Dyn_Calc>(state, false);
}
BENCHMARK(BM_CarFlexBodyEquations);

void BM_CarFlexCabBodyEquations(benchmark::State &state)
{
    flexBodyEquations<Vhcl_CarFlexCab_MV_Kin_Calc, Vhcl_CarFlexCab_MV_Dyn_Calc>(state, true);
}
BENCHMARK(BM_CarFlexCabBodyEquations);

// The settled car's record on three and four axles: the second rear axle 1.3 m behind the rear one
// and the second front axle 1.4 m behind the front one, each wheel a copy of the one ahead of it
// with its joint inputs and loads.
void moreAxles()
{
    const struct {
        int to, from;
        double dx;
    } copies[4] = {{4, 2, -1.3}, {5, 3, -1.3}, {6, 0, -1.4}, {7, 1, -1.4}};
    for (const auto &c : copies) {
        tSuspMod *to = car.pSuspMod[c.to];
        const tSuspMod *from = car.pSuspMod[c.from];
        memcpy(to->DesignPos, from->DesignPos, sizeof to->DesignPos);
        to->DesignPos[0] += c.dx;
        to->Jnt = from->Jnt;
        to->WCBdy = from->WCBdy;
        memcpy(to->Frc2C_2, from->Frc2C_2, sizeof to->Frc2C_2);
        memcpy(to->Trq2C_2, from->Trq2C_2, sizeof to->Trq2C_2);
        memcpy(to->GenFrc, from->GenFrc, sizeof to->GenFrc);
        to->q0 = from->q0;
        to->q0p = 0.01;
    }
}

// The rigid three-axle body with cab and platform (n = 22, target 3 us) and the flexible four-axle
// body with cab and platform, part B turned and turning (n = 26, target 6 us).
void BM_Car3AxleBodyEquations(benchmark::State &state)
{
    if (!carReady(state))
        return;
    moreAxles();
    mountCabAndPlatform();
    Vhcl_Car3Axle_MV_Kin_Calc(); // built at its first use, outside the timed loop
    Vhcl_Car3Axle_MV_Dyn_Calc();
    long before = benchAllocations.load();
    for (auto _ : state) {
        Vhcl_Car3Axle_MV_Kin_Calc();
        Vhcl_Car3Axle_MV_Dyn_Calc();
        benchmark::DoNotOptimize(car.Plf.a[2]);
    }
    state.counters["allocs_per_step"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
    state.SetLabel("target <= 3 us");
}
BENCHMARK(BM_Car3AxleBodyEquations);

void BM_Car4AxleFlexBodyEquations(benchmark::State &state)
{
    if (!carReady(state))
        return;
    moreAxles();
    flexBodyEquations<Vhcl_Car4AxleFlex_MV_Kin_Calc, Vhcl_Car4AxleFlex_MV_Dyn_Calc>(state, true);
    state.SetLabel("target <= 6 us");
}
BENCHMARK(BM_Car4AxleFlexBodyEquations);

// The body on eight wheel carriers: 14 coordinates, every joint input and load set.
struct Tree14 {
    double t[3] = {0, 0, 0.5}, v[3] = {20, 0.1, 0}, a[3] = {}, r[3] = {0.01, -0.02, 0.3}, rv[3] = {0.01, 0.02, 0.1},
           ra[3] = {};
    double q[8] = {}, qp[8] = {}, qpp[8] = {};
    double design[8][3], disp[8][3] = {}, R[8][3][3] = {}, trn[8][3], rot[8][3], zero[3] = {};
    double frc[8][3], trq[8][3], gen[8];
    double out[9][5][3], outR[9][3][3];
    tBdy body{}, wheel[8]{};
    double bodyPos[3] = {1.5, 0, 0.6};
    double A[26 * 26], B[26];
    vq::mbt::Model m;
    vq::mbt::Work w;
    Tree14()
    {
        using namespace vq::mbt;
        body.mass = 2000;
        body.I[0][0] = 600;
        body.I[1][1] = 3000;
        body.I[2][2] = 3200;
        body.weight = -9.806 * body.mass;
        m.name = "Tree14";
        m.A = A;
        m.B = B;
        m.stride = 26;
        m.solver = Solver::DenseLDLt;
        for (int k = 0; k < 3; k++) {
            addCoord(m, k, {&t[k], &v[k], &a[k]});
            addCoord(m, 3 + k, {&r[k], &rv[k], &ra[k]});
        }
        FrameDef root; // translations, then yaw, pitch, roll
        root.kind = JointKind::General;
        root.nTrans = 3;
        root.nRot = 3;
        root.nOwn = 6;
        const int rows[6] = {0, 1, 2, 5, 4, 3}, axes[3] = {2, 1, 0};
        for (int j = 0; j < 6; j++)
            root.coord[j] = rows[j];
        for (int j = 0; j < 3; j++)
            root.rotAxis[j] = axes[j];
        root.out = {out[0][0], out[0][1], out[0][2], out[0][3], out[0][4], outR[0]};
        addFrame(m, root);
        addMass(m, 0, &body, bodyPos);
        for (int i = 0; i < 8; i++) {
            const double x = 3.0 - 0.8 * (i / 2), y = i % 2 ? -0.8 : 0.8;
            design[i][0] = x;
            design[i][1] = y;
            design[i][2] = 0.3;
            for (int k = 0; k < 3; k++) {
                R[i][k][k] = 1;
                trn[i][k] = k == 2 ? 1 : 0.02;
                rot[i][k] = k == 0 ? 0.1 : 0.01;
                frc[i][k] = k == 2 ? 4000 : 100;
                trq[i][k] = 10;
            }
            gen[i] = -20000 * q[i];
            qp[i] = 0.01 * i;
            wheel[i].mass = 40;
            wheel[i].I[0][0] = wheel[i].I[2][2] = 0.6;
            wheel[i].I[1][1] = 1.2;
            wheel[i].weight = -9.806 * 40;
            addCoord(m, 6 + i, {&q[i], &qp[i], &qpp[i]});
            FrameDef f;
            f.kind = JointKind::Carrier;
            f.parent = 0;
            f.nOwn = 1;
            f.coord[0] = 6 + i;
            f.carrier = {design[i], disp[i], R[i], trn[i], rot[i], zero, zero};
            f.out = {out[1 + i][0], out[1 + i][1], out[1 + i][2], out[1 + i][3], out[1 + i][4], outR[1 + i]};
            const int fr = addFrame(m, f);
            addMass(m, fr, &wheel[i], nullptr);
            addLoad(m, forceAt(fr, nullptr, fr, frc[i]));
            addLoad(m, torqueOn(fr, fr, trq[i]));
            addLoad(m, genForce(6 + i, &gen[i]));
        }
        ok = finalize(m) == 0;
    }
    bool ok = false;
};

void BM_BodyEquations14(benchmark::State &state)
{
    static Tree14 tree;
    if (!tree.ok) {
        state.SkipWithError("the 14-coordinate table does not hold");
        return;
    }
    long before = benchAllocations.load();
    for (auto _ : state) {
        vq::mbt::kinematics(tree.m, tree.w);
        vq::mbt::dynamics(tree.m, tree.w);
        benchmark::DoNotOptimize(tree.a[2]);
    }
    state.counters["allocs_per_step"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
}
BENCHMARK(BM_BodyEquations14);

} // namespace
