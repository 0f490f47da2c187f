// Geographic reference of the road: latitude and longitude to road x, y, z and back, across the
// 180 degree meridian, the WGS 84 scale at the equator; height-map tiles with their header checks.
#include "RoadTestNet.h"
#include "VqTestScratch.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>

namespace {

constexpr double pi = 3.14159265358979323846;

TEST(RoadGeoRef, RoundTripsAtAndAwayFromTheReference)
{
    struct Case {
        const char *what;
        double ref[3]; // latitude, longitude (degrees), elevation
        double point[3];
        double xyz[3]; // expected road point; NAN: only the round trip is checked
    } cases[] = {
        {"at the reference", {48.1, 11.6, 520.0}, {48.1, 11.6, 520.0}, {100.0, -50.0, 3.0}},
        {"away from it", {48.1, 11.6, 520.0}, {48.11, 11.62, 620.0}, {NAN, NAN, 103.0}},
        {"across 180 degrees", {-17.0, 179.999, 0.0}, {-17.0, -179.999, 0.0}, {NAN, NAN, 3.0}},
        {"one degree north at the equator", {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {100.0, NAN, 3.0}},
    };
    const double origin[3] = {100.0, -50.0, 3.0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RoadHolder h;
        ASSERT_EQ(RoadSetGCS(h.road, 0, origin, c.ref), 0);
        double lle[3] = {c.point[0], c.point[1], c.point[2]}, xyz[3];
        ASSERT_EQ(Roadlle2xyz(h.road, lle, xyz), 0);
        for (int k = 0; k < 3; ++k) {
            if (!std::isnan(c.xyz[k])) {
                EXPECT_NEAR(xyz[k], c.xyz[k], 1e-6) << k;
            }
        }
        EXPECT_LT(std::hypot(xyz[0] - origin[0], xyz[1] - origin[1]), 120000.0);
        double back[3];
        ASSERT_EQ(Roadxyz2lle(h.road, xyz, back), 0);
        // The elevation scales the radii one way and the road z the other: equal to 1e-5 degrees.
        double lon = std::remainder(back[1] - c.point[1], 360.0);
        EXPECT_NEAR(back[0], c.point[0], 1e-5);
        EXPECT_NEAR(lon, 0.0, 1e-5);
        EXPECT_NEAR(back[2], c.point[2], 1e-9);
    }
    // 1 degree of latitude at the equator is the meridian radius times pi/180, about 110574 m.
    RoadHolder h;
    const double ref[3] = {0.0, 0.0, 0.0}, zero[3] = {0, 0, 0};
    RoadSetGCS(h.road, 0, zero, ref);
    double lle[3] = {1.0, 0.0, 0.0}, xyz[3];
    Roadlle2xyz(h.road, lle, xyz);
    EXPECT_NEAR(xyz[1], 6335439.327202764 * pi / 180.0, 1e-6);
    EXPECT_NEAR(xyz[1], 110574.0, 1.0);
}

TEST(RoadGeoRef, LongitudesAreWrappedAndOnlyFlatEarthExists)
{
    RoadHolder h;
    const double xyz0[3] = {0, 0, 0}, ref[3] = {10.0, -179.0, 0.0};
    ASSERT_EQ(RoadSetGCS(h.road, 0, xyz0, ref), 0);
    int kind = -1;
    double outXyz[3], outLle[3];
    ASSERT_EQ(RoadGetGCS(h.road, &kind, outXyz, outLle), 0);
    EXPECT_EQ(kind, 0);
    EXPECT_NEAR(outLle[1], -179.0, 1e-12);
    // 181 degrees is -179 degrees: the caller's point holds it in radians afterwards.
    double lle[3] = {10.0, 181.0, 0.0}, xyz[3];
    ASSERT_EQ(Roadlle2xyz(h.road, lle, xyz), 0);
    EXPECT_NEAR(lle[1], -179.0 * pi / 180.0, 1e-12);
    EXPECT_NEAR(xyz[0], 0.0, 1e-6);
    // Any other projection leaves the road without a reference.
    EXPECT_EQ(RoadSetGCS(h.road, 1, xyz0, ref), -1);
    EXPECT_EQ(RoadGetGCS(h.road, &kind, outXyz, outLle), -1);
    double again[3] = {10.0, 1.0, 0.0};
    EXPECT_EQ(Roadlle2xyz(h.road, again, xyz), -1);
    EXPECT_EQ(Roadxyz2lle(h.road, xyz, again), -1);
}

// A tile file: header (columns, rows, origin, cell size) and rows of big-endian heights.
std::string tileBytes(uint32_t cols, uint32_t rows, double lon, double lat, double cell,
                      const std::function<int16_t(int, int)> &height, size_t cutTo = SIZE_MAX)
{
    std::string b(64, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b[at + k] = static_cast<char>(v >> (24 - 8 * k));
    };
    auto putD = [&](size_t at, double d) {
        uint64_t v;
        memcpy(&v, &d, 8);
        for (int k = 0; k < 8; ++k)
            b[at + k] = static_cast<char>(v >> (56 - 8 * k));
    };
    put32(0, cols);
    put32(4, rows);
    putD(8, lon);
    putD(16, lat);
    putD(24, cell);
    for (uint32_t r = 0; r < rows && b.size() < cutTo; ++r)
        for (uint32_t c = 0; c < cols; ++c) {
            int16_t v = height(static_cast<int>(r), static_cast<int>(c));
            b.push_back(static_cast<char>(static_cast<uint16_t>(v) >> 8));
            b.push_back(static_cast<char>(v & 0xff));
        }
    if (b.size() > cutTo)
        b.resize(cutTo);
    return b;
}

int16_t plane(int row, int col)
{
    return static_cast<int16_t>(100 + 10 * row + col);
}

void writeFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(RoadHeightMap, TilesAroundTheReferenceGiveItsHeight)
{
    auto dir = vqtest::ScratchDir();
    // 11 x 11 samples over 5 degrees: 0.5 degree cells; the origin is stored half a cell early.
    writeFile(dir / "srtm_lon0_lat0.bin", tileBytes(11, 11, -0.25, -0.25, 0.5, [](int r, int c) {
                  return r == 10 && c == 10 ? int16_t(-9999) : plane(r, c);
              }));
    const double lle[3] = {2.25, 2.25, 0.0}, xyz[3] = {0, 0, 0};
    struct Holder {
        tRoadGCSHM *p;
        ~Holder() { GCSDeleteHM(&p); }
    } held{GCSNewHM(dir.c_str(), lle, xyz)};
    tRoadGCSHM *hm = held.p;
    ASSERT_NE(hm, nullptr);
    ASSERT_EQ(GCSReadHM(hm), 0);
    // Bilinear between the four samples around (row 4.5, column 4.5).
    EXPECT_NEAR(hm->gcs->h0, 149.5, 1e-9);
    EXPECT_NEAR(hm->gcs->xyz0[2], 149.5, 1e-9);
    EXPECT_EQ(hm->nLon, 11);
    EXPECT_EQ(hm->gcs->hMin, 0.0); // the no-data sample
    EXPECT_EQ(hm->gcs->hMax, 209.0);
    // At a sample the bicubic height is the sample's; outside the grid there is none.
    double sampleLle[3] = {3.0, 1.5, 0.0}, at[3];
    GCSlle2xyz(hm->gcs, sampleLle, at);
    EXPECT_NEAR(GCSGetHM_Z(hm, at[0], at[1]), plane(6, 3), 1e-3);
    EXPECT_EQ(GCSGetHM_Z(hm, at[0] + 1e7, at[1]), 2147483648.0);
    GCSDeleteHM(&held.p);
    EXPECT_EQ(held.p, nullptr);
    // An area across two tiles is filled from both.
    writeFile(dir / "srtm_lon5_lat0.bin", tileBytes(11, 11, 4.75, -0.25, 0.5, [](int r, int c) {
                  return static_cast<int16_t>(1000 + plane(r, c));
              }));
    held.p = GCSNewHM(dir.c_str(), lle, xyz);
    const double area[2][3] = {{1.0 * pi / 180.0, 4.0 * pi / 180.0, 0.0}, {3.0 * pi / 180.0, 6.0 * pi / 180.0, 0.0}};
    memcpy(held.p->gcs->areaLle, area, sizeof(area));
    ASSERT_EQ(GCSReadHM(held.p), 0);
    EXPECT_EQ(held.p->nLon, 5);
    EXPECT_EQ(held.p->nLat, 5);
    EXPECT_EQ(held.p->grid[2 * 5 + 1], plane(4, 9));        // lat 2, lon 4.5: first tile
    EXPECT_EQ(held.p->grid[2 * 5 + 4], 1000 + plane(4, 2)); // lat 2, lon 6: second tile
    GCSDeleteHM(&held.p);
    // A reference whose tile is missing fails.
    const double far[3] = {40.0, 40.0, 0.0};
    held.p = GCSNewHM(dir.c_str(), far, xyz);
    ASSERT_NE(held.p, nullptr);
    EXPECT_EQ(GCSReadHM(held.p), -1);
}

TEST(RoadHeightMap, BrokenTileHeadersAreRefusedBeforeAnythingIsAllocated)
{
    struct Case {
        const char *what;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"short header", std::string(40, '\0'), "truncated header"},
        {"not square", tileBytes(11, 12, 0, 0, 0.5, plane), "11 columns but 12 rows"},
        {"far too large", tileBytes(0x7fffffff, 0x7fffffff, 0, 0, 5.0 / (0x7fffffff - 1), plane, 64),
         "tile size 2147483647 outside 2..6001"},
        {"cell size", tileBytes(11, 11, 0, 0, 0.25, plane), "cell size does not fit 11 samples"},
        {"not a number", tileBytes(11, 11, NAN, 0, 0.5, plane), "bad tile origin or cell size"},
        {"truncated samples", tileBytes(11, 11, 0, 0, 0.5, plane, 100), "truncated: 100 of 306 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FILE *fp = fmemopen(const_cast<char *>(c.bytes.data()), c.bytes.size(), "rb");
        ASSERT_NE(fp, nullptr);
        int cols = 0, rows = 0;
        double lon, lat, cell;
        int16_t *samples = reinterpret_cast<int16_t *>(1);
        char err[256] = "";
        EXPECT_EQ(roadHMReadTile(fp, &cols, &rows, &lon, &lat, &cell, &samples, err), -1);
        EXPECT_EQ(samples, nullptr);
        EXPECT_NE(std::string(err).find(c.message), std::string::npos) << err;
        fclose(fp);
    }
}

} // namespace
