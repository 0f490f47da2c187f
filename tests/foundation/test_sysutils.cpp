// Tests of the text helpers and system services.
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(SysText, EmptyLineRecognisesBlanksAndComments)
{
    EXPECT_EQ(isEmptyLine("   # x"), 1);
    EXPECT_EQ(isEmptyLine("  x"), 0);
    EXPECT_EQ(isEmptyLine(""), 1);
    EXPECT_EQ(isEmptyLine(" \t\n x"), 1); // only up to the newline
    // A hash starts a comment only as the first non-blank character.
    EXPECT_EQ(isEmptyLine("a # c"), 0);
}

TEST(SysText, CatJoinsAndSurvivesItsOwnBuffer)
{
    EXPECT_STREQ(cat("ab", "cd"), "abcd");
    // Chained use passes the result buffer back in: the result must still be right.
    testing::internal::CaptureStdout();
    // The inner call returns the shared buffer, which the outer one then reads and overwrites. The
    // result is right, but a message goes to standard output, hence the capture around it.
    char *r = cat(cat("x", "y"), "z");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(r, "xyz");
    EXPECT_NE(out.find("Internal error - buffer overlap"), std::string::npos);
    // The same overlap with the buffer as second argument, where "head-" has to go in front of the
    // text already there.
    r = cat("head-", cat("a", "b"));
    EXPECT_STREQ(r, "head-ab");

    std::string longA(3000, 'a');
    // 3001 characters are cut to 2047.
    EXPECT_EQ(strlen(cat(longA.c_str(), "b")), 2047u);

    char buf[16];
    EXPECT_STREQ(cat_r(buf, "12", "345"), "12345");
}

TEST(SysText, KeywordsAndTrim)
{
    const char *s = "  alpha beta";
    const char *b, *e;
    // The word is the range from b up to but not including e, with no terminator. Passing e back
    // in continues behind it; b equal to e means no word is left.
    StringNextKeyword(s, &b, &e);
    EXPECT_EQ(std::string(b, e), "alpha");
    StringNextKeyword(e, &b, &e);
    EXPECT_EQ(std::string(b, e), "beta");
    StringNextKeyword(e, &b, &e);
    EXPECT_EQ(b, e);
    StringNextKeyword(nullptr, &b, &e);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(e, nullptr);

    // Room for "hello" and its terminator. "toolong" needs eight bytes, so it gives null and an
    // emptied buffer, not a cut word.
    char buf[6];
    EXPECT_STREQ(StringNextKeyword2Buf(" hello x", &b, &e, buf, 6), "hello");
    EXPECT_EQ(StringNextKeyword2Buf(" toolong", &b, &e, buf, 6), nullptr);
    EXPECT_EQ(buf[0], '\0');

    // Only the ends are trimmed; the inner "-" stays.
    StringTrim("--a-b--", "-", &b, &e);
    EXPECT_EQ(std::string(b, e), "a-b");
    StringTrim("----", "-", &b, &e);
    EXPECT_EQ(b, e);
}

TEST(SysText, StringJoinGrowsItsBuffer)
{
    // The argument list is variadic: without the closing null pointer the function would read on
    // past its arguments. Separator 0 means none.
    EXPECT_STREQ(StringJoin(',', "a", "b", "c", (char *)nullptr), "a,b,c");
    EXPECT_STREQ(StringJoin(0, "a", "b", "c", (char *)nullptr), "abc");
    EXPECT_STREQ(StringJoin(',', (char *)nullptr), "");
    std::string big(1000, 'x');
    // 1000 + 1 + 1000 + 4 makes 2005 characters.
    std::string got = StringJoin(' ', big.c_str(), big.c_str(), "end", (char *)nullptr);
    EXPECT_EQ(got, big + " " + big + " end");
}

TEST(SysText, ChecksumIsReflectedCrc32WithoutInversion)
{
    EXPECT_EQ(VQ_ChkSum("abc", 3), 0xCA6598D0u);
    // With no inversion, no bytes leave the start value 0 unchanged.
    EXPECT_EQ(VQ_ChkSum("", 0), 0u);
    // Chaining pieces gives the checksum of the whole.
    EXPECT_EQ(VQ_ChkSum2("c", 1, VQ_ChkSum("ab", 2)), VQ_ChkSum("abc", 3));
}

// Compares without subtracting the values, which could overflow for distant integers.
int cmpInt(const void *k, const void *e)
{
    int a = *static_cast<const int *>(k), b = *static_cast<const int *>(e);
    return (a > b) - (a < b);
}

TEST(SysText, BinSearchFindsLastEqualOrInsertionIndex)
{
    // Key 3 sits at 1 and 2 and gives 2, the last one. Key 4 is missing and gives 3, where it
    // would be inserted; 9 gives 4, one past the end.
    const int arr[] = {1, 3, 3, 5};
    struct Case {
        int key, found, index;
    } cases[] = {
        {3, 1, 2}, {4, 0, 3}, {0, 0, 0}, {9, 0, 4}, {1, 1, 0}, {5, 1, 3}, {2, 0, 1},
    };
    for (const Case &c : cases) {
        int idx = -1;
        EXPECT_EQ(VQ_BinSearch(&idx, &c.key, arr, 4, sizeof(int), cmpInt), c.found) << c.key;
        EXPECT_EQ(idx, c.index) << c.key;
    }
    int idx = -1, key = 3;
    EXPECT_EQ(VQ_BinSearch(&idx, &key, arr, 0, sizeof(int), cmpInt), 0);
    EXPECT_EQ(idx, 0);
}

TEST(SysText, NamesToVector)
{
    // The number of names is the number of commas plus one, so even the empty text has one, empty,
    // name. Blanks around names are dropped.
    struct Case {
        const char *text;
        std::vector<std::string> names;
    } cases[] = {
        {"a, b ,c", {"a", "b", "c"}}, {"single", {"single"}}, {"", {""}},
        {"a,,b", {"a", "", "b"}},     {" x , y", {"x", "y"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VQ_CountNames(c.text), (int)c.names.size()) << c.text;
        int n = -1;
        char **vec = VQ_Names2StrVec(c.text, &n);
        ASSERT_NE(vec, nullptr);
        EXPECT_EQ(n, (int)c.names.size());
        for (int i = 0; i < n; i++)
            EXPECT_STREQ(vec[i], c.names[(size_t)i].c_str()) << c.text << " #" << i;
        // The closing null is not counted in n.
        EXPECT_EQ(vec[n], nullptr);
        VQ_FreeStrVec(vec);
    }
}

TEST(SysServices, ClocksAndDeltas)
{
    double t0 = SysGetTime();
    unsigned last = SysGetUTime();
    SysUSleep(20000);
    unsigned d = SysGetDeltaUTime(&last);
    // One millisecond of tolerance below the 20 slept; the upper limit is wide because a busy
    // machine may wake late.
    EXPECT_GE(d, 19000u);
    EXPECT_LT(d, 2000000u);
    EXPECT_GE(SysGetTime() - t0, 0.019);
    // A stored value "ahead" of the clock by the wrap gives the modular difference.
    unsigned prev = SysGetUTime() - 1000u;
    d = SysGetDeltaUTime(&prev);
    EXPECT_GE(d, 1000u);
    EXPECT_LT(d, 1000000u);
    EXPECT_NEAR((double)SysGetTime1970(), SysGetTime(), 2.0);
}

TEST(SysServices, DatesMemoryAndAffinity)
{
    char buf[32];
    // 1970 has 365 days, so this is the first midnight of 1971. Without the fixed zone below, a
    // local offset could move the date by a day.
    time_t t = 86400 * 365;
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_STREQ(GetLocalDateStr(buf, sizeof(buf), "%Y-%m-%d", &t), "1971-01-01");
    EXPECT_GT(SysGetMemUsed(), 0);
    EXPECT_NE(SysGetMemUsed(), 2147483647L);
    EXPECT_EQ(SysGetMemFree(), 2147483647L);
    SysInit();
    EXPECT_NE(SysGetAffinityMask(), 0u);
    EXPECT_EQ(SysCheckClock(10), 0.0);
}

} // namespace
