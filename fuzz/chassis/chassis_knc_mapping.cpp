// Fuzz target of the legacy KnC mapping-file reader: the input is the mapping file of an axle,
// read for the front and for the rear axle of a car; what it makes is run for a few cycles of the
// axle's kinematics and compliance and deleted with the axle.
#include "susp_cycle.h"

#include "Car_Susp_KnC_MapNL_ASCII.h"
#include "InfoParam.h"
#include "quiet_log.h"
#include "ModelManager.h"
#include "SimCore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string projectRoot;

void removeProject()
{
    unlink((projectRoot + "/Data/Chassis/f").c_str());
    rmdir((projectRoot + "/Data/Chassis").c_str());
    rmdir((projectRoot + "/Data").c_str());
    rmdir(projectRoot.c_str());
}

// A project directory of our own whose "Data/Chassis" holds the input as the file "f"; removed
// when the program ends.
std::string projectDir()
{
    char tmpl[] = "/tmp/fuzz_knc_XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (dir == nullptr)
        abort();
    projectRoot = dir;
    mkdir((projectRoot + "/Data").c_str(), 0700);
    mkdir((projectRoot + "/Data/Chassis").c_str(), 0700);
    atexit(removeProject);
    return projectRoot;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string dir = [] {
        quietLog();
        Model_Init();
        Susp_KnC_Register();
        InfoParam_Init();
        return projectDir();
    }();
    SimCore.AppDir = dir.data();
    FILE *f = fopen((dir + "/Data/Chassis/f").c_str(), "wb");
    if (f == nullptr)
        return 0;
    if (size > 0)
        fwrite(data, 1, size, f);
    fclose(f);
    tInfos *inf = InfoNew();
    susptest::resetCar(4);
    for (tSuspAxle *axle : {&car.AxleF, &car.AxleR}) {
        if (Car_SuspMod_KnC_New_SuspMapping_ASCII(inf, axle, "f") == 0) {
            for (int k = 0; k < 4; k++) {
                axle->ModLeft.q0 = 0.03 * (k - 1.5);
                axle->ModRight.q0 = -0.02 * k;
                axle->ModLeft.q2 = axle->ModRight.q2 = 0.01 * (k - 2);
                axle->ModLeft.Frc2C_2[1] = 1000.0 * k;
                Susp_KnC_Calc(axle, 0.001);
            }
        }
        Susp_Delete(axle);
    }
    InfoDelete(inf);
    SimCore.AppDir = nullptr;
    return 0;
}
