// TireFilesAppTest.cpp — the example's tire files with one line broken, through velmotra-app: a line
// the tire reads refuses the start at once, naming the file and the line or the key, where the car
// ran before on a value read in part ("4850 9999" as 4850); a line it never reads only warns, and
// the car drives.
#include "app_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kRefusedMs = 30000; // a refused start ends at once; the bound only stops a hang

TEST(TireFilesApp, LinesThatCannotMeanWhatTheyStandForAreRefusedNamingFileAndLine)
{
    using namespace std::string_literals;
    const std::string tir = "Tire MagicFormula: File ./Data/Tire/Compact_205_60R15.tir, line ";
    const struct {
        const char *name, *file;
        std::string line, with; // the file's line beginning so, and what stands there instead
        const char *testRun;
        std::string error;
    } cases[] = {
        {"TwoValues", "Compact_205_60R15.tir", "FNOMIN ", "FNOMIN = 4850 9999", "HomeStraight",
         tir + "47: 'FNOMIN' in [VERTICAL]: more than one value: '4850 9999'"},
        {"TenValues", "Compact_205_60R15.tir", "QDZ8 ", "QDZ8 = 1 2 3 4 5 6 7 8 9 10 $qdz8", "HomeStraight",
         tir + "243: 'QDZ8' in [ALIGNING_COEFFICIENTS]: more than one value: '1 2 3 4 5 6 7 8 9 10'"},
        {"VerticalTab", "Compact_205_60R15.tir", "RHY1 ", "RHY1 = 9.5\ve-3", "HomeStraight",
         tir + "208: 'RHY1' in [LATERAL_COEFFICIENTS]: a control character cuts the number '9.5\\x0be-3'"},
        {"Nul", "Compact_205_60R15.tir", "Q_V1 ",
         "Q_V1 = 7.\0"
         "7e-4"s,
         "HomeStraight", tir + "56: a NUL byte in the line: 'Q_V1 = 7.'"},
        {"KeyBeforeSection", "Compact_205_60R15.tir", "[MDI_HEADER]", "FNOMIN = 4850\n[MDI_HEADER]", "HomeStraight",
         tir + "1: 'FNOMIN = 4850' stands before any section"},
        {"OpenQuote", "Compact_205_60R15.tir", "TYRESIDE ", "TYRESIDE = 'LEFT", "HomeStraight",
         tir + "20: 'TYRESIDE' in [MODEL]: no closing quote (') in 'LEFT"},
        {"OpenSection", "Compact_205_60R15.tir", "[VERTICAL]", "[VERTICAL", "HomeStraight",
         tir + "46: '[' without its ']': [VERTICAL"},
        {"ReadWord", "Compact_205_60R15.tir", "PDY1 ", "PDY1 = high", "HomeStraight",
         tir + "175: 'PDY1' in [LATERAL_COEFFICIENTS]: 'high' is not a number"},
        {"Absurd", "Compact_205_60R15.tir", "PDY1 ", "PDY1 = 1e308", "HomeStraight",
         tir + "175: 'PDY1' in [LATERAL_COEFFICIENTS]: 1e308 is beyond what a tire has (a magnitude below 1e+06)"},
        {"ReadInTheTireFile", "Compact_MF61", "Side ", "Side = left\nLat.PDY1 = -inf", "HomeStraight",
         "Tire 0 MF61: Value of 'Lat.PDY1' is not a finite number: '-inf', file './Data/Tire/Compact_MF61', "
         "property file './Data/Tire/Compact_205_60R15.tir'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = apptest::copyExample(std::string("tire_") + c.name);
        ASSERT_TRUE(apptest::replaceLine(project / "Data/Tire" / c.file, c.line, c.with));
        apptest::AppProcess app(project, {c.testRun});
        EXPECT_EQ(app.wait(kRefusedMs), 1) << app.output();
        const std::string log = apptest::sessionLog(project);
        EXPECT_NE(log.find("ERROR\t\t" + c.error + "\n"), std::string::npos) << c.error << "\n" << log;
    }
}

// What published property files hold besides the coefficients is read, and the car drives: "!"
// and "$" comments, a unit word behind a number, a quoted number or text, a section no model reads.
// Lines the tire never reads (a unit word for a mass, a table section given twice, a coefficient of
// no number that the use mode leaves out, in the property file or the tire's own file) only warn,
// naming the file, the line and the key: since the grammar round each of them refused the start.
TEST(TireFilesApp, CommentsUnitsAndLinesNoModelReadsAreRead)
{
    const fs::path project = apptest::copyExample("tire_published");
    const fs::path tir = project / "Data/Tire/Compact_205_60R15.tir";
    ASSERT_TRUE(apptest::replaceLine(tir, "FNOMIN ", "FNOMIN = 4850 N ! nominal load"));
    ASSERT_TRUE(apptest::replaceLine(tir, "BREFF ", "BREFF = '8.4'"));
    ASSERT_TRUE(apptest::replaceLine(tir, "[VERTICAL]", "! the load\n[VERTICAL]"));
    ASSERT_TRUE(apptest::replaceLine(tir, "[SHAPE]",
                                     "[MF_SWIFT_PARAMETERS]\nMODE = 'ENVELOPING'\nN = 3\n\n"
                                     "[DEFLECTION_LOAD_CURVE]\n{pen fz}\n0 0\n0.01 2000\n\n"
                                     "[DEFLECTION_LOAD_CURVE]\n{pen fz}\n0 0\n0.02 2000\n\n[SHAPE]"));
    ASSERT_TRUE(apptest::replaceLine(tir, "QEZ1 ", "CONTACT_MODEL = '3D_ENVELOPING'\nQEZ1 = -1.79"));
    ASSERT_TRUE(apptest::replaceLine(tir, "MASS                     = 9.3", "MASS = kg"));
    ASSERT_TRUE(apptest::replaceLine(tir, "IXX ", "IXX = \uff10.391"));
    ASSERT_TRUE(apptest::replaceLine(tir, "QBRP1 ", "QBRP1 = -inf"));
    ASSERT_TRUE(
        apptest::replaceLine(project / "Data/Tire/Compact_MF61", "Side ", "Side = left\nStructur.YAW_STIFFNESS = x"));
    apptest::AppProcess app(project, {"-tstop", "0.5", "HomeStraight"});
    EXPECT_EQ(app.wait(120000), 0) << app.output();
    const std::string log = apptest::sessionLog(project);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("SIM_END"), std::string::npos) << log;
    // one warning a file: the four tires read the same files
    const std::string warnings[] = {
        "WARNING\t\tTire MagicFormula: File ./Data/Tire/Compact_205_60R15.tir: lines that change nothing: line 38: "
        "'MASS' in [INERTIA]: 'kg' is not a number, and Tire 0 MF61 does not read 'Inertia.MASS'; line 39: 'IXX' in "
        "[INERTIA]: '\uff10.391' is not a number, and Tire 0 MF61 does not read 'Inertia.IXX'; line 283: 'QBRP1' in "
        "[TURNSLIP_COEFFICIENTS]: '-inf' is not a number, and Tire 0 MF61 does not read 'Turn.QBRP1'; line 297: "
        "'pen,fz' in [DEFLECTION_LOAD_CURVE] is given twice (first in line 292), and Tire 0 MF61 does not read "
        "'DEFLECTION_LOAD_CURVE.pen,fz'\n",
        "WARNING\t\tTire 0 MF61 does not read these keys of file './Data/Tire/Compact_MF61', so their lines change "
        "nothing: value of 'Structur.YAW_STIFFNESS' is not a number: 'x'\n"};
    for (const std::string &warning : warnings) {
        EXPECT_NE(log.find(warning), std::string::npos) << warning << "\n" << log;
        EXPECT_EQ(log.find(warning.substr(10)), log.rfind(warning.substr(10))) << log;
    }
    EXPECT_EQ(log.find("Tire 1 MF61"), std::string::npos) << log;
    EXPECT_EQ(log.find("CONTACT_MODEL"), std::string::npos) << log;
}

} // namespace
