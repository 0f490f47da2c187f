// ExprCompile.cpp — the compiler of run-time expressions: a one-pass recursive-descent parser
// over the scanner's tokens that emits the byte code as it goes, with the peephole rules
// (constant additions folded, stores merged with a following POP, dead loads refused) applied
// only where no jump lands, and error messages that show the position in the text.
#include "DDictPriv.h"
#include "ExprPriv.h"
#include "ExprScan.h"
#include "InfoUtils.h"
#include "Log.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// These globals mirror the scanner's current token; the parser below reads sc_ instead. Str points
// into the scanner's text and goes stale when the next token is read.
tUDF_YYSTYPE UDF_yylval;
int UDF_yychar = 0;
int UDF_yynerrs = 0;

namespace vqexpr {
namespace {

constexpr int MaxParseDepth = 40; // symbols the parse may hold at once
constexpr int MaxUserVars = 63;
constexpr int MaxLocalData = 4 << 20; // bytes of local data of one expression
constexpr int MaxSPadName = 31;
constexpr int MaxSPadFields = 16;

// Carries no data: the error is already logged when it is thrown, and it only unwinds the grammar
// methods back to compile.
struct SyntaxAbort {};

// Tells whether a parsed item leaves a number or a text on the value stack, so that the caller can
// pick or add the matching instruction.
enum class Val { Num, Str };

// An assignment target: how to load it and how to store into it.
struct Target {
    // Stays false when resolveTarget has reported an error. emitTarget then emits nothing and
    // parsing goes on, so later mistakes are reported in the same run.
    bool valid = false;
    int setOp = 0, loadOp = 0;
    void *p = nullptr;
    int offset = 0; // user variable: local data; base-relative: base offset
    bool isTmp = false, isBase = false;
};

// A variable made by its first assignment in the expression; offset is its 8-byte slot in the
// local data.
struct UserVar {
    std::string name;
    int offset;
};

// A higher level binds tighter, and level 0 means the token is no binary operator. The conditional
// counts as level 4, below the whole table.
struct BinOp {
    int level;
    int op;
    bool right;
};

BinOp binaryOp(int tok)
{
    switch (tok) {
    case T_OROR: return {5, OP_OR, false};
    case T_XORXOR: return {6, OP_XOR, false};
    case T_ANDAND: return {7, OP_AND, false};
    case '|': return {8, OP_BITOR, false};
    case '^': return {9, OP_BITXOR, false};
    case '&': return {10, OP_BITAND, false};
    case T_EQ: return {11, OP_EQ, false};
    case T_NE: return {11, OP_NOTEQ, false};
    case '<': return {12, OP_LT, false};
    case '>': return {12, OP_GT, false};
    case T_LE: return {12, OP_LE, false};
    case T_GE: return {12, OP_GE, false};
    case T_SHL: return {13, OP_SHL, false};
    case T_SHR: return {13, OP_SHR, false};
    case '+': return {14, OP_ADD, false};
    case '-': return {14, OP_SUB, false};
    case '*': return {15, OP_MUL, false};
    case '/': return {15, OP_DIV, false};
    case '%': return {15, OP_MOD, false};
    case T_POW: return {16, OP_POW, true};
    default: return {0, 0, false};
    }
}

// Operator of an assignment token: 0 plain, -1 no assignment.
int assignOp(int tok)
{
    switch (tok) {
    case '=': return 0;
    case T_ADDEQ: return OP_ADD;
    case T_SUBEQ: return OP_SUB;
    case T_MULEQ: return OP_MUL;
    case T_DIVEQ: return OP_DIV;
    case T_MODEQ: return OP_MOD;
    case T_POWEQ: return OP_POW;
    case T_OROREQ: return OP_OR;
    case T_ANDANDEQ: return OP_AND;
    case T_XORXOREQ: return OP_XOR;
    case T_OREQ: return OP_BITOR;
    case T_ANDEQ: return OP_BITAND;
    case T_XOREQ: return OP_BITXOR;
    case T_SHLEQ: return OP_SHL;
    case T_SHREQ: return OP_SHR;
    default: return -1;
    }
}

// The %s in these texts is replaced by report itself and not by a printf call, so a '%' in a name
// stays plain text.
const char *errorText(int code)
{
    switch (code) {
    case 1: return "dead code";
    case UDFErr_BadParam: return "bad parameter";
    case UDFErr_Syntax: return "syntax error";
    case UDFErr_UnknownVar: return "unknown var \"%s\"";
    case UDFErr_UnknownFunc: return "unknown func \"%s\"";
    case UDFErr_NotAllowed: return "not allowed here: %s";
    case UDFErr_ReadOnly: return "read-only var \"%s\"";
    case UDFErr_TooComplex: return "too complex";
    case UDFErr_BadName: return "bad name/identifier";
    default: return "udf error";
    }
}

// T_KW_PRT is left out because it may precede a number as well as a text; parseAny and
// parseManJump test for it themselves.
bool startsString(int tok)
{
    return tok == T_STR || tok == T_KW_Fmt;
}

// The words of a parameter value, blank-separated; a double-quoted word with backslash escapes
// is one word.
std::string paramWord(const char *value, int index)
{
    // The index counts from 0, and a missing word gives an empty string. For the value 5 "a b" 7,
    // index 1 gives a b and index 2 gives 7. A backslash in quotes just takes the next character
    // as it is.
    const char *p = value;
    for (int i = 0;; i++) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == '\0')
            return "";
        std::string word;
        if (*p == '"') {
            for (p++; *p && *p != '"'; p++) {
                if (*p == '\\' && p[1] != '\0')
                    p++;
                word += *p;
            }
            if (*p == '"')
                p++;
        } else {
            while (*p && *p != ' ' && *p != '\t')
                word += *p++;
        }
        if (i == index)
            return word;
    }
}

// Borrowed, not owned: UDF_SetParamInfo stores the pointer and parsePar reads it during a
// compilation.
tInfos *paramInfo = nullptr;

// The grammar methods call each other down the syntax and append to code_ as they go; no tree is
// built. Texts, user variables and function state go to local_ and are addressed by offset,
// because the vector moves when it grows. A finished expression leaves one value on the stack.
class Compiler {
public:
    int compile(tUDF **result, char **lines, const char *srcName, tUDFLookupFunc lookup, void *lookupData, int options);

private:
    // --- tokens and errors ---
    void advance();
    void expect(int tok);
    [[noreturn]] void syntaxError();
    void report(int code, const std::string &name = "");

    // --- parse depth ---
    struct Depth {
        Compiler &c;
        int n;
        // Each nested construct adds its symbols here and gives them back on leaving, which bounds
        // the recursion: 40 nested parentheses around a number pass, the 41st is a syntax error.
        // If the constructor throws, the destructor does not run; compile resets depth_ at its
        // start.
        Depth(Compiler &comp, int count) : c(comp), n(count)
        {
            c.depth_ += n;
            if (c.depth_ > MaxParseDepth)
                c.syntaxError();
        }
        ~Depth() { c.depth_ -= n; }
    };

    // --- emission ---
    tUDFInstr &emit(int op);
    void emitD(int op, double d) { emit(op).Op.d = d; }
    void emitP(int op, void *p) { emit(op).Op.p = p; }
    void emitOp(int op); // with the peephole rules
    int emitJump(int op);
    void land(int jump); // the jump lands at the next instruction
    bool canFold() const;
    int allocLocal(size_t size);
    int allocText(const std::string &s);

    // --- names ---
    void emitNameRef(const std::string &name);
    void emitCall(const std::string &name, int nArgs);
    Target resolveTarget(const std::string &name);
    void emitTarget(const Target &t, int op); // its load or store instruction
    void emitLoad(const Target &t) { emitTarget(t, t.loadOp); }
    void emitSet(const Target &t) { emitTarget(t, t.setOp); }
    UserVar *findUserVar(const std::string &name);
    bool allowed(const char *what);

    // --- grammar ---
    void parseStatements(int endTok);
    void parseExpr(int minLevel);
    void parseUnary();
    void parsePrimary();
    void parseNameExpr();
    Val parseAny();
    void parseString();
    void parseStringPrimary();
    int parseValueList(); // {, e}: count of values
    void parseManJump();
    void parsePar();
    void parseMessage(int op);
    void parseSP();

    Scanner sc_;
    std::vector<tUDFInstr> code_;
    std::vector<unsigned char> local_;
    std::vector<UserVar> userVars_;
    const char *srcName_ = nullptr;
    tUDFLookupFunc lookup_ = nullptr;
    void *lookupData_ = nullptr;
    bool restricted_ = false;
    bool needsBase_ = false;
    int errCode_ = 0;
    // Index of the furthest instruction that a jump lands on, -1 while there is none. The peephole
    // rules touch only the end of the code, so the furthest one is enough.
    int lastLanding_ = -1;
    int depth_ = 0;
};

Compiler compiler; // one compiler state for the whole program; compilations never overlap

void Compiler::advance()
{
    sc_.next();
    UDF_yychar = sc_.tok;
    if (sc_.tok == T_NUM)
        UDF_yylval.Num = sc_.num;
    else if (sc_.tok == T_NAME || sc_.tok == T_STR)
        UDF_yylval.Str = sc_.text.c_str();
}

void Compiler::expect(int tok)
{
    if (sc_.tok != tok)
        syntaxError();
    advance();
}

// Does not return. Use it where the grammar cannot go on; mistakes that leave the token stream
// intact go through report alone.
void Compiler::syntaxError()
{
    UDF_yynerrs++;
    report(UDFErr_Syntax);
    throw SyntaxAbort{}; // caught in Compiler::compile
}

void Compiler::report(int code, const std::string &name)
{
    // A negative code replaces what was recorded, any other is kept only if nothing was recorded
    // yet. Even code 1, logged as a warning, makes compile return without an expression.
    if (code < 0 || errCode_ == 0)
        errCode_ = code;
    std::string msg;
    if (srcName_ != nullptr) {
        msg += srcName_;
        msg += ": ";
    }
    const char *text = errorText(code);
    if (const char *at = std::strstr(text, "%s")) {
        msg.append(text, (size_t)(at - text));
        msg += name;
        msg += at + 2;
    } else {
        msg += text;
    }
    int line;
    std::string before, after;
    sc_.position(&line, &before, &after);
    if (line >= 1 || sc_.lineCount() == 1)
        msg += " line " + std::to_string(line + 1) + ":";
    // The line break is the message's own; the source texts cannot add one.
    if (code < 0)
        LogErrF(EC_Init, "%s\n\t%s (<<) %s", msg.c_str(), before.c_str(), after.c_str());
    else
        LogWarnF(EC_Init, "%s\n\t%s (<<) %s", msg.c_str(), before.c_str(), after.c_str());
}

tUDFInstr &Compiler::emit(int op)
{
    // Starts zeroed, so operands that the caller does not set are 0 in the finished code.
    tUDFInstr in{};
    in.OpCode = (int16_t)op;
    code_.push_back(in);
    return code_.back();
}

// Tells whether the last instruction may be changed or dropped. In 1 + (a ? 2 : 3) the 2 branch
// jumps behind the 3, to index 6. Merging the addition into the constant 3 would let that branch
// skip it, so with lastLanding_ equal to n a separate OP_ADD is emitted. A landing on the last
// instruction itself also forbids the change.
bool Compiler::canFold() const
{
    const int n = (int)code_.size();
    return n > 0 && lastLanding_ != n && lastLanding_ != n - 1;
}

void Compiler::emitOp(int op)
{
    if (op == OP_POP && canFold()) {
        tUDFInstr &last = code_.back();
        // The value about to be dropped was only loaded or had a constant added, so the statement
        // has no effect, as in "a; b = 2". It is reported as dead code. Removing the instruction
        // upsets no jump, because canFold has ruled out a landing on it or behind it.
        if (last.OpCode <= OP_UnknownVar || last.OpCode == OP_AddConst) {
            code_.pop_back();
            report(1);
            return;
        }
        int pop = 0;
        // A store leaves its value on the stack. If that value is dropped at once, store and POP
        // become one instruction; store types not listed here keep a separate OP_POP.
        switch (last.OpCode) {
        case OP_SetVar + UDFType_Double: pop = OP_PopDVar; break;
        case OP_SetVar + UDFType_Int: pop = OP_PopIVar; break;
        case OP_SetPtr + UDFType_Double: pop = OP_PopDPtr; break;
        case OP_SetPtr + UDFType_Int: pop = OP_PopIPtr; break;
        case OP_SetBaseVar + UDFType_Double: pop = OP_PopDBase; break;
        case OP_SetBaseVar + UDFType_Int: pop = OP_PopIBase; break;
        case OP_SetTmp: pop = OP_PopTmp; break;
        case OP_SetDictVar: pop = OP_PopDictVar; break;
        default: break;
        }
        if (pop != 0) {
            last.OpCode = (int16_t)pop;
            return;
        }
    }
    // A constant as right operand becomes part of the addition, with its sign turned for a
    // subtraction. "a + 2 - 5" gives the load of a, OP_AddConst 2 and OP_AddConst -5; the two are
    // not merged with each other.
    if ((op == OP_ADD || op == OP_SUB) && canFold() && code_.back().OpCode == OP_DConst) {
        tUDFInstr &last = code_.back();
        last.OpCode = OP_AddConst;
        if (op == OP_SUB)
            last.Op.d = -last.Op.d;
        return;
    }
    emit(op);
}

int Compiler::emitJump(int op)
{
    emit(op);
    return (int)code_.size() - 1;
}

// Fills in the target left open by emitJump. Targets are absolute instruction indices, so no
// instruction may be inserted in front of one later.
void Compiler::land(int jump)
{
    const int target = (int)code_.size();
    code_[(size_t)jump].Op.i[0] = target;
    if (target > lastLanding_)
        lastLanding_ = target;
}

// Returns the offset of a zeroed area, rounded up to 8 so that doubles and function state are
// aligned: after a 5-byte text at 0 the next area starts at 8. At the size limit it reports the
// error and returns -1, and compile then delivers nothing.
int Compiler::allocLocal(size_t size)
{
    const size_t at = (local_.size() + 7) & ~(size_t)7;
    if (at + size > (size_t)MaxLocalData) {
        report(UDFErr_TooComplex);
        return -1;
    }
    local_.resize(at + size, 0);
    return (int)at;
}

int Compiler::allocText(const std::string &s)
{
    const int at = allocLocal(s.size() + 1);
    if (at < 0)
        return 0; // the compilation fails; the instruction is never run
    // Copies by size and not up to the first NUL, because parseSP passes several names in one
    // string with NULs between them.
    std::memcpy(local_.data() + at, s.c_str(), s.size() + 1);
    return at;
}

UserVar *Compiler::findUserVar(const std::string &name)
{
    for (UserVar &v : userVars_)
        if (v.name == name)
            return &v;
    return nullptr;
}

bool Compiler::allowed(const char *what)
{
    // Reports but does not stop. Callers parse the arguments all the same, so the syntax is still
    // checked, and leave out the instruction.
    if (!restricted_)
        return true;
    report(UDFErr_NotAllowed, what);
    return false;
}

void Compiler::emitNameRef(const std::string &name)
{
    // User variables are looked up first, so they hide any other meaning of the name when it is
    // read.
    if (const UserVar *v = findUserVar(name)) {
        emit(OP_Tmp).Offset = v->offset;
        return;
    }
    const Resolved r = resolveName(name.c_str(), 0, false, lookup_, lookupData_, false);
    if (r.kind == UDFKind_Const) {
        // The constant's value is copied into the code here; a later change at that address does
        // not reach the compiled expression.
        emitD(OP_DConst, *(const double *)r.addr);
    } else if (r.kind >= UDFKind_Var && r.kind < UDFKind_Base) {
        // The load opcodes run parallel to the kinds, one lower. Kinds and opcodes must therefore
        // be extended in the same order.
        emitP(r.kind - 1, r.addr);
    } else if (r.kind >= UDFKind_Base && r.kind < UDFKind_NewTmp) {
        emit(r.kind - 1).Op.i[0] = r.extra;
        needsBase_ = true;
    } else if (r.kind == UDFKind_Func0) {
        // A function without arguments may be written without parentheses.
        emitCall(name, 0);
    } else {
        // An unknown name is no compile error when it is read: the instruction keeps the name's
        // text. As an assignment target it is refused in resolveTarget.
        const int at = allocText(name);
        emit(OP_UnknownVar).Offset = at;
    }
}

void Compiler::emitCall(const std::string &name, int nArgs)
{
    if (nArgs > MaxArgs) {
        report(UDFErr_TooComplex);
        return;
    }
    const Resolved r = resolveName(name.c_str(), nArgs, false, lookup_, lookupData_, false);
    if (r.kind < UDFKind_Func0 || r.kind > UDFKind_FuncN) {
        report(UDFErr_UnknownFunc, name);
        return;
    }
    // A positive extra is the size of the state the function needs. Each call in the text gets its
    // own zeroed area, so two calls of one function do not share state.
    if (r.extra <= 0) {
        // Up to three arguments have opcodes of their own, numbered upward from the one without
        // arguments. Functions of kind UDFKind_FuncN take the general opcode whatever their count.
        tUDFInstr &in = emit(nArgs <= 3 && r.kind != UDFKind_FuncN ? OP_FUNC0 + nArgs : OP_FUNC);
        in.Op.p = r.addr;
        in.Count = (int16_t)nArgs;
        return;
    }
    const int state = allocLocal((size_t)r.extra);
    tUDFInstr &in = emit(nArgs <= 3 && r.kind != UDFKind_FuncN ? OP_FUNC0x + nArgs : OP_FUNCx);
    in.Op.p = r.addr;
    in.Count = (int16_t)nArgs;
    in.Offset = state;
}

Target Compiler::resolveTarget(const std::string &name)
{
    Target t;
    const Resolved r = resolveName(name.c_str(), 0, true, lookup_, lookupData_, !restricted_);
    const int k = r.kind;
    // Tested before the restricted mode, so a constant is reported as read-only in both modes. In
    // restricted mode what remains assignable is the expression's own variables.
    if (k == UDFKind_Const || k == UDFKind_ConstTarget) {
        report(UDFErr_ReadOnly, name);
        return t;
    }
    if (restricted_ && k != UDFKind_NewTmp) {
        report(UDFErr_NotAllowed, "assignment to \"" + name + "\"");
        return t;
    }
    if (k >= UDFKind_Var && k < UDFKind_Ptr) {
        // Within a range the kinds follow the type codes, which count from 1 here: the first kind
        // of the range gives OP_SetVar + 1. The two ranges below work the same way.
        t.setOp = OP_SetVar + (k - UDFKind_Var + 1);
        t.loadOp = k - 1;
        t.p = r.addr;
    } else if (k >= UDFKind_Ptr && k < UDFKind_Base) {
        t.setOp = OP_SetPtr + (k - UDFKind_Ptr + 1);
        t.loadOp = k - 1;
        t.p = r.addr;
    } else if (k >= UDFKind_Base && k < UDFKind_NewTmp) {
        t.setOp = OP_SetBaseVar + (k - UDFKind_Base + 1);
        t.loadOp = k - 1;
        t.offset = r.extra;
        t.isBase = true;
        needsBase_ = true;
    } else if (k == UDFKind_DictVar && r.extra >= UDFType_Double && r.extra <= UDFType_UChar) {
        t.setOp = OP_SetDictVar;
        t.loadOp = OP_Ptr + r.extra;
        t.p = r.addr;
    } else if (k == UDFKind_NewTmp) {
        UserVar *v = findUserVar(name);
        if (v == nullptr) {
            // The limit counts different names; assigning again to a known variable uses no new
            // slot. A name beyond the limit is reported as an unknown variable.
            if ((int)userVars_.size() >= MaxUserVars) {
                report(UDFErr_UnknownVar, name);
                return t;
            }
            userVars_.push_back(UserVar{name, allocLocal(8)});
            // Points into the vector, which may move at the next push_back, so the offset is
            // copied into the target right away.
            v = &userVars_.back();
        }
        t.setOp = OP_SetTmp;
        t.loadOp = OP_Tmp;
        t.offset = v->offset;
        t.isTmp = true;
    } else {
        report(UDFErr_UnknownVar, name);
        return t;
    }
    t.valid = true;
    return t;
}

void Compiler::emitTarget(const Target &t, int op)
{
    if (!t.valid)
        return;
    // The address form decides which operand is filled: local offset, base offset or pointer. Load
    // and store of one target share this, so they reach the same place.
    tUDFInstr &in = emit(op);
    if (t.isTmp)
        in.Offset = t.offset;
    else if (t.isBase)
        in.Op.i[0] = t.offset;
    else
        in.Op.p = t.p;
}

// statements: e { ';' [e] } up to endTok; a later statement drops the value before it.
void Compiler::parseStatements(int endTok)
{
    if (sc_.tok == ';')
        syntaxError();
    parseExpr(2);
    while (sc_.tok == ';') {
        advance();
        // Repeated semicolons after a statement are skipped, while a leading one is refused above.
        while (sc_.tok == ';')
            advance();
        // Leaving before the POP keeps the last value: "a = 1; a + 2;" yields a + 2 in spite of
        // the closing semicolon. The end token is left for the caller to skip.
        if (sc_.tok == endTok)
            break;
        Depth d(*this, 2);
        emitOp(OP_POP);
        parseExpr(2);
    }
    if (sc_.tok != endTok)
        syntaxError();
}

// Takes operators of at least minLevel and leaves weaker ones to the caller. In 8 - 3 - 2 the
// right side of the first minus is parsed at level 15, so the second minus (14) goes back to the
// outer loop and the result is 3.
void Compiler::parseExpr(int minLevel)
{
    parseUnary();
    for (;;) {
        const int tok = sc_.tok;
        if (tok == '?') {
            // An operand of a binary operator must not take the '?': in "a + b ? c : d" the sum is
            // the condition.
            if (minLevel > 4)
                return;
            Depth d(*this, 2);
            advance();
            const int jz = emitJump(OP_JUMPz);
            parseExpr(4);
            if (sc_.tok == ':') {
                Depth d2(*this, 2);
                advance();
                // The jump over the else part has to be emitted before jz lands; otherwise the
                // false path would run into it and skip the else part as well.
                const int j = emitJump(OP_JUMP);
                land(jz);
                parseExpr(4);
                land(j);
            } else {
                // Only now is it known that no else part follows, so the jump emitted before the
                // branch is changed afterwards to the form for that case.
                code_[(size_t)jz].OpCode = OP_JUMPz1;
                land(jz);
            }
            continue;
        }
        const BinOp b = binaryOp(tok);
        if (b.level == 0 || b.level < minLevel)
            return;
        Depth d(*this, 2);
        advance();
        // A right-associative operator accepts its own level again on the right, so a power chain
        // 2, 3, 2 is 2 to the power of 9, which is 512.
        parseExpr(b.right ? b.level : b.level + 1);
        emitOp(b.op);
    }
}

void Compiler::parseUnary()
{
    const int tok = sc_.tok;
    int op;
    switch (tok) {
    case T_KW_return: op = OP_END; break;
    case T_KW_PRT: op = OP_PRT; break;
    case '-': op = OP_NEG; break;
    case '!': op = OP_NOT; break;
    case '~': op = OP_BITNEG; break;
    case T_INC:
    case T_DEC: {
        Depth d(*this, 2);
        advance();
        if (sc_.tok != T_NAME)
            syntaxError();
        // Resolved before advance, which replaces sc_.text with the next token. Load, add and
        // store leave the new value as the result.
        const Target t = resolveTarget(sc_.text);
        advance();
        emitLoad(t);
        if (t.valid)
            emitD(OP_AddConst, tok == T_INC ? 1.0 : -1.0);
        emitSet(t);
        return;
    }
    default: parsePrimary(); return;
    }
    Depth d(*this, 1);
    advance();
    // return and PRT take the whole expression after them. The signs use level 17, above all
    // binary operators, so -a raised to 2 is the square of -a.
    parseExpr(op == OP_END || op == OP_PRT ? 2 : 17);
    emit(op);
}

void Compiler::parseNameExpr()
{
    // A copy, because the token after the name decides what it means and reading it overwrites
    // sc_.text.
    const std::string name = sc_.text;
    advance();
    const int tok = sc_.tok;
    if (tok == '(') {
        Depth d(*this, 2);
        advance();
        int nArgs = 0;
        if (sc_.tok != ')') {
            parseExpr(2);
            nArgs = 1 + parseValueList();
        }
        expect(')');
        emitCall(name, nArgs);
        return;
    }
    if (const int aop = assignOp(tok); aop >= 0) {
        Depth d(*this, 2);
        // The target is resolved before the right side is parsed, so in "x = x + 1" a new x
        // already exists when the right side reads it. The name and the token after it decide, not
        // the level: "1 + a = 2" stores 2 in a and yields 3.
        const Target t = resolveTarget(name);
        advance();
        // For "a += 2" this gives the load of a, OP_AddConst 2 and the store, since emitOp folds
        // the constant.
        if (aop != 0)
            emitLoad(t);
        parseExpr(3);
        if (aop != 0 && t.valid)
            emitOp(aop);
        emitSet(t);
        return;
    }
    if (tok == T_INC || tok == T_DEC) {
        const Target t = resolveTarget(name);
        advance();
        emitLoad(t);
        if (!t.valid)
            return;
        // The copy is increased, stored and dropped, so the old value stays as the result. emitOp
        // can merge the last two steps into one.
        emitOp(OP_DUP);
        emitD(OP_AddConst, tok == T_INC ? 1.0 : -1.0);
        emitSet(t);
        emitOp(OP_POP);
        return;
    }
    emitNameRef(name);
}

void Compiler::parsePrimary()
{
    switch (sc_.tok) {
    case T_NUM:
        emitD(OP_DConst, sc_.num);
        advance();
        return;
    case T_NAME: parseNameExpr(); return;
    case '(': {
        Depth d(*this, 1);
        advance();
        // Parentheses may hold several statements; the value of the last one counts.
        parseStatements(')');
        advance();
        return;
    }
    case T_KW_bool:
        advance();
        expect('(');
        parseExpr(2);
        expect(')');
        emit(OP_BOOL);
        return;
    case T_KW_int: {
        advance();
        expect('(');
        const Val v = parseAny();
        expect(')');
        // A text is turned into a number first, so int() takes both. float() accepts a text only,
        // and a number there is a syntax error.
        if (v == Val::Str)
            emit(OP_StrVal);
        emit(OP_INT);
        return;
    }
    case T_KW_float:
        advance();
        expect('(');
        parseString();
        expect(')');
        emit(OP_StrVal);
        return;
    case T_KW_Log: {
        advance();
        expect('(');
        const Val first = parseAny();
        const int n = 1 + parseValueList();
        expect(')');
        tUDFInstr &in = emit(OP_Log);
        in.Count = (int16_t)n;
        // Marks the first item as a text; Count includes that item.
        in.Op.i[0] = first == Val::Str ? 1 : 0;
        return;
    }
    case T_KW_Warning:
    case T_KW_Error: {
        const int op = sc_.tok == T_KW_Warning ? OP_LogWarn : OP_LogErr;
        advance();
        expect('(');
        parseString();
        const int n = 1 + parseValueList();
        expect(')');
        tUDFInstr &in = emit(op);
        in.Count = (int16_t)n;
        in.Op.i[0] = 1;
        return;
    }
    case T_KW_TestLog: {
        // Asked before the arguments are parsed, so the message shows the position of the word
        // itself.
        const bool ok = allowed("TestLog");
        advance();
        expect('(');
        parseString();
        expect(',');
        parseString();
        const int n = 2 + parseValueList();
        expect(')');
        if (ok) {
            tUDFInstr &in = emit(OP_LogTest);
            in.Count = (int16_t)n;
            in.Op.i[0] = 1;
        }
        return;
    }
    case T_KW_ManJump: parseManJump(); return;
    case T_KW_Par: parsePar(); return;
    case T_KW_signal: parseMessage(OP_Signal); return;
    case T_KW_TclEval: parseMessage(OP_TclEval); return;
    case T_KW_SP: parseSP(); return;
    default: syntaxError();
    }
}

// {',' e}: the number of values.
int Compiler::parseValueList()
{
    int n = 0;
    while (sc_.tok == ',') {
        Depth d(*this, 2);
        advance();
        parseExpr(2);
        // Compared with == so that a long list is reported once. The bound is one lower than in
        // parseMessage because the caller's first value is not counted in n.
        if (++n == StackSlots - 1)
            report(UDFErr_TooComplex); // more items than the value stack holds
    }
    return n;
}

// A number or a text, told apart by the first token.
Val Compiler::parseAny()
{
    // A name starts a number here, as texts come only from literals, Fmt and PRT.
    if (startsString(sc_.tok)) {
        parseString();
        return Val::Str;
    }
    if (sc_.tok == T_KW_PRT) {
        Depth d(*this, 1);
        advance();
        const Val v = parseAny();
        emit(v == Val::Str ? OP_PRTS : OP_PRT);
        return v;
    }
    parseExpr(2);
    return Val::Num;
}

void Compiler::parseString()
{
    // After a '+' another text must follow, so "a" + 1 is a syntax error; Fmt turns numbers into
    // text.
    parseStringPrimary();
    while (sc_.tok == '+') {
        Depth d(*this, 2);
        advance();
        parseStringPrimary();
        emit(OP_StrConcat);
    }
}

void Compiler::parseStringPrimary()
{
    switch (sc_.tok) {
    case T_STR:
        emit(OP_Str).Offset = allocText(sc_.text);
        advance();
        return;
    case T_KW_Fmt: {
        Depth d(*this, 2);
        advance();
        expect('(');
        parseString();
        const int n = 1 + parseValueList();
        expect(')');
        tUDFInstr &in = emit(OP_StrFormat);
        in.Count = (int16_t)n;
        in.Op.i[0] = 1;
        return;
    }
    case T_KW_PRT: {
        Depth d(*this, 1);
        advance();
        parseString();
        emit(OP_PRTS);
        return;
    }
    default: syntaxError();
    }
}

void Compiler::parseManJump()
{
    // The argument may be missing, which means 1. A bare name is taken literally as a text, while
    // a name in parentheses is evaluated as a number.
    const bool ok = allowed("ManJump");
    advance();
    int op = OP_ManJump;
    if (sc_.tok == T_NUM) {
        emitD(OP_DConst, sc_.num);
        advance();
    } else if (sc_.tok == T_NAME) {
        emit(OP_Str).Offset = allocText(sc_.text);
        advance();
        op = OP_ManJumpStr;
    } else if (startsString(sc_.tok) || sc_.tok == T_KW_PRT) {
        parseString();
        op = OP_ManJumpStr;
    } else if (sc_.tok == '(') {
        Depth d(*this, 2);
        advance();
        if (parseAny() == Val::Str)
            op = OP_ManJumpStr;
        expect(')');
    } else {
        emitD(OP_DConst, 1);
    }
    if (ok)
        emit(op);
}

// Par(key [, index]): the index-th word of the key's value as a number, at compile time.
void Compiler::parsePar()
{
    advance();
    expect('(');
    if (sc_.tok != T_NAME && sc_.tok != T_STR)
        syntaxError();
    const std::string key = sc_.text;
    advance();
    int index = 0;
    if (sc_.tok == ',') {
        advance();
        if (sc_.tok != T_NUM)
            syntaxError();
        // Limits the index before the cast, since a larger double would not fit an int. paramWord
        // returns an empty word for an index beyond the last one.
        index = sc_.num < 1e9 ? (int)sc_.num : 1000000000;
        advance();
    }
    expect(')');
    double value = 0;
    const char *text = nullptr;
    // The value is fixed at compile time. With the parameter text 1.5 2.5, index 1 gives 2.5. A
    // missing key is logged; a missing word or one that is no number becomes 0 without a message.
    if (paramInfo != nullptr && InfoGetStr(&text, paramInfo, key.c_str()) == 0 && text != nullptr)
        value = std::strtod(paramWord(text, index).c_str(), nullptr);
    else
        LogWarnF(EC_Init, "%s%sPar(\"%s\"): no such parameter, 0 used", srcName_ ? srcName_ : "", srcName_ ? ": " : "",
                 key.c_str());
    emitD(OP_DConst, value);
}

// signal(strlist), TclEval(strlist): the first item a text, numbers turned into texts.
void Compiler::parseMessage(int op)
{
    const bool ok = allowed(op == OP_Signal ? "signal" : "TclEval");
    advance();
    expect('(');
    parseString();
    int n = 1;
    while (sc_.tok == ',') {
        Depth d(*this, 2);
        advance();
        // Numbers are converted one by one as they are parsed, so the instruction finds nothing
        // but texts on the stack.
        if (parseAny() == Val::Num)
            emit(OP_StrConv);
        if (++n == StackSlots)
            report(UDFErr_TooComplex);
    }
    expect(')');
    if (ok) {
        tUDFInstr &in = emit(op);
        in.Count = (int16_t)n;
    }
}

// SP type(field = e, ...): one scratchpad note of that type with the values as fields.
void Compiler::parseSP()
{
    const bool ok = allowed("SP");
    advance();
    if (sc_.tok != T_NAME)
        syntaxError();
    // Collects the type and the field names, each closed by a NUL, while the values go on the
    // stack in the same order. "SP Pt(x = 1, y = 2)" stores Pt, x and y with a Count of 2.
    std::string names = sc_.text;
    if (sc_.text.size() > (size_t)MaxSPadName)
        report(UDFErr_BadName);
    names += '\0';
    advance();
    expect('(');
    int n = 0;
    if (sc_.tok != ')') {
        for (;;) {
            if (sc_.tok != T_NAME)
                syntaxError();
            if (sc_.text.size() > (size_t)MaxSPadName)
                report(UDFErr_BadName);
            names += sc_.text;
            names += '\0';
            advance();
            expect('=');
            Depth d(*this, 2);
            parseExpr(2);
            if (++n == MaxSPadFields + 1)
                report(UDFErr_TooComplex);
            if (sc_.tok != ',')
                break;
            advance();
        }
    }
    expect(')');
    if (!ok)
        return;
    names.pop_back(); // allocText adds the last NUL
    tUDFInstr &in = emit(n == 0 ? OP_SPad0 : OP_SPad1);
    in.Count = (int16_t)n;
    in.Offset = allocText(names);
}

int Compiler::compile(tUDF **result, char **lines, const char *srcName, tUDFLookupFunc lookup, void *lookupData,
                      int options)
{
    // With a null result the text is only checked and the error code returned.
    if (result != nullptr)
        *result = nullptr;
    // The one compiler object is reused, so all state of the previous run must be reset here, also
    // after a run that ended in an exception. clear() keeps the capacity for the next expression.
    code_.clear();
    code_.reserve(30);
    if (local_.capacity() < 8100)
        local_.reserve(8100);
    local_.clear();
    userVars_.clear();
    srcName_ = srcName;
    lookup_ = lookup;
    lookupData_ = lookupData;
    restricted_ = (options & UDFCompile_Restricted) != 0;
    needsBase_ = false;
    errCode_ = 0;
    lastLanding_ = -1;
    depth_ = 0;
    UDF_yynerrs = 0;

    sc_.start(lines);
    advance();
    // Returns 0 with *result null. Callers must test the pointer as well as the return code.
    if (sc_.tok == T_EOF)
        return 0; // nothing but blanks and comments
    bool parsed = true;
    try {
        parseStatements(T_EOF);
    } catch (const SyntaxAbort &) {
        parsed = false;
    }
    lookup_ = nullptr;
    lookupData_ = nullptr;
    if (!parsed || errCode_ != 0 || code_.empty() || result == nullptr)
        return errCode_ != 0 ? errCode_ : (parsed ? 0 : UDFErr_Syntax);

    // Also gives jumps to the end an instruction to land on: in "a ? 1 : 2" the jump behind the
    // else part goes to index 5, which is this one.
    emit(OP_END);
    // Head, code and local data share one zeroed block. The head is rounded up to 16 bytes to
    // align the code behind it, and Code and LocalData point into the block.
    const size_t head = (sizeof(tUDF) + 15) & ~(size_t)15;
    const size_t codeBytes = code_.size() * sizeof(tUDFInstr);
    const size_t localBytes = (local_.size() + 7) & ~(size_t)7;
    unsigned char *block = (unsigned char *)std::calloc(1, head + codeBytes + localBytes);
    char *name = srcName != nullptr ? strdup(srcName) : nullptr;
    if (block == nullptr || (srcName != nullptr && name == nullptr)) {
        std::free(block);
        std::free(name);
        report(UDFErr_BadParam);
        return UDFErr_BadParam;
    }
    tUDF *udf = (tUDF *)block;
    udf->NeedsBase = needsBase_ ? 1 : 0;
    udf->Name = name;
    udf->nCode = (int)code_.size();
    udf->LocalSize = (int)local_.size();
    udf->Code = (tUDFInstr *)(block + head);
    udf->LocalData = block + head + codeBytes;
    std::memcpy(udf->Code, code_.data(), codeBytes);
    if (!local_.empty())
        std::memcpy(udf->LocalData, local_.data(), local_.size());
    *result = udf;
    return 0;
}

} // namespace
} // namespace vqexpr

using namespace vqexpr;

extern "C" {

int UDF_CompileXF(tUDF **result, char **lines, const char *srcName, tUDFLookupFunc lookup, void *lookupData,
                  int options)
{
    // One compiler state for the whole program: the dictionary's owner alone compiles.
    VQTh_OwnerCheck(&DDictOwner, "UDF_Compile()");
    try {
        return compiler.compile(result, lines, srcName, lookup, lookupData, options);
    } catch (...) {
        // No exception may pass through the C interface to its callers. Syntax errors are already
        // handled in compile; this is for others, such as a failed allocation in a vector or
        // string.
        if (result != nullptr)
            *result = nullptr;
        return UDFErr_BadParam;
    }
}

int UDF_CompileX(tUDF **result, char **lines, const char *srcName, tUDFLookupFunc lookup, void *lookupData)
{
    return UDF_CompileXF(result, lines, srcName, lookup, lookupData, 0);
}

int UDF_Compile(tUDF **result, const char *text, const char *srcName)
{
    // The line list ends with a null pointer, so a single text becomes a list of one line.
    char *lines[2] = {const_cast<char *>(text), nullptr};
    return UDF_CompileXF(result, text != nullptr ? lines : nullptr, srcName, nullptr, nullptr, 0);
}

int UDF_CompileV(tUDF **result, char **lines, const char *srcName)
{
    return UDF_CompileXF(result, lines, srcName, nullptr, nullptr, 0);
}

void UDF_Free(tUDF *udf)
{
    if (udf == nullptr)
        return;
    // The name is an allocation of its own; code and local data go with the block and must not be
    // freed separately.
    std::free(udf->Name);
    std::free(udf);
}

void UDF_SetParamInfo(struct tInfos *inf)
{
    // Affects later compilations only, since expressions already compiled hold their Par values as
    // constants. With a null pointer Par yields 0 and logs a warning.
    paramInfo = inf;
}

} // extern "C"
