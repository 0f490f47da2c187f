// test_ddict_select.cpp — overrides, selection by name, pattern, file and infofile key, the dump,
// the printout and the non-finite check of the dictionary.
#include "test_ddict_util.h"

#include "InfoUtils.h"

#include <cmath>
#include <fstream>

using ddtest::DictTest;

namespace {

// A small vehicle-like set of quantities.
class SelectTest : public DictTest {
protected:
    void SetUp() override
    {
        DictTest::SetUp();
        p = DDefaultCreate("Vhcl.");
        DDefDouble(nullptr, "Time", "s", &time, 0);
        DDefDouble(p, "sRoad", "m", &sRoad, 0);
        DDefDouble(p, "PoI.ax_1", "m/s^2", &ax, 0);
        DDefDouble(p, "PoI.vx_1", "m/s", &vx, 0);
        DDefInt(nullptr, "TCPU", "", &tcpu, 0);
        DDefInt(nullptr, "TCPUCycle", "", &tcpu, 0);
    }
    void TearDown() override
    {
        DDefaultDelete(p);
        DictTest::TearDown();
    }
    std::vector<std::string> selectedNames()
    {
        int n = -1;
        tDDictEntry **sel = DDictGetSelected(&n);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back(sel[i]->Name);
        free(sel);
        return out;
    }
    tDDefPrefix *p = nullptr;
    double time = 0, sRoad = 0, ax = 0, vx = 0;
    int tcpu = 0;
};

} // namespace

TEST_F(DictTest, OverrideLinesMergeAndWarn)
{
    char l1[] = "Vhcl.sRoad Unit=km/h nStates=3";
    char l2[] = "Vhcl.sRoad\tUnit=m/s";
    char l3[] = "Vhcl.vx"; // a name alone: no record
    char l4[] = "Vhcl.ax Unit FirstState=2 nStates=4 Colour=red";
    char l5[] = "\"Odd name\" \"Unit=N m\" DVAPlace=DM DVAPlace=Nowhere";
    char l6[] = "Vhcl.st nStates=abc FirstState=0 DVAPlace=";
    char l7[] = "Esc\\ name Unit=kN\\ m\\";
    char *lines[] = {l1, l2, l3, l4, l5, l6, l7, nullptr};
    DDictOverrides_Read(lines);

    int n = 0;
    tDDictEntry *s = DDefInt(nullptr, "Vhcl.sRoad", "m", &n, 0);
    EXPECT_STREQ(s->Unit, "m/s");
    EXPECT_EQ(s->nStates, 3);
    EXPECT_STREQ(DDefInt(nullptr, "Vhcl.vx", "m/s", &n, 0)->Unit, "m/s");
    tDDictEntry *a = DDefInt(nullptr, "Vhcl.ax", "", &n, 0);
    EXPECT_EQ(a->FirstState, 2);
    EXPECT_TRUE(log->has("DDictOverride('Vhcl.ax'): Unknown/invalid directive 'Unit'", LogKind_Warn));
    EXPECT_TRUE(log->has("DDictOverride('Vhcl.ax'): Unknown/invalid directive 'Colour=red'", LogKind_Warn));
    // Quotes and backslashes keep blanks; an unknown place clears the earlier one.
    tDDictEntry *o = DDefInt(nullptr, "Odd name", "", &n, DVA_VC);
    EXPECT_STREQ(o->Unit, "N m");
    EXPECT_TRUE(log->has("DDictOverride('Odd name'): Unknown/invalid directive 'DVAPlace'"));
    EXPECT_EQ(o->DVAPlace, DVA_VC);
    EXPECT_STREQ(DDefInt(nullptr, "Esc name", "", &n, 0)->Unit, "kN m");
    tDDictEntry *st = DDefInt(nullptr, "Vhcl.st", "", &n, DVA_DM);
    EXPECT_EQ(st->nStates, 0);
    EXPECT_EQ(st->FirstState, 0);
    EXPECT_EQ(st->DVAPlace, DVA_None); // an empty place counts as "None"
}

TEST_F(SelectTest, SelectionByNameAndPattern)
{
    const int total = DDictGetCount();
    struct Case {
        const char *text;
        int result;
    } cases[] = {
        {"", 0},        {"  # comment", 0}, {"\nTime", 0},     {" \t\r\n", 0},  {"Time", 1},  {" Time", 0},
        {"Nothing", 0}, {"TCPU*", 2},       {"Vhcl.PoI.*", 2}, {"Vhcl.*_1", 2}, {"*", total}, {"*", total},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DDictSelect(c.text), c.result) << "'" << c.text << "'";
    DDictSelectionReset();
    EXPECT_TRUE(selectedNames().empty());
    DDictSelect("Vhcl.PoI.*");
    DDictSelect("Time");
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Time", "Vhcl.PoI.ax_1", "Vhcl.PoI.vx_1"}));
}

TEST(DDictMatch, StarPatterns)
{
    struct Case {
        const char *name, *pattern;
        int match;
    } cases[] = {
        {"TCPU", "TCPU*", 1},
        {"TCPU.Cycle", "TCPU*", 1},
        {"TCP", "TCPU*", 0},
        {"anything", "*", 1},
        {"", "*", 1},
        {"", "", 1},
        {"Vhcl.PoI.ax_1", "Vhcl.PoI.*", 1},
        {"Vhcl.sRoad", "Vhcl.PoI.*", 0},
        {"ab", "a*b", 1},
        {"aXb", "a*b", 1},
        {"aba", "ab*ba", 0},
        {"abba", "ab*ba", 1},
        {"a.b.c", "a**c", 1},
        {"abc", "a?c", 0},
        {"ABC", "abc", 0},
        {"xaybzc", "*a*b*c", 1},
        {"xaybz", "*a*b*c", 0},
        {"abcbc", "a*bc", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StrMatch(c.name, c.pattern) != 0, c.match != 0) << c.name << " ~ " << c.pattern;
}

TEST_F(SelectTest, SelectionFromAListFile)
{
    const std::string path = std::string(VQ_TEST_DATA_DIR) + "/datadict/outquants.txt";
    EXPECT_EQ(DDictSelectFromFile(path.c_str()), 4);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"TCPU", "TCPUCycle", "Time", "Vhcl.sRoad"}));
    EXPECT_EQ(DDictSelectFromFile("/nonexistent/outquants.txt"), -1);
}

TEST_F(SelectTest, SelectionFromAnInfofileKey)
{
    tInfos *inf = InfoNew();
    const char text[] = "DStore.OutQuants = Time, Vhcl.sRoad;Vhcl.PoI.ax_1\n"
                        "Multi:\n\tTCPU* Time\n\tVhcl.PoI.vx_1;Unknown\n"
                        "Empty =\n";
    ASSERT_EQ(InfoReadMem(nullptr, inf, text, sizeof text - 1), 0);
    EXPECT_EQ(DDictSelectFromInfoKey(inf, "DStore.OutQuants"), 3);
    EXPECT_EQ(DDictSelectFromInfoKey(inf, "Multi"), 4);
    EXPECT_EQ(DDictSelectFromInfoKey(inf, "Empty"), 0);
    EXPECT_EQ(DDictSelectFromInfoKey(inf, "Missing"), 0);
    EXPECT_EQ(DDictSelectFromInfoKey(nullptr, "Missing"), -1);
    EXPECT_EQ(selectedNames().size(), 6u);
    InfoDelete(inf);
}

TEST_F(SelectTest, DumpListsEveryEntryWithItsUnit)
{
    const std::string path = ddtest::scratchPath("dump/datadict.info");
    DDictGetEntryOrFake("Vhcl.Fake");
    ASSERT_EQ(DDictDumpDict(path.c_str(), "Examples/Braking"), 0);
    const std::string text = ddtest::readFile(path);
    EXPECT_NE(text.find("\n# !!! Automatically generated file, do not edit !!!\n\nFileIdent = Velmotra-DataDict 2\n"),
              std::string::npos)
        << text;
    tInfos *inf = InfoNew();
    ASSERT_EQ(InfoRead(nullptr, inf, path.c_str()), 0);
    const char *ident = nullptr;
    InfoGetStr(&ident, inf, "FileCreator");
    EXPECT_EQ(std::string(ident).rfind("Velmotra 20", 0), 0u);
    char **desc = nullptr;
    ASSERT_EQ(InfoGetTxt(&desc, inf, "Description"), 0);
    EXPECT_STREQ(desc[0], "All DataDictionary entries as created by testrun");
    EXPECT_STREQ(desc[1], "Examples/Braking");
    EXPECT_EQ(desc[2], nullptr);
    free(desc);
    char **dict = nullptr;
    ASSERT_EQ(InfoGetTxt(&dict, inf, "DDict"), 0);
    std::vector<std::string> lines;
    for (char **l = dict; *l; ++l)
        lines.emplace_back(*l);
    free(dict);
    ASSERT_EQ(int(lines.size()), DDictGetCount());
    EXPECT_EQ(lines.front(), "TCPU \"\"");
    EXPECT_EQ(lines.back(), "ZAF.nQuantities \"\"");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Vhcl.PoI.ax_1 \"m/s^2\""), lines.end());
    InfoDelete(inf);

    EXPECT_EQ(DDictDumpDict(ddtest::scratchPath("dump/nodesc.info").c_str(), nullptr), 0);
    EXPECT_EQ(DDictDumpDict("/proc/forbidden/datadict.info", "x"), 1);
}

TEST_F(SelectTest, PrintShowsEveryEntry)
{
    double d4 = 0;
    tDDictEntry *e = DDefDouble4(nullptr, "Vhcl.D4", "", &d4, DVA_Private);
    DDictGetEntryOrFake("Vhcl.Fake");
    DDictSelect("Time");
    log->clear();
    DDictInfoPrint();
    EXPECT_TRUE(log->has("DDictEntries = " + std::to_string(DDictGetCount()) + "\n"));
    char expect[256];
    std::snprintf(expect, sizeof expect, "%-32s\t%-12s DVA:%s %-5s %-12s  %2d:%2d  %d  %p\n", "Vhcl.D4", "\"\"", "Prv",
                  "", "double4", 0, 0, 0, e->Var);
    EXPECT_TRUE(log->has(expect)) << expect;
    std::snprintf(expect, sizeof expect, "%-32s\t%-12s DVA:%s %-5s %-12s  %2d:%2d  %d  %p\n", "Time", "s", "   ", "",
                  "double", 0, 0, 1, static_cast<void *>(&time));
    EXPECT_TRUE(log->has(expect)) << expect;
    EXPECT_TRUE(log->has("DVA:    faked float"));
}

TEST_F(SelectTest, NonFiniteValuesAreReportedOnce)
{
    float f = 1;
    DDefFloat(nullptr, "Flt", "", &f, 0);
    sRoad = std::nan("");
    f = INFINITY;
    tcpu = 5;
    EXPECT_EQ(DDictValidate(0, 1.25), 2);
    EXPECT_TRUE(log->has("T=1.2500: Detected Inf/NaN in quantity: Vhcl.sRoad\n"));
    EXPECT_TRUE(log->has("Detected Inf/NaN in quantity: Flt\n"));
    EXPECT_EQ(DDictValidate(0, 1.5), 0);
    EXPECT_EQ(DDictValidate(1, 1.5), 2);
    DDictValidate_Restart();
    f = 0;
    EXPECT_EQ(DDictValidate(0, 2.0), 1);
    EXPECT_TRUE(DDictGetEntry("Vhcl.sRoad")->Flags & DDICT_FLAG_NONFINITE);
    EXPECT_FALSE(DDictGetEntry("Flt")->Flags & DDICT_FLAG_NONFINITE);
}
