// KVTTireUtil.h — the KVTTire library's own small helpers, so that it needs nothing but the C
// mathematics library: 3-vectors (three doubles), 3 x 3 matrices (nine doubles row by row, whose
// columns hold the axes of a frame), n-vectors and case-insensitive text comparison.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Constant identity matrix: its columns pick matrix columns with timspsvbm.
extern const double ti_EinhMat[9];

double skalprod(const double *a, const double *b, int n); // sum of a_i b_i, 0 for n <= 0
double SetVec(int n, double *v, double x);                // v_i := x for i < n; returns x
int ti_strcasecmp(const char *a, const char *b);          // -1, 0, 1 after folding A-Z
int ti_strncasecmp(const char *a, const char *b, int n);  // the same over at most n characters

// Matrices and vectors. Products and transposes need an output apart from their inputs; the
// copies, scalings, sums and differences may write over an input.
void timspss(const double *A, const double *B, double *C);                   // C := A B
void timspsvbm(const double *A, const double *B, double *out, int j);        // out := A (column j of B)
void timspsvbv(const double *A, const double *v, double *out);               // out := A v
void timspvv(const double *a, const double *b, double *result);              // result := a . b
void timcps(const double *A, double *B);                                     // B := A
void timeins(double *A);                                                     // A := identity
void timtps(const double *A, double *B);                                     // B := transpose of A
double timabsv(const double *a);                                             // |a|
void timfakts(const double *a, double *out, double s);                       // out := s a
void timhints(const double *a, const double *b, const double *c, double *M); // rows a, b, c
void timnormv(const double *a, double *M, int j);                            // column j of M := a / |a| (zero for 0)
void timsumv(const double *a, const double *b, double *out);                 // out := a + b
void timdifv(const double *a, const double *b, double *out);                 // out := a - b
// Column k of C := unit vector of (column i of A) x (column j of B), zero when the product is
// zero; returns the product's length.
double timvpnorm(const double *A, int i, const double *B, int j, double *C, int k);
void timvp(const double *A, int i, const double *B, int j, double *C, int k); // unnormalised
void timvpvv(const double *a, const double *b, double *out);                  // out := a x b
void timcpv(const double *A, int i, double *B, int j);                        // column j of B := column i of A
void timcpvvv(const double *a, double *b);                                    // b := a

#ifdef __cplusplus
}
#endif
