// Tests of the brake model check: the result file with response and build-up times of a
// PresDistrib brake, the brake record left as it was, a brake without pressure build-up, a check
// not asked for, and a brake that never releases.
#include "brake_test_util.h"

#include "CarRecord.h"
#include "ModelManager.h"
#include "VhclModel.h"
#include "VqTestScratch.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

using braketest::BrakeTest;

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "key = value" lines of an info file (blanks around the "=" ignored).
std::map<std::string, double> numbers(const std::string &text)
{
    std::map<std::string, double> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        key.erase(key.find_last_not_of(" \t") + 1);
        try {
            out[key] = std::stod(line.substr(eq + 1));
        } catch (...) {
        }
    }
    return out;
}

class ModelCheck : public BrakeTest {
protected:
    void SetUp() override
    {
        BrakeTest::SetUp();
        dir = vqtest::ScratchDir().string();
        SimCore.ModelCheckDir = dir.data();
        check = InfoNew();
        Vehicle.ModelCheckProgress = 0;
    }
    void TearDown() override
    {
        InfoDelete(check);
        SimCore.ModelCheckDir = nullptr;
        BrakeTest::TearDown();
    }
    // A brake kind of the test's own, registered under name and created as the car's brake.
    void ownKind(const char *name, tBrake_NewFunc newOp, tBrake_CalcFunc calcOp)
    {
        tModelDescr d{};
        d.Std.New = reinterpret_cast<tModelOp>(newOp);
        d.Std.Calc = reinterpret_cast<tModelOp>(calcOp);
        Model_Register(ModelClass_Brake, name, &d);
        set("Brake.Kind", name);
        ASSERT_EQ(Brake_New(inf), 0);
    }
    std::string dir;
    tInfos *check = nullptr;
};

TEST_F(ModelCheck, PresDistribGivesResponseAndBuildUpTimesOfItsParameters)
{
    presDistrib();
    ASSERT_EQ(Brake_New(inf), 0);
    InfoSetStr(check, "Brake.OutFName", "Car");
    EXPECT_EQ(Brake_ModelCheck_BeforePre(check), 0) << testing::PrintToString(capture->problems());
    EXPECT_EQ(Vehicle.ModelCheckProgress, 3);

    const std::string table = readFile(dir + "/Car_FullActivation.dat");
    ASSERT_FALSE(table.empty());
    EXPECT_NE(table.find("#Name\tTime\tBrake.Pedal\tBrake.Park\tBrake.Trq_WB_FL\tBrake.Trq_PB_FL"), std::string::npos);
    EXPECT_NE(table.find("Brake.Trq_PB_FR2\tBrake.trqGrad_FL"), std::string::npos);
    const std::string info = readFile(dir + "/Car_FullActivation.dat.info");
    EXPECT_NE(info.find("Brake.BuildUpTime.0  = "), std::string::npos);
    auto n = numbers(info);
    EXPECT_EQ(n["Brake.nAxle"], 2);
    EXPECT_GE(n["Brake.ActivationTime"], 0.2);
    // A 5 ms response time and the 80 ms build-up time of the data set.
    for (int w = 0; w < 4; w++) {
        SCOPED_TRACE(w);
        EXPECT_NEAR(n["Brake.ResponseTime." + std::to_string(w)], 0.005, 0.0015);
        EXPECT_NEAR(n["Brake.BuildUpTime." + std::to_string(w)], 0.08, 0.02);
    }
    EXPECT_EQ(n["Brake.ResponseTime.4"], 0);
    EXPECT_EQ(n["Brake.BuildUpTime.7"], 0);
    // Released 0.1 s after full activation.
    EXPECT_GT(n["Brake.ReleaseTime"], n["Brake.ActivationTime"] + 0.1);
    EXPECT_LT(n["Brake.ReleaseTime"], n["Brake.ActivationTime"] + 0.3);

    // The run that follows finds the brake as it was: configuration, no drive-source targets, at rest.
    EXPECT_EQ(Brake.CfgIF, &brake.CfgIF);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(Brake.Trq_DriveSrc_trg[i], -99999.0) << i;
    EXPECT_EQ(Brake.Pedal, 0);
    cycle();
    EXPECT_LT(Brake.Trq_WB[0], 1e-6);
    EXPECT_EQ(Vehicle.Trq_DriveSrc_trg[0], -99999.0);
}

TEST_F(ModelCheck, RampedPedalAndErgFormat)
{
    presDistrib();
    ASSERT_EQ(Brake_New(inf), 0);
    InfoSetStr(check, "Format", "erg");
    InfoSetStr(check, "Brake.IncreaseDt", "0.1");
    InfoSetStr(check, "Brake.Pedal", "0.5");
    SimCore.ModelCheck = check;
    EXPECT_EQ(Brake_ModelCheck_BeforePre(check), 0);
    SimCore.ModelCheck = nullptr;
    auto n = numbers(readFile(dir + "/Brake_FullActivation.erg.info"));
    // Half pedal in 0.05 s: the response comes from the first pedal increment, the 75 % point later.
    EXPECT_NEAR(n["Brake.ResponseTime.0"], 0.005, 0.0015);
    EXPECT_GE(n["Brake.BuildUpTime.0"], 0.095);
}

TEST_F(ModelCheck, HydESPWithFluidDataRunsAtItsReferenceTemperatureWithoutAmbient)
{
    hydESP();
    set("Brake.Control.Kind", "HydHIL");
    for (const auto &[k, v] : {std::pair{"Fluid.Ref.Temp", "293"},
                               {"Fluid.P1.nue", "1800"},
                               {"Fluid.P1.Temp", "233"},
                               {"Fluid.P2.nue", "1.5"},
                               {"Fluid.P2.Temp", "373"}})
        set(k, v);
    ASSERT_EQ(Brake_New(inf), 0);
    EXPECT_EQ(Brake_ModelCheck_BeforePre(check), 0);
    auto n = numbers(readFile(dir + "/Brake_FullActivation.dat.info"));
    EXPECT_EQ(n["Brake.nAxle"], 2);
    for (int w = 0; w < 4; w++) {
        EXPECT_GT(n["Brake.ResponseTime." + std::to_string(w)], 0) << w;
        EXPECT_GT(n["Brake.BuildUpTime." + std::to_string(w)], 0.01) << w;
        EXPECT_LT(n["Brake.BuildUpTime." + std::to_string(w)], 0.2) << w;
    }
}

TEST_F(ModelCheck, DummyBuildsNoPressureAndLeavesTheRecordAlone)
{
    set("Brake.Kind", "Dummy");
    ASSERT_EQ(Brake_New(inf), 0);
    EXPECT_EQ(Brake_ModelCheck_BeforePre(check), -1);
    EXPECT_TRUE(capture->infoText().find("\t No Brake Pressure BuildUp, Check model\n") != std::string::npos);
    EXPECT_EQ(Brake.CfgIF, &brake.CfgIF);
    EXPECT_EQ(Brake.Trq_DriveSrc_trg[3], -99999.0);
    EXPECT_EQ(Vehicle.ModelCheckProgress, 0);
}

TEST_F(ModelCheck, NotAskedForOrWithoutKind)
{
    InfoSetStr(check, "Brake.DoIt", "0");
    Brake.Pedal = 0.25;
    EXPECT_EQ(Brake_ModelCheck_BeforePre(check), 1);
    EXPECT_EQ(Brake.Pedal, 0.25);
    InfoSetStr(check, "Brake.DoIt", "1");
    EXPECT_EQ(Brake_ModelCheck_BeforePre(check), -1);
    EXPECT_TRUE(capture->infoText().find("\tNo Brake System Model\n") != std::string::npos);
}

// A brake that builds its torque within 0.1 s and holds it once applied, until it finds its record
// cleared; it notes the car's phase it runs in.
double latched = 0;
unsigned phaseSeen = 0;
void *latchNew(tInfos *, tBrake_CfgIF *, const char *)
{
    latched = 0;
    return &latched;
}
int latchCalc(void *, tBrakeIF *IF, double)
{
    phaseSeen = Car.SimPhase;
    if (IF->Trq_WB[0] == 0)
        latched = 0;
    latched = std::max(latched, std::min(100 * IF->Pedal, latched + 1));
    for (int w = 0; w < 4; w++)
        IF->Trq_WB[w] = latched;
    return 0;
}

TEST_F(ModelCheck, BrakeThatNeverReleasesIsGivenUp)
{
    ownKind("Latch", latchNew, latchCalc);
    Car.SimPhase = SP_PrepModel;
    EXPECT_EQ(Brake_ModelCheck_BeforePre(check), -1);
    EXPECT_LT(SimCore.Time, 11); // 10 s after the release
    EXPECT_EQ(Brake.CfgIF, &brake.CfgIF);
    EXPECT_EQ(phaseSeen, unsigned(SP_Sim)); // checked as in a run
    EXPECT_EQ(Car.SimPhase, unsigned(SP_PrepModel));
    Car.SimPhase = SP_Unknown;
}

// A brake whose torque follows the pedal at once and that logs an error, but goes on, when the pedal
// jumps, as it does when the timing run applies it.
double lastPedal = 0;
void *jumpNew(tInfos *, tBrake_CfgIF *, const char *)
{
    lastPedal = 0;
    return &lastPedal;
}
int jumpCalc(void *, tBrakeIF *IF, double)
{
    if (IF->Pedal - lastPedal > 0.5)
        LogErrF(EC_Sim, "Jump: pedal sensor out of range");
    lastPedal = IF->Pedal;
    for (int w = 0; w < 4; w++)
        IF->Trq_WB[w] = 100 * IF->Pedal;
    return 0;
}

TEST_F(ModelCheck, ErrorLoggedDuringTheTimingRunFailsTheCheck)
{
    ownKind("Jump", jumpNew, jumpCalc);
    // Counted as in a run: the quiet capture would keep the error from the log's count.
    capture.reset();
    capture = std::make_unique<vqtest::LogCapture>("ZafsDefXXX", false);
    EXPECT_EQ(Brake_ModelCheck_BeforePre(check), -1);
    EXPECT_TRUE(capture->has("Jump: pedal sensor out of range", LogKind_Err));
    EXPECT_EQ(Vehicle.ModelCheckProgress, 0); // no report
}

} // namespace
