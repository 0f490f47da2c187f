// ExprEval.cpp — the evaluator of compiled run-time expressions: a stack machine with a fixed
// value stack and a fixed text area per evaluation (both bounded: an overflow ends the
// evaluation with an error code), strictly parsed format directives, the messages to clients
// with their flood budget, and the late linking of names unknown at compile time.
#include "ExprPriv.h"
#include "Log.h"
#include "Scratchpad.h"
#include "Zaf.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vqexpr {

static_assert(sizeof(tUDFInstr) == 16, "instructions are 16 bytes");
static_assert(sizeof(void *) == 8 && sizeof(double) == 8, "a stack slot holds a double or a text");

double loadTyped(const void *p, int type)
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

static float toFloat(double v)
{
    if (v > FLT_MAX)
        return HUGE_VALF;
    if (v < -FLT_MAX)
        return -HUGE_VALF;
    return (float)v;
}

void storeTyped(void *p, int type, double v)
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

namespace {

inline double textSlot(const char *s)
{
    double d;
    std::memcpy(&d, &s, sizeof d);
    return d;
}

inline const char *slotText(double d)
{
    const char *s;
    std::memcpy(&s, &d, sizeof s);
    return s;
}

// Texts of one evaluation, back to back; every append is bounded.
struct TextArea {
    alignas(8) char buf[TextAreaSize];
    int used = 0;

    char *begin() { return buf + used; }
    int room() const { return TextAreaSize - used; }
    bool align8()
    {
        int a = (used + 7) & ~7;
        if (a > TextAreaSize)
            return false;
        used = a;
        return true;
    }
    // Appends to the text being built at `start`; keeps it NUL-terminated.
    bool put(const char *s, size_t n)
    {
        if ((size_t)room() < n + 1)
            return false;
        std::memcpy(buf + used, s, n);
        used += (int)n;
        buf[used] = '\0';
        return true;
    }
    bool putc(char c) { return put(&c, 1); }
    bool putNul()
    {
        if (room() < 1)
            return false;
        buf[used++] = '\0';
        return true;
    }
    template <typename... A> bool printf(const char *fmt, A... args)
    {
        if (room() < 1)
            return false;
        int n = std::snprintf(buf + used, (size_t)room(), fmt, args...);
        if (n < 0 || n >= room())
            return false;
        used += n;
        return true;
    }
};

// One format directive, parsed strictly: flags "-+ #0", at most three digits of width, an
// optional "." with at most three digits, any number of "l", one of "efgdixX". Anything else
// ("*", "$", positional or over-long numbers) is no directive. The directive is rebuilt from its
// parts, so the formatter only ever sees the one argument passed for it.
struct Directive {
    char spec[24];   // rebuilt directive for snprintf
    char conv;
    bool isLong;
    const char *end; // first character after the directive
};

bool parseDirective(const char *p, Directive &d)
{
    const char *q = p + 1;
    char flags[8];
    int nFlags = 0;
    while (*q && std::strchr("-+ #0", *q) != nullptr) {
        if (nFlags < (int)sizeof flags && std::memchr(flags, *q, (size_t)nFlags) == nullptr)
            flags[nFlags++] = *q;
        q++;
    }
    const char *width = q;
    while (*q >= '0' && *q <= '9')
        q++;
    int nWidth = (int)(q - width);
    const char *prec = nullptr;
    int nPrec = 0;
    if (*q == '.') {
        prec = ++q;
        while (*q >= '0' && *q <= '9')
            q++;
        nPrec = (int)(q - prec);
    }
    d.isLong = false;
    while (*q == 'l') {
        d.isLong = true;
        q++;
    }
    d.conv = *q;
    if (d.conv == '\0' || std::strchr("efgdixX", d.conv) == nullptr || nWidth > 3 || nPrec > 3)
        return false;
    const bool integer = d.conv == 'd' || d.conv == 'i';
    if (integer && std::memchr(flags, '#', (size_t)nFlags) != nullptr)
        return false;   // '#' has no meaning for d and i
    char *o = d.spec;
    *o++ = '%';
    std::memcpy(o, flags, (size_t)nFlags);
    o += nFlags;
    std::memcpy(o, width, (size_t)nWidth);
    o += nWidth;
    if (prec != nullptr) {
        *o++ = '.';
        std::memcpy(o, prec, (size_t)nPrec);
        o += nPrec;
    }
    if (d.isLong && d.conv != 'e' && d.conv != 'f' && d.conv != 'g') {
        *o++ = 'l';
        *o++ = 'l';
    }
    *o++ = d.conv;
    *o = '\0';
    d.end = q + 1;
    return true;
}

bool formatValue(TextArea &ta, const Directive &d, double v)
{
    switch (d.conv) {
    case 'e': case 'f': case 'g':
        return ta.printf(d.spec, v);
    case 'd': case 'i':
        return d.isLong ? ta.printf(d.spec, (long long)truncInt64(v)) : ta.printf(d.spec, truncInt32(v));
    default:   // x, X
        return d.isLong ? ta.printf(d.spec, (unsigned long long)truncInt64(v))
                        : ta.printf(d.spec, (unsigned)truncInt32(v));
    }
}

// Formats count items (the first one the format text when hasFormat) into the text area; the
// text starts at *out.
bool formatItems(TextArea &ta, const double *items, int count, bool hasFormat, const char **out)
{
    const char *fmt = "";
    if (hasFormat && count > 0) {
        fmt = slotText(items[0]);
        items++;
        count--;
    }
    *out = ta.begin();
    if (!ta.put("", 0))
        return false;
    int next = 0;
    for (const char *p = fmt; *p;) {
        if (*p != '%' || next >= count) {
            const char *stop = next >= count ? p + std::strlen(p) : std::strchr(p + 1, '%');
            if (stop == nullptr)
                stop = p + std::strlen(p);
            if (!ta.put(p, (size_t)(stop - p)))
                return false;
            p = stop;
            continue;
        }
        if (p[1] == '%') {
            if (!ta.putc('%'))
                return false;
            p += 2;
            continue;
        }
        Directive d;
        if (!parseDirective(p, d)) {
            if (!ta.putc('%'))
                return false;
            p++;
            continue;
        }
        if (!formatValue(ta, d, items[next++]))
            return false;
        p = d.end;
    }
    for (; next < count; next++)
        if (!ta.printf(" %g", items[next]))
            return false;
    return true;
}

// Signal and TclEval: per instruction no call in the cycle right after its last call; shared
// budget of the simulation information. Gives false when nothing may be sent this time.
enum class Budget { Skip, Silent, Send };

Budget signalBudget(tUDFInstr &in)
{
    const uint32_t cycle = UDF_SimInfo.Cycle;
    const bool called = in.Op.i[1] != 0;
    const uint32_t last = (uint32_t)in.Op.i[0];
    in.Op.i[0] = (int32_t)cycle;
    in.Op.i[1] = 1;
    if (called && cycle == last + 1)
        return Budget::Skip;
    tUDFSimInfo &si = UDF_SimInfo;
    if (cycle != si.SignalCycle) {
        uint32_t passed = cycle - si.SignalCycle;
        if (passed > 1000) {
            si.SignalBudget = 200;
        } else {
            si.SignalBudget += (int)passed;
            if (si.SignalBudget > 200)
                si.SignalBudget = 200;
        }
        si.SignalCycle = cycle;
    }
    if (si.SignalBudget < 0)
        return Budget::Silent;
    si.SignalBudget -= 10;
    if (si.SignalBudget < 0) {
        LogWarnF(EC_General, "RTexpr signal(): rate too high, ignored");
        si.SignalBudget = -200;
        return Budget::Silent;
    }
    return Budget::Send;
}

// Builds a client message in the text area: the 8-byte name field, optionally the time, then
// the texts, each ended by a NUL. The length sent excludes the final NUL.
bool buildMessage(TextArea &ta, const char *name, bool withTime, const double *items, int count,
                  const char **msg, int *len)
{
    if (!ta.align8())
        return false;
    char head[8] = {};
    std::memcpy(head, name, std::strlen(name));
    const int start = ta.used;
    if (!ta.put(head, 8))
        return false;
    if (withTime && !ta.put((const char *)&UDF_SimInfo.Time, 8))
        return false;
    for (int i = 0; i < count; i++) {
        const char *s = slotText(items[i]);
        if (!ta.put(s, std::strlen(s)) || !ta.putNul())
            return false;
    }
    *msg = ta.buf + start;
    *len = ta.used - start - (count > 0 ? 1 : 0);
    return true;
}

constexpr int SPadMaxNotes = 1000;   // notes per type that SP statements may take in one run

// SP type(field = value, ...): the type name and the field names follow each other in the local
// data; the values are on the stack. 1 when the note went out, else 0.
double spadNote(const char *names, int count, const double *values)
{
    const char *fields[17];
    const char *p = names + std::strlen(names) + 1;
    for (int i = 0; i < count && i < 16; i++) {
        fields[i] = p;
        p += std::strlen(p) + 1;
    }
    fields[count < 16 ? count : 16] = nullptr;
    tSPadNote *note = SPad_StartNote(names, SPadMaxNotes, 0, fields);
    if (note == nullptr)
        return 0;
    for (int i = 0; i < count; i++)
        SPadNote_AddDbl(note, values[i]);
    return SPad_FinishNote(note) == 0 ? 1.0 : 0.0;
}

void reportLimit(tUDF *udf, int code)
{
    if (udf->Reported)
        return;
    udf->Reported = 1;
    const char *what = code == UDFErr_StackOverflow ? "value stack overflow" : "text area overflow";
    if (udf->Name != nullptr)
        LogErrF(EC_Init, "%s: %s, evaluation stopped", udf->Name, what);
    else
        LogErrF(EC_Init, "%s, evaluation stopped", what);
}

void reportUnknown(const tUDF *udf, const char *name)
{
    if (udf->Name != nullptr)
        LogErrF(EC_Init, "%s: unknown var \"%s\"", udf->Name, name);
    else
        LogErrF(EC_Init, "unknown var \"%s\"", name);
}

// Turns an UnknownVar instruction into a load when its name is known now.
bool linkInstr(tUDF *udf, tUDFInstr &in)
{
    const char *name = (const char *)udf->LocalData + in.Offset;
    Resolved r = resolveName(name, 0, false, nullptr, nullptr, false);
    if (r.kind == UDFKind_Const) {
        in.OpCode = OP_DConst;
        in.Op.d = *(const double *)r.addr;
        return true;
    }
    if (r.kind >= UDFKind_Var && r.kind < UDFKind_Base) {
        in.OpCode = (int16_t)(r.kind - 1);
        in.Op.p = r.addr;
        return true;
    }
    return false;
}

} // namespace
} // namespace vqexpr

using namespace vqexpr;

extern "C" {

int UDF_Eval(tUDF *udf, double *result)
{
    return UDF_EvalX(udf, result, nullptr);
}

int UDF_EvalX(tUDF *udf, double *result, void *base)
{
    if (udf == nullptr)
        return UDFErr_Eval;
    if (udf->NeedsBase && base == nullptr)
        return UDFErr_NoBase;

    tUDFInstr *code = udf->Code;
    unsigned char *local = udf->LocalData;
    char *bp = (char *)base;
    double st[StackSlots];
    st[0] = 0;
    int sp = 0;
    TextArea ta;
    int rc = 0;
    int pc = 0;

#define PUSH(v)                                                                                   \
    do {                                                                                          \
        if (sp >= StackSlots - 1)                                                                 \
            goto stackOverflow;                                                                   \
        const double pushed_ = (v);                                                               \
        st[++sp] = pushed_;                                                                       \
    } while (0)
#define BINOP(expr)                                                                               \
    do {                                                                                          \
        const double a = st[sp - 1], b = st[sp];                                                  \
        st[--sp] = (expr);                                                                        \
    } while (0)

    for (;;) {
        tUDFInstr &in = code[pc];
        const int op = in.OpCode;
        switch (op) {
        case OP_DConst: PUSH(in.Op.d); break;
        case OP_Var + UDFType_Double: PUSH(*(const double *)in.Op.p); break;
        case OP_Var + UDFType_Float: case OP_Var + UDFType_LLong: case OP_Var + UDFType_Int:
        case OP_Var + UDFType_Short: case OP_Var + UDFType_Char: case OP_Var + UDFType_ULLong:
        case OP_Var + UDFType_UInt: case OP_Var + UDFType_UShort: case OP_Var + UDFType_UChar:
            PUSH(loadTyped(in.Op.p, op - OP_Var));
            break;
        case OP_Ptr + UDFType_Double: PUSH(*(const double *)dictVarAddr(in.Op.p)); break;
        case OP_Ptr + UDFType_Float: case OP_Ptr + UDFType_LLong: case OP_Ptr + UDFType_Int:
        case OP_Ptr + UDFType_Short: case OP_Ptr + UDFType_Char: case OP_Ptr + UDFType_ULLong:
        case OP_Ptr + UDFType_UInt: case OP_Ptr + UDFType_UShort: case OP_Ptr + UDFType_UChar:
            PUSH(loadTyped(dictVarAddr(in.Op.p), op - OP_Ptr));
            break;
        case OP_BaseVar + 1: case OP_BaseVar + 2: case OP_BaseVar + 3: case OP_BaseVar + 4:
        case OP_BaseVar + 5: case OP_BaseVar + 6: case OP_BaseVar + 7: case OP_BaseVar + 8:
        case OP_BaseVar + 9: case OP_BaseVar + 10:
            PUSH(loadTyped(bp + in.Op.i[0], op - OP_BaseVar));
            break;
        case OP_Tmp: PUSH(*(const double *)(local + in.Offset)); break;
        case OP_UnknownVar:
            if (linkInstr(udf, in))
                continue;   // run the load it became
            reportUnknown(udf, (const char *)local + in.Offset);
            in.OpCode = OP_DConst;
            in.Op.d = 0;
            rc = UDFErr_UnknownVar;
            goto done;
        case OP_Str: PUSH(textSlot((const char *)local + in.Offset)); break;
        case OP_AddConst: st[sp] += in.Op.d; break;
        case OP_ADD: BINOP(a + b); break;
        case OP_SUB: BINOP(a - b); break;
        case OP_MUL: BINOP(a * b); break;
        case OP_DIV: BINOP(a / b); break;
        case OP_MOD: BINOP(std::fmod(a, b)); break;
        case OP_NEG: st[sp] = -st[sp]; break;
        case OP_POW: BINOP(std::pow(a, b)); break;
        case OP_INT: st[sp] = truncInt32(st[sp]); break;
        case OP_BOOL: st[sp] = isTrue(st[sp]) ? 1.0 : 0.0; break;
        case OP_NOT: st[sp] = isTrue(st[sp]) ? 0.0 : 1.0; break;
        case OP_AND: BINOP(isTrue(a) && isTrue(b) ? 1.0 : 0.0); break;
        case OP_OR: BINOP(isTrue(a) || isTrue(b) ? 1.0 : 0.0); break;
        case OP_XOR: BINOP(isTrue(a) != isTrue(b) ? 1.0 : 0.0); break;
        case OP_BITNEG: st[sp] = ~truncInt32(st[sp]); break;
        case OP_BITAND: BINOP(truncInt32(a) & truncInt32(b)); break;
        case OP_BITOR: BINOP(truncInt32(a) | truncInt32(b)); break;
        case OP_BITXOR: BINOP(truncInt32(a) ^ truncInt32(b)); break;
        case OP_EQ: BINOP(a == b ? 1.0 : 0.0); break;
        case OP_NOTEQ: BINOP(a == b ? 0.0 : 1.0); break;
        case OP_LT: BINOP(a < b ? 1.0 : 0.0); break;
        case OP_LE: BINOP(a <= b ? 1.0 : 0.0); break;
        case OP_GT: BINOP(a > b ? 1.0 : 0.0); break;
        case OP_GE: BINOP(a >= b ? 1.0 : 0.0); break;
        case OP_SHL: BINOP((int32_t)((uint32_t)truncInt32(a) << (truncInt32(b) & 31))); break;
        case OP_SHR: BINOP(truncInt32(a) >> (truncInt32(b) & 31)); break;
        case OP_DUP: PUSH(st[sp]); break;
        case OP_POP: if (sp > 0) sp--; break;
        case OP_FUNC0: PUSH(((Fn0)in.Op.p)()); break;
        case OP_FUNC0 + 1: st[sp] = ((Fn1)in.Op.p)(st[sp]); break;
        case OP_FUNC0 + 2: BINOP(((Fn2)in.Op.p)(a, b)); break;
        case OP_FUNC0 + 3:
            st[sp - 2] = ((Fn3)in.Op.p)(st[sp - 2], st[sp - 1], st[sp]);
            sp -= 2;
            break;
        case OP_FUNC: {
            const int n = in.Count;
            if (n <= 0) {
                PUSH(((FnN)in.Op.p)(nullptr, 0));
                break;
            }
            const double r = ((FnN)in.Op.p)(&st[sp - n + 1], n);
            sp -= n - 1;
            st[sp] = r;
            break;
        }
        case OP_FUNC0x: PUSH(((Fn0x)in.Op.p)(local + in.Offset)); break;
        case OP_FUNC0x + 1: st[sp] = ((Fn1x)in.Op.p)(local + in.Offset, st[sp]); break;
        case OP_FUNC0x + 2: BINOP(((Fn2x)in.Op.p)(local + in.Offset, a, b)); break;
        case OP_FUNC0x + 3:
            st[sp - 2] = ((Fn3x)in.Op.p)(local + in.Offset, st[sp - 2], st[sp - 1], st[sp]);
            sp -= 2;
            break;
        case OP_FUNCx: {
            const int n = in.Count;
            if (n <= 0) {
                PUSH(((FnNx)in.Op.p)(local + in.Offset, nullptr, 0));
                break;
            }
            const double r = ((FnNx)in.Op.p)(local + in.Offset, &st[sp - n + 1], n);
            sp -= n - 1;
            st[sp] = r;
            break;
        }
        case OP_SetVar + UDFType_Double: *(double *)in.Op.p = st[sp]; break;
        case OP_SetVar + 2: case OP_SetVar + 3: case OP_SetVar + 4: case OP_SetVar + 5:
        case OP_SetVar + 6: case OP_SetVar + 7: case OP_SetVar + 8: case OP_SetVar + 9:
        case OP_SetVar + 10:
            storeTyped(in.Op.p, op - OP_SetVar, st[sp]);
            break;
        case OP_SetPtr + 1: case OP_SetPtr + 2: case OP_SetPtr + 3: case OP_SetPtr + 4:
        case OP_SetPtr + 5: case OP_SetPtr + 6: case OP_SetPtr + 7: case OP_SetPtr + 8:
        case OP_SetPtr + 9: case OP_SetPtr + 10:
            storeTyped(dictVarAddr(in.Op.p), op - OP_SetPtr, st[sp]);
            break;
        case OP_SetBaseVar + 1: case OP_SetBaseVar + 2: case OP_SetBaseVar + 3:
        case OP_SetBaseVar + 4: case OP_SetBaseVar + 5: case OP_SetBaseVar + 6:
        case OP_SetBaseVar + 7: case OP_SetBaseVar + 8: case OP_SetBaseVar + 9:
        case OP_SetBaseVar + 10:
            storeTyped(bp + in.Op.i[0], op - OP_SetBaseVar, st[sp]);
            break;
        case OP_SetTmp: *(double *)(local + in.Offset) = st[sp]; break;
        case OP_SetDictVar: dictPoke(in.Op.p, st[sp]); break;
        case OP_PopDVar: *(double *)in.Op.p = st[sp--]; break;
        case OP_PopIVar: storeTyped(in.Op.p, UDFType_Int, st[sp--]); break;
        case OP_PopDPtr: storeTyped(dictVarAddr(in.Op.p), UDFType_Double, st[sp--]); break;
        case OP_PopIPtr: storeTyped(dictVarAddr(in.Op.p), UDFType_Int, st[sp--]); break;
        case OP_PopDBase: storeTyped(bp + in.Op.i[0], UDFType_Double, st[sp--]); break;
        case OP_PopIBase: storeTyped(bp + in.Op.i[0], UDFType_Int, st[sp--]); break;
        case OP_PopTmp: *(double *)(local + in.Offset) = st[sp--]; break;
        case OP_PopDictVar: dictPoke(in.Op.p, st[sp--]); break;
        case OP_JUMPz1:
            if (isTrue(st[sp])) {
                sp--;
                break;
            }
            pc = in.Op.i[0];
            continue;
        case OP_JUMPz:
            if (!isTrue(st[sp--])) {
                pc = in.Op.i[0];
                continue;
            }
            break;
        case OP_JUMP: pc = in.Op.i[0]; continue;
        case OP_PRT: printf("[%d]=%.15g\n", sp, st[sp]); break;
        case OP_PRTS: printf("[%d]=\"%s\"\n", sp, slotText(st[sp])); break;
        case OP_StrVal: st[sp] = std::strtod(slotText(st[sp]), nullptr); break;
        case OP_StrConv: {
            const char *s = ta.begin();
            if (!ta.printf("%.12g", st[sp]) || !ta.putNul())
                goto textOverflow;
            st[sp] = textSlot(s);
            break;
        }
        case OP_StrConcat: {
            const char *a = slotText(st[sp - 1]), *b = slotText(st[sp]);
            const char *s = ta.begin();
            if (!ta.put(a, std::strlen(a)) || !ta.put(b, std::strlen(b)) || !ta.putNul())
                goto textOverflow;
            st[--sp] = textSlot(s);
            break;
        }
        case OP_StrFormat: case OP_Log: case OP_LogWarn: case OP_LogErr: {
            const int n = in.Count;
            const char *s;
            if (!formatItems(ta, &st[sp - n + 1], n, in.Op.i[0] != 0, &s) || !ta.putNul())
                goto textOverflow;
            sp -= n - 1;
            if (op == OP_StrFormat) {
                st[sp] = textSlot(s);
                break;
            }
            if (op == OP_Log)
                Log("%s\n", s);
            else if (op == OP_LogWarn)
                LogWarnF(EC_General, "%s", s);
            else
                LogErrF(EC_General, "%s", s);
            st[sp] = (double)std::strlen(s);
            break;
        }
        case OP_LogTest: {
            const int n = in.Count;
            const double *items = &st[sp - n + 1];
            const char *text, *msg;
            int len;
            if (!formatItems(ta, items + 1, n - 1, true, &text) || !ta.putNul())
                goto textOverflow;
            const double parts[2] = {items[0], textSlot(text)};
            if (!buildMessage(ta, "testlog", true, parts, 2, &msg, &len))
                goto textOverflow;
            ZafsSendAppMsg(2, msg, len);
            sp -= n - 1;
            st[sp] = (double)std::strlen(text);
            break;
        }
        case OP_Signal: case OP_TclEval: {
            const int n = in.Count;
            const Budget b = signalBudget(in);
            if (b == Budget::Send) {
                const char *msg;
                int len;
                const bool isSignal = op == OP_Signal;
                if (!buildMessage(ta, isSignal ? "signal" : "tcleval", isSignal, &st[sp - n + 1], n,
                                  &msg, &len))
                    goto textOverflow;
                ZafsSendAppMsg(2, msg, len);
            }
            sp -= n - 1;
            st[sp] = b == Budget::Skip ? 0.0 : (double)n;
            break;
        }
        case OP_SPad0:
            PUSH(spadNote((const char *)local + in.Offset, 0, nullptr));
            break;
        case OP_SPad1: {
            const int n = in.Count;
            const double r = spadNote((const char *)local + in.Offset, n, &st[sp - n + 1]);
            sp -= n - 1;
            st[sp] = r;
            break;
        }
        case OP_ManJump:
            if (UDF_ManJumpFunc != nullptr)
                UDF_ManJumpFunc(truncInt32(st[sp]));
            break;
        case OP_ManJumpStr:
            if (UDF_ManJumpStrFunc != nullptr)
                UDF_ManJumpStrFunc(slotText(st[sp]));
            break;
        case OP_RETURN: case OP_END: goto done;
        default:
            rc = UDFErr_Eval;
            goto done;
        }
        pc++;
    }

stackOverflow:
    rc = UDFErr_StackOverflow;
    reportLimit(udf, rc);
    goto done;
textOverflow:
    rc = UDFErr_TextOverflow;
    reportLimit(udf, rc);
done:
    if (result != nullptr)
        *result = st[sp];
    return rc;
#undef PUSH
#undef BINOP
}

int UDF_Link(tUDF *udf)
{
    if (udf == nullptr)
        return 0;
    int linked = 0;
    bool missing = false;
    for (int i = 0; i < udf->nCode; i++) {
        tUDFInstr &in = udf->Code[i];
        if (in.OpCode != OP_UnknownVar)
            continue;
        if (linkInstr(udf, in)) {
            linked++;
            continue;
        }
        reportUnknown(udf, (const char *)udf->LocalData + in.Offset);
        in.OpCode = OP_DConst;
        in.Op.d = 0;
        missing = true;
    }
    return missing ? UDFErr_UnknownVar : linked;
}

int UDF_LinkAll(void)
{
    return 0;
}

} // extern "C"
