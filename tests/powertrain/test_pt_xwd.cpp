// Tests of the open multi-axle powertrain in the process: the configuration reader of the full
// model (codes, what each kind reads, the maps it builds and owns, the counts beyond the records),
// the model slots, the three arrangements the interface kind chooses, the step (sub-steps, the
// full model's inputs and outputs with and without control units, its power terms, the DVA
// operation states, the wheel integration per simulation state) and the clean-up of a failed start.
#include "hybrid_test_util.h"
#include "xwd_test_kinds.h"

#include "LinMap.h"
#include "PowerFlowRecord.h"
#include "PowerTrainXWD.h"
#include "XWDPriv.h"

#include <algorithm>
#include <cmath>
#include <functional>

using hybridtest::replaced;

namespace {

// A full model of the tests: it reads its configuration, records what it was handed and writes
// outputs that show where each one lands.
struct TestPT {
    int nCalc = 0, nPreSim = 0;
    double h = 0;
    tPowerTrainXWD_IF seen{};
    int preSimGear = 0;
};
TestPT testPT;

void *pt_New(tInfos *inf, tPowerTrainXWD_CfgIF *cfg, const char *)
{
    if (PowerTrainXWD_GetCfgOutIF(inf, cfg, "XWDTestPT") != 0)
        return nullptr;
    testPT = TestPT{};
    return &testPT;
}

int pt_Calc(void *, tPowerTrainXWD_IF *IF, double h)
{
    testPT.nCalc++;
    testPT.h = h;
    testPT.seen = *IF;
    IF->ECU_Status = 7;
    IF->EngineOut.EngineOn = 0x101; // only the low byte counts
    IF->EngineOut.rotv = 200;
    IF->EngineOut.Trq = 50;
    IF->EngineOut.TrqFull = 150;
    IF->GearBoxOut.GearNo = 2;
    IF->GearBoxOut.i = 2.1;
    IF->ISGOut.rotv = 30;
    IF->ISGOut.Trq = 4;
    IF->ISGOut.PwrElec = 150;
    IF->ISGOut.i_M2W[1] = 8.5;
    for (int i = 0; i < 8; i++) {
        IF->MotorOut[i].rotv = 20;
        IF->MotorOut[i].Trq = 10;
        IF->MotorOut[i].PwrElec = 1000.0 * (i + 1);
        IF->GearBoxM_Out[i].Trq_in = 10;
        IF->GearBoxM_Out[i].rotv_in = 20;
        IF->GearBoxM_Out[i].Trq_out = 19;
        IF->GearBoxM_Out[i].rotv_out = 10;
    }
    IF->BattHVOut.SOC = 55;
    IF->BattHVOut.Current = 3;
    IF->PwrSupplyOut.Voltage_HV1 = 400;
    for (int w = 0; w < 4; w++) {
        IF->WheelOut[w].Trq_Drive = 10.0 * (w + 1);
        IF->WheelOut[w].Inert_in = 0.5;
    }
    IF->DL_iDiff_mean = 3.3;
    return 0;
}

int pt_PreSimSetup(void *, tPowerTrain_PreSimIF *pre, tPowerTrainXWD_IF *)
{
    testPT.nPreSim++;
    testPT.preSimGear = pre->GearNo;
    return 0;
}

void pt_Delete(void *) {}

void registerTestPT(bool withDelete)
{
    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    d.Slot[PTOp_New] = reinterpret_cast<tModelOp>(pt_New);
    d.Slot[PTOp_Calc] = reinterpret_cast<tModelOp>(pt_Calc);
    if (withDelete)
        d.Slot[PTOp_Delete] = reinterpret_cast<tModelOp>(pt_Delete);
    d.Slot[PTOp_PreSimSetup] = reinterpret_cast<tModelOp>(pt_PreSimSetup);
    Model_Register(ModelClass_PowerTrainXWD, withDelete ? "XWDTestPT" : "NoDelete", &d);
}

std::string dvaKeys()
{
    return hybridtest::slurp(std::filesystem::path(VQ_TEST_DATA_DIR) / "xwd/DVAKeys");
}

pt::xwd::OpenXWD &xwd()
{
    return pt::xwd::instance;
}

bool mapsFreed()
{
    for (const tLinMap *m : xwd().Maps)
        if (m != nullptr)
            return false;
    return true;
}

class XWDTest : public hybridtest::HybridTest {
protected:
    void SetUp() override
    {
        HybridTest::SetUp();
        PowerTrain_Register_OpenXWD();
        xwdtest::registerKinds();
        registerTestPT(true);
        registerTestPT(false);
        Vehicle.v = 20; // above the speed below which the wheels' inertias grow
    }
    void TearDown() override
    {
        pt::xwd::deleteMaps(xwd());
        HybridTest::TearDown();
    }
    // The powertrain module's New on the keys "PowerTrain.Kind = OpenXWD" and the text.
    int newPowerTrain(const std::string &keys)
    {
        const bool named = keys.find("PowerTrain.Kind = ") != std::string::npos;
        load("#INFOFILE1.1 - Do not remove this line!\n" + (named ? keys : "PowerTrain.Kind = OpenXWD\n" + keys));
        return PowerTrain_New(inf);
    }
    // The reader on the text alone.
    int read(const std::string &keys, tPowerTrainXWD_CfgIF &cfg)
    {
        load("#INFOFILE1.1 - Do not remove this line!\n" + keys);
        cfg = tPowerTrainXWD_CfgIF{};
        return PowerTrainXWD_GetCfgOutIF(inf, &cfg, "T");
    }
    tPowerTrain_IF &IF() { return PowerTrain.PowerTrain_IF; }
};

} // namespace

// ---- the configuration reader ---------------------------------------------------------------------

TEST_F(XWDTest, ReaderCodesAndWhatEachKindReads)
{
    struct Case {
        const char *name;
        std::function<std::string(std::string)> edit;
        int rv;
        const char *message; // a problem the log must hold, or null for none at all
        std::function<void(const tPowerTrainXWD_CfgIF &)> check;
    };
    auto cut = [](std::string k, const char *from, const char *to) {
        const size_t a = k.find(from), b = k.find(to);
        return k.erase(a, b - a);
    };
    const Case cases[] = {
        {"the example",
         {},
         0,
         nullptr,
         [](const tPowerTrainXWD_CfgIF &c) {
             EXPECT_EQ(c.PTKind, PTKind_Generic);
             EXPECT_EQ(c.ClKind, PTClKind_Friction);
             EXPECT_EQ(c.GearBox.GBKind, PTGBKind_Manual);
             EXPECT_EQ(c.GearBox.ClKind, PTClKind_Closed);
             ASSERT_EQ(c.GearBox.nFGears, 5);
             EXPECT_EQ(c.GearBox.iFGear[0], 0);
             EXPECT_EQ(c.GearBox.iFGear[2], 2.1);
             ASSERT_EQ(c.GearBox.nBGears, 1);
             EXPECT_EQ(c.GearBox.iBGear[1], -3.2);
             EXPECT_EQ(c.ISG.Level, PTLevel_LV);
             EXPECT_EQ(c.Motor[0].Level, PTLevel_HV1);
             EXPECT_EQ(c.nMotor, 1);
             EXPECT_EQ(c.DriveLine.ds[0].Pos, PTDSPos_Front);
             EXPECT_EQ(c.DriveLine.iDiff_mean, 3);
             EXPECT_NEAR(c.Engine.rotv_idle, 800 * 0.104719755, 1e-9);
             EXPECT_NEAR(c.Engine.rotv_opt, 2300 * 0.104719755, 1e-9);
             EXPECT_EQ(c.Engine.Fuel_l2kWh, 8.48);
             EXPECT_NEAR(c.ISG.rotv_Gen_max, 8000 * 0.104719755, 1e-9);
             EXPECT_EQ(c.ISG.Ratio, 1);
             EXPECT_EQ(c.BattHV.Voltage, 12);
             EXPECT_EQ(c.BattLV.SOC_max, 90);
             EXPECT_EQ(c.Engine.TrqOpt, nullptr);
         }},
        // No engine, starter-generator, clutch or gearbox key is read, and none is required.
        {"battery-electric",
         [&](std::string k) {
             return "PowerTrain.PTKind = BEV\n" +
                    cut(cut(k, "PowerTrain.PTKind", "PowerTrain.nMotor"), "PowerTrain.Kind", "PowerTrain.nMotor");
         },
         0, nullptr,
         [](const tPowerTrainXWD_CfgIF &c) {
             EXPECT_EQ(c.PTKind, PTKind_BEV);
             EXPECT_EQ(c.Engine.TrqFull, nullptr);
             EXPECT_EQ(c.ISG.Mot.TrqMap, nullptr);
             EXPECT_EQ(c.Engine.rotv_max, 0);
             EXPECT_NE(c.Motor[0].Mot.TrqMap, nullptr);
         }},
        {"no gearbox",
         [&](std::string k) {
             return "PowerTrain.GearBox.GBKind = NoGearBox\n" +
                    cut(k, "PowerTrain.GearBox.GBKind", "PowerTrain.nMotor");
         },
         0, nullptr, [](const tPowerTrainXWD_CfgIF &c) { EXPECT_EQ(c.GearBox.nFGears, 0); }},
        {"dual friction in the gearbox",
         [](std::string k) { return replaced(k, "GearBox.ClKind = Closed", "GearBox.ClKind = DualFriction"); }, 0,
         nullptr, [](const tPowerTrainXWD_CfgIF &c) { EXPECT_EQ(c.GearBox.ClKind, PTClKind_DualFriction); }},
        {"dual friction as the clutch",
         [](std::string k) { return replaced(k, "Clutch.ClKind = Friction", "Clutch.ClKind = DualFriction"); }, -1,
         "E1 PowerTrainXWD T: PowerTrain.Clutch.ClKind = DualFriction is not a valid Clutch kind. Following kinds are "
         "supported: Closed, Open, Friction, Converter",
         [](const tPowerTrainXWD_CfgIF &c) { EXPECT_EQ(c.ClKind, 0); }},
        {"three drive sources",
         [](std::string k) {
             return k + "PowerTrain.DL.nDriveSource = 3\nPowerTrain.DL.DriveSourcePos1 = RR\n"
                        "PowerTrain.DL.DriveSourcePos2 = Center\n";
         },
         0, nullptr,
         [](const tPowerTrainXWD_CfgIF &c) {
             EXPECT_EQ(c.DriveLine.ds[0].Pos, PTDSPos_Front);
             EXPECT_EQ(c.DriveLine.ds[1].Pos, PTDSPos_RR);
             EXPECT_EQ(c.DriveLine.ds[2].Pos, PTDSPos_Center);
         }},
        {"lower-case position",
         [](std::string k) { return replaced(k, "DriveSourcePos = Front", "DriveSourcePos = fl"); }, -1,
         "E1 PowerTrainXWD T: PowerTrain.DL.DriveSourcePos = fl is not a valid Drive Source Position. Following kinds "
         "are supported: NoPosition, Center, Front, Rear, FL, FR, RL, RR",
         nullptr},
        {"unknown powertrain kind", [](std::string k) { return replaced(k, "PTKind = Generic", "PTKind = generic"); },
         -1, "is not a valid Powertrain kind. Following kinds are supported: Generic, HEV_Parallel_P1", nullptr},
        {"unknown voltage level", [](std::string k) { return replaced(k, "VoltageLevel = HV1", "VoltageLevel = HV3"); },
         -1, "E1 PowerTrainXWD T: PowerTrain.Motor.VoltageLevel = HV3 is not a valid PowerSupply voltage level",
         nullptr},
        {"missing gearbox kind",
         [&](std::string k) { return cut(k, "PowerTrain.GearBox.GBKind", "PowerTrain.GearBox.ClKind"); }, -1,
         "No entry 'PowerTrain.GearBox.GBKind'",
         [](const tPowerTrainXWD_CfgIF &c) { EXPECT_EQ(c.GearBox.nFGears, 0); }},
        {"inactive batteries",
         [](std::string k) {
             return k + "PowerTrain.PowerSupply.BattLV.Active = 0\nPowerTrain.PowerSupply.BattHV.Active = 0\n"
                        "PowerTrain.PowerSupply.BattHV.Capacity = 60\n";
         },
         0, nullptr,
         [](const tPowerTrainXWD_CfgIF &c) {
             EXPECT_EQ(c.BattHV.Capacity, 0);
             EXPECT_EQ(c.BattLV.Voltage, 0);
         }},
        // A full-load curve that falls back on its speed axis cannot be a map: the reader stops.
        {"decreasing curve",
         [](std::string k) {
             return replaced(k, "TrqFull:\n\t1000 100\n\t2000 150", "TrqFull:\n\t2000 100\n\t1000 150");
         },
         -1, "E1 PowerTrainXWD T: Can't initalize maximum engine full torque look-up table 'PowerTrain.Engine.TrqFull'",
         [](const tPowerTrainXWD_CfgIF &c) { EXPECT_EQ(c.nMotor, 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tPowerTrainXWD_CfgIF cfg;
        EXPECT_EQ(read(c.edit ? c.edit(dvaKeys()) : dvaKeys(), cfg), c.rv);
        if (c.message != nullptr) {
            EXPECT_NE(problems().find(c.message), std::string::npos) << problems();
        } else {
            EXPECT_TRUE(capture->problems().empty()) << problems();
        }
        if (c.check)
            c.check(cfg);
        pt::xwd::deleteMaps(xwd());
    }
}

// Counts beyond what the records hold (8 motors, motor gearboxes and drive sources, one planetary
// gear, 42 gears) are refused in error class 1 and nothing is written past the records.
TEST_F(XWDTest, ReaderRefusesCountsBeyondTheRecords)
{
    std::string gears43 = "PowerTrain.GearBox.iForwardGears:\n";
    for (int g = 0; g < 43; g++)
        gears43 += "\t1.5\n";
    const struct {
        const char *add;
        const char *message;
    } cases[] = {
        {"PowerTrain.nMotor = 9", "E1 Count 'PowerTrain.nMotor' must be a whole number from 0 to 8, not '9'"},
        {"PowerTrain.nGearBoxM = 9\n", "E1 Count 'PowerTrain.nGearBoxM' must be a whole number from 0 to 8"},
        {"PowerTrain.DL.nDriveSource = 9\n",
         "E1 Count 'PowerTrain.DL.nDriveSource' must be a whole number from 0 to 8"},
        {"PowerTrain.nPlanetGear = 2\n", "E1 Count 'PowerTrain.nPlanetGear' must be a whole number from 0 to 1"},
        {gears43.c_str(), "E1 PowerTrainXWD T: 'PowerTrain.GearBox.iForwardGears' holds 43 gears, at most 42 are "
                          "supported"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.add);
        // A key of the example is replaced, any other added.
        std::string keys = dvaKeys();
        const std::string add = c.add, name = add.substr(0, add.find_first_of(" :"));
        if (keys.find(name) != std::string::npos)
            keys = replaced(keys, name, name + "_was");
        tPowerTrainXWD_CfgIF cfg;
        EXPECT_EQ(read(keys + add + "\n", cfg), -1);
        EXPECT_NE(problems().find(c.message), std::string::npos) << problems();
        EXPECT_LE(cfg.nMotor, 8);
        EXPECT_LE(cfg.nGearBoxM, 8);
        EXPECT_LE(cfg.nPlanetGear, 1);
        EXPECT_LE(cfg.GearBox.nFGears, PT_MAX_GEARS);
        pt::xwd::deleteMaps(xwd());
    }
}

// The speed column is given in rpm: rows (1000, 100) and (2000, 150) make a map over 104.7 to 209.4
// rad/s. Each motor keeps the maps of its own keys, in its own entries of the instance's table.
TEST_F(XWDTest, ReaderBuildsTheMapsOverRadPerSecondAndKeepsThemPerMachine)
{
    const std::string keys = replaced(dvaKeys(), "PowerTrain.nMotor = 1", "PowerTrain.nMotor = 2") +
                             "PowerTrain.Motor1.VoltageLevel = HV1\nPowerTrain.Motor1.Mot.TrqMap:\n\t0 90\n\t3000 "
                             "90\n\t6000 30\nPowerTrain.Motor1.Gen.TrqMap:\n\t0 70\n\t6000 70\n";
    tPowerTrainXWD_CfgIF cfg;
    ASSERT_EQ(read(keys, cfg), 0) << problems();
    const tLinMap *full = cfg.Engine.TrqFull;
    ASSERT_NE(full, nullptr);
    EXPECT_NEAR(LMEval(full, 104.7197551), 100, 1e-3);
    EXPECT_NEAR(LMEval(full, 157.0796327), 125, 1e-3);
    EXPECT_NEAR(LMEval(full, 209.4395102), 150, 1e-3);
    EXPECT_EQ(xwd().Maps[pt::xwd::Map_TrqFull], full);
    EXPECT_EQ(xwd().Maps[pt::xwd::Map_ISGMot], cfg.ISG.Mot.TrqMap);
    EXPECT_EQ(xwd().Maps[pt::xwd::Map_Motor0 + 2], cfg.Motor[1].Mot.TrqMap);
    EXPECT_EQ(xwd().Maps[pt::xwd::Map_Motor0 + 3], cfg.Motor[1].Gen.TrqMap);
    EXPECT_NEAR(LMEval(cfg.Motor[0].Mot.TrqMap, 6000 * 0.104719755), 130, 1e-3);
    EXPECT_NEAR(LMEval(cfg.Motor[1].Mot.TrqMap, 6000 * 0.104719755), 30, 1e-3);
    EXPECT_NEAR(LMEval(cfg.Motor[1].Gen.TrqMap, 100), 70, 1e-3);
    // Read again, the maps replace those of the first read (which the table releases).
    ASSERT_EQ(read(keys, cfg), 0);
    EXPECT_EQ(xwd().Maps[pt::xwd::Map_TrqFull], cfg.Engine.TrqFull);
}

// ---- the model slots and the arrangements ---------------------------------------------------------

TEST_F(XWDTest, ModelSlotRefusesWhatCannotRunAndFallsBackToDummy)
{
    const struct {
        const char *kind;
        const char *message;
    } cases[] = {
        {"Nope 1", "E1 PowerTrain.PTXWD: Unknown kind 'Nope', version 1"},
        {"NoDelete 1", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(newPowerTrain(dvaKeys() + "PowerTrain.PTXWD.Kind = " + c.kind + "\n"), -1);
        if (c.message != nullptr) {
            EXPECT_NE(problems().find(c.message), std::string::npos) << problems();
        }
        EXPECT_TRUE(mapsFreed());
        EXPECT_EQ(xwd().PT.Inst, nullptr);
        PowerTrain_Delete();
    }
}

// A failed start releases what it had made: the maps of the reader, and the slots of the frame.
TEST_F(XWDTest, FailedStartCleansUp)
{
    EXPECT_EQ(newPowerTrain(replaced(dvaKeys(), "DriveSourcePos = Front", "DriveSourcePos = fl")), -1);
    EXPECT_TRUE(mapsFreed());
    // A wheel without inertia would make the wheel speeds infinite: refused at once.
    tPowerTrain_CfgIF cfg{};
    cfg.nWheels = 4;
    cfg.Iyy[0] = cfg.Iyy[2] = cfg.Iyy[3] = 1;
    load("#INFOFILE1.1 - Do not remove this line!\n" + dvaKeys());
    EXPECT_EQ(PT_OpenXWD_New(inf, &cfg, "PowerTrain.Kind"), nullptr);
    EXPECT_NE(problems().find("E1 PowerTrain OpenXWD: inertia Iyy 0 of wheel FR isn't allowed to be zero or "
                              "negative"),
              std::string::npos)
        << problems();
    EXPECT_EQ(powerTrain.PTControl.Inst, nullptr);
}

// "PowerTrain.DL.Interface.Kind" chooses by exact text: a different letter case is the full model.
TEST_F(XWDTest, InterfaceKindIsExact)
{
    ASSERT_EQ(newPowerTrain(dvaKeys() + "PowerTrain.DL.Interface.Kind = withengine\n"), 0) << problems();
    EXPECT_EQ(xwd().IFKind, pt::xwd::IF_Full);
    EXPECT_EQ(xwd().DVA, 1);
    EXPECT_TRUE(declared("PT.BattHV.Current"));
    // Without a model the full model's quantities are written from outside at the vehicle control's point.
    EXPECT_EQ(DDictGetEntry("PT.Engine.Trq")->DVAPlace, DVA_VC);
    EXPECT_EQ(DDictGetEntry("PT.WFL.Inert_in")->DVAPlace, DVA_VC);
}

// The engine drive warns when the starter-generator cannot turn as fast as the engine, and goes on.
TEST_F(XWDTest, EngineDriveWarnsOfASlowStarterGenerator)
{
    const std::string keys = "PowerTrain.DL.Interface.Kind = WithEngine\n"
                             "PowerTrain.DLXWD.Kind = XWDTestDL 1\n"
                             "PowerTrain.Engine.Kind = Linear 1\n"
                             "PowerTrain.Engine.PowerRatio = 200\n"
                             "PowerTrain.Engine.SpeedRange = 500 8000\n"
                             "PowerTrain.MotorISG.Ratio = 4\n"
                             "PowerTrain.MotorISG.rotv_max = 28000\n"
                             "PowerTrain.Clutch.Kind = Closed 1\n"
                             "PowerTrain.GearBox.Kind = NoGearBox 1\n";
    ASSERT_EQ(newPowerTrain(keys), 0) << problems();
    EXPECT_EQ(capture->problems(),
              std::vector<std::string>{"W1 PowerTrain 'OpenXWD with engine': maximum possible generator speed of ISG "
                                       "motor is less than the maximum possible engine speed (7000 < 8000 rpm)"});
    EXPECT_EQ(PowerTrain.PowerTrain_IF.CfgIF->PTKind, PTKind_Generic);
    EXPECT_EQ(xwdtest::dl().nWheels, 4);
}

// The single electric drive: motor 0 through its gearbox onto the driveline model, which is set
// to the start state with the wheels' start speeds.
TEST_F(XWDTest, MotorDriveStartsTheDriveLineModel)
{
    std::string keys = hybridtest::carText("BEVKeys");
    keys = replaced(keys, "PowerTrain.Kind = BEV", "PowerTrain.Kind = OpenXWD");
    keys = replaced(keys, "PowerTrain.Control.Kind = BEV 1", "PowerTrain.Control.Kind = AnyPT 1");
    keys = replaced(keys, "PowerTrain.DL.Kind = Gen4WD",
                    "PowerTrain.DL.Interface.Kind = WithMotor\nPowerTrain.DLXWD.Kind = XWDTestDL 1\n"
                    "PowerTrain.DL.iDiff_mean = 3\n");
    load(keys);
    ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
    EXPECT_EQ(PowerTrain.PowerTrain_IF.CfgIF->PTKind, PTKind_BEV);
    EXPECT_EQ(PowerTrain.PowerTrain_IF.CfgIF->DL_iDiff_mean, 3);
    for (int w = 0; w < 4; w++)
        Vehicle.Cfg.Wheel_rotv0[w] = 10 + w;
    SimCore.State = SCState_StartLastCycle;
    EXPECT_EQ(PowerTrain_Calc(0.001), 0);
    EXPECT_EQ(xwdtest::dl().nPreSim, 1);
    EXPECT_DOUBLE_EQ(xwdtest::dl().preSimRotv, 11.5);
    EXPECT_DOUBLE_EQ(IF().WheelOut[3].rotv, 13);
    EXPECT_GT(xwdtest::dl().nCalc, 0);
}

// A transmission unit that records the start gears its set-up is handed.
int tcuStartGears[9];
void *tcuRec_New(tInfos *, void *, const char *)
{
    static int instance;
    return &instance;
}
int tcuRec_Calc(void *, tPTTransmCU_IF *, double)
{
    return 0;
}
void tcuRec_Delete(void *) {}
int tcuRec_PreSimSetup(void *, const int *startGears, tPTTransmCU_IF *)
{
    std::copy(startGears, startGears + 9, tcuStartGears);
    return 0;
}

// The single electric drive hands its transmission unit the start gear for motor gearbox 0 and
// gear 0 for the main gearbox it does not have, as the battery-electric kind does.
TEST_F(XWDTest, MotorDriveHandsTheStartGearToTheMotorGearBoxsUnit)
{
    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    d.Slot[PTOp_New] = reinterpret_cast<tModelOp>(tcuRec_New);
    d.Slot[PTOp_Calc] = reinterpret_cast<tModelOp>(tcuRec_Calc);
    d.Slot[PTOp_Delete] = reinterpret_cast<tModelOp>(tcuRec_Delete);
    d.Slot[PTOp_PreSimSetup] = reinterpret_cast<tModelOp>(tcuRec_PreSimSetup);
    Model_Register(ModelClass_PTTransmCU, "StartRec", &d);
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "OpenXWD" : "BEV");
        std::string keys = hybridtest::carText("BEVKeys");
        keys = replaced(keys, "PowerTrain.Control.Kind = BEV 1",
                        "PowerTrain.Control.Kind = AnyPT 1\nPowerTrain.TCU.Kind = StartRec 1");
        if (open) {
            keys = replaced(keys, "PowerTrain.Kind = BEV", "PowerTrain.Kind = OpenXWD");
            keys = replaced(keys, "PowerTrain.DL.Kind = Gen4WD",
                            "PowerTrain.DL.Interface.Kind = WithMotor\nPowerTrain.DLXWD.Kind = XWDTestDL 1\n");
        }
        load(keys);
        ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
        std::fill(std::begin(tcuStartGears), std::end(tcuStartGears), -99);
        DrivMan.Init.GearNo = 2;
        SimCore.State = SCState_StartLastCycle;
        EXPECT_EQ(PowerTrain_Calc(0.001), 0);
        EXPECT_EQ(tcuStartGears[0], 0);
        EXPECT_EQ(tcuStartGears[1], 2);
        PowerTrain_Delete();
    }
}

// ---- the step of the full model -------------------------------------------------------------------

// OSRate 4 and dt 1 ms: the model steps four times with 0.25 ms, the powertrain control once.
TEST_F(XWDTest, FullModelSubSteps)
{
    ASSERT_EQ(newPowerTrain(replaced(dvaKeys(), "PowerTrain.OSRate = 2", "PowerTrain.OSRate = 4") +
                            "PowerTrain.PTXWD.Kind = XWDTestPT 1\nPowerTrain.Control.Kind = XWDTestCtrl 1\n"),
              0)
        << problems();
    EXPECT_TRUE(capture->problems().empty()) << problems();
    EXPECT_EQ(xwd().DVA, 0);
    xwdtest::ctrl().nCalc = 0;
    EXPECT_EQ(PowerTrain_Calc(0.001), 0);
    EXPECT_EQ(testPT.nCalc, 4);
    EXPECT_DOUBLE_EQ(testPT.h, 0.00025);
    EXPECT_EQ(xwdtest::ctrl().nCalc, 1);
    // The model's outputs reach the powertrain's record and the vehicle.
    EXPECT_EQ(IF().Engine_rotv, 200);
    EXPECT_EQ(IF().GearNo, 2);
    EXPECT_EQ(IF().DL_iDiff_mean, 3.3);
    EXPECT_EQ(IF().WheelOut[2].Trq_Drive, 30);
    EXPECT_EQ(xwd().Inert_in[2], 0.5);
    EXPECT_NEAR(testPT.seen.WheelIn[0].rotv, IF().WheelOut[0].rotv - 0.25 * 0.001 * xwd().Wheel[0].rota, 1e-12);
    SimCore.State = SCState_StartLastCycle;
    DrivMan.Init.GearNo = 3;
    PowerTrain_Calc(0.001);
    EXPECT_EQ(testPT.nPreSim, 1);
    EXPECT_EQ(testPT.preSimGear, 3);
}

// Without control units the model's values land in their records (the engine's status, the low
// byte of its running flag, its limits and speed in the engine control unit's); with an engine
// control unit the engine speed goes to the engine's record and the unit's targets stay the
// model's last ones.
TEST_F(XWDTest, FullModelOutputsFollowTheControlUnits)
{
    ASSERT_EQ(newPowerTrain(replaced(dvaKeys(), "PowerTrain.OSRate = 2", "PowerTrain.OSRate = 1") +
                            "PowerTrain.PTXWD.Kind = XWDTestPT 1\n"),
              0)
        << problems();
    PT_OpenXWD_Calc(nullptr, &IF(), 0.001);
    const tPTEngineCU_IF &ecu = PowerTrain.EngineCU_IF;
    EXPECT_EQ(ecu.rotv, 200);
    EXPECT_EQ(ecu.Status, 7);
    EXPECT_EQ(ecu.Engine_on, 1);
    EXPECT_EQ(ecu.TrqFull, 150);
    EXPECT_EQ(PowerTrain.Engine_IF.rotv, 0);
    EXPECT_EQ(PowerTrain.TransmCU_IF.GearBoxIn.GearNo, 2);
    EXPECT_EQ(PowerTrain.TransmCU_IF.GearBoxIn.i, 2.1);
    EXPECT_EQ(PowerTrain.MotorCU_IF.ISGIn.PwrElec, 150);
    EXPECT_EQ(PowerTrain.PTControl_IF.ISGIn.i_M2W[1], 8.5);
    EXPECT_EQ(PowerTrain.BatteryCU_IF.SOC_HV, 55);
    EXPECT_EQ(PowerTrain.PowerSupply_IF.Voltage_HV1, 400);
    EXPECT_EQ(testPT.seen.EngineIn.Trq_trg, PowerTrain.PTControl_IF.EngineOut.Trq_trg);
    PowerTrain_Delete();

    ASSERT_EQ(newPowerTrain(replaced(dvaKeys(), "PowerTrain.OSRate = 2", "PowerTrain.OSRate = 1") +
                            "PowerTrain.PTXWD.Kind = XWDTestPT 1\nPowerTrain.ECU.Kind = Basic 1\n"),
              0)
        << problems();
    EXPECT_EQ(xwd().hasECU, 1);
    xwd().IF.EngineIn.Trq_trg = 66;
    PT_OpenXWD_Calc(nullptr, &IF(), 0.001);
    EXPECT_EQ(PowerTrain.Engine_IF.rotv, 200);
    EXPECT_EQ(PowerTrain.Engine_IF.Trq, 50);
    EXPECT_EQ(PowerTrain.EngineCU_IF.rotv, 0); // the unit ran before the model this step
    EXPECT_EQ(testPT.seen.EngineIn.Trq_trg, 66);
}

// Three motors and one motor gearbox give the power terms of motors 0 to 2 and of motor gearbox 0.
TEST_F(XWDTest, FullModelPowerTermsPerMachine)
{
    ASSERT_TRUE(PowerCalcOn);
    const std::string motors = "PowerTrain.Motor1.VoltageLevel = HV1\nPowerTrain.Motor1.Mot.TrqMap:\n\t0 9\n\t1 9\n"
                               "PowerTrain.Motor1.Gen.TrqMap:\n\t0 9\n\t1 9\n"
                               "PowerTrain.Motor2.VoltageLevel = HV1\nPowerTrain.Motor2.Mot.TrqMap:\n\t0 9\n\t1 9\n"
                               "PowerTrain.Motor2.Gen.TrqMap:\n\t0 9\n\t1 9\n"
                               "PowerTrain.nGearBoxM = 1\nPowerTrain.GearBoxM.GBKind = NoGearBox\n";
    ASSERT_EQ(newPowerTrain(replaced(dvaKeys(), "PowerTrain.nMotor = 1", "PowerTrain.nMotor = 3") + motors +
                            "PowerTrain.PTXWD.Kind = XWDTestPT 1\n"),
              0)
        << problems();
    PowerDelta[PwrD_PT_Motor + 3] = PowerDelta[PwrD_PT_GearBoxM + 1] = 999;
    PT_OpenXWD_Calc(nullptr, &IF(), 0.001);
    for (int i = 0; i < 3; i++)
        EXPECT_DOUBLE_EQ(PowerDelta[PwrD_PT_Motor + i], 1000.0 * (i + 1) - 200) << i;
    EXPECT_EQ(PowerDelta[PwrD_PT_Motor + 3], 999);
    EXPECT_DOUBLE_EQ(PowerDelta[PwrD_PT_GearBoxM], 10 * 20 - 19 * 10);
    EXPECT_EQ(PowerDelta[PwrD_PT_GearBoxM + 1], 999);
    EXPECT_DOUBLE_EQ(PowerDelta[PwrD_PT_ISG], 150 - 4 * 30);
    EXPECT_DOUBLE_EQ(PowerDelta[PwrD_PT_Battery_HV], -400 * PowerTrain.BatteryCU_IF.BattHV.Current);
    EXPECT_TRUE(declared("PT.Motor2.i_M2WRL"));
    EXPECT_FALSE(declared("PT.Motor3.rotv"));
}

// ---- DVA mode and the wheels ------------------------------------------------------------------------

// Without a model the operation state is "drive" in the start and 0 at the end; in between the
// control's.
TEST_F(XWDTest, DVAOperationStatePerSimulationState)
{
    ASSERT_EQ(newPowerTrain(dvaKeys()), 0) << problems();
    const struct {
        unsigned state;
        int expected;
    } cases[] = {{SCState_StartSim, OperState_Drive},
                 {SCState_StartLastCycle, OperState_Drive},
                 {SCState_End, OperState_Absent},
                 {SCState_EndIdleGet, OperState_Absent},
                 {SCState_EndLastCycle, OperState_Absent}};
    for (const auto &c : cases) {
        SimCore.State = c.state;
        PT_OpenXWD_Calc(nullptr, &IF(), 0.001);
        EXPECT_EQ(IF().OperationState, c.expected) << c.state;
    }
}

// The kind integrates each wheel: rota = (drive torque + tire, bearing and brake torque) / (Iyy +
// drivetrain inertia), speed first, then angle; in EndIdleSet the speed becomes 0 and the angle
// stays; in the other states outside the simulation the angle follows the speed. An inertia
// written from outside that cancels Iyy leaves the wheel's speed as it is.
TEST_F(XWDTest, WheelIntegrationPerState)
{
    ASSERT_EQ(newPowerTrain(dvaKeys()), 0) << problems(); // two sub-steps per cycle
    struct Case {
        unsigned state;
        double inertIn, rotv, rot; // expected after one cycle from rotv 10, rot 0
    };
    const double h = 0.0005, a = (80 - 20) / 1.5;
    const Case cases[] = {
        {SCState_Simulate, 0.5, 10 + 2 * a * h, (10 + a * h) * h + (10 + 2 * a * h) * h},
        {SCState_EndIdleGet, 0.5, 10 + 2 * a * h, (10 + a * h) * h + (10 + 2 * a * h) * h},
        {SCState_EndIdleSet, 0.5, 0, 0},
        {SCState_StartSim, 0.5, 10, 2 * 10 * h},
        {SCState_Simulate, -1, 10, 2 * 10 * h},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        SimCore.State = c.state;
        for (int w = 0; w < 4; w++) {
            IF().WheelOut[w].rotv = 10;
            IF().WheelOut[w].rot = 0;
            IF().WheelOut[w].Trq_Drive = 80;
            IF().WheelIn[w].Trq_T2W = -20;
            IF().WheelIn[w].Trq_Brake = IF().WheelIn[w].Trq_WhlBearing = 0;
        }
        setQuant("PT.WFL.Inert_in", c.inertIn);
        xwd().Inert_in[1] = xwd().Inert_in[2] = xwd().Inert_in[3] = c.inertIn;
        PT_OpenXWD_Calc(nullptr, &IF(), 0.001);
        EXPECT_NEAR(IF().WheelOut[0].rotv, c.rotv, 1e-12);
        EXPECT_NEAR(IF().WheelOut[0].rot, c.rot, 1e-12);
        EXPECT_TRUE(std::isfinite(IF().WheelOut[0].rotv));
        if (c.state != SCState_Simulate && c.state != SCState_EndIdleGet) {
            EXPECT_EQ(xwd().Wheel[0].rota, 0);
        }
    }
}
