// The driver library's time histories: look-up at a past time, local minima, moving average.
#include "MsgCapture.h"

#include "DrvRBuf.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Hands back a ring that is cleared but holds no start history, so a test picks between
// KVTDrv_RBufInit, KVTDrv_RBufInitAve and appending straight away.
std::unique_ptr<tDrvRBuf> newBuf()
{
    auto b = std::make_unique<tDrvRBuf>();
    b->id = 0;
    KVTDrv_RBufClear(b.get());
    return b;
}

int entries(const tDrvRBuf &b)
{
    // head is the slot written next and tail the oldest entry. Adding the size keeps the
    // difference from going negative once head has wrapped below tail; equal indices count as
    // empty.
    return (b.head - b.tail + DRV_RBUF_SIZE) % DRV_RBUF_SIZE;
}

TEST(DrvRBuf, InitialHistoryAndLinearLookUpWithOffset)
{
    drvtest::MsgCapture msgs;
    auto b = newBuf();
    EXPECT_EQ(KVTDrv_RBufGetLastArg(b.get()), 0.0);
    EXPECT_EQ(KVTDrv_RBufInit(b.get(), 102, 10.0, 0.01, 2), 0);
    EXPECT_EQ(b->id, 102);
    ASSERT_EQ(entries(*b), 5);
    // The five start entries lie 0.01 apart and end at the start time, so the oldest is at 10.0 -
    // 4 * 0.01 = 9.96.
    EXPECT_NEAR(b->t[b->tail], 9.96, 1e-12);
    EXPECT_EQ(KVTDrv_RBufGetLastArg(b.get()), 10.0);
    EXPECT_EQ(KVTDrv_RBufGet(b.get(), DrvRBuf_Linear, 9.985), 2.0);

    KVTDrv_RBufInit(b.get(), 1, 0.0, 1.0, 0);
    KVTDrv_RBufAppend(b.get(), 1, 10);
    KVTDrv_RBufAppend(b.get(), 2, 20);
    KVTDrv_RBufAppend(b.get(), 2, 99); // same time again: the first value stays
    EXPECT_EQ(entries(*b), 7);
    EXPECT_DOUBLE_EQ(KVTDrv_RBufGet(b.get(), DrvRBuf_Linear, 1.5), 15.0);
    // Hold answers with the later neighbour, the entry at time 2, not the one at time 1.
    EXPECT_DOUBLE_EQ(KVTDrv_RBufGet(b.get(), DrvRBuf_Hold, 1.5), 20.0);
    // The offset lifts what is already stored: 15 at time 1.5 now reads 18, and the entry of 20 at
    // time 2 reads 23.
    KVTDrv_RBufOffset(b.get(), 3);
    EXPECT_DOUBLE_EQ(KVTDrv_RBufGet(b.get(), DrvRBuf_Linear, 1.5), 18.0);
    KVTDrv_RBufAppend(b.get(), 3, 33); // appended relative to the present base
    EXPECT_DOUBLE_EQ(KVTDrv_RBufGet(b.get(), DrvRBuf_Linear, 3.0), 33.0);
    // After the newest entry: extrapolated from the last two.
    EXPECT_DOUBLE_EQ(KVTDrv_RBufGet(b.get(), DrvRBuf_Linear, 3.5), 33.0 + 0.5 * (33.0 - 23.0));
    EXPECT_TRUE(msgs.messages().empty());

    tDrvRBuf copy;
    KVTDrv_RBufCopy(&copy, b.get());
    EXPECT_DOUBLE_EQ(KVTDrv_RBufGet(&copy, DrvRBuf_Linear, 1.5), 18.0);
}

TEST(DrvRBuf, RingKeeps1023NewestEntries)
{
    auto b = newBuf();
    for (int i = 0; i < 1100; i++)
        KVTDrv_RBufAppend(b.get(), i, i * 2.0);
    EXPECT_EQ(entries(*b), 1023);
    // Times 0 to 1099 went in and 1023 stay, so the oldest is 1100 - 1023 = 77.
    EXPECT_EQ(b->t[b->tail], 77.0);
    EXPECT_DOUBLE_EQ(KVTDrv_RBufGet(b.get(), DrvRBuf_Linear, 500.25), 1000.5);
    EXPECT_DOUBLE_EQ(KVTDrv_RBufGet(b.get(), DrvRBuf_Cubic, 1098.5), 2197.0);
}

TEST(DrvRBuf, CubicLookUpReproducesACubicWhileTimeAdvances)
{
    drvtest::MsgCapture msgs;
    auto b = newBuf();
    auto f = [](double t) { return 1.0 - 2.0 * t + 0.3 * t * t + 0.05 * t * t * t; };
    KVTDrv_RBufInit(b.get(), 104, 0.0, 0.01, f(0.0));
    // Entry k lies at -0.01 * (5 - k), from -0.04 to 0. The first look-up, at 0.004 - 0.01 =
    // -0.006, falls among these entries, and a flat start would not be the cubic f.
    for (int k = 1; k <= 5; k++) // the start entries hold f(0); overwrite the picture with f
        b->v[(b->tail + k - 1) % DRV_RBUF_SIZE] = f(-0.01 * (5 - k));
    const double P = 0.01;
    for (int step = 1; step <= 300; step++) {
        const double t = 0.004 * step;
        KVTDrv_RBufAppend(b.get(), t, f(t));
        // Four points fix a cubic whatever their spacing, so the change from 0.01 to 0.004 between
        // entries leaves only rounding error.
        EXPECT_NEAR(KVTDrv_RBufGet(b.get(), DrvRBuf_Cubic, t - P), f(t - P), 1e-9) << t;
    }
    EXPECT_TRUE(msgs.messages().empty());
}

TEST(DrvRBuf, TooShortHistoryAndWrongFlagAreReported)
{
    drvtest::MsgCapture msgs;
    auto b = newBuf();
    // The start entries run from 0.6 to 1.0, so the look-up at 0.5 lies before the whole history
    // and yields the start value.
    KVTDrv_RBufInit(b.get(), 105, 1.0, 0.1, 4);
    KVTDrv_RBufAppend(b.get(), 1.1, 5);
    EXPECT_DOUBLE_EQ(KVTDrv_RBufGet(b.get(), DrvRBuf_Linear, 0.5), 4.0); // before the third-oldest
    EXPECT_EQ(msgs.count("RBUF, Buffer too small (tget=0.5)!", 327), 1);
    EXPECT_EQ(msgs.count("Function: KVTDrv_RBufGet", 10), 1);

    msgs.clear();
    // A base other than zero tells the base-only answer apart from a plain 0.
    KVTDrv_RBufOffset(b.get(), 7);
    EXPECT_EQ(KVTDrv_RBufGet(b.get(), 4, 1.05), 7.0); // the base only
    EXPECT_EQ(msgs.count("Wrong IntPolFlag 4 (tget=1.05)!", 400), 1);

    auto empty = newBuf(); // never initialised: a value, no crash
    EXPECT_EQ(KVTDrv_RBufGet(empty.get(), DrvRBuf_Cubic, 3.0), 0.0);
}

TEST(DrvRBuf, LocalMinimaAndMinimumSince)
{
    auto m = newBuf(), s = newBuf();
    KVTDrv_RBufInit(m.get(), 103, 0.0, 0.01, 10);
    KVTDrv_RBufInit(s.get(), 102, 0.0, 0.01, 10);
    const double seq[] = {5, 3, 4, 2, 6};
    const int before = entries(*m);
    // A minimum is known only when the next sample rises: 3 is entered when 4 arrives, 2 when 6
    // arrives, each with its own time.
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(KVTDrv_RBufAppendMin(m.get(), s.get(), 0.01 * (k + 1), seq[k]), 0);
    ASSERT_EQ(entries(*m), before + 2);
    const int newest = (m->head - 1 + DRV_RBUF_SIZE) % DRV_RBUF_SIZE;
    const int previous = (m->head - 2 + DRV_RBUF_SIZE) % DRV_RBUF_SIZE;
    EXPECT_EQ(m->v[previous], 3.0);
    EXPECT_NEAR(m->t[previous], 0.02, 1e-12);
    EXPECT_EQ(m->v[newest], 2.0);
    EXPECT_NEAR(m->t[newest], 0.04, 1e-12);

    // The later query at 0.045 uses the cubic through 3, 4, 2, 6: 0.1875 - 1.25 + 1.875 + 1.875 =
    // 2.6875, below the newest sample 6.
    EXPECT_DOUBLE_EQ(KVTDrv_RBufGetMin(m.get(), s.get(), 0.005), 2.0);
    // No minimum since 0.045: the newest sample or the samples' cubic there, the smaller.
    EXPECT_NEAR(KVTDrv_RBufGetMin(m.get(), s.get(), 0.045), 2.6875, 1e-9);
}

TEST(DrvRBuf, MovingAverage)
{
    auto b = newBuf();
    KVTDrv_RBufInitAve(b.get(), 101, 0.0, 0.01, 0.5, 2);
    // The 0.5 window takes 51 entries at a spacing of 0.01; the history starts with ten more.
    EXPECT_EQ(entries(*b), 61);
    for (int k = 1; k <= 100; k++)
        EXPECT_NEAR(KVTDrv_RBufGetAve(b.get(), 0.01 * k, 2.0, 0.5), 2.0, 1e-9);
    EXPECT_EQ(KVTDrv_RBufGetAve(b.get(), 1.0, 5.0, 0.5), 5.0); // same time again: its own v

    // A step to 3: after the window the mean has moved there.
    double mean = 0;
    // These 70 steps last 0.7, longer than the window of 0.5, so at time 1.7 no sample from before
    // the step counts any more.
    for (int k = 101; k <= 170; k++)
        mean = KVTDrv_RBufGetAve(b.get(), 0.01 * k, 3.0, 0.5);
    EXPECT_NEAR(mean, 3.0, 1e-6);
}

} // namespace
