// FMU.cpp — the FMU layer as far as the rest of the program needs it so far: the adapter table of
// the model classes, finding an FMU by name in the project's "Plugins" directory, and the table of
// OSMP inputs. Running FMUs is not part of this build yet.
#include "FMU.h"

#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"

#include <array>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Keeps three tables in memory: the adapter descriptor of each model class, the variables declared
// for it, and the OSMP inputs. A class has to be registered before its variables can be declared,
// because the declaring calls check the adapter table first. Looking up an adapter combines that
// table with a check for a readable FMU on disk. The names of the registered classes also go into
// the plug-interfaces file, whose version number later decides whether the file is outdated.
struct Proxy {
    bool registered = false;
    tModelDescr descr{};
};
// Indexed directly by the model class number. Classes run from 1 to ModelClass_Last, so the array
// has one extra element and slot 0 stays unused.
std::array<Proxy, ModelClass_Last + 1> proxies;

// The adapter variables declared per class and direction (0 input, 1 output, 2 parameter).
struct FMUVar {
    int direction;
    std::string name;
};
// Uses the same index as proxies. Replacing an adapter leaves the variables declared earlier for
// its class in place.
std::array<std::vector<FMUVar>, ModelClass_Last + 1> proxyVars;

// Common path of the three FMU_Add functions; func only names the caller in the messages. Returns
// 0, or -1 after logging, and a rejected variable is not stored.
int addVar(const char *func, int direction, int modelClass, const char *name, void *addr, long offset)
{
    const char *n = name != nullptr ? name : "";
    const char *cls = Model_Class2Str((unsigned)modelClass);
    // Only the combination of both is refused: an address with offset 8 fails, while a null
    // address with offset 0 passes, since 0 is a valid offset to the start of a record.
    if (addr != nullptr && offset != 0) {
        LogErrF(EC_Init, "%s(%s::%s): Either addr or offset must be null", func, cls, n);
        return -1;
    }
    // The range test must stay in front of the table access, which would otherwise index outside
    // the array.
    if (modelClass < 1 || modelClass > ModelClass_Last || !proxies[(size_t)modelClass].registered) {
        LogErrF(EC_Init, "%s(%s::%s): Modelclass proxy not registered", func, cls, n);
        return -1;
    }
    // A name is unique per direction only: "x" may be both an input and an output of a class, but
    // not an input twice.
    for (const FMUVar &v : proxyVars[(size_t)modelClass])
        if (v.name == n && v.direction == direction) {
            LogErrF(EC_Init, "%s(%s::%s): Invalid redefinition", func, cls, n);
            return -1;
        }
    proxyVars[(size_t)modelClass].push_back(FMUVar{direction, n});
    return 0;
}

struct OSMPInput {
    std::string name;
    tOSMPCreateFunc create;
    tOSMPReleaseFunc release;
};
std::vector<OSMPInput> osmpInputs;

// An FMU name is one path component: it may not climb out of "Plugins" or name a hidden file.
bool plainName(const std::string &name)
{
    // "Radar" passes; "", ".Radar", "../Radar" and "a\b" do not.
    return !name.empty() && name[0] != '.' && name.find_first_of("/\\") == std::string::npos;
}

// An FMU named N exists when "Plugins/N.fmu" below the project directory is readable.
bool fetch(const char *name)
{
    std::string n = name != nullptr ? name : "";
    if (!plainName(n))
        return false;
    std::string file = n + ".fmu";
    const char *path = PathJoin(3, SimCore.AppDir != nullptr ? SimCore.AppDir : "", "Plugins", file.c_str());
    return access(path, R_OK) == 0;
}

} // namespace

extern "C" {

void FMU_Init(void)
{
    // Emptying the tables here as well as in FMU_Cleanup lets a repeated start begin without
    // leftovers from the previous one.
    proxies = {};
    proxyVars = {};
    osmpInputs.clear();
}

void FMU_Cleanup(void)
{
    proxies = {};
    proxyVars = {};
    osmpInputs.clear();
}

void FMU_RegisterProxy(int modelClass, const tModelDescr *descr)
{
    if (modelClass < 1 || modelClass > ModelClass_Last || descr == nullptr)
        return;
    // A second registration warns but still wins: the new descriptor overwrites the old one.
    Proxy &p = proxies[(size_t)modelClass];
    if (p.registered)
        LogWarnF(EC_Init, "FMU_Register_Proxy(): redefine already-registered %s-proxy",
                 Model_Class2Str((unsigned)modelClass));
    p.registered = true;
    // The descriptor is copied, so the caller's structure need not outlive the call.
    p.descr = *descr;
}

const tModelDescr *FMU_LookupProxy(int modelClass, const char *name)
{
    if (modelClass < 1 || modelClass > ModelClass_Last)
        return nullptr;
    const Proxy &p = proxies[(size_t)modelClass];
    // The disk is asked on each lookup of a registered class, so a newly added FMU is found
    // without a restart. The pointer refers to the table itself: a later registration changes what
    // it shows, and FMU_Init or FMU_Cleanup clears it.
    return p.registered && fetch(name) ? &p.descr : nullptr;
}

int FMU_AddInput(int modelClass, const char *name, const char *, int, void *addr, long offset)
{
    return addVar("FMU_AddInput", 0, modelClass, name, addr, offset);
}

int FMU_AddOutput(int modelClass, const char *name, const char *, int, void *addr, long offset)
{
    return addVar("FMU_AddOutput", 1, modelClass, name, addr, offset);
}

int FMU_AddParam(int modelClass, const char *name, const char *, int, void *addr, long offset)
{
    return addVar("FMU_AddParam", 2, modelClass, name, addr, offset);
}

tFMU *FMU_Lookup(int, const char *)
{
    return nullptr;
}

tFMUSlave *FMUSlave_New(tFMU *, void *, const char *, tInfos *, double)
{
    return nullptr;
}

int FMUSlave_Calc(tFMUSlave *, void *, double)
{
    return -1;
}

void FMUSlave_Delete(tFMUSlave *) {}

void FMUSlave_SetContext(tFMUSlave *, void *) {}

int FMUSlave_SetAddr(tFMUSlave *, const char *, void *)
{
    return -1;
}

int FMU_WritePlugIFs(const char *path)
{
    tInfos *inf = InfoNew();
    InfoSetStr(inf, "FileIdent", "Velmotra-PlugInterfaces 1");
    InfoSetInt(inf, "FileVersion", SimCoreInfo.NumVersion);
    std::vector<const char *> classes;
    for (int c = 1; c <= ModelClass_Last; c++)
        if (proxies[(size_t)c].registered)
            classes.push_back(Model_Class2Str((unsigned)c));
    // The terminating null also keeps the list valid when no class is registered.
    classes.push_back(nullptr);
    InfoSetTxt(inf, "ModelClasses", classes.data());
    // The write is skipped when preparing the path fails; both failures end in the same message
    // and -1.
    int rc = PathCreateWOFN(path) == 0 && iWrite(inf, path) == 0 ? 0 : -1;
    if (rc != 0)
        LogErrF(EC_Init, "Can't write plugin interface file '%s'", path != nullptr ? path : "");
    InfoDelete(inf);
    return rc;
}

int FMU_PlugIFsOutdated(const char *path)
{
    if (path == nullptr || !PathIsFile(path))
        return 1;
    tInfos *inf = InfoNew();
    // Stays -1 when the file can't be read or has no version, which is below a program version of
    // 0 or more. With program version 12, a file with 11 is outdated, one with 12 or 13 is not.
    int version = -1;
    if (InfoRead(nullptr, inf, path) == 0)
        version = iGetIntOpt(inf, "FileVersion", -1);
    InfoDelete(inf);
    return version < SimCoreInfo.NumVersion ? 1 : 0;
}

void FMU_TestRun_Start(void)
{
}

int FMU_Register_OSMP_Input(tOSMPCreateFunc create, tOSMPReleaseFunc release, const char *name)
{
    if (create == nullptr) {
        LogErrF(EC_Init, "Argument 'CreateProtobuf' of function FMU_Register_OSMP_Input must not be NULL.");
        return -1;
    }
    if (release == nullptr) {
        LogErrF(EC_Init, "Argument 'ReleaseProtobuf' of function FMU_Register_OSMP_Input must not be NULL.");
        return -1;
    }
    std::string n = name != nullptr ? name : "";
    // A null name was turned into "" above and takes part in this comparison, so only one input
    // can be registered without a name.
    for (const OSMPInput &in : osmpInputs) {
        if (in.name == n) {
            LogErrF(EC_Init, "An OSMP input with identifier '%s' has already been registered.", n.c_str());
            return -1;
        }
    }
    osmpInputs.push_back(OSMPInput{n, create, release});
    return 0;
}

} // extern "C"
