// IOConfig.cpp — the named input/output configurations of the application and which of them the
// command line selected; the program itself ships only "none".
#include "App.h"

#include "Log.h"
#include "Zaf.h"

#include <cstring>
#include <string>

int IO_None = 1;

namespace {

tIOConfig builtinTable[] = {
    {&IO_None, "none", "No I/O"},
    {nullptr, nullptr, nullptr},
};

tIOConfig *table = builtinTable;
std::string defaultList;
bool haveDefault = false;
bool defaultActive = false;
bool selectionMade = false;

// Selects every configuration of a comma-separated list; 1 (and no selection) for an unknown name.
int applyList(const char *list)
{
    std::string all = list != nullptr ? list : "";
    size_t pos = 0;
    for (;;) {
        size_t comma = all.find(',', pos);
        std::string word = all.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        tIOConfig *cfg = IO_LookupConfig(word.c_str());
        if (cfg == nullptr) {
            LogErrF(EC_Init, "Unknown I/O configuration '%s'. Possible values: %s", word.c_str(),
                    IO_ListNames(nullptr, 0));
            IO_SelectNone();
            return 1;
        }
        if (cfg->Selected == &IO_None) {
            IO_SelectNone();
        } else {
            *cfg->Selected = 1;
            IO_None = 0;
        }
        if (comma == std::string::npos)
            return 0;
        pos = comma + 1;
    }
}

} // namespace

extern "C" {

void IO_SetConfigurations(tIOConfig *newTable)
{
    table = newTable != nullptr ? newTable : builtinTable;
    IO_SelectNone();
    defaultList.clear();
    haveDefault = defaultActive = selectionMade = false;
}

tIOConfig *IO_GetConfigurations(void)
{
    return table;
}

tIOConfig *IO_LookupConfig(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (tIOConfig *cfg = table; cfg->Selected != nullptr; cfg++)
        if (cfg->Name != nullptr && strcmp(cfg->Name, name) == 0)
            return cfg;
    return nullptr;
}

int IO_Select(const char *list)
{
    if (defaultActive) {
        defaultActive = false;
        IO_SelectNone();
    }
    selectionMade = true;
    return applyList(list);
}

int IO_SelectDefault(const char *list)
{
    defaultList = list != nullptr ? list : "";
    haveDefault = defaultActive = true;
    if (selectionMade)
        return 0;
    IO_SelectNone();
    if (applyList(list) != 0) {
        IO_SelectNone();
        return 1;
    }
    return 0;
}

void IO_SelectNone(void)
{
    for (tIOConfig *cfg = table; cfg->Selected != nullptr; cfg++)
        *cfg->Selected = 0;
    IO_None = 1;
}

int IO_CountSelected(void)
{
    if (IO_None)
        return 0;
    int n = 0;
    for (tIOConfig *cfg = table; cfg->Selected != nullptr; cfg++)
        if (cfg->Selected != &IO_None && *cfg->Selected)
            n++;
    return n;
}

// Names that would not fit into the buffer are left out, so the text never overruns it.
char *IO_ListNames(char *buffer, int onlySelected)
{
    static char staticBuf[IO_NAMES_BUFSIZE];
    char *out = buffer != nullptr ? buffer : staticBuf;
    size_t len = 0;
    out[0] = '\0';
    for (tIOConfig *cfg = table; cfg->Selected != nullptr; cfg++) {
        if (cfg->Name == nullptr || (onlySelected && !*cfg->Selected))
            continue;
        size_t need = strlen(cfg->Name) + (len > 0 ? 1 : 0);
        if (len + need >= IO_NAMES_BUFSIZE)
            break;
        if (len > 0)
            out[len++] = ' ';
        strcpy(out + len, cfg->Name);
        len += strlen(cfg->Name);
    }
    return out;
}

const char *IO_GetDefault(void)
{
    return haveDefault ? defaultList.c_str() : nullptr;
}

void SimCore_ZafSend_IOConfig(void)
{
    // The names of the selected configurations, each with its zero, then two zeros; the message
    // stays within the size of a command-channel message.
    constexpr size_t kMaxMsg = 16384;
    std::string m("sioc\0\0\0\0", 8);
    for (tIOConfig *c = IO_GetConfigurations(); c != nullptr && c->Selected != nullptr; c++) {
        std::string name = c->Name != nullptr ? c->Name : "";
        if (m.size() + name.size() + 1 > kMaxMsg)
            break;
        m += name;
        m += '\0';
    }
    m += std::string(2, '\0');
    ZafsSendAppMsg(2, m.data(), (int)m.size());
}

} // extern "C"
