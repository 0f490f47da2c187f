// ExprPrint.cpp — the debug print of a compiled expression's byte code, one instruction after the
// other with jump targets marked.
#include "ExprPriv.h"

#include <cstdio>
#include <vector>

namespace vqexpr {
namespace {

constexpr int MarkedInstructions = 2000;

char typeLetter(int type)
{
    static const char letters[] = "?DFLSBCQUWY"; // value types 1..10
    return type >= 1 && type <= 10 ? letters[type] : '?';
}

const char *operatorName(int op)
{
    static const char *const names[] = {"ADD",   "SUB", "MUL", "DIV", "MOD",    "NEG",    "POW",   "INT",    "BOOL",
                                        "NOT",   "AND", "OR",  "XOR", "BITNEG", "BITAND", "BITOR", "BITXOR", "EQ",
                                        "NOTEQ", "LT",  "LE",  "GT",  "GE",     "SHL",    "SHR",   "DUP",    "POP"};
    return op >= OP_ADD && op <= OP_POP ? names[op - OP_ADD] : nullptr;
}

const char *functionName(const void *fn)
{
    const char *name = nameOfAddress(fn);
    return name != nullptr ? name : "?";
}

// Prints one instruction; false when it ends the print.
bool printInstr(const tUDF *udf, const tUDFInstr &in)
{
    const int op = in.OpCode;
    const char *local = (const char *)udf->LocalData;
    if (const char *name = operatorName(op)) {
        printf("%s", name);
    } else if (op == OP_DConst) {
        printf("DConst=%.15g", in.Op.d);
    } else if (op > OP_Var && op <= OP_Var + 10) {
        const char *name = nameOfAddress(in.Op.p);
        if (name != nullptr)
            printf("%cVar=%s", typeLetter(op - OP_Var), name);
        else
            printf("%cVar=%p", typeLetter(op - OP_Var), in.Op.p);
    } else if (op > OP_Ptr && op <= OP_Ptr + 10) {
        printf("%cPtr=%p", typeLetter(op - OP_Ptr), in.Op.p);
    } else if (op > OP_BaseVar && op <= OP_BaseVar + 10) {
        printf("%cVar=bp+%d", typeLetter(op - OP_BaseVar), in.Op.i[0]);
    } else if (op > OP_SetVar && op <= OP_SetVar + 10) {
        printf("Set%cVar=%p", typeLetter(op - OP_SetVar), in.Op.p);
    } else if (op > OP_SetPtr && op <= OP_SetPtr + 10) {
        printf("Set%cPtr=%p", typeLetter(op - OP_SetPtr), in.Op.p);
    } else if (op > OP_SetBaseVar && op <= OP_SetBaseVar + 10) {
        printf("Set%cVar=bp+%d", typeLetter(op - OP_SetBaseVar), in.Op.i[0]);
    } else if (op >= OP_FUNC0 && op <= OP_FUNC0 + 3) {
        printf("FUNC%d=%s", op - OP_FUNC0, functionName(in.Op.p));
    } else if (op == OP_FUNC) {
        printf("FUNC%d=%s", in.Count, functionName(in.Op.p));
    } else if (op >= OP_FUNC0x && op <= OP_FUNC0x + 3) {
        printf("FUNC%dx=%s", op - OP_FUNC0x, functionName(in.Op.p));
    } else if (op == OP_FUNCx) {
        printf("FUNC%dx=%s", in.Count, functionName(in.Op.p));
    } else {
        switch (op) {
        case OP_Tmp: printf("Tmp[%d]", in.Offset); break;
        case OP_UnknownVar: printf("UnknownVar=%s", local + in.Offset); break;
        case OP_Str: printf("Str=\"%s\"", local + in.Offset); break;
        case OP_AddConst: printf("AddConst=%.15g", in.Op.d); break;
        case OP_SetTmp: printf("SetTmp[%d]", in.Offset); break;
        case OP_SetNewVar:
        case OP_SetNewVar2: printf("SetNewVar[%d]", 0); break;
        case OP_SetDictVar: printf("SetDictVar[%p]", in.Op.p); break;
        case OP_PopDVar: printf("PopDVar=%p", in.Op.p); break;
        case OP_PopIVar: printf("PopIVar=%p", in.Op.p); break;
        case OP_PopDPtr: printf("PopDPtr=%p", in.Op.p); break;
        case OP_PopIPtr: printf("PopIPtr=%p", in.Op.p); break;
        case OP_PopDBase: printf("PopDPtr=bp+%d", in.Op.i[0]); break;
        case OP_PopIBase: printf("PopIPtr=bp+%d", in.Op.i[0]); break;
        case OP_PopTmp: printf("PopTmp[%d]", in.Offset); break;
        case OP_PopDictVar: printf("PopDictVar[%p]", in.Op.p); break;
        case OP_JUMPz1: printf("JUMPz1=%d", in.Op.i[0]); break;
        case OP_JUMPz: printf("JUMPz=%d", in.Op.i[0]); break;
        case OP_JUMP: printf("JUMP=%d", in.Op.i[0]); break;
        case OP_PRT: printf("PRT"); break;
        case OP_PRTS: printf("PRTS"); break;
        case OP_StrVal: printf("StrVal"); break;
        case OP_StrConv: printf("StrConv"); break;
        case OP_StrFormat: printf("StrFormat=%d", in.Count); break;
        case OP_StrConcat: printf("StrConcat"); break;
        case OP_Log: printf("Log=%d,%d", in.Count, in.Op.i[0]); break;
        case OP_LogWarn: printf("LogWarn=%d", in.Count); break;
        case OP_LogErr: printf("LogErr=%d", in.Count); break;
        case OP_LogTest: printf("LogTest=%d", in.Count); break;
        case OP_Signal: printf("Signal=%d", in.Count); break;
        case OP_TclEval: printf("TclEval=%d", in.Count); break;
        case OP_ManJump: printf("ManJump"); break;
        case OP_ManJumpStr: printf("ManJumpStr"); break;
        case OP_RETURN: printf("RETURN\n"); return false;
        case OP_END: printf("END\n"); return false;
        default: printf("OpCode=%d...\n", op); return false;
        }
    }
    printf(" ");
    return true;
}

} // namespace
} // namespace vqexpr

using namespace vqexpr;

extern "C" void UDF_PrintByteCodes(const tUDF *udf)
{
    if (udf == nullptr) {
        printf("<NULL>");
        return;
    }
    std::vector<char> marked(MarkedInstructions, 0);
    int sinceBreak = 0;
    for (int i = 0; i < udf->nCode; i++) {
        const tUDFInstr &in = udf->Code[i];
        if (i < MarkedInstructions && marked[(size_t)i]) {
            if (sinceBreak > 4) {
                printf("\n ");
                sinceBreak = 0;
            }
            printf("[%d] ", i);
        }
        if (in.OpCode == OP_SPad0 || in.OpCode == OP_SPad1) {
            printf("%s%s\n", sinceBreak > 0 ? "\n" : "", in.OpCode == OP_SPad0 ? "SPad0" : "SPad1");
            sinceBreak = 0;
            continue;
        }
        if (in.OpCode >= OP_JUMPz1 && in.OpCode <= OP_JUMP && in.Op.i[0] >= 0 && in.Op.i[0] < MarkedInstructions)
            marked[(size_t)in.Op.i[0]] = 1;
        if (!printInstr(udf, in))
            return;
        sinceBreak++;
    }
}
