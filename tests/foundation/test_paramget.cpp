// Tests of the typed parameter getters: a module reads its parameter file, missing and empty keys
// are counted and logged exactly, optional reads fall back to defaults.
#include "Log.h"
#include "ParamGet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> errors;
int collectErrors(int, const char *text, int kind)
{
    if (kind == LogKind_Err)
        errors.emplace_back(text);
    return 1;
}

const std::string fixture = std::string(VQ_TEST_DATA_DIR) + "/foundation/module_params.info";

class ParamGetTest : public testing::Test {
protected:
    tInfos *inf = nullptr;
    void SetUp() override
    {
        LogInitSingleThread("@LogBuffer@");
        errors.clear();
        LogOutputHook = collectErrors;
        inf = InfoNew();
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
    int before = GetInfoErrorCount();
    EXPECT_EQ(iGetDbl(inf, "Mass"), 1234.5);
    EXPECT_EQ(iGetLong(inf, "Hex"), 16);
    EXPECT_EQ(iGetInt(inf, "Octal"), 8);
    EXPECT_STREQ(iGetStr(inf, "FileIdent"), "Velmotra-Brake 1");
    EXPECT_EQ(iGetBool(inf, "Flag.Yes"), 1);
    EXPECT_EQ(iGetDblPercOpt(inf, "Share", 200, -1), 20);
    EXPECT_EQ(iGetDblPercOpt(inf, "Plain", 200, -1), 10);
    EXPECT_EQ(iGetDblPercOpt(inf, "Missing", 200, -1), -1);
    char **notes = iGetTxt(inf, "Notes");
    ASSERT_NE(notes, nullptr);
    EXPECT_STREQ(notes[0], "first line");
    EXPECT_STREQ(notes[1], "second line");
    EXPECT_EQ(notes[2], nullptr);
    free(notes);
    char **one = iGetTxt(inf, "Mass");
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one[0], "1234.5");
    EXPECT_EQ(one[1], nullptr);
    free(one);
    EXPECT_EQ(GetInfoErrorCount(), before);  // the module's constructor sees success
    EXPECT_TRUE(errors.empty());
}

TEST_F(ParamGetTest, MissingAndEmptyKeysAreCountedAndLoggedExactly)
{
    const std::string file = iGetFilename(inf);
    EXPECT_EQ(file, fixture);
    struct Case {
        const char *what;
        std::string expected;
        std::function<void()> read;
    } cases[] = {
        {"dbl missing", "No entry 'Nope', file '" + file + "'", [&] { EXPECT_EQ(iGetDbl(inf, "Nope"), 0.0); }},
        {"dbl blank", "No value 'Blank', file '" + file + "'", [&] { EXPECT_EQ(iGetDbl(inf, "Blank"), 0.0); }},
        {"long comment", "No entry 'Commented', file '" + file + "'", [&] { EXPECT_EQ(iGetLong(inf, "Commented"), 0); }},
        {"int missing", "No entry 'Nope', file '" + file + "'", [&] { EXPECT_EQ(iGetInt(inf, "Nope"), 0); }},
        {"bool blank", "No entry 'Blank', file '" + file + "'", [&] { EXPECT_EQ(iGetBool(inf, "Blank"), 0); }},
        {"str missing", "No entry 'Nope', file '" + file + "'", [&] { EXPECT_EQ(iGetStr(inf, "Nope"), nullptr); }},
        {"txt missing", "No entry 'Nope', file '" + file + "'", [&] { EXPECT_EQ(iGetTxt(inf, "Nope"), nullptr); }},
        {"table missing", "Missing entry 'Nope', file '" + file + "'", [&] {
             int rows = 7;
             EXPECT_EQ(iGetTable2(inf, "Nope", 2, &rows), nullptr);
             EXPECT_EQ(rows, 0);
         }},
        {"table bad", "Syntax error 'Bad.Table', file '" + file + "'", [&] {
             int rows = 7;
             EXPECT_EQ(iGetTable2(inf, "Bad.Table", 1, &rows), nullptr);
         }},
        {"fixed table", "No (4 x 2) table 'Curve', file '" + file + "'", [&] {
             EXPECT_EQ(iGetFixedTable2(inf, "Curve", 2, 4), nullptr);
         }},
    };
    for (auto &c : cases) {
        errors.clear();
        int before = GetInfoErrorCount();
        c.read();
        EXPECT_EQ(GetInfoErrorCount(), before + 1) << c.what;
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
    EXPECT_STREQ(iGetStrOpt(inf, "Blank", "dflt"), "");
    struct BoolCase { const char *key; int expected; } bools[] = {
        {"Flag.Yes", 1}, {"Flag.Two", 1}, {"Flag.No", 0}, {"Blank", 7}, {"Nope", 7},
    };
    for (const BoolCase &b : bools)
        EXPECT_EQ(iGetBoolOpt(inf, b.key, 7), b.expected) << b.key;
    EXPECT_EQ(iGetTxtOpt(inf, "Blank"), nullptr);
    EXPECT_EQ(iGetTxtOpt(inf, "Nope"), nullptr);
    double def[2] = {9, 9};
    int rows = -1;
    EXPECT_EQ(iGetTableOpt3(inf, "Nope", def, 2, &rows), def);
    EXPECT_EQ(GetInfoErrorCount(), before);
    EXPECT_TRUE(errors.empty());
    // A key that holds something that is no table is worth a message, but is not counted.
    EXPECT_EQ(iGetTableOpt2(inf, "Bad.Table", def, 1, &rows), def);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(GetInfoErrorCount(), before);
}

TEST_F(ParamGetTest, TablesIntoCallerBuffers)
{
    int rows = 0;
    double *curve = iGetTable2(inf, "Curve", 2, &rows);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(curve[5], 4);
    free(curve);
    float *f = iGetTableFlt2(inf, "Vec", 1, &rows);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(f[2], 3.0f);
    free(f);

    double dest[6];
    EXPECT_EQ(iGetTable(inf, "Curve", dest, 6, 2, &rows), 0);
    EXPECT_EQ(dest[4], 2);
    int before = GetInfoErrorCount();
    errors.clear();
    EXPECT_EQ(iGetTable(inf, "Curve", dest, 5, 2, &rows), -1);
    EXPECT_EQ(rows, 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Too many points for table 'Curve'"), std::string::npos);
    EXPECT_EQ(iGetTableOpt(inf, "Nope", dest, 6, 2, &rows), 1);
    EXPECT_EQ(iGetTableOpt(inf, "Curve", dest, 4, 2, &rows), -1);
    EXPECT_EQ(GetInfoErrorCount(), before + 2);
}

TEST_F(ParamGetTest, SettersAndRenaming)
{
    EXPECT_EQ(iSetStrOpt(inf, "Mass", "1"), 1);
    EXPECT_EQ(iGetDbl(inf, "Mass"), 1234.5);
    EXPECT_EQ(iSetStrOpt(inf, "New.Key", "5"), 0);
    EXPECT_EQ(iGetInt(inf, "New.Key"), 5);
    EXPECT_EQ(iSetFStrOpt(inf, "Formatted", "%d-%s", 3, "x"), 0);
    EXPECT_STREQ(iGetStr(inf, "Formatted"), "3-x");
    iSetFStr(inf, "Formatted", "%s", "again");
    EXPECT_STREQ(iGetStr(inf, "Formatted"), "again");

    EXPECT_EQ(iPreprocess_Entry(inf, "No.Such", "X"), 1);
    EXPECT_EQ(iPreprocess_Entry(inf, "Old.Name", "New.Name"), 4);
    EXPECT_EQ(iEntryExists(inf, "Old.Name"), 0);
    EXPECT_STREQ(iGetStr(inf, "New.Name"), "kept here");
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
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t pos = text.find("New.Name");
    ASSERT_NE(pos, std::string::npos);
    EXPECT_LT(pos, text.find("After = 1"));
}

TEST(ParamGetLists, LastHandleHoldingTheKeyWins)
{
    tInfos *a = InfoNew(), *b = InfoNew(), *c = InfoNew();
    InfoSetStr(a, "K", "1");
    InfoSetStr(b, "K", "2");
    InfoSetStr(c, "K", "");
    InfoSetStr(c, "Only.C", "3");
    tInfos *list[] = {a, b, c, nullptr};
    EXPECT_EQ(iGetInfV(list, "K", nullptr), b);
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
