// InfoAccess.cpp — typed access to the values of a handle: getters and setters for strings, text
// keys, integers, doubles and floats (each getter also with a default), fetch functions returning
// fresh copies, and the key iterator.
#include "InfoPriv.h"
#include "VQMem.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstdarg>
#include <cstdlib>

using namespace info;

double info::toDouble(const char *s)
{
    const char *p = s;
    // std::from_chars skips no white space, unlike strtod, so it is done by hand.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const char *q = p;
    // std::from_chars refuses a leading plus, so one is stepped over. A second sign must end here,
    // or "+-5" would be read as -5.
    if (*q == '+') {
        ++q;
        if (*q == '+' || *q == '-')
            return 0.0;
    }
    // hexadecimal numbers, with either sign, and anything unusual take the slow, complete path
    const char *digits = *q == '-' ? q + 1 : q;
    // Or-ing 0x20 folds X to x. std::from_chars would stop at the x and read "0x1A" as 0, where
    // strtod gives 26.
    if (digits[0] == '0' && (digits[1] | 0x20) == 'x')
        return std::strtod(s, nullptr);
    double v = 0.0;
    // Reads as far as the number goes: "3.5abc" gives 3.5.
    auto res = std::from_chars(q, q + std::strlen(q), v);
    if (res.ec == std::errc())
        return v;
    // std::from_chars leaves v unchanged when the value does not fit, so strtod supplies the
    // overflow or underflow result.
    if (res.ec == std::errc::result_out_of_range)
        return std::strtod(s, nullptr);
    // Text without a number counts as 0, so callers cannot tell "abc" from "0".
    return 0.0;
}

namespace {

long long toLLong(const char *s)
{
    return std::strtoll(s, nullptr, 10);
}

int toInt(const char *s)
{
    // strtol stops at the limits of long and the clamp at those of int, so "3000000000" gives
    // 2147483647 instead of a wrapped negative number.
    long v = std::strtol(s, nullptr, 10);
    return static_cast<int>(std::clamp(v, static_cast<long>(INT_MIN), static_cast<long>(INT_MAX)));
}

float toFloat(const char *s)
{
    double v = toDouble(s);
    // Converting a double beyond the float range is undefined in C++, so such values become
    // infinity explicitly: "1e39" gives HUGE_VALF.
    if (v > FLT_MAX)
        return HUGE_VALF;
    if (v < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(v);
}

// The string key's value (after substitution): 0 found, 1 missing (code 11), -1 other kind (code 12).
int getStrValue(tInfos *h, const char *key, const char *&v)
{
    // lookupRead has already set the error code for a missing key. v is assigned only when 0 is
    // returned.
    Line *l = lookupRead(h, key);
    if (!l)
        return 1;
    if (l->kind != kKey) {
        setErr(InfoErr_KeyType);
        return -1;
    }
    v = lineValue(h, l);
    return 0;
}

template <class T, class Conv> int getNum(T *out, tInfos *h, const char *key, Conv conv)
{
    const char *v = nullptr;
    // Missing key and wrong kind both become -1; the error code tells them apart. With a null out
    // the call still checks that the key exists and is a string key.
    int rc = getStrValue(h, key, v);
    if (rc)
        return -1;
    if (out)
        *out = conv(v);
    return 0;
}

template <class T, class Conv> int getNumDef(T *out, tInfos *h, const char *key, T def, Conv conv)
{
    const char *v = nullptr;
    int rc = getStrValue(h, key, v);
    // The default stands in for a missing key only. A text key of that name still gives -1 and
    // leaves out untouched.
    if (rc == 1) {
        if (out)
            *out = def;
        return 1;
    }
    if (rc < 0)
        return -1;
    if (out)
        *out = conv(v);
    return 0;
}

int setStr(tInfos *h, const char *key, const char *value)
{
    Line *l = lineForSet(h, key);
    if (!l)
        return -1;
    // The line becomes a string key whatever kind it was before.
    l->kind = kKey;
    setLineText(l, value ? value : "");
    // A value set by the program counts as read as well as changed, and the line is no longer
    // merely new.
    l->flags = static_cast<uint8_t>((l->flags & ~kNew) | kChanged | kRead);
    return 0;
}

template <class... A> int setFmt(tInfos *h, const char *key, const char *fmt, A... a)
{
    // Large enough for the formats used here: a 64-bit integer takes at most 20 characters and %g
    // fewer.
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a...);
    return setStr(h, key, buf);
}

// Formats into the handle's format buffer, growing it until the text fits.
const char *formatV(tInfos *h, const char *fmt, va_list ap)
{
    std::string &b = h->fmtBuf;
    if (b.size() < 79)
        b.resize(79);
    for (;;) {
        // vsnprintf uses up its argument list, and a second round needs it again, so each round
        // works on a copy.
        va_list aq;
        va_copy(aq, ap);
        int n = std::vsnprintf(b.data(), b.size(), fmt, aq);
        va_end(aq);
        if (n < 0)
            return "vsnprintf() failed";
        // n does not count the final zero, so a text as long as the buffer was cut off and needs
        // another round. With n = 200 the size goes from 79 over 158 to 316.
        if (static_cast<size_t>(n) < b.size())
            return b.c_str();
        size_t size = b.size();
        while (size <= static_cast<size_t>(n))
            size *= 2;
        b.resize(size);
    }
}

int textLines(tInfos *h, Line *head, std::vector<char *> &out)
{
    // Collects pointers to the lines' values, not copies. The count returned includes whatever out
    // already held.
    for (Line *t = textLineAfter(head); t; t = textLineAfter(t))
        out.push_back(const_cast<char *>(lineValue(h, t)));
    return static_cast<int>(out.size());
}

char **toArray(const std::vector<char *> &v)
{
    // The block holds the pointers alone, plus a closing null; the strings are not copied and must
    // not be freed through it. A text key without lines gives an array with just the null.
    auto **a = static_cast<char **>(VQ_Malloc((v.size() + 1) * sizeof(char *)));
    std::copy(v.begin(), v.end(), a);
    a[v.size()] = nullptr;
    return a;
}

// 0 found, 1 missing, -1 string key instead of a text key.
int getTxtLines(tInfos *h, const char *key, char ***out)
{
    Line *l = lookupRead(h, key);
    if (!l)
        return 1;
    if (l->kind != kTextKey) {
        setErr(InfoErr_KeyType);
        return -1;
    }
    std::vector<char *> v;
    textLines(h, l, v);
    if (out)
        *out = toArray(v);
    return 0;
}

Line *lastGroupLine(Line *l)
{
    return groupEnd(l);
}

} // namespace

Line *info::lookupRead(tInfos *h, const char *key)
{
    Node *n = lookupNode(h, key);
    if (!n)
        return nullptr;
    // A section line carries no value, so the key counts as missing from the file.
    Line *file = n->line && n->line->kind != kSection ? n->line : nullptr;
    // Marked even if an override wins below, because the key was asked for.
    if (file)
        file->flags |= kRead;
    LibState &g = lib();
    // An override counts only while substitution is on and it stems from the current generation of
    // key values; an outdated one is passed over.
    if (g.substMode && n->over && n->overGen == g.kvGen)
        return n->over;
    // Reached without an override, so a key that exists solely as an override raises no error.
    if (!file)
        setErr(InfoErr_NoKey);
    return file;
}

int info::setTextLines(tInfos *h, Line *pos, int n, const char *const *lines)
{
    // A negative n means that the list ends at its first null. With a count, null entries are
    // allowed and become empty lines.
    for (int i = 0; lines && (n < 0 ? lines[i] != nullptr : i < n); ++i) {
        Line *t = lineNew();
        t->kind = kText;
        setLineText(t, lines[i] ? lines[i] : "");
        t->flags = kChanged | kRead;
        insertAfter(h, pos, t);
        // Moving on keeps the lines in order; inserting each one behind the same line would
        // reverse them.
        pos = t;
    }
    return 0;
}

// ---- strings and numbers ------------------------------------------------------------------------

extern "C" int InfoGetStr(const char **out, tInfos *h, const char *key)
{
    const char *v = nullptr;
    // out receives the pointer that lineValue returned; callers who want their own copy use
    // InfoFetchStr.
    if (getStrValue(h, key, v))
        return -1;
    if (out)
        *out = v;
    return 0;
}

extern "C" int InfoGetStrDef(const char **out, tInfos *h, const char *key, const char *def)
{
    const char *v = nullptr;
    int rc = getStrValue(h, key, v);
    if (rc < 0)
        return -1;
    // A missing key hands back def itself, which may be null, and the return value 1.
    if (out)
        *out = rc == 1 ? def : v;
    return rc;
}

extern "C" int InfoSetStr(tInfos *h, const char *key, const char *value)
{
    return setStr(h, key, value);
}

extern "C" int InfoSetStrF(tInfos *h, const char *key, const char *fmt, ...)
{
    // Checked here because formatV uses the handle's buffer before setStr sees the handle.
    if (!h)
        return fail(InfoErr_BadKey);
    va_list ap;
    va_start(ap, fmt);
    // Copied out of the format buffer, so the text does not depend on that buffer while the key is
    // being set.
    std::string text = formatV(h, fmt, ap);
    va_end(ap);
    return setStr(h, key, text.c_str());
}

extern "C" int InfoGetLLong(long long *out, tInfos *h, const char *key)
{
    return getNum(out, h, key, toLLong);
}
extern "C" int InfoGetLLongDef(long long *out, tInfos *h, const char *key, long long def)
{
    return getNumDef(out, h, key, def, toLLong);
}
extern "C" int InfoSetLLong(tInfos *h, const char *key, long long value)
{
    return setFmt(h, key, "%lld", value);
}

extern "C" int InfoGetLong(long *out, tInfos *h, const char *key)
{
    return getNum(out, h, key, [](const char *s) { return std::strtol(s, nullptr, 10); });
}
extern "C" int InfoGetLongDef(long *out, tInfos *h, const char *key, long def)
{
    return getNumDef(out, h, key, def, [](const char *s) { return std::strtol(s, nullptr, 10); });
}
extern "C" int InfoSetLong(tInfos *h, const char *key, long value)
{
    return setFmt(h, key, "%ld", value);
}

extern "C" int InfoGetInt(int *out, tInfos *h, const char *key)
{
    return getNum(out, h, key, toInt);
}
extern "C" int InfoGetIntDef(int *out, tInfos *h, const char *key, int def)
{
    return getNumDef(out, h, key, def, toInt);
}
extern "C" int InfoSetInt(tInfos *h, const char *key, int value)
{
    return setFmt(h, key, "%d", value);
}

extern "C" int InfoGetDbl(double *out, tInfos *h, const char *key)
{
    return getNum(out, h, key, toDouble);
}
extern "C" int InfoGetDblDef(double *out, tInfos *h, const char *key, double def)
{
    return getNumDef(out, h, key, def, toDouble);
}
extern "C" int InfoSetDbl(tInfos *h, const char *key, double value)
{
    // %g keeps six significant digits: 0.1234567 is stored as 0.123457.
    return setFmt(h, key, "%g", value);
}

extern "C" int InfoGetFlt(float *out, tInfos *h, const char *key)
{
    return getNum(out, h, key, toFloat);
}
extern "C" int InfoGetFltDef(float *out, tInfos *h, const char *key, float def)
{
    return getNumDef(out, h, key, def, toFloat);
}
extern "C" int InfoSetFlt(tInfos *h, const char *key, float value)
{
    return setFmt(h, key, "%g", static_cast<double>(value));
}

// ---- text keys ----------------------------------------------------------------------------------

extern "C" int InfoGetTxt(char ***out, tInfos *h, const char *key)
{
    return getTxtLines(h, key, out) ? -1 : 0;
}

extern "C" int InfoGetTxtDef(char ***out, tInfos *h, const char *key, char **def)
{
    // The result also tells who owns the list: on 0 it is a new array, on 1 it is the caller's own
    // def, on -1 out is untouched.
    int rc = getTxtLines(h, key, out);
    if (rc == 1 && out)
        *out = def;
    return rc;
}

extern "C" int InfoSetTxtN(tInfos *h, const char *key, int n, const char *const *lines)
{
    Line *l = lineForSet(h, key);
    if (!l)
        return -1;
    l->kind = kTextKey;
    // The value of a text key lies in the lines behind it, so the key line itself is emptied and
    // its reference mark cleared.
    setLineText(l, "");
    l->hasRefs = 0;
    l->flags = static_cast<uint8_t>((l->flags & ~kNew) | kChanged | kRead);
    return setTextLines(h, l, n, lines);
}

extern "C" int InfoSetTxt(tInfos *h, const char *key, const char *const *lines)
{
    return InfoSetTxtN(h, key, -1, lines);
}

extern "C" int InfoSetTxtV(tInfos *h, const char *key, const char *line, ...)
{
    va_list ap;
    va_start(ap, line);
    // With -1 as the count, the collected list has to end with a null pointer.
    std::vector<const char *> v = collectArgs(line, ap);
    va_end(ap);
    return InfoSetTxtN(h, key, -1, v.data());
}

extern "C" int InfoTxtAppendN(tInfos *h, const char *key, int n, const char *const *lines)
{
    if (!h || !key || !*key)
        return fail(InfoErr_BadKey);
    Line *l = lookup(h, key, true);
    // A string key is refused rather than converted, so its value is not lost by appending.
    if (l && l->kind == kKey)
        return fail(InfoErr_KeyType);
    // A missing key, or a name that is just a section, first becomes an empty text key.
    // InfoSetTxtN returns only a status, hence the second lookup.
    if (!l || l->kind != kTextKey) {
        if (InfoSetTxtN(h, key, 0, nullptr))
            return -1;
        l = lookup(h, key, true);
    }
    l->flags |= kRead;
    // Inserted behind the last line of the group, so existing lines stay in front.
    return setTextLines(h, lastGroupLine(l), n, lines);
}

extern "C" int InfoTxtAppendV(tInfos *h, const char *key, const char *line, ...)
{
    va_list ap;
    va_start(ap, line);
    std::vector<const char *> v = collectArgs(line, ap);
    va_end(ap);
    return InfoTxtAppendN(h, key, -1, v.data());
}

extern "C" int InfoTxtAppendF(tInfos *h, const char *key, const char *fmt, ...)
{
    if (!h)
        return fail(InfoErr_BadKey);
    va_list ap;
    va_start(ap, fmt);
    std::string text = formatV(h, fmt, ap);
    va_end(ap);
    // The whole formatted text is added as a single line.
    const char *lines[] = {text.c_str(), nullptr};
    return InfoTxtAppendN(h, key, 1, lines);
}

// ---- fetch --------------------------------------------------------------------------------------

extern "C" char *InfoFetchStr(tInfos *h, const char *key, int sep)
{
    Line *l = lookupRead(h, key);
    // A missing key gives an allocated empty string, so the result can be released the same way in
    // each case; the error code shows the difference from an empty value.
    if (!l)
        return heapDup("");
    if (l->kind == kKey)
        return heapDup(lineValue(h, l));
    std::vector<char *> v;
    textLines(h, l, v);
    // InfoJoinTxt gets no count, so the closing null marks the end of the list.
    v.push_back(nullptr);
    return InfoJoinTxt(v.data(), sep);
}

extern "C" char **InfoFetchTxt(tInfos *h, const char *key)
{
    Line *l = lookupRead(h, key);
    std::vector<char *> v;
    // A string key is returned as a list of one line, a missing key as an empty list.
    if (l && l->kind == kKey)
        v.push_back(const_cast<char *>(lineValue(h, l)));
    else if (l)
        textLines(h, l, v);
    v.push_back(nullptr);
    return InfoDupTxt(v.data());
}

// ---- iterator -----------------------------------------------------------------------------------

struct tInfoIter {
    // Needed after InfoIStart too, because values are looked up on request; the handle has to live
    // as long as the iteration.
    tInfos *h = nullptr;
    int type = 0;
    // Index of the next key to hand out.
    size_t pos = 0;
    std::vector<std::string> keys; // full keys, copied at start
    std::vector<size_t> nameAt;    // offset of the last component in each key
};

extern "C" tInfoIter *InfoINew(void)
{
    return new tInfoIter;
}

extern "C" int InfoIDelete(tInfoIter *it)
{
    delete it;
    return 0;
}

extern "C" const char *InfoPeekStr(tInfos *h, const char *key)
{
    if (!h || !key)
        return nullptr;
    // A quiet look at the file's line: it is not marked as read, overrides are not considered, and
    // a missing key or other kind simply gives null.
    Node *n = findNode(h, key, std::strlen(key));
    Line *l = n ? n->line : nullptr;
    return l && l->kind == kKey ? lineValue(h, l) : nullptr;
}

extern "C" int InfoIStart(tInfoIter *it, tInfos *h, const char *prefix, int type)
{
    if (!it)
        return 0;
    it->h = h;
    it->type = type;
    it->pos = 0;
    // Emptied before the arguments are checked, so after a rejected start the iterator is at its
    // end and holds no keys of an earlier run.
    it->keys.clear();
    it->nameAt.clear();
    if (!h || type < 0 || type > 3)
        return 0;
    // Key values set since the handle was last brought up to date are applied first, so that the
    // listing reflects them.
    if (h->kvGenSeen != lib().kvGen)
        applyKeyValues(h);
    Node *base = !prefix || !*prefix ? h->root : findNode(h, prefix, std::strlen(prefix));
    if (!base)
        return 0;
    std::vector<Node *> nodes;
    listNodes(h, base, type, nodes);
    for (Node *n : nodes) {
        // The path is copied by length, and the name is kept as an offset into it: for "Env.Kind"
        // with the name "Kind" the offset is 4. The copies let callers change the handle while
        // iterating.
        it->keys.emplace_back(n->path, n->pathLen);
        it->nameAt.push_back(static_cast<size_t>(n->name - n->path));
    }
    return static_cast<int>(it->keys.size());
}

extern "C" int InfoIReset(tInfoIter *it)
{
    if (!it)
        return 0;
    // Goes back to the first key of the same list; keys added since InfoIStart do not appear.
    it->pos = 0;
    return static_cast<int>(it->keys.size());
}

extern "C" int InfoIGetKey(const char **key, tInfoIter *it)
{
    if (!it || it->pos >= it->keys.size())
        return 0;
    size_t i = it->pos++;
    // Type 1 gives just the last component, the other types the full key. The pointer leads into
    // the iterator's copy and ends with the next InfoIStart or InfoIDelete.
    if (key)
        *key = it->keys[i].c_str() + (it->type == 1 ? it->nameAt[i] : 0);
    return 1;
}

namespace {
// Advances the iterator to the next key: 1 with its file line of the wanted kind in l, 0 at the end,
// -1 when the key has no line or one of the other kind.
int iterNext(tInfoIter *it, const char **key, uint8_t kind, Line *&l)
{
    if (!it || it->pos >= it->keys.size())
        return 0;
    // The position moves on before the key is checked, so a caller that gets -1 can go on with the
    // next key. The key is handed out in that case too, in full whatever the type.
    const std::string &k = it->keys[it->pos++];
    if (key)
        *key = k.c_str();
    // The key may have been removed or changed its kind since InfoIStart, so it is looked up
    // afresh.
    l = lookup(it->h, k.c_str(), true);
    if (!l || l->kind == kSection)
        return fail(InfoErr_NoKey);
    if (l->kind != kind)
        return fail(InfoErr_KeyType);
    l->flags |= kRead;
    return 1;
}

template <class T, class Conv> int iterNum(const char **key, T *value, tInfoIter *it, Conv conv)
{
    Line *l = nullptr;
    int rc = iterNext(it, key, kKey, l);
    // value is written only on 1; passing null steps over the value.
    if (rc == 1 && value)
        *value = conv(lineValue(it->h, l));
    return rc;
}
} // namespace

extern "C" int InfoIGetStr(const char **key, const char **value, tInfoIter *it)
{
    // The converter returns the text pointer unchanged, so strings share the path of the numbers.
    return iterNum(key, value, it, [](const char *s) { return s; });
}
extern "C" int InfoIGetLLong(const char **key, long long *value, tInfoIter *it)
{
    return iterNum(key, value, it, toLLong);
}
extern "C" int InfoIGetLong(const char **key, long *value, tInfoIter *it)
{
    return iterNum(key, value, it, [](const char *s) { return std::strtol(s, nullptr, 10); });
}
extern "C" int InfoIGetInt(const char **key, int *value, tInfoIter *it)
{
    return iterNum(key, value, it, toInt);
}
extern "C" int InfoIGetDbl(const char **key, double *value, tInfoIter *it)
{
    return iterNum(key, value, it, toDouble);
}
extern "C" int InfoIGetFlt(const char **key, float *value, tInfoIter *it)
{
    return iterNum(key, value, it, toFloat);
}

extern "C" int InfoIGetTxt(const char **key, char ***lines, tInfoIter *it)
{
    Line *l = nullptr;
    int rc = iterNext(it, key, kTextKey, l);
    if (rc == 1 && lines) {
        std::vector<char *> v;
        // As with InfoGetTxt, the array is new, but its strings are not copies.
        textLines(it->h, l, v);
        *lines = toArray(v);
    }
    return rc;
}

extern "C" int InfoIGetBin(const char **key, void **data, int *size, tInfoIter *it)
{
    Line *l = nullptr;
    int rc = iterNext(it, key, kTextKey, l);
    // Undecodable content gives -1, and the iterator has already moved past the key.
    if (rc == 1 && binFromLine(it->h, l, data, size) != 0)
        return -1;
    return rc;
}
