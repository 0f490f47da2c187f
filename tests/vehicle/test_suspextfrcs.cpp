// External suspension forces: the slot of a vehicle unit with no kind, the "Dummy" kind, the
// "SuspComponent" kind with its sub-models (an instance per slot, so car and trailer do not
// share one), and the results of a kind's step.
#include "vhcl_test_util.h"

#include "SuspExtFrcs.h"

#include <cstring>

using vhcltest::Params;
using vhcltest::VhclTest;

namespace {

// A damper sub-model: force = gain * rate + length, with the gain from its own key.
struct Damper {
    double gain;
    // Taken from the configuration at creation; it bounds the loop in damperCalc, so entries past
    // the unit's wheels keep the value they had before the step.
    int nWheels;
};
int damperNews = 0;
void *damperNew(tInfos *inf, tSuspExtFrcs_CfgIF *cfg, const char *key)
{
    damperNews++;
    // Ties the instance to the key it is created under: with another key there is no Damper, so
    // the force checks also cover the key handed to the sub-model.
    if (std::strcmp(key, "SuspExtFrcs.Damper.Kind") != 0)
        return nullptr;
    // Without Test.Gain the gain is 1000, which SuspComponentRunsOnlyItsSubModels relies on. The
    // instance is owned through the returned pointer and freed in damperDelete.
    return new Damper{iGetDblOpt(inf, "Test.Gain", 1000), cfg->nWheels};
}
int damperCalc(void *inst, tSuspEF_IF *IF, double)
{
    auto *d = static_cast<Damper *>(inst);
    for (int i = 0; i < d->nWheels; i++)
        IF->Frc[i] = d->gain * IF->v[i] + IF->l[i];
    return 0;
}
void damperDelete(void *inst)
{
    delete static_cast<Damper *>(inst);
}

// A kind of the slot itself whose step returns what its parameters say.
int resultNext = 0;
// The int carries no data; it gives the kind a non-null instance for resultDelete to free, while
// resultCalc ignores it.
void *resultNew(tInfos *, tSuspExtFrcs_CfgIF *, const char *)
{
    return new int(0);
}
// Writes a force before returning, so a test can tell whether the output survives a step that
// reports failure.
int resultCalc(void *, tSuspExtFrcs_IF *IF, double)
{
    IF->FrcSpring[0] = 12;
    return resultNext;
}
void resultDelete(void *inst)
{
    delete static_cast<int *>(inst);
}

// Fixture with one car and one trailer slot. Each test starts with both built-in kinds registered,
// plus "Linear" as a damper sub-model and "Result" as a kind of the slot itself.
class ExtFrcs : public VhclTest {
protected:
    void SetUp() override
    {
        VhclTest::SetUp();
        SuspExtFrcs_Register_Dummy();
        SuspExtFrcs_Register_SuspComponent();
        // One descriptor serves both registrations: version 1 stays, and the three operations are
        // replaced in between.
        tModelDescr d{};
        d.VersionId = d.CompatVersionId = 1;
        // The casts switch off signature checking, so each function must keep exactly the
        // parameter list its model class calls it with.
        d.Std.New = reinterpret_cast<tModelOp>(damperNew);
        d.Std.Calc = reinterpret_cast<tModelOp>(damperCalc);
        d.Std.Delete = reinterpret_cast<tModelOp>(damperDelete);
        Model_Register(ModelClass_SuspEF_Damper, "Linear", &d);
        d.Std.New = reinterpret_cast<tModelOp>(resultNew);
        d.Std.Calc = reinterpret_cast<tModelOp>(resultCalc);
        d.Std.Delete = reinterpret_cast<tModelOp>(resultDelete);
        Model_Register(ModelClass_SuspExtFrcs, "Result", &d);
    }
    void TearDown() override
    {
        // Runs for both slots after every test, including slots never set up or already deleted by
        // the test itself.
        SuspExtFrcs_Delete(&car);
        SuspExtFrcs_Delete(&trailer);
        VhclTest::TearDown();
    }
    // Fills all 8 entries, not just the unit's wheels, and zeroes the forces, so a nonzero force
    // after a step was written by that step.
    void inputs(tSuspExtFrcs &s, double v)
    {
        for (int i = 0; i < 8; i++) {
            s.IF.lSpring[i] = s.IF.lDamp[i] = s.IF.lBuf[i] = s.IF.lStabi[i] = 0.3;
            s.IF.vSpring[i] = s.IF.vDamp[i] = s.IF.vBuf[i] = s.IF.vStabi[i] = v;
            s.IF.FrcSpring[i] = s.IF.FrcDamp[i] = s.IF.FrcBuf[i] = s.IF.FrcStabi[i] = 0;
        }
    }
    tSuspExtFrcs car{}, trailer{};
};

TEST_F(ExtFrcs, NoKindNoForces)
{
    Params p("");
    // A missing kind is no error: the call succeeds, the slot stays out of use and the parameter
    // set is still recorded. A null parameter set gives -1.
    EXPECT_EQ(SuspExtFrcs_New(p, &car, 1, 4), 0);
    EXPECT_EQ(car.InUse, 0);
    EXPECT_EQ(InfoParam_GetInf(InfoParam_SuspExtFrcs), p.inf);
    EXPECT_EQ(SuspExtFrcs_New(nullptr, &car, 1, 4), -1);
}

TEST_F(ExtFrcs, DummyKeepsEveryForceAtZero)
{
    Params p("SuspExtFrcs.Kind = Dummy 1\n");
    ASSERT_EQ(SuspExtFrcs_New(p, &trailer, 4, 6), 0);
    EXPECT_EQ(trailer.InUse, 1);
    // Created with 4 instead of the car's 1, the slot records its parameters under the trailer's
    // own handle.
    EXPECT_EQ(InfoParam_GetInf(InfoParam_TrSuspExtFrcs), p.inf);
    for (int step = 0; step < 3; step++) {
        inputs(trailer, 0.5);
        ASSERT_EQ(SuspExtFrcs_Calc(&trailer, 0.001), 0);
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(trailer.IF.FrcSpring[i] + trailer.IF.FrcDamp[i] + trailer.IF.FrcBuf[i] + trailer.IF.FrcStabi[i],
                      0);
    }
    Params wrongVersion("SuspExtFrcs.Kind = Dummy 2\n");
    SuspExtFrcs_Delete(&trailer);
    EXPECT_EQ(SuspExtFrcs_New(wrongVersion, &trailer, 4, 6), -1);
}

TEST_F(ExtFrcs, SuspComponentRunsOnlyItsSubModels)
{
    Params none("SuspExtFrcs.Kind = SuspComponent 1\n");
    ASSERT_EQ(SuspExtFrcs_New(none, &car, 1, 4), 0);
    inputs(car, 0.2);
    ASSERT_EQ(SuspExtFrcs_Calc(&car, 0.001), 0);
    EXPECT_EQ(car.IF.FrcDamp[0], 0);
    SuspExtFrcs_Delete(&car);

    Params damper("SuspExtFrcs.Kind = SuspComponent 1\nSuspExtFrcs.Damper.Kind = Linear 1\n");
    ASSERT_EQ(SuspExtFrcs_New(damper, &car, 1, 4), 0);
    inputs(car, 0.2);
    // Wheel 1 gets its own length and rate, so mixed-up wheels would show: wheel 0 gives 200.3,
    // wheel 1 gives -99.6.
    car.IF.lDamp[1] = 0.4;
    car.IF.vDamp[1] = -0.1;
    ASSERT_EQ(SuspExtFrcs_Calc(&car, 0.001), 0);
    EXPECT_DOUBLE_EQ(car.IF.FrcDamp[0], 1000 * 0.2 + 0.3);
    EXPECT_DOUBLE_EQ(car.IF.FrcDamp[1], 1000 * -0.1 + 0.4); // it sees lDamp and vDamp
    EXPECT_EQ(car.IF.FrcDamp[4], 0);                        // beyond the unit's wheels
    EXPECT_EQ(car.IF.FrcSpring[0], 0);
    EXPECT_EQ(car.IF.FrcBuf[0], 0);
    EXPECT_EQ(car.IF.FrcStabi[0], 0);
}

TEST_F(ExtFrcs, CarAndTrailerKeepAnInstanceEach)
{
    // The gains differ by a factor of 100, so a shared instance would show at once: at rate 1 and
    // length 0.3 the car gives 1000.3 and the trailer 10.3.
    Params carSet("SuspExtFrcs.Kind = SuspComponent 1\nSuspExtFrcs.Damper.Kind = Linear 1\nTest.Gain = 1000\n");
    Params trailerSet("SuspExtFrcs.Kind = SuspComponent 1\nSuspExtFrcs.Damper.Kind = Linear 1\nTest.Gain = 10\n");
    ASSERT_EQ(SuspExtFrcs_New(carSet, &car, 1, 4), 0);
    ASSERT_EQ(SuspExtFrcs_New(trailerSet, &trailer, 4, 6), 0);
    inputs(car, 1);
    inputs(trailer, 1);
    SuspExtFrcs_Calc(&car, 0.001);
    SuspExtFrcs_Calc(&trailer, 0.001);
    EXPECT_DOUBLE_EQ(car.IF.FrcDamp[0], 1000.3);
    EXPECT_DOUBLE_EQ(trailer.IF.FrcDamp[5], 10.3);
    EXPECT_EQ(car.IF.FrcDamp[5], 0);
    SuspExtFrcs_Delete(&trailer);
    inputs(car, 2);
    SuspExtFrcs_Calc(&car, 0.001); // the car's instance outlives the trailer's
    EXPECT_DOUBLE_EQ(car.IF.FrcDamp[0], 2000.3);
}

TEST_F(ExtFrcs, RefusedKindsAndSubModels)
{
    struct Case {
        const char *keys;
        const char *message;
    } cases[] = {
        {"SuspExtFrcs.Kind = Coilover 1\n", "E1 SuspExtFrcs: Unknown kind 'Coilover', version 1"},
        {"SuspExtFrcs.Kind = SuspComponent 1\nSuspExtFrcs.Stabi.Kind = Bar 1\n",
         "E1 SuspExtFrcs.Stabi: Unknown kind 'Bar', version 1"},
        {"SuspExtFrcs.Kind = SuspComponent 1\nSuspExtFrcs.Spring.Kind = Linear 1\n",
         "E1 SuspExtFrcs.Spring: Unknown kind 'Linear', version 1"}, // a damper kind, not a spring's
        {"SuspExtFrcs.Kind = SuspComponent 3\n", "E1 SuspExtFrcs: Unsupported version (got 3, expected 0..1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        // Drops the messages of the previous case, since the comparison below demands exactly one
        // problem.
        log.clear();
        Params p(c.keys);
        EXPECT_EQ(SuspExtFrcs_New(p, &car, 1, 4), -1);
        EXPECT_EQ(log.problems(), std::vector<std::string>{c.message});
        // Deleting after a failed creation must work too and leave the slot out of use for the
        // next case.
        SuspExtFrcs_Delete(&car);
        EXPECT_EQ(car.InUse, 0);
    }
}

TEST_F(ExtFrcs, ResultOfTheKindsStep)
{
    Params p("SuspExtFrcs.Kind = Result 1\n");
    ASSERT_EQ(SuspExtFrcs_New(p, &car, 1, 4), 0);
    // A positive result counts as success and becomes 0; a negative one becomes -1 whatever its
    // size, as -3 shows.
    for (const auto &[result, expected] : {std::pair{5, 0}, std::pair{0, 0}, std::pair{-3, -1}}) {
        resultNext = result;
        // Cleared before each step, so the 12 found afterwards comes from this step, even the
        // failing one.
        car.IF.FrcSpring[0] = 0;
        EXPECT_EQ(SuspExtFrcs_Calc(&car, 0.001), expected) << result;
        EXPECT_EQ(car.IF.FrcSpring[0], 12); // what the kind wrote stays
    }
}

} // namespace
