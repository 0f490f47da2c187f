// RoadHeightMap.cpp - elevation tiles around the road's geographic reference: 5 x 5 degree tiles
// of big-endian 16-bit heights read into one float grid, and the height at a road point by
// bicubic interpolation. Tile headers are checked before anything is allocated.
#include "Road.h"
#include "PathUtils.h"
#include "VQMem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double degToRad = 0.017453292519943295;
constexpr double radToDeg = 57.29577951308232;
constexpr double noValue = 2147483648.0;
constexpr int headerBytes = 64;
constexpr int maxTileSize = 6001; // 5 degrees at 3 arc seconds
// A cell is a four-byte float, so this caps the grid at 160 MB.
constexpr long long maxGridCells = 40000000;

uint32_t be32(const unsigned char *p)
{
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit
    // a signed int.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

double beDouble(const unsigned char *p)
{
    uint64_t v = 0;
    for (int k = 0; k < 8; ++k)
        v = (v << 8) | p[k];
    double d;
    memcpy(&d, &v, sizeof(d));
    return d;
}

int tileCorner(double deg)
{
    // floor rather than a plain cast, so that negative degrees round down too: 7.2 gives 5 and -3
    // gives -5.
    return static_cast<int>(std::floor(deg / 5.0)) * 5;
}

struct Tile {
    int cols = 0, rows = 0;
    double lon0 = 0.0, lat0 = 0.0, cell = 0.0;
    std::vector<int16_t> samples;

    // Rows run with latitude and columns with longitude, both upwards from lat0 and lon0. Samples
    // equal to noData count as height 0. The caller keeps row and col inside the tile.
    double at(int row, int col, int16_t noData) const
    {
        int16_t v = samples[static_cast<size_t>(row) * cols + col];
        return v == noData ? 0.0 : v;
    }
};

// Reads the tile of the corner (lon, lat); false with a message for a missing or broken one.
bool readTile(const std::string &dir, int lon, int lat, Tile *tile, std::string *why)
{
    char name[64];
    // The name carries the tile's lower corner: longitude -3.2 and latitude 47 lead to
    // /srtm_lon-5_lat45.bin.
    snprintf(name, sizeof(name), "/srtm_lon%d_lat%d.bin", lon, lat);
    std::string path = dir + name;
    const char *reason = "";
    FILE *fp = PathOpenRegular(path.c_str(), "rb", &reason);
    if (!fp) {
        *why = "HM - Missing data file (" + path + "): " + reason;
        return false;
    }
    char err[256] = "";
    int16_t *samples = nullptr;
    int rv = roadHMReadTile(fp, &tile->cols, &tile->rows, &tile->lon0, &tile->lat0, &tile->cell, &samples, err);
    fclose(fp);
    if (rv < 0) {
        *why = "HM - " + path + ": " + err;
        return false;
    }
    // The vector takes a copy, so the buffer handed over by roadHMReadTile is freed right here.
    tile->samples.assign(samples, samples + static_cast<size_t>(tile->cols) * tile->rows);
    free(samples);
    return true;
}

} // namespace

extern "C" {

// Returns 0 with a buffer in *samples that the caller must free, or -1 with the reason in err,
// which needs room for 256 bytes. On failure *samples is null once the arguments have passed, and
// the other outputs are untouched.
int roadHMReadTile(FILE *fp, int *cols, int *rows, double *lon0, double *lat0, double *cell, int16_t **samples,
                   char *err)
{
    auto fail = [err](const std::string &why) {
        if (err)
            snprintf(err, 256, "%s", why.c_str());
        return -1;
    };
    if (!fp || !cols || !rows || !lon0 || !lat0 || !cell || !samples)
        return fail("no tile");
    *samples = nullptr;
    unsigned char head[headerBytes];
    if (fread(head, 1, sizeof(head), fp) != sizeof(head))
        return fail("truncated header");
    uint32_t c = be32(head), r = be32(head + 4);
    if (c != r)
        return fail(std::to_string(c) + " columns but " + std::to_string(r) + " rows");
    // At least 2 samples keep the divisor c - 1 in the cell size test below above zero.
    if (c < 2 || c > static_cast<uint32_t>(maxTileSize))
        return fail("tile size " + std::to_string(c) + " outside 2.." + std::to_string(maxTileSize));
    // The origin is reported as floor(origin + step): a header origin of 4.9992 with a step of
    // 1/1200 gives 5, and so does one of exactly 5.
    double lon = beDouble(head + 8), lat = beDouble(head + 16), step = beDouble(head + 24);
    if (!std::isfinite(lon) || !std::isfinite(lat) || !std::isfinite(step) || std::fabs(lon) > 360.0 ||
        std::fabs(lat) > 90.0)
        return fail("bad tile origin or cell size");
    if (std::fabs(step - 5.0 / (c - 1)) > 1e-9)
        return fail("cell size does not fit " + std::to_string(c) + " samples in 5 degrees");
    // Every sample must be there before the grid is allocated.
    size_t n = static_cast<size_t>(c) * c;
    long here = ftell(fp);
    // On a stream that cannot seek this test is skipped, and a short file shows up in the row
    // reads instead.
    if (here >= 0 && fseek(fp, 0, SEEK_END) == 0) {
        long size = ftell(fp);
        if (size < 0 || static_cast<unsigned long long>(size) < headerBytes + 2ull * n)
            return fail("truncated: " + std::to_string(size) + " of " + std::to_string(headerBytes + 2 * n) + " bytes");
        fseek(fp, here, SEEK_SET);
    }
    auto *out = static_cast<int16_t *>(VQ_TryMalloc(n * sizeof(int16_t)));
    if (!out)
        return fail("out of memory for " + std::to_string(n) + " samples");
    std::vector<unsigned char> row(2 * static_cast<size_t>(c));
    for (uint32_t i = 0; i < c; ++i) {
        if (fread(row.data(), 1, row.size(), fp) != row.size()) {
            free(out);
            return fail("truncated in row " + std::to_string(i));
        }
        // The cast to int16_t brings back the sign: bytes 0xFF 0x9C make 65436, stored as -100.
        for (uint32_t k = 0; k < c; ++k)
            out[static_cast<size_t>(i) * c + k] = static_cast<int16_t>((row[2 * k] << 8) | row[2 * k + 1]);
    }
    *cols = static_cast<int>(c);
    *rows = static_cast<int>(c);
    *cell = step;
    *lon0 = std::floor(lon + step);
    *lat0 = std::floor(lat + step);
    *samples = out;
    return 0;
}

tRoadGCSHM *GCSNewHM(const char *dir, const double lle[3], const double xyz[3])
{
    std::string tiles;
    if (dir) {
        tiles = dir;
    } else {
        // Without a directory, the first entry of RoadDataDirs with a readable HM subdirectory is
        // taken; the test for an empty string ends the search there.
        for (char **d = RoadDataDirs; d && *d && tiles.empty(); ++d) {
            std::string candidate = std::string(*d) + "/HM";
            if (access(candidate.c_str(), R_OK) == 0)
                tiles = candidate;
        }
        if (tiles.empty())
            return nullptr;
    }
    auto *hm = static_cast<tRoadGCSHM *>(roadMemCalloc(1, sizeof(tRoadGCSHM)));
    if (!hm)
        return nullptr;
    hm->gcs = GCSNew(xyz, lle, 0);
    hm->dir = roadStrDup(tiles.c_str());
    hm->noData = -9999;
    // The record was zeroed, so GCSDeleteHM can free a half-built one: the parts that were not
    // created are null.
    if (!hm->gcs || !hm->dir) {
        GCSDeleteHM(&hm);
        return nullptr;
    }
    return hm;
}

int GCSReadHM(tRoadGCSHM *hm)
{
    if (!hm || !hm->gcs || !hm->dir)
        return -1;
    tRoadGCS *g = hm->gcs;
    double refLon = g->lon0 * radToDeg, refLat = g->lat0 * radToDeg;
    Tile first;
    std::string why;
    const int firstLon = tileCorner(refLon), firstLat = tileCorner(refLat);
    if (!readTile(hm->dir, firstLon, firstLat, &first, &why)) {
        printf("%s\n", why.c_str());
        return -1;
    }
    // The reference's elevation from the four samples around it.
    double cell = first.cell;
    double u = (refLon - first.lon0) / cell, v = (refLat - first.lat0) / cell;
    // The lower corner stops at the last but one sample so that c0 + 1 exists. A reference on the
    // upper edge of a 6001-sample tile has u = 6000, c0 = 5999 and fu = 1.
    int c0 = static_cast<int>(std::fmin(std::fmax(std::floor(u), 0.0), first.cols - 2.0));
    int r0 = static_cast<int>(std::fmin(std::fmax(std::floor(v), 0.0), first.rows - 2.0));
    double fu = std::fmin(std::fmax(u - c0, 0.0), 1.0), fv = std::fmin(std::fmax(v - r0, 0.0), 1.0);
    double h = (1 - fv) * ((1 - fu) * first.at(r0, c0, hm->noData) + fu * first.at(r0, c0 + 1, hm->noData)) +
               fv * ((1 - fu) * first.at(r0 + 1, c0, hm->noData) + fu * first.at(r0 + 1, c0 + 1, hm->noData));
    // The terrain height replaces both reference heights, so from here on road z and geographic
    // height are the same number.
    g->h0 = h;
    g->xyz0[2] = h;
    hm->heightOffset = 0.0;

    // The area on the sample grid; an area not set covers the first tile.
    double lonMin = g->areaLle[0][1] * radToDeg, latMin = g->areaLle[0][0] * radToDeg;
    double lonMax = g->areaLle[1][1] * radToDeg, latMax = g->areaLle[1][0] * radToDeg;
    // Written as negated comparisons so that NaN bounds fall back to the first tile as well, like
    // the equal bounds of a zeroed record.
    if (!(lonMax > lonMin) || !(latMax > latMin)) {
        lonMin = first.lon0;
        latMin = first.lat0;
        lonMax = first.lon0 + (first.cols - 1) * cell;
        latMax = first.lat0 + (first.rows - 1) * cell;
    }
    // The lower bounds move down onto the sample positions of the first tile, so grid points
    // coincide with tile samples and need no interpolation.
    lonMin = first.lon0 + std::floor((lonMin - first.lon0) / cell) * cell;
    latMin = first.lat0 + std::floor((latMin - first.lat0) / cell) * cell;
    // The 1e-9 keeps rounding noise from adding a sample, and the 1 counts both ends: 5 degrees at
    // 1/1200 are 6000 steps and 6001 samples.
    double nLon = std::ceil((lonMax - lonMin) / cell - 1e-9) + 1.0;
    double nLat = std::ceil((latMax - latMin) / cell - 1e-9) + 1.0;
    // Tested in double, before the conversions to int: the int product of the allocation below
    // cannot overflow then.
    if (!(nLon >= 1.0) || !(nLat >= 1.0) || nLon * nLat > static_cast<double>(maxGridCells)) {
        printf("HM - area of %.0f x %.0f samples too large\n", nLon, nLat);
        return -1;
    }
    free(hm->grid);
    hm->nLon = static_cast<int>(nLon);
    hm->nLat = static_cast<int>(nLat);
    hm->lon0 = lonMin;
    hm->lat0 = latMin;
    hm->cell = cell;
    hm->grid = static_cast<float *>(roadMemCalloc(hm->nLon * hm->nLat, sizeof(float)));
    if (!hm->grid)
        return -1;

    double hMin = 1e9, hMax = -1e9;
    int rv = 0;
    // Tiles share their edge samples: a grid reaching just to a tile's edge needs no next tile.
    double lonTop = lonMin + (nLon - 1) * cell, latTop = latMin + (nLat - 1) * cell;
    int tilesLon = std::max(1, static_cast<int>(std::ceil((lonTop - tileCorner(lonMin)) / 5.0 - 1e-9)));
    int tilesLat = std::max(1, static_cast<int>(std::ceil((latTop - tileCorner(latMin)) / 5.0 - 1e-9)));
    for (int j = 0; j < tilesLat && rv == 0; ++j) {
        int tLat = tileCorner(latMin) + 5 * j;
        for (int i = 0; i < tilesLon; ++i) {
            int tLon = tileCorner(lonMin) + 5 * i;
            Tile other;
            const Tile *tile = &first;
            if (tLon != firstLon || tLat != firstLat) {
                // Samples are matched by index, so a neighbour must share the cell size. A failure
                // ends both loops with -1; cells not filled by then stay 0.
                if (!readTile(hm->dir, tLon, tLat, &other, &why) || std::fabs(other.cell - cell) > 1e-12) {
                    rv = -1;
                    break;
                }
                tile = &other;
            }
            for (int r = 0; r < hm->nLat; ++r) {
                double lat = latMin + r * cell;
                // round absorbs the floating-point error of the products, which could put an index
                // at 2.9999999 instead of 3. Samples outside this tile are left to its neighbours.
                double tr = std::round((lat - tile->lat0) / cell);
                if (tr < 0 || tr >= tile->rows)
                    continue;
                for (int k = 0; k < hm->nLon; ++k) {
                    double tc = std::round((lonMin + k * cell - tile->lon0) / cell);
                    if (tc < 0 || tc >= tile->cols)
                        continue;
                    double z = tile->at(static_cast<int>(tr), static_cast<int>(tc), hm->noData);
                    hm->grid[static_cast<size_t>(r) * hm->nLon + k] = static_cast<float>(z);
                    hMin = std::fmin(hMin, z);
                    hMax = std::fmax(hMax, z);
                }
            }
        }
    }
    g->hMin = hMin;
    g->hMax = hMax;
    double corners[2][3] = {{latMin * degToRad, lonMin * degToRad, hMin},
                            {(latMin + (nLat - 1) * cell) * degToRad, (lonMin + (nLon - 1) * cell) * degToRad, hMax}};
    for (int k = 0; k < 2; ++k) {
        // Copied first, because roadlle2xyz may wrap the longitude of the corner it is given.
        memcpy(g->areaLle[k], corners[k], sizeof(corners[k]));
        roadlle2xyz(g, corners[k], g->areaXyz[k]);
    }
    return rv;
}

double GCSGetHM_Z(const tRoadGCSHM *hm, double x, double y)
{
    if (!hm || !hm->gcs || !hm->grid || hm->nLon < 1 || hm->nLat < 1)
        return noValue;
    // The reference height serves as z, as the grid is looked up by latitude and longitude alone.
    const double xyz[3] = {x, y, hm->gcs->xyz0[2]};
    double lle[3];
    roadxyz2lle(hm->gcs, xyz, lle);
    double u = (lle[1] * radToDeg - hm->lon0) / hm->cell;
    double v = (lle[0] * radToDeg - hm->lat0) / hm->cell;
    if (!(u >= 0.0) || !(v >= 0.0) || u > hm->nLon - 1 || v > hm->nLat - 1)
        return noValue;
    // On the upper edge the fraction is 0 and c is the last sample; the clamps below then repeat
    // it for the missing neighbours.
    int c = static_cast<int>(std::floor(u)), r = static_cast<int>(std::floor(v));
    // The 4 x 4 samples around the cell, the edge samples repeated beyond the grid.
    double samples[4][4];
    for (int j = 0; j < 4; ++j) {
        int rr = std::min(std::max(r - 1 + j, 0), hm->nLat - 1);
        for (int i = 0; i < 4; ++i) {
            int cc = std::min(std::max(c - 1 + i, 0), hm->nLon - 1);
            samples[j][i] = hm->grid[static_cast<size_t>(rr) * hm->nLon + cc];
        }
    }
    // The first fraction runs along longitude, the second along latitude, matching
    // samples[row][column].
    return roadBiCubicInterpolation(samples, u - c, v - r) - hm->heightOffset;
}

void GCSDeleteHM(tRoadGCSHM **hm)
{
    if (!hm || !*hm)
        return;
    free((*hm)->grid);
    free((*hm)->dir);
    GCSDelete((*hm)->gcs);
    free(*hm);
    *hm = nullptr;
}

} // extern "C"
