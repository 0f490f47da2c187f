// The user maneuvers of traffic objects: speed changes and lane changes selected by the object's
// maneuver number, which they move on when done.
#include "LogCapture.h"
#include "TrafficPriv.h"
#include "UserTraffic.h"
#include "traffic_test_util.h"

namespace {

class UserTrafficTest : public testing::Test {
protected:
    vqtest::LogCapture log{"", true};
    int manNo[2] = {0, 0};
    double tRoad1 = 0;

    void SetUp() override
    {
        trftest::coreSetUp();
        ASSERT_EQ(Traffic_Init(), 0);
        Traffic.nObjs = 2;
        snprintf(traffic.Objs[0].Name, sizeof traffic.Objs[0].Name, "Car");
        snprintf(traffic.Objs[1].Name, sizeof traffic.Objs[1].Name, "Ref");
        tDDefPrefix *p = DDefaultCreate("Traffic.Car.");
        DDefInt(p, "ManNo", "", &manNo[0], DVA_None);
        DDefaultDelete(p);
        p = DDefaultCreate("Traffic.Ref.");
        DDefInt(p, "ManNo", "", &manNo[1], DVA_None);
        DDefDouble(p, "tRoad", "m", &tRoad1, DVA_None);
        DDefaultDelete(p);
    }
    void TearDown() override
    {
        UserTraffic_Delete();
        Traffic.nObjs = 0;
        Traffic_Cleanup();
    }
    int start(const std::string &keys)
    {
        tInfos *inf = trftest::keys("Traffic.N = 2\n" + keys);
        const int rv = UserTraffic_New(inf);
        InfoDelete(inf);
        return rv;
    }
    tTrafficObj &car() { return traffic.Objs[0]; }
    void steps(int n)
    {
        for (int i = 0; i < n; i++)
            UserTraffic_Calc();
    }
};

TEST_F(UserTrafficTest, ObjectWithoutUserManeuversIsNeverTouched)
{
    ASSERT_EQ(start(""), 0);
    car().LongVel = 5;
    car().tRoad = 1;
    manNo[0] = 1;
    steps(100);
    EXPECT_EQ(car().LongVel, 5);
    EXPECT_EQ(car().tRoad, 1);
    EXPECT_EQ(manNo[0], 1);
}

// Maneuvers no user key describes belong to the traffic module: their speeds and lateral offsets
// are not held back here (they used to be, which undid every built-in maneuver after the first),
// while a maneuver with only a user lane change holds the speed.
TEST_F(UserTrafficTest, ManeuversWithoutUserKeysAreLeftToTheTrafficModule)
{
    ASSERT_EQ(start("Traffic.0.Man.N = 3\nUserTraf.0.Man.2.LatDyn = laneChange 0 1 2 10 0 1 -\n"), 0);
    manNo[0] = 1;
    car().LongVel = 5;
    car().tRoad = 1;
    steps(1);
    car().LongVel = 6; // what the traffic module's maneuver made of them
    car().tRoad = 1.2;
    steps(1);
    EXPECT_EQ(car().LongVel, 6);
    EXPECT_EQ(car().tRoad, 1.2);
    manNo[0] = 2;
    steps(1);
    car().LongVel = 7;
    car().tRoad = 1.4;
    steps(1);
    EXPECT_EQ(car().LongVel, 6); // held by the user maneuver, whose inactive lane change
    EXPECT_EQ(car().tRoad, 1.4); // leaves the offset alone
}

// From 10 m/s at 2 m/s^2 to 20 m/s: 0.002 m/s per step, then the next maneuver.
TEST_F(UserTrafficTest, SpeedChangeThenTheNextManeuver)
{
    ASSERT_EQ(start("Traffic.0.Man.N = 3\nUserTraf.0.Man.1.LongDyn = speed 0 2 0 0 0 20 x 0 0\n"), 0);
    car().LongVel = 10;
    manNo[0] = 1;
    steps(1);
    EXPECT_NEAR(car().LongVel, 10.002, 1e-12);
    EXPECT_EQ(car().LongAcc, 2);
    int n = 1;
    for (; manNo[0] == 1 && n < 6000; n++)
        steps(1);
    EXPECT_GE(n, 5000);
    EXPECT_LE(n, 5002); // the last step may pass 20 by one increment before it is done
    EXPECT_EQ(car().LongVel, 20);
    EXPECT_EQ(manNo[0], 2);
}

// The acceleration from the speed difference over a time, cut to a whole number: 1.5 gives 1.
TEST_F(UserTrafficTest, AccelerationFromTimeIsTruncated)
{
    ASSERT_EQ(start("Traffic.0.Man.N = 2\nUserTraf.0.Man.1.LongDyn = speed 1 0 1 2 0 13 x 0 0\n"), 0);
    car().LongVel = 10;
    manNo[0] = 1;
    steps(1);
    EXPECT_EQ(car().LongAcc, 1);
}

// One lane (3.5 m) to the left over 100 m along a cosine; done at the end.
TEST_F(UserTrafficTest, LaneChangeAlongItsProfile)
{
    ASSERT_EQ(start("Traffic.0.Man.N = 3\nUserTraf.0.Man.1.LongDyn = speed 0 0 0 0 0 10 x 0 0\n"
                    "UserTraf.0.Man.1.LatDyn = laneChange 0 3 2 100 0 1 -\n"),
              0);
    car().LongVel = 10;
    manNo[0] = 1;
    steps(1);
    for (double s : {50.0, 100.0}) {
        car().sRoad = s;
        steps(1);
        EXPECT_NEAR(car().tRoad, s == 50 ? 1.75 : 3.5, 1e-9) << s;
    }
    EXPECT_EQ(manNo[0], 1); // the speed change holds: same speed, never done
}

TEST_F(UserTrafficTest, LaneChangeBesideAnotherObjectAndInactiveOnes)
{
    ASSERT_EQ(start("Traffic.0.Man.N = 3\nUserTraf.0.Man.1.LatDyn = laneChange 0.5 3 2 0 1 1 Ref\n"
                    "UserTraf.0.Man.2.LatDyn = laneChange 0 1 2 10 0 1 -\n"),
              0);
    tRoad1 = 2;
    car().tRoad = -1;
    manNo[0] = 1;
    steps(1); // a profile of no length: at its end at once
    EXPECT_NEAR(car().tRoad, 2 + 3.5 + 0.5, 1e-9);
    manNo[0] = 2;
    car().sRoad = 500;
    steps(10);
    EXPECT_NEAR(car().tRoad, 6, 1e-9); // activation other than 3: no sideways motion
    EXPECT_EQ(manNo[0], 2);
}

// A reference name longer than its field is cut; once the objects exist, a reference that names
// none of them (cut or not) is said, and that lane change runs beside a lateral offset of 0.
TEST_F(UserTrafficTest, ReferenceNamesAreCutAndUnknownOnesSaid)
{
    ASSERT_EQ(start("Traffic.0.Man.N = 4\nUserTraf.0.Man.1.LatDyn = laneChange 0 3 2 10 1 1 " + std::string(40, 'R') +
                    "\nUserTraf.0.Man.2.LatDyn = laneChange 0.5 3 2 0 1 1 Nobody\n"
                    "UserTraf.0.Man.3.LatDyn = laneChange 0 3 2 0 1 1 Ref\n"),
              0);
    EXPECT_TRUE(log.has("User traffic: word 'RRRRRRRRRRRRRRRRRRRR...' of key 'UserTraf.0.Man.1.LatDyn' longer than 31 "
                        "characters, cut to '" +
                            std::string(31, 'R') + "'",
                        LogKind_Warn));
    EXPECT_EQ(std::string(userTraffic.Objs[0].Man[1].Y_Text), std::string(31, 'R'));
    EXPECT_EQ(UserTraffic_CheckRefs(), 2);
    for (const char *m : {"1", "2"}) {
        const std::string name = m[0] == '1' ? std::string(31, 'R') : "Nobody";
        EXPECT_TRUE(log.has(std::string("User traffic: key 'UserTraf.0.Man.") + m + ".LatDyn': reference '" + name +
                                "' names no traffic object",
                            LogKind_Warn))
            << m;
    }
    EXPECT_FALSE(log.has("reference 'Ref' names no traffic object"));
    tRoad1 = 2;
    car().tRoad = -1;
    manNo[0] = 2;
    steps(1);
    EXPECT_NEAR(car().tRoad, 0 + 3.5 + 0.5, 1e-9);
}

// The speed change's text is stored and read by nothing: a longer one is cut with a warning and the
// maneuver runs.
TEST_F(UserTrafficTest, OverlongUnusedSpeedTextIsCut)
{
    ASSERT_EQ(
        start("Traffic.0.Man.N = 2\nUserTraf.0.Man.1.LongDyn = speed 0 2 0 0 0 20 " + std::string(40, 'S') + " 0 0\n"),
        0);
    EXPECT_TRUE(log.has("User traffic: word 'SSSSSSSSSSSSSSSSSSSS...' of key 'UserTraf.0.Man.1.LongDyn' longer than "
                        "31 characters, cut",
                        LogKind_Warn));
    EXPECT_EQ(std::string(userTraffic.Objs[0].Man[1].L_Text), std::string(31, 'S'));
    car().LongVel = 10;
    manNo[0] = 1;
    steps(1);
    EXPECT_NEAR(car().LongVel, 10.002, 1e-12);
}

} // namespace
