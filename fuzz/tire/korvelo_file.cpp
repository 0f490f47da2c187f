// Fuzz target of the Korvelo tire parameter file: the input is the file a library tire is opened
// on; an opened tire is stepped over driving, standing and lifted states and closed again.
#include "Korvelo.h"
#include "TireIF.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char path[] = "/tmp/fuzz_korvelo_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    const int h = written ? korvelo_init(path, 1) : -1;
    unlink(path);
    if (h < 0)
        return 0;
    // vx, vy, omega, Fz: rolling, braking in a turn, standing, lifted, backwards.
    const double states[][4] = {
        {20, 0.5, 66, 4000}, {15, -2, 40, 6000}, {0, 0, 0, 3000}, {10, 0, 30, -5}, {-3, 0.2, -10, 2000}};
    tTireIF IF;
    std::memset(&IF, 0, sizeof IF);
    double out[12];
    double time = 0;
    for (int round = 0; round < 3; round++)
        for (const auto &s : states) {
            IF.P_v0_W[0] = s[0];
            IF.P_v0_W[1] = s[1];
            time += round == 1 ? 0 : 0.001;
            korvelo_use(h, &IF, out, 0, 0, 0, 0.001, s[2], 2.2, s[3], 0.02, 1, 20, 20, time, 0.1);
        }
    korvelo_end(h);
    return 0;
}
