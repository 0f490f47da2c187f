// The FMU adapters inside the core, driven the way their class frames drive them: the test FMUs
// of the project's "Plugins" named as kinds, created with the frames' records, stepped and
// deleted. Configuration readers on the wiring file, private copies of the configuration, key
// prefixes with suffixes, step sizes, the tire's calc modes, the suspension's auxiliary kind,
// the forces' and the powertrain's states, and the refusals.
#include "core_run_util.h"
#include "cosim_test_util.h"

#include "FMUPriv.h"

#include "Brake.h"
#include "BrakeHyd.h"
#include "CarRecord.h"
#include "DrivMan.h"
#include "DrivManRecord.h"
#include "DriveLineGen.h"
#include "LinMap.h"
#include "ParamGet.h"
#include "PowerTrain.h"
#include "XWDPriv.h"
#include "Steering.h"
#include "SuspExtFrcs.h"
#include "Battery.h"
#include "TireShell.h"

#include <cmath>

namespace {

namespace fs = std::filesystem;

constexpr double kRpm = 3.14159265358979323846 / 30;

// The auxiliary suspension kind: its instance begins with the phase word the adapter writes; it
// notes each phase and what the own side's tz was then, and answers what it is told.
struct AuxRecord {
    int phase = 0;
    std::vector<std::pair<int, double>> calls;
};
int auxAnswer = 0;
AuxRecord *auxLast = nullptr;
void *auxNew(tInfos *, tSuspKnC_CfgIF *, const char *, const char *)
{
    return auxLast = new AuxRecord{};
}
int auxCalc(void *inst, tSuspKnCIF *own, tSuspKnCIF *, double)
{
    auto *a = static_cast<AuxRecord *>(inst);
    a->calls.emplace_back(a->phase, own->Kin[SuspKin_tz]);
    return auxAnswer;
}
void auxDelete(void *inst)
{
    delete static_cast<AuxRecord *>(inst);
    auxLast = nullptr;
}

class Adapters : public coretest::CoreRun {
protected:
    void SetUp() override
    {
        CoreRun::SetUp();
        setenv("SUSPKNCFMU", "1", 1);
        startUp({}, [] {
            tModelDescr d{};
            d.Std.New = reinterpret_cast<tModelOp>(auxNew);
            d.Std.Calc = reinterpret_cast<tModelOp>(auxCalc);
            d.Std.Delete = reinterpret_cast<tModelOp>(auxDelete);
            Model_Register(ModelClass_SuspKnC, "_AuxPhase", &d);
        });
        inf = InfoNew();
        savedDtPT = powerTrain.dtPT;
        powerTrain.dtPT = 0.001;
    }
    void TearDown() override
    {
        SimCore.State = SCState_Idle;
        powerTrain.dtPT = savedDtPT;
        InfoDelete(inf);
        unsetenv("SUSPKNCFMU");
        CoreRun::TearDown();
    }

    // The kind `name` of the class: the FMU `fmu` installed with a wiring file of these keys, plus
    // an empty link for every output of the class the keys leave alone.
    const tModelDescr *kind(int cls, const std::string &name, const std::string &keys, const std::string &fmu = "gain2")
    {
        std::string w = cosimtest::kInfoHead + "FileIdent = Velmotra-PlugInfo 1\nModelclass = " + Model_Class2Str(cls) +
                        "\nFMU.Name = " + name + "\n" + keys;
        for (const tFMUIFVar &v : FMU_GetProxy(cls)->vars)
            if ((v.flags & FMUIF_Out) && keys.find("IFOut." + v.name + ".Link") == std::string::npos)
                w += "IFOut." + v.name + ".Link =\n";
        cosimtest::installFmu(project, name, fmu, w);
        return Model_Lookup(cls, name.c_str());
    }
    // The gain FMU's input u from an interface variable (b fixed), its output y to another one.
    static std::string gain(const std::string &from, const std::string &to = "")
    {
        std::string k = "FMUIn.u.Link = IFVar\nFMUIn.u.Rel = " + from + "\nFMUIn.b.Link = Value\nFMUIn.b.Rel = 0\n";
        if (!to.empty())
            k += "IFOut." + to + ".Link = FMUVar\nIFOut." + to + ".Rel = y\n";
        return k;
    }
    void set(const std::string &key, const std::string &value) { InfoSetStr(inf, key.c_str(), value.c_str()); }
    bool logHas(const std::string &text) { return sessionLog().find(text) != std::string::npos; }

    tInfos *inf = nullptr;
    double savedDtPT = 0;
};

template <class F> F slot(const tModelDescr *d, int n)
{
    return reinterpret_cast<F>(d->Slot[n]);
}

using tDelete = void (*)(void *);

/* ---- the scheme on the engine --------------------------------------------------------------- */

// The engine frame sees the FMU's configuration; the FMU sees its own copy, which a later change
// of the frame's record does not reach; its parameters lie under the engine's key prefix.
TEST_F(Adapters, EngineTakesItsConfigurationFromTheWiringAndShowsACopy)
{
    const tModelDescr *d = kind(ModelClass_PTEngine, "Eng",
                                gain("CfgIF.rotv_idle", "Trq") + "PowerTrain.Engine.rotv_idle = 800\n"
                                                                 "PowerTrain.Engine.TrqFull:\n\t0 100\n\t6000 200\n");
    ASSERT_NE(d, nullptr) << sessionLog();
    set("PowerTrain.Engine.Kind", "Eng");
    set("PowerTrain.Engine.k", "3");
    tPTEngine_CfgIF cfg{};
    void *e = slot<void *(*)(tInfos *, tPTEngine_CfgIF *, const char *, const char *)>(d, 0)(
        inf, &cfg, "PowerTrain.Engine.Kind", "");
    ASSERT_NE(e, nullptr) << sessionLog();
    EXPECT_NEAR(cfg.rotv_idle, 800 * kRpm, 1e-6);
    EXPECT_NEAR(cfg.rotv_idle, 83.776, 5e-4);
    EXPECT_NEAR(cfg.rotv_max, 8000 * kRpm, 1e-5); // the reader's default
    ASSERT_NE(cfg.TrqFull, nullptr);
    EXPECT_NEAR(LMEval(cfg.TrqFull, 3000 * kRpm), 150, 1e-3);
    cfg.rotv_idle = 1;
    tPTEngine_IF IF{};
    auto calc = slot<int (*)(void *, tPTEngine_IF *, double)>(d, 1);
    ASSERT_EQ(calc(e, &IF, 0.001), 0) << sessionLog();
    EXPECT_NEAR(IF.Trq, 3 * 800 * kRpm, 1e-5);
    slot<tDelete>(d, 2)(e); // frees its maps too (the sanitizer build would see a leak)
}

struct Refused {
    const char *name;
    std::string keys; // of the wiring file
    const char *message;
};

// New fails with the reader's message, a slave that cannot follow a variable step, or a kind
// that names no fetched FMU.
TEST_F(Adapters, EngineNewRefusals)
{
    const Refused cases[] = {
        {"Zero", gain("Load") + "PowerTrain.Engine.rotv_idle = 0\n", "isn't allowed to be zero or negative"},
        {"Fixed", gain("Load") + "FMU.DeltaT = 0.001\n",
         "FMU 'Fixed': Fixed FMU sample time specified, but variable sample time required"},
    };
    powerTrain.dtPT = -1; // a flexible drive shaft
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.name);
        const tModelDescr *d = kind(ModelClass_PTEngine, c.name, c.keys);
        ASSERT_NE(d, nullptr) << sessionLog();
        set("PowerTrain.Engine.Kind", c.name);
        tPTEngine_CfgIF cfg{};
        EXPECT_EQ(slot<void *(*)(tInfos *, tPTEngine_CfgIF *, const char *, const char *)>(d, 0)(
                      inf, &cfg, "PowerTrain.Engine.Kind", ""),
                  nullptr);
        EXPECT_TRUE(logHas(c.message)) << sessionLog();
        EXPECT_EQ(cfg.TrqFull, nullptr);
    }
    const tModelDescr *d =
        FMU_GetProxy(ModelClass_PTEngine) != nullptr ? &FMU_GetProxy(ModelClass_PTEngine)->descr : nullptr;
    set("PowerTrain.Engine.Kind", "Ghost");
    tPTEngine_CfgIF cfg{};
    EXPECT_EQ(slot<void *(*)(tInfos *, tPTEngine_CfgIF *, const char *, const char *)>(d, 0)(
                  inf, &cfg, "PowerTrain.Engine.Kind", ""),
              nullptr);
    EXPECT_TRUE(logHas("Internal error, FMU lookup failed: PowerTrain.Engine::Ghost")) << sessionLog();
}

// With a variable step the FMU steps by the dt of each call.
TEST_F(Adapters, AVariableStepReachesTheFmuAsEachCallsStep)
{
    powerTrain.dtPT = -1;
    const tModelDescr *d = kind(ModelClass_PTClutch, "Cl",
                                gain("Pos") + "PowerTrain.Clutch.ClKind = Friction\n"
                                              "IFOut.Trq_out.Link = FMUVar\nIFOut.Trq_out.Rel = h\n");
    set("PowerTrain.Clutch.Kind", "Cl");
    tPTClutch_CfgIF cfg{};
    void *c = slot<void *(*)(tInfos *, tPTClutch_CfgIF *, const char *, const char *)>(d, 0)(
        inf, &cfg, "PowerTrain.Clutch.Kind", "");
    ASSERT_NE(c, nullptr) << sessionLog();
    EXPECT_EQ(cfg.ClKind, 2);
    tPTClutch_IF IF{};
    auto calc = slot<int (*)(void *, tPTClutch_IF *, double)>(d, 1);
    for (double dt : {0.0005, 0.0002}) {
        ASSERT_EQ(calc(c, &IF, dt), 0);
        EXPECT_DOUBLE_EQ(IF.Trq_out, dt);
    }
    // A failed step fails the kind, and so does every later one.
    setenv("VQ_TESTFMU_FAIL", "DoStep", 1);
    EXPECT_EQ(calc(c, &IF, 0.001), -1);
    unsetenv("VQ_TESTFMU_FAIL");
    EXPECT_EQ(calc(c, &IF, 0.001), -1);
    slot<tDelete>(d, 2)(c);
}

/* ---- suffixes and several instances --------------------------------------------------------- */

// A machine's parameters lie under its own suffixed prefix, its wiring file holds the unsuffixed
// keys; two batteries of one FMU have their own prefixes and copies.
TEST_F(Adapters, SuffixedPrefixesAndTwoInstancesOfOneClass)
{
    const tModelDescr *m = kind(ModelClass_PTMotor, "Mot",
                                gain("CfgIF.Level", "Trq") + "PowerTrain.Motor.VoltageLevel = HV1\n"
                                                             "PowerTrain.Motor.Mot.TrqMap:\n\t0 100\n\t8000 100\n"
                                                             "PowerTrain.Motor.Gen.TrqMap:\n\t0 80\n\t8000 80\n");
    set("PowerTrain.Motor1.Kind", "Mot");
    set("PowerTrain.Motor1.k", "5");
    set("PowerTrain.Motor.k", "7");
    tPTMotor_CfgIF mcfg{};
    void *motor = slot<void *(*)(tInfos *, tPTMotor_CfgIF *, const char *, const char *)>(m, 0)(
        inf, &mcfg, "PowerTrain.Motor1.Kind", "1");
    ASSERT_NE(motor, nullptr) << sessionLog();
    EXPECT_EQ(mcfg.Level, PTLevel_HV1);
    tPTMotor_IF mIF{};
    ASSERT_EQ(slot<int (*)(void *, tPTMotor_IF *, double)>(m, 1)(motor, &mIF, 0.001), 0);
    EXPECT_DOUBLE_EQ(mIF.Trq, 5 * 1);
    slot<tDelete>(m, 2)(motor);

    const tModelDescr *b =
        kind(ModelClass_PTBattery, "Bat", gain("CfgIF.SOC_init", "Voltage") + "PowerTrain.PowerSupply.Batt.SOC = 55\n");
    set("PowerTrain.PowerSupply.BattLV.Kind", "Bat");
    set("PowerTrain.PowerSupply.BattHV.Kind", "Bat");
    set("PowerTrain.PowerSupply.BattLV.k", "1");
    set("PowerTrain.PowerSupply.BattHV.k", "10");
    auto newBatt = slot<void *(*)(tInfos *, tPTBattery_CfgIF *, const char *, const char *)>(b, 0);
    tPTBattery_CfgIF lvCfg{}, hvCfg{};
    void *lv = newBatt(inf, &lvCfg, "PowerTrain.PowerSupply.BattLV.Kind", "LV");
    void *hv = newBatt(inf, &hvCfg, "PowerTrain.PowerSupply.BattHV.Kind", "HV");
    ASSERT_TRUE(lv != nullptr && hv != nullptr) << sessionLog();
    EXPECT_EQ(lvCfg.SOC_init, 55);
    EXPECT_EQ(hvCfg.Capacity, 10); // the reader's default
    tPTBattery_IF lvIF{}, hvIF{};
    auto calc = slot<int (*)(void *, tPTBattery_IF *, double)>(b, 1);
    ASSERT_EQ(calc(lv, &lvIF, 0.001), 0);
    ASSERT_EQ(calc(hv, &hvIF, 0.001), 0);
    EXPECT_DOUBLE_EQ(lvIF.Voltage, 55);
    EXPECT_DOUBLE_EQ(hvIF.Voltage, 550);
    slot<tDelete>(b, 2)(lv);
    slot<tDelete>(b, 2)(hv);
}

// The gearbox of a motor reads its parameters under the suffixed prefix; a coupling under the
// prefix its driveline gives, its type from the one key of the wiring file.
TEST_F(Adapters, GearBoxAndCouplingPrefixes)
{
    const tModelDescr *g =
        kind(ModelClass_PTGearBox, "GB",
             gain("CfgIF.nFGears", "Trq_out") + "PowerTrain.GearBox.GBKind = Manual\n"
                                                "PowerTrain.GearBox.ClKind = Closed\n"
                                                "PowerTrain.GearBox.iForwardGears:\n\t3\n\t2\n\t1\n");
    set("PowerTrain.GearBoxM1.Kind", "GB");
    set("PowerTrain.GearBoxM1.k", "4");
    tPTGearBox_CfgIF gcfg{};
    void *gb = slot<void *(*)(tInfos *, tPTGearBox_CfgIF *, const char *, const char *)>(g, 0)(
        inf, &gcfg, "PowerTrain.GearBoxM1.Kind", "M1");
    ASSERT_NE(gb, nullptr) << sessionLog();
    tPTGearBox_IF gIF{};
    ASSERT_EQ(slot<int (*)(void *, tPTGearBox_IF *, double)>(g, 1)(gb, &gIF, 0.001), 0);
    EXPECT_DOUBLE_EQ(gIF.Trq_out, 4 * 3);
    slot<tDelete>(g, 2)(gb);

    auto newCpl = [&](const std::string &type) {
        const tModelDescr *c = kind(ModelClass_PTGenCoupling, "Cpl" + type,
                                    gain("CfgIF.CplType", "Trq_A2B") + "PowerTrain.DL.Cpl.CplType = " + type + "\n");
        set("PowerTrain.DL.FDiff.Cpl.Kind", "Cpl" + type);
        set("PowerTrain.DL.FDiff.Cpl.k", "-1");
        tPTGenCoupling_CfgIF ccfg{};
        void *cpl = slot<void *(*)(tInfos *, tPTGenCoupling_CfgIF *, const char *, const char *, const tModelDescr *)>(
            c, 0)(inf, &ccfg, "PowerTrain.DL.FDiff.Cpl.Kind", "PowerTrain.DL.FDiff.Cpl", c);
        tPTGenCoupling_IF cIF{};
        if (cpl != nullptr) {
            EXPECT_EQ(slot<int (*)(void *, tPTGenCoupling_IF *, double)>(c, 1)(cpl, &cIF, 0.001), 0);
            slot<tDelete>(c, 2)(cpl);
        }
        return std::make_pair(cpl != nullptr, cIF.Trq_A2B);
    };
    EXPECT_EQ(newCpl("Lockable"), std::make_pair(true, -2.0));
    EXPECT_EQ(newCpl("Sticky").first, false);
    EXPECT_TRUE(logHas("PowerTrain.DL.Cpl.CplType = Sticky is not a valid coupling type")) << sessionLog();
}

/* ---- control units --------------------------------------------------------------------------- */

// A wiring file without the key gives the reader's default; the powertrain control, created with
// the simulation step whatever the components' step, gets its wiring file's values back as
// parameters, and fails when its reader logged an unreadable value.
TEST_F(Adapters, ControlUnitsTakeTheirReadersValues)
{
    const tModelDescr *t = kind(ModelClass_PTTransmCU, "TCU", gain("CfgIF.AutoWithMan", "GearBoxOut.i_trg"));
    set("PowerTrain.TCU.Kind", "TCU");
    tPTTransmCU_CfgIF tcfg{};
    void *tcu = slot<void *(*)(tInfos *, tPTTransmCU_CfgIF *, const char *)>(t, 0)(inf, &tcfg, "PowerTrain.TCU.Kind");
    ASSERT_NE(tcu, nullptr) << sessionLog();
    tPTTransmCU_IF tIF{};
    ASSERT_EQ(slot<int (*)(void *, tPTTransmCU_IF *, double)>(t, 1)(tcu, &tIF, 0.001), 0);
    EXPECT_DOUBLE_EQ(tIF.GearBoxOut.i_trg, 2 * 1);
    slot<tDelete>(t, 2)(tcu);

    powerTrain.dtPT = 0.0002;
    auto newControl = [&](const std::string &name, const std::string &speed, tPTControl_CfgIF &cfg) {
        const tModelDescr *d = kind(ModelClass_PTControl, name,
                                    gain("CfgIF.Velocity_max", "EngineOut.Load") +
                                        "IFOut.EngineOut.Trq_trg.Link = FMUVar\nIFOut.EngineOut.Trq_trg.Rel = h\n"
                                        "PowerTrain.Control.Velocity_max = " +
                                        speed + "\n");
        set("PowerTrain.Control.Kind", name);
        return std::make_pair(
            d, slot<void *(*)(tInfos *, tPTControl_CfgIF *, const char *)>(d, 0)(inf, &cfg, "PowerTrain.Control.Kind"));
    };
    tPTControl_CfgIF cfg{};
    auto [d, control] = newControl("Ctl", "180", cfg);
    ASSERT_NE(control, nullptr) << sessionLog();
    EXPECT_DOUBLE_EQ(cfg.Velocity_max, 50);
    tPTControl_IF IF{};
    ASSERT_EQ(slot<int (*)(void *, tPTControl_IF *, double)>(d, 1)(control, &IF, SimCore.DeltaT), 0);
    EXPECT_DOUBLE_EQ(IF.EngineOut.Load, 2 * 50);
    EXPECT_DOUBLE_EQ(IF.EngineOut.Trq_trg, SimCore.DeltaT);
    slot<tDelete>(d, 2)(control);
    tPTControl_CfgIF bad{};
    EXPECT_EQ(newControl("CtlBad", "fast", bad).second, nullptr);
}

// With the pseudo operation state the powertrain shows the state it is to reach outside the
// simulation, whatever the FMU answers; in the simulation the FMU's own value stands.
TEST_F(Adapters, PowerTrainShowsTheTargetOperationStateOutsideTheSimulation)
{
    const tModelDescr *d = kind(ModelClass_PowerTrain, "PT",
                                gain("Gas") + "PowerTrain.PTKind = Generic\n"
                                              "PowerTrain.GearBox.GBKind = NoGearBox\n"
                                              "IFOut.OperationState.Link = Value\nIFOut.OperationState.Rel = 0\n");
    set("PowerTrain.Kind", "PT");
    set("PowerTrain.Idle.UsePseudoOpState", "1");
    tInfos *vehicle = SimCore.VehicleInf; // the flag is a key of the vehicle's data set
    SimCore.VehicleInf = inf;
    tPowerTrain_CfgIF cfg{};
    void *pt = slot<void *(*)(tInfos *, tPowerTrain_CfgIF *, const char *)>(d, 0)(inf, &cfg, "PowerTrain.Kind");
    SimCore.VehicleInf = vehicle;
    ASSERT_NE(pt, nullptr) << sessionLog();
    EXPECT_NEAR(cfg.Velocity_max, 260 / 3.6, 1e-9);
    DrivMan.OperationState_trg = 4;
    auto calc = slot<int (*)(void *, tPowerTrain_IF *, double)>(d, 1);
    tPowerTrain_IF IF{};
    for (unsigned state : {SCState_StartSim, SCState_Simulate, SCState_EndIdleSet}) {
        SimCore.State = state;
        ASSERT_EQ(calc(pt, &IF, 0.001), 0);
        EXPECT_EQ(IF.OperationState, state == SCState_Simulate ? 0 : 4) << SimCore_State_Str(state);
    }
    slot<tDelete>(d, 2)(pt);
}

/* ---- the open multi-axle powertrain's models ------------------------------------------------- */

// The driveline FMU sees the wheel count the kind set and the ratio of its wiring file, as copies
// the later record does not reach; its parameters lie under "PowerTrain.DLXWD", it steps with the
// powertrain's sub-step and the fifth wheel is none of its business.
TEST_F(Adapters, OpenDriveLineSeesTheKindsWheelCountAsACopy)
{
    powerTrain.dtPT = 0.00025;
    const tModelDescr *d = kind(ModelClass_PTDriveLineXWD, "DLX",
                                gain("CfgIF.nWheels", "WheelOut.RR.Trq_Drive") +
                                    "PowerTrain.DL.iDiff_mean = 4.1\n"
                                    "IFOut.iDiff_mean.Link = IFVar\nIFOut.iDiff_mean.Rel = CfgIF.iDiff_mean\n"
                                    "IFOut.DriveOut.rotv_in.Link = FMUVar\nIFOut.DriveOut.rotv_in.Rel = h\n"
                                    "IFOut.WheelOut.FL.Trq_Drive.Link = IFVar\nIFOut.WheelOut.FL.Trq_Drive.Rel = "
                                    "WheelIn.RR.rotv\n");
    ASSERT_NE(d, nullptr) << sessionLog();
    set("PowerTrain.DLXWD.Kind", "DLX 1"); // the form the OpenXWD kind asks for
    set("PowerTrain.DLXWD.k", "3");
    tPTDriveLineXWD_CfgIF cfg{};
    cfg.nWheels = 6;
    void *dl = slot<tPTDriveLineXWD_NewFunc>(d, 0)(inf, &cfg, "PowerTrain.DLXWD.Kind");
    ASSERT_NE(dl, nullptr) << sessionLog();
    EXPECT_EQ(cfg.nWheels, 6);
    EXPECT_DOUBLE_EQ(cfg.iDiff_mean, 4.1);
    cfg.nWheels = 1;
    cfg.iDiff_mean = 9;
    tPTDriveLineXWD_IF IF{};
    IF.WheelIn[3].rotv = 12;
    IF.WheelOut[4].Trq_Drive = 7;
    ASSERT_EQ(slot<tPTDriveLineXWD_CalcFunc>(d, 1)(dl, &IF, 0.00025), 0) << sessionLog();
    EXPECT_DOUBLE_EQ(IF.WheelOut[3].Trq_Drive, 3 * 6);
    EXPECT_DOUBLE_EQ(IF.iDiff_mean, 4.1);
    EXPECT_DOUBLE_EQ(IF.DriveOut.rotv_in, 0.00025);
    EXPECT_DOUBLE_EQ(IF.WheelOut[0].Trq_Drive, 12);
    EXPECT_EQ(IF.WheelOut[4].Trq_Drive, 7);
    slot<tDelete>(d, 2)(dl);
}

// The whole-powertrain FMU: the reader fills the record from the wiring file (all five motors
// with their maps, though the FMU sees four); the target gear goes in and the gear comes back as
// whole numbers, per-motor and per-gearbox names bind their own elements; a kind text the reader
// refuses and a kind naming no FMU fail New with their messages.
TEST_F(Adapters, OpenPowerTrainTakesItsConfigurationFromTheWiring)
{
    std::string keys =
        gain("GearBoxIn.GearNoTrg", "GearBoxOut.GearNo") +
        "IFOut.EngineOut.rotv.Link = IFVar\nIFOut.EngineOut.rotv.Rel = CfgIF.Engine.rotv_idle\n"
        "IFOut.MotorOut.m3.Trq.Link = IFVar\nIFOut.MotorOut.m3.Trq.Rel = CfgIF.Motor.m3.Ratio\n"
        "IFOut.GearBoxM_Out.GB_m2.i.Link = IFVar\nIFOut.GearBoxM_Out.GB_m2.i.Rel = "
        "GearBoxM_In.GB_m2.i_trg\n"
        "IFOut.MotorOut.m1.PwrElec.Link = IFVar\nIFOut.MotorOut.m1.PwrElec.Rel = MotorIn.m1.Load\n"
        "PowerTrain.PTKind = Generic\nPowerTrain.Engine.rotv_idle = 800\n"
        "PowerTrain.Engine.TrqFull:\n\t0 100\n\t6000 200\nPowerTrain.Engine.TrqDrag:\n\t0 0\n\t6000 -30\n"
        "PowerTrain.ISG.Mot.TrqMap:\n\t0 50\n\t6000 50\nPowerTrain.ISG.Gen.TrqMap:\n\t0 50\n\t6000 50\n"
        "PowerTrain.ISG.VoltageLevel = LV\nPowerTrain.Clutch.ClKind = Closed\n"
        "PowerTrain.GearBox.GBKind = NoGearBox\nPowerTrain.DL.DriveSourcePos = Front\n"
        "PowerTrain.nMotor = 5\n";
    for (int i = 0; i < 5; i++) {
        const std::string m = i == 0 ? "PowerTrain.Motor." : "PowerTrain.Motor" + std::to_string(i) + ".";
        keys += m + "VoltageLevel = HV1\n" + m + "Ratio = " + std::to_string(i + 1.5) + "\n";
        keys += m + "Mot.TrqMap:\n\t0 " + std::to_string(100 * (i + 1)) + "\n\t9000 10\n";
        keys += m + "Gen.TrqMap:\n\t0 80\n\t9000 10\n";
    }
    const tModelDescr *d = kind(ModelClass_PowerTrainXWD, "PTX", keys);
    ASSERT_NE(d, nullptr) << sessionLog();
    set("PowerTrain.PTXWD.Kind", "PTX 1");
    set("PowerTrain.PTXWD.k", "1");
    tPowerTrainXWD_CfgIF cfg{};
    cfg.nWheels = 4;
    void *pt = slot<tPowerTrainXWD_NewFunc>(d, 0)(inf, &cfg, "PowerTrain.PTXWD.Kind");
    ASSERT_NE(pt, nullptr) << sessionLog();
    EXPECT_NEAR(cfg.Engine.rotv_idle, 800 * kRpm, 1e-6);
    EXPECT_EQ(cfg.nMotor, 5);
    ASSERT_NE(cfg.Motor[4].Mot.TrqMap, nullptr);
    EXPECT_NEAR(LMEval(cfg.Motor[4].Mot.TrqMap, 0), 500, 1e-3);
    EXPECT_DOUBLE_EQ(cfg.Motor[4].Ratio, 5.5);
    EXPECT_EQ(pt::xwd::instance.Maps[pt::xwd::Map_Motor0 + 2 * 4], cfg.Motor[4].Mot.TrqMap); // the kind's to free
    tPowerTrainXWD_IF IF{};
    IF.GearBoxIn.GearNoTrg = 3;
    IF.GearBoxM_In[2].i_trg = 2.75;
    IF.MotorIn[1].Load = 0.4;
    IF.MotorOut[4].Trq = 11;
    ASSERT_EQ(slot<tPowerTrainXWD_CalcFunc>(d, 1)(pt, &IF, 0.001), 0) << sessionLog();
    EXPECT_EQ(IF.GearBoxOut.GearNo, 3);
    EXPECT_NEAR(IF.EngineOut.rotv, 83.776, 5e-4);
    EXPECT_DOUBLE_EQ(IF.MotorOut[3].Trq, 4.5);
    EXPECT_DOUBLE_EQ(IF.GearBoxM_Out[2].i, 2.75);
    EXPECT_DOUBLE_EQ(IF.MotorOut[1].PwrElec, 0.4);
    EXPECT_EQ(IF.MotorOut[4].Trq, 11);
    slot<tDelete>(d, 2)(pt);

    const tModelDescr *bad = kind(ModelClass_PowerTrainXWD, "PTXBad", gain("Gas") + "PowerTrain.PTKind = Diesel\n");
    set("PowerTrain.PTXWD.Kind", "PTXBad 1");
    tPowerTrainXWD_CfgIF badCfg{};
    EXPECT_EQ(slot<tPowerTrainXWD_NewFunc>(bad, 0)(inf, &badCfg, "PowerTrain.PTXWD.Kind"), nullptr);
    EXPECT_TRUE(logHas("PowerTrainXWD PTXBad: PowerTrain.PTKind = Diesel is not a valid Powertrain kind"))
        << sessionLog();
    set("PowerTrain.PTXWD.Kind", "Ghost 1");
    EXPECT_EQ(slot<tPowerTrainXWD_NewFunc>(d, 0)(inf, &badCfg, "PowerTrain.PTXWD.Kind"), nullptr);
    EXPECT_TRUE(logHas("Internal error, FMU lookup failed: PowerTrain.PTXWD::Ghost")) << sessionLog();
    pt::xwd::deleteMaps(pt::xwd::instance);
}

/* ---- chassis --------------------------------------------------------------------------------- */

// The steering reads its input kinds from the FMU's wiring file and shows the FMU copies of its
// configuration, not the frame's live record.
TEST_F(Adapters, SteeringSeesCopiesOfItsConfiguration)
{
    const tModelDescr *d = kind(ModelClass_Steering, "St",
                                gain("CfgIF.SInputKind", "WhlTrqStatic") + "Steering.SInputKind = AngleAndTorque\n"
                                                                           "Steering.SteerByTorque = 1\n");
    set("Steering.Kind", "St");
    tSteering_CfgIF cfg{};
    cfg.PosSign = 1;
    void *s = slot<void *(*)(tInfos *, tSteering_CfgIF *, const char *)>(d, 0)(inf, &cfg, "Steering.Kind");
    ASSERT_NE(s, nullptr) << sessionLog();
    EXPECT_EQ(cfg.SInputKind, 2);
    EXPECT_EQ(cfg.PrefByDriver, 1); // from "Steering.SteerByTorque"
    cfg.SInputKind = 0;
    tSteering_IF IF{};
    ASSERT_EQ(slot<int (*)(void *, tSteering_IF *, double)>(d, 1)(s, &IF, 0.001), 0);
    EXPECT_DOUBLE_EQ(IF.WhlTrqStatic, 2 * 2);
    slot<tDelete>(d, 2)(s);
    kind(ModelClass_Steering, "StBad", gain("CfgIF.Ang") + "Steering.PrefByDriver = Knee\n");
    set("Steering.Kind", "StBad");
    tSteering_CfgIF bad{};
    EXPECT_EQ(slot<void *(*)(tInfos *, tSteering_CfgIF *, const char *)>(d, 0)(inf, &bad, "Steering.Kind"), nullptr);
    EXPECT_TRUE(logHas("Steering: 'Knee' is not a valid steering input kind for the driver")) << sessionLog();
}

// The hydraulic system's static torque maps come from the FMU's wiring file and go with it.
TEST_F(Adapters, HydraulicSystemReadsItsStaticTorqueMaps)
{
    const tModelDescr *d = kind(ModelClass_HydBrakeSystem, "Sys",
                                gain("Pedal", "pMC") + "Brake.System.Wheel.0.Trq_stat:\n\t0 0\n\t1 1200\n");
    set("Brake.System.Kind", "Sys");
    tHydBrake_CfgIF cfg{};
    cfg.nWheels = 4;
    cfg.BrakeKind = 1;
    void *s = slot<void *(*)(tInfos *, tHydBrake_CfgIF *, const char *)>(d, 0)(inf, &cfg, "Brake.System.Kind");
    ASSERT_NE(s, nullptr) << sessionLog();
    ASSERT_NE(cfg.Trq_stat[0], nullptr);
    EXPECT_NEAR(LMEval(cfg.Trq_stat[0], 0.5), 600, 1e-3);
    EXPECT_EQ(cfg.Trq_stat[1], nullptr);
    tHydBrakeSystem_IF IF{};
    IF.Pedal = 0.25;
    ASSERT_EQ(slot<int (*)(void *, tHydBrakeSystem_IF *, double)>(d, 1)(s, &IF, 0.001), 0);
    EXPECT_DOUBLE_EQ(IF.pMC, 0.5);
    slot<tDelete>(d, 2)(s);
}

struct ModeCase {
    int mode;
    bool stepped;
};

// Without "Tire.ConsidersCalcMode" the tire FMU steps only in calc mode 6; in every other mode
// the record shows a free-rolling tire at the kinematic radius with its load untouched.
TEST_F(Adapters, TireStepsOnlyInTheSimulationUnlessItFollowsTheCalcModes)
{
    const std::string links = "FMUIn.vx.Link = IFVar\nFMUIn.vx.Rel = P_v0_W.x\nFMUIn.vy.Link = IFVar\n"
                              "FMUIn.vy.Rel = P_v0_W.y\nFMUIn.rotv.Link = IFVar\nFMUIn.rotv.Rel = Rim_rotv\n"
                              "FMUIn.fz.Link = IFVar\nFMUIn.fz.Rel = Frc_W.z\nFMUIn.mu.Link = IFVar\n"
                              "FMUIn.mu.Rel = muRoad\nFMUIn.mode.Link = IFVar\nFMUIn.mode.Rel = TireCalcMode\n"
                              "IFOut.Frc_W.x.Link = FMUVar\nIFOut.Frc_W.x.Rel = fx\nIFOut.Slp.Link = FMUVar\n"
                              "IFOut.Slp.Rel = slip\nIFOut.rBelt_eff.Link = FMUVar\nIFOut.rBelt_eff.Rel = rbelt\n"
                              "IFOut.Trq_W.rz.Link = IFVar\nIFOut.Trq_W.rz.Rel = CfgIF.TireNo\n";
    for (bool considers : {false, true}) {
        SCOPED_TRACE(considers);
        const std::string name = considers ? "TireAll" : "TireSim";
        const tModelDescr *d =
            kind(ModelClass_Tire, name, links + (considers ? "Tire.ConsidersCalcMode = 1\n" : ""), "tire2");
        ASSERT_NE(d, nullptr) << sessionLog();
        tInfos *tire = InfoNew();
        InfoSetStr(tire, "FileIdent", ("Velmotra-Tire-" + name + " 1").c_str());
        InfoSetStr(tire, "KinRollRadius", "0.31");
        void *t = slot<void *(*)(tInfos *, const char *, int, int, int)>(d, 0)(tire, "", 3, -1, 0);
        ASSERT_NE(t, nullptr) << sessionLog();
        EXPECT_DOUBLE_EQ(static_cast<tTireHead *>(t)->KinRollRadius, 0.31);
        EXPECT_EQ(static_cast<tTireHead *>(t)->TireNo, 3);
        const ModeCase modes[] = {{TireCalcInit, considers},        {TireCalcPrepModel, considers},
                                  {TireCalcPrepOrient, considers},  {TireCalcPrepWhlPlane, considers},
                                  {TireCalcPrepWhlRoad, considers}, {TireCalcSim, true},
                                  {TireCalcEnd, considers}};
        for (const ModeCase &m : modes) {
            SCOPED_TRACE(m.mode);
            tTireIF IF{};
            IF.CalcMode = m.mode;
            IF.P_v0_W[0] = 10;
            IF.Rim_rotv = 36; // 0.3 m * 36 rad/s = 10.8 m/s: 8 % slip
            IF.muRoad = 1;
            IF.Frc_W[1] = IF.Trq_W[0] = IF.Slp = 9;
            IF.Frc_W[2] = 3000;
            ASSERT_EQ(slot<int (*)(void *, tTireIF *, double)>(d, 1)(t, &IF, 0.001), 0);
            EXPECT_DOUBLE_EQ(IF.Frc_W[2], 3000);
            if (m.stepped) {
                EXPECT_NEAR(IF.Slp, 0.08, 1e-12);
                EXPECT_NEAR(IF.Frc_W[0], 3000 * 0.64, 1e-9);
                EXPECT_DOUBLE_EQ(IF.rBelt_eff, 0.3);
                EXPECT_DOUBLE_EQ(IF.Trq_W[2], 3); // the parameter "CfgIF.TireNo"
            } else {
                EXPECT_EQ(IF.Slp, 0);
                EXPECT_EQ(IF.Alpha, 0);
                EXPECT_EQ(IF.TurnSlp, 0);
                EXPECT_DOUBLE_EQ(IF.rBelt_eff, 0.31);
                EXPECT_DOUBLE_EQ(IF.vBelt, 0.31 * 36);
                EXPECT_EQ(IF.Frc_W[0], 0);
                EXPECT_EQ(IF.Frc_W[1], 0);
                for (double trq : IF.Trq_W)
                    EXPECT_EQ(trq, 0);
            }
        }
        Tire_SoftDelete_Head(static_cast<tTireHead *>(t)); // the shell's part of the deletion
        slot<tDelete>(d, 2)(t);
        InfoDelete(tire);
    }
    // A tire file of another version than 0 or 1 is refused.
    const tModelDescr *d = &FMU_GetProxy(ModelClass_Tire)->descr;
    tInfos *tire = InfoNew();
    InfoSetStr(tire, "FileIdent", "Velmotra-Tire-TireSim 2");
    EXPECT_EQ(slot<void *(*)(tInfos *, const char *, int, int, int)>(d, 0)(tire, "", 0, 1, 0), nullptr);
    EXPECT_TRUE(logHas("Tire: Unsupported version (got 2, expected 0..1)")) << sessionLog();
    InfoDelete(tire);
}

// The external forces and their parts stay untouched before the simulation starts.
TEST_F(Adapters, ExternalForcesStepFromStartSimOn)
{
    const tModelDescr *d = kind(ModelClass_SuspEF_Damper, "Damp", gain("vDamp_FR", "FrcDamp_FR"));
    set("SuspExtFrcs.Damper.Kind", "Damp");
    set("SuspExtFrcs.Damper.k", "-3000");
    tSuspExtFrcs_CfgIF cfg{1, 4};
    void *p = slot<void *(*)(tInfos *, tSuspExtFrcs_CfgIF *, const char *)>(d, 0)(inf, &cfg, "SuspExtFrcs.Damper.Kind");
    ASSERT_NE(p, nullptr) << sessionLog();
    auto calc = slot<int (*)(void *, tSuspEF_IF *, double)>(d, 1);
    for (unsigned state : {SCState_Start, SCState_StartWaitAnim, SCState_StartSim, SCState_Simulate}) {
        SimCore.State = state;
        tSuspEF_IF IF{};
        IF.v[1] = 0.1;
        IF.Frc[1] = 7;
        ASSERT_EQ(calc(p, &IF, 0.001), 0);
        EXPECT_DOUBLE_EQ(IF.Frc[1], state >= SCState_StartSim ? -300 : 7) << SimCore_State_Str(state);
    }
    slot<tDelete>(d, 2)(p);
}

// The user driver's FMU steps on the fields of UserDriver (bound by address), its parameters under
// "DrivMan.UserDriver."; a failed step fails the kind.
TEST_F(Adapters, UserDriverStepsOnTheFieldsOfItsRecord)
{
    const tModelDescr *d = kind(ModelClass_UserDriver, "UD", gain("Gas", "Gas_out"));
    ASSERT_NE(d, nullptr) << sessionLog();
    set("DrivMan.UserDriver.Kind", "UD");
    set("DrivMan.UserDriver.k", "0.5");
    void *u = slot<void *(*)(tInfos *, const char *)>(d, 0)(inf, "DrivMan.UserDriver.Kind");
    ASSERT_NE(u, nullptr) << sessionLog();
    auto calc = slot<int (*)(void *, double)>(d, 1);
    UserDriver.Gas = 0.6;
    ASSERT_EQ(calc(u, 0.001), 0);
    EXPECT_DOUBLE_EQ(UserDriver.Gas_out, 0.3);
    setenv("VQ_TESTFMU_FAIL", "DoStep", 1);
    EXPECT_EQ(calc(u, 0.001), -1);
    unsetenv("VQ_TESTFMU_FAIL");
    slot<tDelete>(d, 2)(u);
    UserDriver = tUserDriver{};
}

/* ---- suspension ------------------------------------------------------------------------------ */

class SuspAdapter : public Adapters {
protected:
    // A kind whose FMU takes the own side's travel and writes k times it to the own tz and its
    // step count to the own ty; the opposite tz shows the wheel body mass it was shown.
    const tModelDescr *susp(const std::string &name, const std::string &extra)
    {
        return kind(ModelClass_SuspKnC, name,
                    gain("Main.qComp", "Main.Kin.tz") +
                        "IFOut.Main.Kin.ty.Link = FMUVar\nIFOut.Main.Kin.ty.Rel = steps\n"
                        "IFOut.Opp.Kin.tz.Link = IFVar\nIFOut.Opp.Kin.tz.Rel = Cfg.WheelBdy.mass\n"
                        "SuspKnC.DoubleSided = 1\nSuspKnC.Use_qSteer = 0\nSuspKnC.Use_qCompOpp = 0\n" +
                        extra);
    }
    void *create(const tModelDescr *d, const std::string &name)
    {
        set("SuspF.Kin.0.Kind", name);
        wheel.mass = 17;
        cfg = tSuspKnC_CfgIF{};
        cfg.WheelBdy = &wheel;
        return slot<void *(*)(tInfos *, tSuspKnC_CfgIF *, const char *, const char *)>(d, 0)(
            inf, &cfg, "SuspF.Kin.0.Kind", "SuspF.Kin.0.");
    }
    // One step in the state; the own and opposite records as the step left them.
    std::pair<tSuspKnCIF, tSuspKnCIF> step(const tModelDescr *d, void *s, unsigned state, int *rc = nullptr)
    {
        SimCore.State = state;
        tSuspKnCIF own{}, opp{};
        own.qComp = 0.01;
        int r = slot<int (*)(void *, tSuspKnCIF *, tSuspKnCIF *, double)>(d, 1)(s, &own, &opp, 0.001);
        if (rc != nullptr)
            *rc = r;
        return {own, opp};
    }
    tBdy wheel{};
    tSuspKnC_CfgIF cfg{};
};

// Without an auxiliary kind the FMU steps in every call, whatever the state.
TEST_F(SuspAdapter, WithoutAuxiliaryKindTheFmuStepsEveryCall)
{
    const tModelDescr *d = susp("Knc", "SuspKnC.JointType = FREEYZX\nSuspKnC.FrcFrame = FrW\n");
    void *s = create(d, "Knc");
    ASSERT_NE(s, nullptr) << sessionLog();
    EXPECT_EQ(cfg.DoubleSided, 1);
    EXPECT_EQ(cfg.JointType, 1);
    EXPECT_EQ(cfg.FrcFrame, 1);
    int n = 0;
    for (unsigned state : {SCState_StartSim, SCState_Simulate, SCState_EndIdleGet}) {
        auto [own, opp] = step(d, s, state);
        EXPECT_EQ(own.Kin[SuspKin_ty], ++n) << SimCore_State_Str(state);
        EXPECT_DOUBLE_EQ(own.Kin[SuspKin_tz], 2 * 0.01);
        EXPECT_DOUBLE_EQ(opp.Kin[SuspKin_tz], 17); // the copy of the wheel body
        EXPECT_DOUBLE_EQ(own.qComp, 0.01);         // inputs are not written back
    }
    slot<tDelete>(d, 2)(s);
}

struct AuxCase {
    int answer;
    unsigned state;
    bool stepped;
    int rc;
    std::vector<int> phases;
};

// The auxiliary kind runs before the FMU (42) and, when it answers 2, after it (43), then seeing
// the FMU's outputs; answering 0 outside the simulation skips the FMU's step.
TEST_F(SuspAdapter, TheAuxiliaryKindDecidesAboutTheStep)
{
    const tModelDescr *d = susp("KncAux", "SuspKnC.JointType = FREEZXY\nSuspKnC.FrcFrame = Fr1\n"
                                          "FMU.AuxiliaryModel = _AuxPhase\n");
    const AuxCase cases[] = {
        {0, SCState_StartSim, false, 0, {42}},   {0, SCState_Simulate, true, 0, {42}},
        {1, SCState_StartSim, true, 0, {42}},    {2, SCState_StartSim, true, 0, {42, 43}},
        {-1, SCState_Simulate, false, -1, {42}},
    };
    for (const AuxCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.answer) + " in " + SimCore_State_Str(c.state));
        void *s = create(d, "KncAux");
        ASSERT_NE(s, nullptr) << sessionLog();
        ASSERT_NE(auxLast, nullptr);
        auxAnswer = c.answer;
        int rc = 0;
        auto [own, opp] = step(d, s, c.state, &rc);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(own.Kin[SuspKin_ty], c.stepped ? 1 : 0);
        std::vector<int> phases;
        for (auto [phase, tz] : auxLast->calls) {
            phases.push_back(phase);
            EXPECT_DOUBLE_EQ(tz, phase == 43 ? 0.02 : 0); // the second call sees the FMU's output
        }
        EXPECT_EQ(phases, c.phases);
        slot<tDelete>(d, 2)(s);
        EXPECT_EQ(auxLast, nullptr); // deleted with the adapter
    }
}

TEST_F(SuspAdapter, NewRefusals)
{
    const Refused cases[] = {
        {"Case", "SuspKnC.JointType = freezxy\nSuspKnC.FrcFrame = Fr2\n",
         "SuspKnC.JointType: Unexpected value 'freezxy'"},
        {"Order", "SuspKnC.JointType = FREEXYZ\nSuspKnC.FrcFrame = Fr2\n",
         "SuspKnC.JointType: Unexpected value 'FREEXYZ'"},
        {"Frame", "SuspKnC.JointType = FREEZXY\nSuspKnC.FrcFrame = FR1\n", "SuspKnC.FrcFrame: Unexpected value 'FR1'"},
        {"NoFrame", "SuspKnC.JointType = FREEZXY\n", "No entry 'SuspKnC.FrcFrame'"},
        {"NoAux", "SuspKnC.JointType = FREEZXY\nSuspKnC.FrcFrame = Fr2\nFMU.AuxiliaryModel = _Nope\n",
         "SuspKnC: Unknown model '_Nope'"},
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.name);
        const tModelDescr *d = susp(c.name, c.keys);
        ASSERT_NE(d, nullptr) << sessionLog();
        EXPECT_EQ(create(d, c.name), nullptr);
        EXPECT_TRUE(logHas(c.message)) << sessionLog();
    }
}

// Without SUSPKNCFMU at program start no FMU can stand in for an axle's kinematics.
class NoSuspensionFmu : public coretest::CoreRun {
protected:
    void SetUp() override
    {
        CoreRun::SetUp();
        unsetenv("SUSPKNCFMU");
        startUp();
    }
};

TEST_F(NoSuspensionFmu, ASuspensionFmuIsNoKind)
{
    cosimtest::installFmu(project, "Knc", "gain2",
                          cosimtest::kInfoHead +
                              "FileIdent = Velmotra-PlugInfo 1\nModelclass = SuspKnC\nFMU.Name = Knc\n");
    EXPECT_FALSE(FMU_GetProxy(ModelClass_SuspKnC)->registered);
    EXPECT_EQ(Model_Lookup(ModelClass_SuspKnC, "Knc"), nullptr);
    EXPECT_TRUE(FMU_GetProxy(ModelClass_Tire)->registered);
}

} // namespace
