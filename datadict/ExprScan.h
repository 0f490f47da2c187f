// ExprScan.h — the scanner of run-time expression texts: reads a list of lines character by
// character, turns line breaks into statement ends, and delivers names, numbers, strings,
// keywords and operators with the position needed for error messages.
#pragma once

#include <string>

namespace vqexpr {

enum Token : int {
    // single characters stand for themselves (1..255)
    T_EOF = 0,
    T_NUM = 256,
    T_NAME,
    T_STR,
    T_BAD,
    // operators of more than one character
    T_NE,
    T_MODEQ,
    T_ANDAND,
    T_ANDEQ,
    T_ANDANDEQ,
    T_POW,
    T_MULEQ,
    T_POWEQ,
    T_INC,
    T_ADDEQ,
    T_DEC,
    T_SUBEQ,
    T_DIVEQ,
    T_SHL,
    T_LE,
    T_SHLEQ,
    T_EQ,
    T_SHR,
    T_GE,
    T_SHREQ,
    T_OROR,
    T_OREQ,
    T_OROREQ,
    T_XORXOR,
    T_XOREQ,
    T_XORXOREQ,
    // keywords
    T_KW_bool,
    T_KW_int,
    T_KW_float,
    T_KW_Error,
    T_KW_Warning,
    T_KW_Log,
    T_KW_TestLog,
    T_KW_Fmt,
    T_KW_ManJump,
    T_KW_Par,
    T_KW_PRT,
    T_KW_return,
    T_KW_SP,
    T_KW_signal,
    T_KW_TclEval
};

class Scanner {
public:
    void start(char **lines);
    int next(); // reads the next token; the current one is `tok`

    int tok = T_EOF;
    double num = 0;         // value of T_NUM
    std::string text;       // name or string of T_NAME / T_STR
    bool badNumber = false; // T_BAD: a numeric literal too long to convert

    int lineCount() const { return nLines_; }
    // The position for messages: the line shown (0-based) and that line cut at the scanner.
    void position(int *line, std::string *before, std::string *after) const;

private:
    int peek() const; // current character of the line, 0 at its end
    int peek2() const;
    void advanceLine(); // to the next line that is not blank or a comment
    int scanName();
    int scanNumber();
    int scanString();
    int scanOperator(int c);

    char **lines_ = nullptr;
    int nLines_ = 0;
    int line_ = 0;             // current line; nLines_ beyond the last
    int pos_ = 0;              // next character in the current line
    int lastTokLine_ = 0;      // line of the last token read from a line
    bool delivered_ = false;   // a token was delivered already
    bool atLineStart_ = false; // the ';' of a line change was the last token
};

int keywordToken(const std::string &name);

} // namespace vqexpr
