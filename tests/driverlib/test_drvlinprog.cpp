// The small convex programme of the course builders: linear and quadratic costs against solutions
// worked out by hand, a peak (minimax) problem as the pylon-lane path poses it, and rows that
// cannot all hold.
#include "DrvLinProg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using drvlp::Problem;
using drvlp::Row;
using drvlp::Status;

Row row(std::initializer_list<std::pair<int, double>> terms, double bound)
{
    return Row{terms, bound};
}

struct Case {
    std::string name;
    Problem p;
    Status status;
    std::vector<double> x; // expected unknowns (empty: not checked)
};

std::vector<Case> cases()
{
    std::vector<Case> out;
    { // max x + y on x <= 1, y <= 2, x + y <= 2.5, x - y <= 0: the corner (1, 1.5) or the face;
        // with a tilt of the cost the corner x = 1, y = 1.5
        Problem p;
        p.n = 2;
        p.c = {-1.0, -0.9};
        p.rows = {row({{0, 1}}, 1), row({{1, 1}}, 2), row({{0, 1}, {1, 1}}, 2.5), row({{0, 1}, {1, -1}}, 0)};
        out.push_back({"a corner of the polygon", p, Status::Solved, {1.0, 1.5}});
    }
    { // the nearest point to (1, 2) with x + y <= 2 and x >= 0: (0.5, 1.5)
        Problem p;
        p.n = 2;
        p.c = {-2.0, -4.0};
        p.q = {{0, {0, 2.0}}, {1, {1, 2.0}}};
        p.rows = {row({{0, 1}, {1, 1}}, 2), row({{0, -1}}, 0)};
        out.push_back({"a projection onto a half plane", p, Status::Solved, {0.5, 1.5}});
    }
    { // the least peak: minimise t with |x - 1| <= t, |x - 3| <= t, |2 x - 5| <= t; the first two
        // alone need t >= 1, reached only at x = 2, where the third is 1 as well
        Problem p;
        p.n = 2;
        p.c = {0.0, 1.0};
        p.rows = {row({{0, 1}, {1, -1}}, 1),   row({{0, -1}, {1, -1}}, -1), row({{0, 1}, {1, -1}}, 3),
                  row({{0, -1}, {1, -1}}, -3), row({{0, 2}, {1, -1}}, 5),   row({{0, -2}, {1, -1}}, -5)};
        out.push_back({"a least peak", p, Status::Solved, {2.0, 1.0}});
    }
    { // x <= -1 and x >= 1
        Problem p;
        p.n = 1;
        p.c = {1.0};
        p.rows = {row({{0, 1}}, -1), row({{0, -1}}, -1)};
        out.push_back({"rows that contradict each other", p, Status::Infeasible, {}});
    }
    return out;
}

TEST(DrvLinProg, SolvesAgainstHandWorkedSolutions)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const drvlp::Result r = drvlp::solve(c.p);
        EXPECT_EQ(r.status, c.status);
        if (c.status != Status::Solved)
            continue;
        ASSERT_EQ(r.x.size(), c.x.size());
        for (size_t i = 0; i < c.x.size(); i++)
            EXPECT_NEAR(r.x[i], c.x[i], 1e-6) << i;
        for (const Row &w : c.p.rows) { // every row holds
            double v = 0.0;
            for (const auto &t : w.terms)
                v += t.second * r.x[(size_t)t.first];
            EXPECT_LE(v, w.bound + 1e-7);
        }
        EXPECT_LT(r.iterations, 40);
    }
}

// Unknowns of very different sizes (metres and curvatures) and a thousand rows, as a lane's path
// has them: the peak of |second differences| of a path pinned at both ends and pushed over a bar.
TEST(DrvLinProg, ALanesPathSizedProblemConverges)
{
    const int n = 120; // offsets y_1 .. y_n-1 with y_0 = y_n = 0, then the peak
    const double h = 0.5;
    Problem p;
    p.n = n;
    p.c.assign((size_t)n, 0.0);
    p.c.back() = 1.0;
    const int peak = n - 1;
    auto y = [](int k) { return k - 1; }; // unknown of station k, 1 .. n - 1
    for (int k = 1; k < n; k++) {
        for (const double s : {1.0, -1.0}) {
            Row r{{}, 0.0};
            if (k - 1 >= 1)
                r.terms.emplace_back(y(k - 1), s / (h * h));
            r.terms.emplace_back(y(k), -2.0 * s / (h * h));
            if (k + 1 <= n - 1)
                r.terms.emplace_back(y(k + 1), s / (h * h));
            r.terms.emplace_back(peak, -1.0);
            p.rows.push_back(r);
        }
    }
    for (int k = 50; k <= 70; k++) // the path keeps 1 m off the chord from 25 m to 35 m
        p.rows.push_back(row({{y(k), -1.0}}, -1.0));
    const drvlp::Result r = drvlp::solve(p);
    ASSERT_EQ(r.status, Status::Solved);
    // With the ends' slopes free the least peak is one parabola y = K/2 x (60 - x) over the bar's
    // ends: K/2 * 25 * 35 = 1, K = 2/875.
    EXPECT_NEAR(r.x.back(), 2.0 / 875.0, 5e-5);
    EXPECT_GE(r.x[(size_t)y(60)], 1.0 - 1e-6);
}

} // namespace
