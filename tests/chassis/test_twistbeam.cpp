// The twist-beam axle kinds (TwistBeam, TwistBeamExtend) on the car's rear axle, made from the
// chassis test data: the rest solution, the keys they refuse, a Jacobian per axle, the static mode's
// continuation point per axle, the report of a non-finite acceleration in any row, the modes against
// each other and one wheel up against the beam's torsion.
#include "twistbeam_test_util.h"

#include "DataDict.h"
#include "Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace susptest;
using vq::linkaxle::LinkAxle;

namespace {

const std::vector<std::string> kCoarse = {"Cfg.nSteps_qComp=5", "Cfg.nSteps_Frc=3"};

std::vector<std::string> coarseWith(std::vector<std::string> more)
{
    more.insert(more.begin(), kCoarse.begin(), kCoarse.end());
    return more;
}

bool extended(const std::string &kind)
{
    return kind == "TwistBeamExtend";
}

class TwistBeamKindTest : public TwistBeamTest, public ::testing::WithParamInterface<const char *> {
protected:
    TwistBeamKindTest() : TwistBeamTest(GetParam()) {}
    bool make(const std::vector<std::string> &keys)
    {
        const int rc = create(twistBeamCar(keys));
        a = linkAxle();
        return rc == 0 && a != nullptr;
    }
    void TearDown() override
    {
        SimCore.State = SCState_Idle;
        AppStartInfo.CarTrace = 0;
        TwistBeamTest::TearDown();
    }
    // Cycles of the whole suspension while the car simulates, the rear wheels going to q0L and q0R
    // and the left one's lateral force to fy over the first 100 cycles.
    void simulate(int cycles, double q0L, double q0R, double fy = 0)
    {
        EXPECT_EQ(cycle(0), 0);
        SimCore.State = SCState_Simulate;
        const double from[3] = {car.pSuspMod[2]->q0, car.pSuspMod[3]->q0, car.pSuspMod[2]->Frc2C_1[1]};
        for (int k = 0; k < cycles; k++) {
            const double r = std::min(1.0, (k + 1) / 100.0);
            car.pSuspMod[2]->q0 = from[0] + r * (q0L - from[0]);
            car.pSuspMod[3]->q0 = from[1] + r * (q0R - from[1]);
            car.pSuspMod[2]->Frc2C_1[1] = from[2] + r * (fy - from[2]);
            if (cycle(0.001) != 0) {
                ADD_FAILURE() << "cycle " << k << ": " << testing::PrintToString(problems());
                break;
            }
        }
        SimCore.State = SCState_Idle;
    }
    double tot(int wheel, int k) const { return car.pSuspMod[wheel]->Tot[k]; }
    std::vector<double> jacobian(const LinkAxle *x) const
    {
        return std::vector<double>(x->ax.JacQ, x->ax.JacQ + x->ax.n * x->ax.n);
    }
    LinkAxle *a = nullptr;
    const std::string kind = GetParam();
};

TEST_P(TwistBeamKindTest, RestSolutionHoldsTheAxleAtItsDesignPosition)
{
    AppStartInfo.CarTrace = 1;
    for (const char *integ : {"LEIF", "Explicit"}) {
        SCOPED_TRACE(integ);
        resetAxle();
        capture->clear();
        ASSERT_TRUE(make(coarseWith({std::string("Integrator=") + integ}))) << testing::PrintToString(problems());
        EXPECT_TRUE(logged("Bench: RegulaFalsi-Calls: "));
        EXPECT_TRUE(logged(kind + " Axle Model Parameters"));
        tSuspKnCIF L{}, R{};
        const double dt = 0.001 / a->ax.OSR.OSRate;
        for (int k = 0; k < 1000; k++)
            a->step(&L, &R, 1, dt);
        for (int i = 0; i < a->ax.n; i++)
            EXPECT_NEAR(*a->ax.qPtr[i], 0, 2e-5) << i;
        EXPECT_NEAR(L.Kin[SuspKin_tz], 0, 2e-5);
    }
}

TEST_P(TwistBeamKindTest, RefusesWhatItCannotBuild)
{
    const std::string arm = extended(kind) ? "TrailArmR.Bush2TorsBeam.k" : "TrailArmR.Joint2TorsBeam.pos";
    const struct {
        std::vector<std::string> keys;
        std::string message;
    } cases[] = {
        {{"CarrierL.Joint2TrailArm.pos"}, "CarrierL.Joint2TrailArm.pos"},
        {{"TorsBeam.mass"}, "TorsBeam.mass"},
        {{arm}, arm},
        {{"TrailArmL.Bush2Vhcl.c_y=-5"}, "Negative stiffness is set for 'TrailArmL.Bush2Vhcl.c_y'"},
        // The joints' torsion (the Extend kind's arm joins the beam in a bushing): none negative, it
        // would feed the motion; the base kind's carrier turn about z has nothing else to hold it.
        // Of the carriers' only z acts: x and y are taken as they are.
        {{"TrailArmR.kT=20 -5 20"}, extended(kind) ? "" : "'TrailArmR.kT' = 20 -5 20 must not be negative, file"},
        {{"CarrierL.cT=0 0 -1"}, "'CarrierL.cT' = 0 0 -1 must have "},
        {{"CarrierR.cT=1 1 0"},
         extended(kind) ? "" : "'CarrierR.cT' = 1 1 0 must have a positive z (x and y have no effect), file"},
        {{"CarrierL.cT=-7 -3 50000"}, ""},
        {{"CarrierR.kT=-1 -1 50"}, ""},
        // A map's node counts below 3 leave no step; an even count leaves the last node at 0.
        {{"Cfg.nSteps_qComp=2"}, "'Cfg.nSteps_qComp' = 2 must be odd and >= 3"},
        {{"Cfg.nSteps_Frc=0"}, "'Cfg.nSteps_Frc' = 0 must be odd and >= 3"},
        {{"Cfg.nSteps_Frc=4"}, "'Cfg.nSteps_Frc' = 4 must be odd and >= 3"},
        {{"OSRate=0"}, "'OSRate' = 0 must be from 1 to 1000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys[0]);
        resetAxle();
        capture->clear();
        if (c.message.empty()) { // the kind takes it
            EXPECT_TRUE(make(coarseWith(c.keys))) << testing::PrintToString(problems());
            continue;
        }
        EXPECT_FALSE(make(coarseWith(c.keys)));
        EXPECT_TRUE(logged(c.message)) << testing::PrintToString(problems());
        EXPECT_EQ(linkAxle(), nullptr);
    }
}

// Asked for the right module of an axle, the kind answers with a record of that module alone: no
// key read, nothing logged, and its deletion frees only the record.
TEST_P(TwistBeamKindTest, ARightModuleGetsABareRecord)
{
    const tModelDescr *d = Model_Lookup(ModelClass_SuspKnC, kind.c_str());
    ASSERT_NE(d, nullptr);
    tInfos *empty = InfoNew();
    tSuspKnC_CfgIF cfg{};
    cfg.SuspNo = 3;
    capture->clear();
    void *bare = reinterpret_cast<tSuspKnCNewFunc>(d->Std.New)(empty, &cfg, "FileIdent", "");
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(capture->lines().empty()) << testing::PrintToString(problems());
    EXPECT_EQ(cfg.DoubleSided, 1);
    EXPECT_EQ(cfg.FrcFrame, 2);
    EXPECT_EQ(cfg.Use_qCompOpp, 1);
    reinterpret_cast<void (*)(void *)>(d->Std.Delete)(bare);
    InfoDelete(empty);
}

// Front and rear axles of one kind with different vehicle bushings: each keeps the Jacobian of its
// own bushings, and stepping one leaves the other's alone.
TEST_P(TwistBeamKindTest, EachAxleKeepsItsOwnJacobian)
{
    ASSERT_TRUE(make(kCoarse)) << testing::PrintToString(problems());
    const std::vector<double> alone = jacobian(a);
    resetAxle();
    const double cx = extended(kind) ? 1e7 : 1e6; // the data's, four times as stiff in front
    const std::string stiffer = "Bush2Vhcl.c_x=" + std::to_string(4 * cx);
    tInfos *inf = twistBeamCar(kCoarse);
    InfoSetStr(
        inf, "SuspF.Kin.0.FName",
        fileWith(coarseWith({"RefPointInputSystem=-1.8 0 0", "TrailArmL." + stiffer, "TrailArmR." + stiffer})).c_str());
    InfoSetStr(inf, "SuspF.Spring.l0", "0.3");
    InfoSetStr(inf, "SuspF.Buf_Push.tz0", "0.09");
    InfoSetStr(inf, "SuspF.Buf_Pull.tz0", "-0.09");
    ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
    LinkAxle *rear = linkAxle(), *front = vq::linkaxle::axleOf(car.AxleF.KinModels.Entries[0].MdlLeft);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(jacobian(rear), alone);
    // Along x the beam (TwistBeam) feels both stiffer bushings, the left arm (TwistBeamExtend) its own.
    const int r = extended(kind) ? 3 : 0, n = rear->ax.n;
    const double change = (extended(kind) ? 1 : 2) * (cx - 4 * cx);
    EXPECT_NEAR(front->ax.JacQ[r * n + r] - rear->ax.JacQ[r * n + r], change, 6e-3 * cx);
    tSuspKnCIF L{}, R{};
    front->step(&L, &R, 1, 0.001);
    EXPECT_EQ(jacobian(rear), alone);
}

// Two static axles of one kind: each solves on from its own last solution. The front one's wheels
// up, its continuation point moves; the rear one's stays where its rest left it.
TEST_P(TwistBeamKindTest, EachStaticAxleKeepsItsOwnContinuationPoint)
{
    tInfos *inf = twistBeamCar(coarseWith({"CalcMode=Stat"}));
    InfoSetStr(inf, "SuspF.Kin.0.FName",
               fileWith(coarseWith({"RefPointInputSystem=-1.8 0 0", "CalcMode=Stat"})).c_str());
    InfoSetStr(inf, "SuspF.Spring.l0", "0.3");
    ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
    LinkAxle *rear = linkAxle(), *front = vq::linkaxle::axleOf(car.AxleF.KinModels.Entries[0].MdlLeft);
    ASSERT_NE(front, nullptr);
    const int n = rear->ax.n;
    const std::vector<double> rest(rear->ax.refal_x0, rear->ax.refal_x0 + n),
        frontRest(front->ax.refal_x0, front->ax.refal_x0 + n);
    tSuspKnCIF L{}, R{};
    L.qComp = R.qComp = 0.02;
    SimCore.State = SCState_Simulate;
    ASSERT_EQ(LinkAxle_Calc(front, &L, &R, 0.001), 0) << testing::PrintToString(problems());
    SimCore.State = SCState_Idle;
    double moved = 0;
    for (int i = 0; i < n; i++)
        moved = std::max(moved, std::fabs(front->ax.refal_x0[i] - frontRest[i]));
    EXPECT_GT(moved, 1e-3) << "the front axle's point follows its wheels";
    EXPECT_EQ(std::vector<double>(rear->ax.refal_x0, rear->ax.refal_x0 + n), rest);
}

// Without mass the right side's chain fails while B[0], the beam's row, stays finite in that step:
// the report comes all the same, once.
TEST_P(TwistBeamKindTest, AnyNonFiniteAccelerationIsToldOnce)
{
    ASSERT_TRUE(make(coarseWith({"Integrator=Explicit"})));
    tBdy *right[2] = {};
    if (extended(kind)) {
        auto *x = static_cast<vq::twistbeamext::TwistBeamExtendAxle *>(a);
        right[0] = &x->m.S[1].Carrier;
        right[1] = &x->m.S[1].TrailArm;
    } else {
        auto *x = static_cast<vq::twistbeam::TwistBeamAxle *>(a);
        right[0] = &x->m.S[1].Carrier;
        right[1] = &x->m.S[1].TrailArm;
    }
    for (tBdy *b : {right[0], right[1], &a->ax.S[1].Wheel})
        Bdy_Clear(b);
    capture->clear();
    tSuspKnCIF L{}, R{};
    a->step(&L, &R, 0, 0.0002);
    EXPECT_TRUE(std::isfinite(a->ax.B[0]));
    EXPECT_EQ(capture->count("Model instability detected at T="), 1) << testing::PrintToString(problems());
    for (int k = 0; k < 2; k++)
        a->step(&L, &R, 0, 0.0002);
    EXPECT_EQ(capture->count("Model instability detected at T="), 1);
}

// The map, the static and the dynamic mode give the same wheel positions where the maps have
// nodes: one wheel up, the other down, then a lateral force on the left one. The compliance maps
// are made with the opposite wheel at rest: under the force the TwistBeamExtend axle's softer beam
// mounts let its map answer differ from the solved axle by up to 2.5 mm or mrad, while the static
// and the dynamic mode agree with each other. A step of no time in the dynamic mode answers from
// the maps and moves no body.
TEST_P(TwistBeamKindTest, ModesAgreeWhereTheMapsHaveNodes)
{
    const std::vector<std::string> grid = {"Cfg.nSteps_qComp=5", "Cfg.nSteps_qCompC=5", "Cfg.nSteps_Frc=11"};
    const double fy[2] = {0, -1400}, tol[2] = {2e-5, extended(kind) ? 2.5e-3 : 2e-4};
    std::vector<std::vector<double>> results;
    for (const char *mode : {"Map", "Stat", "Dyn"}) {
        SCOPED_TRACE(mode);
        resetAxle();
        std::vector<std::string> keys = grid;
        keys.push_back(std::string("CalcMode=") + mode);
        tInfos *inf = twistBeamCar(keys);
        // The static solution of each cycle takes the damper's force of the last cycle's travel rate.
        if (mode[1] == 't')
            for (const char *d : {"SuspR.Damp_Push", "SuspR.Damp_Pull"})
                InfoSetTxtV(inf, d, "0.0 0.0", "1.0 0.0", nullptr);
        ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
        a = linkAxle();
        std::vector<double> r;
        for (double f : fy) {
            simulate(mode[0] == 'D' ? 4000 : 101, 0.05, -0.05, f);
            for (int w = 2; w < 4; w++)
                for (int k : {SuspKin_tx, SuspKin_ty, SuspKin_tz, SuspKin_rx, SuspKin_rz})
                    r.push_back(tot(w, k));
        }
        // A step of no time answers from the maps at once, whatever the mode, and moves no body:
        // the left wheel's road back at level, its carrier is there.
        if (mode[0] == 'D') {
            std::vector<double> q;
            for (int i = 0; i < a->ax.n; i++)
                q.push_back(*a->ax.qPtr[i]);
            SimCore.State = SCState_Simulate;
            car.pSuspMod[2]->q0 = 0;
            car.pSuspMod[2]->Frc2C_1[1] = 0;
            EXPECT_EQ(cycle(0), 0);
            SimCore.State = SCState_Idle;
            EXPECT_NEAR(tot(2, SuspKin_tz), 0, 2e-3) << "m: a step of no time";
            for (int i = 0; i < a->ax.n; i++)
                EXPECT_EQ(*a->ax.qPtr[i], q[i]) << i << ": a step of no time moves no body";
        }
        results.push_back(r);
    }
    ASSERT_EQ(results.size(), 3u);
    const std::vector<double> &map = results[0];
    EXPECT_GT(map[2], 0.03) << "the carrier rises with the wheel";
    for (size_t k = 1; k < results.size(); k++)
        for (size_t i = 0; i < map.size(); i++)
            EXPECT_NEAR(results[k][i], map[i], tol[i / 10]) << k << ": " << i;
    for (size_t i = 0; i < map.size(); i++)
        EXPECT_NEAR(results[2][i], results[1][i], 5e-5) << i << ": dynamic against static";
}

// One wheel's road up by dz, the other's level, the vehicle held. In wheel travel z the arms pitch
// about their vehicle bushings on the lever L = 0.45 m; the beam, free between the two arms' twist
// springs (5000 Nm/rad each about y), turns half as far as their difference, so the twist couples
// the travels by kb = 2500 / L^2. Each wheel stands on its tire (kt) and its spring (24000 N/m on a
// 0.528 m lever along its axis, ks = 24000 (0.528 / L)^2 at the wheel):
//   kt (dz - zL) = ks zL + kb (zL - zR),   -kt zR = ks zR + kb (zR - zL),
// and the right tire's force changes by -kt zR. That holds with the beam's joints on the arms' pitch
// axis (the one arm's pitch moves no joint, the beam only turns) and, for TwistBeamExtend, the
// bushings stiff enough that the wheel loads do not roll the arms. With the data's joints behind
// the axis the beam, its one end lifted, rolls both arms with it and loads the right wheel back.
// Stepped up at once the motion dies away to the static answer.
TEST_P(TwistBeamKindTest, OneWheelUpTwistsTheBeamAndLoadsTheOtherWheel)
{
    const double dz = 0.03, L = 0.45, kt = 200000, kb = 2500 / (L * L);
    const double ks = 24000 * std::pow(0.53 * 0.26 / std::hypot(0.02, 0.26) / L, 2);
    const double d = kt + ks + kb, zL = kt * dz / (d - kb * kb / d), hand = -kt * kb * zL / d;
    std::vector<std::string> onAxis;
    for (const char *sd : {"L", "R"}) {
        const bool left = sd[0] == 'L';
        const std::string arm = std::string("TrailArm") + sd, y = left ? " 0.6 " : " -0.6 ";
        if (extended(kind)) {
            // A hair below the axis: on it exactly the arm's two bushings lie on one line.
            const std::string j = arm + ".Bush2TorsBeam.";
            onAxis.push_back(j + "pos=0.55" + y + "0.32");
            onAxis.push_back(j + "pntaxis=0.65" + y + "0.32");
            onAxis.push_back(j + "pntplane=0.55" + (left ? " 0.7 " : " -0.5 ") + "0.32");
            onAxis.push_back(j + "cT=2e+05 5000 2e+05");
            for (const char *b : {".Bush2Vhcl.c_", ".Bush2TorsBeam.c_"})
                for (const char *ax : {"x", "y", "z"})
                    onAxis.push_back(arm + b + ax + "=1e+07");
        } else {
            onAxis.push_back(arm + ".Joint2TorsBeam.pos=0.55" + y + "0.33");
        }
    }
    double change[3] = {0, 0, 0}; // static on the axis, dynamic on the axis, static with the data
    for (int run = 0; run < 3; run++) {
        const bool stat = run != 1;
        SCOPED_TRACE(run);
        resetAxle();
        std::vector<std::string> keys = {std::string("CalcMode=") + (stat ? "Stat" : "Dyn")};
        if (run < 2)
            keys.insert(keys.end(), onAxis.begin(), onAxis.end());
        tInfos *inf = twistBeamCar(coarseWith(keys));
        if (stat)
            for (const char *dd : {"SuspR.Damp_Push", "SuspR.Damp_Pull"})
                InfoSetTxtV(inf, dd, "0.0 0.0", "1.0 0.0", nullptr);
        ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
        a = linkAxle();
        simulate(stat ? 101 : 1500, 0, 0);
        const double level = a->ax.S[1].Plung.Frc2Wheel;
        if (stat) {
            simulate(101, dz, 0);
            change[run] = a->ax.S[1].Plung.Frc2Wheel - level;
            continue;
        }
        // At once: the right tire's force swings, then settles where the static solution has it.
        EXPECT_EQ(cycle(0), 0);
        SimCore.State = SCState_Simulate;
        car.pSuspMod[2]->q0 = dz;
        double early = 0, late = 0;
        for (int k = 0; k < 3000; k++) {
            ASSERT_EQ(cycle(0.001), 0) << k;
            const double f = a->ax.S[1].Plung.Frc2Wheel;
            ASSERT_TRUE(std::isfinite(f)) << k << testing::PrintToString(problems());
            if (k >= 100 && k < 200)
                early = std::max(early, std::fabs(f - level - change[0]));
            if (k >= 2900)
                late = std::max(late, std::fabs(f - level - change[0]));
        }
        SimCore.State = SCState_Idle;
        change[1] = a->ax.S[1].Plung.Frc2Wheel - level;
        EXPECT_LT(late, 0.1 * early + 1) << "N: it decays";
    }
    EXPECT_NEAR(change[0], hand, 0.04 * std::fabs(hand)) << "N";
    EXPECT_NEAR(change[1], change[0], 0.02 * std::fabs(change[0])) << "N";
    EXPECT_LT(std::fabs(change[2]), std::fabs(change[0])) << "N: the arms' roll with the beam loads it back";
    RecordProperty("RightTireForceChange", std::to_string(change[0]));
    RecordProperty("RightTireForceChangeWithTheData", std::to_string(change[2]));
}

// TwistBeamExtend's rest: the two arms could squeeze the beam between their vehicle and beam bushings
// with any lateral force that the beam bushings' torque offsets hold on the bushings' lever, and
// with the beam bushings on the arms' pitch axis (on the line through the vehicle bushings, the
// lever zero) with any force at all. The rest is one: the beam carries no lateral force, both
// integrators find the same offsets, and on the pitch axis the axle rests and stays at rest.
class TwistBeamExtendRestTest : public TwistBeamTest {
protected:
    TwistBeamExtendRestTest() : TwistBeamTest("TwistBeamExtend") {}
};

TEST_F(TwistBeamExtendRestTest, RestIsOneWithTheBeamBushingsOnOrOffThePitchAxis)
{
    for (const char *z : {"", "0.32", "0.33"}) {
        SCOPED_TRACE(*z ? std::string("beam bushings at x 0.55, z ") + z : std::string("the data"));
        double bt[2][3][2] = {}; // per integrator: the left beam bushing's offsets and torque offsets
        for (int useLEIF = 0; useLEIF < 2; useLEIF++) {
            std::vector<std::string> keys = coarseWith({std::string("Integrator=") + (useLEIF ? "LEIF" : "Explicit")});
            for (const char *sd : {"L", "R"}) {
                if (!*z)
                    break;
                const bool left = sd[0] == 'L';
                const std::string j = std::string("TrailArm") + sd + ".Bush2TorsBeam.", y = left ? " 0.6 " : " -0.6 ";
                keys.push_back(j + "pos=0.55" + y + z);
                keys.push_back(j + "pntaxis=0.65" + y + z);
                keys.push_back(j + "pntplane=0.55" + (left ? " 0.7 " : " -0.5 ") + z);
            }
            resetAxle();
            ASSERT_EQ(create(twistBeamCar(keys)), 0) << testing::PrintToString(problems());
            auto *x = vq::twistbeamext::twistBeamExtendOf(model());
            for (int s = 0; s < 2; s++) {
                const tBushing &b = x->m.S[s].TrlArm.Bush2TorsBeam;
                EXPECT_LT(std::fabs(b.Frc[1]), 1.0) << "N: side " << s << " squeezes the beam";
                EXPECT_LT(std::fabs(x->m.S[s].TrlArm.Bush2Vhcl.Frc[1]), 500.0) << "N: side " << s;
            }
            const tBushing &b = x->m.S[0].TrlArm.Bush2TorsBeam;
            for (int k = 0; k < 3; k++) {
                bt[useLEIF][k][0] = b.Length0[k];
                bt[useLEIF][k][1] = b.Trq_KO[k];
            }
            tSuspKnCIF L{}, R{};
            expectSecondAtRest(L, R, x->ax.n);
        }
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(bt[1][k][0], bt[0][k][0], 1e-7) << k << ": m";
            EXPECT_NEAR(bt[1][k][1], bt[0][k][1], 0.5) << k << ": Nm";
        }
    }
}

// Both kinds send message 42 of 196 bytes: per side seven design points from the side's wheel
// centre (the beam's joint or, with free arms, the beam bushing last), then the angles of the
// vehicle bushing's axes.
TEST_P(TwistBeamKindTest, AnimationMessage)
{
    ASSERT_TRUE(
        make(coarseWith({"TrailArmL.Bush2Vhcl.pntaxis=0.55 0.9 0.33", "TrailArmL.Bush2Vhcl.pntplane=0.45 0.8 0.33"})))
        << testing::PrintToString(problems());
    unsigned char msg[1024];
    int id = 0;
    ASSERT_EQ(a->animMessage(msg, &id), 196);
    EXPECT_EQ(id, 42);
    EXPECT_EQ(msg[0], 0);
    EXPECT_EQ(msg[1], 42);
    EXPECT_EQ(msg[2], 0);
    EXPECT_EQ(msg[3], 2); // the rear axle's left module
    auto at = [&](int offset) { return animFloat(msg, offset); };
    const double *WL = a->ax.S[0].Wheel.pos, *WR = a->ax.S[1].Wheel.pos;
    const struct {
        int offset;
        double value;
    } points[] = {
        {4, 0.55 - WL[0]},   {8, 0.8 - WL[1]},    {12, 0.33 - WL[2]},   // vehicle bushing
        {16, -0.06 - WL[0]}, {32, 0.8 - WL[1]},   {40, 0.1 - WL[0]},    // damper, spring tops, joint
        {56, 0.88 - WL[1]},  {72, 0.26 - WL[2]},                        // damper, spring bottoms
        {76, 0.35 - WL[0]},  {80, 0.75 - WL[1]},  {84, 0.32 - WL[2]},   // beam joint or bushing
        {100, 0.55 - WR[0]}, {104, -0.8 - WR[1]}, {176, -0.75 - WR[1]}, // the right side's
    };
    for (const auto &p : points)
        EXPECT_NEAR(at(p.offset), p.value, 1e-6) << p.offset;
    // The left bushing's x axis along the vehicle's y: turned by 90 degrees about z.
    EXPECT_NEAR(at(88), 0, 1e-6);
    EXPECT_NEAR(at(92), 0, 1e-6);
    EXPECT_NEAR(at(96), M_PI / 2, 1e-6);
    // The right one's axes are the vehicle's.
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(at(184 + 4 * k), 0, 1e-6) << k;
}

// Both kinds publish under "TwistBeam."; the wheel-centre heights follow only when the kind's own
// name is listed in "DataDict.AddQuants".
TEST_P(TwistBeamKindTest, QuantitiesUnderTheTwistBeamWord)
{
    const int own = extended(kind) ? 125 : 83;
    const struct {
        std::string addQuants;
        int count;
    } cases[] = {{"", own}, {extended(kind) ? "TwistBeam" : "TwistBeamExtend", own}, {kind, own + 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.addQuants);
        resetAxle();
        tInfos *sim = SimCore.SimParam = InfoNew();
        InfoSetStr(sim, "DataDict.AddQuants", c.addQuants.c_str());
        ASSERT_TRUE(make(kCoarse)) << testing::PrintToString(problems());
        EXPECT_EQ(quantities("TwistBeam.SuspR.*"), c.count);
        EXPECT_EQ(quantities("TwistBeamExtend.*"), 0);
        EXPECT_EQ(DDictGetEntry("TwistBeam.SuspR.tz_RefWheel2WCL") != nullptr, c.count == own + 2);
        for (const char *q :
             {"TwistBeam.SuspR.OSRate", "TwistBeam.SuspR.TorsBeam.ra_zxy.z", "TwistBeam.SuspR.TrlArmR.Bush2Vhcl.rz",
              "TwistBeam.SuspR.WCL.Trq2TrailArm.z", "TwistBeam.SuspR.PlungR.Frc2Wheel"})
            EXPECT_NE(DDictGetEntry(q), nullptr) << q;
        EXPECT_EQ(DDictGetEntry("TwistBeam.SuspR.TrlArmL.Bush2TorsBeam.Frc.x") != nullptr, extended(kind));
        EXPECT_EQ(DDictGetEntry("TwistBeam.SuspR.TrlArmL.tz") != nullptr, extended(kind));
        EXPECT_EQ(DDictGetEntry("TwistBeam.SuspR.TrlArmL.Trq2TorsBeam.x") == nullptr, extended(kind));
        InfoDelete(sim);
        SimCore.SimParam = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TwistBeamKindTest, ::testing::Values("TwistBeam", "TwistBeamExtend"),
                         [](const auto &p) { return std::string(p.param); });

} // namespace
