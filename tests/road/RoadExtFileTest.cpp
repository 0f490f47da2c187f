// External geometry files: text point-list headers and kinds, thinning of near points, series of
// elevation, slope and widths, KML line strings, errors naming file and line for malformed input,
// hostile input (overlong lines, entities), loading once per network, and File segments built
// from both kinds, including a file that disappears before the update.
#include "RoadTestNet.h"
#include "RoadTestFiles.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string lastWarning;
void captureWarn(int, const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    lastWarning = buf;
}

struct WarnCapture {
    void (*saved)(int, const char *, ...) = RoadLogWarn;
    WarnCapture()
    {
        lastWarning.clear();
        RoadLogWarn = captureWarn;
    }
    ~WarnCapture() { RoadLogWarn = saved; }
};

const tRoadExtFile *loaded(tRoad *road, int idx)
{
    return idx >= 0 && idx < road->nExtFiles ? road->extFiles[idx] : nullptr;
}

std::string xyList(const std::vector<std::pair<double, double>> &pts)
{
    std::string s = ":x y\n";
    for (auto &p : pts)
        s += std::to_string(p.first) + " " + std::to_string(p.second) + "\n";
    return s;
}

} // namespace

TEST(RoadExtFile, PointListHeaders)
{
    struct Case {
        const char *content;
        int result;
        int kind;
        int columns;
    };
    const Case cases[] = {
        {":x y z\n0 0 0\n", 1, ROAD_EXTF_XY, 3},
        {"# comment\n  \n\t:lat long\n", 1, ROAD_EXTF_LATLONG, 2},
        {":y wl x\n", 1, ROAD_EXTF_XY, 3},
        {":x x\n", 0, ROAD_EXTF_XY, 2},
        {":y z\n", 0, ROAD_EXTF_XY, 2},
        {":\n", 0, -1, 0},
        {"x y\n0 0\n", 0, -1, 0},
        {"# only comments\n", -37, -1, 0},
        {"", -37, -1, 0},
    };
    for (const Case &c : cases) {
        std::string path = scratchFile("header.txt", c.content);
        FILE *fp = fopen(path.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        int columns[8], kind = -1, n = 0;
        EXPECT_EQ(isASCII(fp, columns, &kind, &n), c.result) << c.content;
        EXPECT_EQ(kind, c.kind) << c.content;
        EXPECT_EQ(n, c.columns) << c.content;
        fclose(fp);
    }
    // Kind detection looks at the name only for the exact lower-case extensions.
    EXPECT_EQ(roadGetDataFileType(scratchFile("list.dat", ":x y\n").c_str()), ROAD_EXTF_XY);
    EXPECT_EQ(roadGetDataFileType(scratchFile("list.KML", "<kml>").c_str()), ROAD_EXTF_UNKNOWN);
    EXPECT_EQ(roadGetDataFileType("nowhere.kml"), ROAD_EXTF_KML);
    EXPECT_EQ(roadGetDataFileType(scratchFile("dig.bin", std::string("DIGROAD\0rest", 12)).c_str()), ROAD_EXTF_DIGROAD);
}

TEST(RoadExtFile, NearPointsAreThinnedButTheLastPointStays)
{
    WarnCapture warn;
    RoadHolder h;
    tRoad *road = h.get();
    int idx = roadAddExtFile(road, scratchFile("thin.txt", xyList({{0, 0}, {0.1, 0}, {1, 0}})).c_str(), 0);
    const tRoadExtFile *f = loaded(road, idx);
    ASSERT_NE(f, nullptr) << lastError(road);
    ASSERT_EQ(f->nPoints, 2);
    EXPECT_EQ(f->points[1][0], 1.0);
    EXPECT_EQ(lastWarning, "Road: number of dig. points reduced (detected min. dist 0.10m, allowed 0.25m)");
    EXPECT_NEAR(f->s[1], 1.0, 1e-12);

    idx = roadAddExtFile(road, scratchFile("thinlast.txt", xyList({{0, 0}, {1, 0}, {2, 0}, {2.2, 0}})).c_str(), 0);
    f = loaded(road, idx);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->nPoints, 4);
    EXPECT_NEAR(f->points[3][0], 2.2, 1e-9);

    EXPECT_EQ(roadAddExtFile(road, scratchFile("short.txt", xyList({{0, 0}, {0.15, 0}, {0.3, 0}})).c_str(), 0), -32);
    EXPECT_EQ(lastError(road), "reading external file: failed, length (0.3m) too short (min. length: 0.5m)");
    EXPECT_EQ(roadAddExtFile(road, scratchFile("one.txt", xyList({{0, 0}})).c_str(), 0), -32);
    EXPECT_EQ(lastError(road), "reading external file: failed, not enough points");
    EXPECT_EQ(road->nExtFiles, 2);
}

TEST(RoadExtFile, SeriesOfElevationSlopeAndWidths)
{
    RoadHolder h;
    tRoad *road = h.get();
    int idx = roadAddExtFile(road, dataFile("arc_points.txt").c_str(), 0);
    const tRoadExtFile *f = loaded(road, idx);
    ASSERT_NE(f, nullptr) << lastError(road);
    EXPECT_EQ(f->nPoints, 33);
    // Points are kept relative to the first one, which becomes the origin.
    EXPECT_EQ(f->points[0][0], 0.0);
    EXPECT_EQ(f->origin[0], 1000.0);
    EXPECT_EQ(f->origin[2], 100.0);
    ASSERT_NE(f->elev, nullptr);
    EXPECT_EQ(f->elev->count, 33);
    EXPECT_EQ(f->elev->items[0].value, 100.0);
    EXPECT_EQ(f->elev->slope0, ROAD_NOVALUE);
    ASSERT_NE(f->slope, nullptr);
    // The constant left width is sampled at the first point, after 50 m (26 chords of 1.96 m)
    // and at the last point; the right width jumps from 3.5 to 4 at point 16 (steeply), so the
    // point before is kept as well.
    ASSERT_NE(f->widthL, nullptr);
    ASSERT_EQ(f->widthL->count, 3);
    EXPECT_EQ(f->widthL->items[1].point, 26);
    EXPECT_EQ(f->widthL->items[2].point, 32);
    ASSERT_NE(f->widthR, nullptr);
    ASSERT_EQ(f->widthR->count, 4);
    EXPECT_EQ(f->widthR->items[1].point, 15);
    EXPECT_EQ(f->widthR->items[1].value, 3.5);
    EXPECT_EQ(f->widthR->items[2].point, 16);
    EXPECT_EQ(f->widthR->items[2].value, 4.0);
    EXPECT_NEAR(f->s[32], 40.0 * M_PI / 2.0, 0.01);

    // A constant width over a long straight is sampled again after every 50 m.
    std::string list = ":x y wl\n";
    for (int i = 0; i <= 120; ++i)
        list += std::to_string(i) + " 0 3.5\n";
    idx = roadAddExtFile(road, scratchFile("long.txt", list).c_str(), 0);
    f = loaded(road, idx);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->widthL->count, 4);
    EXPECT_EQ(f->widthL->items[1].point, 51);
    EXPECT_EQ(f->widthL->items[2].point, 102);
    EXPECT_EQ(f->widthL->items[3].point, 120);

    tRoadExtFData *series = nullptr;
    ASSERT_EQ(roadExtFDataAdd(road, &series, 3, 1.5), 0);
    EXPECT_EQ(series->capacity, 16);
    EXPECT_EQ(series->slope1, ROAD_NOVALUE);
    free(series->items);
    free(series);
}

TEST(RoadExtFile, LinesOfAnyLengthAreReadWhole)
{
    RoadHolder h;
    tRoad *road = h.get();
    // A data line with its extra columns far out and a comment line longer than any buffer
    // whose tail looks like a point.
    std::string content =
        ":x y\n0 0\n10 0" + std::string(5000, ' ') + "77 88\n#" + std::string(6000, 'c') + " 55 66\n20 0\n";
    int idx = roadAddExtFile(road, scratchFile("wide.txt", content).c_str(), 0);
    const tRoadExtFile *f = loaded(road, idx);
    ASSERT_NE(f, nullptr) << lastError(road);
    ASSERT_EQ(f->nPoints, 3);
    EXPECT_EQ(f->points[1][0], 10.0);
    EXPECT_EQ(f->points[2][0], 20.0);

    // The readers' line buffer refuses a line beyond its limit and goes on with the next line.
    std::string path = scratchFile("limit.txt", std::string(200, 'a') + "\nshort\n");
    FILE *fp = fopen(path.c_str(), "rb");
    tRoadLineBuf buf{};
    buf.limit = 100;
    EXPECT_EQ(readNextLine(fp, &buf), -2);
    EXPECT_EQ(readNextLine(fp, &buf), 0);
    EXPECT_STREQ(buf.text, "short\n");
    EXPECT_EQ(readNextLine(fp, &buf), 1);
    roadLineBufFree(&buf);
    fclose(fp);
}

TEST(RoadExtFile, MalformedFilesNameFileAndLine)
{
    RoadHolder h;
    tRoad *road = h.get();
    std::string bad = dataFile("bad_number.txt");
    EXPECT_EQ(roadAddExtFile(road, bad.c_str(), 0), -32);
    EXPECT_TRUE(anyError(road, "bad_number.txt': line 3: invalid number 'abc'")) << lastError(road);
    EXPECT_EQ(roadAddExtFile(road, dataFile("bad_coords.kml").c_str(), 0), -32);
    EXPECT_TRUE(anyError(road, "bad_coords.kml': invalid coordinates '8.0,49.0x,0'")) << lastError(road);
    std::string empty = scratchFile("empty.kml", "<kml><Placemark><name>x</name></Placemark></kml>\n");
    EXPECT_EQ(roadAddExtFile(road, empty.c_str(), 0), -32);
    EXPECT_TRUE(anyError(road, "empty.kml': no coordinates found"));
    std::string broken = scratchFile("broken.kml", "<kml><Placemark><LineString></Placemark></kml>\n");
    EXPECT_EQ(roadAddExtFile(road, broken.c_str(), 0), -32);
    EXPECT_TRUE(anyError(road, "broken.kml': no coordinates found")) << lastError(road);
    // Read by its words, a file that is no XML names the line of a coordinate that is no number.
    std::string words =
        scratchFile("words.kml", "<kml><Placemark><name>A & B</name><LineString><coordinates>\n"
                                 "8.0,49.0,0\n8.0,49.0x,0\n</coordinates></LineString></Placemark></kml>\n");
    EXPECT_EQ(roadAddExtFile(road, words.c_str(), 0), -32);
    EXPECT_TRUE(anyError(road, "words.kml': line 3: invalid coordinates '8.0,49.0x,0'")) << lastError(road);
    EXPECT_EQ(roadAddExtFile(road, "no/such/file.txt", 0), -30);
    EXPECT_EQ(roadAddExtFile(road, scratchFile("noheader.txt", "1 2\n3 4\n").c_str(), 0), -31);
    // A device is no geometry file: it could block or never end.
    EXPECT_EQ(roadAddExtFile(road, "/dev/zero", 0), -31);
    EXPECT_EQ(road->nExtFiles, 0);
}

TEST(RoadExtFile, KmlFirstPlacemarkBecomesTheFlatEarthOrigin)
{
    RoadHolder h;
    tRoad *road = h.get();
    int idx = roadAddExtFile(road, dataFile("track.kml").c_str(), 0);
    const tRoadExtFile *f = loaded(road, idx);
    ASSERT_NE(f, nullptr) << lastError(road);
    ASSERT_EQ(f->nPoints, 5);
    EXPECT_EQ(road->digOptions & 1, 1);
    int kind = -1;
    double xyz[3], lle[3];
    ASSERT_EQ(RoadGetGCS(road, &kind, xyz, lle), 0);
    EXPECT_NEAR(lle[0], 49.0, 1e-12);
    EXPECT_NEAR(lle[1], 8.0, 1e-12);
    EXPECT_NEAR(f->points[0][0], 0.0, 1e-9);
    // North by 0.0001 degree at the meridian radius of curvature of 49 degrees.
    double s2 = std::sin(49.0 * M_PI / 180.0);
    double M = 6378137.0 * (1 - 0.006694380004260827) / std::pow(1 - 0.006694380004260827 * s2 * s2, 1.5);
    EXPECT_NEAR(f->points[1][1], (M + 2.0) * 0.0001 * M_PI / 180.0, 1e-6);
    EXPECT_NEAR(f->points[1][0], 0.0, 1e-6);
    // Missing altitudes take the previous one (0 at first).
    ASSERT_NE(f->elev, nullptr);
    const double z[] = {0, 2, 2, 4, 4};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(f->elev->items[i].value, z[i], 1e-9) << i;

    // Loaded once: the same file under another spelling of its name gives the same index.
    std::string other = std::string(VQ_TEST_DATA_DIR) + "/road/../road/track.kml";
    EXPECT_EQ(roadAddExtFile(road, other.c_str(), 0), idx);
    EXPECT_EQ(road->nExtFiles, 1);
}

TEST(RoadExtFile, KmlEntitiesAreNeverExpanded)
{
    RoadHolder h;
    tRoad *road = h.get();
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE kml [\n <!ENTITY a \"0,0,0 0,0,0 0,0,0 0,0,0\">\n";
    for (char c = 'b'; c <= 'k'; ++c)
        bomb += std::string(" <!ENTITY ") + c + " \"&" + static_cast<char>(c - 1) + ";&" + static_cast<char>(c - 1) +
                ";&" + static_cast<char>(c - 1) + ";&" + static_cast<char>(c - 1) + ";\">\n";
    bomb += "]>\n<kml><Placemark><LineString><coordinates>\n&k;\n</coordinates></LineString></Placemark></kml>\n";
    EXPECT_EQ(roadAddExtFile(road, scratchFile("bomb.kml", bomb).c_str(), 0), -32);
    EXPECT_TRUE(anyError(road, "bomb.kml': ")) << lastError(road);

    // XML's own entities are what they stand for; an entity XML does not know is no XML.
    std::string named = "<kml><Placemark><name>A &amp; B</name><LineString><coordinates>"
                        "8,49&#10;8,49.001</coordinates></LineString></Placemark></kml>";
    int idx = roadAddExtFile(road, scratchFile("named.kml", named).c_str(), 0);
    ASSERT_GE(idx, 0) << lastError(road);
    EXPECT_EQ(road->extFiles[idx]->nPoints, 2);
    // An entity XML does not know makes the file no XML: read by its words, the text stays as it is.
    std::string bogus = "<kml><Placemark><name>&bogus;</name><LineString><coordinates>"
                        "8,49 8,49.001</coordinates></LineString></Placemark></kml>";
    idx = roadAddExtFile(road, scratchFile("bogus.kml", bogus).c_str(), 0);
    ASSERT_GE(idx, 0) << lastError(road);
    EXPECT_EQ(road->extFiles[idx]->nPoints, 2);
}

// Files that are no well-formed XML (an unescaped '&' or a "<br>" in a name or description, a file
// cut short, also with namespace prefixes) are read by their words, with a warning: the same line
// as the well-formed file gives, with the reference set by its first point, or the road's own kept.
TEST(RoadExtFile, KmlThatIsNoWellFormedXmlIsReadByItsWords)
{
    const std::string coords = "<LineString><coordinates>\n8,49,1\n8,49.0001\n8,49.0002,3\n8,49.0003\n";
    const std::string rest = "</coordinates></LineString>\n";
    const std::string next = "<Placemark><LineString><coordinates>9,50 9,50.1</coordinates></LineString></Placemark>\n";
    const std::string wellFormed = "<?xml version=\"1.0\"?>\n<kml><Document><name>Survey</name>\n<Placemark>\n" +
                                   coords + rest + "</Placemark>\n" + next + "</Document></kml>\n";
    RoadHolder good;
    const tRoadExtFile *want =
        loaded(good.get(), roadAddExtFile(good.get(), scratchFile("good.kml", wellFormed).c_str(), 0));
    ASSERT_NE(want, nullptr) << lastError(good.get());
    ASSERT_EQ(want->nPoints, 4);
    ASSERT_NE(want->elev, nullptr);

    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"ampersand", "<kml><Document><Placemark><name>Fish & chips</name>\n" + coords + rest + "</Placemark>\n" +
                          next + "</Document></kml>\n"},
        {"break", "<kml><Document><Placemark>\n" + coords + rest + "<description>first<br>second</description>\n" +
                      "</Placemark>\n" + next + "</Document></kml>\n"},
        {"cut", "<?xml version=\"1.0\"?>\n<kml><Document><Placemark>\n" + coords},
        {"prefixed", "<kml:kml><kml:Placemark><kml:name>R&D</kml:name>\n<kml:LineString><kml:coordinates>\n8,49,1\n"
                     "8,49.0001\n8,49.0002,3\n8,49.0003\n</kml:coordinates></kml:LineString></kml:Placemark>\n"
                     "<kml:Placemark><kml:LineString><kml:coordinates>9,50 9,50.1</kml:coordinates></kml:LineString>"
                     "</kml:Placemark></kml:kml>\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WarnCapture warn;
        RoadHolder h;
        tRoad *road = h.get();
        const std::string path = scratchFile(std::string(c.name) + ".kml", c.text);
        const tRoadExtFile *f = loaded(road, roadAddExtFile(road, path.c_str(), 0));
        ASSERT_NE(f, nullptr) << lastError(road);
        EXPECT_NE(lastWarning.find("reading external file '" + path + "': no well-formed XML ("), std::string::npos)
            << lastWarning;
        EXPECT_NE(lastWarning.find("): read by its words"), std::string::npos) << lastWarning;
        ASSERT_EQ(f->nPoints, want->nPoints);
        ASSERT_NE(f->elev, nullptr);
        ASSERT_EQ(f->elev->count, want->elev->count);
        for (int i = 0; i < f->nPoints; ++i) {
            EXPECT_NEAR(f->points[i][0], want->points[i][0], 1e-9) << i;
            EXPECT_NEAR(f->points[i][1], want->points[i][1], 1e-9) << i;
            EXPECT_NEAR(f->elev->items[i].value, want->elev->items[i].value, 1e-9) << i;
        }
        double lle[3];
        ASSERT_EQ(RoadGetGCS(road, nullptr, nullptr, lle), 0);
        EXPECT_NEAR(lle[0], 49.0, 1e-12);
        EXPECT_NEAR(lle[1], 8.0, 1e-12);
        EXPECT_NEAR(lle[2], 1.0, 1e-12);
    }

    // A road with a reference of its own keeps it.
    RoadHolder h;
    tRoad *road = h.get();
    const double ref[3] = {0, 0, 0}, geo[3] = {48.9999, 8.0, 0.0};
    ASSERT_EQ(RoadSetGCS(road, 0, ref, geo), 0);
    const tRoadExtFile *f = loaded(road, roadAddExtFile(road, scratchFile("own.kml", cases[1].text).c_str(), 0));
    ASSERT_NE(f, nullptr) << lastError(road);
    double lle[3];
    ASSERT_EQ(RoadGetGCS(road, nullptr, nullptr, lle), 0);
    EXPECT_NEAR(lle[0], 48.9999, 1e-12);
    EXPECT_GT(f->points[0][1], 11.0); // 0.0001 degree north of the reference
}

// KML is XML: a placemark in a comment is none, coordinates may come in CDATA sections and around
// comments, and elements may carry the namespace prefix "kml:".
TEST(RoadExtFile, KmlIsReadAsXml)
{
    RoadHolder h;
    tRoad *road = h.get();
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml:kml xmlns:kml=\"http://www.opengis.net/kml/2.2\">\n"
        "<!-- <Placemark><LineString><coordinates>1,1 2,2</coordinates></LineString></Placemark> -->\n"
        "<kml:Document><kml:Placemark><kml:name>Track</kml:name><kml:LineString><kml:coordinates>"
        "<![CDATA[8,49,1 8,49.0001]]>\n 8,49.0002,3 <!-- a note --> 8,49.0003\n"
        "</kml:coordinates></kml:LineString></kml:Placemark></kml:Document></kml:kml>\n";
    int idx = roadAddExtFile(road, scratchFile("xml.kml", text).c_str(), 0);
    const tRoadExtFile *f = loaded(road, idx);
    ASSERT_NE(f, nullptr) << lastError(road);
    ASSERT_EQ(f->nPoints, 4);
    int kind = -1;
    double xyz[3], lle[3];
    ASSERT_EQ(RoadGetGCS(road, &kind, xyz, lle), 0);
    EXPECT_NEAR(lle[0], 49.0, 1e-12);
    EXPECT_NEAR(lle[1], 8.0, 1e-12);
    ASSERT_NE(f->elev, nullptr);
    const double z[] = {0, 0, 2, 2}; // above the first point, the origin
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(f->elev->items[i].value, z[i], 1e-9) << i;
}

TEST(RoadExtFile, GeographicPointListsUseTheFlatEarthReference)
{
    RoadHolder h;
    tRoad *road = h.get();
    const double ref[3] = {100, 200, 10}, geo[3] = {48.0, 11.0, 500.0};
    ASSERT_EQ(RoadSetGCS(road, 0, ref, geo), 0);
    int idx = roadAddExtFile(road, scratchFile("geo.txt", ":lat long z\n48.0 11.0 500\n48.0 11.001 501\n").c_str(), 0);
    const tRoadExtFile *f = loaded(road, idx);
    ASSERT_NE(f, nullptr) << lastError(road);
    EXPECT_NEAR(f->origin[0], 100.0, 1e-9);
    EXPECT_NEAR(f->origin[1], 200.0, 1e-9);
    EXPECT_NEAR(f->elev->items[0].value, 10.0, 1e-9);
    double lle[3];
    const double xyz[3] = {f->origin[0] + f->points[1][0], f->origin[1] + f->points[1][1], 11.0};
    ASSERT_EQ(Roadxyz2lle(road, xyz, lle), 0);
    // The way back scales with the road z, not the elevation: close, not exact.
    EXPECT_NEAR(lle[1], 11.001, 1e-6);
    EXPECT_NEAR(lle[2], 501.0, 1e-9);
    EXPECT_EQ(RoadSetGCS(road, 1, ref, geo), -1);
    EXPECT_EQ(RoadGetGCS(road, nullptr, nullptr, nullptr), -1);
}

TEST(RoadExtFile, KmlAndPointListBecomeFileSegments)
{
    RoadHolder h;
    tRoad *road = h.get();
    // A link drawn absolutely through the KML track: it starts at the file's first point.
    int kmlLink = addLink(road, 50, 50, 0, 0);
    std::string kml = dataFile("track.kml"), points = dataFile("arc_points.txt");
    tRoadSegment seg = fileSeg(kml.c_str());
    seg.param[0] = 1.0;
    seg.useElevation = 1;
    int segId = RoadAddSegment(road, kmlLink, &seg, -1);
    ASSERT_GE(segId, 0) << lastError(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    const tRoadExtFile *f = road->extFiles[0];
    tRefLine *line = lineOf(road, kmlLink);
    EXPECT_NEAR(line->start[0], 0.0, 1e-9);
    EXPECT_NEAR(line->length, f->s[f->nPoints - 1], 1e-6);
    for (int i = 0; i < f->nPoints; ++i) {
        double st[2] = {0, 0};
        ASSERT_EQ(RoadGetLinkST(road, kmlLink, f->points[i], st, 0.0), 0);
        EXPECT_NEAR(st[1], 0.0, 1e-6) << i;
        double xyz[3];
        ASSERT_EQ(roadLinkCalcXYZ(road, linkRec(road, kmlLink)->idx, xyz, nullptr, st[0], 0.0), 0);
        EXPECT_NEAR(xyz[2], f->elev->items[i].value, 0.05) << i;
    }
    tRoadSegment out{};
    ASSERT_EQ(RoadGetSegment(road, segId, &out), 0);
    EXPECT_EQ(out.fileKindOut, ROAD_EXTF_KML);
    EXPECT_EQ(out.profileFlagsOut, 4);
    free(out.fileName);
    free(out.meshMaterial);

    // A relative point-list file after a straight: it turns with the line and keeps its shape.
    int listLink = addLink(road, 0, 0, 0, 90.0);
    tRoadSegment straight = straightSeg(10.0), file = fileSeg(points.c_str());
    RoadAddSegment(road, listLink, &straight, -1);
    ASSERT_GE(RoadAddSegment(road, listLink, &file, -1), 0) << lastError(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    const tRoadExtFile *arc = road->extFiles[1];
    int n = arc->nPoints;
    EXPECT_NEAR(RoadGetLinkLength(road, listLink), 10.0 + arc->s[n - 1], 1e-3);
    // The file's shape is turned so that its first chord follows the line (north from (0, 10));
    // its last chord gives the end direction.
    double turn = M_PI / 2.0 - std::atan2(arc->points[1][1] - arc->points[0][1], arc->points[1][0] - arc->points[0][0]);
    double dx = arc->points[n - 1][0] - arc->points[0][0], dy = arc->points[n - 1][1] - arc->points[0][1];
    tRefLine *l2 = lineOf(road, listLink);
    EXPECT_NEAR(l2->end[0], dx * std::cos(turn) - dy * std::sin(turn), 1e-9);
    EXPECT_NEAR(l2->end[1], 10.0 + dx * std::sin(turn) + dy * std::cos(turn), 1e-9);
    double lastChord =
        std::atan2(arc->points[n - 1][1] - arc->points[n - 2][1], arc->points[n - 1][0] - arc->points[n - 2][0]);
    EXPECT_NEAR(RoadGetLinkHeading(road, listLink, l2->length), (lastChord + turn) * 180.0 / M_PI, 1e-9);
}

TEST(RoadExtFile, SegmentWhoseFileIsMissingAtTheUpdateIsKept)
{
    RoadHolder h;
    tRoad *road = h.get();
    std::string path = scratchFile("vanishing.txt", xyList({{0, 0}, {10, 0}, {20, 5}}));
    int linkId = addLink(road, 0, 0, 0, 0);
    tRoadSegment seg = fileSeg(path.c_str());
    int segId = RoadAddSegment(road, linkId, &seg, -1);
    ASSERT_GE(segId, 0) << lastError(road);
    std::string kept = path + ".away";
    ASSERT_EQ(rename(path.c_str(), kept.c_str()), 0);
    EXPECT_NE(RoadBuilderFinish(road), 0);
    EXPECT_TRUE(anyError(road, "adding segment: failed to read external file '" + path + "'"));
    EXPECT_TRUE(anyError(road, "adding segment - failed to add segment 'File' to reference line"));
    // Neither the segment nor its link went; with the file back the network builds.
    ASSERT_EQ(RoadGetObjectType(road, segId), ROAD_OBJ_SEGMENT);
    ASSERT_EQ(RoadGetObjectType(road, linkId), ROAD_OBJ_LINK);
    ASSERT_EQ(rename(kept.c_str(), path.c_str()), 0);
    RoadClearErrorList(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    EXPECT_GT(RoadGetLinkLength(road, linkId), 20.0);
}

TEST(RoadExtFile, FileSegmentConvertsToAPointList)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLink(road, 0, 0, 0, 0);
    std::string points = dataFile("arc_points.txt");
    tRoadSegment seg = fileSeg(points.c_str());
    int segId = RoadAddSegment(road, linkId, &seg, -1);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    double end[2] = {lineOf(road, linkId)->end[0], lineOf(road, linkId)->end[1]};
    ASSERT_EQ(RoadConvertFileSegment(road, segId), 0) << lastError(road);
    tRoadSegment out{};
    ASSERT_EQ(RoadGetSegment(road, segId, &out), 0);
    EXPECT_EQ(out.kind, 6);
    EXPECT_EQ(out.pointCount, 33);
    free(out.points);
    // The file's elevation became the link's elevation profile.
    tRoadZProfile zp{};
    EXPECT_EQ(RoadGetZProfile(road, RoadGetZProfileObjId(road, linkId, ROAD_OBJ_ZP_ELEV), &zp), 33);
    free(zp.nodes);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    EXPECT_NEAR(lineOf(road, linkId)->end[0], end[0], 0.05);
    EXPECT_NEAR(lineOf(road, linkId)->end[1], end[1], 0.05);
    EXPECT_EQ(RoadConvertFileSegment(road, segId), -14);
    EXPECT_EQ(lastError(road), "converting file segment: given segment is not of type 'File'");
}
