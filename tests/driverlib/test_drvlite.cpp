// The lite drivers: the lateral one steers the stand-in car along a course given in its own frame
// and placed at the vehicle, the longitudinal one drives a given speed profile; their set-up rules
// (modes, profile filling, preview by mass, shift timing), the banner and log of the first one,
// the step size, and a lite driver whose log cannot be opened.
#include "LatFixture.h"
#include "MsgCapture.h"

#include "KVTDriver.h"
#include "KVTDrvPriv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kDeg = 0.017453292519943295;

// The parameters a host hands a lite driver, the library's defaults for a car.
tKVTDrvLite liteRecord()
{
    tKVTDrvLite l{};
    l.AccTStep = 1;
    l.Vehicle_LenFront = 1.2, l.Vehicle_LenRear = 1.6, l.Vehicle_Mass = 1500;
    l.xJerkMax = l.yJerkMax = 500, l.psiJerkMax = 5000 * kDeg, l.t_TPacc = 0.001, l.LimitSpeed = 140;
    l.Lat_AccuracyCoef = 1.0;
    l.LimitSideSlip = 10 * kDeg, l.StWhlAngleMax = 630 * kDeg, l.StWhlAngleVelMax = 500 * kDeg;
    l.StWhlAngleAccMax = 3000 * kDeg, l.StWhlTorqueMax = 20, l.StWhlTorqueVelMax = 1000;
    l.Long_AccuracyCoef = 1.0, l.Long_SmoothThrottleLimit = 1.0, l.Long_dtAccBrake = 0.1;
    l.ThrottleVelRelease = l.ThrottleVelPush = l.BrakeVelRelease = l.BrakeVelPush = 10, l.ActuatorAccMax = 1000;
    l.StartRpmOffset = 50, l.tActionMin = 1, l.tPreStart = 0.1;
    l.Lat_tPreview = 1.0, l.tPreviewAcc = 1.5, l.tPreviewBra = 1.0;
    l.tYawPro = 0.05, l.tPreDyn = 0.09, l.StWhlTorqueAmplify = l.StWhlTorqueAmplifyC = l.StWhlTorqueAmplifyV = 1;
    l.RiderRollAmplify = 1, l.Lat_RiderRollType = 3;
    l.tPreEngDyn = 0.1, l.tPreBraDyn = 0.05, l.ThrottleAmp = l.BrakeAmp = l.ClutchAmp = 1;
    l.AccPosMax = l.BrakePedalFMax = l.BrakeLeverFMax = 1;
    l.tSwitchGear = 0.5, l.tSSNeutralGear = -1;
    l.GearBoxKind = 0;
    l.nEngineIdle = 80, l.vIdle = 10 / 3.6, l.rWheel = 0.3, l.iDiff = 3.8;
    return l;
}

// A lite driver of a test host whose messages are captured, with the stand-in car.
struct LiteRun {
    drvtest::MsgCapture msgs;
    tKVTDrvDr *drv = KVTDrv_liteNew(nullptr, 0);
    drvtest::Bicycle car;
    double t = 0, distance = 0;
    ~LiteRun()
    {
        if (drv != nullptr)
            KVTDrv_EndLad(drv);
    }
    tKVTDrv *rec() const { return reinterpret_cast<tKVTDrv *>(drv); }
    void sense()
    {
        drv->t = t;
        drv->x = car.X, drv->y = car.Y;
        drv->vx = car.vxG(), drv->vy = car.vyG();
        drv->ax = car.axG, drv->ay = car.ayG;
        drv->Yaw = car.psi, drv->YawRate = car.r;
        for (double &fz : drv->FzC)
            fz = 3600;
        drv->ReCon.ADAS_LD_Coef = -99; // no lane-departure pedal limit
        drv->ReCon.ADAS_LD_T = 0.5;
        drv->AcceptedIn = 1;
        drv->LiteXchg = distance;
    }
    // One step of the lateral (or longitudinal) lite driver and the car.
    int step(bool lateral)
    {
        t += 0.001;
        sense();
        const int rc = lateral ? KVTDrv_FunLad(drv) : KVTDrv_FunLod(drv);
        if (lateral) {
            drv->StWhlAng = drv->StWhlAngOut;
            car.step(drv->StWhlAngOut, 0.001);
        } else {
            car.uDot = 3.0 * drv->Gas - 8.0 * drv->Brake - (0.1 + 4e-4 * car.u * car.u);
            car.step(0.0, 0.001);
        }
        distance += car.u * 0.001;
        return rc;
    }
};

// A straight of 40 m along x in the course's own frame, then a quarter circle of 50 m to the left.
void ownCourse(std::vector<double> &x, std::vector<double> &y)
{
    for (int i = 0; i <= 20; i++)
        x.push_back(2.0 * i), y.push_back(0.0);
    for (int i = 1; i <= 40; i++) {
        const double a = i * (kDeg * 90 / 40);
        x.push_back(40 + 50 * std::sin(a)), y.push_back(50 - 50 * std::cos(a));
    }
}

TEST(DrvLite, TheLateralLiteDriverSteersAlongAGivenCourse)
{
    LiteRun r;
    ASSERT_NE(r.drv, nullptr);
    r.car.u = 10;
    r.car.X = 100, r.car.Y = 50, r.car.psi = 90 * kDeg; // heading north
    std::vector<double> x, y;
    ownCourse(x, y);
    tKVTDrvLite l = liteRecord();
    l.ControlMode = 0;
    l.n_road = (int)x.size();
    l.CourseX = x.data();
    l.CourseY = y.data();
    l.StartStation = 0;
    r.sense();
    ASSERT_EQ(KVTDrv_IniLad(r.drv, &l, 1), 0);
    // Placed at the vehicle, the straight runs north.
    const tKVTDrvRoad &road = r.rec()->Road;
    EXPECT_NEAR(road.x[0], 100, 1e-4);
    EXPECT_NEAR(road.y[0], 50, 1e-4);
    EXPECT_NEAR(road.x[10], 100, 1e-4);
    EXPECT_NEAR(road.y[10], 70, 1e-4);
    EXPECT_EQ(r.drv->LiteLat, 1);
    ASSERT_EQ(r.step(true), 0);
    EXPECT_EQ(r.drv->LiteLat, 0); // the first step took the set-up over
    double worst = 0;
    for (int k = 0; k < 11000; k++) {
        ASSERT_EQ(r.step(true), 0) << r.t;
        if (k > 1000)
            worst = std::max(worst, std::fabs(r.rec()->LatDyn.LatDev));
    }
    EXPECT_LT(worst, 0.2);
    // In the arc: on the placed circle round (50, 90), heading along it.
    const double s = r.rec()->Course.s;
    ASSERT_GT(s, 90);
    EXPECT_NEAR(std::hypot(r.car.X - 50, r.car.Y - 90), 50, 0.3);
    EXPECT_NEAR(r.car.psi, 90 * kDeg + (s - 40) / 50, 0.03);
    EXPECT_EQ(r.msgs.count("", 200) + r.msgs.count("", 300) + r.msgs.count("", 400), 0);
}

// A profile given every 10 m: up from 10 to 15 m/s, held, down to 8 m/s.
TEST(DrvLite, TheLongitudinalLiteDriverFollowsAGivenSpeedProfile)
{
    LiteRun r;
    ASSERT_NE(r.drv, nullptr);
    r.car.u = 10;
    auto given = [](double d) { return d < 100 ? 10 + 0.05 * d : d < 250 ? 15 : d < 350 ? 15 - 0.07 * (d - 250) : 8; };
    std::vector<double> s, v;
    for (double d = 0; d <= 600; d += 10)
        s.push_back(d), v.push_back(given(d));
    tKVTDrvLite l = liteRecord();
    l.ControlMode = 0;
    l.n_speed = (int)s.size();
    l.ProfileS = s.data();
    l.ProfileV = v.data();
    r.sense();
    r.drv->LongDynActive = 1;
    ASSERT_EQ(KVTDrv_IniLod(r.drv, &l, 1, nullptr, 0.0), 0);
    EXPECT_EQ(r.drv->LiteLong, 1);
    double worst = 0;
    for (int k = 0; k < 60000 && r.distance < 560; k++) {
        ASSERT_EQ(r.step(false), 0) << r.t;
        if (r.t > 3)
            worst = std::max(worst, std::fabs(r.car.u - given(r.distance)));
    }
    EXPECT_GT(r.distance, 500);
    EXPECT_LT(worst, 1.5);
    EXPECT_NEAR(r.car.u, 8, 0.3);
    EXPECT_EQ(r.drv->LiteLong, 0); // the first step took the set-up over
}

// The set-up rules, each shown on a fresh lite driver.
TEST(DrvLite, SetUpRules)
{
    drvtest::MsgCapture msgs;
    tKVTDrvDr *keeper = KVTDrv_liteNew(nullptr, 0); // the log stays with the test's handler
    // Two profile points: five, the last three 10 m apart with the last speed.
    {
        tKVTDrvDr *d = KVTDrv_liteNew(nullptr, 0);
        tKVTDrvLite l = liteRecord();
        double s[2] = {0, 50}, v[2] = {5, 7};
        l.ControlMode = 0, l.n_speed = 2, l.ProfileS = s, l.ProfileV = v, l.StartStation = 100;
        ASSERT_EQ(KVTDrv_IniLod(d, &l, 1, nullptr, 0), 0);
        const tDrvSpline *sp = reinterpret_cast<tKVTDrv *>(d)->SDV.Sp;
        ASSERT_EQ(sp->n, 5);
        const float expected[5] = {100, 150, 160, 170, 180};
        for (int i = 0; i < 5; i++)
            EXPECT_FLOAT_EQ(sp->x[i], expected[i]) << i;
        double at;
        KVTDrv_SpEval(sp, nullptr, &at, nullptr, nullptr, 175);
        EXPECT_NEAR(at, 7, 0.05);
        KVTDrv_EndLod(d);
    }
    // Mode 3 is a longitudinal user function, not a lateral mode; modes without their points stop.
    struct Refusal {
        bool lateral;
        int mode, points;
        const char *text;
    };
    for (const Refusal c : {Refusal{true, 3, 0, "undefined ControlMode (=3 (allowed: 0,1,2)."},
                            Refusal{false, 4, 0, "undefined ControlMode (=4 (allowed: 0,1,2)."},
                            Refusal{true, 0, 0, "No course defined (ControlMode=0 and n_road=0)."},
                            Refusal{false, 0, 0, "No speed defined (ControlMode=0 and n_speed=0)."}}) {
        SCOPED_TRACE(c.text);
        msgs.clear();
        tKVTDrvDr *d = KVTDrv_liteNew(nullptr, 0);
        tKVTDrvLite l = liteRecord();
        l.ControlMode = c.mode;
        const int rc = c.lateral ? KVTDrv_IniLad(d, &l, 1) : KVTDrv_IniLod(d, &l, 1, nullptr, 0);
        EXPECT_EQ(rc, 400);
        EXPECT_EQ(msgs.count(c.text, 400), 1);
        EXPECT_EQ(reinterpret_cast<tKVTDrv *>(d)->Stopped, 1);
        KVTDrv_EndLod(d);
    }
    {
        tKVTDrvDr *d = KVTDrv_liteNew(nullptr, 0);
        tKVTDrvLite l = liteRecord();
        l.ControlMode = 3;
        EXPECT_EQ(KVTDrv_IniLod(d, &l, 1, nullptr, 0), 0);
        KVTDrv_EndLod(d);
    }
    // Preview times by mass, shift phases by duration and asymmetry.
    struct Setup {
        double mass, T, a, preview, tA, tB, tC;
    };
    for (const Setup c : {Setup{800, 0.4, 0.5, 1.5, 0.28, 0.3, 0.32}, Setup{2250, 0.4, -0.5, 1.7, 0.08, 0.1, 0.12}}) {
        SCOPED_TRACE(c.mass);
        tKVTDrvDr *d = KVTDrv_liteNew(nullptr, 0);
        tKVTDrvLite l = liteRecord();
        l.ControlMode = 1, l.Vehicle_Mass = c.mass, l.tSwitchGear = c.T, l.tSwitchGear_asCoef = c.a;
        ASSERT_EQ(KVTDrv_IniLod(d, &l, 1, nullptr, 0), 0);
        const tKVTDrv *r = reinterpret_cast<tKVTDrv *>(d);
        EXPECT_NEAR(r->Knowl.Long.tPreviewAcc, c.preview, 1e-12);
        EXPECT_NEAR(r->Knowl.Long.tPreviewBra, c.preview - 0.5, 1e-12);
        EXPECT_NEAR(r->LongDyn.tA, c.tA, 1e-12);
        EXPECT_NEAR(r->LongDyn.tB, c.tB, 1e-12);
        EXPECT_NEAR(r->LongDyn.tC, c.tC, 1e-12);
        KVTDrv_EndLod(d);
    }
    KVTDrv_EndLod(keeper);
}

// Two lateral steps half a second apart compute with that step and report nothing.
TEST(DrvLite, ALongStepIsTakenAsItIs)
{
    LiteRun r;
    r.car.u = 10;
    tKVTDrvLite l = liteRecord();
    l.ControlMode = 1;
    l.tStart = 0, l.tEnd = 1, l.StartValue = 0, l.Target = 1;
    r.sense();
    ASSERT_EQ(KVTDrv_IniLad(r.drv, &l, 1), 0);
    ASSERT_EQ(r.step(true), 0);
    r.msgs.clear();
    r.t += 0.499;
    ASSERT_EQ(r.step(true), 0);
    EXPECT_NEAR(r.rec()->dt, 0.5, 1e-9);
    EXPECT_TRUE(r.msgs.messages().empty());
}

// The first lite driver of the process writes the banner and, without the host's handler, opens
// its log on the given name; a later one does neither. A log that cannot be opened leaves nothing
// behind: no record, no live driver counted, no mark of an opened log.
TEST(DrvLite, TheFirstLiteDriverOpensTheLogAndAFailedOneLeavesNothing)
{
    ASSERT_EQ(Drv_nlwd_active, 0);
    const int64_t memory = DriverMemoryInUse;
    KVTDrv_LogDelete();
    EXPECT_EQ(KVTDrv_liteNew("/nonexistent-dir/lite.log", 0), nullptr);
    EXPECT_EQ(Drv_nlwd_active, 0);
    EXPECT_EQ(DriverMemoryInUse, memory);
    EXPECT_EQ(ilwd_active, 0);

    const std::string name = std::string(VQ_TEST_BINARY_DIR) + "/lite-driver.log";
    tKVTDrvDr *first = KVTDrv_liteNew(name.c_str(), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ilwd_active, 1);
    EXPECT_EQ(KVTDrvLog.Active, 1);
    tKVTDrvLite l = liteRecord();
    l.ControlMode = 9;
    EXPECT_EQ(KVTDrv_IniLad(first, &l, 1), 400); // reported into the log
    EXPECT_EQ(KVTDrv_EndLod(first), 0);
    EXPECT_EQ(ilwd_active, 0);
    EXPECT_EQ(Drv_nlwd_active, 0);
    EXPECT_EQ(DriverMemoryInUse, memory);
    FILE *f = fopen(name.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    int reported = 0;
    while (fgets(line, sizeof line, f) != nullptr)
        reported += strstr(line, "undefined ControlMode (=9") != nullptr;
    fclose(f);
    EXPECT_EQ(reported, 1);
    std::remove(name.c_str());

    drvtest::MsgCapture msgs;
    tKVTDrvDr *a = KVTDrv_liteNew(nullptr, 0), *b = KVTDrv_liteNew(nullptr, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(msgs.count(" KVTDriver  Version ", 0), 1);
    EXPECT_EQ(msgs.count("KVTDrv-LogFile"), 0); // the host's handler is the log
    KVTDrv_EndLod(a);
    KVTDrv_EndLod(b);
    EXPECT_EQ(ilwd_active, 0);
}

} // namespace
