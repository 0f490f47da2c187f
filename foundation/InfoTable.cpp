// InfoTable.cpp — numeric tables and typed n-dimensional matrices stored in infofile values: reading
// numbers over the lines of a key (with "#" comments and "#<...>" tags), column-wise arrangement,
// the self-describing "#MATRIX1" header, and writing matrices back as text keys.
#include "InfoPriv.h"
#include "VQMem.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdlib>

using namespace info;

namespace {

// name is the word used in the matrix header, size the bytes per element, and precision the digits
// InfoSetMat uses when it is given no format.
struct TypeInfo {
    const char *name;
    int size;
    int precision;
};
// The position plus one is the type code, both in typeInfo and when parseHeader recognises a name,
// so the order must not change. The 32 digits of the integer types make %g print them in full
// without an exponent.
const TypeInfo kTypes[] = {{"double", 8, 8},  {"single", 4, 8}, {"uint32", 4, 32}, {"int32", 4, 32},
                           {"uint16", 2, 32}, {"int16", 2, 32}, {"uint8", 1, 32},  {"int8", 1, 32}};

bool validType(int t)
{
    return t >= 1 && t <= 8;
}
// Does not check its argument; callers have to pass a code that validType accepts.
const TypeInfo &typeInfo(int t)
{
    return kTypes[t - 1];
}

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Standard conversion of one number, which must take its word whole; *end == p when it does not
// ("1.2.3", or "0.<VT>01", which would read as two numbers).
double parseNumber(const char *p, const char **end)
{
    // The word ends at white space or at "#", so "1.5#note" still reads as 1.5.
    const char *tok = p;
    while (*tok && !isSpace(*tok) && *tok != '#')
        ++tok;
    *end = p;
    // strtod would skip a leading vertical tab or form feed, which isSpace does not count as
    // space, so control characters are refused before any conversion.
    for (const char *c = p; c != tok; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f)
            return 0.0;
    const char *q = p;
    // from_chars accepts no leading plus, so a single one is stepped over. "+-1" keeps its plus
    // and is refused by both conversions.
    if (*q == '+' && q[1] != '+' && q[1] != '-')
        ++q;
    if (!(q[0] == '0' && (q[1] | 0x20) == 'x')) {
        double v = 0.0;
        auto res = std::from_chars(q, tok, v);
        if (res.ec == std::errc() && res.ptr == tok) {
            *end = tok;
            return v;
        }
    }
    // Takes what from_chars did not accept: "0x10" gives 16, and "1e999" gives infinity, which
    // tables later refuse and matrices keep. The comparison with tok again demands that the whole
    // word was used.
    char *e = nullptr;
    double v = std::strtod(p, &e);
    *end = e == tok ? tok : p;
    return v;
}

// Reads the numbers of one line; false on a word that is not a number.
bool readNumbers(const char *p, std::vector<double> &out)
{
    for (;;) {
        while (isSpace(*p))
            ++p;
        if (!*p)
            return true;
        // A tag "#<...>" is skipped and reading goes on behind it, while any other "#" ends the
        // line. That is also why the "#MATRIX1" header line adds no numbers. A tag that is never
        // closed counts as a comment.
        if (*p == '#') {
            if (p[1] != '<')
                return true;
            const char *close = std::strchr(p, '>');
            if (!close)
                return true;
            p = close + 1;
            continue;
        }
        const char *end = p;
        double v = parseNumber(p, &end);
        if (end == p)
            return false;
        out.push_back(v);
        p = end;
    }
}

// The value lines of a string or text key. 0 ok; else the error code (11 missing, 12 other kind).
int valueLines(tInfos *h, const char *key, std::vector<const char *> &lines)
{
    Line *l = lookupRead(h, key);
    if (!l)
        return InfoErr_NoKey;
    if (l->kind == kKey) {
        lines.push_back(lineValue(h, l));
        return 0;
    }
    if (l->kind != kTextKey)
        return InfoErr_KeyType;
    // Each text line holds its own substituted text, so the collected pointers are valid side by
    // side until one of the lines is read again or changed.
    for (Line *t = textLineAfter(l); t; t = textLineAfter(t))
        lines.push_back(lineValue(h, t));
    return 0;
}

// The numbers of all lines form one sequence, so line breaks need not match the rows of a table.
// On a syntax error nums keeps what was read before it.
int readAll(const std::vector<const char *> &lines, std::vector<double> &nums)
{
    nums.reserve(11);
    for (const char *s : lines)
        if (!readNumbers(s, nums))
            return InfoErr_TableSyntax;
    return 0;
}

// Turns row order into column order: 1 2 3 4 5 6 with ncols 2 makes three rows and is returned as
// 1 3 5 2 4 6. ncols must be positive and divide the count, which table checks beforehand.
double *arrange(const std::vector<double> &nums, int ncols)
{
    size_t count = nums.size();
    size_t rows = count / ncols;
    auto *out = static_cast<double *>(VQ_Malloc(count * sizeof(double)));
    if (ncols == 1) {
        std::copy(nums.begin(), nums.end(), out);
        return out;
    }
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < static_cast<size_t>(ncols); ++c)
            out[c * rows + r] = nums[r * ncols + c];
    return out;
}

// Common core of the four table functions. A negative fixedRows accepts any number of rows. The
// result is a new block for the caller, except that the default is handed back as the very pointer
// passed in, so the caller has to tell the two apart before freeing.
double *table(tInfos *h, const char *key, int ncols, int fixedRows, int *nrows, double *def, int defrows, bool useDef)
{
    if (nrows)
        *nrows = 0;
    std::vector<const char *> lines;
    std::vector<double> nums;
    int code = valueLines(h, key, lines);
    if (!code)
        code = readAll(lines, nums);
    // NaN and infinity are no numbers of a table: no parameter table means them, and a mass, a
    // map or a spring built on one would poison every result. (Matrices may carry them.)
    if (!code && std::any_of(nums.begin(), nums.end(), [](double v) { return !std::isfinite(v); }))
        code = InfoErr_TableSyntax;
    // The default stands in only for a missing key or one without numbers, and no error is set
    // then. A key of another kind or with bad syntax remains an error even when a default is
    // given.
    if (useDef && (code == InfoErr_NoKey || (!code && nums.empty()))) {
        if (nrows)
            *nrows = defrows;
        return def;
    }
    // ncols is tested first because the division that follows needs it to be positive.
    if (!code && (ncols <= 0 || nums.empty() || nums.size() % ncols))
        code = InfoErr_TableCount;
    // The product is formed in 64 bits, since two large int factors such as 65536 and 65536 would
    // overflow an int. A fixed count of zero rows is an error.
    if (!code && fixedRows >= 0 &&
        (fixedRows == 0 || static_cast<uint64_t>(ncols) * static_cast<uint64_t>(fixedRows) != nums.size()))
        code = InfoErr_TableCount;
    if (code) {
        setErr(code);
        return nullptr;
    }
    if (nrows)
        *nrows = static_cast<int>(nums.size() / ncols);
    return arrange(nums, ncols);
}

// ---- matrices -----------------------------------------------------------------------------------

template <class T> T toInteger(double v)
{
    // Drops the fraction and clamps to the range of T: for uint8, 3.9 becomes 3, 300 becomes 255
    // and -5 becomes 0. The limits are tested as doubles before the cast, because casting a value
    // outside the range is undefined.
    if (std::isnan(v))
        return 0;
    v = std::trunc(v);
    if (v <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (v >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// Out-of-range values are turned into infinity explicitly, as converting them to float is
// undefined. NaN fails both comparisons and passes through.
float toSingle(double v)
{
    if (v > 3.4028234663852886e38)
        return HUGE_VALF;
    if (v < -3.4028234663852886e38)
        return -HUGE_VALF;
    return static_cast<float>(v);
}

void storeElem(int type, void *data, size_t i, double v)
{
    switch (type) {
    case InfoMat_double: static_cast<double *>(data)[i] = v; break;
    case InfoMat_single: static_cast<float *>(data)[i] = toSingle(v); break;
    case InfoMat_uint32: static_cast<uint32_t *>(data)[i] = toInteger<uint32_t>(v); break;
    case InfoMat_int32: static_cast<int32_t *>(data)[i] = toInteger<int32_t>(v); break;
    case InfoMat_uint16: static_cast<uint16_t *>(data)[i] = toInteger<uint16_t>(v); break;
    case InfoMat_int16: static_cast<int16_t *>(data)[i] = toInteger<int16_t>(v); break;
    case InfoMat_uint8: static_cast<uint8_t *>(data)[i] = toInteger<uint8_t>(v); break;
    case InfoMat_int8: static_cast<int8_t *>(data)[i] = toInteger<int8_t>(v); break;
    default: break;
    }
}

// Each of these types converts to double without loss, since the widest integer has 32 bits.
double loadElem(int type, const void *data, size_t i)
{
    switch (type) {
    case InfoMat_double: return static_cast<const double *>(data)[i];
    case InfoMat_single: return static_cast<const float *>(data)[i];
    case InfoMat_uint32: return static_cast<const uint32_t *>(data)[i];
    case InfoMat_int32: return static_cast<const int32_t *>(data)[i];
    case InfoMat_uint16: return static_cast<const uint16_t *>(data)[i];
    case InfoMat_int16: return static_cast<const int16_t *>(data)[i];
    case InfoMat_uint8: return static_cast<const uint8_t *>(data)[i];
    case InfoMat_int8: return static_cast<const int8_t *>(data)[i];
    default: return 0.0;
    }
}

const char *word(const char *&p, std::string &out)
{
    while (isSpace(*p))
        ++p;
    out.clear();
    while (*p && !isSpace(*p))
        out += *p++;
    return out.c_str();
}

// Moves p behind the number and stops at the first character that is no digit. A number too large
// for long long counts as failure.
bool integer(const char *&p, long long &v)
{
    while (isSpace(*p))
        ++p;
    const char *start = p;
    if (*p == '-' || *p == '+')
        ++p;
    // Requiring a digit after the sign refuses a lone sign and "+-5" before from_chars, which
    // takes no plus, is started behind it.
    if (!(*p >= '0' && *p <= '9'))
        return false;
    auto res = std::from_chars(start + (*start == '+'), start + std::strlen(start), v);
    if (res.ec != std::errc())
        return false;
    p = res.ptr;
    return true;
}

// count is the number of elements in one part; a complex matrix has twice as many numbers. A type
// of 0 means that no type name has matched.
struct Header {
    bool isComplex = false;
    int type = 0;
    long long count = 0;
    std::vector<int64_t> dims;
};

int parseHeader(const char *p, Header &hd)
{
    // p stands directly behind "#MATRIX". For "1 real double 6 2 2 3" this reads version 1, a real
    // matrix of doubles, 6 elements and 2 dimensions of 2 and 3. On an error hd may be partly
    // filled.
    long long version = 0;
    if (!integer(p, version))
        return InfoErr_MatHeader;
    if (version != 1)
        return InfoErr_MatFormat;
    std::string w;
    word(p, w);
    if (strcasecmp(w.c_str(), "real") == 0)
        hd.isComplex = false;
    else if (strcasecmp(w.c_str(), "complex") == 0)
        hd.isComplex = true;
    else
        return InfoErr_MatHeader;
    word(p, w);
    if (w.empty())
        return InfoErr_MatHeader;
    for (int t = 1; t <= 8; ++t)
        if (w == typeInfo(t).name)
            hd.type = t;
    if (!hd.type)
        return InfoErr_MatType;
    long long ndims = 0;
    // The count is limited to 32 bits because newMat takes it as an int.
    if (!integer(p, hd.count) || hd.count < 0 || hd.count > INT32_MAX || !integer(p, ndims) || ndims < 2 || ndims > 64)
        return InfoErr_MatHeader;
    uint64_t product = 1;
    bool overflow = false;
    for (long long i = 0; i < ndims; ++i) {
        long long d = 0;
        if (!integer(p, d) || d < 0)
            return InfoErr_MatHeader;
        hd.dims.push_back(d);
        // The flag stays set once a product has wrapped, so a wrapped result that happens to equal
        // count is still refused.
        overflow |= __builtin_mul_overflow(product, static_cast<uint64_t>(d), &product);
    }
    if (overflow || product != static_cast<uint64_t>(hd.count))
        return InfoErr_MatHeader;
    return 0;
}

// The matrix owns its data blocks, whose contents are undefined until the caller has stored every
// element.
tInfoMat *newMat(int type, int isComplex, const std::vector<int64_t> &dims, int count)
{
    return InfoMakeMat(type, isComplex, static_cast<int>(dims.size()), dims.data(), count, nullptr, nullptr, 0);
}

// Reads a matrix; null with *code set on failure.
tInfoMat *readMat(tInfos *h, const char *key, int type, int ncols, int *code)
{
    std::vector<const char *> lines;
    if ((*code = valueLines(h, key, lines)))
        return nullptr;
    const char *header = nullptr;
    // The first line containing "#MATRIX" at any position supplies the header. The type and ncols
    // arguments are then ignored.
    for (const char *s : lines)
        if ((header = std::strstr(s, "#MATRIX")))
            break;
    std::vector<double> nums;
    if (header) {
        Header hd;
        if ((*code = parseHeader(header + 7, hd)))
            return nullptr;
        // numbers are read before anything is sized by the header: a false count costs nothing
        if ((*code = readAll(lines, nums)))
            return nullptr;
        size_t want = static_cast<size_t>(hd.count) * (hd.isComplex ? 2 : 1);
        if (nums.size() != want) {
            *code = InfoErr_TableCount;
            return nullptr;
        }
        tInfoMat *m = newMat(hd.type, hd.isComplex, hd.dims, static_cast<int>(hd.count));
        // With a header the numbers are already in storage order, as InfoSetMat writes them: all
        // real parts, then all imaginary parts. For a count of 3, element 0 has its imaginary part
        // at nums[3].
        for (size_t i = 0; i < static_cast<size_t>(hd.count); ++i) {
            storeElem(hd.type, m->Re, i, nums[i]);
            if (hd.isComplex)
                storeElem(hd.type, m->Im, i, nums[hd.count + i]);
        }
        return m;
    }
    // ncols 0 means that the caller insists on a header.
    if (ncols == 0) {
        *code = InfoErr_MatHeader;
        return nullptr;
    }
    if (!validType(type)) {
        *code = InfoErr_MatType;
        return nullptr;
    }
    if ((*code = readAll(lines, nums)))
        return nullptr;
    if (nums.size() > INT32_MAX || (ncols > 0 && nums.size() % ncols)) {
        *code = InfoErr_TableCount;
        return nullptr;
    }
    int count = static_cast<int>(nums.size());
    // A negative ncols puts everything in one row: six numbers give 1 by 6, whereas ncols 3 gives
    // 2 by 3.
    int cols = ncols > 0 ? ncols : count;
    int rows = ncols > 0 ? count / ncols : 1;
    tInfoMat *m = newMat(type, 0, {rows, cols}, count);
    // Without a header the text is row by row but storage is column by column, so 1 2 3 4 5 6 in a
    // 2 by 3 matrix is stored as 1 4 2 5 3 6.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            storeElem(type, m->Re, static_cast<size_t>(c) * rows + r, nums[static_cast<size_t>(r) * cols + c]);
    return m;
}

// Formats one element; trailing zeros of the fraction, a lone fraction point and an all-zero
// exponent are removed, and the text is padded with blanks to its formatted width.
std::string formatElem(const char *fmt, double v)
{
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, fmt, v);
    std::string s;
    if (n < 0)
        return "0";
    if (static_cast<size_t>(n) < sizeof buf) {
        s.assign(buf, n);
    } else {
        // snprintf returned the length without the terminator, so the second pass needs one
        // character more, which is cut off again afterwards.
        s.resize(n + 1);
        std::snprintf(s.data(), s.size(), fmt, v);
        s.resize(n);
    }
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return s;
    size_t b = s.find(' ', a);
    if (b == std::string::npos)
        b = s.size();
    std::string tok = s.substr(a, b - a);
    size_t e = tok.find_first_of("eE");
    std::string mant = tok.substr(0, e), exp = e == std::string::npos ? "" : tok.substr(e);
    // Zeros are removed only behind a fraction point: "2.500" becomes "2.5", while "100" stays
    // whole.
    if (mant.find('.') != std::string::npos) {
        while (!mant.empty() && mant.back() == '0')
            mant.pop_back();
        if (!mant.empty() && mant.back() == '.')
            mant.pop_back();
    }
    // "e+00" consists only of these characters and goes; "e+10" contains a 1 and stays.
    if (!exp.empty() && exp.find_first_not_of("eE+-0") == std::string::npos)
        exp.clear();
    std::string out = mant + exp;
    // The text can only have become shorter, so this fills up with blanks and keeps columns
    // aligned.
    out.resize(tok.size(), ' ');
    s.replace(a, b - a, out);
    return s;
}

void rtrim(std::string &s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
}

// Joins elements with blanks into lines of at most 69 characters, the tag included. Padding counts
// too: elements of 8 characters fit seven to a line, 62 in all, as an eighth would make 71. An
// element that is longer by itself gets its own line.
void matLines(const tInfoMat *m, const void *data, const char *tag, const char *fmt, std::vector<std::string> &out)
{
    std::string line = tag;
    for (int i = 0; i < m->Count; ++i) {
        std::string e = formatElem(fmt, loadElem(m->Type, data, i));
        if (!line.empty() && line.size() + 1 + e.size() > 69) {
            rtrim(line);
            out.push_back(line);
            line = e;
        } else {
            if (!line.empty())
                line += ' ';
            line += e;
        }
    }
    rtrim(line);
    if (!line.empty())
        out.push_back(line);
}

// A null re fills the real part with zeros, and a null im makes the matrix real. Zero elements
// give dimensions 0 by 0 rather than 1 by 0 or 0 by 1.
tInfoMat *vector(int type, int n, const double *re, const double *im, bool row)
{
    if (!validType(type) || n < 0)
        return nullptr;
    std::vector<int64_t> dims = n == 0 ? std::vector<int64_t>{0, 0}
                                : row  ? std::vector<int64_t>{1, n}
                                       : std::vector<int64_t>{n, 1};
    tInfoMat *m = newMat(type, im != nullptr, dims, n);
    for (int i = 0; i < n; ++i) {
        storeElem(type, m->Re, i, re ? re[i] : 0.0);
        if (im)
            storeElem(type, m->Im, i, im[i]);
    }
    return m;
}

tInfoMat *vector0(int type, int isComplex, int n, bool row, va_list ap)
{
    if (!validType(type) || n < 0)
        return nullptr;
    bool floating = type == InfoMat_double || type == InfoMat_single;
    // Holds all real parts followed by all imaginary parts, which is also the order in which the
    // arguments are expected.
    std::vector<double> v(static_cast<size_t>(n) * (isComplex ? 2 : 1));
    for (double &x : v)
        x = floating ? va_arg(ap, double) : va_arg(ap, int);
    return vector(type, n, v.data(), isComplex ? v.data() + n : nullptr, row);
}

} // namespace

// ---- tables -------------------------------------------------------------------------------------

extern "C" double *InfoGetTable(tInfos *h, const char *key, int ncols, int *nrows)
{
    return table(h, key, ncols, -1, nrows, nullptr, 0, false);
}

extern "C" double *InfoGetFixedTable(tInfos *h, const char *key, int ncols, int nrows)
{
    // A negative row count would mean any number of rows to table; raised to 0 it yields a count
    // error instead.
    return table(h, key, ncols, std::max(nrows, 0), nullptr, nullptr, 0, false);
}

extern "C" double *InfoGetTableDef2(tInfos *h, const char *key, int ncols, int *nrows, double *def, int defrows)
{
    return table(h, key, ncols, -1, nrows, def, defrows, true);
}

extern "C" double *InfoGetFixedTableDef2(tInfos *h, const char *key, int ncols, int nrows, double *def)
{
    return table(h, key, ncols, std::max(nrows, 0), nullptr, def, 0, true);
}

extern "C" int InfoTableNotFinite(tInfos *h, const char *key)
{
    // Tables report NaN or infinity with the same code as a word that is no number, and this tells
    // the two apart. A key that is missing or cannot be read gives 0 as well.
    std::vector<const char *> lines;
    std::vector<double> nums;
    if (valueLines(h, key, lines) != 0 || readAll(lines, nums) != 0)
        return 0;
    return std::any_of(nums.begin(), nums.end(), [](double v) { return !std::isfinite(v); }) ? 1 : 0;
}

// ---- matrices -----------------------------------------------------------------------------------

extern "C" tInfoMat *InfoGetMat(tInfos *h, const char *key, int type, int ncols)
{
    int code = 0;
    tInfoMat *m = readMat(h, key, type, ncols, &code);
    if (!m)
        setErr(code ? code : InfoErr_Internal);
    return m;
}

extern "C" tInfoMat *InfoGetMatDef(tInfos *h, const char *key, int type, int ncols, tInfoMat *def)
{
    int code = 0;
    tInfoMat *m = readMat(h, key, type, ncols, &code);
    if (m)
        return m;
    // Unlike the table functions, this sets the error code even when it returns the default. Only
    // a key of another kind gives null.
    setErr(code);
    return code == InfoErr_KeyType ? nullptr : def;
}

// Writes what readMat can read back: a header line, then the real and, if complex, the imaginary
// parts in storage order. The format has to take one double whatever the matrix type, since
// loadElem returns doubles.
extern "C" int InfoSetMat(tInfos *h, const char *key, const tInfoMat *m, const char *fmt)
{
    if (!m || !validType(m->Type)) {
        setErr(InfoErr_MatType);
        return InfoErr_MatType;
    }
    char defFmt[32];
    if (!fmt) {
        // Gives "%-8.8g" for double and "%-8.32g" for int32: left-aligned, at least 8 wide.
        std::snprintf(defFmt, sizeof defFmt, "%%-%d.%dg", 8, typeInfo(m->Type).precision);
        fmt = defFmt;
    }
    std::string header = "#MATRIX1 ";
    header += m->IsComplex ? "complex " : "real ";
    header += typeInfo(m->Type).name;
    header += ' ' + std::to_string(m->Count) + ' ' + std::to_string(m->nDims);
    for (int i = 0; i < m->nDims; ++i)
        header += ' ' + std::to_string(m->Dims[i]);
    std::vector<std::string> lines{header};
    // readNumbers skips the tags, so they only guide a human reader; the two parts are told apart
    // by the count.
    matLines(m, m->Re, m->IsComplex ? "#<Real>" : "", fmt, lines);
    if (m->IsComplex)
        matLines(m, m->Im, "#<Imag>", fmt, lines);
    // Pointers are collected only once all lines exist, because growing the vector would move the
    // strings.
    std::vector<const char *> ptrs;
    for (auto &l : lines)
        ptrs.push_back(l.c_str());
    ptrs.push_back(nullptr);
    return InfoSetTxtN(h, key, -1, ptrs.data());
}

// Copies dims but adopts re and im: InfoFreeMat releases them with std::free, so they must come
// from a matching allocator unless borrowed is set.
extern "C" tInfoMat *InfoMakeMat(int type, int isComplex, int ndims, const int64_t *dims, int count, void *re, void *im,
                                 int borrowed)
{
    if (!validType(type) || ndims < 0 || count < 0)
        return nullptr;
    // Every count reaching here is bounded by the numbers read or by the caller's arrays.
    auto *m = static_cast<tInfoMat *>(VQ_Calloc(1, sizeof(tInfoMat)));
    m->Type = type;
    m->IsComplex = isComplex ? 1 : 0;
    m->nDims = ndims;
    m->Dims = static_cast<int64_t *>(VQ_Calloc(ndims > 0 ? ndims : 1, sizeof(int64_t)));
    if (dims)
        std::copy(dims, dims + ndims, m->Dims);
    m->Count = count;
    m->Borrowed = borrowed ? 1 : 0;
    size_t bytes = static_cast<size_t>(count) * typeInfo(type).size;
    // Missing data is allocated but not initialised. A borrowed matrix gets no allocation even for
    // a null pointer, because InfoFreeMat would not release it.
    m->Re = re || borrowed ? re : VQ_Malloc(bytes);
    m->Im = im || borrowed || !isComplex ? im : VQ_Malloc(bytes);
    return m;
}

extern "C" tInfoMat *InfoMatMakeEmpty(int type)
{
    const int64_t dims[2] = {0, 0};
    return InfoMakeMat(type, 0, 2, dims, 0, nullptr, nullptr, 0);
}

extern "C" tInfoMat *InfoMatMakeScalar(int type, int isComplex, double re, double im)
{
    const int64_t dims[2] = {1, 1};
    tInfoMat *m = InfoMakeMat(type, isComplex, 2, dims, 1, nullptr, nullptr, 0);
    if (m) {
        storeElem(type, m->Re, 0, re);
        if (isComplex)
            storeElem(type, m->Im, 0, im);
    }
    return m;
}

extern "C" tInfoMat *InfoMatMakeRowVector(int type, int n, const double *re, const double *im)
{
    return vector(type, n, re, im, true);
}

extern "C" tInfoMat *InfoMatMakeColVector(int type, int n, const double *re, const double *im)
{
    return vector(type, n, re, im, false);
}

// Floating types read each argument as double and integer types as int, so a double matrix needs
// 1.0, not 1. A complex one takes 2 * n arguments.
extern "C" tInfoMat *InfoMatMakeRowVector0(int type, int isComplex, int n, ...)
{
    va_list ap;
    va_start(ap, n);
    tInfoMat *m = vector0(type, isComplex, n, true, ap);
    va_end(ap);
    return m;
}

extern "C" tInfoMat *InfoMatMakeColVector0(int type, int isComplex, int n, ...)
{
    va_list ap;
    va_start(ap, n);
    tInfoMat *m = vector0(type, isComplex, n, false, ap);
    va_end(ap);
    return m;
}

// Without strict only shape and complexness count, and the element types may differ. Strict also
// compares type and raw bytes, so 0.0 and -0.0 are unequal.
extern "C" int InfoMatEqual(const tInfoMat *a, const tInfoMat *b, int strict)
{
    if (!a || !b || a->IsComplex != b->IsComplex || a->nDims != b->nDims || a->Count != b->Count)
        return 0;
    for (int i = 0; i < a->nDims; ++i)
        if (a->Dims[i] != b->Dims[i])
            return 0;
    if (!strict)
        return 1;
    if (a->Type != b->Type)
        return 0;
    size_t bytes = InfoMatDataSize(a);
    if (bytes && std::memcmp(a->Re, b->Re, bytes) != 0)
        return 0;
    if (a->IsComplex && bytes && std::memcmp(a->Im, b->Im, bytes) != 0)
        return 0;
    return 1;
}

// Covers one part only; a complex matrix has this many bytes in Re and again in Im.
extern "C" size_t InfoMatDataSize(const tInfoMat *m)
{
    return m && validType(m->Type) ? static_cast<size_t>(m->Count) * typeInfo(m->Type).size : 0;
}

extern "C" tInfoMat *InfoDupMat(const tInfoMat *m)
{
    if (!m)
        return nullptr;
    size_t bytes = InfoMatDataSize(m);
    void *re = m->Re ? _info_mem_dup(m->Re, bytes) : nullptr;
    void *im = m->IsComplex && m->Im ? _info_mem_dup(m->Im, bytes) : nullptr;
    // The copy is made as not borrowed, so it owns its data even when the source only borrows.
    return InfoMakeMat(m->Type, m->IsComplex, m->nDims, m->Dims, m->Count, re, im, 0);
}

extern "C" void InfoFreeMat(tInfoMat *m)
{
    if (!m)
        return;
    std::free(m->Dims);
    // Borrowed data stays with its owner, whereas Dims is always the matrix's own copy.
    if (!m->Borrowed) {
        std::free(m->Re);
        std::free(m->Im);
    }
    std::free(m);
}
