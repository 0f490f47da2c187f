// test_expr_funcs.cpp — built-in functions with memory: each call site keeps its own state over
// successive evaluations; sequences of inputs against the expected outputs.
#include "test_expr_util.h"
#include "common/CaseName.h"

#include <cmath>
#include <ctime>

using namespace exprtest;

namespace {

double inX, inY, inZ, inT;

void registerInputs()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    UDF_AddVarFunc("in.x", UDFKind_Var, &inX, 0);
    UDF_AddVarFunc("in.y", UDFKind_Var, &inY, 0);
    UDF_AddVarFunc("in.z", UDFKind_Var, &inZ, 0);
    UDF_AddVarFunc("in.t", UDFKind_Var, &inT, 0);
}

struct SeqCase {
    const char *text;
    std::vector<double> x, y, z, t; // inputs per evaluation (y, z, t may be empty)
    std::vector<double> out;
};

const SeqCase seqCases[] = {
    {"hist(in.x, 3)", {1, 2, 3, 4, 5}, {}, {}, {}, {1, 1, 1, 1, 2}},
    {"hist(in.x)", {1, 2, 3}, {}, {}, {}, {0, 1, 2}},
    {"hist(in.x, 0)", {4, 5}, {}, {}, {}, {4, 5}},
    {"hist(in.x, -2)", {1, 2, 3, 4}, {}, {}, {}, {1, 1, 1, 2}},
    {"avg(in.x, 3)", {3, 6, 9, 12}, {}, {}, {}, {3, 4.5, 6, 9}},
    {"avg(in.x, 0.5)", {3, 6}, {}, {}, {}, {3, 6}},
    {"pulse(in.x)", {1, 1, 0, 2, 0}, {}, {}, {}, {1, 0, 0, 1, 0}},
    {"pulse(in.x, 3)", {0, 1, 1, 0, 0, 0}, {}, {}, {}, {0, 1, 1, 1, 0, 0}},
    {"pulse(in.x, 0)", {1, 1, 0}, {}, {}, {}, {1, 0, 0}},
    {"first()", {0, 0, 0}, {}, {}, {}, {1, 0, 0}},
    {"first(in.x)", {0, 1, 1, 0, 1}, {}, {}, {}, {0, 1, 0, 0, 0}},
    {"first(in.x, 2)", {1, 0, 1, 1, 0, 1}, {}, {}, {}, {1, 0, 0, 1, 0, 0}},
    {"Counter()", {0, 0, 0}, {}, {}, {}, {0, 1, 2}},
    {"Counter() * 10 + Counter()", {0, 0, 0}, {}, {}, {}, {0, 11, 22}},
    {"LP1(in.x, 0.009)", {0, 1, 1}, {}, {}, {}, {0, 0.1, 0.19}},
    {"HP1(in.x, 0.001)", {0, 1, 1}, {}, {}, {}, {0, 0.5, 0.25}},
    {"diff(in.x)", {1, 4, 2}, {}, {}, {}, {0, 3, -2}},
    {"diff(in.x, in.t)", {1, 2, 3, 5}, {}, {}, {0, 0, 1, 2}, {0, 0, 1, 2}},
    {"integral(in.x, in.t, in.y)", {2, 2, 2, 2}, {1, 1, 0, 1}, {}, {0, 1, 2, 3}, {0, 2, 2, 4}},
    {"Integral(in.x, in.t, 1)", {1, 3}, {}, {}, {0, 2}, {0, 6}},
    {"mean(in.x)", {2, 4, 6}, {}, {}, {}, {2, 3, 4}},
    {"mean(in.x, in.y)", {5, 7, 9}, {0, 1, 1}, {}, {}, {0, 7, 8}},
    {"change(in.x)", {1, 1, 2, 2}, {}, {}, {}, {0, 0, 1, 0}},
    {"change(in.x, 0.5)", {1, 1.2, 2, 2.4}, {}, {}, {}, {0, 0, 1, 0}},
    {"latch(in.x, in.y)", {1, 2, 3, 4}, {0, 1, 0, 1}, {}, {}, {0, 2, 2, 2}},
    {"histmin(in.x)", {3, 1, 2}, {}, {}, {}, {3, 1, 1}},
    {"histmax(in.x)", {3, 5, 4}, {}, {}, {}, {3, 5, 5}},
    {"expavg(in.x, 0.5)", {2, 4, 4}, {}, {}, {}, {2, 3, 3.5}},
    {"Delta2Ev(in.x, in.y, in.z)", {10, 12, 15, 20}, {1, 0, 0, 1}, {0, 0, 1, 1}, {}, {0, 0, 5, 5}},
};

class ExprSequence : public testing::TestWithParam<SeqCase> {};

TEST_P(ExprSequence, OutputsFollowTheInputs)
{
    registerInputs();
    const SeqCase &c = GetParam();
    UDFPtr u = compile(c.text);
    ASSERT_NE(u, nullptr) << c.text;
    for (size_t i = 0; i < c.x.size(); i++) {
        inX = c.x[i];
        inY = i < c.y.size() ? c.y[i] : 0;
        inZ = i < c.z.size() ? c.z[i] : 0;
        inT = i < c.t.size() ? c.t[i] : 0;
        double v = -1;
        ASSERT_EQ(UDF_Eval(u.get(), &v), 0);
        EXPECT_NEAR(v, c.out[i], 1e-12) << c.text << " at evaluation " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ExprSequence, testing::ValuesIn(seqCases),
                         [](const auto &i) { return vqtest::caseName(i.param.text, i.index); });

TEST(ExprFunctions, StateStartsAgainOnlyWithANewCompilation)
{
    UDFPtr u = compile("Counter()");
    double v;
    UDF_Eval(u.get(), &v);
    UDF_Eval(u.get(), &v);
    EXPECT_EQ(v, 1);
    UDFPtr again = compile("Counter()");
    UDF_Eval(again.get(), &v);
    EXPECT_EQ(v, 0);
}

TEST(ExprFunctions, HistoryReachesBack1023Calls)
{
    registerInputs();
    UDFPtr u = compile("hist(in.x, 5000)");
    double v = 0;
    for (int i = 0; i < 1030; i++) {
        inX = i;
        UDF_Eval(u.get(), &v);
    }
    EXPECT_EQ(v, 1029 - 1023);
}

TEST(ExprFunctions, ManeuverFirstFiresOncePerManeuver)
{
    registerInputs();
    UDF_ResetSimInfo();
    UDFPtr once = compile("mfirst()");
    UDFPtr when = compile("mfirst(in.x)");
    std::vector<double> onceOut, whenOut;
    const int man[] = {0, 0, 0, 1, 1, 1};
    const double x[] = {0, 1, 1, 1, 0, 1};
    for (int i = 0; i < 6; i++) {
        UDF_SetSimInfo(man[i], 0.001 * i, 0);
        inX = x[i];
        double v;
        UDF_Eval(once.get(), &v);
        onceOut.push_back(v);
        UDF_Eval(once.get(), &v); // a second evaluation in the same cycle stays 0
        EXPECT_EQ(v, 0);
        UDF_Eval(when.get(), &v);
        whenOut.push_back(v);
    }
    EXPECT_EQ(onceOut, (std::vector<double>{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(whenOut, (std::vector<double>{0, 1, 0, 1, 0, 0}));
}

TEST(ExprFunctions, ManeuverFirstRearmsAfterNCycles)
{
    registerInputs();
    UDF_ResetSimInfo();
    UDFPtr u = compile("mfirst(in.x, 2)");
    std::vector<double> out;
    inX = 1;
    for (int i = 0; i < 8; i++) {
        UDF_SetSimInfo(0, 0.001 * i, 0);
        double v;
        UDF_Eval(u.get(), &v);
        out.push_back(v);
    }
    EXPECT_EQ(out, (std::vector<double>{1, 0, 0, 1, 0, 0, 1, 0}));
}

TEST(ExprFunctions, RandomAndWallClock)
{
    for (int i = 0; i < 20; i++) {
        const double r = eval("random()");
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 1);
        const double s = eval("random(5, 6)");
        EXPECT_GE(s, 5);
        EXPECT_LE(s, 6);
    }
    EXPECT_NEAR(eval("time1970()"), (double)std::time(nullptr), 2);
}

} // namespace
