// Road files, reading: a hand-written network read as a road file, through a test run naming it
// and as road keys inside a test run, checked against geometry worked out here; identification
// and versions, test-run keys, file errors and reference cycles, files that are no regular files,
// hostile ids; the network, route and object keys with their edge cases.
#include "RoadFileTestUtil.h"
#include "RoadBinDig.h"
#include "RoadRead45.h"
#include "common/Fifo.h"

#include <cmath>

using namespace roadfiletest;

namespace {

constexpr double pi = 3.14159265358979323846;

// The clothoid of link 1: from the end of its arc at (170, 50) heading north, turning right from
// radius 1000 to radius 200 through 5 degrees; the point at arc position u, by integrating the
// heading in small steps.
void clothoidPoint(double u, double xy[2], double *heading)
{
    const double R1 = 1000.0, R2 = 200.0, theta = 5.0 * pi / 180.0;
    double k = 2.0 * theta / std::fabs(R1 * R1 - R2 * R2);
    double A2 = k * R1 * R1 * R2 * R2;
    double len = A2 / R2 - A2 / R1;
    auto headingAt = [&](double v) { return pi / 2 - (v / R1 + (1.0 / R2 - 1.0 / R1) * v * v / (2.0 * len)); };
    const int steps = 20000;
    double x = 170.0, y = 50.0, h = u / steps;
    for (int i = 0; i < steps; ++i) {
        double a = headingAt(i * h), m = headingAt((i + 0.5) * h), b = headingAt((i + 1) * h);
        x += h * (std::cos(a) + 4.0 * std::cos(m) + std::cos(b)) / 6.0;
        y += h * (std::sin(a) + 4.0 * std::sin(m) + std::sin(b)) / 6.0;
    }
    xy[0] = x;
    xy[1] = y;
    *heading = headingAt(u);
}

double clothoidLength()
{
    const double R1 = 1000.0, R2 = 200.0, theta = 5.0 * pi / 180.0;
    double A2 = 2.0 * theta / std::fabs(R1 * R1 - R2 * R2) * R1 * R1 * R2 * R2;
    return A2 / R2 - A2 / R1;
}

// Height of link 1 at (s, t): elevation linear through (0, 0), (50, 2), (100, 2), lateral slope
// 0.02 and camber -0.001.
double link1Z(double s, double t)
{
    double e = s < 50.0 ? 2.0 * s / 50.0 : 2.0;
    return e + 0.02 * t - 0.001 * t * t;
}

void expectPoint(tRoad *road, int linkIdx, double s, double t, double x, double y, double z, double tol = 1e-6)
{
    double xyz[3];
    ASSERT_EQ(roadLinkCalcXYZ(road, linkIdx, xyz, nullptr, s, t), 0);
    EXPECT_NEAR(xyz[0], x, tol) << "link " << linkIdx << " s " << s << " t " << t;
    EXPECT_NEAR(xyz[1], y, tol) << "link " << linkIdx << " s " << s << " t " << t;
    EXPECT_NEAR(xyz[2], z, tol) << "link " << linkIdx << " s " << s << " t " << t;
}

tRoadRoute *routeNamed(tRoad *road, const char *name)
{
    for (int i = 0; i < road->routeCapacity; ++i)
        if (road->routes[i] && road->routes[i]->name && std::string(road->routes[i]->name) == name)
            return road->routes[i];
    return nullptr;
}

// Everything the hand-written network must be once read, whichever way it came in.
void checkCircuit(tRoad *road)
{
    EXPECT_EQ(RoadIsValid(road), 1);
    EXPECT_EQ(road->state & (ROAD_STATE_READING | ROAD_STATE_DIRTY), 0u);
    EXPECT_EQ(RoadGetErrorList(road, nullptr), 0) << lastError(road);
    ASSERT_EQ(road->nLinks, 3);
    ASSERT_EQ(road->nJuncs, 1);
    EXPECT_EQ(juncRec(road, RoadJuncIdGetJuncObjId(road, 0))->nArms, 4);
    EXPECT_STREQ(road->country, "DEU");
    EXPECT_STREQ(road->countryFB, "AUT");
    EXPECT_NEAR(RoadGetSpeedByTypeMS(road, 1), 100.0 / 3.6, 1e-9);

    // Link 0: straight east from the origin.
    expectPoint(road, 0, 30.0, 1.5, 30.0, 1.5, 0.0);
    // Link 1: straight, left arc of radius 50, right clothoid, point list.
    expectPoint(road, 1, 10.0, -2.0, 110.0, -2.0, link1Z(10.0, -2.0));
    double sArc = 20.0 + 50.0 * pi / 4.0, c = std::cos(-pi / 4.0), sn = std::sin(-pi / 4.0);
    expectPoint(road, 1, sArc, 1.0, 120.0 + 49.0 * c, 50.0 + 49.0 * sn, link1Z(sArc, 1.0), 1e-4);
    double sCloth = 20.0 + 25.0 * pi, len = clothoidLength();
    double xy[2], heading;
    clothoidPoint(len / 2.0, xy, &heading);
    expectPoint(road, 1, sCloth + len / 2.0, 1.5, xy[0] - 1.5 * std::sin(heading), xy[1] + 1.5 * std::cos(heading),
                link1Z(sCloth + len / 2.0, 1.5), 1e-3);
    // The point list's offsets turned so that their first chord leaves in the clothoid's end heading.
    clothoidPoint(len, xy, &heading);
    const double points[5][2] = {{0, 0}, {0.9, 10}, {2.4, 20}, {4.6, 30}, {7.6, 40}};
    double turn = heading - std::atan2(10.0, 0.9), ct = std::cos(turn), st1 = std::sin(turn);
    int link1 = RoadLinkIdGetLinkObjId(road, 1);
    for (const auto &p : points) {
        double at[2] = {xy[0] + ct * p[0] - st1 * p[1], xy[1] + st1 * p[0] + ct * p[1]}, st[2];
        ASSERT_EQ(RoadGetLinkST(road, link1, at, st, sCloth + len), 0);
        EXPECT_NEAR(st[1], 0.0, 1e-3) << p[1];
    }
    // Link 2: the loop; a quarter into its first turn, 2 m to the left (towards the centre).
    expectPoint(road, 2, 50.0 + 15.0 * pi, 2.0, 70.0, 78.0, 0.0, 1e-4);

    // Lanes: two sections on link 1, the second right lane narrowing from 3 to 2.5 over 40 m.
    const tLink *l1 = linkRec(road, link1);
    ASSERT_EQ(l1->nLS, 2);
    EXPECT_NEAR(l1->lastLS->start, 60.0, 1e-9);
    double w = 0.0, t = 0.0;
    ASSERT_EQ(roadLinkGetWT(l1, 1, 1, &w, &t, 20.0), 0);
    EXPECT_NEAR(w, 2.75, 1e-9);
    double offset = 0.0;
    ASSERT_EQ(roadLinkGetLateralOffset(l1, &offset, 25.0), 0);
    EXPECT_NEAR(offset, 0.25, 1e-9);

    // Routes: the main route over links 0 and 1, the circuit closed over its whole length.
    const tRoadRoute *main = routeNamed(road, "Main");
    const tRoadRoute *circuit = routeNamed(road, "Circuit");
    ASSERT_TRUE(main && circuit);
    EXPECT_NEAR(main->length, 100.0 + l1->refLine->length, 1e-6);
    double loopStart = -1.0, loopLength = 0.0;
    EXPECT_EQ(RoadRouteObjClosed(road, circuit->id, &loopStart, &loopLength), 1);
    EXPECT_NEAR(loopLength, 200.0 + 60.0 * pi, 1e-6);

    // Objects: bumps on the links and on a lane, markers with their texts.
    EXPECT_EQ(countOf(road, ROAD_OBJ_BUMP_BEAM), 1);
    EXPECT_EQ(countOf(road, ROAD_OBJ_BUMP_WAVE), 1);
    EXPECT_EQ(countOf(road, ROAD_OBJ_BUMP_FRICTION), 1);
    EXPECT_EQ(countOf(road, ROAD_OBJ_BUMP_LATPROFILE), 1);
    EXPECT_EQ(countOf(road, ROAD_OBJ_MARKER_USER), 1);
    struct {
        int type, count;
    } sensors[] = {{ROAD_OBJ_MOUNT, 2},      {ROAD_OBJ_TRFSIGN, 2},   {ROAD_OBJ_TRFLIGHT, 1}, {ROAD_OBJ_ROADMARKING, 2},
                   {ROAD_OBJ_TRFBARRIER, 1}, {ROAD_OBJ_GUIDEPOST, 1}, {ROAD_OBJ_BRIDGE, 1},   {ROAD_OBJ_TUNNEL, 1}};
    for (const auto &c : sensors)
        EXPECT_EQ(countOf(road, c.type), c.count) << c.type;
    const tRefLine *line0 = linkRec(road, RoadLinkIdGetLinkObjId(road, 0))->refLine;
    ASSERT_EQ(line0->items[ROAD_ITEMS_MARKER].count, 4);
    tRoadMarkerDrivMan cmd{};
    ASSERT_EQ(RoadGetMarker(road, line0->items[ROAD_ITEMS_MARKER].items[1]->objId, &cmd), 0);
    EXPECT_STREQ(cmd.text, "Log \"at s=20\" C:\\temp");
    free(cmd.text);

    // The mount of link 0 stands at s 60, 5 m to the right; its lower sign got its current name.
    int mountId = line0->items[ROAD_ITEMS_MOUNT].items[0]->objId;
    tRoadMountObj mount{};
    ASSERT_EQ(RoadGetMountObj(road, mountId, &mount), 0);
    EXPECT_NEAR(mount.x, 60.0, 1e-6);
    EXPECT_NEAR(mount.y, -5.0, 1e-6);
    int *signs = nullptr;
    ASSERT_EQ(RoadGetTrfSignObjIds(road, mountId, &signs), 2);
    tRoadTrafficSign sign{};
    ASSERT_EQ(RoadGetSensorObject(road, signs[1], &sign), 0);
    EXPECT_STREQ(sign.type, "GiveWay+");
    EXPECT_STREQ(sign.Attr, "Text \"A\"");
    free(signs);
    freeSign(sign);
}

// The road file's keys as "Road." keys of a test run (routes stay where they are).
void asTestRun(tInfos *road, tInfos *testRun)
{
    InfoSetStr(testRun, "FileIdent", "Velmotra-TestRun 6");
    char **keys = InfoListKeys(road, "", 3);
    for (char **k = keys; k && *k; ++k) {
        std::string to = std::string(*k).rfind("Route.", 0) == 0 ? *k : "Road." + std::string(*k);
        if (InfoKeyKind(road, *k) == 1) {
            const char *v = nullptr;
            InfoGetStr(&v, road, *k);
            InfoSetStr(testRun, to.c_str(), v);
        } else if (InfoKeyKind(road, *k) == 2) {
            char **lines = nullptr;
            InfoGetTxt(&lines, road, *k);
            InfoSetTxt(testRun, to.c_str(), lines);
            free(lines);
        }
        free(*k);
    }
    free(keys);
}

TEST(RoadFileRead, HandWrittenNetworkReadsEveryWay)
{
    std::string file = dataFile("Circuit.rd6");
    {
        SCOPED_TRACE("road file");
        RoadHolder h;
        ASSERT_EQ(RoadReadInfoFile(h.road, file.c_str()), 0) << lastError(h.road);
        EXPECT_EQ(std::string(RoadGetFName(h.road)), file);
        checkCircuit(h.road);
    }
    {
        SCOPED_TRACE("test run naming the road file");
        RoadHolder h;
        Inf testRun("#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-TestRun 6\nRoad.FName = " + file +
                    "\nRoad.Country = FRA\n");
        ASSERT_EQ(RoadReadInf(h.road, testRun), 0) << lastError(h.road);
        checkCircuit(h.road); // the country comes from the file only
    }
    {
        SCOPED_TRACE("road keys inside a test run");
        RoadHolder h;
        Inf road, testRun;
        tInfoErrMsg *errs = nullptr;
        ASSERT_EQ(InfoRead(&errs, road, file.c_str()), 0);
        asTestRun(road, testRun);
        ASSERT_EQ(RoadReadInf(h.road, testRun), 0) << lastError(h.road);
        checkCircuit(h.road);
    }
}

TEST(RoadFileRead, IdentificationAndVersions)
{
    struct Case {
        const char *ident;
        int features;
        int result;
        const char *message;
    } cases[] = {
        {"KVTRoad 6.0", 0, 0, nullptr},
        {"KVTRoad 6.1", 0, -35, "invalid file version got 6.1 accept 5.0 - 6.0"},
        {"KVTRoad 6.1", 1, 0, nullptr},
        {"KVTRoad 5.1", 0, 0, nullptr},
        {"KVTRoad 5.2", 0, -35, "invalid file version got 5.2 accept 5.0 - 6.0"},
        {"KVTRoad 4.5", 0, -35, "invalid file version got 4.5"},
        {"KVTRoad6.0", 0, -35, "invalid FileIdent 'KVTRoad6.0'"},
        {"OtherRoad 6.0", 0, -35, "invalid product got 'OtherRoad' expected 'KVTRoad'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ident);
        RoadHolder h;
        h.road->features = c.features;
        std::string text = "#INFOFILE1.1 - Do not remove this line!\nFileIdent = " + std::string(c.ident) + "\n" +
                           straightLink(0, 50.0);
        EXPECT_EQ(readText(h.road, text), c.result);
        if (c.message) {
            EXPECT_TRUE(anyError(h.road, std::string("Reading Infofile - ") + c.message)) << lastError(h.road);
        }
        if (c.result == 0) {
            EXPECT_EQ(RoadIsValid(h.road), 1);
        }
    }
    // An identification far longer than any message is cut in the message.
    RoadHolder h;
    EXPECT_EQ(readText(h.road, roadHead(std::string(5000, 'x').c_str())), -35);
    EXPECT_LT(lastError(h.road).size(), 300u);
}

TEST(RoadFileRead, GeneralAndTestRunKeys)
{
    RoadHolder h;
    std::string text = roadHead() +
                       "MaxUsedObjId = 40\nRMT.0 = Gate dis\nRMT.1 = Broken\nCountry = CHE\n"
                       "GCS = FlatEarth 1 2 3 48 9 100\nRST = 10 20 30 40 50 60 70 80\nMovie = 0.5 2\n"
                       "Settings = 3\nPathMode = 1\nFileCreator = Velmotra 6.0.2\n" +
                       straightLink(0, 50.0);
    ASSERT_EQ(readText(h.road, text), 0) << lastError(h.road);
    EXPECT_GT(linkRec(h.road, RoadLinkIdGetLinkObjId(h.road, 0))->id, 40);
    EXPECT_NE(RoadGetMarkerTypeInfoByName(h.road, "Gate"), nullptr);
    EXPECT_EQ(RoadGetMarkerTypeInfoByName(h.road, "Broken"), nullptr);
    EXPECT_STREQ(h.road->country, "CHE");
    int mode = -1;
    double xyz[3], lle[3];
    ASSERT_EQ(RoadGetGCS(h.road, &mode, xyz, lle), 0);
    EXPECT_NEAR(lle[0], 48.0, 1e-9);
    EXPECT_NEAR(RoadGetSpeedByTypeMS(h.road, 7), 80.0, 1e-9);
    tRoadMovie movie{};
    ASSERT_EQ(RoadGetMovie(h.road, &movie), 0);
    EXPECT_EQ(movie.value[1], 2.0);
    EXPECT_EQ(movie.value[2], 0.01);
    EXPECT_EQ(h.road->settings, 3);
    EXPECT_EQ(RoadGetPathMode(h.road), 1);
    EXPECT_EQ(h.road->compat & 2, 2); // creator older than 6.0.3

    for (const char *creator : {"Velmotra 6.0.3", "Velmotra 7.0.0"}) {
        RoadHolder c;
        ASSERT_EQ(readText(c.road, roadHead() + "FileCreator = " + creator + "\n" + straightLink(0, 50.0)), 0);
        EXPECT_EQ(c.road->compat & 2, 0) << creator;
    }

    // Test-run keys: without "Road.Lane" the path mode is -99; a strip with one number is ignored.
    RoadHolder t;
    std::string run = "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-TestRun 6\n"
                      "Road.FileIdent = KVTRoad 6.0\nRoad.2Movie.GStrip = 5\nRoad.2Movie.GenBridges = 0\n"
                      "Road.LinkMaxIter = 33\nRoad.Country = ITA SMR\n"
                      "Road.Link.0.Seg.0.Type = Straight\nRoad.Link.0.Seg.0.Param = 30\n";
    ASSERT_EQ(readText(t.road, run), 0) << lastError(t.road);
    EXPECT_EQ(RoadGetPathMode(t.road), -99);
    EXPECT_EQ(t.road->linkMaxIter, 33);
    EXPECT_STREQ(t.road->countryFB, "SMR");
    ASSERT_EQ(RoadGetMovie(t.road, &movie), 0);
    EXPECT_EQ(movie.value[3], 1.0);

    // A test run with neither a road file nor road keys goes to the inline reader.
    RoadHolder none;
    EXPECT_EQ(readText(none.road, "#INFOFILE1.1 - Do not remove this line!\nVehicle = Demo\n"), -1);
    EXPECT_TRUE(anyError(none.road, "test run holds no road")) << lastError(none.road);
}

TEST(RoadFileRead, FileErrorsAndReferenceCycles)
{
    auto dir = vqtest::ScratchDir();
    std::string notInfo = (dir / "plain.txt").string(), shortMagic = (dir / "short.rd6").string(),
                broken = (dir / "broken.rd6").string(), self = (dir / "self.tr").string(), a = (dir / "a.tr").string(),
                b = (dir / "b.tr").string();
    spit(notInfo, "just text\n");
    spit(shortMagic, "#INFO\nFileIdent = KVTRoad 6.0\n");
    spit(broken, "#INFOFILE9.9 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n");
    std::string nul = (dir / "nul.rd6").string();
    spit(nul, roadHead() + "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Param = 10" + std::string(1, '\0') + "0\n");
    spit(self, "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-TestRun 6\nRoad.FName = " + self + "\n");
    spit(a, "#INFOFILE1.1 - Do not remove this line!\nRoad.FName = " + b + "\n");
    spit(b, "#INFOFILE1.1 - Do not remove this line!\nRoad.FName = " + a + "\n");
    struct Case {
        std::string path;
        int result;
        std::string message;
    } cases[] = {
        {(dir / "missing.rd6").string(), -30, "not found"},
        {notInfo, -40, "seems not to be a correct InfoFile"},
        {shortMagic, -40, "seems not to be a correct InfoFile"},
        {self, -40, "names itself through 'Road.FName'"},
        {a, -40, "names itself through 'Road.FName'"},
        {broken, -40, "fatal error at line"},
        // a NUL byte cuts the value of its line short
        {nul, -40, "syntax error in infofile '" + nul + "', line 4: NUL byte in the line of 'Link.0.Seg.0.Param'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        RoadHolder h;
        EXPECT_EQ(RoadReadInfoFile(h.road, c.path.c_str()), c.result);
        EXPECT_TRUE(anyError(h.road, c.message)) << lastError(h.road);
    }
    RoadHolder h;
    EXPECT_EQ(RoadReadInfoFile(h.road, nullptr), -30);
}

// Lines the infofile library takes only in part are noted and the road is read on from the keys the
// file holds: on the road's message list, and in the log as one warning that the others follow.
TEST(RoadFileRead, LinesTheInfofileReaderTakesInPartAreNotedAndTheRoadRead)
{
    auto dir = vqtest::ScratchDir();
    std::string garbage = (dir / "garbage.rd6").string(), open = (dir / "open.rd6").string();
    std::string lines;
    for (int i = 0; i < 7; ++i)
        lines += "garbage " + std::to_string(i) + "\n";
    spit(garbage, roadHead() + lines + straightLink(0, 40.0) + "Link.0.Seg.0.Param = 60\n");
    spit(open, roadHead() + straightLink(0, 40.0) + "A = \"open\n");
    {
        LogCatcher log;
        RoadHolder h;
        EXPECT_EQ(RoadReadInfoFile(h.road, garbage.c_str()), 0) << lastError(h.road);
        // a key given twice takes its later line
        EXPECT_NEAR(RoadGetLinkLength(h.road, RoadLinkIdGetLinkObjId(h.road, 0)), 60.0, 1e-9);
        EXPECT_TRUE(anyMessage(h.road, 0, "warning while reading infofile '" + garbage + "'"));
        EXPECT_TRUE(anyMessage(h.road, 0, "line 9: Unknown line type."));
        EXPECT_TRUE(anyMessage(h.road, 0, "line 13: Duplicate key."));
        int warnings = 0;
        for (const std::string &l : LogCatcher::lines())
            warnings += l.rfind("WARN ", 0) == 0;
        EXPECT_EQ(warnings, 1) << log.all();
        EXPECT_TRUE(log.has("WARN Road: infofile '" + garbage +
                            "', line 3: Unknown line type. \"garbage 0\" - read on (7 more notes on reading the road "
                            "follow)"))
            << log.all();
        EXPECT_TRUE(
            log.has("INFO Road: infofile '" + garbage + "', line 13: Duplicate key. \"Link.0.Seg.0.Param = 60\""))
            << log.all();
    }
    LogCatcher log;
    RoadHolder h;
    EXPECT_EQ(RoadReadInfoFile(h.road, open.c_str()), 0) << lastError(h.road);
    EXPECT_EQ(RoadGetLinkCount(h.road), 1);
    EXPECT_TRUE(anyMessage(h.road, 0, "line 6: No closing double quotes."));
    EXPECT_TRUE(
        log.has("WARN Road: infofile '" + open + "', line 6: No closing double quotes. \"A = \"open\" - read on"))
        << log.all();
}

// A road file, an old text road, a digitised road or its binary form named as a FIFO or a directory
// is refused at once: a FIFO would hold the reader until a writer comes.
TEST(RoadFileRead, NamedFilesThatAreNoRegularFilesAreRefused)
{
    auto dir = vqtest::ScratchDir();
    const std::string fifo = (dir / "pipe.rd6").string(), folder = (dir / "folder.rd6").string();
    vqtest::MakeFifo(fifo);
    std::filesystem::create_directories(folder);
    for (const std::string &path : {fifo, folder}) {
        SCOPED_TRACE(path);
        RoadHolder h;
        int infoFile = 0, oldText = 0, extFile = 0, binInfo = 0;
        tRoadBinFileInfo info;
        EXPECT_TRUE(vqtest::FinishesWithin(fifo, [&] {
            infoFile = RoadReadInfoFile(h.road, path.c_str());
            oldText = RoadReadFile(h.road, path.c_str(), nullptr);
            extFile = roadAddExtFile(h.road, path.c_str(), 0);
            binInfo = RoadGetBinFileInfo(path.c_str(), &info);
        }));
        EXPECT_EQ(infoFile, -32);
        EXPECT_EQ(oldText, -32);
        EXPECT_LT(extFile, 0);
        EXPECT_EQ(binInfo, -32);
        const char *why = path == fifo ? "is no regular file" : "is a directory";
        EXPECT_TRUE(anyError(h.road, "failed to open file '" + path + "': " + why)) << lastError(h.road);
    }
}

TEST(RoadFileRead, IdsFromTheFileAreBounded)
{
    LogCatcher log;
    RoadHolder h;
    h.road->features = 1;
    std::string text =
        roadHead() + "MaxUsedObjId = 4000000000\nLink.0.ID = 2147483000\nLink.0.RL.ID = 900\n" + straightLink(0, 50.0);
    ASSERT_EQ(readText(h.road, text), 0) << lastError(h.road);
    EXPECT_TRUE(log.has("MaxUsedObjId': 4000000000 out of range")) << log.all();
    EXPECT_TRUE(log.has("Link.0.ID': object id 2147483000 out of range")) << log.all();
    EXPECT_EQ(RoadGetObjectType(h.road, 900), ROAD_OBJ_REFLINE);
    EXPECT_LT(h.road->objCapacity, 4096);
}

TEST(RoadFileRead, JunctionsAndLinks)
{
    LogCatcher log;
    // Junction keys 0, 1 and 5: the third is read as junction 2, which has no knot.
    RoadHolder j;
    std::string text = roadHead() +
                       "Junction.0.Knot = 0 0 0\nJunction.0.MainArms = 0 1\nJunction.0.Arm.0 = 0 0 5\n"
                       "Junction.0.Arm.1 = 180 0 5\nJunction.1.Knot = 50 0 0\nJunction.1.MainArms = 0 0\n"
                       "Junction.5.Knot = 9 9 9\n" +
                       straightLink(0, 10.0);
    EXPECT_EQ(readText(j.road, text), -13);
    EXPECT_EQ(lastError(j.road), "read junction 'Junction.2' failed");
    EXPECT_EQ(j.road->nLinks, 0);
    EXPECT_EQ(juncRec(j.road, RoadJuncIdGetJuncObjId(j.road, 0))->friction, 1.0);

    // A link without junctions and start node starts free at the origin heading east.
    RoadHolder free;
    ASSERT_EQ(readText(free.road, roadHead() + "Link.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 20\n"), 0);
    const tLink *link = linkRec(free.road, RoadLinkIdGetLinkObjId(free.road, 0));
    EXPECT_EQ(link->node0.fixed, 0);
    expectPoint(free.road, 0, 20.0, 0.0, 20.0, 0.0, 0.0);

    struct Case {
        std::string keys;
        int result;
        const char *message; // in the error list, or (for segment checks) in the error log
    } cases[] = {
        {"", -12, "no links defined"},
        {"Link.0.Seg.0.Param = 20\n", -12, "read link 'Link.0' failed: no segments defined"},
        {"Link.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = -5\n", -12, "length (-5.0) for straight segment"},
        {"Link.0.Seg.0.Type = Spiral\n", -12, "unknown segment type 'Spiral'"},
        {"Link.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 1e52\n", -12,
         "length of reference line (1e+52 m) above 1e+06 m"},
        {"Link.0.Seg.0.Type = TurnLeft\nLink.0.Seg.0.Param = 0.001 7.5e7\n", -12,
         "angle (7.5e+07) of segment above 3600 degrees"},
        {"Link.0.Seg.0.Type = TurnLeft\nLink.0.Seg.0.Param = 50 0\n", -12, "for turn segment must be positive"},
        {"Link.0.Seg.0.Type = ClothLeft\nLink.0.Seg.0.Param = 50 0 5\n", -12, "clothoide segment must be positive"},
        {"Link.0.Seg.0.Type = PointList\nLink.0.Seg.0.Param = 1 0 0\n", -12, "missing PointList"},
        {"Link.0.Seg.0.Type = File\n", -12, "missing file for segment type referencing external file"},
        {"Link.0.Seg.0.Type = File\nLink.0.Seg.0.File = x.kml\nLink.0.Seg.0.FileAddParam = 0 0 0 0 0 1 1 1 1 1 1 1\n",
         -12, "unable to add segment 'Link.0.Seg.0'"},
        {"Link.0.Node0 = 1 2 x 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 20\n", -12,
         "invalid value of 'Link.0.Node0'"},
        {straightLink(0, 20.0) + "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneL.0 = 0 3.5\n", -12,
         "unable to add lane 'Link.0.LaneSection.0'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        log.lines().clear();
        RoadHolder h;
        EXPECT_EQ(readText(h.road, roadHead() + c.keys), c.result);
        EXPECT_TRUE(anyError(h.road, c.message) || log.has(c.message)) << lastError(h.road) << "\n" << log.all();
    }
}

// A link whose end names a junction or an arm the network lacks is kept with that end free (at its
// node record's point, the origin heading east, as no node key is read for an end with a
// junction), with a warning naming link and junction or arm; the links after it are read.
TEST(RoadFileRead, LinkToAJunctionOrArmTheNetworkLacksIsKeptWithThatEndFree)
{
    LogCatcher log;
    RoadHolder h;
    std::string text = roadHead() +
                       "Junction.0.Knot = 100 100 0\nJunction.0.MainArms = 0 1\nJunction.0.Arm.0 = 0 0 5\n"
                       "Junction.0.Arm.1 = 180 0 5\n"
                       "Link.0.Junctions = 3 0 -2 -1\nLink.0.Node0 = 7 7 0 90\nLink.0.Seg.0.Type = Straight\n"
                       "Link.0.Seg.0.Param = 20\n"
                       "Link.1.Junctions = -1 -1 0 5\nLink.1.Node0 = 0 -50 0 0\nLink.1.Seg.0.Type = Straight\n"
                       "Link.1.Seg.0.Param = 30\n" +
                       straightLink(2, 40.0, -100.0);
    ASSERT_EQ(readText(h.road, text), 0) << lastError(h.road) << "\n" << log.all();
    ASSERT_EQ(h.road->nLinks, 3);
    EXPECT_TRUE(log.has("reading 'Link.0.Junctions': junction 3 does not exist - the link's start is left free"))
        << log.all();
    EXPECT_TRUE(log.has("reading 'Link.1.Junctions': junction 0 has no arm 5 - the link's end is left free"))
        << log.all();

    struct Expect {
        int junction0, arm0, junction1, arm1;
        double x0, y0, heading0, length;
    } expect[] = {
        {-2, -1, -2, -1, 0.0, 0.0, 0.0, 20.0},
        {-1, -1, -2, -1, 0.0, -50.0, 0.0, 30.0},
        {-2, -1, -2, -1, 0.0, -100.0, 0.0, 40.0},
    };
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const int id = RoadLinkIdGetLinkObjId(h.road, n);
        tRoadLink got{};
        ASSERT_EQ(RoadGetLink(h.road, id, &got), 0);
        free(got.material);
        const Expect &e = expect[n];
        EXPECT_EQ(got.junction0, e.junction0);
        EXPECT_EQ(got.arm0, e.arm0);
        EXPECT_EQ(got.junction1, e.junction1);
        EXPECT_EQ(got.arm1, e.arm1);
        EXPECT_NEAR(got.node0[0], e.x0, 1e-9);
        EXPECT_NEAR(got.node0[1], e.y0, 1e-9);
        EXPECT_NEAR(got.heading0, e.heading0, 1e-9);
        EXPECT_NEAR(RoadGetLinkLength(h.road, id), e.length, 1e-9);
    }
    // The arm the link could not take stays free for another.
    EXPECT_LT(juncRec(h.road, RoadJuncIdGetJuncObjId(h.road, 0))->arms[0]->linkIdx, 0);
}

// The optional values of "FileAddParam" (mesh texture lengths, mesh material, reversed) count each
// on its own: one that cannot be read is 0 or none, the others are kept.
TEST(RoadFileRead, FileSegmentOptionalValuesCountEachOnItsOwn)
{
    const std::string file = dataFile("track.kml");
    const struct {
        const char *optional; // behind the 13 required values
        double texU, texV;
        const char *material;
        int reversed;
    } cases[] = {
        {"", 0, 0, nullptr, 0},
        {"3 4 Asphalt 1", 3, 4, "Asphalt", 1},
        {"abc 2 Asphalt 1", 0, 2, "Asphalt", 1},
        {"3 x Asphalt 1", 3, 0, "Asphalt", 1},
        {"3 4 Asphalt yes", 3, 4, "Asphalt", 0},
        {"3 4 - 1", 0, 0, nullptr, 1}, // the texture lengths go with a material
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.optional);
        RoadHolder h;
        const std::string text = roadHead() + "Link.0.Seg.0.Type = File\nLink.0.Seg.0.File = " + file +
                                 "\nLink.0.Seg.0.FileAddParam = 0 0 0 0 0 1 1 1 1 1 1 1 1 " + c.optional + "\n";
        ASSERT_EQ(readText(h.road, text), 0) << lastError(h.road);
        int segId = -1;
        for (int id = 0; id <= h.road->maxUsedObjId && segId < 0; ++id)
            if (RoadGetObjectType(h.road, id) == ROAD_OBJ_SEGMENT)
                segId = id;
        tRoadSegment seg{};
        ASSERT_EQ(RoadGetSegment(h.road, segId, &seg), 0);
        EXPECT_EQ(seg.meshTexU, c.texU);
        EXPECT_EQ(seg.meshTexV, c.texV);
        EXPECT_EQ(std::string(seg.meshMaterial ? seg.meshMaterial : "(none)"), c.material ? c.material : "(none)");
        EXPECT_EQ(seg.reversed, c.reversed);
        free(seg.fileName);
        free(seg.meshMaterial);
        free(seg.points);
    }
}

// A link with more segments than one line may hold is refused with the limit in the message, before
// any of them is built.
TEST(RoadFileRead, SegmentsBeyondTheLimitOfALinkAreRefusedAtOnce)
{
    std::string text = roadHead();
    text.reserve(size_t(ROAD_MAX_SEGMENTS) * 40);
    for (int k = 0; k <= ROAD_MAX_SEGMENTS; ++k)
        text += "Link.0.Seg." + std::to_string(k) + ".Type = Straight\n";
    RoadHolder h;
    EXPECT_EQ(readText(h.road, text), -12);
    EXPECT_TRUE(anyError(h.road, "read link 'Link.0' failed: more than 500000 segments ('Link.0.Seg.500000')"))
        << lastError(h.road);
    EXPECT_EQ(countOf(h.road, ROAD_OBJ_SEGMENT), 0);
}

TEST(RoadFileRead, LaneSectionsWidthsAndProfiles)
{
    LogCatcher log;
    RoadHolder h;
    std::string text = roadHead() + straightLink(0, 100.0) +
                       "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneR.0 = 0 3 3 0 0 0 0\n"
                       "Link.0.LaneSection.1.Start = 0\nLink.0.LaneSection.1.LaneR.0 = 0 9 9 0 0 0 0\n"
                       "Link.0.ElevationProfile:\n\t0 5 0\n";
    ASSERT_EQ(readText(h.road, text), 0) << lastError(h.road);
    const tLink *link = linkRec(h.road, RoadLinkIdGetLinkObjId(h.road, 0));
    ASSERT_EQ(link->nLS, 1);
    EXPECT_EQ(link->firstLS->right[0]->widthStart, 3.0);
    EXPECT_TRUE(log.has("lane section 'Link.0.LaneSection.1' starts at 0")) << log.all();
    ASSERT_EQ(link->zp[0].input.count, 1);
    const auto *node = reinterpret_cast<const tNode1D *>(link->zp[0].input.elems[0]);
    EXPECT_EQ(node->kind, 0);
    EXPECT_EQ(link->zp[0].smoothing, 0.0);
    for (const tRoadZP &zp : link->zp)
        EXPECT_GE(zp.id, 0); // every link has all three profiles

    // A link's first lane section starts at 0 whatever start the file gives it.
    RoadHolder late;
    ASSERT_EQ(
        readText(late.road, roadHead() + straightLink(0, 100.0) +
                                "Link.0.LaneSection.0.Start = 10\nLink.0.LaneSection.0.LaneR.0 = 0 3 3 0 0 0 0\n"),
        0)
        << lastError(late.road);
    const tLink *lateLink = linkRec(late.road, RoadLinkIdGetLinkObjId(late.road, 0));
    EXPECT_EQ(lateLink->firstLS->start, 0.0);
    EXPECT_NEAR(lateLink->firstLS->length, 100.0, 1e-9);

    // A 5.x width row at s 10 with reference 2, kind 3 and a value of -999: reference 0, kind 0.
    RoadHolder old;
    std::string v5 = roadHead("5.0") + straightLink(0, 100.0) +
                     "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneR.0 = 0 3 3 0 0 0 0\n"
                     "Link.0.LaneSection.0.LaneR.0.Width:\n\t10 2 3 3.2 -999 0 0\n";
    ASSERT_EQ(readText(old.road, v5), 0) << lastError(old.road);
    const tLane *lane = linkRec(old.road, RoadLinkIdGetLinkObjId(old.road, 0))->firstLS->right[0];
    bool found = false;
    for (int i = 0; i < lane->widths.count; ++i) {
        const auto *n = reinterpret_cast<const tNode1D *>(lane->widths.elems[i]);
        if (std::fabs(n->sIn - 10.0) < 1e-9) {
            found = true;
            EXPECT_EQ(n->h.sRef, 0);
            EXPECT_EQ(n->kind, 0);
        }
    }
    EXPECT_TRUE(found);

    // 5.x junctions: nine angles fail; eight angles with three lengths give arm types 0 and 2.
    for (int angles : {9, 8}) {
        RoadHolder j;
        std::string alpha;
        for (int k = 0; k < angles; ++k)
            alpha += " " + std::to_string(k * 40);
        int rv = readText(j.road, roadHead("5.1") + "Junction.0.Knot = 0 0 0\nJunction.0.ArmAlpha =" + alpha +
                                      "\nJunction.0.ArmLength = 5 5 5\nJunction.0.MainArms = 0 1\n" +
                                      straightLink(0, 10.0, 100.0));
        if (angles == 9) {
            EXPECT_EQ(rv, -13);
            continue;
        }
        ASSERT_EQ(rv, 0) << lastError(j.road);
        const tJunc *junc = juncRec(j.road, RoadJuncIdGetJuncObjId(j.road, 0));
        ASSERT_EQ(junc->nArms, 8);
        EXPECT_EQ(junc->arms[0]->extType, 0);
        EXPECT_EQ(junc->arms[2]->extType, 0);
        EXPECT_EQ(junc->arms[3]->extType, 2);
    }
}

TEST(RoadFileRead, RoutesAndAreas)
{
    LogCatcher log;
    RoadHolder h;
    std::string text = roadHead() + straightLink(0, 100.0) + straightLink(1, 60.0, 50.0) +
                       "Route.0:\n\t0\n\t7\n\t1\n"
                       "Route.1.LinkList:\n\t1 0\nRoute.1.Reverse = 2\n"
                       "Route.2.Name = Route_1\nRoute.2.LinkList:\n\t0 0\n"
                       "Area.1.Type = 3\nArea.1.PointList:\n\t0 0 0\n\t1 0 0\n\t1 1 0\n"
                       "LanePath.0 = 500 3 1 2 3 4\n";
    // Routes are named in order: the third names itself "Route_1", which then is taken.
    ASSERT_EQ(readText(h.road, text), 0) << lastError(h.road);
    ASSERT_EQ(h.road->nRoutes, 3);
    EXPECT_STREQ(h.road->routes[0]->name, "Route_0");
    EXPECT_STREQ(h.road->routes[1]->name, "Route_1");
    EXPECT_EQ(h.road->routes[0]->sections.count, 2); // link 0, then the closing element
    EXPECT_TRUE(anyMessage(h.road, 0, "link 7 is not defined"));
    EXPECT_TRUE(log.has("route 'Route.0': link 7 is not defined")) << log.all();
    EXPECT_EQ(reinterpret_cast<tRoadRouteSection *>(h.road->routes[1]->sections.elems[0])->forward, 1);
    EXPECT_TRUE(log.has("route 0 - no path definition -> creating path automatically")) << log.all();
    EXPECT_EQ(h.road->nAreas, 0);
    EXPECT_EQ(h.road->nLanePaths, 0);

    // Names made unique: the second unnamed route finds "Route_1" taken.
    RoadHolder n;
    ASSERT_EQ(readText(n.road, roadHead() + straightLink(0, 100.0) +
                                   "Route.0.Name = Route_1\nRoute.0:\n\t0\n"
                                   "Route.1:\n\t0\nArea.0.Type = 2\nArea.0.PointList:\n\t0 0 0\n\t5 5 0\n"),
              0);
    EXPECT_STREQ(n.road->routes[1]->name, "Route_1_0");
    ASSERT_EQ(n.road->nAreas, 1);
    EXPECT_EQ(n.road->areas[0]->nPoints, 2);
    EXPECT_EQ(RoadGetObjectType(n.road, n.road->areas[0]->id), ROAD_OBJ_AREA);

    // A route key without links stops the routes and areas; the read still succeeds, loudly.
    RoadHolder s;
    ASSERT_EQ(readText(s.road, roadHead() + straightLink(0, 100.0) +
                                   "Route.0.Name = Empty\n"
                                   "Area.0.Type = 2\nArea.0.PointList:\n\t0 0 0\n"),
              0);
    EXPECT_TRUE(anyError(s.road, "no routes defined?"));
    EXPECT_TRUE(anyError(s.road, "error ocurred while reading 'Route.0'"));
    EXPECT_TRUE(log.has("reading 'Route.0': no routes defined?")) << log.all();
    EXPECT_EQ(s.road->nAreas, 0);
}

TEST(RoadFileRead, BumpsAndMarkers)
{
    LogCatcher log;
    RoadHolder h;
    std::string text = roadHead() + straightLink(0, 100.0) +
                       "Link.0.Marker.0.Type = DrvSpeed\nLink.0.Marker.0.Param = 10 0 20 0 0 0 1 1 50 -\n"
                       "Link.0.Marker.1.Type = DrivManCmd\nLink.0.Marker.1.Param = 20 0 1 \"\"\n"
                       "Link.0.Marker.2.Type = Gate\nLink.0.Marker.2.Param = 30 0 30 0 0 0 1 2.5 open\n"
                       "Link.0.Marker.3.Type = Pylon\nLink.0.Marker.3.Param = 40 0 0 0 0 1\n"
                       "Link.0.Bump.0.Type = Mesh\nLink.0.Bump.0.Param = 50 0 0 0 0 0 0 2 1 1 1 1 1\n"
                       "Link.0.Bump.0.DeltaU = 0 1 1\nLink.0.Bump.0.DeltaV = 0 2\nLink.0.Bump.0.Elevation = 0.1 0.2\n"
                       "Link.0.Bump.1.Type = Cone\nLink.0.Bump.1.Param = 60 0 0 0 0 0 0 0.1 2 x 1 1\n"
                       "Link.0.Bump.2.Type = Unknown\nLink.0.Bump.3.Type = Beam\n"
                       "Link.0.Bump.3.Param = 70 0 0 0 0 0 0 0.1 1 1 1 2\n";
    ASSERT_EQ(readText(h.road, text), 0) << lastError(h.road);
    EXPECT_TRUE(anyMessage(h.road, 0, "reading 'Link.0.Marker.0.Param': invalid parameters - ignored"));
    EXPECT_TRUE(anyMessage(h.road, 0, "reading 'Link.0.Marker.3.Param': invalid parameters - ignored"));
    // Entries that are skipped are logged with their keys.
    EXPECT_TRUE(log.has("reading 'Link.0.Marker.0.Param': invalid parameters - ignored")) << log.all();
    EXPECT_TRUE(log.has("reading 'Link.0.Bump.1.Param': invalid parameters - ignored")) << log.all();
    EXPECT_TRUE(log.has("reading 'Link.0.Bump.2.Type': unknown bump type 'Unknown'")) << log.all();
    const tRefLine *line = linkRec(h.road, RoadLinkIdGetLinkObjId(h.road, 0))->refLine;
    ASSERT_EQ(line->items[ROAD_ITEMS_MARKER].count, 2);
    tRoadMarkerDrivMan cmd{};
    ASSERT_EQ(RoadGetMarker(h.road, line->items[ROAD_ITEMS_MARKER].items[0]->objId, &cmd), 0);
    EXPECT_STREQ(cmd.text, "");
    free(cmd.text);
    const tRoadMarkerTypeInfo *gate = RoadGetMarkerTypeInfoByName(h.road, "Gate");
    ASSERT_NE(gate, nullptr);
    EXPECT_STREQ(gate->format, "ds");
    // The mesh from its tables and the beam are there; the cone with a word for a number and the
    // bump of an unknown kind are not.
    ASSERT_EQ(line->items[ROAD_ITEMS_BUMP].count, 2);
    const auto *mesh = reinterpret_cast<const tRoadBump *>(line->items[ROAD_ITEMS_BUMP].items[0]);
    ASSERT_EQ(mesh->objType, ROAD_OBJ_BUMP_MESH);
    EXPECT_EQ(mesh->k.mesh.grid->nu, 2);
    EXPECT_NEAR(mesh->k.mesh.grid->heights[1][0], 0.2, 1e-6);
}

TEST(RoadFileRead, SensorAndSceneryObjects)
{
    LogCatcher log;
    std::string objects =
        "Link.0.RoadMarking.0 = 0 0 50 0 0 0 0.1 0 1 3 0 0 0 0 0 4 white\n"
        "Link.0.RoadMarking.1 = 0 0 50 0 0 0 0.1 0 1 1 0 0 0 0 0 4 white\n"
        "Link.0.RoadMarking.2 = 10 0 50 0 0 0 0.1 0 1 1 0 0 0 0 0 4 white\n"
        "Link.0.RoadMarking.2.PointList:\n\t0 0\n\t10 1\n\t20 1\n"
        "Link.0.Mount.0 = 30 0 -5 0 2 1 0 0 0\n"
        "Link.0.Mount.1 = 35 0 -5 0 2000000000 1 0 0 0\n"
        "Link.0.Mount.0.0 = 0 2 0 0 0 0 0 -1 1 1 Stop \"\" \"\" 0 0 0 - \"\" \"\" 0 0 0 - \"\" \"\" 0 0 0\n"
        "Link.0.Mount.0.0.Size = 0.6 0.6\n"
        "Link.0.Mount.0.1 = 0 1 0 0 0 0 0 -1 1 1 Yield \"\" \"\" 0 0 0 - \"\" \"\" 0 0 0 - \"\" \"\" 0 0 0\n"
        "Link.0.Mount.0.2 = 0 3 0 0 0 0 0 -1 1 1 Stop \"\" \"\" 0 0 0 - \"\" \"\" 0 0 0 - \"\" \"\" 0 0 0\n"
        "Link.0.Mount.0.2.Size = 0.6 0.6\n"
        "Link.0.RoadBridge.0 = 10 0 20 0 1 2 2 0 0\n"
        "Link.0.RoadBridge.1 = 30 0 40 0 1 2 2 0 0 Standard \"\"\n"
        "Link.0.GuidePost.0 = 0 0 60 x 5 0 25\n"
        "Link.0.GuidePost.1 = 0 0 60 0 5 0 25\n"
        "Link.0.TreeStrip.0 = 0 0 80 0 12 0 5 10 8 10 1 1\n"
        "Link.0.SignPlate.0 = 40 0 8 0 2 1 90 0 0 plate.png\n"
        "Link.0.GeoObject.0 = 0 0 80 0 -9 0 20 1 0 0 0 1 1 1 0 house.obj\n"
        "Link.0.RoadPainting.0 = 70 0 -1.75 0 4 1 1.5 arrow.png\n"
        "Link.0.TrfBarrier.0 = 0 0 50 0 7 0 0 0 2 0 0 0 0 0 steel concrete\n"
        "Link.0.TrfBarrier.0.Tex0 = 2 2\n";
    RoadHolder h;
    ASSERT_EQ(readText(h.road, roadHead() + straightLink(0, 100.0) + objects), 0) << lastError(h.road);
    const tRefLine *line = linkRec(h.road, RoadLinkIdGetLinkObjId(h.road, 0))->refLine;
    // Markings: no points with a point interpolation, or the kind 3, are never added.
    ASSERT_EQ(line->items[ROAD_ITEMS_ROADMARKING].count, 1);
    EXPECT_EQ(reinterpret_cast<const tRoadSensorObj *>(line->items[ROAD_ITEMS_ROADMARKING].items[0])->p.marking.nPoints,
              3);
    // The mount reads its first two parts only; the one without a size is left out. A count of
    // parts far beyond the keys there costs nothing.
    EXPECT_EQ(countOf(h.road, ROAD_OBJ_TRFSIGN), 1);
    EXPECT_TRUE(log.has("reading 'Link.0.Mount.0.1.Size': invalid parameters - ignored")) << log.all();
    int *signs = nullptr;
    ASSERT_EQ(RoadGetTrfSignObjIds(h.road, line->items[ROAD_ITEMS_MOUNT].items[0]->objId, &signs), 1);
    tRoadTrafficSign sign{};
    ASSERT_EQ(RoadGetSensorObject(h.road, signs[0], &sign), 0);
    EXPECT_STREQ(sign.variant, "Default");
    free(signs);
    freeSign(sign);
    // An unreadable bridge ends the bridges; an unreadable guide post only itself.
    EXPECT_EQ(countOf(h.road, ROAD_OBJ_BRIDGE), 0);
    EXPECT_EQ(countOf(h.road, ROAD_OBJ_GUIDEPOST), 1);
    for (int type :
         {ROAD_OBJ_TREESTRIP, ROAD_OBJ_SIGNPLATE, ROAD_OBJ_GEOMETRY, ROAD_OBJ_ROADPAINTING, ROAD_OBJ_TRFBARRIER})
        EXPECT_EQ(countOf(h.road, type), 1) << type;
    const auto *barrier = reinterpret_cast<const tRoadSensorObj *>(line->items[ROAD_ITEMS_TRFBARRIER].items[0]);
    EXPECT_STREQ(barrier->p.barrier.PMaterial, "concrete");
    EXPECT_EQ(barrier->p.barrier.GTexScale[0], 2.0);

    // Everything read is written back and reads the same again.
    Inf written;
    ASSERT_EQ(RoadWriteInf(h.road, written, nullptr), 0) << lastError(h.road);
    RoadHolder again;
    ASSERT_EQ(RoadReadInf(again.road, written), 0) << lastError(again.road);
    for (int type : {ROAD_OBJ_ROADMARKING, ROAD_OBJ_MOUNT, ROAD_OBJ_TRFSIGN, ROAD_OBJ_GUIDEPOST, ROAD_OBJ_TREESTRIP,
                     ROAD_OBJ_SIGNPLATE, ROAD_OBJ_GEOMETRY, ROAD_OBJ_ROADPAINTING, ROAD_OBJ_TRFBARRIER})
        EXPECT_EQ(countOf(again.road, type), countOf(h.road, type)) << type;

    // A 5.x road painting turns the other way.
    RoadHolder old;
    ASSERT_EQ(readText(old.road, roadHead("5.0") + straightLink(0, 100.0) +
                                     "Link.0.RoadPainting.0 = 70 0 -1.75 0 4 1 1.5 arrow.png\n"),
              0);
    const tRefLine *oldLine = linkRec(old.road, RoadLinkIdGetLinkObjId(old.road, 0))->refLine;
    ASSERT_EQ(oldLine->items[ROAD_ITEMS_ROADPAINTING].count, 1);
    EXPECT_EQ(
        reinterpret_cast<const tRoadSensorObj *>(oldLine->items[ROAD_ITEMS_ROADPAINTING].items[0])->p.painting.yaw,
        -1.5);
}

} // namespace
