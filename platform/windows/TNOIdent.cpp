// TNOIdent.cpp — the identification scan of a TNO MF-Tyre/MF-Swift library file: the first complete
// "DELFT-TYRE MF-Tyre/MF-Swift <version>" among its bytes, read in blocks and bounded to the version
// buffer. Plain C++ on the C runtime, so the Windows cross-build checks it as it is.
#include "TNOIdent.h"

#include <cstdio>
#include <cstring>

namespace {

// Reads a file in blocks, one character at a time with one character of look-back, as the scan
// needs: a character that breaks a match is read again as the possible start of the next one.
class Reader {
public:
    explicit Reader(FILE *f) : f_(f) {}
    int peek()
    {
        if (pos_ == len_ && !fill())
            return EOF;
        return static_cast<unsigned char>(buf_[pos_]);
    }
    // Moves to the next occurrence of c (left unread); false at the end of the file.
    bool skipTo(char c)
    {
        for (;;) {
            if (pos_ == len_ && !fill())
                return false;
            const void *at = std::memchr(buf_ + pos_, c, len_ - pos_);
            if (at != nullptr) {
                pos_ = size_t(static_cast<const char *>(at) - buf_);
                return true;
            }
            pos_ = len_;
        }
    }
    int get()
    {
        const int c = peek();
        if (c != EOF)
            ++pos_;
        return c;
    }

private:
    bool fill()
    {
        if (f_ == nullptr || eof_)
            return false;
        len_ = std::fread(buf_, 1, sizeof buf_, f_);
        pos_ = 0;
        eof_ = len_ == 0;
        return len_ > 0;
    }
    FILE *f_;
    char buf_[1 << 16];
    size_t pos_ = 0, len_ = 0;
    bool eof_ = false;
};

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Matches a literal as a formatted read does: each character must follow; the first one that does
// not stays unread.
bool literal(Reader &r, const char *text)
{
    for (const char *p = text; *p != '\0'; ++p) {
        if (r.peek() != static_cast<unsigned char>(*p))
            return false;
        r.get();
    }
    return true;
}

void skipSpace(Reader &r)
{
    while (isSpace(r.peek()))
        r.get();
}

} // namespace

extern "C" {

int TNO_ScanIdent(FILE *file, char version[TNO_VERSION_SIZE])
{
    std::memset(version, 0, TNO_VERSION_SIZE);
    Reader r(file);
    // Most of a library is no identification: the scan jumps from one D to the next.
    while (r.skipTo('D')) {
        r.get();
        if (!literal(r, "ELFT-TYRE"))
            continue;
        skipSpace(r);
        if (!literal(r, "MF-Tyre/MF-Swift"))
            continue;
        skipSpace(r);
        if (r.peek() == EOF)
            break;
        int n = 0;
        while (n < TNO_VERSION_SIZE - 1 && r.peek() != EOF && !isSpace(r.peek()))
            version[n++] = static_cast<char>(r.get());
        version[n] = '\0';
        return 1;
    }
    return 0;
}

} // extern "C"
