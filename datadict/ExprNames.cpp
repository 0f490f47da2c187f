// ExprNames.cpp — the table of names that run-time expressions know (built-in constants,
// variables and functions, names added at run time), its hash, the resolution of a name against
// a caller's lookup function, that table and the quantity dictionary, and the simulation
// information that the maneuver module feeds in every cycle.
#include "ExprPriv.h"
#include "Log.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

tUDFSimInfo UDF_SimInfo = {0, 0, 0, 0.0, 0.0, 200, 0};

int (*UDF_ManJumpFunc)(int) = nullptr;
int (*UDF_ManJumpStrFunc)(const char *) = nullptr;

namespace vqexpr {
namespace {

constexpr int NBuckets = 503;

struct NameEntry {
    std::string name;
    int kind;
    void *addr;
    int stateSize;
    NameEntry *next;
};

struct NamesTable {
    bool ready = false;
    NameEntry *bucket[NBuckets] = {};
    std::deque<NameEntry> entries; // stable addresses for the chains
};
NamesTable names;

void addEntry(const char *name, int kind, void *addr, int stateSize)
{
    names.entries.push_back(NameEntry{name, kind, addr, stateSize, nullptr});
    NameEntry *e = &names.entries.back();
    unsigned b = nameHash(name, NBuckets);
    e->next = names.bucket[b];
    names.bucket[b] = e;
}

void setupNames()
{
    if (names.ready)
        return;
    names.ready = true;
    for (const tUDFVarFunc *row = StdVarFuncTable; row->Name != nullptr; row++)
        addEntry(row->Name, row->Kind, row->Addr, row->StateSize);
}

bool isFunctionKind(int kind)
{
    return kind >= UDFKind_Func0 && kind <= UDFKind_FuncN;
}

} // namespace

Resolved resolveName(const char *name, int nArgs, bool isTarget, tUDFLookupFunc lookup, void *lookupData,
                     bool mayCreate)
{
    Resolved r;
    const bool qu = std::strncmp(name, "Qu::", 4) == 0;
    if (qu)
        name += 4;

    if (lookup != nullptr) {
        void *addr = nullptr;
        int extra = 0;
        int kind = lookup(lookupData, name, nArgs, isTarget ? 1 : 0, &addr, &extra);
        if (kind != UDFKind_NotFound) {
            r.kind = kind;
            r.addr = addr;
            r.extra = extra;
            return r;
        }
    }

    setupNames();
    for (NameEntry *e = names.bucket[nameHash(name, NBuckets)]; e != nullptr; e = e->next) {
        if (e->name != name)
            continue;
        bool match;
        if (nArgs >= 4)
            match = e->kind == UDFKind_FuncN;
        else
            match = e->kind == UDFKind_Func0 + nArgs ||
                    (nArgs == 0 && e->kind >= UDFKind_Const && e->kind <= UDFKind_DictVar);
        if (!match)
            continue;
        r.kind = (isTarget && e->kind == UDFKind_Const) ? UDFKind_ConstTarget : e->kind;
        r.addr = e->addr;
        r.extra = e->stateSize;
        return r;
    }

    int type = 0;
    if (void *entry = dictLookup(name, &type); entry != nullptr) {
        if (isTarget) {
            r.kind = UDFKind_DictVar;
            r.addr = entry;
            r.extra = type;
        } else if (type >= UDFType_Double && type <= UDFType_UChar) {
            r.kind = UDFKind_Ptr + type - 1;
            r.addr = entry;
        }
        return r;
    }

    if (isTarget) {
        if (qu) {
            if (!mayCreate)
                return r;
            if (void *entry = dictCreateUserDouble(name); entry != nullptr) {
                r.kind = UDFKind_Ptr;
                r.addr = entry;
            }
        } else if (std::strchr(name, '.') == nullptr) {
            r.kind = UDFKind_NewTmp;
        }
    }
    return r;
}

const char *nameOfAddress(const void *addr)
{
    setupNames();
    for (const NameEntry &e : names.entries)
        if (e.addr == addr && !isFunctionKind(e.kind))
            return e.name.c_str();
    for (const NameEntry &e : names.entries)
        if (e.addr == addr)
            return e.name.c_str();
    return nullptr;
}

} // namespace vqexpr

using namespace vqexpr;

extern "C" {

int UDF_AddVarFunc(const char *name, int kind, void *addr, int stateSize)
{
    if (name == nullptr || *name == '\0' || kind < UDFKind_Const || kind > UDFKind_FuncN)
        return -1;
    setupNames();
    addEntry(name, kind, addr, stateSize < 0 ? 0 : stateSize);
    return 0;
}

void UDF_PrintHashStat(void)
{
    setupNames();
    int used = 0, total = 0;
    for (int b = 0; b < NBuckets; b++) {
        int len = 0;
        for (NameEntry *e = names.bucket[b]; e != nullptr; e = e->next)
            len++;
        if (len == 0)
            continue;
        printf("%3d: %3d\n", b, len);
        used++;
        total += len;
    }
    printf("#hash_slots: %d/%d\n", used, NBuckets);
    printf("avg chain:   %d/%d = %5.3f\n", total, used, used > 0 ? (double)total / used : 0.0);
}

void UDF_ResetSimInfo(void)
{
    UDF_SimInfo.ManNo = -1;
    UDF_SimInfo.ManChanges = 0;
    UDF_SimInfo.Cycle = (uint32_t)-1;
    UDF_SimInfo.Time = 0;
    UDF_SimInfo.Distance = 0;
    UDF_SimInfo.SignalBudget = 200;
    UDF_SimInfo.SignalCycle = 0;
}

void UDF_SetSimInfo(int manNo, double time, double distance)
{
    if (manNo != UDF_SimInfo.ManNo) {
        UDF_SimInfo.ManChanges++;
        UDF_SimInfo.ManNo = manNo;
    }
    UDF_SimInfo.Time = time;
    UDF_SimInfo.Distance = distance;
    UDF_SimInfo.Cycle++;
}

} // extern "C"
