// The driver library's counted allocator and small helpers.
#include "MsgCapture.h"

#include "DrvUtils.h"
#include "DrvUtilsPriv.h"
#include "VQMem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Runs the driver library's allocator and small numeric and string helpers against hand-worked
// results. The memory tests read one process-wide byte counter, so they compare it with a value
// taken at their start instead of with zero. Where memory must run short they swap the probe's
// allocation hook or turn on the fault simulation, and undo either before going on. Messages
// raised by the library meanwhile land in a capture object and are checked by code and text. The
// remaining tests are pure calculations on local data.
int64_t inUse()
{
    return std::atomic_ref<int64_t>(DriverMemoryInUse).load();
}

// The free-memory probe sees at most `limit` bytes obtainable while it lives.
class ScarceMemory {
public:
    // The limit is static because the lambda captures nothing and so has no object to read it
    // from. Two instances alive together would share one limit, and the first to end would lift it
    // for both, since the destructor puts back std::malloc and not the previous hook.
    explicit ScarceMemory(size_t limit)
    {
        limitBytes() = limit;
        drvlib::probeAlloc = [](size_t n) { return n <= limitBytes() ? std::malloc(n) : nullptr; };
    }
    ~ScarceMemory() { drvlib::probeAlloc = std::malloc; }

private:
    static size_t &limitBytes()
    {
        static size_t v;
        return v;
    }
};

TEST(DrvMemory, BlocksGivenBackLeaveTheCountAtZeroAndTheCheckSilent)
{
    drvtest::MsgCapture msgs;
    const int64_t before = inUse();
    std::vector<std::pair<int, void *>> blocks;
    // Each size is kept with its pointer because KVTDrv_free takes the byte count from its caller.
    for (int size : {8, 80, 4000})
        blocks.push_back({size, KVTDrv_malloc(size)});
    blocks.push_back({12, KVTDrv_calloc(3, 4)});
    void *grown = KVTDrv_malloc(16);
    grown = KVTDrv_realloc(16, grown, 64);
    ASSERT_NE(grown, nullptr);
    // The resized block counts with its new size only: 16 went out and 64 came in, giving 4164
    // bytes in all.
    EXPECT_EQ(inUse() - before, 8 + 80 + 4000 + 12 + 64);
    for (auto &[size, p] : blocks) {
        ASSERT_NE(p, nullptr);
        KVTDrv_free(size, p);
    }
    KVTDrv_free(64, grown);
    EXPECT_EQ(inUse(), before);

    // The check reports the absolute count, so it is reset first; otherwise the 80 expected in the
    // text below could include bytes from elsewhere.
    KVTDrv_InitMemoryInUse();
    KVTDrv_CheckMemoryInUse(nullptr);
    EXPECT_TRUE(msgs.messages().empty());

    void *left = KVTDrv_malloc(80);
    KVTDrv_CheckMemoryInUse(nullptr);
    // One report makes two messages, the text and then the function that raised it.
    ASSERT_EQ(msgs.messages().size(), 2u);
    EXPECT_EQ(msgs.messages()[0].code, 200);
    EXPECT_EQ(msgs.messages()[0].text, "DriverMemoryInUse = 80, should be zero.\n");
    EXPECT_EQ(msgs.messages()[1].text, "Function: KVTDrv_CheckMemoryInUse");
    KVTDrv_free(80, left);
    KVTDrv_InitMemoryInUse();
}

TEST(DrvMemory, ProbeRefusesBelow200kBAndWarnsBelow1MB)
{
    drvtest::MsgCapture msgs;
    const int64_t before = inUse();
    {
        ScarceMemory scarce(250000); // 200,000 bytes obtainable: refused
        EXPECT_EQ(KVTDrv_malloc(100), nullptr);
        EXPECT_EQ(inUse(), before);
        ASSERT_EQ(msgs.messages().size(), 2u);
        EXPECT_EQ(msgs.messages()[0].code, 401);
        EXPECT_EQ(msgs.messages()[0].text, "Not enough memory (<200 kByte)");
        EXPECT_EQ(msgs.messages()[1].text, "Function: KVTDrv_malloc (1)");
    }
    // Allocated with the normal probe back in place, so that only the resize below meets the
    // shortage.
    void *block = KVTDrv_malloc(100);
    msgs.clear();
    {
        ScarceMemory scarce(150000); // a resize refused takes the whole new size out
        EXPECT_EQ(KVTDrv_realloc(100, block, 300), nullptr);
        // The count stood at before + 100 and ends at before: the old block's 100 bytes leave the
        // count too, unlike after a failed system allocation, where they stay.
        EXPECT_EQ(inUse(), before);
        EXPECT_EQ(msgs.count("Function: KVTDrv_malloc (2)", 10), 1);
    }
    msgs.clear();
    {
        ScarceMemory scarce(560000); // 500,000 bytes obtainable: a warning, the block stays
        block = KVTDrv_malloc(100);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(msgs.messages().size(), 2u);
        EXPECT_EQ(msgs.messages()[0].code, 200);
        EXPECT_EQ(msgs.messages()[0].text, "Free memory less than 500 kByte");
    }
    KVTDrv_free(100, block);
    EXPECT_EQ(inUse(), before);
}

TEST(DrvMemory, SystemAllocationFailureLeavesCountAndBlockAsTheyWere)
{
    drvtest::MsgCapture msgs;
    const int64_t before = inUse();
    VQ_FaultSimSet(1);
    EXPECT_EQ(KVTDrv_malloc(64), nullptr);
    VQ_FaultSimSet(0);
    EXPECT_EQ(inUse(), before);

    // A marker byte in a counted 4-byte block shows whether the failed resize touched the
    // contents.
    char *block = static_cast<char *>(KVTDrv_malloc(4));
    block[0] = 'k';
    VQ_FaultSimSet(1);
    EXPECT_EQ(KVTDrv_realloc(4, block, 4000), nullptr);
    VQ_FaultSimSet(0);
    EXPECT_EQ(inUse(), before + 4);
    EXPECT_EQ(block[0], 'k'); // still the caller's, with its old size
    KVTDrv_free(4, block);
    // A failed system allocation is signalled by the null result alone; only the probe's refusal
    // writes messages.
    EXPECT_TRUE(msgs.messages().empty());
}

// Jobs allocate on their own threads while the simulation thread does: the count must stay exact
// (and ThreadSanitizer quiet).
TEST(DrvMemory, CountStaysExactUnderConcurrentUse)
{
    const int64_t before = inUse();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([] {
            // Every pass adds and removes 24 bytes, 1200 pairs over the four threads. A lost
            // update would leave the count off by 24 or a multiple of it.
            for (int i = 0; i < 300; i++)
                KVTDrv_free(24, KVTDrv_malloc(24));
        });
    for (auto &t : threads)
        t.join();
    // Read after the joins, when no pair can be half done.
    EXPECT_EQ(inUse(), before);
}

// The result is the index of the last grid point not above x, held to 0 below the grid and to n-1
// above it: 2.5 gives 2, 7 gives 3.
TEST(DrvLocate, BracketSearchAndHintedSearch)
{
    const float four[] = {0, 1, 2, 3};
    const struct {
        double x;
        int i;
    } cases[] = {{-5, 0}, {0.0, 0}, {1.0, 1}, {2.5, 2}, {3.0, 3}, {7, 3}};
    for (const auto &c : cases) {
        EXPECT_EQ(KVTDrv_Locate(four, 4, c.x), c.i) << c.x;
        // The hint may only shorten the search, so each starting index must give the plain
        // search's result.
        for (int hint = 0; hint < 4; hint++)
            EXPECT_EQ(KVTDrv_Locate_Lin(four, 4, hint, c.x), c.i) << c.x << " hint " << hint;
    }
    const float six[] = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(KVTDrv_Locate_Lin(six, 6, 1, 2.5), 2);  // second quick test
    EXPECT_EQ(KVTDrv_Locate_Lin(six, 6, 2, 1.5), 1);  // third quick test
    EXPECT_EQ(KVTDrv_Locate_Lin(six, 6, 4, 0.5), 0);  // hint not below n-2: full search
    EXPECT_EQ(KVTDrv_Locate_Lin(six, 6, -3, 4.5), 4); // a hint below 0 is never used as an index
    // Single precision: a double just below 1 that rounds to 1.0f counts as 1.
    EXPECT_EQ(KVTDrv_Locate(four, 4, 0.99999999), 1);
}

TEST(DrvTP, StepRepeatAndConstantInput)
{
    tDrvTP tp;
    KVTDrv_TPInit(&tp, 4.0);
    // At rest both states equal the input, and 3 x 4 - 2 x 4 = 4 leaves it unchanged.
    EXPECT_DOUBLE_EQ(KVTDrv_TPOPVEval(&tp, 1, 4.0, 0.001, 0.5), 4.0);

    const double u = 2.0;
    KVTDrv_TPInit(&tp, 0.0);
    const double out = KVTDrv_TPOPVEval(&tp, 1, u, 0.01, 0.01);
    // From zero, with step and time constant both 0.01, the states reach 2 / 1.1 = 1.818 and 2 /
    // 1.15 = 1.739; the output is 5.455 - 3.478 = 1.976.
    EXPECT_DOUBLE_EQ(tp.s1, u / 1.1);
    EXPECT_DOUBLE_EQ(tp.s2, u / 1.15);
    EXPECT_DOUBLE_EQ(out, 3 * u / 1.1 - 2 * u / 1.15);
    // A repetition of the step starts from the committed pair again.
    EXPECT_DOUBLE_EQ(KVTDrv_TPOPVEval(&tp, 0, u, 0.01, 0.01), out);
    // With the flag at 1 the last result becomes the new starting pair, so the same input moves
    // the output on.
    EXPECT_NE(KVTDrv_TPOPVEval(&tp, 1, u, 0.01, 0.01), out);

    KVTDrv_TPInit(&tp, 1.0);
    // The offset shifts the stored state from 1.0 to 3.5, so an input of 3.5 finds the filter at
    // rest.
    KVTDrv_TPOffset(&tp, 2.5);
    EXPECT_DOUBLE_EQ(KVTDrv_TPOPVEval(&tp, 1, 3.5, 0.01, 1.0), 3.5);

    KVTDrv_TPInit(&tp, 0.0);
    const double twoStage = DrvTP_Eval(&tp, 1, 1.0, 0.1, 0.1, 0.05);
    EXPECT_DOUBLE_EQ(tp.s1, 0.5);
    // 0.5 x 0.1 / 0.15 is 1/3, which makes the output 2/3.
    EXPECT_DOUBLE_EQ(tp.s2, 0.5 * 0.1 / 0.15);
    EXPECT_DOUBLE_EQ(twoStage, 1.0 - 0.5 / 1.5);
    EXPECT_DOUBLE_EQ(DrvTP_Eval(&tp, 0, 1.0, 0.1, 0.1, 0.05), twoStage);
    EXPECT_DOUBLE_EQ(DrvTP_Out(&tp), twoStage);
}

TEST(DrvDt4ds, TravelTimes)
{
    const struct {
        double ds, v, a, t;
    } cases[] = {
        {10, 10, 0, 1},                     // constant speed
        {10, 0, 0, 100},                    // speed floor 0.1 m/s
        {10, 0, 2, std::sqrt(10.0)},        // from rest
        {10, 10, -20, 1},                   // never reached: ds / v
        {10, 10, -1, 10 - std::sqrt(80.0)}, // braking, reached on the way down
    };
    // Times solve ds = v t + a t^2 / 2. Braking at 1 from 10 m/s gives 10 - sqrt(80) = 1.056 s;
    // braking at 20 stops the car after 100 / 40 = 2.5 m, short of the 10 m, hence the fallback.
    for (const auto &c : cases)
        EXPECT_NEAR(KVTDrv_dt4ds(c.ds, c.v, c.a), c.t, 1e-12) << c.ds << " " << c.v << " " << c.a;
}

TEST(DrvStrCaseCmp, FoldsOnlyAsciiLetters)
{
    EXPECT_EQ(KVTDrv_strcasecmp("abc", "ABD"), -1);
    EXPECT_EQ(KVTDrv_strcasecmp("abc", "ABC"), 0);
    EXPECT_EQ(KVTDrv_strcasecmp("abd", "ABC"), 1);
    EXPECT_EQ(KVTDrv_strcasecmp("ab", "abc"), -1);
    EXPECT_NE(KVTDrv_strcasecmp("\xc3\xa4", "\xc3\x84"), 0); // accented letters unfolded
    EXPECT_EQ(KVTDrv_strncasecmp("abcX", "ABCy", 3), 0);
    EXPECT_EQ(KVTDrv_strncasecmp("abcX", "ABCy", 4), -1);
    // A length of zero or less compares nothing and counts as equal.
    EXPECT_EQ(KVTDrv_strncasecmp("a", "b", 0), 0);
    EXPECT_EQ(KVTDrv_strncasecmp("a", "b", -2), 0);
}

} // namespace
