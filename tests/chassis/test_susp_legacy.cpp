// Legacy KnC mapping files: a front axle (rack travel, left wheel given) and a dependent rear axle
// (over the opposite wheel's travel) become MapNL and CoeffConst models matching values worked out
// by hand from the files' formulas; the reading's rules for factors, lines and lists; and every
// refusal of a broken file with its message, the file closed and its memory freed.
#include "knc_test_util.h"

#include "Car_Susp_KnC_MapNL_ASCII.h"
#include "Susp_KnC_Com.h"
#include "Susp_KnC_Kin_MapNL.h"
#include "VqTestScratch.h"
#include "common/Fifo.h"

#include <fstream>
#include <functional>

using namespace susptest;

namespace {

// Factor from degrees to radians, for the angles that the formulas below state in degrees.
const double d2r = 0.0174532925199433;

// The front file's left wheel (q0 tz in m, q2 rack in m).
void frontLeft(double q0, double q2, double kin[10])
{
    // Slopes of the angles are given per millimetre, hence T and R. For q0 = 0.02 and q2 = 0.02
    // both are 20, so rz is 0.4 + 10 + 0.4 + 0.5 = 11.3 degrees before d2r turns it into radians.
    const double T = 1000 * q0, R = 1000 * q2;
    kin[SuspKin_tx] = 0.1 * q0;
    kin[SuspKin_ty] = 0.05 * q0 - 0.2 * q2;
    kin[SuspKin_tz] = q0;
    kin[SuspKin_rx] = (0.05 * T + 0.01 * R) * d2r;
    kin[SuspKin_ry] = 0.01 * T * d2r;
    kin[SuspKin_rz] = (0.02 * T + 0.5 * R + 0.001 * T * R + 0.5) * d2r;
    kin[SuspKin_lSpring] = 0.3 - q0;
    kin[SuspKin_lDamp] = 0.35 - 0.8 * q0;
    kin[SuspKin_lBuf] = 0.15 - q0; // from its coefficient line
    kin[SuspKin_lStabi] = q0;      // follows tz
}

// The rear file's left wheel over its own and the opposite wheel's tz.
void rearLeft(double own, double opp, double kin[10])
{
    // All ten quantities are cleared first because only some get a formula below; tx, rx and ry
    // stay 0 and are compared as such.
    for (int k = 0; k < 10; k++)
        kin[k] = 0;
    // With own = 0.02 and opp = -0.03 this gives 0.02 - 0.006 = 0.014.
    kin[SuspKin_tz] = own + 0.2 * opp;
    kin[SuspKin_rz] = 0.001 + 0.01 * own - 0.02 * opp;
    kin[SuspKin_lSpring] = 0.3 - own;
    kin[SuspKin_ty] = 0.001 + 0.05 * own * opp;
    // Lengths without a formula of their own follow tz with opposite sign, the stabilizer with the
    // same sign. They read the tz just computed, so these two lines must stay behind it.
    kin[SuspKin_lDamp] = kin[SuspKin_lBuf] = -kin[SuspKin_tz];
    kin[SuspKin_lStabi] = kin[SuspKin_tz];
}

// Turns left-wheel values into right-wheel values in place, with one sign per quantity from kSide.
// The signs alone are not enough: the caller must already have evaluated the left formula at the
// right wheel's own travel and, on the front axle, at the negated rack travel.
void mirror(double kin[10])
{
    for (int k = 0; k < 10; k++)
        kin[k] *= kSide[k];
}

// Adds access to the wheels and to the compliance models the reader has made. Wheels count 0 front
// left, 1 front right, 2 rear left, 3 rear right.
class LegacyTest : public SuspTest {
protected:
    tSuspMod *m(int i) { return car.pSuspMod[i]; }
    // Gives the first compliance entry's instance for one side (0 left, otherwise right). The cast
    // is unchecked, so a test must first make sure that the list has an entry and that the entry
    // is of a CoeffConst kind.
    const tSuspKnC_Com_CoeffConst *coeff(const tSuspAxle &a, int side)
    {
        const tSuspKnCEntry &e = a.ComModels.Entries[0];
        return static_cast<const tSuspKnC_Com_CoeffConst *>(side == 0 ? e.MdlLeft : e.MdlRight);
    }
};

TEST_F(LegacyTest, FrontAndRearFilesBecomeMapNLAndCoeffConstModels)
{
    // Both axles take their mapping file through the kinematics key alone, yet each ends up with a
    // kinematics and a compliance entry: one file fills both lists.
    tInfos *inf = defaultCar();
    InfoSetStr(inf, "SuspF.Kin.0.FName", "KnC_LegacyFront");
    InfoSetStr(inf, "SuspR.Kin.0.FName", "KnC_LegacyRear");
    ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
    EXPECT_TRUE(problems().empty()) << testing::PrintToString(problems());
    for (const tSuspAxle *a : {&car.AxleF, &car.AxleR}) {
        ASSERT_EQ(a->KinModels.n, 1);
        ASSERT_EQ(a->ComModels.n, 1);
        // Left and right instances are both inspected, since each wheel owns a map of its own.
        // UseSteer tells what the second axis of that map is: rack travel in front, the opposite
        // wheel's travel at the rear.
        for (void *mdl : {a->KinModels.Entries[0].MdlLeft, a->KinModels.Entries[0].MdlRight}) {
            const auto *k = static_cast<const tSuspKnC_Kin_MapNL *>(mdl);
            EXPECT_EQ(k->Type, 4);
            EXPECT_EQ(k->UseSteer, a == &car.AxleF ? 1 : 0);
            ASSERT_NE(k->Map2D[0], nullptr);
            EXPECT_EQ(Sp2DX1GetDim_f(k->Map2D[0]), 4); // pieces between 5 equidistant points
            EXPECT_GT(k->Map2D[0]->invDx1, 0);
        }
    }
    // The flags name the coordinates a wheel depends on: its own travel q0 plus the rack q2 in
    // front, or plus the opposite wheel's travel q1 at the rear.
    EXPECT_EQ(m(0)->Flags, SuspFlag_q0 | SuspFlag_q2);
    EXPECT_EQ(m(3)->Flags, SuspFlag_q0 | SuspFlag_q1);
    EXPECT_EQ(m(1)->FrcFrame, 0); // CoeffConstFr2 without the simulation parameter

    // Kinematics at points of the grids and between them; the right front wheel at the reflected rack.
    const double pts[][3] = {{0.02, -0.03, 0.02}, {-0.012, 0.035, -0.0135}, {0.04, -0.04, 0}};
    // The formulas are linear in each coordinate taken alone, with products such as T * R or own *
    // opp as the only coupling, so the expected values also hold between the grid points.
    for (const auto &p : pts) {
        SCOPED_TRACE(testing::Message() << p[0] << " " << p[1] << " " << p[2]);
        // Each point holds the left travel, the right travel and the rack. Left and right differ
        // so that a mix-up of own and opposite wheel shows in the rear results.
        m(0)->q0 = m(2)->q0 = p[0];
        m(1)->q0 = m(3)->q0 = p[1];
        m(0)->q2 = m(1)->q2 = p[2];
        ASSERT_EQ(cycle(0.001), 0);
        double want[4][10];
        frontLeft(p[0], p[2], want[0]);
        // The right wheel sees the rack the other way round. For the first point the formula is
        // taken at travel -0.03 and rack -0.02, where rz is -0.6 - 10 + 0.6 + 0.5 = -9.5 degrees;
        // mirroring makes it 9.5, next to 11.3 on the left wheel.
        frontLeft(p[1], -p[2], want[1]);
        mirror(want[1]);
        rearLeft(p[0], p[1], want[2]);
        // The roles swap for the right rear wheel: its own travel is p[1] and the opposite one is
        // p[0]. Mirroring follows only after the formula has been evaluated.
        rearLeft(p[1], p[0], want[3]);
        mirror(want[3]);
        for (int w = 0; w < 4; w++)
            for (int k = 0; k < 10; k++)
                EXPECT_NEAR(m(w)->Kin[k], want[w][k], 2e-6) << "wheel " << w << " " << SuspMod_GetKinName(k);
    }

    // Compliance at the design cell: the left wheel's own data and the right wheel's opposite data
    // as given, the others mirrored by the quantity and load signs.
    const int loadCol[5] = {0, 1, 3, 4, 5};
    // Signs of the seven load columns under reflection at the vehicle's middle plane: the lateral
    // force and the moments about x and z change sign, the other loads keep theirs.
    const double wSign[7] = {1, -1, 1, -1, 1, -1, 1};
    for (int side = 0; side < 2; side++) {
        const tSuspKnC_Com_CoeffConst *c = coeff(car.AxleF, side);
        for (int q = 0; q < 6; q++)
            for (int l = 0; l < 5; l++) {
                // The five loads with data do not fill adjacent columns: column 2 (Fz) and column
                // 6 (damper force) are skipped.
                const int j = loadCol[l];
                // Converts the expected numbers to SI: millimetres for the three translations or
                // degrees for the three rotations, each per thousand units of load.
                const double unit = (q < 3 ? 0.001 : d2r) * 0.001;
                // Each cell gets a value of its own so that swapped rows or columns are noticed.
                // For q = 1 and j = 3 the numbers are 3.2 for the own load and 13.2 for the
                // opposite one, that is 3.2e-6 and 13.2e-6 after scaling.
                const double own = (0.1 * (q + 1) + j) * unit, opp = (0.1 * (q + 1) + j + 10) * unit;
                // A coefficient links a load to a displacement, so reflection applies both signs;
                // where both flip, the coefficient stays as it is.
                const double s = kSide[q] * wSign[j];
                // the tables hold single-precision values
                EXPECT_NEAR(c->CoeffMat[q][j], side == 0 ? own : s * own, 1e-7 * own) << side << " " << q << " " << j;
                // Columns 7 to 13 hold the loads of the opposite wheel in the same order as
                // columns 0 to 6. Here the right wheel takes the data as given and the left one
                // mirrors them, the reverse of the own loads. The tolerance is relative, which
                // works because own and opp are positive throughout.
                EXPECT_NEAR(c->CoeffMat[q][7 + j], side == 0 ? s * opp : opp, 1e-7 * opp)
                    << side << " " << q << " " << j;
            }
        for (int q = 0; q < 6; q++) {
            EXPECT_EQ(c->CoeffMat[q][2], 0); // no Fz data
            EXPECT_EQ(c->CoeffMat[q][6], 0); // nor damper force
        }
        const tSuspKnC_Com_CoeffConst *r = coeff(car.AxleR, side);
        for (int l = 0; l < 5; l++) {
            const int j = loadCol[l];
            // Both quantities checked here, ty and rz, change sign under reflection, so the
            // product of the two signs is -wSign[j]. For j = 0 the right ty coefficient is -1e-6,
            // for j = 1 it is 2e-6 just as on the left.
            const double s = side == 0 ? 1 : -wSign[j];
            EXPECT_NEAR(r->CoeffMat[SuspKin_ty][j], s * (j + 1) * 1e-6, 1e-7 * (j + 1) * 1e-6);
            EXPECT_NEAR(r->CoeffMat[SuspKin_rz][j], s * (j + 1) * 1e-5, 1e-7 * (j + 1) * 1e-5);
            EXPECT_EQ(r->CoeffMat[SuspKin_tz][j], 0);
            EXPECT_EQ(r->CoeffMat[SuspKin_ty][7 + j], 0); // input Left: no opposite data
        }
    }
}

TEST_F(LegacyTest, SimulationParameterAsksForLoadsInTheBodyFrame)
{
    // The parameter set belongs to this test and must be in place before the axle is created,
    // because the choice between the two compliance kinds is made then.
    tInfos *sim = InfoNew();
    InfoSetStr(sim, "Car.SuspElastoKin_FrcTrqFr1", "1");
    SimCore.SimParam = sim;
    tInfos *inf = defaultCar();
    InfoSetStr(inf, "SuspF.Kin.0.FName", "KnC_LegacyFront");
    // A non-fatal check on purpose of order: a fatal one would leave the test here, with SimCore
    // still pointing to the parameter set and that set never deleted.
    EXPECT_EQ(create(inf), 0) << testing::PrintToString(problems());
    EXPECT_EQ(m(0)->FrcFrame, 2);
    EXPECT_EQ(m(1)->FrcFrame, 2);
    // An entry holds only functions, not the name of its kind, so the kind is recognised by
    // comparing its New function with the registered one.
    EXPECT_EQ(car.AxleF.ComModels.Entries[0].OpsLeft[SuspKnCSlot_New],
              Model_Lookup(ModelClass_SuspKnC_Com, "CoeffConstFr1")->Std.New);
    // The global pointer is cleared before the set is deleted, so nothing that runs later, the
    // teardown included, can reach freed memory through it.
    SimCore.SimParam = nullptr;
    InfoDelete(sim);
}

// ---- files written for one case each ---------------------------------------------------------------

// A small front file: 3 x 3 grid in SI units, input Left.
std::vector<std::string> frontLines()
{
    std::vector<std::string> l = {"FileIdent Velmotra-KnCMapping 3",
                                  "AxlePosition Front",
                                  "AxleType Independent",
                                  "DescrSystem FreeZXY",
                                  "SKCQuantities tz rz lSpring",
                                  "SKCDataKind - Spline2D Left",
                                  "SKCtz -0.05 0 0.05",
                                  "SKCtrack -0.01 0 0.01"};
    // These values must repeat the SKCtz and SKCtrack lists above, as a row's indices i and j
    // point into them.
    const double tz[3] = {-0.05, 0, 0.05}, r[3] = {-0.01, 0, 0.01};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            char row[160];
            // The columns follow SKCQuantities: tz, rz, lSpring. Row 0 0 reads -0.05, 0.5 * -0.05
            // + 2 * -0.01 = -0.045, and 0.3 + 0.05 = 0.35. Travel rises and the spring length
            // falls with i, which is what makes this base file acceptable.
            snprintf(row, sizeof row, "SKCLeft %d %d %g %g %g", i, j, tz[i], 0.5 * tz[i] + 2 * r[j], 0.3 - tz[i]);
            l.push_back(row);
        }
    return l;
}

// A small dependent rear file with compliance data for both wheels.
std::vector<std::string> rearLines()
{
    // The single SKCtz list serves both wheels here, so the grid is 3 x 3 with the left wheel's
    // travel as first index and the right wheel's as second.
    std::vector<std::string> l = {"FileIdent Velmotra-KnCMapping 3",
                                  "AxlePosition Rear",
                                  "AxleType Dependent",
                                  "DescrSystem FreeZXY",
                                  "SKCQuantities tz rz",
                                  "SKCDataKind - Spline2D LeftRight",
                                  "SKCtz -0.05 0 0.05"};
    for (const char *side : {"SKCLeft", "SKCRight"})
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                char row[160];
                // The fourth letter of the keyword tells the side: the left wheel's tz follows i,
                // the right wheel's follows j. Row 2 0 therefore has tz 0.05 in the left block and
                // -0.05 in the right one, with rz 0.002 in both.
                snprintf(row, sizeof row, "%s %d %d %g %g", side, i, j, 0.05 * (side[3] == 'L' ? i : j) - 0.05,
                         0.001 * i + 0.002 * j);
                l.push_back(row);
            }
    // Two travel values give 2 x 2 cells for each load and input, 40 rows in all. The file must be
    // complete as it stands, so that a case that removes or repeats one row fails for that row
    // alone.
    l.push_back("SCCDataKind - Const LeftLeft2right");
    l.push_back("SCCQuantities ty");
    l.push_back("SCCtz -0.01 0.01");
    for (const char *load : {"Fx", "Fy", "Tx", "Ty", "Tz"})
        for (const char *side : {"Left", "Left2right"})
            for (int i = 0; i < 2; i++)
                for (int j = 0; j < 2; j++)
                    l.push_back(std::string("SCC") + load + side + " " + std::to_string(i) + " " + std::to_string(j) +
                                " 1e-6");
    return l;
}

using Lines = std::vector<std::string>;

// Replaces every line that begins with the given text and leaves the list alone if none does. The
// list comes by value, so the base file stays intact for the next case. A replacement may contain
// line breaks and then counts as several lines once written.
Lines replaced(Lines l, const std::string &start, const std::string &with)
{
    for (std::string &s : l)
        if (s.rfind(start, 0) == 0)
            s = with;
    return l;
}

// Removes by the beginning of the line as well, so a short start takes whole groups: "SKCLeft"
// removes all rows of the left wheel, "SCCF" the rows of both forces for both inputs.
Lines without(Lines l, const std::string &start)
{
    Lines r;
    for (const std::string &s : l)
        if (s.rfind(start, 0) != 0)
            r.push_back(s);
    return r;
}

// Appends at the end, so the new lines are read after the complete file; duplicates and stray
// keywords are provoked this way.
Lines plus(Lines l, const std::vector<std::string> &more)
{
    l.insert(l.end(), more.begin(), more.end());
    return l;
}

// Each number is preceded by a blank, so the result can be put directly behind a keyword.
// std::to_string writes six decimals: numbers(3, 0, 0.001) gives " 0.000000 0.001000 0.002000",
// and steps below 1e-6 would be lost.
std::string numbers(int n, double first, double step)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += " " + std::to_string(first + i * step);
    return s;
}

// One broken file and the answer expected for it.
struct FileCase {
    const char *name;
    // Selects the axle that is handed to the reader; it does not change the file, so it has to
    // agree with the AxlePosition line except where a case is about that line.
    bool rear;
    // Builds the file only when its case runs. The lambdas hold references to the base files,
    // which must therefore outlive the table.
    std::function<Lines()> lines;
    // -2 stands for a wrong identification, -3 for a wrong version, -1 for the other refusals.
    int rc;              // the reader's result
    std::string message; // logged (file name 'f')
};

// Gives each test a scratch application directory, so that the reader finds the written file under
// Data/Chassis by its bare name.
class LegacyFileTest : public LegacyTest {
protected:
    void SetUp() override
    {
        LegacyTest::SetUp();
        dir = vqtest::ScratchDir();
        std::filesystem::create_directories(dir / "Data" / "Chassis");
        appDir = dir.string();
        // SimCore gets a pointer into the string's own buffer, so appDir must be neither changed
        // nor destroyed while the reader may use the directory.
        SimCore.AppDir = appDir.data();
    }
    // Writes the lines as file "f", replacing that of the previous call, and calls the reader
    // directly, without the key lookup of a vehicle data set. The stream is closed first because
    // buffered text would otherwise be missing when the reader opens the file.
    int read(const Lines &lines, tSuspAxle &axle)
    {
        std::ofstream f(dir / "Data" / "Chassis" / "f");
        for (const std::string &l : lines)
            f << l << "\n";
        f.close();
        return Car_SuspMod_KnC_New_SuspMapping_ASCII(nullptr, &axle, "f");
    }
    std::filesystem::path dir;
};

TEST_F(LegacyFileTest, BrokenFilesAreRefusedWithTheirMessage)
{
    const Lines f = frontLines(), r = rearLines();
    // Used to make the identification word over-long; that case expects only the beginning of the
    // message.
    const std::string longWord(200, 'K');
    const FileCase cases[] = {
        {"identification on line 21", false, [&] { return plus(Lines(20, "# comment"), f); }, -1,
         "KnCMapping: Missing or wrong ident (file 'f')"},
        {"another kind of file", false, [&] { return replaced(f, "FileIdent", "FileIdent Velmotra-Tire 1"); }, -2,
         "Suspension Mapping with wrong FileIdent (got 'Velmotra-Tire 1', expected 'Velmotra-KnCMapping 3')"},
        {"identification word too long", false,
         [&] { return replaced(f, "FileIdent", "FileIdent Velmotra-" + longWord + " 3"); }, -2,
         "Suspension Mapping with wrong FileIdent"},
        {"version 4", false, [&] { return replaced(f, "FileIdent", "FileIdent Velmotra-KnCMapping 4"); }, -3,
         "KnCMapping: Unsupported parameter version (got 4, expected 3)"},
        {"axle position", false, [&] { return replaced(f, "AxlePosition", "AxlePosition Middle"); }, -1,
         "Wrong AxlePosition (file 'f')"},
        {"axle type", false, [&] { return replaced(f, "AxleType", "AxleType Semi"); }, -1, "Wrong AxleType (file 'f')"},
        {"description system zyx", false, [&] { return replaced(f, "DescrSystem", "DescrSystem FreeZYX"); }, -1,
         "DescrSystem 'FreeZYX' not supported (file 'f')"},
        {"unknown description system", false, [&] { return replaced(f, "DescrSystem", "DescrSystem Polar"); }, -1,
         "Unknown DescrSystem (file 'f')"},
        {"no description system", false, [&] { return without(f, "DescrSystem"); }, -1,
         "Not supported DescrSystem (file 'f')"},
        {"data kind", false, [&] { return replaced(f, "SKCDataKind", "SKCDataKind - Cubic Left"); }, -1,
         "Unknown SKCDataKind 'Cubic' (file 'f')"},
        {"data input", false, [&] { return replaced(f, "SKCDataKind", "SKCDataKind - Spline2D Both"); }, -1,
         "Unknown SKCDataInput (file 'f')"},
        {"501 tz values", false, [&] { return replaced(f, "SKCtz", "SKCtz" + numbers(501, 0, 0.001)); }, -1,
         "More than 500 SKCtz points (file 'f')"},
        {"tz values not rising", false, [&] { return replaced(f, "SKCtz", "SKCtz 0.01 0.01 0.02"); }, -1,
         "SKCtz points not ascending (point 1, file 'f')"},
        {"tz list twice", false, [&] { return plus(without(f, "SKCLeft"), {"SKCtz 0 1"}); }, -1,
         "SKCtz left already defined (line 9, file 'f')"},
        {"rack list twice", false, [&] { return replaced(f, "SKCtz", "SKCtrack 0 1"); }, -1,
         "SKCtrack already defined (line 8, file 'f')"},
        {"101 columns", false, [&] { return replaced(f, "SKCQuantities", "SKCQuantities tz" + numbers(100, 1, 1)); },
         -1, "More than 100 columns in SKCQuantities (line 5, file 'f')"},
        {"right offset of a left file", false, [&] { return plus(f, {"SKCRight.Offset - 0 0 0"}); }, -1,
         "Keyword 'SKCRight.Offset' not allowed for selected SKCDataKind (line 18, file 'f')"},
        {"row without indices", false, [&] { return plus(f, {"SKCLeft 1"}); }, -1,
         "Missing indices for SKCLeft (line 18, file 'f')"},
        {"row out of range", false, [&] { return plus(f, {"SKCLeft 3 0 0 0 0"}); }, -1,
         "Indices (3, 0) out of range (0..2, 0..2) for suspension kinematics SKCLeft (file 'f')"},
        {"short row", false, [&] { return replaced(f, "SKCLeft 0 0", "SKCLeft 0 0 -0.05 0"); }, -1,
         "Got 2 of 3 values for SKCLeft (0, 0) (line 9, file 'f')"},
        {"row twice", false, [&] { return plus(f, {"SKCLeft 0 0 1 1 1"}); }, -1,
         "Suspension kinematics already set, SKCLeft (0, 0) (file 'f')"},
        {"short offset line", false, [&] { return plus(f, {"SKCLeft.Offset - 0"}); }, -1,
         "Got 1 of 3 values for SKCLeft.Offset (line 18, file 'f')"},
        {"missing cell", false, [&] { return without(f, "SKCLeft 1 1"); }, -1,
         "Suspension kinematics SKCLeft missmatch input/expected points (file 'f')"},
        {"rack not through zero", false, [&] { return replaced(f, "SKCtrack", "SKCtrack 0 0.005 0.01"); }, -1,
         "Front kinematics: tRack=0 not in the middle of input data [0 (0) .. 0.01 (2)]"},
        {"front rack list of one point", false, [&] { return replaced(f, "SKCtrack", "SKCtrack 0"); }, -1,
         "Dimension for 2nd index out of range, got 1 points,  (file 'f')"},
        {"linear data", false, [&] { return replaced(f, "SKCDataKind", "SKCDataKind - Linear2D Left"); }, -1,
         "Suspension KnC: Corrupted kinematic configuration"},
        {"one-dimensional data of a front axle", false,
         [&] { return replaced(f, "SKCDataKind", "SKCDataKind - Spline Left"); }, -1,
         "Suspension KnC: Corrupted kinematic configuration"},
        {"tz not rising", false, [&] { return replaced(f, "SKCQuantities", "SKCQuantities lSpring rz tz"); }, -1,
         "Suspension front left: tz with invalid range [0.35 (0,1) .. 0.25 (2,1)],"},
        {"no tables", false, [&] { return without(without(f, "SKCLeft"), "SKCtrack"); }, -1,
         "Suspension Kinematics: Missing or incomplete range (file 'f')"},
        {"grid larger than the file", false, [&] { return replaced(f, "SKCtz", "SKCtz" + numbers(400, 0, 0.001)); }, -1,
         "Suspension kinematics grid of 400 x 3 points larger than the data of file 'f'"},
        {"right tz axis of one point", false,
         [&] {
             // Gives the right wheel a travel list of its own with a single point, while the left
             // list stays valid.
             Lines l = replaced(replaced(f, "SKCDataKind", "SKCDataKind - Spline2D LeftRight"), "SKCtz",
                                "SKCltz -0.05 0 0.05\nSKCrtz 0");
             // The three rows fill the 1 x 3 grid of the right wheel, so the refusal comes from
             // the axis that cannot be made equidistant and not from missing cells.
             for (int j = 0; j < 3; j++)
                 l.push_back("SKCRight 0 " + std::to_string(j) + " 0 0 0.3");
             return l;
         },
         -1, "Can't make right kinematics aequidistant (file 'f')"},
        {"front compliance without the right tz list", false,
         [&] {
             // A front axle with its left travel list only; the message has to name the missing
             // right one.
             return plus(f,
                         {"SCCDataKind - Const Left", "SCCQuantities ty", "SCCltz -0.01 0.01", "SCCtrack -0.01 0.01"});
         },
         -1, "Suspension comp. kinematics range SCCrtz missing/uncomplete (file 'f')"},
        {"rear left data of an independent axle", true,
         [&] {
             // Each of the two changed lines is valid by itself; only their combination on a rear
             // axle is refused.
             return replaced(replaced(r, "AxleType", "AxleType Independent"), "SKCDataKind",
                             "SKCDataKind - Spline2D Left");
         },
         -1, "Inconsistent K&C configuration: rear+left+independent (file 'f')"},
        {"unknown compliance line", true, [&] { return plus(r, {"SCCFzLeft 0 0 1"}); }, -1,
         "Unknown line " + std::to_string(r.size() + 1) + " starting with 'SCCFzLeft' (file 'f')"},
        {"compliance tz list twice", true, [&] { return replaced(r, "SCCtz", "SCCtz -0.01 0.01\nSCCtz 0 1"); }, -1,
         "Suspension comp. kinematics range SCCltz SCCrtz already set (SCCtz ..., file 'f')"},
        {"compliance kind", true, [&] { return replaced(r, "SCCDataKind", "SCCDataKind - Cubic Left"); }, -1,
         "Unknown SCCDataKind 'Cubic' (file 'f')"},
        {"compliance input", true, [&] { return replaced(r, "SCCDataKind", "SCCDataKind - Const Right"); }, -1,
         "Unknown SCCDataInput 'Right' (file 'f')"},
        {"compliance cell missing", true, [&] { return without(r, "SCCTyLeft2right 1 0"); }, -1,
         "Suspension comp. kinematics SCCTy rear right (1, 0), expected 1 time, got 0 (file 'f')"},
        {"compliance cell twice", true, [&] { return plus(r, {"SCCFxLeft 0 0 1"}); }, -1,
         "Suspension comp. kinematics SCCFxLeft (0, 0) already set (line " + std::to_string(r.size() + 1) +
             ", file 'f')"},
        {"compliance rows of a load missing", true, [&] { return without(r, "SCCF"); }, -1,
         "Suspension comp. kinematics SCCFx rear left  (0, 0), expected 1 time, got 0 (file 'f')"},
        {"compliance range missing", true, [&] { return without(without(r, "SCCF"), "SCCtz"); }, -1,
         "Suspension comp. kinematics range SCCltz SCCrtz missing/uncomplete (file 'f')"},
        {"compliance tz lists of different length", true,
         [&] {
             // SCCtz has to go first, since it sets both lists and the separate ones would then
             // count as already set. The two lists then have 2 and 3 points.
             return replaced(replaced(without(r, "SCCtz"), "AxleType", "AxleType Independent"), "SCCQuantities",
                             "SCCQuantities ty\nSCCltz 0 1\nSCCrtz 0 1 2");
         },
         -1,
         "Suspension comp. kinematics SCCltz and SCCrtz of different length (2, 3 points) for input LeftLeft2right "
         "(file 'f')"},
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied for each case, otherwise a message left by an earlier case could
        // satisfy this one.
        vqtest::LogCapture::lines().clear();
        // Deletion precedes the reset so that models of the previous case are freed while the car
        // still knows them; the reset then provides empty axles.
        Car_Susp_Delete();
        resetCar(4);
        tSuspAxle &axle = c.rear ? car.AxleR : car.AxleF;
        EXPECT_EQ(read(c.lines(), axle), c.rc);
        EXPECT_TRUE(logged(c.message)) << testing::PrintToString(problems());
        // A refused file must leave no entry behind in either list, even if the refusal comes
        // late, for example over the compliance data after the kinematics were read.
        EXPECT_EQ(axle.KinModels.n, 0);
        EXPECT_EQ(axle.ComModels.n, 0);
    }
}

TEST_F(LegacyFileTest, MissingFileIsNamed)
{
    EXPECT_EQ(Car_SuspMod_KnC_New_SuspMapping_ASCII(nullptr, &car.AxleF, "nothing"), -1);
    EXPECT_TRUE(logged("KnC: File does not exist '" + (dir / "Data" / "Chassis" / "nothing").string() + "'"))
        << testing::PrintToString(problems());
}

// A FIFO named as the mapping file is refused at once instead of waited on.
TEST_F(LegacyFileTest, FifoIsRefusedAtOnce)
{
    const std::filesystem::path fifo = dir / "Data" / "Chassis" / "pipe";
    vqtest::MakeFifo(fifo);
    // Starts at a value that the check below does not accept, so a call that never finished cannot
    // pass.
    int rc = 0;
    // Opening a FIFO for reading normally blocks until a writer appears, so the call runs under a
    // time limit.
    EXPECT_TRUE(
        vqtest::FinishesWithin(fifo, [&] { rc = Car_SuspMod_KnC_New_SuspMapping_ASCII(nullptr, &car.AxleF, "pipe"); }));
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(logged("KnC: Can't read file '" + fifo.string() + "': is no regular file"))
        << testing::PrintToString(problems());
}

// Only the first ten missing cells of a side are told.
TEST_F(LegacyFileTest, MissingCellsAreToldUpToTen)
{
    // Twelve travel values and three rack values ask for 36 cells while the file has rows only for
    // the first three travel values. 27 cells are missing, the first being (3, 0).
    Lines l = replaced(frontLines(), "SKCtz", "SKCtz" + numbers(12, -0.06, 0.01));
    EXPECT_EQ(read(l, car.AxleF), -1);
    EXPECT_EQ(capture->count(", expected 1 times, got 0"), 10);
    EXPECT_TRUE(logged("SKCLeft (3, 0), expected 1 times, got 0"));
    EXPECT_TRUE(logged("Subsequent errors are not reported"));
}

// A rack axis that is not symmetric is mirrored exactly for the right wheel: reversed and negated.
TEST_F(LegacyFileTest, AsymmetricRackIsReflectedForTheRightWheel)
{
    Lines l = without(frontLines(), "SKCLeft");
    l = replaced(l, "SKCtrack", "SKCtrack -0.01 -0.004 0.006 0.02");
    // Must repeat the lists of the head lines, as in frontLines().
    const double tz[3] = {-0.05, 0, 0.05}, r[4] = {-0.01, -0.004, 0.006, 0.02};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 4; j++)
            l.push_back("SKCLeft " + std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(tz[i]) + " " +
                        std::to_string(0.5 * tz[i] + 2 * r[j]) + " " + std::to_string(0.3 - tz[i]));
    ASSERT_EQ(read(l, car.AxleF), 0) << testing::PrintToString(problems());
    const tSuspKnCEntry &e = car.AxleF.KinModels.Entries[0];
    const auto *right = static_cast<const tSuspKnC_Kin_MapNL *>(e.MdlRight);
    // Reversed and negated, the rack list -0.01, -0.004, 0.006, 0.02 becomes -0.02, -0.006, 0.004,
    // 0.01, which gives the limits checked here.
    EXPECT_NEAR(Sp2DX2GetMin_f(right->Map2D[0]), -0.02, 1e-7);
    EXPECT_NEAR(Sp2DX2GetMax_f(right->Map2D[0]), 0.01, 1e-7);
    tSuspKnCIF own{}, opp{};
    // The second value lies inside the reflected axis but outside the left wheel's, which begins
    // at -0.01, so an axis copied without reflection would not cover it.
    for (double q2 : {0.008, -0.015}) {
        own.qComp = 0.02;
        own.qSteer = q2;
        reinterpret_cast<tSuspKnCCalcFunc>(e.OpsRight[SuspKnCSlot_Calc])(e.MdlRight, &own, &opp, 0.001);
        // The left formula at the negated rack, then the sign of rz. For q2 = 0.008 this is -(0.01
        // - 0.016) = 0.006, for q2 = -0.015 it is -(0.01 + 0.03) = -0.04.
        EXPECT_NEAR(own.Kin[SuspKin_rz], -(0.5 * 0.02 + 2 * -q2), 1e-6) << q2;
        // The slope keeps its sign: negating the rack and negating rz cancel each other.
        EXPECT_NEAR(own.dqSteer[SuspKin_rz], 2, 1e-4);
    }
    // Frees the models that the direct call of the reader has put on this axle.
    Susp_Delete(&car.AxleF);
}

// The reading's rules: factors act on what follows them, an indented pattern line is no pattern,
// an indented list is read, a front file with one tz list serves both wheels, comment and unknown
// lines pass, a spring length that grows with tz is inverted.
TEST_F(LegacyFileTest, FactorsListsAndLinesAsTheFormatReadsThem)
{
    Lines l = {"# comment",
               "FileIdent Velmotra-ChassisMapping 1",
               "UDef anything",
               "AxlePosition Front",
               "AxleType Independent",
               "DescrSystem FreeZXY",
               "Whatever 1 2 3",
               "Factors.tz 0.01",      // overridden for tz by the next line
               "Factors.Length 0.001", // sets tx ty tz track and the lengths
               "Factors.rz 0.1",
               "   Factors.Length 7", // indented: no pattern, ignored
               "SKCQuantities tz rz lSpring",
               "Factors.Length 1", // after the list: changes no column factor
               "SKCDataKind - Spline2D LeftRight",
               "Factors.Length 0.001",
               "  SKCltz, -50; 0, 50", // indented and with other separators
               "SKCtrack -10 0 10"};
    // Grid values in millimetres as written in the file; the length factor 0.001 brings both axes
    // and the tz and spring columns to metres.
    const double T[3] = {-50, 0, 50}, R[3] = {-10, 0, 10};
    for (const char *side : {"SKCLeft", "SKCRight"})
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                l.push_back(std::string(side) + " " + std::to_string(i) + " " + std::to_string(j) + " " +
                            std::to_string(T[i]) + " " + std::to_string(0.02 * R[j]) + " " +
                            std::to_string(100 + T[i]));
    ASSERT_EQ(read(l, car.AxleF), 0) << testing::PrintToString(problems());
    EXPECT_TRUE(logged("Inverting left spring length (file 'f')"));
    EXPECT_TRUE(logged("Inverting right spring length (file 'f')"));
    const tSuspKnCEntry &e = car.AxleF.KinModels.Entries[0];
    for (int side = 0; side < 2; side++) {
        tSuspKnCIF own{}, opp{};
        // Both coordinates lie between grid points. 0.005 m of rack is 5 mm, so rz is 0.02 * 5 *
        // 0.1 = 0.01; the spring column gives 100 + 25 = 125 mm, which becomes -0.125 m after the
        // inversion.
        own.qComp = 0.025;
        own.qSteer = 0.005;
        // One Calc function runs both instances, which requires them to be of the same kind. The
        // expected numbers are equal for both wheels because the SKCRight rows repeat the left
        // ones and a wheel's own data are taken without mirroring.
        reinterpret_cast<tSuspKnCCalcFunc>(e.OpsLeft[SuspKnCSlot_Calc])(side == 0 ? e.MdlLeft : e.MdlRight, &own, &opp,
                                                                        0);
        EXPECT_NEAR(own.Kin[SuspKin_tz], 0.025, 1e-7);
        EXPECT_NEAR(own.Kin[SuspKin_rz], 0.02 * 0.005 * 0.1 * 1000, 1e-7); // rz factor 0.1 on 0.02 R (R in mm)
        EXPECT_NEAR(own.Kin[SuspKin_lSpring], -(0.1 + 0.025), 1e-7);       // inverted
    }
    Susp_Delete(&car.AxleF);
}

} // namespace
