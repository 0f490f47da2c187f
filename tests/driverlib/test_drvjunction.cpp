// Junctions: the cutting point of two segments, the rewrite of the road points at a crossing that a
// route passes twice (the table's static entries and the running driver's request), and the lap
// repetition of s-indexed lists.
#include "DrvHost.h"
#include "DrvRecord.h"
#include "MsgCapture.h"

#include "GetRoad.h"
#include "Junction.h"
#include "KVTDrvPriv.h"
#include "VQMem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using drvtest::Host;
using drvtest::TestRoad;

TEST(DrvCuttingPoint, WhereAndFromWhichSideOneSegmentCrossesAnother)
{
    drvtest::MsgCapture msgs;
    auto drv = drvtest::newRecord();
    const struct {
        const char *what;
        float xB[2], yB[2];
        double xc, yc;
        int side, ahead;
    } cases[] = {
        {"crossing to the left", {3, 3}, {-1, 1}, 3, 0, 1, 1},
        {"crossing to the right", {3, 3}, {1, -1}, 3, 0, -1, 1},
        {"leaving A's line to the left", {2, 6}, {1, 3}, 0, 0, 1, 0},
        {"coming to A's line from the left", {2, 6}, {3, 1}, 8, 0, -1, 1},
        {"slanted, across A's line beyond its end", {20, 24}, {-2, 2}, 22, 0, 1, 1},
        {"parallel: the middle of A", {0, 10}, {2, 2}, 5, 0, 0, 1},
    };
    const float xA[] = {0, 10}, yA[] = {0, 0};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        double xc, yc;
        int side, ahead;
        ASSERT_EQ(KVTDrv_GetCuttingPoint(drv.get(), xA, yA, c.xB, c.yB, 0, 0, &xc, &yc, &side, &ahead), 0);
        EXPECT_NEAR(xc, c.xc, 1e-9);
        EXPECT_NEAR(yc, c.yc, 1e-9);
        EXPECT_EQ(side, c.side);
        EXPECT_EQ(ahead, c.ahead);
    }
    const float same[] = {4, 4};
    double xc, yc;
    int side, ahead;
    EXPECT_EQ(KVTDrv_GetCuttingPoint(drv.get(), same, same, same, same, 0, 0, &xc, &yc, &side, &ahead), 1);
    EXPECT_EQ(msgs.count("Identical points.", 400), 1);
    EXPECT_EQ(msgs.count("Function: KVTDrv_GetCutPoint", 10), 1);
    EXPECT_EQ(drv->ErrInd, 400);
}

// The route of Eight.rd6 passes the junction at (100, 0) twice: eastward at route s 100 on its
// way into a loop, and southward at s 437.4 on its way out. The samples lie on the driving lane.
class DrvJunction : public ::testing::Test {
protected:
    void start(int dir, int lapFlag = 0, double sIn = 100.0, double sOut = 437.4)
    {
        hostPtr.reset(); // one host at a time
        hostPtr = std::make_unique<Host>(&eight);
        host().reader = [=](tKVTDrvParam *p) {
            p->Junction.No = 1;
            p->Junction.LapDriving = lapFlag;
            p->Junction.Dir[0] = dir;
            p->Junction.s_in[0] = sIn;
            p->Junction.s_out[0] = sOut;
            return 0;
        };
        ASSERT_EQ(host().start(), 0);
        acquired = road().nCourse;
    }
    Host &host() { return *hostPtr; }
    tKVTDrvRoad &road() { return host().rec()->Road; }
    // The course coordinate of every point is the running sum of the straight distances.
    void expectConsistent()
    {
        const tKVTDrvRoad &r = road();
        for (int i = 0; i + 1 < r.nCourse; i++) {
            ASSERT_GT(r.s[i + 1], r.s[i]) << i;
            EXPECT_NEAR((double)r.s[i + 1] - r.s[i],
                        std::hypot((double)r.x[i + 1] - r.x[i], (double)r.y[i + 1] - r.y[i]), 2e-3)
                << i;
        }
        EXPECT_EQ(r.roadlen, r.s[r.nCourse - 1]);
    }
    TestRoad eight{"driverlib/Eight.rd6", "Eight"};
    std::unique_ptr<Host> hostPtr;
    int acquired = 0;
};

// The table's entry turns the course at the crossing into the southward pass: the loop is left out.
TEST_F(DrvJunction, StaticEntryTurnsIntoTheOtherPassAtTheCrossing)
{
    start(-1, 1);
    KVTDrv_Junction(host().rec());
    const tKVTDrvRoad &r = road();
    expectConsistent();
    EXPECT_LT(r.nCourse, acquired / 2);
    EXPECT_NEAR(r.roadlen, 196.0, 1.0); // 98 m to the crossing, 98 m south
    for (int i = 0; i < r.nCourse; i++) {
        EXPECT_LT(r.x[i], 100.0f) << i;
        EXPECT_LT(r.y[i], 0.0f) << i;
    }
    EXPECT_NEAR(r.x[r.nCourse - 1], 98.25, 1e-3);
    EXPECT_LT(r.y[r.nCourse - 1], -95.0f);
    EXPECT_EQ(host().rec()->LapDriving, 1); // the table's lap flag
    EXPECT_EQ(host().rec()->Th.s, r.s[0]);
    EXPECT_EQ(host().count("ReCon.JunDir sact=0.000000 lo=1   dir=0  Dir=-1 s_Cross=100.000000 s_Dir=437.400000", 100),
              1);
    EXPECT_EQ(host().rec()->ErrInd, 0);

    // The acquired road comes back whole.
    ASSERT_EQ(KVTDrv_ResetRoad(host().rec()), 0);
    EXPECT_EQ(r.nCourse, acquired);
}

TEST_F(DrvJunction, EntriesWithoutDirectionOrNearTheStartChangeNothing)
{
    const struct {
        int dir;
        double sIn, sOut;
    } cases[] = {{0, 100.0, 437.4}, {-1, 0.5, 1.5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sIn);
        start(c.dir, 0, c.sIn, c.sOut);
        std::vector<float> x(road().x, road().x + road().nCourse);
        KVTDrv_Junction(host().rec());
        ASSERT_EQ(road().nCourse, acquired);
        EXPECT_EQ(std::vector<float>(road().x, road().x + road().nCourse), x);
    }
}

// On request of the running driver: from the loop (heading west on its top), the next crossing
// ahead is the southward pass, where the request -1 turns the course west, back to the start.
TEST_F(DrvJunction, RequestTurnsAtTheNextCrossingAhead)
{
    start(0);
    tKVTDrv *d = host().rec();
    d->Jun.Request = -1;
    d->Th.x = 180.0;
    d->Th.y = 101.75;
    d->Th.phi = M_PI;
    KVTDrv_Junction(d);
    const tKVTDrvRoad &r = road();
    expectConsistent();
    EXPECT_EQ(d->Jun.Index, 0);
    EXPECT_EQ(d->Jun.Kind, 2); // entered where the branch passes (s_out)
    EXPECT_EQ(d->Jun.Dir, -1);
    EXPECT_EQ(host().count("ReCon.JunDir: sact ", 100), 1);
    // The course runs round the loop, down to the crossing and then west to the start.
    EXPECT_LT(r.x[r.nCourse - 1], 10.0f);
    EXPECT_NEAR(r.y[r.nCourse - 1], -1.75, 1e-3);
    int west = 0;
    for (int i = r.nCourse - 40; i + 1 < r.nCourse; i++)
        west += r.x[i + 1] < r.x[i];
    EXPECT_EQ(west, 39);
    // The course is built from some 20 m behind the vehicle.
    EXPECT_LT(d->Th.s, 280.0);
    EXPECT_GT(d->Th.s, 250.0);

    // Beyond every junction coordinate there is nothing to choose.
    const int n = r.nCourse;
    d->Th.x = 98.25;
    d->Th.y = -80.0;
    d->Th.phi = -M_PI / 2;
    KVTDrv_ResetRoad(d);
    KVTDrv_Junction(d);
    EXPECT_EQ(r.nCourse, acquired);
    EXPECT_NE(r.nCourse, n);
    EXPECT_EQ(d->Jun.Index, 0);
    EXPECT_EQ(d->Jun.Kind, 0);
}

TEST_F(DrvJunction, WorkArraysThatCannotBeHadLeaveTheRoadAsItIs)
{
    start(-1);
    const char *names[] = {"s_new", "x_new", "y_new", "WidthLeft_new", "WidthRight_new", "is_new", "dir_new"};
    for (int k = 0; k < 7; k++) {
        SCOPED_TRACE(names[k]);
        host().rec()->ErrInd = 0;
        VQ_FaultSimSet(k + 1);
        KVTDrv_Junction(host().rec());
        VQ_FaultSimSet(0);
        EXPECT_EQ(host().count(std::string("Cannot allocate r->") + names[k] + " (I).", 401), 1);
        EXPECT_EQ(host().rec()->ErrInd, 401);
        EXPECT_EQ(road().nCourse, acquired);
    }
}

// Lap repetition of a list: the first lap's entries are copied lap after lap up to the end of the
// road points.
class DrvAddPoints : public ::testing::Test {
protected:
    void SetUp() override
    {
        r().nCourse = 351;
        r().s = static_cast<float *>(KVTDrv_malloc(351 * sizeof(float)));
        for (int i = 0; i <= 350; i++)
            r().s[i] = (float)i;
        r().iLapStart = 10;
        r().iLapEnd = 110;
    }
    void TearDown() override
    {
        KVTDrv_free(351 * sizeof(float), r().s);
        KVTDrv_free(n * (int)sizeof(float), s);
        KVTDrv_free(n * (int)sizeof(float), v);
    }
    tKVTDrvRoad &r() { return drv->Road; }
    void list(std::vector<float> sv)
    {
        n = (int)sv.size();
        s = static_cast<float *>(KVTDrv_malloc(n * sizeof(float)));
        v = static_cast<float *>(KVTDrv_malloc(n * sizeof(float)));
        for (int i = 0; i < n; i++) {
            s[i] = sv[i];
            v[i] = (float)i;
        }
    }
    drvtest::MsgCapture msgs;
    drvtest::DrvPtr drv = drvtest::newRecord();
    float *s = nullptr, *v = nullptr;
    int n = 0;
};

TEST_F(DrvAddPoints, FirstLapIsRepeatedUpToTheEndOfTheRoad)
{
    list({5, 20, 50, 105});
    r().s[350] = 350.0f;
    KVTDrv_AddPoints(drv.get(), &s, &v, &n, 100.0);
    const float want[] = {5, 20, 50, 105, 120, 150, 205, 220, 250, 305, 320, 350};
    const float from[] = {0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2};
    ASSERT_EQ(n, 12);
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(s[i], want[i]) << i;
        EXPECT_EQ(v[i], from[i]) << i;
    }
    EXPECT_EQ(msgs.count("Ds too small"), 0);
}

TEST_F(DrvAddPoints, ListWithoutEntriesInTheFirstLapStaysAsItIs)
{
    list({5, 150});
    KVTDrv_AddPoints(drv.get(), &s, &v, &n, 100.0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(s[1], 150.0f);
}

TEST_F(DrvAddPoints, CopiesOnTopOfEntriesAreReported)
{
    list({15, 110.05f});
    r().s[350] = 150.0f;
    r().nCourse = 351;
    KVTDrv_AddPoints(drv.get(), &s, &v, &n, 95.05);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(msgs.count("Internal Error: Ds too small at point 1:", 200), 1);
    EXPECT_EQ(msgs.count("Function: KVTDrv_AddPoints", 10), 1);
}

} // namespace
