// The DoubleWishbone axle kind on the car's front axle, made from the chassis test data: its keys
// and their refusals, the rest solution, the steering rack as the maps' second input, the toe that
// follows it, the camber gain of the wishbones' geometry, and the stabilizer link's partner.
#include "doublewishbone_test_util.h"

#include "DataDict.h"
#include "Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace susptest;
using namespace vq::doublewishbone;

namespace {

const std::vector<std::string> kCoarse = {"Cfg.nSteps_qComp=5", "Cfg.nSteps_qSteer=5", "Cfg.nSteps_Frc=3"};

std::vector<std::string> coarseWith(std::vector<std::string> more)
{
    more.insert(more.begin(), kCoarse.begin(), kCoarse.end());
    return more;
}

class DoubleWishboneKindTest : public DoubleWishboneTest {
protected:
    bool make(const std::vector<std::string> &keys)
    {
        const int rc = create(doubleWishboneCar(keys));
        a = axle();
        return rc == 0 && a != nullptr;
    }
    // One cycle of the axle alone on the front records with the given inputs.
    int calc(double dt, double q0L, double q0R, double q2)
    {
        for (int s = 0; s < 2; s++) {
            tSuspKnCIF &f = IF(s);
            memset(f.Kin, 0, sizeof f.Kin);
            memset(f.Com, 0, sizeof f.Com);
            f.qComp = s == 0 ? q0L : q0R;
            f.qSteer = q2;
        }
        return LinkAxle_Calc(a, &IF(0), &IF(1), dt);
    }
    DoubleWishboneAxle *a = nullptr;
};

// The camber gain of the front view's four-bar, by hand from the pivot points: the lower wishbone
// turning about the line through its bushings, the upper about its own, the carrier between their
// ball joints; the wheel centre's vertical velocity and the carrier's rate about x.
double handCamberGain(const double Pl[2], const double Jl[2], const double Pu[2], const double Ju[2], const double W[2])
{
    // (y, z) of w ex x r: (-w r.z, w r.y).
    auto turn = [](double w, const double *from, const double *to, double out[2]) {
        out[0] = -w * (to[1] - from[1]);
        out[1] = w * (to[0] - from[0]);
    };
    double vL[2], vUl[2];
    turn(1.0, Pl, Jl, vL); // lower wishbone at unit rate
    // vU = wu x (Ju - Pu) = vL + wc x (Ju - Jl): two equations in wu and wc.
    const double a11 = -(Ju[1] - Pu[1]), a12 = (Ju[1] - Jl[1]);
    const double a21 = (Ju[0] - Pu[0]), a22 = -(Ju[0] - Jl[0]);
    const double det = a11 * a22 - a12 * a21;
    const double wc = (a11 * vL[1] - a21 * vL[0]) / det;
    turn(wc, Jl, W, vUl);
    return wc / (vL[1] + vUl[1]);
}

TEST_F(DoubleWishboneKindTest, MakesWithEitherIntegrator)
{
    for (const char *integ : {"LEIF", "Explicit"}) {
        SCOPED_TRACE(integ);
        resetAxle();
        ASSERT_TRUE(make(coarseWith({std::string("Integrator=") + integ}))) << testing::PrintToString(problems());
        for (int i = 0; i < nDOF; i++)
            EXPECT_EQ(*a->ax.qPtr[i], 0) << i;
        // Each bar half carries half the bar: its mass, inertia and weight.
        for (const tSide &d : a->m.S) {
            EXPECT_EQ(d.StabiBar.mass, 3);
            EXPECT_EQ(d.StabiBar.I[0][0], 0.2);
            EXPECT_NEAR(d.StabiBar.weight, -3 * 9.806, 0.01);
        }
    }
}


TEST_F(DoubleWishboneKindTest, KeysSetTheRackAsTheMapsSecondInput)
{
    const struct {
        std::vector<std::string> keys;
        int steer, rate, leif;
    } cases[] = {
        {{}, 1, 1, 1},
        {{"WithSteering=0", "OSRate=2"}, 0, 2, 1},
        {{"Integrator=Explicit"}, 1, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        resetAxle();
        ASSERT_TRUE(make(coarseWith(c.keys))) << testing::PrintToString(problems());
        EXPECT_EQ(a->m.WithSteering, c.steer);
        EXPECT_EQ(a->ax.UseLEIF, c.leif);
        if (c.rate > 0) {
            EXPECT_EQ(a->ax.OSR.OSRate, c.rate);
        }
        EXPECT_EQ(car.AxleF.KinModels.Entries[0].DoubleSided, 1);
        EXPECT_EQ(car.AxleF.ModRight.FrcFrame, 2);
        // The steering's rack travel or the opposite wheel's travel is the maps' second input.
        EXPECT_EQ((car.AxleF.ModLeft.Flags & SuspFlag_q2) != 0, c.steer == 1);
        EXPECT_EQ((car.AxleF.ModLeft.Flags & SuspFlag_q1) != 0, c.steer == 0);
        // LEIF: the carrier translations first, each side's carrier angles last, z x y.
        const double *r = a->m.S[1].WC.r_zxy;
        if (c.leif)
            EXPECT_TRUE(a->ax.qPtr[31] == r + 2 && a->ax.qPtr[32] == r && a->ax.qPtr[33] == r + 1);
        else
            EXPECT_TRUE(a->ax.qPtr[9] == r && a->ax.qPtr[10] == r + 1 && a->ax.qPtr[11] == r + 2);
        EXPECT_EQ(a->ax.qPtr[3], c.leif ? &a->m.S[1].WC.t[0] : &a->m.S[0].WC.r_zxy[0]);
    }
}

TEST_F(DoubleWishboneKindTest, RefusesARackMapWithoutNodesAroundItsMiddle)
{
    EXPECT_FALSE(make({"Cfg.nSteps_qSteer=1"}));
    EXPECT_TRUE(logged("'Cfg.nSteps_qSteer' = 1 must be odd and >= 3"));
    resetAxle();
    // Without the rack the map over rack travel is not made: its node count does not matter.
    EXPECT_TRUE(make(coarseWith({"WithSteering=0", "Cfg.nSteps_qSteer=1"}))) << testing::PrintToString(problems());
}

// A wishbone bushing on its ball joint leaves an arm with no direction to turn about: refused at
// the start by both points and the file, not by a start iteration that fails later.
TEST_F(DoubleWishboneKindTest, RefusesAWishboneArmOfNoLength)
{
    const struct {
        const char *key;
        const char *message;
    } cases[] = {
        {"WishLowL.BushF2Vhcl.pos=1.9 0.86 0.14",
         "'CarrierL.Joint2WishLow.pos' and 'WishLowL.BushF2Vhcl.pos' are one point: a lower wishbone arm of no "
         "length, file '"},
        {"WishLowR.BushR2Vhcl.pos=1.9 -0.86 0.14",
         "'CarrierR.Joint2WishLow.pos' and 'WishLowR.BushR2Vhcl.pos' are one point: a lower wishbone arm of no "
         "length, file '"},
        // The joint moved onto the bushing is the same fault.
        {"CarrierL.Joint2WishUpp.pos=2.02 0.55 0.56",
         "'CarrierL.Joint2WishUpp.pos' and 'WishUppL.BushF2Vhcl.pos' are one point: an upper wishbone arm of no "
         "length, file '"},
        {"WishUppR.BushR2Vhcl.pos=1.89 -0.8 0.5",
         "'CarrierR.Joint2WishUpp.pos' and 'WishUppR.BushR2Vhcl.pos' are one point: an upper wishbone arm of no "
         "length, file '"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        resetAxle();
        capture->clear();
        EXPECT_FALSE(make(coarseWith({c.key})));
        EXPECT_TRUE(logged(c.message)) << testing::PrintToString(problems());
        EXPECT_EQ(axle(), nullptr);
    }
}

TEST_F(DoubleWishboneKindTest, RestSolutionHoldsTheAxleAtItsDesignPosition)
{
    AppStartInfo.CarTrace = 1;
    for (const char *integ : {"LEIF", "Explicit"}) {
        SCOPED_TRACE(integ);
        resetAxle();
        capture->clear();
        ASSERT_TRUE(make(coarseWith({std::string("Integrator=") + integ}))) << testing::PrintToString(problems());
        EXPECT_TRUE(logged("Bench: RegulaFalsi-Calls: "));
        EXPECT_TRUE(logged("DoubleWishbone Axle Model Parameters"));
        EXPECT_TRUE(logged("Bushing StrRodR2Rack:"));
        EXPECT_TRUE(logged("Carrier L GenMass: "));
        // Without wheel loads, travel and rack travel a second of substeps moves nothing measurably.
        tSuspKnCIF L{}, R{};
        expectSecondAtRest(L, R, nDOF);
        EXPECT_NEAR(L.Kin[SuspKin_tz], 0, 2e-5);
        EXPECT_GT(a->ax.S[0].Plung.Frc2Wheel, 300) << "the tire carries the spring's preload";
        // The wishbones' bushings hold the carrier: the rest offsets solved are not zero, and the
        // front and rear bushing of a wishbone share theirs along x.
        const auto &w = a->m.S[0].WshUpp;
        EXPECT_NE(w.BushF.Length0[2], 0);
        EXPECT_EQ(w.BushF.Length0[0], w.BushR.Length0[0]) << "the bushings' axes are alike here";
    }
    AppStartInfo.CarTrace = 0;
}

// The toe follows the rack as the maps' derivative by the rack says, on both wheels alike, and
// the maps hold what the closure solves.
TEST_F(DoubleWishboneKindTest, ToeFollowsTheRack)
{
    // Maps wider than the car's, to the rack's and the travel's reach.
    ASSERT_TRUE(make({"Cfg.nSteps_Frc=3", "Cfg.nSteps_qComp=5", "Cfg.qComp_max=0.1", "Cfg.qSteer_max=0.08"}))
        << testing::PrintToString(problems());
    tSuspKnCIF L{}, R{};
    for (double q2 : {-0.06, -0.013, 0.0, 0.027, 0.07}) {
        SCOPED_TRACE(q2);
        for (double q0 : {0.0, 0.05}) { // on the travel's nodes, between the rack's
            memset(a->ax.refal_x0, 0, sizeof a->ax.refal_x0);
            L.qComp = R.qComp = q0;
            L.qSteer = R.qSteer = q2;
            ASSERT_EQ(a->solveKin(&L, &R), 0);
            ASSERT_EQ(calc(0, q0, q0, q2), 0);
            for (int s = 0; s < 2; s++) {
                const tSuspKnCIF &solved = s == 0 ? L : R, &map = IF(s);
                EXPECT_NEAR(map.Kin[SuspKin_rz], solved.Kin[SuspKin_rz], 2e-4) << s << ": toe";
                EXPECT_NEAR(map.Kin[SuspKin_rx], solved.Kin[SuspKin_rx], 5e-4) << s << ": camber";
            }
        }
    }
    const double h = 0.002;
    double rz[2][2];
    for (int k = 0; k < 2; k++) {
        ASSERT_EQ(calc(0, 0, 0, k == 0 ? -h : h), 0);
        for (int s = 0; s < 2; s++)
            rz[k][s] = IF(s).Kin[SuspKin_rz];
    }
    ASSERT_EQ(calc(0, 0, 0, 0), 0);
    for (int s = 0; s < 2; s++) {
        const double d = IF(s).dqSteer[SuspKin_rz];
        EXPECT_GT(d, 3) << "rad/m: the tie rods lie ahead of the wheels";
        EXPECT_NEAR((rz[1][s] - rz[0][s]) / (2 * h), d, 0.02 * d) << s;
    }
    EXPECT_NEAR(IF(0).dqSteer[SuspKin_rz], IF(1).dqSteer[SuspKin_rz], 0.1 * IF(0).dqSteer[SuspKin_rz]);
}

// Within a cycle's substeps the rack moves on by the rate and acceleration the records give for
// the cycle's start; held, it would jump at each cycle and ring the tie rods' bushings.
TEST_F(DoubleWishboneKindTest, RackMovesOnThroughTheSubsteps)
{
    ASSERT_TRUE(make(coarseWith({"OSRate=4"}))) << testing::PrintToString(problems());
    const double q = 0.01, qp = 0.2, qpp = 3, dt = 0.001;
    for (int s = 0; s < 2; s++) {
        IF(s).qSteer = q;
        IF(s).qpSteer = qp;
        IF(s).qppSteer = qpp;
    }
    SimCore.State = SCState_Simulate;
    ASSERT_EQ(LinkAxle_Calc(a, &IF(0), &IF(1), dt), 0);
    SimCore.State = SCState_Idle;
    const double t = 0.75 * dt; // the last substep's start
    EXPECT_NEAR(a->m.Rack.t[1], q + qp * t + 0.5 * qpp * t * t, 1e-12);
    EXPECT_NEAR(a->m.Rack.v[1], qp + qpp * t, 1e-12);
    EXPECT_EQ(a->m.Rack.a[1], qpp);
    EXPECT_EQ(a->subStepAt, 0) << "a call from outside the cycle takes the records as they are";
}

TEST_F(DoubleWishboneKindTest, CamberGainIsTheWishbonesGeometry)
{
    ASSERT_TRUE(make({"Cfg.nSteps_Frc=3", "Cfg.nSteps_qComp=9"})) << testing::PrintToString(problems());
    ASSERT_EQ(calc(0, 0, 0, 0), 0);
    for (int s = 0; s < 2; s++) {
        SCOPED_TRACE(s);
        const auto &d = a->m.S[s];
        const double y = s == 0 ? 1 : -1;
        // Front view (y, z): the pivot lines through both bushings, the ball joints, the wheel centre.
        const double Pl[2] = {d.WshLow.BushMid[1], d.WshLow.BushMid[2]};
        const double Jl[2] = {d.WshLow.Joint[1], d.WshLow.Joint[2]};
        const double Pu[2] = {d.WshUpp.BushMid[1], d.WshUpp.BushMid[2]};
        const double Ju[2] = {d.WshUpp.Joint[1], d.WshUpp.Joint[2]};
        const double W[2] = {a->ax.S[s].Wheel.pos[1], a->ax.S[s].Wheel.pos[2]};
        const double hand = handCamberGain(Pl, Jl, Pu, Ju, W);
        EXPECT_GT(std::fabs(hand), 0.2) << "rad/m: the short upper wishbone tilts the wheel";
        EXPECT_LT(hand * y, 0) << "its top inwards in bump";
        const double maps = IF(s).dqComp[SuspKin_rx] / IF(s).dqComp[SuspKin_tz];
        EXPECT_NEAR(maps, hand, 0.05 * std::fabs(hand));
    }
}

// Any value but 0 or 1 would weigh both of the link's partners in the Jacobian while its force
// acts on one: it is taken as 1, with a warning.
TEST_F(DoubleWishboneKindTest, StabilizerLinkPartnerIsTheCarrierOrTheLowerWishbone)
{
    const struct {
        const char *value;
        int taken;
        bool warned;
    } cases[] = {{"0", 0, false}, {"1", 1, false}, {"2", 1, true}, {"-1", 1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        resetAxle();
        // The link's lower point lies inboard of the carrier: travel and rack within reach.
        ASSERT_TRUE(make(
            coarseWith({"Cfg.qComp_max=0.05", "Cfg.qSteer_max=0.02", std::string("StabiLink.BushFrcOnWC=") + c.value})))
            << testing::PrintToString(problems());
        EXPECT_EQ(a->ax.BushFrcOnWC, c.taken);
        EXPECT_EQ(logged("'StabiLink.BushFrcOnWC' = " + std::string(c.value) + " taken as 1"), c.warned);
        const vq::linkaxle::BushingEval &e = a->bushings[10];
        EXPECT_EQ(e.b, &a->m.S[0].StbLink.Bush);
        EXPECT_EQ(e.p2, c.taken ? &a->m.S[0].Carrier2StLink : &a->m.S[0].WshLow2StLink);
    }
}

// Message 43 of 516 bytes: per side the four flags as read, sixteen design points from the side's
// wheel centre and the angles of five bushings' axes. The rack's centre is one point for both
// sides; the lower mounts sit on the body the flags name.
TEST_F(DoubleWishboneKindTest, AnimationMessage)
{
    ASSERT_TRUE(make(coarseWith({"Vehicle.DamperFrcOnWC=1", "WishLowL.BushF2Vhcl.pntaxis=2.12 0.55 0.15",
                                 "WishLowL.BushF2Vhcl.pntplane=2.02 0.45 0.15"})))
        << testing::PrintToString(problems());
    unsigned char msg[1024];
    int id = 0;
    ASSERT_EQ(a->animMessage(msg, &id), 516);
    EXPECT_EQ(id, 43);
    EXPECT_EQ(msg[0], 0);
    EXPECT_EQ(msg[1], 43);
    EXPECT_EQ(msg[3], 0); // the front axle's left module
    for (int block : {4, 260}) {
        EXPECT_EQ(msg[block], 1) << "steered";
        EXPECT_EQ(msg[block + 1], 0) << "spring on the lower wishbone";
        EXPECT_EQ(msg[block + 2], 1) << "damper on the carrier";
        EXPECT_EQ(msg[block + 3], 0) << "stabilizer links on the lower wishbones";
    }
    auto at = [&](int offset) { return animFloat(msg, offset); };
    const double *WL = a->ax.S[0].Wheel.pos, *WR = a->ax.S[1].Wheel.pos;
    const struct {
        int offset;
        double value;
    } points[] = {
        {8, 2.12 - WL[0]},   {12, 0.45 - WL[1]},   {16, 0.15 - WL[2]},  // lower front bushing
        {80, 2.04 - WL[0]},  {84, 0.0 - WL[1]},    {88, 0.266 - WL[2]}, // rack centre
        {92, 1.75 - WL[0]},  {96, 0.55 - WL[1]},                        // bar bearing
        {152, 1.94 - WL[0]}, {160, 0.145 - WL[2]},                      // damper bottom, on the carrier
        {164, 1.9 - WL[0]},  {168, 0.72 - WL[1]},                       // spring bottom, on the wishbone
        {176, 1.98 - WL[0]}, {180, 0.7 - WL[1]},                        // link bushing, on the wishbone
        {188, 1.98 - WL[0]}, {192, 0.7 - WL[1]},   {196, 0.3 - WL[2]},  // bar end
        {264, 2.12 - WR[0]}, {268, -0.45 - WR[1]},                      // the right side's
        {336, 2.04 - WR[0]}, {340, 0.0 - WR[1]},
    };
    for (const auto &p : points)
        EXPECT_NEAR(at(p.offset), p.value, 1e-6) << p.offset;
    // The left front lower bushing's x axis along the vehicle's y; the rear's as the vehicle's.
    EXPECT_NEAR(at(200), 0, 1e-6);
    EXPECT_NEAR(at(204), 0, 1e-6);
    EXPECT_NEAR(at(208), M_PI / 2, 1e-6);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(at(212 + 4 * k), 0, 1e-6) << k;
}

// The link's bushing is read under "StabiLinkL.Bush2WC." and its quantities are "StbLinkL.Bush.".
TEST_F(DoubleWishboneKindTest, QuantitiesKeepTheirNames)
{
    ASSERT_TRUE(make(kCoarse));
    for (const char *q : {"DoubleWishbone.SuspF.StbLinkL.Bush.Frc.x", "DoubleWishbone.SuspF.WishLowR.BushF2Vhcl.tz",
                          "DoubleWishbone.SuspF.StrRodL.Bush2StrRack.Frc.y", "DoubleWishbone.SuspF.StrRack.t_y",
                          "DoubleWishbone.SuspF.WCL.r_zxy.x", "DoubleWishbone.SuspF.StbBarR.r_y"})
        EXPECT_NE(DDictGetEntry(q), nullptr) << q;
    EXPECT_EQ(quantities("DoubleWishbone.SuspF.*"), 289);
}

} // namespace
