// InfoWrite.cpp — the infofile writer: the first line, then every line of the handle in order;
// unchanged lines from their raw text, changed or created lines generated in 1.1 (or 1.0) syntax so
// that a file read, changed and written again differs only in what was changed.
#include "InfoPriv.h"
#include "VQMem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace info;

namespace {

inline bool isWhite(char c) { return c == ' ' || c == '\t'; }
inline bool isSep(char c) { return c == ':' || c == '=' || c == '[' || c == ']'; }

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

const char *text(const char *s) { return s ? s : ""; }

void generate(std::string &o, const Line *l, bool v1)
{
    switch (l->kind) {
    case kComment:
        o += text(l->value);
        break;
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
    default:
        o += text(l->raw);
        break;
    }
}

// Opens the output stream. Returns null with InfoErrno set on failure.
FILE *openOut(const char *name, bool &isStd)
{
    isStd = true;
    if (std::strcmp(name, "stdout") == 0)
        return stdout;
    if (std::strcmp(name, "stderr") == 0)
        return stderr;
    isStd = false;
    struct stat st;
    if (stat(name, &st) == 0 && !S_ISREG(st.st_mode)) {
        setErr(InfoErr_BadFileName);
        return nullptr;
    }
    // Opened without truncating; writeFile cuts the file to its new length after writing. Truncating
    // a file to nothing waits, on ext4, for the writeback of its last contents, which a program
    // rewriting its files at every start (the exported configuration) would wait for every time.
    const int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    FILE *fp = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!fp) {
        setErr(InfoErr_Write, errno);
        if (fd >= 0)
            close(fd);
    }
    return fp;
}

int writeFile(tInfos *h, const char *name, bool v1)
{
    setErr(0);
    if (!h || !name || !*name)
        return fail(InfoErr_BadFileName);
    h->fileName = name;
    h->hasFileName = true;
    bool isStd = false;
    FILE *fp = openOut(name, isStd);
    if (!fp)
        return -1;
    std::string out;
    buildOutput(h, out, v1);
    // Unlike a silent short write, a full disk or a failing close is reported: the file is damaged.
    bool ok = VQ_FWrite(out.data(), 1, out.size(), fp) == out.size();
    int sysErr = ok ? 0 : errno;
    if (!isStd && ok && (std::fflush(fp) != 0 || ftruncate(fileno(fp), off_t(out.size())) != 0)) {
        ok = false;
        sysErr = errno;
    }
    if (!isStd && !ok && ftruncate(fileno(fp), 0) != 0) {
        // best effort: a failed write should not leave the old file's tail behind the new text
    }
    if (isStd) {
        if (std::fflush(fp) != 0 && ok) {
            ok = false;
            sysErr = errno;
        }
    } else if (std::fclose(fp) != 0 && ok) {
        ok = false;
        sysErr = errno;
    }
    return ok ? 0 : fail(InfoErr_Write, sysErr);
}

}  // namespace

void info::buildOutput(tInfos *h, std::string &o, bool v1)
{
    o.clear();
    o += v1 ? "#INFOFILE1 - Do not remove this line!\n" : "#INFOFILE1.1 - Do not remove this line!\n";
    const bool regenerate = !v1 && h->version <= 1000;
    bool headRaw = true;   // continuation lines follow the fate of the line they continue
    for (const Line *l = h->first; l; l = l->next) {
        if (l->cont) {
            if (!headRaw)
                continue;   // the generated line holds its continuations
            o += text(l->raw);
        } else if ((l->flags & kChanged) || regenerate || !l->raw) {
            headRaw = l->kind == kUnrec;   // unrecognised lines are always written as read
            generate(o, l, v1);
        } else {
            headRaw = true;
            o += l->raw;
        }
        o += '\n';
    }
}

extern "C" int InfoWrite(tInfos *h, const char *name) { return writeFile(h, name, false); }

extern "C" int InfoWrite_v1(tInfos *h, const char *name) { return writeFile(h, name, true); }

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
}  // namespace

extern "C" int InfoWriteKeyOrder(tInfos *h, FILE *fp)
{
    if (!h || !fp)
        return fail(InfoErr_Internal);
    std::string o;
    dumpNode(h, h->root, o);
    return VQ_FWrite(o.data(), 1, o.size(), fp) == o.size() ? 0 : fail(InfoErr_Write, errno);
}
