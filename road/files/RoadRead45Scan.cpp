// RoadRead45Scan.cpp - the scanner of the old text road format: numbers with their "missing"
// and "$name=value" forms, characters, quoted texts and ";"-separated rows of the current line.
#include "RoadRead45Scan.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace roadlib::old45 {

// One cursor, P.Tok, serves the functions here that take no text or cursor of their own, so each
// call decides where the next one starts.
Parser P;

namespace {

constexpr const char *separators = " \t;\n\r";

// The next token at Tok (Tok moves behind it); false when there is none.
bool nextToken(std::string &token, char **start = nullptr)
{
    // A null cursor can occur in the middle of a line: getString leaves one after a quoted text
    // without a closing quote, and later tokens then count as missing.
    if (!P.Tok)
        return false;
    char *s = P.Tok + strspn(P.Tok, separators);
    size_t n = strcspn(s, separators);
    if (n == 0) {
        P.Tok = s;
        return false;
    }
    token.assign(s, n);
    if (start)
        *start = s;
    P.Tok = s + n;
    return true;
}

double small2Zero(double v)
{
    return std::fabs(v) < 1e-9 ? 0.0 : v;
}

// Strict form: the whole text must convert, so "12m" fails here while getVal takes 12 from it. On
// failure out stays untouched.
bool wholeNumber(const char *text, double *out)
{
    if (!text || !*text)
        return false;
    char *end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old value would refuse a
    // good number.
    errno = 0;
    double v = strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

} // namespace

int getVal(double *out)
{
    std::string token;
    char *start = nullptr;
    if (!nextToken(token, &start) || token == "-")
        return 1;
    const char *text = token.c_str();
    if (token[0] == '$') {
        size_t eq = token.find('=');
        if (eq == std::string::npos) {
            P.Tok = start; // pushed back for the caller
            return 1;
        }
        // "$width=3.5" is read from behind the "=" and gives 3.5.
        text += eq + 1;
    }
    double v = strtod(text, nullptr);
    // Not-a-number and infinite values would poison the geometry: the line is refused.
    if (!std::isfinite(v)) {
        if (P.badNumber.empty())
            P.badNumber = token;
        return 1;
    }
    *out = small2Zero(v);
    return 0;
}

int getValOpt(double *out, double def)
{
    // The token is only looked at first, then getVal reads it again from the restored cursor. A
    // "-" stays consumed, so the next call goes on behind it.
    char *before = P.Tok;
    std::string token;
    if (!nextToken(token) || token == "-") {
        *out = def;
        return 0;
    }
    P.Tok = before;
    return getVal(out);
}

int getRowVal(const char *token, double *out)
{
    if (!token || !strcmp(token, "-"))
        return 1;
    const char *text = token;
    if (token[0] == '$') {
        if (const char *eq = strchr(token, '='))
            text = eq + 1;
    }
    double v = strtod(text, nullptr);
    if (!std::isfinite(v)) {
        if (P.badNumber.empty())
            P.badNumber = token;
        return 1;
    }
    *out = small2Zero(v);
    return 0;
}

int getChar(char *out)
{
    std::string token;
    // The token is consumed even when it is refused.
    if (!nextToken(token) || token.size() != 1 || token == "-")
        return 1;
    *out = token[0];
    return 0;
}

int getString(char **out)
{
    *out = nullptr;
    if (!P.Tok)
        return -1;
    // Line breaks are left out of this set so that the end of the line is noticed below and gives
    // -1.
    char *s = P.Tok + strspn(P.Tok, " \t;");
    // The marker must stand alone: "-5" is taken as a text.
    if (s[0] == '-' && (s[1] == '\0' || strchr(" \t;\n\r", s[1]))) {
        P.Tok = s + 1;
        return 1;
    }
    if (*s == '\0' || *s == '\n' || *s == '\r') {
        P.Tok = s;
        return -1;
    }
    std::string text;
    if (*s == '"') {
        char *p = s + 1;
        for (; *p && *p != '"'; ++p) {
            // A backslash takes the next character literally, so an escaped quote does not end the
            // text. The limit of 32 keeps the step from passing the terminating zero.
            if (*p == '\\' && static_cast<unsigned char>(p[1]) >= 32)
                ++p;
            text += *p;
        }
        P.Tok = *p == '"' ? p + 1 : nullptr;
    } else {
        size_t n = strcspn(s, " \t;");
        text.assign(s, n);
        P.Tok = s + n;
    }
    *out = roadStrDup(text.c_str());
    return *out ? 0 : -1;
}

int getStringValue(char **out)
{
    if (P.Tok)
        P.Tok += strspn(P.Tok, " =");
    return getString(out);
}

namespace {

// Skips blanks and "=" at the cursor and takes the token behind them.
bool valueToken(char **cursor, std::string &token)
{
    if (!cursor || !*cursor)
        return false;
    // A ";" is not skipped, so a value missing at the end of a row gives none instead of the first
    // token of the next row.
    char *s = *cursor + strspn(*cursor, " \t=");
    size_t n = strcspn(s, separators);
    if (n == 0)
        return false;
    token.assign(s, n);
    *cursor = s + n;
    return true;
}

} // namespace

int getIntValue(int *out, char **cursor)
{
    std::string token;
    if (!valueToken(cursor, token))
        return -1;
    char *end = nullptr;
    errno = 0;
    // Base 0 reads "0x10" as 16 and "010" as 8. The range test below matters where long is wider
    // than int.
    long v = strtol(token.c_str(), &end, 0);
    if (*end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return 1;
    *out = static_cast<int>(v);
    return 0;
}

int getDblValue(double *out, char **cursor)
{
    std::string token;
    if (!valueToken(cursor, token))
        return -1;
    return wholeNumber(token.c_str(), out) ? 0 : 1;
}

int isDouble(const char *text, double *out)
{
    return wholeNumber(text, out) ? 1 : 0;
}

int getRow(int maxLen, char *dst)
{
    if (!P.Tok)
        return 1;
    // Runs of ";" count as one: ";;1 2;3" gives "1 2", then "3".
    P.Tok += strspn(P.Tok, ";");
    if (*P.Tok == '\0')
        return 1;
    size_t n = strcspn(P.Tok, ";");
    // dst must hold maxLen + 1 bytes because of the closing zero. A row that is too long stays at
    // the cursor.
    if (n > static_cast<size_t>(maxLen))
        return -1;
    memcpy(dst, P.Tok, n);
    dst[n] = '\0';
    P.Tok += n;
    return 0;
}

} // namespace roadlib::old45
