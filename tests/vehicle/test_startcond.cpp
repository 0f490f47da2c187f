// The car's start: start conditions read from the vehicle data set and the test run, the static
// equilibrium it starts in, snapshots read back, the model-check frame and the characteristics
// report.
#include "car_test_util.h"

#include "ModelCheck.h"
#include "StartCond.h"
#include "VqTestScratch.h"
#include "common/Fifo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using cartest::CarTest;
using vhcltest::Params;

void apptestWrite(const std::filesystem::path &p, const std::string &text)
{
    std::ofstream(p, std::ios::binary) << text;
}

std::string apptestRead(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr double g = 9.806;

class StartCondTest : public CarTest {
protected:
    // A car from the default data set with the test run's and the vehicle's extra keys.
    int createWith(const std::string &vehicleKeys, const std::string &testRunKeys = "")
    {
        if (!testRunKeys.empty()) {
            Params p(testRunKeys);
            InfoMerge(testRun, p, nullptr, nullptr);
        }
        return create(vehicleKeys);
    }
    double bodyTravel(double seconds)
    {
        double z0[3] = {Car.Fr1.t[0], Car.Fr1.t[1], Car.Fr1.t[2]};
        const double v0 = Car.Fr1.v[0];
        double worst = 0;
        const int n = (int)std::lround(seconds / 0.001);
        for (int i = 1; i <= n; i++) {
            run(0.001);
            worst = std::fmax(worst, std::fabs(Car.Fr1.t[2] - z0[2]));
            worst = std::fmax(worst, std::fabs(Car.Fr1.t[1] - z0[1]));
            worst = std::fmax(worst, std::fabs(Car.Fr1.t[0] - (z0[0] + v0 * 0.001 * i)));
        }
        return worst;
    }
};

TEST_F(StartCondTest, DefaultCarStartsInStaticEquilibrium)
{
    for (double kmh : {50.0, 0.0}) {
        SCOPED_TRACE(kmh);
        DrivMan.Init.Velocity = kmh / 3.6;
        ASSERT_EQ(create(), 0);
        start();
        EXPECT_EQ(Car.SimPhase, (unsigned)SP_Sim);
        const double weight = g * totalMass();
        EXPECT_NEAR(sumFz(), weight, 1e-4 * weight);
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(car.pTire[i]->IF.Rim_rotv, kmh / 3.6 / 0.31, 1e-4);
            EXPECT_NEAR(Vehicle.Cfg.Wheel_rotv0[i], kmh / 3.6 / 0.31, 1e-4);
        }
        EXPECT_LT(bodyTravel(1.0), 1e-4);
        const double z = Car.Fr1.t[2];
        run(5);
        EXPECT_NEAR(Car.Fr1.t[2], z, 1e-4);
    }
}


// The worked examples of value lists, through the start conditions that read them.
TEST_F(StartCondTest, ValueListsOfTheStartConditions)
{
    struct Case {
        const char *key, *text;
        int ok;
        double v[3];
    } cases[] = {
        {"Fr1.r_zyx", "0\t1.5\t90 # tilted", 0, {0, 0.026179938, 1.57079628}}, // degrees, factor 0.017453292
        {"Fr1.t_0", "1.0, 2.0, 3.0", 0, {1.0, 0, 2.0}},                        // a comma uses up a slot
        {"Fr1.t_0", "- 3", -1, {0, 0, 0}},                                     // a sign without a number
        {"Fr1.t_0", "1 2 - 3", -1, {0, 0, 0}},                                 // a failed parse changes nothing
        {"Fr1.v_0", "", 0, {7, 0, 0}},                                         // the start speed
    };
    DrivMan.Init.Velocity = 7;
    ASSERT_EQ(create(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        log.lines().clear();
        Params keys(std::string("VhclStartCond.") + c.key + " = " + c.text + "\n");
        SimCore.TestRun = keys;
        EXPECT_EQ(Car_StartCond_New(nullptr), c.ok);
        SimCore.TestRun = testRun;
        const tCarStartCond &sc = car.StartCond;
        const double *got = std::string(c.key) == "Fr1.r_zyx" ? sc.Fr1_r_zyx
                            : std::string(c.key) == "Fr1.v_0" ? sc.Fr1_v_0
                                                              : sc.Fr1_t_0;
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(got[k], c.v[k], 1e-9) << k;
        if (c.ok < 0) {
            EXPECT_TRUE(log.has(std::string("Start Conditions: Syntax error in '") + c.text + "', key 'VhclStartCond." +
                                c.key + "'"));
        }
    }
    double v[3] = {5, 6, 7};
    EXPECT_EQ(collect_values("  -1.5e1\t+2 x", v, 3), 0);
    EXPECT_EQ(v[0], -15);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 7); // the letter used up the last slot
}

TEST_F(StartCondTest, DefaultsWithoutKeys)
{
    DrivMan.Init.Velocity = 3.1;
    ASSERT_EQ(create(), 0);
    const tCarStartCond &sc = car.StartCond;
    EXPECT_EQ(sc.Kind, StartCond_Default);
    EXPECT_EQ(sc.Fr1_v_0[0], 3.1);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(sc.Fr1_t_0[k], 0);
        EXPECT_EQ(sc.Fr1_r_zyx[k], 0);
    }
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(sc.Whl[i].rotv, 3.1 / 0.31, 1e-12);
        EXPECT_EQ(sc.Whl[i].Spring_l0, 0.2521); // the default car's
        EXPECT_EQ(sc.Whl[i].rotvGiven, 0);
    }
    EXPECT_EQ(sc.Whl[4].rotv, 0); // only the vehicle's wheels are read
}

TEST_F(StartCondTest, KindFromTestRunOverVehicleAndItsFaults)
{
    const std::string subst = "VhclStartCond.Kind = substmodel\n"
                              "VhclStartCond.SuspFL.Frc:\n\t0.2\n\t30000\nVhclStartCond.SuspFR.Frc:\n\t0.2\n\t30000\n"
                              "VhclStartCond.SuspRL.Frc:\n\t0.2\n\t30000\nVhclStartCond.SuspRR.Frc:\n\t0.2\n\t30000\n";
    const std::string speeds = "VhclStartCond.WFL.rotv = 1\nVhclStartCond.WFR.rotv = 2\n"
                               "VhclStartCond.WRL.rotv = 3\nVhclStartCond.WRR.rotv = 4\n";
    struct Case {
        std::string vehicle, testRun;
        int rc, kind;
        const char *message;
    } cases[] = {
        {subst, "VhclStartCond.Kind = value\n" + speeds, 0, StartCond_Value, nullptr},
        {subst, "VhclStartCond.Kind =\n", 0, StartCond_SubstModel, nullptr},
        {"", "VhclStartCond.Kind = value\n", -1, StartCond_Value,
         "Start Conditions: Missing entry 'VhclStartCond.WFL.rotv'"},
        {"", "VhclStartCond.Kind = substmodel\nVhclStartCond.SuspFL.Frc:\n\t0.2\n", -1, StartCond_SubstModel,
         "Start Conditions: Missing characteristic, key 'VhclStartCond.SuspFL.Frc'"},
        {"", "VhclStartCond.Kind = substmodel\nVhclStartCond.SuspFL.Frc:\n\t0.2\n\t0\n", -1, StartCond_SubstModel,
         "Start Conditions: Force characteristic c=0 <=0, key 'VhclStartCond.SuspFL.Frc'"},
        {"", "VhclStartCond.Kind = Value\n", -1, StartCond_Default, "Start Conditions: Unsupported mode, 'Value'"},
        // A wheel speed that is no number fails the read, as the getter's error says, in either kind.
        {"",
         "VhclStartCond.Kind = value\nVhclStartCond.WFL.rotv = fast\nVhclStartCond.WFR.rotv = 2\n"
         "VhclStartCond.WRL.rotv = 3\nVhclStartCond.WRR.rotv = 4\n",
         -1, StartCond_Value, "Value of 'VhclStartCond.WFL.rotv' is not a number"},
        {"", "VhclStartCond.WRR.rotv = fast\n", -1, StartCond_Default,
         "Value of 'VhclStartCond.WRR.rotv' is not a number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.testRun);
        InfoDelete(testRun);
        SimCore.TestRun = testRun = InfoNew();
        InfoSetStr(testRun, "~SimCore.DummyTestRun", "1");
        ASSERT_EQ(create(), 0);
        Params vehicleKeys(c.vehicle), testRunKeys(c.testRun);
        InfoMerge(vhcl, vehicleKeys, nullptr, nullptr);
        InfoMerge(testRun, testRunKeys, nullptr, nullptr);
        log.lines().clear();
        EXPECT_EQ(Car_StartCond_New(nullptr), c.rc);
        EXPECT_EQ(car.StartCond.Kind, c.kind);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.has(c.message)) << testing::PrintToString(log.problems());
        }
        if (c.message != nullptr && std::string(c.message).find("c=0") != std::string::npos) {
            EXPECT_EQ(car.StartCond.Whl[0].SubstSpringOn, 1); // the rate 0 is kept, and reported
            EXPECT_EQ(car.StartCond.Whl[0].SubstSpring_c, 0);
        }
    }
}

TEST_F(StartCondTest, StartPoseInVehicleConfigurationAndLoadsSteppedBy50N)
{
    InfoSetStr(testRun, "VehicleLoad.0.mass", "120");
    InfoSetStr(testRun, "VehicleLoad.0.pos", "1.5 0.2 0.9");
    ASSERT_EQ(create(), 0);
    SimCore.LogVerbose = 4;
    start();
    SimCore.LogVerbose = 0;
    // 120 kg weigh 1176.72 N: 23 steps of 50 N, the last solve with the whole load.
    std::vector<double> G;
    const std::string text = log.infoText();
    const std::regex line("nIteration: [0-9]+ [0-9]+ [^\n]*G= *(-?[0-9.]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        G.push_back(std::stod((*it)[1]));
    ASSERT_EQ(G.size(), 24u);
    for (size_t i = 0; i < 23; i++)
        EXPECT_NEAR(G[i], -50.0 * (i + 1), 1e-9) << i;
    EXPECT_NEAR(G[23], -1176.72, 0.05); // printed with one decimal
    EXPECT_EQ(car.A.Load.mass, 120);
    const double weight = g * totalMass();
    EXPECT_NEAR(totalMass(), 1280, 0.01);
    EXPECT_NEAR(sumFz(), weight, 1e-4 * weight);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(Vehicle.Cfg.StartPos[k], Car.Fr1.t[k]);
    EXPECT_EQ(Vehicle.Cfg.StartRoll, Car.Fr1.r[0]);
    EXPECT_EQ(Vehicle.Cfg.StartPitch, Car.Fr1.r[1]);
    EXPECT_EQ(Vehicle.Cfg.StartYaw, Car.Fr1.r[2]);
    EXPECT_NE(Car.Fr1.r[1], 0); // the load behind the centre pitches the body
    EXPECT_LT(bodyTravel(0.5), 1e-4);
}

TEST_F(StartCondTest, SnapshotReadBackStartsWithoutSolving)
{
    DrivMan.Init.Velocity = 10;
    ASSERT_EQ(create(), 0);
    start();
    run(0.3);
    car.Fr1.r_zyx[2] = 0.5; // turned: written as 28.648 degrees
    for (int i = 0; i < 4; i++)
        car.pTire[i]->IF.Rim_rotv = 30 + i; // without a powertrain the rims stand
    ASSERT_EQ(Car_Snapshot_Take(), 0);
    const tBdyFrame taken = car.Fr1;
    const double q0 = car.pSuspMod[2]->q0, rotv = car.pTire[1]->IF.Rim_rotv;
    tInfos *snap = InfoNew();
    SimCore.Snapshot = snap;
    ASSERT_EQ(Car_Snapshot_Export2Inf(), 0);
    SimCore.Snapshot = nullptr;
    EXPECT_STREQ(iGetStrOpt(snap, "VhclStartCond.Kind", ""), "value");
    EXPECT_NE(std::string(iGetStrOpt(snap, "VhclStartCond.Fr1.r_zyx", "")).find("\t28.648  # deg"), std::string::npos);
    // Five keys of the body (with the kind) and seven per tire; no mounted body, no twin tire.
    std::vector<std::string> keys = {"Kind", "Fr1.t_0", "Fr1.r_zyx", "Fr1.v_0", "Fr1B.r_xyz"};
    for (const char *w : {"FL", "FR", "RL", "RR"})
        for (const char *k : {"Susp%s.q", "Susp%s.Spring.Frc", "Susp%s.Spring.l", "Susp%s.Spring.l0", "T%s.Frc_W",
                              "T%s.Radius", "W%s.rotv"}) {
            char key[64];
            snprintf(key, sizeof key, k, w);
            keys.push_back(key);
        }
    ASSERT_EQ(keys.size(), 33u);
    for (const std::string &k : keys)
        EXPECT_TRUE(iEntryExists(snap, ("VhclStartCond." + k).c_str())) << k;
    for (const char *k : {"VhclStartCond.FrCab.t", "VhclStartCond.TwinTRL.Frc_W", "VhclStartCond.SuspFL.Frc"})
        EXPECT_FALSE(iEntryExists(snap, k)) << k;

    InfoMerge(testRun, snap, nullptr, nullptr);
    InfoDelete(snap);
    ASSERT_EQ(create(), 0);
    EXPECT_EQ(car.StartCond.Kind, StartCond_Value);
    SimCore.LogVerbose = 4;
    log.lines().clear();
    start();
    SimCore.LogVerbose = 0;
    EXPECT_EQ(log.count(": x:"), 0) << "no residual was evaluated";
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(car.Fr1.t_0[k], taken.t_0[k], 1e-5);
        EXPECT_NEAR(car.Fr1.r_zyx[k], taken.r_zyx[k], 0.0005 * 0.017453292);
        EXPECT_NEAR(car.Fr1.v_0[k], taken.v_0[k], 1e-3);
    }
    EXPECT_NEAR(car.pSuspMod[2]->q0, q0, 1e-5);
    EXPECT_NEAR(car.pTire[1]->IF.Rim_rotv, rotv, 1e-4);
    EXPECT_NEAR(Vehicle.Cfg.Wheel_rotv0[1], rotv, 1e-4);
    EXPECT_EQ(Car.SimPhase, (unsigned)SP_Sim);
}

TEST_F(StartCondTest, SubstituteSpringSnapshotReadsBackAlone)
{
    InfoSetStr(testRun, "VhclStartCond.Kind", "substmodel");
    for (const char *w : {"FL", "FR", "RL", "RR"}) {
        const char *lines[2] = {"0.2", "40000"};
        InfoSetTxtN(testRun, (std::string("VhclStartCond.Susp") + w + ".Frc").c_str(), 2, lines);
    }
    ASSERT_EQ(create(), 0);
    start();
    // In equilibrium on the substitute: 40000 N/m from 0.2 m carry the wheel loads.
    const double l = car.pSuspMod[0]->Tot[SuspKin_lSpring];
    EXPECT_GT(l, 0.0);
    EXPECT_LT(l, 0.2);
    ASSERT_EQ(Car_Snapshot_Take(), 0);
    tInfos *snap = InfoNew();
    SimCore.Snapshot = snap;
    ASSERT_EQ(Car_Snapshot_Export2Inf(), 0);
    SimCore.Snapshot = nullptr;
    EXPECT_STREQ(iGetStrOpt(snap, "VhclStartCond.Kind", ""), "substmodel");
    tInfos *alone = InfoNew();
    InfoSetStr(alone, "~SimCore.DummyTestRun", "1");
    InfoMerge(alone, snap, nullptr, nullptr);
    InfoDelete(snap);
    SimCore.TestRun = alone;
    log.lines().clear();
    EXPECT_EQ(Car_StartCond_New(nullptr), 0) << testing::PrintToString(log.problems());
    EXPECT_EQ(car.StartCond.Whl[3].SubstSpringOn, 1);
    EXPECT_EQ(car.StartCond.Whl[3].SubstSpring_c, 40000);
    SimCore.TestRun = testRun;
    InfoDelete(alone);
}

// The kinematic configuration adapts the springs to the given pose: the default car's own
// equilibrium needs no change; a body 10 mm lower with its wheels where they were (each 10 mm more
// compressed, its buffers still clear) needs springs 10 mm shorter to carry the same load, and
// stays there.
TEST_F(StartCondTest, KinematicConfigurationAdaptsTheSpringsToTheGivenPose)
{
    ASSERT_EQ(create(), 0);
    start();
    const double z = Car.Fr1.t[2];
    double q0[4];
    for (int i = 0; i < 4; i++)
        q0[i] = car.pSuspMod[i]->q0;
    for (double lower : {0.0, 0.01}) {
        SCOPED_TRACE(lower);
        InfoSetStr(testRun, "VhclStartCond.Kind", "KinCfg");
        char text[64];
        snprintf(text, sizeof text, "0 0 %.12g", z - lower);
        InfoSetStr(testRun, "VhclStartCond.Fr1.t_0", text);
        const char *const wheels[4] = {"FL", "FR", "RL", "RR"};
        for (int i = 0; i < 4; i++) {
            snprintf(text, sizeof text, "%.12g", q0[i] + lower);
            InfoSetStr(testRun, (std::string("VhclStartCond.Susp") + wheels[i] + ".q").c_str(), text);
        }
        ASSERT_EQ(create(), 0);
        start();
        EXPECT_NEAR(Car.Fr1.t[2], z - lower, 1e-5);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(car.pSuspMod[i]->Spring.Pos, 0.2521 - lower, 1e-6) << i;
        const double weight = g * totalMass();
        EXPECT_NEAR(sumFz(), weight, 1e-4 * weight);
    }
}

// With the trace switch each stage of the start begins with a line naming it, the core's state and
// the vehicle phase; the wheel speeds on the plane and in the start position are told apart.
TEST_F(StartCondTest, TheTraceHeadsEveryStageOfTheStart)
{
    InfoSetStr(testRun, "VhclStartCond.Kind", "KinCfg");
    ASSERT_EQ(create(), 0);
    AppStartInfo.CarTrace = 1;
    log.lines().clear();
    start();
    AppStartInfo.CarTrace = 0;
    const std::string st = SimCore_State_Str(SCState_Simulate);
    auto ph = [](int phase) { return std::string(Vhcl_SimPhase_Str(phase)); };
    const std::vector<std::string> want = {
        "*** Vehicle SimPhasePrepModelKO: glsKinCfg " + st + ", " + ph(SP_PrepModelKO),
        "*** Vehicle SimPhasePrepModel: glsModel " + st + ", " + ph(SP_PrepModelKO),
        "*** Vehicle " + ph(SP_PrepModel) + ": glsModel, " + st, // no loads: one loaded solve
        "*** Vehicle: glsTireSlip " + st + ", " + ph(SP_PrepWhlPlane),
        "*** Vehicle: " + ph(SP_PrepOrientation) + ", glsModel, " + st,
        "*** Vehicle: " + ph(SP_PrepWhlRoad) + ", glsTireSlip, " + st,
    };
    std::vector<std::string> got; // the stage heads, not the car's prints titled alike
    for (const auto &l : log.lines())
        for (size_t at = l.text.find("*** Vehicle"); at != std::string::npos; at = l.text.find("*** Vehicle", at + 1))
            if (const std::string line = l.text.substr(at, l.text.find('\n', at) - at);
                line.find(": gls") != std::string::npos || line.find(", gls") != std::string::npos)
                got.push_back(line);
    EXPECT_EQ(got, want);
    // Each stage ends with its iteration count, the loaded one also after each of its solves.
    EXPECT_EQ(log.count("nIteration: "), 7);
    EXPECT_EQ(log.count(" G="), 1);
}

// A compliance kind that fails while the car is prepared, as a broken component would; and one
// that stops the start (the core's state changes) while the loads are stepped in.
int failingCalc(void *, tSuspKnCIF *, tSuspKnCIF *, double)
{
    if (Car.SimPhase != SP_PrepModelKO)
        return 0;
    LogErrF(EC_Sim, "Breaking: compliance out of range");
    return -1;
}

int stoppingCalc(void *, tSuspKnCIF *, tSuspKnCIF *, double)
{
    if (Car.SimPhase == SP_PrepModel && car.A.Load.weight < -100)
        SimCore.State = SCState_Idle;
    return 0;
}

void registerCompliance(const char *kind, int (*calc)(void *, tSuspKnCIF *, tSuspKnCIF *, double))
{
    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    d.Std.New = reinterpret_cast<tModelOp>(+[](tInfos *, tSuspKnC_CfgIF *, const char *, const char *) -> void * {
        static int instance;
        return &instance;
    });
    d.Std.Calc = reinterpret_cast<tModelOp>(calc);
    d.Std.Delete = reinterpret_cast<tModelOp>(+[](void *) {});
    d.Std.DeclQuants = reinterpret_cast<tModelOp>(+[](void *) {});
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    Model_RegisterKVT(ModelClass_SuspKnC_Com, kind, &d);
}

// A compliance kind that reports an error in the loaded stage but goes on computing.
int complainingCalc(void *, tSuspKnCIF *, tSuspKnCIF *, double)
{
    static bool told;
    if (Car.SimPhase != SP_PrepModel)
        told = false;
    else if (!told) {
        told = true;
        LogErrF(EC_Sim, "Complaining: compliance map left");
    }
    return 0;
}

// An error a component logs during the start ends it, also when the component goes on: the car
// does not start from a state computed past the error.
TEST_F(StartCondTest, ErrorLoggedDuringTheStartFailsIt)
{
    registerCompliance("Complaining", complainingCalc);
    InfoSetStr(testRun, "VehicleLoad.0.mass", "80");
    ASSERT_EQ(create("SuspF.Com.N = 1\nSuspF.Com.0.Kind = Complaining\n"), 0);
    SimCore.State = SCState_Simulate;
    log.lines().clear();
    EXPECT_EQ(Car_StaticCond_Calc(), -1);
    EXPECT_EQ(log.count("Complaining: compliance map left"), 1); // the first stage after it ends the start
    EXPECT_EQ(Car.SimPhase, (unsigned)SP_End);
    EXPECT_EQ(car.A.Load.mass, 80); // the loads are back
}

TEST_F(StartCondTest, StopDuringTheLoadedStageEndsTheStart)
{
    registerCompliance("Stopping", stoppingCalc);
    InfoSetStr(testRun, "VehicleLoad.0.mass", "80");
    ASSERT_EQ(create("SuspF.Com.N = 1\nSuspF.Com.0.Kind = Stopping\n"), 0);
    SimCore.State = SCState_Simulate;
    EXPECT_EQ(Car_StaticCond_Calc(), -2);
    EXPECT_EQ(Car.SimPhase, (unsigned)SP_End);
    EXPECT_EQ(car.A.Load.mass, 80); // the loads are back
}

TEST_F(StartCondTest, FailingComponentStopsTheStartAndTheNextStartIsClean)
{
    registerCompliance("Breaking", failingCalc);
    InfoSetStr(testRun, "VehicleLoad.0.mass", "80");
    ASSERT_EQ(create("SuspF.Com.N = 1\nSuspF.Com.0.Kind = Breaking\n"), 0);
    SimCore.State = SCState_Simulate;
    log.lines().clear();
    EXPECT_EQ(Car_StaticCond_Calc(), -1);
    EXPECT_TRUE(log.has("Breaking: compliance out of range"));
    EXPECT_EQ(Car.SimPhase, (unsigned)SP_End);
    EXPECT_EQ(car.A.Load.mass, 80); // the loads are back
    const double failedTo = car.Fr1.t_0[2];

    ASSERT_EQ(create(), 0);
    start();
    const double weight = g * totalMass();
    EXPECT_NEAR(sumFz(), weight, 1e-4 * weight);
    EXPECT_NE(Car.Fr1.t[2], failedTo);
}


// The checks' weights as the project's model-check file switches them on; a check that runs
// without its key (engine torque, brake, and the powertrain after the engine torque) counts.
TEST_F(StartCondTest, ModelCheckWeightSumCountsTheChecksThatRun)
{
    const std::filesystem::path dir = vqtest::ScratchDir("weights");
    std::filesystem::create_directories(dir / "Data/Misc");
    char *appDir = SimCore.AppDir, *dataDir = SimCore.DataDir;
    std::string app = dir.string(), data = "Data";
    SimCore.AppDir = app.data();
    SimCore.DataDir = data.data();
    const std::string all = "Driver.DoIt = 1\nVehicleChar_BeforePre.DoIt = 1\nAero.DoIt = 1\nEngineTrq.DoIt = 1\n"
                            "PowerTrain.DoIt = 1\nTire.DoIt = 1\nSuspForceEl.DoIt = 1\nSuspKnC.DoIt = 1\n"
                            "SPMM.DoIt = 1\nBrake.DoIt = 1\nVehicleChar_AfterPre.DoIt = 1\n";
    struct Case {
        const char *file; // null: no model-check file
        int sum;
    } cases[] = {
        {nullptr, 1 + 10 + 3},
        {"SPMM.DoIt = 1\n", 170 + 1 + 10 + 3},
        {all.c_str(), 194},
        {"EngineTrq.DoIt = 2\n", 10 + 3},
        {"EngineTrq.DoIt = 0\nBrake.DoIt = 0\n", 0},
        {"VehicleChar_AfterPre.DoIt = 1\nPowerTrain.DoIt = 0\nBrake.DoIt = 0\n", 1 + 1},
        {"Brake.DoIt = 1\n  x:\n\"", 0}, // unreadable: 0, the front end shows 0 %
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "(none)");
        std::filesystem::remove(dir / "Data/Misc/ModelCheck");
        if (c.file != nullptr)
            apptestWrite(dir / "Data/Misc/ModelCheck",
                         std::string("#INFOFILE1.1 - Do not remove this line!\n") + c.file);
        EXPECT_EQ(ModelCheck_WeightSum(), c.sum);
        EXPECT_EQ(Vehicle.ModelCheckWeightSum, c.sum);
    }
    SimCore.AppDir = appDir;
    SimCore.DataDir = dataDir;
}

// The design characteristics of a car whose centre of mass lies over its front axle: no reduced
// mass divides by the axle distance 0. The car's pose and coordinates are left as they were.
TEST_F(StartCondTest, DesignCharacteristicsWithTheCentreOfMassOverAnAxle)
{
    ASSERT_EQ(create("Body.pos = 1.9 0 0.7\n"), 0);
    Vehicle.RigMode = 1; // no road in the test: flat ground
    const std::filesystem::path dir = vqtest::ScratchDir("over-axle") / "ModelCheck";
    char *mcDir = SimCore.ModelCheckDir;
    std::string d = dir.string();
    SimCore.ModelCheckDir = d.data();
    Params mc("VehicleChar_BeforePre.DoIt = 1\n");
    car.Fr1.t_0[2] = 0.02;
    car.pSuspMod[1]->q0 = 0.01;
    const unsigned phase = Car.SimPhase;
    ModelCheck_BeforePre_Begin();
    EXPECT_EQ(Car_ModelCheck_BeforePre(mc), 0);
    ModelCheck_End();
    SimCore.ModelCheckDir = mcDir;
    EXPECT_EQ(car.Fr1.t_0[2], 0.02);
    EXPECT_EQ(car.pSuspMod[1]->q0, 0.01);
    EXPECT_EQ(Car.SimPhase, phase);
    EXPECT_EQ(Vehicle.Ignition, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "ModelCheck"));
    const std::string text = apptestRead(dir / "ModelCheck.txt");
    EXPECT_NE(text.find("Red.Masses          :    F:      0.000 kg     R:    617.284 kg     C:      0.000 kg\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
}


// The check before the static conditions starts the design file anew: whatever stands in its place
// is removed first (a link itself, its target untouched; a FIFO; an empty directory), a directory
// that holds files is kept and named. Appending refuses a FIFO without waiting for a reader.
TEST_F(StartCondTest, TheDesignFileReplacesWhatStandsInItsPlace)
{
    namespace fs = std::filesystem;
    ASSERT_EQ(create(""), 0);
    Vehicle.RigMode = 1;
    const fs::path dir = vqtest::ScratchDir("design") / "ModelCheck", outside = dir.parent_path() / "outside";
    const fs::path design = dir / "ModelCheck.txt";
    char *mcDir = SimCore.ModelCheckDir;
    std::string d = dir.string();
    SimCore.ModelCheckDir = d.data();
    Params mc("VehicleChar_BeforePre.DoIt = 1\n");
    const struct {
        const char *name;
        std::function<void()> place;
        bool written;
    } cases[] = {
        {"a link to a file",
         [&] {
             std::ofstream(outside) << "outside\n";
             fs::create_symlink(outside, design);
         },
         true},
        {"a link to a directory",
         [&] {
             fs::create_directories(outside);
             std::ofstream(outside / "kept") << "kept\n";
             fs::create_directory_symlink(outside, design);
         },
         true},
        {"a FIFO", [&] { vqtest::MakeFifo(design); }, true},
        {"an empty directory", [&] { fs::create_directories(design); }, true},
        {"a directory with a file",
         [&] {
             fs::create_directories(design);
             std::ofstream(design / "kept") << "kept\n";
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.parent_path());
        fs::create_directories(dir);
        c.place();
        log.lines().clear();
        EXPECT_TRUE(vqtest::WriterFinishesWithin(design, [&] {
            ModelCheck_BeforePre_Begin();
            Car_ModelCheck_BeforePre(mc);
            ModelCheck_End();
        }));
        if (c.written) {
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(design))); // a FIFO left would block the read
            EXPECT_NE(apptestRead(design).find("Red.Masses"), std::string::npos);
            EXPECT_TRUE(log.problems().empty()) << testing::PrintToString(log.problems());
        } else {
            EXPECT_TRUE(log.has("Can't open file '" + design.string() + "' for writing: is a directory"))
                << testing::PrintToString(log.problems());
            EXPECT_EQ(apptestRead(design / "kept"), "kept\n");
        }
        if (fs::is_directory(fs::symlink_status(outside))) {
            EXPECT_EQ(apptestRead(outside / "kept"), "kept\n");
        } else if (fs::exists(outside)) {
            EXPECT_EQ(apptestRead(outside), "outside\n");
        }
    }

    fs::remove_all(design);
    vqtest::MakeFifo(design);
    log.lines().clear();
    EXPECT_TRUE(vqtest::WriterFinishesWithin(design, [] {
        ModelCheck_AfterPre_Begin();
        ModelCheck_End();
    }));
    EXPECT_TRUE(log.has("Can't open file '" + design.string() + "' for appending: is no regular file"))
        << testing::PrintToString(log.problems());
    EXPECT_TRUE(fs::is_fifo(design));
    SimCore.ModelCheckDir = mcDir;
}


// The checks that steer probe the rack first: a steering whose rack stands still for 50 rad at
// the wheel ends the sequence before them, and the model-check parameters are not kept.
TEST_F(StartCondTest, ModelCheckStopsWithoutRackMotion)
{
    Steering_Register_Dummy();
    const std::filesystem::path dir = vqtest::ScratchDir("rack") / "ModelCheck";
    char *mcDir = SimCore.ModelCheckDir;
    std::string d = dir.string();
    SimCore.ModelCheckDir = d.data();
    Params mc("VehicleChar_BeforePre.DoIt = 0\nSuspKnC.DoIt = 2\n");
    AppStartInfo.ModelCheckMode = 1; // a model-check run: the steering steps before the simulation
    struct Case {
        const char *steering;
        int rc;
    } cases[] = {{"Steering.Kind = Classic\n", 0}, {"Steering.Kind = Dummy\n", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.steering);
        std::filesystem::remove_all(dir);
        ASSERT_EQ(create(c.steering), 0);
        Vehicle.RigMode = 1;
        log.lines().clear();
        ModelCheck_BeforePre_Begin();
        EXPECT_EQ(Car_ModelCheck_BeforePre(mc), c.rc);
        ModelCheck_End();
        EXPECT_EQ(log.has("ModelCheck KnC: None steering rack motion"), c.rc < 0);
        EXPECT_EQ(std::filesystem::exists(dir / "ModelCheck"), c.rc == 0);
        EXPECT_EQ(Steering.L.q, 0);
    }
    AppStartInfo.ModelCheckMode = 0;
    SimCore.ModelCheckDir = mcDir;
}

} // namespace
