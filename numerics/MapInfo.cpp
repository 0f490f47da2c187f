// MapInfo.cpp — mapping key groups in infofiles: key getters, revision check, axis reader, and the
// readers and writers of map data containers, 1D and 2D linear maps. Every count and number comes
// from outside, so counts are bounded and tables are read before anything is allocated for them.
#include "MapInfo.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "LinMapImpl.h"
#include "MapDataImpl.h"
#include "MapUtils.h"

using namespace vq::num;

namespace {

// Most grid points one axis of a mapping group may declare: far beyond any measured map, small
// enough that an equidistant axis built from three numbers stays a modest allocation.
constexpr int kMaxAxisPoints = 1000000;
// Characters of a text line that LineNumbers looks at; numbers beyond that limit are not seen, so
// a table with very long lines runs short.
constexpr size_t kMaxLineChars = 1024;

// Turns a group name into the start of its keys. "Map" and "Map." both give "Map.", while a null
// or empty prefix gives an empty string, so the keys then stand without a group.
std::string groupPrefix(const char *prefix)
{
    if (!prefix || !*prefix)
        return {};
    std::string p(prefix);
    if (p.back() != '.')
        p += '.';
    return p;
}

// Cuts text at any character of seps. A run of separators counts as one, so "1,,2" gives two
// tokens and no empty one. The tokens are views into text and hold only as long as its characters
// live.
std::vector<std::string_view> splitTokens(std::string_view text, std::string_view seps)
{
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < text.size()) {
        at = text.find_first_not_of(seps, at);
        if (at == std::string_view::npos)
            break;
        size_t end = text.find_first_of(seps, at);
        if (end == std::string_view::npos)
            end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// A token as a decimal number; text that is no number reads as 0.
double tokenValue(std::string_view tok, bool *isNumber = nullptr)
{
    // strtod needs a terminated string and a view has no terminator, hence the copy.
    std::string s(tok);
    char *end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // The flag is stricter than the value: "3abc" returns 3 but is reported as no number, because
    // strtod stopped before the end.
    if (isNumber)
        *isNumber = end != s.c_str() && *end == '\0';
    return end == s.c_str() ? 0.0 : v;
}

// The numbers of a text key's lines in turn (blank or tab separated, first 1024 characters of
// every line).
class LineNumbers {
public:
    // Keeps only the pointer, and the current tokens are views into the lines, so the array must
    // outlive this object.
    explicit LineNumbers(char **lines) : lines_(lines) {}
    bool next(double &v)
    {
        // A loop rather than a single test, because a blank line yields no tokens and must be
        // passed over to reach the next number.
        while (pos_ >= toks_.size()) {
            if (!lines_ || !lines_[line_])
                return false;
            std::string_view l(lines_[line_++]);
            toks_ = splitTokens(l.substr(0, std::min(l.size(), kMaxLineChars)), " \t");
            pos_ = 0;
        }
        v = tokenValue(toks_[pos_++]);
        return true;
    }

private:
    char **lines_;
    size_t line_ = 0, pos_ = 0;
    std::vector<std::string_view> toks_;
};

// Reads n numbers from a text key; false when the key is missing, has no line or runs short.
template <class Real> bool readTextNumbers(tInfos *inf, const std::string &key, size_t n, std::vector<Real> &out)
{
    // The vector grows with the numbers really present, so a huge declared n costs no memory when
    // the key holds little text. Numbers beyond n are ignored.
    out.clear();
    char **lines = MiGetTxtOpt(inf, key.c_str());
    if (!lines || !lines[0]) {
        std::free(lines);
        return false;
    }
    LineNumbers nums(lines);
    double v;
    while (out.size() < n && nums.next(v))
        out.push_back(Real(v));
    // Only the pointer array is released, the lines are not the caller's. It must come after the
    // last next(), which still reads through the array.
    std::free(lines);
    return out.size() == n;
}

// Copies into malloc memory because the arrays go to C callers who release them with free(). An
// empty vector gives null, the same result as a failed allocation.
template <class Real> Real *newArray(const std::vector<Real> &v)
{
    if (v.empty())
        return nullptr;
    auto *p = static_cast<Real *>(std::malloc(v.size() * sizeof(Real)));
    if (p)
        std::memcpy(p, v.data(), v.size() * sizeof(Real));
    return p;
}

// One axis of a group ("x1" or "x2"): its definition key and, for explicit axes, its value key.
template <class Real> struct Axis {
    // For an equidistant axis inv is 1 / step and lo the first value; for an explicit one both
    // stay 0 and values alone describes the axis.
    int count = 0;
    Real lo = 0, inv = 0;
    std::vector<Real> values;
    bool equi = false;
};

// Reads a definition of either "count" (explicit, values in the key name + "Values") or "count
// first step" (equidistant). "5 1 0.5" gives lo = 1, inv = 2 and the values 1, 1.5, 2, 2.5, 3. On
// false, ax may be partly filled and must not be used.
template <class Real>
bool readAxis(tInfos *inf, const std::string &P, const char *name, bool zeroCountAllowed, Axis<Real> &ax)
{
    const std::string defKey = P + name;
    const char *def = MiGetStr(inf, defKey.c_str());
    if (!def)
        return false;
    const auto tok = splitTokens(def, " \t");
    if (tok.empty()) {
        MThrowEx(1, "StrKey='%s': no entry", defKey.c_str());
        return false;
    }
    const double count = tokenValue(tok[0]);
    // Tested as a double before the cast, since converting an out-of-range double to int is
    // undefined. Written as a negated range so that a NaN count fails too.
    if (!(count > -1 && count < kMaxAxisPoints + 1.0))
        return false;
    ax.count = int(count);
    if (tok.size() >= 2) {
        // Two tokens are neither form and are rejected, as is an equidistant axis without points.
        if (tok.size() < 3 || ax.count < 1)
            return false;
        ax.equi = true;
        ax.lo = Real(tokenValue(tok[1]));
        const Real step = Real(tokenValue(tok[2]));
        // A step that is zero, negative or not a number gives no usable ascending axis.
        if (!(step > 0) || !std::isfinite(double(step)) || !std::isfinite(double(ax.lo)))
            return false;
        ax.inv = Real(1) / step;
        ax.values.resize(size_t(ax.count));
        // Summing the step can differ by rounding from index / inv + lo, which the container
        // getter uses whenever inv is not 0.
        Real v = ax.lo;
        for (int i = 0; i < ax.count; ++i, v += step)
            ax.values[i] = v;
        return true;
    }
    ax.equi = false;
    ax.inv = 0;
    // Count 0 is the sign of a curve that has no second axis; miGetxyz permits it for x2 only.
    if (ax.count == 0 && zeroCountAllowed)
        return true;
    if (ax.count < 1)
        return false;
    return readTextNumbers(inf, defKey + "Values", size_t(ax.count), ax.values);
}

// Reads the vector size and the requested axes. A failed axis gets a null array, but its minimum,
// inverse step and count are left untouched, so callers preset them. When one axis fails, the
// other may still hold a new array that the caller must free despite the return value 1.
template <class Real>
int miGetxyz(tInfos *inf, const char *prefix, int *vecSize, Real **x1, Real *x1Min, Real *x1Inv, int *x1Dim, Real **x2,
             Real *x2Min, Real *x2Inv, int *x2Dim)
{
    const std::string P = groupPrefix(prefix);
    // A missing key gives 0 here; the group readers raise that to 1.
    const int vs = MiGetInt(inf, (P + "VectorSize").c_str());
    if (vecSize)
        *vecSize = vs;
    auto store = [](const Axis<Real> &ax, Real **arr, Real *lo, Real *inv, int *dim) {
        *arr = newArray(ax.values);
        if (lo)
            *lo = ax.lo;
        if (inv)
            *inv = ax.inv;
        if (dim)
            *dim = ax.count;
    };
    bool ok1 = true, ok2 = true;
    if (x1) {
        Axis<Real> ax;
        ok1 = readAxis(inf, P, "x1", false, ax);
        if (ok1)
            store(ax, x1, x1Min, x1Inv, x1Dim);
        else
            *x1 = nullptr;
        // With no x2 requested the result rests on x1 alone. When both are requested, x2 is read
        // even after x1 has failed.
        if (!x2)
            return ok1 ? 0 : 1;
    }
    if (x2) {
        Axis<Real> ax;
        ok2 = readAxis(inf, P, "x2", true, ax);
        if (ok2)
            store(ax, x2, x2Min, x2Inv, x2Dim);
        else
            *x2 = nullptr;
    }
    return ok1 && ok2 ? 0 : 1;
}

// Splits the entry into revision and kind and compares both exactly, upper and lower case
// included. "KVT_MAPPING_1.0 LinMap" gives 0 for kind "LinMap" and 3 for "MData"; further tokens
// are ignored.
int checkRevision(tInfos *inf, const char *prefix, const char *kind)
{
    const std::string key = groupPrefix(prefix) + "MappingType";
    const char *value = MiGetStrOpt(inf, key.c_str(), nullptr);
    if (!value)
        return 1;
    const auto tok = splitTokens(value, " \t");
    if (tok.empty() || tok[0] != MAPPING_REVISION)
        return 2;
    if (tok.size() < 2)
        return 3;
    if (!kind || !*kind)
        return 0;
    return tok[1] == kind ? 0 : 3;
}

// ---- writing

// Stores lines made by ValueArray2Txt as a text key and frees them; false when there are none.
bool setTxtLines(tInfos *inf, const std::string &key, char **lines)
{
    if (!lines)
        return false;
    // The lines are released whether or not storing them succeeded, so callers never free what
    // numberLines returned.
    const int rv = InfoSetTxt(inf, key.c_str(), lines);
    for (int i = 0; lines[i]; ++i)
        std::free(lines[i]);
    std::free(lines);
    return rv == 0;
}

// The branch is chosen at compile time because the other one would pass a pointer of the wrong
// precision and not compile.
template <class Real> char **numberLines(const Real *v, size_t n, int perLine)
{
    if constexpr (std::is_same_v<Real, float>)
        return ValueArray2Txt_f(v, int(n), perLine);
    else
        return ValueArray2Txt_d(v, int(n), perLine);
}

// Writes the keys the three map kinds have in common. It comes before axes and table, so a writer
// that fails later leaves this head in the infofile.
void setHead(tInfos *inf, const std::string &P, const char *kind, int vecSize, const char *descr, const char *x1Descr,
             bool withX2, const char *vecDescrLine)
{
    InfoSetStrF(inf, (P + "MappingType").c_str(), "%s %s", MAPPING_REVISION, kind);
    InfoSetInt(inf, (P + "VectorSize").c_str(), vecSize);
    InfoSetStr(inf, (P + "Description").c_str(), descr);
    InfoSetStr(inf, (P + "x1Description").c_str(), x1Descr);
    InfoSetStr(inf, (P + "x1Unit").c_str(), "");
    if (withX2) {
        InfoSetStr(inf, (P + "x2Description").c_str(), "x2");
        InfoSetStr(inf, (P + "x2Unit").c_str(), "");
    }
    // One description and one unit line per vector component, and at least one line even when the
    // vector size is 0 or less.
    const int n = vecSize > 0 ? vecSize : 1;
    std::vector<const char *> vecDescr(size_t(n), vecDescrLine), units(size_t(n), "-");
    InfoSetTxtN(inf, (P + "VectorDescription").c_str(), n, vecDescr.data());
    InfoSetTxtN(inf, (P + "VectorUnit").c_str(), n, units.data());
}

// Writes an axis definition and, for an explicit axis, its values; false when the values are
// missing or cannot be formatted (the caller stops writing there).
template <class Real>
bool setAxis(tInfos *inf, const std::string &P, const char *name, int count, Real lo, Real inv, const Real *values)
{
    const std::string key = P + name;
    // The inverse step decides the form: an equidistant axis is written without its values,
    // because readAxis rebuilds them from count, first value and step. Count 5, lo 1 and inv 2
    // become "5", "1" and "0.5", separated by tabs.
    if (inv != 0) {
        InfoSetStrF(inf, key.c_str(), "%d\t%g\t%g", count, double(lo), 1.0 / double(inv));
        return true;
    }
    InfoSetStrF(inf, key.c_str(), "%d", count);
    // An axis without points or values returns false, but its definition key has already been
    // written.
    return values && count > 0 && setTxtLines(inf, key + "Values", numberLines(values, size_t(count), 5));
}

// Writes head, x1, x2 and table in this order and stops at the first failure; keys written until
// then remain.
template <class MD> int mdataInfoSet(tInfos *inf, const MD *md, const char *prefix)
{
    if (!inf || !md)
        return -1;
    const std::string P = groupPrefix(prefix);
    setHead(inf, P, "MData", md->zDim, "Mapping data", "x1", true, "");
    if (!setAxis(inf, P, "x1", md->x1Dim, md->x1Min, md->x1InvDelta, md->x1) ||
        !setAxis(inf, P, "x2", md->x2Dim, md->x2Min, md->x2InvDelta, md->x2) || !md->z)
        return -1;
    const size_t n = size_t(std::max(md->x1Dim, 1)) * size_t(std::max(md->x2Dim, 1)) * size_t(std::max(md->zDim, 1));
    // The line length shapes the text only, since LineNumbers reads on across line ends. Vectors
    // of 3 give 3 numbers per line, vectors of 8 are capped at 6.
    int perLine = std::min(6, md->zDim == 1 ? md->x2Dim : md->zDim);
    if (perLine <= 0)
        perLine = 5;
    return setTxtLines(inf, P + "MData", numberLines(md->z, n, perLine)) ? 0 : -1;
}

// Reads everything into local storage first and builds the container last, so a bad or incomplete
// group ends before a record exists.
template <class MD> MD *mdataInfoGet(tInfos *inf, const char *prefix)
{
    using Real = typename MDTraits<MD>::Real;
    if (!inf || checkRevision(inf, prefix, "MData") != 0)
        return nullptr;
    const std::string P = groupPrefix(prefix);
    int vecSize = 0;
    Real *x1 = nullptr, *x2 = nullptr;
    Real lo1 = 0, inv1 = 0, lo2 = 0, inv2 = 0;
    int n1 = 0, n2 = 0;
    const int rv = miGetxyz<Real>(inf, prefix, &vecSize, &x1, &lo1, &inv1, &n1, &x2, &lo2, &inv2, &n2);
    // Usable at any point before the arrays are handed over, because both pointers start as null
    // and free() ignores null.
    auto fail = [&]() -> MD * {
        std::free(x1);
        std::free(x2);
        return nullptr;
    };
    // An explicit axis must come with its values; x2 may be absent (count 0) for a curve.
    if (rv != 0 || !x1 || (n2 != 0 && !x2))
        return fail();
    const int nz = std::max(vecSize, 1);
    // A curve with n2 = 0 counts as one x2 row. SIZE_MAX is taken below as the mark of a table too
    // large to read.
    const size_t total = checkedCount(std::max(n1, 1), std::max(n2, 1), nz);
    std::vector<Real> table;
    if (total == SIZE_MAX || !readTextNumbers(inf, P + "MData", total, table))
        return fail();

    MD *md = allocRecord<MD>();
    if (!md)
        return fail();
    md->x1Dim = n1;
    md->zDim = nz;
    // From here on md owns x1, and later x2, so failures must go through mdataDelete; calling
    // fail() as well would free the arrays twice.
    md->x1 = x1;
    md->x1InvDelta = inv1;
    md->x1Min = inv1 != 0 ? lo1 : x1[0];
    // With 5 points, first value 1 and inverse step 2 the last value is 4 / 2 + 1 = 3.
    md->x1Max = inv1 != 0 ? Real(n1 - 1) / inv1 + lo1 : x1[n1 - 1];
    if (n2 == 0) {
        // A curve: one x2 point at 0, as a new container of one dimension has it.
        md->x2Dim = 1;
        md->x2 = static_cast<Real *>(std::calloc(1, sizeof(Real)));
        std::free(x2);
    } else {
        md->x2Dim = n2;
        md->x2 = x2;
        md->x2InvDelta = inv2;
        md->x2Min = inv2 != 0 ? lo2 : x2[0];
        md->x2Max = inv2 != 0 ? Real(n2 - 1) / inv2 + lo2 : x2[n2 - 1];
    }
    md->z = newArray(table);
    // Tests both allocations at once, since mdataDelete releases whichever of the arrays exist.
    if (!md->x2 || !md->z) {
        mdataDelete(md);
        return nullptr;
    }
    return md;
}

// Equal neighbours are accepted, so 0, 1, 1, 2 passes while 0, 2, 1 fails. Infinite or NaN values
// and an empty axis fail as well.
bool ascending(const float *v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]) || (i > 0 && !(v[i - 1] <= v[i])))
            return false;
    return n > 0;
}

} // namespace

extern "C" {

void MThrowEx(int level, const char *format, ...)
{
    (void)level;
    // vsnprintf cuts longer texts to fit the buffer, which matters because keys of any length are
    // put into the message.
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
}

// Has nothing to write, as MThrowEx keeps no text.
void MWritePErrors(void) {}

// A getter that succeeds but delivers a null string counts as a missing key too.
const char *MiGetStr(tInfos *inf, const char *key)
{
    const char *v = nullptr;
    if (!inf || !key || InfoGetStr(&v, inf, key) != 0 || !v) {
        MThrowEx(1, "StrKey='%s': no entry", key ? key : "");
        return nullptr;
    }
    return v;
}

// Like MiGetStr but without an error text. def is handed back as it is and may be null, which
// checkRevision uses to detect a missing key.
const char *MiGetStrOpt(tInfos *inf, const char *key, const char *def)
{
    const char *v = nullptr;
    if (!inf || !key || InfoGetStr(&v, inf, key) != 0 || !v)
        return def;
    return v;
}

// The 0 for a missing key cannot be told from a stored 0; use MiGetIntOpt where that matters.
int MiGetInt(tInfos *inf, const char *key)
{
    int v = 0;
    if (!inf || !key || InfoGetInt(&v, inf, key) != 0) {
        MThrowEx(1, "LongKey='%s': no entry", key ? key : "");
        return 0;
    }
    return v;
}

int MiGetIntOpt(tInfos *inf, const char *key, int def)
{
    int v = 0;
    return inf && key && InfoGetInt(&v, inf, key) == 0 ? v : def;
}

double MiGetDbl(tInfos *inf, const char *key)
{
    double v = 0;
    if (!inf || !key || InfoGetDbl(&v, inf, key) != 0) {
        MThrowEx(1, "DblKey='%s': no entry", key ? key : "");
        return 0;
    }
    return v;
}

double MiGetDblOpt(tInfos *inf, const char *key, double def)
{
    double v = 0;
    return inf && key && InfoGetDbl(&v, inf, key) == 0 ? v : def;
}

char **MiGetTxt(tInfos *inf, const char *key)
{
    char **lines = MiGetTxtOpt(inf, key);
    if (!lines)
        MThrowEx(1, "TxtKey='%s': no entry", key ? key : "");
    return lines;
}

char **MiGetTxtOpt(tInfos *inf, const char *key)
{
    char **lines = nullptr;
    if (!inf || !key || InfoGetTxt(&lines, inf, key) != 0)
        return nullptr;
    return lines;
}

// vec needs room for n values. "1,2,x" with n = 3 stores 1 and 2 and returns -1; "1 2 3" with n =
// 2 also stores two values and returns -1. Elements not reached keep their old contents.
int MiGetDblVec(tInfos *inf, const char *key, double *vec, int n)
{
    const char *s = MiGetStr(inf, key);
    if (!s) {
        // A missing key composes two texts, one in MiGetStr and this one.
        MThrowEx(1, "DblVecKey='%s': no entry", key ? key : "");
        return -1;
    }
    const auto tok = splitTokens(s, " \t,;");
    int stored = 0;
    bool allNumbers = true;
    for (size_t i = 0; i < tok.size() && stored < n; ++i) {
        bool isNumber = false;
        const double v = tokenValue(tok[i], &isNumber);
        if (!isNumber) {
            allNumbers = false;
            break;
        }
        vec[stored++] = v;
    }
    // The token count is compared as well, because the loop stops after n values and would not
    // notice surplus ones.
    if (!allNumbers || int(tok.size()) != n) {
        MThrowEx(1, "DblVecKey='%s': entry uncomplete", key);
        return -1;
    }
    return 0;
}

// Stops quietly at the first token that is no number or when vec is full: "1 2 x 4" with n = 4
// returns 2. An entry without tokens returns 0, unlike the -1 for a missing key.
int MiGetDblVecOpt(tInfos *inf, const char *key, double *vec, int n)
{
    const char *s = MiGetStr(inf, key);
    if (!s)
        return -1;
    int stored = 0;
    for (std::string_view t : splitTokens(s, " \t,;")) {
        bool isNumber = false;
        const double v = tokenValue(t, &isNumber);
        if (!isNumber || stored >= n)
            break;
        vec[stored++] = v;
    }
    return stored;
}

int MiGetDblCharacteristic(tInfos *inf, const char *key, double **values, int *n)
{
    // Cleared before anything can fail, so the caller finds null and 0 after every error return.
    if (values)
        *values = nullptr;
    if (n)
        *n = 0;
    char **lines = MiGetTxt(inf, key);
    if (!lines)
        return -1;
    std::vector<double> xs, ys;
    bool ok = true;
    for (int i = 0; lines[i] && ok; ++i) {
        const auto tok = splitTokens(lines[i], " \t,;");
        // Two tokens are enough and further ones are ignored; a token that is no number reads as
        // 0. A blank line ends the reading with an error.
        ok = tok.size() >= 2;
        if (ok) {
            xs.push_back(tokenValue(tok[0]));
            ys.push_back(tokenValue(tok[1]));
        }
    }
    std::free(lines);
    if (!ok) {
        MThrowEx(1, "TxtKey='%s': two numbers expected per line", key);
        return -1;
    }
    // The y values are appended to the x values to make one block: the lines "0 1" and "2 3"
    // become 0, 2, 1, 3 with *n = 2.
    xs.insert(xs.end(), ys.begin(), ys.end());
    if (n)
        *n = int(ys.size());
    if (values)
        *values = newArray(xs);
    return 0;
}

// The check looks at text only, so both precisions share one implementation.
int MapCheckRevision_f(tInfos *inf, const char *prefix, const char *kind)
{
    return checkRevision(inf, prefix, kind);
}
int MapCheckRevision_d(tInfos *inf, const char *prefix, const char *kind)
{
    return checkRevision(inf, prefix, kind);
}

int MiGetxyz_f(tInfos *inf, const char *prefix, int *vecSize, float **x1, float *x1Min, float *x1InvDelta, int *x1Dim,
               float **x2, float *x2Min, float *x2InvDelta, int *x2Dim)
{
    return miGetxyz<float>(inf, prefix, vecSize, x1, x1Min, x1InvDelta, x1Dim, x2, x2Min, x2InvDelta, x2Dim);
}

int MiGetxyz_d(tInfos *inf, const char *prefix, int *vecSize, double **x1, double *x1Min, double *x1InvDelta,
               int *x1Dim, double **x2, double *x2Min, double *x2InvDelta, int *x2Dim)
{
    return miGetxyz<double>(inf, prefix, vecSize, x1, x1Min, x1InvDelta, x1Dim, x2, x2Min, x2InvDelta, x2Dim);
}

int MDataInfoSet_f(tInfos *inf, const tMData *md, const char *prefix)
{
    return mdataInfoSet(inf, md, prefix);
}
tMData *MDataInfoGet_f(tInfos *inf, const char *prefix)
{
    return mdataInfoGet<tMData>(inf, prefix);
}
int MDataInfoSet_d(tInfos *inf, const tMData_d *md, const char *prefix)
{
    return mdataInfoSet(inf, md, prefix);
}
tMData_d *MDataInfoGet_d(tInfos *inf, const char *prefix)
{
    return mdataInfoGet<tMData_d>(inf, prefix);
}

// Writes head and x1 axis, then the coefficients as pairs of value and slope. A map without
// coefficients still returns 0, with no "LinMap" key written.
int LMInfoSet(tInfos *inf, const tLinMap *lm, const char *prefix)
{
    if (!inf || !lm)
        return -1;
    const std::string P = groupPrefix(prefix);
    setHead(inf, P, "LinMap", lm->nVec, "Kennfeldbeschreibung", "x1 Beschreibung", false, "-");
    if (!setAxis(inf, P, "x1", lm->nRows, lm->xMin, lm->InvDx, lm->x))
        return -1;
    if (!lm->Coeff || lm->nCoeff <= 0)
        return 0;
    std::vector<float> pairs;
    for (int i = 0; i < lm->nCoeff; ++i) {
        pairs.push_back(lm->Coeff[i].Val);
        pairs.push_back(lm->Coeff[i].Slope);
    }
    // Four numbers per line are two coefficients.
    return setTxtLines(inf, P + "LinMap", numberLines(pairs.data(), pairs.size(), 4)) ? 0 : -1;
}

// Accepts two kinds: "LinMap" carries finished coefficients that are taken over directly, "MData"
// carries a plain table that goes through the container and LMInitMD.
tLinMap *LMInfoGet(tInfos *inf, const char *prefix)
{
    if (!inf)
        return nullptr;
    const std::string P = groupPrefix(prefix);
    const bool linMapKind = checkRevision(inf, prefix, "LinMap") == 0;
    if (!linMapKind && checkRevision(inf, prefix, "MData") != 0)
        return nullptr;

    if (linMapKind) {
        int vecSize = 0, rows = 0;
        float *x = nullptr, lo = 0, inv = 0;
        // The null x2 address makes miGetxyz skip that axis. On failure x is null, so there is
        // nothing to free.
        if (miGetxyz<float>(inf, prefix, &vecSize, &x, &lo, &inv, &rows, nullptr, nullptr, nullptr, nullptr) != 0)
            return nullptr;
        const int nVec = std::max(vecSize, 1);
        const size_t count = checkedCount(nVec, rows);
        std::vector<float> pairs;
        // Each coefficient takes two numbers, value then slope, hence twice the count.
        const bool haveData = count != SIZE_MAX && readTextNumbers(inf, P + "LinMap", 2 * count, pairs);
        // An equidistant axis needs no test here, as readAxis accepts only a positive step.
        if (haveData && (inv != 0 || ascending(x, rows))) {
            tLinMap *lm = allocRecord<tLinMap>();
            tLMCoeff *coeff = allocArray<tLMCoeff>(count);
            if (!lm || !coeff) {
                freeArray(lm);
                freeArray(coeff);
                std::free(x);
                return nullptr;
            }
            lm->Kind = 2;
            lm->nRows = rows;
            lm->nVec = nVec;
            lm->nCoeff = int(count);
            lm->xMin = lo;
            lm->InvDx = inv;
            lm->Coeff = coeff;
            // Same order as LMInfoSet writes: coefficient 1 comes from pairs[2] and pairs[3].
            for (size_t i = 0; i < count; ++i)
                coeff[i] = {pairs[2 * i], pairs[2 * i + 1]};
            if (inv != 0) {
                // A scalar map has a row at every point, a vector map one per segment.
                lm->xMax = lo + float(nVec == 1 ? rows - 1 : rows) / inv;
                lm->GetCoeff = LMGetCoeffx1DeltaConst;
                // The equidistant lookup is set up with xMin and InvDx, so the values readAxis
                // generated are dropped; an explicit axis passes its array to the map instead.
                std::free(x);
            } else {
                lm->xMax = x[rows - 1];
                lm->x = x;
                lm->GetCoeff = LMGetCoeffx1;
            }
            return lm;
        }
        std::free(x);
        if (haveData)
            return nullptr; // data present but the axis is not ascending
    }
    // A group without coefficients, or of kind "MData": built from the container.
    tMData *md = MDataInfoGet_f(inf, prefix);
    if (!md)
        return nullptr;
    // The flag passes on whether the container's axis is equidistant. The container is freed
    // whether or not a map results.
    tLinMap *lm = LMInitMD(md, md->x1InvDelta != 0 ? 1 : 0);
    MDataDelete_f(md);
    return lm;
}

// Same course as LMInfoSet with two axes; without a table only head and axes are written and the
// result is 0.
int LM2DInfoSet(tInfos *inf, const tLinMap2D *lm, const char *prefix)
{
    if (!inf || !lm)
        return -1;
    const std::string P = groupPrefix(prefix);
    setHead(inf, P, "LinMap2D", lm->nVec, "2D linear mapping", "x1", true, "");
    if (!setAxis(inf, P, "x1", lm->nx1, lm->x1Min, lm->x1InvDx, lm->x1) ||
        !setAxis(inf, P, "x2", lm->nx2, lm->x2Min, lm->x2InvDx, lm->x2))
        return -1;
    // A layered map writes its layers one after the other.
    const float *table = lm->Layers ? lm->Layers : lm->z;
    if (!table)
        return 0;
    // For 3 by 2 points and 4 vector components LayerSize is 6, so a layered map writes 24 numbers
    // and a single table 6.
    const size_t n = size_t(lm->LayerSize) * size_t(lm->Layers ? lm->nVec : 1);
    return setTxtLines(inf, P + "LinMap2D", numberLines(table, n, 4)) ? 0 : -1;
}

tLinMap2D *LM2DInfoGet(tInfos *inf, const char *prefix)
{
    if (!inf)
        return nullptr;
    const std::string P = groupPrefix(prefix);
    const bool ownKind = checkRevision(inf, prefix, "LinMap2D") == 0;
    if (!ownKind && checkRevision(inf, prefix, "MData") != 0)
        return nullptr;

    if (ownKind) {
        int vecSize = 0, n1 = 0, n2 = 0;
        float *x1 = nullptr, *x2 = nullptr, lo1 = 0, inv1 = 0, lo2 = 0, inv2 = 0;
        // One axis may have been read while the other failed, so both pointers have to be freed on
        // the way out even when rv is not 0.
        const int rv = miGetxyz<float>(inf, prefix, &vecSize, &x1, &lo1, &inv1, &n1, &x2, &lo2, &inv2, &n2);
        const int nVec = std::max(vecSize, 1);
        const size_t layer = checkedCount(n1, n2), total = checkedCount(n1, n2, nVec);
        std::vector<float> table;
        // The test of n2 is needed because the axis reader lets an x2 count of 0 pass, and a 2D
        // map needs at least one point there.
        const bool haveData =
            rv == 0 && n1 >= 1 && n2 >= 1 && total != SIZE_MAX && readTextNumbers(inf, P + "LinMap2D", total, table);
        // The inverse step is tested first, so only explicit axes are checked value by value.
        if (haveData && (inv1 != 0 || ascending(x1, n1)) && (inv2 != 0 || ascending(x2, n2))) {
            tLinMap2D *lm = allocRecord<tLinMap2D>();
            if (!lm) {
                std::free(x1);
                std::free(x2);
                return nullptr;
            }
            lm->Kind = 2;
            lm->nx1 = n1;
            lm->nx2 = n2;
            lm->nVec = nVec;
            lm->LayerSize = int(layer);
            lm->x1Min = lo1;
            lm->x2Min = lo2;
            lm->x1InvDx = inv1;
            lm->x2InvDx = inv2;
            lm->x1Max = inv1 != 0 ? lo1 + float(n1 - 1) / inv1 : x1[n1 - 1];
            lm->x2Max = inv2 != 0 ? lo2 + float(n2 - 1) / inv2 : x2[n2 - 1];
            // Each axis picks its lookup on its own, so one may be equidistant and the other
            // explicit.
            lm->GetCoeffx1 = inv1 != 0 ? LM2DGetCoeffx1DeltaConst : LM2DGetCoeffx1;
            lm->GetCoeffx2 = inv2 != 0 ? LM2DGetCoeffx2DeltaConst : LM2DGetCoeffx2;
            // Ownership is settled per axis: generated values are freed, explicit ones now belong
            // to the map.
            if (inv1 != 0)
                std::free(x1);
            else
                lm->x1 = x1;
            if (inv2 != 0)
                std::free(x2);
            else
                lm->x2 = x2;
            float *values = newArray(table);
            // A scalar map keeps its table in z, a vector map in Layers; LM2DInfoSet relies on
            // this when it chooses what to write.
            if (nVec == 1)
                lm->z = values;
            else
                lm->Layers = values;
            // The explicit axis arrays already hang on lm, so the whole map is deleted instead of
            // the single arrays.
            if (!values) {
                LM2DDelete(lm);
                return nullptr;
            }
            return lm;
        }
        std::free(x1);
        std::free(x2);
        // A failed axis, or a complete table over an axis that does not ascend, ends here without
        // trying the container.
        if (haveData || rv != 0)
            return nullptr;
    }
    tMData *md = MDataInfoGet_f(inf, prefix);
    if (!md)
        return nullptr;
    // Each flag tells the constructor whether that axis of the container is equidistant.
    tLinMap2D *lm = LM2DInitMD(md, md->x1InvDelta != 0 ? 1 : 0, md->x2InvDelta != 0 ? 1 : 0);
    MDataDelete_f(md);
    return lm;
}

} // extern "C"
