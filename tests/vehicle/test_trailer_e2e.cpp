// The trailer in the real program: a car towing the two-axle semitrailer of tests/data stands on
// its wheels and its hitch from the start, the hitch's stiffness follows from both masses, a load
// is brought in by steps of 200 N, a steady turn settles the articulation with the hitch closed, an
// articulation beyond the limit ends the run in its error class, a Zaf client receives the
// trailer's animation description, two trailers roll one behind the other, and a trailer data set
// without identification or a test run without route fails the start with its message.
#include "trailer_e2e_util.h"

namespace fs = std::filesystem;

namespace {

using namespace trailere2e;

// The car of 1500 kg in all (body, carriers and wheels) with the trailer of 2000 kg without wheels:
// the hitch's spring rate is 4 pi m_t m_v / (m_t + m_v) f^2 with f = 1 / (60 x 1 ms), the damping rate
// a twentieth of it. Car and trailer start at rest in their joint equilibrium: from the first row on
// the trailer's weight is carried by its four wheels and the hitch, the car's by its wheels under the
// hitch's load.
TEST(TrailerE2E, StandsOnItsWheelsAndTheHitchWhoseStiffnessFollowsFromTheMasses)
{
    const AppRun r = runApp({"rest", standing(20), "Body.mass = 1339.996\n", "", "Log.Verbose = 1\n", {}});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    const double mred = 2000.0 * 1500 / 3500, f = 1 / 0.060;
    const double c = 4 * M_PI * mred * f * f;
    const std::vector<double> spring = loggedNumbers(r.log, "Spring [N/m]:");
    const std::vector<double> damper = loggedNumbers(r.log, "Damper [Ns/m]:");
    ASSERT_EQ(spring.size(), 3u) << r.log;
    ASSERT_EQ(damper.size(), 3u) << r.log;
    for (int d = 0; d < 3; d++) { // the car's 1500 kg as its parts add up
        EXPECT_NEAR(spring[d], c, 1e-5 * c) << d;
        EXPECT_NEAR(damper[d], c / 20, 1e-5 * c / 20) << d;
    }
    EXPECT_NEAR(spring[0], 2.99e6, 0.005e6);
    EXPECT_NEAR(damper[0], 1.50e5, 0.005e5);
    EXPECT_NE(r.log.find("TrailerMassBody:  \t 2000.00 kg"), std::string::npos) << r.log;

    const std::vector<double> phase = r.column("Tr.SimPhase"), hitch = r.column("Tr.Hitch.Frc2Tr.z");
    const std::vector<double> fz[4] = {r.column("Tr.FzFL"), r.column("Tr.FzFR"), r.column("Tr.FzRL"),
                                       r.column("Tr.FzRR")};
    const std::vector<double> carFz[4] = {r.column("Car.FzFL"), r.column("Car.FzFR"), r.column("Car.FzRL"),
                                          r.column("Car.FzRR")};
    const std::vector<double> carHitch = r.column("Car.Hitch.Frc2Car.z"), carZ = r.column("Car.Fr1.tz");
    ASSERT_GT(phase.size(), 1900u);
    ASSERT_EQ(carZ.size(), phase.size());
    const double weight = kG * kTrailerMass, carWeight = kG * 1500;
    for (size_t i = 0; i < phase.size(); i++) {
        ASSERT_EQ(phase[i], 7.0) << "row " << i;
        // Car and trailer start in their joint equilibrium: each rests from the first row on, the
        // car under the hitch's load (without it the car would sink some 2 cm in the first second).
        const double carried = fz[0][i] + fz[1][i] + fz[2][i] + fz[3][i] + hitch[i];
        ASSERT_NEAR(carried, weight, 0.005 * weight) << "row " << i;
        const double carCarried = carFz[0][i] + carFz[1][i] + carFz[2][i] + carFz[3][i] + carHitch[i];
        ASSERT_NEAR(carCarried, carWeight, 0.005 * carWeight) << "row " << i;
        ASSERT_NEAR(carZ[i], carZ[0], 5e-4) << "row " << i;
    }
    EXPECT_NEAR(-carHitch[0], hitch[0], 1.0);
}

// The load of the test run is brought in during the start by 200 N of weight per solve: 49 steps,
// then the whole load (9806 N), each round traced with "-c".
TEST(TrailerE2E, ALoadIsBroughtInByStepsOfTwoHundredNewtons)
{
    const AppRun r = runApp(
        {"load", standing(2) + "TrailerLoad.0.mass = 1000\nTrailerLoad.0.pos = -4.6 0 1.2\n", "", "", "", {"-c"}});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    std::vector<double> weights;
    std::vector<int> rounds;
    for (size_t at = r.log.find("\tG="); at != std::string::npos; at = r.log.find("\tG=", at + 2)) {
        double g = 0;
        int i = 0;
        ASSERT_EQ(sscanf(r.log.c_str() + at + 1, "G=%lf i=%d Trailer:", &g, &i), 2);
        weights.push_back(g);
        rounds.push_back(i);
    }
    ASSERT_EQ(weights.size(), 50u) << r.log;
    for (int k = 0; k < 49; k++) {
        EXPECT_NEAR(weights[k], -200.0 * (k + 1), 0.05) << k;
        EXPECT_EQ(rounds[k], k + 1);
    }
    EXPECT_NEAR(weights[49], -9806.0, 0.05);
    EXPECT_EQ(rounds[49], 50);
    const std::vector<double> hitch = r.column("Tr.Hitch.Frc2Tr.z");
    const std::vector<double> fz[4] = {r.column("Tr.FzFL"), r.column("Tr.FzFR"), r.column("Tr.FzRL"),
                                       r.column("Tr.FzRR")};
    ASSERT_FALSE(hitch.empty());
    const double weight = kG * (kTrailerMass + 1000);
    EXPECT_NEAR(fz[0][0] + fz[1][0] + fz[2][0] + fz[3][0] + hitch[0], weight, 0.01 * weight);
}

// On a circle of 30 m the trailer, its axles 4.6 m behind the hitch, turns asin(4.6 / 30) against
// the hitch's way, and that way turns atan(0.95 / 30) against the car, the hitch 0.95 m behind the
// car's rear axle, once the turn is steady. The hitch stays closed within its spring's play: 1 mm
// (2.6 kN on the spring of the car's and the trailer's masses), vertically 2 mm in the first
// 0.05 s, while the car pitches from its rest under the trailer's nose into driving and the hitch,
// on its lever behind the rear axle, moves with it.
TEST(TrailerE2E, ASteadyTurnSettlesTheArticulationWithTheHitchClosed)
{
    const AppRun r = runApp({"turn", driving("Circle.rd6", 25, 16), "", kGripTires, "", {}});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    const std::vector<double> trYaw = r.column("Tr.Yaw"), carYaw = r.column("Car.Yaw");
    std::vector<double> gap(trYaw.size());
    const char *axes[3] = {"x", "y", "z"};
    for (const char *a : axes) {
        const std::vector<double> t = r.column(std::string("Tr.Hitch.t") + a),
                                  c = r.column(std::string("Car.Hitch.t") + a);
        for (size_t i = 0; i < gap.size(); i++)
            gap[i] += (t[i] - c[i]) * (t[i] - c[i]);
    }
    ASSERT_GT(trYaw.size(), 1500u);
    const std::vector<double> time = r.column("Time");
    for (size_t i = 0; i < gap.size(); i++)
        ASSERT_LT(std::sqrt(gap[i]), time[i] < 0.05 ? 2e-3 : 1e-3) << "row " << i;
    const size_t n = trYaw.size();
    double lo = 10, hi = -10;
    for (size_t i = n - 400; i < n; i++) { // the last four seconds
        const double art = wrap(trYaw[i] - carYaw[i]);
        lo = std::min(lo, art);
        hi = std::max(hi, art);
    }
    EXPECT_LT(hi - lo, 0.005) << "rad: the articulation settles";
    const double articulation = std::asin(4.6 / 30) + std::atan(0.95 / 30);
    EXPECT_NEAR(0.5 * (lo + hi), -articulation, 0.1 * articulation);
}

// A turn of 10 m radius needs some 27 deg of articulation: beyond a limit of 20 deg the trailer says
// so in its error class "Trailer Articulation Angle" (5). By default that class ends the run; a
// test run that makes it a warning (with room for many) drives on.
TEST(TrailerE2E, AnArticulationBeyondTheLimitIsReportedInItsErrorClass)
{
    const std::string message = "Trailer articulation angle too large (alpha=";
    {
        const AppRun r = runApp({"limit",
                                 driving("Tight.rd6", 10, 14),
                                 "",
                                 std::string(kGripTires) + "ArticulationAngle_max = 20\n",
                                 "",
                                 {}});
        EXPECT_EQ(r.exitCode, 1) << r.log;
        const std::string line = "ERROR\t\t" + message;
        const size_t at = r.log.find(line);
        ASSERT_NE(at, std::string::npos) << r.log;
        double alpha = 0, limit = 0;
        ASSERT_EQ(sscanf(r.log.c_str() + at + line.size(), "%lfdeg > %lfdeg)", &alpha, &limit), 2);
        EXPECT_NEAR(alpha, -20.0, 0.5); // a left turn: the trailer's yaw lags behind
        EXPECT_EQ(limit, 20.0);
        const std::vector<double> t = r.column("Time");
        ASSERT_FALSE(t.empty());
        EXPECT_LT(t.back(), 13.0); // ended before its time
    }
    {
        const AppRun r =
            runApp({"warn",
                    driving("Tight.rd6", 10, 14) + "ErrorClass.5.Action = warn\nErrorClass.5.WarningLimit = 100000 5\n",
                    "",
                    std::string(kGripTires) + "ArticulationAngle_max = 20\n",
                    "",
                    {}});
        EXPECT_EQ(r.exitCode, 0) << r.log;
        EXPECT_NE(r.log.find("WARNING\t\t" + message), std::string::npos) << r.log;
        EXPECT_EQ(r.log.find("ERROR\t\t" + message), std::string::npos);
    }
}

// Two trailers of one variant, each with equations of its own: the second hangs on the first's
// rear coupling point, and each stands on its wheels; the first also carries the second's hitch
// load.
TEST(TrailerE2E, TwoTrailersRollOneBehindTheOther)
{
    Project p{"two", "", "", "", "", {}};
    p.testRun = "Vehicle = E2ECar\nTrailer = Semi2Axle\nTrailer2 = Semi2Axle\nRoad.FName = Straight.rd6\n"
                "Road.VhclRoute = Straight\nRoad.VhclStartPos = 30 0 0\nDrivMan.Init.Velocity = 36\nDrivMan.nDMan = 1\n"
                "DrivMan.0.TimeLimit = 3\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n";
    const AppRun r = runApp(p);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    const double weight = kG * kTrailerMass;
    const std::vector<double> x1 = r.column("Tr.Fr1.tx"), x2 = r.column("Tr2.Fr1.tx");
    ASSERT_GT(x1.size(), 250u);
    const size_t last = x1.size() - 1;
    auto carried = [&](const char *P) {
        const std::string p = P;
        return r.column(p + "FzFL")[last] + r.column(p + "FzFR")[last] + r.column(p + "FzRL")[last] +
               r.column(p + "FzRR")[last];
    };
    const double hitch1 = r.column("Tr.Hitch.Frc2Tr.z")[last], hitch2 = r.column("Tr2.Hitch.Frc2Tr.z")[last];
    EXPECT_NEAR(carried("Tr2.") + hitch2, weight, 0.01 * weight);
    EXPECT_NEAR(carried("Tr.") + hitch1, weight + hitch2, 0.01 * weight);
    EXPECT_EQ(r.column("Tr.SimPhase")[last], 7.0);
    EXPECT_EQ(r.column("Tr2.SimPhase")[last], 7.0);
    EXPECT_NEAR(x1.back() - x1.front(), 30.0, 0.5); // both keep their 10 m/s
    EXPECT_NEAR(x2.back() - x2.front(), 30.0, 0.5);
    EXPECT_NEAR(x1[last] - x2[last], 6.0, 0.01); // the second hangs 6 m behind the first
}

struct FailingStart {
    const char *tag;
    bool withFileIdent;
    std::string testRun;
    const char *message;
    const char *trailerKeys = "";
    std::vector<Project::TrailerFile> trailers = {};
};

class TrailerE2EFailingStart : public ::testing::TestWithParam<FailingStart> {};

TEST_P(TrailerE2EFailingStart, EndsWithItsMessage)
{
    const FailingStart &c = GetParam();
    Project p{c.tag, c.testRun, "", c.trailerKeys, "", {}};
    p.withFileIdent = c.withFileIdent;
    p.trailers = c.trailers;
    const AppRun r = runApp(p);
    EXPECT_EQ(r.exitCode, 1) << r.log;
    EXPECT_NE(r.log.find(std::string("ERROR\t\t") + c.message), std::string::npos) << r.log;
}

INSTANTIATE_TEST_SUITE_P(
    Starts, TrailerE2EFailingStart,
    ::testing::Values(
        FailingStart{"noident", false, standing(1), "Old trailer data set, please convert with Dizezer-EVA"},
        FailingStart{"noroute", true,
                     "Vehicle = E2ECar\nTrailer = Semi2Axle\nDrivMan.Init.Velocity = 0\nDrivMan.nDMan = 1\n"
                     "DrivMan.0.TimeLimit = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n",
                     "Trailer StartCondition: failed to place trailer on the road (works only on route)"},
        // Only the integrator noticed a body mass that is not finite and positive; an empty file
        // was refused without its name.
        FailingStart{"massZero", true, standing(1),
                     "Trailer: 'Body.mass' must be finite and greater than 0 (0), file '", "Body.mass = 0\n"},
        FailingStart{"massNegative", true, standing(1), "'Body.mass' = -5 must not be negative, file '",
                     "Body.mass = -5\n"},
        FailingStart{"massInf", true, standing(1), "Value of 'Body.mass' is not a finite number: 'inf', file '",
                     "Body.mass = inf\n"},
        // A body so light that its dampers turn its motion over every cycle threw the trailer about
        // within milliseconds.
        FailingStart{"massFeather", true, standing(1), "'Body.mass' = 1e-6 must be more than ", "Body.mass = 1e-6\n"},
        // A wheel without unsprung mass left the trailer's equations without an acceleration.
        FailingStart{"noUnsprungMass", true, standing(1),
                     "Suspension KnC rear right: the wheel has no unsprung mass, which the car's equations need for "
                     "the wheel's compression: 'Wheel.rr.mass' = 0, 'WheelCarrier.rr.mass' = 0, file "
                     "'./Data/Trailer/Semi2Axle'",
                     "Wheel.rr.mass = 0\nWheelCarrier.rr.mass = 0\n"},
        FailingStart{"emptyFile",
                     true,
                     "Vehicle = E2ECar\nTrailer = Empty\nRoad.FName = Straight.rd6\nRoad.VhclRoute = "
                     "Straight\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 1\nDrivMan.0.LongDyn = Manual\n",
                     "Old trailer data set, please convert with Dizezer-EVA: file './Data/Trailer/Empty' "
                     "of the test run's 'Trailer' has no 'FileIdent'",
                     "",
                     {{"Empty", "Empty", ""}}}),
    [](const ::testing::TestParamInfo<FailingStart> &i) { return std::string(i.param.tag); });

// A semitrailer whose body of 1000 t stands ahead of its hitch, on the car: no start position holds
// it, and the joint start gives up after its bound of evaluations with a message naming the solve
// (its search by coordinates went on through some 50,000 of them).
TEST(TrailerE2E, AJointStartWithoutSolutionEndsAtItsBound)
{
    Project p{"loadahead", towing(standing(1), "LoadAhead"), "", "", "", {}};
    p.trailers = {{"Semi2AxleLoadAhead", "LoadAhead", ""}};
    const AppRun r = runApp(p);
    EXPECT_EQ(r.exitCode, 1) << r.log;
    EXPECT_NE(r.log.find("ERROR\t\tCalculating equilibrium state for car & trailer (1) in start position: no "
                         "solution within 1600 evaluations of 7 unknowns"),
              std::string::npos)
        << r.log;
}

// The description of the trailer's body (message 12, 216 bytes) and of its four wheels (message 16,
// 8 + 32 bytes each) reaches a Zaf client that started the run; a single trailer sends no second
// coupling point (0, 0, -1).
TEST(TrailerE2E, AZafClientReceivesTheTrailersAnimationDescription)
{
    zaftest::brokerPort();
    zaftest::ThreadBroker broker;
    ASSERT_TRUE(broker.running());
    const fs::path project = makeProject({"anim", standing(2), "", "", "", {}});
    apptest::AppProcess app(project, {});
    zaftest::ServerEntry server;
    ASSERT_TRUE(apptest::findServer(app.pid(), &server, 30000)) << app.output();
    ASSERT_TRUE(
        apptest::eventually([&] { return apptest::sessionLog(project).find("IDLE\t") != std::string::npos; }, 10000));
    zaftest::Client client;
    ASSERT_TRUE(client.connect(zaftest::loopback(), server.port)) << app.output();
    const std::vector<uint8_t> start = apptest::simstartMsg("Run");
    ASSERT_TRUE(client.sendAppMsg(2, start.data(), start.size()));
    std::vector<uint8_t> body, wheels;
    ASSERT_TRUE(apptest::eventually(
        [&] {
            zaftest::AppMsg m;
            if (client.receiveAppMsg(&m, 200) && m.channel == 1 && m.data.size() >= 2) {
                const int id = m.data[0] << 8 | m.data[1];
                if (id == 12)
                    body = m.data;
                else if (id == 16)
                    wheels = m.data;
            }
            return !body.empty() && !wheels.empty();
        },
        30000))
        << app.output();
    ASSERT_EQ(body.size(), 216u);
    EXPECT_EQ(body[2], 4); // wheels
    EXPECT_EQ(body[4], 0); // trailer 1
    auto beFloat = [](const uint8_t *p) {
        const uint32_t u = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        float f;
        memcpy(&f, &u, sizeof f);
        return (double)f;
    };
    EXPECT_FLOAT_EQ(beFloat(&body[56]), 2000.0f);  // ConBdy1's mass
    EXPECT_FLOAT_EQ(beFloat(&body[64 + 8]), 0.4f); // hitch z
    EXPECT_FLOAT_EQ(beFloat(&body[204]), 0.0f);
    EXPECT_FLOAT_EQ(beFloat(&body[212]), -1.0f);
    ASSERT_EQ(wheels.size(), 8u + 4 * 32);
    EXPECT_EQ(wheels[2], 4);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(wheels[8 + 32 * k], k);
        EXPECT_EQ((int8_t)wheels[8 + 32 * k + 1], k % 2 == 0 ? 1 : -1);
    }
    // The run ends by itself; then the program goes.
    ASSERT_TRUE(apptest::waitCoreMsg(client, "stop", nullptr, 60000)) << app.output();
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(20000), 0) << app.output();
}

} // namespace
