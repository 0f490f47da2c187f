// Spline2D.cpp — bicubic tensor-product splines in both storage precisions from one generic
// implementation: construction, evaluation with partial derivatives, equidistant resampling and the
// binary 2D spline file (also embedded in the tire models' binary parameter files).
#include "Spline2D.h"

#include <cmath>

#include "BinIO.h"
#include "MapDataImpl.h"
#include "SplineImpl.h"

using namespace vq::num;

namespace {

// Supplies the storage number type (Real), the coefficient block (Cell) and the map type (MD) that
// belong to a spline record, so each template below serves both precisions.
template <class Sp> using Sp2DTraits = SplineTraits<Sp>;

// Size in bytes of the header that sp2DWrite puts out and sp2DRead expects. The last field set
// ends at byte 76; the rest stays zero. Changing the size shifts the tables and coefficients that
// follow and makes existing files unreadable.
constexpr size_t kSpline2DHeaderSize = 88;

// Piece index along x1 for an equidistant axis; *x is read as the argument and receives the local
// coordinate. It needs a non-zero invDx1, because no x table is consulted.
template <class Sp> int locate1DeltaConst(const Sp *sp, double *x)
{
    // nPiece1 - 1 is the index of the last piece, so an axis with 6 points and 5 pieces passes 4.
    return locateEquidistant(*x, sp->x1Min, sp->invDx1, sp->nPiece1 - 1, x);
}
template <class Sp> int locate2DeltaConst(const Sp *sp, double *x)
{
    return locateEquidistant(*x, sp->x2Min, sp->invDx2, sp->nPiece2 - 1, x);
}
// Piece index along x1 by searching x1Tab; *x is replaced by the local coordinate. The table
// exists when the record was allocated with tab1 set, so this suits records whose invDx1 is 0.
template <class Sp> int locate1Table(const Sp *sp, double *x)
{
    // The fixed 0.0 in place of invDx1 selects the table search. The const_cast hands over a
    // writable hint inside a const record, so a lookup may change x1Hint even though the caller
    // passed the spline as const.
    return splineLocate(*x, sp->x1Min, 0.0, sp->x1Tab, sp->nPiece1, const_cast<int *>(&sp->x1Hint));
}
template <class Sp> int locate2Table(const Sp *sp, double *x)
{
    // Uses its own hint, x2Hint, because a piece index on x1 says nothing about the position on
    // x2.
    return splineLocate(*x, sp->x2Min, 0.0, sp->x2Tab, sp->nPiece2, const_cast<int *>(&sp->x2Hint));
}

// Releases a spline together with the arrays it owns; null is accepted and ignored. The record
// takes sole ownership of its tables and coefficients, so they must not be shared with another
// spline.
template <class Sp> void sp2DDelete(Sp *sp)
{
    if (!sp)
        return;
    freeArray(sp->x1Tab);
    freeArray(sp->x2Tab);
    freeArray(sp->coeff);
    // The record goes last, since the three array pointers are read from it.
    freeArray(sp);
}

// A record with arrays for n1 x n2 pieces of m components and the wanted axis tables.
template <class Sp> Sp *sp2DAlloc(int n1, int n2, int m, bool tab1, bool tab2)
{
    using T = Sp2DTraits<Sp>;
    // The record must come back with its pointers cleared: sp2DDelete passes the pointer of a
    // table that was not requested to freeArray as it stands.
    Sp *sp = newSplineRecords<Sp>(1);
    if (!sp)
        return nullptr;
    sp->nPiece1 = n1;
    sp->nPiece2 = n2;
    sp->nComp = m;
    // One coefficient block per pair of pieces and component: 3 x 2 pieces with 4 components give
    // 24.
    sp->nCell = n1 * n2 * m;
    sp->coeff = allocArray<typename T::Cell>(checkedCount(n1, n2, m));
    // A table holds the points, one more than the pieces, because the last piece needs its right
    // end too.
    if (tab1)
        sp->x1Tab = allocArray<typename T::Real>(checkedCount(n1 + 1));
    if (tab2)
        sp->x2Tab = allocArray<typename T::Real>(checkedCount(n2 + 1));
    // A null table counts as a failure just when that table was asked for. On failure the partly
    // filled record is released here, so callers have nothing to clean up.
    if (!sp->coeff || (tab1 && !sp->x1Tab) || (tab2 && !sp->x2Tab)) {
        sp2DDelete(sp);
        return nullptr;
    }
    // These pointers serve callers that look up pieces themselves. The evaluation functions here
    // go through sp2DCell, which chooses by invDx1 and invDx2, so the choice made here and those
    // two values must agree.
    sp->locate1 = tab1 ? locate1Table<Sp> : locate1DeltaConst<Sp>;
    sp->locate2 = tab2 ? locate2Table<Sp> : locate2DeltaConst<Sp>;
    return sp;
}

// Builds the spline in two passes. First a natural spline runs along x2 at each x1 point; then
// each of its four coefficients is treated as data over x1 and splined again, which gives 4 x 4
// numbers per cell. Mode 1 means an equidistant axis, a lower value a table axis, and 2 or more is
// refused. The caller owns the result; null means rejected input or no memory.
template <class Sp>
Sp *sp2DBuild(const typename Sp2DTraits<Sp>::Real *x1, int N1, const typename Sp2DTraits<Sp>::Real *x2, int N2,
              const typename Sp2DTraits<Sp>::Real *z, int m, int mode1, int mode2)
{
    using Real = typename Sp2DTraits<Sp>::Real;
    // Each axis needs at least two points, since one point forms no piece. The pointers are tested
    // here because x1[0], x2[0] and z are read below without further checks.
    if (N1 <= 1 || N2 <= 1 || m < 1 || mode1 >= 2 || mode2 >= 2 || !x1 || !x2 || !z)
        return nullptr;
    const bool eq1 = mode1 == 1, eq2 = mode2 == 1;
    if (!splineAxisOk(x1, N1, eq1) || !splineAxisOk(x2, N2, eq2))
        return nullptr;
    // SIZE_MAX is the marker for a count that does not fit. The test comes before the allocation
    // and before the index arithmetic on z.
    if (checkedCount(N1, N2, m) == SIZE_MAX)
        return nullptr;
    const int n1 = N1 - 1, n2 = N2 - 1;
    Sp *sp = sp2DAlloc<Sp>(n1, n2, m, !eq1, !eq2);
    if (!sp)
        return nullptr;
    // The limits come from the first and last point, so they equal the ends of the tables.
    // sp2DWrite depends on this when it leaves out the last table value.
    sp->x1Min = x1[0];
    sp->x1Max = x1[n1];
    sp->x2Min = x2[0];
    sp->x2Max = x2[n2];
    // Pieces per unit of x1: 6 points from 0 to 10 give 5 / 10 = 0.5, a spacing of 2. Zero doubles
    // as the mark of a table axis and is tested as such in evaluation, in axisVal and in the file
    // functions.
    sp->invDx1 = eq1 ? n1 / (sp->x1Max - sp->x1Min) : 0;
    sp->invDx2 = eq2 ? n2 / (sp->x2Max - sp->x2Min) : 0;
    // The mode test in the loop condition keeps an equidistant axis, which has no table allocated,
    // from being written to.
    for (int i = 0; !eq1 && i < N1; ++i)
        sp->x1Tab[i] = x1[i];
    for (int j = 0; !eq2 && j < N2; ++j)
        sp->x2Tab[j] = x2[j];

    // The fit runs in double for both precisions, so float input is widened first.
    const std::vector<double> a1(x1, x1 + N1), a2(x2, x2 + N2);
    std::vector<double> line(static_cast<size_t>(N2));
    // lines[i][j]: piece j of the spline along x2 at x1 point i, rounded to the storage precision.
    std::vector<std::vector<Cubic>> lines(static_cast<size_t>(N1));
    // For one x2 piece, seq[0] to seq[3] hold the cubic, quadratic, linear and constant
    // coefficient in t2 as a function of the x1 point.
    std::vector<double> seq[4];
    for (auto &s : seq)
        s.resize(static_cast<size_t>(N1));
    // Components are fitted independently; the work buffers are overwritten for each of them.
    for (int k = 0; k < m; ++k) {
        for (int i = 0; i < N1; ++i) {
            // In z the component runs fastest, then x1, then x2. With N1 = 4 and m = 2, component
            // 1 at i = 3, j = 2 is z[(3 + 2 * 4) * 2 + 1] = z[23].
            for (int j = 0; j < N2; ++j)
                line[j] = z[(size_t(i) + size_t(j) * N1) * size_t(m) + size_t(k)];
            lines[i] = naturalSpline(a2.data(), line.data(), N2, eq2);
            // The second pass thus starts from rounded coefficients. In the double variant this
            // changes nothing; in the float variant dropping it would alter the last digits of the
            // results.
            for (Cubic &c : lines[i])
                c = Cubic{double(Real(c.d)), double(Real(c.c)), double(Real(c.b)), double(Real(c.a))};
        }
        // Example with both axes {0, 1} and z = x1 * x2: the line at x1 = 0 is zero and the one at
        // x1 = 1 has b = 1, so seq[2] is {0, 1}. Splining that along x1 gives slope 1, stored in
        // C[2][2], and the cell evaluates to t1 * t2.
        for (int j = 0; j < n2; ++j) {
            for (int i = 0; i < N1; ++i) {
                seq[0][i] = lines[i][j].d;
                seq[1][i] = lines[i][j].c;
                seq[2][i] = lines[i][j].b;
                seq[3][i] = lines[i][j].a;
            }
            for (int r = 0; r < 4; ++r) {
                std::vector<Cubic> across = naturalSpline(a1.data(), seq[r].data(), N1, eq1);
                for (int i1 = 0; i1 < n1; ++i1) {
                    // Row r belongs to the power 3 - r of t2, and the column likewise to the power
                    // of t1. Cells are ordered with x1 fastest and the component innermost, by
                    // piece counts and not point counts; sp2DCell computes the same index.
                    auto &row = sp->coeff[(size_t(i1) + size_t(j) * n1) * size_t(m) + size_t(k)].C[r];
                    row[0] = Real(across[i1].d);
                    row[1] = Real(across[i1].c);
                    row[2] = Real(across[i1].b);
                    row[3] = Real(across[i1].a);
                }
            }
        }
    }
    return sp;
}

// Builds from a map after checking it: arrays present, at least one component and both axes
// increasing. Modes and point counts are left for sp2DBuild to judge.
template <class Sp> Sp *sp2DInitMD(const typename Sp2DTraits<Sp>::MD *md, int mode1, int mode2)
{
    if (!md || !md->x1 || !md->x2 || !md->z || md->zDim < 1 || !mdataX1Increasing(md) || !mdataX2Increasing(md))
        return nullptr;
    return sp2DBuild<Sp>(md->x1, md->x1Dim, md->x2, md->x2Dim, md->z, md->zDim, mode1, mode2);
}

// Cell and local coordinates of (x1, x2); t1, t2 in and out.
template <class Sp> inline const typename Sp2DTraits<Sp>::Cell *sp2DCell(const Sp *sp, double &t1, double &t2)
{
    // The argument is turned into the local coordinate in place, so each coordinate may pass
    // through here just once per evaluation. invDx1 tells splineLocate whether to compute the
    // piece or search the table.
    const int i1 = splineLocate(t1, sp->x1Min, sp->invDx1, sp->x1Tab, sp->nPiece1, const_cast<int *>(&sp->x1Hint));
    const int i2 = splineLocate(t2, sp->x2Min, sp->invDx2, sp->x2Tab, sp->nPiece2, const_cast<int *>(&sp->x2Hint));
    // Points at component 0 of the cell, with component k at offset k. With 3 pieces along x1 and
    // 2 components, cell (1, 2) starts at (1 + 2 * 3) * 2 = 14.
    return sp->coeff + (size_t(i1) + size_t(i2) * size_t(sp->nPiece1)) * size_t(sp->nComp);
}

// Evaluates row r as a cubic in t1 by Horner's scheme, which yields the coefficient of t2 to the
// power 3 - r. Each factor is widened to double first, so float storage does not mean float
// arithmetic.
template <class Cell> inline double rowValue(const Cell &c, int r, double t1)
{
    return ((double(c.C[r][0]) * t1 + double(c.C[r][1])) * t1 + double(c.C[r][2])) * t1 + double(c.C[r][3]);
}

// Derivative of row r with respect to the local t1; the constant term C[r][3] drops out. The
// scaling to x1 is left to cellPx1.
template <class Cell> inline double rowDerive(const Cell &c, int r, double t1)
{
    return (3 * double(c.C[r][0]) * t1 + 2 * double(c.C[r][1])) * t1 + double(c.C[r][2]);
}

// Collapses the four rows in t1, then runs Horner's scheme in t2 over the results. Both arguments
// must already be local coordinates.
template <class Cell> inline double cellValue(const Cell &c, double t1, double t2)
{
    return ((rowValue(c, 0, t1) * t2 + rowValue(c, 1, t1)) * t2 + rowValue(c, 2, t1)) * t2 + rowValue(c, 3, t1);
}

// Partial derivative by x1: differentiates the rows in t1 and combines them in t2 as for the
// value.
template <class Cell> inline double cellPx1(const Cell &c, double t1, double t2, double inv)
{
    double v = ((rowDerive(c, 0, t1) * t2 + rowDerive(c, 1, t1)) * t2 + rowDerive(c, 2, t1)) * t2 + rowDerive(c, 3, t1);
    // On an equidistant axis t1 counts in pieces, so the chain rule brings in invDx1: a slope of 3
    // per piece at invDx1 = 0.5 is 1.5 per unit of x1. On a table axis inv is 0 and t1 is already
    // in units of x1, so multiplying would wrongly give 0.
    return inv != 0 ? v * inv : v;
}

// Partial derivative by x2: here the row values stay as they are and the outer cubic in t2 is
// differentiated. Row 3 is constant in t2 and therefore missing. The scaling follows the same rule
// as in cellPx1.
template <class Cell> inline double cellPx2(const Cell &c, double t1, double t2, double inv)
{
    double v = (3 * rowValue(c, 0, t1) * t2 + 2 * rowValue(c, 1, t1)) * t2 + rowValue(c, 2, t1);
    return inv != 0 ? v * inv : v;
}

// Value of component 0; for a vector-valued spline the other components need spV2DEval. sp is used
// without a null check.
template <class Sp> double sp2DEval(const Sp *sp, double x1, double x2)
{
    const auto *c = sp2DCell(sp, x1, x2); // turns x1, x2 into the local coordinates
    return cellValue(*c, x1, x2);
}

// Writes nComp values, so out must have room for that many doubles. The cell is located once and
// shared by the components.
template <class Sp> void spV2DEval(const Sp *sp, double *out, double x1, double x2)
{
    const auto *c = sp2DCell(sp, x1, x2);
    for (int k = 0; k < sp->nComp; ++k)
        out[k] = cellValue(c[k], x1, x2);
}

template <class Sp> double sp2DEvalPx1(const Sp *sp, double x1, double x2)
{
    const auto *c = sp2DCell(sp, x1, x2);
    return cellPx1(*c, x1, x2, sp->invDx1);
}

template <class Sp> double sp2DEvalPx2(const Sp *sp, double x1, double x2)
{
    const auto *c = sp2DCell(sp, x1, x2);
    return cellPx2(*c, x1, x2, sp->invDx2);
}

template <class Sp> void spV2DEvalPx1(const Sp *sp, double *out, double x1, double x2)
{
    // After this call x1 and x2 hold local coordinates; the global values are gone, which is what
    // cellPx1 expects.
    const auto *c = sp2DCell(sp, x1, x2);
    for (int k = 0; k < sp->nComp; ++k)
        out[k] = cellPx1(c[k], x1, x2, sp->invDx1);
}

template <class Sp> void spV2DEvalPx2(const Sp *sp, double *out, double x1, double x2)
{
    const auto *c = sp2DCell(sp, x1, x2);
    for (int k = 0; k < sp->nComp; ++k)
        out[k] = cellPx2(c[k], x1, x2, sp->invDx2);
}

// Position of point i on an axis, with i from 0 to nPiece inclusive. A table axis returns 0 for an
// index outside that range or a missing table; an equidistant axis does not check i and simply
// continues the grid.
template <class Real> double axisVal(const Real *tab, int nPiece, double lo, double inv, int i)
{
    // Dividing by inv multiplies by the spacing: lo = 0, inv = 0.5 and i = 3 give 6.
    if (inv != 0)
        return lo + i / inv;
    return tab && i >= 0 && i <= nPiece ? double(tab[i]) : 0.0;
}

// Resamples a map onto an N1 x N2 equidistant grid: fits a table-mode spline, samples it, then
// fits an equidistant spline through the samples. The result meets the samples, not necessarily
// the original points: with x1 at 0, 1, 4 and N1 = 3 the grid is 0, 2, 4, and the value at 1 is
// interpolated. The caller owns the result.
template <class Sp> Sp *sp2DCreateAequi(const typename Sp2DTraits<Sp>::MD *md, int N1, int N2)
{
    using MD = typename Sp2DTraits<Sp>::MD;
    using Real = typename Sp2DTraits<Sp>::Real;
    if (N1 < 2 || N2 < 2)
        return nullptr;
    // Mode 0 on both axes, because the spacing of the input may be uneven.
    Sp *sp = sp2DInitMD<Sp>(md, 0, 0);
    if (!sp)
        return nullptr;
    const int m = sp->nComp;
    MD *res = mdataNew<MD>(N1, N2, m);
    if (!res) {
        sp2DDelete(sp);
        return nullptr;
    }
    for (int i = 0; i < N1; ++i)
        res->x1[i] = Real(equiPoint(sp->x1Min, sp->x1Max, N1, i));
    for (int j = 0; j < N2; ++j)
        res->x2[j] = Real(equiPoint(sp->x2Min, sp->x2Max, N2, j));
    std::vector<double> v(static_cast<size_t>(m));
    for (int j = 0; j < N2; ++j)
        for (int i = 0; i < N1; ++i) {
            // The sample position is computed afresh in double instead of being taken from res->x1
            // and res->x2, which are rounded in the float variant.
            spV2DEval(sp, v.data(), equiPoint(sp->x1Min, sp->x1Max, N1, i), equiPoint(sp->x2Min, sp->x2Max, N2, j));
            for (int k = 0; k < m; ++k)
                res->z[mdataIndex(res, i, j, k)] = Real(v[k]);
        }
    // Sampling is finished, so the first spline can go before the second is built. The map is
    // released after the second fit whether or not that succeeded, and a failure reaches the
    // caller as null.
    sp2DDelete(sp);
    Sp *out = sp2DInitMD<Sp>(res, 1, 1);
    mdataDelete(res);
    return out;
}

// Writes header, x1 table, x2 table and coefficients, in the order sp2DRead takes them. Returns -1
// for a null argument, 0 if the header or a table could not be written, otherwise the number of
// coefficient blocks written. A complete write is therefore one that returns nCell.
template <class Sp> int sp2DWrite(FILE *fp, const Sp *sp)
{
    using Real = typename Sp2DTraits<Sp>::Real;
    if (!fp || !sp)
        return -1;
    // Zeroing the buffer gives the bytes that no field covers, 64 to 71 and 76 to 87, a defined
    // content in the file.
    unsigned char head[kSpline2DHeaderSize] = {};
    putField<int32_t>(head, 0, sp->Format);
    putField<int32_t>(head, 4, sp->nPiece1);
    putField<int32_t>(head, 8, sp->nPiece2);
    putField<int32_t>(head, 12, sp->nComp);
    putField<double>(head, 16, sp->x1Min);
    putField<double>(head, 24, sp->x1Max);
    putField<double>(head, 32, sp->x2Min);
    putField<double>(head, 40, sp->x2Max);
    putField<double>(head, 48, sp->invDx1);
    putField<double>(head, 56, sp->invDx2);
    putField<int32_t>(head, 72, sp->nCell);
    if (!writeBytes(fp, head, sizeof head))
        return 0;
    // A table is written just for a table axis, and without its last point: nPiece1 values, not
    // nPiece1 + 1. That point equals x1Max, which is already in the header.
    if (sp->invDx1 == 0 && !writeBytes(fp, sp->x1Tab, sizeof(Real) * size_t(sp->nPiece1)))
        return 0;
    if (sp->invDx2 == 0 && !writeBytes(fp, sp->x2Tab, sizeof(Real) * size_t(sp->nPiece2)))
        return 0;
    return int(std::fwrite(sp->coeff, sizeof(*sp->coeff), size_t(sp->nCell), fp));
}

// Reads what sp2DWrite produced, or returns null on a short or inconsistent stream. The data goes
// into vectors first and the record is allocated after the last read, so the early returns have
// nothing to free. After a failure the stream is left wherever reading stopped.
template <class Sp> Sp *sp2DRead(FILE *fp)
{
    using Real = typename Sp2DTraits<Sp>::Real;
    unsigned char head[kSpline2DHeaderSize];
    const int order = readHeader(fp, head, sizeof head, 1);
    if (order < 0)
        return nullptr;
    // The same flag goes to the header, the tables and the coefficients, so a file in the other
    // byte order is converted throughout.
    const bool swap = order == 1;
    HeaderReader h(head, sizeof head, swap);
    const int n1 = h.get<int32_t>(4), n2 = h.get<int32_t>(8), m = h.get<int32_t>(12), nCell = h.get<int32_t>(72);
    double lim[4] = {h.get<double>(16), h.get<double>(24), h.get<double>(32), h.get<double>(40)};
    const double inv1 = h.get<double>(48), inv2 = h.get<double>(56);
    const size_t cells = checkedCount(n1, n2, m);
    // The stored cell count must match the product of the dimensions: 3 x 2 pieces with 4
    // components need nCell = 24. Dimensions are checked before they size any read.
    if (n1 < 1 || n2 < 1 || m < 1 || cells == SIZE_MAX || size_t(nCell) != cells)
        return nullptr;
    // This has to precede the comparisons below, because a NaN makes each of them false and would
    // slip through.
    for (double v : {lim[0], lim[1], lim[2], lim[3], inv1, inv2})
        if (!std::isfinite(v))
            return nullptr;
    if (inv1 < 0 || inv2 < 0 || lim[1] < lim[0] || lim[3] < lim[2])
        return nullptr;
    std::vector<Real> tab1, tab2, coeff;
    // An inverse spacing of 0 means the file carries a table. It holds n1 values, and the upper
    // limit is passed along to supply the end point.
    if (inv1 == 0 && !readAxis(fp, n1, lim[1], swap, tab1))
        return nullptr;
    if (inv2 == 0 && !readAxis(fp, n2, lim[3], swap, tab2))
        return nullptr;
    // A cell has 4 x 4 coefficients, hence 16 numbers for each.
    if (!readNumbers(fp, 16 * cells, swap, coeff))
        return nullptr;
    Sp *sp = sp2DAlloc<Sp>(n1, n2, m, inv1 == 0, inv2 == 0);
    if (!sp)
        return nullptr;
    sp->x1Min = lim[0];
    sp->x1Max = lim[1];
    sp->x2Min = lim[2];
    sp->x2Max = lim[3];
    sp->invDx1 = inv1;
    sp->invDx2 = inv2;
    // The destination has room for n1 + 1 values, so readAxis must deliver no more than that.
    if (inv1 == 0)
        std::memcpy(sp->x1Tab, tab1.data(), sizeof(Real) * tab1.size());
    if (inv2 == 0)
        std::memcpy(sp->x2Tab, tab2.data(), sizeof(Real) * tab2.size());
    // Copies plain numbers over the cells, which relies on a Cell being 16 consecutive Real values
    // in the order C[0][0], C[0][1] and so on.
    std::memcpy(sp->coeff, coeff.data(), sizeof(Real) * coeff.size());
    return sp;
}

} // namespace

// Generates the C functions for one precision; S is the suffix pasted onto each name. The axis,
// dimension and point queries return 0 for a null spline, while evaluation and piece lookup need a
// valid one. The X1 and X2 GetDim functions report pieces, not points: an axis with 6 points gives
// 5, and GetVal accepts indices 0 to 5.
#define VQ_SP2D_FUNCS(S, Sp, Real, MD)                                                                               \
    Sp *Sp2DNew##S(int count)                                                                                        \
    {                                                                                                                \
        return newSplineRecords<Sp>(count);                                                                          \
    }                                                                                                                \
    void Sp2DDelete##S(Sp *sp)                                                                                       \
    {                                                                                                                \
        sp2DDelete(sp);                                                                                              \
    }                                                                                                                \
    Sp *Sp2DInit##S(const Real *x1, int n1, const Real *x2, int n2, const Real *z, int mode1, int mode2)             \
    {                                                                                                                \
        return sp2DBuild<Sp>(x1, n1, x2, n2, z, 1, mode1, mode2);                                                    \
    }                                                                                                                \
    Sp *SpV2DInit##S(const Real *x1, int n1, const Real *x2, int n2, const Real *z, int nComp, int mode1, int mode2) \
    {                                                                                                                \
        return sp2DBuild<Sp>(x1, n1, x2, n2, z, nComp, mode1, mode2);                                                \
    }                                                                                                                \
    Sp *Sp2DInitMD##S(const MD *md, int mode1, int mode2)                                                            \
    {                                                                                                                \
        return sp2DInitMD<Sp>(md, mode1, mode2);                                                                     \
    }                                                                                                                \
    Sp *Sp2DCreateAequi##S(const MD *md, int n1, int n2)                                                             \
    {                                                                                                                \
        return sp2DCreateAequi<Sp>(md, n1, n2);                                                                      \
    }                                                                                                                \
    double Sp2DEval##S(const Sp *sp, double x1, double x2)                                                           \
    {                                                                                                                \
        return sp2DEval(sp, x1, x2);                                                                                 \
    }                                                                                                                \
    void SpV2DEval##S(const Sp *sp, double *out, double x1, double x2)                                               \
    {                                                                                                                \
        spV2DEval(sp, out, x1, x2);                                                                                  \
    }                                                                                                                \
    double Sp2DEvalPx1##S(const Sp *sp, double x1, double x2)                                                        \
    {                                                                                                                \
        return sp2DEvalPx1(sp, x1, x2);                                                                              \
    }                                                                                                                \
    double Sp2DEvalPx2##S(const Sp *sp, double x1, double x2)                                                        \
    {                                                                                                                \
        return sp2DEvalPx2(sp, x1, x2);                                                                              \
    }                                                                                                                \
    void SpV2DEvalPx1##S(const Sp *sp, double *out, double x1, double x2)                                            \
    {                                                                                                                \
        spV2DEvalPx1(sp, out, x1, x2);                                                                               \
    }                                                                                                                \
    void SpV2DEvalPx2##S(const Sp *sp, double *out, double x1, double x2)                                            \
    {                                                                                                                \
        spV2DEvalPx2(sp, out, x1, x2);                                                                               \
    }                                                                                                                \
    double Sp2DX1GetMin##S(const Sp *sp)                                                                             \
    {                                                                                                                \
        return sp ? sp->x1Min : 0;                                                                                   \
    }                                                                                                                \
    double Sp2DX1GetMax##S(const Sp *sp)                                                                             \
    {                                                                                                                \
        return sp ? sp->x1Max : 0;                                                                                   \
    }                                                                                                                \
    double Sp2DX2GetMin##S(const Sp *sp)                                                                             \
    {                                                                                                                \
        return sp ? sp->x2Min : 0;                                                                                   \
    }                                                                                                                \
    double Sp2DX2GetMax##S(const Sp *sp)                                                                             \
    {                                                                                                                \
        return sp ? sp->x2Max : 0;                                                                                   \
    }                                                                                                                \
    int Sp2DX1GetDim##S(const Sp *sp)                                                                                \
    {                                                                                                                \
        return sp ? sp->nPiece1 : 0;                                                                                 \
    }                                                                                                                \
    int Sp2DX2GetDim##S(const Sp *sp)                                                                                \
    {                                                                                                                \
        return sp ? sp->nPiece2 : 0;                                                                                 \
    }                                                                                                                \
    int Sp2DZGetDim##S(const Sp *sp)                                                                                 \
    {                                                                                                                \
        return sp ? sp->nComp : 0;                                                                                   \
    }                                                                                                                \
    double Sp2DX1GetVal##S(const Sp *sp, int i)                                                                      \
    {                                                                                                                \
        return sp ? axisVal(sp->x1Tab, sp->nPiece1, sp->x1Min, sp->invDx1, i) : 0;                                   \
    }                                                                                                                \
    double Sp2DX2GetVal##S(const Sp *sp, int i)                                                                      \
    {                                                                                                                \
        return sp ? axisVal(sp->x2Tab, sp->nPiece2, sp->x2Min, sp->invDx2, i) : 0;                                   \
    }                                                                                                                \
    int Sp2DGetCoeffx1DeltaConst##S(const Sp *sp, double *x)                                                         \
    {                                                                                                                \
        return locate1DeltaConst(sp, x);                                                                             \
    }                                                                                                                \
    int Sp2DGetCoeffx1##S(const Sp *sp, double *x)                                                                   \
    {                                                                                                                \
        return locate1Table(sp, x);                                                                                  \
    }                                                                                                                \
    int Sp2DGetCoeffx2DeltaConst##S(const Sp *sp, double *x)                                                         \
    {                                                                                                                \
        return locate2DeltaConst(sp, x);                                                                             \
    }                                                                                                                \
    int Sp2DGetCoeffx2##S(const Sp *sp, double *x)                                                                   \
    {                                                                                                                \
        return locate2Table(sp, x);                                                                                  \
    }                                                                                                                \
    int Sp2DWrite##S(FILE *fp, const Sp *sp)                                                                         \
    {                                                                                                                \
        return sp2DWrite(fp, sp);                                                                                    \
    }                                                                                                                \
    Sp *Sp2DRead##S(FILE *fp)                                                                                        \
    {                                                                                                                \
        return sp2DRead<Sp>(fp);                                                                                     \
    }

extern "C" {
// The record, number and map types must match the ones SplineTraits ties together, or the calls
// into the templates do not compile. The templates stay outside this block because C++ does not
// allow templates with C linkage.
VQ_SP2D_FUNCS(_d, tSpline2D, double, tMData_d)
VQ_SP2D_FUNCS(_f, tSpline2D_f, float, tMData)
}
