// 2D linear maps: bilinear evaluation with held borders for every combination of equidistant and
// explicit axes, widening of single points, layered maps, resampling and the binary 2D map file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "LinMap2D.h"
#include "MapCompare.h"
#include "NumTestUtil.h"

namespace {

// Maps are built from raw arrays or from a tMData container, evaluated, and compared with
// hand-computed values or with clampedBilinear, a separate implementation of the same
// interpolation. Map2D owns the map it is given and deletes it at the end of the scope, so it must
// not be copied, and it converts to the plain pointer that the LM2D functions take. The file tests
// send the maps from sampleMaps through written and readBack, optionally through swapped2D in
// between, and compare the result with the map they started from. Damaged byte images must come
// back as null.
struct Map2D {
    tLinMap2D *p;
    explicit Map2D(tLinMap2D *m) : p(m) {}
    ~Map2D() { LM2DDelete(p); }
    operator tLinMap2D *() const { return p; }
    tLinMap2D *operator->() const { return p; }
};

// Plain bilinear interpolation with the arguments clamped to the grid: the expected result.
double clampedBilinear(const std::vector<float> &x1, const std::vector<float> &x2, const std::vector<float> &z,
                       double a, double b)
{
    // Finds the cell i and the fraction f within it. The axis needs at least two points, and the
    // chosen cell must have a width, or the division fails.
    auto cell = [](const std::vector<float> &ax, double v, int &i, double &f) {
        const int n = int(ax.size());
        v = std::clamp(v, double(ax.front()), double(ax.back()));
        i = 0;
        // Stopping at n - 2 keeps ax[i + 1] inside the axis. A value on an inner grid point stays
        // in the left cell with f = 1; on {0, 0.5, 1, 1.5, 2}, 0.7 gives i = 1 and f = 0.4.
        while (i < n - 2 && v > ax[i + 1])
            ++i;
        f = (v - ax[i]) / (ax[i + 1] - ax[i]);
    };
    int i, j;
    double f, g;
    cell(x1, a, i, f);
    cell(x2, b, j, g);
    const size_t n1 = x1.size();
    // The first axis runs fastest in z, the same order in which the arrays are handed to LM2DInit.
    auto Z = [&](int ii, int jj) { return double(z[ii + jj * n1]); };
    double p = Z(i, j) + (Z(i + 1, j) - Z(i, j)) * f;
    double q = Z(i, j + 1) + (Z(i + 1, j + 1) - Z(i, j + 1)) * f;
    return p + (q - p) * g;
}

const float kUnit[] = {0, 1};
// With the first axis running fastest this is z = x1 + 2 * x2 on the unit square, so expected
// values follow directly: (0.5, 0.5) gives 1.5, and (2, 0.5) is held at x1 = 1 and gives 2.
const float kZ22[] = {0, 1, 2, 3};

TEST(LinMap2D, UnitSquareAllAxisKinds)
{
    struct Case {
        double x1, x2, z;
    } cases[] = {{0.5, 0.5, 1.5}, {2, 0.5, 2}, {-1, -1, 0}, {5, 5, 3}, {0.25, -3, 0.25}, {-2, 0.75, 1.5}, {1, 1, 3}};
    // The unit axes have only two points, so the equidistant and the explicit form describe the
    // same grid, and all four flag pairs must agree.
    for (int f1 : {0, 1})
        for (int f2 : {0, 1}) {
            Map2D lm(LM2DInit(kUnit, 2, kUnit, 2, kZ22, f1, f2));
            ASSERT_NE(lm.p, nullptr);
            for (const Case &c : cases)
                EXPECT_DOUBLE_EQ(LM2DEval(lm, c.x1, c.x2), c.z)
                    << "flags " << f1 << f2 << " at " << c.x1 << "," << c.x2;
        }
}

// A map with one equidistant and one explicit axis evaluates like the same grid with both axes
// explicit, inside the grid and along every border.
TEST(LinMap2D, MixedAxesMatchExplicitEvaluation)
{
    const std::vector<float> x1 = {0, 0.5f, 1, 1.5f, 2}; // equidistant values
    const std::vector<float> x2 = {-1, 0, 2, 7};         // uneven
    std::vector<float> z;
    for (size_t j = 0; j < x2.size(); ++j)
        for (size_t i = 0; i < x1.size(); ++i)
            z.push_back(float(i * i) - 3.0f * float(j) + 0.5f * float(i * j));
    const int n1 = int(x1.size()), n2 = int(x2.size());
    Map2D mixed12(LM2DInit(x1.data(), n1, x2.data(), n2, z.data(), 1, 0));
    // The same grid transposed puts the equidistant axis second.
    std::vector<float> zt;
    // Here x2 becomes the fast axis, so the value for (i, j) lands at j + i * 4, and mixed21 has
    // to be evaluated with its arguments exchanged.
    for (size_t i = 0; i < x1.size(); ++i)
        for (size_t j = 0; j < x2.size(); ++j)
            zt.push_back(z[i + j * x1.size()]);
    Map2D mixed21(LM2DInit(x2.data(), n2, x1.data(), n1, zt.data(), 0, 1));
    ASSERT_NE(mixed12.p, nullptr);
    ASSERT_NE(mixed21.p, nullptr);
    // An equidistant axis keeps no point array, which shows that the flag took effect on the first
    // axis only.
    EXPECT_EQ(mixed12->x1, nullptr);
    EXPECT_NE(mixed12->x2, nullptr);
    // Both loops start below the grid and end above it, so the held borders and corners are
    // compared as well as the inside.
    for (double a = -0.7; a <= 2.8; a += 0.13)
        for (double b = -2.1; b <= 8.5; b += 0.37) {
            const double want = clampedBilinear(x1, x2, z, a, b);
            ASSERT_NEAR(LM2DEval(mixed12, a, b), want, 1e-5) << a << "," << b;
            ASSERT_NEAR(LM2DEval(mixed21, b, a), want, 1e-5) << a << "," << b;
        }
}

TEST(LinMap2D, UnevenExplicitGridIsBilinear)
{
    const std::vector<float> x1 = {-2, 0, 0.5f, 4}, x2 = {10, 11, 15};
    std::vector<float> z = {1, -2, 4, 0, 3, 3, 8, -1, 0, 2, 5, 6};
    Map2D lm(LM2DInit(x1.data(), 4, x2.data(), 3, z.data(), 0, 0));
    for (double a = -3; a <= 5; a += 0.21)
        for (double b = 9; b <= 16; b += 0.33)
            ASSERT_NEAR(LM2DEval(lm, a, b), clampedBilinear(x1, x2, z, a, b), 1e-5) << a << "," << b;
}

TEST(LinMap2D, SinglePointAxesAreWidened)
{
    const float x0 = 3, x2[] = {0, 1, 2}, z[] = {5, 6, 8};
    // The single point 3 becomes the pair 3 and 4 with the same z values on both, so the result
    // depends on x2 alone: 5.5 at 0.5 and 7 at 1.5.
    Map2D lm(LM2DInit(&x0, 1, x2, 3, z, 1, 1));
    ASSERT_NE(lm.p, nullptr);
    EXPECT_EQ(LM2DX1GetDim(lm), 2);
    EXPECT_EQ(lm->x1Min, 3.0f);
    EXPECT_EQ(lm->x1Max, 4.0f);
    for (double a : {-10.0, 3.0, 3.5, 4.0, 100.0}) {
        EXPECT_DOUBLE_EQ(LM2DEval(lm, a, 0.5), 5.5);
        EXPECT_DOUBLE_EQ(LM2DEval(lm, a, 1.5), 7);
    }
    // The widened axis is equidistant, the other one explicit: the mixed case.
    Map2D mixed(LM2DInit(&x0, 1, x2, 3, z, 0, 0));
    ASSERT_NE(mixed.p, nullptr);
    // An inverse step other than 0 marks an axis as equidistant. The widened axis becomes so even
    // though its flag was 0.
    EXPECT_NE(mixed->x1InvDx, 0.0f);
    EXPECT_EQ(mixed->x2InvDx, 0.0f);
    EXPECT_DOUBLE_EQ(LM2DEval(mixed, 0, 1.5), 7);
    EXPECT_DOUBLE_EQ(LM2DEval(mixed, 0, 9), 8);

    const float one = 2, v = 4;
    Map2D both(LM2DInit(&one, 1, &one, 1, &v, 0, 0));
    ASSERT_NE(both.p, nullptr);
    EXPECT_EQ(LM2DX1GetDim(both) * LM2DX2GetDim(both), 4);
    EXPECT_DOUBLE_EQ(LM2DEval(both, -5, 50), 4);
}

TEST(LinMap2D, RefusedGrids)
{
    const float flat[] = {0, 0}, rep[] = {0, 0, 1}, down[] = {1, 0}, z[] = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(LM2DInit(flat, 2, kUnit, 2, z, 0, 0), nullptr);
    EXPECT_EQ(LM2DInit(down, 2, kUnit, 2, z, 0, 0), nullptr);
    EXPECT_EQ(LM2DInit(kUnit, 0, kUnit, 2, z, 0, 0), nullptr);
    // LM2DInit accepts a repeated value as long as the axis has an extent. The container below
    // holds the same x1 values and is refused, because LM2DInitMD is stricter.
    Map2D repeated(LM2DInit(rep, 3, kUnit, 2, z, 0, 0));
    EXPECT_NE(repeated.p, nullptr);

    tMData *md = MDataNew_f(3, 2, 1);
    for (int i = 0; i < 3; ++i)
        MDataX1SetVal_f(md, i, rep[i]);
    MDataX2SetVal_f(md, 1, 1);
    EXPECT_EQ(LM2DInitMD(md, 0, 0), nullptr);
    MDataDelete_f(md);
}

TEST(LinMap2D, RepeatedAxisValueGivesTheFirstOfTheEqualPoints)
{
    const float x1[] = {0, 1, 1, 2}, x2[] = {0, 1};
    // At x2 = 0 the values over x1 are 0, 1, 3, 4, a jump from 1 to 3 at x1 = 1. On the jump the
    // lower point counts, so x2 = 0.5 gives (1 + 11) / 2 = 6, while 1.5 lies between 3 and 4.
    const float z[] = {0, 1, 3, 4, 10, 11, 13, 14};
    Map2D lm(LM2DInit(x1, 4, x2, 2, z, 0, 0));
    EXPECT_DOUBLE_EQ(LM2DEval(lm, 1, 0), 1);
    EXPECT_DOUBLE_EQ(LM2DEval(lm, 1.5, 0), 3.5);
    EXPECT_DOUBLE_EQ(LM2DEval(lm, 1, 0.5), 6);
    // The cell between the equal points has no width, and a division by it must not reach the
    // result.
    EXPECT_TRUE(std::isfinite(LM2DEval(lm, 1, 1)));
}

TEST(LinMap2D, LayeredMapFromContainer)
{
    tMData *md = MDataNew_f(2, 2, 3);
    for (int i = 0; i < 2; ++i) {
        MDataX1SetVal_f(md, i, float(i));
        MDataX2SetVal_f(md, i, float(10 * i));
    }
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 3; ++k)
                MDataSetVal_f(md, i, j, k, float(100 * k + i + 2 * j));
    Map2D lm(LM2DInitMD(md, 1, 0));
    ASSERT_NE(lm.p, nullptr);
    EXPECT_EQ(LM2DZGetDim(lm), 3);
    // A layered map keeps its values in Layers and leaves z null, so code that reads z directly
    // has to tell the two kinds apart.
    EXPECT_EQ(lm->z, nullptr);
    ASSERT_NE(lm->Layers, nullptr);
    double out[3];
    EXPECT_DOUBLE_EQ(LMV2DEval(lm, out, 0.5, 5), 201.5) << "the result is the last layer's value";
    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(out[k], 100 * k + 1.5);
    EXPECT_EQ(lm->z, nullptr) << "layered evaluation leaves the map unchanged";
    EXPECT_DOUBLE_EQ(LM2DEval(lm, 0.5, 5), 1.5) << "a scalar evaluation reads the first layer";
    MDataDelete_f(md);
}

TEST(LinMap2D, EquidistantResampling)
{
    tMData *md = MDataNew_f(3, 2, 1);
    const float x1[] = {0, 1, 4};
    for (int i = 0; i < 3; ++i)
        MDataX1SetVal_f(md, i, x1[i]);
    MDataX2SetVal_f(md, 0, 0);
    MDataX2SetVal_f(md, 1, 2);
    // The values form the plane x1 + 2.5 * x2, which linear resampling keeps despite the uneven x1
    // axis. Nine points over [0, 4] give a step of 0.5, so point 2 lies at 1.0.
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            MDataSetVal_f(md, i, j, 0, x1[i] + 5.0f * j);
    Map2D lm(LM2DCreateAequi(md, 9, 3));
    ASSERT_NE(lm.p, nullptr);
    EXPECT_EQ(lm->x1, nullptr);
    EXPECT_EQ(lm->x2, nullptr);
    EXPECT_EQ(LM2DX1GetDim(lm), 9);
    EXPECT_FLOAT_EQ(LM2DX1GetVal(lm, 2), 1.0f);
    EXPECT_NEAR(LM2DEval(lm, 2.5, 1), 2.5 + 2.5, 1e-5);
    // One point along an axis has no step: refused instead of dividing by zero.
    EXPECT_EQ(LM2DCreateAequi(md, 1, 3), nullptr);
    EXPECT_EQ(LM2DCreateAequi(md, 3, 1), nullptr);
    MDataDelete_f(md);
}

TEST(LinMap2D, LocatorsGiveIndexAndOffset)
{
    Map2D aequi(LM2DInit(kUnit, 2, kUnit, 2, kZ22, 1, 1)), expl(LM2DInit(kUnit, 2, kUnit, 2, kZ22, 0, 0));
    double x = 0.25;
    EXPECT_EQ(LM2DGetCoeffx1DeltaConst(aequi, &x), 0);
    EXPECT_DOUBLE_EQ(x, 0.25);
    // The locators do not hold the borders: 3 on [0, 1] gives the last point and an offset of 2,
    // and -1 gives point 0 and an offset of -1. Holding the value is left to the evaluation.
    x = 3;
    EXPECT_EQ(LM2DGetCoeffx2DeltaConst(aequi, &x), 1);
    EXPECT_DOUBLE_EQ(x, 2);
    x = 3;
    EXPECT_EQ(LM2DGetCoeffx1(expl, &x), 1);
    EXPECT_DOUBLE_EQ(x, 2);
    x = -1;
    EXPECT_EQ(LM2DGetCoeffx2(expl, &x), 0);
    EXPECT_DOUBLE_EQ(x, -1);
    // An index past the end reads as 0 on an explicit axis, while an equidistant axis goes on
    // counting steps, 0 + 5 * 1.
    EXPECT_EQ(LM2DX1GetVal(expl, 5), 0.0f);
    EXPECT_EQ(LM2DX2GetVal(aequi, 5), 5.0f);
}

// ---- binary 2D map file

using numtest::Bytes;
using numtest::expectSameMap;

Bytes written(const tLinMap2D *lm)
{
    return numtest::captureWrite([lm](FILE *fp) { LM2DWrite(fp, lm); });
}

// The caller owns the returned map, which is null when the reader refuses the bytes.
tLinMap2D *readBack(const Bytes &b)
{
    return numtest::readFrom(b, [](FILE *fp) { return LM2DRead(fp); });
}

Bytes swapped2D(const Bytes &b, size_t headSize)
{
    // The header is described as 4-byte fields, 16 of them for 64 bytes and 18 for 72, so headSize
    // must match the format of the image.
    std::vector<std::pair<size_t, size_t>> head;
    for (size_t off = 0; off < headSize; off += 4)
        head.push_back({off, 4});
    return numtest::swapLayout(b, head, headSize, 4);
}

// Gives an explicit map for 0, one with an equidistant first axis for 1, and otherwise two layers
// with an equidistant second axis. The caller deletes the result.
tLinMap2D *sampleMaps(int which)
{
    const float x1[] = {0, 1, 3}, x2[] = {-1, 1}, z[] = {1, 2, 3, 4, 5, 6};
    if (which == 0)
        return LM2DInit(x1, 3, x2, 2, z, 0, 0);
    if (which == 1)
        return LM2DInit(x1, 3, x2, 2, z, 1, 0);
    tMData *md = MDataNew_f(3, 2, 2);
    for (int i = 0; i < 3; ++i)
        MDataX1SetVal_f(md, i, x1[i]);
    MDataX2SetVal_f(md, 0, -1);
    MDataX2SetVal_f(md, 1, 1);
    for (int p = 0; p < 12; ++p)
        md->z[p] = float(p);
    tLinMap2D *lm = LM2DInitMD(md, 0, 1);
    // The map is used after its container is gone, so it must hold its own copy of the values.
    MDataDelete_f(md);
    return lm;
}

TEST(LinMap2DFile, RoundTripInBothByteOrders)
{
    for (int which = 0; which < 3; ++which) {
        Map2D lm(sampleMaps(which));
        ASSERT_NE(lm.p, nullptr);
        Bytes b = written(lm);
        Map2D same(readBack(b));
        expectSameMap(lm, same);
        EXPECT_EQ(same->Kind, 1);
        Map2D other(readBack(swapped2D(b, 64)));
        expectSameMap(lm, other);
        EXPECT_DOUBLE_EQ(LM2DEval(other, 2, 0.3), LM2DEval(lm, 2, 0.3));
    }
}

TEST(LinMap2DFile, ReadsFormatTwo)
{
    // Format 2: 72-byte header with the layer size in values, read at the current position of a
    // stream that holds other data before it.
    Bytes b(72, 0);
    numtest::poke<int32_t>(b, 0, 2);
    numtest::poke<float>(b, 4, 0);
    numtest::poke<float>(b, 8, 1);
    numtest::poke<float>(b, 12, 0);
    numtest::poke<float>(b, 16, 1);
    // The inverse steps are not 0, so both axes are equidistant and the z values follow the header
    // directly, with no axis points between them.
    numtest::poke<float>(b, 20, 1);
    numtest::poke<float>(b, 24, 1);
    numtest::poke<int32_t>(b, 28, 2);
    numtest::poke<int32_t>(b, 32, 2);
    numtest::poke<int32_t>(b, 36, 1);
    // The layer size is counted in values here, 2 * 2 = 4.
    numtest::poke<int32_t>(b, 48, 4);
    for (float v : kZ22) {
        b.resize(b.size() + 4);
        numtest::poke<float>(b, b.size() - 4, v);
    }
    Bytes stream = {'h', 'e', 'a', 'd'};
    stream.insert(stream.end(), b.begin(), b.end());
    tLinMap2D *lm = numtest::readFrom(stream, [](FILE *fp) {
        char skip[4];
        // The four leading bytes are consumed first. A reader that went back to the start of the
        // stream would take them for the format number.
        return std::fread(skip, 1, 4, fp) == 4 ? LM2DRead(fp) : nullptr;
    });
    ASSERT_NE(lm, nullptr);
    EXPECT_EQ(lm->Kind, 2);
    EXPECT_DOUBLE_EQ(LM2DEval(lm, 0.5, 0.5), 1.5);
    LM2DDelete(lm);
    Map2D other(readBack(swapped2D(b, 72)));
    ASSERT_NE(other.p, nullptr);
    EXPECT_DOUBLE_EQ(LM2DEval(other, 0.5, 0.5), 1.5);
}

TEST(LinMap2DFile, ShortOrCorruptFilesAreRefused)
{
    Map2D lm(sampleMaps(0));
    const Bytes good = written(lm);
    // Each entry names a case, a byte offset in the header and the number put there. The 3 x 2
    // layer has 6 values or 24 bytes, so 20 fits neither, and 2^30 points of 4 bytes make 2^32
    // bytes, beyond a 32-bit size.
    numtest::expectRefused(good,
                           {
                               {"unknown format", 0, 3},
                               {"no x1 points", 28, 0},
                               {"negative x2 count", 32, -1},
                               {"huge x1 count", 28, 1 << 30},
                               {"no layers", 36, 0},
                               {"layer size mismatch", 48, 20},
                               {"huge vector", 36, 1 << 29},
                           },
                           LM2DRead);
    Bytes unsorted = good;
    // The x1 values start right after the 64-byte header, so the axis becomes 9, 1, 3.
    numtest::poke<float>(unsorted, 64, 9.0f);
    EXPECT_EQ(readBack(unsorted), nullptr) << "x1 values not ascending";
    Bytes nanLimit = good;
    // Ordered comparisons with NaN are false, so a plain check of minimum against maximum is not
    // enough to catch it.
    numtest::poke<float>(nanLimit, 4, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(readBack(nanLimit), nullptr) << "limit not a number";
}

} // namespace
