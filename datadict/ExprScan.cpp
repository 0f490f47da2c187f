// ExprScan.cpp — the scanner of run-time expression texts (names, numbers, strings, keywords,
// operators; line breaks become statement ends) and the keyword table.
#include "ExprScan.h"
#include "ExprPriv.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vqexpr {
namespace {

constexpr int NKeywordBuckets = 31;
constexpr int MaxName = 120;
constexpr int MaxString = 511;
constexpr int MaxNumberText = 511;

struct Keyword {
    const char *name;
    int token;
    const Keyword *next;
};

Keyword keywords[] = {
    {"bool", T_KW_bool, nullptr},       {"int", T_KW_int, nullptr},         {"float", T_KW_float, nullptr},
    {"Error", T_KW_Error, nullptr},     {"LogErr", T_KW_Error, nullptr},    {"Warning", T_KW_Warning, nullptr},
    {"LogWarn", T_KW_Warning, nullptr}, {"Log", T_KW_Log, nullptr},         {"TestLog", T_KW_TestLog, nullptr},
    {"Fmt", T_KW_Fmt, nullptr},         {"ManJump", T_KW_ManJump, nullptr}, {"Par", T_KW_Par, nullptr},
    {"PRT", T_KW_PRT, nullptr},         {"return", T_KW_return, nullptr},   {"SP", T_KW_SP, nullptr},
    {"signal", T_KW_signal, nullptr},   {"TclEval", T_KW_TclEval, nullptr},
};
const Keyword *keywordBucket[NKeywordBuckets];
bool keywordsReady = false;

bool isLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}
int hexValue(int c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// First character of a line after blanks and tabs, or -1 for a blank or comment line.
int contentStart(const char *line)
{
    int i = 0;
    while (line[i] == ' ' || line[i] == '\t')
        i++;
    return (line[i] == '\0' || line[i] == '#') ? -1 : i;
}

} // namespace

int keywordToken(const std::string &name)
{
    if (!keywordsReady) {
        keywordsReady = true;
        for (Keyword &k : keywords) {
            unsigned b = nameHash(k.name, NKeywordBuckets);
            k.next = keywordBucket[b];
            keywordBucket[b] = &k;
        }
    }
    for (const Keyword *k = keywordBucket[nameHash(name.c_str(), NKeywordBuckets)]; k; k = k->next)
        if (name == k->name)
            return k->token;
    return T_NAME;
}

void Scanner::start(char **lines)
{
    lines_ = lines;
    nLines_ = 0;
    if (lines != nullptr)
        while (lines[nLines_] != nullptr)
            nLines_++;
    line_ = -1;
    pos_ = 0;
    lastTokLine_ = 0;
    delivered_ = false;
    atLineStart_ = false;
    tok = T_EOF;
    advanceLine();
}

void Scanner::advanceLine()
{
    for (line_++; line_ < nLines_; line_++) {
        int start = contentStart(lines_[line_]);
        if (start >= 0) {
            pos_ = start;
            return;
        }
    }
    pos_ = 0;
}

int Scanner::peek() const
{
    return line_ < nLines_ ? (unsigned char)lines_[line_][pos_] : 0;
}

int Scanner::peek2() const
{
    return peek() != 0 ? (unsigned char)lines_[line_][pos_ + 1] : 0;
}

int Scanner::next()
{
    for (;;) {
        if (line_ >= nLines_)
            return tok = T_EOF;
        int c;
        while ((c = peek()) == ' ' || c == '\t' || c == '\n')
            pos_++;
        if (c == 0) {
            advanceLine();
            if (line_ >= nLines_)
                return tok = T_EOF;
            if (delivered_) {
                atLineStart_ = true;
                return tok = ';';
            }
            continue;
        }
        atLineStart_ = false;
        lastTokLine_ = line_;
        delivered_ = true;
        if (isLetter(c) || c == '_')
            return tok = scanName();
        if (isDigit(c))
            return tok = scanNumber();
        if (c == '"')
            return tok = scanString();
        return tok = scanOperator(c);
    }
}

int Scanner::scanName()
{
    text.clear();
    bool colons = false;
    while ((int)text.size() < MaxName) {
        int c = peek();
        if (isLetter(c) || isDigit(c) || c == '_' || c == '.') {
            text += (char)c;
            pos_++;
        } else if (c == '\\') {
            int c2 = peek2();
            pos_++;
            if (c2 <= 31)
                break;
            text += (char)c2;
            pos_++;
        } else if (c == ':' && peek2() == ':') {
            if ((int)text.size() + 2 > MaxName)
                break;
            text += "::";
            pos_ += 2;
            colons = true;
        } else {
            break;
        }
    }
    return colons ? T_NAME : keywordToken(text);
}

int Scanner::scanNumber()
{
    const char *line = lines_[line_];
    const int start = pos_;
    badNumber = false;
    if (line[pos_] == '0' && line[pos_ + 1] == 'x') {
        pos_ += 2;
        double v = 0;
        for (int d; (d = hexValue(peek())) >= 0; pos_++)
            v = v * 16 + d;
        num = v;
        return T_NUM;
    }
    if (line[pos_] == '0' && line[pos_ + 1] != '.' && !isDigit(line[pos_ + 1])) {
        pos_++;
        num = 0;
        return T_NUM;
    }
    while (isDigit(peek()) || peek() == '.')
        pos_++;
    int c = peek();
    if (c == 'e' || c == 'E') {
        int c2 = peek2();
        int c3 = c2 != 0 ? (unsigned char)line[pos_ + 2] : 0;
        if (isDigit(c2) || ((c2 == '+' || c2 == '-') && isDigit(c3))) {
            pos_ += isDigit(c2) ? 1 : 2;
            while (isDigit(peek()))
                pos_++;
        }
    }
    const int end = pos_;
    if (peek() == 'L' || peek() == 'l') {
        pos_++;
        if (peek() == 'L' || peek() == 'l')
            pos_++;
    }
    if (end - start > MaxNumberText) {
        badNumber = true;
        num = 0;
        return T_BAD;
    }
    char buf[MaxNumberText + 1];
    std::memcpy(buf, line + start, (size_t)(end - start));
    buf[end - start] = '\0';
    num = std::strtod(buf, nullptr);
    return T_NUM;
}

int Scanner::scanString()
{
    text.clear();
    pos_++;
    for (;;) {
        int c = peek();
        if (c == 0)
            break; // the end of the line or the input ends an open string
        pos_++;
        if (c == '"')
            break;
        if (c == '\\') {
            int c2 = peek();
            if (c2 == 0)
                break;
            pos_++;
            c = c2 == 'n' ? '\n' : c2 == 'b' ? '\b' : c2 == 'r' ? '\r' : c2 == 't' ? '\t' : c2;
        }
        if ((int)text.size() < MaxString)
            text += (char)c;
    }
    return T_STR;
}

int Scanner::scanOperator(int c)
{
    pos_++;
    const int n = peek();
    auto take = [this](int token) {
        pos_++;
        return token;
    };
    auto withEq = [&](int plain, int eq) { return peek() == '=' ? take(eq) : plain; };
    switch (c) {
    case '!': return withEq('!', T_NE);
    case '%': return withEq('%', T_MODEQ);
    case '/': return withEq('/', T_DIVEQ);
    case '=': return withEq('=', T_EQ);
    case '&':
        if (n == '&') {
            pos_++;
            return withEq(T_ANDAND, T_ANDANDEQ);
        }
        return withEq('&', T_ANDEQ);
    case '*':
        if (n == '*') {
            pos_++;
            return withEq(T_POW, T_POWEQ);
        }
        return withEq('*', T_MULEQ);
    case '+':
        if (n == '+')
            return take(T_INC);
        return withEq('+', T_ADDEQ);
    case '-':
        if (n == '-')
            return take(T_DEC);
        return withEq('-', T_SUBEQ);
    case '<':
        if (n == '<') {
            pos_++;
            return withEq(T_SHL, T_SHLEQ);
        }
        return withEq('<', T_LE);
    case '>':
        if (n == '>') {
            pos_++;
            return withEq(T_SHR, T_SHREQ);
        }
        return withEq('>', T_GE);
    case '|':
        if (n == '|') {
            pos_++;
            return withEq(T_OROR, T_OROREQ);
        }
        return withEq('|', T_OREQ);
    case '^':
        if (n == '^') {
            pos_++;
            return withEq(T_XORXOR, T_XORXOREQ);
        }
        return withEq('^', T_XOREQ);
    default: return c;
    }
}

void Scanner::position(int *line, std::string *before, std::string *after) const
{
    if (line_ >= nLines_ || atLineStart_) {
        *line = lastTokLine_;
        *before = lastTokLine_ < nLines_ ? lines_[lastTokLine_] : "";
        after->clear();
        return;
    }
    *line = line_;
    before->assign(lines_[line_], (size_t)pos_);
    after->assign(lines_[line_] + pos_);
}

} // namespace vqexpr
