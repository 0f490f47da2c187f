// PTGTSuite.cpp — the coupling to the outside 1D-simulation product: the settings, the library of
// the mode (co-simulation link or real-time library) loaded and its functions resolved, the model
// checked and started, the powertrain configuration filled from the model's interface, and each
// cycle the model's inputs written from the powertrain's record and from named quantities, one
// step, and its outputs copied back. The free channels from number 101 on are quantities; they are
// parked on a static zero before the instance goes, so the dictionary keeps no freed address.
#include "PTGTSuite.h"

#include "GTLib.h"

#include "../PTPriv.h"
#include "../PTStrategy.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char *kKind = "GT_SUITE";
constexpr const char *kWho = "PowerTrain GT_SUITE";
// Channels are numbered from 1. A model must offer inputs 1 to 23 and outputs 1 to 98, and the
// free ones begin at 101. Inputs 24 to 100 are never written and keep the zero they got in
// channels().
constexpr int kFixedInputs = 23, kFixedOutputs = 98, kFirstFree = 101;
constexpr int kMaxChannels = 100000; // more is no model: the arrays are not made
constexpr size_t kMaxOptions = 63;   // the link's buffer for its options
constexpr int kNameSize = 260;       // a channel name: 259 characters and its end
constexpr int kVersionSize = 17;     // the library version: 16 characters and its end

// How far the connection got, which decides what endConnection may still call. Running takes the
// final step and closes, FailedConnected only closes, and Failed goes straight to the unload. A
// new instance starts as Failed, since nothing is open yet.
enum { State_Running = 0, State_FailedConnected = 1, State_Failed = 2 };

// Entry points of the co-simulation link, filled by resolveAll and cleared when the library is
// unloaded. They are shared by the whole program and not kept per instance.
struct LinkFuncs {
    tGTLink_InitializeFunc initialize;
    tGTLink_FileCheckFunc fileCheck;
    tGTLink_StartupFunc startup;
    tGTLink_OpenFunc open;
    tGTLink_CloseFunc close;
    tGTLink_AdvanceFunc advance;
    tGTLink_UpdateFunc update;
    tGTLink_ConnFunc checkBack;
    tGTLink_ConnFunc shutDown;
    tGTLink_GetIntegerFunc getInteger;
    tGTLink_GetRealFunc getReal;
    tGTLink_GetStringFunc getString;
    tGTLink_SetStringFunc setString;
};

struct RTFuncs {
    tGTRT_OpenFunc open;
    tGTRT_DatExistFunc datExist;
    tGTRT_StartFunc start;
    tGTRT_AdvanceFunc advance;
    tGTRT_UpdateFunc update;
    tGTRT_CloseFunc close;
    tGTRT_SetStringFunc setString;
    tGTRT_GetStringFunc getString;
    tGTRT_SetIntegerFunc setInteger;
    tGTRT_GetIntegerFunc getInteger;
    tGTRT_SetRealFunc setReal;
    tGTRT_GetRealFunc getReal;
};

// The library's functions (one library at a time).
LinkFuncs gtLink;
RTFuncs gtRT;

// Target of the parked quantities; it is static, so it outlives each instance.
double ZeroDouble = 0;

// One coupled model. inNames and inQuants run in parallel, entry k belonging to input 101 + k. The
// dictionary holds addresses of elements of in and out, so neither vector may be resized after
// GTPowerTrain_DeclQuants.
struct GT {
    int rt = 0, slave = 0;
    void *lib = nullptr;
    int initResult = 0;
    int status = 0;
    int state = State_Failed;
    int connId = -1;
    int errLevel = 0;
    int nInputs = 0;
    std::vector<std::string> inNames; // inputs from 101 on, normalised
    std::vector<const tDDictEntry *> inQuants;
    int nOutputs = 0;
    std::string modelFile, modelTail, version, paramText;
    int nParams = 0;
    int client = 1, caseNo = -1;
    double dtFinal = 0.001, sldur = -1;
    int pseudoOpState = 0;
    int running = 0;
    std::vector<double> in, out;
    std::vector<std::string> declared; // the free channels' quantities
    int debug = 0;
    std::string libPath;
    int nErrors = 0;
};

void trace(const GT &g, const char *format, ...) __attribute__((format(printf, 2, 3)));
void trace(const GT &g, const char *format, ...)
{
    if (!g.debug)
        return;
    char text[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    Log(":::%s\n", text);
}

// A class-1 error of New; counted here, since a log hook may take the line away.
void error(GT &g, int state, const char *format, ...) __attribute__((format(printf, 3, 4)));
// Besides logging, it sets the state that endConnection goes by and counts the error. The count
// makes New fail in the end even where the step itself carried on.
void error(GT &g, int state, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    LogVariadic(LogKind_Err, EC_Init, format, ap);
    va_end(ap);
    g.nErrors++;
    g.state = state;
}

// Blanks made "_", trailing "_" removed.
std::string normalised(std::string s)
{
    // Blanks become "_" first, so trailing blanks are removed by the loop below as well: "Gas
    // Pedal  " gives "Gas_Pedal", and a text of blanks only becomes empty.
    for (char &c : s)
        if (c == ' ')
            c = '_';
    while (!s.empty() && s.back() == '_')
        s.pop_back();
    return s;
}

// Counts the parts separated by blanks or tabs: "a  b" gives 2, and null or blanks only give 0.
// readModelKeys uses it to match names against values.
int words(const char *text)
{
    int n = 0;
    for (const char *p = text; p != nullptr && *p != '\0';) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == '\0')
            break;
        n++;
        while (*p != '\0' && *p != ' ' && *p != '\t')
            p++;
    }
    return n;
}

// ---- the items of the model's interface, in either mode -------------------------------------------

bool getInt(const GT &g, int kind, int index, int &value)
{
    // The link reports success by its return value, the real-time library through err. The latter
    // takes everything by address; kind and index are this function's own copies, so the caller's
    // values stay untouched.
    if (!g.rt)
        return gtLink.getInteger(g.connId, kind, index, &value) == 0;
    int err = 0;
    gtRT.getInteger(&err, &kind, &index, &value);
    return err == 0;
}

bool getReal(const GT &g, int kind, int index, double &value)
{
    if (!g.rt)
        return gtLink.getReal(g.connId, kind, index, &value) == 0;
    int err = 0;
    gtRT.getReal(&err, &kind, &index, &value);
    return err == 0;
}

// A text item of at most size - 1 characters: 0, 1 when the library gives none, 2 when it does not
// fit (no end within the buffer).
int getString(const GT &g, int kind, int index, std::string &value, int size)
{
    // One byte more than the library is told about, all zeros, so the buffer is terminated even
    // when the library fills its whole share.
    std::vector<char> buf((size_t)size + 1, '\0');
    int err = 0;
    if (!g.rt)
        err = gtLink.getString(g.connId, kind, index, buf.data(), size);
    else
        gtRT.getString(&err, &kind, &index, buf.data(), size);
    if (err != 0)
        return 1;
    // Only the first size bytes count. With size 17 a text of 16 characters and its end fits,
    // while 17 characters without an end give 2. For both failures value keeps what it had.
    if (memchr(buf.data(), '\0', (size_t)size) == nullptr)
        return 2;
    value = buf.data();
    return 0;
}

// ---- loading and the end of the connection ---------------------------------------------------------

template <class F> void resolve(GT &g, F &f, const char *name, bool &ok)
{
    f = reinterpret_cast<F>(VQ_GetSymbol(g.lib, name));
    // Clears ok but never sets it, so the caller can go on with the next name and each missing
    // function is reported in a single start.
    if (f == nullptr) {
        error(g, State_Failed, "PT %s: Unable to obtain address of \"%s\"", kKind, name);
        ok = false;
    }
}

// Fills only the table of the chosen mode, emptied first so that no pointer of an earlier library
// remains. False means that at least one function is missing, and New must then not connect.
bool resolveAll(GT &g)
{
    bool ok = true;
    if (!g.rt) {
        gtLink = LinkFuncs{};
        resolve(g, gtLink.initialize, "initialize", ok);
        resolve(g, gtLink.fileCheck, "gtFileCheck_1", ok);
        resolve(g, gtLink.startup, "gtStartup_2", ok);
        resolve(g, gtLink.open, "slOpen", ok);
        resolve(g, gtLink.close, "slClose", ok);
        resolve(g, gtLink.advance, "gtAdvance", ok);
        resolve(g, gtLink.update, "gtUpdate", ok);
        resolve(g, gtLink.checkBack, "gtCheckBack", ok);
        resolve(g, gtLink.shutDown, "gtLinkShutDownConnection", ok);
        resolve(g, gtLink.getInteger, "gtGetInteger", ok);
        resolve(g, gtLink.getReal, "gtGetReal", ok);
        resolve(g, gtLink.getString, "gtGetString", ok);
        resolve(g, gtLink.setString, "gtSetString", ok);
    } else {
        gtRT = RTFuncs{};
        resolve(g, gtRT.open, "slopenrt_", ok);
        resolve(g, gtRT.datExist, "datexist_", ok);
        resolve(g, gtRT.start, "slgtiman_", ok);
        resolve(g, gtRT.advance, "slcgtpwr_", ok);
        resolve(g, gtRT.update, "gtupdate_", ok);
        resolve(g, gtRT.close, "slclose_", ok);
        resolve(g, gtRT.setString, "gtsetstring_", ok);
        resolve(g, gtRT.getString, "gtgetstring_", ok);
        resolve(g, gtRT.setInteger, "gtsetinteger_", ok);
        resolve(g, gtRT.getInteger, "gtgetinteger_", ok);
        resolve(g, gtRT.setReal, "gtsetreal_", ok);
        resolve(g, gtRT.getReal, "gtgetreal_", ok);
    }
    return ok;
}

// Ends the connection as far as the state allows and unloads the library. GTPowerTrain_Calc calls
// it at the end of a run in link mode and deleteInstance calls it again; the second call finds lib
// null and returns.
void endConnection(GT &g)
{
    g.running = 0;
    if (g.lib == nullptr)
        return;
    if (g.rt) {
        if (g.state != State_Failed) {
            int zero = 0;
            gtRT.close(&zero);
        }
    } else {
        if (g.state == State_Running) {
            // Mode 2 is the final step, taken with the time step from "GT.dt" because no cycle
            // supplies one here. If it fails, the state becomes Failed and the closing calls below
            // are skipped.
            int mode = 2;
            if (gtLink.advance(g.connId, g.in.data(), g.nInputs, &mode, &g.status, g.dtFinal) != 0)
                g.state = State_Failed;
        }
        if (g.state != State_Failed) {
            // Failures while closing are only traced, since the library has to be unloaded in any
            // case.
            if (gtLink.close(g.connId, 0) != 0)
                trace(g, "slClose() failed");
            if (gtLink.checkBack(g.connId) != 0)
                trace(g, "gtCheckBack() failed");
            if (gtLink.shutDown(g.connId) != 0)
                trace(g, "gtLinkShutDownConnection() failed");
        }
    }
    VQ_UnloadLibrary(g.lib);
    g.lib = nullptr;
    g.connId = -1;
    // The pointers led into the library that has just been unloaded, so both tables are emptied.
    gtLink = LinkFuncs{};
    gtRT = RTFuncs{};
}

void deleteInstance(GT *g)
{
    // Parks the free channels before anything is freed: the dictionary still points into the in
    // and out vectors, which go with the instance below.
    for (const std::string &name : g->declared)
        DDefDouble4(nullptr, name.c_str(), "", &ZeroDouble, DVA_None);
    ZeroDouble = 0;
    endConnection(*g);
    delete g;
}

// ---- New's steps ---------------------------------------------------------------------------------

void readSettings(GT &g, tInfos *inf)
{
    tInfos *sp = SimCore.SimParam;
    g.debug = iGetIntOpt(sp, "GT.Debug", 0);
    g.rt = iGetIntOpt(sp, "GT.RT.active", 0) != 0;
    const char *home = iGetStrOpt(sp, "GT.HomeDir", nullptr);
    // Done before the variable is read below, so the setting wins over a value inherited from the
    // environment.
    if (home != nullptr && home[0] != '\0')
        VQ_PutEnv("GTIHOME", home);
    const char *version = iGetStrOpt(inf, "PowerTrain.GT.GTVersion", "2016");
    // The directory is "v" and at most ten characters of the version: the default "2016" gives
    // "v2016".
    const std::string versionDir = ("v" + std::string(version != nullptr ? version : "")).substr(0, 11);
    const char *file = g.rt ? "libgtcfd.so" : "libgtlink_dp.so";
    const char *gtihome = getenv("GTIHOME");
    std::string def;
    // With GTIHOME set, the default lies in the product's directory for that version and mode,
    // otherwise in "lib". The key "GT.Lib" replaces it either way.
    if (gtihome != nullptr && gtihome[0] != '\0')
        def = g.rt ? PathJoin(4, gtihome, versionDir.c_str(), "simulink/RealTime/GTSuiteRT", file)
                   : PathJoin(6, gtihome, versionDir.c_str(), "GTsuite/bin", "linux_x86_64", "coupling", file);
    else
        def = PathJoin(2, "lib", file);
    const char *lib = iGetStrOpt(sp, "GT.Lib", def.c_str());
    g.libPath = PathJoin(2, SimCore.AppDir != nullptr ? SimCore.AppDir : "", lib != nullptr ? lib : "");
    g.client = iGetIntOpt(sp, "GT.client", 1);
    g.dtFinal = iGetDblOpt(sp, "GT.dt", 0.001);
    g.sldur = iGetDblOpt(sp, "GT.sldur", -1);
    g.errLevel = iGetIntOpt(sp, "GT.RT.ErrLvl", 0);
    trace(g, "%s, library '%s'%s", g.rt ? "real-time library" : "co-simulation link", g.libPath.c_str(),
          g.slave ? ", test run started from GT-SUITE" : "");
}

bool readModelKeys(GT &g, tInfos *inf)
{
    const char *model = iGetStrOpt(inf, "PowerTrain.GT.ModelName", "");
    g.modelFile = model != nullptr ? model : "";
    if (g.modelFile.empty()) {
        error(g, State_Failed, "%s: Missing model file.", kKind);
        return false;
    }
    // The link sets and starts the model under its name without the directory, while the real-time
    // library gets the name as it was written in the key.
    g.modelTail = PathTail(g.modelFile.c_str());
    g.caseNo = iGetIntOpt(inf, "PowerTrain.GT.Case", -1);
    const char *names = iGetStrOpt(inf, "PowerTrain.GT.ParamNames", "ign");
    const char *values = iGetStrOpt(inf, "PowerTrain.GT.ParamValues", "ign");
    const int nNames = words(names), nValues = words(values);
    // Names and values are matched by their number of words. Without either key both default to
    // "ign", which makes one of each and passes.
    if (nValues != nNames && (nValues > 0 || nNames > 0)) {
        error(g, State_Failed,
              "%s: Number of parameters 'GT.ParamName' doesn't match number of values 'GT.ParamValues' given.", kKind);
        return false;
    }
    // Names and values are joined by a semicolon: "a b" and "1 2" give "a b;1 2" with nParams 2.
    // When both keys are empty the text is "ign;ign" with nParams 0.
    g.paramText = nValues >= 1 ? std::string(names) + ";" + values : "ign;ign";
    g.nParams = nNames;
    trace(g, "parameters '%s' (%d)", g.paramText.c_str(), g.nParams);

    std::string options = iGetStrOpt(inf, "PowerTrain.GT.GTLinkOptions", "");
    if (!iGetIntOpt(inf, "PowerTrain.GT.MonitorVisible", 0))
        options += " -m:off";
    // Checked after the addition above, which takes 7 of the 63 characters. With the monitor
    // hidden, 56 are left for the key's own text.
    if (options.size() > kMaxOptions) {
        error(g, State_Failed, "%s: 'PowerTrain.GT.GTLinkOptions' '%s' is longer than %d characters", kKind,
              options.c_str(), (int)kMaxOptions);
        return false;
    }
    // The options travel through the environment, so they are set here, before New loads the
    // library.
    VQ_PutEnv("GTSUITE_ARGS_GTLINK", options.c_str());

    // Searched in the name without its directory, so the dot in "runs.v2/car" is not taken for an
    // extension.
    const size_t dot = g.modelTail.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : g.modelTail.substr(dot);
    if (ext == ".gtm" && g.rt) {
        error(g, State_Failed, "%s: 'GT.ModelName'=%s  can't use .gtm file for RT application, .dat file needed.",
              kKind, g.modelFile.c_str());
        return false;
    }
    // No extension is accepted with a message and the name is passed on unchanged. The comparison
    // is case-sensitive, so ".DAT" is refused.
    if (ext.empty()) {
        Log("No extension given, using .dat file for simulation\n");
    } else if (ext != ".dat" && ext != ".gtm") {
        error(g, State_Failed, "%s: 'GT.ModelName'=%s  has wrong file extension: '%s'.", kKind, g.modelFile.c_str(),
              ext.c_str());
        return false;
    }
    return true;
}

// Turns the answer of either mode's file check into a message; only 1 passes. The failures use
// FailedConnected, because the connection is already open at this point and has to be closed.
bool checkVersion(GT &g, int code)
{
    switch (code) {
    case 1: return true;
    case 0:
        error(g, State_FailedConnected, "%s: Specified GT data file does not exist in the working folder.", kKind);
        return false;
    case -1:
        if (!g.rt) {
            error(g, State_FailedConnected,
                  "%s: Specified product code does not match with the one that was used to create the specified GT "
                  "data file.",
                  kKind);
            return false;
        }
        // The product code is checked by the link only. From the real-time library -1 has no
        // meaning of its own and gets the general message below.
        break;
    case -2:
        error(g, State_FailedConnected,
              "%s: Specified GT data file has not been created by a GT-Suite v%s product. This component supports "
              "only v%s GT data files.",
              kKind, g.version.c_str(), g.version.c_str());
        return false;
    default: break;
    }
    if (g.rt)
        error(g, State_FailedConnected, "General purpose connection error (gtFileCheck_1() -> %i)", code);
    else
        error(g, State_FailedConnected,
              "%s: There is a problem with your GT-SUITE model. Please start a  'Preprocess' run with the model in "
              "GT-SUITE. (gtFileCheck_1() -> %i)",
              kKind, code);
    return false;
}

// Opens the link, reads its version, has the model file checked against it and fetches the channel
// counts. The order is fixed: each later call needs the connection id, and the file check needs
// the version.
bool connectLink(GT &g)
{
    Log("Starting initialization of GT-Suite model ...\n");
    g.initResult = gtLink.initialize(&g.connId);
    if (g.initResult != 1) {
        error(g, State_Failed, "%s: Initializing failed.", kKind);
        return false;
    }
    // From here on the connection is open. Later failures set FailedConnected, so that
    // endConnection closes it.
    g.state = State_Running;
    std::string version;
    const int rv = getString(g, 3, 0, version, kVersionSize);
    // A version longer than 16 characters comes back as 2 and fails here just like a missing one.
    if (rv != 0 || version.empty()) {
        error(g, State_FailedConnected, "%s: Error trying to get library version. (Error:%i, Name:'%s')\n", kKind, rv,
              version.c_str());
        return false;
    }
    g.version = normalised(version);
    int r1 = 0, r2 = 0;
    if (!checkVersion(g, gtLink.fileCheck(g.connId, g.modelFile.c_str(), "GT-SUITE", g.version.c_str(), &r1, &r2)))
        return false;
    const int set = gtLink.setString(g.connId, 1, 0, g.modelTail.c_str());
    // The state stays Running and the remaining steps go on, but the error is counted, so New
    // still fails after startModel.
    if (set != 0)
        error(g, State_Running, "%s: Error trying to use gtSetString. (%i)\n", kKind, set);
    // Index 0 of kind 1 holds the number of inputs and index 0 of kind 2 the number of outputs;
    // from 1 on, the index selects a single channel.
    const int in = gtLink.getInteger(g.connId, 1, 0, &g.nInputs), out = gtLink.getInteger(g.connId, 2, 0, &g.nOutputs);
    if (in != 0 || out != 0) {
        error(g, State_FailedConnected, "%s: Error trying to get the number of In (%i) or Outputs (%i).\n", kKind, in,
              out);
        return false;
    }
    return true;
}

// The same sequence for the real-time library, which has no connection id and reports through err.
// The lengths of the texts are passed as values after the other arguments.
bool connectRT(GT &g)
{
    Log("Starting initialization of GT-SuiteRT model ...\n");
    int err = 0;
    gtRT.open(&g.errLevel, &err);
    if (err != 0) {
        error(g, State_Failed, "%s: Error trying to get library version.\n", kKind);
        return false;
    }
    g.state = State_Running;
    std::string version;
    if (getString(g, 3, 0, version, kVersionSize) != 0 || version.empty()) {
        error(g, State_FailedConnected, "%s: Error trying to get library version.\n", kKind);
        return false;
    }
    g.version = normalised(version);
    int result = 0, w1 = 0, w2 = 0;
    gtRT.datExist(g.modelFile.c_str(), &result, g.paramText.c_str(), g.version.c_str(), &w1, &w2,
                  (int)g.modelFile.size(), (int)g.paramText.size(), (int)g.version.size());
    if (!checkVersion(g, result))
        return false;
    int kind = 1, index = 0;
    gtRT.setString(&err, &kind, &index, g.modelFile.c_str(), (int)g.modelFile.size());
    // Separate flags, so the message can show which of the two counts failed.
    int errIn = 0, errOut = 0, kindOut = 2;
    gtRT.getInteger(&errIn, &kind, &index, &g.nInputs);
    gtRT.getInteger(&errOut, &kindOut, &index, &g.nOutputs);
    if (errIn != 0 || errOut != 0) {
        error(g, State_FailedConnected, "%s: Error trying to get the number of In (%i) or Outputs (%i).\n", kKind,
              errIn, errOut);
        return false;
    }
    return true;
}

// The value arrays and the names of the free inputs with the quantities they follow.
bool channels(GT &g)
{
    // The inputs and outputs up to 23 and 98 have fixed meanings: a model must offer them all.
    if (g.nInputs < kFixedInputs || g.nOutputs < kFixedOutputs || g.nInputs > kMaxChannels ||
        g.nOutputs > kMaxChannels) {
        // The upper limit is tested before the arrays below are made, so a nonsensical count from
        // the library does not turn into a huge allocation.
        error(g, State_FailedConnected,
              "%s: The GT-SUITE model has %d inputs and %d outputs; %d to %d inputs and %d to %d outputs are needed",
              kKind, g.nInputs, g.nOutputs, kFixedInputs, kMaxChannels, kFixedOutputs, kMaxChannels);
        return false;
    }
    // The only place where the arrays get their size. The zeros are also what inputs without a
    // source hand to the model.
    g.in.assign((size_t)g.nInputs, 0.0);
    g.out.assign((size_t)g.nOutputs, 0.0);
    for (int n = kFirstFree; n <= g.nInputs; n++) {
        std::string name;
        // Only a name that is too long stops the start. When the library gives no name, name stays
        // empty and the input simply follows no quantity.
        if (getString(g, 1, n, name, kNameSize) == 2) {
            error(g, State_FailedConnected, "%s: The name of input %d is longer than %d characters", kKind, n,
                  kNameSize - 1);
            return false;
        }
        name = normalised(name);
        // Looked up once, now. A quantity that enters the dictionary later is not found, and the
        // input then keeps the value 0.
        g.inQuants.push_back(name.empty() ? nullptr : DDictGetEntry(name.c_str()));
        g.inNames.push_back(std::move(name));
        trace(g, "input %d '%s'%s", n, g.inNames.back().c_str(), g.inQuants.back() != nullptr ? "" : " (no quantity)");
    }
    return true;
}

bool checkModel(GT &g)
{
    int brake = 0, driver = 0;
    // The results of these calls need no test of their own: both values start at 0, which the
    // check below refuses, just as it refuses a model without the interface.
    getInt(g, 16, 0, brake);
    getInt(g, 14, 0, driver);
    if ((brake != 1 && brake != 2) || (driver != 1 && driver != 2)) {
        error(g, State_FailedConnected, "%s: No Velmotra Interface included in GT-Suite model.", kKind);
        return false;
    }
    // Driver 1 with brake 1 goes on with a warning, and driver 1 with brake 2 is refused. With
    // driver 2 both brake values are accepted.
    if (driver == 1) {
        LogWarnF(EC_Init,
                 "%s: GT-Suite driver is used. Longitudinal dynamics are defined by the GT-Suite driver within the "
                 "GT-Suite powertrain model",
                 kKind);
        if (brake == 2) {
            error(g, State_FailedConnected,
                  "%s: Not possible to use GT driver model together with Velmotra brake model.", kKind);
            return false;
        }
    }
    return true;
}

// Copies the model's description of itself into cfg. Most failures only clear ok and go on, so
// that one start reports as many of them as possible.
bool configure(GT &g, tPowerTrain_CfgIF *cfg)
{
    bool ok = true;
    auto integer = [&](int kind, int index, int &dst) {
        if (!getInt(g, kind, index, dst)) {
            error(g, State_FailedConnected, "%s: Error trying to get the integer (%d, %d)", kKind, kind, index);
            ok = false;
        }
    };
    auto real = [&](int kind, int index, double &dst) {
        if (!getReal(g, kind, index, dst)) {
            error(g, State_FailedConnected, "%s: Error trying to get the real (%d, %d)", kKind, kind, index);
            ok = false;
        }
    };
    integer(11, 0, cfg->StartEngineWithSST);
    integer(12, 0, cfg->PTKind);
    integer(13, 0, cfg->GBKind);
    if (cfg->GBKind != PTGBKind_NoGearBox) {
        int n = 0;
        integer(15, 0, n);
        // Tested at once and with an immediate return, because n is the limit of the loop that
        // writes iFGear[1] to iFGear[n].
        if (n < 0 || n > PT_MAX_GEARS) {
            error(g, State_FailedConnected, "%s: Wrong number of forward gears, got %d (%d .. %d)", kWho, n, 0,
                  PT_MAX_GEARS);
            return false;
        }
        cfg->nFGears = n;
        for (int i = 1; i <= n; i++)
            real(16, i, cfg->iFGear[i]);
        real(12, 0, cfg->iBGear[1]);
        // A ratio of 0 stands for no backward gear; any other value counts as one.
        cfg->nBGears = cfg->iBGear[1] != 0 ? 1 : 0;
    }
    real(11, 0, cfg->DL_iDiff_mean);
    // A purely electric powertrain is not asked for engine speeds, so these checks would have
    // nothing to work on.
    if (cfg->PTKind != PTKind_BEV) {
        real(13, 0, cfg->Engine_rotv_max);
        real(14, 0, cfg->Engine_rotv_idle);
        // Written as a negated comparison so that a NaN from the model is refused too; "<= 0"
        // would let it through.
        if (!(cfg->Engine_rotv_max > 0)) {
            error(g, State_FailedConnected, "%s: Engine maximum velocity isn't allowed to be zero or negative", kWho);
            ok = false;
        } else if (!(cfg->Engine_rotv_idle > 0)) {
            error(g, State_FailedConnected, "%s: Engine idle velocity isn't allowed to be zero or negative", kWho);
            ok = false;
        } else if (cfg->Engine_rotv_max < cfg->Engine_rotv_idle) {
            error(g, State_FailedConnected, "%s: Engine idle velocity must be smaller than the engine maximum velocity",
                  kWho);
            ok = false;
        }
    }
    real(15, 0, cfg->Velocity_max);
    return ok;
}

// The last step of New, since it starts the model itself. Failures set the state to Failed, so
// endConnection does not try to close a model that never started.
bool startModel(GT &g)
{
    if (!g.rt) {
        double result = 0;
        gtLink.startup(g.connId, g.modelTail.c_str(), "GT-SUITE", g.caseNo, g.client, g.paramText.c_str(), g.sldur,
                       &result, g.nParams);
        // Only values of -2 and below count as a failed start; 0 or -1 passes.
        if (result <= -2) {
            error(g, State_Failed,
                  "%s: An error has occurred in the GT-SUITE application during Initialization. Examine the output "
                  "(*.out) file for error messages (%f)",
                  kKind, result);
            return false;
        }
        return true;
    }
    // The real-time library takes its arguments by address, so even the constant 9 needs a
    // variable.
    int err = 0, nine = 9;
    gtRT.start("GTsuiteRT", g.modelFile.c_str(), g.paramText.c_str(), &g.caseNo, &g.sldur, &err, &nine,
               (int)g.modelFile.size(), (int)g.paramText.size());
    if (err != 0) {
        error(g, State_Failed,
              "%s: An error has occurred in the GT-SUITE application during Initialization. Examine the output "
              "(*.out) file for error messages (%i)",
              kKind, err);
        return false;
    }
    return true;
}

// A value for an int target, truncated toward zero (and kept within the int range).
int toInt(double v)
{
    // Converting a double outside the int range is undefined in C++, so the limits are tested
    // first. A NaN fails this comparison and gives 0; 3e9 gives the largest int, and -2.9 becomes
    // -2.
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (!(v < 2147483648.0))
        return INT32_MAX;
    return (int)v;
}

void writeInputs(GT &g, const tPowerTrain_IF &IF)
{
    // Entry k belongs to input 101 + k, which is element 100 + k of the array. Inputs without a
    // quantity are skipped and keep their zero.
    for (size_t k = 0; k < g.inQuants.size(); k++)
        if (const tDDictEntry *q = g.inQuants[k])
            g.in[kFirstFree - 1 + k] = q->GetFunc(q->Var);
    double *in = g.in.data() - 1; // by input number
    in[1] = IF.Gas;
    in[2] = IF.Brake;
    in[3] = IF.Clutch;
    in[4] = IF.GearNoTrg;
    in[5] = IF.SelectorCtrl;
    in[6] = IF.Key;
    in[7] = IF.SST;
    // Four blocks of four wheels each: wheel 2 fills inputs 10, 14, 18 and 22. The last one
    // written is 23, the end of the fixed inputs.
    for (int w = 0; w < 4; w++) {
        in[8 + w] = IF.WheelIn[w].Trq_T2W;
        in[12 + w] = IF.WheelIn[w].Trq_Brake;
        in[16 + w] = IF.WheelIn[w].Trq_BrakeReg_trg;
        in[20 + w] = IF.WheelIn[w].Trq_WhlBearing;
    }
}

// Spreads the fixed outputs over the powertrain's record and also over the global control,
// consumption and battery records. Outputs 44 to 90 are not used here.
void readOutputs(const GT &g, tPowerTrain_IF &IF)
{
    const double *out = g.out.data() - 1; // by output number
    IF.Engine_rotv = out[1];
    IF.GearNo = toInt(out[2]);
    IF.Ignition = toInt(out[3]);
    IF.OperationState = toInt(out[4]);
    // Only this block has the front wheels in swapped order: output 13 goes to wheel 1 and output
    // 14 to wheel 0, while the other wheel blocks use w directly.
    static const int b2w[4] = {1, 0, 2, 3}; // outputs 13 to 16: FR, FL, RL, RR
    for (int w = 0; w < 4; w++) {
        auto &o = IF.WheelOut[w];
        o.rotv = out[5 + w];
        o.rot = out[9 + w];
        IF.WheelOut[b2w[w]].Trq_B2W = out[13 + w];
        o.Trq_Supp2WC = out[17 + w];
        o.Trq_Drive = out[21 + w];
        o.Trq_BrakeReg = out[25 + w];
        o.Trq_BrakeReg_max = out[29 + w];
    }
    IF.Trq_Supp2Bdy1 = {out[33], out[34], out[35]};
    IF.Trq_Supp2Bdy1B = {out[36], out[37], out[38]};
    IF.Trq_Supp2BdyEng = {out[39], out[40]};
    IF.DL_iDiff_mean = out[41];
    IF.OperationError = toInt(out[42]);
    PowerTrain.PTControl_IF.StrategyMode = toInt(out[43]);
    tPTConsump &c = ptControl.Consump;
    c.Fuel = {out[91], out[92], out[93]};
    c.Elec = {out[94], out[95], out[96]};
    PowerTrain.BatteryCU_IF.SOC_LV = out[97];
    PowerTrain.BatteryCU_IF.SOC_HV = out[98];
}

} // namespace

extern "C" {

// Creates the instance and runs the steps in order; the first that fails deletes the instance and
// returns null. The model keys come before the library is loaded, so a wrong key costs no load.
void *GTPowerTrain_New(tInfos *inf, tPowerTrain_CfgIF *cfg, const char *)
{
    const LogErrorScope scope;
    auto *g = new GT;
    Log("starting GT Interface ...\n");
    g->slave = getenv("VQ_GTSLAVE") != nullptr;
    auto fail = [g]() -> void * {
        deleteInstance(g);
        return nullptr;
    };
    readSettings(*g, inf);
    if (!readModelKeys(*g, inf))
        return fail();
    g->lib = VQ_LoadLibrary(g->libPath.c_str());
    if (g->lib == nullptr) {
        const char *why = VQ_LoadingErrMsg();
        error(*g, State_Failed, "PT %s: Could not load GT-SUITE library '%s': %s", kKind, g->libPath.c_str(),
              why != nullptr ? why : "");
        return fail();
    }
    if (!resolveAll(*g))
        return fail();
    g->pseudoOpState = iGetIntOpt(inf, "PowerTrain.Idle.UsePseudoOpState", 0);
    // The chain stops at the first failure, and its order is needed: channels uses the counts that
    // connecting has read, and configure fills the cfg used below.
    if (!(g->rt ? connectRT(*g) : connectLink(*g)) || !channels(*g) || !checkModel(*g) || !configure(*g, cfg))
        return fail();
    const std::string name = std::string("PTControl ") + kKind;
    // Must follow configure, because PTKind decides which kinds of consumption are set up: no fuel
    // flag for an electric powertrain.
    Consump_New(&ptControl.Consump, inf, "PTControl.", name.c_str(), &powerTrain.PTControl.CfgIF,
                cfg->PTKind != PTKind_BEV, cfg->PTKind != PTKind_Generic);
    // Three ways to fail: the start itself, an error counted in a step that carried on, or an
    // error noticed by the scope that has been open since the beginning of New.
    if (!startModel(*g) || g->nErrors > 0 || scope.failed())
        return fail();
    g->running = 1;
    return g;
}

// One cycle: write the inputs, advance the model, fetch its outputs and copy them into IF. Returns
// -1 when the library reports an error, and IF then keeps its values from before.
int GTPowerTrain_Calc(void *inst, tPowerTrain_IF *IF, double dt)
{
    GT &g = *static_cast<GT *>(inst);
    const unsigned state = SimCore.State;
    if (!g.running && state == SCState_Idle)
        return 0;
    // The run is over. The link takes its final step and is unloaded here, while the real-time
    // library stays loaded until the instance is deleted.
    if (state >= SCState_EndIdleSet) {
        if (!g.rt)
            endConnection(g);
        g.running = 0;
        return 0;
    }
    if (g.lib == nullptr)
        return 0; // nothing is called in a library that is gone
    writeInputs(g, *IF);
    int mode = 0, err = 0;
    if (!g.rt) {
        err = gtLink.advance(g.connId, g.in.data(), g.nInputs, &mode, &g.status, dt);
    } else {
        gtRT.advance(&dt, &g.nInputs, g.in.data(), &mode, &g.status, &err);
    }
    if (err != 0) {
        LogErrF(EC_Sim, "Encountered an error while running the GT model (gtAdvance())\n");
        // Clears the flag that makes the function return early in the state Idle, so a failed
        // model is not advanced there.
        g.running = 0;
        return -1;
    }
    if (!g.rt)
        err = gtLink.update(g.connId, g.out.data(), g.nOutputs);
    else
        gtRT.update(g.out.data(), &err);
    if (err != 0) {
        LogErrF(EC_Sim, "Encountered an error while running the GT model (gtUpdate())\n");
        g.running = 0;
        return -1;
    }
    readOutputs(g, *IF);
    // Outside Simulate the model's operation state can be replaced by the target state, if the
    // vehicle asks for it. This must follow readOutputs, which would overwrite it.
    if (g.pseudoOpState && state != SCState_Simulate)
        IF->OperationState = PowerTrain_TargetOperationState();
    return 0;
}

void GTPowerTrain_DeclQuants(void *inst)
{
    if (inst == nullptr)
        return;
    GT &g = *static_cast<GT *>(inst);
    // Large enough for the longest name: "GT.Output.100000." has 17 characters, and a channel name
    // adds at most 259.
    char name[kNameSize + 32];
    for (int n = kFirstFree; n <= g.nInputs; n++) {
        const std::string &in = g.inNames[(size_t)(n - kFirstFree)];
        if (in.empty())
            snprintf(name, sizeof name, "GT.Input.%i", n);
        else
            snprintf(name, sizeof name, "GT.Input.%i.%s", n, in.c_str());
        DDefMeaning("free input this program hands the outside powertrain model (GT.Input.<n>[.<its name>])");
        DDefDouble4(nullptr, name, "", &g.in[(size_t)n - 1], DVA_IO_Out);
        // Each declared name is noted, because deleteInstance has to park exactly these entries.
        g.declared.emplace_back(name);
    }
    // Unlike the input names, which channels() has stored, the output names are asked for here, so
    // the library must still be loaded; without it no outputs are declared.
    for (int n = kFirstFree; n <= g.nOutputs && g.lib != nullptr; n++) {
        std::string out;
        // An output without a usable name is still declared, by its number alone, for example
        // "GT.Output.105".
        if (getString(g, 2, n, out, kNameSize) != 0)
            out.clear();
        out = normalised(out);
        if (out.empty())
            snprintf(name, sizeof name, "GT.Output.%i", n);
        else
            snprintf(name, sizeof name, "GT.Output.%i.%s", n, out.c_str());
        DDefMeaning("free output of the outside powertrain model (GT.Output.<n>[.<its name>])");
        DDefDouble4(nullptr, name, "", &g.out[(size_t)n - 1], DVA_IO_Out);
        g.declared.emplace_back(name);
    }
}

void GTPowerTrain_Delete(void *inst)
{
    if (inst != nullptr)
        deleteInstance(static_cast<GT *>(inst));
}

// Only the four functions are registered; the library is not touched before a vehicle of this kind
// calls New.
int PowerTrain_Register_GT(void)
{
    tModelDescr d{};
    d.Slot[PTOp_New] = reinterpret_cast<tModelOp>(GTPowerTrain_New);
    d.Slot[PTOp_Calc] = reinterpret_cast<tModelOp>(GTPowerTrain_Calc);
    d.Slot[PTOp_Delete] = reinterpret_cast<tModelOp>(GTPowerTrain_Delete);
    d.Slot[PTOp_DeclQuants] = reinterpret_cast<tModelOp>(GTPowerTrain_DeclQuants);
    return Model_RegisterKVT(ModelClass_PowerTrain, kKind, &d);
}

} // extern "C"
