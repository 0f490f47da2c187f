// Map data containers: creation, axis types, access checks, dump, resize and shift.
#include <gtest/gtest.h>

#include <string>

#include "MapData.h"
#include "NumTestUtil.h"

namespace {

// MDataPrint_f writes to a FILE, so the output is captured as bytes and returned as one string
// that a test can compare whole.
std::string printed(const tMData *md)
{
    auto bytes = numtest::captureWrite([md](FILE *fp) { MDataPrint_f(fp, md); });
    return std::string(bytes.begin(), bytes.end());
}

TEST(MapData, NewWithoutX2GetsOnePointAndTable)
{
    // An x2 count of 0 is raised to 1 when there are x1 points, so a plain curve is a grid of 5 *
    // 1 * 1 values and j = 0 is a valid index.
    tMData *md = MDataNew_f(5, 0, 1);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(MDataX1GetDim_f(md), 5);
    EXPECT_EQ(MDataX2GetDim_f(md), 1);
    EXPECT_EQ(MDataZGetDim_f(md), 1);
    ASSERT_NE(md->x2, nullptr);
    ASSERT_NE(md->z, nullptr);
    MDataSetVal_f(md, 4, 0, 0, 7.5f);
    EXPECT_EQ(MDataGetVal_f(md, 4, 0, 0), 7.5f);
    EXPECT_EQ(md->z[4], 7.5f);
    MDataDelete_f(md);

    // No x1 points: nothing to hold, the x2 count stays as given.
    md = MDataNew_f(0, 0, 1);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->x2Dim, 0);
    EXPECT_EQ(md->z, nullptr);
    MDataDelete_f(md);
}

TEST(MapData, StorageOrderAndIgnoredOutOfRangeWrites)
{
    tMData *md = MDataNew_f(3, 2, 2);
    MDataSetVal_f(md, 1, 1, 1, 9.0f);
    // Components of one grid point lie side by side and x1 runs faster than x2: the index is (i +
    // j * x1Dim) * zDim + k, here (1 + 1 * 3) * 2 + 1 = 9.
    EXPECT_EQ(md->z[(1 + 1 * 3) * 2 + 1], 9.0f);
    // Writes outside the grid, the vector or the axes change nothing (and must not crash).
    MDataSetVal_f(md, 3, 0, 0, 1.0f);
    MDataSetVal_f(md, 0, 2, 0, 1.0f);
    MDataSetVal_f(md, -1, 0, 0, 1.0f);
    // Each index needs its own check: k = 2 at point (0, 0) would give table index 2, which is
    // inside the table but belongs to point (1, 0).
    MDataSetVal_f(md, 0, 0, 2, 1.0f);
    MDataX1SetVal_f(md, 3, 1.0f);
    MDataX2SetVal_f(md, -1, 1.0f);
    float sum = 0;
    // The table has 3 * 2 * 2 = 12 values. The sum stays 9 only if a new container starts zeroed
    // and none of the refused writes landed.
    for (int i = 0; i < 12; ++i)
        sum += md->z[i];
    EXPECT_EQ(sum, 9.0f);
    EXPECT_EQ(MDataGetVal_f(md, 5, 5, 5), 0.0f);
    MDataDelete_f(md);
}

TEST(MapData, AxisValuesExplicitAndEquidistant)
{
    tMData *md = MDataNew_f(3, 1, 1);
    MDataX1SetVal_f(md, 0, 1.0f);
    MDataX1SetVal_f(md, 1, 2.0f);
    MDataX1SetVal_f(md, 2, 4.0f);
    EXPECT_EQ(MDataX1GetVal_f(md, 2), 4.0f);
    // On an explicit axis an index outside the grid reads as 0, in contrast to the computed axis
    // below.
    EXPECT_EQ(MDataX1GetVal_f(md, 3), 0.0f);
    EXPECT_EQ(MDataX1GetVal_f(md, -1), 0.0f);

    // The equidistant axis is laid through the first and last value: (3 - 1) / (4 - 1) gives an
    // inverse step of 2/3. The middle value 2.0 is lost and becomes 1 + 1 * 1.5 = 2.5.
    ASSERT_EQ(MDataSetArrayType_f(md, 1, 0), 0);
    EXPECT_EQ(md->x1Min, 1.0f);
    EXPECT_EQ(md->x1Max, 4.0f);
    EXPECT_FLOAT_EQ(md->x1InvDelta, 2.0f / 3.0f);
    // An equidistant axis computes its values, also beyond the grid.
    EXPECT_FLOAT_EQ(MDataX1GetVal_f(md, 1), 2.5f);
    EXPECT_FLOAT_EQ(MDataX1GetVal_f(md, 4), 7.0f);
    MDataDelete_f(md);
}

TEST(MapData, EquidistantTypeOnZeroRangeIsRefused)
{
    tMData *md = MDataNew_f(3, 2, 1);
    // All x1 values are equal, so the range is 0 and (3 - 1) / 0 yields no usable inverse step.
    for (int i = 0; i < 3; ++i)
        MDataX1SetVal_f(md, i, 2.0f);
    MDataX2SetVal_f(md, 0, 0.0f);
    MDataX2SetVal_f(md, 1, 1.0f);
    // The two inverse steps are markers: the refused call must return 1 and leave both as they
    // are.
    md->x1InvDelta = 0.25f;
    md->x2InvDelta = 0.5f;
    EXPECT_EQ(MDataSetArrayType_f(md, 1, 0), 1);
    EXPECT_EQ(md->x1InvDelta, 0.25f);
    EXPECT_EQ(md->x2InvDelta, 0.5f) << "x2 must not be processed after the x1 failure";
    MDataDelete_f(md);
}

TEST(MapData, ShiftMovesWholeGridSteps)
{
    tMData *md = MDataNew_f(4, 1, 1);
    for (int i = 0; i < 4; ++i) {
        MDataX1SetVal_f(md, i, float(i));
        MDataSetVal_f(md, i, 0, 0, float(10 * i));
    }
    // Shifts of 4 and -5 reach or exceed the x1 count of 4, so no value would have a source inside
    // the grid.
    MDataShift_f(md, 4, 0, 0);
    MDataShift_f(md, -5, 0, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(MDataGetVal_f(md, i, 0, 0), float(10 * i)) << "a shift by the count changes nothing";

    // A positive shift moves values to higher indices, and the places left behind keep their old
    // content: 0 10 20 30 becomes 0 0 10 20. The axis values move along with the table.
    MDataShift_f(md, 1, 0, 0);
    const float afterPlus[4] = {0, 0, 10, 20};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(MDataGetVal_f(md, i, 0, 0), afterPlus[i]);
        EXPECT_EQ(MDataX1GetVal_f(md, i), afterPlus[i] / 10);
    }
    // Starting from 0 0 10 20, indices 0 and 1 take 10 and 20, while 2 and 3 have no source and
    // keep theirs.
    MDataShift_f(md, -2, 0, 0);
    const float afterMinus[4] = {10, 20, 10, 20};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(MDataGetVal_f(md, i, 0, 0), afterMinus[i]);
    MDataDelete_f(md);

    // Along x2 and along the vector components.
    md = MDataNew_f(1, 3, 3);
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            MDataSetVal_f(md, 0, j, k, float(10 * j + k));
    // The shifts of both directions add up. Row 2 first receives row 1 as 10 11 12, then moving
    // the components down by one gives 11 12 12. The last 12 would be 22 if component 2 had kept
    // its value from before both shifts.
    MDataShift_f(md, 0, 1, -1);
    EXPECT_EQ(MDataGetVal_f(md, 0, 2, 0), 11.0f);
    EXPECT_EQ(MDataGetVal_f(md, 0, 2, 1), 12.0f);
    EXPECT_EQ(MDataGetVal_f(md, 0, 2, 2), 12.0f);
    EXPECT_EQ(MDataGetVal_f(md, 0, 0, 0), 1.0f);
    MDataDelete_f(md);
}

TEST(MapData, ResizeKeepsValuesAndMakesAxesExplicit)
{
    tMData *md = MDataNew_f(3, 2, 1);
    md->x1Min = 0;
    md->x1InvDelta = 2; // step 0.5
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            MDataSetVal_f(md, i, j, 0, float(i + 10 * j));
    MDataX2SetVal_f(md, 0, 5);
    MDataX2SetVal_f(md, 1, 6);

    // The numbers are changes to the counts, not new counts: 3 x 2 x 1 becomes 4 x 2 x 2. The
    // table must be copied point by point, since value (2, 1, 0) moves from index 5 to (2 + 1 * 4)
    // * 2 = 12.
    MDataResize_f(&md, 1, 0, 1);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->x1Dim, 4);
    EXPECT_EQ(md->zDim, 2);
    EXPECT_EQ(md->x1InvDelta, 0.0f);
    EXPECT_EQ(md->x1Min, 0.0f);
    EXPECT_EQ(md->x1Max, 0.0f);
    // The computed values 0, 0.5 and 1 are written out as an explicit axis, and the added point
    // starts at 0.
    const float x1[4] = {0, 0.5f, 1, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(MDataX1GetVal_f(md, i), x1[i]);
    EXPECT_EQ(MDataX2GetVal_f(md, 1), 6.0f);
    EXPECT_EQ(MDataGetVal_f(md, 2, 1, 0), 12.0f);
    EXPECT_EQ(MDataGetVal_f(md, 2, 1, 1), 0.0f);
    EXPECT_EQ(MDataGetVal_f(md, 3, 1, 0), 0.0f);

    // Negative changes cut at the high end, 4 x 2 x 2 to 2 x 1 x 1, and the values at the
    // remaining low indices stay.
    MDataResize_f(&md, -2, -1, -1);
    EXPECT_EQ(md->x1Dim, 2);
    EXPECT_EQ(md->x2Dim, 1);
    EXPECT_EQ(MDataGetVal_f(md, 1, 0, 0), 1.0f);
    MDataDelete_f(md);
}

TEST(MapData, PrintShowsStepAndTable)
{
    tMData *md = MDataNew_f(2, 2, 1);
    md->x1Min = 1;
    md->x1InvDelta = 4; // step 0.25
    MDataX2SetVal_f(md, 0, -1);
    MDataX2SetVal_f(md, 1, 3);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
            MDataSetVal_f(md, i, j, 0, float(i + 2 * j));
    // An equidistant axis prints count, start and step (1 / 4 = 0.25); an explicit one prints its
    // count and a list of values. The table runs over x1 in blocks with one line per x2 point, so
    // the first block is 0 and 2, the second 1 and 3.
    EXPECT_EQ(printed(md), "x1 = 2 1 0.25\n"
                           "x2 = 2\n"
                           "VectorSize = 1\n"
                           "x2Values:\n\t-1\n\t3\n\n"
                           "MData:\n"
                           "\t           0\t\n\t           2\t\n\t\n"
                           "\t           1\t\n\t           3\t\n\t\n"
                           "\n");
    MDataDelete_f(md);
}

TEST(MapData, DoubleVariantKeepsDoublePrecision)
{
    tMData_d *md = MDataNew_d(3, 0, 2);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(MDataX2GetDim_d(md), 1);
    // 0.1 has no exact binary form, so a detour through float would change it and fail the exact
    // comparison.
    MDataSetVal_d(md, 2, 0, 1, 0.1);
    EXPECT_EQ(MDataGetVal_d(md, 2, 0, 1), 0.1);
    for (int i = 0; i < 3; ++i)
        MDataX1SetVal_d(md, i, 0.1 * i);
    ASSERT_EQ(MDataSetArrayType_d(md, 1, 0), 0);
    EXPECT_DOUBLE_EQ(MDataX1GetVal_d(md, 2), 0.2);
    MDataResize_d(&md, 0, 0, -1);
    EXPECT_EQ(MDataZGetDim_d(md), 1);
    // Dropping a component removes the last one. Component 0 was never written, so 0 remains and
    // the 0.1 of component 1 is gone.
    EXPECT_EQ(MDataGetVal_d(md, 2, 0, 0), 0.0);
    MDataDelete_d(md);
}

} // namespace
