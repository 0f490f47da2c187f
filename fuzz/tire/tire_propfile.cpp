// Fuzz target of the tire property file reader: the input is the file; whatever it puts into the
// parameter handle is then read by an MF61 and an MF52 New, and an accepted tire is evaluated.
#include "tire_input.h"

#include "Tire.h"

#include <cstdlib>
#include <cstring>

namespace {

void tryKind(const std::string &path, bool v61)
{
    const std::string text = std::string("#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-Tire-") +
                             (v61 ? "MF61 1" : "MF52 3") + "\nAdamsPropertyFile = " + path + "\n";
    tInfos *inf = InfoNew();
    InfoReadMem(nullptr, inf, text.c_str(), text.size());
    void *tire = v61 ? MagicFormula_New_61(inf, "", 0, 1, 0) : MagicFormula_New_52(inf, "", 0, 1, 0);
    if (tire) {
        tTireIF IF;
        std::memset(&IF, 0, sizeof IF);
        IF.P_v0_W[0] = 15;
        IF.P_v0_W[1] = 1;
        IF.Rim_rotv = 50;
        IF.Frc_W[2] = 4000;
        IF.muRoad = 1;
        IF.rLoaded = 0.28;
        IF.Rim_turnv = 0.3;
        IF.InclinAngle = 0.02;
        for (int mode : {TireCalcInit, TireCalcSim, TireCalcSteadyState})
            if (IF.CalcMode = mode, MagicFormula_Calc(tire, &IF, 0.001) != 0)
                abort();
        MagicFormula_Delete(tire);
    }
    InfoDelete(inf);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quietLog();
    MemFile file(data, size);
    if (!file.ok())
        return 0;
    tInfos *inf = InfoNew();
    Tire_MagicFormula_Adams2Inf(inf, file.path().c_str());
    InfoDelete(inf);
    tryKind(file.path(), true);
    tryKind(file.path(), false);
    return 0;
}
