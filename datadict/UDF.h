// UDF.h — run-time expressions: user-written texts compiled once into byte code (tUDF) and
// evaluated every cycle by a small stack machine; the table of names they know (built-in
// constants, variables and functions, names added at run time, dictionary quantities).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

/* One instruction: 16 bytes. */
typedef struct tUDFInstr {
    int16_t OpCode;
    int16_t Count;  /* items taken by FUNC, FUNCx, StrFormat, the Log family, Signal, TclEval */
    int32_t Offset; /* local-data offset (Tmp, SetTmp, PopTmp, Str, UnknownVar, function state) */
    union {
        double d;     /* DConst, AddConst */
        void *p;      /* variable address, dictionary entry or function address */
        int32_t i[2]; /* base offset, jump target, format flag, last-call cycle (+ called flag) */
    } Op;
} tUDFInstr;

/* A compiled expression: one allocation holding this record, the code and the local data. */
typedef struct tUDF {
    unsigned char NeedsBase;  /* some instruction addresses the caller-given base */
    unsigned char Reported;   /* an evaluation limit was already logged for this expression */
    char *Name;               /* source name given at compile time, or null */
    unsigned char *LocalData; /* user variables, function states, texts; behind the code */
    int nCode;                /* instructions, the last one always END */
    int LocalSize;            /* bytes of local data */
    tUDFInstr *Code;
} tUDF;

/* Kinds of a resolved name (also what a caller's lookup function returns) and the value types
   of typed loads and stores; one enumeration, so that "UDFKind_Var + UDFType_Int - 1" composes. */
enum {
    UDFKind_Const = 0,        /* address of the double value */
    UDFKind_ConstTarget = -2, /* a constant named as an assignment target */
    UDFKind_Var = 2,          /* 2..11: variable at a fixed address, value types 1..10 */
    UDFKind_Ptr = 12,         /* 12..21: dictionary quantity read through its entry */
    UDFKind_Base = 22,        /* 22..31: variable at an offset from the evaluation base */
    UDFKind_NewTmp = 32,      /* unknown name without '.' as target: becomes a user variable */
    UDFKind_DictVar = 33,     /* dictionary quantity as an assignment target */
    UDFKind_Func0 = 34,       /* 34..37: function of 0..3 arguments */
    UDFKind_FuncN = 38,       /* function of any number of arguments */
    UDFKind_NotFound = 40,

    UDFType_Double = 1,
    UDFType_Float,
    UDFType_LLong,
    UDFType_Int,
    UDFType_Short,
    UDFType_Char,
    UDFType_ULLong,
    UDFType_UInt,
    UDFType_UShort,
    UDFType_UChar
};

/* Results besides 0 (compile: 1 "dead code" warning). */
enum {
    UDFErr_BadParam = -1,
    UDFErr_Syntax = -2,
    UDFErr_UnknownVar = -3,
    UDFErr_UnknownFunc = -4,
    UDFErr_NotAllowed = -5,
    UDFErr_ReadOnly = -6,
    UDFErr_TooComplex = -7,
    UDFErr_BadName = -8,
    UDFErr_Eval = -9,
    UDFErr_NoBase = -10,
    UDFErr_StackOverflow = -11, /* the value stack (63 values) is full */
    UDFErr_TextOverflow = -12   /* the text area (2008 bytes) of one evaluation is full */
};

/* A caller's lookup function: offered every name at compile time. Returns a kind; 40 passes
   the name on to the names table and the dictionary. addr receives the address, entry or
   function, extra the base offset or the function's state size. */
typedef int (*tUDFLookupFunc)(void *data, const char *name, int nArgs, int isTarget, void **addr, int *extra);

/* Compile options (UDF_CompileXF). */
enum {
    /* Texts from outside (client messages): no signal, TclEval, TestLog or SP messages, no
       maneuver jumps, no assignment but to the expression's own variables. */
    UDFCompile_Restricted = 1
};

int UDF_CompileX(tUDF **result, char **lines, const char *srcName, tUDFLookupFunc lookup, void *lookupData);
int UDF_CompileXF(tUDF **result, char **lines, const char *srcName, tUDFLookupFunc lookup, void *lookupData,
                  int options);
int UDF_Compile(tUDF **result, const char *text, const char *srcName);
int UDF_CompileV(tUDF **result, char **lines, const char *srcName);
void UDF_Free(tUDF *udf);

int UDF_Eval(tUDF *udf, double *result);
int UDF_EvalX(tUDF *udf, double *result, void *base);
int UDF_Link(tUDF *udf);
int UDF_LinkAll(void);

int UDF_AddVarFunc(const char *name, int kind, void *addr, int stateSize);
void UDF_PrintHashStat(void);
void UDF_PrintByteCodes(const tUDF *udf);

/* The parameter set that Par(key [, index]) reads at compile time; null: Par gives 0. */
void UDF_SetParamInfo(struct tInfos *inf);

/* Simulation information, fed by the maneuver module once per cycle. */
typedef struct tUDFSimInfo {
    int ManNo;            /* current maneuver number */
    int ManChanges;       /* count of maneuver changes */
    uint32_t Cycle;       /* cycle counter ("cnt") */
    double Time;          /* simulation time ("t") */
    double Distance;      /* driven distance ("s") */
    int SignalBudget;     /* messages of signal() and TclEval() against flooding */
    uint32_t SignalCycle; /* cycle of the last budget update */
} tUDFSimInfo;
extern tUDFSimInfo UDF_SimInfo;

void UDF_ResetSimInfo(void);
void UDF_SetSimInfo(int manNo, double time, double distance);

/* Maneuver jumps go to the maneuver module, which registers itself here when it starts. */
extern int (*UDF_ManJumpFunc)(int manNo);
extern int (*UDF_ManJumpStrFunc)(const char *text);

/* A row of the built-in table; the table ends with a row without name. */
typedef struct tUDFVarFunc {
    const char *Name;
    int Kind;
    void *Addr;
    int StateSize;
} tUDFVarFunc;
extern const tUDFVarFunc StdVarFuncTable[];

/* The parser's public variables: value of the current token, current look-ahead token, count
   of syntax errors of the last compilation. */
typedef union tUDF_YYSTYPE {
    double Num;
    const char *Str;
} tUDF_YYSTYPE;
extern tUDF_YYSTYPE UDF_yylval;
extern int UDF_yychar;
extern int UDF_yynerrs;

#ifdef __cplusplus
}
#endif
