// The library frame: creation, host configuration with its refusals, the parameter reading, the end
// of a run (memory, log, knowledge), the thread settings, and calls without a driver.
#include "DrvHost.h"
#include "VqTestScratch.h"

#include "DrvThread.h"
#include "KVTDriver.h"
#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using drvtest::Host;

// Loads the library's global byte counter atomically. The counter is a plain int64_t, so
// std::atomic_ref supplies the atomicity here, and it protects only against other accesses that
// are atomic as well.
int64_t inUse()
{
    return std::atomic_ref<int64_t>(DriverMemoryInUse).load();
}

// Library-wide settings as the program starts, and back afterwards.
class DrvFrame : public ::testing::Test {
protected:
    // The brace list fills the struct by position: mode, policy, priority, thread functions. A new
    // setting needs its place here, in the struct and in TearDown, otherwise a test's change to it
    // reaches the tests that follow in the same process.
    void SetUp() override { saved = {KVTDrv_Thread_Multi, KVTDrv_Thread_Policy, KVTDrv_Thread_Prio, KVTDrv_thread}; }
    void TearDown() override
    {
        KVTDrv_Thread_Multi = saved.multi;
        KVTDrv_Thread_Policy = saved.policy;
        KVTDrv_Thread_Prio = saved.prio;
        KVTDrv_thread = saved.fcts;
        // The log is process-wide like the thread settings, so it is dropped after each test too,
        // even when an assertion ended the test early.
        KVTDrv_LogDelete();
    }
    // Keep the member order in step with the list in SetUp: two swapped ints would still compile
    // and restore the wrong settings.
    struct {
        int multi, policy, prio;
        tKVTDrvThreadFcts fcts;
    } saved{};
};

TEST_F(DrvFrame, NewDriverStartsWithItsDefaultsAndDummies)
{
    Host host;
    host.drv = KVTDrv_New();
    ASSERT_NE(host.drv, nullptr);
    tKVTDrv *d = host.rec();
    EXPECT_EQ(d->Self, d);
    // The count covers the whole process, so 1 holds only if no earlier test left a driver alive.
    EXPECT_EQ(Drv_nlwd_active, 1);
    EXPECT_EQ(d->LatGainBase, 10.0);
    EXPECT_EQ(d->LatGainTime, 0.2);
    EXPECT_EQ(d->LatGainTimeSlow, 10.0);
    EXPECT_EQ(d->LongDyn.IntConst[3], 5.0);
    EXPECT_EQ(host.drv->ReCon.StopDist, -1.0);
    EXPECT_EQ(host.drv->ReCon.StopTime, -1.0);
    EXPECT_EQ(host.drv->ReCon.DriveMode, 0);
    EXPECT_EQ(d->ParamRead(nullptr), 1); // the dummy reader until a host installs its own
    EXPECT_EQ(d->KnowlWrite, KVTDrv_KnowlWriteDummy);
    EXPECT_EQ(d->SDCVWrite, KVTDrv_SDCVWriteDummy);
}

TEST_F(DrvFrame, ConfigurationRefusesMissingHostFunctions)
{
    Host host;
    host.start(); // a complete configuration passes
    ASSERT_NE(host.drv, nullptr);
    EXPECT_EQ(host.rec()->ErrInd, 0);

    const struct {
        const char *what;
        // Captureless lambdas convert to plain function pointers, so each table row carries its
        // own way of breaking the configuration.
        void (*spoil)(tKVTDrvConfig &);
        const char *text, *function;
    } cases[] = {
        {"reader", [](tKVTDrvConfig &c) { c.ParamRead = nullptr; }, "No function for reading driver input file (1).",
         "Function: KVTDrv_Config"},
        {"route evaluation", [](tKVTDrvConfig &c) { c.RoadRouteEvalST = nullptr; },
         "No function for reading driver road information.", "Function: KVTDrv_IOInit"},
        {"route width", [](tKVTDrvConfig &c) { c.RoadRouteGetWidth = nullptr; },
         "No function for reading driver road information.", "Function: KVTDrv_IOInit"},
    };
    // All cases reuse the one configured driver. Messages and error index are reset and a fresh
    // configuration is fetched each time, so a case has just its own function removed and counts
    // just its own messages.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        host.clearMessages();
        host.rec()->ErrInd = 0;
        tKVTDrvConfig cfg = host.config();
        c.spoil(cfg);
        EXPECT_EQ(KVTDrv_Config(host.drv, &cfg), 300);
        EXPECT_EQ(host.count(c.text, 300), 1);
        // Each refusal is two messages: the reason under code 300 and the refusing function under
        // code 10. The reader is checked in KVTDrv_Config itself, the road functions further down
        // in KVTDrv_IOInit.
        EXPECT_EQ(host.count(c.function, 10), 1);
    }
}

TEST_F(DrvFrame, MissingWritersAreReplacedByDummiesInTheHostsRecordToo)
{
    Host host;
    host.drv = KVTDrv_New();
    host.listen();
    KVTDrv_LogNothing();
    tKVTDrvConfig cfg = host.config();
    cfg.KnowlWrite = nullptr;
    ASSERT_EQ(KVTDrv_Config(host.drv, &cfg), 0);
    // KVTDrv_Config writes its replacements back through the pointer, so the caller's cfg changes
    // as well and can be used again without null writers.
    EXPECT_EQ(cfg.KnowlWrite, KVTDrv_KnowlWriteDummy);
    EXPECT_EQ(cfg.SDCVWrite, KVTDrv_SDCVWriteDummy);
    EXPECT_EQ(KVTDrv_KnowlWrite(host.drv), 1);
}

TEST_F(DrvFrame, ConfigurationWritesTheBannerTwiceWhenEverythingIsLogged)
{
    Host host;
    ASSERT_EQ(host.start(true), 0);
    // The same banner text arrives under two codes, so each count names its code; a count without
    // one would not show which of the two was lost.
    EXPECT_EQ(host.count(" KVTDriver  Version 6.7.0", 10), 1);
    EXPECT_EQ(host.count(" KVTDriver  Version 6.7.0", 0), 1);
    Host quiet; // the program's default: nothing
    EXPECT_EQ(quiet.start(false), 0);
    EXPECT_EQ(quiet.count("KVTDriver  Version"), 0);
}

// A failed thread configuration goes back to inline jobs, so no missing function is ever called
// (the process-wide setting would otherwise hold for every later driver).
TEST_F(DrvFrame, FailedThreadConfigurationRunsJobsInline)
{
    // Starts from an empty function table, so the library's Create function found there after the
    // failed configuration must have been put in by that configuration.
    KVTDrv_thread = {nullptr, nullptr, nullptr};
    Host host;
    host.drv = KVTDrv_New();
    host.listen();
    tKVTDrvConfig cfg = host.config();
    cfg.MultiThread = 1;
    cfg.ThreadPolicy = 0;
    cfg.ThreadPrio = 33;
    cfg.ThreadDetach = nullptr;
    EXPECT_EQ(KVTDrv_Config(host.drv, &cfg), 300);
    EXPECT_EQ(KVTDrv_Thread_Multi, 0);
    // Only the mode falls back: the priority from the refused configuration is kept.
    EXPECT_EQ(KVTDrv_Thread_Prio, 33);
    EXPECT_EQ(KVTDrv_thread.Create, KVTDrv_thread_Create);

    DrvTh_Init(host.rec());
    // With the mode back at 0 the job runs to its end inside this call, so the status can be
    // checked on the next line without waiting.
    KVTDrv_Th_Create_LearnAero(host.rec());
    EXPECT_EQ(DrvTh_GetStatus(host.rec(), DrvTh_LearnAero), DrvTh_Finished); // done at once, inline
    KVTDrv_Th_Detach_LearnAero(host.rec());

    // The other way of installing them is refused without multi-thread mode.
    host.rec()->ErrInd = 0;
    // Refused with 200 although all three functions are given, because the failed configuration
    // above left the mode at 0.
    EXPECT_EQ(KVTDrv_ThreadInit(host.drv, KVTDrv_thread_Create, KVTDrv_thread_Detach, KVTDrv_thread_Delete), 200);
    EXPECT_EQ(host.count("No multithread mode (KVTDrv_Thread_Multi) defined.", 200), 1);

    // Single-thread configuration leaves the thread functions as they are.
    cfg = host.config();
    // A deliberately mixed table: if the single-thread configuration filled in defaults, Create
    // would no longer be null afterwards.
    KVTDrv_thread = {nullptr, KVTDrv_thread_Detach, nullptr};
    EXPECT_EQ(KVTDrv_Config(host.drv, &cfg), 0);
    EXPECT_EQ(KVTDrv_thread.Detach, KVTDrv_thread_Detach);
    EXPECT_EQ(KVTDrv_thread.Create, nullptr);
}

// The library's job threads on an ordinary account: the normal policy takes no priority, so the
// threads inherit their scheduling; a real-time policy that is not allowed falls back to that with
// one warning. Run in a child process that gives up root first.
TEST_F(DrvFrame, JobThreadsStartOnAnUnprivilegedAccount)
{
    // Runs in the child process, where the exit code tells which step failed: 2 giving up root, 3
    // configuration, 4 job not on a thread, 5 thread creation, 6 number of warnings.
    auto scenario = [] {
        // The group has to go first: once the user ID is given up, the process may no longer
        // change its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        for (int policy : {SCHED_OTHER, SCHED_FIFO}) {
            Host host;
            host.multiThread = 1;
            host.drv = KVTDrv_New();
            host.listen();
            tKVTDrvConfig cfg = host.config();
            cfg.ThreadPolicy = policy;
            cfg.ThreadPrio = 17; // the library's own default, not valid for the normal policy
            if (KVTDrv_Config(host.drv, &cfg) != 0 || KVTDrv_Thread_Multi != 1)
                _exit(3);
            DrvTh_Init(host.rec());
            KVTDrv_Th_Create_LearnPowerMap(host.rec());
            // Shows that the job got a real thread; an inline job would also reach the finished
            // state and pass the wait below.
            if (host.rec()->Th.OnThread[DrvTh_LearnPowerMap] != 1)
                _exit(4);
            // Polls up to 5000 times with 1 ms between, so a job that hangs holds the test for
            // some seconds and not for ever.
            for (int i = 0; i < 5000 && DrvTh_GetStatus(host.rec(), DrvTh_LearnPowerMap) != DrvTh_Finished; i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            KVTDrv_Th_Detach_LearnPowerMap(host.rec());
            if (host.count("Can't create") != 0)
                _exit(5);
            // The single warning expected for SCHED_FIFO presumes an account without permission
            // for real-time scheduling.
            if (host.count("Job threads: scheduling policy") != (policy == SCHED_FIFO ? 1 : 0))
                _exit(6);
        }
        _exit(0);
    };
    // EXPECT_EXIT runs the scenario in a child, so the dropped user ID and the changed thread
    // settings never reach the other tests.
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DrvFrame, ParameterReadingCallsTheHostReaderAndRecordsItsResult)
{
    Host host;
    int calls = 0;
    host.reader = [&](tKVTDrvParam *p) {
        calls++;
        EXPECT_STREQ(p->FName, "TestRun");
        // This holds in the second reading too, although the first one set 3.0: every reading
        // starts from the defaults again.
        EXPECT_EQ(p->Long.axMax, 2.0); // the defaults are in
        EXPECT_NE(p->KnowlWriteFn, nullptr);
        p->Long.axMax = 3.0;
        return 250;
    };
    ASSERT_EQ(host.create(), 0);
    EXPECT_EQ(KVTDrv_ParamRead(host.drv, "TestRun"), 250);
    EXPECT_EQ(host.rec()->Long.axMax, 3.0); // taken over whatever the reader returned
    host.rec()->ErrInd = 300;
    // The 300 already in the error index prevails over the reader's 250, but the reader is still
    // called, hence two calls.
    EXPECT_EQ(KVTDrv_ParamRead(host.drv, "TestRun"), 300);
    EXPECT_EQ(calls, 2);

    // An empty or null name and a null driver are refused before the reader is reached, so the
    // call count stays at 2.
    EXPECT_EQ(KVTDrv_ParamRead(host.drv, ""), 400);
    EXPECT_EQ(KVTDrv_ParamRead(host.drv, nullptr), 400);
    EXPECT_EQ(KVTDrv_ParamRead(nullptr, "TestRun"), 400);
    EXPECT_EQ(calls, 2);
}

// Without a host handler the parameter set's name names the protocol file.
TEST_F(DrvFrame, ParameterReadingOpensTheProtocolFileWhenNoLogIsActive)
{
    const std::string name = (vqtest::ScratchDir() / "Handling").string();
    Host host;
    host.drv = KVTDrv_New();
    tKVTDrvConfig cfg = host.config();
    KVTDrv_LogNothing();
    ASSERT_EQ(KVTDrv_Config(host.drv, &cfg), 0);
    ASSERT_EQ(KVTDrv_ParamRead(host.drv, name.c_str()), 0);
    EXPECT_EQ(KVTDrvLog.Active, 1);
    EXPECT_EQ(std::string(KVTDrvLog.LogFName), name + ".driver.prot");
    EXPECT_TRUE(std::filesystem::exists(name + ".driver.prot"));
    EXPECT_STREQ(host.rec()->DrvFName, name.c_str());
}

TEST_F(DrvFrame, FinishingTheLastDriverFreesEverythingAndClosesTheLog)
{
    // Sets the counter to zero first, so the exact comparisons with 0 below do not depend on
    // earlier tests.
    KVTDrv_InitMemoryInUse();
    drvtest::TestRoad road("driverlib/CircuitPylons.rd6", "Circuit");
    {
        Host first(&road);
        ASSERT_EQ(first.start(), 0);
        // This driver belongs to no Host, so the test has to finish it itself.
        tKVTDrvDr *other = KVTDrv_New();
        tKVTDrvConfig cfg = first.config();
        ASSERT_EQ(KVTDrv_Config(other, &cfg), 0);
        ASSERT_EQ(KVTDrv_RoadGet(other, 0), 0);
        EXPECT_EQ(Drv_nlwd_active, 2);
        EXPECT_GT(inUse(), 0);
        EXPECT_EQ(KVTDrv_Finish(other), 0);
        EXPECT_EQ(KVTDrvLog.Active, 1); // another driver still lives
        EXPECT_EQ(first.finish(), 0);
        EXPECT_EQ(Drv_nlwd_active, 0);
        EXPECT_EQ(KVTDrvLog.Active, 0);
        EXPECT_EQ(first.count("DriverMemoryInUse"), 0);
    }
    // Checked after the block, so the destructor of the first Host has run as well.
    EXPECT_EQ(inUse(), 0);

    // The next driver of the process finds no active log: it opens or routes one again.
    Host host;
    host.drv = KVTDrv_New();
    // Creating a driver does not activate a log.
    EXPECT_EQ(KVTDrvLog.Active, 0);
    host.listen();
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(inUse(), 0);
}

TEST_F(DrvFrame, UnfinishedLearningIsReportedAndTheKnowledgeHandedBack)
{
    drvtest::TestRoad road("driverlib/Straights.rd6", "Straight");
    Host host(&road);
    host.reader = [](tKVTDrvParam *p) {
        p->Learn.ControllerDyn = 1;
        p->Knowl.Lat.tPreview = 1.1;
        return 0;
    };
    ASSERT_EQ(host.start(), 0);
    // No step is driven between start and finish, so the requested controller learning is still
    // open: 202, yet the knowledge is written once with the values the reader set.
    EXPECT_EQ(host.finish(), 202);
    EXPECT_EQ(host.count("Learn procedure not finished, knowledge not complete.", 202), 1);
    ASSERT_EQ(host.knowledge.size(), 1u);
    EXPECT_EQ(host.knowledge[0].Knowl.Lat.tPreview, 1.1);
    EXPECT_EQ(host.knowledge[0].Learn.ControllerDyn, 1);

    Host done(&road);
    done.reader = [](tKVTDrvParam *p) {
        p->Learn.MaxSpeed = 1;
        return 0;
    };
    ASSERT_EQ(done.start(), 0);
    // An open request for MaxSpeed does not count as unfinished: the result is 0, and the
    // knowledge is still written.
    EXPECT_EQ(done.finish(), 0);
    EXPECT_EQ(done.knowledge.size(), 1u);
}

TEST_F(DrvFrame, RuntimeStatisticsAreReportedAtTheEnd)
{
    Host host;
    host.reader = [](tKVTDrvParam *p) {
        p->OperatingMode = 6666;
        return 0;
    };
    ASSERT_EQ(host.create(), 0);
    ASSERT_EQ(KVTDrv_ParamRead(host.drv, "TestRun"), 0);
    tKVTDrv *d = host.rec();
    KVTDrv_SumCheckReset(d);
    d->tDrv = 0.5;
    d->dt = 0.001;
    d->Dr.Gas = 0.5;
    d->LatDyn.LatDev = 0.2;
    d->LongDyn.DevVel = -1.0;
    // Two steps, one across the wrap of the 32-bit microsecond clock.
    KVTDrv_SumCheckAdd(d, KVTDrv_UTimeDiff(0xFFFFFF00u, 0x00000100u));
    KVTDrv_SumCheckAdd(d, KVTDrv_UTimeDiff(1000u, 1100u));
    EXPECT_EQ(d->SumCheck.dtMax_Eval, 512u);
    EXPECT_EQ(d->SumCheck.dtMin_Eval, 100u);
    EXPECT_EQ(host.drv->SumCheckAll, d->SumCheck.all);
    host.finish();
    EXPECT_EQ(host.count("(SumCheck / Sim.Time t) result of the Simulation (t=0.500000):", 100), 1);
    // Two steps with Gas 0.5 add up to 1.0, and the 0.5 s of driving time counts as 1 s. LatDev
    // likewise gives 2 * 0.2 = 0.4.
    EXPECT_EQ(host.count("\t  SumCheck.gps            = 1.000"), 1); // below 1 s divided by 1
    EXPECT_EQ(host.count("\t  SumCheck.LatDev         = 0.400"), 1);
    // The report shows 3 calls after two additions, and the average follows that number: (512 +
    // 100) / 3 = 204. The micro sign is the single byte 0xB5, and the s after it is no hex digit,
    // so the escape ends there.
    EXPECT_EQ(host.count(" CPU time average over          3 calls =  204 \xb5s"), 1);
    EXPECT_EQ(host.count("\t  SumCheck.dtMax_Eval    =  512 \xb5s"), 1);
    EXPECT_EQ(host.count("\t  SumCheck.dtMax1_Eval   =  100 \xb5s"), 1);
    EXPECT_EQ(host.count("\t  MultiStep              =  1"), 1);
}

TEST_F(DrvFrame, MultiStepTakesOnlyTwo)
{
    Host host;
    host.drv = KVTDrv_New();
    host.listen();
    host.rec()->MultiStep = 1;
    // A refused value gives -1 with a message under code 400 and leaves the setting alone; only a
    // null driver returns 400 itself.
    EXPECT_EQ(KVTDrv_SetMultiStep(host.drv, 1), -1);
    EXPECT_EQ(host.rec()->MultiStep, 1);
    EXPECT_EQ(host.count("Actually second argument has to be 2.", 400), 1);
    EXPECT_EQ(KVTDrv_SetMultiStep(host.drv, 2), 0);
    EXPECT_EQ(host.rec()->MultiStep, 2);
}

TEST_F(DrvFrame, HostReadsValuesByTheirNumbers)
{
    Host host;
    host.drv = KVTDrv_New();
    host.listen();
    tKVTDrv *d = host.rec();
    d->LatDyn.LatDev = 0.25;
    d->LongDyn.DevVel = -1.5;
    d->LatDyn.sP = 42.0;
    d->LongStartState = 3;
    EXPECT_EQ(KVTDrv_GetValsAdr(host.drv, 1), &d->LatDyn.LatDev);
    // The exchange record's fields are reachable too and pass the range check below, since that
    // record lies inside the driver record.
    EXPECT_EQ(KVTDrv_GetValsAdr(host.drv, 16), &host.drv->StWhlTrqOut);
    for (int selector = 1; selector <= 24; selector++) {
        double *p = KVTDrv_GetValsAdr(host.drv, selector);
        ASSERT_NE(p, nullptr) << selector;
        EXPECT_GE((char *)p, (char *)d); // inside the driver record
        EXPECT_LT((char *)p, (char *)(d + 1));
    }
    EXPECT_EQ(KVTDrv_GetVals(host.drv, 11), 42.0);
    EXPECT_EQ(KVTDrv_GetVals(host.drv, 22), 3.0);
    EXPECT_EQ(KVTDrv_GetDevSDC(host.drv), 0.25);
    EXPECT_EQ(KVTDrv_GetDevSDV(host.drv), -1.5);
    d->ErrInd = 0;
    EXPECT_EQ(KVTDrv_GetValsAdr(host.drv, 0), nullptr);
    // Number 25 has a value but no address: KVTDrv_GetVals allows 1 to 25, KVTDrv_GetValsAdr only
    // 1 to 24, as the two messages show.
    EXPECT_EQ(KVTDrv_GetValsAdr(host.drv, 25), nullptr);
    EXPECT_EQ(host.count("Wrong second parameter (set 25, allowed 1 ... 24).", 400), 1);
    // A wrong number reads as 0.0, which a valid value can be as well, so only the message tells
    // them apart.
    EXPECT_EQ(KVTDrv_GetVals(host.drv, 26), 0.0);
    EXPECT_EQ(host.count("Wrong second parameter (set 26, allowed 1 ... 25).", 400), 1);
    EXPECT_EQ(d->ErrInd, 0); // the error index is left alone
    EXPECT_EQ(KVTDrv_GetDevSDC(nullptr), 0.0);
    EXPECT_EQ(KVTDrv_GetValsAdr(nullptr, 1), nullptr);
}

TEST_F(DrvFrame, CallsWithoutADriverReportAndChangeNothing)
{
    Host host; // only for its message handler
    host.listen();
    tKVTDrvConfig cfg = host.config();
    const int before = Drv_nlwd_active;
    EXPECT_EQ(KVTDrv_Config(nullptr, &cfg), 400);
    EXPECT_EQ(KVTDrv_RoadGet(nullptr, 0), 400);
    EXPECT_EQ(KVTDrv_Finish(nullptr), 400);
    EXPECT_EQ(KVTDrv_SetMultiStep(nullptr, 2), 400);
    // Returns nothing, so its message and the unchanged driver count are the only evidence.
    KVTDrv_Delete(nullptr);
    EXPECT_EQ(Drv_nlwd_active, before);
    for (const char *fn : {"KVTDrv_Config", "KVTDrv_RoadGet", "KVTDrv_Finish", "KVTDrv_Delete"})
        EXPECT_EQ(host.count(std::string("Function: ") + fn, 10), 1) << fn;
    // Five calls, five messages: the loop above names four functions, and KVTDrv_SetMultiStep is
    // the fifth.
    EXPECT_EQ(host.count("No drv struct available.", 400), 5);
}

} // namespace
