// The controlled traffic lights: phases with their times, manual lights, outside writes, start
// conditions, the next light on a route and the quantities of lights that come and go.
#include "LogCapture.h"
#include "Traffic.h"
#include "traffic_test_util.h"

#include <cmath>

namespace {

using trftest::DefRoad;

// Light A at 100 m: green 2 s, yellow 1 s, red 3 s, red-yellow 1 s, no state 0. Light B at 200 m
// has one phase only. Light C at 250 m has code 0. A second head "A" at 150 m on the left faces
// the other way.
std::vector<std::string> roadLines(const std::string &startCondA = "\"\"", int initA = 1)
{
    const std::string a = " 3 0 0 1 " + std::to_string(initA) + " 3 1 2 1 0 " + startCondA;
    return {"FileIdent KVTRoad 4.5",
            "Straight 300",
            "Marker TrfLight 100 0 1 3 r p A" + a,
            "Marker TrfLight 150 0 1 3 l p A 3 1 0 1 1 3 1 2 1 0 \"\"",
            "Marker TrfLight 200 0 1 3 r p B 3 0 0 1 3 5 0 0 0 0 \"\"",
            "Marker TrfLight 250 0 1 3 r p C 3 0 0 0 1 3 1 2 1 0 \"\""};
}

class Lights : public testing::Test {
protected:
    vqtest::LogCapture log{"", true};

    void SetUp() override
    {
        trftest::coreSetUp();
        ASSERT_EQ(TrfLight_Init(), 0);
    }
    void TearDown() override
    {
        TrfLight_Cleanup();
        Env.Road = nullptr;
    }
    int start(DefRoad &road)
    {
        EXPECT_TRUE(road.ok());
        Env.Road = road.road();
        SimCore.Time = 0;
        return TrfLight_New();
    }
    // Steps the lights to the time t in steps of 1 ms.
    void runTo(double t)
    {
        while (SimCore.Time < t - 1e-9) {
            SimCore.Time += 0.001;
            TrfLight_Calc(0.001);
        }
    }
    tTrfLightObj &light(const char *name) { return TrfLight.Objs[TrfLight_Object_Lookup(name)]; }
};

TEST_F(Lights, OneLightPerNameWithThePositionOfItsFirstHead)
{
    DefRoad road(roadLines());
    ASSERT_EQ(start(road), 0);
    ASSERT_EQ(TrfLight.nLights, 3);
    EXPECT_EQ(TrfLight_Object_Lookup("A"), 0);
    EXPECT_EQ(TrfLight_Object_Lookup("C"), 2);
    EXPECT_EQ(TrfLight_Object_Lookup("Z"), -1);
    EXPECT_NEAR(light("A").x, 100, 0.1); // the head, beside its post
    EXPECT_EQ(light("A").Mode, 0u);
    EXPECT_EQ(light("B").Mode, 1u); // one phase time: manual only
    EXPECT_TRUE(log.has("Traffic Light 'B' works only in manual mode."));
    EXPECT_FALSE(log.has("Traffic Light 'A' works only"));
    for (const char *q : {"TrfLight.A.State", "TrfLight.A.Mode", "TrfLight.A.tRemain", "TrfLight.C.State"})
        EXPECT_NE(DDictGetEntry(q), nullptr) << q;
}

// The phases with positive times in turn, each for its time; tRemain counts down.
TEST_F(Lights, AutomaticLightCyclesThroughItsPhases)
{
    DefRoad road(roadLines());
    ASSERT_EQ(start(road), 0);
    const struct {
        double t;
        unsigned state;
        double tRemain;
    } want[] = {{0.5, 1, 1.5}, {1.999, 1, 0.001}, {2.5, 2, 0.5}, {3.5, 3, 2.5},
                {6.5, 4, 0.5}, {7.5, 1, 1.5},     {9.5, 2, 0.5}};
    for (const auto &w : want) {
        runTo(w.t);
        EXPECT_EQ(light("A").State, w.state) << w.t;
        EXPECT_NEAR(light("A").tRemain, w.tRemain, 5e-3) << w.t;
    }
}

// State written from outside gets its whole phase; states beyond 0..4 and modes beyond 0..1 are
// not taken; a manual light stays where it is put, and resumes its timing when automatic again.
TEST_F(Lights, OutsideWritesOfStateAndMode)
{
    DefRoad road(roadLines());
    ASSERT_EQ(start(road), 0);
    tTrfLightObj &a = light("A");
    runTo(1.0);
    a.State = 3;
    runTo(1.5);
    EXPECT_EQ(a.State, 3u);
    EXPECT_NEAR(a.tRemain, 2.5, 5e-3);
    a.State = 9;
    runTo(1.6);
    EXPECT_EQ(a.State, 3u);
    EXPECT_NEAR(a.tRemain, 2.4, 5e-3);
    a.Mode = 7;
    runTo(1.7);
    EXPECT_EQ(a.Mode, 0u);
    a.Mode = 1;
    a.State = 0;
    runTo(10);
    EXPECT_EQ(a.State, 0u);
    a.State = 2;
    a.Mode = 0;
    runTo(10.5);
    EXPECT_EQ(a.State, 2u);
    EXPECT_NEAR(a.tRemain, 0.5, 5e-3);
    // The manual-only light ignores a mode of 0.
    light("B").Mode = 0;
    light("B").State = 4;
    runTo(11);
    EXPECT_EQ(light("B").Mode, 1u);
    EXPECT_EQ(light("B").State, 4u);
}

TEST_F(Lights, StartConditionHoldsTheStateUntilItTurnsTrue)
{
    double go = 0;
    tDDefPrefix *p = DDefaultCreate("Test.");
    DDefDouble(p, "Go", "", &go, DVA_None);
    DDefaultDelete(p);
    DefRoad road(roadLines("Test.Go>0", 2));
    ASSERT_EQ(start(road), 0);
    runTo(5);
    EXPECT_EQ(light("A").State, 2u);
    go = 1;
    runTo(5.001);
    EXPECT_EQ(light("A").State, 3u); // the next state at once, with its full time
    EXPECT_NEAR(light("A").tRemain, 3, 5e-3);
    runTo(8.1);
    EXPECT_EQ(light("A").State, 4u);
}

TEST_F(Lights, NextLightAlongAndAgainstTheRoute)
{
    DefRoad road(roadLines());
    ASSERT_EQ(start(road), 0);
    const int route = RoadRouteGetIdByName(road.road(), "Route");
    ASSERT_GE(route, 0);
    double d = 0;
    EXPECT_EQ(TrfLight_GetDist2NextTL(route, &d, 50), 0);
    EXPECT_NEAR(d, 48, 0.1); // the stop point 2 m before the light (its head beside the post)
    EXPECT_EQ(TrfLight_GetDist2NextTL(route, &d, 120), 1);
    EXPECT_NEAR(d, 78, 0.1);
    // C has code 0: controlled, but no stop; the open route ends after B.
    EXPECT_EQ(TrfLight_GetDist2NextTL(route, &d, 210), -1);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(TrfLight_GetDist2Next(route, 1, &d, 250), 0);
    EXPECT_NEAR(d, 250 - 152, 0.1);
    EXPECT_EQ(TrfLight_GetDist2Next(route, 1, &d, 100), -1);
    EXPECT_EQ(TrfLight_GetDist2NextTL(7, &d, 0), -1);
    EXPECT_EQ(d, -1);
}

TEST_F(Lights, ClosedRouteWrapsToItsFirstLight)
{
    DefRoad road({"FileIdent KVTRoad 4.5", "Straight 100", "TurnLeft 20 180", "Straight 100", "TurnLeft 20 180",
                  "Marker TrfLight 50 0 1 3 r p A 3 0 0 1 1 3 1 2 1 0 \"\""});
    ASSERT_EQ(start(road), 0);
    const int route = RoadRouteGetIdByName(road.road(), "Route");
    ASSERT_EQ(trfLight.Routes[route].Closed, 1);
    const double L = trfLight.Routes[route].Length;
    double d = 0;
    EXPECT_EQ(TrfLight_GetDist2NextTL(route, &d, L - 20), 0);
    EXPECT_NEAR(d, 20 + 48, 0.1);
}

TEST_F(Lights, NoRoadOrNoLightsGivesNoLights)
{
    ASSERT_EQ(TrfLight_New(), 0);
    EXPECT_EQ(TrfLight.nLights, 0);
    DefRoad road({"FileIdent KVTRoad 4.5", "Straight 100"});
    ASSERT_EQ(start(road), 0);
    EXPECT_EQ(TrfLight.nLights, 0);
}

// A state outside the phases would pick a phase time beyond the table.
TEST_F(Lights, InitialStateOutsideThePhasesIsRefused)
{
    DefRoad road(roadLines("\"\"", 7));
    EXPECT_EQ(start(road), -1);
    EXPECT_TRUE(log.has("Traffic Light 'A': initial state 7 outside 0..4", LogKind_Err));
    EXPECT_EQ(TrfLight.nLights, 0);
}

TEST_F(Lights, MoreLightsThanRoomGrowTheArraysAndDeletedLightsKeepValidQuantities)
{
    std::vector<std::string> lines = {"FileIdent KVTRoad 4.5", "Straight 1000"};
    for (int i = 0; i < 25; i++)
        lines.push_back("Marker TrfLight " + std::to_string(20 + 30 * i) + " 0 1 3 r p L" + std::to_string(i) +
                        " 3 0 0 1 1 3 1 2 1 0 \"\"");
    DefRoad road(lines);
    ASSERT_EQ(start(road), 0);
    ASSERT_EQ(TrfLight.nLights, 25);
    EXPECT_GE(trfLight.LightCap, 25);
    double d = 0;
    EXPECT_EQ(TrfLight_GetDist2NextTL(RoadRouteGetIdByName(road.road(), "Route"), &d, 700), 23);
    tDDictEntry *e = DDictGetEntry("TrfLight.L24.State");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Var, &TrfLight.Objs[24].State);
    TrfLight_Delete();
    EXPECT_NE(e->Var, &TrfLight.Objs[24].State); // the dummy's, not a freed light's
    EXPECT_EQ(TrfLight.nLights, 0);
}

// A route may pass more heads than its lists had room for: they grow.
TEST_F(Lights, RouteListsGrowWithTheHeadsOfTheirRoute)
{
    for (int r = 0; r < trfLight.RouteCap; r++)
        trfLight.Routes[r].ListCap = 1;
    DefRoad road(roadLines());
    ASSERT_EQ(start(road), 0);
    const int route = RoadRouteGetIdByName(road.road(), "Route");
    EXPECT_EQ(trfLight.Routes[route].nFwd, 2); // A and B; C has code 0, the second A faces back
    EXPECT_EQ(trfLight.Routes[route].nBwd, 1);
    EXPECT_GE(trfLight.Routes[route].ListCap, 4);
    double d = 0;
    EXPECT_EQ(TrfLight_GetDist2NextTL(route, &d, 120), 1);
}

} // namespace
