// DrvThread.cpp — the frame around the driver's background jobs: start (on a thread or inline),
// the job's thread function, detach with the take-over of its results, and the end of all jobs
// when the driver goes. The status word is the only synchronisation: the job stores 2 as its last
// action (release), the simulation thread reads it (acquire) before it touches the job's results.
#include "DrvThread.h"

#include "GetRoad.h"
#include "GetRoadPriv.h"
#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"
#include "LearnProc.h"
#include "LongDynOpt.h"
#include "SDC.h"
#include "SDV.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

thread_local int DrvTh_ThreadJob = -1;

namespace {

constexpr const char *kModule = "DrvThread";
constexpr double kRadToDeg = 57.29577951;

// Thread stacks: the jobs build courses and profiles with deep call chains; a few KiB, as they
// were once sized, lie below what the system accepts at all.
constexpr int kStackKiB = 256;

int stackKiB()
{
    const int systemMinKiB = (int)((PTHREAD_STACK_MIN + 1023) / 1024);
    return std::max(kStackKiB, systemMinKiB);
}

struct Job {
    const char *name;       // in the operations' names
    const char *createName; // in the message of a failed thread creation
    const char *tidName;    // in the trace of the deletion
    void (*work)(tKVTDrv *);
    tKVTDrvThreadFunc fcn;
    bool traceWithMulti; // start and detach traces name the thread mode and print %.3f
};

void workAnaFGenSpSDV(tKVTDrv *drv)
{
    KVTDrv_AnaFGenSpSDV(drv);
}
void workLearnPowerMap(tKVTDrv *drv)
{
    KVTDrv_LearnPowerMap(drv);
}
void workLearnAero(tKVTDrv *drv)
{
    LearnAero(drv);
}
void workGENSDC_Curve(tKVTDrv *drv)
{
    KVTDrv_GENSDC_Curve(drv);
}
void workGENSDC_Straight(tKVTDrv *drv)
{
    KVTDrv_GENSDC_Straight(drv);
}
void workSDVDriveNewLap(tKVTDrv *drv)
{
    KVTDrv_SDVDriveNewLap(drv);
}
void workGenSDV(tKVTDrv *drv)
{
    KVTDrv_SDVInit(drv, drv->Th.vStart);
}

bool tracing(const tKVTDrv *drv)
{
    return drv->OperatingMode == 1002;
}

// The course job works on a private copy of the driver whose road arrays are its own, so that the
// step goes on reading the road and the course while the new course is built; the completion on
// the driver's thread swaps the new road in.
void workGenSDC(tKVTDrv *owner)
{
    tKVTDrv *drv = owner->Th.CourseWork != nullptr ? owner->Th.CourseWork : owner;
    const tDrvThreads &th = drv->Th;
    const double t = th.tStart[DrvTh_GenSDC];
    if (th.RoadReset == 1) {
        if (tracing(drv))
            KVTDrv_ThrowEx(10, "%s,%d: KVTDrv_Th_Fcn_GenSDC (t=%.3f) -> KVTDrv_ResetRoad\n", kModule, __LINE__, t);
        if (KVTDrv_ResetRoad(drv) != 0)
            return;
    }
    if (tracing(drv))
        KVTDrv_ThrowEx(10, "%s,%d: KVTDrv_Th_Fcn_GenSDC (t=%.3f, s=%.3f, x=%.3f, y=%.3f, phi=%.3f) -> KVTDrv_SDCInit\n",
                       kModule, __LINE__, t, th.s, th.x, th.y, th.phi * kRadToDeg);
    KVTDrv_SDCInit(drv);
}

const Job kJobs[DrvTh_N] = {
    {"AnaFGenSpSDV", "GenSDCV", "GenSDCV_Tid", workAnaFGenSpSDV, KVTDrv_Th_Fcn_AnaFGenSpSDV, false},
    {"LearnPowerMap", "LearnPowerMap", "LearnPowerMap_Tid", workLearnPowerMap, KVTDrv_Th_Fcn_LearnPowerMap, false},
    {"LearnAero", "LearnAero", "LearnAero_Tid", workLearnAero, KVTDrv_Th_Fcn_LearnAero, false},
    {"GenSDC", "GenSDC", "GenSDC_Tid", workGenSDC, KVTDrv_Th_Fcn_GenSDC, true},
    {"GenSDV", "GenSDV", "GenSDV_Tid", workGenSDV, KVTDrv_Th_Fcn_GenSDV, true},
    {"GENSDC_Curve", "GENSDC_Curve", "GENSDC_Curve_Tid", workGENSDC_Curve, KVTDrv_Th_Fcn_GENSDC_Curve, false},
    {"GENSDC_Straight", "GENSDC_Straight", "GENSDC_Straight_Tid", workGENSDC_Straight, KVTDrv_Th_Fcn_GENSDC_Straight,
     false},
    {"SDVDriveNewLap", "SDVDriveNewLap", "SDVDriveNewLap_Tid", workSDVDriveNewLap, KVTDrv_Th_Fcn_SDVDriveNewLap, false},
};

// The trace line of a start or detach (operating mode 1002); line: where the caller traces.
void traceOperation(const tKVTDrv *drv, int job, const char *operation, int line)
{
    if (!tracing(drv))
        return;
    if (kJobs[job].traceWithMulti)
        KVTDrv_ThrowEx(10, "%s,%d: KVTDrv_Th_%s_%s (t=%.3f KVTDrv_Thread_Multi=%d)\n", kModule, line, operation,
                       kJobs[job].name, drv->tDrv, KVTDrv_Thread_Multi);
    else
        KVTDrv_ThrowEx(10, "%s,%d: KVTDrv_Th_%s_%s (t=%f)\n", kModule, line, operation, kJobs[job].name, drv->tDrv);
}

std::atomic_ref<int> statusRef(tKVTDrv *drv, int job)
{
    return std::atomic_ref<int>(drv->Th.Status[job]);
}

void setStatus(tKVTDrv *drv, int job, int status)
{
    statusRef(drv, job).store(status, std::memory_order_release);
}

void recordCourseStart(tKVTDrv *drv, double s)
{
    drv->Th.s = s;
    drv->Th.x = drv->Sit.x;
    drv->Th.y = drv->Sit.y;
    drv->Th.phi = drv->Sit.phi;
    drv->Th.v = drv->Sit.v;
}

void recordStartValues(tKVTDrv *drv, int job)
{
    switch (job) {
    case DrvTh_GenSDC: recordCourseStart(drv, drv->Course.s); break;
    case DrvTh_GENSDC_Curve:
    case DrvTh_GENSDC_Straight: recordCourseStart(drv, drv->SDV.Test.sSt); break;
    case DrvTh_GenSDV: {
        int state = 0;
        drv->Th.vStart = KVTDrv_SDVGetVel(drv, &state, 1, drv->Course.s);
        break;
    }
    case DrvTh_SDVDriveNewLap: {
        // Inline, the start speed recorded last serves.
        if (KVTDrv_Thread_Multi) {
            int state = 0;
            drv->Th.vStart = KVTDrv_SDVGetVel(drv, &state, 1, drv->Road.sLapEnd);
        }
        // The lap the job reports, as it ended: the step goes on moving these while the job runs.
        auto &lap = drv->Th.Lap;
        lap = {drv->tDrv, drv->Course.tLap, drv->Sit.x, drv->Sit.y, drv->Course.s, drv->Course.nLap};
        break;
    }
    default: break;
    }
}

using drvroad::freeArray;
using drvroad::newCopy;

void takeOverCourse(tKVTDrv *drv);

void freeRoadArrays(tKVTDrvRoad &r)
{
    const int n = r.nCourse;
    for (float **a : {&r.s, &r.x, &r.y, &r.WidthLeft, &r.WidthRight, &r.w})
        freeArray(*a, n);
    freeArray(r.PointFlags, n);
    r.nCourse = 0;
    drvroad::freeList(drvroad::zpos(r));
    for (tKVTDrvSList *l : {&r.LatInc, &r.SpeedLim, &r.VelExt})
        drvroad::freeList(drvroad::ref(*l));
    KVTDrv_SpDelete(r.SpRoadX);
    KVTDrv_SpDelete(r.SpRoadY);
    r.SpRoadX = r.SpRoadY = nullptr;
}

bool copyList(drvroad::SListRef to, int n, const float *s, const float *v)
{
    to.n = 0;
    to.s = to.v = nullptr;
    return drvroad::setList(to, n, s, v);
}

// The private copy of the course job: every value of the driver, the road's arrays its own; the
// course splines and the saved road are shared and only read.
tKVTDrv *newCourseWork(tKVTDrv *drv)
{
    auto *w = static_cast<tKVTDrv *>(KVTDrv_malloc((int)sizeof(tKVTDrv)));
    if (w == nullptr)
        return nullptr;
    std::memcpy(static_cast<void *>(w), drv, sizeof(tKVTDrv));
    tKVTDrvRoad &r = w->Road;
    const tKVTDrvRoad &o = drv->Road;
    const int n = o.nCourse;
    bool ok = true;
    auto copy = [n, &ok](auto *from) {
        decltype(from) to = from != nullptr ? newCopy(from, n) : nullptr;
        ok = ok && (from == nullptr || n == 0 || to != nullptr);
        return to;
    };
    r.s = copy(o.s);
    r.x = copy(o.x);
    r.y = copy(o.y);
    r.WidthLeft = copy(o.WidthLeft);
    r.WidthRight = copy(o.WidthRight);
    r.w = copy(o.w);
    r.PointFlags = copy(o.PointFlags);
    r.SpRoadX = r.SpRoadY = nullptr;
    ok = copyList(drvroad::zpos(r), o.nZPos, o.sZPos, o.ZPos) && ok;
    ok = copyList(drvroad::ref(r.LatInc), o.LatInc.n, o.LatInc.s, o.LatInc.v) && ok;
    ok = copyList(drvroad::ref(r.SpeedLim), o.SpeedLim.n, o.SpeedLim.s, o.SpeedLim.v) && ok;
    ok = copyList(drvroad::ref(r.VelExt), o.VelExt.n, o.VelExt.s, o.VelExt.v) && ok;
    w->Th.CourseWork = nullptr;
    w->Self = w;
    w->ErrInd = 0;
    w->Th.Status[DrvTh_GenSDC] = DrvTh_Running;
    if (!ok) {
        freeRoadArrays(r);
        KVTDrv_free((int)sizeof(tKVTDrv), w);
        return nullptr;
    }
    return w;
}

void deleteCourseWork(tKVTDrv *drv)
{
    tKVTDrv *w = drv->Th.CourseWork;
    if (w == nullptr)
        return;
    freeRoadArrays(w->Road);
    KVTDrv_free((int)sizeof(tKVTDrv), w);
    drv->Th.CourseWork = nullptr;
}

// The finished private course becomes the driver's: its road arrays and lists, the lap values, and
// the road splines as the course splines. Runs on the driver's thread.
void swapCourseIn(tKVTDrv *drv)
{
    tKVTDrv *w = drv->Th.CourseWork;
    if (w == nullptr) { // a course left in the driver's own road slots
        takeOverCourse(drv);
        return;
    }
    tKVTDrvRoad &r = drv->Road, &n = w->Road;
    if (w->ErrInd != 0)
        KVTDrv_ErrIndSet(drv, w->ErrInd);
    if (n.SpRoadX != nullptr && n.SpRoadY != nullptr && n.nCourse > 0) {
        tKVTDrvRoad fresh = n;
        const tKVTDrvRoadSaved saved = r.Saved;
        tDrvSpline *const oldX = r.SpCourseX, *const oldY = r.SpCourseY;
        r.SpCourseX = r.SpCourseY = nullptr;
        freeRoadArrays(r);
        KVTDrv_SpDelete(oldX);
        KVTDrv_SpDelete(oldY);
        r = fresh;
        r.Saved = saved;
        r.SpCourseX = fresh.SpRoadX;
        r.SpCourseY = fresh.SpRoadY;
        r.SpRoadX = r.SpRoadY = nullptr;
        n = tKVTDrvRoad{};
        drv->LapDriving = w->LapDriving;
        drv->Jun = w->Jun;
        drv->Course.Length = r.roadlen;
    } else {
        takeOverCourse(drv); // nothing new: what the driver's own slots hold, if anything
    }
    deleteCourseWork(drv);
}

void runInline(tKVTDrv *drv, int job)
{
    if (job == DrvTh_GenSDC || job == DrvTh_GenSDV)
        setStatus(drv, job, DrvTh_Running); // the work reads a running job from its status
    kJobs[job].work(drv);
    setStatus(drv, job, DrvTh_Finished);
}

// A thread that cannot be made is reported once per job with its cause; the job then runs inline,
// so the driver goes on with a result instead of retrying every step.
void reportCreateFailure(tKVTDrv *drv, int job, int rc)
{
    if (drv->Th.CreateFailed[job])
        return;
    drv->Th.CreateFailed[job] = 1;
    const char *name = kJobs[job].createName;
    if (rc == EINVAL)
        KVTDrv_ThrowEx(200, "Can't create %s thread: The value of attr is invalid.\n", name);
    else if (rc == EAGAIN)
        KVTDrv_ThrowEx(200, "Can't create %s thread: System limitations have been reached.\n", name);
    else if (rc == -1)
        KVTDrv_ThrowEx(200, "Can't create %s thread: No function for creating a thread.\n", name);
    else
        KVTDrv_ThrowEx(200, "Can't create %s thread: %s.\n", name, strerror(rc));
    KVTDrv_ThrowEx(10, "  The job runs inline.");
    KVTDrv_ThrowEx(10, "Function: KVTDrv_Th_Create_%s", kJobs[job].name);
    KVTDrv_ErrIndSet(drv, 200);
}

bool busy(const tKVTDrv *drv, int job)
{
    return DrvTh_GetStatus(drv, job) != DrvTh_None;
}
bool running(const tKVTDrv *drv, int job)
{
    return DrvTh_GetStatus(drv, job) == DrvTh_Running;
}

// Jobs that write into the driver's record wait for each other where they share data: the two
// speed-profile jobs the profile's table (also a result not yet taken over), the new-lap and the
// aero job the knowledge. The course job starts from a copy of the whole record, which must not be
// taken while one of them writes into it.
bool mustWait(const tKVTDrv *drv, int job)
{
    switch (job) {
    case DrvTh_GenSDV: return busy(drv, DrvTh_SDVDriveNewLap);
    case DrvTh_SDVDriveNewLap: return busy(drv, DrvTh_GenSDV) || running(drv, DrvTh_LearnAero);
    case DrvTh_LearnAero: return running(drv, DrvTh_SDVDriveNewLap);
    case DrvTh_GenSDC:
        return running(drv, DrvTh_GenSDV) || running(drv, DrvTh_SDVDriveNewLap) || running(drv, DrvTh_LearnAero);
    default: return false;
    }
}

void startJob(tKVTDrv *drv, int job)
{
    if (DrvTh_GetStatus(drv, job) != DrvTh_None)
        return;
    if (mustWait(drv, job)) {
        drv->Th.Deferred[job] = 1; // started when the other one has been taken over
        return;
    }
    drv->Th.Deferred[job] = 0;
    const Job &j = kJobs[job];
    drv->Th.tStart[job] = drv->tDrv;
    recordStartValues(drv, job);
    if (job == DrvTh_GenSDC) {
        deleteCourseWork(drv);
        drv->Th.CourseWork = newCourseWork(drv);
        if (drv->Th.CourseWork == nullptr) {
            KVTDrv_ThrowEx(401, "Not enough memory for a new course.");
            KVTDrv_ReportEnd(drv, 401, "KVTDrv_Th_Create_GenSDC");
            return;
        }
    }
    traceOperation(drv, job, "Create", __LINE__);
    if (!KVTDrv_Thread_Multi) {
        runInline(drv, job);
        return;
    }
    // Running before the thread exists, so a job that ends at once cannot have its 2 overwritten.
    setStatus(drv, job, DrvTh_Running);
    int rc = -1;
    if (KVTDrv_thread.Create != nullptr)
        rc = KVTDrv_thread.Create(&drv->Th.Tid[job], stackKiB(), j.fcn, drv);
    if (rc == 0) {
        drv->Th.OnThread[job] = 1;
        return;
    }
    setStatus(drv, job, DrvTh_None);
    reportCreateFailure(drv, job, rc);
    runInline(drv, job);
}

void *jobThread(void *arg, int job)
{
    auto *drv = static_cast<tKVTDrv *>(arg);
    DrvTh_ThreadJob = job == DrvTh_GenSDC ? -1 : job; // the course job reports into its own copy
    if (!DrvTh_CancelRequested(drv))
        kJobs[job].work(drv);
    DrvTh_ThreadJob = -1;
    if (tracing(drv)) {
        if (kJobs[job].traceWithMulti)
            KVTDrv_ThrowEx(10, "%s,%d: KVTDrv_Th_Fcn_%s (t=%.3f, Tid=%ld)\n", kModule, __LINE__, kJobs[job].name,
                           drv->Th.tStart[job], (long)pthread_self());
        else
            KVTDrv_ThrowEx(10, "%s,%d: KVTDrv_Th_Fcn_%s (t=%f, Tid=%ld)\n", kModule, __LINE__, kJobs[job].name,
                           drv->Th.tStart[job], (long)pthread_self());
    }
    setStatus(drv, job, DrvTh_Finished); // the job's very last access to the driver
    return nullptr;
}

// Replaces *current by *fresh when the job left one.
void takeOver(tDrvSpline *&current, tDrvSpline *&fresh)
{
    if (fresh == nullptr)
        return;
    KVTDrv_SpDelete(current);
    current = fresh;
    fresh = nullptr;
}

void takeOverCourse(tKVTDrv *drv)
{
    takeOver(drv->Road.SpCourseX, drv->Road.SpRoadX);
    takeOver(drv->Road.SpCourseY, drv->Road.SpRoadY);
}

void takeOverResults(tKVTDrv *drv, int job)
{
    tDrvLatDyn &lat = drv->LatDyn;
    switch (job) {
    case DrvTh_AnaFGenSpSDV: takeOver(drv->SDV.SpTest, drv->SDV.SpTestNew); break;
    case DrvTh_LearnAero:
        for (int k = 0; k < DrvLim_N; k++)
            takeOver(drv->Lim[k], drv->LimNew[k]);
        drv->Long.axMax = drv->Opt.axMaxJob;
        drv->Long.axMin = drv->Opt.axMinJob;
        break;
    case DrvTh_GenSDC: {
        swapCourseIn(drv);
        const int i = drv->Road.IStartNew;
        lat.Veh.i = lat.Pre.i = drv->Course.iLat = drv->Course.iLatP = drv->SDV.iCursor = i;
        if (i >= 0 && i < drv->Road.nCourse) {
            const double s = drv->Road.s[i];
            drv->Course.s = drv->SDV.sPos = lat.Veh.s = s;
            lat.Pre.s = s + lat.sPOffset;
        }
        break;
    }
    case DrvTh_GenSDV:
    case DrvTh_SDVDriveNewLap: takeOver(drv->SDV.Sp, drv->SDV.SpNew); break;
    case DrvTh_GENSDC_Curve:
    case DrvTh_GENSDC_Straight:
        takeOverCourse(drv);
        lat.Veh = {0, drv->Course.s, drv->Sit.x, drv->Sit.y, lat.Veh.cosRel, lat.Veh.sinRel};
        lat.Pre = {0, drv->Course.s + lat.sPOffset, drv->Sit.x, drv->Sit.y, lat.Pre.cosRel, lat.Pre.sinRel};
        drv->Course.iLat = drv->Course.iLatP = 0;
        if (drv->Road.nCourse > 0)
            drv->Road.roadlen = drv->Course.Length = drv->Road.s[drv->Road.nCourse - 1];
        // Learning courses are driven off the course on purpose: no off-course reaction.
        lat.OffCourseBase = 1000.0;
        drv->LapDriving = 0;
        drv->CornerCutCoef = 0.0;
        break;
    default: break;
    }
}

void detachJob(tKVTDrv *drv, int job)
{
    if (DrvTh_GetStatus(drv, job) != DrvTh_Finished)
        return; // never touch a running job's results
    // New limit curves and a new course replace what a speed-profile job is reading: they wait
    // for its end.
    const bool readByProfile =
        job == DrvTh_LearnAero || job == DrvTh_GenSDC || job == DrvTh_GENSDC_Curve || job == DrvTh_GENSDC_Straight;
    if (readByProfile && (running(drv, DrvTh_GenSDV) || running(drv, DrvTh_SDVDriveNewLap)))
        return;
    traceOperation(drv, job, "Detach", __LINE__);
    if (drv->Th.JobErrInd[job] != 0) {
        KVTDrv_ErrIndSet(drv, drv->Th.JobErrInd[job]);
        drv->Th.JobErrInd[job] = 0;
    }
    takeOverResults(drv, job);
    if (drv->Th.OnThread[job]) {
        if (KVTDrv_thread.Detach != nullptr)
            KVTDrv_thread.Detach(&drv->Th.Tid[job]);
        drv->Th.OnThread[job] = 0;
    }
    setStatus(drv, job, DrvTh_None);
    for (int other = 0; other < DrvTh_N; other++)
        if (drv->Th.Deferred[other] && !busy(drv, other) && !mustWait(drv, other))
            startJob(drv, other);
}

} // namespace

extern "C" {

int DrvTh_GetStatus(const tKVTDrv *drv, int job)
{
    return std::atomic_ref<int>(const_cast<int &>(drv->Th.Status[job])).load(std::memory_order_acquire);
}

int DrvTh_CancelRequested(const tKVTDrv *drv)
{
    return std::atomic_ref<int>(const_cast<int &>(drv->Th.Cancel)).load(std::memory_order_acquire);
}

void DrvTh_Init(tKVTDrv *drv)
{
    for (int job = 0; job < DrvTh_N; job++) {
        setStatus(drv, job, DrvTh_None);
        drv->Th.OnThread[job] = 0;
        drv->Th.CreateFailed[job] = 0;
        drv->Th.Deferred[job] = 0;
        drv->Th.JobErrInd[job] = 0;
    }
    std::atomic_ref<int>(drv->Th.Cancel).store(0, std::memory_order_release);
    drv->Th.Policy = KVTDrv_Thread_Policy;
    drv->Th.Prio = KVTDrv_Thread_Prio;
    if (tracing(drv))
        KVTDrv_ThrowEx(10, "%s,%d: DrvTh_Init (t=%f, Tid=%ld) Policy = %d  Prio = %d\n", kModule, __LINE__, drv->tDrv,
                       (long)pthread_self(), drv->Th.Policy, drv->Th.Prio);
}

// Every job that was started on a thread is asked to stop and waited for, finished or not, so no
// job can write into the driver once it is released.
void KVTDrv_Th_Delete(tKVTDrv *drv)
{
    if (tracing(drv))
        KVTDrv_ThrowEx(10, "%s,%d: KVTDrv_Th_Delete (t=%f)\n", kModule, __LINE__, drv->tDrv);
    std::atomic_ref<int>(drv->Th.Cancel).store(1, std::memory_order_release);
    for (int job = 0; job < DrvTh_N; job++) {
        if (!drv->Th.OnThread[job])
            continue;
        if (tracing(drv))
            KVTDrv_ThrowEx(10, "%s,%d: KVTDrv_Th_Delete, %s (t=%f)\n", kModule, __LINE__, kJobs[job].tidName,
                           drv->tDrv);
        if (KVTDrv_thread.Delete != nullptr)
            KVTDrv_thread.Delete(&drv->Th.Tid[job]);
        drv->Th.OnThread[job] = 0;
        setStatus(drv, job, DrvTh_None);
    }
    deleteCourseWork(drv);
}

#define DRVTH_JOB(Name)                        \
    void KVTDrv_Th_Create_##Name(tKVTDrv *drv) \
    {                                          \
        startJob(drv, DrvTh_##Name);           \
    }                                          \
    void KVTDrv_Th_Detach_##Name(tKVTDrv *drv) \
    {                                          \
        detachJob(drv, DrvTh_##Name);          \
    }                                          \
    void *KVTDrv_Th_Fcn_##Name(void *drv)      \
    {                                          \
        return jobThread(drv, DrvTh_##Name);   \
    }

DRVTH_JOB(AnaFGenSpSDV)
DRVTH_JOB(LearnPowerMap)
DRVTH_JOB(LearnAero)
DRVTH_JOB(GenSDC)
DRVTH_JOB(GenSDV)
DRVTH_JOB(GENSDC_Curve)
DRVTH_JOB(GENSDC_Straight)
DRVTH_JOB(SDVDriveNewLap)

#undef DRVTH_JOB

} // extern "C"
