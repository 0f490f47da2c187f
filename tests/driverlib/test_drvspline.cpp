// The driver library's splines, tables and derivative estimates.
#include "DrvRecord.h"
#include "MsgCapture.h"
#include "common/FaultSim.h"

#include "DrvSpline.h"
#include "DrvUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Checks the driver library's spline and table constructors, their evaluators and its geometry,
// derivative and smoothing helpers against closed-form values, an independent solver and captured
// messages. A constructor's raw record goes straight into an owning pointer; the tests then read
// its coefficients or evaluate it, mostly through one small wrapper. Two pieces of state outlive a
// single call: the interval hint kept in each record, and the library's count of memory in use.
// That count is compared before and after a run, so every record made in between must be gone by
// then.
int64_t inUse()
{
    return std::atomic_ref<int64_t>(DriverMemoryInUse).load();
}

// Frees a record through the library's own delete function. A unique_ptr skips its deleter for
// null, so a constructor that returns null can be wrapped directly.
struct SpDeleter {
    void operator()(tDrvSpline *sp) const { KVTDrv_SpDelete(sp); }
};
using SpPtr = std::unique_ptr<tDrvSpline, SpDeleter>;

// The natural cubic interpolating spline, solved apart from the library: second-order
// coefficients c (half the second derivative) at the knots.
std::vector<double> naturalSplineC(const std::vector<float> &x, const std::vector<float> &y)
{
    // Needs at least one knot, since n - 1 would wrap for an empty vector, and strictly increasing
    // x, since the interval lengths are divisors.
    const size_t n = x.size();
    // The defaults already are the two end rows: diagonal 1 and right side 0 force c to 0 at both
    // ends, which is the natural end condition. The loop below fills interior rows only.
    std::vector<double> h(n - 1), c(n, 0.0), diag(n, 1.0), sub(n, 0.0), sup(n, 0.0), rhs(n, 0.0);
    for (size_t i = 0; i + 1 < n; i++)
        h[i] = (double)x[i + 1] - x[i];
    // Each interior row demands a continuous slope at its knot. For x = 0, 1, 2.5 and y = 1, 3, 2
    // the row is 1, 5, 1.5 with right side 3 * (-1/1.5 - 2) = -8.
    for (size_t i = 1; i + 1 < n; i++) {
        sub[i] = h[i - 1];
        diag[i] = 2 * (h[i - 1] + h[i]);
        sup[i] = h[i];
        rhs[i] = 3 * (((double)y[i + 1] - y[i]) / h[i] - ((double)y[i] - y[i - 1]) / h[i - 1]);
    }
    // No pivoting is needed: each interior diagonal is twice the sum of its neighbours, so it
    // stays away from zero during elimination.
    for (size_t i = 1; i < n; i++) { // Thomas algorithm
        const double m = sub[i] / diag[i - 1];
        diag[i] -= m * sup[i - 1];
        rhs[i] -= m * rhs[i - 1];
    }
    // The test compares before it decrements, so the body sees n-1 down to 0 and the unsigned
    // index never wraps inside it.
    for (size_t i = n; i-- > 0;)
        c[i] = (rhs[i] - (i + 1 < n ? sup[i] * c[i + 1] : 0.0)) / diag[i];
    return c;
}

// Evaluates a record at x and hands out only the derivatives asked for. Pass knots for a record
// whose x is null; a record that holds its own abscissae takes nullptr.
double evalAt(const tDrvSpline *sp, const float *knots, double x, double *d1 = nullptr, double *d2 = nullptr)
{
    double v, a1, a2;
    KVTDrv_SpEval(sp, knots, &v, &a1, &a2, x);
    if (d1)
        *d1 = a1;
    if (d2)
        *d2 = a2;
    return v;
}

TEST(DrvSort, SortsKeysWithTheirCompanions)
{
    float keys[] = {3, 1, 2}, comp[] = {30, 10, 20};
    KVTDrv_SortData(keys, comp, 3);
    EXPECT_EQ(std::vector<float>(keys, keys + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(comp, comp + 3), (std::vector<float>{10, 20, 30}));

    std::mt19937 rng(7);
    std::uniform_int_distribution<int> dist(0, 40); // many equal keys
    std::vector<float> k(500), c(500);
    // The companion is computed from its key, so the pairing can be checked afterwards without
    // assuming any order among equal keys.
    for (size_t i = 0; i < k.size(); i++) {
        k[i] = (float)dist(rng);
        c[i] = k[i] * 10;
    }
    KVTDrv_SortData(k.data(), c.data(), (int)k.size());
    EXPECT_TRUE(std::is_sorted(k.begin(), k.end()));
    for (size_t i = 0; i < k.size(); i++)
        EXPECT_EQ(c[i], k[i] * 10);
}

TEST(DrvSmoothingSpline, VeryLargeWeightsGiveTheNaturalInterpolatingSpline)
{
    const std::vector<float> x = {0, 1, 2.5, 3, 5, 6.5, 8};
    const std::vector<float> y = {1, 3, 2, 2.5, -1, 0, 4};
    // The misfit at a knot is the jump of the third derivative divided by the weight, so at 1e12
    // it practically vanishes and the smoothing spline becomes the interpolating one.
    const std::vector<float> w(x.size(), 1e12f);
    SpPtr sp(KVTDrv_GenApproxSpline((int)x.size(), x.data(), y.data(), w.data(), 0));
    ASSERT_NE(sp, nullptr);
    // This constructor does not keep the abscissae, so each evaluation below has to supply them.
    EXPECT_EQ(sp->x, nullptr);
    const std::vector<double> c = naturalSplineC(x, y);
    for (size_t i = 0; i < x.size(); i++) {
        EXPECT_NEAR(sp->a[i], y[i], 1e-4) << i;
        EXPECT_NEAR(sp->c[i], c[i], 1e-4) << i;
        EXPECT_NEAR(evalAt(sp.get(), x.data(), x[i]), y[i], 1e-4) << i;
    }
    for (size_t i = 0; i + 1 < x.size(); i++) {
        const double h = x[i + 1] - x[i];
        // With c known, the rest of each cubic is fixed: d follows from the second derivative
        // reaching the next knot's value, b from the curve passing through the next sample.
        EXPECT_NEAR(sp->d[i], (c[i + 1] - c[i]) / (3 * h), 1e-4) << i;
        EXPECT_NEAR(sp->b[i], (y[i + 1] - y[i]) / h - h / 3 * (2 * c[i] + c[i + 1]), 1e-4) << i;
    }
}

TEST(DrvSmoothingSpline, FitsTheSmoothingConditionAtEveryKnot)
{
    // The minimiser of sum w (y - g)^2 + integral g''^2: the jump of g''' at a knot is w (y - g).
    const std::vector<float> x = {0, 0.5, 1.5, 2, 3.5, 4, 5, 7};
    const std::vector<float> y = {0, 1, -1, 2, 0.5, 1.5, -0.5, 1};
    const std::vector<float> w = {0.5, 2, 1, 4, 0.8, 1.5, 3, 1};
    SpPtr sp(KVTDrv_GenApproxSpline((int)x.size(), x.data(), y.data(), w.data(), 1));
    ASSERT_NE(sp, nullptr);
    const int n = (int)x.size();
    for (int j = 0; j < n; j++) {
        // The third derivative of a cubic piece is 6d. Beyond the first and last knots the curve
        // counts as straight, so it is 0 there.
        const double right = j < n - 1 ? 6.0 * sp->d[j] : 0.0;
        const double left = j > 0 ? 6.0 * sp->d[j - 1] : 0.0;
        EXPECT_NEAR(right - left, w[j] * (y[j] - sp->a[j]), 1e-4) << j;
    }
    EXPECT_EQ(sp->c[0], 0.0f); // natural ends
    EXPECT_EQ(sp->c[n - 1], 0.0f);
    // Value and slope continuous across every interior knot.
    for (int j = 0; j + 1 < n; j++) {
        const double h = x[j + 1] - x[j];
        EXPECT_NEAR(((sp->d[j] * h + sp->c[j]) * h + sp->b[j]) * h + sp->a[j], sp->a[j + 1], 1e-4) << j;
        // The last interval ends at the end knot, which is not interior, so its slope is not
        // compared.
        if (j + 2 < n) {
            EXPECT_NEAR((3 * sp->d[j] * h + 2 * sp->c[j]) * h + sp->b[j], sp->b[j + 1], 1e-4) << j;
        }
    }
}

TEST(DrvSmoothingSpline, StraightSamplesGiveAStraightLineForAnyWeights)
{
    const std::vector<float> x = {0, 1, 3, 4, 7, 8};
    std::vector<float> y;
    for (float xi : x)
        y.push_back(2.0f * xi - 1.0f);
    // A straight line has neither misfit nor curvature, so it is the minimum whatever the weight.
    // The samples are small integers of slope exactly 2, which allows exact comparison of c and d
    // with zero.
    for (float weight : {0.001f, 1.0f, 1e6f}) {
        const std::vector<float> w(x.size(), weight);
        SpPtr sp(KVTDrv_GenApproxSpline((int)x.size(), x.data(), y.data(), w.data(), 0));
        ASSERT_NE(sp, nullptr);
        for (size_t i = 0; i < x.size(); i++) {
            EXPECT_EQ(sp->c[i], 0.0f) << weight;
            EXPECT_EQ(sp->d[i], 0.0f) << weight;
            EXPECT_NEAR(sp->a[i], y[i], 1e-5) << weight;
            EXPECT_NEAR(sp->b[i], 2.0, 1e-5) << weight;
        }
    }
    // One sample gives a constant: the knot and the value are both 5, and the evaluation at 17
    // lies well away from the knot.
    const float one = 5.0f, wOne = 1.0f;
    SpPtr single(KVTDrv_GenApproxSpline(1, &one, &one, &wOne, 0));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(evalAt(single.get(), &one, 17.0), 5.0);
}

TEST(DrvSmoothingSpline, SingularSystemIsReportedAndTheSplineStillReturned)
{
    drvtest::MsgCapture msgs;
    // Zero-length intervals with zero weights make a diagonal vanish.
    const std::vector<float> x = {0, 0, 0, 0, 0};
    const std::vector<float> y = {0, 1, 2, 3, 4};
    const std::vector<float> w(5, INFINITY);
    SpPtr sp(KVTDrv_GenApproxSpline(5, x.data(), y.data(), w.data(), 0));
    // A null check does not reveal this failure, because the caller still gets a record; the
    // message is the sign of it.
    EXPECT_NE(sp, nullptr);
    EXPECT_EQ(msgs.count("Can't generate sdc-spline!", 308), 1);
    EXPECT_EQ(msgs.count("Function: KVTDrv_GenApproxSpline", 10), 1);
}

TEST(DrvNormalisedSpline, ScalesOwnAbscissaeAndEndBehaviour)
{
    const std::vector<float> four = {0, 1, 2, 3};
    // Four samples are refused; the five used next are enough.
    EXPECT_EQ(KVTDrv_SpGen(4, four.data(), four.data(), 0), nullptr);

    const std::vector<float> v = {10, 20, 30, 40, 50};
    // Equal samples have no range to scale by, yet yScale comes out as 1e-5 rather than 0. The
    // positions 0 and 90 lie outside the knots 10 to 50 and must give the constant too.
    const std::vector<float> flat(5, 6.0f);
    SpPtr f(KVTDrv_SpGen(5, v.data(), flat.data(), 0));
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->yScale, 1e-5f);
    EXPECT_FLOAT_EQ(f->xScale, 4.0f);
    for (double s : {0.0, 12.0, 33.3, 50.0, 90.0})
        EXPECT_NEAR(evalAt(f.get(), nullptr, s), 6.0, 1e-5) << s;

    // A smooth curve: close to its samples (weights 500 and 1000), derivatives in the caller's
    // units, and constant with zero derivatives outside.
    std::vector<float> x, y;
    for (int i = 0; i <= 20; i++) {
        x.push_back(100.0f + 5.0f * i);
        y.push_back((float)(3.0 + 0.002 * (x.back() - 100) * (x.back() - 100)));
    }
    SpPtr sp(KVTDrv_SpGen((int)x.size(), x.data(), y.data(), 0));
    ASSERT_NE(sp, nullptr);
    ASSERT_NE(sp->x, nullptr);
    // 140 is a knot, the other two lie midway between knots. At 140 the curve gives 3 + 0.002 *
    // 1600 = 6.2 with slope 0.16. The tolerances are wide because the spline smooths instead of
    // interpolating.
    for (double s : {102.5, 140.0, 177.5}) {
        double d1, d2;
        const double value = evalAt(sp.get(), nullptr, s, &d1, &d2);
        EXPECT_NEAR(value, 3.0 + 0.002 * (s - 100) * (s - 100), 0.02) << s;
        EXPECT_NEAR(d1, 0.004 * (s - 100), 0.01) << s;
        EXPECT_NEAR(d2, 0.004, 0.002) << s;
    }
    double d1, d2;
    // Stored ordinates are normalised: a sample is (a + yOffset) * yScale, so the offset is in
    // scaled units. Position 50 lies before the first knot at 100 and takes knot 0; 400 lies past
    // the last at 200 and takes knot 20.
    EXPECT_NEAR(evalAt(sp.get(), nullptr, 50.0, &d1, &d2), sp->a[0] * sp->yScale + sp->yOffset * sp->yScale, 1e-4);
    EXPECT_EQ(d1, 0.0);
    EXPECT_EQ(d2, 0.0);
    EXPECT_NEAR(evalAt(sp.get(), nullptr, 400.0, &d1, &d2), (sp->a[20] + sp->yOffset) * sp->yScale, 1e-4);
    EXPECT_EQ(d1, 0.0);

    // A copy carries coefficients and scales, not the abscissae.
    SpPtr copy(KVTDrv_SpCopy(sp.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->x, nullptr);
    // The copy borrows the original's abscissae for this call, so the original must still be
    // alive.
    EXPECT_EQ(evalAt(copy.get(), sp->x, 140.0), evalAt(sp.get(), nullptr, 140.0));
}

TEST(DrvLinInt, ValuesSlopesHintAndNullTable)
{
    const float x[] = {0, 1, 3}, y[] = {0, 2, 2};
    EXPECT_EQ(KVTDrv_LinIntGen(1, x, y), nullptr);
    SpPtr t(KVTDrv_LinIntGen(3, x, y));
    ASSERT_NE(t, nullptr);
    // A knot belongs to the interval on its right, so x = 1 has slope 0. The first knot already
    // counts as outside: x = 0 gives slope 0, though 0.5 gives 2.
    const struct {
        double x, value, slope;
    } cases[] = {{0.5, 1, 2}, {3.5, 2, 0}, {-1, 0, 0}, {2, 2, 0}, {1, 2, 0}, {0, 0, 0}};
    for (const auto &c : cases) {
        double value = -1, slope = -1;
        KVTDrv_LinIntEval(t.get(), &value, &slope, c.x);
        EXPECT_DOUBLE_EQ(value, c.value) << c.x;
        EXPECT_DOUBLE_EQ(slope, c.slope) << c.x;
    }
    double value = 0.5, slope = 7;
    KVTDrv_LinIntEval(t.get(), &value, &slope, 2.5);
    // 2.5 lies between knots 1 and 3, which is interval 1.
    EXPECT_EQ(t->hint, 1);
    // Without a table the evaluation leaves both outputs as the caller set them.
    value = -42, slope = -43;
    KVTDrv_LinIntEval(nullptr, &value, &slope, 0.5);
    EXPECT_EQ(value, -42);
    EXPECT_EQ(slope, -43);
}

// A curve of fewer than five samples is a linear table; the spline evaluation reads it as one.
TEST(DrvLinInt, SplineEvaluationOfALinearTable)
{
    const float x[] = {0, 1, 3}, y[] = {0, 2, 2};
    SpPtr t(KVTDrv_LinIntGen(3, x, y));
    ASSERT_NE(t, nullptr);
    const struct {
        double x, value, d1;
    } cases[] = {{0.5, 1, 2}, {2, 2, 0}, {3.5, 2, 0}, {-1, 0, 0}};
    for (const auto &c : cases) {
        double value = -1, d1 = -1, d2 = -1;
        // The table holds its own abscissae, so no knots are passed. The first derivative is the
        // slope of the segment, and the second is 0 everywhere.
        KVTDrv_SpEval(t.get(), nullptr, &value, &d1, &d2, c.x);
        EXPECT_DOUBLE_EQ(value, c.value) << c.x;
        EXPECT_DOUBLE_EQ(d1, c.d1) << c.x;
        EXPECT_EQ(d2, 0) << c.x;
    }
}

// Evaluations start their search at the interval of the previous one: whatever the path (small
// steps both ways, jumps, knots, the ends) and whatever the hint holds (a stale value from another
// table, out of range), each result equals the one of a record searched from scratch.
TEST(DrvEvalHint, RememberedIntervalNeverChangesAResult)
{
    std::vector<float> x, y;
    // The sine term moves knots by at most 0.3, so the spacing is uneven but still increasing; the
    // last knot is near 78.29.
    for (int i = 0; i < 40; i++) {
        x.push_back((float)(2.0 * i + 0.3 * std::sin(i)));
        y.push_back((float)std::cos(0.2 * i));
    }
    const int n = (int)x.size();
    SpPtr sp(KVTDrv_SpGen(n, x.data(), y.data(), 0)), table(KVTDrv_LinIntGen(n, x.data(), y.data()));
    ASSERT_NE(sp, nullptr);
    ASSERT_NE(table, nullptr);
    std::vector<double> path;
    for (double s = -1.0; s < 12.0; s += 0.37)
        path.push_back(s);
    for (double s = 12.0; s > 4.0; s -= 0.9)
        path.push_back(s);
    // Exact knots, where choosing the wrong neighbouring interval would show in the derivatives:
    // neighbours, a repeat, both ends and long jumps.
    for (int i : {7, 8, 8, 39, 38, 0, 20, 21, 19, 35, 2})
        path.push_back(x[i]);
    path.insert(path.end(), {77.9, 78.5, 100.0, 40.0, 0.0, 40.001});
    // Intervals run from 0 to n-2, so n-1, n+3 and -7 are not valid ones. The stale value is
    // planted only before the first point; later points inherit the hint of the evaluation before.
    for (int stale : {0, 5, n - 2, n - 1, n + 3, -7})
        for (size_t k = 0; k < path.size(); k++) {
            const double s = path[k];
            if (k == 0)
                sp->hint = table->hint = stale;
            double v, d1, d2, vFresh, d1Fresh, d2Fresh, tv, ts, tvFresh, tsFresh;
            KVTDrv_SpEval(sp.get(), nullptr, &v, &d1, &d2, s);
            KVTDrv_LinIntEval(table.get(), &tv, &ts, s);
            // The hints are saved before the reference evaluation, which starts from the invalid
            // -1, and restored after it. Otherwise the reference would break the chain of
            // remembered intervals under test.
            const int spHint = sp->hint, tableHint = table->hint;
            sp->hint = table->hint = -1;
            KVTDrv_SpEval(sp.get(), nullptr, &vFresh, &d1Fresh, &d2Fresh, s);
            KVTDrv_LinIntEval(table.get(), &tvFresh, &tsFresh, s);
            sp->hint = spHint, table->hint = tableHint;
            EXPECT_EQ(v, vFresh) << "stale " << stale << " at " << s;
            EXPECT_EQ(d1, d1Fresh) << "stale " << stale << " at " << s;
            EXPECT_EQ(d2, d2Fresh) << "stale " << stale << " at " << s;
            EXPECT_EQ(tv, tvFresh) << "stale " << stale << " at " << s;
            EXPECT_EQ(ts, tsFresh) << "stale " << stale << " at " << s;
        }
}

TEST(DrvGeometry, AngleRadiusAndNewtonCubic)
{
    const float px[] = {0, 1, 1, 1}, py[] = {0, 0, 1, 1};
    EXPECT_DOUBLE_EQ(KVTDrv_CalcAngle(px, py, 2), M_PI / 2);
    EXPECT_EQ(KVTDrv_CalcAngle(px, py, 1), 0.0);
    EXPECT_EQ(KVTDrv_CalcAngle(px, py, 3), 0.0); // zero-length segment
    // The path folds straight back on itself; the result is +pi, not -pi.
    const float bx[] = {0, 1, 0}, by[] = {0, 0, 0};
    EXPECT_DOUBLE_EQ(KVTDrv_CalcAngle(bx, by, 2), M_PI);

    // Points on one line have no finite circle, and the result is then 1000. The next three points
    // lie on a circle of radius 50 about the origin.
    EXPECT_EQ(KVTDrv_GetRoadRadius(0, 0, 1, 1, 2, 2), 1000.0);
    EXPECT_NEAR(KVTDrv_GetRoadRadius(50, 0, 0, 50, -50, 0), 50.0, 1e-9);

    const double xs[] = {0.1, 0.5, 1.2, 2.0};
    auto cubic = [](double t) { return 2 - t + 0.5 * t * t - 0.25 * t * t * t; };
    double ys[4];
    for (int i = 0; i < 4; i++)
        ys[i] = cubic(xs[i]);
    // Four points determine a cubic completely, so the result is exact even at -1 and 3, outside
    // the sampled range.
    for (double t : {-1.0, 0.3, 1.7, 3.0})
        EXPECT_NEAR(KVTDrv_Newtip3(xs, ys, t), cubic(t), 1e-12) << t;
}

TEST(DrvTableDerivatives, WindowedEstimatesOnAQuadratic)
{
    drvtest::MsgCapture msgs;
    auto drv = drvtest::newRecord(); // wheelbase 2.8 m: window of 4.2 m around the point
    std::vector<float> s, y;
    for (int i = 0; i <= 40; i++) {
        s.push_back((float)i);
        y.push_back((float)(0.01 * i * i));
    }
    int hint = 0;
    double value, d1, d2;
    KVTDrv_GetDevof3Points(drv.get(), s.data(), y.data(), 41, &hint, &value, 20.5, &d1, &d2);
    // The samples around 20.5 are 4 and 4.41, so the value is 4.205, where the quadratic itself
    // would give 4.2025.
    EXPECT_NEAR(value, 0.01 * 20 * 20 + 0.5 * 0.41, 1e-5); // linear in the interval
    EXPECT_NEAR(d1, 0.02 * 20.5, 0.02);
    EXPECT_NEAR(d2, 0.02, 1e-4);
    EXPECT_EQ(hint, 20);

    // Past the last sample the value is held and the slope is 0. Four samples are too few and give
    // zeros. Neither case produces a message, which has to be checked before the duplicates below
    // add some.
    KVTDrv_GetDevof3Points(drv.get(), s.data(), y.data(), 41, &hint, &value, 50.0, &d1, &d2);
    EXPECT_FLOAT_EQ(value, y.back());
    EXPECT_EQ(d1, 0.0);
    KVTDrv_GetDevof3Points(drv.get(), s.data(), y.data(), 4, &hint, &value, 2.0, &d1, &d2);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(d2, 0.0);
    EXPECT_TRUE(msgs.messages().empty());

    std::vector<float> dup = s;
    dup[21] = dup[20]; // two samples at one coordinate
    KVTDrv_GetDevof3Points(drv.get(), dup.data(), y.data(), 41, &hint, &value, 20.0, &d1, &d2);
    EXPECT_TRUE(std::isfinite(d1));
    EXPECT_EQ(msgs.count("Problems in calculation of gradient dx=", 200), 1);
    EXPECT_EQ(msgs.count("Function: KVTDrv_GetDevof3Points", 10), 1);

    hint = 0;
    double d;
    KVTDrv_GetDev1of3Points(s.data(), y.data(), 41, &hint, &d, 10.0);
    EXPECT_NEAR(d, 0.2, 1e-6);
    // The estimate is taken at index 1, where the slope is 0.02 * 1.
    KVTDrv_GetDev1of3Points(s.data(), y.data(), 41, &hint, &d, -3.0); // kept within 1 .. n-2
    EXPECT_NEAR(d, 0.02, 1e-6);
    KVTDrv_GetDev1of3Points(s.data(), y.data(), 2, &hint, &d, 1.0);
    EXPECT_EQ(d, 0.0);
    KVTDrv_GetDev1of3Points(dup.data(), y.data(), 41, &hint, &d, 20.5);
    EXPECT_EQ(msgs.count("Problems in calculation of gradient dx1", 200), 1);
}

TEST(DrvGeometry, DistanceFromALineAndItsFailure)
{
    drvtest::MsgCapture msgs;
    auto drv = drvtest::newRecord();
    double along = 0, across = 0;
    // The line runs from (0,0) to (2,2). For (1,3) the projection is (1*2 + 3*2) / sqrt(8) = 4 /
    // sqrt(2), and the offset is positive to the left of the direction of travel.
    EXPECT_EQ(KVTDrv_GetDistfrom2P(drv.get(), 1, 3, 0, 0, 2, 2, &along, &across), 0);
    EXPECT_NEAR(along, 4 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(across, 2 / std::sqrt(2.0), 1e-12);
    EXPECT_EQ(msgs.count("KVTDrv_GetDistfrom2P", 100), 1);
    EXPECT_EQ(drv->ErrInd, 0);

    // Equal end points give no direction, so the call returns 400 and also records it in the
    // driver record.
    EXPECT_EQ(KVTDrv_GetDistfrom2P(drv.get(), 1, 3, 2, 2, 2, 2, &along, &across), 400);
    EXPECT_EQ(msgs.count("no straight defined - ds = 0", 400), 1);
    EXPECT_EQ(drv->ErrInd, 400);
    drv->ErrInd = 311; // an error already recorded stays
    KVTDrv_GetDistfrom2P(drv.get(), 1, 3, 2, 2, 2, 2, &along, &across);
    EXPECT_EQ(drv->ErrInd, 311);
}

TEST(DrvVelSmooth, MovingAveragesShrinkAtTheEnds)
{
    std::vector<float> v = {1, 1, 1, 7, 1, 1, 1};
    // Half-width int(0.5 * value): 0 where the value is 1, 3 at the spike.
    ASSERT_EQ(KVTDrv_VelSmooth(v.data(), (int)v.size(), 0.5), 0);
    EXPECT_EQ(v, (std::vector<float>{1, 1, 1, 13.0f / 7, 1, 1, 1}));
    // Half-widths are cut to the nearer end: index 1 averages (1+5+5)/3, index 2 averages
    // (1+5+5+5+5)/5. The averages use the original values; with index 1 already smoothed, index 2
    // would be about 3.93 instead of 4.2.
    std::vector<float> w = {1, 5, 5, 5, 5};
    ASSERT_EQ(KVTDrv_VelSmooth(w.data(), (int)w.size(), 1.0), 0);
    EXPECT_EQ(w, (std::vector<float>{1, 11.0f / 3, 21.0f / 5, 5, 5}));
}

// Every allocation of a constructor may fail: the result is then null and every block already
// obtained is given back.
TEST(DrvSplineMemory, ConstructorsReleaseEverythingOnFailure)
{
    std::vector<float> x, y, w;
    for (int i = 0; i < 12; i++) {
        x.push_back((float)i);
        y.push_back((float)std::sin(i));
        w.push_back(1.0f);
    }
    using Make = tDrvSpline *(*)(const std::vector<float> &, const std::vector<float> &, const std::vector<float> &);
    const Make makers[] = {
        [](const auto &x, const auto &y, const auto &w) {
            return KVTDrv_GenApproxSpline((int)x.size(), x.data(), y.data(), w.data(), 0);
        },
        [](const auto &x, const auto &y, const auto &) { return KVTDrv_SpGen((int)x.size(), x.data(), y.data(), 0); },
        [](const auto &x, const auto &y, const auto &) { return KVTDrv_LinIntGen((int)x.size(), x.data(), y.data()); },
        [](const auto &x, const auto &, const auto &) {
            // The source is a temporary that lives until the copy has returned, then frees itself.
            // If its own allocation fails, the copy function receives null.
            return KVTDrv_SpCopy(SpPtr(KVTDrv_SpNew((int)x.size())).get());
        },
    };
    for (Make make : makers) {
        // Read anew for each constructor, so a leak is charged to the one that caused it.
        const int64_t before = inUse();
        const int points = vqtest::forEachFailure([&] { return SpPtr(make(x, y, w)); },
                                                  [&](const SpPtr &sp, bool injected) {
                                                      // Only the run without an injected failure has to
                                                      // yield a record.
                                                      if (!injected) {
                                                          EXPECT_NE(sp, nullptr);
                                                      }
                                                  });
        // At least one allocation must really have been made to fail, or the balance check below
        // would prove nothing.
        EXPECT_GT(points, 0);
        EXPECT_EQ(inUse(), before);
    }
}

} // namespace
