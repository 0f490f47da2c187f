// PTCruise.cpp — the coupling to the outside powertrain-simulation library: its settings, the
// library loaded after a scan for a call of "exit", its log routed into the session log, its
// version checked, the vehicle's Cruise project started with the ini values the coupling needs,
// the model's interface modules attached to kinds of the class PTCruiseIF, the model's signals
// declared as quantities, and one step of the library per cycle between the modules' CalcPre and
// CalcPost. At the end of a run the library publishes its results; at Delete its quantities are
// parked on static zeros before it is unloaded, so the dictionary never points into freed code.
#include "CruisePriv.h"

#include "ElfScan.h"

#include "../PTPriv.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace pt::cruise {

// The library's function table, set by start() and valid only while the library is loaded. Null
// means that no model is coupled: PT_Cruise_Calc, PT_Cruise_TestRun_End, PT_Cruise_DeclQuants,
// moduleAt and errorText test it before they call into the library.
tCruiseIF *Cruise = nullptr;
tCruiseLib_ReleaseMemoryFunc Cruise_ReleaseMemory = nullptr;

namespace {

// Size of the fixed array in Coupling. findIfBlocks refuses a model with a seventeenth matching
// module instead of writing past the end.
constexpr int kMaxIfBlocks = 16;

// readSettings fills every field but projectPath, which start() sets once the project file has
// been found. deleteCoupling puts the defaults back, so debug output is off from then on until the
// settings are read again.
struct Settings {
    int debug = 0, develVer = 0, skipExit = 0, fixSignalHandlers = 1, suppressOutputFiles = 1;
    std::string libraryPath, projectPath, win32Prefix, otherPrefix;
};

// One interface module of the model, bound to the kind that serves it. name, outValues and
// inValues are the model's own pointers and must not be used after the unload. outValues is handed
// to the kind's CalcPre and inValues to its CalcPost; inst stays null when the kind has no New.
struct IfBlock {
    int portIdx = 0;
    const char *name = nullptr; // the library's
    int skipQuants = 0;
    double *outValues = nullptr;
    double *inValues = nullptr;
    const tModelDescr *descr = nullptr;
    void *inst = nullptr;
};

// A declared quantity. Name and unit are kept as copies, because deleteCoupling declares the same
// name and unit once more with another address; addr itself points into the model's memory and
// ends with the library.
struct Quant {
    std::string name, unit;
    int kind; // 0 double, 1 int
    void *addr;
    std::string meaning;
};

// The state of the one coupling. nIfBlocks counts the modules found, nIfBlocksInitialized the
// leading ones whose New has succeeded; the cycle and the deletion run over the second count, so a
// module that was never set up is neither calculated nor deleted.
struct Coupling {
    void *lib = nullptr; // "CruiseLib"
    Settings cfg;
    int initializeCalled = 0, simulateReached = 0;
    IfBlock ifBlocks[kMaxIfBlocks];
    int nIfBlocks = 0, nIfBlocksInitialized = 0;
    std::vector<Quant> quants;
};
Coupling C;

// Where the dictionary entries point once the library is gone. They have static lifetime, so the
// entries stay readable between runs, and PT_Cruise_Calc sets them back to zero in case something
// wrote to them through the dictionary.
int ZeroInt = 0;
double ZeroDouble = 0;

// The start at program start, which must not end the program: its problems are warnings, and the
// library is unloaded again (a vehicle of the kind starts it later).
bool atProgramStart = false;

// Reports a failed step of the start. The same code runs at program start and for a vehicle, and
// only the flag above decides between a warning and an error.
void problem(const char *format, ...) __attribute__((format(printf, 1, 2)));
void problem(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    LogVariadic(atProgramStart ? LogKind_Warn : LogKind_Err, EC_Init, format, ap);
    va_end(ap);
}

bool startsWithNoCase(const char *text, const char *prefix)
{
    return text != nullptr && strncasecmp(text, prefix, strlen(prefix)) == 0;
}

bool equalsNoCase(const char *a, const char *b)
{
    return a != nullptr && strcasecmp(a, b) == 0;
}

void readSettings()
{
    tInfos *sp = SimCore.SimParam;
    Settings &s = C.cfg;
    // Starts from the defaults, so nothing of an earlier run's settings is left, projectPath
    // included.
    s = Settings{};
    s.debug = iGetIntOpt(sp, "Cruise.Debug", 0);
    s.develVer = iGetIntOpt(sp, "Cruise.DevelVer", 0);
    const char *lib = iGetStrOpt(sp, "Cruise.LibraryPath", "lib/cruise_m.so");
    s.libraryPath = PathJoin(2, SimCore.AppDir != nullptr ? SimCore.AppDir : "", lib != nullptr ? lib : "");
    const char *w = iGetStrOpt(sp, "Cruise.ProjectPath_win32", "");
    const char *o = iGetStrOpt(sp, "Cruise.ProjectPath_other", "");
    s.win32Prefix = w != nullptr ? w : "";
    s.otherPrefix = o != nullptr ? o : "";
    s.suppressOutputFiles = iGetIntOpt(sp, "Cruise.SuppressOutputFiles", 1);
    s.skipExit = iGetIntOpt(sp, "Cruise.SkipExit", 0);
    s.fixSignalHandlers = iGetIntOpt(sp, "Cruise.FixCruiseSignalHandlerMess", 1);
    trace("library '%s', ProjectPath_win32 '%s', ProjectPath_other '%s', SkipExit %s, FixCruiseSignalHandlerMess %s",
          s.libraryPath.c_str(), s.win32Prefix.c_str(), s.otherPrefix.c_str(), s.skipExit ? "yes" : "no",
          s.fixSignalHandlers ? "yes" : "no");
}

// Reports a missing name itself, so callers only have to test for null and give up.
void *symbol(const char *name)
{
    void *p = VQ_GetSymbol(C.lib, name);
    if (p == nullptr)
        problem("PT %s: Unable to obtain address of \"%s\"", kKind, name);
    return p;
}

bool load()
{
    C.initializeCalled = 0;
    const char *path = C.cfg.libraryPath.c_str();
    // The scan reads the file before any of its code is loaded. A hit only warns; the library is
    // loaded all the same.
    if (ElfScan_File(path, "exit"))
        LogWarnF(EC_Init, "PT %s: The loaded library '%s' is able to illegally terminate the application!", kKind,
                 path);
    C.lib = VQ_LoadLibrary(path);
    trace("library %s", C.lib != nullptr ? "loaded" : "not loaded");
    return C.lib != nullptr;
}

// Looks up all three setters before testing them, so each missing name is reported, and installs
// the log functions only when all are there. It runs before start(), so that what the library says
// while starting already reaches the session log.
bool routeLog()
{
    auto *msg = reinterpret_cast<tCruiseLib_SetCallBackFunc>(symbol("SetCallBackLogExt"));
    auto *warn = reinterpret_cast<tCruiseLib_SetCallBackFunc>(symbol("SetCallBackWarnExt"));
    auto *err = reinterpret_cast<tCruiseLib_SetCallBackFunc>(symbol("SetCallBackErrExt"));
    if (msg == nullptr || warn == nullptr || err == nullptr)
        return false;
    msg(LogCruiseMsg);
    warn(LogCruiseWarn);
    err(LogCruiseErr);
    return true;
}

// Installs this program's signal handling with ExitFcn again after library code has run. It is
// left out when the setting is off or when the program was started without signal handlers.
void fixSignalHandlers()
{
    if (C.cfg.fixSignalHandlers && !AppStartInfo.NoSignalHandler)
        SimCore_ConfigSignalHandler(ExitFcn);
}

// The vehicle's project file (at program start, before any vehicle is read, the simulation
// parameters'), with a Windows prefix replaced; empty after the message.
std::string projectFile(tInfos *inf)
{
    const char *key = iGetStrOpt(inf, "PowerTrain.Cruise.Project", nullptr);
    if (key == nullptr || key[0] == '\0') {
        if (atProgramStart)
            problem("PT %s: Missing key 'PowerTrain.%sProject' in the simulation parameters, file '%s'", kKind,
                    "Cruise.", inf != nullptr && iGetFilename(inf) != nullptr ? iGetFilename(inf) : "");
        else
            problem("PT %s: Missing vehicle key 'PowerTrain.%sProject'", kKind, "Cruise.");
        return {};
    }
    std::string path = PathJoin(2, SimCore.AppDir != nullptr ? SimCore.AppDir : "", key);
    // A drive letter marks a Windows path. With the prefix "C:/models" and the other prefix
    // "/data/models", "C:/models/car.prj" becomes "/data/models/car.prj". Case is ignored in the
    // comparison, but separators must match character by character.
    if (path.size() > 1 && path[1] == ':') {
        // An empty prefix is the beginning of every path: the other prefix is put in front.
        const std::string &w = C.cfg.win32Prefix;
        if (strncasecmp(path.c_str(), w.c_str(), w.size()) != 0) {
            problem("PT %s: Directory <Cruise.ProjectPath_win32> not recognized in %s\n", kKind, path.c_str());
            return {};
        }
        path = C.cfg.otherPrefix + path.substr(w.size());
    }
    // Tested here so that a missing or unreadable project is reported with the system's reason,
    // before StartUp gets the path.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        problem("PT %s: Error accessing '%s', %s", kKind, path.c_str(), strerror(errno));
        return {};
    }
    return path;
}

// Sets the ini values between StartUp and Initialize. All of them are set before the result is
// looked at, so one refused value does not keep the later ones from being set.
bool iniValues()
{
    const struct {
        const char *name;
        double value;
    } values[] = {
        {"ENDLESS_CYCLE", 1}, {"CRUISE_LOG", 0},       {"READ_LOG", 0},
        {"NOTREAD_LOG", 0},   {"PPD_FILES", 0},        {"MONITOR_FUSE", 0},
        {"NAN_CHECK", 0},     {"STANDALONE", 1},       {"PROFIL_VERBESSERUNG", 1},
        {"EFD_IN_GIDAS", 0},  {"EFD_OUTPUT_ACTIV", 1}, {"BIN_STORE", 1},
        {"GID_STORE", 0},     {"MAT_STORE", 0},        {"SUPPRESS_OUTPUT_FILES", (double)C.cfg.suppressOutputFiles}};
    int sum = 0;
    for (const auto &v : values)
        sum += Cruise->SetIniValue(v.name, v.value);
    if (sum != 0) {
        problem("PT %s: Cruise->SetIniValue() failed (returned %d)", kKind, sum);
        return false;
    }
    // GetIniValue may be missing from the table; it is used only to show in the debug log what the
    // library has taken over.
    if (debug() && Cruise->GetIniValue != nullptr)
        for (const auto &v : values)
            trace("ini value %s = %g", v.name, Cruise->GetIniValue(v.name));
    return true;
}

// Collects the modules this program can serve and binds each to its kind. Modules with other names
// are passed over. Without a model or a module list the count is 0, and the start ends with the
// message about the missing car module.
bool findIfBlocks()
{
    C.nIfBlocks = 0;
    const tCruiseModel *model = Cruise->GetModel != nullptr ? Cruise->GetModel() : nullptr;
    const int n = model != nullptr && model->Modules != nullptr ? model->nModules : 0;
    bool carModule = false;
    // Clears the count on failure, so that no half-filled list of modules is left for later loops.
    auto fail = []() {
        C.nIfBlocks = 0;
        return false;
    };
    for (int i = 0; i < n; i++) {
        const tCruiseModule &m = model->Modules[i];
        const char *name = m.Name;
        // This test must come before the one for "VQ-" below: "VQ-DVA_2" matches both, and in the
        // other order it would be refused as an old module.
        if (startsWithNoCase(name, "KVT_IF_") || startsWithNoCase(name, "VQ-DVA")) {
            const tModelDescr *d = Model_Lookup(ModelClass_PTCruiseIF, name);
            if (d == nullptr) {
                problem("PT %s: Unknown Cruise interface module '%s'", kKind, name);
                return fail();
            }
            if (C.nIfBlocks >= kMaxIfBlocks) {
                problem("PT %s: Too many Cruise interface modules (max. %d)", kKind, kMaxIfBlocks);
                return fail();
            }
            IfBlock &b = C.ifBlocks[C.nIfBlocks++];
            // The slot may still hold a module of an earlier run; clearing it makes sure inst is
            // null until the kind's New has returned one.
            b = IfBlock{};
            b.portIdx = i;
            b.name = name;
            b.outValues = m.OutValues;
            b.inValues = m.InValues;
            b.descr = d;
            const bool car = equalsNoCase(name, kCarModule);
            carModule = carModule || car;
            const std::string key = std::string("Cruise.") + name + ".SkipQuants";
            // The key contains the module's name, for example "Cruise.VQ-DVA_2.SkipQuants". Unless
            // it is set, only the car module's ports become quantities.
            b.skipQuants = iGetIntOpt(SimCore.SimParam, key.c_str(), car ? 0 : 1);
            trace("interface module %d '%s'%s", i, name, b.skipQuants ? ", no quantities" : "");
        } else if (startsWithNoCase(name, "VQ-") || equalsNoCase(name, "Velmotra") || equalsNoCase(name, "Dravolin") ||
                   equalsNoCase(name, "Hauldrix")) {
            problem("PT %s: Old/incompatible interface module '%s' found", kKind, name);
            return fail();
        }
    }
    if (!carModule) {
        problem("PT %s: Cruise interface module '%s' not found", kKind, kCarModule);
        return fail();
    }
    return true;
}

// Resolves the library's entry points, starts the project and finds the interface modules.
bool start(tInfos *inf)
{
    // Used for failures up to the ini values. Library code may already have run by then, so the
    // signal handling is restored on these paths too.
    auto failEarly = []() {
        fixSignalHandlers();
        return false;
    };
    auto version = reinterpret_cast<tCruiseLib_VersionFunc>(symbol("Version"));
    // Without the function the placeholder text takes the version's place. It does not begin with
    // "2015.0", so the start fails below unless developer mode is on.
    const char *text = version != nullptr ? version() : nullptr;
    if (text == nullptr)
        text = "(Function Version() not available)";
    trace("library version '%s'", text);
    if (C.cfg.develVer) {
        // Developer mode skips the version test altogether. Otherwise the first six characters
        // decide: "2015.0.3" passes, "2015.1" does not.
        LogWarnF(EC_Init, "Developer Mode: No official support.");
    } else if (strncmp(text, "2015.0", 6) != 0) {
        problem("PT %s: Unsupported Cruise library version '%s'", kKind, text);
        return failEarly();
    }
    C.cfg.projectPath = projectFile(inf);
    if (C.cfg.projectPath.empty())
        return failEarly();
    Cruise_ReleaseMemory = reinterpret_cast<tCruiseLib_ReleaseMemoryFunc>(symbol("ReleaseMemory"));
    if (Cruise_ReleaseMemory == nullptr)
        return failEarly();
    auto loadInterface = reinterpret_cast<tCruiseLib_LoadInterfaceFunc>(symbol("LoadInterface"));
    if (loadInterface == nullptr)
        return failEarly();
    Cruise = loadInterface(nullptr, 4);
    if (Cruise == nullptr) {
        problem("PT %s: LoadInterface(NULL, 4) failed", kKind);
        return failEarly();
    }
    const int rv = Cruise->StartUp(C.cfg.projectPath.c_str());
    if (rv != 0) {
        problem("PT %s: Cruise->StartUp() failed (returned %d)", kKind, rv);
        return failEarly();
    }
    trace("project '%s' started", C.cfg.projectPath.c_str());
    if (!iniValues())
        return failEarly();
    // StartUp has run by now, so the handlers are restored before the longer work of Initialize
    // begins.
    fixSignalHandlers();
    const int init = Cruise->Initialize(0, 0);
    // Success is 2 here, unlike StartUp, SetIniValue and Publish, where it is 0, and Operate,
    // where it is 1.
    if (init != 2) {
        problem("PT %s: Cruise->Initialize() failed (returned %d)", kKind, init);
        return false;
    }
    // Set only after a successful Initialize, since deleteCoupling calls the library's Exit for an
    // initialised model only.
    C.initializeCalled = 1;
    return findIfBlocks();
}

// "<nil>", "<(int)>", "<->" and "<?>" are no unit; any other bracketed text loses its brackets.
std::string unitOf(const char *u)
{
    std::string s = u != nullptr ? u : "";
    // The length test keeps front() and back() off an empty string. "<Nm>" gives "Nm", "Nm" stays
    // as it is, and "<>" ends up empty.
    if (s.size() >= 2 && s.front() == '<' && s.back() == '>') {
        s = s.substr(1, s.size() - 2);
        if (s == "nil" || s == "(int)" || s == "-" || s == "?")
            s.clear();
    }
    return s;
}

std::string blanksToUnderscores(std::string s)
{
    for (char &c : s)
        if (c == ' ')
            c = '_';
    return s;
}

// Adds the active ports of one module and direction. The first three characters of the module's
// name are dropped: input port 3 "Oil Temp" of "VQ-DVA" becomes "AVL_Cruise.DVA.in03.Oil_Temp". A
// null port array adds nothing.
void addPorts(const IfBlock &b, const tCruisePort *ports, int n, const char *dir, const char *what)
{
    const char *short_ = strlen(b.name) > 3 ? b.name + 3 : "";
    for (int k = 0; ports != nullptr && k < n; k++) {
        const tCruisePort &p = ports[k];
        if (!p.Active)
            continue;
        char name[512];
        snprintf(name, sizeof name, "AVL_Cruise.%s.%s%02d.%s", short_, dir, p.Index, p.Name != nullptr ? p.Name : "");
        const std::string meaning =
            std::string(what) + " port of the outside powertrain model's interface module " + b.name;
        // A port is expected to carry a double or an int address. The double is taken first, and a
        // port with neither is reported and left out, because there is nothing the dictionary
        // could point to.
        if (p.DblValue != nullptr)
            C.quants.push_back({blanksToUnderscores(name), unitOf(p.Unit), 0, p.DblValue, meaning});
        else if (p.IntValue != nullptr)
            C.quants.push_back({blanksToUnderscores(name), unitOf(p.Unit), 1, p.IntValue, meaning});
        else
            problem("PT %s: Invalid Cruise interface %s port '%s'", kKind, what, p.Name != nullptr ? p.Name : "");
    }
}

// Rebuilds the list from the model as it is now, first the ports of the modules that are not
// skipped, then the energy flow variables. The list must stay unchanged after the declaration,
// because deleteCoupling uses it to find the names to park.
void buildQuants()
{
    C.quants.clear();
    // Only a starting size; the vector grows when the model has more.
    C.quants.reserve(59);
    const tCruiseModel *model = Cruise->GetModel != nullptr ? Cruise->GetModel() : nullptr;
    for (int i = 0; i < C.nIfBlocks; i++) {
        const IfBlock &b = C.ifBlocks[i];
        const tCruiseModule *m = b.skipQuants ? nullptr : moduleAt(b.portIdx);
        if (m == nullptr)
            continue;
        addPorts(b, m->InPorts, m->nInPorts, "in", "input");
        addPorts(b, m->OutPorts, m->nOutPorts, "out", "output");
    }
    const int nGroups = model != nullptr && model->EfgGroups != nullptr ? model->nEfgGroups : 0;
    for (int g = 0; g < nGroups; g++) {
        const tCruiseEfgGroup &grp = model->EfgGroups[g];
        for (int v = 0; grp.Vars != nullptr && v < grp.nVars; v++) {
            const tCruiseEfgVar &var = grp.Vars[v];
            if (var.Value == nullptr) {
                problem("PT %s: Invalid Energy Flow Graphics variable '%s'", kKind,
                        var.Name != nullptr ? var.Name : "");
                continue;
            }
            char name[512];
            snprintf(name, sizeof name, "AVL_Cruise.efg.%s.%d.%d", grp.Name != nullptr ? grp.Name : "", var.Num1,
                     var.Num2);
            // The unit is taken as it stands here, without the bracket handling the ports get.
            C.quants.push_back({blanksToUnderscores(name), var.Unit != nullptr ? var.Unit : "", 0, var.Value,
                                std::string("energy flow variable of the outside powertrain model") +
                                    (var.Name != nullptr && *var.Name ? std::string(": ") + var.Name : "")});
        }
    }
    C.quants.shrink_to_fit();
    if (debug()) {
        int nInt = 0;
        // kind is 1 for an int and 0 for a double, so the sum counts the ints. With 40 quantities,
        // 3 of them ints, the line reads "37*D + 3*I = 40".
        for (const Quant &q : C.quants)
            nInt += q.kind;
        const int n = (int)C.quants.size();
        trace(" Total number of Cruise quantities: %d*D + %d*I = %d", n - nInt, nInt, n);
    }
}

// Everything of a coupling: the modules' kinds, the quantities parked, the library unloaded.
void deleteCoupling()
{
    // Without a loaded library there is nothing to take down, so a repeated call only clears the
    // hook below.
    if (C.lib != nullptr) {
        // Backwards, so the modules go in the reverse order of their New. This must come before
        // the unload, while the module pointers a kind may hold are still valid.
        for (int i = C.nIfBlocksInitialized - 1; i >= 0; i--) {
            const IfBlock &b = C.ifBlocks[i];
            if (b.descr->Slot[IfOp_Delete] != nullptr)
                Model_Op<tIfDeleteFunc>(b.descr->Slot[IfOp_Delete])(b.inst);
        }
        C.nIfBlocksInitialized = 0;
        ZeroInt = 0;
        ZeroDouble = 0;
        // Declares each quantity again under its own name with a static address. After the unload
        // the old addresses are no longer mapped, and any reader of the dictionary would access
        // freed memory.
        for (const Quant &q : C.quants) {
            if (q.kind == 1)
                DDefInt(nullptr, q.name.c_str(), q.unit.c_str(), &ZeroInt, DVA_None);
            else
                DDefDouble4(nullptr, q.name.c_str(), q.unit.c_str(), &ZeroDouble, DVA_None);
        }
        C.quants = std::vector<Quant>{};
        // Exit needs the library still loaded and a model that was initialised; the setting
        // SkipExit leaves it out.
        if (Cruise != nullptr && C.initializeCalled && !C.cfg.skipExit && Cruise->Exit != nullptr)
            Cruise->Exit();
        VQ_UnloadLibrary(C.lib);
        C.lib = nullptr;
        // Both pointers lead into the unloaded library, and the null in Cruise is what stops the
        // other functions from calling it.
        Cruise = nullptr;
        Cruise_ReleaseMemory = nullptr;
        C.nIfBlocks = 0;
        C.cfg = Settings{};
    }
    // The core must not call PT_Cruise_TestRun_End for a coupling that no longer exists.
    PT_Cruise_TestRun_End_Func = nullptr;
}

// Formats into a bounded buffer and logs it through "%s", so a percent sign in the finished text
// is not read as a format a second time.
int logLine(const char *format, va_list ap)
{
    char text[2048];
    LogFormatV(text, sizeof text, format != nullptr ? format : "", ap);
    Log("%s", text);
    return 0;
}

// Loaded and started once already at program start, with the model's quantities declared, so that
// they exist before the first test run; a start that fails leaves nothing loaded and the program
// goes on.
void startAtProgramStart()
{
    atProgramStart = true;
    readSettings();
    bool started = false;
    if (!load()) {
        const char *why = VQ_LoadingErrMsg();
        // No vehicle has been read yet, so the simulation parameters stand in for the vehicle's
        // and must hold the project key.
        problem("PT %s: Could not load Cruise library: %s", kKind, why != nullptr ? why : "");
    } else if (routeLog() && start(SimCore.SimParam)) {
        PT_Cruise_DeclQuants(nullptr);
        started = true;
    }
    if (!started) {
        // Runs while atProgramStart is still set; the flag is cleared only at the end, after which
        // problem() logs errors again.
        deleteCoupling();
        Log("PT %s: The library is not started at program start ('Cruise.InitAtStartup'); a vehicle of this kind "
            "starts it\n",
            kKind);
    }
    atProgramStart = false;
}

} // namespace

bool debug()
{
    return C.cfg.debug != 0;
}

void trace(const char *format, ...)
{
    if (!debug())
        return;
    char text[2048];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    Log(":::%s\n", text);
}

// Asks the library for its model on each call instead of keeping a pointer, and checks the index
// against the current module count. Null means no library, no model or no such module.
const tCruiseModule *moduleAt(int portIdx)
{
    const tCruiseModel *model = Cruise != nullptr && Cruise->GetModel != nullptr ? Cruise->GetModel() : nullptr;
    if (model == nullptr || model->Modules == nullptr || portIdx < 0 || portIdx >= model->nModules)
        return nullptr;
    return &model->Modules[portIdx];
}

// Gives an empty text instead of null, so the result can be used directly in a "%s".
const char *errorText(int code)
{
    const char *t = Cruise != nullptr && Cruise->ErrorText != nullptr ? Cruise->ErrorText(code) : nullptr;
    return t != nullptr ? t : "";
}

} // namespace pt::cruise

using namespace pt::cruise;

extern "C" {

int LogCruiseMsg(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    logLine(format, ap);
    va_end(ap);
    return 0;
}

int LogCruiseWarn(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    logLine(format, ap);
    va_end(ap);
    return 0;
}

// Logged as plainly as the messages and warnings. Whether a run fails is decided by the return
// values of the library's functions, not by what it logs.
int LogCruiseErr(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    logLine(format, ap);
    va_end(ap);
    return 0;
}

// Builds the coupling from nothing each time: settings, library, log, project, then the New of
// each module's kind. Each failure goes through deleteCoupling, so null is returned with nothing
// left loaded.
void *PT_Cruise_New(tInfos *inf, tPowerTrain_CfgIF *cfg, const char *kindKey)
{
    if (Cruise != nullptr)
        deleteCoupling(); // a coupling left from an earlier run (or from the start-up)
    auto fail = []() -> void * {
        deleteCoupling();
        return nullptr;
    };
    readSettings();
    if (!load()) {
        const char *why = VQ_LoadingErrMsg();
        problem("PT %s: Could not load Cruise library: %s", kKind, why != nullptr ? why : "");
        return fail();
    }
    if (!routeLog() || !start(inf))
        return fail();
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_PowerTrain, kindKey, 1, 1, &version) == nullptr)
        return fail();
    for (int i = 0; i < C.nIfBlocks; i++) {
        IfBlock &b = C.ifBlocks[i];
        if (b.descr->Slot[IfOp_New] != nullptr) {
            b.inst = Model_Op<tIfNewFunc>(b.descr->Slot[IfOp_New])(inf, cfg, kindKey, b.name, b.portIdx);
            if (b.inst == nullptr)
                return fail();
        }
        // Counted only after the module's New has succeeded. If the third module fails, the count
        // is 2 and deleteCoupling deletes exactly the first two.
        C.nIfBlocksInitialized = i + 1;
    }
    // One pass through the modules and the library, so that a model that cannot be operated
    // already fails here. In the state Idle the call returns 0 without doing anything.
    if (PT_Cruise_Calc(nullptr, &PowerTrain.PowerTrain_IF, SimCore.DeltaT) != 0)
        return fail();
    // Cleared after the pass above, which may have set it; only cycles from here on count for the
    // results.
    C.simulateReached = 0;
    PT_Cruise_TestRun_End_Func = PT_Cruise_TestRun_End;
    // The state is in the global C, so the instance is just a non-null mark for success; the other
    // functions ignore it.
    return reinterpret_cast<void *>(1);
}

// One cycle: each module's CalcPre gets outValues, the library makes its step, and each CalcPost
// gets inValues. The order matters, since the step has to see this cycle's inputs and CalcPost
// this cycle's results.
int PT_Cruise_Calc(void *, tPowerTrain_IF *IF, double dt)
{
    ZeroInt = 0;
    ZeroDouble = 0;
    if (SimCore.State == SCState_Idle || Cruise == nullptr)
        return 0;
    if (SimCore.State == SCState_Simulate)
        C.simulateReached = 1;
    for (int i = 0; i < C.nIfBlocksInitialized; i++) {
        IfBlock &b = C.ifBlocks[i];
        if (b.descr->Slot[IfOp_CalcPre] != nullptr)
            Model_Op<tIfCalcFunc>(b.descr->Slot[IfOp_CalcPre])(b.inst, IF, b.outValues, dt);
    }
    const int rv = Cruise->Operate(-1.0);
    // Operate returns 1 on success. On failure the CalcPost calls are left out, so the modules
    // pass on nothing from a step that failed.
    if (rv != 1) {
        LogErrF(EC_Sim, "PT %s: Cruise->Operate(-1) failed (%d)", kKind, rv);
        return -1;
    }
    for (int i = 0; i < C.nIfBlocksInitialized; i++) {
        IfBlock &b = C.ifBlocks[i];
        if (b.descr->Slot[IfOp_CalcPost] != nullptr)
            Model_Op<tIfCalcFunc>(b.descr->Slot[IfOp_CalcPost])(b.inst, IF, b.inValues, dt);
    }
    return 0;
}

// Publishes only when a cycle ran in the state Simulate since the last New, so a run that broke
// off during its preparation leaves no results.
void PT_Cruise_TestRun_End(void)
{
    if (!C.simulateReached || Cruise == nullptr)
        return;
    const int rv = Cruise->Publish();
    if (rv != 0)
        LogErrF(EC_General, "PT %s: Cruise->Publish() failed (returned %d)", kKind, rv);
}

void PT_Cruise_Delete(void *)
{
    // Must come first: deleteCoupling resets the settings, and with them the switch that lets
    // trace write.
    trace("deleting the coupling");
    deleteCoupling();
}

// Also called at program start, where the modules' New has not run yet. b.inst is then null, and a
// kind's DeclQuants has to cope with that.
void PT_Cruise_DeclQuants(void *)
{
    if (C.lib == nullptr || Cruise == nullptr)
        return;
    buildQuants();
    for (const Quant &q : C.quants) {
        DDefMeaning(q.meaning.c_str());
        if (q.kind == 1)
            DDefInt(nullptr, q.name.c_str(), q.unit.c_str(), static_cast<int *>(q.addr), DVA_None);
        else
            DDefDouble4(nullptr, q.name.c_str(), q.unit.c_str(), static_cast<double *>(q.addr), DVA_None);
    }
    for (int i = 0; i < C.nIfBlocks; i++) {
        const IfBlock &b = C.ifBlocks[i];
        if (b.descr->Slot[IfOp_DeclQuants] != nullptr)
            Model_Op<tIfDeclQuantsFunc>(b.descr->Slot[IfOp_DeclQuants])(b.inst, b.name, b.portIdx);
    }
}

void PowerTrain_Register_AVL_Cruise(void)
{
    if (getenv("VQ_CRUISE_SKIPREGISTER") != nullptr)
        return;
    // The kinds must be registered before the library can start below, because findIfBlocks looks
    // each module's name up among them.
    CruiseIf_Car_Register();
    CruiseIf_DVA_Register();
    C.lib = nullptr;
    C.quants.clear();
    Cruise = nullptr;
    if (iGetIntOpt(SimCore.SimParam, "Cruise.InitAtStartup", 0))
        startAtProgramStart();
    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    d.Slot[PTOp_New] = reinterpret_cast<tModelOp>(PT_Cruise_New);
    d.Slot[PTOp_Calc] = reinterpret_cast<tModelOp>(PT_Cruise_Calc);
    d.Slot[PTOp_Delete] = reinterpret_cast<tModelOp>(PT_Cruise_Delete);
    d.Slot[PTOp_DeclQuants] = reinterpret_cast<tModelOp>(PT_Cruise_DeclQuants);
    // Registered even when the start above failed; the first vehicle of this kind then loads the
    // library in PT_Cruise_New.
    Model_RegisterKVT(ModelClass_PowerTrain, kKind, &d);
}

} // extern "C"
