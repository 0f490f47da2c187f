// The steering on the car's suspension: the sign from the front kinematics of the default car, and
// the rack loads the wheel modules hand in, with a second front axle and rear steer coordinates.
#include "Steering.h"
#include "susp_test_util.h"

#include "DrivMan.h"
#include "VehicleControl.h"

namespace {

using namespace susptest;

class SteerOnCar : public SuspTest {
protected:
    void SetUp() override
    {
        SuspTest::SetUp();
        Steering_Register_GenAngle();
        Steering_Init();
        Steering_DeclQuants();
        DrivMan.Init = tDrivMan::tDrivManInit{};
        DrivMan.SteerBy = SteerBy_Angle;
        VehicleControl = tVehicleControl{};
        Car.SimPhase = SP_Sim;
    }
    void TearDown() override
    {
        Steering_Delete();
        SuspTest::TearDown();
    }
    // The default car with its suspension, a GenAngle steering of ratio 16 and the keys given.
    int newSteering(const char *rz, const char *keys)
    {
        tInfos *inf = defaultCar();
        InfoSetStr(inf, "SuspF.Kin.0.L.rz", rz);
        InfoSetStr(inf, "Steering.Kind", "GenAngle");
        InfoSetStr(inf, "Steering.Rack2StWhl", "16");
        for (const char *k = keys; *k != '\0';) {
            const char *eq = strchr(k, '='), *end = strchr(k, ';');
            InfoSetStr(inf, std::string(k, eq).c_str(), std::string(eq + 1, end).c_str());
            k = end + 1;
        }
        if (create(inf) < 0)
            return -2;
        return Steering_New(inf);
    }
};

struct SignCase {
    const char *label;
    const char *rz; // front kinematic steer angle: constant, per compression, per rack travel
    const char *keys;
    double sign;
};

class SteerOnCarSign : public SteerOnCar, public testing::WithParamInterface<SignCase> {};

TEST_P(SteerOnCarSign, FollowsTheFrontKinematics)
{
    ASSERT_EQ(newSteering(GetParam().rz, GetParam().keys), 0) << testing::PrintToString(problems());
    EXPECT_EQ(steering.CfgIF.PosSign, GetParam().sign);
    // The probe leaves the racks at the centre with the kinematics of that position.
    EXPECT_EQ(car.pSuspMod[0]->q2, 0);
    EXPECT_EQ(car.pSuspMod[1]->q2, 0);
    EXPECT_NEAR(car.pSuspMod[0]->Kin[SuspKin_rz], 0.003, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    DefaultCar, SteerOnCarSign,
    testing::Values(SignCase{"Positive", "0.003 0.035 5", "", 1}, SignCase{"Negative", "0.003 0.035 -5", "", -1},
                    SignCase{"NegativeOverridden", "0.003 0.035 -5", "Steering.Cfg.PosSign=1;", 1}),
    [](const testing::TestParamInfo<SignCase> &i) { return std::string(i.param.label); });

TEST_F(SteerOnCar, RackLoadsComeFromTheWheelModules)
{
    ASSERT_EQ(newSteering("0.003 0.035 5", ""), 0);
    car.pSuspMod[0]->GenFrc[2] = 300;
    car.pSuspMod[0]->GenInert[2] = 40;
    car.pSuspMod[1]->GenFrc[2] = -200;
    car.pSuspMod[1]->GenInert[2] = 41;
    car.pSuspMod[2]->GenFrc[2] = 7;
    car.pSuspMod[3]->GenInert[2] = 8;
    VehicleControl.Steering.Ang = 0.16;
    ASSERT_EQ(Steering_Calc(0.001), 0);
    EXPECT_EQ(Steering.L.Frc, 300);
    EXPECT_EQ(Steering.L.Inert, 40);
    EXPECT_EQ(Steering.R.Frc, -200);
    EXPECT_EQ(Steering.R.Inert, 41);
    EXPECT_EQ(Steering.RL.Frc, 7);
    EXPECT_EQ(Steering.RR.Inert, 8);
    EXPECT_NEAR(Steering.L.q, 0.01, 1e-12);
    EXPECT_NEAR(Steering.WhlTrqStatic, 100.0 / 16, 1e-12);
}

// On four axles the second front axle adds its loads times the axle ratio, once for forces and
// inertias alike; the rear sides are then not the steering's.
TEST_F(SteerOnCar, SecondFrontAxleAddsItsShare)
{
    resetCar(8);
    car.Steering_RatioAxleF2 = 0.8;
    tInfos *inf = InfoNew();
    owned.push_back(inf);
    InfoSetStr(inf, "Steering.Kind", "GenAngle");
    InfoSetStr(inf, "Steering.Rack2StWhl", "16");
    ASSERT_EQ(Steering_New(inf), 0);
    car.pSuspMod[0]->GenFrc[2] = 100;
    car.pSuspMod[6]->GenFrc[2] = 50;
    car.pSuspMod[6]->GenInert[2] = 10;
    car.pSuspMod[7]->GenFrc[2] = -25;
    car.pSuspMod[2]->GenFrc[2] = 9;
    Steering_Calc(0.001);
    EXPECT_DOUBLE_EQ(Steering.L.Frc, 140);
    EXPECT_DOUBLE_EQ(Steering.L.Inert, 8);
    EXPECT_DOUBLE_EQ(Steering.R.Frc, -20);
    EXPECT_EQ(Steering.RL.Frc, 0);
}

} // namespace
