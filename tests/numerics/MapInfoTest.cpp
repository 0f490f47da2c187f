// Maps in infofiles: a mapping file with groups of every kind read and evaluated against hand
// values, written back and re-read equal; revision check, axis reader, key getters and hostile keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "InfoUtils.h"
#include "MapCompare.h"
#include "MapInfo.h"
#include "common/FaultSim.h"

namespace {

// Owns one tInfos for the length of a scope. Copying is deleted because two owners would delete
// the same handle; that declaration also suppresses the implicit default constructor, hence the
// explicit default. The conversion lets an object stand in wherever a tInfos pointer is expected.
struct Infos {
    tInfos *h = InfoNew();
    Infos() = default;
    Infos(const Infos &) = delete;
    ~Infos() { InfoDelete(h); }
    operator tInfos *() const { return h; }
};

// Puts the infofile header line in front of the body, so tests write only their keys. The result
// of InfoReadMem is passed on, and 0 means the text was read.
int readText(tInfos *h, const std::string &body)
{
    const std::string text = "#INFOFILE1.1 - Do not remove this line!\n" + body;
    return InfoReadMem(nullptr, h, text.data(), text.size());
}

// Builds a path from suite, test name and a running number, such as
// MappingFile.WrittenBackAndReReadEqual.1.info, so tests and repeated calls do not share a file.
// It works only inside a running test, because current_test_info is null elsewhere.
std::string scratchFile()
{
    static int n = 0;
    const auto *t = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(VQ_TEST_BINARY_DIR) + "/" + t->test_suite_name() + "." + t->name() + "." + std::to_string(++n) +
           ".info";
}

const std::string kMappingFile = std::string(VQ_TEST_DATA_DIR) + "/numerics/mapping.info";

// Maps compared here come from keys, so the end of an explicit vector map is left out of the
// comparison.
void expectSame(const tLinMap *a, const tLinMap *b)
{
    numtest::expectSameMap(a, b, false);
}

void expectSame(const tLinMap2D *a, const tLinMap2D *b)
{
    numtest::expectSameMap(a, b);
}

// The counts are asserted first because the loops use those of a to index b as well. A failed
// ASSERT returns from this helper only; the calling test goes on.
void expectSame(const tMData *a, const tMData *b)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->x1Dim, b->x1Dim);
    ASSERT_EQ(a->x2Dim, b->x2Dim);
    ASSERT_EQ(a->zDim, b->zDim);
    EXPECT_EQ(a->x1InvDelta, b->x1InvDelta);
    EXPECT_EQ(a->x2InvDelta, b->x2InvDelta);
    // The getter covers both axis types, giving a stored value for an explicit axis and a computed
    // one for an equidistant axis.
    for (int i = 0; i < a->x1Dim; ++i)
        EXPECT_EQ(MDataX1GetVal_f(a, i), MDataX1GetVal_f(b, i));
    for (int j = 0; j < a->x2Dim; ++j)
        EXPECT_EQ(MDataX2GetVal_f(a, j), MDataX2GetVal_f(b, j));
    for (int p = 0; p < a->x1Dim * a->x2Dim * a->zDim; ++p)
        EXPECT_EQ(a->z[p], b->z[p]);
}

// Reads five maps from one infofile and owns them. A map that can't be read is a null member,
// which the tests check. Engine is read twice, as a raw container and as a 2D map built from the
// same group. Copies would share the pointers and delete them twice, so pass it by reference or
// pointer.
struct Maps {
    tLinMap *damper, *spring;
    tMData *engineData;
    tLinMap2D *engine, *boost;
    // A group name may end with a dot: "Spring." finds the group that another test writes as
    // "Spring".
    explicit Maps(tInfos *h)
        : damper(LMInfoGet(h, "Damper")), spring(LMInfoGet(h, "Spring.")), engineData(MDataInfoGet_f(h, "Engine")),
          engine(LM2DInfoGet(h, "Engine")), boost(LM2DInfoGet(h, "Boost"))
    {
    }
    // In the allocation failure test one of the members is null here, so a delete function may be
    // handed a null pointer.
    ~Maps()
    {
        LMDelete(damper);
        LMDelete(spring);
        MDataDelete_f(engineData);
        LM2DDelete(engine);
        LM2DDelete(boost);
    }
};

TEST(MappingFile, ReadAndEvaluateAgainstHandValues)
{
    Infos h;
    ASSERT_EQ(InfoRead(nullptr, h, kMappingFile.c_str()), 0);
    Maps m(h);
    ASSERT_NE(m.damper, nullptr);
    ASSERT_NE(m.spring, nullptr);
    ASSERT_NE(m.engineData, nullptr);
    ASSERT_NE(m.engine, nullptr);
    ASSERT_NE(m.boost, nullptr);

    struct P1 {
        double x, y;
    };
    // Beyond its last grid point a 1D map goes on with the slope of the last segment: at x = 3 the
    // damper gives 2500 + 1 * 1000 = 3500.
    for (P1 c : {P1{-2, -4000}, P1{-1, -2000}, P1{-0.5, -1000}, P1{0.25, 500}, P1{1, 1500}, P1{2, 2500}, P1{3, 3500}})
        EXPECT_DOUBLE_EQ(LMEval(m.damper, c.x), c.y) << "damper at " << c.x;
    // Extrapolation works at both ends, -1000 at -0.05 and 4000 at 0.15. A tolerance is needed
    // because steps such as 0.05 are not exact in float.
    for (P1 c : {P1{-0.05, -1000}, P1{0, 0}, P1{0.025, 500}, P1{0.1, 2500}, P1{0.15, 4000}})
        EXPECT_NEAR(LMEval(m.spring, c.x), c.y, 1e-3) << "spring at " << c.x;
    // The highest x of a scalar map read from keys is its last grid point.
    EXPECT_FLOAT_EQ(m.spring->xMax, 0.1f);
    EXPECT_EQ(m.damper->xMax, 2.0f);

    struct P2 {
        double a, b, z;
    };
    // Engine: explicit speed axis, equidistant pedal axis (a map of mixed axes).
    EXPECT_EQ(m.engine->x1InvDx, 0.0f);
    // An inverse step of 0 marks an explicit axis, any other value an equidistant one; here the
    // pedal step is 1.
    EXPECT_EQ(m.engine->x2InvDx, 1.0f);
    // Unlike the 1D maps, a 2D map holds its edge value outside the grid: (5000, 2) gives the same
    // 180 as (4000, 1).
    for (P2 c : {P2{1500, 0.5, 75}, P2{3000, 0.25, 17.5}, P2{4000, 1, 180}, P2{5000, 2, 180}, P2{500, -1, -20},
                 P2{2000, 0, -30}, P2{1000, 0.75, 107.5}})
        EXPECT_NEAR(LM2DEval(m.engine, c.a, c.b), c.z, 1e-4) << "engine at " << c.a << "," << c.b;
    EXPECT_EQ(MDataGetVal_f(m.engineData, 2, 1, 0), 180.0f);
    EXPECT_EQ(MDataX1GetVal_f(m.engineData, 1), 2000.0f);
    EXPECT_EQ(MDataX2GetVal_f(m.engineData, 1), 1.0f);
    // Boost: equidistant torque axis, explicit speed axis.
    for (P2 c : {P2{-5, 25, 2}, P2{10, 50, 5}, P2{20, 100, 5}, P2{-20, -10, 0}, P2{0, 100, 4}, P2{5, 0, 1.5}})
        EXPECT_NEAR(LM2DEval(m.boost, c.a, c.b), c.z, 1e-6) << "boost at " << c.a << "," << c.b;
}

TEST(MappingFile, WrittenBackAndReReadEqual)
{
    Infos in;
    ASSERT_EQ(InfoRead(nullptr, in, kMappingFile.c_str()), 0);
    Maps first(in);

    Infos out;
    EXPECT_EQ(LMInfoSet(out, first.damper, "Damper"), 0);
    EXPECT_EQ(LMInfoSet(out, first.spring, "Spring"), 0);
    // Engine is written only as a container. The 2D map read again below is built from that group,
    // so its comparison also covers the way from container to map.
    EXPECT_EQ(MDataInfoSet_f(out, first.engineData, "Engine"), 0);
    EXPECT_EQ(LM2DInfoSet(out, first.boost, "Boost"), 0);
    const std::string path = scratchFile();
    ASSERT_EQ(InfoWrite(out, path.c_str()), 0);

    Infos again;
    ASSERT_EQ(InfoRead(nullptr, again, path.c_str()), 0);
    Maps second(again);
    expectSame(first.damper, second.damper);
    expectSame(first.spring, second.spring);
    expectSame(first.engineData, second.engineData);
    expectSame(first.engine, second.engine);
    expectSame(first.boost, second.boost);

    const char *type = nullptr;
    ASSERT_EQ(InfoGetStr(&type, again, "Spring.MappingType"), 0);
    // The type key holds the revision and the kind of map, the two parts that the revision check
    // looks at.
    EXPECT_STREQ(type, "KVT_MAPPING_1.0 LinMap");
    ASSERT_EQ(InfoGetStr(&type, again, "Spring.x1"), 0);
    // An equidistant axis is written as count, start and step, so the inverse step held in the map
    // has to be turned back into 0.05.
    EXPECT_STREQ(type, "3\t0\t0.05");
    std::remove(path.c_str());
}

TEST(MappingKeys, RevisionCheck)
{
    Infos h;
    // A is complete, B has another revision, C lacks the kind, and D holds the right words but as
    // a text key.
    ASSERT_EQ(readText(h, "A.MappingType = KVT_MAPPING_1.0 LinMap\nB.MappingType = KVT_MAPPING_2.0 LinMap\n"
                          "C.MappingType = KVT_MAPPING_1.0\nD.MappingType:\n\tKVT_MAPPING_1.0 LinMap\n"),
              0);
    // The result tells the cases apart: 0 for a match, 1 for no string value under the key, 2 for
    // another revision and 3 for a kind that differs or is missing.
    EXPECT_EQ(MapCheckRevision_f(h, "A", "LinMap"), 0);
    EXPECT_EQ(MapCheckRevision_f(h, "A.", "MData"), 3);
    // With a null kind only the revision is compared.
    EXPECT_EQ(MapCheckRevision_d(h, "A", nullptr), 0);
    EXPECT_EQ(MapCheckRevision_f(h, "B", "LinMap"), 2);
    EXPECT_EQ(MapCheckRevision_f(h, "C", "LinMap"), 3);
    EXPECT_EQ(MapCheckRevision_f(h, "Z", "LinMap"), 1);
    EXPECT_EQ(MapCheckRevision_f(h, "D", "LinMap"), 1) << "a text key is no string value";
}

TEST(MappingKeys, AxisReader)
{
    Infos h;
    // E has an equidistant x1 and an x2 count of 0. S announces three values but has two. M
    // spreads its four values over several lines with one to spare, and its x2 has a count but no
    // values.
    ASSERT_EQ(readText(h, "E.VectorSize = 2\nE.x1 = 5 0 0.5\nE.x2 = 0\n"
                          "S.x1 = 3\nS.x1Values:\n\t1 2\n"
                          "M.x1 = 4\nM.x1Values:\n\t1\n\t2 3\n\t4 99\nM.x2 = 2\n"),
              0);
    // The start values differ from the expected results, so a count that the reader does not write
    // shows up.
    int vs = -1, n1 = 0, n2 = -1;
    float *x1 = nullptr, *x2 = nullptr, lo = 0, inv = 0, lo2 = 0, inv2 = 0;
    ASSERT_EQ(MiGetxyz_f(h, "E", &vs, &x1, &lo, &inv, &n1, &x2, &lo2, &inv2, &n2), 0);
    EXPECT_EQ(vs, 2);
    EXPECT_EQ(n1, 5);
    EXPECT_EQ(inv, 2.0f);
    // An equidistant axis is delivered as values too: point i is 0 + i * 0.5, next to the inverse
    // step 1 / 0.5 = 2.
    ASSERT_NE(x1, nullptr);
    const float want[] = {0, 0.5f, 1, 1.5f, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(x1[i], want[i]);
    // A count of 0 is no error; it leaves the axis without an array.
    EXPECT_EQ(n2, 0);
    EXPECT_EQ(x2, nullptr);
    // The caller owns the arrays and releases them with free.
    std::free(x1);

    x1 = reinterpret_cast<float *>(&lo); // must be cleared on failure
    // The x2 outputs may all be null when only x1 is wanted.
    EXPECT_EQ(MiGetxyz_f(h, "S", &vs, &x1, &lo, &inv, &n1, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(x1, nullptr);

    double *d1 = nullptr, *d2 = nullptr, dlo, dinv, dlo2, dinv2;
    EXPECT_EQ(MiGetxyz_d(h, "M", &vs, &d1, &dlo, &dinv, &n1, &d2, &dlo2, &dinv2, &n2), 1) << "x2 values missing";
    ASSERT_NE(d1, nullptr) << "the part that was read stays with the caller";
    // Values are read across line ends until the count of 4 is reached, so the 99 is left over and
    // ignored.
    EXPECT_EQ(d1[3], 4.0);
    EXPECT_EQ(d2, nullptr);
    // Even after a failure result the x1 array has to be freed by the caller.
    std::free(d1);
}

TEST(MappingKeys, NumberVectorsAndCharacteristics)
{
    Infos h;
    // Blank, comma and semicolon all separate numbers. Text after the second number of a
    // characteristic's line is ignored, while a line with a single number, as in Bad, makes the
    // whole key invalid.
    ASSERT_EQ(readText(h, "V3 = 1, 2;3\nV4 = 1 2 3 4\nVx = 1 x 3\nC:\n\t0 1\n\t2,5\n\t4;7 extra\nBad:\n\t1 2\n\t3\n"),
              0);
    double v[3] = {0, 0, 0};
    EXPECT_EQ(MiGetDblVec(h, "V3", v, 3), 0);
    EXPECT_EQ(v[2], 3.0);
    // Cleared so that the values checked next can only come from the following call.
    v[0] = v[1] = v[2] = 0;
    // A surplus number is an error here, yet the first three have already been stored: -1 does not
    // mean that v is untouched.
    EXPECT_EQ(MiGetDblVec(h, "V4", v, 3), -1);
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[2], 3.0);
    EXPECT_EQ(MiGetDblVec(h, "Vx", v, 3), -1);
    EXPECT_EQ(MiGetDblVec(h, "None", v, 3), -1);
    double w[2] = {9, 9};
    // The optional variant accepts the surplus and returns how many numbers it stored, or -1 for a
    // missing key.
    EXPECT_EQ(MiGetDblVecOpt(h, "V4", w, 2), 2);
    EXPECT_EQ(w[1], 2.0);
    EXPECT_EQ(MiGetDblVecOpt(h, "None", w, 2), -1);

    double *values = nullptr;
    int n = 0;
    ASSERT_EQ(MiGetDblCharacteristic(h, "C", &values, &n), 0);
    ASSERT_EQ(n, 3);
    ASSERT_NE(values, nullptr) << "the values reach the caller";
    const double want[] = {0, 2, 4, 1, 5, 7};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(values[i], want[i]);
    std::free(values);
    // The pointer still holds the freed address at this point, so the failing call has to set it
    // to null.
    EXPECT_EQ(MiGetDblCharacteristic(h, "Bad", &values, &n), -1);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(MiGetDblCharacteristic(h, "None", &values, &n), -1);
    EXPECT_EQ(n, 0);

    EXPECT_EQ(MiGetIntOpt(h, "None", 7), 7);
    EXPECT_EQ(MiGetDbl(h, "None"), 0.0);
    EXPECT_STREQ(MiGetStrOpt(h, "None", "def"), "def");
    EXPECT_EQ(MiGetTxt(h, "V3"), nullptr) << "a string key is no text";
}

TEST(MappingKeys, ContainerWithVectorRoundTrip)
{
    tMData *md = MDataNew_f(2, 4, 3);
    for (int i = 0; i < 2; ++i)
        MDataX1SetVal_f(md, i, float(i) * 0.5f);
    // The values 0, 1, 4, 9 are not evenly spaced, so this axis can only survive as an explicit
    // list.
    for (int j = 0; j < 4; ++j)
        MDataX2SetVal_f(md, j, float(j * j));
    // Quarters in this range are exact in binary and short in decimal, so the way through text
    // must return equal floats.
    for (int p = 0; p < 24; ++p)
        md->z[p] = float(p) - 3.25f;
    Infos h;
    ASSERT_EQ(MDataInfoSet_f(h, md, "Curve"), 0);
    char **lines = nullptr;
    ASSERT_EQ(InfoGetTxt(&lines, h, "Curve.MData"), 0);
    int n = 0;
    // The line array ends with a null pointer. Two tabs in a line mean three values, one line per
    // grid point.
    for (; lines[n]; ++n)
        EXPECT_EQ(std::count(lines[n], lines[n] + std::strlen(lines[n]), '\t'), 2) << "three values per line";
    // 2 x1 points times 4 x2 points make 8 lines.
    EXPECT_EQ(n, 8);
    // One free releases the whole array; the lines are not freed one by one.
    std::free(lines);
    tMData *back = MDataInfoGet_f(h, "Curve");
    expectSame(md, back);
    MDataDelete_f(back);

    tMData_d *dd = MDataNew_d(3, 0, 1);
    for (int i = 0; i < 3; ++i) {
        MDataX1SetVal_d(dd, i, 0.125 * i);
        MDataSetVal_d(dd, i, 0, 0, 1e-3 * i);
    }
    // The axis runs from 0 to 0.25 in steps of 0.125, so the inverse step read back must be
    // exactly 8.
    ASSERT_EQ(MDataSetArrayType_d(dd, 1, 0), 0);
    ASSERT_EQ(MDataInfoSet_d(h, dd, "D"), 0);
    tMData_d *dback = MDataInfoGet_d(h, "D");
    ASSERT_NE(dback, nullptr);
    EXPECT_EQ(dback->x1InvDelta, 8.0);
    EXPECT_EQ(dback->x2Dim, 1);
    EXPECT_EQ(MDataGetVal_d(dback, 2, 0, 0), 2e-3);
    MDataDelete_d(dback);
    MDataDelete_d(dd);
    MDataDelete_f(md);
}

TEST(MappingKeys, MapsOfEveryShapeRoundTrip)
{
    // The x values are unevenly spaced. In vy the two components of a point are interleaved: 0 and
    // 10 belong to x = 0, 2 and 8 to x = 1, 3 and 8 to x = 3.
    const float x[] = {0, 1, 3}, y[] = {0, 2, 3}, vy[] = {0, 10, 2, 8, 3, 8};
    tLinMap *maps[] = {LMInit(x, y, 3, 0), LMInit(x, y, 3, 1), LMVInit(x, 3, vy, 2, 0), LMVInit(x, 3, vy, 2, 1)};
    Infos h;
    for (int i = 0; i < 4; ++i) {
        const std::string prefix = "Map" + std::to_string(i);
        ASSERT_EQ(LMInfoSet(h, maps[i], prefix.c_str()), 0);
        tLinMap *back = LMInfoGet(h, prefix.c_str());
        expectSame(maps[i], back);
        LMDelete(back);
        LMDelete(maps[i]);
    }

    // A layered 2D map keeps its layers.
    tMData *md = MDataNew_f(2, 3, 2);
    for (int i = 0; i < 2; ++i)
        MDataX1SetVal_f(md, i, float(i));
    for (int j = 0; j < 3; ++j)
        MDataX2SetVal_f(md, j, float(2 * j));
    for (int p = 0; p < 12; ++p)
        md->z[p] = float(p);
    tLinMap2D *layered = LM2DInitMD(md, 0, 1);
    ASSERT_EQ(LM2DInfoSet(h, layered, "Layers"), 0);
    tLinMap2D *back = LM2DInfoGet(h, "Layers");
    expectSame(layered, back);
    // The comparison would also pass if neither map had layers, so their presence is checked
    // separately.
    ASSERT_NE(back->Layers, nullptr);
    double a[2], b[2];
    // The point lies between grid points on both axes, so the result depends on several table
    // values. Equal tables must give exactly equal results.
    LMV2DEval(layered, a, 0.3, 2.5);
    LMV2DEval(back, b, 0.3, 2.5);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    LM2DDelete(back);
    LM2DDelete(layered);

    // An "MData" group is read as a 1D map and a 2D map alike.
    ASSERT_EQ(MDataInfoSet_f(h, md, "Raw"), 0);
    tLinMap2D *fromRaw = LM2DInfoGet(h, "Raw");
    ASSERT_NE(fromRaw, nullptr);
    EXPECT_EQ(LM2DZGetDim(fromRaw), 2);
    LM2DDelete(fromRaw);
    tLinMap *curve = LMInfoGet(h, "Raw");
    ASSERT_NE(curve, nullptr);
    // The vector size of the curve is the component count 2 of the container, not its x2 count of
    // 3.
    EXPECT_EQ(LMZGetDim(curve), 2);
    LMDelete(curve);
    MDataDelete_f(md);
}

TEST(MappingKeys, BrokenGroupsAreRefused)
{
    Infos h;
    // Short needs 3 * 1 * 1 numbers and has 2. HugeExplicit asks for 1000000 * 1000 * 100000 =
    // 1e14 values, far beyond a 32-bit product. Flat has a step of 0 and thus no inverse, Unsorted
    // has falling x values, NoCount an empty axis key, Negative a count below 0. Wrong is typed as
    // a 2D map but has neither an x2 key nor a table under the 2D name.
    ASSERT_EQ(readText(h, R"(Short.MappingType = KVT_MAPPING_1.0 MData
Short.VectorSize = 1
Short.x1 = 3 0 1
Short.x2 = 1 0 1
Short.MData:
	1 2
Extra.MappingType = KVT_MAPPING_1.0 MData
Extra.VectorSize = 1
Extra.x1 = 2 0 1
Extra.x2 = 1 0 1
Extra.MData:
	1 2 3 4 5
Huge.MappingType = KVT_MAPPING_1.0 LinMap
Huge.VectorSize = 1
Huge.x1 = 1e9 0 1
Huge.LinMap:
	1 2
HugeExplicit.MappingType = KVT_MAPPING_1.0 LinMap2D
HugeExplicit.VectorSize = 100000
HugeExplicit.x1 = 1000000
HugeExplicit.x1Values:
	1 2 3
HugeExplicit.x2 = 1000 0 1
HugeExplicit.LinMap2D:
	1
Flat.MappingType = KVT_MAPPING_1.0 LinMap
Flat.VectorSize = 1
Flat.x1 = 3 0 0
Flat.LinMap:
	0 1 1 1 2 1
Unsorted.MappingType = KVT_MAPPING_1.0 LinMap
Unsorted.VectorSize = 1
Unsorted.x1 = 2
Unsorted.x1Values:
	1 0
Unsorted.LinMap:
	0 1 1 1
NoCount.MappingType = KVT_MAPPING_1.0 LinMap
NoCount.x1 =
NoCount.LinMap:
	0 1
Negative.MappingType = KVT_MAPPING_1.0 LinMap2D
Negative.VectorSize = 1
Negative.x1 = -4
Negative.x2 = 2 0 1
Negative.LinMap2D:
	1 2 3 4
Wrong.MappingType = KVT_MAPPING_1.0 LinMap2D
Wrong.VectorSize = 1
Wrong.x1 = 2 0 1
Wrong.LinMap:
	0 1 1 1
)"),
              0);
    EXPECT_EQ(MDataInfoGet_f(h, "Short"), nullptr) << "fewer numbers than the counts require";
    tMData *extra = MDataInfoGet_f(h, "Extra");
    ASSERT_NE(extra, nullptr) << "surplus numbers are ignored";
    // The surplus is cut at the end: the two grid points take the first two of the five numbers.
    EXPECT_EQ(MDataGetVal_f(extra, 1, 0, 0), 2.0f);
    MDataDelete_f(extra);
    for (const char *group : {"Huge", "Flat", "Unsorted", "NoCount", "Wrong"})
        EXPECT_EQ(LMInfoGet(h, group), nullptr) << group;
    // Wrong and Huge appear in both lists, since neither the 1D nor the 2D reader may accept them.
    for (const char *group : {"HugeExplicit", "Negative", "Wrong", "Huge"})
        EXPECT_EQ(LM2DInfoGet(h, group), nullptr) << group;
    EXPECT_EQ(LMInfoGet(h, "Missing"), nullptr);
}

} // namespace

// Every refusable allocation of reading the maps fails once in turn: the map it belongs to is not
// made (null, nothing leaked), every other one is read whole.
TEST(MappingFile, AnAllocationThatFailsLosesOnlyItsMap)
{
    Infos h;
    ASSERT_EQ(InfoRead(nullptr, h, kMappingFile.c_str()), 0);
    // Read before any failure is injected, so it serves as the complete reference for each later
    // run.
    const Maps whole(h);
    // Each call reads all five maps anew. The unique_ptr passes the result on without copying
    // Maps, and its destructor frees what was read.
    auto act = [&] { return std::make_unique<Maps>(h); };
    auto check = [&](const std::unique_ptr<Maps> &m, bool injected) {
        // The comparisons yield 0 or 1, so the sum counts the maps that were not made: exactly one
        // after an injected failure, none in a run without one.
        int missing = (m->damper == nullptr) + (m->spring == nullptr) + (m->engineData == nullptr) +
                      (m->engine == nullptr) + (m->boost == nullptr);
        EXPECT_EQ(missing, injected ? 1 : 0);
        // A missing map is skipped because expectSame asserts that both pointers are set; the
        // count above already covers it.
        if (m->damper)
            expectSame(whole.damper, m->damper);
        if (m->spring)
            expectSame(whole.spring, m->spring);
        if (m->engineData)
            expectSame(whole.engineData, m->engineData);
        if (m->engine)
            expectSame(whole.engine, m->engine);
        if (m->boost)
            expectSame(whole.boost, m->boost);
    };
    // The bound stands for at least one failing allocation for each of the five maps.
    EXPECT_GE(vqtest::forEachFailure(act, check), 5);
}
