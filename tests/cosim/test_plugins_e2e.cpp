// Generic plug-ins through the program: FMUs of the project's "Plugins" called at the data access
// points of the cycle, fed from quantities and writing quantities, at their own sample times;
// refused descriptions and wiring fail the start with their messages; the plug-interfaces file.
#include "cosim_test_util.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cosimtest::installFmu;
using cosimtest::pluginfo;

const std::string kStill = "DrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n";

// Its own directory per process: the cases of a suite set up once run as processes of their own.
fs::path project(const std::string &outQuants)
{
    fs::path p = apptest::copyExample(std::to_string(getpid()));
    apptest::writeFile(p / "Data/Config/SimParameters",
                       cosimtest::kInfoHead +
                           "FileIdent = Velmotra-SimParameters 3\nSimParam.DeltaT = 0.001\n"
                           "DStore.dtFile = 0.001\nDStore.OutQuants = " +
                           outQuants + "\n");
    return p;
}

// A test run of the example's first car standing for `seconds`, with these plug-in keys.
std::string testRun(double seconds, const std::string &keys, const std::string &cmds = "")
{
    return "Vehicle = DemoCar\nDrivMan.Init.Velocity = 0\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = " +
           std::to_string(seconds) + "\n" + kStill + (cmds.empty() ? "" : "DrivMan.0.Cmds:\n" + cmds) + keys;
}

std::string plugin(const std::string &name, const std::string &place = "IO_In", int localPos = 0)
{
    return "GenericPlugin." + name + ".AbsPlace = " + place + "\nGenericPlugin." + name +
           ".LocalPos = " + std::to_string(localPos) + "\n";
}

// Three plug-ins in one run: the FMI 2.0 gain every cycle with its gain changed by a direct
// variable access, the same FMU at a 4 ms sample time, and the FMI 1.0 counter at 4 ms.
class PluginRun : public testing::Test {
protected:
    static apptest::ProgramRun run;
    static constexpr const char *kQuants[] = {"Time",           "UserOut_00",    "UserOut_01",     "UserOut_02",
                                              "UserOut_03",     "UserOut_04",    "UserOut_05",     "UserOut_06",
                                              "FMU.Gain.Par.k", "FMU.Gain.In.u", "FMU.Gain4.Out.h"};
    static void SetUpTestSuite()
    {
        fs::path p = project("Time UserOut_* FMU.*");
        installFmu(p, "Gain", "gain2",
                   pluginfo("Gain", "FMU.Inputs.ShowInDDict = yes\nFMUIn.u.Link = DDictVar\nFMUIn.u.Rel = Time\n"
                                    "FMUIn.b.Link = Value\nFMUIn.b.Rel = 2\n"
                                    "DDict.Links:\n\tUserOut_00\n\tUserOut_01\n"
                                    "DDict.UserOut_00.Link = FMUVar\nDDict.UserOut_00.Rel = y\n"
                                    "DDict.UserOut_01.Link = FMUVar\nDDict.UserOut_01.Rel = bRaw\n"));
        installFmu(p, "Gain4", "gain2",
                   pluginfo("Gain4", "FMU.DeltaT = 0.004\nFMU.Outputs.ShowInDDict = yes\n"
                                     "FMUIn.u.Link = DDictVar\nFMUIn.u.Rel = Time\n"
                                     "FMUIn.b.Link = Value\nFMUIn.b.Rel = 0\n"
                                     "DDict.Links:\n\tUserOut_02\n\tUserOut_03\n"
                                     "DDict.UserOut_02.Link = FMUVar\nDDict.UserOut_02.Rel = steps\n"
                                     "DDict.UserOut_03.Link = FMUVar\nDDict.UserOut_03.Rel = uSets\n"));
        installFmu(p, "Counter", "counter1",
                   pluginfo("Counter", "FMU.DeltaT = 0.004\nFMUIn.u.Link = DDictVar\nFMUIn.u.Rel = Time\n"
                                       "DDict.Links:\n\tUserOut_04\n\tUserOut_05\n\tUserOut_06\n"
                                       "DDict.UserOut_04.Link = FMUVar\nDDict.UserOut_04.Rel = steps\n"
                                       "DDict.UserOut_05.Link = FMUVar\nDDict.UserOut_05.Rel = uSets\n"
                                       "DDict.UserOut_06.Link = FMUVar\nDDict.UserOut_06.Rel = lastU\n"));
        apptest::addTestRun(p, "Plugins",
                            testRun(1, plugin("Gain") + plugin("Gain4", "DM", -1) + plugin("Counter", "VC"),
                                    "\tTime=0.5 DVAwr FMU.Gain.Par.k Abs 1 5\n"));
        run.run(p, "Plugins", 60000, kQuants);
    }
    const std::vector<double> &col(const char *q) { return run.columns[q]; }
};
apptest::ProgramRun PluginRun::run;

TEST_F(PluginRun, GainFollowsItsInputAndItsChangedParameter)
{
    ASSERT_TRUE(run.ok(kQuants, 900));
    const auto &t = col("Time"), &u = col("FMU.Gain.In.u"), &y = col("UserOut_00"), &k = col("FMU.Gain.Par.k");
    size_t changed = 0;
    for (size_t i = 0; i < t.size(); i++) {
        EXPECT_NEAR(u[i], t[i], 1e-9) << i; // called after the input point, fed the cycle's time
        EXPECT_DOUBLE_EQ(y[i], k[i] * u[i]) << "sample " << i << " at t=" << t[i];
        if (changed == 0 && k[i] == 5)
            changed = i;
    }
    ASSERT_GT(changed, 0u);
    EXPECT_NEAR(t[changed], 0.5, 0.002);
    EXPECT_EQ(k.front(), 2); // the start value of the model description
    EXPECT_DOUBLE_EQ(y[changed - 1], 2 * u[changed - 1]);
}

TEST_F(PluginRun, ABooleanInputFedTwoReachesTheFmuAsTrue)
{
    ASSERT_TRUE(run.ok(kQuants, 900));
    for (double raw : col("UserOut_01"))
        ASSERT_EQ(raw, 1);
}

// 4 ms at a 1 ms cycle: every fourth call steps by 4 ms; FMI 2.0 sends its inputs on those calls
// only, FMI 1.0 on every call.
TEST_F(PluginRun, UndersampledFmusStepEveryFourthCall)
{
    ASSERT_TRUE(run.ok(kQuants, 900));
    const auto &steps2 = col("UserOut_02"), &sets2 = col("UserOut_03"), &h = col("FMU.Gain4.Out.h");
    const auto &steps1 = col("UserOut_04"), &sets1 = col("UserOut_05"), &lastU = col("UserOut_06"), &t = col("Time");
    for (size_t i = 0; i < steps2.size(); i++) {
        const double calls = (double)(i + 1);
        ASSERT_EQ(steps2[i], std::floor(calls / 4)) << i;
        ASSERT_EQ(sets2[i], 1 + std::floor(calls / 4)) << i; // and once in initialization mode
        ASSERT_EQ(steps1[i], std::floor(calls / 4)) << i;
        ASSERT_EQ(sets1[i], calls) << i;
        if (i >= 3) {
            ASSERT_EQ(h[i], 0.004) << i;
            // The FMI 1.0 counter kept the input of its last stepping call.
            size_t last = ((i + 1) / 4) * 4 - 1;
            ASSERT_NEAR(lastU[i], t[last], 1e-9) << i;
        }
    }
}

// One start of the program with a plug-in whose FMU or wiring is refused: exit code 1, the
// message in the log.
struct Refusal {
    const char *name;
    const char *xml;     // model description of the unpacked FMU, or null: none in the project
    const char *wiring;  // extra keys of the wiring file
    const char *message; // in the log
    const char *absent;  // not in the log
};

const Refusal refusals[] = {
    {"Version3", "<?xml version=\"1.0\"?><fmiModelDescription fmiVersion=\"3.0\" guid=\"g\"/>", "",
     "modelDescription.xml: Unsupported fmiVersion '3.0' (expected 1.0 or 2.0)", nullptr},
    {"NoStart",
     "<?xml version=\"1.0\"?><fmiModelDescription fmiVersion=\"2.0\" guid=\"g\"><CoSimulation modelIdentifier=\"g\"/>"
     "<ModelVariables><ScalarVariable name=\"u\" valueReference=\"0\" causality=\"input\"><Real/></ScalarVariable>"
     "</ModelVariables></fmiModelDescription>",
     "", "modelDescription.xml, ScalarVariable 'u': Missing start value", nullptr},
    {"Twice",
     "<?xml version=\"1.0\"?><fmiModelDescription fmiVersion=\"2.0\" guid=\"g\"><CoSimulation modelIdentifier=\"g\"/>"
     "<ModelVariables><ScalarVariable name=\"y\" valueReference=\"0\" causality=\"output\"><Real/></ScalarVariable>"
     "<ScalarVariable name=\"y\" valueReference=\"1\" causality=\"output\"><Real/></ScalarVariable>"
     "</ModelVariables></fmiModelDescription>",
     "", "FMU 'Twice': ScalarVariable 'y' not unique in file FMU/modelDescription.xml", nullptr},
    {"NoSuchFmu", nullptr, "", "GenericPlugin: Unknown model 'NoSuchFmu'", "FMU"},
    {"Slow", "gain2",
     "FMU.DeltaT = 0.0015\nFMUIn.u.Link = Value\nFMUIn.u.Rel = 1\nFMUIn.b.Link = Value\nFMUIn.b.Rel = 0\n",
     "FMU 'Slow': The sample times of FMU and application have to be integer multiples", nullptr},
    {"Unlinked", "gain2", "FMUIn.u.Link = Value\nFMUIn.u.Rel = 1\nFMUIn.b.Link =\n",
     "FMU 'Unlinked', input 'b' not connected", nullptr},
};

class PluginRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(PluginRefusal, FailsTheStartWithItsMessage)
{
    const Refusal &r = GetParam();
    fs::path p = project("Time");
    if (r.xml != nullptr && std::string(r.xml) == "gain2")
        installFmu(p, r.name, "gain2", pluginfo(r.name, r.wiring));
    else if (r.xml != nullptr)
        cosimtest::unpackedFmu(p, r.name, r.xml, pluginfo(r.name, r.wiring), "g");
    apptest::addTestRun(p, "Refused", testRun(0.1, plugin(r.name)));
    apptest::AppProcess app(p, {"Refused"});
    EXPECT_EQ(app.wait(60000), 1);
    const std::string log = apptest::sessionLog(p);
    EXPECT_NE(log.find(r.message), std::string::npos) << log;
    if (r.absent != nullptr) {
        EXPECT_EQ(log.find(std::string("ERROR\t\t") + r.absent), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginRefusal, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal> &i) { return std::string(i.param.name); });

TEST(PluginDeclaration, TheSameNameInTestRunAndVehicleFailsTheStart)
{
    fs::path p = project("Time");
    installFmu(p, "Gain", "gain2",
               pluginfo("Gain", "FMUIn.u.Link = Value\nFMUIn.u.Rel = 1\nFMUIn.b.Link = Value\nFMUIn.b.Rel = 0\n"));
    apptest::writeFile(p / "Data/Vehicle/PlugCar", apptest::slurpFile(p / "Data/Vehicle/DemoCar") + plugin("Gain"));
    std::string keys = testRun(0.1, plugin("Gain"));
    keys.replace(keys.find("DemoCar"), 7, "PlugCar");
    apptest::addTestRun(p, "Twice", keys);
    apptest::AppProcess app(p, {"Twice"});
    EXPECT_EQ(app.wait(60000), 1);
    const std::string log = apptest::sessionLog(p);
    EXPECT_NE(log.find("Model Gain: Can only be included once. Included in infofile 'TestRun' and 'Vehicle'."),
              std::string::npos)
        << log;
}

// The file lists every class, the generic plug-ins' keys and the variables of the adapters that
// exist (brake, steering, vehicle control, ...), and the program ends with 0.
TEST(PlugInterfaces, DumpWritesTheFileAndEnds)
{
    fs::path p = project("Time");
    fs::path out = p / "dump" / "PlugIFs";
    apptest::AppProcess app(p, {"-dump-plugifs", out.string()});
    ASSERT_EQ(app.wait(60000), 0) << app.output();
    const std::string text = apptest::slurpFile(out);
    for (const char *expected : {"FileIdent = Velmotra-PlugInterfaces 1", "Modelclasses:\n\tAero\n", "\tGeneric\n",
                                 "Modelclass.Generic.Param.0.Name = GenericPlugin.<Modelname>.AbsPlace",
                                 "Modelclass.Generic.Param.2.Kind = string", "\tPossible values: Always, Skip, Auto\n",
                                 "Modelclass.Brake.FromVQ:\n", "\tPedal \"\"\n", "Modelclass.Brake.ToVQ:\n",
                                 "\tTrq_WB.FL \"Nm\"\n", "Modelclass.Steering.", "Modelclass.VehicleControl."})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text.substr(0, 3000);
    EXPECT_EQ(text.find("Modelclass.Generic.FromVQ"), std::string::npos); // no variables of its own
}

// The file is written beside its place and renamed: a link there is replaced (the file it pointed
// to stays as it was), a FIFO is refused with a warning naming it instead of blocking the program,
// and so is a link that leads to a directory, which stays with the directory as it was. A file not
// written ends the program with 1.
TEST(PlugInterfaces, ALinkIsReplacedAndAFifoOrADirectoryRefused)
{
    fs::path p = project("Time");
    const fs::path outside = p.parent_path() / "outside.txt";
    apptest::writeFile(outside, "not the program's\n");
    fs::create_symlink(outside, p / "PlugIFs");
    apptest::AppProcess app(p, {"-dump-plugifs", (p / "PlugIFs").string()});
    ASSERT_EQ(app.wait(60000), 0) << app.output();
    EXPECT_EQ(apptest::slurpFile(outside), "not the program's\n");
    EXPECT_FALSE(fs::is_symlink(p / "PlugIFs"));
    EXPECT_NE(apptest::slurpFile(p / "PlugIFs").find("FileIdent = Velmotra-PlugInterfaces 1"), std::string::npos);

    ASSERT_EQ(mkfifo((p / "Fifo").c_str(), 0666), 0);
    apptest::AppProcess fifo(p, {"-dump-plugifs", (p / "Fifo").string()});
    ASSERT_EQ(fifo.wait(60000), 1) << "the program blocked on the FIFO or reported success";
    const std::string output = fifo.output() + apptest::sessionLog(p);
    EXPECT_NE(output.find("Failed to write file '" + (p / "Fifo").string() + "'"), std::string::npos) << output;

    fs::create_directory(p / "Elsewhere");
    fs::create_directory_symlink(p / "Elsewhere", p / "DirLink");
    apptest::AppProcess dir(p, {"-dump-plugifs", (p / "DirLink").string()});
    EXPECT_EQ(dir.wait(60000), 1);
    const std::string dirOutput = dir.output() + apptest::sessionLog(p);
    EXPECT_NE(dirOutput.find("Failed to write file '" + (p / "DirLink").string() + "': Bad file name"),
              std::string::npos)
        << dirOutput;
    EXPECT_TRUE(fs::is_symlink(p / "DirLink"));
    EXPECT_TRUE(fs::is_empty(p / "Elsewhere"));
}

// An FMI 2.0 FMU finds its files in its "resources" folder: the number it counts from (40) comes
// from there. At 0.3 s it answers its step with fmi2Discard: with fmi2Terminated set it asks to
// end the simulation, which ends the run normally with one line naming it and the time; without,
// the step failed. Each row holds the FMU's state after the cycle's step, as every model's does:
// the row at Time t its state at t + dt.
class StairRun : public testing::Test {
protected:
    static constexpr const char *kQuants[] = {"Time", "FMU.Stair.Out.counter", "FMU.Stair.Out.t",
                                              "FMU.Stair.Out.start"};
    void run(bool terminate)
    {
        fs::path p = project("Time FMU.Stair.Out.*");
        installFmu(p, "Stair", "stair2", pluginfo("Stair", "FMU.Outputs.ShowInDDict = yes\n"));
        apptest::addTestRun(p, "Stair",
                            testRun(2, plugin("Stair") +
                                           "GenericPlugin.Stair.stopAt = 0.3\nGenericPlugin.Stair.terminate = " +
                                           (terminate ? "1" : "0") + "\n"));
        result.run(p, "Stair", 60000, kQuants);
    }
    size_t count(const std::string &text) const
    {
        size_t n = 0;
        for (size_t at = result.output.find(text); at != std::string::npos; at = result.output.find(text, at + 1))
            n++;
        return n;
    }
    apptest::ProgramRun result;
};

TEST_F(StairRun, AskingToEndEndsTheRunNormally)
{
    run(true);
    ASSERT_TRUE(result.ok(kQuants, 250));
    EXPECT_EQ(count("FMU 'Stair': the FMU ended the simulation at T=0.3s"), 1u) << result.output;
    const std::vector<double> &time = result.columns["Time"];
    EXPECT_LT(time.back(), 0.31);
    for (size_t k = 0; k < time.size(); k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(result.columns["FMU.Stair.Out.start"][k], 40);
        const size_t steps = std::min(k + 1, (size_t)300);
        EXPECT_EQ(result.columns["FMU.Stair.Out.counter"][k], 40.0 + (double)steps);
        EXPECT_NEAR(result.columns["FMU.Stair.Out.t"][k], std::min(time[k] + 0.001, 0.3), 1e-9);
    }
}

TEST_F(StairRun, ADiscardWithoutEndingIsAFailedStep)
{
    run(false);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(count("ERROR\t\tFMU 'Stair': Calculation step failed at T=0.3s, FMU's fmi2DoStep() returned 2"), 1u)
        << result.output;
    EXPECT_EQ(count("the FMU ended the simulation"), 0u);
}

} // namespace
