// Road files, writing: a written network reads back as the same network and a second write is
// byte-identical; the formatter's conversions and limits; keys, prefixes, identification,
// creator date, lanes, widths, profiles and routes as written; failed writes; the conversion of a
// test run to one holding its road.
#include "RoadFileInternal.h"
#include "RoadFileTestUtil.h"

#include "common/FileSizeLimit.h"

#include <cmath>
#include <ctime>
#include <unistd.h>

using namespace roadfiletest;

namespace {

std::string format(const char *fmt, ...)
{
    std::string out;
    va_list ap;
    va_start(ap, fmt);
    int rv = roadfile::fmtStr(out, fmt, ap);
    va_end(ap);
    return rv < 0 ? "FAILED:" + out : out;
}

// Every object id of a road with its type, and the road's geometry on a grid of (s, t).
struct Snapshot {
    std::map<int, int> types;
    std::vector<double> points;
    std::vector<double> routeLengths;
    explicit Snapshot(tRoad *road, bool idsOfFileObjectsOnly = false)
    {
        for (int id = 0; id <= road->maxUsedObjId; ++id) {
            int type = RoadGetObjectType(road, id);
            bool unwritable =
                type == ROAD_OBJ_NODE1D || type == ROAD_OBJ_NODE2D || type == ROAD_OBJ_ARP || type == ROAD_OBJ_PATHNODE;
            if (type >= 0 && !(idsOfFileObjectsOnly && unwritable))
                types[id] = type;
        }
        for (int i = 0; i < road->linkCapacity; ++i) {
            const tLink *link = road->links[i];
            if (!link)
                continue;
            for (double f = 0.0; f <= 1.0; f += 0.125)
                for (double t : {-3.0, 0.0, 2.5}) {
                    double xyz[3] = {0, 0, 0};
                    EXPECT_EQ(roadLinkCalcXYZ(road, i, xyz, nullptr, f * link->refLine->length, t), 0);
                    points.insert(points.end(), xyz, xyz + 3);
                }
        }
        for (int i = 0; i < road->routeCapacity; ++i)
            if (road->routes[i])
                routeLengths.push_back(road->routes[i]->length);
    }
    void expectSame(const Snapshot &o, bool countsOnly = false) const
    {
        if (countsOnly) {
            std::map<int, int> a, b;
            for (auto [id, type] : types)
                ++a[type];
            for (auto [id, type] : o.types)
                ++b[type];
            EXPECT_EQ(a, b);
        } else {
            for (auto [id, type] : types)
                EXPECT_EQ(o.types.count(id) ? o.types.at(id) : -1, type) << "object " << id;
            for (auto [id, type] : o.types)
                EXPECT_TRUE(types.count(id)) << "object " << id << " of type " << type;
        }
        ASSERT_EQ(points.size(), o.points.size());
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_NEAR(points[i], o.points[i], 1e-7) << i;
        ASSERT_EQ(routeLengths.size(), o.routeLengths.size());
        for (size_t i = 0; i < routeLengths.size(); ++i)
            EXPECT_NEAR(routeLengths[i], o.routeLengths[i], 1e-7);
    }
};

// The value of a key of a written file, or "<missing>".
std::string keyOf(tInfos *inf, const char *key)
{
    const char *v = nullptr;
    if (InfoGetStr(&v, inf, key) == 0)
        return v;
    char **lines = nullptr;
    if (InfoGetTxt(&lines, inf, key) != 0)
        return "<missing>";
    std::string out;
    for (char **l = lines; *l; ++l)
        out += std::string(*l) + "\n";
    free(lines);
    return out;
}

TEST(RoadFileWrite, WrittenNetworkReadsBackTheSameAndWritesIdentically)
{
    auto dir = vqtest::ScratchDir();
    for (int features : {0, 1}) {
        SCOPED_TRACE(features);
        std::string first = (dir / ("first" + std::to_string(features) + ".rd6")).string();
        std::string second = (dir / ("second" + std::to_string(features) + ".rd6")).string();
        RoadHolder a, b;
        a.road->features = b.road->features = features;
        ASSERT_EQ(RoadReadInfoFile(a.road, dataFile("Circuit.rd6").c_str()), 0) << lastError(a.road);
        ASSERT_EQ(RoadWriteFile(a.road, first.c_str(), nullptr), 0) << lastError(a.road);
        ASSERT_EQ(RoadReadInfoFile(b.road, first.c_str()), 0) << lastError(b.road);
        ASSERT_EQ(RoadWriteFile(b.road, second.c_str(), nullptr), 0) << lastError(b.road);
        EXPECT_EQ(slurp(first), slurp(second));
        // Without ids in the file every object gets the id it had; with them, every object the
        // file can name keeps its id and the rest (width and profile nodes) are as many as before.
        Snapshot sa(a.road, features != 0), sb(b.road, features != 0);
        sa.expectSame(sb);
        Snapshot(a.road).expectSame(Snapshot(b.road), true);

        // Lanes without width nodes, texts with quotes and backslashes, the profile kinds.
        const tLink *link0 = linkRec(b.road, RoadLinkIdGetLinkObjId(b.road, 0));
        EXPECT_EQ(link0->firstLS->nLeft, 2);
        EXPECT_EQ(link0->firstLS->nRight, 2);
        const tRefLine *line0 = link0->refLine;
        tRoadMarkerDrivMan cmd{};
        ASSERT_EQ(RoadGetMarker(b.road, line0->items[ROAD_ITEMS_MARKER].items[1]->objId, &cmd), 0);
        EXPECT_STREQ(cmd.text, "Log \"at s=20\" C:\\temp");
        free(cmd.text);
        tRoadBumpBeam beam{};
        ASSERT_EQ(RoadGetBump(b.road, line0->items[ROAD_ITEMS_BUMP].items[0]->objId, &beam), 0);
        EXPECT_STREQ(beam.material, "Textures\\Road\\bump.jpg");
        free(beam.material);
        free(beam.options);
        Inf written;
        tInfoErrMsg *errs = nullptr;
        ASSERT_EQ(InfoRead(&errs, written, first.c_str()), 0);
        EXPECT_EQ(keyOf(written, "Link.1.SlopeProfile.Params"), "1 0");
        EXPECT_EQ(keyOf(written, "FileCreator"), "Velmotra 6.0.3");
        EXPECT_EQ(keyOf(written, "MaxUsedObjId"), features ? std::to_string(a.road->maxUsedObjId) : "-1");
        EXPECT_EQ(keyOf(written, "Link.0.ID"), features ? std::to_string(link0->id) : "<missing>");
        EXPECT_EQ(keyOf(written, "Junction.0.Friction"), "<missing>");
        EXPECT_EQ(keyOf(written, "Link.1.Friction"), "1");
        EXPECT_EQ(keyOf(written, "Route.0.LinkList"), "0 0\n1 0\n");
    }
}

TEST(RoadFileWrite, Formatter)
{
    struct Case {
        std::string got;
        const char *want;
    } cases[] = {
        {format("%g", 5e-10), "0"},
        {format("%d", 5e-10), "0.000000000500000"},
        {format("%g", 0.1), "0.1"},
        {format("%g", 123456789.123), "123456789.123"},
        {format("%f", 3.14159265), "3.14159"},
        {format("%D", 2.0), "2.000"},
        {format("%i %%", -7), "-7 %"},
        {format("%S", "say \"hi\" C:\\dir"), "\"say \\\"hi\\\" C:\\\\dir\""},
        {format("%s", ""), ""},
        {format("%s %i", "", 1), "\"\" 1"},
        {format("%S", ""), "\"\""},
        {format("%q"), "%q"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want);
    // 1e300 with fixed decimals is written whole; a value that would pass 1023 characters is not
    // written at all, and what stood before it stays.
    std::string big = format("%d", 1e300);
    EXPECT_EQ(big.size(), 301u + 16u);
    EXPECT_EQ(big.substr(0, 5), "10000");
    std::string over = format("%s %d %d %d", std::string(500, 'a').c_str(), 1e300, 1e300, 1e300);
    EXPECT_EQ(over, "FAILED:" + std::string(500, 'a') + " " + big + " ");
}

TEST(RoadFileWrite, KeysPrefixesAndIdentification)
{
    RoadHolder h;
    ASSERT_EQ(readText(h.road, roadHead() + straightLink(0, 100.0) + "Route.0:\n\t0\n"), 0);
    char before[16], after[16];
    time_t now = time(nullptr);
    // The creator stamp puts the day before the month.
    strftime(before, sizeof(before), "%Y-%d-%m", localtime(&now));
    Inf plain, inRun;
    ASSERT_EQ(RoadWriteInf(h.road, plain, nullptr), 0);
    now = time(nullptr);
    strftime(after, sizeof(after), "%Y-%d-%m", localtime(&now));
    std::string creator = keyOf(plain, "FileCreator");
    EXPECT_EQ(creator.rfind("pavetool 6.0.3, ", 0), 0u) << creator;
    std::string date = creator.substr(16, 10);
    EXPECT_TRUE(date == before || date == after) << creator;
    EXPECT_EQ(keyOf(plain, "FileIdent"), "KVTRoad 6.0");
    EXPECT_EQ(keyOf(plain, "Route.0.Length"), "100");
    EXPECT_EQ(keyOf(plain, "Link.0.Junctions"), "-2 -1 -2 -1");

    h.road->features = 4;
    ASSERT_EQ(RoadWriteInf(h.road, inRun, "Road"), 0);
    EXPECT_EQ(keyOf(inRun, "Road.FileIdent"), "KVTRoad 6.99");
    EXPECT_EQ(keyOf(inRun, "Road.FileCreator"), "<missing>");
    EXPECT_EQ(keyOf(inRun, "Road.Route.0.Length"), "100");
    EXPECT_EQ(keyOf(inRun, "Road.Link.0.Seg.0.Type"), "Straight");
    EXPECT_EQ(keyOf(inRun, "Route.0.LinkList"), "0 0\n");
    EXPECT_EQ(keyOf(inRun, "Road.MaxUsedObjId"), "-1");
    EXPECT_EQ(keyOf(inRun, "Road.Link.0.ID"), "<missing>");

    // A value that does not fit is reported, with its key.
    RoadSetCreatorStr(h.road, std::string(2000, 'c').c_str());
    Inf tooLong;
    EXPECT_EQ(RoadWriteInf(h.road, tooLong, nullptr), -1);
    EXPECT_TRUE(anyError(h.road, "writing road: value too long for key 'FileCreator'")) << lastError(h.road);
}

TEST(RoadFileWrite, LanesWidthsSegmentsAndRoutes)
{
    RoadHolder h;
    std::string text = roadHead() +
                       "Junction.0.Knot = 100 0 0\nJunction.0.MainArms = 0 1\nJunction.0.Arm.0 = 0 0 5\n"
                       "Junction.0.Arm.1 = 180 0 5\n"
                       "Link.0.Junctions = -2 -1 0 1\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 80\n"
                       "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneR.0 = 0 3 3 0 0 0 0\n"
                       "Link.0.LaneSection.0.LaneR.0.Width:\n\t10 0 4 3.5 0.01 0 0\n\t20 0 2 3.5 0.25 -999 -999\n"
                       "Link.0.LaneSection.0.LaneR.1 = 0 2 2 0 0 0 0\n"
                       "Link.1.Junctions = 0 0 -2 -1\nLink.1.Seg.0.Type = Straight\nLink.1.Seg.0.Param = 50\n"
                       "Route.0.LinkList:\n\t0 0\n\t1 0\nRoute.0.Sec.1.SVecFac = 2 0\n";
    ASSERT_EQ(readText(h.road, text), 0) << lastError(h.road);
    // The update closed the gap to the junction with a connect segment of its own.
    const tRefLine *line = linkRec(h.road, RoadLinkIdGetLinkObjId(h.road, 0))->refLine;
    ASSERT_EQ(line->nSegs, 2);
    EXPECT_EQ(line->lastSeg->kind, 8);
    Inf out;
    ASSERT_EQ(RoadWriteInf(h.road, out, nullptr), 0) << lastError(h.road);
    EXPECT_EQ(keyOf(out, "Link.0.Seg.1.Type"), "<missing>");
    EXPECT_EQ(keyOf(out, "Link.0.LaneSection.0.LaneR.0.Width"),
              "10.000000000000000 0 4 3.500000000000000 0.010000000000000 0.000000000000000 0.000000000000000\n"
              "20 0 2 3.5 0.25 -999 -999\n");
    EXPECT_EQ(keyOf(out, "Link.0.LaneSection.0.LaneR.1"), "0 2 2 0 0 0 0");
    EXPECT_EQ(keyOf(out, "Link.0.LaneSection.0.LaneR.1.Width"), "<missing>");
    EXPECT_EQ(keyOf(out, "Route.0.LinkList"), "0 0\n1 0\n");
    EXPECT_EQ(keyOf(out, "Route.0.Sec.0.SVecFac"), "<missing>");
    EXPECT_EQ(keyOf(out, "Route.0.Sec.1.SVecFac"), "2 1");
}

TEST(RoadFileWrite, FailedWritesLeaveTheOldFile)
{
    auto dir = vqtest::ScratchDir();
    RoadHolder h;
    ASSERT_EQ(readText(h.road, roadHead() + straightLink(0, 30.0)), 0);
    EXPECT_EQ(RoadWriteFile(h.road, (dir / "no" / "such" / "dir.rd6").string().c_str(), nullptr), -1);
    EXPECT_TRUE(anyError(h.road, "failed to write file")) << lastError(h.road);

    // A write that fails half-way (here at a file-size limit, as on a full disk) leaves the old file
    // as it was.
    std::string path = (dir / "keep.rd6").string();
    spit(path, "old contents\n");
    EXPECT_EQ(vqtest::WithFileSizeLimit(16, [&] { return RoadWriteFile(h.road, path.c_str(), nullptr); }), -1);
    EXPECT_TRUE(anyError(h.road, "failed to write file '" + path + "': File write error")) << lastError(h.road);
    EXPECT_EQ(slurp(path), "old contents\n");
}

// Every optional word left out, as a lone "-" anywhere in a line: a sign without variant and
// supplementary signs, a light without name and start condition. What the writer writes reads back
// as written (none stays none), and a second write gives the same file.
TEST(RoadFileWrite, WordsLeftOutReadBackAsNone)
{
    auto dir = vqtest::ScratchDir();
    const std::string text = roadHead() + straightLink(0, 200.0) +
                             "Link.0.Mount.0 = 60 0 -5 0 2 1 0 0 0\n"
                             "Link.0.Mount.0.0 = 0 2.5 0 0 0 0 0 -1 1 1 SpeedLimit - - 60 0 0 - - - 0 0 0 - - - 0 0 0\n"
                             "Link.0.Mount.0.0.Size = 0.6 0.6\n"
                             "Link.0.Mount.0.1 = 1 3 0 0 0 0 0 - 1 1 0 - 0 0 20 3 20 2 0\n";
    // The first write adds what an older file leaves out (margins); from then on a written file
    // reads back and writes again as it was.
    RoadHolder a, b, c;
    tRoad *roads[3] = {a.road, b.road, c.road};
    std::string written[3];
    for (int k = 0; k < 3; k++) {
        const std::string from = k == 0 ? (dir / "given.rd6").string() : written[k - 1];
        if (k == 0)
            spit(from, text);
        written[k] = (dir / ("written" + std::to_string(k) + ".rd6")).string();
        ASSERT_EQ(RoadReadInfoFile(roads[k], from.c_str()), 0) << lastError(roads[k]);
        ASSERT_EQ(RoadWriteFile(roads[k], written[k].c_str(), nullptr), 0) << lastError(roads[k]);
    }
    EXPECT_EQ(slurp(written[1]), slurp(written[2]));
    for (tRoad *road : roads) {
        int signs = 0, lights = 0;
        for (int id = 0; id <= road->maxUsedObjId; ++id) {
            const int type = RoadGetObjectType(road, id);
            if (type == ROAD_OBJ_TRFSIGN) {
                tRoadTrafficSign s{};
                ASSERT_EQ(RoadGetSensorObject(road, id, &s), 0);
                EXPECT_STREQ(s.type, "SpeedLimit");
                EXPECT_EQ(s.Attr, nullptr);
                EXPECT_EQ(s.Suppl0.type, nullptr);
                EXPECT_EQ(s.Suppl1.type, nullptr);
                freeSign(s);
                signs++;
            } else if (type == ROAD_OBJ_TRFLIGHT) {
                tRoadTrafficLight l{};
                ASSERT_EQ(RoadGetSensorObject(road, id, &l), 0);
                EXPECT_EQ(l.startCond, nullptr);
                free(l.name);
                free(l.startCond);
                lights++;
            }
        }
        EXPECT_EQ(signs, 1);
        EXPECT_EQ(lights, 1);
    }
}

// A marking that its placement refuses (it lies beyond its line's end) is stored with the others;
// shortening the link must not lose it with the next save.
TEST(RoadFileWrite, MarkingsTheirPlacementRefusedAreWrittenToo)
{
    auto dir = vqtest::ScratchDir();
    const std::string text = roadHead() + straightLink(0, 100.0) +
                             "Link.0.RoadMarking.0 = 10 0 90 0 0 100 0.12 0.5 1 0 3 2 4 1 1 0 white\n"
                             "Link.0.RoadMarking.1 = 150 0 160 0 0 100 0.12 0.5 1 0 3 2 4 1 1 0 white\n";
    RoadHolder a, b;
    ASSERT_EQ(readText(a.road, text), 0) << lastError(a.road);
    const tRefLine *line = lineOf(a.road, RoadLinkIdGetLinkObjId(a.road, 0));
    const tRoadItemList &markings = line->items[ROAD_ITEMS_ROADMARKING];
    ASSERT_EQ(markings.count, 2);
    EXPECT_EQ(markings.items[0]->active + markings.items[1]->active, 1);
    const std::string path = (dir / "written.rd6").string();
    ASSERT_EQ(RoadWriteFile(a.road, path.c_str(), nullptr), 0);
    ASSERT_EQ(RoadReadInfoFile(b.road, path.c_str()), 0) << lastError(b.road);
    EXPECT_EQ(countOf(b.road, ROAD_OBJ_ROADMARKING), 2);
}

TEST(RoadFileWrite, ConvertTestRunToInlineRoad)
{
    auto dir = vqtest::ScratchDir();
    std::string run = (dir / "Run").string();
    std::string text = "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-TestRun 6\nVehicle = Demo\n"
                       "Road.FName = " +
                       dataFile("Circuit.rd6") + "\nRoad.RouteId = 1\nRoad.VhclStartPos = 5 0 0\n";
    spit(run, text);
    ASSERT_EQ(RoadConvertInfoFile(run.c_str()), 0);
    Inf converted;
    tInfoErrMsg *errs = nullptr;
    ASSERT_EQ(InfoRead(&errs, converted, run.c_str()), 0);
    EXPECT_EQ(keyOf(converted, "Road.FName"), "<missing>");
    EXPECT_EQ(keyOf(converted, "Road.FileIdent"), "KVTRoad 6.0");
    EXPECT_EQ(keyOf(converted, "Road.RouteId"), "1");
    EXPECT_EQ(keyOf(converted, "Vehicle"), "Demo");
    RoadHolder fromRun, fromFile;
    ASSERT_EQ(RoadReadInf(fromRun.road, converted), 0) << lastError(fromRun.road);
    ASSERT_EQ(RoadReadInfoFile(fromFile.road, dataFile("Circuit.rd6").c_str()), 0);
    Snapshot(fromFile.road).expectSame(Snapshot(fromRun.road));

    // Refusals: no infofile, and a write that cannot be done; the file is not touched.
    std::string plain = (dir / "plain").string();
    spit(plain, "no infofile\n");
    EXPECT_EQ(RoadConvertInfoFile(plain.c_str()), 1);
    EXPECT_EQ(slurp(plain), "no infofile\n");
    EXPECT_EQ(RoadConvertInfoFile((dir / "missing").string().c_str()), 1);
    spit(run, text);
    EXPECT_EQ(vqtest::WithFileSizeLimit(16, [&] { return RoadConvertInfoFile(run.c_str()); }), 1);
    EXPECT_EQ(slurp(run), text);
}

} // namespace
