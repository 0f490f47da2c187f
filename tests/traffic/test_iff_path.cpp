// The motion input file with its channels, and path motion in road coordinates.
#include "LogCapture.h"
#include "TrafficPriv.h"
#include "VqTestScratch.h"
#include "traffic_test_util.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Two movable objects whose channel lists the file fills.
class IFF : public testing::Test {
protected:
    vqtest::LogCapture log{"", true};
    // The objects only point at these records, which belong to the fixture.
    tTrafficMotion motion[2] = {};
    fs::path dir = vqtest::ScratchDir("iff");

    void SetUp() override
    {
        InfoParam_Init();
        ASSERT_EQ(Traffic_Init(), 0);
        // The object count is set by hand because no test here creates objects from keys; it makes
        // both channel lists visible to the reader.
        Traffic.nObjs = 2;
        traffic.ObjsPriv[0].Motion = &motion[0];
        traffic.ObjsPriv[1].Motion = &motion[1];
    }
    void TearDown() override
    {
        Traffic_IFF_Delete();
        // The motion records are fixture members and not heap memory, so the objects let go of
        // them before Traffic_Cleanup runs.
        traffic.ObjsPriv[0].Motion = traffic.ObjsPriv[1].Motion = nullptr;
        Traffic.nObjs = 0;
        Traffic_Cleanup();
    }
    // Writes the text to one fixed file, names it in the keys and reads it, so a test may call
    // this repeatedly with new contents. fnameTail goes behind the path in the same key, for words
    // such as the format.
    int read(const std::string &file, const std::string &moreKeys, const std::string &fnameTail = "")
    {
        const fs::path p = dir / "motion.txt";
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the reader opens it.
        std::ofstream(p) << file;
        // Column t is the default time channel; a case that sets Time.Name itself must not get the
        // key twice.
        const std::string time = moreKeys.find("Time.Name") == std::string::npos ? "Traffic.IFF.Time.Name = t\n" : "";
        tInfos *inf = trftest::keys("Traffic.IFF.FName = " + p.string() + fnameTail + "\n" + time + moreKeys);
        const int rv = Traffic_IFF_New(inf);
        InfoDelete(inf);
        return rv;
    }
};

// Besides its data the text holds a comment, a blank line and a comma behind a number, all of
// which the reader has to get past.
const char *kFile = "#Name t v s\n0 10 0\n# a comment\n\n1 12 11\n2 14, 24\n";

TEST_F(IFF, ChannelsAreScaledSharedAndInterpolated)
{
    ASSERT_EQ(read(kFile,
                   "Traffic.0.IFF.Vel.Name = v\nTraffic.1.IFF.Vel.Name = v\n"
                   "Traffic.1.IFF.sRoad.Name = v\nTraffic.1.IFF.sRoad.Factor = 2\n"
                   "Traffic.1.IFF.sRoad.Offset = 10\n",
                   " ascii"),
              0)
        << log.problems()[0];
    EXPECT_EQ(traffic_IFF.nRows, 4);
    EXPECT_EQ(traffic_IFF.tEnd, 2);
    ASSERT_EQ(traffic_IFF.nCh, 3); // time, v, and v scaled differently
    EXPECT_EQ(motion[0].IFFCh[0], 0);
    // Same column, factor and offset mean one shared channel for both objects; the scaled request
    // from the same column needs its own.
    EXPECT_EQ(motion[0].IFFCh[1], motion[1].IFFCh[1]);
    // Object 0 asked for no sRoad channel, and -1 marks that, since 0 is already the index of the
    // time channel.
    EXPECT_EQ(motion[0].IFFCh[2], -1);
    EXPECT_EQ(motion[1].IFFCh[2], 2);
    double v = -1;
    EXPECT_EQ(Traffic_IFF_ChEval(0.5, 1, &v), 0);
    // Halfway between the rows 10 and 12.
    EXPECT_NEAR(v, 11, 1e-12);
    EXPECT_EQ(Traffic_IFF_ChEval(1.5, 2, &v), 0);
    EXPECT_NEAR(v, 6, 1e-12); // (13 - 10) * 2
    EXPECT_EQ(Traffic_IFF_ChEval(-1, 1, &v), 0);
    EXPECT_NEAR(v, 8, 1e-12); // extrapolated before the first row
    // The end time itself already counts as past the data: the return value becomes 1 and the last
    // value is held, at t = 2 as at t = 7.
    EXPECT_EQ(Traffic_IFF_ChEval(2, 1, &v), 1);
    EXPECT_EQ(v, 14);
    EXPECT_EQ(Traffic_IFF_ChEval(7, 1, &v), 1);
    EXPECT_EQ(v, 14);
    // A value no channel would give here, to show that a bad index returns -1 without touching the
    // output.
    v = -5;
    EXPECT_EQ(Traffic_IFF_ChEval(1, -1, &v), -1);
    EXPECT_EQ(Traffic_IFF_ChEval(1, 3, &v), -1);
    EXPECT_EQ(v, -5);
}

TEST_F(IFF, NoFileNamedReadsNothing)
{
    tInfos *inf = trftest::keys("Other = 1\n");
    EXPECT_EQ(Traffic_IFF_New(inf), 0);
    EXPECT_EQ(traffic_IFF.nCh, 0);
    // The records start zeroed, so -1 proves the reader resets the channel lists even without a
    // file; a leftover 0 would point at the time channel.
    EXPECT_EQ(motion[0].IFFCh[3], -1);
    InfoDelete(inf);
}

struct BadFile {
    const char *file;
    const char *keys;
    const char *error;
};

// IFF already derives from testing::Test, so only the parameter interface is added and the set-up
// and read() are reused.
class IFFBad : public IFF, public testing::WithParamInterface<BadFile> {};

TEST_P(IFFBad, IsRefusedWithItsReason)
{
    const BadFile &b = GetParam();
    EXPECT_EQ(read(b.file, b.keys), -1);
    EXPECT_TRUE(log.has(b.error, LogKind_Err)) << b.error << ": " << testing::PrintToString(log.problems());
    // A refusal must leave no half-filled channel table behind, whichever step failed.
    EXPECT_EQ(traffic_IFF.Ch, nullptr);
    EXPECT_EQ(traffic_IFF.nCh, 0);
}

// 64 characters, one more than a channel name may have.
const std::string kLongName = "#t " + std::string(64, 'n') + "\n0 1\n1 2\n";
const std::string kLongLine = "#t v\n0 1\n1 " + std::string(20000, '2') + "\n";

INSTANTIATE_TEST_SUITE_P(
    Files, IFFBad,
    testing::Values(BadFile{"#t v\n0 1\n", "", "Traffic IFF: to few values"},
                    BadFile{"#t v\n0.01 1\n1 2\n", "", "Traffic IFF: time channel must start with zero"},
                    BadFile{"#t v\n0 1\n2 2\n1 3\n", "", "Traffic IFF: time channel must increase monotonous"},
                    BadFile{"t v\n0 1\n1 2\n", "", "Traffic IFF: missing channel description in file"},
                    BadFile{"#\n0 1\n1 2\n", "", "Traffic IFF: missing channel description in file"},
                    BadFile{"", "", "Traffic IFF: can't read channels from file"},
                    BadFile{"#t v\n0 1\n1 2\n", "Traffic.0.IFF.Vel.Name = w\n",
                            "Traffic IFF: failed to find channel with name 'w' in list"},
                    BadFile{"#t v\n0 1\n1 x2\n", "", "Traffic IFF: value 'x2' of column 'v' in line 3"},
                    BadFile{kLongName.c_str(), "", "longer than 63 characters"},
                    BadFile{kLongLine.c_str(), "", "Traffic IFF: line 3 of file"},
                    BadFile{"#t v\n0 1\n1 2\n", "Traffic.IFF.Time.Name = \n",
                            "Traffic IFF: name for time channel not specified"}));

// Rows of one time (a logged time stamp repeated) are taken: the motion steps there to the later
// row. A time that runs back is refused naming the file, the key of the time column and the row,
// as is a file of too few rows.
TEST_F(IFF, EqualTimesAreAStepWhileTimesRunningBackAndTooFewRowsAreRefused)
{
    const std::string file = (dir / "motion.txt").string();
    ASSERT_EQ(read("#t v\n0 1\n1 2\n1 4\n2 4\n", "Traffic.0.IFF.Vel.Name = v\n"), 0)
        << testing::PrintToString(log.problems());
    EXPECT_EQ(traffic_IFF.tEnd, 2);
    // At t = 0.999 the value still runs from 1 towards 2 and gives 1.999; at exactly t = 1 the
    // later of the two equal rows applies and gives 4.
    const struct {
        double t, v;
    } at[] = {{0.5, 1.5}, {0.999, 1.999}, {1, 4}, {1.5, 4}};
    for (const auto &a : at) {
        double v = -1;
        EXPECT_EQ(Traffic_IFF_ChEval(a.t, motion[0].IFFCh[1], &v), 0) << a.t;
        EXPECT_NEAR(v, a.v, 1e-12) << a.t;
    }
    // Data rows are counted without the header, unlike the line numbers of unreadable values: 0.5
    // stands in the third data row.
    EXPECT_EQ(read("#t v\n0 1\n1 2\n0.5 4\n2 4\n", "Traffic.0.IFF.Vel.Name = v\n"), -1);
    EXPECT_TRUE(log.has("Traffic IFF: time channel must increase monotonous: column 't' (Traffic.IFF.Time.Name) of "
                        "file '" +
                            file + "' goes from 1 to 0.5 in data row 3",
                        LogKind_Err))
        << testing::PrintToString(log.problems());
    EXPECT_EQ(read("#t v\n0 1\n", ""), -1);
    EXPECT_TRUE(log.has("Traffic IFF: to few values: file '" + file + "' has 1 data rows, a motion needs 2 or more",
                        LogKind_Err));
}

TEST_F(IFF, AFileThatIsNoneIsNamed)
{
    // The path exists, so a mere test for existence would let it through. The keys are built here
    // because read() would write a proper file.
    tInfos *inf = trftest::keys("Traffic.IFF.FName = " + dir.string() + "\nTraffic.IFF.Time.Name = t\n");
    EXPECT_EQ(Traffic_IFF_New(inf), -1); // a directory
    EXPECT_TRUE(log.has("Traffic IFF: can't open file '" + dir.string() + "'"));
    InfoDelete(inf);
}

// ---- path motion ----------------------------------------------------------------------------------

tPathST readPath(const std::string &rows, int rampUp, int expect = 0)
{
    tInfos *inf = trftest::keys("M.PathST:\n" + rows);
    tPathST p{};
    // Set before the call so that the path is created with the ramp setting already in place.
    p.RampUp = rampUp;
    EXPECT_EQ(Traffic_PathST_New(inf, nullptr, &p, "M."), expect);
    InfoDelete(inf);
    return p;
}

TEST(PathST, SegmentsMeetTheirPointsAndAStandstillHolds)
{
    // 20 m straight in 2 s from and to rest, 3 s standing, then a bend to t = 5 with heading 0 at
    // both ends in 4 s.
    tPathST p = readPath("\t0 0 0 0 0 0\n\t20 0 0 0 2 0\n\t20 0 0 0 3 0\n\t60 5 0 0 4 0\n", 0);
    ASSERT_EQ(p.nElm, 3);
    // Each point's time counts from the one before, so 2 + 3 + 4 = 9 s.
    EXPECT_EQ(p.TotalTime, 9);
    EXPECT_EQ(p.Elm[1].Standstill, 1);
    EXPECT_NEAR(p.Elm[0].ArcLen, 20, 1e-9);
    // A bend cannot be shorter than its chord, here about 40.3 m; the small margin absorbs
    // rounding.
    EXPECT_GT(p.Elm[2].ArcLen, std::hypot(40.0, 5.0) - 1e-9);
    double s = 0, t = 0;
    // The first column is the maneuver time. The rows at 3.5 and 4.99 lie within the standstill
    // from 2 to 5 s, and the one at 12 lies past the end, where the last point is held.
    const struct {
        double x, s, t;
    } want[] = {{0, 0, 0}, {1, 10, 0}, {2, 20, 0}, {3.5, 20, 0}, {4.99, 20, 0}, {9, 60, 5}, {12, 60, 5}};
    for (const auto &w : want) {
        Traffic_PathST_Calc(&p, 9, &s, &t, w.x);
        EXPECT_NEAR(s, w.s, 2e-3) << w.x;
        EXPECT_NEAR(t, w.t, 2e-3) << w.x;
    }
    // Half way through the bend: about half the lateral offset, moving on smoothly.
    double s1 = 0, t1 = 0;
    // Two samples 1 ms apart around the middle of the last segment, which runs from 5 to 9 s, give
    // the speed there as a difference.
    Traffic_PathST_Calc(&p, 9, &s, &t, 7);
    Traffic_PathST_Calc(&p, 9, &s1, &t1, 7.001);
    EXPECT_NEAR(t, 2.5, 0.1);
    EXPECT_NEAR(s1 - s, 0.001 * (40 / 4.0) * 1.875, 2e-3); // the quintic's peak speed
    // A maneuver stretched to twice the path time takes twice as long.
    Traffic_PathST_Calc(&p, 18, &s, &t, 2);
    // Time 2 of 18 s corresponds to time 1 of the path's own 9 s, halfway through the first 20 m.
    EXPECT_NEAR(s, 10, 2e-3);
    Traffic_PathST_Delete(&p);
}

TEST(PathST, ChordAgainstTheHeadingIsDrivenBackwards)
{
    // 10 m back in 2 s fits the 18 km/h, or 5 m/s, given at both ends, so no change of speed is
    // needed.
    tPathST p = readPath("\t10 0 0 0 0 18\n\t0 1 0 0 2 18\n", 0);
    ASSERT_EQ(p.nElm, 1);
    // Starts at the path's first s, so even the first sample must already have moved back.
    double s = 0, t = 0, sPrev = 10;
    for (double x : {0.5, 1.0, 1.5}) {
        Traffic_PathST_Calc(&p, 2, &s, &t, x);
        EXPECT_LT(s, sPrev) << x; // back along s all the way
        EXPECT_GT(s, 0) << x;
        sPrev = s;
    }
    Traffic_PathST_Calc(&p, 2, &s, &t, 2);
    EXPECT_NEAR(s, 0, 2e-3);
    EXPECT_NEAR(t, 1, 2e-3);
    Traffic_PathST_Delete(&p);
}

TEST(PathST, EstimatedAndRefusedTimes)
{
    vqtest::LogCapture log("", true);
    tPathST p = readPath("\t0 0 0 0 0 36\n\t15 0 0 0 -1 72\n", 0);
    ASSERT_EQ(p.nElm, 1);
    // 36 and 72 km/h are 10 and 20 m/s; the mean of 15 m/s covers the 15 m in 1 s. The time of -1
    // in the row asks for this estimate.
    EXPECT_NEAR(p.Elm[0].Duration, 1, 1e-9);
    EXPECT_TRUE(log.has("M.PathST: estimated time for point 1 is 1.00s"));
    EXPECT_TRUE(log.has("M.PathST: estimated time for total minimaveuver is 1.00s"));
    Traffic_PathST_Delete(&p);
    // The third case stands still in its only segment and the fourth in its last one with an end
    // speed of 3, whereas a standstill between two moving segments is accepted.
    const struct {
        const char *rows, *error;
    } bad[] = {{"\t0 0 0 0 0.5 0\n\t10 0 0 0 1 0\n", "M.PathST: time at first point must be zero"},
               {"\t0 0 0 0 0 0\n\t10 0 0 0 -1 0\n", "M.PathST: time can't be estimated with zero mean velocity"},
               {"\t0 0 0 0 0 0\n\t0 0 0 0 1 0\n", "M.PathST: standstill at same point not possible"},
               {"\t0 0 0 0 0 0\n\t10 0 0 0 1 0\n\t10 0 0 0 1 3\n", "M.PathST: standstill at same point not possible"},
               {"\t0 0 0 0 0 0\n\t10 0 0 0 0 0\n", "M.PathST: time for point 1 must not be zero"}};
    for (const auto &b : bad) {
        p = readPath(b.rows, 0, -1);
        // A refused path holds no elements, so the loop can overwrite p without deleting it.
        EXPECT_EQ(p.Elm, nullptr);
        EXPECT_TRUE(log.has(b.error, LogKind_Err)) << b.error;
    }
    // One point makes no segment; readPath itself checks the refusal.
    p = readPath("\t0 0 0 0 0 0\n", 0, -1); // one row
}

// The ramp from the object onto the path start, refused when the start lies behind it; a maneuver
// no longer than its ramp stands at the path's end.
TEST(PathST, RampUpAndItsLimits)
{
    tPathST p = readPath("\t20 0 0 0 0 36\n\t40 0 0 0 2 36\n", 1);
    p.RampTime = 1;
    const double behind[2] = {10, 0}, ahead[2] = {30, 0};
    // The object at s = 30 is already past the path start at 20. The refusal leaves the path
    // usable, as the next call configures the same one.
    EXPECT_EQ(Traffic_PathST_ConfigRampUpPol(&p, 3, nullptr, ahead, 10, 0, 0), -1);
    // The object has 10 m to go to the path start and drives at 10 m/s, which fits the ramp time
    // of 1 s and the path's initial 36 km/h.
    ASSERT_EQ(Traffic_PathST_ConfigRampUpPol(&p, 3, nullptr, behind, 10, 0, 0), 0);
    double s = 0, t = 0;
    Traffic_PathST_Calc(&p, 3, &s, &t, 0);
    EXPECT_NEAR(s, 10, 1e-9);
    Traffic_PathST_Calc(&p, 3, &s, &t, 1);
    EXPECT_NEAR(s, 20, 1e-6);
    Traffic_PathST_Calc(&p, 3, &s, &t, 2);
    // Of the 3 s the ramp takes the first, so time 2 is 1 s into the path: 20 + 10 m.
    EXPECT_NEAR(s, 30, 1e-3);
    // A duration of 1 s is used up by the ramp and leaves no time to scale the path into, which
    // must not turn into a division by zero.
    Traffic_PathST_Calc(&p, 1, &s, &t, 2);
    EXPECT_NEAR(s, 40, 1e-6);
    EXPECT_TRUE(std::isfinite(t));
    Traffic_PathST_Delete(&p);
}

TEST(PathST, RelativePathStartsWithTheObjectsHeadingAndSpeed)
{
    tPathST p = readPath("\t0 0 0 0 0 36\n\t20 0 0 0 2 36\n\t40 0 0 0 2 36\n", 0);
    const double at[2] = {100, 2};
    // The object's speed of 5 m/s and heading of 0.1 rad replace the first point's 36 km/h and
    // zero heading.
    ASSERT_EQ(Traffic_PathST_Modify4Relativ(&p, 4, nullptr, at, 5, 0, 0.1), 0);
    double s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    Traffic_PathST_Calc(&p, 4, &s0, &t0, 0);
    Traffic_PathST_Calc(&p, 4, &s1, &t1, 0.001);
    // The path keeps its own origin: s starts at 0 although the object is at s = 100.
    EXPECT_NEAR(s0, 0, 1e-9);
    EXPECT_NEAR((s1 - s0) / 0.001, 5 * std::cos(0.1), 0.05); // the object's speed along its heading
    EXPECT_NEAR((t1 - t0) / 0.001, 5 * std::sin(0.1), 0.05);
    Traffic_PathST_Calc(&p, 4, &s0, &t0, 4);
    // Only the start is adapted; the last point stays at 40 m and is reached at the same time.
    EXPECT_NEAR(s0, 40, 1e-6);
    Traffic_PathST_Delete(&p);
}

// Segments too short for a slope estimate of their own, down to a few millimetres.
TEST(PathST, VeryShortSegmentsStayFinite)
{
    for (double len : {0.0025, 0.0015, 0.0005, 0.05}) {
        tPathSTElm e{};
        const double A[2] = {0, 0}, B[2] = {len, 0};
        // With zero headings on a level line the curve is the chord itself, so its arc length must
        // equal len.
        EXPECT_EQ(traffic_PathST_GetPolST(&e, A, 0, 0, B, 0, 0), 0);
        EXPECT_NEAR(e.ArcLen, len, 1e-9) << len;
        // The arc length could come out right with unusable coefficients, so those are checked as
        // well.
        for (double c : e.UPol)
            EXPECT_TRUE(std::isfinite(c)) << len;
    }
}

} // namespace
