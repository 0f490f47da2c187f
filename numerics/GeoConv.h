// GeoConv.h — conversion between the inertial frame 0 (x east, y north, z up, metres) and
// geographic coordinates on the WGS84 ellipsoid (longitude, latitude in radians, elevation in
// metres), by a flat-earth approximation or the Gauss-Krueger projection around one reference.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum { GCS_FlatEarth = 0, GCS_GaussKrueger = 1 };

typedef struct tGCSParam {
    unsigned Valid;   // 1 after GCS_Init; conversions do nothing while it is 0
    int Mode;         // 0 flat earth, 1 Gauss-Krueger
    double RefFr0[3]; // frame-0 position of the reference point
    double RefLong;   // reference longitude [rad], in [0, 2 pi)
    double RefLat;    // reference latitude [rad]
    double RefElev;   // reference elevation [m]
    double SemiMajor;
    double SemiMinor;
    double PolarRadius;
    double Ecc2;      // first eccentricity squared
    double EccP2;     // second eccentricity squared
    double ThirdFlat; // (a - b) / (a + b)
    double Rm;        // rectifying radius
    double N0;        // flat earth: prime-vertical radius at RefLat
    double M0;        // flat earth: meridian radius at RefLat
    double RefX;      // Gauss-Krueger: northing of the reference
    double RefY;      // Gauss-Krueger: easting of the reference
    double Arc[6];    // Gauss-Krueger: meridian-arc coefficients
    int Zone;         // Gauss-Krueger: 3 degree strip, central meridian 3 * Zone degrees
    double CosRefLat; // flat earth: cos(RefLat), taken once by GCS_Init
} tGCSParam;

extern tGCSParam GCSParam;

// Reference: frame-0 position (x, y, z), geographic position (longitude deg, latitude deg,
// elevation m) and projection kind.
void GCS_Init(const double refFr0[3], const double refGCS[3], int projection);
unsigned GCS_ConvFr0toGCS(const double posFr0[3], double gcs[3]);
void GCS_ConvGCStoFr0(const double gcs[3], double posFr0[3]);
void ConvertBL2GKK(int zone, double *northing, double *easting, double B, double L);

#ifdef __cplusplus
}
#endif
