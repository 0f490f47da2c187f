// The McPhersonExtend axle kind on the car's front axle, made from the chassis test data: its rest
// solution with both integrators, the keys it refuses (the subframe's after the wishbones'), the
// right module refused, the Jacobian kept per axle, a non-finite step told once, the quantities
// under McPherson's prefix, and the animation message with the stabilizer bearings on the subframe.
#include "mcpherson_test_util.h"

#include "DataDict.h"
#include "McPhersonExtendAxle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace susptest;
using ExtAxle = vq::mcphersonext::tSuspMBSModel;
using vq::mcphersonext::nDOF;

namespace {

const std::vector<std::string> kCoarse = {"Cfg.nSteps_qComp=3", "Cfg.nSteps_qSteer=3", "Cfg.nSteps_Frc=3"};

std::vector<std::string> coarseWith(std::vector<std::string> more)
{
    more.insert(more.begin(), kCoarse.begin(), kCoarse.end());
    return more;
}

class McPhersonExtendKindTest : public McPhersonExtendTest {
protected:
    bool make(const std::vector<std::string> &keys)
    {
        const int rc = create(mcphersonCar(keys));
        m = extAxle();
        return rc == 0 && m != nullptr;
    }
    ExtAxle *m = nullptr;
};

TEST_F(McPhersonExtendKindTest, RestSolutionHoldsTheAxleAtItsDesignPosition)
{
    AppStartInfo.CarTrace = 1;
    for (const char *integ : {"LEIF", "Explicit"}) {
        SCOPED_TRACE(integ);
        resetAxle();
        capture->clear();
        ASSERT_TRUE(make(coarseWith({std::string("Integrator=") + integ}))) << testing::PrintToString(problems());
        EXPECT_TRUE(problems().empty()) << testing::PrintToString(problems());
        EXPECT_TRUE(logged("McPhersonExtend Axle Model Parameters"));
        EXPECT_TRUE(logged("Bench: RegulaFalsi-Calls: "));
        EXPECT_TRUE(logged("SubRR2Vhcl"));
        EXPECT_EQ(m->mp->ax.UseLEIF, integ[0] == 'L');
        EXPECT_EQ(m->mp->ax.OSR.OSRate, integ[0] == 'L' ? 2 : 4);
        // The subframe's four mounts share their offsets in x and y, the front and the rear pair
        // theirs in z: the solution made them carry the axle's weight on the subframe.
        const tBushing &fl = m->Subfrm.BushFL2Vhcl, &rr = m->Subfrm.BushRR2Vhcl;
        EXPECT_EQ(fl.Length0[0], rr.Length0[0]);
        EXPECT_NE(fl.Length0[2], 0);
        // Without wheel loads and travel a second of substeps moves nothing measurably.
        tSuspKnCIF L{}, R{};
        const double dt = 0.001 / m->mp->ax.OSR.OSRate;
        for (int k = 0; k < 1000; k++)
            instance()->step(&L, &R, 1, dt);
        for (int i = 0; i < nDOF; i++)
            EXPECT_NEAR(*m->mp->ax.qPtr[i], 0, 2e-5) << i;
        EXPECT_NEAR(L.Kin[SuspKin_tz], 0, 2e-5);
        EXPECT_GT(m->mp->ax.S[0].Plung.Frc2Wheel, 1000) << "the tire carries the spring's preload";
    }
    AppStartInfo.CarTrace = 0;
}

TEST_F(McPhersonExtendKindTest, RefusesWhatItCannotBuild)
{
    const struct {
        std::vector<std::string> keys;
        std::vector<const char *> messages; // in the order logged
    } cases[] = {
        // The subframe's keys are read after the wishbones'.
        {{"WishLowR.mass", "Subframe.mass"}, {"WishLowR.mass", "Subframe.mass"}},
        {{"Subframe.BushRL2Vhcl.k"}, {"Subframe.BushRL2Vhcl.k"}},
        {{"Subframe.BushR2StrBox.pos"}, {"Subframe.BushR2StrBox.pos"}},
        {{"SteerBox.mass"}, {"SteerBox.mass"}},
        // The ball joint on a wishbone bushing, as McPherson's.
        {{"CarrierL.Joint2Wish.pos=2.15 0.45 0.15"},
         {"'CarrierL.Joint2Wish.pos' and 'WishLowL.BushF2Sub.pos' are one point: a wishbone arm of no length"}},
        // The stabilizer bearings sit on the subframe; the vehicle has none.
        {{"Subframe.Joint2StBarL.pos", "Vehicle.Joint2StBarL.pos=1.75 0.55 0.22"}, {"Subframe.Joint2StBarL.pos"}},
        {{"Cfg.nSteps_qSteer=4"}, {"McPhersonExtend: 'Cfg.nSteps_qSteer' = 4 must be odd and >= 3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        resetAxle();
        capture->clear();
        EXPECT_LT(create(mcphersonCar(coarseWith(c.keys))), 0);
        EXPECT_EQ(extAxle(), nullptr);
        const std::vector<std::string> p = problems();
        size_t at = 0;
        for (const char *msg : c.messages) {
            while (at < p.size() && p[at].find(msg) == std::string::npos)
                at++;
            EXPECT_LT(at, p.size()) << msg << " in " << testing::PrintToString(p);
        }
    }
    // The right module alone is refused: the kind serves both wheels from the left one.
    resetAxle();
    const tModelDescr *d = Model_Lookup(ModelClass_SuspKnC, "McPhersonExtend");
    ASSERT_NE(d, nullptr);
    tSuspKnC_CfgIF cfg{};
    cfg.SuspNo = 1;
    capture->clear();
    tInfos *file = InfoNew();
    ASSERT_EQ(iRead2(nullptr, file, (project / "Data/Chassis/McPhersonExtend").c_str(), "test"), 0);
    EXPECT_EQ(reinterpret_cast<tSuspKnCNewFunc>(d->Std.New)(file, &cfg, "FileIdent", ""), nullptr);
    EXPECT_TRUE(logged("McPhersonExtend: Made for the left module of an axle only, not for module 1"));
    InfoDelete(file);
}

// Front and rear axles of the kind with different mounts: each steps with the Jacobian of its own
// creation, the front's the same as when it is the only one.
TEST_F(McPhersonExtendKindTest, EachAxleKeepsItsOwnJacobian)
{
    ASSERT_TRUE(make(kCoarse)) << testing::PrintToString(problems());
    const std::vector<double> alone(m->mp->ax.JacQ, m->mp->ax.JacQ + nDOF * nDOF);
    resetAxle();
    tInfos *inf = mcphersonCar(kCoarse);
    std::vector<std::string> rearKeys = coarseWith({"RefPointInputSystem=1.8 0 0"});
    for (const char *mount : {"FL", "RL", "FR", "RR"})
        for (const char *axis : {"c_x", "c_y", "c_z"})
            rearKeys.push_back(std::string("Subframe.Bush") + mount + "2Vhcl." + axis + "=8e+06");
    InfoSetStr(inf, "SuspR.Kin.0.FName", fileWith(rearKeys).c_str());
    InfoSetStr(inf, "SuspR.Spring.l0", "0.3734");
    InfoSetStr(inf, "SuspR.Buf_Push.tz0", "0.09");
    InfoSetStr(inf, "SuspR.Buf_Pull.tz0", "-0.09");
    ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
    ExtAxle *front = extAxle(), *rear = &vq::mcphersonext::mcPhersonExtendOf(car.AxleR.KinModels.Entries[0].MdlLeft)->x;
    ASSERT_NE(rear, nullptr);
    EXPECT_EQ(std::vector<double>(front->mp->ax.JacQ, front->mp->ax.JacQ + nDOF * nDOF), alone);
    // The subframe's translations (LEIF rows 11..13) feel the four stiffer mounts, along the vehicle's
    // axes as theirs are.
    const double before[3] = {4e6, 4e6, 3e6};
    for (int k = 0; k < 3; k++) {
        const int r = 11 + k;
        EXPECT_NEAR(rear->mp->ax.JacQ[r * nDOF + r] - front->mp->ax.JacQ[r * nDOF + r], -4 * (8e6 - before[k]), 1e-3)
            << r;
    }
    // Each axle's steps use its own: a rear step leaves the front's untouched.
    tSuspKnCIF L{}, R{};
    rearInstance()->step(&L, &R, 1, 0.0005);
    EXPECT_EQ(std::vector<double>(front->mp->ax.JacQ, front->mp->ax.JacQ + nDOF * nDOF), alone);
}

TEST_F(McPhersonExtendKindTest, AnyNonFiniteAccelerationIsToldOnce)
{
    // Without mass the steering box's tree fails while B[0], the subframe's row, stays finite.
    ASSERT_TRUE(make(coarseWith({"Integrator=Explicit"})));
    Bdy_Clear(&m->SteerBox);
    Bdy_Clear(&m->mp->SteerRack);
    capture->clear();
    tSuspKnCIF L{}, R{};
    instance()->step(&L, &R, 0, 0.0002);
    EXPECT_TRUE(std::isfinite(m->mp->ax.B[0]));
    EXPECT_EQ(capture->count("Model instability detected at T="), 1) << testing::PrintToString(problems());
    // The next steps spread it through the bushings; it is not told again.
    for (int k = 0; k < 2; k++)
        instance()->step(&L, &R, 0, 0.0002);
    EXPECT_EQ(capture->count("Model instability detected at T="), 1);
}

TEST_F(McPhersonExtendKindTest, QuantitiesUnderTheBaseKindsPrefix)
{
    InfoSetStr(SimCore.SimParam = InfoNew(), "DataDict.AddQuants", "McPhersonExtend");
    ASSERT_TRUE(make(kCoarse));
    const char *names[] = {"McPherson.SuspF.OSRate",
                           "McPherson.SuspF.Subfrm.tx",
                           "McPherson.SuspF.Subfrm.ra_zyx.y",
                           "McPherson.SuspF.Subfrm.BushFL2Vhcl.Frc.x",
                           "McPherson.SuspF.Subfrm.BushR2StrBox.tz",
                           "McPherson.SuspF.StrBox.az",
                           "McPherson.SuspF.StrBox.r_zx.z",
                           "McPherson.SuspF.WshbL.BushF2Sub.Frc.x",
                           "McPherson.SuspF.WshbR.BushR2Sub.tx",
                           "McPherson.SuspF.StbLinkL.r_yx.y",
                           "McPherson.SuspF.tz_RefWheel2WishLowR"};
    for (const char *n : names)
        EXPECT_NE(DDictGetEntry(n), nullptr) << n;
    EXPECT_EQ(DDictGetEntry("McPherson.SuspF.WshbL.BushF2Vhcl.Frc.x"), nullptr) << "the wishbones' bushings are F2Sub";
    EXPECT_EQ(quantities("McPherson.SuspF.*"), 372) << "McPherson's 247, subframe 108, steering box 15, the pair";
    EXPECT_EQ(quantities("McPhersonExtend.*"), 0);
    EXPECT_EQ(DDictGetEntry("McPherson.SuspF.Subfrm.tx")->Var, static_cast<void *>(&m->Subfrm.t[0]));
    EXPECT_EQ(DDictGetEntry("McPherson.SuspF.StrBox.r_zx.z")->Var, static_cast<void *>(&m->StrBox.r_zx.z));
    InfoDelete(SimCore.SimParam);
    SimCore.SimParam = nullptr;
}

TEST_F(McPhersonExtendKindTest, AnimationMessage)
{
    ASSERT_TRUE(make(kCoarse));
    unsigned char msg[1024];
    int kind = 0;
    ASSERT_EQ(instance()->animMessage(msg, &kind), 316);
    EXPECT_EQ(kind, 40);
    EXPECT_EQ(msg[0], 0x00);
    EXPECT_EQ(msg[1], 0x28);
    auto at = [&](int offset) { return animFloat(msg, offset); };
    // The left bar bearing (the subframe's) relative to the left wheel, the rack centre too.
    EXPECT_FLOAT_EQ(at(52), (float)(1.75 - 1.9));
    EXPECT_FLOAT_EQ(at(56), (float)(0.55 - 1.0));
    EXPECT_FLOAT_EQ(at(44), (float)(0.0 - 1.0));
}

} // namespace
