// An axle's kinematics and compliance lists: every message of their creation, models named under
// the other key forms, a separate KnC file serving an axle, and the kind contract with kinds of the
// test's own (a double-sided whole-axle kind, a compliance kind honouring "ValidSide", a kind that
// fails); and the linear kinematics kinds' defaults, coordinates and mirroring.
#include "knc_test_util.h"

#include "Log.h"

using namespace susptest;

namespace {

struct Counters {
    int alive = 0; // instances not yet deleted
    int axleCalls = 0;
    int animAxle = 0;
    int animCom = 0;
} counters;

struct TestCom {
    double add;
};

void *testComNew(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *prefix)
{
    tSuspKnC_Prep prep;
    if (Susp_KnC_PrepNew(inf, &prep, cfg->SuspNo, prefix))
        return nullptr; // this side excluded: no instance, no word
    auto *m = new TestCom{iGetDblOpt(inf, (std::string(prep.Prefix) + "Add").c_str(), 0.001)};
    counters.alive++;
    return m;
}

int testComCalc(void *mdl, tSuspKnCIF *own, tSuspKnCIF *, double)
{
    own->Com[SuspKin_tz] += static_cast<TestCom *>(mdl)->add;
    return 0;
}

void testComDelete(void *mdl)
{
    counters.alive--;
    delete static_cast<TestCom *>(mdl);
}

void testComAnim(void *, int, int)
{
    counters.animCom++;
}

// A whole axle in one instance: both carriers rise with their compression.
void *testAxleNew(tInfos *, tSuspKnC_CfgIF *cfg, const char *, const char *)
{
    cfg->DoubleSided = 1;
    cfg->FrcFrame = 2;
    counters.alive++;
    return new int(0);
}

int testAxleCalc(void *, tSuspKnCIF *left, tSuspKnCIF *right, double)
{
    counters.axleCalls++;
    for (tSuspKnCIF *s : {left, right}) {
        s->Kin[SuspKin_tz] = s->qComp;
        s->dqComp[SuspKin_tz] = 1;
        for (int k = SuspKin_lSpring; k <= SuspKin_lBuf; k++) {
            s->Kin[k] = 0.15 - s->qComp;
            s->dqComp[k] = -1;
        }
    }
    return 0;
}

void testAxleDelete(void *mdl)
{
    counters.alive--;
    delete static_cast<int *>(mdl);
}

void testAxleAnim(void *, int, int)
{
    counters.animAxle++;
}

void *testFailNew(tInfos *, tSuspKnC_CfgIF *, const char *, const char *prefix)
{
    LogErrF(EC_Init, "TestFail: cannot be made under '%s'", prefix);
    return nullptr;
}

// Reads a key it needs and makes its instance whatever the read gave: the list must fail on the
// error the read logged.
void *testNeedsKeyNew(tInfos *inf, tSuspKnC_CfgIF *, const char *, const char *prefix)
{
    auto *m = new TestCom{iGetDbl(inf, (std::string(prefix) + "Needed").c_str())};
    counters.alive++;
    return m;
}

void registerTestKinds()
{
    tModelDescr com{};
    com.Std.New = reinterpret_cast<tModelOp>(testComNew);
    com.Std.Calc = reinterpret_cast<tModelOp>(testComCalc);
    com.Std.Delete = reinterpret_cast<tModelOp>(testComDelete);
    com.Std.CreateAnimMsg = reinterpret_cast<tModelOp>(testComAnim);
    Model_Register(ModelClass_SuspKnC_Com, "TestCom", &com);
    tModelDescr axle{};
    axle.Std.New = reinterpret_cast<tModelOp>(testAxleNew);
    axle.Std.Calc = reinterpret_cast<tModelOp>(testAxleCalc);
    axle.Std.Delete = reinterpret_cast<tModelOp>(testAxleDelete);
    axle.Std.CreateAnimMsg = reinterpret_cast<tModelOp>(testAxleAnim);
    Model_Register(ModelClass_SuspKnC, "TestAxle", &axle);
    tModelDescr fail = axle;
    fail.Std.New = reinterpret_cast<tModelOp>(testFailNew);
    Model_Register(ModelClass_SuspKnC_Kin, "TestFail", &fail);
    tModelDescr needsKey = com;
    needsKey.Std.New = reinterpret_cast<tModelOp>(testNeedsKeyNew);
    Model_Register(ModelClass_SuspKnC_Com, "TestNeedsKey", &needsKey);
}

class KnCListTest : public SuspTest {
protected:
    void SetUp() override
    {
        SuspTest::SetUp();
        registerTestKinds();
        counters = Counters{};
    }
    void TearDown() override
    {
        SuspTest::TearDown();
        EXPECT_EQ(counters.alive, 0); // every instance made was deleted with the axle
    }
    tSuspMod *m(int i) { return car.pSuspMod[i]; }
};

struct Edit {
    const char *key;
    const char *value; // null: delete the key
};

struct MessageCase {
    const char *name;
    std::vector<Edit> edits;
    const char *message;
};

const std::string kLongName(300, 'A');

const MessageCase kMessages[] = {
    {"no kinematics",
     {{"SuspF.Kin.N", "0"}},
     "Suspension KnC SuspF: No kinematics selected (key 'SuspF.Kin.N' = 0, file '"},
    {"no kinematics key",
     {{"SuspF.Kin.0.Kind", nullptr}},
     "Suspension KnC SuspF: No kinematics selected, model number 0 (neither key 'SuspF.Kin.0.Kind' nor "
     "'SuspF.Kin.0.FName', file '"},
    {"several kinematics",
     {{"SuspF.Kin.N", "2"}},
     "Suspension KnC SuspF: No multiple kinematic models supported. Please contact Velmotra Service Team."},
    // Without leave for several kinematics models a large count is refused as several, not as too many.
    {"many kinematics",
     {{"SuspF.Kin.N", "1000"}},
     "Suspension KnC SuspF: No multiple kinematic models supported. Please contact Velmotra Service Team."},
    {"too many models",
     {{"SuspF.Com.N", "1000"}},
     "Suspension KnC SuspF: Too many compliance models (1000, at most 64), key 'SuspF.Com.N'"},
    {"no compliance key",
     {{"SuspF.Com.N", nullptr}, {"SuspF.Com.0.Kind", nullptr}},
     "Suspension KnC SuspF: No compliance selected, model number 0 (neither key 'SuspF.Com.0.Kind' nor "
     "'SuspF.Com.0.FName', file '"},
    {"unknown kind",
     {{"SuspF.Kin.0.Kind", "Foo 3"}},
     "Suspension KnC SuspF: Unknown kinematics kind 'Foo', model number 0 (key 'SuspF.Kin.0.Kind', file '"},
    // The file a vehicle names: where it is not, or its name is no file system's, the vehicle's key.
    {"kinematics file missing",
     {{"SuspF.Kin.0.Kind", nullptr}, {"SuspF.Kin.0.FName", "KnC_None"}},
     "KnC_None' (key 'SuspF.Kin.0.FName', file '"},
    {"kinematics file name too long",
     {{"SuspF.Kin.0.Kind", nullptr}, {"SuspF.Kin.0.FName", kLongName.c_str()}},
     "File name too long (key 'SuspF.Kin.0.FName', file '"},
    {"whole-axle kind as compliance",
     {{"SuspF.Com.N", "1"}, {"SuspF.Com.0.Kind", "TestAxle"}},
     "Suspension KnC SuspF: Unknown compliance kind 'TestAxle', model number 0"},
    {"wrong file identification",
     {{"SuspF.Kin.0.Kind", nullptr}, {"SuspF.Kin.FName", "KnC_WrongIdent"}},
     "Suspension KnC SuspF: Wrong KnC FileIdent 'Velmotra-Tire-RTTire 1', file '"},
    {"legacy mapping file",
     {{"SuspF.Kin.0.FName", "KnC_Legacy"}},
     "KnCMapping: Missing or wrong ident (file 'KnC_Legacy')"},
    {"separate file missing",
     {{"SuspF.Com.N", "2"}, {"SuspF.Com.0.FName", "KnC_Missing"}},
     "Suspension KnC SuspF: Can't read file '"},
    {"separate file with syntax errors",
     {{"SuspF.Kin.0.FName", "KnC_Syntax"}},
     "Suspension KnC SuspF: Syntax error, file '"},
    {"file naming a file",
     {{"SuspF.Kin.FName", "KnC_FNameInside"}},
     "Suspension KnC SuspF: Key 'SuspF.Kin.FName' of a separate KnC file names the KnC file 'KnC_Rear', which would "
     "read this list anew for ever: a separate KnC file may name a legacy mapping file only, file '"},
    {"kind refuses its data",
     {{"SuspF.Kin.0.L.tz", "0 1 0 0"}},
     "Suspension KnC front left: Wrong entry for 'SuspF.Kin.0.L.tz'"},
    {"malformed list", {{"SuspF.Kin.0.L.ty", "0 x"}}, "'SuspF.Kin.0.L.ty'"},
    {"kind fails", {{"SuspF.Kin.0.Kind", "TestFail"}}, "TestFail: cannot be made under 'SuspF.Kin.0.'"},
    {"no compression kinematics",
     {{"SuspR.Kin.0.Kind", "Dummy"}},
     "Suspension KnC rear left: No compression kinematics defined, dtz/dq0=0 < 1e-08"},
    {"no steering kinematics",
     {{"SuspF.Kin.0.L.rz", "0.003 0.035 0"}},
     "Suspension KnC front left: No steering kinematics defined,drz/dq2=0 < 1e-08"},
    {"length grows under compression",
     {{"SuspR.Kin.0.L.lDamp", "0.15 1 0"}},
     "Suspension KnC rear left force element with inverse compression gradient (q0=0.000, q1=0.000, d/dq0 "
     "spring,ddamp,buf: -1.000, 1.000, -1.000): spring, damper or stop grows longer as the wheel rises; see the "
     "points of the kinematics of 'SuspR' ('*.pos'), file '"},
};

class KnCMessageTest : public KnCListTest, public testing::WithParamInterface<MessageCase> {};

TEST_P(KnCMessageTest, CreationFailsWithItsMessage)
{
    tInfos *inf = defaultCar();
    for (const Edit &e : GetParam().edits)
        if (e.value != nullptr)
            InfoSetStr(inf, e.key, e.value);
        else
            InfoDelKey(inf, e.key);
    EXPECT_EQ(Car_Susp_NewPre(inf), -4);
    EXPECT_TRUE(logged(GetParam().message)) << testing::PrintToString(problems());
}

INSTANTIATE_TEST_SUITE_P(Messages, KnCMessageTest, testing::ValuesIn(kMessages), [](const auto &info) {
    std::string n = info.param.name;
    for (char &c : n)
        if (!isalnum((unsigned char)c))
            c = '_';
    return n;
});

// The rear axle's models under the other key forms; data under another prefix than the model's
// are not read (the rotation about z stays at its default 0).
TEST_F(KnCListTest, ModelsNamedUnderEveryKeyForm)
{
    const struct {
        const char *name;
        std::vector<Edit> edits;
        int comModels;
        double rz;
    } cases[] = {
        {"count missing", {{"SuspR.Kin.N", nullptr}}, 0, 0.003},
        {"common count", {{"SuspR.Kin.N", nullptr}, {"Susp.Kin.N", "1"}}, 0, 0.003},
        {"axle kind key",
         {{"SuspR.Kin.N", nullptr}, {"SuspR.Kin.0.Kind", nullptr}, {"SuspR.Kin.Kind", "Linear2D"}},
         0,
         0},
        {"common kind key", {{"SuspR.Kin.0.Kind", nullptr}, {"Susp.Kin.Kind", "Linear2D 1"}}, 0, 0},
        {"common indexed kind key", {{"SuspR.Kin.0.Kind", nullptr}, {"Susp.Kin.0.Kind", "Linear2D"}}, 0, 0},
        {"empty compliance kind skipped", {{"SuspR.Com.N", "1"}, {"SuspR.Com.0.Kind", ""}}, 0, 0.003},
        {"compliance kind", {{"SuspR.Com.N", "1"}, {"SuspR.Com.0.Kind", "TestCom"}}, 1, 0.003},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Car_Susp_Delete();
        BdyFrame_Init();
        resetCar(4);
        tInfos *inf = defaultCar();
        for (const Edit &e : c.edits)
            if (e.value != nullptr)
                InfoSetStr(inf, e.key, e.value);
            else
                InfoDelKey(inf, e.key);
        EXPECT_EQ(create(inf), 0) << testing::PrintToString(problems());
        EXPECT_EQ(car.AxleR.KinModels.n, 1);
        EXPECT_EQ(car.AxleR.ComModels.n, c.comModels);
        EXPECT_EQ(m(2)->Flags, SuspFlag_q0 | SuspFlag_q1);
        EXPECT_NEAR(m(2)->Kin[SuspKin_rz], c.rz, 1e-15);
    }
}

TEST_F(KnCListTest, SeparateKnCFileServesAnAxle)
{
    tInfos *inf = defaultCar();
    InfoSetStr(inf, "SuspR.Kin.0.FName", "KnC_Rear");
    ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
    EXPECT_EQ(car.AxleR.KinModels.n, 1);
    EXPECT_EQ(car.AxleR.ComModels.n, 0); // the file holds no compliance keys
    ASSERT_NE(car.AxleR.KnCFile, nullptr);
    EXPECT_EQ(InfoParam_GetInf(InfoParam_SuspR), car.AxleR.KnCFile); // the binding owns it
    EXPECT_EQ(car.AxleR.KnCFileBound, 1);
    m(2)->q0 = 0.1;
    m(3)->q0 = 0.1;
    ASSERT_EQ(cycle(0.001), 0);
    EXPECT_NEAR(m(2)->Tot[SuspKin_rz], 0.001 + 0.002, 1e-12);
    EXPECT_NEAR(m(3)->Tot[SuspKin_rz], -0.003, 1e-12);
    EXPECT_NEAR(m(2)->Tot[SuspKin_lSpring], 0.16 - 0.09, 1e-12);
    EXPECT_EQ(m(2)->Flags, SuspFlag_q0 | SuspFlag_q1);
    // the front still comes from the vehicle data set
    EXPECT_NEAR(m(0)->Tot[SuspKin_rz], 0.003, 1e-12);
}

TEST_F(KnCListTest, SeparateFileOfTheComplianceAloneIsFreedWithTheAxle)
{
    tInfos *inf = defaultCar();
    InfoSetStr(inf, "SuspF.Com.N", "1");
    InfoSetStr(inf, "SuspF.Com.0.Kind", "");
    InfoSetStr(inf, "SuspF.Com.0.FName", "KnC_ComOnly");
    ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
    EXPECT_EQ(car.AxleF.ComModels.n, 1);
    EXPECT_EQ(InfoParam_GetInf(InfoParam_SuspF), inf);
    EXPECT_EQ(car.AxleF.KnCFileBound, 0);
    ASSERT_EQ(cycle(0.001), 0);
    EXPECT_NEAR(m(0)->Com[SuspKin_tz], 0.002, 1e-15);
    EXPECT_NEAR(m(1)->Com[SuspKin_tz], 0.002, 1e-15);
    Car_Susp_Delete(); // with the handle, else the leak check of the sanitizer fails the program
    EXPECT_EQ(car.AxleF.KnCFile, nullptr);
}

TEST_F(KnCListTest, WholeAxleKindServesBothWheelsAndLaterModelsStaySingle)
{
    tInfos *inf = defaultCar();
    InfoSetStr(inf, "SuspR.Kin.0.Kind", "TestAxle");
    InfoSetStr(inf, "SuspR.Com.N", "2");
    InfoSetStr(inf, "SuspR.Com.0.Kind", "TestCom");
    InfoSetStr(inf, "SuspR.Com.1.Kind", "TestCom");
    InfoSetStr(inf, "SuspR.Com.1.L.Add", "0.004");
    ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
    const tSuspKnCList &kin = car.AxleR.KinModels, &com = car.AxleR.ComModels;
    EXPECT_EQ(kin.Entries[0].DoubleSided, 1);
    EXPECT_EQ(kin.Entries[0].MdlRight, nullptr);
    EXPECT_EQ(m(3)->FrcFrame, 2);
    EXPECT_EQ(m(3)->Flags, SuspFlag_q0);
    ASSERT_EQ(com.n, 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(com.Entries[i].DoubleSided, 0);
        EXPECT_NE(com.Entries[i].MdlRight, nullptr);
    }
    counters.axleCalls = 0;
    m(3)->q0 = 0.02;
    ASSERT_EQ(cycle(0.001), 0);
    EXPECT_EQ(counters.axleCalls, 1);
    EXPECT_NEAR(m(3)->Tot[SuspKin_tz], 0.02 + 0.005, 1e-15); // kinematics plus both compliances
    EXPECT_NEAR(m(2)->Com[SuspKin_tz], 0.005, 1e-15);
    EXPECT_EQ(m(2)->Kin[SuspKin_rz], 0); // a quantity no kind writes is 0

    Susp_KnC_CreateAnimMsg(&car.AxleR);
    EXPECT_EQ(counters.animAxle, 1);
    EXPECT_EQ(counters.animCom, 0); // compliance models are not asked
}

TEST_F(KnCListTest, ComplianceExcludedForOneSideLeavesThatWheelWithout)
{
    tInfos *inf = defaultCar();
    InfoSetStr(inf, "SuspF.Com.N", "1");
    InfoSetStr(inf, "SuspF.Com.0.Kind", "TestCom");
    InfoSetStr(inf, "SuspF.Com.0.ValidSide", "left");
    ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
    EXPECT_TRUE(problems().empty());
    const tSuspKnCEntry &e = car.AxleF.ComModels.Entries[0];
    EXPECT_NE(e.MdlLeft, nullptr);
    EXPECT_EQ(e.MdlRight, nullptr);
    ASSERT_EQ(cycle(0.001), 0);
    EXPECT_NEAR(m(0)->Com[SuspKin_tz], 0.001, 1e-15);
    EXPECT_EQ(m(1)->Com[SuspKin_tz], 0);
}

// A kind that logs an error and still gives an instance fails the axle at that wheel: the other
// wheel and the later models are not made, and what was made is freed with the axle.
TEST_F(KnCListTest, ErrorLoggedByAKindThatStillMadeItsInstanceFailsTheAxle)
{
    tInfos *inf = defaultCar();
    InfoSetStr(inf, "SuspF.Com.N", "2");
    InfoSetStr(inf, "SuspF.Com.0.Kind", "TestNeedsKey");
    InfoSetStr(inf, "SuspF.Com.1.Kind", "TestCom");
    EXPECT_EQ(Car_Susp_NewPre(inf), -4);
    EXPECT_TRUE(logged("'SuspF.Com.0.Needed'")) << testing::PrintToString(problems());
    ASSERT_EQ(car.AxleF.ComModels.n, 1);
    EXPECT_NE(car.AxleF.ComModels.Entries[0].MdlLeft, nullptr);
    EXPECT_EQ(car.AxleF.ComModels.Entries[0].MdlRight, nullptr);
    EXPECT_EQ(counters.alive, 1);
}

TEST_F(KnCListTest, FailedCreationKeepsEarlierEntriesForTheDeletion)
{
    tInfos *inf = defaultCar();
    InfoSetStr(inf, "SuspF.Com.N", "2");
    InfoSetStr(inf, "SuspF.Com.0.Kind", "TestCom");
    InfoSetStr(inf, "SuspF.Com.1.Kind", "CoeffConstFr2");
    EXPECT_EQ(Car_Susp_NewPre(inf), -4);
    EXPECT_EQ(car.AxleF.ComModels.n, 1);
    EXPECT_EQ(counters.alive, 2); // the first compliance model, left and right
    Car_Susp_Delete();
    Car_Susp_Delete(); // a second deletion finds nothing
    EXPECT_EQ(car.AxleF.ComModels.n, 0);
    EXPECT_EQ(car.AxleF.ComModels.Entries, nullptr);
}

// The linear kinds through their descriptors on a front (0, 1) or rear (2, 3) pair: the defaults
// follow tz, "Arg" picks the second coordinate of Linear2D, and a right wheel reading the left
// data mirrors them (the rack's column once more than the others).
TEST_F(SuspTest, LinearKindsTakeDefaultsArgumentAndMirror)
{
    const struct {
        const char *name, *kind;
        bool rear;
        std::string keys; // under SuspF.Kin.0.
        int steer, opp;   // the answers Use_qSteer and Use_qCompOpp
        int q;            // the quantity checked
        double left[4];   // its Off, dqComp, dqCompOpp, dqSteer on the left wheel
        double right[4];  // and on the right wheel
    } cases[] = {
        // clang-format off
        {"no data", "Linear", false, "", 0, 0, SuspKin_lSpring, {0, -1, 0, 0}, {0, -1, 0, 0}},
        {"no data, stabilizer", "Linear", false, "", 0, 0, SuspKin_lStabi, {0, 1, 0, 0}, {0, 1, 0, 0}},
        {"lengths follow tz", "Linear", false, "L.tz = 0.01 0.9\n", 0, 0, SuspKin_lDamp,
         {0.01, -0.9, 0, 0}, {0.01, -0.9, 0, 0}},
        {"rack on a front axle", "Linear2D", false, "L.rz = 0.01 0.02 0.5\n", 1, 0, SuspKin_rz,
         {0.01, 0.02, 0, 0.5}, {-0.01, -0.02, 0, 0.5}},
        {"opposite wheel on a rear axle", "Linear2D", true, "L.rz = 0.01 0.02 0.5\n", 0, 1, SuspKin_rz,
         {0.01, 0.02, 0.5, 0}, {-0.01, -0.02, -0.5, 0}},
        {"steer asked for on a rear axle", "Linear2D", true, "Arg = compsteer\nL.tz = 0 1 0.3\n", 1, 0, SuspKin_tz,
         {0, 1, 0, 0.3}, {0, 1, 0, -0.3}},
        {"comp asked for on a front axle", "Linear2D", false, "Arg = comp\nL.tz = 0 1 0.3\n", 0, 1, SuspKin_lBuf,
         {0, -1, -0.3, 0}, {0, -1, -0.3, 0}},
        {"both", "Linear3D", false, "L.ty = 0.01 0.02 0.03 0.04\n", 1, 1, SuspKin_ty,
         {0.01, 0.02, 0.03, 0.04}, {-0.01, -0.02, -0.03, 0.04}},
        {"both, lengths", "Linear3D", false, "L.tz = 0 1 0.1 0.2\n", 1, 1, SuspKin_lSpring,
         {0, -1, -0.1, -0.2}, {0, -1, -0.1, 0.2}},
        // clang-format on
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (size_t b = 0, e; b < c.keys.size(); b = e + 1) {
            e = c.keys.find('\n', b);
            text += "SuspF.Kin.0." + c.keys.substr(b, e - b) + "\n";
        }
        owned.push_back(infoFromText(text + "SuspF.Kin.0.Kind = " + c.kind + "\n"));
        KindPair k;
        k.cfg[0].SuspNo = c.rear ? 2 : 0;
        k.cfg[1].SuspNo = c.rear ? 3 : 1;
        ASSERT_TRUE(k.make(owned.back(), ModelClass_SuspKnC_Kin, c.kind, "SuspF.Kin.0.Kind", "SuspF.Kin.0."))
            << testing::PrintToString(problems());
        k.calc(0.001); // at rest: Kin holds the offsets
        for (int s = 0; s < 2; s++) {
            EXPECT_EQ(k.cfg[s].Use_qSteer, c.steer) << s;
            EXPECT_EQ(k.cfg[s].Use_qCompOpp, c.opp) << s;
            const double *want = s == 0 ? c.left : c.right;
            const tSuspKnCIF &f = k.IF[s];
            const double got[4] = {f.Kin[c.q], f.dqComp[c.q], f.dqCompOpp[c.q], f.dqSteer[c.q]};
            for (int g = 0; g < 4; g++)
                EXPECT_NEAR(got[g], want[g], 1e-15) << "wheel " << s << " group " << g;
        }
    }
}

} // namespace
