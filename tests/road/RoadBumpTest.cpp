// Road bumps: conversion of every kind into its stored record and back, parents and errors, a set
// that fails part-way, file meshes, reversal with the link, placement of the (s, t) extent in both
// layout modes and the bump comb.
#include "RoadTestNet.h"

#include <cmath>
#include <string>

namespace {

// The lookup checks neither for null nor for the object type, so the id must belong to a bump that
// still exists; a deleted id gives null here. The pointer leads to the live record, so a test that
// holds it sees what a later set, builder run or reversal changes.
tRoadBump *bumpRec(tRoad *road, int id)
{
    return static_cast<tRoadBump *>(roadGetObject(road, id, nullptr));
}

tRoadBumpBeam beam(double s, double t, double angle, double up, double plateau, double down, double width)
{
    tRoadBumpBeam b{};
    b.s = s;
    b.t = t;
    b.tRef = 100;
    b.angle = angle;
    b.height = 0.1;
    b.width = width;
    b.rampUp = up;
    b.plateau = plateau;
    b.rampDown = down;
    return b;
}

// Both ends count from the start of the line (s1Ref 0). A test that wants the end counted from the
// other side sets s1Ref afterwards.
tRoadBumpFriction stripe(double s0, double s1, double angle, double width)
{
    tRoadBumpFriction f{};
    f.s0 = s0;
    f.s1 = s1;
    f.s1Ref = 0;
    f.tRef = 100;
    f.angle = angle;
    f.friction = 0.3;
    f.width = width;
    return f;
}

// The parameters keep bare pointers into the two vectors, so both must outlive the call that uses
// them and must not be resized in between. The count comes from z alone, so dt needs at least as
// many entries. A later write to an element is seen without building the parameters again.
tRoadBumpLatProfile profile(double s0, double s1, int tRef, std::vector<double> &z, std::vector<double> &dt)
{
    tRoadBumpLatProfile p{};
    p.s0 = s0;
    p.s1 = s1;
    p.tRef = tRef;
    p.n = static_cast<int>(z.size());
    p.z = z.data();
    p.dt = dt.data();
    return p;
}

// Brace lists in the tests fill this by position: the range along the line first, then the range
// across it.
struct Extent {
    double sMin, sMax, tMin, tMax;
};

// Compares the placed extent, so the builder must have run since the bump was added. The active
// flag is checked too, because an invalid bump stays in the road as a record.
void expectExtent(const tRoadBump *b, const Extent &e, const std::string &what)
{
    EXPECT_EQ(b->h.active, 1) << what;
    EXPECT_NEAR(b->h.sMin, e.sMin, 1e-3) << what;
    EXPECT_NEAR(b->h.sMax, e.sMax, 1e-3) << what;
    EXPECT_NEAR(b->tMin, e.tMin, 1e-3) << what;
    EXPECT_NEAR(b->tMax, e.tMax, 1e-3) << what;
}

// Gives a loaded external file a height grid of 4 x 2 cells of 0.5 m with lead spacings of 1 m, as
// a surface file would bring.
tRoadMeshGrid *attachGrid(tRoad *road, int idx)
{
    // The grid and its arrays come from the road's own allocator and go to the external file's
    // record at the end of this function; no test frees them.
    auto *grid = static_cast<tRoadMeshGrid *>(roadMemCalloc(1, sizeof(tRoadMeshGrid)));
    grid->nu = 4;
    grid->nv = 2;
    grid->uPos = static_cast<double *>(roadMemCalloc(5, sizeof(double)));
    grid->vPos = static_cast<double *>(roadMemCalloc(3, sizeof(double)));
    grid->uStep = static_cast<double *>(roadMemCalloc(5, sizeof(double)));
    grid->vStep = static_cast<double *>(roadMemCalloc(3, sizeof(double)));
    grid->heights = static_cast<float **>(roadMemCalloc(4, sizeof(float *)));
    // There is one more spacing than there are cells: the first and last are the leads, the inner
    // ones the distances between lines. Summed up, the u lines lie at 1, 1.5, 2, 2.5 and 3.5 and
    // the v lines at 1, 1.5 and 2.5, so the core between the leads is 1.5 by 0.5 m.
    const double uStep[5] = {1, 0.5, 0.5, 0.5, 1}, vStep[3] = {1, 0.5, 1};
    for (int i = 0; i < 5; ++i) {
        grid->uStep[i] = uStep[i];
        grid->uPos[i] = (i ? grid->uPos[i - 1] : 0.0) + uStep[i];
    }
    for (int j = 0; j < 3; ++j) {
        grid->vStep[j] = vStep[j];
        grid->vPos[j] = (j ? grid->vPos[j - 1] : 0.0) + vStep[j];
    }
    // One row for each u cell, with one float for each of the two v cells. The values are not
    // filled in, since the tests that use this grid look at its identity and placement and not at
    // its heights.
    for (int i = 0; i < 4; ++i)
        grid->heights[i] = static_cast<float *>(roadMemCalloc(2, sizeof(float)));
    grid->uExtent = grid->uPos[4];
    grid->vExtent = grid->vPos[2];
    // This must happen before a mesh bump or a mesh segment names the file, because they take the
    // grid from this record. The index has to be a valid result of roadAddExtFile.
    road->extFiles[idx]->mesh = grid;
    return grid;
}

// The path is joined from adjacent literals, so the macro must expand to a string literal.
const char *const meshFile = VQ_TEST_DATA_DIR "/road/arc_points.txt";

} // namespace

// The records are read straight after the add, with no builder run: the conversion of parameters
// belongs to adding a bump, the placement on the road does not.
TEST(RoadBump, KindRecordsFromParameters)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLanedLink(road, 100.0);

    // Cone half-axes: the larger of a pair is the base; the top is at least 0.001 and 0.005 below
    // the base.
    struct ConeCase {
        // The first two values are what is passed in, the last two what must be stored. With 0.004
        // and 0.003 the gap is below 0.005, so the top becomes 0.004 - 0.005 = -0.001: the second
        // limit wins over the minimum of 0.001.
        double a, b, base, top;
    };
    for (const ConeCase &c :
         {ConeCase{0.5, 1.0, 1.0, 0.5}, ConeCase{1.0, 0.0, 1.0, 0.001}, ConeCase{0.004, 0.003, 0.004, -0.001}}) {
        tRoadBumpCone p{};
        p.tRef = 100;
        p.lenBase = c.a;
        p.lenTop = c.b;
        // The width pair gets the same two numbers in swapped order, so one case covers both
        // orders and R1/R2 and r1/r2 must come out equal.
        p.widBase = c.b;
        p.widTop = c.a;
        int id = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_CONE, &p);
        ASSERT_GE(id, 0);
        const tRoadBumpConeData &k = bumpRec(road, id)->k.cone;
        EXPECT_NEAR(k.R1, c.base, 1e-12);
        EXPECT_NEAR(k.r1, c.top, 1e-12);
        EXPECT_NEAR(k.R2, c.base, 1e-12);
        EXPECT_NEAR(k.r2, c.top, 1e-12);
        tRoadBumpCone out{};
        ASSERT_EQ(RoadGetBump(road, id, &out), 0);
        EXPECT_NEAR(out.lenBase, c.base, 1e-12);
        EXPECT_NEAR(out.lenTop, c.top, 1e-12);
    }

    // A beam's width keeps no sign; its ramps become cumulative ends and slopes.
    tRoadBumpBeam b = beam(10, 0, 30, 0.5, 1.0, 0.25, -2.0);
    b.texU = 4.0;
    b.material = const_cast<char *>("Textures/Cobble.jpg");
    int beamId = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_BEAM, &b);
    const tRoadBumpBeamData &k = bumpRec(road, beamId)->k.beam;
    // The passed width of -2 gives a half width of 1.
    EXPECT_NEAR(k.halfWidth, 1.0, 1e-12);
    // The end of the plateau is 0.5 + 1.0 = 1.5 and the end of the beam 1.5 + 0.25 = 1.75. The
    // slope of the second ramp is the height over its length, 0.1 / 0.25 = 0.4.
    EXPECT_NEAR(k.l2, 1.5, 1e-12);
    EXPECT_NEAR(k.length, 1.75, 1e-12);
    EXPECT_NEAR(k.k2, 0.4, 1e-12);
    EXPECT_NEAR(k.angle, 30.0 * M_PI / 180.0, 1e-12);
    tRoadBumpBeam bo{};
    ASSERT_EQ(RoadGetBump(road, beamId, &bo), 0);
    EXPECT_NEAR(bo.width, 2.0, 1e-12);
    // The record holds cumulative ends, so reading back has to subtract them again: 1.5 - 0.5 for
    // the plateau and 1.75 - 1.5 for the ramp.
    EXPECT_NEAR(bo.plateau, 1.0, 1e-12);
    EXPECT_NEAR(bo.rampDown, 0.25, 1e-12);
    EXPECT_NEAR(bo.angle, 30.0, 1e-12);
    EXPECT_NEAR(bo.texU, 4.0, 1e-6);
    EXPECT_EQ(bo.texV, 0.0);
    ASSERT_NE(bo.material, nullptr);
    EXPECT_STREQ(bo.material, "Textures/Cobble.jpg");
    EXPECT_NE(bo.material, k.material.material); // a copy outside the shared-text mode
    free(bo.material);

    // Wave fades: clipped to half the length and half the width when both do not fit.
    struct WaveCase {
        // A single expected value serves both fades of a pair, as both cases are symmetrical up to
        // the sign. In the first, 3 + 3 does not fit into 4 and becomes 2 and 2, while 0.4 + 0.4
        // fits into the width of 1. In the second, 1 + 1 fits, but 0.6 + 0.6 is cut to 0.5 each.
        // The negative inputs show that the sign of a fade is dropped.
        double length, rampIn, rampOut, width, right, left;
        double wantIn, wantRight;
    };
    for (const WaveCase &c : {WaveCase{4, 3, -3, 1, 0.4, 0.4, 2, 0.4}, WaveCase{4, 1, 1, 1, 0.6, -0.6, 1, 0.5}}) {
        tRoadBumpWave w{};
        // The start stays at 0 from the initialisation, so the end equals the length the fades are
        // clipped against.
        w.s1 = c.length;
        w.tRef = 100;
        w.rampIn = c.rampIn;
        w.rampOut = c.rampOut;
        w.width = c.width;
        w.rampRight = c.right;
        w.rampLeft = c.left;
        int id = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_WAVE, &w);
        tRoadBumpWave out{};
        ASSERT_EQ(RoadGetBump(road, id, &out), 0);
        EXPECT_NEAR(out.rampIn, c.wantIn, 1e-12);
        EXPECT_NEAR(out.rampOut, c.wantIn, 1e-12);
        EXPECT_NEAR(out.rampRight, c.wantRight, 1e-12);
        EXPECT_NEAR(out.rampLeft, c.wantRight, 1e-12);
    }
}

// Covers the inline grid with its jumps, the size limits, the use flag of file meshes and the
// lateral profiles, again on the records alone without a builder run.
TEST(RoadBump, MeshGridsAndProfiles)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLanedLink(road, 100.0);

    // Spacings not above 0.002 put a height jump on a pair of lines 0.002 apart.
    struct GridCase {
        // The spacings include both leads, so three of them describe two cells. A jump pair is
        // centred on its line: {1, 0.001, 1} puts lines at 0.999 and 1.001 around 1.0, and the
        // next spacing counts from that centre to 2.0. A jump in the first spacing starts at 0,
        // which gives 0.002 and the centre 0.001. Two jumps in a row are refused.
        std::vector<double> dU;
        int result;
        std::vector<double> pos;
    };
    const GridCase grids[] = {
        {{1, 0.001, 1}, 0, {0.999, 1.001, 2.0}},
        {{0.001, 1, 1}, 0, {0.002, 1.001, 2.001}},
        {{1, 1, 0.0}, 0, {1.0, 1.999, 2.001}},
        {{1, 0.001, 0.001}, -1, {}},
    };
    for (const GridCase &c : grids) {
        int nU = static_cast<int>(c.dU.size()) - 1;
        std::vector<double> dU = c.dU, dV = {0.5, 0.5};
        // The row vectors must be complete before their data pointers are collected, since the
        // mesh parameters refer to these buffers and not to copies.
        std::vector<std::vector<double>> rows(nU, std::vector<double>{0.25});
        std::vector<double *> z;
        for (auto &r : rows)
            z.push_back(r.data());
        tRoadBumpMesh m{};
        m.tRef = 100;
        m.nU = nU;
        m.nV = 1;
        m.dU = dU.data();
        m.dV = dV.data();
        m.z = z.data();
        m.uScale = 2.0;
        int id = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_MESH, &m);
        // A refused grid has no expected positions, so the loop must move on before c.pos.back()
        // is reached.
        if (c.result < 0) {
            EXPECT_EQ(id, -1);
            EXPECT_EQ(lastError(road), "mesh bump error: invalid parameters");
            continue;
        }
        ASSERT_GE(id, 0);
        const tRoadMeshGrid *g = bumpRec(road, id)->k.mesh.grid;
        for (int i = 0; i <= nU; ++i)
            EXPECT_NEAR(g->uPos[i], c.pos[i], 1e-12) << i;
        EXPECT_NEAR(g->uExtent, c.pos.back(), 1e-12);
        // Heights are stored as float but handed out as double. The value 0.25 is exact in both,
        // which is why the returned height can be compared for equality below.
        EXPECT_FLOAT_EQ(g->heights[0][0], 0.25f);
        tRoadBumpMesh out{};
        ASSERT_EQ(RoadGetBump(road, id, &out), 0);
        ASSERT_EQ(out.nU, nU);
        EXPECT_EQ(out.dU[1], c.dU[1]); // the spacings as given, not the positions
        EXPECT_EQ(out.z[0][0], 0.25);
        // The lead comes back as a scaled length: 1 * 2.0 = 2 for the first grid, 0.001 * 2.0 =
        // 0.002 for the second.
        EXPECT_NEAR(out.leadInU, c.dU[0] * 2.0, 1e-12);
        EXPECT_EQ(out.uScale, 2.0);
        // The caller owns what it reads back, and each row is a separate allocation beside the row
        // table and the two spacing arrays.
        for (int i = 0; i < nU; ++i)
            free(out.z[i]);
        free(out.z);
        free(out.dU);
        free(out.dV);
    }

    // Sizes from road data are bounded before anything is allocated.
    std::vector<double> d = {1, 1};
    // There is storage for one row and two spacings only, so the sizes below must be refused
    // before the arrays are read. The cell count of 2^40 also does not fit a 32-bit integer, where
    // it would wrap to 0 and pass a plain limit.
    double row = 0.0, *rows[1] = {&row};
    tRoadBumpMesh huge{};
    huge.tRef = 100;
    huge.nU = 1 << 20;
    huge.nV = 1 << 20;
    huge.dU = huge.dV = d.data();
    huge.z = rows;
    EXPECT_EQ(RoadAddBump(road, linkId, ROAD_OBJ_BUMP_MESH, &huge), -1);
    tRoadBumpMesh negative = huge;
    negative.nU = -3;
    EXPECT_EQ(RoadAddBump(road, linkId, ROAD_OBJ_BUMP_MESH, &negative), -1);

    // A file mesh needs one use flag, and a file with a height grid.
    tRoadBumpMesh noUse{};
    noUse.fileName = const_cast<char *>(VQ_TEST_DATA_DIR "/road/arc_points.txt");
    // The grid with two jumps already left the same message, so without clearing the list the
    // check below could match the old entry.
    RoadClearErrorList(road);
    EXPECT_EQ(RoadAddBump(road, linkId, ROAD_OBJ_BUMP_MESH, &noUse), -1);
    EXPECT_EQ(lastError(road), "mesh bump error: invalid parameters");

    // Lateral profiles: widths of 0 pass, negative ones are refused with their index and value.
    std::vector<double> z = {0.1, 0.2}, dt = {0.0, 1.0};
    tRoadBumpLatProfile p = profile(0, 10, -1, z, dt);
    int latId = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_LATPROFILE, &p);
    ASSERT_GE(latId, 0);
    const tRoadBump *lat = bumpRec(road, latId);
    // Reference -1 alone selects the road-side shape. It also makes the profile exclusive and
    // gives side 1, although the parameters leave the side at 0.
    EXPECT_EQ(lat->shape, ROAD_BUMP_SHAPE_LATPROFILE_RSR);
    EXPECT_EQ(lat->exclusive, 1);
    // Two strips have three border points, and T holds their cumulative offsets: 0, 0 and 1. The
    // strip of width 0 gives two points at the same place, a vertical step.
    EXPECT_EQ(lat->k.latProfile.nPoints, 3);
    EXPECT_NEAR(lat->k.latProfile.T[2], 1.0, 1e-12);
    tRoadBumpLatProfile out{};
    ASSERT_EQ(RoadGetBump(road, latId, &out), 0);
    EXPECT_EQ(out.side, 1);
    ASSERT_EQ(out.n, 2);
    EXPECT_EQ(out.dt[1], 1.0);
    EXPECT_EQ(out.z[1], 0.2);
    free(out.z);
    free(out.dt);
    // The parameters still point at this vector's data, so the changed width reaches the next call
    // without a new profile.
    dt[1] = -0.5;
    EXPECT_EQ(RoadAddBump(road, linkId, ROAD_OBJ_BUMP_LATPROFILE, &p), -1);
    EXPECT_TRUE(anyMessage(road, 0, "add/set lateral profile ignored: all 'dt' values must be positve (dt[1]=-0.5)"));

    // Linear pieces and a cubic fade-in from 0 to 1 with flat ends; no fade of type 2.
    dt[1] = 2.0;
    // Reference 100 turns the same data into the plain shape, in contrast to the road-side one
    // above.
    p.tRef = 100;
    p.mode = 1;
    p.rampIn = 2.0;
    p.rampOut = 3.0;
    p.rampOutType = 2;
    int linId = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_LATPROFILE, &p);
    const tRoadBumpLatProfileData &lk = bumpRec(road, linId)->k.latProfile;
    EXPECT_EQ(bumpRec(road, linId)->shape, ROAD_BUMP_SHAPE_LATPROFILE);
    // The second strip rises from 0.1 to 0.2 over a width of 2, so its constant term is 0.1 and
    // its slope 0.05.
    EXPECT_NEAR(lk.coef[1][0], 0.1, 1e-12);
    EXPECT_NEAR(lk.coef[1][1], 0.05, 1e-12);
    auto poly = [](const double c[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; };
    // The fade runs over the ramp length of 2, so its middle is at 1. The start value, the middle,
    // the end value and a zero slope at the start together pin down the smooth curve.
    EXPECT_NEAR(poly(lk.fadeIn, 0.0), 0.0, 1e-12);
    EXPECT_NEAR(poly(lk.fadeIn, 1.0), 0.5, 1e-12);
    EXPECT_NEAR(poly(lk.fadeIn, 2.0), 1.0, 1e-12);
    EXPECT_NEAR(lk.fadeIn[1], 0.0, 1e-12);
    // With type 2 the coefficients stay zero even though a ramp length of 3 is given.
    for (double c : lk.fadeOut)
        EXPECT_EQ(c, 0.0);
}

// A bump may be added to a link or to a lane. In either case it is kept in the list of the link's
// reference line; refId records the lane it follows, or -1.
TEST(RoadBump, ParentsAndErrors)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLanedLink(road, 100.0);
    tRoadBumpBeam b = beam(10, 0, 0, 1, 1, 1, 1);

    int onLink = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_BEAM, &b);
    EXPECT_EQ(RoadGetParentObjectId(road, onLink, nullptr), RoadGetLinkRefLineObjId(road, linkId));
    EXPECT_EQ(bumpRec(road, onLink)->h.refId, -1);
    int laneId = linkRec(road, linkId)->firstLS->right[0]->id;
    // The internal call takes the wanted id as its last argument, which lets the test check that
    // exactly this id is used.
    int onLane = roadAddBump(road, laneId, ROAD_OBJ_BUMP_BEAM, &b, 4711);
    EXPECT_EQ(onLane, 4711);
    EXPECT_EQ(bumpRec(road, onLane)->h.refId, laneId);

    EXPECT_EQ(RoadAddBump(road, linkId, 206, &b), -1);
    EXPECT_EQ(lastError(road), "Adding bump: unknown bump type 206");
    EXPECT_EQ(RoadAddBump(road, 99999, ROAD_OBJ_BUMP_BEAM, &b), -1);
    int dummy = 0;
    // A mount serves as an existing object of a kind that cannot carry bumps, so the refusal
    // concerns the type and not a missing parent. It is removed again before the other checks.
    int mount = roadAddObject(road, RoadGetLinkRefLineObjId(road, linkId), ROAD_OBJ_MOUNT, &dummy, -1);
    EXPECT_EQ(RoadAddBump(road, mount, ROAD_OBJ_BUMP_BEAM, &b), -1);
    EXPECT_EQ(lastError(road), "Adding bump: invalid parent type 600");
    roadDeleteObject(road, mount);

    // Get and set refuse other objects; delete ignores them.
    tRoadBumpBeam out{};
    EXPECT_EQ(RoadGetBump(road, linkId, &out), -1);
    EXPECT_EQ(RoadSetBump(road, linkId, &b), -1);
    RoadDeleteBump(road, linkId);
    EXPECT_EQ(RoadGetObjectType(road, linkId), ROAD_OBJ_LINK);

    // Deleting removes the bump from its line's list and from the object table.
    const tRoadItemList &list = lineOf(road, linkId)->items[ROAD_ITEMS_BUMP];
    // The list holds the bump on the link and the one on the lane; the three refused adds left
    // nothing behind. The reference follows the live list, so the counts below need no new lookup.
    EXPECT_EQ(list.count, 2);
    RoadDeleteBump(road, onLink);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(roadGetObject(road, onLink, nullptr), nullptr);
    // Deleting the lane takes the bumps that follow it.
    RoadDeleteLane(road, laneId);
    EXPECT_EQ(list.count, 0);
}

// A set has to succeed as a whole or change nothing. Pointers are compared along with values, so
// an array that was replaced by an equal copy would also be noticed.
TEST(RoadBump, SetThatFailsLeavesTheBump)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLanedLink(road, 100.0);

    std::vector<double> z = {0.1, 0.2}, dt = {1.0, 1.0};
    tRoadBumpLatProfile p = profile(0, 10, 100, z, dt);
    p.material = const_cast<char *>("Textures/Grass.jpg");
    int latId = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_LATPROFILE, &p);
    ASSERT_GE(latId, 0);
    const double *before = bumpRec(road, latId)->k.latProfile.T;

    std::vector<double> z2 = {0.5}, dt2 = {3.0};
    tRoadBumpLatProfile bad = profile(0, 20, 100, z2, dt2);
    // Each pass spoils one of the three selectors with 7 and leaves the other two valid, so each
    // of them must be checked before the record is touched. A failing set returns -17, whereas a
    // failing add returns -1.
    for (int field = 0; field < 3; ++field) {
        tRoadBumpLatProfile q = bad;
        (field == 0 ? q.mode : (field == 1 ? q.rampInType : q.rampOutType)) = 7;
        EXPECT_EQ(RoadSetBump(road, latId, &q), -17) << field;
    }
    const tRoadBump *lat = bumpRec(road, latId);
    EXPECT_EQ(lat->k.latProfile.T, before);
    EXPECT_EQ(lat->k.latProfile.nPoints, 3);
    EXPECT_EQ(lat->s1, 10.0);
    EXPECT_STREQ(lat->k.latProfile.material.material, "Textures/Grass.jpg");
    ASSERT_EQ(RoadSetBump(road, latId, &bad), 0);
    // One strip gives two border points. The record changes in place, so the pointer taken before
    // the set still shows the new data.
    EXPECT_EQ(lat->k.latProfile.nPoints, 2);
    EXPECT_EQ(lat->s1, 20.0);
    // The new parameters name no material, and the old one goes: a set replaces the whole
    // definition and does not merge with it.
    EXPECT_EQ(lat->k.latProfile.material.material, nullptr);

    // An inline mesh stays when a file that cannot be loaded or a broken grid is set.
    std::vector<double> dU = {1, 1}, dV = {1, 1};
    double row[1] = {0.5};
    double *rows[1] = {row};
    tRoadBumpMesh m{};
    m.tRef = 100;
    m.nU = m.nV = 1;
    m.dU = dU.data();
    m.dV = dV.data();
    m.z = rows;
    int meshId = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_MESH, &m);
    const tRoadMeshGrid *grid = bumpRec(road, meshId)->k.mesh.grid;
    tRoadBumpMesh file = m;
    file.fileName = const_cast<char *>("no/such/mesh.crg");
    // With the use flag given, the refusal can only come from the file that does not load, not
    // from the missing flag.
    file.fileUse[0] = 1;
    EXPECT_EQ(RoadSetBump(road, meshId, &file), -17);
    tRoadBumpMesh jumps = m;
    // Both spacings are at most 0.002, so the two jumps are neighbours, which makes the grid
    // invalid.
    std::vector<double> twoJumps = {0.001, 0.0};
    jumps.dU = twoJumps.data();
    EXPECT_EQ(RoadSetBump(road, meshId, &jumps), -17);
    EXPECT_EQ(bumpRec(road, meshId)->k.mesh.grid, grid);
    EXPECT_FLOAT_EQ(grid->heights[0][0], 0.5f);
}

// A mesh that names a file borrows the grid from the external file's record, so the bump shares it
// (ownGrid 0) and must not release it. Reading back gives the file name and no grid arrays.
TEST(RoadBump, FileMeshes)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLanedLink(road, 100.0);
    const char *path = VQ_TEST_DATA_DIR "/road/arc_points.txt";
    int idx = roadAddExtFile(road, path, 0);
    ASSERT_GE(idx, 0);
    // The grid is attached before the bump is added under the same path, so the add finds the file
    // loaded and with a mesh.
    tRoadMeshGrid *grid = attachGrid(road, idx);

    tRoadBumpMesh m{};
    m.s = 20.0;
    m.tRef = 100;
    m.fileName = const_cast<char *>(path);
    m.fileUse[0] = 1;
    m.leadInU = 0.5;
    m.leadOutU = 1e-10; // not above 1e-9: no lead
    int id = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_MESH, &m);
    ASSERT_GE(id, 0);
    const tRoadBumpMeshData &k = bumpRec(road, id)->k.mesh;
    EXPECT_EQ(k.grid, grid);
    EXPECT_EQ(k.ownGrid, 0);
    EXPECT_EQ(k.leadOutU, 0.0);
    tRoadBumpMesh out{};
    ASSERT_EQ(RoadGetBump(road, id, &out), 0);
    EXPECT_STREQ(out.fileName, path);
    EXPECT_EQ(out.nU, 0);
    EXPECT_EQ(out.dU, nullptr);
    EXPECT_EQ(out.fileUse[0], 1);
    EXPECT_EQ(out.leadInU, 0.5);
    free(out.fileName);

    // Placed: the core grid (1.5 m along, 0.5 m across) plus its lead-in, which lies before the
    // anchor, and across, without leads given, the grid's strips of 1 m beside its outer lines.
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    // Along the line the core runs from 20 to 21.5 and the lead-in of 0.5 goes back to 19.5.
    // Across, the core lies at 0 to 0.5 and the strips of 1 m widen it to -1 and 1.5.
    expectExtent(bumpRec(road, id), {19.5, 21.5, -1.0, 1.5}, "file mesh");

    // Data of a mesh made by a road segment is not handed out, nor mirrored.
    m.fileUse[0] = 3;
    ASSERT_EQ(RoadSetBump(road, id, &m), 0);
    EXPECT_EQ(RoadGetBump(road, id, &out), -1);
    EXPECT_TRUE(anyMessage(road, 0, "retrieving mesh data is not allowed"));
    RoadLinkReverse(road, linkId);
    // A mirrored bump would now count from the other end and have 1 here, as the beam in the
    // reversal test does.
    EXPECT_EQ(bumpRec(road, id)->s0Ref, 0);
}

// The bumps are all added first and placed by one builder run, since the extents are the builder's
// result. Later checks pick cases by index (0 is the beam, 2 the unturned stripe), so new cases
// belong after these.
TEST(RoadBump, PlacementInStMode)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLanedLink(road, 100.0);
    struct Case {
        const char *what;
        int id;
        Extent want;
    };
    std::vector<Case> cases;

    // The beam is 0.5 + 1 + 0.5 = 2 long and 1 wide. Turned by 90 degrees its length runs across
    // the road, to t 2, and its width along it, to 0.5 on either side of s 10. This one is added
    // through the general RoadAddObject to cover that path too.
    tRoadBumpBeam b = beam(10, 0, 90, 0.5, 1, 0.5, 1);
    cases.push_back({"beam at 90", RoadAddObject(road, linkId, 0, ROAD_OBJ_BUMP_BEAM, &b, -1), {9.5, 10.5, 0, 2}});
    tRoadBumpCone c{};
    c.s = 20;
    c.t = 1;
    c.tRef = 100;
    c.lenBase = 2;
    c.widBase = 1;
    // The base lengths are half-axes, so the cone reaches 2 either way along s and 1 either way
    // along t from its centre.
    cases.push_back({"cone", RoadAddBump(road, linkId, ROAD_OBJ_BUMP_CONE, &c), {18, 22, 0, 2}});
    // A stripe 2 long and 3 wide from (5, 0), turned into every quadrant.
    struct Turn {
        double angle;
        Extent want;
    };
    const double r = std::sqrt(0.5);
    // The extent is the box around the four turned corners. At 45 degrees the 2 m side leads to (5
    // + 2r, 2r) and the 3 m side to (5 - 3r, 3r), so s spans 5 - 3r to 5 + 2r and t spans 0 to 5r.
    const Turn turns[] = {
        {0, {5, 7, 0, 3}},    {45, {5 - 3 * r, 5 + 2 * r, 0, 5 * r}},   {135, {5 - 5 * r, 5, -3 * r, 2 * r}},
        {180, {3, 5, -3, 0}}, {225, {5 - 2 * r, 5 + 3 * r, -5 * r, 0}}, {315, {5, 5 + 5 * r, -2 * r, 3 * r}},
    };
    for (const Turn &t : turns) {
        tRoadBumpFriction f = stripe(5, 7, t.angle, 3);
        cases.push_back({"stripe", RoadAddBump(road, linkId, ROAD_OBJ_BUMP_FRICTION, &f), t.want});
    }
    // A range that runs past the line's end is clipped to it.
    tRoadBumpFriction longOne = stripe(90, 120, 0, 1);
    cases.push_back({"clipped stripe", RoadAddBump(road, linkId, ROAD_OBJ_BUMP_FRICTION, &longOne), {90, 100, 0, 1}});
    // Profiles take their width to the side they extend to; waves are centred on t.
    std::vector<double> z = {0.1, 0.1}, dt = {0.5, 1.0};
    tRoadBumpLatProfile lp = profile(30, 40, 100, z, dt);
    // With side 1 the strips of 0.5 and 1 m go down from t 2, which ends at 0.5.
    lp.t = 2.0;
    lp.side = 1;
    cases.push_back({"profile", RoadAddBump(road, linkId, ROAD_OBJ_BUMP_LATPROFILE, &lp), {30, 40, 0.5, 2}});
    tRoadBumpWave w{};
    w.s0 = 50;
    w.s1 = 60;
    w.tRef = 100;
    w.angle = 90;
    w.amplitude = 0.2;
    w.width = 4;
    w.waveLength = 2;
    w.rampIn = 1;
    int waveId = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_WAVE, &w);
    cases.push_back({"wave", waveId, {50, 60, -2, 2}});

    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    for (const Case &c : cases)
        expectExtent(bumpRec(road, c.id), c.want, c.what);
    tRoadObjInfo info{};
    ASSERT_EQ(RoadObjectGetInfo(road, cases[0].id, &info), 0);
    EXPECT_NEAR(info.s, 10.0, 1e-12);
    // The direction is the beam's own at 90 degrees, pointing across the road and not along it.
    EXPECT_NEAR(info.dir[0], 0.0, 1e-12);
    EXPECT_NEAR(info.dir[1], 1.0, 1e-12);
    const tRoadBumpWaveData &k = bumpRec(road, waveId)->k.wave;
    // The amplitude of 0.2 is stored as its half. A wavelength of 2 gives the wave number 2 * pi /
    // 2 = pi, which at 90 degrees lies wholly across the road. The fade-in factor is pi over the
    // ramp of 1, and a fade that is not given has the factor 0.
    EXPECT_NEAR(k.halfAmplitude, 0.1, 1e-12);
    EXPECT_NEAR(k.ks, 0.0, 1e-12);
    EXPECT_NEAR(k.kt, M_PI, 1e-12);
    EXPECT_NEAR(k.kIn, M_PI, 1e-12);
    EXPECT_EQ(k.kOut, 0.0);
    EXPECT_NEAR(bumpRec(road, cases[2].id)->k.friction.cosA, 1.0, 1e-12);

    // Invalid definitions stay in the road, invalid and reported.
    tRoadBumpBeam far = beam(150, 0, 0, 1, 1, 1, 1);
    // Here the anchor itself lies beyond the 100 m line, which makes the bump invalid; a range
    // that merely runs past the end is clipped, as with the stripe above. The add accepts the
    // bump, and the builder rejects it later.
    int farId = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_BEAM, &far);
    lp.s1 = lp.s0;
    int flatId = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_LATPROFILE, &lp);
    w.s1 = w.s0;
    int emptyWave = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_WAVE, &w);
    // Invalid bumps do not make the builder fail: it still returns 0 and reports them in the error
    // list.
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    EXPECT_EQ(bumpRec(road, farId)->h.active, 0);
    EXPECT_TRUE(anyMessage(road, 0, "beam " + std::to_string(farId) + " ignored: invalid definition"));
    EXPECT_EQ(bumpRec(road, flatId)->h.active, 0);
    EXPECT_TRUE(anyMessage(road, 0, "lateral profile " + std::to_string(flatId) + " ignored: invalid definition"));
    EXPECT_TRUE(anyMessage(road, 0, "wave " + std::to_string(emptyWave) + " ignored: invalid definition"));
}

// In xy mode a bump is a flat figure laid out from the anchor, and its extent comes from
// projecting its corners back onto the line, which on a curve differs from the plain lengths.
TEST(RoadBump, PlacementInXyMode)
{
    RoadHolder h;
    tRoad *road = h.get();
    // An arc turning left: in xy mode the heading follows the road at the anchor.
    int linkId = addLink(road, 0, 0, 0, 0);
    tRoadSegment arc = turnSeg(1, 100.0, 90.0);
    ASSERT_GE(RoadAddSegment(road, linkId, &arc, -1), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    const double sAnchor = 40.0;
    tRoadBumpBeam b = beam(sAnchor, 0, 0, 1, 2, 1, 2);
    b.xyMode = 1;
    int alongId = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_BEAM, &b);
    // Turned backwards at the start, the beam reaches 30 m off the road before its start: the far
    // corners take s 0 and widen t to the road's borders there.
    tRoadBumpBeam back = beam(1, 0, 180, 1, 29, 1, 2);
    back.xyMode = 1;
    int backId = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_BEAM, &back);
    ASSERT_EQ(RoadBuilderFinish(road), 0);

    const tRoadBump *along = bumpRec(road, alongId);
    EXPECT_EQ(along->h.active, 1);
    // 4 m along the tangent of an arc of radius 100: the outer corner projects 1 % further.
    EXPECT_NEAR(along->h.sMin, sAnchor, 1e-6);
    EXPECT_NEAR(along->h.sMax, sAnchor + 4.04, 0.005);
    // Four metres of tangent leave an arc of radius 100 by about 4 * 4 / 200 = 0.08 m, so t is
    // compared with a tolerance of 0.1.
    EXPECT_NEAR(along->tMin, -1.0, 0.1);
    EXPECT_NEAR(along->tMax, 1.0, 0.1);
    double heading = std::atan2(along->k.beam.sinA, along->k.beam.cosA);
    // The beam's angle is 0, so its stored direction is the road's heading at the anchor, 40 / 100
    // = 0.4 radians.
    EXPECT_NEAR(heading, sAnchor / 100.0, 1e-4);

    const tRoadBump *backwards = bumpRec(road, backId);
    double left = 0.0, right = 0.0;
    // The borders are asked for at s 0, where the corners that fall off the road are put.
    ASSERT_EQ(roadRefLineGetLatLimits(road, lineOf(road, linkId), &left, &right, 0.0), 0);
    EXPECT_EQ(backwards->h.active, 1);
    EXPECT_EQ(backwards->h.sMin, 0.0);
    EXPECT_NEAR(backwards->h.sMax, 1.0, 1e-6);
    // The extent takes whichever reaches further, the road's border or the beam's own half width
    // of 1, so the check holds for any road width.
    EXPECT_NEAR(backwards->tMin, std::fmin(right, -1.0), 1e-9);
    EXPECT_NEAR(backwards->tMax, std::fmax(left, 1.0), 1e-9);
}

// One bump of each kind, in several reference modes, goes through a reversal and back. The order
// of the ids matters: 0 and 1 are beams read back by index, and 5 is the profile read back after
// the second reversal.
TEST(RoadBump, ReversalKeepsTheGroundPosition)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLanedLink(road, 100.0);
    std::vector<int> ids;
    tRoadBumpBeam b = beam(10, 1.5, 30, 0.5, 1, 0.5, 1);
    ids.push_back(RoadAddBump(road, linkId, ROAD_OBJ_BUMP_BEAM, &b));
    b = beam(20, -1, 200, 0.5, 1, 0.5, 1);
    b.sRef = 1;
    // Counted from the line's end (sRef 1), 70 means s 30 on this line of 100 m; it replaces the
    // 20 passed to the helper.
    b.s = 70;
    ids.push_back(RoadAddBump(road, linkId, ROAD_OBJ_BUMP_BEAM, &b));
    tRoadBumpCone c{};
    c.s = 40;
    c.t = 1;
    c.tRef = 100;
    c.angle = 10;
    c.lenBase = 2;
    c.widBase = 1;
    ids.push_back(RoadAddBump(road, linkId, ROAD_OBJ_BUMP_CONE, &c));
    tRoadBumpFriction f = stripe(5, 7, 45, 3);
    ids.push_back(RoadAddBump(road, linkId, ROAD_OBJ_BUMP_FRICTION, &f));
    // The two ends count from different ends of the line.
    f = stripe(50, 30, 0, 2);
    // The start of 50 counts from the front and the end of 30 from the back, so the stripe covers
    // 50 to 70.
    f.s1Ref = 1;
    ids.push_back(RoadAddBump(road, linkId, ROAD_OBJ_BUMP_FRICTION, &f));
    std::vector<double> z = {0.1}, dt = {1.0};
    tRoadBumpLatProfile lp = profile(60, 10, 100, z, dt);
    lp.s1Ref = 1;
    lp.t = 2.0;
    lp.rampIn = 2.0;
    lp.rampInType = 1;
    ids.push_back(RoadAddBump(road, linkId, ROAD_OBJ_BUMP_LATPROFILE, &lp));
    // A road-side profile 0.5 m beyond the left border must end up 0.5 m beyond the right one,
    // not 0.5 m onto the road.
    tRoadBumpLatProfile side = profile(30, 40, 1, z, dt);
    side.t = 0.5;
    const int sideId = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_LATPROFILE, &side);
    ids.push_back(sideId);
    tRoadBumpWave w{};
    w.s0 = 80;
    w.s1 = 90;
    w.t = 0.5;
    w.tRef = 100;
    w.width = 2;
    w.rampIn = 1;
    w.rampRight = 0.5;
    ids.push_back(RoadAddBump(road, linkId, ROAD_OBJ_BUMP_WAVE, &w));
    b = beam(25, 1, 60, 0.5, 1, 0.5, 1);
    b.xyMode = 1;
    ids.push_back(RoadAddBump(road, linkId, ROAD_OBJ_BUMP_BEAM, &b));
    std::vector<double> dU = {0.5, 1, 0.5}, dV = {0.5, 1};
    std::vector<double> row0 = {0.1}, row1 = {0.2};
    double *rows[2] = {row0.data(), row1.data()};
    tRoadBumpMesh m{};
    m.s = 65;
    m.t = -1;
    m.tRef = 100;
    m.angle = 20;
    m.nU = 2;
    m.nV = 1;
    m.dU = dU.data();
    m.dV = dV.data();
    m.z = rows;
    ids.push_back(RoadAddBump(road, linkId, ROAD_OBJ_BUMP_MESH, &m));
    tRoadMarkerDrvSpeed speed{};
    // The end counts from the back, so the marker covers 10 to 80. It shows that markers are
    // mirrored together with the bumps.
    speed.s0 = 10;
    speed.s1 = 20;
    speed.s1Ref = 1;
    speed.tRef = 100;
    speed.direction = 1;
    int speedId = RoadAddMarker(road, linkId, ROAD_OBJ_MARKER_DRVSPEED, &speed);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    // An inactive bump has no placed extent to compare, so the test stops here before such values
    // are recorded.
    for (int id : ids)
        ASSERT_EQ(bumpRec(road, id)->h.active, 1) << id;
    std::vector<Extent> before;
    for (int id : ids) {
        const tRoadBump *bp = bumpRec(road, id);
        before.push_back({bp->h.sMin, bp->h.sMax, bp->tMin, bp->tMax});
    }
    const auto *marker = static_cast<const tRoadMarker *>(roadGetObject(road, speedId, nullptr));
    double mMin = marker->h.sMin, mMax = marker->h.sMax;
    tRoadBumpBeam firstBefore{};
    ASSERT_EQ(RoadGetBump(road, ids[0], &firstBefore), 0);

    // The extents are compared right after this call with no builder run in between, so the
    // reversal itself has to leave them up to date.
    ASSERT_EQ(RoadLinkReverse(road, linkId), 0);
    tRoadBumpBeam turned{};
    ASSERT_EQ(RoadGetBump(road, ids[0], &turned), 0);
    // Half a turn is added: 30 becomes 210, and 200 becomes 380, which wraps to 20. The anchor now
    // counts from the other end and its t changes sign.
    EXPECT_NEAR(turned.angle, 210.0, 1e-9);
    EXPECT_EQ(turned.t, -1.5);
    EXPECT_EQ(turned.sRef, 1);
    ASSERT_EQ(RoadGetBump(road, ids[1], &turned), 0);
    EXPECT_NEAR(turned.angle, 20.0, 1e-9);
    // Mirrored on a line of length 100: s becomes 100 - s and t becomes -t.
    for (size_t i = 0; i < ids.size(); ++i) {
        // The old maximum becomes the new minimum: a bump from 60 to 90 must lie from 10 to 40
        // afterwards.
        const Extent &e = before[i];
        expectExtent(bumpRec(road, ids[i]), {100 - e.sMax, 100 - e.sMin, -e.tMax, -e.tMin},
                     "bump " + std::to_string(i));
    }
    EXPECT_EQ(bumpRec(road, sideId)->shape, ROAD_BUMP_SHAPE_LATPROFILE_RSR);
    // The reference moves from the left border to the right one, and the shape must stay the
    // road-side one.
    EXPECT_EQ(bumpRec(road, sideId)->tRef, -1);
    EXPECT_EQ(marker->h.active, 1);
    EXPECT_NEAR(marker->h.sMin, 100 - mMax, 1e-9);
    EXPECT_NEAR(marker->h.sMax, 100 - mMin, 1e-9);
    EXPECT_EQ(marker->direction, -1);

    // Twice gives the records as they were.
    ASSERT_EQ(RoadLinkReverse(road, linkId), 0);
    tRoadBumpBeam again{};
    ASSERT_EQ(RoadGetBump(road, ids[0], &again), 0);
    // Position and offset must return exactly, since a reversal changes the reference end and the
    // sign but not the numbers. The angle is compared with a tolerance.
    EXPECT_EQ(again.s, firstBefore.s);
    EXPECT_EQ(again.t, firstBefore.t);
    EXPECT_EQ(again.sRef, firstBefore.sRef);
    EXPECT_NEAR(again.angle, firstBefore.angle, 1e-9);
    tRoadBumpLatProfile lpAgain{};
    ASSERT_EQ(RoadGetBump(road, ids[5], &lpAgain), 0);
    EXPECT_EQ(lpAgain.s0, 60.0);
    EXPECT_EQ(lpAgain.s1Ref, 1);
    EXPECT_EQ(lpAgain.rampIn, 2.0);
    EXPECT_EQ(lpAgain.rampInType, 1);
    EXPECT_EQ(lpAgain.side, 0);
    free(lpAgain.z);
    free(lpAgain.dt);
    for (size_t i = 0; i < ids.size(); ++i)
        expectExtent(bumpRec(road, ids[i]), before[i], "twice " + std::to_string(i));
}

// The comb cuts the line at the starts and ends of its bumps and lists for each stretch the bumps
// on it. In the expected entries flag 1 stands on the tooth where a bump starts, 2 on the one
// where it ends and 3 where both fall together.
TEST(RoadBumpComb, TeethOfBumps)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLanedLink(road, 20.0);
    int lineId = RoadGetLinkRefLineObjId(road, linkId);
    tRoadBumpBeam a = beam(2, 0, 0, 1, 1, 1, 1); // [2, 5]
    tRoadBumpBeam b = beam(4, 0, 0, 1, 1, 2, 1); // [4, 8]
    int aId = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_BEAM, &a);
    int bId = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_BEAM, &b);
    tRoadBumpBeam atEnd = beam(20, 0, 0, 1, 1, 1, 1);
    int endId = RoadAddBump(road, linkId, ROAD_OBJ_BUMP_BEAM, &atEnd);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    // The bump at the very end is valid and active, so its absence from the comb is not due to its
    // being rejected.
    ASSERT_EQ(bumpRec(road, endId)->h.active, 1);

    const tLink *link = linkRec(road, linkId);
    struct Tooth {
        double s0, s1;
        std::vector<std::pair<int, unsigned>> entries;
    };
    // Everything is captured by reference, including the road pointer, so the second half of the
    // test can switch it to the other road and use the same check. The size is asserted first
    // because the loop indexes both lists.
    auto expectTeeth = [&](const tRoadCombTooth *comb, int n, const std::vector<Tooth> &want) {
        ASSERT_EQ(n, static_cast<int>(want.size()));
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(comb[k].s0, want[k].s0, 1e-9) << k;
            EXPECT_NEAR(comb[k].s1, want[k].s1, 1e-9) << k;
            ASSERT_EQ(comb[k].count, static_cast<int>(want[k].entries.size())) << k;
            for (int e = 0; e < comb[k].count; ++e) {
                // An entry points at the header inside the bump record itself, so addresses are
                // compared and not ids.
                EXPECT_EQ(comb[k].entries[e].object, &bumpRec(road, want[k].entries[e].first)->h) << k;
                EXPECT_EQ(comb[k].entries[e].flags, want[k].entries[e].second) << k;
            }
        }
    };
    // The bump starting at the line's end is not listed.
    expectTeeth(link->bumpComb, link->nBumpComb,
                {{0, 2, {}}, {2, 4, {{aId, 1}}}, {4, 5, {{aId, 2}, {bId, 1}}}, {5, 8, {{bId, 2}}}, {8, 20, {}}});
    // The mask has one bit for each shape present on the tooth.
    EXPECT_EQ(link->bumpComb[1].mask, 1 << ROAD_BUMP_SHAPE_BEAM);

    int n = -1;
    // An empty kind mask gives no comb and a count of 0. The next call shows that the id must be
    // that of the reference line, as the link's own id is refused.
    EXPECT_EQ(roadCreateBumpComb(road, lineId, 0, &n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(roadCreateBumpComb(road, linkId, 0xffff, &n), nullptr);

    // Road-side profiles of one side: a later one cuts the earlier one off.
    RoadHolder h2;
    tRoad *r2 = h2.get();
    int l2 = addLanedLink(r2, 20.0);
    std::vector<double> z = {0.1}, dt = {1.0};
    tRoadBumpLatProfile first = profile(0, 10, 1, z, dt), second = profile(5, 20, 1, z, dt);
    int firstId = RoadAddBump(r2, l2, ROAD_OBJ_BUMP_LATPROFILE, &first);
    int secondId = RoadAddBump(r2, l2, ROAD_OBJ_BUMP_LATPROFILE, &second);
    // Two starting together: the later one is not listed beside the first.
    tRoadBumpLatProfile twin = profile(5, 12, 1, z, dt);
    int twinId = RoadAddBump(r2, l2, ROAD_OBJ_BUMP_LATPROFILE, &twin);
    ASSERT_EQ(RoadBuilderFinish(r2), 0);
    // The lambda looks bumps up through this variable, so it has to name the second road before
    // the next comparison.
    road = r2;
    const tLink *link2 = linkRec(r2, l2);
    expectTeeth(link2->bumpComb, link2->nBumpComb, {{0, 5, {{firstId, 3}}}, {5, 20, {{secondId, 1}}}});
    // The cut changes the first profile's own extent from 10 to 5 and not just the comb. The twin
    // stays active although no tooth lists it.
    EXPECT_EQ(bumpRec(r2, firstId)->h.sMax, 5.0);
    EXPECT_EQ(bumpRec(r2, twinId)->h.active, 1);
}

// A segment taken from a file can bring its mesh along: the builder then creates the bump, keeps
// it over further runs and removes it when the segment drops the mesh flag.
TEST(RoadBump, MeshBumpsOfFileSegments)
{
    RoadHolder h;
    tRoad *road = h.get();
    // The file gets its grid before the segment refers to it, so that the builder finds a mesh to
    // place.
    attachGrid(road, roadAddExtFile(road, meshFile, 0));
    int linkId = addLink(road, 0, 0, 0, 0);
    tRoadSegment lead = straightSeg(10.0), file = fileSeg(meshFile);
    file.useMesh = 1;
    file.fileValue1 = 0.5;
    file.fileScale3 = 2.0;
    ASSERT_GE(RoadAddSegment(road, linkId, &lead, -1), 0);
    int segId = RoadAddSegment(road, linkId, &file, -1);
    ASSERT_GE(segId, 0) << lastError(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    const tRoadItemList &bumps = lineOf(road, linkId)->items[ROAD_ITEMS_BUMP];
    ASSERT_EQ(bumps.count, 1);
    // The list stores pointers to the common header, so the cast relies on that header being the
    // first member of the bump record.
    auto *mesh = reinterpret_cast<tRoadBump *>(bumps.items[0]);
    int meshId = mesh->h.objId;
    EXPECT_EQ(mesh->objType, ROAD_OBJ_BUMP_MESH);
    // The straight lead is 10 m long, so the mesh starts where the file segment begins. The value
    // 3 in the use flag marks it as made by a segment.
    EXPECT_EQ(mesh->s0, 10.0);
    EXPECT_EQ(mesh->k.mesh.fileUse[0], 3);
    EXPECT_EQ(mesh->k.mesh.zScale, 2.0);
    EXPECT_EQ(mesh->k.mesh.leadInU, 0.5);
    EXPECT_EQ(mesh->h.active, 1);
    // Another builder run keeps the bump as it is.
    RoadSetAllUpdateFlags(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    ASSERT_EQ(bumps.count, 1);
    // The id must be the same, which rules out that the bump was deleted and created anew. The
    // line must also have no update left pending.
    EXPECT_EQ(bumps.items[0]->objId, meshId);
    EXPECT_FALSE(roadObjectNeedsUpdate(lineObjOf(road, linkId)));
    // Without the mesh flag the bump goes.
    file.useMesh = 0;
    ASSERT_EQ(RoadSetSegment(road, segId, &file), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    EXPECT_EQ(bumps.count, 0);
    // The bump is gone from the object table as well as from the list; the id was saved earlier
    // because the record cannot be read any more.
    EXPECT_EQ(roadGetObject(road, meshId, nullptr), nullptr);
}

// The same mesh is placed twice, with the elevation flag off and on, so the height of the link
// differs through that flag alone.
TEST(RoadBump, FileMeshElevation)
{
    // The file's heights rise by about 5 cm per metre; a mesh that supplies the elevation merges
    // them into the link from the grid's origin on.
    for (int use : {0, 1}) {
        SCOPED_TRACE(use);
        RoadHolder h;
        tRoad *road = h.get();
        attachGrid(road, roadAddExtFile(road, meshFile, 0));
        int linkId = addLanedLink(road, 100.0);
        tRoadBumpMesh m{};
        m.s = 20.0;
        m.tRef = 100;
        m.fileName = const_cast<char *>(meshFile);
        m.fileUse[0] = 1;
        m.fileUse[1] = use;
        ASSERT_GE(RoadAddBump(road, linkId, ROAD_OBJ_BUMP_MESH, &m), 0);
        ASSERT_EQ(RoadBuilderFinish(road), 0);
        const tLink *link = linkRec(road, linkId);
        // Two heights on the same link are subtracted, so the check does not depend on the height
        // at which the file starts. Over 10 m the rise is 10 * 0.05 = 0.5 with the flag and none
        // without it.
        double z20 = 0.0, z30 = 0.0;
        ASSERT_EQ(roadLinkCalcZ(link, &z20, nullptr, nullptr, 20.0, 0.0), 0);
        ASSERT_EQ(roadLinkCalcZ(link, &z30, nullptr, nullptr, 30.0, 0.0), 0);
        if (use)
            EXPECT_NEAR(z30 - z20, 0.5, 0.05);
        else
            EXPECT_NEAR(z30 - z20, 0.0, 1e-9);
    }
}
