// DrvLinProg.h — a small convex programme for the course builders: minimise 1/2 x'Qx + c'x
// subject to sparse linear rows a'x <= b, by a primal-dual interior-point method (Mehrotra's
// predictor-corrector). Meant for a few hundred unknowns and a thousand rows; runs at course set-up,
// never per cycle.
#pragma once

#include <utility>
#include <vector>

namespace drvlp {

struct Row {
    std::vector<std::pair<int, double>> terms; // (unknown, coefficient)
    double bound;                              // the row holds when sum of terms <= bound
};

struct Problem {
    int n = 0;                                             // unknowns
    std::vector<double> c;                                 // linear cost, n values
    std::vector<std::pair<int, std::pair<int, double>>> q; // Q's entries (i, (j, value)), both halves
    std::vector<Row> rows;
};

enum class Status { Solved, Infeasible, NotConverged };

struct Result {
    Status status = Status::NotConverged;
    std::vector<double> x;
    int iterations = 0;
};

// tolerance: relative residual and duality measure at which the solution is taken.
Result solve(const Problem &p, double tolerance = 1e-9, int maxIterations = 80);

} // namespace drvlp
