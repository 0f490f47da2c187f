// The FourLink axle kind on the car's rear axle, made from the chassis test data: its keys and their
// refusals (among them the map node counts), links free about their own axis, the static angles and
// the bar halves, the rest solution and the generalised carrier mass, the three calculation modes
// against each other, the maps against the closure solution, the search for a stable oversampling
// rate, the continuation point of each axle, the instability report, the residual log, the
// animation message and the quantities.
#include "fourlink_test_util.h"

#include "DataDict.h"
#include "Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace susptest;
using namespace vq::fourlink;
using vq::linkaxle::CalcMode_Dyn;
using vq::linkaxle::CalcMode_Map;
using vq::linkaxle::CalcMode_Stat;

namespace {

// Few nodes: enough for the behaviour checked, cheap to make.
const std::vector<std::string> kCoarse = {"Cfg.nSteps_qComp=5", "Cfg.nSteps_Frc=3"};

std::vector<std::string> coarseWith(std::vector<std::string> more)
{
    more.insert(more.begin(), kCoarse.begin(), kCoarse.end());
    return more;
}

class FourLinkKindTest : public FourLinkTest {
protected:
    bool make(const std::vector<std::string> &keys)
    {
        const int rc = create(fourLinkCar(keys));
        a = axle();
        return rc == 0 && a != nullptr;
    }
    // One cycle of the axle alone on the rear records with the given inputs.
    int calc(double dt, double q0L, double q0R, double fyL = 0)
    {
        for (int s = 0; s < 2; s++) {
            tSuspKnCIF &f = IF(s);
            memset(f.Kin, 0, sizeof f.Kin);
            memset(f.Com, 0, sizeof f.Com);
            f.qComp = s == 0 ? q0L : q0R;
            f.Frc2WC[1] = s == 0 ? fyL : 0;
        }
        return LinkAxle_Calc(a, &IF(0), &IF(1), dt);
    }
    std::vector<double> coords() const
    {
        std::vector<double> q(nDOF);
        for (int i = 0; i < nDOF; i++)
            q[i] = *a->ax.qPtr[i];
        return q;
    }
    // Cycles of the whole suspension while the car simulates, the rear wheels going to q0 and their
    // lateral force to fy over the first 100 cycles, as a car would move them.
    void simulate(int cycles, double q0, double fy = 0)
    {
        EXPECT_EQ(cycle(0), 0);
        SimCore.State = SCState_Simulate;
        const double from[2] = {car.pSuspMod[2]->q0, car.pSuspMod[2]->Frc2C_1[1]};
        for (int k = 0; k < cycles; k++) {
            const double r = std::min(1.0, (k + 1) / 100.0);
            for (int i = 2; i < 4; i++) {
                car.pSuspMod[i]->q0 = from[0] + r * (q0 - from[0]);
                car.pSuspMod[i]->Frc2C_1[1] = from[1] + r * (fy - from[1]);
            }
            if (cycle(0.001) != 0) {
                ADD_FAILURE() << "cycle " << k << ": " << testing::PrintToString(problems());
                break;
            }
        }
        SimCore.State = SCState_Idle;
    }
    void TearDown() override
    {
        SimCore.State = SCState_Idle;
        AppStartInfo.CarTrace = 0;
        SimCore.LogVerbose = 0;
        FourLinkTest::TearDown();
    }
    double tot(int wheel, int k) const { return car.pSuspMod[wheel]->Tot[k]; }
    // The static solution of each cycle takes the damper's force of the last cycle's travel rate,
    // which feeds each cycle's change back: static runs go without dampers.
    static void noDampers(tInfos *inf)
    {
        for (const char *d : {"SuspR.Damp_Push", "SuspR.Damp_Pull"})
            InfoSetTxtV(inf, d, "0.0 0.0", "1.0 0.0", nullptr);
    }

    FourLinkAxle *a = nullptr;
};

TEST_F(FourLinkKindTest, KeysSelectModesIntegratorAndRate)
{
    const struct {
        std::vector<std::string> keys;
        int mode, leif, rate;
        double dano;
    } cases[] = {
        {{}, CalcMode_Dyn, 1, 3, 0.6},
        {{"CalcMode=Stat", "OSRate=5", "dano=0.8"}, CalcMode_Stat, 1, 5, 0.8},
        {{"CalcMode=Maps", "Integrator=leif"}, CalcMode_Dyn, 0, 4, 0.6},
        {{"CalcMode=Map", "Integrator=Explicit"}, CalcMode_Map, 0, 3, 0.6}, // no search outside Dyn
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        resetAxle();
        ASSERT_TRUE(make(coarseWith(c.keys))) << testing::PrintToString(problems());
        EXPECT_EQ(a->ax.CalcMode, c.mode);
        EXPECT_EQ(a->ax.UseLEIF, c.leif);
        EXPECT_EQ(a->ax.OSR.OSRate, c.rate);
        EXPECT_EQ(a->ax.dano, c.dano);
        // One model serves both wheels, its forces in Fr1, the opposite wheel's travel an input.
        EXPECT_EQ(car.AxleR.KinModels.Entries[0].DoubleSided, 1);
        EXPECT_EQ(car.AxleR.ModRight.FrcFrame, 2);
        EXPECT_NE(car.AxleR.ModLeft.Flags & SuspFlag_q1, 0);
        // The design position is the rest position: every coordinate and rate back at zero.
        for (int i = 0; i < nDOF; i++) {
            EXPECT_EQ(*a->ax.qPtr[i], 0) << i;
            EXPECT_EQ(*a->ax.qpPtr[i], 0) << i;
        }
        // Explicit: the carrier's angles in x, y, z order at 3..5; LEIF: in z, x, y order at 19..21.
        const double *r = a->m.S[0].WC.r_zxy;
        if (c.leif)
            EXPECT_TRUE(a->ax.qPtr[19] == r + 2 && a->ax.qPtr[20] == r && a->ax.qPtr[21] == r + 1);
        else
            EXPECT_TRUE(a->ax.qPtr[3] == r && a->ax.qPtr[4] == r + 1 && a->ax.qPtr[5] == r + 2);
    }
}

TEST_F(FourLinkKindTest, RefusesWhatItCannotBuildAndFreesWhatItMade)
{
    const struct {
        std::vector<std::string> axleKeys;
        const char *vehicleKey;
        const char *message;
    } cases[] = {
        {{"SpringFrcL_Upp.pos"}, nullptr, "SpringFrcL_Upp.pos"},
        {{"WishUppR.mass"}, nullptr, "WishUppR.mass"},
        {{"TrailArmL.Bush2Vhcl.k"}, nullptr, "TrailArmL.Bush2Vhcl.k"},
        {{"TrailArmR.kT"}, nullptr, "TrailArmR.kT"},
        {{"StabiLinkR.Bush.c_y=-5"}, nullptr, "Negative stiffness is set for 'StabiLinkR.Bush.c_y'"},
        // A map's node counts below 3 leave no step; refused whether or not the map is built.
        {{"Cfg.nSteps_qComp=2"}, nullptr, "'Cfg.nSteps_qComp' = 2 must be odd and >= 3"},
        {{"Cfg.nSteps_qCompC=1"}, nullptr, "'Cfg.nSteps_qCompC' = 1 must be odd and >= 3"},
        {{"Cfg.nSteps_Frc=0"}, nullptr, "'Cfg.nSteps_Frc' = 0 must be odd and >= 3"},
        // An even count leaves the last node at 0: the map cannot be made.
        {{"Cfg.nSteps_Frc=4"}, nullptr, "'Cfg.nSteps_Frc' = 4 must be odd and >= 3"},
        {{"OSRate=0"}, nullptr, "'OSRate' = 0 must be from 1 to 1000"},
        {{"WishLowR.Bush2Vhcl.cT=20 0.99 20"},
         nullptr,
         "FourLink MBS Model: Rotational stiffness of the bushing 'WishLow.Bush2Vhcl' y-axis must have an important "
         "value"},
        // A link whose bushing sits on its carrier joint has no direction (the corner locks or the
        // axle cannot be made), named by both points.
        {{"WishUppR.Bush2Vhcl.pos=0.1 -0.88 0.45"},
         nullptr,
         "'CarrierR.Joint2WishUpp.pos' and 'WishUppR.Bush2Vhcl.pos' are one point: an upper link of no length, file '"},
        {{"TrailArmL.Bush2Vhcl.pos=0.1 0.92 0.27"},
         nullptr,
         "'CarrierL.Joint2TrailArm.pos' and 'TrailArmL.Bush2Vhcl.pos' are one point: a trailing arm of no length, "
         "file '"},
        {{}, "SuspR.Spring.l0", "Spring length l0 of suspension module 2 must be initialized for FourLink model"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        resetAxle();
        capture->clear();
        tInfos *inf = fourLinkCar(coarseWith(c.axleKeys));
        if (c.vehicleKey != nullptr)
            InfoDelKey(inf, c.vehicleKey);
        EXPECT_LT(create(inf), 0);
        EXPECT_TRUE(logged(c.message)) << testing::PrintToString(problems());
        EXPECT_EQ(axle(), nullptr);
    }
}

// The lower links' rotational check holds unless spring, damper and stabilizer links all act on
// the carrier; then lower links free about their own axis are taken.
TEST_F(FourLinkKindTest, LowerLinksRotationalStiffness)
{
    const std::vector<std::string> onCarrier = {"Vehicle.SpringFrcOnWC=1", "Vehicle.DamperFrcOnWC=1",
                                                "StabiLink.BushFrcOnWC=1"};
    const struct {
        std::vector<std::string> keys;
        bool made;
    } cases[] = {
        {{"WishLowL.Bush2Vhcl.cT=20 1 20", "WishLowR.Bush2Vhcl.cT=20 1 20"}, true},
        {{"WishLowL.Bush2Vhcl.cT=20 1 20", "WishLowR.Bush2Vhcl.cT=20 0.99 20"}, false},
        {{"WishLowL.Bush2Vhcl.cT=200 0.5 300"}, true},
        {{"WishLowL.Bush2Vhcl.cT", "WishLowR.Bush2Vhcl.cT=0 0 0"}, true},
    };
    for (const auto &c : cases) {
        const bool carrier = c.keys.size() == 1 || c.keys[0] == "WishLowL.Bush2Vhcl.cT";
        std::vector<std::string> keys = coarseWith(c.keys);
        if (carrier)
            keys.insert(keys.end(), onCarrier.begin(), onCarrier.end());
        resetAxle();
        EXPECT_EQ(make(keys), c.made) << testing::PrintToString(keys) << testing::PrintToString(problems());
    }
}

// Links on two ball joints without rotational stiffness or damping at their bushings turn freely
// about their own axis while the axle moves; the static solves hold that turn: in mode Stat the
// links turn no more and the closure takes no more evaluations than with stiff bushings, and the
// carrier follows the wheel in every mode.
TEST_F(FourLinkKindTest, LinksFreeAboutTheirOwnAxis)
{
    std::vector<std::string> free = {"Vehicle.SpringFrcOnWC=1", "Vehicle.DamperFrcOnWC=1", "StabiLink.BushFrcOnWC=1"};
    for (const char *l : {"WishLowL", "WishLowR", "WishUppL", "WishUppR", "SteerRodL", "SteerRodR"})
        for (const char *k : {".Bush2Vhcl.cT=0 0 0", ".Bush2Vhcl.kT=0 0 0"})
            free.push_back(std::string(l) + k);
    const struct {
        const char *mode, *integ;
        std::vector<std::string> keys;
    } cases[] = {
        {"Stat", "LEIF", {"Vehicle.SpringFrcOnWC=1", "Vehicle.DamperFrcOnWC=1", "StabiLink.BushFrcOnWC=1"}},
        {"Stat", "LEIF", free},
        {"Dyn", "LEIF", free},
        {"Dyn", "Explicit", free},
    };
    int stiffMost = 0;
    double stiffTurn = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.integ + (&c == &cases[0] ? " stiff" : " free"));
        std::vector<std::string> keys = c.keys;
        keys.push_back(std::string("CalcMode=") + c.mode);
        keys.push_back(std::string("Integrator=") + c.integ);
        resetAxle();
        tInfos *inf = fourLinkCar(keys);
        if (c.mode[1] == 't')
            noDampers(inf);
        ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
        a = axle();
        EXPECT_EQ(cycle(0), 0);
        SimCore.State = SCState_Simulate;
        int most = 0;
        double turn = 0;
        for (int k = 0; k < 3000; k++) {
            const double q = 0.02 * std::sin(k * 0.001 * 2 * M_PI * 1.3);
            car.pSuspMod[2]->q0 = q;
            car.pSuspMod[3]->q0 = -0.5 * q;
            ASSERT_EQ(cycle(0.001), 0) << k << ": " << testing::PrintToString(problems());
            most = std::max(most, a->solver.nIteration);
            for (const tSide &d : a->m.S)
                for (const tLink3 *l : {&d.WshLow, &d.WshUpp, &d.StrRod}) {
                    ASSERT_TRUE(std::isfinite(l->r_zxy[1]));
                    turn = std::max(turn, std::fabs(l->r_zxy[1])); // about y, the links' own axis
                }
            if (k == 192) { // a quarter period: 2 cm up (the moving axle a little behind)
                EXPECT_GT(tot(2, SuspKin_tz), 0.01);
                EXPECT_LT(tot(2, SuspKin_tz), 0.02);
            }
        }
        SimCore.State = SCState_Idle;
        if (&c == &cases[0]) {
            stiffMost = most;
            stiffTurn = turn;
        } else if (c.mode[1] == 't') {
            EXPECT_LE(most, stiffMost);
            EXPECT_LT(turn, 1.5 * stiffTurn);
        }
    }
}

TEST_F(FourLinkKindTest, StaticAnglesAndBarHalves)
{
    ASSERT_TRUE(make(coarseWith({"CarrierR.StaticToe=60", "CarrierL.StaticToe=60", "CarrierL.StaticCamber=-1",
                                 "StabiBar.mass=6", "StabiBar.I=1 2 3 0.1 0.2 0.3"})))
        << testing::PrintToString(problems());
    EXPECT_NEAR(a->ax.S[1].Whl.StaticToe, 0.017453292, 1e-12);
    EXPECT_NEAR(a->ax.S[0].Whl.StaticToe, -0.017453292, 1e-12);
    EXPECT_NEAR(a->ax.S[0].Whl.StaticCamber, 0.017453292, 1e-12); // the left angle negated
    EXPECT_EQ(a->ax.S[1].Whl.StaticCamber, 0);
    for (const tSide &d : a->m.S) {
        EXPECT_EQ(d.StabiBar.mass, 3);
        EXPECT_NEAR(d.StabiBar.weight, -3 * 9.806, 1e-12); // halved with the mass
        EXPECT_EQ(d.StabiBar.I[0][0], 0.5);
        EXPECT_EQ(d.StabiBar.I[1][1], 1);
        EXPECT_EQ(d.StabiBar.I[2][2], 1.5);
        EXPECT_EQ(d.StabiBar.I[1][2], 0.1); // products as read
    }
    // At rest the wheels stand at their static angles: toe in rz, camber in rx.
    ASSERT_EQ(calc(0, 0, 0), 0);
    EXPECT_NEAR(IF(1).Kin[SuspKin_rz], 0.017453292, 1e-6);
    EXPECT_NEAR(IF(0).Kin[SuspKin_rz], -0.017453292, 1e-6);
    EXPECT_NEAR(IF(0).Kin[SuspKin_rx], 0.017453292, 1e-6);
    EXPECT_NEAR(IF(0).Kin[SuspKin_tz], 0, 1e-6);
}

TEST_F(FourLinkKindTest, RestSolutionHoldsTheAxleAtItsDesignPosition)
{
    AppStartInfo.CarTrace = 1;
    for (const char *integ : {"LEIF", "Explicit"}) {
        SCOPED_TRACE(integ);
        resetAxle();
        capture->clear();
        ASSERT_TRUE(make(coarseWith({std::string("Integrator=") + integ})));
        EXPECT_TRUE(logged("Bench: RegulaFalsi-Calls: "));
        EXPECT_TRUE(logged(std::string("OSRate: ") + (integ[0] == 'L' ? "3" : "4")));
        EXPECT_TRUE(logged("FourLink Axle Model Parameters"));
        EXPECT_TRUE(logged("Bushing StLinkR:"));
        EXPECT_TRUE(logged("TireR tz0: "));
        // Without wheel loads and travel a second of substeps moves nothing measurably.
        tSuspKnCIF L{}, R{};
        expectSecondAtRest(L, R, nDOF);
        EXPECT_NEAR(L.Kin[SuspKin_tz], 0, 2e-5);
        EXPECT_GT(a->ax.S[0].Plung.Frc2Wheel, 300) << "the tire carries the spring's preload";
        // The links' vehicle bushings hold the carrier: the rest offsets solved are not zero.
        EXPECT_NE(a->m.S[0].WshUpp.e.Bush2Vhcl.Length0[2], 0);
    }
}

// The rest unknowns in their order (the residual log lists them so): the plungers, then per link
// its vehicle bushing's offsets (in the input system, turned into the bushing's axes) and for the
// links on ball joints the torque about y, lower, upper, trailing arm, steering rod, then the
// stabilizer links; each left before right.
TEST_F(FourLinkKindTest, RestUnknownsInTheirOrder)
{
    ASSERT_TRUE(make(kCoarse));
    double v[nDOF];
    for (int i = 0; i < nDOF; i++)
        v[i] = i;
    a->setRest(v);
    const struct {
        const char *name;
        int side;
        int first;
        bool torque;
    } cases[] = {{"WshLow", 0, 2, true},    {"WshLow", 1, 6, true},   {"WshUpp", 0, 10, true}, {"WshUpp", 1, 14, true},
                 {"TrlArm", 0, 18, false},  {"TrlArm", 1, 21, false}, {"StrRod", 0, 24, true}, {"StrRod", 1, 28, true},
                 {"StbLink", 0, 32, false}, {"StbLink", 1, 35, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.side == 0 ? "L" : "R"));
        tSide &d = a->m.S[c.side];
        const std::string n = c.name;
        const tBushing &b = n == "WshLow"   ? d.WshLow.e.Bush2Vhcl
                            : n == "WshUpp" ? d.WshUpp.e.Bush2Vhcl
                            : n == "TrlArm" ? d.TrlArm.e.Bush2Vhcl
                            : n == "StrRod" ? d.StrRod.e.Bush2Vhcl
                                            : d.StbLink.Bush;
        for (int i = 0; i < 3; i++) {
            double want = 0;
            for (int k = 0; k < 3; k++)
                want += b.TrFrBush2Bdy[k][i] * v[c.first + k];
            EXPECT_NEAR(b.Length0[i], want, 1e-12) << i;
        }
        if (c.torque) {
            EXPECT_EQ(b.Trq_KO[1], v[c.first + 3]);
        }
    }
}

// The carrier with what moves with it, as the vehicle's wheel carrier should be: each link by the
// share its inclination gives (a horizontal link half of it), the damper whole where it sits on
// the carrier joint of the lower link, the spring by how near the joint it sits.
TEST_F(FourLinkKindTest, GeneralisedCarrierMass)
{
    const std::vector<std::string> flat = {
        "CarrierL.Joint2WishLow.pos=0.1 0.85 0.18",  "DamperFrcL_Low.pos=0.1 0.85 0.18",
        "SpringFrcL_Low.pos=0.1 0.625 0.18",         "CarrierL.Joint2WishUpp.pos=0.1 0.88 0.47",
        "CarrierL.Joint2StrRod.pos=-0.12 0.86 0.23", "CarrierL.Joint2TrailArm.pos=0.1 0.92 0.3"};
    AppStartInfo.CarTrace = 1;
    ASSERT_TRUE(make(coarseWith(flat))) << testing::PrintToString(problems());
    const tSide &d = a->m.S[0];
    const double links = d.WishLow.mass + d.WishUpp.mass + d.SteerRod.mass + d.TrailArm.mass;
    const double mass = d.Carrier.mass + 0.5 * links + d.Damper.mass + 0.5 * d.Spring.mass;
    char line[64];
    snprintf(line, sizeof line, "Carrier L GenMass: %12g kg", mass);
    EXPECT_TRUE(logged(line)) << line << testing::PrintToString(capture->lines());
    snprintf(line, sizeof line, "wheel carrier in the vehicle to: mass=%4.2f", mass);
    EXPECT_TRUE(logged(line)) << line;
}

// The three modes at nodes of the maps: wheel travel 5 cm, then a lateral force of 1400 N on the
// left wheel. The dynamic axle settles where the static solution lies, and the maps hold the same
// values.
TEST_F(FourLinkKindTest, ModesAgreeWhereTheMapsHaveNodes)
{
    const std::vector<std::string> grid = {"Cfg.nSteps_qComp=5", "Cfg.nSteps_qCompC=5", "Cfg.nSteps_Frc=11"};
    const double q0 = 0.05;
    const double fy[2] = {0, -1400}, tol[2] = {2e-5, 2e-4};
    std::vector<std::vector<double>> results;
    for (const char *mode : {"Map", "Stat", "Dyn"}) {
        for (const char *integ : {"LEIF", "Explicit"}) {
            if (mode[0] != 'D' && integ[0] == 'E')
                continue;
            SCOPED_TRACE(std::string(mode) + " " + integ);
            resetAxle();
            std::vector<std::string> keys = grid;
            keys.push_back(std::string("CalcMode=") + mode);
            keys.push_back(std::string("Integrator=") + integ);
            tInfos *inf = fourLinkCar(keys);
            if (mode[1] == 't')
                noDampers(inf);
            ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
            a = axle();
            std::vector<double> r;
            for (double f : fy) {
                simulate(mode[0] == 'D' ? 1500 : 101, q0, f);
                for (int w = 2; w < 4; w++)
                    for (int k : {SuspKin_tx, SuspKin_ty, SuspKin_tz, SuspKin_rx, SuspKin_rz})
                        r.push_back(tot(w, k));
            }
            results.push_back(r);
            if (mode[0] == 'M') {
                for (int i = 0; i < nDOF; i++)
                    EXPECT_EQ(*a->ax.qPtr[i], 0) << "the bodies stay put";
            }
        }
    }
    ASSERT_EQ(results.size(), 4u);
    const std::vector<double> &map = results[0];
    EXPECT_GT(map[2], 0.03) << "the carrier rises with the wheel";
    EXPECT_GT(std::fabs(map[10 + 1] - map[1]), 1e-5) << "the lateral force moves the wheel";
    for (size_t k = 1; k < results.size(); k++)
        for (size_t i = 0; i < map.size(); i++) {
            EXPECT_NEAR(results[k][i], map[i], tol[i / 10]) << k << ": " << i;
            if (k > 1) {
                EXPECT_NEAR(results[k][i], results[1][i], 1e-5) << k << ": " << i << ", against the static axle";
            }
        }
}

// The kinematics maps made at creation against the closure solved at the same travel, on the
// nodes and between them: toe and camber agree within 1e-4 rad, the carrier's rise within 0.1 mm.
TEST_F(FourLinkKindTest, MapsReproduceTheClosure)
{
    ASSERT_TRUE(make({"Cfg.nSteps_Frc=3"})) << testing::PrintToString(problems());
    tSuspKnCIF L{}, R{};
    for (double q0 : {-0.1, -0.0734, -0.05, -0.0211, 0.0, 0.013, 0.0375, 0.061, 0.0999}) {
        SCOPED_TRACE(q0);
        for (double opp : {0.0, -0.6 * q0}) {
            memset(a->ax.refal_x0, 0, sizeof a->ax.refal_x0);
            L.qComp = q0;
            R.qComp = opp;
            ASSERT_EQ(a->solveKin(&L, &R), 0);
            ASSERT_EQ(calc(0, q0, opp), 0);
            for (int s = 0; s < 2; s++) {
                const tSuspKnCIF &solved = s == 0 ? L : R, &map = IF(s);
                EXPECT_NEAR(map.Kin[SuspKin_rz], solved.Kin[SuspKin_rz], 1e-4) << s << ": toe";
                EXPECT_NEAR(map.Kin[SuspKin_rx], solved.Kin[SuspKin_rx], 1e-4) << s << ": camber";
                EXPECT_NEAR(map.Kin[SuspKin_tz], solved.Kin[SuspKin_tz], 1e-4) << s;
            }
        }
    }
    // The wheel turns and leans with the travel: the maps are not flat.
    ASSERT_EQ(calc(0, 0.08, 0), 0);
    EXPECT_GT(std::fabs(IF(0).Kin[SuspKin_rx]), 5e-3);
    EXPECT_GT(std::fabs(IF(0).dqComp[SuspKin_rz]), 1e-3);
}

TEST_F(FourLinkKindTest, StepsWithoutTimeAnswerFromTheMaps)
{
    ASSERT_TRUE(make(kCoarse));
    ASSERT_EQ(calc(0, 0.05, -0.05), 0);
    const double tzMap = IF(0).Kin[SuspKin_tz];
    EXPECT_GT(tzMap, 0.03);
    EXPECT_GT(IF(0).dqComp[SuspKin_tz], 0.5);
    EXPECT_LT(IF(0).dqComp[SuspKin_lSpring], -0.2) << "the spring on the lower link shortens";
    // dt 0 and a model check leave every body where it is, whatever the mode.
    for (int i = 0; i < nDOF; i++)
        *a->ax.qPtr[i] = 0.001 * (i + 1);
    const std::vector<double> before = coords();
    ASSERT_EQ(calc(0, 0.05, -0.05), 0);
    EXPECT_EQ(coords(), before);
    EXPECT_EQ(IF(0).Kin[SuspKin_tz], tzMap);
    AppStartInfo.ModelCheckMode = 1;
    ASSERT_EQ(calc(0.001, 0.05, -0.05), 0);
    EXPECT_EQ(coords(), before);
    AppStartInfo.ModelCheckMode = 0;
    ASSERT_EQ(calc(0.001, 0.05, -0.05), 0);
    EXPECT_NE(coords(), before);
}

TEST_F(FourLinkKindTest, SearchesAStableRateOnlyWhereItCan)
{
    // A start at the maximum leaves nothing to search; light stabilizer links need more explicit
    // substeps and keep LEIF's three; a rate found is the run's floor; with the monitor switched off
    // the initial rate stays and the axle runs on it.
    EXPECT_FALSE(make(coarseWith({"Integrator=Explicit", "DynOSRate.OSRateInit=8", "DynOSRate.OSRateMax=8"})));
    EXPECT_TRUE(logged("No numerical stability found with OSRate=8")) << testing::PrintToString(problems());
    const std::vector<std::string> stiff = {"StabiLinkL.mass=0.01", "StabiLinkL.I=2e-5 2e-5 2e-6",
                                            "StabiLinkR.mass=0.01", "StabiLinkR.I=2e-5 2e-5 2e-6"};
    resetAxle();
    ASSERT_TRUE(make(coarseWith(stiff))) << testing::PrintToString(problems());
    EXPECT_EQ(a->ax.OSR.OSRate, 3);
    std::vector<std::string> keys = coarseWith(stiff);
    keys.push_back("Integrator=Explicit");
    resetAxle();
    ASSERT_TRUE(make(keys)) << testing::PrintToString(problems());
    const int stiffRate = a->ax.OSR.OSRate;
    EXPECT_GT(stiffRate, 4);
    simulate(200, 0.02);
    EXPECT_TRUE(std::isfinite(tot(2, SuspKin_tz)));
    EXPECT_GE(a->ax.OSR.OSRate, stiffRate) << "the floor";
    resetAxle();
    tInfos *inf = fourLinkCar(coarseWith({"Integrator=Explicit", "DynOSRate.Active=0"}));
    noDampers(inf);
    ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
    a = axle();
    EXPECT_EQ(a->ax.OSR.OSRate, 3);
    // The tire's damping lets the wheel follow its ground in about a tenth of a second.
    simulate(800, 0.02);
    EXPECT_EQ(a->ax.OSR.OSRate, 3);
    EXPECT_NEAR(tot(2, SuspKin_tz), 0.02, 2e-3);
}

TEST_F(FourLinkKindTest, EachAxleKeepsItsOwnContinuationPoint)
{
    // Front and rear FourLink axles solving their closure every cycle: each starts from its own
    // last solution, so an unchanged cycle needs one evaluation, whatever the other axle did.
    tInfos *inf = fourLinkCar(coarseWith({"CalcMode=Stat"}));
    InfoSetStr(inf, "SuspF.Kin.0.FName",
               fileWith(coarseWith({"CalcMode=Stat", "RefPointInputSystem=-1.8 0 0"})).c_str());
    InfoSetStr(inf, "SuspF.Spring.l0", "0.3");
    InfoSetStr(inf, "SuspF.Buf_Push.tz0", "0.09");
    InfoSetStr(inf, "SuspF.Buf_Pull.tz0", "-0.09");
    noDampers(inf);
    for (const char *d : {"SuspF.Damp_Push", "SuspF.Damp_Pull"})
        InfoSetTxtV(inf, d, "0.0 0.0", "1.0 0.0", nullptr);
    ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
    FourLinkAxle *rear = axle(), *front = fourLinkOf(car.AxleF.KinModels.Entries[0].MdlLeft);
    ASSERT_NE(front, nullptr);
    ASSERT_EQ(cycle(0), 0);
    SimCore.State = SCState_Simulate;
    for (int k = 0; k < 50; k++) {
        for (int i = 0; i < 4; i++)
            car.pSuspMod[i]->q0 = (i < 2 ? 0.04 : -0.04) * std::min(1.0, (k + 1) / 40.0);
        ASSERT_EQ(cycle(0.001), 0) << k << ": " << testing::PrintToString(problems());
    }
    for (FourLinkAxle *x : {front, rear}) {
        for (int i = 0; i < nDOF; i++)
            EXPECT_EQ(x->ax.refal_x0[i], *x->ax.qPtr[i]) << i;
        EXPECT_LE(x->solver.nIteration, 2) << "converged at once";
    }
    EXPECT_GT(front->m.S[0].WC.t[2], 0.02);
    EXPECT_LT(rear->m.S[0].WC.t[2], -0.02);
    SimCore.State = SCState_Idle;
}

TEST_F(FourLinkKindTest, AnyNonFiniteAccelerationIsToldOnce)
{
    // Without mass the right side's block fails while B[0], the left carrier's row, stays finite.
    ASSERT_TRUE(make(coarseWith({"Integrator=Explicit"})));
    tSide &d = a->m.S[1];
    for (tBdy *b : {&d.Carrier, &a->ax.S[1].Wheel, &d.WishLow, &d.WishUpp, &d.SteerRod, &d.TrailArm})
        Bdy_Clear(b);
    capture->clear();
    tSuspKnCIF L{}, R{};
    for (int k = 0; k < 3; k++)
        a->step(&L, &R, 0, 0.0002);
    EXPECT_TRUE(std::isfinite(a->ax.B[0]));
    EXPECT_EQ(capture->count("Model instability detected at T="), 1) << testing::PrintToString(problems());
    EXPECT_TRUE(capture->has("Model instability detected at T=", LogKind_Err));
}

TEST_F(FourLinkKindTest, ResidualLogTellsEachEvaluation)
{
    ASSERT_TRUE(make(coarseWith({"CalcMode=Stat"})));
    SimCore.LogVerbose = 4;
    capture->clear();
    tSuspKnCIF L{}, R{};
    L.qComp = R.qComp = 0.01;
    ASSERT_EQ(a->solveKin(&L, &R), 0);
    const int n = a->solver.nIteration;
    EXPECT_GT(n, nDOF) << "a Jacobian at least";
    EXPECT_EQ(capture->count("x: "), n);
    EXPECT_TRUE(logged("  1: x: "));
    EXPECT_TRUE(logged("   f: "));
}

TEST_F(FourLinkKindTest, AnimationMessage)
{
    ASSERT_TRUE(
        make(coarseWith({"Vehicle.SpringFrcOnWC=1", "Vehicle.DamperFrcOnWC=0",
                         "TrailArmL.Bush2Vhcl.pntaxis=0.55 1.0 0.3", "TrailArmL.Bush2Vhcl.pntplane=0.45 0.9 0.3"})))
        << testing::PrintToString(problems());
    unsigned char msg[1024];
    int kind = 0;
    ASSERT_EQ(a->animMessage(msg, &kind), 468);
    EXPECT_EQ(kind, 41);
    EXPECT_EQ(msg[0], 0x00);
    EXPECT_EQ(msg[1], 41);
    EXPECT_EQ(msg[3], 2); // the rear axle's left module
    EXPECT_EQ(msg[4], 1); // spring on the carrier
    EXPECT_EQ(msg[5], 0); // damper on the lower link
    EXPECT_EQ(msg[6], 0); // stabilizer links on the lower links
    EXPECT_EQ(msg[236], 1);
    auto at = [&](int offset) { return animFloat(msg, offset); };
    // Point 1, the left trailing arm's bushing, from the left wheel; the same on the right.
    EXPECT_FLOAT_EQ(at(8), (float)(0.55 - 0.1));
    EXPECT_FLOAT_EQ(at(12), (float)(0.9 - 1.0));
    EXPECT_FLOAT_EQ(at(16), (float)(0.3 - 0.298));
    EXPECT_FLOAT_EQ(at(240 + 4), (float)(-0.9 + 1.0));
    // Point 12, the lower damper mount on the lower link; point 13, the spring's on the carrier.
    EXPECT_NEAR(at(8 + 11 * 12), 0.02 - 0.1, 1e-6);
    EXPECT_NEAR(at(8 + 11 * 12 + 8), 0.2 - 0.298, 1e-6);
    EXPECT_NEAR(at(8 + 12 * 12 + 4), 0.62 - 1.0, 1e-6);
    // The left trailing arm's bushing turned by 90 degrees about z; the others as the vehicle's.
    EXPECT_NEAR(at(188), 0, 1e-6);
    EXPECT_NEAR(at(192), 0, 1e-6);
    EXPECT_NEAR(at(196), M_PI / 2, 1e-6);
    for (int k = 0; k < 9; k++)
        EXPECT_NEAR(at(200 + 4 * k), 0, 1e-6) << k;
    // The right bushings' axes: x along the vehicle's, y and z turned over (rx = pi).
    EXPECT_NEAR(std::fabs(at(420)), M_PI, 1e-6);
}

TEST_F(FourLinkKindTest, QuantitiesPointIntoTheAxleAndLeaveWithIt)
{
    InfoSetStr(SimCore.SimParam = InfoNew(), "DataDict.AddQuants", "DoubleWishbone\tFourLink");
    ASSERT_TRUE(make(kCoarse));
    DDictSelectionReset();
    DDictSelect("FourLink.SuspR.*");
    int count = 0;
    tDDictEntry **sel = DDictGetSelected(&count);
    free(sel);
    EXPECT_EQ(count, 272) << "270 and the optional pair";
    const char *names[] = {"FourLink.SuspR.OSRate",
                           "FourLink.SuspR.WCL.tz",
                           "FourLink.SuspR.WCR.ra_zxy.y",
                           "FourLink.SuspR.WishLowL.Bush2Vhcl.Frc.x",
                           "FourLink.SuspR.StrRodR.Bush2Vhcl.ty",
                           "FourLink.SuspR.TrlArmL.Trq2WC_z",
                           "FourLink.SuspR.TrlArmR.r_z",
                           "FourLink.SuspR.StbLinkL.Bush.Frc.x",
                           "FourLink.SuspR.StbLinkL.r_yx.y",
                           "FourLink.SuspR.StabiBar.Trq_y",
                           "FourLink.SuspR.StbBarR.ra_y",
                           "FourLink.SuspR.PlungR.Frc2Wheel",
                           "FourLink.SuspR.tz_RefWheel2WishLowL"};
    for (const char *n : names)
        EXPECT_NE(DDictGetEntry(n), nullptr) << n;
    EXPECT_EQ(DDictGetEntry("FourLink.SuspR.WCL.tz")->Var, static_cast<void *>(&a->m.S[0].WC.t[2]));
    EXPECT_EQ(DDictGetEntry("FourLink.SuspR.TrlArmL.r_z")->Var, static_cast<void *>(&a->m.S[0].TrlArm.r_z));
    const char *lo = reinterpret_cast<const char *>(a), *hi = lo + sizeof *a;
    Car_Susp_Delete();
    for (const char *n : names) {
        const tDDictEntry *e = DDictGetEntry(n);
        ASSERT_NE(e, nullptr) << n;
        const char *var = static_cast<const char *>(e->Var);
        EXPECT_FALSE(var >= lo && var < hi) << n << ": still in the deleted axle";
    }
    InfoDelete(SimCore.SimParam);
    SimCore.SimParam = nullptr;
}

} // namespace
