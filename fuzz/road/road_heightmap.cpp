// Fuzz target of the height-map tile reader: a tile it accepts is square, its cell size fits its
// sample count, and all of its samples were read.
#include "Road.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    FILE *fp = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!fp)
        return 0;
    int cols = 0, rows = 0;
    double lon = 0.0, lat = 0.0, cell = 0.0;
    int16_t *samples = nullptr;
    char err[256];
    if (roadHMReadTile(fp, &cols, &rows, &lon, &lat, &cell, &samples, err) == 0) {
        if (cols != rows || cols < 2 || !samples || std::fabs(cell - 5.0 / (cols - 1)) > 1e-9 ||
            size < 64 + 2 * static_cast<size_t>(cols) * static_cast<size_t>(rows))
            abort();
        long sum = 0;
        for (size_t i = 0; i < static_cast<size_t>(cols) * static_cast<size_t>(rows); ++i)
            sum += samples[i];
        if (sum == 0x7fffffffffffL)
            abort();
    } else if (samples) {
        abort();
    }
    free(samples);
    fclose(fp);
    return 0;
}
