// Which model simulates the vehicle: subsystems switched off by the vehicle file, the slot of an
// external vehicle model (a class-43 kind registered here) and the tire slots through which such
// a model creates, steps and checks its tires.
#include "vhcl_test_util.h"

#include "Tire.h"
#include "VhclModel.h"
#include "VqTestScratch.h"

#include <fstream>

using vhcltest::Params;
using vhcltest::VhclTest;

namespace {

// ---- a class-43 test kind -----------------------------------------------------------------------
struct TestModel {
    // Counts the steps of this one instance. A new instance starts at zero, so the result
    // modelCalc ties to the count does not depend on earlier tests.
    int calls = 0;
    double lastDt = 0;
};
// Kept outside the instance because modelDelete frees it, and a count inside could not be read
// afterwards. Both carry over from test to test, so a test zeroes the one it needs just before the
// call it measures.
int declared = 0, deleted = 0;

void *modelNew(tInfos *inf)
{
    // The key Test.Fail = 1 makes creation fail with a null instance, which RefusedModels expects
    // VhclModel_New to report as -1.
    return iGetIntOpt(inf, "Test.Fail", 0) ? nullptr : new TestModel;
}
int modelCalc(void *inst, double dt)
{
    auto *m = static_cast<TestModel *>(inst);
    m->calls++;
    m->lastDt = dt;
    // Only the third step gives a non-zero result, and -7 differs from the -1 used for refusals,
    // so a caller that passes the value through can be told from one that replaces it.
    return m->calls == 3 ? -7 : 0;
}
void modelDelete(void *inst)
{
    deleted++;
    delete static_cast<TestModel *>(inst);
}
void modelDeclQuants(void *)
{
    declared++;
}

// The two numbers bound the versions a vehicle file may ask for: with (2, 1) versions 1 and 2 are
// accepted and 3 is refused.
void registerModel(int version, int lowest)
{
    // Value-initialised, so every callback not set below is null.
    tModelDescr d{};
    d.VersionId = version;
    d.CompatVersionId = lowest;
    // The callbacks have different signatures but are stored as one pointer type. The cast checks
    // nothing, so each signature here must match the one the callback is called with.
    d.Std.New = reinterpret_cast<tModelOp>(modelNew);
    d.Std.Calc = reinterpret_cast<tModelOp>(modelCalc);
    d.Std.Delete = reinterpret_cast<tModelOp>(modelDelete);
    d.Std.DeclQuants = reinterpret_cast<tModelOp>(modelDeclQuants);
    ASSERT_EQ(Model_Register(ModelClass_Vehicle, "TestModel", &d), 0);
}

class VhclModelSlot : public VhclTest {
protected:
    void TearDown() override
    {
        // The slot is emptied before the base class cleans up the model registry, also when an
        // ASSERT has left a test early.
        VhclModel_Delete();
        VhclTest::TearDown();
    }
};

TEST_F(VhclModelSlot, SubsystemsSwitchedOffByTheVehicleFile)
{
    // Each row holds the keys and the expected answer. Off takes a missing file name together with
    // a kind that is absent, empty, none or VQ4SL 1; an unknown kind still counts as on.
    const std::pair<const char *, int> cases[] = {
        {"", 1}, // neither a kind nor a file name
        {"Brake.Kind = none\n", 1},
        {"Brake.Kind = VQ4SL 1\n", 1},
        {"Brake.Kind =\n", 1},
        {"Brake.Kind = HydESP 4\n", 0},
        {"Brake.Kind = nonesuch\n", 0},
        {"Brake.FName = Missing\n", 0}, // a file that cannot be read: not off
        {"Brake.Kind = none\nBrake.FName = X\n", 0},
    };
    for (const auto &[keys, off] : cases) {
        Params p(keys);
        EXPECT_EQ(Vehicle_SubsystemDisabled(p, "Brake"), off) << keys;
    }
}

TEST_F(VhclModelSlot, ExternalModelFromTheVehicleFile)
{
    registerModel(2, 1);
    // The last part of the identification names the registered kind, the number its version.
    Params p("FileIdent = Velmotra-Car-TestModel 2\n");
    // Fatal on failure, because the instance is dereferenced further down.
    ASSERT_EQ(VhclModel_New(p), 0);
    ASSERT_NE(VhclModelData, nullptr);
    EXPECT_EQ(VhclModel_Calc(0.001), 0);
    EXPECT_EQ(VhclModel_Calc(0.002), 0);
    EXPECT_EQ(VhclModel_Calc(0.003), -7); // the kind's result
    // The slot's data pointer is the very instance modelNew returned, and the step size reached it
    // unchanged.
    EXPECT_EQ(static_cast<TestModel *>(VhclModelData)->lastDt, 0.003);
    declared = 0;
    VhclModel_DeclQuants();
    EXPECT_EQ(declared, 1);
    deleted = 0;
    VhclModel_Delete();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(VhclModel, nullptr);
    EXPECT_EQ(VhclModel_Calc(0.001), 0); // an empty slot does nothing
    VhclModel_DeclQuants();
    EXPECT_EQ(declared, 1);
}

TEST_F(VhclModelSlot, RefusedModels)
{
    registerModel(2, 1);
    // A null message means that only the refusal itself is checked, not the text logged for it.
    struct Case {
        int vhclClass;
        const char *ident;
        const char *message;
    } cases[] = {
        {VhclClass_Car, "Velmotra-Car-Other 1", "E1 Car: Unknown vehicle kind 'Other', version 1"},
        {VhclClass_Truck, "Velmotra-Truck-TestModel 3", "E1 Truck: Unsupported version (got 3, expected 1..2)"},
        {VhclClass_Car, "Velmotra-Truck-TestModel 1", nullptr},
        {VhclClass_Trailer, "Velmotra-Car-TestModel 1", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ident);
        // The comparison takes the whole list of problems, so those of the row before must be
        // gone.
        log.clear();
        // The class must be set before the model is created, since the last two rows are refused
        // for naming another class than this one.
        SimCore.VhclClass = c.vhclClass;
        Params p(std::string("FileIdent = ") + c.ident + "\n");
        EXPECT_EQ(VhclModel_New(p), -1);
        EXPECT_EQ(VhclModel, nullptr); // the slot stays empty
        EXPECT_EQ(VhclModelData, nullptr);
        if (c.message != nullptr) {
            EXPECT_EQ(log.problems(), std::vector<std::string>{c.message});
        }
        VhclModel_Delete();
    }
    // Kind, version and class all fit here, so the refusal can only come from modelNew returning
    // null.
    Params failing("FileIdent = Velmotra-Car-TestModel 1\nTest.Fail = 1\n");
    // The loop left the class at that of its last row, the trailer.
    SimCore.VhclClass = VhclClass_Car;
    EXPECT_EQ(VhclModel_New(failing), -1);
    EXPECT_EQ(VhclModel, nullptr);
    declared = 0;
    VhclModel_DeclQuants(); // nothing of the refused kind is called
    EXPECT_EQ(declared, 0);
}

TEST_F(VhclModelSlot, TireSlotsAndPhaseNames)
{
    tTire a{}, b{};
    Tire_SetHandle(3, 0, &a);
    Tire_SetHandle(3, 1, &b);
    // Positions 26 and -1 lie outside the slots: setting them is ignored and reading them gives
    // null.
    Tire_SetHandle(26, 0, &a);
    Tire_SetHandle(-1, 0, &a);
    EXPECT_EQ(Tire_GetHandle(3, 0), &a);
    EXPECT_EQ(Tire_GetHandle(3, 1), &b);
    EXPECT_EQ(Tire_GetHandle(26, 0), nullptr);
    EXPECT_EQ(Tire_GetHandle(-1, 0), nullptr);
    // Without a twin index the first tire of the position is returned, a and not b.
    EXPECT_EQ(VhclModel_Tire_GetHandle(3), &a);
    // The slots hold plain pointers to locals of this test, so they are cleared before those go
    // out of scope.
    Tire_SetHandle(3, 0, nullptr);
    Tire_SetHandle(3, 1, nullptr);
    EXPECT_STREQ(Vhcl_SimPhase_Str(2), "SP PrepModel (KO)");
    EXPECT_STREQ(Vhcl_SimPhase_Str(11), "SP Idle");
    EXPECT_STREQ(Vhcl_SimPhase_Str(12), "");
}

// ---- tires of an external model -----------------------------------------------------------------
class ExternalTires : public VhclTest {
protected:
    void SetUp() override
    {
        VhclTest::SetUp();
        Tire_Register_Dummy();
        dir = vqtest::ScratchDir();
        std::filesystem::create_directories(dir / "Data/Tire");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a tire reads it.
        std::ofstream(dir / "Data/Tire/Small") << "#INFOFILE1.1 - Do not remove this line!\n"
                                                  "FileIdent = Velmotra-Tire-Dummy 1\n";
        appDir = dir.string();
        // The core gets raw pointers into string members of the fixture. The strings must not
        // change while they are in use, and TearDown resets the pointers before the members are
        // destroyed.
        SimCore.AppDir = appDir.data();
        SimCore.DataDir = dataDir.data();
        SimCore.TestRun = testRun;
        Vehicle_InitVhclCfg(VhclClass_Car);
        Vehicle.Source = VhclSource_External;
    }
    void TearDown() override
    {
        // Runs over all four positions whatever the test created, so both deletions also meet
        // empty slots and tires.
        for (int i = 0; i < 4; i++) {
            VhclModel_Tire_Delete(i);
            Tire_Delete(&tires[i]);
        }
        SimCore.AppDir = SimCore.DataDir = nullptr;
        VhclTest::TearDown();
    }
    std::filesystem::path dir;
    std::string appDir, dataDir = "Data";
    Params testRun{"Tire.1 = Small\n"};
    tTire tires[4]{};
};

TEST_F(ExternalTires, CreatedFromTheTestRunOrTheVehicleFile)
{
    // One case per wheel: 0 is named by the vehicle file alone, 1 by both with the test run
    // winning, 2 by neither, and 3 names a file that does not exist.
    Params vehicle("Tire.0 = Small\nTire.1 = NotUsedBecauseTheTestRunNamesOne\nTire.3 = Missing\n");
    EXPECT_EQ(VhclModel_Tire_New(&tires[0], vehicle, 0, 1, 0), 0);
    EXPECT_EQ(VhclModel_Tire_New(&tires[1], vehicle, 1, -1, 0), 0);
    EXPECT_EQ(VhclModel_Tire_New(&tires[2], vehicle, 2, 1, 0), 0);   // no name: no tire
    EXPECT_EQ(VhclModel_Tire_New(&tires[3], vehicle, 3, -1, 0), -1); // unreadable file
    // The last argument asks for a twin tire, which is refused even though the same wheel without
    // a name gave 0 above.
    EXPECT_EQ(VhclModel_Tire_New(&tires[2], vehicle, 2, 1, 1), -1);
    EXPECT_TRUE(log.has("UserVehicle: twin tire for tire=2 not supported", LogKind_Err));
    EXPECT_EQ(VhclModel_Tire_GetHandle(0), &tires[0]);
    EXPECT_EQ(VhclModel_Tire_GetHandle(1), &tires[1]);
    EXPECT_EQ(VhclModel_Tire_GetHandle(2), nullptr);
    EXPECT_EQ(VhclModel_Tire_GetHandle(3), nullptr);
    // the Dummy tire's sizes go into the configuration
    EXPECT_EQ(Vehicle.Cfg.Wheel[1].NomRadius, 0.31);
    EXPECT_EQ(Vehicle.Cfg.Wheel[1].RimRadius, 0.2);
    EXPECT_EQ(Vehicle.Cfg.Wheel[1].NomWidth, 0.2);
    EXPECT_EQ(Vehicle.Cfg.Wheel[1].FLoadMax, 6000);
    EXPECT_EQ(Vehicle.Cfg.Wheel[2].NomRadius, 0.31); // the default vehicle's

    // Both components start at 500, so the step shows that it clears component 0 and keeps
    // component 2.
    tires[0].IF.Frc_W[0] = tires[0].IF.Frc_W[2] = 500;
    EXPECT_EQ(VhclModel_Tire_Calc_No(0, 0.001), 0);
    EXPECT_EQ(tires[0].IF.CalcMode, TireCalcSim);
    EXPECT_EQ(tires[0].IF.Frc_W[0], 0);
    EXPECT_EQ(tires[0].IF.Frc_W[2], 500);
    EXPECT_EQ(VhclModel_Tire_Calc_No(2, 0.001), 0);

    // The second argument selects the interface asked for: 0 the contact point interface, 1 the
    // standard tire interface. The same tire passes the first and fails the second.
    EXPECT_EQ(VhclModel_Tire_Check(0, 0), 0);
    EXPECT_EQ(VhclModel_Tire_Check(0, 1), -1);
    EXPECT_EQ(VhclModel_Tire_Check(2, 0), -1);
    Vehicle.Source = VhclSource_Car;
    EXPECT_EQ(VhclModel_Tire_Check(0, 0), -1);
    tires[1].OwnRoadContact = 1;
    Vehicle.Source = VhclSource_External;
    EXPECT_EQ(VhclModel_Tire_Check(1, 0), -1);
    const std::vector<std::string> expected = {"E1 Tire FL: Not a Standard Tire Interface (STI) tire",
                                               "E1 Tire RL: No tire data", "E1 Tire FL: Unsupported vehicle kind",
                                               "E1 Tire FR: Not a Contact Point Interface (CPI) tire"};
    // The creations above logged errors too, so the log is cleared and the four failing checks are
    // repeated in the order of the expected list.
    log.clear();
    EXPECT_EQ(VhclModel_Tire_Check(0, 1), -1);
    EXPECT_EQ(VhclModel_Tire_Check(2, 0), -1);
    Vehicle.Source = VhclSource_Car;
    EXPECT_EQ(VhclModel_Tire_Check(0, 0), -1);
    Vehicle.Source = VhclSource_External;
    EXPECT_EQ(VhclModel_Tire_Check(1, 0), -1);
    EXPECT_EQ(log.problems(), expected);

    VhclModel_Tire_Delete(0);
    EXPECT_EQ(VhclModel_Tire_GetHandle(0), nullptr);
    EXPECT_EQ(tires[0].Inst, nullptr);
}

TEST_F(ExternalTires, DummyTestRunGivesDummyTires)
{
    Params dummyRun("~SimCore.DummyTestRun = 1\n");
    SimCore.TestRun = dummyRun;
    // The same name made wheel 3 fail in the test before; in a dummy test run it gives a tire and
    // logs no problem.
    Params vehicle("Tire.0 = Missing\n");
    EXPECT_EQ(VhclModel_Tire_New(&tires[0], vehicle, 0, 1, 0), 0);
    EXPECT_EQ(VhclModel_Tire_GetHandle(0), &tires[0]);
    ASSERT_NE(tires[0].Inst, nullptr);
    EXPECT_TRUE(log.problems().empty());
}

} // namespace
