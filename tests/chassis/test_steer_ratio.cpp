// Steering ratio characteristics: "Variable" and "Mapping" tables turned into rack travel, local
// ratio and inverse, their sign, the refused tables, and the pitman-arm form.
#include "steer_test_util.h"

#include <cmath>

namespace {

using namespace steertest;

// Turns steering tables given as text into maps and reads these back at chosen angles. Maps takes
// the travel, the local ratio, the inverse and the mode from one rack or pitman call, and its
// destructor hands the maps to LMDelete, also after a failed call, when some may still be null.
// The mode goes both ways: a call writes it, and a pitman call with an unknown kind goes by the
// value preset.
struct Maps {
    tLinMap *a2q = nullptr, *a2r = nullptr, *q2a = nullptr;
    int mode = 0;
    ~Maps()
    {
        LMDelete(a2q);
        LMDelete(a2r);
        LMDelete(q2a);
    }
    int rack(tInfos *inf, double sign = 1)
    {
        return GetLMRackTrvlFromInf(inf, "Steering.Rack2StWhl", "Test", &a2q, &a2r, &q2a, sign, &mode);
    }
    int pitman(tInfos *inf, double scale = 1)
    {
        return GetLMPitArmTrvlFromInf(inf, "Steering.Rack2StWhl", "Test", &a2q, &a2r, &q2a, scale, &mode);
    }
};

using SteerRatio = SteerTest;

// One row of 100 rad/m has to cover the whole range with 0.01 m/rad: 999 degrees are 17.44 rad and
// give 0.1744 m.
TEST_F(SteerRatio, VariableSingleRowIsConstantOverThousandDegrees)
{
    Params p("Steering.Rack2StWhl:\n\t0 100\n");
    Maps m;
    ASSERT_EQ(m.rack(p), 0);
    EXPECT_EQ(m.mode, 1);
    for (double deg : {-1000.0, -300.0, 0.0, 45.0, 999.0}) {
        const double a = deg * kDeg;
        EXPECT_NEAR(LMEval(m.a2q, a), 0.01 * a, 1e-5) << deg;
        EXPECT_NEAR(LMEval(m.a2r, a), 0.01, 1e-6) << deg;
        EXPECT_NEAR(LMEval(m.q2a, LMEval(m.a2q, a)), a, 1e-4) << deg;
    }
    EXPECT_TRUE(capture->problems().empty());
}

// Ratios of 50 rad/m at +-500 degrees and 100 at 0: the local ratio (m/rad) is interpolated
// between the inverses, so the rack travel at 500 degrees is the mean of 0.01 and 0.02 times the
// angle, and beyond the last row the ratio stays.
TEST_F(SteerRatio, VariableTableIntegratesTheInverseRatio)
{
    Params p("Steering.Rack2StWhl:\n\t-500 50\n\t0 100\n\t500 50\n");
    Maps m;
    ASSERT_EQ(m.rack(p), 0);
    const double a500 = 500 * kDeg;
    // a500 is 8.727 rad, so the travel is 0.1309 m. Interpolating the ratios instead of their
    // inverses would give about 0.121 m, far outside the tolerance.
    EXPECT_NEAR(LMEval(m.a2q, a500), 0.015 * a500, 2e-4);
    EXPECT_NEAR(LMEval(m.a2q, -a500), -0.015 * a500, 2e-4);
    EXPECT_NEAR(LMEval(m.a2q, 800 * kDeg), 0.015 * a500 + 0.02 * 300 * kDeg, 4e-4);
    EXPECT_NEAR(LMEval(m.a2r, 250 * kDeg), 0.015, 1e-4);
    EXPECT_NEAR(LMEval(m.q2a, LMEval(m.a2q, 1.3)), 1.3, 1e-3);
}

TEST_F(SteerRatio, NegativeSignMakesTheRackTravelFallAndKeepsTheInverse)
{
    Params p("Steering.Rack2StWhl:\n\t-90 80\n\t0 100\n\t90 80\n");
    Maps m;
    ASSERT_EQ(m.rack(p, -1), 0);
    EXPECT_LT(LMEval(m.a2q, 1.0), 0);
    EXPECT_LT(LMEval(m.a2r, 0.5), 0);
    const double q = LMEval(m.a2q, 1.0);
    EXPECT_NEAR(LMEval(m.q2a, q), 1.0, 1e-3);
    // The travel falls as the angle rises, so points taken over in angle order would give the
    // inverse a falling axis.
    EXPECT_LT(LMXGetVal(m.q2a, 0), LMXGetVal(m.q2a, 1));
}

TEST_F(SteerRatio, MappingFollowsTheRackTravelAndItsSlope)
{
    // q = 0.0002 * deg + 1e-10 * deg^3: slope 0.0002 + 3e-10 deg^2 per degree.
    std::string rows;
    // std::to_string writes six decimals, which rounds a travel by up to 5e-7 m, well below the
    // 1e-4 m allowed.
    for (int deg = -600; deg <= 600; deg += 30)
        rows += "\t" + std::to_string(deg) + " " + std::to_string(0.0002 * deg + 1e-10 * deg * deg * deg) + "\n";
    Params p("Steering.Ratio.Kind = Mapping\nSteering.Rack2StWhl:\n" + rows);
    Maps m;
    ASSERT_EQ(m.rack(p), 0);
    EXPECT_EQ(m.mode, 2);
    // -400 and 100 lie between rows, 0 and 420 on one. At 100 degrees the travel is 0.02 + 0.0001
    // = 0.0201 m.
    for (double deg : {-400.0, 0.0, 100.0, 420.0}) {
        const double q = 0.0002 * deg + 1e-10 * deg * deg * deg;
        const double slope = (0.0002 + 3e-10 * deg * deg) / kDeg;
        EXPECT_NEAR(LMEval(m.a2q, deg * kDeg), q, 1e-4) << deg;
        EXPECT_NEAR(LMEval(m.a2r, deg * kDeg), slope, 5e-3 * slope) << deg;
        EXPECT_NEAR(LMEval(m.q2a, q), deg * kDeg, 1e-3) << deg;
    }
}

struct RefusedCase {
    // Becomes the test name, so it must be unique and hold only letters, digits and underscores.
    const char *label;
    const char *keys;
    // A part of the logged text is enough, so a case may leave out the prefix or the angle.
    const char *message;
};

class SteerRatioRefused : public SteerTest, public testing::WithParamInterface<RefusedCase> {};

// Every case is reported, and the function fails so that the kind's New fails.
TEST_P(SteerRatioRefused, IsReported)
{
    Params p(GetParam().keys);
    Maps m;
    EXPECT_EQ(m.rack(p), -1);
    EXPECT_TRUE(logged(GetParam().message)) << testing::PrintToString(capture->problems());
}

// A mapping is reported at the row where the bad stretch begins: travel 0 at both 0 and 90 degrees
// names 0, the fall from 0.02 at 90 to 0.01 at 180 names 90. MappingSteepInsideFlatOutside rises
// from row to row, by 0.0499 m inside and 0.0001 m outside, and is refused all the same.
INSTANTIATE_TEST_SUITE_P(
    Tables, SteerRatioRefused,
    testing::Values(
        RefusedCase{"MappingOfThreeRows",
                    "Steering.Ratio.Kind = Mapping\nSteering.Rack2StWhl:\n\t-90 -0.02\n\t0 0\n\t90 0.02\n",
                    "Can't create steer ratio characteristic (7)"},
        RefusedCase{"MappingWithFlatStretch",
                    "Steering.Ratio.Kind = Mapping\nSteering.Rack2StWhl:\n\t-180 -0.04\n\t-90 -0.02\n\t0 0\n\t90 0\n"
                    "\t180 0.02\n\t270 0.04\n",
                    "Test: Zero steering ratio (flat or turning rack travel), angle=   0.000deg"},
        RefusedCase{"MappingTurningBack",
                    "Steering.Ratio.Kind = Mapping\nSteering.Rack2StWhl:\n\t-180 -0.04\n\t-90 -0.02\n\t0 0\n\t90 0.02\n"
                    "\t180 0.01\n",
                    "Zero steering ratio (flat or turning rack travel), angle=  90.000deg"},
        RefusedCase{"MappingSteepInsideFlatOutside",
                    "Steering.Ratio.Kind = Mapping\nSteering.Rack2StWhl:\n\t-360 -0.05\n\t-180 -0.0499\n\t0 0\n"
                    "\t180 0.0499\n\t360 0.05\n",
                    "Zero steering ratio (flat or turning rack travel)"},
        RefusedCase{"VariableZeroRatio", "Steering.Rack2StWhl:\n\t-90 80\n\t0 0\n\t90 80\n",
                    "Test: Wrong steering ratio, angle=   0.000deg, key 'Steering.Rack2StWhl'"},
        RefusedCase{"VariableWithoutZeroRow", "Steering.Rack2StWhl:\n\t-90 80\n\t90 80\n",
                    "Test: Missing steer angle=0.0, key 'Steering.Rack2StWhl'"},
        RefusedCase{"UnknownKind", "Steering.Ratio.Kind = Bent\nSteering.Rack2StWhl:\n\t0 100\n",
                    "Test: the kind 'Bent' not supported"}),
    [](const testing::TestParamInfo<RefusedCase> &i) { return std::string(i.param.label); });

// 45 falls below 90 and 30 below 45, which makes two reports; 120 rises again. The maps exist
// despite the -1, so they must be deleted after a failure too.
TEST_F(SteerRatio, FallingAnglesAreReportedPerRowAndStillGiveMaps)
{
    Params p("Steering.Rack2StWhl:\n\t0 100\n\t90 90\n\t45 80\n\t30 70\n\t120 60\n");
    Maps m;
    EXPECT_EQ(m.rack(p), -1);
    EXPECT_EQ(capture->count("Steering angle not increasing"), 2);
    EXPECT_TRUE(logged("angle=  45.000deg"));
    EXPECT_NE(m.a2q, nullptr);
    EXPECT_NE(m.a2r, nullptr);
    EXPECT_NE(m.q2a, nullptr);
}

TEST_F(SteerRatio, UnknownKindProceedsAsVariable)
{
    Params p("Steering.Ratio.Kind = Bent\nSteering.Rack2StWhl:\n\t0 100\n");
    Maps m;
    m.rack(p);
    EXPECT_EQ(m.mode, 1);
    EXPECT_NEAR(LMEval(m.a2q, 1.0), 0.01, 1e-5);
}

TEST_F(SteerRatio, MissingTableIsSilent)
{
    Params p("Other = 1\n");
    Maps m;
    // A missing table fails without a log entry, so a caller that needs one has to report it
    // itself.
    EXPECT_EQ(m.rack(p), -1);
    EXPECT_TRUE(capture->problems().empty());
}

TEST_F(SteerRatio, PitmanArmVariableDividesAndMappingConverts)
{
    Params var("Steering.Rack2StWhl:\n\t-90 18\n\t-30 18\n\t0 18\n\t30 18\n\t90 18\n");
    Maps v;
    ASSERT_EQ(v.pitman(var, 2), 0);
    EXPECT_EQ(v.mode, 1);
    // 60 degrees are 1.047 rad; divided by 18 and times the scale 2 they give 0.1164.
    EXPECT_NEAR(LMEval(v.a2q, 60 * kDeg), 2 * 60 * kDeg / 18, 1e-4);
    EXPECT_NEAR(LMEval(v.a2r, 60 * kDeg), 2.0 / 18, 1e-3);

    // The second column of a pitman mapping is in degrees: 5 becomes 0.0873 rad.
    Params map(
        "Steering.PitArm2Steer.Kind = Mapping\nSteering.Rack2StWhl:\n\t-90 -5\n\t-30 -1.5\n\t0 0\n\t30 1.5\n\t90 5\n");
    Maps mp;
    ASSERT_EQ(mp.pitman(map), 0);
    EXPECT_EQ(mp.mode, 2);
    EXPECT_NEAR(LMEval(mp.a2q, 90 * kDeg), 5 * kDeg, 1e-5);
    EXPECT_NEAR(LMEval(mp.q2a, 5 * kDeg), 90 * kDeg, 1e-4);
}

TEST_F(SteerRatio, PitmanArmZeroRatioIsRefused)
{
    Params p("Steering.Rack2StWhl:\n\t-90 18\n\t-30 18\n\t0 0\n\t30 18\n\t90 18\n");
    Maps m;
    EXPECT_EQ(m.pitman(p), -1);
    EXPECT_TRUE(logged("Test: Wrong steering ratio, angle=   0.000deg"));
    EXPECT_EQ(m.a2q, nullptr);
}

TEST_F(SteerRatio, PitmanArmUnknownKindFollowsThePresetMode)
{
    Params p("Steering.PitArm2Steer.Kind = Odd\nSteering.Rack2StWhl:\n\t-90 -5\n\t-30 -1.5\n\t0 0\n\t30 1.5\n\t90 5\n");
    Maps preset;
    // Mode 2 makes the table a mapping although the call returns -1.
    preset.mode = 2;
    EXPECT_EQ(preset.pitman(p), -1);
    EXPECT_NEAR(LMEval(preset.a2q, 90 * kDeg), 5 * kDeg, 1e-5);

    // With mode 0 the call returns 0 but creates no a2q, so the result alone doesn't tell that a
    // map exists.
    Maps none;
    EXPECT_EQ(none.pitman(p), 0);
    EXPECT_EQ(none.a2q, nullptr);
    EXPECT_TRUE(logged("Test: the kind 'Odd' not supported"));
}

} // namespace
