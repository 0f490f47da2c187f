// Typed value access: number conversion and formatting, the Def getters, text keys, appending,
// fetch functions and the key iterator.
#include "test_info_util.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

using namespace infotest;

namespace {

// Each test fills a fresh Handle from text or through setters, then reads it back and checks
// value, return code and InfoErrno together. Plain getters return 0 when the key was read and -1
// when it was not, with InfoErrno 11 for a key without a line and 12 for one of the wrong kind;
// Def getters add 1 for "default used". The iterator counts differently: 1 is an entry, 0 the end,
// and -1 an entry that can't be read as asked.
TEST(InfoAccess, NumberConversions)
{
    Handle h;
    readText(h, kHead11 + "d = 0.5e1\nh = 0x10\nj = 12abc\nw = abc\np = +3\nbig = 1e999\nn = -7\n"
                          "huge = 99999999999\ns =  \t 4.25\nnh = -0x10\nph = +0X1p3\n");
    double d = 0;
    EXPECT_EQ(InfoGetDbl(&d, h, "d"), 0);
    EXPECT_EQ(d, 5.0);
    // the standard conversion reads hexadecimal numbers too, with either sign
    const struct {
        const char *key;
        double want;
    } hex[] = {{"h", 16.0}, {"nh", -16.0}, {"ph", 8.0}};
    for (const auto &c : hex) {
        InfoGetDbl(&d, h, c.key);
        EXPECT_EQ(d, c.want) << c.key;
    }
    int i = -1;
    EXPECT_EQ(InfoGetInt(&i, h, "j"), 0);
    EXPECT_EQ(i, 12);
    // Conversion stops at the first character that doesn't fit, so "12abc" gives 12 and "abc"
    // gives 0. Both count as success: the return code doesn't tell "abc" from a real 0.
    EXPECT_EQ(InfoGetInt(&i, h, "w"), 0);
    EXPECT_EQ(i, 0);
    InfoGetInt(&i, h, "h");
    EXPECT_EQ(i, 0); // integers are decimal
    InfoGetDbl(&d, h, "p");
    EXPECT_EQ(d, 3.0);
    InfoGetDbl(&d, h, "big");
    EXPECT_TRUE(std::isinf(d));
    float f = 0;
    InfoGetFlt(&f, h, "big");
    EXPECT_TRUE(std::isinf(f));
    long l = 0;
    long long ll = 0;
    InfoGetLong(&l, h, "n");
    InfoGetLLong(&ll, h, "huge");
    EXPECT_EQ(l, -7);
    EXPECT_EQ(ll, 99999999999LL);
    // 99999999999 fits a long long but not an int; the result is clamped to INT_MAX instead of
    // wrapping.
    InfoGetInt(&i, h, "huge");
    EXPECT_EQ(i, INT_MAX);
    InfoGetDbl(&d, h, "s");
    EXPECT_EQ(d, 4.25);
}

TEST(InfoAccess, SettersFormatNumbers)
{
    Handle h;
    // Doubles are stored with six significant digits, so 0.1234567891 comes back as 0.123457 and a
    // round trip isn't exact.
    InfoSetDbl(h, "d", 0.1234567891);
    InfoSetFlt(h, "f", 2.5f);
    InfoSetInt(h, "i", -42);
    InfoSetLong(h, "l", 1234567890123L);
    InfoSetLLong(h, "ll", LLONG_MIN);
    InfoSetStrF(h, "s", "%s-%03d", "x", 7);
    double d = 0;
    InfoGetDbl(&d, h, "d");
    EXPECT_EQ(d, 0.123457);
    EXPECT_EQ(str(h, "f"), "2.5");
    EXPECT_EQ(str(h, "i"), "-42");
    EXPECT_EQ(str(h, "l"), "1234567890123");
    EXPECT_EQ(str(h, "ll"), "-9223372036854775808");
    EXPECT_EQ(str(h, "s"), "x-007");
    std::string longText(500, 'y');
    InfoSetStrF(h, "long", "<%s>", longText.c_str()); // grows the format buffer
    EXPECT_EQ(str(h, "long"), "<" + longText + ">");
}

TEST(InfoAccess, DefGettersAndKindMismatch)
{
    Handle h;
    readText(h, kHead11 + "s = 3\nT:\n\tline\n");
    const char *v = "untouched";
    EXPECT_EQ(InfoGetStrDef(&v, h, "missing", "def"), 1);
    EXPECT_STREQ(v, "def");
    v = "untouched";
    // The default stands in for a missing key only. T exists but is a text key, so the call fails
    // and leaves v alone.
    EXPECT_EQ(InfoGetStrDef(&v, h, "T", "def"), -1);
    EXPECT_EQ(InfoErrno, 12);
    EXPECT_STREQ(v, "untouched");
    int i = 0;
    EXPECT_EQ(InfoGetIntDef(&i, h, "s", 9), 0);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(InfoGetIntDef(&i, h, "none", 9), 1);
    EXPECT_EQ(i, 9);
    double d = 0;
    EXPECT_EQ(InfoGetDbl(&d, h, "none"), -1);
    EXPECT_EQ(InfoErrno, 11);
    char **lines = nullptr;
    EXPECT_EQ(InfoGetTxt(&lines, h, "s"), -1);
    EXPECT_EQ(InfoErrno, 12);
    char *def[] = {nullptr};
    EXPECT_EQ(InfoGetTxtDef(&lines, h, "none", def), 1);
    // Compares pointers: the caller gets the default list itself, not a copy, so it must not be
    // freed as a result.
    EXPECT_EQ(lines, def);
}

TEST(InfoAccess, TextKeysAndAppending)
{
    Handle h;
    readText(h, kHead11 + "T:\n\ta\n\tb\nafter = 1\ns = x\n");
    EXPECT_EQ(InfoTxtAppendV(h, "T", "c", nullptr), 0);
    EXPECT_EQ(InfoTxtAppendF(h, "T", "n=%d", 4), 0);
    // Appending to a key that doesn't exist creates it, at the end of the file. The null pointer
    // ends the list of lines.
    EXPECT_EQ(InfoTxtAppendV(h, "New", "p", "q", nullptr), 0);
    EXPECT_EQ(InfoTxtAppendV(h, "s", "z", nullptr), -1);
    EXPECT_EQ(InfoErrno, 12);
    const char *some[] = {"1", "2", "3"};
    // The count decides: two of the three strings are taken, and the array needs no null at its
    // end.
    InfoSetTxtN(h, "Three", 2, some);
    EXPECT_EQ(written(h), kHead11 + "T:\n\ta\n\tb\n\tc\n\tn=4\nafter = 1\ns = x\nNew:\n\tp\n\tq\nThree:\n\t1\n\t2\n");
    char *fetched = InfoFetchStr(h, "T", 0);
    EXPECT_STREQ(fetched, "a\nb\nc\nn=4");
    free(fetched);
    fetched = InfoFetchStr(h, "T", ',');
    EXPECT_STREQ(fetched, "a,b,c,n=4");
    free(fetched);
    // A missing key gives an empty string rather than null, and it is freed like any other result.
    fetched = InfoFetchStr(h, "missing", 0);
    EXPECT_STREQ(fetched, "");
    free(fetched);
    char **t = InfoFetchTxt(h, "s");
    EXPECT_EQ(InfoTxtLength(t), 1);
    EXPECT_STREQ(t[0], "x");
    InfoFreeTxt(t);
    t = InfoFetchTxt(h, "missing");
    EXPECT_EQ(InfoTxtLength(t), 0);
    InfoFreeTxt(t);
}

TEST(InfoAccess, IteratorWalksKeysWithValues)
{
    Handle h;
    readText(h, kHead11 + "P.a = 1\nP.b = 2.5\nP.t:\n\tx\nP.s.deep = 3\n");
    tInfoIter *it = InfoINew();
    // Mode 1 lists the names directly below P. "s" is among them although only P.s.deep has a
    // line, which is why reading it fails further down.
    EXPECT_EQ(InfoIStart(it, h, "P", 1), 4);
    const char *key = nullptr;
    std::vector<std::string> names;
    while (InfoIGetKey(&key, it) == 1)
        names.emplace_back(key);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "s", "t"}));
    EXPECT_EQ(InfoIReset(it), 4);
    double d = 0;
    EXPECT_EQ(InfoIGetDbl(&key, &d, it), 1);
    EXPECT_STREQ(key, "P.a"); // typed iterators give full keys
    EXPECT_EQ(InfoIGetDbl(&key, &d, it), 1);
    EXPECT_EQ(d, 2.5);
    // A failed entry is still passed over: P.s fails, the next call fails on P.t, and the one
    // after reports the end.
    EXPECT_EQ(InfoIGetDbl(&key, &d, it), -1); // P.s has no line
    EXPECT_EQ(InfoErrno, 11);
    EXPECT_EQ(InfoIGetDbl(&key, &d, it), -1); // P.t is a text key
    EXPECT_EQ(InfoErrno, 12);
    EXPECT_EQ(InfoIGetDbl(&key, &d, it), 0);

    // Mode 3 goes down to the keys that have lines, so P.s.deep takes the place of P.s and the
    // count stays 4.
    EXPECT_EQ(InfoIStart(it, h, "P", 3), 4);
    char **lines = nullptr;
    int i = 0;
    EXPECT_EQ(InfoIGetInt(&key, &i, it), 1);
    EXPECT_EQ(InfoIGetInt(&key, &i, it), 1);
    EXPECT_EQ(InfoIGetInt(&key, &i, it), 1);
    EXPECT_STREQ(key, "P.s.deep");
    EXPECT_EQ(InfoIGetTxt(&key, &lines, it), 1);
    EXPECT_STREQ(lines[0], "x");
    free(lines);
    EXPECT_EQ(InfoIStart(it, h, "nothing", 0), 0);
    EXPECT_EQ(InfoIStart(it, h, "P", 7), 0);
    InfoIDelete(it);
}

TEST(InfoAccess, IteratorSurvivesDeletionOfKeys)
{
    Handle h;
    readText(h, kHead11 + "a.x = 1\na.y = 2\na.z = 3\n");
    tInfoIter *it = InfoINew();
    InfoIStart(it, h, "a", 0);
    const char *key = nullptr, *value = nullptr;
    std::string seen;
    int rc;
    // Only 0 ends the loop, since an entry whose key has gone may answer -1. a.z is deleted while
    // a.x is current, so just "1" and "2" are collected.
    while ((rc = InfoIGetStr(&key, &value, it)) != 0) {
        if (rc == 1) {
            seen += value;
            InfoDelKey(h, "a.z");
        }
    }
    EXPECT_EQ(seen, "12");
    InfoIDelete(it);
}

} // namespace
