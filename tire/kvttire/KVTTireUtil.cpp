// KVTTireUtil.cpp — the library's vector, matrix and text helpers (see KVTTireUtil.h).
#include "KVTTireUtil.h"
#include "KVTTirePriv.h"

#include <cmath>

using namespace vq::kvttire;

namespace {
int fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}
} // namespace

extern "C" {

const double ti_EinhMat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

double skalprod(const double *a, const double *b, int n)
{
    double s = 0;
    for (int i = 0; i < n; i++)
        s += a[i] * b[i];
    return s;
}

double SetVec(int n, double *v, double x)
{
    for (int i = 0; i < n; i++)
        v[i] = x;
    return x;
}

int ti_strncasecmp(const char *a, const char *b, int n)
{
    for (int i = 0; i < n; i++) {
        const int ca = fold((unsigned char)a[i]), cb = fold((unsigned char)b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
    return 0;
}

int ti_strcasecmp(const char *a, const char *b)
{
    for (;; a++, b++) {
        const int ca = fold((unsigned char)*a), cb = fold((unsigned char)*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

void timspss(const double *A, const double *B, double *C)
{
    matMul(A, B, C);
}

void timspsvbm(const double *A, const double *B, double *out, int j)
{
    double c[3];
    column(B, j, c);
    matVec(A, c, out);
}

void timspsvbv(const double *A, const double *v, double *out)
{
    matVec(A, v, out);
}

void timspvv(const double *a, const double *b, double *result)
{
    *result = dot3(a, b);
}

void timcps(const double *A, double *B)
{
    for (int i = 0; i < 9; i++)
        B[i] = A[i];
}

void timeins(double *A)
{
    timcps(ti_EinhMat, A);
}

void timtps(const double *A, double *B)
{
    transpose(A, B);
}

double timabsv(const double *a)
{
    return std::sqrt(dot3(a, a));
}

void timfakts(const double *a, double *out, double s)
{
    for (int i = 0; i < 3; i++)
        out[i] = s * a[i];
}

void timhints(const double *a, const double *b, const double *c, double *M)
{
    setRow(M, 0, a);
    setRow(M, 1, b);
    setRow(M, 2, c);
}

void timnormv(const double *a, double *M, int j)
{
    double v[3] = {a[0], a[1], a[2]};
    unit3(v);
    setColumn(M, j, v);
}

void timsumv(const double *a, const double *b, double *out)
{
    for (int i = 0; i < 3; i++)
        out[i] = a[i] + b[i];
}

void timdifv(const double *a, const double *b, double *out)
{
    for (int i = 0; i < 3; i++)
        out[i] = a[i] - b[i];
}

double timvpnorm(const double *A, int i, const double *B, int j, double *C, int k)
{
    double a[3], b[3], c[3];
    column(A, i, a);
    column(B, j, b);
    cross3(a, b, c);
    const double len = std::sqrt(dot3(c, c));
    unit3(c);
    setColumn(C, k, c);
    return len;
}

void timvp(const double *A, int i, const double *B, int j, double *C, int k)
{
    double a[3], b[3], c[3];
    column(A, i, a);
    column(B, j, b);
    cross3(a, b, c);
    setColumn(C, k, c);
}

void timvpvv(const double *a, const double *b, double *out)
{
    cross3(a, b, out);
}

void timcpv(const double *A, int i, double *B, int j)
{
    double c[3];
    column(A, i, c);
    setColumn(B, j, c);
}

void timcpvvv(const double *a, double *b)
{
    for (int i = 0; i < 3; i++)
        b[i] = a[i];
}

} // extern "C"
