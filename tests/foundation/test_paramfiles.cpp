// Tests of parameter files read with logged reports, extension files, key listings and the front
// end's messages that set substitution and key values.
#include "Log.h"
#include "ParamGet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Reads parameter files and extensions, lists keys and evaluates front-end messages, checking
// return codes together with the text that reaches the log. A log hook puts what it is offered
// into one shared vector, which the fixture empties before a test and some tests empty again
// between steps, so indexes into it count from the last clearing. Reads go into a handle that
// lives for one test. Messages are built byte by byte by two small helpers, since their zero bytes
// and lengths are part of what is tested.
std::vector<std::string> lines; // everything offered to the log, errors as "E:" + text
// Returning 1 takes the entry away from the log, which then does not count it as an error itself.
int collect(int, const char *text, int kind)
{
    lines.push_back((kind == LogKind_Err ? "E:" : "") + std::string(text));
    return 1;
}

std::string data(const char *name)
{
    return std::string(VQ_TEST_DATA_DIR) + "/foundation/" + name;
}

class ParamFiles : public testing::Test {
protected:
    tInfos *inf = nullptr;
    // The hook goes in after the log is initialised, so start-up entries are not collected and
    // lines[0] is the first entry of the test itself.
    void SetUp() override
    {
        LogInitSingleThread("@LogBuffer@");
        lines.clear();
        LogOutputHook = collect;
        inf = InfoNew();
    }
    // The log is closed last, so it is still up while the handle and the InfoUtils state are
    // released.
    void TearDown() override
    {
        InfoDelete(inf);
        InfoUtils_Cleanup();
        LogCleanup();
    }
};

TEST_F(ParamFiles, ReadReportsMissingFilesAndSyntaxErrors)
{
    std::string missing = data("no_such.info");
    // A file that cannot be opened gives -1, one that was read with syntax errors gives 1. The
    // last argument is put before the message as "Brake: "; with nullptr the message starts
    // without a prefix.
    EXPECT_EQ(iRead2(nullptr, inf, missing.c_str(), "Brake"), -1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "E:Brake: Can't read file '" + missing + "': No such file or directory");

    lines.clear();
    std::string bad = data("bad_syntax.info");
    EXPECT_EQ(iRead2(nullptr, inf, bad.c_str(), nullptr), 1);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "E:Syntax error, file '" + bad + "'");
    // Only the summary is of the error kind; the details per line follow as plain entries without
    // the "E:" mark.
    EXPECT_EQ(lines[1], "\tline 3: Unknown line type.\n");
    EXPECT_EQ(lines[2], "\t  \"this is no key\"\n");
    EXPECT_EQ(iGetInt(inf, "Also.Good"), 2); // what could be read is kept
}

// A file of many bad lines reports a few of them and how many more: one entry per bad line would
// fill the session log's limits and silence every later message.
TEST_F(ParamFiles, ManySyntaxErrorsAreSummarised)
{
    std::string path = std::string(VQ_TEST_BINARY_DIR) + "/many_bad_lines.info";
    FILE *fp = fopen(path.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    fputs("#INFOFILE1.1 - Do not remove this line!\nGood = 1\n", fp);
    for (int i = 0; i < 1000; i++)
        fputs("x\n", fp);
    fclose(fp);
    EXPECT_EQ(iRead2(nullptr, inf, path.c_str(), "Brake"), 1);
    ASSERT_EQ(lines.size(), 12u); // the summary, five errors with their lines, the rest counted
    EXPECT_EQ(lines[0], "E:Brake: Syntax error, file '" + path + "'");
    EXPECT_EQ(lines[9], "\tline 7: Unknown line type.\n");
    EXPECT_EQ(lines[11], "\t... and 995 more\n");
    EXPECT_EQ(iGetInt(inf, "Good"), 1);
    remove(path.c_str());
}

// With the address of a list pointer, the read hands its errors to the caller and logs nothing.
// The summary heads the list with line number -1, as it belongs to no single line, and the details
// follow through Next.
TEST_F(ParamFiles, CallerCollectsTheErrorsInstead)
{
    tInfoErrMsg *errs = nullptr;
    std::string bad = data("bad_syntax.info");
    EXPECT_EQ(iRead2(&errs, inf, bad.c_str(), "Vehicle"), 1);
    EXPECT_TRUE(lines.empty());
    ASSERT_NE(errs, nullptr);
    EXPECT_STREQ(errs->Msg, ("Vehicle: Syntax error, file '" + bad + "'").c_str());
    EXPECT_EQ(errs->LineNo, -1);
    ASSERT_NE(errs->Next, nullptr);
    EXPECT_EQ(errs->Next->LineNo, 3);

    std::string out = std::string(VQ_TEST_BINARY_DIR) + "/perrors.txt";
    FILE *fp = fopen(out.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    WritePErrors(fp, errs);
    fclose(fp);
    fp = fopen(out.c_str(), "r");
    char buf[512] = {0};
    size_t n = fread(buf, 1, sizeof(buf) - 1, fp);
    fclose(fp);
    std::string text(buf, n);
    // Line numbers are right-aligned to four characters, hence two blanks before -1 and three
    // before 3.
    EXPECT_NE(text.find("  -1: Msg:  Vehicle: Syntax error"), std::string::npos) << text;
    EXPECT_NE(text.find("   3: Msg:  Unknown line type.\n   3: Line: this is no key\n"), std::string::npos) << text;

    // A pointer that is neither null nor valid shows that a read without errors sets the list to
    // nullptr itself, so callers need not preset it.
    errs = reinterpret_cast<tInfoErrMsg *>(1);
    EXPECT_EQ(iRead2(&errs, inf, data("module_params.info").c_str(), "M"), 0);
    EXPECT_EQ(errs, nullptr);
}

TEST_F(ParamFiles, ExtensionFileIsMergedWhenItExists)
{
    ASSERT_EQ(iRead2(nullptr, inf, data("module_params.info").c_str(), "Vehicle"), 0);
    // A missing extension gives 1, where iRead2 gives -1 for a missing file. A broken extension
    // below also gives 1, so the code alone does not tell the two apart.
    EXPECT_EQ(iRead2Extensions(nullptr, inf, data("no_ext.info").c_str(), "Vehicle Extensions"), 1);
    EXPECT_EQ(iRead2Extensions(nullptr, inf, data("vehicle_ext.info").c_str(), "Vehicle Extensions"), 0);
    EXPECT_EQ(iGetDbl(inf, "Mass"), 1500);
    EXPECT_STREQ(iGetStr(inf, "Extra.Key"), "added");
    char **l = iGetTxt(inf, "Extra.Lines");
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l[1], "two");
    free(l);
    EXPECT_STREQ(iGetStr(inf, "FileIdent"), "Velmotra-Brake 1");
    // A broken extension is reported and what could be read is merged all the same.
    EXPECT_EQ(iRead2Extensions(nullptr, inf, data("bad_syntax.info").c_str(), "Vehicle Extensions"), 1);
    EXPECT_EQ(iGetInt(inf, "Also.Good"), 2);
}

TEST_F(ParamFiles, KeysAreListedIntoTheLog)
{
    ASSERT_EQ(iRead2(nullptr, inf, data("module_params.info").c_str(), nullptr), 0);
    EXPECT_EQ(iLog(inf, "Mass", "Brake"), 1);
    EXPECT_EQ(iLog(inf, "Notes", "Brake"), 1);
    EXPECT_EQ(iLog(inf, "Nope", "Brake"), 1);
    std::string all;
    // Cuts up to the first colon only. An entry without a colon stays whole, because npos + 1 is
    // 0.
    for (const std::string &l : lines)
        all += l.substr(l.find(':') + 1); // drop the handle's address
    EXPECT_NE(all.find(" Brake, file '" + data("module_params.info") + "'\n"), std::string::npos);
    EXPECT_NE(all.find(" Mass = '1234.5' (String_Key)\n"), std::string::npos) << all;
    EXPECT_NE(all.find(" Notes: (Text_Key)\n"), std::string::npos) << all;
    EXPECT_NE(all.find(".\tsecond line\n"), std::string::npos) << all;
    EXPECT_NE(all.find(" Key not found 'Nope', Brake\n"), std::string::npos) << all;

    lines.clear();
    // The result is the number of keys listed: Flag.Yes, Flag.Two and Flag.No share the prefix,
    // and a full key name matches itself.
    EXPECT_EQ(iIterLog(inf, "Flag", "Flags"), 3);
    EXPECT_EQ(iIterLog(inf, "Mass", "One"), 1);
    EXPECT_EQ(iIterLog(inf, "Nothing.Here", "None"), 0);
    EXPECT_NE(lines.back().find("No keys found for prefix 'Nothing.Here', None"), std::string::npos);
}

// Builds a message: the name filled with zeros to 8 bytes, one flag byte, then the parts as they
// are. "ifnval" with z("Speed") and z("30") takes 8 + 1 + 6 + 3 = 18 bytes.
std::string msg(const char *name, int flag, std::initializer_list<std::string> parts)
{
    std::string m(name);
    m.resize(8, '\0');
    m += (char)flag;
    for (const std::string &p : parts)
        m += p;
    return m;
}

// The zero byte becomes part of the string and of its size, so joined parts stay separated.
std::string z(const char *s)
{
    return std::string(s) + '\0';
}

TEST_F(ParamFiles, FrontEndSetsSubstitutionAndKeyValues)
{
    std::string m = msg("ifnval", 0, {z("Speed"), z("30"), z("Road"), z("hill")});
    EXPECT_EQ(InfoUtils_ZafMsg_Eval(m.data(), (int)m.size()), 0);
    EXPECT_STREQ(InfoGetValue("Speed"), "30");
    EXPECT_STREQ(InfoGetValue("Road"), "hill");
    m = msg("ifnval", 1, {z("Extra"), z("1")});
    InfoUtils_ZafMsg_Eval(m.data(), (int)m.size());
    EXPECT_STREQ(InfoGetValue("Speed"), "30"); // flag 1 keeps the others
    // Flag 0 replaces the whole set, so a message without pairs clears it.
    m = msg("ifnval", 0, {});
    InfoUtils_ZafMsg_Eval(m.data(), (int)m.size());
    EXPECT_EQ(InfoGetValue("Speed"), nullptr);

    m = msg("ifkval", 0, {z("TestRun:Road.FName"), z("Flat"), z("Half")}); // last entry cut
    // Passing 37 of the 38 bytes takes the zero byte off "Half", so that entry is dropped while
    // the pair before it is set and the result is still 0.
    EXPECT_EQ(InfoUtils_ZafMsg_Eval(m.data(), (int)m.size() - 1), 0);
    EXPECT_STREQ(InfoGetKeyValueStr("TestRun:Road.FName"), "Flat");
    EXPECT_EQ(InfoGetKeyValueCount(), 1);

    // A text key value whose last line lacks its zero byte is dropped; the entries before stay.
    m = msg("ifkvalt", 7, {z("Notes"), std::string(1, '\2'), z("a"), z("b"), z("Cut"), std::string(1, '\1'), "no end"});
    // The byte after a name is its number of lines: Notes announces 2 and gets "a" and "b", Cut
    // announces 1 but the message ends inside that line.
    EXPECT_EQ(InfoUtils_ZafMsg_Eval(m.data(), (int)m.size()), 0);
    char **t = InfoGetKeyValueTxt("Notes");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t[0], "a");
    EXPECT_STREQ(t[1], "b");
    EXPECT_EQ(t[2], nullptr);
    free(t);
    EXPECT_EQ(InfoGetKeyValueTxt("Cut"), nullptr);

    // Messages refused with -1: a name that merely starts like a known one, a name without the
    // flag byte (8 bytes in all), and a name of another kind.
    struct Bad {
        std::string m;
    } bad[] = {
        {msg("ifnvalx", 0, {})},
        {std::string("ifnval\0\0", 8)},
        {msg("guicmd", 0, {z("a")})},
    };
    for (const Bad &b : bad)
        EXPECT_EQ(InfoUtils_ZafMsg_Eval(b.m.data(), (int)b.m.size()), -1);
    // These values are set without a handle, so they are removed separately from deleting inf.
    InfoUnsetAllKeyValues();
    InfoUnsetAllValues();
}

} // namespace
