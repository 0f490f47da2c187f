// The main loop against a wall clock that is set while the program runs: pacing and the loop's wall
// time must not jump with it. This program shifts the wall clock of its own process (gettimeofday
// and the real-time clocks), so it runs apart from the other core tests.
#include "SimCorePriv.h"

#include "Log.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace {
std::atomic<long> wallOffset{0}; // seconds added to every wall-clock reading of this process

int realClock(clockid_t id, struct timespec *ts)
{
    int r = (int)syscall(SYS_clock_gettime, id, ts);
    if (r == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE))
        ts->tv_sec += wallOffset.load();
    return r;
}
} // namespace

extern "C" int clock_gettime(clockid_t id, struct timespec *ts) noexcept
{
    return realClock(id, ts);
}

extern "C" int gettimeofday(struct timeval *__restrict tv, void *__restrict) noexcept
{
    struct timespec ts;
    int r = realClock(CLOCK_REALTIME, &ts);
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
    return r;
}

namespace {

struct Jump {
    const char *name;
    long seconds;
};

class ClockJump : public testing::TestWithParam<Jump> {
protected:
    void SetUp() override
    {
        char prog[] = "velmotra-app";
        char *argv[] = {prog, nullptr};
        simCore_Records_Init(1, argv);
        SimCore.DeltaT = 0.001;
        SimCore_Take_LoopParams();
        SimCore.State = SCState_Simulate;
        SimCore.TAccel = 1.0;
        SimCore_Init_Loop();
    }
    void TearDown() override
    {
        wallOffset = 0;
        simCore_Records_Cleanup();
        LogCleanup();
    }
    unsigned loopNo = 0;
};

double monotonicNow()
{
    struct timespec ts;
    realClock(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Each cycle's wall time is read between two readings of the monotonic clock taken around the
// cycle's wait, so the check holds however long the machine keeps the test waiting; a loop timed
// by the wall clock would be off by the hour.
TEST_P(ClockJump, LoopKeepsItsPaceAndItsWallTime)
{
    for (int i = 0; i < 50; i++)
        SimCore_WaitForNextLoop(loopNo++);
    wallOffset = GetParam().seconds;
    const double t0 = monotonicNow();
    for (int i = 0; i < 100; i++) {
        const double before = monotonicNow();
        SimCore_WaitForNextLoop(loopNo++);
        const double after = monotonicNow();
        const double at = SimCore.TLoopStart + SimCore.TimeWC;
        ASSERT_GE(at, before - 1e-6) << "cycle " << i;
        ASSERT_LE(at, after + 1e-6) << "cycle " << i;
    }
    // 100 cycles of 1 ms: never rushed through (the loop may work off its debt, and leave a budget
    // below the sleep threshold unslept), nor stalled by the hour the wall clock moved; a busy
    // machine only makes them slower.
    const double elapsed = monotonicNow() - t0;
    EXPECT_GT(elapsed, 0.1 + CycleTimer.BudgetMin - CycleTimer.SleepThreshold);
    EXPECT_LT(elapsed, 600.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockJump, testing::Values(Jump{"BackOneHour", -3600}, Jump{"AheadOneHour", 3600}),
                         [](const testing::TestParamInfo<Jump> &i) { return std::string(i.param.name); });

} // namespace
