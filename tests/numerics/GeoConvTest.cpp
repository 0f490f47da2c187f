// Geographic conversion: flat earth and Gauss-Krueger against values worked out by hand from the
// formulas and constants, zone choice, longitude normalisation and round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "GeoConv.h"

namespace {

// Each test fills the global GCSParam through GCS_Init, then inspects it or converts points with
// GCS_ConvFr0toGCS and GCS_ConvGCStoFr0, which take their reference from it. Initialisation
// therefore has to come first, and a further GCS_Init within a test replaces the earlier
// reference. The fixture zeroes the global after each test so that no projection carries over.
// Reference angles go in as degrees and results come out as radians, with kDeg as the rounded
// factor on which the expected values are built.
constexpr double kDeg = 0.017453292;

class GeoConv : public ::testing::Test {
protected:
    void TearDown() override { std::memset(&GCSParam, 0, sizeof GCSParam); }
};

TEST_F(GeoConv, NothingIsConvertedBeforeInit)
{
    // TearDown clears the global only after a test, so this one clears it itself and does not
    // depend on what ran before.
    std::memset(&GCSParam, 0, sizeof GCSParam);
    const double p[3] = {1, 2, 3};
    double out[3] = {7, 7, 7};
    EXPECT_EQ(GCS_ConvFr0toGCS(p, out), 0u);
    EXPECT_EQ(out[0], 7);
    GCS_ConvGCStoFr0(p, out);
    EXPECT_EQ(out[2], 7);
}

TEST_F(GeoConv, FlatEarthHandComputed)
{
    const double ref0[3] = {100, 200, 5}, refGeo[3] = {10, 48, 500};
    GCS_Init(ref0, refGeo, GCS_FlatEarth);
    EXPECT_EQ(GCSParam.Valid, 1u);
    EXPECT_NEAR(GCSParam.N0, 6389959.991106731, 1e-6);
    EXPECT_NEAR(GCSParam.M0, 6370736.20588666, 1e-6);
    // Relative to ref0 this is 1000 east, 500 south and 10 up, so the height is 510. The longitude
    // is 10 * kDeg + 1000 / ((N0 + 510) * cos(lat)) and the latitude 48 * kDeg - 500 / (M0 + 510).
    const double p[3] = {1100, -300, 15};
    double g[3];
    EXPECT_EQ(GCS_ConvFr0toGCS(p, g), 1u);
    EXPECT_NEAR(g[0], 0.17476678018720385, 1e-15);
    EXPECT_NEAR(g[1], 0.8376795384174608, 1e-15);
    EXPECT_EQ(g[2], 510);

    const double north[3] = {100, 1200, 5}, eq[3] = {0, 0, 0};
    GCS_Init(ref0, eq, GCS_FlatEarth);
    GCS_ConvFr0toGCS(north, g);
    EXPECT_NEAR(g[1], 1.578422502929283e-4, 1e-16);
    EXPECT_EQ(g[0], 0);
}

TEST_F(GeoConv, GaussKruegerHandComputed)
{
    const double ref0[3] = {100, 200, 5}, refGeo[3] = {13.4, 52.5, 34};
    GCS_Init(ref0, refGeo, GCS_GaussKrueger);
    // 13.4 / 3 = 4.47 rounds to 4, the 12 degree meridian. RefY is the easting, 4 * 1e6 + 500000
    // plus about 95 km from that meridian, and RefX is the northing.
    EXPECT_EQ(GCSParam.Zone, 4);
    EXPECT_NEAR(GCSParam.RefX, 5819901.0019288445, 1e-6);
    EXPECT_NEAR(GCSParam.RefY, 4595071.8865906205, 1e-6);
    const double p[3] = {2100, 3200, 5};
    double g[3];
    EXPECT_EQ(GCS_ConvFr0toGCS(p, g), 1u);
    EXPECT_NEAR(g[0], 0.23440323557786946, 1e-13);
    EXPECT_NEAR(g[1], 0.9167620750937784, 1e-13);
    EXPECT_EQ(g[2], 34);
}

TEST_F(GeoConv, ZoneIsTheNearestThreeDegreeMeridian)
{
    // Negative longitudes are brought to a full turn first: -10 becomes 350, and 350 / 3 = 116.7
    // gives 117. The border value 10.5 belongs to the lower zone, and 359.9 stays at 120 instead
    // of wrapping to 0.
    struct Case {
        double lon;
        int zone;
    } cases[] = {{10.6, 4}, {10.4, 3}, {10.5, 3}, {-10, 117}, {0.2, 0}, {359.9, 120}};
    const double ref0[3] = {0, 0, 0};
    for (const Case &c : cases) {
        const double geo[3] = {c.lon, 45, 0};
        GCS_Init(ref0, geo, GCS_GaussKrueger);
        EXPECT_EQ(GCSParam.Zone, c.zone) << c.lon;
    }
    const double west[3] = {-10, 45, 0};
    GCS_Init(ref0, west, GCS_GaussKrueger);
    EXPECT_DOUBLE_EQ(GCSParam.RefLong, -10 * kDeg + 6.283185307179586);
    // 30 m east is less than 7e-6 rad at this latitude, so the result stays within 1e-5 of the
    // reference longitude.
    const double near[3] = {30, 40, 0};
    double g[3];
    GCS_ConvFr0toGCS(near, g);
    EXPECT_NEAR(g[0], -10 * kDeg, 1e-5) << "longitudes come back in (-pi, pi]";
}

TEST_F(GeoConv, ReferencePointMapsToReference)
{
    const double ref0[3] = {-50, 70, 2}, refGeo[3] = {-71.5, -33.4, 600};
    for (int mode : {GCS_FlatEarth, GCS_GaussKrueger}) {
        GCS_Init(ref0, refGeo, mode);
        double g[3];
        GCS_ConvFr0toGCS(ref0, g);
        EXPECT_NEAR(g[0], -71.5 * kDeg, 1e-9) << mode;
        EXPECT_NEAR(g[1], -33.4 * kDeg, 1e-9) << mode;
        EXPECT_EQ(g[2], 600);
    }
}

TEST_F(GeoConv, RoundTripsReturnTheStartPoint)
{
    const double ref0[3] = {1000, -2000, 10};
    const double refs[][3] = {{13.4, 52.5, 34}, {-122.4, 37.8, 10}, {151.2, -33.9, 50}, {2.9, 0.5, 0}};
    for (int mode : {GCS_FlatEarth, GCS_GaussKrueger}) {
        for (const auto &geo : refs) {
            GCS_Init(ref0, geo, mode);
            for (double dx : {-9000.0, -150.0, 0.0, 420.0, 10000.0})
                for (double dy : {-10000.0, 0.0, 3000.0}) {
                    const double p[3] = {ref0[0] + dx, ref0[1] + dy, 37.5};
                    double g[3], back[3];
                    ASSERT_EQ(GCS_ConvFr0toGCS(p, g), 1u);
                    GCS_ConvGCStoFr0(g, back);
                    // Flat earth inverts exactly; Gauss-Krueger up to its series (sub-millimetre here).
                    const double tol = mode == GCS_FlatEarth ? 1e-6 : 1e-3;
                    EXPECT_NEAR(back[0], p[0], tol) << mode << " " << geo[0] << " " << dx << "," << dy;
                    EXPECT_NEAR(back[1], p[1], tol) << mode << " " << geo[0] << " " << dx << "," << dy;
                    EXPECT_NEAR(back[2], p[2], 1e-9);
                }
        }
    }
}

TEST_F(GeoConv, UnknownProjectionConvertsOnlyTheElevation)
{
    const double ref0[3] = {1, 2, 3}, refGeo[3] = {10, 20, 30};
    GCS_Init(ref0, refGeo, 7);
    const double p[3] = {500, 600, 13};
    // The output array is filled beforehand because an unknown mode leaves the latitude as it
    // finds it and only wraps the longitude. The elevation is still 30 + 13 - 3 = 40.
    double g[3] = {4, 0.5, 0};
    EXPECT_EQ(GCS_ConvFr0toGCS(p, g), 1u);
    EXPECT_EQ(g[1], 0.5);
    EXPECT_DOUBLE_EQ(g[0], 4 - 6.283185307179586) << "the longitude is only normalised";
    EXPECT_EQ(g[2], 40);
    double back[3];
    // In this direction x and y fall back to the reference point, and z is 3 + 40 - 30 = 13.
    GCS_ConvGCStoFr0(g, back);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], 2);
    EXPECT_EQ(back[2], 13);
}

} // namespace
