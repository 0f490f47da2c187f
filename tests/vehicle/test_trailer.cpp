// The trailer model in the process: the two-axle semitrailer of tests/data behind the default car
// on a straight road. Data sets its creation refuses with their messages, the trapezoid hitch's
// linkage tables, the hitch uncoupled and the articulation wrapped, a wheel's rotation under its
// brake, a lifted tire, the car's standby, loads written during the run, and which quantities a
// trailer declares.
#include "trailer_test_util.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

using trailertest::TrailerTest;
constexpr double kDeg = 0.017453292;

struct Refusal {
    const char *name;
    const char *keys;
    const char *message;
};

// Data sets the creation refuses: each fails with its message, and the trailer is deleted again.
TEST_F(TrailerTest, CreationRefusesBrokenDataSetsWithTheirMessages)
{
    const Refusal cases[] = {
        {"no identification", "-FileIdent", "Old trailer data set, please convert with Dizezer-EVA"},
        {"model in other letter case", "VehicleModel = semi_2axle", "Unknown trailer model 'semi_2axle'"},
        {"drawbar trailer without its turntable", "VehicleModel = Drawbar_2Axle", "No entry 'Pvt.Bdy.mass'"},
        {"middle axle behind the rear one",
         "VehicleModel = Semi_3Axle\nTire.4 = Dummy\nTire.5 = Dummy\nWheelCarrier.ml.mass = 20\n"
         "WheelCarrier.ml.pos = -5.4 0.9 0.3\nWheelCarrier.mr.mass = 20\nWheelCarrier.mr.pos = -5.4 -0.9 0.3\n"
         "Wheel.ml.mass = 20\nWheel.ml.pos = -5.4 0.9 0.3\nWheel.mr.mass = 20\nWheel.mr.pos = -5.4 -0.9 0.3\n"
         "SuspM.Kin.N = 1\nSuspM.Kin.0.Kind = Linear\nSuspM.Com.N = 0\nSuspM.Spring = 60000\n",
         "The position of middle Wheel-Carrier must be between Front and Rear Wheel-Carrier"},
        {"no tire", "Tire.2 =", "Trailer: No key 'Tire.2' or empty entry"},
        {"unknown hitch", "Hitch.Kind = Towbar", "Trailer: Unknown hitch kind 'Towbar'"},
        {"no hitch point", "-Hitch.pos", "No (1 x 3) table 'Hitch.pos'"},
        {"undamped hitch", "Hitch.c_k = 0", "Damping of trailer hitch must be greater than zero"},
        {"no stiffness time", "Hitch.nTPoints = 0", "Trailer: 'Hitch.nTPoints' = 0 gives the hitch no finite default"},
        {"parallel trapezoid bars",
         "Hitch.Kind = Trapez\nHitch.Trapez.b1 = 1\nHitch.Trapez.b2 = 1\nHitch.Trapez.ab = 0.5",
         "has no linkage position for articulation angles of 0 deg and more"},
        {"trapezoid bars turned back",
         "Hitch.Kind = Trapez\nHitch.Trapez.b1 = 0.4\nHitch.Trapez.b2 = 0.8\nHitch.Trapez.ab = -0.3",
         "has no linkage position for articulation angles of 0 deg and more"},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        log.lines().clear();
        EXPECT_EQ(newTrailer(c.keys), -1);
        EXPECT_TRUE(log.has(c.message, LogKind_Err)) << ::testing::PrintToString(log.problems());
        EXPECT_EQ(trailer.MV, nullptr);
        for (const tTire &t : trailer.Tire)
            EXPECT_EQ(t.Inst, nullptr);
        EXPECT_EQ(Trailer.SimPhase, SP_End);
    }
    log.lines().clear();
    EXPECT_EQ(newTrailer("Tire.2 =\nTire.3 ="), -1);
    EXPECT_EQ(log.count("or empty entry"), 2); // one message per wheel
}

// Hitch data the formulas give a hitch for: a trapezoid with a coupler of no width is a fixed point,
// one whose bars lock at 63 deg keeps its hitch point there beyond (with a warning); a negative
// stiffness time gives the rates of the positive one, and none at all is taken with rates given.
TEST_F(TrailerTest, HitchDataTheFormulasGiveAHitchFor)
{
    ASSERT_EQ(newTrailer("Hitch.Kind = Trapez\nHitch.Trapez.b1 = 0\nHitch.Trapez.b2 = 1\nHitch.Trapez.ab = 0.6"), 0)
        << ::testing::PrintToString(log.problems());
    for (int j = 0; j < Trailer_nTrapez; j++)
        ASSERT_TRUE(std::fabs(trailer.Hitch.TrapezX[j]) < 1e-12 && std::fabs(trailer.Hitch.TrapezY[j]) < 1e-12) << j;
    log.lines().clear();
    ASSERT_EQ(newTrailer("Hitch.Kind = Trapez\nHitch.Trapez.b1 = 0.4\nHitch.Trapez.b2 = 0.8\nHitch.Trapez.ab = 0.3"),
              0);
    EXPECT_TRUE(log.has("reaches 63 deg of articulation; beyond, its hitch point stays where it is", LogKind_Warn))
        << ::testing::PrintToString(log.lines());
    EXPECT_LT(trailer.Hitch.TrapezX[63], -1); // the virtual point far behind the coupler near lock
    for (int j = 64; j < Trailer_nTrapez; j++) {
        EXPECT_EQ(trailer.Hitch.TrapezX[j], trailer.Hitch.TrapezX[63]) << j;
        EXPECT_EQ(trailer.Hitch.TrapezY[j], trailer.Hitch.TrapezY[63]) << j;
    }
    ASSERT_EQ(newTrailer("Hitch.nTPoints = 60"), 0);
    const double c = trailer.Hitch.c[0], k = trailer.Hitch.k[0];
    ASSERT_EQ(newTrailer("Hitch.nTPoints = -60"), 0);
    EXPECT_EQ(trailer.Hitch.c[0], c);
    EXPECT_EQ(trailer.Hitch.k[0], k);
    ASSERT_EQ(newTrailer("Hitch.nTPoints = 0\nHitch.c = 1e6\nHitch.k = 5e4"), 0);
    EXPECT_EQ(trailer.Hitch.c[2], 1e6);
    EXPECT_EQ(trailer.Hitch.k[2], 5e4);
}

// A negative per-direction rate is refused with its message; the creation goes on without it.
TEST_F(TrailerTest, NegativeRatesOfOneDirectionAreNotTakenOver)
{
    EXPECT_EQ(newTrailer("Hitch.c = 1e6\nHitch.k = 5e4\nHitch.c_y = -3\nHitch.k_z = -1\nHitch.c_z = 2e5"), 0);
    EXPECT_TRUE(log.has("Spring value of trailer hitch must be greater than zero", LogKind_Err));
    EXPECT_TRUE(log.has("Damper value of trailer hitch must be greater than zero", LogKind_Err));
    EXPECT_EQ(trailer.Hitch.c[0], 1e6);
    EXPECT_EQ(trailer.Hitch.c[1], 1e6);
    EXPECT_EQ(trailer.Hitch.c[2], 2e5);
    EXPECT_EQ(trailer.Hitch.k[2], 5e4);
}

// The virtual hitch point of a trapezoid linkage at 0 deg lies where the two bars' lines meet:
// ab b1 / (b2 - b1) behind the coupler; every table entry up to 89 deg is set. Beyond the table
// the point stays at its last entry, the lateral part with the angle's sign.
TEST_F(TrailerTest, TrapezoidTablesStartWhereTheBarsMeetAndHoldTheirLastEntryBeyond)
{
    const struct {
        double b1, b2, ab;
    } geometries[] = {{0.5, 1.0, 0.6}, {0.3, 1.2, 0.8}, {0.8, 1.6, 1.0}};
    for (const auto &g : geometries) {
        char keys[160];
        snprintf(keys, sizeof keys,
                 "Hitch.Kind = Trapez\nHitch.Trapez.b1 = %g\nHitch.Trapez.b2 = %g\nHitch.Trapez.ab = %g", g.b1, g.b2,
                 g.ab);
        ASSERT_EQ(newTrailer(keys), 0) << ::testing::PrintToString(log.problems());
        EXPECT_NEAR(trailer.Hitch.TrapezX[0], g.ab * g.b1 / (g.b2 - g.b1), 1e-9);
        EXPECT_NEAR(trailer.Hitch.TrapezY[0], 0, 1e-9);
        for (int j = 1; j < Trailer_nTrapez; j++)
            ASSERT_TRUE(std::isfinite(trailer.Hitch.TrapezX[j]) &&
                        (trailer.Hitch.TrapezX[j] != 0 || trailer.Hitch.TrapezY[j] != 0))
                << j;
    }
    startBoth();
    double point[2][3];
    for (int side = 0; side < 2; side++) {
        trailer.Fr1.r_zyx[2] = car.Fr1.r_zyx[2] + (side == 0 ? 100 : -100) * kDeg;
        trailer_CalcPre(&Trailer, &trailer);
        ASSERT_EQ(trailer_Calc(&Trailer, &trailer, 0.001), -1); // far beyond the limit of 70 deg
        memcpy(point[side], trailer.Hitch.FrcPos, sizeof point[side]);
        Trailer.SimPhase = SP_Sim;
    }
    EXPECT_NEAR(point[1][0], point[0][0], 1e-12);
    EXPECT_NEAR(point[1][1], -point[0][1], 1e-12);
}

// Uncoupled, neither body feels the hitch, and no articulation is too large; the articulation
// of yaws more than half a turn apart is taken the short way round.
TEST_F(TrailerTest, AnUncoupledTrailerPassesNoHitchLoadAndWrapsItsArticulation)
{
    ASSERT_EQ(newTrailer(), 0);
    startBoth();
    Trailer.CouplingFactor = 0;
    trailer.Fr1.r_zyx[2] = car.Fr1.r_zyx[2] + 2 * M_PI - 0.3; // 0.3 rad the other way, wrapped
    const int errors = Log_nError;
    trailer_CalcPre(&Trailer, &trailer);
    EXPECT_EQ(trailer_Calc(&Trailer, &trailer, 0.001), 0);
    trailer_CalcPost(&Trailer, &trailer);
    EXPECT_EQ(Log_nError, errors);
    EXPECT_NEAR(trailer.Hitch.ArtAngle, -0.3, 1e-9);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(trailer.Hitch.Frc2Tr_0[k], 0.0);
        EXPECT_EQ(trailer.Hitch.Trq2Tr_0[k], 0.0);
        EXPECT_EQ(Vehicle.Hitch_Frc2Car[k], 0.0);
        EXPECT_EQ(Vehicle.Hitch_Trq2Car[k], 0.0);
    }
}

struct WheelCase {
    const char *name;
    double rotv, T, brake, ext; // rad/s, Nm
    double rotvAfter;           // rad/s after one step of 1 ms (J = 2 kg m^2)
};

// The brake stops a wheel within a step at most, never turns it backwards, and holds it at rest.
TEST(TrailerWheel, TheBrakeStopsTheWheelButNeverTurnsItBack)
{
    const WheelCase cases[] = {
        {"free", 10, 4, 0, 0, 10 + 4 / 2.0 * 0.001},
        {"braked", 10, 0, 1000, 0, 10 - 1000 / 2.0 * 0.001},
        {"braked to rest", 0.2, 0, 1000, 0, 0},
        {"held at rest against the tire", 0, 300, 1000, 0, 0},
        {"driven through the brake", 0, 3000, 1000, 0, (3000 - 1000) / 2.0 * 0.001},
        {"external torque", 5, 0, 0, -20, 5 - 20 / 2.0 * 0.001},
    };
    for (const WheelCase &c : cases) {
        SCOPED_TRACE(c.name);
        tSuspMod m{};
        m.WheelBdy.I[1][1] = 1.5;
        m.TwinWheelBdy.I[1][1] = 0.5;
        m.TireCP.Trq_T2W = c.T;
        tTrailerWheelRot r{};
        r.rotv = c.rotv;
        r.Trq_Brake = c.brake;
        r.Trq_Ext = c.ext;
        WheelEquations(&m, &r, 0.001);
        EXPECT_NEAR(r.rotv, c.rotvAfter, 1e-12);
        EXPECT_NEAR(r.rot, r.rotv * 0.001, 1e-15);
        EXPECT_LE(std::fabs(r.Trq_BrakeApplied), c.brake);
    }
}

// A tire off the ground in the simulation carries nothing, and its contact keeps its last place.
TEST_F(TrailerTest, ALiftedTireCarriesNothing)
{
    ASSERT_EQ(newTrailer(), 0);
    startBoth();
    tSuspMod *m = trailer.pSuspMod[2];
    const tSuspTireCP before = m->TireCP;
    ASSERT_GT(before.Tire.Frc_W[2], 1000);
    m->t_0[2] += 0.5; // the wheel centre half a metre up
    trailer_Tire_Calc(m, &trailer.Tire[2], Env.Road, SP_Sim, 0.001);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(m->TireCP.Tire.Frc_W[k], 0.0);
        EXPECT_EQ(m->TireCP.Tire.FrcC[k], 0.0);
        EXPECT_EQ(m->TireCP.Tire.Trq_W[k], 0.0);
        EXPECT_EQ(m->TireCP.CP_0[k], before.CP_0[k]);
    }
    EXPECT_EQ(m->TireCP.Trq_T2W, 0.0);
}

// In the car's standby the trailer's body stands still; its wheels turn on.
TEST_F(TrailerTest, InTheCarsStandbyTheBodyStandsWhileTheWheelsTurn)
{
    DrivMan.Init.Velocity = 5;
    ASSERT_EQ(newTrailer(), 0);
    startBoth();
    Car.StandbyMode = 1;
    const std::vector<double> t0(trailer.Fr1.t_0, trailer.Fr1.t_0 + 3);
    const double rot0 = trailer.WhlRot[0].rot;
    ASSERT_EQ(runBoth(0.2), 0);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(trailer.Fr1.t_0[k], t0[k]);
    EXPECT_EQ(trailer.Fr1.rv_zyx[0], 0.0);
    EXPECT_EQ(trailer.Fr1.rv_zyx[1], 0.0);
    EXPECT_GT(trailer.WhlRot[0].rot - rot0, 0.1 * 5 / 0.3); // rolling on at about 5 m/s
}

// A load written into the public record during the run is taken into the body at the next step;
// a load of less than 10 g is none.
TEST_F(TrailerTest, LoadsWrittenDuringTheRunAreTakenAtTheNextStep)
{
    ASSERT_EQ(newTrailer(), 0);
    startBoth();
    Trailer.Load[1].mass = 500;
    Trailer.Load[1].t[0] = -4.5;
    Trailer.Load[1].t[2] = 1.0;
    ASSERT_EQ(runBoth(0.001), 0);
    EXPECT_EQ(trailer.TrailerLoad.mass, 500.0);
    EXPECT_NEAR(trailer.TrailerLoad.weight, -500 * 9.806, 1e-9);
    EXPECT_EQ(trailer.TrailerLoad.pos[0], -4.5);
    EXPECT_EQ(trailer.ConBdy1.mass, 2500.0);
    Trailer.Load[1].mass = 0.005;
    ASSERT_EQ(runBoth(0.001), 0);
    EXPECT_EQ(trailer.TrailerLoad.mass, 0.0);
    EXPECT_EQ(trailer.TrailerLoad.weight, 0.0);
}

// Equations without a solution (a trailer without mass) end the step with its failure, said once,
// and put the trailer into its end phase; the run ends on that failure.
TEST_F(TrailerTest, NonFiniteAccelerationsEndTheRun)
{
    ASSERT_EQ(newTrailer(), 0);
    startBoth();
    for (tBdy *b : {&trailer.Body, &trailer.TrimLoad, &trailer.TrailerLoad})
        *b = tBdy{};
    for (int i = 0; i < 4; i++)
        trailer.pSuspMod[i]->WCBdy = tBdy{};
    log.lines().clear();
    EXPECT_EQ(runBoth(0.01), -1);
    EXPECT_EQ(Trailer.SimPhase, SP_End);
    EXPECT_EQ(log.count("give a non-finite acceleration"), 1) << ::testing::PrintToString(log.problems());
    EXPECT_EQ(runBoth(0.01), 0); // at its end the trailer is brought to rest, saying nothing more
    EXPECT_EQ(log.count("give a non-finite acceleration"), 1);
}

// A trailer kept for the next run (the vehicle not reloaded) starts behind the hitch at rest,
// heading along the road as a new one does, wherever the previous run left it and whatever its
// heading then.
TEST_F(TrailerTest, AKeptTrailerStartsBehindTheHitchAlongTheRoad)
{
    ASSERT_EQ(newTrailer(), 0);
    startBoth();
    const double x = trailer.Fr1.t_0[0];
    ASSERT_EQ(runBoth(0.5), 0);
    trailer.Fr1.t_0[0] += 50; // where a previous run might have ended, turned and rolling
    trailer.Fr1.r_zyx[2] = 0.7;
    trailer.Fr1.v_0[0] = 8;
    trailer.pSuspMod[3]->q0 = 0.05;
    Trailer_SoftDelete();
    ASSERT_EQ(Trailer_SoftNew(), 0);
    car.StartCond = tCarStartCond{};
    startBoth();
    EXPECT_NEAR(trailer.Fr1.r_zyx[2], 0, 1e-6);
    EXPECT_NEAR(trailer.Fr1.t_0[0], x, 0.05);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(trailer.Hitch.t_0[k], Vehicle.Hitch[k], 1e-3) << k;
        EXPECT_NEAR(trailer.Fr1.v_0[k], 0, 1e-9) << k;
    }
}

// The wheels' quantities for the four wheels of the variant; the second coupling point's only for
// the first of two trailers.
TEST_F(TrailerTest, DeclaresTheQuantitiesOfItsWheelsAndOfTheSecondHitchWhenOneHangsThere)
{
    ASSERT_EQ(newTrailer(), 0);
    for (const char *name :
         {"Tr.FzFL", "Tr.FzRR", "Tr.WheelSpd_RL", "Tr.Hitch.Frc2Tr.z", "Tr.SimPhase", "Tr.Load.2.mass"})
        EXPECT_NE(DDictGetEntry(name), nullptr) << name;
    for (const char *name : {"Tr.FzML", "Tr.Hitch2.tx", "Tr.Pvt.rz", "Tr.Drw.ry"})
        EXPECT_EQ(DDictGetEntry(name), nullptr) << name;
    Vehicle_nTrailer = SimCore.nTrailer = 2;
    trailer_DeclQuants(&Trailer, &trailer, "Tr.");
    EXPECT_NE(DDictGetEntry("Tr.Hitch2.tx"), nullptr);
}

// A drawbar trailer: its turntable's and drawbar's bodies from their joints, its front carriers
// placed from the turntable's joint, its hitch on the drawbar's end (a fifth wheel whatever the data
// set asks, said with a warning), its hitch force in the drawbar's frame, its articulation with the
// turntable's turn, its restoring torques, its aerodynamic point on the body, and its quantities.
TEST_F(TrailerTest, ADrawbarTrailersHitchSitsOnItsDrawbar)
{
    ASSERT_EQ(newTrailer("Hitch.Kind = Ball\nHitch.pos = 1.8 0 0.5\nPvt.Joint.c = 2000\nPvt.Joint.k = 300\n"
                         "Drw.Joint.c = 50\nAero.Marker.pos = -3 0 1.5",
                         "Drawbar2Axle"),
              0)
        << ::testing::PrintToString(log.problems());
    EXPECT_TRUE(log.has("Drawbar-Trailer supports only the hitch model 'FifthWheel'", LogKind_Warn));
    EXPECT_TRUE(log.has("Drawbar-Trailer: Hitch-Position z is outside drawbar", LogKind_Warn));
    EXPECT_EQ(trailer.Hitch.Kind, TrHitch_FifthWheel);
    const double *P = trailer.Pvt.JointPos, *D = trailer.Drw.JointPos, *H = trailer.Hitch.pos;
    EXPECT_EQ(std::vector<double>(P, P + 3), (std::vector<double>{-1.0, 0, 0.5}));
    EXPECT_NEAR(D[0], 0.8, 1e-12); // from the turntable's joint
    EXPECT_NEAR(D[2], -0.05, 1e-12);
    EXPECT_NEAR(H[0], 2.0, 1e-12); // from the drawbar's joint, at its height
    EXPECT_EQ(H[2], 0.0);
    EXPECT_NEAR(trailer.Pvt.BdyRel.pos[2], -0.05, 1e-12);
    EXPECT_NEAR(trailer.Drw.BdyRel.pos[0], 1.0, 1e-12);
    EXPECT_NEAR(trailer.pSuspMod[0]->DesignPos[0], 0.0, 1e-12);  // the front axle turns with the turntable
    EXPECT_NEAR(trailer.pSuspMod[2]->DesignPos[0], -4.5, 1e-12); // the rear one rides on the body
    EXPECT_NEAR(trailer.SprungBdy.mass, 1800 + 150 + 40, 1e-9);
    for (const char *name : {"Tr.Pvt.rz", "Tr.Pvt.rzv", "Tr.Pvt.rza", "Tr.Pvt.Trq", "Tr.Drw.ry", "Tr.Drw.Trq"})
        EXPECT_NE(DDictGetEntry(name), nullptr) << name;

    startBoth();
    EXPECT_EQ(Trailer.SimPhase, SP_Sim);
    trailer.Pvt.rz = 0.1;
    trailer.Pvt.rzv = 0.2;
    trailer.Drw.ry = 0.05;
    ASSERT_EQ(runBoth(0.001), 0);
    EXPECT_NEAR(trailer.Pvt.Trq, -2000 * 0.1 - 300 * 0.2, 1e-9);
    EXPECT_NEAR(trailer.Drw.Trq, -50 * 0.05, 1e-9);
    EXPECT_NEAR(Trailer.ArtAngle, 0.1, 1e-3); // car and body head alike: the turntable's turn
    // The hitch force in the drawbar's frame, which the turntable and the drawbar turn.
    double F1[3] = {0, 0, 0};
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++)
            F1[a] += trailer.Drw.Tr2Fr0[b][a] * trailer.Hitch.Frc2Tr_0[b];
    for (int a = 0; a < 3; a++)
        EXPECT_NEAR(F1[a], trailer.Hitch.Frc2Tr_1[a], 1e-6 * (1 + std::fabs(F1[a]))) << a;
    EXPECT_NE(trailer.Drw.Tr2Fr0[0][1], trailer.Fr1.Tr2Fr0[0][1]);
    // The wind is taken at the marker on the body (as the step began: within a millimetre).
    double m[3];
    for (int a = 0; a < 3; a++)
        m[a] = trailer.Fr1.t_0[a] + trailer.Fr1.Tr2Fr0[a][0] * -3 + trailer.Fr1.Tr2Fr0[a][2] * 1.5;
    for (int a = 0; a < 3; a++)
        EXPECT_NEAR(VehicleTr[0].WindPos[a], m[a], 1e-3) << a;
}

struct JointCase {
    const char *name;
    const char *first, *second; // fixtures; no second: one trailer
    int unknowns;               // of the joint system; 0: no joint start
};

// Car and semitrailers start together, each trace line of the joint system holding every unknown and
// every residual however many there are; a drawbar trailer keeps its own start, as a first trailer
// leaving the car alone, as a second one taking no part.
TEST_F(TrailerTest, TheJointStartTakesTheSemitrailersOnly)
{
    const JointCase cases[] = {
        {"two three-axle semitrailers", "Semi3Axle", "Semi3Axle", 3 + 4 + 11 + 11},
        {"a drawbar trailer behind a semitrailer", "Semi2Axle", "Drawbar2Axle", 3 + 4 + 9},
        {"a drawbar trailer", "Drawbar2Axle", nullptr, 0},
    };
    for (const JointCase &c : cases) {
        SCOPED_TRACE(c.name);
        Vehicle_nTrailer = SimCore.nTrailer = 1;
        ASSERT_EQ(newTrailer("", c.first), 0);
        if (c.second != nullptr) {
            ASSERT_EQ(newSecond("", c.second), 0);
        }
        SimCore.State = SCState_Start;
        ASSERT_EQ(Car_StaticCond_Calc(), 0);
        ASSERT_EQ(Trailer_StaticCond_Calc(), 0);
        const double carZ = car.Fr1.t_0[2], secondX = trailer2.Fr1.t_0[0];
        log.lines().clear();
        SimCore.LogVerbose = 4;
        EXPECT_EQ(CarAndTrailer_StaticCond_Calc(), 0);
        SimCore.LogVerbose = 0;
        EXPECT_EQ(Car.SimPhase, SP_Sim);
        EXPECT_EQ(Trailer.SimPhase, SP_Sim);
        int lines = 0;
        for (const vqtest::LoggedLine &line : log.lines()) {
            const std::string &l = line.text;
            const size_t x = l.find(": x:"), f = l.find("   f:");
            if (x == std::string::npos || f == std::string::npos || c.unknowns == 0)
                continue;
            std::istringstream xs(l.substr(x + 4, f - x - 4)), fs(l.substr(f + 5));
            int nx = 0, nf = 0;
            for (double v; xs >> v;)
                nx++;
            for (double v; fs >> v;)
                nf++;
            if (nx == c.unknowns) { // the coupled system (the others have fewer)
                ASSERT_EQ(nf, c.unknowns) << l;
                lines++;
            }
        }
        if (c.unknowns == 0) {
            EXPECT_EQ(car.Fr1.t_0[2], carZ); // the car keeps its own equilibrium
            EXPECT_EQ(lines, 0);
        } else {
            EXPECT_GT(lines, 0);
            EXPECT_NE(car.Fr1.t_0[2], carZ); // under the semitrailer's load
        }
        if (c.second != nullptr && std::string(c.second) == "Drawbar2Axle") {
            EXPECT_EQ(trailer2.Fr1.t_0[0], secondX); // the drawbar trailer takes no part
        }
        Trailer_Delete();
        InfoDelete(tr2Inf);
        tr2Inf = nullptr;
        SimCore.Trailer2Inf = nullptr;
        ASSERT_EQ(create(), 0); // a fresh car for the next case
    }
}

} // namespace
