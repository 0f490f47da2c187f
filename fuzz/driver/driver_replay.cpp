// Fuzz target: a replay file of measured inputs (header line, samples), read at test-run start
// with time limits and a moving average, then replayed for a few cycles and queried at times.
#include "driver_common.h"

#include "ExtInp.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    drivfuzz::setUpOnce();
    static const std::string path = "/tmp/vq_fuzz_replay_" + std::to_string(getpid()) + ".dat";
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp == nullptr)
        return 0;
    if (size > 0)
        fwrite(data, 1, size, fp);
    fclose(fp);
    static const std::string keys = "DrivMan.OW.Active = 1\nDrivMan.OW.FName = " + path +
                                    "\nDrivMan.OW.Quantities = Gas StWhlAngle User1 Velocity\n"
                                    "DrivMan.OW.Time.LimitLow = 0.5\nDrivMan.OW.Time.LimitHigh = 1e6\n"
                                    "DrivMan.OW.User1.Filter = Average 4\nDrivMan.OW.Gas.Name = 2\n";
    vqtest::DrivManReadKeys(SimCore.TestRun, keys);
    if (ExtInp_File_New() == 0) {
        SimCore.State = SCState_Simulate;
        for (int i = 0; i < 20; i++) {
            ExtInp_File_Calc2(i < 2 ? 0 : 2, 0.25 * i, -1);
            double v = 0, slope = 0;
            ExtInp_File_CalcQuant(ExtInpCh_Velocity, &v, &slope, 0.3 * i);
        }
        int n = 0;
        free(ExtInp_File_GetChVector(ExtInpCh_User1, &n));
        SimCore.State = SCState_Idle;
    }
    ExtInp_File_Delete();
    ExtInp_File_Enabled = 0;
    return 0;
}
