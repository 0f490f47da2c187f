// Tests of the model registry: registration with version ranges in every class, look-up by kind
// word and version, the fall-back to a class's FMU adapter, refused classes, and the export of the
// available kinds.
#include "simcore_test_util.h"

#include "FMU.h"

#include <string>
#include <type_traits>
#include <vector>

using coretest::CoreTest;

namespace {

// The tests fill the registry through Model_Register or Model_RegisterKVT, look the kinds up again
// and compare return codes, versions and logged problems. The fixture starts the registry before a
// test and cleans it up afterwards. It also points SimCore.AppDir at a scratch project, in which
// addFmu builds the files that the FMU fall-back looks for. The callbacks and their counters are
// file-wide because the registry takes plain function pointers, which can't carry the state of a
// test.
int declQuantsCalls = 0;
// Starts at a value other than null, so that a later null proves the callback was called with null
// and not just left out.
void *declQuantsInstance = reinterpret_cast<void *>(1);
void countingDeclQuants(void *instance)
{
    declQuantsCalls++;
    declQuantsInstance = instance;
}
// Its address alone is the mark: a descriptor found with this New is the class's adapter and not a
// registered kind.
void proxyNew(void) {}

// Builds a zeroed descriptor that answers for the versions from compat to version, both included:
// descr(5, 3) covers 3, 4 and 5.
tModelDescr descr(int version, int compat)
{
    tModelDescr d{};
    d.VersionId = version;
    d.CompatVersionId = compat;
    return d;
}

class ModelRegistry : public CoreTest {
protected:
    std::string project;
    void SetUp() override
    {
        // The base fixture comes up first and goes down last, so the registry lives wholly within
        // its lifetime.
        CoreTest::SetUp();
        Model_Init();
        project = coretest::scratchDir();
        simCore_SetStr(&SimCore.AppDir, project.c_str());
    }
    void TearDown() override
    {
        Model_Cleanup();
        CoreTest::TearDown();
    }
    // An FMU of that name for the class, unpacked in the project's "Plugins" (archive, model
    // description, wiring file and library file).
    void addFmu(const std::string &name, const char *modelClass = "Environment")
    {
        std::string dir = project + "/Plugins/" + name;
        // The library is called m.so because the model description names the identifier "m". It
        // stays empty, since the tests look the kind up but never create a model from it.
        std::string cmd =
            "mkdir -p '" + dir + "/binaries/linux64' && touch '" + dir + ".fmu' '" + dir + "/binaries/linux64/m.so'";
        ASSERT_EQ(system(cmd.c_str()), 0);
        auto write = [](const std::string &path, const std::string &text) {
            FILE *f = fopen(path.c_str(), "w");
            // On a failed open this leaves the lambda before fputs gets a null stream; it does not
            // leave addFmu.
            ASSERT_NE(f, nullptr);
            fputs(text.c_str(), f);
            fclose(f);
        };
        write(dir + "/modelDescription.xml",
              "<?xml version=\"1.0\"?><fmiModelDescription fmiVersion=\"2.0\" guid=\"g\">"
              "<CoSimulation modelIdentifier=\"m\"/><ModelVariables/></fmiModelDescription>");
        write(dir + ".pluginfo", std::string("FMU.Name = ") + name + "\nModelclass = " + modelClass + "\n");
    }
};

// The index is the class number less one: entry 19 is Tire, class 20. Moving or inserting a name
// shifts the ones behind it against their numbers, and the Model_Class2Str check then fails.
const char *const classNames[] = {
    "Environment",     "PTEngineCU",
    "PTEngine",        "PTMotorCU",
    "PTMotor",         "PTTransmCU",
    "PTClutch",        "PTGearBox",
    "PTDriveLine",     "PTDriveLineXWD",
    "PowerTrain",      "PowerTrainXWD",
    "PTControl",       "PTControlOSM",
    "PTGenCoupling",   "PTBatteryCU",
    "PTBattery",       "PTPowerSupply",
    "Steering",        "Tire",
    "TireCPMod",       "Aero",
    "SuspExtFrcs",     "SuspEF_Spring",
    "SuspEF_Damper",   "SuspEF_Buffer",
    "SuspEF_Stabi",    "MCycleSuspFront",
    "MCycleSuspRear",  "MCycleSuspFrcEl",
    "UserDriver",      "VehicleControl",
    "VhclOperator",    "PTCruiseIF",
    "Brake",           "HydBrakeSystem",
    "HydBrakeControl", "AirBrakeSystem",
    "AirBrakeControl", "SuspKnC",
    "SuspKnC_Kin",     "SuspKnC_Com",
    "Vehicle",         "Generic",
};

// The same rules hold in every one of the 44 classes.
TEST_F(ModelRegistry, EveryClassFollowsTheRegistrationAndLookupRules)
{
    tModelDescr proxy{};
    proxy.Std.New = proxyNew;
    for (int c = 1; c <= 44; c++) {
        SCOPED_TRACE(classNames[c - 1]);
        // The FMUs of all classes lie in one "Plugins" directory, and each wiring file names one
        // class, so every class needs an FMU name of its own.
        const std::string fmuKind = "FmuKind" + std::to_string(c);
        addFmu(fmuKind, classNames[c - 1]);
        EXPECT_STREQ(Model_Class2Str((unsigned)c), classNames[c - 1]);
        EXPECT_EQ(Model_LookupClass(classNames[c - 1]), c);
        FMU_RegisterProxy(c, &proxy);

        // The ranges 1..2 and 3..5 share no version, so both registrations succeed, one through
        // each entry point.
        tModelDescr old = descr(2, 1), newer = descr(5, 3);
        ASSERT_EQ(Model_RegisterKVT(c, "Kind", &old), 0);
        ASSERT_EQ(Model_Register(c, "Kind", &newer), 0);
        // 1..1 lies within 1..2, and 5..9 below meets 3..5 at version 5. One shared version is
        // enough for -4, whichever entry point is used.
        tModelDescr clash = descr(1, 1);
        EXPECT_EQ(Model_Register(c, "Kind", &clash), -4);
        tModelDescr clashHigh = descr(9, 5);
        EXPECT_EQ(Model_RegisterKVT(c, "Kind", &clashHigh), -4);

        // Neither entry point yields -1, so a look-up that leaves the flag unwritten fails the
        // check.
        int isKVT = -1;
        const tModelDescr *d = Model_Lookup2(c, "Kind 2", &isKVT);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->VersionId, 2);
        EXPECT_EQ(isKVT, 1);
        // No entry has version 4 itself; it falls in 3..5, so the entry of version 5 answers. The
        // flag is 0 for Model_Register and 1 for Model_RegisterKVT.
        d = Model_Lookup2(c, "Kind 4", &isKVT);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->VersionId, 5);
        EXPECT_EQ(isKVT, 0);
        d = Model_Lookup(c, "Kind");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->VersionId, 5);                  // no version: the newest entry
        EXPECT_EQ(Model_Lookup(c, "kind"), nullptr); // names are case-sensitive

        // Outside every range, or not registered: the class's FMU adapter, when the FMU exists.
        EXPECT_EQ(Model_Lookup(c, "Kind 7"), nullptr);
        isKVT = -1;
        // No such kind is registered, so the word alone leads to the FMU, and the version behind
        // it does not prevent that.
        d = Model_Lookup2(c, (fmuKind + " 3").c_str(), &isKVT);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Std.New, proxyNew);
        EXPECT_EQ(isKVT, 0);
    }
    // The exact count also shows that look-ups without a result, such as "Kind 7", log no problem.
    EXPECT_TRUE(capture->problems().size() == 88u); // the two clashes of every class
}

TEST_F(ModelRegistry, RangesMayEncloseButNotOverlap)
{
    const int cls = ModelClass_Tire;
    tModelDescr inner = descr(4, 3), outer = descr(9, 1), overlapLow = descr(3, 0), above = descr(12, 10);
    ASSERT_EQ(Model_RegisterKVT(cls, "RTTire", &inner), 0);
    EXPECT_EQ(Model_RegisterKVT(cls, "RTTire", &outer), 0); // strictly encloses 3..4
    capture->clear();
    // The compatible version 0 is replaced by the version itself, so 3/0 is checked and reported
    // as 3/3. A new range may enclose a stored one, as 1..9 does with 3..4, but may not lie within
    // one.
    EXPECT_EQ(Model_RegisterKVT(cls, "RTTire", &overlapLow), -4); // 3/3 lies in 1..9
    EXPECT_EQ(capture->problems(),
              std::vector<std::string>{"E0 Model_Register(): Tire model 'RTTire' already registered, tried to "
                                       "register version 3/3, found 9/1"});
    EXPECT_EQ(Model_RegisterKVT(cls, "RTTire", &above), 0);
    EXPECT_EQ(Model_Lookup(cls, "RTTire 11")->VersionId, 12);
    EXPECT_EQ(Model_Lookup(cls, "RTTire 3")->VersionId, 9); // newest whose range holds 3
    EXPECT_EQ(Model_RegisterKVT(cls, "MF52", &inner), 0);   // other names never clash
}

TEST_F(ModelRegistry, ZeroVersionsAreStoredAsOne)
{
    // A version of 0 is stored as 1, and a compatible version of 0 or below takes the value of the
    // version: 0/0 becomes 1/1, and 4/-2 becomes 4/4. That is why "Four 3" finds nothing.
    tModelDescr zero = descr(0, 0), compatOnly = descr(4, -2);
    ASSERT_EQ(Model_Register(ModelClass_Aero, "Zero", &zero), 0);
    ASSERT_EQ(Model_Register(ModelClass_Aero, "Four", &compatOnly), 0);
    const tModelDescr *d = Model_Lookup(ModelClass_Aero, "Zero 1");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->VersionId, 1);
    EXPECT_EQ(d->CompatVersionId, 1);
    EXPECT_EQ(Model_Lookup(ModelClass_Aero, "Four 3"), nullptr);
    EXPECT_EQ(Model_Lookup(ModelClass_Aero, "Four 4")->CompatVersionId, 4);
}

TEST_F(ModelRegistry, RegistrationCopiesTheDescriptorAndDeclaresWithoutInstance)
{
    tModelDescr d = descr(1, 1);
    d.Std.DeclQuants = reinterpret_cast<tModelOp>(countingDeclQuants);
    declQuantsCalls = 0;
    ASSERT_EQ(Model_RegisterKVT(ModelClass_Brake, "HydESP", &d), 0);
    ASSERT_EQ(Model_RegisterKVT(ModelClass_Brake, "HydESP_alias", &d), 0); // same record, two names
    // Registering calls DeclQuants at once, for each name and with a null instance, so a model's
    // callback must not rely on having one.
    EXPECT_EQ(declQuantsCalls, 2);
    EXPECT_EQ(declQuantsInstance, nullptr);
    d.VersionId = 77; // the caller's record is not the stored one
    EXPECT_EQ(Model_Lookup(ModelClass_Brake, "HydESP")->VersionId, 1);
    EXPECT_NE(Model_Lookup(ModelClass_Brake, "HydESP"), Model_Lookup(ModelClass_Brake, "HydESP_alias"));
}

TEST_F(ModelRegistry, ClassesOutsideTheTableAreRefused)
{
    tModelDescr d = descr(1, 1);
    EXPECT_EQ(Model_Register(0, "X", &d), -2);
    EXPECT_EQ(Model_RegisterKVT(45, "Y", &d), -2);
    EXPECT_EQ(
        capture->problems(),
        (std::vector<std::string>{"E1 Model_Register(): Unsupported model class 'ModelClass_0\\n'/0 for model 'X'",
                                  "E1 Model_Register(): Unsupported model class 'ModelClass_45\\n'/45 for model 'Y'"}));
    // The line feed belongs to the text made for an unknown number, and therefore also shows up
    // within the quotes of the messages above.
    EXPECT_STREQ(Model_Class2Str(45), "ModelClass_45\n");
    EXPECT_EQ(Model_LookupClass("Tire"), 20);
    EXPECT_EQ(Model_LookupClass("tire"), 0);
    EXPECT_EQ(Model_Lookup(45, "X"), nullptr);
    EXPECT_EQ(Model_Lookup(-1, "X"), nullptr);
}

TEST_F(ModelRegistry, FallBackNeedsAnAdapterAndAnFmuOfThatName)
{
    tModelDescr proxy{};
    proxy.Std.New = proxyNew;
    addFmu("EnvFmu");
    // The FMU is already on disk, so only the lacking adapter can cause this null; the same
    // look-up succeeds once the adapter is registered.
    EXPECT_EQ(Model_Lookup(ModelClass_Environment, "EnvFmu"), nullptr); // no adapter registered
    FMU_RegisterProxy(ModelClass_Environment, &proxy);
    EXPECT_NE(Model_Lookup(ModelClass_Environment, "EnvFmu"), nullptr);
    EXPECT_EQ(Model_Lookup(ModelClass_Environment, "OtherFmu"), nullptr); // no such FMU
    EXPECT_EQ(Model_Lookup(ModelClass_Environment, ""), nullptr);         // no word: no fall-back
    EXPECT_EQ(Model_Lookup(ModelClass_Environment, "   "), nullptr);
    // The kind word names a file below "Plugins" and nothing else.
    ASSERT_EQ(system(("touch '" + project + "/Escaped.fmu'").c_str()), 0);
    // The file exists one level above "Plugins", so a plain joining of the paths would find it.
    EXPECT_EQ(Model_Lookup(ModelClass_Environment, "../Escaped"), nullptr);
}

// A kind word beyond 127 characters is refused, not cut down to a registered shorter name.
TEST_F(ModelRegistry, OverlongKindWordsFindNothing)
{
    std::string name127(127, 'k');
    tModelDescr d = descr(1, 1), proxy{};
    proxy.Std.New = proxyNew;
    FMU_RegisterProxy(ModelClass_Steering, &proxy);
    ASSERT_EQ(Model_Register(ModelClass_Steering, name127.c_str(), &d), 0);
    EXPECT_NE(Model_Lookup(ModelClass_Steering, (name127 + " 1").c_str()), nullptr);
    std::string name128 = name127 + "k";
    // The FMU exists under the full name and the class has an adapter, so only the length limit
    // can make the look-up fail.
    addFmu(name128);
    EXPECT_EQ(Model_Lookup(ModelClass_Steering, name128.c_str()), nullptr);
    // Without a space the digit is part of the word, which makes 128 characters; " 1" above is
    // read as a version.
    EXPECT_EQ(Model_Lookup(ModelClass_Steering, (name127 + "1").c_str()), nullptr);
}

TEST_F(ModelRegistry, ExportListsEveryClassNewestFirst)
{
    tModelDescr v1 = descr(1, 1), v3 = descr(3, 2);
    Model_RegisterKVT(ModelClass_Tire, "RTTire", &v1);
    Model_Register(ModelClass_Tire, "MyVeryLongUserTireKindName", &v3);
    tInfos *inf = InfoNew();
    ASSERT_EQ(Model_ExportConfig(inf), 0);
    char **lines = nullptr;
    ASSERT_EQ(InfoGetTxt(&lines, inf, "Tire.Models"), 0);
    ASSERT_EQ(InfoTxtLength(lines), 2);
    EXPECT_STREQ(lines[0], "MyVeryLongUserTireKindName\tv3 (compat. v2)");
    EXPECT_STREQ(lines[1], "RTTire              \tv1 (compat. v1)");
    // The list belongs to the caller and has to be freed before the pointer is filled again.
    free(lines);
    for (const char *name : classNames) {
        std::string key = std::string(name) + ".Models";
        EXPECT_EQ(InfoKeyKind(inf, key.c_str()), 2) << key;
    }
    // A class without models still has its key, with no lines in it.
    ASSERT_EQ(InfoGetTxt(&lines, inf, "Aero.Models"), 0);
    EXPECT_EQ(InfoTxtLength(lines), 0);
    free(lines);
    InfoDelete(inf);
    // The registry calls the slot as tModelParamsChangedFunc: any other type is undefined behaviour.
    static_assert(std::is_same_v<decltype(&ParamsChanged_IgnoreCheck), tModelParamsChangedFunc>);
    int instance = 0;
    EXPECT_EQ(ParamsChanged_IgnoreCheck(&instance), 0);
}

} // namespace
