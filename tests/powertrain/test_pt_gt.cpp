// Tests of the coupling to the outside 1D-simulation product in the process, with the stand-in
// library of the tests (fakes/gt_fake.c) loaded as the program loads it: the parameter text, the
// link's options and the default library paths, the checks of New (model file, library, model),
// the configuration filled from the model, the step's inputs and outputs, the end of the connection
// per mode, and the free channels parked on a zero at Delete.
#include "dt_test_util.h"

#include "PTGTSuite.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using dttest::Keys;

namespace {

std::string modelText()
{
    std::ifstream in(fs::path(VQ_TEST_DATA_DIR) / "gt/Car.dat");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The text with the line that begins with `start` replaced (or removed, with nothing).
std::string line(std::string text, const std::string &start, const std::string &with = "")
{
    const size_t a = text.find(start);
    if (a == std::string::npos)
        return text + with + (with.empty() ? "" : "\n");
    return text.replace(a, text.find('\n', a) - a, with);
}

double testValue = 0;

class GTTest : public dttest::DTTest {
protected:
    void SetUp() override
    {
        DTTest::SetUp();
        PowerTrain_Register_GT();
        dir = vqtest::ScratchDir().string();
        SimCore.AppDir = dir.data();
        const char *home = getenv("GTIHOME");
        savedHome = home != nullptr ? home : "";
        unsetenv("GTIHOME");
        setSimParams({});
    }
    void TearDown() override
    {
        PowerTrain_Delete();
        if (savedHome.empty())
            unsetenv("GTIHOME");
        else
            setenv("GTIHOME", savedHome.c_str(), 1);
        DTTest::TearDown();
    }
    void setSimParams(const Keys &more, bool withLib = true)
    {
        if (simParam != nullptr)
            InfoDelete(simParam);
        simParam = InfoNew();
        SimCore.SimParam = simParam;
        if (withLib)
            InfoSetStr(simParam, "GT.Lib", VQ_FAKE_GT);
        InfoSetStr(simParam, "GT.Debug", "1");
        for (const auto &[k, v] : more)
            InfoSetStr(simParam, k, v.c_str());
    }
    // The powertrain with the model text (written to the scratch directory as `file`) and the keys.
    int start(const std::string &model, const Keys &more = {}, const std::string &file = "Car.dat")
    {
        const std::string path = (fs::path(dir) / file).string();
        std::ofstream(path) << model;
        return createWith(
            PowerTrain_New, [] { PowerTrain_Delete(); },
            {{"FileIdent", "Velmotra-Car 6"}, {"PowerTrain.Kind", "GT_SUITE"}, {"PowerTrain.GT.ModelName", path}},
            more);
    }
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
    tPowerTrain_IF &IF() { return PowerTrain.PowerTrain_IF; }
    std::string dir, savedHome;
};

} // namespace

// The parameter text is the names, ";" and the values, as many values as names; "ign;ign" and one
// parameter with the defaults.
TEST_F(GTTest, ParameterText)
{
    const struct {
        const char *names, *values;
        const char *trace; // null: refused
    } cases[] = {
        {nullptr, nullptr, ":::parameters 'ign;ign' (1)"},
        {"a\tb", "1 2", ":::parameters 'a\\tb;1 2' (2)"},
        {"a b", "1", nullptr},
        {"a", "", nullptr},
        {"", "", ":::parameters 'ign;ign' (0)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.names != nullptr ? c.names : "defaults");
        Keys keys;
        if (c.names != nullptr)
            keys = {{"PowerTrain.GT.ParamNames", c.names}, {"PowerTrain.GT.ParamValues", c.values}};
        const int rv = start(modelText(), keys);
        if (c.trace != nullptr) {
            EXPECT_EQ(rv, 0) << problems();
            EXPECT_TRUE(logged(c.trace)) << capture->infoText();
        } else {
            EXPECT_EQ(rv, -1);
            EXPECT_TRUE(logged("E1 GT_SUITE: Number of parameters 'GT.ParamName' doesn't match number of values "
                               "'GT.ParamValues' given."))
                << problems();
        }
    }
}

// The link's options reach it through the environment, " -m:off" added unless the monitor is to
// be seen; with the suffix they may not pass 63 characters.
TEST_F(GTTest, LinkOptions)
{
    ASSERT_EQ(start(modelText(), {{"PowerTrain.GT.GTLinkOptions", "-v"}}), 0) << problems();
    EXPECT_STREQ(getenv("GTSUITE_ARGS_GTLINK"), "-v -m:off");
    ASSERT_EQ(start(modelText(), {{"PowerTrain.GT.GTLinkOptions", "-v"}, {"PowerTrain.GT.MonitorVisible", "1"}}), 0);
    EXPECT_STREQ(getenv("GTSUITE_ARGS_GTLINK"), "-v");
    EXPECT_EQ(start(modelText(), {{"PowerTrain.GT.GTLinkOptions", std::string(57, 'x')}}), -1);
    EXPECT_TRUE(logged("is longer than 63 characters")) << problems();
}

// Without "GT.Lib" the library is the mode's file below the installation that "GT.HomeDir" (or
// GTIHOME) names, in a version directory of at most 11 characters; without either below "lib".
TEST_F(GTTest, DefaultLibraryPaths)
{
    const struct {
        const char *home;
        bool rt;
        const char *version;
        std::string path;
    } cases[] = {
        {"/opt/gt", false, "2016", "/opt/gt/v2016/GTsuite/bin/linux_x86_64/coupling/libgtlink_dp.so"},
        {"/opt/gt", true, "2019.1.1234567", "/opt/gt/v2019.1.123/simulink/RealTime/GTSuiteRT/libgtcfd.so"},
        {nullptr, false, "2016", dir + "/lib/libgtlink_dp.so"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        unsetenv("GTIHOME");
        Keys sp = {{"GT.RT.active", c.rt ? "1" : "0"}};
        if (c.home != nullptr)
            sp.push_back({"GT.HomeDir", c.home});
        setSimParams(sp, false);
        EXPECT_EQ(start(modelText(), {{"PowerTrain.GT.GTVersion", c.version}}), -1);
        EXPECT_TRUE(logged("E1 PT GT_SUITE: Could not load GT-SUITE library '" + c.path + "'")) << problems();
        if (c.home != nullptr) {
            EXPECT_STREQ(getenv("GTIHOME"), c.home);
        }
    }
}

// What New refuses, and what it only notes.
TEST_F(GTTest, StartChecks)
{
    const std::string longName(300, 'n');
    const struct {
        const char *name;
        std::function<std::string(std::string)> model;
        Keys keys;
        std::string file;
        int rv;
        const char *message;
    } cases[] = {
        {"no model file", {}, {{"PowerTrain.GT.ModelName", ""}}, "Car.dat", -1, "E1 GT_SUITE: Missing model file."},
        {"wrong extension", {}, {}, "Car.txt", -1, "has wrong file extension: '.txt'."},
        {"no extension", {}, {}, "Car", 0, "No extension given, using .dat file for simulation"},
        {"not there",
         {},
         {{"PowerTrain.GT.ModelName", "/no/such/Car.dat"}},
         "Car.dat",
         -1,
         "E1 GT_SUITE: Specified GT data file does not exist in the working folder."},
        {"another product",
         [](std::string m) { return line(m, "version", "version 2016\nproduct GT-POWER"); },
         {},
         "Car.dat",
         -1,
         "E1 GT_SUITE: Specified product code does not match"},
        {"another version",
         [](std::string m) { return line(m, "version", "version 2017"); },
         {},
         "Car.dat",
         -1,
         "E1 GT_SUITE: Specified GT data file has not been created by a GT-Suite v2016 product. This component "
         "supports only v2016 GT data files."},
        {"not preprocessed",
         [](std::string m) { return m + "check 5\n"; },
         {},
         "Car.dat",
         -1,
         "Please start a  'Preprocess' run with the model in GT-SUITE. (gtFileCheck_1() -> 5)"},
        {"too few outputs",
         [](std::string m) { return line(m, "outputs", "outputs 50"); },
         {},
         "Car.dat",
         -1,
         "E1 GT_SUITE: The GT-SUITE model has 102 inputs and 50 outputs"},
        {"a name too long",
         [&](std::string m) { return line(m, "inname 102", "inname 102 " + longName); },
         {},
         "Car.dat",
         -1,
         "E1 GT_SUITE: The name of input 102 is longer than 259 characters"},
        {"no interface",
         [](std::string m) { return line(m, "int 16 0"); },
         {},
         "Car.dat",
         -1,
         "E1 GT_SUITE: No Velmotra Interface included in GT-Suite model."},
        {"the model's driver",
         [](std::string m) { return line(line(m, "int 14 0", "int 14 0 1"), "int 16 0", "int 16 0 1"); },
         {},
         "Car.dat",
         0,
         "W1 GT_SUITE: GT-Suite driver is used."},
        {"the model's driver and our brake",
         [](std::string m) { return line(m, "int 14 0", "int 14 0 1"); },
         {},
         "Car.dat",
         -1,
         "E1 GT_SUITE: Not possible to use GT driver model together with Velmotra brake model."},
        {"43 gears",
         [](std::string m) { return line(m, "int 15 0", "int 15 0 43"); },
         {},
         "Car.dat",
         -1,
         "E1 PowerTrain GT_SUITE: Wrong number of forward gears, got 43 (0 .. 42)"},
        {"no top engine speed",
         [](std::string m) { return line(m, "real 13 0", "real 13 0 0"); },
         {},
         "Car.dat",
         -1,
         "E1 PowerTrain GT_SUITE: Engine maximum velocity isn't allowed to be zero or negative"},
        {"idle above top",
         [](std::string m) { return line(m, "real 14 0", "real 14 0 700"); },
         {},
         "Car.dat",
         -1,
         "E1 PowerTrain GT_SUITE: Engine idle velocity must be smaller than the engine maximum velocity"},
        {"battery-electric needs no engine speeds",
         [](std::string m) { return line(line(m, "int 12 0", "int 12 0 6"), "real 13 0", "real 13 0 0"); },
         {},
         "Car.dat",
         0,
         nullptr},
        {"start fails",
         [](std::string m) { return m + "fail startup\n"; },
         {},
         "Car.dat",
         -1,
         "E1 GT_SUITE: An error has occurred in the GT-SUITE application during Initialization. Examine the output "
         "(*.out) file for error messages (-3.000000)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(start(c.model ? c.model(modelText()) : modelText(), c.keys, c.file), c.rv) << problems();
        if (c.message != nullptr) {
            EXPECT_TRUE(logged(c.message)) << problems() << capture->infoText();
        }
    }
}

// A library that lacks the mode's functions: each missing one is reported before New fails.
TEST_F(GTTest, MissingFunctions)
{
    setSimParams({{"GT.Lib", VQ_FAKE_CRUISE}});
    EXPECT_EQ(start(modelText()), -1);
    EXPECT_EQ(capture->count("PT GT_SUITE: Unable to obtain address of "), 13) << problems();
    EXPECT_TRUE(logged("E1 PT GT_SUITE: Unable to obtain address of \"gtSetString\"")) << problems();
}

// The configuration from the model's interface items.
TEST_F(GTTest, ConfigurationFromTheModel)
{
    ASSERT_EQ(start(modelText()), 0) << problems();
    const tPowerTrain_CfgIF &c = powerTrain.PowerTrain.CfgIF;
    EXPECT_EQ(c.StartEngineWithSST, 0);
    EXPECT_EQ(c.PTKind, PTKind_Generic);
    EXPECT_EQ(c.GBKind, PTGBKind_Manual);
    ASSERT_EQ(c.nFGears, 2);
    EXPECT_EQ(c.iFGear[1], 3.5);
    EXPECT_EQ(c.iFGear[2], 2.1);
    ASSERT_EQ(c.nBGears, 1);
    EXPECT_EQ(c.iBGear[1], -3.2);
    EXPECT_EQ(c.DL_iDiff_mean, 3.9);
    EXPECT_EQ(c.Engine_rotv_max, 600);
    EXPECT_EQ(c.Engine_rotv_idle, 80);
    EXPECT_EQ(c.Velocity_max, 50);
    EXPECT_TRUE(declared("PT.Control.Consump.Fuel.Act"));
    EXPECT_FALSE(declared("PT.Control.Consump.Elec.Act"));
}

// Each step: the free input follows the quantity named by the model (a blank there is "_" here),
// the fixed inputs come from the powertrain's record, outputs 13 and 14 are the brake torques of
// the front right and the front left wheel; a failed step fails the cycle.
TEST_F(GTTest, StepInputsAndOutputs)
{
    DDefDouble(nullptr, "Test.Some_Value", "", &testValue, DVA_None);
    ASSERT_EQ(start(line(modelText(), "inname 101", "inname 101 Test.Some Value ")), 0) << problems();
    testValue = 4.25;
    VehicleControl.Gas = 0.5;
    ASSERT_EQ(PowerTrain_Calc(0.001), 0);
    EXPECT_EQ(quant("GT.Input.101.Test.Some_Value"), 4.25);
    EXPECT_EQ(quant("GT.Output.101.Echo_Out"), 4.25);
    EXPECT_EQ(quant("GT.Input.102.Nothing_Here"), 0);
    EXPECT_EQ(IF().WheelOut[1].Trq_B2W, 50);
    EXPECT_EQ(IF().WheelOut[0].Trq_B2W, 60);
    EXPECT_EQ(IF().WheelOut[0].Trq_Drive, 150);
    EXPECT_EQ(IF().DL_iDiff_mean, 3.9);
    EXPECT_EQ(PowerTrain.BatteryCU_IF.SOC_HV, 58);
    EXPECT_EQ(IF().GearNo, 1);

    ASSERT_EQ(start(modelText() + "fail advance\n"), 0) << problems();
    EXPECT_EQ(PowerTrain_Calc(0.001), -1);
    EXPECT_TRUE(logged("E2 Encountered an error while running the GT model (gtAdvance())")) << problems();
}

// The link ends its connection in the end phase (a final step of "GT.dt", then close, check back
// and shut down) and the library goes; the real-time library closes at Delete. Afterwards the
// free channels read 0 from the coupling's own zero.
TEST_F(GTTest, EndOfTheConnectionPerMode)
{
    for (bool rt : {false, true}) {
        SCOPED_TRACE(rt ? "real-time" : "link");
        setSimParams({{"GT.RT.active", rt ? "1" : "0"}, {"GT.dt", "0.002"}});
        ASSERT_EQ(start(modelText()), 0) << problems();
        setQuant("GT.Input.101.Vhcl.PoI.ax_1", 2.5); // an input without a quantity of its name keeps its value
        PowerTrain_Calc(0.001);
        EXPECT_EQ(quant("GT.Output.101.Echo_Out"), 2.5);
        testing::internal::CaptureStderr();
        SimCore.State = SCState_EndIdleSet;
        EXPECT_EQ(PowerTrain_Calc(0.001), 0);
        SimCore.State = SCState_Idle;
        EXPECT_EQ(PowerTrain_Calc(0.001), 0);
        const std::string atEnd = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        PowerTrain_Delete();
        const std::string atDelete = testing::internal::GetCapturedStderr();
        if (!rt) {
            EXPECT_NE(atEnd.find("fake GT: final step 0.002\nfake GT: close 7\nfake GT: check back 7\nfake GT: shut "
                                 "down 7\n"),
                      std::string::npos)
                << atEnd;
            EXPECT_EQ(atDelete, "");
        } else {
            EXPECT_EQ(atEnd, "");
            EXPECT_EQ(atDelete, "fake GT: RT close 0\n");
        }
        EXPECT_EQ(quant("GT.Output.101.Echo_Out"), 0);
        EXPECT_EQ(quant("GT.Input.101.Vhcl.PoI.ax_1"), 0);
        SimCore.State = SCState_Simulate;
    }
}

// With "PowerTrain.Idle.UsePseudoOpState" the powertrain shows the target operation state outside
// Simulate.
TEST_F(GTTest, PseudoOperationState)
{
    ASSERT_EQ(start(modelText(), {{"PowerTrain.Idle.UsePseudoOpState", "1"}}), 0) << problems();
    DrivMan.OperationState_trg = OperState_PowerAcc;
    SimCore.State = SCState_StartSim;
    PowerTrain_Calc(0.001);
    EXPECT_EQ(IF().OperationState, OperState_PowerAcc);
    SimCore.State = SCState_Simulate;
    PowerTrain_Calc(0.001);
    EXPECT_EQ(IF().OperationState, 4);
}
