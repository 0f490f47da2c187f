// DDict.cpp — the quantity dictionary: the sorted table of entries that point at module variables,
// declaration with prefixes and overrides, faked entries completed by their owner, and publication
// of every entry in the Zaf server's dictionary with explicit data mode around declaration phases.
#include "DDictPriv.h"

#include "Log.h"
#include "SysUtils.h"
#include "VQMem.h"
#include "Zaf.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>

// Maps quantity names to the address, type and access functions of variables. The scalar and
// vector declarations all end in DDictAddEntry, which finds the name by binary search, updates or
// inserts its entry and passes it to the Zaf server through DDictZafsDef. DDictInit has to run
// first; DDictReady closes a declaration phase, and the next new name opens explicit mode again.
// The state is global: S owns the table and publishTable mirrors it in DDict. Entries keep their
// address until DDictUninit, so pointers to them may be held.
tDDict DDict;
int DDictInitialized = 0;
int SendingDisabled = 0;
int _DDictDebug = 0;
// While this is set, addEntry hands each declaration to it and enters nothing in the table.
tDDictDefHook DDictDefHook = nullptr;
tVQThOwner DDictOwner = {"data dictionary", 0};

namespace {

// An entry and the variable that backs it while it is faked; never moved once allocated. Entries,
// their texts and the table are refusable allocations: a declaration without memory fails cleanly.
struct EntryStore {
    // Has to stay the first member: storeOf casts an entry pointer to its store, and freeEntry
    // frees the whole block through that pointer.
    tDDictEntry e;
    // Eight bytes, enough for the widest type in DDTypeInfo.
    unsigned long long fakeVar;
    const char *meaning;  // in the meaning pool, null until a declaration brings one
    const char *declarer; // the declaring source file (static text), null until then
};

// The meaning that the next declaration call takes (DDefMeaningAt); only the dictionary's owner
// declares, so one slot serves.
struct PendingMeaning {
    std::string text;
    // Kept as a pointer, unlike text, so the file name has to live as long as the entries that
    // take it.
    const char *file = nullptr;
    bool set = false;
    bool held = false; // a vector's declaration keeps it for all three components
};
PendingMeaning pendingMeaning;

// Every meaning once (the wheels of a car share theirs); entries point into it until DDictUninit.
std::set<std::string, std::less<>> meaningPool;

struct State {
    tDDictEntry **table = nullptr; // sorted by name, owns the entries; DDict.Entries points here
    int count = 0;
    int capacity = 0;
    int zafNQuantities = 0;
    int zafDictMsgSize = 0;
};
State S;

constexpr int kInitialCapacity = 60;
constexpr int kMaxPrefixLen = 255;
constexpr size_t kComponentNameSize = 2048;

// Has to follow each change of table, count or capacity. DDict holds copies, and after a
// reallocation its old Entries pointer would lead to freed memory.
void publishTable()
{
    DDict.Entries = S.table;
    DDict.nEntries = S.count;
    DDict.Capacity = S.capacity;
}

int compareNameToEntry(const void *key, const void *elem)
{
    // elem is a slot of the table, that is a pointer to an entry pointer. The byte order of strcmp
    // is the order in which the table is sorted, so both have to change together.
    return std::strcmp(static_cast<const char *>(key), (*static_cast<tDDictEntry *const *>(elem))->Name);
}

// Index of name in the table, or of its insertion point; true when found.
bool findIndex(const char *name, int *index)
{
    return VQ_BinSearch(index, name, S.table, S.count, sizeof(tDDictEntry *), compareNameToEntry) != 0;
}

void freeEntry(tDDictEntry *e)
{
    std::free(e->Name);
    std::free(e->Unit);
    std::free(e); // the first member of its EntryStore
}

// Inserts a new entry with its name and unit at index. Refusable: null (nothing changed) without
// memory; else a failure ends the program.
tDDictEntry *insertEntryAt(int index, const char *fullName, const char *unit, bool refusable)
{
    auto *reallocFn = refusable ? VQ_TryRealloc : VQ_Realloc;
    auto *callocFn = refusable ? VQ_TryCalloc : VQ_Calloc;
    auto *dupFn = refusable ? VQ_TryStrDup : VQ_StrDup;
    if (S.count == S.capacity) {
        // The capacity goes 60, 120, 240 and so on. The grown table is published at once, because
        // the old block may be gone even if one of the allocations below fails.
        const int cap = std::max(kInitialCapacity, S.capacity * 2);
        auto *grown = static_cast<tDDictEntry **>(reallocFn(S.table, size_t(cap) * sizeof(tDDictEntry *)));
        if (!grown)
            return nullptr;
        S.table = grown;
        S.capacity = cap;
        publishTable();
    }
    auto *store = static_cast<EntryStore *>(callocFn(1, sizeof(EntryStore)));
    tDDictEntry *e = store ? &store->e : nullptr;
    if (e) {
        e->Name = dupFn(fullName);
        e->Unit = dupFn(unit);
    }
    // The store was allocated zeroed, so freeEntry can take an entry with one of its texts
    // missing.
    if (!e || !e->Name || !e->Unit) {
        if (e)
            freeEntry(e);
        return nullptr;
    }
    // Opens a slot so that the table stays sorted: with 5 entries and index 2, the last 3 pointers
    // move up by one. The entries themselves stay where they are.
    std::memmove(S.table + index + 1, S.table + index, size_t(S.count - index) * sizeof(tDDictEntry *));
    S.table[index] = e;
    ++S.count;
    publishTable();
    return e;
}

void logNoMemory(const char *name)
{
    LogErrF(EC_Init, "DDictDefXXX(\"%s\", ...): Out of memory", name);
}

EntryStore *storeOf(tDDictEntry *e)
{
    // e is the first member of a standard-layout EntryStore.
    return reinterpret_cast<EntryStore *>(e);
}

const EntryStore *storeOf(const tDDictEntry *e)
{
    return reinterpret_cast<const EntryStore *>(e);
}

// The source file below the source tree: this file lies in <tree>/datadict/.
const char *belowSourceTree(const char *file)
{
    // Worked out once by cutting two path parts off __FILE__: "/src/datadict/DDict.cpp" becomes
    // "/src/datadict", then "/src", and the tree is "/src/". A relative "datadict/DDict.cpp"
    // leaves nothing, and file names are then returned whole.
    static const std::string tree = [] {
        std::string own = __FILE__;
        for (int up = 0; up < 2; ++up) {
            const size_t slash = own.find_last_of("/\\");
            own = slash == std::string::npos ? std::string() : own.substr(0, slash);
        }
        return own.empty() ? own : own + "/";
    }();
    if (!tree.empty() && std::strncmp(file, tree.c_str(), tree.size()) == 0)
        return file + tree.size();
    return file;
}

// Gives the entry the pending meaning, if any; an entry declared again without one keeps its own.
void applyPendingMeaning(tDDictEntry *e)
{
    if (!pendingMeaning.set)
        return;
    EntryStore *store = storeOf(e);
    try {
        // For a text already in the pool, insert returns the element that is there. Elements of a
        // std::set do not move, so the pointer holds until the pool is cleared.
        store->meaning = meaningPool.insert(pendingMeaning.text).first->c_str();
        store->declarer = pendingMeaning.file;
    } catch (const std::bad_alloc &) {
        // the quantity works without its meaning; the reference test lists it
    }
}

// Truncation toward zero into 64 bits; NaN gives 0, values out of range saturate.
int64_t trunc64(double v)
{
    if (std::isnan(v))
        return 0;
    // 2^63 is exact as a double while INT64_MAX is not, hence >= here. The lower limit -2^63 is
    // itself a valid int64_t and passes the strict test below. Casting a value outside this range
    // would be undefined.
    if (v >= 9223372036854775808.0)
        return INT64_MAX;
    if (v < -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(v);
}

uint64_t truncU64(double v)
{
    constexpr double two63 = 9223372036854775808.0;
    // Values from 2^63 up are shifted down, truncated and given their top bit back: 2^63 + 2048
    // becomes 2048 plus the top bit. From 2^64 on trunc64 saturates, which yields the largest
    // uint64_t. Negative values take the other path and wrap, -1 to all ones.
    if (v >= two63)
        return uint64_t(trunc64(v - two63)) | (uint64_t(1) << 63);
    return uint64_t(trunc64(v));
}

template <class T> double getAs(const void *var)
{
    // Integers are exact up to 2^53; larger 64-bit values are rounded to a double that is near.
    return double(*static_cast<const T *>(var));
}

template <class T> double setSigned(void *var, double v)
{
    // The detour through 64 bits keeps the narrowing defined. 70000 stored in a short leaves 70000
    // - 65536 = 4464, and -1.7 leaves -1. The function returns what was stored, so the caller can
    // see a wrap.
    const T t = T(uint64_t(trunc64(v))); // low bits of the truncation
    *static_cast<T *>(var) = t;
    return double(t);
}

template <class T> double setUnsigned(void *var, double v)
{
    const T t = T(truncU64(v));
    *static_cast<T *>(var) = t;
    return double(t);
}

void debugLine(const char *text)
{
    if (_DDictDebug)
        Log("%s", text);
}

void enterExplicitModeOnce()
{
    // Remembers that the option is on, so a run of new names sets it once. DDictReady clears the
    // mark.
    if (DDict.ExplicitMode)
        return;
    DDict.ExplicitMode = 1;
    ZafsSetOption(ZafOpt_ExplicitData, 1, 0);
}

const char *unitOf(const char *unit, const ddict::Override *ov)
{
    // The text still belongs to the caller or to the override; addEntry duplicates it for the
    // entry.
    return ov && (ov->set & ddict::OvUnit) ? ov->unit.c_str() : unit;
}

// Everything but the unit, which the caller has set (it is the one part that allocates).
void fillEntry(tDDictEntry *e, int type, void *address, int writePoint, unsigned flags, int nStates, int firstState,
               const ddict::Override *ov)
{
    e->Var = address;
    e->Type = type;
    // type serves as an index here, so addEntry has to refuse unknown codes before it gets this
    // far.
    e->GetFunc = DDTypeInfo[type].Get;
    e->SetFunc = DDTypeInfo[type].Set;
    e->DVAPlace = writePoint;
    e->Flags = flags;
    e->nStates = nStates;
    e->FirstState = firstState;
    e->DVAJob = nullptr;
    e->Selected = 0;
    e->PrivWriteCycle = 0;
    e->PrivWriteCycleHi = 0;
    e->PrivWriteValue = 0;
    // Each bit in set replaces one declared value; fields without their bit keep what the
    // declaration gave.
    if (ov) {
        if (ov->set & ddict::OvNStates)
            e->nStates = ov->nStates;
        if (ov->set & ddict::OvFirstState)
            e->FirstState = ov->firstState;
        if (ov->set & ddict::OvPlace)
            e->DVAPlace = ov->place;
    }
}

int declare3x1(tDDefPrefix *p, const char *name, const char *unit, void *var, int writePoint, int type, unsigned flags,
               bool dotted, size_t stride)
{
    static const char *const suffix[2][3] = {{"x", "y", "z"}, {".x", ".y", ".z"}};
    // All three components are tried even if one fails, and the result names the last one that
    // did: y alone gives -2, y and z give -3, no failure gives 0.
    int rv = 0;
    char comp[kComponentNameSize];
    pendingMeaning.held = true; // each component takes it
    for (int i = 0; i < 3; ++i) {
        tDDictEntry *e = nullptr;
        // snprintf returns the length the full text needs, so 2048 or more means that it was cut.
        // Such a component is refused instead of being declared under a shortened name.
        const int n = std::snprintf(comp, sizeof comp, "%s%s", name ? name : "", suffix[dotted][i]);
        if (n > 0 && size_t(n) < sizeof comp)
            e = DDictAddEntry(p, comp, unit, type, static_cast<char *>(var) + i * stride, writePoint, flags, 0, 0);
        else
            LogErrF(EC_Init, "DDictDefXXX(\"%.64s...\", ...): Name too long", name);
        if (!e)
            rv = -(i + 1);
    }
    // DDictAddEntry leaves a held meaning in place, so it has to be dropped here; otherwise the
    // next quantity would inherit it.
    pendingMeaning.held = false;
    pendingMeaning.set = false;
    return rv;
}

} // namespace

namespace ddict {

void setText(char *&field, const char *text)
{
    // Copies before it frees, so text may point into field itself. Null is stored as an empty
    // string.
    char *copy = VQ_StrDup(text ? text : "");
    std::free(field);
    field = copy;
}

} // namespace ddict

extern "C" {

// Indexed by the DDType code: the rows have to keep the order of the codes and of the names in
// DDictStr2Type. The row at DDType_Count has a null name and no functions.
const tDDTypeInfo DDTypeInfo[DDType_Count + 1] = {
    {"double", 8, DDictGetDouble, DDictSetDouble},
    {"float", 4, DDictGetFloat, DDictSetFloat},
    {"llong", 8, DDictGetLLong, DDictSetLLong},
    {"ullong", 8, DDictGetULLong, DDictSetULLong},
    {"long", 8, DDictGetLong, DDictSetLong},
    {"ulong", 8, DDictGetULong, DDictSetULong},
    {"int", 4, DDictGetInt, DDictSetInt},
    {"uint", 4, DDictGetUInt, DDictSetUInt},
    {"short", 2, DDictGetShort, DDictSetShort},
    {"ushort", 2, DDictGetUShort, DDictSetUShort},
    {"char", 1, DDictGetChar, DDictSetChar},
    {"uchar", 1, DDictGetUChar, DDictSetUChar},
    {nullptr, 0, nullptr, nullptr},
};

// ---- access functions -----------------------------------------------------------------------------

double DDictGetDouble(const void *var)
{
    return getAs<double>(var);
}
double DDictGetFloat(const void *var)
{
    return getAs<float>(var);
}
double DDictGetLLong(const void *var)
{
    return getAs<long long>(var);
}
double DDictGetULLong(const void *var)
{
    return getAs<unsigned long long>(var);
}
double DDictGetLong(const void *var)
{
    return getAs<long>(var);
}
double DDictGetULong(const void *var)
{
    return getAs<unsigned long>(var);
}
double DDictGetInt(const void *var)
{
    return getAs<int>(var);
}
double DDictGetUInt(const void *var)
{
    return getAs<unsigned>(var);
}
double DDictGetShort(const void *var)
{
    return getAs<short>(var);
}
double DDictGetUShort(const void *var)
{
    return getAs<unsigned short>(var);
}
double DDictGetChar(const void *var)
{
    // signed char is spelled out because plain char is unsigned on some platforms, where a stored
    // -1 would read as 255.
    return getAs<signed char>(var);
}
double DDictGetUChar(const void *var)
{
    return getAs<unsigned char>(var);
}

double DDictSetDouble(void *var, double v)
{
    *static_cast<double *>(var) = v;
    return v;
}

double DDictSetFloat(void *var, double v)
{
    // The result is the value after rounding to float: 0.1 comes back as about 0.1000000015.
    const float f = float(v);
    *static_cast<float *>(var) = f;
    return double(f);
}

double DDictSetLLong(void *var, double v)
{
    return setSigned<long long>(var, v);
}
double DDictSetULLong(void *var, double v)
{
    return setUnsigned<unsigned long long>(var, v);
}
double DDictSetLong(void *var, double v)
{
    return setSigned<long>(var, v);
}
double DDictSetULong(void *var, double v)
{
    return setUnsigned<unsigned long>(var, v);
}
double DDictSetInt(void *var, double v)
{
    return setSigned<int>(var, v);
}
double DDictSetUInt(void *var, double v)
{
    // The signed path is enough for unsigned types below 64 bits: 4294967295 fits into int64_t and
    // its low 32 bits are the value itself. Only the 8-byte unsigned types need setUnsigned for
    // values from 2^63 up.
    return setSigned<unsigned>(var, v);
}
double DDictSetShort(void *var, double v)
{
    return setSigned<short>(var, v);
}
double DDictSetUShort(void *var, double v)
{
    return setSigned<unsigned short>(var, v);
}
double DDictSetChar(void *var, double v)
{
    return setSigned<signed char>(var, v);
}
double DDictSetUChar(void *var, double v)
{
    return setSigned<unsigned char>(var, v);
}

// ---- types and write points --------------------------------------------------------------------

int DDictStr2Type(const char *name)
{
    static const char *const names[DDType_Count] = {"Double", "Float", "LLong", "ULLong", "Long", "ULong",
                                                    "Int",    "UInt",  "Short", "UShort", "Char", "UChar"};
    // Null and unknown names give DDType_Count, a code that addEntry refuses.
    if (!name)
        return DDType_Count;
    // Stored like a Double. What sets it apart is DDICT_FLAG_DOUBLE4, which the returned type code
    // cannot carry.
    if (std::strcmp(name, "Double4") == 0)
        return DDType_Double;
    for (int i = 0; i < DDType_Count; ++i)
        if (std::strcmp(name, names[i]) == 0)
            return i;
    return DDType_Count;
}

// The index is the place code, from 0 to DVA_Private; the two functions below rely on this order.
static const char *const placeNames[] = {"None", "IO_In", "DM", "VC", "PTC", "IO_Out", "Private"};

int DDictStr2Place(const char *text)
{
    // Null and empty text mean the same as "None", while unknown text gives -1, so a caller can
    // tell an absent value from a wrong one.
    if (!text || !*text)
        return 0;
    for (int i = 0; i <= DVA_Private; ++i)
        if (std::strcmp(text, placeNames[i]) == 0)
            return i;
    return -1;
}

const char *DDictPlace2Str(int point)
{
    return point >= 0 && point <= DVA_Private ? placeNames[point] : "unknown";
}

// ---- set-up and publishing ---------------------------------------------------------------------

int DDictInit(void)
{
    // Frees what an earlier initialisation left, so calling this again starts with an empty table.
    DDictUninit();
    S.table = static_cast<tDDictEntry **>(VQ_Malloc(kInitialCapacity * sizeof(tDDictEntry *)));
    S.capacity = kInitialCapacity;
    publishTable();
    DDict.ExplicitMode = 0;
    // A hook still in place would swallow the declarations below. For the same reason
    // DDictInitialized becomes 1 before them: addEntry returns null while it is 0.
    DDictDefHook = nullptr;
    SendingDisabled = 0;
    DDictInitialized = 1;
    S.zafNQuantities = 0;
    S.zafDictMsgSize = 0;
    DDefMeaning("number of quantities the Zaf server publishes");
    DDefInt(nullptr, "ZAF.nQuantities", "", &S.zafNQuantities, DVA_None);
    DDefMeaning("size of the Zaf server's dictionary message");
    DDefInt(nullptr, "ZAF.DictMsgSize", "", &S.zafDictMsgSize, DVA_None);
    DDefMeaning("debug output flags of the Zaf server");
    DDefUInt(nullptr, "ZAF.Debug", "", ZafGetDebugPtr(), DVA_IO_In);
    return 0;
}

void DDictUninit(void)
{
    DVA_QuantDelete("*"); // jobs point at entries that are about to go
    for (int i = 0; i < S.count; ++i)
        freeEntry(S.table[i]);
    std::free(S.table);
    S.table = nullptr;
    S.count = S.capacity = 0;
    ddict::clearOverrides();
    // Cleared after the entries, since their meaning pointers lead into the pool.
    meaningPool.clear();
    publishTable();
    DDict.ExplicitMode = 0;
    DDictInitialized = 0;
}

void DDictClaimOwnership(void)
{
    VQTh_OwnerClaim(&DDictOwner);
}

void DDictReleaseOwnership(void)
{
    VQTh_OwnerRelease(&DDictOwner);
}

int DDictReady(void)
{
    int rv = 0;
    debugLine("DataDict: DDictReady()\n");
    // Ends the declaration phase: the next new name finds 0 here and switches explicit mode on
    // again.
    DDict.ExplicitMode = 0;
    const int rc = ZafsReady();
    if (rc != 0) {
        LogErrF(EC_General, "ZafsReady() failed: %s (%d)", ZafStrError(rc), rc);
        rv = -2;
    }
    // While sending is disabled, explicit mode stays on and DDictEnableSending ends it later. A
    // failed ZafsReady does not stop these steps; it shows in the result, -2.
    if (!SendingDisabled) {
        debugLine("DataDict: Leave explicit mode\n");
        ZafsSetOption(ZafOpt_ExplicitData, 0, 0);
    }
    // These land in the variables behind ZAF.nQuantities and ZAF.DictMsgSize, which DDictInit
    // declared, so both read 0 until the first DDictReady.
    S.zafNQuantities = ZafsGetSizeInfo(-10);
    S.zafDictMsgSize = ZafsGetSizeInfo(-8);
    return rv;
}

void DDictDisableSending(void)
{
    debugLine("DataDict: Disable sending, enter explicit mode\n");
    // DDictReady looks at this flag, so a declaration phase that ends in the meantime does not
    // switch sending back on.
    SendingDisabled = 1;
    ZafsSetOption(ZafOpt_ExplicitData, 1, 0);
}

void DDictEnableSending(void)
{
    debugLine("DataDict: Leave explicit mode, enable sending\n");
    ZafsSetOption(ZafOpt_ExplicitData, 0, 0);
    SendingDisabled = 0;
}

int DDictGetCount(void)
{
    return DDictInitialized ? DDict.nEntries : 0;
}

// ---- prefixes ------------------------------------------------------------------------------------

static void setPrefixText(tDDefPrefix *p, const char *format, va_list ap)
{
    // The text is formatted here before anything is freed, so the arguments may point at the old
    // Prefix or NameBuf. Anything beyond 255 characters is cut off.
    char text[kMaxPrefixLen + 1] = "";
    if (format)
        std::vsnprintf(text, sizeof text, format, ap);
    ddict::setText(p->Prefix, text);
    p->PrefixLen = int(std::strlen(text));
    // Leaves room for a name of 58 characters and the terminating zero before DDefFullname has to
    // enlarge the buffer.
    const int need = p->PrefixLen + 59;
    if (p->NameBufSize < need) {
        char *buf = static_cast<char *>(VQ_Realloc(p->NameBuf, size_t(need)));
        p->NameBuf = buf;
        p->NameBufSize = need;
    }
    std::memcpy(p->NameBuf, text, size_t(p->PrefixLen) + 1);
}

tDDefPrefix *DDefaultCreate(const char *format, ...)
{
    // Zeroed memory is needed: setPrefixText frees the old Prefix, here null, and takes the buffer
    // size 0 as the sign to allocate NameBuf.
    auto *p = static_cast<tDDefPrefix *>(VQ_Calloc(1, sizeof(tDDefPrefix)));
    va_list ap;
    va_start(ap, format);
    setPrefixText(p, format, ap);
    va_end(ap);
    return p;
}

char *DDefPrefix(tDDefPrefix *prefix, const char *format, ...)
{
    if (!prefix)
        return nullptr;
    va_list ap;
    va_start(ap, format);
    setPrefixText(prefix, format, ap);
    va_end(ap);
    return prefix->NameBuf;
}

void DDefaultDelete(tDDefPrefix *prefix)
{
    if (!prefix)
        return;
    std::free(prefix->Prefix);
    std::free(prefix->NameBuf);
    std::free(prefix);
}

const char *DDefFullname(tDDefPrefix *prefix, const char *name)
{
    if (!name)
        name = "";
    // Without a prefix the caller's own pointer comes back; otherwise it is the prefix's buffer,
    // which the next call with the same prefix overwrites. The result has to be used or copied
    // before that.
    if (!prefix || !prefix->Prefix || prefix->PrefixLen == 0)
        return name;
    const size_t need = size_t(prefix->PrefixLen) + std::strlen(name) + 1;
    if (size_t(prefix->NameBufSize) < need) {
        // Doubles from the present size. A prefix of 10 characters starts with 69 bytes; a name of
        // 80 needs 10 + 80 + 1 = 91, so the buffer grows to 138.
        size_t size = size_t(std::max(prefix->NameBufSize, 64));
        while (size < need)
            size *= 2;
        char *buf = static_cast<char *>(VQ_Realloc(prefix->NameBuf, size));
        prefix->NameBuf = buf;
        prefix->NameBufSize = int(size);
    }
    std::memcpy(prefix->NameBuf, prefix->Prefix, size_t(prefix->PrefixLen));
    std::memcpy(prefix->NameBuf + prefix->PrefixLen, name, std::strlen(name) + 1);
    return prefix->NameBuf;
}

// ---- Zaf definition -----------------------------------------------------------------------------

int DDictZafsDef(tDDictEntry *e)
{
    // Everything is taken from the entry on each call, so DDefStates and DDefAttrib change the
    // entry first and then publish it again through this function.
    unsigned attr = 0;
    if (e->Flags & 0x1u)
        attr |= 0x01;
    if (e->Flags & 0x2u)
        attr |= 0x20;
    if (e->DVAPlace != 0)
        attr |= 0x10;
    // Packs the first state into the upper 16 bits and the number of states into the lower: first
    // state 1 with 4 states gives 0x10004. A count above 65535 would spill into the first state.
    // The two floating-point types are published without it.
    const int states = int((uint32_t(e->FirstState) << 16) | uint32_t(e->nStates));
    const char *n = e->Name, *u = e->Unit;
    int rv;
    switch (e->Type) {
    case DDType_Double:
        rv = (e->Flags & DDICT_FLAG_DOUBLE4) ? ZafsDefDouble4(n, u, attr, static_cast<double *>(e->Var))
                                             : ZafsDefDouble(n, u, attr, static_cast<double *>(e->Var));
        break;
    case DDType_Float: rv = ZafsDefFloat(n, u, attr, static_cast<float *>(e->Var)); break;
    case DDType_LLong: rv = ZafsDefLLong(n, u, states, attr, static_cast<long long *>(e->Var)); break;
    case DDType_ULLong: rv = ZafsDefULLong(n, u, states, attr, static_cast<unsigned long long *>(e->Var)); break;
    case DDType_Long: rv = ZafsDefLong(n, u, states, attr, static_cast<long *>(e->Var)); break;
    case DDType_ULong: rv = ZafsDefULong(n, u, states, attr, static_cast<unsigned long *>(e->Var)); break;
    case DDType_Int: rv = ZafsDefInt(n, u, states, attr, static_cast<int *>(e->Var)); break;
    case DDType_UInt: rv = ZafsDefUInt(n, u, states, attr, static_cast<unsigned *>(e->Var)); break;
    case DDType_Short: rv = ZafsDefShort(n, u, states, attr, static_cast<short *>(e->Var)); break;
    case DDType_UShort: rv = ZafsDefUShort(n, u, states, attr, static_cast<unsigned short *>(e->Var)); break;
    case DDType_Char: rv = ZafsDefChar(n, u, states, attr, static_cast<signed char *>(e->Var)); break;
    case DDType_UChar: rv = ZafsDefUChar(n, u, states, attr, static_cast<unsigned char *>(e->Var)); break;
    default: rv = ZafErr_DataDef; break;
    }
    if (rv != 0)
        LogErrF(EC_Init, "ZafsDefXXX(%s) failed, rv=%d\n", n, rv);
    return rv;
}

// ---- declaring ------------------------------------------------------------------------------------

static tDDictEntry *addEntry(tDDefPrefix *prefix, const char *name, const char *unit, int type, void *address,
                             int writePoint, unsigned flags, int nStates, int firstState);

tDDictEntry *DDictAddEntry(tDDefPrefix *prefix, const char *name, const char *unit, int type, void *address,
                           int writePoint, unsigned flags, int nStates, int firstState)
{
    // addEntry has many ways out; wrapping it gives one place where the pending meaning is
    // attached on success and used up in either case.
    tDDictEntry *e = addEntry(prefix, name, unit, type, address, writePoint, flags, nStates, firstState);
    if (e)
        applyPendingMeaning(e);
    if (!pendingMeaning.held)
        pendingMeaning.set = false; // one declaration call takes it, also a failing one
    return e;
}

void DDefMeaningAt(const char *meaning, const char *sourceFile)
{
    // Dropped first, so that neither an empty meaning nor a failed copy leaves an older one for
    // the next quantity.
    pendingMeaning.set = false;
    if (meaning == nullptr || *meaning == '\0')
        return;
    try {
        pendingMeaning.text = meaning;
    } catch (const std::bad_alloc &) {
        return; // the quantity goes without its meaning; the reference test lists it
    }
    pendingMeaning.file = sourceFile ? belowSourceTree(sourceFile) : nullptr;
    pendingMeaning.set = true;
}

const char *DDictGetMeaning(const tDDictEntry *entry)
{
    const char *m = entry ? storeOf(entry)->meaning : nullptr;
    // Gives an empty text for a null entry and for an entry without a meaning, so callers need no
    // null test.
    return m ? m : "";
}

const char *DDictGetDeclarer(const tDDictEntry *entry)
{
    const char *f = entry ? storeOf(entry)->declarer : nullptr;
    return f ? f : "";
}

static tDDictEntry *addEntry(tDDefPrefix *prefix, const char *name, const char *unit, int type, void *address,
                             int writePoint, unsigned flags, int nStates, int firstState)
{
    VQTh_OwnerCheck(&DDictOwner, "DDictAddEntry()");
    // The hook gets the raw prefix and name, and the caller gets null just as on a failure.
    // Standing ahead of the DDictInitialized test, this also works without a table.
    if (DDictDefHook) {
        DDictDefHook(prefix, name, unit, type, address, writePoint, flags, nStates, firstState);
        return nullptr;
    }
    if (!DDictInitialized || !name)
        return nullptr;
    if (type < 0 || type >= DDType_Count) {
        LogErrF(EC_Init, "DDictDefXXX(\"%s\", ...): Unknown type code %d", name, type);
        return nullptr;
    }
    if (!unit)
        unit = "";
    // May point into the prefix's buffer, so full holds only until that prefix builds another
    // name. insertEntryAt makes its own copy.
    const char *full = DDefFullname(prefix, name);
    int index = 0;
    const bool found = findIndex(full, &index);
    const ddict::Override *ov = ddict::findOverride(full);

    tDDictEntry *e;
    if (found) {
        e = S.table[index];
        if (!(e->Flags & DDICT_FLAG_FAKED)) {
            // Others may hold the access functions they got from DDictGetVar, and these fit one
            // type; after a change of type they would misread the variable.
            if (e->Type != type) {
                LogErrF(EC_Init, "DDictDefXXX(\"%s\", ...): Type change from '%s' to '%s' not permitted", name,
                        DDTypeInfo[e->Type].Name, DDTypeInfo[type].Name);
                return nullptr;
            }
            // Declaring again moves the quantity to a new address and write point. Unit, flags and
            // states stay as they were.
            e->Var = address;
            e->DVAPlace = ov && (ov->set & ddict::OvPlace) ? ov->place : writePoint;
            return DDictZafsDef(e) == 0 ? e : nullptr;
        }
        // A faked entry keeps its place and its name; the owner completes it in place.
        char *u = VQ_TryStrDup(unitOf(unit, ov));
        // The new unit is copied before the old one is freed, so a lack of memory leaves the faked
        // entry as it was.
        if (!u) {
            logNoMemory(name);
            return nullptr;
        }
        std::free(e->Unit);
        e->Unit = u;
    } else {
        enterExplicitModeOnce();
        // index is the insertion point found above, so nothing may be inserted between the search
        // and this call.
        e = insertEntryAt(index, full, unitOf(unit, ov), true);
        if (!e) {
            logNoMemory(name);
            return nullptr;
        }
    }
    // For a faked entry this swaps its own fakeVar for the real variable, and writing Flags takes
    // the faked mark away. If the server refuses the definition, the result is null but the entry
    // stays in the table.
    fillEntry(e, type, address, writePoint, flags, nStates, firstState, ov);
    return DDictZafsDef(e) == 0 ? e : nullptr;
}

#define DDEF_SCALAR(fn, T, code, flags)                                                         \
    tDDictEntry *fn(tDDefPrefix *p, const char *name, const char *unit, T *var, int writePoint) \
    {                                                                                           \
        return DDictAddEntry(p, name, unit, code, var, writePoint, flags, 0, 0);                \
    }

// The macro passes 0 for both state values; DDefStates supplies them afterwards. long and unsigned
// long are entered with the LLong and ULLong codes, which the type table gives the same 8 bytes.
DDEF_SCALAR(DDefDouble, double, DDType_Double, 0)
DDEF_SCALAR(DDefDouble4, double, DDType_Double, DDICT_FLAG_DOUBLE4)
DDEF_SCALAR(DDefFloat, float, DDType_Float, 0)
DDEF_SCALAR(DDefLLong, long long, DDType_LLong, 0)
DDEF_SCALAR(DDefULLong, unsigned long long, DDType_ULLong, 0)
DDEF_SCALAR(DDefLong, long, DDType_LLong, 0)
DDEF_SCALAR(DDefULong, unsigned long, DDType_ULLong, 0)
DDEF_SCALAR(DDefInt, int, DDType_Int, 0)
DDEF_SCALAR(DDefUInt, unsigned, DDType_UInt, 0)
DDEF_SCALAR(DDefShort, short, DDType_Short, 0)
DDEF_SCALAR(DDefUShort, unsigned short, DDType_UShort, 0)
DDEF_SCALAR(DDefChar, signed char, DDType_Char, 0)
DDEF_SCALAR(DDefUChar, unsigned char, DDType_UChar, 0)
#undef DDEF_SCALAR

int DDefDouble_3x1(tDDefPrefix *p, const char *n, const char *u, double *v, int wp)
{
    return declare3x1(p, n, u, v, wp, DDType_Double, 0, true, sizeof(double));
}
int DDefDouble_3x1c(tDDefPrefix *p, const char *n, const char *u, double *v, int wp)
{
    // false joins the suffix without a dot: "Pos" becomes Posx, Posy and Posz, where
    // DDefDouble_3x1 declares Pos.x, Pos.y and Pos.z.
    return declare3x1(p, n, u, v, wp, DDType_Double, 0, false, sizeof(double));
}
int DDefDouble4_3x1(tDDefPrefix *p, const char *n, const char *u, double *v, int wp)
{
    return declare3x1(p, n, u, v, wp, DDType_Double, DDICT_FLAG_DOUBLE4, true, sizeof(double));
}
int DDefDouble4_3x1c(tDDefPrefix *p, const char *n, const char *u, double *v, int wp)
{
    return declare3x1(p, n, u, v, wp, DDType_Double, DDICT_FLAG_DOUBLE4, false, sizeof(double));
}
int DDefFloat_3x1(tDDefPrefix *p, const char *n, const char *u, float *v, int wp)
{
    return declare3x1(p, n, u, v, wp, DDType_Float, 0, true, sizeof(float));
}
int DDefFloat_3x1c(tDDefPrefix *p, const char *n, const char *u, float *v, int wp)
{
    return declare3x1(p, n, u, v, wp, DDType_Float, 0, false, sizeof(float));
}

tDDictEntry *DDefStates(tDDictEntry *entry, int nStates, int firstState)
{
    if (!entry)
        return nullptr;
    // Floating-point quantities carry no states and come back unchanged. A faked entry has the
    // type Float, so it leaves here as well and does not reach the server.
    if (entry->Type == DDType_Double || entry->Type == DDType_Float)
        return entry;
    const int oldN = entry->nStates, oldFirst = entry->FirstState;
    entry->nStates = nStates;
    entry->FirstState = firstState;
    // The override has to win here too, as in fillEntry; otherwise this call would undo it.
    if (const ddict::Override *ov = ddict::findOverride(entry->Name)) {
        if (ov->set & ddict::OvNStates)
            entry->nStates = ov->nStates;
        if (ov->set & ddict::OvFirstState)
            entry->FirstState = ov->firstState;
    }
    // If the server refuses the new states, the old ones are put back so the entry does not keep
    // refused values.
    if (DDictZafsDef(entry) != 0) {
        entry->nStates = oldN;
        entry->FirstState = oldFirst;
        return nullptr;
    }
    return entry;
}

tDDictEntry *DDefAttrib(tDDictEntry *entry, unsigned attributes)
{
    if (!entry)
        return nullptr;
    const unsigned old = entry->Flags;
    // Exchanges the bits inside the mask for the new ones; bits outside it keep their value
    // whatever the caller passes.
    entry->Flags = (old & ~DDICT_ATTRIB_MASK) | (attributes & DDICT_ATTRIB_MASK);
    if (entry->Flags & DDICT_FLAG_FAKED)
        return entry; // not in Zaf until its owner declares it
    if (DDictZafsDef(entry) != 0) {
        entry->Flags = old;
        return nullptr;
    }
    return entry;
}

// ---- looking up -----------------------------------------------------------------------------------

tDDictEntry *DDictGetEntry(const char *name)
{
    if (!DDictInitialized || !name)
        return nullptr;
    int index;
    return findIndex(name, &index) ? S.table[index] : nullptr;
}

void *DDictGetVar(const char *name, int *type, tDDictGetFunc *readFn, tDDictSetFunc *writeFn)
{
    tDDictEntry *e = DDictGetEntry(name);
    if (!e)
        return nullptr;
    // The outputs are optional and stay untouched when the name is unknown, so the caller has to
    // test the returned address first.
    if (type)
        *type = e->Type;
    if (readFn)
        *readFn = e->GetFunc;
    if (writeFn)
        *writeFn = e->SetFunc;
    // Goes stale when the quantity is declared again or undefined. Code that has to survive this
    // should hold the entry and read its Var.
    return e->Var;
}

tDDictEntry *DDictGetEntryOrFake(const char *name)
{
    if (!name)
        name = "";
    int index = 0;
    if (findIndex(name, &index))
        return S.table[index];
    tDDictEntry *e = insertEntryAt(index, name, "", false); // callers rely on an entry
    EntryStore *store = storeOf(e);
    store->fakeVar = 0;
    // Points into the entry's own block, so access works before the owner has declared: reads give
    // 0 until something is written.
    e->Var = &store->fakeVar;
    e->Type = DDType_Float;
    e->GetFunc = DDictGetFloat;
    e->SetFunc = DDictSetFloat;
    // Tells addEntry to complete this entry instead of comparing types, so the owner is not bound
    // to Float. There is no DDictZafsDef call here, so the placeholder is not published.
    e->Flags = DDICT_FLAG_FAKED;
    e->DVAPlace = DVA_None;
    return e;
}

int DDictEntryIsFaked(const tDDictEntry *entry)
{
    return entry && (entry->Flags & DDICT_FLAG_FAKED) ? 1 : 0;
}

int DDictWarningUponFakedEntry(const tDDictEntry *entry, const char *who)
{
    // Returns 0 without a log line for a real entry and for null; 1 means that the quantity is
    // still without an owner.
    if (!DDictEntryIsFaked(entry))
        return 0;
    LogWarnF(EC_Init, "%s: Unknown quantity '%s'\n", who ? who : "", entry->Name);
    return 1;
}

int DDictErrorUponFakedEntry(const tDDictEntry *entry, const char *who)
{
    if (!DDictEntryIsFaked(entry))
        return 0;
    LogErrF(EC_Init, "%s: Unknown quantity '%s'\n", who ? who : "", entry->Name);
    return 1;
}

int DDictComp(const void *a, const void *b)
{
    // For sorting or searching arrays of entry pointers, hence the double indirection. It gives
    // the same order as the search in the table.
    return std::strcmp((*static_cast<tDDictEntry *const *>(a))->Name, (*static_cast<tDDictEntry *const *>(b))->Name);
}

// ---- changing -------------------------------------------------------------------------------------

void DDictRedirectDef(tDDictDefHook hook)
{
    DDictDefHook = hook;
}

int DDictUndef(const char *name)
{
    if (!DDictInitialized)
        return -1;
    if (!name)
        return -2;
    ZafsUndef(name);
    tDDictEntry *e = DDictGetEntry(name);
    if (!e)
        return -2;
    // The entry stays in the table because pointers to it may be held elsewhere; it now works on a
    // dummy that it shares with other undefined quantities of its type. A later declaration with
    // the same type gives it a real address again.
    e->Var = &DDict.Dummy[e->Type];
    return 0;
}

} // extern "C"
