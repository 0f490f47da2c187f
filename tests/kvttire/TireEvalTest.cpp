// TireEvalTest.cpp — the library's tires: the pool shared by tires of one file and its limit,
// creation failures that leave the pool as it was, and the evaluation step on the hand-written
// linear tire against values worked out by hand (radial force, slips, friction similarity, combined
// slip, lags settled, rolling resistance, the lateral friction limit), the low-speed slip states,
// the throttled out-of-range messages and the road contact with its frames and cross-section, and
// every output bit over a hilly road.
#include "KVTTireTestUtil.h"

#include "KVTTireChar.h"
#include "RoadEval.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

using namespace kvttest;

namespace {

const std::string kLinear = dataDir() + "/linear.itf";

struct Tire {
    tITTire *t;
    explicit Tire(const std::string &path, tKVTTireRoadFunc road = nullptr, tRoadEval *handle = nullptr)
        : t(TireCreate(path.c_str(), handle, road, nullptr, nullptr, capture, nullptr))
    {
    }
    ~Tire() { TireDelete(t); }
    Tire(const Tire &) = delete;
    Tire &operator=(const Tire &) = delete;
    tITTire *operator->() const { return t; }
    // Committed steps of dt at the wheel state as it stands, lags and slip states settled.
    int run(int steps, double dt = 0.001, int mode = 4)
    {
        int rc = 0;
        for (int i = 0; i < steps && rc >= 0; i++) {
            t->Mode = mode;
            t->UpdateStates = 1;
            t->dt = dt;
            t->Time += dt;
            rc = TireEval(t);
        }
        return rc;
    }
};

using Pool = KVTTest;

TEST_F(Pool, TiresOfOneFileShareOneEntryUntilTheLastIsDeleted)
{
    std::vector<tITTire *> tires;
    for (int i = 0; i < 4; i++)
        tires.push_back(TireCreate(kLinear.c_str(), nullptr, nullptr, nullptr, nullptr, capture, nullptr));
    for (tITTire *t : tires)
        ASSERT_NE(t, nullptr) << all();
    EXPECT_EQ(count("File \"" + kLinear + "\" stored in tyre pool", KVTMsg_Info), 1);
    ASSERT_EQ(nTireMeasMax, 1);
    EXPECT_EQ(TireMeasPool[0].nUse, 4);
    for (int i = 0; i < 3; i++)
        TireDelete(tires[i]);
    EXPECT_EQ(nTireMeasMax, 1);
    EXPECT_EQ(TireMeasPool[0].nUse, 1);
    TireDelete(tires[3]);
    EXPECT_EQ(nTireMeasMax, 0);
    TireDelete(nullptr);
}

TEST_F(Pool, At255FilesTheNextIsRefused)
{
    const std::filesystem::path dir = vqtest::ScratchDir();
    const std::string text = slurp(kLinear);
    std::vector<tITTire *> tires;
    for (int i = 0; i < 255; i++) {
        const std::string p = writeFile(dir, "t" + std::to_string(i) + ".itf", text);
        tires.push_back(TireCreate(p.c_str(), nullptr, nullptr, nullptr, nullptr, capture, nullptr));
        ASSERT_NE(tires.back(), nullptr) << i;
    }
    messages().clear();
    const std::string extra = writeFile(dir, "extra.itf", text);
    EXPECT_EQ(TireCreate(extra.c_str(), nullptr, nullptr, nullptr, nullptr, capture, nullptr), nullptr);
    EXPECT_EQ(count("Too much tyre measurements (more than 255)", KVTMsg_Fatal), 1) << all();
    EXPECT_EQ(count("... fatal error in TireCreateMeas.", KVTMsg_Fatal), 1);
    EXPECT_EQ(nTireMeasMax, 255);
    // A file already in the pool is still served.
    tITTire *again = TireCreate((dir / "t7.itf").c_str(), nullptr, nullptr, nullptr, nullptr, capture, nullptr);
    EXPECT_NE(again, nullptr);
    TireDelete(again);
    for (tITTire *t : tires)
        TireDelete(t);
    EXPECT_EQ(nTireMeasMax, 0);
}

TEST_F(Pool, AFailedCreationLeavesThePoolAsItWas)
{
    const std::filesystem::path dir = vqtest::ScratchDir();
    Tire kept(kLinear);
    ASSERT_NE(kept.t, nullptr);
    std::string unit = slurp(kLinear), tab = unit;
    unit.replace(unit.find("N/mm"), 4, "N/cm");
    tab.replace(tab.find("Tyre width"), 1, "\t");
    struct Case {
        std::string path;
        const char *message;
    } cases[] = {{(dir / "none.itf").string(), "Could not read tyre measurement"},
                 {writeFile(dir, "unit.itf", unit), "unknown unit:  N/cm"},
                 {writeFile(dir, "tab.itf", tab), "Tabs found in line"}};
    for (const Case &c : cases) {
        messages().clear();
        EXPECT_EQ(TireCreate(c.path.c_str(), nullptr, nullptr, nullptr, nullptr, capture, nullptr), nullptr) << c.path;
        EXPECT_EQ(count(c.message), 1) << all();
        EXPECT_EQ(nTireMeasMax, 1);
        EXPECT_EQ(TireMeasPool[0].nUse, 1);
    }
    // The next creation starts with a clear error indicator.
    Tire next(kLinear);
    EXPECT_NE(next.t, nullptr);

    messages().clear();
    Tire flat(kLinear, nullptr, reinterpret_cast<tRoadEval *>(&kept));
    EXPECT_EQ(count("No road or road eval function defined.", KVTMsg_Message), 1);
    tITTireParams p;
    EXPECT_EQ(Tire_GetParams(kept.t, nullptr), 2);
    EXPECT_EQ(Tire_GetParams(nullptr, &p), 1);
    ASSERT_EQ(Tire_GetParams(kept.t, &p), 0);
    EXPECT_EQ(p.OVALLDIA, 0.6);
    EXPECT_EQ(p.LoadRange[ITChar_Fy][1], 9000);
    EXPECT_EQ(p.SlipRange[ITChar_Fx][0], -0.2);
    EXPECT_EQ(p.ThirdRange[ITChar_Mz][1], 0);
}

class Eval : public KVTTest {};

// The linear tire at R0 = 0.3 m, cz = 200 kN/m, KROLRAD 0.29 m, rolling resistance 0.01 m/m:
// Fx = 10 Fz kappa, Fy = -8 Fz alpha, Mz = 0.1 Fz alpha once the lags have settled.
TEST_F(Eval, LinearDataAreReproducedOnFlatGround)
{
    struct Case {
        double h, vx, vy, kappa;
    } cases[] = {{0.29, 10, 0, 0.05}, {0.285, 20, 0, -0.12}, {0.29, 10, 0.5, 0}, {0.28, 15, -1.2, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "h " << c.h << ", vy " << c.vy << ", kappa " << c.kappa);
        Tire t(kLinear);
        ASSERT_NE(t.t, nullptr);
        uprightWheel(t.t, c.h, c.vx, c.vy, c.vx * (1 + c.kappa) / 0.29);
        ASSERT_EQ(t.run(3000), 0);
        const double fz = 200000 * (0.3 - c.h), alpha = std::atan2(c.vy, c.vx);
        EXPECT_NEAR(t->LongSlip, c.kappa, 1e-12);
        EXPECT_NEAR(t->SlipAngle, alpha, 1e-12);
        EXPECT_NEAR(t->Frc_W[2], fz, 1e-6);
        EXPECT_NEAR(t->Frc_W[0], 10 * fz * c.kappa, 0.05);
        EXPECT_NEAR(t->Frc_W[1], -8 * fz * alpha, 0.05);
        EXPECT_NEAR(t->Trq_W[2], 0.1 * fz * alpha, 1e-3);
        // About the contact point only the rolling resistance is left of the torques.
        const double vBelt = c.vx * (1 + c.kappa);
        EXPECT_NEAR(t->Trq_W[1], -fz * 0.01 * c.h * (vBelt > 1 ? 1 : vBelt), 1e-6);
        EXPECT_NEAR(t->Trq_W[0], 0, 1e-6);
        // About the wheel centre: the lever of the loaded radius (no camber torque in the file).
        EXPECT_NEAR(t->Trq[0], c.h * t->Frc[1], 1e-9);
        EXPECT_NEAR(t->Trq_WC[1], -c.h * t->Frc[0] - fz * 0.01 * c.h, 1e-6);
        EXPECT_NEAR(t->Frc_0[0], t->Frc_W[0], 1e-9);
        EXPECT_NEAR(t->Frc_WC[2], fz, 1e-6);
        EXPECT_EQ(t->OnRoad, 1);
        EXPECT_EQ(t->RLoaded, c.h);
    }
}

// The lags follow the step with their time constant instead of jumping to it.
TEST_F(Eval, ForcesFollowASlipStepThroughTheLags)
{
    Tire t(kLinear);
    uprightWheel(t.t, 0.29, 10, 0, 10 / 0.29);
    ASSERT_EQ(t.run(100), 0);
    t->RotV = 10.5 / 0.29;
    ASSERT_EQ(t.run(1), 0);
    // tau_x = 1.35 L0 (1 - e^(-3 Fz / FzMax)) / 10 e^(-30 |kappa| |Fx| / Fz) ITRLLO, L0 = 2 pi 0.6 /
    // (ln 20 (1 - e^-2)): after one step Fx = 1000 dt / (tau_x + dt).
    const double L0 = 2 * M_PI * 0.6 / (std::log(20.0) * (1 - std::exp(-2.0)));
    const double tau0 = 1.35 * L0 * (1 - std::exp(-3 * 2000.0 / 9000)) / 10.5;
    const double fx = 1000; // the characteristic's value at kappa 0.05
    const double tauX = tau0 * std::exp(-30 * 0.05 * fx / 2000) * 0.05;
    EXPECT_NEAR(t->Frc[0], fx * 0.001 / (tauX + 0.001), 1e-3); // the grid holds single precision
    ASSERT_EQ(t.run(2000), 0);
    EXPECT_NEAR(t->Frc[0], fx, 1e-3);
}

TEST_F(Eval, RoadFrictionStretchesAndScalesTheCharacteristics)
{
    static double mu;
    auto road = [](tRoadEval *, const char *, const double xyz[3], tRoadGeoEvalResult *r) {
        *r = tRoadGeoEvalResult{};
        r->xyz[0] = xyz[0];
        r->xyz[1] = xyz[1];
        r->normal[2] = 1;
        r->onRoad = 1;
        r->friction = mu;
        return 0;
    };
    const double fz = 2000;
    // kappa 0.15 at mu 0.5 asks for the characteristic at 0.3, which is held at its end 0.2.
    for (const auto &[m, expected] :
         {std::pair{1.0, 10 * fz * 0.15}, std::pair{0.5, 10 * fz * 0.2 * 0.5}, std::pair{0.0, 0.0}}) {
        mu = m;
        Tire t(kLinear, road, reinterpret_cast<tRoadEval *>(&mu));
        uprightWheel(t.t, 0.29, 10, 0, 11.5 / 0.29);
        ASSERT_EQ(t.run(3000), 0);
        EXPECT_EQ(t->Mu, m);
        EXPECT_NEAR(t->Frc_W[0], expected, 0.05) << "mu " << m;
    }
}

// Near standstill the slips come from integrated creep: the longitudinal state grows by
// dt (vBelt - vx) ITSSCLO per committed step and stays in trial steps, and the slip speed
// (vBelt - vx) / 0.5 adds to it down to rest as the tire's damping; at |vx| = 0.5 m/s the creep
// has weight 0 and the slip is (vBelt - vx) / 0.5.
TEST_F(Eval, SlipStatesNearStandstill)
{
    Tire t(kLinear);
    uprightWheel(t.t, 0.29, 0, 0, 1 / 0.29);
    t.run(1);
    EXPECT_NEAR(t->LongSlip, 0.001 * 1 * 0.01 + 1 / 0.5, 1e-12);
    t.run(9);
    EXPECT_NEAR(t->LongSlip, 10 * 0.001 * 0.01 + 1 / 0.5, 1e-12);
    t->UpdateStates = 0;
    TireEval(t.t);
    TireEval(t.t);
    EXPECT_NEAR(t->LongSlip, 11 * 0.001 * 0.01 + 1 / 0.5, 1e-12);
    EXPECT_NEAR(t->LongSlipState, 10 * 0.001 * 0.01, 1e-12);

    uprightWheel(t.t, 0.29, 0.5, 0, 0.7 / 0.29);
    t.run(1);
    EXPECT_NEAR(t->LongSlip, 0.2 / 0.5, 1e-12);
    // Rolling resistance fades linearly below 1 m/s belt speed: half of it at 0.5 m/s.
    uprightWheel(t.t, 0.29, 0.5, 0, 0.5 / 0.29);
    t.run(3000);
    EXPECT_NEAR(t->Trq_W[1], -0.5 * 2000 * 0.01 * 0.29, 1e-6);
}

// The wheel torque's force Trq y / CP_Vec z changes with the spin as dFx_dRotV tells: on the
// linear tire 10 Fz times d kappa / d RotV, which is RRoll / |vx| while rolling and near standstill
// RRoll (g dt ITSSCLO + 1 / 0.5), g = 1 - 2 |vx|; 0 where the slip is beyond the data.
TEST_F(Eval, TheWheelTorquesForceFollowsTheSpinAsTold)
{
    struct Case {
        double vx, kappa, expected;
    } cases[] = {{10, 0.05, 10 * 2000 * 0.29 / 10},
                 {0.2, 0.05, 10 * 2000 * 0.29 * (0.6 * 0.001 * 0.01 + 1 / 0.5)},
                 {10, 0.3, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "vx " << c.vx << ", kappa " << c.kappa);
        Tire t(kLinear);
        const double rotv = (c.vx + c.kappa * std::max(std::fabs(c.vx), 0.5)) / 0.29;
        uprightWheel(t.t, 0.29, c.vx, 0, rotv);
        ASSERT_EQ(t.run(10), 0);
        EXPECT_NEAR(t->dFx_dRotV, c.expected, 1e-3 * c.expected + 1e-9);
        // The same from two trial steps around the spin.
        auto force = [&](double w) {
            t->RotV = w;
            t->UpdateStates = 0;
            TireEval(t.t);
            return t->Trq[1] / t->CP_Vec[2];
        };
        const double h = 1e-4;
        EXPECT_NEAR((force(rotv + h) - force(rotv - h)) / (2 * h), c.expected, 2e-3 * c.expected + 0.1);
    }
}

double lateralWithParameter(const double *x)
{
    return -8 * x[0] * x[1] - 4 * x[0] * x[2];
}

// The lateral force stays within the friction the characteristic reaches at each load for the
// third input 0 (here |Fy| / Fz = 8 x 0.15 = 1.2): an additional parameter that adds to Fy is cut.
TEST_F(Eval, LateralForceIsLimitedByTheFrictionOfTheCharacteristic)
{
    const std::filesystem::path dir = vqtest::ScratchDir();
    Block fx{{"FXC"}, {4, 4, 4}, {0, -0.2, -1}, {9000, 0.2, 1}, {[](const double *x) { return 10 * x[0] * x[1]; }}, 1};
    Block fy{{"FYC", "MZC"},
             {4, 4, 4},
             {0, -0.15, -1},
             {9000, 0.15, 1},
             {lateralWithParameter, [](const double *) { return 0.0; }},
             1};
    Tire t(writeFile(dir, "param.itf", gridTire({par("OVALLDIA", "", "0.6"), par("KROLRAD", "", "0.29")}, {fx, fy})));
    ASSERT_NE(t.t, nullptr) << all();
    EXPECT_EQ(t->ThirdInput, &t->AddParam);
    uprightWheel(t.t, 0.29, 10, 10 * std::tan(0.1), 10 / 0.29);
    for (const auto &[param, expected] : {std::pair{0.0, -0.8}, std::pair{0.2, -1.2}, std::pair{-0.05, -0.6}}) {
        t->AddParam = param;
        ASSERT_EQ(t.run(3000), 0);
        EXPECT_NEAR(t->Frc_W[1] / t->Frc_W[2], expected, 2e-4) << param;
    }
}

TEST_F(Eval, OutOfRangeMessagesComeOnceInTenSecondsOfCommittedSteps)
{
    Tire t(kLinear);
    t->TireNo = 3;
    uprightWheel(t.t, 0.25, 10, 0, 10.5 / 0.29); // 10 kN on a tire measured up to 9 kN
    const char *head = "Out of range of tyre 3 in characteristics of longitudinal force:";
    t.run(1, 0.25); // the first excursion is reported at once
    EXPECT_EQ(count(head, KVTMsg_Message), 1) << all();
    EXPECT_EQ(count("Out of range of tyre 3 in characteristics of lateral force and aligning torque:"), 1);
    EXPECT_EQ(countLine("-> maximal value of wheel load exceeded."), 2);
    EXPECT_EQ(countLine("  wheel load        =   9000.00 N"), 1);
    EXPECT_EQ(countLine("  longitudinal slip =      5.00 %"), 1);
    EXPECT_EQ(countLine("   side slip angle   =      0.00 deg"), 1);
    t.run(40, 0.25); // 10 s since the message, not more
    EXPECT_EQ(count(head), 1);
    // The load is held at the upper limit of the data.
    EXPECT_NEAR(t->Frc_W[0], 10 * 9000 * 0.05, 1e-3);
    t->UpdateStates = 0;
    for (int i = 0; i < 5; i++)
        TireEval(t.t); // trial steps neither report nor advance the timer
    EXPECT_EQ(count(head), 1);
    t.run(1, 0.25);
    EXPECT_EQ(count(head), 2);
    // Load and slip out of range: the slip is named.
    messages().clear();
    t->RotV = 13 / 0.29;
    t.run(42, 0.25);
    EXPECT_EQ(countLine("-> maximal value of longitudinal slip exceeded."), 1) << all();
    EXPECT_EQ(countLine("-> maximal value of wheel load exceeded."), 1);
}

// At combined slip the force stays within the ellipse of the tire's own pure-slip peaks at that
// load (the peaks found by a fine sweep here), on a fitted and on a grid tire, whichever the signs:
// the weighting alone let it reach 1.34 of the ellipse at 8 deg and -12.5 %.
TEST_F(Eval, CombinedForceStaysWithinTheEllipseOfThePureSlipPeaks)
{
    const struct {
        const char *file;
        double R0, rRoll;
    } tires[] = {{"synthetic.itf", 0.31, 0.3}, {"compact_205_60R15.itf", 0.3135, 0.304}};
    for (const auto &tire : tires) {
        SCOPED_TRACE(tire.file);
        Tire t(dataDir() + "/" + tire.file);
        ASSERT_NE(t.t, nullptr) << all();
        const double h = tire.R0 - 4000.0 / 210000, vx = 20;
        auto force = [&](double alpha, double kappa, double *fx, double *fy) {
            uprightWheel(t.t, h, vx, vx * std::tan(alpha), vx * (1 + kappa) / tire.rRoll);
            t.run(1, 0.001, 0); // steady state: no lag
            *fx = t->Frc_W[0];
            *fy = t->Frc_W[1];
        };
        double dx[2] = {0, 0}, dy[2] = {0, 0}, fx, fy; // peaks of the negative and the positive side
        for (int i = -400; i <= 400; i++) {
            force(0, i * 0.00125, &fx, &fy);
            dx[i > 0] = std::max(dx[i > 0], std::fabs(fx));
            force(i * 0.00125, 0, &fx, &fy);
            dy[i > 0] = std::max(dy[i > 0], std::fabs(fy));
        }
        for (double deg : {-12.0, -8.0, -4.0, 2.0, 4.0, 8.0, 12.0})
            for (double kappa : {-0.3, -0.125, -0.06, -0.02, 0.03, 0.08, 0.125, 0.2}) {
                const double alpha = deg * M_PI / 180;
                force(alpha, kappa, &fx, &fy);
                const double e = std::hypot(fx / dx[kappa > 0], fy / dy[alpha > 0]);
                EXPECT_LE(e, 1 + 1e-3) << "alpha " << deg << " deg, kappa " << kappa << ": Fx " << fx << ", Fy " << fy
                                       << ", peaks " << dx[kappa > 0] << ", " << dy[alpha > 0];
            }
    }
}

TEST_F(Eval, VerticalOnlyResetAndADummyForceModel)
{
    Tire t(kLinear);
    uprightWheel(t.t, 0.31, 10, 1, 11 / 0.29);
    t.run(1, 0.001, 12);
    EXPECT_NEAR(t->Frc[2], 200000 * (0.3 - 0.31), 1e-6); // lifted: negative, as computed
    EXPECT_EQ(t->Frc[0], 0);
    EXPECT_EQ(t->Frc[1], 0);
    EXPECT_EQ(t->Time, 0);
    uprightWheel(t.t, 0.29, 0, 0.2, 1);
    t.run(50);
    EXPECT_NE(t->SlipAngleState, 0);
    t->Mode = 3;
    t->UpdateStates = 0;
    TireEval(t.t);
    EXPECT_EQ(t->SlipAngleState, 0);
    EXPECT_EQ(t->LongSlipState, 0);
    EXPECT_EQ(t->Time, 0);

    TIRAEval = tira_dummy;
    uprightWheel(t.t, 0.29, 10, 1, 11 / 0.29);
    t->Mode = 4;
    EXPECT_EQ(TireEval(t.t), 1);
    EXPECT_EQ(t->Frc[0], 0);
    EXPECT_EQ(t->Frc[1], 0);
    EXPECT_EQ(count("tira Dummy is used", KVTMsg_Message), 1);
    TIRAEval = tira;
}

class RoadContact : public KVTTest {};

TEST_F(RoadContact, UprightAndInclinedOnFlatGround)
{
    Tire t(kLinear);
    uprightWheel(t.t, 0.28);
    t.run(1);
    EXPECT_EQ(t->CP_Vec[0], 0);
    EXPECT_EQ(t->CP_Vec[1], 0);
    EXPECT_EQ(t->CP_Vec[2], -0.28);
    EXPECT_EQ(t->InclAngle, 0);
    const double g = 0.1, c = std::cos(g), s = std::sin(g);
    const double M[9] = {1, 0, 0, 0, c, -s, 0, s, c};
    std::memcpy(t->WC_Mat, M, sizeof M);
    t.run(1);
    EXPECT_NEAR(t->InclAngle, g, 1e-12);
    EXPECT_NEAR(t->RLoaded, 0.28 / c, 1e-12);
    EXPECT_NEAR(t->CP_Pos[2], 0, 1e-12);
    EXPECT_NEAR(t->CP_Pos[1], 0.28 * s / c, 1e-12); // in the wheel plane, below the centre along z_C
}

tRoadGeoEvalResult slope(const double xyz[3])
{
    // z = 0.1 x + 0.05 y, friction 0.8
    tRoadGeoEvalResult r{};
    r.xyz[0] = xyz[0];
    r.xyz[1] = xyz[1];
    r.xyz[2] = 0.1 * xyz[0] + 0.05 * xyz[1];
    const double n = std::sqrt(1 + 0.01 + 0.0025);
    r.normal[0] = -0.1 / n;
    r.normal[1] = -0.05 / n;
    r.normal[2] = 1 / n;
    r.onRoad = 1;
    r.friction = 0.8;
    return r;
}

TEST_F(RoadContact, OnTheRoadOfTheRoadFunctionAndOffIt)
{
    static bool fail;
    auto road = [](tRoadEval *, const char *prefix, const double xyz[3], tRoadGeoEvalResult *r) {
        EXPECT_EQ(prefix, nullptr);
        *r = slope(xyz);
        return fail ? -120 : 0;
    };
    fail = false;
    Tire t(kLinear, road, reinterpret_cast<tRoadEval *>(&fail));
    uprightWheel(t.t, 0.28);
    t->WC_Pos[0] = 2;
    t.run(1);
    EXPECT_EQ(t->Mu, 0.8);
    EXPECT_EQ(t->OnRoad, 1);
    EXPECT_NEAR(t->RoadNormal[2], 1 / std::sqrt(1.0125), 1e-12);
    // The contact point lies on the road, in the wheel plane (y = 0).
    EXPECT_NEAR(t->CP_Pos[2], 0.1 * t->CP_Pos[0] + 0.05 * t->CP_Pos[1], 1e-12);
    EXPECT_NEAR(t->CP_Pos[1], 0, 1e-12);
    t->Mu = 0.3;
    t.run(1, 0.001, 0);
    EXPECT_EQ(t->Mu, 0.3); // steady state: the caller's friction
    const double lastHeight = t->CP_Pos[2];
    fail = true;
    t->WC_Pos[0] = 3;
    t.run(1);
    EXPECT_EQ(t->OnRoad, 0);
    EXPECT_EQ(t->Mu, 1);
    EXPECT_NEAR(t->CP_Pos[2], lastHeight, 1e-12);
    EXPECT_NEAR(t->RoadNormal[2], 1, 0);
}

TEST_F(RoadContact, TheCrossSectionMovesTheContactPointTowardsTheLeaningSide)
{
    const std::filesystem::path dir = vqtest::ScratchDir();
    std::string text = slurp(kLinear);
    text.replace(text.find("**MODELDEFINITION"), 0,
                 "**MODELPARAMETERS2D\nITCRSCYZ\n 0 0.3\n 0.05 0.298\n 0.08 0.29\n\n");
    Tire t(writeFile(dir, "crs.itf", text));
    ASSERT_NE(t.t, nullptr) << all();
    const tITModel *m = TireMeasPool[0].Data->Model;
    ASSERT_EQ(m->nCrs, 3);
    uprightWheel(t.t, 0.28);
    t.run(1);
    EXPECT_NEAR(t->CP_Vec[1], 0, 1e-12);
    EXPECT_NEAR(t->R0, 0.3, 1e-12);
    // Leaning beyond the contour's last gradient: its last point, on the side the wheel leans to.
    const double g = 0.5, c = std::cos(g), s = std::sin(g);
    const double M[9] = {1, 0, 0, 0, c, -s, 0, s, c};
    std::memcpy(t->WC_Mat, M, sizeof M);
    t.run(1);
    EXPECT_NEAR(t->CP_Vec[1], -0.08, 1e-9);
    EXPECT_NEAR(t->R0, 0.29, 1e-12);
    EXPECT_NEAR(t->RRoll, 0.29 * 0.29 / 0.3, 1e-12);
    EXPECT_NEAR(t->CP_Pos[2], 0, 1e-12);
    // Right after a reset the contour is not used.
    t.run(1, 0.001, 3);
    EXPECT_NEAR(t->CP_Vec[1], 0, 1e-12);
}

// A hilly road with level stretches (normals of every sign, and exactly upright), the wheel
// steered, cambered, bouncing and slipping: every output bit of many steps hashed and compared
// with the hash recorded before the step was sped up, so that no shortcut of the road contact and
// its frames changes a result unnoticed off the level road.
TEST_F(RoadContact, OnAHillyRoadEveryOutputKeepsItsBits)
{
    // Height and slopes of the road at x, y: level from 3 to 4 m in every 4 m.
    static auto hill = [](double x, double y, double g[2]) {
        const bool level = std::fmod(x, 4.0) > 3.0;
        g[0] = level ? 0 : 0.08 * std::cos(0.9 * x);
        g[1] = level ? 0 : 0.05 * std::sin(1.3 * x);
        return level ? 0.02 : 0.02 + 0.1 * std::sin(0.9 * x) - 0.05 * std::cos(1.3 * x) * y;
    };
    auto road = [](tRoadEval *, const char *, const double xyz[3], tRoadGeoEvalResult *r) {
        *r = tRoadGeoEvalResult{};
        double g[2];
        r->xyz[0] = xyz[0];
        r->xyz[1] = xyz[1];
        r->xyz[2] = hill(xyz[0], xyz[1], g);
        r->onRoad = 1;
        r->friction = 0.9;
        const double n = std::sqrt(1 + g[0] * g[0] + g[1] * g[1]);
        r->normal[0] = -g[0] / n;
        r->normal[1] = -g[1] / n;
        r->normal[2] = 1 / n;
        return 0;
    };
    static int handle;
    const std::pair<std::string, uint64_t> cases[] = {{kLinear, 0x8207ecacb7a30232},
                                                      {dataDir() + "/compact_205_60R15.itf", 0xc145b1f9b186214b}};
    for (const auto &[path, hash] : cases) {
        Tire t(path, road, reinterpret_cast<tRoadEval *>(&handle));
        ASSERT_NE(t.t, nullptr) << all();
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](const void *p, size_t n) {
            for (size_t i = 0; i < n; i++)
                h = (h ^ static_cast<const unsigned char *>(p)[i]) * 1099511628211ull;
        };
        for (int i = 0; i < 3000; i++) {
            const double g = 0.05 * std::sin(0.004 * i), d = 0.1 * std::sin(0.0023 * i);
            const double cg = std::cos(g), sg = std::sin(g), cd = std::cos(d), sd = std::sin(d);
            const double M[9] = {cd, -sd * cg, sd * sg, sd, cd * cg, -cd * sg, 0, sg, cg};
            std::memcpy(t->WC_Mat, M, sizeof M);
            const double v = 15 + 10 * std::sin(0.0019 * i);
            t->WC_Pos[0] = 0.015 * i;
            t->WC_Pos[1] = 0.2 * std::sin(0.003 * i);
            double slopes[2];
            t->WC_Pos[2] = hill(t->WC_Pos[0], t->WC_Pos[1], slopes) + 0.285 + 0.012 * std::sin(0.013 * i);
            t->WC_Vel[0] = v;
            t->WC_Vel[1] = 2 * std::sin(0.006 * i);
            t->WC_Vel[2] = 0.3 * std::cos(0.011 * i);
            t->WC_Omega[0] = 0.1 * std::sin(0.008 * i);
            t->WC_Omega[2] = 0.3 * std::sin(0.005 * i);
            t->RotV = v * (1 + 0.1 * std::sin(0.007 * i + 1)) / 0.3;
            t->Mode = i == 0 ? 3 : 4;
            t->UpdateStates = i % 7 != 3;
            t->dt = 0.001;
            t->Time += 0.001;
            const int rc = TireEval(t.t);
            mix(&rc, sizeof rc);
            for (const double *o : {t->Frc_0, t->Frc_Wa, t->Frc_W, t->Frc, t->Frc_WC, t->Trq_0, t->Trq_Wa, t->Trq_W,
                                    t->Trq, t->Trq_WC, t->CP_Pos, t->RoadNormal, t->CP_Vec})
                mix(o, 3 * sizeof(double));
            for (double x : {t->LongSlip, t->LongSlipState, t->SlipAngle, t->SlipAngleState, t->InclAngle, t->Mu, t->R0,
                             t->RRoll, t->RLoaded, t->dFx_dRotV})
                mix(&x, sizeof x);
            mix(&t->OnRoad, sizeof t->OnRoad);
        }
        char text[32];
        std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(h));
        EXPECT_EQ(h, hash) << path << " " << text;
    }
}

} // namespace
