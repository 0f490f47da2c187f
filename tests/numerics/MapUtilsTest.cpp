// Map utilities: segment search, number arrays as text lines, and scattered tables gridded into
// equidistant containers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "LinMap2D.h"
#include "Log.h"
#include "MapUtils.h"

namespace {

// A value equal to a point belongs to the segment on its left, so 1 gives 0 and 3 gives 2. Values
// below the first point are clamped to segment 0, while a value beyond the last point gives n - 1,
// here 3, which no longer has a right end.
TEST(MapUtils, SegmentSearch)
{
    const float v[] = {0, 1, 2, 3};
    struct Case {
        float x;
        int seg;
    } cases[] = {{-5, 0}, {0, 0}, {1, 0}, {1.5f, 1}, {3, 2}, {7, 3}};
    for (const Case &c : cases)
        EXPECT_EQ(Mlocate_f(v, 4, c.x), c.seg) << c.x;
    // In a run of equal points the left-hand rule does not hold: index 2 is the middle of the
    // three ones, not the 0 that distinct points would give.
    const float rep[] = {0, 1, 1, 1, 2};
    EXPECT_EQ(Mlocate_f(rep, 5, 1), 2);
    const double vd[] = {0, 1, 2, 3};
    EXPECT_EQ(Mlocate_d(vd, 4, 2.5), 2);
    // Without points the result is still 0, and a single point gives 0 even for a value above it.
    EXPECT_EQ(Mlocate_d(vd, 0, 2.5), 0);
    EXPECT_EQ(Mlocate_f(v, 1, 9), 0);
}

// Takes ownership of a null-terminated array of malloc'ed lines: each line is copied, then freed,
// and the array goes last because the loop still reads it. A null array gives an empty vector.
std::vector<std::string> takeLines(char **lines)
{
    std::vector<std::string> out;
    for (int i = 0; lines && lines[i]; ++i) {
        out.emplace_back(lines[i]);
        std::free(lines[i]);
    }
    std::free(lines);
    return out;
}

TEST(MapUtils, NumbersAsTextLines)
{
    const float v[] = {1, 2, 3, 4, 5, 6, 7};
    // Seven numbers at three per line leave a short last line; six fill two lines exactly and add
    // no empty third one.
    EXPECT_EQ(takeLines(ValueArray2Txt_f(v, 7, 3)), (std::vector<std::string>{"1\t2\t3", "4\t5\t6", "7"}));
    EXPECT_EQ(takeLines(ValueArray2Txt_f(v, 6, 3)), (std::vector<std::string>{"1\t2\t3", "4\t5\t6"}));
    const double d[] = {0.5, 1e-7, -3, 123456789};
    // Zero numbers per line puts everything on one line. Six significant digits are kept, so
    // 123456789 becomes 1.23457e+08.
    EXPECT_EQ(takeLines(ValueArray2Txt_d(d, 4, 0)), (std::vector<std::string>{"0.5\t1e-07\t-3\t1.23457e+08"}));
    EXPECT_EQ(ValueArray2Txt_f(v, 0, 3), nullptr);
    EXPECT_EQ(ValueArray2Txt_f(nullptr, 3, 3), nullptr);
}

// Adds the null entry that ends the line list. The casts rely on the lines being only read, since
// callers pass string literals. The caller must release a non-null result with MDataDelete_f.
tMData *grid(std::vector<const char *> text, double tol = 0.001, double x1Scale = 1)
{
    std::vector<char *> lines;
    for (const char *t : text)
        lines.push_back(const_cast<char *>(t));
    lines.push_back(nullptr);
    return GetAquiMap2D_f(lines.data(), "Engine.FuelMap", "speed", "torque", "fuel", x1Scale, 1, 1, tol);
}

TEST(MapUtils, ScatteredTableBecomesEquidistantGrid)
{
    // The heading, the blank lines and the trailing word must all be skipped, which leaves two
    // curves of two points each.
    tMData *md = grid({"# speed torque fuel", "1000 10 1", "", "1000 20 2", "  \t", "2000 10 3", "2000 20 4 extra"});
    ASSERT_NE(md, nullptr);
    // Ten grid points per curve and ten per point of the longest curve: 2 * 10 in both directions.
    ASSERT_EQ(md->x1Dim, 20);
    ASSERT_EQ(md->x2Dim, 20);
    EXPECT_EQ(md->zDim, 1);
    EXPECT_EQ(md->x1InvDelta, 0.0f);
    EXPECT_FLOAT_EQ(MDataX1GetVal_f(md, 19), 2000);
    EXPECT_FLOAT_EQ(MDataX2GetVal_f(md, 19), 20);
    EXPECT_FLOAT_EQ(MDataGetVal_f(md, 0, 0, 0), 1);
    EXPECT_FLOAT_EQ(MDataGetVal_f(md, 0, 19, 0), 2);
    EXPECT_FLOAT_EQ(MDataGetVal_f(md, 19, 0, 0), 3);
    EXPECT_FLOAT_EQ(MDataGetVal_f(md, 19, 19, 0), 4);
    // The table is a plane: every grid value lies on it.
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            const double x1 = MDataX1GetVal_f(md, i), x2 = MDataX2GetVal_f(md, j);
            // At the far corner (2000, 20) this is 1 + 1 + 2 = 4, the last table value.
            ASSERT_NEAR(MDataGetVal_f(md, i, j, 0), 1 + (x2 - 10) / 10 + 2 * (x1 - 1000) / 1000, 1e-4);
        }
    tLinMap2D *lm = LM2DInitMD(md, 1, 1);
    ASSERT_NE(lm, nullptr);
    EXPECT_NEAR(LM2DEval(lm, 1500, 15), 2.5, 1e-4);
    LM2DDelete(lm);
    MDataDelete_f(md);
}

TEST(MapUtils, CurvesOfDifferentLengthsAndScales)
{
    // Three curves, the longest with three points; x1 scaled from 1/min to rad/s-like units.
    tMData *md = grid({"1 0 0", "1 5 5", "1 10 10", "2 0 1", "2 10 11", "3 0 2", "3.0002 10 12"}, 0.001, 2);
    ASSERT_NE(md, nullptr);
    // 3 and 3.0002 differ by less than the tolerance 0.001 and count as one curve, so there are
    // three curves and not four.
    EXPECT_EQ(md->x1Dim, 30);
    EXPECT_EQ(md->x2Dim, 30);
    EXPECT_FLOAT_EQ(MDataX1GetVal_f(md, 0), 2);
    // The merged curve keeps its first argument: 3 * 2 = 6, not 6.0004.
    EXPECT_FLOAT_EQ(MDataX1GetVal_f(md, 29), 6);
    EXPECT_NEAR(MDataGetVal_f(md, 29, 29, 0), 12, 1e-4);
    MDataDelete_f(md);
}

// The log hook is a plain function without a context pointer, so its records go to this shared
// vector, as "code:kind:text".
std::vector<std::string> logged;
int collect(int ec, const char *text, int kind)
{
    logged.push_back(std::to_string(ec) + ":" + std::to_string(kind) + ":" + (text ? text : ""));
    return 1;
}

class ScatteredTable : public testing::Test {
protected:
    void SetUp() override
    {
        // The vector is cleared after the log has started, so that start-up messages cannot be
        // counted as results of the test.
        LogInitSingleThread("@LogBuffer@");
        logged.clear();
        LogOutputHook = collect;
    }
    void TearDown() override { LogCleanup(); }
};

TEST_F(ScatteredTable, ErrorsAreLoggedInTheInitialisationClass)
{
    struct Case {
        std::vector<const char *> lines;
        const char *message;
    } cases[] = {
        {{"# head", "1000 10 1", "1000 20"}, "Engine.FuelMap: expected three values at line 2"},
        {{"1000 10 1", "900 20 2"}, "Engine.FuelMap: first argument 'speed' must increase"},
        {{"-1 10 1"}, "Engine.FuelMap: first argument 'speed' must increase"},
        {{"1000 20 1", "1000 10 2", "2000 10 1", "2000 20 2"},
         "Engine.FuelMap: problem in generating aequidistant torque curves"},
    };
    for (const Case &c : cases) {
        logged.clear();
        EXPECT_EQ(grid(c.lines), nullptr) << c.message;
        // One failure must log exactly one message; the assertion also guards the access to the
        // first entry below.
        ASSERT_EQ(logged.size(), 1u) << c.message;
        EXPECT_EQ(logged[0], std::string("1:2:") + c.message);
    }
    logged.clear();
    tMData *ok = grid({"1000 10 1", "1000 20 2", "2000 10 3", "2000 20 4"});
    EXPECT_NE(ok, nullptr);
    EXPECT_TRUE(logged.empty());
    MDataDelete_f(ok);
}

TEST_F(ScatteredTable, TooManyValues)
{
    std::vector<std::string> many;
    for (int i = 0; i <= 1000; ++i)
        many.push_back("5 " + std::to_string(i) + " 1");
    // The pointers refer into the strings of the other vector, so that one must be complete first:
    // growing it could move the strings. The second half of the test refills both in the same
    // order.
    std::vector<const char *> text;
    for (const auto &s : many)
        text.push_back(s.c_str());
    EXPECT_EQ(grid(text), nullptr) << "1001 points in one curve";
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "1:2:Engine.FuelMap: too many different values for the torque (max is 1000)");
    many.clear();
    // Now every row has a new first argument, so the limit is reached by the number of curves and
    // not by the points in one.
    for (int i = 0; i <= 1000; ++i)
        many.push_back(std::to_string(i) + " 0 1");
    text.clear();
    for (const auto &s : many)
        text.push_back(s.c_str());
    EXPECT_EQ(grid(text), nullptr) << "1001 curves";
    EXPECT_EQ(logged.back(), "1:2:Engine.FuelMap: too many different values for the speed (max is 1000)");
}

TEST(MapUtils, ScatteredTableEdgeResults)
{
    // A table without data is no error: the result is a container with no x1 points, which still
    // has to be deleted.
    tMData *empty = grid({"# nothing", ""});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->x1Dim, 0);
    EXPECT_EQ(empty->zDim, 1);
    MDataDelete_f(empty);

    // One distinct first argument: ten equal x1 values, from which no 2D map can be built.
    tMData *one = grid({"1000 10 1", "1000 20 2"});
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->x1Dim, 10);
    EXPECT_EQ(MDataX1GetVal_f(one, 0), MDataX1GetVal_f(one, 9));
    EXPECT_EQ(LM2DInitMD(one, 1, 1), nullptr);
    MDataDelete_f(one);
}

} // namespace
