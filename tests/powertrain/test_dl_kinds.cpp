// Tests of the generic driveline kinds on a stand-in vehicle: the center differential's torque
// split and lock, torque vectoring over repeated runs, the brake limit at standstill and while
// stopping, the power loss of the final drive, flexible shafts with the oversampling search, the
// hang-on coupling, wheel motors, GenAxle's drive-source checks and power terms formed in the last
// sub-step alone.
#include "dl_test_util.h"

#include <cmath>
#include <string>
#include <vector>

using dltest::axleKeys;
using dltest::DLTest;
using dltest::Keys;
using dltest::operator+;

namespace {

const Keys kAxles = axleKeys("FDiff", 4) + axleKeys("RDiff", 4);

Keys gen4WD(const char *frontRatio, const Keys &more = {})
{
    return kAxles + Keys{{"PowerTrain.DL.CDiff.i_in2cent", "1"}, {"PowerTrain.DL.CDiff.TrqRatio_front", frontRatio}} +
           more;
}

class Kinds : public DLTest {};

TEST_F(Kinds, Gen4WDSplitsTheCenterTorqueByItsFrontRatio)
{
    ASSERT_EQ(create("Gen4WD", gen4WD("0.4")), 0) << problems();
    EXPECT_EQ(powerTrain.PTDriveLine.CfgIF.ds[0].Pos, PTDSPos_Center);
    EXPECT_NEAR(powerTrain.PTDriveLine.CfgIF.iDiff_mean, 4, 1e-12);
    run(0.2, 100);
    EXPECT_NEAR(quant("PT.Gen.DL.FDiff.Trq_Input"), 40, 1e-9);
    EXPECT_NEAR(quant("PT.Gen.DL.RDiff.Trq_Input"), 60, 1e-9);
    const auto &out = dlIF().WheelOut;
    EXPECT_NEAR(out[0].Trq_Drive + out[1].Trq_Drive, 160, 1e-9);
    EXPECT_NEAR(out[2].Trq_Drive + out[3].Trq_Drive, 240, 1e-9);
    EXPECT_NEAR(dlIF().DriveOut[0].i_D2W[0], 0.8, 1e-12);
    EXPECT_NEAR(dlIF().DriveOut[0].i_D2W[3], 1.2, 1e-12);
    EXPECT_GT(car.v, 0.05);
}

TEST_F(Kinds, LockedCenterKeepsFrontAndRearAtOneSpeed)
{
    // Front wheels on ice: an open center lets them spin, a locked one holds them to the rear.
    struct Case {
        const char *coupling;
        bool locked;
    } cases[] = {{nullptr, false}, {"Locked", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.coupling != nullptr ? c.coupling : "open");
        Keys more;
        if (c.coupling != nullptr)
            more.push_back({"PowerTrain.DL.CDiff.Cpl.Kind", c.coupling});
        ASSERT_EQ(create("Gen4WD", gen4WD("0.5", more)), 0) << problems();
        car.grip[0] = car.grip[1] = 300;
        double largest = 0;
        for (int k = 0; k < 1000; k++) {
            cycle(150);
            largest = std::max(largest, std::fabs(MyDLGeneric.FDiff.Diff.rotv_in - MyDLGeneric.RDiff.Diff.rotv_in));
        }
        if (c.locked) {
            EXPECT_LT(largest, 0.05);
            EXPECT_EQ(MyDLGeneric.CDiff.Stick, 1);
        } else {
            EXPECT_GT(largest, 10.0);
        }
        EXPECT_GT(car.v, 0.5);
    }
}

TEST_F(Kinds, TorqueVectoringConvergesToItsRatioAndRepeatsExactly)
{
    Keys keys = axleKeys("FDiff", 4) +
                Keys{{"PowerTrain.DL.FDiff.Cpl.Kind", "TrqVec"}, {"PowerTrain.DL.FDiff.Cpl.TrqRatio_left", "0.7"}};
    auto runOnce = [&]() {
        EXPECT_EQ(create("GenFront", keys), 0) << problems();
        std::vector<double> share;
        for (int k = 0; k < 400; k++) {
            cycle(100);
            const auto &out = dlIF().WheelOut;
            share.push_back(out[0].Trq_Drive / (out[0].Trq_Drive + out[1].Trq_Drive));
        }
        return share;
    };
    std::vector<double> first = runOnce();
    EXPECT_LT(first.front(), 0.6); // the coupling's filter starts from nothing
    EXPECT_NEAR(first.back(), 0.7, 1e-6);
    EXPECT_NEAR(quant("PT.Gen.DL.FDiff.TrqRatio"), 0.7, 1e-7);
    EXPECT_EQ(runOnce(), first); // nothing of the first run is left in the second
}

TEST_F(Kinds, BrakedWheelAtRestNeverReversesAndAStoppingWheelStopsAtZero)
{
    ASSERT_EQ(create("GenFront", axleKeys("FDiff", 4)), 0) << problems();
    tPowerTrain_IF &ptIF = PowerTrain.PowerTrain_IF;
    for (int w = 0; w < 4; w++)
        ptIF.WheelIn[w].Trq_Brake = 1000;
    // At rest with nothing driving: no brake torque, no motion.
    run(0.1, 0);
    for (int w = 0; w < 4; w++) {
        EXPECT_EQ(dlIF().WheelOut[w].Trq_B2W, 0.0);
        EXPECT_EQ(wheelSpeed(w), 0.0);
    }
    // A drive torque below the brake's: the wheels are held, never turned back.
    double lowest = 0, highest = 0;
    for (int k = 0; k < 500; k++) {
        cycle(100);
        for (int w = 0; w < 2; w++) {
            lowest = std::min(lowest, wheelSpeed(w));
            highest = std::max(highest, wheelSpeed(w));
        }
    }
    EXPECT_GE(lowest, 0.0);
    EXPECT_LT(highest, 0.1);
    EXPECT_NEAR(car.v, 0, 1e-3);

    // Rolling at 20 m/s, braked hard: every wheel comes to rest without turning backwards.
    car.v = 20;
    for (int w = 0; w < 4; w++) {
        ptIF.WheelOut[w].rotv = PowerTrain.DriveLine_IF.WheelOut[w].rotv = 20 / car.radius;
        ptIF.WheelIn[w].Trq_Brake = 2500;
    }
    lowest = 1;
    for (int k = 0; k < 5000; k++) {
        cycle(0);
        for (int w = 0; w < 4; w++)
            lowest = std::min(lowest, wheelSpeed(w));
    }
    EXPECT_GT(lowest, -1e-12); // rounding of the tire torque only
    EXPECT_NEAR(car.v, 0, 0.01);
}

TEST_F(Kinds, FinalDriveLosesOnlyWhatItsEfficiencyTakes)
{
    // A vehicle too heavy to accelerate: the wheels settle at a constant slip.
    struct Case {
        double eta, trq, lossShare; // loss over input power
    } cases[] = {{1.0, 100, 0}, {0.9, 100, 0.1}, {0.9, -100, 1 - 1 / 0.9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "eta " << c.eta << ", torque " << c.trq);
        ASSERT_EQ(create("GenFront", axleKeys("FDiff", 4, c.eta)), 0) << problems();
        car.mass = 1e12;
        car.v = 10;
        for (int w = 0; w < 4; w++)
            PowerTrain.PowerTrain_IF.WheelOut[w].rotv = PowerTrain.DriveLine_IF.WheelOut[w].rotv = 10 / car.radius;
        run(2, c.trq);
        const double in = quant("PT.Gen.DL.FDiff.PwrI");
        EXPECT_NEAR(in, c.trq * 4 * 10 / car.radius, 0.05 * std::fabs(in));
        EXPECT_NEAR(PowerDelta[PwrD_PT_FDiff], c.lossShare * in, 1e-6 * std::fabs(in));
        EXPECT_NEAR(quant("PT.Gen.DL.FDiff.PwrI") - quant("PT.Gen.DL.FDiff.PwrO"), PowerDelta[PwrD_PT_FDiff],
                    1e-3 * std::fabs(in));
    }
}

// The generic powertrain turns the power terms off in all sub-steps of a cycle but the last: the
// motion and, after each cycle, every power term and differential power must stay what stepping
// with the powers on gives, rigid and with flexible shafts.
TEST_F(Kinds, PowersOfTheLastSubStepAloneGiveEveryCycleTheSameTermsAndMotion)
{
    const int powerCalc = PowerCalcOn;
    PowerCalcOn = 1;
    struct Case {
        const char *kind;
        Keys keys;
    } cases[] = {{"GenFront", axleKeys("FDiff", 4, 0.9)},
                 {"GenRear", kAxles + Keys{{"PowerTrain.DL.FlexShaft", "1"},
                                           {"PowerTrain.DL.TrqExt2DiffOn", "1"},
                                           {"PowerTrain.DL.RDiff.DriveShaft.c", "200000"},
                                           {"PowerTrain.DynOSRate.OSRateInit", "1"}}},
                 {"Gen4WD", gen4WD("0.4")}};
    auto trace = [this](const Case &c, bool lastOnly) {
        EXPECT_EQ(create(c.kind, c.keys), 0) << problems();
        const tDLGeneric &g = MyDLGeneric;
        tPowerTrain_IF &ptIF = PowerTrain.PowerTrain_IF;
        std::vector<double> t;
        for (int n = 0; n < 400; n++) { // drive, then drag against the wheels
            for (int w = 0; w < 4; w++)
                ptIF.WheelIn[w].Trq_T2W = car.tireTorque(w, ptIF.WheelOut[w].rotv);
            PowerTrain.GearBox_IF.Trq_out = n < 250 ? 150 : -60;
            PowerTrain.GearBox_IF.Inert_out = 0.05;
            for (int k = 0; k < 5; k++) {
                DriveLine_Gen_PowerStep(!lastOnly || k == 4);
                DriveTrq_Reset();
                DriveLine_Calc(0.0002);
            }
            DriveLine_Gen_PowerStep(1);
            car.move(0.001);
            for (int w = 0; w < 4; w++)
                t.insert(t.end(), {dlIF().WheelOut[w].rotv, dlIF().WheelOut[w].Trq_Drive});
            for (int term : {PwrD_PT_Shafts, PwrD_PT_Spring_DL, PwrD_PT_Inert_DL, PwrD_PT_FDiff, PwrD_PT_RDiff,
                             PwrD_PT_CDiff, PwrD_PT_Inert})
                t.push_back(PowerDelta[term]);
            t.insert(t.end(), {g.FDiff.Diff.PwrI, g.FDiff.Diff.PwrO, g.RDiff.Diff.PwrI, g.RDiff.Diff.PwrO});
        }
        return t;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const std::vector<double> every = trace(c, false);
        EXPECT_GT(car.v, 0.05);
        const std::vector<double> last = trace(c, true);
        ASSERT_EQ(every.size(), last.size());
        for (size_t k = 0; k < every.size(); k++)
            ASSERT_EQ(every[k], last[k]) << "cycle " << k / 19 << ", value " << k % 19;
    }
    PowerCalcOn = powerCalc;
}

// The rates the oversampling search tries from a start rate: +r/3, at least +1.
std::vector<int> searchSequence(int start, int max)
{
    std::vector<int> seq;
    for (int r = start; r < max;) {
        r = std::min(max, r + std::max(1, r / 3));
        seq.push_back(r);
    }
    return seq;
}

TEST_F(Kinds, FlexibleGenRearRegistersFiveShaftEndsAndFindsAStableRate)
{
    const Keys keys = kAxles + Keys{{"PowerTrain.DL.FlexShaft", "1"},
                                    {"PowerTrain.DL.TrqExt2DiffOn", "1"},
                                    {"PowerTrain.DL.RDiff.DriveShaft.c", "200000"},
                                    {"PowerTrain.DynOSRate.OSRateInit", "1"}};
    ASSERT_EQ(create("GenRear", keys), 0) << problems();
    const tPTGeneric &arch = MyPTGeneric;
    tDLGeneric &g = MyDLGeneric;
    ASSERT_EQ(arch.nDof, 5);
    const double *expected[5] = {&g.RDiff.HalfShaftL.rota, &g.RDiff.HalfShaftR.rota, &g.RDriveShaft.rota,
                                 &g.FDiff.HalfShaftL.rota, &g.FDiff.HalfShaftR.rota};
    for (int d = 0; d < 5; d++) {
        EXPECT_EQ(arch.Dof_rota[d], expected[d]) << d;
        EXPECT_EQ(*arch.Dof_rota[d], 0.0) << d; // the search leaves them at rest
    }
    EXPECT_EQ(arch.OSR.Active, 1);
    const int found = arch.OSR.OSRate;
    const std::vector<int> seq = searchSequence(1, 100);
    auto at = std::find(seq.begin(), seq.end(), found);
    ASSERT_NE(at, seq.end()) << found;
    ASSERT_NE(at, seq.begin()) << "the first rate tried was already stable";
    EXPECT_EQ(powerTrain.PTDriveLine.CfgIF.ds[1].Pos, PTDSPos_Front);

    // The rate before it oscillates: a search that may not go beyond it fails.
    const int before = *(at - 1);
    ASSERT_EQ(create("GenRear", keys + Keys{{"PowerTrain.DynOSRate.OSRateMax", std::to_string(before)}}), -1);
    EXPECT_TRUE(capture->has("No numerical stability found with OSRate=" + std::to_string(before), LogKind_Err))
        << problems();

    // Rates from the parameters are sub-steps per cycle: bounded.
    ASSERT_EQ(create("GenRear", keys + Keys{{"PowerTrain.DynOSRate.OSRateMax", "2000000000"},
                                            {"PowerTrain.DynOSRate.OSRateInit", "-7"}}),
              0)
        << problems();
    EXPECT_EQ(arch.OSR.OSRateMax, 1000);
    EXPECT_EQ(arch.OSR.OSRate, found); // the search started from 1

    // Rigid shafts without the oversampling keys: no search, the powertrain's rate stays.
    ASSERT_EQ(create("GenRear", kAxles), 0) << problems();
    EXPECT_EQ(arch.nDof, 0);
    EXPECT_EQ(arch.OSR.Active, 0);
    EXPECT_EQ(arch.OSR.OSRate, 5);
}

TEST_F(Kinds, FlexibleShaftsStartAtTheirWheelsSpeeds)
{
    ASSERT_EQ(create("GenRear", kAxles + Keys{{"PowerTrain.DL.FlexShaft", "1"}}), 0) << problems();
    double start[4] = {10, 11, 20, 22};
    auto preSim = reinterpret_cast<tPTDriveLine_PreSimSetupFunc>(powerTrain.PTDriveLine.Kind.Op[PTOp_PreSimSetup]);
    ASSERT_EQ(preSim(powerTrain.PTDriveLine.Inst, start, &PowerTrain.DriveLine_IF), 0);
    const tDLGeneric &g = MyDLGeneric;
    EXPECT_EQ(dlIF().WheelOut[3].rotv, 22.0);
    EXPECT_EQ(g.RDiff.HalfShaftL.rotv, 20.0);
    EXPECT_EQ(g.RDiff.HalfShaftR.rotv, 22.0);
    EXPECT_NEAR(g.RDriveShaft.rotv, 0.5 * 4 * 42, 1e-12);
    EXPECT_EQ(g.FDiff.HalfShaftL.rotv, 0.0); // no front differential without "TrqExt2DiffOn"
}

TEST_F(Kinds, HangOnCouplingFollowsItsCharacteristicThroughTheFilterAndOpensAboveItsSpeed)
{
    const Keys base = kAxles + Keys{{"PowerTrain.DL.HangOn.i", "1"},
                                    {"PowerTrain.DL.HangOn.I_in", "0.01"},
                                    {"PowerTrain.DL.HangOn.I_out", "0.01"},
                                    {"PowerTrain.DL.HangOn.Cpl.Kind", "Visco"},
                                    {"PowerTrain.DL.HangOn.Cpl.Trq_drotv", "0 0\n1 200\n100 200"}};
    ASSERT_EQ(create("Gen2p2Front", base), 0) << problems();
    EXPECT_EQ(MyDLGeneric.HangOn.Cpl.CfgIF.CplType, CplType_NotLockable);
    EXPECT_NEAR(powerTrain.PTDriveLine.CfgIF.iDiff_mean, 4, 1e-12);
    // The front input runs 5 rad/s ahead of the rear: 200 Nm, reached through the 10 % filter.
    tDLHangOn &h = MyDLGeneric.HangOn;
    h.rotv = 5;
    std::vector<double> trq;
    for (int k = 0; k < 5; k++) {
        h.rotv = 5;
        h.drotv = 0;
        MyDLGeneric.RDiff.Diff.rotv_in = 0;
        DriveLine_Calc(0.0002);
        trq.push_back(h.Trq_Cpl2B);
    }
    for (int n = 1; n <= 5; n++)
        EXPECT_NEAR(trq[(size_t)n - 1], 200 * (1 - std::pow(0.9, n)), 1e-6) << n;

    // With rotv_open = 100 rpm a faster secondary side above 10.47 rad/s holds the coupling open.
    ASSERT_EQ(create("Gen2p2Front", base + Keys{{"PowerTrain.DL.HangOn.rotv_open", "100"}}), 0) << problems();
    tDLHangOn &o = MyDLGeneric.HangOn;
    struct Case {
        double secondary;
        int open;
    } cases[] = {{10.0, 0}, {11.0, 1}};
    for (const Case &c : cases) {
        o.rotv = 5;
        MyDLGeneric.RDiff.Diff.rotv_in = c.secondary;
        DriveLine_Calc(0.0002);
        EXPECT_EQ(o.open, c.open) << c.secondary;
        EXPECT_EQ(o.Cpl.IF.drotv_A2B, c.open ? 0.0 : 5 - c.secondary) << c.secondary;
    }
}

TEST_F(Kinds, Gen4WDTakesAWrittenCenterGearAtTheNextStep)
{
    const Keys keys = kAxles + Keys{{"PowerTrain.DL.CDiff.i_in2cent", "1\n2"},
                                    {"PowerTrain.DL.CDiff.Eta", "1\n0.9"},
                                    {"PowerTrain.DL.CDiff.TrqRatio_front", "0.5"},
                                    {"PowerTrain.DL.CDiff.Cpl.Kind", "DVA_Locked"}};
    ASSERT_EQ(create("Gen4WD", keys), 0) << problems();
    EXPECT_EQ(quant("PT.Gen.DL.CDiff.GearNo"), 1);
    cycle(100);
    EXPECT_NEAR(quant("PT.Gen.DL.FDiff.Trq_Input") + quant("PT.Gen.DL.RDiff.Trq_Input"), 100, 1e-9);
    setQuant("PT.Gen.DL.CDiff.GearNo", 2);
    cycle(100);
    EXPECT_NEAR(MyDLGeneric.CDiff.i, 2, 1e-12);
    EXPECT_NEAR(quant("PT.Gen.DL.FDiff.Trq_Input") + quant("PT.Gen.DL.RDiff.Trq_Input"), 180, 1e-6);
    EXPECT_NEAR(dlIF().iDiff_mean, 8, 1e-12);
    setQuant("PT.Gen.DL.CDiff.GearNo", 7); // beyond the gears: the highest one
    cycle(100);
    EXPECT_EQ(MyDLGeneric.CDiff.GearNo, 2);
    // The lock capacity starts at 0 and is written from outside.
    EXPECT_EQ(MyDLGeneric.CDiff.Cpl.CfgIF.CplType, CplType_Lockable);
    EXPECT_EQ(quant("PT.Gen.DL.CDiff.DVA.Trq_A2B"), 0);
}

TEST_F(Kinds, WheelMotorsDriveTheirWheelsDirectly)
{
    ASSERT_EQ(create("GenFront", axleKeys("FDiff", 4) + Keys{{"PowerTrain.DL.TrqExt2WheelOn", "1"}}), 0) << problems();
    EXPECT_EQ(powerTrain.PTDriveLine.CfgIF.nDriveSrc, 3);
    PowerTrain.Trq_ext[1] = 50;
    PowerTrain.Trq_ext[2] = 60;
    PowerTrain.DriveLine_IF.DriveIn[1].Inert_in = 0.5;
    cycle(0);
    const auto &out = dlIF().WheelOut;
    EXPECT_EQ(out[2].Trq_Drive, 50.0);
    EXPECT_EQ(out[2].Trq_Supp2WC, -50.0);
    EXPECT_EQ(out[3].Trq_Drive, 60.0);
    // The motor's inertia adds to its wheel's: the same torque turns wheel 2 slower than wheel 3.
    EXPECT_LT(wheelSpeed(2) / 50, wheelSpeed(3) / 60);
    EXPECT_GT(dlIF().DriveOut[1].rotv_in, 0.0); // the motor turns with its wheel
}

TEST_F(Kinds, GenAxleChecksItsDriveSources)
{
    struct Case {
        const char *front, *rear;
        const char *message; // null: created
        int pos[4];          // drive-source positions when created
    } cases[] = {
        {"Diff 0", "Wheel 1 2", nullptr, {PTDSPos_Front, PTDSPos_RL, PTDSPos_RR, 0}},
        {"Shaft 2 3", "Diff 1", nullptr, {0, PTDSPos_Rear, PTDSPos_FL, PTDSPos_FR}},
        {"Wheel 1 1", "no", "DriveLine GenAxle: drive source 1 placed on both wheels", {}},
        {"Diff 0", "Diff 0", "DriveLine GenAxle: drive source 0 is used twice", {}},
        {"Shaft 4 5", "no", "DriveLine GenAxle: drive source 4 must be between 0 and 3", {}},
        {"diff 0", "no", nullptr, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.front) + " / " + c.rear);
        int rc = create("GenAxle",
                        kAxles + Keys{{"PowerTrain.DL.FAxle.DrvSrc", c.front}, {"PowerTrain.DL.RAxle.DrvSrc", c.rear}});
        if (c.message != nullptr) {
            EXPECT_EQ(rc, -1);
            EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << problems();
            continue;
        }
        ASSERT_EQ(rc, 0) << problems();
        for (int d = 0; d < 4; d++)
            EXPECT_EQ(powerTrain.PTDriveLine.CfgIF.ds[d].Pos, c.pos[d]) << d;
    }
    // Shaft mode: each drive source turns its own half shaft; their torques react on the body.
    ASSERT_EQ(create("GenAxle", kAxles + Keys{{"PowerTrain.DL.FAxle.DrvSrc", "Shaft 2 3"}}), 0) << problems();
    PowerTrain.Trq_ext[2] = 30;
    PowerTrain.Trq_ext[3] = 40;
    cycle(0);
    EXPECT_EQ(dlIF().WheelOut[0].Trq_Drive, 30.0);
    EXPECT_EQ(dlIF().WheelOut[1].Trq_Drive, 40.0);
    EXPECT_EQ(dlIF().Trq_Supp2Bdy1.ry, -70.0);
    EXPECT_EQ(dlIF().DriveOut[3].i_D2W[1], 1.0);
    EXPECT_GT(wheelSpeed(1), wheelSpeed(0));
    PowerTrain.Trq_ext[2] = PowerTrain.Trq_ext[3] = 0;

    // The first case's front differential gives the mean ratio; the undriven axle rolls free.
    ASSERT_EQ(create("GenAxle", kAxles + Keys{{"PowerTrain.DL.FAxle.DrvSrc", "Diff 0"}}), 0) << problems();
    EXPECT_NEAR(powerTrain.PTDriveLine.CfgIF.iDiff_mean, 4, 1e-12);
    run(0.2, 100);
    EXPECT_GT(wheelSpeed(0), 0.0);
    EXPECT_NEAR(wheelSpeed(2) * car.radius, car.v, 0.05);
    EXPECT_EQ(dlIF().WheelOut[2].Trq_Drive, 0.0);
}

} // namespace
