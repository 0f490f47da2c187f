// GeoConv.cpp — the process-wide geographic reference and the flat-earth and Gauss-Krueger
// conversions between frame 0 and WGS84 coordinates. The constants are the literal values other
// tools of the scene use, so positions agree with theirs to the last digit.
#include "GeoConv.h"

#include <cmath>
#include <cstring>

tGCSParam GCSParam;

namespace {

constexpr double kDeg2Rad = 0.017453292;
constexpr double kRad2Deg = 57.29577951;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

constexpr double kArc[6] = {6367449.145859728,    -16038.508647801098, 16.83261322893543,
                            -0.02198443543132107, 3.11414140215684e-5, -4.704495405157788e-8};

double normaliseLong(double lon)
{
    // fmod returns a value within the period as it is: the library call only for the others.
    double l = std::fabs(lon) < kTwoPi ? lon : std::fmod(lon, kTwoPi);
    return l > kPi ? l - kTwoPi : l;
}

} // namespace

extern "C" {

void GCS_Init(const double refFr0[3], const double refGCS[3], int projection)
{
    tGCSParam &g = GCSParam;
    std::memset(&g, 0, sizeof g);
    g.Mode = projection;
    for (int k = 0; k < 3; ++k)
        g.RefFr0[k] = refFr0[k];
    g.RefElev = refGCS[2];
    g.RefLat = refGCS[1] * kDeg2Rad;
    g.RefLong = refGCS[0] * kDeg2Rad;
    if (g.RefLong < 0)
        g.RefLong += kTwoPi;
    g.SemiMajor = 6378137.0;
    g.SemiMinor = 6356752.3142;
    g.PolarRadius = 6399593.625803977;
    g.Ecc2 = 0.006694380004260827;
    g.EccP2 = 0.006739496756586903;
    g.ThirdFlat = 0.0016792203899373642;
    g.Rm = 6367449.145800845;
    if (g.Mode == GCS_FlatEarth) {
        const double s = std::sin(g.RefLat);
        const double w = 1 - g.Ecc2 * s * s;
        g.N0 = g.SemiMajor / std::sqrt(w);
        g.M0 = g.SemiMajor * (1 - g.Ecc2) / (w * std::sqrt(w));
        g.CosRefLat = std::cos(g.RefLat);
    } else if (g.Mode == GCS_GaussKrueger) {
        for (int k = 0; k < 6; ++k)
            g.Arc[k] = kArc[k];
        const double lambda = g.RefLong * kRad2Deg;
        g.Zone = int(lambda) / 3;
        if (std::fmod(lambda, 3) >= 1.5)
            g.Zone += 1;
        ConvertBL2GKK(g.Zone, &g.RefX, &g.RefY, g.RefLat, g.RefLong);
    }
    g.Valid = 1;
}

void ConvertBL2GKK(int zone, double *northing, double *easting, double B, double L)
{
    const tGCSParam &g = GCSParam;
    const double l = L - 3 * zone * kDeg2Rad;
    const double t = std::tan(B), cb = std::cos(B), sb = std::sin(B);
    const double eta2 = g.EccP2 * cb * cb;
    const double N = g.PolarRadius / std::sqrt(1 + eta2);
    const double t2 = t * t, eta4 = eta2 * eta2, cb3 = cb * cb * cb;
    const double G = g.Arc[0] * B + g.Arc[1] * std::sin(2 * B) + g.Arc[2] * std::sin(4 * B) +
                     g.Arc[3] * std::sin(6 * B) + g.Arc[4] * std::sin(8 * B) + g.Arc[5] * std::sin(10 * B);
    *northing =
        G + 0.5 * N * t * cb * cb * l * l + 0.041667 * N * sb * cb3 * (5 - t2 + 9 * eta2 + 4 * eta4) * l * l * l * l;
    *easting = zone * 1e6 + 500000 + N * cb * l + 0.166667 * N * cb3 * (1 - t2 + eta2) * l * l * l +
               0.008333 * N * cb3 * cb * cb *
                   (5 - 18 * t2 + t2 * t2 + 14 * eta2 - 58 * eta2 * t2 + 13 * eta4 - 64 * eta4 * t2) * l * l * l * l *
                   l;
}

unsigned GCS_ConvFr0toGCS(const double p[3], double gcs[3])
{
    const tGCSParam &g = GCSParam;
    if (!g.Valid)
        return 0;
    const double h = p[2] - g.RefFr0[2] + g.RefElev;
    gcs[2] = h;
    if (g.Mode == GCS_FlatEarth) {
        gcs[1] = g.RefLat + (p[1] - g.RefFr0[1]) / (h + g.M0);
        gcs[0] = g.RefLong + (p[0] - g.RefFr0[0]) / ((h + g.N0) * g.CosRefLat);
    } else if (g.Mode == GCS_GaussKrueger) {
        const double n = g.ThirdFlat;
        const double mu = (p[1] - g.RefFr0[1] + g.RefX) / g.Rm;
        const double Bf = mu + 1.5 * (n - 0.5625 * n * n * n) * std::sin(2 * mu) + 1.3125 * n * n * std::sin(4 * mu) +
                          1.572916667 * n * n * n * std::sin(6 * mu);
        const double t = std::tan(Bf), cb = std::cos(Bf), t2 = t * t;
        const double eta2 = g.EccP2 * cb * cb, eta4 = eta2 * eta2;
        const double N = g.PolarRadius / std::sqrt(1 + eta2), M = N / (1 + eta2);
        const double E = p[0] - g.RefFr0[0] + g.RefY - 500000 - 1e6 * g.Zone;
        const double E2 = E * E, N3 = N * N * N;
        gcs[1] =
            Bf - t / (2 * M * N) * E2 + t / (24 * M * N3) * (5 + 3 * t2 + eta2 - 9 * eta2 * t2 - 4 * eta4) * E2 * E2;
        gcs[0] = 3 * g.Zone * kDeg2Rad + E / (N * cb) - (1 + 2 * t2 + eta2) / (6 * N3 * cb) * E2 * E +
                 (5 + 28 * t2 + 24 * t2 * t2 + 6 * eta2 + 8 * eta2 * t2) / (120 * N3 * N * N * cb) * E2 * E2 * E;
    }
    gcs[0] = normaliseLong(gcs[0]);
    return 1;
}

void GCS_ConvGCStoFr0(const double gcs[3], double p[3])
{
    const tGCSParam &g = GCSParam;
    if (!g.Valid)
        return;
    double L = gcs[0];
    const double B = gcs[1], h = gcs[2];
    if (L < 0)
        L += kTwoPi;
    double dx = 0, dy = 0;
    if (g.Mode == GCS_FlatEarth) {
        dy = (B - g.RefLat) * (g.M0 + h);
        dx = (L - g.RefLong) * std::cos(g.RefLat) * (g.N0 + h);
    } else if (g.Mode == GCS_GaussKrueger) {
        double northing, easting;
        ConvertBL2GKK(g.Zone, &northing, &easting, B, L);
        dy = northing - g.RefX;
        dx = easting - g.RefY;
    }
    p[0] = g.RefFr0[0] + dx;
    p[1] = g.RefFr0[1] + dy;
    p[2] = h - g.RefElev + g.RefFr0[2];
}

} // extern "C"
