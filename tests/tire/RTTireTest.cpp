// RTTireTest.cpp — the kind RTTire: its characteristic file in both byte orders and its refusals
// (broken, holding NaN, no regular file), and the force evaluation against values worked out from
// the maps: friction similarity, combined slip, zero-crossing correction, turn slip, relaxation,
// mirroring and rolling resistance.
#include "TireTestUtil.h"

#include "LinMap2D.h"
#include "Spline2D.h"
#include "VqTestScratch.h"
#include "common/Fifo.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <vector>

using namespace tiretest;

namespace {

// Slots of the characteristic file: first, lateral, driving, braking, aligning.
enum { First, Lat, Drive, Brake, Align };

const std::vector<float> kLoads = {0, 2000, 4000, 8000};
const std::vector<float> kSlips = {-1, -0.2f, -0.1f, -0.05f, 0, 0.05f, 0.1f, 0.2f, 1};

// Map values over (load, slip): a saturating curve, made asymmetric by the lateral offset (the
// conicity the zero-crossing correction removes).
float curve(int slot, float fz, float s, float latOffset)
{
    switch (slot) {
    case Lat: {
        const float a = s - latOffset;
        return fz * (12 * a) / (1 + 10 * std::fabs(a)) + 40 * a * fz / 4000;
    }
    case Drive: return fz * 15 * s / (1 + 12 * std::fabs(s));
    case Brake: return fz * 14 * s / (1 + 11 * std::fabs(s));
    case Align: return fz * 0.5f * s / (1 + 30 * s * s);
    default: return fz * s;
    }
}

struct Maps {
    std::array<tLinMap2D *, 5> m{};
    // With a NaN among the values of one slot when asked for.
    explicit Maps(float latOffset = 0, int nanSlot = -1)
    {
        for (int slot = 0; slot < 5; ++slot) {
            std::vector<float> z;
            for (float s : kSlips)
                for (float fz : kLoads)
                    z.push_back(curve(slot, fz, s, latOffset));
            if (slot == nanSlot)
                z[5] = std::nanf("");
            m[size_t(slot)] =
                LM2DInit(kLoads.data(), int(kLoads.size()), kSlips.data(), int(kSlips.size()), z.data(), 0, 0);
        }
    }
    ~Maps()
    {
        for (tLinMap2D *p : m)
            LM2DDelete(p);
    }
    double operator()(int slot, double fz, double s) const { return LM2DEval(m[size_t(slot)], fz, s); }
};

std::vector<unsigned char> memWrite(const std::function<void(FILE *)> &w)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *fp = open_memstream(&buf, &len);
    w(fp);
    std::fclose(fp);
    std::vector<unsigned char> out(buf, buf + len);
    free(buf);
    return out;
}

void swapWords(unsigned char *p, size_t n)
{
    for (size_t i = 0; i + 4 <= n; i += 4) {
        std::swap(p[i], p[i + 3]);
        std::swap(p[i + 1], p[i + 2]);
    }
}

struct FileSpec {
    bool swapped = false;
    int version = 2, kind = 1;
    uint32_t magic = 0x88223303u;
    const char *ident = "KVT-TIRE/RT";
    std::array<unsigned char, 5> present{1, 1, 1, 1, 1};
};

// A characteristic file: header and the linear map blocks of the present slots. Linear map blocks
// consist of 4-byte words only, so the other byte order swaps every word.
std::vector<unsigned char> rtFile(const Maps &maps, const FileSpec &f = {})
{
    std::vector<unsigned char> head(180, 0);
    std::memcpy(&head[0], &f.magic, 4);
    std::strncpy(reinterpret_cast<char *>(&head[4]), f.ident, 12);
    std::memcpy(&head[84], &f.version, 4);
    std::memcpy(&head[168], &f.kind, 4);
    std::memcpy(&head[172], f.present.data(), 5);
    if (f.swapped) {
        swapWords(&head[0], 4);
        swapWords(&head[84], 4);
        swapWords(&head[168], 4);
    }
    for (int s = 0; s < 5; ++s) {
        if (!f.present[size_t(s)])
            continue;
        std::vector<unsigned char> block = memWrite([&](FILE *fp) { LM2DWrite(fp, maps.m[size_t(s)]); });
        if (f.swapped)
            swapWords(block.data(), block.size());
        head.insert(head.end(), block.begin(), block.end());
    }
    return head;
}

class RTTire : public TireTest {
protected:
    std::filesystem::path dir = vqtest::ScratchDir();

    std::string put(const std::string &name, const std::vector<unsigned char> &bytes)
    {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        return (dir / name).string();
    }
    // An RTTire with the characteristic file "rt.bin" and further keys; null when New failed.
    void *make(const std::string &keys = "", int tireNo = 0, int side = 1)
    {
        Params p("FileIdent = Velmotra-Tire-RTTire 3\nBinFName = rt.bin\nmuRoad = 1\nFLoadMax = 6000\n" + keys);
        return Tire_RT_New(p, dir.c_str(), tireNo, side, 0);
    }
};

// One steady-state step (calc mode 8): no relaxation.
tTireIF steady(void *t, double vx, double alpha, double slip, double fz, double mu = 1)
{
    const double r = static_cast<const tTireHead *>(t)->KinRollRadius;
    tTireIF IF = driving(vx, alpha, vx * (1 + slip) / r, fz, TireCalcSteadyState);
    IF.muRoad = mu;
    Tire_RT_Calc(t, &IF, 0.001);
    return IF;
}

TEST_F(RTTire, BothByteOrdersGiveTheSameForces)
{
    Maps maps(0.01f);
    std::vector<tTireIF> results[2];
    for (bool swapped : {false, true}) {
        FileSpec f;
        f.swapped = swapped;
        put("rt.bin", rtFile(maps, f));
        Instance t(make(), Tire_RT_Delete);
        ASSERT_TRUE(t) << testing::PrintToString(log.problems());
        for (double alpha : {-0.12, 0.0, 0.03})
            for (double slip : {-0.08, 0.0, 0.05})
                results[swapped].push_back(steady(t.p, 20, alpha, slip, 3500));
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    for (size_t i = 0; i < results[0].size(); ++i) {
        EXPECT_EQ(results[0][i].Frc_W[0], results[1][i].Frc_W[0]);
        EXPECT_EQ(results[0][i].Frc_W[1], results[1][i].Frc_W[1]);
        EXPECT_EQ(results[0][i].Trq_W[2], results[1][i].Trq_W[2]);
    }
    EXPECT_NE(results[0][0].Frc_W[1], 0);
}

TEST_F(RTTire, BrokenCharacteristicFilesAreRefusedNamingTheFile)
{
    Maps maps;
    const std::vector<unsigned char> good = rtFile(maps);
    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
        const char *error;
    };
    auto spec = [](auto change) {
        FileSpec f;
        change(f);
        return f;
    };
    std::vector<Case> cases = {
        {"short header", std::vector<unsigned char>(good.begin(), good.begin() + 100), "Can't read RTTire bh ('"},
        {"other ident", rtFile(maps, spec([](FileSpec &f) { f.ident = "KVT-TIRE/XX"; })), "Not a RTTire file ('"},
        {"other magic", rtFile(maps, spec([](FileSpec &f) { f.magic = 0x12345678; })), "Not a RTTire file ('"},
        {"version", rtFile(maps, spec([](FileSpec &f) { f.version = 3; })), "Wrong RTTire version: 3 instead of 2 ('"},
        {"map kind", rtFile(maps, spec([](FileSpec &f) { f.kind = 7; })), "Unsupported RTTire map kind 7 ('"},
        {"braking absent", rtFile(maps, spec([](FileSpec &f) { f.present[Brake] = 0; })),
         "Missing longitudinal braking parameters (file '"},
        {"aligning cut", std::vector<unsigned char>(good.begin(), good.end() - 40),
         "Missing aligning torque parameters (file '"},
        {"headers only", std::vector<unsigned char>(good.begin(), good.begin() + 180 + 64 * 4),
         "RTTire file too short for its 5 maps ('"},
    };
    {
        Maps withNaN(0, Align);
        cases.push_back({"NaN in a map", rtFile(withNaN),
                         "RTTire aligning torque map holds values that are no numbers "
                         "(NaN or infinite) (file '"});
    }
    // a corrupt first block hides every block behind it
    std::vector<unsigned char> corrupt = good;
    corrupt[180 + 28] = 0xff;
    cases.push_back({"corrupt first block", corrupt, "Missing lateral parameters (file '"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        const std::string path = put("rt.bin", c.bytes);
        Instance t(make(), Tire_RT_Delete);
        EXPECT_FALSE(t);
        EXPECT_TRUE(log.has(std::string(c.error) + path, LogKind_Err)) << testing::PrintToString(log.problems());
    }
    log.clear();
    std::filesystem::remove(dir / "rt.bin");
    Instance none(make(), Tire_RT_Delete);
    EXPECT_FALSE(none);
    EXPECT_TRUE(log.has("Can't open RTTire BinFile ('" + (dir / "rt.bin").string() + "'): No such file"));
    // A FIFO would block the open until a writer comes: refused at once.
    log.clear();
    vqtest::MakeFifo(dir / "rt.bin");
    void *made = nullptr;
    EXPECT_TRUE(vqtest::FinishesWithin(dir / "rt.bin", [&] { made = make(); }));
    Instance fifo(made, Tire_RT_Delete);
    EXPECT_FALSE(fifo);
    EXPECT_TRUE(log.has("Can't open RTTire BinFile ('" + (dir / "rt.bin").string() + "'): is no regular file"))
        << testing::PrintToString(log.problems());
}

TEST_F(RTTire, FileIdentChecks)
{
    put("rt.bin", rtFile(Maps()));
    struct Case {
        const char *ident, *error;
    } cases[] = {
        {"Velmotra-Tire-RTTire 2",
         "Tire 0 RTTire: Tire model 'RTTire' with wrong version (got 2, expected 3, file 'memory block')"},
        {"Velmotra-Tire-MF52 3",
         "Tire 0 RTTire: Tire with wrong Kind (got 'Velmotra-Tire-MF52 3', expected 'RTTire 3', file 'memory block')"},
        {"RTTire 3", "Tire 0 RTTire: Wrong syntax in tire kind information (FileIdent=RTTire 3, file 'memory block')"},
    };
    for (const Case &c : cases) {
        log.clear();
        Params p(std::string("FileIdent = ") + c.ident + "\nBinFName = rt.bin\nmuRoad = 1\n");
        Instance t(Tire_RT_New(p, dir.c_str(), 0, 1, 0), Tire_RT_Delete);
        EXPECT_FALSE(t);
        EXPECT_TRUE(log.has(c.error)) << testing::PrintToString(log.problems());
    }
    log.clear();
    Params p("FileIdent = Velmotra-Tire-RTTire 3\nBinFName = rt.bin\n");
    Instance t(Tire_RT_New(p, dir.c_str(), 0, 1, 0), Tire_RT_Delete);
    EXPECT_FALSE(t);
    EXPECT_TRUE(log.has("No entry 'muRoad'"));
    EXPECT_TRUE(log.has("Tire 0 RTTire: Initialization failed, file 'memory block'"));
}

// Half the road friction: the force at a slip is half the map force at twice the slip.
TEST_F(RTTire, FrictionSimilarity)
{
    Maps maps;
    put("rt.bin", rtFile(maps));
    Instance t(make(), Tire_RT_Delete);
    ASSERT_TRUE(t);
    for (double slip : {0.02, 0.07, -0.04}) {
        tTireIF IF = steady(t.p, 20, 0, slip, 4000, 0.5);
        const double mapForce = maps(slip >= 0 ? Drive : Brake, 4000, 2 * IF.Slp);
        EXPECT_NEAR(IF.Frc_W[0], 0.5 * mapForce, 1e-6 * std::fabs(mapForce)) << slip;
    }
    tTireIF IF = steady(t.p, 20, 0.04, 0, 4000, 0.5);
    EXPECT_NEAR(IF.Frc_W[1], -0.5 * maps(Lat, 4000, 2 * std::asin(std::sin(0.04))), 1e-6);
}

TEST_F(RTTire, CombinedSlipSplitsTheForceByDirection)
{
    Maps maps;
    put("rt.bin", rtFile(maps));
    Instance t(make(), Tire_RT_Delete);
    ASSERT_TRUE(t);
    const double alpha = 0.05, fz = 5000;
    tTireIF IF = steady(t.p, 20, alpha, 0.06, fz);
    const double kappa = IF.Slp;
    const double s = std::hypot(std::sin(alpha), kappa * std::cos(alpha));
    const double p = std::asin(std::sin(alpha) / s);
    EXPECT_NEAR(IF.Frc_W[0], std::cos(p) * maps(Drive, fz, s), 1e-6);
    EXPECT_NEAR(IF.Frc_W[1], -std::sin(p) * maps(Lat, fz, std::asin(s)), 1e-6);
    EXPECT_NEAR(IF.Trq_W[2], std::sin(p) * maps(Align, fz, std::asin(s)), 1e-6);
    EXPECT_NEAR(IF.Alpha, alpha, 1e-12);
}

// The correction moves the maps so the load curves cross at zero slip angle. In pure lateral slip
// the force is still the negated map value as read; in combined slip the offsets show.
TEST_F(RTTire, ZeroCrossingCorrection)
{
    Maps maps(0.01f);
    put("rt.bin", rtFile(maps));
    Instance t(make(), Tire_RT_Delete);
    ASSERT_TRUE(t);
    for (double alpha : {-0.15, -0.02, 0.0, 0.008, 0.09}) {
        tTireIF IF = steady(t.p, 20, alpha, 0, 3000);
        EXPECT_NEAR(IF.Frc_W[1], -maps(Lat, 3000, alpha), 0.05) << alpha;
    }

    // the search of the crossing, stepping up from -3 deg (FLoadMax 6000)
    double a = -0.052359876, offset = 0, fyOffset = 0;
    for (int i = 0; i < 1002; ++i) {
        const double d = maps(Lat, 1800, a) - maps(Lat, 4800, a), before = a;
        a += 1e-4 * std::fabs(d) < 0.5 ? 1e-4 * std::fabs(d) * 0.017453292 : 0.008726646;
        if (std::fabs(d) <= 1) {
            offset = a;
            fyOffset = -maps(Lat, 1800, before);
            break;
        }
    }
    ASSERT_GT(offset, 0.005);
    const double fz = 2500;
    tTireIF IF = steady(t.p, 20, 0, 0.1, fz);
    const double a2 = -offset, kappa = IF.Slp;
    const double sc = std::hypot(std::sin(std::fabs(a2)), kappa * std::cos(std::fabs(a2)));
    const double pc = std::asin(std::sin(std::fabs(a2)) / sc);
    const double shifted = maps(Lat, fz, -std::asin(sc) + offset) + fyOffset; // the rebuilt map at -Ky
    EXPECT_NEAR(IF.Frc_W[1], -std::sin(pc) * shifted + fyOffset, 0.05);
}

TEST_F(RTTire, TurnSlipTorqueAndItsBuildUp)
{
    Maps maps;
    put("rt.bin", rtFile(maps));
    Instance t(make("TurnSlip.MzMax = 50\nTurnSlip.cMz = 100\nTurnSlip.Alpha2Mz = 2\nAlignTrq.Length = 0.05\n"),
               Tire_RT_Delete);
    ASSERT_TRUE(t);
    const double alpha = 0.05, fz = 4000, vx = 20;
    tTireIF IF = driving(vx, alpha, vx / t.head()->KinRollRadius, fz, TireCalcSteadyState);
    IF.Rim_turnv = 4; // turn slip 0.2 1/m
    Tire_RT_Calc(t.p, &IF, 0.001);
    EXPECT_NEAR(IF.TurnSlp, 0.2, 1e-12);
    // saturation with c 100, M 50 at 0.2; A = atanapprox(0.1)
    const double sat = 50 - 100.0 * 100 / (4 * 50) * (0.2 - 1) * (0.2 - 1);
    const double A = 0.1 - 0.001 / 4.66;
    const double turnTrq = -(1 - A * A / 2.2) * sat;
    const double mz = maps(Align, fz, alpha) * (1 - 0.2 / 1.0);
    EXPECT_NEAR(IF.Trq_W[2], mz + turnTrq, 1e-6);

    // while driving, the turn slip builds up over the relaxation length
    IF.CalcMode = TireCalcInit;
    Tire_RT_Calc(t.p, &IF, 0.001);
    IF.CalcMode = TireCalcSim;
    Tire_RT_Calc(t.p, &IF, 0.001);
    EXPECT_NEAR(IF.TurnSlp, 4 / 0.05 * 0.001, 1e-12);
}

TEST_F(RTTire, RelaxationModesAndMirroring)
{
    Maps maps(0.0f);
    put("rt.bin", rtFile(maps));
    Instance t(make("SideFrc.Length = 0.1\n"), Tire_RT_Delete);
    ASSERT_TRUE(t);
    const double r = t.head()->KinRollRadius, fz = 4000;
    tTireIF IF = driving(20, 0, 20 / r, fz, TireCalcInit);
    Tire_RT_Calc(t.p, &IF, 0.001);
    IF = driving(20, 0.05, 20 / r, fz);
    Tire_RT_Calc(t.p, &IF, 0.001);
    const double target = -maps(Lat, fz, 0.05);
    EXPECT_NEAR(IF.Frc_W[1], target * 0.001 / (0.1 / 20 + 0.001), 1e-6); // T = 1/|vx| above 10 m/s
    Tire_RT_Calc(t.p, &IF, 0);                                           // zero step: unfiltered
    EXPECT_NEAR(IF.Frc_W[1], target, 1e-6);
    for (int mode : {TireCalcPrepModel, TireCalcPrepOrient}) {
        tTireIF held = IF;
        held.CalcMode = mode;
        held.P_v0_W[1] = 5;
        Tire_RT_Calc(t.p, &held, 0.001);
        EXPECT_EQ(held.Frc_W[1], IF.Frc_W[1]);
        EXPECT_EQ(held.Alpha, IF.Alpha);
    }

    // left-side data on a right wheel: lateral force and aligning torque mirrored
    Maps skewed(0.0f);
    for (int i = 0; i < skewed.m[Lat]->nx1 * skewed.m[Lat]->nx2; ++i)
        skewed.m[Lat]->z[i] += 300; // no longer odd in the slip angle
    put("rt.bin", rtFile(skewed));
    Instance right(make("Side = left\nInclinAngle2OffsetFy = 10\n", 1, -1), Tire_RT_Delete);
    Instance left(make("Side = left\nInclinAngle2OffsetFy = 10\n", 0, 1), Tire_RT_Delete);
    ASSERT_TRUE(right && left);
    tTireIF a = driving(20, 0.04, 20 / r, fz, TireCalcSteadyState),
            b = driving(20, -0.04, 20 / r, fz, TireCalcSteadyState);
    a.InclinAngle = 0.02;
    b.InclinAngle = -0.02;
    Tire_RT_Calc(right.p, &a, 0.001);
    Tire_RT_Calc(left.p, &b, 0.001);
    EXPECT_NEAR(a.Frc_W[1], -b.Frc_W[1], 1e-9);
    EXPECT_NEAR(a.Trq_W[2], -b.Trq_W[2], 1e-9);
    EXPECT_NE(a.Frc_W[1], 0);
}

TEST_F(RTTire, RollingResistanceKinds)
{
    put("rt.bin", rtFile(Maps()));
    const double fz = 4000, vx = 20;
    struct Case {
        const char *keys;
        double trqY, frcX; // expected rolling-resistance torque and longitudinal force
    };
    const double rl = 0.29, V = 3.6 * 20; // belt speed of the free-rolling wheel in km/h
    const Case cases[] = {
        {"", 0, 0},
        {"RollResist.Kind = TrqLoad\nRollResist.Factor = 0.01\n", -fz * 0.01 * rl, 0},
        {"RollResist.Kind = FLoad\nRollResist.Factor = 0.012\n", 0, -fz * 0.012},
        {"RollResist.Kind = TrqLoadVel\n",
         -std::fabs((0.1 + 2e-4 * V + 4e-7 * V * V) * std::pow(220, -0.5) * std::pow(fz, 1.04)) * rl, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        Instance t(make(std::string(c.keys) + "KinRollRadius = 0.3\n"), Tire_RT_Delete);
        ASSERT_TRUE(t) << testing::PrintToString(log.problems());
        tTireIF IF = driving(vx, 0, vx / 0.3, fz, TireCalcSteadyState);
        IF.rLoaded = rl;
        Tire_RT_Calc(t.p, &IF, 0.001);
        EXPECT_NEAR(IF.Trq_W[1], c.trqY, 1e-9);
        EXPECT_NEAR(IF.Frc_W[0], c.frcX, 1e-2); // the map force of a rounding slip
    }
}

TEST_F(RTTire, SplineMapsAndParamsChanged)
{
    Maps maps;
    std::vector<unsigned char> head = rtFile(maps, FileSpec{false, 2, 2});
    head.resize(180);
    std::vector<tSpline2D_f *> splines;
    for (int s = 0; s < 5; ++s) {
        std::vector<float> z;
        for (float slip : kSlips)
            for (float fz : kLoads)
                z.push_back(curve(s, fz, slip, 0));
        splines.push_back(
            Sp2DInit_f(kLoads.data(), int(kLoads.size()), kSlips.data(), int(kSlips.size()), z.data(), 0, 0));
        std::vector<unsigned char> block = memWrite([&](FILE *fp) { Sp2DWrite_f(fp, splines.back()); });
        head.insert(head.end(), block.begin(), block.end());
    }
    put("rt.bin", head);
    Instance t(make(), Tire_RT_Delete);
    ASSERT_TRUE(t) << testing::PrintToString(log.problems());
    tTireIF IF = steady(t.p, 20, -0.07, 0, 3000);
    EXPECT_NEAR(IF.Frc_W[1], -Sp2DEval_f(splines[Lat], 3000, -0.07), 1e-3);
    for (tSpline2D_f *sp : splines)
        Sp2DDelete_f(sp);

    EXPECT_EQ(Tire_RT_ParamsChanged(t.p), 0);
    std::filesystem::last_write_time(dir / "rt.bin",
                                     std::filesystem::last_write_time(dir / "rt.bin") - std::chrono::hours(2));
    EXPECT_EQ(Tire_RT_ParamsChanged(t.p), 1);
}

} // namespace
