// The g-g diagram of the driver library: combined use, available longitudinal acceleration,
// exponent through a point, outside test.
#include "DrvRecord.h"

#include "DrvGG.h"
#include "SDC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct SpDeleter {
    void operator()(tDrvSpline *sp) const { KVTDrv_SpDelete(sp); }
};
using SpPtr = std::unique_ptr<tDrvSpline, SpDeleter>;

// A limit curve over speed that is the same at every speed.
SpPtr flatCurve(float value)
{
    const std::vector<float> v = {0, 10, 20, 30, 40}, y(5, value);
    return SpPtr(KVTDrv_SpGen(5, v.data(), y.data(), 0));
}

SpPtr flatTable(float value)
{
    const float v[] = {0, 50}, y[] = {value, value};
    return SpPtr(KVTDrv_LinIntGen(2, v, y));
}

TEST(DrvGG, CombinedUseScalesTheDemandOntoTheAxes)
{
    auto ayMax = flatCurve(8), drive = flatCurve(6), brake = flatCurve(-9);
    auto nDrive = flatTable(2), nBrake = flatTable(1.5);
    double ax, ay;
    KVTDrv_CalcAccEllipse(&ax, &ay, ayMax.get(), drive.get(), brake.get(), nDrive.get(), 20, 3, 4, nBrake.get());
    EXPECT_NEAR(ay, 0.5 * std::sqrt(2.0) * 8, 1e-4);
    EXPECT_NEAR(ax, 0.5 * std::sqrt(2.0) * 6, 1e-4);

    const struct {
        double ax, ay, axOut, ayOut;
    } axisCases[] = {{2.5, 0, 2.5, 0}, {-4, 0, -4, 0}, {0, -3, 0, -3}, {0, 5, 0, 5}};
    for (const auto &c : axisCases) {
        KVTDrv_CalcAccEllipse(&ax, &ay, ayMax.get(), drive.get(), brake.get(), nDrive.get(), 20, c.ax, c.ay,
                              nBrake.get());
        EXPECT_NEAR(ax, c.axOut, 1e-4) << c.ax << " " << c.ay;
        EXPECT_NEAR(ay, c.ayOut, 1e-4) << c.ax << " " << c.ay;
    }
    // Braking uses the braking curve and exponent: 1.5-norm of (|ax|/9, |ay|/8).
    KVTDrv_CalcAccEllipse(&ax, &ay, ayMax.get(), drive.get(), brake.get(), nDrive.get(), 20, -4.5, 4, nBrake.get());
    const double use = std::pow(std::pow(0.5, 1.5) + std::pow(0.5, 1.5), 1 / 1.5);
    EXPECT_NEAR(ay, use * 8, 1e-4);
    EXPECT_NEAR(ax, -use * 9, 1e-4);

    // A zero limit that reaches the function gives finite outputs, not a division by zero.
    auto none = flatCurve(0);
    KVTDrv_CalcAccEllipse(&ax, &ay, none.get(), none.get(), none.get(), nDrive.get(), 20, 1, 1, nBrake.get());
    EXPECT_TRUE(std::isfinite(ax) && std::isfinite(ay));
}

TEST(DrvGG, AvailableLongitudinalAcceleration)
{
    auto drv = drvtest::newRecord();
    drv->SDV.CF_axy = drv->SDV.CF_GGExp = 1.0;
    auto axMax = flatCurve(4);
    int hint = 0;
    struct Case {
        float exponent;
        double ay, ayMax, expected;
    };
    const double n16 = 1.2 + 0.7 * 0.5 * (1 - std::cos(0.6 * M_PI)); // raised toward 1.9 at u = 0.1
    const Case cases[] = {
        {2.0f, 0.0, 8.0, 4.0},  // no lateral use: all of it
        {1.2f, 8.0, 8.0, 0.0},  // at the lateral limit
        {1.5f, 12.0, 8.0, 0.0}, // beyond it
        {1.2f, 0.8, 8.0, 4.0 * std::pow(1 - std::pow(0.1, n16), 1 / n16)},
        {2.0f, 4.0, 8.0, 4.0 * std::sqrt(0.75)}, // u = 0.5, exponent as given
        {2.0f, 0.0, 0.0, 4.0},                   // a zero limit is floored
    };
    for (const Case &c : cases) {
        auto n = flatTable(c.exponent);
        const double a = KVTDrv_GetAccEllipse(drv.get(), axMax.get(), n.get(), &hint, 100, 20, c.ay, c.ayMax);
        EXPECT_NEAR(a, c.expected, 1e-4) << c.exponent << " " << c.ay << " " << c.ayMax;
    }
    // Scale factors of the driving character.
    drv->SDV.CF_axy = 0.5;
    auto n2 = flatTable(2);
    EXPECT_NEAR(KVTDrv_GetAccEllipse(drv.get(), axMax.get(), n2.get(), &hint, 100, 20, 0, 8), 2.0, 1e-4);
    // Concave diagram near its lateral end keeps a margin, and never exactly nothing.
    drv->SDV.CF_axy = 1.0;
    auto nConcave = flatTable(0.6f);
    const double margin = KVTDrv_GetAccEllipse(drv.get(), axMax.get(), nConcave.get(), &hint, 100, 20, 7.9, 8);
    EXPECT_GT(margin, 0.0);
    EXPECT_LT(margin, 0.4);
}

TEST(DrvGG, DrivenAxleLimitsTheAccelerationWhenDrivingAtTheLimit)
{
    auto drv = drvtest::newRecord();
    drv->SDV.CF_axy = drv->SDV.CF_GGExp = 1.0;
    drv->Long.DrivMaxSpeed = 1;
    drv->Vehicle.LenFront = 1.2;
    drv->Vehicle.LenRear = 1.6;
    drv->Learn.PT_h_COG = 0.5;
    auto axMax = flatCurve(6), n = flatTable(2);
    int hint = 0;
    // The driven axle's load share at the acceleration a: front (g lr - a h) / (g l), rear the
    // rest. a = E S h has the fixed point below; the iteration stops within 1 % of the share.
    const double g = 9.81, l = 2.8, lr = 1.6, hcg = 0.5, E = 9.0, h = 1.0;
    drv->Learn.PT_Kind = 0;
    const double front = E * h * g * lr / (g * l + E * h * hcg);
    EXPECT_NEAR(KVTDrv_GetAccEllipse(drv.get(), axMax.get(), n.get(), &hint, 0, 20, 0, E), front, 0.1);
    drv->Learn.PT_Kind = 1;
    const double rear = std::min(6.0, E * h * g * (l - lr) / (g * l - E * h * hcg));
    EXPECT_NEAR(KVTDrv_GetAccEllipse(drv.get(), axMax.get(), n.get(), &hint, 0, 20, 0, E), rear, 0.1);
    drv->Learn.PT_Kind = 2;
    EXPECT_NEAR(KVTDrv_GetAccEllipse(drv.get(), axMax.get(), n.get(), &hint, 0, 20, 0, E), 6.0, 1e-4);
    // Braking limits are never traction-limited.
    auto brake = flatCurve(-7);
    drv->Learn.PT_Kind = 0;
    EXPECT_NEAR(KVTDrv_GetAccEllipse(drv.get(), brake.get(), n.get(), &hint, 0, 20, 0, E), -7.0, 1e-4);
}

TEST(DrvGG, SlopeOfTheRoadReducesTheAvailableAcceleration)
{
    auto drv = drvtest::newRecord();
    drv->SDV.CF_axy = drv->SDV.CF_GGExp = 1.0;
    std::vector<float> s, z;
    for (int i = 0; i <= 20; i++) {
        s.push_back(10.0f * i);
        z.push_back(1.0f * i); // 10 % uphill
    }
    drv->Road.nZPos = (int)s.size();
    drv->Road.sZPos = s.data();
    drv->Road.ZPos = z.data();
    auto axMax = flatCurve(4), n = flatTable(2);
    int hint = 0;
    const double gx = 9.81 * 0.1 / std::sqrt(1.01);
    EXPECT_NEAR(KVTDrv_GetAccEllipse(drv.get(), axMax.get(), n.get(), &hint, 100, 20, 0, 8), 4.0 - gx, 1e-4);
    double ax = 0.5; // less than the slope takes: nothing left
    KVTDrv_SDCGetAx_ZPos(drv.get(), &hint, &ax, 100, 20);
    EXPECT_EQ(ax, 0.0);
    drv->Road.nZPos = 4; // too few points: unchanged
    ax = 0.5;
    KVTDrv_SDCGetAx_ZPos(drv.get(), &hint, &ax, 100, 20);
    EXPECT_EQ(ax, 0.5);
    drv->Road = {};
}

TEST(DrvGG, ExponentThroughAPoint)
{
    EXPECT_NEAR(KVTDrv_GetGGExpEllipse(3, 4.8, 5, 8), 1.3586, 1e-4);
    EXPECT_NEAR(KVTDrv_GetGGExpEllipse(-3, 4.8, 5, 8), -1.3586, 1e-4);
    EXPECT_EQ(KVTDrv_GetGGExpEllipse(0.5, 4.8, 5, 8), 0.0); // X = 0.1
    EXPECT_EQ(KVTDrv_GetGGExpEllipse(4.5, 4.8, 5, 8), 0.0); // X = 0.9
    EXPECT_EQ(KVTDrv_GetGGExpEllipse(3, 4.8, 0, 8), 0.0);   // no limit
    EXPECT_EQ(KVTDrv_GetGGExpEllipse(3, 4.8, 5, 0), 0.0);
    // Near a corner of the square no exponent up to 2.4 passes through: 0.
    EXPECT_EQ(KVTDrv_GetGGExpEllipse(3.95, 6.3, 5, 8), 0.0);
}

TEST(DrvGG, OutsideTest)
{
    auto drive = flatCurve(5), brake = flatCurve(-8), nDrive = flatTable(2), nBrake = flatTable(2);
    const struct {
        double ax, ay;
        int expected;
    } cases[] = {
        {3, 4, 0},   // 0.36 + 0.25
        {4, 6, 1},   // 0.64 + 0.5625
        {-7, 4, -1}, // 0.766 + 0.25
        {-4, 4, 0},  {4.9, 0.5, 0}, {5.1, 0, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KVTDrv_CheckAccEllipse(drive.get(), brake.get(), nDrive.get(), nBrake.get(), 20, c.ax, c.ay, 8),
                  c.expected)
            << c.ax << " " << c.ay;
    // A diamond (exponent 1) is rounded toward a circle at small lateral use: 0.9 + 0.1 lies on
    // the diamond, but inside once the exponent is raised to 2.
    auto diamond = flatTable(1);
    EXPECT_EQ(KVTDrv_CheckAccEllipse(drive.get(), brake.get(), diamond.get(), diamond.get(), 20, 4.5, 0.8, 8), 0);
    EXPECT_EQ(KVTDrv_CheckAccEllipse(drive.get(), brake.get(), diamond.get(), diamond.get(), 20, 4.5, 3.2, 8), 1);
}

} // namespace
