// Plugins.cpp — generic plug-ins: models of the class "Generic" (normally FMUs) declared by
// "GenericPlugin.<name>.*" keys in the simulation parameters, the test run, the vehicle or a
// trailer, called before or after one of the five data access points of the cycle in a fixed
// order. The table survives test runs: a plug-in keeps its instance while its reload policy and
// its declaring file allow it.
#include "Plugins.h"

#include "FMUPriv.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"
#include "VQThread.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds the table of plug-ins from their declarations and runs it from the cycle. Plugins_Init
// prepares the lock, an empty table and the proxy; Plugins_New then compares the five files with
// what it saw before and, if something relevant changed, reads the modified ones, sorts the table
// and creates the missing instances. callPoint walks the table in that order. Both sides share
// PluginInstances through nPluginsCalc: a rebuild sets the count to 0 under the lock before it
// touches the table and raises it again once every instance exists.
enum { Reload_Always = 0, Reload_Skip = 1, Reload_Auto = 2 };
// The index of each text is its Reload_ code, so the array must keep the order of the enum;
// reloadCode relies on it.
const char *const kReload[] = {"Always", "Skip", "Auto"};
constexpr int kFiles = 5;
// Same order as the handles in fileHandle. The index is the number stored in Plugin::file and used
// for files[].
const char *const kFileLabel[kFiles] = {"SimParameters", "TestRun", "Vehicle", "Trailer", "Trailer2"};

typedef void *(*tPluginNew)(tInfos *inf, const char *name);
typedef int (*tPluginCalc)(void *instance, double dt);
typedef void (*tPluginDelete)(void *instance);
typedef void (*tPluginDeclQuants)(void *instance);

// One row of the table. A row can outlive its instance: a rebuild deletes the instance of a
// Reload_Always plug-in, but if its file is unmodified the row stays and gets a new instance
// through the same New.
struct Plugin {
    std::string name;
    int place = 0;
    int localPos = 0;
    int file = 0;
    int reload = Reload_Always;
    tPluginNew New = nullptr;
    tPluginCalc Calc = nullptr;
    tPluginDelete Delete = nullptr;
    tPluginDeclQuants DeclQuants = nullptr;
    // Null tells rebuild to call New; an instance that is already there is left running.
    void *instance = nullptr;
};

// What the last Plugins_New saw of one file. Without known there is no name to compare with;
// modified holds for the current start and is set anew by detectChanges.
struct FileState {
    std::string name;
    bool known = false;
    long modTime = 0;
    bool modified = false;
};

std::vector<Plugin> PluginInstances;
// Read without the lock by every call point of the cycle: most runs have no plug-in, and the
// cycle takes no lock for nothing.
std::atomic<int> nPluginsCalc{0};
// Read in Plugins_Init, whereas _PluginsDebug is read again by each Plugins_New.
int CalcInAllSimStates = 0;
int _PluginsDebug = 0;
// callPoint holds it for its whole walk over the table, so setCallable(0) returns only after a
// running walk has ended.
tVQThMutex nPluginsCalcMutex;
bool mutexReady = false;
FileState files[kFiles];

tInfos *fileHandle(int i)
{
    tInfos *const handles[kFiles] = {SimCore.SimParam, SimCore.TestRun, SimCore.VehicleInf, SimCore.TrailerInf,
                                     SimCore.Trailer2Inf};
    return handles[i];
}

const char *fileName(int i)
{
    // A missing handle, a missing name and an empty name all give null, so detectChanges has one
    // test for "no file".
    tInfos *h = fileHandle(i);
    const char *n = h != nullptr ? InfoGetFilename(h) : nullptr;
    return n != nullptr && n[0] != '\0' ? n : nullptr;
}

const char *label(int i)
{
    return kFileLabel[i];
}

std::vector<std::string> declaredNames(int i)
{
    std::vector<std::string> names;
    tInfos *h = fileHandle(i);
    if (h == nullptr)
        return names;
    char **keys = InfoListKeys(h, "GenericPlugin", 1);
    for (char **k = keys; k != nullptr && *k != nullptr; k++)
        names.emplace_back(*k);
    // The names have been copied into strings by now, so the key list can go.
    InfoFreeTxt(keys);
    return names;
}

void setCallable(int n)
{
    // Without a mutex the count stays 0, so callPoint runs nothing instead of walking an unguarded
    // table.
    if (!mutexReady) {
        nPluginsCalc = 0;
        return;
    }
    VQThLock lock(nPluginsCalcMutex);
    nPluginsCalc = n;
}

void deleteInstance(Plugin &p)
{
    if (p.instance == nullptr)
        return;
    if (_PluginsDebug)
        Log("GenPlugin:     %s.Delete()\n", p.name.c_str());
    if (p.Delete != nullptr)
        p.Delete(p.instance);
    // The null makes a second call a no-op; after a failed New, rebuild and Plugins_New both pass
    // over the same entries.
    p.instance = nullptr;
}

void removeAt(size_t i)
{
    if (_PluginsDebug)
        Log("GenPlugin:     %s Removed ()\n", PluginInstances[i].name.c_str());
    // Fills the gap with the last entry, which changes the order: removing index 1 from A B C D
    // leaves A D C. Callers walk backward, so the entry moved in has been looked at already, or
    // stop after the removal; rebuild sorts later.
    PluginInstances[i] = std::move(PluginInstances.back());
    PluginInstances.pop_back();
}

int reloadCode(const char *text)
{
    // The comparison is exact: "auto" gives -1, which readFile reports as an error.
    for (int r = 0; r < 3; r++)
        if (strcmp(text, kReload[r]) == 0)
            return r;
    return -1;
}

std::string key(const std::string &name, const char *word)
{
    return "GenericPlugin." + name + "." + word;
}

void detectChanges()
{
    // The new state is stored at once, so a change is reported a single time. With a stored time
    // of 100 and a file time of 160, modified becomes true and 160 is kept; if the file is
    // untouched at the next start, modified is false.
    for (int i = 0; i < kFiles; i++) {
        FileState &f = files[i];
        const char *now = fileName(i);
        f.modified = false;
        if (now != nullptr && f.known && PathIsSameFile(now, f.name.c_str())) {
            long t = PathModTime(now);
            // Tests for a different time, not a newer one, so a file replaced by an older copy
            // counts as modified too.
            f.modified = t != f.modTime;
            f.modTime = t;
        } else if (now != nullptr) {
            f.name = now;
            f.known = true;
            f.modTime = PathModTime(now);
            f.modified = true;
        } else if (f.known) {
            // The file is gone. Its state is forgotten, but modified is set so that readFile drops
            // the plug-ins it declared; at the following start known is false and the slot stays
            // quiet.
            f = FileState{};
            f.modified = true;
        }
        if (_PluginsDebug)
            Log("GenPlugin: Infofile '%s' InfPointer %p FName '%s' ModTime %li modified '%i'\n", label(i),
                (void *)fileHandle(i), f.known ? f.name.c_str() : "", f.modTime, f.modified ? 1 : 0);
    }
}

bool rebuildNeeded()
{
    // Only looks and changes nothing in the table. A single Reload_Always entry settles the
    // answer; otherwise the modified files are examined one by one.
    for (const Plugin &p : PluginInstances)
        if (p.reload == Reload_Always) {
            if (_PluginsDebug)
                Log("GenPlugin: Reinit needed because at least one Plugin (%s) has Reload_Always\n", p.name.c_str());
            return true;
        }
    for (int i = 0; i < kFiles; i++) {
        if (!files[i].modified)
            continue;
        // A file that is gone yields an empty list, so its plug-ins count as no longer included
        // below and force the rebuild.
        std::vector<std::string> names = declaredNames(i);
        for (const Plugin &p : PluginInstances)
            if (p.file == i && p.reload == Reload_Auto) {
                if (_PluginsDebug)
                    Log("GenPlugin: Reinit needed because Plugin (%s) has Reload_Auto and Infofile (%s) was modified\n",
                        p.name.c_str(), label(i));
                return true;
            }
        for (const std::string &n : names) {
            bool known = false;
            for (const Plugin &p : PluginInstances)
                known = known || p.name == n;
            if (!known) {
                if (_PluginsDebug)
                    Log("GenPlugin: Reinit needed because Plugin (%s) is new\n", n.c_str());
                return true;
            }
        }
        for (const Plugin &p : PluginInstances) {
            if (p.file != i)
                continue;
            if (std::find(names.begin(), names.end(), p.name) == names.end()) {
                if (_PluginsDebug)
                    Log("GenPlugin: Reinit needed because Plugin (%s) isn't included in Infofile (%s) anymore\n",
                        p.name.c_str(), label(i));
                return true;
            }
            // The name was just found in this file, so the handle is not null here. A missing key
            // reads as Always, as in readFile, so removing a "Skip" line also ends the keeping.
            const char *r = iGetStrOpt(fileHandle(i), key(p.name, "Reload").c_str(), "Always");
            if (p.reload == Reload_Skip && reloadCode(r) != Reload_Skip) {
                if (_PluginsDebug)
                    Log("GenPlugin: Reinit needed because Plugin (%s) isn't Reload_Skip anymore\n", p.name.c_str());
                return true;
            }
        }
    }
    return false;
}

// Reads the declarations of one modified file into the table; false after logging.
bool readFile(int i)
{
    // Null for a file that is gone; names is then empty and the function returns before h is used.
    tInfos *h = fileHandle(i);
    // Plug-ins that may not keep running leave the table first.
    for (size_t k = PluginInstances.size(); k-- > 0;)
        if (PluginInstances[k].file == i && PluginInstances[k].reload != Reload_Skip) {
            deleteInstance(PluginInstances[k]);
            removeAt(k);
        }
    std::vector<std::string> names = declaredNames(i);
    // With no declaration left even the Reload_Skip entries of this file go. Having none is not an
    // error.
    if (names.empty()) {
        if (_PluginsDebug)
            Log("GenPlugin: No Generic Plugins found in Infofile '%s'.\n", label(i));
        for (size_t k = PluginInstances.size(); k-- > 0;)
            if (PluginInstances[k].file == i) {
                deleteInstance(PluginInstances[k]);
                removeAt(k);
            }
        return true;
    }
    for (size_t k = PluginInstances.size(); k-- > 0;)
        if (PluginInstances[k].file == i &&
            std::find(names.begin(), names.end(), PluginInstances[k].name) == names.end()) {
            if (_PluginsDebug)
                Log("GenPlugin: Plugin %s isn't part of the simulation anymore.\n", PluginInstances[k].name.c_str());
            deleteInstance(PluginInstances[k]);
            removeAt(k);
        }
    // A bad declaration clears ok and the loop goes on, so one pass logs an error for each of
    // them.
    bool ok = true;
    for (const std::string &n : names) {
        const char *N = n.c_str();
        std::string placeKey = key(n, "AbsPlace");
        const char *placeText = iGetStrOpt(h, placeKey.c_str(), nullptr);
        if (placeText == nullptr || placeText[0] == '\0') {
            LogErrF(EC_Init, "Model %s: Missing parameter %s in infofile '%s'", N, placeKey.c_str(), label(i));
            ok = false;
            continue;
        }
        // The five access points are the codes 1 (IO_In) to 5 (IO_Out). DDictStr2Place gives 0 for
        // "None", 6 for "Private" and -1 for unknown text, so the range test refuses all three.
        int place = DDictStr2Place(placeText);
        if (place < DVA_IO_In || place > DVA_IO_Out) {
            LogErrF(EC_Init, "Model %s: %s = %s is not a valid position in infofile '%s'.", N, placeKey.c_str(),
                    placeText, label(i));
            ok = false;
            continue;
        }
        int localPos = iGetIntOpt(h, key(n, "LocalPos").c_str(), 0);
        std::string reloadKey = key(n, "Reload");
        const char *reloadText = iGetStrOpt(h, reloadKey.c_str(), "Always");
        int reload = reloadCode(reloadText);
        if (reload < 0) {
            LogErrF(EC_Init, "Model %s: %s = %s is not a valid option in infofile '%s'.", N, reloadKey.c_str(),
                    reloadText, label(i));
            ok = false;
            continue;
        }
        // What is left of this file in the table had Reload_Skip when it was read. If the new
        // declaration says Skip as well, the entry and its running instance stay; otherwise both
        // are replaced by a new entry below.
        bool kept = false;
        for (size_t k = 0; k < PluginInstances.size(); k++)
            if (PluginInstances[k].name == n && PluginInstances[k].file == i) {
                if (reload == Reload_Skip) {
                    kept = true;
                } else {
                    deleteInstance(PluginInstances[k]);
                    removeAt(k);
                }
                break;
            }
        if (kept)
            continue;
        const tModelDescr *d = Model_Lookup(ModelClass_Generic, N);
        if (d == nullptr) {
            LogErrF(EC_Init, "%s: Unknown model '%s'", "GenericPlugin", N);
            ok = false;
            continue;
        }
        // The instance stays null here, since rebuild calls New only after the duplicate check and
        // the sort.
        Plugin p;
        p.name = n;
        p.place = place;
        p.localPos = localPos;
        p.file = i;
        p.reload = reload;
        p.New = Model_Op<tPluginNew>(d->Std.New);
        p.Calc = Model_Op<tPluginCalc>(d->Std.Calc);
        p.Delete = Model_Op<tPluginDelete>(d->Std.Delete);
        p.DeclQuants = Model_Op<tPluginDeclQuants>(d->Std.DeclQuants);
        PluginInstances.push_back(std::move(p));
    }
    if (_PluginsDebug)
        Log("GenPlugin: %i Generic Plugins found in Infofile '%s'.\n", (int)names.size(), label(i));
    return ok;
}

bool rebuild()
{
    // Once this returns, no walk is in progress and later ones find a count of 0, so the table can
    // be changed without holding the lock.
    setCallable(0);
    // Also reaches entries of unmodified files, which readFile does not visit.
    for (Plugin &p : PluginInstances)
        if (p.reload == Reload_Always)
            deleteInstance(p);
    bool ok = true;
    // readFile stands to the left of && so that the remaining files are still read, and their
    // errors logged, after one has failed.
    for (int i = 0; i < kFiles; i++)
        if (files[i].modified)
            ok = readFile(i) && ok;
    if (!ok)
        return false;
    if (_PluginsDebug)
        Log("GenPlugin: A total of %i GenericPlugins found \n", (int)PluginInstances.size());
    if (PluginInstances.empty())
        return true;
    for (size_t a = 0; a < PluginInstances.size(); a++)
        for (size_t b = a + 1; b < PluginInstances.size(); b++)
            if (PluginInstances[a].name == PluginInstances[b].name) {
                // Smaller index first, so the message names the files in their fixed order
                // although removeAt may have shuffled the table.
                int fa = std::min(PluginInstances[a].file, PluginInstances[b].file);
                int fb = std::max(PluginInstances[a].file, PluginInstances[b].file);
                LogErrF(EC_Init, "Model %s: Can only be included once. Included in infofile '%s' and '%s'.",
                        PluginInstances[a].name.c_str(), label(fa), label(fb));
                return false;
            }
    // This is the call order, since callPoint walks from the front. At one place LocalPos 1 runs
    // before LocalPos 5, and equal positions fall back to the name, so the result does not depend
    // on the order of reading.
    std::sort(PluginInstances.begin(), PluginInstances.end(), [](const Plugin &a, const Plugin &b) {
        if (a.place != b.place)
            return a.place < b.place;
        if (a.localPos != b.localPos)
            return a.localPos < b.localPos;
        return a.name < b.name;
    });
    if (_PluginsDebug) {
        Log("GenPlugin: Order of all Generic Plugins in this simulation:\n");
        for (const Plugin &p : PluginInstances)
            Log("GenPlugin: %s DVA %s LocalPos %i reload %i file '%s'\n", p.name.c_str(), DDictPlace2Str(p.place),
                p.localPos, p.reload, label(p.file));
    }
    for (size_t k = 0; k < PluginInstances.size(); k++) {
        Plugin &p = PluginInstances[k];
        // A kept instance gets neither New nor DeclQuants a second time.
        if (p.instance != nullptr)
            continue;
        if (_PluginsDebug)
            Log("GenPlugin:     %s.New()\n", p.name.c_str());
        p.instance = p.New != nullptr ? p.New(fileHandle(p.file), p.name.c_str()) : nullptr;
        // Deletes what stands before the failed entry; Plugins_New then deletes the rest,
        // including kept instances further back.
        if (p.instance == nullptr) {
            for (size_t j = 0; j < k; j++)
                deleteInstance(PluginInstances[j]);
            return false;
        }
        // Optional: the proxy registered in Plugins_Init leaves it null.
        if (p.DeclQuants != nullptr)
            p.DeclQuants(p.instance);
    }
    setCallable((int)PluginInstances.size());
    return true;
}

void callPoint(int place, double dt, bool after)
{
    if (!mutexReady || nPluginsCalc.load(std::memory_order_relaxed) == 0 ||
        (!CalcInAllSimStates && SimCore.State != SCState_Simulate))
        return;
    VQThLock lock(nPluginsCalcMutex);
    // Limits the trace to simulation time 0; without that each cycle would add its lines to the
    // log.
    bool trace = _PluginsDebug && SimCore.State == SCState_Simulate && SimCore.Time == 0;
    // Read again under the lock, because a rebuild may have set the count to 0 since the unlocked
    // test above.
    const int n = nPluginsCalc.load(std::memory_order_relaxed);
    for (int k = 0; k < n; k++) {
        Plugin &p = PluginInstances[(size_t)k];
        if (p.place != place || (after ? p.localPos < 0 : p.localPos >= 0))
            continue;
        if (trace)
            Log(after ? "GenPlugin: Plugins_CalcAfter(%s) %s.Calc()\n"
                      : "GenPlugin: Plugins_CalcBefore(%s) %s.Calc()\n",
                DDictPlace2Str(place), p.name.c_str());
        p.Calc(p.instance, dt);
    }
}

// The plug-in adapter: the operations of the class "Generic"'s proxy.
void *adapterNew(tInfos *inf, const char *name)
{
    tFMU *fmu = FMU_Lookup(ModelClass_Generic, name);
    if (fmu == nullptr) {
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", "GenericPlugin", name);
        return nullptr;
    }
    // For a model named Pump the prefix is "GenericPlugin.Pump"; inf is the file that declared it.
    // A null result makes the whole rebuild fail.
    std::string prefix = std::string("GenericPlugin.") + name;
    return FMUSlave_New(fmu, nullptr, prefix.c_str(), inf, SimCore.DeltaT);
}

int adapterCalc(void *instance, double dt)
{
    return FMUSlave_Calc(static_cast<tFMUSlave *>(instance), nullptr, dt) != 0 ? -1 : 0;
}

void adapterDelete(void *instance)
{
    FMUSlave_Delete(static_cast<tFMUSlave *>(instance));
}

} // namespace

extern "C" {

int Plugins_Init(void)
{
    if (_PluginsDebug)
        Log("GenPlugin: Plugins_Init()\n");
    // A repeated Plugins_Init leaves an existing mutex alone. If creation fails, mutexReady stays
    // false and no plug-in is called.
    if (!mutexReady)
        mutexReady = VQTh_MutexInit(&nPluginsCalcMutex) == 0;
    CalcInAllSimStates = iGetBoolOpt(SimCore.SimParam, "GenPlugins.InAllSimStates", 0);
    PluginInstances.clear();
    PluginInstances.reserve(2);
    nPluginsCalc = 0;
    // With known cleared, each file that exists counts as modified at the next Plugins_New and is
    // read.
    for (FileState &f : files)
        f = FileState{};

    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    d.Std.New = reinterpret_cast<tModelOp>(adapterNew);
    d.Std.Calc = reinterpret_cast<tModelOp>(adapterCalc);
    d.Std.Delete = reinterpret_cast<tModelOp>(adapterDelete);
    FMU_RegisterProxy(ModelClass_Generic, &d);
    FMU_AddConfigStr(ModelClass_Generic, "GenericPlugin.<Modelname>.AbsPlace",
                     "Specifies the place of model invocation, a DVA access point.",
                     "Possible values: IO_In, DM, VC, PTC, IO_Out", nullptr);
    FMU_AddConfigStr(ModelClass_Generic, "GenericPlugin.<Modelname>.LocalPos",
                     "Optional. Specifies the position relative to AbsPlace and the",
                     "order of invocation in case of more than one model at that place.",
                     "If <=0, the model will be called BEFORE the access point,",
                     "If >0,  the model will be called AFTER  the access point,", "Default is 0", nullptr);
    FMU_AddConfigStr(ModelClass_Generic, "GenericPlugin.<Modelname>.Reload",
                     "Optional. Specifies if the model is reloaded.", "Possible values: Always, Skip, Auto",
                     "Default is Always.", nullptr);
    return 0;
}

int Plugins_New(void)
{
    _PluginsDebug = iGetBoolOpt(SimCore.SimParam, "GenPlugins.Debug", 0);
    if (_PluginsDebug) {
        Log("GenPlugin: Plugins_New()\n");
        Log("GenPlugin: Info to all usable infofiles:\n");
    }
    // Has to come first: rebuildNeeded and rebuild both go by the modified flags it sets.
    detectChanges();
    if (!rebuildNeeded()) {
        if (_PluginsDebug)
            Log("GenPlugin: No changes, all Plugins will continue running. No reinit needed.\n");
        return 0;
    }
    if (rebuild())
        return 0;
    // Nothing of a failed rebuild stays: every instance is deleted, every file counts as modified
    // at the next start.
    setCallable(0);
    for (Plugin &p : PluginInstances)
        deleteInstance(p);
    PluginInstances.clear();
    for (FileState &f : files)
        f = FileState{};
    return -1;
}

void Plugins_CalcBefore(int place, double dt)
{
    callPoint(place, dt, false);
}

void Plugins_CalcAfter(int place, double dt)
{
    callPoint(place, dt, true);
}

void Plugins_Cleanup(void)
{
    if (_PluginsDebug)
        Log("GenPlugin: Plugins_Cleanup()\n");
    if (mutexReady) {
        // Waits for a running callPoint and closes the table before the instances go. The lock
        // ends with this block, ahead of the destruction of the mutex below.
        VQThLock lock(nPluginsCalcMutex);
        nPluginsCalc = 0;
    }
    for (Plugin &p : PluginInstances)
        deleteInstance(p);
    PluginInstances.clear();
    PluginInstances.shrink_to_fit();
    if (mutexReady) {
        VQTh_MutexDestroy(&nPluginsCalcMutex);
        mutexReady = false;
    }
}

} // extern "C"
