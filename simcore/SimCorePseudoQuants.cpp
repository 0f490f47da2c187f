// SimCorePseudoQuants.cpp — pseudo quantities from the file the environment variable VQ_QUANTLIST
// names: dictionary entries of every type, all pointing to one dummy variable, for front ends
// that expect names this program does not compute.
#include "SimCorePriv.h"

#include "DataDict.h"
#include "Log.h"
#include "PathUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double pseudoTarget = 0.0; // every pseudo quantity points here

// Words of a pseudo-quantity line: blank or tab separated, "{...}" may hold blanks.
std::vector<std::string> pseudoWords(const char *line)
{
    std::vector<std::string> words;
    const char *p = line;
    while (*p != '\0' && *p != '\n') {
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == '\0' || *p == '\n')
            break;
        std::string w;
        if (*p == '{') {
            p++;
            while (*p != '\0' && *p != '}' && *p != '\n')
                w += *p++;
            if (*p == '}')
                p++;
        } else {
            while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n')
                w += *p++;
        }
        words.push_back(w);
    }
    return words;
}

} // namespace

extern "C" {

void simCore_AddPseudoQuantities(void)
{
    const char *file = getenv("VQ_QUANTLIST");
    if (emptyText(file))
        return;
    Log("Adding pseudo quantities from %s\n", file);
    const char *why = "";
    FILE *fp = PathOpenRegular(file, "r", &why);
    if (fp == nullptr) {
        LogWarnF(EC_Init, "%s: %s\n", file, why);
        return;
    }
    char line[257];
    int lineNo = 0;
    while (fgets(line, sizeof line, fp) != nullptr) {
        lineNo++;
        const char *p = line;
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p != '{')
            continue;
        std::vector<std::string> w = pseudoWords(p + 1);
        if (w.size() < 6 || w[0].size() > 2047) {
            Log("%s: Syntax error in line %d\n", file, lineNo);
            continue;
        }
        const std::string &name = w[0], &unit = w[1], &type = w[2], &flags = w[4];
        if (DDictGetEntry(name.c_str()) != nullptr)
            continue;
        static const char *const typeNames[DDType_Count] = {"double", "float", "llong", "ullong", "long", "ulong",
                                                            "int",    "uint",  "short", "ushort", "char", "uchar"};
        int t = DDType_Int;
        for (int k = 0; k < DDType_Count; k++)
            if (type == typeNames[k])
                t = k;
        // As DDefLong and DDefULong declare them: 64 bits with the codes of "llong" and "ullong".
        if (t == DDType_Long)
            t = DDType_LLong;
        else if (t == DDType_ULong)
            t = DDType_ULLong;
        int point = flags.find('W') != std::string::npos ? DVA_IO_In : DVA_None;
        DDefMeaning("pseudo quantity of the VQ_QUANTLIST file: a name for front ends, always 0");
        tDDictEntry *e = DDictAddEntry(nullptr, name.c_str(), unit.c_str(), t, &pseudoTarget, point, 0, 0, 0);
        if (e == nullptr)
            continue;
        if (flags.find('M') != std::string::npos)
            DDefAttrib(e, DDICT_ATTR_TIME);
        if (t != DDType_Double && t != DDType_Float)
            DDefStates(e, atoi(w[3].c_str()), atoi(w[5].c_str()));
    }
    fclose(fp);
    Log("Data dictionary contains %d quantities\n", DDictGetCount());
}

} // extern "C"
