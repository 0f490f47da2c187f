// KVTTireText.cpp — the text primitives of the column-oriented tire and measurement files (lines,
// keywords, column windows, words, units, parameter values) and the comment, channel and data
// tables the readers fill.
#include "KVTTirePriv.h"
#include "KVTTireUtil.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

using namespace vq::kvttire;

namespace vq::kvttire {
// Shared by all readers: GetLine counts its line up, ReadingFile and ReadingKey set it and put the
// former place back, StoreCom takes its line number from it and unit2si prints it.
ReadPlace readPlace;
} // namespace vq::kvttire

namespace {

// A value in the unit called name, times factor, is the value in SI units.
struct Unit {
    const char *name;
    double factor;
};
// unit2si takes the first name that matches, top to bottom. A factor can only scale, so deg C
// stands here with 1 and GetValue adds the offset. The per-time units count revolutions and become
// angular speeds: 3000 1/min times 6.28318530718 / 60 is about 314.16 rad/s.
const Unit kUnits[] = {
    {"", 1},
    {"m", 1},
    {"rad", 1},
    {"m/s", 1},
    {"rad/s", 1},
    {"m/s2", 1},
    {"rad/s2", 1},
    {"1/m", 1},
    {"N", 1},
    {"Nm", 1},
    {"N/m", 1},
    {"kg", 1},
    {"kgm2", 1},
    {"K", 1},
    {"Pa", 1},
    {"-", 1},
    {"min", 60},
    {"kN", 1000},
    {"kNm", 1000},
    {"daNm", 10},
    {"in*lbf", 0.112985},
    {"ft*lbf", 1.355818},
    {"N/mm", 1000},
    {"lbf/in", 175.12598},
    {"lbf/ft", 14.593832},
    {"km/h", 1 / 3.6},
    {"mph", 0.44704},
    {"ft/s", 0.3048},
    {"in/s", 0.0254},
    {"mm", 0.001},
    {"km", 1000},
    {"in", 0.0254},
    {"inch", 0.0254},
    {"yd", 0.9144},
    {"yard", 0.9144},
    {"mile", 1609.34},
    {"deg", 0.017453292},
    {"deg/s", 0.017453292},
    {"deg/s2", 0.017453292},
    {"deg C", 1},
    {"lb", 0.4535924},
    {"bar", 100000},
    {"hPa", 100},
    {"kPa", 1000},
    {"MPa", 1000000},
    {"lbf/in2", 6894.76},
    {"psi", 6894.76},
    {"%", 0.01},
    {"1/s", 6.28318530718},
    {"1/min", 6.28318530718 / 60},
    {"Hz", 6.28318530718},
};

// The position in this table is the code GetKeyword returns: header is 1, data 7, end 15. Place 0
// stays empty because 0 means no keyword. An entry put in between would shift the codes of those
// after it.
const char *const kKeywords[] = {
    nullptr,           "header",          "comments",          "constants",
    "measurchannels",  "channels",        "measurdata",        "data",
    "modeldefinition", "modelparameters", "modelparameters2d", "modelcoefficients",
    "modelchannels",   "modeloutputs",    "modelend",          "end",
};

// The copy belongs to the caller and comes from malloc, so the tables release it with free. Null
// when memory is exhausted.
char *copyText(const char *s)
{
    const size_t n = std::strlen(s);
    char *c = static_cast<char *>(std::malloc(n + 1));
    if (c != nullptr)
        std::memcpy(c, s, n + 1);
    return c;
}

// Grows an array of pointers when one place is left; false when memory is exhausted.
template <class T> bool grow(T **&array, int n, int &capacity)
{
    if (n < capacity - 1)
        return true;
    const int cap = capacity * 2;
    auto *p = static_cast<T **>(std::realloc(array, (size_t)cap * sizeof(T *)));
    if (p == nullptr)
        return false;
    array = p;
    capacity = cap;
    return true;
}

// On failure the old array stays valid and owned by its table. New places are not initialised, and
// the capacity is left to the caller, who raises it once every array of the table has grown.
template <class T> bool growValues(T *&array, int cap)
{
    auto *p = static_cast<T *>(std::realloc(array, (size_t)cap * sizeof(T)));
    if (p == nullptr)
        return false;
    array = p;
    return true;
}

// Cuts the columns first to last, counted from 1 and both included, out of a line of len
// characters: 41 to 50 are the ten characters from offset 40. The test on len keeps the start
// inside the line; a line that ends within the window gives what is there. The result is
// GetWord's, 0 for a blank field.
int fieldOf(const char *line, int len, int first, int last, char *out)
{
    if (len < first) {
        out[0] = '\0';
        return 0;
    }
    return GetWord(out, line + first - 1, last - first + 1);
}

} // namespace

namespace vq::kvttire {

FILE *openText(const char *path, const char **reason)
{
    // The kind of file is looked up before fopen, since opening a pipe can already block. A null
    // path is reported like a missing file.
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0) {
        *reason = std::strerror(path == nullptr ? ENOENT : errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *reason = "not a regular file";
        return nullptr;
    }
    // The open file is the caller's to close. The reason is written only on failure.
    FILE *fp = std::fopen(path, "r");
    if (fp == nullptr)
        *reason = std::strerror(errno);
    return fp;
}

namespace {

// Powers of ten that doubles hold exactly.
constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The decimal numbers of the files' usual forms ("%e", "%f", integers) with at most 15 significant
// digits and a power of ten up to 22 away: an exact integer times or over an exact power of ten is
// correctly rounded by one multiplication or division. Anything else is left to from_chars.
bool fastNumber(const char *p, double *value, const char **end)
{
    // Traced on "-1.25e2": the digits give mantissa 125 and the two decimals exponent -2, e2
    // brings the exponent to 0, and 125 times 1 is negated to -125. The outputs are written only
    // on success, so a refused text can be handed on unchanged.
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    // Leading zeros are skipped first, so that the digit loops only accumulate; a mantissa
    // longer than 15 digits (which may wrap) is refused after them.
    uint64_t mantissa = 0;
    // Kept to tell a plain "0", which has a digit but no significant one, from a text without
    // digits.
    const char *start = p;
    while (*p == '0')
        p++;
    const char *first = p;
    for (; *p >= '0' && *p <= '9'; p++)
        mantissa = mantissa * 10 + (uint64_t)(*p - '0');
    int digits = int(p - first), exponent = 0;
    bool any = p != start;
    if (*p == '.') {
        const char *fraction = ++p;
        // Zeros after the point are insignificant only while no other digit has come: 0.00125 has
        // 3 significant digits, 1.00125 has 6. The skipped zeros still count in the exponent,
        // which is taken from fraction: 125 over 1e5.
        if (digits == 0)
            while (*p == '0')
                p++;
        first = p;
        for (; *p >= '0' && *p <= '9'; p++)
            mantissa = mantissa * 10 + (uint64_t)(*p - '0');
        digits += int(p - first);
        exponent = -int(p - fraction);
        any = any || p != fraction;
    }
    // Fifteen digits stay below 2^53, so the later conversion of the mantissa to double is exact.
    if (!any || digits > 15)
        return false;
    if (*p == 'e' || *p == 'E') {
        const char *q = p + 1;
        const bool minus = *q == '-';
        if (*q == '-' || *q == '+')
            q++;
        // An e without digits after it is not an exponent; from_chars then reads "1e" as 1 and
        // stops before the e.
        if (!(*q >= '0' && *q <= '9'))
            return false;
        int e = 0;
        // The bound keeps e from overflowing on a long run of digits.
        for (; *q >= '0' && *q <= '9'; q++)
            if ((e = e * 10 + (*q - '0')) > 400)
                return false;
        exponent += minus ? -e : e;
        p = q;
    }
    if (exponent < -22 || exponent > 22)
        return false;
    double v = (double)mantissa;
    // Divides for a negative exponent because 0.1, 0.01 and so on have no exact double;
    // multiplying by them would round twice.
    v = exponent < 0 ? v / kPow10[-exponent] : v * kPow10[exponent];
    *value = negative ? -v : v;
    *end = p;
    return true;
}

} // namespace

// On failure value is left as it was, so callers set their default first and may ignore the
// result. Text after the number is no failure: "12abc" gives 12 with end at the a, and who needs
// the whole word to be a number has to look at end.
bool finiteNumber(const char *text, double *value, const char **end)
{
    const char *p = text;
    while (*p == ' ')
        p++;
    const char *after = nullptr;
    if (fastNumber(p, value, &after)) {
        if (end != nullptr)
            *end = after;
        return true;
    }
    // from_chars does not take a leading plus, so it is stepped over here. The last condition
    // below then refuses "+-5", which would otherwise pass as -5.
    const char *digits = *p == '+' ? p + 1 : p;
    const char *stop = digits;
    while (*stop != '\0' && *stop != ' ')
        stop++;
    double v = 0;
    // from_chars also accepts inf and nan, which is why the result is tested for being finite;
    // numbers out of range come back as an error.
    const auto r = std::from_chars(digits, stop, v);
    if (r.ec != std::errc() || r.ptr == digits || !std::isfinite(v) || (digits != p && *digits == '-'))
        return false;
    *value = v;
    if (end != nullptr)
        *end = r.ptr;
    return true;
}

} // namespace vq::kvttire

extern "C" {

// Returns the length of the next line with content, without its line end and trailing blanks. 0
// means the end of the file, unusable arguments or a line with tabs; only the last sets
// KVTTIRE_ErrInd.
int GetLine(char *buffer, int size, FILE *fp)
{
    if (buffer == nullptr || size < 2 || fp == nullptr)
        return 0;
    for (;;) {
        if (std::fgets(buffer, size, fp) == nullptr) {
            buffer[0] = '\0';
            return 0;
        }
        // Counted before blank and comment lines are skipped, so the number agrees with the line
        // in the file.
        readPlace.line++;
        int len = (int)std::strlen(buffer);
        // Without a newline the buffer is either full or holds the last line of the file. One more
        // character decides: if it is a newline or the end, the line just fitted and nothing is
        // cut.
        if (len > 0 && buffer[len - 1] != '\n') {
            int c = std::fgetc(fp);
            if (c != EOF && c != '\n') {
                // Longer than a line may be: the rest is dropped, so it cannot pass for a line of its own.
                while ((c = std::fgetc(fp)) != EOF && c != '\n') {
                }
                KVT_MSG(KVTMsg_Warning, "Line longer than %d characters, cut:\n       %s\n", size - 1, buffer);
            }
        }
        // Removes the carriage return of files with CR LF line ends too. Leading blanks stay,
        // because the fields are found by their column.
        while (len > 0 && (buffer[len - 1] == '\n' || buffer[len - 1] == '\r' || buffer[len - 1] == ' '))
            buffer[--len] = '\0';
        if (len == 0 || buffer[0] == '!' || buffer[0] == '$')
            continue;
        // Tested after the comment lines are passed over, so tabs in those do no harm. A tab takes
        // one character here but several columns on the screen, so the column windows would cut
        // wrong fields.
        if (std::memchr(buffer, '\t', (size_t)len) != nullptr) {
            KVT_MSG(KVTMsg_Fatal,
                    "Tabs found in line: \n       %s\n   TYDEX file format do not allow tabs,\n   please convert all "
                    "tabs to blanks but keep the column oriented format.\n",
                    buffer);
            KVTTIRE_ErrInd = 101;
            return 0;
        }
        return len;
    }
}

// Gives the place of the first word in kKeywords, 0 for none: "**DATA" gives 7. The asterisks are
// skipped but not asked for, so a line that merely begins with such a word matches as well.
int GetKeyword(const char *text)
{
    if (text == nullptr)
        return 0;
    while (*text == ' ')
        text++;
    while (*text == '*')
        text++;
    while (*text == ' ')
        text++;
    char word[32];
    int n = 0;
    while (text[n] != '\0' && text[n] != ' ' && n < (int)sizeof word - 1) {
        word[n] = text[n];
        n++;
    }
    // A word that does not fit into the buffer is longer than any keyword; it is refused rather
    // than compared in cut form.
    if (text[n] != '\0' && text[n] != ' ')
        return 0;
    word[n] = '\0';
    for (int k = 1; k < (int)(sizeof kKeywords / sizeof kKeywords[0]); k++)
        if (ti_strcasecmp(word, kKeywords[k]) == 0)
            return k;
    return 0;
}

// Trims the field of n characters and keeps blanks inside it, so "deg C" stays whole. The result
// is the offset just after the last non-blank character, not the length of the word: "  ab  "
// gives "ab" and 4. out needs room for n + 1 characters.
int GetWord(char *out, const char *text, int n)
{
    int len = 0;
    while (len < n && text[len] != '\0')
        len++;
    int a = 0;
    while (a < len && text[a] == ' ')
        a++;
    int b = len;
    while (b > a && text[b - 1] == ' ')
        b--;
    std::memcpy(out, text + a, (size_t)(b - a));
    out[b - a] = '\0';
    return b > a ? b : 0;
}

// Unlike GetWord it stops at the first blank after the word. The returned offset counts from text,
// leading blanks included, so StoreData can add it to its position: "  ab cd" gives "ab" and 4,
// and the next call starts there.
int GetNextWord(char *out, const char *text, int n)
{
    int i = 0;
    while (i < n && text[i] == ' ')
        i++;
    if (i >= n || text[i] == '\0') {
        out[0] = '\0';
        return 0;
    }
    int j = i;
    while (j < n && text[j] != '\0' && text[j] != ' ')
        j++;
    std::memcpy(out, text + i, (size_t)(j - i));
    out[j - i] = '\0';
    return j;
}

double unit2si(const char *unit)
{
    const char *u = unit != nullptr ? unit : "";
    for (const Unit &e : kUnits)
        if (ti_strcasecmp(u, e.name) == 0)
            return e.factor;
    // The place of the unit, so that the user finds the line among a file's hundreds.
    char place[1200] = "";
    const ReadPlace &at = readPlace;
    // The precisions in the formats bound the three parts to less than the 1200 characters of
    // place, so n stays inside it and the remaining size cannot wrap.
    int n = 0;
    if (at.key != nullptr)
        n += std::snprintf(place + n, sizeof place - n, ", key '%.32s'", at.key);
    if (at.path != nullptr && at.line > 0)
        n += std::snprintf(place + n, sizeof place - n, ", line %d", at.line);
    if (at.path != nullptr)
        std::snprintf(place + n, sizeof place - n, ", file '%.1024s'", at.path);
    KVT_MSG(KVTMsg_Fatal, "unknown unit:  %s (function unit2si)%s\n", u, place);
    // The caller goes on with factor 1, the value unscaled; only KVTTIRE_ErrInd tells that the
    // unit was not known.
    KVTTIRE_ErrInd = 101;
    return 1;
}

// An unreadable or missing value counts as 0, an unreadable or missing factor as 1. "250" in mm
// without a factor gives 0.25.
double GetValue(const char *unit, const char *value, const char *factor)
{
    double v = 0, f = 1;
    if (value != nullptr)
        finiteNumber(value, &v, nullptr);
    if (factor != nullptr && factor[0] != '\0' && !finiteNumber(factor, &f, nullptr))
        f = 1;
    const char *u = unit != nullptr ? unit : "";
    // The only unit with an offset, added after the factor: 25 deg C gives 298.15 K.
    if (ti_strcasecmp(u, "deg C") == 0)
        return v * f + 273.15;
    return v * f * unit2si(u);
}

// ---- comment lists -------------------------------------------------------------------------------

tITComList *InitCom(void)
{
    auto *l = static_cast<tITComList *>(std::calloc(1, sizeof(tITComList)));
    if (l == nullptr)
        return nullptr;
    l->capacity = 10;
    l->Line = static_cast<char **>(std::calloc(10, sizeof(char *)));
    l->LineNo = static_cast<int *>(std::calloc(10, sizeof(int)));
    // Either array may be the one that failed; free does nothing for a null pointer.
    if (l->Line == nullptr || l->LineNo == nullptr) {
        std::free(l->Line);
        std::free(l->LineNo);
        std::free(l);
        return nullptr;
    }
    return l;
}

// Keeps a copy of the line, so the caller may reuse its buffer. 0 when stored, -1 otherwise with
// the stored lines unchanged.
int StoreCom(tITComList *l, const char *line)
{
    if (l == nullptr)
        return -1;
    // One place always stays spare: a capacity of 10 is doubled when 9 lines are in.
    if (l->n >= l->capacity - 1) {
        // the line numbers first: a failure there leaves the lines as they were
        const int cap = l->capacity * 2;
        if (!growValues(l->LineNo, cap))
            return -1;
        auto *p = static_cast<char **>(std::realloc(l->Line, (size_t)cap * sizeof(char *)));
        if (p == nullptr)
            return -1;
        l->Line = p;
        l->capacity = cap;
    }
    char *c = copyText(line);
    if (c == nullptr)
        return -1;
    // The number is that of the line GetLine read last, so a comment has to be stored before the
    // next line is read.
    l->LineNo[l->n] = readPlace.line;
    l->Line[l->n++] = c;
    return 0;
}

void PrintCom(const tITComList *l)
{
    for (int i = 0; l != nullptr && i < l->n; i++)
        std::printf("%s\n", l->Line[i]);
}

void FPrintCom(FILE *fp, const tITComList *l)
{
    for (int i = 0; l != nullptr && i < l->n; i++)
        std::fprintf(fp, "%s\n", l->Line[i]);
}

void FreeCom(tITComList *l)
{
    if (l == nullptr)
        return;
    for (int i = 0; i < l->n; i++)
        std::free(l->Line[i]);
    std::free(l->Line);
    std::free(l->LineNo);
    std::free(l);
}

// ---- channel tables ------------------------------------------------------------------------------

tITChanList *InitChan(void)
{
    auto *t = static_cast<tITChanList *>(std::calloc(1, sizeof(tITChanList)));
    if (t == nullptr)
        return nullptr;
    t->capacity = 10;
    t->Name = static_cast<char **>(std::calloc(10, sizeof(char *)));
    t->UnitFac = static_cast<double *>(std::calloc(10, sizeof(double)));
    t->Fac = static_cast<double *>(std::calloc(10, sizeof(double)));
    t->BO = static_cast<double *>(std::calloc(10, sizeof(double)));
    t->CO = static_cast<double *>(std::calloc(10, sizeof(double)));
    if (!t->Name || !t->UnitFac || !t->Fac || !t->BO || !t->CO) {
        // FreeChan copes with a table half built: n is still 0 and the arrays that failed are
        // null.
        FreeChan(t);
        return nullptr;
    }
    return t;
}

// Takes a channel from fixed columns: name 1 to 10, unit 41 to 50, then three numbers of ten
// columns each from 51. What the line is too short for, or what cannot be read as a number, keeps
// the defaults 1, 1, 0 and 0.
int StoreChan(const char *line, tITChanList *t)
{
    if (t == nullptr)
        return -1;
    if (t->n >= t->capacity - 1) {
        const int cap = t->capacity * 2;
        auto *name = static_cast<char **>(std::realloc(t->Name, (size_t)cap * sizeof(char *)));
        if (name == nullptr)
            return -1;
        t->Name = name;
        if (!growValues(t->UnitFac, cap) || !growValues(t->Fac, cap) || !growValues(t->BO, cap) ||
            !growValues(t->CO, cap))
            return -1;
        // Raised only after all five arrays have grown. If one fails, the earlier ones are merely
        // larger than recorded and the next call grows them to the same size again.
        t->capacity = cap;
    }
    const int len = (int)std::strlen(line);
    char name[16], field[IT_LineSize];
    GetWord(name, line, 10);
    for (const char *p = name; *p != '\0'; p++)
        if (*p == ' ') {
            KVT_MSG(KVTMsg_Error, "StoreChan: Wrong channel name (blanks in name identified): name = %s\n", name);
            // The channel is stored all the same and the call can still return 0; the error shows
            // in KVTTIRE_ErrInd.
            KVTTIRE_ErrInd = 101;
        }
    double unitFac = 1, fac = 1, bo = 0, co = 0;
    if (len > 40) {
        fieldOf(line, len, 41, 50, field);
        // Lets the message of unit2si name this channel; the former key is back at the end of the
        // block.
        const ReadingKey key(name);
        unitFac = unit2si(field);
    }
    if (len > 50 && fieldOf(line, len, 51, 60, field) > 0)
        finiteNumber(field, &fac, nullptr);
    if (len > 60 && fieldOf(line, len, 61, 70, field) > 0)
        finiteNumber(field, &bo, nullptr);
    if (len > 70 && fieldOf(line, len, 71, 80, field) > 0)
        finiteNumber(field, &co, nullptr);
    // The last step that can fail, so the five arrays get their entries at n together or not at
    // all.
    char *c = copyText(name);
    if (c == nullptr)
        return -1;
    t->Name[t->n] = c;
    t->UnitFac[t->n] = unitFac;
    t->Fac[t->n] = fac;
    t->BO[t->n] = bo;
    t->CO[t->n] = co;
    t->n++;
    return 0;
}

void PrintChan(const tITChanList *t)
{
    for (int i = 0; t != nullptr && i < t->n; i++)
        std::printf("Var: %10s    Unit: %10f   Fak: %10f   BO: %10f   CO: %10f\n", t->Name[i], t->UnitFac[i], t->Fac[i],
                    t->BO[i], t->CO[i]);
}

void FPrintChan(FILE *fp, const tITChanList *t)
{
    for (int i = 0; t != nullptr && i < t->n; i++)
        std::fprintf(fp, "%10s                              %10f%10f%10f%10f\n", t->Name[i], t->UnitFac[i], t->Fac[i],
                     t->BO[i], t->CO[i]);
}

void FreeChan(tITChanList *t)
{
    if (t == nullptr)
        return;
    if (t->Name != nullptr)
        for (int i = 0; i < t->n; i++)
            std::free(t->Name[i]);
    std::free(t->Name);
    std::free(t->UnitFac);
    std::free(t->Fac);
    std::free(t->BO);
    std::free(t->CO);
    std::free(t);
}

// ---- data tables ---------------------------------------------------------------------------------

tITDataTable *InitData(void)
{
    // columns starts at 0, and StoreData refuses rows until the caller has set it.
    auto *t = static_cast<tITDataTable *>(std::calloc(1, sizeof(tITDataTable)));
    if (t == nullptr)
        return nullptr;
    t->capacity = 3;
    t->Word = static_cast<char **>(std::calloc(3, sizeof(char *)));
    if (t->Word == nullptr) {
        std::free(t);
        return nullptr;
    }
    return t;
}

// Appends one row of columns words; the cell in row r and column c lies at r * columns + c.
// columns must therefore not change once a row is stored.
int StoreData(const char *line, int length, tITDataTable *t)
{
    if (t == nullptr || t->columns <= 0)
        return -1;
    if (t->rows >= kMaxFileRows) {
        KVT_MSG(KVTMsg_Fatal, "StoreData: more than %d rows of measurement files\n", kMaxFileRows);
        return -1;
    }
    const int need = (t->rows + 1) * t->columns;
    if (need > t->capacity) {
        int cap = t->capacity;
        // Doubles until the whole row fits: the first row of 5 columns takes the capacity from 3
        // to 6.
        while (cap < need)
            cap *= 2;
        auto *w = static_cast<char **>(std::realloc(t->Word, (size_t)cap * sizeof(char *)));
        if (w == nullptr)
            return -1;
        t->Word = w;
        t->capacity = cap;
    }
    // A word may be as long as the line, so length has to stay below IT_LineSize.
    char word[IT_LineSize];
    int pos = 0;
    bool reported = false;
    for (int c = 0; c < t->columns; c++) {
        const int rest = pos < length ? length - pos : 0;
        const int end = rest > 0 ? GetNextWord(word, line + pos, rest) : 0;
        // A missing word is stored as an empty string, so every cell of a row owns its text. Only
        // the last column may be missing without a message: of 3 columns, a line with two words
        // passes silently, one with a single word is reported once.
        if (end == 0) {
            word[0] = '\0';
            if (c < t->columns - 1 && !reported) {
                KVT_MSG(KVTMsg_Error, "StoreData: \n    Error during reading **DATA - inputs,\n    more **CHANNELS "
                                      "than **DATA defined.\n");
                reported = true;
            }
        } else {
            pos += end;
        }
        char *copy = copyText(word);
        if (copy == nullptr) {
            // Releases the cells of the unfinished row. rows has not been raised yet, so FreeData
            // would not reach them.
            for (int k = 0; k < c; k++)
                std::free(t->Word[t->rows * t->columns + k]);
            return -1;
        }
        t->Word[t->rows * t->columns + c] = copy;
    }
    t->rows++;
    return 0;
}

void PrintData(const tITDataTable *t)
{
    std::printf("\nFiles mit Messdaten:\n");
    for (int r = 0; t != nullptr && r < t->rows; r++) {
        for (int c = 0; c < t->columns; c++)
            std::printf("%s   ", t->Word[r * t->columns + c]);
        std::printf("\n");
    }
    std::printf("\n");
}

void FreeData(tITDataTable *t)
{
    if (t == nullptr)
        return;
    // Goes over the cells by rows times columns, not by capacity: places beyond the last stored
    // row may be uninitialised after realloc.
    for (int i = 0; i < t->rows * t->columns; i++)
        std::free(t->Word[i]);
    std::free(t->Word);
    std::free(t);
}

} // extern "C"
