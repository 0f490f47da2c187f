// Log.cpp — the session log: a ring buffer in front of the log stream (kept in memory until the
// session log file is known), warnings and errors classified by their error class (LogErrClass.cpp)
// with its warning window, size limits, the optional writer thread, and the poll that tells the
// main loop to end a test run.
// The main, start and end threads log at the same time, so one lock guards all log state; the
// writer thread takes it only to read and advance the ring positions, never while writing.
#include "Log.h"
#include "LogPriv.h"
#include "PathUtils.h"

#include "SysUtils.h"
#include "VQMem.h"
#include "VQThread.h"

#include <float.h>
#include <stddef.h>
#include <wchar.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Text of each kind is formatted first, then passes under the lock through an optional hook,
// counting and the size limits into bufferedOutput, which places it in the ring. From there it
// goes to the stream on the calling thread, or through writeOutAll when the writer thread runs.
// All of this shares the state S, while half-built informational lines and error counts belong to
// the calling thread. Logging works before any open, since the static buffer and standard output
// are set up on first use. LogPoll supplies the clock used for time stamps, warning windows and
// abort delays.
int Log_nError = 0;
int Log_nWarn = 0;
int Log_nLog = 0;
int Log_TriggerSave = 0;
tLogOutputHook LogOutputHook = nullptr;
void (*LogOtherIO)(void) = nullptr;

namespace vqlog {
// Recursive because LogOutputHook is called with the lock held: a hook that logs something itself
// takes the lock a second time on the same thread, which would deadlock a plain mutex.
std::recursive_mutex logLock;
}

using namespace vqlog;

namespace {

constexpr int msgMax = 2048; // formatted message incl. terminating zero
constexpr int staticBufSize = 20480;
constexpr long defaultSizeLimit = 10485760;
// Given to openLog in place of a file name, this keeps the text in the ring until a later open
// names the real file.
constexpr const char *keepBufferPath = "@LogBuffer@";

// The unread bytes run from rpos up to wpos, wrapping at size. Equal positions mean empty, so the
// ring must never be filled completely.
struct RingBuf {
    int rpos = 0;
    int wpos = 0;
    int size = 0;
    char *buf = nullptr;
};

char rbufstatic[staticBufSize];

struct LogState {
    RingBuf RBuf;
    // LogFirstError hands out a pointer into this string, so the pointer lasts only until the text
    // changes, for instance through LogReset or LogCleanup.
    std::string firstError;                          // text of the first error since the log opened or was reset
    std::unique_ptr<char[], VQ_FreeDeleter> heapBuf; // a buffer above staticBufSize
    FILE *Logfp = nullptr;
    int Output2File = 0;
    int LogKeepBuffer = 0;
    // Set after the first problem of a kept log. From then on bufferedOutput also prints each text
    // at once, and openLog and LogCleanup use the flag to avoid showing the same bytes twice.
    int Copy2Screen = 0;
    int ProblemsAlso2Screen = 0;
    long LogSize = 0;
    // Informational messages stop at this size. Warnings and errors go on for LogSizeOffsetEW
    // bytes more, by default up to 10485760 + 10485760 = 20971520. Both limits count only while a
    // file is open.
    long LogSizeLimit = defaultSizeLimit;
    long LogSizeOffsetEW = defaultSizeLimit;
    int SizeMsgIssued = 0;
    int SizeMsgIssuedEW = 0;
    // The time last given to LogPoll, not a wall clock: warning windows, abort delays and TIME
    // lines are all measured with it.
    double StampTime = 0;
    double LastStampTime = 0;
    double LastFlushTime = 0; // wall clock of the last flush of a write-out
    // The moment at which LogPoll asks for the end of the run; DBL_MAX means that no abort is
    // pending.
    double TimeLimit = DBL_MAX;
    int Finish = 0;              // stop request to the writer thread
    int immediateErrors = 0;     // errors of delay 0 since the log was opened
    int immediateSeen = 0;       // ... of which the last ending poll took note
    unsigned lineGeneration = 1; // bumped when the log is reset: pending lines are dropped
};

LogState S;

// The pending informational line is per thread, so that pieces of lines that different threads
// build at the same time never mix.
struct PendingLine {
    unsigned generation = 0;
    int iBuffer = 0;
    // The four spare bytes hold the two leading tabs and the terminator around a message of full
    // length: 2 + 2047 + 1 = 2050 of 2052.
    char Buffer[msgMax + 4];
};
thread_local PendingLine pending;


// The public counters are written under the log's lock and read without it by any thread (status
// messages, the end of a run): every access is atomic.
void countOne(int &counter)
{
    // Relaxed order is enough because a counter stands for itself: no reader infers from its value
    // that other log data is ready.
    __atomic_fetch_add(&counter, 1, __ATOMIC_RELAXED);
}
void setCounter(int &counter, int value)
{
    __atomic_store_n(&counter, value, __ATOMIC_RELAXED);
}
int readCounter(const int &counter)
{
    return __atomic_load_n(&counter, __ATOMIC_RELAXED);
}

// Errors of the calling thread: an operation fails for the errors it logged itself.
thread_local int threadErrors = 0;
thread_local int threadNotedErrors = 0;

// Tells whether a log file is open. The size limits ask this first, so output to the screen or a
// kept buffer is never cut off by them.
bool fileOpen()
{
    return S.Output2File != 0;
}

bool writerActive()
{
    return VQTh_isActive(VQThKind_Logging) != 0;
}

long sizeLimitAll()
{
    return S.LogSizeLimit + S.LogSizeOffsetEW;
}

// False when a larger buffer was asked for than there is memory for: the static one serves.
bool setupBuffer(int size)
{
    S.heapBuf.reset();
    if (size > staticBufSize)
        S.heapBuf.reset(static_cast<char *>(VQ_TryCalloc((size_t)size, 1)));
    S.RBuf.buf = S.heapBuf ? S.heapBuf.get() : rbufstatic;
    S.RBuf.size = S.heapBuf ? size : staticBufSize;
    S.RBuf.rpos = S.RBuf.wpos = 0;
    return S.RBuf.size == size || size <= staticBufSize;
}

// The log stream refused bytes (a full disk): told once on standard error; what was not written
// stays in the ring and goes out with the next write that works.
std::atomic<bool> streamFailed{false};

// The exchange lets only the first failure of a streak print its message, whichever thread meets
// it. A later success clears the flag, so a new streak is reported again.
void noteStream(bool ok)
{
    if (ok) {
        streamFailed = false;
    } else if (!streamFailed.exchange(true)) {
        fprintf(stderr, "Log: writing the log failed (%s); its lines wait in memory\n", strerror(errno));
    }
}

size_t writeStream(const char *from, size_t len, FILE *fp)
{
    size_t n = VQ_FWrite(from, 1, len, fp);
    noteStream(n == len);
    // The error mark of a stdio stream stays set until cleared; it is removed here so that the
    // next attempt starts afresh.
    if (n < len)
        clearerr(fp);
    return n;
}

void flushStream(FILE *fp)
{
    noteStream(fflush(fp) == 0);
}

int ringUsed()
{
    // A negative difference means that the unread part wraps. With size 20480, rpos 20000 and wpos
    // 100 the result is -19900 + 20480 = 580 bytes.
    int n = S.RBuf.wpos - S.RBuf.rpos;
    return n < 0 ? n + S.RBuf.size : n;
}

// Writes all unread bytes to the stream from the calling thread (the lock is held).
void writeUnreadLocked(bool flush)
{
    RingBuf &rb = S.RBuf;
    if (rb.buf == nullptr)
        return;
    // A wrapped ring takes two passes, first the tail up to size, then the start up to wpos. After
    // a short write rpos moves only past what was accepted, so the rest stays unread.
    while (rb.rpos != rb.wpos) {
        size_t len = (size_t)((rb.wpos > rb.rpos ? rb.wpos : rb.size) - rb.rpos);
        size_t n = writeStream(rb.buf + rb.rpos, len, S.Logfp);
        rb.rpos = (rb.rpos + (int)n) % rb.size;
        if (n < len)
            break;
    }
    if (flush)
        flushStream(S.Logfp);
}

// Write-out of the whole buffer for the writer thread, opening and closing: the stream is
// written without the lock; only the positions are read and advanced under it.
void writeOutAll()
{
    bool wrote = false;
    for (;;) {
        const char *from;
        int len;
        FILE *fp;
        {
            Guard lk(logLock);
            RingBuf &rb = S.RBuf;
            if (rb.buf == nullptr || rb.rpos == rb.wpos)
                break;
            // These bytes can be read after the lock is released because bufferedOutput fills free
            // space only, and rpos still covers them until the write is finished.
            from = rb.buf + rb.rpos;
            len = (rb.wpos > rb.rpos ? rb.wpos : rb.size) - rb.rpos;
            fp = S.Logfp ? S.Logfp : stdout;
        }
        size_t done = writeStream(from, (size_t)len, fp);
        wrote = true;
        double now = SysGetTime();
        bool more;
        {
            Guard lk(logLock);
            // At most one flush per 0.2 seconds while pieces keep coming; the flush after the loop
            // pushes out whatever this one skipped.
            if (now - S.LastFlushTime > 0.2) {
                flushStream(fp);
                S.LastFlushTime = now;
            }
            S.RBuf.rpos = (S.RBuf.rpos + (int)done) % S.RBuf.size;
            // Asked again under the lock, since other threads may have added lines during the
            // write; the pause that follows lets more of them gather.
            more = S.RBuf.rpos != S.RBuf.wpos;
        }
        if (done < (size_t)len)
            break; // refused: tried again at the next write-out
        if (more)
            SysUSleep(50000);
    }
    if (wrote) {
        Guard lk(logLock);
        flushStream(S.Logfp ? S.Logfp : stdout);
    }
}

void bufferedOutput(const char *text, int len, bool hold);

void timeStampLocked(bool hold)
{
    // Must be set before the output: bufferedOutput would otherwise find the stamp still overdue
    // and call this function again without end.
    S.LastStampTime = S.StampTime;
    char line[64];
    int n = snprintf(line, sizeof(line), "TIME\t%.3f\n", S.StampTime);
    bufferedOutput(line, n, hold);
}

// The one way into the ring for every kind of text; the lock must be held. With hold set, the
// bytes wait in the ring for the next output without it, or for the writer thread.
void bufferedOutput(const char *text, int len, bool hold)
{
    if (S.Logfp == nullptr)
        S.Logfp = stdout;
    if (S.RBuf.buf == nullptr)
        setupBuffer(staticBufSize);
    // Puts a TIME line in front of the text when more than 2 units of LogPoll time have passed
    // since the last one, so an idle log collects no stamps.
    if (S.StampTime - S.LastStampTime > 2.0)
        timeStampLocked(hold);
    if (S.Copy2Screen)
        fwrite(text, 1, (size_t)len, stdout);

    RingBuf &rb = S.RBuf;
    // A text goes in whole or not at all, so the ring never holds half a message. With size 20480
    // and 20000 bytes used, 479 are free and the longest text accepted has 478 bytes; the
    // positions therefore never meet through filling.
    if (len < rb.size - 1 - ringUsed()) {
        // The copy is split at the end of the buffer. With wpos 20470 and len 30, 10 bytes go to
        // the end and 20 to the start, leaving wpos at 20.
        int first = std::min(len, rb.size - rb.wpos);
        memcpy(rb.buf + rb.wpos, text, (size_t)first);
        memcpy(rb.buf, text + first, (size_t)(len - first));
        rb.wpos = (rb.wpos + len) % rb.size;
    }

    // The ring is left alone here: a kept log must stay in memory for the file, and with an active
    // writer thread the draining is that thread's work.
    if (S.LogKeepBuffer || writerActive()) {
        if (!hold)
            fflush(S.Logfp);
        return;
    }
    if (!hold)
        writeUnreadLocked(true);
}

// The output of a warning or error: a few lines assembled in front of the buffered output.
struct OutBuf {
    char text[3 * msgMax + 256];
    int len = 0;
    void add(const char *fmt, const char *s)
    {
        int room = (int)sizeof(text) - len;
        int n = snprintf(text + len, (size_t)room, fmt, s);
        // snprintf returns the length it wanted, not what it wrote. Clamping to room - 1 keeps len
        // on the terminator, so a later add never starts past the end.
        len += n < room ? n : room - 1;
    }
    void addInt(const char *fmt, int v)
    {
        int room = (int)sizeof(text) - len;
        int n = snprintf(text + len, (size_t)room, fmt, v);
        len += n < room ? n : room - 1;
    }
};

void writeSizeMessageLocked(bool all)
{
    const char *msg = all ? "(All log messages suppressed, log size limit exceeded)\n"
                          : "(Informational log messages suppressed, log size limit exceeded)\n";
    bufferedOutput(msg, (int)strlen(msg), false);
}

// hookText is what the hook is offered: the message, or null for a class's own text (LogWarn,
// LogErr), by which a hook tells such a call from a formatted one.
int problemLocked(int kind, int ec, const char *text, const char *hookText)
{
    if (LogOutputHook != nullptr) {
        int r = LogOutputHook(ec, hookText, kind);
        if (r != 0)
            return r;
    }
    // Beyond the size limit the message is still classified and counted, and may still end the
    // test run; only its writing stops.
    bool suppressed = fileOpen() && S.LogSize >= sizeLimitAll();
    if (suppressed && !S.SizeMsgIssuedEW) {
        writeSizeMessageLocked(true);
        // Both flags are set because this message covers informational text too; infoLocked then
        // does not announce its own limit afterwards.
        S.SizeMsgIssued = S.SizeMsgIssuedEW = 1;
    }
    initClassesLocked();

    OutBuf out;
    // An undefined class is treated as class 0, and the line saying so is put in front of the
    // message itself, so both reach the log together.
    if (classLocked(ec) == nullptr || classLocked(ec)->action == 0) {
        out.addInt("WARNING\tUndefined error class %d mapped to EC_General\n", ec);
        ec = 0;
    }
    ErrClassRec &r = *classLocked(ec);
    if (r.action == ErrAction_Ignore)
        return 0;

    // The class can lower an error to a warning, but a call made as a warning starts as one
    // whatever the class says; only the warning window below can raise it.
    bool asError = kind != LogKind_Warn && r.action != ErrAction_Warn;
    bool tooMany = false;
    if (!asError) {
        // The window starts with a warning, not at fixed times: the first one after warnInterval
        // has run out opens a new window and counts as number 1.
        if (S.StampTime - r.windowStart > r.warnInterval) {
            r.windowStart = S.StampTime;
            r.warnCount = 1;
        } else {
            r.warnCount++;
        }
        // With warnLimit 3, warnings 1 to 3 of a window stay warnings. The 4th becomes an error
        // and adds the line about too many, and the 5th is an error without that line.
        if (r.warnCount > r.warnLimit) {
            asError = true;
            tooMany = r.warnCount == r.warnLimit + 1;
        }
    }
    // Has to be read before the counters go up below, or no problem would ever be the first one.
    bool first = readCounter(Log_nWarn) + readCounter(Log_nError) == 0;
    if (asError) {
        countOne(Log_nError);
        threadErrors++;
        if (S.firstError.empty()) {
            S.firstError = text;
            while (!S.firstError.empty() && S.firstError.back() == '\n')
                S.firstError.pop_back();
        }
        setCounter(Log_TriggerSave, r.saveMode);
        // The earliest deadline wins. An error at time 10 with delay 5 sets 15, a second one at 12
        // with delay 1 pulls it to 13, and a later one with a long delay cannot push it back.
        S.TimeLimit = std::min(S.TimeLimit, S.StampTime + r.abortDelay);
        // Counted apart from TimeLimit because LogReset clears that limit but not this count, so
        // an error of delay 0 still reaches the next LogPoll.
        if (r.abortDelay <= 0)
            S.immediateErrors++;
        out.add("ERROR\t\t%s\n", text);
        if (tooMany)
            out.add("%s", "ERROR\t\tToo many warnings\n");
    } else {
        countOne(Log_nWarn);
        out.add("WARNING\t\t%s\n", text);
    }
    if (suppressed)
        return out.len;

    if (S.ProblemsAlso2Screen)
        fwrite(out.text, 1, (size_t)out.len, stdout);
    if (fileOpen() && S.LogSize < sizeLimitAll())
        S.LogSize += out.len;
    // The first problem of a kept log shows its history on the screen. writeUnreadLocked writes to
    // S.Logfp and moves rpos, so both are put back afterwards, and the bytes remain for the file.
    // The new message itself is then printed by bufferedOutput through Copy2Screen.
    if (S.LogKeepBuffer && first && !S.Copy2Screen) {
        RingBuf &rb = S.RBuf;
        FILE *saved = S.Logfp;
        S.Logfp = stdout;
        int rpos = rb.rpos;
        writeUnreadLocked(true); // shows what was kept so far, but keeps it for the file
        rb.rpos = rpos;
        S.Logfp = saved;
        S.Copy2Screen = 1;
    }
    bufferedOutput(out.text, out.len, false);
    return out.len;
}

int formatMessage(char *buf, const char *format, va_list ap)
{
    // LogFormatV returns the full length even when the text was cut, so the result is limited to
    // the 2047 bytes that can really be in the buffer.
    int n = LogFormatV(buf, msgMax, format, ap);
    return n < msgMax ? n : msgMax - 1;
}

// Output of LogFormatV: counts what would be written, keeps what fits.
struct FormatSink {
    char *buf;
    size_t size;
    size_t len = 0;
    void put(const char *s, size_t n)
    {
        // The test also keeps size - 1 - len from wrapping below zero. With size 10 and len 7, a
        // put of 5 bytes copies 2 and raises len to 12; later puts then only count.
        if (len + 1 < size)
            memcpy(buf + len, s, std::min(n, size - 1 - len));
        len += n;
    }
};

// A text with its control characters escaped; keepFinalNewline leaves a last newline as it is.
std::string escapeControls(const char *s, bool keepFinalNewline)
{
    std::string out;
    for (const char *p = s; *p != '\0'; p++) {
        unsigned char c = (unsigned char)*p;
        // Bytes from 0x80 up pass unchanged, so UTF-8 text survives. With keepFinalNewline, only
        // the newline directly before the terminator is kept and earlier ones become a backslash
        // and n.
        if ((c >= 0x20 && c != 0x7F) || (c == '\n' && keepFinalNewline && p[1] == '\0')) {
            out += (char)c;
            continue;
        }
        char esc[8];
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: snprintf(esc, sizeof esc, "\\x%02x", c); out += esc;
        }
    }
    return out;
}

// Sends out a pending line that has not ended yet, to make room. No newline is added, so the next
// piece may start in the middle of a line in the log.
void handOnLineLocked(PendingLine &pl)
{
    pl.Buffer[pl.iBuffer] = '\0';
    int consumed = LogOutputHook != nullptr ? LogOutputHook(-1, pl.Buffer, LogKind_Info) : 0;
    if (consumed == 0)
        bufferedOutput(pl.Buffer, pl.iBuffer, false);
    pl.iBuffer = 0;
}

// Collects pieces of text until one ends in a newline, then offers the whole line to the hook and
// passes it on. The result is the length of the piece, or for a finished line its full length or
// the hook's nonzero answer.
int infoLocked(const char *text, int len)
{
    if (fileOpen()) {
        // The size is raised before the test, so the message that reaches the limit is itself left
        // out: 10485700 + 60 gives 10485760, and that text is no longer written. Counting stops at
        // the upper limit.
        if (S.LogSize < sizeLimitAll())
            S.LogSize += len;
        if (S.LogSize >= S.LogSizeLimit) {
            if (!S.SizeMsgIssued) {
                bool all = S.LogSize >= sizeLimitAll();
                writeSizeMessageLocked(all);
                if (all)
                    S.SizeMsgIssuedEW = 1;
            }
            S.SizeMsgIssued = 1;
            return len;
        }
    }
    if (S.ProblemsAlso2Screen)
        fwrite(text, 1, (size_t)len, stdout);
    countOne(Log_nLog);

    PendingLine &pl = pending;
    // Another thread's pending line can't be reached from LogCleanup, so each thread compares the
    // generation and drops its own leftover at its next message.
    if (pl.generation != S.lineGeneration) {
        pl.generation = S.lineGeneration;
        pl.iBuffer = 0;
    }
    // Room is made before the copy. Afterwards either the sum fits in 2047 bytes or the buffer is
    // empty, and an empty one takes any formatted message.
    if (pl.iBuffer + len > msgMax - 1 && pl.iBuffer > 0)
        handOnLineLocked(pl);
    // Informational lines start with two tabs in place of the ERROR or WARNING tag, unless the
    // text brings its own leading tab.
    if (pl.iBuffer == 0 && text[0] != '\t') {
        pl.Buffer[0] = pl.Buffer[1] = '\t';
        pl.iBuffer = 2;
    }
    memcpy(pl.Buffer + pl.iBuffer, text, (size_t)len);
    pl.iBuffer += len;
    pl.Buffer[pl.iBuffer] = '\0';
    if (pl.iBuffer > 0 && pl.Buffer[pl.iBuffer - 1] == '\n') {
        countOne(Log_nLog);
        int consumed = LogOutputHook != nullptr ? LogOutputHook(-1, pl.Buffer, LogKind_Info) : 0;
        int done = pl.iBuffer;
        if (consumed == 0)
            bufferedOutput(pl.Buffer, pl.iBuffer, false);
        pl.iBuffer = 0;
        return consumed != 0 ? consumed : done;
    }
    return len;
}

// Writes one tagged line immediately, without the pending line and without regard to the size
// limits; the newline is added here. A tag is cut to 127 bytes with its tab, so the line needs at
// most 127 + 2047 + 2 of its 2208 bytes.
int specialLocked(int hookKind, bool offerHook, int hold, const char *tag, const char *format, va_list ap)
{
    char line[msgMax + 160];
    int n = 0;
    if (tag != nullptr && *tag != '\0')
        n = std::min(snprintf(line, 128, "%s\t", tag), 127);
    n += formatMessage(line + n, format, ap);
    line[n++] = '\n';
    line[n] = '\0';
    if (offerHook && LogOutputHook != nullptr) {
        int r = LogOutputHook(-1, line, hookKind);
        if (r != 0)
            return r;
    }
    countOne(Log_nLog);
    bufferedOutput(line, n, hold != 0);
    return n;
}

void *writerThread(void *)
{
    for (;;) {
        writeOutAll();
        if (LogOtherIO != nullptr)
            LogOtherIO();
        {
            Guard lk(logLock);
            // A stop request waits until the ring is empty, so nothing queued is lost. A failing
            // stream is the exception, since waiting for a full disk could last forever. Finish is
            // cleared for the next writer thread.
            if (S.Finish && (S.RBuf.rpos == S.RBuf.wpos || streamFailed)) {
                S.Finish = 0;
                break;
            }
        }
        SysUSleep(250000);
    }
    VQTh_Exit(VQThKind_Logging);
    return nullptr;
}

// Asks the writer thread to stop and waits for it; false when it is still running.
bool stopWriter(int tries, double pause)
{
    if (!writerActive())
        return true;
    {
        // The lock is held only to set the request: the writer needs it to advance the ring and to
        // see Finish, so waiting with it held would never succeed.
        Guard lk(logLock);
        S.Finish = 1;
    }
    for (int i = 0; i < tries && writerActive(); i++)
        SysSleep(pause);
    return !writerActive();
}

void readSizeEnv(const char *name, long &value)
{
    const char *s = getenv(name);
    if (s == nullptr || *s == '\0')
        return;
    char *end;
    unsigned long v = strtoul(s, &end, 0);
    // The environment can raise a limit but not lower it. Base 0 also accepts hexadecimal, so
    // 0x2000000 lifts 10485760 to 33554432, while 1000 is ignored.
    if (end != s && (long)v > value)
        value = (long)v;
}

// Returns 1 when the file already had content, 0 for an empty file or no file, and -1 on failure.
// The old writer must have stopped before the ring or the stream is touched, and the new one
// starts last, when both are ready.
int openLog(const char *path, bool withThread)
{
    if (!stopWriter(10, 1.0)) {
        const char *msg = "Log can't be initialized - existing thread won't stop.";
        LogErrF(EC_General, "%s", msg);
        printf("%s\n", msg);
        return -1;
    }
    int result = 0;
    int size = staticBufSize;
    bool bufferOk = true;
    const char *why = "";
    {
        Guard lk(logLock);
        readSizeEnv("LOG_SIZE_LIMIT", S.LogSizeLimit);
        readSizeEnv("LOG_SIZE_OFFSET_EW", S.LogSizeOffsetEW);
        S.LogSize = 0;
        S.SizeMsgIssued = S.SizeMsgIssuedEW = 0;

        if (const char *s = getenv("LOG_BUF_SIZE"); s != nullptr && *s != '\0') {
            long v = strtol(s, nullptr, 0);
            if (v > size)
                size = v > (1L << 30) ? 1 << 30 : (int)v;
        }
        // The ring and the counters survive only if the previous open kept its buffer and the size
        // is unchanged. That is how text logged before the file name was known gets into the file.
        if (size != S.RBuf.size || !S.LogKeepBuffer) {
            bufferOk = setupBuffer(size);
            S.LastStampTime = 0;
            S.LastFlushTime = 0;
            setCounter(Log_nError, 0);
            setCounter(Log_nWarn, 0);
            setCounter(Log_nLog, 0);
            S.immediateErrors = S.immediateSeen = 0;
        }

        S.ProblemsAlso2Screen = 0;
        LogOtherIO = nullptr;
        initClassesLocked();
        if (S.Output2File && S.Logfp != nullptr && S.Logfp != stdout)
            fclose(S.Logfp);
        S.Output2File = 0;
        S.Logfp = stdout;

        bool wasEchoed = S.Copy2Screen != 0;
        if (path == nullptr || *path == '\0') {
            S.LogKeepBuffer = 0;
            // What was already echoed is skipped, or the following write to standard output would
            // show it a second time.
            if (wasEchoed)
                S.RBuf.rpos = S.RBuf.wpos; // already on the screen
            writeUnreadLocked(true);
        } else if (strcmp(path, keepBufferPath) == 0) {
            S.LogKeepBuffer = 1;
        } else {
            S.LogKeepBuffer = 0;
            // Appended to at its place, never through a link, and a FIFO there refused at once.
            FILE *fp = PathOpenLog(path, 0, &why);
            if (fp == nullptr) {
                result = -1;
            } else {
                struct stat st;
                S.Logfp = fp;
                S.Output2File = 1;
                // An existing file counts with its present size, so the limits apply to the whole
                // file and not only to what this run appends.
                S.LogSize = fstat(fileno(fp), &st) == 0 ? (long)st.st_size : 0;
                result = S.LogSize > 0 ? 1 : 0;
                writeUnreadLocked(true); // what was kept until now goes into the file
            }
        }
        S.Copy2Screen = 0;
    }
    // Reported only now, so that the warning goes to the stream just opened and not into the state
    // being replaced.
    if (!bufferOk)
        LogWarnF(EC_General, "Log: no memory for a buffer of %d bytes (LOG_BUF_SIZE), %d bytes serve", size,
                 staticBufSize);
    if (result < 0) {
        // The stream is standard output again at this point and the buffer is no longer kept, so
        // the lines gathered so far can go to the screen with this error.
        LogErrF(EC_General, "Log: can't open the log file '%s': %s", path, why);
        return -1;
    }

    if (withThread) {
        int rc = VQTh_Create(VQThKind_Logging, writerThread);
        if (rc != 0) {
            LogErrF(EC_General, "Can't create log thread (returns %d)", rc);
            return -1;
        }
    }
    return result;
}

// A problem of an "ignore" class leaves no trace: with no hook to see it, skip formatting.
bool dropsUnseen(int ec)
{
    Guard lk(logLock);
    const ErrClassRec *r = classLocked(ec);
    // An unknown class gives false as well, so that problemLocked gets to map it to class 0 and
    // say so.
    if (LogOutputHook != nullptr || r == nullptr)
        return false;
    // The notice about the size limit is still due here, and only problemLocked writes it, even
    // when the message that triggers it belongs to an ignored class.
    if (fileOpen() && S.LogSize >= sizeLimitAll() && !S.SizeMsgIssuedEW)
        return false;
    return r->action == ErrAction_Ignore;
}

} // namespace

extern "C" {

int LogInitSingleThread(const char *path)
{
    return openLog(path, false);
}

int LogInit(const char *path)
{
    return openLog(path, true);
}

void LogCleanup(void)
{
    if (!stopWriter(100, 0.1)) {
        const char *msg = "Log thread won't stop.";
        LogErrF(EC_General, "%s", msg);
        printf("%s\n", msg);
    }
    Guard lk(logLock);
    // Without a file, echoed text has already been shown, so flushing is enough; writing the ring
    // out would repeat it.
    if (S.Copy2Screen && !S.Output2File) {
        fflush(stdout);
    } else if (S.RBuf.buf != nullptr && !writerActive()) {
        if (S.Logfp == nullptr)
            S.Logfp = stdout;
        writeUnreadLocked(true);
    }
    if (S.Output2File && S.Logfp != nullptr && S.Logfp != stdout)
        fclose(S.Logfp);
    // The raised limits and the generation must outlive the fresh state. The generation goes up by
    // one so that lines other threads had begun are dropped.
    long sizeLimit = S.LogSizeLimit, offsetEW = S.LogSizeOffsetEW;
    unsigned generation = S.lineGeneration + 1;
    freeClassesLocked();
    S.heapBuf.reset();
    S = LogState{};
    S.LogSizeLimit = sizeLimit;
    S.LogSizeOffsetEW = offsetEW;
    S.lineGeneration = generation;
    setupBuffer(staticBufSize);
    setCounter(Log_nError, 0);
    setCounter(Log_nWarn, 0);
    setCounter(Log_nLog, 0);
    setCounter(Log_TriggerSave, 0);
    LogOutputHook = nullptr;
}

void LogClose(void)
{
    LogCleanup();
}

// Works like vsnprintf, returning the full length even if the text was cut, but escapes control
// characters in string arguments so that one can't forge a new log line. A size of 0 only measures
// and leaves buf alone.
int LogFormatV(char *buf, int size, const char *format, va_list ap)
{
    FormatSink out{buf, size > 0 ? (size_t)size : 0};
    const char *f = format != nullptr ? format : "";
    va_list args;
    // The copy leaves the caller's argument list where it was, whatever is consumed here.
    va_copy(args, ap);
    while (*f != '\0') {
        const char *pct = strchr(f, '%');
        if (pct == nullptr) {
            out.put(f, strlen(f));
            break;
        }
        out.put(f, (size_t)(pct - f));
        // One conversion: flags, width, precision, length, letter; formatted by the C library.
        const char *p = pct + 1;
        std::string spec = "%";
        while (*p != '\0' && strchr("-+ #0'", *p) != nullptr)
            spec += *p++;
        int stars[2], nStars = 0;
        // Reads a width or precision. The value of a star is kept in stars and the star stays in
        // spec, so the C library receives both again when emit calls it.
        auto number = [&] {
            if (*p == '*') {
                stars[nStars++] = va_arg(args, int);
                spec += *p++;
            }
            while (*p >= '0' && *p <= '9')
                spec += *p++;
        };
        number();
        if (*p == '.') {
            spec += *p++;
            number();
        }
        std::string length;
        while (*p != '\0' && strchr("hlLqjzt", *p) != nullptr)
            length += *p++;
        spec += length;
        const char conv = *p;
        // The format ends inside a conversion, as in "50%": the rest is copied as it stands and no
        // value is fetched for it.
        if (conv == '\0') {
            out.put(pct, strlen(pct));
            break;
        }
        spec += conv;
        f = p + 1;
        char piece[512];
        int n = 0;
        auto emit = [&](auto value) {
            if (nStars == 2)
                n = snprintf(piece, sizeof piece, spec.c_str(), stars[0], stars[1], value);
            else if (nStars == 1)
                n = snprintf(piece, sizeof piece, spec.c_str(), stars[0], value);
            else
                n = snprintf(piece, sizeof piece, spec.c_str(), value);
        };
        const bool isLong = length == "l", isLongLong = length == "ll" || length == "q" || length == "j",
                   isSize = length == "z" || length == "t";
        switch (conv) {
        case '%': out.put("%", 1); continue;
        case 'd':
        case 'i':
            if (isLongLong)
                emit(va_arg(args, long long));
            else if (isLong)
                emit(va_arg(args, long));
            else if (isSize)
                emit(va_arg(args, ptrdiff_t));
            else
                emit(va_arg(args, int));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            if (isLongLong)
                emit(va_arg(args, unsigned long long));
            else if (isLong)
                emit(va_arg(args, unsigned long));
            else if (isSize)
                emit(va_arg(args, size_t));
            else
                emit(va_arg(args, unsigned));
            break;
        case 'c':
            if (isLong)
                emit(va_arg(args, wint_t));
            else
                emit(va_arg(args, int));
            // A lone control character is escaped like those in strings. A zero byte adds nothing,
            // because escapeControls sees it as the end of the text.
            if (n == 1 && ((unsigned char)piece[0] < 0x20 || piece[0] == 0x7F)) {
                std::string e = escapeControls(piece, false);
                out.put(e.data(), e.size());
                continue;
            }
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (length == "L")
                emit(va_arg(args, long double));
            else
                emit(va_arg(args, double));
            break;
        case 'p': emit(va_arg(args, void *)); break;
        case 's': {
            if (!length.empty()) { // wide text: not from outside input here
                emit(va_arg(args, const wchar_t *));
                break;
            }
            const char *text = va_arg(args, const char *);
            // f already points behind the conversion, so a final newline is kept only if %s ends
            // the format. With "%s" the text "a\n" keeps its newline; with "%s\n" that newline is
            // escaped and the one in the format ends the line.
            std::string safe = escapeControls(text != nullptr ? text : "(null)", *f == '\0');
            std::string formatted(safe.size() + 64 + (nStars > 0 ? (size_t)std::max(0, stars[0]) : 0), '\0');
            const char *sv = safe.c_str();
            int m = nStars == 2   ? snprintf(formatted.data(), formatted.size(), spec.c_str(), stars[0], stars[1], sv)
                    : nStars == 1 ? snprintf(formatted.data(), formatted.size(), spec.c_str(), stars[0], sv)
                                  : snprintf(formatted.data(), formatted.size(), spec.c_str(), sv);
            // The first size allows for a star width but not for a width written as digits. If
            // snprintf reports more, the string grows to that length plus the terminator and is
            // formatted again.
            if (m > 0 && (size_t)m >= formatted.size()) {
                formatted.resize((size_t)m + 1);
                m = nStars == 2   ? snprintf(formatted.data(), formatted.size(), spec.c_str(), stars[0], stars[1], sv)
                    : nStars == 1 ? snprintf(formatted.data(), formatted.size(), spec.c_str(), stars[0], sv)
                                  : snprintf(formatted.data(), formatted.size(), spec.c_str(), sv);
            }
            out.put(formatted.data(), m > 0 ? (size_t)m : 0);
            continue;
        }
        case 'n':
            (void)va_arg(args, void *); // writes nothing back
            continue;
        default: // not a conversion: kept as written
            out.put(pct, (size_t)(f - pct));
            continue;
        }
        if (n > 0)
            out.put(piece, std::min((size_t)n, sizeof piece - 1));
    }
    va_end(args);
    if (out.size > 0)
        buf[std::min(out.len, out.size - 1)] = '\0';
    return (int)out.len;
}

int Log(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int r = LogVariadic(LogKind_Info, -1, format, ap);
    va_end(ap);
    return r;
}

// The text is formatted on the stack before the lock is taken, so slow formatting does not hold up
// other threads. Any kind other than warning or error is handled as informational.
int LogVariadic(int kind, int ec, const char *format, va_list ap)
{
    if ((kind == LogKind_Warn || kind == LogKind_Err) && dropsUnseen(ec))
        return 0;
    char text[msgMax];
    int len = formatMessage(text, format, ap);
    Guard lk(logLock);
    if (kind == LogKind_Warn || kind == LogKind_Err)
        return problemLocked(kind, ec, text, text);
    return infoLocked(text, len);
}

int LogWarnF(int ec, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int r = LogVariadic(LogKind_Warn, ec, format, ap);
    va_end(ap);
    return r;
}

int LogErrF(int ec, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int r = LogVariadic(LogKind_Err, ec, format, ap);
    va_end(ap);
    return r;
}

void LogWarnStr(int ec, const char *text)
{
    // Passed as an argument and not as the format, so a percent sign in the text is printed and
    // not interpreted.
    LogWarnF(ec, "%s", text ? text : "");
}

void LogErrStr(int ec, const char *text)
{
    LogErrF(ec, "%s", text ? text : "");
}

static void logWithClassText(int kind, int ec)
{
    if (dropsUnseen(ec))
        return;
    Guard lk(logLock);
    initClassesLocked();
    const ErrClassRec *r = classLocked(ec);
    // A private copy with a forced terminator, so the text stays as it was even if the hook,
    // called from problemLocked, changes the class.
    char text[sizeof r->text];
    memcpy(text, (r != nullptr && r->action != 0 ? r : classLocked(0))->text, sizeof(text));
    text[sizeof(text) - 1] = '\0';
    problemLocked(kind, ec, text, nullptr);
}

void LogWarn(int ec)
{
    logWithClassText(LogKind_Warn, ec);
}

void LogErr(int ec)
{
    logWithClassText(LogKind_Err, ec);
}

int LogSpecial(int hold, const char *tag, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    Guard lk(logLock);
    int r = specialLocked(-1, false, hold, tag, format, ap);
    va_end(ap);
    return r;
}

int LogSpecialH(int hookKind, int hold, const char *tag, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    Guard lk(logLock);
    int r = specialLocked(hookKind, true, hold, tag, format, ap);
    va_end(ap);
    return r;
}

// Writes the text exactly as formatted: no tabs, tag, added newline, hook or size limit.
int LogUsage(const char *format, ...)
{
    char text[msgMax];
    va_list ap;
    va_start(ap, format);
    int len = formatMessage(text, format, ap);
    va_end(ap);
    Guard lk(logLock);
    countOne(Log_nLog);
    bufferedOutput(text, len, false);
    return len;
}

int LogTimeStamp(void)
{
    Guard lk(logLock);
    timeStampLocked(false);
    return 0;
}

// Returns 1 to go on and 0 to end the run. Each ending is reported once: the limit is cleared and
// the immediate errors are marked as seen, so the next call returns 1 unless something new has
// happened.
int LogPoll(double time)
{
    Guard lk(logLock);
    // A clock that went back would suppress stamps until it caught up. From -4.0 the gap exceeds
    // 2.0 even at time 0, so the next output is stamped.
    if (time < S.LastStampTime)
        S.LastStampTime = -4.0;
    // When the time starts again (a new test run), a pending abort keeps its remaining delay.
    if (time < S.StampTime && S.TimeLimit < DBL_MAX)
        S.TimeLimit += time - S.StampTime;
    // Replaced only after the limit was shifted by the difference: with a limit of 15 and an old
    // time of 12, a restart at 0 gives 3, the delay that was left.
    S.StampTime = time;
    if (S.immediateErrors != S.immediateSeen || S.StampTime >= S.TimeLimit) {
        S.immediateSeen = S.immediateErrors;
        S.TimeLimit = DBL_MAX;
        return 0;
    }
    return 1;
}

// Prepares the next run within the same log. The error, warning and line counts go on, as do the
// ring and the open file; an immediate error not yet seen by LogPoll also stays pending.
void LogReset(void)
{
    Guard lk(logLock);
    S.SizeMsgIssued = S.SizeMsgIssuedEW = 0;
    S.TimeLimit = DBL_MAX;
    S.LastStampTime = -4.0;
    S.LastFlushTime = -0.2;
    S.firstError.clear();
    setCounter(Log_TriggerSave, 0);
    resetClassesLocked();
}

const char *LogFirstError(void)
{
    Guard lk(logLock);
    return S.firstError.c_str();
}

int LogGetErrorCount(void)
{
    return readCounter(Log_nError);
}

int LogGetWarnCount(void)
{
    return readCounter(Log_nWarn);
}

int LogGetLineCount(void)
{
    return readCounter(Log_nLog);
}

int LogGetTriggerSave(void)
{
    return readCounter(Log_TriggerSave);
}

int LogThreadErrorCount(void)
{
    // Nothing here sets this back to zero, so a caller takes it before and after an operation and
    // compares. Errors of other threads don't show in it.
    return threadErrors;
}

int LogThreadNotedErrorCount(void)
{
    return threadNotedErrors;
}

void LogNoteError(void)
{
    threadNotedErrors++;
}

int LogFlush(void)
{
    Guard lk(logLock);
    // Flushes the stdio stream only; bytes still in the ring are not written by this. The result
    // is that of the log stream, not of the extra flush of standard output.
    int r = fflush(S.Logfp ? S.Logfp : stdout);
    if (S.Copy2Screen || S.ProblemsAlso2Screen)
        fflush(stdout);
    return r;
}

void LogEmpty(void)
{
    Guard lk(logLock);
    S.RBuf.rpos = S.RBuf.wpos;
}

int LogProblemsAlsoToScreen(int flag)
{
    Guard lk(logLock);
    // Takes effect only with a file open: otherwise the log itself goes to standard output and
    // each problem would appear twice. openLog clears the flag, so it has to be set after opening.
    S.ProblemsAlso2Screen = flag && S.Output2File ? 1 : 0;
    return S.ProblemsAlso2Screen;
}

void LogPrint(void)
{
    Guard lk(logLock);
    // Printed directly and not through the ring, so it shows the state without changing the counts
    // or positions.
    printf("Log: nError=%d nWarn=%d nLog=%d thread=%lu fp=%p classes=%zu\n", readCounter(Log_nError),
           readCounter(Log_nWarn), readCounter(Log_nLog),
           (unsigned long)VQTh_AttribGet(VQThKind_Logging, VQThAttr_ThreadId), (void *)S.Logfp, errClasses.size());
    printf("Log: StampTime=%g LastStampTime=%g LastFlushTime=%g\n", S.StampTime, S.LastStampTime, S.LastFlushTime);
    printClassesLocked();
}

} // extern "C"
