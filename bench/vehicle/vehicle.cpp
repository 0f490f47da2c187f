// One vehicle frame step as the core runs it every cycle: Vhcl_Calc with an external vehicle model
// (a class-43 kind) that steps four Dummy tires through the tire slots and its Coeff6x1
// aerodynamics in a crosswind, then the brake and powertrain post-processing and the power flow;
// also the heap allocations per step, which must be 0.
#include "Aero.h"
#include "DataDict.h"
#include "Env.h"
#include "InfoUtils.h"
#include "Log.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "Vhcl.h"
#include "VhclModel.h"
#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

int quiet(int, const char *, int)
{
    return 1;
} // no Zaf server here: its refusals are expected

struct BenchModel {
    tTire tires[4]{};
    tAero aero{};
};

void *benchNew(tInfos *inf)
{
    auto *m = new BenchModel;
    for (int i = 0; i < 4; i++)
        if (VhclModel_Tire_New(&m->tires[i], inf, i, i % 2 == 0 ? 1 : -1, 0) != 0)
            return nullptr;
    m->aero.lReference = 2.7;
    if (Aero_New(inf, &m->aero, 1) != 0)
        return nullptr;
    for (int i = 0; i < 3; i++)
        m->aero.Tr[i][i] = 1;
    return m;
}

int benchCalc(void *inst, double dt)
{
    auto *m = static_cast<BenchModel *>(inst);
    Vehicle.v = 25;
    Vehicle.Distance += Vehicle.v * dt;
    for (int i = 0; i < 4; i++) {
        tTire *t = VhclModel_Tire_GetHandle(i);
        t->IF.P_v0_W[0] = Vehicle.v;
        t->IF.Rim_rotv = Vehicle.v / 0.31;
        t->IF.Frc_W[2] = 3000;
        if (VhclModel_Tire_Calc_No(i, dt) != 0)
            return -1;
        Vehicle.Wheel[i]->Fz = t->IF.Frc_W[2];
        Vehicle.Wheel[i]->LongSlip = t->IF.Slp;
    }
    tAero &a = m->aero;
    a.Pos_0[0] = Vehicle.Distance;
    a.Vel_0[0] = Vehicle.v;
    memcpy(a.Wind_in, Vehicle.Wind_v, sizeof a.Wind_in);
    return Aero_Calc(&a, dt);
}

void benchDelete(void *inst)
{
    auto *m = static_cast<BenchModel *>(inst);
    for (int i = 0; i < 4; i++)
        VhclModel_Tire_Delete(i);
    Aero_Delete(&m->aero);
    delete m;
}

struct Setup {
    bool ok = false;
    Setup()
    {
        LogOutputHook = quiet;
        char prog[] = "bench";
        char *argv[] = {prog, nullptr};
        SimCore_Init_First(1, argv);
        DDictInit();
        Model_Init();
        Vhcl_Init();
        Vhcl_Register();
        tModelDescr d{};
        d.VersionId = d.CompatVersionId = 1;
        d.Std.New = reinterpret_cast<tModelOp>(benchNew);
        d.Std.Calc = reinterpret_cast<tModelOp>(benchCalc);
        d.Std.Delete = reinterpret_cast<tModelOp>(benchDelete);
        Model_Register(ModelClass_Vehicle, "Bench", &d);
        Vhcl_DeclQuants();

        SimCore.TestRun = InfoNew();
        InfoSetStr(SimCore.TestRun, "~SimCore.DummyTestRun", "1"); // Dummy tires without files
        SimCore.VehicleInf = InfoNew();
        const std::string vehicle =
            "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-Car-Bench 1\n"
            "Aero.Kind = Coeff6x1 1\nAero.Crosswind.Kind = Linear\nAero.pos = 2 0 0.6\nAero.Ax = 2.2\n"
            "Aero.lReference = 2.7\nAero.Coeff:\n"
            "\t-180 -0.3 0 0.1 0 0.05 0\n\t-90 0 -1.2 0.2 -0.1 0.05 -0.2\n\t0 0.3 0 0.1 0 0.05 0\n"
            "\t90 0 1.2 0.2 0.1 0.05 0.2\n\t180 -0.3 0 0.1 0 0.05 0\n";
        InfoReadMem(nullptr, SimCore.VehicleInf, vehicle.c_str(), vehicle.size());
        SimCore.VhclLoad = 1;
        SimCore.State = SCState_Simulate;
        SimCore.DeltaT = 0.001;
        Env.AirDensity = 1.205;
        Vehicle.SourceCfg = VhclSource_External;
        Vehicle.Wind_v[1] = 6; // a crosswind, ramped in by the aerodynamics
        ok = Vhcl_New() == 0 && VhclModelData != nullptr;
    }
};

void BM_VehicleStep(benchmark::State &state)
{
    static Setup setup;
    if (!setup.ok) {
        state.SkipWithError("the external vehicle model did not start");
        return;
    }
    long before = benchAllocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(Vhcl_Calc(0.001));
    state.counters["allocs_per_step"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
}
BENCHMARK(BM_VehicleStep);

} // namespace
