// TNOLoad.cpp — loading the outside TNO MF-Tyre/MF-Swift library: where it is, whether the file is
// such a library of an accepted version (its identification text), and loading it by its file
// name while its own directory stands first in PATH, so that the libraries it needs beside it are
// found too.
#include "TireTNOMF61.h"

#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "PlatformCalls.h"
#include "SimCore.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {
constexpr const char *kWho = "TNO MF-Tyre/MF-Swift";

} // namespace

extern "C" {

void *TNO_LoadDll(void)
{
    const tPlatformCalls *pc = PlatformCalls();
    tInfos *sim = SimCore.SimParam;
    const char *key61 = sim != nullptr ? iGetStrOpt(sim, "TNO_MF61.LibPath", nullptr) : nullptr;
    const char *key = sim != nullptr ? iGetStrOpt(sim, "TNO_MF62.LibPath", key61) : key61;
    const std::string path = key != nullptr ? PathJoin(2, SimCore.AppDir != nullptr ? SimCore.AppDir : "", key)
                                            : PathJoin(3, SimCore.ProductDir != nullptr ? SimCore.ProductDir : "",
                                                       "lib64", "tno_delfttyre.dll");

    FILE *f = pc->openFile(path.c_str(), "rb");
    if (f == nullptr) {
        LogErrF(EC_Init, "TNO MF-Tyre/MF-Swifte: Could not find TNO MF-Tyre/MF-Swift library '%s', file doesn't exist",
                path.c_str());
        return nullptr;
    }
    char version[TNO_VERSION_SIZE];
    TNO_ScanIdent(f, version);
    std::fclose(f);
    if (version[0] == '\0') {
        LogErrF(EC_Init, "%s: File is not a TNO MF-Tyre/MF-Swift 6.1 or 6.2 library '%s'", kWho, path.c_str());
        return nullptr;
    }
    if (std::strncmp(version, "6.1", 3) == 0) {
        LogErrF(EC_Init, "%s: Version 6.1 is not supported with 64-bit. Please use version 6.2", kWho);
        return nullptr;
    }

    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        void *h = pc->loadLibrary(path.c_str());
        if (h == nullptr)
            LogErrF(EC_Init, "%s: Could not load TNO MF-Tyre/MF-Swift library '%s': %s", kWho, path.c_str(),
                    pc->loadingErrMsg());
        return h;
    }
    // Without PATH at all the library's directory alone is searched, and PATH is removed again.
    const char *old = pc->getEnv("PATH");
    const std::string oldValue = old != nullptr ? old : "";
    std::string dir = slash == 0 ? std::string("\\") : path.substr(0, slash);
    for (char &ch : dir)
        if (ch == '/')
            ch = '\\';
    const std::string saved = "PATH=" + oldValue;
    const std::string extended = "PATH=" + dir + ";" + oldValue;
    pc->putEnv(extended.c_str());
    const std::string file = path.substr(slash + 1);
    void *h = pc->loadLibrary(file.c_str());
    if (h == nullptr)
        LogErrF(EC_Init, "%s: Could not load TNO MF-Tyre/MF-Swift library '%s': %s", kWho, file.c_str(),
                pc->loadingErrMsg());
    pc->putEnv(saved.c_str());
    return h;
}

} // extern "C"
