// FMUCatalog.cpp — the catalogue of the project's FMUs: finds an FMU by model class and name below
// "Plugins", unpacks its archive when needed, reads its wiring file and model description, keeps
// the record across test runs (read again when its files changed), loads its library with a use
// count, maps FMI instances back to their FMU and holds the logging settings.
#include "FMUPriv.h"

#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"
#include "SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Keeps one record per fetched FMU in a list that outlives a test run, together with the logging
// and location settings that new records take over. FMU_Init comes first, then FMU_TestRun_Start
// reads the settings of the run, and FMU_Fetch builds or reuses records that FMU_Lookup later
// finds by class and name. FMU_LoadLibrary and FMU_UnloadLibrary count the users of a record's
// library. While that count is above zero, FMU_Fetch neither imports the archive again nor
// replaces the record, because instances hold pointers into both.
int _FMUDebug = 0;
double FMU_LoggingStart = 0;
// Null-terminated list owned here and released with InfoFreeTxt. readRecord merges it with the
// FMU's own exclusions, so it has to be set before an FMU is read.
char **FMU_LoggingCategs = nullptr;
FILE *FMU_LogFp = nullptr;
int FMU_SuppressedLogCount = 0;
int (*FMU_LoggingFilterHook)(const char *, const char *, const char *) = nullptr;
char **FMU_LocationFormat = nullptr;

void fmuProxy_Clear(void); // FMUProxy.cpp

namespace {

// Owns the records; they are released through fmu_FreeRecord. Their order carries no meaning,
// since removeRecord moves the last one into a gap.
std::vector<tFMU *> FMUs;
// Pairs of an instance and its FMU. Neither pointer is owned, so clearing the list frees no
// instance and no record.
std::vector<std::pair<void *, tFMU *>> FMUInstances;

const char *orEmpty(const char *s)
{
    return s != nullptr ? s : "";
}

void freeTxt(char **&list)
{
    InfoFreeTxt(list);
    list = nullptr;
}

// The number of slashes behind "file:" for the FMU: "FMU.LocationFormat" or 3.
int locationSlashes(const std::string &name)
{
    // Each line holds a name, a blank or tab, and a number; the first line for this name decides.
    // Comments and lines without a separator are passed over.
    for (char **l = FMU_LocationFormat; l != nullptr && *l != nullptr; l++) {
        const char *line = *l;
        if (line[0] == '#')
            continue;
        const char *end = strchr(line, ' ');
        if (end == nullptr)
            end = strchr(line, '\t');
        if (end == nullptr || std::string(line, (size_t)(end - line)) != name)
            continue;
        double n = strtod(end + 1, nullptr);
        // Accepts 1 up to just below 4 and cuts off the fraction, so 2.9 gives 2. Text that is no
        // number reads as 0 and falls back to 3.
        return n >= 1 && n < 4 ? (int)n : 3;
    }
    return 3;
}

std::string locationURI(const std::string &name, const std::string &path)
{
    std::string dir;
    // A relative path is made absolute with the current directory, because the URI must still hold
    // when it is read elsewhere.
    if (path.empty() || path[0] != '/') {
        char cwd[4096];
        char *conv = PathConv2KVF(getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".");
        dir = orEmpty(conv);
        free(conv);
        dir += "/" + path;
    } else {
        dir = path;
    }
    int slashes = locationSlashes(name);
    if (!dir.empty() && dir[0] == '/')
        slashes--;
    return "file:" + std::string((size_t)slashes, '/') + dir;
}

// The file must exist: a missing one asks for a new import.
bool requireFile(const std::string &name, const std::string &path, int64_t *mtime)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            LogErrF(EC_Init, "FMU '%s': File '%s' missing, please (re-)import FMU", name.c_str(), path.c_str());
        else
            Log("%s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    *mtime = (int64_t)st.st_mtime;
    return true;
}

// Lines of the key appended, sorted, without empty lines, comments and repetitions.
char **categsFromKey(char **base, tInfos *inf, const char *key)
{
    char **lines = nullptr;
    if (InfoGetTxt(&lines, inf, key) != 0)
        lines = nullptr;
    char **out = fmu_SortedCategs(base, lines);
    free(lines);
    return out;
}

// A sensor model's OSI messages, once its library is loaded, stay registered in the protobuf library
// that the program and the model share, which refuses to take them again when the library is
// loaded anew (and aborts): the library of an FMU with OSMP buffers stays loaded to the program's
// end, and loading it again finds it loaded.
void releaseLibrary(const tFMU *fmu, void *library)
{
    if (fmu->osmp == nullptr)
        VQ_UnloadLibrary(library);
}

void removeRecord(tFMU *fmu)
{
    auto it = std::find(FMUs.begin(), FMUs.end(), fmu);
    // Fills the gap with the last entry instead of shifting the rest, so a caller must not keep
    // indexes or iterators into FMUs across this call.
    if (it != FMUs.end()) {
        *it = FMUs.back();
        FMUs.pop_back();
    }
    fmu_FreeRecord(fmu);
}

// Reads the wiring file and the model description of a new record; false after logging.
bool readRecord(tFMU *fmu, const std::string &path)
{
    // On false the record may be half filled, for example with a wiring file but no binary path.
    // The caller has to release it with fmu_FreeRecord, not with a plain delete.
    const char *N = fmu->name.c_str();
    fmu->wiring = InfoNew();
    if (iRead2(nullptr, fmu->wiring, fmu->wiringPath.c_str(), nullptr) < 0)
        return false;
    tInfos *w = fmu->wiring;
    InfoTraceReads(w);
    if (InfoKeyKind(w, "FileIdent") != 0 && SimCore_ParseFileIdent(w, "PlugInfo", 1, 1, nullptr) != 0)
        return false;
    const char *pluginfoName = iGetStr(w, "FMU.Name");
    if (pluginfoName == nullptr)
        return false;
    std::string declaredName = pluginfoName;
    const char *guidKey = iGetStrOpt(w, "FMU.GUID", nullptr);
    std::string pluginfoGuid = orEmpty(guidKey);
    bool hasGuid = guidKey != nullptr;

    // The plain key wins over the one with the FMU prefix. If neither is present, the plain one is
    // read all the same, and a null result ends the read below.
    const char *cls = InfoKeyKind(w, "Modelclass") != 0       ? iGetStr(w, "Modelclass")
                      : InfoKeyKind(w, "FMU.Modelclass") != 0 ? iGetStr(w, "FMU.Modelclass")
                                                              : iGetStr(w, "Modelclass");
    if (cls == nullptr)
        return false;
    int modelClass = Model_LookupClass(cls);
    if (modelClass <= 0) {
        LogErrF(EC_Init, "%s: Invalid modelclass '%s'\n", fmu->wiringPath.c_str(), cls);
        return false;
    }
    fmu->modelClass = (unsigned)modelClass;

    fmu->initParamStartValues = iGetBoolOpt(w, "FMU.InitParamStartValues", 1);
    fmu->debugLogging = iGetBoolOpt(w, "FMU.DebugLogging", 0);
    fmu->loggingStart = FMU_LoggingStart;
    // The FMU's own start time can delay logging but not bring it forward. With a global start of
    // 5, a value of 2 leaves 5 and a value of 8 gives 8; the default -1 stands for not given.
    double start = iGetDblOpt(w, "FMU.Logging.Start", -1);
    if (start >= 0 && start > fmu->loggingStart)
        fmu->loggingStart = start;
    fmu->suppressed = 0;
    // The FMU's exclusions are added to the global ones; a wiring file cannot bring back a
    // category that is excluded globally.
    fmu->excludedCategs = categsFromKey(FMU_LoggingCategs, w, "FMU.Logging.ExcludeCategs");
    if (_FMUDebug) {
        for (char **c = fmu->excludedCategs; c != nullptr && *c != nullptr; c++)
            Log("FMU: FMU '%s': Exclude log category '%s'\n", N, *c);
        if (fmu->loggingStart != 0)
            Log("FMU: FMU '%s': Logging will start at Time = %g\n", N, fmu->loggingStart);
    }

    const char *aux = iGetStrOpt(w, "FMU.AuxiliaryModel", nullptr);
    if (aux != nullptr) {
        if (aux[0] != '_') {
            LogErrF(EC_Init, "FMU '%s': FMU.AuxiliaryModel: Auxiliary models must start with an underscore (_)", N);
            return false;
        }
        if (fmu->name == aux) {
            LogWarnF(EC_Init, "FMU '%s': FMU.AuxiliaryModel must not reference the FMU itself", N);
            return false;
        }
        fmu->auxModel = aux;
        fmu->hasAuxModel = true;
    }

    FILE *fp = fopen(fmu->descrPath.c_str(), "rb");
    if (fp == nullptr) {
        LogErrF(EC_Init, "%s: %s", fmu->descrPath.c_str(), strerror(errno));
        return false;
    }
    int rc = fmuDescr_Read(fmu, fp);
    fclose(fp);
    if (rc != 0)
        return false;

    // This has to wait for fmuDescr_Read, since no earlier step here sets guid. A mismatch is just
    // a warning and the record stays usable; without a GUID in the wiring file, the names alone
    // are compared.
    if (declaredName != fmu->name || (hasGuid && pluginfoGuid != fmu->guid))
        LogWarnF(EC_Init, "%s: pluginfo-file from different FMU '%s' (name/GUID mismatch)", fmu->wiringPath.c_str(),
                 declaredName.c_str());

    // Built from the model identifier, which may differ from the FMU's name: the directory follows
    // the name, the library file follows the identifier.
    fmu->binaryPath = path + "/binaries/" + SimCoreInfo.Arch + "/" + fmu->modelIdentifier + ".so";
    struct stat st {};
    if (stat(fmu->binaryPath.c_str(), &st) != 0) {
        if (errno == ENOENT)
            LogErrF(EC_Init, "FMU '%s': Platform-specific binary '%s' missing, please (re-)import FMU", N,
                    fmu->binaryPath.c_str());
        else
            LogErrF(EC_Init, "%s: %s\n", fmu->binaryPath.c_str(), strerror(errno));
        return false;
    }
    fmu->binaryTime = (int64_t)st.st_mtime;
    return true;
}

// Treats the function table as a plain row of pointers and fills slot i with the symbol for
// names[i]. The prefix completes the name: "fmi2" and "DoStep" give "fmi2DoStep". It stops at the
// first missing symbol with the earlier slots already filled, so the caller must clear the table
// on false.
template <class Table>
bool lookupAll(void *library, const std::string &prefix, const char *const *names, Table *table, std::string *missing)
{
    auto *slots = reinterpret_cast<void **>(table);
    for (size_t i = 0; names[i] != nullptr; i++) {
        std::string symbol = prefix + names[i];
        void *f = VQ_GetSymbol(library, symbol.c_str());
        if (f == nullptr) {
            *missing = symbol;
            return false;
        }
        slots[i] = f;
    }
    return true;
}

// The order must equal the order of the members in tFMI1Functions, because lookupAll assigns by
// position. These names are complete, and the library puts its model identifier and an underscore
// before them.
const char *const fmi1Names[] = {
    "fmiGetVersion",        "fmiInstantiateSlave", "fmiInitializeSlave", "fmiTerminateSlave",
    "fmiFreeSlaveInstance", "fmiDoStep",           "fmiCancelStep",      "fmiGetReal",
    "fmiSetReal",           "fmiGetInteger",       "fmiSetInteger",      "fmiGetBoolean",
    "fmiSetBoolean",        "fmiGetString",        "fmiSetString",       nullptr};
const char *const fmi2Names[] = {"GetVersion",
                                 "Instantiate",
                                 "SetupExperiment",
                                 "EnterInitializationMode",
                                 "ExitInitializationMode",
                                 "Terminate",
                                 "FreeInstance",
                                 "DoStep",
                                 "CancelStep",
                                 "GetReal",
                                 "SetReal",
                                 "GetInteger",
                                 "SetInteger",
                                 "GetBoolean",
                                 "SetBoolean",
                                 "GetString",
                                 "SetString",
                                 nullptr};
// Compares the number of slots with fixed counts, so a new table member needs a new name and a new
// count here. The order is not checked and has to be kept by hand.
static_assert(sizeof(tFMI1Functions) == 15 * sizeof(void *) && sizeof(tFMI2Functions) == 17 * sizeof(void *),
              "one slot per looked-up function");

} // namespace

// Refuses null, empty text, both kinds of slash and two dots in a row wherever they stand: "a.b"
// passes, "a..b" does not.
bool fmu_PlainName(const char *name)
{
    if (name == nullptr || name[0] == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return false;
    return strpbrk(name, "/\\") == nullptr && strstr(name, "..") == nullptr;
}

// Tests ASCII ranges directly, so the result does not depend on the locale. "a_2" passes; "2a",
// empty text and text above 255 characters do not.
bool fmu_CIdentifier(const std::string &text)
{
    if (text.empty() || text.size() > 255 || (text[0] >= '0' && text[0] <= '9'))
        return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// Merges two lists, either of which may be null, into a new sorted one without repetitions. {"b",
// "a"} and {"a", "#x", ""} give {"a", "b"}. The inputs stay untouched, and the caller releases the
// result with InfoFreeTxt.
char **fmu_SortedCategs(char **base, char **extra)
{
    std::vector<std::string> all;
    for (char **lists[] = {base, extra}; char **list : lists)
        for (char **l = list; l != nullptr && *l != nullptr; l++)
            if ((*l)[0] != '\0' && (*l)[0] != '#')
                all.emplace_back(*l);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    // The pointers are taken once the strings no longer move, and InfoDupTxt copies the text
    // before the strings go out of scope.
    std::vector<const char *> ptrs;
    for (const std::string &s : all)
        ptrs.push_back(s.c_str());
    ptrs.push_back(nullptr);
    return InfoDupTxt(ptrs.data());
}

void fmu_FreeRecord(tFMU *fmu)
{
    if (fmu == nullptr)
        return;
    // Must come before osmp is deleted, because releaseLibrary looks at osmp to decide whether the
    // library may be unloaded.
    if (fmu->library != nullptr)
        releaseLibrary(fmu, fmu->library);
    if (fmu->wiring != nullptr)
        InfoDelete(fmu->wiring);
    InfoFreeTxt(fmu->excludedCategs);
    if (fmu->osmp != nullptr) {
        // The FMU gives back one connection on each input it lists; the count is kept from falling
        // below zero.
        for (tFMU_OSMPInput *in : fmu->osmp->inputs)
            if (in != nullptr && in->connections > 0)
                in->connections--;
        delete fmu->osmp;
    }
    delete fmu;
}

extern "C" {

void FMU_Init(void)
{
    fmuDescr_InstallErrorHandler();
    // Records go before FMU_Init_OSMP runs, since fmu_FreeRecord still touches the connection
    // counts of OSMP inputs. FMU_Cleanup keeps the same order.
    for (tFMU *f : FMUs)
        fmu_FreeRecord(f);
    FMUs.clear();
    FMUs.reserve(9);
    FMUInstances.clear();
    FMUInstances.reserve(4);
    if (FMU_LogFp != nullptr)
        fclose(FMU_LogFp);
    FMU_LogFp = nullptr;
    FMU_LoggingStart = 0;
    FMU_SuppressedLogCount = 0;
    freeTxt(FMU_LocationFormat);
    freeTxt(FMU_LoggingCategs);
    FMU_LoggingFilterHook = nullptr;
    fmuProxy_Clear();
    FMU_Init_OSMP();
}

void FMU_Cleanup(void)
{
    fmuProxy_Clear();
    freeTxt(FMU_LoggingCategs);
    if (FMU_LogFp != nullptr)
        fclose(FMU_LogFp);
    FMU_LogFp = nullptr;
    freeTxt(FMU_LocationFormat);
    FMUInstances.clear();
    FMUInstances.shrink_to_fit();
    for (tFMU *f : FMUs)
        fmu_FreeRecord(f);
    FMUs.clear();
    FMU_Cleanup_OSMP();
}

void FMU_TestRun_Start(void)
{
    // These settings must be in place before the run's first FMU_Fetch: a record takes its logging
    // start, exclusions and location URI from them when it is made.
    tInfos *sp = SimCore.SimParam;
    _FMUDebug = iGetBoolOpt(sp, "FMU.Debug", 0);
    FMU_LoggingStart = iGetDblOpt(sp, "FMU.Logging.Start", 0);
    if (_FMUDebug)
        Log("FMU: Global: FMU Logging will start at Time = %g\n", FMU_LoggingStart);
    char **old = FMU_LoggingCategs;
    FMU_LoggingCategs = categsFromKey(nullptr, sp, "FMU.Logging.ExcludeCategs");
    InfoFreeTxt(old);
    if (_FMUDebug)
        for (char **c = FMU_LoggingCategs; c != nullptr && *c != nullptr; c++)
            Log("FMU: Global: Exclude log category '%s'\n", *c);

    if (iGetBoolOpt(sp, "FMU.Logging.ToFile", 0)) {
        std::string path = PathJoin(2, orEmpty(SimCore.AppDir), "FMU.log");
        // A file left open by the previous run is used further, so several runs share one log and
        // the header line below separates them.
        if (FMU_LogFp == nullptr) {
            const char *why = nullptr;
            FMU_LogFp = PathOpenLog(path.c_str(), 1, &why); // emptied at the first test run of a session
            if (FMU_LogFp == nullptr)
                LogWarnF(EC_Init, "FMU: Unable to create logfile '%s': %s\n", path.c_str(),
                         why != nullptr ? why : strerror(errno));
        }
        if (FMU_LogFp != nullptr) {
            LogWarnF(EC_Init, "FMU: Sending all FMU log output to file '%s'\n", path.c_str());
            fprintf(FMU_LogFp, "\n==================== NEW TESTRUN ====================\n\n");
            if (FMU_LoggingStart != 0)
                fprintf(FMU_LogFp, "Global: FMU Logging will start at Time = %g\n\n", FMU_LoggingStart);
            // Pushes the header out at once instead of leaving it in the stdio buffer.
            fflush(FMU_LogFp);
        }
    } else if (FMU_LogFp != nullptr) {
        fclose(FMU_LogFp);
        FMU_LogFp = nullptr;
    }

    freeTxt(FMU_LocationFormat);
    char **lines = nullptr;
    if (InfoGetTxt(&lines, sp, "FMU.LocationFormat") == 0) {
        // The setting is used long after this read, so it gets a copy of its own; the next test
        // run or FMU_Cleanup releases that copy.
        FMU_LocationFormat = InfoDupTxt(lines);
        free(lines);
    }
}

// Searches the records already in memory and reads no files, so the FMU must have been fetched
// before. A null name finds nothing.
tFMU *FMU_Lookup(int modelClass, const char *name)
{
    for (tFMU *f : FMUs)
        if ((int)f->modelClass == modelClass && name != nullptr && f->name == name)
            return f;
    return nullptr;
}

tFMU *FMU_Fetch(int modelClass, const char *name)
{
    if (!fmu_PlainName(name)) {
        // The name becomes part of paths that are read and of a library that is loaded.
        if (name != nullptr && name[0] != '\0')
            LogErrF(EC_Init, "FMU '%s': Invalid FMU name, only a plain file name is allowed", name);
        return nullptr;
    }
    const std::string N = name;
    const std::string P = PathJoin(3, orEmpty(SimCore.AppDir), "Plugins", name);
    const std::string archive = P + ".fmu";
    // The archive has to be readable even when its directory is already unpacked. If it does not
    // exist, that is noted just in debug mode and the caller gets null.
    if (access(archive.c_str(), R_OK) != 0) {
        if (errno == ENOENT) {
            if (_FMUDebug)
                Log("FMU: fmu_make_fileinfo(): Can't access '%s'\n", archive.c_str());
        } else {
            Log("%s: %s\n", archive.c_str(), strerror(errno));
        }
        return nullptr;
    }

    tFMU *old = nullptr;
    for (tFMU *f : FMUs)
        if ((int)f->modelClass == modelClass && f->name == N)
            old = f;
    // The class is left out of this test on purpose of the path: FMUs of the same name share one
    // directory under "Plugins", whatever class they were fetched for.
    bool inUse = false;
    for (tFMU *f : FMUs)
        if (f->name == N && f->loadCount > 0)
            inUse = true;
    // A library in use is never replaced under its running instances.
    if (!inUse && fmuArchive_Import(archive.c_str(), P.c_str(), name) != 0)
        return nullptr;

    // Starts as a probe that carries the present file times for comparison with the old record.
    // Until readRecord runs it owns neither wiring nor library, so a plain delete is enough.
    auto *fmu = new tFMU;
    fmu->name = N;
    fmu->location = locationURI(N, P);
    fmu->descrPath = P + "/modelDescription.xml";
    fmu->wiringPath = P + ".pluginfo";
    if (!requireFile(N, fmu->descrPath, &fmu->descrTime) || !requireFile(N, fmu->wiringPath, &fmu->wiringTime)) {
        delete fmu;
        return nullptr;
    }

    if (old != nullptr) {
        // A record fetched earlier in the same run counts as current without a look at the times.
        // Otherwise both files must be no newer: stored times 100 and 200 against 100 and 250 on
        // disk mean a new read, as the wiring file has changed.
        bool current = old->fetchTag == SimCore.StartNo ||
                       (old->descrTime >= fmu->descrTime && old->wiringTime >= fmu->wiringTime);
        // A record whose library is loaded stays as it is: running instances point into it.
        if (current || old->loadCount > 0) {
            delete fmu;
            // Marks the record as checked for this run, so further fetches of it keep the same
            // contents.
            old->fetchTag = SimCore.StartNo;
            return old;
        }
        if (_FMUDebug)
            Log("FMU: Modification of FMU '%s' detected\n", name);
        removeRecord(old);
    }

    if (!readRecord(fmu, P)) {
        fmu_FreeRecord(fmu);
        LogErrF(EC_Init, "FMU '%s': Unable to use FMU\n", name);
        return nullptr;
    }
    fmu->fetchTag = SimCore.StartNo;
    FMUs.push_back(fmu);
    // The record's class comes from the wiring file and not from the request, so the two can be
    // compared only after the read.
    if ((int)fmu->modelClass != modelClass) {
        if (_FMUDebug)
            Log("FMU: FMU '%s' modelclass mismatch\n", name);
        return nullptr;
    }
    return fmu;
}

// A value reference is unique only within one type, hence the two criteria. If several variables
// share both, the first is returned. The pointer leads into fmu->vars and becomes invalid when
// that list changes or the record is freed.
tFMUVar *FMU_LookupVarRef(tFMU *fmu, int type, unsigned valueRef)
{
    if (fmu == nullptr)
        return nullptr;
    for (tFMUVar &v : fmu->vars)
        if (v.type == type && v.valueRef == valueRef)
            return &v;
    return nullptr;
}

int FMU_LoadLibrary(tFMU *fmu)
{
    if (fmu == nullptr)
        return -1;
    // Just the first user loads the library; others raise the count. Each successful call needs
    // one FMU_UnloadLibrary, while a failed one leaves the count at 0 and needs none.
    if (fmu->loadCount > 0) {
        fmu->loadCount++;
        return 0;
    }
    if (_FMUDebug)
        Log("FMU: load shared library %s\n", fmu->binaryPath.c_str());
    void *lib = VQ_LoadLibrary(fmu->binaryPath.c_str());
    if (lib == nullptr) {
        LogErrF(EC_Init, "FMU '%s': %s\n", fmu->name.c_str(), VQ_LoadingErrMsg());
        return -1;
    }
    std::string missing;
    bool ok = fmu->isFMI1() ? lookupAll(lib, fmu->modelIdentifier + "_", fmi1Names, &fmu->fmi1, &missing)
                            : lookupAll(lib, "fmi2", fmi2Names, &fmu->fmi2, &missing);
    if (!ok) {
        LogErrF(EC_Init, "FMU '%s': Missing library symbol '%s'", fmu->modelIdentifier.c_str(), missing.c_str());
        releaseLibrary(fmu, lib);
        // lookupAll may have filled some slots before it failed, and those would point into a
        // library that has been released.
        fmu->fmi1 = {};
        fmu->fmi2 = {};
        return -1;
    }
    // This function is optional: its absence does not fail the load, so the pointer must be tested
    // before use. For FMI 1 it stays null.
    fmu->getBooleanStatus =
        fmu->isFMI1() ? nullptr : reinterpret_cast<fmi2GetBooleanStatusTYPE>(VQ_GetSymbol(lib, "fmi2GetBooleanStatus"));
    // Set after the required symbols were found, so a count above zero means that the library
    // handle and the matching function table are complete.
    fmu->library = lib;
    fmu->loadCount = 1;
    fmu->instancesMade = 0;
    return 0;
}

void FMU_UnloadLibrary(tFMU *fmu)
{
    if (fmu == nullptr)
        return;
    // A call without a matching load is logged and changes nothing, so the count cannot become
    // negative.
    if (fmu->loadCount <= 0) {
        LogErrF(EC_Init, "FMU '%s': Internal error, library alread unloaded", fmu->name.c_str());
        return;
    }
    if (--fmu->loadCount == 0) {
        if (_FMUDebug)
            Log("FMU: unload shared library %s\n", fmu->binaryPath.c_str());
        releaseLibrary(fmu, fmu->library);
        // Cleared so that fmu_FreeRecord does not release the library a second time. The reset is
        // the same for an FMU with OSMP buffers, whose library stays mapped; the next load looks
        // its symbols up again.
        fmu->library = nullptr;
        fmu->fmi1 = {};
        fmu->fmi2 = {};
        fmu->getBooleanStatus = nullptr;
        fmu->instancesMade = 0;
    }
}

// The text belongs to the record and is valid as long as the record is; a caller that needs it
// longer must copy it. The same holds for the other getters below.
const char *FMU_GetName(const tFMU *fmu)
{
    return fmu != nullptr ? fmu->name.c_str() : nullptr;
}

const char *FMU_GetFMIVersion(const tFMU *fmu)
{
    return fmu != nullptr ? fmu->fmiVersion.c_str() : nullptr;
}

tInfos *FMU_GetPluginfo(const tFMU *fmu)
{
    return fmu != nullptr ? fmu->wiring : nullptr;
}

const char *FMU_GetAuxiliaryModel(const tFMU *fmu)
{
    return fmu != nullptr && fmu->hasAuxModel ? fmu->auxModel.c_str() : nullptr;
}

// Repeated instances are not filtered out, and FMU_MapInstance returns the first match, so each
// instance should be added once and removed before its address can be used again.
void FMU_AddInstanceMapping(void *instance, tFMU *fmu)
{
    FMUInstances.emplace_back(instance, fmu);
}

void FMU_DelInstanceMapping(void *instance)
{
    for (auto &p : FMUInstances)
        if (p.first == instance) {
            // The last pair takes the place of the removed one. The loop must end right here,
            // since pop_back makes its end iterator invalid.
            p = FMUInstances.back();
            FMUInstances.pop_back();
            return;
        }
    LogErrF(EC_Init, "Internal error, FMU instance not found\n");
}

tFMU *FMU_MapInstance(void *instance)
{
    if (instance == nullptr)
        return nullptr;
    for (const auto &p : FMUInstances)
        if (p.first == instance)
            return p.second;
    return nullptr;
}

// Compares the whole category with regard to case, so "log" does not match "logAll". A null list
// or category matches nothing.
int FMU_IsMatchingLoggingCateg(char **list, const char *category)
{
    if (category == nullptr)
        return 0;
    for (char **l = list; l != nullptr && *l != nullptr; l++)
        if (strcmp(*l, category) == 0)
            return 1;
    return 0;
}

} // extern "C"
