// CruisePriv.h — what the Cruise coupling shares with its interface module kinds: the loaded
// library's interface object and release function, the debug trace, the operations of a
// PTCruiseIF kind as the coupling calls them and the reading of a module's parameters.
#pragma once

#include "CruiseLib.h"
#include "PTCruise.h"

struct tInfos;
struct tPowerTrain_CfgIF;
struct tPowerTrain_IF;

namespace pt::cruise {

constexpr const char *kKind = "AVL_CRUISE";
constexpr const char *kCarModule = "KVT_IF_Velmotra";

// Null while no library is started.
extern tCruiseIF *Cruise;
extern tCruiseLib_ReleaseMemoryFunc Cruise_ReleaseMemory;

// ":::" lines in the log with "Cruise.Debug".
bool debug();
void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The module at a port index of the running model, or null.
const tCruiseModule *moduleAt(int portIdx);

// The operations of a PTCruiseIF kind (slots 1, 2, 3, 5, 6).
typedef void *(*tIfNewFunc)(tInfos *inf, tPowerTrain_CfgIF *cfg, const char *kindKey, const char *module, int portIdx);
typedef int (*tIfCalcFunc)(void *inst, tPowerTrain_IF *IF, double *block, double dt);
typedef void (*tIfDeleteFunc)(void *inst);
typedef void (*tIfDeclQuantsFunc)(void *inst, const char *module, int portIdx);
enum { IfOp_New = 0, IfOp_CalcPre = 1, IfOp_CalcPost = 2, IfOp_Delete = 4, IfOp_DeclQuants = 5 };

// The error text of a library result code ("" without one).
const char *errorText(int code);

} // namespace pt::cruise
