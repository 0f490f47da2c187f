// ExtInpRead.cpp — the reader of replay files: a text table whose optional first line names the
// columns, one sample per line after it. The file is read in blocks (its size does not matter, only
// the samples kept), each line at most kMaxLine characters, and the values of the selected
// channels are kept with their offset and factor, the reference channel's limits choosing the lines.
#include "ExtInpPriv.h"

#include "Log.h"
#include "PathUtils.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace extinp;

namespace {

inline bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == ':' || c == '\r' || c == '\n' || c == '\v' ||
           c == '\f';
}

// The lines of a file, read in blocks; a line longer than kMaxLine characters is an error.
class LineReader {
public:
    // block: bytes read at a time, up to 1 MiB (a small file needs no more than its size).
    LineReader(int fd, const char *path, size_t block)
        : fd_(fd), path_(path), buf_(std::min(std::max(block, (size_t)4096), kBlock) + kMaxLine + 2)
    {
    }
    ~LineReader() { close(fd_); }
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // 1 with the next line (without its end), 0 at the end of the file, -1 after a logged error.
    int next(std::string_view &line)
    {
        for (;;) {
            const char *nl = static_cast<const char *>(memchr(buf_.data() + pos_, '\n', end_ - pos_));
            if (nl != nullptr || eof_) {
                size_t stop = nl != nullptr ? (size_t)(nl - buf_.data()) : end_;
                if (nl == nullptr && stop == pos_)
                    return 0;
                if (stop - pos_ > (size_t)kMaxLine)
                    return tooLong();
                line = std::string_view(buf_.data() + pos_, stop - pos_);
                pos_ = nl != nullptr ? stop + 1 : stop;
                lineNo_++;
                return 1;
            }
            if (end_ - pos_ > (size_t)kMaxLine)
                return tooLong();
            if (fill() < 0)
                return -1;
        }
    }
    int lineNo() const { return lineNo_; }
    int rewind()
    {
        if (lseek(fd_, 0, SEEK_SET) != 0) {
            LogErrF(EC_Init, "ExtInput: Can't read file '%s': %s", path_, strerror(errno));
            return -1;
        }
        pos_ = end_ = 0;
        eof_ = false;
        lineNo_ = 0;
        return 0;
    }

private:
    static constexpr size_t kBlock = 1 << 20;

    int tooLong()
    {
        LogErrF(EC_Init, "ExtInput: File '%s', line %d: longer than %d characters", path_, lineNo_ + 1, kMaxLine);
        return -1;
    }
    // Moves the unread rest to the front and reads the next block behind it.
    int fill()
    {
        size_t rest = end_ - pos_;
        memmove(buf_.data(), buf_.data() + pos_, rest);
        pos_ = 0;
        end_ = rest;
        for (;;) {
            ssize_t n = read(fd_, buf_.data() + end_, buf_.size() - end_);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                LogErrF(EC_Init, "ExtInput: Can't read file '%s': %s", path_, strerror(errno));
                return -1;
            }
            if (n == 0)
                eof_ = true;
            end_ += (size_t)n;
            return 0;
        }
    }

    int fd_;
    const char *path_;
    std::vector<char> buf_;
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    int lineNo_ = 0;
};

// The words of a line, in order: a word ends at a separator.
template <class F> void forWords(std::string_view line, F &&word)
{
    size_t i = 0, n = line.size();
    while (i < n) {
        while (i < n && isSeparator(line[i]))
            i++;
        size_t b = i;
        while (i < n && !isSeparator(line[i]))
            i++;
        if (i > b && !word(line.substr(b, i - b)))
            return;
    }
}

// A value as the C conversion reads the beginning of the word; a word that holds no (finite)
// number counts as 0, so that text in a column cannot bring NaN or infinity into the vehicle.
// A word as a number; 0 and *ok false when it is none or not finite.
double toValue(std::string_view w, bool *ok = nullptr)
{
    const char *b = w.data(), *e = w.data() + w.size();
    if (b < e && *b == '+')
        b++;
    double v = 0;
    auto r = std::from_chars(b, e, v);
    const bool good = r.ec == std::errc() && r.ptr == e && std::isfinite(v);
    if (ok != nullptr)
        *ok = good;
    return good ? v : 0.0;
}

bool skipped(std::string_view line)
{
    for (char c : line)
        if ((unsigned char)c > ' ')
            return c == '#';
    return true; // empty or only white space
}

// The column names of the first line: after "#Name" and white space, or after "#"; a first line
// of data names its columns "0", "1", ...
int columnNames(const char *path, std::string_view first, std::vector<std::string> &names)
{
    bool header = !first.empty() && first[0] == '#';
    if (header) {
        std::string_view rest = first.substr(1);
        if (rest.substr(0, 4) == "Name" && rest.size() > 4 && (rest[4] == ' ' || rest[4] == '\t'))
            rest = rest.substr(4);
        first = rest;
    }
    bool tooMany = false;
    forWords(first, [&](std::string_view w) {
        if ((int)names.size() >= kMaxColumns) {
            tooMany = true;
            return false;
        }
        names.emplace_back(header ? std::string(w) : std::to_string(names.size()));
        return true;
    });
    if (tooMany) {
        LogErrF(EC_Init, "ExtInput: File '%s', line 1: more than %d columns", path, kMaxColumns);
        return -1;
    }
    return 0;
}

// The file's descriptor and size; -1 after a logged error.
int openRegular(const char *path, size_t &size)
{
    const char *why = "";
    int fd = PathOpenRegularFd(path, &why); // a FIFO must not hang the start
    struct stat st;
    if (fd < 0) {
        LogErrF(EC_Init, "ExtInput: Can't open file '%s': %s", path, why);
        return -1;
    }
    size = fstat(fd, &st) == 0 && st.st_size > 0 ? (size_t)st.st_size : 0;
    return fd;
}

} // namespace

namespace extinp {

int readFile(const char *path, FileRecord &rec, int refCh)
{
    size_t size = 0;
    int fd = openRegular(path, size);
    if (fd < 0)
        return -1;
    LineReader in(fd, path, size);
    std::string_view line;
    int rc = in.next(line);
    if (rc < 0)
        return -1;
    if (rc == 0) {
        LogErrF(EC_Init, "ExtInput: Can't read channels from file '%s'", path);
        return -1;
    }
    std::vector<std::string> names;
    if (columnNames(path, line, names) < 0)
        return -1;

    // The fed channels and their columns.
    struct Fed {
        int ch, col;
    };
    std::vector<Fed> fed;
    int lastCol = -1;
    for (int c = 0; c < ExtInpCh_Count; c++) {
        Channel &ch = rec.ch[c];
        if (!ch.selected)
            continue;
        int col = -1;
        for (size_t k = 0; k < names.size() && col < 0; k++)
            if (names[k] == ch.column)
                col = (int)k;
        if (col < 0) {
            LogErrF(EC_Init, "ExtInput: No quantity '%s' in file", ch.column.c_str());
            return -1;
        }
        fed.push_back({c, col});
        lastCol = std::max(lastCol, col);
        ch.data.clear();
        ch.data.reserve(100);
    }
    const long maxSamples = kMaxValues / (long)std::max<size_t>(fed.size(), 1);

    if (in.rewind() < 0)
        return -1;
    std::vector<double> row((size_t)lastCol + 1, 0.0); // missing values keep the previous line's
    const Channel &time = rec.ch[ExtInpCh_Time];
    const Channel &ref = rec.ch[refCh];
    long count = 0;
    std::vector<std::string> notNumber((size_t)lastCol + 1); // per column the word of this line that is none
    while ((rc = in.next(line)) > 0) {
        if (skipped(line))
            continue;
        int col = 0;
        forWords(line, [&](std::string_view w) {
            bool ok = true;
            row[(size_t)col] = toValue(w, &ok);
            notNumber[(size_t)col] = ok ? std::string() : std::string(w.substr(0, 40));
            return ++col <= lastCol;
        });
        // A value that is no number counts as 0; in the time column that is told, since the time
        // must then still increase.
        for (const Fed &f : fed)
            if (f.ch == ExtInpCh_Time && !notNumber[(size_t)f.col].empty())
                LogWarnF(EC_Init, "ExtInput: File '%s', line %d: '%s' in column '%s' is no number, taken as 0", path,
                         in.lineNo(), notNumber[(size_t)f.col].c_str(), names[(size_t)f.col].c_str());
        if (count >= maxSamples) {
            LogErrF(EC_Init, "ExtInput: File '%s', line %d: more than %ld samples", path, in.lineNo(), maxSamples);
            return -1;
        }
        for (const Fed &f : fed) {
            Channel &ch = rec.ch[f.ch];
            double v = (row[(size_t)f.col] - ch.Offset) * ch.Factor;
            if ((long)ch.data.size() > count)
                ch.data[(size_t)count] = v; // a dropped line is overwritten
            else
                ch.data.push_back(v);
        }
        if (count > 0) {
            if (!(time.data[(size_t)count] > time.data[(size_t)count - 1])) {
                LogErrF(EC_Init, "ExtInput: Time channel must increase monotonous (t=%g)",
                        time.data[(size_t)count - 1]);
                return -1;
            }
            if (refCh == ExtInpCh_Dist) {
                std::vector<double> &d = rec.ch[ExtInpCh_Dist].data;
                if (!(d[(size_t)count] > d[(size_t)count - 1]))
                    d[(size_t)count] = d[(size_t)count - 1] + 1e-6;
            }
        }
        double r = ref.data[(size_t)count];
        if (r < ref.LimitLow)
            continue;
        if (r > ref.LimitHigh)
            break;
        count++;
    }
    if (rc < 0)
        return -1;
    for (const Fed &f : fed)
        rec.ch[f.ch].data.resize((size_t)count);
    rec.n = (int)count;
    return 0;
}

} // namespace extinp
