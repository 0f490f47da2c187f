// AppInfo.cpp — the built program's identification: printed with the compile information ("-V")
// and exported into the configuration file together with the I/O configurations.
#include "App.h"

#include "KVTDriver.h"
#include "Log.h"
#include "Road.h"

#include <string>
#include <vector>

namespace {

void logList(const char *title, const char *const *list)
{
    Log("%s", title);
    for (const char *const *p = list; p != nullptr && *p != nullptr; p++)
        Log("\t\t\t%s\n", *p);
}

void emptyLineBehind(tInfos *inf, const char *key)
{
    InfoAddLineBehind(inf, key, "");
}

} // namespace

extern "C" {

void App_InfoPrint(void)
{
    const tAppStartInfo &a = AppStartInfo;
    Log("App.Version\t%s #%s (%s)\n", a.App_Version, a.App_BuildVersion, SimCoreInfo.Version);
    Log("App.Compiled\t%s@%s %s\n", a.App_CompileUser, a.App_CompileSystem, a.App_CompileTime);
    logList("App.CompileFlags:\n", a.App_CompileFlags);
    logList("App.Libs:\n", a.App_Libs);
    logList("App.Suffixes:\n", a.App_Suffixes);
    logList("App.Keys:\n", a.App_Keys);
    Log("App.Version.Driver =\t%s\n", KVTDrv_LibVersion);
    Log("App.Version.Road =\t%s\n", RoadLibVersion);
}

int App_ExportConfig(void)
{
    tInfos *inf = SimCore.ConfigExport;
    if (inf == nullptr)
        return 0;
    const tAppStartInfo &a = AppStartInfo;
    InfoSetStr(inf, "Application.Version", a.App_Version);
    InfoSetStr(inf, "Application.BuildVersion", a.App_BuildVersion);
    InfoSetStr(inf, "Application.CompileTime", a.App_CompileTime);
    InfoSetStr(inf, "Application.CompileUser", a.App_CompileUser);
    InfoSetStr(inf, "Application.CompileSystem", a.App_CompileSystem);
    const char *last = "Application.CompileSystem";
    if (a.App_CompileFlags != nullptr) {
        InfoSetTxt(inf, "Application.CompileFlags", a.App_CompileFlags);
        last = "Application.CompileFlags";
    }
    emptyLineBehind(inf, last);
    if (a.App_Libs != nullptr) {
        InfoSetTxt(inf, "Application.Libs", a.App_Libs);
        last = "Application.Libs";
    }
    emptyLineBehind(inf, last);
    InfoSetStr(inf, "Application.Version.Driver", KVTDrv_LibVersion);
    InfoSetStr(inf, "Application.Version.Road", RoadLibVersion);
    emptyLineBehind(inf, "Application.Version.Road");

    // Names straight from the table: a long list is not cut by the size of a name buffer.
    std::vector<const char *> names;
    for (tIOConfig *cfg = IO_GetConfigurations(); cfg->Selected != nullptr && names.size() < 41; cfg++)
        if (cfg->Name != nullptr)
            names.push_back(cfg->Name);
    names.push_back(nullptr);
    InfoSetTxt(inf, "IO.Configs", names.data());
    emptyLineBehind(inf, "IO.Configs");
    return 0;
}

} // extern "C"
