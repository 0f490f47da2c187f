// The vehicle record: its wheel records reached by wheel number, the quantities it declares for
// cars, bigger vehicles and motorcycles, the wheel names, the start speeds derived from the
// maneuvers' start state and the start values of a reconfigured run.
#include "vhcl_test_util.h"

#include "DrivManRecord.h"
#include "Env.h"
#include "RoadEval.h"
#include "road/RoadRouteNet.h"
#include "VehicleControlRecord.h"

#include <cmath>
#include <numbers>

using vhcltest::VhclTest;

namespace {

class VehicleRecord : public VhclTest {};

// Init clears the record but carries SourceCfg over and copies it to Source, so the source must be
// configured before Init is called. Vehicle.v going from 5 to 0 shows the clearing.
TEST_F(VehicleRecord, InitKeepsTheConfiguredSourceAndReachesWheelsByNumber)
{
    Vehicle.SourceCfg = 2;
    Vehicle.v = 5;
    VehicleStruct_Init();
    EXPECT_EQ(Vehicle.Source, 2);
    EXPECT_EQ(Vehicle.SourceCfg, 2);
    EXPECT_EQ(Vehicle.v, 0);
    // Wheel numbers do not follow the storage order: number 2 is RL, but the third record in
    // memory is FL2. Code must go through Vehicle.Wheel[i] and not count on from &Vehicle.FL.
    const tVhclWheel *byNumber[8] = {&Vehicle.FL,  &Vehicle.FR,  &Vehicle.RL,  &Vehicle.RR,
                                     &Vehicle.RL2, &Vehicle.RR2, &Vehicle.FL2, &Vehicle.FR2};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(Vehicle.Wheel[i], byNumber[i]) << i;
    // storage order FL, FR, FL2, FR2, RL, RR, RL2, RR2
    EXPECT_EQ(&Vehicle.FL2 - &Vehicle.FL, 2);
    EXPECT_EQ(&Vehicle.RR2 - &Vehicle.FL, 7);
}

TEST_F(VehicleRecord, DeleteClearsWheelsAndDriveStateButKeepsTheConfiguration)
{
    Vehicle.Cfg.nWheels = 4;
    Vehicle.RR.rotv = 3;
    Vehicle.GearNo = 2;
    Vehicle.SuppTrq[1] = 4;
    Vehicle.Wind_v[0] = 7;
    Vehicle.v = 9;
    VehicleStruct_Delete();
    EXPECT_EQ(Vehicle.RR.rotv, 0);
    EXPECT_EQ(Vehicle.GearNo, 0);
    EXPECT_EQ(Vehicle.SuppTrq[1], 0);
    EXPECT_EQ(Vehicle.Wind_v[0], 0);
    // Unlike Init, Delete does not clear the whole record: the speed keeps its value, as does the
    // configuration.
    EXPECT_EQ(Vehicle.v, 9);
    EXPECT_EQ(Vehicle.Cfg.nWheels, 4);
}

// A vehicle class with its wheel count, the names that must be in the dictionary after the
// declaration, and those that must not.
struct DeclCase {
    int vhclClass, nWheels;
    std::vector<std::string> present, absent;
};

class VehicleQuants : public VhclTest, public testing::WithParamInterface<DeclCase> {};

TEST_P(VehicleQuants, DeclaredForTheConfiguredWheels)
{
    const DeclCase &c = GetParam();
    // Class and wheel count decide which names are declared, so both must be set before the call.
    SimCore.VhclClass = c.vhclClass;
    Vehicle.Cfg.nWheels = c.nWheels;
    VehicleStruct_DeclQuants();
    for (const std::string &n : c.present)
        EXPECT_NE(DDictGetEntry(n.c_str()), nullptr) << n;
    for (const std::string &n : c.absent)
        EXPECT_EQ(DDictGetEntry(n.c_str()), nullptr) << n;
}

// A car configured with 2 wheels still gets the quantities of RL and RR. Twin tire quantities
// exist for the rear wheels but not for FL or the motorcycle's wheels, and the second rear axle
// appears with six wheels. The motorcycle has F and R in place of the car's names, and no hitch.
INSTANTIATE_TEST_SUITE_P(
    Classes, VehicleQuants,
    testing::Values(DeclCase{VhclClass_Car,
                             2,
                             {"Vhcl.sRoad",       "Vhcl.tRoad",     "Vhcl.Fr1.x",   "Vhcl.Fr1B.ry",
                              "Vhcl.PoI.z",       "Vhcl.PoI.vx",    "Vhcl.PoI.az",  "Vhcl.PoI.GCS.Elev",
                              "Vhcl.PoI.vy_1",    "Vhcl.PoI.ax_1",  "Vhcl.v",       "Vhcl.Hitch.x",
                              "Vhcl.YawAcc",      "Vhcl.Steer.Trq", "Vhcl.Wind.vz", "Vhcl.OperationError",
                              "Vhcl.GearNo",      "Vhcl.FL.tx",     "Vhcl.RR.rz",   "Vhcl.RL.FxTwin",
                              "Vhcl.FR.Trq_Drive"},
                             {"Vhcl.FL.FxTwin", "Vhcl.RL2.rot", "Vhcl.Hitch.v"}},
                    DeclCase{VhclClass_Truck, 6, {"Vhcl.RL2.rot", "Vhcl.RR2.FzTwin"}, {"Vhcl.FL2.rot"}},
                    DeclCase{VhclClass_MCycle,
                             2,
                             {"Vhcl.F.rotv", "Vhcl.R.Fz"},
                             {"Vhcl.FL.rotv", "Vhcl.Hitch.x", "Vhcl.F.FxTwin", "Vhcl.R.FxTwin"}}));

TEST_F(VehicleRecord, MotorcycleWheelsAreTheRecordsOfWheelsZeroAndTwo)
{
    SimCore.VhclClass = VhclClass_MCycle;
    VehicleStruct_DeclQuants();
    // The rear wheel of a motorcycle lives in the record of wheel 2, not of wheel 1. The name
    // lookup tested below counts differently and has "R" at index 1.
    EXPECT_EQ(DDictGetEntry("Vhcl.F.rotv")->Var, &Vehicle.FL.rotv);
    EXPECT_EQ(DDictGetEntry("Vhcl.R.rotv")->Var, &Vehicle.RL.rotv);
    // doubles and doubles stored in single precision, as listed
    auto single = [](const char *n) { return (DDictGetEntry(n)->Flags & DDICT_FLAG_DOUBLE4) != 0; };
    EXPECT_FALSE(single("Vhcl.sRoad"));
    EXPECT_FALSE(single("Vhcl.R.rot"));
    EXPECT_FALSE(single("Vhcl.PoI.GCS.Lat"));
    EXPECT_TRUE(single("Vhcl.v"));
    EXPECT_TRUE(single("Vhcl.R.rotv"));
}

// An index outside the class's wheels gives an empty string rather than null, so the result can be
// printed unchecked. The same index means different wheels by class: 4 is RL2 on a truck but ML on
// a trailer.
TEST(VehicleNames, WheelNamesByClassAndTireNumber)
{
    struct Case {
        int vhclClass, index;
        const char *name;
    } cases[] = {{VhclClass_Car, 0, "FL"},     {VhclClass_Car, 7, "FR2"},     {VhclClass_Car, 8, ""},
                 {VhclClass_Car, -1, ""},      {VhclClass_MCycle, 1, "R"},    {VhclClass_MCycle, 2, ""},
                 {VhclClass_Trailer, 5, "MR"}, {VhclClass_Trailer2, 4, "ML"}, {VhclClass_Trailer, 6, ""},
                 {VhclClass_Truck, 4, "RL2"}};
    for (const Case &c : cases)
        EXPECT_STREQ(Vehicle_TireNo_StrC(c.vhclClass, c.index), c.name) << c.vhclClass << " " << c.index;
    SimCore.VhclClass = VhclClass_Car;
    // In a two-digit number the last digit is the wheel index: 14 gives ML, the trailer's name for
    // index 4, and 23 gives RR. Numbers below 10 are looked up with the class in
    // SimCore.VhclClass, where index 6 of a car is FL2.
    EXPECT_STREQ(Tire_TireNo_Str(23), "RR");
    EXPECT_STREQ(Tire_TireNo_Str(14), "ML");
    EXPECT_STREQ(Tire_TireNo_Str(9), "");
    EXPECT_STREQ(Tire_TireNo_Str(6), "FL2");
    EXPECT_STREQ(Trailer_TireNo_Str(2), "RL");
    EXPECT_STREQ(VehicleModel_Str(1), "CarFlex");
    EXPECT_STREQ(VehicleModel_Str(0), "Generic");
    // This test has no fixture that would restore the global class.
    SimCore.VhclClass = 0;
}

TEST_F(VehicleRecord, StartSpeedsFromTheManeuversStartState)
{
    // In rad/s: 800 rpm * 0.104719755.
    const double idle = 83.775804; // the default configuration's
    struct Case {
        // In m/s: divided by the wheel radius of 0.31 m it gives the wheel speed in rad/s. The 0.5
        // in the table is 1.8 km/h and so lies under the 2 km/h limit.
        double v;
        int gear;
        double preset; // start speed preset for wheel 1, rad/s
        double clutch; // start clutch pedal
        int gearBox;   // 1 manual, 0 none
        // The chain runs from wheel to engine. At 20 m/s the wheels turn at 64.5 rad/s, the final
        // drive of 4 makes it 258.1, and second gear with 1.9 gives 490.3 at the engine. In
        // reverse the negative speed meets the negative ratio -4, so the engine speed comes out
        // positive.
        double wheel0, wheel1, dl, engine;
    } cases[] = {
        {20, 2, 0, 0, 1, 20 / 0.31, 20 / 0.31, 20 / 0.31 * 4, 20 / 0.31 * 4 * 1.9},
        {20, 2, 5, 0, 1, 20 / 0.31, 5, 20 / 0.31 * 4, 20 / 0.31 * 4 * 1.9}, // preset kept, not averaged
        {-10, -1, 0, 0, 1, -10 / 0.31, -10 / 0.31, -10 / 0.31 * 4, 10 / 0.31 * 4 * 4},
        {0.5, 1, 0, 0, 1, 0.5 / 0.31, 0.5 / 0.31, 7, 0}, // below 2 km/h: the driveline keeps its value
        // in neutral or declutched a manual gearbox's engine idles; without a gearbox it turns
        // with the final drive
        {2.2, 0, 0, 1, 1, 2.2 / 0.31, 2.2 / 0.31, 2.2 / 0.31 * 4, idle},
        {2.2, 1, 0, 1, 1, 2.2 / 0.31, 2.2 / 0.31, 2.2 / 0.31 * 4, idle},
        {20, 0, 0, 0, 1, 20 / 0.31, 20 / 0.31, 20 / 0.31 * 4, idle},
        {20, 0, 0, 0, 0, 20 / 0.31, 20 / 0.31, 20 / 0.31 * 4, 20 / 0.31 * 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " km/h, gear " << c.gear << ", clutch " << c.clutch);
        // The update writes its results into the same fields it reads presets from. Without this
        // reset the wheel speeds of one case would count as presets in the next.
        Vehicle_InitVhclCfg(VhclClass_Car);
        Vehicle.Cfg.GBKind = c.gearBox;
        // A start speed of 0 means no preset, so wheel 1 then gets its speed from the velocity.
        Vehicle.Cfg.Wheel_rotv0[1] = c.preset;
        // A marker that differs from every computed driveline speed; it survives in the one case
        // where the vehicle is too slow for the driveline to be set.
        Vehicle.Cfg.rotv0_DL = 7;
        DrivMan.Init.Velocity = c.v;
        DrivMan.Init.GearNo = c.gear;
        DrivMan.Init.Clutch = c.clutch;
        VehicleStruct_Cfg_Update();
        EXPECT_NEAR(Vehicle.Cfg.Wheel_rotv0[0], c.wheel0, 1e-9);
        EXPECT_NEAR(Vehicle.Cfg.Wheel_rotv0[1], c.wheel1, 1e-9);
        EXPECT_NEAR(Vehicle.Cfg.rotv0_DL, c.dl, 1e-9);
        EXPECT_NEAR(Vehicle.Cfg.rotv0_Engine, c.engine, 1e-9);
    }
    // No wheels: nothing to average, and no division by their count.
    Vehicle_InitVhclCfg(VhclClass_Car);
    Vehicle.Cfg.nWheels = 0;
    // A ratio of 0 is replaced by 1 in the update, even when there is no wheel whose speed it
    // could be applied to.
    Vehicle.Cfg.iDiff = 0;
    DrivMan.Init.Velocity = 20;
    DrivMan.Init.GearNo = 2;
    DrivMan.Init.Clutch = 0;
    VehicleStruct_Cfg_Update();
    EXPECT_EQ(Vehicle.Cfg.iDiff, 1);
    EXPECT_EQ(Vehicle.Cfg.rotv0_DL, 0);
    EXPECT_EQ(Vehicle.Cfg.rotv0_Engine, 0);
    // DrivMan is global, so its start state goes back to the defaults for the tests that follow.
    DrivMan.Init = tDrivMan::tDrivManInit{};
}

// The driving state (speed, gear, steering, clutch) goes to DrivMan.Init, while pose, engine speed
// and distance go to Vehicle.Cfg. The test gives each quantity its own value, so a mix-up would
// show.
TEST_F(VehicleRecord, ReconfigurationHandsTheCurrentStateToTheNextStart)
{
    Vehicle.v = 12;
    Vehicle.GearNo = 3;
    Vehicle.Steer.Ang = 0.2;
    VehicleControl.Clutch = 0.4;
    Vehicle.Yaw = std::numbers::pi / 2;
    Vehicle.Pitch = 0.1;
    Vehicle.Roll = 0.05;
    Vehicle.Engine_rotv = 300;
    Vehicle.Distance = 42;
    Vehicle.Fr1.t_0[0] = 10;
    Vehicle.Fr1.t_0[1] = 20;
    SimCore.ReconfigArg[0] = 1; // 1 m ahead: along y for a vehicle heading +y
    SimCore.ReconfigArg[1] = 0;
    // -1 means no route: sRoad is then 0 and the start direction is the vehicle's own x axis.
    Env.RouteId = -1;
    ASSERT_EQ(Vehicle_Reconfig(), 0);
    EXPECT_EQ(DrivMan.Init.Velocity, 12);
    EXPECT_EQ(DrivMan.Init.GearNo, 3);
    EXPECT_EQ(DrivMan.Init.SteerAng, 0.2);
    EXPECT_EQ(DrivMan.Init.Clutch, 0.4);
    EXPECT_EQ(Vehicle.Cfg.StartYaw, Vehicle.Yaw);
    EXPECT_EQ(Vehicle.Cfg.StartRoll, 0.05);
    EXPECT_EQ(Vehicle.Cfg.rotv0_Engine, 300);
    EXPECT_EQ(Vehicle.Cfg.StartDistance, 42);
    EXPECT_NEAR(Vehicle.Cfg.StartPos[0], 10, 1e-12);
    // The offset is turned by the vehicle's attitude. One metre ahead at yaw 90 degrees and pitch
    // 0.1 becomes (0, 0.995, -0.0998), so the start point is (10, 20.995, -0.0998). The roll of
    // 0.05 has no influence, as the offset lies on the roll axis.
    EXPECT_NEAR(Vehicle.Cfg.StartPos[1], 20 + std::cos(0.1), 1e-12);
    EXPECT_NEAR(Vehicle.Cfg.StartPos[2], -std::sin(0.1), 1e-12);
    EXPECT_EQ(DrivMan.Init.sRoad, 0);
    EXPECT_NEAR(DrivMan.Init.Ori[0], 0, 1e-12);
    EXPECT_NEAR(DrivMan.Init.Ori[1], std::cos(0.1), 1e-12);
    EXPECT_NEAR(DrivMan.Init.Ori[2], -std::sin(0.1), 1e-12);
    DrivMan.Init = tDrivMan::tDrivManInit{};
    VehicleControl = tVehicleControl{};
    SimCore.ReconfigArg[0] = 0;
}

// On a straight road along x with a route over it: the start point, direction and route
// coordinate come from the route; a route that is not there fails the start.
TEST_F(VehicleRecord, ReconfigurationFindsTheStartOnTheRoute)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    const int link = addLink(road, 0, 0, 0, 0);
    tRoadSegment seg = straightSeg(100);
    RoadAddSegment(road, link, &seg, -1);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    const int routeObj = buildRoute(road, {{link, 0}});
    Env.Road = road;
    // buildRoute returns an object id, but Env.RouteId takes a route id, hence the conversion.
    Env.RouteId = RoadRouteObjIdGetRouteId(road, routeObj);
    Vehicle.Fr1.t_0[0] = 30;
    Vehicle.Fr1.t_0[1] = 1;
    // 2 m ahead of x = 30 on a road that starts at the origin along x gives position 32 and route
    // coordinate 32. The 1 m to the side does not change the coordinate.
    SimCore.ReconfigArg[0] = 2;
    ASSERT_EQ(Vehicle_Reconfig(), 0);
    EXPECT_NEAR(DrivMan.Init.sRoad, 32, 1e-6);
    EXPECT_NEAR(DrivMan.Init.Pos[0], 32, 1e-6);
    EXPECT_NEAR(DrivMan.Init.Ori[0], 1, 1e-9);
    EXPECT_NEAR(DrivMan.Init.Ori[1], 0, 1e-9);

    // Now an id that belongs to no route, which makes the reconfiguration return -1 and log the
    // reason.
    Env.RouteId += 7;
    EXPECT_EQ(Vehicle_Reconfig(), -1);
    EXPECT_TRUE(log.has("Vehicle reconfiguration: failed to select route", LogKind_Err));
    // without a route the point found on the road
    Env.RouteId = -1;
    // A new place, so that the expected 52 cannot be left over from the 32 of the first call.
    Vehicle.Fr1.t_0[0] = 50;
    ASSERT_EQ(Vehicle_Reconfig(), 0);
    EXPECT_NEAR(DrivMan.Init.Pos[0], 52, 1e-6);
    EXPECT_EQ(DrivMan.Init.sRoad, 0);
    // The road is held by the local hold, so Env must not keep the pointer beyond this test.
    Env.Road = nullptr;
    DrivMan.Init = tDrivMan::tDrivManInit{};
    SimCore.ReconfigArg[0] = 0;
}

} // namespace
