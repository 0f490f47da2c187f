// FMUPriv.h — the FMU host's own records, shared by its modules: the catalogue record of an FMU
// and its variables, the class proxies, the OSMP connections, and the running instance with its
// variable slots and links. Not for use outside cosim/host.
#pragma once

#include "DataDict.h"
#include "FMI.h"
#include "FMU.h"
#include "UDF.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

// What the host may do with a variable.
enum {
    FMURole_None = 0,
    FMURole_Approx = 1,  // approximate start value: kept on the host side only
    FMURole_Exact = 2,   // exact start value: sent before and in initialization mode
    FMURole_Tunable = 3, // tunable parameter: sent again whenever it changed
    FMURole_Input = 4,
    FMURole_Output = 5,
    FMURole_Count = 6
};

enum { FMUType_Real = 1, FMUType_Integer = 2, FMUType_Boolean = 3, FMUType_String = 4, FMUType_Enumeration = 5 };

// Bounds of what a model description may hold: larger ones are refused, not allocated.
enum {
    FMU_MaxDescriptionBytes = 64 << 20,
    FMU_MaxVariables = 200000,
    FMU_MaxNameLength = 4096,
    FMU_MaxStartTextLength = 65536,
    FMU_MaxOSMPIndex = 1024
};

struct tFMUVar {
    std::string name;
    std::string description; // the "description" attribute, empty when none (at most 200 characters)
    unsigned role = 0, causality = 0, variability = 0, initial = 0;
    int type = 0;
    std::string unit;
    bool hasUnit = false;
    int hasStart = 0;
    double start = 0;
    std::string startText;
    unsigned valueRef = 0;
};

struct tFMU_OSMPInput {
    tOSMPCreateFunc create;
    tOSMPReleaseFunc release;
    void *buffer;
    int32_t half[2]; // the buffer address as the FMU reads it: low, then high 32 bits
    int size;
    int cycle;
    std::string identifier;
    int connections = 0; // FMU buffers wired to it
};

struct tFMU_OSMPOutput {
    tOSMPReceiveFunc receive;
    int32_t half[2]; // written by the FMU
    int size;
    std::string identifier;
};

struct tFMU_OSMP {
    std::vector<tFMU_OSMPInput *> inputs; // by buffer number; null: not connected
    std::vector<tFMU_OSMPOutput *> outputs;
};

// The OSMP buffer an FMU variable belongs to: the number between its first "[" and "]", else 1
// (also below 1 or past FMU_MaxOSMPIndex); and which of the buffer's three variables it is:
// 0 ".base.lo", 1 ".base.hi", 2 ".size", -1 none.
long fmuOSMP_BufferIndex(const std::string &name);
int fmuOSMP_BufferPart(const std::string &name);

struct tFMU {
    std::string name;
    unsigned modelClass = 0;
    unsigned fetchTag = 0;
    std::string location;
    std::string descrPath;
    int64_t descrTime = 0;
    std::string binaryPath;
    int64_t binaryTime = 0;
    std::string wiringPath;
    int64_t wiringTime = 0;
    tInfos *wiring = nullptr;
    void *library = nullptr;
    int loadCount = 0;
    std::string fmiVersion, modelIdentifier, guid;
    int initParamStartValues = 1;
    int debugLogging = 0;
    double loggingStart = 0;
    int suppressed = 0;
    char **excludedCategs = nullptr; // sorted, null-terminated, owned
    std::string auxModel;
    bool hasAuxModel = false;
    std::vector<tFMUVar> vars;
    tFMU_OSMP *osmp = nullptr;
    tFMI1Functions fmi1{};
    tFMI2Functions fmi2{};
    // Looked up but not required: without it an FMU cannot ask to end the simulation.
    fmi2GetBooleanStatusTYPE getBooleanStatus = nullptr;
    // Instances made while the library stayed loaded: names their instances N, N.1, N.2, ... and
    // never goes down while one of them lives, so no two live instances share a name.
    unsigned instancesMade = 0;

    bool isFMI1() const { return fmiVersion == "1.0"; }
};

struct tFMUIFVar {
    std::string name, unit;
    unsigned flags = 0; // FMUIF_In, FMUIF_Out, FMUIF_Param
    unsigned type = 0;  // DDType_...
    tDDictGetFunc read = nullptr;
    tDDictSetFunc write = nullptr;
    void *addr = nullptr;
    long offset = 0;
};
enum { FMUIF_In = 1, FMUIF_Out = 2, FMUIF_Param = 4 };

struct tFMUConfigKey {
    std::string name;
    int kind = 1; // 1 string key, 2 text key
    std::vector<std::string> doc;
};

struct tFMUProxy {
    int registered = 0;
    tModelDescr descr{};
    std::vector<tFMUIFVar> vars;
    std::unordered_map<std::string, size_t> varIndex; // name -> place in vars: thousands are added at start-up
    std::vector<tFMUConfigKey> keys;
};

const tFMUIFVar *FMU_LookupIFVar(const std::vector<tFMUIFVar> &vars, const char *name, unsigned mask);

// The host-side copy of one FMU variable.
struct tFMUVarSlot {
    const tFMUVar *var = nullptr;
    tDDictEntry *quantity = nullptr;
    tDDictGetFunc read = nullptr;
    tDDictSetFunc write = nullptr;
    void *valueAddr = nullptr; // null for String
    union Value {
        double d;
        int32_t i;
        signed char b; // Boolean, 0 or 1
        uint64_t raw;
    } value{}, lastSent{};
    char *str = nullptr;     // String value, owned
    char *lastStr = nullptr; // String last sent, owned
};

enum {
    FMULink_Invalid = 0,
    FMULink_Nothing = 1,
    FMULink_RTExpr = 2,
    FMULink_IFVar = 3,
    FMULink_FMUVar = 4,
    FMULink_DDictVar = 5,
    FMULink_Value = 6,
    FMULink_OSMPInt = 7
};
// Kinds of link arrays (interpret_links).
enum { FMULinks_IFOut = 3, FMULinks_FMUIn = 4, FMULinks_DDict = 5, FMULinks_OSMPOut = 7 };

struct tFMULink {
    tFMUSlave *slave = nullptr;
    int disabled = 0;
    double factor = 1, offset = 0;
    int type = 0;
    void *target = nullptr; // slot, interface variable, dictionary entry or 32-bit integer
    void *source = nullptr; // interface variable, slot, dictionary entry or 32-bit integer
    double constant = 0;
    const char *prefix = "";
    std::string name; // the link's name in messages
};

typedef int (*tFMUSlaveCalcFunc)(tFMUSlave *slave, void *record, double dt);
typedef void (*tFMUSlaveDeleteFunc)(tFMUSlave *slave);
typedef void (*tFMUSlaveSetContextFunc)(tFMUSlave *slave, void *context);
typedef void *(*tFMUSlaveGetContextFunc)(tFMUSlave *slave);
typedef int (*tFMUSlaveSetAddrFunc)(tFMUSlave *slave, const char *name, void *addr);

struct tFMUSlave {
    tFMUSlaveCalcFunc Calc = nullptr;
    tFMUSlaveDeleteFunc Delete = nullptr;
    tFMUSlaveSetContextFunc SetContext = nullptr;
    tFMUSlaveGetContextFunc GetContext = nullptr;
    tFMUSlaveSetAddrFunc SetAddr = nullptr;
    tFMU *fmu = nullptr;
    std::string instanceName;
    std::string keyPrefix;
    void *instance = nullptr;
    void *context = nullptr;
    std::vector<tFMUIFVar> ifVars;
    std::vector<tFMUVarSlot> slots[FMURole_Count];
    int inQuants = 0, outQuants = 0, tunQuants = 0;
    std::vector<tFMULink> inLinks, outLinks, ddLinks, osmpOutLinks;
    tUDF *inProg = nullptr, *outProg = nullptr;
    int failed = 0;
    int ended = 0; // the FMU asked to end the simulation: it is not stepped again
    double time = 0;
    double fmuStep = 0;
    int overSamp = 0, underSamp = 0;
    unsigned underCount = 0;
    fmi2CallbackFunctions callbacks2{}; // its environment is this slave
};

/* ---- shared machinery of the two slave kinds (FMUWiring.cpp, FMUSlave.cpp) ------------------- */
int str2linktype(const char *text);
char *make_assignment_expr(const char *ns, const char *name, const char *expr); // malloc'ed
int setup_link(tFMULink *link, std::vector<std::string> *lines, tFMUSlave *slave, const char *prefix, const char *ns,
               const char *name);
int interpret_links(std::vector<tFMULink> &links, void *record, int kind);
int UDF_Lookup_links_to_fmu(void *slave, const char *name, int nArgs, int assign, void **addr, int *offset);
int ddict2udf_varptr_type(int type);
int ddict2udf_var_bp_type(int type);
int write_pluginfo_template(tFMU *fmu);

struct tFMUParMapping {
    std::string name, key;
};
std::vector<tFMUParMapping> parmappings_read(tInfos *wiring, int *found);
const char *parmappings_map_key(const std::vector<tFMUParMapping> &table, const char *name);

tFMUVarSlot *fmuSlave_FindSlot(tFMUSlave *slave, const char *name);
std::string make_instance_name(tFMU *fmu, const char *suffix);
int fmuSlave_Sampling(tFMUSlave *slave, double dt);
int fmuSlave_SetupLinks(tFMUSlave *slave);
void fmuSlave_BuildSlots(tFMUSlave *slave, bool withStrings);
void slave_quants_setup(tFMUSlave *slave, int role, int dummy);
void fmuSlave_SetupQuants(tFMUSlave *slave, bool withTunables);
void slave_free(tFMUSlave *slave);
void fmuSlave_OSMPRefresh(tFMUSlave *slave);
void fmuSlave_OSMPReceive(tFMUSlave *slave);
int fmuSlave_CopyIFVars(tFMUSlave *slave);

extern "C" void callback_logger(void *first, const char *instanceName, int status, const char *category,
                                const char *message, ...);
extern "C" void *callback_allocate(size_t nobj, size_t size);
extern "C" void callback_free(void *obj);
extern "C" void fmuLogger1(fmiComponent c, fmiString instanceName, fmiStatus status, fmiString category,
                           fmiString message, ...);
extern "C" void fmuLogger2(fmi2ComponentEnvironment env, fmi2String instanceName, fmi2Status status,
                           fmi2String category, fmi2String message, ...);
void interpret_hash_chars(char *out, tFMU *fmu, const char *text);
extern "C" void fmuSlave_SetContext(tFMUSlave *slave, void *context);
extern "C" void *fmuSlave_GetContext(tFMUSlave *slave);
extern "C" int fmuSlave_SetAddr(tFMUSlave *slave, const char *name, void *addr);
// Parameter values of the slots of roles 1 to 3 from start values and the parameter file; -1
// when one was invalid (all were tried).
int fmuSlave_ReadParams(tFMUSlave *slave, tInfos *inf);

tFMUSlave *FMU1Slave_New(tFMU *fmu, const char *suffix, const char *keyPrefix, tInfos *inf, double dt);
tFMUSlave *FMU2Slave_New(tFMU *fmu, const char *suffix, const char *keyPrefix, tInfos *inf, double dt);

/* ---- catalogue internals (FMUCatalog.cpp, FMUDescr.cpp, FMUArchive.cpp) ---------------------- */
// Reads the model description from an open file into the record (version, identifiers,
// variables, OSMP connections); 0, or -1 after logging why.
int fmuDescr_Read(tFMU *fmu, FILE *fp);
void fmuDescr_InstallErrorHandler(void);
void fmu_FreeRecord(tFMU *fmu);
// Unpacks the archive into the directory when the directory lacks a model description newer
// than the archive; 0, or -1 after logging.
int fmuArchive_Import(const char *archive, const char *dir, const char *name);
// An FMU name may only be one plain file-name component.
bool fmu_PlainName(const char *name);
bool fmu_CIdentifier(const std::string &text);
char **fmu_SortedCategs(char **base, char **extra);
