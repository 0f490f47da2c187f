/* gt_fake.c — a stand-in for the outside 1D-simulation libraries of the GT-SUITE coupling, built
   as a shared library for the tests with the functions of both the co-simulation link and the
   real-time library. Its model is the model file, one item a line:
     inputs <n>, outputs <n>, version <text>, product <text>   (the library is version 2016)
     inname|outname <number> <name ...>     names of free channels (from 101 on)
     int|real <kind> <index> <value>        items of the interface
     fail <advance|update|startup|setstring>, check <result of the file check>
   Each step drives the front wheels with 300 Nm at full pedal (input 1) against the tire torques
   (inputs 8 to 11) on wheels of inertia 1, answers on the fixed outputs (13 and 14 the brake torques
   50 and 60 Nm), and echoes input 101 on output 101. What the library is asked to do it writes to
   standard error, lines beginning "fake GT:". */
#include "GTLib.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Default visibility keeps these functions findable by name in the shared library even when it is
   built with hidden symbols. The helpers and the state stay static, so both interfaces work on one
   model that the outside cannot reach directly. */
#define EXPORT __attribute__((visibility("default")))
#define MAXITEM 64
#define MAXNAME 8

static int nIn, nOut, checkResult = 1;
static const char libVersion[] = "2016";
/* The words of several fail lines are joined here without a separator, "advance" and "update"
   giving "advanceupdate", and what exceeds the buffer is cut off. fails() therefore searches for a
   part of the text instead of comparing the whole. */
static char version[32] = "2016", product[32] = "GT-SUITE", failing[64]; /* of the model file */
/* Integers and reals share this table, the value held as a double. The isInt mark keeps an int and
   a real of the same kind and index apart. */
static struct {
    int kind, index;
    double value;
    int isInt;
} items[MAXITEM];
static int nItems;
static struct {
    int number;
    char name[400];
} inNames[MAXNAME], outNames[MAXNAME];
static int nInNames, nOutNames;
/* The inputs of the last step, kept because the outputs are fetched by a separate call that has no
   access to them. */
static double inputs[256];
/* Speeds and angles of the wheels, 0 and 1 being the driven front ones. They carry over from step
   to step until a model is read again. */
static double rotv[4], rot[4];
static int loaded;

static int fails(const char *what)
{
    return strstr(failing, what) != NULL;
}

/* Returns 0 if the file cannot be opened, and then leaves the previous model in place. Otherwise
   it goes back to the defaults before the first line is parsed, so a second model in the same
   process inherits no channels, failures or wheel motion. */
static int readModel(const char *path)
{
    FILE *fp = fopen(path, "r");
    if (!fp)
        return 0;
    nIn = nOut = nItems = nInNames = nOutNames = 0;
    checkResult = 1;
    snprintf(version, sizeof version, "%s", libVersion);
    snprintf(product, sizeof product, "GT-SUITE");
    failing[0] = '\0';
    memset(rotv, 0, sizeof rotv);
    memset(rot, 0, sizeof rot);
    char line[512];
    while (fgets(line, sizeof line, fp)) {
        char word[32] = "";
        int used = 0, a = 0, b = 0;
        double v = 0;
        /* The line end must go, as version and product are later compared for exact equality. */
        line[strcspn(line, "\n")] = '\0';
        /* A blank line yields no word and is skipped. The %n is not counted in the result; it
           records where the value begins. */
        if (sscanf(line, "%31s %n", word, &used) < 1)
            continue;
        const char *rest = line + used;
        if (strcmp(word, "inputs") == 0)
            nIn = atoi(rest);
        else if (strcmp(word, "outputs") == 0)
            nOut = atoi(rest);
        else if (strcmp(word, "version") == 0)
            snprintf(version, sizeof version, "%s", rest);
        else if (strcmp(word, "product") == 0)
            snprintf(product, sizeof product, "%s", rest);
        else if (strcmp(word, "check") == 0)
            checkResult = atoi(rest);
        else if (strcmp(word, "fail") == 0)
            strncat(failing, rest, sizeof failing - strlen(failing) - 1);
        else if ((strcmp(word, "inname") == 0 || strcmp(word, "outname") == 0) && sscanf(rest, "%d %n", &a, &b) == 1) {
            int isIn = word[0] == 'i';
            int *n = isIn ? &nInNames : &nOutNames;
            /* Names beyond the eighth are dropped without a message. */
            if (*n < MAXNAME) {
                (isIn ? inNames : outNames)[*n].number = a;
                /* The name is the remainder of the line and may contain blanks: for "inname 101
                   Pedal raw" the number and its blank take 4 characters, so b is 4 and "Pedal raw"
                   is stored. */
                snprintf((isIn ? inNames : outNames)[*n].name, 400, "%s", rest + b);
                (*n)++;
            }
        } else if ((strcmp(word, "int") == 0 || strcmp(word, "real") == 0) && nItems < MAXITEM &&
                   sscanf(rest, "%d %d %lf", &a, &b, &v) == 3) {
            items[nItems].kind = a;
            items[nItems].index = b;
            items[nItems].value = v;
            items[nItems++].isInt = word[0] == 'i';
        }
    }
    fclose(fp);
    loaded = 1;
    return 1;
}

/* The channel counts come from the inputs and outputs lines, ahead of an int line for the same
   place. Elsewhere the first matching line wins, and an item the model lacks reads as 0, with no
   sign that it is absent. */
static double item(int kind, int index, int isInt)
{
    if (isInt && kind == 1 && index == 0)
        return nIn;
    if (isInt && kind == 2 && index == 0)
        return nOut;
    for (int k = 0; k < nItems; k++)
        if (items[k].kind == kind && items[k].index == index && items[k].isInt == isInt)
            return items[k].value;
    return 0;
}

/* A text into the buffer; a text that does not fit fills it without its end. */
static void text(int kind, int index, char *out, int size)
{
    /* An unknown kind or number gives the empty text. Kind 3 reports the library's own version,
       which a version line in the model does not change. */
    const char *t = "";
    if (kind == 3)
        t = libVersion;
    /* The search runs on after a match, so the last name given for a number wins, unlike in
       item(). */
    for (int k = 0; kind == 1 && k < nInNames; k++)
        if (inNames[k].number == index)
            t = inNames[k].name;
    for (int k = 0; kind == 2 && k < nOutNames; k++)
        if (outNames[k].number == index)
            t = outNames[k].name;
    /* "2016" in a buffer of 4 is written without a terminator; a buffer of 5 holds it whole. */
    if ((int)strlen(t) >= size)
        memcpy(out, t, (size_t)size);
    else
        memcpy(out, t, strlen(t) + 1);
}

/* Reads in[0] and in[7] to in[10] whatever n is, so the caller's array needs at least eleven
   values. */
static void step(const double *in, int n, double dt)
{
    for (int k = 0; k < n && k < 256; k++)
        inputs[k] = in[k];
    for (int w = 0; w < 4; w++) {
        double drive = w < 2 ? 300 * in[0] : 0;
        /* Torque counts directly as acceleration, the inertia being 1. The angle then uses the new
           speed: from rest at full pedal without tire torque, 1 ms gives 0.3 rad/s and 0.0003 rad
           at a front wheel. */
        rotv[w] += dt * (drive + in[7 + w]);
        rot[w] += dt * rotv[w];
    }
}

static void answer(double *out, int n)
{
    /* The highest fixed output is out[97]; a shorter buffer is left untouched. */
    if (n < 98)
        return;
    memset(out, 0, sizeof(double) * (size_t)n);
    /* 80 at standstill, rising with the mean front wheel speed times 13.65: at 10 rad/s on both
       front wheels it is 216.5. */
    out[0] = 80 + 3.9 * 3.5 * 0.5 * (rotv[0] + rotv[1]);
    out[1] = 1;
    out[2] = 1;
    out[3] = 4;
    for (int w = 0; w < 4; w++) {
        out[4 + w] = rotv[w];
        out[8 + w] = rot[w];
        out[20 + w] = w < 2 ? 300 * inputs[0] : 0;
    }
    out[12] = 50;
    out[13] = 60;
    out[40] = 3.9;
    out[97] = 58;
    /* The echo needs channel 101 on both sides, in the caller's output count and in the model's
       input count; otherwise the output stays 0. */
    if (n > 100 && nIn > 100)
        out[100] = inputs[100];
}

/* ---- the co-simulation link ------------------------------------------------------------------- */

EXPORT int initialize(int *connId)
{
    *connId = 7;
    /* The variable only has to exist; even an empty value makes the connection fail. */
    return getenv("VQ_FAKE_GT_NOINIT") ? 0 : 1;
}

/* Reads the model, so it has to come before startup and stepping, which use the state it sets. The
   result is 0 for an unreadable file, -1 for another product, -2 for another version, in that
   order, and only then the model's own check value. */
EXPORT int gtFileCheck_1(int connId, const char *modelFile, const char *prod, const char *ver, int *r1, int *r2)
{
    (void)connId;
    *r1 = *r2 = 0;
    if (!readModel(modelFile))
        return 0;
    if (strcmp(prod, product) != 0)
        return -1;
    if (strcmp(ver, version) != 0)
        return -2;
    return checkResult;
}

EXPORT void gtStartup_2(int connId, const char *modelFile, const char *prod, int caseNo, int client,
                        const char *paramText, double duration, double *result, int nParams)
{
    (void)connId;
    fprintf(stderr, "fake GT: startup '%s' %s case %d client %d parameters '%s' (%d) duration %g options '%s'\n",
            modelFile, prod, caseNo, client, paramText, nParams, duration,
            getenv("GTSUITE_ARGS_GTLINK") ? getenv("GTSUITE_ARGS_GTLINK") : "");
    *result = fails("startup") ? -3 : 0;
}

EXPORT void slOpen(void) {}

EXPORT int slClose(int connId, int flag)
{
    (void)flag;
    fprintf(stderr, "fake GT: close %d\n", connId);
    return 0;
}

EXPORT int gtAdvance(int connId, const double *in, int n, int *mode, int *status, double dt)
{
    (void)connId;
    *status = 11;
    /* The final step is tested before the failure, so it succeeds even in a model that fails its
       advance, and it leaves the wheels as they are. */
    if (*mode == 2) {
        fprintf(stderr, "fake GT: final step %g\n", dt);
        return 0;
    }
    if (fails("advance"))
        return 1;
    step(in, n, dt);
    return 0;
}

EXPORT int gtUpdate(int connId, double *out, int n)
{
    (void)connId;
    if (fails("update"))
        return 1;
    /* The size is the caller's count here; gtupdate_ has no such argument and takes the model's. */
    answer(out, n);
    return 0;
}

EXPORT int gtCheckBack(int connId)
{
    fprintf(stderr, "fake GT: check back %d\n", connId);
    return 0;
}

EXPORT int gtLinkShutDownConnection(int connId)
{
    fprintf(stderr, "fake GT: shut down %d\n", connId);
    return 0;
}

EXPORT int gtGetInteger(int connId, int kind, int index, int *value)
{
    (void)connId;
    *value = (int)item(kind, index, 1);
    return 0;
}

EXPORT int gtGetReal(int connId, int kind, int index, double *value)
{
    (void)connId;
    *value = item(kind, index, 0);
    return 0;
}

EXPORT int gtGetString(int connId, int kind, int index, char *out, int size)
{
    (void)connId;
    text(kind, index, out, size);
    return 0;
}

EXPORT int gtSetString(int connId, int kind, int index, const char *value)
{
    (void)connId;
    fprintf(stderr, "fake GT: set string (%d, %d) '%s'\n", kind, index, value);
    return fails("setstring") ? 4 : 0;
}

/* ---- the real-time library --------------------------------------------------------------------- */

EXPORT void slopenrt_(int *errLevel, int *err)
{
    fprintf(stderr, "fake GT: RT open, error level %d\n", *errLevel);
    *err = 0;
}

/* Follows the Fortran convention: arguments by address, text lengths by value at the end. The
   result codes are those of gtFileCheck_1 without -1, since no product is passed. Comparing the
   lengths first keeps "201" from passing as "2016". */
EXPORT void datexist_(const char *modelFile, int *result, const char *paramText, const char *ver, int *w1, int *w2,
                      int lenModel, int lenParam, int lenVersion)
{
    (void)paramText;
    (void)lenParam;
    char path[512];
    /* The text comes with a length and need not be terminated, so exactly that many characters are
       copied before the file is opened. */
    snprintf(path, sizeof path, "%.*s", lenModel, modelFile);
    *w1 = *w2 = 0;
    if (!readModel(path))
        *result = 0;
    else if ((int)strlen(version) != lenVersion || strncmp(ver, version, (size_t)lenVersion) != 0)
        *result = -2;
    else
        *result = checkResult;
}

EXPORT void slgtiman_(const char *name, const char *modelFile, const char *paramText, int *caseNo, double *duration,
                      int *err, int *nine, int lenModel, int lenParam)
{
    /* name is printed up to its terminator, as no length for it is passed; the other two texts are
       bounded by theirs. */
    fprintf(stderr, "fake GT: RT startup %s '%.*s' parameters '%.*s' case %d duration %g (%d)\n", name, lenModel,
            modelFile, lenParam, paramText, *caseNo, *duration, *nine);
    *err = fails("startup") ? 5 : 0;
}

EXPORT void slcgtpwr_(double *dt, int *n, double *in, int *mode, int *status, int *err)
{
    *status = 12;
    (void)mode;
    *err = fails("advance") ? 1 : 0;
    /* A failing step leaves wheels and stored inputs as they were. The mode is ignored, so unlike
       gtAdvance this entry steps on each successful call. */
    if (!*err)
        step(in, *n, *dt);
}

EXPORT void gtupdate_(double *out, int *err)
{
    *err = fails("update") ? 1 : 0;
    /* The caller's array must hold as many values as the model's outputs line says, and fewer than
       98 yield no answer. */
    if (!*err)
        answer(out, nOut);
}

EXPORT void slclose_(int *zero)
{
    fprintf(stderr, "fake GT: RT close %d\n", *zero);
}

EXPORT void gtsetstring_(int *err, int *kind, int *index, const char *value, int len)
{
    /* The text is only logged; a "fail setstring" line has no effect on this interface. */
    fprintf(stderr, "fake GT: RT set string (%d, %d) '%.*s'\n", *kind, *index, len, value);
    *err = 0;
}

EXPORT void gtgetstring_(int *err, int *kind, int *index, char *out, int len)
{
    text(*kind, *index, out, len);
    *err = 0;
}

EXPORT void gtsetinteger_(int *err, int *kind, int *index, int *value)
{
    (void)kind;
    (void)index;
    (void)value;
    *err = 0;
}

EXPORT void gtgetinteger_(int *err, int *kind, int *index, int *value)
{
    *value = (int)item(*kind, *index, 1);
    *err = 0;
}

EXPORT void gtsetreal_(int *err, int *kind, int *index, double *value)
{
    (void)kind;
    (void)index;
    (void)value;
    *err = 0;
}

EXPORT void gtgetreal_(int *err, int *kind, int *index, double *value)
{
    *value = item(*kind, *index, 0);
    *err = 0;
}
