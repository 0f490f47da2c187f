// The handle and key store: placement of set keys, deleting, moving, inserting comment lines,
// listing keys, merging handles, the handle list and locating files.
#include "test_info_util.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace infotest;

namespace {

// Setting a known key keeps its place among the others, while an unknown key goes to the end:
// "new.key" is set first here, yet it is written last.
TEST(InfoStore, SetKeysAppendNewAndChangeOldInPlace)
{
    Handle h;
    readText(h, kHead11 + "# head\na = 1\nT:\n\tx\n\ty\nb = 2\n");
    InfoSetStr(h, "new.key", "n");
    InfoSetStr(h, "a", "10");
    InfoSetTxtV(h, "b", "p", "q", nullptr); // a string key becomes a text key in place
    InfoSetStr(h, "T", "now a string");     // its text lines go with it
    EXPECT_EQ(written(h), kHead11 + "# head\na = 10\nT = now a string\nb:\n\tp\n\tq\nnew.key = n\n");
    // Kind 1 is a string key and kind 2 a text key, so the two keys have swapped kinds. Kind 0,
    // used in later tests, means that the handle has no value under that name.
    EXPECT_EQ(InfoKeyKind(h, "T"), 1);
    EXPECT_EQ(InfoKeyKind(h, "b"), 2);
}

TEST(InfoStore, EmptyKeyIsRefused)
{
    Handle h;
    EXPECT_EQ(InfoSetStr(h, "", "x"), -1);
    EXPECT_EQ(InfoErrno, 8);
    EXPECT_EQ(InfoSetTxtV(h, "", "x", nullptr), -1);
    EXPECT_EQ(InfoErrno, 8);
}

TEST(InfoStore, DeleteRemovesGroupAndEmptyLevels)
{
    Handle h;
    readText(h, kHead11 + "a.b.c = 1\nT:\n\tx\n\ty\nz = 2\n");
    EXPECT_EQ(InfoDelKey(h, "T"), 0);
    // The levels "a" and "a.b" exist only through "a.b.c". Removing this last key has to remove
    // them too, or "a" would still be listed at the top level.
    EXPECT_EQ(InfoDelKey(h, "a.b.c"), 0);
    EXPECT_EQ(keys(h, "", 0), (std::vector<std::string>{"z"}));
    EXPECT_EQ(keys(h, "a", 0), (std::vector<std::string>{"<none>"}));
    EXPECT_EQ(InfoErrno, 11);
    EXPECT_EQ(written(h), kHead11 + "z = 2\n");
    EXPECT_EQ(InfoDelKey(h, "a.b.c"), -1);
    EXPECT_EQ(InfoErrno, 11);
}

TEST(InfoStore, SectionNamesAreNotDeletableValues)
{
    Handle h;
    readText(h, kHead11 + "[S]\n.x = 1\n");
    // "S" occurs only in the section line, so it counts as no key value although keys live below
    // it.
    EXPECT_EQ(InfoKeyKind(h, "S"), 0);
    EXPECT_EQ(InfoDelKey(h, "S"), -1); // deleting the section would re-prefix ".x"
    EXPECT_EQ(str(h, "S.x"), "1");
    // setting the section's name as a key leaves the section line alone
    EXPECT_EQ(InfoSetStr(h, "S", "v"), 0);
    // The written text is read into a second handle because the first could keep "S" and "S.x"
    // apart in memory and still write lines that read back differently.
    Handle back;
    readText(back, written(h));
    EXPECT_EQ(str(back, "S.x"), "1");
    EXPECT_EQ(str(back, "S"), "v");
}

TEST(InfoStore, ListingTypes)
{
    Handle h;
    readText(h, kHead11 + "a = 0\na.b = 1\na.c:\n\tt\na.b.d = 2\nx.y = 3\n");
    // Type 0 lists only the next level, with full names. "x" appears although it has no value of
    // its own and is just the level above "x.y".
    EXPECT_EQ(keys(h, "", 0), (std::vector<std::string>{"a", "x"}));
    EXPECT_EQ(keys(h, "a", 0), (std::vector<std::string>{"a.b", "a.c"}));
    // Type 1 lists the same level as type 0 but leaves the prefix off.
    EXPECT_EQ(keys(h, "a", 1), (std::vector<std::string>{"b", "c"}));
    // Type 3 lists all levels with children before their parent, so "a.b.d" comes before "a.b" and
    // "a" follows everything below it.
    EXPECT_EQ(keys(h, "", 3), (std::vector<std::string>{"a.b.d", "a.b", "a.c", "a", "x.y"}));
    // Type 2 puts parents first and lists only keys not yet used through the handle. Nothing has
    // been read or set so far, so all five appear; listing them does not count as use.
    EXPECT_EQ(keys(h, "", 2), (std::vector<std::string>{"a", "a.b", "a.b.d", "a.c", "x.y"}));
    double d;
    // One read and one set are enough to take "a.b" and "x.y" off the type 2 list below. The
    // number itself is not looked at.
    InfoGetDbl(&d, h, "a.b");
    InfoSetStr(h, "x.y", "4");
    EXPECT_EQ(keys(h, "", 2), (std::vector<std::string>{"a", "a.b.d", "a.c"}));
    EXPECT_EQ(keys(h, "nothing", 0), (std::vector<std::string>{"<none>"}));
}

// Names are compared as bytes, not as numbers or words: "10" comes before "9" because '1' is less
// than '9', and capitals come before small letters.
TEST(InfoStore, ListingIsSortedBytewise)
{
    Handle h;
    readText(h, kHead11 + "k.b = 1\nk.B = 2\nk.a = 3\nk.10 = 4\nk.9 = 5\n");
    EXPECT_EQ(keys(h, "k", 1), (std::vector<std::string>{"10", "9", "B", "a", "b"}));
}

TEST(InfoStore, MoveGroups)
{
    Handle h;
    readText(h, kHead11 + "a = 1\nT:\n\tx\n\ty\nb = 2\nc = 3\n");
    // The second argument is the place and the last one the key that moves. A null place means the
    // very end for "Behind" and the very front for "Before".
    EXPECT_EQ(InfoMoveKeyBehind(h, nullptr, "T"), 0);
    EXPECT_EQ(written(h), kHead11 + "a = 1\nb = 2\nc = 3\nT:\n\tx\n\ty\n");
    // From the order a, b, c, T the three moves give c, a, b, T, then c, a, T, b, then c, T, a, b.
    // The text lines x and y travel with "T" each time.
    EXPECT_EQ(InfoMoveKeyBefore(h, nullptr, "c"), 0);
    EXPECT_EQ(InfoMoveKeyBefore(h, "b", "T"), 0);
    EXPECT_EQ(InfoMoveKeyBehind(h, "T", "a"), 0);
    EXPECT_EQ(written(h), kHead11 + "c = 3\nT:\n\tx\n\ty\na = 1\nb = 2\n");
    // A key moved behind itself is accepted with 0, whereas an unknown place fails with code 11
    // even though the key to move exists.
    EXPECT_EQ(InfoMoveKeyBehind(h, "a", "a"), 0);
    EXPECT_EQ(InfoMoveKeyBefore(h, "zz", "a"), -1);
    EXPECT_EQ(InfoErrno, 11);
}

TEST(InfoStore, MovedRelativeKeysKeepTheirMeaning)
{
    Handle h, back;
    readText(h, kHead11 + "[S]\n.x = 1\nOther = 2\n");
    // The line ".x" takes its prefix from the section above it. Once moved it is written with its
    // full name, so its meaning no longer depends on where it stands.
    InfoMoveKeyBehind(h, nullptr, "S.x");
    std::string out = written(h);
    EXPECT_EQ(out, kHead11 + "[S]\nOther = 2\nS.x = 1\n");
    readText(back, out);
    EXPECT_EQ(str(back, "S.x"), "1");
}

TEST(InfoStore, AddCommentLines)
{
    Handle h;
    readText(h, kHead11 + "a = 1\nT:\n\tx\n");
    EXPECT_EQ(InfoAddLineBefore(h, nullptr, "# first"), 0);
    // Behind a text key means behind its last text line; right after "T:" the comment would split
    // the key from its text.
    EXPECT_EQ(InfoAddLineBehind(h, "T", "# after T"), 0);
    // An empty string adds an empty line.
    EXPECT_EQ(InfoAddLineBefore(h, "T", ""), 0);
    EXPECT_EQ(InfoAddLineBehind(h, nullptr, "# last"), 0);
    EXPECT_EQ(written(h), kHead11 + "# first\na = 1\n\nT:\n\tx\n# after T\n# last\n");
    // A handle that was never read has no lines at all, yet writing it still puts the format line
    // first.
    Handle empty;
    EXPECT_EQ(InfoAddLineBefore(empty, nullptr, "# only"), 0);
    EXPECT_EQ(written(empty), kHead11 + "# only\n");
}

TEST(InfoStore, MergeCopiesValuesAsRead)
{
    Handle dst, src;
    readText(dst, kHead11 + "keep = 1\nover = old\n");
    readText(src, kHead11 + "over = new\nskip.me = x\nT:\n\tl1\nref = $(v=7)\n");
    // A result other than 0 leaves the key out of the merge; rfind with position 0 tests whether
    // the name starts with "skip".
    auto skip = [](void *, const char *key) { return std::string(key).rfind("skip", 0) == 0 ? 1 : 0; };
    EXPECT_EQ(InfoMerge(dst, src, skip, nullptr), 0);
    EXPECT_EQ(str(dst, "over"), "new");
    EXPECT_EQ(InfoKeyKind(dst, "skip.me"), 0);
    EXPECT_EQ(txt(dst, "T"), (std::vector<std::string>{"l1"}));
    // With substitution off, a reference copied as text would read "$(v=7)". Getting "7" shows
    // that the merge stored the value as it was read from the source.
    InfoSetValueSubstMode(0);
    EXPECT_EQ(str(dst, "ref"), "7");
    // The mode holds for all handles, so it has to be switched back for the tests that follow in
    // the same process.
    InfoSetValueSubstMode(1);
}

TEST(InfoStore, HandleListKeepsOrder)
{
    // The middle one of three handles is deleted, so the list has to join its neighbours and still
    // show "a" before "c".
    tInfos *a = InfoNew(), *b = InfoNew(), *c = InfoNew();
    InfoReadMem(nullptr, b, "x = 1\n", 6);
    testing::internal::CaptureStdout();
    InfoDelete(b);
    InfoShowHandles();
    std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_NE(shown.find(" (<no association with any file>)\n"), std::string::npos);
    char buf[64];
    // The addresses are printed with the same "%p" so that they can be found as text in the
    // captured list.
    std::snprintf(buf, sizeof buf, "%p", static_cast<void *>(a));
    size_t ia = shown.find(buf);
    std::snprintf(buf, sizeof buf, "%p", static_cast<void *>(c));
    size_t ic = shown.find(buf);
    EXPECT_NE(ia, std::string::npos);
    EXPECT_LT(ia, ic);
    EXPECT_EQ(shown.rfind("Currently allocated tInfo pointers:\n", 0), 0u);
    InfoDelete(a);
    InfoDelete(c);
}

TEST(InfoStore, LocateFileInPoolsWithSuffixes)
{
    namespace fs = std::filesystem;
    fs::create_directories(scratch("pool1"));
    fs::create_directories(scratch("pool2"));
    spit(scratch("pool2/file.info"), "x = 1\n");
    spit(scratch("pool1/other"), "x = 1\n");
    InfoSetDataPoolsV(scratch("pool1").c_str(), scratch("pool2").c_str(), nullptr);
    EXPECT_EQ(InfoGetDataPoolsMaxLen(), static_cast<int>(scratch("pool1").size()));
    // The file is not in the first pool, so the search goes on to the second. The caller owns the
    // returned path and frees it.
    char *p = InfoLocateFile("file.info", 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), scratch("pool2") + "/file.info");
    free(p);
    const char *suffixes[] = {".info", nullptr};
    InfoSetFileSuffixes(suffixes);
    p = InfoLocateFile("file", 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), scratch("pool2") + "/file.info");
    free(p);
    EXPECT_EQ(InfoLocateFile("other", 0), nullptr); // suffixes only, never without one
    p = InfoLocateFile("other", 1);
    EXPECT_NE(p, nullptr);
    free(p);
    Handle h;
    // InfoRead searches in the same way, so the bare name "file" is completed by both the suffix
    // and the pool.
    EXPECT_EQ(InfoRead(nullptr, h, "file"), 0);
    EXPECT_EQ(str(h, "x"), "1");
    // Suffixes and pools belong to the library, not to a handle, and would change file searches in
    // later tests. Without pools the list is still there and just starts with its null end mark.
    InfoSetFileSuffixes(nullptr);
    InfoSetDataPools(nullptr);
    EXPECT_EQ(InfoGetDataPools()[0], nullptr);
}

TEST(InfoStore, CleanupDeletesEverythingAndSetsUpAgain)
{
    // A plain pointer is used instead of Handle because InfoCleanup deletes the handle; Handle's
    // destructor would then delete it a second time.
    tInfos *h = InfoNew();
    InfoSetValue("kept", "1");
    InfoCleanup();
    EXPECT_EQ(InfoInitialized, 0);
    EXPECT_EQ(InfoGetValue("kept"), nullptr); // a later call sets the library up afresh
    EXPECT_EQ(InfoInitialized, 1);
    (void)h;
}

} // namespace

namespace {

TEST(InfoStore, SiblingLookupsDoNotConfusePrefixes)
{
    // look-ups and insertions go through the last parent's children first
    Handle h;
    readText(h, kHead11 + "g.b = 1\ng.bc = 2\ng.b.x = 3\ng.a = 4\ng.bcd = 5\n");
    const std::pair<const char *, const char *> cases[] = {
        {"g.bc", "2"},       {"g.b", "1"}, {"g.bcd", "5"},  {"g.bb", "<none>"}, {"g.b.x", "3"},
        {"g.b.y", "<none>"}, {"g.a", "4"}, {"g", "<none>"}, {"g.", "<none>"},   {"h.b", "<none>"}};
    // The second round starts from the state that the last look-up of the first one left behind,
    // so an answer that depends on the previous key would show up.
    for (int round = 0; round < 2; ++round)
        for (auto [key, value] : cases)
            EXPECT_EQ(str(h, key), value) << key;
    EXPECT_EQ(keys(h, "g", 1), (std::vector<std::string>{"a", "b", "bc", "bcd"}));
}

} // namespace
