// TireContractTest.cpp — the contract between the tire shell and the kinds: registration of the
// built-in kinds, the Dummy kind, the common header keys with the shell's hooks, and the
// stand-still slip model.
#include "TireTestUtil.h"

#include "ModelManager.h"

using namespace tiretest;

namespace {

class TireContract : public TireTest {
protected:
    void SetUp() override
    {
        TireTest::SetUp();
        Model_Init();
    }
    void TearDown() override
    {
        Model_Cleanup();
        TireShellHooks = tTireShellHooks{};
        TireTest::TearDown();
    }
};

TEST_F(TireContract, BuiltInKindsRegisterOnceWithTheirVersions)
{
    EXPECT_EQ(Tire_Register_Dummy(), 0);
    EXPECT_EQ(Tire_Register_RTTire(), 0);
    EXPECT_EQ(Tire_Register_MagicFormula_52(), 0);
    EXPECT_EQ(Tire_Register_MagicFormula_61(), 0);
    EXPECT_EQ(Tire_Register_Dummy(), -4);
    struct Case {
        const char *text;
        int version, lowest;
        bool hasDeclQuants;
    } cases[] = {{"Dummy", 1, 1, false}, {"RTTire 3", 3, 3, false}, {"MF52 2", 3, 2, true}, {"MF61", 1, 1, true}};
    for (const Case &c : cases) {
        const tModelDescr *d = Model_Lookup(ModelClass_Tire, c.text);
        ASSERT_NE(d, nullptr) << c.text;
        EXPECT_EQ(d->VersionId, c.version);
        EXPECT_EQ(d->CompatVersionId, c.lowest);
        EXPECT_EQ(d->Tire.DeclQuants != nullptr, c.hasDeclQuants);
        EXPECT_NE(d->Tire.ParamsChanged, nullptr);
        EXPECT_EQ(d->Tire.OwnRoadContact, 0);
    }
    EXPECT_EQ(Model_Lookup(ModelClass_Tire, "RTTire 2"), nullptr);
}

// The outside library's three names share one descriptor, registered as TNO_MF61, TNO_MF62 and
// TASS_MF; a name already taken stops the registration there, so the names after it stay free.
TEST_F(TireContract, TheOutsideLibraryNamesStopAtTheFirstTaken)
{
    tModelDescr other{};
    other.VersionId = other.CompatVersionId = 1;
    ASSERT_EQ(Model_RegisterKVT(ModelClass_Tire, "TNO_MF61", &other), 0);
    EXPECT_LT(Tire_Register_TASS_MF(), 0);
    EXPECT_EQ(Model_Lookup(ModelClass_Tire, "TNO_MF61")->Tire.New, nullptr);
    EXPECT_EQ(Model_Lookup(ModelClass_Tire, "TNO_MF62"), nullptr);
    EXPECT_EQ(Model_Lookup(ModelClass_Tire, "TASS_MF"), nullptr);
}

// The shell reaches a kind through its descriptor only; a Dummy tire carries the wheel but has no
// grip, whatever else its file holds.
TEST_F(TireContract, DummyTireHasNoGrip)
{
    ASSERT_EQ(Tire_Register_Dummy(), 0);
    const tModelDescr *d = Model_Lookup(ModelClass_Tire, "Dummy");
    ASSERT_NE(d, nullptr);
    Params p("FileIdent = Velmotra-Tire-Dummy 1\nKinRollRadius = 0.5\nmuRoad = 1\n");
    auto newFunc = reinterpret_cast<tTireNewFunc>(d->Tire.New);
    auto calc = reinterpret_cast<tTireCalcFunc>(d->Tire.Calc);
    Instance t(newFunc(p, "", 3, -1, 1), reinterpret_cast<tTireDeleteFunc>(d->Tire.Delete));
    ASSERT_TRUE(t);
    const tTireHead *h = t.head();
    EXPECT_EQ(h->TireNo, 3);
    EXPECT_EQ(h->Side, -1);
    EXPECT_EQ(h->Twin, 1);
    EXPECT_EQ(h->KinRollRadius, 0.31);
    EXPECT_EQ(h->Radial_Stiffness, 200000);
    EXPECT_EQ(h->Radial_Damping, 2000);
    EXPECT_EQ(h->RimRadius, 0.2);
    EXPECT_EQ(h->RollResistKind, TireRollResist_None);
    // on a slope: the load stays, everything else is zero
    tTireIF IF = driving(0.3, 0.8, 0, 3500);
    IF.Frc_W[0] = IF.Frc_W[1] = IF.Trq_W[1] = IF.Slp = IF.Alpha = 7;
    EXPECT_EQ(calc(t.p, &IF, 0.001), 0);
    EXPECT_EQ(IF.Frc_W[0], 0);
    EXPECT_EQ(IF.Frc_W[1], 0);
    EXPECT_EQ(IF.Trq_W[1], 0);
    EXPECT_EQ(IF.Slp, 0);
    EXPECT_EQ(IF.Alpha, 0);
    EXPECT_EQ(IF.Frc_W[2], 3500);
}

TEST_F(TireContract, HeaderKeys)
{
    struct Case {
        const char *keys;
        int rc;
        double rimRadius;
        int rollKind;
        double rollFactor;
    } cases[] = {
        {"", 0, 0.3 - 0.11, TireRollResist_None, 0},
        {"AspectRatio = 0.5\nNomRadius = 0.3\nNomWidth = 0.2\n", 0, 0.2, TireRollResist_None, 0},
        {"AspectRatio = 0.5\nRimRadius = 0.21\n", 0, 0.21, TireRollResist_None, 0},
        {"RollResist.Kind = TrqLoadVel\n", 0, 0.19, TireRollResist_TrqLoadVel, 0},
        {"RollResist.Kind = TrqLoad\nRollResist.TrqLoad = 0.013\n", 0, 0.19, TireRollResist_TrqLoad, 0.013},
        {"RollResist.Kind = FVelocity\nRollResist.Factor = 2.5\n", 0, 0.19, TireRollResist_FVelocity, 2.5},
        {"RollResist.Kind = FLoad\n", -1, 0.19, TireRollResist_FLoad, 0},
        {"RollResist.Kind = Linear\n", -1, 0.19, TireRollResist_None, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        log.clear();
        Params p(std::string("Radial.c = 310000\n") + c.keys);
        tTireHead h{};
        Tire_Head_Init(&h);
        EXPECT_EQ(Tire_New_Head(&h, p, 2, 1, 0), c.rc);
        EXPECT_EQ(h.TireNo, 2);
        EXPECT_EQ(h.Radial_Stiffness, 310000); // the older key
        EXPECT_EQ(h.Radial_Damping, 8750);
        EXPECT_NEAR(h.RimRadius, c.rimRadius, 1e-15);
        EXPECT_EQ(h.RollResistKind, c.rollKind);
        EXPECT_EQ(h.RollResistFactor, c.rollFactor);
    }
    EXPECT_TRUE(log.has("Unknown tire roll resist kind 'Linear' for key 'RollResist.Kind'", LogKind_Err));
    tTireHead h{};
    EXPECT_EQ(Tire_New_Head(&h, nullptr, 0, 1, 0), -1);
}

// What only the shell can do comes through its hooks: its failure fails the header, its wheel
// names name the quantities.
TEST_F(TireContract, ShellHooks)
{
    static int released;
    released = 0;
    TireShellHooks.NewHead = [](tTireHead *h, tInfos *) {
        h->RoadEval = reinterpret_cast<struct tRoadEval *>(h);
        return h->TireNo == 1 ? -1 : 0;
    };
    TireShellHooks.ReleaseHead = [](tTireHead *h) {
        ++released;
        h->RoadEval = nullptr;
    };
    TireShellHooks.TireNoStr = [](int tireNo) { return tireNo == 0 ? "F" : "R"; };
    Params p("");
    tTireHead h{};
    EXPECT_EQ(Tire_New_Head(&h, p, 0, 1, 0), 0);
    EXPECT_NE(h.RoadEval, nullptr);
    Tire_Head_Init(&h);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(h.RoadEval, nullptr);
    EXPECT_EQ(Tire_New_Head(&h, p, 1, -1, 0), -1);

    Params mf("FileIdent = Velmotra-Tire-MF61 1\nAdamsPropertyFile = mf61_a.tir\n");
    Instance t(MagicFormula_New_61(mf, dataDir().c_str(), 0, 1, 0), MagicFormula_Delete);
    ASSERT_TRUE(t);
    MagicFormula_DeclQuants(t.p);
    EXPECT_NE(DDictGetEntry("MFTire.F.Dx"), nullptr);
}

TEST_F(TireContract, StandStillSlipModel)
{
    Params p("StandStill.vMax = 0.5\nStandStill.cLong = 0\n");
    tTireTool *tool = TireTool_New(p);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->vMax, 0.5);
    EXPECT_EQ(tool->cLong, 0.001); // at least 0.001
    EXPECT_EQ(tool->cSide, 0.2);

    tTireIF IF = driving(10, 0, 0, 0);
    IF.P_v0_W[1] = -1;
    IF.vBelt = 11;
    TireTool_Kin_Calc(tool, &IF, 0.001);
    EXPECT_EQ(tool->State, 0);
    EXPECT_DOUBLE_EQ(IF.Slp, 0.1);
    EXPECT_DOUBLE_EQ(IF.Alpha, std::atan2(-1, 10));
    EXPECT_DOUBLE_EQ(tool->dSlp_dvBelt, 0.1);

    // at rest the integrals carry the slips fully; the slip speed keeps its weight of vMax (the
    // tire's damping), so the slip is continuous at vMax and a braked tire settles
    IF = driving(0, 0, 0, 0);
    IF.P_v0_W[1] = 0.2;
    IF.vBelt = 0.1;
    TireTool_Kin_Calc(tool, &IF, 0.01);
    TireTool_Kin_Calc(tool, &IF, 0.01);
    EXPECT_EQ(tool->State, 2);
    EXPECT_DOUBLE_EQ(IF.Slp, 2 * 0.01 * 0.1 * 0.001 + 0.1 / 0.5);
    EXPECT_DOUBLE_EQ(IF.Alpha, 2 * 0.2 * 0.01 * 0.2);
    EXPECT_DOUBLE_EQ(tool->dSlp_dvBelt, 0.01 * 0.001 + 1 / 0.5);
    IF = driving(0.5, 0, 0, 0);
    IF.vBelt = 0.6;
    TireTool_Kin_Calc(tool, &IF, 0.01);
    EXPECT_DOUBLE_EQ(IF.Slp, 0.1 / 0.5);

    // the rolling-resistance torque fades out towards zero belt speed
    IF.Trq_W[1] = -10;
    IF.vBelt = 0.005;
    TireTool_Forces_Calc(tool, &IF, 0.01);
    EXPECT_NEAR(IF.Trq_W[1], -10 * 0.5, 1e-12);
    TireTool_Delete(tool);

    // by default the integrated slip is the tread's deflection over 0.2 m
    Params defaults("");
    tool = TireTool_New(defaults);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->cLong, 5);
    EXPECT_EQ(tool->vMax, 0.25);
    TireTool_Delete(tool);
}

} // namespace
