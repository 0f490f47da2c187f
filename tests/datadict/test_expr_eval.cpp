// test_expr_eval.cpp — the evaluator with its surroundings: quantities of the dictionary read,
// written and linked late, typed stores, a caller's lookup function with base-relative variables,
// the bounded value stack and text area, strict format directives, messages to clients with
// their flood budget, maneuver jumps, texts compiled from outside, scratchpad statements and
// parameter values.
#include "InfoUtils.h"
#include "Scratchpad.h"
#include "test_expr_util.h"
#include "common/CaseName.h"

#include <cmath>
#include <cstddef>
#include <cstring>

using namespace exprtest;
using ddtest::LogCapture;

namespace {

// Builds the form in which Log() texts reach the log: two tabs in front, unless the text already
// starts with a tab, and a newline behind. "50%%" becomes tab, tab, "50%%", newline. LogWarn and
// LogErr texts arrive without this dressing, so they are compared directly.
std::string infoLine(const std::string &s)
{
    return (s.empty() || s[0] != '\t' ? "\t\t" + s : s) + "\n";
}

// Compares the whole text, where has() is content with a part of it. An extra character in the
// formatted output therefore counts as a failure.
bool loggedExactly(const std::string &text)
{
    for (const ddtest::LoggedLine &l : LogCapture::lines())
        if (l.text == text)
            return true;
    return false;
}

// Declares dictionary entries that point straight at the members below, so an expression works on
// these very fields and a test can check them without going through the dictionary. The starting
// values return for each test, because googletest constructs a new object every time.
class ExprQuantities : public ddtest::DictTest {
protected:
    void SetUp() override
    {
        // The override replaces the base version, so the base set-up runs only because it is
        // called here, ahead of the definitions.
        ddtest::DictTest::SetUp();
        DDefDouble(nullptr, "Q.a", "", &a, DVA_IO_Out);
        DDefDouble(nullptr, "Q.b", "", &b, DVA_IO_Out);
        DDefDouble(nullptr, "Q.c", "", &c, DVA_IO_Out);
        DDefInt(nullptr, "Q.d", "", &d, DVA_IO_Out);
        DDefUChar(nullptr, "Q.uc", "", &uc, DVA_IO_Out);
        DDefFloat(nullptr, "Q.f", "", &f, DVA_IO_Out);
        DDefULLong(nullptr, "Q.ull", "", &ull, DVA_IO_Out);
    }
    double a = 2, b = 3, c = 0;
    int d = 1;
    unsigned char uc = 200;
    float f = 0.5f;
    // The top bit is set, so a read through a signed 64-bit type would come out negative. Only the
    // four highest bits are used, which a double holds exactly, and the test can compare for
    // equality.
    unsigned long long ull = 0xF000000000000000ull;
};

TEST_F(ExprQuantities, ReadThroughTheirEntriesInTheirTypes)
{
    // With the starting values this is 2 * 3 + sin(0) = 6, which is above 0.5, and 1 < 3, so the
    // logical result is 1.
    EXPECT_EQ(eval("Q.a * Q.b + sin(Q.c) > 0.5 && Q.d < 3"), 1);
    EXPECT_EQ(eval("Q.uc + Q.f"), 200.5);
    EXPECT_EQ(eval("Q.ull"), 17293822569102704640.0); // no sign error
    EXPECT_EQ(eval("Qu::Q.a + 1"), 3);
    UDFPtr u = compile("Q.a");
    a = 7; // the entry is read at evaluation time
    double v = 0;
    ASSERT_EQ(UDF_Eval(u.get(), &v), 0);
    EXPECT_EQ(v, 7);
}

TEST_F(ExprQuantities, AssignmentsGoThroughDirectVariableAccess)
{
    UDFPtr u = compile("Q.a = Q.a * 10; Q.uc = 300; Q.d += 2");
    ASSERT_NE(u, nullptr);
    // Checks the route and not just the outcome: a plain store into the variable would leave the
    // same 20 in a.
    EXPECT_NE(byteCode(u.get()).find("PopDictVar"), std::string::npos);
    ASSERT_EQ(UDF_Eval(u.get(), nullptr), 0);
    EXPECT_EQ(a, 20);  // applied at once
    EXPECT_EQ(uc, 44); // converted to the quantity's type
    EXPECT_EQ(d, 3);
}

TEST_F(ExprQuantities, QuPrefixCreatesADoubleQuantityOnAssignment)
{
    EXPECT_EQ(eval("Qu::User.made = 3; User.made * 2"), 6);
    tDDictEntry *e = DDictGetEntry("User.made");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Type, DDType_Double);
    EXPECT_EQ(e->DVAPlace, DVA_IO_Out);
    // The new entry brings its own storage, reached through Var. The second assignment below
    // changes the value behind this same pointer, so the entry is reused and not created again.
    EXPECT_EQ(*(double *)e->Var, 3);
    EXPECT_EQ(eval("Qu::User.made = Qu::User.made + 1"), 4); // exists now: written through DVA
    EXPECT_EQ(*(double *)e->Var, 4);

    int rc = 0;
    UDFPtr u = compile("Not.there = 1", &rc); // without the prefix a dotted name is unknown
    EXPECT_EQ(rc, UDFErr_UnknownVar);
    // A refused assignment must not leave an entry behind in the dictionary.
    EXPECT_EQ(DDictGetEntry("Not.there"), nullptr);
}

TEST_F(ExprQuantities, NamesUnknownAtCompileTimeAreLinkedLater)
{
    double late = 4, later = 5;
    // These three must be compiled before the definitions below. Reading an unknown dotted name is
    // no compile error: it becomes an UnknownVar instruction that UDF_Link or the first evaluation
    // replaces. Assigning to such a name is refused at once.
    UDFPtr linked = compile("Late.a * 2");
    UDFPtr atEval = compile("Late.b + 1");
    UDFPtr missing = compile("Late.none + Late.a");
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(byteCode(linked.get()), "UnknownVar=Late.a DConst=2 MUL END\n");
    DDefDouble(nullptr, "Late.a", "", &late, DVA_IO_Out);
    DDefDouble(nullptr, "Late.b", "", &later, DVA_IO_Out);

    EXPECT_EQ(UDF_Link(linked.get()), 1);
    double v = 0;
    ASSERT_EQ(UDF_Eval(linked.get(), &v), 0);
    EXPECT_EQ(v, 8);

    ASSERT_EQ(UDF_Eval(atEval.get(), &v), 0); // resolved in place by the first evaluation
    EXPECT_EQ(v, 6);
    // rfind with position 0 tests for a prefix only. The listing now starts with DPtr, so the
    // evaluation rewrote the instruction and later runs need no lookup.
    EXPECT_EQ(byteCode(atEval.get()).rfind("DPtr=", 0), 0u);

    // Drops earlier lines, so the check after UDF_Link can only be met by what that call logs.
    log->clear();
    EXPECT_EQ(UDF_Link(missing.get()), UDFErr_UnknownVar);
    EXPECT_TRUE(log->has("unknown var \"Late.none\"", LogKind_Err));
    ASSERT_EQ(UDF_Eval(missing.get(), &v), 0); // the unknown name reads 0 from then on
    // One unresolved name does not spoil the others: Late.none counts as 0 and Late.a gives its 4.
    EXPECT_EQ(v, 4);
    EXPECT_EQ(UDF_Link(nullptr), 0);
}

TEST_F(ExprQuantities, UnknownNameFailsTheEvaluationOnceThenReadsZero)
{
    UDFPtr u = compile("x = 7; Never.declared", nullptr, "Maneuver 2");
    double v = -1;
    // The error is returned by the first evaluation only. A caller that ignores this code sees an
    // ordinary 0 from then on, with just the log line to tell why.
    EXPECT_EQ(UDF_Eval(u.get(), &v), UDFErr_UnknownVar);
    EXPECT_TRUE(log->has("Maneuver 2: unknown var \"Never.declared\"", LogKind_Err));
    EXPECT_EQ(UDF_Eval(u.get(), &v), 0);
    EXPECT_EQ(v, 0);
}

TEST_F(ExprQuantities, FakedEntryIsLinkedWithTheTypeItsOwnerDeclares)
{
    // The entry exists before its owner has declared a variable, so the expression is compiled
    // against a placeholder. Type and address must be picked up after DDefDouble, or the result
    // could not be 2.5 + 1.
    DDictGetEntryOrFake("Fk.v");
    UDFPtr u = compile("Fk.v + 1");
    double owner = 2.5;
    DDefDouble(nullptr, "Fk.v", "", &owner, DVA_IO_Out);
    double v = 0;
    ASSERT_EQ(UDF_Eval(u.get(), &v), 0);
    EXPECT_EQ(v, 3.5);
}

struct StoreCase {
    const char *text;
    double readBack;
};

// These variables are registered by address and the names outlive the test body, so they need
// static storage; locals would leave dangling pointers behind.
int8_t vI8;
int16_t vI16;
int32_t vI32;
int64_t vI64;
uint8_t vU8;
uint16_t vU16;
uint32_t vU32;
uint64_t vU64;
float vF;

TEST(ExprStores, ConvertToTheVariablesType)
{
    // Keeps a repeated run in the same process from registering the names again. A second
    // registration would not replace the first but be found ahead of it, as rt.f shows further
    // down.
    static bool registered = false;
    if (!registered) {
        registered = true;
        // Kind and type are packed into one number. The minus 1 belongs to that encoding, and
        // instLookup builds its return values the same way.
        UDF_AddVarFunc("sv.i8", UDFKind_Var + UDFType_Char - 1, &vI8, 0);
        UDF_AddVarFunc("sv.i16", UDFKind_Var + UDFType_Short - 1, &vI16, 0);
        UDF_AddVarFunc("sv.i32", UDFKind_Var + UDFType_Int - 1, &vI32, 0);
        UDF_AddVarFunc("sv.i64", UDFKind_Var + UDFType_LLong - 1, &vI64, 0);
        UDF_AddVarFunc("sv.u8", UDFKind_Var + UDFType_UChar - 1, &vU8, 0);
        UDF_AddVarFunc("sv.u16", UDFKind_Var + UDFType_UShort - 1, &vU16, 0);
        UDF_AddVarFunc("sv.u32", UDFKind_Var + UDFType_UInt - 1, &vU32, 0);
        UDF_AddVarFunc("sv.u64", UDFKind_Var + UDFType_ULLong - 1, &vU64, 0);
        UDF_AddVarFunc("sv.f", UDFKind_Var + UDFType_Float - 1, &vF, 0);
    }
    // Integers of 8 and 16 bits keep the low bits: 300 in a uint8_t gives 300 - 256 = 44, and
    // 70000 in an int16_t gives 70000 - 65536 = 4464. Values beyond the 32-bit or 64-bit signed
    // range give the lowest integer, fractions are cut towards zero, and a float that overflows
    // becomes infinite.
    const struct {
        const char *assign, *read;
        double value;
    } cases[] = {
        {"sv.u8 = 300", "sv.u8", 44},
        {"sv.i32 = -1.5", "sv.i32", -1},
        {"sv.i32 = 1e12", "sv.i32", -2147483648.0},
        {"sv.i8 = 200", "sv.i8", -56},
        {"sv.i16 = 70000", "sv.i16", 4464},
        {"sv.u16 = -1", "sv.u16", 65535},
        {"sv.u32 = -1", "sv.u32", 4294967295.0},
        {"sv.u64 = 2 ** 63", "sv.u64", 9223372036854775808.0},
        {"sv.u64 = 2 ** 64 + 2 ** 62 * 3", "sv.u64", 9223372036854775808.0},
        {"sv.i64 = 1e30", "sv.i64", -9223372036854775808.0},
        {"sv.f = 0.1", "sv.f", (double)0.1f},
        {"sv.f = 1e300", "sv.f", HUGE_VAL},
        {"sv.i32 = 5; sv.i32++; sv.i32 *= 2", "sv.i32", 12},
    };
    for (const auto &c : cases) {
        eval(c.assign);
        // Reads back in an evaluation of its own, since an assignment yields the value assigned
        // and not the one stored. Exact comparison works because every expected value is one the
        // variable can hold; 0.1 is therefore compared as 0.1f widened to double.
        EXPECT_EQ(eval(c.read), c.value) << c.assign;
    }
    EXPECT_EQ(eval("sv.u8 = 300"), 300); // the assignment's value is the value assigned
}

// The order of the fields shows up in the expected byte code: count lies at offset 0 (bp+0) and
// gain, aligned to 8 bytes, at offset 8 (bp+8).
struct Inst {
    int count;
    double gain;
};

// The compiler calls this while it resolves names. It hands back an offset through extra instead
// of an address, and the base given to UDF_EvalX is added at evaluation, so one compiled
// expression can serve many Inst objects. UDFKind_NotFound passes the name on, which is how sqrt
// still reaches the built-in function.
int instLookup(void *data, const char *name, int nArgs, int isTarget, void **addr, int *extra)
{
    (void)addr;
    (void)isTarget;
    // data is the pointer given to UDF_CompileX, here a counter in the test.
    int *asked = static_cast<int *>(data);
    (*asked)++;
    if (nArgs != 0)
        return UDFKind_NotFound;
    if (std::strcmp(name, "gain") == 0) {
        *extra = offsetof(Inst, gain);
        return UDFKind_Base + UDFType_Double - 1;
    }
    if (std::strcmp(name, "count") == 0) {
        *extra = offsetof(Inst, count);
        return UDFKind_Base + UDFType_Int - 1;
    }
    return UDFKind_NotFound;
}

TEST(ExprLookup, BaseRelativeVariablesNeedABase)
{
    int asked = 0;
    std::string line = "count = count + 1; gain * sqrt(4)";
    // The list of lines ends with a null pointer. The entries point into the string above, which
    // must stay alive and unchanged during the compile.
    char *lines[] = {line.data(), nullptr};
    tUDF *raw = nullptr;
    ASSERT_EQ(UDF_CompileX(&raw, lines, "Cosim", instLookup, &asked), 0);
    UDFPtr u(raw);
    // count is looked up twice and gain once. The check is a lower bound, because the compiler may
    // ask for sqrt as well.
    EXPECT_GE(asked, 3);
    EXPECT_EQ(u->NeedsBase, 1);
    EXPECT_EQ(byteCode(u.get()), "SVar=bp+0 AddConst=1 PopIPtr=bp+0 DVar=bp+8 DConst=4 FUNC1=sqrt MUL END\n");
    double v = -1;
    EXPECT_EQ(UDF_Eval(u.get(), &v), UDFErr_NoBase);
    EXPECT_EQ(v, -1); // nothing ran
    Inst inst{4, 1.5};
    ASSERT_EQ(UDF_EvalX(u.get(), &v, &inst), 0);
    // gain * sqrt(4) is 1.5 * 2, and the first statement has raised count from 4 to 5 in the
    // caller's object.
    EXPECT_EQ(v, 3);
    EXPECT_EQ(inst.count, 5);
    EXPECT_EQ(UDF_Eval(nullptr, &v), UDFErr_Eval);
    // The lookup function is for that compilation only.
    int rc = 0;
    UDFPtr plain = compile("gain + 1", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(plain->NeedsBase, 0);
}

double twice(double x)
{
    return 2 * x;
}
// Differs from twice() so that the result tells which of two registrations under one name is used:
// rt.f(2) gives 6, not 4.
double thrice(double x)
{
    return 3 * x;
}
// state is a block that belongs to one call site in one compiled expression. It must start out
// zeroed and keep its content between evaluations for the running sum to be right.
double accumulate(void *state, double x)
{
    return *(double *)state += x;
}
// The form for any number of arguments: they arrive as an array with a count. An empty list would
// give 0.
double sumAll(const double *v, int n)
{
    double s = 0;
    for (int i = 0; i < n; i++)
        s += v[i];
    return s;
}
double myConst = 2.5;

TEST(ExprLookup, NamesAddedAtRunTime)
{
    static bool added = false;
    if (!added) {
        added = true;
        UDF_AddVarFunc("rt.const", UDFKind_Const, &myConst, 0);
        UDF_AddVarFunc("rt.f", UDFKind_Func0 + 1, (void *)twice, 0);
        UDF_AddVarFunc("rt.f", UDFKind_Func0 + 1, (void *)thrice, 0); // found first
        // The last argument is the size of the state block, here 8 bytes for one double. A size
        // other than 0 also changes the signature called: the state pointer comes before the
        // declared argument.
        UDF_AddVarFunc("rt.acc", UDFKind_Func0 + 1, (void *)accumulate, 8);
        UDF_AddVarFunc("rt.sum", UDFKind_FuncN, (void *)sumAll, 0);
    }
    EXPECT_EQ(eval("rt.f(2)"), 6);
    EXPECT_EQ(eval("rt.sum(1, 2, 3, 4, 5)"), 15);
    UDFPtr c = compile("rt.const * 2");
    myConst = 100; // a constant is compiled into its value
    double v;
    UDF_Eval(c.get(), &v);
    EXPECT_EQ(v, 5);
    int rc = 0;
    UDFPtr ro = compile("rt.const = 1", &rc);
    EXPECT_EQ(rc, UDFErr_ReadOnly);
    UDFPtr acc = compile("rt.acc(1) * 100 + rt.acc(2)"); // two call sites, two states
    // The first run gives 1 * 100 + 2 = 102. In the second the sums have grown to 2 and 4, giving
    // 204. A state shared by both call sites would give another number.
    UDF_Eval(acc.get(), &v);
    UDF_Eval(acc.get(), &v);
    EXPECT_EQ(v, 204);
    EXPECT_EQ(UDF_AddVarFunc("", 0, nullptr, 0), -1);
    EXPECT_EQ(UDF_AddVarFunc("x", 41, nullptr, 0), -1);

    testing::internal::CaptureStdout();
    UDF_PrintHashStat();
    const std::string stat = testing::internal::GetCapturedStdout();
    EXPECT_NE(stat.find("#hash_slots: "), std::string::npos);
    EXPECT_NE(stat.find("/503\n"), std::string::npos);
}

TEST(ExprSimInfo, TimeDistanceAndCycle)
{
    // UDF_SimInfo is global, so whatever earlier tests left there has to be cleared. With ManNo at
    // -1 the first UDF_SetSimInfo already counts as a maneuver change; the second call keeps
    // number 1 and adds none.
    UDF_ResetSimInfo();
    EXPECT_EQ(UDF_SimInfo.ManNo, -1);
    EXPECT_EQ(UDF_SimInfo.SignalBudget, 200);
    UDF_SetSimInfo(1, 0.5, 10);
    // cnt is still 0 after the first call, so the sum is 0.5 + 10. It counts the calls that follow
    // the first one.
    EXPECT_EQ(eval("t + s + cnt"), 10.5);
    UDF_SetSimInfo(1, 0.501, 10.1);
    EXPECT_EQ(UDF_SimInfo.ManChanges, 1);
    EXPECT_EQ(eval("cnt"), 1);
    UDF_SetSimInfo(2, 0.502, 10.2);
    EXPECT_EQ(UDF_SimInfo.ManChanges, 2);
}

// Gives "1, 2, 3" for n = 3 and an empty text for 0. Each number is a separate argument, so n sets
// how many values wait on the stack when Log runs.
std::string logArgs(int n)
{
    std::string s;
    for (int i = 1; i <= n; i++)
        s += (i > 1 ? ", " : "") + std::to_string(i);
    return s;
}

TEST(ExprLimits, ValueStackOverflowEndsTheEvaluationWithAnError)
{
    LogCapture log;
    // 62 arguments and the waiting 1 make 63 values, which fit. The second expression has one more
    // operand waiting, and that 64th value is too many.
    UDFPtr fits = compile("1 + Log(" + logArgs(62) + ")");
    double v = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(UDF_Eval(fits.get(), &v), 0);
    UDFPtr over = compile("1 + (2 + Log(" + logArgs(62) + "))", nullptr, "Deep");
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(UDF_Eval(over.get(), &v), UDFErr_StackOverflow);
    // A repeated run fails again with the same code, but the message is not logged a second time,
    // so an expression evaluated in every cycle cannot fill the log.
    EXPECT_EQ(UDF_Eval(over.get(), &v), UDFErr_StackOverflow);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.count("Deep: value stack overflow"), 1); // reported once per expression
    int rc = 0;
    // Here the argument count alone is too high, so the compiler refuses the call before any
    // evaluation.
    UDFPtr tooMany = compile("Log(" + logArgs(64) + ")", &rc);
    EXPECT_EQ(rc, UDFErr_TooComplex);
}

TEST(ExprLimits, TextAreaOverflowEndsTheEvaluationWithAnError)
{
    LogCapture log;
    const std::string s = "\"" + std::string(511, 'x') + "\"";
    // Each literal just meets the limit of 511 characters, so the compiler accepts them all. Only
    // the evaluation, on its way to a text of 2044 characters, runs out of room.
    UDFPtr concat = compile("Log(Fmt(" + s + ") + Fmt(" + s + ") + Fmt(" + s + ") + Fmt(" + s + "))");
    ASSERT_NE(concat, nullptr);
    double v = 0;
    EXPECT_EQ(UDF_Eval(concat.get(), &v), UDFErr_TextOverflow);
    // A short format with a huge result: 1e300 with 999 decimals takes 1301 characters and each 1
    // takes 1001, so with two spaces 3305 are needed. The bound has to hold for the output, not
    // for the format.
    UDFPtr wide = compile("Log(\"%999.999f %999.999f %999.999f\", 1e300, 1, 1)");
    EXPECT_EQ(UDF_Eval(wide.get(), &v), UDFErr_TextOverflow);
    const std::string shorter = "\"" + std::string(400, 'x') + "\"";
    UDFPtr fine = compile("Log(" + shorter + " + " + shorter + ")"); // 801 + 801 bytes fit
    EXPECT_EQ(UDF_Eval(fine.get(), &v), 0);
    EXPECT_EQ(v, 800);
}

struct FormatCase {
    const char *args; // inside Log( )
    const char *text; // the logged text
};

// Without a format each value is printed behind a space; values left over after the last directive
// are appended the same way, so "a=%g" with 1, 2, 3 gives "a=1 2 3". Once the values are used up,
// the rest of the format is copied as it stands: "%d%%" keeps both percent signs, while the "%%"
// ahead of a used value shrinks to one.
const FormatCase formatCases[] = {
    {"\"v=%5.2f n=%d\", 3.14159, 7.9", "v= 3.14 n=7"},
    {"1, 2", " 1 2"},
    {"\"%%%d\", 50", "%50"},
    {"\"%d%%\", 50", "50%%"},
    {"\"100%% sure\"", "100%% sure"},
    {"\"%-6d|%+d|%08.3f\", 42, 42, 3.14159", "42    |+42|0003.142"},
    {"\"%x %X %#x\", 255, 255, 255", "ff FF 0xff"},
    {"\"%ld %d\", 1e12, 1e12", "1000000000000 -2147483648"},
    {"\"%llx\", 2 ** 36", "1000000000"},
    {"\"%e|%g\", 12345.678, 0.0001", "1.234568e+04|0.0001"},
    {"\"%.f\", 2.5", "2"},
    {"\"a=%g\", 1, 2, 3", "a=1 2 3"},
    // refused directives: the "%" is copied and the values follow at the end
    {"\"%*d\", 5, 7", "%*d 5 7"},
    {"\"%1$d\", 5", "%1$d 5"},
    {"\"%n%s%p\", 5", "%n%s%p 5"},
    {"\"%hd\", 5", "%hd 5"},
    {"\"%#d\", 5", "%#d 5"},
    {"\"%1000d|%.1000f\", 5", "%1000d|%.1000f 5"},
    {"\"%'d\", 5", "%'d 5"},
    {"\"%\", 5", "% 5"},
    {"\"%ls\", 5", "%ls 5"},
};

class ExprFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(ExprFormats, StrictDirectives)
{
    LogCapture log;
    const FormatCase &c = GetParam();
    UDFPtr u = compile(std::string("Log(") + c.args + ")");
    ASSERT_NE(u, nullptr) << c.args;
    double len = 0;
    ASSERT_EQ(UDF_Eval(u.get(), &len), 0);
    EXPECT_TRUE(loggedExactly(infoLine(c.text)))
        << c.args << " logged " << (LogCapture::lines().empty() ? "" : LogCapture::lines()[0].text);
    // The result counts only the formatted text, without the tabs and the newline that infoLine()
    // adds.
    EXPECT_EQ(len, std::strlen(c.text));
}

INSTANTIATE_TEST_SUITE_P(Table, ExprFormats, testing::ValuesIn(formatCases),
                         [](const auto &i) { return vqtest::caseName(i.param.args, i.index); });

TEST(ExprLogs, WarningsAndErrorsInClassZero)
{
    LogCapture log;
    eval("LogWarn(\"w=%d\", 3)");
    eval("Warning(\"w2\")");
    eval("LogErr(\"e=%.1f\", 2)");
    eval("Error(\"e2\")");
    // Stops the test if the number of lines is off, because the checks below index into the list.
    ASSERT_EQ(LogCapture::lines().size(), 4u);
    EXPECT_EQ(LogCapture::lines()[0].kind, LogKind_Warn);
    EXPECT_EQ(LogCapture::lines()[0].errClass, EC_General);
    EXPECT_EQ(LogCapture::lines()[0].text, "w=3");
    EXPECT_EQ(LogCapture::lines()[2].kind, LogKind_Err);
    EXPECT_EQ(LogCapture::lines()[2].text, "e=2.0");
    EXPECT_EQ(LogCapture::lines()[3].text, "e2");
}

class ExprMessages : public ClientTest {};

// Builds the expected message: the name in the first 8 bytes, padded with zeros, the time as a raw
// double in the next 8, then the items. The name must not exceed 8 characters, or it would run
// into the bytes of the time.
Bytes withTime(const char *name, double time, const std::string &rest)
{
    // Sized once and filled: g++ 12 at -O3 warns wrongly (array-bounds) on inserting into the vector.
    Bytes b(16 + rest.size(), 0);
    std::memcpy(b.data(), name, std::strlen(name));
    std::memcpy(b.data() + 8, &time, 8);
    if (!rest.empty())
        std::memcpy(b.data() + 16, rest.data(), rest.size());
    return b;
}

TEST_F(ExprMessages, SignalTclEvalAndTestLogLayouts)
{
    UDF_ResetSimInfo();
    UDF_SetSimInfo(0, 1.5, 0);
    EXPECT_EQ(eval("signal(\"go\", 3, \"x\" + \"y\")"), 3);
    // Items are separated by zero bytes and the last has none behind it, hence the explicit
    // length: 3 + 2 + 2 = 7. The literal is split after each zero because "\03" in one piece would
    // be read as a single octal escape.
    EXPECT_EQ(nextMessage(), withTime("signal", 1.5,
                                      std::string("go\0"
                                                  "3\0"
                                                  "xy",
                                                  7)));
    EXPECT_EQ(eval("TclEval(\"puts\", 0.25)"), 2);
    // This layout carries no time: the name is closed by a zero byte and the items follow, 8 + 5 +
    // 4 = 17 bytes.
    EXPECT_EQ(nextMessage(), bytesOf(std::string("tcleval\0"
                                                 "puts\0"
                                                 "0.25",
                                                 17)));
    EXPECT_EQ(eval("TestLog(\"case1\", \"v=%d\", 3)"), 3);
    EXPECT_EQ(nextMessage(), withTime("testlog", 1.5,
                                      std::string("case1\0"
                                                  "v=3",
                                                  9)));
}

TEST_F(ExprMessages, SignalSkipsTheCycleRightAfterItsLastCall)
{
    UDF_ResetSimInfo();
    UDFPtr u = compile("signal(\"tick\")");
    std::vector<double> out;
    // A call is skipped if the same call site also ran in the cycle before, even if that call was
    // skipped itself. Cycle 0 sends, 1 and 2 are skipped, 3 has no call, so 4 sends again and 5 is
    // skipped. This gives 1, 0, 0, 1, 0 and two messages.
    for (int cycle = 0; cycle < 6; cycle++) {
        UDF_SetSimInfo(0, cycle * 0.001, 0);
        if (cycle == 3)
            continue; // not evaluated in this cycle
        double v;
        UDF_Eval(u.get(), &v);
        out.push_back(v);
    }
    EXPECT_EQ(out, (std::vector<double>{1, 0, 0, 1, 0}));
    EXPECT_FALSE(nextMessage().empty());
    EXPECT_FALSE(nextMessage().empty());
    EXPECT_TRUE(nextMessage(200).empty());
}

TEST_F(ExprMessages, FloodBudgetStopsTheTwentyFirstSignalOfACycle)
{
    UDF_ResetSimInfo();
    UDF_SetSimInfo(0, 0, 0);
    std::string text = "0";
    // 21 separate call sites, since a single one would be held back by the skip rule and not by
    // the budget.
    for (int i = 0; i < 21; i++)
        text += " + signal(\"s" + std::to_string(i) + "\")";
    EXPECT_EQ(eval(text), 21); // every call that is not skipped yields its item count
    int received = 0;
    while (!nextMessage(300).empty())
        received++;
    EXPECT_EQ(received, 20);
    EXPECT_TRUE(log->has("RTexpr signal(): rate too high, ignored", LogKind_Warn));
    // The numbers fit a cost of 10 for a signal and a gain of 1 for a cycle: 200 pays for 20
    // signals, and the 21st drops the budget to -200. After 209 cycles it stands at 9, too little
    // for one signal; after 210 it stands at 10, just enough.
    EXPECT_EQ(UDF_SimInfo.SignalBudget, -200);

    UDFPtr later = compile("signal(\"later\")");
    for (int i = 0; i < 209; i++)
        UDF_SetSimInfo(0, 0, 0);
    UDF_Eval(later.get(), nullptr); // cycle 209: still below zero after the cost
    EXPECT_TRUE(nextMessage(300).empty());
    UDFPtr next = compile("signal(\"next\")");
    for (int i = 0; i < 210; i++)
        UDF_SetSimInfo(0, 0, 0);
    UDF_Eval(next.get(), nullptr); // 210 cycles after the reset of the budget
    EXPECT_EQ(nextMessage(), withTime("signal", 0, "next"));
}

// Global because the jump hooks are plain function pointers with no room for a context argument.
// The test has to clear it before use.
std::vector<std::string> jumps;

int jumpTo(int n)
{
    jumps.push_back(std::to_string(n));
    return 0;
}

// The quotes record which hook was called, so a jump by text can be told from a jump by number in
// the list.
int jumpStr(const char *s)
{
    jumps.push_back(std::string("'") + s + "'");
    return 0;
}

TEST(ExprManJump, AllFormsReachTheManeuverModule)
{
    UDF_ManJumpFunc = jumpTo;
    UDF_ManJumpStrFunc = jumpStr;
    jumps.clear();
    // Without an argument the jump goes to the numeric hook with 1.
    EXPECT_EQ(eval("ManJump"), 1);
    eval("ManJump 3");
    eval("ManJump Brake");
    eval("ManJump \"+1\"");
    eval("ManJump(2 + 2)");
    eval("ManJump(Fmt(\"-%d\", 2))");
    // x is 0, so the arm with the jump is not run and no "9" may appear in the list.
    eval("x = 0; x ? ManJump 9 : 0");
    // The hooks are global and would stay set for later tests. The last check here also relies on
    // them being null: the expression still yields its 5.
    UDF_ManJumpFunc = nullptr;
    UDF_ManJumpStrFunc = nullptr;
    EXPECT_EQ(jumps, (std::vector<std::string>{"1", "3", "'Brake'", "'+1'", "4", "'-2'"}));
    EXPECT_EQ(eval("ManJump 5"), 5); // without a maneuver module nothing happens
}

class ExprRestricted : public ExprQuantities {};

TEST_F(ExprRestricted, TextsFromOutsideMayNotSendJumpOrAssign)
{
    // What is refused reaches beyond the expression: messages, scratchpad notes, jumps, and stores
    // to built-in or dictionary variables. Variables of the expression itself stay writable, as
    // the allowed list shows, so the last text fails because of its jump and not because of "x =
    // 1".
    const char *refused[] = {"signal(\"a\")",
                             "TclEval(\"a\")",
                             "TestLog(\"a\", \"b\")",
                             "SP T(a = 1)",
                             "ManJump 2",
                             "ManJump",
                             "t = 1",
                             "++t",
                             "cnt++",
                             "Q.a = 1",
                             "Q.a += 1",
                             "Qu::Q.made = 1",
                             "x = 1; ManJump x"};
    for (const char *text : refused) {
        // The interface takes char pointers, but these point at string literals. The compiler must
        // therefore only read the text, since writing to a literal is undefined.
        char *lines[] = {const_cast<char *>(text), nullptr};
        tUDF *u = nullptr;
        EXPECT_EQ(UDF_CompileXF(&u, lines, "QuantAudit", nullptr, nullptr, UDFCompile_Restricted), UDFErr_NotAllowed)
            << text;
        EXPECT_EQ(u, nullptr);
    }
    // The refusal has to come before the Qu:: prefix creates its quantity; otherwise a rejected
    // text would still have changed the dictionary.
    EXPECT_EQ(DDictGetEntry("Q.made"), nullptr);
    EXPECT_EQ(a, 2);
    EXPECT_TRUE(log->has("QuantAudit: not allowed here: signal"));

    const char *allowed[] = {"x = 1; x += t; x", "Log(\"%g\", t)", "Q.a > 1 && hist(Q.b) < 5"};
    for (const char *text : allowed) {
        char *lines[] = {const_cast<char *>(text), nullptr};
        tUDF *u = nullptr;
        EXPECT_EQ(UDF_CompileXF(&u, lines, "QuantAudit", nullptr, nullptr, UDFCompile_Restricted), 0) << text;
        EXPECT_NE(u, nullptr);
        // The raw interface hands ownership to the caller, so without this call each accepted text
        // would leak its expression.
        UDF_Free(u);
    }
}

TEST(ExprScratchpad, SPStatementSendsANote)
{
    LogCapture log;
    SPad_Init(nullptr, 2, nullptr);
    EXPECT_EQ(eval("SP PylonHit(n = 3, k = 1 + 0.5)"), 1);
    EXPECT_EQ(eval("SP Marker()"), 1);
    tSPadType *t = SPad_LookupType("PylonHit");
    ASSERT_NE(t, nullptr);
    // Fields are numbered in the order written: n is 0 and k is 1. Their values are kept as text,
    // so 1 + 0.5 is read back as "1.5".
    EXPECT_STREQ(SPadType_GetField(t, 1), "k");
    tSPadNote *n = SPadType_GetNote(t, 0);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(SPadNote_GetField(n, 0), "3");
    EXPECT_STREQ(SPadNote_GetField(n, 1), "1.5");
    ASSERT_NE(SPad_LookupType("Marker"), nullptr);
    EXPECT_EQ(SPadType_GetNoteCount(SPad_LookupType("Marker")), 1);
    UDFPtr u = compile("SP Marker()");
    EXPECT_EQ(byteCode(u.get()), "SPad0\nEND\n");
    // Comes last, after the final use of t and n, which point at scratchpad data.
    SPad_Cleanup();
}

TEST(ExprPar, ParameterWordsAtCompileTime)
{
    LogCapture log;
    tInfos *inf = InfoNew();
    // The value is split into words counted from 0, and a quoted part is one word: 1.5, then "two
    // words", then 7. Par() without a number takes word 0, and an index past the end gives 0.
    InfoSetStr(inf, "Brake.Gain", "1.5 \"two words\" 7");
    UDF_SetParamInfo(inf);
    EXPECT_EQ(eval("Par(Brake.Gain)"), 1.5);
    EXPECT_EQ(eval("Par(Brake.Gain, 2)"), 7);
    EXPECT_EQ(eval("Par(\"Brake.Gain\", 1)"), 0); // a word that is no number
    EXPECT_EQ(eval("Par(Brake.Gain, 9)"), 0);
    UDFPtr u = compile("Par(Brake.Gain, 2) * 2");
    InfoSetStr(inf, "Brake.Gain", "9 9 9");
    double v = 0;
    UDF_Eval(u.get(), &v);
    // 7 * 2 from the old value. Reading the parameter at evaluation time would give 9 * 2 = 18.
    EXPECT_EQ(v, 14); // fixed when compiled
    EXPECT_EQ(eval("Par(No.Such.Key)"), 0);
    EXPECT_TRUE(log.has("Par(\"No.Such.Key\"): no such parameter", LogKind_Warn));
    // Detaches the parameter set before it is deleted, so a later compile with Par() cannot reach
    // freed memory through the stored pointer.
    UDF_SetParamInfo(nullptr);
    InfoDelete(inf);
}

} // namespace
