// MathUtils.h — stand-alone numerical routines of the vehicle, suspension, powertrain and
// start-condition models: matrix inverse, the damped Newton solver m_refal, series sine and cosine,
// smooth saturation, Z-Y-X angles, ramps towards zero, a fade factor, a table search and the flush
// of tiny filter states to zero.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Residual function of m_refal: writes the n residuals at x; its result is ignored.
typedef int (*tMRefalFunc)(const double *x, double *res, void *data);

// Smooth saturation: rises from 0 with slope Gain and meets Limit with zero slope at |x| = xSat.
typedef struct tPseudoTanH {
    double k2;   // Gain^2 / (4 Limit)
    double xSat; // 2 Limit / Gain
    double In;   // last input
    double Out;  // last output
    double Gain;
    double Limit;
} tPseudoTanH;

// Inverse of the n x n row-major matrix A (destroyed) into B by Gauss-Jordan elimination with full
// pivoting; 0, or n - j when the pivot of step j is below 1e-14.
int m_gaujor_inv2(int n, double *A, double *B, int *perm);

// Solves f(x) = 0 from the start x; work holds 2 n^2 + 5 n doubles, perm n ints. 0 converged,
// -1 .. -5 loosely converged (smaller residual for lower codes), 1 Jacobian unusable, 3 failed.
int m_refal(int n, tMRefalFunc f, double *x, double *work, int *perm, void *data, double tol);
// m_refal for stiff systems whose unknowns have the size typical (m, rad: 0.1): the difference step
// is 1e-7 of each unknown's size (|x| or typical, the larger), the Jacobian is formed anew whenever
// a step kept more than half the residual, a step is cut to twice typical at most (a coordinate
// all but free would be turned by radians), and the solve has converged when the mean residual falls
// below sqrt(tol) or a step moves no unknown by more than 1e-10 of its size. The same work areas and
// results as m_refal; where it finds no descent at a Jacobian just formed, m_refal solves anew from
// the start.
int m_refal_scaled(int n, tMRefalFunc f, double *x, double *work, int *perm, void *data, double tol, double typical);

void M_SINCOS_SIMP(double *s, double *c, double x);
void Init_PseudoTanH(tPseudoTanH *p, double a, double b);
void Calc_PseudoTanH(tPseudoTanH *p, double x);
int NEV2FreiZYX(const double ex[3], const double ey[3], const double ez[3], double *phi, double *theta, double *psi);
int m_GetZero(double *v, double rate, double dt);
int m_GetZero2(double *v, double rate, double dt);
double Fac4VelZero(double v, double v0);
int Locate(const double *table, int n, double x);
void m_subs_break(void);

// A filter state that decays towards zero (a lag, a relaxation) never reaches it: it sinks through
// the denormal numbers, which read as noise in the results (1e-320 for 0) and cost many times a
// normal operation. Below this bound, far below any physical value in SI units, it is 0.
#define M_TINY 1e-30
static inline double m_FlushTiny(double x)
{
    return x < M_TINY && x > -M_TINY ? 0.0 : x;
}

#ifdef __cplusplus
}
#endif
