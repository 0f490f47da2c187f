// The course and speed-profile jobs in multi-thread mode, with a host whose threads start only when
// the test lets them: the step keeps driving on the road and course it had while the course job
// builds the new ones on its own copy, and the two jobs that build a speed profile never run at once.
#include "StepFixture.h"

#include "DrvThread.h"

#include <gtest/gtest.h>

namespace {

// Threads that wait for the test: create records the job, run() runs it on the caller's thread.
struct HeldThreads {
    static std::vector<std::pair<tKVTDrvThreadFunc, void *>> &pending()
    {
        static std::vector<std::pair<tKVTDrvThreadFunc, void *>> p;
        return p;
    }
    static int create(tKVTDrvThreadId *tid, int, tKVTDrvThreadFunc f, void *arg)
    {
        pending().push_back({f, arg});
        *tid = pending().size();
        return 0;
    }
    static int detach(tKVTDrvThreadId *) { return 0; }
    static int del(tKVTDrvThreadId *) { return 0; }
    static void runAll()
    {
        auto jobs = pending();
        pending().clear();
        for (auto &[f, arg] : jobs)
            f(arg);
    }
};

class DrvJobsHeld : public testing::Test {
protected:
    void SetUp() override
    {
        d.host.multiThread = 1;
        ASSERT_EQ(d.start(
                      [](tKVTDrvParam *p) {
                          p->LapDriving = 1;
                          p->Long.Active = 1;
                          p->GearBoxKind = 0;
                      },
                      5, 10),
                  0);
        KVTDrv_thread = {HeldThreads::create, HeldThreads::detach, HeldThreads::del};
        HeldThreads::pending().clear();
        for (int k = 0; k < 30; k++)
            ASSERT_EQ(d.step(), 0);
    }
    void TearDown() override
    {
        HeldThreads::runAll();
        KVTDrv_thread = {KVTDrv_thread_Create, KVTDrv_thread_Detach, KVTDrv_thread_Delete};
    }
    drvtest::StepDriver d{"driverlib/CircuitPylons.rd6", "Circuit"};
};

TEST_F(DrvJobsHeld, TheCourseJobBuildsOnItsOwnCopyAndTheNewCourseComesInAtAnAcceptedStep)
{
    tKVTDrv *r = d.rec();
    const float *s = r->Road.s;
    const int n = r->Road.nCourse;
    const tDrvSpline *courseX = r->Road.SpCourseX;
    d.drv->ReCon.JunDir = 1;
    ASSERT_EQ(d.step(), 0);
    ASSERT_EQ(DrvTh_GetStatus(r, DrvTh_GenSDC), DrvTh_Running);
    ASSERT_EQ(HeldThreads::pending().size(), 1u);
    HeldThreads::runAll(); // the job builds while the driver record stays as it is
    EXPECT_EQ(DrvTh_GetStatus(r, DrvTh_GenSDC), DrvTh_Finished);
    EXPECT_EQ(r->Road.s, s);
    EXPECT_EQ(r->Road.nCourse, n);
    EXPECT_EQ(r->Road.SpCourseX, courseX);
    for (int k = 0; k < 5; k++) { // calls that are not accepted take nothing over
        d.t += 0.0002;
        d.sense();
        d.drv->AcceptedIn = 0;
        ASSERT_EQ(KVTDrv_Eval(d.drv), 0);
    }
    EXPECT_EQ(r->Road.SpCourseX, courseX);
    ASSERT_EQ(d.step(), 0);
    EXPECT_NE(r->Road.SpCourseX, courseX);
    EXPECT_EQ(r->Th.CourseWork, nullptr);
    EXPECT_EQ(DrvTh_GetStatus(r, DrvTh_GenSDV), DrvTh_Running); // the profile for the new course
    HeldThreads::runAll();
    for (int k = 0; k < 200; k++)
        ASSERT_EQ(d.step(), 0);
    EXPECT_LT(std::fabs(r->LatDyn.LatDev), 0.5);
}

TEST_F(DrvJobsHeld, TheSpeedProfileJobsRunOneAtATime)
{
    tKVTDrv *r = d.rec();
    KVTDrv_Th_Create_SDVDriveNewLap(r);
    ASSERT_EQ(DrvTh_GetStatus(r, DrvTh_SDVDriveNewLap), DrvTh_Running);
    KVTDrv_Th_Create_GenSDV(r); // waits for the new-lap job
    EXPECT_EQ(DrvTh_GetStatus(r, DrvTh_GenSDV), DrvTh_None);
    EXPECT_EQ(HeldThreads::pending().size(), 1u);
    HeldThreads::runAll();
    KVTDrv_Th_Detach_SDVDriveNewLap(r);
    EXPECT_EQ(DrvTh_GetStatus(r, DrvTh_GenSDV), DrvTh_Running); // started now
    EXPECT_EQ(HeldThreads::pending().size(), 1u);
    HeldThreads::runAll();
    KVTDrv_Th_Detach_GenSDV(r);
    EXPECT_EQ(DrvTh_GetStatus(r, DrvTh_GenSDV), DrvTh_None);
}

} // namespace
