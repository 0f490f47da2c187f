// OpenCRG files written by hand in the format's public layout: straight, curved, sloped and banked
// surfaces resampled into a reference line with the centre's elevation and a height grid, channels
// in any order, formatted and binary data in both precisions, includes with variables, missing
// heights, refused files, and File segments with their mesh bump.
#include "RoadTestFiles.h"
#include "RoadTestNet.h"
#include "RoadCRG.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// An OpenCRG file: header values, channel definitions, optional sections and the data records.
struct Crg {
    std::string header;            // lines of "$ROAD_CRG"
    std::vector<std::string> defs; // "D:" lines, in channel order
    std::vector<std::vector<double>> rows;
    std::string before; // sections before the channel definitions
    std::string after;  // sections between the definitions and "$$$$"
    bool isDouble = false;
    bool formatted = true;

    // A value as the reader sees it after writing.
    double stored(double v) const
    {
        if (!formatted)
            return isDouble ? v : static_cast<float>(v);
        char f[32];
        snprintf(f, sizeof(f), isDouble ? "%20.10f" : "%10.4f", v);
        return strtod(f, nullptr);
    }

    std::string text() const
    {
        std::string s = "$CT\nwritten by hand for the tests\n$\n" + before;
        s += "$ROAD_CRG\n" + header + "$\n$KD_DEFINITION\n#:";
        s += formatted ? (isDouble ? "LDFI" : "LRFI") : (isDouble ? "KDBI" : "KRBI");
        s += "\n";
        for (const std::string &d : defs)
            s += "D:" + d + "\n";
        s += "$\n" + after + "$$$$\n";
        for (const auto &row : rows) {
            for (double v : row) {
                if (formatted) {
                    char f[32];
                    snprintf(f, sizeof(f), isDouble ? "%20.10f" : "%10.4f", v);
                    s += f;
                } else if (isDouble) {
                    uint64_t u;
                    memcpy(&u, &v, 8);
                    for (int k = 7; k >= 0; --k)
                        s += static_cast<char>(u >> (8 * k));
                } else {
                    float f = static_cast<float>(v);
                    uint32_t u;
                    memcpy(&u, &f, 4);
                    for (int k = 3; k >= 0; --k)
                        s += static_cast<char>(u >> (8 * k));
                }
            }
            if (formatted)
                s += "\n";
        }
        return s;
    }
};

// A straight surface along phi0 from (x0, y0): long sections at vs, records every du.
Crg straightSurface(int records, double du, const std::vector<double> &vs,
                    const std::function<double(double, double)> &z)
{
    Crg c;
    c.header = "reference_line_start_x = 100.0\nreference_line_start_y = 200.0\n"
               "reference_line_start_phi = 0.5\nreference_line_increment = " +
               std::to_string(du) + "\n";
    for (double v : vs)
        c.defs.push_back("long section at v = " + std::to_string(v) + ",m");
    for (int i = 0; i < records; ++i) {
        std::vector<double> row;
        for (double v : vs)
            row.push_back(z(i * du, v));
        c.rows.push_back(row);
    }
    return c;
}

double surfaceZ(double u, double v)
{
    return 0.25 * std::sin(0.2 * u) + 0.1 * v + 0.02 * v * v;
}


// Every picked row of a file with n long sections: the centre series holds the file's centre
// value and the grid the other sections relative to it.
void expectGridAtPickedRows(const tRoadExtFile *f, const Crg &c, int centre, const std::vector<int> &rows)
{
    ASSERT_TRUE(f->mesh);
    ASSERT_EQ(f->elev->count, f->nPoints);
    for (int k = 0; k < f->nPoints; ++k) {
        int r = rows[k];
        double centreValue = c.stored(c.rows[r][centre]);
        EXPECT_NEAR(f->elev->items[k].value, centreValue, 1e-9) << k;
        for (int j = 0; j < f->mesh->nv; ++j)
            EXPECT_NEAR(f->elev->items[k].value + f->mesh->heights[r][j], c.stored(c.rows[r][j]), 2e-6)
                << k << " " << j;
    }
}

} // namespace

TEST(RoadCRG, StraightSurfaceIsResampledWithItsGrid)
{
    struct Case {
        int records;
        double step; // resampling step the length calls for
    };
    const Case cases[] = {{31, 0.5}, {101, 1.0}, {301, 2.0}}; // 15 m, 50 m, 150 m
    for (const Case &k : cases) {
        SCOPED_TRACE(k.records);
        const std::vector<double> vs = {-1.5, 0.0, 1.5};
        Crg c = straightSurface(k.records, 0.5, vs, surfaceZ);
        Loaded l(scratchFile("straight.crg", c.text()));
        ASSERT_GE(l.idx, 0) << lastError(l.h.get());
        const tRoadExtFile *f = l.f;
        double L = (k.records - 1) * 0.5;
        int every = static_cast<int>(k.step / 0.5);
        ASSERT_EQ(f->nPoints, (k.records - 1) / every + 1);
        EXPECT_EQ(f->kind, ROAD_EXTF_CRG);
        EXPECT_EQ(f->origin[0], 0.0);
        std::vector<int> rows;
        for (int p = 0; p < f->nPoints; ++p) {
            rows.push_back(p * every);
            EXPECT_NEAR(f->points[p][0], p * k.step * std::cos(0.5), 1e-9);
            EXPECT_NEAR(f->points[p][1], p * k.step * std::sin(0.5), 1e-9);
            EXPECT_NEAR(f->s[p], p * k.step, 1e-6);
        }
        expectGridAtPickedRows(f, c, 1, rows);
        const tRoadMeshGrid *g = f->mesh;
        EXPECT_EQ(g->nu, k.records);
        EXPECT_EQ(g->nv, 3);
        EXPECT_EQ(g->vOffset, -1.5);
        EXPECT_NEAR(g->uStep[1], 0.5, 1e-9);
        EXPECT_EQ(g->vStep[1], 1.5);
        EXPECT_EQ(g->uStep[0], 1.0);
        EXPECT_NEAR(g->uPos[k.records - 1] - 1.0, L, 1e-6);
        EXPECT_NEAR(g->uExtent, L + 2.0, 1e-6);
        EXPECT_NEAR(g->vExtent, 5.0, 1e-12);
        // Between picked rows the centre is the spline through the picked values.
        EXPECT_NEAR(g->heights[1][2], 0.1 * 1.5 + 0.02 * 2.25, 1e-3);
        EXPECT_NE(f->elev->slope0, ROAD_NOVALUE);
        EXPECT_NEAR(f->elev->slope0, 0.25 * 0.2, 2e-3);
    }
}

TEST(RoadCRG, HeadingChannelEndsAtTheGivenEnd)
{
    const double R = 40.0, du = 0.25, phi0 = 0.3;
    const int N = 81; // 20 m of arc
    Crg c;
    double L = (N - 1) * du;
    double xe = 10.0 + R * (std::sin(phi0 + L / R) - std::sin(phi0));
    double ye = -5.0 - R * (std::cos(phi0 + L / R) - std::cos(phi0));
    char hdr[512];
    snprintf(hdr, sizeof(hdr),
             "reference_line_start_x = 10\nreference_line_start_y = -5\nreference_line_end_x = %.12f\n"
             "reference_line_end_y = %.12f\nreference_line_increment = %g\n",
             xe, ye, du);
    c.header = hdr;
    c.isDouble = true;
    c.defs = {"reference line phi,rad", "long section at v = -1.0,m", "long section at v = 0.0,m",
              "long section at v = 1.0,m"};
    for (int i = 0; i < N; ++i)
        c.rows.push_back({phi0 + i * du / R, 0.01 * i, 0.01 * i, 0.01 * i});
    Loaded l(scratchFile("curve.crg", c.text()));
    ASSERT_GE(l.idx, 0) << lastError(l.h.get());
    const tRoadExtFile *f = l.f;
    int n = f->nPoints;
    EXPECT_EQ(f->points[0][0], 0.0);
    EXPECT_EQ(f->points[0][1], 0.0);
    EXPECT_NEAR(f->points[n - 1][0], xe - 10.0, 1e-9);
    EXPECT_NEAR(f->points[n - 1][1], ye + 5.0, 1e-9);
    // In between the points follow the arc (the heading is integrated in steps of du).
    for (int p = 0; p < n; ++p) {
        double dx = f->points[p][0] - (-R * std::sin(phi0)), dy = f->points[p][1] - R * std::cos(phi0);
        EXPECT_NEAR(std::hypot(dx, dy), R, 0.05) << p;
    }
    EXPECT_NEAR(f->s[n - 1], L, 0.05);
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(f->mesh->heights[N / 2][j], 0.0, 1e-3);
}

TEST(RoadCRG, SlopeGivesTheReferenceElevation)
{
    // A constant header slope, doubled by the slope modifier (which scales the start height too).
    Crg c = straightSurface(41, 0.5, {-1.0, 0.0, 1.0}, [](double, double v) { return 0.1 * v; });
    c.header += "reference_line_start_z = 2.0\nreference_line_start_s = 0.02\n";
    for (const char *mods : {"", "$ROAD_CRG_MODS\nscale_slope = 2\n$\n"}) {
        SCOPED_TRACE(mods);
        c.after = mods;
        double b = mods[0] ? 2.0 : 1.0;
        Loaded l(scratchFile("slope.crg", c.text()));
        ASSERT_GE(l.idx, 0) << lastError(l.h.get());
        for (int k = 0; k < l.f->nPoints; ++k)
            EXPECT_NEAR(l.f->elev->items[k].value, b * 2.0 + b * 0.02 * l.f->s[k], 1e-9) << k;
        EXPECT_NEAR(l.f->mesh->heights[7][2], 0.1, 1e-6);
        EXPECT_NEAR(l.f->elev->slope0, b * 0.02, 1e-9);
        EXPECT_NEAR(l.f->elev->slope1, b * 0.02, 1e-9);
    }

    // A slope channel whose integral misses the given end height: both ends hold.
    Crg s = straightSurface(41, 0.5, {-1.0, 0.0, 1.0}, [](double, double) { return 0.0; });
    s.header += "reference_line_start_z = 1.0\nreference_line_end_z = 3.0\n";
    s.defs.insert(s.defs.begin(), "reference line slope,m/m");
    for (auto &row : s.rows)
        row.insert(row.begin(), 0.03);
    Loaded l(scratchFile("slopechannel.crg", s.text()));
    ASSERT_GE(l.idx, 0) << lastError(l.h.get());
    EXPECT_NEAR(l.f->elev->items[0].value, 1.0, 1e-9);
    EXPECT_NEAR(l.f->elev->items[l.f->nPoints - 1].value, 3.0, 1e-9);
}

TEST(RoadCRG, ChannelsInAnyOrderAndEveryDataForm)
{
    // A banked surface, flat in its long sections: banking and u channels and a channel nobody
    // uses among them. The banking tilts the records about the reference line.
    Crg c;
    c.header = "reference_line_start_phi = 1.0\n";
    c.defs = {"long section at v = 2.0,m", "reference line banking,m/m", "long section at v = 0.0,m",
              "sensor temperature,K",      "reference line u,m",         "long section at v = -2.0,m"};
    for (int i = 0; i < 61; ++i) {
        double u = 5.0 + 0.5 * i;
        c.rows.push_back({0.3, 0.05, 0.3, 21.5, u, 0.3});
    }
    std::vector<float> reference;
    for (bool formatted : {true, false})
        for (bool isDouble : {false, true}) {
            SCOPED_TRACE(std::string(formatted ? "formatted " : "binary ") + (isDouble ? "double" : "single"));
            c.formatted = formatted;
            c.isDouble = isDouble;
            Loaded l(scratchFile("banked.crg", c.text()));
            ASSERT_GE(l.idx, 0) << lastError(l.h.get());
            const tRoadMeshGrid *g = l.f->mesh;
            ASSERT_EQ(g->nv, 3);
            EXPECT_EQ(g->vOffset, -2.0);
            EXPECT_NEAR(l.f->s[l.f->nPoints - 1], 30.0, 1e-6);
            EXPECT_NEAR(g->heights[10][0], -0.1, 1e-6);
            EXPECT_NEAR(g->heights[10][1], 0.0, 1e-6);
            EXPECT_NEAR(g->heights[10][2], 0.1, 1e-6);
            EXPECT_NEAR(l.f->elev->items[3].value, 0.3, 1e-6);
            EXPECT_NEAR(l.f->points[2][0], 2.0 * std::cos(1.0), 1e-9);
        }
}

TEST(RoadCRG, IncludesBringModifiers)
{
    setenv("VQ_CRG_TEST_DIR", vqtest::ScratchDir("inc").string().c_str(), 1);
    std::string dir = getenv("VQ_CRG_TEST_DIR");
    auto write = [&](const std::string &name, const std::string &content) {
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
        return dir + "/" + name;
    };
    write("mods.crg", "$ROAD_CRG_MODS\nscale_z_grid = 2.0\nscale_width = 2\n$\n$$$$\n");
    Crg c = straightSurface(21, 0.5, {-1.0, 0.0, 1.0}, [](double, double v) { return 0.1 * v; });
    struct Case {
        const char *after;
        double zFac;
        double wFac;
    };
    const Case cases[] = {
        {"$ROAD_CRG_FILE\n$VQ_CRG_TEST_DIR/mods.crg\n$\n", 2.0, 2.0},
        // The name may run over lines; the including file's own modifiers win.
        {"$ROAD_CRG_MODS\nscale_z_grid = 3.0\n$\n$ROAD_CRG_FILE\n$VQ_CRG_TEST_DIR\n/mods.crg ! a comment\n$\n", 3.0,
         1.0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.after);
        c.after = k.after;
        Loaded l(write("main.crg", c.text()));
        ASSERT_GE(l.idx, 0) << lastError(l.h.get());
        EXPECT_NEAR(l.f->mesh->heights[4][2], 0.1 * k.zFac, 1e-6);
        EXPECT_EQ(l.f->mesh->vOffset, -k.wFac);
    }

    // A file including itself, an unset variable, a '$' without a name and an overlong name fail.
    write("self.crg", "$ROAD_CRG_FILE\n$VQ_CRG_TEST_DIR/self.crg\n$\n$$$$\n");
    std::string longName(1100, 'a');
    const std::pair<std::string, std::string> bad[] = {
        {"$ROAD_CRG_FILE\n$VQ_CRG_TEST_DIR/self.crg\n$\n", "includes nested deeper than 8"},
        {"$ROAD_CRG_FILE\n$VQ_CRG_NOT_SET/mods.crg\n$\n", "variable 'VQ_CRG_NOT_SET'"},
        {"$ROAD_CRG_FILE\n$/mods.crg\n$\n", "'$' without a variable name"},
        {"$ROAD_CRG_FILE\n" + longName + "\n$\n", "include name longer than 1023"},
        {"$ROAD_CRG_FILE\n$" + longName + "\n$\n", "variable name in an include name longer than 255"},
    };
    for (const auto &[after, message] : bad) {
        SCOPED_TRACE(message);
        c.after = after;
        Loaded l(write("bad.crg", c.text()));
        EXPECT_EQ(l.idx, -32);
        EXPECT_TRUE(anyError(l.h.get(), message)) << lastError(l.h.get());
    }
    unsetenv("VQ_CRG_TEST_DIR");
}

TEST(RoadCRG, MissingHeightsAreFilledAndCentreFound)
{
    // Fields: a number, "**unused**" (0.0), letters (NaN: taken from the section before, or for a
    // leading one the record's first valid value); a record without any value takes the last one.
    std::string data = "    1.0000**unused**     xx.yy\n"
                       "     abcde    2.0000    3.0000\n"
                       "    nodata    nodata    nodata\n"
                       "    1.0000    1.0000    1.0000\n";
    std::string head = "$ROAD_CRG\nreference_line_increment = 1.0\n$\n$KD_DEFINITION\n#:LRFI\n"
                       "D:long section 1,m\nD:long section 2,m\nD:long section 3,m\n$\n"
                       "$ROAD_CRG\nlong_section_v_right = -1\nlong_section_v_increment = 1\n$\n$$$$\n";
    Loaded l(scratchFile("holes.crg", head + data));
    ASSERT_GE(l.idx, 0) << lastError(l.h.get());
    const tRoadMeshGrid *g = l.f->mesh;
    EXPECT_EQ(l.f->elev->items[0].value, 0.0);
    EXPECT_FLOAT_EQ(g->heights[0][0], 1.0f);
    EXPECT_FLOAT_EQ(g->heights[0][2], 0.0f);
    EXPECT_FLOAT_EQ(g->heights[1][0], 0.0f); // 2 - 2
    EXPECT_FLOAT_EQ(g->heights[1][2], 1.0f);
    EXPECT_NEAR(g->heights[2][0], 0.0, 1e-6); // 3, 3, 3: the last value written
    EXPECT_NEAR(l.f->elev->items[2].value, 3.0, 1e-9);

    // Sections all to one side of the line: the nearest end section serves as the centre.
    Crg side = straightSurface(11, 1.0, {0.5, 1.0, 1.5}, [](double u, double v) { return v + u; });
    Loaded s(scratchFile("side.crg", side.text()));
    ASSERT_GE(s.idx, 0) << lastError(s.h.get());
    EXPECT_NEAR(s.f->mesh->heights[3][2], 1.0, 1e-6);
    EXPECT_NEAR(s.f->elev->items[3].value, 3.5, 1e-9);
    Crg left = straightSurface(11, 1.0, {-1.5, -1.0}, [](double u, double v) { return v + u; });
    Loaded n(scratchFile("left.crg", left.text()));
    ASSERT_GE(n.idx, 0) << lastError(n.h.get());
    EXPECT_NEAR(n.f->mesh->heights[3][0], -0.5, 1e-6);
}

TEST(RoadCRG, RefusedFilesNameTheirFault)
{
    Crg good = straightSurface(5, 1.0, {-1.0, 0.0, 1.0}, [](double, double) { return 0.0; });
    struct Case {
        std::function<void(Crg &)> change;
        std::string raw; // whole file instead of the changed one
        const char *message;
    };
    const Case cases[] = {
        {[](Crg &c) { c.defs[2] = "long section at v = 0.0000001,m"; }, "", "closer than 1e-6"},
        {[](Crg &c) {
             c.defs = {"long section 1,m", "long section 3,m"};
         },
         "", "numbered 1 to 2"},
        {[](Crg &c) { c.defs[0] = "long section 1,m"; }, "", "both at v and by number"},
        {[](Crg &c) { c.defs.resize(1); }, "", "at least 2 long sections"},
        {[](Crg &c) { c.defs.push_back("reference line x,m"); }, "", "both x and y channels"},
        {[](Crg &c) { c.rows.resize(1); }, "", "at least 2 data records are needed (found 1)"},
        {[](Crg &c) { c.before = "ROAD_CRG\n"; }, "", "unexpected text 'ROAD_CRG'"},
        {[](Crg &c) { c.header = "reference_line_start_x = 1\n"; }, "", "increment is missing"},
        {[](Crg &c) { c.header = "reference_line_increment = 1e6\n"; }, "", "longer than 1e+06 m"},
        {nullptr, "$ROAD_CRG\nreference_line_increment = 1\n$\n", "end of file before"},
        // "$$$$" right after a definition closes that section; the data are then no keyword.
        {nullptr,
         "$KD_DEFINITION\n#:LRFI\nD:long section at v = 0,m\nD:long section at v = 1,m\n$$$$\n"
         "    1.0000    1.0000\n",
         "unexpected text '1.0000'"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.message);
        Crg c = good;
        if (k.change)
            k.change(c);
        Loaded l(scratchFile("bad.crg", k.raw.empty() ? c.text() : k.raw));
        EXPECT_EQ(l.idx, -32);
        EXPECT_TRUE(anyError(l.h.get(), k.message)) << lastError(l.h.get());
        EXPECT_EQ(l.h.get()->nExtFiles, 0);
    }

    // Records not equally spaced along u, and a '*' comment line (skipped) between sections.
    Crg uneven = good;
    uneven.defs.insert(uneven.defs.begin(), "reference line u,m");
    const double u[] = {0.0, 1.0, 2.0, 3.5, 4.5};
    for (int i = 0; i < 5; ++i)
        uneven.rows[i].insert(uneven.rows[i].begin(), u[i]);
    uneven.before = "* a comment line\n";
    Loaded l(scratchFile("uneven.crg", uneven.text()));
    EXPECT_EQ(l.idx, -32);
    EXPECT_TRUE(anyError(l.h.get(), "not equally spaced")) << lastError(l.h.get());

    // A binary file cut inside its last record: the complete records are read.
    Crg cut = good;
    cut.formatted = false;
    std::string text = cut.text();
    Loaded c(scratchFile("cut.crg", text.substr(0, text.size() - 5)));
    ASSERT_GE(c.idx, 0) << lastError(c.h.get());
    EXPECT_EQ(c.f->mesh->nu, 4);
}

TEST(RoadCRG, OptionListsKeepTheirValues)
{
    tRoadCRG crg;
    memset(&crg, 0, sizeof(crg));
    crg_InitOptMode(&crg.options);
    ASSERT_EQ(crg.options.count, 4);
    EXPECT_EQ(crg.options.entries[1].iValue, 2);
    EXPECT_TRUE(crg.options.entries[3].set);
    struct Case {
        int id;
        const char *value;
        int result;
    };
    const Case cases[] = {{1, "4", 0},    {1, "5", -1}, {13, "1", 0},  {13, "2", -1}, {27, "2", 0},    {7, "0.5", 0},
                          {30, "1.5", 0}, {14, "9", 0}, {20, "1", -1}, {43, "1", -1}, {5, nullptr, -1}};
    for (const Case &k : cases)
        EXPECT_EQ(crg_SetOptMode(&crg, k.id, k.value), k.result) << k.id;
    EXPECT_EQ(crg.options.entries[1].iValue, 4);
    EXPECT_EQ(crg.options.entries[7].dValue, 0.5);
    EXPECT_EQ(crg.modifiers.entries[27].iValue, 2);
    EXPECT_EQ(crg.modifiers.entries[30].dValue, 1.5);
    EXPECT_EQ(crg_SetOptModeInt(&crg.options, 3, 7), 0);
    EXPECT_EQ(crg_SetOptModeInt(&crg.options, 4, 7), -1);
    EXPECT_STREQ(crg_FindToken("  D:Long Section 1,m", "long section"), " 1,m");
    EXPECT_EQ(crg_FindToken("x ! long section", "long section"), nullptr);
    crg_Delete(&crg);
}

TEST(RoadCRG, FileSegmentGetsElevationAndMesh)
{
    RoadHolder h;
    tRoad *road = h.get();
    Crg c = straightSurface(121, 0.5, {-2.0, 0.0, 2.0}, surfaceZ);
    std::string path = scratchFile("road.crg", c.text());
    int linkId = addLink(road, 0, 0, 0, 0);
    tRoadSegment seg = fileSeg(path.c_str());
    seg.useElevation = 1;
    seg.useMesh = 1;
    seg.fileScaleXY = seg.fileScale2 = seg.fileScale3 = 1.0;
    int segId = RoadAddSegment(road, linkId, &seg, -1);
    ASSERT_GE(segId, 0) << lastError(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    EXPECT_NEAR(RoadGetLinkLength(road, linkId), 60.0, 1e-3);
    const tRoadExtFile *f = road->extFiles[0];
    for (double s : {0.0, 13.0, 30.5, 59.0}) {
        double xyz[3];
        ASSERT_EQ(roadLinkCalcXYZ(road, linkRec(road, linkId)->idx, xyz, nullptr, s, 0.0), 0);
        EXPECT_NEAR(xyz[2], c.stored(surfaceZ(s, 0.0)), 2e-3) << s;
    }
    tRoadSegment out{};
    ASSERT_EQ(RoadGetSegment(road, segId, &out), 0);
    EXPECT_EQ(out.fileKindOut, ROAD_EXTF_CRG);
    EXPECT_EQ(out.profileFlagsOut & 36, 36); // elevation and grid
    free(out.fileName);
    free(out.meshMaterial);
    tRefLine *line = lineOf(road, linkId);
    ASSERT_TRUE(line->items && line->items[ROAD_ITEMS_BUMP].count == 1);
    auto *bump = reinterpret_cast<tRoadBump *>(line->items[ROAD_ITEMS_BUMP].items[0]);
    EXPECT_EQ(bump->objType, ROAD_OBJ_BUMP_MESH);
    EXPECT_EQ(bump->k.mesh.grid, f->mesh);
}

TEST(RoadCRG, EverySurfaceGivesALinkWithItsElevation)
{
    std::string dir = vqtest::ScratchDir("surfaces").string();
    setenv("VQ_CRG_SURFACES", dir.c_str(), 1);
    std::ofstream(dir + "/lift.crg") << "$ROAD_CRG_MODS\nscale_z_grid = 2\n$\n$$$$\n";
    auto flatCentre = [](double, double v) { return 0.1 * v; };
    Crg straight = straightSurface(81, 0.5, {-1.5, 0.0, 1.5}, surfaceZ);
    Crg sloped = straightSurface(81, 0.5, {-1.5, 0.0, 1.5}, flatCentre);
    sloped.header += "reference_line_start_z = 1.0\nreference_line_start_s = 0.03\n";
    Crg curved;
    curved.header = "reference_line_increment = 0.5\n";
    curved.defs = {"reference line phi,rad", "long section at v = -1.0,m", "long section at v = 0.0,m",
                   "long section at v = 1.0,m"};
    for (int i = 0; i < 81; ++i)
        curved.rows.push_back({i * 0.5 / 30.0, 0.02 * i, 0.02 * i, 0.02 * i});
    Crg banked = straightSurface(81, 0.5, {-1.5, 0.0, 1.5}, flatCentre);
    banked.after = "$ROAD_CRG_FILE\n$VQ_CRG_SURFACES/lift.crg\n$\n";
    const std::pair<const char *, const Crg *> surfaces[] = {
        {"straight", &straight}, {"sloped", &sloped}, {"curved", &curved}, {"banked", &banked}};
    for (const auto &[name, crg] : surfaces) {
        SCOPED_TRACE(name);
        RoadHolder h;
        tRoad *road = h.get();
        std::string path = dir + "/" + name + ".crg";
        std::ofstream(path, std::ios::binary) << crg->text();
        int linkId = addLink(road, 0, 0, 0, 0);
        tRoadSegment seg = fileSeg(path.c_str());
        seg.param[0] = 1.0; // absolute: the line follows the file's points
        seg.useElevation = seg.useMesh = 1;
        seg.fileScaleXY = seg.fileScale2 = seg.fileScale3 = 1.0;
        ASSERT_GE(RoadAddSegment(road, linkId, &seg, -1), 0) << lastError(road);
        ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
        const tRoadExtFile *f = road->extFiles[0];
        EXPECT_NEAR(RoadGetLinkLength(road, linkId), f->s[f->nPoints - 1], 1e-3);
        for (int k = 0; k < f->nPoints; k += 7) {
            double st[2] = {0, 0}, xyz[3];
            ASSERT_EQ(RoadGetLinkST(road, linkId, f->points[k], st, f->s[k]), 0);
            ASSERT_EQ(roadLinkCalcXYZ(road, linkRec(road, linkId)->idx, xyz, nullptr, st[0], 0.0), 0);
            EXPECT_NEAR(xyz[2], f->elev->items[k].value, 2e-3) << k;
        }
        if (crg == &banked) {
            EXPECT_NEAR(f->mesh->heights[5][2], 2 * 0.15, 1e-6);
        }
    }
    unsetenv("VQ_CRG_SURFACES");
}

namespace {

// The surfaces of tests/data/road/crg (make_fixtures.py there writes them from these functions).
std::string fixture(const char *name)
{
    return std::string(VQ_TEST_DATA_DIR) + "/road/crg/" + name;
}

double straightZ(double u, double v)
{
    return 0.015 * v + 0.01 * v * v + 0.004 * std::sin(u);
}

double cobbleZ(double u, double v)
{
    return 0.02 * std::sin(2 * M_PI * u / 0.4 + 0.7) * std::cos(2 * M_PI * v / 0.4);
}

// The cobble arc's reference line as the format integrates it: record i + 1 lies one step along
// the heading of record i + 1 from record i; coordinates from the file's start.
struct Polyline {
    std::vector<double> x, y, phi;
};

Polyline cobbleLine()
{
    Polyline p;
    for (int i = 0; i < 241; ++i) {
        p.phi.push_back(static_cast<float>(0.4 + 0.05 * i / 15.0)); // stored in single precision
        p.x.push_back(i == 0 ? 0.0 : p.x.back() + 0.05 * std::cos(p.phi.back()));
        p.y.push_back(i == 0 ? 0.0 : p.y.back() + 0.05 * std::sin(p.phi.back()));
    }
    return p;
}

// A link laid along a file's reference line from its start (File segment, absolute), with the
// file's elevation and its grid as mesh bump; its default lanes cover the grids of the fixtures.
struct CrgRoad {
    RoadHolder h;
    int linkId = -1;
    tRoadEval *eval = nullptr;

    CrgRoad(const std::string &path, int interpolation)
    {
        tRoad *road = h.get();
        linkId = addLink(road, 0, 0, 0, 0);
        tRoadSegment seg = fileSeg(path.c_str());
        seg.param[0] = 1.0;
        seg.useElevation = seg.useMesh = 1;
        seg.interpolation = interpolation;
        seg.fileScaleXY = seg.fileScale2 = seg.fileScale3 = 1.0;
        EXPECT_GE(RoadAddSegment(road, linkId, &seg, -1), 0) << lastError(road);
        EXPECT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
        eval = RoadNewRoadEval(road, 1, ROAD_EVAL_NORMAL, "crg");
    }
    ~CrgRoad() { RoadDeleteRoadEval(eval); }

    // The point on the road (rv 0 and on this link) or a failed result.
    tRoadGeoEvalExtResult at(double x, double y, double z = 0.0) const
    {
        tRoadGeoEvalExtResult r{};
        const double xyz[3] = {x, y, z};
        if (RoadGeoEvalExt(eval, nullptr, xyz, &r) != 0)
            r.linkId = -1;
        return r;
    }
    bool found(const tRoadGeoEvalExtResult &r) const { return r.linkId == linkRec(h.get(), linkId)->idx; }
};

// The bilinear surface of a grid of records every du and sections at vs, as the format evaluates
// between its nodes.
double bilinear(const std::function<double(double, double)> &z, double du, const std::vector<double> &vs, double u,
                double v)
{
    int i = std::min(static_cast<int>(u / du), 1 << 20);
    int j = 0;
    while (j + 2 < static_cast<int>(vs.size()) && v > vs[j + 1])
        ++j;
    double fu = u / du - i, fv = (v - vs[j]) / (vs[j + 1] - vs[j]);
    auto node = [&](int a, int b) { return static_cast<double>(static_cast<float>(z(a * du, vs[b]))); };
    return (1 - fu) * ((1 - fv) * node(i, j) + fv * node(i, j + 1)) +
           fu * ((1 - fv) * node(i + 1, j) + fv * node(i + 1, j + 1));
}

} // namespace

// Beyond its outer long sections the surface does not stop dead at the centre line's height: it is
// continuous at the border and falls to the centre line's over the grid's strip of 1 m.
TEST(RoadCRG, SurfaceIsContinuousAtItsBorder)
{
    for (int interpolation : {0, 1}) {
        SCOPED_TRACE(interpolation);
        CrgRoad r(fixture("straight.crg"), interpolation);
        const double c = std::cos(0.3), s = std::sin(0.3);
        for (double u : {1.0, 4.25, 8.0}) {
            for (double side : {-1.0, 1.0}) {
                auto z = [&](double v) {
                    tRoadGeoEvalExtResult p = r.at(u * c - v * s, u * s + v * c);
                    EXPECT_TRUE(r.found(p)) << u << " " << v;
                    return p.xyz[2];
                };
                const double border = straightZ(u, side), centre = straightZ(u, 0.0);
                EXPECT_NEAR(z(side * (1 - 1e-7)), border, 2e-6) << u << " " << side;
                EXPECT_NEAR(z(side * (1 + 1e-7)), border, 2e-6) << u << " " << side;
                if (interpolation == 1) {
                    EXPECT_NEAR(z(side * 1.5), centre + 0.5 * (border - centre), 2e-6) << u << " " << side;
                }
                EXPECT_NEAR(z(side * 2.1), centre, 2e-6) << u << " " << side;
            }
        }
    }
}

// A curved file: the link follows the file's reference line at every record, leaves its first
// cross-section and reaches its last with the file's heading, so off-centre nodes there keep
// their u, and points close to the ends are found on the road.
TEST(RoadCRG, LinkFollowsTheReferenceLineOfACurvedFile)
{
    CrgRoad r(fixture("cobble_arc.crg"), 1);
    const Polyline p = cobbleLine();
    const int N = static_cast<int>(p.x.size());
    double worst = 0.0;
    for (int i = 0; i < N; ++i) {
        tRoadGeoEvalExtResult at = r.at(p.x[i], p.y[i]);
        ASSERT_TRUE(r.found(at)) << i;
        worst = std::max(worst, std::fabs(at.st[1]));
        if (i + 1 < N) { // the polyline between the records, its sagitta 2e-5 m
            tRoadGeoEvalExtResult mid = r.at(0.5 * (p.x[i] + p.x[i + 1]), 0.5 * (p.y[i] + p.y[i + 1]));
            worst = std::max(worst, std::fabs(mid.st[1]) - 2.1e-5);
        }
    }
    EXPECT_LT(worst, 1e-4);

    std::vector<double> vs;
    for (int j = 0; j < 21; ++j)
        vs.push_back(-0.5 + 0.05 * j);
    for (int end : {0, N - 1}) {
        const double heading = p.phi[end == 0 ? 1 : N - 1];
        const double S = RoadGetLinkLength(r.h.get(), r.linkId), s0 = end == 0 ? 0.0 : S - 1e-5;
        double a[3], b[3];
        const int idx = linkRec(r.h.get(), r.linkId)->idx;
        ASSERT_EQ(roadLinkCalcXYZ(r.h.get(), idx, a, nullptr, s0, 0.0), 0);
        ASSERT_EQ(roadLinkCalcXYZ(r.h.get(), idx, b, nullptr, s0 + 1e-5, 0.0), 0);
        EXPECT_NEAR(std::atan2(b[1] - a[1], b[0] - a[0]), heading, 1e-5) << end;
        for (double v : {-0.5, -0.25, 0.25, 0.5}) {
            tRoadGeoEvalExtResult at = r.at(p.x[end] - v * std::sin(heading), p.y[end] + v * std::cos(heading));
            ASSERT_TRUE(r.found(at)) << end << " " << v;
            EXPECT_NEAR(at.xyz[2], static_cast<float>(cobbleZ(0.05 * end, v)), 2e-5) << end << " " << v;
        }
    }

    // Points within 5 cm of either end, over the whole width, on the first or last step.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    };
    int lost = 0;
    for (int k = 0; k < 400; ++k) {
        bool atStart = k % 2 == 0;
        double d = 0.05 * next(), v = -0.5 + next();
        int from = atStart ? 0 : N - 1;
        double heading = p.phi[atStart ? 1 : N - 1], along = atStart ? d : -d;
        double x = p.x[from] + along * std::cos(heading) - v * std::sin(heading);
        double y = p.y[from] + along * std::sin(heading) + v * std::cos(heading);
        tRoadGeoEvalExtResult at = r.at(x, y);
        if (!r.found(at)) {
            ++lost;
            continue;
        }
        double u = atStart ? d : 0.05 * (N - 1) - d;
        EXPECT_NEAR(at.xyz[2], bilinear(cobbleZ, 0.05, vs, u, v), 1e-3) << u << " " << v;
    }
    EXPECT_EQ(lost, 0);
}

// The banking channel tilts every record about the reference line: v times the banking is added
// to the heights, scaled by "scale_banking".
TEST(RoadCRG, BankingTiltsTheSurface)
{
    std::ifstream in(fixture("banked.crg"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string scaled = text;
    scaled.insert(scaled.find("$$$$\n"), "$ROAD_CRG_MODS\nscale_banking = 2\n$\n");
    for (double factor : {1.0, 2.0}) {
        SCOPED_TRACE(factor);
        CrgRoad r(factor == 1.0 ? fixture("banked.crg") : scratchFile("banked2.crg", scaled), 1);
        for (double u : {0.0, 3.5, 7.25, 10.0})
            for (double v : {-2.0, -1.5, 0.0, 1.0, 2.0}) {
                tRoadGeoEvalExtResult p = r.at(u, v);
                ASSERT_TRUE(r.found(p)) << u << " " << v;
                EXPECT_NEAR(p.xyz[2], 0.1 + factor * v * (0.03 + 0.002 * u), 1e-6) << u << " " << v;
            }
    }
}

// A heading channel whose first value is no number: the integration never uses it, the format
// takes the header's start heading there.
TEST(RoadCRG, FirstHeadingThatIsNoNumberTakesTheStartHeading)
{
    Loaded l(fixture("first_phi_nan.crg"));
    ASSERT_GE(l.idx, 0) << lastError(l.h.get());
    double x = 0.0, y = 0.0;
    for (int i = 1; i < 51; ++i) {
        x += 0.1 * std::cos(0.2 + 0.1 * i / 30.0);
        y += 0.1 * std::sin(0.2 + 0.1 * i / 30.0);
    }
    const tRoadExtFile *f = l.f;
    EXPECT_NEAR(f->points[f->nPoints - 1][0], x, 1e-9);
    EXPECT_NEAR(f->points[f->nPoints - 1][1], y, 1e-9);
    ASSERT_TRUE(f->mesh);
    EXPECT_NEAR(f->mesh->heights[25][2], 0.05, 1e-7);
}

// Every refusal names the file, and a fault of the data its record: binary data have no lines.
TEST(RoadCRG, MessagesNameTheFileAndTheRecord)
{
    Crg c = straightSurface(11, 0.5, {-1.0, 0.0, 1.0}, [](double, double v) { return 0.1 * v; });
    c.defs.insert(c.defs.begin(), "reference line phi,rad");
    for (auto &row : c.rows)
        row.insert(row.begin(), 0.5);
    Crg binary = c;
    binary.formatted = false;
    binary.rows[6][0] = NAN;
    Crg banking = c;
    banking.defs.push_back("reference line banking,m/m");
    for (auto &row : banking.rows)
        row.push_back(0.01);
    banking.rows[2].back() = INFINITY;
    banking.isDouble = true;
    banking.formatted = false;
    Crg header = c;
    header.before = "ROAD_CRG\n";
    const std::pair<const Crg *, std::string> cases[] = {
        {&binary, "data record 7: reference line phi channel holds a value that is no number"},
        {&banking, "data record 3: reference line banking channel holds a value that is no number"},
        {&header, "line 4: unexpected text 'ROAD_CRG' between sections"},
    };
    for (const auto &[crg, message] : cases) {
        SCOPED_TRACE(message);
        std::string path = scratchFile("refused.crg", crg->text());
        Loaded l(path);
        EXPECT_EQ(l.idx, -32);
        EXPECT_TRUE(anyError(l.h.get(), "reading OpenCRG file '" + path + "': " + message)) << lastError(l.h.get());
    }
}

// A centre height that steps between two records: the surface is the file's at every node, and
// with the bilinear mesh between them too (the centre runs straight between its records); the
// bicubic mesh rounds the step.
TEST(RoadCRG, SteppedCentreIsExactAtTheNodes)
{
    auto z = [](double u, double v) { return (u >= 10.0 - 1e-9 ? 0.2 : 0.0) + 0.01 * v; };
    const std::vector<double> vs = {-1.0, 0.0, 1.0};
    for (int interpolation : {0, 1}) {
        SCOPED_TRACE(interpolation);
        CrgRoad r(fixture("step_centre.crg"), interpolation);
        double between = 0.0;
        for (int k = 0; k <= 160; ++k) {
            const double u = 0.125 * k;
            for (double v : {-1.0, -0.5, 0.0, 0.7}) {
                tRoadGeoEvalExtResult p = r.at(u, v);
                ASSERT_TRUE(r.found(p)) << u << " " << v;
                const double d = std::fabs(p.xyz[2] - bilinear(z, 0.5, vs, std::min(u, 20.0 - 1e-9), v));
                if (k % 4 == 0 && v != -0.5 && v != 0.7)
                    EXPECT_LT(d, 1e-6) << u << " " << v;
                else
                    between = std::max(between, d);
            }
        }
        if (interpolation == 1) {
            EXPECT_LT(between, 1e-6);
        }
    }
}

namespace {

double platformZ(double u, double v)
{
    const double centre = static_cast<int>(u + 1e-9) % 2 == 0 ? 1.0 : 1.5;
    return centre + 0.02 * v + (std::fabs(v) <= 1.0 + 1e-9 ? 0.1 : 0.0);
}

double kinkedPhi(int i)
{
    return static_cast<float>(0.1 + 2.0 * i / 25.0 + (i >= 20 ? 64.0 * M_PI / 180.0 : 0.0));
}

double kinkedZ(double u, double v)
{
    return 0.3 + 0.01 * u + 0.03 * std::sin(0.7 * u) + 0.02 * v + 0.01 * v * v;
}

// A file's grid as the format evaluates it: the reference line is the polyline of its records
// (record i + 1 one step along heading i + 1 from record i), a point (u, v) lies v to the left of
// the line at u, and its height is linear in u and in v between the grid's nodes. Points are drawn
// at random inside the borders, and at 1e-6 inside them; a point nearer to another step of the
// line than to its own (inside a kink) has no unique (u, v) and is passed over.
struct GridSurface {
    std::function<double(double, double)> z;
    double du;
    int records;
    std::vector<double> vs;
    std::function<double(int)> phi; // heading of record i; null for a straight line along x

    double length() const { return du * (records - 1); }

    // The point (x, y) of (u, v), or false when it is not uniquely that point's.
    bool place(double u, double v, double xy[2]) const
    {
        std::vector<double> px(records, 0.0), py(records, 0.0);
        for (int i = 1; i < records; ++i) {
            const double h = phi ? phi(i) : 0.0;
            px[i] = px[i - 1] + du * std::cos(h);
            py[i] = py[i - 1] + du * std::sin(h);
        }
        const int k = std::min(static_cast<int>(u / du), records - 2);
        const double h = phi ? phi(k + 1) : 0.0, c = std::cos(h), s = std::sin(h);
        xy[0] = px[k] + (u - k * du) * c - v * s;
        xy[1] = py[k] + (u - k * du) * s + v * c;
        for (int m = 0; m + 1 < records; ++m) {
            const double ex = px[m + 1] - px[m], ey = py[m + 1] - py[m];
            const double f = std::clamp(((xy[0] - px[m]) * ex + (xy[1] - py[m]) * ey) / (du * du), 0.0, 1.0);
            const double d = std::hypot(xy[0] - px[m] - f * ex, xy[1] - py[m] - f * ey);
            if (m != k && d < std::fabs(v) - 1e-3)
                return false;
        }
        return true;
    }

    // The largest difference between the road and the grid at n random points and at the points
    // 1e-6 inside the four borders.
    double worst(const CrgRoad &r, int n, double *atU, double *atV) const
    {
        uint32_t seed = 4711;
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) / 16777216.0;
        };
        const double in = 1e-6, v0 = vs.front() + in, v1 = vs.back() - in, L = length();
        std::vector<std::pair<double, double>> points;
        for (int k = 0; k < n; ++k)
            points.emplace_back(L * next(), v0 + (v1 - v0) * next());
        for (int k = 0; k <= 40; ++k) {
            const double a = k / 40.0;
            points.emplace_back(in + a * (L - 2 * in), v0);
            points.emplace_back(in + a * (L - 2 * in), v1);
            points.emplace_back(in, v0 + a * (v1 - v0));
            points.emplace_back(L - in, v0 + a * (v1 - v0));
        }
        double worst = 0.0;
        for (const auto &[u, v] : points) {
            double xy[2];
            if (!place(u, v, xy))
                continue;
            const double expected = bilinear(z, du, vs, u, v);
            RoadResetRoadEval(r.eval, r.h.get()); // each point found afresh, at its height
            const tRoadGeoEvalExtResult p = r.at(xy[0], xy[1], expected);
            EXPECT_TRUE(r.found(p)) << u << " " << v;
            const double d = std::fabs(p.xyz[2] - expected);
            if (d > worst) {
                worst = d;
                *atU = u;
                *atV = v;
            }
        }
        return worst;
    }
};

} // namespace

// Between its records the road is the format's surface: linear in u and in v between the grid's
// nodes, also where the centre height steps (the platform: a spline through the centre would
// overshoot every step) and beside a kink of the reference line (the line through the records
// would swing wide of it). A centre that is smooth between its records keeps a smooth profile.
TEST(RoadCRG, SurfaceBetweenRecordsIsTheFormatsGrid)
{
    std::vector<double> kinkedSections;
    for (int j = 0; j < 11; ++j)
        kinkedSections.push_back(-1.25 + 0.25 * j);
    struct Case {
        const char *file;
        GridSurface grid;
        double tolerance;
        int straightCentre;
    };
    const Case cases[] = {
        {"platform.crg", {platformZ, 0.25, 61, {-1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5}, nullptr}, 1e-3, 1},
        {"kinked_arc.crg", {kinkedZ, 2.0, 41, kinkedSections, kinkedPhi}, 5e-3, 1},
        {"straight.crg", {straightZ, 0.25, 41, {-1.0, -0.5, 0.0, 0.5, 1.0}, [](int) { return 0.3; }}, 1e-4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        CrgRoad r(fixture(c.file), 1);
        double u = 0.0, v = 0.0;
        EXPECT_LT(c.grid.worst(r, 2000, &u, &v), c.tolerance) << "at u " << u << ", v " << v;
        EXPECT_EQ(r.h.get()->extFiles[0]->elev->linear, c.straightCentre);
    }
}
