// Background jobs of the driver library: inline and on threads, results taken over at detach,
// failed thread creation, and deleting a driver while its jobs run.
#include "DrvRecord.h"
#include "MsgCapture.h"

#include "DrvThread.h"
#include "GetRoad.h"
#include "KVTDriver.h"
#include "KVTDrvPriv.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using drvtest::DrvPtr;

int64_t inUse()
{
    return std::atomic_ref<int64_t>(DriverMemoryInUse).load();
}

struct JobOps {
    const char *name;
    void (*create)(tKVTDrv *);
    void (*detach)(tKVTDrv *);
};

const JobOps kJobs[DrvTh_N] = {
    {"AnaFGenSpSDV", KVTDrv_Th_Create_AnaFGenSpSDV, KVTDrv_Th_Detach_AnaFGenSpSDV},
    {"LearnPowerMap", KVTDrv_Th_Create_LearnPowerMap, KVTDrv_Th_Detach_LearnPowerMap},
    {"LearnAero", KVTDrv_Th_Create_LearnAero, KVTDrv_Th_Detach_LearnAero},
    {"GenSDC", KVTDrv_Th_Create_GenSDC, KVTDrv_Th_Detach_GenSDC},
    {"GenSDV", KVTDrv_Th_Create_GenSDV, KVTDrv_Th_Detach_GenSDV},
    {"GENSDC_Curve", KVTDrv_Th_Create_GENSDC_Curve, KVTDrv_Th_Detach_GENSDC_Curve},
    {"GENSDC_Straight", KVTDrv_Th_Create_GENSDC_Straight, KVTDrv_Th_Detach_GENSDC_Straight},
    {"SDVDriveNewLap", KVTDrv_Th_Create_SDVDriveNewLap, KVTDrv_Th_Detach_SDVDriveNewLap},
};

tDrvSpline *curve(float level)
{
    const float x[] = {0, 1}, y[] = {level, level}, w[] = {1, 1};
    return KVTDrv_GenApproxSpline(2, x, y, w, 0);
}

// Host thread functions of the tests: each job thread waits at a gate before it runs the job, so
// a test decides when a job ends. Delete opens the gate and joins, as a host's delete waits.
struct GatedThreads {
    struct Entry {
        pthread_t thread{};
        tKVTDrvThreadFunc func = nullptr;
        void *arg = nullptr;
        bool open = false;
        bool joined = false;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Entry> entries = std::vector<Entry>(64);
    int used = 0;
    int createRc = 0;
    std::vector<int> stacks;
    int detaches = 0, deletes = 0;

    static GatedThreads *&current()
    {
        static GatedThreads *g = nullptr;
        return g;
    }
    static void *run(void *arg)
    {
        GatedThreads *g = current();
        auto *e = static_cast<Entry *>(arg);
        {
            std::unique_lock lk(g->mutex);
            g->cv.wait(lk, [e] { return e->open; });
        }
        return e->func(e->arg);
    }
    static int create(tKVTDrvThreadId *tid, int stackKiB, tKVTDrvThreadFunc func, void *arg)
    {
        GatedThreads *g = current();
        std::lock_guard lk(g->mutex);
        g->stacks.push_back(stackKiB);
        if (g->createRc != 0)
            return g->createRc;
        Entry &e = g->entries[g->used];
        e.func = func;
        e.arg = arg;
        if (pthread_create(&e.thread, nullptr, run, &e) != 0)
            return EAGAIN;
        *tid = (tKVTDrvThreadId)g->used++;
        return 0;
    }
    static int detach(tKVTDrvThreadId *tid)
    {
        GatedThreads *g = current();
        Entry &e = g->entries[*tid];
        pthread_join(e.thread, nullptr); // the job has finished: its thread ends at once
        std::lock_guard lk(g->mutex);
        e.joined = true;
        g->detaches++;
        return 0;
    }
    static int remove(tKVTDrvThreadId *tid)
    {
        GatedThreads *g = current();
        Entry &e = g->entries[*tid];
        g->open(e);
        pthread_join(e.thread, nullptr);
        std::lock_guard lk(g->mutex);
        e.joined = true;
        g->deletes++;
        return 0;
    }
    void open(Entry &e)
    {
        std::lock_guard lk(mutex);
        e.open = true;
        cv.notify_all();
    }
    // Opens and joins every thread still waiting, as a late job would run.
    int finishLeftovers()
    {
        int left = 0;
        for (int i = 0; i < used; i++)
            if (!entries[i].joined) {
                open(entries[i]);
                pthread_join(entries[i].thread, nullptr);
                entries[i].joined = true;
                left++;
            }
        return left;
    }
    GatedThreads() { current() = this; }
    ~GatedThreads()
    {
        finishLeftovers();
        current() = nullptr;
    }
};

class DrvJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedMulti = KVTDrv_Thread_Multi;
        savedPolicy = KVTDrv_Thread_Policy;
        savedPrio = KVTDrv_Thread_Prio;
        savedFcts = KVTDrv_thread;
        memBefore = inUse();
        drv = drvtest::newRecord();
        DrvTh_Init(drv.get());
    }
    void TearDown() override
    {
        if (drv) {
            drv->OperatingMode = 1;
            KVTDrv_Th_Delete(drv.get());
            KVTDrv_RoadDelete(drv.get()); // the test courses the jobs left
            freeCurves(drv.get());
        }
        KVTDrv_Thread_Multi = savedMulti;
        KVTDrv_Thread_Policy = savedPolicy;
        KVTDrv_Thread_Prio = savedPrio;
        KVTDrv_thread = savedFcts;
        EXPECT_EQ(inUse(), memBefore);
    }
    static void freeCurves(tKVTDrv *d)
    {
        for (tDrvSpline **sp : {&d->SDV.Sp, &d->SDV.SpNew, &d->SDV.SpTest, &d->SDV.SpTestNew, &d->Road.SpRoadX,
                                &d->Road.SpRoadY, &d->Road.SpCourseX, &d->Road.SpCourseY}) {
            KVTDrv_SpDelete(*sp);
            *sp = nullptr;
        }
        for (int k = 0; k < DrvLim_N; k++) {
            KVTDrv_SpDelete(d->Lim[k]);
            KVTDrv_SpDelete(d->LimNew[k]);
            d->Lim[k] = d->LimNew[k] = nullptr;
        }
    }
    void useGated(GatedThreads &g)
    {
        KVTDrv_Thread_Multi = 1;
        KVTDrv_thread = {GatedThreads::create, GatedThreads::detach, GatedThreads::remove};
        (void)g;
    }
    bool waitFinished(int job)
    {
        for (int i = 0; i < 5000; i++) {
            if (DrvTh_GetStatus(drv.get(), job) == DrvTh_Finished)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    DrvPtr drv;
    int savedMulti = 0, savedPolicy = 0, savedPrio = 0;
    tKVTDrvThreadFcts savedFcts{};
    int64_t memBefore = 0;
};

// Which results each job's detach takes over: new curves are left as a job's work would leave
// them, then the detach must make them current and release the replaced ones.
struct Takeover {
    int job;
    void (*leaveResults)(tKVTDrv *);
    void (*check)(tKVTDrv *);
};

const Takeover kTakeovers[] = {
    // The test profile's job builds a constant profile of 2 m/s from its description.
    {DrvTh_AnaFGenSpSDV,
     [](tKVTDrv *d) {
         d->SDV.SpTest = curve(1);
         d->SDV.Test = {4, 0.0, 2.0, 0.0, 0.0, 0.0, 10.0, 20.0, 30.0, 0.0, 0};
     },
     [](tKVTDrv *d) {
         double v = 0;
         KVTDrv_SpEval(d->SDV.SpTest, nullptr, &v, nullptr, nullptr, 15.0);
         EXPECT_NEAR(v, 2.0, 1e-3);
         EXPECT_EQ(d->SDV.SpTestNew, nullptr);
     }},
    {DrvTh_LearnPowerMap, [](tKVTDrv *) {}, [](tKVTDrv *) {}},
    // The aero job builds new limit curves from the working table.
    {DrvTh_LearnAero,
     [](tKVTDrv *d) {
         for (int k = 0; k < DrvLim_N; k++)
             d->Lim[k] = curve(1);
         tDrvLongDyn &L = d->LongDyn;
         L.nTable = 10;
         for (int r = 0; r < 10; r++)
             L.Tab_v[r] = 5.0f * (r + 1), L.Tab_a[r] = 3.0f, L.Tab_d[r] = -6.0f, L.Tab_y[r] = 7.0f;
         d->Opt.iRowMax = -1;
     },
     [](tKVTDrv *d) {
         for (int k = 0; k < DrvLim_N; k++)
             EXPECT_EQ(d->LimNew[k], nullptr);
         double v = 0;
         KVTDrv_SpEval(d->Lim[DrvLim_ay], nullptr, &v, nullptr, nullptr, 20.0);
         EXPECT_NEAR(v, 7.0, 1e-3);
         KVTDrv_SpEval(d->Lim[DrvLim_axBrake], nullptr, &v, nullptr, nullptr, 20.0);
         EXPECT_NEAR(v, -6.0, 1e-3);
     }},
    {DrvTh_GenSDV,
     [](tKVTDrv *d) {
         d->SDV.Sp = curve(10);
         d->SDV.SpNew = curve(20);
     },
     [](tKVTDrv *d) {
         EXPECT_EQ(d->SDV.Sp->a[0], 20.0f);
         EXPECT_EQ(d->SDV.SpNew, nullptr);
     }},
    {DrvTh_SDVDriveNewLap, [](tKVTDrv *d) { d->SDV.SpNew = curve(30); },
     [](tKVTDrv *d) { EXPECT_EQ(d->SDV.Sp->a[0], 30.0f); }},
};

TEST_F(DrvJobs, InlineStartRunsAtOnceAndDetachTakesTheResultsOver)
{
    KVTDrv_Thread_Multi = 0;
    for (const Takeover &t : kTakeovers) {
        SCOPED_TRACE(kJobs[t.job].name);
        t.leaveResults(drv.get());
        kJobs[t.job].create(drv.get());
        EXPECT_EQ(DrvTh_GetStatus(drv.get(), t.job), DrvTh_Finished);
        kJobs[t.job].create(drv.get()); // not while it has a result waiting
        EXPECT_EQ(DrvTh_GetStatus(drv.get(), t.job), DrvTh_Finished);
        kJobs[t.job].detach(drv.get());
        EXPECT_EQ(DrvTh_GetStatus(drv.get(), t.job), DrvTh_None);
        t.check(drv.get());
        freeCurves(drv.get());
    }
}

TEST_F(DrvJobs, CourseJobMovesTheDriverOntoTheNewCourse)
{
    KVTDrv_Thread_Multi = 0;
    float s[] = {0, 10, 20, 30, 40};
    drv->Road.s = s;
    drv->Road.nCourse = 5;
    drv->Road.IStartNew = 3;
    drv->Road.SpRoadX = curve(5);
    drv->Road.SpCourseX = curve(4);
    drv->LatDyn.sPOffset = 12.5;
    drv->Course.s = 777;
    KVTDrv_Th_Create_GenSDC(drv.get());
    EXPECT_EQ(drv->Th.s, 777); // start values recorded
    KVTDrv_Th_Detach_GenSDC(drv.get());
    EXPECT_EQ(drv->Road.SpCourseX->a[0], 5.0f);
    EXPECT_EQ(drv->Road.SpRoadX, nullptr);
    EXPECT_EQ(drv->Road.SpCourseY, nullptr); // none was made: none replaced
    EXPECT_EQ(drv->LatDyn.Veh.i, 3);
    EXPECT_EQ(drv->LatDyn.Pre.i, 3);
    EXPECT_EQ(drv->SDV.iCursor, 3);
    EXPECT_EQ(drv->Course.s, 30.0);
    EXPECT_EQ(drv->SDV.sPos, 30.0);
    EXPECT_EQ(drv->LatDyn.Pre.s, 42.5);

    // A test course replaces the road points (a standing vehicle's: straight, 200 points from the
    // vehicle on).
    drv->Road.s = nullptr;
    drv->Road.nCourse = 0;
    drv->LapDriving = 1;
    drv->CornerCutCoef = 0.5;
    drv->Sit.x = 3;
    drv->Sit.y = 4;
    drv->Course.s = 15;
    drv->SDV.Test.sSt = 15;
    KVTDrv_Th_Create_GENSDC_Curve(drv.get());
    KVTDrv_Th_Detach_GENSDC_Curve(drv.get());
    ASSERT_EQ(drv->Road.nCourse, 200);
    EXPECT_EQ(drv->Road.x[0], 3.0f);
    EXPECT_EQ(drv->LatDyn.Veh.i, 0);
    EXPECT_EQ(drv->LatDyn.Veh.s, 15.0);
    EXPECT_EQ(drv->LatDyn.Pre.s, 27.5);
    EXPECT_EQ(drv->LatDyn.Veh.xc, 3.0);
    EXPECT_EQ(drv->Road.roadlen, drv->Road.s[199]);
    EXPECT_EQ(drv->LapDriving, 0);
    EXPECT_EQ(drv->CornerCutCoef, 0.0);
}

TEST_F(DrvJobs, InlineDeletionCallsNoThreadFunction)
{
    GatedThreads g;
    KVTDrv_thread = {GatedThreads::create, GatedThreads::detach, GatedThreads::remove};
    KVTDrv_Thread_Multi = 0;
    for (const JobOps &j : kJobs)
        j.create(drv.get());
    KVTDrv_Th_Delete(drv.get());
    EXPECT_TRUE(g.stacks.empty());
    EXPECT_EQ(g.deletes, 0);
}

TEST_F(DrvJobs, ThreadedJobKeepsTheOldResultsUntilDetach)
{
    GatedThreads g;
    useGated(g);
    drv->SDV.Sp = curve(10);
    drv->SDV.SpNew = curve(20); // as the running job will have left it
    KVTDrv_Th_Create_GenSDV(drv.get());
    ASSERT_EQ(g.used, 1);
    EXPECT_EQ(DrvTh_GetStatus(drv.get(), DrvTh_GenSDV), DrvTh_Running);
    KVTDrv_Th_Detach_GenSDV(drv.get()); // while it runs: nothing happens
    EXPECT_EQ(drv->SDV.Sp->a[0], 10.0f);
    EXPECT_EQ(DrvTh_GetStatus(drv.get(), DrvTh_GenSDV), DrvTh_Running);
    EXPECT_EQ(g.detaches, 0);

    g.open(g.entries[0]);
    ASSERT_TRUE(waitFinished(DrvTh_GenSDV));
    KVTDrv_Th_Detach_GenSDV(drv.get());
    EXPECT_EQ(drv->SDV.Sp->a[0], 20.0f);
    EXPECT_EQ(DrvTh_GetStatus(drv.get(), DrvTh_GenSDV), DrvTh_None);
    EXPECT_EQ(g.detaches, 1);
    // Stacks of at least 256 KiB and never below the system's minimum.
    ASSERT_EQ(g.stacks.size(), 1u);
    EXPECT_GE(g.stacks[0], 256);
    EXPECT_GE((long)g.stacks[0] * 1024, (long)PTHREAD_STACK_MIN);
}

// Every job, running when its driver is deleted, is asked to stop and waited for: no job thread
// may touch the driver once it is released (a late one would show up as a use after free here).
// A finished course or new limit curves are not taken over while a speed-profile job reads the
// course and the curves they would replace.
TEST_F(DrvJobs, ResultsThatAProfileJobReadsWaitForItsEnd)
{
    GatedThreads g;
    useGated(g);
    drv->Road.SpRoadX = curve(5);
    drv->Road.SpCourseX = curve(4);
    drv->LimNew[DrvLim_ay] = curve(9);
    KVTDrv_Th_Create_GenSDC(drv.get());
    g.open(g.entries[0]);
    ASSERT_TRUE(waitFinished(DrvTh_GenSDC));
    KVTDrv_Th_Create_GenSDV(drv.get()); // runs until opened
    ASSERT_EQ(DrvTh_GetStatus(drv.get(), DrvTh_GenSDV), DrvTh_Running);
    for (int job : {DrvTh_GenSDC, DrvTh_LearnAero}) {
        drv->Th.Status[DrvTh_LearnAero] = job == DrvTh_LearnAero ? DrvTh_Finished : drv->Th.Status[DrvTh_LearnAero];
        kJobs[job].detach(drv.get());
        EXPECT_EQ(DrvTh_GetStatus(drv.get(), job), DrvTh_Finished) << kJobs[job].name;
    }
    EXPECT_EQ(drv->Road.SpCourseX->a[0], 4.0f);
    g.open(g.entries[1]);
    ASSERT_TRUE(waitFinished(DrvTh_GenSDV));
    KVTDrv_Th_Detach_GenSDV(drv.get());
    KVTDrv_Th_Detach_GenSDC(drv.get());
    KVTDrv_Th_Detach_LearnAero(drv.get());
    EXPECT_EQ(drv->Road.SpCourseX->a[0], 5.0f);
    EXPECT_EQ(drv->Lim[DrvLim_ay]->a[0], 9.0f);
}

TEST_F(DrvJobs, DeletingTheDriverEndsEveryRunningJob)
{
    drvtest::MsgCapture msgs;
    for (int only = -1; only < DrvTh_N; only++) { // each job alone, then all eight at once
        SCOPED_TRACE(only < 0 ? "all" : kJobs[only].name);
        GatedThreads g;
        useGated(g);
        auto victim = drvtest::newRecord();
        victim->OperatingMode = 1002;
        DrvTh_Init(victim.get());
        for (int job = 0; job < DrvTh_N; job++)
            if (only < 0 || job == only)
                kJobs[job].create(victim.get());
        msgs.clear();
        KVTDrv_Th_Delete(victim.get());
        // All at once: the new-lap job waits for the speed-profile job (one profile at a time),
        // the course job for the aero job (it copies the record the aero job writes into).
        const int started = only < 0 ? DrvTh_N - 2 : 1;
        EXPECT_EQ(g.deletes, started);
        for (int job = 0; job < DrvTh_N; job++)
            EXPECT_EQ(DrvTh_GetStatus(victim.get(), job), DrvTh_None);
        // A job asked to stop before its work began does not start it.
        EXPECT_EQ(msgs.count("-> KVTDrv_SDCInit"), 0);
        victim.reset();
        EXPECT_EQ(g.finishLeftovers(), 0);
    }
}

TEST_F(DrvJobs, JobsOnTheLibrarysOwnThreadsCanBeDeletedAtAnyMoment)
{
    KVTDrv_Thread_Multi = 1;
    KVTDrv_thread = {KVTDrv_thread_Create, KVTDrv_thread_Detach, KVTDrv_thread_Delete};
    KVTDrv_Thread_Policy = SCHED_OTHER;
    // Jobs that leave their results in the same slots (the course jobs, the two speed-profile
    // jobs) are never started together; each group here holds jobs that may run side by side. The
    // course job copies the whole driver record as it starts, which the learning and test-profile
    // jobs write into while they run: the mode logic never starts it beside them (and it waits
    // for a running speed-profile or aero job).
    const std::vector<std::vector<int>> groups = {
        {DrvTh_AnaFGenSpSDV, DrvTh_LearnPowerMap, DrvTh_LearnAero, DrvTh_GenSDV},
        {DrvTh_GENSDC_Curve, DrvTh_SDVDriveNewLap},
        {DrvTh_GENSDC_Straight},
        {DrvTh_GenSDC},
    };
    for (int round = 0; round < 30; round++) {
        auto d = drvtest::newRecord();
        DrvTh_Init(d.get());
        for (int job : groups[round % groups.size()])
            kJobs[job].create(d.get());
        if (round % 2 == 0) { // some rounds detach what has finished first
            for (int job = 0; job < DrvTh_N; job++)
                if (DrvTh_GetStatus(d.get(), job) == DrvTh_Finished)
                    kJobs[job].detach(d.get());
        }
        KVTDrv_Th_Delete(d.get());
        KVTDrv_RoadDelete(d.get()); // the test course of a curve or straight job that got to its end
        freeCurves(d.get());
    }
    // And the ordinary way: start, wait for the result, detach.
    KVTDrv_Th_Create_LearnAero(drv.get());
    ASSERT_TRUE(waitFinished(DrvTh_LearnAero));
    KVTDrv_Th_Detach_LearnAero(drv.get());
    EXPECT_EQ(DrvTh_GetStatus(drv.get(), DrvTh_LearnAero), DrvTh_None);
}

TEST_F(DrvJobs, FailedThreadCreationIsReportedOnceAndTheJobRunsInline)
{
    drvtest::MsgCapture msgs;
    GatedThreads g;
    useGated(g);
    const struct {
        int rc, job;
        const char *text;
    } cases[] = {
        {EAGAIN, DrvTh_LearnPowerMap, "Can't create LearnPowerMap thread: System limitations have been reached.\n"},
        {EINVAL, DrvTh_AnaFGenSpSDV, "Can't create GenSDCV thread: The value of attr is invalid.\n"},
        {EPERM, DrvTh_GenSDV, "Can't create GenSDV thread: Operation not permitted.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        msgs.clear();
        g.createRc = c.rc;
        drv->ErrInd = 0;
        for (int attempt = 0; attempt < 3; attempt++) {
            kJobs[c.job].create(drv.get());
            EXPECT_EQ(DrvTh_GetStatus(drv.get(), c.job), DrvTh_Finished);
            kJobs[c.job].detach(drv.get());
        }
        EXPECT_EQ(msgs.count(c.text, 200), 1);
        EXPECT_EQ(msgs.count(std::string("Function: KVTDrv_Th_Create_") + kJobs[c.job].name, 10), 1);
        EXPECT_EQ(drv->ErrInd, 200);
        EXPECT_EQ(g.detaches, 0); // nothing ran on a thread
    }
    drv->ErrInd = 311; // an error already recorded stays
    g.createRc = EAGAIN;
    KVTDrv_Th_Create_GENSDC_Straight(drv.get());
    EXPECT_EQ(drv->ErrInd, 311);
}

// A real-time policy without the privilege for it: the library's own create function starts the
// thread with the scheduling of its creator and says so once, instead of failing at every step.
// With the privilege (root) the thread starts with the policy.
TEST_F(DrvJobs, RealTimePolicyWithoutPrivilegeRunsWithInheritedScheduling)
{
    drvtest::MsgCapture msgs;
    KVTDrv_Thread_Multi = 1;
    KVTDrv_thread = {KVTDrv_thread_Create, KVTDrv_thread_Detach, KVTDrv_thread_Delete};
    KVTDrv_Thread_Policy = SCHED_FIFO;
    KVTDrv_Thread_Prio = 17;
    for (int attempt = 0; attempt < 3; attempt++) {
        KVTDrv_Th_Create_LearnPowerMap(drv.get());
        EXPECT_EQ(drv->Th.OnThread[DrvTh_LearnPowerMap], 1);
        ASSERT_TRUE(waitFinished(DrvTh_LearnPowerMap));
        KVTDrv_Th_Detach_LearnPowerMap(drv.get());
    }
    EXPECT_EQ(msgs.count("Can't create LearnPowerMap thread"), 0);
    EXPECT_LE(msgs.count("Job threads: scheduling policy"), 1);
    if (geteuid() != 0) {
        EXPECT_EQ(msgs.count("Job threads: scheduling policy"), 1);
    }
}

TEST_F(DrvJobs, InitResetsEveryStatusWordAndCopiesTheSchedulingSettings)
{
    for (int job = 0; job < DrvTh_N; job++)
        drv->Th.Status[job] = DrvTh_Finished;
    KVTDrv_Thread_Policy = 2;
    KVTDrv_Thread_Prio = 33;
    DrvTh_Init(drv.get());
    for (int job = 0; job < DrvTh_N; job++)
        EXPECT_EQ(DrvTh_GetStatus(drv.get(), job), DrvTh_None) << kJobs[job].name;
    EXPECT_EQ(drv->Th.Policy, 2);
    EXPECT_EQ(drv->Th.Prio, 33);
}

TEST_F(DrvJobs, TraceLinesOfOperatingMode1002)
{
    drvtest::MsgCapture msgs;
    GatedThreads g;
    useGated(g);
    drv->OperatingMode = 1002;
    drv->tDrv = 1.5;
    drv->Th.RoadReset = 1;
    DrvTh_Init(drv.get());
    KVTDrv_Th_Create_LearnAero(drv.get());
    g.open(g.entries[0]);
    ASSERT_TRUE(waitFinished(DrvTh_LearnAero));
    KVTDrv_Th_Detach_LearnAero(drv.get());
    KVTDrv_Th_Create_GenSDC(drv.get());
    g.open(g.entries[1]);
    ASSERT_TRUE(waitFinished(DrvTh_GenSDC));
    KVTDrv_Th_Detach_GenSDC(drv.get());
    KVTDrv_Th_Create_GenSDV(drv.get());
    KVTDrv_Th_Delete(drv.get());
    const char *expected[] = {
        "DrvThread,", // module name and line number lead every trace line
        ": DrvTh_Init (t=1.500000, Tid=",
        ": KVTDrv_Th_Create_LearnAero (t=1.500000)\n",
        ": KVTDrv_Th_Create_GenSDC (t=1.500 KVTDrv_Thread_Multi=1)\n",
        ": KVTDrv_Th_Fcn_LearnAero (t=1.500000, Tid=",
        ": KVTDrv_Th_Fcn_GenSDC (t=1.500) -> KVTDrv_ResetRoad\n",
        ": KVTDrv_Th_Fcn_GenSDC (t=1.500, Tid=",
        ": KVTDrv_Th_Detach_LearnAero (t=1.500000)\n",
        ": KVTDrv_Th_Detach_GenSDC (t=1.500 KVTDrv_Thread_Multi=1)\n",
        ": KVTDrv_Th_Delete (t=1.500000)\n",
        ": KVTDrv_Th_Delete, GenSDV_Tid (t=1.500000)\n",
    };
    for (const char *e : expected)
        EXPECT_GE(msgs.count(e, 10), 1) << e;
    // A failed road reset ends the course job without a new course.
    EXPECT_EQ(msgs.count("-> KVTDrv_SDCInit"), 0);
}

} // namespace
