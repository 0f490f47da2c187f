// Enumeration words of the road file in both directions, the number formatter, and the plane
// geometry tools.
#include "Road.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// One row per enumeration, so that a single loop covers readers and writers of the same shape. The
// range first to last is inclusive; codes beyond it are left to the fallback test below.
struct WordTable {
    const char *name;
    int (*toCode)(const char *);
    const char *(*toWord)(int);
    int first, last; // codes that read back to themselves
};

TEST(RoadNames, EveryWrittenWordReadsBackToItsCode)
{
    // Each range ends where the round trip does. Tunnel has only code 0, because -99 is written as
    // "Standard", which reads as 0. Marker stops at 6, because 7 is written as "Unknown", which
    // reads as -1. Speed may include 7, because "undefined" is a word of its own as well as the
    // fallback.
    const WordTable tables[] = {
        {"gcs", RoadGCSStr2Mode, RoadGCSMode2Str, 0, 1},
        {"bridge", RoadBridgeStr2Type, RoadBridgeType2Str, 0, 1},
        {"pillar", RoadBridgePillarStr2Type, RoadBridgePillarType2Str, 0, 3},
        {"tunnel", RoadTunnelStr2Type, RoadTunnelType2Str, 0, 0},
        {"segment", RoadSegStr2Type, RoadSegType2Str, 0, 8},
        {"marker", RoadMarkerStr2Type, RoadMarkerType2Str, 0, 6},
        {"speed", RoadSpeedStr2Type, RoadSpeedType2Str, 0, 7},
    };
    for (const WordTable &t : tables)
        for (int code = t.first; code <= t.last; ++code)
            EXPECT_EQ(t.toCode(t.toWord(code)), code) << t.name << " " << code;

    // Bump words read as object types and are written from kind numbers.
    const int bumpTypes[] = {200, 201, 202, 203, 204, 204, 204, 205};
    // Kinds 4, 5 and 6 all come back as 204, so a kind cannot be recovered from the object type.
    // That is why the bump pair has no row in the table above.
    for (int kind = 0; kind < 8; ++kind)
        EXPECT_EQ(RoadBumpStr2Type(RoadBumpType2Str(kind)), bumpTypes[kind]) << kind;
}

TEST(RoadNames, ReadingIsExactAndUnknownWordsGiveTheFallback)
{
    // The value for an unmatched word differs by reader: 2 for gcs, -99 for bridge, pillar and
    // tunnel, 9 for segments, -1 for markers and bumps, 7 for speed. Case and trailing blanks
    // count. Two words may share a code, as "Standard" and "Type1" do for pillars.
    struct Case {
        int (*toCode)(const char *);
        const char *text;
        int code;
    } cases[] = {
        {RoadGCSStr2Mode, "flatearth", 2},
        {RoadGCSStr2Mode, "FlatEarth ", 2},
        {RoadGCSStr2Mode, "", 2},
        {RoadGCSStr2Mode, "GaussKrueger", 1},
        {RoadBridgeStr2Type, "standard", -99},
        {RoadBridgeStr2Type, "None", 0},
        {RoadBridgePillarStr2Type, "Standard", 1},
        {RoadBridgePillarStr2Type, "Type1", 1},
        {RoadBridgePillarStr2Type, "Type4", -99},
        {RoadTunnelStr2Type, "Standard", 0},
        {RoadTunnelStr2Type, "None", -99},
        {RoadSegStr2Type, "Connect", 8},
        {RoadSegStr2Type, "connect", 9},
        {RoadMarkerStr2Type, "Pylon", 2},
        {RoadMarkerStr2Type, "Wind", 3},
        {RoadMarkerStr2Type, "Trigger", 4},
        {RoadMarkerStr2Type, "Unknown", -1},
        {RoadBumpStr2Type, "LatProfileMR", 204},
        {RoadBumpStr2Type, "LatProfileML", 204},
        {RoadBumpStr2Type, "Friction", 202},
        {RoadBumpStr2Type, "beam", -1},
        {RoadSpeedStr2Type, "undefined", 7},
        {RoadSpeedStr2Type, "Urban", 7},
        {RoadSpeedStr2Type, "user", 6},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.toCode(c.text), c.code) << "'" << c.text << "'";
}

TEST(RoadNames, CodesOutsideATableWriteItsFallback)
{
    EXPECT_STREQ(RoadGCSMode2Str(2), "");
    EXPECT_STREQ(RoadGCSMode2Str(-1), "");
    EXPECT_STREQ(RoadBridgeType2Str(5), "Standard");
    EXPECT_STREQ(RoadBridgeType2Str(-99), "Standard");
    EXPECT_STREQ(RoadBridgePillarType2Str(1), "Type1");
    // Reading an unknown pillar word and writing the result does not keep the failure: -99 becomes
    // "Standard", which then reads as 1.
    EXPECT_STREQ(RoadBridgePillarType2Str(-99), "Standard");
    EXPECT_STREQ(RoadTunnelType2Str(-99), "Standard");
    EXPECT_STREQ(RoadSegType2Str(9), "");
    // Reading accepts "Pylon" for code 2 as well, but only "DrvPylon" is written, so a read and a
    // write can change the spelling while the code stays.
    EXPECT_STREQ(RoadMarkerType2Str(2), "DrvPylon");
    EXPECT_STREQ(RoadMarkerType2Str(7), "Unknown");
    EXPECT_STREQ(RoadBumpType2Str(2), "Friction");
    EXPECT_STREQ(RoadBumpType2Str(8), "Unknown");
    EXPECT_STREQ(RoadSpeedType2Str(7), "undefined");
    EXPECT_STREQ(RoadSpeedType2Str(8), "undefined");
    EXPECT_STREQ(RoadSpeedType2Str(42), "undefined");
}

TEST(RoadNames, NumbersAreWrittenWithFifteenDigits)
{
    // Flag 0 gives the short form and turns values very close to zero into "0" without a sign.
    // Flag 1 always shows fifteen decimals and an exponent, and keeps even -1.5e-100.
    struct Case {
        int expFlag;
        double value;
        const char *text;
    } cases[] = {
        {0, 5e-10, "0"},
        {0, -5e-10, "0"},
        {0, 0.1, "0.1"},
        {0, 1e20, "1e+20"},
        {0, 123456789.123, "123456789.123"},
        {1, 0.1, "1.000000000000000e-01"},
        {1, -1.5e-100, "-1.500000000000000e-100"},
    };
    for (const Case &c : cases) {
        // The longest case needs 23 characters and the terminator, which fills the 24 bytes
        // exactly. The junk shows that the text is written from the start of the buffer.
        char buf[24] = "junk";
        EXPECT_STREQ(RoadDbl2Str(buf, c.expFlag, c.value), c.text);
    }
}

TEST(RoadGeo2D, LineAndSegmentIntersections)
{
    const double o[2] = {0, 0}, ex[2] = {1, 0}, down[2] = {0, -1};
    const double p01[2] = {0, 1}, p40[2] = {4, 0};
    double ab[2], pt[2];
    // The results in ab are the multiples of each direction: 0 times ex from o, and 1 times down
    // from (0, 1), both reach the origin.
    ASSERT_EQ(roadCalc2DLineISP(o, ex, p01, down, ab, pt), 0);
    EXPECT_EQ(ab[0], 0.0);
    EXPECT_EQ(ab[1], 1.0);
    EXPECT_EQ(pt[1], 0.0);
    EXPECT_EQ(roadCalc2DLineISP(o, ex, p01, ex, ab, pt), -1);
    // Two descriptions of one line return 1 and meet midway between their base points: (0 + 4) / 2
    // = 2, which is 2 steps from o and -2 from p40. Parallel lines that are apart gave -1 above.
    ASSERT_EQ(roadCalc2DLineISP(o, ex, p40, ex, ab, pt), 1);
    EXPECT_EQ(pt[0], 2.0);
    EXPECT_EQ(ab[0], 2.0);
    EXPECT_EQ(ab[1], -2.0);

    // Here the vectors are segments with a start and an extent. (0,0)-(2,0) and (1,-1)-(1,1) cross
    // at (1,0), halfway along both.
    const double a[2] = {0, 0}, d[2] = {2, 0}, b[2] = {1, -1}, e[2] = {0, 2};
    double mo[2] = {-1, -1};
    ASSERT_EQ(roadCheckVectorIntersection(a, d, b, e, mo), 1);
    EXPECT_EQ(mo[0], 0.5);
    EXPECT_EQ(mo[1], 0.5);
    // The crossing would lie at 3 / 2 = 1.5 of the first segment, beyond its end, so it does not
    // count.
    const double far[2] = {3, -1};
    EXPECT_EQ(roadCheckVectorIntersection(a, d, far, e, mo), 0);
    EXPECT_EQ(roadCheckVectorIntersection(a, d, b, d, mo), 0);
}

TEST(RoadGeo2D, AnglesOffsetsAndReferenceCodes)
{
    double u[2] = {1, 0}, w[2] = {0, 2};
    // The angle is signed, positive when w lies counterclockwise from u. The call also scales w to
    // unit length in place, so a caller that needs the old length must save it.
    EXPECT_NEAR(roadGetVectorAngle(u, w), M_PI / 2, 1e-15);
    EXPECT_EQ(w[1], 1.0);
    double u2[2] = {0, 1}, w2[2] = {1, 0};
    EXPECT_NEAR(roadGetVectorAngle(u2, w2), -M_PI / 2, 1e-15);

    const double p[2] = {0, 1}, l[2] = {0, 0}, d[2] = {1, 0}, d2[2] = {2, 0};
    double off = 0;
    ASSERT_EQ(roadGetXYDistToLine(p, l, d, &off), 0);
    EXPECT_EQ(off, 1.0);
    ASSERT_EQ(roadGetXYDistToLine(p, l, d2, &off), 0);
    // With direction (2, 0) the result is 2 * 1 / 4 = 0.5 instead of 1, so only a unit direction
    // yields a true distance.
    EXPECT_EQ(off, 0.5); // in units of |d|^2
    // Directions this short are answered with a nonzero code, so the return value has to be tested
    // before the offset is used.
    const double tiny[2] = {1e-4, 0}, tinyDiag[2] = {1e-3, 1e-3}, q[2] = {-1, 0};
    EXPECT_EQ(roadGetXYDistToLine(p, l, tiny, &off), 4);
    EXPECT_EQ(roadGetXYDistToLine(q, l, tinyDiag, &off), 3);

    // References 0 and 1 swap, as do 2 and 3, so reversing twice restores them; other values give
    // -1.
    const int refs[][2] = {{0, 1}, {1, 0}, {2, 3}, {3, 2}, {4, -1}, {-1, -1}};
    for (const auto &r : refs)
        EXPECT_EQ(roadReverseLonRef(r[0]), r[1]);
    int i = 1, j = 2;
    roadInterchangeInt(&i, &j);
    EXPECT_EQ(i, 2);
    double x = 1.5, y = -1.5;
    roadInterchangeDbl(&x, &y);
    EXPECT_EQ(x, -1.5);
    EXPECT_EQ(roadNode2DGetMaxCurvature(), 0);
}

} // namespace
