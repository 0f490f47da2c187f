// Scanning rules of the infofile text format: line kinds, quoting and escapes in 1.1 and 1.0,
// continuation, sections and relative keys, text-key blocks, duplicates and the first line.
#include "test_info_util.h"

#include <gtest/gtest.h>

using namespace infotest;

namespace {

// Feeds small infofile texts to the scanner and compares the stored keys and values, the parse
// errors with their line numbers, and in places the text written back. Rows of ScanCase run
// through the parameterised Scan test, one line rule each; the tests after it cover rules that
// need several lines. Text starting with kHead11 is scanned by the 1.1 rules, text without a
// version line by the 1.0 rules. A parse error makes reading return 1 but doesn't discard the rest
// of the text, while -1 means that the format version was refused.
struct ScanCase {
    const char *name;
    bool v11;
    const char *body;  // lines after the first line
    const char *key;   // key to look up
    int kind;          // expected InfoKeyKind
    const char *value; // string value (kind 1)
    const char *error; // expected single parse error, or null
};

// The bodies are C++ literals, so "a\\=b" is a\=b in the file. In 1.1 the last unescaped "=" of a
// continued line separates: "k = a \" followed by "  c = d" gives key "ka c" with value "d". A
// closing quote counts only as the very last character, so a blank after it becomes part of the
// value. Rows with an error may still expect a value, as the line is kept.
const ScanCase kCases[] = {
    {"no blanks", true, "a=1\n", "a", 1, "1", nullptr},
    {"blanks around =", true, "a = 1\n", "a", 1, "1", nullptr},
    {"blanks after value", true, "a =   1   \n", "a", 1, "1", nullptr},
    {"empty value", true, "a =\n", "a", 1, "", nullptr},
    {"quoted value keeps end blanks", true, "a = \"  x  \"\n", "a", 1, "  x  ", nullptr},
    {"escaped = in key", true, "a\\=b = 1\n", "a=b", 1, "1", nullptr},
    {"quoted key keeps trailing blank", true, "\"a \" = 1\n", "a ", 1, "1", nullptr},
    {"hash in value", true, "a = x # y\n", "a", 1, "x # y", nullptr},
    {"backslash n is LF", true, "a = x\\ny\\rz\n", "a", 1, "x\ny\rz", nullptr},
    {"separators in value", true, "a = b:c=d[e]\n", "a", 1, "b:c=d[e]", nullptr},
    {"colon first makes text key", true, "a:b = c\n", "a", 2, nullptr, nullptr},
    {"blank inside key", true, "a b = 1\n", "a b", 1, "1", nullptr},
    {"no closing quote", true, "a = \"x y\n", "a", 1, "x y", "No closing double quotes."},
    {"quote then blank is no closing", true, "a = \"x\" \n", "a", 1, "x\" ", "No closing double quotes."},
    {"escaped closing quote", true, "a = \"x\\\"\n", "a", 1, "x\"", "No closing double quotes."},
    {"continued value", true, "k = a \\\n    b\n", "k", 1, "a b", nullptr},
    {"= on continuation line becomes separator", true, "k = a \\\n  c = d\n", "ka c", 1, "d", nullptr},
    {"escaped leading dot is absolute", true, "[S]\n\\.x = 1\n", ".x", 1, "1", nullptr},
    {"unknown line", true, "just words\n", "just words", 0, nullptr, "Unknown line type."},
    {"one backslash before $ is kept out", true, "a = \\$x\n", "a", 1, "$x", nullptr},
    {"two backslashes before $", true, "a = \\\\$x\n", "a", 1, "\\$x", nullptr},
    {"1.0 quotes toggle", false, "a = \"x y\" z\n", "a", 1, "x y z", nullptr},
    {"1.0 later = is ordinary", false, "a = b = c\n", "a", 1, "b = c", nullptr},
    {"1.0 double backslash", false, "a\\\\b = 1\n", "a\\b", 1, "1", nullptr},
    {"1.0 backslash n is n", false, "a = x\\ny\n", "a", 1, "xny", nullptr},
    {"1.0 quoted separator in key", false, "\"a=b\" = 1\n", "a=b", 1, "1", nullptr},
    {"1.0 unbalanced quotes", false, "a = \"x\n", "a", 1, "x", "Unbalanced double quotes."},
    {"1.0 continuation", false, "k = a \\\nb\n", "k", 1, "a b", nullptr},
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in its messages
// instead of a dump of bytes. It has to stay in the namespace of ScanCase.
void PrintTo(const ScanCase &c, std::ostream *os)
{
    *os << c.name;
}

class Scan : public testing::TestWithParam<ScanCase> {};

TEST_P(Scan, KeyKindValueAndError)
{
    const ScanCase &c = GetParam();
    Handle h;
    std::string text = (c.v11 ? kHead11 : std::string()) + c.body;
    tInfoErrMsg *e = nullptr;
    int rc = InfoReadMem(&e, h, text.data(), text.size());
    auto errs = errors(e);
    if (c.error) {
        // Must be an ASSERT: the next lines read errs[0], which doesn't exist when no error was
        // reported.
        ASSERT_EQ(errs.size(), 1u);
        EXPECT_EQ(errs[0].second, c.error);
        EXPECT_EQ(errs[0].first, c.v11 ? 2 : 1); // the first line of the body
        EXPECT_EQ(rc, 1);
    } else {
        // errs[0] is evaluated only when the expectation fails, and then the list has an entry.
        EXPECT_TRUE(errs.empty()) << errs[0].second;
        EXPECT_EQ(rc, 0);
    }
    // The mode takes no handle, so it applies beyond this test and is set back to 1 at the end. An
    // ASSERT in between would return early and leave substitution off for the tests that follow.
    InfoSetValueSubstMode(0); // show the stored values
    EXPECT_EQ(InfoKeyKind(h, c.key), c.kind);
    if (c.value) {
        EXPECT_EQ(str(h, c.key), c.value);
    }
    InfoSetValueSubstMode(1);
}

INSTANTIATE_TEST_SUITE_P(Lines, Scan, testing::ValuesIn(kCases), [](const testing::TestParamInfo<ScanCase> &i) {
    std::string n;
    // GoogleTest accepts only letters, digits and underscores in these names and wants them
    // unique. "a=b" and "a:b" would both become "a_b", so row names must differ in more than
    // punctuation. The cast matters because isalnum is undefined for negative char values.
    for (const char *p = i.param.name; *p; ++p)
        n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

TEST(InfoFormat, TextKeyBlockEndsAtEmptyLine)
{
    Handle h;
    tInfoErrMsg *e = nullptr;
    std::string text = kHead11 + "T:\n\tone\n    two\n\n\tthree\n";
    ASSERT_EQ(InfoReadMem(&e, h, text.data(), text.size()), 1);
    EXPECT_EQ(txt(h, "T"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(errors(e), (std::vector<std::pair<int, std::string>>{{6, "Unknown line type."}}));
}

TEST(InfoFormat, TextLinesKeepQuotesAndIndentRules)
{
    Handle h;
    // Only the outer quotes are taken off: they keep the blanks around "a", and a pair with
    // nothing inside gives an empty text line, which doesn't end the block as a truly empty line
    // would.
    std::string text = kHead11 + "T:\n\t\"  a  \"\n\t# not a comment\n  \tx = y\n\t\"\"\n  two blanks\n";
    tInfoErrMsg *e = nullptr;
    InfoReadMem(&e, h, text.data(), text.size());
    EXPECT_EQ(txt(h, "T"), (std::vector<std::string>{"  a  ", "# not a comment", "x = y", ""}));
    // two blanks and no tab are no indentation: the line is scanned on its own
    EXPECT_EQ(errors(e), (std::vector<std::pair<int, std::string>>{{7, "Unknown line type."}}));
}

// A continued text line stays text: the "=" and ":" of its continuation belong to it (a maneuver
// command broken over two lines keeps its comparison), where they would end a key line's key.
TEST(InfoFormat, ContinuedTextLineKeepsItsSeparators)
{
    Handle h;
    // The blank before the backslash stays and the indentation of the next line goes, which leaves
    // a single blank between "?" and "LogErr".
    std::string text = kHead11 + "T:\n\tCount > 0 ? \\\n\t    LogErr(\"at t = %.2f: hit\", t)\n\tend\n";
    tInfoErrMsg *e = nullptr;
    EXPECT_EQ(InfoReadMem(&e, h, text.data(), text.size()), 0);
    EXPECT_EQ(txt(h, "T"), (std::vector<std::string>{"Count > 0 ? LogErr(\"at t = %.2f: hit\", t)", "end"}));
}

TEST(InfoFormat, SectionPrefixAndRelativeKeys)
{
    Handle h;
    tInfoErrMsg *e = nullptr;
    std::string text = kHead11 + "[Vehicle]\n.Mass = 1000\nVehicle.Width = 2\n.Length = 4\nOther.Key = 1\n.Lost = 5\n";
    ASSERT_EQ(InfoReadMem(&e, h, text.data(), text.size()), 1);
    EXPECT_EQ(str(h, "Vehicle.Mass"), "1000");
    EXPECT_EQ(str(h, "Vehicle.Length"), "4"); // an absolute key under the prefix keeps it
    EXPECT_EQ(str(h, "Other.Key"), "1");
    EXPECT_EQ(InfoKeyKind(h, "Other.Lost"), 0);
    EXPECT_EQ(InfoKeyKind(h, ".Lost"), 0);
    EXPECT_EQ(errors(e), (std::vector<std::pair<int, std::string>>{{7, "Subkey, but no prefix defined."}}));
    EXPECT_EQ(keys(h, "", 1), (std::vector<std::string>{"Other", "Vehicle"}));
}

TEST(InfoFormat, SectionNamesIn11And10)
{
    Handle a, b;
    // The blank after "[" is dropped but the one before "]" is not, so the prefix is "Sec " and
    // the full key has a blank before its dot.
    readText(a, kHead11 + "[ Sec ]\n.x = 1\n");
    EXPECT_EQ(str(a, "Sec .x"), "1"); // blanks before "]" belong to the name
    readText(b, "[Sec]\n.x = 1\n");
    EXPECT_EQ(str(b, "Sec.x"), "1");
}

TEST(InfoFormat, DuplicateKeyTakesTheLaterLine)
{
    Handle h;
    tInfoErrMsg *e = nullptr;
    std::string text = kHead11 + "a = 1\nb = 2\na = 3\n";
    EXPECT_EQ(InfoReadMem(&e, h, text.data(), text.size()), 1);
    EXPECT_EQ(str(h, "a"), "3");
    EXPECT_EQ(errors(e), (std::vector<std::pair<int, std::string>>{{4, "Duplicate key."}}));
    EXPECT_EQ(written(h), text); // the earlier line stays in the file
}

TEST(InfoFormat, KeysAreCutAt511Characters)
{
    Handle h;
    std::string longKey(600, 'k');
    // The key is found under its first 511 characters, so longer keys that differ only after that
    // point can't be told apart.
    readText(h, kHead11 + longKey + " = v\n");
    EXPECT_EQ(str(h, std::string(511, 'k').c_str()), "v");
}

// What reading a given first line must lead to: the return code, InfoErrno afterwards, and the
// version as major times 1000 plus minor, so 1.1 is 1001 and 2 is 2000.
struct FirstLineCase {
    const char *first;
    int rc;
    int errnoAfter;
    int version;
};

TEST(InfoFormat, FirstLineDecidesTheVersion)
{
    // Letter case and leading blanks don't matter, and a first line that names no version counts
    // as 1.0. Versions 1.2 and 2 are refused with code 5, but the handle still tells which version
    // was found.
    const FirstLineCase cases[] = {
        {"#INFOFILE1.1 - Do not remove this line!", 0, 0, 1001},
        {"#infofile1.1 - lower case", 0, 0, 1001},
        {"  #INFOFILE1 - Do not remove this line!", 0, 0, 1000},
        {"#INFOFILE1.2 - Do not remove this line!", -1, 5, 1002},
        {"#INFOFILE2 - Do not remove this line!", -1, 5, 2000},
        {"# just a comment", 0, 0, 1000},
        {"#@@_internal marker", 0, 0, 1000},
    };
    for (const FirstLineCase &c : cases) {
        Handle h;
        std::string text = std::string(c.first) + "\na = 1\n";
        EXPECT_EQ(readText(h, text), c.rc) << c.first;
        EXPECT_EQ(InfoErrno, c.errnoAfter) << c.first;
        EXPECT_EQ(InfoGetFormatVersion(h), c.version) << c.first;
    }
}

TEST(InfoFormat, RecognisedFirstLinesAreRemoved)
{
    Handle plain, marker;
    // An ordinary comment is content and is written back below the new first line, whereas the
    // "#@@_" marker is replaced by it. Both texts were read as 1.0 and come out with the 1.1 first
    // line.
    readText(plain, "# just a comment\na = 1\n");
    EXPECT_EQ(written(plain), kHead11 + "# just a comment\na = 1\n");
    readText(marker, "#@@_internal\na = 1\n");
    EXPECT_EQ(written(marker), kHead11 + "a = 1\n");
}

} // namespace
