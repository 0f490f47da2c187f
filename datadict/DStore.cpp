// DStore.cpp — result storage: selected quantities are sampled into a ring buffer every n-th cycle
// and written into result files with their companion infofile, inline by the main loop or by the
// "dstore" writer thread. A file that could not be written completely is removed, never left
// looking complete, and the store-end hook is told so.
#include "DStore.h"

#include "DataDict.h"
#include "InfoUtils.h"
#include "Log.h"
#include "PathUtils.h"
#include "ResultFile.h"
#include "SysUtils.h"
#include "VQMem.h"
#include "VQThread.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

int _DStoreDebug = 0;

namespace rf = resultfile;

struct tDStore {
    int format = rf::Erg;
    std::string dataExt;
    std::string setName;  // as given by DStoreSetFile
    std::string fileName; // the current result file
    std::string path;
    bool hasPath = false;
    tDStoreFNameFunc nameFunc = nullptr;
    std::atomic<int> rate{1}; // also read by the status messages of the main loop
    int countdown = 0;
    int autoPut = 1;
    int nFile = 0;
    std::vector<tDDictEntry *> items; // the write list in vector order
    rf::ErgPlan plan;
    std::atomic<int> vecSize{0}; // also read by the status messages of the main loop
    int netVecSize = 0;
    std::atomic<int> state{DStore_Idle};
    int fd = -1;
    int64_t requestedBufSize = 0;
    std::unique_ptr<uint8_t[], VQ_FreeDeleter> buf;
    int64_t allocSize = 0;
    int64_t ringSize = 0;
    int64_t ringVecs = 0;
    tVQThMutex mutex = PTHREAD_MUTEX_INITIALIZER; // guards ring start and start vector number together
    std::atomic<int64_t> savedSize{0};
    std::atomic<int64_t> bytesToSave{0};
    std::atomic<int64_t> ringStart{0};
    std::atomic<int64_t> ringEnd{0};
    std::atomic<int64_t> bufStartVec{0};
    std::atomic<int64_t> bufEndVec{0};
    int64_t saveStartVecNo = 0;
    std::atomic<int> abortFlag{0};
    std::atomic<int> inWrite{0};      // someone writes the file (see WriteClaim)
    bool created = false;             // the current file (and its infofile) was made by this store
    std::atomic<int> failed{0};       // the current save lost results: write error, file removed
    int64_t sizeLimit_MB = -1;        // the size limit of the current save, -1 none
    std::atomic<int> endRequested{0}; // DStoreSaveEnd was called for the current save
    std::atomic<int> cut{0};          // the size limit cut the current file: later vectors are lost
    // Inline writing (main thread): time of the last write, and the clock read every clockEvery-th
    // vector only.
    double lastWrite_s = 0;
    double lastClock_s = 0;
    int clockEvery = 1;
    int sinceClock = 0;
    // Inline writing: the bytes gathered before a write, laid out for the write size gatherFor.
    int64_t gather = 0;
    int64_t gatherFor = -2;
    // When the file's name was last seen (monotonic clock), see nameCheckDue.
    double lastNameCheck_s = 0;
    std::vector<std::string> extraLines;
    tInfos *info = nullptr;
    tDStoreEndHook endHook = nullptr;
    tDStoreInfoEndHook infoEndHook = nullptr;
    bool active = false; // in the writer thread's list (writer thread only)
    // A claimed name (DStoreClaimFile): its file open and empty, while no save has taken it
    // (claimFd), then while the save that took it has not opened it yet (openWith).
    int claimFd = -1;
    int openWith = -1;
    std::string claimName, claimBase;
    // The claim's two files for DStoreWriteOut in a signal handler, which may only unlink.
    std::atomic<int> claimLive{0};
    char claimPaths[2][4096] = {};
    std::atomic<bool> counted{false}; // counted among the open saves (OpenSaves)

    tDStore();
    ~tDStore();
    tDStore(const tDStore &) = delete;
    tDStore &operator=(const tDStore &) = delete;
};

namespace {

constexpr int64_t kDefaultBufSize = 32 * 1024 * 1024;

tVQThMutex FilesLock = PTHREAD_MUTEX_INITIALIZER;
std::vector<std::unique_ptr<tDStore>> Files;
bool WriteThreadActive = false; // under FilesLock
bool MultiThreaded = false;
tDStoreFNameFunc GlobalFNameFunc = nullptr;
std::atomic<int64_t> WriteSize_B{65536};
std::atomic<int> WriteTaskDelay_us{4000};
// The writer's pause between passes ends early when the delay is set anew: a changed delay applies
// at once, not after the pause the old one began.
tVQThMutex DelayLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t DelayChanged;  // on the monotonic clock, as every interval of the program
unsigned DelayGeneration = 0; // under DelayLock; counts the settings of the delay
std::atomic<int64_t> MaxFileSize_MB{2048};
std::vector<tDStore *> ActiveFiles; // writer thread only
// Stores whose file the main thread writes, for DStoreWriteOut on the way out of a signal handler.
std::atomic<tDStore *> InlineFiles[DSTORE_MAXFILES];
// Stores holding a claim no save has opened yet, for DStoreWriteOut.
std::atomic<tDStore *> ClaimedFiles[DSTORE_MAXFILES];
// The saves between their begin and their return to Ready, and the flag of a signal handler that
// waits for them to end the program (DStoreExitWhenFinished).
constexpr unsigned kExitRequested = 1u << 31;
std::atomic<unsigned> OpenSaves{0};
std::atomic<void (*)(void)> ExitNow{nullptr};
constexpr int64_t kGatherDefault = 65536; // bytes gathered before a write when WriteSize_B is unlimited
// Inline mode writes what has gathered at least this often (wall time): a program killed without a
// chance to write (SIGKILL, the out-of-memory killer) keeps its results until shortly before. The
// clock is read about every 50 to 200 ms of storing, and at least every 64th vector: a clock read
// can cost more than storing a vector, and a rate that drops is noticed soon.
constexpr double kFlushInterval_s = 1.0;
constexpr double kClockMin_s = 0.05, kClockMax_s = 0.2;
constexpr int kClockEveryMax = 64;
// Writing looks at most this often (wall time) whether the open file still has a name, and its
// close looks once more: a look after every block would cost a system call per block.
constexpr double kNameCheck_s = 1.0;

void debug(const char *format, ...) __attribute__((format(printf, 1, 2)));
void debug(const char *format, ...)
{
    if (!_DStoreDebug)
        return;
    va_list ap;
    va_start(ap, format);
    LogVariadic(LogKind_Info, -1, format, ap);
    va_end(ap);
}

const char *stateName(int st)
{
    static const char *const names[] = {"Idle", "Ready", "Open", "Write", "Close"};
    return st >= 0 && st <= 4 ? names[st] : "?";
}

void setState(tDStore *s, int st)
{
    s->state.store(st, std::memory_order_release);
    debug("DStore: %p: State=%s\n", static_cast<void *>(s), stateName(st));
}

bool endsWith(const std::string &s, const std::string &tail)
{
    return !tail.empty() && s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string withoutExt(std::string name, const std::string &ext)
{
    if (endsWith(name, ext))
        name.resize(name.size() - ext.size());
    return name;
}

bool writeAll(int fd, const uint8_t *data, int64_t len)
{
    while (len > 0) {
        const ssize_t n = VQ_Write(fd, data, size_t(len));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        len -= n;
    }
    return true;
}

void encodeVector(tDStore *s, uint8_t *dst)
{
    switch (s->format) {
    case rf::Fortran: rf::putFortran(s->items, dst); break;
    case rf::Ascii: rf::putAscii(s->items, dst); break;
    default: rf::putErg(s->plan, dst); break;
    }
}

void dropOldest(tDStore *s)
{
    VQThLock lk(s->mutex);
    int64_t start = s->ringStart.load() + s->vecSize;
    if (start >= s->ringSize)
        start = 0;
    s->ringStart.store(start, std::memory_order_release);
    s->bufStartVec.fetch_add(1);
}

// True when the open result file no longer has a name: its directory was removed during the run.
bool nameLost(const tDStore *s)
{
    struct stat st;
    return s->fd >= 0 && fstat(s->fd, &st) == 0 && st.st_nlink == 0;
}

// nameLost, logged. Writing on would only fill an invisible file.
bool fileRemoved(tDStore *s)
{
    s->lastNameCheck_s = SysGetMonotonicTime();
    if (!nameLost(s))
        return false;
    LogErrF(EC_General, "DStore: Result file '%s' was removed while it was written", s->fileName.c_str());
    s->failed = 1;
    return true;
}

// Whether a write is to look for the file's name again. A file removed meanwhile is lost whether
// that is seen at once or a second later: looking less often only ends the writes into it later,
// and its close still finds the loss and reports the save as failed.
bool nameCheckDue(const tDStore *s)
{
    return SysGetMonotonicTime() - s->lastNameCheck_s >= kNameCheck_s;
}

// The right to write a store's file: the main thread (or the writer) and DStoreWriteOut, called
// from a signal handler that may run on any thread, must not write the same vectors twice.
class WriteClaim {
public:
    explicit WriteClaim(tDStore *s) : s_(s), held_(s->inWrite.exchange(1) == 0) {}
    ~WriteClaim()
    {
        if (held_)
            s_->inWrite = 0;
    }
    WriteClaim(const WriteClaim &) = delete;
    WriteClaim &operator=(const WriteClaim &) = delete;
    bool held() const { return held_; }

private:
    tDStore *s_;
    bool held_;
};

// Writes the next piece of buffered vectors. 0 written or nothing to do; -1 the ring start moved
// meanwhile; -2 the write failed (logged).
int writeChunk(tDStore *s, bool limited)
{
    WriteClaim claim(s);
    if (!claim.held())
        return 0; // the program is on its way out and writes the rest itself
    const int64_t start = s->ringStart.load(std::memory_order_acquire);
    const int64_t end = s->ringEnd.load(std::memory_order_acquire);
    if (start == end)
        return 0;
    int64_t len = end > start ? end - start : s->ringSize - start;
    const int64_t ws = WriteSize_B.load();
    if (limited && ws >= 0)
        len = std::min(len, std::max<int64_t>(ws / s->vecSize, 1) * s->vecSize);
    len = std::min(len, s->bytesToSave.load() - s->savedSize.load());
    if (len <= 0)
        return 0;
    if (!writeAll(s->fd, s->buf.get() + start, len)) {
        LogErrF(EC_General, "DStore: Writing results failed, %s", rf::sysErrText(errno).c_str());
        s->failed = 1;
        return -2;
    }
    if (nameCheckDue(s) && fileRemoved(s))
        return -2;
    s->savedSize.fetch_add(len);
    VQThLock lk(s->mutex);
    s->bufStartVec.fetch_add(len / s->vecSize);
    if (s->ringStart.load() != start)
        return -1;
    int64_t next = start + len;
    if (next >= s->ringSize)
        next = 0;
    s->ringStart.store(next, std::memory_order_release);
    return 0;
}

// Bytes in the ring not yet written (at most what the file is still to receive).
int64_t unwritten(const tDStore *s)
{
    const int64_t start = s->ringStart.load(std::memory_order_acquire);
    const int64_t end = s->ringEnd.load(std::memory_order_acquire);
    const int64_t buffered = end >= start ? end - start : s->ringSize + end - start;
    return std::min(buffered, s->bytesToSave.load() - s->savedSize.load());
}

// Whether what has gathered has waited for a flush interval; the clock is read only every
// clockEvery-th call, a number that follows the rate at which vectors come.
bool flushDue(tDStore *s)
{
    if (++s->sinceClock < s->clockEvery)
        return false;
    s->sinceClock = 0;
    const double now = SysGetMonotonicTime();
    const double gap = now - s->lastClock_s;
    s->lastClock_s = now;
    if (gap < kClockMin_s && s->clockEvery < kClockEveryMax)
        s->clockEvery *= 2;
    else if (gap > kClockMax_s && s->clockEvery > 1)
        s->clockEvery /= 2;
    return now - s->lastWrite_s >= kFlushInterval_s;
}

// Once everything buffered is written, the next vector goes to the ring's start again: inline
// writing then cycles through one write's worth of memory that stays in the cache, instead of
// walking the whole ring (a page fault on every new page of it, and cache misses twice per vector,
// when the vector is put and when write() copies it). Under the claim, so that DStoreWriteOut in a
// signal handler never sees the two ends apart.
void rewindEmptyRing(tDStore *s)
{
    WriteClaim claim(s);
    if (!claim.held())
        return;
    VQThLock lk(s->mutex);
    if (s->ringStart.load() == s->ringEnd.load()) {
        s->ringStart.store(0, std::memory_order_release);
        s->ringEnd.store(0, std::memory_order_release);
    }
}

// Inline mode writes only once a write's worth of vectors has gathered (WriteSize_B, at most half
// the ring), the file's last vectors, or what has gathered for a second of wall time: one write()
// per vector would cost more than the cycle. Whatever is still gathered at the end of the save is
// written by DStoreSaveEnd, and on the way out of a signal handler by DStoreWriteOut.
int writeGathered(tDStore *s)
{
    const int64_t ws = WriteSize_B.load(std::memory_order_relaxed);
    if (ws != s->gatherFor) { // laid out again only when the write size changes
        const int64_t want = std::min(ws >= 0 ? ws : kGatherDefault, s->ringSize / 2);
        s->gather = std::max<int64_t>(want / s->vecSize, 1) * s->vecSize;
        s->gatherFor = ws;
    }
    const int64_t left = s->bytesToSave.load() - s->savedSize.load();
    int64_t pending = unwritten(s);
    if (pending < s->gather && pending < left && !flushDue(s))
        return 0;
    s->lastWrite_s = s->lastClock_s;
    while (pending > 0) {
        const int64_t before = s->savedSize.load();
        const int rc = writeChunk(s, true);
        if (rc == -2)
            return rc;
        const int64_t done = s->savedSize.load() - before;
        if (done <= 0)
            break;
        pending -= done;
    }
    rewindEmptyRing(s);
    return 0;
}

void removeFiles(tDStore *s)
{
    if (!s->created)
        return; // never someone else's file
    std::remove(s->fileName.c_str());
    std::remove(rf::infoPath(s->fileName).c_str());
    s->created = false;
}

std::string extensionOf(const tDStore *s)
{
    return !s->dataExt.empty() ? s->dataExt : (s->format == rf::Ascii ? ".dat" : ".erg");
}

std::string withSequenceNo(std::string base, int count)
{
    char seq[16];
    std::snprintf(seq, sizeof seq, "_%03d", count);
    return base + seq;
}

// The name of the store's count-th file: from the name function, else the set name with "_%03d"
// for a count above 0; empty when there is none.
std::string fileNameFor(tDStore *s, int count)
{
    const std::string ext = extensionOf(s);
    tDStoreFNameFunc func = s->nameFunc ? s->nameFunc : GlobalFNameFunc;
    std::string base;
    if (func) {
        const char *r = func(s, count);
        base = withoutExt(r ? r : "", ext);
    } else {
        base = withoutExt(s->setName, ext);
        if (!base.empty() && count > 0)
            base = withSequenceNo(base, count);
    }
    return base.empty() ? std::string() : base + ext;
}

// Moves the store on to its next file name: the name function's, else the taken name numbered.
void nextName(tDStore *s)
{
    const std::string taken = s->fileName;
    std::string next = fileNameFor(s, s->nFile);
    if (next.empty() || next == taken) { // the name does not follow the count: number it here
        const std::string ext = extensionOf(s);
        next = withSequenceNo(withoutExt(taken, ext), s->nFile) + ext;
    }
    s->nFile += 1;
    s->fileName = next;
}

// Creates the result file and its infofile, both new: a name that exists already (an earlier run
// started in the same second, another program) is left alone and the next sequence number taken,
// so a store never truncates or removes a file it did not make. -1 and errno on failure.
int createExclusive(tDStore *s)
{
    constexpr int kMaxNames = 1000;
    for (int attempt = 0;; ++attempt) {
        const std::string &name = s->fileName;
        if (PathCreateWOFN(name.c_str()) != 0)
            return -1;
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            const int infoFd = ::open(rf::infoPath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (infoFd >= 0) {
                ::close(infoFd);
                s->created = true;
                return fd;
            }
            const int err = errno;
            ::close(fd);
            std::remove(name.c_str());
            errno = err;
        }
        if (errno != EEXIST || attempt + 1 >= kMaxNames)
            return -1;
        const std::string taken = name;
        nextName(s);
        Log("DStore: '%s' exists already, results go to '%s'\n", taken.c_str(), s->fileName.c_str());
    }
}

// Takes the store's claim for the file of the save that begins now.
void takeClaim(tDStore *s)
{
    if (s->claimFd < 0)
        return;
    s->openWith = s->claimFd;
    s->claimFd = -1;
    s->fileName = s->claimName; // the count moved on when the name was claimed
}

void forgetClaimRecord(tDStore *s)
{
    s->claimLive.store(0);
    for (auto &slot : ClaimedFiles) {
        tDStore *expected = s;
        if (slot.compare_exchange_strong(expected, nullptr))
            return;
    }
}

// The empty files of a claim that no save wrote are removed: they are this store's.
void dropClaim(tDStore *s, int &fd)
{
    if (fd < 0)
        return;
    ::close(fd);
    fd = -1;
    forgetClaimRecord(s);
    std::remove(s->claimName.c_str());
    std::remove(rf::infoPath(s->claimName).c_str());
    s->claimName.clear();
    s->claimBase.clear();
}

// The saves that are open are counted, so that a signal handler can wait for them (see
// DStoreExitWhenFinished); the last to end calls the exit a handler left.
void countOpen(tDStore *s)
{
    if (!s->counted.exchange(true))
        OpenSaves.fetch_add(1);
}

void uncountOpen(tDStore *s)
{
    if (!s->counted.exchange(false))
        return;
    const unsigned before = OpenSaves.fetch_sub(1);
    if ((before & kExitRequested) != 0 && (before & ~kExitRequested) == 1) {
        OpenSaves.fetch_and(~kExitRequested);
        if (void (*exitNow)(void) = ExitNow.load())
            exitNow();
    }
}

// A save has ended, its file closed: it is no longer counted, and the exit a signal handler left
// runs, before the store reads Ready. A caller waiting for Ready may delete the store or end the
// program itself, so nothing of the store is touched after.
void readyAfterSave(tDStore *s)
{
    uncountOpen(s);
    setState(s, DStore_Ready);
}

void registerInline(tDStore *s, bool on)
{
    for (auto &slot : InlineFiles) {
        tDStore *expected = on ? nullptr : s;
        if (slot.compare_exchange_strong(expected, on ? s : nullptr))
            return;
    }
}

bool openFile(tDStore *s)
{
    s->created = false;
    s->gatherFor = -2; // the vector and ring sizes may have changed since the last file
    if (s->openWith >= 0) {
        s->fd = s->openWith;
        s->openWith = -1;
        s->created = true;
        forgetClaimRecord(s); // a result file from here on, cut short or not
    } else {
        s->fd = createExclusive(s);
    }
    const char *name = s->fileName.c_str();
    if (s->fd < 0) {
        LogErrF(EC_General, "Failed to create %s: %s", name, rf::sysErrText(errno).c_str());
        return false;
    }
    bool ok = true;
    if (s->format == rf::Erg) {
        const auto head = rf::ergHead(s->vecSize);
        ok = writeAll(s->fd, head.data(), int64_t(head.size()));
    } else if (s->format == rf::Ascii) {
        const std::string head = rf::asciiHead(s->items);
        ok = writeAll(s->fd, reinterpret_cast<const uint8_t *>(head.data()), int64_t(head.size()));
    }
    if (!ok) {
        LogErrF(EC_General, "DStore: Writing results failed, %s", rf::sysErrText(errno).c_str());
        ::close(s->fd);
        s->fd = -1;
        removeFiles(s);
        return false;
    }
    // The infofile is written now already, so that a file cut short by a crash is readable.
    tInfos *inf = InfoNew();
    rf::addInfoBlock(inf, rf::Format(s->format), s->items, s->vecSize, s->netVecSize);
    ok = rf::writeInfo(inf, s->fileName, {});
    InfoDelete(inf);
    // A directory removed since the file was made: the file stays open, so that its loss is
    // reported by the writes and the close that follow, as for a removal later in the run.
    if (!ok && nameLost(s))
        ok = true;
    if (!ok) {
        ::close(s->fd);
        s->fd = -1;
        removeFiles(s);
        return false;
    }
    s->lastNameCheck_s = SysGetMonotonicTime();
    if (!MultiThreaded)
        registerInline(s, true);
    // Said as the file opens: a program killed before it closes the file still names it.
    Log("DStore: Writing results to '%s'\n", name);
    return true;
}

// A file that the size limit ended while the run went on holds only the first part of the run: the
// log and the file's own infofile say so, so that a short file is never taken for the whole run.
void markCut(tDStore *s)
{
    LogWarnF(EC_DataStorage,
             "DStore: Result file '%s' cut at %lld MB, the limit DStore.MaxFileSize_MB of the simulation "
             "parameters: the results after that are not stored",
             s->fileName.c_str(), static_cast<long long>(s->sizeLimit_MB));
    InfoSetLong(s->info, "File.Cut.MaxFileSize_MB", static_cast<long>(s->sizeLimit_MB));
    InfoMoveKeyBehind(s->info, "File.DateInSeconds", "File.Cut.MaxFileSize_MB");
}

// Closes the result file: removed when aborted or empty, else completed by its final infofile.
void closeFile(tDStore *s)
{
    registerInline(s, false);
    if (!s->abortFlag && fileRemoved(s))
        s->abortFlag = 1; // lost: no final infofile for it
    if (s->fd >= 0 && ::close(s->fd) != 0) {
        LogErrF(EC_General, "DStore: Writing results failed, %s", rf::sysErrText(errno).c_str());
        s->failed = 1;
        s->abortFlag = 1;
    }
    s->fd = -1;
    bool drop = s->abortFlag || s->bytesToSave.load() == 0;
    if (!drop) {
        if (s->infoEndHook)
            s->infoEndHook(s, s->info);
        rf::addInfoBlock(s->info, rf::Format(s->format), s->items, s->vecSize, s->netVecSize);
        if (s->cut)
            markCut(s);
        // Results that their infofile does not describe cannot be read: the save failed.
        if (!rf::writeInfo(s->info, s->fileName, s->extraLines)) {
            s->failed = 1;
            drop = true;
        }
    }
    if (drop)
        removeFiles(s);
    if (s->endHook)
        s->endHook(s, drop ? 1 : 0, static_cast<long long>(s->savedSize.load()), s->nFile, s->fileName.c_str());
    s->abortFlag = 0;
}

// One pass of the writer over an active store; true when the store leaves the list.
bool writerPass(tDStore *s)
{
    int st = s->state.load(std::memory_order_acquire);
    if (s->abortFlag) {
        if (st == DStore_Open) {
            dropClaim(s, s->openWith); // never opened: the claimed name is given up
            return true;
        }
        if (st == DStore_Write) {
            setState(s, DStore_Close);
            st = DStore_Close;
        }
    }
    if (st == DStore_Open) {
        if (!openFile(s))
            return true;
        setState(s, DStore_Write);
        st = DStore_Write;
    }
    if (st == DStore_Write) {
        if (s->savedSize.load() < s->bytesToSave.load() && writeChunk(s, true) == -2)
            s->abortFlag = 1; // a partial file must not look complete
        if (s->abortFlag || s->savedSize.load() >= s->bytesToSave.load()) {
            if (!s->abortFlag && s->sizeLimit_MB >= 0 && !s->endRequested)
                s->cut = 1; // full while the run goes on
            setState(s, DStore_Close);
            st = DStore_Close;
        }
    }
    if (st == DStore_Close) {
        closeFile(s);
        return true;
    }
    return false;
}

void initDelayChanged()
{
    static const bool ready = [] {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&DelayChanged, &attr);
        pthread_condattr_destroy(&attr);
        return true;
    }();
    (void)ready;
}

unsigned delayGeneration()
{
    VQThLock lk(DelayLock);
    return DelayGeneration;
}

// Waits the write-task delay, or until the delay is set again after `seen` was read.
void writerPause(unsigned seen)
{
    initDelayChanged();
    const long us = std::max(WriteTaskDelay_us.load(), 0);
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += us / 1000000;
    until.tv_nsec += (us % 1000000) * 1000;
    if (until.tv_nsec >= 1000000000) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000;
    }
    VQThLock lk(DelayLock);
    while (DelayGeneration == seen)
        if (pthread_cond_timedwait(&DelayChanged, &DelayLock, &until) == ETIMEDOUT)
            break;
}

void *writerMain(void *)
{
    for (;;) {
        const unsigned seen = delayGeneration();
        {
            VQThLock lk(FilesLock);
            for (auto &f : Files) {
                tDStore *s = f.get();
                if (s->state.load() == DStore_Open && !s->active) {
                    s->active = true;
                    ActiveFiles.push_back(s);
                    debug("DStore: WriteThread(): Activate %p (nActiveFiles=%d)\n", static_cast<void *>(s),
                          int(ActiveFiles.size()));
                }
            }
            if (ActiveFiles.empty()) {
                WriteThreadActive = false;
                debug("DStore: WriteThread() exits\n");
                return nullptr;
            }
        }
        for (size_t i = 0; i < ActiveFiles.size();) {
            tDStore *s = ActiveFiles[i];
            if (!writerPass(s)) {
                ++i;
                continue;
            }
            ActiveFiles[i] = ActiveFiles.back(); // the last one is handled next
            ActiveFiles.pop_back();
            s->active = false;
            debug("DStore: %p: State=Ready (kicked out, nActiveFiles=%d)\n", static_cast<void *>(s),
                  int(ActiveFiles.size()));
            readyAfterSave(s); // the writer's last access of the store
        }
        writerPause(seen);
    }
}

// Starts the writer thread unless it runs; false (logged) when it cannot run.
bool startWriter()
{
    {
        VQThLock lk(FilesLock);
        if (WriteThreadActive)
            return true;
        WriteThreadActive = true;
    }
    errno = 0;
    const int rc = VQTh_Create(VQThKind_DStore, writerMain);
    if (rc != 0) {
        const int err = errno;
        VQThLock lk(FilesLock);
        WriteThreadActive = false;
        LogErrF(EC_General, "Can't create data storage thread (returns %d, %s)\n", rc, rf::sysErrText(err).c_str());
        return false;
    }
    VQThLock lk(FilesLock);
    // A writer that ended normally cleared the flag first; one that never ran did not.
    if (WriteThreadActive && !VQTh_isActive(VQThKind_DStore)) {
        WriteThreadActive = false;
        LogErrF(EC_General, "DStore: Data storage thread died prematurely");
        return false;
    }
    return true;
}

int putVector(tDStore *s)
{
    const int64_t vs = s->vecSize;
    const int64_t end = s->ringEnd.load(std::memory_order_relaxed);
    int64_t next = end + vs;
    if (next >= s->ringSize)
        next = 0;
    if (next == s->ringStart.load(std::memory_order_acquire)) {
        if (s->state.load() >= DStore_Open) {
            DStoreSaveEnd(s, 1);
            return -1;
        }
        dropOldest(s);
    }
    encodeVector(s, s->buf.get() + end);
    s->ringEnd.store(next, std::memory_order_release);
    // Only the producer moves the vector count (DStoreFlush runs between runs, not beside it):
    // no locked instruction needed.
    s->bufEndVec.store(s->bufEndVec.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    if (!MultiThreaded && s->state.load() >= DStore_Open) {
        if (s->savedSize.load() < s->bytesToSave.load()) {
            if (writeGathered(s) == -2)
                DStoreSaveEnd(s, 1);
        } else {
            DStoreSaveEnd(s, 0);
        }
    }
    return 0;
}

bool putAllowed(tDStore *s)
{
    const int st = s ? s->state.load() : DStore_Idle;
    return st != DStore_Idle && st != DStore_Close && !s->items.empty() && s->buf;
}

} // namespace

tDStore::tDStore() : requestedBufSize(kDefaultBufSize), info(InfoNew()) {}

tDStore::~tDStore()
{
    if (fd >= 0)
        ::close(fd);
    dropClaim(this, claimFd);
    dropClaim(this, openWith);
    InfoDelete(info);
}

extern "C" {

int DStoreInit(void)
{
    MultiThreaded = VQTh_AttribGet(VQThKind_DStore, VQThAttr_MultiThread) != 0;
    VQThLock lk(FilesLock);
    Files.clear();
    WriteThreadActive = false;
    GlobalFNameFunc = nullptr;
    return 0;
}

void DStoreUninit(void)
{
    // The writer must not outlive the stores it writes.
    for (int i = 0; i < 1000; ++i) {
        {
            VQThLock lk(FilesLock);
            if (!WriteThreadActive)
                return;
        }
        SysUSleep(10000);
    }
    LogErrF(EC_General, "DStore: writer thread still busy at shut-down");
}

int DStoreDeclQuants(void)
{
    return 0;
}

tDStore *DStoreCreate(void)
{
    VQThLock lk(FilesLock);
    if (Files.size() >= DSTORE_MAXFILES) {
        LogErrF(EC_Init, "DStoreCreate(): Too many files\n");
        return nullptr;
    }
    Files.push_back(std::make_unique<tDStore>());
    return Files.back().get();
}

void DStoreDelete(tDStore *store)
{
    if (!store || store->state.load() >= DStore_Open)
        return;
    VQThLock lk(FilesLock);
    for (auto it = Files.begin(); it != Files.end(); ++it) {
        if (it->get() == store) {
            Files.erase(it);
            return;
        }
    }
}

int DStoreSetFormat(tDStore *store, const char *text)
{
    if (!store)
        return -1;
    std::vector<std::string> unknown;
    store->format = rf::formatFromWords(text ? text : "", rf::Erg, &unknown);
    if (!unknown.empty()) {
        std::string words = "'" + unknown[0].substr(0, 64) + "'";
        if (unknown.size() > 1)
            words += " and " + std::to_string(unknown.size() - 1) + " more";
        LogWarnF(EC_Init, "DStore: Unknown result file format %s ignored, writing %s", words.c_str(),
                 store->format == rf::Ascii     ? "ascii"
                 : store->format == rf::Fortran ? "fortran"
                                                : "erg");
    }
    return 0;
}

void DStoreSetRate(tDStore *store, int rate)
{
    if (!store)
        return;
    if (rate == 0) {
        store->autoPut = 0;
        store->rate = 10;
    } else {
        store->autoPut = 1;
        store->rate = rate < 0 ? -rate : rate;
    }
    store->countdown = store->rate;
}

int DStoreGetRate(tDStore *store)
{
    return store ? store->rate.load() : 0;
}

void DStoreSetBufSize(tDStore *store, long kB)
{
    if (store)
        store->requestedBufSize =
            kB > 0 ? int64_t(std::min<long>(kB, long(VQ_MAX_BLOCK >> 10))) * 1024 : kDefaultBufSize;
}

long DStoreGetBufSize(tDStore *store)
{
    return store ? long(store->allocSize / 1024) : 0;
}

void DStoreSetWriteSize(int bytes)
{
    WriteSize_B = bytes;
}
void DStoreSetWriteTaskDelay(int us)
{
    initDelayChanged();
    VQThLock lk(DelayLock);
    WriteTaskDelay_us = us;
    DelayGeneration++;
    pthread_cond_broadcast(&DelayChanged);
}
void DStoreSetMaxFileSize(int MB)
{
    MaxFileSize_MB = MB;
}

void DStoreSetDataExt(tDStore *store, const char *ext)
{
    if (store)
        store->dataExt = std::string(ext ? ext : "").substr(0, 63);
}

const char *DStoreGetFileExt(tDStore *store)
{
    if (!store)
        return "";
    if (!store->dataExt.empty())
        return store->dataExt.c_str();
    return store->format == rf::Ascii ? ".dat" : ".erg";
}

int DStoreSetFile(tDStore *store, const char *name)
{
    if (!store)
        return -1;
    store->setName = name ? name : "";
    store->fileName = store->setName;
    return 0;
}

void DStoreSetPath(tDStore *store, const char *text)
{
    if (!store)
        return;
    store->hasPath = text != nullptr;
    store->path = text ? text : "";
}

const char *DStoreGetPath(tDStore *store)
{
    return store && store->hasPath ? store->path.c_str() : nullptr;
}

void DStoreSetFileFunc(tDStore *store, tDStoreFNameFunc func)
{
    if (store)
        store->nameFunc = func;
    else
        GlobalFNameFunc = func;
}

tDStoreFNameFunc DStoreGetFileFunc(tDStore *store)
{
    return store ? store->nameFunc : GlobalFNameFunc;
}

void DStoreSetStoreEndHook(tDStore *store, tDStoreEndHook hook)
{
    if (store)
        store->endHook = hook;
}

void DStoreSetStoreInfoEndHook(tDStore *store, tDStoreInfoEndHook hook)
{
    if (store)
        store->infoEndHook = hook;
}

tInfos *DStoreGetInfo(tDStore *store)
{
    return store ? store->info : nullptr;
}

void DStoreClearInfo(tDStore *store)
{
    if (!store)
        return;
    store->extraLines.clear();
    InfoDelete(store->info);
    store->info = InfoNew();
}

void DStoreAppendInfo(tDStore *store, const char *format, ...)
{
    if (!store || !format)
        return;
    va_list ap;
    va_start(ap, format);
    store->extraLines.push_back(rf::formatLine(format, ap));
    va_end(ap);
}

int DStoreGetFileCount(tDStore *store)
{
    return store ? store->nFile : 0;
}
int DStoreGetVecItems(tDStore *store)
{
    return store ? int(store->items.size()) : 0;
}
int DStoreGetVecSize(tDStore *store)
{
    return store ? store->vecSize.load() : 0;
}

int DStoreSelectionComplete(tDStore *store)
{
    if (!store)
        return -1;
    tDStore *s = store;
    if (s->state.load() >= DStore_Open)
        return -1;
    if (s->claimFd < 0)
        s->nFile = 0; // a claim counted its name already
    s->countdown = 0;
    s->savedSize = 0;
    s->vecSize = s->netVecSize = 0;
    DStoreFlush(s);
    s->items.clear();
    s->plan = rf::ErgPlan{};

    int n = 0;
    tDDictEntry **sel = DDictGetSelected(&n);
    s->items.assign(sel, sel + n);
    std::free(sel);
    if (!s->items.empty()) {
        if (s->format == rf::Fortran) {
            s->vecSize = s->netVecSize = rf::fortranVecSize(n);
        } else if (s->format == rf::Ascii) {
            s->vecSize = s->netVecSize = rf::asciiVecSize(n);
        } else {
            s->plan = rf::planErg(s->items);
            s->vecSize = s->plan.vecSize;
            s->netVecSize = s->plan.netSize;
            if (s->vecSize > rf::kErgMaxVecSize) {
                LogErrF(EC_Init,
                        "DStore: VecSize=%d exceeds the erg format's limit of %d bytes; select fewer quantities",
                        s->vecSize.load(), rf::kErgMaxVecSize);
                s->items.clear();
                s->vecSize = s->netVecSize = 0;
                setState(s, DStore_Idle);
                return -5;
            }
        }
        const int64_t want = s->requestedBufSize < 1 ? kDefaultBufSize : s->requestedBufSize;
        if (want != s->allocSize || !s->buf) {
            s->buf.reset();
            s->allocSize = 0;
            s->buf.reset(static_cast<uint8_t *>(VQ_TryMalloc(size_t(want))));
            if (s->buf)
                s->allocSize = want;
        }
        if (!s->buf || s->allocSize / s->vecSize < 2) {
            s->buf.reset();
            s->allocSize = 0;
            setState(s, DStore_Idle);
            LogErrF(EC_Init, "DStore: Failed to allocate results buffer, out of memory");
            return -3;
        }
        s->ringVecs = s->allocSize / s->vecSize;
        s->ringSize = s->ringVecs * s->vecSize;
        setState(s, DStore_Ready);
    }
    const int64_t ws = WriteSize_B.load();
    if (ws >= 0 && ws < s->vecSize) {
        LogErrF(EC_Init, "DStore: VecSize=%d exceeds max. write blocksize (WriteSize_B=%d)", s->vecSize.load(),
                int(ws));
        return -4;
    }
    return 0;
}

void DStoreFlush(tDStore *store)
{
    if (!store)
        return;
    VQThLock lk(store->mutex);
    store->ringStart = 0;
    store->ringEnd = 0;
    store->bufEndVec = 0;
    store->bufStartVec = 0;
}

int DStorePutVec(tDStore *store)
{
    if (!putAllowed(store) || !store->autoPut)
        return 0;
    if (store->countdown > 1) {
        --store->countdown;
        return 0;
    }
    store->countdown = store->rate;
    return putVector(store);
}

int DStorePutVecNow(tDStore *store)
{
    if (!putAllowed(store))
        return 0;
    store->countdown = store->rate;
    return putVector(store);
}

int DStoreSaveBegin(tDStore *store, int nVecsHist, int nVecsFollow)
{
    if (!store)
        return -1;
    tDStore *s = store;
    debug("DStore: DStoreSaveBegin(%p, nVecsHist=%d, nVecsFollow=%d)\n", static_cast<void *>(s), nVecsHist,
          nVecsFollow);
    const int st = s->state.load();
    if (st == DStore_Idle || s->items.empty())
        return 0;
    if (st != DStore_Ready)
        return -1;

    if (s->claimFd < 0) {
        const std::string name = fileNameFor(s, s->nFile);
        if (name.empty()) {
            LogWarnF(EC_General, "Illegal result filename ''\n");
            return -1;
        }
        s->fileName = name;
        s->nFile += 1;
    }

    // History: the buffered vectors to write first.
    const int64_t vs = s->vecSize;
    int64_t h = s->bufEndVec.load() - s->bufStartVec.load();
    if (nVecsHist >= 0)
        h = std::min<int64_t>(nVecsHist, h);
    else if (nVecsHist != -1)
        h = 0; // -1 keeps all
    const int64_t minFree = std::min<int64_t>(s->ringVecs / 2, 1500 / s->rate + 1);
    if (s->ringVecs - h < minFree)
        h = std::max<int64_t>(s->ringVecs - minFree, 0);
    {
        VQThLock lk(s->mutex);
        int64_t start = s->ringEnd.load() - h * vs;
        if (start < 0)
            start += s->ringSize;
        s->ringStart = start;
        s->bufStartVec = s->bufEndVec.load() - h;
    }
    if (nVecsFollow == 0 && h == 0)
        return 0;

    s->sizeLimit_MB = -1;
    if (nVecsFollow < 0) {
        const int64_t mb = MaxFileSize_MB.load();
        const int64_t limit = mb < 0 ? INT64_MAX / 2 : mb * (int64_t(1) << 20);
        s->bytesToSave = limit / vs * vs;
        s->sizeLimit_MB = mb < 0 ? -1 : mb;
    } else {
        s->bytesToSave = (int64_t(nVecsFollow) + h) * vs;
    }
    s->savedSize = 0;
    s->abortFlag = 0;
    s->failed = 0;
    s->endRequested = 0;
    s->cut = 0;
    s->saveStartVecNo = s->bufStartVec.load();
    takeClaim(s);
    countOpen(s);
    setState(s, DStore_Open);

    if (MultiThreaded) {
        if (startWriter())
            return 0;
        dropClaim(s, s->openWith);
        readyAfterSave(s); // no writer: later runs can still start
        return -1;
    }
    if (!openFile(s)) {
        readyAfterSave(s);
        return -1;
    }
    setState(s, DStore_Write);
    s->lastWrite_s = s->lastClock_s = SysGetMonotonicTime();
    s->sinceClock = 0;
    const int64_t histBytes = std::min(h * vs, s->bytesToSave.load());
    while (s->savedSize.load() < histBytes) {
        const int64_t before = s->savedSize.load();
        if (writeChunk(s, false) == -2) {
            DStoreSaveEnd(s, 1);
            return -1;
        }
        if (s->savedSize.load() == before)
            break;
    }
    if (s->savedSize.load() >= s->bytesToSave.load())
        DStoreSaveEnd(s, 0);
    return 0;
}

int DStoreSaveEnd(tDStore *store, int abort)
{
    if (!store)
        return 0;
    tDStore *s = store;
    const int st = s->state.load();
    if (st < DStore_Open)
        return st;
    debug("DStore: DStoreSaveEnd(%p, abort=%d)\n", static_cast<void *>(s), abort);
    if (abort) {
        s->abortFlag = 1;
        s->bytesToSave = 0;
    } else {
        const int64_t produced = (s->bufEndVec.load() - s->saveStartVecNo) * s->vecSize;
        if (produced < s->bytesToSave.load())
            s->bytesToSave = produced;
        else if (produced > s->bytesToSave.load() && s->sizeLimit_MB >= 0)
            s->cut = 1;
    }
    s->endRequested = 1;
    if (MultiThreaded)
        return st;
    if (st == DStore_Close)
        return st; // already closing (a hook ended the save again)
    // Inline: the vectors produced but not yet written belong to the file.
    while (!s->abortFlag && s->savedSize.load() < s->bytesToSave.load()) {
        const int64_t before = s->savedSize.load();
        if (writeChunk(s, false) == -2)
            s->abortFlag = 1;
        else if (s->savedSize.load() == before)
            break;
    }
    setState(s, DStore_Close);
    closeFile(s);
    readyAfterSave(s);
    return DStore_Ready;
}

int DStoreSaveFailed(tDStore *store)
{
    return store ? store->failed.load() : 0;
}

int DStoreActive(tDStore *store)
{
    if (store)
        return store->state.load() >= DStore_Open ? 1 : 0;
    VQThLock lk(FilesLock);
    for (auto &f : Files)
        if (f->state.load() >= DStore_Open)
            return 1;
    return 0;
}

void DStoreExtSaveStatus(tDStore *store, int *vecSize, long long *ringBytes, long long *bytesBuffered,
                         long long *written, int *rate, int *active)
{
    if (!store)
        return;
    const int64_t start = store->ringStart.load(), end = store->ringEnd.load(), size = store->ringSize;
    if (vecSize)
        *vecSize = store->vecSize;
    if (ringBytes)
        *ringBytes = size;
    if (bytesBuffered)
        *bytesBuffered = size > 0 ? (size + end - start) % size : 0;
    if (written)
        *written = store->savedSize.load();
    if (rate)
        *rate = store->rate;
    if (active)
        *active = DStoreActive(store);
}

const char *DStoreClaimFile(tDStore *store, tDStoreNameTaken taken, void *arg)
{
    tDStore *s = store;
    if (s == nullptr)
        return nullptr;
    if (s->claimFd >= 0)
        return s->claimBase.c_str();
    if (s->state.load() >= DStore_Open)
        return nullptr; // a save runs: its file is named already
    // The first file of the coming results: a selection begins the count again.
    const std::string first = fileNameFor(s, 0);
    if (first.empty()) {
        LogErrF(EC_General, "DStore: no name for the result file to claim");
        return nullptr;
    }
    s->fileName = first;
    s->nFile = 1;
    constexpr int kMaxNames = 1000;
    for (int attempt = 0;; ++attempt) {
        const int fd = createExclusive(s);
        if (fd < 0) {
            LogErrF(EC_General, "Failed to create %s: %s", s->fileName.c_str(), rf::sysErrText(errno).c_str());
            s->created = false;
            return nullptr;
        }
        s->created = false; // the claim's files are the claim's until a save takes them
        const std::string base = withoutExt(s->fileName, extensionOf(s));
        const std::string info = rf::infoPath(s->fileName);
        if (taken == nullptr || taken(base.c_str(), arg) == 0 || attempt + 1 >= kMaxNames) {
            s->claimFd = fd;
            s->claimName = s->fileName;
            s->claimBase = base;
            if (s->fileName.size() < sizeof s->claimPaths[0] && info.size() < sizeof s->claimPaths[1]) {
                std::memcpy(s->claimPaths[0], s->fileName.c_str(), s->fileName.size() + 1);
                std::memcpy(s->claimPaths[1], info.c_str(), info.size() + 1);
                s->claimLive.store(1);
                for (auto &slot : ClaimedFiles) {
                    tDStore *expected = nullptr;
                    if (slot.compare_exchange_strong(expected, s))
                        break;
                }
            }
            return s->claimBase.c_str();
        }
        ::close(fd);
        std::remove(s->fileName.c_str());
        std::remove(info.c_str());
        const std::string passed = s->fileName;
        nextName(s);
        Log("DStore: files of another run lie beside '%s', results go to '%s'\n", passed.c_str(), s->fileName.c_str());
    }
}

void DStoreReleaseClaim(tDStore *store)
{
    if (store == nullptr || store->claimFd < 0)
        return;
    dropClaim(store, store->claimFd);
    store->nFile = 0; // no file was made for the name
}

int DStoreExitWhenFinished(void (*exitNow)(void))
{
    ExitNow.store(exitNow);
    const unsigned before = OpenSaves.fetch_or(kExitRequested);
    // A second request while the first still waits: the program is to end now after all.
    if ((before & ~kExitRequested) == 0 || (before & kExitRequested) != 0) {
        OpenSaves.fetch_and(~kExitRequested);
        return 0;
    }
    return 1;
}

void DStoreWriteOut(void)
{
    const int savedErrno = errno;
    for (auto &slot : ClaimedFiles) {
        tDStore *s = slot.load();
        if (s != nullptr && s->claimLive.exchange(0) != 0) {
            unlink(s->claimPaths[0]);
            unlink(s->claimPaths[1]);
        }
    }
    for (auto &slot : InlineFiles) {
        tDStore *s = slot.load();
        if (s == nullptr || s->fd < 0 || s->vecSize <= 0)
            continue;
        WriteClaim claim(s);
        if (!claim.held())
            continue; // a write interrupted midway cannot be completed without repeating data
        int64_t left = unwritten(s);
        left -= left % s->vecSize;
        while (left > 0) {
            const int64_t start = s->ringStart.load();
            const int64_t end = s->ringEnd.load();
            if (start == end)
                break;
            const int64_t len = std::min(end > start ? end - start : s->ringSize - start, left);
            if (!writeAll(s->fd, s->buf.get() + start, len))
                break;
            s->savedSize.fetch_add(len);
            s->bufStartVec.fetch_add(len / s->vecSize);
            s->ringStart.store(start + len >= s->ringSize ? 0 : start + len);
            left -= len;
        }
    }
    errno = savedErrno;
}

void DStoreInfoPrint(tDStore *store)
{
    if (!store)
        return;
    const tDStore *s = store;
    const int64_t vs = s->vecSize > 0 ? s->vecSize.load() : 1;
    auto line = [](const char *label, const std::string &value) {
        std::string l = std::string(label) + " =";
        l.resize(17, ' ');
        Log("%s%s\n", l.c_str(), value.c_str());
    };
    auto fmt = [](const char *format, auto... args) {
        char b[256];
        std::snprintf(b, sizeof b, format, args...);
        return std::string(b);
    };
    const long long saved = s->savedSize.load(), toSave = s->bytesToSave.load();
    const long long start = s->ringStart.load(), end = s->ringEnd.load();
    Log("DataStorage:\n");
    line("SaveStatus", fmt("%d", s->state.load()));
    line("Buf", fmt("%p", static_cast<const void *>(s->buf.get())));
    line("BufSize", fmt("%lld (%lld vecs)", static_cast<long long>(s->ringSize), static_cast<long long>(s->ringVecs)));
    line("VecSize", fmt("%d", s->vecSize.load()));
    line("SavedSize", fmt("%lld (%lld vecs)", saved, saved / vs));
    line("nBytesToSave", fmt("%lld (%lld vecs)", toSave, toSave / vs));
    line("BufStartVec",
         fmt("%lld (offset %lld, index %lld)", static_cast<long long>(s->bufStartVec.load()), start, start / vs));
    line("BufEndVec",
         fmt("%lld (offset %lld, index %lld)", static_cast<long long>(s->bufEndVec.load()), end, end / vs));
    line("SaveStartVecNo", fmt("%lld", static_cast<long long>(s->saveStartVecNo)));
    line("nFile", fmt("%d", s->nFile));
    line("AutoPut", fmt("%d", s->autoPut));
    line("nth", fmt("%d", s->rate.load()));
    line("FName", "'" + s->fileName + "'");
}

} // extern "C"
