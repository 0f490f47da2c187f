// CruiseLib.h — the outside powertrain-simulation library as the powertrain kind "AVL_CRUISE"
// calls it: the functions it resolves by name, the interface object "LoadInterface" returns, and
// the model description the coupling reads from it (interface modules with their ports and value
// blocks, energy-flow-graphics groups). A library for this coupling offers exactly this; nothing
// here comes from the library's makers.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Printf-style log function the library writes its messages through.
typedef int (*tCruiseLib_LogFunc)(const char *format, ...);

// "Version": the library's version text.
typedef const char *(*tCruiseLib_VersionFunc)(void);
// "SetCallBackLogExt", "SetCallBackWarnExt", "SetCallBackErrExt".
typedef void (*tCruiseLib_SetCallBackFunc)(tCruiseLib_LogFunc func);
// "ReleaseMemory": frees memory the library handed out (a map's table); 0 on success.
typedef int (*tCruiseLib_ReleaseMemoryFunc)(void *memory);
// "LoadInterface": called with a null pointer and 4; the interface object, or null.
struct tCruiseIF;
typedef struct tCruiseIF *(*tCruiseLib_LoadInterfaceFunc)(void *reserved, int version);

// One port of an interface module: its value is a double or an int (exactly one pointer set).
typedef struct tCruisePort {
    int Index; // position in the module's value block
    const char *Name;
    const char *Unit; // "<nil>", "<(int)>", "<->", "<?>" or "<text>" for none or a bracketed unit
    int Active;
    double *DblValue;
    int *IntValue;
} tCruisePort;

// One module of the model. Input ports carry what the model hands to the module, output ports
// what the module hands into the model; both value blocks are doubles by port index.
typedef struct tCruiseModule {
    const char *Name;
    int nInPorts;
    const tCruisePort *InPorts;
    int nOutPorts;
    const tCruisePort *OutPorts;
    double *InValues;  // input value block
    int nInValues;     // its length
    double *OutValues; // output value block
    int nOutValues;
} tCruiseModule;

// A variable of the energy-flow graphics.
typedef struct tCruiseEfgVar {
    int Num1, Num2;
    const char *Unit;
    double *Value;
    const char *Name; // for messages
} tCruiseEfgVar;

typedef struct tCruiseEfgGroup {
    const char *Name;
    int nVars;
    const tCruiseEfgVar *Vars;
} tCruiseEfgGroup;

typedef struct tCruiseModel {
    int nModules;
    const tCruiseModule *Modules; // the model's module list; the position is the port index
    int nEfgGroups;
    const tCruiseEfgGroup *EfgGroups;
} tCruiseModel;

// The interface object. Results as the coupling checks them: StartUp, SetIniValue, Publish,
// GetMap, GetValue and SetValue 0 on success, Initialize 2, Operate 1.
typedef struct tCruiseIF {
    int (*StartUp)(const char *projectFile);
    int (*SetIniValue)(const char *name, double value);
    double (*GetIniValue)(const char *name);
    int (*Initialize)(int a, int b);
    int (*Operate)(double until);
    int (*Publish)(void);
    void (*Exit)(void);
    // (component number or 0 for the model, block or component name or null, map name or
    // "{component numbers}", null, row count, column count or null, table, 0, 0): the table
    // (doubles row by row, the library's; freed with "ReleaseMemory")
    int (*GetMap)(int component, const char *block, const char *map, void *reserved, int *nRows, int *nCols,
                  double **table, int a, int b);
    // (component number, null, null, parameter name, value, null, 0)
    int (*GetValue)(int component, const char *a, const char *b, const char *param, double *value, void *reserved,
                    int c);
    // (component number, null, null, parameter name, unit, null, value)
    int (*SetValue)(int component, const char *a, const char *b, const char *param, const char *unit, void *reserved,
                    double value);
    const char *(*ErrorText)(int code);
    // The model description; valid from Initialize until Exit.
    const tCruiseModel *(*GetModel)(void);
} tCruiseIF;

#ifdef __cplusplus
}
#endif
