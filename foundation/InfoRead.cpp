// InfoRead.cpp — the infofile reader: cuts a file or memory block into line records, recognises the
// first line and format version, scans every logical line by the 1.1 or 1.0 rules (continuation,
// quoting, escapes, sections, relative keys, text keys), resolves includes and collects parse errors.
#include "InfoPriv.h"
#include "VQMem.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace info;

namespace {

constexpr size_t kMaxKey = 511;
// What one read may take in, included files counted: an include fan-out of a few kilobytes, or a
// file of empty lines (each costs a line record), must not take the memory of the machine.
constexpr size_t kMaxLines = size_t(1) << 22;
constexpr size_t kMaxBytes = size_t(1) << 31;
constexpr int kMaxIncludes = 1000;

// The lines of a text block as cutText counts them.
size_t lineCount(const char *text, size_t len)
{
    size_t n = 0;
    for (const char *p = text, *end = text + len;
         (p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)))); ++p)
        ++n;
    return len > 0 && text[len - 1] != '\n' ? n + 1 : n;
}

// False when the block would take the read past its limits; else it is counted.
bool takeLines(tInfos *h, const char *text, size_t len)
{
    const size_t n = lineCount(text, len);
    if (n > kMaxLines - h->readLines || len > kMaxBytes - h->readBytes)
        return false;
    h->readLines += n;
    h->readBytes += len;
    return true;
}

inline bool isWhite(char c)
{
    return c == ' ' || c == '\t';
}

// Characters the scanner must look at one by one; all others are copied in runs.
constexpr std::array<bool, 256> specials(const char *set)
{
    std::array<bool, 256> t{};
    t[0] = true;
    for (; *set; ++set)
        t[static_cast<unsigned char>(*set)] = true;
    return t;
}
constexpr std::array<bool, 256> kSpecialKey = specials("\\\"=:[]");
constexpr std::array<bool, 256> kSpecialValue = specials("\\");

// Scans the physical lines of one logical line into a work buffer: key characters first, then the
// value; the separator is not copied. Significant characters end at sigEnd.
class Scanner {
public:
    bool v11 = true;
    bool textLine = false;
    std::string buf;
    std::string section;
    size_t sigEnd = 0;
    size_t lastEsc = std::string::npos; // buffer position of the last character taken via backslash
    int sep = 0;                        // '=', ':', ']' or 0
    size_t keyEnd = 0, valStart = 0;
    bool keyQuoted = false;
    bool firstEscaped = false; // "\." at the start: a key that really begins with a dot
    const char *msgs[4];
    int nMsgs = 0;

    void reset(bool version11, bool text)
    {
        v11 = version11;
        textLine = text;
        buf.clear();
        section.clear();
        sigEnd = keyEnd = valStart = 0;
        lastEsc = std::string::npos;
        sep = 0;
        keyQuoted = false;
        firstEscaped = false;
        nMsgs = 0;
    }

    // Scans one physical line starting at its first non-white character. Returns true when the line
    // asks to be continued by the next one.
    bool scan(const char *p, bool first)
    {
        bool valueMode = textLine;
        bool quoted = false;
        size_t quoteStart = 0;
        // a text line is all value: its "=", ":" and brackets are text, in 1.0 as in 1.1
        bool sepHere = textLine;
        bool bracket = false;
        bool keyStart = first && !textLine;
        bool cont = false;

        if (textLine && first && *p == '"') {
            quoted = true;
            quoteStart = buf.size();
            ++p;
        }
        for (char c;;) {
            // a run of ordinary characters is copied in one piece
            const bool *special = (valueMode && v11) ? kSpecialValue.data() : kSpecialKey.data();
            const char *run = p;
            while (!special[static_cast<unsigned char>(*p)])
                ++p;
            if (p != run) {
                buf.append(run, p - run);
                keyStart = false;
                if (quoted || textLine) {
                    sigEnd = buf.size();
                } else {
                    const char *e = p;
                    while (e != run && isWhite(e[-1]))
                        --e;
                    if (e != run)
                        sigEnd = buf.size() - (p - e);
                }
            }
            if ((c = *p) == 0)
                break;
            if (c == '\\') {
                if (!p[1]) {
                    cont = true;
                    break;
                }
                char n = p[1];
                if (v11)
                    n = n == 'n' ? '\n' : n == 'r' ? '\r' : n;
                if (buf.empty())
                    firstEscaped = true;
                buf += n;
                lastEsc = buf.size() - 1;
                sigEnd = buf.size();
                p += 2;
                keyStart = false;
                continue;
            }
            if (!v11) {
                if (c == '"') {
                    quoted = !quoted;
                    ++p;
                    keyStart = false;
                    continue;
                }
                if (!quoted && !sepHere) {
                    if (c == '=' || c == ':') {
                        endKey(c);
                        sepHere = true;
                        p = skipWhite(p + 1);
                        valStart = sigEnd = buf.size();
                        continue;
                    }
                    if (c == '[') {
                        bracket = true;
                    } else if (c == ']' && bracket) {
                        section.assign(buf, buf.empty() ? 0 : 1, std::string::npos);
                        sep = ']';
                        return false; // the rest of the line is not used
                    }
                }
            } else if (!valueMode && !sepHere) {
                if (c == '"' && keyStart) {
                    keyQuoted = true;
                    keyStart = false;
                    ++p;
                    continue;
                }
                if (c == '=' || c == ':') {
                    endKey(c);
                    sepHere = true;
                    p = skipWhite(p + 1);
                    if (c == '=') {
                        valueMode = true;
                        if (*p == '"') {
                            quoted = true;
                            ++p;
                        }
                    }
                    valStart = sigEnd = quoteStart = buf.size();
                    continue;
                }
                if (c == '[' && first && keyStart && buf.empty()) {
                    bracket = true;
                    p = skipWhite(p + 1);
                    continue; // keyStart stays: a quoted section name is allowed
                }
                if (c == ']' && bracket) {
                    size_t end = buf.size();
                    if (keyQuoted && sigEnd > 0 && buf[sigEnd - 1] == '"' && lastEsc != sigEnd - 1)
                        end = sigEnd - 1;
                    section.assign(buf, 0, end);
                    sep = ']';
                    return false;
                }
            }
            buf += c;
            if (!isWhite(c) || quoted || textLine)
                sigEnd = buf.size();
            keyStart = false;
            ++p;
        }
        if (quoted) {
            if (!v11) {
                addMsg("Unbalanced double quotes.");
                cont = false;
            } else if (buf.size() > quoteStart && buf.back() == '"' && lastEsc != buf.size() - 1) {
                buf.pop_back();
            } else {
                addMsg("No closing double quotes.");
            }
            sigEnd = buf.size();
        }
        if (cont)
            sigEnd = buf.size(); // white space before the backslash belongs to the content
        return cont;
    }

private:
    static const char *skipWhite(const char *p)
    {
        while (isWhite(*p))
            ++p;
        return p;
    }
    void endKey(int c)
    {
        size_t e = sigEnd;
        if (keyQuoted && e > 0 && buf[e - 1] == '"' && lastEsc != e - 1)
            --e;
        buf.resize(e);
        keyEnd = e;
        sep = c;
    }
    void addMsg(const char *m)
    {
        if (nMsgs < 4)
            msgs[nMsgs++] = m;
    }
};

struct ParseState {
    std::string prefix;
    int prevKind = -1;
};

bool allWhite(const char *s)
{
    for (; *s; ++s)
        if (!isWhite(*s))
            return false;
    return true;
}

// The first line: "#", a word of at most 8 letters, a major and optionally "." and a minor number.
bool firstLineVersion(const char *s, bool &isInfofile, long long &version)
{
    while (isWhite(*s))
        ++s;
    if (*s++ != '#')
        return false;
    const char *word = s;
    while (((*s | 0x20) >= 'a' && (*s | 0x20) <= 'z'))
        ++s;
    size_t wlen = s - word;
    if (wlen == 0 || wlen > 8 || !(*s >= '0' && *s <= '9'))
        return false;
    long long major = 0, minor = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
        major = std::min(major * 10 + (*s - '0'), 1000000000LL);
    if (*s == '.' && s[1] >= '0' && s[1] <= '9')
        for (++s; *s >= '0' && *s <= '9'; ++s)
            minor = std::min(minor * 10 + (*s - '0'), 1000000000LL);
    isInfofile = wlen == 8 && strncasecmp(word, "infofile", 8) == 0;
    version = major * 1000 + minor;
    return true;
}

// Appends the lines of a text block (capacity len + 1) to the handle. Returns 0, or the error code
// 4 (foreign bytes) or 5 (version). *firstNew receives the first new line.
int cutText(tInfos *h, TextBlock block, size_t len, Line **firstNew)
{
    *firstNew = nullptr;
    char *text = block.get();
    int foreign = 0;
    for (size_t i = 0; i < len && i < 50; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!(c == '\t' || c == '\n' || c == '\f' || c == '\r' || (c >= 0x20 && c <= 0x7E)))
            ++foreign;
    }
    if (foreign > 4)
        return InfoErr_FileData;
    if (len == 0 || text[len - 1] != '\n')
        text[len++] = '\n';
    int lineNo = 0;
    Line *before = h->last;
    for (char *p = text, *end = text + len; p < end;) {
        char *nl = static_cast<char *>(std::memchr(p, '\n', end - p));
        const bool nulCut = std::memchr(p, '\0', size_t(nl - p)) != nullptr;
        *nl = 0;
        if (nl > p && nl[-1] == '\r')
            nl[-1] = 0;
        Line *l = lineNew();
        l->raw = p;
        l->lineNo = ++lineNo;
        if (nulCut)
            l->misc |= kNulCut;
        appendLine(h, l);
        p = nl + 1;
    }
    h->blocks.push_back(std::move(block));
    Line *first = before ? before->next : h->first;
    bool isInfofile = false;
    long long version = 0;
    if (firstLineVersion(first->raw, isInfofile, version) && isInfofile) {
        h->version = static_cast<int>(std::min(version, 1000000000LL));
        Line *next = first->next;
        unlinkLine(h, first);
        lineFree(first);
        first = next;
    } else {
        h->version = 1000;
        if (std::strncmp(first->raw, "#@@_", 4) == 0) {
            Line *next = first->next;
            unlinkLine(h, first);
            lineFree(first);
            first = next;
        }
    }
    *firstNew = first;
    return h->version > 1001 ? InfoErr_Version : 0;
}

// Reads a whole regular file into a block with one spare byte. Returns 0 or the error code 6 / 3.
int slurp(const char *path, TextBlock &block, size_t &len, size_t limit, int &sysErr)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); // non-blocking: a FIFO must not hang us
    if (fd < 0) {
        sysErr = errno;
        return InfoErr_Read;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        sysErr = errno;
        close(fd);
        return InfoErr_Read;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return InfoErr_FileType;
    }
    // The size only hints: sized files of /proc say 0 or lie, so the block grows with what arrives.
    size_t hint = std::min<size_t>(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0, size_t(64) << 20);
    size_t cap = std::min(hint, limit) + 1;
    block.reset(static_cast<char *>(VQ_TryMalloc(cap + 1)));
    len = 0;
    while (block && len < limit) {
        if (len == cap) {
            size_t ncap = std::min(cap * 2, limit);
            if (!VQ_TryResize(block, ncap + 1)) {
                block.reset();
                break;
            }
            cap = ncap;
        }
        ssize_t n = ::read(fd, block.get() + len, std::min(cap, limit) - len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            sysErr = errno;
            close(fd);
            return InfoErr_Read;
        }
        if (n == 0)
            break;
        len += static_cast<size_t>(n);
    }
    close(fd);
    if (!block) { // no memory for a block of the file's size
        sysErr = ENOMEM;
        return InfoErr_Read;
    }
    return 0;
}

constexpr size_t kNoLimit = static_cast<size_t>(2) << 30; // line numbers and sizes are ints

// A whole file; one of 2 GB or more is refused rather than cut short.
int slurpWhole(const char *path, TextBlock &block, size_t &len, int &sysErr)
{
    int code = slurp(path, block, len, kNoLimit, sysErr);
    if (code == 0 && len >= kNoLimit) {
        sysErr = EFBIG;
        return InfoErr_Read;
    }
    return code;
}

void setFileName(tInfos *h, const std::string &name)
{
    h->fileName = name;
    h->hasFileName = true;
}

// A scratch handle for an included file: lines are cut, never parsed; what is left is freed.
struct TempHandle {
    tInfos h;
    ~TempHandle()
    {
        for (Line *l = h.first; l;) {
            Line *next = l->next;
            lineFree(l);
            l = next;
        }
    }
};

void parseLines(tInfos *h, Line *start);

// Include directive: returns the line to go on with.
Line *doInclude(tInfos *h, Line *l, const char *args, ParseState &st)
{
    auto asComment = [&](const std::string &msg) {
        addParseError(h, msg, l);
        l->kind = kComment;
        l->value = const_cast<char *>(l->raw);
        st.prevKind = kComment;
        return l->next;
    };
    const char *q = args;
    while (isWhite(*q))
        ++q;
    if (*q != '"')
        return asComment("Invalid include statement");
    std::string path;
    for (++q; *q && *q != '"'; ++q) {
        if (*q == '\\' && q[1])
            ++q;
        path += *q;
    }
    if (*q != '"')
        return asComment("Invalid include statement");

    std::string dir = h->hasFileName ? dirNameOf(h->fileName) : std::string(".");
    std::string found;
    if (!locateIn(path.c_str(), &dir, false, found))
        found = path;
    FileId id;
    if (++h->readIncludes > kMaxIncludes)
        return asComment("More than " + std::to_string(kMaxIncludes) + " includes, '" + found + "' not read");
    if (fileIdOf(found.c_str(), &id)) {
        bool loop = h->hasTopId && h->topId.dev == id.dev && h->topId.ino == id.ino;
        for (const FileId &f : h->incIds)
            loop |= f.dev == id.dev && f.ino == id.ino;
        if (loop)
            return asComment("Recursive include of '" + found + "'");
    }

    int savedErr = InfoErrno, savedSys = InfoSysErrno;
    TempHandle tmp;
    TextBlock block;
    size_t len = 0;
    int sysErr = 0;
    int code = slurpWhole(found.c_str(), block, len, sysErr);
    Line *firstNew = nullptr;
    if (code == 0 && len > 0 && !takeLines(h, block.get(), len))
        return asComment("More than " + std::to_string(kMaxLines) + " lines or 2 GB with '" + found + "', not read");
    if (code == 0 && len > 0)
        code = cutText(&tmp.h, std::move(block), len, &firstNew);
    if (code) {
        setErr(code, sysErr);
        std::string msg = code == InfoErr_Read ? std::strerror(sysErr) : InfoStrError();
        setErr(savedErr, savedSys);
        return asComment(msg);
    }
    // splice the included lines behind the include line, closed by a generated pop line
    Line *pos = l;
    while (tmp.h.first) {
        Line *x = tmp.h.first;
        unlinkLine(&tmp.h, x);
        insertAfter(h, pos, x);
        pos = x;
    }
    Line *pop = lineNew();
    pop->raw = "!pop";
    pop->lineNo = -1;
    pop->misc = kPopLine;
    insertAfter(h, pos, pop);
    for (auto &b : tmp.h.blocks)
        h->blocks.push_back(std::move(b));
    h->incStack.push_back(found);
    h->incIds.push_back(id);
    l->kind = kComment;
    l->value = const_cast<char *>("");
    l->flags |= kChanged; // written as an empty line; the included lines stand in its place
    st.prevKind = kComment;
    return l->next;
}

Line *doDirective(tInfos *h, Line *l, const char *p, ParseState &st)
{
    size_t wlen = 0;
    while (p[wlen] && !isWhite(p[wlen]))
        ++wlen;
    if (wlen <= 8 && std::strncmp("!include", p, wlen) == 0)
        return doInclude(h, l, p + wlen, st);
    if (wlen >= 2 && wlen <= 4 && std::strncmp("!pop", p, wlen) == 0) {
        if (!h->incStack.empty()) {
            h->incStack.pop_back();
            h->incIds.pop_back();
        }
        Line *next = l->next;
        unlinkLine(h, l);
        lineFree(l);
        return next; // the previous line kind is left as it was
    }
    addParseError(h, "Unknown line type.", l);
    l->kind = kUnrec;
    st.prevKind = kUnrec;
    return l->next;
}

void storeKeyLine(tInfos *h, Line *l, Scanner &sc, ParseState &st)
{
    std::string_view key(sc.buf.data(), sc.keyEnd);
    std::string full;
    if (!key.empty() && key[0] == '.' && !sc.firstEscaped) {
        if (st.prefix.empty()) {
            addParseError(h, "Subkey, but no prefix defined.", l);
            l->kind = kComment;
            l->value = const_cast<char *>(l->raw);
            return;
        }
        full = st.prefix;
        full.append(key);
        l->misc |= kRelKey;
    } else {
        if (!st.prefix.empty() && key.compare(0, st.prefix.size(), st.prefix) != 0)
            st.prefix.clear();
        full.assign(key);
    }
    if (full.size() > kMaxKey)
        full.resize(kMaxKey);
    // A new key's node, key text and value lie one behind the other in the arena, so a look-up
    // in random order waits for one memory access, not one per record.
    Node *n = insertKey(h, full.data(), full.size(), -1, true);
    l->key = n && n->inArena ? const_cast<char *>(n->path) : h->arena.dup(full.data(), full.size());
    if (l->kind == kKey) {
        size_t vlen = sc.sigEnd > sc.valStart ? sc.sigEnd - sc.valStart : 0;
        l->value = h->arena.dup(sc.buf.data() + sc.valStart, vlen);
        l->hasRefs = scanHasRefs(l->value);
    }
    if (!n)
        return; // the empty key is kept but cannot be addressed
    if (n->line && (n->line->kind == kKey || n->line->kind == kTextKey))
        addParseError(h, "Duplicate key.", l);
    setNodeLine(h, n, l);
}

// A NUL byte ends a line's text where it stands: what follows it on the line would be lost
// without a word (a value "0.<NUL>01" read as 0).
void reportNulCut(tInfos *h, const Line *l)
{
    if ((l->kind == kKey || l->kind == kTextKey) && l->key != nullptr)
        addParseError(h, std::string("NUL byte in the line of '") + l->key + "': the text behind it is not read.", l);
    else
        addParseError(h, "NUL byte in the line: the text behind it is not read.", l);
}

void parseLines(tInfos *h, Line *start)
{
    ParseState st;
    Scanner sc;
    const bool v11 = h->version > 1000;
    for (Line *l = start; l;) {
        const char *raw = l->raw;
        const char *p = raw;
        bool tab = false;
        while (isWhite(*p))
            tab |= *p++ == '\t';
        bool textLine = (st.prevKind == kTextKey || st.prevKind == kText) && (tab || p - raw >= 4);
        if (!textLine && (*p == '#' || *p == '!' || *p == 0)) {
            if (l->misc & kNulCut)
                reportNulCut(h, l);
            if (*p == '!') {
                l = doDirective(h, l, p, st);
                continue;
            }
            l->kind = kComment;
            l->value = const_cast<char *>(raw);
            st.prevKind = kComment;
            l = l->next;
            continue;
        }
        sc.reset(v11, textLine);
        Line *lastPhys = l;
        bool cont = sc.scan(p, true);
        while (cont && lastPhys->next && !(lastPhys->next->misc & kPopLine)) {
            lastPhys = lastPhys->next;
            lastPhys->cont = 1;
            const char *q = lastPhys->raw;
            while (isWhite(*q))
                ++q;
            cont = sc.scan(q, false);
        }
        for (int i = 0; i < sc.nMsgs; ++i)
            addParseError(h, sc.msgs[i], l);

        if (textLine) {
            l->kind = kText;
            l->value = h->arena.dup(sc.buf.data(), sc.buf.size());
            l->hasRefs = scanHasRefs(l->value);
            if (allWhite(l->value))
                l->flags |= kChanged; // the writer normalises empty text lines
        } else if (sc.sep == ']') {
            l->kind = kSection;
            if (sc.section.size() > kMaxKey)
                sc.section.resize(kMaxKey);
            st.prefix = sc.section;
            l->key = h->arena.dup(sc.section.data(), sc.section.size());
            Node *n = insertKey(h, sc.section.data(), sc.section.size(), -1, true);
            if (n && !n->line)
                setNodeLine(h, n, l);
        } else if (sc.sep == '=' || sc.sep == ':') {
            l->kind = sc.sep == '=' ? kKey : kTextKey;
            storeKeyLine(h, l, sc, st);
        } else {
            addParseError(h, "Unknown line type.", l);
            l->kind = kUnrec;
        }
        bool nulCut = l->misc & kNulCut;
        for (Line *c = l->next; c && c != lastPhys->next; c = c->next) {
            c->kind = l->kind;
            nulCut |= (c->misc & kNulCut) != 0;
        }
        if (nulCut)
            reportNulCut(h, l);
        st.prevKind = l->kind;
        l = lastPhys->next;
    }
}

// Cuts and parses a text block; returns 0 or an error code.
int processBlock(tInfos *h, TextBlock block, size_t len)
{
    h->readLines = h->readBytes = 0;
    h->readIncludes = 0;
    if (!takeLines(h, block.get(), len)) {
        addParseError(h, "More than " + std::to_string(kMaxLines) + " lines", nullptr);
        return InfoErr_FileData;
    }
    Line *first = nullptr;
    int code = cutText(h, std::move(block), len, &first);
    if (code)
        return code;
    h->incStack.clear();
    h->incIds.clear();
    parseLines(h, first);
    h->incStack.clear();
    h->incIds.clear();
    return 0;
}

int finishRead(tInfoErrMsg **errs, tInfos *h, int code)
{
    if (code) {
        setErr(code, InfoSysErrno);
        if (code != InfoErr_Read)
            addParseError(h, InfoStrError(), nullptr);
    }
    if (errs)
        *errs = h->errFirst;
    if (code)
        return h->errCount > 0 ? -h->errCount : -1;
    return h->errCount;
}

// A copy with one spare byte; null when there is no memory for it.
TextBlock copyBlock(const char *text, size_t len)
{
    TextBlock block(len < SIZE_MAX ? static_cast<char *>(VQ_TryMalloc(len + 1)) : nullptr);
    if (block && len)
        std::memcpy(block.get(), text, len);
    return block;
}

} // namespace

namespace {
// Common start of reading a named file: fresh error list, located path as the handle's name.
std::string startFileRead(tInfos *h, const char *name)
{
    clearParseErrors(h);
    setErr(0);
    std::string path;
    if (!name || !locateIn(name, nullptr, false, path))
        path = name ? name : "";
    setFileName(h, path);
    h->hasTopId = fileIdOf(path.c_str(), &h->topId);
    return path;
}
} // namespace

extern "C" int InfoRead(tInfoErrMsg **errs, tInfos *h, const char *name)
{
    if (errs)
        *errs = nullptr;
    if (!h)
        return fail(InfoErr_Internal);
    std::string path = startFileRead(h, name);

    TextBlock block;
    size_t len = 0;
    int sysErr = 0;
    int code = slurpWhole(path.c_str(), block, len, sysErr);
    if (code == InfoErr_Read) {
        setErr(code, sysErr);
        addParseError(h, std::strerror(sysErr), nullptr);
        return finishRead(errs, h, code);
    }
    if (code == 0 && len > 0)
        code = processBlock(h, std::move(block), len);
    return finishRead(errs, h, code);
}

extern "C" int InfoReadMem(tInfoErrMsg **errs, tInfos *h, const char *text, size_t len)
{
    if (errs)
        *errs = nullptr;
    if (!h)
        return fail(InfoErr_Internal);
    clearParseErrors(h);
    setErr(0);
    setFileName(h, "memory block");
    h->hasTopId = false;
    int code = 0;
    if (text && len > 0) {
        TextBlock block = copyBlock(text, len);
        if (!block) {
            setErr(InfoErr_Read, ENOMEM);
            addParseError(h, std::strerror(ENOMEM), nullptr);
            return finishRead(errs, h, InfoErr_Read);
        }
        code = processBlock(h, std::move(block), len);
    }
    return finishRead(errs, h, code);
}

extern "C" int InfoReadPart(tInfos *h, const char *name, int n)
{
    if (!h)
        return fail(InfoErr_Internal);
    if (n <= 0)
        n = 2048;
    std::string path = startFileRead(h, name);
    TextBlock block;
    size_t len = 0;
    int sysErr = 0;
    int code = slurp(path.c_str(), block, len, static_cast<size_t>(n), sysErr);
    if (code) {
        setErr(code, sysErr);
        addParseError(h, code == InfoErr_Read ? std::strerror(sysErr) : InfoStrError(), nullptr);
        return -1;
    }
    if (len > 0 && (code = processBlock(h, std::move(block), len)) != 0) {
        setErr(code);
        addParseError(h, InfoStrError(), nullptr);
    }
    return 0;
}
