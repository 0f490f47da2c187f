// The failure policy of the dictionary and result storage: every refusable allocation or write of
// declaring quantities and of writing a result file fails once in turn and must end in a clear
// error (or a complete result), never a crash, a leak or a file that looks complete but is not.
#include "test_dstore_util.h"

#include "common/FaultSim.h"

#include <cstring>
#include <string>
#include <vector>

using ddtest::DictTest;
using ddtest::storeEnds;
using ddtest::StoreTest;

namespace {

constexpr int kQuantities = 70; // beyond the first table of 60 entries

struct Declared {
    std::vector<tDDictEntry *> scalars;
    tDDictEntry *completed = nullptr; // a faked entry its owner declares
    int vectorRc = 0;
};

// The dictionary holds exactly what was declared, sorted, every entry complete.
void expectConsistent()
{
    for (int i = 0; i < DDict.nEntries; ++i) {
        const tDDictEntry *e = DDict.Entries[i];
        ASSERT_NE(e->Name, nullptr);
        ASSERT_NE(e->Unit, nullptr);
        ASSERT_NE(e->Var, nullptr);
        if (i > 0) {
            ASSERT_LT(std::strcmp(DDict.Entries[i - 1]->Name, e->Name), 0);
        }
    }
}

} // namespace

TEST_F(DictTest, EveryFailureDeclaringQuantitiesIsReported)
{
    std::vector<double> values(kQuantities);
    double pos[3] = {1, 2, 3};
    int gear = 4;
    vqtest::LogCapture quiet("", true);

    auto act = [&] {
        quiet.clear();
        DDictInit();
        Declared d;
        tDDictEntry *faked = DDictGetEntryOrFake("Car.Gear");
        tDDefPrefix *p = DDefaultCreate("Car.");
        for (int i = 0; i < kQuantities; ++i)
            d.scalars.push_back(DDefDouble(p, ("q" + std::to_string(100 + i)).c_str(), "m", &values[size_t(i)], 0));
        d.vectorRc = DDefDouble_3x1(p, "Pos", "m", pos, 0);
        d.completed = DDefInt(p, "Gear", "-", &gear, 0);
        EXPECT_TRUE(d.completed == nullptr || d.completed == faked);
        DDefaultDelete(p);
        return d;
    };
    auto check = [&](const Declared &d, bool injected) {
        expectConsistent();
        int failed = 0;
        for (int i = 0; i < kQuantities; ++i) {
            const std::string name = "Car.q" + std::to_string(100 + i);
            if (d.scalars[size_t(i)] == nullptr) {
                ++failed;
                EXPECT_TRUE(
                    quiet.has("DDictDefXXX(\"q" + std::to_string(100 + i) + "\", ...): Out of memory", LogKind_Err));
                EXPECT_EQ(DDictGetEntry(name.c_str()), nullptr);
            } else {
                EXPECT_EQ(DDictGetEntry(name.c_str()), d.scalars[size_t(i)]);
                EXPECT_EQ(d.scalars[size_t(i)]->Var, &values[size_t(i)]);
            }
        }
        failed += d.vectorRc != 0;
        int placeholders = 0; // a failed completion leaves the faked entry in the table
        if (d.completed) {
            EXPECT_STREQ(d.completed->Unit, "-");
            EXPECT_EQ(d.completed->Var, &gear);
            EXPECT_FALSE(DDictEntryIsFaked(d.completed));
        } else {
            ++placeholders;
            EXPECT_TRUE(quiet.has("DDictDefXXX(\"Gear\", ...): Out of memory", LogKind_Err));
            EXPECT_TRUE(DDictEntryIsFaked(DDictGetEntry("Car.Gear")));
        }
        for (const char *zaf : {"ZAF.nQuantities", "ZAF.DictMsgSize", "ZAF.Debug"})
            if (!DDictGetEntry(zaf)) {
                ++failed;
                EXPECT_TRUE(quiet.has(std::string("DDictDefXXX(\"") + zaf + "\", ...): Out of memory", LogKind_Err));
            }
        EXPECT_EQ(failed + placeholders, injected ? 1 : 0);
        EXPECT_EQ(DDictGetCount(), 3 + 1 + kQuantities + 3 - failed);
    };
    EXPECT_GE(vqtest::forEachFailure(act, check), kQuantities);
}

namespace {

struct Saved {
    std::string path;
    int selectRc = 0;
    int beginRc = 0;
    int failed = 0;
    std::vector<ddtest::StoreEnd> ends;
};

} // namespace

class StoreFailures : public StoreTest, public testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Mode, StoreFailures, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &p) { return p.param ? "Thread" : "Inline"; });

// A result file of 30 vectors written in pieces of 4, with its companion infofile.
TEST_P(StoreFailures, EveryFailureWritingAResultFileIsReported)
{
    startStorage(GetParam());
    DStoreDelete(store);
    store = nullptr;
    DStoreSetWriteSize(64);
    double d = 0;
    int i = 0;
    DDefDouble(nullptr, "S.a", "m", &d, 0);
    DDefInt(nullptr, "S.b", "", &i, 0);
    DDictSelect("S.*");
    vqtest::LogCapture quiet("", true);
    int run = 0;

    auto act = [&] {
        quiet.clear();
        storeEnds().clear();
        Saved s;
        s.path = scratch("fault/run" + std::to_string(++run) + ".erg");
        tDStore *st = DStoreCreate();
        DStoreSetStoreEndHook(st, ddtest::recordStoreEnd);
        DStoreSetFile(st, s.path.c_str());
        DStoreSetBufSize(st, 1);
        s.selectRc = DStoreSelectionComplete(st);
        for (int k = 0; k < 30 && s.selectRc == 0; ++k) {
            d = k + 0.5;
            i = -k;
            DStorePutVecNow(st);
            if (k == 19)
                s.beginRc = DStoreSaveBegin(st, -1, 10);
        }
        DStoreSaveEnd(st, 0);
        for (int k = 0; k < 20000 && DStoreActive(st); ++k)
            SysUSleep(500);
        s.failed = DStoreSaveFailed(st);
        s.ends = storeEnds();
        DStoreDelete(st);
        return s;
    };
    auto check = [&](const Saved &s, bool injected) {
        if (s.selectRc != 0) {
            EXPECT_TRUE(injected);
            EXPECT_EQ(s.selectRc, -3);
            EXPECT_TRUE(quiet.has("DStore: Failed to allocate results buffer, out of memory", LogKind_Err));
            return;
        }
        const bool complete = s.beginRc == 0 && s.failed == 0 && s.ends.size() == 1 && s.ends[0].aborted == 0;
        if (!complete) {
            EXPECT_TRUE(injected);
            EXPECT_TRUE(quiet.has("No space left on device", LogKind_Err))
                << ::testing::PrintToString(quiet.problems());
            EXPECT_FALSE(ddtest::fileExists(s.path));
            EXPECT_FALSE(ddtest::fileExists(s.path + ".info"));
            if (!s.ends.empty()) {
                EXPECT_EQ(s.ends.back().aborted, 1);
            }
            return;
        }
        // Complete: every vector there and described by the infofile.
        const ddtest::ErgFile f = ddtest::readErg(s.path);
        ASSERT_EQ(f.error, "");
        ASSERT_EQ(f.count(), 30u);
        for (size_t k = 0; k < 30; ++k) {
            double dv;
            int iv;
            std::memcpy(&dv, f.vec(k), 8);
            std::memcpy(&iv, f.vec(k) + 8, 4);
            EXPECT_EQ(dv, k + 0.5);
            EXPECT_EQ(iv, -int(k));
        }
    };
    EXPECT_GE(vqtest::forEachFailure(act, check), 8); // buffer, head, pieces, infofiles
}
