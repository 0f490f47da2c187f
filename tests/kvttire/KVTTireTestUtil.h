// KVTTireTestUtil.h — shared pieces of the KVTTire tests: a capture of the library's messages, the
// library's globals reset around every test (the pool emptied after it), tire and measurement
// files written from text, and a wheel standing on flat ground.
#pragma once

#include "KVTTire.h"
#include "VqTestScratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kvttest {

struct Msg {
    int level;
    std::string text;
};

inline std::vector<Msg> &messages()
{
    static std::vector<Msg> m;
    return m;
}

inline int capture(int level, const char *format, ...)
{
    char text[8192];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    messages().push_back({level, text});
    return 0;
}

// How many captured messages hold the text (at the level, when one is given).
inline int count(const std::string &text, int level = -1)
{
    int n = 0;
    for (const Msg &m : messages())
        if (m.text.find(text) != std::string::npos && (level < 0 || m.level == level))
            n++;
    return n;
}

// How many captured messages are exactly the line.
inline int countLine(const std::string &line)
{
    int n = 0;
    for (const Msg &m : messages())
        n += m.text == line;
    return n;
}

inline std::string all()
{
    std::string s;
    for (const Msg &m : messages())
        s += std::to_string(m.level) + ": " + m.text + "\n";
    return s;
}

inline std::string dataDir()
{
    return std::string(VQ_TEST_DATA_DIR) + "/kvttire";
}

inline std::string writeFile(const std::filesystem::path &dir, const std::string &name, const std::string &text)
{
    const std::filesystem::path p = dir / name;
    std::ofstream(p) << text;
    return p.string();
}

inline std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A parameter line: key in columns 1-8, unit 41-50, value 51-60, factor 61-70.
inline std::string par(const std::string &key, const std::string &unit, const std::string &value,
                       const std::string &factor = "")
{
    char line[128];
    std::snprintf(line, sizeof line, "%-40s%-10s%-10s%s", key.c_str(), unit.c_str(), value.c_str(), factor.c_str());
    std::string s = line;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// A coefficient block of a grid tire file: its channel lines, inputs and one function per grid.
struct Block {
    std::vector<std::string> channels;
    std::vector<int> n;
    std::vector<double> lo, hi;
    std::vector<double (*)(const double *)> grids;
    int iaddparam = 0;
};

inline std::string gridTire(const std::vector<std::string> &params, const std::vector<Block> &blocks)
{
    std::string t = "**MODELPARAMETERS\n";
    for (const std::string &p : params)
        t += p + "\n";
    char buf[256];
    for (const Block &b : blocks) {
        const int d = (int)b.n.size();
        t += "\n**MODELDEFINITION\n\nMODELREF  KVT-TIRE                                4.3       KVT\n";
        for (const std::string &c : b.channels)
            t += c + "\n";
        std::snprintf(buf, sizeof buf,
                      "\n**MODELCOEFFICIENTS\n\niaddparam  = %d\nrho   =  0.000e+00\nndim  = %d\nn_val =", b.iaddparam,
                      d);
        t += buf;
        for (int k : b.n)
            t += "   " + std::to_string(k);
        t += "\n\nx_val_min    [1 ... ndim] = ";
        for (double v : b.lo) {
            std::snprintf(buf, sizeof buf, "%e ", v);
            t += buf;
        }
        t += "\nx_val_max    [1 ... ndim] = ";
        for (double v : b.hi) {
            std::snprintf(buf, sizeof buf, "%e ", v);
            t += buf;
        }
        t += "\n\n";
        for (auto f : b.grids) {
            t += "f_values\n\n";
            std::vector<int> idx(d, 0);
            int total = 1, onLine = 0;
            for (int k : b.n)
                total *= k;
            for (int node = 0; node < total; node++) {
                double x[3] = {0, 0, 0};
                for (int k = 0; k < d; k++)
                    x[k] = b.lo[k] + (b.hi[k] - b.lo[k]) * idx[k] / (b.n[k] - 1);
                std::snprintf(buf, sizeof buf, "%.9e ", f(x));
                t += buf;
                if (++onLine == 5) {
                    t += "\n";
                    onLine = 0;
                }
                for (int k = d - 1; k >= 0; k--) {
                    if (++idx[k] < b.n[k])
                        break;
                    idx[k] = 0;
                }
            }
            t += "\n\n";
        }
    }
    return t + "**END\n";
}

// A rig's lateral force of a Magic Formula like tire (its peak near 9 deg slip angle, the friction
// falling with the load) at the load, slip angle and camber (deg).
inline double rigFy(double fz, double deg, double camber)
{
    const double ba = 9 * deg * (M_PI / 180), mu = 1 - 0.08 * (fz - 4000) / 4000;
    return -mu * fz * std::sin(1.35 * std::atan(ba + 0.4 * (ba - std::atan(ba)))) - 0.5 * fz * camber * (M_PI / 180);
}

// A rig's measured-data tire file: slip sweeps at four loads (2 to 8 kN), the lateral ones at two
// cambers (0 and -3 deg), with noise of the given share of the load on every force (a fixed
// sequence); smoothed with rho when it is not 0.
inline std::string rigTire(double noise, double rho = 0)
{
    unsigned seed = 12345;
    auto jitter = [&] {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) % 20001) / 10000.0 - 1; // -1 .. 1
    };
    std::ostringstream t;
    t.precision(10);
    t << "**MODELPARAMETERS\n"
      << par("OVALLDIA", "m", "0.62") << "\n"
      << par("KROLRAD", "m", "0.3") << "\n"
      << par("ITVS", "N/m", "210000") << "\n";
    if (rho != 0)
        t << par("ITSRHO", "", std::to_string(rho)) << "\n";
    t << "**MEASURCHANNELS\n"
      << "FZ        wheel load                    N\nLONGSLIP  longitudinal slip             -\n"
      << "FXC       longitudinal force            N\n**MEASURDATA\n";
    for (double fz = 2000; fz <= 8000; fz += 2000)
        for (int i = -15; i <= 15; i++) {
            const double k = i * 0.02, bk = 14 * k;
            const double fx = fz * std::sin(1.5 * std::atan(bk - 0.3 * (bk - std::atan(bk))));
            t << fz << " " << k << " " << fx + noise * fz * jitter() << "\n";
        }
    t << "**MEASURCHANNELS\n"
      << "FZ        wheel load                    N\nSLIPANGL  slip angle                    deg\n"
      << "INCLANGL  inclination angle             deg\nFYC       lateral force                 N\n**MEASURDATA\n";
    for (double g : {0.0, -3.0})
        for (double fz = 2000; fz <= 8000; fz += 2000)
            for (int a = -14; a <= 14; a++)
                t << fz << " " << a << " " << g << " " << rigFy(fz, a, g) + noise * fz * jitter() << "\n";
    t << "**END\n";
    return t.str();
}

// The library's globals as at program start, its messages captured; the pool emptied afterwards.
class KVTTest : public testing::Test {
protected:
    void SetUp() override
    {
        messages().clear();
        TireErrorHandler = capture;
        KVTTIRE_ErrInd = 0;
        GetMeasKind = 0;
        rho_input = 0;
    }
    void TearDown() override
    {
        TireDataDelete();
        TireErrorHandler = nullptr;
        GetMeasKind = 0;
    }
};

// An upright wheel (wheel-carrier axes = global axes) with its centre at height h, moving at vx,
// vy and turning at rotv.
inline void uprightWheel(tITTire *t, double h, double vx = 0, double vy = 0, double rotv = 0)
{
    static const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(t->WC_Mat, I, sizeof I);
    t->WC_Pos[0] = t->WC_Pos[1] = 0;
    t->WC_Pos[2] = h;
    t->WC_Vel[0] = vx;
    t->WC_Vel[1] = vy;
    t->WC_Vel[2] = 0;
    t->WC_Omega[0] = t->WC_Omega[1] = t->WC_Omega[2] = 0;
    t->RotV = rotv;
}

} // namespace kvttest
