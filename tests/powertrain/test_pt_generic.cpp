// Tests of the generic powertrain kind with a conventional car on a stand-in vehicle, driven by
// outside writes of the vehicle-control quantities: start, drive-away, shifts 1 -> 4, braking to a
// stop; its creation (configuration taken over, a failing component releases everything), the
// start state, the model check, the retarder, the starter-generator's ratios, the engine mounting
// a second run that starts from nothing of the first, and units stepped in fewer sub-steps.
#include "pt_generic_car.h"
#include "pt_test_util.h"

#include "DriveLineGen.h"
#include "PowerFlowRecord.h"
#include "DrivMan.h"
#include "dt_test_util.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using pttest::PTTest;

namespace {

constexpr double kRpm = 0.104719755;

class Generic : public dttest::DTTest {
protected:
    void SetUp() override
    {
        DTTest::SetUp();
        ptgen::registerGenericKinds();
        VehicleControl_DeclQuants();
        ptgen::setCarKeys(inf);
        powerTrain.WheelVxMin[0] = 1;
    }
    void TearDown() override
    {
        DVA_QuantDelete("*");
        DTTest::TearDown();
    }
    int state() const { return PowerTrain.PowerTrain_IF.OperationState; }
    void cycle()
    {
        road.cycle();
        if (observe)
            observe();
    }
    // Cycles until the condition holds; false after the limit.
    template <class F> bool cycleUntil(F done, double limit)
    {
        for (int k = 0; k < (int)(limit * 1000); k++) {
            if (done())
                return true;
            cycle();
        }
        return done();
    }
    // Key 1, 3, 4 with brake and clutch pressed in neutral: the starter takes the engine to idle.
    void startEngine()
    {
        ptgen::write("VC.Brake", 1);
        ptgen::write("VC.Clutch", 1);
        ptgen::write("VC.GearNo", 0);
        ptgen::write("VC.Key", 1);
        ASSERT_TRUE(cycleUntil([this] { return state() == OperState_PowerOff; }, 1));
        ptgen::write("VC.Key", 3);
        ASSERT_TRUE(cycleUntil([this] { return state() == OperState_PowerOn; }, 2));
        ptgen::write("VC.Key", 4);
        ASSERT_TRUE(cycleUntil([this] { return state() == OperState_Drive; }, 3)) << problems();
        ptgen::write("VC.Key", 3);
        cycle();
    }
    // A fresh run: the car at rest on the test road, the powertrain made again.
    void newRun()
    {
        road = ptgen::Road{};
        Vehicle.v = 0;
        for (tVhclWheel *w : Vehicle.Wheel)
            w->rotv = w->rot = 0;
        VehicleControl = tVehicleControl{};
        SimCore.Time = 0;
        EXPECT_EQ(PowerTrain_New(inf), 0) << problems();
    }
    // Start, then pull away in first gear at half gas, the clutch let in over the first let_in
    // of the cycles.
    void driveAway(int cycles, int let_in)
    {
        startEngine();
        ptgen::write("VC.GearNo", 1);
        ptgen::write("VC.Brake", 0);
        ptgen::write("VC.Gas", 0.5);
        for (int k = 0; k <= cycles; k++) {
            ptgen::write("VC.Clutch", std::max(0.0, 1 - double(k) / let_in));
            cycle();
        }
    }
    double engineRpm() const { return PowerTrain.Engine_IF.rotv / kRpm; }
    double lowestWheelSpeed() const
    {
        double low = 1e9;
        for (int w = 0; w < 4; w++)
            low = std::min(low, Vehicle.Wheel[w]->rotv);
        return low;
    }

    ptgen::Road road;
    std::function<void()> observe; // called after every cycle when set
};

TEST_F(Generic, ConventionalCarAcceleratesShiftsAndBrakes)
{
    ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
    startEngine();
    EXPECT_NEAR(engineRpm(), 800, 80);
    const tPTClutch_IF &clutch = PowerTrain.Clutch_IF;
    const tPTGearBox_IF &gb = PowerTrain.GearBox_IF;

    // Gear 1, gas 0.6, the clutch released over 1 s.
    ptgen::write("VC.GearNo", 1);
    ptgen::write("VC.Brake", 0);
    ptgen::write("VC.Gas", 0.6);
    cycle();
    EXPECT_LT(std::fabs(clutch.Trq_out), 1.0); // released: it transmits nothing
    double strongest = 0;
    for (int k = 0; k <= 1000; k++) {
        ptgen::write("VC.Clutch", 1 - k / 1000.0);
        cycle();
        strongest = std::max(strongest, clutch.Trq_out);
    }
    cycle();
    EXPECT_GT(strongest, 50.0);
    EXPECT_NEAR(clutch.rotv_in, clutch.rotv_out, 0.5); // engaged
    EXPECT_GT(road.car.v, 0.5);

    // Up to fourth gear, shifting near 4500 rpm: clutch in, next gear, clutch out with gas.
    std::vector<int> gears{gb.GearNo};
    struct Shift {
        int from;
        std::vector<double> ratio; // per cycle while the old gear is still reported
    };
    std::vector<Shift> shifts;
    double fastest = 0, lowest = 1e9;
    for (int k = 0; k < 60000 && !(gb.GearNo == 4 && engineRpm() > 3000); k++) {
        if (engineRpm() > 4500 && gb.GearNo < 4) {
            const int from = gb.GearNo;
            ptgen::write("VC.Clutch", 1);
            ptgen::write("VC.Gas", 0);
            for (int c = 0; c < 20; c++)
                cycle();
            ptgen::write("VC.GearNo", from + 1);
            Shift s{from, {}};
            for (int c = 0; c < 80; c++) {
                cycle();
                if (gb.GearNo == from && gb.i != Vehicle.Cfg.iFGear[from])
                    s.ratio.push_back(gb.i);
            }
            shifts.push_back(s);
            ptgen::write("VC.Gas", 0.6);
            for (int c = 0; c <= 300; c++) {
                ptgen::write("VC.Clutch", 1 - c / 300.0);
                cycle();
            }
        } else {
            cycle();
        }
        if (gb.GearNo != gears.back())
            gears.push_back(gb.GearNo);
        fastest = std::max(fastest, road.car.v);
        lowest = std::min(lowest, lowestWheelSpeed());
    }
    EXPECT_EQ(gears, (std::vector<int>{1, 2, 3, 4})) << testing::PrintToString(gears);
    ASSERT_EQ(shifts.size(), 3u);
    for (const Shift &s : shifts) {
        SCOPED_TRACE(s.from);
        // The ratio runs linearly over 50 ms from the old gear's to the new one's.
        const double oldRatio = Vehicle.Cfg.iFGear[s.from], newRatio = Vehicle.Cfg.iFGear[s.from + 1];
        ASSERT_GE(s.ratio.size(), 49u);
        ASSERT_LE(s.ratio.size(), 50u);
        const double step = (newRatio - oldRatio) / 50;
        for (size_t c = 0; c < s.ratio.size(); c++)
            EXPECT_NEAR(s.ratio[c], oldRatio + step * (double)(c + 1), 1e-9) << c;
    }
    EXPECT_GT(fastest, 25.0);
    EXPECT_EQ(PowerTrain.OSRate, 5);
    EXPECT_GT(lowest, 0.0);

    // Brake to a stop, clutch pressed: no wheel turns backwards.
    ptgen::write("VC.Gas", 0);
    ptgen::write("VC.Clutch", 1);
    ptgen::write("VC.Brake", 1);
    lowest = 1e9;
    ASSERT_TRUE(cycleUntil(
        [&] {
            lowest = std::min(lowest, lowestWheelSpeed());
            return std::fabs(road.car.v) < 0.01;
        },
        20));
    EXPECT_GT(lowest, -1e-9);
    EXPECT_EQ(state(), OperState_Drive); // the engine still runs
    EXPECT_NEAR(engineRpm(), 800, 100);
}

TEST_F(Generic, CreationTakesTheComponentsConfiguration)
{
    ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
    const tVhclCfg &v = Vehicle.Cfg;
    EXPECT_EQ(v.PTKind, PTKind_Generic);
    EXPECT_EQ(v.GBKind, PTGBKind_Manual);
    ASSERT_EQ(v.nFGears, 5);
    EXPECT_EQ(v.iFGear[5], 0.8);
    EXPECT_EQ(v.nBGears, 1);
    EXPECT_EQ(v.iBGear[1], -3.2);
    EXPECT_NEAR(v.iDiff, 3.9, 1e-12);
    EXPECT_NEAR(v.Engine_rotv_idle, 800 * kRpm, 1e-9);
    EXPECT_EQ(MyPTGeneric.OSR.OSRate, 5);
    EXPECT_EQ(MyPTGeneric.EngineTransverse, 1);
    EXPECT_NE(powerTrain.PTMotor[0].PwrElm, nullptr); // the starter draws from the low voltage
    for (const char *name :
         {"PT.OSRate", "PT.Engine.Trq", "PT.Clutch.Trq_out", "PT.GearBox.i", "PT.DL.DriveSrc.0.Trq_in",
          "PT.Gen.DL.FDiff.Trq_Input", "PT.MotorISG.Trq", "PT.MCU.ISG.Load"})
        EXPECT_TRUE(declared(name)) << name;
    EXPECT_FALSE(declared("PT.Retarder.Stage"));
}

TEST_F(Generic, AFailingComponentFailsTheStartAndReleasesWhatWasCreated)
{
    struct Case {
        const char *key, *value, *message;
    } cases[] = {
        {"PowerTrain.DL.FDiff.i", "0", "Negative or zero differential transmission ratio"},
        {"PowerTrain.GearBox.Kind", "Nope 1", "PowerTrain.GearBox: Unknown kind 'Nope', version 1"},
        {"PowerTrain.Engine.Exponent", "", "'PowerTrain.Engine.Exponent'"},
        {"PowerTrain.MotorISG.Trq_max", "0", "PowerTrain.MotorISG.Trq_max must be positive and non zero"},
        {"PowerTrain.PowerSupply.Kind", "Nope 1", "PowerTrain.PowerSupply: Unknown kind 'Nope', version 1"},
        {"PowerTrain.Retarder.Active", "1", "No entry 'PowerTrain.Retarder.Data'"},
        // An error the reader logs and goes on after (it takes the default) fails the kind as well.
        {"PowerTrain.Retarder.Active", "on", "Value of 'PowerTrain.Retarder.Active' is not a number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        capture->clear();
        InfoDelete(inf);
        inf = InfoNew();
        ptgen::setCarKeys(inf);
        key(c.key, c.value);
        EXPECT_EQ(PowerTrain_New(inf), -1);
        EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << problems();
        // The Dummy powertrain stands in; no component of the failed one is left.
        EXPECT_EQ(powerTrain.PTEngine.Inst, nullptr);
        EXPECT_EQ(powerTrain.PTDriveLine.Inst, nullptr);
        EXPECT_EQ(powerTrain.PTMotor[0].Inst, nullptr);
        EXPECT_EQ(powerTrain.PTPowerSupply.Levels[0].First, nullptr);
        EXPECT_EQ(MyPTGeneric.Retarder_Map, nullptr);
        PowerTrain_Delete();
    }
}

TEST_F(Generic, StartStateReachesEveryComponent)
{
    ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
    tPowerTrain_PreSimIF pre{};
    pre.GearNo = 3;
    for (int w = 0; w < 4; w++)
        pre.WheelRotv[w] = 20 / 0.3;
    pre.rotv_out = 3.9 * 20 / 0.3;
    pre.rotv_in = 1.4 * pre.rotv_out;
    pre.Clutch = 0.4;
    auto preSim = reinterpret_cast<tPowerTrain_PreSimSetupFunc>(powerTrain.PowerTrain.Kind.Op[PTOp_PreSimSetup]);
    ASSERT_EQ(preSim(powerTrain.PowerTrain.Inst, &pre, &PowerTrain.PowerTrain_IF), 0);
    EXPECT_EQ(PowerTrain.GearBox_IF.GearNo, 3);
    EXPECT_EQ(PowerTrain.PowerTrain_IF.WheelOut[3].rotv, 20 / 0.3);
    EXPECT_EQ(PowerTrain.DriveLine_IF.WheelOut[2].rotv, 20 / 0.3);
    EXPECT_EQ(PowerTrain.Clutch_IF.rotv_in, pre.rotv_in);
    EXPECT_NEAR(PowerTrain.GearBox_IF.rotv_in, pre.rotv_in, 1e-9);
}

TEST_F(Generic, ModelCheckWritesTheComponentsInOrder)
{
    ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
    openDesignFile();
    auto check = reinterpret_cast<tPowerTrain_ModelCheckFunc>(powerTrain.PowerTrain.Kind.Op[PTOp_ModelCheck]);
    EXPECT_EQ(check(powerTrain.PowerTrain.Inst, inf), 0);
    const std::string text = designText();
    const size_t head = text.find("### PowerTrain.Kind = Generic"), engine = text.find("### Engine.Kind = Mapping"),
                 line = text.find("### DriveLine.Kind = GenFront");
    ASSERT_NE(head, std::string::npos) << text;
    ASSERT_NE(engine, std::string::npos) << text;
    ASSERT_NE(line, std::string::npos) << text;
    EXPECT_LT(head, engine);
    EXPECT_LT(engine, line);
    EXPECT_NE(text.find("DriveLine.FDiff.i_i2o =    3.9000000"), std::string::npos) << text;
    EXPECT_EQ(check(powerTrain.PowerTrain.Inst, inf), -1);
}

TEST_F(Generic, RetarderBrakesAgainstItsShaftByStage)
{
    key("PowerTrain.Retarder.Active", "1");
    key("PowerTrain.Retarder.Ratio", "2");
    key("PowerTrain.Retarder.Amplify", "1.5");
    key("PowerTrain.Retarder.Data", "0 1 10\n0 2 100\n300 1 40\n300 2 300");
    ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
    ASSERT_NE(MyPTGeneric.Retarder_Map, nullptr);
    EXPECT_EQ(MyPTGeneric.Retarder_Secondary, 1);
    // The gearbox output turns at 10 rad/s: front wheels at 10 / 3.9, held outside Simulate.
    SimCore.State = SCState_StartSim;
    const double wheel = 10 / 3.9;
    for (int w = 0; w < 2; w++)
        PowerTrain.DriveLine_IF.WheelOut[w].rotv = wheel;
    struct Case {
        int stage;
        double trq; // at 2 x 10 rad/s
    } cases[] = {
        {0, 0}, {2, -2 * 1.5 * (100 + 200 * 20 / (300 * kRpm))}, {1, -2 * 1.5 * (10 + 30 * 20 / (300 * kRpm))}};
    for (const Case &c : cases) {
        setQuant("PT.Retarder.Stage", c.stage);
        for (int w = 0; w < 2; w++)
            Vehicle.Wheel[w]->rotv = wheel;
        cycle();
        EXPECT_NEAR(PowerTrain.GearBox_IF.rotv_out, 10, 1e-9);
        EXPECT_NEAR(PowerTrain.Retarder.Trq_R2GB_Out, c.trq, 1e-3 * std::fabs(c.trq) + 1e-9) << c.stage;
        EXPECT_EQ(PowerTrain.Retarder.Trq_R2GB_In, 0.0);
    }
}

TEST_F(Generic, StarterRatiosFollowTheClutchAndTheEngineMountingFollowsTheOrientation)
{
    // Starter-to-wheel ratios: 0 behind an open clutch.
    struct Ratio {
        const char *clutch;
        bool through;
    } ratios[] = {{"Manual 0", true}, {"Open 0", false}};
    for (const Ratio &r : ratios) {
        SCOPED_TRACE(r.clutch);
        key("PowerTrain.Clutch.Kind", r.clutch);
        ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
        ptgen::write("VC.GearNo", 2);
        cycle();
        cycle();
        const double expected = r.through ? 0.5 * 3.9 * 2.1 : 0;
        EXPECT_NEAR(PowerTrain.PTControl_IF.ISGIn.i_M2W[1], expected, 1e-9);
        PowerTrain_Delete();
    }
    key("PowerTrain.Clutch.Kind", "Manual 0");

    // While the starter cranks the engine, the inertia support goes about y for a transverse
    // engine and about x for any other word.
    struct Mount {
        const char *orientation;
        bool transverse;
    } mounts[] = {{"Trans", true}, {"trans", false}, {"Transverse", false}};
    for (const Mount &m : mounts) {
        SCOPED_TRACE(m.orientation);
        key("PowerTrain.Engine.Orientation", m.orientation);
        ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
        double rx = 0, ry = 0;
        observe = [&rx, &ry] {
            rx = std::max(rx, std::fabs(PowerTrain.PowerTrain_IF.Trq_Supp2BdyEng.rx));
            ry = std::max(ry, std::fabs(PowerTrain.PowerTrain_IF.Trq_Supp2BdyEng.ry));
        };
        startEngine();
        observe = nullptr;
        EXPECT_GT(m.transverse ? ry : rx, 0.1);
        EXPECT_EQ(m.transverse ? rx : ry, 0.0);
        PowerTrain_Delete();
        DVA_QuantDelete("*");
        VehicleControl = tVehicleControl{};
    }
}

TEST_F(Generic, ASecondRunStartsFromNothingOfTheFirst)
{
    key("PowerTrain.DL.FDiff.Cpl.Kind", "TrqVec");
    key("PowerTrain.DL.FDiff.Cpl.TrqRatio_left", "0.6");
    auto runOnce = [this]() {
        newRun();
        EXPECT_EQ(MyDLGeneric.FDiff.Diff.rotv_in, 0.0);
        EXPECT_EQ(PTGenCpl_TrqVec[0].Trq, 0.0);
        startEngine();
        ptgen::write("VC.GearNo", 1);
        ptgen::write("VC.Brake", 0);
        ptgen::write("VC.Gas", 0.5);
        std::vector<double> trace;
        for (int k = 0; k <= 800; k++) {
            ptgen::write("VC.Clutch", std::max(0.0, 1 - k / 500.0));
            cycle();
            trace.push_back(PowerTrain.DriveLine_IF.WheelOut[0].Trq_Drive);
            trace.push_back(PowerTrain.Engine_IF.rotv);
            trace.push_back(road.car.v);
        }
        PowerTrain_Delete();
        return trace;
    };
    const std::vector<double> first = runOnce();
    EXPECT_GT(first[first.size() - 1], 0.5);
    EXPECT_EQ(runOnce(), first);
}

// Kinds that do nothing: with them the transmission unit, the battery unit and the power supply
// are stepped in every sub-step, as a car that has them.
void *passNew(tInfos *, void *, const char *)
{
    static int instance;
    return &instance;
}
int passCalc(void *, void *, double)
{
    return 0;
}
void passDelete(void *) {}

void registerPassKind(int modelClass)
{
    tModelDescr d{};
    d.Slot[PTOp_New] = reinterpret_cast<tModelOp>(passNew);
    d.Slot[PTOp_Calc] = reinterpret_cast<tModelOp>(passCalc);
    d.Slot[PTOp_Delete] = reinterpret_cast<tModelOp>(passDelete);
    Model_Register(modelClass, "Pass", &d);
}

// The units a car lacks are stepped in fewer sub-steps; what they hand on must stay what stepping
// them in every sub-step gives: while cranking (the starter draws power) and while the clutch
// closes under a changing pedal (the requests reach the clutch in the cycle they are made).
TEST_F(Generic, UnitsTheCarLacksHandOnWhatEverySubStepWould)
{
    const int powerCalc = PowerCalcOn;
    PowerCalcOn = 1;
    for (int c : {ModelClass_PTTransmCU, ModelClass_PTBatteryCU, ModelClass_PTPowerSupply})
        registerPassKind(c);
    auto run = [this]() {
        newRun();
        std::vector<double> trace;
        const tPTTransmCU_IF &tcu = PowerTrain.TransmCU_IF;
        const tPTPowerSupply_IF &ps = PowerTrain.PowerSupply_IF;
        observe = [&] {
            for (double v : {PowerTrain.Clutch_IF.Trq_out, PowerTrain.Engine_IF.rotv, PowerTrain.ISG_IF.PwrElec,
                             tcu.ClutchIn.rotv_in, tcu.ClutchIn.Trq_out, tcu.GearBoxIn.rotv_out, tcu.GearBoxIn.Trq_in,
                             ps.Pwr_LV, PowerTrain.BatteryCU_IF.Pwr_HV1toLV_trg, PowerDelta[PwrD_PT_PowerSupply],
                             PowerDelta[PwrD_PT_Battery_LV], PowerDelta[PwrD_PT_ISG]})
                trace.push_back(v);
            trace.push_back(PowerTrain.PTControl_IF.GearBoxIn.GearNo);
        };
        driveAway(600, 400);
        observe = nullptr;
        PowerTrain_Delete();
        return trace;
    };
    const std::vector<double> lacking = run();
    key("PowerTrain.TCU.Kind", "Pass");
    key("PowerTrain.BCU.Kind", "Pass");
    key("PowerTrain.PowerSupply.Kind", "Pass");
    const std::vector<double> having = run();
    PowerCalcOn = powerCalc;
    ASSERT_EQ(lacking.size(), having.size());
    EXPECT_GT(road.car.v, 0.5);
    constexpr size_t kValues = 13;
    bool cranked = false; // the supply had a power to sum
    for (size_t k = 7; k < lacking.size(); k += kValues)
        cranked = cranked || lacking[k] > 100;
    EXPECT_TRUE(cranked);
    for (size_t k = 0; k < lacking.size(); k++)
        ASSERT_EQ(lacking[k], having[k]) << "cycle " << k / kValues << ", value " << k % kValues;
}

// A built-in kind under the name "Copy" whose Calc forwards to the original at another address:
// the generic powertrain cannot tell it for the kind it knows and steps it in every sub-step.
tModelOp copiedCalc[2];
template <int K> int forwardCalc(void *inst, void *IF, double dt)
{
    return reinterpret_cast<int (*)(void *, void *, double)>(copiedCalc[K])(inst, IF, dt);
}

template <int K> void registerCopyKind(int modelClass, const char *name)
{
    const tModelDescr *d = Model_Lookup(modelClass, name);
    ASSERT_NE(d, nullptr) << name;
    tModelDescr copy = *d;
    copiedCalc[K] = d->Slot[PTOp_Calc];
    copy.Slot[PTOp_Calc] = reinterpret_cast<tModelOp>(forwardCalc<K>);
    Model_Register(modelClass, "Copy", &copy);
}

// A motor unit holding the starter at zero load is stepped in the first and last sub-step only,
// the starter too: what they hand on must stay what stepping them in every sub-step gives, through
// cranking (the starter under load), idling and the drive-away.
TEST_F(Generic, AStarterHeldAtZeroLoadHandsOnWhatEverySubStepWould)
{
    const int powerCalc = PowerCalcOn;
    PowerCalcOn = 1;
    registerCopyKind<0>(ModelClass_PTMotorCU, "Basic");
    registerCopyKind<1>(ModelClass_PTMotor, "Starter");
    int held = 0;
    auto run = [this, &held]() {
        newRun();
        held = 0;
        std::vector<double> trace;
        const tPTMotorCU_IF &mcu = PowerTrain.MotorCU_IF;
        const tPTMotor_IF &isg = PowerTrain.ISG_IF;
        observe = [&] {
            for (double v : {mcu.ISGOut.Load, mcu.ISGOut.TrqMot_max, mcu.ISGOut.TrqGen_max, mcu.ISGIn.rotv,
                             mcu.ISGIn.PwrElec, isg.Trq, isg.PwrElec, isg.rotv, isg.Inert, PowerDelta[PwrD_PT_ISG],
                             PowerTrain.Engine_IF.rotv, PowerTrain.Clutch_IF.Trq_out})
                trace.push_back(v);
            held += MotorCU_SteadyInCycle() && Motor_IsStarter(-1);
        };
        driveAway(600, 400);
        observe = nullptr;
        PowerTrain_Delete();
        return trace;
    };
    const std::vector<double> skipping = run();
    EXPECT_GT(held, 500);
    key("PowerTrain.MCU.Kind", "Copy");
    key("PowerTrain.MotorISG.Kind", "Copy");
    const std::vector<double> stepping = run();
    EXPECT_EQ(held, 0);
    PowerCalcOn = powerCalc;
    ASSERT_EQ(skipping.size(), stepping.size());
    EXPECT_GT(road.car.v, 0.5);
    constexpr size_t kValues = 12;
    bool cranked = false; // the starter drove the engine in some cycle
    for (size_t k = 5; k < skipping.size(); k += kValues)
        cranked = cranked || skipping[k] > 1;
    EXPECT_TRUE(cranked);
    for (size_t k = 0; k < skipping.size(); k++)
        ASSERT_EQ(skipping[k], stepping[k]) << "cycle " << k / kValues << ", value " << k % kValues;
}

} // namespace

// The micro-hybrid control: the starter-generator's power joins the engine's in the top speed
// (where it still turns), and it must sit on the low-voltage level.
TEST_F(Generic, MicroControlCountsTheStarterGeneratorAndNeedsItOnLowVoltage)
{
    Vehicle.Cfg.Aero_Frcx = 0.4;
    Vehicle.Cfg.WhlRadius = 0.3;
    key("PowerTrain.MotorISG.rotv_max", "30000");
    ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
    const double generic = Vehicle.Cfg.Velocity_max;
    PowerTrain_Delete();
    key("PowerTrain.Control.Kind", "Micro 1");
    key("PowerTrain.PowerSupply.Kind", "LV 1");
    key("PowerTrain.PowerSupply.BattLV.Kind", "Chen 1");
    key("PowerTrain.BCU.Kind", "LV 1");
    ASSERT_EQ(PowerTrain_New(inf), 0) << problems();
    EXPECT_GT(generic, 10);
    EXPECT_GT(Vehicle.Cfg.Velocity_max, generic + 0.1);
    PowerTrain_Delete();
    key("PowerTrain.MotorISG.VoltageLevel", "HV1");
    EXPECT_EQ(PowerTrain_New(inf), -1);
    EXPECT_TRUE(capture->has("PowerTrain.Control Micro: supports only ISG motor on low voltage", LogKind_Err))
        << problems();
    PowerTrain_Delete();
}
