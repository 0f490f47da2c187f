// TireFileTest.cpp — the tire file format and the grid tire file: parameter lines with units,
// factors and the derived sizes, line and column primitives, channel and data tables, the tire
// cross-section, the hand-written linear grid tire of tests/data, printing and storing a grid tire
// that reads back to the same grids, and broken files refused with their reason.
#include "KVTTireTestUtil.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>

using namespace kvttest;

namespace {

// Drives the tire file reader from single lines and numbers up to whole tires built from
// linear.itf, synthetic.itf and texts edited from them. SetUp fetches a scratch directory before
// each test, and files written there are read back through the same entry points. Results are
// judged in three ways: fields of the returned structures, the global KVTTIRE_ErrInd, and the
// collected messages counted by text and severity. The error indicator and the messages outlast a
// single call, so a test that provokes several errors resets them between cases, or counts texts
// that differ.
class TireFile : public KVTTest {
protected:
    std::filesystem::path dir;
    void SetUp() override
    {
        // The override replaces the base version, so the base setup has to be called by hand; it
        // runs before this class adds its own state.
        KVTTest::SetUp();
        dir = vqtest::ScratchDir();
    }
};

// The model of parameter lines.
struct Model {
    // The file name handed over here also supplies a default: without an ITFITFIL line the model
    // names "tire.itf.it", the name with ".it" appended.
    tITModel *m = InitModel("tire.itf");
    // Runs the path of a parameter block: the lines go into a command list, CalcModel evaluates
    // the list, and the list is freed. Tests read the model after that, so texts such as IDENTITY
    // must not point into the list.
    explicit Model(const std::vector<std::string> &lines)
    {
        tITComList *l = InitCom();
        for (const std::string &s : lines)
            StoreCom(l, s.c_str());
        CalcModel(l, m);
        FreeCom(l);
    }
    // The object owns m and frees it once. A copy would hold the same pointer and free it again,
    // so build each Model in place.
    ~Model() { FreeModel(m); }
};

TEST_F(TireFile, ParameterLinesTakeUnitsAndFactorsAndDeriveTheSizes)
{
    // Each row sets some lines and checks one field. The factor acts before the offset of a unit:
    // 10 deg C with factor 2 is 10 * 2 + 273.15 = 293.15. The later of two equal keywords wins,
    // and a zero ITTIROMY is raised to 1e-5. A zero size is derived from the others: RIMDIAM =
    // 0.65 - 2 * 0.2 * 0.5 = 0.45, and NOMDIAME = 0.6064 is the same 0.2 added to a rim of 0.4064.
    struct Case {
        std::vector<std::string> lines;
        // A pointer to member lets one loop check a different field in each row.
        double tITModel::*field;
        double expected;
    } cases[] = {
        {{par("OVALLDIA", "mm", "650")}, &tITModel::OVALLDIA, 0.65},
        {{par("ovalldia", "", "0.7")}, &tITModel::OVALLDIA, 0.7},
        {{par("INTYTEMP", "deg C", "20")}, &tITModel::INTYTEMP, 293.15},
        {{par("AMBITEMP", "deg C", "10", "2")}, &tITModel::AMBITEMP, 293.15},
        {{par("ITVS", "N/mm", "100", "2")}, &tITModel::ITVS, 200000},
        {{par("ITTIROMY", "", "0")}, &tITModel::ITTIROMY, 1e-5},
        {{par("INFLPRES", "bar", "2.2")}, &tITModel::INFLPRES, 220000},
        {{par("ITVD", "", "100"), par("ITVD", "", "300")}, &tITModel::ITVD, 300},
        {{par("KROLRAD", "", "0"), par("NOMDIAME", "", "0"), par("NOMWIDTH", "", "0.2"), par("ASPRATIO", "", "0.5")},
         &tITModel::NOMDIAME,
         0.6064},
        {{par("KROLRAD", "", "0"), par("NOMDIAME", "", "0"), par("NOMWIDTH", "", "0.2"), par("ASPRATIO", "", "0.5")},
         &tITModel::KROLRAD,
         0.28804},
        {{par("RIMDIAM", "", "0"), par("NOMDIAME", "", "0.65"), par("NOMWIDTH", "", "0.2"), par("ASPRATIO", "", "0.5")},
         &tITModel::RIMDIAM,
         0.45},
        {{par("ITSSCLO", "%", "3")}, &tITModel::ITSSCLO, 0.03},
    };
    for (const Case &c : cases) {
        Model m(c.lines);
        // The bound is absolute for small values and relative for large ones: about 1e-12 for
        // 1e-5, but about 2.2e-7 for 220000.
        EXPECT_NEAR(m.m->*c.field, c.expected, 1e-12 * (1 + std::fabs(c.expected))) << c.lines[0];
    }
    // Zero sizes, a repeated keyword and a keyword in lower case are all accepted without raising
    // the error indicator.
    EXPECT_EQ(KVTTIRE_ErrInd, 0);
    // The temporary model lives until the comparison is done, so its string can still be read
    // here.
    EXPECT_STREQ(Model({}).m->ITFITFIL, "tire.itf.it");

    // These values are texts or go elsewhere than into a number of the model. The keyword of 8
    // characters and 42 blanks put the text at offset 50, where IDENTITY begins to be read.
    Model texts({par("ITCTSCYN", "", "yes"), par("ITSRHO", "", "0.001"),
                 std::string("IDENTITY") + std::string(42, ' ') + "Compact 205/60 R15",
                 std::string("ITFITFIL") + std::string(42, ' ')});
    EXPECT_EQ(texts.m->ITCTSCYN, 1);
    // ITSRHO ends up in a global variable, not in the model, so it outlives the Model object that
    // set it.
    EXPECT_EQ(rho_input, 0.001);
    EXPECT_STREQ(texts.m->IDENTITY, "Compact 205/60 R15");
    EXPECT_STREQ(texts.m->ITFITFIL, ""); // a line of 50 characters names no file

    // An unknown unit is reported as fatal and sets the indicator, yet CalcModel still returns and
    // the model can be freed as usual.
    Model unknown({par("OVALLDIA", "furlong", "1")});
    EXPECT_EQ(KVTTIRE_ErrInd, 101);
    EXPECT_EQ(count("unknown unit:  furlong", KVTMsg_Fatal), 1) << all();
}

// Values are read as strtod reads them, correctly rounded, whatever their form.
TEST_F(TireFile, NumbersReadAsTheCLibraryReadsThem)
{
    // The list holds the awkward cases: more digits than a double carries, the largest and the
    // smallest double, a missing digit before or after the point, a negative zero, and trailing
    // letters that end the number.
    for (const char *text : {"1.234567e+03", "-4.500000e-01", "9.999999e+22", "1e-22", "0.000123456789012345",
                             "123456789012345678", "3.14159265358979323846", "-7.25e-300", "1.7976931348623157e308",
                             "+2.5", ".5", "5.", "-0", "2.5e+3abc", "12345e-5", "0.1", "1e23", "4.9e-324"}) {
        const double expected = std::strtod(text, nullptr);
        const double v = GetValue("", text, "");
        // Comparing the bytes also tells -0 from 0, which == would treat as equal.
        EXPECT_EQ(std::memcmp(&v, &expected, sizeof v), 0) << text << ": " << v << " against " << expected;
    }
    // Here GetValue departs from strtod, which would give NaN or an infinity for the first three.
    // What is not a finite number reads as 0, so such a value can't spread into the model.
    for (const char *text : {"nan", "inf", "-1e400", "abc", ""})
        EXPECT_EQ(GetValue("", text, ""), 0) << text;
}

TEST_F(TireFile, LinesKeywordsAndTables)
{
    const std::string path = writeFile(dir, "lines",
                                       "! comment\n$ comment too\n\nfirst line   \r\n   \n"
                                       "  **ModelParameters2D\nlast line without end");
    FILE *fp = std::fopen(path.c_str(), "r");
    char line[IT_LineSize];
    // One call skips both comment lines and the empty line, then cuts the trailing blanks: "first
    // line" has 10 characters, which is the return value.
    ASSERT_EQ(GetLine(line, sizeof line, fp), 10);
    EXPECT_STREQ(line, "first line");
    ASSERT_GT(GetLine(line, sizeof line, fp), 0);
    EXPECT_EQ(GetKeyword(line), ITKey_ModelParameters2D);
    // The last line counts in full although no newline ends it; the next call returns 0 for the
    // end of the file.
    EXPECT_EQ(GetLine(line, sizeof line, fp), 21);
    EXPECT_EQ(GetLine(line, sizeof line, fp), 0);
    std::fclose(fp);
    // Keywords match in any case and may be followed by more text, but ModelParameters and
    // ModelParameters2D must stay apart although one begins with the other.
    EXPECT_EQ(GetKeyword("**modelPARAMETERS"), ITKey_ModelParameters);
    EXPECT_EQ(GetKeyword("**MEASURDATA 2"), ITKey_MeasurData);
    EXPECT_EQ(GetKeyword("**WHATEVER"), ITKey_Unknown);

    fp = std::fopen(writeFile(dir, "tab", "ok\nwith\ttab\nnever read\n").c_str(), "r");
    EXPECT_GT(GetLine(line, sizeof line, fp), 0);
    // A tab ends the reading with the same 0 as the end of the file. Only the error indicator and
    // the message tell the two apart, so a caller that looks at the return value alone would take
    // the file for complete.
    EXPECT_EQ(GetLine(line, sizeof line, fp), 0);
    std::fclose(fp);
    EXPECT_EQ(KVTTIRE_ErrInd, 101);
    EXPECT_EQ(count("Tabs found in line: \n       with\ttab", KVTMsg_Fatal), 1) << all();

    // The indicator still holds 101 from the tab. Without this reset the check further down would
    // pass even if the blank in the channel name went unnoticed.
    KVTTIRE_ErrInd = 0;
    tITChanList *ch = InitChan();
    // The three numbers are stored as Fac, BO and CO in this order, while the unit goes separately
    // into UnitFac, so kN gives 1000 and Fac stays 2.
    char chan[] = "FYW       lateral force                 kN        2         1         -3";
    ASSERT_EQ(StoreChan(chan, ch), 0);
    ASSERT_EQ(StoreChan("SLIPANGL  slip angle                    deg", ch), 0);
    // A blank within the name is reported as an error, but the channel is stored all the same: the
    // call returns 0 and the count reaches 3.
    ASSERT_EQ(StoreChan("FZ W", ch), 0);
    ASSERT_EQ(ch->n, 3);
    EXPECT_STREQ(ch->Name[0], "FYW");
    EXPECT_EQ(ch->UnitFac[0], 1000);
    EXPECT_EQ(ch->Fac[0], 2);
    EXPECT_EQ(ch->BO[0], 1);
    EXPECT_EQ(ch->CO[0], -3);
    EXPECT_NEAR(ch->UnitFac[1], 0.017453292, 1e-12);
    // A channel line without numbers gets the neutral factor 1.
    EXPECT_EQ(ch->Fac[1], 1);
    EXPECT_EQ(KVTTIRE_ErrInd, 101);
    EXPECT_EQ(count("blanks in name identified): name = FZ W", KVTMsg_Error), 1);
    FreeChan(ch);

    tITDataTable *t = InitData();
    // The column count has to be set before the first row, because words are stored row after row:
    // row r begins at index r * 3, so the second row starts at Word[3].
    t->columns = 3;
    ASSERT_EQ(StoreData("a.tdx  b.tdx c.tdx", 18, t), 0);
    // A row with too few words is filled up with empty ones and reported, so the index rule holds
    // for the rows after it.
    ASSERT_EQ(StoreData(" only.tdx", 9, t), 0);
    EXPECT_EQ(t->rows, 2);
    EXPECT_STREQ(t->Word[2], "c.tdx");
    EXPECT_STREQ(t->Word[3], "only.tdx");
    EXPECT_STREQ(t->Word[4], "");
    EXPECT_EQ(count("more **CHANNELS than **DATA defined", KVTMsg_Error), 1);
    FreeData(t);
}

TEST_F(TireFile, CrossSectionOfPointsOrOfAnEllipticShoulder)
{
    // Evaluates one cross-section block on a tire of radius 0.6 / 2 = 0.3, the height against
    // which the tests below check their points.
    auto section = [](const std::vector<std::string> &lines) {
        tITModel *m = InitModel("x");
        m->OVALLDIA = 0.6;
        tITComList *l = InitCom();
        for (const std::string &s : lines)
            StoreCom(l, s.c_str());
        CalcModel2D(l, m);
        FreeCom(l);
        // The deleter frees the model even when a failed ASSERT leaves the test early.
        return std::unique_ptr<tITModel, void (*)(tITModel *)>(m, FreeModel);
    };
    // A single pair stands for an elliptic shoulder, 0.1 wide and 0.05 high. It is sampled in 100
    // points, from (0, -0.3) in the middle to (0.1, -0.3 + 0.05 = -0.25) at the edge.
    auto e = section({"ITCRSCYZ", " 0.1 0.05"});
    ASSERT_EQ(e->nCrs, 100);
    EXPECT_EQ(e->CrsY[0], 0);
    EXPECT_NEAR(e->CrsZ[0], -0.3, 1e-12);
    EXPECT_NEAR(e->CrsY[99], 0.1, 1e-12);
    EXPECT_NEAR(e->CrsZ[99], -0.25, 1e-12);
    EXPECT_NEAR(e->CrsRatio, 0.30704 / 0.3, 1e-12);
    for (int i = 1; i < 100; i++)
        ASSERT_GT(e->CrsG[i], e->CrsG[i - 1]) << i;

    // Several pairs are taken as the points themselves. Heights are entered as positive radii and
    // stored negative, so 295 mm becomes -0.295.
    auto p = section({"ITCRSCYZ                                mm        mm", " 0 300", " 50 295", " 90 280"});
    ASSERT_EQ(p->nCrs, 3);
    EXPECT_NEAR(p->CrsY[2], 0.09, 1e-12);
    EXPECT_NEAR(p->CrsZ[1], -0.295, 1e-12);

    // A refused section leaves no points behind. The first rises outwards from 0.3 to 0.31, the
    // second starts beside the middle, and in the third another keyword follows at once.
    struct Bad {
        std::vector<std::string> lines;
        const char *message;
    } bad[] = {{{"ITCRSCYZ", " 0 0.3", " 0.05 0.31"}, "gradient must be extremely monotonic increasing"},
               {{"ITCRSCYZ", " 0.01 0.3", " 0.05 0.29"}, "first x value must be zero"},
               {{"ITCRSCYZ", "OTHER"}, "no points found"}};
    for (const Bad &b : bad) {
        // Without clearing, reports of the earlier cases would still be counted.
        messages().clear();
        EXPECT_EQ(section(b.lines)->nCrs, 0);
        EXPECT_EQ(count(b.message, KVTMsg_Error), 1) << b.message << "\n" << all();
    }
}

// Node values of a grid as floats, in node order.
std::vector<float> nodeValues(const tFSpline *g)
{
    std::vector<float> v;
    // Coef keeps nCoef entries for each node and the node's value comes first, so the stride skips
    // the rest. The cast widens the index before the multiplication.
    for (int i = 0; i < g->nNodes; i++)
        v.push_back(g->Coef[(size_t)i * g->nCoef]);
    return v;
}

TEST_F(TireFile, TheLinearGridTireHoldsItsGridsAndModel)
{
    tITTireData *d = ITInitTire((dataDir() + "/linear.itf").c_str());
    ASSERT_NE(d, nullptr) << all();
    EXPECT_EQ(d->Kind, 2);
    EXPECT_EQ(d->Model->OVALLDIA, 0.6);
    EXPECT_EQ(d->Model->ITVS, 200000);
    EXPECT_NEAR(d->Model->RIMDIAM, 0.381, 1e-12);
    EXPECT_NEAR(d->Model->INTYTEMP, 293.15, 1e-9);
    // A characteristic that the file doesn't define has a null grid, so check before evaluating
    // one.
    EXPECT_EQ(d->Grid[ITChar_Mx], nullptr);
    EXPECT_EQ(d->nInputs[ITChar_Fy], 2);
    EXPECT_EQ(d->InMax[ITChar_Mz][1], 0.15);
    EXPECT_EQ(d->InMin[ITChar_Fx][1], -0.2);
    // The probes lie on nodes, between them and on the edges of the ranges. A spline through
    // linear data has to give the product itself, for example 10 * 9000 * -0.2 = -18000 for Fx;
    // the bounds leave room for node values kept as floats.
    const double probes[][2] = {{0, 0}, {4321, 0.037}, {9000, -0.2}, {8999, 0.15}, {2500, -0.11}};
    for (const auto &p : probes) {
        EXPECT_NEAR(GetFSpline(p, d->Grid[ITChar_Fx]), 10 * p[0] * p[1], 0.05);
        EXPECT_NEAR(GetFSpline(p, d->Grid[ITChar_Fy]), -8 * p[0] * p[1], 0.05);
        EXPECT_NEAR(GetFSpline(p, d->Grid[ITChar_Mz]), 0.1 * p[0] * p[1], 1e-3);
    }
    ITEndTire(d);
}

TEST_F(TireFile, APrintedModelAndStoredGridsReadBackTheSame)
{
    tITTireData *d = ITInitTire((dataDir() + "/linear.itf").c_str());
    ASSERT_NE(d, nullptr) << all();
    // With a third input and a camber torque, and a cross-section in the model.
    const int sizes[3] = {4, 5, 4};
    tFSpline *mx = InitFSpline(3, sizes);
    // Axis j starts at -1 and advances by j + 1, giving -1, 0, 1, 2 for the first and -1, 2, 5, 8
    // for the third. Both have four nodes, so only the different steps reveal a swap of the two.
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < sizes[j]; i++)
            mx->Grid[j][i] = -1 + i * (j + 1.0);
    // The values differ from node to node, so a changed node order shows up. Only node values are
    // set in the new grids and no spline is generated, which is why the comparison below looks at
    // nodes and doesn't evaluate.
    for (int i = 0; i < mx->nNodes; i++)
        mx->Coef[(size_t)i * mx->nCoef] = 0.001f * (float)(i * i) - 3.3f;
    // The tire takes over the grid and ITEndTire releases it. This slot was empty, whereas the old
    // Fy and Mz grids have to be ended before their pointers are overwritten.
    d->Grid[ITChar_Mx] = mx;
    d->nPoints[ITChar_Mx] = mx->nNodes;
    EndFSpline(d->Grid[ITChar_Fy]);
    d->Grid[ITChar_Fy] = InitFSpline(3, sizes);
    EndFSpline(d->Grid[ITChar_Mz]);
    d->Grid[ITChar_Mz] = InitFSpline(3, sizes);
    for (tFSpline *g : {d->Grid[ITChar_Fy], d->Grid[ITChar_Mz]}) {
        // Fy and Mz share the axes of Mx, while Fx keeps its two inputs, so the stored file mixes
        // grids of two and three inputs.
        for (int j = 0; j < 3; j++)
            std::memcpy(g->Grid[j], mx->Grid[j], (size_t)sizes[j] * sizeof(double));
        for (int i = 0; i < g->nNodes; i++)
            g->Coef[(size_t)i * g->nCoef] = (g == d->Grid[ITChar_Fy] ? 12.5f : -0.7f) * (float)i;
    }
    d->AddParam = 1;
    tITComList *crs = InitCom();
    StoreCom(crs, "ITCRSCYZ");
    StoreCom(crs, " 0.08 0.04");
    CalcModel2D(crs, d->Model);
    FreeCom(crs);

    const std::string path = (dir / "stored.itf").string();
    FILE *fp = std::fopen(path.c_str(), "w");
    PrintModel(fp, d->Model);
    ITStoreGridTire(fp, d);
    // Closing flushes the buffered text; reading the file before that could find it cut short.
    std::fclose(fp);
    tITTireData *back = ITInitTire(path.c_str());
    ASSERT_NE(back, nullptr) << all() << slurp(path);
    EXPECT_EQ(back->Kind, 2);
    EXPECT_EQ(back->AddParam, 1);
    for (int k = 0; k < ITChar_N; k++) {
        SCOPED_TRACE(k);
        ASSERT_NE(back->Grid[k], nullptr);
        // The number of inputs must agree before the loops below use it to index both grids.
        ASSERT_EQ(back->Grid[k]->d, d->Grid[k]->d);
        for (int j = 0; j < d->Grid[k]->d; j++)
            for (int i = 0; i < d->Grid[k]->Size[j]; i++)
                EXPECT_NEAR(back->Grid[k]->Grid[j][i], d->Grid[k]->Grid[j][i], 1e-9);
        const std::vector<float> a = nodeValues(d->Grid[k]), b = nodeValues(back->Grid[k]);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); i++)
            EXPECT_NEAR(b[i], a[i], 1e-6 * (1 + std::fabs(a[i])));
    }
    const tITModel *m = d->Model, *n = back->Model;
    for (double tITModel::*f : {&tITModel::OVALLDIA, &tITModel::KROLRAD, &tITModel::ITVS, &tITModel::ITVD,
                                &tITModel::RIMDIAM, &tITModel::INTYTEMP, &tITModel::ITRORETL, &tITModel::ITLDCTX})
        EXPECT_NEAR(n->*f, m->*f, 1e-5);
    EXPECT_STREQ(n->ITFITFIL, m->ITFITFIL);
    EXPECT_STREQ(n->IDENTITY, "NOTAVAIL");
    ASSERT_EQ(n->nCrs, 100);
    // The shoulder width comes back exactly and the last point lies at -0.3 + 0.04 = -0.26, so the
    // section survives printing as well as the grids do.
    EXPECT_EQ(n->CrsA, 0.08);
    EXPECT_NEAR(n->CrsZ[99], m->CrsZ[99], 1e-12);
    EXPECT_EQ(count("", KVTMsg_Fatal) + count("", KVTMsg_Error), 0) << all();
    ITEndTire(d);
    ITEndTire(back);
}

// The linear tire's text with one change.
std::string linearWith(const std::function<void(std::string &)> &change)
{
    std::string text = slurp(dataDir() + "/linear.itf");
    change(text);
    return text;
}

void replace(std::string &text, const std::string &from, const std::string &to)
{
    // Only the first occurrence is changed, so a text that several blocks share is altered in the
    // first one, the FXC block in the cases below.
    const size_t at = text.find(from);
    // A failed ASSERT leaves only this function. The test is marked as failed but goes on with the
    // unchanged text.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// An unknown unit names the key, the line and the file it stands in: a parameter line of a grid
// tire, a channel of a measured-data tire file, a channel of a measurement file it names.
TEST_F(TireFile, AnUnknownUnitNamesItsKeyLineAndFile)
{
    const std::string meas = writeFile(dir, "sweep.tdx",
                                       "**MEASURCHANNELS\nFZ        wheel load                    N\n"
                                       "SLIPANGL  slip angle                    grad\n"
                                       "FYC       lateral force                 N\n**MEASURDATA\n4000 1 -800\n");
    std::string synthetic = slurp(dataDir() + "/synthetic.itf");
    replace(synthetic, "longitudinal slip             %", "longitudinal slip             percent");
    // An empty file entry stands for the tire file itself, whose path is known only once the loop
    // has written it.
    const struct {
        const char *name;
        std::string text, key, line, file;
    } cases[] = {
        {"grid", linearWith([](std::string &t) { replace(t, "damping          N/m", "damping          Ns/m"); }),
         "ITVD", "12", ""},
        {"measured", synthetic, "LONGSLIP", "19", ""},
        {"named", "**CHANNELS\nFILE\n**DATA\n" + meas + "\n**END\n", "SLIPANGL", "3", meas},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages().clear();
        const std::string path = writeFile(dir, std::string(c.name) + ".itf", c.text);
        EXPECT_EQ(TireCreate(path.c_str(), nullptr, nullptr, nullptr, nullptr, capture, nullptr), nullptr);
        EXPECT_EQ(count("(function unit2si), key '" + c.key + "', line " + c.line + ", file '" +
                            (c.file.empty() ? path : c.file) + "'\n",
                        KVTMsg_Fatal),
                  1)
            << all();
    }
}

TEST_F(TireFile, BrokenGridFilesAreRefusedWithTheirReason)
{
    // A block with its channel but without the head lines that give the grid's dimensions, so the
    // values that follow have nothing to be measured against.
    const std::string fxBlock = "**MODELDEFINITION\n\nMODELREF  KVT-TIRE                                4.3       KVT\n"
                                "FXC       Longitudinal Force            N\n";
    // Each text breaks one rule, and the message must name that rule. cutShort drops the last 45
    // and the two values behind it, leaving 28 - 3 = 25. nvalHuge asks for 1000 * 1000 nodes, ten
    // times the limit. The value 1e300 is a valid double but too large for the floats of a grid,
    // so it is refused like nan.
    struct Case {
        const char *name;
        std::string text;
        const char *message;
    } cases[] = {
        {"onlyFx", linearWith([](std::string &t) { t = t.substr(0, t.find("**MODELDEFINITION", t.find("FXC"))); }),
         "No lateral force found"},
        {"cutShort", linearWith([](std::string &t) { t = t.substr(0, t.rfind("4.500000e+01")); }),
         "ends after 25 of its 28 values"},
        {"ndim", linearWith([](std::string &t) { replace(t, "ndim  = 2", "ndim  = 4"); }), "ndim of the FXC block"},
        {"nval", linearWith([](std::string &t) { replace(t, "n_val =   4   5", "n_val =   4   3"); }),
         "n_val of the FXC block"},
        {"nvalHuge", linearWith([](std::string &t) { replace(t, "n_val =   4   5", "n_val =   1000   1000"); }),
         "at most 100000 nodes"},
        {"axis",
         linearWith([](std::string &t) { replace(t, "9.000000e+03 2.000000e-01", "9.000000e+03 -2.000000e-01"); }),
         "x_val_min -0.2 not below x_val_max -0.2"},
        {"nan",
         linearWith([](std::string &t) { replace(t, "-6.000000e+03 -3.000000e+03", "-6.000000e+03 nan         "); }),
         "No number in the longitudinal force grid"},
        {"huge",
         linearWith([](std::string &t) { replace(t, "-6.000000e+03 -3.000000e+03", "-6.000000e+03 1e300       "); }),
         "No number in the longitudinal force grid"},
        {"spacing",
         linearWith([](std::string &t) { replace(t, "9.000000e+03 2.000000e-01", "1.000000e-12 2.000000e-01"); }),
         "Input 1 of the FXC block: 0 to 1e-12 in 4 nodes is outside the range of a characteristic"},
        {"overflow", linearWith([](std::string &t) {
             // Four nodes up to 3e-9 are 1e-9 apart, wide enough to pass the check that stops the
             // spacing case.
             replace(t, "x_val_max    [1 ... ndim] = 9.000000e+03 2.000000e-01",
                     "x_val_max    [1 ... ndim] = 3.000000e-09 2.000000e-01");
             // Both values still fit a float, so the reader accepts them. Slopes of about 3e38 /
             // 1e-9 = 3e47 don't, and the failure appears only when the spline is generated.
             replace(t, "-6.000000e+03 -3.000000e+03", "3.000000e+38 -3.000000e+38");
         }),
         "Generating of longitudinal force spline failed (2)"},
        {"channel", linearWith([](std::string &t) { replace(t, "FXC       Longitudinal", "XYZ       Longitudinal"); }),
         "Unknown channel 'XYZ'"},
        {"noChannel", "**MODELCOEFFICIENTS\niaddparam  = 0\n", "No channel defined in MODELDEFINITION"},
        {"noHeadLines", fxBlock + "**MODELCOEFFICIENTS\niaddparam  = 0\nrho   = 0\n", "before its ndim line"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages().clear();
        const std::string path = writeFile(dir, c.name, c.text);
        EXPECT_EQ(ITInitTire(path.c_str()), nullptr);
        EXPECT_EQ(count(c.message), 1) << all();
        // Besides the reason there is exactly one closing message, whichever of the three stages
        // gave up.
        EXPECT_EQ(count("No tiredata initialized") + count("No lateral force found") + count("spline failed"), 1);
    }
    messages().clear();
    EXPECT_EQ(ITInitTire((dir / "missing.itf").c_str()), nullptr);
    EXPECT_EQ(count("Could not open file " + (dir / "missing.itf").string() + ": No such file or directory"), 1)
        << all();
    // Only regular files: a device or a pipe could block the reader or never end.
    for (const std::string &other : {dir.string(), std::string("/dev/zero")}) {
        // The messages need no clearing between the two, because each expected text contains its
        // own path.
        EXPECT_EQ(ITInitTire(other.c_str()), nullptr);
        EXPECT_EQ(count("Could not open file " + other + ": not a regular file"), 1) << all();
    }
}

// What the reader tolerates: lines of at most five characters among the values, another model
// or version in MODELREF (reported), and anything behind END.
TEST_F(TireFile, ReadingGoesOnOverWhatTheFormatAllows)
{
    const std::string text = linearWith([](std::string &t) {
        // The line "1 2" has three characters and is passed over. Were it read as values, the grid
        // would shift by two nodes and the check of 10 * 3000 * 0.1 = 3000 would fail.
        replace(t, "-6.000000e+03 -3.000000e+03", "1 2\n-6.000000e+03 -3.000000e+03");
        replace(t, "KVT-TIRE                                4.3", "KVT-TYRE                                4.2");
        // This block has no channel and would be refused if the reader went on behind the end.
        t += "**MODELCOEFFICIENTS\nnothing of this is read\n";
    });
    tITTireData *d = ITInitTire(writeFile(dir, "tolerated.itf", text).c_str());
    ASSERT_NE(d, nullptr) << all();
    const double p[2] = {3000, 0.1};
    EXPECT_NEAR(GetFSpline(p, d->Grid[ITChar_Fx]), 3000, 0.05);
    // The foreign model name is reported as fatal but the tire is still returned, so severity
    // alone doesn't tell whether loading failed.
    EXPECT_EQ(count("(used model = KVT-TIRE, read model = KVT-TYRE)", KVTMsg_Fatal), 1) << all();
    EXPECT_EQ(count("(used version = 4.3, read version = 4.2)", KVTMsg_Error), 1);
    ITEndTire(d);
}

} // namespace
