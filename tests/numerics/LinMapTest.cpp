// 1D linear maps: construction rules, interpolation and extrapolation, derivative, inverse, copy,
// resampling and the binary 1D map file.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "LinMap.h"
#include "MapUtils.h"
#include "MapCompare.h"
#include "NumTestUtil.h"

namespace {

// Scalar and vector maps are built from tables or containers and checked through evaluation, the
// derivative, the inverse and the row locators, mostly for both an explicit and an equidistant
// axis. LinMapPtr owns its map and deletes it at the end of the scope, so it must not be copied,
// and a map it holds must not be deleted by hand. The file tests turn maps into bytes with
// written, reorder them with swapped1D where needed and load them with readBack, which gives null
// for refused data.
struct LinMapPtr {
    tLinMap *p;
    explicit LinMapPtr(tLinMap *m) : p(m) {}
    ~LinMapPtr() { LMDelete(p); }
    tLinMap *operator->() const { return p; }
    operator tLinMap *() const { return p; }
};

// The points are evenly spaced, so both axis kinds describe the same curve. The slopes 1 and 2
// differ, so picking the wrong segment shows in the result.
const float kX[] = {0, 1, 2};
const float kY[] = {0, 1, 3};

TEST(LinMap, OnePointIsConstant)
{
    const float x = 5, y = 7;
    LinMapPtr lm(LMInit(&x, &y, 1, 0));
    ASSERT_NE(lm.p, nullptr);
    EXPECT_EQ(LMXGetDim(lm), 2);
    for (double at : {-100.0, 5.0, 5.5, 1e6})
        EXPECT_EQ(LMEval(lm, at), 7.0);
    EXPECT_EQ(LMEvalDerive(lm, 3), 0.0);
    // The single point is widened by a second one at 5 + 1 = 6 with the same value, which makes
    // the slope 0.
    EXPECT_EQ(LMXGetVal(lm, 1), 6.0f);
}

TEST(LinMap, InterpolatesAndExtrapolatesWithEndSlopes)
{
    struct Case {
        // Outside [0, 2] the end segments go on: -10 follows slope 1 to -10, and 3 follows slope 2
        // to 3 + 2 = 5. The 2D maps differ here, as they hold their border values.
        double x, y;
    } cases[] = {{-1, -1}, {0, 0}, {0.5, 0.5}, {1, 1}, {1.5, 2}, {2, 3}, {3, 5}, {-10, -10}};
    for (int aequi : {0, 1}) {
        LinMapPtr lm(LMInit(kX, kY, 3, aequi));
        ASSERT_NE(lm.p, nullptr);
        EXPECT_EQ(LMXGetDim(lm), 3);
        EXPECT_EQ(LMZGetDim(lm), 1);
        for (const Case &c : cases)
            EXPECT_DOUBLE_EQ(LMEval(lm, c.x), c.y) << "aequi " << aequi << " x " << c.x;
    }
}

TEST(LinMap, DerivativeAtGridPointDependsOnAxisKind)
{
    LinMapPtr aequi(LMInit(kX, kY, 3, 1)), expl(LMInit(kX, kY, 3, 0));
    // At the inner point x = 1 the equidistant axis already takes the segment to the right, with
    // slope 2, and the explicit axis still the one to the left, with slope 1. The value is the
    // same either way.
    EXPECT_DOUBLE_EQ(LMEvalDerive(aequi, 1), 2);
    EXPECT_DOUBLE_EQ(LMEvalDerive(expl, 1), 1);
    EXPECT_DOUBLE_EQ(LMEvalDerive(expl, 0), 1);
    EXPECT_DOUBLE_EQ(LMEvalDerive(aequi, 5), 2);
    EXPECT_DOUBLE_EQ(LMEvalDerive(expl, -5), 1);
}

TEST(LinMap, EqualNeighboursMakeAStep)
{
    const float x[] = {0, 1, 1, 2}, y[] = {0, 1, 3, 4};
    LinMapPtr lm(LMInit(x, y, 4, 0));
    ASSERT_NE(lm.p, nullptr);
    // On the step the first of the equal points counts, which gives 1. Beyond it the line starts
    // from the second, so 1.5 gives 3.5.
    EXPECT_DOUBLE_EQ(LMEval(lm, 1), 1);
    EXPECT_DOUBLE_EQ(LMEval(lm, 1.5), 3.5);
    EXPECT_DOUBLE_EQ(LMEval(lm, 0.5), 0.5);
}

TEST(LinMap, RefusedTables)
{
    const float down[] = {0, 2, 1}, nan[] = {0, std::numeric_limits<float>::quiet_NaN(), 2};
    const float flat[] = {3, 3, 3};
    EXPECT_EQ(LMInit(down, kY, 3, 0), nullptr);
    EXPECT_EQ(LMInit(nan, kY, 3, 0), nullptr);
    EXPECT_EQ(LMInit(kX, kY, 0, 0), nullptr);
    // The order is checked for an equidistant axis too, although it uses only the two ends.
    EXPECT_EQ(LMVInit(down, 3, kY, 1, 1), nullptr);
    // An equidistant axis without extent has no step.
    EXPECT_EQ(LMInit(flat, kY, 3, 1), nullptr);
    LinMapPtr flatExplicit(LMInit(flat, kY, 3, 0));
    EXPECT_NE(flatExplicit.p, nullptr);
}

TEST(LinMap, InverseFindsTheArgument)
{
    for (int aequi : {0, 1}) {
        LinMapPtr lm(LMInit(kX, kY, 3, aequi));
        EXPECT_DOUBLE_EQ(LMEvalInv(lm, 2), 1.5);
        // Values beyond the table are found on the extended end segments: 5 = 3 + 2 * (x - 2)
        // gives x = 3.
        EXPECT_DOUBLE_EQ(LMEvalInv(lm, 5), 3);
        EXPECT_DOUBLE_EQ(LMEvalInv(lm, -1), -1);
        EXPECT_DOUBLE_EQ(LMEvalInv(lm, 0.25), 0.25);
    }
}

TEST(LinMap, VectorMapEvaluatesAllComponents)
{
    // Two components over x = {0, 2, 3}: (x, 10 - x) and a kink in the second segment.
    const float x[] = {0, 2, 3};
    // The components of one point stand together: (0, 10), (2, 8), (3, 8).
    const float y[] = {0, 10, 2, 8, 3, 8};
    for (int aequi : {0, 1}) {
        const float *xs = x;
        const float xe[] = {0, 1.5f, 3};
        if (aequi)
            xs = xe; // equidistant maps use only the ends
        LinMapPtr lm(LMVInit(xs, 3, y, 2, aequi));
        ASSERT_NE(lm.p, nullptr);
        // A vector map reports its segments, 2 for three points, whereas a scalar map of three
        // points reports 3.
        EXPECT_EQ(LMXGetDim(lm), 2);
        EXPECT_EQ(LMZGetDim(lm), 2);
        double out[2], der[2];
        LMVEval(lm, out, 0.75);
        if (aequi) { // inverse step 2/3 in single precision
            // On the equidistant grid the first segment ends at 1.5, so 0.75 is its middle and
            // gives (1, 9). The rounded inverse step calls for a tolerance.
            EXPECT_NEAR(out[0], 1.0, 1e-6);
            EXPECT_NEAR(out[1], 9.0, 1e-6);
        } else {
            EXPECT_DOUBLE_EQ(out[0], 0.75);
            EXPECT_DOUBLE_EQ(out[1], 9.25);
        }
        // Beyond the end the last segment continues: [2, 3] explicit, [1.5, 3] on the equidistant grid.
        LMVEval(lm, out, 4);
        // The last equidistant segment rises by 1 over 1.5, so x = 4 gives 2 + 2.5 / 1.5; the
        // explicit one has slope 1 and gives 4.
        EXPECT_NEAR(out[0], aequi ? 2 + 2.5 / 1.5 : 4.0, 1e-6);
        EXPECT_DOUBLE_EQ(out[1], 8);
        LMVEvalDerive(lm, der, 2.5);
        EXPECT_NEAR(der[0], aequi ? 2.0 / 3.0 : 1.0, 1e-6);
        EXPECT_DOUBLE_EQ(der[1], 0);
    }
}

TEST(LinMap, FromContainer)
{
    tMData *md = MDataNew_f(3, 1, 1);
    for (int i = 0; i < 3; ++i) {
        MDataX1SetVal_f(md, i, kX[i]);
        MDataSetVal_f(md, i, 0, 0, kY[i]);
    }
    LinMapPtr lm(LMInitMD(md, 0));
    ASSERT_NE(lm.p, nullptr);
    EXPECT_DOUBLE_EQ(LMEval(lm, 1.5), 2);
    MDataX1SetVal_f(md, 2, 1); // repeated value: a container axis must increase strictly
    EXPECT_EQ(LMInitMD(md, 0), nullptr);
    md->zDim = 0;
    // The axis is made valid again so that the vector size of 0 is the only reason left for
    // refusal.
    MDataX1SetVal_f(md, 2, 2);
    EXPECT_EQ(LMInitMD(md, 0), nullptr);
    MDataDelete_f(md);
}

TEST(LinMap, CopyIsIndependent)
{
    tLinMap *orig = LMInit(kX, kY, 3, 0);
    LinMapPtr cp(LMCopy(orig));
    // The original is deleted before the copy is used, so any array still shared between them
    // would be read after its release.
    LMDelete(orig);
    ASSERT_NE(cp.p, nullptr);
    EXPECT_DOUBLE_EQ(LMEval(cp, 1.5), 2);
    EXPECT_EQ(LMCopy(nullptr), nullptr);
}

TEST(LinMap, ResampleOnEquidistantGrid)
{
    // The table lies on y = 2 * x, so an equidistant grid that leaves out none of the range
    // reproduces it in spite of the uneven points.
    const float x[] = {0, 1, 4}, y[] = {0, 2, 8};
    LinMapPtr lm(LMInit(x, y, 3, 0));
    LinMapPtr res(LMResizeAequi(lm, 5));
    ASSERT_NE(res.p, nullptr);
    EXPECT_NE(res->InvDx, 0.0f);
    EXPECT_EQ(res->x, nullptr);
    EXPECT_EQ(LMXGetDim(res), 5);
    for (double at : {0.0, 1.0, 2.0, 3.0, 4.0})
        EXPECT_NEAR(LMEval(res, at), LMEval(lm, at), 1e-6) << at;

    tMData *md = MDataNew_f(3, 1, 1);
    for (int i = 0; i < 3; ++i) {
        MDataX1SetVal_f(md, i, x[i]);
        MDataSetVal_f(md, i, 0, 0, y[i]);
    }
    LinMapPtr created(LMCreateAequi(md, 9));
    ASSERT_NE(created.p, nullptr);
    EXPECT_NEAR(LMEval(created, 2.5), 5, 1e-6);

    // One point has no step: refused instead of dividing by zero.
    EXPECT_EQ(LMResizeAequi(lm, 1), nullptr);
    EXPECT_EQ(LMResizeAequi(lm, 0), nullptr);
    EXPECT_EQ(LMCreateAequi(md, 1), nullptr);
    EXPECT_EQ(LMResizeAequi(nullptr, 5), nullptr);
    MDataDelete_f(md);
}

// The cached segment search must give exactly the segments of the plain search, for any order of
// arguments, also with repeated axis values.
TEST(LinMap, CachedSearchMatchesPlainSearch)
{
    // The runs of three and two equal values are where two searches are most likely to settle on
    // different rows.
    const float x[] = {-3, -1, 0, 1, 1, 1, 2, 5, 5, 9};
    const float y[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const int n = 10;
    LinMapPtr lm(LMInit(x, y, n, 0));
    // The fixed seed repeats the same sequence from run to run. The random order matters, because
    // a row kept from the previous call is then often the wrong one to start from.
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> any(-5, 11);
    std::uniform_int_distribution<int> pick(0, n - 1);
    for (int i = 0; i < 20000; ++i) {
        // Every third argument is a grid point, where the choice of row is delicate. The others
        // reach past both ends of [-3, 9].
        float at = (i % 3 == 0) ? x[pick(rng)] : any(rng);
        double off = at;
        // The locator overwrites its argument with the offset, so at is kept for the comparison.
        int row = LMGetCoeffx1(lm, &off);
        ASSERT_EQ(row, Mlocate_f(x, n, at)) << "x " << at;
        ASSERT_DOUBLE_EQ(off, double(at) - x[row]);
    }
}

TEST(LinMap, LocatorsReplaceArgumentByOffset)
{
    LinMapPtr aequi(LMInit(kX, kY, 3, 1)), expl(LMInit(kX, kY, 3, 0));
    struct Case {
        double x;
        int rowAequi;
        double offAequi;
        int rowExpl;
        double offExpl;
    } cases[] = {{-0.5, 0, -0.5, 0, -0.5}, {1, 1, 0, 0, 1}, {1.25, 1, 0.25, 1, 0.25}, {7, 2, 5, 2, 5}};
    for (const Case &c : cases) {
        double a = c.x, e = c.x;
        EXPECT_EQ(LMGetCoeffx1DeltaConst(aequi, &a), c.rowAequi);
        EXPECT_DOUBLE_EQ(a, c.offAequi);
        EXPECT_EQ(LMGetCoeffx1(expl, &e), c.rowExpl);
        EXPECT_DOUBLE_EQ(e, c.offExpl);
    }
    // Arguments far outside or not a number stay within the rows.
    double huge = 1e300, nan = std::nan("");
    // Converting 1e300 or NaN to an integer is undefined in C++, so the row has to be limited
    // before the conversion. The NaN still reaches the result through the offset.
    EXPECT_EQ(LMGetCoeffx1DeltaConst(aequi, &huge), 2);
    EXPECT_EQ(LMGetCoeffx1DeltaConst(aequi, &nan), 2);
    EXPECT_TRUE(std::isnan(LMEval(aequi, std::nan(""))));
}

// ---- binary 1D map file

using numtest::Bytes;
using numtest::expectSameMap;

Bytes written(const tLinMap *lm)
{
    return numtest::captureWrite([lm](FILE *fp) { LMWrite(fp, lm); });
}

// The caller owns the returned map, or gets null for refused bytes.
tLinMap *readBack(const Bytes &b)
{
    return numtest::readFrom(b, [](FILE *fp) { return LMRead(fp); });
}

Bytes swapped1D(const Bytes &b)
{
    // The 40-byte header is treated as ten 4-byte fields, and the data after it is swapped in
    // units of 4 as well.
    std::vector<std::pair<size_t, size_t>> head;
    for (size_t off = 0; off < 40; off += 4)
        head.push_back({off, 4});
    return numtest::swapLayout(b, head, 40, 4);
}

TEST(LinMapFile, RoundTripInBothByteOrders)
{
    const float vy[] = {0, 10, 2, 8, 3, 8};
    tLinMap *maps[] = {LMInit(kX, kY, 3, 0), LMInit(kX, kY, 3, 1), LMVInit(kX, 3, vy, 2, 0)};
    for (tLinMap *lm : maps) {
        Bytes b = written(lm);
        // Axis points are written only for an explicit axis, and each coefficient takes 8 bytes.
        // Three scalar rows make 40 + 12 + 24 = 76 bytes, or 64 when equidistant.
        ASSERT_EQ(b.size(), 40 + (lm->InvDx == 0 ? 4 * lm->nRows : 0) + 8 * lm->nCoeff);
        LinMapPtr same(readBack(b));
        expectSameMap(lm, same);
        LinMapPtr other(readBack(swapped1D(b)));
        expectSameMap(lm, other);
        EXPECT_DOUBLE_EQ(LMEval(other, 1.5), LMEval(lm, 1.5));
        // The loop owns the maps in the array. The loaded maps are separate and are deleted by
        // their own holders.
        LMDelete(lm);
    }
}

TEST(LinMapFile, ShortOrCorruptFilesAreRefused)
{
    LinMapPtr lm(LMInit(kX, kY, 3, 0));
    const Bytes good = written(lm);
    // Each entry gives a name, a header offset and the number put there. The map has 3 rows of one
    // component, so a coefficient count of 4 contradicts 3 * 1.
    numtest::expectRefused(good,
                           {
                               {"unknown kind", 0, 7},
                               {"no rows", 16, 0},
                               {"negative rows", 16, -3},
                               {"huge rows", 16, 0x7fffffff},
                               {"no vector", 20, 0},
                               {"coefficient count not rows x vector", 28, 4},
                           },
                           LMRead);
    Bytes unsorted = good;
    // The axis values begin at offset 40, so the first becomes 5 and stands before 1 and 2.
    numtest::poke<float>(unsorted, 40, 5.0f);
    EXPECT_EQ(readBack(unsorted), nullptr) << "x values not ascending";
    Bytes badStep = good;
    numtest::poke<float>(badStep, 12, std::numeric_limits<float>::infinity());
    EXPECT_EQ(readBack(badStep), nullptr) << "infinite inverse step";
}

TEST(LinMapFile, HugeCountsInAShortFileAllocateNothingLarge)
{
    // 2^27 rows claimed by a 48-byte file: must fail at the first missing data, not allocate 1 GB.
    Bytes b(48, 0);
    numtest::poke<int32_t>(b, 0, 2);
    numtest::poke<int32_t>(b, 16, 1 << 27);
    numtest::poke<int32_t>(b, 20, 1);
    // The coefficient count agrees with rows times vector size, so the header is consistent in
    // itself and only the data can give the file away: 8 bytes follow the header.
    numtest::poke<int32_t>(b, 28, 1 << 27);
    EXPECT_EQ(readBack(b), nullptr);
}

} // namespace
