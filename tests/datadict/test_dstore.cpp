// test_dstore.cpp — result storage: vector layout and the three formats, rate, history and the
// free-room rule, file naming, the companion infofile, ends and aborts inline and on the writer
// thread, write errors, a writer that cannot start, limits of the erg head, and macro expansion.
#include "test_dstore_util.h"

#include "InfoUtils.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using ddtest::fileExists;
using ddtest::storeEnds;
using ddtest::StoreTest;

namespace {

// Three quantities double, int and char.
class SmallStore : public StoreTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        startStorage(GetParam());
        DDefDouble(nullptr, "S.a", "m", &d, 0);
        DDefInt(nullptr, "S.b", "", &i, 0);
        DDefStates(DDefChar(nullptr, "S.c", "", &c, 0), 3, 1);
        DDictSelect("S.*");
    }
    // n vectors with d = k + 0.5, i = -k, c = k.
    void putMany(int n, int from = 0)
    {
        for (int k = from; k < from + n; ++k) {
            d = k + 0.5;
            i = -k;
            c = static_cast<signed char>(k);
            ASSERT_EQ(put(), 0);
        }
    }
    double d = 0;
    int i = 0;
    signed char c = 0;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Mode, SmallStore, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &p) { return p.param ? "Thread" : "Inline"; });

TEST_P(SmallStore, ErgLayoutPaddingAndInfo)
{
    const std::string path = scratch("small/erg.erg");
    DStoreSetFile(store, path.c_str());
    ASSERT_EQ(DStoreSelectionComplete(store), 0);
    EXPECT_EQ(DStoreGetVecSize(store), 16);
    EXPECT_EQ(DStoreGetVecItems(store), 3);
    putMany(100);
    ASSERT_EQ(DStoreSaveBegin(store, -1, 0), 0);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(storeEnds().size(), 1u);
    EXPECT_EQ(storeEnds()[0].aborted, 0);
    EXPECT_EQ(storeEnds()[0].written, 1600);
    EXPECT_EQ(storeEnds()[0].fileName, path);

    const ddtest::ErgFile f = ddtest::readErg(path);
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.format, "erg");
    ASSERT_EQ(f.items.size(), 4u);
    EXPECT_EQ(f.items[0].name, "S.a");
    EXPECT_EQ(f.items[1].name, "S.b");
    EXPECT_EQ(f.items[2].name, "S.c");
    EXPECT_EQ(f.items[3].name, "$none$");
    EXPECT_EQ(f.items[3].type, "3 Bytes");
    ASSERT_EQ(f.count(), 100u);
    for (size_t k = 0; k < 100; ++k) {
        double dv;
        int iv;
        std::memcpy(&dv, f.vec(k), 8);
        std::memcpy(&iv, f.vec(k) + 8, 4);
        ASSERT_EQ(dv, k + 0.5);
        ASSERT_EQ(iv, -int(k));
        ASSERT_EQ(int8_t(f.vec(k)[12]), int8_t(k));
        ASSERT_EQ(f.vec(k)[13] | f.vec(k)[14] | f.vec(k)[15], 0);
    }
    tInfos *inf = InfoNew();
    ASSERT_EQ(InfoRead(nullptr, inf, (path + ".info").c_str()), 0);
    const char *v = nullptr;
    EXPECT_EQ(InfoGetStr(&v, inf, "Quantity.S.a.Unit"), 0);
    EXPECT_STREQ(v, "m");
    int n = 0;
    EXPECT_EQ(InfoGetInt(&n, inf, "Quantity.S.c.nStates"), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(InfoGetInt(&n, inf, "Quantity.S.c.FirstState"), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(InfoKeyKind(inf, "Quantity.S.b.Unit"), 0);
    long long date = 0;
    EXPECT_EQ(InfoGetLLong(&date, inf, "File.DateInSeconds"), 0);
    EXPECT_GT(date, 1600000000LL);
    InfoDelete(inf);
}

TEST_P(SmallStore, FortranAndAsciiLayouts)
{
    const std::string fpath = scratch("small/fortran.erg");
    DStoreSetFormat(store, "ascii, fortran");
    EXPECT_FALSE(log->has("Unknown result file format"));
    DStoreSetFormat(store, "ascii, csv, fortran, FORTRAN"); // other words are named, and ignored
    EXPECT_TRUE(log->has("DStore: Unknown result file format 'csv' and 1 more ignored, writing fortran", LogKind_Warn));
    DStoreSetFile(store, fpath.c_str());
    ASSERT_EQ(DStoreSelectionComplete(store), 0);
    EXPECT_EQ(DStoreGetVecSize(store), 20);
    putMany(5);
    ASSERT_EQ(DStoreSaveBegin(store, -1, 0), 0);
    ASSERT_TRUE(waitIdle());
    const std::string bytes = ddtest::readFile(fpath);
    ASSERT_EQ(bytes.size(), 100u);
    for (int k = 0; k < 5; ++k) {
        int32_t head, tail;
        float vals[3];
        std::memcpy(&head, bytes.data() + 20 * k, 4);
        std::memcpy(vals, bytes.data() + 20 * k + 4, 12);
        std::memcpy(&tail, bytes.data() + 20 * k + 16, 4);
        EXPECT_EQ(head, 12);
        EXPECT_EQ(tail, 12);
        EXPECT_EQ(vals[0], float(k + 0.5));
        EXPECT_EQ(vals[1], float(-k));
        EXPECT_EQ(vals[2], float(k));
    }
    tInfos *inf = InfoNew();
    ASSERT_EQ(InfoRead(nullptr, inf, (fpath + ".info").c_str()), 0);
    const char *v = nullptr;
    InfoGetStr(&v, inf, "File.Format");
    EXPECT_STREQ(v, "FORTRAN_Binary_Data");
    InfoGetStr(&v, inf, "File.At.2.Type");
    EXPECT_STREQ(v, "Float");
    EXPECT_EQ(InfoKeyKind(inf, "File.At.4.Name"), 0);
    InfoDelete(inf);

    DStoreSetFormat(store, "ascii");
    const std::string apath = scratch("small/table");
    DStoreSetFile(store, apath.c_str());
    ASSERT_EQ(DStoreSelectionComplete(store), 0);
    EXPECT_EQ(DStoreGetVecSize(store), 58);
    putMany(4);
    ASSERT_EQ(DStoreSaveBegin(store, -1, 0), 0);
    ASSERT_TRUE(waitIdle());
    const ddtest::AsciiTable t = ddtest::readAscii(apath + ".dat");
    ASSERT_EQ(t.error, "");
    EXPECT_EQ(t.names, (std::vector<std::string>{"S.a", "S.b", "S.c"}));
    EXPECT_EQ(t.units, (std::vector<std::string>{"m", "-", "-"}));
    EXPECT_EQ(t.nStates, (std::vector<int>{0, 0, 3}));
    ASSERT_EQ(t.rows.size(), 4u);
    EXPECT_EQ(t.rows[3], (std::vector<std::string>{"3.5", "-3", "3"}));
    for (size_t l = 3; l < t.lineLengths.size(); ++l)
        EXPECT_EQ(t.lineLengths[l], 58u);
    inf = InfoNew();
    ASSERT_EQ(InfoRead(nullptr, inf, (apath + ".dat.info").c_str()), 0);
    InfoGetStr(&v, inf, "File.Format");
    EXPECT_STREQ(v, "ASCII_Table");
    EXPECT_EQ(InfoKeyKind(inf, "File.ByteOrder"), 0);
    InfoDelete(inf);
}

TEST_P(SmallStore, RateHistoryAndFollowingVectors)
{
    const std::string path = scratch("small/rate.erg");
    DStoreSetFile(store, path.c_str());
    DStoreSetRate(store, 10);
    ASSERT_EQ(DStoreSelectionComplete(store), 0);
    long long buffered = 0;
    for (int call = 1; call <= 25; ++call) {
        d = call;
        DStorePutVec(store);
        DStoreExtSaveStatus(store, nullptr, nullptr, &buffered, nullptr, nullptr, nullptr);
        EXPECT_EQ(buffered, 16 * ((call + 9) / 10)) << call; // calls 1, 11, 21
    }
    EXPECT_EQ(DStorePutVecNow(store), 0);
    EXPECT_EQ(DStoreGetRate(store), 10);

    // Keep two of the four buffered vectors, then three more follow.
    ASSERT_EQ(DStoreSaveBegin(store, 2, 3), 0);
    DStoreSetRate(store, 1);
    for (int k = 0; k < 5; ++k) {
        d = 100 + k;
        put();
    }
    ASSERT_TRUE(waitIdle());
    const ddtest::ErgFile f = ddtest::readErg(path);
    ASSERT_EQ(f.count(), 5u);
    double first, last;
    std::memcpy(&first, f.vec(0), 8);
    std::memcpy(&last, f.vec(4), 8);
    EXPECT_EQ(first, 21);
    EXPECT_EQ(last, 102);

    // A rate of 0 stores only on demand.
    DStoreSetRate(store, 0);
    EXPECT_EQ(DStoreGetRate(store), 10);
    DStoreFlush(store);
    DStorePutVec(store);
    DStoreExtSaveStatus(store, nullptr, nullptr, &buffered, nullptr, nullptr, nullptr);
    EXPECT_EQ(buffered, 0);
    DStorePutVecNow(store);
    DStoreExtSaveStatus(store, nullptr, nullptr, &buffered, nullptr, nullptr, nullptr);
    EXPECT_EQ(buffered, 16);
}

TEST_P(SmallStore, EndWritesEveryVectorProducedAndNumbersFiles)
{
    const std::string path = scratch("small/run.erg");
    std::remove(scratch("small/run_001.erg").c_str());
    DStoreSetFile(store, path.c_str());
    ASSERT_EQ(DStoreSelectionComplete(store), 0);
    DStoreSetWriteSize(1); // changed after the selection: one vector per chunk
    putMany(3);
    ASSERT_EQ(DStoreSaveBegin(store, -1, -1), 0);
    EXPECT_TRUE(DStoreActive(store));
    EXPECT_TRUE(DStoreActive(nullptr));
    EXPECT_EQ(DStoreSaveBegin(store, -1, -1), -1); // already saving
    EXPECT_EQ(DStoreSelectionComplete(store), -1);
    putMany(40, 3);
    DStoreSaveEnd(store, 0);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(ddtest::readErg(path).count(), 43u);
    EXPECT_EQ(DStoreGetFileCount(store), 1);

    // The second file of the same selection carries a number.
    putMany(2, 43);
    ASSERT_EQ(DStoreSaveBegin(store, -1, 1), 0);
    putMany(2, 45); // inline, the cycle after the last vector closes the file
    ASSERT_TRUE(waitIdle());
    const ddtest::ErgFile second = ddtest::readErg(ddtest::scratchPath("small/run_001.erg"));
    ASSERT_EQ(second.error, "");
    ASSERT_EQ(second.count(), 3u);
    int iv;
    std::memcpy(&iv, second.vec(2) + 8, 4);
    EXPECT_EQ(iv, -45);
    ASSERT_EQ(storeEnds().size(), 2u);
    EXPECT_EQ(storeEnds()[1].fileCount, 2);
}

TEST_P(SmallStore, AbortRemovesTheFilesAndTellsTheHook)
{
    const std::string path = scratch("small/aborted.erg");
    DStoreSetFile(store, path.c_str());
    ASSERT_EQ(DStoreSelectionComplete(store), 0);
    putMany(10);
    ASSERT_EQ(DStoreSaveBegin(store, -1, -1), 0);
    putMany(10, 10);
    for (int k = 0; k < 2000 && !fileExists(path + ".info"); ++k)
        SysUSleep(1000);
    EXPECT_TRUE(fileExists(path));
    DStoreSaveEnd(store, 1);
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(fileExists(path));
    EXPECT_FALSE(fileExists(path + ".info"));
    ASSERT_EQ(storeEnds().size(), 1u);
    EXPECT_EQ(storeEnds()[0].aborted, 1);
    EXPECT_EQ(DStoreSaveEnd(store, 0), DStore_Ready);
}

// A save without an end stops at the size limit by itself. A file the limit cut while vectors kept
// coming says so in a warning naming the key and in its infofile; one whose save ended before or
// exactly at the limit is complete and says nothing.
TEST_P(SmallStore, FileSizeLimitCutsTheSaveAndSaysSo)
{
    const int perMB = (1 << 20) / 16;
    const struct {
        const char *name;
        int vectors;   // put after the save began
        bool endAfter; // the save is ended after them (as at the end of a run)
        size_t stored;
        bool cut;
    } cases[] = {
        {"cut", perMB + 10, false, size_t(perMB), true},
        {"cutThenEnded", perMB + 10, true, size_t(perMB), true},
        {"endedBefore", 1000, true, 1000, false},
        {"endedAtTheLimit", perMB, true, size_t(perMB), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogReset(); // one warning per case: the warning limit of the class does not interfere
        log->lines().clear();
        storeEnds().clear();
        const std::string path = scratch(std::string("small/limit_") + c.name + ".erg");
        DStoreSetFile(store, path.c_str());
        DStoreSetMaxFileSize(1);
        ASSERT_EQ(DStoreSelectionComplete(store), 0);
        ASSERT_EQ(DStoreSaveBegin(store, 0, -1), 0);
        putMany(c.vectors);
        if (c.endAfter)
            DStoreSaveEnd(store, 0);
        ASSERT_TRUE(waitIdle());
        const ddtest::ErgFile f = ddtest::readErg(path);
        ASSERT_EQ(f.error, "");
        EXPECT_EQ(f.count(), c.stored);
        EXPECT_EQ(storeEnds().at(0).aborted, 0);

        tInfos *inf = InfoNew();
        ASSERT_EQ(InfoRead(nullptr, inf, (path + ".info").c_str()), 0);
        long cutAt = 0;
        InfoGetLongDef(&cutAt, inf, "File.Cut.MaxFileSize_MB", -1);
        EXPECT_EQ(cutAt, c.cut ? 1 : -1);
        InfoDelete(inf);
        const std::string warning = "DStore: Result file '" + path +
                                    "' cut at 1 MB, the limit DStore.MaxFileSize_MB of the simulation parameters";
        EXPECT_EQ(log->has(warning, LogKind_Warn), c.cut) << testing::PrintToString(log->problems());
    }
}

TEST_P(SmallStore, NamesFromTheNameFunctionAndExtensions)
{
    static std::string fname;
    DStoreSetFileFunc(store, [](tDStore *, int) { return fname.c_str(); });
    DStoreSetFormat(store, "ascii");
    ASSERT_EQ(DStoreSelectionComplete(store), 0);
    const struct {
        std::string given, written;
    } cases[] = {{scratch("names/out"), "names/out.dat"}, {scratch("names/out2.dat"), "names/out2.dat"}};
    for (const auto &c : cases) {
        fname = c.given;
        putMany(1);
        ASSERT_EQ(DStoreSaveBegin(store, -1, 0), 0);
        ASSERT_TRUE(waitIdle());
        EXPECT_TRUE(fileExists(ddtest::scratchPath(c.written))) << c.written;
    }
    DStoreSetDataExt(store, ".txt");
    fname = scratch("names/ext");
    putMany(1);
    ASSERT_EQ(DStoreSaveBegin(store, -1, 0), 0);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(fileExists(ddtest::scratchPath("names/ext.txt")));

    fname = "";
    putMany(1);
    EXPECT_EQ(DStoreSaveBegin(store, -1, 0), -1);
    EXPECT_TRUE(log->has("Illegal result filename ''", LogKind_Warn));
    DStoreSetFileFunc(store, nullptr);
    EXPECT_EQ(DStoreGetFileFunc(store), nullptr);
}

// A name that exists already (an earlier run started in the same second) is left as it is: the
// save takes the next sequence number, and even an aborted save removes only its own files.
TEST_P(SmallStore, ExistingFilesAreNeverTruncatedOrRemoved)
{
    static std::string fixedName;
    const struct {
        const char *label;
        bool nameFunction; // one that ignores the file count
        const char *taken; // the existing file
    } cases[] = {
        {"set name, result file exists", false, "taken/run.erg"},
        {"set name, only its infofile exists", false, "taken/run.erg.info"},
        {"fixed name from a name function", true, "taken/run.erg"},
    };
    DStoreSetWriteSize(16); // every vector written at once: the second save's file is soon open
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = scratch("taken/run.erg"), next = scratch("taken/run_001.erg");
        const std::string taken = ddtest::scratchPath(c.taken);
        ASSERT_EQ(system(("echo earlier > '" + taken + "'").c_str()), 0);
        fixedName = path;
        if (c.nameFunction)
            DStoreSetFileFunc(store, [](tDStore *, int) { return fixedName.c_str(); });
        else
            DStoreSetFile(store, path.c_str());
        ASSERT_EQ(DStoreSelectionComplete(store), 0);
        ASSERT_EQ(DStoreSaveBegin(store, 0, 3), 0);
        putMany(4);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(ddtest::readErg(next).count(), 3u);
        EXPECT_EQ(storeEnds().back().fileName, next);

        ASSERT_EQ(DStoreSelectionComplete(store), 0);
        ASSERT_EQ(DStoreSaveBegin(store, 0, -1), 0);
        long long written = 0;
        for (int k = 0; k < 5000 && written == 0; ++k) { // the file is open
            putMany(1);
            SysUSleep(1000);
            DStoreExtSaveStatus(store, nullptr, nullptr, nullptr, &written, nullptr, nullptr);
        }
        DStoreSaveEnd(store, 1);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(storeEnds().back().aborted, 1);
        EXPECT_NE(storeEnds().back().fileName, next);
        EXPECT_EQ(ddtest::readErg(next).count(), 3u);
        EXPECT_EQ(ddtest::readFile(taken), "earlier\n");
        DStoreSetFileFunc(store, nullptr);
        std::remove(taken.c_str());
        std::remove(next.c_str());
        std::remove((next + ".info").c_str());
    }
}

// A name claimed before the results begin passes over names taken by a result file or, as the
// claimer says, by files beside one; the save that follows writes into it. A claim that no save
// took is given up, its empty files removed, at its release or on a signal's way out.
TEST_P(SmallStore, AClaimedNameIsTheSavesAndAnUnusedOneLeavesNothing)
{
    const std::string earlier = scratch("claim/run.erg");
    DStoreSetFile(store, earlier.c_str());
    ASSERT_EQ(system(("echo earlier > '" + earlier + "'").c_str()), 0);
    auto courseBeside001 = [](const char *base, void *asked) {
        static_cast<std::vector<std::string> *>(asked)->push_back(base);
        return std::string(base).ends_with("_001") ? 1 : 0;
    };
    std::vector<std::string> asked;
    const char *claimed = DStoreClaimFile(store, courseBeside001, &asked);
    ASSERT_NE(claimed, nullptr);
    const std::string base = ddtest::scratchPath("claim/run");
    EXPECT_EQ(std::string(claimed), base + "_002");
    EXPECT_EQ(asked, (std::vector<std::string>{base + "_001", base + "_002"}));
    EXPECT_STREQ(DStoreClaimFile(store, nullptr, nullptr), claimed); // the run's one claim
    EXPECT_FALSE(fileExists(base + "_001.erg"));
    EXPECT_FALSE(fileExists(base + "_001.erg.info"));

    ASSERT_EQ(DStoreSelectionComplete(store), 0);
    putMany(3);
    ASSERT_EQ(DStoreSaveBegin(store, -1, 0), 0);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(storeEnds().back().fileName, base + "_002.erg");
    EXPECT_EQ(ddtest::readErg(base + "_002.erg").count(), 3u);
    DStoreReleaseClaim(store); // taken by the save: nothing to give up
    EXPECT_EQ(ddtest::readErg(base + "_002.erg").count(), 3u);

    for (bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "on a signal's way out" : "released");
        claimed = DStoreClaimFile(store, nullptr, nullptr);
        ASSERT_NE(claimed, nullptr);
        EXPECT_EQ(std::string(claimed), base + "_001");
        EXPECT_TRUE(fileExists(base + "_001.erg"));
        if (bySignal)
            DStoreWriteOut();
        DStoreReleaseClaim(store);
        EXPECT_FALSE(fileExists(base + "_001.erg"));
        EXPECT_FALSE(fileExists(base + "_001.erg.info"));
    }
    EXPECT_EQ(ddtest::readFile(earlier), "earlier\n");
    // Given up, the name is the next selection's first again.
    ASSERT_EQ(DStoreSelectionComplete(store), 0);
    putMany(1);
    ASSERT_EQ(DStoreSaveBegin(store, -1, 0), 0);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(storeEnds().back().fileName, base + "_001.erg");
}

// A program asked to end (a second stop signal) while a result file is being finished ends once its
// final infofile is written, not in the middle of it; a further request meanwhile ends it at once.
TEST_P(SmallStore, AnExitAskedForWhileAResultIsFinishedWaitsForItsInfofile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EQ(DStoreExitWhenFinished([] { _exit(4); }), 0); // nothing open: the caller ends it
    static std::string path;
    path = scratch("finish/run.erg");
    for (int requests : {1, 2}) {
        SCOPED_TRACE(requests);
        static int asked;
        asked = requests;
        auto finish = [this] {
            DStoreSetFile(store, path.c_str());
            DStoreSetStoreInfoEndHook(store, [](tDStore *, tInfos *inf) {
                InfoSetStr(inf, "Testrun", "Finished");
                if (DStoreExitWhenFinished([] { _exit(3); }) != 1)
                    _exit(4);
                if (asked == 2 && DStoreExitWhenFinished([] { _exit(3); }) != 0)
                    _exit(4);
                return 0;
            });
            if (DStoreSelectionComplete(store) != 0)
                _exit(5);
            putMany(5);
            DStoreSaveBegin(store, -1, 0);
            waitIdle();
            _exit(6); // the second request took the exit back: the program ends it itself
        };
        EXPECT_EXIT(finish(), testing::ExitedWithCode(requests == 1 ? 3 : 6), "");
        const std::string info = ddtest::readFile(path + ".info");
        EXPECT_NE(info.find("Testrun = Finished"), std::string::npos) << info;
        EXPECT_NE(info.find("File.At.3.Name = S.c"), std::string::npos) << info;
    }
}

// The final infofile replaces the first one whole (written beside it, then renamed): a program
// killed meanwhile leaves one or the other, never one cut short. A file of the side file's name
// that the store did not make is left alone; the infofile is then written in place.
TEST_P(SmallStore, TheInfofileIsReplacedWholeAndAForeignSideFileIsLeftAlone)
{
    for (bool foreignSideFile : {false, true}) {
        SCOPED_TRACE(foreignSideFile ? "foreign side file" : "no side file");
        const std::string path = scratch(foreignSideFile ? "side/run2.erg" : "side/run.erg");
        const std::string side = path + ".info.tmp";
        if (foreignSideFile) {
            ASSERT_EQ(system(("echo earlier > '" + side + "'").c_str()), 0);
        }
        DStoreSetFile(store, path.c_str());
        ASSERT_EQ(DStoreSelectionComplete(store), 0);
        ASSERT_EQ(DStoreSaveBegin(store, 0, 3), 0);
        putMany(4); // the fourth ends the save
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(ddtest::readErg(path).count(), 3u);
        EXPECT_NE(ddtest::readFile(path + ".info").find("File.At.3.Name = S.c"), std::string::npos);
        EXPECT_EQ(fileExists(side), foreignSideFile);
        if (foreignSideFile) {
            EXPECT_EQ(ddtest::readFile(side), "earlier\n");
        }
        std::remove(side.c_str());
    }
}

TEST_P(SmallStore, InfoHooksAndExtraLinesFollowTheFormatBlock)
{
    const std::string path = scratch("small/info.erg");
    DStoreSetFile(store, path.c_str());
    DStoreSetStoreInfoEndHook(store, [](tDStore *, tInfos *inf) {
        InfoSetStr(inf, "Testrun", "Examples/Braking");
        return 0;
    });
    InfoSetStr(DStoreGetInfo(store), "Early", "1");
    DStoreAppendInfo(store, "Extra.%s = %d", "Line", 42);
    ASSERT_EQ(DStoreSelectionComplete(store), 0);
    putMany(2);
    ASSERT_EQ(DStoreSaveBegin(store, -1, 0), 0);
    ASSERT_TRUE(waitIdle());
    const std::string text = ddtest::readFile(path + ".info");
    const size_t format = text.find("File.Format = erg"), early = text.find("Early = 1"),
                 testrun = text.find("Testrun = Examples/Braking"), extra = text.find("Extra.Line = 42");
    ASSERT_NE(format, std::string::npos) << text;
    ASSERT_NE(early, std::string::npos);
    ASSERT_NE(testrun, std::string::npos);
    ASSERT_NE(extra, std::string::npos);
    EXPECT_LT(format, early);
    EXPECT_LT(early, testrun);
    EXPECT_LT(testrun, extra);
    EXPECT_EQ(text.find("__ANCHOR__"), std::string::npos);

    // A second file of the run gets the same block once, not twice.
    putMany(2);
    ASSERT_EQ(DStoreSaveBegin(store, -1, 0), 0);
    ASSERT_TRUE(waitIdle());
    const std::string again = ddtest::readFile(ddtest::scratchPath("small/info_001.erg.info"));
    EXPECT_EQ(again.find("File.Format"), again.rfind("File.Format"));
    EXPECT_EQ(again.find("Extra.Line"), again.rfind("Extra.Line"));
    DStoreClearInfo(store);
    EXPECT_EQ(InfoKeyKind(DStoreGetInfo(store), "Early"), 0);
}

TEST_P(SmallStore, AWriteErrorRemovesThePartialFileAndReportsTheAbort)
{
    const std::string path = scratch("small/full.erg");
    DStoreSetFile(store, path.c_str());
    ASSERT_EQ(DStoreSelectionComplete(store), 0);
    {
        ddtest::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok);
        ASSERT_EQ(DStoreSaveBegin(store, 0, 1000), 0);
        putMany(1000);
        ASSERT_TRUE(waitIdle());
    }
    EXPECT_TRUE(log->has("DStore: Writing results failed, File too large", LogKind_Err));
    EXPECT_FALSE(fileExists(path));
    EXPECT_FALSE(fileExists(path + ".info"));
    ASSERT_EQ(storeEnds().size(), 1u);
    EXPECT_EQ(storeEnds()[0].aborted, 1);
    EXPECT_LE(storeEnds()[0].written, 4096);

    // The store is ready for the next file.
    ASSERT_EQ(DStoreSaveBegin(store, 0, 5), 0);
    putMany(6);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(ddtest::readErg(ddtest::scratchPath("small/full_001.erg")).count(), 5u);
}

// A result file that cannot be made (a file where a directory of its path should be, a name too
// long for the file system) is reported with the path and the system's reason; the save does not
// start inline, the writer thread drops it, nothing is left behind, and the store takes the next
// save.
TEST_P(SmallStore, AResultFileThatCannotBeCreatedIsReportedAndTheStoreStaysReady)
{
    ASSERT_EQ(system(("echo plain > '" + scratch("plain") + "'").c_str()), 0);
    const struct {
        std::string path, reason;
    } cases[] = {
        {scratch("plain/run.erg"), "Not a directory"},
        {scratch(std::string(300, 'n') + ".erg"), "File name too long"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        log->clear();
        storeEnds().clear();
        DStoreSetFile(store, c.path.c_str());
        ASSERT_EQ(DStoreSelectionComplete(store), 0);
        const int rc = DStoreSaveBegin(store, 0, 3);
        putMany(4);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(rc, GetParam() ? 0 : -1);
        EXPECT_TRUE(log->has("Failed to create " + c.path + ": " + c.reason, LogKind_Err))
            << testing::PrintToString(log->problems());
        EXPECT_FALSE(fileExists(c.path));
        EXPECT_FALSE(fileExists(c.path + ".info"));
        EXPECT_TRUE(storeEnds().empty());
        EXPECT_FALSE(DStoreActive(store));
    }
    DStoreSetFile(store, scratch("after/run.erg").c_str());
    ASSERT_EQ(DStoreSaveBegin(store, 0, 2), 0);
    putMany(3);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(ddtest::readErg(ddtest::scratchPath("after/run_001.erg")).count(), 2u); // the failed save took the first
}

// A result directory removed while the results are written: an error, the save counts as failed
// and stops within about a second, not at its end, and the directory is not made again for an
// infofile without its results.
TEST_P(SmallStore, AResultDirectoryRemovedDuringTheSaveFailsIt)
{
    const std::string path = scratch("gone/run.erg");
    DStoreSetFile(store, path.c_str());
    DStoreSetWriteSize(16);
    ASSERT_EQ(DStoreSelectionComplete(store), 0);
    ASSERT_EQ(DStoreSaveBegin(store, 0, -1), 0);
    putMany(5);
    // Removed once vectors are written, not as soon as the file's name shows: the writer thread
    // makes the first infofile after the file, and a removal then would meet the start of the save
    // (a side file that keeps the directory from going, a failed infofile) instead of its writing.
    ASSERT_TRUE(waitUntil([this] {
        long long written = 0;
        DStoreExtSaveStatus(store, nullptr, nullptr, nullptr, &written, nullptr, nullptr);
        return written > 0;
    }));
    ASSERT_TRUE(fileExists(path));
    ASSERT_EQ(system(("rm -rf '" + path.substr(0, path.rfind('/')) + "'").c_str()), 0);
    putMany(5, 5);
    SysUSleep(1100000);
    // The next writes find the file gone and end the save by themselves.
    for (int k = 10; k < 3000 && DStoreActive(store); ++k) {
        putMany(1, k);
        SysUSleep(1000);
    }
    EXPECT_FALSE(DStoreActive(store));
    DStoreSaveEnd(store, 0);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(log->has("DStore: Result file '" + path + "' was removed while it was written", LogKind_Err));
    EXPECT_EQ(DStoreSaveFailed(store), 1);
    EXPECT_FALSE(fileExists(path + ".info"));
    ASSERT_EQ(storeEnds().size(), 1u);
    EXPECT_EQ(storeEnds()[0].aborted, 1);

    // The next save starts afresh.
    ASSERT_EQ(DStoreSaveBegin(store, 0, 2), 0);
    putMany(3, 10);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(DStoreSaveFailed(store), 0);
    EXPECT_EQ(ddtest::readErg(ddtest::scratchPath("gone/run_001.erg")).count(), 2u);
}

TEST_P(SmallStore, FreeRoomIsKeptWhenTheHistoryFillsTheRing)
{
    const std::string path = scratch("small/history.erg");
    DStoreSetFile(store, path.c_str());
    DStoreSetBufSize(store, 16); // 16 KiB: 1024 vectors
    ASSERT_EQ(DStoreSelectionComplete(store), 0);
    EXPECT_EQ(DStoreGetBufSize(store), 16);
    putMany(3000);
    long long buffered = 0;
    DStoreExtSaveStatus(store, nullptr, nullptr, &buffered, nullptr, nullptr, nullptr);
    EXPECT_EQ(buffered, 1023 * 16); // full: the oldest were dropped
    ASSERT_EQ(DStoreSaveBegin(store, -1, 0), 0);
    ASSERT_TRUE(waitIdle());
    // min(1024 / 2, 1500 / 1 + 1) slots stay free: 512 vectors of history, the newest ones.
    const ddtest::ErgFile f = ddtest::readErg(path);
    ASSERT_EQ(f.count(), 512u);
    double first;
    std::memcpy(&first, f.vec(0), 8);
    EXPECT_EQ(first, 3000 - 512 + 0.5);
}

// Inline, vectors are gathered up to the write size, or for a second of wall time, before they are
// written; the end of the save and the signal path write what is still gathered, so no vector is
// lost.
TEST_F(StoreTest, InlineWritesGatherUpToTheWriteSizeOrASecondAndNothingIsLost)
{
    startStorage(false);
    int k = 0;
    DDefInt(nullptr, "G.k", "", &k, 0);
    DDictSelect("G.k");
    const std::string path = scratch("small/gathered.erg");
    DStoreSetFile(store, path.c_str());
    DStoreSetWriteSize(800); // 100 vectors of 8 bytes
    ASSERT_EQ(DStoreSelectionComplete(store), 0);
    ASSERT_EQ(DStoreSaveBegin(store, 0, -1), 0);
    auto putUpTo = [&](int n) {
        for (; k < n; ++k)
            ASSERT_EQ(DStorePutVec(store), 0);
    };
    auto onDisk = [&] { return ddtest::readErg(path).count(); };
    putUpTo(99);
    EXPECT_EQ(onDisk(), 0u);
    putUpTo(100);
    EXPECT_EQ(onDisk(), 100u);
    putUpTo(150);
    EXPECT_EQ(onDisk(), 100u);
    DStoreWriteOut();
    EXPECT_EQ(onDisk(), 150u);
    EXPECT_TRUE(DStoreActive(store));
    putUpTo(160);
    EXPECT_EQ(onDisk(), 150u);
    // After a second, what has gathered is written within the next vectors (the clock is read
    // at least every 64th one).
    SysUSleep(1100000);
    while (k < 160 + 64 && onDisk() == 150u)
        putUpTo(k + 1);
    EXPECT_EQ(onDisk(), size_t(k));
    const int flushedAt = k;
    putUpTo(flushedAt + 10);
    EXPECT_EQ(onDisk(), size_t(flushedAt));
    DStoreSaveEnd(store, 0);
    const ddtest::ErgFile f = ddtest::readErg(path);
    ASSERT_EQ(f.count(), size_t(flushedAt + 10));
    for (size_t n = 0; n < f.count(); ++n) {
        int v;
        std::memcpy(&v, f.vec(n), 4);
        ASSERT_EQ(v, int(n));
    }
}

// Rows of every length the encoder takes apart differently (pairs of 8-byte values, groups of
// four floats, the ones left over): each value lands at its place, 8-byte values bit for bit
// (NaN payloads too), doubles stored as float rounded as a single conversion rounds them.
TEST_F(StoreTest, ErgRowsOfEveryLengthKeepEachValue)
{
    startStorage(false);
    auto bits = [](uint64_t x) { // a well-mixed 64-bit pattern
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    };
    struct Vars {
        long long wide = 0;
        std::vector<double> d, f;
    };
    std::vector<std::unique_ptr<Vars>> vars; // every selection's variables, alive to the end
    for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 17}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::string prefix = "Len" + std::to_string(n) + ".";
        vars.push_back(std::make_unique<Vars>());
        long long &wide = vars.back()->wide;
        std::vector<double> &d = vars.back()->d, &f = vars.back()->f;
        d.assign(size_t(n), 0);
        f.assign(size_t(n), 0);
        DDefLLong(nullptr, (prefix + "l").c_str(), "", &wide, 0);
        for (int i = 0; i < n; ++i) {
            DDefDouble(nullptr, (prefix + "d." + std::to_string(i)).c_str(), "", &d[size_t(i)], 0);
            DDefDouble4(nullptr, (prefix + "f." + std::to_string(i)).c_str(), "", &f[size_t(i)], 0);
        }
        DDictSelectionReset();
        ASSERT_EQ(DDictSelect((prefix + "*").c_str()), 2 * n + 1);
        const std::string path = scratch("len/" + std::to_string(n) + ".erg");
        DStoreSetFile(store, path.c_str());
        ASSERT_EQ(DStoreSelectionComplete(store), 0);
        ASSERT_EQ(DStoreSaveBegin(store, 0, 3), 0);
        // The value of item k (0 the integer, then the doubles, then the floats) in cycle c.
        auto value = [&](int k, int c) { return bits(uint64_t(n) << 40 ^ uint64_t(k) << 8 ^ uint64_t(c)); };
        auto asFloat = [](uint64_t b) { return std::ldexp(double(int64_t(b) >> 11), -40); };
        for (int c = 0; c < 3; ++c) {
            uint64_t b = value(0, c);
            std::memcpy(&wide, &b, 8);
            for (int i = 0; i < n; ++i) {
                b = value(1 + i, c);
                std::memcpy(&d[size_t(i)], &b, 8);
                f[size_t(i)] = asFloat(value(1 + n + i, c));
            }
            ASSERT_EQ(DStorePutVec(store), 0);
        }
        DStoreSaveEnd(store, 0);
        const ddtest::ErgFile file = ddtest::readErg(path);
        ASSERT_EQ(file.error, "");
        ASSERT_EQ(file.count(), 3u);
        // Byte offset of an item in the row; -1 when the file does not name it.
        auto offset = [&](const std::string &name) {
            const int i = file.index(prefix + name);
            return i < 0 ? -1 : file.items[size_t(i)].offset;
        };
        const int net = 8 * (n + 1) + 4 * n;
        ASSERT_EQ(file.vecSize, (net + 7) / 8 * 8);
        for (int c = 0; c < 3; ++c) {
            const uint8_t *row = file.vec(size_t(c));
            uint64_t got = 0;
            ASSERT_GE(offset("l"), 0);
            std::memcpy(&got, row + offset("l"), 8);
            EXPECT_EQ(got, value(0, c));
            for (int i = 0; i < n; ++i) {
                const std::string di = "d." + std::to_string(i), fi = "f." + std::to_string(i);
                ASSERT_GE(offset(di), 0);
                ASSERT_GE(offset(fi), 0);
                std::memcpy(&got, row + offset(di), 8);
                EXPECT_EQ(got, value(1 + i, c)) << di;
                const float wanted = float(asFloat(value(1 + n + i, c)));
                EXPECT_EQ(std::memcmp(row + offset(fi), &wanted, 4), 0) << fi;
            }
            for (int k = net; k < file.vecSize; ++k)
                EXPECT_EQ(row[k], 0) << "padding byte " << k;
        }
    }
}

TEST_F(StoreTest, OverflowWhileSavingAbortsInsteadOfBlocking)
{
    startStorage(true);
    double x = 0;
    DDefDouble(nullptr, "O.x", "", &x, 0);
    DDictSelect("O.x");
    const std::string path = scratch("small/overflow.erg");
    DStoreSetFile(store, path.c_str());
    DStoreSetBufSize(store, 1); // 128 vectors
    // After its first pass the writer pauses for half an hour, until the delay is set again.
    DStoreSetWriteTaskDelay(std::numeric_limits<int>::max());
    ASSERT_EQ(DStoreSelectionComplete(store), 0);
    ASSERT_EQ(DStoreSaveBegin(store, 0, -1), 0);
    ASSERT_TRUE(waitUntil([&] { return fileExists(path); })); // the writer is in its first pass
    // That pass takes up at most what is in the ring: at most two rings' worth fit.
    int rv = 0;
    for (int k = 0; k < 1000 && rv == 0; ++k)
        rv = DStorePutVec(store);
    EXPECT_EQ(rv, -1);
    DStoreSetWriteTaskDelay(300); // ends the writer's pause
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(fileExists(path));
    ASSERT_EQ(storeEnds().size(), 1u);
    EXPECT_EQ(storeEnds()[0].aborted, 1);
}

TEST_F(StoreTest, AWriterThreadThatCannotRunLeavesTheStoreReady)
{
    startStorage(true);
    double x = 1;
    DDefDouble(nullptr, "W.x", "", &x, 0);
    DDictSelect("W.x");
    const std::string path = scratch("thread/nostart.erg");
    DStoreSetFile(store, path.c_str());
    ASSERT_EQ(DStoreSelectionComplete(store), 0);
    DStorePutVec(store);
    // The kind no longer starts threads: nothing would ever take the save up.
    VQTh_AttribSet(VQThKind_DStore, VQThAttr_MultiThread, 0);
    EXPECT_EQ(DStoreSaveBegin(store, -1, 0), -1);
    EXPECT_TRUE(log->has("DStore: Data storage thread died prematurely", LogKind_Err));
    EXPECT_FALSE(DStoreActive(store));
    // A thread table without the kind: the thread cannot be created at all.
    VQTh_Cleanup();
    EXPECT_EQ(DStoreSaveBegin(store, -1, 0), -1);
    EXPECT_TRUE(log->has("Can't create data storage thread (returns -1", LogKind_Err));
    EXPECT_FALSE(DStoreActive(store));
    // The next run starts normally.
    VQTh_Init();
    VQTh_AttribSet(VQThKind_DStore, VQThAttr_MultiThread, 1);
    EXPECT_EQ(DStoreSaveBegin(store, -1, 0), 0);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(fileExists(ddtest::scratchPath("thread/nostart_002.erg")));
}

TEST_F(StoreTest, SelectionLimits)
{
    startStorage(false);
    // Vectors the erg head cannot describe are refused.
    std::vector<double> many(8200);
    for (size_t k = 0; k < many.size(); ++k)
        DDefDouble(nullptr, ("Big." + std::to_string(k)).c_str(), "", &many[k], 0);
    DDictSelect("Big.*");
    DStoreSetWriteSize(-1);
    EXPECT_EQ(DStoreSelectionComplete(store), -5);
    EXPECT_TRUE(log->has("DStore: VecSize=65600 exceeds the erg format's limit of 65535 bytes", LogKind_Err));
    EXPECT_EQ(DStoreGetVecSize(store), 0);
    EXPECT_EQ(DStoreSaveBegin(store, -1, 0), 0); // nothing to store
    DStoreSetFormat(store, "fortran");
    EXPECT_EQ(DStoreSelectionComplete(store), 0); // records carry no 16-bit size

    DStoreSetWriteSize(1000);
    DStoreSetFormat(store, "erg");
    DDictSelectionReset();
    DDictSelect("Big.1*");
    EXPECT_EQ(DStoreSelectionComplete(store), -4);
    EXPECT_TRUE(log->has("DStore: VecSize=8888 exceeds max. write blocksize (WriteSize_B=1000)"));

    DStoreSetWriteSize(65536);
    DStoreSetBufSize(store, 8); // 8 KiB cannot hold two vectors
    EXPECT_EQ(DStoreSelectionComplete(store), -3);
    EXPECT_TRUE(log->has("DStore: Failed to allocate results buffer, out of memory"));
    EXPECT_EQ(DStorePutVec(store), 0);

    // An empty selection stores nothing.
    DDictSelectionReset();
    EXPECT_EQ(DStoreSelectionComplete(store), 0);
    EXPECT_EQ(DStoreSaveBegin(store, -1, 0), 0);
    EXPECT_FALSE(DStoreActive(store));
}

TEST_F(StoreTest, StoreTableAndPrint)
{
    startStorage(false);
    std::vector<tDStore *> more;
    for (int k = 1; k < DSTORE_MAXFILES; ++k)
        more.push_back(DStoreCreate());
    EXPECT_EQ(DStoreCreate(), nullptr);
    EXPECT_TRUE(log->has("DStoreCreate(): Too many files\n", LogKind_Err));
    DStoreDelete(more.back());
    EXPECT_NE(DStoreCreate(), nullptr);

    DStoreSetFile(store, "res/x.erg");
    log->clear();
    DStoreInfoPrint(store);
    EXPECT_TRUE(log->has("DataStorage:\n"));
    EXPECT_TRUE(log->has("SaveStatus =     0\n"));
    EXPECT_TRUE(log->has("nBytesToSave =   0 (0 vecs)\n"));
    EXPECT_TRUE(log->has("FName =          'res/x.erg'\n"));
    DStoreSetPath(store, "abc");
    EXPECT_STREQ(DStoreGetPath(store), "abc");
    DStoreSetPath(store, nullptr);
    EXPECT_EQ(DStoreGetPath(store), nullptr);
}

// ---- macros -------------------------------------------------------------------------------------

namespace {

const char *macroValue(int letter, int *sanitize, int, int)
{
    switch (letter) {
    case 'o': return "/data/SimOutput";
    case 'e': return "";
    case 'u': return "../../../etc";
    case 'f': return "..";
    case 't': return "Braking/ABS";
    case 'n': *sanitize = 1; return "a\\b/c";
    case 'w': return "win\\dir//x";
    case 'V': return "Car\nNo.\t2\x7f";
    default: return nullptr;
    }
}

std::string expand(const char *spec)
{
    char *r = DStoreExpandMacros(spec, macroValue);
    std::string s = r;
    free(r);
    return s;
}

} // namespace

TEST(DStoreMacros, Expansion)
{
    ddtest::LogCapture log;
    const struct {
        const char *spec, *result;
    } cases[] = {
        {"a//b\\\\c/", "a/b/c"},
        {"%o/%t%?_e", "/data/SimOutput/Braking_ABS"},
        {"%o/%t%?_o", "/data/SimOutput/Braking_ABS_/data/SimOutput"},
        {"100%%/%n", "100%/a_b_c"},
        {"%w///", "win/dir/x"},
        {"%o/%u/x", "/data/SimOutput/.._.._.._etc/x"}, // a user name never climbs
        {"%o/%f/%t", "/data/SimOutput/__/Braking_ABS"},
        {"%o/%V", "/data/SimOutput/Car_No._2_"}, // no control characters in a name
        {"%o/%Z/y", "/data/SimOutput/%Z/y"},
        {"x%?", "x%?"},
        {"x%", "x%"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(expand(c.spec), c.result) << c.spec;
    EXPECT_TRUE(log.has("Invalid specifier '%Z' in result file specification\n", LogKind_Warn));
    EXPECT_TRUE(log.has("Unexpected end of string in result file specification\n", LogKind_Warn));
    char *none = DStoreExpandMacros(nullptr, nullptr);
    EXPECT_STREQ(none, "");
    free(none);
}
