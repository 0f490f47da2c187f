// Tests of the control kinds of the electric and hybrid drives on a configuration and interface
// record of their own, the operation state machine taken to Drive by the key: what each refuses,
// the battery-electric torque split, reverse, outside targets, battery limits and top speed; the
// parallel hybrid's outside requests, regenerative braking and gear request; the power split's
// start, engine speed targets, overspeed derating and targets that stay finite for curves without
// slope and an engine reported at rest; the axle split's overspeed decoupling and its path ratio;
// the serial hybrid's operating line and generator limit.
#include "hybrid_test_util.h"

#include "DataDict.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using hybridtest::HybridTest;

namespace {

constexpr double kRpm = 0.104719755;

class Ctrl : public HybridTest {
public: // the case tables of the tests change the configuration through the fixture
    void SetUp() override
    {
        HybridTest::SetUp();
        machineMap = pttest::constantMap(200);
        engineMap = pttest::constantMap(150);
        cfg = tPTControl_CfgIF{};
        cfg.nWheels = 4;
        cfg.WheelRadius = 0.3;
        cfg.Aero_Frcx = 0.4;
        cfg.DL_iDiff_mean = 3;
        cfg.BattLV = cfg.BattHV = tPTBattCfg{10, 90, 10, 400};
        cfg.Engine.rotv_idle = 80;
        cfg.Engine.rotv_max = 600;
        cfg.Engine.TrqFull = engineMap;
        cfg.ISG = machine(PTLevel_HV1);
        key("PowerTrain.Control.StartEngineWithSST", "0");
        IF = &PowerTrain.PTControl_IF;
        *IF = tPTControl_IF{};
        IF->CfgIF = &cfg;
        IF->BattHVIn.SOC = IF->BattLVIn.SOC = 60;
        IF->BattHVIn.Pwr_max = IF->BattLVIn.Pwr_max = 1e6;
        for (auto &m : IF->MotorOut)
            m.Trq_trg = m.rotv_trg = PT_NOTSET;
        for (auto &d : IF->DriveSrcIn)
            d.Trq_trg = PT_NOTSET; // no outside torque requests
        IF->GearBoxIn.Trq_DriveSrc_trg = PT_NOTSET;
        for (auto &g : IF->GearBoxM_In)
            g.Trq_DriveSrc_trg = PT_NOTSET;
        IF->EngineIn.TrqFull = 150;
        IF->EngineIn.TrqDrag = -20;
    }
    void TearDown() override
    {
        ptControl_Delete();
        LMDelete(machineMap);
        LMDelete(engineMap);
        HybridTest::TearDown();
    }
    tPTControl_MachineCfg machine(int level, double rotvMax = 1000) const
    {
        return tPTControl_MachineCfg{level, 1, machineMap, rotvMax, machineMap, rotvMax};
    }
    // Motor m on the high-voltage level at that drive-source position, with a gearbox of the kind.
    void motor(int m, int pos, int gbKind = PTGBKind_NoGearBox, int clKind = PTClKind_Closed)
    {
        cfg.Motor[m] = machine(PTLevel_HV1);
        cfg.DriveSource[m].Pos = pos;
        cfg.GearBoxM[m].GBKind = gbKind;
        cfg.GearBoxM[m].ClKind = clKind;
        cfg.GearBoxM[m].nFGears = 1;
        cfg.GearBoxM[m].iFGear[1] = 1;
        cfg.nMotor = std::max(cfg.nMotor, m + 1);
        cfg.nGearBoxM = cfg.nMotor;
        IF->MotorIn[m].TrqMot_max = 200;
        IF->MotorIn[m].TrqGen_max = -200;
    }
    // Key 1, 3, 4 with the brake held until the machine reports Drive; false after 3 s.
    bool toDrive(const std::function<int()> &calc)
    {
        IF->Brake = 1;
        for (int k = 0; k < 3000; k++) {
            IF->Key = IF->OperationState < OperState_PowerOff ? 1 : IF->OperationState < OperState_PowerOn ? 3 : 4;
            if (calc() < 0)
                return false;
            if (IF->OperationState == OperState_Drive && ptControl.OSM_IF.OSMFunc == OSMFunc_Drive) {
                IF->Key = 3;
                IF->Brake = 0;
                return true;
            }
        }
        return false;
    }
    // The pedal for a demand T of the default linear pedal (-10 .. 160 Nm).
    static double gasFor(double T) { return (T + 10) / 170; }
    bool hasError(const char *text) const { return capture->has(text, LogKind_Err); }

    tLinMap *machineMap = nullptr, *engineMap = nullptr;
    tPTControl_CfgIF cfg{};
    tPTControl_IF *IF = nullptr;
};

// ---- battery-electric ------------------------------------------------------------------------

class BEVControl : public Ctrl {
protected:
    void SetUp() override
    {
        Ctrl::SetUp();
        key("PowerTrain.Control.Kind", "BEV 1");
        cfg.PTKind = PTKind_BEV;
    }
    void TearDown() override
    {
        PTControl_BEV_Delete(c);
        Ctrl::TearDown();
    }
    bool create()
    {
        c = PTControl_BEV_New(inf, &cfg, "PowerTrain.Control.Kind");
        return c != nullptr;
    }
    bool drive()
    {
        return toDrive([this] { return PTControl_BEV_Calc(c, IF, 0.001); });
    }
    void step(int n = 1)
    {
        for (int k = 0; k < n; k++)
            PTControl_BEV_Calc(c, IF, 0.001);
    }
    tPTControl_BEV *c = nullptr;
};

} // namespace

TEST_F(BEVControl, RefusesConfigurationsItCannotDrive)
{
    const struct {
        const char *label;
        std::function<void(Ctrl &)> setup;
        const char *message;
    } cases[] = {
        {"conventional powertrain",
         [](Ctrl &t) {
             t.motor(0, PTDSPos_Front);
             t.cfg.PTKind = PTKind_Generic;
         },
         "supports only electric powertrain"},
        {"no motor", [](Ctrl &) {}, "number of electric motors must be greater than 0"},
        {"five motors",
         [](Ctrl &t) {
             for (int m = 0; m < 5; m++)
                 t.motor(m, PTDSPos_FL + m % 4);
         },
         "number of electric motors must not be greater than 4"},
        {"one motor on a wheel", [](Ctrl &t) { t.motor(0, PTDSPos_FL); },
         "drive source 0 not connected to a differential"},
        {"a differential and a wheel",
         [](Ctrl &t) {
             t.motor(0, PTDSPos_Front);
             t.motor(1, PTDSPos_RL);
         },
         "please connect either to two wheels or to two differentials"},
        {"three motors on wheels",
         [](Ctrl &t) {
             for (int m = 0; m < 3; m++)
                 t.motor(m, PTDSPos_FL + m);
         },
         "one of the three drive sources should be connected to a front or rear differential"},
        {"four motors, one on a differential",
         [](Ctrl &t) {
             for (int m = 0; m < 4; m++)
                 t.motor(m, m == 2 ? PTDSPos_Rear : PTDSPos_FL + m);
         },
         "drive source 2 not connected to a wheel"},
        {"motor on low voltage",
         [](Ctrl &t) {
             t.motor(0, PTDSPos_Front);
             t.cfg.Motor[0].Level = PTLevel_LV;
         },
         "supports only motor 0 on high voltage 1"},
        {"manual motor gearbox",
         [](Ctrl &t) {
             t.motor(0, PTDSPos_Front);
             t.motor(1, PTDSPos_Rear, PTGBKind_Manual, PTClKind_Friction);
         },
         "supports only AMT gearbox or no gearbox for motor 1"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.label);
        capture->clear();
        cfg.nMotor = 0;
        cfg.PTKind = PTKind_BEV;
        for (auto &d : cfg.DriveSource)
            d.Pos = PTDSPos_NoPosition;
        k.setup(*this);
        EXPECT_FALSE(create());
        EXPECT_TRUE(hasError((std::string("PowerTrain.Control BEV: ") + k.message).c_str())) << problems();
    }
}

// The front share "TrqRatio_f" divides the demand between front and rear motors (read and
// declared only where it is used), the sign turns in reverse where no gearbox turns it.
TEST_F(BEVControl, SplitsTheDemandByPositionAndTurnsItForReverse)
{
    const struct {
        const char *label;
        std::vector<int> positions;
        std::vector<double> shares;
        bool declared;
    } cases[] = {
        {"two differentials", {PTDSPos_Front, PTDSPos_Rear}, {0.3, 0.7}, true},
        {"two front wheels", {PTDSPos_FL, PTDSPos_FR}, {0.5, 0.5}, false},
        {"front differential, rear wheels", {PTDSPos_Front, PTDSPos_RL, PTDSPos_RR}, {0.3, 0.35, 0.35}, true},
        {"four wheels", {PTDSPos_FL, PTDSPos_FR, PTDSPos_RL, PTDSPos_RR}, {0.15, 0.15, 0.35, 0.35}, true},
    };
    key("PowerTrain.Control.TrqRatio_f", "0.3");
    for (const auto &k : cases) {
        SCOPED_TRACE(k.label);
        PTControl_BEV_Delete(c);
        ptControl_Delete();
        DVA_QuantDelete("*");
        DDictInit();
        cfg.nMotor = 0;
        for (size_t m = 0; m < k.positions.size(); m++)
            motor((int)m, k.positions[m]);
        ASSERT_TRUE(create()) << problems();
        PTControl_BEV_DeclQuants(c);
        EXPECT_EQ(declared("PT.Control.TrqRatio_f"), k.declared);
        ASSERT_TRUE(drive());
        EXPECT_EQ(IF->StrategyMode, SMode_ElecDrive);
        IF->Gas = gasFor(100);
        step();
        for (size_t m = 0; m < k.shares.size(); m++)
            EXPECT_NEAR(IF->MotorOut[m].Trq_trg, 100 * k.shares[m], 1e-9) << m;
        IF->SelectorCtrl = -1;
        step();
        EXPECT_NEAR(IF->MotorOut[0].Trq_trg, -100 * k.shares[0], 1e-9);
        IF->SelectorCtrl = 0;
    }
}

TEST_F(BEVControl, AGearBoxInReverseKeepsTheSign)
{
    motor(0, PTDSPos_Front, PTGBKind_AutoWithManual, PTClKind_Friction);
    ASSERT_TRUE(create()) << problems();
    ASSERT_TRUE(drive());
    IF->Gas = gasFor(100);
    IF->SelectorCtrl = -1;
    for (double i : {-3.0, 3.0}) {
        IF->GearBoxM_In[0].i = i;
        step();
        EXPECT_DOUBLE_EQ(IF->MotorOut[0].Trq_trg, i < 0 ? 100 : -100) << i;
    }
}

// An outside torque target is cut to the motor's limit; a battery without power to give leaves the
// motors no torque either way; at standstill the power limit divides by 1e-5 rad/s, not by 0.
TEST_F(BEVControl, OutsideTargetsAndTheBatterysPowerLimitTheMotors)
{
    motor(0, PTDSPos_Front);
    ASSERT_TRUE(create()) << problems();
    ASSERT_TRUE(drive());
    IF->Gas = gasFor(100);
    IF->MotorIn[0].TrqMot_max = 300;
    IF->DriveSrcIn[0].Trq_trg = 500;
    step();
    EXPECT_DOUBLE_EQ(IF->MotorOut[0].Trq_trg, 300);
    IF->DriveSrcIn[0].Trq_trg = PT_NOTSET;
    IF->GearBoxM_In[0].Trq_DriveSrc_trg = -120;
    step();
    EXPECT_DOUBLE_EQ(IF->MotorOut[0].Trq_trg, -120);
    IF->GearBoxM_In[0].Trq_DriveSrc_trg = PT_NOTSET;

    IF->BattHVIn.Pwr_max = 1000; // 950 W at standstill: no limit below the motor's own
    step();
    EXPECT_DOUBLE_EQ(IF->MotorIn[0].TrqMot_max, 300);
    EXPECT_DOUBLE_EQ(IF->MotorOut[0].Trq_trg, 100);
    IF->MotorIn[0].rotv = 100;
    step();
    EXPECT_NEAR(IF->MotorIn[0].TrqMot_max, 950.0 / 100, 1e-9);
    IF->BattHVIn.Pwr_max = 50;
    IF->MotorIn[0].TrqMot_max = 300;
    step();
    EXPECT_EQ(IF->MotorIn[0].TrqMot_max, 0);
    EXPECT_EQ(IF->MotorIn[0].TrqGen_max, 0);
    EXPECT_EQ(IF->MotorOut[0].Trq_trg, 0);
}

// The top speed is where the motors' power meets the air drag, unless a motor turns too fast first.
TEST_F(BEVControl, TopSpeedFromPowerDragAndTheMotorsSpeed)
{
    const struct {
        double aero, rotvMax, expected;
    } cases[] = {{0.4, 100, 100 * 0.3 / 3},                // the motor's speed through the differential
                 {0.4, 1000, std::cbrt(1000 * 200 / 0.4)}, // the drag
                 {0, 1000, -1}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.rotvMax);
        PTControl_BEV_Delete(c);
        ptControl_Delete();
        motor(0, PTDSPos_Front);
        cfg.Motor[0].rotv_Mot_max = k.rotvMax;
        cfg.Aero_Frcx = k.aero;
        ASSERT_TRUE(create()) << problems();
        EXPECT_NEAR(cfg.Velocity_max, k.expected, 1e-9);
    }
}

namespace {

// ---- parallel --------------------------------------------------------------------------------

class ParallelControl : public Ctrl {
protected:
    void SetUp() override
    {
        Ctrl::SetUp();
        cfg.GearBox.GBKind = PTGBKind_AutoWithManual;
        cfg.GearBox.ClKind = PTClKind_Converter;
    }
    void TearDown() override
    {
        PTControl_Parallel_Delete(c);
        Ctrl::TearDown();
    }
    // P1: the starter-generator on HV1, closed K0; P2: it on LV, motor 0 on HV1, friction K0.
    void configure(bool p2)
    {
        cfg.PTKind = p2 ? PTKind_HEV_Parallel_P2 : PTKind_HEV_Parallel_P1;
        cfg.ISG.Level = p2 ? PTLevel_LV : PTLevel_HV1;
        cfg.ClKind = p2 ? PTClKind_Friction : PTClKind_Closed;
        if (p2) {
            motor(0, PTDSPos_Front);
            cfg.nMotor = 1;
        }
        key("PowerTrain.Control.Kind", p2 ? "Parallel_P2 1" : "Parallel_P1 1");
    }
    bool create(bool p2)
    {
        c = p2 ? PTControl_Parallel_P2_New(inf, &cfg, "PowerTrain.Control.Kind")
               : PTControl_Parallel_P1_New(inf, &cfg, "PowerTrain.Control.Kind");
        return c != nullptr;
    }
    int calc() { return c->P2 ? PTControl_Parallel_P2_Calc(c, IF, 0.001) : PTControl_Parallel_P1_Calc(c, IF, 0.001); }
    tPTControl_Parallel *c = nullptr;
};

} // namespace

TEST_F(ParallelControl, RefusesConfigurationsItCannotDrive)
{
    const struct {
        bool p2;
        std::function<void(tPTControl_CfgIF &)> change;
        const char *message;
    } cases[] = {
        {false, [](tPTControl_CfgIF &c) { c.PTKind = PTKind_HEV_AxleSplit; },
         "PowerTrain.Control Parallel_P1: supports only Parallel P1 or Generic powertrain"},
        {false, [](tPTControl_CfgIF &c) { c.ISG.Level = PTLevel_LV; },
         "PowerTrain.Control Parallel_P1: supports only ISG motor on high voltage 1"},
        {false, [](tPTControl_CfgIF &c) { c.ClKind = PTClKind_Friction; },
         "PowerTrain.Control Parallel_P1: supports only closed clutch for K0 clutch"},
        {false, [](tPTControl_CfgIF &c) { c.GearBox.GBKind = PTGBKind_Manual; },
         "PowerTrain.Control Parallel_P1: supports only an automatic gearbox with converter or friction clutch inside"},
        {false, [](tPTControl_CfgIF &c) { c.GearBox.ClKind = PTClKind_DualFriction; },
         "PowerTrain.Control Parallel_P1: supports only an automatic gearbox with converter or friction clutch inside"},
        {true, [](tPTControl_CfgIF &c) { c.PTKind = PTKind_HEV_Parallel_P1; },
         "PowerTrain.Control Parallel_P2: supports only Parallel P2 powertrain"},
        {true, [](tPTControl_CfgIF &c) { c.ISG.Level = PTLevel_HV1; },
         "PowerTrain.Control Parallel_P2: supports only ISG motor on low voltage"},
        {true, [](tPTControl_CfgIF &c) { c.Motor[0].Level = PTLevel_HV2; },
         "PowerTrain.Control Parallel_P2: supports only motor 0 on high voltage 1"},
        {true, [](tPTControl_CfgIF &c) { c.ClKind = PTClKind_Closed; },
         "PowerTrain.Control Parallel_P2: supports only friction clutch for K0 clutch"},
        {true, [](tPTControl_CfgIF &c) { c.GearBox.GBKind = PTGBKind_AutoNoManual; },
         "PowerTrain.Control Parallel_P2: supports only an automatic gearbox with converter or friction clutch"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.message);
        capture->clear();
        cfg.GearBox.GBKind = PTGBKind_AutoWithManual;
        cfg.GearBox.ClKind = PTClKind_Converter;
        configure(k.p2);
        k.change(cfg);
        EXPECT_FALSE(create(k.p2));
        EXPECT_TRUE(hasError(k.message)) << problems();
    }
}

// With the engine driving: the outside request on the drive source beats the transmission's and
// blocks the battery's charging; no regenerative braking is chosen while the gearbox clutch is
// open; the gear request follows the driver only in the manual selector position while driving.
TEST_F(ParallelControl, OutsideRequestsRegenerativeBrakingAndTheGearRequest)
{
    configure(true);
    cfg.GearBox.ClKind = PTClKind_Friction;
    ASSERT_TRUE(create(true)) << problems();
    IF->EngineIn.Engine_on = 1;
    IF->EngineIn.rotv = 200;
    ASSERT_TRUE(toDrive([this] { return calc(); }));
    ASSERT_EQ(IF->StrategyMode, SMode_EngDrive);
    IF->Velocity = 10;
    IF->Gas = gasFor(80);
    IF->DriveSrcIn[0].Trq_trg = 50;
    IF->GearBoxIn.Trq_DriveSrc_trg = 120;
    calc();
    EXPECT_DOUBLE_EQ(IF->EngineOut.Trq_trg, 50);
    EXPECT_EQ(IF->ISGOut.Trq_trg, 0);
    EXPECT_EQ(IF->MotorOut[0].Trq_trg, 0);
    EXPECT_EQ(c->BattMan->Block, 1);
    IF->DriveSrcIn[0].Trq_trg = PT_NOTSET;
    calc();
    EXPECT_DOUBLE_EQ(IF->EngineOut.Trq_trg, 120);
    IF->GearBoxIn.Trq_DriveSrc_trg = PT_NOTSET;

    IF->Gas = 0;
    for (int w = 0; w < 4; w++)
        IF->WheelIn[w].Trq_BrakeReg_trg = 100;
    IF->GearBoxIn.Clutch.Pos = 0.5;
    calc();
    EXPECT_NE(ptControl.StrategyMode_trg, SMode_RegBrake);
    IF->GearBoxIn.Clutch.Pos = 0;
    calc();
    EXPECT_EQ(ptControl.StrategyMode_trg, SMode_RegBrake);

    IF->GearNoTrg = 3;
    IF->SelectorCtrl = 1;
    calc();
    EXPECT_EQ(IF->GearBoxOut.GearNoTrg, PT_NOTSET);
    IF->SelectorCtrl = 2;
    calc();
    EXPECT_EQ(IF->GearBoxOut.GearNoTrg, 3);
}

namespace {

// ---- power split -----------------------------------------------------------------------------

class PowerSplitControl : public Ctrl {
protected:
    void SetUp() override
    {
        Ctrl::SetUp();
        key("PowerTrain.Control.Kind", "PowerSplit 1");
        cfg.PTKind = PTKind_HEV_PowerSplit;
        cfg.nPlanetGear = 1;
        cfg.PlanetGear.Ratio = 2.6;
        cfg.ISG = machine(PTLevel_HV2);
        motor(0, PTDSPos_Front);
        cfg.Motor[0].Level = PTLevel_HV2;
        IF->PwrSupplyIn.Pwr_HV1toHV2_max = 1e6;
        IF->PwrSupplyIn.Eta_HV1toHV2 = 1;
    }
    void TearDown() override
    {
        PTControl_PowerSplit_Delete(c);
        Ctrl::TearDown();
    }
    bool create()
    {
        c = PTControl_PowerSplit_New(inf, &cfg, "PowerTrain.Control.Kind");
        return c != nullptr;
    }
    int calc() { return PTControl_PowerSplit_Calc(c, IF, 0.001); }
    tPTControl_PowerSplit *c = nullptr;
};

} // namespace

TEST_F(PowerSplitControl, RefusesConfigurationsItCannotDrive)
{
    const struct {
        std::function<void(tPTControl_CfgIF &)> change;
        const char *message;
    } cases[] = {
        {[](tPTControl_CfgIF &c) { c.PTKind = PTKind_HEV_Serial; }, "supports only powersplit powertrain"},
        {[](tPTControl_CfgIF &c) { c.nPlanetGear = 2; }, "supports only powersplit powertrain with one planet gear"},
        {[](tPTControl_CfgIF &c) { c.ISG.Level = PTLevel_HV1; }, "supports only ISG motor on high voltage 2"},
        {[](tPTControl_CfgIF &c) { c.Motor[0].Level = PTLevel_HV1; }, "supports only motor 0 on high voltage 2"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.message);
        capture->clear();
        tPTControl_CfgIF saved = cfg;
        k.change(cfg);
        EXPECT_FALSE(create());
        EXPECT_TRUE(hasError((std::string("PowerTrain.Control PowerSplit: ") + k.message).c_str())) << problems();
        cfg = saved;
    }
}

// The start completes in its first cycle, in electric driving with the engine off; an engine at
// rest is left to its drag with the sun turning freely (no target, no load), a turned engine is
// brought to rest by the sun's speed (-m times the ring's) until it turns slower than 5 rpm, and
// it is taken again from 10 rpm on; motor 0 10 rad/s above its limit lowers the demand by 10 * 30
// Nm.
TEST_F(PowerSplitControl, StartsElectricallyHoldsTheEngineAtRestAndDeratesAnOverspeedingMotor)
{
    ASSERT_TRUE(create()) << problems();
    int starts = 0;
    ASSERT_TRUE(toDrive([this, &starts] {
        const int rv = calc();
        if (ptControl.OSM_IF.OSMFunc == OSMFunc_Start) {
            starts++;
            EXPECT_EQ(rv, 1);
            EXPECT_EQ(ptControl.StrategyMode, SMode_ElecDrive);
        }
        return rv;
    }));
    EXPECT_GE(starts, 1);
    EXPECT_EQ(IF->EngineOut.set_ISC, 0);
    IF->Gas = gasFor(50);
    IF->MotorIn[0].rotv = 20;
    IF->Velocity = 2;
    const double rpm = 0.104719755;
    const struct {
        double engineRpm;
        bool speedHeld;
    } steps[] = {{0, false}, {9, false}, {11, true}, {6, true}, {4.9, false}, {-9, false}, {-11, true}, {0, false}};
    for (const auto &k : steps) {
        SCOPED_TRACE(k.engineRpm);
        IF->EngineIn.rotv = k.engineRpm * rpm;
        calc();
        EXPECT_EQ(IF->StrategyMode, SMode_ElecDrive);
        if (k.speedHeld) {
            EXPECT_DOUBLE_EQ(IF->ISGOut.rotv_trg, -2.6 * 20);
        } else {
            EXPECT_EQ(IF->ISGOut.rotv_trg, PT_NOTSET);
            EXPECT_EQ(IF->ISGOut.Trq_trg, PT_NOTSET);
            EXPECT_EQ(IF->ISGOut.Load, 0);
        }
    }
    EXPECT_DOUBLE_EQ(ptControl.GasInterpret.Trq_trg, 50);

    IF->MotorIn[0].rotv = c->rotv_Mot_lim + 10;
    calc();
    EXPECT_NEAR(ptControl.GasInterpret.Trq_trg, 50 - 300, 1e-9);
}

// Engine speed targets stay finite where the operating curve gives no slope to follow (flat, or no
// speed range to search because rotv_min is the top speed: the strategy then takes its lowest
// operating speed, within what the starter-generator permits) and where a running engine is
// reported at rest.
TEST_F(PowerSplitControl, TargetsStayFiniteWithoutSlopeAndWithAnEngineAtRest)
{
    tLinMap *flat = pttest::constantMap(0);
    const struct {
        const char *label;
        tLinMap *opt;
        const char *rotvMin; // rad/s
        bool slope;
    } cases[] = {
        {"flat curve", flat, "104.7", false},
        {"no speed range", nullptr, "900", false},
        {"running engine at rest", nullptr, "104.7", true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.label);
        PTControl_PowerSplit_Delete(c);
        ptControl_Delete();
        cfg.Engine.TrqOpt = k.opt;
        key("PowerTrain.Control.Engine.rotv_min", k.rotvMin);
        ASSERT_TRUE(create()) << problems();
        EXPECT_EQ(std::isfinite(c->slope) && c->slope > 0, k.slope) << c->slope;
        ASSERT_TRUE(toDrive([this] { return calc(); }));
        IF->EngineIn.Engine_on = 1;
        IF->EngineIn.rotv = 0;
        IF->ISGIn.rotv = 50;
        IF->MotorIn[0].rotv = 30;
        IF->Velocity = 3;
        IF->Gas = gasFor(k.slope ? 120 : -10); // no power asked for: the target rests at its lowest
        ptControl.SetManual = 1;               // engine drive, whatever the checks would choose
        ptControl.StrategyMode = ptControl.StrategyMode_trg = SMode_EngDrive;
        for (int n = 0; n < 2000; n++)
            calc();
        EXPECT_EQ(IF->StrategyMode, SMode_EngDrive);
        EXPECT_TRUE(std::isfinite(c->n_f));
        EXPECT_TRUE(std::isfinite(IF->ISGOut.rotv_trg));
        EXPECT_TRUE(std::isfinite(IF->EngineOut.Trq_trg));
        EXPECT_TRUE(std::isfinite(IF->MotorOut[0].Trq_trg));
        if (!k.slope) {
            const double ringShare = 30 * 2.6 / 3.6, isgLimit = c->rotv_ISG_lim / 3.6 + ringShare;
            EXPECT_NEAR(c->n_f, std::min(std::max(c->rotv_min, ringShare), isgLimit), 1) << c->rotv_min;
        }
    }
    cfg.Engine.TrqOpt = nullptr;
    LMDelete(flat);
}

namespace {

// ---- axle split ------------------------------------------------------------------------------

class AxleSplitControl : public Ctrl {
protected:
    void SetUp() override
    {
        Ctrl::SetUp();
        key("PowerTrain.Control.Kind", "AxleSplit 1");
        cfg.PTKind = PTKind_HEV_AxleSplit;
        cfg.DriveSource[0].Pos = PTDSPos_Front;
        cfg.GearBox.GBKind = PTGBKind_AutoWithManual;
        cfg.GearBox.ClKind = PTClKind_Friction;
        cfg.nMotor = 1;
        motor(1, PTDSPos_Rear, PTGBKind_AutoWithManual, PTClKind_Friction);
        cfg.Motor[1].rotv_Gen_max = 800; // the smaller speed limits
    }
    void TearDown() override
    {
        PTControl_AxleSplit_Delete(c);
        Ctrl::TearDown();
    }
    bool create()
    {
        c = PTControl_AxleSplit_New(inf, &cfg, "PowerTrain.Control.Kind");
        return c != nullptr;
    }
    int calc() { return PTControl_AxleSplit_Calc(c, IF, 0.001); }
    tPTControl_AxleSplit *c = nullptr;
};

} // namespace

TEST_F(AxleSplitControl, RefusesConfigurationsItCannotDrive)
{
    const struct {
        std::function<void(Ctrl &)> change;
        const char *message;
    } cases[] = {
        {[](Ctrl &t) { t.cfg.nMotor = 1; }, "number of electric motors must be greater than 0"},
        {[](Ctrl &t) {
             t.motor(2, PTDSPos_RL, PTGBKind_AutoWithManual, PTClKind_Friction);
             t.motor(3, PTDSPos_RR, PTGBKind_AutoWithManual, PTClKind_Friction);
         },
         "number of electric motors must not be greater than 2"},
        {[](Ctrl &t) { t.cfg.DriveSource[0].Pos = PTDSPos_Center; },
         "drive source 0 not connected to front or rear differential"},
        {[](Ctrl &t) { t.cfg.DriveSource[1].Pos = PTDSPos_RL; },
         "drive source 1 not connected to front or rear differential"},
        {[](Ctrl &t) {
             t.cfg.DriveSource[1].Pos = PTDSPos_RL;
             t.motor(2, PTDSPos_Rear, PTGBKind_AutoWithManual, PTClKind_Friction);
         },
         "drive source 2 not connected to a wheel"},
        {[](Ctrl &t) { t.cfg.ISG.Level = PTLevel_LV; }, "supports only ISG motor on high voltage 1"},
        {[](Ctrl &t) { t.cfg.GearBox.ClKind = PTClKind_Converter; }, "supports only AMT gearbox"},
        {[](Ctrl &t) { t.cfg.GearBoxM[1].GBKind = PTGBKind_NoGearBox; }, "supports only AMT gearbox for motor 1"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.message);
        capture->clear();
        tPTControl_CfgIF saved = cfg;
        k.change(*this);
        EXPECT_FALSE(create());
        EXPECT_TRUE(hasError((std::string("PowerTrain.Control AxleSplit: ") + k.message).c_str())) << problems();
        cfg = saved;
    }
}

// At 0.95 of the motor's smaller top speed exactly nothing happens; just above, its clutch opens
// at 50 per second (open after 0.02 s) and the motor is brought to rest within a second and left
// there without a target; its clutch closes again once the gearbox turns slowly enough and the
// motor has caught up with it.
TEST_F(AxleSplitControl, DecouplesAnOverspeedingMotorAndCouplesItAgain)
{
    ASSERT_TRUE(create()) << problems();
    IF->EngineIn.Engine_on = 1;
    IF->EngineIn.rotv = 200;
    ASSERT_TRUE(toDrive([this] { return calc(); }));
    const double limit = 0.95 * 800;
    EXPECT_DOUBLE_EQ(c->MotorClutch[1].rotv_lim, limit);
    tPTControl_GBOut &clutch = IF->GearBoxM_Out[1];
    IF->Velocity = 20;
    IF->MotorIn[1].rotv = limit;
    for (int k = 0; k < 10; k++)
        calc();
    EXPECT_EQ(clutch.Clutch.Pos, PT_NOTSET);
    EXPECT_EQ(c->MotorClutch[1].State, 0);

    IF->MotorIn[1].rotv = limit + 1;
    int cycles = 0;
    do {
        calc();
        IF->GearBoxM_In[1].Clutch.Pos = clutch.Clutch.Pos; // what the gearbox takes
        cycles++;
    } while (clutch.Clutch.Pos < 1 && cycles < 100);
    EXPECT_EQ(cycles, 21); // the cycle that notices it, then 20 of 1 ms
    // Brought to rest along a ramp of the limit per second from its speed (the engine's stop in
    // between turns every drive target off for its cycle), then left alone.
    IF->GearBoxM_In[1].Clutch.rotv_out = limit + 50;
    int ramped = 0;
    for (cycles = 1; cycles <= 1100; cycles++) {
        calc();
        const double expected = limit + 1 - cycles * limit * 0.001;
        if (expected > 0 && IF->MotorOut[1].rotv_trg != PT_NOTSET) {
            ASSERT_NEAR(IF->MotorOut[1].rotv_trg, expected, 1e-6) << cycles;
            ramped++;
        }
    }
    EXPECT_GE(ramped, 990);
    EXPECT_EQ(IF->MotorOut[1].rotv_trg, PT_NOTSET);
    EXPECT_EQ(IF->MotorOut[1].Load, 0);
    EXPECT_EQ(c->MotorClutch[1].State, 2);
    IF->GearBoxM_In[1].Clutch.rotv_out = limit - 100;
    calc();
    calc();
    EXPECT_EQ(IF->MotorOut[1].rotv_trg, limit - 100);
    IF->MotorIn[1].rotv = limit - 100.2;
    for (int k = 0; k < 25; k++)
        calc();
    EXPECT_EQ(c->MotorClutch[1].State, 0);
    EXPECT_EQ(clutch.Clutch.Pos, PT_NOTSET);
}

// The path ratio is declared only with the quantity group; in reverse it is negative while the
// motor's gearbox is in a forward gear.
TEST_F(AxleSplitControl, PathRatioIsDeclaredOnRequestAndTurnsInReverse)
{
    for (const char *groups : {"", "*"}) {
        SCOPED_TRACE(groups);
        PTControl_AxleSplit_Delete(c);
        ptControl_Delete();
        DVA_QuantDelete("*");
        DDictInit();
        addQuants(groups);
        ASSERT_TRUE(create()) << problems();
        PTControl_AxleSplit_DeclQuants(c);
        EXPECT_EQ(declared("PT.Control.i_Eng2M_theo"), groups[0] == '*');
    }
    IF->EngineIn.Engine_on = 1;
    IF->EngineIn.rotv = 200;
    ASSERT_TRUE(toDrive([this] { return calc(); }));
    for (int w = 0; w < 2; w++) {
        IF->ISGIn.i_M2W[w] = 12;
        IF->MotorIn[1].i_M2W[w + 2] = 8;
    }
    calc();
    EXPECT_DOUBLE_EQ(c->i_Eng2M_theo, 1.5);
    IF->SelectorCtrl = -1;
    for (double i : {3.0, -3.0}) {
        IF->GearBoxM_In[1].i = i;
        calc();
        EXPECT_DOUBLE_EQ(c->i_Eng2M_theo, i > 0 ? -1.5 : 1.5) << i;
    }
}

namespace {

// ---- serial ----------------------------------------------------------------------------------

class SerialControl : public Ctrl {
protected:
    void SetUp() override
    {
        Ctrl::SetUp();
        key("PowerTrain.Control.Kind", "Serial 1");
        cfg.PTKind = PTKind_HEV_Serial;
        motor(0, PTDSPos_Front, PTGBKind_AutoWithManual, PTClKind_Friction);
    }
    void TearDown() override
    {
        PTControl_Serial_Delete(c);
        Ctrl::TearDown();
    }
    bool create()
    {
        c = PTControl_Serial_New(inf, &cfg, "PowerTrain.Control.Kind");
        return c != nullptr;
    }
    int calc() { return PTControl_Serial_Calc(c, IF, 0.001); }
    tPTControl_Serial *c = nullptr;
};

} // namespace

TEST_F(SerialControl, RefusesConfigurationsItCannotDrive)
{
    const struct {
        std::function<void(Ctrl &)> change;
        const char *message;
    } cases[] = {
        {[](Ctrl &t) { t.cfg.PTKind = PTKind_BEV; }, "supports only serial powertrain"},
        {[](Ctrl &t) { t.cfg.nMotor = 0; }, "number of electric motors must be greater than 0"},
        {[](Ctrl &t) {
             for (int m = 0; m < 5; m++)
                 t.motor(m, PTDSPos_FL + m % 4, PTGBKind_AutoWithManual, PTClKind_Friction);
         },
         "number of electric motors must not be greater than 4"},
        {[](Ctrl &t) { t.cfg.ISG.Level = PTLevel_LV; }, "supports only ISG motor on high voltage 1"},
        {[](Ctrl &t) { t.cfg.GearBoxM[0].GBKind = PTGBKind_NoGearBox; }, "supports only AMT gearbox for motor 0"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.message);
        capture->clear();
        tPTControl_CfgIF saved = cfg;
        k.change(*this);
        EXPECT_FALSE(create());
        EXPECT_TRUE(hasError((std::string("PowerTrain.Control Serial: ") + k.message).c_str())) << problems();
        cfg = saved;
    }
}

// rotv_min lies within the engine's idle and top speed; a generator weaker than the engine's line
// and a missing optimal-consumption curve are reported; a line without slope (its power highest
// at rotv_min) keeps the operating speed at rotv_min.
TEST_F(SerialControl, OperatingLineWithinTheEnginesSpeedsAndWithoutSlope)
{
    const struct {
        const char *rotvMin; // rad/s
        double expected;
    } cases[] = {{"50", 80}, {"200", 200}, {"900", 600}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.rotvMin);
        PTControl_Serial_Delete(c);
        ptControl_Delete();
        capture->clear();
        key("PowerTrain.Control.Engine.rotv_min", k.rotvMin);
        ASSERT_TRUE(create()) << problems();
        EXPECT_DOUBLE_EQ(c->rotv_min, k.expected);
    }
    EXPECT_TRUE(capture->has("PowerTrain.Control Serial: map for engine torque with optimal fuel consumption not "
                             "available; full load map is used instead",
                             LogKind_Warn));
    PTControl_Serial_Delete(c);
    ptControl_Delete();
    capture->clear();
    key("PowerTrain.Control.Engine.rotv_min", "100");
    ASSERT_TRUE(create()) << problems();
    // 150 Nm at 600 rad/s against the generator's 200 Nm at up to 1000 rad/s: no warning.
    EXPECT_FALSE(capture->has("maximum possible generator power", LogKind_Warn)) << problems();
    EXPECT_NEAR(c->slope_opt, (150 * (600 - 0.05) - 150 * 100) / (600 - 0.05 - 100), 0.01);

    // A line of falling torque: its power is highest at rotv_min.
    PTControl_Serial_Delete(c);
    ptControl_Delete();
    float x[3] = {100, 101, 600}, y[3] = {150, 1, 1};
    tLinMap *falling = LMInit(x, y, 3, 0);
    cfg.Engine.TrqOpt = falling;
    cfg.ISG.rotv_Gen_max = 10;
    ASSERT_TRUE(create()) << problems();
    EXPECT_TRUE(
        capture->has("maximum possible generator power is less than  maximum engine optimal power", LogKind_Warn));
    EXPECT_DOUBLE_EQ(c->rotv_Pmax, 100);
    ASSERT_TRUE(toDrive([this] { return calc(); }));
    IF->MotorIn[0].PwrElec = 30000;
    for (int k = 0; k < 1000; k++)
        calc();
    EXPECT_NEAR(c->rotv_opt_filt, 100, 0.01);
    EXPECT_TRUE(std::isfinite(IF->EngineOut.Trq_trg) || IF->EngineOut.Trq_trg == PT_NOTSET);
    cfg.Engine.TrqOpt = nullptr;
    LMDelete(falling);
}

// In engine drive the driver's demand is cut to what engine and generator deliver at the
// operating speed: min(full load, generator limit) times that speed over the motor's.
TEST_F(SerialControl, EngineDriveCutsTheDemandToTheGeneratorsPower)
{
    ASSERT_TRUE(create()) << problems();
    ASSERT_TRUE(toDrive([this] { return calc(); }));
    ptControl.SetManual = 1;
    ptControl.StrategyMode_trg = SMode_EngDrive;
    IF->Gas = gasFor(150);
    IF->MotorIn[0].rotv = 200;
    IF->ISGIn.TrqGen_max = -100;
    for (int k = 0; k < 300 && ptControl.StrategyMode != SMode_EngStart; k++)
        calc();
    ASSERT_EQ(ptControl.StrategyMode, SMode_EngStart);
    IF->EngineIn.Engine_on = 1;
    IF->EngineIn.rotv = 150;
    for (int k = 0; k < 10 && ptControl.StrategyMode != SMode_EngDrive; k++)
        calc();
    ASSERT_EQ(ptControl.StrategyMode, SMode_EngDrive);
    calc();
    EXPECT_NEAR(ptControl.GasInterpret.Trq_trg, std::min(150.0, c->rotv_opt_filt * 100 / 200), 1e-6);
    EXPECT_DOUBLE_EQ(IF->ISGOut.rotv_trg, c->rotv_opt_filt);
}
