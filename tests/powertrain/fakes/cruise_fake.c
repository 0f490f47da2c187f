/* cruise_fake.c — a stand-in for the outside powertrain-simulation library of the Cruise coupling,
   built as a shared library for the tests and loaded as the program loads the real one. Its model
   comes from the project file StartUp is given, one item a line:
     module <name> [<input values> <output values>]    (the vehicle module's blocks default to 100)
     inport|outport <index> <active> double|int <unit> <name ...>   (a port of the last module)
     gear <number> <ratio>          row of the vehicle module's "GB_RATIO_TABLE_VQ"
     param <name> <value>           a parameter of the vehicle module
     hub <mounting position>        a hub component (inertia 1 until set)
     battery <initial charge>, battery1 <initial charge>
     efg <number> <number> <unit> value|novalue <group name ...>
     fail <Operate|Publish|Initialize|StartUp>
   Operate drives the front wheels with 300 Nm at full pedal each against the tire torques on the
   hubs' inertias, and answers on the vehicle module's fixed ports; a generic module gets twice
   its output 3 on its input 7. The version is "2015.0.3" unless VQ_FAKE_CRUISE_VERSION says
   otherwise. Built with FAKE_CALLS_EXIT, the library imports "exit". */
#include "CruiseLib.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The functions marked with this stay visible to the dynamic loader even when the build hides
   symbols by default; the rest of the code is static and is reached through the interface object. */
#define EXPORT __attribute__((visibility("default")))
#define MAXMOD 20
#define MAXPORT 16
#define MAXROW 64

static tCruiseLib_LogFunc logMsg, logWarn, logErr;

static tCruiseModule modules[MAXMOD];
static char moduleNames[MAXMOD][64];
/* Indexed by module, direction and port, where direction 0 is a module's inputs and 1 its outputs,
   the same order as in blocks, portNames and portInts. */
static tCruisePort ports[MAXMOD][2][MAXPORT];
static char portNames[MAXMOD][2][MAXPORT][64], portUnits[MAXMOD][2][MAXPORT][32];
static int portInts[MAXMOD][2][MAXPORT];
/* The value blocks of each module, allocated when its line is read and freed by reset. Ports of
   type double point straight into them, so a block must not move while its module exists. */
static double *blocks[MAXMOD][2];
static int nModules;
static double gears[MAXROW][2];
static int nGears;
static struct {
    char name[64];
    double value;
} params[MAXROW];
static int nParams;
static double hubPos[8], hubInertia[8];
static int nHubs;
/* reset clears hasBatt but leaves these values, so a charge can still be read through
   FakeCruise_Battery after Exit; -1 means none was ever given. */
static double batt[2] = {-1, -1};
static int hasBatt[2];
static tCruiseEfgVar efgVars[8];
static tCruiseEfgGroup efgGroups[8];
static char efgNames[8][64], efgUnits[8][16];
static double efgValues[8];
static int nEfg;
static char failing[64];
static tCruiseModel model;
static int released;
static double rot[4], rotv[4];

/* Formats into a local buffer first and hands the result on as an argument of "%s", so a percent
   sign in a project name or unit is not read as a format. Text beyond 511 characters is cut, and
   without a callback nothing is logged. */
static void say(const char *format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (logMsg)
        logMsg("%s", text);
}

/* Looks for the name anywhere in the collected text of the "fail" lines, so several such lines can
   make several functions fail in the same project. */
static int fails(const char *what)
{
    return strstr(failing, what) != NULL;
}

/* Must run while nModules still holds the old count, since that count tells which blocks to free.
   Setting the pointers to NULL makes a second call harmless, as when StartUp follows Exit. */
static void reset(void)
{
    for (int m = 0; m < nModules; m++) {
        free(blocks[m][0]);
        free(blocks[m][1]);
        blocks[m][0] = blocks[m][1] = NULL;
    }
    nModules = nGears = nParams = nHubs = nEfg = 0;
    hasBatt[0] = hasBatt[1] = 0;
    failing[0] = '\0';
    memset(rot, 0, sizeof rot);
    memset(rotv, 0, sizeof rotv);
}

/* Adds a port to the module read last, so in the project file a port line has to follow its module
   line. Lines before any module, beyond 16 ports in one direction or with fewer than four leading
   fields are dropped. */
static void addPort(int dir, char *rest)
{
    if (nModules == 0)
        return;
    int m = nModules - 1;
    tCruiseModule *mod = &modules[m];
    int *n = dir == 0 ? &mod->nInPorts : &mod->nOutPorts;
    if (*n >= MAXPORT)
        return;
    int index = 0, active = 0, used = 0;
    char type[16] = "", unit[32] = "";
    /* %n is not counted in the result, hence the 4; it stores where the remaining text begins, so
       a port name may contain spaces. */
    if (sscanf(rest, "%d %d %15s %31s %n", &index, &active, type, unit, &used) < 4)
        return;
    int k = (*n)++;
    tCruisePort *p = &ports[m][dir][k];
    memset(p, 0, sizeof *p);
    snprintf(portNames[m][dir][k], sizeof portNames[m][dir][k], "%s", rest + used);
    portNames[m][dir][k][strcspn(portNames[m][dir][k], "\n")] = '\0';
    snprintf(portUnits[m][dir][k], sizeof portUnits[m][dir][k], "%s", unit);
    p->Index = index;
    p->Name = portNames[m][dir][k];
    p->Unit = portUnits[m][dir][k];
    p->Active = active;
    /* A double port shares the element of the value block, so no copying is needed. An int port
       has its own storage, which Operate fills for inputs. A double port whose index lies outside
       the block, or a port of another type, keeps both value pointers NULL from the memset. */
    int len = dir == 0 ? mod->nInValues : mod->nOutValues;
    if (strcmp(type, "int") == 0)
        p->IntValue = &portInts[m][dir][k];
    else if (strcmp(type, "double") == 0 && index >= 0 && index < len)
        p->DblValue = &blocks[m][dir][index];
}

static int readProject(const char *path)
{
    FILE *fp = fopen(path, "r");
    if (!fp)
        return -1;
    char line[256];
    while (fgets(line, sizeof line, fp)) {
        char word[32] = "", a[64] = "";
        int used = 0;
        double x = 0, y = 0;
        if (sscanf(line, "%31s %n", word, &used) < 1)
            continue;
        char *rest = line + used;
        if (strcmp(word, "module") == 0 && nModules < MAXMOD) {
            int nIn = 100, nOut = 100;
            /* Only the name is required; a count that is left out keeps its 100. */
            if (sscanf(rest, "%63s %d %d", a, &nIn, &nOut) < 1)
                continue;
            int m = nModules++;
            snprintf(moduleNames[m], sizeof moduleNames[m], "%s", a);
            memset(&modules[m], 0, sizeof modules[m]);
            modules[m].Name = moduleNames[m];
            modules[m].InPorts = ports[m][0];
            modules[m].OutPorts = ports[m][1];
            /* The extra element keeps the allocation size above zero even for a module declared
               with 0 values. */
            blocks[m][0] = calloc((size_t)nIn + 1, sizeof(double));
            blocks[m][1] = calloc((size_t)nOut + 1, sizeof(double));
            modules[m].InValues = blocks[m][0];
            modules[m].nInValues = nIn;
            modules[m].OutValues = blocks[m][1];
            modules[m].nOutValues = nOut;
        } else if (strcmp(word, "inport") == 0 || strcmp(word, "outport") == 0) {
            addPort(word[0] == 'i' ? 0 : 1, rest);
        } else if (strcmp(word, "gear") == 0 && nGears < MAXROW && sscanf(rest, "%lf %lf", &x, &y) == 2) {
            gears[nGears][0] = x;
            gears[nGears++][1] = y;
        } else if (strcmp(word, "param") == 0 && nParams < MAXROW && sscanf(rest, "%31s %lf", a, &x) == 2) {
            snprintf(params[nParams].name, sizeof params[nParams].name, "%s", a);
            params[nParams++].value = x;
        } else if (strcmp(word, "hub") == 0 && nHubs < 8 && sscanf(rest, "%lf", &x) == 1) {
            hubPos[nHubs] = x;
            hubInertia[nHubs++] = 1;
        } else if ((strcmp(word, "battery") == 0 || strcmp(word, "battery1") == 0) && sscanf(rest, "%lf", &x) == 1) {
            /* "battery" has seven letters, so word[7] is the terminating zero for it and '1' for
               "battery1", which gives index 0 or 1. */
            int k = word[7] == '1';
            hasBatt[k] = 1;
            batt[k] = x;
        } else if (strcmp(word, "efg") == 0 && nEfg < 8) {
            int n1 = 0, n2 = 0, used2 = 0;
            char unit[16] = "", value[16] = "";
            if (sscanf(rest, "%d %d %15s %15s %n", &n1, &n2, unit, value, &used2) < 4)
                continue;
            int k = nEfg++;
            snprintf(efgNames[k], sizeof efgNames[k], "%s", rest + used2);
            efgNames[k][strcspn(efgNames[k], "\n")] = '\0';
            snprintf(efgUnits[k], sizeof efgUnits[k], "%s", unit);
            efgVars[k].Num1 = n1;
            efgVars[k].Num2 = n2;
            efgVars[k].Unit = efgUnits[k];
            efgVars[k].Name = efgNames[k];
            /* With "novalue" the variable has a NULL value pointer, which lets a test offer a
               group that has a name and unit but no value. */
            efgVars[k].Value = strcmp(value, "novalue") == 0 ? NULL : &efgValues[k];
            efgGroups[k].Name = efgNames[k];
            efgGroups[k].nVars = 1;
            efgGroups[k].Vars = &efgVars[k];
        } else if (strcmp(word, "fail") == 0) {
            /* Appends instead of overwriting, so the lines add up; the size limit leaves room for
               the terminating zero. */
            strncat(failing, rest, sizeof failing - strlen(failing) - 1);
        }
    }
    fclose(fp);
    model.nModules = nModules;
    model.Modules = modules;
    model.nEfgGroups = nEfg;
    model.EfgGroups = efgGroups;
    return 0;
}

static int carModule(void)
{
    for (int m = 0; m < nModules; m++)
        if (strcmp(moduleNames[m], "KVT_IF_Velmotra") == 0)
            return m;
    return -1;
}

/* ---- the interface object ---------------------------------------------------------------------- */

static int StartUp(const char *project)
{
    /* readProject only appends to the tables, so the previous project has to be emptied first. The
       check for a wanted failure comes after reading because the "fail" lines are in the file
       itself. */
    reset();
    if (readProject(project) != 0)
        return 1;
    say("fake Cruise: StartUp %s\n", strrchr(project, '/') ? strrchr(project, '/') + 1 : project);
    return fails("StartUp") ? 3 : 0;
}

static int SetIniValue(const char *name, double value)
{
    (void)name;
    (void)value;
    return 0;
}

static double GetIniValue(const char *name)
{
    return strcmp(name, "SUPPRESS_OUTPUT_FILES") == 0 ? 1 : 0;
}

static int Initialize(int a, int b)
{
    (void)a;
    (void)b;
    /* Success is the nonzero value here and in Operate, whereas StartUp and Publish return 0 for
       success. */
    return fails("Initialize") ? 0 : 2;
}

static int Operate(double until)
{
    (void)until;
    /* A wanted failure returns before any state changes, so wheel speeds and module inputs keep
       their last values. */
    if (fails("Operate"))
        return 0;
    int v = carModule();
    if (v >= 0) {
        /* The step size comes from the module's output 0, not from the argument. The vehicle
           module needs at least 99 input values, since index 98 is written below. */
        double *out = blocks[v][1], *in = blocks[v][0];
        double dt = out[0], gas = out[5];
        for (int w = 0; w < 4; w++) {
            /* Hubs belong to wheels by their order in the project file, not by mounting position.
               A wheel without a hub, or with an inertia that is not positive, uses 1, which avoids
               a division by zero. */
            double I = w < nHubs && hubInertia[w] > 0 ? hubInertia[w] : 1;
            double drive = w < 2 ? 300 * gas : 0;
            /* The speed is updated before the angle, which then uses the new speed. Example: pedal
               0.5, step 0.001, inertia 1 and no tire torque give a front wheel 150 Nm and 0.15
               rad/s more per call. */
            rotv[w] += dt * (drive + out[7 + w]) / I;
            rot[w] += dt * rotv[w];
            in[w] = rot[w];
            in[4 + w] = rotv[w];
            in[19 + w] = drive;
        }
        in[8] = 1;
        /* The mean front wheel speed is multiplied by 3.9 * 3.5 = 13.65 and the torque below is
           divided by the same factor. With both front wheels at 10 rad/s this is 80 + 136.5 =
           216.5. */
        in[9] = 80 + 3.9 * 3.5 * 0.5 * (rotv[0] + rotv[1]);
        in[10] = 300 * gas / (3.9 * 3.5);
        in[11] = 4;
        in[14] = 1;
        in[98] = 61.5;
    }
    /* Matches any module whose name starts with "VQ-DVA"; the size checks make sure that input 7
       and output 3 exist. */
    for (int m = 0; m < nModules; m++)
        if (strncmp(moduleNames[m], "VQ-DVA", 6) == 0 && modules[m].nInValues > 7 && modules[m].nOutValues > 3)
            blocks[m][0][7] = 2 * blocks[m][1][3];
    for (int k = 0; k < nEfg; k++)
        efgValues[k] = 10 + k;
    /* Runs last so that int ports get this step's values. The index is checked here because
       addPort accepts any index for an int port; the cast drops the fraction, so 2.7 becomes 2. */
    for (int m = 0; m < nModules; m++)
        for (int k = 0; k < modules[m].nInPorts; k++)
            if (ports[m][0][k].IntValue && ports[m][0][k].Index >= 0 && ports[m][0][k].Index < modules[m].nInValues)
                *ports[m][0][k].IntValue = (int)blocks[m][0][ports[m][0][k].Index];
    return 1;
}

static int Publish(void)
{
    say("fake Cruise: Publish\n");
    return fails("Publish") ? 6 : 0;
}

static void Exit(void)
{
    say("fake Cruise: Exit\n");
    reset();
#ifdef FAKE_CALLS_EXIT
    /* Compiling the call in is enough to import "exit"; the process ends here only if the variable
       is set, even to an empty value. */
    if (getenv("VQ_FAKE_CRUISE_EXIT_NOW"))
        exit(3);
#endif
}

static double *table(int rows, int cols)
{
    /* At least one row is allocated, so the size is never zero. The caller of GetMap owns the
       table and gives it back through ReleaseMemory. */
    return calloc((size_t)(rows > 0 ? rows : 1) * (size_t)cols, sizeof(double));
}

static int GetMap(int comp, const char *block, const char *map, void *reserved, int *nRows, int *nCols, double **out,
                  int a, int b)
{
    (void)reserved;
    (void)a;
    (void)b;
    *out = NULL;
    *nRows = 0;
    if (nCols)
        *nCols = 0;
    /* Hands out the component numbers that GetValue and SetValue take: 100 for the vehicle module,
       200 and up for the hubs, 300 and 301 for the batteries. The three functions must agree on
       them. */
    if (strcmp(map, "{component numbers}") == 0 && comp == 0 && block != NULL) {
        int n = 0;
        double *t = NULL;
        if (strcmp(block, "NABE") == 0 && nHubs > 0) {
            t = table(nHubs, 1);
            for (n = 0; n < nHubs; n++)
                t[n] = 200 + n;
        } else if ((strcmp(block, "BATTERIE") == 0 && hasBatt[0]) || (strcmp(block, "BATTERIE_1") == 0 && hasBatt[1])) {
            t = table(1, 1);
            /* "BATTERIE" has eight letters, so block[8] is the terminating zero for it and '_' for
               "BATTERIE_1". */
            t[0] = block[8] == '_' ? 301 : 300;
            n = 1;
        } else if (strcmp(block, "KVT_IF_Velmotra") == 0 && carModule() >= 0) {
            t = table(1, 1);
            t[0] = 100;
            n = 1;
        } else {
            return 3;
        }
        *out = t;
        *nRows = n;
        if (nCols)
            *nCols = 1;
        return 0;
    }
    if (strcmp(map, "GB_RATIO_TABLE_VQ") == 0 && comp == 100 && nGears > 0) {
        /* Stored row by row: gear row 1 has its number in t[2] and its ratio in t[3]. */
        double *t = table(nGears, 2);
        for (int r = 0; r < nGears; r++) {
            t[2 * r] = gears[r][0];
            t[2 * r + 1] = gears[r][1];
        }
        *out = t;
        *nRows = nGears;
        if (nCols)
            *nCols = 2;
        return 0;
    }
    return 4;
}

static int GetValue(int comp, const char *a, const char *b, const char *param, double *value, void *reserved, int c)
{
    (void)a;
    (void)b;
    (void)reserved;
    (void)c;
    if (comp == 100) {
        /* The first parameter with the name wins, so a later duplicate in the project file has no
           effect. For an unknown name the caller's value stays untouched. */
        for (int k = 0; k < nParams; k++)
            if (strcmp(params[k].name, param) == 0) {
                *value = params[k].value;
                return 0;
            }
        return 5;
    }
    if (comp >= 200 && comp < 200 + nHubs) {
        if (strcmp(param, "EINBAUORT") == 0) {
            *value = hubPos[comp - 200];
            return 0;
        }
        if (strcmp(param, "TRAEGHEITSMOMENT") == 0) {
            *value = hubInertia[comp - 200];
            return 0;
        }
    }
    if ((comp == 300 || comp == 301) && strcmp(param, "ANFANGSLADUNG") == 0) {
        *value = batt[comp - 300];
        return 0;
    }
    return 5;
}

static int SetValue(int comp, const char *a, const char *b, const char *param, const char *unit, void *reserved,
                    double value)
{
    (void)a;
    (void)b;
    (void)reserved;
    if (comp >= 200 && comp < 200 + nHubs && strcmp(param, "TRAEGHEITSMOMENT") == 0) {
        /* Takes effect at the next Operate, which reads the inertia anew for every wheel, and
           lasts until a project with that hub is read again. */
        hubInertia[comp - 200] = value;
        say("fake Cruise: hub %d at %g: %s %g %s\n", comp - 200, hubPos[comp - 200], param, value, unit);
        return 0;
    }
    if ((comp == 300 || comp == 301) && strcmp(param, "ANFANGSLADUNG") == 0) {
        batt[comp - 300] = value;
        say("fake Cruise: battery %d: %s %g %s\n", comp - 300, param, value, unit);
        return 0;
    }
    return 7;
}

static const char *ErrorText(int code)
{
    /* One buffer serves all calls, so a text is valid only until the next call. */
    static char text[32];
    snprintf(text, sizeof text, "fake error %d", code);
    return text;
}

static const tCruiseModel *GetModel(void)
{
    return &model;
}

/* Filled by position, so the order must match the members of tCruiseIF. */
static tCruiseIF iface = {StartUp, SetIniValue, GetIniValue, Initialize, Operate,   Publish,
                          Exit,    GetMap,      GetValue,    SetValue,   ErrorText, GetModel};

/* ---- the library's symbols ----------------------------------------------------------------------- */

EXPORT const char *Version(void)
{
    /* Read at each call, so a test can change the reported version without rebuilding the library. */
    const char *v = getenv("VQ_FAKE_CRUISE_VERSION");
    return v ? v : "2015.0.3";
}

EXPORT void SetCallBackLogExt(tCruiseLib_LogFunc f)
{
    logMsg = f;
}
EXPORT void SetCallBackWarnExt(tCruiseLib_LogFunc f)
{
    logWarn = f;
}
EXPORT void SetCallBackErrExt(tCruiseLib_LogFunc f)
{
    logErr = f;
}

EXPORT int ReleaseMemory(void *memory)
{
    free(memory);
    /* Counts calls and is not cleared by StartUp or Exit, so a test that runs several projects on
       one loaded library has to compare differences. */
    released++;
    return 0;
}

EXPORT tCruiseIF *LoadInterface(void *reserved, int version)
{
    (void)reserved;
    return version == 4 ? &iface : NULL;
}

/* For the tests: how many tables were released, and the hubs' inertias. */
EXPORT int FakeCruise_Released(void)
{
    return released;
}
EXPORT double FakeCruise_HubInertia(int hub)
{
    /* Exit sets the number of hubs to 0, so inertias have to be read before it; afterwards the
       answer is -1. */
    return hub >= 0 && hub < nHubs ? hubInertia[hub] : -1;
}
EXPORT double FakeCruise_Battery(int k)
{
    return k == 0 || k == 1 ? batt[k] : -1;
}
