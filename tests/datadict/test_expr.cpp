// test_expr.cpp — the run-time expression language: values of a table of expressions, the byte
// code of the cases the peephole rules touch, and the compile errors with their positions.
#include "test_expr_util.h"
#include "common/CaseName.h"

#include <cmath>

using namespace exprtest;
using ddtest::LogCapture;

namespace {

// Each row becomes one test: the fixture hands it to a TEST_P body, and INSTANTIATE_TEST_SUITE_P
// names that test from the row's text and index. The byte code and error tables below follow the
// same pattern. The plain TESTs after them build inputs that do not fit a table, such as generated
// or very long texts.
struct ValueCase {
    const char *text;
    double value;
};

// "-2 ** 2" is 4 because the minus binds before the power, while "2 ** 3 ** 2" groups from the
// right as 2 ** 9. "1 << 33" is 2 because the shift count wraps at 32. An assignment inside an
// expression takes everything to its right, so "2 * x = 3 + 4" stores 7 and yields 14. User
// variables start at 0, so "0 ? x = 3; x = x + 1; x" skips the first store and ends at 1.
const ValueCase valueCases[] = {
    // arithmetic and precedence
    {"2 + 3", 5},
    {"1 + 2 * 3 - 4 / 2", 5},
    {"(2 + 3) * 4", 20},
    {"10 - 2 - 3", 5},
    {"2 ** 3 ** 2", 512},
    {"-2 ** 2", 4},
    {"2 ** -1", 0.5},
    {"7 % -2", 1},
    {"-7 % 2", -1},
    {"1.2.3 + 0", 1.2},
    {"0x1F + 1", 32},
    {"1e3 + 2.5E-1", 1000.25},
    {"12L + 3ll", 15},
    // bit operations on 32-bit integers
    {"3.9 & 5.2", 1},
    {"5 | 2", 7},
    {"6 ^ 3", 5},
    {"~0", -1},
    {"1 << 33", 2},
    {"-8 >> 1", -4},
    {"1 << 31", -2147483648.0},
    // comparisons and logic (both operands always evaluated)
    {"1 == 1", 1},
    {"1 != 1", 0},
    {"2 < 3 && 3 <= 3", 1},
    {"1 > 2 || 2 >= 2", 1},
    {"1 ^^ 1", 0},
    {"0 ^^ 2", 1},
    {"!0 + !3", 1},
    {"1 + 2 == 3", 1},
    {"1 < 2 == 1", 1},
    {"(0/0) == (0/0)", 0},
    {"(0/0) != (0/0)", 1},
    {"bool(0/0)", 1},
    {"!(0/0)", 0},
    // conversions
    {"int(3.9)", 3},
    {"int(-3.9)", -3},
    {"int(1e12)", -2147483648.0},
    {"bool(-2)", 1},
    // conditionals, also next to constants that the compiler folds
    {"1 ? 2 : 3", 2},
    {"0 ? 2 : 3", 3},
    {"0?2:3", 3},
    {"0 ? 5", 0},
    {"1 ? 5", 5},
    {"0 ? 1 : 0 ? 2 : 3", 3},
    {"1 ? 0 ? 4 : 5 : 6", 5},
    {"(0/0) ? 1 : 2", 1},
    {"3 + (1 ? 1 : 2)", 4},
    {"3 + (0 ? 1 : 2)", 5},
    {"3 - (1 ? 1 : 2)", 2},
    {"10 + (0 ? 5)", 10},
    {"10 - (1 ? 5)", 5},
    {"(1 ? 2 : 3) + 4", 6},
    {"2 * (0 ? 3 : 4) + 1", 9},
    {"1 + (1 ? 2 : 3) + 4", 7},
    {"(x = 1 ? 5 : 6) + 2", 7},
    {"1 ? x = 3 : 4; x + 0", 3},
    {"0 ? x = 3; x = x + 1; x", 1},
    // built-in names
    {"g", 9.806},
    {"pi", 3.141592653589793},
    {"e", 2.718281828459045},
    {"sqrt(16) + abs(-3)", 7},
    {"max(1, 5, 3)", 5},
    {"min(4, 2, 8, 1, 9)", 1},
    {"max(1, 2, 3, 4, 5)", 5},
    {"atan(1, 1) * 4", 3.141592653589793},
    {"atan2(0, -1)", 3.141592653589793},
    {"round(-2.5)", -3},
    {"round(2.5)", 3},
    {"fract(-2.25)", -0.25},
    {"trunc(-2.7)", -2},
    {"sgn(0/0)", 0},
    {"sgn(-4)", -1},
    {"clamp(5, 0, 3)", 3},
    {"clamp(-1, 0, 3)", 0},
    {"mix(0, 10, 0.25)", 2.5},
    {"mix(0, 10, 2)", 10},
    {"len(3, 4)", 5},
    {"len(2, 3, 6)", 7},
    {"deg(pi)", 180},
    {"rad(180)", 3.141592653589793},
    {"copysign(3, -1)", -3},
    {"mod(-7, 2)", -1},
    {"ln2(8)", 3},
    {"ln10(1000)", 3},
    {"pow(2, 10)", 1024},
    {"exp(0) + ln(1)", 1},
    // user variables, assignments and increments
    {"x = 1; x", 1},
    {"x = 2; x += 3; x", 5},
    {"x = 2; x -= 3; x", -1},
    {"x = 2; x **= 3; x", 8},
    {"x = 1; x <<= 4; x", 16},
    {"x = 7; x %= 4; x", 3},
    {"x = 6; x &= 3; x |= 8; x ^= 1; x", 11},
    {"x = 1; x &&= 0; x", 0},
    {"x = 0; x ||= 2; x", 1},
    {"x = 5; x++", 5},
    {"x = 5; x++; x", 6},
    {"x = 5; ++x", 6},
    {"x = 5; x--; --x", 3},
    {"x = 3; y = x * 2; y", 6},
    {"x = x + 1; x = x + 1", 2},
    {"1 + (x = 3)", 4},
    {"2 * x = 3 + 4", 14},
    {"x = y = 4; x + y", 8},
    {"(x = 2; x * 10)", 20},
    {"(1;)", 1},
    {"x = 1;; x + 1", 2},
    {"return 7; 8", 7},
    {"5 + return 3", 3},
    {"PRT 2 + 3", 5},
    // texts
    {"int(\"42abc\")", 42},
    {"float(\"2.5\")", 2.5},
    {"float(\"x\")", 0},
    {"int(Fmt(\"%d\", 7.9) + \"1\")", 71},
    {"float(Fmt(\"%.2f\", pi))", 3.14},
    {"int(Fmt(\"%x\", 255) + \"0\")", 0},
    {"Log(\"%d\", 12345)", 5},
    {"Log(1, 2)", 4},
};

class ExprValues : public testing::TestWithParam<ValueCase> {
protected:
    // googletest builds a new fixture object for each row, so log lines from one expression do not
    // carry over in this member to the next.
    LogCapture log;
};

TEST_P(ExprValues, Evaluate)
{
    const ValueCase &c = GetParam();
    testing::internal::CaptureStdout(); // PRT prints
    const double v = eval(c.text);
    // The text is dropped, but the call is needed: googletest allows one stdout capture at a time,
    // so leaving it open would abort the next row.
    testing::internal::GetCapturedStdout();
    // The tolerance is relative for large values and never below 1e-12: an expected 1000.25 allows
    // about 1e-9, an expected 0 allows 1e-12. Without the floor of 1.0 a zero would have to match
    // exactly. A NaN result fails, since no comparison with it holds.
    EXPECT_NEAR(v, c.value, 1e-12 * std::max(1.0, std::fabs(c.value))) << c.text;
}

// googletest wants suffixes that are unique and free of spaces and operators, so the raw
// expression cannot serve as a name.
INSTANTIATE_TEST_SUITE_P(Table, ExprValues, testing::ValuesIn(valueCases),
                         [](const auto &i) { return vqtest::caseName(i.param.text, i.index); });

struct CodeCase {
    const char *text;
    // Compared as one whole string, spaces and line breaks included. A jump operand is an
    // instruction index, and the same number in brackets marks its landing. In "3 + (t ? 1 : 2)"
    // the landing [6] is the ADD itself: folding "DConst=2 ADD" into AddConst=2 would let the
    // branch that loads 1 jump past the addition. An assignment whose value is still needed ends
    // in SetTmp, one whose value is dropped in PopTmp.
    const char *code;
};

// Byte code where the peephole rules act, and where a jump landing keeps them from acting.
const CodeCase codeCases[] = {
    {"2 + 3", "DConst=2 AddConst=3 END\n"},
    {"x = 1; x", "DConst=1 PopTmp[0] Tmp[0] END\n"},
    {"x += 1", "Tmp[0] AddConst=1 SetTmp[0] END\n"},
    {"x = 5; x++", "DConst=5 PopTmp[0] Tmp[0] DUP AddConst=1 PopTmp[0] END\n"},
    {"t - 2", "DVar=t AddConst=-2 END\n"},
    {"t ? 1 : 2", "DVar=t JUMPz=4 DConst=1 JUMP=5 [4] DConst=2 \n [5] END\n"},
    {"t?1:2", "DVar=t JUMPz=4 DConst=1 JUMP=5 [4] DConst=2 \n [5] END\n"},
    {"t ? 1", "DVar=t JUMPz1=3 DConst=1 [3] END\n"},
    {"3 + (t ? 1 : 2)", "DConst=3 DVar=t JUMPz=5 DConst=1 JUMP=6 \n [5] DConst=2 [6] ADD END\n"},
    {"t ? x = 1 : 2; 5", "DVar=t JUMPz=5 DConst=1 SetTmp[0] JUMP=6 \n [5] DConst=2 [6] POP DConst=5 END\n"},
    {"cnt + -1", "UVar=cnt DConst=1 NEG ADD END\n"},
    {"sin(t)", "DVar=t FUNC1=sin END\n"},
    {"max(1, 2, 3, 4)", "DConst=1 DConst=2 DConst=3 DConst=4 FUNC4=max END\n"},
    {"Counter()", "FUNC0x=Counter END\n"},
    {"Log(\"a%d\", 1)", "Str=\"a%d\" DConst=1 Log=2,1 END\n"},
    {"Log(1)", "DConst=1 Log=1,0 END\n"},
    {"int(PRT \"3\")", "Str=\"3\" PRTS StrVal INT END\n"},
};

class ExprCode : public testing::TestWithParam<CodeCase> {};

TEST_P(ExprCode, Compile)
{
    const CodeCase &c = GetParam();
    // Starts at a value other than 0, so the check below cannot pass unless compile() has stored a
    // result.
    int rc = -99;
    UDFPtr u = compile(c.text, &rc);
    ASSERT_EQ(rc, 0) << c.text;
    EXPECT_EQ(byteCode(u.get()), c.code) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Table, ExprCode, testing::ValuesIn(codeCases),
                         [](const auto &i) { return vqtest::caseName(i.param.text, i.index); });

struct ErrorCase {
    std::vector<std::string> lines;
    // The sign matters: the test expects negative codes to be logged as errors and the positive 1
    // of "dead code" as a warning. Both leave the caller without an expression.
    int code;
    const char *message; // the logged line, without the source name
};

// The (<<) mark stands behind the last piece of text read, which is where the problem became
// certain. "pi = 3" is marked behind the "=", because only that turns the name into a target. A
// parenthesis cannot stay open across a line end, as "x = (1 +" followed by "2)" shows.
const ErrorCase errorCases[] = {
    {{"1 +"}, UDFErr_Syntax, "syntax error line 1:\n\t1 + (<<) "},
    {{"1 + * 2"}, UDFErr_Syntax, "syntax error line 1:\n\t1 + * (<<)  2"},
    {{"x = 1 2"}, UDFErr_Syntax, "syntax error line 1:\n\tx = 1 2 (<<) "},
    {{"\"text\""}, UDFErr_Syntax, "syntax error line 1:\n\t\"text\" (<<) "},
    {{"; 1"}, UDFErr_Syntax, "syntax error line 1:\n\t; (<<)  1"},
    {{"x = \"a\""}, UDFErr_Syntax, "syntax error line 1:\n\tx = \"a\" (<<) "},
    {{"float(1)"}, UDFErr_Syntax, "syntax error line 1:\n\tfloat(1 (<<) )"},
    {{"Par(x, y)"}, UDFErr_Syntax, "syntax error line 1:\n\tPar(x, y (<<) )"},
    {{"1 .5"}, UDFErr_Syntax, "syntax error line 1:\n\t1 . (<<) 5"},
    {{"x = 1", "y = (2 +"}, UDFErr_Syntax, "syntax error line 2:\n\ty = (2 + (<<) "},
    {{"x = (1 +", "2)"}, UDFErr_Syntax, "syntax error\n\tx = (1 + (<<) "},
    {{"# comment", "x = 1", "", "y = x +", "# end"}, UDFErr_Syntax, "syntax error line 4:\n\ty = x + (<<) "},
    {{"min(1)"}, UDFErr_UnknownFunc, "unknown func \"min\" line 1:\n\tmin(1) (<<) "},
    {{"nosuch(1, 2)"}, UDFErr_UnknownFunc, "unknown func \"nosuch\""},
    {{"t(1)"}, UDFErr_UnknownFunc, "unknown func \"t\""},
    {{"max(1,2,3,4,5,6,7,8,9,10,11)"}, UDFErr_TooComplex, "too complex line 1:"},
    {{"pi = 3"}, UDFErr_ReadOnly, "read-only var \"pi\" line 1:\n\tpi = (<<)  3"},
    {{"g += 1"}, UDFErr_ReadOnly, "read-only var \"g\""},
    {{"a.b = 1"}, UDFErr_UnknownVar, "unknown var \"a.b\""},
    {{"random = 1"}, UDFErr_UnknownVar, "unknown var \"random\""},
    {{"1; 2"}, 1, "dead code line 1:\n\t1; 2 (<<) "},
    {{"x = 1; x; 3"}, 1, "dead code"},
    {{"SP ThisTypeNameIsMuchLongerThan31Chars(a = 1)"}, UDFErr_BadName, "bad name/identifier"},
};

class ExprErrors : public testing::TestWithParam<ErrorCase> {
protected:
    LogCapture log;
};

TEST_P(ExprErrors, ReportPosition)
{
    const ErrorCase &c = GetParam();
    int rc = -99;
    UDFPtr u = compileLines(c.lines, &rc, "Test");
    EXPECT_EQ(rc, c.code);
    EXPECT_EQ(u, nullptr);
    // The source name given to compileLines() must head the logged line. On failure the first
    // captured line is printed, with a guard because indexing an empty list would be undefined.
    ASSERT_TRUE(log.has(std::string("Test: ") + c.message))
        << (ddtest::LogCapture::lines().empty() ? "(nothing logged)" : ddtest::LogCapture::lines()[0].text);
    const int kind = c.code < 0 ? LogKind_Err : LogKind_Warn;
    EXPECT_TRUE(log.has(c.message, kind));
}

INSTANTIATE_TEST_SUITE_P(Table, ExprErrors, testing::ValuesIn(errorCases),
                         [](const testing::TestParamInfo<ErrorCase> &i) {
                             // Uses the last source line as the name, so a row needs at least one
                             // line: back() on an empty vector is undefined.
                             return vqtest::caseName(i.param.lines.back(), i.index);
                         });

// Names that cannot be used do not stop the parser as a syntax error does: one pass logs all
// three. The result is the code shared by nosuch and min, not the read-only code raised between
// them.
TEST(ExprCompile, SeveralErrorsInOneTextAreAllReportedAndTheLastCodeReturned)
{
    LogCapture log;
    int rc = 0;
    UDFPtr u = compile("nosuch(1) + (pi = 2) + min(1)", &rc);
    EXPECT_EQ(u, nullptr);
    EXPECT_EQ(rc, UDFErr_UnknownFunc);
    EXPECT_TRUE(log.has("unknown func \"nosuch\""));
    EXPECT_TRUE(log.has("read-only var \"pi\""));
    EXPECT_TRUE(log.has("unknown func \"min\""));
}

TEST(ExprCompile, EmptyAndCommentOnlyTextsGiveNoExpression)
{
    for (const std::vector<std::string> &lines :
         {std::vector<std::string>{}, {""}, {"   ", "\t# only a comment", "#"}}) {
        int rc = -99;
        UDFPtr u = compileLines(lines, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(u, nullptr);
    }
    // A non-null junk pointer, never dereferenced here, shows that the compile call itself stores
    // null when there is nothing to compile.
    tUDF *u = reinterpret_cast<tUDF *>(1);
    EXPECT_EQ(UDF_CompileV(&u, nullptr, nullptr), 0);
    EXPECT_EQ(u, nullptr);
}

// Each line end closes a statement, so no semicolons are needed: x becomes 2, then 4, and the last
// line yields 5.
TEST(ExprCompile, LinesAreStatementsAndCommentsAnywhere)
{
    int rc = -1;
    UDFPtr u = compileLines({"# set-up", "  x = 2", "", "\t# twice", "x = x * 2", "x + 1"}, &rc);
    ASSERT_EQ(rc, 0);
    double v = 0;
    ASSERT_EQ(UDF_Eval(u.get(), &v), 0);
    EXPECT_EQ(v, 5);
}

TEST(ExprCompile, NamesAreCutAt120Characters)
{
    LogCapture log;
    // 130 characters split into a name of 120 and another of 10. Two names side by side are a
    // syntax error, whereas the name of exactly 120 characters further down works and gives 4 * 2.
    const std::string longName(130, 'a');
    int rc = 0;
    UDFPtr u = compile(longName + " = 1", &rc);
    EXPECT_EQ(rc, UDFErr_Syntax); // the 121st character starts a second name
    u = compile(std::string(120, 'b') + " = 4; " + std::string(120, 'b') + " * 2", &rc);
    ASSERT_EQ(rc, 0);
    double v = 0;
    EXPECT_EQ(UDF_Eval(u.get(), &v), 0);
    EXPECT_EQ(v, 8);
}

TEST(ExprCompile, NameEscapesAndColonsNeverMakeKeywords)
{
    LogCapture log;
    // The expression sees a backslash before the minus, which makes the minus part of the name.
    // Unescaped, this would read as my minus var.
    double v = eval("my\\-var = 3; my\\-var + 1");
    EXPECT_EQ(v, 4);
    int rc = 0;
    UDFPtr u = compile("Log::x = 1", &rc); // "Log::x" is a name, not the keyword
    EXPECT_EQ(rc, 0);
}

TEST(ExprCompile, SixtyFourthUserVariableIsRefused)
{
    LogCapture log;
    std::string text;
    // v0 to v62 take all 63 places, each holding its own number, so reading 62 back shows that the
    // last one has a place of its own. Adding v63 to the same text then crosses the limit.
    for (int i = 0; i < 63; i++)
        text += "v" + std::to_string(i) + " = " + std::to_string(i) + "; ";
    text += "v62";
    EXPECT_EQ(eval(text), 62);
    int rc = 0;
    UDFPtr u = compile(text + "; v63 = 1", &rc);
    EXPECT_EQ(rc, UDFErr_UnknownVar);
    EXPECT_TRUE(log.has("unknown var \"v63\""));
}

TEST(ExprCompile, DeepNestingIsRefusedAsSyntaxError)
{
    LogCapture log;
    // The limit is on nesting, not on text length: 12 levels compile and 60 do not. The two depths
    // only bracket the limit, so moving it between them goes unnoticed here.
    std::string deep = std::string(60, '(') + "1" + std::string(60, ')');
    int rc = 0;
    UDFPtr u = compile(deep, &rc);
    EXPECT_EQ(rc, UDFErr_Syntax);
    EXPECT_EQ(eval(std::string(12, '(') + "1" + std::string(12, ')')), 1);
    std::string chain = "2";
    for (int i = 0; i < 40; i++)
        chain = "1 ** " + chain; // right-associative: every level waits
    u = compile(chain, &rc);
    EXPECT_EQ(rc, UDFErr_Syntax);
}

TEST(ExprCompile, OverlongNumberLiteralIsRefused)
{
    LogCapture log;
    int rc = 0;
    UDFPtr u = compile("1" + std::string(600, '0'), &rc);
    EXPECT_EQ(rc, UDFErr_Syntax);
    // 301 digits are still accepted, and 1e300 is within the range of a double, so the comparison
    // works on a finite number.
    EXPECT_EQ(eval("1" + std::string(300, '0') + " > 1e299"), 1);
}

TEST(ExprCompile, StringsKeepAtMost511Characters)
{
    const std::string s(600, 'x');
    // Log yields the length of the logged text, which makes the cut visible as a number: 600
    // characters go in and 511 are counted.
    EXPECT_EQ(eval("Log(\"" + s + "\")"), 511);
    EXPECT_EQ(eval("Log(\"a\\tb\\\"c\\\\\")"), 6); // a, tab, b, quote, c, backslash
}

} // namespace
