// Tests of the path services, opening named files, installation directories and run-time library
// loading.
#include "PathUtils.h"
#include "common/Fifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// Builds a path below a directory named after the running test, so that tests do not share files.
// An empty name deletes that directory and returns its bare path without creating it; any other
// name only composes a path. Calling it with "" in the middle of a test therefore wipes what the
// test has built. It needs a running test, because current_test_info() is null outside one.
std::string scratch(const std::string &name)
{
    std::string d =
        std::string(VQ_TEST_BINARY_DIR) + "/paths_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    if (name.empty())
        std::filesystem::remove_all(d); // a fresh scratch directory per test
    return name.empty() ? d : d + "/" + name;
}

// Takes over a heap string: the text is copied, the original freed, and null turned into "(none)"
// so that it can be compared like any other result. Pass only strings the caller has to free,
// since the pointer is dead afterwards.
std::string owned(char *s)
{
    std::string r = s != nullptr ? s : "(none)";
    free(s);
    return r;
}

TEST(Path, JoinNeverDoublesSeparators)
{
    // The first argument is the number of parts that follow and must match them. "Vehicle/" brings
    // its own separator, so none is added before "Car1".
    EXPECT_STREQ(PathJoin(3, "Data", "Vehicle/", "Car1"), "Data/Vehicle/Car1");
    // An absolute later part discards what stands before it: "Data" is gone from the result.
    // "D:\\z" further down counts as absolute in the same way.
    EXPECT_STREQ(PathJoin(2, "Data", "/abs/x"), "/abs/x");
    EXPECT_STREQ(PathJoin(2, "C:x", "y"), "C:x/y");
    // The literal holds two backslashes; they become slashes and collapse into one.
    EXPECT_STREQ(PathJoin(1, "a\\\\b"), "a/b");
    EXPECT_STREQ(PathJoin(3, "a", "", "b"), "a/b");
    EXPECT_STREQ(PathJoin(2, "a", "D:\\z"), "D:/z");
    EXPECT_STREQ(PathJoin(0), "");
    // "a/" and 5000 characters would make 5002; the result is cut at 4096 instead of being
    // refused.
    std::string huge(5000, 'q');
    EXPECT_EQ(strlen(PathJoin(2, "a", huge.c_str())), 4096u);
    // Joining has to work again after the cleanup, so one more call follows it.
    EnvUtils_Cleanup();
    EXPECT_STREQ(PathJoin(2, "again", "ok"), "again/ok");
}

TEST(Path, DirNameTailAndConversions)
{
    // The edge cases: the root is its own parent, a name without a directory and the empty name
    // give ".", a trailing slash does not count as a component ("a/b/" gives "a"), and a backslash
    // separates like a slash.
    struct Case {
        const char *path, *dir;
    } cases[] = {
        {"a/b", "a"},  {"/a", "/"},          {"/", "/"}, {"x", "."},
        {"a/b/", "a"}, {"/usr/lib", "/usr"}, {"", "."},  {"a\\b", "a"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(PathDirName(c.path), c.dir) << c.path;
    EXPECT_STREQ(PathTail("a/b/c.txt"), "c.txt");
    EXPECT_STREQ(PathTail("a\\b"), "b");
    EXPECT_STREQ(PathTail("plain"), "plain");
    EXPECT_EQ(PathIsAbsolute("/x"), 1);
    EXPECT_EQ(PathIsAbsolute("\\x"), 1);
    EXPECT_EQ(PathIsAbsolute("x"), 0);
    // This result belongs to the caller and is freed below, unlike those of PathJoin and PathTail.
    char *c = PathConv2HS("a\\b\\c");
    EXPECT_STREQ(c, "a/b/c");
    free(c);
}

TEST(Path, AbsoluteAndNormalize)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(std::string(PathAbsolute(".")), cwd);
    EXPECT_EQ(std::string(PathAbsolute("sub/f")), std::string(cwd) + "/sub/f");
    EXPECT_STREQ(PathAbsolute("/abs"), "/abs");
    // A ".." at the root stays there, so "/../../x" gives "/x", and a trailing slash or "/." is
    // dropped. The test creates none of these paths.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"/a/./b//c/", "/a/b/c"}, {"/a/b/../c", "/a/c"}, {"/../../x", "/x"},
        {"/a/b/..", "/a"},        {"/a/.", "/a"},        {"/", "/"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(PathNormalize(c.in), c.out) << c.in;
    // A relative path is put below the working directory before it is reduced: cwd/x/../y becomes
    // cwd/y.
    EXPECT_EQ(std::string(PathNormalize("x/../y")), std::string(cwd) + "/y");
}

TEST(Path, FilesDirectoriesAndTimes)
{
    // This comes first because it deletes what an earlier run left; the directory itself comes
    // back with the PathCreate below.
    std::string dir = scratch("");
    std::string deep = scratch("one/two/three");
    ASSERT_EQ(PathCreate(deep.c_str()), 0);
    EXPECT_EQ(PathIsDir(deep.c_str()), 1);
    EXPECT_EQ(PathCreate(deep.c_str()), 0); // existing: fine
    std::string file = scratch("made/by/wofn/f.txt");
    // Only the directories leading to the last component are made. f.txt itself does not exist
    // until the stream below writes it, and a bare name such as "nofile" needs no directory, which
    // counts as success.
    ASSERT_EQ(PathCreateWOFN(file.c_str()), 0);
    EXPECT_EQ(PathIsDir(scratch("made/by/wofn").c_str()), 1);
    EXPECT_EQ(PathCreateWOFN("nofile"), 0);
    // The temporary stream is closed at the end of the statement, so all five bytes are in the
    // file before its size is asked for.
    std::ofstream(file) << "hello";
    EXPECT_EQ(PathIsFile(file.c_str()), 1);
    EXPECT_EQ(PathIsDir(file.c_str()), 0);
    EXPECT_EQ(PathFileSize(file.c_str()), 5);
    // A plain file in the way of a directory cannot be passed.
    EXPECT_EQ(PathCreate((file + "/sub").c_str()), -1);

    // The access time comes first, then the modification time. They differ so that returning the
    // wrong one would fail the check.
    struct utimbuf ut {
        1000000, 1234567
    };
    ASSERT_EQ(utime(file.c_str(), &ut), 0);
    EXPECT_EQ(PathModTime(file.c_str()), 1234567);
    // A missing file has time 0 but size -1, because 0 is a valid size for an existing file.
    EXPECT_EQ(PathModTime(scratch("missing").c_str()), 0);
    EXPECT_EQ(PathFileSize(scratch("missing").c_str()), -1);

    // A second spelling of the same file: comparing the texts would call them different. A missing
    // file equals nothing, and that is no error.
    std::string viaDots = scratch("made/by/../by/wofn/f.txt");
    EXPECT_EQ(PathIsSameFile(file.c_str(), viaDots.c_str()), 1);
    EXPECT_EQ(PathIsSameFile(file.c_str(), dir.c_str()), 0);
    EXPECT_EQ(PathIsSameFile(file.c_str(), scratch("missing").c_str()), 0);
}

// A file a user names is read only when it is a regular file: a FIFO (which would block the open
// until a writer comes), a device or a directory is refused at once, saying why.
TEST(Path, OnlyRegularFilesAreOpenedForReading)
{
    scratch("");
    std::string file = scratch("plain.txt"), fifo = scratch("pipe");
    // Creating "dir" also brings back the scratch directory that was just deleted; the file and
    // the FIFO below need it.
    std::filesystem::create_directories(scratch("dir"));
    std::ofstream(file) << "text";
    vqtest::MakeFifo(fifo);
    // Preset to a text so that the later check for "" proves that a successful open writes the
    // reason too.
    const char *why = "unset";
    FILE *fp = PathOpenRegular(file.c_str(), "r", &why);
    ASSERT_NE(fp, nullptr);
    char buf[8] = "";
    // Eight bytes are asked for and the file has four, so the short count marks its end.
    EXPECT_EQ(fread(buf, 1, sizeof buf, fp), 4u); // blocking reads again once opened
    fclose(fp);
    EXPECT_STREQ(why, "");
    const struct {
        std::string path;
        const char *why;
    } refused[] = {
        {fifo, "is no regular file"},
        {"/dev/zero", "is no regular file"},
        {scratch("dir"), "is a directory"},
        {scratch("missing"), "No such file or directory"},
    };
    for (const auto &r : refused) {
        // Cleared for each row, or the reason left by the row before could satisfy the check.
        why = nullptr;
        FILE *got = nullptr;
        // Starts as a valid descriptor number, so the expected -1 can only come from the call.
        int fd = 0;
        // Opening a FIFO for reading waits for a writer, and here there is none. Both opens
        // therefore run under the helper, so that a blocking open shows up as a failed check. The
        // second call passes no place for the reason, which is allowed.
        EXPECT_TRUE(vqtest::FinishesWithin(fifo, [&] {
            got = PathOpenRegular(r.path.c_str(), "rb", &why);
            fd = PathOpenRegularFd(r.path.c_str(), nullptr);
        })) << r.path;
        EXPECT_EQ(got, nullptr) << r.path;
        EXPECT_EQ(fd, -1) << r.path;
        EXPECT_STREQ(why, r.why) << r.path;
        if (got != nullptr)
            fclose(got);
    }
    EXPECT_EQ(PathOpenRegular(nullptr, "r", nullptr), nullptr);
}

// Reads a whole file unchanged. A file that cannot be opened gives the empty string, just like an
// empty one.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Nothing but the named entries left in the scratch directory: no new file beside stays behind.
std::vector<std::string> entries()
{
    std::vector<std::string> names;
    // "x" is never created; it only leads to the directory through its parent. scratch("") would
    // name the directory as well, but would delete it first.
    for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(scratch("x")).parent_path()))
        names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, and the callers compare with a sorted list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Path, OutputFilesAreWrittenWholeBesideAndRenamedNeverThroughALink)
{
    std::filesystem::remove_all(scratch(""));
    std::filesystem::create_directories(scratch("dir"));
    // Lies beside the scratch directory, so entries() does not list it and clearing the scratch
    // directory does not touch it. Its text shows whether a write went through a link.
    const std::string outside = std::string(VQ_TEST_BINARY_DIR) + "/paths_outside.txt";
    std::ofstream(outside) << "outside";
    std::filesystem::create_symlink(outside, scratch("link"));
    std::ofstream(scratch("old")) << "old text";
    vqtest::MakeFifo(scratch("pipe"));
    // Links that lead to no file: the name is refused as what it leads to would be, the link kept.
    std::filesystem::create_directory_symlink(scratch("dir"), scratch("dirlink"));
    std::filesystem::create_symlink(scratch("pipe"), scratch("pipelink"));

    const char *why = "unset";
    // The link is replaced, not followed: afterwards the name is a file of its own holding "new",
    // and the link's former target still reads "outside".
    EXPECT_EQ(PathWriteWhole(scratch("link").c_str(), "new", 3, &why), 0) << why;
    EXPECT_FALSE(std::filesystem::is_symlink(scratch("link")));
    EXPECT_EQ(slurp(scratch("link")), "new");
    EXPECT_EQ(slurp(outside), "outside");

    // Until the commit the old text stays; a write given up leaves it as it was.
    tPathOut o;
    ASSERT_EQ(PathOutOpen(&o, scratch("old").c_str(), &why), 0) << why;
    fputs("half", o.fp);
    // Pushes the text out of the stream's buffer. Without this the old text could still be there
    // merely because nothing had been written yet.
    fflush(o.fp);
    EXPECT_EQ(slurp(scratch("old")), "old text");
    // The second argument decides: 0 gives the write up, 1 commits it. Giving up returns -1
    // although nothing failed, so that value alone does not mean an error.
    EXPECT_EQ(PathOutClose(&o, 0, nullptr), -1);
    EXPECT_EQ(slurp(scratch("old")), "old text");

    // Appending: the old text first, then the new; a link's target is not read.
    ASSERT_EQ(PathOutOpenAppend(&o, scratch("old").c_str(), &why), 0) << why;
    fputs(", more", o.fp);
    EXPECT_EQ(PathOutClose(&o, 1, &why), 0) << why;
    EXPECT_EQ(slurp(scratch("old")), "old text, more");
    std::filesystem::create_symlink(outside, scratch("link2"));
    ASSERT_EQ(PathOutOpenAppend(&o, scratch("link2").c_str(), &why), 0) << why;
    fputs("own", o.fp);
    EXPECT_EQ(PathOutClose(&o, 1, &why), 0) << why;
    EXPECT_EQ(slurp(scratch("link2")), "own");
    EXPECT_EQ(slurp(outside), "outside");

    // In these rows -2 goes with a name refused for what it is, or for being empty, and -1 with a
    // directory that does not exist. Writing whole and appending must give the same code.
    const struct {
        std::string path;
        int rc;
        const char *why;
    } refused[] = {
        {scratch("pipe"), -2, "is no regular file"},
        {"/dev/null", -2, "is no regular file"},
        {scratch("dir"), -2, "is a directory"},
        {scratch("dirlink"), -2, "is a directory"},
        {scratch("pipelink"), -2, "is no regular file"},
        {scratch("none/file"), -1, "No such file or directory"},
        {"", -2, "no file name"},
    };
    for (const auto &r : refused) {
        int rc = 0, rcAppend = 0;
        // Opening a FIFO for writing can block until a reader comes, hence the time limit. The
        // append passes null for the reason, so the text checked below is that of PathWriteWhole.
        // No PathOutClose follows, since each row is expected to be refused.
        EXPECT_TRUE(vqtest::WriterFinishesWithin(scratch("pipe"), [&] {
            rc = PathWriteWhole(r.path.c_str(), "x", 1, &why);
            rcAppend = PathOutOpenAppend(&o, r.path.c_str(), nullptr);
        })) << r.path;
        EXPECT_EQ(rc, r.rc) << r.path;
        EXPECT_EQ(rcAppend, r.rc) << r.path;
        EXPECT_STREQ(why, r.why) << r.path;
    }
    // Names alone do not tell a link from a file, so "dirlink" is checked again below. "link" and
    // "link2" are plain files by now.
    EXPECT_EQ(entries(), (std::vector<std::string>{"dir", "dirlink", "link", "link2", "old", "pipe", "pipelink"}));
    EXPECT_TRUE(std::filesystem::is_symlink(scratch("dirlink")));
    EXPECT_TRUE(std::filesystem::is_empty(scratch("dir")));
}

TEST(Path, ALogStaysOpenAtItsPlaceAndRefusesALinkOrAFifoThere)
{
    std::filesystem::remove_all(scratch(""));
    std::filesystem::create_directories(scratch("dir"));
    const std::string outside = std::string(VQ_TEST_BINARY_DIR) + "/paths_log_outside.txt";
    std::ofstream(outside) << "outside";
    std::filesystem::create_symlink(outside, scratch("link.log"));
    vqtest::MakeFifo(scratch("pipe.log"));

    const char *why = "unset";
    // The second argument 0 keeps what is there, so two openings leave both lines; 1, used below,
    // empties the file first and leaves only "three".
    FILE *fp = PathOpenLog(scratch("new.log").c_str(), 0, &why);
    ASSERT_NE(fp, nullptr) << why;
    fputs("one\n", fp);
    fclose(fp);
    fp = PathOpenLog(scratch("new.log").c_str(), 0, &why);
    ASSERT_NE(fp, nullptr) << why;
    fputs("two\n", fp);
    fclose(fp);
    EXPECT_EQ(slurp(scratch("new.log")), "one\ntwo\n");
    const int fd = PathOpenLogFd(scratch("new.log").c_str(), 1, &why);
    ASSERT_GE(fd, 0) << why;
    EXPECT_EQ(write(fd, "three\n", 6), 6);
    close(fd);
    EXPECT_EQ(slurp(scratch("new.log")), "three\n");

    const struct {
        std::string path;
        const char *why;
    } refused[] = {
        {scratch("link.log"), "is a symbolic link"},
        {scratch("pipe.log"), "is no regular file"},
        {"/dev/null", "is no regular file"},
        {scratch("dir"), "is a directory"},
        {scratch("none/x.log"), "No such file or directory"},
        {"", "no file name"},
    };
    // Each refusal is tried in both modes. Truncating matters most for the link: followed, it
    // would empty the file outside, whose text is checked after the loop.
    for (const auto &r : refused)
        for (int truncate : {0, 1}) {
            FILE *got = nullptr;
            int gotFd = 0;
            EXPECT_TRUE(vqtest::WriterFinishesWithin(scratch("pipe.log"), [&] {
                got = PathOpenLog(r.path.c_str(), truncate, &why);
                gotFd = PathOpenLogFd(r.path.c_str(), truncate, nullptr);
            })) << r.path;
            EXPECT_EQ(got, nullptr) << r.path;
            EXPECT_EQ(gotFd, -1) << r.path;
            EXPECT_STREQ(why, r.why) << r.path;
            if (got != nullptr)
                fclose(got);
        }
    EXPECT_EQ(slurp(outside), "outside");
    EXPECT_TRUE(std::filesystem::is_symlink(scratch("link.log")));
}

TEST(Path, ExecutableAndInstallationDirectories)
{
    scratch("");
    char buf[4096];
    ASSERT_EQ(PathOfExecutable(buf, sizeof(buf)), 0);
    // Tied to the name of the test program; renaming that means changing this line.
    EXPECT_STREQ(PathTail(buf), "test_foundation");
    // Four bytes cannot hold the path. The call must fail instead of handing out a cut one.
    char tiny[4];
    EXPECT_EQ(PathOfExecutable(tiny, sizeof(tiny)), -1);

    // A value inherited from the environment would hide the default checked next.
    unsetenv("KVTHOME");
    EXPECT_EQ(owned(FindKVTHome()), "/opt/kvt");
    std::string root = scratch("kvt");
    setenv("KVTHOME", root.c_str(), 1);
    EXPECT_EQ(owned(FindKVTHome()), "/opt/kvt"); // not a directory (yet)
    ASSERT_EQ(PathCreate((root + "/hil/linux-devel").c_str()), 0);
    EXPECT_EQ(owned(FindKVTHome()), root);

    // VQ_HOME wins, even when it names no directory.
    setenv("VQ_HOME", "/no/such/dir", 1);
    EXPECT_EQ(owned(FindProductDir(root.c_str(), "Velmotra", "linux64", "1.0")), "/no/such/dir");
    // As long as it is set, the search below the root is never reached.
    unsetenv("VQ_HOME");
    // Only linux-devel exists so far, so version "1.0" falls back to it. Once linux-1.0 has been
    // created below, the exact version wins. "win64" gives null, as the root holds only linux
    // directories.
    EXPECT_EQ(owned(FindProductDir(root.c_str(), "Velmotra", "linux64", "1.0")), root + "/hil/linux-devel");
    ASSERT_EQ(PathCreate((root + "/hil/linux-1.0").c_str()), 0);
    EXPECT_EQ(owned(FindProductDir(root.c_str(), "Velmotra", "linux64", "1.0")), root + "/hil/linux-1.0");
    EXPECT_EQ(owned(FindProductDir(root.c_str(), "Velmotra", "win64", "1.0")), "(none)");
    unsetenv("KVTHOME");

    // An equals sign is allowed in the value but not in the name, where it would shift the border
    // between the two.
    EXPECT_EQ(VQ_PutEnv("VQ_TEST_VAR", "a=b"), 0);
    EXPECT_STREQ(getenv("VQ_TEST_VAR"), "a=b");
    EXPECT_NE(VQ_PutEnv("BAD=NAME", "x"), 0);
    // Holds on little-endian hosts only.
    EXPECT_EQ(HostIsBigEndian(), 0);
}

TEST(Path, LibraryLoadedByPathAndMissingOneExplained)
{
    void *missing = VQ_LoadLibrary("/no/such/libfoo.so");
    EXPECT_EQ(missing, nullptr);
    // Stops the test on null, because building a std::string from a null pointer below would be
    // undefined.
    ASSERT_NE(VQ_LoadingErrMsg(), nullptr);
    EXPECT_NE(std::string(VQ_LoadingErrMsg()).find("/no/such/libfoo.so"), std::string::npos);
    EXPECT_NE(std::string(VQ_LoadingErrMsg()).find("No such file"), std::string::npos);

    void *lib = VQ_LoadLibrary(VQ_TESTLIB_PATH);
    ASSERT_NE(lib, nullptr) << VQ_LoadingErrMsg();
    EXPECT_EQ(VQ_LoadingErrMsg(), nullptr); // cleared by the successful load
    // The symbol comes back without a type, so the cast must match the real signature in the
    // library. The lookup uses the plain name, which means the function has to be exported with C
    // linkage.
    auto answer = reinterpret_cast<int (*)(void)>(VQ_GetSymbol(lib, "VQTestLib_Answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(VQ_GetSymbol(lib, "NoSuchSymbol"), nullptr);
    // The function pointer is invalid once the library is unloaded, so this comes after the last
    // call through it.
    EXPECT_EQ(VQ_UnloadLibrary(lib), 0);

    // Something that is no shared library gives a reason as well.
    std::string notLib = std::string(VQ_TEST_BINARY_DIR) + "/not_a_library.so";
    std::ofstream(notLib) << "plain text";
    EXPECT_EQ(VQ_LoadLibrary(notLib.c_str()), nullptr);
    ASSERT_NE(VQ_LoadingErrMsg(), nullptr);
    EXPECT_NE(std::string(VQ_LoadingErrMsg()).find("not_a_library.so"), std::string::npos);
}

} // namespace
