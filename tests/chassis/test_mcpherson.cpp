// The McPherson axle kind on the car's front axle, made from the chassis test data: its keys and
// their refusals, the rest solution, the three calculation modes against each other, the steering,
// the search for a stable oversampling rate, the continuation point of each axle, the instability
// report, the input frame, the animation message and the quantities.
#include "mcpherson_test_util.h"

#include "DataDict.h"
#include "Log.h"
#include "McPhersonAxle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace susptest;
using namespace vq::mcpherson;

namespace {

using vq::linkaxle::CalcMode_Dyn;
using vq::linkaxle::CalcMode_Map;
using vq::linkaxle::CalcMode_Stat;

std::string slurp(const std::filesystem::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Few nodes: enough for the behaviour checked, cheap to make.
const std::vector<std::string> kCoarse = {"Cfg.nSteps_qComp=5", "Cfg.nSteps_qSteer=5", "Cfg.nSteps_Frc=3"};

std::vector<std::string> coarseWith(std::vector<std::string> more)
{
    more.insert(more.begin(), kCoarse.begin(), kCoarse.end());
    return more;
}

class McPhersonKindTest : public McPhersonTest {
protected:
    // The car with the axle; true when it was made.
    bool make(const std::vector<std::string> &keys)
    {
        const int rc = create(mcphersonCar(keys));
        m = axle();
        return rc == 0 && m != nullptr;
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
        return McPherson_Calc(instance(), &IF(0), &IF(1), dt);
    }
    std::vector<double> coords() const
    {
        std::vector<double> q(nDOF);
        for (int i = 0; i < nDOF; i++)
            q[i] = *m->ax.qPtr[i];
        return q;
    }
    // Cycles of the whole suspension while the car simulates, the wheels going to q0, the rack to
    // q2 and the lateral force to fy from where they were over the first 100 cycles, as a car
    // would move them.
    void simulate(int cycles, double q0, double q2, double fy = 0)
    {
        // The force elements exist before the run, as the start's static steps leave them.
        EXPECT_EQ(cycle(0), 0);
        SimCore.State = SCState_Simulate;
        const tSuspMod &L = *car.pSuspMod[0];
        const double from[3] = {L.q0, L.q2, L.Frc2C_1[1]};
        for (int k = 0; k < cycles; k++) {
            const double r = std::min(1.0, (k + 1) / 100.0);
            for (int i = 0; i < 2; i++) {
                car.pSuspMod[i]->q0 = from[0] + r * (q0 - from[0]);
                car.pSuspMod[i]->q2 = from[1] + r * (q2 - from[1]);
                car.pSuspMod[i]->Frc2C_1[1] = from[2] + r * (fy - from[2]);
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
        McPhersonTest::TearDown();
    }
    double tot(int wheel, int k) const { return car.pSuspMod[wheel]->Tot[k]; }
    // The static solution of each cycle takes the damper's force of the last cycle's travel rate:
    // a strut damper would feed each cycle's change back many times over. Static runs go without.
    static void noDampers(tInfos *inf, const char *pre)
    {
        for (const char *d : {".Damp_Push", ".Damp_Pull"})
            InfoSetTxtV(inf, (std::string(pre) + d).c_str(), "0.0 0.0", "1.0 0.0", nullptr);
    }

    tSuspMBSModel *m = nullptr;
};

TEST_F(McPhersonKindTest, KeysSelectModesIntegratorAndRate)
{
    const struct {
        std::vector<std::string> keys;
        int mode, leif, rate;
    } cases[] = {
        {{}, CalcMode_Dyn, 1, 2},
        {{"CalcMode=Stat", "OSRate=5"}, CalcMode_Stat, 1, 5},
        {{"CalcMode=Static", "Integrator=leif"}, CalcMode_Dyn, 0, 4},
        {{"CalcMode=map", "Integrator=Explicit"}, CalcMode_Dyn, 0, 4},
        {{"CalcMode=Map", "Integrator=Explicit"}, CalcMode_Map, 0, 3}, // no search outside Dyn
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        resetAxle();
        ASSERT_TRUE(make(coarseWith(c.keys))) << testing::PrintToString(problems());
        EXPECT_EQ(m->ax.CalcMode, c.mode);
        EXPECT_EQ(m->ax.UseLEIF, c.leif);
        EXPECT_EQ(m->ax.OSR.OSRate, c.rate);
        EXPECT_EQ(m->ax.dano, 1.0);
        // One model serves both wheels, its forces in Fr1, steered.
        EXPECT_EQ(car.AxleF.KinModels.Entries[0].DoubleSided, 1);
        EXPECT_EQ(car.AxleF.ModRight.FrcFrame, 2);
        EXPECT_NE(car.AxleF.ModLeft.Flags & SuspFlag_q2, 0);
        // The design position is the rest position: every coordinate and rate back at zero.
        for (int i = 0; i < nDOF; i++) {
            EXPECT_EQ(*m->ax.qPtr[i], 0) << i;
            EXPECT_EQ(*m->ax.qpPtr[i], 0) << i;
        }
    }
}

TEST_F(McPhersonKindTest, RefusesWhatItCannotBuildAndFreesWhatItMade)
{
    const struct {
        std::vector<std::string> axleKeys;
        const char *vehicleKey;
        const char *message;
    } cases[] = {
        {{"SpringFrcL_Upp.pos"}, nullptr, "SpringFrcL_Upp.pos"},
        {{"WishLowR.mass"}, nullptr, "WishLowR.mass"},
        {{"WishLowL.BushR2Sub.k"}, nullptr, "WishLowL.BushR2Sub.k"},
        {{"Vehicle.Bush2DampR.c_y=-5"}, nullptr, "Negative stiffness is set for 'Vehicle.Bush2DampR.c_y'"},
        {{"Cfg.nSteps_qComp=16"}, nullptr, "'Cfg.nSteps_qComp' = 16 must be odd and >= 3"},
        {{"Cfg.nSteps_Frc=1"}, nullptr, "'Cfg.nSteps_Frc' = 1 must be odd and >= 3"},
        {{"OSRate=0"}, nullptr, "'OSRate' = 0 must be from 1 to 1000"},
        // Degenerate geometry is named with its keys and file, not found by a failing iteration.
        {{"SpringFrcL_Low.pos=1.948 0.766 0.776"},
         nullptr,
         "'SpringFrcL_Upp.pos' and 'SpringFrcL_Low.pos' are one point, file '"},
        {{"WishLowR.BushF2Sub.pntaxis=2.15 -0.45 0.15"},
         nullptr,
         "Bushing position and point for x-axle are in the same point ('WishLowR.BushF2Sub.pos' and "
         "'WishLowR.BushF2Sub.pntaxis', file '"},
        // A wishbone bushing on the ball joint locks the corner.
        {{"WishLowL.BushF2Sub.pos=1.9 0.86 0.14"},
         nullptr,
         "'CarrierL.Joint2Wish.pos' and 'WishLowL.BushF2Sub.pos' are one point: a wishbone arm of no length, file '"},
        {{"CarrierR.Joint2Wish.pos=1.7 -0.47 0.16"},
         nullptr,
         "'CarrierR.Joint2Wish.pos' and 'WishLowR.BushR2Sub.pos' are one point: a wishbone arm of no length, file '"},
        {{}, "SuspF.Spring.l0", "Spring length l0 of suspension module 0 must be initialized for McPherson model"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        resetAxle();
        capture->clear();
        tInfos *inf = mcphersonCar(coarseWith(c.axleKeys));
        if (c.vehicleKey != nullptr)
            InfoDelKey(inf, c.vehicleKey);
        EXPECT_LT(create(inf), 0);
        EXPECT_TRUE(logged(c.message)) << testing::PrintToString(problems());
        EXPECT_EQ(axle(), nullptr);
    }
    // Made for the right module alone, the kind refuses: it serves both wheels from the left one.
    resetAxle();
    tInfos *inf = mcphersonCar(kCoarse);
    const tModelDescr *d = Model_Lookup(ModelClass_SuspKnC, "McPherson");
    ASSERT_NE(d, nullptr);
    tSuspKnC_CfgIF cfg{};
    cfg.SuspNo = 1;
    capture->clear();
    tInfos *file = InfoNew();
    ASSERT_EQ(iRead2(nullptr, file, (project / "Data/Chassis/McPherson").c_str(), "test"), 0);
    EXPECT_EQ(reinterpret_cast<tSuspKnCNewFunc>(d->Std.New)(file, &cfg, "FileIdent", ""), nullptr);
    EXPECT_TRUE(logged("McPherson: Made for the left module of an axle only, not for module 1"));
    InfoDelete(file);
    (void)inf;
}

TEST_F(McPhersonKindTest, StaticAnglesAndBarHalves)
{
    ASSERT_TRUE(
        make(coarseWith({"CarrierR.StaticToe=60", "CarrierL.StaticCamber=-1", "StabiBar.mass=10", "StabiBar.I=1 2 3"})))
        << testing::PrintToString(problems());
    EXPECT_NEAR(m->ax.S[1].Whl.StaticToe, 0.017453292, 1e-12);
    EXPECT_NEAR(m->ax.S[0].Whl.StaticCamber, 0.017453292, 1e-12); // the left angle negated
    EXPECT_EQ(m->ax.S[0].Whl.StaticToe, 0);
    EXPECT_EQ(m->ax.S[1].Whl.StaticCamber, 0);
    for (const tSide &d : m->S) {
        EXPECT_EQ(d.StabiBar.mass, 5);
        EXPECT_EQ(d.StabiBar.I[0][0], 0.5);
        EXPECT_EQ(d.StabiBar.I[1][1], 1);
        EXPECT_EQ(d.StabiBar.I[2][2], 1.5);
    }
    // At rest the wheels stand at their static angles: toe in rz, camber in rx.
    ASSERT_EQ(calc(0, 0, 0, 0), 0);
    EXPECT_NEAR(IF(1).Kin[SuspKin_rz], 0.017453292, 1e-6);
    EXPECT_NEAR(IF(0).Kin[SuspKin_rx], 0.017453292, 1e-6);
    EXPECT_NEAR(IF(0).Kin[SuspKin_rz], 0, 1e-6);
    EXPECT_NEAR(IF(0).Kin[SuspKin_tz], 0, 1e-6);
}

TEST_F(McPhersonKindTest, RestSolutionHoldsTheAxleAtItsDesignPosition)
{
    AppStartInfo.CarTrace = 1;
    for (const char *integ : {"LEIF", "Explicit"}) {
        SCOPED_TRACE(integ);
        resetAxle();
        capture->clear();
        ASSERT_TRUE(make(coarseWith({std::string("Integrator=") + integ})));
        EXPECT_TRUE(logged("Bench: RegulaFalsi-Calls: "));
        EXPECT_TRUE(logged(std::string("OSRate: ") + (integ[0] == 'L' ? "2" : "4")));
        EXPECT_TRUE(logged("McPherson Axle Model Parameters"));
        EXPECT_TRUE(logged("Carrier R GenMass:"));
        // Without wheel loads and travel a second of substeps moves nothing measurably.
        tSuspKnCIF L{}, R{};
        const double dt = 0.001 / m->ax.OSR.OSRate;
        for (int k = 0; k < 1000; k++)
            instance()->step(&L, &R, 1, dt);
        for (int i = 0; i < nDOF; i++)
            EXPECT_NEAR(*m->ax.qPtr[i], 0, 2e-5) << i;
        EXPECT_NEAR(L.Kin[SuspKin_tz], 0, 2e-5);
        EXPECT_GT(m->ax.S[0].Plung.Frc2Wheel, 1000) << "the tire carries the spring's preload";
    }
    AppStartInfo.CarTrace = 0;
}

// The three modes at nodes of the maps: wheel travel 5 cm with the rack at 4 cm, then without the
// rack but a lateral force of 1400 N on both wheels. The dynamic axle settles where the static
// solution lies, and the maps hold the same values; the compliance maps, made with the rack in the
// middle, hold each wheel's load apart.
TEST_F(McPhersonKindTest, ModesAgreeWhereTheMapsHaveNodes)
{
    const std::vector<std::string> grid = {"Cfg.nSteps_qComp=5", "Cfg.nSteps_qSteer=5", "Cfg.qCompC_max=0.15",
                                           "Cfg.nSteps_Frc=11"};
    const double q0 = 0.05;
    const struct {
        double q2, fy, tol;
    } loads[2] = {{0.04, 0, 2e-5}, {0, -1400, 2e-4}};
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
            tInfos *inf = mcphersonCar(keys);
            if (mode[1] == 't')
                noDampers(inf, "SuspF");
            ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
            m = axle();
            std::vector<double> r;
            for (const auto &l : loads) {
                simulate(mode[0] == 'D' ? 1500 : 101, q0, l.q2, l.fy);
                for (int w = 0; w < 2; w++)
                    for (int k : {SuspKin_tx, SuspKin_ty, SuspKin_tz, SuspKin_rx, SuspKin_rz})
                        r.push_back(tot(w, k));
            }
            results.push_back(r);
            if (mode[0] == 'M') {
                for (int i = 0; i < nDOF; i++)
                    EXPECT_EQ(*m->ax.qPtr[i], 0) << "the bodies stay put";
            }
        }
    }
    ASSERT_EQ(results.size(), 4u);
    const std::vector<double> &map = results[0];
    EXPECT_GT(map[2], 0.03) << "the carrier rises with the wheel";
    EXPECT_GT(map[4], 0.2) << "and both wheels turn with the rack";
    EXPECT_GT(map[9], 0.2);
    EXPECT_LT(map[10 + 1], -1e-4) << "the lateral force moves the wheel";
    for (size_t k = 1; k < results.size(); k++)
        for (size_t i = 0; i < map.size(); i++) {
            EXPECT_NEAR(results[k][i], map[i], loads[i / 10].tol) << k << ": " << i;
            if (k > 1) {
                EXPECT_NEAR(results[k][i], results[1][i], 1e-5) << k << ": " << i << ", against the static axle";
            }
        }
}

TEST_F(McPhersonKindTest, StepsWithoutTimeAnswerFromTheMaps)
{
    ASSERT_TRUE(make(kCoarse));
    ASSERT_EQ(calc(0, 0.05, -0.05, 0.04), 0);
    const double tzMap = IF(0).Kin[SuspKin_tz], rzMap = IF(0).Kin[SuspKin_rz];
    EXPECT_GT(tzMap, 0.03);
    EXPECT_NEAR(IF(0).dqSteer[SuspKin_rz], IF(1).dqSteer[SuspKin_rz], 0.1 * IF(0).dqSteer[SuspKin_rz]);
    EXPECT_GT(IF(0).dqSteer[SuspKin_rz], 5) << "rad/m: the tie rods lie ahead of the wheels";
    EXPECT_GT(IF(0).dqComp[SuspKin_tz], 0.5);
    // dt 0 and a model check leave every body where it is, whatever the mode.
    for (int i = 0; i < nDOF; i++)
        *m->ax.qPtr[i] = 0.001 * (i + 1);
    const std::vector<double> before = coords();
    ASSERT_EQ(calc(0, 0.05, -0.05, 0.04), 0);
    EXPECT_EQ(coords(), before);
    EXPECT_EQ(IF(0).Kin[SuspKin_tz], tzMap);
    EXPECT_EQ(IF(0).Kin[SuspKin_rz], rzMap);
    AppStartInfo.ModelCheckMode = 1;
    ASSERT_EQ(calc(0.001, 0.05, -0.05, 0.04), 0);
    EXPECT_EQ(coords(), before);
    AppStartInfo.ModelCheckMode = 0;
    ASSERT_EQ(calc(0.001, 0.05, -0.05, 0.04), 0);
    EXPECT_NE(coords(), before);
}

TEST_F(McPhersonKindTest, SearchesAStableRateOnlyWhereItCan)
{
    // A start at the maximum leaves nothing to search; a top mount stiff enough to need many
    // explicit substeps keeps LEIF's two; a rate found is the run's floor; with the monitor
    // switched off the initial rate stays.
    const std::vector<std::string> stiff = {"Vehicle.Bush2DampL.c_z=1e9", "Vehicle.Bush2DampR.c_z=1e9"};
    EXPECT_FALSE(make(coarseWith({"Integrator=Explicit", "DynOSRate.OSRateInit=8", "DynOSRate.OSRateMax=8"})));
    EXPECT_TRUE(logged("No numerical stability found with OSRate=8")) << testing::PrintToString(problems());
    resetAxle();
    ASSERT_TRUE(make(coarseWith(stiff))) << testing::PrintToString(problems());
    EXPECT_EQ(m->ax.OSR.OSRate, 2);
    simulate(200, 0.02, 0.01);
    EXPECT_TRUE(std::isfinite(tot(0, SuspKin_tz)));
    // A rate that held stays the floor: calm cycles do not take the run below it.
    resetAxle();
    ASSERT_TRUE(make(coarseWith({"Integrator=Explicit"}))) << testing::PrintToString(problems());
    EXPECT_EQ(m->ax.OSR.OSRate, 4);
    simulate(200, 0, 0);
    EXPECT_EQ(m->ax.OSR.OSRate, 4);
    resetAxle();
    ASSERT_TRUE(make(coarseWith({"Integrator=Explicit", "DynOSRate.Active=0"}))) << testing::PrintToString(problems());
    EXPECT_EQ(m->ax.OSR.OSRate, 3);
    simulate(200, 0.02, 0.01);
    EXPECT_EQ(m->ax.OSR.OSRate, 3);
    EXPECT_TRUE(std::isfinite(tot(0, SuspKin_tz)));
}

TEST_F(McPhersonKindTest, EachAxleKeepsItsOwnContinuationPoint)
{
    // Front and rear McPherson axles solving their closure every cycle: each starts from its own
    // last solution, so an unchanged cycle needs one evaluation, whatever the other axle did.
    tInfos *inf = mcphersonCar(coarseWith({"CalcMode=Stat"}));
    InfoSetStr(inf, "SuspR.Kin.0.FName",
               fileWith(coarseWith({"CalcMode=Stat", "RefPointInputSystem=1.8 0 0"})).c_str());
    InfoSetStr(inf, "SuspR.Spring.l0", "0.3734");
    InfoSetStr(inf, "SuspR.Buf_Push.tz0", "0.09");
    InfoSetStr(inf, "SuspR.Buf_Pull.tz0", "-0.09");
    noDampers(inf, "SuspF");
    noDampers(inf, "SuspR");
    ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
    McPhersonAxle *front = instance(), *rear = rearInstance();
    ASSERT_NE(rear, nullptr);
    ASSERT_EQ(cycle(0), 0);
    SimCore.State = SCState_Simulate;
    for (int k = 0; k < 50; k++) {
        for (int i = 0; i < 4; i++)
            car.pSuspMod[i]->q0 = (i < 2 ? 0.04 : -0.04) * std::min(1.0, (k + 1) / 40.0);
        ASSERT_EQ(cycle(0.001), 0) << k << ": " << testing::PrintToString(problems());
    }
    for (McPhersonAxle *a : {front, rear}) {
        for (int i = 0; i < nDOF; i++)
            EXPECT_EQ(a->ax.refal_x0[i], *a->ax.qPtr[i]) << i;
        EXPECT_LE(a->solver.nIteration, 2) << "converged at once";
    }
    EXPECT_GT(front->m.S[0].WC.t[2], 0.02);
    EXPECT_LT(rear->m.S[0].WC.t[2], -0.02);
    SimCore.State = SCState_Idle;
}

TEST_F(McPhersonKindTest, AnyNonFiniteAccelerationIsToldOnce)
{
    // Without mass the right chain's block fails while B[0], the left carrier's row, stays finite.
    ASSERT_TRUE(make(coarseWith({"Integrator=Explicit"})));
    for (tBdy *b : {&m->S[1].Carrier, &m->ax.S[1].Wheel, &m->S[1].Damper, &m->S[1].WishLow, &m->S[1].SteerRod})
        Bdy_Clear(b);
    capture->clear();
    tSuspKnCIF L{}, R{};
    for (int k = 0; k < 3; k++)
        instance()->step(&L, &R, 0, 0.0002);
    EXPECT_TRUE(std::isfinite(m->ax.B[0]));
    EXPECT_EQ(capture->count("Model instability detected at T="), 1) << testing::PrintToString(problems());
    EXPECT_TRUE(capture->has("Model instability detected at T=", LogKind_Err));
}

TEST_F(McPhersonKindTest, InputFrameMovesWithItsReferencePoint)
{
    // Every position of the axle's data moved by d, and the reference point by d: the same axle.
    const double d[3] = {0.3, -0.05, 0.2};
    std::vector<std::string> moved = kCoarse;
    std::istringstream text(slurp(project / "Data/Chassis/McPherson"));
    for (std::string line; std::getline(text, line);) {
        const size_t eq = line.find(" = ");
        const std::string key = line.substr(0, eq);
        if (eq == std::string::npos || (key.find(".pos") == std::string::npos && key.find(".pnt") == std::string::npos))
            continue;
        double v[3];
        ASSERT_EQ(sscanf(line.c_str() + eq + 3, "%lf %lf %lf", &v[0], &v[1], &v[2]), 3) << key;
        char buf[128];
        snprintf(buf, sizeof buf, "%s=%.17g %.17g %.17g", key.c_str(), v[0] + d[0], v[1] + d[1], v[2] + d[2]);
        moved.push_back(buf);
    }
    char ref[128];
    snprintf(ref, sizeof ref, "RefPointInputSystem=%g %g %g", d[0], d[1], d[2]);
    moved.push_back(ref);
    ASSERT_GT(moved.size(), 40u);
    std::vector<double> outputs[2];
    for (int run = 0; run < 2; run++) {
        resetAxle();
        ASSERT_TRUE(make(run == 0 ? kCoarse : moved)) << testing::PrintToString(problems());
        for (double q0 : {-0.04, 0.03})
            for (double q2 : {-0.02, 0.035}) {
                ASSERT_EQ(calc(0, q0, -q0, q2), 0);
                for (int s = 0; s < 2; s++)
                    for (int k = 0; k < 10; k++)
                        outputs[run].push_back(IF(s).Kin[k]);
            }
    }
    ASSERT_EQ(outputs[0].size(), outputs[1].size());
    for (size_t i = 0; i < outputs[0].size(); i++)
        EXPECT_NEAR(outputs[1][i], outputs[0][i], 1e-7) << i;
}

TEST_F(McPhersonKindTest, AnimationMessage)
{
    ASSERT_TRUE(make(kCoarse));
    unsigned char msg[1024];
    int kind = 0;
    ASSERT_EQ(instance()->animMessage(msg, &kind), 316);
    EXPECT_EQ(kind, 40);
    EXPECT_EQ(msg[0], 0x00);
    EXPECT_EQ(msg[1], 0x28);
    EXPECT_EQ(msg[3], 0); // the left module
    auto at = [&](int offset) { return animFloat(msg, offset); };
    // The left top mount relative to the left wheel, the right one relative to the right wheel.
    EXPECT_FLOAT_EQ(at(4), (float)(1.95 - 1.9));
    EXPECT_FLOAT_EQ(at(8), (float)(0.76 - 1.0));
    EXPECT_FLOAT_EQ(at(12), (float)(0.8 - 0.298));
    EXPECT_FLOAT_EQ(at(164), (float)(-0.76 + 1.0));
    // The rear left wishbone bushing's frame is turned by 90 degrees about z.
    EXPECT_NEAR(at(148 + 8), M_PI / 2, 1e-6);
    EXPECT_NEAR(at(136 + 8), 0, 1e-6);
}

TEST_F(McPhersonKindTest, QuantitiesPointIntoTheAxleAndLeaveWithIt)
{
    InfoSetStr(SimCore.SimParam = InfoNew(), "DataDict.AddQuants", "McPherson");
    ASSERT_TRUE(make(kCoarse));
    const char *names[] = {"McPherson.SuspF.OSRate",
                           "McPherson.SuspF.WCL.tz",
                           "McPherson.SuspF.WCR.ra_zxy.y",
                           "McPherson.SuspF.DampL.t",
                           "McPherson.SuspF.WshbL.BushF2Vhcl.Frc.x",
                           "McPherson.SuspF.StrRodR.Bush2StrRack.ty",
                           "McPherson.SuspF.Vhcl.Bush2DampR.Trq.z",
                           "McPherson.SuspF.StbLinkL.r_yx.y",
                           "McPherson.SuspF.StabiBar.Trq_y",
                           "McPherson.SuspF.PlungR.Frc2Wheel",
                           "McPherson.SuspF.tz_RefWheel2WishLowL"};
    for (const char *n : names)
        EXPECT_NE(DDictGetEntry(n), nullptr) << n;
    EXPECT_EQ(quantities("McPherson.SuspF.*"), 249) << "247 and the optional pair";
    EXPECT_EQ(DDictGetEntry("McPherson.SuspF.WCL.tz")->Var, static_cast<void *>(&m->S[0].WC.t[2]));
    const char *lo = reinterpret_cast<const char *>(m), *hi = lo + sizeof *m;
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
