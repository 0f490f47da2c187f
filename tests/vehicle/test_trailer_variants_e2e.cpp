// The other trailer variants in the real program: each stands on its wheels and its hitch from the
// start on a flat road (a drawbar trailer through its own start, the joint start of car and trailer
// being for semitrailers); the three-axle ones and the drawbar trailers take a steady turn; a drawbar
// trailer follows a lane change, its turntable settling against the joint's spring and damper; a
// semitrailer and a drawbar trailer behind it; a semi-trailing arm whose axis is parallel to y.
#include "trailer_e2e_util.h"

namespace {

using namespace trailere2e;

// Body, turntable, drawbar and carriers with wheels of the drawbar fixtures.
double drawbarMass(int wheels)
{
    return 1800 + 150 + 40 + wheels * 40;
}

struct Standing {
    const char *fixture;
    double mass; // with its carriers and wheels
    int wheels;
    bool joint; // the car starts with it in the joint equilibrium
};

class TrailerVariantE2E : public ::testing::TestWithParam<Standing> {};

// At rest every wheel and the hitch together carry the trailer's weight from the first row on; with
// "-c" the joint start's trace shows whether car and trailer started together.
TEST_P(TrailerVariantE2E, StandsOnItsWheelsAndTheHitchFromTheStart)
{
    const Standing &c = GetParam();
    Project p{std::string("stand_") + c.fixture, towing(standing(3), c.fixture), "", "", "", {"-c"}};
    p.trailers = {{c.fixture, c.fixture, ""}};
    const AppRun r = runApp(p);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Vehicle&Trailer after starting conditions calculation with trailer") != std::string::npos,
              c.joint);
    static const char *const pos[6] = {"FL", "FR", "RL", "RR", "ML", "MR"};
    std::vector<std::vector<double>> fz;
    for (int i = 0; i < c.wheels; i++)
        fz.push_back(r.column(std::string("Tr.Fz") + pos[i]));
    const std::vector<double> hitch = r.column("Tr.Hitch.Frc2Tr.z"), phase = r.column("Tr.SimPhase");
    ASSERT_GT(phase.size(), 250u);
    const double weight = kG * c.mass;
    for (size_t k = 0; k < phase.size(); k++) {
        ASSERT_EQ(phase[k], 7.0) << "row " << k;
        double carried = hitch[k];
        for (const auto &w : fz) {
            ASSERT_GT(w[k], 0.1 * weight / c.wheels) << "row " << k;
            carried += w[k];
        }
        ASSERT_NEAR(carried, weight, 0.01 * weight) << "row " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, TrailerVariantE2E,
                         ::testing::Values(Standing{"Semi1Axle", 1200 + 2 * 40, 2, true},
                                           Standing{"Semi3Axle", 3000 + 6 * 40, 6, true},
                                           Standing{"Drawbar2Axle", drawbarMass(4), 4, false},
                                           Standing{"Drawbar3Axle", drawbarMass(6), 6, false}),
                         [](const ::testing::TestParamInfo<Standing> &i) { return std::string(i.param.fixture); });

// The columns of every row from the time on.
std::vector<double> from(const std::vector<double> &v, const std::vector<double> &time, double t)
{
    std::vector<double> out;
    for (size_t k = 0; k < v.size() && k < time.size(); k++)
        if (time[k] >= t)
            out.push_back(v[k]);
    return out;
}

double spread(const std::vector<double> &v)
{
    return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
}

double mean(const std::vector<double> &v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return s / (double)v.size();
}

struct Turning {
    const char *fixture;
    int wheels;
    const char *quantity; // what settles: the articulation ("Art") or the turntable's turn
    double base;          // m: from the hitch (semitrailer) or the turntable's axle to the axles behind
};

class TrailerVariantTurnE2E : public ::testing::TestWithParam<Turning> {};

// On the circle of 30 m the axles behind the hitch, or behind the drawbar trailer's turntable, run
// on the circle as well once the turn is steady: the semitrailer turns asin(b / 30) against the
// hitch's way, which turns atan(0.95 / 30) against the car (the hitch 0.95 m behind its rear axle),
// the drawbar trailer's body asin(b / 30) against its turntable, b the distance to the middle of the
// axles behind.
TEST_P(TrailerVariantTurnE2E, TakesASteadyTurn)
{
    const Turning &c = GetParam();
    Project p{std::string("turn_") + c.fixture, towing(driving("Circle.rd6", 25, 16), c.fixture), "", "", "", {}};
    p.trailers = {{c.fixture, c.fixture, gripTires(c.wheels)}};
    const AppRun r = runApp(p);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    const std::vector<double> time = r.column("Time");
    ASSERT_GT(time.size(), 1500u);
    std::vector<double> settled;
    const bool semi = std::string(c.quantity) == "Art";
    if (semi) {
        const std::vector<double> tr = from(r.column("Tr.Yaw"), time, 12), carYaw = from(r.column("Car.Yaw"), time, 12);
        for (size_t k = 0; k < tr.size(); k++)
            settled.push_back(wrap(tr[k] - carYaw[k]));
    } else {
        settled = from(r.column(c.quantity), time, 12);
    }
    const double expected = std::asin(c.base / 30) + (semi ? std::atan(0.95 / 30) : 0);
    EXPECT_LT(spread(settled), 0.01) << "rad: the turn is steady";
    EXPECT_NEAR(std::fabs(mean(settled)), expected, 0.1 * expected);
}

INSTANTIATE_TEST_SUITE_P(Variants, TrailerVariantTurnE2E,
                         ::testing::Values(Turning{"Semi3Axle", 6, "Art", 5.0},
                                           Turning{"Drawbar2Axle", 4, "Tr.Pvt.rz", 3.5},
                                           Turning{"Drawbar3Axle", 6, "Tr.Pvt.rz", 3.6}),
                         [](const ::testing::TestParamInfo<Turning> &i) { return std::string(i.param.fixture); });

// The drawbar trailer follows a lane change at 90 km/h: afterwards it runs behind the car in the
// new lane, heading as the car does; its turntable swings, each swing smaller than the one before,
// against a spring and a damper whose torque is the joint's.
TEST(TrailerDrawbarE2E, FollowsALaneChangeAndItsTurntableSettles)
{
    Project p{"lanechange", "", "", "", "", {}};
    p.testRun = "Vehicle = Compact\nTrailer = Drawbar2Axle\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\n"
                "Road.VhclStartPos = 20 0 0\nDrivMan.Init.Velocity = 90\nDrivMan.Init.GearNo = 4\nDrivMan.nDMan = 1\n"
                "DrivMan.0.TimeLimit = 8\nDrivMan.0.LatDyn = Sinus 10 period 2 1 1 abs 1\n"
                "DrivMan.0.LongDyn = VelControl 90\nDStore.dtFile = 0.001\n";
    p.trailers = {{"Drawbar2Axle", "Drawbar2Axle", gripTires(4) + "Pvt.Joint.c = 20000\nPvt.Joint.k = 2000\n"}};
    const AppRun r = runApp(p);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    const std::vector<double> time = r.column("Time"), rz = r.column("Tr.Pvt.rz"), rzv = r.column("Tr.Pvt.rzv");
    const std::vector<double> trq = r.column("Tr.Pvt.Trq");
    ASSERT_GT(time.size(), 7500u);
    for (size_t k = 1; k < time.size(); k++) // the torque of a step from the turn the step began with
        ASSERT_NEAR(trq[k], -20000 * rz[k - 1] - 2000 * rzv[k - 1], 1e-4 * (1 + std::fabs(trq[k]))) << "row " << k;
    // The swings after the car has stopped steering (at 3 s), one extreme of the turn after another.
    std::vector<double> peaks;
    const std::vector<double> after = from(rz, time, 3.0);
    for (size_t k = 1; k + 1 < after.size(); k++)
        if ((after[k] > after[k - 1] && after[k] >= after[k + 1]) ||
            (after[k] < after[k - 1] && after[k] <= after[k + 1]))
            peaks.push_back(std::fabs(after[k]));
    ASSERT_GE(peaks.size(), 4u);
    for (size_t k = 1; k < peaks.size() && peaks[k] > 1e-4; k++)
        EXPECT_LT(peaks[k], peaks[k - 1]) << "swing " << k;
    EXPECT_LT(std::fabs(after.back()), 0.05 * peaks.front());
    const size_t last = time.size() - 1;
    const double carY = r.column("Car.Fr1.ty")[last], trY = r.column("Tr.Fr1.ty")[last];
    EXPECT_GT(carY, 0.8) << "m: the car changed lanes";
    EXPECT_NEAR(trY, carY, 0.05);
    EXPECT_NEAR(wrap(r.column("Tr.Yaw")[last] - r.column("Car.Yaw")[last]), 0, 0.005);
}

// A semitrailer and a drawbar trailer behind it in a steady turn: the drawbar hangs on the first
// trailer's rear coupling point, whose quantities the first trailer declares; the car starts with
// the semitrailer in the joint start, the drawbar trailer through its own; its turntable turns.
TEST(TrailerDrawbarE2E, ADrawbarTrailerBehindASemitrailer)
{
    Project p{"train", "", "", kGripTires, "", {"-c"}};
    p.testRun = towing(driving("Circle.rd6", 20, 14), "Semi2Axle\nTrailer2 = Drawbar2Axle");
    p.trailers = {{"Drawbar2Axle", "Drawbar2Axle", gripTires(4)}};
    const AppRun r = runApp(p);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Vehicle&Trailer after starting conditions calculation with trailer"), std::string::npos);
    const std::vector<double> time = r.column("Time");
    ASSERT_GT(time.size(), 1300u);
    // Its hitch follows the rear coupling point closely along the road (within 1.5 cm while the
    // train settles on its springs in the first 0.25 s: the car's hitch, 0.95 m behind its rear
    // axle, has sunk under the semitrailer's nose, pitching the semitrailer by some 0.9 degrees,
    // which moves its rear coupling point off the place where the drawbar trailer's own start put
    // the hitch; the drawbar trailer swings back and forth about it, each swing about half the one
    // before, two of them in that time); vertically the drawbar hangs on the hitch's soft vertical
    // spring, which carries half the drawbar's weight.
    for (const char *a : {"x", "y"}) {
        const std::vector<double> h2 = r.column(std::string("Tr.Hitch2.t") + a),
                                  h = r.column(std::string("Tr2.Hitch.t") + a);
        ASSERT_EQ(h2.size(), time.size()) << a;
        for (size_t k = 0; k < time.size(); k++)
            ASSERT_NEAR(h[k], h2[k], time[k] < 0.25 ? 1.5e-2 : 5e-3) << a << ", row " << k;
    }
    for (const char *a : {"x", "y", "z"})
        EXPECT_EQ(r.column(std::string("Tr.Hitch2.Frc2Tr.") + a).size(), time.size()) << a;
    const size_t last = time.size() - 1;
    const double carried = r.column("Tr2.Hitch.Frc2Tr.z")[last];
    EXPECT_NEAR(carried, 0.5 * 40 * kG, 0.1 * 0.5 * 40 * kG);
    EXPECT_NEAR(r.column("Tr.Hitch2.Frc2Tr.z")[last], -carried, 1.0);
    const std::vector<double> pvt = from(r.column("Tr2.Pvt.rz"), time, 11);
    EXPECT_GT(mean(pvt), 0.05); // a left turn
    EXPECT_LT(spread(pvt), 0.01);
}

// A semi-trailing arm whose axis runs along y is a trailing arm: the wheel moves neither sideways nor
// turns about x or z (toe and camber aside), standing or driving on.
TEST(TrailerSuspensionE2E, SemiTrailingArmWithItsAxisAlongY)
{
    const std::string arm = "SuspF.Kin.0.Kind = SemiTrailingArm\nSuspF.Kin.0.L.AxlePos1 = -3.8 0.5 0.35\n"
                            "SuspF.Kin.0.L.AxlePos2 = -3.8 0.1 0.35\nSuspF.Kin.0.L.Toe = 0.002\n";
    const AppRun r =
        runApp({"arm", towing(driving("Circle.rd6", 20, 6), "Semi2Axle"), "", std::string(kGripTires) + arm, "", {}});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    const std::vector<double> q = r.column("Tr.CFL.q0"), ty = r.column("Tr.CFL.ty_kin"),
                              tyR = r.column("Tr.CFR.ty_kin");
    const std::vector<double> rx = r.column("Tr.CFL.rx_kin"), rz = r.column("Tr.CFL.rz_kin"),
                              rzR = r.column("Tr.CFR.rz_kin");
    ASSERT_GT(q.size(), 500u);
    EXPECT_GT(spread(q), 0.002) << "m: the wheel travels";
    for (size_t k = 0; k < q.size(); k++) {
        ASSERT_NEAR(ty[k], 0, 1e-7) << "row " << k;
        ASSERT_NEAR(tyR[k], 0, 1e-7) << "row " << k;
        ASSERT_NEAR(rx[k], 0, 1e-7) << "row " << k;
        ASSERT_NEAR(rz[k], -0.002, 1e-7) << "row " << k;
        ASSERT_NEAR(rzR[k], 0.002, 1e-7) << "row " << k;
    }
}

} // namespace

namespace {

// The chassis test data's twist beam moved under the trailer's front axle (x -4.2, y +-0.9, z 0.3).
std::string twistBeamUnderTrailer()
{
    std::istringstream in(apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "chassis/Data/Chassis/TwistBeam"));
    std::string out, line;
    while (std::getline(in, line)) {
        const size_t eq = line.find(" = ");
        const std::string key = line.substr(0, eq);
        const bool point =
            eq != std::string::npos &&
            (key.size() > 4 && (key.ends_with(".pos") || key.ends_with(".pntaxis") || key.ends_with(".pntplane")));
        if (point) {
            std::istringstream v(line.substr(eq + 3));
            double x, y, z;
            v >> x >> y >> z;
            std::ostringstream o;
            o << key << " = " << x - 4.3 << " " << y << " " << z;
            line = o.str();
        }
        out += line + "\n";
    }
    return out;
}

} // namespace

// A multibody axle under a trailer: its springs and stabilizer are the trailer's, reached by the
// trailer's wheel modules; the trailer stands on it and on its hitch, then takes the turn, the beam
// coupling the two wheels.
TEST(TrailerSuspensionE2E, TwistBeamUnderATrailer)
{
    const std::string axle = "SuspF.Kin.0.FName = TwistBeamTr\nSuspF.Spring.l0 = 0.3\n";
    Project p{"twistbeam", towing(driving("Circle.rd6", 20, 6), "Semi2Axle"), "", std::string(kGripTires) + axle, "",
              {}};
    p.chassis = {{"TwistBeamTr", twistBeamUnderTrailer()}};
    const AppRun r = runApp(p);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    const std::vector<double> time = r.column("Time"), q0 = r.column("Tr.CFL.q0"), q0R = r.column("Tr.CFR.q0"),
                              q1 = r.column("Tr.CFL.q1"), fzL = r.column("Tr.FzFL"), fzR = r.column("Tr.FzFR"),
                              spring = r.column("Tr.SpringFL.Frc");
    ASSERT_GT(time.size(), 500u);
    for (size_t k = 0; k < time.size(); k++) {
        // q1 is the right wheel's travel as the cycle began, a step behind the stored one.
        ASSERT_NEAR(q1[k], q0R[k], 2e-4) << "row " << k << ": the beam's left wheel sees the right one's travel";
        ASSERT_GT(fzL[k], 1000) << "row " << k;
        ASSERT_GT(fzR[k], 1000) << "row " << k;
        ASSERT_GT(spring[k], 1000) << "row " << k << ": the trailer's spring carries it";
    }
    // In the left turn the outer (right) wheel takes more load and compresses more.
    const size_t last = time.size() - 1;
    EXPECT_GT(fzR[last], fzL[last] + 200);
    EXPECT_GT(q0R[last], q0[last]);
}
