// KVTTireKindTest.cpp — the kind KVTTIRE: its registration with its own road contact, the checks of
// its tire parameter file, one library tire per wheel from one pool entry, the header from the
// library's sizes with their unit repairs, the step's mapping onto the shell's record (twin torque,
// contact frame), the steady state at a requested load, a wheel leaving the road, and the wheel on
// the suspension-parameter rig's plates.
#include "TireTestUtil.h"

#include "KVTTire.h"
#include "KVTTireTestUtil.h"
#include "ModelManager.h"
#include "RoadEval.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace tiretest;

namespace {

std::string kvtDir()
{
    return std::string(VQ_TEST_DATA_DIR) + "/kvttire";
}

// Every shell hook as the vehicle installs them, with a road that has no surface anywhere.
int softNewHead(tTireHead *head)
{
    if (head->RoadEval == nullptr)
        head->RoadEval = RoadNewRoadEval(nullptr, 0, 0, "Tire");
    return head->RoadEval != nullptr ? 0 : -1;
}
void releaseHead(tTireHead *head)
{
    RoadDeleteRoadEval(head->RoadEval);
    head->RoadEval = nullptr;
}

class KVTTireKind : public TireTest {
protected:
    void TearDown() override
    {
        TireShellHooks = tTireShellHooks{};
        TireTest::TearDown();
    }
    static std::string file(const std::string &extra = "", const char *itf = "linear.itf")
    {
        return std::string("FileIdent = Velmotra-Tire-KVTTIRE 2\nITFName = ") + itf + "\n" + extra;
    }
};

TEST_F(KVTTireKind, RegistersWithItsOwnRoadContact)
{
    Model_Init();
    ASSERT_EQ(Tire_Register_KVTTire(), 0);
    const tModelDescr *d = Model_Lookup(ModelClass_Tire, "KVTTIRE");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->VersionId, 1);
    EXPECT_EQ(d->Tire.OwnRoadContact, 1);
    EXPECT_EQ(d->Tire.DeclQuants, nullptr);
    EXPECT_EQ(d->Tire.ParamsChanged, nullptr); // created anew at every start
    EXPECT_EQ(Tire_Register_KVTTire(), -4);
    Model_Cleanup();
}

TEST_F(KVTTireKind, RefusesAWrongFileIdentOrTireFile)
{
    struct Case {
        std::string text, message;
    } cases[] = {
        {"FileIdent = Something else\nITFName = linear.itf\n",
         "Tire 2: Wrong syntax in tire kind information (FileIdent=Something else)"},
        {"FileIdent = Velmotra-Tire-MF61 1\nITFName = linear.itf\n",
         "Tire 2: Wrong Kind (got 'Velmotra-Tire-MF61 1', expected 'KVTTIRE 2')"},
        {"FileIdent = Velmotra-Tire-KVTTIRE 3\nITFName = linear.itf\n",
         "Tire 2 'KVTTIRE': Wrong version (got 3, expected 2)"},
        {"FileIdent = Velmotra-Tire-KVTTIRE 2\n", "No entry 'ITFName'"},
        {"FileIdent = Velmotra-Tire-KVTTIRE 2\nITFName = missing.itf\n",
         "KVTTire: Could not read tyre measurement " + kvtDir() + "/missing.itf) (101)"},
    };
    for (const Case &c : cases) {
        log.clear();
        Params p(c.text);
        Instance t(Tire_KVT_New(p, kvtDir().c_str(), 2, 1, 0), Tire_KVT_Delete);
        EXPECT_FALSE(t) << c.text;
        EXPECT_TRUE(log.has(c.message)) << testing::PrintToString(log.problems());
    }
    EXPECT_EQ(nTireMeasMax, 0);
    for (const char *ident : {"Velmotra-Tire-KVTTIRE", "Velmotra-Tire-KVTTIRE 0"}) {
        Params p(std::string("FileIdent = ") + ident + "\nITFName = linear.itf\n");
        Instance t(Tire_KVT_New(p, kvtDir().c_str(), 0, 1, 0), Tire_KVT_Delete);
        EXPECT_TRUE(t) << ident << testing::PrintToString(log.problems());
    }
}

TEST_F(KVTTireKind, FourWheelsShareOneTireFileAndTakeTheirHeaderFromIt)
{
    std::vector<std::unique_ptr<Instance>> wheels;
    for (int n = 0; n < 4; n++) {
        Params p(file(n == 3 ? "FLoadMax = 7000\n" : ""));
        wheels.push_back(
            std::make_unique<Instance>(Tire_KVT_New(p, kvtDir().c_str(), n, n % 2 ? -1 : 1, 0), Tire_KVT_Delete));
        ASSERT_TRUE(*wheels.back()) << testing::PrintToString(log.problems());
    }
    ASSERT_EQ(nTireMeasMax, 1);
    EXPECT_EQ(TireMeasPool[0].nUse, 4);
    const tTireHead *h = wheels[0]->head();
    EXPECT_EQ(h->KinRollRadius, 0.29);
    EXPECT_EQ(h->Radial_Stiffness, 200000);
    EXPECT_EQ(h->Radial_Damping, 1000);
    EXPECT_EQ(h->NomRadius, 0.3);
    EXPECT_NEAR(h->RimRadius, 0.1905, 1e-12);
    EXPECT_EQ(h->NomWidth, 0.205);
    EXPECT_EQ(h->FLoadMax, 9000);
    EXPECT_EQ(h->Side, 1);
    EXPECT_EQ(wheels[1]->head()->Side, -1);
    EXPECT_EQ(wheels[3]->head()->FLoadMax, 7000); // the parameter file's header keys win
    wheels.clear();
    EXPECT_EQ(nTireMeasMax, 0);
}

TEST_F(KVTTireKind, SizesGivenInTheUnitsOfTheTireNameAreRepaired)
{
    Params p(file("", "sizes.itf"));
    Instance t(Tire_KVT_New(p, kvtDir().c_str(), 0, 1, 0), Tire_KVT_Delete);
    ASSERT_TRUE(t) << testing::PrintToString(log.problems());
    EXPECT_NEAR(t.head()->NomWidth, 0.205, 1e-12);
    tITTire *lib = TireCreate((kvtDir() + "/sizes.itf").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(lib, nullptr);
    tITTireParams q;
    Tire_KVT_GetParams_VQ(lib, &q);
    TireDelete(lib);
    EXPECT_NEAR(q.NOMWIDTH, 0.205, 1e-12);
    EXPECT_NEAR(q.RIMWIDTH, 6 * 0.0254, 1e-12);
    EXPECT_NEAR(q.ASPRATIO, 0.6, 1e-12);
    EXPECT_EQ(q.SlipRange[ITChar_Fy][0], -0.15); // measured within +-0.1
    EXPECT_EQ(q.SlipRange[ITChar_Fy][1], 0.15);
    EXPECT_EQ(q.SlipRange[ITChar_Fx][1], 0.3);
    EXPECT_EQ(q.LoadRange[ITChar_Mx][1], 0);
}

// An upright wheel on flat ground at height h, wheel carrier axes = global axes.
tTireIF wheelAt(double h, double vx, double rotv, int mode = TireCalcSim)
{
    tTireIF IF;
    std::memset(&IF, 0, sizeof IF);
    IF.WC_t_0[2] = h;
    IF.WC_v_C[0] = vx;
    IF.Rim_rotv = rotv;
    IF.C_Tr[0][0] = IF.C_Tr[1][1] = IF.C_Tr[2][2] = 1;
    IF.CalcMode = mode;
    return IF;
}

// The library's warnings and messages reach the session log as information lines, naming the tire
// file while it is read; what makes a tire silently wrong on the car is warned of, once a file: a
// friction table that cuts the fit's lateral force (noisy rig data), a file on both sides that no
// wheel mirrors.
TEST_F(KVTTireKind, TheLibrarysWordsReachTheLogAndWhatMisleadsIsWarnedOfOnce)
{
    const std::string noisy = kvttest::writeFile(VQ_TEST_BINARY_DIR, "kind_noisy.itf", kvttest::rigTire(0.05));
    std::vector<std::unique_ptr<Instance>> wheels;
    for (int n = 0; n < 4; n++) {
        Params p(file("", noisy.c_str()));
        wheels.push_back(
            std::make_unique<Instance>(Tire_KVT_New(p, kvtDir().c_str(), n, n % 2 ? -1 : 1, 0), Tire_KVT_Delete));
        ASSERT_TRUE(*wheels.back()) << testing::PrintToString(log.problems());
    }
    EXPECT_TRUE(log.has("KVTTire: No camber +/-1 deg. measurements for calculation of camber stiffness found (0). "
                        "(tire file '" +
                            noisy + "')",
                        LogKind_Info))
        << log.infoText();
    std::vector<std::string> problems;
    for (const std::string &l : log.problems())
        if (l.find("KVT") != std::string::npos)
            problems.push_back(l);
    ASSERT_EQ(problems.size(), 2u) << testing::PrintToString(log.problems());
    EXPECT_EQ(problems[0].rfind("W1 Tire 0 KVTTIRE: tire file '" + noisy +
                                    "': the lateral friction limit lies well below the fitted lateral force at ",
                                0),
              0u)
        << problems[0];
    EXPECT_EQ(problems[1], "W1 Tire 1 KVTTIRE: tire file '" + noisy +
                               "' serves the left and the right wheels as it stands: the kind mirrors no data and "
                               "reads no 'Side', so a tire that is not symmetric wants a file of its own for the "
                               "other side");
    wheels.clear();

    // One side only, clean data: nothing to warn of. A wheel beyond the data's loads is told in
    // information lines, the message and its details.
    log.clear();
    SimCore.StartNo++;
    Params left(file()), alsoLeft(file());
    Instance a(Tire_KVT_New(left, kvtDir().c_str(), 0, 1, 0), Tire_KVT_Delete);
    Instance b(Tire_KVT_New(alsoLeft, kvtDir().c_str(), 2, 1, 0), Tire_KVT_Delete);
    ASSERT_TRUE(a && b);
    tTireIF IF = wheelAt(0.25, 10, 10.5 / 0.29); // 10 kN on a tire measured up to 9 kN
    ASSERT_EQ(Tire_KVT_Calc(a.p, &IF, 0.001), 0);
    for (const std::string &l : log.problems())
        EXPECT_EQ(l.find("KVT"), std::string::npos) << l;
    EXPECT_TRUE(log.has("KVTTire: Out of range of tyre 0 in characteristics of longitudinal force:", LogKind_Info));
    EXPECT_TRUE(log.has("KVTTire:   -> maximal value of wheel load exceeded.", LogKind_Info)) << log.infoText();
    EXPECT_TRUE(log.has("KVTTire:   wheel load = 9000.00 N", LogKind_Info)) << log.infoText();
    // The library's own information lines (its banner, its fitting steps) are not told.
    Params fitted(file("", "synthetic.itf"));
    Instance c(Tire_KVT_New(fitted, kvtDir().c_str(), 4, 1, 0), Tire_KVT_Delete);
    ASSERT_TRUE(c);
    EXPECT_FALSE(log.has("KVTTire version")) << log.infoText();
    EXPECT_FALSE(log.has("Fitting process finished")) << log.infoText();
}

TEST_F(KVTTireKind, StepMapsTheLibraryTireOntoTheShellsRecord)
{
    Params p(file());
    Instance t(Tire_KVT_New(p, kvtDir().c_str(), 0, 1, 0), Tire_KVT_Delete);
    ASSERT_TRUE(t) << testing::PrintToString(log.problems());
    tTireIF IF = wheelAt(0.29, 10, 10.5 / 0.29);
    for (int i = 0; i < 3000; i++)
        ASSERT_EQ(Tire_KVT_Calc(t.p, &IF, 0.001), 0);
    // Fz = cz (R0 - h) = 2000 N; Fx = 10 Fz kappa at kappa 0.05.
    EXPECT_NEAR(IF.Frc_W[2], 2000, 1e-6);
    EXPECT_NEAR(IF.Frc_W[0], 1000, 0.05);
    EXPECT_NEAR(IF.FrcC[0], 1000, 0.05);
    EXPECT_NEAR(IF.TrqC[1], -0.29 * IF.FrcC[0] - 2000 * 0.01 * 0.29, 1e-6);
    EXPECT_NEAR(IF.Slp, 0.05, 1e-12);
    EXPECT_EQ(IF.onRoad, 1);
    EXPECT_EQ(IF.muRoad, 1);
    EXPECT_EQ(IF.rLoaded, 0.29);
    EXPECT_NEAR(IF.vBelt, 10.5, 1e-12);
    EXPECT_EQ(IF.rBelt_eff, 0.29);
    EXPECT_EQ(IF.CP_0[2], -0.29);
    EXPECT_EQ(IF.Z_W_0[2], 1);
    EXPECT_EQ(IF.W_Tr[0][0], 1);
    EXPECT_EQ(IF.W_Tr[2][2], 1);
    EXPECT_NEAR(IF.P_v0_W[0], 10, 1e-12);

    // A twin tire 0.3 m outwards: the torque about the carrier's reference point adds the lever.
    tTireIF twin = IF;
    twin.TwinOffset_C[1] = 0.3;
    ASSERT_EQ(Tire_KVT_Calc(t.p, &twin, 0.001), 0);
    EXPECT_NEAR(twin.TrqC[0], IF.TrqC[0] + 0.3 * twin.FrcC[2], 1e-6);
    EXPECT_NEAR(twin.TrqC[2], IF.TrqC[2] - 0.3 * twin.FrcC[0], 1e-3);
}

// The model check's steady state: the wheel's height found for the requested load, the forces of
// that state without the lags of a time step.
TEST_F(KVTTireKind, SteadyStateMeetsTheRequestedLoad)
{
    Params p(file());
    Instance t(Tire_KVT_New(p, kvtDir().c_str(), 0, 1, 0), Tire_KVT_Delete);
    ASSERT_TRUE(t);
    const double alpha = 0.03, kappa = 0.02;
    for (double fz : {500.0, 3200.0, 8000.0}) {
        tTireIF IF = driving(10, alpha, 0, fz, TireCalcSteadyState);
        IF.vBelt = 10 * (1 + kappa);
        ASSERT_EQ(Tire_KVT_Calc(t.p, &IF, 0.001), 0);
        // Upright: the radial force cz (R0 - rLoaded) is the vertical one, within 0.1 N of the request.
        EXPECT_NEAR(200000 * (0.3 - IF.rLoaded), fz, 0.1);
        EXPECT_EQ(IF.Frc_W[2], fz); // the request stays
        EXPECT_NEAR(IF.Slp, kappa, 1e-9);
        // Combined slip: Fx (1 - w (1 - |cos phi|)), Fy (1 - w (1 - |sin phi|)), w = |(sin alpha, cos alpha kappa)|.
        const double s = std::sin(alpha), x = std::cos(alpha) * kappa, w = std::hypot(s, x);
        EXPECT_NEAR(IF.Frc_W[0], 10 * fz * kappa * (1 - w * (1 - x / w)), 0.05);
        EXPECT_NEAR(IF.Frc_W[1], -8 * fz * alpha * (1 - w * (1 - s / w)), 0.05);
    }
    tTireIF IF = driving(10, 0, 0, 3000, TireCalcSteadyState);
    IF.InclinAngle = 0.02;
    IF.vBelt = 10;
    ASSERT_EQ(Tire_KVT_Calc(t.p, &IF, 0.001), 0);
    EXPECT_NEAR(IF.InclinAngle, 0.02, 1e-12);
}

TEST_F(KVTTireKind, LeavingTheRoadInTheSimulationEndsTheStep)
{
    TireShellHooks.SoftNewHead = softNewHead;
    TireShellHooks.ReleaseHead = releaseHead;
    Params p(file());
    Instance t(Tire_KVT_New(p, kvtDir().c_str(), 1, -1, 0), Tire_KVT_Delete);
    ASSERT_TRUE(t) << testing::PrintToString(log.problems());
    ASSERT_NE(t.head()->RoadEval, nullptr);
    tTireIF IF = wheelAt(0.29, 10, 10 / 0.29, TireCalcPrepWhlRoad);
    IF.WC_t_0[0] = 12.34;
    IF.WC_t_0[1] = -5.5;
    EXPECT_EQ(Tire_KVT_Calc(t.p, &IF, 0.001), 0); // off the road before the simulation: no message
    EXPECT_EQ(IF.onRoad, 0);
    EXPECT_FALSE(log.has("leaves road"));
    IF.CalcMode = TireCalcSim;
    EXPECT_EQ(Tire_KVT_Calc(t.p, &IF, 0.001), -1);
    EXPECT_TRUE(log.has("Vehicle leaves road at x=12, y=-5.5 (SP Sim/7)")) << testing::PrintToString(log.problems());
}

// A grid tire file of Fx and of Fy, Mz and Mx over two or three inputs, in dir; its name.
std::string writeGridTire(const std::string &dir, int ndim)
{
    const std::string name = "kvt_grid" + std::to_string(ndim) + ".itf";
    FILE *fp = std::fopen((dir + "/" + name).c_str(), "w");
    std::fprintf(fp, "**MODELPARAMETERS\nOVALLDIA                                          0.627\n"
                     "KROLRAD                                           0.3\nITVS                                      "
                     "        200000\n");
    const int n[3] = {ndim == 3 ? 6 : 11, ndim == 3 ? 21 : 41, ndim == 3 ? 5 : 1};
    for (int b = 0; b < 2; b++) {
        std::fprintf(fp, "\n**MODELDEFINITION\n\nMODELREF  KVT-TIRE                                4.3       KVT\n%s",
                     b == 0 ? "FXC       Longitudinal Force            N\n"
                            : "FYC       Lateral Force                 N\nMZC       Aligning Torque               N\n"
                              "MXC       Camber Torque                 N\n");
        const double slip = b == 0 ? 1.0 : 0.5;
        std::fprintf(fp, "\n**MODELCOEFFICIENTS\n\niaddparam  = 0\nrho   =  0.000e+00\nndim  = %d\nn_val =", ndim);
        for (int k = 0; k < ndim; k++)
            std::fprintf(fp, "   %d", n[k]);
        std::fprintf(fp, "\n\nx_val_min    [1 ... ndim] = 0 %e%s\nx_val_max    [1 ... ndim] = 10000 %e%s\n\n", -slip,
                     ndim == 3 ? " -0.2" : "", slip, ndim == 3 ? " 0.2" : "");
        for (int grid = 0; grid < (b == 0 ? 1 : 3); grid++) {
            std::fprintf(fp, "f_values\n\n");
            for (int i = 0; i < n[0]; i++)
                for (int j = 0; j < n[1]; j++)
                    for (int k = 0; k < n[2]; k++) {
                        const double fz = 10000.0 * i / (n[0] - 1), s = -slip + 2 * slip * j / (n[1] - 1);
                        const double c = ndim == 3 ? -0.2 + 0.1 * k : 0;
                        const double scale = grid == 0 ? -fz : grid == 1 ? 0.03 * fz : 0.01 * fz;
                        std::fprintf(fp, "%e\n", scale * std::sin(1.5 * std::atan(10 * s)) * (1 + (grid + 1) * c));
                    }
            std::fprintf(fp, "\n");
        }
    }
    std::fprintf(fp, "**END\n");
    std::fclose(fp);
    return name;
}

// Every output bit of many steps over wandering heights (now and then off the ground), speeds,
// slips, spin, camber and steering, on the grid tires (one without, two with a camber torque),
// the measured one and the linear one: hashed
// and compared with the hash recorded when the speed work began, so that shortening or caching a
// calculation cannot change a result unnoticed.
TEST_F(KVTTireKind, OutputsOfVariedStepsKeepEveryBit)
{
    struct Case {
        std::string dir, itf;
        uint64_t hash;
    };
    const std::string scratch = VQ_TEST_BINARY_DIR;
    const Case cases[] = {{kvtDir(), "compact_205_60R15.itf", 0xa514d790371ee628},
                          {kvtDir(), "synthetic.itf", 0xfa08f3b13a46bb6d},
                          {kvtDir(), "linear.itf", 0x675b6f5976b14a2a},
                          {scratch, writeGridTire(scratch, 2), 0x5a44a03eca4b0da2},
                          {scratch, writeGridTire(scratch, 3), 0xf23926192a233858}};
    for (const Case &c : cases) {
        Params p(file("", c.itf.c_str()));
        Instance t(Tire_KVT_New(p, c.dir.c_str(), 0, 1, 0), Tire_KVT_Delete);
        ASSERT_TRUE(t) << c.itf << testing::PrintToString(log.problems());
        BitHash mix;
        tTireIF IF;
        std::memset(&IF, 0, sizeof IF);
        int failed = 0;
        for (int i = 0; i < 3000; i++) {
            const double g = 0.04 * std::sin(0.003 * i), d = 0.1 * std::sin(0.0021 * i);
            const double cg = std::cos(g), sg = std::sin(g), cd = std::cos(d), sd = std::sin(d);
            // Steering about z, then camber about x.
            const double R[3][3] = {{cd, -sd * cg, sd * sg}, {sd, cd * cg, -cd * sg}, {0, sg, cg}};
            std::memcpy(IF.C_Tr, R, sizeof R);
            IF.WC_t_0[0] = 0.01 * i;
            IF.WC_t_0[2] = 0.29 + 0.012 * std::sin(0.011 * i) + (i % 500 > 490 ? 0.05 : 0);
            const double v = 16 + 14 * std::sin(0.0017 * i);
            IF.WC_v_C[0] = v;
            IF.WC_v_C[1] = 2.5 * std::sin(0.007 * i);
            IF.WC_v_C[2] = 0.2 * std::cos(0.013 * i);
            IF.WC_omega_C[2] = 0.4 * std::sin(0.005 * i);
            IF.Rim_rotv = v * (1 + 0.12 * std::sin(0.009 * i + 1)) / 0.3;
            IF.CalcMode = i == 0 ? TireCalcInit : TireCalcSim;
            const int rc = Tire_KVT_Calc(t.p, &IF, 0.001);
            failed += rc != 0;
            mix(&rc, sizeof rc);
            mix(IF.Frc_W, sizeof IF.Frc_W);
            mix(IF.Trq_W, sizeof IF.Trq_W);
            for (double x : {IF.Slp, IF.Alpha, IF.TurnSlp, IF.rBelt_eff, IF.vBelt, IF.rLoaded, IF.InclinAngle,
                             IF.muRoad, IF.dFx_drotv})
                mix(&x, sizeof x);
            mix(&IF.onRoad, sizeof IF.onRoad);
            mix(IF.FrcC, sizeof IF.FrcC);
            mix(IF.TrqC, sizeof IF.TrqC);
            mix(IF.CP_t_0, sizeof IF.CP_t_0);
            mix(IF.CP_0, sizeof IF.CP_0);
            mix(IF.Z_W_0, sizeof IF.Z_W_0);
            mix(IF.W_Tr, sizeof IF.W_Tr);
            mix(IF.P_v0_W, sizeof IF.P_v0_W);
        }
        EXPECT_LT(failed, 300) << c.itf;
        char text[32];
        std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(mix.value));
        EXPECT_EQ(mix.value, c.hash) << c.itf << " " << text << ", failed steps " << failed;
    }
}

} // namespace

// On the suspension-parameter rig the wheel stands on its level plate, whatever the road.
TEST_F(KVTTireKind, OnTheRigsPlatesTheRoadPlaysNoPart)
{
    TireShellHooks.SoftNewHead = softNewHead;
    TireShellHooks.ReleaseHead = releaseHead;
    TireShellHooks.OnRigPlates = [] { return 1; };
    Params p(file());
    Instance t(Tire_KVT_New(p, kvtDir().c_str(), 1, -1, 0), Tire_KVT_Delete);
    ASSERT_TRUE(t) << testing::PrintToString(log.problems());
    tTireIF IF = wheelAt(0.29, 10, 10 / 0.29, TireCalcSim);
    IF.WC_t_0[0] = 12.34;
    IF.WC_t_0[1] = -5.5;
    EXPECT_EQ(Tire_KVT_Calc(t.p, &IF, 0.001), 0);
    EXPECT_EQ(IF.onRoad, 1);
    EXPECT_NEAR(IF.CP_t_0[2], 0, 1e-9);
    EXPECT_GT(IF.Frc_W[2], 0);
    EXPECT_FALSE(log.has("leaves road"));
}
