// MagicFormulaTest.cpp — the kinds MF52 and MF61: forces and torques against values worked out
// apart from the code (tests/data/tire/mf_reference.py), the same forces from infofile keys and
// from a tire property file, mirroring, the input stage (relaxation, ranges, road friction, calc
// modes), the 6.1 vertical load, the file checks and the quantities.
#include "TireTestUtil.h"

#include "ParamGet.h"
#include "PathUtils.h"
#include "VqTestScratch.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <vector>

using namespace tiretest;

namespace {

struct RefCase {
    std::string name, set, overrides;
    int useMode = 0, steps = 0;
    double Vx, Vy, omega, FzIn, rLoaded, gamma, psiDot, pressBar, mu;
    double Fz, Re, Fx, Fy, Mx, My, Mz;
};

std::vector<RefCase> readReference()
{
    std::ifstream in(dataDir() + "/mf_reference.tsv");
    std::vector<RefCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        RefCase c;
        s >> c.name >> c.set >> c.useMode >> c.overrides >> c.steps >> c.Vx >> c.Vy >> c.omega >> c.FzIn >> c.rLoaded >>
            c.gamma >> c.psiDot >> c.pressBar >> c.mu >> c.Fz >> c.Re >> c.Fx >> c.Fy >> c.Mx >> c.My >> c.Mz;
        EXPECT_FALSE(s.fail()) << line;
        cases.push_back(c);
    }
    return cases;
}

bool isMF61(const std::string &set)
{
    return set.rfind("mf61", 0) == 0;
}

std::string identOf(const std::string &set)
{
    return isMF61(set) ? "FileIdent = Velmotra-Tire-MF61 1\n" : "FileIdent = Velmotra-Tire-MF52 3\n";
}

void *newMF(tInfos *inf, int tireNo = 0, int side = 1, int twin = 0)
{
    const char *ident = iGetStrOpt(inf, "FileIdent", "");
    bool v61 = std::strstr(ident, "MF61") != nullptr;
    return v61 ? MagicFormula_New_61(inf, dataDir().c_str(), tireNo, side, twin)
               : MagicFormula_New_52(inf, dataDir().c_str(), tireNo, side, twin);
}

// Parameter text of a tire that takes its coefficients from a property file of the data sets.
std::string propertyFileTire(const std::string &set, int useMode, const std::string &extra = "")
{
    return identOf(set) + "AdamsPropertyFile = " + set + ".tir\nModel.USE_MODE = " + std::to_string(useMode) + "\n" +
           extra;
}

struct State {
    double vx = 20, alpha = 0, kappa = 0, fz = 4000, gamma = 0, psiDot = 0, mu = 1;
};

// One steady-state step at a slip; the wheel speed comes from the slip through the tire's radius.
tTireIF steadyStep(void *tire, const State &s, double re)
{
    tTireIF IF = driving(s.vx, s.alpha, s.vx * (1 + s.kappa) / re, s.fz, TireCalcSteadyState);
    IF.InclinAngle = s.gamma;
    IF.Rim_turnv = s.psiDot;
    IF.muRoad = s.mu;
    MagicFormula_Calc(tire, &IF, 0.001);
    return IF;
}

void expectNear(double got, double want, const std::string &what)
{
    EXPECT_NEAR(got, want, 1e-8 * std::max(1.0, std::fabs(want))) << what;
}

class MagicFormula : public TireTest {};

TEST_F(MagicFormula, ForcesAndTorquesMatchIndependentValues)
{
    const std::vector<RefCase> cases = readReference();
    ASSERT_GE(cases.size(), 30u);
    for (const RefCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string extra;
        if (c.overrides != "-") {
            std::istringstream ov(c.overrides);
            for (std::string kv; std::getline(ov, kv, ';');)
                extra += kv.replace(kv.find('='), 1, " = ") + "\n";
        }
        Params p(propertyFileTire(c.set, c.useMode, extra));
        Instance t(newMF(p), MagicFormula_Delete);
        ASSERT_TRUE(t);
        tTireIF IF;
        std::memset(&IF, 0, sizeof IF);
        IF.P_v0_W[0] = c.Vx;
        IF.P_v0_W[1] = c.Vy;
        IF.Rim_rotv = c.omega;
        IF.Frc_W[2] = c.FzIn;
        IF.rLoaded = c.rLoaded;
        IF.InclinAngle = c.gamma;
        IF.Rim_turnv = c.psiDot;
        IF.muRoad = c.mu;
        IF.CalcMode = c.steps > 0 ? TireCalcSim : TireCalcSteadyState;
        for (int i = 0; i < std::max(c.steps, 1); ++i) {
            IF.Frc_W[2] = c.FzIn;
            ASSERT_EQ(MagicFormula_Calc(t.p, &IF, 0.001), 0);
        }
        expectNear(IF.Frc_W[2], c.Fz, "Fz");
        expectNear(IF.rBelt_eff, c.Re, "Re");
        expectNear(IF.Frc_W[0], c.Fx, "Fx");
        expectNear(IF.Frc_W[1], c.Fy, "Fy");
        expectNear(IF.Trq_W[0], c.Mx, "Mx");
        expectNear(IF.Trq_W[1], -c.My, "My"); // rolling forward: against the rotation
        expectNear(IF.Trq_W[2], c.Mz, "Mz");
    }
}

// The same coefficients as keys of the tire parameter file and in a property file it names.
TEST_F(MagicFormula, KeysAndPropertyFileGiveTheSameForces)
{
    const State states[] = {{20, 0.05, -0.03, 4200, 0.02, 0, 0.9}, {15, -0.2, 0.12, 6100, -0.04, 0.5, 1}};
    for (const char *set : {"mf61_a", "mf61_b", "mf52_a", "mf52_b"}) {
        SCOPED_TRACE(set);
        Params fromTir(propertyFileTire(set, 5));
        Params fromKeys("");
        ASSERT_EQ(InfoRead(nullptr, fromKeys, (dataDir() + "/" + set + ".keys").c_str()), 0);
        InfoSetStr(fromKeys, "Model.USE_MODE", "5");
        Instance a(newMF(fromTir), MagicFormula_Delete), b(newMF(fromKeys), MagicFormula_Delete);
        ASSERT_TRUE(a && b);
        for (const State &s : states) {
            tTireIF ia = steadyStep(a.p, s, a.head()->KinRollRadius);
            tTireIF ib = steadyStep(b.p, s, a.head()->KinRollRadius);
            EXPECT_NE(ia.Frc_W[0], 0);
            EXPECT_EQ(std::memcmp(ia.Frc_W, ib.Frc_W, sizeof ia.Frc_W), 0);
            EXPECT_EQ(std::memcmp(ia.Trq_W, ib.Trq_W, sizeof ia.Trq_W), 0);
            EXPECT_EQ(ia.rBelt_eff, ib.rBelt_eff);
        }
        EXPECT_EQ(a.head()->KinRollRadius, b.head()->KinRollRadius);
        EXPECT_EQ(a.head()->Radial_Stiffness, b.head()->Radial_Stiffness);
    }
}

// Left-side data on a right wheel: the wheel's slip angle, camber and turn are those of the left
// tire mirrored, and lateral force, overturning and aligning torque come back mirrored.
TEST_F(MagicFormula, LeftDataOnARightWheelIsMirrored)
{
    for (const char *set : {"mf61_b", "mf52_b"}) {
        SCOPED_TRACE(set);
        // one handle per tire, as the shell reads them: New writes the header keys into it
        Params pr(propertyFileTire(set, 5, "Side = left\n")), pl(propertyFileTire(set, 5, "Side = left\n"));
        Instance right(newMF(pr, 1, -1), MagicFormula_Delete), left(newMF(pl, 0, 1), MagicFormula_Delete);
        ASSERT_TRUE(right && left);
        const State s{18, 0.07, 0.05, 5000, 0.03, 0.4, 1};
        State m = s;
        m.alpha = -s.alpha;
        m.gamma = -s.gamma;
        m.psiDot = -s.psiDot;
        tTireIF r = steadyStep(right.p, s, right.head()->KinRollRadius);
        tTireIF l = steadyStep(left.p, m, right.head()->KinRollRadius);
        EXPECT_DOUBLE_EQ(r.Frc_W[0], l.Frc_W[0]);
        EXPECT_DOUBLE_EQ(r.Frc_W[1], -l.Frc_W[1]);
        EXPECT_DOUBLE_EQ(r.Trq_W[0], -l.Trq_W[0]);
        EXPECT_DOUBLE_EQ(r.Trq_W[1], l.Trq_W[1]);
        EXPECT_DOUBLE_EQ(r.Trq_W[2], -l.Trq_W[2]);
        EXPECT_DOUBLE_EQ(r.Alpha, s.alpha); // the wheel's own slip angle goes out
        EXPECT_NE(r.Frc_W[1], 0);
    }
}

TEST_F(MagicFormula, FileIdentAndFitTypeChecks)
{
    struct Case {
        std::string text;
        const char *error; // null: New succeeds
    } cases[] = {
        {"FileIdent = Velmotra-Tire-MF52 2\nAdamsPropertyFile = mf52_a.tir\n", nullptr},
        {"FileIdent = Velmotra-Tire-MF52 3\nAdamsPropertyFile = mf52_a.tir\nModel.FITTYP = 5\n", nullptr},
        {"FileIdent = Velmotra-Tire-MF52\nAdamsPropertyFile = mf52_a.tir\n", nullptr},
        {"FileIdent = Velmotra-Tire-MF52 1\nAdamsPropertyFile = mf52_a.tir\n",
         "Tire 0 MF52: Wrong version (got 'Velmotra-Tire-MF52 1', expected 'Velmotra-Tire-MF52 3')"},
        {"FileIdent = Velmotra-Tire-MF61 1\nAdamsPropertyFile = mf61_a.tir\nModel.FITTYP = 6\n",
         "Tire 0 MF61: Wrong fit type (got 6, expected 61)"},
        {"FileIdent = Velmotra-Tire-MF52 3\nAdamsPropertyFile = mf61_a.tir\n",
         "Tire 0 MF52: Wrong fit type (got 61, expected 6)"},
        {"FileIdent = Tire-MF61 1\n", "Tire 0 MF61: Wrong syntax in tire kind information (FileIdent=Tire-MF61 1)"},
        {"FileIdent = Velmotra-Tire-MF61 1\nAdamsPropertyFile = mf61_a.tir\nModel.USE_MODE = 7\n",
         "Tire 0 MF61: Unsupported 'Model.USE_MODE' 7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        log.clear();
        Params p(c.text);
        bool v61 = c.text.find("MF61") != std::string::npos;
        Instance t(v61 ? MagicFormula_New_61(p, dataDir().c_str(), 0, 1, 0)
                       : MagicFormula_New_52(p, dataDir().c_str(), 0, 1, 0),
                   MagicFormula_Delete);
        EXPECT_EQ(bool(t), c.error == nullptr) << testing::PrintToString(log.problems());
        if (c.error) {
            EXPECT_TRUE(log.has(c.error, LogKind_Err)) << testing::PrintToString(log.problems());
        }
    }
    Params kind("FileIdent = Velmotra-Tire-MF52 3\n");
    Instance t(MagicFormula_New_61(kind, "", 0, 1, 0), MagicFormula_Delete);
    EXPECT_FALSE(t);
    EXPECT_TRUE(log.has("Tire 0 MF61: Wrong Kind (got 'MF52', expected 'MF61')"));
}

TEST_F(MagicFormula, WrongKeysAreAllReportedAndFailNew)
{
    Params p(propertyFileTire("mf61_a", 14,
                              "Vertical.FNOMIN = -10\nScale.LFZO = 0\nStructur.LATERAL_STIFFNESS = 0\n"
                              "Dim.RIM_RADIUS = \nUnits.ANGLE = grad\nVertical.Q_RE0 = 0\n"));
    Instance t(newMF(p), MagicFormula_Delete);
    EXPECT_FALSE(t);
    for (const char *msg :
         {"Tire 0 MF61: 'Vertical.FNOMIN' must be positive", "Tire 0 MF61: 'Scale.LFZ0' isn't allowed to be zero",
          "Tire 0 MF61: 'Structur.LATERAL_STIFFNESS' isn't allowed to be zero",
          "Tire 0 MF61: 'Vertical.Q_RE0' isn't allowed to be zero", "No value 'Dim.RIM_RADIUS'",
          "MF-Tire No0: Unknown angle unit 'grad', assuming radians",
          "Tire 0 MF61: Initialization failed, file 'memory block'"})
        EXPECT_TRUE(log.has(msg)) << msg << testing::PrintToString(log.problems());
}

// The angle unit's warnings name the keys and both files they may come from: an unknown unit, and
// ranges in radians past a quarter turn (degrees written as radians).
TEST_F(MagicFormula, AngleUnitWarningsNameTheKeysAndTheFiles)
{
    const struct {
        const char *keys, *warning;
    } cases[] = {
        {"Units.ANGLE = grad\n", "MF-Tire No0: Unknown angle unit 'grad', assuming radians, key 'Units.ANGLE', file '"},
        {"Range.ALPMAX = 15\n",
         "MF-Tire No0: Specified sideslip range does not correspond to specified angle unit (-1.57...15.00 rad), keys "
         "'Range.ALPMIN' and 'Range.ALPMAX' with 'Units.ANGLE', file '"},
        {"Range.CAMMIN = -10\n",
         "MF-Tire No0: Specified inclination angle range does not correspond to specified angle unit (-10.00...0.26 "
         "rad), keys 'Range.CAMMIN' and 'Range.CAMMAX' with 'Units.ANGLE', file '"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        log.clear();
        Params p(propertyFileTire("mf61_a", 14, c.keys));
        Instance t(newMF(p), MagicFormula_Delete);
        EXPECT_TRUE(t);
        const std::vector<std::string> lines = log.problems();
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const std::string &l) { return l.find(c.warning) != std::string::npos; });
        ASSERT_NE(line, lines.end()) << testing::PrintToString(lines);
        EXPECT_NE(line->find("property file '"), std::string::npos) << *line;
        EXPECT_NE(line->find("mf61_a.tir'"), std::string::npos) << *line;
    }
    log.clear();
    Params degrees(propertyFileTire("mf61_a", 14, "Units.ANGLE = deg\nRange.ALPMAX = 15\n"));
    Instance t(newMF(degrees), MagicFormula_Delete);
    EXPECT_TRUE(t);
    EXPECT_TRUE(log.problems().empty()) << testing::PrintToString(log.problems());
}

// The same forces and torques at a few states, bit for bit.
void expectSameForces(void *a, void *b, double re)
{
    const State states[] = {{20, 0.05, -0.03, 4200, 0.02, 0, 0.9}, {15, -0.2, 0.12, 6100, -0.04, 0.5, 1}};
    for (const State &s : states) {
        const tTireIF ia = steadyStep(a, s, re), ib = steadyStep(b, s, re);
        EXPECT_NE(ia.Frc_W[1], 0);
        EXPECT_EQ(std::memcmp(ia.Frc_W, ib.Frc_W, sizeof ia.Frc_W), 0);
        EXPECT_EQ(std::memcmp(ia.Trq_W, ib.Trq_W, sizeof ia.Trq_W), 0);
    }
}

// A coefficient the kind reads is one finite number within a tire's bounds; before, "Lat.PDY1 =
// 1e308" ended in the body equations without a key named. One the use mode or the fit type leaves
// unread ("Turn.QBRP1 = -inf" without turn slip) changes nothing: it warns, and the forces are
// those of the file without it.
TEST_F(MagicFormula, CoefficientsTheKindReadsAreNumbersWithinATiresBounds)
{
    const struct {
        const char *keys, *message;
        bool read;
    } cases[] = {
        {"Lat.PDY2 = 0.5 0.6\n", "Tire 0 MF61: Value of 'Lat.PDY2' is not a number: '0.5 0.6'", true},
        {"Lat.PDY1 = 1e308\n",
         "Tire 0 MF61: Value of 'Lat.PDY1' is beyond what a tire has (a magnitude below 1e+06): '1e308'", true},
        {"Vertical.VERTICAL_STIFFNESS = 3e9\n",
         "Value of 'Vertical.VERTICAL_STIFFNESS' is beyond what a tire has (a magnitude below 1e+09): '3e9'", true},
        {"muRoad = 1e300\n", "Value of 'muRoad' is beyond what a tire has (a magnitude below 1e+09): '1e300'", true},
        {"Range.FZMAX = inf\n", "Tire 0 MF61: Value of 'Range.FZMAX' is not a finite number: 'inf'", true},
        {"Turn.QBRP1 = -inf\n", "value of 'Turn.QBRP1' is not a finite number: '-inf'", false},
        {"Structur.YAW_STIFFNESS = inf\n", "value of 'Structur.YAW_STIFFNESS' is not a finite number: 'inf'", false},
        {"Inertia.IXX = \uff10.391\n", "value of 'Inertia.IXX' is not a number: '\uff10.391'", false},
        {"Contact.PA1 = x\n", "value of 'Contact.PA1' is not a number: 'x'", false},
    };
    Params plainKeys(propertyFileTire("mf61_a", 4));
    Instance plain(newMF(plainKeys), MagicFormula_Delete);
    ASSERT_TRUE(plain);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        log.clear();
        LogReset(); // a start each: the warnings of one start are few
        Params p(propertyFileTire("mf61_a", 4, c.keys));
        Instance t(newMF(p), MagicFormula_Delete);
        EXPECT_EQ(bool(t), !c.read);
        if (c.read) {
            EXPECT_TRUE(
                log.has(std::string(c.message) + ", file 'memory block', property file '" + dataDir() + "/mf61_a.tir'",
                        LogKind_Err))
                << testing::PrintToString(log.problems());
            continue;
        }
        EXPECT_EQ(log.problems(), std::vector<std::string>{"W1 Tire 0 MF61 does not read these keys of file 'memory "
                                                           "block', so their lines change nothing: " +
                                                           std::string(c.message)});
        if (t)
            expectSameForces(plain.p, t.p, plain.head()->KinRollRadius);
    }
    // The law's word is no coefficient; a comment behind a number is none of it.
    log.clear();
    Params p(propertyFileTire("mf61_a", 4, "Roll.Kind = TrqLoadVel\nLat.PDY1 = 0.9 # a bit less\n"));
    Instance t(newMF(p), MagicFormula_Delete);
    EXPECT_TRUE(t) << testing::PrintToString(log.problems());
    EXPECT_TRUE(log.problems().empty()) << testing::PrintToString(log.problems());
    // The check looks at the keys without reading them: a misspelt one is still named.
    Params misspelt(propertyFileTire("mf61_a", 5, "Contact.Q_RAA1 = 0.7\n"));
    InfoTraceReads(misspelt);
    Instance m(newMF(misspelt), MagicFormula_Delete);
    EXPECT_TRUE(m) << testing::PrintToString(log.problems());
    char **found = InfoTraceReadsEnd(misspelt);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found[0], "Contact.Q_RAA1\tContact.Q_RA1");
    InfoFreeTxt(found);
}

EditedTir editTir(const std::string &set, const std::string &so, const std::string &with)
{
    return editedCopy(dataDir() + "/" + set + ".tir", so, with);
}

// A line of a key the kind reads that is no value as written refuses the tire, naming the property
// file, the line and the key.
TEST_F(MagicFormula, PropertyFileLinesOfKeysTheKindReadsAreRefusedNamingTheLine)
{
    const struct {
        const char *so, *with;
        int useMode, offset; // of the line named from the first one put in
        const char *why;
    } cases[] = {
        {"FNOMIN ", "FNOMIN = 4850 9999", 4, 0, "'FNOMIN' in [VERTICAL]: more than one value: '4850 9999'"},
        {"RHY1 ", "RHY1 = 9.5\ve-3", 4, 0,
         "'RHY1' in [LATERAL_COEFFICIENTS]: a control character cuts the number '9.5\\x0be-3'"},
        {"PDY1 ", "PDY1 = 1e308", 4, 0,
         "'PDY1' in [LATERAL_COEFFICIENTS]: 1e308 is beyond what a tire has (a magnitude below 1e+06)"},
        {"QBRP1 ", "QBRP1 = -inf", 5, 0, "'QBRP1' in [TURNSLIP_COEFFICIENTS]: '-inf' is not a number"},
        {"ANGLE ", "ANGLE = degrees", 4, 0,
         "'ANGLE' in [UNITS]: 'degrees' stands without quotes, so it is read as an empty value"},
        {"FITTYP ", "FITTYP = 61 61", 4, 0, "'FITTYP' in [MODEL]: more than one value: '61 61'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.with);
        log.clear();
        const EditedTir tir = editTir("mf61_a", c.so, c.with);
        Params p(identOf("mf61_a") + "AdamsPropertyFile = " + tir.path +
                 "\nModel.USE_MODE = " + std::to_string(c.useMode) + "\n");
        Instance t(newMF(p), MagicFormula_Delete);
        EXPECT_FALSE(t);
        const std::vector<std::string> problems = log.problems();
        ASSERT_FALSE(problems.empty());
        EXPECT_EQ(problems.front(), "E0 Tire MagicFormula: File " + tir.path + ", line " +
                                        std::to_string(tir.line + c.offset) + ": " + c.why);
        EXPECT_TRUE(log.has("Tire 0 MF61: Initialization failed, file 'memory block'", LogKind_Err))
            << testing::PrintToString(problems);
    }
}

// What public property files carry on lines the kind never reads changes nothing: a table section
// given twice, a quoted text among the coefficients, a unit word in [INERTIA], an unused
// coefficient of no number, a number given twice. Each evaluates to the forces of the file without
// it, with one warning naming the file, the line and the key where a word is due (none for a text in
// quotes or the same number again). Since the grammar round each of them refused the file. A second
// value of a key the kind reads changes nothing either: the first stands (a second [DIMENSION] with
// another radius took the later radius once, and was refused after).
TEST_F(MagicFormula, PropertyFileLinesTheKindDoesNotReadChangeNothing)
{
    const struct {
        const char *so, *with, *keys;
        int offset; // of the line named from the first one put in; -1: nothing to name
        const char *why, *key;
    } cases[] = {
        {"",
         "\n[DEFLECTION_LOAD_CURVE]\n{pen fz}\n0 0\n0.01 2000\n\n[DEFLECTION_LOAD_CURVE]\n{pen fz}\n0 0\n0.02 "
         "2000\n",
         "", 7, "'pen,fz' in [DEFLECTION_LOAD_CURVE] is given twice (first in line 293)",
         "DEFLECTION_LOAD_CURVE.pen,fz"},
        {"QEZ1 ", "CONTACT_MODEL = '3D_ENVELOPING'\nQEZ1 = -1.79", "", -1, nullptr, nullptr},
        {"MASS                     = 9.3", "MASS = kg", "", 0, "'MASS' in [INERTIA]: 'kg' is not a number",
         "Inertia.MASS"},
        {"QBRP1 ", "QBRP1 = -inf", "", 0, "'QBRP1' in [TURNSLIP_COEFFICIENTS]: '-inf' is not a number", "Turn.QBRP1"},
        {"FNOMIN ", "FNOMIN = 4850\nFNOMIN = 4.85e3 $ once more", "", -1, nullptr, nullptr},
        {"IXX ", "IXX = 0.391\nIXX = 0.5", "", 1, "'IXX' in [INERTIA] is given twice (first in line 39)",
         "Inertia.IXX"},
        {"", "\n[DIMENSION]\nUNLOADED_RADIUS = 0.35\n", "", 2,
         "'UNLOADED_RADIUS' in [DIMENSION] is given twice (first in line 27)", nullptr},
    };
    Params plainKeys(propertyFileTire("mf61_a", 4));
    Instance plain(newMF(plainKeys), MagicFormula_Delete);
    ASSERT_TRUE(plain);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.with);
        log.clear();
        LogReset(); // a start each: the warnings of one start are few
        const EditedTir tir = editTir("mf61_a", c.so, c.with);
        Params p(identOf("mf61_a") + "AdamsPropertyFile = " + tir.path + "\nModel.USE_MODE = 4\n" + c.keys);
        Instance t(newMF(p), MagicFormula_Delete);
        ASSERT_TRUE(t) << testing::PrintToString(log.problems());
        if (c.offset < 0) {
            EXPECT_TRUE(log.problems().empty()) << testing::PrintToString(log.problems());
        } else {
            const std::string why = c.key != nullptr ? ", and Tire 0 MF61 does not read '" + std::string(c.key) + "'"
                                                     : std::string(", and the first value stands");
            EXPECT_EQ(log.problems(),
                      std::vector<std::string>{"W0 Tire MagicFormula: File " + tir.path +
                                               ": lines that change nothing: line " +
                                               std::to_string(tir.line + c.offset) + ": " + c.why + why});
        }
        expectSameForces(plain.p, t.p, plain.head()->KinRollRadius);
    }
    // A line of a key the tire parameter file holds itself changes nothing either.
    log.clear();
    LogReset();
    const EditedTir tir = editTir("mf61_a", "FNOMIN ", "FNOMIN = 4850 9999");
    Params p(identOf("mf61_a") + "AdamsPropertyFile = " + tir.path + "\nModel.USE_MODE = 4\nVertical.FNOMIN = 4850\n");
    Instance t(newMF(p), MagicFormula_Delete);
    ASSERT_TRUE(t) << testing::PrintToString(log.problems());
    EXPECT_EQ(log.problems(), std::vector<std::string>{"W0 Tire MagicFormula: File " + tir.path +
                                                       ": lines that change nothing: line " + std::to_string(tir.line) +
                                                       ": 'FNOMIN' in [VERTICAL]: more than one value: '4850 9999', "
                                                       "and the tire parameter file's 'Vertical.FNOMIN' stands in its "
                                                       "place"});
    expectSameForces(plain.p, t.p, plain.head()->KinRollRadius);
}

// A property file cut short: the coefficients it lacks are named with that file, where they were to
// come from, not only with the tire's parameter file.
TEST_F(MagicFormula, ACutPropertyFileIsNamedWithTheKeysItLacks)
{
    std::ifstream in(dataDir() + "/mf61_a.tir", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = (vqtest::ScratchDir() / "cut.tir").string();
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.find("[LATERAL_COEFFICIENTS]"));
    Params p("FileIdent = Velmotra-Tire-MF61 1\nAdamsPropertyFile = " + cut + "\n");
    Instance t(newMF(p), MagicFormula_Delete);
    EXPECT_FALSE(t);
    EXPECT_TRUE(log.has("No entry 'Lat.PCY1', file 'memory block', property file '" + cut + "'", LogKind_Err))
        << testing::PrintToString(log.problems());
}

// With relaxation (USE_MODE 14) the slip angle follows a step with the time constant
// relaxation length / |Vx| above v_switch; without (USE_MODE 4) it passes unchanged.
TEST_F(MagicFormula, RelaxationFollowsAStepWithItsTimeConstant)
{
    const double alpha = 0.05, fz = 4500, dt = 0.001, vx = 20;
    for (int useMode : {4, 14}) {
        Params p(propertyFileTire("mf52_a", useMode));
        Instance t(newMF(p), MagicFormula_Delete);
        ASSERT_TRUE(t);
        const double re = t.head()->KinRollRadius;
        tTireIF IF = driving(vx, 0, vx / re, fz, TireCalcInit);
        MagicFormula_Calc(t.p, &IF, dt);
        IF = driving(vx, alpha, vx / re, fz);
        MagicFormula_Calc(t.p, &IF, dt);
        if (useMode == 4) {
            EXPECT_NEAR(IF.Alpha, alpha, 1e-12);
            continue;
        }
        // mf52_a: PTY1 2.1, PTY2 2.3, PKY3 0.5, R0 0.344, Fz0 5000, no camber
        const double x = fz / (2.3 * 5000);
        const double length = 2.1 * (2 * x / (1 + x * x)) * 0.344;
        const double tau = length / vx;
        EXPECT_NEAR(IF.Alpha, alpha * dt / (tau + dt), 1e-12);
        const double first = IF.Alpha;
        MagicFormula_Calc(t.p, &IF, dt);
        EXPECT_NEAR(alpha - IF.Alpha, (alpha - first) * tau / (tau + dt), 1e-12);
    }
}

// The slope of the longitudinal force over the wheel speed, which the wheel integration steps
// against, equals the difference quotient of the force of one step of fresh tires at neighbouring
// wheel speeds: pure slip in the linear range, near and beyond the peak, with relaxation, in the
// stand-still range, and zero where the slip range holds the force.
TEST_F(MagicFormula, ForceSlopeOverTheWheelSpeedMatchesDifferences)
{
    const struct {
        const char *set;
        int useMode;
        double vx, kappa;
    } cases[] = {{"mf61_a", 4, 20, 0.02}, {"mf52_a", 4, 20, -0.3},  {"mf52_a", 4, 5, 0.01},   {"mf52_a", 4, 1, -0.08},
                 {"mf52_b", 4, 15, 0.12}, {"mf52_a", 14, 10, 0.01}, {"mf52_a", 4, 0.1, 0.05}, {"mf52_a", 4, 20, 2.0}};
    const double dt = 0.001, fz = 4000;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.set << " USE_MODE " << c.useMode << " vx " << c.vx << " kappa "
                                        << c.kappa);
        auto step = [&](double omega) {
            Params p(propertyFileTire(c.set, c.useMode)); // New writes the header keys into it
            Instance t(newMF(p), MagicFormula_Delete);
            EXPECT_TRUE(t);
            tTireIF IF = driving(c.vx, 0, omega, fz);
            MagicFormula_Calc(t.p, &IF, dt);
            return IF;
        };
        const double re = step(c.vx / 0.3).rBelt_eff;
        const double omega = c.vx * (1 + c.kappa) / re, h = 1e-5 * omega;
        const double slope = step(omega).dFx_drotv;
        const double diff = (step(omega + h).Frc_W[0] - step(omega - h).Frc_W[0]) / (2 * h);
        if (c.kappa > 1.5) { // beyond KPUMAX
            EXPECT_EQ(slope, 0);
            EXPECT_EQ(diff, 0);
            continue;
        }
        // MF 6.1 also grows its free radius and load a little with the wheel speed
        EXPECT_NEAR(slope, diff, 0.01 * std::fabs(diff));
        EXPECT_GT(std::fabs(diff), 1);
    }
}

TEST_F(MagicFormula, SlipAngleBeyondItsRangeHoldsTheForce)
{
    Params p(propertyFileTire("mf61_a", 4, "Range.ALPMAX = 0.1\n"));
    Instance t(newMF(p), MagicFormula_Delete);
    ASSERT_TRUE(t);
    const double re = t.head()->KinRollRadius;
    tTireIF atMax = steadyStep(t.p, State{20, 0.1, 0, 4000}, re);
    tTireIF beyond = steadyStep(t.p, State{20, 0.3, 0, 4000}, re);
    EXPECT_DOUBLE_EQ(beyond.Frc_W[1], atMax.Frc_W[1]);
    EXPECT_DOUBLE_EQ(beyond.Trq_W[2], atMax.Trq_W[2]);
    EXPECT_NEAR(beyond.Alpha, 0.3, 1e-12);
}

// Road friction scales the friction factors: half the friction, half the peak values.
TEST_F(MagicFormula, HalfTheRoadFrictionHalvesThePeaks)
{
    Params p(propertyFileTire("mf61_b", 4));
    Instance t(newMF(p), MagicFormula_Delete);
    ASSERT_TRUE(t);
    MagicFormula_DeclQuants(t.p);
    const tDDictEntry *dx = DDictGetEntry("MFTire.FL.Dx"), *dy = DDictGetEntry("MFTire.FL.Dy");
    ASSERT_TRUE(dx && dy);
    const double re = t.head()->KinRollRadius;
    steadyStep(t.p, State{20, 0.1, 0.1, 4000, 0, 0, 1.0}, re);
    const double dx1 = dx->GetFunc(dx->Var), dy1 = dy->GetFunc(dy->Var);
    steadyStep(t.p, State{20, 0.1, 0.1, 4000, 0, 0, 0.5}, re);
    EXPECT_NEAR(dx->GetFunc(dx->Var), dx1 / 2, 1e-3); // quantities are stored in single precision
    EXPECT_NEAR(dy->GetFunc(dy->Var), dy1 / 2, 1e-3);
    EXPECT_GT(dx1, 3000);
    // a road without friction: no grip, and no infinite trail either
    for (double alpha : {0.0, 0.1}) {
        tTireIF IF = steadyStep(t.p, State{20, alpha, 0, 4000, 0, 0, 0}, re);
        EXPECT_NEAR(IF.Frc_W[0], 0, 1);
        EXPECT_NEAR(IF.Frc_W[1], 0, 1);
        EXPECT_TRUE(std::isfinite(IF.Trq_W[2])) << alpha;
    }
}

TEST_F(MagicFormula, UseModeSelectsTheForces)
{
    const State s{20, 0.06, 0.04, 4500, 0.02};
    for (int useMode : {1, 2, 3}) {
        SCOPED_TRACE(useMode);
        Params p(propertyFileTire("mf61_b", useMode));
        Instance t(newMF(p), MagicFormula_Delete);
        ASSERT_TRUE(t);
        tTireIF IF = steadyStep(t.p, s, t.head()->KinRollRadius);
        EXPECT_EQ(IF.Frc_W[0] == 0, useMode == 2);
        EXPECT_EQ(IF.Trq_W[1] == 0, useMode == 2);
        EXPECT_EQ(IF.Frc_W[1] == 0, useMode == 1);
        EXPECT_EQ(IF.Trq_W[0] == 0, useMode == 1);
        EXPECT_EQ(IF.Trq_W[2] == 0, useMode == 1);
    }
}

TEST_F(MagicFormula, PreparationModesGiveNoHorizontalForces)
{
    Params p(propertyFileTire("mf61_a", 4));
    Instance t(newMF(p), MagicFormula_Delete);
    ASSERT_TRUE(t);
    const double re = t.head()->KinRollRadius;
    for (int mode : {TireCalcPrepModel, TireCalcPrepOrient}) {
        tTireIF IF = driving(20, 0.1, 21 / re, 4000, mode);
        IF.Trq_W[2] = IF.Frc_W[0] = 99;
        IF.rLoaded = 0.5; // above the free radius: the shell's load stays
        MagicFormula_Calc(t.p, &IF, 0.001);
        EXPECT_EQ(IF.Frc_W[0], 0);
        EXPECT_EQ(IF.Frc_W[1], 0);
        EXPECT_EQ(IF.Trq_W[2], 0);
        EXPECT_EQ(IF.Frc_W[2], 4000);
    }
}

// Tires stepped together give what each gives stepped alone: groups of four side by side and
// the rest (one left over, a kind or USE_MODE of its own, a preparation step) one by one, lanes
// that differ in data set, side, camber (zero in some), turn slip and relaxation state, in both
// versions; the form that keeps each tire's own bits gives them to the bit.
TEST_F(MagicFormula, TiresSteppedTogetherMatchEachAlone)
{
    struct Tire {
        const char *set;
        int useMode, side;
        double alpha, kappa, fz, gamma, psiDot;
        const char *keys = "";
    };
    const Tire combined[] = {{"mf61_b", 4, 1, 0.03, 0.02, 4200, 0.02, 0},
                             {"mf61_a", 4, -1, -0.05, -0.1, 3100, 0, 0},
                             {"mf61_b", 4, 1, 0.2, 0.4, 5200, -0.03, 0},
                             {"mf61_a", 4, -1, 0.001, 0, 800, 0, 0},
                             {"mf61_b", 4, 1, -0.02, 0.05, 4000, 0.01, 0}};
    const Tire turnSlip[] = {{"mf61_b", 15, 1, 0.04, 0.03, 4300, 0.02, 0.4},
                             {"mf61_b", 15, -1, -0.04, 0.03, 3900, 0, -0.3},
                             {"mf61_a", 15, 1, 0.1, -0.05, 4500, 0.05, 1.2}};
    const Tire mixed[] = {{"mf61_b", 4, 1, 0.03, 0.02, 4200, 0.02, 0},
                          {"mf52_a", 4, -1, 0.03, 0.02, 4200, 0.02, 0},
                          {"mf61_b", 3, 1, 0.03, 0.02, 4200, 0.02, 0},
                          {"mf61_b", 4, 1, -0.03, 0.01, 3000, 0, 0}};
    const Tire mf52[] = {{"mf52_b", 4, 1, 0.03, 0.02, 4200, 0.04, 0},
                         {"mf52_b", 4, -1, -0.05, -0.1, 3100, -0.02, 0},
                         {"mf52_b", 4, 1, 0.2, 0.4, 5200, 0, 0},
                         {"mf52_b", 4, -1, 0.001, 0, 800, 0.06, 0}};
    const char *loadVel = "Roll.Kind = TrqLoadVel\n";
    const Tire rollLoadVel[] = {{"mf61_b", 4, 1, 0.03, 0.02, 4200, 0.02, 0, loadVel},
                                {"mf61_a", 4, -1, -0.05, -0.1, 3100, 0, 0, loadVel},
                                {"mf52_b", 4, 1, 0.02, 0.3, 5200, -0.03, 0, loadVel}};
    const Tire lateral[] = {{"mf61_b", 2, 1, 0.03, 0.02, 4200, 0.02, 0},
                            {"mf61_b", 2, -1, -0.15, 0, 3100, 0, 0},
                            {"mf61_a", 2, 1, 0.2, 0, 5200, -0.03, 0},
                            {"mf61_b", 2, -1, 0.001, 0, 800, 0.06, 0}};
    struct Group {
        const char *name;
        const Tire *tires;
        int n;
        int prepTire; // a tire in a preparation step, -1 none
    } groups[] = {
        {"five combined", combined, 5, -1},      {"turn slip and relaxation", turnSlip, 3, -1},
        {"kinds and modes apart", mixed, 4, -1}, {"one preparing", combined, 4, 2},
        {"5.2 with camber", mf52, 4, -1},        {"rolling resistance from load and speed", rollLoadVel, 3, -1},
        {"lateral slip only", lateral, 4, -1}};
    for (const Group &g : groups) {
        SCOPED_TRACE(g.name);
        std::vector<std::unique_ptr<Params>> params;
        std::vector<std::unique_ptr<Instance>> alone, together, exact;
        for (int i = 0; i < g.n; ++i)
            for (auto *set : {&alone, &together, &exact}) {
                params.push_back(
                    std::make_unique<Params>(propertyFileTire(g.tires[i].set, g.tires[i].useMode, g.tires[i].keys)));
                set->push_back(
                    std::make_unique<Instance>(newMF(*params.back(), i, g.tires[i].side), MagicFormula_Delete));
                ASSERT_TRUE(*set->back());
            }
        std::vector<tTireIF> ifAlone(g.n), ifTogether(g.n), ifExact(g.n);
        for (int step = 0; step < 4; ++step) {
            std::vector<void *> inst(g.n), instExact(g.n);
            std::vector<tTireIF *> ifs(g.n), ifsExact(g.n);
            for (int i = 0; i < g.n; ++i) {
                const Tire &t = g.tires[i];
                const double re = alone[i]->head()->KinRollRadius;
                const int mode = step == 0 ? TireCalcInit : i == g.prepTire ? TireCalcPrepModel : TireCalcSim;
                tTireIF IF =
                    driving(20 + step, t.alpha * (1 + 0.1 * step), (20 + step) * (1 + t.kappa) / re, t.fz, mode);
                IF.InclinAngle = t.gamma;
                IF.Rim_turnv = t.psiDot;
                ifAlone[i] = ifTogether[i] = ifExact[i] = IF;
                ASSERT_EQ(MagicFormula_Calc(alone[i]->p, &ifAlone[i], 0.001), 0);
                inst[i] = together[i]->p;
                ifs[i] = &ifTogether[i];
                instExact[i] = exact[i]->p;
                ifsExact[i] = &ifExact[i];
            }
            ASSERT_EQ(MagicFormula_CalcN(inst.data(), ifs.data(), g.n, 0.001), 0);
            ASSERT_EQ(MagicFormula_CalcNAlone(instExact.data(), ifsExact.data(), g.n, 0.001), 0);
            for (int i = 0; i < g.n; ++i) {
                SCOPED_TRACE(testing::Message() << "step " << step << " tire " << i);
                const tTireIF &a = ifAlone[i], &b = ifTogether[i], &e = ifExact[i];
                auto outputs = [](const tTireIF &f) {
                    return std::vector<double>{f.Frc_W[0], f.Frc_W[1], f.Frc_W[2], f.Trq_W[0],  f.Trq_W[1],
                                               f.Trq_W[2], f.Slp,      f.Alpha,    f.rBelt_eff, f.dFx_drotv};
                };
                const std::vector<double> want = outputs(a), got = outputs(b), bits = outputs(e);
                for (int k = 0; k < 10; ++k) {
                    // the lanes take the sine and cosine of a curve with C = 1 from a root, and
                    // may fuse a multiply and an add the single form keeps apart
                    EXPECT_NEAR(got[k], want[k], 1e-12 * std::max(1.0, std::fabs(want[k]))) << "output " << k;
                    EXPECT_EQ(std::memcmp(&bits[k], &want[k], sizeof(double)), 0)
                        << "output " << k << ": " << bits[k] << " alone " << want[k];
                }
                if (step > 0 && i != g.prepTire) {
                    EXPECT_GT(std::fabs(want[1]), 1);
                }
            }
        }
    }
}

TEST_F(MagicFormula, QuantitiesOfEveryTirePosition)
{
    struct Case {
        int tireNo, twin;
        const char *name;
    } cases[] = {{0, 0, "MFTire.FL.Press"},
                 {3, 1, "MFTire.RR.Twin.Press"},
                 {11, 0, "MFTire.Tr.FR.Press"},
                 {22, 0, "MFTire.Tr2.RL.Dx"}};
    for (const Case &c : cases) {
        Params p(propertyFileTire("mf61_a", 4));
        void *inst = newMF(p, c.tireNo, c.tireNo % 2 ? -1 : 1, c.twin);
        ASSERT_TRUE(inst);
        MagicFormula_DeclQuants(inst);
        const tDDictEntry *e = DDictGetEntry(c.name);
        ASSERT_TRUE(e) << c.name;
        if (std::strstr(c.name, "Press")) {
            EXPECT_NEAR(e->GetFunc(e->Var), 2.2, 1e-6);
        }
        MagicFormula_Delete(inst);
        e = DDictGetEntry(c.name); // still valid: moved onto the kind's placeholder
        ASSERT_TRUE(e);
        e->GetFunc(e->Var);
    }
    MagicFormula_DeclQuants(nullptr); // the registry's call at registration
}

TEST_F(MagicFormula, ParamsChangedFollowsThePropertyFile)
{
    auto dir = vqtest::ScratchDir();
    std::filesystem::copy_file(dataDir() + "/mf52_a.tir", dir / "mf52_a.tir");
    Params p(propertyFileTire("mf52_a", 4));
    Instance t(MagicFormula_New_52(p, dir.c_str(), 0, 1, 0), MagicFormula_Delete);
    ASSERT_TRUE(t);
    EXPECT_EQ(MagicFormula_ParamsChanged(t.p), 0);
    std::filesystem::last_write_time(dir / "mf52_a.tir",
                                     std::filesystem::last_write_time(dir / "mf52_a.tir") - std::chrono::hours(1));
    EXPECT_EQ(MagicFormula_ParamsChanged(t.p), 1);

    Params keys("");
    ASSERT_EQ(InfoRead(nullptr, keys, (dataDir() + "/mf52_a.keys").c_str()), 0);
    Instance k(newMF(keys), MagicFormula_Delete);
    ASSERT_TRUE(k);
    EXPECT_EQ(MagicFormula_ParamsChanged(k.p), 0);

    tMagicFormulaParams_VQ mp;
    Tire_MagicFormula_GetParams_VQ(k.p, &mp);
    EXPECT_EQ(mp.UnloadedRadius, 0.344);
    EXPECT_EQ(mp.OverallDiameter, 0.688);
    EXPECT_NEAR(mp.SlipAngleMax, 90 * 0.017453292, 1e-12); // the file gives degrees
    EXPECT_EQ(mp.Text1[0], '\0');
}

} // namespace
