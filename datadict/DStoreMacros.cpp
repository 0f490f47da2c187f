// DStoreMacros.cpp — expansion of the result file specification: "%X" and "%?pX" macros whose
// values the caller supplies, folding of backslashes and doubled slashes; values that name things
// are single names, so nothing taken from a client can add directory levels to a result path.
#include "DStore.h"

#include "Log.h"
#include "VQMem.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Letters whose values come from clients or parameter files as names, never as paths.
bool alwaysSingleName(int letter)
{
    return std::strchr("utfVW", letter) != nullptr && letter != 0;
}

struct Out {
    std::string text;
    // Literal text and path values: backslashes become "/", no doubled "/".
    void path(char c)
    {
        if (c == '\\')
            c = '/';
        if (c == '/' && !text.empty() && text.back() == '/')
            return;
        text += c;
    }
    void pathText(const char *s)
    {
        for (; *s; ++s)
            path(*s);
    }
    // A single name: separators and control characters become "_", and a name of dots only
    // cannot mean "." or "..".
    void name(const char *s)
    {
        const bool dotsOnly = *s && std::strspn(s, ".") == std::strlen(s);
        for (; *s; ++s) {
            const unsigned char c = static_cast<unsigned char>(*s);
            text += (c == '/' || c == '\\' || c < 0x20 || c == 0x7F || dotsOnly) ? '_' : *s;
        }
    }
};

} // namespace

extern "C" char *DStoreExpandMacros(const char *spec, tDStoreMacroFunc valueFunction)
{
    Out out;
    out.text.reserve(42);
    const char *s = spec ? spec : "";
    for (const char *p = s; *p; ++p) {
        if (*p != '%') {
            out.path(*p);
            continue;
        }
        const char *macro = p;
        if (p[1] == '%') {
            out.text += '%';
            ++p;
            continue;
        }
        int prefix = 0;
        const char *letterAt = p + 1;
        if (p[1] == '?') {
            if (!p[2] || !p[3]) {
                LogWarnF(EC_General, "Unexpected end of string in result file specification\n");
                out.pathText(macro);
                break;
            }
            prefix = static_cast<unsigned char>(p[2]);
            letterAt = p + 3;
        }
        if (!*letterAt) {
            LogWarnF(EC_General, "Unexpected end of string in result file specification\n");
            out.pathText(macro);
            break;
        }
        const int letter = static_cast<unsigned char>(*letterAt);
        int sanitize = 0;
        const char *value = valueFunction ? valueFunction(letter, &sanitize, prefix, int(letterAt - s)) : nullptr;
        p = letterAt;
        if (!value) {
            LogWarnF(EC_General, "Invalid specifier '%%%c' in result file specification\n", letter);
            out.pathText(std::string(macro, size_t(letterAt - macro + 1)).c_str());
            continue;
        }
        if (prefix && *value)
            out.path(char(prefix));
        if (sanitize || alwaysSingleName(letter))
            out.name(value);
        else
            out.pathText(value);
    }
    while (!out.text.empty() && out.text.back() == '/')
        out.text.pop_back();
    char *result = static_cast<char *>(VQ_Malloc(out.text.size() + 1));
    std::memcpy(result, out.text.c_str(), out.text.size() + 1);
    return result;
}
