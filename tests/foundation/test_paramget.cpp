// Tests of the typed parameter getters: a module reads its parameter file, missing and empty keys
// are counted and logged exactly, optional reads fall back to defaults.
#include "Log.h"
#include "ParamGet.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Checks the typed getters on three things at once: the value returned, the change of the global
// error counter and the exact text logged. A hook sorts errors and warnings into two shared
// vectors, which have to be cleared before a step that counts them. The fixture loads one
// parameter file per test, and several tests then overwrite a key in that handle to try many
// values in a table of cases. The counter is compared with its value before the read. The last
// test needs no file and builds its own handles to check lookup over a list.
std::vector<std::string> errors, warnings;
// Entries of other kinds are dropped. Returning 1 takes the line, so the log does not count it and
// the getters' own counter is observed separately.
int collectErrors(int, const char *text, int kind)
{
    if (kind == LogKind_Err)
        errors.emplace_back(text);
    if (kind == LogKind_Warn)
        warnings.emplace_back(text);
    return 1;
}

// Messages quote the file name as it was passed to the read, so expected texts are built from this
// same string.
const std::string fixture = std::string(VQ_TEST_DATA_DIR) + "/foundation/module_params.info";

class ParamGetTest : public testing::Test {
protected:
    tInfos *inf = nullptr;
    void SetUp() override
    {
        LogInitSingleThread("@LogBuffer@");
        errors.clear();
        warnings.clear();
        LogOutputHook = collectErrors;
        inf = InfoNew();
        // A failed assertion here keeps the test body from running, so tests may rely on a loaded
        // handle.
        ASSERT_EQ(iRead2(nullptr, inf, fixture.c_str(), "Brake"), 0);
    }
    void TearDown() override
    {
        InfoDelete(inf);
        InfoUtils_Cleanup();
        LogCleanup();
    }
};

TEST_F(ParamGetTest, ModuleReadsItsParameters)
{
    // Only the difference matters: the counter need not start at zero in a test.
    int before = GetInfoErrorCount();
    EXPECT_EQ(iGetDbl(inf, "Mass"), 1234.5);
    EXPECT_EQ(iGetLong(inf, "Hex"), 16);
    EXPECT_EQ(iGetInt(inf, "Octal"), 8);
    EXPECT_STREQ(iGetStr(inf, "FileIdent"), "Velmotra-Brake 1");
    EXPECT_EQ(iGetBool(inf, "Flag.Yes"), 1);
    // The third argument is what a percentage refers to, so 10 % of 200 gives 20, while a number
    // without a percent sign comes back unscaled. The last argument is the default for a missing
    // key.
    EXPECT_EQ(iGetDblPercOpt(inf, "Share", 200, -1), 20);
    EXPECT_EQ(iGetDblPercOpt(inf, "Plain", 200, -1), 10);
    EXPECT_EQ(iGetDblPercOpt(inf, "Missing", 200, -1), -1);
    char **notes = iGetTxt(inf, "Notes");
    ASSERT_NE(notes, nullptr);
    EXPECT_STREQ(notes[0], "first line");
    EXPECT_STREQ(notes[1], "second line");
    EXPECT_EQ(notes[2], nullptr);
    // The list and its lines are released with a single free, so no line may be freed by itself or
    // used afterwards.
    free(notes);
    // A key with a plain string value can be read as text too: it becomes a list of one line,
    // ended by a null pointer like any other.
    char **one = iGetTxt(inf, "Mass");
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one[0], "1234.5");
    EXPECT_EQ(one[1], nullptr);
    free(one);
    EXPECT_EQ(GetInfoErrorCount(), before); // the module's constructor sees success
    EXPECT_TRUE(errors.empty());
}

// Required getters return 0 or nullptr on failure, which may also be a legal value, so a caller
// has to look at the error counter. The wording depends on the getter: a blank key is "No value"
// for a double but "No entry" for a bool.
TEST_F(ParamGetTest, MissingAndEmptyKeysAreCountedAndLoggedExactly)
{
    const std::string file = iGetFilename(inf);
    EXPECT_EQ(file, fixture);
    // One failing read with its exact message; the lambda checks the returned value itself. For
    // the fixed-size table the message names rows before columns, "(4 x 2)", while the call passes
    // 2 columns and then 4 rows. Curve has 3 rows and is therefore refused.
    struct Case {
        const char *what;
        std::string expected;
        std::function<void()> read;
    } cases[] = {
        {"dbl missing", "No entry 'Nope', file '" + file + "'", [&] { EXPECT_EQ(iGetDbl(inf, "Nope"), 0.0); }},
        {"dbl blank", "No value 'Blank', file '" + file + "'", [&] { EXPECT_EQ(iGetDbl(inf, "Blank"), 0.0); }},
        {"long comment", "No entry 'Commented', file '" + file + "'",
         [&] { EXPECT_EQ(iGetLong(inf, "Commented"), 0); }},
        {"int missing", "No entry 'Nope', file '" + file + "'", [&] { EXPECT_EQ(iGetInt(inf, "Nope"), 0); }},
        {"bool blank", "No entry 'Blank', file '" + file + "'", [&] { EXPECT_EQ(iGetBool(inf, "Blank"), 0); }},
        {"str missing", "No entry 'Nope', file '" + file + "'", [&] { EXPECT_EQ(iGetStr(inf, "Nope"), nullptr); }},
        {"txt missing", "No entry 'Nope', file '" + file + "'", [&] { EXPECT_EQ(iGetTxt(inf, "Nope"), nullptr); }},
        {"table missing", "Missing entry 'Nope', file '" + file + "'",
         [&] {
             // Starting from 7 shows that the failing call itself sets the row count to 0.
             int rows = 7;
             EXPECT_EQ(iGetTable2(inf, "Nope", 2, &rows), nullptr);
             EXPECT_EQ(rows, 0);
         }},
        {"table bad", "Syntax error 'Bad.Table', file '" + file + "'",
         [&] {
             int rows = 7;
             EXPECT_EQ(iGetTable2(inf, "Bad.Table", 1, &rows), nullptr);
         }},
        {"fixed table", "No (4 x 2) table 'Curve', file '" + file + "'",
         [&] { EXPECT_EQ(iGetFixedTable2(inf, "Curve", 2, 4), nullptr); }},
        // A cell that is no finite number is refused as a scalar would be, saying so.
        {"fixed table inf", "Value in table 'Point' is not a finite number, file '" + file + "'",
         [&] { EXPECT_EQ(iGetFixedTable2(inf, "Point", 3, 1), nullptr); }},
        {"table nan", "Value in table 'Rough' is not a finite number, file '" + file + "'",
         [&] {
             int rows = 7;
             EXPECT_EQ(iGetTable2(inf, "Rough", 2, &rows), nullptr);
         }},
    };
    for (auto &c : cases) {
        errors.clear();
        int before = GetInfoErrorCount();
        // The scope is opened just before the read, so that what it tells about failure concerns
        // this read alone.
        LogErrorScope read;
        c.read();
        EXPECT_EQ(GetInfoErrorCount(), before + 1) << c.what;
        // The hook took the line, so the log counted no error: the read fails its operation all the same.
        EXPECT_EQ(read.logged(), 0) << c.what;
        EXPECT_TRUE(read.failed()) << c.what;
        // Has to be fatal, since errors[0] is read next.
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_EQ(errors[0], c.expected) << c.what;
    }
}

TEST_F(ParamGetTest, OptionalReadsFallBackSilently)
{
    int before = GetInfoErrorCount();
    EXPECT_EQ(iGetDblOpt(inf, "Nope", 2.5), 2.5);
    EXPECT_EQ(iGetDblOpt(inf, "Commented", 2.5), 2.5);
    EXPECT_EQ(iGetLongOpt(inf, "Blank", -3), -3);
    EXPECT_EQ(iGetIntOpt(inf, "Hex", 0), 16);
    EXPECT_STREQ(iGetStrOpt(inf, "Nope", "dflt"), "dflt");
    // For a string an empty value is a value: the default applies only when the key is missing.
    // The numeric getters take the default for a blank key as well.
    EXPECT_STREQ(iGetStrOpt(inf, "Blank", "dflt"), "");
    // The default of 7 differs from both 0 and 1, so a fallback cannot be mistaken for a value
    // that was read.
    struct BoolCase {
        const char *key;
        int expected;
    } bools[] = {
        {"Flag.Yes", 1}, {"Flag.Two", 1}, {"Flag.No", 0}, {"Blank", 7}, {"Nope", 7},
    };
    for (const BoolCase &b : bools)
        EXPECT_EQ(iGetBoolOpt(inf, b.key, 7), b.expected) << b.key;
    EXPECT_EQ(iGetTxtOpt(inf, "Blank"), nullptr);
    EXPECT_EQ(iGetTxtOpt(inf, "Nope"), nullptr);
    double def[2] = {9, 9};
    int rows = -1;
    // The fallback is the caller's own pointer, here an array on the stack, not a copy. Code that
    // frees a table must first compare the result with its default.
    EXPECT_EQ(iGetTableOpt3(inf, "Nope", def, 2, &rows), def);
    EXPECT_EQ(GetInfoErrorCount(), before);
    EXPECT_TRUE(errors.empty());
    // A key that holds something that is no table is worth a message, but is not counted.
    EXPECT_EQ(iGetTableOpt2(inf, "Bad.Table", def, 1, &rows), def);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(GetInfoErrorCount(), before);
    // A key left empty: the double table falls back silently, the float and fixed-size ones report it.
    errors.clear();
    EXPECT_EQ(iGetTableOpt2(inf, "Blank", def, 1, &rows), def);
    EXPECT_TRUE(errors.empty());
    float fdef[1] = {9};
    EXPECT_EQ(iGetTableFltOpt2(inf, "Blank", fdef, 1, &rows), fdef);
    EXPECT_EQ(iGetFixedTableOpt2(inf, "Blank", def, 2, 1), def);
    EXPECT_EQ(iGetTableFltOpt2(inf, "Nope", fdef, 1, &rows), fdef);
    EXPECT_EQ(iGetFixedTableOpt2(inf, "Nope", def, 2, 1), def);
    // The two errors come from the float and the fixed-size read of Blank; the same two reads of
    // the missing key Nope add none.
    ASSERT_EQ(errors.size(), 2u);
    // Searching backwards from position 0 can match only there, which makes this a test for the
    // beginning of the text.
    for (const std::string &e : errors)
        EXPECT_EQ(e.rfind("Wrong number of elements or syntax error in 'Blank', file '", 0), 0u) << e;
    EXPECT_EQ(GetInfoErrorCount(), before);
}

// Values that are not (entirely) numbers, or that the conversion clamps, are taken as before but
// with a warning naming key and file; an int is clamped, never wrapped.
// A value that is no number (NaN and infinity included) is refused: an error naming key and file, counted, and
// the caller's default in its place (0 for a required read). A number the conversion had to clamp,
// or one with something behind it, is taken with a warning.
TEST_F(ParamGetTest, NoNumbersAreRefusedAndDoubtfulNumbersWarned)
{
    const std::string file = "file '" + fixture + "'";
    // One text put into key V, the getter to read it with, and what is expected of value, error
    // and warning. A refused value has an error and gives the default, a doubtful one has a
    // warning and gives the number taken.
    struct Case {
        const char *value;
        std::function<double()> read;
        // Results of the int and long getters are compared as double too. An int fits exactly;
        // LONG_MAX is rounded to 2^63 on both sides, so its exact digits are checked by the
        // warning text only.
        double expected;
        std::string error, warning; // empty: none
    };
    // 4294967298 is 2^32 + 2 and would become 2 if it were cut to 32 bits; the expected 2147483647
    // shows clamping. Overflow of a double is treated differently from underflow: 1e999 is refused
    // as not finite, whereas 1e-999 is taken as 0 with a warning.
    const Case cases[] = {
        {"0.002", [&] { return iGetDblOpt(inf, "V", 1); }, 0.002, "", ""},
        {"0.5   # half", [&] { return iGetDbl(inf, "V"); }, 0.5, "", ""},
        {"abc", [&] { return iGetDblOpt(inf, "V", 1); }, 1, "Value of 'V' is not a number: 'abc', " + file, ""},
        {"abc", [&] { return iGetDbl(inf, "V"); }, 0, "Value of 'V' is not a number: 'abc', " + file, ""},
        {"nan", [&] { return iGetDblOpt(inf, "V", 1); }, 1, "Value of 'V' is not a number: 'nan', " + file, ""},
        {"-NaN", [&] { return iGetDbl(inf, "V"); }, 0, "Value of 'V' is not a number: '-NaN', " + file, ""},
        {"nan",
         [&] {
             // Getters ending in V search an array of handles that a null pointer ends. Finding
             // the key does not rule out the default: a value that is refused still yields 3.
             tInfos *list[] = {inf, nullptr};
             return iGetDblOptV(list, "V", 3);
         },
         3, "Value of 'V' is not a number: 'nan', " + file, ""},
        {"two", [&] { return iGetIntOpt(inf, "V", 5); }, 5, "Value of 'V' is not a number: 'two', " + file, ""},
        {"two", [&] { return (double)iGetLong(inf, "V"); }, 0, "Value of 'V' is not a number: 'two', " + file, ""},
        {"1,5", [&] { return iGetDbl(inf, "V"); }, 1, "",
         "Value of 'V' is not entirely a number: '1,5', taken as 1, " + file},
        {"inf", [&] { return iGetDblOpt(inf, "V", 1); }, 1, "Value of 'V' is not a finite number: 'inf', " + file, ""},
        {"-Infinity", [&] { return iGetDbl(inf, "V"); }, 0, "Value of 'V' is not a finite number: '-Infinity', " + file,
         ""},
        {"1e999", [&] { return iGetDblOpt(inf, "V", 1); }, 1, "Value of 'V' is not a finite number: '1e999', " + file,
         ""},
        {"inf",
         [&] {
             tInfos *list[] = {inf, nullptr};
             return iGetDblOptV(list, "V", 3);
         },
         3, "Value of 'V' is not a finite number: 'inf', " + file, ""},
        {"inf %", [&] { return iGetDblPercOpt(inf, "V", 10, 4); }, 4,
         "Value of 'V' is not a finite number: 'inf %', " + file, ""},
        {"1e-999", [&] { return iGetDblOpt(inf, "V", 1); }, 0, "",
         "Value of 'V' is out of range: '1e-999', taken as 0, " + file},
        {"4294967298", [&] { return iGetIntOpt(inf, "V", 5); }, 2147483647, "",
         "Value of 'V' is out of range: '4294967298', taken as 2147483647, " + file},
        {"-4294967298", [&] { return iGetInt(inf, "V"); }, -2147483648.0, "",
         "Value of 'V' is out of range: '-4294967298', taken as -2147483648, " + file},
        {"99999999999999999999", [&] { return (double)iGetLongOpt(inf, "V", 5); }, (double)LONG_MAX, "",
         "Value of 'V' is out of range: '99999999999999999999', taken as 9223372036854775807, " + file},
        {"12 apples", [&] { return iGetLong(inf, "V"); }, 12, "",
         "Value of 'V' is not entirely a number: '12 apples', taken as 12, " + file},
        // A control character cuts a number where it stands: refused, not taken as its first part.
        {"9.5\ve-3", [&] { return iGetDblOpt(inf, "V", 1); }, 1,
         "Value of 'V' holds a control character: '9.5\\x0be-3', " + file, ""},
        {"0.\n01", [&] { return iGetDbl(inf, "V"); }, 0, "Value of 'V' holds a control character: '0.\\x0a01', " + file,
         ""},
        {"\f7", [&] { return iGetIntOpt(inf, "V", 5); }, 5, "Value of 'V' holds a control character: '\\x0c7', " + file,
         ""},
        {"3\x7f", [&] { return (double)iGetLong(inf, "V"); }, 0,
         "Value of 'V' holds a control character: '3\\x7f', " + file, ""},
        {"10\r %", [&] { return iGetDblPercOpt(inf, "V", 200, 4); }, 4,
         "Value of 'V' holds a control character: '10\\x0d %', " + file, ""},
        {"2\t# two, a tab before the comment", [&] { return iGetDbl(inf, "V"); }, 2, "", ""},
    };
    // Turns an expected text into a list of one entry, or none if it is empty, so that a single
    // comparison checks both the number of messages and their wording.
    auto one = [](const std::string &text) {
        return text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text};
    };
    for (const Case &c : cases) {
        errors.clear();
        warnings.clear();
        // Overwrites V in the loaded handle, so messages still name the parameter file although
        // the value never stood in it.
        InfoSetStr(inf, "V", c.value);
        const int counted = GetInfoErrorCount();
        EXPECT_EQ(c.read(), c.expected) << c.value;
        EXPECT_EQ(errors, one(c.error)) << c.value;
        EXPECT_EQ(warnings, one(c.warning)) << c.value;
        // A warning leaves the counter alone; only a refused value raises it, and by exactly one.
        EXPECT_EQ(GetInfoErrorCount() - counted, c.error.empty() ? 0 : 1) << c.value;
    }
    tInfos *list[] = {inf, nullptr};
    warnings.clear();
    InfoSetStr(inf, "V", "1x");
    EXPECT_EQ(iGetIntOptV(list, "V", 5), 1);
    EXPECT_EQ(warnings.size(), 1u);
    errors.clear();
    InfoSetStr(inf, "V", "4\v2");
    // A count with a control character gives -1, not the default 0, and the message is the general
    // one about the character, not the one about the allowed range.
    EXPECT_EQ(iGetCountOpt(inf, "V", 0, 99), -1);
    EXPECT_EQ(errors, std::vector<std::string>{"Value of 'V' holds a control character: '4\\x0b2', " + file});
}

// Counts are whole numbers up to the caller's maximum; anything else is a counted error and -1.
TEST_F(ParamGetTest, CountsAreBounded)
{
    // Both limits belong to the range, and an empty value gives the default 7. 4294967298 must
    // fail and not wrap to 2, which would pass as a valid count. Fractions and hexadecimal
    // notation are refused, not read in part.
    struct Case {
        const char *value;
        int expected;
    } cases[] = {{"", 7},      {"0", 0},           {"3", 3},           {"1000", 1000},
                 {"1001", -1}, {"2000000000", -1}, {"4294967298", -1}, {"-1", -1},
                 {"two", -1},  {"2.5", -1},        {"0x10", -1}};
    for (const Case &c : cases) {
        errors.clear();
        int before = GetInfoErrorCount();
        InfoSetStr(inf, "N", c.value);
        EXPECT_EQ(iGetCountOpt(inf, "N", 7, 1000), c.expected) << c.value;
        EXPECT_EQ(GetInfoErrorCount() - before, c.expected < 0 ? 1 : 0) << c.value;
        if (c.expected < 0) {
            ASSERT_EQ(errors.size(), 1u) << c.value;
            EXPECT_EQ(errors[0], std::string("Count 'N' must be a whole number from 0 to 1000, not '") + c.value +
                                     "', file '" + fixture + "'");
        }
    }
    // A missing key, like an empty one, gives the default.
    EXPECT_EQ(iGetCountOpt(inf, "Missing", 7, 1000), 7);
}

TEST_F(ParamGetTest, TablesIntoCallerBuffers)
{
    int rows = 0;
    double *curve = iGetTable2(inf, "Curve", 2, &rows);
    ASSERT_NE(curve, nullptr);
    // Three rows of two columns make six values, so index 5 is the last one.
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(curve[5], 4);
    free(curve);
    float *f = iGetTableFlt2(inf, "Vec", 1, &rows);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(f[2], 3.0f);
    free(f);

    double dest[6];
    // The size of the buffer is given in values, not rows: Curve needs 3 * 2 = 6 and just fits.
    EXPECT_EQ(iGetTable(inf, "Curve", dest, 6, 2, &rows), 0);
    EXPECT_EQ(dest[4], 2);
    int before = GetInfoErrorCount();
    errors.clear();
    // One value short: the table is refused as a whole, with -1 and a row count of 0, and not cut
    // to the rows that would fit.
    EXPECT_EQ(iGetTable(inf, "Curve", dest, 5, 2, &rows), -1);
    EXPECT_EQ(rows, 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Too many points for table 'Curve'"), std::string::npos);
    // An optional table that is missing gives 1 and is no error. One that exists but does not fit
    // gives -1 and is counted, even for the optional getter.
    EXPECT_EQ(iGetTableOpt(inf, "Nope", dest, 6, 2, &rows), 1);
    EXPECT_EQ(iGetTableOpt(inf, "Curve", dest, 4, 2, &rows), -1);
    // The two counted errors are the reads with room for 5 and for 4 values; the missing table
    // adds nothing.
    EXPECT_EQ(GetInfoErrorCount(), before + 2);
}

TEST_F(ParamGetTest, SettersAndRenaming)
{
    // Sets a key only if it does not exist yet: 1 means that the old value was kept, 0 that the
    // new one was stored. iSetFStr below overwrites in any case.
    EXPECT_EQ(iSetStrOpt(inf, "Mass", "1"), 1);
    EXPECT_EQ(iGetDbl(inf, "Mass"), 1234.5);
    EXPECT_EQ(iSetStrOpt(inf, "New.Key", "5"), 0);
    EXPECT_EQ(iGetInt(inf, "New.Key"), 5);
    EXPECT_EQ(iSetFStrOpt(inf, "Formatted", "%d-%s", 3, "x"), 0);
    EXPECT_STREQ(iGetStr(inf, "Formatted"), "3-x");
    iSetFStr(inf, "Formatted", "%s", "again");
    EXPECT_STREQ(iGetStr(inf, "Formatted"), "again");

    // The result tells what was done: 1 if the old key does not exist, 4 if it was renamed, 3 if
    // the new name was already taken and the old key dropped, 2 if the new name is empty and the
    // key removed.
    EXPECT_EQ(iPreprocess_Entry(inf, "No.Such", "X"), 1);
    EXPECT_EQ(iPreprocess_Entry(inf, "Old.Name", "New.Name"), 4);
    EXPECT_EQ(iEntryExists(inf, "Old.Name"), 0);
    EXPECT_STREQ(iGetStr(inf, "New.Name"), "kept here");
    // Text keys can be renamed as well and keep their lines.
    EXPECT_EQ(iPreprocess_Entry(inf, "Notes", "Remarks"), 4);
    char **r = iGetTxt(inf, "Remarks");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r[1], "second line");
    free(r);
    EXPECT_EQ(iPreprocess_Entry(inf, "Plain", "Mass"), 3);
    EXPECT_EQ(iEntryExists(inf, "Plain"), 0);
    EXPECT_EQ(iPreprocess_Entry(inf, "Share", ""), 2);
    EXPECT_EQ(iEntryExists(inf, "Share"), 0);

    // The renamed key keeps its place in the file.
    std::string out = std::string(VQ_TEST_BINARY_DIR) + "/renamed.info";
    ASSERT_EQ(iWrite(inf, out.c_str()), 0);
    std::ifstream in(out);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t pos = text.find("New.Name");
    ASSERT_NE(pos, std::string::npos);
    // New.Name must stand before the key After; a rename done by deleting and appending would put
    // it behind.
    EXPECT_LT(pos, text.find("After = 1"));
}

// Later handles override earlier ones, but a handle where the key is empty is passed over: c holds
// K without a value, so b supplies 2.
TEST(ParamGetLists, LastHandleHoldingTheKeyWins)
{
    tInfos *a = InfoNew(), *b = InfoNew(), *c = InfoNew();
    InfoSetStr(a, "K", "1");
    InfoSetStr(b, "K", "2");
    InfoSetStr(c, "K", "");
    InfoSetStr(c, "Only.C", "3");
    tInfos *list[] = {a, b, c, nullptr};
    EXPECT_EQ(iGetInfV(list, "K", nullptr), b);
    // If no handle holds the key, the result is the fallback handle given, or else the first of
    // the list, so that a caller still has a handle to work with. Only an empty list without a
    // fallback gives nullptr.
    EXPECT_EQ(iGetInfV(list, "Missing", nullptr), a);
    EXPECT_EQ(iGetInfV(list, "Missing", c), c);
    EXPECT_EQ(iGetDblOptV(list, "K", 9), 2);
    EXPECT_EQ(iGetLongOptV(list, "Only.C", 9), 3);
    EXPECT_EQ(iGetIntOptV(list, "Missing", 9), 9);
    tInfos *none[] = {nullptr};
    EXPECT_EQ(iGetInfV(none, "K", nullptr), nullptr);
    InfoDelete(a);
    InfoDelete(b);
    InfoDelete(c);
}

} // namespace
