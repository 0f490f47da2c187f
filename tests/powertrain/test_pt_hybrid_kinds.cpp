// Tests of the electric and hybrid powertrain kinds and of the motor gearboxes: the gearbox of each
// motor under its own keys and quantities and what it refuses; the battery-electric kind's motor
// count, its fallback to the Dummy powertrain, the ratios it hands the control and the slots it
// releases; the planetary gear of the power split; the serial drive's open clutch and one-speed
// gearbox; the generator speed warning; and an axle split without electric motor.
#include "hybrid_test_util.h"

#include "DataDict.h"

#include <cmath>
#include <cstdio>

using hybridtest::carText;
using hybridtest::HybridTest;
using hybridtest::replaced;

namespace {

void *gearBoxNew(tInfos *, tPTGearBox_CfgIF *, const char *, const char *)
{
    static int instance;
    return &instance;
}
int gearBoxCalc(void *, tPTGearBox_IF *, double)
{
    return 0;
}
void gearBoxDelete(void *) {}

bool slotEmpty(int m)
{
    const tPTGearBoxSlot &s = powerTrain.PTGearBoxM[m];
    for (tModelOp op : s.Kind.Op)
        if (op != nullptr)
            return false;
    return s.Inst == nullptr;
}

class MotorGearBox : public HybridTest {};

} // namespace

TEST_F(MotorGearBox, KeysAndQuantitiesFollowTheMotorAndTheStepJoinsMotorAndDriveSource)
{
    key("PowerTrain.GearBoxM.Kind", "NoGearBox 1");
    key("PowerTrain.GearBoxM2.Kind", "NoGearBox 1");
    ASSERT_EQ(GearBoxM_New(inf, 0), 0) << problems();
    ASSERT_EQ(GearBoxM_New(inf, 2), 0) << problems();
    EXPECT_TRUE(declared("PT.GearBoxM.GearNo"));
    EXPECT_TRUE(declared("PT.GearBoxM2.GearNo"));
    EXPECT_FALSE(declared("PT.GearBoxM1.GearNo"));
    // Only the first motor's gearbox output is writable from outside.
    EXPECT_EQ(DDictGetEntry("PT.GearBoxM.rotv_out")->DVAPlace, DVA_VC);
    EXPECT_EQ(DDictGetEntry("PT.GearBoxM2.rotv_out")->DVAPlace, DVA_None);

    tPTMotor_IF &motor = PowerTrain.Motor_IF[2];
    motor.Trq = 12;
    motor.Inert = 0.3;
    PowerTrain.DriveLine_IF.DriveIn[3].Trq_in = 99; // assigned, not added to
    PowerTrain.DriveLine_IF.DriveOut[3].rotv_in = 40;
    EXPECT_EQ(GearBoxM_Calc(2, 3, 0.001), 0);
    EXPECT_DOUBLE_EQ(PowerTrain.DriveLine_IF.DriveIn[3].Trq_in, 12);
    EXPECT_DOUBLE_EQ(PowerTrain.DriveLine_IF.DriveIn[3].Inert_in, 0.3);
    EXPECT_DOUBLE_EQ(motor.rotv, 40);
    EXPECT_EQ(PowerTrain.GearBoxM_IF[2].GearNo, 1);
    GearBoxM_Delete(0);
    GearBoxM_Delete(2);
    EXPECT_TRUE(slotEmpty(0));
    EXPECT_TRUE(slotEmpty(2));
}

TEST_F(MotorGearBox, RefusalsLeaveTheSlotEmpty)
{
    tModelDescr noDelete{}, noCalc{};
    noDelete.Slot[PTOp_New] = noCalc.Slot[PTOp_New] = reinterpret_cast<tModelOp>(gearBoxNew);
    noDelete.Slot[PTOp_Calc] = reinterpret_cast<tModelOp>(gearBoxCalc);
    noCalc.Slot[PTOp_Delete] = reinterpret_cast<tModelOp>(gearBoxDelete);
    Model_Register(ModelClass_PTGearBox, "NoDelete", &noDelete);
    Model_Register(ModelClass_PTGearBox, "NoCalc", &noCalc);
    const struct {
        const char *label;
        dttest::Keys keys;
        const char *message; // null: refused without a message of its own
    } cases[] = {
        {"no kind", {}, "PowerTrain.GearBoxM1: Missing parameter 'PowerTrain.GearBoxM1.Kind'"},
        {"file and kind",
         {{"PowerTrain.GearBoxM1.FName", "GB"}, {"PowerTrain.GearBoxM1.Kind", "NoGearBox 1"}},
         "It's not allowed to use keys 'PowerTrain.GearBoxM1.Kind' and 'PowerTrain.GearBoxM1.FName' together"},
        {"unknown kind",
         {{"PowerTrain.GearBoxM1.Kind", "Gears 2"}},
         "PowerTrain.GearBoxM1: Unknown kind 'Gears', version 2"},
        {"kind without Delete", {{"PowerTrain.GearBoxM1.Kind", "NoDelete 1"}}, nullptr},
        {"kind without Calc", {{"PowerTrain.GearBoxM1.Kind", "NoCalc 1"}}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(createWith([](tInfos *i) { return GearBoxM_New(i, 1); }, [] { GearBoxM_Delete(1); }, {}, c.keys), -1);
        EXPECT_TRUE(slotEmpty(1));
        if (c.message != nullptr) {
            EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << problems();
        }
    }
}

namespace {

class BEVKind : public HybridTest {};

} // namespace

// "PowerTrain.nMotor" 0 gives one motor, 9 gives four; every motor gets its gearbox, and Delete
// releases all four motor and gearbox slots.
TEST_F(BEVKind, MotorCountIsClampedAndDeleteReleasesEverySlot)
{
    const struct {
        const char *file, *nMotor;
        int motors;
    } cases[] = {{"BEVKeys", "0", 1}, {"BEV4Keys", "9", 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.nMotor);
        load(carText(c.file, [&](std::string k) {
            return replaced(k, "PowerTrain.nMotor = ", std::string("PowerTrain.nMotor = ") + c.nMotor + "\n#");
        }));
        ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
        EXPECT_EQ(MyPTGeneric.nMotor, c.motors);
        EXPECT_EQ(powerTrain.PowerTrain.CfgIF.PTKind, PTKind_BEV);
        for (int m = 0; m < 4; m++) {
            EXPECT_EQ(!slotEmpty(m), m < c.motors) << m;
            EXPECT_EQ(powerTrain.PTMotor[m + 1].Inst != nullptr, m < c.motors) << m;
        }
        PowerTrain_Delete();
        for (int m = 0; m < 4; m++) {
            EXPECT_TRUE(slotEmpty(m)) << m;
            EXPECT_EQ(powerTrain.PTMotor[m + 1].Inst, nullptr) << m;
        }
    }
}

TEST_F(BEVKind, ManualMotorGearBoxLeavesTheDummyPowertrain)
{
    load(carText("BEVKeys", [](std::string k) {
        return replaced(k, "PowerTrain.GearBoxM.Kind = NoGearBox 1",
                        "PowerTrain.GearBoxM.Kind = Manual 1\nPowerTrain.GearBoxM.iForwardGears = 3");
    }));
    EXPECT_EQ(PowerTrain_New(inf), -1);
    EXPECT_TRUE(capture->has("BEV: manual gearbox not supported", LogKind_Err)) << problems();
    const tModelDescr *dummy = Model_Lookup(ModelClass_PowerTrain, "Dummy");
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(powerTrain.PowerTrain.Kind.Op[PTOp_New], dummy->Slot[PTOp_New]);
    for (int m = 0; m < 4; m++)
        EXPECT_TRUE(slotEmpty(m)) << m;
}

// Motor 0's gearbox with an open clutch gives its motor no ratio to the wheels; motor 1's ratio is
// the driveline's times its gearbox's. No engine mount torque comes from an electric drive.
TEST_F(BEVKind, RatiosFollowEachMotorsGearBoxAndTheEngineMountStaysFree)
{
    load(carText("BEV2Keys"));
    ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
    powerTrain.PTGearBoxM[0].CfgIF.ClKind = PTClKind_Open;
    for (int k = 0; k < 3; k++)
        ASSERT_EQ(PowerTrain_Calc(0.001), 0);
    const tPTControl_IF &IF = PowerTrain.PTControl_IF;
    for (int w = 0; w < 4; w++) {
        SCOPED_TRACE(w);
        EXPECT_EQ(IF.MotorIn[0].i_M2W[w], 0);
        EXPECT_DOUBLE_EQ(IF.MotorIn[1].i_M2W[w],
                         PowerTrain.DriveLine_IF.DriveOut[1].i_D2W[w] * PowerTrain.GearBoxM_IF[1].i_TrqIn2Out);
    }
    EXPECT_GT(IF.MotorIn[1].i_M2W[2], 0); // motor 1 drives the rear wheels only
    EXPECT_EQ(IF.MotorIn[1].i_M2W[0], 0);
    EXPECT_EQ(PowerTrain.PowerTrain_IF.Trq_Supp2BdyEng.rx, 0);
    EXPECT_EQ(PowerTrain.PowerTrain_IF.Trq_Supp2BdyEng.ry, 0);
}

namespace {

class PowerSplitKind : public HybridTest {};

} // namespace

TEST_F(PowerSplitKind, PlanetGearEfficiencyIsBoundedAndTheCarrierFollowsRingAndSun)
{
    const struct {
        const char *eta;
        double factor, inverse;
    } cases[] = {{"0.0005", 0.001, 1000}, {"1.2", 1, 1}, {"0.9", 0.9, 1 / 0.9}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.eta);
        load(carText("PowerSplitKeys") + "PowerTrain.PlanetGear.Eta = " + c.eta + "\n");
        ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
        EXPECT_DOUBLE_EQ(MyPTGeneric.PlanetGear[0], 2.6);
        EXPECT_DOUBLE_EQ(MyPTGeneric.PlanetGear[1], c.factor);
        EXPECT_DOUBLE_EQ(MyPTGeneric.PlanetGear[2], c.inverse);
        EXPECT_EQ(powerTrain.PTControl.CfgIF.nPlanetGear, 1);
        EXPECT_DOUBLE_EQ(powerTrain.PTControl.CfgIF.PlanetGear.Ratio, 2.6);
        PowerTrain_Delete();
    }
    // The sun at rest, the ring at 26 rad/s: the carrier turns at 2.6 * 26 / 3.6 (the start state,
    // in which nothing accelerates yet).
    load(carText("PowerSplitKeys"));
    ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
    SimCore.State = SCState_StartSim;
    tPowerTrain_PreSimIF start{};
    start.rotv_out = 26;
    for (int w = 0; w < 4; w++)
        start.WheelRotv[w] = w < 2 ? 26 / 3.9 : 0;
    ASSERT_EQ(PT_PowerSplit_PreSimSetup(&MyPTGeneric, &start, &PowerTrain.PowerTrain_IF), 0);
    EXPECT_EQ(PowerTrain.ISG_IF.rotv, 0);
    PT_PowerSplit_Calc(&MyPTGeneric, &PowerTrain.PowerTrain_IF, 0.001);
    // The engine's drag on the sun moves it a little within the cycle.
    EXPECT_NEAR(PowerTrain.Clutch_IF.rotv_in, (2.6 * 26 + PowerTrain.ISG_IF.rotv) / 3.6, 0.03);
    EXPECT_NEAR(PowerTrain.Clutch_IF.rotv_in, 18.78, 0.1);
    EXPECT_DOUBLE_EQ(PowerTrain.Motor_IF[0].rotv, 26);
}

namespace {

class SerialKind : public HybridTest {};

} // namespace

// Whatever clutch the data name, the engine's stays open; a one-speed manual motor gearbox is
// reported as none, a manual one with two gears is refused.
TEST_F(SerialKind, OpensTheClutchAndAcceptsOnlyAOneSpeedManualMotorGearBox)
{
    load(carText("SerialKeys"));
    ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
    EXPECT_STREQ(iGetStrOpt(inf, "PowerTrain.Clutch.Kind", ""), "Open 1");
    EXPECT_EQ(powerTrain.PTClutch.CfgIF.ClKind, PTClKind_Open);
    EXPECT_EQ(powerTrain.PowerTrain.CfgIF.PTKind, PTKind_HEV_Serial);
    PowerTrain_Delete();

    auto manual = [](const char *gears) {
        return [gears](std::string k) {
            k = replaced(k, "PowerTrain.GearBoxM.Kind = Auto_AMT 1", "PowerTrain.GearBoxM.Kind = Manual 1");
            k = replaced(k, "PowerTrain.GearBoxM.iForwardGears:\n\t2.5",
                         std::string("PowerTrain.GearBoxM.iForwardGears:") + gears);
            k = replaced(k, "PowerTrain.TCU.Kind = Auto_AMT 1", "PowerTrain.TCU.Kind = null 1");
            return replaced(k, "PowerTrain.Control.Kind = Serial 1", "PowerTrain.Control.Kind = AnyPT");
        };
    };
    load(carText("SerialKeys", manual("\n\t2.5")));
    ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
    EXPECT_EQ(powerTrain.PowerTrain.CfgIF.GBKind, PTGBKind_NoGearBox);
    PowerTrain_Delete();

    load(carText("SerialKeys", manual("\n\t2.5\n\t1.5")));
    EXPECT_EQ(PowerTrain_New(inf), -1);
    EXPECT_TRUE(capture->has("HEV_Serial: manual gearbox only with one forward gear supported", LogKind_Err))
        << problems();
}

namespace {

class AxleSplitKind : public HybridTest {};

} // namespace

// A starter-generator slower than the engine is reported and the start goes on; an axle split
// without electric motor is refused by its control, whose strategy works on the motor's modules.
TEST_F(AxleSplitKind, WarnsOfASlowGeneratorAndIsRefusedWithoutElectricMotor)
{
    load(carText("AxleSplitKeys", [](std::string k) {
        return replaced(k, "PowerTrain.MotorISG.Gen.rotv_max = 8000", "PowerTrain.MotorISG.Gen.rotv_max = 6000");
    }));
    ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
    char text[256];
    snprintf(text, sizeof text,
             "PowerTrain 'AxleSplit': maximum possible generator speed of ISG motor is less than the maximum possible "
             "engine speed (6000 < %g rpm)",
             powerTrain.PTEngine.CfgIF.rotv_max * 9.549296586);
    EXPECT_TRUE(capture->has(text, LogKind_Warn)) << problems();
    EXPECT_EQ(MyPTGeneric.nMotor, 2);
    PowerTrain_Delete();

    load(carText("AxleSplitKeys",
                 [](std::string k) { return replaced(k, "PowerTrain.nMotor = 1", "PowerTrain.nMotor = 0"); }));
    EXPECT_EQ(PowerTrain_New(inf), -1);
    EXPECT_TRUE(
        capture->has("PowerTrain.Control AxleSplit: number of electric motors must be greater than 0", LogKind_Err))
        << problems();
    EXPECT_EQ(powerTrain.PTMotor[2].Inst, nullptr);
}
