// Tests of parameter-file ids and bindings: names, handle ownership, change detection of bound
// files, the parameters-changed question and registered parameter vectors.
#include "InfoParam.h"
#include "Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utime.h>
#include <vector>

namespace {

// Each test runs on the fixture below, which collects the library's error texts in this vector
// through the log hook and puts a private copy of the brake parameter file into a directory named
// after the test. Handles are read or created, bound to a file id and, where the binding should
// own them, marked for deletion; the count of live handles then shows who freed what. Model
// callbacks are replaced by a recorder with a fixed answer. Errors are compared by exact text, so
// the vector and the hook must be set up before a test calls the library.
std::vector<std::string> errors;
// Keeps error texts only, but returns 1 for every kind: a non-zero answer tells the log that the
// line is consumed, so none of it is written or counted.
int collect(int, const char *text, int kind)
{
    if (kind == LogKind_Err)
        errors.emplace_back(text);
    return 1;
}

// Counts handles by the lines of the printed list that begin with four blanks. Other output of
// that shape would be counted too, so the tests compare against a base taken at their start and
// not against absolute numbers.
int liveHandles()
{
    testing::internal::CaptureStdout();
    InfoShowHandles();
    std::string out = testing::internal::GetCapturedStdout();
    int n = 0;
    for (size_t p = out.find("\n    "); p != std::string::npos; p = out.find("\n    ", p + 1))
        n++;
    return n;
}

class InfoParamTest : public testing::Test {
protected:
    std::string file;
    void SetUp() override
    {
        LogInitSingleThread("@LogBuffer@");
        errors.clear();
        LogOutputHook = collect;
        InfoParam_Init();
        std::string dir = std::string(VQ_TEST_BINARY_DIR) + "/infoparam_" +
                          testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The tests work on a copy because one of them changes the file's time stamp; the shared
        // test data must stay as it is.
        file = dir + "/Brake.info";
        std::filesystem::copy_file(std::string(VQ_TEST_DATA_DIR) + "/foundation/brake_params.info", file);
    }
    void TearDown() override
    {
        // Bindings go first, while the handles they refer to still exist; the remaining handles
        // are deleted after that.
        InfoParam_Cleanup();
        InfoDeleteAll();
        LogCleanup();
    }
    // A failed read marks the test as failed but still returns the handle. The caller has to bind
    // it and mark it for deletion, or delete it.
    tInfos *readFile(const std::string &path)
    {
        tInfos *inf = InfoNew();
        EXPECT_EQ(InfoRead(nullptr, inf, path.c_str()), 0);
        return inf;
    }
};

TEST_F(InfoParamTest, NamesOfFileIds)
{
    EXPECT_STREQ(InfoParam_FileId2Str(95), "(unknown file id)");
    EXPECT_STREQ(InfoParam_FileId2Str(-1), "(unknown file id)");
    EXPECT_STREQ(InfoParam_FileId2Str(0), "SimParameters");
    EXPECT_STREQ(InfoParam_FileId2Str(94), "Tr2TireMR");
    EXPECT_EQ(InfoParam_Str2FileId("Steering"), 9);
    EXPECT_EQ(InfoParam_Str2FileId("steering"), -1);
    EXPECT_EQ(InfoParam_Str2FileId(nullptr), -1);
    // The round trip also proves the names unique: if two ids shared a name, the lookup could
    // return only one of them and the other would fail here.
    for (int id = 0; id < InfoParam_nFileIds; id++)
        EXPECT_EQ(InfoParam_Str2FileId(InfoParam_FileId2Str(id)), id);
}

TEST_F(InfoParamTest, OwnedHandlesAreDeletedOnce)
{
    int base = liveHandles();
    tInfos *a = InfoNew(), *b = InfoNew(), *c = InfoNew();
    InfoParam_Bind(InfoParam_Brake, a);
    InfoParam_MarkForDeletion(InfoParam_Brake);
    InfoParam_Bind(InfoParam_Brake, b); // the owned old handle goes
    // Three handles were created and the first was deleted by the rebind, which leaves two above
    // the base.
    EXPECT_EQ(liveHandles(), base + 2);
    EXPECT_EQ(InfoParam_GetInf(InfoParam_Brake), b);
    InfoParam_Bind(InfoParam_Brake, c); // b was not owned: it survives
    EXPECT_EQ(liveHandles(), base + 2);
    InfoDelete(b);

    // One handle for two ids, both asking to own it: only the first does.
    InfoParam_Bind(InfoParam_TireFL, c);
    InfoParam_MarkForDeletion(InfoParam_Brake);
    InfoParam_MarkForDeletion(InfoParam_TireFL);
    InfoParam_PurgeBindings();
    EXPECT_EQ(liveHandles(), base);
    EXPECT_EQ(InfoParam_GetInf(InfoParam_Brake), nullptr);
    EXPECT_EQ(InfoParam_GetInf(95), nullptr);

    InfoParam_Bind(95, a);
    // Exactly one error also shows that the InfoParam_GetInf call with the same bad id returned
    // null without logging.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "InfoParam_Bind(): Invalid file id 95");
}

TEST_F(InfoParamTest, SharedOwnedHandleSurvivesForTheOtherId)
{
    int base = liveHandles();
    tInfos *shared = InfoNew(), *other = InfoNew();
    InfoParam_Bind(InfoParam_SuspF, shared);
    InfoParam_Bind(InfoParam_SuspR, shared);
    InfoParam_MarkForDeletion(InfoParam_SuspF);
    InfoParam_Bind(InfoParam_SuspF, other); // SuspR still uses it: it now owns it
    EXPECT_EQ(InfoParam_GetInf(InfoParam_SuspR), shared);
    EXPECT_EQ(InfoSetStr(shared, "Still", "usable"), 0);
    InfoParam_Bind(InfoParam_SuspR, shared); // binding the same handle again keeps it owned
    EXPECT_EQ(liveHandles(), base + 2);
    InfoParam_PurgeBindings();
    // The purge deletes the shared handle through SuspR, which took over the ownership when SuspF
    // was bound to another handle.
    EXPECT_EQ(liveHandles(), base + 1); // "other" was never owned
    InfoDelete(other);
}

TEST_F(InfoParamTest, BoundFileChangesAreDetected)
{
    tInfos *inf = readFile(file);
    EXPECT_EQ(InfoParam_CheckModFName(InfoParam_Brake, file.c_str()), 1); // nothing bound yet
    EXPECT_EQ(InfoParam_CheckModFName(InfoParam_Brake, nullptr), 0);
    EXPECT_EQ(InfoParam_CheckModTime(InfoParam_Brake), 0);
    InfoParam_Bind(InfoParam_Brake, inf);
    InfoParam_MarkForDeletion(InfoParam_Brake);
    EXPECT_EQ(InfoParam_CheckModTime(InfoParam_Brake), 0);
    // The path leaves the directory and enters it again, so it differs as text but names the same
    // file. A plain string comparison would report a change here.
    std::string sameViaDots = std::filesystem::path(file).parent_path().string() + "/../" +
                              std::filesystem::path(file).parent_path().filename().string() + "/Brake.info";
    EXPECT_EQ(InfoParam_CheckModFName(InfoParam_Brake, sameViaDots.c_str()), 0);
    EXPECT_EQ(InfoParam_CheckModFName(InfoParam_Brake, nullptr), 1);
    std::string other = std::string(VQ_TEST_DATA_DIR) + "/foundation/module_params.info";
    EXPECT_EQ(InfoParam_CheckModFName(InfoParam_Brake, other.c_str()), 1);

    // The file changes on disk: detected, then read again and bound anew.
    struct utimbuf ut {
        // Access time 1000 and modification time 2000, in seconds since 1970. The file thus
        // becomes older than when it was read, so the check must look for a different time, not
        // for a later one.
        1000, 2000
    };
    ASSERT_EQ(utime(file.c_str(), &ut), 0);
    EXPECT_EQ(InfoParam_CheckModTime(InfoParam_Brake), 1);
    tInfos *again = readFile(file);
    InfoParam_Bind(InfoParam_Brake, again);
    InfoParam_MarkForDeletion(InfoParam_Brake);
    EXPECT_EQ(InfoParam_CheckModTime(InfoParam_Brake), 0);

    // A handle without file name leaves the stored name and time alone.
    InfoParam_Bind(InfoParam_Brake, InfoNew());
    InfoParam_MarkForDeletion(InfoParam_Brake);
    EXPECT_EQ(InfoParam_CheckModFName(InfoParam_Brake, file.c_str()), 0);

    // The elements of a braced list are evaluated from left to right, so the last error logged is
    // that of InfoParam_CheckParamsChanged.
    for (auto check :
         {InfoParam_CheckModFName(-1, nullptr), InfoParam_CheckModTime(95), InfoParam_CheckParamsChanged(95)})
        EXPECT_EQ(check, -1);
    EXPECT_EQ(errors.back(), "InfoParam_CheckParamsChanged(): Invalid file id 95");
}

struct Asked {
    struct tModelDescr *descr;
    int slot;
    void *arg;
};
std::vector<Asked> asked;
// Records the question and answers 0, unchanged. A result of 1 in the test therefore can't come
// from this answer.
int modelAnswer(struct tModelDescr *descr, int slot, void *arg)
{
    asked.push_back({descr, slot, arg});
    return 0;
}

TEST_F(InfoParamTest, ModelsAreAskedWhetherTheirParametersChanged)
{
    asked.clear();
    // A made-up address serves as the descriptor. It is only passed along, and the type is
    // incomplete here, so nothing in this test can look inside it.
    auto *descr = reinterpret_cast<struct tModelDescr *>(0x1000);
    int instance = 0;
    EXPECT_EQ(InfoParam_CheckParamsChanged(InfoParam_Brake), 0); // nothing stored
    InfoParam_ParamsChangedFunc = modelAnswer;
    struct Case {
        int id;
        int result;
        // Slot 0 stands for no question at all: the result must then be 1 without a call of the
        // model.
        int slot;
    } cases[] = {
        {InfoParam_Trailer, 1, 0},     {InfoParam_Vehicle, 1, 0},    {InfoParam_Brake, 0, 8},
        {InfoParam_PTGearBox, 0, 9},   {InfoParam_PowerTrain, 0, 9}, {InfoParam_VhclOperator, 0, 9},
        {InfoParam_PTBatteryCU, 0, 8},
    };
    for (const Case &c : cases) {
        asked.clear();
        InfoParam_GetModelDescr(c.id, descr, &instance);
        EXPECT_EQ(InfoParam_CheckParamsChanged(c.id), c.result) << c.id;
        if (c.slot == 0) {
            EXPECT_TRUE(asked.empty()) << c.id;
        } else {
            ASSERT_EQ(asked.size(), 1u) << c.id;
            EXPECT_EQ(asked[0].slot, c.slot) << c.id;
            EXPECT_EQ(asked[0].arg, &instance);
        }
    }
    InfoParam_ParamsChangedFunc = nullptr; // no registry: assume changed
    // Brake still has its descriptor from the loop, unlike at the start of the test, where the
    // answer was 0 because nothing was stored.
    EXPECT_EQ(InfoParam_CheckParamsChanged(InfoParam_Brake), 1);
}

TEST_F(InfoParamTest, ReadKeyFillsFromDefaults)
{
    const double defaults[] = {10, 20, 30, 40, 50};
    // The returned array belongs to the caller, who releases it with free().
    double *v = InfoParam_ReadKey(InfoParam_Brake, "Gain", 5, defaults);
    ASSERT_NE(v, nullptr); // not bound yet: a copy of the defaults
    EXPECT_EQ(v[4], 50);
    free(v);
    EXPECT_EQ(InfoParam_ReadKey(InfoParam_Brake, "Gain", 5, nullptr), nullptr);
    EXPECT_EQ(errors.back(), "Parameters for 'Brake' (6) not available, key 'Gain'");

    InfoParam_Bind(InfoParam_Brake, readFile(file));
    InfoParam_MarkForDeletion(InfoParam_Brake);
    v = InfoParam_ReadKey(InfoParam_Brake, "Gain", 5, defaults);
    ASSERT_NE(v, nullptr);
    // The file supplies three values for Gain, and the defaults fill the rest by position:
    // elements 3 and 4 become 40 and 50, not 10 and 20.
    const double expected[] = {1.5, 2.5, 3.5, 40, 50};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(v[i], expected[i]) << i;
    free(v);
    EXPECT_EQ(InfoParam_ReadKey(InfoParam_Brake, "Gain", 5, nullptr), nullptr);
    EXPECT_EQ(errors.back(), "Too few elements 'Gain', file '" + file + "'");
    EXPECT_EQ(InfoParam_ReadKey(InfoParam_Brake, "Nope", 2, nullptr), nullptr);
    EXPECT_EQ(errors.back(), "No such key 'Nope', file '" + file + "'");
}

TEST_F(InfoParamTest, RegisteredVectorsSwitchAtOneInstant)
{
    InfoParam_Bind(InfoParam_Brake, readFile(file));
    InfoParam_MarkForDeletion(InfoParam_Brake);
    // One default serves vectors of any length: it is repeated, so element 2 of Gain and element 1
    // of Missing are both 0.5.
    const double def[] = {0.5};
    tInfoParam *gain = InfoParam_Create(InfoParam_Brake, "Gain", 3, def, 1);
    tInfoParam *missing = InfoParam_Create(InfoParam_Brake, "Missing", 2, def, 1);
    ASSERT_NE(gain, nullptr);
    InfoParam_Register(gain);
    InfoParam_Register(missing);
    int len = 0;
    double *cur = InfoParam_GetVec(gain, &len);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(cur[2], 0.5);

    EXPECT_EQ(InfoParam_ReadRegistered(), 0);        // the missing key falls back to its defaults
    EXPECT_EQ(InfoParam_GetVec(gain, &len)[2], 0.5); // the models still see the old values
    InfoParam_SwitchValues();
    EXPECT_EQ(InfoParam_GetVec(gain, &len)[2], 3.5);
    EXPECT_EQ(InfoParam_GetVec(missing, &len)[1], 0.5);

    tInfoParam *strict = InfoParam_Create(InfoParam_Brake, "Missing", 2, nullptr, 0);
    InfoParam_Register(strict);
    // One registered key without value or defaults makes the whole call return -1, though Gain can
    // still be read on its own below.
    EXPECT_EQ(InfoParam_ReadRegistered(), -1);
    EXPECT_EQ(InfoParam_Read(gain, 0), 0);
    EXPECT_EQ(InfoParam_GetVec(strict, &len)[0], 0.0);
}

} // namespace
