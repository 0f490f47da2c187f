// Fuzz target of the KVTTire measurement reader: the input is one measurement file, read into the
// longitudinal and the lateral point set (lateral points brought into the C axes), corrected for
// a drum, supported and fitted characteristic by characteristic, each fit evaluated once.
#include "kvttire_input.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvtfuzz::setUp();
    kvtfuzz::MemFile file(data, size);
    if (!file.ok())
        return 0;
    FILE *fp = std::fopen(file.path().c_str(), "r");
    if (fp == nullptr)
        return 0;
    tITModel *model = InitModel("fuzz");
    tTireData *x = InitTireData(), *y = InitTireData();
    if (model != nullptr && x != nullptr && y != nullptr && MessFileIn(model, fp, 1, x, y) == 0) {
        CurvTrsfCorr(model, y);
        AddTireData(x);
        AddTireData(y);
        for (int number = 1; number <= 4; number++) {
            tTpSpline *s = messapprox(number, model, number == 1 ? x : y);
            if (s == nullptr)
                continue;
            const double at[3] = {3000, 0.05, 0.01};
            GetTpSpline(at, s);
            EndTpSpline(s);
        }
    }
    std::fclose(fp);
    FreeTireData(x);
    FreeTireData(y);
    FreeModel(model);
    return 0;
}
