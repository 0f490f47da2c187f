// ExprPriv.h — what the expression compiler, evaluator, names table and built-in functions share:
// the instruction set, name resolution and the bridge to the quantity dictionary.
#pragma once

#include "DataDict.h"
#include "UDF.h"

#include <cmath>
#include <cstdint>

namespace vqexpr {

// Opcodes; typed groups are the base plus the value type 1..10.
constexpr int OP_DConst = 0;
constexpr int OP_Var = 0;      // + value type 1..10: typed load at an address
constexpr int OP_Ptr = 10;     // + value type: typed load through a dictionary entry
constexpr int OP_BaseVar = 20; // + value type: typed load at base + offset
constexpr int OP_Tmp = 31;
constexpr int OP_UnknownVar = 32;
constexpr int OP_Str = 33;
constexpr int OP_AddConst = 34;
constexpr int OP_ADD = 35, OP_SUB = 36, OP_MUL = 37, OP_DIV = 38, OP_MOD = 39;
constexpr int OP_NEG = 40, OP_POW = 41, OP_INT = 42, OP_BOOL = 43, OP_NOT = 44;
constexpr int OP_AND = 45, OP_OR = 46, OP_XOR = 47, OP_BITNEG = 48, OP_BITAND = 49, OP_BITOR = 50, OP_BITXOR = 51;
constexpr int OP_EQ = 52, OP_NOTEQ = 53, OP_LT = 54, OP_LE = 55, OP_GT = 56, OP_GE = 57, OP_SHL = 58, OP_SHR = 59;
constexpr int OP_DUP = 60, OP_POP = 61;
constexpr int OP_FUNC0 = 62; // FUNC0..FUNC3
constexpr int OP_FUNC = 66;
constexpr int OP_FUNC0x = 67; // FUNC0x..FUNC3x
constexpr int OP_FUNCx = 71;
constexpr int OP_SetVar = 71;     // + value type: typed store at an address (72..81)
constexpr int OP_SetPtr = 81;     // + value type: typed store through an entry (82..91)
constexpr int OP_SetBaseVar = 91; // + value type: typed store at base + offset (92..101)
constexpr int OP_SetTmp = 102;
constexpr int OP_SetNewVar = 103;
constexpr int OP_SetDictVar = 104;
constexpr int OP_PopDVar = 105, OP_PopIVar = 106, OP_PopDPtr = 107, OP_PopIPtr = 108, OP_PopDBase = 109,
              OP_PopIBase = 110, OP_PopTmp = 111;
constexpr int OP_SetNewVar2 = 112;
constexpr int OP_PopDictVar = 113;
constexpr int OP_JUMPz1 = 114, OP_JUMPz = 115, OP_JUMP = 116;
constexpr int OP_PRT = 117, OP_PRTS = 118, OP_StrVal = 119, OP_StrConv = 120, OP_StrFormat = 121, OP_StrConcat = 122;
constexpr int OP_Log = 123, OP_LogWarn = 124, OP_LogErr = 125, OP_LogTest = 126, OP_Signal = 127;
constexpr int OP_SPad0 = 128, OP_SPad1 = 129;
constexpr int OP_TclEval = 130, OP_ManJump = 131, OP_ManJumpStr = 132;
constexpr int OP_RETURN = 133, OP_END = 134;

constexpr int StackSlots = 64;     // slot 0 is never pushed to: 63 values
constexpr int TextAreaSize = 2008; // texts made during one evaluation
constexpr int MaxArgs = 10;
constexpr int MaxNameLen = 120;
constexpr int MaxStringLen = 511;

// Function shapes by argument count; the stateful ones get their state block first.
using Fn0 = double (*)();
using Fn1 = double (*)(double);
using Fn2 = double (*)(double, double);
using Fn3 = double (*)(double, double, double);
using FnN = double (*)(const double *, int);
using Fn0x = double (*)(void *);
using Fn1x = double (*)(void *, double);
using Fn2x = double (*)(void *, double, double);
using Fn3x = double (*)(void *, double, double, double);
using FnNx = double (*)(void *, const double *, int);

// Hash of names and keywords: the first character, then per character rotate left by 5 bits
// and XOR it; the bucket is the hash modulo the table size.
inline unsigned nameHash(const char *name, unsigned buckets)
{
    const unsigned char *p = (const unsigned char *)name;
    if (*p == 0)
        return 0;
    uint32_t h = *p++;
    for (; *p; p++)
        h = ((h << 5) | (h >> 27)) ^ *p;
    return h % buckets;
}

// Resolves a name (Qu:: removed) through the caller's lookup function (compile time only), the
// names table and the dictionary. Qu:: targets that exist nowhere become new double
// quantities unless creation is off.
struct Resolved {
    int kind = UDFKind_NotFound;
    void *addr = nullptr;
    int extra = 0;
};
Resolved resolveName(const char *name, int nArgs, bool isTarget, tUDFLookupFunc lookup, void *lookupData,
                     bool mayCreate);
// Name of the built-in entry at this address (for byte-code prints), or null.
const char *nameOfAddress(const void *addr);

// The quantity dictionary as expressions see it: lookup by name (entry and its value type
// 1..10, 0 when the type is not readable), the variable address an entry holds now, writes
// through direct variable access, and user quantities created by Qu:: assignments.
void *dictLookup(const char *name, int *valueType);
inline void *dictVarAddr(void *entry)
{
    return static_cast<tDDictEntry *>(entry)->Var;
}
void dictPoke(void *entry, double value);
void *dictCreateUserDouble(const char *name);

// Conversions with defined results outside the target range (never undefined behaviour).
inline int32_t truncInt32(double v)
{
    return (v >= -2147483648.0 && v < 2147483648.0) ? (int32_t)v : INT32_MIN;
}
inline int64_t truncInt64(double v)
{
    return (v >= -9223372036854775808.0 && v < 9223372036854775808.0) ? (int64_t)v : INT64_MIN;
}
inline uint64_t truncUInt64(double v)
{
    if (v >= 9223372036854775808.0) {
        double r = v - 9223372036854775808.0;
        return (uint64_t)truncInt64(r) | 0x8000000000000000ull;
    }
    return (uint64_t)truncInt64(v);
}
inline bool isTrue(double v)
{
    return v != 0.0;
} // NaN counts as true

// Reads and writes a variable of a value type (1..10) as double; stores convert as described in
// UDF.h (low bits of the truncated value; out of range gives the smallest integer).
inline double loadTyped(const void *p, int type)
{
    switch (type) {
    case UDFType_Double: return *(const double *)p;
    case UDFType_Float: return *(const float *)p;
    case UDFType_LLong: return (double)*(const int64_t *)p;
    case UDFType_Int: return *(const int32_t *)p;
    case UDFType_Short: return *(const int16_t *)p;
    case UDFType_Char: return *(const int8_t *)p;
    case UDFType_ULLong: return (double)*(const uint64_t *)p;
    case UDFType_UInt: return *(const uint32_t *)p;
    case UDFType_UShort: return *(const uint16_t *)p;
    case UDFType_UChar: return *(const uint8_t *)p;
    default: return 0;
    }
}

inline float toFloat(double v)
{
    if (v > 3.4028234663852886e38)
        return HUGE_VALF;
    if (v < -3.4028234663852886e38)
        return -HUGE_VALF;
    return (float)v;
}

inline void storeTyped(void *p, int type, double v)
{
    switch (type) {
    case UDFType_Double: *(double *)p = v; break;
    case UDFType_Float: *(float *)p = toFloat(v); break;
    case UDFType_LLong: *(int64_t *)p = truncInt64(v); break;
    case UDFType_Int: *(int32_t *)p = truncInt32(v); break;
    case UDFType_Short: *(int16_t *)p = (int16_t)(uint16_t)(uint32_t)truncInt32(v); break;
    case UDFType_Char: *(int8_t *)p = (int8_t)(uint8_t)(uint32_t)truncInt32(v); break;
    case UDFType_ULLong: *(uint64_t *)p = truncUInt64(v); break;
    case UDFType_UInt: *(uint32_t *)p = (uint32_t)(uint64_t)truncInt64(v); break;
    case UDFType_UShort: *(uint16_t *)p = (uint16_t)(uint32_t)truncInt32(v); break;
    case UDFType_UChar: *(uint8_t *)p = (uint8_t)(uint32_t)truncInt32(v); break;
    default: break;
    }
}

} // namespace vqexpr
