// The tire shell: tires created from their parameter files through the kind the "FileIdent" names,
// the Dummy tire for missing or unreadable files (read once for wheels sharing a file), the
// messages of unknown and failing kinds (which leave nothing behind), parameter-file bindings, calc
// modes and the contact-point modifiers a tire's header gets.
#include "vhcl_test_util.h"

#include "Car.h"
#include "ParamGet.h"
#include "RoadEval.h"
#include "Tire.h"
#include "TireShell.h"
#include "VhclModel.h"
#include "VqTestScratch.h"

#include <cstdlib>
#include <fstream>

using vhcltest::Params;
using vhcltest::VhclTest;

namespace {

// ---- test kinds -----------------------------------------------------------------------------------
// A tire kind that reads the common header (and so gets the shell's modifier and road handle).
void *headKindNew(tInfos *inf, const char *, int tireNo, int side, int twin)
{
    auto *h = static_cast<tTireHead *>(calloc(1, sizeof(tTireHead)));
    Tire_Head_Init(h);
    if (Tire_New_Head(h, inf, tireNo, side, twin) != 0) {
        free(h);
        return nullptr;
    }
    return h;
}
int headKindCalc(void *, tTireIF *, double)
{
    return 0;
}
void headKindDelete(void *inst)
{
    free(inst);
}
// A kind whose New fails after reading the header, as a kind refusing its data file does: it frees
// its own memory, not what the shell gave its header.
void *headThenFailNew(tInfos *inf, const char *dir, int tireNo, int side, int twin)
{
    free(headKindNew(inf, dir, tireNo, side, twin));
    return nullptr;
}
// A kind that makes no instance, with or without saying why.
void *failingNew(tInfos *inf, const char *, int, int, int)
{
    if (iGetIntOpt(inf, "Fail.Loudly", 0))
        LogErrF(EC_Init, "Failing: my own reason");
    return nullptr;
}

// A contact-point modifier that lifts the point by 1 cm.
int cpDeclared = 0, cpDeleted = 0;
void *liftNew(tInfos *, int tireNo, int, int, const tModelDescr *)
{
    return new int(tireNo);
}
int liftCalc(void *, tTireCPModIF *IF, double)
{
    IF->CP_0[2] += 0.01;
    IF->Fric *= 0.5;
    return 0;
}
void liftDelete(void *inst)
{
    cpDeleted++;
    delete static_cast<int *>(inst);
}
void liftDeclQuants(void *)
{
    cpDeclared++;
}

int paramHookCalls = 0, paramHookSet = 0;
void paramHook(int setId, tInfos *)
{
    paramHookCalls++;
    paramHookSet = setId;
}

class TireShell : public VhclTest {
protected:
    void SetUp() override
    {
        VhclTest::SetUp();
        Tire_Register_Dummy();
        registerTire("HeadKind", headKindNew);
        registerTire("Failing", failingNew);
        registerTire("HeadThenFail", headThenFailNew);
        tModelDescr d{};
        d.VersionId = d.CompatVersionId = 1;
        d.Std.New = reinterpret_cast<tModelOp>(liftNew);
        d.Std.Calc = reinterpret_cast<tModelOp>(liftCalc);
        d.Std.Delete = reinterpret_cast<tModelOp>(liftDelete);
        d.Std.DeclQuants = reinterpret_cast<tModelOp>(liftDeclQuants);
        Model_Register(ModelClass_TireCPMod, "Lift", &d);
        d.Std.Calc = nullptr;
        Model_Register(ModelClass_TireCPMod, "NoCalc", &d);
        dir = vqtest::ScratchDir();
    }
    void TearDown() override
    {
        for (tTire &t : tires)
            Tire_Delete(&t);
        for (int i = 0; i < 26; i++)
            Tire_SetHandle(i, 0, nullptr), Tire_SetHandle(i, 1, nullptr);
        VH = tVhclHooks{};
        VhclTest::TearDown();
    }
    void registerTire(const char *name, tTireNewFunc newFunc)
    {
        tModelDescr d{};
        d.VersionId = d.CompatVersionId = 1;
        d.Tire.New = reinterpret_cast<tModelOp>(newFunc);
        d.Tire.Calc = reinterpret_cast<tModelOp>(headKindCalc);
        d.Tire.Delete = reinterpret_cast<tModelOp>(headKindDelete);
        ASSERT_EQ(Model_Register(ModelClass_Tire, name, &d), 0);
    }
    std::string file(const std::string &name, const std::string &keys)
    {
        std::ofstream(dir / name) << "#INFOFILE1.1 - Do not remove this line!\n" << keys;
        return (dir / name).string();
    }
    std::filesystem::path dir;
    tTire tires[6]{};
};

TEST_F(TireShell, TireFromItsFileIsBoundAndStoredInItsSlot)
{
    VH.Param = paramHook;
    const std::string f = file("Tire1", "FileIdent = Velmotra-Tire-Dummy 1\nNomRadius = 0.4\n");
    ASSERT_EQ(Tire_New(&tires[0], f.c_str(), 2, 1, 0), 0);
    EXPECT_EQ(Tire_GetHandle(2, 0), &tires[0]);
    EXPECT_NE(tires[0].Calc, nullptr);
    EXPECT_EQ(tires[0].VersionId, 1);
    EXPECT_EQ(InfoParam_GetInf(InfoParam_TireRL), tires[0].Param);
    EXPECT_EQ(paramHookCalls, 1);
    EXPECT_EQ(paramHookSet, 11);
    EXPECT_EQ(static_cast<tTireHead *>(tires[0].Inst)->TireNo, 2);

    // a twin: stored in the twin slot, not bound
    ASSERT_EQ(Tire_New(&tires[1], f.c_str(), 2, 1, 1), 0);
    EXPECT_EQ(Tire_GetHandle(2, 1), &tires[1]);
    EXPECT_EQ(InfoParam_GetInf(InfoParam_TireRL), tires[0].Param);
    EXPECT_EQ(tires[1].OwnsParam, 1);

    Tire_Delete(&tires[0]);
    EXPECT_EQ(tires[0].Inst, nullptr);
    EXPECT_EQ(tires[0].Calc, nullptr);
    EXPECT_EQ(tires[0].Delete, nullptr);
}

TEST_F(TireShell, AnUnreadableFileIsReadOnceForWheelsSharingIt)
{
    const std::string missing = (dir / "Gone").string();
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(Tire_New(&tires[i], missing.c_str(), i, i % 2 == 0 ? 1 : -1, 0), -1) << i;
        EXPECT_EQ(Tire_GetHandle(i, 0), nullptr) << i;
        EXPECT_NE(tires[i].Inst, nullptr) << i; // a Dummy tire to drive on
    }
    EXPECT_EQ(log.problems().size(), 1u);
    EXPECT_EQ(log.count("Gone"), 1);
    // a new vehicle starts with tire 0 and tries again
    EXPECT_EQ(Tire_New(&tires[4], missing.c_str(), 0, 1, 0), -1);
    EXPECT_EQ(log.count("Gone"), 2);
    // an empty name is the Dummy tire without a word
    log.clear();
    EXPECT_EQ(Tire_New(&tires[5], "", 1, -1, 0), -1);
    EXPECT_TRUE(log.problems().empty());
}

TEST_F(TireShell, UnknownAndFailingKindsAreReportedOnce)
{
    struct Case {
        const char *keys;
        int tireNo, side, rc;
        const char *message;
    } cases[] = {
        {"FileIdent = Velmotra-Tire-Nope 1\n", 0, 1, -2, "Unknown tire kind, file '%s' (front left)"},
        {"FileIdent = Velmotra-Tire-Failing 1\n", 3, -1, -3, "Tire initialisation failed, file '%s' (rear right)"},
        {"FileIdent = Velmotra-Tire-Failing 1\n", 6, 1, -3, "Tire initialisation failed, file '%s' (rear2 left)"},
        {"FileIdent = Velmotra-Tire-Failing 1\nFail.Loudly = 1\n", 1, -1, -3, "Failing: my own reason"},
        {"FileIdent = Tire 1\n", 0, 1, -2, nullptr}, // the parser's message only
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        log.clear();
        const std::string f = file("T" + std::to_string(n++), c.keys);
        EXPECT_EQ(Tire_New(&tires[0], f.c_str(), c.tireNo, c.side, 0), c.rc);
        EXPECT_EQ(Tire_GetHandle(c.tireNo, 0), nullptr);
        ASSERT_EQ(log.problems().size(), 1u);
        if (c.message != nullptr) {
            char text[512];
            snprintf(text, sizeof text, c.message, f.c_str());
            EXPECT_EQ(log.problems()[0], std::string("E1 ") + text);
        }
        Tire_Delete(&tires[0]);
    }
}

TEST_F(TireShell, CalcModesFromTheSimulationPhase)
{
    const int modes[] = {0, 1, 2, 2, 4, 3, 5, 6, 7, 0, 0, 0};
    for (int phase = 0; phase <= SP_Idle; phase++)
        EXPECT_EQ(Tire_SimPhase2CalcMode(phase), modes[phase]) << Vhcl_SimPhase_Str(phase);
    EXPECT_EQ(Tire_SimPhase2CalcMode(-1), 0);
}

TEST_F(TireShell, ContactPointModifiers)
{
    struct Case {
        const char *keys;
        bool created;
        const char *message;
    } cases[] = {
        {"", false, nullptr}, // "null 1" by default
        {"TireCPMod.Kind = null 1\n", false, nullptr},
        {"TireCPMod.Kind = Bend 2\n", false, "E1 TireCPMod: Unknown kind 'Bend', version 2"},
        {"TireCPMod.Kind = NoCalc 1\n", false, nullptr},
        {"TireCPMod.Kind = Lift 1\n", true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        log.clear();
        cpDeclared = cpDeleted = 0;
        Params p(c.keys);
        tTireCPMod *mod = CPMod_New(p, 4, 1, 0);
        EXPECT_EQ(mod != nullptr, c.created);
        EXPECT_EQ(log.problems(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        if (mod == nullptr)
            continue;
        EXPECT_EQ(cpDeclared, 1);
        tRoadGeoEvalResult road{{1, 2, 3}, {0, 0, 1}, 1, 0, 0.8};
        double vel[3] = {0, 0, 0};
        EXPECT_EQ(CPMod_Calc(mod, &road, vel, 0.001), 0);
        EXPECT_DOUBLE_EQ(road.xyz[2], 3.01);
        EXPECT_DOUBLE_EQ(road.friction, 0.4);
        EXPECT_EQ(road.normal[2], 1);
        EXPECT_EQ(road.onRoad, 1);
        CPMod_Delete(mod);
        EXPECT_EQ(cpDeleted, 1);
    }
}

TEST_F(TireShell, HeaderGetsTheModifierAndTheTireDeletesIt)
{
    const std::string f =
        file("Head", "FileIdent = Velmotra-Tire-HeadKind 1\nTireCPMod.Kind = Lift 1\nNomWidth = 0.25\n");
    cpDeleted = 0;
    ASSERT_EQ(Tire_New(&tires[0], f.c_str(), 0, 1, 0), 0);
    const tTireHead *h = static_cast<const tTireHead *>(tires[0].Inst);
    EXPECT_NE(h->CPMod, nullptr);
    EXPECT_EQ(h->NomWidth, 0.25);
    EXPECT_NE(h->RoadEval, nullptr); // on the environment's road (none here)
    Tire_Delete(&tires[0]);
    EXPECT_EQ(cpDeleted, 1);
}

// A kind failing after its header got the modifier and the road handle: the shell frees both (the
// road handle's leak shows in the leak check at the test program's end).
TEST_F(TireShell, AKindFailingAfterItsHeaderLeavesNothingBehind)
{
    const std::string f = file("Fails", "FileIdent = Velmotra-Tire-HeadThenFail 1\nTireCPMod.Kind = Lift 1\n");
    cpDeleted = 0;
    EXPECT_EQ(Tire_New(&tires[0], f.c_str(), 0, 1, 0), -3);
    EXPECT_EQ(tires[0].Inst, nullptr);
    EXPECT_EQ(cpDeleted, 1);
    // A good tire after it keeps what its header got.
    const std::string good = file("Good", "FileIdent = Velmotra-Tire-HeadKind 1\nTireCPMod.Kind = Lift 1\n");
    ASSERT_EQ(Tire_New(&tires[1], good.c_str(), 1, -1, 0), 0);
    EXPECT_NE(static_cast<const tTireHead *>(tires[1].Inst)->RoadEval, nullptr);
    EXPECT_EQ(cpDeleted, 1);
}

TEST_F(TireShell, DummyTireData)
{
    Params p;
    Tire_SetDummy(p);
    EXPECT_STREQ(iGetStrOpt(p, "FileIdent", ""), "Velmotra-Tire-Dummy 1");
    EXPECT_STREQ(iGetStrOpt(p, "Wheel.mass", ""), "0.001");
    EXPECT_STREQ(iGetStrOpt(p, "Carrier.I", ""), "0.0\t0.0\t0.0");
    EXPECT_STREQ(iGetStrOpt(p, "WheelCarrier.mass", ""), "0.0");
}

} // namespace
