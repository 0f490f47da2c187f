// The old text road format: identification and header lines, segments with widths, margins,
// profiles and friction stripes, bump, mesh, curb and OpenCRG lines, markers and road markings,
// digitised roads from point lists and binary files, tabbed lines of an infofile text block,
// refused and hostile input, and the conversion of positions along clothoids.
#include "RoadTestFiles.h"
#include "RoadTestNet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The defaults of the "Default" line last for the program run: every test leaves them as found.
struct Read45 : ::testing::Test {
    RoadHolder h;
    tRoad *road = h.get();

    int read(std::vector<std::string> lines, const char *digFile = nullptr)
    {
        std::vector<char *> ptrs;
        for (std::string &l : lines)
            ptrs.push_back(l.data());
        ptrs.push_back(nullptr);
        return RoadReadTxt(road, ptrs.data(), digFile);
    }

    void TearDown() override
    {
        RoadHolder r;
        std::vector<std::string> lines = {"FileIdent KVT-ROAD 4.5", "Default 3.5 3.5 1 1 1 1 0 0 0 0 0 0"};
        std::vector<char *> ptrs = {lines[0].data(), lines[1].data(), nullptr};
        RoadReadTxt(r.get(), ptrs.data(), nullptr);
    }

    int link() const { return RoadLinkIdGetLinkObjId(road, 0); }
    double width(int side, double s) { return RoadGetLinkWidth(road, link(), side, s); }
    double margin(int side, double s) { return RoadGetLinkRoadsideWidth(road, link(), side, s); }
    double z(double s)
    {
        double xyz[3];
        roadLinkCalcXYZ(road, 0, xyz, nullptr, s, 0.0);
        return xyz[2];
    }
    // The stored items of a kind on the link's reference line.
    std::vector<tRoadItemHead *> items(int kind)
    {
        tRefLine *line = lineOf(road, link());
        if (!line->items)
            return {};
        tRoadItemList &l = line->items[kind];
        return std::vector<tRoadItemHead *>(l.items, l.items + l.count);
    }
};

const char *ident = "FileIdent KVT-ROAD 4.5";

} // namespace

TEST_F(Read45, StraightAloneGivesTheDefaults)
{
    ASSERT_EQ(read({"# a road", ident, "Origin 10 20 5 90", "Straight"}), 0) << lastError(road);
    ASSERT_EQ(RoadGetLinkCount(road), 1);
    EXPECT_EQ(road->fileVersion[0], 4);
    EXPECT_EQ(RoadDefIs45(road), 1);
    ASSERT_TRUE(RoadIsValid(road)) << lastError(road);
    EXPECT_NEAR(RoadGetLinkLength(road, link()), 100.0, 1e-9);
    tRefLine *line = lineOf(road, link());
    EXPECT_NEAR(line->start[1], 20.0, 1e-9);
    EXPECT_NEAR(line->end[1], 120.0, 1e-9);
    for (double s : {0.0, 50.0, 100.0}) {
        EXPECT_NEAR(width(0, s), 3.5, 1e-9) << s;
        EXPECT_NEAR(width(1, s), 3.5, 1e-9) << s;
        EXPECT_NEAR(margin(0, s), 1.0, 1e-9) << s;
        EXPECT_NEAR(margin(1, s), 1.0, 1e-9) << s;
        EXPECT_NEAR(z(s), 5.0, 1e-9) << s;
    }
}

TEST_F(Read45, IdentificationAndVersion)
{
    struct Case {
        std::vector<std::string> lines;
        int result;
    };
    const Case cases[] = {
        {{"FileIdent KVT-ROAD 4.50", "Straight"}, -35},
        {{"FileIdent KVTRoad 4.4", "Straight"}, -35},
        {{"Straight"}, -35},
        {{"  FileIdent KVTRoad 4.5"}, 0},
        {{ident, "Default 3.5 3.5 1 1 -1 1"}, -10},
        {{ident, "Default 3.5 3.5 1 1 1 1 -0.5 0 1 -2 0 1"}, -10},
        {{ident, "Default 3.5 $oops"}, -10},
        {{ident, "Default 3.5 nan"}, -10},
    };
    for (const Case &k : cases) {
        RoadHolder r;
        std::vector<std::string> lines = k.lines;
        std::vector<char *> ptrs;
        for (auto &l : lines)
            ptrs.push_back(l.data());
        ptrs.push_back(nullptr);
        EXPECT_EQ(RoadReadTxt(r.get(), ptrs.data(), nullptr), k.result) << lines[0];
    }
    EXPECT_EQ(RoadReadTxt(road, nullptr, nullptr), -1);
    EXPECT_EQ(RoadReadFile(road, "/no/such/road.txt", nullptr), -32);
    ASSERT_EQ(read({ident, "Default 3.5 3.5 1 1 -1 1 -0.5 0 1 -2 0 1"}), -10);
    EXPECT_TRUE(anyError(road, "invalid track friction  -1.00"));
    EXPECT_TRUE(anyError(road, "invalid stripe 1 friction  -0.50"));
    EXPECT_TRUE(anyError(road, "invalid stripe 2 friction  -2.00"));
    // A body without segments leaves no link.
    EXPECT_EQ(read({ident, "Origin 0 0 0 0", "Cylinder 1 2 3", "Whatever"}), 0);
    EXPECT_EQ(RoadGetLinkCount(road), 0);
}

TEST_F(Read45, WidthTransitionsAndMargins)
{
    ASSERT_EQ(read({ident, "Straight 100", "Straight - 4", "Straight 60 - - 2.5"}), 0) << lastError(road);
    ASSERT_TRUE(RoadIsValid(road)) << lastError(road);
    EXPECT_NEAR(RoadGetLinkLength(road, link()), 260.0, 1e-9);
    // The left width changes over 2 * min(0.5 * min(100, 100), 20) = 40 m around s = 100.
    EXPECT_NEAR(width(0, 79.0), 3.5, 1e-9);
    EXPECT_NEAR(width(0, 100.0), 3.75, 1e-6);
    EXPECT_NEAR(width(0, 121.0), 4.0, 1e-9);
    EXPECT_NEAR(width(0, 179.0), 4.0, 1e-9);
    // "-" takes the default width, not the current one: back to 3.5 m around s = 200.
    EXPECT_NEAR(width(0, 200.0), 3.75, 1e-6);
    EXPECT_NEAR(width(0, 259.0), 3.5, 1e-9);
    EXPECT_NEAR(width(1, 150.0), 3.5, 1e-9);
    // The left margin is 2.5 m from the start of the third segment to its end.
    EXPECT_NEAR(margin(0, 150.0), 1.0, 1e-9);
    EXPECT_NEAR(margin(0, 230.0), 2.5, 1e-9);
    EXPECT_NEAR(margin(1, 230.0), 1.0, 1e-9);
}

TEST_F(Read45, ProfilesFromGradientCrossSlopeAndCamber)
{
    ASSERT_EQ(read({ident, "Origin 0 0 10 0", "Straight 100 - - - - 2", "Straight 100 - - - - 2 4",
                    "Straight 100 - - - - - 500"}),
              0)
        << lastError(road);
    ASSERT_TRUE(RoadIsValid(road)) << lastError(road);
    EXPECT_NEAR(z(0.0), 10.0, 1e-9);
    EXPECT_NEAR(z(100.0), 12.0, 1e-9);
    EXPECT_NEAR(z(150.0), 13.0, 1e-9);
    // The gradient falls to 0 over 2 * min(25, 200 * 0.02) = 8 m around s = 200.
    EXPECT_NEAR(z(196.0), 13.92, 1e-9);
    EXPECT_NEAR(z(200.0), 13.98, 1e-9);
    EXPECT_NEAR(z(204.0), 14.0, 1e-9);
    EXPECT_NEAR(z(280.0), 14.0, 1e-9);
    tRoadZProfile zp{};
    int slopeId = RoadGetZProfileObjId(road, link(), ROAD_OBJ_ZP_SLOPE);
    ASSERT_GE(RoadGetZProfile(road, slopeId, &zp), 2);
    // The cross slope of 4 % holds from the second segment on; the default 500 % adds nothing and
    // the closing node takes the value before it.
    double last = zp.nodes[zp.nNodes - 1].value;
    EXPECT_NEAR(last, 0.04, 1e-12);
    EXPECT_NEAR(zp.nodes[zp.nNodes - 1].s, 300.0, 1e-9);
    EXPECT_NEAR(zp.nodes[0].value, 0.0, 1e-12);
    free(zp.nodes);
}

TEST_F(Read45, BumpsStripesAndRelativePositions)
{
    ASSERT_EQ(read({ident, "Straight 100 - - - - - - - - - 0.8 1 2 0 1 1", "Straight 50",
                    "+Beam 10 0 0 0.1 2 1 1 1 0.9 0 Asphalt", "Wave 20 0 0 0.05 3 10 2 0.7 1 0.5",
                    "Cone 30 1 0 0.2 1 - 2 - 0.6", "Beam 1 2 3", "Cylinder 5 5 5"}),
              0)
        << lastError(road);
    ASSERT_TRUE(RoadIsValid(road)) << lastError(road);
    std::vector<tRoadItemHead *> bumps = items(ROAD_ITEMS_BUMP);
    std::vector<int> types;
    for (tRoadItemHead *b : bumps)
        types.push_back(reinterpret_cast<tRoadBump *>(b)->objType);
    // One friction stripe (the second has friction 0), the beam at 100 + 10, the wave, the cone.
    ASSERT_EQ(bumps.size(), 4u);
    EXPECT_TRUE(anyMessage(road, 0, "Beam ignored: wrong parameters"));
    for (tRoadItemHead *b : bumps) {
        auto *bump = reinterpret_cast<tRoadBump *>(b);
        if (bump->objType == ROAD_OBJ_BUMP_BEAM) {
            EXPECT_NEAR(bump->s0, 110.0, 1e-9);
            EXPECT_STREQ(bump->k.beam.material.material, "Asphalt");
        } else if (bump->objType == ROAD_OBJ_BUMP_FRICTION) {
            EXPECT_NEAR(bump->k.friction.friction, 0.8, 1e-12);
            EXPECT_NEAR(bump->k.friction.length, 100.0, 1e-9);
            EXPECT_NEAR(bump->k.friction.width, 1.0, 1e-12);
        } else if (bump->objType == ROAD_OBJ_BUMP_CONE) {
            EXPECT_NEAR(bump->k.cone.R1, 2.0, 1e-12);
        }
    }
}

TEST_F(Read45, MarkersOfEveryKind)
{
    RoadSetPathMode(road, 1);
    ASSERT_EQ(read({ident, "Straight 200", "Marker VelSign 50 80", "Marker VelSign 10 20 30 kmh 2",
                    "Marker Stop 60 0 3", "Marker Pylon 70 1.5 2", "Marker SideWind 80 10 5 30",
                    "Marker TriggerPoint 90 0 7 8", "Marker Cmd 95 0 DVA write Car.v 1", "Marker DMjmp 96 0",
                    "Marker Traffic 100 5 1.5 \"two words\" word", "Marker Stop 120", "+Marker Pylon 5 -2 1"}),
              0)
        << lastError(road);
    std::vector<tRoadItemHead *> markers = items(ROAD_ITEMS_MARKER);
    ASSERT_EQ(markers.size(), 9u); // DMjmp without text and Stop without its value add nothing
    auto get = [&](int type, double s, auto *rec) {
        for (tRoadItemHead *m : markers) {
            auto *mk = reinterpret_cast<tRoadMarker *>(m);
            if (mk->objType == type && mk->s0 == s && RoadGetMarker(road, m->objId, rec) == 0)
                return true;
        }
        return false;
    };
    tRoadMarkerDrvSpeed speed{};
    ASSERT_TRUE(get(ROAD_OBJ_MARKER_DRVSPEED, 50.0, &speed));
    EXPECT_EQ(speed.s0, 50.0);
    EXPECT_EQ(speed.speed, 80.0);
    EXPECT_EQ(speed.s1Ref, 1); // no range: to the end
    EXPECT_STREQ(speed.unit, "ms");
    EXPECT_EQ(speed.tRef, 1); // the path mode "left" gives direction 1
    free(speed.unit);
    free(speed.options);
    tRoadMarkerDrvPoint pylon{};
    ASSERT_TRUE(get(ROAD_OBJ_MARKER_DRVPYLON, 70.0, &pylon));
    EXPECT_EQ(pylon.t, 1.5);
    EXPECT_EQ(pylon.value, 2.0);
    free(pylon.options);
    tRoadMarkerDrivManTrigger trig{};
    ASSERT_TRUE(get(ROAD_OBJ_MARKER_DMTRIGGER, 90.0, &trig));
    EXPECT_EQ(trig.param1, 8);
    EXPECT_EQ(trig.param2, 7);
    tRoadMarkerDrivMan cmd{};
    ASSERT_TRUE(get(ROAD_OBJ_MARKER_DMCMD, 95.0, &cmd));
    EXPECT_STREQ(cmd.text, "DVA write Car.v 1");
    free(cmd.text);
    // The unknown kind word registers a marker type from its parameters.
    const tRoadMarkerTypeInfo *type = RoadGetMarkerTypeInfoByName(road, "Traffic");
    ASSERT_TRUE(type);
    EXPECT_STREQ(type->format, "dss");
    tRoadMarkerUser user{};
    ASSERT_TRUE(get(ROAD_OBJ_MARKER_USER, 100.0, &user));
    EXPECT_EQ(user.s1, 105.0);
    ASSERT_TRUE(user.params);
    struct Block {
        double number;
        char *text[2];
    };
    auto *block = static_cast<Block *>(user.params);
    EXPECT_EQ(block->number, 1.5);
    EXPECT_STREQ(block->text[0], "two words");
    EXPECT_STREQ(block->text[1], "word");
    free(block->text[0]);
    free(block->text[1]);
    free(user.params);
    free(user.name);
    // "+" counts from the start of the last segment; len -2 reaches to its end (200 - 5), and
    // without b the values shift: a takes that length.
    tRoadMarkerDrvPoint shifted{};
    ASSERT_TRUE(get(ROAD_OBJ_MARKER_DRVPYLON, 5.0, &shifted));
    EXPECT_EQ(shifted.t, 195.0);
    EXPECT_EQ(shifted.value, 1.0);
    free(shifted.options);
}

TEST_F(Read45, RoadMarkingsBridgesAndMeshes)
{
    ASSERT_EQ(read({ident, "Straight 100",
                    "Marker RoadMarking 0 -1 1.5 b DottedLine 0 - - 0 0 0 white PolygonOffset=2 ColorIdx=3",
                    "Marker RoadMarking 10 20 0 ,,x, Line 0.2 - - 1 0 0 yellow",
                    "Marker RoadMarking 10 20 0 c Line 0.2 - - 0 0 0 yellow MatXY=bad", "Marker RoadMarking 30 5 0",
                    "Marker Bridge 40 20 6 1 2 10 20 - None",
                    "Mesh 50 -1 0 0 0.9 grey; uScale 2; 0.5 1 1 0.5; 0.5 0 0.1 0; 1 0 0.2 0; 1 0 0.1 0; 0.5",
                    "Mesh 60 0 0 0 1 grey; 0.5 1 0.5; 0.5 0 0.1; 1 0", "Mesh 70 0 0 x 1 grey"}),
              0)
        << lastError(road);
    std::vector<tRoadItemHead *> marks = items(ROAD_ITEMS_ROADMARKING);
    ASSERT_EQ(marks.size(), 2u); // "b" gives left and right; the list ",,x," and a bad MatXY none
    for (tRoadItemHead *m : marks) {
        tRoadRoadMarking rm{};
        ASSERT_EQ(RoadGetSensorObject(road, m->objId, &rm), 0);
        EXPECT_EQ(rm.width, 0.15);
        EXPECT_EQ(rm.patternLen1, 0.15); // dotted: dash and gap equal the width
        EXPECT_EQ(rm.patternLen2, 0.15);
        EXPECT_EQ(rm.s1Ref, 1);
        EXPECT_EQ(rm.flag, 1);
        EXPECT_EQ(rm.PolygonOffset, 6);
        EXPECT_EQ(rm.ColorIdx, 3);
        EXPECT_EQ(rm.t, rm.tRef == 1 ? -1.5 : 1.5);
        free(rm.material);
        free(rm.points);
    }
    EXPECT_TRUE(anyMessage(road, 0, "RoadMarking ignored: wrong parameters"));
    std::vector<tRoadItemHead *> bridges = items(ROAD_ITEMS_BRIDGE);
    ASSERT_EQ(bridges.size(), 1u);
    tRoadBridge br{};
    ASSERT_EQ(RoadGetSensorObject(road, bridges[0]->objId, &br), 0);
    EXPECT_EQ(br.thickness, 6.0);
    EXPECT_EQ(br.margin1, 1.0);
    EXPECT_EQ(br.bridgeType, 0);
    EXPECT_EQ(br.pillarType0, RoadBridgePillarStr2Type("Standard"));
    EXPECT_STREQ(br.material, "Textures/Concrete_1.jpg");
    free(br.material);
    std::vector<tRoadItemHead *> meshes = items(ROAD_ITEMS_BUMP);
    ASSERT_EQ(meshes.size(), 1u); // the second grid is not closed, the third line is refused
    EXPECT_TRUE(anyMessage(road, 0, "Mesh ignored: wrong parameters"));
    tRoadBumpMesh m{};
    ASSERT_EQ(RoadGetBump(road, meshes[0]->objId, &m), 0);
    EXPECT_EQ(m.nU, 3);
    EXPECT_EQ(m.nV, 3);
    EXPECT_EQ(m.uScale, 2.0);
    EXPECT_EQ(m.dV[3], 0.5);
    EXPECT_FLOAT_EQ(static_cast<float>(m.z[1][1]), 0.2f); // u column 1, v row 1
    EXPECT_FLOAT_EQ(static_cast<float>(m.z[1][0]), 0.1f);
    for (int i = 0; i < m.nU; ++i)
        free(m.z[i]);
    free(m.z);
    free(m.dU);
    free(m.dV);
    free(m.material);
    free(m.options);
}

TEST_F(Read45, CurbsAndRoadsideRaiseTheMargins)
{
    ASSERT_EQ(read({ident, "Straight 100", "Curbs 20 30 l 0.15 0.3 0.5 0 0 kerb; latTType 2",
                    "Roadside 40 -1 r 0 2; 1 0.1 2 0.3; 0.5 0.4", "Curbs 60 0 b 1 1 1 0 0", "Roadside 70 10 l 0 1; 5",
                    "Curbs 10 10 l"}),
              0)
        << lastError(road);
    std::vector<tRoadItemHead *> profiles = items(ROAD_ITEMS_BUMP);
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_TRUE(anyMessage(road, 0, "Curb ignored: wrong parameters"));
    // The curb's 0.8 m stays within the left margin of 1 m; the roadside's 3.5 m widen the right
    // margin from s 40 to the end.
    EXPECT_NEAR(margin(0, 30.0), 1.0, 1e-9);
    EXPECT_NEAR(margin(1, 30.0), 1.0, 1e-9);
    EXPECT_NEAR(margin(1, 50.0), 3.5, 1e-9);
    EXPECT_NEAR(margin(1, 99.0), 3.5, 1e-9);
    for (tRoadItemHead *p : profiles) {
        auto *b = reinterpret_cast<tRoadBump *>(p);
        if (b->tRef == 1) {
            EXPECT_EQ(b->k.latProfile.mode, 2);
            EXPECT_EQ(b->k.latProfile.nPoints, 3);
        } else {
            EXPECT_EQ(b->tRef, -1);
            EXPECT_EQ(b->s1Ref, 1);
            EXPECT_EQ(b->k.latProfile.nPoints, 4);
        }
    }
}

TEST_F(Read45, OpenCRGLinesBecomeSegmentsOrMeshes)
{
    // A straight surface of 30 m: 3 long sections, records every 0.5 m, rising 1 %.
    std::string crg = "$ROAD_CRG\nreference_line_increment = 0.5\n$\n$KD_DEFINITION\n#:LRFI\n"
                      "D:long section at v = -1,m\nD:long section at v = 0,m\nD:long section at v = 1,m\n$\n$$$$\n";
    for (int i = 0; i <= 60; ++i) {
        char row[64];
        double z = 0.005 * i;
        snprintf(row, sizeof(row), "%10.4f%10.4f%10.4f\n", z + 0.05, z, z + 0.05);
        crg += row;
    }
    std::string path = scratchFile("patch.crg", crg);
    ASSERT_EQ(read({ident, "Straight 100", "CRG 10 0 1 1 1 0 " + path + " asphalt 0.2 0.3 tType=2 imgX=4",
                    "CRG 70 0.5 1 1 2 1 " + path + " - 0.1 0.9 angle=5", "CRG 1 2 3"}),
              0)
        << lastError(road);
    EXPECT_TRUE(anyMessage(road, 0, "CRG ignored: wrong parameters"));
    EXPECT_NEAR(RoadGetLinkLength(road, link()), 100.0, 1e-6);
    EXPECT_EQ(road->nOldRecs, 0);
    int *segs = nullptr;
    int n = RoadGetSegmentObjIds(road, link(), &segs);
    ASSERT_EQ(n, 3); // straight, the surface's File segment, straight
    tRoadSegment file{};
    ASSERT_EQ(RoadGetSegment(road, segs[1], &file), 0);
    free(segs);
    EXPECT_EQ(file.kind, 7);
    EXPECT_EQ(file.interpolation, 2);
    EXPECT_EQ(file.meshTexU, 4.0);
    EXPECT_EQ(file.fileValue1, 0.2);
    EXPECT_EQ(file.fileValue4, 0.3);
    EXPECT_STREQ(file.meshMaterial, "asphalt");
    free(file.fileName);
    free(file.meshMaterial);
    free(file.points);
    // The surface's centre rises 1 % over the patch.
    EXPECT_NEAR(z(10.0), 0.0, 1e-3);
    EXPECT_NEAR(z(25.0), 0.15, 2e-3);
    EXPECT_NEAR(z(39.0), 0.29, 2e-3);
    // The segment's mesh and the second line's mesh bump (ramps limited to 0.5).
    int meshes = 0;
    for (tRoadItemHead *b : items(ROAD_ITEMS_BUMP)) {
        auto *bump = reinterpret_cast<tRoadBump *>(b);
        if (bump->objType != ROAD_OBJ_BUMP_MESH)
            continue;
        ++meshes;
        if (bump->s0 == 70.0) {
            EXPECT_NEAR(bump->k.mesh.angle, 5.0 * M_PI / 180.0, 1e-12);
            EXPECT_EQ(bump->k.mesh.leadOutU, 0.5);
            EXPECT_EQ(bump->k.mesh.zScale, 2.0);
        }
    }
    EXPECT_EQ(meshes, 2);
}

TEST_F(Read45, DigitisedRoadsTakeWidthsFromTheFileOrTheLines)
{
    std::string text = ":x y z wl wr\n";
    for (int i = 0; i <= 20; ++i)
        text += std::to_string(i * 5.0) + " 0 " + std::to_string(0.1 * i) + (i < 10 ? " 3.0 3.2\n" : " 4.0 3.2\n");
    std::string list = scratchFile("dig.txt", text);
    ASSERT_EQ(read({ident, "DigRoad " + list, "Straight 50 6 6 2"}), 0) << lastError(road);
    EXPECT_NEAR(RoadGetLinkLength(road, link()), 100.0, 1e-3);
    EXPECT_NEAR(width(0, 0.0), 3.0, 1e-3); // from the file, not the line's 6
    EXPECT_NEAR(width(0, 75.0), 4.0, 1e-3);
    EXPECT_NEAR(width(1, 50.0), 3.2, 1e-3);
    EXPECT_NEAR(margin(0, 25.0), 2.0, 1e-9);
    EXPECT_NEAR(margin(0, 75.0), 1.0, 1e-9); // the rest gets the default margin
    EXPECT_NEAR(z(50.0), 1.0, 1e-3);

    // The same track as a binary file named by the caller: widths from the lines.
    std::string src = scratchFile("dig2.txt", ":x y z\n0 0 0\n50 0 1\n100 0 2\n");
    std::string bin = scratchFile("dig2.dig", "");
    ASSERT_EQ(roadCreateBinDigFile(src.c_str(), bin.c_str(), -1, -1, "", "", "", -1, ""), 0);
    RoadHolder r2;
    road = r2.get();
    ASSERT_EQ(read({ident, "DigRoad nowhere.txt", "Straight 40 4.5"}, bin.c_str()), 0) << lastError(road);
    EXPECT_NEAR(RoadGetLinkLength(road, link()), 100.0, 1e-3);
    EXPECT_NEAR(width(0, 10.0), 4.5, 1e-9);
    EXPECT_NEAR(z(100.0), 2.0, 1e-3);
    EXPECT_EQ(read({ident, "DigRoad /no/such/file.txt", "Straight"}), -30);
    EXPECT_TRUE(anyError(road, "using file '/no/such/file.txt' failed (-30)"));
}

TEST_F(Read45, TabbedLinesOfAnInfofileTextBlock)
{
    std::string file = "#INFOFILE1.1 - Do not remove this line!\n"
                       "Road.Definition:\n"
                       "\tFileIdent KVTRoad 4.5\n"
                       "\tOrigin 1 2 0 0\n"
                       "\t\"Straight 30\"\n"
                       "\tMarker Cmd 10 0 say \\\"hi\\\" \\\\ done\n"
                       "Road.Other = 1\n"
                       "\tStraight 500\n";
    std::string path = scratchFile("testrun", file);
    ASSERT_EQ(RoadReadFile(road, path.c_str(), nullptr), 0) << lastError(road);
    EXPECT_NEAR(RoadGetLinkLength(road, link()), 30.0, 1e-9);
    std::vector<tRoadItemHead *> markers = items(ROAD_ITEMS_MARKER);
    ASSERT_EQ(markers.size(), 1u);
    tRoadMarkerDrivMan cmd{};
    ASSERT_EQ(RoadGetMarker(road, markers[0]->objId, &cmd), 0);
    EXPECT_STREQ(cmd.text, "say \"hi\" \\ done");
    free(cmd.text);
}

TEST_F(Read45, PositionsAlongAClothoidAreConverted)
{
    ASSERT_EQ(read({ident, "Straight 50", "KlothLeft 0 1e9 40 60", "Marker Stop 25 0 1", "Marker Stop 1000 0 2",
                    "Marker Pylon 30 0 1.5 2"}),
              0)
        << lastError(road);
    EXPECT_TRUE(anyMessage(road, 0, "Updating File: from version 4.5 to version 6.0"));
    double L = RoadGetLinkLength(road, link());
    for (tRoadItemHead *m : items(ROAD_ITEMS_MARKER)) {
        auto *mk = reinterpret_cast<tRoadMarker *>(m);
        if (mk->objType == ROAD_OBJ_MARKER_DRVSTOP) {
            // On the straight the 5.x length is exact; beyond the end it is the end.
            EXPECT_NEAR(mk->s0, mk->s0 < 40.0 ? 25.0 : L, 1e-6);
        } else {
            EXPECT_EQ(mk->tRef, 100); // link objects measured from the reference line
        }
    }
}

TEST_F(Read45, HostileLinesAreSkipped)
{
    std::string longLine(10000, 'x');
    ASSERT_EQ(read({ident, "Straight 50", longLine, "Marker \"unterminated", "Marker RoadMarking 1 2 3 \"open",
                    "Mesh 1 2 3 4 5 m;" + std::string(600, '1'), "Curbs 1 2 l 1 2 3 4 5 ;lonOnRamp x",
                    "Marker Bridge 1 1e308 1e308 1e308 1e308 1e308", "Beam $a 1 2 3 4 5 6 7 8 9",
                    "Marker TrfSign 10 0 Stop 1 r p"}),
              0)
        << lastError(road);
    EXPECT_GE(RoadGetLinkLength(road, link()), 50.0);
    // A segment the network refuses ends the read.
    RoadHolder r2;
    road = r2.get();
    EXPECT_EQ(read({ident, "Straight 50", "TurnLeft -5 10", "Straight 10"}), -1);
    RoadHolder r3;
    road = r3.get();
    EXPECT_EQ(read({ident, "Straight 1e9"}), -1);
    EXPECT_TRUE(anyError(road, "length of reference line (1e+09 m) above 1e+06 m"));
}

TEST_F(Read45, SignsAndLightsOnMounts)
{
    ASSERT_EQ(read({ident, "Straight 200",
                    "Marker TrfSign 20 0 LivingStreetStart 4 r p - 2.2 0 10 0 0 MotorCycle - 0 0 - - 0 0 "
                    "GeoData=5,0.8,0.9,0.5,0.3,0,0,1 Rx=2 Attr=a1 Suppl0.Attr=s0",
                    "Marker TrfSign 30 0 Stop 3 ,,l,,r,x, b - - 0 0 0 0 - - 0 0 - -",
                    "Marker TrfSign 40 0 " + std::string(40, 'N') + " 3 l p - - 0 0 0 0 - - 0 0 - -",
                    "Marker TrfSign 40 0 Stop", "Marker TrfLight 50 0 1 3 r p \"\" 3 0 0 1 2 10 11 12 13 14 start",
                    "Marker TrfLight 60 0 1 3 l p - 3 1 0 1 2 10 11 12 13 14 start",
                    "Marker TrfLight 70 0 1 3 l p Named 3 1 0 1 2 10 11 12 13 start"}),
              0)
        << lastError(road);
    EXPECT_TRUE(anyMessage(road, 0, "TrafficSign ignored: wrong parameters"));
    EXPECT_TRUE(anyMessage(road, 0, "TrafficLight ignored: wrong parameters"));
    std::vector<tRoadItemHead *> signs = items(ROAD_ITEMS_TRFSIGN), lights = items(ROAD_ITEMS_TRFLIGHT);
    ASSERT_EQ(signs.size(), 3u); // one, then two for "l" and "r"; the long name adds none
    ASSERT_EQ(lights.size(), 2u);
    tRoadTrafficSign sign{};
    bool found = false;
    for (tRoadItemHead *h : signs) {
        tRoadTrafficSign sg{};
        ASSERT_EQ(RoadGetSensorObject(road, h->objId, &sg), 0);
        if (!found && !strcmp(sg.type, "LivingStreet")) {
            sign = sg;
            found = true;
        } else {
            EXPECT_STREQ(sg.type, "Stop");
            EXPECT_EQ(sg.orientation, 1);
            free(sg.type);
            free(sg.variant);
            free(sg.Attr);
            free(sg.options);
        }
    }
    // The old names are mapped once each: "LivingStreetStart" to "LivingStreet".
    ASSERT_TRUE(found);
    EXPECT_STREQ(sign.Suppl0.type, "Motorcycle");
    EXPECT_STREQ(sign.variant, "Default");
    EXPECT_STREQ(sign.Attr, "a1");
    EXPECT_STREQ(sign.Suppl0.Attr, "s0");
    EXPECT_EQ(sign.code, 5);
    EXPECT_EQ(sign.orientation, 1);
    EXPECT_EQ(sign.mountZ, 2.2);
    EXPECT_NEAR(sign.width, 0.8, 1e-9);
    EXPECT_NEAR(sign.height, 0.9 + 0.02 + 0.3, 1e-9);
    EXPECT_EQ(sign.val0, 0.0);
    for (char *t : {sign.type, sign.variant, sign.Attr, sign.options, sign.Suppl0.type, sign.Suppl0.variant,
                    sign.Suppl0.Attr, sign.Suppl1.type, sign.Suppl1.variant, sign.Suppl1.Attr})
        free(t);
    std::vector<tRoadItemHead *> mounts = items(ROAD_ITEMS_MOUNT);
    ASSERT_EQ(mounts.size(), 4u); // both signs at s 30 hang on one gantry
    tRoadMount mount{};
    ASSERT_EQ(RoadGetSensorObject(road, mounts[0]->objId, &mount), 0);
    EXPECT_EQ(mount.s, 20.0);
    EXPECT_EQ(mount.t, -4.0); // right: t negated
    EXPECT_EQ(mount.tRef, -1);
    EXPECT_EQ(mount.yaw, 10.0);
    EXPECT_EQ(mount.roll, 2.0);
    EXPECT_EQ(mount.type, 1);
    // Unnamed lights are numbered per read; L1 to L5 go to the phases as L5, L3, L4, L1, L2.
    std::vector<std::string> names;
    for (tRoadItemHead *h : lights) {
        tRoadTrafficLight l{};
        ASSERT_EQ(RoadGetSensorObject(road, h->objId, &l), 0);
        names.push_back(l.name);
        EXPECT_EQ(l.phaseTime[0], 14.0);
        EXPECT_EQ(l.phaseTime[3], 10.0);
        EXPECT_STREQ(l.startCond, "start");
        free(l.name);
        free(l.startCond);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"TL000", "TL001"}));
}

TEST_F(Read45, BarriersAndSceneryObjects)
{
    ASSERT_EQ(
        read({ident, "Straight 100", "Marker TrfBarrier 0 -1 2 b GuardRail 0 - - 1 0 MatBXY=2:3",
              "Marker TrfBarrier 10 20 1 c JerseyBarrier 0.05 - - 0 0 MatB=stone MatBXY=4:5 0 0 10 0 20 1",
              "Marker TrfBarrier 10 20 1 c Wall1 0.05 - - 0 0 MatAXY=bad", "Marker TrfBarrier 10 20",
              "Marker GuidePost 0 100 50 6 b", "Marker TreeStrip 0 100 20 15 l 1 2 3 4 5 trees",
              "Marker GeoObj 10 50 25 8 C 1 2 3 1 4 0.5 house.obj opts", "Marker SignPlate 30 0 1 2 3 4 5 6 plate.png",
              "Marker RoadPainting 40 0 1 2 3 4 0 x arrow", "Marker Tunnel 60 30 1 2 3 4 5"}),
        0)
        << lastError(road);
    EXPECT_TRUE(anyMessage(road, 0, "TrafficBarrier ignored: wrong parameters"));
    std::vector<tRoadItemHead *> barriers = items(ROAD_ITEMS_TRFBARRIER);
    ASSERT_EQ(barriers.size(), 3u); // "b": left and right; the jersey barrier at the centre
    for (tRoadItemHead *h : barriers) {
        tRoadTrafficBarrier b{};
        ASSERT_EQ(RoadGetSensorObject(road, h->objId, &b), 0);
        if (b.type == 1) {
            EXPECT_EQ(b.s1Ref, 1); // to the end of the road
            EXPECT_EQ(b.t, b.tRef == -1 ? -2.0 : 2.0);
            EXPECT_EQ(b.segLength, 1.0); // size 0 takes the kind's
            EXPECT_STREQ(b.GMaterial, "Textures/Infrastructure/GuardRail_1.jpg");
            EXPECT_EQ(b.PTexScale[1], 3.0);
            EXPECT_EQ(b.auxInt2, 0); // v = 1
        } else {
            EXPECT_EQ(b.type, 4);
            EXPECT_EQ(b.segLength, 3.0);
            EXPECT_STREQ(b.GMaterial, "stone"); // material A takes B with its texture values
            EXPECT_EQ(b.GTexScale[0], 4.0);
            EXPECT_EQ(b.PMaterial, nullptr);
            EXPECT_EQ(b.interpolation, 2);
            EXPECT_EQ(b.nPoints, 3);
            EXPECT_EQ(b.auxInt1, 2);
        }
        free(b.GMaterial);
        free(b.PMaterial);
        free(b.points);
    }
    EXPECT_EQ(items(ROAD_ITEMS_GUIDEPOST).size(), 2u);
    EXPECT_EQ(items(ROAD_ITEMS_GEOMETRY).size(), 2u);
    ASSERT_EQ(items(ROAD_ITEMS_TREESTRIP).size(), 1u);
    tRoadTreeStrip ts{};
    ASSERT_EQ(RoadGetSensorObject(road, items(ROAD_ITEMS_TREESTRIP)[0]->objId, &ts), 0);
    EXPECT_EQ(ts.t, 15.0);
    EXPECT_EQ(ts.stripWidth, 3.0); // e3, e2, e1, e5, e4
    EXPECT_EQ(ts.treeVar1, 5.0);
    free(ts.options);
    ASSERT_EQ(items(ROAD_ITEMS_ROADPAINTING).size(), 1u);
    tRoadRoadPainting rp{};
    ASSERT_EQ(RoadGetSensorObject(road, items(ROAD_ITEMS_ROADPAINTING)[0]->objId, &rp), 0);
    EXPECT_EQ(rp.t, -2.0);
    free(rp.material);
    free(rp.options);
    ASSERT_EQ(items(ROAD_ITEMS_TUNNEL).size(), 1u);
    tRoadTunnel tu{};
    ASSERT_EQ(RoadGetSensorObject(road, items(ROAD_ITEMS_TUNNEL)[0]->objId, &tu), 0);
    EXPECT_EQ(tu.thickness, 1.0);
    EXPECT_EQ(tu.angle0, 4.0);
    free(tu.material);
    EXPECT_EQ(items(ROAD_ITEMS_SIGNPLATE).size(), 1u);
}

TEST_F(Read45, DigitisedRoadFileThatIsARoadFileOrATestRun)
{
    // A road file of the current format is read instead, and the old text's body is ignored.
    std::string roadFile = scratchFile("road.rd6", "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
                                                   "Link.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 70\n");
    ASSERT_EQ(read({ident, "DigRoad " + roadFile, "Straight 10", "Straight 10"}), 0) << lastError(road);
    EXPECT_STREQ(RoadGetFName(road), roadFile.c_str());
    EXPECT_EQ(RoadDefIs45(road), 0);
    EXPECT_NEAR(RoadGetLinkLength(road, link()), 70.0, 1e-9);

    // A test run whose inline road would enter the old-format reader again: that read is refused,
    // and the file is no geometry either.
    std::string testRun = scratchFile("run", "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-TestRun 6\n"
                                             "Road.Definition:\n\tFileIdent KVTRoad 4.5\n\tStraight 30\n");
    RoadHolder r2;
    road = r2.get();
    EXPECT_LT(read({ident, "DigRoad " + testRun, "Straight 10"}), 0);
    EXPECT_TRUE(anyError(road, "nested read refused")) << lastError(road);
    // The reader is free again afterwards.
    RoadHolder r3;
    road = r3.get();
    EXPECT_EQ(read({ident, "Straight 10"}), 0);
}
