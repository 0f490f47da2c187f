// The tire kinds TNO_MF61 and TNO_MF62 on a stand-in for the outside TNO library (fake/FakeTNO.cpp),
// loaded through the fake platform calls: creation with its jobs, switch word and vertical data,
// the shared library and its count, the refusals, the array sizing, the per-cycle calculation in
// each mode, the road and message callbacks, the parameter-change check and the registration.
#include "FakePlatform.h"
#include "LogCapture.h"
#include "TireTNOMF61.h"
#include "VqTestScratch.h"
#include "road/RoadTestNet.h"

#include "DataDict.h"
#include "InfoUtils.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <utime.h>

namespace fs = std::filesystem;

namespace {

void *fakeLib()
{
    static void *h = VQ_LoadLibrary(VQ_FAKE_TNO);
    return h;
}

template <class T> T *sym(const char *name)
{
    return static_cast<T *>(VQ_GetSymbol(fakeLib(), name));
}

const char *kTir = "[MDI_HEADER]\nFILE_TYPE = 'tir'\nFILE_VERSION = 3.0\nFILE_FORMAT = 'ASCII'\n"
                   "[MODEL]\nPROPERTY_FILE_FORMAT = 'MF-SWIFT'\n"
                   "[DIMENSION]\nUNLOADED_RADIUS = 0.3\nWIDTH = 0.2\nRIM_RADIUS = 0.19\n"
                   "[VERTICAL]\nFNOMIN = 4000\nVERTICAL_STIFFNESS = 200000\nVERTICAL_DAMPING = 500\nQ_RE0 = 1\n"
                   "Q_FZ2 = 0\n"
                   "[INERTIA]\nBELT_MASS = 7\nBELT_IXX = 0.34\nBELT_IYY = 0.6\n";

struct Infos {
    explicit Infos(const std::string &text)
    {
        inf = InfoNew();
        const std::string all = "#INFOFILE1.1 - Do not remove this line!\n" + text;
        InfoReadMem(nullptr, inf, all.c_str(), all.size());
    }
    ~Infos() { InfoDelete(inf); }
    tInfos *inf;
};

class TNOTire : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(fakeLib(), nullptr);
        dir = vqtest::ScratchDir();
        fs::create_directories(dir / "c" / "kvt" / "lib64");
        fake = std::make_unique<fakeplatform::Scope>(dir);
        fakeplatform::state().env["PATH"] = "C:\\WINDOWS";
        fakeplatform::state().libraries["tno_delfttyre.dll"] = fakeLib();
        fakeplatform::state().realLibraries.push_back(fakeLib());
        std::ofstream(fakeplatform::hostPath("C:/kvt/lib64/tno_delfttyre.dll"), std::ios::binary)
            << "MZ....DELFT-TYRE MF-Tyre/MF-Swift 6.2\n";
        std::ofstream(dir / "t.tir") << kTir;
        product = "C:/kvt";
        SimCore.ProductDir = product.data();
        SimCore.AppDir = nullptr;
        SimCore.Time = 1.5;
        std::memset(sym<int>("fake_tno_jobs"), 0, 100 * sizeof(int));
        std::memset(sym<int>("fake_tno_ierr"), 0, 100 * sizeof(int));
        *sym<int>("fake_tno_calls") = 0;
        *sym<int>("fake_tno_fz_n") = 0;
        const int counts[6] = {3, 2, 40, 2, 2, 5};
        std::memcpy(sym<int>("fake_tno_counts"), counts, sizeof counts);
        std::memcpy(sym<int>("fake_tno_counts11"), counts, sizeof counts);
        Tire_TNO_MF61_SPMMActive = nullptr;
    }
    void TearDown() override
    {
        EXPECT_EQ(CountDll, 0);
        EXPECT_EQ(TNOLib, nullptr);
        CountDll = 0;
        TNOLib = nullptr;
        TNO_TYREMAIN = nullptr;
        LogGenMsg = 0;
        Tire_TNO_MF61_SPMMActive = nullptr;
        SimCore.SimParam = nullptr;
        SimCore.ProductDir = nullptr;
    }
    tTNO_MF61 *create(const std::string &extra = "", int tireNo = 0, const char *kind = "TNO_MF61 1", int twin = 0)
    {
        Infos p(std::string("FileIdent = Velmotra-Tire-") + kind + "\nAdamsPropertyFile = t.tir\n" + extra);
        return static_cast<tTNO_MF61 *>(Tire_TNO_MF61_New(p.inf, dir.c_str(), tireNo, tireNo % 2 ? -1 : 1, twin));
    }
    int jobs(int j) { return sym<int>("fake_tno_jobs")[j]; }
    int calls() { return *sym<int>("fake_tno_calls"); }
    // A wheel standing upright at the origin, its centre 0.28 m high.
    static tTireIF wheel(int mode)
    {
        tTireIF IF{};
        for (int k = 0; k < 3; k++)
            IF.C_Tr[k][k] = 1;
        IF.WC_t_0[2] = 0.28;
        IF.CalcMode = mode;
        return IF;
    }
    fs::path dir;
    std::unique_ptr<fakeplatform::Scope> fake;
    std::string product;
    vqtest::LogCapture log;
};

TEST_F(TNOTire, CreationCallsJobsOneTwoElevenAndSharesTheLibrary)
{
    tTNO_MF61 *a = create();
    ASSERT_NE(a, nullptr);
    const int *order = sym<int>("fake_tno_order");
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(order[2], 11);
    EXPECT_EQ(calls(), 3);
    EXPECT_EQ(fakeplatform::state().loads.size(), 1u);
    EXPECT_EQ(CountDll, 1);
    // The property-file path goes to the library with its length and a buffer one longer.
    const std::string path = (dir / "t.tir").string();
    EXPECT_EQ(std::string(sym<char>("fake_tno_file")), path);
    EXPECT_EQ(*sym<int64_t>("fake_tno_file_size"), int64_t(path.size() + 1));
    EXPECT_EQ(a->chrdst_size, 1);
    EXPECT_EQ(a->chrdst[0], '\0');
    // The library's model text is terminated in its last character.
    EXPECT_EQ(std::strlen(a->tyrmod), 255u);
    EXPECT_EQ(a->jobflg, 11);
    EXPECT_EQ(a->iswtch, 1114);
    EXPECT_EQ(a->OSRate, 1);
    EXPECT_EQ(a->RigidRing, 0);
    // Vertical data: Q_FZ1 from the stiffness, the header from the written keys.
    EXPECT_DOUBLE_EQ(a->Q_FZ1, 15);
    EXPECT_DOUBLE_EQ(a->FreeRadius, 0.3);
    EXPECT_DOUBLE_EQ(a->FNominPress, 4000);
    EXPECT_DOUBLE_EQ(a->Head.Radial_Stiffness, 200000);
    EXPECT_DOUBLE_EQ(a->Head.NomRadius, 0.3);
    EXPECT_DOUBLE_EQ(a->Head.KinRollRadius, 0.294);
    EXPECT_EQ(a->Head.TireNo, 0);

    // A second tire of the other name shares the library and the count.
    tTNO_MF61 *b = create("", 1, "TNO_MF62 1");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->iswtch, 2114);
    EXPECT_EQ(fakeplatform::state().loads.size(), 1u);
    EXPECT_EQ(CountDll, 2);
    Tire_TNO_MF61_Delete(a);
    EXPECT_EQ(jobs(99), 1);
    EXPECT_TRUE(fakeplatform::state().unloaded.empty());
    Tire_TNO_MF61_Delete(b);
    EXPECT_EQ(jobs(99), 2);
    EXPECT_EQ(fakeplatform::state().unloaded.size(), 1u);
    EXPECT_EQ(TNOLib, nullptr);
    // A later creation loads it again.
    tTNO_MF61 *c = create();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(fakeplatform::state().loads.size(), 2u);
    Tire_TNO_MF61_Delete(c);
}

TEST_F(TNOTire, SwitchWordOptionsAndSubSteps)
{
    struct Case {
        const char *keys;
        int tireNo, iswtch, osRate, rigidRing;
    } cases[] = {
        {"ISWTCH = 2134\n", 0, 2134, 5, 1},
        {"ISWTCH = 0\n", 1, 2114, 1, 0}, // 0 counts as absent
        {"tyre_side = right\nTyreSide = left\n", 0, 2114, 1, 0},
        {"TyreSide = mirror\ncontact_method = 3D\nslip_forces = long_only\n", 0, 4511, 1, 0},
        {"dynamics = non_linear\nOSRate = 4\n", 0, 1124, 3, 0},
        {"dynamics = non_linear\nOSRate = 5\n", 0, 1124, 5, 0},
        {"dynamics = non_linear\nOSRate = 0\n", 0, 1124, 3, 0},
        {"Dynamics = rigid_ring\nOSRate = 4\n", 0, 1134, 5, 1},
        {"dynamics = rr_initial_static\nOSRate = 8\n", 0, 1144, 8, 1},
        {"dynamics = linear\nOSRate = 0\n", 0, 1114, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        tTNO_MF61 *t = create(c.keys, c.tireNo);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->iswtch, c.iswtch);
        EXPECT_EQ(*sym<int>("fake_tno_switch"), c.iswtch);
        EXPECT_EQ(t->OSRate, c.osRate);
        EXPECT_EQ(t->RigidRing, c.rigidRing);
        Tire_TNO_MF61_Delete(t);
    }
    // A rigid ring leaves the wheel body without the belt.
    Infos p("FileIdent = Velmotra-Tire-TNO_MF61 1\nAdamsPropertyFile = t.tir\ndynamics = rigid_ring\n"
            "Wheel.mass = 20\nWheel.I = 1 2\n");
    auto *t = static_cast<tTNO_MF61 *>(Tire_TNO_MF61_New(p.inf, dir.c_str(), 0, 1, 0));
    ASSERT_NE(t, nullptr);
    EXPECT_DOUBLE_EQ(iGetDblOpt(p.inf, "Wheel.mass", 0), 13);
    EXPECT_STREQ(iGetStrOpt(p.inf, "Wheel.I", ""), "-0.3400 -0.6000 -0.3400");
    Tire_TNO_MF61_Delete(t);
}

TEST_F(TNOTire, InflationPressureCorrection)
{
    tTNO_MF61 *t = create("OperCond.INFLPRES = 220000\nOperCond.NOMPRES = 200000\nVertical.PFZ1 = 0.5\n");
    ASSERT_NE(t, nullptr);
    EXPECT_DOUBLE_EQ(t->VertStiffness, 210000);
    EXPECT_DOUBLE_EQ(t->FNominPress, 4200);
    EXPECT_DOUBLE_EQ(t->Q_FZ1, 15); // from the stiffness before the correction
    Tire_TNO_MF61_Delete(t);
    t = create("OperCond.INFLPRES = 220000\nVertical.PFZ1 = 0.5\n");
    ASSERT_NE(t, nullptr);
    EXPECT_DOUBLE_EQ(t->VertStiffness, 200000);
    EXPECT_DOUBLE_EQ(t->FNominPress, 4000);
    Tire_TNO_MF61_Delete(t);
}

TEST_F(TNOTire, FailedCreationsLeaveTheCountAsItWas)
{
    struct Case {
        const char *keys, *kind, *message;
        int failJob, endJobs;
    } cases[] = {
        {"", "TASS_MF 1", "Tire 0: Wrong Kind (got 'TASS_MF', expected 'TNO_MF61 1' or 'TNO_MF62 1')", -1, 0},
        {"", "TNO_MF62 2", "Tire 0 'TNO_MF62': Wrong version (got 2, expected 1)", -1, 0},
        {"", "TNO_MF61 1", "TNO MF-Tyre/MF-Swift: Tire 0 returns error", 1, 0},
        {"", "TNO_MF61 1", "TNO MF-Tyre/MF-Swift: Tire 0 returns error", 2, 1},
        {"", "TNO_MF61 1", "TNO MF-Tyre/MF-Swift: Tire 0 returns error", 11, 1},
        {"tyre_side = Left\n", "TNO_MF61 1", "TNO MF-Tyre/MF-Swifte: tyre_side = Left is not valid", -1, 1},
        {"dynamics = fast\n", "TNO_MF61 1", "TNO MF-Tyre/MF-Swifte: dynamics = fast is not valid", -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        log.lines().clear();
        std::memset(sym<int>("fake_tno_jobs"), 0, 100 * sizeof(int));
        std::memset(sym<int>("fake_tno_ierr"), 0, 100 * sizeof(int));
        if (c.failJob >= 0)
            sym<int>("fake_tno_ierr")[c.failJob] = 2;
        // With one tire alive the library stays; without, it is unloaded again.
        for (int alive : {0, 1}) {
            tTNO_MF61 *other = nullptr;
            if (alive) {
                sym<int>("fake_tno_ierr")[c.failJob >= 0 ? c.failJob : 0] = 0;
                other = create();
                ASSERT_NE(other, nullptr);
                if (c.failJob >= 0)
                    sym<int>("fake_tno_ierr")[c.failJob] = 2;
            }
            const int before = CountDll, ends = jobs(99);
            EXPECT_EQ(create(c.keys, 0, c.kind), nullptr);
            EXPECT_TRUE(log.has(c.message));
            EXPECT_EQ(CountDll, before);
            EXPECT_EQ(jobs(99) - ends, c.endJobs);
            EXPECT_EQ(TNOLib != nullptr, alive == 1);
            if (other != nullptr) {
                sym<int>("fake_tno_ierr")[99] = 0;
                Tire_TNO_MF61_Delete(other);
            }
        }
    }
    // A library without the entry is unloaded again.
    fakeplatform::state().realLibraries.clear();
    EXPECT_EQ(create(), nullptr);
    EXPECT_TRUE(log.has("TNO_TYREMAIN() function not found"));
    EXPECT_EQ(fakeplatform::state().unloaded.back(), fakeLib());
    // A library that does not load: the loader's message, nothing counted.
    fakeplatform::state().libraries.clear();
    EXPECT_EQ(create(), nullptr);
    EXPECT_TRUE(log.has("Could not load TNO MF-Tyre/MF-Swift library 'tno_delfttyre.dll'"));
}

TEST_F(TNOTire, AnErrorOfTheEndJobDoesNotStopDeletion)
{
    tTNO_MF61 *t = create();
    ASSERT_NE(t, nullptr);
    sym<int>("fake_tno_ierr")[99] = 2;
    Tire_TNO_MF61_Delete(t);
    EXPECT_TRUE(log.has("TNO MF-Tyre/MF-Swift: Tire 0 returns error"));
    EXPECT_EQ(TNOLib, nullptr);
}

TEST_F(TNOTire, ResizingKeepsLeadingElementsAndClearsTheStates)
{
    tTNO_MF61 *t = create();
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 3; i++)
        t->typarr[i] = i + 1;
    t->deqvar[1] = t->deqini[1] = t->deqder[1] = 7;
    t->iwrkar[1] = 9;
    t->ropar[4] = 5;
    Tire_TNO_MF61_Realloc(t);
    EXPECT_EQ(t->typarr[2], 3);
    EXPECT_EQ(t->deqvar[1], 0);
    EXPECT_EQ(t->deqini[1], 0);
    EXPECT_EQ(t->deqder[1], 0);
    EXPECT_EQ(t->iwrkar[1], 9);
    EXPECT_EQ(t->ropar[4], 5);
    t->ntypar = 5; // grows: old ones in front, the added ones zero
    Tire_TNO_MF61_Realloc(t);
    EXPECT_EQ(t->typarr[2], 3);
    EXPECT_EQ(t->typarr[4], 0);
    t->ntypar = 1;
    t->niwork = 0;
    Tire_TNO_MF61_Realloc(t);
    EXPECT_EQ(t->typarr[0], 1);
    EXPECT_EQ(t->iwrkar, nullptr);
    // Counts a broken library reports are refused, and the arrays the calculation reads stay large
    // enough whatever the library says.
    t->nvars = 10;
    t->nropar = -3;
    Tire_TNO_MF61_Realloc(t);
    EXPECT_TRUE(log.has("the library reports an array size of -3"));
    EXPECT_EQ(t->Allocated[4], 36);
    EXPECT_EQ(t->Allocated[7], 5);
    t->nvars = 40;
    t->nropar = 5;
    Tire_TNO_MF61_Realloc(t);
    Tire_TNO_MF61_Delete(t);
}

TEST_F(TNOTire, ModesWithoutALibraryCallAndTheStartUp)
{
    Tire_TNO_MF61_SPMMActive = [] { return 1; }; // level road
    tTNO_MF61 *t = create();
    ASSERT_NE(t, nullptr);
    const int created = calls();
    for (int mode : {TireCalc_Unknown, TireCalcInit, TireCalcEnd}) {
        SCOPED_TRACE(mode);
        tTireIF IF = wheel(mode), before = IF;
        EXPECT_EQ(Tire_TNO_MF61_Calc(t, &IF, 0.001), 0);
        EXPECT_EQ(std::memcmp(&IF, &before, sizeof IF), 0);
        EXPECT_EQ(calls(), created);
        EXPECT_EQ(t->ropar[2], mode);
        EXPECT_EQ(t->dis[2], 0.28);
        EXPECT_EQ(t->jobflg, 11);
    }
    // The first start-up: the start job, its states taken, then one regular call.
    tTireIF IF = wheel(TireCalcPrepOrient);
    IF.WC_v_C[0] = 10;
    EXPECT_EQ(Tire_TNO_MF61_Calc(t, &IF, 0.001), 0);
    EXPECT_EQ(calls(), created + 2);
    EXPECT_EQ(sym<int>("fake_tno_order")[created], 6);
    EXPECT_EQ(sym<int>("fake_tno_order")[created + 1], 0);
    EXPECT_EQ(t->InitStatesTaken, 1);
    // deqvar = deqini (1, 2), then advanced by dt × deqder of the start job (still 0).
    EXPECT_DOUBLE_EQ(sym<double>("fake_tno_deqvar0")[created + 1], 1);
    EXPECT_EQ(t->veltwc[0], 0);
    // Its own vertical force: zeta = (0.3 - 0.28) / 0.3, Fz = 15 zeta 4000.
    EXPECT_NEAR(IF.Frc_W[2], 15 * (0.02 / 0.3) * 4000, 1e-9);
    EXPECT_EQ(IF.Frc_W[0], 0);
    EXPECT_EQ(IF.Trq_W[2], 0);
    EXPECT_EQ(IF.onRoad, 1);
    // At or above the free radius the force is linear and not positive.
    IF = wheel(TireCalcPrepModel);
    IF.WC_t_0[2] = 0.33;
    EXPECT_EQ(Tire_TNO_MF61_Calc(t, &IF, 0.001), 0);
    EXPECT_NEAR(IF.Frc_W[2], 15 * (-0.03 / 0.3) * 4000, 1e-9);
    EXPECT_EQ(calls(), created + 3);
    Tire_TNO_MF61_Delete(t);
}

TEST_F(TNOTire, DynamicSubStepsAndOutputs)
{
    Tire_TNO_MF61_SPMMActive = [] { return 1; };
    tTNO_MF61 *t = create("OSRate = 4\n");
    ASSERT_NE(t, nullptr);
    const int created = calls();
    tTireIF IF = wheel(TireCalcPrepWhlRoad);
    IF.Rim_rotv = 10;
    IF.TwinOffset_C[1] = 0.01;
    EXPECT_EQ(Tire_TNO_MF61_Calc(t, &IF, 0.001), 0);
    EXPECT_EQ(calls(), created + 4);
    // Each sub-step advances deqvar[0] by 0.00025 s × 10 from the call before.
    const double *d = sym<double>("fake_tno_deqvar0");
    for (int k = 1; k < 4; k++)
        EXPECT_NEAR(d[created + k] - d[created + k - 1], 0.0025, 1e-12);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(sym<double>("fake_tno_dis2")[created + k], 0.28);
    EXPECT_NEAR(IF.Frc_W[2], 200000 * 0.02, 1e-6);
    EXPECT_EQ(IF.Frc_W[0], 1);
    EXPECT_EQ(IF.muRoad, 1);
    EXPECT_DOUBLE_EQ(IF.vBelt, 2.9);
    EXPECT_DOUBLE_EQ(IF.CP_0[2], -0.28);
    EXPECT_EQ(IF.FrcC[0], 100);
    EXPECT_EQ(IF.TrqC[0], 1); // the lever is at most 0.01 m: torque alone
    EXPECT_EQ(IF.W_Tr[0][0], 1);
    EXPECT_EQ(IF.W_Tr[1][1], 1);
    EXPECT_EQ(IF.W_Tr[2][2], 1);
    // Beyond 0.01 m the lever adds a × force.
    IF = wheel(TireCalcSim);
    IF.TwinOffset_C[0] = 0.1;
    IF.TwinOffset_C[1] = 0.011;
    EXPECT_EQ(Tire_TNO_MF61_Calc(t, &IF, 0.001), 0);
    const double F[3] = {100, 200, 200000 * 0.02}, a[3] = {0.1, 0.011, 0};
    EXPECT_NEAR(IF.TrqC[0], 1 + a[1] * F[2] - a[2] * F[1], 1e-9);
    EXPECT_NEAR(IF.TrqC[1], 2 + a[2] * F[0] - a[0] * F[2], 1e-9);
    EXPECT_NEAR(IF.TrqC[2], 3 + a[0] * F[1] - a[1] * F[0], 1e-9);
    // A library error ends the calculation; the interface keeps its outputs.
    sym<int>("fake_tno_ierr")[0] = 2;
    IF.Frc_W[2] = -5;
    EXPECT_EQ(Tire_TNO_MF61_Calc(t, &IF, 0.001), -1);
    EXPECT_EQ(IF.Frc_W[2], -5);
    sym<int>("fake_tno_ierr")[0] = 0;
    Tire_TNO_MF61_Delete(t);
}

TEST_F(TNOTire, RigidRingSettlesAfterThreeThousandSteps)
{
    Tire_TNO_MF61_SPMMActive = [] { return 1; };
    tTNO_MF61 *t = create("dynamics = rigid_ring\n");
    ASSERT_NE(t, nullptr);
    t->InitStatesTaken = 1;
    const double fz[4] = {100, 100, 100, 100}; // settled from the start
    std::memcpy(sym<double>("fake_tno_fz"), fz, sizeof fz);
    *sym<int>("fake_tno_fz_n") = 1;
    const int created = calls();
    tTireIF IF = wheel(TireCalcPrepModel);
    EXPECT_EQ(Tire_TNO_MF61_Calc(t, &IF, 0.001), 0);
    EXPECT_EQ(calls() - created, 3002);
    Tire_TNO_MF61_Delete(t);
}

TEST_F(TNOTire, StaticCalculationFindsTheLoad)
{
    tTNO_MF61 *t = create("ISWTCH = 2334\n");
    ASSERT_NE(t, nullptr);
    tTireIF IF{};
    IF.CalcMode = TireCalcSteadyState;
    IF.Frc_W[2] = 3000;
    IF.muRoad = 0.8;
    EXPECT_EQ(Tire_TNO_MF61_Calc(t, &IF, 0.001), 0);
    // The fake's spring of 200000 N/m meets the header's 200000: the start height already fits.
    EXPECT_NEAR(t->dis[2], 0.3 - 3000 / 200000.0, 1e-12);
    EXPECT_EQ(*sym<int>("fake_tno_switch"), 2104);
    EXPECT_EQ(t->iswtch, 2334);
    EXPECT_EQ(IF.Frc_W[2], 3000); // the caller's load stays
    EXPECT_EQ(IF.muRoad, 0.8);    // mode 8: friction of ropar[1], the caller's stays
    EXPECT_EQ(t->tramat[0], 1);
    EXPECT_EQ(t->tramat[4], 1);
    EXPECT_EQ(t->tramat[8], 1);
    // No load: the start height is the nominal radius, the aim 0.001 N.
    IF.Frc_W[2] = 0;
    EXPECT_EQ(Tire_TNO_MF61_Calc(t, &IF, 0.001), 0);
    EXPECT_EQ(IF.Frc_W[2], 0.001);
    EXPECT_DOUBLE_EQ(t->dis[2], 0.3);
    // A stiffer library than the header: iterates from the header's guess, inclined.
    *sym<double>("fake_tno_stiffness") = 250000;
    IF.Frc_W[2] = 3000;
    IF.InclinAngle = 0.1;
    const int before = calls();
    EXPECT_EQ(Tire_TNO_MF61_Calc(t, &IF, 0.001), 0);
    EXPECT_GT(calls() - before, 2);
    EXPECT_NEAR(250000 * (0.3 - t->dis[2]), 3000, 0.01 * 1.25);
    EXPECT_NEAR(t->tramat[5], std::sin(0.1), 1e-15);
    EXPECT_NEAR(t->tramat[7], -std::sin(0.1), 1e-15);
    *sym<double>("fake_tno_stiffness") = 200000;
    // An error puts the switch word back.
    sym<int>("fake_tno_ierr")[0] = 2;
    EXPECT_EQ(Tire_TNO_MF61_Calc(t, &IF, 0.001), -1);
    EXPECT_EQ(t->iswtch, 2334);
    sym<int>("fake_tno_ierr")[0] = 0;
    Tire_TNO_MF61_Delete(t);
}

struct RoadAnswer {
    int nropar = -1, out13 = -1, out17 = -1, err = 0;
    double height = 0, slope[2] = {7, 7}, out16[3] = {7, 7, 7}, mu[5] = {7, 7, 7, 7, 7};
};

RoadAnswer askRoad(int job, double ropar[5], double height = 0)
{
    RoadAnswer a;
    a.height = height;
    const double pos[3] = {1, 2, 99};
    RoadEval_TNO_MF61_Wrap(nullptr, pos, nullptr, &job, nullptr, nullptr, &a.nropar, ropar, nullptr, nullptr, nullptr,
                           nullptr, &a.out13, &a.height, a.slope, a.out16, &a.out17, a.mu, &a.err);
    return a;
}

TEST_F(TNOTire, RoadCallback)
{
    // Job 1: five road parameters, a level road, no query even in mode 6.
    double r[5] = {9, 9, 6, 3, 0};
    RoadAnswer a = askRoad(1, r);
    EXPECT_EQ(a.nropar, 5);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[2], 0);
    EXPECT_EQ(a.height, 0);
    EXPECT_TRUE(std::signbit(a.slope[0]) && std::signbit(a.slope[1]));
    EXPECT_EQ(a.mu[0], 1);
    EXPECT_EQ(a.mu[2], 0);
    EXPECT_EQ(a.out13, 3);
    EXPECT_EQ(a.out17, 1);
    EXPECT_TRUE(log.problems().empty());
    // Level road: job 99, modes that do not evaluate, SPMM.
    struct Case {
        int job;
        double mode;
        bool spmm;
    } level[] = {{99, 6, false}, {0, 0, false}, {0, 1, false}, {0, 2, false},
                 {0, 4, false},  {0, 7, false}, {0, 6, true}};
    for (const Case &c : level) {
        SCOPED_TRACE(c.mode);
        Tire_TNO_MF61_SPMMActive = c.spmm ? +[] { return 1; } : nullptr;
        double p[5] = {0, 0, c.mode, 3, 0};
        a = askRoad(c.job, p);
        EXPECT_EQ(p[0], 1);
        EXPECT_EQ(a.mu[1], 1);
        EXPECT_EQ(a.out13, 3);
        EXPECT_EQ(a.err, 0);
    }
    Tire_TNO_MF61_SPMMActive = nullptr;
    // Mode 8: the static answer with the given friction, whatever the job.
    double s[5] = {0, 0.8, 8, 3, 0};
    a = askRoad(99, s);
    EXPECT_EQ(a.mu[0], 0.8);
    EXPECT_EQ(a.mu[1], 0.8);
    EXPECT_EQ(a.mu[2], 7);
    EXPECT_EQ(a.out13, 1);
    EXPECT_EQ(a.out17, 0);
    EXPECT_FALSE(std::signbit(a.slope[0]));
    EXPECT_EQ(s[0], 1);
    // No road point (tire 3 has no road handle): the height stays, the tire has left the road.
    Road_P_0z[3] = 0.31;
    double q[5] = {1, 0, 5, 3, 1};
    a = askRoad(2, q, 0.35);
    EXPECT_EQ(a.height, 0.35);
    EXPECT_TRUE(std::signbit(a.slope[0]));
    EXPECT_EQ(a.mu[0], 1);
    EXPECT_EQ(a.mu[4], 0);
    EXPECT_EQ(q[0], 0);
    EXPECT_EQ(a.err, 3);
    EXPECT_TRUE(log.has("Vehicle leaves road at about x=1, y=2 z=0.31"));
}

// The first logged line without the log's indentation.
std::string lineText()
{
    const std::string &t = vqtest::LogCapture::lines()[0].text;
    return t.substr(t.find_first_not_of('\t'));
}

TEST_F(TNOTire, RoadCallbackOnARoadThroughTheTiresHandles)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    const int link = addLink(road, 0, 0, 0, 0);
    tRoadSegment seg = straightSeg(100);
    RoadAddSegment(road, link, &seg, -1);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    tRoadEval *h = RoadNewRoadEval(road, 0, 1, "Tire 3");
    ASSERT_NE(h, nullptr);
    // Only the twin tire of number 3 has a road: the twin flag picks its handles.
    Tire_RoadEval[3] = nullptr;
    TwinTire_RoadEval[3] = h;
    Road_P_0z[3] = 0.3;
    double r[5] = {0, 0, 6, 3, 1};
    RoadAnswer a = askRoad(0, r, 0.35);
    EXPECT_NEAR(a.height, 0, 1e-9);
    EXPECT_NEAR(a.slope[0], 0, 1e-12);
    EXPECT_EQ(a.mu[0], 1);
    EXPECT_EQ(a.mu[4], 0);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(a.err, 0);
    EXPECT_EQ(a.out13, 3);
    EXPECT_TRUE(log.problems().empty());
    // The twin's contact-point modifier moves the point off the road and changes the friction.
    static tTireCPMod *seen;
    TwinTire_CPMod[3] = reinterpret_cast<tTireCPMod *>(&seen);
    TireShellHooks.CPModCalc = [](tTireHead *head, tRoadGeoEvalResult *res, double *, double dt) {
        seen = head->CPMod;
        EXPECT_EQ(dt, 0.0);
        res->normal[0] = -0.1 / std::sqrt(1.01);
        res->normal[2] = 1 / std::sqrt(1.01);
        res->friction = 0.6;
        res->onRoad = 0;
        return 0;
    };
    double q[5] = {1, 0, 5, 3, 1};
    a = askRoad(2, q);
    TireShellHooks.CPModCalc = nullptr;
    TwinTire_RoadEval[3] = nullptr;
    TwinTire_CPMod[3] = nullptr;
    EXPECT_EQ(seen, reinterpret_cast<tTireCPMod *>(&seen));
    EXPECT_NEAR(a.slope[0], 0.1, 1e-12); // a road rising by 0.1 in x
    EXPECT_EQ(a.mu[1], 0.6);
    EXPECT_EQ(q[0], 0);
    EXPECT_EQ(a.err, 3);
    EXPECT_TRUE(log.has("Vehicle leaves road at about x=1, y=2 z=0.3"));
    RoadDeleteRoadEval(h);
}

TEST_F(TNOTire, MessageCallback)
{
    const std::string longText(1500, 'a');
    const char held[] = {'a', 'b', '\0', 'c'};
    struct Case {
        int level, maxBefore, logGen;
        const char *text;
        uint64_t len;
        const char *line; // nullptr: nothing logged
        int maxAfter;
    } cases[] = {
        {0, 2, 0, "abc", 3, "Delft-Tyre   3 - abc", 2}, {5, 1, 0, "abcdef", 3, "Delft-Tyre   3 - abc", 5},
        {0, -4, 0, "x", 1, "Delft-Tyre   3 - x", 0},    {0, 0, 0, "ignored", 0, "Delft-Tyre   3 - ", 0},
        {0, 0, 0, held, 4, "Delft-Tyre   3 - ab", 0},   {-1, 0, 0, "general", 7, nullptr, 0},
        {-1, 2, 1, "general", 7, "general", 2},         {-2, 0, 1, "below", 5, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line != nullptr ? c.line : c.text);
        log.lines().clear();
        LogGenMsg = c.logGen;
        const int tire = 3;
        int max = c.maxBefore;
        MessageHandler_TNO_MF61_Wrap(&tire, &c.level, &max, c.text, c.len);
        EXPECT_EQ(max, c.maxAfter);
        if (c.line == nullptr) {
            EXPECT_TRUE(log.lines().empty());
        } else {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(lineText(), std::string(c.line) + "\n");
        }
    }
    // A long text is cut to 1023 characters; nothing past text_len is read (the sanitizer sees it).
    log.lines().clear();
    const int tire = 3, level = 0;
    int max = 0;
    MessageHandler_TNO_MF61_Wrap(&tire, &level, &max, longText.c_str(), longText.size());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(lineText(), "Delft-Tyre   3 - " + std::string(1023, 'a') + "\n");
    std::unique_ptr<char[]> exact(new char[3]{'x', 'y', 'z'});
    MessageHandler_TNO_MF61_Wrap(&tire, &level, &max, exact.get(), 3);
    EXPECT_TRUE(log.has("Delft-Tyre   3 - xyz"));
}

TEST_F(TNOTire, ParamsChangedFollowsThePropertyFilesTime)
{
    const fs::path tir = dir / "t.tir";
    // A case a line: each comment belongs to its case.
    // clang-format off
    struct Case {
        long long created, now;   // modification times; now < 0: the file removed
        int changed;
    } cases[] = {
        {1000000000, 1000000000, 0},
        {1000000000, 1000000100, 1},
        {1000000000, 999999000, 1},
        {1000000000, -1, 1},
        {3000000000LL, 3000000000LL, 0},   // past 2038: the kept time is unsigned
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.now);
        std::ofstream(tir) << kTir;
        utimbuf tb{time_t(c.created), time_t(c.created)};
        ASSERT_EQ(utime(tir.c_str(), &tb), 0);
        tTNO_MF61 *t = create();
        ASSERT_NE(t, nullptr);
        if (c.now < 0) {
            fs::remove(tir);
        } else {
            utimbuf nb{time_t(c.now), time_t(c.now)};
            utime(tir.c_str(), &nb);
        }
        EXPECT_EQ(Tire_TNO_MF61_ParamsChanged(t), c.changed);
        Tire_TNO_MF61_Delete(t);
    }
    tTNO_MF61 none{};
    EXPECT_EQ(Tire_TNO_MF61_ParamsChanged(&none), 1);
}

TEST_F(TNOTire, RegistersBothNamesOrNeither)
{
    ASSERT_EQ(Model_Init(), 0);
    Tire_Register_TNO_MF61();
    const tModelDescr *a = Model_Lookup(ModelClass_Tire, "TNO_MF61");
    const tModelDescr *b = Model_Lookup(ModelClass_Tire, "TNO_MF62 1");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->VersionId, 1);
    EXPECT_EQ(a->CompatVersionId, 1);
    EXPECT_EQ(b->Tire.New, reinterpret_cast<tModelOp>(Tire_TNO_MF61_New));
    EXPECT_EQ(b->Tire.OwnRoadContact, 1);
    EXPECT_EQ(b->Tire.DeclQuants, nullptr);
    Model_Cleanup();
    // A kind "TNO_MF61" of version 1 already there: neither name is registered.
    ASSERT_EQ(Model_Init(), 0);
    tModelDescr other{};
    other.VersionId = 1;
    ASSERT_EQ(Model_RegisterKVT(ModelClass_Tire, "TNO_MF61", &other), 0);
    Tire_Register_TNO_MF61();
    EXPECT_EQ(Model_Lookup(ModelClass_Tire, "TNO_MF62"), nullptr);
    Model_Cleanup();
}

} // namespace
