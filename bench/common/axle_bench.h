// axle_bench.h — a multibody axle kind of the chassis test data on the default car for a benchmark:
// a project of the benchmark's own with the axle's file and its twin for the explicit integrator,
// the axle made through the suspension framework, and the records of both wheels as a driven axle
// sees them.
#pragma once

#include "susp_cycle.h"

#include "BdyFrame.h"
#include "InfoParam.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace axlebench {

namespace fs = std::filesystem;

// The project: "<file>" as the test data have it and "<file>_Explicit" with the explicit integrator.
inline const std::string &appDir(const char *file)
{
    static std::string dir;
    if (dir.empty()) {
        char name[] = "/tmp/vq_bench_axle.XXXXXX";
        if (mkdtemp(name) == nullptr)
            return dir = "/tmp";
        dir = name;
        std::atexit([] { fs::remove_all(dir); }); // the project goes with the program
        fs::create_directories(fs::path(dir) / "Data/Chassis");
    }
    const fs::path axle = fs::path(VQ_CHASSIS_DATA) / "Data/Chassis" / file;
    const fs::path copy = fs::path(dir) / "Data/Chassis" / file, twin = copy.string() + "_Explicit";
    if (!fs::exists(copy)) {
        fs::copy_file(axle, copy);
        fs::copy_file(axle, twin);
        std::ofstream(twin, std::ios::app) << "Integrator = Explicit\n";
    }
    return dir;
}

// The default car with the axle on its front or rear and the vehicle keys given; the axle's model,
// or null after an error.
inline void *makeAxle(const char *file, bool front, const char *integrator,
                      const std::vector<std::pair<std::string, std::string>> &vehicleKeys, tInfos *&inf, tInfos *&tire)
{
    Model_Init();
    Susp_KnC_Register();
    BdyFrame_Init();
    InfoParam_Init();
    SimCore.AppDir = const_cast<char *>(appDir(file).c_str());
    SimCore.DeltaT = 0.001;
    inf = InfoNew();
    if (iRead2(nullptr, inf, VQ_CHASSIS_DATA "/Data/Vehicle/DefaultCar", "bench") != 0)
        return nullptr;
    const std::string axle = std::string(file) + (integrator[0] == 'L' ? "" : "_Explicit");
    InfoSetStr(inf, front ? "SuspF.Kin.0.FName" : "SuspR.Kin.0.FName", axle.c_str());
    for (const auto &kv : vehicleKeys)
        InfoSetStr(inf, kv.first.c_str(), kv.second.c_str());
    const char *pre = front ? "SuspF" : "SuspR";
    InfoSetTxtV(inf, (std::string(pre) + ".Damp_Push").c_str(), "0.0 0.0", "1.0 2500.0", nullptr);
    InfoSetTxtV(inf, (std::string(pre) + ".Damp_Pull").c_str(), "0.0 0.0", "1.0 2500.0", nullptr);
    InfoSetStr(inf, (std::string(pre) + ".Buf_Push.tz0").c_str(), "0.09");
    InfoSetStr(inf, (std::string(pre) + ".Buf_Pull.tz0").c_str(), "-0.09");
    susptest::resetCar(4);
    tire = InfoNew();
    InfoSetStr(tire, "NomRadius", "0.3");
    InfoSetStr(tire, "RimRadius", "0.19");
    InfoSetStr(tire, "Radial.Stiffness", "200000");
    for (int i = 0; i < 4; i++)
        car.pTire[i]->Param = tire;
    if (Car_Susp_NewPre(inf) != 0 || Car_Susp_NewPost(inf) != 0)
        return nullptr;
    return (front ? car.AxleF : car.AxleR).KinModels.Entries[0].MdlLeft;
}

inline void dropAxle(tInfos *inf, tInfos *tire)
{
    Car_Susp_Delete();
    for (int i = 0; i < 4; i++)
        car.pTire[i]->Param = nullptr;
    InfoDelete(tire);
    InfoDelete(inf);
    BdyFrame_CleanUp();
    InfoParam_PurgeBindings();
    Model_Cleanup();
}

// The records of both wheels as a driven axle sees them: travel, rack and side forces changing
// from one step to the next, the force elements' last values.
inline void driveRecords(tSuspKnCIF &L, tSuspKnCIF &R, double phase)
{
    tSuspKnCIF *rec[2] = {&L, &R};
    for (int s = 0; s < 2; s++) {
        tSuspKnCIF &f = *rec[s];
        f.qComp = 0.02 * std::sin(phase + s);
        f.qpComp = 0.2 * std::cos(phase + s);
        f.qSteer = 0.01 * std::sin(0.5 * phase);
        f.qpSteer = 0.005 * std::cos(0.5 * phase);
        f.Frc2WC[0] = 300 * std::sin(phase);
        f.Frc2WC[1] = -1500 * std::sin(0.5 * phase);
        f.FrcSpring = 3000 + 500 * std::sin(phase + s);
        f.FrcDamp = 100 * std::cos(phase + s);
        f.FrcStabi = 50 * std::sin(phase);
    }
}

// The timed loop of an axle's substep or cycle: the records driven as above, the call made with
// them each iteration, the allocations per call counted under the counter's name.
template <class Call> void driveLoop(benchmark::State &state, const char *allocCounter, Call call)
{
    SimCore.State = SCState_Simulate;
    tSuspKnCIF L{}, R{};
    double phase = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        phase += 0.001;
        driveRecords(L, R, phase);
        call(L, R);
    }
    state.counters[allocCounter] =
        benchmark::Counter(double(benchAllocations.load() - before) / double(state.iterations()));
    SimCore.State = SCState_Idle;
}

} // namespace axlebench
