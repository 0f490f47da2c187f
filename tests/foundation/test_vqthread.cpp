// Tests of the thread-kind table: threads start or run inline by kind, end and cancel cleanly,
// priorities fall back where they cannot be set, mutexes and semaphores work.
#include "Log.h"
#include "VQThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Filled by the hook below and emptied before each test, so the counts checked there cover that
// test alone.
std::vector<std::string> logged;
int collect(int, const char *text, int)
{
    logged.emplace_back(text ? text : "");
    return 1; // keep the test output clean
}

class VQThreadTest : public testing::Test {
protected:
    // Each test starts with a new table. One test uses up the definable kinds, and a later one can
    // define its own only because of this. The hook goes in after the log is set up.
    void SetUp() override
    {
        VQTh_Init();
        LogInitSingleThread("@LogBuffer@");
        logged.clear();
        LogOutputHook = collect;
    }
    // Undone in reverse order, the log before the thread table.
    void TearDown() override
    {
        LogCleanup();
        VQTh_Cleanup();
    }
};

// Polls for up to 500 times 10 ms, about five seconds. The thread functions signal before they
// end, so a kind can still be active for a moment after the semaphore was received.
bool waitInactive(int kind)
{
    for (int i = 0; i < 500 && VQTh_isActive(kind); i++)
        usleep(10000);
    return VQTh_isActive(kind) == 0;
}

// Atomic, because threads raise it while the test thread reads it.
std::atomic<int> ran{0};
tVQThSem doneSem;

void *countAndSignal(void *)
{
    ran++;
    VQTh_SemSignal(&doneSem);
    return nullptr;
}

// The kind passed to VQTh_Exit is fixed, so start this function only as VQThKind_SimStart.
void *countSignalAndExit(void *)
{
    ran++;
    VQTh_SemSignal(&doneSem);
    VQTh_Exit(VQThKind_SimStart);
    return nullptr;
}

TEST_F(VQThreadTest, FixedKindsAndAttributes)
{
    // Kind 0 stands for the thread that runs the test: its id is that of the caller, and it counts
    // as active without having been created.
    EXPECT_EQ(VQTh_AttribGet(0, VQThAttr_ThreadId), (long)pthread_self());
    EXPECT_EQ(VQTh_AttribGet(VQThKind_SimStart, VQThAttr_StackSize), 972800);
    EXPECT_EQ(VQTh_AttribGet(VQThKind_SimStart, VQThAttr_MultiThread), 1);
    EXPECT_EQ(VQTh_AttribGet(VQThKind_Logging, VQThAttr_MultiThread), 0);
    EXPECT_EQ(VQTh_AttribGet(VQThKind_Driver, VQThAttr_Priority), VQPrio_Normal);
    EXPECT_LE(VQPrio_Low, VQPrio_Normal);
    EXPECT_EQ(VQTh_isActive(0), 1);

    EXPECT_EQ(VQTh_AttribSet(VQThKind_DStore, VQThAttr_MultiThread, 1), 0);
    EXPECT_EQ(VQTh_AttribGet(VQThKind_DStore, VQThAttr_MultiThread), 1);
    // This attribute cannot be set, and 9 does not exist. Each attempt logs one line, which makes
    // the two expected below; the valid calls log nothing.
    EXPECT_EQ(VQTh_AttribSet(VQThKind_DStore, VQThAttr_LowPriority, 3), -1);
    EXPECT_EQ(VQTh_AttribGet(VQThKind_DStore, 9), 0);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], "dstore thread: 'Set' of illegal attribute 3");
    EXPECT_EQ(logged[1], "dstore thread: 'Get' of illegal attribute 9");

    // Free and out-of-range kinds answer quietly.
    EXPECT_EQ(VQTh_AttribSet(10, VQThAttr_Priority, 1), -1);
    EXPECT_EQ(VQTh_AttribGet(64, VQThAttr_Priority), 0);
    // The function must not run here: it would signal a semaphore that this test has not created.
    EXPECT_EQ(VQTh_Create(12, countAndSignal), -1);
    EXPECT_EQ(VQTh_Create(64, countAndSignal), -1);
    EXPECT_EQ(VQTh_isActive(-1), 0);
    EXPECT_EQ(logged.size(), 2u);
}

TEST_F(VQThreadTest, DefineReusesNamesAndRunsOutAt32)
{
    int k = VQTh_Define("plugin");
    EXPECT_EQ(k, 32);
    EXPECT_EQ(VQTh_Define("plugin"), k);
    EXPECT_EQ(VQTh_AttribGet(k, VQThAttr_StackSize), 102400);
    EXPECT_EQ(VQTh_AttribGet(k, VQThAttr_MultiThread), 1);
    // "plugin" took 32 and these 31 names take 33 to 63, so the next definition finds no slot.
    for (int i = 1; i < 32; i++)
        EXPECT_EQ(VQTh_Define(("k" + std::to_string(i)).c_str()), 32 + i);
    EXPECT_EQ(VQTh_Define("one too many"), -1);
}

TEST_F(VQThreadTest, KindsStartThreadsOrLeaveTheWorkInline)
{
    // Starts at 0, so each wait below lasts until a thread has signalled.
    ASSERT_EQ(VQTh_SemCreate(&doneSem, 0), 0);
    ran = 0;
    // "logging" is inline by default: nothing starts.
    EXPECT_EQ(VQTh_Create(VQThKind_Logging, countAndSignal), 0);
    EXPECT_EQ(VQTh_isActive(VQThKind_Logging), 0);

    // A thread that simply returns is forgotten when it ends.
    EXPECT_EQ(VQTh_Create(VQThKind_SimStop, countAndSignal), 0);
    EXPECT_EQ(VQTh_SemWait(&doneSem), 0);
    EXPECT_TRUE(waitInactive(VQThKind_SimStop));

    // A thread that ends through VQTh_Exit as well.
    EXPECT_EQ(VQTh_Create(VQThKind_SimStart, countSignalAndExit), 0);
    EXPECT_EQ(VQTh_SemWait(&doneSem), 0);
    EXPECT_TRUE(waitInactive(VQThKind_SimStart));

    // A priority the scheduling policy refuses still lets the thread start.
    int k = VQTh_Define("eager");
    VQTh_AttribSet(k, VQThAttr_Priority, 50);
    EXPECT_EQ(VQTh_Create(k, countAndSignal), 0);
    EXPECT_EQ(VQTh_SemWait(&doneSem), 0);
    // One each from VQThKind_SimStop, VQThKind_SimStart and "eager"; the logging kind added
    // nothing.
    EXPECT_EQ(ran.load(), 3);
    EXPECT_TRUE(logged.empty());
    VQTh_SemDestroy(&doneSem);
}

std::mutex sharedLock;
tVQThSem neverSignalled, startedSem;

void *hangHoldingLock(void *)
{
    // Taken before the signal, so the test knows the lock is held once its wait returns. It is
    // released on cancellation only because that unwinds the stack and runs the destructor.
    std::lock_guard<std::mutex> lk(sharedLock);
    Log("start work hangs\n");
    VQTh_SemSignal(&startedSem);
    VQTh_SemWait(&neverSignalled); // a cancellation point
    return nullptr;
}

TEST_F(VQThreadTest, CancelledThreadLeavesNoLockBehind)
{
    ASSERT_EQ(VQTh_SemCreate(&neverSignalled, 0), 0);
    ASSERT_EQ(VQTh_SemCreate(&startedSem, 0), 0);
    ASSERT_EQ(VQTh_Create(VQThKind_SimStart, hangHoldingLock), 0);
    // Without this wait the cancellation could hit the thread before it has the lock, and the test
    // would prove nothing.
    VQTh_SemWait(&startedSem);
    EXPECT_EQ(VQTh_isActive(VQThKind_SimStart), 1);
    VQTh_Cancel(VQThKind_SimStart);
    EXPECT_EQ(VQTh_isActive(VQThKind_SimStart), 0);
    // The cancelled thread unwound: its lock is free again and the log still works.
    bool locked = false;
    // The kind is inactive as soon as VQTh_Cancel returns, but the thread may still be unwinding,
    // so the lock is tried for up to about five seconds.
    for (int i = 0; i < 500 && !locked; i++) {
        locked = sharedLock.try_lock();
        if (!locked)
            usleep(10000);
    }
    EXPECT_TRUE(locked);
    // Unlocking a mutex this thread does not own would be undefined.
    if (locked)
        sharedLock.unlock();
    LogErrF(EC_General, "after cancel");
    EXPECT_EQ(logged.back(), "after cancel");
    VQTh_Cancel(VQThKind_SimStart); // nothing left to cancel: quiet
    // The two lines are the one from the thread and "after cancel".
    EXPECT_EQ(logged.size(), 2u);
}

TEST_F(VQThreadTest, PrioritiesApplyOrFallBackQuietly)
{
    EXPECT_EQ(VQTh_ReconfigurePriority(0), 0);
    VQTh_AlternatePriorities(0);
    EXPECT_EQ(VQTh_ReconfigurePriority(VQThKind_SimStart), -1); // no thread runs
    EXPECT_EQ(VQTh_ReconfigurePriority(70), -1);
    EXPECT_TRUE(logged.empty());
}

TEST_F(VQThreadTest, MutexAndSemaphore)
{
    tVQThMutex m;
    ASSERT_EQ(VQTh_MutexInit(&m), 0);
    EXPECT_EQ(VQTh_MutexLock(&m), 0);
    EXPECT_EQ(VQTh_MutexUnlock(&m), 0);
    EXPECT_EQ(VQTh_MutexDestroy(&m), 0);

    tVQThSem s;
    // The count 2 lets two waits pass at once; the third passes only because of the signal before
    // it. A wrong count would hang the test, not fail a check.
    ASSERT_EQ(VQTh_SemCreate(&s, 2), 0);
    EXPECT_EQ(VQTh_SemWait(&s), 0);
    EXPECT_EQ(VQTh_SemWait(&s), 0);
    EXPECT_EQ(VQTh_SemSignal(&s), 0);
    EXPECT_EQ(VQTh_SemWait(&s), 0);
    EXPECT_EQ(VQTh_SemDestroy(&s), 0);
}

} // namespace
