// KorveloTest.cpp — the Korvelo library through its front (opening on a parameter file and its
// errors, the steps' structural properties: repeated times, low loads, thermal nodes, no contact)
// and the kind Korvelo on it (its refusals, the validation warning, the pressure's stiffness, a
// model-check run's time).
#include "TireTestUtil.h"

#include "Korvelo.h"
#include "KorveloPriv.h"
#include "ModelManager.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

using namespace tiretest;

namespace {

std::string dataSet()
{
    return std::string(VQ_TEST_DATA_DIR) + "/korvelo/Korvelo_205_55R16";
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scratch file of the running test case: ctest runs the cases in parallel, each its own process,
// so a file one case writes while another reads it must not be shared.
std::string casePath(const std::string &name)
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string tag = info != nullptr ? std::string(".") + info->test_suite_name() + "." + info->name() : "";
    for (char &c : tag)
        if (c == '/')
            c = '_';
    return std::string(VQ_TEST_BINARY_DIR) + "/" + name + tag;
}

// The data set with one text replaced, written to a scratch file; its path.
std::string edited(const std::string &name, const std::string &from, const std::string &to)
{
    std::string text = slurp(dataSet());
    if (!from.empty()) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    const std::string path = casePath(name);
    std::ofstream(path) << text;
    return path;
}

// The coefficient table of the data set replaced by n values, the first 3.1.
std::string withCoefficients(const std::string &name, int n)
{
    std::string text = slurp(dataSet());
    text = text.substr(0, text.find("ModelCoeff:\n") + 12);
    for (int i = 0; i < n; i++)
        text += i == 0 ? "\t3.1\n" : "\t0.5\n";
    const std::string path = casePath(name);
    std::ofstream(path) << text;
    return path;
}

struct Tire {
    int handle;
    explicit Tire(const std::string &path, int side = 0) : handle(korvelo_init(path.c_str(), side)) {}
    ~Tire() { korvelo_end(handle); }
    double out[12] = {};
    tTireIF IF{};
    // One step driving at vx with the slip angle alpha and the slip kappa on the load fz.
    int step(double time, double vx, double alpha, double kappa, double fz, double dt = 0.001)
    {
        IF.P_v0_W[0] = vx;
        IF.P_v0_W[1] = vx * std::tan(alpha);
        const double r = out[9] > 0 ? out[9] : 0.31;
        return korvelo_use(handle, &IF, out, 0, 0, 0, dt, (1 + kappa) * vx / r, 2.2, fz, 0, 1, 20, 20, time, 0);
    }
};

TEST(KorveloLibrary, OpensTheDataSetAndRefusesBrokenOnes)
{
    {
        Tire t(dataSet());
        EXPECT_GE(t.handle, 0) << korvelo_errstr();
        char version[16];
        korvelo_version(version);
        EXPECT_STREQ(version, "3.1.1");
    }
    struct Case {
        std::string path;
        int code;
        const char *text;
    };
    const Case cases[] = {
        {edited("kv_nocoeff", "ModelCoeff:", "Nothing:"), -2,
         "Wrong tire parameters. Maybe you are using a tire parameters array of a previous release of Korvelo: "
         "0 model coefficients found, the model needs 164\n"},
        {withCoefficients("kv_163", 163), -2, "163 model coefficients found, the model needs 164\n"},
        {edited("kv_v30", "\t3.1\n", "\t3.0\n"), -3, "Wrong version of the tire parameters\n"},
        {withCoefficients("kv_1001", 1001), -9,
         "Number of coefficients exceeds the limit\nReading tire infofile failed\n"},
        {edited("kv_mode0", "SolverMode = 2", "SolverMode = 0"), -6, "Solver mode not allowed"},
        {edited("kv_layers", "\t7\n\t25\n", "\t1e300\n\t25\n"), -2, "Number of thermal layers 1e+300"},
        {edited("kv_nan", "\t205\n", "\tnot\n"), -9, "Model coefficient 1 is not a number"},
        {edited("kv_data", "ModelCoeff:", "Data:\n\tabc\nModelCoeff:"), -9, "Reading tire infofile failed"},
        {"/nonexistent/tire", -9, "Reading tire infofile failed\n"},
    };
    for (const Case &c : cases) {
        const int h = korvelo_init(c.path.c_str(), 0);
        EXPECT_EQ(h, c.code) << c.path;
        EXPECT_NE(std::string(korvelo_errstr()).find(c.text), std::string::npos) << c.path << ": " << korvelo_errstr();
        korvelo_end(h);
    }
    // The version is checked within 1e-6; exactly 1000 coefficients are accepted.
    EXPECT_GE(Tire(edited("kv_v31", "\t3.1\n", "\t3.1000005\n")).handle, 0);
    EXPECT_GE(Tire(withCoefficients("kv_1000", 1000)).handle, 0);
    // A later call shows only its own messages.
    korvelo_init("/nonexistent/tire", 0);
    Tire ok(dataSet());
    EXPECT_STREQ(korvelo_errstr(), "");
}

TEST(KorveloLibrary, ReadsKeysAsWritten)
{
    TireParam *p = ReadTireParam(edited("kv_keys", "Side = left\nInfPress = 2.2\n",
                                        "Side = Right\nInfPress=2.7\n StandStill.vMax = 9\nCalcOpt = 1\n")
                                     .c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Side, 0);               // only "right" is right
    EXPECT_EQ(p->InfPress, 2.7);         // no blanks needed
    EXPECT_EQ(p->StandStill_vMax, 0.25); // indented: not a key line
    EXPECT_EQ(p->CalcOpt, 1);
    EXPECT_EQ(p->nCoeffs, 164);
    EXPECT_EQ(p->Coeffs[3], 16);
    DeleteTireParam(p);
}

TEST(KorveloLibrary, HandsOutAllItsSlotsAndThenRefuses)
{
    std::vector<int> handles;
    for (int i = 0; i < KORVELO_MAX_TIRES; i++) {
        handles.push_back(korvelo_init(dataSet().c_str(), i % 2));
        ASSERT_EQ(handles.back(), i) << korvelo_errstr();
    }
    EXPECT_EQ(korvelo_init(dataSet().c_str(), 0), -8);
    EXPECT_STREQ(korvelo_errstr(), "No more tires available\n");
    korvelo_end(handles[5]);
    EXPECT_EQ(korvelo_init(dataSet().c_str(), 0), 5); // the freed slot is taken again
    for (int h : handles)
        korvelo_end(h);
    double out[12] = {7};
    tTireIF IF{};
    EXPECT_EQ(korvelo_use(3, &IF, out, 0, 0, 0, 0.001, 60, 2.2, 4000, 0, 1, 20, 20, 1, 0), -1);
    EXPECT_STREQ(korvelo_errstr(), "Uninitialized tire\n");
    EXPECT_EQ(out[0], 7); // untouched
    EXPECT_EQ(vq::korvelo::trackedCount(), 0);
}

TEST(KorveloLibrary, StepsAtOneTimeRestartFromTheKeptProfile)
{
    Tire once(dataSet()), twice(dataSet());
    for (int i = 1; i <= 300; i++) {
        ASSERT_EQ(once.step(i * 0.001, 20, 0.08, 0, 4000), 0) << korvelo_errstr();
        ASSERT_EQ(twice.step(i * 0.001, 20, 0.08, 0, 4000), 0);
    }
    ASSERT_EQ(twice.step(0.3, 20, 0.08, 0, 4000), 0); // the last time once more
    EXPECT_GT(once.out[7], 21);                       // the sliding heated the surface
    for (int k = 5; k <= 7; k++)
        EXPECT_NEAR(twice.out[k], once.out[k], 1e-4) << k;
    // A step before every kept time restarts from the oldest kept profile instead of failing.
    ASSERT_EQ(twice.step(0.1, 20, 0.08, 0, 4000), 0) << korvelo_errstr();
    EXPECT_LT(twice.out[7], once.out[7]);
    EXPECT_GT(twice.out[7], 21);
}

// ---- saved state ---------------------------------------------------------------------------------

struct Saved {
    double *state = nullptr, *thermal = nullptr;
    int nState = 0, nThermal = 0;
    explicit Saved(int handle)
    {
        EXPECT_EQ(korvelo_save(handle, &state, &nState, &thermal, &nThermal), 0) << korvelo_errstr();
    }
    ~Saved() { korvelo_save_free(state, thermal); }
    Saved(const Saved &) = delete;
    Saved &operator=(const Saved &) = delete;
    std::vector<double> a() const { return std::vector<double>(state, state + nState); }
    std::vector<double> b() const { return std::vector<double>(thermal, thermal + nThermal); }
};

bool sameBits(const std::vector<double> &x, const std::vector<double> &y)
{
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
}

// A drive that touches every state: rolling with slip and heat, slowing to a stop, then turning
// the wheel at standstill (the parking torque's bristles); step k of it.
int drive(Tire &t, int k)
{
    const double time = k * 0.001;
    const double vx = k < 150 ? 20 : k < 200 ? 20 - (k - 150) * 0.4 : 0.01;
    t.IF.P_v0_W[0] = vx;
    t.IF.P_v0_W[1] = vx * std::tan(0.04);
    const double r = t.out[9] > 0 ? t.out[9] : 0.31;
    const double turn = k < 200 ? 0 : (k - 200) * 0.002;
    return korvelo_use(t.handle, &t.IF, t.out, 0, 0, 0, 0.001, 1.02 * vx / r, 2.2, 4000, 0, 1, 20, 20, time, turn);
}

// Saved after 230 steps, a tire steps on bit for bit as the saved one did: the same tire loaded
// back and a fresh tire of the same data set loaded with it give the same 100 steps and the same
// state after them.
TEST(KorveloLibrary, ALoadedTireStepsOnBitForBitAsTheSavedOne)
{
    Tire a(dataSet()), fresh(dataSet());
    ASSERT_GE(fresh.handle, 0) << korvelo_errstr();
    for (int k = 1; k <= 230; k++)
        ASSERT_EQ(drive(a, k), 0) << korvelo_errstr();
    const Saved at230(a.handle);
    EXPECT_EQ(at230.nState, 7 + 54);
    EXPECT_EQ(at230.nThermal, 7 + 20 + 20 * 7);
    const double out230[12] = {a.out[0], a.out[1], a.out[2], a.out[3], a.out[4],  a.out[5],
                               a.out[6], a.out[7], a.out[8], a.out[9], a.out[10], a.out[11]};
    std::vector<double> first;
    for (int k = 231; k <= 330; k++) {
        ASSERT_EQ(drive(a, k), 0);
        first.insert(first.end(), a.out, a.out + 12);
    }
    EXPECT_NE(a.out[4], 0);
    const Saved at330(a.handle);
    for (Tire *t : {&a, &fresh}) {
        SCOPED_TRACE(t == &a ? "the same tire" : "a fresh tire");
        ASSERT_EQ(korvelo_load(t->handle, at230.state, at230.nState, at230.thermal, at230.nThermal), 0)
            << korvelo_errstr();
        std::memcpy(t->out, out230, sizeof out230); // the radius the next step starts from
        std::vector<double> again;
        for (int k = 231; k <= 330; k++) {
            ASSERT_EQ(drive(*t, k), 0);
            again.insert(again.end(), t->out, t->out + 12);
        }
        EXPECT_TRUE(sameBits(first, again));
        const Saved after(t->handle);
        EXPECT_TRUE(sameBits(at330.a(), after.a()));
        EXPECT_TRUE(sameBits(at330.b(), after.b()));
    }
    double *x = nullptr, *y = nullptr;
    int nx = 0, ny = 0;
    EXPECT_EQ(korvelo_save(29, &x, &nx, &y, &ny), -1);
    EXPECT_STREQ(korvelo_errstr(), "Uninitialized tire\n");
}

// A cut, padded, swapped, foreign or damaged state, or one of a tire of another make-up, is
// refused naming why, and the tire keeps its own state.
TEST(KorveloLibrary, AForeignOrCutSavedStateIsRefusedNamingWhy)
{
    Tire t(dataSet()), otherData(edited("kv_other", "\t205\n", "\t195\n")),
        noThermal(edited("kv_mode1", "SolverMode = 2", "SolverMode = 1"));
    ASSERT_GE(otherData.handle, 0) << korvelo_errstr();
    ASSERT_GE(noThermal.handle, 0) << korvelo_errstr();
    for (int k = 1; k <= 50; k++)
        ASSERT_EQ(drive(t, k), 0);
    const Saved own(t.handle), other(otherData.handle), mode1(noThermal.handle);
    EXPECT_EQ(mode1.nThermal, 7);
    using Edit = std::function<void(std::vector<double> &, std::vector<double> &)>;
    struct Case {
        const char *name;
        Edit edit;
        const char *cause;
    };
    const Case cases[] = {
        {"cut", [](auto &a, auto &) { a.pop_back(); }, "Saved tire state cut or padded: 60 values, the state has 61"},
        {"padded", [](auto &, auto &b) { b.push_back(0); }, "Saved thermal profiles cut or padded: 168 values"},
        {"header only", [](auto &a, auto &) { a.resize(3); }, "Saved tire state cut: 3 values, the header alone has 7"},
        {"empty", [](auto &, auto &b) { b.clear(); }, "Saved thermal profiles cut: 0 values"},
        {"swapped", [](auto &a, auto &b) { std::swap(a, b); },
         "Saved tire state: the array holds the thermal profiles"},
        {"foreign", [](auto &a, auto &) { std::fill(a.begin(), a.end(), 1.0); },
         "Saved tire state: not a state saved by this tire library"},
        {"version", [](auto &, auto &b) { b[1] = 2; }, "Saved thermal profiles: form version 2, this library reads 1"},
        {"not finite", [](auto &a, auto &) { a[7 + 4] = NAN; }, "Saved tire state: value 11 is not a finite number"},
        {"other data", [&](auto &a, auto &b) { a = other.a(), b = other.b(); }, "from a tire of another data set"},
        {"other mode", [&](auto &a, auto &b) { a = mode1.a(), b = mode1.b(); },
         "from a tire of 7 thermal layers in solver mode 1, this one has 7 in mode 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> a = own.a(), b = own.b();
        c.edit(a, b);
        EXPECT_EQ(korvelo_load(t.handle, a.data(), (int)a.size(), b.data(), (int)b.size()), -10);
        const std::string text = korvelo_errstr();
        EXPECT_NE(text.find(c.cause), std::string::npos) << text;
        EXPECT_NE(text.find("Loading the saved tire state failed\n"), std::string::npos) << text;
        const Saved now(t.handle);
        EXPECT_TRUE(sameBits(own.a(), now.a()) && sameBits(own.b(), now.b()));
    }
    EXPECT_EQ(korvelo_load(t.handle, nullptr, 0, own.thermal, own.nThermal), -10);
    EXPECT_EQ(korvelo_load(t.handle, own.state, own.nState, own.thermal, own.nThermal), 0) << korvelo_errstr();
}

TEST(KorveloLibrary, BelowHalfAKilonewtonForcesScaleWithTheLoad)
{
    Tire low(dataSet()), half(dataSet());
    for (int i = 1; i <= 200; i++) {
        ASSERT_EQ(low.step(i * 0.001, 20, 0.03, 0.02, 250), 0);
        ASSERT_EQ(half.step(i * 0.001, 20, 0.03, 0.02, 500), 0);
    }
    EXPECT_LT(half.out[1], -100); // ISO: a positive slip angle pushes to the right
    EXPECT_GT(half.out[0], 50);   // driving
    EXPECT_NEAR(low.out[1], 0.5 * half.out[1], 0.02 * std::fabs(half.out[1]));
    EXPECT_NEAR(low.out[0], 0.5 * half.out[0], 0.02 * std::fabs(half.out[0]));
    // No load: no forces, the rolling radius is the loaded one.
    Tire off(dataSet());
    ASSERT_EQ(off.step(0.001, 20, 0.03, 0.02, -10), 0);
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(off.out[k], 0) << k;
    EXPECT_EQ(off.out[9], off.out[8]);
}

// Regression values of the synthetic data set at 4 kN and 20 m/s, fixed once.
TEST(KorveloLibrary, SteadyForcesOfTheDataSet)
{
    struct Case {
        double alpha, kappa, fx, fy, mz;
    };
    const Case cases[] = {
        {0.02, 0, 0, -1809.1, 35.97},
        {0.08, 0, 0, -4133.0, 7.41},
        {0, 0.03, 3503.5, 0, 0},
        {0, -0.05, -4063.6, 0, 0},
    };
    for (const Case &c : cases) {
        Tire t(dataSet());
        for (int i = 1; i <= 500; i++)
            ASSERT_EQ(t.step(i * 0.001, 20, c.alpha, c.kappa, 4000), 0);
        EXPECT_NEAR(t.out[0], c.fx, 0.02 * std::fabs(c.fx) + 15) << c.alpha << " " << c.kappa;
        EXPECT_NEAR(t.out[1], c.fy, 0.02 * std::fabs(c.fy) + 15) << c.alpha << " " << c.kappa;
        EXPECT_NEAR(t.out[4], c.mz, 0.05 * std::fabs(c.mz) + 1) << c.alpha << " " << c.kappa;
        EXPECT_NEAR(t.out[10], c.alpha, 1e-4);
        EXPECT_NEAR(t.out[11], c.kappa, 1e-3);
        EXPECT_LT(t.out[3], 0); // rolling resistance against the rolling
    }
}

TEST(KorveloLibrary, ThermalNodesAreRefinedTowardsBothFaces)
{
    double x[7];
    vq::korvelo::thermalNodes(7, 0.008, x);
    const double mm[7] = {0, 1, 2, 4, 6, 7, 8};
    for (int i = 0; i < 7; i++)
        EXPECT_NEAR(x[i], mm[i] * 1e-3, 1e-15) << i;
}

// The square without the call must give pow's bits everywhere, also where pow's result is not the
// rounded product (a naive x * x would differ there), at the edges of the band near a midpoint
// left to pow, and for zeros, tiny, huge and non-finite numbers.
TEST(KorveloLibrary, SquaresWithoutTheCallKeepPowsBits)
{
    volatile double two = 2; // keeps the compiler from turning pow(x, 2) into x * x
    const auto same = [&](double x) {
        const double a = vq::korvelo::powTwo(x), b = std::pow(x, two);
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    uint64_t state = 88172645463325252u;
    int differ = 0, checked = 0, nearBand = 0;
    for (int i = 0; i < 400000; i++) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double x;
        if (i % 3 == 0) {
            x = static_cast<double>(state >> 11) * 0x1p-53; // the pressure law's [0, 1)
        } else {
            const uint64_t e = i % 3 == 1 ? 1023 - 500 + (state >> 52) % 1000 : (state >> 53) % 2047;
            const uint64_t bits = (state & 0x800fffffffffffff) | e << 52;
            std::memcpy(&x, &bits, sizeof x);
        }
        // Where the exact square lies from its rounded value, in units of the last place.
        uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        const uint64_t m = (b & 0x000fffffffffffff) | 0x0010000000000000;
        const unsigned __int128 square = static_cast<unsigned __int128>(m) * m;
        const int cut = square >> 105 ? 53 : 52;
        const double rest = static_cast<double>(static_cast<uint64_t>(square) & ((uint64_t{1} << cut) - 1)) /
                            static_cast<double>(uint64_t{1} << cut);
        nearBand += std::fabs(rest - 0.45) < 0.01 || std::fabs(rest - 0.55) < 0.01;
        const double product = x * x, library = std::pow(x, two);
        differ += std::memcmp(&product, &library, sizeof product) != 0;
        checked++;
        ASSERT_TRUE(same(x)) << std::hexfloat << x;
    }
    for (double x : {0.0, -0.0, 0x1p-1074, -0x1p-600, 0x1p-481, 0x1p-480, 0x1p480, 0x1.fffffffffffffp480, 1e300, -3.0,
                     1.0, HUGE_VAL, -HUGE_VAL, std::nan("")})
        EXPECT_TRUE(same(x)) << std::hexfloat << x;
    EXPECT_EQ(checked, 400000);
    EXPECT_GT(differ, 20);     // inputs where pow is not x * x were met
    EXPECT_GT(nearBand, 1000); // and inputs at both edges of the band left to pow
}

TEST(KorveloLibrary, AnUnknownFrictionLawFailsTheStep)
{
    // Coefficient 83 is the 84th line of the table: the one after the loss coefficients' 1.
    std::string text = slurp(dataSet());
    const size_t table = text.find("ModelCoeff:\n") + 12;
    size_t at = table;
    for (int i = 0; i < 83; i++)
        at = text.find('\n', at) + 1;
    text.replace(at, text.find('\n', at) - at, "\t4");
    const std::string path = casePath("kv_mu4");
    std::ofstream(path) << text;
    Tire t(path);
    ASSERT_GE(t.handle, 0) << korvelo_errstr();
    EXPECT_EQ(t.step(0.001, 20, 0.02, 0, 4000), -4);
    EXPECT_STREQ(korvelo_errstr(), "Unknown mu law\n");
}

// The data set with coefficients set and key texts replaced, written to a scratch file; its path.
std::string variant(const std::string &name, const std::vector<std::pair<int, double>> &coeffs,
                    const std::vector<std::pair<std::string, std::string>> &keys = {})
{
    std::string text = slurp(dataSet());
    for (const auto &[from, to] : keys) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    const size_t table = text.find("ModelCoeff:\n") + 12;
    for (const auto &[k, v] : coeffs) {
        size_t at = table;
        for (int i = 0; i < k; i++)
            at = text.find('\n', at) + 1;
        char line[64];
        std::snprintf(line, sizeof line, "\t%.17g", v);
        text.replace(at, text.find('\n', at) - at, line);
    }
    const std::string path = casePath(name);
    std::ofstream(path) << text;
    return path;
}

// Every output bit of many steps over wandering loads (down to none), speeds (down to
// standstill), slips, cambers, pressures, road friction and times (repeated and going back), for
// the data set and variants through every friction law, both contact solves, the solver modes with
// and without the heat balance, the given-slip modes, both pressure laws, both sides and the
// frames: hashed and compared with the hash recorded when the speed work began, so that caching
// or shortening a calculation cannot change a result unnoticed.
TEST(KorveloLibrary, OutputsOfVariedStepsKeepEveryBit)
{
    struct Case {
        const char *name;
        std::vector<std::pair<int, double>> coeffs;
        std::vector<std::pair<std::string, std::string>> keys;
        int side;
        bool givenSlips; // the solver modes from 11 on take the slips, not the motion
        uint64_t hash;
    };
    const std::vector<std::pair<int, double>> exponents = {{36, 1.3},  {130, 0.1}, {133, 0.2},
                                                           {137, 0.3}, {62, -1.7}, {8, 0.9}};
    const std::vector<std::pair<int, double>> law2 = {{83, 2},    {98, 0.3}, {90, 0.5}, {95, 1.5},
                                                      {94, 0.01}, {91, 0.5}, {92, 0.2}, {88, 0.01},
                                                      {87, 0.1},  {86, 0.5}, {16, 0.02}};
    std::vector<std::pair<int, double>> law3 = {{83, 3},    {94, 10},   {95, 10},  {96, 280}, {90, 0.02},
                                                {98, 0.01}, {97, 0.02}, {93, 0.5}, {89, 1.1}, {17, 150}};
    for (int k = 143; k < 153; k++)
        law3.push_back({k, 0.001 * (k - 140)});
    const Case cases[] = {
        {"kv_h_base", {}, {}, 0, false, 0x6a83559e6d867ebd},
        {"kv_h_mirror",
         exponents,
         {{"CalcOpt = 2", "CalcOpt = 1"}, {"SolverMode = 2", "SolverMode = 4"}},
         1,
         false,
         0xd6444bfae3bd89f1},
        {"kv_h_law2",
         law2,
         {{"SolverMode = 2", "SolverMode = 1"}, {"CalcFrame = 1", "CalcFrame = 2"}},
         0,
         false,
         0x9b1a37871d201da8},
        {"kv_h_law3", law3, {{"CalcFrame = 1", "CalcFrame = 3"}}, 1, false, 0xbdc720335a8ca252},
        {"kv_h_relax",
         law3,
         {{"SolverMode = 2", "SolverMode = 13"}, {"CalcOpt = 2", "CalcOpt = 1"}},
         0,
         true,
         0xf0e316d6a1bc3ce8},
        {"kv_h_given",
         exponents,
         {{"SolverMode = 2", "SolverMode = 14"}, {"CalcOpt = 2", "CalcOpt = 1"}},
         0,
         true,
         0xf5a632358a73bff2},
        {"kv_h_log", {{88, 0.02}, {86, 0}, {17, 1}}, {{"CalcOpt = 2", "CalcOpt = 1"}}, 0, false, 0xa2e32ee06d77e5d2},
        {"kv_h_slips", law2, {{"SolverMode = 2", "SolverMode = 11"}}, 1, true, 0x3a3c53ce2ff97328},
    };
    for (const Case &c : cases) {
        Tire t(variant(c.name, c.coeffs, c.keys), c.side);
        ASSERT_GE(t.handle, 0) << c.name << ": " << korvelo_errstr();
        BitHash mix;
        int failed = 0;
        double time = 0;
        for (int i = 1; i <= 900; i++) {
            time += i % 97 == 0 ? 0 : i % 331 == 0 ? -0.05 : 0.001;
            const double v = i > 840 ? 0.3 - 0.005 * (i - 840) : 15 + 14 * std::sin(0.004 * i);
            const double alpha = 0.12 * std::sin(0.011 * i), kappa = 0.15 * std::sin(0.007 * i + 1);
            const double fz = 3000 + 3500 * std::sin(0.005 * i + 0.3);
            const double r = t.out[9] > 0 ? t.out[9] : 0.31;
            double vx = v, dt = 0.001, omega = (1 + kappa) * v / r;
            if (c.givenSlips) {
                vx = alpha;
                dt = v;
                omega = kappa;
            }
            t.IF.P_v0_W[0] = vx;
            t.IF.P_v0_W[1] = c.givenSlips ? 0 : v * std::tan(alpha);
            const int rc = korvelo_use(t.handle, &t.IF, t.out, 0, 0, 0, dt, omega, 2.2 + 0.3 * std::sin(0.002 * i), fz,
                                       0.03 * std::sin(0.013 * i), 0.8 + 0.2 * std::cos(0.003 * i),
                                       20 + 10 * std::sin(0.001 * i), 15, time, 0.2 * std::sin(0.02 * i));
            failed += rc != 0;
            mix(&rc, sizeof rc);
            mix(t.out, sizeof t.out);
        }
        EXPECT_LT(failed, 90) << c.name;
        char text[32];
        std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(mix.value));
        EXPECT_EQ(mix.value, c.hash) << c.name << " " << text << ", failed steps " << failed;
    }
}

class KorveloKind : public TireTest {
protected:
    std::string logText() const
    {
        std::string all = log.infoText();
        for (const std::string &p : log.problems())
            all += p + "\n";
        return all;
    }
    void TearDown() override
    {
        AppStartInfo.ModelCheckMode = 0;
        TireTest::TearDown();
    }
    static std::string file(const std::string &from = "", const std::string &to = "")
    {
        return slurp(edited("kv_kind", from, to));
    }
    // A Korvelo instance on a data set written to a file of its own (the library reads it too).
    static void *create(const std::string &text, int tireNo = 0)
    {
        const std::string path = casePath("kv_kind_" + std::to_string(tireNo));
        std::ofstream(path) << text;
        tInfos *inf = InfoNew();
        EXPECT_EQ(InfoRead(nullptr, inf, path.c_str()), 0);
        void *t = Tire_Korvelo_New(inf, VQ_TEST_BINARY_DIR, tireNo, tireNo % 2 ? -1 : 1, 0);
        InfoDelete(inf);
        return t;
    }
};

TEST_F(KorveloKind, RefusesWhatItDoesNotSupport)
{
    struct Case {
        const char *from, *to, *message;
    };
    const Case cases[] = {
        {"SolverMode = 2", "SolverMode = 3", "Tire 0 'Korvelo': supports only solvermode 1 or 2"},
        {"CalcFrame = 1", "CalcFrame = 2", "Tire 0 'Korvelo': supports only the calculation frame 1"},
        {"Velmotra-Tire-Korvelo 1", "Velmotra-Tire-Korvelo 2", "Tire 0 'Korvelo': Wrong version (got 2, expected 1)"},
        {"Velmotra-Tire-Korvelo 1", "Velmotra-Tire-MF61 1",
         "Tire 0: Wrong Kind (got 'Velmotra-Tire-MF61 1', expected 'Korvelo 1')"},
        {"\t3.1\n", "\t3.0\n", "Korvelo FL returns error -3: Wrong version of the tire parameters (file '"},
        // Values the tire cannot do without, named with key and file: a radial stiffness that would
        // carry no load (-36000 N/m at -1 bar), a tire of no radius.
        {"InfPress = 2.2", "InfPress = -1",
         "Tire 0 'Korvelo': the radial stiffness 'Radial.PresStiffness' x 'InfPress' + 'Radial.VertStiffness' = "
         "91000 x -1 + 55000 = -36000 N/m must be finite and greater than 0, file '"},
        {"NomRadius = 0.316", "NomRadius = 0",
         "Tire 0 'Korvelo': 'NomRadius' must be finite and greater than 0 (0), file '"},
    };
    for (const Case &c : cases) {
        log.clear();
        EXPECT_EQ(create(file(c.from, c.to)), nullptr) << c.to;
        EXPECT_NE(logText().find(c.message), std::string::npos) << logText();
    }
    // A file cut short within its coefficients: the library's reason beside the file.
    const std::string whole = file();
    log.clear();
    EXPECT_EQ(create(whole.substr(0, whole.find("ModelCoeff:\n") + 40)), nullptr);
    EXPECT_NE(logText().find("Korvelo FL returns error -2: Wrong tire parameters. Maybe"), std::string::npos)
        << logText();
}

// What the tire and its library give a meaning is taken so: no inflation pressure (the library
// takes 0.5 bar; the shell the stiffness at zero pressure), no stiffness at zero pressure, and a
// side of another word, which are left data, with a warning. Each refused the tire once.
TEST_F(KorveloKind, TakesAZeroPressureAZeroStiffnessAndAnotherSideWord)
{
    // Right tires each (odd numbers), each of its own quantities.
    const struct {
        const char *from, *to;
        int tireNo;
        double radialStiffness;
        const char *warning; // none: nothing logged
    } cases[] = {
        {"InfPress = 2.2", "InfPress = 0", 3, 55000, nullptr},
        {"Radial.VertStiffness = 55000", "Radial.VertStiffness = 0", 11, 91000 * 2.2, nullptr},
        {"Side = left", "Side = up", 13, 91000 * 2.2 + 55000,
         "Tire 13 'Korvelo': 'Side' = up is neither left nor right: the data are taken as left ones"},
    };
    tTireIF left = driving(20, 0.1, 20 / 0.31, 4000);
    {
        Instance t(create(file(), 1), Tire_Korvelo_Delete);
        ASSERT_TRUE(t) << logText();
        for (int i = 0; i < 50; i++)
            ASSERT_EQ(Tire_Korvelo_Calc(t.p, &left, 0.001), 0) << logText();
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.to);
        log.clear();
        SimCore.StartNo++;
        tTireIF IF = driving(20, 0.1, 20 / 0.31, 4000);
        {
            Instance t(create(file(c.from, c.to), c.tireNo), Tire_Korvelo_Delete);
            ASSERT_TRUE(t) << logText();
            EXPECT_EQ(t.head()->Radial_Stiffness, c.radialStiffness);
            for (int i = 0; i < 50; i++)
                ASSERT_EQ(Tire_Korvelo_Calc(t.p, &IF, 0.001), 0) << logText();
        }
        EXPECT_TRUE(std::isfinite(IF.Frc_W[1]));
        if (c.warning != nullptr) {
            EXPECT_EQ(IF.Frc_W[1], left.Frc_W[1]); // the right tire mirrors them as left data
        }
        // What the tires say (the quantities of one test's several tires meet in the dictionary,
        // which no start commits between them).
        std::vector<std::string> said;
        for (const std::string &p : log.problems())
            if (p.find("Korvelo'") != std::string::npos)
                said.push_back(p);
        EXPECT_EQ(said, c.warning != nullptr ? std::vector<std::string>{std::string("W1 ") + c.warning + ", file '" +
                                                                        casePath("kv_kind_13") + "'"}
                                             : std::vector<std::string>{})
            << logText();
    }
}

TEST_F(KorveloKind, WarnsOncePerTireAndFollowsThePressure)
{
    Instance t(create(file("Init.TempSurf = 20", "Init.TempSurf = 20\nLimit.TempSurf = 10 20.5")), Tire_Korvelo_Delete);
    ASSERT_TRUE(t) << logText();
    EXPECT_EQ(t.head()->Radial_Stiffness, 91000 * 2.2 + 55000);
    tTireIF IF = driving(20, 0.1, 20 / 0.31, 4000);
    IF.rLoaded = 0.3;
    for (int i = 0; i < 400; i++) {
        SimCore.Time = i * 0.001;
        ASSERT_EQ(Tire_Korvelo_Calc(t.p, &IF, 0.001), 0) << logText();
    }
    EXPECT_LT(IF.Frc_W[1], -2000);
    const std::string text = logText();
    const std::string warning = "exceeds the validation limits";
    ASSERT_NE(text.find("tire surface temperature " + warning), std::string::npos) << text;
    EXPECT_EQ(text.find(warning), text.rfind(warning)); // once, though it stays above

    // The quantity "Press" written: the stiffness from the next step on.
    tDDictEntry *press = DDictGetEntry("Korvelo.FL.Press");
    ASSERT_NE(press, nullptr);
    *static_cast<double *>(press->Var) = 3;
    ASSERT_EQ(Tire_Korvelo_Calc(t.p, &IF, 0.001), 0);
    EXPECT_EQ(t.head()->Radial_Stiffness, 91000 * 3 + 55000);
    SimCore.Time = 0;
}

TEST_F(KorveloKind, AModelCheckRunPassesTimeZero)
{
    Instance t(create(file()), Tire_Korvelo_Delete);
    ASSERT_TRUE(t) << logText();
    tTireIF IF = driving(20, 0.1, 20 / 0.31, 4000);
    AppStartInfo.ModelCheckMode = 1;
    SimCore.Time = 5;
    // The same time every call: the tread starts again from the kept profile and does not heat.
    for (int i = 0; i < 50; i++)
        ASSERT_EQ(Tire_Korvelo_Calc(t.p, &IF, 0.001), 0) << logText();
    EXPECT_NEAR(*static_cast<double *>(DDictGetEntry("Korvelo.FL.TempSurf")->Var), 20, 0.05);
    SimCore.Time = 0;
}

} // namespace
