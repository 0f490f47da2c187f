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

namespace resultfile {

namespace {

void put32(uint8_t *dst, int32_t v) { std::memcpy(dst, &v, 4); }

const char *infoTypeName(const tDDictEntry *e)
{
    static const char *const names[DDType_Count] = {"Double", "Float", "LongLong", "ULongLong", "Long",   "ULong",
                                                    "Int",    "UInt",  "Short",    "UShort",    "Char",   "UChar"};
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
    case DDType_ULLong: n = std::snprintf(text, sizeof text, "%18llu", *static_cast<const unsigned long long *>(v)); break;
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
    case DDType_LLong: case DDType_ULLong: case DDType_Long: case DDType_ULong: return 0;
    case DDType_Double: return (e->Flags & DDICT_FLAG_DOUBLE4) ? 2 : 1;
    case DDType_Float: case DDType_Int: case DDType_UInt: return 3;
    case DDType_Short: case DDType_UShort: return 4;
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
    for (const tDDictEntry *e : items) {
        plan.classAddr[size_t(sizeClass(e))].push_back(e->Var);
        plan.netSize += ergItemSize(e);
    }
    plan.vecSize = (plan.netSize + 7) / 8 * 8;
    return plan;
}

void putErg(const ErgPlan &plan, uint8_t *dst)
{
    uint8_t *p = dst;
    for (const void *a : plan.classAddr[0]) {
        std::memcpy(p, a, 8);
        p += 8;
    }
    for (const void *a : plan.classAddr[1]) {
        std::memcpy(p, a, 8);
        p += 8;
    }
    // The bulk of a selection; unrolled, the loop's own steps no longer outnumber the copies.
#pragma GCC unroll 4
    for (const void *a : plan.classAddr[2]) {
        const float f = float(*static_cast<const double *>(a));
        std::memcpy(p, &f, 4);
        p += 4;
    }
#pragma GCC unroll 4
    for (const void *a : plan.classAddr[3]) {
        std::memcpy(p, a, 4);
        p += 4;
    }
    for (const void *a : plan.classAddr[4]) {
        std::memcpy(p, a, 2);
        p += 2;
    }
    for (const void *a : plan.classAddr[5])
        *p++ = *static_cast<const uint8_t *>(a);
    std::memset(p, 0, size_t(plan.vecSize - plan.netSize));
}

int fortranVecSize(int nItems) { return 4 * nItems + 8; }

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

int asciiVecSize(int nItems) { return kAsciiField * nItems + 1; }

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

std::string infoPath(const std::string &resultPath) { return resultPath + ".info"; }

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

std::string sysErrText(int err) { return err ? std::strerror(err) : "unknown error"; }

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
