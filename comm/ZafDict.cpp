// ZafDict.cpp — the dictionary of published quantities: sorted entries with their types, pending
// changes until the next commit, closing, purging, parked values, value converters and dumps.
#include "ZafLib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {
// Keeps named entries as owned pointers in d->tab: the first d->count form the closed part, sorted
// by name, and later definitions follow in a new part with its own order. Defining, redefining and
// deleting change an entry's State, while d->pending follows as a running count of uncommitted
// changes. zafCloseDict drops deleted entries and merges both parts, and zafStabilizeDictEntries
// then makes the result the new baseline. Closing changes positions, so a delta that refers to
// entries by index has to be built or applied before it. Value converters go through double and
// are chosen by user type from ZafTypeTable.
template <typename T> double getAs(const void *v)
{
    T x;
    // Copying the bytes puts no alignment demand on v and avoids reading them through a pointer of
    // an unrelated type.
    std::memcpy(&x, v, sizeof x);
    return double(x);
}
// Used for the floating types, where NaN and infinity pass through the cast. Integer targets go
// through setInt, because casting an out-of-range double to an integer is undefined.
template <typename T> void setAs(void *v, double d)
{
    T x = T(d);
    std::memcpy(v, &x, sizeof x);
}

double DictGetFPDouble(const void *v)
{
    return getAs<double>(v);
}
double DictGetFPSingle(const void *v)
{
    return getAs<float>(v);
}
double DictGetInt32(const void *v)
{
    return getAs<int32_t>(v);
}
double DictGetUInt32(const void *v)
{
    return getAs<uint32_t>(v);
}
double DictGetInt16(const void *v)
{
    return getAs<int16_t>(v);
}
double DictGetUInt16(const void *v)
{
    return getAs<uint16_t>(v);
}
double DictGetInt8(const void *v)
{
    return getAs<int8_t>(v);
}
double DictGetUInt8(const void *v)
{
    return getAs<uint8_t>(v);
}
// A double holds integers exactly up to 2^53, so larger 64-bit values may come back rounded:
// 9007199254740993 reads as 9007199254740992.
double DictGetInt64(const void *v)
{
    return getAs<int64_t>(v);
}
double DictGetUInt64(const void *v)
{
    return getAs<uint64_t>(v);
}

// Integer conversions truncate toward zero; values outside the type's range saturate instead of
// being undefined behaviour.
template <typename T> void setInt(void *v, double d)
{
    T x;
    // NaN is tested first because its comparisons are false and it would fall through to the cast.
    // For int16_t, 40000.0 stores 32767 and -1.9 stores -1.
    if (std::isnan(d))
        x = 0;
    else if (d <= double(std::numeric_limits<T>::min()))
        x = std::numeric_limits<T>::min();
    else if (d >= double(std::numeric_limits<T>::max()))
        x = std::numeric_limits<T>::max();
    else
        x = T(d);
    std::memcpy(v, &x, sizeof x);
}
void DictSetFPDouble(void *v, double d)
{
    setAs<double>(v, d);
}
void DictSetFPSingle(void *v, double d)
{
    setAs<float>(v, d);
}
void DictSetInt32(void *v, double d)
{
    setInt<int32_t>(v, d);
}
void DictSetUInt32(void *v, double d)
{
    setInt<uint32_t>(v, d);
}
void DictSetInt16(void *v, double d)
{
    setInt<int16_t>(v, d);
}
void DictSetUInt16(void *v, double d)
{
    setInt<uint16_t>(v, d);
}
void DictSetInt8(void *v, double d)
{
    setInt<int8_t>(v, d);
}
void DictSetUInt8(void *v, double d)
{
    setInt<uint8_t>(v, d);
}
void DictSetInt64(void *v, double d)
{
    setInt<int64_t>(v, d);
}
void DictSetUInt64(void *v, double d)
{
    // 2^63 and above cannot go through int64; convert the excess separately.
    uint64_t x;
    // As a double, 18446744073709551615.0 is 2^64, so the saturating branch takes just the values
    // too large for the type. 2^63 + 4096 takes the branch after it: 4096 is converted and 2^63 is
    // added back in integer arithmetic.
    if (std::isnan(d) || d <= 0)
        x = 0;
    else if (d >= 18446744073709551615.0)
        x = UINT64_MAX;
    else if (d >= 9223372036854775808.0)
        x = uint64_t(int64_t(d - 9223372036854775808.0)) + 9223372036854775808ull;
    else
        x = uint64_t(int64_t(d));
    std::memcpy(v, &x, sizeof x);
}

// The array holds unique_ptr objects, so elem is the address of a pointer, not of an entry. The
// strcmp order must match the sort in zafCloseDict, or lookups in the closed part miss.
int byName(const void *key, const void *elem)
{
    const auto *e = static_cast<const std::unique_ptr<ZafEntry> *>(elem);
    return std::strcmp(static_cast<const char *>(key), (*e)->name.c_str());
}

// How much an entry counts towards the pending changes.
int contributes(const tZafDictEntry *e)
{
    switch (e->State) {
    case ZafEntry_New:
    case ZafEntry_Modified: return 1;
    // An entry added and deleted before a commit cancels out. StateBeforeDel must therefore be set
    // before the state turns to Deleted.
    case ZafEntry_Deleted: return e->StateBeforeDel == ZafEntry_New ? 0 : 1;
    default: return 0;
    }
}

// Adds the difference to pending: Stable to Modified gives +1, Modified to Deleted 0, New to
// Deleted -1. The old contribution has to be read before State is overwritten.
void setState(tZafDict *d, tZafDictEntry *e, int state)
{
    const int before = contributes(e);
    e->State = state;
    d->pending += contributes(e) - before;
}

// Var is not compared, so a variable that merely moved is still the same definition. A null unit
// equals an empty one.
bool sameDefinition(const tZafDictEntry *e, const tZafEntryDef *def)
{
    return e->UserType == def->userType && e->TransportType == def->transportType &&
           e->FloatTransport == def->floatTransport && e->nStates == def->nStates && e->FirstState == def->firstState &&
           e->Attr == def->attr && std::strcmp(e->Unit, def->unit ? def->unit : "") == 0;
}

// Indexes ZafTypeTable without a check, so userType must already be 0 to 9, which
// zafDefineDictEntry ensures. State, Generation and Index are left to the caller.
void applyDefinition(ZafEntry *z, const tZafEntryDef *def)
{
    z->unit = def->unit ? def->unit : "";
    z->e.UserType = def->userType;
    z->e.TransportType = def->transportType;
    z->e.FloatTransport = def->floatTransport;
    z->e.nStates = def->nStates;
    z->e.FirstState = def->firstState;
    z->e.Attr = def->attr & 0xFF;
    z->e.Var = def->var;
    z->e.ApiType = ZafTypeTable[def->userType].ApiType;
    z->sync();
}

// Runs before an insertion, hence the comparison with <=: 7 entries at capacity 7 grow it to 15,
// leaving room for the next one.
void growCapacity(tZafDict *d)
{
    while (d->capacity <= d->total())
        d->capacity = 2 * d->capacity + 1;
}

char stateLetter(int st)
{
    switch (st) {
    case ZafEntry_Stable: return 's';
    case ZafEntry_New: return 'n';
    case ZafEntry_Deleted: return 'd';
    case ZafEntry_Modified: return 'm';
    default: return '?';
    }
}
} // namespace

extern "C" {

// Rows are found by user type, and by wire type when a message is decoded, so their order must not
// change. The 16-bit and 8-bit rows hold 2 or 3 in the fourth column, the indices of int and uint.
const tZafTypeInfo ZafTypeTable[10] = {
    {8, "double", 0, 0, DictGetFPDouble, DictSetFPDouble}, {4, "float", 1, 1, DictGetFPSingle, DictSetFPSingle},
    {4, "int", 8, 2, DictGetInt32, DictSetInt32},          {4, "uint", 9, 3, DictGetUInt32, DictSetUInt32},
    {2, "short", 4, 2, DictGetInt16, DictSetInt16},        {2, "ushort", 5, 3, DictGetUInt16, DictSetUInt16},
    {1, "char", 6, 2, DictGetInt8, DictSetInt8},           {1, "uchar", 7, 3, DictGetUInt8, DictSetUInt8},
    {8, "llong", 10, 8, DictGetInt64, DictSetInt64},       {8, "ullong", 11, 9, DictGetUInt64, DictSetUInt64},
};

int zafRelaxedRedefs = 0;

int ZafGetTypeInfo(unsigned userType, tZafGetFunc *reader, tZafSetFunc *writer, unsigned *size)
{
    // The argument is unsigned, so one test covers both ends. On failure the outputs stay
    // untouched; a null output pointer skips that value.
    if (userType > 9)
        return -1;
    if (reader)
        *reader = ZafTypeTable[userType].Get;
    if (writer)
        *writer = ZafTypeTable[userType].Set;
    if (size)
        *size = ZafTypeTable[userType].Size;
    return 0;
}

// Returns 1 with the position of a match, or 0 with the place where key would keep the order.
// Searching d in a, c, e: mid 1 is c, so lo becomes 2; mid 2 is e, so hi becomes 2, and *pos is 2.
// With n = 0 nothing is compared and *pos is 0.
int _zaf_ust_binsearch(int *pos, const void *key, const void *base, int n, size_t size,
                       int (*compare)(const void *key, const void *elem))
{
    int lo = 0, hi = n;
    const auto *b = static_cast<const char *>(base);
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = compare(key, b + size_t(mid) * size);
        if (c == 0) {
            *pos = mid;
            return 1;
        }
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    *pos = lo;
    return 0;
}

tZafDict *zafCreateDict(int n)
{
    auto *d = new (std::nothrow) tZafDict;
    if (!d)
        return nullptr;
    while (d->capacity < n)
        d->capacity = 2 * d->capacity + 1;
    d->tab.reserve(size_t(d->capacity));
    return d;
}

void zafDeleteDict(tZafDict *d)
{
    delete d;
}

int zafFindDictEntryIdx(int *pos, tZafDict *d, const char *name)
{
    return _zaf_ust_binsearch(pos, name, d->tab.data(), d->count, sizeof d->tab[0], byName);
}

// The new part starts at d->count, so the search result is shifted: with 5 closed entries, place 2
// of the new part is position 7.
int zafFindNewDictEntryIdx(int *pos, tZafDict *d, const char *name)
{
    int p = 0;
    const int found =
        _zaf_ust_binsearch(&p, name, d->tab.data() + d->count, d->total() - d->count, sizeof d->tab[0], byName);
    *pos = d->count + p;
    return found;
}

// Does not see entries added since the last close. The pointer survives insertions, which move the
// unique_ptrs and not the entries, but ends when closing erases a deleted entry.
tZafDictEntry *zafFindDictEntry(tZafDict *d, const char *name)
{
    int pos = 0;
    return zafFindDictEntryIdx(&pos, d, name) ? d->at(pos) : nullptr;
}

// Adds a new entry in sorted position in the new part.
int zafAddDictEntry(tZafDict *d, const tZafEntryDef *def)
{
    int pos = 0;
    // Looks for a duplicate in the new part alone; the caller must already have ruled out the
    // closed part.
    if (zafFindNewDictEntryIdx(&pos, d, def->name))
        return -9;
    auto z = std::make_unique<ZafEntry>();
    z->name = def->name;
    applyDefinition(z.get(), def);
    z->e.State = ZafEntry_New;
    z->e.StateBeforeDel = ZafEntry_New;
    z->e.Generation = d->commitCount;
    z->e.Index = -1;
    growCapacity(d);
    d->tab.insert(d->tab.begin() + pos, std::move(z));
    d->pending += 1;
    d->state = ZafDict_Changed;
    if (def->userType >= 8 && !d->has64) {
        d->has64 = 1;
        ZAF_DBG(ZafDbg_Dict, "ZAF: First 64-bit dict entry defined: %s", def->name);
    }
    return 0;
}

int zafDefineDictEntry(tZafDict *d, const tZafEntryDef *def, int relaxed)
{
    if (!def->name || def->userType > 9 || def->transportType > 9)
        return -9;
    if (def->firstState != 0 && def->nStates == 0)
        return -9;
    if (def->nStates != 0 && def->userType <= ZafType_Float)
        return -9;
    // The wire carries the number of states in one byte.
    if (def->nStates > 255)
        return -9;

    int pos = 0;
    tZafDictEntry *e = nullptr;
    // The second search runs, and overwrites pos, just when the first misses, so after a hit pos
    // belongs to the part where the name was found.
    if (zafFindDictEntryIdx(&pos, d, def->name) || zafFindNewDictEntryIdx(&pos, d, def->name))
        e = d->at(pos);
    if (!e)
        return zafAddDictEntry(d, def);

    ZafEntry *z = d->tab[size_t(pos)].get();
    // An entry that was never committed may be redefined freely, even after a deletion. For a
    // committed one that takes the relaxed mode; otherwise only Var can change.
    const bool wasNew = e->State == ZafEntry_New || (e->State == ZafEntry_Deleted && e->StateBeforeDel == ZafEntry_New);
    if (wasNew || relaxed) {
        if (relaxed && e->State == ZafEntry_Stable && sameDefinition(e, def)) {
            e->Var = def->var;
        } else {
            bool backToStable = false;
            // The first relaxed change of a stable entry keeps a copy of the committed definition.
            // Later redefinitions are compared with it, so changing a unit from m to mm and back
            // to m ends as Stable with nothing pending.
            if (relaxed && e->State == ZafEntry_Stable) {
                z->published = std::make_unique<ZafEntry>();
                z->published->name = z->name;
                z->published->unit = z->unit;
                z->published->e = z->e;
                z->published->sync();
            } else if (relaxed && e->State == ZafEntry_Modified && z->published &&
                       sameDefinition(&z->published->e, def)) {
                z->published.reset();
                backToStable = true;
            }
            const int st = e->State;
            const unsigned before = e->StateBeforeDel;
            applyDefinition(z, def);
            int next = st;
            if (st == ZafEntry_Stable)
                next = ZafEntry_Modified;
            else if (st == ZafEntry_Deleted)
                next = before == ZafEntry_New ? ZafEntry_New : ZafEntry_Modified;
            else if (st == ZafEntry_Modified && backToStable)
                next = ZafEntry_Stable;
            // Catches an entry that was modified, then deleted, and is now redefined as committed:
            // Deleted leads to Modified above, and the match with the copy turns that into Stable.
            if (next == ZafEntry_Modified && relaxed && z->published && sameDefinition(&z->published->e, def)) {
                z->published.reset();
                next = ZafEntry_Stable;
            }
            setState(d, e, next);
            if (next != ZafEntry_Stable || st != ZafEntry_Stable)
                d->state = ZafDict_Changed;
        }
    } else {
        if (e->UserType != def->userType)
            return -9;
        e->Var = def->var;
        // Defining a deleted entry again undoes the deletion by restoring its former state, and
        // setState corrects pending along with it.
        if (e->State == ZafEntry_Deleted)
            setState(d, e, int(e->StateBeforeDel));
    }
    if (def->userType >= 8 && !d->has64) {
        d->has64 = 1;
        ZAF_DBG(ZafDbg_Dict, "ZAF: First 64-bit dict entry defined: %s", def->name);
    }
    // Marks the entry as defined in the current round, which is what spares it in zafPurgeDict.
    e->Generation = d->commitCount;
    return 0;
}

int zafDelDictEntry(tZafDict *d, tZafDictEntry *e)
{
    if (e->State == ZafEntry_Deleted)
        return 0;
    // Must come before setState, which reads it to work out the contribution of a deleted entry.
    e->StateBeforeDel = unsigned(e->State);
    setState(d, e, ZafEntry_Deleted);
    if (e->StateBeforeDel != ZafEntry_New)
        d->state = ZafDict_Changed;
    return 0;
}

int zafUndefDictEntry(tZafDict *d, const char *name)
{
    int pos = 0;
    if (!name)
        return -9;
    if (zafFindDictEntryIdx(&pos, d, name) || zafFindNewDictEntryIdx(&pos, d, name))
        return zafDelDictEntry(d, d->at(pos));
    return -9;
}

// Deletes closed entries that have not been defined again since commitCount last rose. The new
// part is not visited.
void zafPurgeDict(tZafDict *d)
{
    for (int i = 0; i < d->count; ++i)
        if (d->at(i)->Generation < d->commitCount)
            zafDelDictEntry(d, d->at(i));
}

void zafCloseDict(tZafDict *d)
{
    if (d->state == ZafDict_Closed)
        return;
    auto &tab = d->tab;
    // The entry objects are freed here, so pointers to deleted entries end with this call. A delta
    // built afterwards can no longer report those deletions.
    tab.erase(std::remove_if(tab.begin(), tab.end(),
                             [](const std::unique_ptr<ZafEntry> &z) { return z->e.State == ZafEntry_Deleted; }),
              tab.end());
    std::sort(tab.begin(), tab.end(), [](const std::unique_ptr<ZafEntry> &a, const std::unique_ptr<ZafEntry> &b) {
        return std::strcmp(a->name.c_str(), b->name.c_str()) < 0;
    });
    for (size_t i = 0; i < tab.size(); ++i)
        tab[i]->e.Index = int(i);
    d->count = d->total();
    d->everClosed = 1;
    d->state = ZafDict_Closed;
}

// Overwrites Deleted with Stable too, so deleted entries must have been removed by zafCloseDict
// first, or they would come back.
void zafStabilizeDictEntries(tZafDict *d)
{
    for (auto &z : d->tab) {
        z->e.State = ZafEntry_Stable;
        z->published.reset();
        z->sync();
    }
    d->pending = 0;
}

// Copies the current values into a block owned by the caller and points Var there. Each entry gets
// one 8-byte slot, enough for the widest type; a null Var leaves its slot zero. Swapping vectors
// keeps element addresses valid, so the new Var pointers hold while the former block is freed on
// return.
int zafDictParkValues(tZafDict *d, std::vector<uint64_t> *block)
{
    std::vector<uint64_t> fresh(size_t(d->total()) + 1);
    for (int i = 0; i < d->total(); ++i) {
        tZafDictEntry *e = d->at(i);
        if (e->Var)
            std::memcpy(&fresh[size_t(i)], e->Var, ZafTypeTable[e->UserType].Size);
        e->Var = &fresh[size_t(i)];
    }
    // The old block goes only after every entry points into the new one.
    block->swap(fresh);
    return 0;
}

int zafDict2File(tZafDict *d, FILE *f)
{
    if (!f)
        return -1;
    for (int i = 0; i < d->count; ++i) {
        const tZafDictEntry *e = d->at(i);
        char states[32], attrs[4];
        std::snprintf(states, sizeof states, "%d/%d", int(e->nStates), e->FirstState);
        int n = 0;
        if (e->Attr & 0x10)
            attrs[n++] = 'W';
        if (e->Attr & 0x01)
            attrs[n++] = 'M';
        if (e->Attr & 0x20)
            attrs[n++] = 'D';
        if (n == 0)
            attrs[n++] = '-';
        attrs[n] = '\0';
        const char *type = (e->UserType == 0 && e->FloatTransport) ? "double4" : ZafTypeTable[e->UserType].Name;
        std::fprintf(f, "%-31s %-23s %-7s %-7s %s\n", e->Name, *e->Unit ? e->Unit : "-", type, states, attrs);
    }
    return 0;
}

void zafPrintDict(tZafDict *d)
{
    std::printf("*** dict:\n");
    for (int i = 0; i < d->total(); ++i) {
        const tZafDictEntry *e = d->at(i);
        if (i == d->count)
            std::printf("*** new entries (not yet part of the dict):\n");
        std::printf("    ut=%2u, tt=%2u, props=%02x, ns=%3u/fs=%2d, p=%8p st=%c %s [%s]\n", e->UserType,
                    e->TransportType, e->Attr, e->nStates, e->FirstState, e->Var, stateLetter(e->State), e->Name,
                    e->Unit);
    }
}

int zafDictRecount(tZafDict *d, int *nNew, int *nMod, int *nDel)
{
    *nNew = *nMod = *nDel = 0;
    for (int i = 0; i < d->total(); ++i) {
        const tZafDictEntry *e = d->at(i);
        if (e->State == ZafEntry_New)
            ++*nNew;
        else if (e->State == ZafEntry_Modified)
            ++*nMod;
        else if (e->State == ZafEntry_Deleted && i < d->count)
            ++*nDel;
    }
    return *nNew + *nMod + *nDel;
}

void zafDictCheckReport(tZafDict *d)
{
    if (!(ZafDebug & ZafDbg_Dict))
        return;
    int n = 0, m = 0, x = 0;
    const int sum = zafDictRecount(d, &n, &m, &x);
    zafLogger("ZAF: dict: %d (%d) entries, delta=%d vs. %d=%d+%d+%d=new+mod+del (%s)\n", d->count, d->total(),
              d->pending, sum, n, m, x, sum == d->pending ? "OK" : "INCONSISTENT");
}

void *zafDictGetVar(const tZafDictEntry *e, unsigned *apiType, tZafGetFunc *reader, tZafSetFunc *writer)
{
    if (apiType)
        *apiType = e->ApiType;
    ZafGetTypeInfo(e->UserType, reader, writer, nullptr);
    return e->Var;
}

} // extern "C"
