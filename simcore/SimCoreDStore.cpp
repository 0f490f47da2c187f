// SimCoreDStore.cpp — the core's result storage: where result files go (a path pattern with
// one-letter macros), the storing set-up at every test-run start from the test-run and simulation
// parameters, the values written into every result file's info, and the storing the states and
// messages of the core ask for.
#include "SimCorePriv.h"

#include "DStore.h"
#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SysUtils.h"
#include "VQMem.h"
#include "VQThread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string defaultPattern;
std::string msgPattern;     // set by the "dspath" message
std::string initialOutPath; // the result path with sequence number 0
// The store was selected for the run that is starting or running: until then its file count is
// the last run's.
std::atomic<bool> selectedForRun{false};
std::string outPath;
std::string outQuantsFile;
bool forceSequenceNo = false;
int sequenceNo = 0;
std::string startDate, startTime; // of the test-run start; empty: not yet computed
std::string nowDate, nowTime;     // computed once per path
std::string macroValue;           // the value handed back by the macro function
int nErgInfoMsgs = 0;

// The values every result file's info gets: taken when a save begins, by the thread that owns the
// test run then, and written when the file closes, perhaps by the result writer thread, which
// must not read parameter files itself.
struct FileValue {
    enum Kind { Str, Txt, BlankBehind, Notes } kind;
    std::string key;
    std::string value;
    std::vector<std::string> lines;
};
std::vector<FileValue> fileValues;
tVQThMutex fileValuesLock = PTHREAD_MUTEX_INITIALIZER;

// What the end of a result file leaves for the main loop: the "dsse" message and, for lost
// results, a failed command-line run. The writer thread may close a file; the Zaf server is the
// main loop's.
struct EndOfFile {
    int aborted;
    long long bytes;
    int fileCount;
    std::string fileName;
    bool lost;
};
std::vector<EndOfFile> endsOfFiles;
tVQThMutex endsOfFilesLock = PTHREAD_MUTEX_INITIALIZER;
// The files the run made, as their ends tell them (under endsOfFilesLock): the name its path gives
// may be another run's file (one started in the same second), which the store passed over for
// the next number, so only the files closed tell which are the run's own.
struct RunFiles {
    int kept = 0;
    std::string firstMade, firstKept; // without the extension
};
RunFiles runFiles;
std::string runPath; // the path "stop" names (main thread)
// Set and cleared under the lock; lets the loop's every cycle pass by without taking it.
std::atomic<bool> endsOfFilesPending{false};
constexpr size_t kMaxEndsOfFiles = 64;

tDStore *store()
{
    return SimCore.DStore;
}

// A null-terminated list of the handles given, null ones left out.
std::array<tInfos *, 3> paramList(tInfos *first, tInfos *second)
{
    std::array<tInfos *, 3> list{};
    int n = 0;
    for (tInfos *inf : {first, second})
        if (inf != nullptr)
            list[n++] = inf;
    return list;
}

// The keys marked for both are read from the test run first and, when missing there, from the
// simulation parameters. The list getters let the last handle holding the key win, so the test
// run comes last in their list.
std::array<tInfos *, 3> bothParams()
{
    return paramList(SimCore.SimParam, SimCore.TestRun);
}

void dateTime(time_t t, std::string &date, std::string &tod)
{
    struct tm lt {};
    localtime_r(&t, &lt);
    char buf[32];
    snprintf(buf, sizeof buf, "%04d%02d%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
    date = buf;
    snprintf(buf, sizeof buf, "%02d%02d%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
    tod = buf;
}

std::string afterLastSeparator(const char *s)
{
    std::string t = orEmpty(s);
    size_t at = t.find_last_of("/\\");
    return at == std::string::npos ? t : t.substr(at + 1);
}

const char *macroFunc(int letter, int *sanitize, int, int)
{
    switch (letter) {
    case 'D':
    case 'T':
        if (startDate.empty())
            dateTime((time_t)SimCore.TestRunStartTime1970, startDate, startTime);
        return letter == 'D' ? startDate.c_str() : startTime.c_str();
    case 'd':
    case 'c':
        if (nowDate.empty())
            dateTime(time(nullptr), nowDate, nowTime);
        return letter == 'd' ? nowDate.c_str() : nowTime.c_str();
    case 'V':
        *sanitize = 1;
        macroValue = SimCore.TestRun != nullptr ? orEmpty(iGetStrOpt(SimCore.TestRun, "Vehicle", "")) : "";
        return macroValue.c_str();
    case 'W':
        macroValue = afterLastSeparator(SimCore.TestRun != nullptr ? iGetStrOpt(SimCore.TestRun, "Vehicle", "") : "");
        return macroValue.c_str();
    case 'f': macroValue = afterLastSeparator(SimCore.TestRunName); return macroValue.c_str();
    case 'h': return orEmpty(SimCore.HostDir);
    case 'o': return orEmpty(SimCore.OutputDir);
    case 'r': return orEmpty(SimCore.ProjectName);
    case 's': {
        char buf[16] = "";
        if (sequenceNo > 0 || forceSequenceNo)
            snprintf(buf, sizeof buf, "%03d", sequenceNo);
        macroValue = buf;
        return macroValue.c_str();
    }
    case 't': *sanitize = 1; return SimCore_GetOutFName();
    case 'u': return orEmpty(SimCore.UserName);
    case 'v': return orEmpty(SimCore.ResultFName);
    default: return nullptr;
    }
}

// The file name of the storage's file-count-th file.
const char *pathFunc(tDStore *s, int fileCount)
{
    sequenceNo = fileCount;
    nowDate.clear();
    const char *own = s != nullptr ? DStoreGetPath(s) : nullptr;
    const std::string &pattern = own != nullptr && *own != '\0' ? std::string(own)
                                 : !msgPattern.empty()          ? msgPattern
                                                                : defaultPattern;
    char *expanded = DStoreExpandMacros(pattern.c_str(), macroFunc);
    std::string path = expanded != nullptr ? expanded : "";
    free(expanded);
    const char *project = SimCore.AppDir != nullptr && *SimCore.AppDir != '\0' ? SimCore.AppDir : ".";
    if (!path.empty() && !PathIsAbsolute(path.c_str()))
        path = std::string(project) + "/" + path;
    outPath = path;
    return outPath.c_str();
}

void endOfFile(tDStore *s, int aborted, long long bytes, int, const char *fileName)
{
    std::string name = orEmpty(fileName);
    const std::string ext = orEmpty(DStoreGetFileExt(s));
    std::string base = name;
    if (!ext.empty() && base.size() > ext.size() && base.compare(base.size() - ext.size(), ext.size(), ext) == 0)
        base.resize(base.size() - ext.size());
    VQThLock lock(endsOfFilesLock);
    if (runFiles.firstMade.empty())
        runFiles.firstMade = base;
    if (!aborted) {
        runFiles.kept++;
        if (runFiles.firstKept.empty())
            runFiles.firstKept = base;
    }
    // The count is the run's files kept so far, not the store's count of names, which counts the
    // names passed over too.
    EndOfFile e{aborted, bytes, runFiles.kept, std::move(name), DStoreSaveFailed(s) != 0};
    if (endsOfFiles.size() < kMaxEndsOfFiles)
        endsOfFiles.push_back(std::move(e));
    endsOfFilesPending.store(true, std::memory_order_release);
}

// The test run's name, the named and key values and the comment, as they are when a save begins.
void prepareFileValues()
{
    std::vector<FileValue> v;
    auto str = [&v](std::string key, const char *value) {
        v.push_back(FileValue{FileValue::Str, std::move(key), orEmpty(value), {}});
    };
    auto blankBehind = [&v](std::string key) {
        v.push_back(FileValue{FileValue::BlankBehind, std::move(key), "", {}});
    };

    str("Testrun", SimCore.TestRunName);
    blankBehind("Testrun");

    int n = InfoGetValueCount();
    str("NamedValues.Count", std::to_string(n).c_str());
    std::string last = "NamedValues.Count";
    for (int i = 0; i < n; i++) {
        const char *name = nullptr, *value = nullptr;
        InfoGetValueInfo(i, &name, &value);
        str("NamedValues." + std::to_string(i) + ".Name", name);
        last = "NamedValues." + std::to_string(i) + ".Value";
        str(last, value);
    }
    blankBehind(last);

    n = InfoGetKeyValueCount();
    str("KeyValues.Count", std::to_string(n).c_str());
    last = "KeyValues.Count";
    for (int i = 0; i < n; i++) {
        const char *spec = nullptr, *value = nullptr;
        char **lines = nullptr;
        InfoGetKeyValueInfo2(i, &spec, &value, &lines);
        std::string prefix = "KeyValues." + std::to_string(i);
        str(prefix + ".Key", spec);
        str(prefix + ".Type", lines != nullptr ? "txt" : "str");
        last = prefix + ".Value";
        if (lines != nullptr) {
            FileValue t{FileValue::Txt, last, "", {}};
            for (char **l = lines; *l != nullptr; l++)
                t.lines.emplace_back(*l);
            v.push_back(std::move(t));
        } else {
            str(last, value);
        }
        free(lines);
    }
    blankBehind(last);

    v.push_back(FileValue{FileValue::Notes, "", "", {}});

    FileValue comment{FileValue::Txt, "Comment", "", {}};
    char **lines = SimCore.TestRun != nullptr ? iGetTxtOpt(SimCore.TestRun, "DStore.Comment") : nullptr;
    if (lines != nullptr) {
        for (char **l = lines; *l != nullptr; l++)
            comment.lines.emplace_back(*l);
        comment.lines.emplace_back("");
    }
    free(lines);
    comment.lines.emplace_back("For more details see session logfile");
    v.push_back(std::move(comment));
    blankBehind("Comment");

    VQThLock lock(fileValuesLock);
    fileValues.swap(v);
}

int writeValues(tDStore *, tInfos *info)
{
    {
        VQThLock lock(fileValuesLock);
        for (const FileValue &v : fileValues) {
            switch (v.kind) {
            case FileValue::Str: InfoSetStr(info, v.key.c_str(), v.value.c_str()); break;
            case FileValue::Txt: {
                std::vector<const char *> lines;
                for (const std::string &l : v.lines)
                    lines.push_back(l.c_str());
                InfoSetTxtN(info, v.key.c_str(), (int)lines.size(), lines.data());
                break;
            }
            case FileValue::BlankBehind: InfoAddLineBehind(info, v.key.c_str(), ""); break;
            case FileValue::Notes: simCore_SPad_WriteNotes(info); break;
            }
        }
    }
    InfoSetInt(info, "Velmotra.NumVersion", SimCoreInfo.NumVersion);
    simCore_SetVersionKeys(info, 0);
    InfoAddLineBehind(info, "Velmotra.Version.Tire", "");
    return 0;
}

int saveBegin(int nVecsHist, int nVecsFollow)
{
    prepareFileValues();
    return DStoreSaveBegin(store(), nVecsHist, nVecsFollow);
}

void collectUnmatched(void *names, const char *name)
{
    static_cast<std::vector<std::string> *>(names)->emplace_back(name);
}

// One warning naming the quantities a selection asked for that do not exist (the first few).
void warnUnmatched(const std::vector<std::string> &names, const std::string &where)
{
    if (names.empty())
        return;
    constexpr size_t kNamed = 8;
    std::string list;
    for (size_t i = 0; i < names.size() && i < kNamed; i++)
        list += (i > 0 ? ", " : "") + names[i].substr(0, 128);
    if (names.size() > kNamed)
        list += " and " + std::to_string(names.size() - kNamed) + " more";
    LogWarnF(EC_Init, "DStore: Unknown output quantities not stored (%s): %s", where.c_str(), list.c_str());
}

int selectOutputQuantities()
{
    // The first handle that has the key decides, even when it selects nothing there.
    std::array<tInfos *, 3> list = paramList(SimCore.TestRun, SimCore.SimParam);
    for (tInfos **p = list.data(); *p != nullptr; p++) {
        if (!iEntryExists(*p, "DStore.OutQuants"))
            continue;
        std::vector<std::string> unknown;
        int n = DDictSelectFromInfoKeyR(*p, "DStore.OutQuants", collectUnmatched, &unknown);
        warnUnmatched(unknown, std::string("key 'DStore.OutQuants', file '") + orEmpty(iGetFilename(*p)) + "'");
        if (n > 0)
            return n;
        break;
    }
    if (outQuantsFile.empty() || !PathIsFile(outQuantsFile.c_str()))
        return 0;
    std::vector<std::string> unknown;
    int n = DDictSelectFromFileR(outQuantsFile.c_str(), collectUnmatched, &unknown);
    if (n < 0)
        LogWarnF(EC_Init, "DStore: Failed to read OutputQuantities, file '%s'", outQuantsFile.c_str());
    warnUnmatched(unknown, "file '" + outQuantsFile + "'");
    return n;
}

int startSaving(int nVecsHist, int nVecsFollow)
{
    if (DStoreGetVecItems(store()) <= 0) {
        LogWarnF(EC_Init, "Data storing requested but no output quantities selected");
        return 0;
    }
    if (saveBegin(nVecsHist, nVecsFollow) < 0) {
        LogErrF(EC_Init, "Start of data storing failed");
        return -1;
    }
    return 0;
}

} // namespace

extern "C" {

tDStore *SimCore_DStore_Setup(void)
{
    SimCore_SetOutFName("UNKNOWN");
    defaultPattern.clear();
    msgPattern.clear();
    initialOutPath.clear();
    outPath.clear();
    outQuantsFile.clear();
    SimCore.DStore = DStoreCreate();
    DStoreSetFileFunc(nullptr, pathFunc);
    DStoreSetStoreEndHook(SimCore.DStore, endOfFile);
    DStoreSetStoreInfoEndHook(SimCore.DStore, writeValues);
    return SimCore.DStore;
}

void SimCore_DStore_Cleanup(void)
{
    tDStore *s = store();
    DStoreReleaseClaim(s);
    if (s != nullptr && DStoreActive(s)) {
        DStoreSaveEnd(s, 1);
        for (int i = 0; i < 10 && DStoreActive(s); i++)
            SysUSleep(500000);
    }
    if (s != nullptr && !DStoreActive(s)) {
        DStoreDelete(s);
        SimCore.DStore = nullptr;
    }
    DStoreSetFileFunc(nullptr, nullptr);
    defaultPattern.clear();
    msgPattern.clear();
    initialOutPath.clear();
    outPath.clear();
    outQuantsFile.clear();
}

int SimCore_PrepareStoring_1st(void)
{
    DStoreReleaseClaim(store()); // one the last run left, should it have ended without its end
    DStoreClearInfo(store());
    std::array<tInfos *, 3> bothList = bothParams();
    tInfos **both = bothList.data();
    forceSequenceNo = iGetIntOptV(both, "DStore.ForceSequenceNo", 0) != 0;
    std::string own = orEmpty(iGetStrOptV(both, "DStore.OutPath", ""));
    if (!own.empty()) {
        defaultPattern = own;
    } else {
        std::string sub = orEmpty(iGetStrOptV(both, "DStore.OutSubDir", "%D"));
        bool withTime = iGetIntOptV(both, "DStore.OutFNameWithTime", 1) != 0;
        defaultPattern = "%o/%r/" + sub + "/" + (withTime ? "%t_%T%?_s" : "%t%?_s");
    }
    startDate.clear();
    startTime.clear();
    tDStoreFNameFunc f = DStoreGetFileFunc(store());
    if (f == nullptr)
        f = DStoreGetFileFunc(nullptr);
    initialOutPath = f != nullptr ? orEmpty(f(store(), 0)) : "";
    // Here already, not with the other storing settings: the format gives the result file's
    // extension, and a name claimed during the start has it.
    DStoreSetFormat(store(), iGetStrOpt(SimCore.SimParam, "DStore.Format", ""));

    std::string quants = orEmpty(iGetStrOptV(both, "DStore.OutputQuantities", ""));
    outQuantsFile = !quants.empty() ? simCore_DataPath("Config", quants.c_str())
                                    : std::string(SimCore_GetConfigPath("OutputQuantities"));
    return 0;
}

int SimCore_PrepareStoring_2nd(void)
{
    tDStore *s = store();
    if (s == nullptr)
        return 0;
    if (DStoreActive(s)) {
        LogErrF(EC_Init, "Can't start because data storing is still working");
        return -1;
    }
    tInfos *sp = SimCore.SimParam;
    DStoreSetMaxFileSize(iGetIntOpt(sp, "DStore.MaxFileSize_MB", 2048));
    DStoreSetWriteTaskDelay(iGetIntOpt(sp, "DStore.WriteTaskDelay_us", 4000));
    DStoreSetWriteSize(iGetIntOpt(sp, "DStore.WriteSize_B", 65536));
    const long bufSize_kB = iGetLongOpt(sp, "DStore.BufSize_kB", (long)SimCore.DStoreBufSize);
    const bool sizeFromKey = iEntryExists(sp, "DStore.BufSize_kB") != 0;
    const std::string sizeSource =
        sizeFromKey ? std::string("key 'DStore.BufSize_kB', file '") + orEmpty(iGetFilename(sp)) + "'"
                    : std::string("option '-dstorebufsize'");
    if (sizeFromKey && bufSize_kB > simCore_BufSizeMax_kB()) {
        LogErrF(EC_Init,
                "Value of 'DStore.BufSize_kB' is out of range: %ld kB, expected 1 to %lld kB (the memory "
                "of this machine), file '%s'",
                bufSize_kB, simCore_BufSizeMax_kB(), orEmpty(iGetFilename(sp)));
        return -1;
    }
    DStoreSetBufSize(s, bufSize_kB);
    DDictSelectionReset();

    int rate;
    if (AppStartInfo.TimeStat) {
        Log("Configuring data storing for TimeStatistics ...\n");
        for (const char *q :
             {"Time", "DeltaT", "TCPU*", "Vhcl.sRoad", "Vhcl.PoI.vx_1", "Vhcl.PoI.ax_1", "Vhcl.PoI.ay_1"})
            DDictSelect(q);
        // The statistics of every cycle. A rate of 0 would switch the automatic storing off, and
        // nothing asks for rows on its own: the statistics would be empty.
        rate = 1;
    } else {
        std::array<tInfos *, 3> both = bothParams();
        double dtFile = iGetDblOptV(both.data(), "DStore.dtFile", 0.02);
        double step = SimCore.DeltaT > 0.0 ? SimCore.DeltaT : 0.001;
        double cycles = dtFile / step + 0.5; // in double: 1e300 must not overflow an int
        if (dtFile == 0.0) {
            // No automatic rows: only a request stores one (DStorePutVecNow, from user code).
            Log("DStore: DStore.dtFile = 0, results are stored only on request\n");
            rate = 0;
        } else if (!(cycles >= 1.0)) {
            LogWarnF(EC_Init, "DStore: DStore.dtFile too small");
            rate = 1;
        } else if (cycles >= (double)INT_MAX) {
            rate = INT_MAX;
            LogWarnF(EC_Init, "DStore: DStore.dtFile too large, results are stored every %d cycles", rate);
        } else {
            rate = (int)cycles;
        }
        selectOutputQuantities();
    }
    DStoreSetRate(s, rate);
    const int rc = DStoreSelectionComplete(s);
    selectedForRun = rc == 0;
    if (rc != 0) {
        if (rc == -3 && bufSize_kB > 0) // the buffer's size: where it came from
            LogErrF(EC_Init, "DStore: the results buffer of %ld kB (%s) could not be made", bufSize_kB,
                    sizeSource.c_str());
        LogErrF(EC_Init, "Data storing preparation failed, file '%s'", outPath.c_str());
        return -1;
    }
    return 0;
}

long long simCore_BufSizeMax_kB(void)
{
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    const long long memory_kB = pages > 0 && pageSize > 0 ? (long long)pages * (pageSize / 1024) : LLONG_MAX;
    return std::min(memory_kB, (long long)(VQ_MAX_BLOCK >> 10));
}

const char *SimCore_GetInitialOutPath(void)
{
    return initialOutPath.c_str();
}

const char *SimCore_ClaimOutPath(int (*taken)(const char *pathWithoutExt, void *arg), void *arg)
{
    if (store() == nullptr || initialOutPath.empty())
        return nullptr;
    return DStoreClaimFile(store(), taken, arg);
}

const char *SimCore_GetOutPath(void)
{
    return outPath.c_str();
}

void SimCore_SetOutPathFormat(const char *pattern)
{
    msgPattern = pattern != nullptr ? pattern : "";
}

int simCore_DStore_Init(void)
{
    int rc = 0;
    if (int r = DStoreInit(); r != 0) {
        LogErrF(EC_General, "DataStorage: Init failed, returns %d", r);
        rc = -1;
    }
    SimCore_DStore_Setup();
    return rc;
}

int simCore_DStore_Active(void)
{
    return store() != nullptr && DStoreActive(store()) ? 1 : 0;
}

void simCore_DStore_Status(tSimCoreDStoreStatus *st)
{
    *st = tSimCoreDStoreStatus{};
    tDStore *s = store();
    if (s == nullptr)
        return;
    int vecSize = 0, rate = 0, active = 0;
    long long ring = 0, buffered = 0, written = 0;
    DStoreExtSaveStatus(s, &vecSize, &ring, &buffered, &written, &rate, &active);
    if (vecSize > 0) {
        st->BufSize = (int)std::min<long long>(ring / vecSize, INT_MAX);
        st->BufVecs = (int)std::min<long long>(buffered / vecSize, INT_MAX);
        st->VecsWritten = written / vecSize;
        double dt = DeltaT > 0.0 ? DeltaT : 0.001; // the loop's step: the status is sent while a start runs
        st->DataRate = rate > 0 ? vecSize / (rate * dt) : 0.0;
    }
    st->State = active ? DStore_Write : vecSize > 0 ? DStore_Ready : DStore_Idle;
    st->Busy = active;
}

void simCore_DStore_RunBegins(void)
{
    initialOutPath.clear();
    selectedForRun = false;
    VQThLock lock(endsOfFilesLock);
    runFiles = RunFiles{};
}

int simCore_DStore_FileCount(void)
{
    if (!selectedForRun)
        return 0;
    VQThLock lock(endsOfFilesLock);
    return runFiles.kept < 255 ? runFiles.kept : 255;
}

const char *simCore_DStore_RunPath(void)
{
    {
        VQThLock lock(endsOfFilesLock);
        runPath = selectedForRun && !runFiles.firstKept.empty()   ? runFiles.firstKept
                  : selectedForRun && !runFiles.firstMade.empty() ? runFiles.firstMade
                                                                  : initialOutPath;
    }
    return runPath.c_str();
}

void simCore_DStore_AtEnd(void)
{
    if (LogGetTriggerSave() && SimCore.nVecsHist > 0)
        saveBegin(SimCore.nVecsHist, 0);
    if (simCore_DStore_Active())
        DStoreSaveEnd(store(), 0);
}

void simCore_DStore_Abort(void)
{
    if (store() != nullptr)
        DStoreSaveEnd(store(), 1);
}

long simCore_DStore_WritingSize(void)
{
    if (!simCore_DStore_Active())
        return -1;
    long long written = 0;
    DStoreExtSaveStatus(store(), nullptr, nullptr, nullptr, &written, nullptr, nullptr);
    return (long)written;
}

void simCore_DStore_Flush(void)
{
    DStoreFlush(store());
}

void simCore_DStore_SendEndsOfFiles(void)
{
    if (!endsOfFilesPending.load(std::memory_order_acquire))
        return;
    std::vector<EndOfFile> ends;
    {
        VQThLock lock(endsOfFilesLock);
        ends.swap(endsOfFiles);
        endsOfFilesPending.store(false, std::memory_order_relaxed);
    }
    for (const EndOfFile &e : ends) {
        // The session log names the files its runs left, so that a run's own results can be told
        // from those of runs beside it in one output directory.
        if (!e.aborted && e.bytes > 0)
            Log("DStore: Results written to '%s'\n", e.fileName.c_str());
        // Lost results (a failed write, a removed result directory) fail a command-line run.
        if (e.lost)
            SimCore_SingleRun_Failed("Results of testrun '%s' are incomplete, file '%s'", orEmpty(SimCore.TestRunName),
                                     e.fileName.c_str());
        SimCore_ZafSend_DStoreSimEnd(store(), e.aborted, e.bytes, e.fileCount, e.fileName.c_str());
    }
}

int simCore_DStore_BeginRun(void)
{
    return startSaving(0, -1);
}

void simCore_DStore_SaveDeferred(void)
{
    startSaving(-1, 0);
}

void simCore_Simulate_Output(void)
{
    simCore_QuantAudit_Observe();
    if (SimCore.StoreMode == DStoreMode_Off || store() == nullptr)
        return;
    if (DStorePutVec(store()) != 0) {
        LogWarnF(EC_DataStorage, "DataStorage: SaveBuffer overflow. Storage is stopped.");
        if (!DStoreActive(store()))
            DStoreSaveEnd(store(), 0);
    }
}

void simCore_DStore_RecordMsg(const char *cls, unsigned id, const void *data, int len)
{
    tInfos *info = DStoreGetInfo(store());
    if (info == nullptr)
        return;
    char key[64];
    int n = nErgInfoMsgs;
    snprintf(key, sizeof key, "Anim.Msg.%d.Time", n);
    InfoSetStrF(info, key, "%.6g", SimCore.Time);
    snprintf(key, sizeof key, "Anim.Msg.%d.Class", n);
    InfoSetStr(info, key, cls);
    snprintf(key, sizeof key, "Anim.Msg.%d.Id", n);
    InfoSetStrF(info, key, "%u", id);
    snprintf(key, sizeof key, "Anim.Msg.%d.Data", n);
    InfoSetBin(info, key, data, len);
    InfoAddLineBehind(info, key, "");
    nErgInfoMsgs++;
}

void simCore_DStore_ResetMsgCount(void)
{
    nErgInfoMsgs = 0;
}

int simCore_DStore_MsgStart(int nVecsHist, int nVecsFollow)
{
    if (simCore_DStore_Active())
        return 0;
    if (SimCore.State != SCState_Simulate) {
        nVecsFollow = 0;
        if (nVecsHist < 1)
            return 0;
    }
    if (saveBegin(nVecsHist, nVecsFollow) < 0)
        LogErrF(EC_General, "Start data storing failed");
    return 0;
}

int simCore_DStore_MsgStop(int abort)
{
    if (simCore_DStore_Active())
        DStoreSaveEnd(store(), abort);
    return 0;
}

} // extern "C"
