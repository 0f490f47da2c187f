// NumericsTest.cpp — the KVTTire kernels: vector and text helpers at their edges, the tridiagonal
// solver with reused factors, the block allocator's failure bookkeeping, and LINPACK's packed
// symmetric factorisation, solve and condition estimate against dense residuals of indefinite
// systems (1 x 1 and 2 x 2 pivots, with and without interchanges).
#include "KVTTireNum.h"
#include "KVTTireUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

TEST(KVTTireHelpers, EdgesOfTheVectorAndTextHelpers)
{
    double M[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    const double zero[3] = {0, 0, 0};
    timnormv(zero, M, 1);
    EXPECT_EQ(M[1], 0);
    EXPECT_EQ(M[4], 0);
    EXPECT_EQ(M[7], 0);
    // Two parallel columns: zero product, zero column, length 0.
    const double A[9] = {1, 2, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(timvpnorm(A, 0, A, 0, M, 2), 0);
    EXPECT_EQ(M[2], 0);
    // x cross y = z through the columns of the identity.
    const double v = timvpnorm(ti_EinhMat, 0, ti_EinhMat, 1, M, 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(M[0], 0);
    EXPECT_EQ(M[6], 1);

    struct Case {
        const char *a, *b;
        int n, expected; // n < 0: ti_strcasecmp
    } cases[] = {{"FyC", "fYc", -1, 0}, {"FY", "FYC", -1, -1}, {"FYC", "FY", -1, 1}, {"FYC", "FY", 2, 0},
                 {"FYC", "FY", 3, 1},   {"abc", "xyz", 0, 0},  {"a[", "A{", -1, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(c.n < 0 ? ti_strcasecmp(c.a, c.b) : ti_strncasecmp(c.a, c.b, c.n), c.expected) << c.a << " " << c.b;
}

TEST(KVTTireTrdiag, SolvesReusesItsFactorsAndRefusesBadSystems)
{
    // 4 x^2 like system: 2 on the diagonal, 1 beside.
    std::vector<double> lower = {0, 1, 1, 1}, diag = {4, 4, 4, 4}, upper = {1, 1, 1, 0};
    const std::vector<double> x = {1, -2, 3, 0.5};
    auto rhs = [&](const std::vector<double> &u) {
        std::vector<double> b(4);
        for (int i = 0; i < 4; i++)
            b[i] = 4 * u[i] + (i > 0 ? u[i - 1] : 0) + (i < 3 ? u[i + 1] : 0);
        return b;
    };
    std::vector<double> b = rhs(x);
    ASSERT_EQ(trdiag(4, lower.data(), diag.data(), upper.data(), b.data(), 0), 0);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(b[i], x[i], 1e-12);
    const std::vector<double> lf = lower, df = diag, uf = upper;
    const std::vector<double> y = {0, 1, 0, -1};
    b = rhs(y);
    ASSERT_EQ(trdiag(4, lower.data(), diag.data(), upper.data(), b.data(), 1), 0);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(b[i], y[i], 1e-12);
    EXPECT_EQ(lower, lf);
    EXPECT_EQ(diag, df);
    EXPECT_EQ(upper, uf);

    double one = 5, l1 = 0, d1 = 2, u1 = 0;
    EXPECT_EQ(trdiag(1, &l1, &d1, &u1, &one, 0), 1);
    EXPECT_EQ(one, 5);
    std::vector<double> l2 = {0, 1}, d2 = {0, 1}, u2 = {1, 0}, b2 = {1, 1};
    EXPECT_EQ(trdiag(2, l2.data(), d2.data(), u2.data(), b2.data(), 0), 2);
}

TEST(KVTTireBlocks, AFailedRequestIsRememberedAndEverythingIsFreedTogether)
{
    tVmBlock *vm = tire_vminit();
    ASSERT_NE(vm, nullptr);
    auto *v = static_cast<double *>(tire_vmalloc(vm, TireVm_Vector, 8, 0));
    auto **m = static_cast<double **>(tire_vmalloc(vm, TireVm_Matrix, 3, 4));
    auto ***pts = static_cast<double ***>(tire_vmalloc(vm, TireVm_PointMatrix, 2, 3));
    auto **low = static_cast<double **>(tire_vmalloc(vm, TireVm_LowerPmatrix, 3, 0));
    ASSERT_TRUE(v && m && pts && low);
    EXPECT_EQ(tire_vmcomplete(vm), 1);
    v[7] = 1;
    m[2][3] = 1;
    pts[1][2][2] = 1;
    low[2][2 * 16 + 15] = 1; // row 2 holds three 4 x 4 matrices
    EXPECT_EQ(v[0] + m[0][0] + pts[0][0][0], 0);
    EXPECT_EQ(tire_vmalloc(vm, 7, 1, 1), nullptr);
    EXPECT_EQ(tire_vmcomplete(vm), 0);
    tire_vmfree(vm); // the sanitizer build reports anything left behind

    tVmBlock invalid{409, 0, nullptr};
    EXPECT_EQ(tire_vmalloc(&invalid, TireVm_Vector, 1, 0), nullptr);
    EXPECT_EQ(tire_vmcomplete(&invalid), 0);
    tire_vmfree(&invalid); // not a list: left alone
}

// A symmetric matrix in dense and in packed upper storage.
struct Symmetric {
    int n;
    std::vector<double> dense;
    double &at(int i, int j) { return dense[(size_t)i * n + j]; }
    std::vector<double> packed() const
    {
        std::vector<double> ap;
        for (int j = 0; j < n; j++)
            for (int i = 0; i <= j; i++)
                ap.push_back(dense[(size_t)i * n + j]);
        return ap;
    }
};

Symmetric randomSymmetric(int n, uint32_t seed, bool zeroDiagonal)
{
    Symmetric s{n, std::vector<double>((size_t)n * n)};
    uint32_t r = seed;
    auto next = [&] {
        r = r * 1664525u + 1013904223u;
        return (double)(r >> 8) / (1 << 24) * 2 - 1;
    };
    for (int i = 0; i < n; i++)
        for (int j = i; j < n; j++)
            s.at(i, j) = s.at(j, i) = (i == j && zeroDiagonal) ? 0 : next();
    return s;
}

TEST(KVTTireLinpack, SolvesIndefiniteSystemsWithEveryPivotKind)
{
    std::vector<Symmetric> cases;
    for (int n = 1; n <= 9; n++) {
        cases.push_back(randomSymmetric(n, 17u * n, false));
        if (n > 1)
            cases.push_back(randomSymmetric(n, 31u * n, true)); // zero diagonal: 2 x 2 pivots
    }
    // A thin-plate-like saddle point system: kernel block, polynomial columns, zero block.
    Symmetric saddle{5, std::vector<double>(25, 0)};
    const double p[3] = {-1, 0, 1};
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            const double s = (p[i] - p[j]) * (p[i] - p[j]);
            saddle.at(i, j) = s > 0 ? s * std::log(s) : 0;
        }
        saddle.at(i, 3) = saddle.at(3, i) = 1;
        saddle.at(i, 4) = saddle.at(4, i) = p[i];
    }
    cases.push_back(saddle);
    for (Symmetric &a : cases) {
        SCOPED_TRACE(testing::Message() << "n = " << a.n);
        std::vector<double> x(a.n), b(a.n, 0);
        for (int i = 0; i < a.n; i++)
            x[i] = 1 + 0.5 * i * (i % 2 ? -1 : 1);
        for (int i = 0; i < a.n; i++)
            for (int j = 0; j < a.n; j++)
                b[i] += a.at(i, j) * x[j];
        std::vector<double> ap = a.packed();
        std::vector<int> kpvt(a.n);
        ASSERT_EQ(sspfa(ap.data(), a.n, kpvt.data()), 0);
        sspsl(ap.data(), a.n, kpvt.data(), b.data());
        for (int i = 0; i < a.n; i++)
            EXPECT_NEAR(b[i], x[i], 1e-9);

        ap = a.packed();
        double rc = -1;
        ASSERT_EQ(sspco(ap.data(), a.n, kpvt.data(), &rc), 0);
        EXPECT_GT(rc, 0);
        EXPECT_LE(rc, 1 + 1e-12);
    }
}

TEST(KVTTireLinpack, ConditionEstimateOfKnownMatrices)
{
    // Diagonal A = diag(2, 0.002, -1), norm 2: with e = (1, 1, 1) the estimate of norm(inverse(A))
    // is |A^-2 e| / |A^-1 e| = (0.25 + 250000 + 1) / (0.5 + 500 + 1).
    Symmetric d{3, {2, 0, 0, 0, 0.002, 0, 0, 0, -1}};
    std::vector<double> ap = d.packed();
    std::vector<int> kpvt(3);
    double rc = 0;
    ASSERT_EQ(sspco(ap.data(), 3, kpvt.data(), &rc), 0);
    EXPECT_NEAR(rc, 501.5 / (2 * 250001.25), 1e-15);
    // Two equal rows: numerically singular.
    Symmetric s{3, {1, 2, 3, 2, 4, 6, 3, 6, 9}};
    ap = s.packed();
    ASSERT_EQ(sspco(ap.data(), 3, kpvt.data(), &rc), 0);
    EXPECT_EQ(1 + rc, 1);
}

} // namespace
