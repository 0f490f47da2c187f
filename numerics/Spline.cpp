// Spline.cpp — 1D cubic splines in both storage precisions from one generic implementation:
// construction from tables and map data, evaluation with derivatives, equidistant resampling and
// the binary spline file.
#include "Spline.h"

#include <cmath>
#include <type_traits>

#include "BinIO.h"
#include "MapDataImpl.h"
#include "SplineImpl.h"

using namespace vq::num;

namespace {

// Supplies the types that belong to a spline record: Real for stored numbers, Coeff for one
// cubic's coefficients and MD for the matching map data container. The templates below are written
// against these names and serve both precisions.
template <class Sp> using SpTraits = SplineTraits<Sp>;

// The last field ends at byte 44; bytes 12 to 15 and 44 to 55 carry nothing and are written as
// zero.
constexpr size_t kSplineHeaderSize = 56;

// Finds the piece on an equidistant axis and replaces *x by the argument local to that piece. The
// local argument is measured in pieces, not in axis units, which is why the derivatives are
// multiplied by invDx afterwards.
template <class Sp> int spLocateDeltaConst(const Sp *sp, double *x)
{
    return locateEquidistant(*x, sp->xMin, sp->invDx, sp->nPiece - 1, x);
}

// Passes 0 for the inverse step, so the search goes by the table whatever the record's invDx says.
// SegHint is handed over as writable although the spline is const: a lookup may change the record,
// which matters when several threads evaluate the same spline.
template <class Sp> int spLocateTable(const Sp *sp, double *x)
{
    return splineLocate(*x, sp->xMin, 0.0, sp->xTab, sp->nPiece, const_cast<int *>(&sp->SegHint));
}

// Common lookup of the evaluators, for equidistant and table splines alike. It overwrites x with
// the local argument, so the polynomial must be evaluated after this call and the global x is gone
// by then.
template <class Sp> inline int spLocate(const Sp *sp, double &x)
{
    return splineLocate(x, sp->xMin, sp->invDx, sp->xTab, sp->nPiece, const_cast<int *>(&sp->SegHint));
}

// Accepts null and also a record whose arrays were only partly allocated, since freeing a null
// pointer does nothing. spAlloc depends on this when it gives up halfway.
template <class Sp> void spDelete(Sp *sp)
{
    if (!sp)
        return;
    freeArray(sp->xTab);
    freeArray(sp->coeff);
    freeArray(sp);
}

// A record with its arrays for n pieces and m components; null when memory runs out.
template <class Sp> Sp *spAlloc(int n, int m, bool withTable)
{
    using T = SpTraits<Sp>;
    Sp *sp = newSplineRecords<Sp>(1);
    if (!sp)
        return nullptr;
    sp->nPiece = n;
    sp->nComp = m;
    sp->nCoeff = n * m;
    // An excessive product comes back from checkedCount as SIZE_MAX, which allocArray refuses, so
    // it ends in the same null result as exhausted memory.
    sp->coeff = allocArray<typename T::Coeff>(checkedCount(n, m));
    // n pieces need n + 1 entries: the start of each piece and the end of the last one.
    if (withTable)
        sp->xTab = allocArray<typename T::Real>(checkedCount(n + 1));
    if (!sp->coeff || (withTable && !sp->xTab)) {
        spDelete(sp);
        return nullptr;
    }
    return sp;
}

// Coefficients are stored highest power first, with the components of one piece side by side. With
// nComp = 3, component 1 of piece 2 lies at 2 * 3 + 1 = 7. The evaluators and the binary file
// depend on this layout.
template <class Sp> void spStore(Sp *sp, int piece, int comp, const Cubic &c)
{
    using R = typename SpTraits<Sp>::Real;
    sp->coeff[size_t(piece) * size_t(sp->nComp) + size_t(comp)] = {R(c.d), R(c.c), R(c.b), R(c.a)};
}

// Spline over count points with m components; y point-major (component k of point j at j*m + k).
template <class Sp>
Sp *spBuild(const typename SpTraits<Sp>::Real *x, const typename SpTraits<Sp>::Real *y, int count, int m, bool equi)
{
    // Five points make four pieces; a single point still gets one piece, which holds a constant.
    const int n = count == 1 ? 1 : count - 1;
    Sp *sp = spAlloc<Sp>(n, m, !equi);
    if (!sp)
        return nullptr;
    sp->xMin = x[0];
    sp->xMax = x[count - 1];
    if (equi) {
        // Pieces per axis unit: five points from 0 to 2 give 4 / 2 = 2. A single point has no
        // extent and gets 0, which also marks table splines, so invDx == 0 alone does not prove
        // that xTab exists.
        sp->invDx = sp->xMax > sp->xMin ? n / (sp->xMax - sp->xMin) : 0;
        sp->locate = spLocateDeltaConst<Sp>;
    } else {
        sp->invDx = 0;
        sp->locate = spLocateTable<Sp>;
        // The table is built for three points or more only, because spInitPoints makes shorter
        // input equidistant; count therefore equals the n + 1 entries allocated.
        for (int i = 0; i < count; ++i)
            sp->xTab[i] = x[i];
    }
    // The pieces are computed in double for both precisions; rounding to the stored type happens
    // in spStore.
    std::vector<double> xd(x, x + count), yd(static_cast<size_t>(count));
    for (int k = 0; k < m; ++k) {
        for (int j = 0; j < count; ++j)
            yd[j] = y[size_t(j) * size_t(m) + size_t(k)];
        if (count == 1) {
            spStore(sp, 0, k, Cubic{0, 0, 0, yd[0]});
            continue;
        }
        // Each component is an independent spline over the same axis. Passing equi on keeps the
        // coefficients in the local argument that the lookup will deliver.
        std::vector<Cubic> pieces = naturalSpline(xd.data(), yd.data(), count, equi);
        for (int i = 0; i < n; ++i)
            spStore(sp, i, k, pieces[i]);
    }
    return sp;
}

// Spline through count points of m components; fewer than three points are always equidistant.
template <class Sp>
Sp *spInitPoints(const typename SpTraits<Sp>::Real *x, const typename SpTraits<Sp>::Real *y, int count, int m, int mode,
                 int minCount)
{
    // minCount is what separates the two callers: spInit accepts a single point, spVInit needs
    // two.
    if (count < minCount || count <= 0 || m < 1 || !x || !y)
        return nullptr;
    // The override comes before the mode check, so one or two points are accepted with any mode,
    // while three or more are refused when mode is above 1. Mode 1 means equidistant; 0 and
    // negative values lead to a table.
    if (count < 3)
        mode = 1;
    else if (mode > 1)
        return nullptr;
    const bool equi = mode == 1;
    if (!splineAxisOk(x, count, equi))
        return nullptr;
    return spBuild<Sp>(x, y, count, m, equi);
}

template <class Sp>
Sp *spInit(const typename SpTraits<Sp>::Real *x, const typename SpTraits<Sp>::Real *y, int count, int mode)
{
    return spInitPoints<Sp>(x, y, count, 1, mode, 1);
}

template <class Sp>
Sp *spVInit(const typename SpTraits<Sp>::Real *x, int count, const typename SpTraits<Sp>::Real *y, int m, int mode)
{
    return spInitPoints<Sp>(x, y, count, m, mode, 2);
}

// Takes x1 as the axis and hands z on as it lies, so the components of one point must be adjacent,
// as spBuild reads them. One component may have a single point; several components go through
// spVInit and need two.
template <class Sp> Sp *spInitMD(const typename SpTraits<Sp>::MD *md, int mode)
{
    if (!md || !md->x1 || !md->z || md->x1Dim < 1 || !mdataX1Increasing(md))
        return nullptr;
    if (md->zDim == 1)
        return spInit<Sp>(md->x1, md->z, md->x1Dim, mode);
    if (md->zDim >= 2)
        return spVInit<Sp>(md->x1, md->x1Dim, md->z, md->zDim, mode);
    return nullptr;
}

// Indexes the coefficients by piece alone, so it suits splines of one component; spVEval
// multiplies by nComp. Both branches compute ((d x + c) x + b) x + a in double: d = 1, c = 2, b =
// 3, a = 4 at local x = 2 gives 26.
template <class Sp> double spEval(const Sp *sp, double x)
{
    const auto &c = sp->coeff[spLocate(sp, x)];
    if constexpr (std::is_same_v<Sp, tSpline_f>)
        return double(c.a) + x * ((double(c.d) * x + double(c.c)) * x + double(c.b));
    else
        return ((c.d * x + c.c) * x + c.b) * x + c.a;
}

// One lookup serves all components, whose coefficients follow each other from c on. The caller's
// out must have room for nComp values.
template <class Sp> void spVEval(const Sp *sp, double *out, double x)
{
    const auto *c = sp->coeff + size_t(spLocate(sp, x)) * size_t(sp->nComp);
    for (int k = 0; k < sp->nComp; ++k)
        out[k] = ((double(c[k].d) * x + double(c[k].c)) * x + double(c[k].b)) * x + double(c[k].a);
}

template <class Sp> double spEvalDerive(const Sp *sp, double x)
{
    const auto &c = sp->coeff[spLocate(sp, x)];
    // Derivative by the local argument, 3 d x^2 + 2 c x + b: d = 1, c = 2, b = 3 at x = 2 gives (6
    // + 4) * 2 + 3 = 23.
    double v = (3 * double(c.d) * x + 2 * double(c.c)) * x + double(c.b);
    // Chain rule: on an equidistant axis the local argument advances by invDx per axis unit, so 23
    // with invDx = 0.5 becomes 11.5. Table splines are already in axis units.
    return sp->invDx != 0 ? v * sp->invDx : v;
}

template <class Sp> void spVEvalDerive(const Sp *sp, double *out, double x)
{
    const auto *c = sp->coeff + size_t(spLocate(sp, x)) * size_t(sp->nComp);
    for (int k = 0; k < sp->nComp; ++k) {
        double v = (3 * double(c[k].d) * x + 2 * double(c[k].c)) * x + double(c[k].b);
        out[k] = sp->invDx != 0 ? v * sp->invDx : v;
    }
}

// Axis value of point i. The equidistant branch computes it without a range check: xMin = 1, invDx
// = 2, i = 3 gives 2.5, and an i past the end continues the grid. The table branch returns 0
// outside 0..nPiece, and a one-point spline without a table returns xMin for any i.
template <class Sp> double spXGetVal(const Sp *sp, int i)
{
    if (!sp)
        return 0;
    if (sp->invDx != 0)
        return sp->xMin + i / sp->invDx;
    if (!sp->xTab)
        return sp->xMin;
    return i >= 0 && i <= sp->nPiece ? double(sp->xTab[i]) : 0.0;
}

// Builds a spline through the source points, samples it at count equally spaced points and builds
// a second, equidistant spline through the samples. The result passes through those samples, and
// between them it may differ from the first spline.
template <class Sp> Sp *spCreateAequi(const typename SpTraits<Sp>::MD *md, int count)
{
    using MD = typename SpTraits<Sp>::MD;
    using Real = typename SpTraits<Sp>::Real;
    // One point has no step; such a resampling is refused rather than divided by zero.
    if (count < 2)
        return nullptr;
    Sp *sp = spInitMD<Sp>(md, 0);
    if (!sp)
        return nullptr;
    const int m = sp->nComp;
    // With an x2 dimension of 0 the container holds a plain curve of m components, the form
    // spInitMD expects.
    MD *res = mdataNew<MD>(count, 0, m);
    if (!res) {
        spDelete(sp);
        return nullptr;
    }
    std::vector<double> v(static_cast<size_t>(m));
    for (int i = 0; i < count; ++i) {
        const double xi = equiPoint(sp->xMin, sp->xMax, count, i);
        res->x1[i] = Real(xi);
        spVEval(sp, v.data(), xi);
        for (int k = 0; k < m; ++k)
            res->z[mdataIndex(res, i, 0, k)] = Real(v[k]);
    }
    // Both intermediates can go as soon as they have been used: the new spline keeps its own
    // copies of the samples. If building it fails, null is returned and the container is still
    // released.
    spDelete(sp);
    Sp *out = spInitMD<Sp>(res, 1);
    mdataDelete(res);
    return out;
}

// Returns -1 without a file or spline, 0 when the header or table cannot be written, and otherwise
// the number of coefficient records written. Full success is therefore a result equal to nCoeff,
// not merely a positive one.
template <class Sp> int spWrite(FILE *fp, const Sp *sp)
{
    using Real = typename SpTraits<Sp>::Real;
    if (!fp || !sp)
        return -1;
    unsigned char head[kSplineHeaderSize] = {};
    putField<int32_t>(head, 0, sp->Format);
    putField<int32_t>(head, 4, sp->nPiece);
    putField<int32_t>(head, 8, sp->nComp);
    putField<double>(head, 16, sp->xMin);
    putField<double>(head, 24, sp->xMax);
    putField<double>(head, 32, sp->invDx);
    putField<int32_t>(head, 40, sp->nCoeff);
    if (!writeBytes(fp, head, sizeof head))
        return 0;
    if (sp->invDx == 0) {
        // A one-point spline has no table: its single piece starts at xMin.
        std::vector<Real> starts(size_t(sp->nPiece), Real(sp->xMin));
        // The end of the last piece is left out of the table in the file, because the header
        // already holds it as xMax.
        if (sp->xTab)
            starts.assign(sp->xTab, sp->xTab + sp->nPiece);
        if (!writeBytes(fp, starts.data(), sizeof(Real) * starts.size()))
            return 0;
    }
    // Each record is the four coefficients of one piece and component, written as they lie in
    // memory and in the machine's own byte order; spRead swaps when needed.
    return int(std::fwrite(sp->coeff, sizeof(*sp->coeff), size_t(sp->nCoeff), fp));
}

// Reads and checks everything into local vectors before a record is allocated, so the early
// returns have no spline to release.
template <class Sp> Sp *spRead(FILE *fp)
{
    using Real = typename SpTraits<Sp>::Real;
    unsigned char head[kSplineHeaderSize];
    const int order = readHeader(fp, head, sizeof head, 1);
    if (order < 0)
        return nullptr;
    const bool swap = order == 1;
    HeaderReader h(head, sizeof head, swap);
    const int n = h.get<int32_t>(4), m = h.get<int32_t>(8), nCoeff = h.get<int32_t>(40);
    const double xMin = h.get<double>(16), xMax = h.get<double>(24), invDx = h.get<double>(32);
    // SIZE_MAX is tested separately below because an nCoeff of -1 would convert to that same value
    // and seem to match. Any other negative nCoeff becomes a huge number and fails the comparison.
    const size_t count = checkedCount(n, m);
    if (n < 1 || m < 1 || count == SIZE_MAX || size_t(nCoeff) != count || !std::isfinite(xMin) ||
        !std::isfinite(xMax) || !std::isfinite(invDx) || invDx < 0 || xMax < xMin)
        return nullptr;
    std::vector<Real> starts, coeff;
    if (invDx == 0 && !readAxis(fp, n, xMax, swap, starts))
        return nullptr;
    // Four numbers per record, in the stored order d, c, b, a.
    if (!readNumbers(fp, 4 * count, swap, coeff))
        return nullptr;
    Sp *sp = spAlloc<Sp>(n, m, invDx == 0);
    if (!sp)
        return nullptr;
    sp->xMin = xMin;
    sp->xMax = xMax;
    sp->invDx = invDx;
    // The function pointer is not part of the file and is chosen anew from invDx.
    sp->locate = invDx == 0 ? spLocateTable<Sp> : spLocateDeltaConst<Sp>;
    // The file holds the piece starts only; the table is completed with xMax.
    if (invDx == 0)
        std::memcpy(sp->xTab, starts.data(), sizeof(Real) * starts.size());
    // Copies plain numbers over the coefficient records, which requires Coeff to be exactly four
    // Reals without padding, in the order spStore uses.
    std::memcpy(sp->coeff, coeff.data(), sizeof(Real) * coeff.size());
    return sp;
}

} // namespace

// Generates the C interface for one precision; S is the suffix pasted onto each name. The range,
// dimension and value getters accept null and return 0, whereas the evaluation and lookup
// functions use the record without a test and need a complete spline. A new generic function needs
// an entry here to be callable from outside.
#define VQ_SP_FUNCS(S, Sp, Real, MD)                                             \
    Sp *SpNew##S(int count)                                                      \
    {                                                                            \
        return newSplineRecords<Sp>(count);                                      \
    }                                                                            \
    void SpDelete##S(Sp *sp)                                                     \
    {                                                                            \
        spDelete(sp);                                                            \
    }                                                                            \
    Sp *SpInit##S(const Real *x, const Real *y, int count, int mode)             \
    {                                                                            \
        return spInit<Sp>(x, y, count, mode);                                    \
    }                                                                            \
    Sp *SpVInit##S(const Real *x, int count, const Real *y, int nComp, int mode) \
    {                                                                            \
        return spVInit<Sp>(x, count, y, nComp, mode);                            \
    }                                                                            \
    Sp *SpInitMD##S(const MD *md, int mode)                                      \
    {                                                                            \
        return spInitMD<Sp>(md, mode);                                           \
    }                                                                            \
    Sp *SpCreateAequi##S(const MD *md, int count)                                \
    {                                                                            \
        return spCreateAequi<Sp>(md, count);                                     \
    }                                                                            \
    double SpEval##S(const Sp *sp, double x)                                     \
    {                                                                            \
        return spEval(sp, x);                                                    \
    }                                                                            \
    void SpVEval##S(const Sp *sp, double *out, double x)                         \
    {                                                                            \
        spVEval(sp, out, x);                                                     \
    }                                                                            \
    double SpEvalDerive##S(const Sp *sp, double x)                               \
    {                                                                            \
        return spEvalDerive(sp, x);                                              \
    }                                                                            \
    void SpVEvalDerive##S(const Sp *sp, double *out, double x)                   \
    {                                                                            \
        spVEvalDerive(sp, out, x);                                               \
    }                                                                            \
    double SpXGetMin##S(const Sp *sp)                                            \
    {                                                                            \
        return sp ? sp->xMin : 0;                                                \
    }                                                                            \
    double SpXGetMax##S(const Sp *sp)                                            \
    {                                                                            \
        return sp ? sp->xMax : 0;                                                \
    }                                                                            \
    int SpXGetDim##S(const Sp *sp)                                               \
    {                                                                            \
        return sp ? sp->nPiece : 0;                                              \
    }                                                                            \
    int SpZGetDim##S(const Sp *sp)                                               \
    {                                                                            \
        return sp ? sp->nComp : 0;                                               \
    }                                                                            \
    double SpXGetVal##S(const Sp *sp, int i)                                     \
    {                                                                            \
        return spXGetVal(sp, i);                                                 \
    }                                                                            \
    int SpGetCoeffx1DeltaConst##S(const Sp *sp, double *x)                       \
    {                                                                            \
        return spLocateDeltaConst(sp, x);                                        \
    }                                                                            \
    int SpGetCoeffx1##S(const Sp *sp, double *x)                                 \
    {                                                                            \
        return spLocateTable(sp, x);                                             \
    }                                                                            \
    int SpWrite##S(FILE *fp, const Sp *sp)                                       \
    {                                                                            \
        return spWrite(fp, sp);                                                  \
    }                                                                            \
    Sp *SpRead##S(FILE *fp)                                                      \
    {                                                                            \
        return spRead<Sp>(fp);                                                   \
    }

extern "C" {
// Expanded inside extern "C" so the generated names keep C linkage; each line must pair a record
// with its own number type and map container, as SplineTraits does.
VQ_SP_FUNCS(_d, tSpline, double, tMData_d)
VQ_SP_FUNCS(_f, tSpline_f, float, tMData)
}
