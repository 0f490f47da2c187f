// Fuzz target of a saved Korvelo tire state handed back to the library: the input edits a state
// saved from a tire of the test data set (its first two bytes cut or pad the two arrays, the rest
// is laid over their bytes); the edited state is loaded and, when taken, the tire is stepped on.
#include "Korvelo.h"
#include "TireIF.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

int openTire()
{
    static const int h = korvelo_init(VQ_TEST_DATA_DIR "/korvelo/Korvelo_205_55R16", 0);
    return h;
}

int step(int h, double time, double vx)
{
    tTireIF IF;
    std::memset(&IF, 0, sizeof IF);
    IF.P_v0_W[0] = vx;
    IF.P_v0_W[1] = 0.05 * vx;
    double out[12];
    return korvelo_use(h, &IF, out, 0, 0, 0, 0.001, vx / 0.3, 2.2, 4000, 0, 1, 20, 20, time, 0.01);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int h = openTire();
    if (h < 0)
        return 0;
    for (int k = 1; k <= 5; k++)
        step(h, k * 0.001, 15);
    double *state = nullptr, *thermal = nullptr;
    int nState = 0, nThermal = 0;
    if (korvelo_save(h, &state, &nState, &thermal, &nThermal) != 0)
        return 0;
    std::vector<double> a(state, state + nState), b(thermal, thermal + nThermal);
    korvelo_save_free(state, thermal);
    if (size >= 2) {
        a.resize(std::max(0, nState + static_cast<int8_t>(data[0])));
        b.resize(std::max(0, nThermal + static_cast<int8_t>(data[1])));
        data += 2, size -= 2;
    }
    auto *bytes = reinterpret_cast<unsigned char *>(a.data());
    for (size_t i = 0; i < size && i < a.size() * sizeof(double); i++)
        bytes[i] ^= data[i];
    if (size > a.size() * sizeof(double)) {
        bytes = reinterpret_cast<unsigned char *>(b.data());
        for (size_t i = a.size() * sizeof(double), j = 0; i < size && j < b.size() * sizeof(double); i++, j++)
            bytes[j] ^= data[i];
    }
    if (korvelo_load(h, a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size())) == 0)
        for (int k = 6; k <= 10; k++)
            step(h, k * 0.001, 15);
    return 0;
}
