// The compliance kinds: each reaches its settled displacement under constant loads with the lag of
// 0.01 s on both wheels (the right one from the left's data, mirrored), SetZero drops what the models
// before it added, rotations given in the order zyx are converted by quantity, and every kind
// refuses broken data with its message.
#include "knc_test_util.h"

#include "SuspPriv.h"
#include "Susp_KnC_Com.h"

#include <algorithm>
#include <cmath>

using namespace susptest;

namespace {

// Builds compliance data as text, creates a model for each wheel from it and compares the
// displacements in Com with values worked out by hand. L and LTable write the keys of the left
// wheel, ComplianceTest::make turns the text into a KindPair, and calc or calcOn then advances it
// by one time step under the loads set in IF. Keys are written for the left side only, so the
// right wheel shows whether mirroring works. The data of settleCases also serve the tests of the
// frame variants and of ValidSide.
const char *const kPre = "SuspF.Com.0.";

// Loads on the left and the right wheel carrier.
void setLoads(KindPair &k)
{
    // The loads differ in size between the sides, so a kind that reads the wrong wheel's load
    // gives a wrong number and not just a wrong sign.
    const double frc[2][3] = {{100, 1000, 3000}, {-200, -800, 2500}};
    const double trq[2][3] = {{20, -50, 30}, {-10, 40, -25}};
    const double damp[2] = {400, 300};
    // Opposite compressions put the two wheels on different stretches of a table over compression,
    // one on each side of 0.
    const double comp[2] = {0.025, -0.025};
    for (int s = 0; s < 2; s++) {
        for (int c = 0; c < 3; c++) {
            k.IF[s].Frc2WC[c] = frc[s][c];
            k.IF[s].Trq2WC[c] = trq[s][c];
        }
        k.IF[s].FrcDamp = damp[s];
        k.IF[s].qComp = comp[s];
    }
}

// One kind with its data and the displacements it must reach under the loads of setLoads.
struct SettleCase {
    const char *name;
    // May carry a version after a blank, as in "Displace1DFr2 1"; make splits it off to find the
    // kind.
    const char *kind;                                // the kind key's value
    std::string data;                                // keys under SuspF.Com.0.L.
    // A quantity that is not listed is expected to stay 0, so a case also fails when a load leaks
    // into another output.
    std::vector<std::pair<int, double>> left, right; // settled compliance per quantity
};

// L("Data.Name", "ty") gives the line "SuspF.Com.0.L.Data.Name = ty".
std::string L(const std::string &key, const std::string &value)
{
    return std::string(kPre) + "L." + key + " = " + value + "\n";
}

std::string LTable(const std::string &key, const std::vector<std::vector<double>> &rows)
{
    return tableKey(std::string(kPre) + "L." + key, rows);
}

// FrameVariantsAskForTheirFrame picks entries by index (0, 1, 3 and 5) and ValidSide uses entry 0,
// so a new case belongs at the end or those indices must follow.
std::vector<SettleCase> settleCases()
{
    // CoeffConst, ty: the left wheel gets (0.5 * 1000 + 0.1 * 100) * 1e-3 = 0.51, the right one
    // (0.5 * -800 - 0.1 * -200) * 1e-3 = -0.38. CoeffLin reads 0.55 at compression 0.025 and 0.45
    // at -0.025. DisplaceLin and Displace1D share one table, steeper for positive loads, to tell
    // the two ways of mirroring apart: at -800 N the first reads the table at -800 and gives ty =
    // -0.0008, the second reads it at +800, where it finds 0.0016, and turns the sign. Displace2D
    // reads 0.0008 - 0.00025 on the right and returns -0.00055.
    return {
        // ty per Frc.y keeps its sign on the mirrored wheel, ty per Frc.x changes it
        {"CoeffConst",
         "CoeffConstFr2",
         L("Data.Name", "tx ty tz rx ry rz") + L("Frc.Fac2SI", "1e-3 1e-3 1e-3 1e-3 1e-3 1e-3") +
             L("Trq.Fac2SI", "1e-3 1e-3 1e-3 1e-3 1e-3 1e-3") + L("Frc.y", "0 0.5 0 0 0 0") +
             L("Frc.x", "0 0.1 0 0 0 0") + L("FrcOpp.z", "0 0 0.2 0 0 0") + L("Trq.z", "0 0 0 0 0 2") +
             L("FrcDamp", "0 0 0 0 0.01 0"),
         {{SuspKin_ty, 0.51}, {SuspKin_tz, 0.5}, {SuspKin_rz, 0.06}, {SuspKin_ry, 0.004}},
         {{SuspKin_ty, -0.38}, {SuspKin_tz, 0.6}, {SuspKin_rz, -0.05}, {SuspKin_ry, 0.003}}},
        // coefficients over the compression (0.025 left, -0.025 right), which keeps its sign
        {"CoeffLin",
         "Coeff1DFr2",
         LTable("Arg0", {{-0.05}, {0}, {0.05}}) + L("Data.Name", "x ty tz") + L("Frc.Fac2SI", "1 1e-3 1e-3") +
             LTable("Frc.y.Data", {{0, 0.4, 0}, {0, 0.5, 0}, {0, 0.6, 0}}) +
             LTable("Frc.x.Data", {{0, 0.1, 0}, {0, 0.1, 0}, {0, 0.1, 0}}) +
             LTable("FrcDamp.Data", {{0, 0, 1e-3}, {0, 0, 1e-3}, {0, 0, 1e-3}}),
         {{SuspKin_ty, 0.56}, {SuspKin_tz, 0.0004}}, // the force factor scales FrcDamp too
         {{SuspKin_ty, -0.34}, {SuspKin_tz, 0.0003}}},
        // mirrored by the signs of the quantity and of the load: s(m) w(Frc.y) d(F)
        {"DisplaceLin",
         "DisplaceLinFr2",
         L("Arg", "Frc.y Trq.x") + LTable("Arg0", {{-2000}, {0}, {2000}}) + L("Data.Name", "ty rz") +
             LTable("Data", {{-0.002, 0.01}, {0, 0}, {0.004, -0.01}}),
         {{SuspKin_ty, 0.002}, {SuspKin_rz, -0.005}},
         {{SuspKin_ty, -0.0008}, {SuspKin_rz, 0.004}}},
        // mirrored exactly, load axis included: s(m) d(w F)
        {"Displace1D",
         "Displace1DFr2 1",
         L("Arg", "Frc.y") + LTable("Arg0", {{-2000}, {0}, {2000}}) + L("Data.Name", "ty rz") +
             LTable("Data", {{-0.002, 0.01}, {0, 0}, {0.004, -0.01}}),
         {{SuspKin_ty, 0.002}, {SuspKin_rz, -0.005}},
         {{SuspKin_ty, -0.0016}, {SuspKin_rz, 0.004}}},
        // the opposite wheel's load: signs where exactly one of mirrored data and opposite load holds
        {"DisplaceLin over the opposite load",
         "DisplaceLinearFr2",
         L("Arg", "FrcOpp.z") + LTable("Arg0", {{0}, {5000}}) + L("Data.Name", "ty tz") +
             L("Data.Fac2SI", "1e-3 1e-3") + LTable("Data", {{0, 0}, {2, 10}}),
         {{SuspKin_ty, 0.001}, {SuspKin_tz, 0.005}},
         {{SuspKin_ty, -0.0012}, {SuspKin_tz, 0.006}}},
        // ty = 1e-6 F + 0.01 q0; the mirrored wheel reads it at the reflected load
        {"Displace2D",
         "Displace2DFr2",
         L("Arg", "comp Frc.y") + LTable("Arg0", {{-0.05}, {0}, {0.05}}) + LTable("Arg1", {{-2000}, {2000}}) +
             L("Data.Name", "q F ty tz") +
             LTable("Data", {{-0.05, -2000, -0.0025, 0.001},
                             {-0.05, 2000, 0.0015, 0.001},
                             {0, -2000, -0.002, 0.001},
                             {0, 2000, 0.002, 0.001},
                             {0.05, -2000, -0.0015, 0.001},
                             {0.05, 2000, 0.0025, 0.001}}),
         {{SuspKin_ty, 0.00125}, {SuspKin_tz, 0.001}},
         {{SuspKin_ty, -0.00055}, {SuspKin_tz, 0.001}}},
    };
}

class ComplianceTest : public SuspTest {
protected:
    // The fixture keeps the parsed infos in owned, so callers must not delete the pointer they
    // get.
    tInfos *text(const std::string &t)
    {
        owned.push_back(infoFromText(t));
        return owned.back();
    }
    // Returns true only when both wheels got their model. The key holds the whole kindText,
    // version included, while the kind is looked up by the part before the blank; without a blank
    // find returns npos and substr takes the whole text.
    bool make(KindPair &k, const std::string &kindText, const std::string &data)
    {
        const std::string kindKey = std::string(kPre) + "Kind";
        tInfos *inf = text(kindKey + " = " + kindText + "\n" + data);
        const std::string kind = kindText.substr(0, kindText.find(' '));
        return k.make(inf, ModelClass_SuspKnC_Com, kind.c_str(), kindKey.c_str(), kPre);
    }
};

TEST_F(ComplianceTest, EveryKindSettlesWithTheLagOnBothWheels)
{
    // Five steps of 1 ms are half the lag of 0.01 s, early enough for a wrong time constant to
    // show.
    const double dt = 0.001, n = 5;
    for (const SettleCase &c : settleCases()) {
        SCOPED_TRACE(c.name);
        KindPair k;
        ASSERT_TRUE(make(k, c.kind, c.data)) << testing::PrintToString(problems());
        // The cases use Fr2 kinds throughout, and these ask for frame 0.
        EXPECT_EQ(k.cfg[0].FrcFrame, 0);
        setLoads(k);
        k.calc(0); // the check cycle after creation leaves the lag at rest
        for (const tSuspKnCIF &f : k.IF)
            for (double v : f.Com)
                EXPECT_EQ(v, 0);
        for (int i = 0; i < n; i++)
            k.calc(dt);
        // Each step leaves 0.01 / (0.01 + dt) = 0.909 of the remaining distance, the implicit form
        // of a first-order lag. After five steps 0.621 is left, so the share reached is 0.379. An
        // explicit step would leave 0.9 and fail here.
        const double share = 1 - std::pow(0.01 / (0.01 + dt), n);
        for (int s = 0; s < 2; s++)
            for (const auto &q : s == 0 ? c.left : c.right)
                EXPECT_NEAR(k.IF[s].Com[q.first], share * q.second, 1e-9 + 1e-6 * std::fabs(q.second))
                    << (s == 0 ? "left " : "right ") << SuspMod_GetKinName(q.first);
        // Another 2 s are 200 time constants, after which nothing of the lag can be seen in the
        // tolerance.
        for (int i = 0; i < 2000; i++)
            k.calc(dt);
        for (int s = 0; s < 2; s++) {
            double want[10] = {};
            for (const auto &q : s == 0 ? c.left : c.right)
                want[q.first] = q.second;
            // Goes through all ten quantities, not just the listed ones. The absolute 1e-9 is
            // needed for those expected to be 0, where the relative part vanishes.
            for (int m = 0; m < 10; m++)
                EXPECT_NEAR(k.IF[s].Com[m], want[m], 1e-9 + 1e-6 * std::fabs(want[m]))
                    << (s == 0 ? "left " : "right ") << SuspMod_GetKinName(m);
        }
    }
    EXPECT_TRUE(problems().empty()) << testing::PrintToString(problems());
}

// The frame variants differ only in the frame of the loads they ask for.
TEST_F(ComplianceTest, FrameVariantsAskForTheirFrame)
{
    const std::vector<SettleCase> cases = settleCases();
    // data is an index into settleCases. "CoeffLinFr2" takes the data that the settling test gives
    // to "Coeff1DFr2", and Displace1D runs here without the version number.
    const struct {
        const char *fr1, *fr2;
        size_t data;
    } kinds[] = {{"CoeffConstFr1", "CoeffConstFr2", 0},
                 {"CoeffLinFr1", "CoeffLinFr2", 1},
                 {"Displace1DFr1", "Displace1DFr2", 3},
                 {"Displace2DFr1", "Displace2DFr2", 5}};
    for (const auto &kd : kinds) {
        SCOPED_TRACE(kd.fr1);
        KindPair a, b;
        ASSERT_TRUE(make(a, kd.fr1, cases[kd.data].data));
        ASSERT_TRUE(make(b, kd.fr2, cases[kd.data].data));
        // Fr1 asks for frame 2 and Fr2 for frame 0; one is read from the left wheel's
        // configuration, the other from the right's.
        EXPECT_EQ(a.cfg[0].FrcFrame, 2);
        EXPECT_EQ(b.cfg[1].FrcFrame, 0);
        setLoads(a);
        setLoads(b);
        a.calc(0.001);
        b.calc(0.001);
        // The same numbers are handed in whatever frame was asked for, so the results must be
        // equal to the last bit. The right wheel is compared because its path includes the
        // mirroring.
        for (int m = 0; m < 10; m++)
            EXPECT_EQ(a.IF[1].Com[m], b.IF[1].Com[m]);
    }
}

// A SetZero entry drops what the models before it added to its quantities; later ones add again.
TEST_F(ComplianceTest, SetZeroClearsWhatCameBeforeIt)
{
    // No Fac2SI is given, so the coefficients act unscaled: 3000 N * 0.001 = 3 when settled.
    const std::string data = L("Data.Name", "tx ty tz rx ry rz") + L("Frc.z", "0.001 0.001 0.001 0.001 0.001 0.001");
    const struct {
        const char *names;
        std::vector<int> cleared;
    } cases[] = {{"tx rz", {SuspKin_tx, SuspKin_rz}}, {"ty", {SuspKin_ty}}, {"tx ~foo", {SuspKin_tx}}, {"", {}}};
    // The name "~foo" is unknown but passes without a message because of its "~"; a plain "foo" is
    // refused in BrokenDataAreRefusedWithTheirMessage. An empty list clears nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.names);
        KindPair before, zero, after;
        ASSERT_TRUE(make(before, "CoeffConstFr2", data));
        ASSERT_TRUE(make(after, "CoeffConstFr2", data));
        ASSERT_TRUE(make(zero, "SetZero", std::string(kPre) + "Data.Names = " + c.names + "\n"));
        setLoads(before);
        before.calc(0.001);
        // Runs on the interfaces of the first pair, as models of one suspension follow each other
        // in a cycle. The order before, zero, after is what the test is about.
        zero.calcOn(before.IF, 0.001);
        double cleared[10];
        // A copy is needed here since the next model adds to the same array.
        memcpy(cleared, before.IF[0].Com, sizeof cleared);
        after.calcOn(before.IF, 0.001);
        // 3 * 0.001 / 0.011 = 0.2727.
        const double one = 3000 * 0.001 * 0.001 / 0.011; // Frc.z after one step of the lag
        for (int m = 0; m < 6; m++) {
            const bool isCleared = std::find(c.cleared.begin(), c.cleared.end(), m) != c.cleared.end();
            EXPECT_NEAR(cleared[m], isCleared ? 0 : one, 1e-12) << SuspMod_GetKinName(m);
            // Each model has its own lag, so the last one adds a full first step whatever was
            // cleared: a cleared quantity ends at 0.2727, the others at twice that, 0.5455.
            EXPECT_NEAR(before.IF[0].Com[m], cleared[m] + one, 1e-12) << SuspMod_GetKinName(m);
        }
    }
    EXPECT_TRUE(problems().empty()) << testing::PrintToString(problems());
}

// With rotations given in the order zyx only rx, ry and rz are converted, whichever quantities are
// selected: lengths in the 4th to 6th outputs stay as they are.
TEST_F(ComplianceTest, ZyxRotationsAreConvertedByQuantity)
{
    const std::string RotOrderZyx = std::string(kPre) + "RotOrder = zyx\n";
    KindPair lin, disp, cc;
    // The 4th to 6th columns are lengths, so a conversion that went by position would mix them up
    // as if they were angles. rz is the only rotation selected; with rx and ry at zero the order
    // makes no difference, and it must come out as 0.3 * 3000 = 900.
    ASSERT_TRUE(make(lin, "CoeffLinFr2",
                     RotOrderZyx + LTable("Arg0", {{0}}) + L("Data.Name", "tx tz rz lSpring lDamp lBuf") +
                         LTable("Frc.z.Data", {{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}})));
    ASSERT_TRUE(make(disp, "DisplaceLinFr2",
                     RotOrderZyx + L("Arg", "Frc.z") + LTable("Arg0", {{0}, {1000}}) + L("Data.Name", "rx ry rz") +
                         LTable("Data", {{0, 0, 0}, {0.3, 0.4, 0.5}})));
    ASSERT_TRUE(make(cc, "CoeffConstFr2", RotOrderZyx + L("Data.Name", "rx ry rz") + L("Frc.z", "1e-4 2e-4 3e-4")));
    // 3000 steps of 1 ms are 300 time constants, so the settled values can be compared directly.
    for (KindPair *k : {&lin, &disp, &cc}) {
        setLoads(*k);
        for (int i = 0; i < 3000; i++)
            k->calc(0.001);
    }
    const double Fz = 3000;
    const double lengths[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}; // large enough to show a conversion
    const int qs[6] = {SuspKin_tx, SuspKin_tz, SuspKin_rz, SuspKin_lSpring, SuspKin_lDamp, SuspKin_lBuf};
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(lin.IF[0].Com[qs[i]], lengths[i] * Fz, 1e-4) << SuspMod_GetKinName(qs[i]);
    double r[3] = {0.3, 0.4, 0.5}; // the map's point at 1000 N, converted; 3000 N lies on its line
    // Converts in place, so r holds the expected angles from here on.
    vq::susp::rotZyxToZxy(r);
    double c[3] = {1e-4, 2e-4, 3e-4}; // the coefficients of one load column
    vq::susp::rotZyxToZxy(c);
    for (int a = 0; a < 3; a++) {
        // The expected value is three times the converted point, not the conversion of the tripled
        // angles. The two differ because the conversion is not linear, so the table has to be
        // converted before it is evaluated.
        EXPECT_NEAR(disp.IF[0].Com[SuspKin_rx + a], 3 * r[a], 1e-6);
        EXPECT_NEAR(cc.IF[0].Com[SuspKin_rx + a], c[a] * Fz, 1e-9);
        // Guards the test itself: if the conversion left the angles nearly as they were, the
        // checks above would also pass without one.
        EXPECT_GT(std::fabs(r[a] - 0.1 * (a + 3)), 1e-3); // the conversion changed them
    }
}

TEST_F(ComplianceTest, ValidSideLeavesTheOtherWheelWithoutInstance)
{
    KindPair k;
    // make returns false here because the right wheel has no model, although nothing went wrong. A
    // false result alone is therefore no error; the empty log shows the difference.
    EXPECT_FALSE(make(k, "CoeffConstFr2", std::string(kPre) + "ValidSide = left\n" + settleCases()[0].data));
    EXPECT_NE(k.mdl[0], nullptr);
    EXPECT_EQ(k.mdl[1], nullptr);
    EXPECT_TRUE(problems().empty()) << testing::PrintToString(problems());
}

// The name goes into the trace only and may contain blanks. The message can be a part of the
// logged text.
struct RefusedCase {
    const char *name;
    const char *kind;
    std::string data;
    const char *message;
};

TEST_F(ComplianceTest, BrokenDataAreRefusedWithTheirMessage)
{
    // Blocks of valid keys, to which a case adds its defect: cc and lin select two quantities,
    // disp has two load points and one quantity, d2 spans a grid of 2 x 2 points. d2data matches
    // d2 with four rows, each holding both arguments and one value, the first argument changing
    // slowest.
    const std::string cc = L("Data.Name", "tx ty");
    const std::string lin = LTable("Arg0", {{0}, {0.1}}) + L("Data.Name", "tx ty");
    const std::string disp = L("Arg", "Frc.y") + LTable("Arg0", {{0}, {1000}}) + L("Data.Name", "ty");
    const std::string d2 = LTable("Arg0", {{0}, {0.1}}) + LTable("Arg1", {{-1000}, {1000}});
    const std::string d2data = LTable("Data", {{0, -1, 0}, {0, 1, 0}, {0.1, -1, 0}, {0.1, 1, 0}});
    // Messages name the model, which need not be the kind in the key: CoeffLinFr1 reports as
    // 'Coeff1D'. Row counts must fit the support points exactly, so three rows on two compressions
    // are refused as well as one row on two loads. Three values for two columns can't form whole
    // rows and count as a syntax error. Displace2D needs at least two points on its first axis,
    // the two argument columns first, and its quantities in the fixed order, so "tz ty" is
    // refused.
    const RefusedCase cases[] = {
        {"CoeffConst rotation order", "CoeffConstFr2", std::string(kPre) + "RotOrder = xyz\n" + cc + L("Frc.x", "1 1"),
         "Suspension KnC 'CoeffConst' front left: Model supports only RotOrder 'zyx' or 'zxy'"},
        {"CoeffConst without quantity", "CoeffConstFr2", L("Data.Name", "a b") + L("Frc.x", "1 1"),
         "Suspension KnC 'CoeffConst' front left: No coordinate selected, key 'SuspF.Com.0.L.Data.Name'"},
        {"CoeffConst coefficients of two rows", "CoeffConstFr1", cc + LTable("Frc.x", {{1, 1}, {2, 2}}),
         "Suspension KnC 'CoeffConst' front left: Wrong number of values, key 'SuspF.Com.0.L.Frc.x'"},
        {"CoeffConst factors of two rows", "CoeffConstFr1", cc + LTable("Trq.Fac2SI", {{1, 1}, {2, 2}}),
         "Suspension KnC 'CoeffConst' front left: Wrong number of values, key 'SuspF.Com.0.L.Trq.Fac2SI'"},
        {"CoeffConst broken table", "CoeffConstFr1", cc + L("Frc.y", "1 2 3"),
         "Wrong number of elements or syntax error in 'SuspF.Com.0.L.Frc.y'"},
        {"SetZero with eleven names", "SetZero",
         std::string(kPre) + "Data.Names = tx ty tz rx ry rz lSpring lDamp lBuf lStabi tx\n",
         "Suspension KnC 'SetZero' front left 'SetZero': Too many quantity defined"},
        {"SetZero with an unknown name", "SetZero", std::string(kPre) + "Data.Names = tx foo\n",
         "Suspension KnC 'SetZero' front left 'SetZero': Unknown quantity name 'foo'"},
        {"CoeffLin without coefficients", "CoeffLinFr1", lin,
         "Suspension KnC 'Coeff1D' front left: No compliance force selected, keys 'SuspF.Com.0.*'"},
        {"CoeffLin with a row too many", "CoeffLinFr1", lin + LTable("Trq.y.Data", {{0, 0}, {0, 0}, {0, 0}}),
         "Suspension KnC 'Coeff1D' front left: Wrong mapping dimension, found 3 points in 2 columns, expected 2, key "
         "'SuspF.Com.0.L.Trq.y.Data'"},
        {"CoeffLin broken table", "CoeffLinFr1", lin + L("Frc.x.Data", "1 2 3"),
         "Suspension KnC 'Coeff1D' front left: Can't get mapping data, 2 columns, key 'SuspF.Com.0.L.Frc.x.Data'"},
        {"CoeffLin compression not rising", "CoeffLinFr1",
         LTable("Arg0", {{0.1}, {0}}) + L("Data.Name", "tx ty") + LTable("Frc.x.Data", {{0, 0}, {0, 0}}),
         "Suspension KnC 'Coeff1D' front left: Can't create coefficient mapping, key 'SuspF.Com.0.L.Frc.x.Data'"},
        {"CoeffLin without compression points", "CoeffLinFr1", L("Data.Name", "tx") + LTable("Frc.x.Data", {{0}}),
         "Missing entry 'SuspF.Com.0.L.Arg0'"},
        {"Displace1D version 2", "Displace1DFr1 2", disp + LTable("Data", {{0}, {1}}),
         "Suspension KnC 'Displace1D': Unsupported version (got 2, expected 0..1)"},
        {"DisplaceLin unknown load", "DisplaceLinFr1", L("Arg", "Frc.w") + LTable("Arg0", {{0}}) + L("Data.Name", "ty"),
         "Suspension KnC 'DisplaceLin' front left: Unsupported force argument 'Frc.w', key 'SuspF.Com.0.L.Arg'"},
        {"DisplaceLin without Arg", "DisplaceLinFr1", LTable("Arg0", {{0}}) + L("Data.Name", "ty"),
         "Suspension KnC 'DisplaceLin' front left: Unsupported force argument '', key 'SuspF.Com.0.L.Arg'"},
        {"DisplaceLin a row short", "DisplaceLinFr1", disp + LTable("Data", {{0}}),
         "Suspension KnC 'DisplaceLin' front left: Wrong mapping dimension, found 1 rows in 1 columns, expected 2 "
         "rows, "
         "key 'SuspF.Com.0.L.Data'"},
        {"DisplaceLin without data", "DisplaceLinFr1", disp,
         "Suspension KnC 'DisplaceLin' front left: Can't get mapping data, 1 columns, key 'SuspF.Com.0.L.Data'"},
        {"Displace2D the same vertical load twice", "Displace2DFr1",
         L("Arg", "Frc.z Frc.z") + d2 + L("Data.Name", "a b ty") + d2data,
         "Suspension KnC 'Displace2D' front left: Unsupported first argument 'Frc.z', key 'SuspF.Com.0.L.Arg'"},
        {"Displace2D two loads", "Displace2DFr1", L("Arg", "Frc.y Frc.x") + d2 + L("Data.Name", "a b ty") + d2data,
         "Suspension KnC 'Displace2D' front left: Unsupported force argument 'Frc.x', key 'SuspF.Com.0.L.Arg'"},
        {"Displace2D one point", "Displace2DFr1",
         L("Arg", "comp Frc.y") + LTable("Arg0", {{0}}) + LTable("Arg1", {{0}, {1}}),
         "Suspension KnC 'Displace2D' front left: first argument must have as minimum 2 values, key "
         "'SuspF.Com.0.L.Arg0'"},
        {"Displace2D a row too many", "Displace2DFr1",
         L("Arg", "comp Frc.y") + d2 + L("Data.Name", "a b ty") +
             LTable("Data", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}),
         "Suspension KnC 'Displace2D' front left: Wrong mapping dimension, found 5 points in 3 columns, expected 2 x 2 "
         "= 4, "
         "key 'SuspF.Com.0.L.Data'"},
        {"Displace2D quantities before the arguments", "Displace2DFr1",
         L("Arg", "comp Frc.y") + d2 + L("Data.Name", "ty a b") + d2data,
         "Suspension KnC 'Displace2D' front left: The columns of 'SuspF.Com.0.L.Data' must be the two arguments "
         "followed by "
         "the selected quantities in the order tx ty tz rx ry rz lSpring lDamp lBuf lStabi, key "
         "'SuspF.Com.0.L.Data.Name'"},
        {"Displace2D quantities out of order", "Displace2DFr1",
         L("Arg", "comp Frc.y") + d2 + L("Data.Name", "a b tz ty") +
             LTable("Data", {{0, -1, 0, 0}, {0, 1, 0, 0}, {0.1, -1, 0, 0}, {0.1, 1, 0, 0}}),
         "Suspension KnC 'Displace2D' front left: The columns of 'SuspF.Com.0.L.Data' must be"},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The captured lines are shared by all cases; without clearing them the message of an
        // earlier case could satisfy a later one.
        vqtest::LogCapture::lines().clear();
        KindPair k;
        EXPECT_FALSE(make(k, c.kind, c.data));
        EXPECT_EQ(k.mdl[0], nullptr);
        EXPECT_TRUE(logged(c.message)) << testing::PrintToString(problems());
    }
}

// Displace2D over the steering rack, and over a load of both wheels: a mirrored wheel reads the map
// at the reflected rack travel and loads; the map holds its border values outside the grid.
TEST_F(ComplianceTest, Displace2DOverRackAndOverTheLoadsOfBothWheels)
{
    // rz = f(x1) + 1e-6 x2 with f = 0, 0.01, 0 at 0, 0.01, 0.03: re-sampled onto 0, 0.015, 0.03,
    // where f(0.015) is the interpolation between the points at 0.01 and 0.03
    const std::string rack = LTable("Arg0", {{0}, {0.01}, {0.03}}) + LTable("Arg1", {{-1000}, {1000}}) +
                             L("Data.Name", "a b rz") +
                             LTable("Data", {{0, -1000, -0.001},
                                             {0, 1000, 0.001},
                                             {0.01, -1000, 0.009},
                                             {0.01, 1000, 0.011},
                                             {0.03, -1000, -0.001},
                                             {0.03, 1000, 0.001}});
    // rz = 1e-5 x1 + 1e-6 x2
    const std::string loads = LTable("Arg0", {{-1000}, {0}, {1000}}) + LTable("Arg1", {{-1000}, {1000}}) +
                              L("Data.Name", "a b rz") +
                              LTable("Data", {{-1000, -1000, -0.011},
                                              {-1000, 1000, -0.009},
                                              {0, -1000, -0.001},
                                              {0, 1000, 0.001},
                                              {1000, -1000, 0.009},
                                              {1000, 1000, 0.011}});
    KindPair steer, both, twice;
    ASSERT_TRUE(make(steer, "Displace2DFr2", L("Arg", "steer FrcOpp.y") + rack));
    ASSERT_TRUE(make(both, "Displace2DFr2", L("Arg", "Frc.y FrcOpp.y") + loads));
    // Naming Frc.y twice is allowed and takes the second one from the opposite wheel, so this pair
    // must give the same as "Frc.y FrcOpp.y".
    ASSERT_TRUE(make(twice, "Displace2DFr2", L("Arg", "Frc.y Frc.y") + loads));
    for (KindPair *k : {&steer, &both, &twice}) {
        // Both wheels get the same rack travel but opposite lateral forces. Reflected, the right
        // wheel sees the left's forces, while its rack travel becomes -0.015.
        k->IF[0].qSteer = k->IF[1].qSteer = 0.015;
        k->IF[0].Frc2WC[1] = 500;
        k->IF[1].Frc2WC[1] = -500;
        for (int i = 0; i < 3000; i++)
            k->calc(0.001);
    }
    // f(0.015) lies a quarter of the way from 0.01 at 0.01 down to 0 at 0.03, which is 0.0075. The
    // opposite wheel's -500 N add -0.0005.
    EXPECT_NEAR(steer.IF[0].Com[SuspKin_rz], 0.0075 - 0.0005, 1e-7);
    // The left wheel's 500 N are reflected to -500 and give -0.0005; rz then changes its sign on
    // the mirrored side, which leaves +0.0005.
    EXPECT_NEAR(steer.IF[1].Com[SuspKin_rz], -(0 - 0.0005), 1e-7); // at rack -0.015, held at 0
    steer.IF[0].qSteer = 0.01;
    for (int i = 0; i < 3000; i++)
        steer.calc(0.001);
    // Rack travel 0.01 is a point of the given data with f = 0.01, but not of the evenly spaced
    // grid. There the value lies on the line from 0 to 0.0075 at 0.015, two thirds of the way:
    // 0.005.
    EXPECT_NEAR(steer.IF[0].Com[SuspKin_rz], 0.005 - 0.0005, 1e-7); // on the grid's straight line
    for (KindPair *k : {&both, &twice}) {
        // x1 = 500 gives 0.005 and x2 = -500 gives -0.0005. Had the pair "Frc.y Frc.y" used the
        // wheel's own load twice, the sum would be 0.0055.
        EXPECT_NEAR(k->IF[0].Com[SuspKin_rz], 0.005 - 0.0005, 1e-7);
        EXPECT_NEAR(k->IF[1].Com[SuspKin_rz], -(0.005 - 0.0005), 1e-7);
    }
}

} // namespace
