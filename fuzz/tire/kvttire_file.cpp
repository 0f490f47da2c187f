// Fuzz target of the KVTTire tire file: the input is the file a tire is created from, read into the
// tire pool (grid coefficients with their splines, or measurements fitted), then evaluated over
// driving states as a wheel would ask, and released again.
#include "kvttire_input.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvtfuzz::setUp();
    if (kvtfuzz::namesOtherFiles(data, size))
        return 0;
    kvtfuzz::MemFile file(data, size);
    if (!file.ok())
        return 0;
    tITTire *t = TireCreate(file.path().c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (t == nullptr)
        return 0;
    // Rolling, braking, cornering, standing, lifted and far out of any measured range.
    const double states[][5] = {{0.29, 20, 0.5, 60, 0}, {0.28, 15, -2, 40, 0.05}, {0.3, 0, 0, 0, -0.1},
                                {0.2, 30, 8, 200, 0.3}, {0.5, 5, 0.1, 10, 0},     {0.25, -5, 1, -20, 0}};
    for (int mode : {3, 12, 4, 2, 0}) {
        for (const auto &s : states) {
            const double c = std::cos(s[4]), sn = std::sin(s[4]);
            const double M[9] = {1, 0, 0, 0, c, -sn, 0, sn, c};
            std::memcpy(t->WC_Mat, M, sizeof M);
            t->WC_Pos[0] = t->WC_Pos[1] = 0;
            t->WC_Pos[2] = s[0];
            t->WC_Vel[0] = s[1];
            t->WC_Vel[1] = s[2];
            t->WC_Vel[2] = 0.1;
            t->WC_Omega[0] = t->WC_Omega[1] = 0;
            t->WC_Omega[2] = 0.2;
            t->RotV = s[3];
            t->AddParam = s[4];
            t->Mode = mode;
            t->UpdateStates = 1;
            t->dt = 0.001;
            t->Time += 0.001;
            TireEval(t);
        }
    }
    tITTireParams p;
    Tire_GetParams(t, &p);
    TireDelete(t);
    return 0;
}
