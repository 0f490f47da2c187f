// The desired course and the desired speed profile built from a real road: the course files hold
// the course geometry (curvature of the lane's arcs), the speed files respect the speed limits and
// the arcs' lateral limit and brake before the arcs, laps are unrolled, the lap search reports what
// it cannot find, and the profile's table rules (plateaus, bounds of the queries).
#include "StepFixture.h"

#include "SDC.h"
#include "SDV.h"
#include "GetRoadPriv.h"
#include "MsgCapture.h"
#include "VqTestScratch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>
#include <sstream>

namespace {

using drvtest::StepDriver;
namespace fs = std::filesystem;

std::vector<std::vector<double>> readTable(const fs::path &file)
{
    std::vector<std::vector<double>> rows;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream is(line);
        std::vector<double> row;
        for (double v; is >> v;)
            row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

struct CircuitFiles {
    fs::path dir = vqtest::ScratchDir("drvsdcv");
    StepDriver d{"driverlib/CircuitPylons.rd6", "Circuit"};
    int start(int speedFromRoad)
    {
        const std::string base = (dir / "TR1.input").string();
        return d.start(
            [&](tKVTDrvParam *p) {
                std::snprintf(p->FName, sizeof p->FName, "%s", base.c_str());
                p->OutSdcv = 1;
                p->LapDriving = 1;
                p->Long.Active = 1;
                p->Long.SpeedFromRoad = speedFromRoad;
                p->Long.CruisingSpeed = 30.0;
                p->Long.ayMax = 4.0;
                p->GearBoxKind = 0;
            },
            5, 10);
    }
};

TEST(DrvSDC, TheCourseFileHoldsTheArcsCurvature)
{
    CircuitFiles f;
    ASSERT_EQ(f.start(0), 0);
    for (const char *ext : {"TR1.sdc", "TR1.sdc.gdl", "TR1.sdc.info", "TR1.sdv", "TR1.sdv.gdl", "TR1.sdv.info"})
        EXPECT_TRUE(fs::exists(f.dir / ext)) << ext;
    const auto rows = readTable(f.dir / "TR1.sdc");
    const tKVTDrv *r = f.d.rec();
    ASSERT_EQ((int)rows.size(), r->Road.nCourse);
    // The lane runs 1.75 m right of the centre line: its arcs have 41.75 m radius. Away from the arcs'
    // ends the course's curvature is 1/R within 1 %.
    int onArc = 0;
    for (const auto &row : rows) {
        ASSERT_EQ(row.size(), 14u);
        const double x = row[1], y = row[2];
        const bool eastArc = x > 105 && std::hypot(x - 100, y - 40) < 45 && std::fabs(y - 40) < 25;
        if (!eastArc)
            continue;
        onArc++;
        EXPECT_NEAR(row[6], 1.0 / 41.75, 0.01 / 41.75) << "s=" << row[0];
    }
    EXPECT_GT(onArc, 30);
    std::ifstream gdl(f.dir / "TR1.sdc.gdl");
    std::string first;
    std::getline(gdl, first);
    EXPECT_EQ(first, "# Dateibeschreibung fuer KVT-GRAPH");
}

TEST(DrvSDC, LapsAreUnrolledPastTheLapEnd)
{
    CircuitFiles f;
    ASSERT_EQ(f.start(0), 0);
    const tKVTDrvRoad &r = f.d.rec()->Road;
    EXPECT_EQ(f.d.rec()->LapDriving, 1);
    EXPECT_GT(r.roadlen, r.sLapEnd + 100.0);
    EXPECT_GT(r.sLapEnd - r.sLapStart, 650.0);
    EXPECT_LT(r.sLapEnd - r.sLapStart, 670.0);
    for (int i = 1; i < r.nCourse; i++)
        ASSERT_GT(r.s[i], r.s[i - 1]) << i;
    EXPECT_EQ(KVTDrv_SDCGetnCourse(f.d.drv), r.nCourse);
}

// A road record of its own: n points along a polyline through the corners, a metre apart.
struct HandRoad {
    drvtest::DrvPtr drv = drvtest::newRecord();
    std::vector<float> s, x, y, wl, wr, w;
    std::vector<int> flags;
    explicit HandRoad(const std::vector<std::pair<float, float>> &pts)
    {
        for (auto [px, py] : pts) {
            s.push_back(s.empty() ? 0.0f : s.back() + std::hypot(px - x.back(), py - y.back()));
            x.push_back(px);
            y.push_back(py);
        }
        const size_t n = s.size();
        wl.assign(n, 1.75f);
        wr.assign(n, 1.75f);
        w.assign(n, 0.01f);
        flags.assign(n, 0);
        // Counted arrays, as acquisition leaves them: the course construction may resize them.
        tKVTDrvRoad &r = drv->Road;
        r.nCourse = (int)n;
        r.s = drvroad::newCopy(s.data(), (int)n), r.x = drvroad::newCopy(x.data(), (int)n);
        r.y = drvroad::newCopy(y.data(), (int)n);
        r.WidthLeft = drvroad::newCopy(wl.data(), (int)n), r.WidthRight = drvroad::newCopy(wr.data(), (int)n);
        r.w = drvroad::newCopy(w.data(), (int)n), r.PointFlags = drvroad::newCopy(flags.data(), (int)n);
        r.Valid = 1;
        drv->LapDriving = 1;
        drv->Long.CruisingSpeed = 20;
        drv->Long.axMax = 2;
        drv->Long.axMin = -4;
        drv->Jun.Index = -99;
    }
    ~HandRoad()
    {
        tKVTDrvRoad &r = drv->Road;
        KVTDrv_SpDelete(r.SpRoadX);
        KVTDrv_SpDelete(r.SpRoadY);
        for (float **a : {&r.s, &r.x, &r.y, &r.WidthLeft, &r.WidthRight, &r.w})
            drvroad::freeArray(*a, r.nCourse);
        drvroad::freeArray(r.PointFlags, r.nCourse);
    }
};

TEST(DrvSDC, CoursesWithoutLapsOrWithTooFewPointsAreReported)
{
    drvtest::MsgCapture msgs;
    std::vector<std::pair<float, float>> line;
    for (int i = 0; i < 40; i++)
        line.push_back({(float)i, 0.0f});
    HandRoad straight(line);
    KVTDrv_SDCInit(straight.drv.get());
    EXPECT_EQ(straight.drv->LapDriving, 0);
    EXPECT_EQ(msgs.count("indicates very big curves", 200), 1);
    EXPECT_EQ(msgs.count("Lap driving not possible (switched off)."), 1);
    ASSERT_NE(straight.drv->Road.SpRoadX, nullptr);

    HandRoad three({{0, 0}, {1, 0}, {2, 0}});
    KVTDrv_SDCInit(three.drv.get());
    EXPECT_EQ(three.drv->ErrInd, 316);
    EXPECT_EQ(msgs.count("Too few course points (n=3).", 316), 1);
    EXPECT_EQ(three.drv->Road.SpRoadX, nullptr);

    // A point out of order is moved between its neighbours.
    std::vector<std::pair<float, float>> back = line;
    back[10] = {10.0f, -5.0f};
    HandRoad u(back);
    u.drv->LapDriving = 0;
    KVTDrv_SDCInit(u.drv.get());
    EXPECT_EQ(msgs.count("have contrary directions, will be exchanged.", 200), 1);
    EXPECT_FLOAT_EQ(u.drv->Road.x[10], 10.0f);
    EXPECT_FLOAT_EQ(u.drv->Road.y[10], 0.0f);
}

// A closed circle entered over a kink at its first point: the lap starts at point 1 right behind
// the start coordinate, and no point of the lap curves more than the seam. The search for the
// curve behind the seam cannot move its start then; it ends with the lap end and says so.
TEST(DrvSDC, TheLapSeamSearchEndsWhenItsStartDoesNotMove)
{
    drvtest::MsgCapture msgs;
    const double R = 30.0;
    const int m = (int)(2 * M_PI * R);
    std::vector<std::pair<float, float>> pts = {{(float)(R + 3.0), 0.0f}};
    for (int i = 0; i < m; i++)
        pts.push_back({(float)(R * std::cos(i / R)), (float)(R * std::sin(i / R))});
    pts.push_back(pts[1]);
    HandRoad circle(pts);
    KVTDrv_SDCInit(circle.drv.get());
    EXPECT_EQ(msgs.count("No curve found for the lap seam (start point 1 does not move), lap end taken.", 200), 1);
    EXPECT_EQ(circle.drv->LapDriving, 1); // the laps are still laid out
    EXPECT_GT(circle.drv->Road.roadlen, circle.drv->Road.sLapEnd);
}

TEST(DrvSDV, TheSpeedProfileKeepsTheLimitsAndBrakesBeforeTheArcs)
{
    CircuitFiles f;
    ASSERT_EQ(f.start(2), 0);
    const auto rows = readTable(f.dir / "TR1.sdv");
    ASSERT_GT(rows.size(), 600u);
    const tKVTDrvSList &lim = f.d.rec()->Road.SpeedLim;
    double vMax = 0;
    for (const auto &row : rows) {
        ASSERT_EQ(row.size(), 6u);
        const double s = row[0], v = row[1], k = row[4];
        double limit = 1000;
        for (int i = 0; i < lim.n && lim.s[i] <= s; i++)
            limit = lim.v[i];
        EXPECT_LE(v, 1.06 * limit) << "s=" << s; // the approximating spline may swing a little over
        if (std::fabs(k) > 0.02) {
            EXPECT_LE(v, std::sqrt(4.0 / std::fabs(k)) + 0.3) << "s=" << s;
        }
        vMax = std::max(vMax, v);
    }
    // Between the 30 km/h zone's end (392 m) and the second arc the car speeds up and brakes again.
    int accel = 0, brake = 0;
    for (const auto &row : rows) {
        accel += row[2] > 0.3;
        brake += row[2] < -0.3;
    }
    EXPECT_GT(accel, 10);
    EXPECT_GT(brake, 10);
    EXPECT_GT(vMax, 12.0);
    // The time column adds 1/v per metre.
    EXPECT_NEAR(rows[11][5] - rows[10][5], 1.0 / rows[11][1], 1e-3);
}

TEST(DrvSDV, QueriesAreBoundedAndScaled)
{
    CircuitFiles f;
    ASSERT_EQ(f.start(0), 0);
    tKVTDrv *r = f.d.rec();
    int i = 0;
    const double v = KVTDrv_SDVGetVel(r, &i, 0, 100.0);
    r->SDV.SpeedCorr = 0.1;
    EXPECT_NEAR(KVTDrv_SDVGetVel(r, &i, 1, 100.0), 1.1 * v, 1e-9);
    r->SDV.SpeedCorr = 0.0;
    // A spline below 0.2 m/s answers 0.2.
    for (int k = 0; k < r->SDV.Sp->n; k++)
        r->SDV.Sp->a[k] = -1.0f, r->SDV.Sp->b[k] = r->SDV.Sp->c[k] = r->SDV.Sp->d[k] = 0.0f;
    EXPECT_EQ(KVTDrv_SDVGetVel(r, &i, 0, 100.0), 0.2);
}

TEST(DrvSDV, ShortDipsBecomePlateausAndTheTableAnswersOutsideItself)
{
    drvtest::DrvPtr drv = drvtest::newRecord();
    tDrvSDV &p = drv->SDV;
    // A minimum of 7 m/s at metre 3, a bump up to 9 and down below 7 again at metre 8.
    std::vector<float> v = {10, 9, 8, 7, 8, 9, 8, 7, 6, 5, 5, 5}, ax(v.size());
    for (size_t k = 0; k + 1 < v.size(); k++)
        ax[k] = (v[k + 1] - v[k]) * 0.5f * (v[k + 1] + v[k]);
    p.mv = v.data();
    p.max = ax.data();
    p.mN = (int)v.size();
    p.mFirst = 0;
    p.mLast = p.mN - 1;
    const std::vector<float> before = v;
    KVTDrv_SDVCheck(drv.get(), 0.005); // below 0.01 s: nothing changes
    KVTDrv_SDVCheck(drv.get(), 0.1);   // the bump lasts longer than 0.1 s at 7 m/s
    EXPECT_EQ(v, before);
    KVTDrv_SDVCheck(drv.get(), 2.0);
    for (int k = 4; k <= 8; k++)
        EXPECT_EQ(v[k], 7.0f) << k;
    for (int k = 3; k <= 7; k++)
        EXPECT_EQ(ax[k], 0.0f) << k;
    EXPECT_EQ(v[9], 5.0f);
    int flag = 1;
    EXPECT_EQ(KVTDrv_SDVGetVelLin(drv.get(), 0, &flag, -3.0), v[0]);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(KVTDrv_SDVGetVelLin(drv.get(), 0, &flag, 100.0), v.back());
    p.mv = p.max = nullptr;
    p.mN = 0;
}

TEST(DrvSDV, TheWriterWritesTheProfileThatWasBuiltIntoTheLiveSlot)
{
    CircuitFiles f;
    ASSERT_EQ(f.start(0), 0);
    tKVTDrv *r = f.d.rec();
    ASSERT_EQ(r->SDV.SpNew, nullptr); // the initialisation took the profile over
    ASSERT_NE(r->SDV.Sp, nullptr);
    fs::remove(f.dir / "TR1.sdv");
    r->SDV.mLast = 50;
    KVTDrv_SDVWrite(r);
    const auto rows = readTable(f.dir / "TR1.sdv");
    ASSERT_EQ(rows.size(), 50u);
    int i = 0;
    EXPECT_NEAR(rows[20][1], KVTDrv_SDVGetVel(r, &i, 0, 20.0), 1e-4);
}

// The speed file gives the speed as the profile's queries do: where the profile comes to a stop or
// its spline swings below zero, at least 0.2 m/s, so the time column keeps rising by 1/v.
TEST(DrvSDV, TheSpeedFileNeverShowsASpeedBelowTheQueriesFloor)
{
    CircuitFiles f;
    ASSERT_EQ(f.start(0), 0);
    tKVTDrv *r = f.d.rec();
    tDrvSpline *sp = r->SDV.Sp;
    ASSERT_NE(sp, nullptr);
    // From metre 30 on the profile stands at 0.1 m/s, from metre 40 at -0.5 m/s.
    for (int k = 0; k < sp->n; k++) {
        const double s = sp->x != nullptr ? sp->x[k] : r->Road.s[k];
        if (s >= 30.0) {
            sp->a[k] = s >= 40.0 ? -0.5f : 0.1f;
            sp->b[k] = sp->c[k] = sp->d[k] = 0.0f;
        }
    }
    fs::remove(f.dir / "TR1.sdv");
    r->SDV.mLast = 60;
    KVTDrv_SDVWrite(r);
    const auto rows = readTable(f.dir / "TR1.sdv");
    ASSERT_EQ(rows.size(), 60u);
    for (size_t j = 36; j < rows.size(); j++) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(rows[j][1], 0.2, 1e-6);
        EXPECT_NEAR(rows[j][5] - rows[j - 1][5], 5.0, 1e-3);
        EXPECT_EQ(rows[j][2], 0.0);
    }
}

TEST(DrvSDC, FileNamesReplaceTheInputPartAndAnUnwritableDirectoryIsReported)
{
    struct Case {
        const char *name, *expected;
    };
    for (Case c : {Case{"TR1.input", "TR1.sdc"}, Case{"TR1", "TR1.sdc"}, Case{"TR1.inputA", "TR1.sdc"}}) {
        CircuitFiles f;
        f.d.host.reader = nullptr;
        const std::string base = (f.dir / c.name).string();
        ASSERT_EQ(f.d.start(
                      [&](tKVTDrvParam *p) {
                          std::snprintf(p->FName, sizeof p->FName, "%s", base.c_str());
                          p->OutSdcv = 1;
                          p->Long.Active = 0;
                      },
                      5, 10),
                  0);
        EXPECT_TRUE(fs::exists(f.dir / c.expected)) << c.name;
    }
    StepDriver d("driverlib/Straights.rd6", "Straight");
    ASSERT_EQ(d.start(
                  [](tKVTDrvParam *p) {
                      std::snprintf(p->FName, sizeof p->FName, "/nonexistent-dir/TR1");
                      p->OutSdcv = 1;
                      p->Long.Active = 0;
                  },
                  10, 10),
              320);
    EXPECT_EQ(d.host.count("Write static desired course '/nonexistent-dir/TR1.sdc.gdl' (.sdc.gdl)", 320), 1);
}

// What the host reads of the desired course and speed ahead: the lane point on the straight and on
// the arc, the elevation there, and the speed after the drive mode the mode logic chose.
TEST(DrvSDCV, TheCourseAndSpeedAheadFollowTheDriveMode)
{
    CircuitFiles f;
    ASSERT_EQ(f.start(2), 0);
    tKVTDrv *r = f.d.rec();
    // A rising road: 5 cm per metre.
    std::vector<float> zs, zv;
    for (int k = 0; k <= 40; k++)
        zs.push_back(10.0f * (float)k), zv.push_back(0.5f * (float)k);
    ASSERT_TRUE(drvroad::setList(drvroad::zpos(r->Road), (int)zs.size(), zs.data(), zv.data()));
    const double s0 = r->Course.s;
    auto profile = [&](double s) {
        int i = 0;
        return KVTDrv_SDVGetVel(r, &i, 0, s);
    };
    // The lane runs 1.75 m right of the centre line: y = -1.75 on the first straight, 41.75 m
    // around (100, 40) on the first arc.
    auto onStraight = [](double x, double y) { return std::fabs(y + 1.75) < 0.05 && x > 0 && x < 100; };
    auto onArc = [](double x, double y) { return std::fabs(std::hypot(x - 100, y - 40) - 41.75) < 0.05 && x > 100; };
    const double kArc = 160 - s0, kStraight = 60 - s0;
    ASSERT_LT(profile(s0 + kArc), profile(s0 + kStraight) - 1.0); // the arc is slower

    struct Case {
        const char *name;
        double ds;
        int driveMode;
        double speed;
        int controlMode;
        std::function<double(double)> v; // of the station
        bool arc;
    };
    const Case cases[] = {
        {"straight, profile", kStraight, 0, 0, 0, profile, false},
        {"arc, profile", kArc, 0, 0, 0, profile, true},
        {"at most a target below the profile", kStraight, 1, 3.0, 0, [](double) { return 3.0; }, false},
        {"at most a target above the profile", kArc, 1, 50.0, 0, profile, true},
        {"stop", kStraight, 2, 8.0, 0, [](double) { return 0.0; }, false},
        {"backwards", kStraight, 3, -4.0, 0, [](double) { return 4.0; }, false},
        {"no profile followed", kArc, 0, 0, 1, [](double) { return -99.0; }, true},
        {"no profile followed, stop", kArc, 2, 0, 1, [](double) { return 0.0; }, true},
    };
    for (const Case &c : cases) {
        r->ReCon.DriveMode = c.driveMode;
        r->ReCon.Speed = c.speed;
        r->LongDyn.ControlMode = c.controlMode;
        int iC = 0, iV = 0;
        double x = 0, y = 0, z = 0, v = 0;
        ASSERT_EQ(KVTDrv_GetSDCV(f.d.drv, &iC, &iV, &x, &y, &z, c.ds, &v), 0) << c.name;
        EXPECT_TRUE(c.arc ? onArc(x, y) : onStraight(x, y)) << c.name << ": " << x << ", " << y;
        EXPECT_NEAR(z, 0.05 * (s0 + c.ds), 1e-3) << c.name;
        EXPECT_NEAR(v, c.v(s0 + c.ds), 1e-9) << c.name;
    }
    r->LongDyn.ControlMode = 0;

    // While learning or a lite lateral driver steers, nothing is handed out.
    for (int which = 0; which < 3; which++) {
        r->Learn.VehicleLimits = which == 0;
        r->Learn.ControllerDyn = which == 1;
        f.d.drv->LiteLat = which == 2;
        int iC = 0, iV = 0;
        double x = 7, y = 7, z = 7, v = 7;
        EXPECT_EQ(KVTDrv_GetSDCV(f.d.drv, &iC, &iV, &x, &y, &z, kArc, &v), 1) << which;
        EXPECT_TRUE(x == 7 && y == 7 && z == 7 && v == 7) << which;
    }
    r->Learn.VehicleLimits = r->Learn.ControllerDyn = f.d.drv->LiteLat = 0;
}

} // namespace
