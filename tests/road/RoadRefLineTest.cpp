// Reference lines and segments: the clothoid series, validation of each segment kind, the update
// into pieces checked against geometry computed independently (arcs, clothoids by numerical
// integration, height profiles by Hermite interpolation), reversal, fixed ends with their connect
// piece, insertion at an s position and deletion of segments.
#include "RoadSensorTestNet.h"

#include <cmath>
#include <functional>

namespace {

// Builds small road networks through the library's calls, lays them out with RoadBuilderFinish and
// compares the answers with values worked out separately in this code. Course and hermite supply
// the expected positions and heights, simpson supplies the integrals behind them, and CourseLink
// joins both sides by building the same course as a real link and returning expected and actual
// samples. The remaining tests use one or two short links and check counts, ids, slots and end
// points by hand-calculated numbers. Order matters throughout: lengths, nodes and object positions
// are read after a finish, and a second finish follows an edit before those values are read again.
constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;

// Simpson's rule over [0, a] with n (even) intervals.
double simpson(const std::function<double(double)> &f, double a, int n = 2000)
{
    // The two end values carry weight 1, odd inner points 4 and even ones 2. An odd n would give
    // the last inner point weight 2 and break the rule, so callers must pass an even one. With a =
    // 0 the result is 0.
    double sum = f(0.0) + f(a);
    for (int i = 1; i < n; ++i)
        sum += (i % 2 ? 4.0 : 2.0) * f(a * i / n);
    return sum * a / (3.0 * n);
}

// Heading is in radians here and is not wrapped, and curvature is positive for a left turn. Sample
// holds its heading in degrees, so the two must not be mixed.
struct Pose {
    double x, y, heading, curvature;
};

// Closed-form course of: Straight 50, TurnLeft R 100 over 30 degrees, ClothLeft 200 -> 50 over
// 20 degrees, then straight on for 30 m (the colinear point list), starting at (10, 20), 30 deg.
struct Course {
    double R = 100.0, arcDeg = 30.0, R1 = 200.0, R2 = 50.0, clothDeg = 20.0;
    double x0 = 10.0, y0 = 20.0, h0 = 30.0 * deg;
    // Member initializers run in declaration order, so R, arcDeg and their neighbours must stay
    // above La. Here La = 100 * 30 * pi / 180 = 52.36 m.
    double La = R * arcDeg * deg;
    double Lc, L;
    Course()
    {
        // The clothoid parameter squared is A² = k * R1² * R2², and the length is A²/R2 - A²/R1,
        // which the next line writes out. With 200, 50 and 20 degrees, k is about 1.862e-5, Lc
        // about 27.93 m and L about 160.29 m. The formula needs R1 greater than R2.
        double k = 2.0 * clothDeg * deg / (R1 * R1 - R2 * R2);
        Lc = k * R1 * R1 * R2 - k * R1 * R2 * R2;
        L = 50.0 + La + Lc + 30.0;
    }
    double endHeading() const { return h0 + (arcDeg + clothDeg) * deg; }

    Pose at(double s) const
    {
        // The parts are peeled off in driving order: x, y and h become the start pose of the next
        // part, and s the distance left within it. A station exactly on a joint is answered by the
        // part before it, so at s = 50 the curvature is 0, not 1/R.
        double x = x0, y = y0, h = h0;
        if (s <= 50.0)
            return {x + s * std::cos(h), y + s * std::sin(h), h, 0.0};
        x += 50.0 * std::cos(h);
        y += 50.0 * std::sin(h);
        s -= 50.0;
        // The centre of a left arc lies R to the left of the heading, along (-sin h, cos h). The
        // point at heading a is then the centre plus R * (sin a, -cos a).
        double cx = x - R * std::sin(h), cy = y + R * std::cos(h);
        if (s <= La) {
            double a = h + s / R;
            return {cx + R * std::sin(a), cy - R * std::cos(a), a, 1.0 / R};
        }
        h += La / R;
        x = cx + R * std::sin(h);
        y = cy - R * std::cos(h);
        s -= La;
        double k1 = 1.0 / R1, k2 = 1.0 / R2;
        // Curvature grows linearly from k1 to k2, and its integral is this quadratic. Over the
        // full Lc the turn is Lc * (k1 + k2) / 2 = 27.93 * 0.0125 = 0.349 rad, the 20 degrees
        // asked for.
        auto heading = [&](double a) { return h + k1 * a + (k2 - k1) * a * a / (2.0 * Lc); };
        // Clamping to Lc makes dx and dy the offset of the whole clothoid once s is beyond it, so
        // the final straight can start from them.
        double a = std::fmin(s, Lc);
        double dx = simpson([&](double u) { return std::cos(heading(u)); }, a);
        double dy = simpson([&](double u) { return std::sin(heading(u)); }, a);
        if (s <= Lc)
            return {x + dx, y + dy, heading(s), k1 + (k2 - k1) * s / Lc};
        h = heading(Lc);
        s -= Lc;
        return {x + dx + s * std::cos(h), y + dy + s * std::sin(h), h, 0.0};
    }
};

// Hermite cubic between (s0, v0, slope m0) and (s1, v1, m1): value and slope at s.
double hermite(double s0, double v0, double m0, double s1, double v1, double m1, double s, double *dv)
{
    // u runs from 0 to 1 across the interval, so s0 and s1 must differ. Slopes are given per metre
    // and therefore scaled by h in the value. In the derivative that factor cancels, while the
    // terms in v0 and v1 are divided by h.
    double h = s1 - s0, u = (s - s0) / h;
    double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u;
    double h01 = -2 * u * u * u + 3 * u * u, h11 = u * u * u - u * u;
    *dv = ((6 * u * u - 6 * u) * v0 + (-6 * u * u + 6 * u) * v1) / h + (3 * u * u - 4 * u + 1) * m0 +
          (3 * u * u - 2 * u) * m1;
    return h00 * v0 + h10 * h * m0 + h01 * v1 + h11 * h * m1;
}

// A link along x whose end is kept at endPoint, drawn by one straight of 100 m and finished.
int fixedEndLink(tRoad *road, const double endPoint[3], int *segId)
{
    int linkId = addLink(road, 0, 0, 0, 0, -1, endPoint, 0.0);
    tRoadSegment seg = straightSeg(100.0);
    *segId = RoadAddSegment(road, linkId, &seg, -1);
    // An ASSERT_ macro cannot be used in a function that returns a value, so a failure is recorded
    // here and the caller still gets the link id.
    EXPECT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    return linkId;
}

// The id array handed out by RoadGetSegmentObjIds belongs to the caller, so it is freed here even
// though the count alone is wanted.
int segmentCount(tRoad *road, int linkId)
{
    int *ids = nullptr;
    int n = RoadGetSegmentObjIds(road, linkId, &ids);
    free(ids);
    return n;
}

double headingDiff(double a, double b)
{
    // Adding 540 keeps the argument positive for headings in 0..360 and puts equal headings at the
    // middle of the range. For 359.99 and 0.01, 899.98 mod 360 is 179.98, less 180 is -0.02, so
    // the answer is 0.02 and not 359.98.
    double d = std::fmod(a - b + 540.0, 360.0) - 180.0;
    return std::fabs(d);
}

// One surface point, used for both the expected and the library's values so that they compare
// field by field. Heading is in degrees. The lateral vector is filled by actual() but stays zero
// in expected().
struct Sample {
    double s, t, x, y, z, heading, curvature;
    double normal[3], lateral[3];
};

struct CourseLink {
    // The holder has to be declared before road, because road is initialized from it.
    RoadHolder holder;
    tRoad *road = holder.get();
    Course c;
    int linkId = -1;

    CourseLink()
    {
        // Start point and heading repeat those of Course, with the heading in degrees here. The
        // start height of 5 equals the first elevation node.
        linkId = addLink(road, c.x0, c.y0, 5.0, 30.0);
        tRoadSegment segs[] = {
            straightSeg(50.0),
            turnSeg(1, c.R, c.arcDeg),
            clothSeg(3, c.R1, c.R2, c.clothDeg),
            pointListSeg({{10, 0}, {20, 0}, {30, 0}}, std::cos(c.endHeading()), std::sin(c.endHeading()), false),
        };
        for (tRoadSegment &seg : segs)
            EXPECT_GE(RoadAddSegment(road, linkId, &seg, -1), 0) << lastError(road);
        // Elevation: cubic with given slopes; slope: linear; camber: constant, then another.
        tRoadNode1D elev[] = {{0, 5, 0.02, 0, 0, 0, 0}, {100, 7, 0, 0, 0, 0, 0}, {c.L, 6, -0.01, 0, 0, 0, 0}};
        // The last field of a node selects the interpolation, as the formulas in expected() show:
        // 0 goes with the cubic, 1 with linear and 2 with a constant held up to the next node.
        // ROAD_NOVALUE stands where no slope is given.
        tRoadNode1D slope[] = {{0, 0.01, ROAD_NOVALUE, 0, 0, 0, 1}, {c.L, -0.02, ROAD_NOVALUE, 0, 0, 0, 1}};
        tRoadNode1D camber[] = {{0, 0.002, ROAD_NOVALUE, 0, 0, 0, 2},
                                {80, -0.001, ROAD_NOVALUE, 0, 0, 0, 2},
                                {c.L, -0.001, ROAD_NOVALUE, 0, 0, 0, 2}};
        // The first number is the node count and must match the array it is paired with.
        tRoadZProfile ze{3, elev, 1, 0.0}, zs{2, slope, 1, 0.0}, zc{3, camber, 1, 0.0};
        EXPECT_GE(RoadAddZProfile(road, linkId, ROAD_OBJ_ZP_ELEV, &ze), 0);
        EXPECT_GE(RoadAddZProfile(road, linkId, ROAD_OBJ_ZP_SLOPE, &zs), 0);
        EXPECT_GE(RoadAddZProfile(road, linkId, ROAD_OBJ_ZP_CAMBER, &zc), 0);
        EXPECT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    }

    // The surface at (s, t) from the closed forms.
    Sample expected(double s, double t) const
    {
        Pose p = c.at(s);
        double de = 0.0;
        // The elevation has a node at 100 with height 7 and slope 0, and both cubics meet there
        // with the same value and slope, so either branch is right at s = 100.
        double e = s < 100.0 ? hermite(0, 5, 0.02, 100, 7, 0, s, &de) : hermite(100, 7, 0, c.L, 6, -0.01, s, &de);
        double q = 0.01 - 0.03 * s / c.L, dq = -0.03 / c.L;
        double cam = s < 80.0 ? 0.002 : -0.001;
        // Slopes of the surface along and across the line. Camber is constant on either side of s
        // = 80, so it adds nothing to the slope along s.
        double dzs = de + dq * t, dzt = q + 2.0 * cam * t;
        Sample out{};
        out.s = s;
        out.t = t;
        out.x = p.x - t * std::sin(p.heading);
        out.y = p.y + t * std::cos(p.heading);
        // Crossfall is linear in t and camber quadratic. At s = 0, t = 3 this gives 5 + 0.03 +
        // 0.018 = 5.048.
        out.z = e + q * t + cam * t * t;
        out.heading = std::fmod(p.heading / deg + 360.0, 360.0);
        out.curvature = p.curvature;
        double tx = std::cos(p.heading), ty = std::sin(p.heading);
        // Cross product of the vector along the line (tx, ty, dzs) and the one to the left (-ty,
        // tx, dzt). Its z part is tx² + ty² = 1, so the normal points up and its length is at
        // least 1, which keeps the division below defined.
        double n[3] = {ty * dzt - tx * dzs, -ty * dzs - tx * dzt, 1.0};
        double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + 1.0);
        for (int k = 0; k < 3; ++k)
            out.normal[k] = n[k] / len;
        return out;
    }

    // The library's answer at (s, t).
    Sample actual(double s, double t) const
    {
        Sample out{};
        tRoadObj *lineObj = lineObjOf(road, linkId);
        double st[2] = {s, t}, xyz[3], tangent[3];
        // The tangent is requested but not compared. Heading and curvature come from separate
        // calls below that take s alone, so they describe the line itself whatever t is.
        EXPECT_EQ(roadRefLineObjectCalc3D(road, lineObj, st, xyz, tangent, out.lateral, out.normal), 0);
        out.s = s;
        out.t = t;
        out.x = xyz[0];
        out.y = xyz[1];
        out.z = xyz[2];
        out.heading = RoadGetLinkHeading(road, linkId, s);
        roadRefLineGetCurvature(nullptr, lineOf(road, linkId), &out.curvature, s);
        return out;
    }
};

} // namespace

TEST(RoadClothoid, SeriesMatchesTheFresnelIntegrals)
{
    EXPECT_EQ(roadClothX(0.0, 30.0), 0.0);
    EXPECT_EQ(roadClothY(0.0, 30.0), 0.0);
    const double A = 40.0;
    // The ratio s / A sets the total turn, a² / 2 rad. At 2.5 that is 3.125 rad, almost a half
    // circle, which tests the series well away from its start.
    for (double a : {0.05, 0.5, 1.0, 1.5, 2.5}) {
        double s = a * A;
        double x = simpson([&](double u) { return std::cos(u * u / (2 * A * A)); }, s, 4000);
        double y = simpson([&](double u) { return std::sin(u * u / (2 * A * A)); }, s, 4000);
        EXPECT_NEAR(roadClothX(s, A), x, 1e-9 * A) << a;
        EXPECT_NEAR(roadClothY(s, A), y, 1e-9 * A) << a;
    }
    // Far below A the clothoid is a cubic parabola.
    EXPECT_NEAR(roadClothY(1.0, 1000.0), 1.0 / 6e6, 1e-15);
}

TEST(RoadSegment, EachKindIsValidatedBeforeItIsAdded)
{
    // One record per trial: errors lists fragments that must turn up among the logged messages,
    // while last, when not empty, must equal the final message exactly.
    struct Case {
        const char *what;
        tRoadSegment seg;
        bool accepted;
        std::vector<std::string> errors;
        std::string last = {}; // the whole text of the last error, where it matters
    };
    std::vector<Case> cases = {
        {"straight of length 0", straightSeg(0.0), false, {"invalid length '0'"}},
        {"arc without radius and angle",
         turnSeg(1, 0.0, 0.0),
         false,
         {"invalid radius '0'", "invalid angle '0'"},
         "adding segment of type 'TurnLeft' to reference line 1: invalid angle '0'"},
        {"arc without radius", turnSeg(2, 0.0, 10.0), false, {"invalid radius '0'"}},
        // Laid out in pieces of a few degrees: an angle beyond ten circles is refused like a size.
        {"arc of 3.9e60 degrees", turnSeg(1, 50.0, 3.9e60), false, {"invalid angle '3.9e+60', valid range ]0..3600]"}},
        {"arc of ten circles", turnSeg(1, 50.0, 3600.0), true, {}},
        {"clothoid of one radius", clothSeg(3, 100, 100, 10), false, {"same start and end radius is not allowed"}},
        {"clothoid turning back", clothSeg(4, 100, 50, -10), false, {"invalid angle '-10'"}},
        {"clothoid with R/A beyond 7", clothSeg(3, 1000, 1, 1500), false, {"invalid clothoide definition R/A="}},
        {"point list without points and direction",
         pointListSeg({}, 0, 0, false),
         false,
         {"invalid end direction vector 0 0", "invalid number of points"}},
        {"point list without direction", pointListSeg({{1, 0}}, 0, 0, false), false, {"invalid end direction vector"}},
        {"file without name", fileSeg(nullptr), false, {"no file defined"}},
        {"straight", straightSeg(10.0), true, {}},
    };
    for (Case &c : cases) {
        // A new road per case keeps messages logged for an earlier record from satisfying the
        // checks of a later one.
        RoadHolder h;
        int linkId = addLink(h.get(), 0, 0, 0, 0);
        int id = RoadAddSegment(h.get(), linkId, &c.seg, -1);
        EXPECT_EQ(id >= 0, c.accepted) << c.what;
        if (!c.errors.empty()) {
            EXPECT_TRUE(anyError(h.get(), "adding segment of type '" + std::string(RoadSegType2Str(c.seg.kind)) +
                                              "' to reference line"))
                << c.what;
        }
        for (const std::string &e : c.errors)
            EXPECT_TRUE(anyError(h.get(), e)) << c.what << ": " << e << " / " << lastError(h.get());
        if (!c.last.empty()) {
            // With both radius and angle bad, the last message names the angle, so this also fixes
            // the order in which the two are reported.
            EXPECT_EQ(lastError(h.get()), c.last) << c.what;
        }
    }
}

TEST(RoadSegment, ClothoidDerivedValuesAndHugeRadii)
{
    RoadHolder h;
    int linkId = addLink(h.get(), 0, 0, 0, 0);
    tRoadSegment seg = clothSeg(3, 1000, 100, 10);
    ASSERT_GE(RoadAddSegment(h.get(), linkId, &seg, -1), 0);
    // Same formula as in Course. For 1000, 100 and 10 degrees, A is about 59.38, and A²/R gives
    // 3.53 m at the start radius and 35.26 m at the end radius.
    double k = 2 * 10 * deg / (1000.0 * 1000.0 - 100.0 * 100.0);
    double A = std::sqrt(k) * 1000 * 100;
    EXPECT_NEAR(seg.param[3], A, 1e-9);
    EXPECT_NEAR(seg.param[4], A * A / 1000, 1e-9);
    EXPECT_NEAR(seg.param[5], A * A / 100, 1e-9);

    tRoadSegment huge = clothSeg(3, 1e200, 100, 10);
    int id = RoadAddSegment(h.get(), linkId, &huge, -1);
    ASSERT_GE(id, 0);
    // The caller's own record is read after the add, so the limited radius must show there as well
    // as in the message.
    EXPECT_EQ(huge.param[0], 1e150);
    EXPECT_TRUE(anyMessage(h.get(), 0, "invalid start radius '1e+200', changed to 1.000000000000000e+150") ||
                anyMessage(h.get(), 0, "changed to 1e+150"));
    // A clothoid from a practically straight start ends turned by its angle.
    ASSERT_EQ(RoadBuilderFinish(h.get()), 0) << lastError(h.get());
    // Two clothoids of 10 degrees lie on this link by now, the ordinary one and the one with the
    // limited radius, hence 20.
    EXPECT_NEAR(RoadGetLinkHeading(h.get(), linkId, RoadGetLinkLength(h.get(), linkId)), 20.0, 1e-6);

    // A height profile's id is a valid object id but not a possible parent for a segment, so the
    // add must return -1 and name that id in the error.
    tRoadSegment wrongParent = straightSeg(5);
    int zp = RoadGetZProfileObjId(h.get(), linkId, ROAD_OBJ_ZP_ELEV);
    EXPECT_EQ(RoadAddSegment(h.get(), zp, &wrongParent, -1), -1);
    EXPECT_TRUE(anyError(h.get(), "adding segment (" + std::to_string(zp) + "): invalid object type"));
}

TEST(RoadRefLine, LinkOfAllSegmentKindsFollowsTheClosedFormGeometry)
{
    CourseLink cl;
    tRoad *road = cl.road;
    // Stations are computed up to L, so a wrong length ends the test before any of them is
    // queried.
    ASSERT_NEAR(RoadGetLinkLength(road, cl.linkId), cl.c.L, 1e-9);
    // Joints of the segments, their neighbourhoods, inner points and both ends.
    double joints[] = {0.0, 50.0, 50.0 + cl.c.La, 50.0 + cl.c.La + cl.c.Lc, cl.c.L};
    std::vector<double> stations;
    for (double j : joints)
        for (double d : {-0.01, 0.0, 0.01})
            if (j + d >= 0.0 && j + d <= cl.c.L)
                stations.push_back(j + d);
    for (double s = 3.3; s < cl.c.L; s += 7.1)
        stations.push_back(s);

    std::vector<Sample> forward;
    for (double s : stations) {
        for (double t : {-2.0, 0.0, 3.0}) {
            Sample want = cl.expected(s, t), got = cl.actual(s, t);
            // Clothoids are drawn by one piece per 10 degrees: a few millimetres off the curve.
            EXPECT_NEAR(got.x, want.x, 6e-3) << s << " " << t;
            EXPECT_NEAR(got.y, want.y, 6e-3) << s << " " << t;
            // Height depends on s and t alone, not on the drawn x and y, so it can be held to a
            // far tighter limit than the position.
            EXPECT_NEAR(got.z, want.z, 1e-9) << s << " " << t;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got.normal[k], want.normal[k], 1e-4) << s << " " << t << " " << k;
            // The lateral vector points left, across the surface.
            double dirLeft[2] = {-std::sin(want.heading * deg), std::cos(want.heading * deg)};
            // The dot product with the unit vector to the left is the cosine of the angle between
            // them. It stays slightly under 1 because the lateral vector also tilts with the
            // surface.
            EXPECT_GT(got.lateral[0] * dirLeft[0] + got.lateral[1] * dirLeft[1], 0.99);
            // The library's own answers are kept, not the closed forms. The reversed link is
            // compared with them, so the drawing error of the clothoid drops out and the limits
            // below can be much smaller.
            forward.push_back(got);
        }
        Sample want = cl.expected(s, 0.0), got = cl.actual(s, 0.0);
        EXPECT_LT(headingDiff(got.heading, want.heading), 0.01) << s;
        // Curvature jumps at the joints, for example from 0 to 0.01 at s = 50. The window of 0.02
        // leaves out the joint stations and those 0.01 to either side.
        bool nearJoint = false;
        for (double j : joints)
            nearJoint = nearJoint || std::fabs(s - j) < 0.02;
        if (!nearJoint) {
            EXPECT_NEAR(got.curvature, want.curvature, 2e-4) << s;
        }
    }

    // Reversed, the link answers the same surface at (L - s, -t), heading turned by 180 degrees
    // and curvature negated.
    ASSERT_EQ(RoadLinkReverse(road, cl.linkId), 0) << lastError(road);
    ASSERT_NEAR(RoadGetLinkLength(road, cl.linkId), cl.c.L, 1e-9);
    for (const Sample &f : forward) {
        Sample got = cl.actual(cl.c.L - f.s, -f.t);
        EXPECT_NEAR(got.x, f.x, 1e-6) << f.s;
        EXPECT_NEAR(got.y, f.y, 1e-6) << f.s;
        EXPECT_NEAR(got.z, f.z, 1e-9) << f.s;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got.normal[k], f.normal[k], 1e-9) << f.s;
        // This window is narrower than the one above: forward and reversed answers come from the
        // same pieces, so stations 0.01 beside a joint must agree too.
        bool atJoint = false;
        for (double j : joints)
            atJoint = atJoint || std::fabs(f.s - j) < 1e-9;
        if (f.t == 0.0) {
            EXPECT_NEAR(headingDiff(got.heading, f.heading), 180.0, 1e-6) << f.s;
            // At a joint the curvature of either side may answer.
            if (!atJoint) {
                EXPECT_NEAR(got.curvature, -f.curvature, 1e-9) << f.s;
            }
        }
    }
}

TEST(RoadRefLine, ArcsAreSampledAboutEveryTenDegrees)
{
    RoadHolder h;
    int linkId = addLink(h.get(), 0, 0, 0, 0);
    tRoadSegment arc = turnSeg(1, 10.0, 90.0);
    ASSERT_GE(RoadAddSegment(h.get(), linkId, &arc, -1), 0);
    ASSERT_EQ(RoadBuilderFinish(h.get()), 0);
    tRefLine *line = lineOf(h.get(), linkId);
    // The loop below indexes the nodes up to 10, so a wrong count has to stop the test. The arc is
    // 15.71 m long, and eleven nodes make ten pieces of 9 degrees or pi / 2 m.
    ASSERT_EQ(line->nodes.count, 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(reinterpret_cast<tRefLineNode *>(line->nodes.elems[i])->h.s, i * pi / 2.0, 1e-12);
    EXPECT_NEAR(line->end[0], 10.0, 1e-9);
    EXPECT_NEAR(line->end[1], 10.0, 1e-9);
    EXPECT_NEAR(RoadGetLinkHeading(h.get(), linkId, line->length), 90.0, 1e-9);

    RoadHolder h2;
    int small = addLink(h2.get(), 0, 0, 0, 0);
    // Kind 2 turns right, so 5 degrees from heading 0 reads as 355. Even this short arc has an
    // inner node.
    tRoadSegment right = turnSeg(2, 50.0, 5.0);
    ASSERT_GE(RoadAddSegment(h2.get(), small, &right, -1), 0);
    ASSERT_EQ(RoadBuilderFinish(h2.get()), 0);
    EXPECT_EQ(lineOf(h2.get(), small)->nodes.count, 3);
    EXPECT_NEAR(RoadGetLinkHeading(h2.get(), small, RoadGetLinkLength(h2.get(), small)), 355.0, 1e-9);
}

TEST(RoadRefLine, FixedEndIsReachedByAConnectPieceThatGoesWhenNoLongerNeeded)
{
    RoadHolder h;
    tRoad *road = h.get();
    const double end[3] = {103.0, 0.0, 0.0};
    int segId = -1;
    int linkId = fixedEndLink(road, end, &segId);
    // The straight stops 3 m short of the fixed end, and the finish inside fixedEndLink has added
    // the second segment to cover that gap.
    ASSERT_EQ(segmentCount(road, linkId), 2);
    EXPECT_TRUE(anyMessage(road, 0, "added connect segment to end of refline"));
    tRefLine *line = lineOf(road, linkId);
    EXPECT_NEAR(line->length, 103.0, 1e-6);
    double xy[2];
    ASSERT_EQ(roadRefLineS2XY(line, xy, line->length), 0);
    EXPECT_NEAR(xy[0], 103.0, 1e-9);
    EXPECT_NEAR(xy[1], 0.0, 1e-9);

    // Lengthened to reach the end, the segment keeps its link and only the connect piece goes.
    tRoadSegment seg = straightSeg(103.0);
    // Changing the record does not remove the connect piece by itself in this test's sequence; the
    // count is taken after the following finish, when the fixed end is met at 103 m.
    ASSERT_EQ(RoadSetSegment(road, segId, &seg), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    ASSERT_EQ(RoadGetObjectType(road, linkId), ROAD_OBJ_LINK);
    int *ids = nullptr;
    ASSERT_EQ(RoadGetSegmentObjIds(road, linkId, &ids), 1);
    EXPECT_EQ(ids[0], segId);
    free(ids);
    EXPECT_NEAR(RoadGetLinkLength(road, linkId), 103.0, 1e-9);
}

TEST(RoadRefLine, SharpGapOnALinkGetsNoConnectPiece)
{
    RoadHolder h;
    // 5 m off at 60 degrees from the current direction: too sharp to bridge on a link.
    const double end[3] = {102.5, 4.330127018922193, 0.0};
    int segId = -1;
    int linkId = fixedEndLink(h.get(), end, &segId);
    // The finish in fixedEndLink is expected to return 0 here too: a fixed end that is not reached
    // is no failure, and the line stops at 100 m.
    EXPECT_EQ(segmentCount(h.get(), linkId), 1);
    EXPECT_NEAR(RoadGetLinkLength(h.get(), linkId), 100.0, 1e-9);
}

TEST(RoadRefLine, LinkWhoseOnlySegmentIsTheConnectPieceGoes)
{
    RoadHolder h;
    tRoad *road = h.get();
    const double end[3] = {103.0, 0.0, 0.0};
    int segId = -1;
    int linkId = fixedEndLink(road, end, &segId);
    RoadDeleteSegment(road, segId);
    // The connect piece still counts as a segment at this point, so the link outlives the
    // deletion. The next finish removes both, after which the old id has type -1.
    EXPECT_EQ(RoadGetObjectType(road, linkId), ROAD_OBJ_LINK);
    RoadBuilderFinish(road);
    EXPECT_EQ(RoadGetObjectType(road, linkId), -1);
    EXPECT_EQ(RoadGetLinkCount(road), 0);
}

TEST(RoadRefLine, DeletingAndInsertingTheFirstSegmentMovesTheStart)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLink(road, 0, 0, 0, 0);
    tRoadSegment a = straightSeg(10.0), b = turnSeg(1, 20.0, 90.0);
    int aId = RoadAddSegment(road, linkId, &a, -1);
    RoadAddSegment(road, linkId, &b, -1);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    tRefLine *line = lineOf(road, linkId);
    // Copied because line->end is updated by later finishes. The straight of 10 m and the left
    // quarter circle of radius 20 end at (30, 20).
    double endBefore[2] = {line->end[0], line->end[1]};

    RoadDeleteSegment(road, aId);
    // Checked before the finish: the deletion itself moves the start to where the second segment
    // began.
    EXPECT_NEAR(line->start[0], 10.0, 1e-9);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    EXPECT_NEAR(line->end[0], endBefore[0], 1e-9);
    EXPECT_NEAR(line->end[1], endBefore[1], 1e-9);

    // A turn inserted in front is kept as its mirror image, which ends at the old start pose.
    tRoadSegment front = turnSeg(1, 10.0, 90.0);
    int *ids = nullptr;
    ASSERT_EQ(RoadGetSegmentObjIds(road, linkId, &ids), 1);
    int firstId = ids[0];
    free(ids);
    // Passing an existing segment's id inserts in front of it, whereas -1 appends. The stored
    // right turn starts at (0, -10) with heading 90 and, about the centre (10, -10), arrives at
    // (10, 0) with heading 0, where the old first segment starts.
    int frontId = RoadAddSegment(road, linkId, &front, firstId);
    ASSERT_GE(frontId, 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    tRoadSegment stored{};
    ASSERT_EQ(RoadGetSegment(road, frontId, &stored), 0);
    EXPECT_EQ(stored.kind, 2);
    EXPECT_NEAR(line->start[0], 0.0, 1e-9);
    EXPECT_NEAR(line->start[1], -10.0, 1e-9);
    EXPECT_NEAR(RoadGetLinkHeading(road, linkId, 0.0), 90.0, 1e-9);
    EXPECT_NEAR(line->end[0], endBefore[0], 1e-6);
    EXPECT_NEAR(line->end[1], endBefore[1], 1e-6);

    // Deleting the last real segment deletes the link with it.
    RoadHolder h2;
    int single = addLink(h2.get(), 0, 0, 0, 0);
    tRoadSegment only = straightSeg(10);
    // No finish is needed here, unlike the case in which a connect piece is left behind: the link
    // is gone straight after the deletion.
    RoadDeleteSegment(h2.get(), RoadAddSegment(h2.get(), single, &only, -1));
    EXPECT_EQ(RoadGetLinkCount(h2.get()), 0);
}

// The objects on a line stay where they stand when a segment is put in front of the first one or
// the first one is deleted: their positions counted from the start move with the start.
TEST(RoadRefLine, ObjectsKeepTheirPlaceWhenTheFirstSegmentChanges)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLink(road, 0, 0, 0, 0);
    tRoadSegment a = straightSeg(100.0);
    int aId = RoadAddSegment(road, linkId, &a, -1);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    int lineId = RoadGetLinkRefLineObjId(road, linkId);
    tRoadTrafficBarrier rail = barrierRecord(10.0, 40.0, -6.0);
    tRoadRoadMarking whole = markingRecord(0.0, 0.0, 0.0); // the whole line: from 0 to the end
    // Makes s1 = 0 mean the end of the line, which is why sMax is expected to follow the line's
    // length.
    whole.s1Ref = 1;
    tRoadMount post = postRecord(20.0, -5.0, 100);
    tRoadBumpBeam beam{};
    beam.s = 50.0;
    beam.tRef = 100;
    beam.height = 0.1;
    beam.width = 2.0;
    beam.rampUp = beam.plateau = beam.rampDown = 1.0;
    const int ids[] = {RoadAddSensorObject(road, lineId, ROAD_OBJ_TRFBARRIER, &rail),
                       RoadAddSensorObject(road, lineId, ROAD_OBJ_ROADMARKING, &whole),
                       RoadAddSensorObject(road, lineId, ROAD_OBJ_MOUNT, &post),
                       RoadAddBump(road, lineId, ROAD_OBJ_BUMP_BEAM, &beam)};
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    // Looks the object up again at each use, so no pointer is held while segments are added or
    // deleted.
    auto head = [&](int id) { return static_cast<const tRoadItemHead *>(roadGetObject(road, id, nullptr)); };
    double where[4][3];
    for (int k = 0; k < 4; ++k) {
        ASSERT_GE(ids[k], 0) << k;
        // The positions are copied after the second finish, which places the objects, and serve as
        // the reference for both edits.
        memcpy(where[k], head(ids[k])->pos, sizeof(where[k]));
    }
    auto expectInPlace = [&](double shift, const char *what) {
        SCOPED_TRACE(what);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(head(ids[k])->active, 1) << k;
            for (int c = 0; c < 3 && k != 1; ++c) // the whole-line marking starts where the line does
                EXPECT_NEAR(head(ids[k])->pos[c], where[k][c], 1e-9) << k << " " << c;
        }
        // With 20 m put in front, the rail that began at s = 10 begins at s = 30 while its world
        // position stays put. The marking instead still starts at 0 and grows to 120.
        EXPECT_NEAR(head(ids[0])->sMin, 10.0 + shift, 1e-9);
        EXPECT_NEAR(head(ids[1])->sMin, 0.0, 1e-9);
        EXPECT_NEAR(head(ids[1])->sMax, 100.0 + shift, 1e-9);
    };

    tRoadSegment front = straightSeg(20.0);
    int frontId = RoadAddSegment(road, linkId, &front, aId);
    ASSERT_GE(frontId, 0) << lastError(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    EXPECT_NEAR(lineOf(road, linkId)->start[0], -20.0, 1e-9);
    expectInPlace(20.0, "inserted");
    RoadDeleteSegment(road, frontId);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    expectInPlace(0.0, "deleted");
}

// Deleted segments leave holes in the line's segment table and in the children of its registry
// entry; new segments fill the lowest holes first, whatever order the holes were made in.
TEST(RoadRefLine, NewSegmentsFillTheLowestFreeSlotsFirst)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLink(road, 0, 0, 0, 0);
    std::vector<int> ids;
    for (int k = 0; k < 8; ++k) {
        tRoadSegment s = straightSeg(5.0);
        ids.push_back(RoadAddSegment(road, linkId, &s, -1));
        ASSERT_EQ(RoadObjIdGetInternalId(road, ids.back()), k);
    }
    // The slots must be read now, because the entries of these ids go with the deletion.
    const int childSlot5 = roadGetObjEntry(road, ids[5])->slotInParent;
    const int childSlot2 = roadGetObjEntry(road, ids[2])->slotInParent;
    // Neither ascending nor descending on purpose: reuse in order of deletion would give 5, 2, 6
    // and reuse of the latest hole first 6, 2, 5, so the expected 2, 5, 6 rules out both.
    for (int k : {5, 2, 6})
        RoadDeleteSegment(road, ids[k]);
    expectIntact(road, "deleting three segments");
    std::vector<int> slots, childSlots;
    for (int k = 0; k < 4; ++k) {
        tRoadSegment s = straightSeg(5.0);
        int id = RoadAddSegment(road, linkId, &s, -1);
        ASSERT_GE(id, 0);
        slots.push_back(RoadObjIdGetInternalId(road, id));
        childSlots.push_back(roadGetObjEntry(road, id)->slotInParent);
    }
    EXPECT_EQ(slots, (std::vector<int>{2, 5, 6, 8}));
    EXPECT_EQ(childSlots[0], childSlot2);
    EXPECT_EQ(childSlots[1], childSlot5);
    // Eight segments less three deleted plus four added. The fourth found no hole left and took
    // slot 8 at the end of the table.
    EXPECT_EQ(lineOf(road, linkId)->nSegs, 9);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    expectIntact(road, "refilling them");
}

TEST(RoadRefLine, InsertionAtAnSPositionSplitsTheCoveringSegment)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLink(road, 0, 0, 0, 0);
    tRoadSegment seg = straightSeg(100.0);
    ASSERT_GE(RoadAddSegment(road, linkId, &seg, -1), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    // The angle is arc length over radius, 20 / 200 rad, turned into degrees, about 5.73. The new
    // arc takes the place of s = 30 to 50 and does not push the rest along: 30 + 20 + 50 is still
    // 100 m.
    ASSERT_EQ(roadInsert45CRGSegment(road, linkRec(road, linkId)->idx, 30.0, turnSeg(1, 200.0, 20.0 / 200.0 / deg)), 0);
    int *ids = nullptr;
    ASSERT_EQ(RoadGetSegmentObjIds(road, linkId, &ids), 3);
    double lengths[3], kinds[3];
    for (int i = 0; i < 3; ++i) {
        tRoadSegment out{};
        ASSERT_EQ(RoadGetSegment(road, ids[i], &out), 0);
        kinds[i] = out.kind;
        lengths[i] = static_cast<tRefLineSeg *>(roadGetObject(road, ids[i], nullptr))->len;
    }
    free(ids);
    EXPECT_EQ(kinds[0], 0);
    EXPECT_EQ(kinds[1], 1);
    EXPECT_EQ(kinds[2], 0);
    EXPECT_NEAR(lengths[0], 30.0, 1e-9);
    EXPECT_NEAR(lengths[1], 20.0, 1e-9);
    EXPECT_NEAR(lengths[2], 50.0, 1e-9);
}

TEST(RoadRefLine, PublicRecordsComeBackAsGiven)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLink(road, 1, 2, 3, -90.0);
    tRoadRefLine out{};
    int lineId = RoadGetLinkRefLineObjId(road, linkId);
    ASSERT_EQ(RoadGetRefLine(road, lineId, &out), 0);
    EXPECT_DOUBLE_EQ(out.startHeading, 270.0);
    EXPECT_EQ(out.startX, 1.0);
    EXPECT_EQ(out.startZ, 3.0);
    EXPECT_NEAR(roadGetRefLineHeading(road, lineId, 0.0), 270.0, 1e-9);
    // A link id is not a reference line id, and the heading query answers it with 0.
    EXPECT_EQ(roadGetRefLineHeading(road, linkId, 0.0), 0.0);

    tRoadSegment seg = straightSeg(10.0);
    int segId = RoadAddSegment(road, linkId, &seg, -1);
    tRoadSegment got{};
    ASSERT_EQ(RoadGetSegment(road, segId, &got), 0);
    // A segment without a point list must come back with a null pointer, so there is nothing to
    // free for it.
    EXPECT_EQ(got.points, nullptr);
    EXPECT_EQ(got.inlinePoints[0][0], 0.0);
    EXPECT_EQ(got.param[0], 10.0);

    tRoadSegment pl = pointListSeg({{1, 2}, {3, 4}}, 1, 0, true);
    int plId = RoadAddSegment(road, linkId, &pl, -1);
    ASSERT_EQ(RoadGetSegment(road, plId, &got), 0);
    ASSERT_EQ(got.pointCount, 2);
    EXPECT_EQ(got.points[1][1], 4.0);
    // The point array returned by RoadGetSegment belongs to the caller, and reading the record
    // again would overwrite the pointer to it.
    free(got.points);
    // Point definitions of a point list are objects under their segment.
    int *ids = nullptr;
    EXPECT_EQ(RoadGetAllChildObjIds(road, plId, &ids), 2);
    free(ids);
}
