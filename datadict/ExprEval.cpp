// ExprEval.cpp — the evaluator of compiled run-time expressions: a stack machine with a fixed
// value stack and a fixed text area per evaluation (both bounded: an overflow ends the
// evaluation with an error code), strictly parsed format directives, the messages to clients
// with their flood budget, and the late linking of names unknown at compile time.
#include "ExprPriv.h"
#include "Log.h"
#include "Scratchpad.h"
#include "Zaf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vqexpr {

static_assert(sizeof(tUDFInstr) == 16, "instructions are 16 bytes");
static_assert(sizeof(void *) == 8 && sizeof(double) == 8, "a stack slot holds a double or a text");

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
    char spec[24]; // rebuilt directive for snprintf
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
        return false; // '#' has no meaning for d and i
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
    case 'e':
    case 'f':
    case 'g': return ta.printf(d.spec, v);
    case 'd':
    case 'i': return d.isLong ? ta.printf(d.spec, (long long)truncInt64(v)) : ta.printf(d.spec, truncInt32(v));
    default: // x, X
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
bool buildMessage(TextArea &ta, const char *name, bool withTime, const double *items, int count, const char **msg,
                  int *len)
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

constexpr int SPadMaxNotes = 1000; // notes per type that SP statements may take in one run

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

    // Threaded dispatch: every handler jumps to the next one through this table (opcode order).
    static const void *const handler[OP_END + 1] = {
        &&L_DConst,  &&L_DVar,       &&L_Var,     &&L_Var,       &&L_Var,      &&L_Var,      &&L_Var,
        &&L_Var,     &&L_Var,        &&L_Var,     &&L_Var,       &&L_DPtr,     &&L_Ptr,      &&L_Ptr,
        &&L_Ptr,     &&L_Ptr,        &&L_Ptr,     &&L_Ptr,       &&L_Ptr,      &&L_Ptr,      &&L_Ptr,
        &&L_BaseVar, &&L_BaseVar,    &&L_BaseVar, &&L_BaseVar,   &&L_BaseVar,  &&L_BaseVar,  &&L_BaseVar,
        &&L_BaseVar, &&L_BaseVar,    &&L_BaseVar, &&L_Tmp,       &&L_Unknown,  &&L_Str,      &&L_AddConst,
        &&L_ADD,     &&L_SUB,        &&L_MUL,     &&L_DIV,       &&L_MOD,      &&L_NEG,      &&L_POW,
        &&L_INT,     &&L_BOOL,       &&L_NOT,     &&L_AND,       &&L_OR,       &&L_XOR,      &&L_BITNEG,
        &&L_BITAND,  &&L_BITOR,      &&L_BITXOR,  &&L_EQ,        &&L_NOTEQ,    &&L_LT,       &&L_LE,
        &&L_GT,      &&L_GE,         &&L_SHL,     &&L_SHR,       &&L_DUP,      &&L_POP,      &&L_FUNC0,
        &&L_FUNC1,   &&L_FUNC2,      &&L_FUNC3,   &&L_FUNC,      &&L_FUNC0x,   &&L_FUNC1x,   &&L_FUNC2x,
        &&L_FUNC3x,  &&L_FUNCx,      &&L_SetDVar, &&L_SetVar,    &&L_SetVar,   &&L_SetVar,   &&L_SetVar,
        &&L_SetVar,  &&L_SetVar,     &&L_SetVar,  &&L_SetVar,    &&L_SetVar,   &&L_SetPtr,   &&L_SetPtr,
        &&L_SetPtr,  &&L_SetPtr,     &&L_SetPtr,  &&L_SetPtr,    &&L_SetPtr,   &&L_SetPtr,   &&L_SetPtr,
        &&L_SetPtr,  &&L_SetBase,    &&L_SetBase, &&L_SetBase,   &&L_SetBase,  &&L_SetBase,  &&L_SetBase,
        &&L_SetBase, &&L_SetBase,    &&L_SetBase, &&L_SetBase,   &&L_SetTmp,   &&L_Bad,      &&L_SetDictVar,
        &&L_PopDVar, &&L_PopIVar,    &&L_PopDPtr, &&L_PopIPtr,   &&L_PopDBase, &&L_PopIBase, &&L_PopTmp,
        &&L_Bad,     &&L_PopDictVar, &&L_JUMPz1,  &&L_JUMPz,     &&L_JUMP,     &&L_PRT,      &&L_PRTS,
        &&L_StrVal,  &&L_StrConv,    &&L_Format,  &&L_StrConcat, &&L_Format,   &&L_Format,   &&L_Format,
        &&L_LogTest, &&L_Message,    &&L_SPad0,   &&L_SPad1,     &&L_Message,  &&L_ManJump,  &&L_ManJumpStr,
        &&L_End,     &&L_End,
    };

    tUDFInstr *const code = udf->Code;
    unsigned char *const local = udf->LocalData;
    char *const bp = (char *)base;
    double st[StackSlots];
    st[0] = 0;
    double *sp = st; // top of the stack; st[0] is never pushed to
    double *const full = st + StackSlots - 1;
    TextArea ta;
    int rc = 0;
    tUDFInstr *ip = code;
    int op;

#define DISPATCH()                           \
    do {                                     \
        op = ip->OpCode;                     \
        if ((unsigned)op > (unsigned)OP_END) \
            goto L_Bad;                      \
        goto *handler[op];                   \
    } while (0)
#define NEXT()      \
    do {            \
        ++ip;       \
        DISPATCH(); \
    } while (0)
#define JUMP_TO(target)       \
    do {                      \
        ip = code + (target); \
        DISPATCH();           \
    } while (0)
#define PUSH(v)                     \
    do {                            \
        if (sp >= full)             \
            goto stackOverflow;     \
        const double pushed_ = (v); \
        *++sp = pushed_;            \
    } while (0)
#define BINOP(expr)                       \
    do {                                  \
        const double a = sp[-1], b = *sp; \
        *--sp = (expr);                   \
        NEXT();                           \
    } while (0)

    DISPATCH();

L_DConst:
    PUSH(ip->Op.d);
    NEXT();
L_DVar:
    PUSH(*(const double *)ip->Op.p);
    NEXT();
L_Var:
    PUSH(loadTyped(ip->Op.p, op - OP_Var));
    NEXT();
L_DPtr:
    PUSH(*(const double *)dictVarAddr(ip->Op.p));
    NEXT();
L_Ptr:
    PUSH(loadTyped(dictVarAddr(ip->Op.p), op - OP_Ptr));
    NEXT();
L_BaseVar:
    PUSH(loadTyped(bp + ip->Op.i[0], op - OP_BaseVar));
    NEXT();
L_Tmp:
    PUSH(*(const double *)(local + ip->Offset));
    NEXT();
L_Unknown:
    if (linkInstr(udf, *ip))
        DISPATCH(); // run the load it became
    reportUnknown(udf, (const char *)local + ip->Offset);
    ip->OpCode = OP_DConst;
    ip->Op.d = 0;
    rc = UDFErr_UnknownVar;
    goto done;
L_Str:
    PUSH(textSlot((const char *)local + ip->Offset));
    NEXT();
L_AddConst:
    *sp += ip->Op.d;
    NEXT();
L_ADD:
    BINOP(a + b);
L_SUB:
    BINOP(a - b);
L_MUL:
    BINOP(a * b);
L_DIV:
    BINOP(a / b);
L_MOD:
    BINOP(std::fmod(a, b));
L_NEG:
    *sp = -*sp;
    NEXT();
L_POW:
    BINOP(std::pow(a, b));
L_INT:
    *sp = truncInt32(*sp);
    NEXT();
L_BOOL:
    *sp = isTrue(*sp) ? 1.0 : 0.0;
    NEXT();
L_NOT:
    *sp = isTrue(*sp) ? 0.0 : 1.0;
    NEXT();
L_AND:
    BINOP(isTrue(a) && isTrue(b) ? 1.0 : 0.0);
L_OR:
    BINOP(isTrue(a) || isTrue(b) ? 1.0 : 0.0);
L_XOR:
    BINOP(isTrue(a) != isTrue(b) ? 1.0 : 0.0);
L_BITNEG:
    *sp = ~truncInt32(*sp);
    NEXT();
L_BITAND:
    BINOP(truncInt32(a) & truncInt32(b));
L_BITOR:
    BINOP(truncInt32(a) | truncInt32(b));
L_BITXOR:
    BINOP(truncInt32(a) ^ truncInt32(b));
L_EQ:
    BINOP(a == b ? 1.0 : 0.0);
L_NOTEQ:
    BINOP(a == b ? 0.0 : 1.0);
L_LT:
    BINOP(a < b ? 1.0 : 0.0);
L_LE:
    BINOP(a <= b ? 1.0 : 0.0);
L_GT:
    BINOP(a > b ? 1.0 : 0.0);
L_GE:
    BINOP(a >= b ? 1.0 : 0.0);
L_SHL:
    BINOP((int32_t)((uint32_t)truncInt32(a) << (truncInt32(b) & 31)));
L_SHR:
    BINOP(truncInt32(a) >> (truncInt32(b) & 31));
L_DUP:
    PUSH(*sp);
    NEXT();
L_POP:
    if (sp > st)
        sp--;
    NEXT();
L_FUNC0:
    PUSH(((Fn0)ip->Op.p)());
    NEXT();
L_FUNC1:
    *sp = ((Fn1)ip->Op.p)(*sp);
    NEXT();
L_FUNC2:
    BINOP(((Fn2)ip->Op.p)(a, b));
L_FUNC3:
    sp[-2] = ((Fn3)ip->Op.p)(sp[-2], sp[-1], *sp);
    sp -= 2;
    NEXT();
L_FUNC : {
    const int n = ip->Count;
    if (n <= 0) {
        PUSH(((FnN)ip->Op.p)(nullptr, 0));
        NEXT();
    }
    const double r = ((FnN)ip->Op.p)(sp - n + 1, n);
    sp -= n - 1;
    *sp = r;
    NEXT();
}
L_FUNC0x:
    PUSH(((Fn0x)ip->Op.p)(local + ip->Offset));
    NEXT();
L_FUNC1x:
    *sp = ((Fn1x)ip->Op.p)(local + ip->Offset, *sp);
    NEXT();
L_FUNC2x:
    BINOP(((Fn2x)ip->Op.p)(local + ip->Offset, a, b));
L_FUNC3x:
    sp[-2] = ((Fn3x)ip->Op.p)(local + ip->Offset, sp[-2], sp[-1], *sp);
    sp -= 2;
    NEXT();
L_FUNCx : {
    const int n = ip->Count;
    if (n <= 0) {
        PUSH(((FnNx)ip->Op.p)(local + ip->Offset, nullptr, 0));
        NEXT();
    }
    const double r = ((FnNx)ip->Op.p)(local + ip->Offset, sp - n + 1, n);
    sp -= n - 1;
    *sp = r;
    NEXT();
}
L_SetDVar:
    *(double *)ip->Op.p = *sp;
    NEXT();
L_SetVar:
    storeTyped(ip->Op.p, op - OP_SetVar, *sp);
    NEXT();
L_SetPtr:
    storeTyped(dictVarAddr(ip->Op.p), op - OP_SetPtr, *sp);
    NEXT();
L_SetBase:
    storeTyped(bp + ip->Op.i[0], op - OP_SetBaseVar, *sp);
    NEXT();
L_SetTmp:
    *(double *)(local + ip->Offset) = *sp;
    NEXT();
L_SetDictVar:
    dictPoke(ip->Op.p, *sp);
    NEXT();
L_PopDVar:
    *(double *)ip->Op.p = *sp--;
    NEXT();
L_PopIVar:
    storeTyped(ip->Op.p, UDFType_Int, *sp--);
    NEXT();
L_PopDPtr:
    storeTyped(dictVarAddr(ip->Op.p), UDFType_Double, *sp--);
    NEXT();
L_PopIPtr:
    storeTyped(dictVarAddr(ip->Op.p), UDFType_Int, *sp--);
    NEXT();
L_PopDBase:
    storeTyped(bp + ip->Op.i[0], UDFType_Double, *sp--);
    NEXT();
L_PopIBase:
    storeTyped(bp + ip->Op.i[0], UDFType_Int, *sp--);
    NEXT();
L_PopTmp:
    *(double *)(local + ip->Offset) = *sp--;
    NEXT();
L_PopDictVar:
    dictPoke(ip->Op.p, *sp--);
    NEXT();
L_JUMPz1:
    if (isTrue(*sp)) {
        sp--;
        NEXT();
    }
    JUMP_TO(ip->Op.i[0]);
L_JUMPz:
    if (!isTrue(*sp--))
        JUMP_TO(ip->Op.i[0]);
    NEXT();
L_JUMP:
    JUMP_TO(ip->Op.i[0]);
L_PRT:
    printf("[%d]=%.15g\n", (int)(sp - st), *sp);
    NEXT();
L_PRTS:
    printf("[%d]=\"%s\"\n", (int)(sp - st), slotText(*sp));
    NEXT();
L_StrVal:
    *sp = std::strtod(slotText(*sp), nullptr);
    NEXT();
L_StrConv : {
    const char *s = ta.begin();
    if (!ta.printf("%.12g", *sp) || !ta.putNul())
        goto textOverflow;
    *sp = textSlot(s);
    NEXT();
}
L_StrConcat : {
    const char *a = slotText(sp[-1]), *b = slotText(*sp);
    const char *s = ta.begin();
    if (!ta.put(a, std::strlen(a)) || !ta.put(b, std::strlen(b)) || !ta.putNul())
        goto textOverflow;
    *--sp = textSlot(s);
    NEXT();
}
L_Format : { // StrFormat and the Log family
    const int n = ip->Count;
    const char *s;
    if (!formatItems(ta, sp - n + 1, n, ip->Op.i[0] != 0, &s) || !ta.putNul())
        goto textOverflow;
    sp -= n - 1;
    if (op == OP_StrFormat) {
        *sp = textSlot(s);
        NEXT();
    }
    if (op == OP_Log)
        Log("%s\n", s);
    else if (op == OP_LogWarn)
        LogWarnF(EC_General, "%s", s);
    else
        LogErrF(EC_General, "%s", s);
    *sp = (double)std::strlen(s);
    NEXT();
}
L_LogTest : {
    const int n = ip->Count;
    const double *items = sp - n + 1;
    const char *text, *msg;
    int len;
    if (!formatItems(ta, items + 1, n - 1, true, &text) || !ta.putNul())
        goto textOverflow;
    const double parts[2] = {items[0], textSlot(text)};
    if (!buildMessage(ta, "testlog", true, parts, 2, &msg, &len))
        goto textOverflow;
    ZafsSendAppMsg(2, msg, len);
    sp -= n - 1;
    *sp = (double)std::strlen(text);
    NEXT();
}
L_Message : { // Signal and TclEval
    const int n = ip->Count;
    const Budget b = signalBudget(*ip);
    if (b == Budget::Send) {
        const char *msg;
        int len;
        const bool isSignal = op == OP_Signal;
        if (!buildMessage(ta, isSignal ? "signal" : "tcleval", isSignal, sp - n + 1, n, &msg, &len))
            goto textOverflow;
        ZafsSendAppMsg(2, msg, len);
    }
    sp -= n - 1;
    *sp = b == Budget::Skip ? 0.0 : (double)n;
    NEXT();
}
L_SPad0:
    PUSH(spadNote((const char *)local + ip->Offset, 0, nullptr));
    NEXT();
L_SPad1 : {
    const int n = ip->Count;
    const double r = spadNote((const char *)local + ip->Offset, n, sp - n + 1);
    sp -= n - 1;
    *sp = r;
    NEXT();
}
L_ManJump:
    if (UDF_ManJumpFunc != nullptr)
        UDF_ManJumpFunc(truncInt32(*sp));
    NEXT();
L_ManJumpStr:
    if (UDF_ManJumpStrFunc != nullptr)
        UDF_ManJumpStrFunc(slotText(*sp));
    NEXT();
L_End:
    goto done;
L_Bad: // reserved and unknown opcodes
    rc = UDFErr_Eval;
    goto done;

stackOverflow:
    rc = UDFErr_StackOverflow;
    reportLimit(udf, rc);
    goto done;
textOverflow:
    rc = UDFErr_TextOverflow;
    reportLimit(udf, rc);
done:
    if (result != nullptr)
        *result = *sp;
    return rc;
#undef DISPATCH
#undef NEXT
#undef JUMP_TO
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
