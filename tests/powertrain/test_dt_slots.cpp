// Tests of the drivetrain component slots: kind selection from a key or a separate file, the
// fuel tank, what each slot hands over per sub-step, the drive sources, and the configuration
// readers for kinds that take their data from keys.
#include "dt_test_util.h"

#include "Env.h"
#include "LinMap.h"

#include <cmath>
#include <cstdlib>
#include <string>

using dttest::DTTest;

namespace {

// Access to one component slot through function pointers, so that a single test body can run over
// engine, clutch and gearbox alike.
struct Component {
    const char *prefix;
    int (*create)(tInfos *);
    // Returns a reference, so each call shows the slot as it is at that moment and not as it was
    // when the table was built.
    tPTKindOps9 &(*ops)();
    void *&(*inst)();
    void *(*cfgPtr)(); // the interface record's CfgIF after creation
    const char *goodKind;
    void (*initDefault)();
};

// The lambdas capture nothing, which is what allows them to be stored as plain function pointers.
// The good kinds carry version 0 or 1, the two versions the slots accept.
const Component components[] = {
    {"PowerTrain.Engine", Engine_New, []() -> tPTKindOps9 & { return powerTrain.PTEngine.Kind; },
     []() -> void *& { return powerTrain.PTEngine.Inst; }, []() -> void * { return PowerTrain.Engine_IF.CfgIF; },
     "Dummy 1", Engine_InitDefault},
    {"PowerTrain.Clutch", Clutch_New, []() -> tPTKindOps9 & { return powerTrain.PTClutch.Kind; },
     []() -> void *& { return powerTrain.PTClutch.Inst; }, []() -> void * { return PowerTrain.Clutch_IF.CfgIF; },
     "Closed 0", Clutch_InitDefault},
    {"PowerTrain.GearBox", GearBox_New, []() -> tPTKindOps9 & { return powerTrain.PTGearBox.Kind; },
     []() -> void *& { return powerTrain.PTGearBox.Inst; }, []() -> void * { return PowerTrain.GearBox_IF.CfgIF; },
     "NoGearBox 1", GearBox_InitDefault},
};

// True when not one operation is set, which is the state of a slot without a kind.
bool emptyOps(const tPTKindOps9 &ops)
{
    for (tModelOp op : ops.Op)
        if (op != nullptr)
            return false;
    return true;
}

class Slots : public DTTest {};

TEST_F(Slots, KindSelectionFailuresLeaveTheSlotEmpty)
{
    // A null kind stands for the component's good kind with a bad version, so that the version
    // alone is at fault. An empty kind counts as a missing key. %P marks where the component's
    // prefix goes into the message.
    struct Case {
        const char *label, *kind, *fname, *message;
    } cases[] = {
        {"unknown kind", "Nope 1", nullptr, ": Unknown kind 'Nope', version 1"},
        {"kind and file", "Nope 1", "X", ": It's not allowed to use keys '%P.Kind' and '%P.FName' together"},
        {"version 2", nullptr, nullptr, ": Unsupported version (got 2, expected 0..1)"},
        {"version -1", nullptr, nullptr, ": Unsupported version (got -1, expected 0..1)"},
        {"no kind", "", nullptr, ": Missing parameter '%P.Kind'"},
    };
    for (const Component &comp : components) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(comp.prefix) + " " + c.label);
            // Each case gets an empty log and empty keys; otherwise a message or an FName key of
            // the case before could decide the result.
            capture->clear();
            InfoDelete(inf);
            inf = InfoNew();
            comp.initDefault(); // as at every test-run start
            std::string kindKey = std::string(comp.prefix) + ".Kind";
            // Takes the name before the blank: "Closed 0" becomes "Closed", and the version is
            // added below.
            std::string kind =
                c.kind != nullptr ? c.kind : std::string(comp.goodKind).substr(0, std::string(comp.goodKind).find(' '));
            // The version comes from the last character of the label, so these labels must go on
            // ending in the number they test.
            if (c.kind == nullptr)
                kind += std::string(c.label).back() == '2' ? " 2" : " -1";
            key(kindKey.c_str(), kind);
            if (c.fname != nullptr)
                key((std::string(comp.prefix) + ".FName").c_str(), c.fname);
            std::string message = std::string(comp.prefix) + c.message;
            // Repeats until no %P is left, since one message holds it twice. The prefixes contain
            // no %P themselves, so the loop ends.
            for (size_t at; (at = message.find("%P")) != std::string::npos;)
                message.replace(at, 2, comp.prefix);

            EXPECT_EQ(comp.create(inf), -1);
            EXPECT_TRUE(capture->has(message, LogKind_Err)) << message << problems();
            // A failure has to leave nothing behind: no operation that a later step could call, no
            // instance, and no configuration for other components to read.
            EXPECT_TRUE(emptyOps(comp.ops()));
            EXPECT_EQ(comp.inst(), nullptr);
            EXPECT_EQ(comp.cfgPtr(), nullptr);

            key(kindKey.c_str(), comp.goodKind); // the same slot is created afterwards
            // FName has to go as well, because Kind and FName together are refused and the good
            // kind would fail for that reason.
            InfoDelKey(inf, (std::string(comp.prefix) + ".FName").c_str());
            EXPECT_EQ(comp.create(inf), 0) << problems();
            EXPECT_NE(comp.ops().Op[PTOp_Calc], nullptr);
            EXPECT_NE(comp.cfgPtr(), nullptr);
        }
    }
}

TEST_F(Slots, SeparateFileNamesItsKindInTheFileIdent)
{
    // The file's first key carries kind and version: "Velmotra-PTClutch-Manual 0" selects the kind
    // Manual in version 0. The other two files have an unknown kind and no FileIdent at all.
    miscFile("FrictionClutch", "FileIdent = Velmotra-PTClutch-Manual 0\nPowerTrain.Clutch.ConnectPos = 0.2\n");
    miscFile("MagicClutch", "FileIdent = Velmotra-PTClutch-Magic 1\n");
    miscFile("PlainClutch", "PowerTrain.Clutch.ConnectPos = 0.2\n");

    key("PowerTrain.Clutch.FName", "FrictionClutch");
    ASSERT_EQ(Clutch_New(inf), 0) << problems();
    // The clutch kind named Manual describes itself to the other components as a friction clutch.
    EXPECT_EQ(powerTrain.PTClutch.CfgIF.ClKind, PTClKind_Friction);
    tInfos *file = InfoParam_GetInf(InfoParam_PTClutch);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file, inf); // held by the registry, which frees it
    // The kind read its keys from the file: position 0.25 lies above the file's ConnectPos.
    PowerTrain.TransmCU_IF.ClutchOut.Pos = 0.25;
    // Gives the clutch a speed difference to work against. Torque above 0 with a ratio below 1
    // then shows it slipping instead of open or fully closed.
    PowerTrain.Clutch_IF.rotv_in = 20;
    Clutch_Calc(0.001);
    EXPECT_GT(PowerTrain.Clutch_IF.Trq_out, 0);
    EXPECT_LT(PowerTrain.Clutch_IF.i_TrqIn2Out, 1);
    Clutch_Delete();

    key("PowerTrain.Clutch.FName", "MagicClutch");
    EXPECT_EQ(Clutch_New(inf), -1);
    EXPECT_TRUE(capture->has("PowerTrain.Clutch: Unknown kind 'Magic', version 1", LogKind_Err)) << problems();
    // Without a FileIdent there is nothing to take the kind from, so the file is refused although
    // its other key is good.
    key("PowerTrain.Clutch.FName", "PlainClutch");
    EXPECT_EQ(Clutch_New(inf), -1);
    EXPECT_TRUE(capture->has("PTClutch: Missing FileIdent", LogKind_Err)) << problems();
    EXPECT_EQ(powerTrain.PTClutch.Inst, nullptr);
}

TEST_F(Slots, FuelTankKeysAreCheckedBeforeTheKind)
{
    // A null message marks a value that must be accepted. The limits 0 and 100 of the filling
    // belong to the range, while volume and density have to be above 0.
    struct Case {
        const char *key, *value, *message;
    } cases[] = {
        {"PowerTrain.Engine.FuelLevel", "100", nullptr},
        {"PowerTrain.Engine.FuelLevel", "0", nullptr},
        {"PowerTrain.Engine.FuelLevel", "100.5",
         "PowerTrain.Engine: initial fuel tank filling must be in the range 0...100"},
        {"PowerTrain.Engine.FuelLevel", "-1",
         "PowerTrain.Engine: initial fuel tank filling must be in the range 0...100"},
        {"PowerTrain.Engine.TankVolume", "0", "PowerTrain.Engine: fuel tank volume must be positive"},
        {"PowerTrain.Engine.FuelDensity", "-0.1", "PowerTrain.Engine: fuel density must be positive"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        capture->clear();
        InfoDelete(inf);
        inf = InfoNew();
        key("PowerTrain.Engine.Kind", "Dummy");
        key(c.key, c.value);
        EXPECT_EQ(Engine_New(inf), c.message != nullptr ? -1 : 0);
        if (c.message != nullptr) {
            EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << problems();
            // An empty operation shows that the refusal also keeps the good kind Dummy out of the
            // slot.
            EXPECT_EQ(powerTrain.PTEngine.Kind.Op[PTOp_Calc], nullptr);
        } else {
            EXPECT_DOUBLE_EQ(PowerTrain.FuelLevel, atof(c.value));
        }
    }
    // With fresh keys the defaults appear: 80 % filling, 40 l volume and density 0.75. The energy
    // of a litre follows from the density, 11.3 * 0.75 = 8.475.
    InfoDelete(inf);
    inf = InfoNew();
    key("PowerTrain.Engine.Kind", "Dummy");
    ASSERT_EQ(Engine_New(inf), 0);
    const auto &slot = powerTrain.PTEngine;
    EXPECT_DOUBLE_EQ(PowerTrain.FuelLevel, 80);
    EXPECT_DOUBLE_EQ(slot.FuelVolume, 40);
    EXPECT_DOUBLE_EQ(slot.Fuel_l2kWh, 11.3 * 0.75);
    EXPECT_DOUBLE_EQ(slot.CfgIF.FuelDensity, 0.75);
}

// An engine whose instances are counted: a failed renewal must delete the earlier run's instance.
int countedEngines = 0;
// Stands in for creating an instance. The address of the counter serves as a non-null instance
// pointer; nothing is allocated, so the matching delete just counts down.
void *countedEngineNew(tInfos *, tPTEngine_CfgIF *, const char *, const char *)
{
    countedEngines++;
    return &countedEngines;
}
void countedEngineDelete(void *)
{
    countedEngines--;
}

TEST_F(Slots, EngineRenewalFailingAtTheTankDeletesTheEarlierInstance)
{
    // Only New and Delete are filled in. The casts store them under the table's general function
    // type, so their signatures must match what the slot calls.
    tModelDescr d{};
    d.Slot[PTOp_New] = reinterpret_cast<tModelOp>(countedEngineNew);
    d.Slot[PTOp_Delete] = reinterpret_cast<tModelOp>(countedEngineDelete);
    Model_Register(ModelClass_PTEngine, "Counted", &d);
    key("PowerTrain.Engine.Kind", "Counted");
    ASSERT_EQ(Engine_New(inf), 0) << problems();
    EXPECT_EQ(countedEngines, 1);
    // The kind stays good and the tank turns bad, so the second creation fails for a reason
    // outside the kind.
    key("PowerTrain.Engine.TankVolume", "0");
    EXPECT_EQ(Engine_New(inf), -1);
    // The count goes from 1 back to 0: the instance of the first creation is deleted even though
    // no new one takes its place.
    EXPECT_EQ(countedEngines, 0);
    EXPECT_EQ(powerTrain.PTEngine.Inst, nullptr);
}

// A kind with neither New nor Calc still counts as created; the slot copies and keeps the tank.
TEST_F(Slots, EngineStepWithoutKindCalcCopiesInputsAndKeepsTheTank)
{
    tModelDescr bare{};
    Model_Register(ModelClass_PTEngine, "Bare", &bare);
    key("PowerTrain.Engine.Kind", "Bare");
    // One litre at 50 % leaves 0.5 l, which keeps the step counts below small.
    key("PowerTrain.Engine.TankVolume", "1");
    key("PowerTrain.Engine.FuelLevel", "50");
    ASSERT_EQ(Engine_New(inf), 0) << problems();
    EXPECT_EQ(powerTrain.PTEngine.Inst, nullptr);
    // The configuration is published even though the kind has no instance.
    EXPECT_EQ(PowerTrain.Engine_IF.CfgIF, &powerTrain.PTEngine.CfgIF);

    tPTEngine_IF &IF = PowerTrain.Engine_IF;
    PowerTrain.EngineCU_IF.Ignition = 1;
    PowerTrain.EngineCU_IF.FuelCutOff = 1;
    PowerTrain.EngineCU_IF.Load = 0.4;
    // The engine takes its angle and speed from the clutch's input side, so they are set there and
    // not in the engine's record.
    PowerTrain.Clutch_IF.rot_in = 3;
    PowerTrain.Clutch_IF.rotv_in = 90;
    const double dt = 1.0 / 1024; // with 64 l/s, 1/16 l a step: the volumes below are exact
    EXPECT_EQ(Engine_Calc(dt), 0);
    EXPECT_EQ(IF.Ignition, 1);
    EXPECT_EQ(IF.FuelCutOff, 1);
    EXPECT_EQ(IF.Load, 0.4);
    EXPECT_EQ(IF.rot, 3);
    EXPECT_EQ(IF.rotv, 90);
    EXPECT_EQ(IF.FuelLevel, 50);
    EXPECT_EQ(PowerTrain.PowerTrain_IF.Engine_rotv, 90);

    // 0.5 l left and 64 l/s drawn: empty after 8 steps, exactly 0 is no message; then the level
    // goes on below 0, reported in each of the other 92 steps.
    IF.FuelFlow = 64;
    for (int k = 0; k < 8; k++)
        Engine_Calc(dt);
    EXPECT_EQ(PowerTrain.FuelLevel, 0);
    EXPECT_EQ(capture->count("Empty fuel tank"), 0);
    for (int k = 0; k < 92; k++)
        Engine_Calc(dt);
    // Each step draws 1/16 l, which is 6.25 % of the 1 l tank: 92 steps below 0 make -575 %. The
    // level is not held at 0.
    EXPECT_EQ(PowerTrain.FuelLevel, -575);
    EXPECT_EQ(IF.FuelLevel, -568.75); // the kind sees the level before its step
    EXPECT_EQ(capture->count("Empty fuel tank"), 92);
    EXPECT_TRUE(capture->has("Empty fuel tank", LogKind_Err));

    // Refuelled faster than drawn: the tank fills up to 100 % and no further; drawn empty again,
    // each step below 0 is reported again.
    PowerTrain.FuelFlow_ext = 3 * 64;
    for (int k = 0; k < 1000; k++)
        Engine_Calc(dt);
    // The net gain is 192 - 64 = 128 l/s, or 1/8 l a step. From -5.75 l to 1 l takes 54 steps; the
    // rest of the 1000 must not push the level above 100.
    EXPECT_EQ(PowerTrain.FuelLevel, 100);
    EXPECT_EQ(capture->count("Empty fuel tank"), 92 + 45); // from -5.75 l: 0 in the 46th step
    PowerTrain.FuelFlow_ext = 0;
    for (int k = 0; k < 20; k++)
        Engine_Calc(dt);
    // From full, 16 steps empty the tank and 4 more take it to -25 %. The 16th step ends at
    // exactly 0 and is not reported, hence 4 new messages.
    EXPECT_EQ(PowerTrain.FuelLevel, -25);
    EXPECT_EQ(capture->count("Empty fuel tank"), 92 + 45 + 4);

    // Outside the simulation an empty tank is not reported.
    Engine_New(inf);
    // The state is what silences the message: the level falls below 0 here as well, but the count
    // stays as it was.
    SimCore.State = SCState_StartSim;
    for (int k = 0; k < 100; k++)
        Engine_Calc(dt);
    EXPECT_LT(PowerTrain.FuelLevel, 0);
    EXPECT_EQ(capture->count("Empty fuel tank"), 92 + 45 + 4);
}

TEST_F(Slots, ClutchAndGearBoxStepsHandOverTheirNeighboursValues)
{
    // Both kinds pass their input through unchanged, so the outputs show exactly what the slots
    // have collected from the neighbours.
    key("PowerTrain.Clutch.Kind", "Closed");
    key("PowerTrain.GearBox.Kind", "NoGearBox 1");
    ASSERT_EQ(Clutch_New(inf), 0);
    ASSERT_EQ(GearBox_New(inf), 0);
    // The amounts differ from one another so that a missing or doubled part shows up in the sums.
    PowerTrain.Engine_IF.Trq = 100;
    PowerTrain.Engine_IF.Inert = 0.2;
    PowerTrain.Trq_Ext2E = 5;
    PowerTrain.ISG_IF.Trq = 10;
    PowerTrain.ISG_IF.Inert = 0.05;
    PowerTrain.TransmCU_IF.ClutchOut.Pos = 0.3;
    PowerTrain.GearBox_IF.rot_in = 2;
    PowerTrain.GearBox_IF.rotv_in = 50;
    tPTTransmCU_GBOut &req = PowerTrain.TransmCU_IF.GearBoxOut;
    req.GearNoTrg = 3;
    req.GearNoTrg_dis = 4;
    req.set_ParkBrake = 1;
    req.i_trg = 2.5;
    req.Clutch.Pos = 0.2;
    req.Clutch_dis.Pos = 0.4;
    PowerTrain.Inert_ExtIn = 0.01;
    PowerTrain.Trq_Ext2GB_In = 7;
    PowerTrain.Retarder.Trq_R2GB_In = -3;

    // The clutch has to run before the gearbox, which takes over the clutch's output torque and
    // inertia of the same step.
    EXPECT_EQ(Clutch_Calc(0.001), 0);
    const tPTClutch_IF &c = PowerTrain.Clutch_IF;
    EXPECT_DOUBLE_EQ(c.Pos, 0.3);
    // Engine and starter-generator count together on the input side: 0.2 + 0.05 for the inertia
    // and 100 + 10 + 5 for the torque, the 5 being the outside torque on the engine.
    EXPECT_DOUBLE_EQ(c.Inert_in, 0.25);
    EXPECT_DOUBLE_EQ(c.Trq_in, 115);
    // Speeds travel against the torque: the clutch's output side takes angle and speed from the
    // gearbox input.
    EXPECT_DOUBLE_EQ(c.rot_out, 2);
    EXPECT_DOUBLE_EQ(c.rotv_out, 50);
    EXPECT_DOUBLE_EQ(PowerTrain.ISG_IF.rot, 2); // the closed clutch's engine side
    EXPECT_DOUBLE_EQ(PowerTrain.ISG_IF.rotv, 50);

    EXPECT_EQ(GearBox_Calc(0.001), 0);
    const tPTGearBox_IF &g = PowerTrain.GearBox_IF;
    EXPECT_EQ(g.GearNoTrg, 3);
    EXPECT_EQ(g.GearNoTrg_dis, 4);
    EXPECT_EQ(g.set_parkBrake, 1);
    EXPECT_DOUBLE_EQ(g.i_trg, 2.5);
    EXPECT_DOUBLE_EQ(g.ClutchIn.Pos, 0.2);
    EXPECT_DOUBLE_EQ(g.Clutch_dis_In.Pos, 0.4);
    // The clutch passes on 0.25 and 115. The gearbox slot adds the outside inertia 0.01, the
    // outside torque 7 and the retarder's -3, which gives 0.26 and 119.
    EXPECT_DOUBLE_EQ(g.Inert_in, 0.25 + 0.01);
    EXPECT_DOUBLE_EQ(g.Trq_in, 115 + 7 - 3);
    // The reported gear is the one the kind has in, which is 1 here, and not the requested 3.
    EXPECT_EQ(PowerTrain.PowerTrain_IF.GearNo, 1);

    // Delete empties the slots and clears their records; the gearbox ratio is 1 again.
    Clutch_Delete();
    GearBox_Delete();
    EXPECT_EQ(PowerTrain.Clutch_IF.Trq_in, 0);
    EXPECT_EQ(PowerTrain.GearBox_IF.CfgIF, nullptr);
    EXPECT_EQ(PowerTrain.GearBox_IF.i, 1);
    EXPECT_EQ(Clutch_Calc(0.001), 0); // an empty slot only copies
}

// A driveline kind that takes its drive sources from the keys and writes recognisable outputs.
void *probeDL_New(tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *)
{
    // The configuration's address serves as the instance, so nothing has to be freed and no Delete
    // is registered. Null reports that the keys could not be read.
    return DriveLine_GetCfgOutIF(inf, cfg, "Probe") < 0 ? nullptr : cfg;
}
// Writes eight wheels whatever the vehicle has, so the test can see that the slot passes on no
// more than the vehicle's own. Each wheel gets its own speed, 10 + w, to show a mixed-up index.
int probeDL_Calc(void *, tPTDriveLine_IF *IF, double)
{
    for (int w = 0; w < 8; w++)
        IF->WheelOut[w].rotv = 10 + w;
    IF->DriveOut[0].rot_in = 1.5;
    IF->DriveOut[0].rotv_in = 30;
    IF->iDiff_mean = 3.9;
    IF->Trq_Supp2Bdy1 = {1, 2, 3};
    IF->Trq_Supp2BdyEng = {4, 5};
    return 0;
}

TEST_F(Slots, DriveLineCopiesTheVehiclesWheelsAndAddsDriveTorques)
{
    tModelDescr d{};
    d.Slot[PTOp_New] = reinterpret_cast<tModelOp>(probeDL_New);
    d.Slot[PTOp_Calc] = reinterpret_cast<tModelOp>(probeDL_Calc);
    Model_Register(ModelClass_PTDriveLine, "Probe", &d);
    key("PowerTrain.DL.Kind", "Probe");
    key("PowerTrain.DL.nDriveSource", "4");
    key("PowerTrain.DL.DriveSourcePos", "Front");
    key("PowerTrain.DL.DriveSourcePos1", "NoPosition");
    key("PowerTrain.DL.DriveSourcePos2", "Rear");
    key("PowerTrain.DL.DriveSourcePos3", "NoPosition");
    // Two wheels, fewer than the probe writes and fewer than the four marked below.
    Vehicle.Cfg.nWheels = 2;
    ASSERT_EQ(DriveLine_New(inf), 0) << problems();
    // Four sources are named but the last has no position and is cut off. Source 1 has none
    // either, yet it stays because source 2 behind it is placed, so the numbers of the sources do
    // not shift.
    EXPECT_EQ(powerTrain.PTDriveLine.CfgIF.nDriveSrc, 3);
    EXPECT_DOUBLE_EQ(powerTrain.PTDriveLine.CfgIF.iDiff_mean, 3);
    DriveLine_DeclQuants();
    EXPECT_TRUE(declared("PT.DL.DriveSrc.2.Trq_in"));
    // A source at the front has ratios to the two front wheels, so its rear-wheel quantity is
    // absent.
    EXPECT_TRUE(declared("PT.DL.DriveSrc.0.i_D2WFL"));
    EXPECT_TRUE(declared("PT.DL.DriveSrc.0.i_D2WFR"));
    EXPECT_FALSE(declared("PT.DL.DriveSrc.0.i_D2WRL"));
    EXPECT_FALSE(declared("PT.DL.DriveSrc.3.Trq_in"));

    tPowerTrain_IF &out = PowerTrain.PowerTrain_IF;
    tPTDriveLine_IF &IF = PowerTrain.DriveLine_IF;
    // -1 marks what must stay untouched; the brake torques 100 + w are the values to be copied.
    for (int w = 0; w < 4; w++) {
        out.WheelIn[w].Trq_Brake = 100 + w;
        IF.WheelIn[w].Trq_Brake = -1;
        out.WheelOut[w].rotv = -1;
    }
    PowerTrain.GearBox_IF.Trq_out = 200;
    PowerTrain.GearBox_IF.Inert_out = 0.5;
    PowerTrain.Inert_ExtOut = 0.1;
    PowerTrain.Trq_Ext2GB_Out = 10;
    PowerTrain.Retarder.Trq_R2GB_Out = -20;
    PowerTrain.Trq_ext[0] = 1;
    PowerTrain.Trq_ext[1] = 2;
    out.Trq_Supp2BdyEng = {0.5, 0.25}; // what the architecture collected in this sub-step
    // The order matters: the reset clears the torques of the drive sources, then the motor puts in
    // its share, and the step adds to what it finds. A reset after the motor would lose the 40.
    DriveTrq_Reset();
    IF.DriveIn[1].Trq_in = 40; // a motor's torque at drive source 1
    DriveLine_Calc(0.001);

    EXPECT_EQ(IF.WheelIn[1].Trq_Brake, 101);
    EXPECT_EQ(IF.WheelIn[2].Trq_Brake, -1); // beyond the vehicle's wheels
    EXPECT_DOUBLE_EQ(IF.DriveIn[0].Inert_in, 0.6);
    // Source 0 gets the gearbox's 200, the outside 10, the retarder's -20 and its own outside
    // torque 1, together 191. Source 1 adds its outside torque 2 to the motor's 40.
    EXPECT_DOUBLE_EQ(IF.DriveIn[0].Trq_in, 200 + 10 - 20 + 1);
    EXPECT_DOUBLE_EQ(IF.DriveIn[1].Trq_in, 42);
    // The turning of drive source 0 goes back to the gearbox output, where the next gearbox step
    // finds it.
    EXPECT_EQ(PowerTrain.GearBox_IF.rot_out, 1.5);
    EXPECT_EQ(PowerTrain.GearBox_IF.rotv_out, 30);
    EXPECT_EQ(out.DL_iDiff_mean, 3.9);
    EXPECT_EQ(out.Trq_Supp2Bdy1.rz, 3);
    // Added and not overwritten: 0.5 + 4 and 0.25 + 5. The share collected before the driveline
    // ran must survive.
    EXPECT_EQ(out.Trq_Supp2BdyEng.rx, 4.5);
    EXPECT_EQ(out.Trq_Supp2BdyEng.ry, 5.25);
    EXPECT_EQ(out.WheelOut[1].rotv, 11);
    // The probe wrote a speed for this wheel, but it lies beyond the vehicle's two and keeps its
    // mark.
    EXPECT_EQ(out.WheelOut[2].rotv, -1);
    DriveTrq_Reset();
    for (const auto &d : IF.DriveIn)
        EXPECT_EQ(d.Trq_in, 0);
}

TEST_F(Slots, DriveLineReaderRefusesUnknownPositionsAndTooManySources)
{
    tPTDriveLine_CfgIF cfg{};
    key("PowerTrain.DL.nDriveSource", "9");
    // The first source's key has no number and the following ones count from 1, so nine sources
    // use the plain name and the endings 1 to 8.
    for (int d = 0; d < 9; d++)
        key((std::string("PowerTrain.DL.DriveSourcePos") + (d ? std::to_string(d) : "")).c_str(), "Rear");
    EXPECT_EQ(DriveLine_GetCfgOutIF(inf, &cfg, "Gen"), -1);
    EXPECT_TRUE(capture->has("PowerTrain.DL Gen: PowerTrain.DL.nDriveSource = 9 is out of range (0 .. 8)", LogKind_Err))
        << problems();
    EXPECT_EQ(cfg.ds[7].Pos, PTDSPos_Rear); // the eight that fit are read

    capture->clear();
    // A fresh record, as the eight positions read above would otherwise hide that the bad one is
    // not taken over.
    cfg = tPTDriveLine_CfgIF{};
    key("PowerTrain.DL.nDriveSource", "2");
    key("PowerTrain.DL.DriveSourcePos1", "Middle");
    EXPECT_EQ(DriveLine_GetCfgOutIF(inf, &cfg, "Gen"), -1);
    EXPECT_TRUE(
        capture->has("PowerTrain.DL Gen: PowerTrain.DL.DriveSourcePos1 = Middle is not a valid Drive Source "
                     "Position. Following kinds are supported: NoPosition, Center, Front, Rear, FL, FR, RL, RR"))
        << problems();
    // The error is confined to its own source: the good position before it is kept, and the bad
    // one stays without a position.
    EXPECT_EQ(cfg.ds[0].Pos, PTDSPos_Rear);
    EXPECT_EQ(cfg.ds[1].Pos, PTDSPos_NoPosition);

    // A count below 0 reads no position, told.
    capture->clear();
    cfg = tPTDriveLine_CfgIF{};
    key("PowerTrain.DL.nDriveSource", "-1");
    // A negative count brings just a warning, so the result is 0 and not -1.
    EXPECT_EQ(DriveLine_GetCfgOutIF(inf, &cfg, "Gen"), 0) << problems();
    EXPECT_TRUE(capture->has("PowerTrain.DL Gen: PowerTrain.DL.nDriveSource = -1 is below 0: no drive source position "
                             "is read",
                             LogKind_Warn));
    EXPECT_EQ(cfg.ds[0].Pos, PTDSPos_NoPosition);
}

TEST_F(Slots, EngineReaderReplacesBadSpeedsAndBuildsItsCurves)
{
    // Two speeds are bad and one is good, so the test sees replaced and accepted values side by
    // side in one reading.
    key("PowerTrain.Engine.rotv_off", "0");
    key("PowerTrain.Engine.rotv_max", "-5");
    key("PowerTrain.Engine.rotv_idle", "900");
    key("PowerTrain.Engine.TrqFull", "1000 100\n5000 200");
    // The speeds of a curve must rise from line to line, and these run from 3000 down to 1000.
    key("PowerTrain.Engine.TrqDrag", "3000 -10\n1000 -20"); // speeds must not fall
    tPTEngine_CfgIF cfg{};
    // The reader goes on after an error and reports each one, so -1 comes together with a record
    // whose good values are filled in.
    EXPECT_EQ(Engine_GetCfgOutIF(inf, &cfg, "DVA"), -1);
    EXPECT_TRUE(capture->has("Engine off speed isn't allowed to be zero or negative, key "
                             "'PowerTrain.Engine.rotv_off' = 0",
                             LogKind_Err));
    EXPECT_TRUE(capture->has("Engine maximum speed isn't allowed to be zero or negative, key "
                             "'PowerTrain.Engine.rotv_max' = -5", // as written, in rpm
                             LogKind_Err));
    EXPECT_FALSE(capture->has("Engine idle speed"));
    EXPECT_TRUE(capture->has("PowerTrain.Engine DVA: Can't initalize engine drag torque look-up table "
                             "'PowerTrain.Engine.TrqDrag'",
                             LogKind_Err))
        << problems();
    // The keys are in rpm and the record is in rad/s. The bad off speed is replaced by 500 rpm,
    // 500 * 0.104719755 = 52.3598775, and the bad maximum speed by 8000 rpm.
    EXPECT_DOUBLE_EQ(cfg.rotv_off, 52.3598775);
    EXPECT_DOUBLE_EQ(cfg.rotv_max, 837.75804);
    EXPECT_DOUBLE_EQ(cfg.rotv_idle, 900 * 0.104719755);
    EXPECT_DOUBLE_EQ(cfg.rotv_opt, 2300 * 0.104719755);
    ASSERT_NE(cfg.TrqFull, nullptr);
    // The curve's speeds are converted as well, so it is asked in rad/s. 3000 rpm is halfway
    // between 1000 and 5000, hence 150 between 100 and 200.
    EXPECT_NEAR(LMEval(cfg.TrqFull, 3000 * 0.104719755), 150, 1e-3);
    EXPECT_EQ(cfg.TrqDrag, nullptr);
    EXPECT_EQ(cfg.TrqOpt, nullptr); // absent
    // The reader hands the curve over to the caller, who has to free it. The other two curves are
    // null, so there is nothing more to delete.
    LMDelete(cfg.TrqFull);
}

TEST_F(Slots, ClutchAndGearBoxReadersCheckTheirKinds)
{
    // Starts with another kind so that Friction afterwards can only come from the key. The "M"
    // given to the reader selects the key of the motor's clutch.
    tPTClutch_CfgIF clutch{PTClKind_Open};
    key("PowerTrain.ClutchM.ClKind", "Friction");
    EXPECT_EQ(Clutch_GetCfgOutIF(inf, &clutch, "FMU", "M"), 0);
    EXPECT_EQ(clutch.ClKind, PTClKind_Friction);
    // Names are compared with regard to case, and a refused name leaves the kind read before in
    // place.
    key("PowerTrain.ClutchM.ClKind", "friction");
    EXPECT_EQ(Clutch_GetCfgOutIF(inf, &clutch, "FMU", "M"), -1);
    EXPECT_TRUE(capture->has("PowerTrain.ClutchM FMU: PowerTrain.ClutchM.ClKind = friction is not a valid Clutch kind",
                             LogKind_Err))
        << problems();
    EXPECT_EQ(clutch.ClKind, PTClKind_Friction);

    // n ratios falling by 0.1 from 5.0; the 42nd is 5.0 - 4.1 = 0.9, which is checked at the end.
    auto ratios = [](int n) {
        std::string t;
        for (int k = 0; k < n; k++)
            t += std::to_string(5.0 - 0.1 * k) + "\n";
        return t;
    };
    // An expected 99 means that the reader must not have touched the field. It shows how far the
    // reading got: an unknown gearbox kind stops it before the clutch kind, and an unknown clutch
    // kind stops it before the gears.
    struct Case {
        const char *label, *gbKind, *clKind;
        int nF;
        int result, gbOut, clOut, nFOut;
        const char *message;
    } cases[] = {
        {"no gearbox reads nothing more", "NoGearBox", nullptr, 5, 0, PTGBKind_NoGearBox, 99, 99, nullptr},
        {"42 gears", "Manual", "DualFriction", 42, 0, PTGBKind_Manual, PTClKind_DualFriction, 42, nullptr},
        {"43 gears", "AutoNoManual", "Converter", 43, -1, PTGBKind_AutoNoManual, PTClKind_Converter, 99,
         "PowerTrain.GearBox X: Too many gears in table 'PowerTrain.GearBox.iForwardGears' (43, at most 42)"},
        {"unknown gearbox", "CVT", "Closed", 5, -1, 99, 99, 99,
         "PowerTrain.GearBox X: PowerTrain.GearBox.GBKind = CVT is not a valid Gearbox kind."},
        {"unknown clutch", "Manual", "Dual", 5, -1, PTGBKind_Manual, 99, 99,
         "PowerTrain.GearBox X: PowerTrain.GearBox.ClKind = Dual is not a valid Clutch kind."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        capture->clear();
        InfoDelete(inf);
        inf = InfoNew();
        key("PowerTrain.GearBox.GBKind", c.gbKind);
        // In the case without a gearbox this key is left out, which is no error because the reader
        // stops after the gearbox kind.
        if (c.clKind != nullptr)
            key("PowerTrain.GearBox.ClKind", c.clKind);
        key("PowerTrain.GearBox.iForwardGears", ratios(c.nF));
        tPTGearBox_CfgIF cfg{};
        // The same mark goes into each checked field; 0 would not do, since the missing backward
        // table really does give 0 gears.
        cfg.GBKind = cfg.ClKind = cfg.nFGears = cfg.nBGears = 99;
        EXPECT_EQ(GearBox_GetCfgOutIF(inf, &cfg, "X", ""), c.result);
        EXPECT_EQ(cfg.GBKind, c.gbOut);
        EXPECT_EQ(cfg.ClKind, c.clOut);
        EXPECT_EQ(cfg.nFGears, c.nFOut);
        // A case without a message must leave the log without problems, so an unexpected message
        // fails it as well.
        if (c.message != nullptr)
            EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << problems();
        else
            EXPECT_TRUE(capture->problems().empty()) << problems();
        if (c.nFOut == 42) {
            EXPECT_NEAR(cfg.iFGear[42], 0.9, 1e-9);
            EXPECT_EQ(cfg.nBGears, 0); // no backward table
        }
    }
}

} // namespace
