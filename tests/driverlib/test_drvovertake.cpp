// Overtaking: a slower vehicle ahead handed in through the exchange record is followed and then
// overtaken on a straight with the test host's stand-in car; on the driver record the refusals, the
// bounded rate of the offset, the answer to a stop request and to an oncoming vehicle.
#include "DrvRecord.h"
#include "StepFixture.h"

#include "ReCon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using drvtest::StepDriver;

TEST(DrvOvertake, ASlowerVehicleAheadIsFollowedThenOvertakenAndLeftBehind)
{
    StepDriver d("driverlib/Straights.rd6", "Straight");
    ASSERT_EQ(d.start(
                  [](tKVTDrvParam *p) {
                      p->AccTStep = 1;
                      p->MultiStep = 1;
                      p->LapDriving = 0;
                      p->Long.Active = 1;
                      p->GearBoxKind = 0;
                      p->Long.CruisingSpeed = 25.0;
                      p->Vehicle.Drv2CarEndLeft = p->Vehicle.Drv2CarEndRight = 0.9;
                  },
                  10, 15),
              0);
    const double lead = 10.0, laneY = -1.75;
    double xLead = d.car.X + 60.0;
    d.drv->ReCon.Trf_Consider = 1;
    d.drv->ReCon.Trf_Overtake = 1;
    d.drv->ReCon.Trf_Overtake_LaneOffset = 3.5;
    std::vector<int> states{0};
    std::vector<int> tasks;
    double maxOffset = 0, maxY = -10, minGapInLane = 1e9, maxCurvChange = 0;
    for (int k = 0; k < 30000; k++) {
        xLead += lead * 0.001;
        const double ahead = xLead - d.car.X;
        const bool inLane = std::fabs(d.car.Y - laneY) < 1.8;
        // The front sensor sees the vehicle while it is ahead; the overtaking sensor beside the
        // car, from 8 m ahead to 5 m behind.
        auto &r = d.drv->ReCon;
        r.Trf_FOL = {ahead > 0.0, ahead, lead - d.car.u};
        r.Trf_OTR = {ahead < 8.0 && ahead > -5.0, std::max(0.5, ahead), lead - d.car.u};
        ASSERT_EQ(d.step(), 0) << "t=" << d.t;
        d.car.uDot = 3.0 * d.drv->Gas - 9.0 * d.drv->Brake - (0.1 + 4e-4 * d.car.u * d.car.u);
        if (d.drv->ReCon.Task_lat != states.back())
            states.push_back(d.drv->ReCon.Task_lat);
        if (tasks.empty() || d.drv->ReCon.Task != tasks.back())
            tasks.push_back(d.drv->ReCon.Task);
        maxOffset = std::max(maxOffset, d.rec()->ReCon.LatOffset);
        maxCurvChange = std::max(maxCurvChange, d.rec()->LatDyn.CurvChange);
        maxY = std::max(maxY, d.car.Y);
        if (inLane && ahead > 0.0)
            minGapInLane = std::min(minGapInLane, ahead);
    }
    ASSERT_GE(states.size(), 5u);
    EXPECT_EQ(states, (std::vector<int>{0, 1, 3, 4, 5, 0}));
    EXPECT_GE(tasks.size(), 2u);
    EXPECT_GE(tasks[1], 11); // it followed first
    EXPECT_NEAR(maxOffset, 3.5, 0.01);
    EXPECT_NEAR(maxY, laneY + 3.5, 0.3); // in the other lane
    EXPECT_GT(minGapInLane, 7.5);        // well above the minimal gap of 6 m while still in its lane
    EXPECT_GT(d.car.X - xLead, 20.0);    // passed
    EXPECT_NEAR(d.car.Y, laneY, 0.1);    // and back in its lane
    EXPECT_NEAR(d.rec()->ReCon.LatOffset, 0.0, 1e-3);
    // The offset's move is no change of the straight course: the preview stays long. Counted as
    // one, it halved the preview time, and at speed the steering no longer settled.
    EXPECT_LT(maxCurvChange, 1e-4);

    // A lane offset the host asks for is a change of the course the driver looks closer for.
    d.drv->ReCon.Trf_Consider = 0;
    double hostChange = 0;
    for (int k = 0; k < 2000; k++) {
        d.drv->LaneOffset = k < 1000 ? 0.0 : 1.0;
        ASSERT_EQ(d.step(), 0) << "t=" << d.t;
        d.car.uDot = 3.0 * d.drv->Gas - 9.0 * d.drv->Brake - (0.1 + 4e-4 * d.car.u * d.car.u);
        hostChange = std::max(hostChange, d.rec()->LatDyn.CurvChange);
    }
    EXPECT_GT(hostChange, 0.01);
}

// A driver record in the middle of following a vehicle 30 m ahead that drives 10 m/s slower, the
// longitudinal controller reaching 25 m/s ahead.
struct OvtDriver {
    drvtest::DrvPtr drv = drvtest::newRecord();
    static int reachable(void *, tKVTDrvLiteSpeedReq *req)
    {
        req->v = 25.0;
        req->ax = 0.0;
        return 0;
    }
    OvtDriver()
    {
        tKVTDrv *d = drv.get();
        d->tDrv = 10.0;
        d->dt = 0.01;
        d->Accepted = 1;
        d->LongDyn.ControlMode = 2;
        d->LongDyn.UserFunc = reachable;
        d->Vehicle.Width = 1.8;
        d->Traffic = {1.8, 3.6, 6.0, 250.0, 0.75, 1.0, 10.0 / 3.6};
        d->ReCon.Long = {0.2, 3.0, 8.0, 4.0, 1.5, 20.0, 0.0, 0, 0, 0, 0, 1};
        d->Dr.ReCon.Trf_Overtake_LaneOffset = 3.5;
        d->Dr.ReCon.StopDist = -1.0;
        d->OvertakeBarrier = -1.0;
        d->ReCon.Ovt.sOnc = -1e10;
        d->Course.s = 100.0;
        d->Sit.v = d->Sit.vact = 20.0;
        d->ReCon.Task = 13;
        d->ReCon.In.FOL = {1, 30.0, -10.0};
    }
    tDrvReCon &R() { return drv->ReCon; }
    void pass() { KVTDrv_Overtake(drv.get()); }
};

TEST(DrvOvertake, AStartIsRefusedForEachOfItsReasons)
{
    struct Case {
        const char *name;
        void (*set)(OvtDriver &);
        int state;
    };
    const Case cases[] = {
        {"starts", [](OvtDriver &) {}, 1},
        {"lane too narrow", [](OvtDriver &o) { o.drv->Dr.ReCon.Trf_Overtake_LaneOffset = 2.0; }, -9},
        {"no speed to gain", [](OvtDriver &o) { o.R().In.FOL.dSpeed = 4.0; }, -1},
        {"standing", [](OvtDriver &o) { o.R().Long.Standstill = 1; }, -2},
        {"oncoming",
         [](OvtDriver &o) {
             o.R().In.ONC = {1, 150.0, -40.0};
         },
         -3},
        {"far behind", [](OvtDriver &o) { o.R().In.FOL.dDist = 200.0; }, -4},
        {"too close", [](OvtDriver &o) { o.R().In.FOL.dDist = 12.0; }, -5},
        {"no longitudinal task", [](OvtDriver &o) { o.R().Task = 0; }, 0},
        {"barrier ahead", [](OvtDriver &o) { o.drv->OvertakeBarrier = 150.0; }, 0},
        {"too early", [](OvtDriver &o) { o.drv->tDrv = 4.0; }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OvtDriver o;
        c.set(o);
        o.pass();
        EXPECT_EQ(o.R().TaskLat, c.state);
    }
    OvtDriver narrow;
    narrow.drv->Dr.ReCon.Trf_Overtake_LaneOffset = 2.0;
    narrow.pass();
    EXPECT_NEAR(narrow.R().Ovt.A, 2.7, 1e-12); // the least width is used
}

// Before an arc the course check ahead refuses the pass and puts the barrier into the arc; below
// 10 km/h the course ahead is not checked.
TEST(DrvOvertake, TheCourseAheadMustAllowThePass)
{
    for (const double w : {15.0, 2.0}) {
        SCOPED_TRACE(w);
        StepDriver d("maneuvers/Lap/Data/Road/Circuit.rd6", "Circuit");
        ASSERT_EQ(d.start(
                      [](tKVTDrvParam *p) {
                          p->LapDriving = 1;
                          p->GearBoxKind = 0;
                          p->Long.CruisingSpeed = 25.0;
                      },
                      60, w),
                  0);
        tKVTDrv *r = d.rec();
        r->tDrv = 10.0;
        r->dt = 0.01;
        r->Accepted = 1;
        r->Sit.v = r->Sit.vact = w;
        r->Dr.ReCon.Trf_Overtake_LaneOffset = 3.5;
        r->Vehicle.Width = 1.8;
        r->ReCon.Long = {0.2, 3.0, 8.0, 4.0, 1.5, 20.0, 0.0, 0, 0, 0, 0, 1};
        r->ReCon.Task = 13;
        r->ReCon.In.FOL = {1, 25.0, -0.5 * w};
        r->Traffic.Overtake_dSpeedMin = 0.0;
        KVTDrv_Overtake(r);
        if (w > 10 / 3.6) {
            EXPECT_EQ(r->ReCon.TaskLat, -6);
            EXPECT_GT(r->OvertakeBarrier, 100.0); // in the arc, which begins 100 m along
        } else {
            EXPECT_NE(r->ReCon.TaskLat, -6);
            EXPECT_EQ(r->OvertakeBarrier, -1.0);
        }
    }
}

// With an offset of 3.5 m, 1 m/s^2 of lateral acceleration, 10 ms steps and a vehicle ahead of 25
// km/h or more, the offset rises by at most 5 mm in a call.
TEST(DrvOvertake, TheOffsetMovesAtABoundedRate)
{
    OvtDriver o;
    o.R().Long.ayMax = 0.5; // floored at 1 m/s^2
    o.R().In.FOL.dDist = 20.0;
    o.pass();
    ASSERT_EQ(o.R().TaskLat, 1);
    EXPECT_NEAR(o.R().Ovt.aLat, 1.0, 1e-12);
    double last = o.R().LatOffset;
    for (int k = 0; k < 50; k++) {
        o.R().In.FOL.dDist -= 0.3;
        o.drv->tDrv += 0.01;
        o.pass();
        EXPECT_LE(o.R().LatOffset - last, 0.005 + 1e-12) << k;
        last = o.R().LatOffset;
    }
    EXPECT_GT(last, 0.05);
}

// A stop ahead during an overtaking: moving out ends at once, out beside the target it moves back
// in, moving back in it moves out again (to wait beside the target), and the states moving back
// in early or out again decide anew through the reaction (state 8 is never handed out).
TEST(DrvOvertake, AStopRequestEndsOrTurnsBackAnOvertaking)
{
    struct Case {
        int from;
        std::vector<int> to;
    };
    const Case cases[] = {{1, {0}}, {2, {0}}, {3, {6}}, {4, {6}}, {5, {7}}, {6, {11}}, {7, {11}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        OvtDriver o;
        tDrvOvertake &O = o.R().Ovt;
        o.R().TaskLat = c.from;
        O = {9.0, 3.5, 4.0, 2.0, 6.0, 100.0, 9.0, 20.0, 2.0, 0.0, -1e10};
        o.R().In.FOL.Targ_Dtct = 0; // passing the target, nothing ahead
        o.R().In.OTR = {1, 5.0, -10.0};
        o.drv->Dr.ReCon.StopDist = 150.0;
        o.pass();
        const int st = o.R().TaskLat;
        EXPECT_NE(std::find(c.to.begin(), c.to.end(), st), c.to.end()) << st;
    }
}

// An oncoming vehicle too near while out beside the target: the reaction follows from what is
// seen, within the same call.
TEST(DrvOvertake, AnOncomingVehicleWhileOutBesideTheTargetIsAnsweredAtOnce)
{
    struct Case {
        const char *name;
        bool follow, target;
        double dFollow, dTarget;
        int state;
    };
    const Case cases[] = {
        {"one vehicle, room to fall back", true, true, 20.0, 18.0, 9},
        {"one vehicle, alongside", true, true, 6.0, 4.0, 10},
        {"two vehicles", true, true, 40.0, 5.0, 13},
        {"target only", false, true, 0.0, 5.0, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OvtDriver o;
        o.R().TaskLat = 4;
        o.R().Ovt = {9.0, 3.5, 4.0, 2.0, 6.0, 100.0, 9.0, 20.0, 3.5, 0.0, -1e10};
        o.R().In.FOL = {c.follow, c.dFollow, -10.0};
        o.R().In.OTR = {c.target, c.dTarget, -10.0};
        o.R().In.ONC = {1, 60.0, -45.0};
        o.pass();
        EXPECT_EQ(o.R().TaskLat, c.state);
        if (c.state == 10) {
            EXPECT_EQ(o.R().DriveMode, DrvMode_Stop);
            EXPECT_EQ(o.R().DecelCmd, 1);
        }
    }
}

} // namespace
