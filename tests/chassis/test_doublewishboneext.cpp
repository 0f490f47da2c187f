// The DoubleWishboneExtend axle kind on the car's front axle, made from the chassis test data: its
// refusals (no steering, the bar's bearings on the vehicle, the lower wishbones' vehicle bushings,
// maps without nodes), the rest solution over its 43 unknowns, the stabilizer links' partner, the
// watch on every acceleration and each axle's own solver state.
#include "doublewishboneext_test_util.h"
#include "susp_cycle.h"

#include "Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace susptest;
using namespace vq::doublewishboneext;

namespace {

const std::vector<std::string> kCoarse = {"Cfg.nSteps_qComp=5", "Cfg.nSteps_qSteer=5", "Cfg.nSteps_Frc=3"};

std::vector<std::string> coarseWith(std::vector<std::string> more)
{
    more.insert(more.begin(), kCoarse.begin(), kCoarse.end());
    return more;
}

class DoubleWishboneExtendKindTest : public DoubleWishboneExtendTest {
protected:
    bool make(const std::vector<std::string> &keys)
    {
        const int rc = create(doubleWishboneExtendCar(keys));
        a = axle();
        return rc == 0 && a != nullptr;
    }
    DoubleWishboneExtendAxle *a = nullptr;
};

TEST_F(DoubleWishboneExtendKindTest, CreatesAtRestOnItsDesignPosition)
{
    for (const char *integ : {"LEIF", "MV"}) {
        SCOPED_TRACE(integ);
        resetAxle();
        ASSERT_TRUE(make(coarseWith({std::string("Integrator=") + integ}))) << testing::PrintToString(problems());
        EXPECT_EQ(a->ax.n, nDOF);
        // The rest offsets make the design position an equilibrium: every acceleration small.
        tSuspKnCIF L{}, R{};
        a->setCoords(nullptr, true);
        a->step(&L, &R, 0, 0);
        for (int i = 0; i < nDOF; i++)
            EXPECT_NEAR(*a->ax.qppPtr[i], 0, 1e-3) << i;
    }
}

// What it cannot build it refuses, saying why, and leaves no axle behind.
TEST_F(DoubleWishboneExtendKindTest, RefusesWhatItCannotBuild)
{
    const struct {
        std::vector<std::string> axleKeys;
        const char *message;
    } cases[] = {
        {{"WithSteering=0"}, "Double Wishbone Extended without Steering System not possible!"},
        // The bar's bearings sit on the subframe: the vehicle's keys are not read.
        {{"Subframe.Joint2StBarL.pos", "Vehicle.Joint2StBarL.pos=1.75 0.55 0.3"}, "Subframe.Joint2StBarL.pos"},
        // The lower wishbones are borne on the subframe: their vehicle bushings are not read.
        {{"WishLowR.BushR2Sub.c_x", "WishLowR.BushR2Vhcl.c_x=5e6"}, "WishLowR.BushR2Sub.c_x"},
        {{"Subframe.BushRR2Vhcl.k"}, "Subframe.BushRR2Vhcl.k"},
        {{"SteerBox.mass"}, "SteerBox.mass"},
        // A wishbone bushing on its ball joint: on the subframe as on the vehicle.
        {{"WishLowL.BushR2Sub.pos=1.9 0.86 0.14"},
         "'CarrierL.Joint2WishLow.pos' and 'WishLowL.BushR2Sub.pos' are one point: a lower wishbone arm of no length"},
        {{"WishUppR.BushF2Vhcl.pos=1.89 -0.8 0.5"},
         "'CarrierR.Joint2WishUpp.pos' and 'WishUppR.BushF2Vhcl.pos' are one point: an upper wishbone arm of no "
         "length"},
        // The subframe's and the box's inertias are required, as their masses are.
        {{"Subframe.I"}, "No entry 'Subframe.I'"},
        {{"SteerBox.I"}, "No entry 'SteerBox.I'"},
        // A map's node counts below 3 leave no step.
        {{"Cfg.nSteps_qSteer=2"}, "'Cfg.nSteps_qSteer' = 2 must be odd and >= 3"},
        {{"Cfg.nSteps_qComp=1"}, "'Cfg.nSteps_qComp' = 1 must be odd and >= 3"},
        {{"Cfg.nSteps_Frc=0"}, "'Cfg.nSteps_Frc' = 0 must be odd and >= 3"},
        {{"OSRate=0"}, "'OSRate' = 0 must be from 1 to 1000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        resetAxle();
        capture->clear();
        EXPECT_FALSE(make(coarseWith(c.axleKeys)));
        EXPECT_TRUE(logged(c.message)) << testing::PrintToString(problems());
        EXPECT_EQ(axle(), nullptr);
    }
}

// Any value but 0 or 1 would weigh both of the link's partners in the Jacobian while its force
// acts on one: it is taken as 1, with a warning. The bar's halves weigh half the bar each.
TEST_F(DoubleWishboneExtendKindTest, StabilizerLinkPartnerIsTheCarrierOrTheLowerWishbone)
{
    const struct {
        const char *value;
        int taken;
        bool warned;
    } cases[] = {{"0", 0, false}, {"1", 1, false}, {"3", 1, true}, {"-2", 1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        resetAxle();
        // The link's lower point lies inboard of the carrier: travel and rack within its reach.
        ASSERT_TRUE(make(
            coarseWith({"Cfg.qComp_max=0.05", "Cfg.qSteer_max=0.02", std::string("StabiLink.BushFrcOnWC=") + c.value})))
            << testing::PrintToString(problems());
        EXPECT_EQ(a->ax.BushFrcOnWC, c.taken);
        EXPECT_EQ(logged("'StabiLink.BushFrcOnWC' = " + std::string(c.value) + " taken as 1"), c.warned);
        for (int s = 0; s < 2; s++) {
            const vq::doublewishbone::tSide &d = a->m.S[s];
            int found = 0;
            for (int k = 0; k < a->nBushings; k++)
                if (a->bushings[k].b == &d.StbLink.Bush) {
                    found++;
                    EXPECT_EQ(a->bushings[k].p2, c.taken ? &d.Carrier2StLink : &d.WshLow2StLink);
                }
            EXPECT_EQ(found, 1);
            EXPECT_DOUBLE_EQ(d.StabiBar.mass, 3);
            EXPECT_DOUBLE_EQ(d.StabiBar.weight, -9.806 * 3) << "N";
        }
    }
}

// With the rack far out the tie rods and wishbones have turned away from the design position: its
// Jacobian no longer holds the axle at the implicit integrator's step there (the car rolled over at
// 0.07 m of rack). The steer maps' outer columns take the Jacobian of their own pose, which does;
// the middle one keeps the design position's.
TEST_F(DoubleWishboneExtendKindTest, FarRackColumnsTakeTheJacobianOfTheirOwnPose)
{
    ASSERT_TRUE(make(kCoarse)) << testing::PrintToString(problems());
    ASSERT_EQ(a->ownJac.size(), 5u);
    EXPECT_EQ(a->ownJac[2], 0);
    const int n2 = nDOF * nDOF;
    for (int c : {0, 4}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(a->ownJac[c], 1);
        const double rack = (c - 2) * 0.04;
        std::vector<double> q(a->columnQ.begin() + c * nDOF, a->columnQ.begin() + (c + 1) * nDOF);
        a->setCoords(nullptr, true);
        a->jacobian();
        EXPECT_FALSE(a->jacobianHolds(q.data(), rack, 1));
        memcpy(a->ax.JacQ, &a->columnJac[(size_t)c * 2 * n2], n2 * sizeof(double));
        memcpy(a->ax.JacQp, &a->columnJac[(size_t)c * 2 * n2 + n2], n2 * sizeof(double));
        EXPECT_TRUE(a->jacobianHolds(q.data(), rack, 1));
    }
}

// An acceleration that is not a number is told once, wherever it lies: here the right side's block
// without mass while the subframe's row of B is still finite.
TEST_F(DoubleWishboneExtendKindTest, AnyNonFiniteAccelerationIsToldOnce)
{
    ASSERT_TRUE(make(coarseWith({"Integrator=Explicit"}))) << testing::PrintToString(problems());
    vq::doublewishbone::tSide &d = a->m.S[1];
    for (tBdy *b : {&d.Carrier, &a->ax.S[1].Wheel, &d.WishLow, &d.WishUpp, &d.SteerRod, &d.StabiLink, &d.StabiBar})
        Bdy_Clear(b);
    capture->clear();
    tSuspKnCIF L{}, R{};
    a->step(&L, &R, 0, 0.0002);
    EXPECT_TRUE(std::isfinite(a->ax.B[0]));
    EXPECT_EQ(capture->count("Model instability detected at T="), 1) << testing::PrintToString(problems());
    for (int k = 0; k < 2; k++)
        a->step(&L, &R, 0, 0.0002);
    EXPECT_EQ(capture->count("Model instability detected at T="), 1);
    EXPECT_TRUE(capture->has("Model instability detected at T=", LogKind_Err));
}

// Front and rear DoubleWishboneExtend axles solving their closure every cycle: each starts from its
// own last solution, so an unchanged cycle needs one evaluation, whatever the other axle did.
TEST_F(DoubleWishboneExtendKindTest, EachAxleKeepsItsOwnContinuationPoint)
{
    tInfos *inf = doubleWishboneExtendCar(coarseWith({"CalcMode=Stat"}));
    InfoSetStr(inf, "SuspR.Kin.0.FName",
               fileWith(coarseWith({"CalcMode=Stat", "RefPointInputSystem=1.8 0 0"})).c_str());
    for (const char *k : {"SuspF.Spring.l0", "SuspR.Spring.l0"})
        InfoSetStr(inf, k, "0.48");
    for (const char *s : {"SuspF", "SuspR"}) {
        for (const char *d : {".Damp_Push", ".Damp_Pull"})
            InfoSetTxtV(inf, (std::string(s) + d).c_str(), "0.0 0.0", "1.0 0.0", nullptr);
        InfoSetStr(inf, (std::string(s) + ".Buf_Push.tz0").c_str(), "0.09");
        InfoSetStr(inf, (std::string(s) + ".Buf_Pull.tz0").c_str(), "-0.09");
    }
    ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
    DoubleWishboneExtendAxle *front = axle(),
                             *rear =
                                 vq::doublewishboneext::doubleWishboneExtendOf(car.AxleR.KinModels.Entries[0].MdlLeft);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(rear, nullptr);
    ASSERT_EQ(cycle(0), 0);
    SimCore.State = SCState_Simulate;
    for (int k = 0; k < 50; k++) {
        for (int i = 0; i < 4; i++)
            car.pSuspMod[i]->q0 = (i < 2 ? 0.03 : -0.03) * std::min(1.0, (k + 1) / 40.0);
        ASSERT_EQ(cycle(0.001), 0) << k << ": " << testing::PrintToString(problems());
    }
    SimCore.State = SCState_Idle;
    for (DoubleWishboneExtendAxle *x : {front, rear}) {
        for (int i = 0; i < nDOF; i++)
            EXPECT_EQ(x->ax.refal_x0[i], *x->ax.qPtr[i]) << i;
        EXPECT_LE(x->solver.nIteration, 2) << "converged at once";
    }
    EXPECT_GT(front->m.S[0].WC.t[2], 0.015);
    EXPECT_LT(rear->m.S[0].WC.t[2], -0.015);
}

// The kind publishes under its base kind's word; the wishbone heights only when its own name is
// listed in "DataDict.AddQuants".
TEST_F(DoubleWishboneExtendKindTest, QuantitiesUnderTheBaseKindsWord)
{
    const struct {
        const char *addQuants;
        int count;
    } cases[] = {{"DoubleWishbone", 412}, {"DoubleWishboneExtend", 414}, {"*", 414}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.addQuants);
        resetAxle();
        InfoSetStr(SimCore.SimParam = InfoNew(), "DataDict.AddQuants", c.addQuants);
        ASSERT_TRUE(make(kCoarse)) << testing::PrintToString(problems());
        EXPECT_EQ(quantities("DoubleWishbone.SuspF.*"), c.count);
        EXPECT_EQ(quantities("DoubleWishboneExtend.*"), 0);
        for (const char *q : {"DoubleWishbone.SuspF.Subfrm.BushR2StrBox.Frc.x", "DoubleWishbone.SuspF.Subfrm.ra_zyx.y",
                              "DoubleWishbone.SuspF.StrBox.r_zx.z", "DoubleWishbone.SuspF.WishLowL.BushF2Vhcl.tz"})
            EXPECT_NE(DDictGetEntry(q), nullptr) << q;
        EXPECT_EQ(DDictGetEntry("DoubleWishbone.SuspF.WishLowL.BushF2Sub.tz"), nullptr);
        InfoDelete(SimCore.SimParam);
        SimCore.SimParam = nullptr;
    }
}

} // namespace
