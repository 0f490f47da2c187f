// TirePropFileTest.cpp — the reader of tire property files: keys from sections, subsections and
// values with units and comments, tables, the header checks, keys of the tire parameter file that
// win over the file, and broken or hostile files.
#include "TireTestUtil.h"

#include "ParamGet.h"
#include "VqTestScratch.h"
#include "common/Fifo.h"

#include <fstream>

using namespace tiretest;

namespace {

const char *const kHeader = "[MDI_HEADER]\n"
                            "FILE_TYPE = 'tir'\n"
                            "FILE_VERSION = 3.0\n"
                            "FILE_FORMAT = 'ASCII'\n"
                            "[MODEL]\n"
                            "PROPERTY_FILE_FORMAT = 'USER'\n";

class TirePropFile : public TireTest {
protected:
    std::string write(const std::string &text)
    {
        const std::string path = (vqtest::ScratchDir() / "t.tir").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The text value of a key, "<none>" when the key is missing.
    std::string value(tInfos *inf, const char *key) { return iGetStrOpt(inf, key, "<none>"); }
};

TEST_F(TirePropFile, SectionsSubsectionsAndValuesBecomeKeys)
{
    Params p("Vertical.FNOMIN = 4100\n"); // the tire parameter file overrides the property file
    log.clear();
    const std::string path = write(std::string(kHeader) + "$---------------------------------------------------------\n"
                                                          "[VERTICAL]\n"
                                                          "FNOMIN = 4000 $ nominal wheel load\n"
                                                          "VERTICAL_STIFFNESS   =  2.1e+5   $<N/m> stiffness\n"
                                                          "BREFF=8.4\n"
                                                          "\t  DREFF = -0.26\r\n"
                                                          "[LONG_SLIP_RANGE]\n"
                                                          "KPUMIN = -1.5\n"
                                                          "KPUMAX = 1.5\n"
                                                          "[SLIP_ANGLE_RANGE]\n"
                                                          "ALPMIN = -0.3\n"
                                                          "[UNITS]\n"
                                                          "LENGTH = meter\n"
                                                          "ANGLE = 'radians'\n"
                                                          "[OWN_SECTION]\n"
                                                          "(SUB)\n"
                                                          "X1 = 7\n"
                                                          "! comment\n"
                                                          "# comment\n");
    ASSERT_EQ(Tire_MagicFormula_Adams2Inf(p, path.c_str()), 0) << testing::PrintToString(log.problems());
    struct Case {
        const char *key, *value;
    } cases[] = {
        {"Vertical.FNOMIN", "4100"},
        {"Vertical.VERTICAL_STIFFNESS", "2.1e+5"},
        {"Vertical.BREFF", "8.4"},
        {"Vertical.DREFF", "-0.26"},
        {"Range.KPUMIN", "-1.5"},
        {"Range.KPUMAX", "1.5"},
        {"Range.ALPMIN", "-0.3"},
        {"Units.LENGTH", ""},
        {"Units.ANGLE", "radians"},
        {"OWN_SECTION.SUB.X1", "7"},
        {"MDI_Header.FILE_VERSION", "3.0"},
        {"Model.PROPERTY_FILE_FORMAT", "USER"},
        {"FileIdent", "Velmotra-Tire-MagicFormula\t2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(value(p, c.key), c.value) << c.key;
    // the unquoted word is named: a kind that read it would take it for no value
    EXPECT_EQ(log.problems(), std::vector<std::string>{"W0 Tire MagicFormula: File " + path +
                                                       ": line 19: 'LENGTH' in [UNITS]: 'meter' stands without "
                                                       "quotes, so it is read as an empty value"});
}

TEST_F(TirePropFile, TablesAreStoredAsTextKeys)
{
    Params p("");
    std::string header = kHeader;
    header.insert(header.find("[MODEL]"), "(COMMENTS)\n"
                                          "{comment_string}\n"
                                          "'Tire 205/55 R16'\n"
                                          "'measured 2019'\n");
    const std::string path = write(header + "[SHAPE]\n"
                                            "{radial <m> width}\n"
                                            " 1.0   0.0\n"
                                            "-0.9   .5\n"
                                            "nil   1\n"
                                            "[VERTICAL]\n"
                                            "{fz sa fy}\n"
                                            "100 0.1 -200\n"
                                            "FNOMIN = 4000\n");
    ASSERT_EQ(Tire_MagicFormula_Adams2Inf(p, path.c_str()), 0);
    struct Case {
        const char *key;
        std::vector<std::string> lines;
    } cases[] = {
        {"Description", {"Tire 205/55 R16", "measured 2019"}},
        {"Shape.radial,width", {"1.0   0.0", "-0.9   .5", "nil   1"}},
        {"Vertical.fz,sa,fy", {"100 0.1 -200"}},
    };
    for (const Case &c : cases) {
        char **lines = iGetTxtOpt(p, c.key);
        ASSERT_NE(lines, nullptr) << c.key;
        std::vector<std::string> got;
        for (char **l = lines; *l; ++l)
            got.emplace_back(*l);
        free(lines);
        EXPECT_EQ(got, c.lines) << c.key;
    }
    EXPECT_EQ(value(p, "Vertical.FNOMIN"), "4000"); // the key line closed the table
}

TEST_F(TirePropFile, HeaderChecksRefuseOtherFiles)
{
    struct Case {
        const char *from, *to, *error;
    } cases[] = {
        {"FILE_VERSION = 3.0", "FILE_VERSION = 2", nullptr},
        {"FILE_VERSION = 3.0", "FILE_VERSION = 1.0", "Tire MagicFormula: Unsupported FILE_VERSION '1.0', file '"},
        {"FILE_TYPE = 'tir'", "FILE_TYPE = 'tpf'", "Tire MagicFormula: Unsupported FILE_TYPE 'tpf', file '"},
        {"FILE_FORMAT = 'ASCII'", "FILE_FORMAT = 'BINARY'",
         "Tire MagicFormula: Unsupported FILE_FORMAT 'BINARY', file '"},
        {"'USER'", "'PAC89'", "Tire MagicFormula: Unsupported PROPERTY_FILE_FORMAT 'PAC89', file '"},
        {"'USER'", "'MF-SWIFT'", nullptr},
        // the reader reads these itself: a word without quotes is refused with its line
        {"FILE_TYPE = 'tir'", "FILE_TYPE = tir",
         "Tire MagicFormula: File %: line 2: 'FILE_TYPE' in [MDI_HEADER]: 'tir' stands without quotes, so it is read "
         "as an empty value"},
    };
    for (const Case &c : cases) {
        log.clear();
        std::string text = kHeader;
        text.replace(text.find(c.from), std::strlen(c.from), c.to);
        Params p("");
        const std::string path = write(text);
        EXPECT_EQ(Tire_MagicFormula_Adams2Inf(p, path.c_str()), c.error ? -1 : 0) << c.to;
        if (c.error) {
            std::string error = c.error;
            if (const size_t at = error.find("%: "); at != std::string::npos)
                error.replace(at, 3, path + ", ");
            else
                error += path + "'";
            EXPECT_TRUE(log.has(error, LogKind_Err)) << testing::PrintToString(log.problems());
        }
    }
    Params p("");
    EXPECT_EQ(Tire_MagicFormula_Adams2Inf(p, "/nonexistent/t.tir"), -1);
    EXPECT_TRUE(log.has("Tire MagicFormula: File /nonexistent/t.tir: No such file or directory"));
}

// Whatever a user names as property file, the message names that file: a directory, a FIFO (refused
// at once, not waited on), garbage.
TEST_F(TirePropFile, FilesThatAreNoPropertyFilesAreNamed)
{
    const std::filesystem::path dir = vqtest::ScratchDir();
    std::filesystem::create_directories(dir / "adir.tir");
    vqtest::MakeFifo(dir / "pipe.tir");
    std::ofstream(dir / "garbage.tir", std::ios::binary) << std::string("\x7f"
                                                                        "ELF\x01\x02\0\0 binary",
                                                                        16);
    const struct {
        std::string file, error;
    } cases[] = {
        {"adir.tir", "File " + (dir / "adir.tir").string() + ": is a directory"},
        {"pipe.tir", "File " + (dir / "pipe.tir").string() + ": is no regular file"},
        {"garbage.tir", "File " + (dir / "garbage.tir").string() + ", line 1: a NUL byte in the line"},
    };
    for (const auto &c : cases) {
        log.clear();
        Params p("");
        int rc = 0;
        EXPECT_TRUE(vqtest::FinishesWithin(dir / "pipe.tir",
                                           [&] { rc = Tire_MagicFormula_Adams2Inf(p, (dir / c.file).c_str()); }));
        EXPECT_EQ(rc, -1) << c.file;
        EXPECT_TRUE(log.has("Tire MagicFormula: " + c.error, LogKind_Err)) << testing::PrintToString(log.problems());
    }
}

// The warning is the file's one, once a start: the four tires of a car read the same file, and a
// class's fourth warning in its window would end the start as too many.
TEST_F(TirePropFile, SyntaxErrorsWarnWithTheLineOnceAStartAndReadingGoesOn)
{
    const std::string path = write(std::string(kHeader) + "[VERTICAL]\nthis is no key\n= 3\nFNOMIN = 4000\n");
    const std::vector<std::string> warning{"W0 Tire MagicFormula: File " + path +
                                           ": Syntax error in line 8; Syntax error in line 9"};
    for (int start = 0; start < 2; start++, SimCore.StartNo++) {
        log.clear();
        for (int tire = 0; tire < 4; tire++) {
            Params p("");
            EXPECT_EQ(Tire_MagicFormula_Adams2Inf(p, path.c_str()), 0);
            EXPECT_EQ(value(p, "Vertical.FNOMIN"), "4000");
        }
        EXPECT_EQ(log.problems(), warning) << start;
    }
}

// A line no key can be made of ends the reading, naming the file and the line: a NUL byte, an open
// quote or bracket, a key or table before any section.
TEST_F(TirePropFile, LinesNoKeyCanBeMadeOfAreRefusedNamingTheLine)
{
    using namespace std::string_literals;
    const struct {
        std::string body; // after the header, from line 7
        int line;
        std::string why;
    } cases[] = {
        {"[VERTICAL]\nQ_V1 = 7.\0"
         "7e-4\n"s,
         8, "a NUL byte in the line: 'Q_V1 = 7.'"},
        {"[OWN]\nTYRESIDE = 'LEFT\n", 8, "'TYRESIDE' in [OWN]: no closing quote (') in 'LEFT"},
        {"[VERTICAL\nFNOMIN = 4000\n", 7, "'[' without its ']': [VERTICAL"},
        {"[MDI_HEADER_2]\n(COMMENTS\n", 8, "'(' without its ')': (COMMENTS"},
        {"[SHAPE]\n{radial width\n", 8, "'{' without its '}': {radial width"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        log.clear();
        Params p("");
        const std::string path = write(kHeader + c.body);
        EXPECT_EQ(Tire_MagicFormula_Adams2Inf(p, path.c_str()), -1);
        EXPECT_EQ(log.problems(), std::vector<std::string>{"E0 Tire MagicFormula: File " + path + ", line " +
                                                           std::to_string(c.line) + ": " + c.why});
    }
    // A key or a table before the first section has no section to go under.
    for (const char *before : {"FNOMIN = 4000\n", "{comment_string}\n"}) {
        log.clear();
        Params p("");
        const std::string path = write(before + std::string(kHeader));
        EXPECT_EQ(Tire_MagicFormula_Adams2Inf(p, path.c_str()), -1);
        EXPECT_TRUE(log.has("line 1: '" + std::string(before, std::strlen(before) - 1) + "' stands before any section",
                            LogKind_Err))
            << testing::PrintToString(log.problems());
    }
}

// A line whose key has no value as written (more values behind it, a control character in it, a
// word or a number beyond a tire's where numbers stand, a key given again with another value): the
// reader alone cannot tell whether the kind reads the key, so it names the line in a warning and the
// kind decides (MagicFormula.PropertyFileLines*). Before, "4850 9999" was read as 4850 and a
// second [DIMENSION] took its radius. What the reader keeps is the first value.
TEST_F(TirePropFile, LinesWithoutAValueAsWrittenAreNamedAndTheFirstValueKept)
{
    const struct {
        std::string body; // after the header, from line 7
        int line;         // 0: nothing to name
        std::string why;
        const char *key, *kept;
    } cases[] = {
        {"[VERTICAL]\nFNOMIN = 4850 9999\n", 8, "'FNOMIN' in [VERTICAL]: more than one value: '4850 9999'",
         "Vertical.FNOMIN", "4850"},
        {"[LONGITUDINAL_COEFFICIENTS]\nPDX2 = 1 2 3 4 5 6 7 8 9 10 $ ten\n", 8,
         "'PDX2' in [LONGITUDINAL_COEFFICIENTS]: more than one value: '1 2 3 4 5 6 7 8 9 10'", "Long.PDX2", "1"},
        {"[LATERAL_COEFFICIENTS]\nRHY1 = 9.5\ve-3\n", 8,
         "'RHY1' in [LATERAL_COEFFICIENTS]: a control character cuts the number '9.5\\x0be-3'", "Lat.RHY1", "9.5"},
        {"[VERTICAL]\nFNOMIN = 4850abc\n", 8, "'FNOMIN' in [VERTICAL]: '4850abc' is not a number", "Vertical.FNOMIN",
         "4850"},
        {"[VERTICAL]\nFNOMIN = 4850 \f\n", 8,
         "'FNOMIN' in [VERTICAL]: a control character stands behind the number '4850 \\x0c'", nullptr, nullptr},
        {"[VERTICAL]\nFNOMIN = 1.2.3\n", 8, "'FNOMIN' in [VERTICAL]: '1.2.3' is not a number", nullptr, nullptr},
        {"[VERTICAL]\nFNOMIN = 1e999\n", 8, "'FNOMIN' in [VERTICAL]: '1e999' is not a finite number", nullptr, nullptr},
        {"[STRUCTURAL]\nYAW_STIFFNESS = -inf\n", 8, "'YAW_STIFFNESS' in [STRUCTURAL]: '-inf' is not a number", nullptr,
         nullptr},
        {"[INERTIA]\nIXX = \uff10.391\n", 8, "'IXX' in [INERTIA]: '\uff10.391' is not a number", nullptr, nullptr},
        {"[INERTIA]\nMASS = kg\n", 8, "'MASS' in [INERTIA]: 'kg' is not a number", "Inertia.MASS", ""},
        {"[UNITS]\nLENGTH = meter\n", 8,
         "'LENGTH' in [UNITS]: 'meter' stands without quotes, so it is read as an empty value", "Units.LENGTH", ""},
        {"[LATERAL_COEFFICIENTS]\nPDY1 = 1e308\n", 8,
         "'PDY1' in [LATERAL_COEFFICIENTS]: 1e308 is beyond what a tire has (a magnitude below 1e+06)", nullptr,
         nullptr},
        {"[VERTICAL]\nVERTICAL_STIFFNESS = -2e9\n", 8,
         "'VERTICAL_STIFFNESS' in [VERTICAL]: -2e9 is beyond what a tire has (a magnitude below 1e+09)", nullptr,
         nullptr},
        {"[OWN]\nTYRESIDE = 'LE\vFT'\n", 8, "'TYRESIDE' in [OWN]: a control character in the text 'LE\\x0bFT'", nullptr,
         nullptr},
        {"[OWN]\nTYRESIDE = 'LEFT' 'RIGHT'\n", 8, "'TYRESIDE' in [OWN]: more than one value: 'LEFT' 'RIGHT'",
         "OWN.TYRESIDE", "LEFT"},
        {"[OWN]\nUSE_MODE = \v4\n", 8, "'USE_MODE' in [OWN]: a control character stands in the value '\\x0b4'", nullptr,
         nullptr},
        // given twice: the first value stays; the same number twice says nothing new
        {"[DIMENSION]\nUNLOADED_RADIUS = 0.3\n[DIMENSION]\nUNLOADED_RADIUS = 0.4\n", 10,
         "'UNLOADED_RADIUS' in [DIMENSION] is given twice (first in line 8)", "Dim.UNLOADED_RADIUS", "0.3"},
        {"[VERTICAL]\nFNOMIN = 4000\nFNOMIN = 4100\n", 9, "'FNOMIN' in [VERTICAL] is given twice (first in line 8)",
         "Vertical.FNOMIN", "4000"},
        {"[VERTICAL]\nFNOMIN = abc\nFNOMIN = 4100\n", 8, "'FNOMIN' in [VERTICAL]: 'abc' is not a number",
         "Vertical.FNOMIN", ""},
        {"[SHAPE]\n{radial width}\n1 0\n\n[SHAPE]\n{radial width}\n0.9 1\n", 12,
         "'radial,width' in [SHAPE] is given twice (first in line 8)", nullptr, nullptr},
        {"[VERTICAL]\nFNOMIN = 4000\n[VERTICAL]\nFNOMIN = 4.0e3 $ again\n", 0, "", "Vertical.FNOMIN", "4000"},
        {"[MODEL]\nPROPERTY_FILE_FORMAT = 'USER'\n", 0, "", "Model.PROPERTY_FILE_FORMAT", "USER"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        log.clear();
        LogReset(); // the warnings of one start are few
        Params p("");
        const std::string path = write(kHeader + c.body);
        EXPECT_EQ(Tire_MagicFormula_Adams2Inf(p, path.c_str()), 0);
        if (c.line == 0) {
            EXPECT_TRUE(log.problems().empty()) << testing::PrintToString(log.problems());
        } else {
            EXPECT_EQ(log.problems(), std::vector<std::string>{"W0 Tire MagicFormula: File " + path + ": line " +
                                                               std::to_string(c.line) + ": " + c.why});
        }
        if (c.key != nullptr) {
            EXPECT_EQ(value(p, c.key), c.kept) << c.key;
        }
    }
    // The first of two tables stays.
    Params p("");
    ASSERT_EQ(Tire_MagicFormula_Adams2Inf(p, write(kHeader + std::string(cases[19].body)).c_str()), 0);
    char **lines = iGetTxtOpt(p, "Shape.radial,width");
    ASSERT_NE(lines, nullptr);
    EXPECT_STREQ(lines[0], "1 0");
    EXPECT_EQ(lines[1], nullptr);
    free(lines);
    // What published files hold is read without a word: comments behind a value, unit words,
    // quoted numbers and texts, sections no model reads.
    log.clear();
    Params published("");
    const std::string path = write(std::string(kHeader) + "[VERTICAL]\n"
                                                          "FNOMIN = 4850! nominal load\n"
                                                          "VERTICAL_STIFFNESS = 2.1e5 N/m\n"
                                                          "BREFF = '8.4'\n"
                                                          "DREFF = 0.26$\n"
                                                          "[ALIGNING_COEFFICIENTS]\n"
                                                          "CONTACT_MODEL = '3D_ENVELOPING'\n"
                                                          "[MF_SWIFT_EXTRAS]\n"
                                                          "MODE = 'ENVELOPING' $ a text\n"
                                                          "N = 3\n");
    EXPECT_EQ(Tire_MagicFormula_Adams2Inf(published, path.c_str()), 0) << testing::PrintToString(log.problems());
    EXPECT_TRUE(log.problems().empty()) << testing::PrintToString(log.problems());
    const struct {
        const char *key, *value;
    } taken[] = {
        {"Vertical.FNOMIN", "4850"}, {"Vertical.VERTICAL_STIFFNESS", "2.1e5"}, {"Vertical.BREFF", "8.4"},
        {"Vertical.DREFF", "0.26"},  {"Align.CONTACT_MODEL", "3D_ENVELOPING"}, {"MF_SWIFT_EXTRAS.MODE", "ENVELOPING"},
        {"MF_SWIFT_EXTRAS.N", "3"}};
    for (const auto &t : taken)
        EXPECT_EQ(value(published, t.key), t.value) << t.key;
}

// Rows of a table whose header line is missing are named once for their section, in the one warning
// of the file: row by row, or a warning each, they reached the warning limit, and a load that
// succeeds logged errors.
TEST_F(TirePropFile, TableRowsWithoutHeaderWarnOncePerSection)
{
    std::string rows;
    for (int i = 0; i < 12; ++i)
        rows += std::to_string(1.0 - 0.05 * i) + "  " + std::to_string(0.1 * i) + "\n";
    Params p("");
    const std::string path =
        write(std::string(kHeader) + "[SHAPE]\n" + rows + "\n" + rows + "[VERTICAL]\n" + rows + "FNOMIN = 4000\n");
    LogReset();
    log.clear();
    const int errors = LogGetErrorCount();
    EXPECT_EQ(Tire_MagicFormula_Adams2Inf(p, path.c_str()), 0);
    EXPECT_EQ(LogGetErrorCount(), errors) << testing::PrintToString(log.problems());
    EXPECT_EQ(log.problems(),
              std::vector<std::string>{"W0 Tire MagicFormula: File " + path +
                                       ": Table rows without a table header in section [SHAPE] from line 8, ignored; "
                                       "Table rows without a table header in section [VERTICAL] from line 34, "
                                       "ignored"});
    EXPECT_FALSE(log.has("Syntax error"));
    EXPECT_EQ(value(p, "Vertical.FNOMIN"), "4000");
}

TEST_F(TirePropFile, NamesAndKeys)
{
    struct Case {
        const char *text;
        int terminator, capacity;
        const char *name;
    } cases[] = {
        {" VERTICAL ] $ comment", ']', 65, "VERTICAL"},
        {"FNOMIN <N> = 4000", '=', 257, "FNOMIN"},
        {"<N> FNOMIN = 4000", '=', 257, "FNOMIN"},
        {"fz <N> sa fy}", '}', 257, "fz,sa,fy"},
        {"LONG NAME here]", ']', 65, "LONG"},
        {"ABCDEFGHIJ]", ']', 5, "ABCD"},
        {"$only a comment", '=', 10, ""},
        {"<unclosed unit", '=', 10, ""},
    };
    for (const Case &c : cases) {
        char out[300];
        extract_name(out, c.capacity, c.text, c.terminator);
        EXPECT_STREQ(out, c.name) << c.text;
    }
    struct KeyCase {
        const char *section, *subsection, *name, *key;
    } keys[] = {
        {"SCALING_COEFFICIENTS", "", "LFZO", "Scale.LFZO"},
        {"MDI_HEADER", "COMMENTS", "x", "MDI_Header.COMMENTS.x"},
        {"NEW_SECTION", "", "A", "NEW_SECTION.A"},
        {"TURNSLIP_COEFFICIENTS", "", "", "Turn"},
    };
    for (const KeyCase &k : keys) {
        char *key = make_key(k.section, k.subsection, k.name);
        EXPECT_STREQ(key, k.key);
        free(key);
    }
}

// Truncated, binary and oversized files: no crash, the header checks decide.
TEST_F(TirePropFile, BrokenFilesGiveAClearResult)
{
    const std::string full = std::string(kHeader) + "[VERTICAL]\n{a b}\n1 2\nFNOMIN = 4000\n";
    for (size_t cut : {size_t(0), size_t(5), size_t(30), full.size() - 3}) {
        Params p("");
        int rc = Tire_MagicFormula_Adams2Inf(p, write(full.substr(0, cut)).c_str());
        EXPECT_EQ(rc, cut < 120 ? -1 : 0) << cut;
    }
    std::string junk(4096, '\0');
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919) & 0xff);
    Params pj("");
    EXPECT_EQ(Tire_MagicFormula_Adams2Inf(pj, write(junk).c_str()), -1);
    // A long text is cut; a number too large to hold is none.
    Params pl("");
    std::string longLine = std::string(kHeader) + "[UNITS]\nLENGTH = '" + std::string(100000, 'm') + "'\n";
    EXPECT_EQ(Tire_MagicFormula_Adams2Inf(pl, write(longLine).c_str()), 0);
    EXPECT_EQ(value(pl, "Units.LENGTH").size(), 127u);
    Params pn("");
    longLine = std::string(kHeader) + "[VERTICAL]\nFNOMIN = " + std::string(100000, '1') + "\n";
    EXPECT_EQ(Tire_MagicFormula_Adams2Inf(pn, write(longLine).c_str()), 0);
    EXPECT_TRUE(log.has("line 8: 'FNOMIN' in [VERTICAL]: '" + std::string(40, '1') + "...' is not a finite number",
                        LogKind_Warn))
        << testing::PrintToString(log.problems());
}

} // namespace
