// Tests of the brake module frame: kind selection and its failures, the torque factors per wheel,
// the step around the kind (pedal at the start, inputs from environment and powertrain, wheel sums,
// drive-source targets written from outside), the disabled brake and the clean-up at the end.
#include "brake_test_util.h"

#include "ModelManager.h"
#include "PowerTrain.h"

#include <cmath>
#include <string>
#include <vector>

using braketest::BrakeTest;

namespace {

// A kind that counts its steps, sets fixed torques and may fail.
struct Probe {
    int calls = 0;
    int result = 0;
    // The -1 start values lie outside what the tests hand in, so a step that never reached the
    // kind can be told from one that delivered a real 0, as the pedal test expects at the start.
    double T_env = -1, Trq_Reg_max = -1, Trq_Reg = -1, pedal = -1;
};
// One instance shared by the callbacks and the tests: probeNew hands out its address as the kind's
// instance, probeCalc ignores the instance argument and writes here directly, and a test sets
// result before a step and reads the copied inputs after it.
Probe probe;

// Like many a user kind it reads an optional key and takes the default when the value is no number.
void *probeNew(tInfos *inf, tBrake_CfgIF *, const char *)
{
    // The value read is dropped on purpose; the call matters for the error it logs when the text
    // is no number, while the kind itself still returns a valid instance.
    iGetDblOpt(inf, "Probe.Gain", 1);
    return &probe;
}
int probeCalc(void *, tBrakeIF *IF, double)
{
    probe.calls++;
    probe.T_env = IF->T_env;
    // Index 1 is the front right wheel, the one whose limits the step test fills through
    // Vehicle.FR.
    probe.Trq_Reg_max = IF->Trq_Reg_max[1];
    probe.Trq_Reg = IF->Trq_Reg[1];
    probe.pedal = IF->Pedal;
    // All eight slots are filled whatever the vehicle has, with a different torque for each wheel
    // (100, 200, ... 800), so a mixed-up index or a write beyond the vehicle's wheels shows in the
    // expected numbers.
    for (int i = 0; i < 8; i++) {
        IF->Trq_WB[i] = 100 * (i + 1);
        IF->Trq_PB[i] = 1;
        IF->Trq_Reg_trg[i] = 7;
    }
    // Returned only after the outputs are set, so a failing step still leaves torques for the
    // frame to pass on.
    return probe.result;
}

class Frame : public BrakeTest {
protected:
    void SetUp() override
    {
        BrakeTest::SetUp();
        // The probe outlives each test, so a failure code such as -3 would otherwise carry over
        // into the next test run in the same process.
        probe = Probe{};
        tModelDescr d{};
        // The casts to the general function type switch off the compiler's signature check; the
        // parameter lists of probeNew and probeCalc have to match what the brake frame calls them
        // with.
        d.Std.New = reinterpret_cast<tModelOp>(probeNew);
        d.Std.Calc = reinterpret_cast<tModelOp>(probeCalc);
        Model_Register(ModelClass_Brake, "Probe", &d);
    }
};

TEST_F(Frame, KindIsCreatedAndItsQuantitiesDeclaredForEveryWheel)
{
    set("Brake.Kind", "Dummy");
    ASSERT_EQ(Brake_New(inf), 0);
    ASSERT_EQ(Brake.CfgIF, &brake.CfgIF);
    EXPECT_EQ(brake.CfgIF.nWheels, 4);
    EXPECT_EQ(brake.CfgIF.VehicleClassId, VhclClass_Car);
    for (const char *name : {"Brake.Pedal", "Brake.Park", "Brake.Trq_WB_FL", "Brake.Trq_PB_RR", "Brake.Trq_Reg_trg_RL",
                             "Brake.Trq_FR_ext", "Brake.Trq_RR_tot", "Brake.Trq_DriveSrc_trg_3"})
        EXPECT_NE(DDictGetEntry(name), nullptr) << name;
    // Quantities follow the vehicle's wheel count: with four wheels the fifth wheel's name must
    // not be declared.
    EXPECT_EQ(DDictGetEntry("Brake.Trq_WB_RL2"), nullptr);
    EXPECT_EQ(InfoParam_GetInf(InfoParam_Brake), inf);
}

struct SelectionCase {
    const char *label;
    std::vector<std::pair<const char *, const char *>> keys;
    const char *message;
};

TEST_F(Frame, SelectionFailuresAreLoggedAndRefused)
{
    const SelectionCase cases[] = {
        {"no kind", {}, "Brake: Missing parameter 'Brake.Kind'"},
        {"unknown kind", {{"Brake.Kind", "Nope 2"}}, "Brake: Unknown kind 'Nope', version 2"},
        {"Hyd of a later version", {{"Brake.Kind", "Hyd 2"}}, "Brake: Unknown kind 'Hyd', version 2"},
        {"kind and file together", {{"Brake.Kind", "Dummy"}, {"Brake.FName", "Brake_Dummy"}}, "not allowed"},
    };
    for (const SelectionCase &c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one parameter set, so the keys of the case before are removed first;
        // otherwise "no kind" or a lone kind could be tested with leftovers.
        unset("Brake.Kind");
        unset("Brake.FName");
        for (const auto &[k, v] : c.keys)
            set(k, v);
        // Clearing the log keeps a message from an earlier case from satisfying this one.
        capture->clear();
        EXPECT_EQ(Brake_New(inf), -1);
        EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << testing::PrintToString(capture->problems());
        Brake_Delete();
    }
}

TEST_F(Frame, BrakeFileGivesTheKindByItsFileIdent)
{
    std::string dir = std::string(VQ_TEST_DATA_DIR) + "/chassis";
    SimCore.AppDir = dir.data();
    SimCore.DataDir = const_cast<char *>("Data");
    set("Brake.FName", "Brake_Dummy");
    EXPECT_EQ(Brake_New(inf), 0);
    tInfos *file = InfoParam_GetInf(InfoParam_Brake);
    ASSERT_NE(file, nullptr);
    // With a file of its own, the brake's registered parameters are a separate handle, unlike a
    // kind named directly in the vehicle's data, where both are the same.
    EXPECT_NE(file, inf);
    Brake_Delete();

    set("Brake.FName", "HydESP_Demo"); // a file of another class
    EXPECT_EQ(Brake_New(inf), -1);
    EXPECT_TRUE(capture->has("Brake: Unsupported file format", LogKind_Err));
}

TEST_F(Frame, AmplifyScalesEachWheelsTotalAndRefusesMoreValuesThanWheels)
{
    set("Brake.Kind", "Probe");
    set("Brake.Torque.Amplify", "2\n0.5");
    ASSERT_EQ(Brake_New(inf), 0);
    for (int i = 0; i < 4; i++)
        Brake.Trq_ext[i] = 10;
    // The outside torque joins the sum before the factor applies: wheel 0 gives (100 + 1 + 10) x 2
    // = 222, wheel 1 gives (200 + 1 + 10) x 0.5 = 105.5.
    Brake_Calc(0.001);
    // (100 (i+1) + 1 + 10) x factor; the wheels without a value keep the factor 1.
    const double expected[4] = {222, 105.5, 311, 411};
    for (int i = 0; i < 4; i++) {
        EXPECT_DOUBLE_EQ(Brake.Trq_tot[i], expected[i]) << i;
        EXPECT_DOUBLE_EQ(Vehicle.Wheel[i]->Trq_Brake, expected[i]) << i;
        // The regenerative target is passed on unscaled: it stays 7 on wheels with the factors 2
        // and 0.5 alike.
        EXPECT_EQ(Vehicle.Wheel[i]->Trq_BrakeReg_trg, 7) << i;
    }
    EXPECT_EQ(Vehicle.RL2.Trq_Brake, 0); // beyond the vehicle's wheels nothing is touched
    // The kind's own output for the fifth slot, 100 x 5, stays in the brake record even though no
    // wheel receives it.
    EXPECT_EQ(Brake.Trq_WB[4], 500);
    Brake_Delete();

    set("Brake.Torque.Amplify", "1\n1\n1\n1\n1");
    EXPECT_EQ(Brake_New(inf), -1);
    EXPECT_NE(brake.Inst, nullptr); // the kind exists; the start fails
    EXPECT_EQ(brake.Amplify[0], 1);
    EXPECT_TRUE(capture->has("Brake.Torque.Amplify", LogKind_Err));
}

// A parameter error the kind's getter logged, though the kind went on with its default.
TEST_F(Frame, ParameterErrorDuringTheKindsNewFailsTheStart)
{
    set("Brake.Kind", "Probe");
    set("Probe.Gain", "high");
    EXPECT_EQ(Brake_New(inf), -1);
    EXPECT_NE(brake.Inst, nullptr);
    EXPECT_TRUE(capture->has("Value of 'Probe.Gain' is not a number", LogKind_Err));
}

TEST_F(Frame, StepHandsEnvironmentAndPowertrainToTheKindAndZeroesThePedalAtTheStart)
{
    set("Brake.Kind", "Probe");
    ASSERT_EQ(Brake_New(inf), 0);
    Env.Temperature = 260;
    Vehicle.FR.Trq_BrakeReg_max = 300;
    Vehicle.FR.Trq_BrakeReg = 120;
    Brake.Pedal = 0.7;
    // In this state the kind must see a released pedal, whatever was written to the record before
    // the step.
    SimCore.State = SCState_StartSim;
    EXPECT_EQ(Brake_Calc(0.001), 0);
    EXPECT_EQ(probe.pedal, 0);
    EXPECT_EQ(probe.T_env, 260);
    EXPECT_EQ(probe.Trq_Reg_max, 300);
    EXPECT_EQ(probe.Trq_Reg, 120);
    SimCore.State = SCState_Simulate;
    // Written again so that the second step starts from the same 0.7 and only the simulation state
    // differs.
    Brake.Pedal = 0.7;
    Brake_Calc(0.001);
    EXPECT_EQ(probe.pedal, 0.7);
}

TEST_F(Frame, FailingKindFailsTheStepAfterTheWheelsGotTheirTorques)
{
    set("Brake.Kind", "Probe");
    ASSERT_EQ(Brake_New(inf), 0);
    probe.result = -3;
    // The frame reports any such failure as -1; the kind's own code -3 is not handed through.
    EXPECT_EQ(Brake_Calc(0.001), -1);
    // 100 from the wheel brake plus 1 from the park brake, with no outside torque and the factor
    // 1.
    EXPECT_EQ(Vehicle.FL.Trq_Brake, 101);
}

TEST_F(Frame, DriveSourceTargetsAreUnsetUntilWrittenFromOutside)
{
    set("Brake.Kind", "Dummy");
    ASSERT_EQ(Brake_New(inf), 0);
    cycle();
    // All eight entries are checked, and -99999 marks "no target", since 0 would be a meaningful
    // torque request.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(Vehicle.Trq_DriveSrc_trg[i], -99999.0) << i;

    ASSERT_EQ(DVA_WriteRequest("Brake.Trq_DriveSrc_trg_2", 0, 3, 0, 0, 150), 0);
    for (int k = 0; k < 3; k++) {
        cycle();
        EXPECT_EQ(Vehicle.Trq_DriveSrc_trg[2], 150) << k;
        // The neighbouring entry keeps its marker, so a write to one drive source does not spill
        // over to another.
        EXPECT_EQ(Vehicle.Trq_DriveSrc_trg[1], -99999.0);
    }
    cycle();
    EXPECT_EQ(Vehicle.Trq_DriveSrc_trg[2], 150); // the last written value stays in the record

    ASSERT_EQ(DVA_WriteRequest("Brake.Trq_FL_ext", 0, 1, 0, 0, 40), 0);
    DVA_HandleWriteAccess(DVA_VC);
    cycle();
    // The Dummy kind adds no torque here, so the wheel gets exactly the 40 written from outside.
    EXPECT_EQ(Vehicle.FL.Trq_Brake, 40);
}

TEST_F(Frame, DisabledBrakePassesOnlyTheOutsideTorquesWithoutFactor)
{
    BrakeDisabled = 1;
    Brake.Trq_ext[0] = 55;
    Brake_CalcPost(0.001);
    EXPECT_EQ(Vehicle.FL.Trq_Brake, 55);
    EXPECT_EQ(Brake.Trq_tot[0], 55);
    EXPECT_EQ(Vehicle.FR.Trq_Brake, 0);
}

TEST_F(Frame, VehicleFrameDecidesTheDisabledBrakeFromTheVehicleParameters)
{
    PowerTrain_Init();
    set("FileIdent", "Velmotra-Car 6");
    SimCore.VehicleInf = inf;
    SimCore.VhclLoad = 1;
    // A missing key, "none" and an empty value all have to disable the brake; only a real kind
    // name enables it and leaves an interface behind.
    struct Case {
        const char *kind;
        int disabled;
    } cases[] = {{nullptr, 1}, {"none", 1}, {"", 1}, {"Dummy", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind != nullptr ? c.kind : "(no key)");
        unset("Brake.Kind");
        if (c.kind != nullptr)
            set("Brake.Kind", c.kind);
        Brake_Init();
        Vhcl_New();
        EXPECT_EQ(BrakeDisabled, c.disabled);
        EXPECT_EQ(Brake.CfgIF != nullptr, c.disabled == 0);
        Brake.Trq_ext[0] = 30;
        Brake.Trq_WB[0] = c.disabled ? 1000 : 0; // a disabled brake's own torques do not count
        Vhcl_Calc(0.001);
        EXPECT_EQ(Vehicle.FL.Trq_Brake, c.disabled ? 1030 : 30);
        // Each case creates the vehicle anew, so it is deleted before the next one changes the
        // kind.
        Vhcl_Delete(0);
    }
    // These globals outlive the test; the vehicle handle in particular would keep pointing to this
    // fixture's parameter set.
    SimCore.VehicleInf = nullptr;
    SimCore.VhclLoad = 0;
    PowerTrainDisabled = 0;
}

TEST_F(Frame, DeleteLeavesTheRecordAsAtStartUp)
{
    presDistrib();
    ASSERT_EQ(Brake_New(inf), 0);
    Brake.Pedal = 1;
    Brake.Trq_ext[1] = 5;
    run(0.2);
    // Makes sure the record holds real values before the deletion; otherwise the zeros expected
    // below would prove nothing.
    ASSERT_GT(Brake.Trq_WB[0], 0);
    ASSERT_NE(Brake.HydBrakeSys_IF.CfgIF, nullptr);
    Brake_Delete();
    EXPECT_EQ(Brake.CfgIF, nullptr);
    EXPECT_EQ(Brake.Trq_ext[1], 0);
    EXPECT_EQ(Brake.Trq_tot[0], 0);
    EXPECT_EQ(Brake.Trq_WB[0], 0);
    EXPECT_EQ(Brake.HydBrakeSys_IF.CfgIF, nullptr);
    EXPECT_EQ(Brake.HydBrakeSys_IF.pMC, 0);
    EXPECT_EQ(Brake.HydBrakeCU_IF.CfgIF, nullptr);
    for (int i = 0; i < 8; i++) {
        // The targets go back to their "unset" marker, not to 0, so clearing the whole record with
        // zeros alone would not be enough.
        EXPECT_EQ(Brake.Trq_DriveSrc_trg[i], -99999.0);
        EXPECT_EQ(Brake.HydBrakeCU_IF.Trq_DriveSrc_trg[i], -99999.0);
    }
    EXPECT_EQ(brake.Inst, nullptr);
    EXPECT_EQ(brake.Calc, nullptr);
    EXPECT_EQ(Brake_Calc(0.001), 0); // a step without kind does no harm
}

} // namespace
