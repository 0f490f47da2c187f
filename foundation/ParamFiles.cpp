// ParamFiles.cpp — parameter files read with logged reports, optional extension files merged in,
// key listings into the log, and the front end's messages that set substitution values and key
// values.
#include "ParamGet.h"

#include "Log.h"
#include "PathUtils.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads parameter files into infofile handles and turns failures either into log lines or into an
// error list for the caller, depending on whether the caller passes errs. Both the plain and the
// extension read go through readReported, which shares one static summary entry between calls. The
// remaining functions print keys and parse errors, and unpack binary messages into substitution
// and key values.
std::string MsgStr; // summary message of a read whose parse errors go back to the caller
// Head of the list handed to the caller. Its Msg points into MsgStr, so it holds only until the
// next failed read with errs set or until InfoUtils_Cleanup.
tInfoErrMsg PErrors;

const char *fileOf(tInfos *inf)
{
    const char *f = InfoGetFilename(inf);
    return f != nullptr ? f : "";
}

// Reads with reporting; the temporary handle of an extension file uses the same path.
int readReported(tInfoErrMsg **errs, tInfos *inf, const char *path, const char *name)
{
    tInfoErrMsg *list = nullptr;
    int r = InfoRead(&list, inf, path);
    const char *sep = name != nullptr && *name != '\0' ? ": " : "";
    name = name != nullptr ? name : "";
    char msg[1024];
    if (r < 0) {
        // The parser's own message is preferred; the general error text stands in when the list
        // carries none.
        const char *reason = list != nullptr && list->Msg != nullptr ? list->Msg : InfoStrError();
        snprintf(msg, sizeof(msg), "%s%sCan't read file '%s': %s", name, sep, path, reason);
    } else if (r > 0) {
        snprintf(msg, sizeof(msg), "%s%sSyntax error, file '%s'", name, sep, path);
    } else {
        if (errs != nullptr)
            *errs = nullptr;
        return 0;
    }
    if (errs != nullptr) {
        MsgStr = msg;
        PErrors = tInfoErrMsg{};
        PErrors.Msg = MsgStr.data();
        // A negative line number marks an entry without a place in the file, so LogPErrors prints
        // it without "line n". The parser's entries follow behind it.
        PErrors.LineNo = -1;
        PErrors.Next = list;
        *errs = &PErrors;
    } else {
        // The message goes through "%s" because a path or name in it may contain percent signs.
        // The list is logged only for syntax errors; for an unreadable file the reason is already
        // in the message.
        LogErrF(EC_Init, "%s", msg);
        if (r > 0)
            LogPErrors(list);
    }
    return r < 0 ? -1 : 1;
}

// One NUL-terminated text starting at p inside [p, end); none when it does not end in time.
const char *takeText(const char *&p, const char *end)
{
    const void *z = memchr(p, '\0', (size_t)(end - p));
    if (z == nullptr)
        return nullptr;
    const char *s = p;
    p = static_cast<const char *>(z) + 1;
    return s;
}

} // namespace

extern "C" {

int iRead(tInfoErrMsg **errs, tInfos *inf, const char *path)
{
    return InfoRead(errs, inf, path);
}

int iWrite(tInfos *inf, const char *path)
{
    return InfoWrite(inf, path);
}

int iRead2(tInfoErrMsg **errs, tInfos *inf, const char *path, const char *name)
{
    return readReported(errs, inf, path, name);
}

// An absent file is no error: the result is 1, with nothing logged and *errs untouched. Otherwise
// the file is read into a handle of its own first, so an unreadable one leaves inf unchanged,
// while one with syntax errors (also 1) still contributes what could be read.
int iRead2Extensions(tInfoErrMsg **errs, tInfos *inf, const char *path, const char *name)
{
    if (!PathIsFile(path))
        return 1;
    tInfos *ext = InfoNew();
    int r = readReported(errs, ext, path, name);
    if (r >= 0)
        InfoMerge(inf, ext, nullptr, nullptr);
    InfoDelete(ext);
    return r;
}

void LogPErrors(tInfoErrMsg *list)
{
    // A few errors show what is wrong; a file of a hundred thousand bad lines must not fill the
    // log and silence every later message of the session.
    constexpr int kShown = 5;
    int n = 0;
    for (tInfoErrMsg *e = list; e != nullptr; e = e->Next, n++) {
        // With 8 entries, five are shown and the line "... and 3 more" stands for the rest.
        if (n == kShown) {
            int more = 0;
            for (; e != nullptr; e = e->Next)
                more++;
            Log("\t... and %d more\n", more);
            // Needed because the counting loop has run e to null, and the outer loop's step would
            // dereference it.
            break;
        }
        if (e->LineNo < 0) {
            Log("\t%s\n", e->Msg ? e->Msg : "");
            continue;
        }
        Log("\tline %d: %s\n", e->LineNo, e->Msg ? e->Msg : "");
        if (e->Line != nullptr)
            Log("\t  \"%s\"\n", e->Line);
    }
}

// Unlike LogPErrors this writes the complete list, without a limit and past the log.
void WritePErrors(FILE *stream, tInfoErrMsg *list)
{
    for (tInfoErrMsg *e = list; e != nullptr; e = e->Next) {
        fprintf(stream, "%4d: Msg:  %s\n", e->LineNo, e->Msg ? e->Msg : "");
        fprintf(stream, "%4d: Line: %s\n", e->LineNo, e->Line ? e->Line : "");
    }
}

static void logKey(tInfos *inf, const char *key, const char *title)
{
    int kind = InfoKeyKind(inf, key);
    if (kind == 1) {
        const char *v = nullptr;
        InfoGetStr(&v, inf, key);
        Log("%p: %s = '%s' (String_Key)\n", (void *)inf, key, v ? v : "");
    } else if (kind == 2) {
        Log("%p: %s: (Text_Key)\n", (void *)inf, key);
        char **lines = nullptr;
        if (InfoGetTxt(&lines, inf, key) == 0 && lines != nullptr)
            for (char **l = lines; *l != nullptr; l++)
                Log(".\t%s\n", *l);
        // Only the array is released; the lines themselves belong to the handle. Key lists from
        // InfoListKeys are freed with InfoFreeTxt instead.
        free(lines);
    } else {
        Log("%-12p: Key not found '%s', %s\n", (void *)inf, key, title ? title : "");
    }
}

// The result is 1 even when the key doesn't exist; the log line is then the only sign.
int iLog(tInfos *inf, const char *key, const char *title)
{
    Log("%p: %s, file '%s'\n", (void *)inf, title ? title : "", fileOf(inf));
    logKey(inf, key, title);
    return 1;
}

int iIterLog(tInfos *inf, const char *prefix, const char *title)
{
    Log("%p: %s, file '%s'%s\n", (void *)inf, title ? title : "", fileOf(inf), "");
    char **keys = InfoListKeys(inf, prefix ? prefix : "", 3);
    int n = 0;
    for (char **k = keys; k != nullptr && *k != nullptr; k++, n++)
        logKey(inf, *k, title);
    if (keys != nullptr)
        InfoFreeTxt(keys);
    if (n > 0)
        return n;
    // With no keys listed under the prefix, the prefix may itself be a complete key, which is then
    // logged and counted as one.
    if (prefix != nullptr && *prefix != '\0' && InfoKeyKind(inf, prefix) != 0) {
        logKey(inf, prefix, title);
        return 1;
    }
    Log("%-12p: No keys found for prefix '%s', %s\n", (void *)inf, prefix ? prefix : "", title ? title : "");
    return 0;
}

// A message has a 9-byte head, with the tag at the start and a flag in byte 8, followed by
// NUL-terminated texts. After "ifkval" with flag 0, the data "a", "1" first drops all key values
// and then sets a to 1; a non-zero flag adds to those present.
int InfoUtils_ZafMsg_Eval(const char *msg, int len)
{
    if (msg == nullptr || len < 9)
        return -1;
    enum { SubstValues, KeyValues, TextKeyValues } what;
    // The compared lengths include the tag's terminating NUL, so "ifkval" cannot match a message
    // that starts with "ifkvalt".
    if (memcmp(msg, "ifnval", 7) == 0)
        what = SubstValues;
    else if (memcmp(msg, "ifkval", 7) == 0)
        what = KeyValues;
    else if (memcmp(msg, "ifkvalt", 8) == 0)
        what = TextKeyValues;
    else
        return -1;
    int flag = (unsigned char)msg[8];
    const char *p = msg + 9, *end = msg + len;
    if (what == SubstValues && flag == 0) {
        InfoUnsetAllValues();
        InfoClearUnresolved();
    } else if (what == KeyValues && flag == 0) {
        InfoUnsetAllKeyValues();
    }
    std::vector<const char *> lines;
    while (p < end) {
        const char *name = takeText(p, end);
        if (name == nullptr)
            break;
        if (what != TextKeyValues) {
            const char *value = takeText(p, end);
            // Data that ends inside a pair stops the loop; pairs set before it remain and the
            // result is still 0.
            if (value == nullptr)
                break;
            if (what == SubstValues)
                InfoSetValue(name, value);
            else
                InfoSetKeyValueStr(name, value);
            continue;
        }
        if (p >= end)
            break;
        // One unsigned byte gives the number of lines, so a text key holds at most 255. The
        // pointers collected below lead straight into msg.
        int n = (unsigned char)*p++;
        lines.clear();
        for (int i = 0; i < n; i++) {
            const char *l = takeText(p, end);
            if (l == nullptr)
                break;
            lines.push_back(l);
        }
        // A text with fewer lines than announced is dropped as a whole, not set in part.
        if ((int)lines.size() != n)
            break;
        // The array is passed without a count, so a null pointer has to end it.
        lines.push_back(nullptr);
        InfoSetKeyValueTxt(name, const_cast<char **>(lines.data()));
    }
    return 0;
}

void InfoUtils_Cleanup(void)
{
    MsgStr = std::string();
    PErrors = tInfoErrMsg{};
}

} // extern "C"
