// Fuzz target of the RTTire characteristic file: the input is the file an RTTire names. What New
// accepts is evaluated over driving states, since read maps go straight into per-cycle evaluation.
#include "tire_input.h"

#include "Tire.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quietLog();
    MemFile file(data, size);
    if (!file.ok())
        return 0;
    const std::string text =
        "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-Tire-RTTire 3\nBinFName = " + file.path() +
        "\nmuRoad = 1\nTurnSlip.MzMax = 40\nTurnSlip.cMz = 200\n";
    tInfos *inf = InfoNew();
    InfoReadMem(nullptr, inf, text.c_str(), text.size());
    void *tire = Tire_RT_New(inf, "", 0, 1, 0);
    if (tire) {
        tTireIF IF;
        std::memset(&IF, 0, sizeof IF);
        const double states[][4] = {{20, 0.5, 60, 3000}, {-5, -2, -20, 8000}, {0, 0, 0, 0}, {30, 40, 200, 1e6}};
        for (const auto &s : states) {
            IF.P_v0_W[0] = s[0];
            IF.P_v0_W[1] = s[1];
            IF.Rim_rotv = s[2];
            IF.Frc_W[2] = s[3];
            IF.muRoad = 0.8;
            IF.rLoaded = 0.3;
            IF.Rim_turnv = 0.5;
            IF.CalcMode = TireCalcSim;
            if (Tire_RT_Calc(tire, &IF, 0.001) != 0)
                abort();
        }
        Tire_RT_Delete(tire);
    }
    InfoDelete(inf);
    return 0;
}
