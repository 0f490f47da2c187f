// The FourLinkExtend axle kind on the car's rear axle, made from the chassis test data: the
// subframe's keys and their refusals, its geometry and the coordinate orders, the rest solution
// with its four shared mount offsets, the stabilizer-link switch read as 0 or 1, the frame's map
// step counts refused, a failing carrier block told, the continuation point of each axle, the
// printout and the subframe's quantities.
#include "fourlink_test_util.h"

#include "DataDict.h"
#include "Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace susptest;
using vq::fourlinkext::nDOF;
using vq::fourlinkext::tSuspMBSModel;

namespace {

const std::vector<std::string> kCoarse = {"Cfg.nSteps_qComp=5", "Cfg.nSteps_Frc=3"};

std::vector<std::string> coarseWith(std::vector<std::string> more)
{
    more.insert(more.begin(), kCoarse.begin(), kCoarse.end());
    return more;
}

class FourLinkExtendKindTest : public FourLinkTest {
protected:
    FourLinkExtendKindTest() : FourLinkTest("FourLinkExtend") {}
    bool make(const std::vector<std::string> &keys)
    {
        const int rc = create(fourLinkCar(keys));
        a = linkAxle();
        r = a != nullptr ? extRecord() : nullptr;
        return rc == 0 && a != nullptr;
    }
    void TearDown() override
    {
        AppStartInfo.CarTrace = 0;
        FourLinkTest::TearDown();
    }

    vq::linkaxle::LinkAxle *a = nullptr;
    tSuspMBSModel *r = nullptr;
};

TEST_F(FourLinkExtendKindTest, SubframeGeometryAndCoordinateOrders)
{
    for (const char *integ : {"LEIF", "Explicit"}) {
        SCOPED_TRACE(integ);
        resetAxle();
        ASSERT_TRUE(make(coarseWith({std::string("Integrator=") + integ}))) << testing::PrintToString(problems());
        EXPECT_EQ(a->ax.n, 44);
        EXPECT_STREQ(a->kind.name, "FourLinkExtend");
        // Mounts at x 0.35 and -0.2, y +-0.35, z 0.25: the centre is their mean.
        const double c[3] = {0.075, 0, 0.25};
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(r->Vhcl2Sub[k], c[k], 1e-15);
            EXPECT_NEAR(r->Sub2Mount[vq::fourlinkext::MountFL].xtof[k],
                        r->Subfrm.Bush[vq::fourlinkext::MountFL].pos[k] - c[k], 1e-15);
            EXPECT_EQ(r->Vhcl2Mount[vq::fourlinkext::MountRR].xtof[k], r->Subfrm.Bush[vq::fourlinkext::MountRR].pos[k]);
            // The links' bushings and the bar bearings lie on the subframe, the trailing arms' on the vehicle.
            EXPECT_NEAR(r->S[0].WshLow.e.Vhcl2Link.xtof[k], r->S[0].WshLow.e.Bush2Vhcl.pos[k] - c[k], 1e-15);
            EXPECT_NEAR(r->S[1].Vhcl2StabiBar[k], r->S[1].Joint2StBar[k] - c[k], 1e-15);
            EXPECT_EQ(r->S[0].TrlArm.e.Vhcl2Link.xtof[k], r->S[0].TrlArm.e.Bush2Vhcl.pos[k]);
        }
        EXPECT_EQ(r->S[0].WshUpp.e.Vhcl2Link.TrBdy2Vhcl, r->Subfrm.TrBdy2Vhcl);
        EXPECT_EQ(r->S[0].Joint2StBar[1], 0.55); // the bearing from the "Subframe" key
        if (integ[0] == 'L') {
            EXPECT_EQ(a->ax.qPtr[0], &r->S[0].WC.t[0]);
            EXPECT_EQ(a->ax.qPtr[6], &r->Subfrm.t[0]);
            EXPECT_EQ(a->ax.qPtr[41], &r->Subfrm.r_zyx[2]);
            EXPECT_EQ(a->ax.qpPtr[43], &r->Subfrm.rv_zyx[0]);
            EXPECT_EQ(a->ax.qppPtr[43], &r->Subfrm.ra_zyx[0]);
        } else {
            // No Jacobian for the explicit integrator.
            EXPECT_TRUE(std::all_of(a->ax.JacQ, a->ax.JacQ + nDOF * nDOF, [](double x) { return x == 0; }));
            EXPECT_TRUE(std::all_of(a->ax.JacQp, a->ax.JacQp + nDOF * nDOF, [](double x) { return x == 0; }));
            EXPECT_EQ(a->ax.qPtr[0], &r->Subfrm.t[0]);
            EXPECT_EQ(a->ax.qPtr[3], &r->Subfrm.r_zyx[0]);
            EXPECT_EQ(a->ax.qPtr[6], &r->S[0].WC.t[0]);
            EXPECT_EQ(a->ax.qpPtr[43], &r->S[1].StbLink.rv_yx.y);
            EXPECT_EQ(a->ax.qppPtr[43], &r->S[1].StbLink.ra_yx.y);
        }
    }
}

TEST_F(FourLinkExtendKindTest, RestSolutionHoldsTheAxleAndItsSubframe)
{
    AppStartInfo.CarTrace = 1;
    for (const char *integ : {"LEIF", "Explicit"}) {
        SCOPED_TRACE(integ);
        resetAxle();
        capture->clear();
        ASSERT_TRUE(make(coarseWith({std::string("Integrator=") + integ}))) << testing::PrintToString(problems());
        EXPECT_EQ(a->kind.nRest, 42);
        for (const char *line : {"FourLinkExtend Axle Model Parameters", "Bushing SubFL2Vhcl:", "Bushing SubRR2Vhcl:",
                                 "Vhcl2Sub:", "Vhcl2SubRL:", "Bushing StLinkR:"})
            EXPECT_TRUE(logged(line)) << line;
        tSuspKnCIF L{}, R{};
        expectSecondAtRest(L, R, nDOF);
        // The mounts share their offsets: one along x, one along y, one z for each pair, before each
        // was turned into its bushing's axes (the right ones' y and z axes point the other way).
        const tBushing *b = r->Subfrm.Bush;
        using namespace vq::fourlinkext;
        EXPECT_EQ(b[MountFL].Length0[0], b[MountRL].Length0[0]);
        EXPECT_EQ(b[MountFL].Length0[0], b[MountFR].Length0[0]);
        EXPECT_EQ(b[MountFL].Length0[1], -b[MountFR].Length0[1]);
        EXPECT_EQ(b[MountFL].Length0[2], -b[MountFR].Length0[2]);
        EXPECT_EQ(b[MountRL].Length0[2], -b[MountRR].Length0[2]);
        EXPECT_NE(b[MountFL].Length0[2], 0) << "the mounts carry the links' loads";
    }
}

TEST_F(FourLinkExtendKindTest, RefusesWhatItCannotBuild)
{
    const struct {
        std::vector<std::string> keys;
        const char *message;
    } cases[] = {
        {{"Subframe.mass"}, "Subframe.mass"},
        {{"Subframe.I"}, "Subframe.I"},
        // The vehicle's bearing keys are FourLink's: this kind reads the subframe's only.
        {{"Subframe.Joint2StBarL.pos", "Vehicle.Joint2StBarL.pos=0.32 0.55 0.3"}, "Subframe.Joint2StBarL.pos"},
        {{"Subframe.BushRL2Vhcl.c_z=-5"}, "Negative stiffness is set for 'Subframe.BushRL2Vhcl.c_z'"},
        // A link of no length, its bushing on the subframe: as FourLink's.
        {{"SteerRodL.Bush2Vhcl.pos=-0.12 0.86 0.22"},
         "'CarrierL.Joint2StrRod.pos' and 'SteerRodL.Bush2Vhcl.pos' are one point: a steering rod of no length"},
        // The frame's map node counts, refused for this kind as for every link axle.
        {{"Cfg.nSteps_qCompC=2"}, "'Cfg.nSteps_qCompC' = 2 must be odd and >= 3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        resetAxle();
        capture->clear();
        EXPECT_FALSE(make(coarseWith(c.keys)));
        EXPECT_TRUE(logged(c.message)) << testing::PrintToString(problems());
        EXPECT_EQ(linkAxle(), nullptr);
    }
}

// The force takes any value but 0 as the carrier, the Jacobian weighs both partners by the value:
// anything but 0 or 1 is taken as 1 with a warning, so that both agree.
TEST_F(FourLinkExtendKindTest, StabilizerLinkSwitchIsZeroOrOne)
{
    const struct {
        const char *value;
        int taken;
        bool warned;
    } cases[] = {{"0", 0, false}, {"1", 1, false}, {"2", 1, true}, {"-1", 1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        resetAxle();
        capture->clear();
        ASSERT_TRUE(make(coarseWith({std::string("StabiLink.BushFrcOnWC=") + c.value})))
            << testing::PrintToString(problems());
        EXPECT_EQ(a->ax.BushFrcOnWC, c.taken);
        EXPECT_EQ(logged("'StabiLink.BushFrcOnWC' = "), c.warned);
        // The link's bushing is evaluated against the partner the value names.
        const vq::linkaxle::BushingEval &e = a->bushings[a->nBushings - 2];
        EXPECT_EQ(e.p2, c.taken ? &r->S[0].Carrier2StLink : &r->S[0].WshLow2StLink);
    }
}

// The frame's faults on this kind's 44 coordinates: without the right side's masses its carrier's
// block fails while the subframe's, the first rows, stays finite; the failure is told once.
TEST_F(FourLinkExtendKindTest, ANonFiniteCarrierAccelerationIsToldOnce)
{
    ASSERT_TRUE(make(coarseWith({"Integrator=Explicit"}))) << testing::PrintToString(problems());
    vq::fourlink::tSide &d = r->S[1];
    for (tBdy *b : {&d.Carrier, &a->ax.S[1].Wheel, &d.WishLow, &d.WishUpp, &d.SteerRod, &d.TrailArm})
        Bdy_Clear(b);
    capture->clear();
    tSuspKnCIF L{}, R{};
    a->step(&L, &R, 0, 0.0002);
    int failed = 0;
    for (int i = 0; i < nDOF; i++)
        failed += !std::isfinite(*a->ax.qppPtr[i]);
    EXPECT_GT(failed, 0);
    for (int i = 0; i < 6; i++)
        EXPECT_TRUE(std::isfinite(*a->ax.qppPtr[i])) << i;
    for (int k = 0; k < 2; k++)
        a->step(&L, &R, 0, 0.0002);
    EXPECT_EQ(capture->count("Model instability detected at T="), 1) << testing::PrintToString(problems());
}

// Front and rear FourLinkExtend axles solving their closure every cycle: each starts from its own
// last solution, whatever the other axle did, so an unchanged cycle needs one evaluation.
TEST_F(FourLinkExtendKindTest, EachAxleKeepsItsOwnContinuationPoint)
{
    tInfos *inf = fourLinkCar(coarseWith({"CalcMode=Stat"}));
    InfoSetStr(inf, "SuspF.Kin.0.FName",
               fileWith(coarseWith({"CalcMode=Stat", "RefPointInputSystem=-1.8 0 0"})).c_str());
    InfoSetStr(inf, "SuspF.Spring.l0", "0.3");
    InfoSetStr(inf, "SuspF.Buf_Push.tz0", "0.09");
    InfoSetStr(inf, "SuspF.Buf_Pull.tz0", "-0.09");
    // The static solution takes the dampers' force of the last cycle's rate: none here.
    for (const char *d : {"SuspF.Damp_Push", "SuspF.Damp_Pull", "SuspR.Damp_Push", "SuspR.Damp_Pull"})
        InfoSetTxtV(inf, d, "0.0 0.0", "1.0 0.0", nullptr);
    ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
    vq::linkaxle::LinkAxle *rear = linkAxle(), *front = vq::linkaxle::axleOf(car.AxleF.KinModels.Entries[0].MdlLeft);
    ASSERT_NE(front, nullptr);
    ASSERT_STREQ(front->kind.name, "FourLinkExtend");
    ASSERT_EQ(cycle(0), 0);
    SimCore.State = SCState_Simulate;
    for (int k = 0; k < 50; k++) {
        for (int i = 0; i < 4; i++)
            car.pSuspMod[i]->q0 = (i < 2 ? 0.04 : -0.04) * std::min(1.0, (k + 1) / 40.0);
        ASSERT_EQ(cycle(0.001), 0) << k << ": " << testing::PrintToString(problems());
    }
    SimCore.State = SCState_Idle;
    for (vq::linkaxle::LinkAxle *x : {front, rear}) {
        for (int i = 0; i < nDOF; i++)
            EXPECT_EQ(x->ax.refal_x0[i], *x->ax.qPtr[i]) << i;
        EXPECT_LE(x->solver.nIteration, 2) << "converged at once";
    }
    EXPECT_GT(vq::fourlinkext::recordOf(car.AxleF.KinModels.Entries[0].MdlLeft)->S[0].WC.t[2], 0.02);
    EXPECT_LT(extRecord()->S[0].WC.t[2], -0.02);
}

// Fourteen bushings in the order of their evaluation: the links' and trailing arms' as in FourLink,
// the mounts FL, FR, RL, RR, then the stabilizer links.
TEST_F(FourLinkExtendKindTest, BushingsInTheirOrderAndTheSubframesQuantities)
{
    ASSERT_TRUE(make(kCoarse)) << testing::PrintToString(problems());
    ASSERT_EQ(a->nBushings, 14);
    using namespace vq::fourlinkext;
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(a->bushings[i].b, bushingAt(r, i)) << i;
    EXPECT_EQ(a->bushings[9].b, &r->Subfrm.Bush[MountFR]);
    EXPECT_EQ(a->bushings[9].p2, &r->Vhcl2Mount[MountFR]);
    EXPECT_EQ(a->bushings[0].p2, &r->S[0].WshLow.e.Vhcl2Link);
    for (const char *q : {"FourLink.SuspR.Subfrm.tx", "FourLink.SuspR.Subfrm.BushFL2Vhcl.Frc.x",
                          "FourLink.SuspR.WCL.tx", "FourLink.SuspR.StbLinkR.r_yx.x"})
        EXPECT_NE(DDictGetEntry(q), nullptr) << q;
    EXPECT_EQ(DDictGetEntry("FourLink.SuspR.Subfrm.r_zyx.z")->Var, static_cast<void *>(&r->Subfrm.r_zyx[2]));
    EXPECT_EQ(DDictGetEntry("FourLinkExtend.SuspR.Subfrm.tx"), nullptr);
    EXPECT_EQ(quantities("FourLink.SuspR.*"), 348) << "FourLink's 270 and the subframe's 78";
}

} // namespace
