// The loading of the outside TNO library: the identification scan of the library file, the
// version test, the path keys, and PATH around the load (restored on every path).
#include "FakePlatform.h"
#include "LogCapture.h"
#include "TireTNOMF61.h"
#include "VqTestScratch.h"

#include "InfoUtils.h"
#include "SimCore.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Runs TNO_ScanIdent over bytes held in memory: fmemopen wraps them in a read-only stream, so the
// const_cast never leads to a write. The scan's return value goes to found when the caller asks
// for it.
std::string scan(const std::string &bytes, int *found = nullptr)
{
    FILE *f = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
    char version[TNO_VERSION_SIZE];
    const int r = TNO_ScanIdent(f, version);
    std::fclose(f);
    if (found != nullptr)
        *found = r;
    // The char array becomes a string up to its first NUL, so version has to be terminated even
    // when nothing was found; the cases expecting "" depend on that.
    return version;
}

TEST(TNOScanIdent, FindsTheFirstCompleteIdentification)
{
    // The explicit length 3 keeps the NUL and the y behind it; built from the bare literal the
    // string would end after x.
    const std::string nul("x\0y", 3);
    struct Case {
        std::string bytes, version;
    } cases[] = {
        {"...DELFT-TYRE MF-Tyre/MF-Swift 6.2 (64 bit)...", "6.2"},
        {"DELFT-TYREMF-Tyre/MF-Swift6.2", "6.2"},               // no white space at all
        {"DELFT-TYRE\r\n  MF-Tyre/MF-Swift \n\t 6.2\n", "6.2"}, // line breaks and blanks
        {"DELF DELFT-TYRE MF-Tyre/MF-Swift 6.2", "6.2"},        // a partial one before
        {"DDELFT-TYRE MF-Tyre/MF-Swift 6.2", "6.2"},            // the breaking D starts anew
        {"DELFT-TYRE MF-Tyre/MF-Swift 6.2 DELFT-TYRE MF-Tyre/MF-Swift 6.1", "6.2"},
        {"DELFT-TYRE MF-Tyre/MF-Swift 6.2.1234567890", "6.2.123456"}, // cut to ten characters
        {"delft-tyre mf-tyre/mf-swift 6.2", ""},                      // case matters
        {"DELFT-TYRE MF-Tyre/MF-Swift", ""},                          // nothing after it
        {"DELFT-TYRE MF-Tyre/MF-Swift   ", ""},
        {"no identification here", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(scan(c.bytes), c.version);
    }
    // A NUL byte does not stop the read, but the version ends there as text; one that starts with
    // NUL is empty.
    EXPECT_EQ(scan(std::string("DELFT-TYRE MF-Tyre/MF-Swift 6.") + nul), "6.x");
    int found = 0;
    // Length 4 takes the NUL, the blank, the 6 and the dot. The version comes out empty just as it
    // does without an identification, so only found tells the two apart.
    EXPECT_EQ(scan(std::string("DELFT-TYRE MF-Tyre/MF-Swift ") + std::string("\0 6.2", 4), &found), "");
    EXPECT_EQ(found, 1);
}

// Fixture for TNO_LoadDll: a scratch directory plays the drive, the fake platform table records
// opens and loads, and SimCore supplies the project directory, the product directory and the
// parameter keys.
class TNOLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = vqtest::ScratchDir();
        // hostPath maps "C:/..." to dir/c/... and "/..." to dir/root/.... The directories must
        // exist beforehand because library() writes with an ofstream, which creates none.
        fs::create_directories(dir / "c" / "tyres" / "lib");
        fs::create_directories(dir / "c" / "kvt" / "lib64");
        fs::create_directories(dir / "root");
        fake = std::make_unique<fakeplatform::Scope>(dir);
        fakeplatform::state().env["PATH"] = "C:\\WINDOWS";
        project = "C:/project";
        product = "C:/kvt";
        // SimCore gets pointers into the member strings, so project and product must not be
        // reassigned while a test runs; TearDown clears the pointers before the strings die.
        SimCore.AppDir = project.data();
        SimCore.ProductDir = product.data();
    }
    void TearDown() override
    {
        // Cleared before the infos are deleted, so SimCore does not keep a pointer to freed keys.
        SimCore.SimParam = nullptr;
        if (sim != nullptr)
            InfoDelete(sim);
        SimCore.AppDir = nullptr;
        SimCore.ProductDir = nullptr;
    }
    // Parses text into a new tInfos and installs it as SimParam. It overwrites sim without freeing
    // it, so a test that calls it again deletes the old one first.
    void keys(const std::string &text)
    {
        sim = InfoNew();
        const std::string all = "#INFOFILE1.1 - Do not remove this line!\n" + text;
        ASSERT_EQ(InfoReadMem(nullptr, sim, all.c_str(), all.size()), 0);
        SimCore.SimParam = sim;
    }
    // Writes a library file at a fake path, replacing an earlier one. The 5000 filler bytes put
    // the identification deep in the file, so a scan of its beginning alone would miss it. Whether
    // the load then succeeds depends on state().libraries, which is set separately.
    void library(const std::string &at, const std::string &version)
    {
        std::ofstream(fakeplatform::hostPath(at.c_str()), std::ios::binary)
            << std::string(5000, 'x') << "DELFT-TYRE MF-Tyre/MF-Swift " << version << " build\n";
    }
    fs::path dir;
    std::unique_ptr<fakeplatform::Scope> fake;
    std::string project, product;
    tInfos *sim = nullptr;
    vqtest::LogCapture log;
    // Only its address matters: a recognisable non-null value for the fake to hand out as a
    // library.
    int handle = 0;
};

TEST_F(TNOLoad, LoadsByFileNameWithItsDirectoryFirstInPathAndRestoresPath)
{
    keys("TNO_MF61.LibPath = C:/tyres/lib/tno_delfttyre.dll\n");
    library("C:/tyres/lib/tno_delfttyre.dll", "6.2");
    fakeplatform::state().libraries["tno_delfttyre.dll"] = &handle;
    EXPECT_EQ(TNO_LoadDll(), &handle);
    ASSERT_EQ(fakeplatform::state().loads.size(), 1u);
    EXPECT_EQ(fakeplatform::state().loads[0].name, "tno_delfttyre.dll");
    EXPECT_EQ(fakeplatform::state().loads[0].path, "C:\\tyres\\lib;C:\\WINDOWS");
    EXPECT_EQ(fakeplatform::state().env["PATH"], "C:\\WINDOWS");
    EXPECT_TRUE(log.problems().empty());

    // A failed load names the file alone, and PATH is restored all the same.
    fakeplatform::state().libraries.clear();
    EXPECT_EQ(TNO_LoadDll(), nullptr);
    EXPECT_TRUE(log.has("TNO MF-Tyre/MF-Swift: Could not load TNO MF-Tyre/MF-Swift library 'tno_delfttyre.dll': "
                        "the fake found no such library"));
    EXPECT_EQ(fakeplatform::state().env["PATH"], "C:\\WINDOWS");
}

// Checks which path is chosen, through the first file opened. The fake records a path before
// trying to open it, so files that do not exist count too.
TEST_F(TNOLoad, KeysAndDefaultPath)
{
    library("C:/kvt/lib64/tno_delfttyre.dll", "6.2");
    library("C:/tyres/lib/a.dll", "6.2");
    library("C:/tyres/lib/b.dll", "6.2");
    struct Case {
        const char *keys, *opened;
    } cases[] = {
        {"", "C:/kvt/lib64/tno_delfttyre.dll"},
        {"TNO_MF61.LibPath = C:/tyres/lib/a.dll\n", "C:/tyres/lib/a.dll"},
        {"TNO_MF61.LibPath = C:/tyres/lib/a.dll\nTNO_MF62.LibPath = C:/tyres/lib/b.dll\n", "C:/tyres/lib/b.dll"},
        {"TNO_MF62.LibPath = lib/x.dll\n", "C:/project/lib/x.dll"},                    // relative: the project's
        {"TNO_MF61.LibPath = C:/tyres/lib/a.dll\nTNO_MF62.LibPath =\n", "C:/project"}, // empty hides it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        if (sim != nullptr)
            InfoDelete(sim);
        keys(c.keys);
        fakeplatform::state().opened.clear();
        // The result is ignored: no handle is registered here, so the load fails even for the
        // files that exist.
        TNO_LoadDll();
        ASSERT_FALSE(fakeplatform::state().opened.empty());
        EXPECT_EQ(fakeplatform::state().opened[0], c.opened);
    }
}

TEST_F(TNOLoad, RefusesMissingFilesForeignFilesAndVersionSixOne)
{
    keys("TNO_MF62.LibPath = C:/tyres/lib/t.dll\n");
    // Registered from the start, so a null result below comes from the file checks and not from a
    // failing load.
    fakeplatform::state().libraries["t.dll"] = &handle;
    EXPECT_EQ(TNO_LoadDll(), nullptr);
    EXPECT_TRUE(log.has("TNO MF-Tyre/MF-Swifte: Could not find TNO MF-Tyre/MF-Swift library 'C:/tyres/lib/t.dll', "
                        "file doesn't exist"));
    std::ofstream(fakeplatform::hostPath("C:/tyres/lib/t.dll")) << "MZ something else";
    EXPECT_EQ(TNO_LoadDll(), nullptr);
    EXPECT_TRUE(log.has("TNO MF-Tyre/MF-Swift: File is not a TNO MF-Tyre/MF-Swift 6.1 or 6.2 library "
                        "'C:/tyres/lib/t.dll'"));
    // 6.10 is refused like 6.1 and 6.1.3: the leading characters decide, not the number as a
    // whole.
    for (const char *v : {"6.1", "6.10", "6.1.3"}) {
        SCOPED_TRACE(v);
        library("C:/tyres/lib/t.dll", v);
        // Without this the message logged for the previous version would satisfy the check.
        log.lines().clear();
        EXPECT_EQ(TNO_LoadDll(), nullptr);
        EXPECT_TRUE(log.has("TNO MF-Tyre/MF-Swift: Version 6.1 is not supported with 64-bit. Please use version 6.2"));
    }
    // Every refusal so far came before the loader was called.
    EXPECT_TRUE(fakeplatform::state().loads.empty());
    // Versions other than 6.1 pass, older ones and a bare 6 included.
    for (const char *v : {"6.2", "6.0", "5.2", "6"}) {
        SCOPED_TRACE(v);
        library("C:/tyres/lib/t.dll", v);
        EXPECT_EQ(TNO_LoadDll(), &handle);
    }
    EXPECT_EQ(fakeplatform::state().env["PATH"], "C:\\WINDOWS");
}

TEST_F(TNOLoad, PathsWithoutADirectoryOrAtTheRoot)
{
    // Its only slash the first character: a single backslash in front of PATH.
    keys("TNO_MF62.LibPath = /t.dll\n");
    // Lands in dir/root/t.dll, since hostPath puts paths with a leading slash below root.
    library("/t.dll", "6.2");
    fakeplatform::state().libraries["t.dll"] = &handle;
    EXPECT_EQ(TNO_LoadDll(), &handle);
    ASSERT_EQ(fakeplatform::state().loads.size(), 1u);
    EXPECT_EQ(fakeplatform::state().loads[0].path, "\\;C:\\WINDOWS");

    // A bare file name (empty project directory): opened relative to the current directory, loaded
    // unchanged, PATH untouched, and a failure names the whole path.
    InfoDelete(sim);
    sim = nullptr;
    keys("TNO_MF62.LibPath = bare.dll\n");
    SimCore.AppDir = nullptr;
    const fs::path cwd = fs::current_path();
    // hostPath leaves a bare name unchanged, so the working directory must be the scratch
    // directory for writing and opening to meet at the same file. The setting is process-wide and
    // is put back at the end.
    fs::current_path(dir);
    library("bare.dll", "6.2");
    fakeplatform::state().libraries["bare.dll"] = &handle;
    EXPECT_EQ(TNO_LoadDll(), &handle);
    // Loads accumulate within a test: entry 0 is still that of /t.dll, entry 1 the bare name.
    ASSERT_EQ(fakeplatform::state().loads.size(), 2u);
    EXPECT_EQ(fakeplatform::state().loads[1].name, "bare.dll");
    EXPECT_EQ(fakeplatform::state().loads[1].path, "C:\\WINDOWS");
    fakeplatform::state().libraries.clear();
    EXPECT_EQ(TNO_LoadDll(), nullptr);
    EXPECT_TRUE(log.has("Could not load TNO MF-Tyre/MF-Swift library 'bare.dll'"));
    fs::current_path(cwd);
}

} // namespace
