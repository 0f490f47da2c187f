// ResultFile.cpp — encoders of the result file formats (erg, FORTRAN records, ASCII tables) and the
// format block of the companion infofile that names every quantity with its type and unit.
#include "ResultFile.h"

#include "InfoUtils.h"
#include "Log.h"
#include "PathUtils.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace resultfile {

namespace {

void put32(uint8_t *dst, int32_t v)
{
    std::memcpy(dst, &v, 4);
}

const char *infoTypeName(const tDDictEntry *e)
{
    static const char *const names[DDType_Count] = {"Double", "Float", "LongLong", "ULongLong", "Long", "ULong",
                                                    "Int",    "UInt",  "Short",    "UShort",    "Char", "UChar"};
    if (e->Type == DDType_Double && (e->Flags & DDICT_FLAG_DOUBLE4))
        return "Float";
    return e->Type >= 0 && e->Type < DDType_Count ? names[e->Type] : "Double";
}

// One value right-aligned in 18 characters; 64-bit values too long for the field are written in
// exponent form so that the line keeps its length.
void asciiField(const tDDictEntry *e, char out[19])
{
    char text[64];
    int n;
    const void *v = e->Var;
    switch (e->Type) {
    case DDType_Double:
    case DDType_Float: n = std::snprintf(text, sizeof text, "%18.8g", e->GetFunc(v)); break;
    case DDType_LLong: n = std::snprintf(text, sizeof text, "%18lld", *static_cast<const long long *>(v)); break;
    case DDType_ULLong:
        n = std::snprintf(text, sizeof text, "%18llu", *static_cast<const unsigned long long *>(v));
        break;
    case DDType_Long: n = std::snprintf(text, sizeof text, "%18ld", *static_cast<const long *>(v)); break;
    case DDType_ULong: n = std::snprintf(text, sizeof text, "%18lu", *static_cast<const unsigned long *>(v)); break;
    case DDType_UInt:
    case DDType_UShort: n = std::snprintf(text, sizeof text, "%18u", unsigned(e->GetFunc(v))); break;
    default: n = std::snprintf(text, sizeof text, "%18d", int(e->GetFunc(v))); break;
    }
    if (n > 18)
        n = std::snprintf(text, sizeof text, "%18.12g", e->GetFunc(v));
    if (n > 18)
        n = std::snprintf(text, sizeof text, "%18.6g", e->GetFunc(v));
    std::memcpy(out, text, 18);
}

void deleteKeys(tInfos *inf, const char *prefix)
{
    char **keys = InfoListKeys(inf, prefix, 3);
    if (!keys)
        return;
    for (char **k = keys; *k; ++k)
        InfoDelKey(inf, *k);
    InfoFreeTxt(keys);
}

constexpr const char *kAnchor = "__ANCHOR__";

// Sets a key and moves it in front of the anchor.
void blockKey(tInfos *inf, const std::string &key, const std::string &value)
{
    InfoSetStr(inf, key.c_str(), value.c_str());
    InfoMoveKeyBefore(inf, kAnchor, key.c_str());
}

} // namespace

int sizeClass(const tDDictEntry *e)
{
    switch (e->Type) {
    case DDType_LLong:
    case DDType_ULLong:
    case DDType_Long:
    case DDType_ULong: return 0;
    case DDType_Double: return (e->Flags & DDICT_FLAG_DOUBLE4) ? 2 : 1;
    case DDType_Float:
    case DDType_Int:
    case DDType_UInt: return 3;
    case DDType_Short:
    case DDType_UShort: return 4;
    default: return 5;
    }
}

int ergItemSize(const tDDictEntry *e)
{
    static const int sizes[6] = {8, 8, 4, 4, 2, 1};
    return sizes[sizeClass(e)];
}

std::array<uint8_t, kErgHeadSize> ergHead(int vecSize)
{
    std::array<uint8_t, kErgHeadSize> h{};
    std::memcpy(h.data(), "VQ-ERG", 6);
    h[8] = 1;
    h[9] = hostIsBigEndian() ? 1 : 0;
    const uint16_t size = uint16_t(vecSize);
    std::memcpy(h.data() + 10, &size, 2);
    return h;
}

ErgPlan planErg(std::vector<tDDictEntry *> &items)
{
    std::stable_sort(items.begin(), items.end(), [](const tDDictEntry *a, const tDDictEntry *b) {
        const int ca = sizeClass(a), cb = sizeClass(b);
        return ca != cb ? ca < cb : std::strcmp(a->Name, b->Name) < 0;
    });
    ErgPlan plan;
    plan.addr.reserve(items.size());
    size_t *const counts[6] = {&plan.n8, &plan.n8, &plan.nFloat, &plan.n4, &plan.n2, &plan.n1};
    for (const tDDictEntry *e : items) {
        plan.addr.push_back(e->Var);
        ++*counts[sizeClass(e)];
        plan.netSize += ergItemSize(e);
    }
    plan.vecSize = (plan.netSize + 7) / 8 * 8;
    return plan;
}

namespace {

// n 8-byte values copied from their variables, two to a 16-byte store; returns the end.
uint8_t *copy8(const void *const *a, size_t n, uint8_t *p)
{
    size_t i = 0;
#if defined(__SSE2__)
#pragma GCC unroll 2
    for (; i + 2 <= n; i += 2, p += 16) {
        double lo, hi; // bits only: memcpy keeps integer values and every NaN as they are
        std::memcpy(&lo, a[i], 8);
        std::memcpy(&hi, a[i + 1], 8);
        _mm_storeu_pd(reinterpret_cast<double *>(p), _mm_set_pd(hi, lo));
    }
#endif
    for (; i < n; ++i, p += 8)
        std::memcpy(p, a[i], 8);
    return p;
}

// n doubles stored as float, four conversions to a 16-byte store. The paired conversion rounds
// each value as the single one does (both by the current rounding mode), so the bytes are the same.
uint8_t *putFloats(const void *const *a, size_t n, uint8_t *p)
{
    size_t i = 0;
#if defined(__SSE2__)
#pragma GCC unroll 4
    for (; i + 4 <= n; i += 4, p += 16) {
        const __m128d x =
            _mm_loadh_pd(_mm_load_sd(static_cast<const double *>(a[i])), static_cast<const double *>(a[i + 1]));
        const __m128d y =
            _mm_loadh_pd(_mm_load_sd(static_cast<const double *>(a[i + 2])), static_cast<const double *>(a[i + 3]));
        _mm_storeu_ps(reinterpret_cast<float *>(p), _mm_movelh_ps(_mm_cvtpd_ps(x), _mm_cvtpd_ps(y)));
    }
#endif
    for (; i < n; ++i, p += 4) {
        const float f = float(*static_cast<const double *>(a[i]));
        std::memcpy(p, &f, 4);
    }
    return p;
}

template <size_t N> uint8_t *copyN(const void *const *a, size_t n, uint8_t *p)
{
    for (size_t i = 0; i < n; ++i, p += N)
        std::memcpy(p, a[i], N);
    return p;
}

} // namespace

void putErg(const ErgPlan &plan, uint8_t *dst)
{
    if (plan.vecSize < 8)
        return;
    // The padding (less than 8 bytes) zeroed first; the values then overwrite what of it they fill.
    std::memset(dst + plan.vecSize - 8, 0, 8);
    const void *const *a = plan.addr.data();
    uint8_t *p = copy8(a, plan.n8, dst);
    a += plan.n8;
    p = putFloats(a, plan.nFloat, p);
    a += plan.nFloat;
    p = copyN<4>(a, plan.n4, p);
    a += plan.n4;
    p = copyN<2>(a, plan.n2, p);
    a += plan.n2;
    copyN<1>(a, plan.n1, p);
}

int fortranVecSize(int nItems)
{
    return 4 * nItems + 8;
}

void putFortran(const std::vector<tDDictEntry *> &items, uint8_t *dst)
{
    const int32_t len = int32_t(4 * items.size());
    put32(dst, len);
    uint8_t *p = dst + 4;
    for (const tDDictEntry *e : items) {
        const float f = float(e->GetFunc(e->Var));
        std::memcpy(p, &f, 4);
        p += 4;
    }
    put32(p, len);
}

int asciiVecSize(int nItems)
{
    return kAsciiField * nItems + 1;
}

void putAscii(const std::vector<tDDictEntry *> &items, uint8_t *dst)
{
    char *p = reinterpret_cast<char *>(dst);
    for (const tDDictEntry *e : items) {
        *p++ = '\t';
        asciiField(e, p);
        p += 18;
    }
    *p = '\n';
}

std::string asciiHead(const std::vector<tDDictEntry *> &items)
{
    std::string names = "#Name", units = "#Unit", states = "#nStates";
    for (const tDDictEntry *e : items) {
        names += std::string("\t") + e->Name;
        units += std::string("\t") + (*e->Unit ? e->Unit : "-");
        states += "\t" + std::to_string(e->nStates);
    }
    return names + "\n" + units + "\n" + states + "\n";
}

void addInfoBlock(tInfos *inf, Format format, const std::vector<tDDictEntry *> &items, int vecSize, int netSize)
{
    deleteKeys(inf, "File");
    deleteKeys(inf, "Quantity");
    InfoSetStr(inf, kAnchor, "a");
    InfoMoveKeyBefore(inf, nullptr, kAnchor);
    InfoAddLineBefore(inf, kAnchor, "");
    static const char *const formats[] = {"erg", "FORTRAN_Binary_Data", "ASCII_Table"};
    blockKey(inf, "File.Format", formats[format]);
    if (format != Ascii)
        blockKey(inf, "File.ByteOrder", hostIsBigEndian() ? "BigEndian" : "LittleEndian");
    tzset();
    blockKey(inf, "File.DateInSeconds", std::to_string(static_cast<long long>(std::time(nullptr)) - timezone));
    InfoAddLineBefore(inf, kAnchor, "");
    int i = 0;
    for (const tDDictEntry *e : items) {
        const std::string at = "File.At." + std::to_string(++i);
        blockKey(inf, at + ".Name", e->Name);
        blockKey(inf, at + ".Type", format == Fortran ? "Float" : infoTypeName(e));
        const std::string q = std::string("Quantity.") + e->Name;
        if (*e->Unit)
            blockKey(inf, q + ".Unit", e->Unit);
        if (e->nStates != 0)
            blockKey(inf, q + ".nStates", std::to_string(e->nStates));
        if (e->FirstState != 0)
            blockKey(inf, q + ".FirstState", std::to_string(e->FirstState));
        InfoAddLineBefore(inf, kAnchor, "");
    }
    if (vecSize > netSize) {
        const std::string at = "File.At." + std::to_string(++i);
        blockKey(inf, at + ".Name", "$none$");
        blockKey(inf, at + ".Type", std::to_string(vecSize - netSize) + " Bytes");
        InfoAddLineBefore(inf, kAnchor, "");
    }
    InfoDelKey(inf, kAnchor);
}

std::string infoPath(const std::string &resultPath)
{
    return resultPath + ".info";
}

bool hostIsBigEndian()
{
    const uint16_t one = 1;
    uint8_t first;
    std::memcpy(&first, &one, 1);
    return first == 0;
}

Format formatFromWords(const std::string &text, Format fallback, std::vector<std::string> *unknown)
{
    Format format = fallback;
    size_t pos = 0;
    while ((pos = text.find_first_not_of(" ,", pos)) != std::string::npos) {
        const size_t end = std::min(text.find_first_of(" ,", pos), text.size());
        const std::string word = text.substr(pos, end - pos);
        if (word == "erg")
            format = Erg;
        else if (word == "fortran")
            format = Fortran;
        else if (word == "ascii")
            format = Ascii;
        else if (unknown)
            unknown->push_back(word);
        pos = end;
    }
    return format;
}

std::string formatLine(const char *format, va_list ap)
{
    char line[2048];
    std::vsnprintf(line, sizeof line, format, ap);
    return line;
}

std::string sysErrText(int err)
{
    return err ? std::strerror(err) : "unknown error";
}

bool writeInfo(tInfos *inf, const std::string &resultPath, const std::vector<std::string> &extraLines)
{
    const std::string path = infoPath(resultPath);
    // Written whole beside and renamed over the old one: a reader, or a program killed meanwhile,
    // finds either the old infofile or the new one whole, never one cut short; a link in its place
    // is replaced, a FIFO refused. The directory is not made again here: one removed while the
    // store opens its file is a loss reported like any later removal.
    char *head = InfoWriteString(inf);
    if (head == nullptr) {
        LogErrF(EC_General, "Failed to create %s: %s", path.c_str(), sysErrText(ENOMEM).c_str());
        return false;
    }
    std::string text = head;
    free(head);
    for (const std::string &l : extraLines)
        text += l + "\n";
    const char *why = "";
    if (PathWriteWhole(path.c_str(), text.data(), text.size(), &why) != 0) {
        LogErrF(EC_General, "Failed to create %s: %s", path.c_str(), why);
        return false;
    }
    return true;
}

} // namespace resultfile
