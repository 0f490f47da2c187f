// test_dstore_modelcheck.cpp — the model-check recorder: output quantities in group order, values
// scaled into the file's units in all three formats, the plain-text info file, a model's
// declarations captured as output quantities, logs, and its failures.
#include "test_dstore_util.h"

#include "ModelCheckOutQuant.h"
#include "common/Fifo.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

using ddtest::DictTest;

namespace {

// Drives the recorder through its free functions, which take no handle, so the tests share one
// recording state. Each test starts with OutQuant_Init, registers addresses of local variables,
// opens a file with OutQuant_CreateFiles, samples with OutQuant_PutVec and closes with
// OutQuant_End; the bytes, info text and log are then compared with exact expectations.
class OutQuantTest : public DictTest {
protected:
    void TearDown() override
    {
        // Ends the recording even when an ASSERT left the test early, so that no addresses of dead
        // locals stay registered for the next test.
        OutQuant_End();
        DictTest::TearDown();
    }
    std::string path(const std::string &name)
    {
        // Clears only the file itself; a "<name>.info" from an earlier run stays.
        const std::string p = ddtest::scratchPath(name);
        std::remove(p.c_str());
        return p;
    }
};

} // namespace

TEST_F(OutQuantTest, AnglesAreWrittenInTheUnitOfTheFileInEveryFormat)
{
    double ang = 1.0;
    for (const char *format : {"erg", "ascii", "fortran"}) {
        SCOPED_TRACE(format);
        OutQuant_Init(0);
        tDDefPrefix *p = DDefaultCreate("Steer.");
        ASSERT_EQ(OutQuant_AddDbl(p, "Ang", "deg", &ang), 0);
        // The prefix may go before the file is created: the full name "Steer.Ang" still appears in
        // the ASCII head below.
        DDefaultDelete(p);
        const std::string file = path(std::string("mc/steer.") + format);
        ASSERT_EQ(OutQuant_CreateFiles(file.c_str(), format), 0);
        OutQuant_PutVec();
        ASSERT_EQ(OutQuant_End(), 0);
        const std::string bytes = ddtest::readFile(file);
        if (std::string(format) == "erg") {
            // A 16-byte head and one record of one double; bytes 10 and 11 of the head hold the
            // record size, low byte first.
            ASSERT_EQ(bytes.size(), 16u + 8);
            EXPECT_EQ(bytes.compare(0, 6, "VQ-ERG"), 0);
            EXPECT_EQ(uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8, 8);
            double v;
            std::memcpy(&v, bytes.data() + 16, 8);
            // 1 rad in degrees. The compare is exact, so the recorder's factor must be this
            // rounded constant and not a more precise 180/pi.
            EXPECT_EQ(v, 57.29577951);
        } else if (std::string(format) == "fortran") {
            // 4 bytes of record length, one 4-byte float, and 4 bytes of length again: the value
            // starts at offset 4.
            ASSERT_EQ(bytes.size(), 12u);
            float v;
            std::memcpy(&v, bytes.data() + 4, 4);
            EXPECT_EQ(v, float(57.29577951));
        } else {
            // Text carries six significant digits, so 57.29577951 becomes 57.2958.
            EXPECT_EQ(bytes, "#Name\tSteer.Ang\n#Unit\tdeg\n#\n\t57.2958\n");
        }
    }
}

TEST_F(OutQuantTest, GroupOrderRecordAndInfoFile)
{
    double a = 2.5, c = -1.25;
    int b = 7;
    long l = -3;
    float k = 0.5f;
    OutQuant_Init(0);
    EXPECT_EQ(OutQuant_AddDbl(nullptr, "A", "m", &a), 0);
    EXPECT_EQ(OutQuant_AddInt(nullptr, "B", "", &b), 0);
    EXPECT_EQ(OutQuant_AddDbl4(nullptr, "C", "mm", &c), 0);
    const std::string file = path("mc/order.erg");
    // Of the two formats listed, the file comes out as erg, as the size and the info text below
    // confirm.
    ASSERT_EQ(OutQuant_CreateFiles(file.c_str(), "ascii,erg"), 0);
    OutQuant_PutVec();
    // Only the addresses were registered; each OutQuant_PutVec reads the variables anew, so the
    // second record must show 8 instead of 7.
    b = 8;
    OutQuant_PutVec();
    OutQuant_AppendLine("Comment = %s", "rig run");
    ASSERT_EQ(OutQuant_End(), 0);

    const std::string bytes = ddtest::readFile(file);
    // One record is 8 (double) + 4 (int) + 4 (float) = 16 bytes.
    ASSERT_EQ(bytes.size(), 16u + 2 * 16);
    EXPECT_EQ(uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8, 16);
    double av;
    int32_t bv;
    float cv;
    // The second record starts at 16 + 16 = 32, which puts A at 32, B at 40 and C at 44.
    std::memcpy(&av, bytes.data() + 32, 8);
    std::memcpy(&bv, bytes.data() + 40, 4);
    std::memcpy(&cv, bytes.data() + 44, 4);
    EXPECT_EQ(av, 2.5);
    EXPECT_EQ(bv, 8);
    EXPECT_EQ(cv, -1250.0f); // double as float, scaled to mm
    // The text is compared whole, so group order, tabs and blank lines all count. B has an empty
    // unit and gets no Unit line, and the appended comment comes last.
    EXPECT_EQ(ddtest::readFile(file + ".info"),
              "#INFOFILE1\n# Description file\n\n"
              "File.Format = erg\nFile.ByteOrder = LittleEndian\n\n"
              "# 1 quantities of type 'Double'\n\n"
              "File.At.1.Name =\tA\nFile.At.1.Type =\tDouble\nQuantity.A.Unit =\tm\n\n\n"
              "# 1 quantities of type 'Int'\n\n"
              "File.At.2.Name =\tB\nFile.At.2.Type =\tInt\n\n\n"
              "# 1 quantities of type 'Float'\n\n"
              "File.At.3.Name =\tC\nFile.At.3.Type =\tFloat\nQuantity.C.Unit =\tmm\n\n\n"
              "Comment = rig run\n");

    // The reader of result files understands the recorder's erg output as well.
    const ddtest::ErgFile f = ddtest::readErg(file);
    EXPECT_EQ(f.error, "");
    EXPECT_EQ(f.count(), 2u);

    // FORTRAN: every quantity a float, info types all Float; a long and a float join.
    OutQuant_Init(0);
    // L is registered before K on purpose: the file must follow the group order, not the order of
    // the calls.
    OutQuant_AddLng(nullptr, "L", "", &l);
    OutQuant_AddFlt(nullptr, "K", "%", &k);
    const std::string ff = path("mc/order.for");
    ASSERT_EQ(OutQuant_CreateFiles(ff.c_str(), "fortran"), 0);
    OutQuant_PutVec();
    ASSERT_EQ(OutQuant_End(), 0);
    const std::string fb = ddtest::readFile(ff);
    // Two length fields of 4 bytes around two floats of 4 bytes.
    ASSERT_EQ(fb.size(), 16u);
    float first, second;
    std::memcpy(&first, fb.data() + 4, 4);
    std::memcpy(&second, fb.data() + 8, 4);
    EXPECT_EQ(first, 50.0f); // the float group comes before the long group
    EXPECT_EQ(second, -3.0f);
    const std::string info = ddtest::readFile(ff + ".info");
    EXPECT_NE(info.find("File.Format = FORTRAN_Binary_Data\n"), std::string::npos);
    EXPECT_NE(info.find("File.At.2.Name =\tL\nFile.At.2.Type =\tFloat\n"), std::string::npos);
}

TEST_F(OutQuantTest, UnitFactors)
{
    // Recording the value 1 makes the stored number the factor itself. Combined units divide their
    // parts: "deg/mm" gives 57.29577951 / 1000. "min" is a minute of arc, 60 to the degree, and an
    // unknown unit such as "furlong" leaves the value unscaled.
    const struct {
        const char *unit;
        double factor;
    } cases[] = {{"m", 1},
                 {"mm", 1000},
                 {"km/h", 3.5999999999999996},
                 {"rpm", 9.549296586},
                 {"%", 100},
                 {"kW", 0.001},
                 {"min", 60 * 57.29577951},
                 {"deg/mm", 57.29577951 / 1000},
                 {"mm/deg", 1000 / 57.29577951},
                 {"furlong", 1},
                 {"", 1}};
    for (const auto &c : cases) {
        double one = 1;
        OutQuant_Init(0);
        OutQuant_AddDbl(nullptr, "Q", c.unit, &one);
        const std::string file = path("mc/unit.erg");
        ASSERT_EQ(OutQuant_CreateFiles(file.c_str(), "erg"), 0);
        OutQuant_PutVec();
        ASSERT_EQ(OutQuant_End(), 0);
        double v;
        // The string returned by readFile lives until the end of this statement, long enough for
        // the copy.
        std::memcpy(&v, ddtest::readFile(file).data() + 16, 8);
        EXPECT_EQ(v, c.factor) << c.unit;
    }
}

TEST_F(OutQuantTest, ModelDeclarationsBecomeOutputQuantities)
{
    double fx = 3, pos[3] = {1, 2, 3};
    int n = 4;
    tDDefPrefix *p = DDefaultCreate("Tire.FL.");
    const int before = DDictGetCount();
    OutQuant_Init(0);
    // From here the DDef calls feed the recorder instead of the dictionary: they return no entry
    // and the entry count stays as it was. The redirect is taken back before the checks.
    DDictRedirectDef(OutQuant_DDictDef);
    EXPECT_EQ(DDefDouble4(p, "Fx", "N", &fx, DVA_DM), nullptr);
    DDefInt(p, "n", "", &n, 0);
    DDefDouble_3x1(p, "P", "m", pos, 0);
    DDictRedirectDef(nullptr);
    DDefaultDelete(p);
    EXPECT_EQ(DDictGetCount(), before);
    EXPECT_EQ(DDictGetEntry("Tire.FL.Fx"), nullptr);
    log->clear();
    OutQuant_LogQuants();
    // Fx and n count one each and the 3x1 vector P counts three, one for each component.
    EXPECT_TRUE(log->has("nQuants =\t5\n"));
    EXPECT_TRUE(log->has("\n# 1 quantities of type 'Float'\n"));
    char line[256];
    // The expected row is built with the address of fx, which shows that the recorder refers to
    // the model's own variable.
    std::snprintf(line, sizeof line, "%4d %4d %-40s\t%s\t%d\t%g\t%p\n", 0, 0, "Tire.FL.Fx", "N", 12, 1.0,
                  static_cast<void *>(&fx));
    EXPECT_TRUE(log->has(line)) << line;

    double pos2[3] = {0, 0, 0};
    EXPECT_EQ(OutQuant_AddDbl4_3x1c(nullptr, "PoI.", "m", pos2), 0);
    EXPECT_EQ(OutQuant_AddDbl4_3x1(nullptr, "V", "m", pos2), 0);
    // A refused entry in an open recording gives -2, whereas -1 below is the answer once the
    // recording has ended.
    EXPECT_EQ(OutQuant_Add(nullptr, "Bad", "", 12, &n, 0), -2);
    OutQuant_End();
    EXPECT_EQ(OutQuant_AddDbl(nullptr, "Late", "", &fx), -1);
}

TEST_F(OutQuantTest, LogsAreTakenOnceAndWarnedWhenForgotten)
{
    double v = 0, w = 0;
    OutQuant_Init(0);
    OutQuant_AddDbl(nullptr, "V", "deg", &v);
    OutQuant_AddDbl(nullptr, "W", "", &w);
    EXPECT_EQ(OutQuant_EnableLog("V"), 0);
    // Enabling a log twice is no error and does not double its values: the log taken below holds
    // 1000, not 2000.
    EXPECT_EQ(OutQuant_EnableLog("V"), 0);
    EXPECT_EQ(OutQuant_EnableLog("W"), 0);
    EXPECT_EQ(OutQuant_EnableLog("X"), -1);
    EXPECT_TRUE(log->has("OutQuant_EnableLog(X): No such quantity", LogKind_Err));
    for (int i = 0; i < 1000; ++i) {
        v = i * 0.001;
        OutQuant_PutLogVec();
    }
    tDoubleVec *taken = OutQuant_TakeLog("V");
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->nValues, 1000);
    EXPECT_EQ(taken->Capacity, 1000);
    // V is declared in "deg", yet the log keeps the raw 0.999; a scaled value would be about
    // 57.24.
    EXPECT_EQ(taken->Values[999], 0.999); // unscaled
    // A taken log belongs to the caller, who must free it. The recorder has let go of it, so a
    // second take finds nothing.
    OutQuant_FreeDoubleVec(taken);
    EXPECT_EQ(OutQuant_TakeLog("V"), nullptr);
    EXPECT_EQ(OutQuant_TakeLog("Nothing"), nullptr);
    EXPECT_EQ(OutQuant_End(), 0); // no file created: nothing written
    // W was logged but not taken, so ending the recording warns for it; V was taken and stays
    // unmentioned.
    EXPECT_EQ(log->count("Quantity 'W': Data was logged but never used\n"), 1);
    EXPECT_EQ(log->count("Quantity 'V': Data was logged"), 0);
}

// A value that is no finite number in a result fails it: one error naming the file, the quantity
// and the row, in every format; a double too large for the erg file's float column counts too.
TEST_F(OutQuantTest, AValueThatIsNoFiniteNumberIsAnErrorOncePerFile)
{
    const struct {
        const char *format;
        double a, c; // row 2 of the double "A" and of the float column "C"
        const char *named;
    } cases[] = {
        {"erg", 1, 1e300, "'C' is no finite number (inf) in row 2"},
        {"ascii", NAN, 1, "'A' is no finite number (nan) in row 2"},
        {"fortran", -INFINITY, 1, "'A' is no finite number (-inf) in row 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        // The counts below are per file, so messages of the previous format must go first.
        log->clear();
        double a = 1, cv = 1;
        OutQuant_Init(0);
        OutQuant_AddDbl(nullptr, "A", "", &a);
        OutQuant_AddDbl4(nullptr, "C", "", &cv);
        const std::string file = path(std::string("mc/nan.") + c.format);
        ASSERT_EQ(OutQuant_CreateFiles(file.c_str(), c.format), 0);
        OutQuant_PutVec();
        EXPECT_FALSE(log->has("no finite number"));
        a = c.a;
        cv = c.c;
        OutQuant_PutVec();
        // Row 3 is as bad as row 2, but only row 2, the first, may be reported.
        OutQuant_PutVec();
        OutQuant_End();
        EXPECT_EQ(log->count(c.named), 1) << file;
        EXPECT_EQ(log->count("no finite number"), 1);
        EXPECT_TRUE(log->has("Model-check result '" + file + "'", LogKind_Err));
    }
}

TEST_F(OutQuantTest, FilesThatCannotBeWrittenAreReported)
{
    double v = 1;
    OutQuant_Init(0);
    OutQuant_AddDbl(nullptr, "V", "", &v);
    // Directories cannot be created under /proc, so opening fails. The quantities stay registered,
    // and the next attempts build on them.
    EXPECT_EQ(OutQuant_CreateFiles("/proc/no/such/dir/mc.erg", "erg"), -1);
    EXPECT_TRUE(log->has("Can't open file '/proc/no/such/dir/mc.erg' for writing", LogKind_Err));

    // A record the erg head cannot describe.
    std::vector<double> many(8200);
    for (size_t i = 0; i < many.size(); ++i)
        OutQuant_AddDbl(nullptr, ("M" + std::to_string(i)).c_str(), "", &many[i]);
    const std::string big = path("mc/big.erg");
    EXPECT_EQ(OutQuant_CreateFiles(big.c_str(), "erg"), -1);
    EXPECT_TRUE(log->has("exceeds the erg format's limit of 65535", LogKind_Err));
    // The same quantities fit the FORTRAN format: 8201 floats and two length fields make 32812
    // bytes a record.
    EXPECT_EQ(OutQuant_CreateFiles(big.c_str(), "fortran"), 0);

    // Data that did not reach the disk makes the end fail.
    int rv = 0;
    {
        // The first record fits into 40000 bytes, the second does not. The recording must end
        // inside this block, because data still buffered has to meet the limit; leaving the block
        // lifts it for later tests.
        ddtest::FileSizeLimit limit(40000);
        ASSERT_TRUE(limit.ok);
        for (int i = 0; i < 5; ++i)
            OutQuant_PutVec();
        rv = OutQuant_End();
    }
    EXPECT_EQ(rv, -3);
    EXPECT_TRUE(log->has("Writing '" + big + "' failed", LogKind_Err));
}

// The recording and its info file are written beside their place and renamed: a link there is
// replaced with its target untouched, a FIFO there is refused at once, naming the file.
TEST_F(OutQuantTest, ALinkInTheFilesPlaceIsReplacedAndAFifoRefused)
{
    namespace fs = std::filesystem;
    double v = 1;
    const std::string outside = path("mc/outside.txt"), link = path("mc/link.dat"), fifo = path("mc/fifo.dat");
    fs::create_directories(fs::path(outside).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // links are made.
    std::ofstream(outside) << "outside\n";
    for (const std::string &p : {link, link + ".info"}) {
        // Removes a link itself, not its target; without this a leftover ".info" link would make
        // create_symlink throw.
        fs::remove(p);
        fs::create_symlink(outside, p);
    }
    OutQuant_Init(0);
    OutQuant_AddDbl(nullptr, "V", "", &v);
    ASSERT_EQ(OutQuant_CreateFiles(link.c_str(), "ascii"), 0);
    OutQuant_PutVec();
    EXPECT_EQ(OutQuant_End(), 0);
    EXPECT_EQ(ddtest::readFile(outside), "outside\n");
    EXPECT_FALSE(fs::is_symlink(link));
    // An empty unit is written as "-", which keeps the columns aligned.
    EXPECT_EQ(ddtest::readFile(link), "#Name\tV\n#Unit\t-\n#\n\t1\n");
    EXPECT_FALSE(fs::is_symlink(link + ".info"));
    EXPECT_NE(ddtest::readFile(link + ".info").find("File.At.1.Name =\tV\n"), std::string::npos);

    vqtest::MakeFifo(fifo);
    OutQuant_Init(0);
    OutQuant_AddDbl(nullptr, "V", "", &v);
    int rc = 0;
    // Opening a FIFO for writing normally blocks until a reader comes, so the call runs under a
    // time limit instead of hanging the test.
    EXPECT_TRUE(vqtest::WriterFinishesWithin(fifo, [&] { rc = OutQuant_CreateFiles(fifo.c_str(), "erg"); }));
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(log->has("Can't open file '" + fifo + "' for writing: is no regular file", LogKind_Err));
    fs::remove(fifo);
    vqtest::MakeFifo(fifo + ".info");
    // Only the info file's place is blocked now. Creating the recording succeeds, and the refusal
    // appears when OutQuant_End writes the info file, as -3.
    ASSERT_EQ(OutQuant_CreateFiles(fifo.c_str(), "erg"), 0);
    EXPECT_TRUE(vqtest::WriterFinishesWithin(fifo + ".info", [&] { rc = OutQuant_End(); }));
    EXPECT_EQ(rc, -3);
    EXPECT_TRUE(log->has("Can't open file '" + fifo + ".info' for writing: is no regular file", LogKind_Err));
    // path() would not clear this name in the next run.
    fs::remove(fifo + ".info");
}
