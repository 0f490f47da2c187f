// InfoWrite.cpp — the infofile writer: the first line, then every line of the handle in order;
// unchanged lines from their raw text, changed or created lines generated in 1.1 (or 1.0) syntax so
// that a file read, changed and written again differs only in what was changed.
#include "InfoPriv.h"
#include "PathUtils.h"
#include "VQMem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace info;

namespace {

inline bool isWhite(char c)
{
    return c == ' ' || c == '\t';
}
inline bool isSep(char c)
{
    return c == ':' || c == '=' || c == '[' || c == ']';
}

// Key form. Keys with two or more separators are quoted and have the separators escaped as well,
// since the 1.1 scanner treats them as separators even inside a quoted key.
void putKey(std::string &o, const char *key)
{
    size_t len = std::strlen(key);
    int seps = 0;
    for (size_t i = 0; i < len; ++i)
        seps += isSep(key[i]);
    bool quote = len > 0 && (isWhite(key[0]) || isWhite(key[len - 1]) || seps >= 2);
    if (quote)
        o += '"';
    for (size_t i = 0; i < len; ++i) {
        char c = key[i];
        if (c == '\n') {
            o += "\\n";
            continue;
        }
        if (c == '\r') {
            o += "\\r";
            continue;
        }
        // a leading "#" or "!" would turn the line into a comment or a directive, a leading "."
        // into a key relative to the section
        if (c == '"' || c == '\\' || isSep(c) || (i == 0 && (c == '.' || (!quote && (c == '#' || c == '!')))))
            o += '\\';
        o += c;
    }
    if (quote)
        o += '"';
}

void putValue(std::string &o, const char *v, bool textLine)
{
    size_t len = std::strlen(v);
    if (textLine && len == 0) {
        o += "\"\"";
        return;
    }
    bool quote = len > 0 && (isWhite(v[0]) || v[0] == '"' || isWhite(v[len - 1]));
    if (quote)
        o += '"';
    for (size_t i = 0; i < len; ++i) {
        char c = v[i];
        if (c == '\n')
            o += "\\n";
        else if (c == '\r')
            o += "\\r";
        else if (c == '\\' || (quote && c == '"'))
            (o += '\\') += c;
        else
            o += c;
    }
    if (quote)
        o += '"';
}

// 1.0 values: quoted when empty or with white space at an end; LF and CR cannot be escaped there.
void putValueV1(std::string &o, const char *v)
{
    size_t len = std::strlen(v);
    bool quote = len == 0 || isWhite(v[0]) || isWhite(v[len - 1]);
    if (quote)
        o += '"';
    for (size_t i = 0; i < len; ++i) {
        if (v[i] == '"' || v[i] == '\\')
            o += '\\';
        o += v[i];
    }
    if (quote)
        o += '"';
}

const char *text(const char *s)
{
    return s ? s : "";
}

void generate(std::string &o, const Line *l, bool v1)
{
    switch (l->kind) {
    case kComment: o += text(l->value); break;
    case kSection:
        o += '[';
        putKey(o, text(l->key));
        o += ']';
        break;
    case kKey:
        putKey(o, text(l->key));
        if (v1) {
            o += " = ";
            putValueV1(o, text(l->value));
        } else {
            o += " =";
            if (l->value && *l->value) {
                o += ' ';
                putValue(o, l->value, false);
            }
        }
        break;
    case kTextKey:
        putKey(o, text(l->key));
        o += ':';
        break;
    case kText:
        o += '\t';
        if (v1)
            putValueV1(o, text(l->value));
        else
            putValue(o, text(l->value), true);
        break;
    default: o += text(l->raw); break;
    }
}

// True when a line the 1.0 writer must generate holds a line feed or carriage return in its key or
// value: that format cannot escape them. Written raw they would end the line, so that the rest of a
// value is read back as a line of its own (a key where there was none).
bool v1CannotHold(const tInfos *h)
{
    for (const Line *l = h->first; l; l = l->next) {
        if (l->cont || !((l->flags & kChanged) || !l->raw) || l->kind == kComment || l->kind == kUnrec)
            continue;
        if ((l->key && std::strpbrk(l->key, "\n\r")) ||
            (l->kind != kSection && l->value && std::strpbrk(l->value, "\n\r")))
            return true;
    }
    return false;
}

int writeFile(tInfos *h, const char *name, bool v1)
{
    setErr(0);
    if (!h || !name || !*name)
        return fail(InfoErr_BadFileName);
    h->fileName = name;
    h->hasFileName = true;
    if (v1 && v1CannotHold(h))
        return fail(InfoErr_Write, EINVAL); // nothing written: an old file stays as it was
    std::string out;
    FILE *stream = std::strcmp(name, "stdout") == 0 ? stdout : std::strcmp(name, "stderr") == 0 ? stderr : nullptr;
    if (stream) {
        buildOutput(h, out, v1);
        const bool ok = VQ_FWrite(out.data(), 1, out.size(), stream) == out.size() && std::fflush(stream) == 0;
        return ok ? 0 : fail(InfoErr_Write, errno);
    }
    // Written beside and renamed over the old file: a program killed meanwhile leaves the old file
    // or the new one whole, never the new text followed by the old one's tail.
    tPathOut o;
    const int rc = PathOutOpen(&o, name, nullptr);
    if (rc == -2)
        return fail(InfoErr_BadFileName);
    if (rc != 0)
        return fail(InfoErr_Write, errno);
    buildOutput(h, out, v1);
    // Unlike a silent short write, a full disk or a failing close is reported: the file is damaged.
    const bool ok = VQ_FWrite(out.data(), 1, out.size(), o.fp) == out.size();
    const int sysErr = ok ? 0 : errno;
    if (PathOutClose(&o, ok ? 1 : 0, nullptr) != 0 || !ok)
        return fail(InfoErr_Write, ok ? errno : sysErr);
    return 0;
}

} // namespace

void info::buildOutput(tInfos *h, std::string &o, bool v1)
{
    o.clear();
    o += v1 ? "#INFOFILE1 - Do not remove this line!\n" : "#INFOFILE1.1 - Do not remove this line!\n";
    const bool regenerate = !v1 && h->version <= 1000;
    bool headRaw = true; // continuation lines follow the fate of the line they continue
    for (const Line *l = h->first; l; l = l->next) {
        if (l->cont) {
            if (!headRaw)
                continue; // the generated line holds its continuations
            o += text(l->raw);
        } else if ((l->flags & kChanged) || regenerate || !l->raw) {
            headRaw = l->kind == kUnrec; // unrecognised lines are always written as read
            generate(o, l, v1);
        } else {
            headRaw = true;
            o += l->raw;
        }
        o += '\n';
    }
}

extern "C" int InfoWrite(tInfos *h, const char *name)
{
    return writeFile(h, name, false);
}

extern "C" int InfoWrite_v1(tInfos *h, const char *name)
{
    return writeFile(h, name, true);
}

extern "C" char *InfoWriteString(tInfos *h)
{
    setErr(0);
    if (!h) {
        setErr(InfoErr_Internal);
        return nullptr;
    }
    std::string out;
    buildOutput(h, out, false);
    char *copy = static_cast<char *>(std::malloc(out.size() + 1));
    if (copy)
        std::memcpy(copy, out.c_str(), out.size() + 1);
    return copy;
}

namespace {
void dumpNode(tInfos *h, Node *n, std::string &o)
{
    if (n->line && n->line->kind != kSection) {
        const Line *end = groupEnd(n->line);
        for (const Line *l = n->line;; l = l->next) {
            if (!l->cont) {
                generate(o, l, false);
                o += '\n';
            }
            if (l == end)
                break;
        }
    }
    sortKids(n);
    auto **kids = static_cast<Node **>(n->kids.data);
    for (int i = 0; i < n->kids.len; ++i)
        if (kids[i]->ownerGen == -1)
            dumpNode(h, kids[i], o);
}
} // namespace

extern "C" int InfoWriteKeyOrder(tInfos *h, FILE *fp)
{
    if (!h || !fp)
        return fail(InfoErr_Internal);
    std::string o;
    dumpNode(h, h->root, o);
    return VQ_FWrite(o.data(), 1, o.size(), fp) == o.size() ? 0 : fail(InfoErr_Write, errno);
}
