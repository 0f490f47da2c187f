// DDictSelect.cpp — whole-dictionary operations: selecting quantities for result storage by name
// or pattern (one by one, from a list file or an infofile key), the infofile dump, the printout to
// the log, and the check of floating quantities for infinite and not-a-number values.
#include "DDictPriv.h"

#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SysUtils.h"
#include "VQMem.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// True when the text selects nothing: empty, a leading newline, only white space up to its end or
// a newline, or a comment.
bool selectsNothing(const char *text)
{
    if (!*text || *text == '\n')
        return true;
    const char *p = text;
    while (*p && *p != '\n' && isWhite(*p))
        ++p;
    return !*p || *p == '\n' || *p == '#';
}

const char *placeLabel(int point)
{
    static const char *const labels[] = {"   ", "In ", "DM ", "VC ", "PTC", "Out", "Prv"};
    if (point < 0)
        return " ? ";
    return point <= DVA_Private ? labels[point] : "*!*";
}

int selectReporting(const char *word, tDDictUnmatchedFunc unmatched, void *context)
{
    const int n = DDictSelect(word);
    if (n == 0 && unmatched != nullptr && !selectsNothing(word))
        unmatched(context, word);
    return n;
}

// An entry's type as the listings name it: four doubles at once as "double4".
const char *typeNameOf(const tDDictEntry *e)
{
    if (e->Type == DDType_Double && (e->Flags & DDICT_FLAG_DOUBLE4))
        return "double4";
    return e->Type >= 0 && e->Type < DDType_Count ? DDTypeInfo[e->Type].Name : "?";
}

} // namespace

extern "C" {

int StrMatch(const char *name, const char *pattern)
{
    if (!name || !pattern)
        return 0;
    // Greedy matching with one back-track point: the last star seen.
    const char *starP = nullptr, *starN = nullptr;
    while (*name) {
        if (*pattern == '*') {
            while (*pattern == '*')
                ++pattern;
            if (!*pattern)
                return 1;
            starP = pattern;
            starN = name;
        } else if (*pattern == *name) {
            ++pattern;
            ++name;
        } else if (starP) {
            pattern = starP;
            name = ++starN;
        } else {
            return 0;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

int DDictSelect(const char *text)
{
    if (!text || selectsNothing(text) || !DDictInitialized)
        return 0;
    if (!std::strchr(text, '*')) {
        tDDictEntry *e = DDictGetEntry(text);
        if (!e)
            return 0;
        e->Selected = 1;
        return 1;
    }
    int n = 0;
    for (int i = 0; i < DDict.nEntries; ++i) {
        if (StrMatch(DDict.Entries[i]->Name, text)) {
            DDict.Entries[i]->Selected = 1;
            ++n;
        }
    }
    return n;
}

int DDictSelectFromFile(const char *path)
{
    return DDictSelectFromFileR(path, nullptr, nullptr);
}

int DDictSelectFromFileR(const char *path, tDDictUnmatchedFunc unmatched, void *context)
{
    FILE *fp = PathOpenRegular(path, "r", nullptr);
    if (!fp)
        return -1;
    int n = 0;
    char piece[256];
    bool lineStart = true;
    while (std::fgets(piece, sizeof piece, fp)) {
        const size_t len = std::strlen(piece);
        const bool lineEnds = len > 0 && piece[len - 1] == '\n';
        if (lineStart && piece[0] != '#') {
            char *p = piece;
            while (*p && isWhite(*p))
                ++p;
            char *end = p;
            while (*end && !isWhite(*end))
                ++end;
            *end = '\0';
            n += selectReporting(p, unmatched, context);
        }
        lineStart = lineEnds; // the rest of an overlong line is behind the word: ignored
    }
    std::fclose(fp);
    return n;
}

int DDictSelectFromInfoKey(tInfos *inf, const char *key)
{
    return DDictSelectFromInfoKeyR(inf, key, nullptr, nullptr);
}

int DDictSelectFromInfoKeyR(tInfos *inf, const char *key, tDDictUnmatchedFunc unmatched, void *context)
{
    char **lines = inf && key ? InfoFetchTxt(inf, key) : nullptr;
    if (!lines)
        return -1;
    int n = 0;
    static const char *const seps = " \t,;:\n\r";
    for (char **l = lines; *l; ++l) {
        std::string line = *l;
        size_t pos = 0;
        while (pos < line.size()) {
            pos = line.find_first_not_of(seps, pos);
            if (pos == std::string::npos)
                break;
            const size_t end = std::min(line.find_first_of(seps, pos), line.size());
            n += selectReporting(line.substr(pos, end - pos).c_str(), unmatched, context);
            pos = end;
        }
    }
    InfoFreeTxt(lines);
    return n;
}

tDDictEntry **DDictGetSelected(int *count)
{
    int cap = 60, n = 0;
    auto **list = static_cast<tDDictEntry **>(VQ_Malloc(sizeof(tDDictEntry *) * size_t(cap)));
    for (int i = 0; i < DDict.nEntries && DDictInitialized; ++i) {
        if (!DDict.Entries[i]->Selected)
            continue;
        if (n == cap) {
            cap *= 2;
            list = static_cast<tDDictEntry **>(VQ_Realloc(list, sizeof(tDDictEntry *) * size_t(cap)));
        }
        list[n++] = DDict.Entries[i];
    }
    if (count)
        *count = n;
    return list;
}

void DDictSelectionReset(void)
{
    for (int i = 0; i < DDict.nEntries; ++i)
        DDict.Entries[i]->Selected = 0;
}

int DDictDumpDict(const char *path, const char *testRun)
{
    tInfos *inf = InfoNew();
    if (!inf)
        return 1;
    InfoAddLineBehind(inf, nullptr, "");
    InfoAddLineBehind(inf, nullptr, "# !!! Automatically generated file, do not edit !!!");
    InfoAddLineBehind(inf, nullptr, "");
    InfoSetStrF(inf, "FileIdent", "Velmotra-DataDict %d", 2);
    char date[64];
    const time_t now = std::time(nullptr);
    GetLocalDateStr(date, sizeof date, "%Y-%m-%d %H:%M:%S", &now);
    InfoSetStrF(inf, "FileCreator", "Velmotra %s", date);
    InfoSetTxtV(inf, "Description", "All DataDictionary entries as created by testrun", testRun, nullptr);
    InfoAddLineBehind(inf, nullptr, "");
    std::vector<std::string> lines;
    lines.reserve(size_t(DDict.nEntries));
    for (int i = 0; i < DDict.nEntries; ++i)
        lines.push_back(std::string(DDict.Entries[i]->Name) + " \"" + DDict.Entries[i]->Unit + "\"");
    std::vector<const char *> ptrs;
    for (const std::string &l : lines)
        ptrs.push_back(l.c_str());
    ptrs.push_back(nullptr);
    InfoSetTxt(inf, "DDict", ptrs.data());
    // What each quantity means and which source file declared it, for the quantity reference.
    lines.clear();
    for (int i = 0; i < DDict.nEntries; ++i)
        if (*DDictGetMeaning(DDict.Entries[i]))
            lines.push_back(std::string(DDict.Entries[i]->Name) + "\t" + DDictGetDeclarer(DDict.Entries[i]) + "\t" +
                            DDictGetMeaning(DDict.Entries[i]));
    ptrs.clear();
    for (const std::string &l : lines)
        ptrs.push_back(l.c_str());
    ptrs.push_back(nullptr);
    InfoSetTxt(inf, "DDict.Meaning", ptrs.data());
    InfoAddLineBehind(inf, nullptr, "");
    const int rc = path ? iWrite(inf, path) : -1;
    const int err = errno; // why the write failed, for the caller's message
    InfoDelete(inf);
    errno = err;
    return rc == 0 ? 0 : 1;
}

void DDictInfoPrint(void)
{
    Log("DDictEntries = %d\n", DDict.nEntries);
    for (int i = 0; i < DDict.nEntries; ++i) {
        const tDDictEntry *e = DDict.Entries[i];
        const char *typeName = typeNameOf(e);
        Log("%-32s\t%-12s DVA:%s %-5s %-12s  %2d:%2d  %d  %p\n", e->Name, *e->Unit ? e->Unit : "\"\"",
            placeLabel(e->DVAPlace), (e->Flags & DDICT_FLAG_FAKED) ? "faked" : "", typeName, e->FirstState, e->nStates,
            e->Selected, e->Var);
    }
}

void DDictPrint(FILE *out)
{
    std::fprintf(out, "%d quantities (name, unit, type, meaning)\n", DDict.nEntries);
    for (int i = 0; i < DDict.nEntries; ++i) {
        const tDDictEntry *e = DDict.Entries[i];
        const char *typeName = typeNameOf(e);
        std::fprintf(out, "%-32s %-10s %-8s %s\n", e->Name, *e->Unit ? e->Unit : "-", typeName,
                     *DDictGetMeaning(e) ? DDictGetMeaning(e) : "(no meaning given)");
    }
    std::fflush(out);
}

int DDictValidate(int all, double time)
{
    int n = 0;
    for (int i = 0; i < DDict.nEntries; ++i) {
        tDDictEntry *e = DDict.Entries[i];
        if (!all && (e->Flags & DDICT_FLAG_NONFINITE))
            continue;
        if (e->Type != DDType_Double && e->Type != DDType_Float)
            continue;
        if (std::isfinite(e->GetFunc(e->Var)))
            continue;
        Log("T=%.4f: Detected Inf/NaN in quantity: %s\n", time, e->Name);
        e->Flags |= DDICT_FLAG_NONFINITE;
        ++n;
    }
    return n;
}

void DDictValidate_Restart(void)
{
    for (int i = 0; i < DDict.nEntries; ++i)
        DDict.Entries[i]->Flags &= ~DDICT_FLAG_NONFINITE;
}

} // extern "C"
