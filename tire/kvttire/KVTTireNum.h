// KVTTireNum.h — the numerical kernels under the KVTTire splines: a block allocator that obtains a
// group of work arrays at once and frees them together, a tridiagonal solver for the derivative
// equations of grid splines, and LINPACK's factorisation, solve and condition estimate of
// symmetric indefinite matrices in packed storage for the thin-plate spline systems.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { TireVm_Ident = 410 };

// Block kinds of tire_vmalloc; all memory is zeroed.
enum tTireVmKind {
    TireVm_Vector = 0,       // count doubles
    TireVm_VectorElem = 1,   // count elements of size bytes
    TireVm_Matrix = 2,       // count rows of size doubles (array of row pointers)
    TireVm_IntMatrix = 3,    // count rows of size ints
    TireVm_Pmatrix = 4,      // count rows of size elements of 16 doubles (4 x 4 matrices)
    TireVm_LowerPmatrix = 5, // row i holds i + 1 elements of 16 doubles, count rows
    TireVm_PointMatrix = 6   // count rows of size points, each a vector of 3 doubles
};

typedef struct tVmEntry {
    int Kind;
    void *Block;
    size_t Rows, RowLen;
    struct tVmEntry *Next;
} tVmEntry;

// A list of blocks: identification number 410, error flag, entries.
typedef struct tVmBlock {
    int Ident;
    int Error;
    tVmEntry *First;
} tVmBlock;

tVmBlock *tire_vminit(void); // null when memory is exhausted
void *tire_vmalloc(tVmBlock *list, int kind, size_t count, size_t size);
int tire_vmcomplete(tVmBlock *list); // 1 when no request failed since tire_vminit
void tire_vmfree(tVmBlock *list);    // frees every block, entry and the list

// Tridiagonal system of n unknowns, row i: lower_i u(i-1) + diag_i u(i) + upper_i u(i+1) = b_i,
// solved in place into b. reuse != 0 takes the factors an earlier call left in lower and diag.
// 0 solved; 1 n < 2 or an array missing; 2 a pivot of magnitude below 2^-52.
int trdiag(int n, double *lower, double *diag, double *upper, double *b, int reuse);

// LINPACK SSPFA, SSPSL and SSPCO in double precision: the upper triangle of a symmetric matrix
// packed column after column (element (i, j), i <= j, counted from 1, at i + j(j - 1)/2), pivot
// indices counted from 1.
int sspfa(double *ap, int n, int *kpvt); // info
void sspsl(const double *ap, int n, const int *kpvt, double *b);
// Factorises ap (info of sspfa not passed on) and estimates the reciprocal condition number;
// 1 when its work vector could not be obtained, else 0.
int sspco(double *ap, int n, int *kpvt, double *rcond);
// The step of sspco that applies the transposed multipliers and interchanges of the factors to z.
void ux_b_loesen(const double *ap, int n, const int *kpvt, double *z);

#ifdef __cplusplus
}
#endif
