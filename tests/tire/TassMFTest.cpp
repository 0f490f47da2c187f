// TassMFTest.cpp — the kind TASS_MF on a stand-in for the outside MF-Tyre/MF-Swift library
// (tests/tire/fake): the library loaded once for all tires and unloaded with the last, the switch
// word's precedence, the road function at a standing wheel, off the road and on the rig's plates, the
// steady state at a requested load, and the refusals.
#include "TireTestUtil.h"

#include "RoadEval.h"
#include "SimCore.h"

#include <dlfcn.h>

#include <cmath>

using namespace tiretest;

namespace {

template <class T> T *fakeSymbol(const char *name)
{
    void *h = dlopen(VQ_FAKE_MFTYRE, RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr)
        return nullptr;
    T *p = static_cast<T *>(dlsym(h, name));
    dlclose(h);
    return p;
}

bool fakeLoaded()
{
    void *h = dlopen(VQ_FAKE_MFTYRE, RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr)
        dlclose(h);
    return h != nullptr;
}

class TassMF : public TireTest {
protected:
    void SetUp() override
    {
        TireTest::SetUp();
        sim = new Params(std::string("TASS_MF.LibPath = ") + VQ_FAKE_MFTYRE + "\n");
        SimCore.SimParam = *sim;
    }
    void TearDown() override
    {
        SimCore.SimParam = nullptr;
        delete sim;
        TireShellHooks = tTireShellHooks{};
        TireTest::TearDown();
    }
    std::string logText() const
    {
        std::string all = log.infoText();
        for (const std::string &p : log.problems())
            all += p + "\n";
        return all;
    }
    static void *create(const std::string &extra, int tireNo = 0, const char *kind = "TASS_MF 1",
                        const std::string &propertyFile = "Compact_205_60R15.tir")
    {
        Params p(std::string("FileIdent = Velmotra-Tire-") + kind + "\nAdamsPropertyFile = " + propertyFile + "\n" +
                 extra);
        return Tire_TASS_MF_New(p, VQ_EXAMPLES_DIR "/QuickStart/Data/Tire", tireNo, tireNo % 2 ? -1 : 1, 0);
    }
    Params *sim = nullptr;
};

TEST_F(TassMF, LoadsTheLibraryOnceForAllTires)
{
    ASSERT_FALSE(fakeLoaded());
    {
        Instance a(create(""), Tire_TASS_MF_Delete);
        ASSERT_TRUE(a) << logText();
        int *jobs = fakeSymbol<int>("fake_mftyre_jobs");
        ASSERT_NE(jobs, nullptr);
        const int sizes = jobs[1];
        {
            Instance b(create("", 1), Tire_TASS_MF_Delete);
            ASSERT_TRUE(b) << logText();
            EXPECT_EQ(jobs[1], sizes); // the sizes are asked once
        }
        EXPECT_TRUE(fakeLoaded()); // the first tire still holds it
        EXPECT_GE(jobs[99], 1);    // the second was terminated
        EXPECT_NE(std::string(fakeSymbol<char>("fake_mftyre_file")).find("Compact_205_60R15.tir"), std::string::npos);
    }
    EXPECT_FALSE(fakeLoaded());
}

TEST_F(TassMF, TheSwitchWordFromTheFileWinsOverTheKeys)
{
    struct Case {
        std::string keys;
        int tireNo, word;
    };
    const Case cases[] = {
        {"ISWTCH = 31114\nroad_method = internal\ndynamics = non_linear\n", 0, 31114},
        {"", 3, 32114}, // "auto" on a right tire
        {"TyreSide = mirror\nslip_forces = lat_only\n", 0, 34112},
        {"road_method = default_flat\n", 0, 11114},
    };
    for (const Case &c : cases) {
        Instance t(create(c.keys, c.tireNo), Tire_TASS_MF_Delete);
        ASSERT_TRUE(t) << logText();
        EXPECT_EQ(*fakeSymbol<int>("fake_mftyre_switch"), c.word) << c.keys;
    }
    EXPECT_NE(logText().find("Road Method not set to external Road"), std::string::npos);
    log.clear();
    EXPECT_EQ(create("dynamics = wobbly\n"), nullptr);
    EXPECT_NE(logText().find("TASS MF-Tyre/MF-Swift: dynamics = wobbly is not valid"), std::string::npos) << logText();
}

TEST_F(TassMF, TheSteadyStateFindsTheRequestedLoadOnAFlatRoad)
{
    Instance t(create(""), Tire_TASS_MF_Delete);
    ASSERT_TRUE(t) << logText();
    tTireIF IF = driving(20, 0.05, 20 / 0.3, 3500, TireCalcSteadyState);
    IF.muRoad = 0.8;
    IF.Rim_rotv = 20 / 0.3;
    ASSERT_EQ(Tire_TASS_MF_Calc(t.p, &IF, 0.001), 0) << logText();
    int *jobs = fakeSymbol<int>("fake_mftyre_jobs");
    EXPECT_GT(jobs[0], 1); // the stiffnesses differ: it had to iterate
    const double *fz = static_cast<const double *>(DDictGetEntry("TASS_MFS.FL.contact_point_force_vertical")->Var);
    EXPECT_NEAR(*fz, 3500, 0.01);
    EXPECT_EQ(IF.Frc_W[2], 3500); // the request stays
    EXPECT_EQ(*fakeSymbol<double>("fake_mftyre_friction"), 0.8);
    EXPECT_EQ(IF.onRoad, 1);
    EXPECT_LT(IF.Frc_W[1], 0);
}

TEST_F(TassMF, AWheelOffTheRoadIsReportedAndFailsTheStep)
{
    // A road handle without any surface, as the shell would give it.
    TireShellHooks.SoftNewHead = [](tTireHead *head) {
        head->RoadEval = RoadNewRoadEval(nullptr, 0, 0, "Tire");
        return head->RoadEval != nullptr ? 0 : -1;
    };
    TireShellHooks.NewHead = [](tTireHead *head, tInfos *) { return TireShellHooks.SoftNewHead(head); };
    TireShellHooks.ReleaseHead = [](tTireHead *head) {
        RoadDeleteRoadEval(head->RoadEval);
        head->RoadEval = nullptr;
    };
    Instance t(create(""), Tire_TASS_MF_Delete);
    ASSERT_TRUE(t) << logText();
    tTireIF IF = driving(20, 0, 20 / 0.3, 3500, TireCalcSim);
    IF.WC_t_0[2] = 0.29;
    for (int k = 0; k < 3; k++)
        IF.C_Tr[k][k] = 1;
    EXPECT_EQ(Tire_TASS_MF_Calc(t.p, &IF, 0.001), -1);
    EXPECT_EQ(*fakeSymbol<int>("fake_mftyre_roadError"), 3);
    EXPECT_NE(logText().find("Vehicle leaves road at about x=0, y=0 z=0.29"), std::string::npos) << logText();
    EXPECT_NE(logText().find("TASS MF-Tyre/MF-Swift: Tire 0 returns error"), std::string::npos);
}

// The same wheel on the suspension-parameter rig's plates: level ground at height 0, no error.
TEST_F(TassMF, OnTheRigsPlatesTheRoadPlaysNoPart)
{
    TireShellHooks.SoftNewHead = [](tTireHead *head) {
        head->RoadEval = RoadNewRoadEval(nullptr, 0, 0, "Tire");
        return head->RoadEval != nullptr ? 0 : -1;
    };
    TireShellHooks.NewHead = [](tTireHead *head, tInfos *) { return TireShellHooks.SoftNewHead(head); };
    TireShellHooks.ReleaseHead = [](tTireHead *head) {
        RoadDeleteRoadEval(head->RoadEval);
        head->RoadEval = nullptr;
    };
    TireShellHooks.OnRigPlates = [] { return 1; };
    Instance t(create(""), Tire_TASS_MF_Delete);
    ASSERT_TRUE(t) << logText();
    tTireIF IF = driving(20, 0, 20 / 0.3, 3500, TireCalcSim);
    IF.WC_t_0[2] = 0.29;
    for (int k = 0; k < 3; k++)
        IF.C_Tr[k][k] = 1;
    EXPECT_EQ(Tire_TASS_MF_Calc(t.p, &IF, 0.001), 0) << logText();
    EXPECT_EQ(logText().find("leaves road"), std::string::npos) << logText();
}

// The coupling reads the dimensions and vertical keys of the property file itself: a line of such a
// key that is no value as written refuses the tire, naming the file and the line; a line of a key it
// does not read only warns.
TEST_F(TassMF, PropertyFileLinesOfTheKeysItReadsAreRefused)
{
    const std::string tir = VQ_EXAMPLES_DIR "/QuickStart/Data/Tire/Compact_205_60R15.tir";
    EditedTir e = editedCopy(tir, "FNOMIN ", "FNOMIN = 4850 9999");
    EXPECT_EQ(create("", 0, "TASS_MF 1", e.path), nullptr);
    EXPECT_NE(logText().find("E0 Tire MagicFormula: File " + e.path +
                             ", line 47: 'FNOMIN' in [VERTICAL]: more than one value: '4850 9999'\n"),
              std::string::npos)
        << logText();
    EXPECT_NE(logText().find("E1 Tire 0 TASS_MF: Initialization failed"), std::string::npos) << logText();
    EXPECT_FALSE(fakeLoaded());
    log.clear();
    e = editedCopy(tir, "MASS                     = 9.3", "MASS = kg");
    Instance t(create("", 0, "TASS_MF 1", e.path), Tire_TASS_MF_Delete);
    ASSERT_TRUE(t) << logText();
    EXPECT_TRUE(log.has("Tire MagicFormula: File " + e.path +
                            ": lines that change nothing: line 38: 'MASS' in [INERTIA]: 'kg' is not a number, and "
                            "Tire 0 TASS_MF does not read 'Inertia.MASS'",
                        LogKind_Warn))
        << logText();
    EXPECT_EQ(log.count("Tire MagicFormula"), 1) << logText();
}

TEST_F(TassMF, RefusesWhatItCannotRun)
{
    struct Case {
        const char *kind, *lib, *message;
    };
    const Case cases[] = {
        {"TNO_MF62 1", nullptr, "TASS MF-Tyre/MF-Swift: TNO_MF62 not supported on this platform."},
        {"TASS_MF 2", nullptr, "Tire 0 'TASS_MF': Wrong version (got 2, expected 1)"},
        {"TASS_MF 1", "/nonexistent/libmf.so", "TASS MF-Tyre/MF-Swift: Could not load library '/nonexistent/libmf.so'"},
        {"TASS_MF 1", "/usr/lib/x86_64-linux-gnu/libm.so.6",
         "TASS MF-Tyre/MF-Swift: tyremain() function not found in library"},
        // A key given empty is joined to the project directory like any value, not taken as missing.
        {"TASS_MF 1", "", "TASS MF-Tyre/MF-Swift: Could not load library '/nonexistent/project':"},
    };
    char project[] = "/nonexistent/project";
    char *const appDir = SimCore.AppDir;
    SimCore.AppDir = project;
    for (const Case &c : cases) {
        log.clear();
        Params p(std::string("TASS_MF.LibPath = ") + (c.lib != nullptr ? c.lib : VQ_FAKE_MFTYRE) + "\n");
        SimCore.SimParam = p;
        EXPECT_EQ(create("", 0, c.kind), nullptr);
        EXPECT_NE(logText().find(c.message), std::string::npos) << logText();
        EXPECT_FALSE(fakeLoaded());
        SimCore.SimParam = *sim;
    }
    // Without a project directory the empty key names the current one, which is no library either.
    char none[] = "";
    SimCore.AppDir = none;
    {
        log.clear();
        Params p("TASS_MF.LibPath =\n");
        SimCore.SimParam = p;
        EXPECT_EQ(create(""), nullptr);
        EXPECT_NE(logText().find("TASS MF-Tyre/MF-Swift: Could not load library '.':"), std::string::npos) << logText();
        SimCore.SimParam = *sim;
    }
    SimCore.AppDir = appDir;
    // With debugging on, a load says what it loads, also one that fails.
    log.clear();
    Params p("TASS_MF.Debug = 1\nTASS_MF.LibPath = /nonexistent/libmf.so\n");
    SimCore.SimParam = p;
    EXPECT_EQ(create(""), nullptr);
    EXPECT_NE(logText().find(":::     Loading TASS MF-Tyre/MF-Swift library"), std::string::npos) << logText();
    EXPECT_NE(logText().find("::: *** Load Library '/nonexistent/libmf.so'"), std::string::npos) << logText();
    SimCore.SimParam = *sim;
}

} // namespace
