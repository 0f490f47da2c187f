// RoadGeoRef.cpp - the geographic reference of a road: a local tangent plane (flat earth) at one
// point known in road and in geographic coordinates, with the WGS 84 radii of curvature taken at
// the reference latitude. Geographic point files are placed on the road through it.
#include "Road.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double semiMajor = 6378137.0;
constexpr double ecc2 = 0.006694380004260827;
constexpr double degToRad = 0.017453292519943295;
constexpr double radToDeg = 57.29577951308232;
constexpr double pi = 3.14159265358979323846;

// Brings a longitude in radians into the range -pi to pi. fmod leaves less than one full turn with
// the sign of the input, so a single correction is enough: 190 degrees becomes -170, and pi itself
// is left as it is.
double wrapLongitude(double lon)
{
    lon = std::fmod(lon, 2.0 * pi);
    if (lon > pi)
        lon -= 2.0 * pi;
    else if (lon < -pi)
        lon += 2.0 * pi;
    return lon;
}

} // namespace

extern "C" {

tRoadGCS *GCSNew(const double xyz[3], const double lle[3], int kind)
{
    if (kind != 0 || !xyz || !lle)
        return nullptr;
    auto *g = static_cast<tRoadGCS *>(roadMemCalloc(1, sizeof(tRoadGCS)));
    if (!g)
        return nullptr;
    g->lat0 = lle[0] * degToRad;
    g->lon0 = wrapLongitude(lle[1] * degToRad);
    g->h0 = lle[2];
    for (int k = 0; k < 3; ++k)
        g->xyz0[k] = xyz[k];
    double sinLat = std::sin(g->lat0);
    // Both radii share w: N is the east-west radius and M the north-south one. At the equator w is
    // 1, which gives N = 6378137 and M of about 6335439.
    double w = 1.0 - ecc2 * sinLat * sinLat;
    g->cosLat0 = std::cos(g->lat0);
    g->N = semiMajor / std::sqrt(w);
    g->M = semiMajor * (1.0 - ecc2) / (w * std::sqrt(w));
    g->kind = 0;
    return g;
}

void GCSDelete(tRoadGCS *gcs)
{
    free(gcs);
}

int roadlle2xyz(const tRoadGCS *gcs, double lle[3], double xyz[3])
{
    // The wrapped longitude is written back, so the caller's array is changed. The difference is
    // wrapped once more so that a point across the 180 degree meridian stays close: -179 against a
    // reference of 179 gives 2 degrees, not -358.
    lle[1] = wrapLongitude(lle[1]);
    double dlon = lle[1] - gcs->lon0;
    if (dlon > pi)
        dlon -= 2.0 * pi;
    else if (dlon < -pi)
        dlon += 2.0 * pi;
    double h = lle[2];
    xyz[0] = (gcs->N + h) * gcs->cosLat0 * dlon + gcs->xyz0[0];
    xyz[1] = (gcs->M + h) * (lle[0] - gcs->lat0) + gcs->xyz0[1];
    xyz[2] = h - gcs->h0 + gcs->xyz0[2];
    return 0;
}

int roadxyz2lle(const tRoadGCS *gcs, const double xyz[3], double lle[3])
{
    double z = xyz[2];
    lle[1] = (xyz[0] - gcs->xyz0[0]) / ((gcs->N + z) * gcs->cosLat0) + gcs->lon0;
    lle[0] = (xyz[1] - gcs->xyz0[1]) / (gcs->M + z) + gcs->lat0;
    lle[2] = z - gcs->xyz0[2] + gcs->h0;
    return 0;
}

int GCSlle2xyz(const tRoadGCS *gcs, double lle[3], double xyz[3])
{
    // Degrees are turned into radians in place: after the call lle holds radians, so the same
    // array must not be passed in a second time as degrees.
    lle[0] *= degToRad;
    lle[1] *= degToRad;
    return roadlle2xyz(gcs, lle, xyz);
}

int GCSxyz2lle(const tRoadGCS *gcs, const double xyz[3], double lle[3])
{
    roadxyz2lle(gcs, xyz, lle);
    lle[0] *= radToDeg;
    lle[1] *= radToDeg;
    return 0;
}

int RoadSetGCS(tRoad *road, int kind, const double xyz[3], const double lle[3])
{
    if (!road)
        return -1;
    // The old reference goes first, so when GCSNew fails, for a null array or a kind other than 0,
    // the road is left without one.
    RoadDeleteGCS(road);
    road->gcs = GCSNew(xyz, lle, kind);
    return road->gcs ? 0 : -1;
}

int RoadGetGCS(const tRoad *road, int *kind, double xyz[3], double lle[3])
{
    if (!road || !road->gcs)
        return -1;
    const tRoadGCS *g = road->gcs;
    if (kind)
        *kind = g->kind;
    for (int k = 0; k < 3 && xyz; ++k)
        xyz[k] = g->xyz0[k];
    if (lle) {
        lle[0] = g->lat0 * radToDeg;
        lle[1] = g->lon0 * radToDeg;
        lle[2] = g->h0;
    }
    return 0;
}

void RoadDeleteGCS(tRoad *road)
{
    if (!road)
        return;
    // The pointer is nulled after this because null marks a road without a reference, which the
    // conversions and RoadGetGCS test before use.
    GCSDelete(road->gcs);
    road->gcs = nullptr;
}

int Roadlle2xyz(tRoad *road, double lle[3], double xyz[3])
{
    if (!road || !road->gcs)
        return -1;
    return GCSlle2xyz(road->gcs, lle, xyz);
}

int Roadxyz2lle(tRoad *road, const double xyz[3], double lle[3])
{
    if (!road || !road->gcs)
        return -1;
    return GCSxyz2lle(road->gcs, xyz, lle);
}

} // extern "C"
