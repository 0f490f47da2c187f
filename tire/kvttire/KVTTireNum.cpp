// KVTTireNum.cpp — block allocator, tridiagonal solver and LINPACK's SSPFA, SSPSL and SSPCO (the
// published Bunch-Kaufman factorisation of a packed symmetric matrix, in double precision).
#include "KVTTireNum.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The code serves spline computations with three tools: a list that owns groups of work arrays, a
// tridiagonal solver, and a factorise-and-solve pair for packed symmetric matrices with a
// condition estimate. An allocation list is opened with tire_vminit, filled by any number of
// tire_vmalloc calls, tested once with tire_vmcomplete and released as a whole by tire_vmfree.
// sspfa overwrites ap with multipliers and pivot blocks and records interchanges in kpvt; sspsl
// then needs exactly that pair. sspco runs sspfa itself, so its ap and kpvt can go straight to
// sspsl, and it takes its own work vector from an allocation list. The matrix routines walk ap
// with a running offset ik, the number of elements stored before column k.
constexpr double kTiny = 2.220446049250313e-16; // 2^-52

// Element i (counted from 1) of a LINPACK array.
inline double &at(double *a, int i)
{
    return a[i - 1];
}
inline const double &at(const double *a, int i)
{
    return a[i - 1];
}

// BLAS level 1 on arrays counted from 1 at the given start position.
void daxpy(int n, double a, const double *x, double *y)
{
    // A zero multiplier leaves y untouched, even where x holds an infinity or a NaN.
    if (n <= 0 || a == 0)
        return;
    for (int i = 0; i < n; i++)
        y[i] += a * x[i];
}

double ddot(int n, const double *x, const double *y)
{
    double s = 0;
    for (int i = 0; i < n; i++)
        s += x[i] * y[i];
    return s;
}

double dasum(int n, const double *x)
{
    double s = 0;
    for (int i = 0; i < n; i++)
        s += std::fabs(x[i]);
    return s;
}

void dscal(int n, double a, double *x)
{
    for (int i = 0; i < n; i++)
        x[i] *= a;
}

void dswap(int n, double *x, double *y)
{
    for (int i = 0; i < n; i++) {
        const double t = x[i];
        x[i] = y[i];
        y[i] = t;
    }
}

// Index (counted from 1) of the element of largest magnitude.
int idamax(int n, const double *x)
{
    if (n < 1)
        return 0;
    // The comparison below is strict, so among equal magnitudes the first index wins.
    int best = 1;
    double m = std::fabs(x[0]);
    for (int i = 1; i < n; i++)
        if (std::fabs(x[i]) > m) {
            m = std::fabs(x[i]);
            best = i + 1;
        }
    return best;
}

inline double dsign(double a, double b)
{
    // A zero b counts as positive, so the result keeps the magnitude of a in that case too.
    return b >= 0 ? std::fabs(a) : -std::fabs(a);
}

void freeRows(void **rows, size_t n)
{
    // Null rows are harmless here because free ignores them.
    for (size_t i = 0; i < n; i++)
        std::free(rows[i]);
}

// The rows of the row kinds; row i has rowLen(i) elements of elem bytes.
void *allocRows(size_t count, size_t elem, size_t size, bool lowerTriangle, bool points)
{
    // At least one element is requested even for a count of 0, so a null result means failure and
    // not an empty block. The same holds for the rows below.
    void **rows = static_cast<void **>(std::calloc(count > 0 ? count : 1, sizeof(void *)));
    if (rows == nullptr)
        return nullptr;
    for (size_t i = 0; i < count; i++) {
        // The triangular kind ignores size: a count of 3 gives rows of 1, 2 and 3 elements.
        const size_t n = lowerTriangle ? i + 1 : size;
        if (points) {
            auto **row = static_cast<double **>(std::calloc(n > 0 ? n : 1, sizeof(double *)));
            bool ok = row != nullptr;
            for (size_t j = 0; ok && j < n; j++)
                ok = (row[j] = static_cast<double *>(std::calloc(3, sizeof(double)))) != nullptr;
            // The row came from calloc, so pointers not yet filled are null and can be freed like
            // the others. The undo runs from the inside out: the points of this row, the points of
            // the finished rows, the row arrays, then the row table.
            if (!ok) {
                if (row != nullptr)
                    for (size_t j = 0; j < n; j++)
                        std::free(row[j]);
                std::free(row);
                // Finished rows are undone with size as their length, which matches n only because
                // point rows are requested without lowerTriangle.
                for (size_t r = 0; r < i; r++) {
                    auto **done = static_cast<double **>(rows[r]);
                    for (size_t j = 0; j < size; j++)
                        std::free(done[j]);
                }
                freeRows(rows, i);
                std::free(rows);
                return nullptr;
            }
            rows[i] = row;
        } else {
            rows[i] = std::calloc(n > 0 ? n : 1, elem);
            if (rows[i] == nullptr) {
                freeRows(rows, i);
                std::free(rows);
                return nullptr;
            }
        }
    }
    return rows;
}

void freeBlock(const tVmEntry *e)
{
    // An entry whose allocation failed stays in the list with a null Block, so there is nothing to
    // release for it.
    if (e->Block == nullptr)
        return;
    // Rows and RowLen must still hold the values of the request, since they alone tell how many
    // pointers to follow. The vector kinds are one allocation and need just the final free.
    switch (e->Kind) {
    case TireVm_Matrix:
    case TireVm_IntMatrix:
    case TireVm_Pmatrix:
    case TireVm_LowerPmatrix: freeRows(static_cast<void **>(e->Block), e->Rows); break;
    case TireVm_PointMatrix:
        for (size_t i = 0; i < e->Rows; i++) {
            auto **row = static_cast<double **>(static_cast<void **>(e->Block)[i]);
            for (size_t j = 0; j < e->RowLen; j++)
                std::free(row[j]);
            std::free(row);
        }
        break;
    default: break;
    }
    std::free(e->Block);
}

} // namespace

extern "C" {

tVmBlock *tire_vminit(void)
{
    // calloc leaves Error at 0 and First null, which is the valid empty list.
    auto *list = static_cast<tVmBlock *>(std::calloc(1, sizeof(tVmBlock)));
    if (list != nullptr)
        list->Ident = TireVm_Ident;
    return list;
}

void *tire_vmalloc(tVmBlock *list, int kind, size_t count, size_t size)
{
    // A null list is tolerated here and reported as incomplete by tire_vmcomplete, so a caller can
    // chain vminit and several requests and test only once at the end.
    if (list == nullptr || list->Ident != TireVm_Ident)
        return nullptr;
    auto *e = static_cast<tVmEntry *>(std::calloc(1, sizeof(tVmEntry)));
    if (e == nullptr) {
        list->Error = 1;
        return nullptr;
    }
    e->Kind = kind;
    e->Rows = count;
    e->RowLen = size;
    // The entry is linked in before its block is requested. A failed request therefore leaves an
    // entry that tire_vmfree still releases.
    e->Next = list->First;
    list->First = e;
    switch (kind) {
    case TireVm_Vector: e->Block = std::calloc(count > 0 ? count : 1, sizeof(double)); break;
    case TireVm_VectorElem: e->Block = std::calloc(count > 0 ? count : 1, size > 0 ? size : 1); break;
    case TireVm_Matrix: e->Block = allocRows(count, sizeof(double), size, false, false); break;
    case TireVm_IntMatrix: e->Block = allocRows(count, sizeof(int), size, false, false); break;
    case TireVm_Pmatrix: e->Block = allocRows(count, 16 * sizeof(double), size, false, false); break;
    case TireVm_LowerPmatrix: e->Block = allocRows(count, 16 * sizeof(double), size, true, false); break;
    case TireVm_PointMatrix: e->Block = allocRows(count, 0, size, false, true); break;
    default: break;
    }
    // An unknown kind also ends here with a null block. Error is not reset by later successful
    // requests, so one failure marks the whole group.
    if (e->Block == nullptr)
        list->Error = 1;
    return e->Block;
}

int tire_vmcomplete(tVmBlock *list)
{
    return list != nullptr && list->Ident == TireVm_Ident && list->Error == 0 ? 1 : 0;
}

void tire_vmfree(tVmBlock *list)
{
    if (list == nullptr || list->Ident != TireVm_Ident)
        return;
    for (tVmEntry *e = list->First; e != nullptr;) {
        // Next has to be read before the entry holding it is freed. All pointers handed out from
        // this list become invalid here.
        tVmEntry *next = e->Next;
        freeBlock(e);
        std::free(e);
        e = next;
    }
    std::free(list);
}

int trdiag(int n, double *lower, double *diag, double *upper, double *b, int reuse)
{
    // A single unknown is rejected too. lower[0] and upper[n - 1] lie outside the matrix and are
    // not read.
    if (n < 2 || lower == nullptr || diag == nullptr || upper == nullptr || b == nullptr)
        return 1;
    if (!reuse) {
        // Elimination without row interchanges: lower receives the multipliers and diag the
        // pivots, while upper stays as it was. For diag 2, 3, lower[1] = 1, upper[0] = 1 and b =
        // 3, 4, the multiplier is 0.5 and the second pivot 2.5; b becomes 3, 2.5 and the solution
        // is 1, 1.
        for (int i = 0; i < n - 1; i++) {
            if (std::fabs(diag[i]) < kTiny)
                return 2;
            lower[i + 1] /= diag[i];
            diag[i + 1] -= lower[i + 1] * upper[i];
        }
    }
    // The loop stops one short, so the last pivot is tested here. b has not been touched yet, so a
    // return of 2 leaves it intact, though lower and diag may already be partly replaced.
    if (std::fabs(diag[n - 1]) < kTiny)
        return 2;
    for (int i = 0; i < n - 1; i++)
        b[i + 1] -= lower[i + 1] * b[i];
    b[n - 1] /= diag[n - 1];
    for (int i = n - 2; i >= 0; i--)
        b[i] = (b[i] - upper[i] * b[i + 1]) / diag[i];
    return 0;
}

int sspfa(double *ap, int n, int *kpvt)
{
    // About 0.6404, the Bunch-Kaufman constant that balances the element growth of one 2 by 2 step
    // against two 1 by 1 steps.
    const double alpha = (1.0 + std::sqrt(17.0)) / 8.0;
    int info = 0;
    int k = n;
    // Number of elements before column k: for n = 4 it is 6, so column 4 occupies 7 to 10 with its
    // diagonal at 10.
    int ik = (n * (n - 1)) / 2;
    while (k > 0) {
        if (k == 1) {
            kpvt[0] = 1;
            if (at(ap, 1) == 0)
                info = 1;
            break;
        }
        // Kind of elimination: size of the pivot block and whether an interchange is needed.
        const int km1 = k - 1;
        const int kk = ik + k;
        const double absakk = std::fabs(at(ap, kk));
        const int imax = idamax(k - 1, &at(ap, ik + 1));
        const int imk = ik + imax;
        const double colmax = std::fabs(at(ap, imk));
        int kstep = 1;
        bool swap = false;
        int im = 0;
        // A diagonal that is large enough against its column serves as a 1 by 1 pivot where it
        // stands. Otherwise row imax decides. Passing this test implies colmax > 0, and rowmax is
        // at least colmax because the scan includes element (imax, k), so the division by rowmax
        // below is defined.
        if (absakk < alpha * colmax) {
            double rowmax = 0;
            im = imax * (imax - 1) / 2;
            // Position of element (imax, imax + 1). Adding j moves one column to the right in the
            // same row: for imax = 2 the positions are 5, 8 and so on.
            int imj = im + 2 * imax;
            for (int j = imax + 1; j <= k; j++) {
                rowmax = std::fmax(rowmax, std::fabs(at(ap, imj)));
                imj += j;
            }
            // By symmetry the left part of row imax is stored as the part of column imax above its
            // diagonal; for imax = 1 there is none.
            if (imax != 1) {
                const int jmax = idamax(imax - 1, &at(ap, im + 1));
                rowmax = std::fmax(rowmax, std::fabs(at(ap, jmax + im)));
            }
            const int imim = imax + im;
            if (std::fabs(at(ap, imim)) >= alpha * rowmax) {
                kstep = 1;
                swap = true;
            } else if (absakk >= alpha * colmax * (colmax / rowmax)) {
                kstep = 1;
                swap = false;
            } else {
                // Neither diagonal is usable alone, so columns k - 1 and k form the pivot. For the
                // matrix with rows (0, 1) and (1, 0), absakk is 0 and colmax and rowmax are 1,
                // both tests fail, and kpvt becomes -1, -1 without an interchange.
                kstep = 2;
                swap = imax != km1;
            }
        }
        if (std::fmax(absakk, colmax) == 0) {
            // Column k is zero.
            kpvt[k - 1] = k;
            // Factorisation goes on with the next column. As k descends, info ends as the smallest
            // such index. sspsl divides by this diagonal, so a caller has to look at info before
            // solving.
            info = k;
        } else if (kstep == 1) {
            if (swap) {
                // Symmetric interchange of rows and columns k and imax within the stored triangle.
                // The loop after this swap exchanges the rest of column k with the rest of row
                // imax. Its first and last steps, together with the dswap, trade the two diagonals
                // and put element (imax, k) back in its place.
                dswap(imax, &at(ap, im + 1), &at(ap, ik + 1));
                int imj = ik + imax;
                for (int jj = imax; jj <= k; jj++) {
                    const int j = k + imax - jj;
                    const int jk = ik + j;
                    const double t = at(ap, jk);
                    at(ap, jk) = at(ap, imj);
                    at(ap, imj) = t;
                    imj -= j - 1;
                }
            }
            // Offset of column k - 1. The loop must run downward: step j reads elements 1 to j of
            // column k and then overwrites element j with its multiplier, and later steps need
            // only the shorter part above it.
            int ij = ik - (k - 1);
            for (int jj = 1; jj <= km1; jj++) {
                const int j = k - jj;
                const int jk = ik + j;
                const double mulk = -at(ap, jk) / at(ap, kk);
                daxpy(j, mulk, &at(ap, ik + 1), &at(ap, ij + 1));
                at(ap, jk) = mulk;
                ij -= j - 1;
            }
            // A positive entry marks a 1 by 1 block and names the row interchanged with k, or k
            // itself when there was none.
            kpvt[k - 1] = swap ? imax : k;
        } else {
            const int km1k = ik + k - 1;
            const int ikm1 = ik - (k - 1);
            // For a 2 by 2 pivot it is k - 1, not k, that changes places with imax. The loop
            // leaves out column k, so its elements k - 1 and imax are exchanged separately
            // afterwards.
            if (swap) {
                dswap(imax, &at(ap, im + 1), &at(ap, ikm1 + 1));
                int imj = ikm1 + imax;
                for (int jj = imax; jj <= km1; jj++) {
                    const int j = km1 + imax - jj;
                    const int jkm1 = ikm1 + j;
                    const double t = at(ap, jkm1);
                    at(ap, jkm1) = at(ap, imj);
                    at(ap, imj) = t;
                    imj -= j - 1;
                }
                const double t = at(ap, km1k);
                at(ap, km1k) = at(ap, imk);
                at(ap, imk) = t;
            }
            const int km2 = k - 2;
            if (km2 != 0) {
                // All quantities are scaled by the off-diagonal element of the block, which is
                // nonzero because its magnitude is colmax. The two failed pivot tests bound ak *
                // akm1 by alpha squared, about 0.41, so denom stays above roughly 0.59.
                const double ak = at(ap, kk) / at(ap, km1k);
                const int km1km1 = ikm1 + k - 1;
                const double akm1 = at(ap, km1km1) / at(ap, km1k);
                const double denom = 1.0 - ak * akm1;
                int ij = ik - (k - 1) - (k - 2);
                for (int jj = 1; jj <= km2; jj++) {
                    const int j = km1 - jj;
                    const int jk = ik + j;
                    const double bk = at(ap, jk) / at(ap, km1k);
                    const int jkm1 = ikm1 + j;
                    const double bkm1 = at(ap, jkm1) / at(ap, km1k);
                    const double mulk = (akm1 * bk - bkm1) / denom;
                    const double mulkm1 = (ak * bkm1 - bk) / denom;
                    daxpy(j, mulk, &at(ap, ik + 1), &at(ap, ij + 1));
                    daxpy(j, mulkm1, &at(ap, ikm1 + 1), &at(ap, ij + 1));
                    at(ap, jk) = mulk;
                    at(ap, jkm1) = mulkm1;
                    ij -= j - 1;
                }
            }
            // Both entries of a pair hold the same negative value, so a sweep recognises the block
            // from either end. Without an interchange it is -(k - 1), the row itself.
            kpvt[k - 1] = swap ? -imax : 1 - k;
            kpvt[k - 2] = kpvt[k - 1];
        }
        // Step back over one column, or two for a pair: from k = 5 the offset goes 10, 6, 3.
        ik -= k - 1;
        if (kstep == 2)
            ik -= k - 2;
        k -= kstep;
    }
    return info;
}

// Solves with A = U D trans(U) and leaves the solution in b; ap and kpvt stay unchanged, so
// further right-hand sides can follow. The downward sweep interchanges before it eliminates, and
// the upward sweep interchanges after its dot products, because the transposed factors apply in
// reverse order.
void sspsl(const double *ap, int n, const int *kpvt, double *b)
{
    // Backward: the transformations and D inverse applied to b.
    int k = n;
    int ik = (n * (n - 1)) / 2;
    while (k > 0) {
        int kk = ik + k;
        if (kpvt[k - 1] >= 0) {
            if (k != 1) {
                const int kp = kpvt[k - 1];
                if (kp != k) {
                    const double t = at(b, k);
                    at(b, k) = at(b, kp);
                    at(b, kp) = t;
                }
                daxpy(k - 1, at(b, k), &at(ap, ik + 1), &at(b, 1));
            }
            at(b, k) /= at(ap, kk);
            k -= 1;
            // k is already reduced here, so this subtracts the length of the column now reached.
            ik -= k;
        } else {
            const int ikm1 = ik - (k - 1);
            if (k != 2) {
                const int kp = std::abs(kpvt[k - 1]);
                if (kp != k - 1) {
                    const double t = at(b, k - 1);
                    at(b, k - 1) = at(b, kp);
                    at(b, kp) = t;
                }
                daxpy(k - 2, at(b, k), &at(ap, ik + 1), &at(b, 1));
                daxpy(k - 2, at(b, k - 1), &at(ap, ikm1 + 1), &at(b, 1));
            }
            const int km1k = ik + k - 1;
            kk = ik + k;
            // Solves the 2 by 2 block after scaling by its off-diagonal element. With zero
            // diagonals, off-diagonal 1 and right-hand side (3, 5), denom is -1 and the result is
            // (5, 3).
            const double ak = at(ap, kk) / at(ap, km1k);
            const int km1km1 = ikm1 + k - 1;
            const double akm1 = at(ap, km1km1) / at(ap, km1k);
            const double bk = at(b, k) / at(ap, km1k);
            const double bkm1 = at(b, k - 1) / at(ap, km1k);
            const double denom = ak * akm1 - 1.0;
            at(b, k) = (akm1 * bk - bkm1) / denom;
            at(b, k - 1) = (ak * bkm1 - bk) / denom;
            k -= 2;
            ik = ik - (k + 1) - k;
        }
    }
    // Forward: the transformations applied.
    k = 1;
    ik = 0;
    while (k <= n) {
        if (kpvt[k - 1] >= 0) {
            if (k != 1) {
                // Elements 1 to k - 1 of b are already final for this sweep apart from later
                // interchanges, so the row needs only a dot product with column k.
                at(b, k) += ddot(k - 1, &at(ap, ik + 1), &at(b, 1));
                const int kp = kpvt[k - 1];
                if (kp != k) {
                    const double t = at(b, k);
                    at(b, k) = at(b, kp);
                    at(b, kp) = t;
                }
            }
            ik += k;
            k += 1;
        } else {
            // Going upward, k is the first index of the pair, so the interchange concerns k, the
            // same row that was k - 1 in the downward sweep. Both dot products stop at k - 1,
            // since the coupling inside the pair was dealt with by D.
            if (k != 1) {
                at(b, k) += ddot(k - 1, &at(ap, ik + 1), &at(b, 1));
                const int ikp1 = ik + k;
                at(b, k + 1) += ddot(k - 1, &at(ap, ikp1 + 1), &at(b, 1));
                const int kp = std::abs(kpvt[k - 1]);
                if (kp != k) {
                    const double t = at(b, k);
                    at(b, k) = at(b, kp);
                    at(b, kp) = t;
                }
            }
            ik += k + k + 1;
            k += 2;
        }
    }
}

// The same upward sweep as the second half of sspsl, without any division by D. It overwrites z,
// and it expects ap and kpvt as sspfa left them.
void ux_b_loesen(const double *ap, int n, const int *kpvt, double *z)
{
    int k = 1;
    int ik = 0;
    while (k <= n) {
        const int ks = kpvt[k - 1] < 0 ? 2 : 1;
        if (k != 1) {
            at(z, k) += ddot(k - 1, &at(ap, ik + 1), &at(z, 1));
            const int ikp1 = ik + k;
            if (ks == 2)
                at(z, k + 1) += ddot(k - 1, &at(ap, ikp1 + 1), &at(z, 1));
            // The interchange has to follow the dot products, and for a pair it affects only its
            // first index.
            const int kp = std::abs(kpvt[k - 1]);
            if (kp != k) {
                const double t = at(z, k);
                at(z, k) = at(z, kp);
                at(z, kp) = t;
            }
        }
        ik += k;
        if (ks == 2)
            ik += k + 1;
        k += ks;
    }
}

int sspco(double *ap, int n, int *kpvt, double *rcond)
{
    tVmBlock *vm = tire_vminit();
    auto *z = static_cast<double *>(tire_vmalloc(vm, TireVm_Vector, (size_t)(n > 0 ? n : 1), 0));
    // This also covers a failed tire_vminit, as the calls accept a null list. ap, kpvt and rcond
    // are still unwritten on this return.
    if (!tire_vmcomplete(vm)) {
        tire_vmfree(vm);
        return 1;
    }
    // Norm of A from the upper half.
    int j1 = 1;
    // Largest column sum of magnitudes, taken before sspfa overwrites ap. Each element above the
    // diagonal counts for its column and, by symmetry, for column i. For ap = 1, -2, 3 the sums
    // are 3 and 5, so anorm is 5.
    for (int j = 1; j <= n; j++) {
        at(z, j) = dasum(j, &at(ap, j1));
        int ij = j1;
        j1 += j;
        for (int i = 1; i <= j - 1; i++) {
            at(z, i) += std::fabs(at(ap, ij));
            ij++;
        }
    }
    double anorm = 0;
    for (int j = 1; j <= n; j++)
        anorm = std::fmax(anorm, at(z, j));

    // The info result is dropped because zero pivots are handled in the sweeps below.
    sspfa(ap, n, kpvt);

    // rcond = 1 / (norm(A) (estimate of norm(inverse(A)))): estimate = norm(z) / norm(y) with
    // A z = y and A y = e, e chosen for the largest local growth in w, U D w = e.
    double ek = 1.0;
    for (int j = 1; j <= n; j++)
        at(z, j) = 0;
    int k = n;
    int ik = (n * (n - 1)) / 2;
    while (k > 0) {
        const int kk = ik + k;
        const int ikm1 = ik - (k - 1);
        const int ks = kpvt[k - 1] < 0 ? 2 : 1;
        const int kp = std::abs(kpvt[k - 1]);
        // The index that was interchanged: k for a single pivot, k - 1 for a pair.
        const int kps = k + 1 - ks;
        if (kp != kps) {
            const double t = at(z, kps);
            at(z, kps) = at(z, kp);
            at(z, kp) = t;
        }
        // ek takes the sign of z(k), so adding it can only increase the magnitude.
        if (at(z, k) != 0)
            ek = dsign(ek, at(z, k));
        at(z, k) += ek;
        daxpy(k - ks, at(z, k), &at(ap, ik + 1), &at(z, 1));
        if (ks == 2) {
            if (at(z, k - 1) != 0)
                ek = dsign(ek, at(z, k - 1));
            at(z, k - 1) += ek;
            daxpy(k - ks, at(z, k - 1), &at(ap, ikm1 + 1), &at(z, 1));
        }
        if (ks == 1) {
            // Scaling the whole vector first keeps the quotient at magnitude 1 or below, so a tiny
            // pivot cannot cause overflow. With z(k) = 4 and a pivot of 0.5, s is 0.125 and the
            // quotient 1. ek shrinks along with z to stay in proportion. A nonzero z(k) over a
            // zero pivot clears the vector, and z(k) restarts at 1.
            if (std::fabs(at(z, k)) > std::fabs(at(ap, kk))) {
                const double s = std::fabs(at(ap, kk)) / std::fabs(at(z, k));
                dscal(n, s, z);
                ek *= s;
            }
            if (at(ap, kk) != 0)
                at(z, k) /= at(ap, kk);
            else
                at(z, k) = 1.0;
        } else {
            const int km1k = ik + k - 1;
            const int km1km1 = ikm1 + k - 1;
            const double ak = at(ap, kk) / at(ap, km1k);
            const double akm1 = at(ap, km1km1) / at(ap, km1k);
            const double bk = at(z, k) / at(ap, km1k);
            const double bkm1 = at(z, k - 1) / at(ap, km1k);
            const double denom = ak * akm1 - 1.0;
            at(z, k) = (akm1 * bk - bkm1) / denom;
            at(z, k - 1) = (ak * bkm1 - bk) / denom;
        }
        // k is reduced first; for k = 5 and a pair, ik goes from 10 to 7 and then to 3.
        k -= ks;
        ik -= k;
        if (ks == 2)
            ik -= k + 1;
    }
    double s = 1.0 / dasum(n, z);
    dscal(n, s, z);

    // trans(U) y = w
    ux_b_loesen(ap, n, kpvt, z);
    s = 1.0 / dasum(n, z);
    dscal(n, s, z);
    // z has just been scaled to norm 1 and plays the part of y. From here each scaling of z is
    // also multiplied into ynorm, or the final ratio would be wrong.
    double ynorm = 1.0;

    // U D v = y
    k = n;
    ik = n * (n - 1) / 2;
    while (k > 0) {
        const int kk = ik + k;
        const int ikm1 = ik - (k - 1);
        const int ks = kpvt[k - 1] < 0 ? 2 : 1;
        // A block that ends at the top of the matrix has no rows above it to update.
        if (k != ks) {
            const int kp = std::abs(kpvt[k - 1]);
            const int kps = k + 1 - ks;
            if (kp != kps) {
                const double t = at(z, kps);
                at(z, kps) = at(z, kp);
                at(z, kp) = t;
            }
            daxpy(k - ks, at(z, k), &at(ap, ik + 1), &at(z, 1));
            if (ks == 2)
                daxpy(k - ks, at(z, k - 1), &at(ap, ikm1 + 1), &at(z, 1));
        }
        if (ks == 1) {
            // The same guard as in the first sweep, but the factor now goes into ynorm, since
            // there is no ek here.
            if (std::fabs(at(z, k)) > std::fabs(at(ap, kk))) {
                s = std::fabs(at(ap, kk)) / std::fabs(at(z, k));
                dscal(n, s, z);
                ynorm *= s;
            }
            if (at(ap, kk) != 0)
                at(z, k) /= at(ap, kk);
            else
                at(z, k) = 1.0;
        } else {
            const int km1k = ik + k - 1;
            const int km1km1 = ikm1 + k - 1;
            const double ak = at(ap, kk) / at(ap, km1k);
            const double akm1 = at(ap, km1km1) / at(ap, km1k);
            const double bk = at(z, k) / at(ap, km1k);
            const double bkm1 = at(z, k - 1) / at(ap, km1k);
            const double denom = ak * akm1 - 1.0;
            at(z, k) = (akm1 * bk - bkm1) / denom;
            at(z, k - 1) = (ak * bkm1 - bk) / denom;
        }
        k -= ks;
        ik -= k;
        if (ks == 2)
            ik -= k + 1;
    }
    s = 1.0 / dasum(n, z);
    dscal(n, s, z);
    ynorm *= s;

    // trans(U) z = v
    ux_b_loesen(ap, n, kpvt, z);
    s = 1.0 / dasum(n, z);
    dscal(n, s, z);
    // ynorm is now the norm of y relative to that of z. Divided by anorm it gives the estimate,
    // where values near 0 mean a nearly singular matrix; a zero matrix yields 0 without dividing.
    ynorm *= s;

    *rcond = anorm != 0 ? ynorm / anorm : 0.0;
    tire_vmfree(vm);
    return 0;
}

} // extern "C"
