// The environment of a test run: start date and time with their ranges, ambient values, wind from
// the test run, the road (built in memory through the environment's road hook, or held by the test
// run itself) with the route or link start and the start position, wind markers, the geographic
// reference in the animation message, object ids, observers and the model kind "Generic".
#include "simcore_test_util.h"

#include "../road/RoadRouteNet.h"
#include "DataDict.h"
#include "Env.h"
#include "ModelManager.h"
#include "Trailer.h"
#include "Traffic.h"
#include "VQThread.h"
#include "Vehicle.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using coretest::CoreTest;

// The network the road hook builds for the next start.
enum class Net { Circuit, Short };
// The road hook is a plain function pointer and can't carry data, so tests choose the network
// through these variables. They have to be set before start(), which makes Env_New call the hook;
// SetUp puts the defaults back.
Net nextNet = Net::Circuit;
bool withGeoReference = false;
int circuitLinks[4];

// Stands in for the road reader and returns 0 or the error of the road. In both networks links,
// markers and reference point are added first, then RoadBuilderFinish is called, and the route is
// made on the finished network.
int buildRoad(tRoad *road, tInfos *)
{
    if (nextNet == Net::Short) {
        int link = addLink(road, 0, 0, 0, 0);
        // A single straight of 2.5 m, too short to start on. The test of the route start relies on
        // this length in the message it expects.
        tRoadSegment seg = straightSeg(2.5);
        RoadAddSegment(road, link, &seg, -1);
        RoadBuilderFinish(road);
        RoadRouteObjSetName(road, buildRoute(road, {{link, 0}}), "Stub");
        return 0;
    }
    Circuit c = buildCircuit(road);
    for (int i = 0; i < 4; i++)
        circuitLinks[i] = c.links[i];
    // A wind marker of 5 m/s towards +y on the second half of the first link.
    tRoadMarkerEnvWind w{};
    w.s0 = 100;
    w.s1 = 190;
    w.speed = 5;
    w.angle = 90;
    RoadAddMarker(road, c.links[0], ROAD_OBJ_MARKER_ENVWIND, &w);
    if (withGeoReference) {
        // Latitude comes before longitude here, while GCSPos_RefPoint and the animation message
        // give the longitude first.
        const double xyz[3] = {0, 0, 0}, lle[3] = {48.0, 9.0, 300.0};
        RoadSetGCS(road, 0, xyz, lle);
    }
    if (RoadBuilderFinish(road) != 0)
        return roadErrMsg(road, -1, "circuit not built");
    // The four links in driving order close into a loop. It is the only route of this network and
    // so gets id 0, which tests also use in place of the name.
    int route = buildRoute(road, {{c.links[0], 0}, {c.links[1], 0}, {c.links[2], 0}, {c.links[3], 0}});
    RoadRouteObjSetName(road, route, "Loop");
    return 0;
}

class EnvTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        Model_Init(); // a fresh FMU layer, which Env_Init registers the class adapter in
        Env_Init();
        // The reader in place after Env_Init is kept. start() puts it back when hook is false, so
        // that the road comes from the keys of the test run instead of from buildRoad.
        savedReader = Env_RoadReader;
        Env_RoadReader = buildRoad;
        nextNet = Net::Circuit;
        withGeoReference = false;
        Vehicle = tVehicle{};
        Vehicle_nTrailer = 0;
    }
    void TearDown() override
    {
        // The environment is cleaned up before the model layer, the reverse of the order in SetUp.
        Env_Cleanup();
        Model_Cleanup();
        Env_RoadReader = savedReader;
        CoreTest::TearDown();
    }
    // Env_New on a test run of the given keys.
    int start(const std::string &keys, bool hook = true)
    {
        // Ends the previous run while its test run still exists, and only then is that freed and
        // replaced. Observers are told of this end before they hear of the new start.
        Env_Delete();
        InfoDelete(SimCore.TestRun);
        SimCore.TestRun = InfoNew();
        // The keys follow the file head as text, so each one needs its own line end. A key that
        // isn't given leaves the environment at its default.
        infotest::readText(SimCore.TestRun, infotest::kHead11 + "FileIdent = Velmotra-TestRun 6\n" + keys);
        Env_RoadReader = hook ? buildRoad : savedReader;
        // Returns the result of Env_New: the tests expect 0 for success, -1 for a refused key and
        // -3 when road, route or link can't be used.
        return Env_New();
    }
    bool logged(const std::string &text) { return capture->has(text); }
    int (*savedReader)(tRoad *, tInfos *) = nullptr;
};

TEST_F(EnvTest, StartDateAndTimeOfDay)
{
    struct Case {
        int year, month, day, yearDay;
    };
    // March 1 is day 31 + 29 + 1 = 61 in a leap year and day 60 otherwise. 2000 is a leap year
    // because 400 divides it; 1900 is not, as only 100 does.
    for (const Case &c : {Case{2016, 3, 1, 61}, Case{2015, 3, 1, 60}, Case{2000, 3, 1, 61}, Case{1900, 3, 1, 60},
                          Case{2014, 12, 31, 365}}) {
        std::string keys = "Env.StartTime.Year = " + std::to_string(c.year) +
                           "\nEnv.StartTime.Month = " + std::to_string(c.month) +
                           "\nEnv.StartTime.Day = " + std::to_string(c.day) + "\n";
        ASSERT_EQ(start(keys, false), 0) << c.year;
        EXPECT_EQ(Env.StartYearDay, c.yearDay) << c.year;
    }
    ASSERT_EQ(start("Env.StartTime.Hour = 23\nEnv.StartTime.Min = 30\nEnv.StartTime.Sec = 12.9\n", false), 0);
    // The fraction of the seconds is cut off, not rounded: 12.9 counts as 12, which gives 84612 s.
    EXPECT_EQ(Env.StartTimeOfDay, 23 * 3600 + 30 * 60 + 12);
    EXPECT_EQ(Env.StartYearDay, 1); // the defaults: 2014-01-01
    SimCore.State = SCState_Simulate;
    // The start at 84612 s plus 5388 s makes 90000 s. One day of 86400 s is taken off and 3600 s
    // remain, so Env.Time, kept in hours, is 1.0 and the day moves on by one.
    SimCore.Time = 1800 - 12 + 3600; // 90 min on: one hour into the next day
    ASSERT_EQ(Env_Calc(0.001), 0);
    EXPECT_NEAR(Env.Time, 1.0, 1e-9);
    EXPECT_EQ(Env.YearDay, 2);
    // Ambient values in the units the record keeps.
    ASSERT_EQ(start("Env.Temperature = 5\nEnv.AirHumidity = 80\nEnv.RainRate = 2\n", false), 0);
    // The temperature is given in degrees Celsius and kept in kelvin, 5 + 273.15. The humidity is
    // given in percent and kept as a fraction, while the rain rate stays as it is.
    EXPECT_NEAR(Env.Temperature, 278.15, 1e-9);
    EXPECT_NEAR(Env.AirHumidity, 0.8, 1e-12);
    EXPECT_EQ(Env.RainRate, 2.0);
    // No key sets the density, so this is the default; the temperature of 5 degrees does not
    // change it.
    EXPECT_EQ(Env.AirDensity, 1.205);
}

TEST_F(EnvTest, KeysOutOfRangeAreRefusedByName)
{
    struct Case {
        const char *keys, *message;
    };
    // Square brackets in the messages include the limit and round ones exclude it. Seconds may
    // have a fraction, so their range ends just below 60. The last day depends on month and year:
    // 28 for February in the default year 2014, 29 in 2016.
    const Case cases[] = {
        {"Env.StartTime.Month = 13\n", "Environment: Env.StartTime.Month = 13 is out of range [1, 12]"},
        {"Env.StartTime.Month = 0\n", "Environment: Env.StartTime.Month = 0 is out of range [1, 12]"},
        {"Env.StartTime.Month = 2\nEnv.StartTime.Day = 30\n", "Env.StartTime.Day = 30 is out of range [1, 28]"},
        {"Env.StartTime.Year = 2016\nEnv.StartTime.Month = 2\nEnv.StartTime.Day = 30\n",
         "Env.StartTime.Day = 30 is out of range [1, 29]"},
        {"Env.StartTime.Hour = 24\n", "Env.StartTime.Hour = 24 is out of range [0, 23]"},
        {"Env.StartTime.Sec = 60\n", "Env.StartTime.Sec = 60 is out of range [0, 60)"},
        {"Env.AirHumidity = 120\n", "Env.AirHumidity = 120 is out of range [0, 100]"},
        {"Env.Temperature = -300\n", "Env.Temperature = -300 is out of range (-273.15, inf)"},
        {"Env.AirDensity = 0\n", "Env.AirDensity = 0 is out of range (0, inf)"},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so that the message found belongs to this key.
        capture->lines().clear();
        EXPECT_EQ(start(c.keys, false), -1) << c.keys;
        EXPECT_TRUE(logged(c.message)) << c.keys;
        EXPECT_EQ(Env.Road, nullptr); // nothing read after a refused key
    }
}

TEST_F(EnvTest, ConstantWindAndTheExternalWind)
{
    struct Case {
        double angle, wx, wy;
    };
    SimCore.State = SCState_Simulate;
    // The velocity is given in km/h, so 36 becomes 10 m/s. The angle tells where the wind comes
    // from, counted clockwise from +x: at 0 it blows towards -x, at 90 towards +y.
    for (const Case &c : {Case{0, -10, 0}, Case{90, 0, 10}}) {
        std::string keys =
            "Env.Wind.Kind = const\nEnv.Wind.Velocity = 36\nEnv.Wind.Angle = " + std::to_string(c.angle) + "\n";
        ASSERT_EQ(start(keys, false), 0);
        // Set after the start and before the calculation, which adds it to the wind of the test
        // run. That wind has no vertical part, so the total keeps exactly 1.5.
        Env.WindVel_ext[2] = 1.5;
        ASSERT_EQ(Env_Calc(0.001), 0);
        EXPECT_NEAR(Env.WindVel_tot[0], c.wx, 1e-6) << c.angle;
        EXPECT_NEAR(Env.WindVel_tot[1], c.wy, 1e-6) << c.angle;
        EXPECT_EQ(Env.WindVel_tot[2], 1.5);
        EXPECT_EQ(Vehicle.Wind_v[0], Env.WindVel_tot[0]);
    }
    EXPECT_EQ(start("Env.Wind.Kind = gusty\n", false), -1);
    EXPECT_TRUE(logged("Unknown Env.Wind.Kind: 'gusty'"));
}

TEST_F(EnvTest, RouteStartAndStartPosition)
{
    // The start position holds the distance along the route, the lateral offset and the heading in
    // degrees.
    ASSERT_EQ(start("Road.VhclRoute = Loop\nRoad.VhclStartPos = 30 1.5 90\n"), 0) << capture->problems().size();
    EXPECT_EQ(Env.RouteId, 0);
    EXPECT_EQ(Env.LinkId, -1);
    EXPECT_EQ(Env.RouteClosed, 1);
    EXPECT_GT(Env.RouteLength, 600.0);
    double pos[3], ex[3], ey[3], ez[3];
    // The last two arguments shift the point along and across the route: 30 + 5 = 35 m along it
    // and 1.5 - 0.5 = 1.0 m to the side. They do not turn with the car, or the 5 m would show up
    // in y.
    ASSERT_EQ(GetStartPos("Test: ", pos, ex, ey, ez, 5, -0.5), 0);
    // The first link runs along +x from x = 10; turned by 90 degrees the car looks to +y.
    EXPECT_NEAR(pos[0], 10 + 35, 1e-6);
    EXPECT_NEAR(pos[1], 1.0, 1e-6);
    EXPECT_NEAR(ex[1], 1.0, 1e-9);
    EXPECT_NEAR(ey[0], -1.0, 1e-9);
    EXPECT_NEAR(ez[2], 1.0, 1e-9);
    // The start is only ever moved forward: a minimum of 20 m leaves it at 30 m, one of 42 m moves
    // it there and logs the reason given as first argument.
    EXPECT_EQ(CorrectStartPos_Route("a trailer", 20.0, 0.0), 30.0);
    EXPECT_EQ(CorrectStartPos_Route("a trailer", 42.0, 0.0), 42.0);
    EXPECT_TRUE(logged("Vehicle start position on route corrected from 30.000 m to 42.000 m because of a trailer"));

    // Corrections and refusals of the start position and the route.
    ASSERT_EQ(start("Road.RouteId = 0\nRoad.VhclStartPos = -3 0 0\n"), 0);
    EXPECT_EQ(Env.StartS, 0.0);
    EXPECT_TRUE(logged("Vehicle start position corrected from -3.000 m to 0.000 m"));
    EXPECT_EQ(start("Road.VhclStartPos = 620 0 0\n"), -3);
    EXPECT_TRUE(logged("No route at vehicle start position 620m"));
    EXPECT_EQ(start("Road.VhclRoute = Nowhere\n"), -3);
    EXPECT_TRUE(logged("Environment: unknown vehicle route name 'Nowhere'"));
    EXPECT_EQ(start("Road.RouteId = 4\n"), -3);
    EXPECT_TRUE(logged("Road returns error '-21'"));
    nextNet = Net::Short;
    EXPECT_EQ(start("Road.VhclRoute = Stub\n"), -3);
    EXPECT_TRUE(logged("Route is too short (2.500 m)"));
}

TEST_F(EnvTest, LinkStartAndItsFailures)
{
    // "NotSpecified" counts as no route at all, not as an unknown name, so the link is used and
    // RouteId stays -1.
    ASSERT_EQ(start("Road.VhclRoute = NotSpecified\nRoad.LinkId = 1\nRoad.VhclStartPos = 20 -1 0\n"), 0);
    EXPECT_EQ(Env.RouteId, -1);
    EXPECT_EQ(Env.LinkId, 1);
    double pos[3], ex[3];
    ASSERT_EQ(GetStartPos("Test: ", pos, ex, nullptr, nullptr, 0, 0), 0);
    const tLink *link = Env.Road->links[1];
    ASSERT_NE(link, nullptr);
    double xy[2];
    const double st[2] = {20, -1};
    // The expected point is worked out from the link's own reference line, so the test need not
    // know the shape or position of that link.
    roadRefLineST2XY(Env.Road, link->refLine, st, xy, nullptr, 0);
    EXPECT_NEAR(pos[0], xy[0], 1e-6);
    EXPECT_NEAR(pos[1], xy[1], 1e-6);
    // A negative link id is refused at the start already. Id 77 gets through Env_New, and only
    // GetStartPos finds that there is no such link.
    EXPECT_EQ(start("Road.RouteId = -1\nRoad.LinkId = -2\n"), -3);
    EXPECT_TRUE(logged("No valid road link Id for start position"));
    ASSERT_EQ(start("Road.RouteId = -1\nRoad.LinkId = 77\n"), 0);
    EXPECT_EQ(GetStartPos("Test: ", pos, nullptr, nullptr, nullptr, 0, 0), -1);
    EXPECT_TRUE(logged("Test: failed to get start position on road link 77"));
}

TEST_F(EnvTest, RoadOfTheTestRunFromItsRoadFile)
{
    EXPECT_EQ(start("Road.FName = Circuit\n", false), -3);
    EXPECT_TRUE(logged("file 'Circuit' not found"));
    std::string file = std::string(VQ_TEST_DATA_DIR) + "/road/Circuit.rd6";
    // The file is named by its full path in the test data. The bare name tried above is not found.
    ASSERT_EQ(start("Road.FName = " + file + "\nRoad.VhclRoute = Circuit\n", false), 0);
    EXPECT_EQ(RoadGetLinkCount(Env.Road), 3);
    EXPECT_EQ(RoadIsValid(Env.Road), 1);
    // A test run that names no road starts at the origin.
    ASSERT_EQ(start("", false), 0);
    // Filled with ones, so that the zero checked below must have been written. Without a road the
    // offset of 2 m counts from the origin along x.
    double pos[3] = {1, 1, 1};
    ASSERT_EQ(GetStartPos("Test: ", pos, nullptr, nullptr, nullptr, 2, 0), 0);
    EXPECT_EQ(pos[0], 2.0);
    EXPECT_EQ(pos[1], 0.0);
}

// A road the test run holds itself ("Road.Definition") is its road, not "no road"; a definition
// that can't be read, or that names a file that is missing, fails the start.
TEST_F(EnvTest, RoadDefinedInsideTheTestRun)
{
    // The lines indented by a tab are the text block of the key. A straight of 100 m and a quarter
    // circle of radius 20 m give a route of 100 + 20 * pi / 2, about 131.4 m.
    const std::string def = "Road.Definition:\n\tFileIdent KVTRoad 4.5\n\tStraight 100\n\tTurnLeft 20 90\n";
    ASSERT_EQ(start(def + "Road.VhclRoute = Route\nRoad.VhclStartPos = 100 0 0\n", false), 0)
        << testing::PrintToString(capture->problems());
    EXPECT_EQ(RoadGetLinkCount(Env.Road), 1);
    EXPECT_NEAR(Env.RouteLength, 100 + 20 * M_PI / 2, 1e-6);
    double pos[3];
    ASSERT_EQ(GetStartPos("Test: ", pos, nullptr, nullptr, nullptr, 0, 0), 0);
    // The start at 100 m lies where the straight ends and the turn begins, so x is the full length
    // of the straight.
    EXPECT_NEAR(pos[0], 100, 1e-6);
    // The cases go from an empty block over a missing head line and an unreadable number to two
    // files that don't exist. Each must fail the start and log its text as an error, not as a
    // warning.
    const struct {
        std::string keys, error;
    } refused[] = {
        {"Road.Definition:\n", "'Road.Definition' of the test run holds no road: a text block"},
        {"Road.Definition:\n\tStraight 100\n", "'Road.Definition' of the test run: no line 'FileIdent KVTRoad 4.5'"},
        {"Road.Definition:\n\tFileIdent KVTRoad 4.5\n\tStraight abc\n", "invalid length"},
        {"Road.Definition:\n\tFileIdent KVTRoad 4.5\n\tDigRoad nosuch.txt\n\tStraight 10\n",
         "file 'nosuch.txt' not found"},
        {"Road.Definition:\n\tFileIdent KVTRoad 4.5\n\tStraight 100\n\tCRG 10 0 1 1 1 0 nosuch.crg asphalt 0.2 0.3\n",
         "failed to read external file 'nosuch.crg'"},
    };
    for (const auto &r : refused) {
        capture->clear();
        EXPECT_EQ(start(r.keys, false), -3) << r.keys;
        EXPECT_TRUE(capture->has(r.error, LogKind_Err)) << r.keys << testing::PrintToString(capture->problems());
    }
}

TEST_F(EnvTest, WindMarkersOnTheRouteAndOnLinks)
{
    SimCore.State = SCState_Simulate;
    // The same marker has to work both when it is looked up along the route and when there is only
    // the link network.
    for (const char *keys : {"Road.VhclRoute = Loop\n", "Road.RouteId = -1\n"}) {
        ASSERT_EQ(start(keys), 0) << keys;
        struct Case {
            double x, wy;
        };
        // The first link along +x from x = 10: its marker covers link s 100 to 190.
        for (const Case &c : {Case{50, 0}, Case{150, 5}, Case{185, 5}, Case{195, 0}}) {
            // The wind is looked up at this point. For x = 50 the link position is 50 - 10 = 40 m,
            // before the marker; for x = 150 it is 140 m, inside it.
            Vehicle.WindPos[0] = c.x;
            Vehicle.WindPos[1] = 0.5;
            ASSERT_EQ(Env_Calc(0.001), 0);
            EXPECT_NEAR(Env.WindVel_tot[0], 0.0, 1e-9) << keys << c.x;
            EXPECT_NEAR(Env.WindVel_tot[1], c.wy, 1e-9) << keys << c.x;
        }
    }
}

TEST_F(EnvTest, ObjectIdsAndObservers)
{
    ASSERT_EQ(start("Road.VhclRoute = Loop\n"), 0);
    const int m = RoadGetMaxUsedObjectId(Env.Road);
    // Ids continue after the largest one used in the road: the vehicle takes the next, the
    // trailers start at m + 2 and the traffic at m + 11.
    EXPECT_EQ(ObjId_Offset.Vhcl, m + 1);
    EXPECT_EQ(ObjId_Offset.Trailer, m + 2);
    EXPECT_EQ(ObjId_Offset.Traffic, m + 11);
    Traffic.nObjs = 2;
    struct Case {
        int id, index, type;
    };
    // With two traffic objects m + 12 is the last valid id, and m + 13 is unknown. An id of the
    // road, type 0, comes back as it is; the other types give an index from 0 within their group.
    // For an unknown id the type must stay untouched, which the start value -7 shows.
    for (const Case &c : {Case{m, m, 0}, Case{m + 1, 0, 1}, Case{m + 3, 1, 2}, Case{m + 4, -1, -7}, Case{m + 12, 1, 3},
                          Case{m + 13, -1, -7}}) {
        int type = -7;
        EXPECT_EQ(ObjId_GetTypeId(c.id, &type), c.index) << c.id - m;
        EXPECT_EQ(type, c.type) << c.id - m;
    }
    Traffic.nObjs = 0;

    // Static, because a lambda that captures nothing is needed to pass as a plain function
    // pointer, and it can still reach a static variable.
    static std::vector<int> events;
    events.clear();
    // Packs event and observer into one number. The end of a run is event 1 and gives 11 for the
    // first observer and 12 for the second; a new start is event 0 and gives 1 and 2.
    auto observer = [](void *data, int event) { events.push_back(event * 10 + *static_cast<int *>(data)); };
    int one = 1, two = 2;
    Env_Observers_Add(observer, &one);
    Env_Observers_Add(observer, &one); // once only
    Env_Observers_Add(observer, &two);
    ASSERT_EQ(start("Road.VhclRoute = Loop\n"), 0);
    // Removes only the pair of this function and this data, so the second observer still hears of
    // the end below.
    Env_Observers_Delete(observer, &one);
    Env_Delete();
    Env_Delete();                                            // told once
    EXPECT_EQ(events, (std::vector<int>{11, 12, 1, 2, 12})); // the start ended the run before
}

TEST_F(EnvTest, ModelKindGeneric)
{
    Env_Register_Generic();
    // Without a route the model switches itself off with a message, but the start succeeds.
    ASSERT_EQ(start("Road.RouteId = -1\nEnv.Kind = Generic 1\n"), 0);
    EXPECT_TRUE(logged("Environment Generic: model disabled (works only on route)"));
    ASSERT_EQ(start("Road.VhclRoute = Loop\nEnv.Kind = Generic 1\nEnv.Temperature = 15\n"
                    "Env.Temp.Offset_Time:\n\t0 1\n\t12 3\n\t24 1\n"),
              0);
    SimCore.State = SCState_Simulate;
    SimCore.Time = 0; // 12:00 by default
    Vehicle.PoI_GCS.Elev = 1000;
    ASSERT_EQ(Env_Calc(0.001), 0);
    // At 1000 m the air is 6.5 K colder, and the curve adds 3 K at noon: 288.15 - 6.5 + 3 = 284.65
    // K. The pressure, about 0.90 bar, follows from the height alone and leaves the offset of the
    // curve out. For the density it is turned into pascal, and 287.058 is the gas constant of dry
    // air.
    const double T = 288.15 - 6.5 + 3.0, p = 1.013 * std::pow(1 - 6.5 / 288.15, 5.255);
    EXPECT_NEAR(Env.Temperature, T, 1e-6);
    EXPECT_NEAR(Env.AirPressure, p, 1e-9);
    EXPECT_NEAR(Env.AirDensity, p * 1e5 / (287.058 * T), 1e-9);
    // A curve that doesn't begin at time zero, like the unknown kind after it, is reported in the
    // log but does not fail the start. An unknown kind of wind does.
    EXPECT_EQ(start("Road.VhclRoute = Loop\nEnv.Kind = Generic 1\nEnv.Temp.Offset_Time:\n\t1 1\n\t24 1\n"), 0);
    EXPECT_TRUE(logged("Environment Generic: first time value in curve 'Env.Temp.Offset_Time' must be zero"));
    EXPECT_EQ(start("Road.VhclRoute = Loop\nEnv.Kind = Breezy 1\n"), 0);
    EXPECT_TRUE(logged("Environment: Unknown kind 'Breezy', version 1"));
}

TEST_F(EnvTest, QuantitiesPointIntoTheRecord)
{
    // The dictionary has to exist before quantities can be declared in it.
    ASSERT_EQ(DDictInit(), 0);
    ASSERT_EQ(Env_DeclQuants(), 0);
    struct Want {
        const char *name, *unit;
        const void *var;
        int type, place;
    };
    // The entries must point at the fields of Env itself, so that reading a quantity shows the
    // current value. The total wind is a result, computed from the other winds, and has no place
    // where it may be overwritten.
    const Want wants[] = {
        {"Env.Time", "hours", &Env.Time, DDType_Double, DVA_DM},
        {"Env.YearDay", "days", &Env.YearDay, DDType_Int, DVA_DM},
        {"Env.Temperature", "K", &Env.Temperature, DDType_Double, DVA_DM},
        {"Env.AirHumidity", "", &Env.AirHumidity, DDType_Double, DVA_DM},
        {"Env.VisRangeInFog", "m", &Env.VisRangeInFog, DDType_Double, DVA_DM},
        {"Env.WindVel_ext.y", "m/s", &Env.WindVel_ext[1], DDType_Double, DVA_DM},
        {"Env.WindVel_tot.z", "m/s", &Env.WindVel_tot[2], DDType_Double, DVA_None},
    };
    for (const Want &w : wants) {
        const tDDictEntry *e = DDictGetEntry(w.name);
        ASSERT_NE(e, nullptr) << w.name;
        EXPECT_EQ(e->Var, w.var) << w.name;
        EXPECT_STREQ(e->Unit, w.unit) << w.name;
        EXPECT_EQ(e->Type, w.type) << w.name;
        EXPECT_EQ(e->DVAPlace, w.place) << w.name;
    }
    DDictUninit();
}

// The animation message with the geographic reference and the ends of the route, as a front end
// receives it on the animation channel.
class EnvAnimTest : public coretest::CoreTestWithZaf {
protected:
    void TearDown() override
    {
        // Repeated here although the test cleans up at its end, because a failed ASSERT leaves the
        // test before it gets there.
        Env_Cleanup();
        Env_RoadReader = saved;
        CoreTestWithZaf::TearDown();
    }
    // Taken when the fixture is constructed, before the test puts its own hook in place.
    int (*saved)(tRoad *, tInfos *) = Env_RoadReader;
};

TEST_F(EnvAnimTest, GeographicReferenceAndRouteEnds)
{
    VQTh_Init();
    Model_Init();
    Env_Init();
    Env_RoadReader = buildRoad;
    nextNet = Net::Circuit;
    withGeoReference = true;
    ASSERT_EQ(ZafsReady(), 0);
    zaftest::Client c(server->idle());
    ASSERT_TRUE(c.connect(zaftest::loopback(), server->port(), 126));
    ASSERT_TRUE(c.sendAppMsg(2, "hello", 5)); // the server has taken the client once it read this
    int id = -1;
    zaftest::nextAtServer(&id);
    InfoDelete(SimCore.TestRun);
    SimCore.TestRun = InfoNew();
    infotest::readText(SimCore.TestRun, infotest::kHead11 + "Road.VhclRoute = Loop\n");
    ASSERT_EQ(Env_New(), 0);
    EXPECT_EQ(GCSOn, 1);
    EXPECT_NEAR(GCSPos_RefPoint[0], 9.0, 1e-9);
    EXPECT_NEAR(GCSPos_RefPoint[1], 48.0, 1e-9);
    zaftest::AppMsg m;
    ASSERT_TRUE(c.receiveAppMsg(&m));
    EXPECT_EQ(m.channel, 1);
    ASSERT_EQ(m.data.size(), 104u);
    // Puts together a double from eight bytes, the highest first, whatever the byte order of the
    // machine.
    auto be = [&](size_t at) {
        uint64_t u = 0;
        for (int k = 0; k < 8; k++)
            u = (u << 8) | m.data[at + k];
        double d;
        memcpy(&d, &u, sizeof d);
        return d;
    };
    // The first two bytes are the number 21, high byte first.
    EXPECT_EQ(m.data[0], 0);
    EXPECT_EQ(m.data[1], 21);
    // The message carries angles in radians. The factor is a rounded pi / 180, and with a
    // tolerance of 1e-12 the exact value would fail: for 9 degrees the two differ by about 5e-9.
    EXPECT_NEAR(be(8), 9.0 * 0.017453292, 1e-12);
    EXPECT_NEAR(be(16), 48.0 * 0.017453292, 1e-12);
    EXPECT_EQ(be(24), 300.0);
    // The route starts 10 m east of the reference point and ends where it starts.
    EXPECT_GT(be(32), be(8));
    // Due east of the reference point the latitude stays the same and only the longitude grows.
    EXPECT_NEAR(be(40), be(16), 1e-9);
    EXPECT_NEAR(be(64), be(32), 1e-9);
    EXPECT_EQ(m.data[96], 0);
    EXPECT_EQ(m.data[97], 0); // route 0
    // Samples from the byte ranges for which no value is expected; they must be zero and not
    // leftover memory.
    for (size_t i : {2u, 7u, 56u, 63u, 88u, 95u, 98u, 103u})
        EXPECT_EQ(m.data[i], 0) << i;
    Env_Cleanup();
    Model_Cleanup();
    VQTh_Cleanup();
}

} // namespace
