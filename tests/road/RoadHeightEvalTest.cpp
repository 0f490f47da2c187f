// Height, bumps and friction of evaluated points: z = elevation + slope g + camber g^2 with g held
// at the carriageway border beside the road, the profile switches of the bump mask, curvature,
// the shape of every bump kind at its edges, gradients that match the surface, friction stripes
// first and a later bump deciding, bumps of a link that reach into a junction, and the evaluation
// at a point of one bump.
#include "RoadRouteNet.h"
#include "RoadSensorTestNet.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Handle {
    tRoadEval *h;
    Handle(tRoad *road, int bumps, int mask) : h(RoadNewRoadEval(road, bumps, mask, "test")) {}
    ~Handle() { RoadDeleteRoadEval(h); }
};

// A straight link along +x from the origin with its default lanes and a 1 m roadside lane on the
// left: carriageway borders at +-3.5, the left outer limit at 4.5.
int flatLink(tRoad *road, double length = 100.0)
{
    int id = addLink(road, 0, 0, 0, 0);
    tRoadSegment seg = straightSeg(length);
    RoadAddSegment(road, id, &seg, -1);
    roadEnsureOuterLaneIsRoadSide(road, linkRec(road, id)->firstLS->id, 0);
    return id;
}

void addProfile(tRoad *road, int linkId, int type, const std::vector<std::pair<double, double>> &pts,
                int kind = ROAD_NODE1D_LINEAR)
{
    std::vector<tRoadNode1D> nodes;
    for (auto [s, v] : pts)
        nodes.push_back({s, v, ROAD_NOVALUE, 0, 0, 0, kind});
    tRoadZProfile zp{static_cast<int>(nodes.size()), nodes.data(), 1, 0.0};
    ASSERT_GE(RoadAddZProfile(road, linkId, type, &zp), 0);
}

// Height and normal at a plane point (a fresh handle each time unless one is given).
struct Point {
    double z = NAN;
    double n[3] = {0, 0, 0};
    double friction = NAN;
    int rv = -1;
};

Point at(tRoadEval *h, double x, double y)
{
    Point p;
    tRoadGeoEvalResult r;
    const double xyz[3] = {x, y, 0};
    p.rv = RoadGeoEval(h, nullptr, xyz, &r);
    p.z = r.xyz[2];
    for (int k = 0; k < 3; ++k)
        p.n[k] = r.normal[k];
    p.friction = r.friction;
    return p;
}

// The normal of the evaluation matches the surface: its slopes against central differences of z.
void expectGradient(tRoadEval *h, double x, double y, double tol, const std::string &what)
{
    const double d = 1e-4;
    Point c = at(h, x, y);
    ASSERT_EQ(c.rv, 0) << what;
    double gx = (at(h, x + d, y).z - at(h, x - d, y).z) / (2 * d);
    double gy = (at(h, x, y + d).z - at(h, x, y - d).z) / (2 * d);
    EXPECT_NEAR(-c.n[0] / c.n[2], gx, tol) << what;
    EXPECT_NEAR(-c.n[1] / c.n[2], gy, tol) << what;
}

tRoadBumpBeam beamAt(double s, double t, double height, double up, double plateau, double down, double width,
                     double friction = 0.0)
{
    tRoadBumpBeam b{};
    b.s = s;
    b.t = t;
    b.tRef = 100;
    b.height = height;
    b.width = width;
    b.rampUp = up;
    b.plateau = plateau;
    b.rampDown = down;
    b.friction = friction;
    return b;
}

tRoadBumpFriction stripeAt(double s0, double s1, double t, double width, double friction)
{
    tRoadBumpFriction f{};
    f.s0 = s0;
    f.s1 = s1;
    f.t = t;
    f.tRef = 100;
    f.friction = friction;
    f.width = width;
    return f;
}

} // namespace

TEST(RoadHeightEval, ProfilesAddUpWithTheBorderHeldBesideTheRoad)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    int id = flatLink(road);
    addProfile(road, id, ROAD_OBJ_ZP_ELEV, {{0, 2}, {100, 12}});
    addProfile(road, id, ROAD_OBJ_ZP_SLOPE, {{0, 0.02}, {100, 0.02}});
    addProfile(road, id, ROAD_OBJ_ZP_CAMBER, {{0, 0.001}, {100, 0.001}});
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    auto zOf = [](double g) { return 6.0 + 0.02 * g + 0.001 * g * g; };

    Handle p(road, 1, 0x3f);
    struct Case {
        double t, g;
        int onRoad;
    };
    for (const Case &c : {Case{2.0, 2.0, 1}, Case{-3.0, -3.0, 1}, Case{4.0, 3.5, 2}}) {
        tRoadGeoEvalResult r;
        const double xyz[3] = {40, c.t, 0};
        ASSERT_EQ(RoadGeoEval(p.h, nullptr, xyz, &r), 0) << c.t;
        EXPECT_NEAR(r.xyz[2], zOf(c.g), 1e-9) << c.t;
        EXPECT_EQ(r.onRoad, c.onRoad) << c.t;
        EXPECT_NEAR(p.h->dzds, 0.1, 1e-9);
        EXPECT_NEAR(p.h->dzdt, 0.02 + 0.002 * c.g, 1e-9);
    }
    // Beyond the outer limits (only reachable at a given s, t) g is clamped to the borders.
    const tLink *link = linkRec(road, id);
    for (const Case &c : {Case{10.0, 3.5, 0}, Case{-10.0, -3.5, 0}}) {
        tRoadLinkGeoEvalPos pos{link->idx, 1, {40, c.t}, {0, 0, 0}};
        tRoadLinkGeoEvalResult r;
        ASSERT_EQ(RoadLinkGeoEval(p.h, nullptr, &pos, &r), 0);
        EXPECT_NEAR(r.xyz[2], zOf(c.g), 1e-9) << c.t;
        EXPECT_EQ(r.onRoad, 0);
    }
    // Bits of the bump mask switch single profiles off; the elevation falls back to the start.
    struct Off {
        int mask;
        double z;
    };
    for (const Off &o :
         {Off{0x401, 2.0 + 0.04 + 0.004}, Off{0x801, 6.0 + 0.004}, Off{0x1001, 6.04}, Off{0x1c00, 2.0}}) {
        Handle q(road, o.mask, 0);
        EXPECT_NEAR(at(q.h, 40, 2).z, o.z, 1e-9) << o.mask;
    }
}

TEST(RoadHeightEval, VerticalCurvatureOfACurvedProfile)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    int id = flatLink(road);
    addProfile(road, id, ROAD_OBJ_ZP_ELEV, {{0, 0}, {40, 4}, {100, -2}}, ROAD_NODE1D_CUBIC);
    addProfile(road, id, ROAD_OBJ_ZP_CAMBER, {{0, 0.01}, {100, 0.03}});
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    Handle p(road, 1, ROAD_EVAL_CURVEZ);
    for (double s : {20.0, 55.0, 80.0}) {
        const double t = 1.5, d = 1e-3;
        double z0 = at(p.h, s - d, t).z, z2 = at(p.h, s + d, t).z;
        Point mid = at(p.h, s, t);
        double zs = (z2 - z0) / (2 * d), zss = (z2 - 2 * mid.z + z0) / (d * d);
        EXPECT_NEAR(p.h->curvS, zss / std::pow(1 + zs * zs, 1.5), 1e-5) << s;
        double c = 0.01 + 0.02 * s / 100.0, zt = 2 * c * t;
        EXPECT_NEAR(p.h->curvT, 2 * c / std::pow(1 + zt * zt, 1.5), 1e-9) << s;
    }
}

TEST(RoadHeightEval, EveryBumpKindAtItsEdges)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    int id = flatLink(road);
    tRoadBumpBeam beam = beamAt(10, 0, 0.1, 1, 2, 2, 2); // s 10 to 15, |t| < 1
    ASSERT_GE(RoadAddBump(road, id, ROAD_OBJ_BUMP_BEAM, &beam), 0);
    tRoadBumpBeam turned = beamAt(90, 0, 0.2, 1, 1, 1, 1);
    turned.angle = 30.0;
    ASSERT_GE(RoadAddBump(road, id, ROAD_OBJ_BUMP_BEAM, &turned), 0);

    tRoadBumpCone cone{};
    cone.s = 25;
    cone.tRef = 100;
    cone.height = 0.2;
    cone.lenBase = 3;
    cone.lenTop = 1;
    cone.widBase = 2;
    cone.widTop = 1;
    ASSERT_GE(RoadAddBump(road, id, ROAD_OBJ_BUMP_CONE, &cone), 0);

    // A 3 x 3 mesh of 1 m cells from s = 40, t = 0 (to the left), grid lines at 1, 2, 3.
    std::vector<std::vector<double>> rows = {{0.1, 0.2, 0.1}, {0.3, 0.4, 0.2}, {0.1, 0.1, 0.1}};
    std::vector<double *> zr;
    for (auto &r : rows)
        zr.push_back(r.data());
    std::vector<double> dU = {1, 1, 1, 1}, dV = {1, 1, 1, 1};
    auto meshAt = [&](double s, int interpolation) {
        tRoadBumpMesh m{};
        m.s = s;
        m.tRef = 100;
        m.nU = m.nV = 3;
        m.dU = dU.data();
        m.dV = dV.data();
        m.z = zr.data();
        m.interpolation = interpolation;
        EXPECT_GE(RoadAddBump(road, id, ROAD_OBJ_BUMP_MESH, &m), 0);
    };
    meshAt(40, 1);
    meshAt(46, 2);
    meshAt(52, 0);
    // Half-metre cells: slopes per metre are twice those per grid unit.
    tRoadBumpMesh fine{};
    fine.s = 56.8;
    fine.tRef = 100;
    fine.nU = fine.nV = 3;
    fine.dU = dU.data();
    fine.dV = dV.data();
    fine.z = zr.data();
    fine.uScale = fine.vScale = 0.5;
    ASSERT_GE(RoadAddBump(road, id, ROAD_OBJ_BUMP_MESH, &fine), 0);
    // A cone laid out in the plane (xy mode) at s = 34.
    tRoadBumpCone plane = cone;
    plane.s = 34;
    plane.angle = 40.0;
    plane.xyMode = 1;
    ASSERT_GE(RoadAddBump(road, id, ROAD_OBJ_BUMP_CONE, &plane), 0);

    std::vector<double> pz = {0.1, 0.1}, pdt = {1, 1};
    tRoadBumpLatProfile lat{};
    lat.s0 = 60;
    lat.s1 = 70;
    lat.tRef = 100;
    lat.mode = 1;
    lat.n = 2;
    lat.z = pz.data();
    lat.dt = pdt.data();
    lat.rampIn = 2;
    lat.rampInType = 1;
    ASSERT_GE(RoadAddBump(road, id, ROAD_OBJ_BUMP_LATPROFILE, &lat), 0);
    // A spline profile of one segment (two points): the line through them, from t = -3 to -1.
    std::vector<double> oneZ = {0.2}, oneDt = {2};
    tRoadBumpLatProfile one{};
    one.s0 = 66;
    one.s1 = 70;
    one.t = -3;
    one.tRef = 100;
    one.mode = 0;
    one.n = 1;
    one.z = oneZ.data();
    one.dt = oneDt.data();
    ASSERT_GE(RoadAddBump(road, id, ROAD_OBJ_BUMP_LATPROFILE, &one), 0);

    tRoadBumpWave wave{};
    wave.s0 = 75;
    wave.s1 = 85;
    wave.tRef = 100;
    wave.amplitude = 0.1;
    wave.width = 4;
    wave.waveLength = 2;
    wave.rampIn = 2;
    wave.rampLeft = 1;
    ASSERT_GE(RoadAddBump(road, id, ROAD_OBJ_BUMP_WAVE, &wave), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);

    const double pi = 3.14159265358979323846;
    struct Case {
        double x, y, z;
        const char *what;
    };
    const Case cases[] = {
        {10.0, 0, 0.0, "beam: not at u = 0"},
        {10.5, 0, 0.05, "beam: rising ramp"},
        {12.0, 0.9, 0.1, "beam: plateau"},
        {14.0, 0, 0.05, "beam: falling ramp"},
        {15.0, 0, 0.0, "beam: not at u = L"},
        {12.0, 1.0, 0.0, "beam: not at its side edge"},
        {25.0, 0, 0.2, "cone: top"},
        {27.0, 0, 0.1, "cone: half-way on the flank along"},
        {25.0, 1.5, 0.1, "cone: half-way on the flank across"},
        {28.0, 0, 0.0, "cone: base edge"},
        {41.0, 1.0, 0.1, "bilinear mesh: node"},
        {41.5, 1.5, 0.25, "bilinear mesh: cell middle"},
        {40.5, 1.0, 0.05, "bilinear mesh: falls to 0 before the first line"},
        {43.5, 3.5, 0.025, "bilinear mesh: falls to 0 beyond the last line"},
        {44.0, 1.0, 0.0, "mesh: nothing at its end"},
        {47.2, 1.7, 0.1, "cell mesh: node value over the cell"},
        {47.9, 1.1, 0.1, "cell mesh: node value over the cell"},
        {53.0, 2.0, 0.2, "bicubic mesh: node"},
        {60.5, 0.5, 0.0125, "profile: half-way up the lead-in"},
        {62.5, 0.5, 0.05, "profile: first segment"},
        {62.5, 1.5, 0.1, "profile: second segment"},
        {62.5, 2.0, 0.0, "profile: not at its outer edge"},
        {68.0, -2.5, 0.05, "spline profile of one segment: a quarter across"},
        {68.0, -1.2, 0.18, "spline profile of one segment: near its outer end"},
        {75.0, 0, 0.0, "wave: not at its start"},
        {76.0, 0, 0.05 * 2 * 0.5, "wave: crest in the lead-in"},
        {78.0, 0, 0.1, "wave: crest"},
        {79.0, 0, 0.0, "wave: trough"},
        {78.0, 1.5, 0.1 * 0.5, "wave: half-way across the left fade"},
        {78.0, -2.0, 0.1, "wave: right edge without fade"},
        {78.0, 2.0, 0.0, "wave: left edge with fade"},
    };
    Handle p(road, 1, 0x3f);
    for (const Case &c : cases) {
        Point r = at(p.h, c.x, c.y);
        ASSERT_EQ(r.rv, 0) << c.what;
        EXPECT_NEAR(r.z, c.z, 1e-7) << c.what << " at " << c.x << " " << c.y; // mesh heights are floats
    }
    EXPECT_NEAR(at(p.h, 57.3, 0.5).z, 0.1, 1e-7); // node (0, 0) of the half-metre mesh
    EXPECT_NEAR(at(p.h, 34, 0).z, 0.2, 1e-9);
    // A beam turned by 30 degrees rises along its own direction.
    const double c30 = std::cos(pi / 6), s30 = std::sin(pi / 6);
    EXPECT_NEAR(at(p.h, 90 + 0.5 * c30, 0.5 * s30).z, 0.1, 1e-9);
    EXPECT_NEAR(at(p.h, 90 + 0.5 * c30 - 0.6 * s30, 0.5 * s30 + 0.6 * c30).z, 0.0, 1e-9);

    // Gradients everywhere inside: the normals describe the surface the heights make.
    struct G {
        double x, y;
        const char *what;
    };
    for (const G &g : {G{10.5, 0.2, "beam up"}, G{14.0, -0.3, "beam down"}, G{26.2, 0.7, "cone flank"},
                       G{24.1, -0.9, "cone flank"}, G{41.3, 1.8, "bilinear"}, G{53.3, 1.6, "bicubic"},
                       G{52.4, 2.6, "bicubic near the edge"}, G{60.7, 0.4, "profile lead-in"}, G{64.0, 1.3, "profile"},
                       G{76.3, 0.3, "wave lead-in"}, G{80.3, 1.6, "wave left fade"}, G{81.7, -0.8, "wave"},
                       G{90.4, 0.1, "turned beam"}, G{57.5, 0.9, "half-metre mesh"}, G{35.1, 0.6, "cone in the plane"}})
        expectGradient(p.h, g.x, g.y, 2e-6, g.what);

    // Bump mask 0 leaves the plain road; a kind bit selects only that kind.
    Handle bare(road, 0, 0);
    EXPECT_NEAR(at(bare.h, 12, 0).z, 0.0, 1e-12);
    Handle beams(road, ROAD_BUMPS_BEAM, 0);
    EXPECT_NEAR(at(beams.h, 12, 0).z, 0.1, 1e-12);
    EXPECT_NEAR(at(beams.h, 25, 0).z, 0.0, 1e-12);
    Handle meshes(road, ROAD_BUMPS_MESHFILE, 0); // only meshes from files
    EXPECT_NEAR(at(meshes.h, 41, 1).z, 0.0, 1e-12);
}

TEST(RoadHeightEval, FrictionStripesFirstThenALaterBumpDecides)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    int id = flatLink(road);
    tRoadBumpBeam grippy = beamAt(12, 0, 0.1, 1, 2, 1, 2, 0.8);
    tRoadBumpBeam plain = beamAt(30, 0, 0.1, 1, 2, 1, 2, 0.0);
    tRoadBumpBeam second = beamAt(15, 0, 0.05, 1, 1, 1, 2, 0.6); // overlaps grippy at s 15 to 16
    tRoadBumpFriction wet = stripeAt(10, 20, -1, 2, 0.3);        // added after the beams
    tRoadBumpFriction ice = stripeAt(28, 34, -1, 2, 0.0);
    for (auto [type, params] : std::vector<std::pair<int, const void *>>{{ROAD_OBJ_BUMP_BEAM, &grippy},
                                                                         {ROAD_OBJ_BUMP_BEAM, &plain},
                                                                         {ROAD_OBJ_BUMP_BEAM, &second},
                                                                         {ROAD_OBJ_BUMP_FRICTION, &wet},
                                                                         {ROAD_OBJ_BUMP_FRICTION, &ice}})
        ASSERT_GE(RoadAddBump(road, id, type, params), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);

    struct Case {
        double x, y, friction, z;
    };
    const Case withBit[] = {
        {11, 0, 0.3, 0.0},     // the stripe alone
        {13.5, 0, 0.8, 0.1},   // the stripe, then the beam over it
        {15.5, 0, 0.6, 0.075}, // two beams: heights add, the later one decides
        {31, 0, 0.0, 0.1},     // a stripe of 0 is taken; a beam of 0 keeps it
        {11, 1.5, 1.0, 0.0},   // beside the stripe
    };
    Handle p(road, 1, ROAD_EVAL_FRICTION);
    for (const Case &c : withBit) {
        Point r = at(p.h, c.x, c.y);
        EXPECT_NEAR(r.friction, c.friction, 1e-12) << c.x << " " << c.y;
        EXPECT_NEAR(r.z, c.z, 1e-12) << c.x << " " << c.y;
    }
    // Without the output bit stripes are not looked at; beams still set their friction.
    Handle q(road, 1, 0);
    EXPECT_NEAR(at(q.h, 11, 0).friction, 1.0, 1e-12);
    EXPECT_NEAR(at(q.h, 13.5, 0).friction, 0.8, 1e-12);
    EXPECT_NEAR(at(q.h, 31, 0).friction, 1.0, 1e-12);
}

TEST(RoadHeightEval, BumpsOfALinkReachIntoItsJunction)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    StarNet star = buildStar(road, {180.0, 0.0, 90.0, 270.0});
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    const tLink *east = linkRec(road, star.links[1]);
    ASSERT_GT(east->node0.jEntryDist, 6.0);
    tRoadBumpBeam beam = beamAt(3, 0, 0.1, 1, 2, 1, 2); // link s 3 to 7, inside the junction
    ASSERT_GE(RoadAddBump(road, star.links[1], ROAD_OBJ_BUMP_BEAM, &beam), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    Handle p(road, 1, 0x3f);
    tRoadGeoEvalExtResult r;
    const double onLink[3] = {20, 0, 0}, inJ[3] = {5, 0.5, 0}, off[3] = {1, -5, 0};
    ASSERT_EQ(RoadGeoEvalExt(p.h, nullptr, onLink, &r), 0);
    ASSERT_EQ(RoadGeoEvalExt(p.h, nullptr, inJ, &r), 0);
    EXPECT_EQ(r.inJunction, 1);
    EXPECT_NEAR(r.xyz[2], 0.1, 1e-9);
    ASSERT_EQ(RoadGeoEvalExt(p.h, nullptr, off, &r), 0);
    EXPECT_EQ(r.inJunction, 1);
    EXPECT_NEAR(r.xyz[2], 0.0, 1e-9);
}

TEST(RoadHeightEval, EvaluationAtAPointOfOneBump)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    int id = flatLink(road);
    addProfile(road, id, ROAD_OBJ_ZP_ELEV, {{0, 2}, {100, 2}});
    tRoadBumpBeam beam = beamAt(10, 1, 0.1, 1, 2, 1, 2);
    int beamId = RoadAddBump(road, id, ROAD_OBJ_BUMP_BEAM, &beam);
    ASSERT_GE(beamId, 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    Handle p(road, 0, ROAD_EVAL_NORMAL);
    tRoadBumpEvalIn in{0.5, 0.5, beamId, 0};
    tRoadBumpEvalResult r{};
    ASSERT_EQ(RoadBumpEval(p.h, &in, &r), 0);
    EXPECT_NEAR(r.xyz[0], 12.0, 1e-9);
    EXPECT_NEAR(r.xyz[1], 1.0, 1e-9);
    EXPECT_NEAR(r.xyz[2], 2.1, 1e-9);
    EXPECT_NEAR(r.normal[2], 1.0, 1e-9);
    EXPECT_EQ(p.h->bumpMask, ROAD_BUMPS_ALL | ROAD_BUMPS_BEAM); // the mask stays changed
    in.alone = 1;
    in.a = 0.1;
    in.b = 0.0; // the right edge
    ASSERT_EQ(RoadBumpEval(p.h, &in, &r), 0);
    EXPECT_NEAR(r.xyz[1], 0.0, 1e-9);
    EXPECT_NEAR(r.xyz[2], 2.0, 1e-9); // not on the beam at its side edge
    in.b = 0.25;
    ASSERT_EQ(RoadBumpEval(p.h, &in, &r), 0);
    EXPECT_NEAR(r.xyz[2], 2.04, 1e-9); // profiles off: the height of the link's start
    in.bumpId = 99999;
    EXPECT_EQ(RoadBumpEval(p.h, &in, &r), -7);
    in.bumpId = id;
    EXPECT_EQ(RoadBumpEval(p.h, &in, &r), -1);
    EXPECT_EQ(RoadBumpEval(nullptr, &in, &r), ROAD_EVAL_ERR_NOHANDLE);
}

TEST(RoadHeightEval, FileMeshLeadsMapOntoTheGridEdges)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    int id = flatLink(road);
    const char *path = VQ_TEST_DATA_DIR "/road/arc_points.txt";
    int idx = roadAddExtFile(road, path, 0);
    ASSERT_GE(idx, 0);
    // 4 x 2 nodes: lines along at 1, 1.5, 2, 2.5 (end 3.5), across at 1, 1.5 (end 2.5).
    auto *g = static_cast<tRoadMeshGrid *>(roadMemCalloc(1, sizeof(tRoadMeshGrid)));
    g->nu = 4;
    g->nv = 2;
    const double uStep[5] = {1, 0.5, 0.5, 0.5, 1}, vStep[3] = {1, 0.5, 1};
    g->uPos = static_cast<double *>(roadMemCalloc(5, sizeof(double)));
    g->uStep = static_cast<double *>(roadMemCalloc(5, sizeof(double)));
    g->vPos = static_cast<double *>(roadMemCalloc(3, sizeof(double)));
    g->vStep = static_cast<double *>(roadMemCalloc(3, sizeof(double)));
    for (int i = 0; i < 5; ++i)
        g->uPos[i] = (i ? g->uPos[i - 1] : 0.0) + (g->uStep[i] = uStep[i]);
    for (int j = 0; j < 3; ++j)
        g->vPos[j] = (j ? g->vPos[j - 1] : 0.0) + (g->vStep[j] = vStep[j]);
    g->heights = static_cast<float **>(roadMemCalloc(4, sizeof(float *)));
    for (int i = 0; i < 4; ++i) {
        g->heights[i] = static_cast<float *>(roadMemCalloc(2, sizeof(float)));
        for (int j = 0; j < 2; ++j)
            g->heights[i][j] = static_cast<float>(0.1 * (i + 1) + 0.05 * j);
    }
    g->uExtent = g->uPos[4];
    g->vExtent = g->vPos[2];
    road->extFiles[idx]->mesh = g;

    tRoadBumpMesh m{};
    m.s = 20.0; // the first core grid point; the lead-in of 0.5 m lies before it
    m.tRef = 100;
    m.fileName = const_cast<char *>(path);
    m.fileUse[0] = 1;
    m.leadInU = 0.5;
    m.leadOutU = 2.0;
    m.interpolation = 1;
    ASSERT_GE(RoadAddBump(road, id, ROAD_OBJ_BUMP_MESH, &m), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    Handle p(road, 1, ROAD_EVAL_NORMAL);
    struct Case {
        double x, y, z;
        const char *what;
    };
    const Case cases[] = {
        {20.0, 0.0, 0.1, "first core node"},
        {19.75, 0.0, 0.05, "half-way through the lead-in"},
        {20.5, 0.25, 0.2 + 0.025, "between the lines"},
        {21.5, 0.0, 0.4, "last core line"},
        {22.5, 0.0, 0.2, "half-way through the lead-out of 2 m"},
        {24.0, 0.0, 0.0, "beyond the lead-out"},
        // across no lead is given: the grid's own strip of 1 m beside the outer line
        {20.0, -0.1, 0.09, "0.1 m beside the first line across"},
        {20.0, 1.0, 0.075, "half-way through the strip beside the last line across"},
        {20.0, -1.05, 0.0, "beyond the strip across"},
    };
    for (const Case &c : cases) {
        Point r = at(p.h, c.x, c.y);
        ASSERT_EQ(r.rv, 0) << c.what;
        EXPECT_NEAR(r.z, c.z, 1e-7) << c.what;
    }
    expectGradient(p.h, 19.7, 0.3, 2e-6, "lead-in");
    expectGradient(p.h, 22.9, 0.6, 2e-6, "lead-out");
    expectGradient(p.h, 20.7, 0.2, 2e-6, "core");
}

TEST(RoadLimEval, NearestLineTracksOnEitherSide)
{
    SensorNet net;
    tRoadRoadMarking centre = markingRecord(0, 100, 0.0), edge = markingRecord(0, 100, 3.4);
    tRoadRoadMarking shortOne = markingRecord(0, 40, 1.0); // ends before the point
    tRoadTrafficBarrier rail = barrierRecord(20, 80, -4.0);
    int centreId = net.add(ROAD_OBJ_ROADMARKING, &centre), edgeId = net.add(ROAD_OBJ_ROADMARKING, &edge);
    net.add(ROAD_OBJ_ROADMARKING, &shortOne);
    int railId = net.add(ROAD_OBJ_TRFBARRIER, &rail);
    ASSERT_GE(railId, 0);
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);
    Handle p(net.road, 0, 0);
    tRoadLimEvalResult r;
    struct Case {
        double y, dirY;
        double dist0, dist1;
        int id0, id1;
    };
    const Case cases[] = {
        {1.5, 1, 1.9, 1.5, edgeId, centreId}, // looking left of the line: the left limit first
        {1.5, -1, 1.5, 1.9, centreId, edgeId},
        {-1.0, 0, 1.0, 3.0, centreId, railId},
    };
    for (const Case &c : cases) {
        tRoadLimEvalIn in{{50, c.y, 0}, {1, c.dirY}};
        ASSERT_EQ(RoadLimEval(p.h, &in, &r), 0) << c.y;
        EXPECT_NEAR(r.s, 50, 1e-9);
        EXPECT_NEAR(r.t, c.y, 1e-9);
        EXPECT_NEAR(r.dist[0], c.dist0, 1e-9) << c.y << " " << c.dirY;
        EXPECT_NEAR(r.dist[1], c.dist1, 1e-9) << c.y << " " << c.dirY;
        EXPECT_EQ(r.objId[0], c.id0);
        EXPECT_EQ(r.objId[1], c.id1);
        EXPECT_NEAR(r.tangent[0], 1, 1e-9);
        EXPECT_NEAR(r.lateral[1], 1, 1e-9);
    }
    // Beyond the barrier's end nothing limits the right side.
    tRoadLimEvalIn in{{90, -1, 0}, {1, 0}};
    ASSERT_EQ(RoadLimEval(p.h, &in, &r), 0);
    EXPECT_EQ(r.dist[1], 0.0);
    EXPECT_EQ(r.objId[1], -1);
    tRoadLimEvalIn off{{500, 500, 0}, {1, 0}};
    EXPECT_EQ(RoadLimEval(p.h, &off, &r), -1);
    EXPECT_EQ(RoadLimEval(nullptr, &off, &r), ROAD_EVAL_ERR_NOHANDLE);
}
