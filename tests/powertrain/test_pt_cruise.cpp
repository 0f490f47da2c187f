// Tests of the coupling to the outside powertrain library in the process, with the stand-in library
// of the tests (fakes/cruise_fake.c) loaded as the program loads it: which interface modules a model
// may hold, the start's refusals (version, project path, library), the configuration the vehicle
// module reads from the model, the fixed ports of the vehicle module both ways, the generic
// module's ports, the library's step, publishing after Simulate, and the quantities parked on zeros
// once the library is unloaded.
#include "dt_test_util.h"

#include "CruisePriv.h"
#include "PTCruise.h"
#include "PathUtils.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using dttest::Keys;

namespace {

std::string projectText()
{
    std::ifstream in(fs::path(VQ_TEST_DATA_DIR) / "cruise/Car.prj");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The text with the line that begins with `start` (and its line break) removed, or `with` in its place.
std::string line(std::string text, const std::string &start, const std::string &with = "")
{
    const size_t a = text.find(start);
    if (a == std::string::npos)
        return text;
    return text.replace(a, text.find('\n', a) + 1 - a, with);
}

// A function of the stand-in library, found while the coupling holds it loaded.
template <class F> F fake(const char *name)
{
    void *lib = VQ_LoadLibrary(VQ_FAKE_CRUISE);
    void *sym = VQ_GetSymbol(lib, name);
    VQ_UnloadLibrary(lib);
    return reinterpret_cast<F>(sym);
}

const tModelDescr &carModule()
{
    return *Model_Lookup(ModelClass_PTCruiseIF, "KVT_IF_Velmotra");
}

class CruiseTest : public dttest::DTTest {
protected:
    void SetUp() override
    {
        DTTest::SetUp();
        PowerTrain_Register_AVL_Cruise();
        dir = vqtest::ScratchDir().string();
        SimCore.AppDir = dir.data();
        simParam = InfoNew();
        SimCore.SimParam = simParam;
        InfoSetStr(simParam, "Cruise.LibraryPath", VQ_FAKE_CRUISE);
    }
    void TearDown() override
    {
        PowerTrain_Delete();
        unsetenv("VQ_FAKE_CRUISE_VERSION");
        DTTest::TearDown();
    }
    // The powertrain with the project text (written to the project directory) and the vehicle keys.
    int start(const std::string &prj, const Keys &more = {})
    {
        std::ofstream(fs::path(dir) / "Car.prj") << prj;
        return createWith(
            PowerTrain_New, [] { PowerTrain_Delete(); },
            {{"FileIdent", "Velmotra-Car 6"},
             {"PowerTrain.Kind", "AVL_CRUISE 1"},
             {"PowerTrain.Cruise.Project", "Car.prj"}},
            more);
    }
    // A line of the log, errors and warnings as "E<class> <text>" or "W<class> <text>".
    bool logged(const std::string &text) const
    {
        for (const vqtest::LoggedLine &l : vqtest::LogCapture::lines()) {
            const std::string kind = l.kind == LogKind_Err ? "E" : l.kind == LogKind_Warn ? "W" : "";
            const std::string full = kind.empty() ? l.text : kind + std::to_string(l.errClass) + " " + l.text;
            if (full.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    tPowerTrain_CfgIF &cfg() { return powerTrain.PowerTrain.CfgIF; }
    tPowerTrain_IF &IF() { return PowerTrain.PowerTrain_IF; }
    std::string dir;
};

} // namespace

// Modules whose names begin with "KVT_IF_" or "VQ-DVA" need a kind; other names beginning with
// "VQ-", and the old names, are refused; any other module is the model's own. The vehicle module
// must be there; at most sixteen interface modules.
TEST_F(CruiseTest, InterfaceModulesOfTheModel)
{
    std::string sixteen = "module KVT_IF_Velmotra 99 75\n";
    for (int k = 1; k < 16; k++)
        sixteen += "module VQ-DVA\n";
    const struct {
        const char *name;
        std::string modules;
        const char *error;
    } cases[] = {
        {"only generic modules", "module VQ-DVA\nmodule Engine\n",
         "E1 PT AVL_CRUISE: Cruise interface module 'KVT_IF_Velmotra' not found"},
        {"no module", "", "E1 PT AVL_CRUISE: Cruise interface module 'KVT_IF_Velmotra' not found"},
        {"an old prefix", "module KVT_IF_Velmotra 99 75\nmodule VQ-Old\n",
         "E1 PT AVL_CRUISE: Old/incompatible interface module 'VQ-Old' found"},
        {"an old name", "module KVT_IF_Velmotra 99 75\nmodule hauldrix\n",
         "E1 PT AVL_CRUISE: Old/incompatible interface module 'hauldrix' found"},
        {"no such kind", "module KVT_IF_Velmotra 99 75\nmodule kvt_if_Nope\n",
         "E1 PT AVL_CRUISE: Unknown Cruise interface module 'kvt_if_Nope'"},
        {"sixteen", sixteen, nullptr},
        {"seventeen", sixteen + "module VQ-DVA\n", "E1 PT AVL_CRUISE: Too many Cruise interface modules (max. 16)"},
        {"blocks too short for the fixed ports", "module KVT_IF_Velmotra 98 75\n",
         "E1 PT AVL_Cruise/KVT_IF_Velmotra: module 'KVT_IF_Velmotra' has 75 output and 98 input values, 75 and 99 are "
         "needed"},
    };
    std::string rest = projectText();
    for (const char *m : {"module Engine", "module KVT_IF_Velmotra", "module VQ-DVA"})
        rest = line(rest, m);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int rv = start(c.modules + rest);
        if (c.error == nullptr) {
            EXPECT_EQ(rv, 0) << problems();
            EXPECT_EQ(PT_Cruise_TestRun_End_Func, PT_Cruise_TestRun_End);
        } else {
            EXPECT_EQ(rv, -1);
            EXPECT_TRUE(logged(c.error)) << problems();
            EXPECT_TRUE(logged("fake Cruise: Exit")); // the library is unloaded again
            EXPECT_EQ(pt::cruise::Cruise, nullptr);
            EXPECT_EQ(PT_Cruise_TestRun_End_Func, nullptr);
        }
    }
}

// What refuses the start before the model runs: the library's version (accepted with a warning in
// developer mode), the project key and path, a library that is not there.
TEST_F(CruiseTest, StartRefusals)
{
    const struct {
        const char *name;
        std::function<void()> setUp;
        Keys keys;
        int rv;
        const char *message;
    } cases[] = {
        {"version",
         [] { setenv("VQ_FAKE_CRUISE_VERSION", "2016.1", 1); },
         {},
         -1,
         "E1 PT AVL_CRUISE: Unsupported Cruise library version '2016.1'"},
        {"version in developer mode",
         [this] {
             setenv("VQ_FAKE_CRUISE_VERSION", "2016.1", 1);
             InfoSetStr(simParam, "Cruise.DevelVer", "1");
         },
         {},
         0,
         "W1 Developer Mode: No official support."},
        {"no project key",
         {},
         {{"PowerTrain.Cruise.Project", ""}},
         -1,
         "E1 PT AVL_CRUISE: Missing vehicle key 'PowerTrain.Cruise.Project'"},
        {"no project file",
         {},
         {{"PowerTrain.Cruise.Project", "Nope.prj"}},
         -1,
         "Nope.prj', No such file or directory"},
        {"a Windows path",
         [this] {
             InfoSetStr(simParam, "Cruise.ProjectPath_win32", "C:/Projects");
             InfoSetStr(simParam, "Cruise.ProjectPath_other", dir.c_str());
         },
         {{"PowerTrain.Cruise.Project", "c:\\projects\\Car.prj"}},
         0,
         nullptr},
        {"a Windows path and no prefix to replace",
         [this] {
             InfoSetStr(simParam, "Cruise.ProjectPath_other", (dir + "/").c_str());
             fs::create_directories(fs::path(dir) / "C:");
             std::ofstream(fs::path(dir) / "C:/Car.prj") << projectText();
         },
         {{"PowerTrain.Cruise.Project", "C:/Car.prj"}},
         0,
         nullptr},
        {"an unknown Windows path",
         [this] { InfoSetStr(simParam, "Cruise.ProjectPath_win32", "D:/Projects"); },
         {{"PowerTrain.Cruise.Project", "C:\\Projects\\Car.prj"}},
         -1,
         "E1 PT AVL_CRUISE: Directory <Cruise.ProjectPath_win32> not recognized in C:/Projects/Car.prj"},
        {"no library",
         [this] { InfoSetStr(simParam, "Cruise.LibraryPath", "lib/none.so"); },
         {},
         -1,
         "E1 PT AVL_CRUISE: Could not load Cruise library: "},
        {"the kind key's version", {}, {{"PowerTrain.Kind", "AVL_CRUISE 2"}}, -1, "Unsupported version (got 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        InfoDelete(simParam);
        simParam = InfoNew();
        SimCore.SimParam = simParam;
        InfoSetStr(simParam, "Cruise.LibraryPath", VQ_FAKE_CRUISE);
        unsetenv("VQ_FAKE_CRUISE_VERSION");
        if (c.setUp)
            c.setUp();
        EXPECT_EQ(start(projectText(), c.keys), c.rv) << problems();
        if (c.message != nullptr) {
            EXPECT_TRUE(logged(c.message)) << problems();
        }
        if (c.rv < 0) {
            EXPECT_EQ(pt::cruise::Cruise, nullptr);
        }
    }
}

// The vehicle module configures the powertrain from the model's parameters and gear table (the
// neutral row and gears beyond the tables passed over), sets the hubs' inertias from the vehicle
// and the high-voltage battery's charge from the vehicle key; the low-voltage charge, not given,
// stays the model's. "PT_KIND" 7 is a battery-electric drive with electric consumption only.
TEST_F(CruiseTest, ConfigurationFromTheModel)
{
    Vehicle.Cfg.Wheel_Iyy[1] = 1.5;
    const std::string prj =
        line(projectText(), "gear 0 1.0", "gear 0 1.0\ngear 43 9\ngear 1.5 9\ngear -50 9\n") + "battery 40\n";
    ASSERT_EQ(start(prj, {{"PowerTrain.PowerSupply.BattHV.SOC", "64"}}), 0) << problems();
    const tPowerTrain_CfgIF &c = cfg();
    EXPECT_EQ(c.GBKind, PTGBKind_Manual);
    EXPECT_EQ(c.PTKind, PTKind_BEV);
    ASSERT_EQ(c.nFGears, 2);
    EXPECT_EQ(c.iFGear[1], 3.5);
    EXPECT_EQ(c.iFGear[2], 2.1);
    ASSERT_EQ(c.nBGears, 1);
    EXPECT_EQ(c.iBGear[1], 3.2);
    EXPECT_EQ(c.DL_iDiff_mean, 3.9);
    EXPECT_EQ(c.Engine_rotv_idle, 90);
    EXPECT_EQ(c.Engine_rotv_max, 600);
    EXPECT_EQ(c.StartEngineWithSST, 1);
    EXPECT_DOUBLE_EQ(c.Velocity_max, 260 / 3.6);
    EXPECT_EQ(capture->count("of 'GB_RATIO_TABLE_VQ' passed over"), 3) << problems();
    EXPECT_EQ(fake<double (*)(int)>("FakeCruise_HubInertia")(1), 1.5); // the hub at 4: front right
    EXPECT_EQ(fake<double (*)(int)>("FakeCruise_Battery")(0), 40);
    EXPECT_EQ(fake<double (*)(int)>("FakeCruise_Battery")(1), 64);
    EXPECT_TRUE(declared("PT.Control.Consump.Elec.Act"));
    EXPECT_FALSE(declared("PT.Control.Consump.Fuel.Act"));
    // Every table the model handed out went back to it.
    EXPECT_GE(fake<int (*)()>("FakeCruise_Released")(), 4);
}

// A parameter the model lacks is an error of the vehicle module: the start fails.
TEST_F(CruiseTest, MissingParameterOfTheVehicleModule)
{
    EXPECT_EQ(start(line(projectText(), "param TRANS_RATIO")), -1);
    EXPECT_TRUE(logged("E1 PT AVL_Cruise/KVT_IF_Velmotra: 'GetValue(100, NULL, NULL, TRANS_RATIO, &value, NULL,0)' "
                       "failed (returned 5)\nfake error 5"))
        << problems();
}

// The fixed ports of the vehicle module: what CalcPre hands to the model, and where CalcPost puts
// the model's results (brake torques negated, integers truncated toward zero).
TEST_F(CruiseTest, VehicleModulePorts)
{
    ASSERT_EQ(start(projectText()), 0) << problems();
    auto pre = Model_Op<pt::cruise::tIfCalcFunc>(carModule().Slot[pt::cruise::IfOp_CalcPre]);
    auto post = Model_Op<pt::cruise::tIfCalcFunc>(carModule().Slot[pt::cruise::IfOp_CalcPost]);
    tPowerTrain_IF in{};
    in.Velocity = 12;
    in.Gas = 0.3;
    in.GearNoTrg = 2;
    in.WheelIn[3].Trq_T2W = -40;
    in.WheelIn[0].Trq_Brake = 300;
    in.WheelIn[2].Trq_BrakeReg_trg = 25;
    in.SelectorCtrl = -1;
    in.UserSignal[4] = 9;
    SimCore.Time = 1.25;
    double out[100] = {};
    pre(reinterpret_cast<void *>(1), &in, out, 0.001);
    const struct {
        int index;
        double value;
    } outs[] = {{0, 0.001}, {1, 1.25}, {2, 12}, {5, 0.3}, {6, 2}, {10, -40}, {20, 300}, {52, 25}, {60, -1}, {74, 9}};
    for (const auto &o : outs)
        EXPECT_EQ(out[o.index], o.value) << o.index;

    double block[100] = {};
    block[4] = 33;
    block[11] = 3.9;
    block[14] = -1.7;
    block[15] = 100;
    block[22] = 250;
    block[28] = 7;
    block[63] = 4;
    block[96] = 55;
    block[98] = 61;
    tPowerTrain_IF &to = IF();
    post(reinterpret_cast<void *>(1), &to, block, 0.001);
    EXPECT_EQ(to.WheelOut[0].rotv, 33);
    EXPECT_EQ(to.OperationState, 3);
    EXPECT_EQ(to.GearNo, -1);
    EXPECT_EQ(to.WheelOut[0].Trq_B2W, -100);
    EXPECT_EQ(to.WheelOut[3].Trq_Drive, 250);
    EXPECT_EQ(to.Trq_Supp2Bdy1B.rz, 7);
    EXPECT_EQ(to.WheelOut[3].Trq_Supp2WC, 4);
    EXPECT_EQ(ptControl.PwrExploited, 55);
    EXPECT_EQ(PowerTrain.BatteryCU_IF.SOC_HV, 61); // the model's powertrain kind is battery-electric
}

// With "PowerTrain.Idle.UsePseudoOpState" the powertrain shows the target operation state outside
// Simulate.
TEST_F(CruiseTest, PseudoOperationState)
{
    ASSERT_EQ(start(projectText(), {{"PowerTrain.Idle.UsePseudoOpState", "1"}}), 0) << problems();
    auto post = Model_Op<pt::cruise::tIfCalcFunc>(carModule().Slot[pt::cruise::IfOp_CalcPost]);
    double block[100] = {};
    block[11] = 4;
    DrivMan.OperationState_trg = OperState_PowerOn;
    SimCore.State = SCState_EndIdleSet;
    post(reinterpret_cast<void *>(1), &IF(), block, 0.001);
    EXPECT_EQ(IF().OperationState, OperState_PowerOn);
    SimCore.State = SCState_Simulate;
    post(reinterpret_cast<void *>(1), &IF(), block, 0.001);
    EXPECT_EQ(IF().OperationState, 4);
}

// The generic module: its value count is one more than its last active port (ports without a
// quantity are copied too); a port beyond the arrays is passed over with a warning.
TEST_F(CruiseTest, GenericModulePorts)
{
    const std::string prj =
        line(projectText(), "module VQ-DVA 10 10", "module VQ-DVA 200 10\ninport 120 1 double <-> Far Away\n");
    ASSERT_EQ(start(prj), 0) << problems();
    EXPECT_TRUE(logged("W1 PT AVL_Cruise/VQ-DVA: input port 120 of 'Far Away' passed over (ports 0 to 99 of the value "
                       "block)"))
        << problems();
    EXPECT_TRUE(declared("AVL_Cruise.DVA.SI.in07.Speed_Out"));
    EXPECT_FALSE(declared("AVL_Cruise.DVA.SI.in120.Far_Away"));
    EXPECT_EQ(DDictGetEntry("AVL_Cruise.DVA.SI.in07.Speed_Out")->DVAPlace, DVA_IO_Out);
    EXPECT_EQ(DDictGetEntry("AVL_Cruise.DVA.SI.out03.Torque_In")->DVAPlace, DVA_VC);
    setQuant("AVL_Cruise.DVA.SI.out03.Torque_In", 21);
    EXPECT_EQ(PowerTrain_Calc(0.001), 0);
    EXPECT_EQ(quant("AVL_Cruise.DVA.SI.in07.Speed_Out"), 42);
}

// The library steps once in New and once a cycle, never while the core idles; a failed step fails
// the cycle. Publishing waits for Simulate; after Delete the model's quantities read 0 from the
// coupling's own zeros, the library gone.
TEST_F(CruiseTest, StepPublishAndParkedQuantities)
{
    SimCore.State = SCState_StartLastCycle;
    ASSERT_EQ(start(projectText()), 0) << problems();
    const char *speed = "AVL_Cruise._IF_Velmotra.in04.Wheel_Speed_FL";
    ASSERT_TRUE(declared(speed));
    EXPECT_EQ(DDictGetEntry("AVL_Cruise._IF_Velmotra.in14.GearNo")->Type, DDType_Int);
    PT_Cruise_TestRun_End_Func();
    EXPECT_FALSE(logged("fake Cruise: Publish"));

    SimCore.State = SCState_Idle;
    VehicleControl.Gas = 1;
    const double before = quant(speed);
    EXPECT_EQ(PowerTrain_Calc(0.001), 0);
    EXPECT_EQ(quant(speed), before);
    SimCore.State = SCState_Simulate;
    for (int k = 0; k < 10; k++)
        EXPECT_EQ(PowerTrain_Calc(0.001), 0);
    EXPECT_GT(quant(speed), before);
    EXPECT_EQ(quant(speed), IF().WheelOut[0].rotv);
    PT_Cruise_TestRun_End_Func();
    EXPECT_TRUE(logged("fake Cruise: Publish"));

    const void *inLibrary = DDictGetEntry(speed)->Var;
    PowerTrain_Delete();
    EXPECT_TRUE(logged("fake Cruise: Exit"));
    EXPECT_EQ(pt::cruise::Cruise, nullptr);
    EXPECT_EQ(PT_Cruise_TestRun_End_Func, nullptr);
    EXPECT_NE(DDictGetEntry(speed)->Var, inLibrary);
    EXPECT_EQ(quant(speed), 0);
    EXPECT_EQ(quant("AVL_Cruise._IF_Velmotra.in14.GearNo"), 0);
}

// With "Cruise.InitAtStartup" the registration at program start loads and starts the library with
// the project the simulation parameters name and declares the model's quantities, before any test
// run; the first start of the kind starts it afresh. A start that fails there only warns (the
// program goes on) and leaves nothing loaded.
TEST_F(CruiseTest, StartAtProgramStart)
{
    std::ofstream(fs::path(dir) / "Car.prj") << projectText();
    auto noErrors = [] { // of the coupling; registering the kinds again is one
        for (const vqtest::LoggedLine &l : vqtest::LogCapture::lines())
            if (l.kind == LogKind_Err && l.text.find("already registered") == std::string::npos)
                return false;
        return true;
    };
    InfoSetStr(simParam, "Cruise.InitAtStartup", "1");
    InfoSetStr(simParam, "PowerTrain.Cruise.Project", "Car.prj");
    capture->clear();
    PowerTrain_Register_AVL_Cruise();
    ASSERT_NE(pt::cruise::Cruise, nullptr) << problems();
    EXPECT_TRUE(noErrors()) << problems();
    EXPECT_TRUE(logged("fake Cruise: StartUp Car.prj"));
    // The quantity reads the library's own port.
    const tCruiseModel *model = pt::cruise::Cruise->GetModel();
    const double *port = nullptr;
    for (int i = 0; i < model->nModules; i++)
        for (int k = 0; strcmp(model->Modules[i].Name, "KVT_IF_Velmotra") == 0 && k < model->Modules[i].nInPorts; k++)
            if (model->Modules[i].InPorts[k].Index == 4)
                port = model->Modules[i].InPorts[k].DblValue;
    ASSERT_NE(port, nullptr);
    const tDDictEntry *e = DDictGetEntry("AVL_Cruise._IF_Velmotra.in04.Wheel_Speed_FL");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Var, port);
    // The start of the kind ends that coupling (its Exit) and starts the library afresh.
    EXPECT_EQ(start(projectText()), 0) << problems();
    EXPECT_EQ(capture->count("fake Cruise: Exit"), 1);
    EXPECT_EQ(capture->count("fake Cruise: StartUp Car.prj"), 1);
    PowerTrain_Delete();

    const struct {
        const char *name;
        std::function<void()> setUp;
        const char *warning;
    } failures[] = {
        {"no project", [this] { InfoDelKey(simParam, "PowerTrain.Cruise.Project"); },
         "W1 PT AVL_CRUISE: Missing key 'PowerTrain.Cruise.Project' in the simulation parameters"},
        {"no library", [this] { InfoSetStr(simParam, "Cruise.LibraryPath", "lib/none.so"); },
         "W1 PT AVL_CRUISE: Could not load Cruise library: "},
        {"no vehicle module",
         [this] { std::ofstream(fs::path(dir) / "Car.prj") << line(projectText(), "module KVT_IF_Velmotra"); },
         "W1 PT AVL_CRUISE: Cruise interface module 'KVT_IF_Velmotra' not found"},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        f.setUp();
        capture->clear();
        LogReset(); // the warning limit counts anew
        PowerTrain_Register_AVL_Cruise();
        EXPECT_EQ(pt::cruise::Cruise, nullptr);
        EXPECT_TRUE(logged(f.warning)) << problems();
        EXPECT_TRUE(logged("PT AVL_CRUISE: The library is not started at program start ('Cruise.InitAtStartup')"));
        EXPECT_TRUE(noErrors()) << problems();
        InfoSetStr(simParam, "PowerTrain.Cruise.Project", "Car.prj");
        InfoSetStr(simParam, "Cruise.LibraryPath", VQ_FAKE_CRUISE);
        std::ofstream(fs::path(dir) / "Car.prj") << projectText();
    }
}

TEST_F(CruiseTest, FailedStepFailsTheStartAndTheCycle)
{
    EXPECT_EQ(start(projectText() + "fail Operate\n"), -1);
    EXPECT_TRUE(logged("E2 PT AVL_CRUISE: Cruise->Operate(-1) failed (0)")) << problems();
    EXPECT_EQ(pt::cruise::Cruise, nullptr);
    SimCore.State = SCState_Idle; // New's own step does not run the library while the core idles
    EXPECT_EQ(start(projectText() + "fail Operate\n"), 0) << problems();
    SimCore.State = SCState_Simulate;
    EXPECT_EQ(PowerTrain_Calc(0.001), -1);
}
