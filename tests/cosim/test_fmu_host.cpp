// The FMU host inside the core: the catalogue's reading of model descriptions and wiring files,
// the import of archives, the proxies' variables, and running instances of the test FMUs with
// their sampling, links, parameters, names, OSMP buffers and failures; plug-ins over test runs.
#include "core_run_util.h"
#include "cosim_test_util.h"

#include "FMUPriv.h"
#include "Plugins.h"
#include "common/Fifo.h"
#include "common/LogCapture.h"

#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using cosimtest::description2;
using cosimtest::installFmu;
using cosimtest::pluginfo;

// Ties gain2's two inputs to constants, u to 1 and b to 0, for tests that are not about links. An
// input left without a link gets the instance refused, so a wiring meant to run has to cover both.
const std::string kGainLinks = "FMUIn.u.Link = Value\nFMUIn.u.Rel = 1\nFMUIn.b.Link = Value\nFMUIn.b.Rel = 0\n";

// Runs the FMU host inside the test process on the project directory of CoreRun. Because the FMU
// libraries are loaded into the same process, the fixture can steer them through environment
// variables, and tests can follow the host's own structures through the pointers it returns.
class FmuHost : public coretest::CoreRun {
protected:
    // Gets the calls the test FMUs receive, one per line as instance name and call, for example
    // "Gain Instantiate". It lies in the project, so that each test reads its own calls.
    fs::path trace;
    void SetUp() override
    {
        CoreRun::SetUp();
        trace = project / "trace.txt";
        // Both variables are settled before startUp and so before an FMU of this test is loaded. A
        // failure request inherited from the environment would otherwise make unrelated instances
        // fail.
        setenv("VQ_TESTFMU_TRACE", trace.c_str(), 1);
        unsetenv("VQ_TESTFMU_FAIL");
        startUp();
    }
    void TearDown() override
    {
        // The environment belongs to the process and outlives the fixture, so it is cleared here;
        // a later test in the same process would otherwise trace into this project or inherit the
        // failure asked for here.
        unsetenv("VQ_TESTFMU_TRACE");
        unsetenv("VQ_TESTFMU_FAIL");
        CoreRun::TearDown();
    }
    // A fresh catalogue look as at a new test-run start.
    tFMU *fetch(const std::string &name, int modelClass = ModelClass_Generic)
    {
        // The host reads an entry again only once SimCore.StartNo has changed. A test that alters
        // files and wants them seen has to raise that number before it calls this; otherwise it
        // gets the entry as it was.
        return FMU_Fetch(modelClass, name.c_str());
    }
    // Gives null both when the catalogue refuses the FMU and when the creation of the instance
    // fails; the session log tells which. The prefix "GenericPlugin.<name>" is where parameters
    // are looked up in inf, as in "GenericPlugin.Count.offset". A dt of 0 asks for a variable
    // sample time. The caller hands the result to FMUSlave_Delete, which also gives back its hold
    // on the library.
    tFMUSlave *slave(const std::string &name, double dt = 0.001, tInfos *inf = nullptr)
    {
        tFMU *fmu = fetch(name);
        return fmu != nullptr ? FMUSlave_New(fmu, nullptr, ("GenericPlugin." + name).c_str(), inf, dt) : nullptr;
    }
    // Reads through the entry's own getter, so the value arrives as a double whatever the
    // quantity's type. A missing or faked entry gives -12345, which no test expects, so that an
    // absent quantity cannot pass for one that reads 0.
    double quantity(const std::string &name)
    {
        tDDictEntry *e = DDictGetEntry(name.c_str());
        return e != nullptr && !DDictEntryIsFaked(e) ? e->GetFunc(e->Var) : -12345;
    }
    // The assertion leaves only this helper, not the calling test: a missing quantity is reported
    // with its name and not written to, and the test then runs on already marked as failed.
    void setQuantity(const std::string &name, double v)
    {
        tDDictEntry *e = DDictGetEntry(name.c_str());
        ASSERT_NE(e, nullptr) << name;
        e->SetFunc(e->Var, v);
    }
    // Reads the whole file afresh on each call, so a later call also contains the earlier lines. A
    // trace file that does not exist gives an empty list, not an error.
    std::vector<std::string> traceLines()
    {
        std::vector<std::string> lines;
        std::ifstream in(trace);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
};

// The FMU log at the project's top: emptied at the first test run of a session and kept open; a
// link in its place is refused with its target untouched, a FIFO there without waiting for a
// reader, each named with the reason.
TEST_F(FmuHost, TheFmuLogRefusesALinkOrAFifoInItsPlace)
{
    const fs::path log = fs::path(SimCore.AppDir) / "FMU.log", outside = project.parent_path() / "outside.txt";
    // A parameter set of the test's own takes the place of the core's, so that switching the log
    // on and off does not alter what the core has loaded.
    tInfos *saved = SimCore.SimParam, *sp = InfoNew();
    SimCore.SimParam = sp;
    // Plays the start of a test run with the log switched on ("1") or off ("0"). The switch is
    // read at the start, so setting the key alone changes nothing.
    auto startWith = [&](const char *toFile) {
        InfoSetStr(sp, "FMU.Logging.ToFile", toFile);
        FMU_TestRun_Start();
    };
    // Old content has to be there first; without it the check that the first start empties the
    // file would pass on a file that was never emptied.
    apptest::writeFile(log, "last session's\n");
    startWith("1");
    ASSERT_NE(FMU_LogFp, nullptr);
    startWith("0");
    EXPECT_EQ(FMU_LogFp, nullptr);
    EXPECT_EQ(apptest::slurpFile(log).find("last session's"), std::string::npos);
    EXPECT_NE(apptest::slurpFile(log).find("NEW TESTRUN"), std::string::npos);

    apptest::writeFile(outside, "outside\n");
    const struct {
        // Puts the obstacle in the log's place just before the start that has to refuse it. The
        // link case removes the regular file first, because create_symlink throws when the path
        // exists.
        std::function<void()> make;
        const char *why;
    } cases[] = {
        {[&] {
             fs::remove(log);
             fs::create_symlink(outside, log);
         },
         "is a symbolic link"},
        {[&] { vqtest::MakeFifo(log); }, "is no regular file"},
    };
    for (const auto &c : cases) {
        c.make();
        vqtest::LogCapture capture{"", true};
        // Opening a FIFO for writing blocks until a reader opens the other end. The start is
        // therefore passed as a function to a helper with a time limit, so that a host that waits
        // shows up as a failed check and not as a hanging test.
        EXPECT_TRUE(vqtest::WriterFinishesWithin(log, [&] { startWith("1"); }));
        EXPECT_EQ(FMU_LogFp, nullptr);
        EXPECT_TRUE(capture.has("Unable to create logfile '" + log.string() + "': " + c.why)) << c.why;
        startWith("0");
    }
    EXPECT_EQ(apptest::slurpFile(outside), "outside\n");
    fs::remove(log);
    // The saved pointer goes back before the delete; in the other order SimCore would hold a freed
    // parameter set, and the fixture's TearDown still runs after this.
    SimCore.SimParam = saved;
    InfoDelete(sp);
}

/* ---- model descriptions ------------------------------------------------------------------------ */

struct DescrCase {
    // Serves as the FMU's name, the name in its wiring file and the trace label. It has to be
    // unique, because the closing refusal line is searched by it and a name that was accepted
    // stays in the catalogue.
    const char *name;
    std::string xml;
    const char *message; // empty: accepted
};

// Deliberately left open: it ends with a blank and without the closing bracket, so that a case can
// add further attributes, as FixedInput does with its variability, or close the tag at once, as
// NoType does.
const std::string kIn = "<ScalarVariable name=\"u\" valueReference=\"0\" causality=\"input\" ";
std::vector<DescrCase> descrCases()
{
    // description2 takes the variables, then the FMI version, then the elements that stand beside
    // the variables. NoDeclaration is the one accepted case: a missing XML declaration and an
    // empty ModelVariables element are both fine, whereas NoVariables, which lacks that element
    // altogether, is refused.
    return {
        {"NeedsTool", description2("", "2.0", "<CoSimulation modelIdentifier=\"gain2\" needsExecutionTool=\"true\"/>"),
         "Not an FMU of standalone type"},
        {"NoCoSim", description2("", "2.0", ""), "Not an FMU of type 'CoSimulation'"},
        {"V1NoStandAlone", description2("", "1.0", ""), "Not an FMU of type 'CoSimulation_StandAlone'"},
        {"FixedInput", description2(kIn + "variability=\"fixed\"><Real start=\"0\"/></ScalarVariable>"),
         "ScalarVariable 'u' has invalid combination of causality and variability"},
        {"ApproxParam",
         description2("<ScalarVariable name=\"p\" valueReference=\"1\" causality=\"parameter\" variability=\"fixed\" "
                      "initial=\"approx\"><Real start=\"1\"/></ScalarVariable>"),
         "ScalarVariable 'p' has invalid 'initial' value"},
        {"BadCausality",
         description2(
             "<ScalarVariable name=\"u\" valueReference=\"0\" causality=\"sideways\"><Real/></ScalarVariable>"),
         "Invalid causality 'sideways'"},
        {"NoValueRef", description2("<ScalarVariable name=\"u\"><Real/></ScalarVariable>"),
         "ScalarVariable 'u': Missing attribute 'valueReference'"},
        {"BadValueRef", description2("<ScalarVariable name=\"u\" valueReference=\"-1\"><Real/></ScalarVariable>"),
         "Invalid valueReference '-1'"},
        {"NoType", description2(kIn + "><Start/></ScalarVariable>"), "Unknown/missing type element"},
        {"PathIdentifier", description2("", "2.0", "<CoSimulation modelIdentifier=\"../../evil\"/>"),
         "Invalid modelIdentifier '../../evil' (a C identifier is required)"},
        {"NoVariables",
         "<?xml version=\"1.0\"?><fmiModelDescription fmiVersion=\"2.0\" guid=\"g\">"
         "<CoSimulation modelIdentifier=\"gain2\"/></fmiModelDescription>",
         "Missing element 'ModelVariables'"},
        {"NotXml", "<fmiModelDescription fmiVersion=\"2.0\"", "Failed to read XML data"},
        {"NoDeclaration",
         "<fmiModelDescription fmiVersion=\"2.0\" guid=\"g\"><CoSimulation modelIdentifier=\"gain2\"/>"
         "<ModelVariables/></fmiModelDescription>",
         ""},
        {"OSMPOldVersion",
         description2("", "2.0",
                      "<CoSimulation modelIdentifier=\"gain2\"/><VendorAnnotations><Tool name=\"net.pmsf.osmp\" "
                      "xmlns:osmp=\"http://xsd.pmsf.net/OSISensorModelPackaging\"><osmp:osmp version=\"0.2.0\" "
                      "osi-version=\"2.2.0\"/></Tool></VendorAnnotations>"),
         "FMU 'OSMPOldVersion': FMU has to be conformant to osmp version 0.3.0"},
        // The packaging's annotation after another tool's is found, and judged.
        {"OSMPSecondTool",
         description2("", "2.0",
                      "<CoSimulation modelIdentifier=\"gain2\"/><VendorAnnotations><Tool name=\"org.example.other\">"
                      "<setting/></Tool><Tool name=\"net.pmsf.osmp\" "
                      "xmlns:osmp=\"http://xsd.pmsf.net/OSISensorModelPackaging\"><osmp:osmp version=\"0.2.0\" "
                      "osi-version=\"2.2.0\"/></Tool></VendorAnnotations>"),
         "FMU 'OSMPSecondTool': FMU has to be conformant to osmp version 0.3.0"},
        {"OSMPRealBuffer",
         description2("<ScalarVariable name=\"OSMPSensorDataIn.base.lo\" valueReference=\"0\" "
                      "causality=\"input\"><Real start=\"0\"/></ScalarVariable>"
                      "<ScalarVariable name=\"OSMPSensorDataIn.base.hi\" valueReference=\"1\" "
                      "causality=\"input\"><Integer start=\"0\"/></ScalarVariable>"
                      "<ScalarVariable name=\"OSMPSensorDataIn.size\" valueReference=\"2\" "
                      "causality=\"input\"><Integer start=\"0\"/></ScalarVariable>",
                      "2.0",
                      "<CoSimulation modelIdentifier=\"gain2\"/><VendorAnnotations><Tool name=\"net.pmsf.osmp\" "
                      "xmlns:osmp=\"http://xsd.pmsf.net/OSISensorModelPackaging\"><osmp:osmp version=\"0.3.0\" "
                      "osi-version=\"2.2.0\"/></Tool></VendorAnnotations>"),
         "FMU 'OSMPRealBuffer': OSMP buffer variable 'OSMPSensorDataIn.base.lo' is declared Real; it must be an "
         "Integer"},
    };
}

// A refusal has to show in four ways: a null result, the specific reason, the general line with
// the FMU's name, and no entry left in the catalogue. The general line ties the outcome to this
// case, since reasons such as "Invalid causality 'sideways'" do not name the FMU.
TEST_F(FmuHost, ModelDescriptionsAreRefusedWithTheirReason)
{
    for (const DescrCase &c : descrCases()) {
        SCOPED_TRACE(c.name);
        // Writes the description as an already unpacked directory, so the text goes to the reader
        // as it stands, without an archive in between.
        cosimtest::unpackedFmu(project, c.name, c.xml, pluginfo(c.name, ""));
        tFMU *fmu = fetch(c.name);
        const std::string log = sessionLog();
        if (*c.message == '\0') {
            EXPECT_NE(fmu, nullptr) << log;
            continue;
        }
        EXPECT_EQ(fmu, nullptr);
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("FMU '") + c.name + "': Unable to use FMU"), std::string::npos) << log;
        EXPECT_EQ(FMU_Lookup(ModelClass_Generic, c.name), nullptr); // nothing half read stays
    }
}

// Roles, start values and defaults of "initial" as the host reads them.
TEST_F(FmuHost, VariablesGetTheirRoleAndStartValue)
{
    // One variable for each role, in the order of the table below. "out" and "loc" state neither
    // "initial" nor a start value, so that the defaults show; "in" and "fix" spell their Boolean
    // start as "true" and as "0", since XML allows both forms.
    const std::string vars =
        "<ScalarVariable name=\"in\" valueReference=\"0\" causality=\"input\"><Boolean "
        "start=\"true\"/></ScalarVariable>"
        "<ScalarVariable name=\"out\" valueReference=\"1\" causality=\"output\"><Real unit=\"N\"/></ScalarVariable>"
        "<ScalarVariable name=\"tun\" valueReference=\"2\" causality=\"parameter\" variability=\"tunable\"><Integer "
        "start=\"7\"/></ScalarVariable>"
        "<ScalarVariable name=\"fix\" valueReference=\"3\" causality=\"parameter\" variability=\"fixed\"><Boolean "
        "start=\"0\"/></ScalarVariable>"
        "<ScalarVariable name=\"calc\" valueReference=\"4\" causality=\"calculatedParameter\" variability=\"fixed\" "
        "initial=\"approx\"><Real start=\"1.5\"/></ScalarVariable>"
        "<ScalarVariable name=\"loc\" valueReference=\"5\"><Real/></ScalarVariable>"
        "<ScalarVariable name=\"text\" valueReference=\"6\" causality=\"parameter\" variability=\"fixed\"><String "
        "start=\"abc\"/></ScalarVariable>";
    cosimtest::unpackedFmu(project, "Roles", description2(vars), pluginfo("Roles", ""));
    tFMU *fmu = fetch("Roles");
    ASSERT_NE(fmu, nullptr) << sessionLog();
    // The numbers under initial are 0 for not applicable, as for an input, 1 for exact, 2 for
    // approx and 3 for calculated. For example "calc" states approx and gets 2, while "out" states
    // nothing and gets FMI's default for an output, 3. The String parameter has a start, but its
    // numeric start remains 0 because the text is kept in startText.
    const struct {
        unsigned role, initial;
        int hasStart;
        double start;
    } want[] = {{FMURole_Input, 0, 1, 1}, {FMURole_Output, 3, 0, 0},   {FMURole_Tunable, 1, 1, 7},
                {FMURole_Exact, 1, 1, 0}, {FMURole_Approx, 2, 1, 1.5}, {FMURole_None, 3, 0, 0},
                {FMURole_Exact, 1, 1, 0}};
    // Has to be an assertion that ends the test, because the loop and the checks after it index
    // the list up to 6.
    ASSERT_EQ(fmu->vars.size(), 7u);
    for (size_t i = 0; i < 7; i++) {
        SCOPED_TRACE(fmu->vars[i].name);
        EXPECT_EQ(fmu->vars[i].role, want[i].role);
        EXPECT_EQ(fmu->vars[i].initial, want[i].initial);
        EXPECT_EQ(fmu->vars[i].hasStart, want[i].hasStart);
        EXPECT_EQ(fmu->vars[i].start, want[i].start);
    }
    EXPECT_EQ(fmu->vars[1].unit, "N");
    EXPECT_EQ(fmu->vars[6].startText, "abc");
    // The lookup takes the type along with the reference because FMI value references are unique
    // only within one base type: Integer 2 and Real 2 may be different variables.
    EXPECT_EQ(FMU_LookupVarRef(fmu, FMUType_Integer, 2), &fmu->vars[2]);
}

// Three variables of one name give two reports, one for each repetition; the first holder of the
// name is not reported. A reader that stopped at the first clash would give only one.
TEST_F(FmuHost, DuplicateNamesAreAllReported)
{
    std::string var = "<ScalarVariable name=\"y\" valueReference=\"0\" causality=\"output\"><Real/></ScalarVariable>";
    cosimtest::unpackedFmu(project, "Thrice", description2(var + var + var), pluginfo("Thrice", ""));
    EXPECT_EQ(fetch("Thrice"), nullptr);
    const std::string log = sessionLog();
    size_t n = 0;
    // Counts the matches by searching on from one character behind the start of the last one;
    // without that step the search would find the same place for ever.
    for (size_t at = 0; (at = log.find("ScalarVariable 'y' not unique", at)) != std::string::npos; at++)
        n++;
    EXPECT_EQ(n, 2u) << log;
}

/* ---- catalogue ------------------------------------------------------------------------------- */

TEST_F(FmuHost, NamesThatAreNoPlainFileNameAreRefused)
{
    // Covers both kinds of slash and two dots anywhere in the name, even inside it as in "x..y".
    // These are mistakes in the name and get logged, in contrast to the well-formed name of an FMU
    // that does not exist, which gives null silently.
    for (const char *name : {"../Gain", "sub/Gain", "a\\b", "..", "x..y"}) {
        EXPECT_EQ(fetch(name), nullptr) << name;
        EXPECT_NE(sessionLog().find(std::string("FMU '") + name + "': Invalid FMU name"), std::string::npos) << name;
    }
    EXPECT_EQ(fetch("Missing"), nullptr); // no archive: nothing logged
    EXPECT_EQ(sessionLog().find("'Missing'"), std::string::npos);
}

// An archive is unpacked once; read again only in a later test run and only when its files
// changed; a wiring file of another class is kept under its own class.
TEST_F(FmuHost, FetchUnpacksOnceAndReadsAgainAfterAChange)
{
    // The entry has to be usable from one look alone: the archive is unpacked below Plugins/Gain,
    // and the identifier, the GUID and the location are filled in. The location has three slashes
    // here, the default when no format is set for the name.
    installFmu(project, "Gain", "gain2", pluginfo("Gain", kGainLinks));
    tFMU *first = fetch("Gain");
    ASSERT_NE(first, nullptr) << sessionLog();
    EXPECT_TRUE(fs::exists(project / "Plugins/Gain/binaries/linux64/gain2.so"));
    EXPECT_EQ(first->modelIdentifier, "gain2");
    EXPECT_EQ(first->guid, "{6a3f0c2e-gain2}");
    EXPECT_EQ(first->location.rfind("file:///", 0), 0u) << first->location;

    const fs::path wiring = project / "Plugins/Gain.pluginfo";
    apptest::writeFile(wiring, pluginfo("Gain", kGainLinks + "FMU.DebugLogging = yes\n"));
    // The rewritten file could carry the same time stamp as the old one on a file system with
    // coarse times. Moving it 5 seconds ahead makes the change visible without having to wait.
    fs::last_write_time(wiring, fs::last_write_time(wiring) + std::chrono::seconds(5));
    EXPECT_EQ(fetch("Gain"), first); // the same test run: nothing read
    EXPECT_EQ(first->debugLogging, 0);
    // Stands for the start of the next test run, from which the files are looked at again. The
    // test does not use the pointer first after this point, because the entry is read anew.
    SimCore.StartNo++;
    tFMU *second = fetch("Gain");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->debugLogging, 1);
    EXPECT_EQ(FMU_Lookup(ModelClass_Generic, "Gain"), second);

    // The wiring now gives the class Brake, so a fetch as Generic has to come back empty, although
    // the file is read and its entry is then found under Brake.
    apptest::writeFile(wiring, cosimtest::kInfoHead + "Modelclass = Brake\nFMU.Name = Gain\n");
    fs::last_write_time(wiring, fs::last_write_time(wiring) + std::chrono::seconds(10));
    SimCore.StartNo++;
    EXPECT_EQ(fetch("Gain"), nullptr);
    EXPECT_NE(FMU_Lookup(ModelClass_Brake, "Gain"), nullptr);
}

TEST_F(FmuHost, LocationFormatSetsTheSlashes)
{
    installFmu(project, "Gain", "gain2", pluginfo("Gain", kGainLinks));
    installFmu(project, "Gain7", "gain2", pluginfo("Gain7", kGainLinks));
    const char *format[] = {"# comment", "Gain 2", "Gain7 7", nullptr};
    // The host keeps this list in a global, so the old one is released before the pointer is
    // overwritten. The new one has to be a duplicate, since format is an array on this function's
    // stack that ends with the test.
    InfoFreeTxt(FMU_LocationFormat);
    FMU_LocationFormat = InfoDupTxt(format); // as "FMU.LocationFormat" gives it
    tFMU *two = fetch("Gain"), *seven = fetch("Gain7");
    ASSERT_NE(two, nullptr);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(two->location.rfind("file://", 0), 0u);
    EXPECT_NE(two->location.substr(7, 1), "/") << two->location;
    EXPECT_EQ(seven->location.rfind("file:///", 0), 0u) << seven->location;
}

// Entries that would leave the FMU's directory refuse the whole archive.
TEST_F(FmuHost, ArchivesWithEscapingEntriesAreRefused)
{
    // Three ways out: climbing at once, an absolute path, and a path that starts inside and climbs
    // further than it went down. In "a/../../up.txt" the first ".." only undoes "a" and the second
    // one leaves the directory, so looking at the start of the name would not be enough.
    for (const char *entry : {"../outside.txt", "/abs.txt", "a/../../up.txt"}) {
        SCOPED_TRACE(entry);
        fs::path archive = project / "Plugins/Evil.fmu";
        fs::create_directories(archive.parent_path());
        // Each round builds the archive from nothing, so that it contains the one entry under test
        // and none of the round before.
        fs::remove(archive);
        int err = 0;
        zip_t *z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(z, nullptr);
        // zip_source_buffer does not copy the bytes, and the last argument 0 tells libzip not to
        // free them. They have to stay valid until zip_close, which is when the archive is really
        // written; only after that can the fetch see it.
        static const char text[] = "x";
        zip_source_t *src = zip_source_buffer(z, text, 1, 0);
        ASSERT_GE(zip_file_add(z, entry, src, ZIP_FL_ENC_UTF_8), 0) << zip_strerror(z);
        ASSERT_EQ(zip_close(z), 0);
        EXPECT_EQ(fetch("Evil"), nullptr);
        EXPECT_NE(sessionLog().find("leaves the FMU's directory"), std::string::npos) << sessionLog();
        EXPECT_FALSE(fs::exists(project / "outside.txt"));
        EXPECT_FALSE(fs::exists(project / "up.txt"));
        EXPECT_FALSE(fs::exists("/abs.txt"));
    }
}

// The library belongs to the FMU and not to the instance. Fetching does not load it; each of the
// two instances raises loadCount, which gives 2, and the handle is dropped when the second one
// goes. A further unload finds nothing loaded and is reported in the log.
TEST_F(FmuHost, TheLibraryIsLoadedOnceForAllInstances)
{
    installFmu(project, "Gain", "gain2", pluginfo("Gain", kGainLinks));
    tFMU *fmu = fetch("Gain");
    ASSERT_NE(fmu, nullptr);
    tFMUSlave *a = slave("Gain"), *b = slave("Gain");
    ASSERT_NE(a, nullptr) << sessionLog();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(fmu->loadCount, 2);
    FMUSlave_Delete(a);
    EXPECT_NE(fmu->library, nullptr);
    FMUSlave_Delete(b);
    EXPECT_EQ(fmu->library, nullptr);
    FMU_UnloadLibrary(fmu);
    EXPECT_NE(sessionLog().find("FMU 'Gain': Internal error, library alread unloaded"), std::string::npos);
}

/* ---- proxies ----------------------------------------------------------------------------------- */

TEST_F(FmuHost, ProxyVariablesFollowTheRedefinitionRules)
{
    double x = 0;
    const int C = ModelClass_AirBrakeSystem; // a class without an adapter
    // Variables hang on the proxy of their class, so an addition before FMU_RegisterProxy is
    // refused. The same call is accepted once the proxy is there.
    EXPECT_EQ(FMU_AddInput(C, "x", "m", DDType_Double, nullptr, 8), -1);
    EXPECT_NE(sessionLog().find("FMU_AddInput(AirBrakeSystem::x): Modelclass proxy not registered"), std::string::npos);
    tModelDescr d{};
    FMU_RegisterProxy(C, &d);
    EXPECT_EQ(FMU_AddInput(C, "x", "m", DDType_Double, nullptr, 8), 0);
    EXPECT_EQ(FMU_AddOutput(C, "x", "m", DDType_Double, nullptr, 8), 0);   // the same: both flags
    EXPECT_EQ(FMU_AddOutput(C, "x", "m", DDType_Double, nullptr, 16), -1); // another offset
    EXPECT_EQ(FMU_AddInput(C, "a", "", DDType_Double, &x, 8), -1);         // address and offset
    // Unlike FMU_AddInput, FMU_AddParam accepts an address together with a non-zero last argument.
    // The second call for "p" differs in both and is therefore a redefinition.
    EXPECT_EQ(FMU_AddParam(C, "p", "", DDType_Int, &x, 8), 0);
    EXPECT_EQ(FMU_AddParam(C, "p", "", DDType_Int, nullptr, 0), -1);
    // The key is first declared as a text; declaring it again as a string changes its kind and is
    // refused. The file written below still lists it with the kind "text".
    EXPECT_EQ(FMU_AddConfigTxt(C, "AirBrakeSystem.Doc", nullptr), 0);
    EXPECT_EQ(FMU_AddConfigStr(C, "AirBrakeSystem.Doc", "again", nullptr), -1);
    const std::string log = sessionLog();
    EXPECT_NE(log.find("FMU_AddOutput(AirBrakeSystem::x): Invalid redefinition"), std::string::npos);
    EXPECT_NE(log.find("FMU_AddInput(AirBrakeSystem::a): Either addr or offset must be null"), std::string::npos);
    EXPECT_NE(log.find("FMU_AddParam(AirBrakeSystem::p): Invalid redefinition"), std::string::npos);
    // Only x and p remain: the refused "a" leaves nothing behind, and x declared as input and as
    // output is one variable whose two flag bits add up to 3.
    ASSERT_EQ(FMU_GetProxy(C)->vars.size(), 2u);
    EXPECT_EQ(FMU_GetProxy(C)->vars[0].flags, 3u);

    fs::path file = project / "PlugIFs";
    ASSERT_EQ(FMU_WritePlugIFs(file.c_str()), 0);
    // x appears in both directions, while the parameter p stands only under FromVQ, with its empty
    // unit written out. p comes before x there although it was added later, so the order is not
    // that of the calls.
    const std::string text = apptest::slurpFile(file);
    for (const char *s :
         {"Modelclass.AirBrakeSystem.FromVQ:\n\tp \"\"\n\tx \"m\"\n", "Modelclass.AirBrakeSystem.ToVQ:\n\tx \"m\"\n",
          "Modelclass.AirBrakeSystem.Param.0.Name = AirBrakeSystem.Doc",
          "Modelclass.AirBrakeSystem.Param.0.Kind = text"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    // A file just written from the declarations in force is up to date, and one that does not
    // exist counts as outdated, so that a caller knows to write it.
    EXPECT_EQ(FMU_PlugIFsOutdated(file.c_str()), 0);
    EXPECT_EQ(FMU_PlugIFsOutdated((project / "none").c_str()), 1);

    // A second registration starts the lists afresh.
    FMU_RegisterProxy(C, &d);
    EXPECT_TRUE(FMU_GetProxy(C)->vars.empty());
    EXPECT_NE(sessionLog().find("redefine already-registered AirBrakeSystem-proxy"), std::string::npos);
}

/* ---- instances --------------------------------------------------------------------------------- */

struct SamplingCase {
    const char *deltaT; // "FMU.DeltaT", or empty
    double dt;
    int steps; // after 8 calls
    double h;  // last step size
    const char *error;
};

TEST_F(FmuHost, TheFmuStepsAtItsOwnSampleTime)
{
    // Eight calls of 1 ms cover 8 ms. At 4 ms per FMU step that makes 2 steps, at 0.25 ms four per
    // call and so 32. 1.5 ms neither divides 1 ms nor is a multiple of it and is refused. With dt
    // 0 each call makes one step of the size passed to it, 2 ms here, which cannot be combined
    // with a fixed FMU.DeltaT.
    const SamplingCase cases[] = {
        {"", 0.001, 8, 0.001, nullptr},
        {"0.004", 0.001, 2, 0.004, nullptr},
        {"0.00025", 0.001, 32, 0.00025, nullptr},
        {"", 0, 8, 0.002, nullptr},
        {"0.0015", 0.001, 0, 0, "The sample times of FMU and application have to be integer multiples"},
        {"0.001", 0, 0, 0, "Fixed FMU sample time specified, but variable sample time required"}};
    int n = 0;
    for (const SamplingCase &c : cases) {
        SCOPED_TRACE(std::string("DeltaT ") + c.deltaT + " dt " + std::to_string(c.dt));
        // A new name for each case, because a second fetch of the same name within this test run
        // would return the wiring of the first case.
        std::string name = "Gain" + std::to_string(n++);
        installFmu(project, name, "gain2",
                   pluginfo(name, kGainLinks + "FMU.Outputs.ShowInDDict = yes\n" +
                                      (*c.deltaT ? std::string("FMU.DeltaT = ") + c.deltaT + "\n" : "")));
        tFMUSlave *s = slave(name, c.dt);
        if (c.error != nullptr) {
            EXPECT_EQ(s, nullptr);
            EXPECT_NE(sessionLog().find("FMU '" + name + "': " + c.error), std::string::npos) << sessionLog();
            continue;
        }
        ASSERT_NE(s, nullptr) << sessionLog();
        // The step size of the call has to agree with the dt given at creation; only for the
        // variable sample time, dt 0, does the call itself choose it.
        for (int i = 0; i < 8; i++)
            ASSERT_EQ(FMUSlave_Calc(s, nullptr, c.dt > 0 ? c.dt : 0.002), 0);
        EXPECT_EQ(quantity("FMU." + name + ".Out.steps"), c.steps);
        EXPECT_DOUBLE_EQ(quantity("FMU." + name + ".Out.h"), c.h);
        FMUSlave_Delete(s);
        // The entry outlives the instance but no longer reads its memory: the helper would return
        // -12345 if it were gone.
        EXPECT_EQ(quantity("FMU." + name + ".Out.steps"), 0); // the quantities read 0 afterwards
    }
}

// Values are not scaled, real quantities are; an expression feeds an input; a tunable parameter
// changed through its quantity is sent once before the next step.
TEST_F(FmuHost, LinksAndTunableParametersReachTheFmu)
{
    // With UserOut_09 at 1.5 the expression gives u = 3. UserOut_00 stays 42 although a factor of
    // 2 is set, because its link is a constant. UserOut_01 reads a quantity and is scaled to 1.5 *
    // 2 + 1 = 4. The line holding only a tab in DDict.Links names no quantity and is passed over.
    installFmu(project, "Gain", "gain2",
               pluginfo("Gain",
                        "FMU.Outputs.ShowInDDict = yes\nFMUIn.u.Link = RTExpr\nFMUIn.u.Rel = UserOut_09 * 2\n"
                        "FMUIn.b.Link = DDictVar\nFMUIn.b.Rel = UserOut_08\n"
                        "DDict.Links:\n\tUserOut_00\n\t\n\tUserOut_01\n"
                        "DDict.UserOut_00.Link = Value\nDDict.UserOut_00.Rel = 42\nDDict.UserOut_00.Factor = 2\n"
                        "DDict.UserOut_01.Link = DDictVar\nDDict.UserOut_01.Rel = UserOut_09\n"
                        "DDict.UserOut_01.Factor = 2\nDDict.UserOut_01.Offset = 1\n"));
    setQuantity("UserOut_09", 1.5);
    setQuantity("UserOut_08", 0.7); // an int link target truncates: false
    tFMUSlave *s = slave("Gain");
    ASSERT_NE(s, nullptr) << sessionLog();
    ASSERT_EQ(FMUSlave_Calc(s, nullptr, 0.001), 0) << sessionLog();
    EXPECT_EQ(quantity("UserOut_00"), 42);
    EXPECT_EQ(quantity("UserOut_01"), 4);
    EXPECT_EQ(quantity("FMU.Gain.Out.y"), 6); // k = 2 times u = 3
    EXPECT_EQ(quantity("FMU.Gain.Out.bRaw"), 0);
    EXPECT_EQ(quantity("FMU.Gain.Out.kSets"), 1); // in initialization mode only

    // The parameter is changed between two steps through its quantity. Two steps follow, yet kSets
    // goes from 1 to just 2: the new value is sent before the first of them and not repeated for
    // the second. y becomes 10 * 3 = 30.
    setQuantity("FMU.Gain.Par.k", 10);
    setQuantity("UserOut_08", 2);
    ASSERT_EQ(FMUSlave_Calc(s, nullptr, 0.001), 0);
    ASSERT_EQ(FMUSlave_Calc(s, nullptr, 0.001), 0);
    EXPECT_EQ(quantity("FMU.Gain.Out.y"), 30);
    EXPECT_EQ(quantity("FMU.Gain.Out.kSets"), 2);
    EXPECT_EQ(quantity("FMU.Gain.Out.bRaw"), 1); // 2 on the host side, true for the FMU
    FMUSlave_Delete(s);
}

// "FMU.ParameterMappings" names the key each listed parameter is read from, in place of the
// instance's own key, for FMI 2.0 and FMI 1.0 alike; its lines may come in any order. A line
// without a blank is skipped with a warning, a name the FMU has no variable of is warned about.
TEST_F(FmuHost, ParameterMappingsNameTheKeyAParameterIsReadFrom)
{
    // One case for each FMI generation, each with an output from which the parameter's value can
    // be read back after a single step.
    struct Case {
        const char *fmu, *parameter, *out;
        std::string links;
        double expected; // the output after the first step with the mapped value 5
    } cases[] = {
        {"gain2", "k", "y", kGainLinks, 5},                                            // y = k u with u = 1
        {"counter1", "offset", "steps", "FMUIn.u.Link = Value\nFMUIn.u.Rel = 3\n", 6}, // offset plus a step
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fmu);
        const std::string name = std::string("Map_") + c.fmu;
        installFmu(project, name, c.fmu,
                   pluginfo(name, c.links +
                                      "FMU.Outputs.ShowInDDict = yes\nFMU.ParameterMappings:\n"
                                      "\tzeta Vehicle.Zeta\n\t" +
                                      c.parameter +
                                      " Vehicle.MyGain\n"
                                      "\tGain\n\talpha Vehicle.Alpha\n"));
        tInfos *inf = InfoNew();
        // The mapped key holds 5 and the instance's own key 9, so the output tells which one was
        // read: gain2 gives 5 * 1 = 5 and not 9, and counter1 gives 5 + 1 = 6 and not 10.
        InfoSetStr(inf, "Vehicle.MyGain", "5");
        InfoSetStr(inf, ("GenericPlugin." + name + "." + c.parameter).c_str(), "9"); // not read: mapped
        tFMUSlave *s = slave(name, 0.001, inf);
        ASSERT_NE(s, nullptr) << sessionLog();
        ASSERT_EQ(FMUSlave_Calc(s, nullptr, 0.001), 0) << sessionLog();
        EXPECT_EQ(quantity("FMU." + name + ".Out." + c.out), c.expected);
        const std::string log = sessionLog();
        EXPECT_NE(log.find("FMU ParameterMappings: Invalid line: Gain"), std::string::npos) << log;
        // zeta stands before the valid line and alpha after it, out of alphabetical order, so both
        // the order and the malformed line in between must leave the other lines readable.
        for (const char *unknown : {"zeta", "alpha"})
            EXPECT_NE(log.find("FMU '" + name + "': Parameter mappings: Unknown parameter '" + unknown + "'"),
                      std::string::npos)
                << unknown << "\n"
                << log;
        FMUSlave_Delete(s);
        InfoDelete(inf);
    }
}

// Expressions read FMU outputs of type Integer as signed integers (a counter that starts at -3),
// by their plain name or with "FMU::"; an expression that assigns an FMU output, which only the
// FMU writes, is refused when the slave is made.
TEST_F(FmuHost, ExpressionsReadIntegerOutputsAndMayNotAssignThem)
{
    // One step takes the counter from -3 to -2, which UserOut_00 shows; read as unsigned, it would
    // be 4294967294. The second expression gives -2 * 2 + 1 = -3, where the 1 is uSets after one
    // step.
    installFmu(project, "Count", "counter1",
               pluginfo("Count", "FMUIn.u.Link = Value\nFMUIn.u.Rel = 3\nDDict.Links:\n\tUserOut_00\n\tUserOut_01\n"
                                 "DDict.UserOut_00.Link = RTExpr\nDDict.UserOut_00.Rel = FMU::steps\n"
                                 "DDict.UserOut_01.Link = RTExpr\nDDict.UserOut_01.Rel = steps * 2 + uSets\n"));
    tInfos *inf = InfoNew();
    InfoSetStr(inf, "GenericPlugin.Count.offset", "-3");
    tFMUSlave *s = slave("Count", 0.001, inf);
    ASSERT_NE(s, nullptr) << sessionLog();
    ASSERT_EQ(FMUSlave_Calc(s, nullptr, 0.001), 0) << sessionLog();
    EXPECT_EQ(quantity("UserOut_00"), -2);
    EXPECT_EQ(quantity("UserOut_01"), -4 + 1);
    FMUSlave_Delete(s);
    InfoDelete(inf);

    installFmu(project, "Gain", "gain2",
               pluginfo("Gain", kGainLinks + "DDict.Links:\n\tUserOut_02\n"
                                             "DDict.UserOut_02.Link = RTExpr\nDDict.UserOut_02.Rel = FMU::y = 3\n"));
    // "FMU::y = 3" is an assignment and not a comparison. It is found when the expression is
    // compiled at creation, so no step is needed to bring it out.
    EXPECT_EQ(slave("Gain"), nullptr);
    EXPECT_NE(sessionLog().find("FMU 'Gain', DDict.UserOut_02.Rel: read-only var \"FMU::y\""), std::string::npos)
        << sessionLog();
}

TEST_F(FmuHost, WiringErrorsAreAllReportedAndFailTheCreation)
{
    // Three independent mistakes in one wiring: a link type that is not known, an FMU variable
    // that does not exist, and a link without its Rel key. All three have to be in the log after a
    // single attempt, so that a user can mend them together.
    installFmu(project, "Gain", "gain2",
               pluginfo("Gain", "FMUIn.u.Link = ifvar\nFMUIn.u.Rel = x\nFMUIn.b.Link = FMUVar\nFMUIn.b.Rel = nothere\n"
                                "DDict.Links:\n\tUserOut_00\nDDict.UserOut_00.Link = Value\n"));
    EXPECT_EQ(slave("Gain"), nullptr);
    const std::string log = sessionLog();
    for (const char *m : {"FMU 'Gain', FMUIn.u: Invalid linktype", "FMU 'Gain', FMUIn.b: Invalid FMUVar 'nothere'",
                          "FMU 'Gain': Missing .pluginfo entry 'DDict.UserOut_00.Rel'"})
        EXPECT_NE(log.find(m), std::string::npos) << m << "\n" << log;
    // The failed creation has to give back its hold on the library; a count left at 1 would keep
    // the library loaded with no instance using it.
    EXPECT_EQ(FMU_Lookup(ModelClass_Generic, "Gain")->loadCount, 0);
}

// The destination of a link is looked up at the first step and not at creation, so the instance is
// made in spite of the wrong name. The failure is lasting, and the instance still has to be
// deleted by its owner.
TEST_F(FmuHost, AQuantityNobodyDeclaresFailsTheFirstStep)
{
    installFmu(project, "Gain", "gain2",
               pluginfo("Gain", kGainLinks + "DDict.Links:\n\tNo.Such.Quantity\n"
                                             "DDict.No.Such.Quantity.Link = FMUVar\nDDict.No.Such.Quantity.Rel = y\n"));
    tFMUSlave *s = slave("Gain");
    ASSERT_NE(s, nullptr) << sessionLog();
    EXPECT_EQ(FMUSlave_Calc(s, nullptr, 0.001), -1);
    EXPECT_EQ(FMUSlave_Calc(s, nullptr, 0.001), -1); // and stays failed
    EXPECT_NE(sessionLog().find("FMU 'Gain', DDict.No.Such.Quantity: No such destination quantity"), std::string::npos);
    FMUSlave_Delete(s);
}

// Instance names never repeat while instances of the FMU live: deleting the first does not give
// its name, or the second's, to the next one.
TEST_F(FmuHost, InstanceNamesStayUniqueWhileInstancesLive)
{
    installFmu(project, "Gain", "gain2", pluginfo("Gain", kGainLinks));
    // The names given are Gain, Gain.1 and later Gain.2. After the first is deleted one instance
    // is left, so a name formed from the number of living instances would be Gain.1 again and
    // would clash with b's quantities; the k of 7 set through b's name shows that they were left
    // alone.
    tFMUSlave *a = slave("Gain"), *b = slave("Gain");
    ASSERT_NE(b, nullptr);
    setQuantity("FMU.Gain.1.Par.k", 7);
    FMUSlave_Delete(a);
    tFMUSlave *c = slave("Gain");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->instanceName, "Gain.2");
    EXPECT_EQ(quantity("FMU.Gain.1.Par.k"), 7); // still the second instance's
    FMUSlave_Delete(b);
    FMUSlave_Delete(c);
    tFMUSlave *d = slave("Gain"); // all gone: the names start again
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->instanceName, "Gain");
    FMUSlave_Delete(d);
}

// A failed entry into initialization mode leaves the instance in its error state: it is freed,
// not terminated.
TEST_F(FmuHost, AFailedInitializationOnlyFreesTheInstance)
{
    installFmu(project, "Gain", "gain2", pluginfo("Gain", kGainLinks));
    // Names the FMI call that the test FMU is to fail. It is set before the instance is made and
    // taken away by TearDown.
    setenv("VQ_TESTFMU_FAIL", "EnterInitializationMode", 1);
    EXPECT_EQ(slave("Gain"), nullptr);
    EXPECT_NE(sessionLog().find("FMU 'Gain': fmi2EnterInitializationMode(Gain) failed"), std::string::npos);
    // The trace is compared as a whole, so a Terminate between the failed call and FreeInstance,
    // or a missing FreeInstance, fails the test.
    const std::vector<std::string> want{"Gain Instantiate", "Gain SetupExperiment", "Gain EnterInitializationMode",
                                        "Gain FreeInstance"};
    EXPECT_EQ(traceLines(), want);
    EXPECT_EQ(FMU_Lookup(ModelClass_Generic, "Gain")->loadCount, 0);
}

// The template is written before any quantity exists, so none is left pointing into the freed
// instance.
TEST_F(FmuHost, MakePluginfoWritesTheTemplateAndRefuses)
{
    // Asking for the template ends in a refusal even though the writing succeeds, so slave returns
    // null and the log line with the file's path is the sign of success.
    installFmu(project, "Gain", "gain2", pluginfo("Gain", "FMU.MakePluginfo = yes\n"));
    EXPECT_EQ(slave("Gain"), nullptr);
    fs::path tpl = project / "Plugins/Gain.pluginfo.tpl";
    EXPECT_NE(sessionLog().find("'" + tpl.string() + "' created successfully, aborting simulation"), std::string::npos);
    const std::string text = apptest::slurpFile(tpl);
    for (const char *s : {"FileIdent = Velmotra-PlugInfo 1", "Modelclass = Generic", "FMU.GUID = {6a3f0c2e-gain2}",
                          "FMUIn.u.Link =", "FMUIn.b.Rel =", "### Signals to <ModelClass> subsystem",
                          "DDict.Links:", "#\t\t( out )     \ty", "#\t\t( in )      \tu", "e.g. u or FMU::u",
                          "e.g. ThisVar or IF::ThisVar"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    EXPECT_EQ(DDictGetEntry("FMU.Gain.Par.k"), nullptr);
    tInfos *inf = InfoNew();
    // The template has to parse as it stands, with its link keys still empty, since a user is
    // meant to fill it in and use it as the wiring file.
    EXPECT_EQ(InfoRead(nullptr, inf, tpl.c_str()), 0); // a readable wiring file
    InfoDelete(inf);
}

// FMI 1.0: the parameter from the parameter file before the initialization, the log's references
// to variables resolved.
TEST_F(FmuHost, Fmi1ParametersAndLogReferences)
{
    installFmu(project, "Count", "counter1",
               pluginfo("Count", "FMU.Outputs.ShowInDDict = yes\nFMUIn.u.Link = Value\nFMUIn.u.Rel = 3\n"));
    tInfos *inf = InfoNew();
    InfoSetStr(inf, "GenericPlugin.Count.offset", "7");
    tFMUSlave *s = slave("Count", 0.001, inf);
    ASSERT_NE(s, nullptr) << sessionLog();
    // counter1 starts its count at offset, so 7 before any step shows two things: the parameter
    // came in ahead of the initialization, and the outputs were fetched after it. The first step
    // then makes it 8.
    EXPECT_EQ(quantity("FMU.Count.Out.steps"), 7); // fetched after the initialization
    ASSERT_EQ(FMUSlave_Calc(s, nullptr, 0.001), 0);
    EXPECT_EQ(quantity("FMU.Count.Out.steps"), 8);
    EXPECT_EQ(quantity("FMU.Count.Out.lastU"), 3);
    // In FMI 1.0 a log message refers to a variable by type letter and value reference between two
    // # signs, and writes a plain # as ##. The host has to put the variable's name in place of the
    // first and a single # in place of the second.
    EXPECT_NE(sessionLog().find("FMU 'Count': info: offset offset is 7, # kept"), std::string::npos) << sessionLog();
    // The context is the caller's: deleting the instance with one still set only gives a warning
    // and does not free it, so inf is still valid and is deleted by the test afterwards.
    FMUSlave_SetContext(s, inf);
    FMUSlave_Delete(s);
    EXPECT_NE(sessionLog().find("FMU 'Count': Context pointer still set, potential memory leak?"), std::string::npos);
    InfoDelete(inf);
}

// OSMP: one buffer per cycle for every sensor model, the output handed over only with an address.
std::vector<std::string> received;
// Counts the calls of createIn, which shows whether the host shares a buffer between models or
// makes one for each.
int created = 0;
// Makes the buffer on the heap, because the host hands it back to releaseIn. The size of 5 leaves
// out the terminating zero of "hello", as a serialised message has a length and no terminator.
void createIn(void **buffer, int *size)
{
    created++;
    *buffer = strdup("hello");
    *size = 5;
}
// Counterpart of createIn: the memory comes from strdup, so it has to go back through free.
void releaseIn(void *buffer)
{
    free(buffer);
}
// Builds the string from address and size, without relying on a terminating zero, and keeps a copy
// that the test can look at after the step.
void receiveOut(void *buffer, int size)
{
    received.emplace_back(static_cast<const char *>(buffer), (size_t)size);
}

TEST_F(FmuHost, SensorModelsExchangeSerialisedBuffers)
{
    // An identifier taken by an input cannot be used for an output, and createIn, already paired
    // with releaseIn, cannot be registered with a different release function.
    ASSERT_EQ(FMU_Register_OSMP_Input(createIn, releaseIn, "TestIn"), 0);
    ASSERT_EQ(FMU_Register_OSMP_Output(receiveOut, "TestOut"), 0);
    EXPECT_EQ(FMU_Register_OSMP_Output(receiveOut, "TestIn"), -1);
    EXPECT_EQ(FMU_Register_OSMP_Input(createIn, free, "Other"), -1);
    const std::string wiring =
        "OSMP.Inputs:\n\tTestIn\nTestIn.Index = 1\nOSMP.Outputs:\n\tTestOut\nTestOut.Index = 1\n";
    installFmu(project, "Osmp", "osmp2", pluginfo("Osmp", wiring));
    installFmu(project, "Osmp2", "osmp2", pluginfo("Osmp2", wiring));
    tFMUSlave *a = slave("Osmp"), *b = slave("Osmp2");
    ASSERT_NE(a, nullptr) << sessionLog();
    ASSERT_NE(b, nullptr);
    // Reset after both instances exist, so that only the calls made by the steps below are
    // counted.
    created = 0;
    received.clear();
    // The shared input buffer is kept per cycle, so the cycle number has to move on for a new one
    // to be made. Both models then step in the same cycle and share it: createIn runs once, while
    // each model hands over its own "HELLO".
    SimCore.CycleNo += 10;
    ASSERT_EQ(FMUSlave_Calc(a, nullptr, 0.001), 0);
    ASSERT_EQ(FMUSlave_Calc(b, nullptr, 0.001), 0);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(received, (std::vector<std::string>{"HELLO", "HELLO"}));

    setQuantity("FMU.Osmp.Par.nullOut", 1); // a size, but no address
    SimCore.CycleNo++;
    ASSERT_EQ(FMUSlave_Calc(a, nullptr, 0.001), 0);
    EXPECT_EQ(created, 2);
    EXPECT_EQ(received.size(), 2u);
    FMUSlave_Delete(a);
    FMUSlave_Delete(b);

    // An input named like a buffer's but none of its three variables is an input like any other:
    // without its link the instance is refused.
    std::string xml = apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "cosim/osmp2.xml");
    // Adds the extra input just ahead of the closing tag, so that the rest of the description,
    // with its real OSMP buffers, remains as the library expects it.
    xml.insert(xml.find("</ModelVariables>"), "<ScalarVariable name=\"OSMPSensorDataIn.mode\" valueReference=\"9\" "
                                              "causality=\"input\" variability=\"discrete\"><Integer "
                                              "start=\"0\"/></ScalarVariable>\n");
    for (const std::string link :
         {"", "FMUIn.OSMPSensorDataIn.mode.Link = Value\nFMUIn.OSMPSensorDataIn.mode.Rel = 3\n"}) {
        const std::string name = link.empty() ? "OsmpMode" : "OsmpModeLinked";
        cosimtest::unpackedFmu(project, name, xml, pluginfo(name, wiring + link), "osmp2");
        // The instance with the link really has to be made, so the directory built from the
        // altered description needs the real library copied into it.
        fs::copy_file(fs::path(VQ_TEST_FMU_DIR) / "osmp2/binaries/linux64/osmp2.so",
                      project / "Plugins" / name / "binaries/linux64/osmp2.so", fs::copy_options::overwrite_existing);
        tFMUSlave *s = slave(name);
        EXPECT_EQ(s != nullptr, !link.empty()) << sessionLog();
        EXPECT_EQ(sessionLog().find("FMU '" + name + "', input 'OSMPSensorDataIn.mode' not connected") !=
                      std::string::npos,
                  link.empty());
        FMUSlave_Delete(s);
    }
}

TEST_F(FmuHost, OsmpConnectionsNeedARegisteredIdentifierAndAnIndex)
{
    // OSMP connections are checked when the wiring file is read: the fetch itself fails, before an
    // instance is asked for.
    installFmu(project, "Osmp", "osmp2", pluginfo("Osmp", "OSMP.Inputs:\n\tUnknownIn\nUnknownIn.Index = 1\n"));
    EXPECT_EQ(fetch("Osmp"), nullptr);
    EXPECT_NE(sessionLog().find("No OSMP input or output with identifier 'UnknownIn' registered."), std::string::npos);
    ASSERT_EQ(FMU_Register_OSMP_Input(createIn, releaseIn, "In3"), 0);
    // The test FMU has input buffer 1 alone (its variables without brackets).
    const struct {
        const char *name, *index, *message;
    } cases[] = {
        {"Osmp3", "0", "Osmp3.pluginfo: Key 'In3.Index' has invalid value '0'"},
        {"Osmp4", "1x", "Osmp4.pluginfo: Key 'In3.Index' has invalid value '1x'"},
        {"Osmp5", "2",
         "Osmp5.pluginfo: Key 'In3.Index' = 2: the FMU has no OSMP input buffer 2 (OSMPSensorDataIn[2].base.lo)"},
        {"Osmp6", "1", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        installFmu(project, c.name, "osmp2",
                   pluginfo(c.name, std::string("OSMP.Inputs:\n\tIn3\nIn3.Index = ") + c.index + "\n"));
        tFMU *fmu = fetch(c.name);
        if (c.message == nullptr) {
            EXPECT_NE(fmu, nullptr) << sessionLog();
            continue;
        }
        EXPECT_EQ(fmu, nullptr);
        EXPECT_NE(sessionLog().find(c.message), std::string::npos) << sessionLog();
    }
    // Without an FMU at hand the connection alone is tested: the call makes the object when the
    // pointer is null, and the list is indexed directly by buffer number, so index 3 needs 4
    // places and leaves unused ones null.
    tFMU_OSMP *conn = nullptr;
    ASSERT_EQ(FMU_Connect_OSMP(&conn, "In3", 3), 0);
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(conn->inputs.size(), 4u);
    EXPECT_EQ(conn->inputs[1], nullptr);
    EXPECT_NE(conn->inputs[3], nullptr);
    // The list grows up to the index, so 1 << 30 would ask for about a thousand million pointers,
    // some 8 GB. The object from the first call stays valid and belongs to the test, which deletes
    // it.
    EXPECT_EQ(FMU_Connect_OSMP(&conn, "In3", 1 << 30), -1); // bounded
    delete conn;
}

/* ---- plug-ins over test runs -------------------------------------------------------------------- */

class PluginReload : public FmuHost, public testing::WithParamInterface<const char *> {};

// Declared in the vehicle: "Skip" keeps the instance over both runs (its step counter goes on),
// "Always" makes a new one at each start.
TEST_P(PluginReload, OverTwoTestRuns)
{
    installFmu(project, "Gain", "gain2", pluginfo("Gain", kGainLinks + "FMU.Outputs.ShowInDDict = yes\n"));
    fs::path car = project / "Data/Vehicle/Car";
    // Appended to the vehicle file and not to the test run, so the same declaration is met again
    // at both starts.
    apptest::writeFile(car, apptest::slurpFile(car) +
                                "GenericPlugin.Gain.AbsPlace = DM\nGenericPlugin.Gain.Reload = " + GetParam() + "\n");
    std::vector<double> steps;
    for (unsigned startNo = 2; startNo <= 3; startNo++) {
        start("Short");
        // Waiting for Idle alone would not do: the core is already idle when the second start is
        // given, and the condition would hold with the first run's results. The number, 2 for the
        // first start here and 3 for the second, tells the runs apart.
        ASSERT_TRUE(cycleUntil([startNo] { return SimCore.State == SCState_Idle && SimCore.StartNo == startNo; }))
            << sessionLog();
        steps.push_back(quantity("FMU.Gain.Out.steps"));
    }
    EXPECT_EQ(sessionLog().find("ERROR"), std::string::npos) << sessionLog();
    int instantiations = 0;
    for (const std::string &l : traceLines())
        instantiations += l == "Gain Instantiate";
    // The first run must have made a good number of steps; otherwise a counter that goes on and
    // one that starts again could not be told apart.
    ASSERT_GT(steps[0], 100);
    if (std::string(GetParam()) == "Skip") {
        EXPECT_EQ(instantiations, 1);
        // The second run adds its own steps to a counter that was not reset. With "Always" the
        // counter begins again, so both runs end at about the same count, within 2 steps.
        EXPECT_GT(steps[1], steps[0] + 100);
    } else {
        EXPECT_EQ(instantiations, 2);
        EXPECT_NEAR(steps[1], steps[0], 2);
    }
}

// The value goes unchanged into the key GenericPlugin.Gain.Reload, and the test picks its
// expectations by it, so another policy added here would be judged like "Always".
INSTANTIATE_TEST_SUITE_P(Policies, PluginReload, testing::Values("Skip", "Always"));

// Calls at one place follow the local position, then the name; a negative one comes before the
// access point. Only in the state Simulate.
TEST_F(FmuHost, PluginsAtOnePlaceRunInTheirOrder)
{
    std::string keys;
    // PC is listed before PB at the same position 1, so the expected order PB, PC can come only
    // from the names and not from the order of declaration. PD with -1 goes first and PA with 2
    // last.
    for (const auto &[name, pos] :
         std::vector<std::pair<std::string, int>>{{"PA", 2}, {"PC", 1}, {"PB", 1}, {"PD", -1}}) {
        installFmu(project, name, "gain2", pluginfo(name, kGainLinks));
        keys += "GenericPlugin." + name + ".AbsPlace = DM\nGenericPlugin." + name +
                ".LocalPos = " + std::to_string(pos) + "\n";
    }
    testRun("Ordered", "Vehicle = Car\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 0.01\n" + coretest::kStill + keys);
    start("Ordered");
    ASSERT_TRUE(cycleUntil([] { return SimCore.State == SCState_Idle && SimCore.StartNo == 2; })) << sessionLog();
    std::vector<std::string> steps;
    // Keeps the DoStep lines and cuts them to the first two characters, which is the whole
    // instance name here; a plug-in with a longer name would need another cut.
    for (const std::string &l : traceLines())
        if (l.size() > 7 && l.substr(l.size() - 6) == "DoStep")
            steps.push_back(l.substr(0, 2));
    ASSERT_GE(steps.size(), 8u);
    ASSERT_EQ(steps.size() % 4, 0u);
    // Looks at the steps in groups of four, one group for each cycle, so the order has to hold in
    // every cycle and not just in the first.
    for (size_t i = 0; i < steps.size(); i += 4)
        ASSERT_EQ(std::vector<std::string>(steps.begin() + (long)i, steps.begin() + (long)i + 4),
                  (std::vector<std::string>{"PD", "PB", "PC", "PA"}));
    EXPECT_LE(steps.size() / 4, 12u); // the run's cycles, not the idle ones
}

TEST_F(FmuHost, AnInvalidPlaceFailsTheStart)
{
    testRun("Private", "Vehicle = Car\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 0.01\n" + coretest::kStill +
                           "GenericPlugin.X.AbsPlace = Private\n");
    start("Private");
    // A failed start also counts as number 2 and returns to Idle. The plug-in X is not installed,
    // yet the message is about the place, so the position is judged without the FMU being there.
    ASSERT_TRUE(cycleUntil([] { return SimCore.State == SCState_Idle && SimCore.StartNo == 2; })) << sessionLog();
    EXPECT_NE(sessionLog().find("Model X: GenericPlugin.X.AbsPlace = Private is not a valid position in infofile "
                                "'TestRun'."),
              std::string::npos)
        << sessionLog();
}

} // namespace
