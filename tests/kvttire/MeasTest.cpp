// MeasTest.cpp — tires from measurements: measurement blocks sorted into the longitudinal and the
// lateral set (channel conversion, rows over several lines, W-axis points rotated once per file),
// failures that are reported and returned instead of ending the program, the support points, the
// curvature transfer correction, and the fits: the synthetic tire of tests/data reproduces its
// measured characteristics and runs, the smoothing of one file does not carry over to the next,
// the selection of one characteristic, a missing characteristic derived from the other one, and
// grids sampled from the fits that read back.
#include "KVTTireTestUtil.h"

#include "KVTTireChar.h"
#include "KVTTireMeas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <tuple>

using namespace kvttest;

namespace {

const std::string kSynthetic = dataDir() + "/synthetic.itf";
constexpr double kDeg = M_PI / 180;
constexpr double kDegUnit = 0.017453292; // the unit table's factor of "deg"

// The synthetic tire's characteristics in the C axes (see the header of synthetic.itf).
double synFx(double fz, double k)
{
    return fz * std::sin(1.6 * std::atan(12 * k));
}
double synFy(double fz, double a, double g)
{
    return -0.9 * fz * std::sin(1.4 * std::atan(10 * a)) - 0.8 * fz * g;
}
double synMz(double fz, double a, double g)
{
    return 0.03 * fz * std::sin(2.0 * std::atan(8 * a)) + 0.01 * fz * g;
}
double synMx(double fz, double a, double g)
{
    return -0.02 * fz * g + 0.005 * fz * a;
}

struct Sets {
    tTireData *X = InitTireData(), *Y = InitTireData();
    tITModel *model = InitModel("m");
    ~Sets()
    {
        FreeTireData(X);
        FreeTireData(Y);
        FreeModel(model);
    }
    // A block of channel lines and rows, appended to its set; ExtractTireData's result.
    int block(const std::vector<std::string> &channels, const std::vector<std::vector<double>> &rows)
    {
        tITChanList *ch = InitChan();
        for (const std::string &c : channels)
            StoreChan(c.c_str(), ch);
        tMeasurData *d = InitMeasurData();
        d->columns = ch->n;
        for (const auto &r : rows) {
            std::ostringstream line;
            line.precision(17);
            for (double v : r)
                line << v << " ";
            const std::string s = line.str();
            StoreMeasurData(nullptr, s.c_str(), (int)s.size(), d, ch);
        }
        const int rc = ExtractTireData(ch, d, X, Y);
        FreeChan(ch);
        FreeMeasurData(d);
        return rc;
    }
    int read(const std::string &path)
    {
        FILE *fp = std::fopen(path.c_str(), "r");
        const int rc = MessFileIn(model, fp, 1, X, Y);
        std::fclose(fp);
        return rc;
    }
};

struct Data {
    tITTireData *d;
    explicit Data(tITTireData *data) : d(data) {}
    ~Data() { ITEndTire(d); }
    tITTireData *operator->() const { return d; }
};

class Meas : public KVTTest {
protected:
    std::filesystem::path dir;
    void SetUp() override
    {
        KVTTest::SetUp();
        dir = vqtest::ScratchDir();
    }
};

TEST_F(Meas, BlocksAreSortedIntoTheirSetsByTheirForceChannel)
{
    Sets s;
    const std::string path = writeFile(
        dir, "blocks.tdx",
        "**HEADER\nmeasured on a flat track\n   **MEASURCHANNELS\n"
        // ((raw + BO) factor + CO) unit: ((51 + 0.5) 2 - 100) kN = 3000 N
        "FZ        wheel load                    kN        2         0.5       -100\n"
        "LONGSLIP\nfxh       braking force\n**MEASURDATA\n51 0.1 500\n51.5 -0.1 -900\n"
        "**MEASURCHANNELS\nFZ\nLONGSLIP\nINCLANGL  camber                        deg\nFXC\nOTHER\n"
        "**MEASURDATA 2\n4000 0.05\n1 700\n99\n5000 0.1\n-1 1300\n98\n"
        "**MEASURCHANNELS\nFZ\nSLIPANGL  slip angle                    deg\nFYW\nMZ\n**MEASURDATA\n3000 2 -500 10\n"
        "**MEASURDATA\n1 2 3 4\n5 6 7 8\n**END\n**MEASURCHANNELS\nFZ\nFYC\n**MEASURDATA\n1 1\n");
    ASSERT_EQ(s.read(path), 0) << all();
    const tTireData *x = s.X, *y = s.Y;
    ASSERT_EQ(x->nForce, 4);
    EXPECT_EQ(x->nLoad, 4);
    EXPECT_EQ(x->nSlip, 4);
    EXPECT_EQ(x->nInclangl, 2); // carried by the second block only
    EXPECT_EQ(x->AxisCode, 1);  // the last block's force channel, FXC
    EXPECT_EQ(x->ThirdKind, 0);
    EXPECT_NEAR(x->load[0], 3000, 1e-9);
    EXPECT_NEAR(x->load[1], 4000, 1e-9);
    EXPECT_EQ(x->force[1], -900);
    // A row over three lines of 2, 2 and 1 values; the unknown channel is read and left.
    EXPECT_EQ(x->load[3], 5000);
    EXPECT_EQ(x->slip[3], 0.1);
    EXPECT_EQ(x->inclangl[3], -kDegUnit);
    EXPECT_EQ(x->force[3], 1300);
    EXPECT_EQ(x->Min[TD_Force], -900);
    EXPECT_EQ(x->Max[TD_Load], 5000);
    // The lateral W block without inclination stays as measured; the block without channels and
    // everything behind END add nothing.
    ASSERT_EQ(y->nForce, 1);
    EXPECT_EQ(y->AxisCode, 3);
    EXPECT_EQ(y->ThirdKind, -1);
    EXPECT_EQ(y->slip[0], 2 * kDegUnit);
    EXPECT_EQ(y->force[0], -500);
    EXPECT_EQ(y->load[0], 3000);
    EXPECT_EQ(y->Ztorque[0], 10);
    EXPECT_EQ(y->nXtorque, 0);
    // The listing names each set's ranges in its own columns.
    testing::internal::CaptureStdout();
    PrintTireData(x, y);
    const std::string listing = testing::internal::GetCapturedStdout();
    EXPECT_NE(listing.find("st_XForce->force    MIN:     -900  Max:     1300\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("st_YForce->Ztorque    MIN:       10  Max:       10\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("st_YForce->Xtorque    MIN:"), std::string::npos) << listing;

    Sets lower;
    ASSERT_EQ(lower.read(writeFile(dir, "lower.tdx", "**MEASURCHANNELS\nfz\nlongslip\nfxh\n**MEASURDATA\n1 2 3\n")), 0);
    EXPECT_EQ(lower.X->AxisCode, 2);
    EXPECT_EQ(lower.X->nSlip, 1);
}

TEST_F(Meas, LateralPointsOfEveryFileAreRotatedIntoTheCAxesOnce)
{
    Sets s;
    s.model->KROLRAD = 0.3;
    const char *channels = "**MEASURCHANNELS\nFZ\nSLIPANGL\nINCLANGL  camber                        deg\nFYW\nMZ\nMX\n";
    const std::string a = writeFile(dir, "a.tdx", std::string(channels) + "**MEASURDATA\n4000 0.05 2 -1500 30 -20\n");
    const std::string b = writeFile(dir, "b.tdx", std::string(channels) + "**MEASURDATA\n3000 -0.05 -3 1200 -25 15\n");
    tITDataTable *files = InitData();
    files->columns = 2;
    const std::string row = a + " " + b;
    ASSERT_EQ(StoreData(row.c_str(), (int)row.size(), files), 0);
    ASSERT_EQ(messin(s.model, 1, 0, files, s.X, s.Y), 0) << all();
    FreeData(files);
    ASSERT_EQ(s.Y->nForce, 2);
    const double in[2][5] = {{4000, -1500, 30, -20, 2 * kDegUnit}, {3000, 1200, -25, 15, -3 * kDegUnit}};
    for (int i = 0; i < 2; i++) {
        const double fz = in[i][0], f = in[i][1], g = in[i][4], c = std::cos(g), sn = std::sin(g);
        EXPECT_NEAR(s.Y->load[i], fz * c - f * sn, 1e-9) << i;
        EXPECT_NEAR(s.Y->force[i], fz * sn + f * c, 1e-9);
        EXPECT_NEAR(s.Y->Ztorque[i], in[i][2] / c, 1e-9);
        EXPECT_NEAR(s.Y->Xtorque[i], in[i][3] + (f * c + fz * sn) * 0.3, 1e-9);
    }
    EXPECT_NEAR(s.Y->Max[TD_Load], 4000 * std::cos(2 * kDegUnit) + 1500 * std::sin(2 * kDegUnit), 1e-9);
}

TEST_F(Meas, UnreadableFilesBlocksAndFitsFailWithoutEndingTheProgram)
{
    Sets s;
    tITDataTable *files = InitData();
    files->columns = 1;
    const std::string missing = (dir / "missing.tdx").string();
    StoreData(missing.c_str(), (int)missing.size(), files);
    EXPECT_EQ(messin(s.model, 1, 0, files, s.X, s.Y), -1);
    EXPECT_EQ(count("Could not open file " + missing + ": No such file or directory", KVTMsg_Fatal), 1) << all();
    FreeData(files);
    EXPECT_EQ(s.read(writeFile(dir, "noforce.tdx", "**MEASURCHANNELS\nFZ\nSLIPANGL\n**MEASURDATA\n1 2\n")), -1);
    EXPECT_EQ(count("Either FX nor FY specified, please correct the **MEASURCHANNELS", KVTMsg_Fatal), 1);

    const std::string table = "**MODELPARAMETERS\n" + par("OVALLDIA", "", "0.62") + "\n**CHANNELS\nLONG\n**DATA\n";
    struct Case {
        const char *name;
        std::string tire;
        std::string message;
    } cases[] = {
        {"measurement", table + missing + "\n", "Could not open file " + missing},
        {"device", table + "/dev/zero\n", "Could not open file /dev/zero: not a regular file"},
        {"tire", "", "Could not open file " + (dir / "tire.itf").string()},
        // Every wheel load 0: no smoothing makes the fit's polynomial part determined.
        {"fit", "**MEASURCHANNELS\nFZ\nLONGSLIP\nFXC\n**MEASURDATA\n0 -0.1 -5\n0 0 0\n0 0.1 5\n0 0.2 8\n",
         "Approximation with rho=1.e-4 failed -> Exit"},
        {"blocks",
         "**MEASURCHANNELS\nFZ\nLONGSLIP\nFXC\n**MEASURDATA\n1000 0 0\n**MEASURCHANNELS\nFZ\nFXC\n"
         "**MEASURDATA\n2000 400\n",
         "The slip of the longitudinal measurements is given in some blocks only (1 of 2 points)"},
        {"empty", table, "No longitudinal or lateral force measured"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages().clear();
        const std::string path = c.tire.empty() ? (dir / "tire.itf").string() : writeFile(dir, c.name, c.tire);
        EXPECT_EQ(TireCreate(path.c_str(), nullptr, nullptr, nullptr, nullptr, capture, nullptr), nullptr);
        EXPECT_EQ(count(c.message, KVTMsg_Fatal), 1) << all();
        EXPECT_EQ(count("Could not read tyre measurement " + path), 1);
        EXPECT_EQ(nTireMeasMax, 0);
    }
}

// A third input given in some blocks only is no input of the fits: they run over wheel load and
// slip, with a warning; it refused the tire once.
TEST_F(Meas, AThirdInputOfSomeBlocksOnlyIsLeftOutOfTheFits)
{
    std::ostringstream first, second;
    for (double fz : {2000.0, 4000.0})
        for (double k : {-0.1, -0.05, 0.0, 0.05, 0.1}) {
            first << fz << " " << k << " 0 " << synFx(fz, k) << "\n";
            second << fz + 1000 << " " << k << " " << synFx(fz + 1000, k) << "\n";
        }
    const std::string path = writeFile(dir, "third.itf",
                                       "**MEASURCHANNELS\nFZ\nLONGSLIP\nINCLANGL\nFXC\n**MEASURDATA\n" + first.str() +
                                           "**MEASURCHANNELS\nFZ\nLONGSLIP\nFXC\n**MEASURDATA\n" + second.str());
    tITTire *t = TireCreate(path.c_str(), nullptr, nullptr, nullptr, nullptr, capture, nullptr);
    ASSERT_NE(t, nullptr) << all();
    EXPECT_EQ(TireMeasPool[0].Data->nInputs[ITChar_Fx], 2);
    EXPECT_EQ(count("The third input of the longitudinal measurements is given in some blocks only (10 of 20 points): "
                    "the fits do not use it",
                    KVTMsg_Warning),
              1)
        << all();
    TireDelete(t);
}

TEST_F(Meas, SupportPointsAtZeroLoadSpanTheSlips)
{
    struct Case {
        double slipMin, slipMax;
        int n;
    } cases[] = {{-0.15, 0.15, 20}, {-0.25, 0.25, 25}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        messages().clear();
        Sets s;
        std::vector<std::vector<double>> rows;
        for (int i = 0; i < 5; i++)
            rows.push_back({3000.0 + 100 * i, c.slipMin + (c.slipMax - c.slipMin) * i / 4, i == 2 ? 0.03 : -0.01,
                            -1000.0 * (i - 2), 5.0 * i});
        ASSERT_EQ(s.block({"FZ", "SLIPANGL", "INCLANGL", "FYC", "MZC"}, rows), 0);
        AddTireData(s.Y);
        const tTireData *y = s.Y;
        ASSERT_EQ(y->nForce, 5 + 3 * c.n);
        EXPECT_EQ(y->nLoad, y->nForce);
        EXPECT_EQ(y->nSlip, y->nForce);
        EXPECT_EQ(y->nInclangl, y->nForce);
        EXPECT_EQ(y->nZtorque, y->nForce);
        EXPECT_EQ(y->nXtorque, 0);
        const double step = (c.slipMax - c.slipMin) / (c.n - 1);
        for (int k = 0; k < 3 * c.n; k++) {
            const int j = 5 + k;
            EXPECT_EQ(y->load[j], 0);
            EXPECT_EQ(y->force[j], 0);
            EXPECT_EQ(y->Ztorque[j], 0);
            EXPECT_NEAR(y->slip[j], c.slipMin + (k % c.n) * step, 1e-12);
            // The third input runs from its minimum over 0 to its maximum, half and quarter steps between.
            const double gmin = -0.01, gmax = 0.03;
            const double expected = k < c.n       ? (j % 2 ? gmin : 0.5 * gmin)
                                    : k < 2 * c.n ? (j % 2        ? 0
                                                     : j % 4 == 2 ? 0.25 * gmax
                                                                  : 0.25 * gmin)
                                                  : (j % 2 ? gmax : 0.5 * gmax);
            EXPECT_EQ(y->inclangl[j], expected) << j;
        }
        EXPECT_EQ(y->Min[TD_Load], 0);
        EXPECT_EQ(count("No camber +/-1 deg. measurements for \n   calculation of camber stiffness found (0).",
                        KVTMsg_Warning),
                  1);
    }
    // A longitudinal set keeps its torque columns empty.
    Sets s;
    ASSERT_EQ(s.block({"FZ", "LONGSLIP", "FXC"}, {{3000, -0.15, -900}, {3000, 0.15, 900}}), 0);
    AddTireData(s.X);
    EXPECT_EQ(s.X->nForce, 62);
    EXPECT_EQ(s.X->nZtorque + s.X->nXtorque, 0);
}

TEST_F(Meas, MidpointsNearOneDegreeOfSlipBetweenNeighbouringLoads)
{
    for (int inWindow : {11, 25}) {
        SCOPED_TRACE(inWindow);
        Sets s;
        std::vector<std::vector<double>> rows = {{5000, -0.15, 100}, {5000, 0.15, -100}};
        for (int i = 0; i < inWindow; i++)
            rows.push_back({1000.0 * (1 + (i * 7) % inWindow), kDeg, -10.0 * (1 + (i * 7) % inWindow)});
        ASSERT_EQ(s.block({"FZ", "SLIPANGL", "FYC"}, rows), 0);
        AddTireData(s.Y);
        const tTireData *y = s.Y;
        // The ramp at zero load misses the window; the first 20 in the window are used.
        const int used = inWindow < 20 ? inWindow : 20;
        const int first = 2 + inWindow + 60;
        ASSERT_EQ(y->nForce, first + used - 1);
        std::vector<double> loads;
        for (int i = 0; i < used; i++)
            loads.push_back(1000.0 * (1 + (i * 7) % inWindow));
        std::sort(loads.begin(), loads.end());
        for (int k = 0; k + 1 < used; k++) {
            EXPECT_EQ(y->load[first + k], (loads[k] + loads[k + 1]) / 2) << k;
            EXPECT_EQ(y->slip[first + k], kDeg);
            EXPECT_EQ(y->force[first + k], -(loads[k] + loads[k + 1]) / 2 / 100);
        }
    }
}

TEST_F(Meas, CamberPointsNearOneDegreeOfInclination)
{
    Sets s;
    std::vector<std::vector<double>> rows = {{4000, -0.15, 0, 0}, {4000, 0.15, 0, 0}};
    for (double fz : {2000.0, 6000.0, 4000.0})
        for (double g : {kDeg, -kDeg})
            rows.push_back({fz, 0.001, g, -0.8 * fz * g});
    ASSERT_EQ(s.block({"FZ", "SLIPANGL", "INCLANGL", "FYC"}, rows), 0);
    AddTireData(s.Y);
    const tTireData *y = s.Y;
    const int first = 8 + 60; // behind the measured and the zero-load points
    ASSERT_EQ(y->nForce, first + 2 + 12);
    EXPECT_EQ(y->inclangl[first], kDeg);
    EXPECT_EQ(y->inclangl[first + 1], -kDeg);
    EXPECT_EQ(y->load[first] + y->force[first] + y->slip[first], 0);
    // Pairs by ascending load: (2000, 4000) and (4000, 6000) at a quarter, half and three quarters.
    const double loads[6] = {2500, 3000, 3500, 4500, 5000, 5500};
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(y->load[first + 2 + k], loads[k]);
        EXPECT_EQ(y->slip[first + 2 + k], 0);
        EXPECT_NEAR(y->force[first + 2 + k], -0.8 * loads[k] * kDeg, 1e-9);
        EXPECT_EQ(y->load[first + 8 + k], loads[k]);
        EXPECT_EQ(y->inclangl[first + 8 + k], -kDeg);
    }
    EXPECT_EQ(count("No camber"), 0);

    // With the additional parameter as third input there is no camber stiffness to support.
    Sets p;
    ASSERT_EQ(p.block({"FZ", "SLIPANGL", "ADDPARAM", "FYC"},
                      {{4000, 0, kDeg, 1}, {5000, 0, kDeg, 2}, {4000, -0.15, 0, 3}, {4000, 0.15, 0, 3}}),
              0);
    AddTireData(p.Y);
    EXPECT_EQ(p.Y->nForce, 64);
    EXPECT_EQ(count("No camber"), 0);
}

TEST_F(Meas, CurvatureTransferCorrectionOfDrumMeasurements)
{
    Sets s;
    s.model->OVALLDIA = 0.62;
    ASSERT_EQ(s.block({"FZ", "SLIPANGL", "FYC", "MZC", "MXC"}, {{4000, 0.05, -2000, 40, -10}}), 0);
    CurvTrsfCorr(s.model, s.Y);
    const tITModel *m = s.model;
    const double cF = m->CTSCOSFY + m->CTSCARFY * 0.31 * m->CURVTRSF,
                 cM = m->CTSCOSMZ + m->CTSCARMZ * 0.31 * m->CURVTRSF;
    const double hF = 1 + cF + m->CTSCALFY * 4000 / 10000, hM = 1 + cM + m->CTSCALMZ * 4000 / 10000;
    EXPECT_NEAR(s.Y->slip[0], 0.05 / hF, 1e-15);
    EXPECT_NEAR(s.Y->Ztorque[0], 40 * hM / hF, 1e-12);
    EXPECT_NEAR(s.Y->Xtorque[0], -10 * hM / hF, 1e-12);
    EXPECT_EQ(s.Y->force[0], -2000);
    s.model->ZETRTO = 0;
    CurvTrsfCorr(s.model, s.Y);
    EXPECT_NEAR(s.Y->slip[0], 0.05 / hF, 1e-15);
    EXPECT_EQ(count("ETRTO = Maximal wheel load too small", KVTMsg_Error), 1);
}

TEST_F(Meas, TheSyntheticTireIsFittedToItsMeasurementsAndRuns)
{
    tITTire *t = TireCreate(kSynthetic.c_str(), nullptr, nullptr, nullptr, nullptr, capture, nullptr);
    ASSERT_NE(t, nullptr) << all();
    const tITTireData *d = TireMeasPool[0].Data;
    EXPECT_EQ(d->Kind, 1);
    EXPECT_EQ(d->AddParam, 0);
    EXPECT_EQ(count("Longitudinal force (measured points): 27\nLateral force (measured points):      81"), 1);
    for (int k = 0; k < ITChar_N; k++)
        ASSERT_NE(d->Tps[k], nullptr) << k;
    EXPECT_EQ(d->nInputs[ITChar_Fx], 2);
    EXPECT_EQ(d->nInputs[ITChar_Fy], 3);
    EXPECT_EQ(d->Tps[ITChar_Mx]->M, 3);
    EXPECT_EQ(d->InMax[ITChar_Fy][2], kDeg);
    EXPECT_NEAR(d->InMax[ITChar_Fx][1], 0.2, 1e-12);
    EXPECT_EQ(count("Interpolation of the measurement ...", KVTMsg_Info), 4);
    EXPECT_EQ(count("      approximation of the measurement (rho=1.e-6) ...", KVTMsg_Info), 1);

    // At the measured points the fit is the characteristic, here given in the C axes. The support
    // points at zero load repeat one slip ramp three times where there is no third input: the
    // longitudinal interpolation is singular and the fit smooths with 1e-6.
    int codes[4];
    double timers[4] = {0, 0, 0, 0}, fx, fy, mz, mx;
    const double points[][4] = {{4000, 0.06, 3 * kDeg, kDeg}, {2000, -0.12, -8 * kDeg, -kDeg}, {6000, 0, 0, 0}};
    for (const auto &p : points) {
        ITCalcTpSTire(d, 0, 0, codes, timers, &fx, 0, p[1], p[2], p[3], p[0], &fy, &mz, &mx);
        EXPECT_NEAR(fx, synFx(p[0], p[1]), 0.01);
        EXPECT_NEAR(fy, synFy(p[0], p[2], p[3]), 1e-3);
        EXPECT_NEAR(mz, synMz(p[0], p[2], p[3]), 1e-3);
        EXPECT_NEAR(mx, synMx(p[0], p[2], p[3]), 1e-3);
    }
    // Between them it stays close to it.
    ITCalcTpSTire(d, 0, 0, codes, timers, &fx, 0, 0.045, 2 * kDeg, 0.5 * kDeg, 3000, &fy, &mz, &mx);
    EXPECT_NEAR(fx, synFx(3000, 0.045), 0.03 * 3000);
    EXPECT_NEAR(fy, synFy(3000, 2 * kDeg, 0.5 * kDeg), 0.03 * 3000);

    // Rolling at 15 m/s with 3 degrees slip angle at about 4 kN.
    const double h = 0.31 - 4000.0 / 210000;
    uprightWheel(t, h, 15, 15 * std::tan(3 * kDeg), 15 / 0.3);
    for (int i = 0; i < 3000; i++) {
        t->Mode = 4;
        t->UpdateStates = 1;
        t->dt = 0.001;
        t->Time += 0.001;
        ASSERT_GE(TireEval(t), 0);
    }
    EXPECT_NEAR(t->Frc_W[2], 4000, 1e-6);
    EXPECT_NEAR(t->Frc_W[1], synFy(4000, 3 * kDeg, 0), 0.02 * 4000);
    EXPECT_NEAR(t->Trq_W[2], synMz(4000, 3 * kDeg, 0), 0.05 * 100);
    TireDelete(t);
}

// The friction table's limit of a load is found where the fitted lateral force first falls; on a
// fit of noisy rig data that may be a wiggle well before the peak, and the force is cut there: such
// loads are counted, with the lowest one's limit and force. Clean or smoothed data give none.
TEST_F(Meas, FrictionLimitsWellBelowTheFittedForceAreCounted)
{
    for (const auto &[name, noise, rho, below] :
         {std::tuple{"clean", 0.0, 0.0, false}, std::tuple{"noisy", 0.05, 0.0, true},
          std::tuple{"smoothed", 0.05, 1e-4, false}}) {
        SCOPED_TRACE(name);
        rho_input = 0;
        const std::string path = writeFile(dir, std::string(name) + ".itf", rigTire(noise, rho));
        tITTire *t = TireCreate(path.c_str(), nullptr, nullptr, nullptr, nullptr, capture, nullptr);
        ASSERT_NE(t, nullptr) << all();
        double load = 0, limit = 0, force = 0;
        const int n = Tire_FrictionBelowForce(t, &load, &limit, &force);
        EXPECT_EQ(n > 0, below) << n << " below, the lowest at " << load << " N: " << limit << " N of " << force;
        if (below) {
            EXPECT_GT(load, 0);
            EXPECT_LT(limit, 0.9 * force);
            // the limit at that load cuts the force of its slip angle: the table's own value
            const tITTireData *d = TireMeasPool[0].Data;
            bool found = false;
            for (int k = 0; k < 10; k++)
                found |= d->FricFz[k] == load && (std::fabs(d->FricMuPos[k] * load - limit) < 1e-9 ||
                                                  std::fabs(d->FricMuNeg[k] * load - limit) < 1e-9);
            EXPECT_TRUE(found);
        }
        TireDelete(t);
        TireDataDelete();
    }
}

// Smoothing a fit over three inputs (with camber) keeps it at the measured cambers within the
// noise (3 % of the load) of the characteristic behind it; it swung by twice the load.
TEST_F(Meas, ASmoothedFitWithCamberFollowsTheDataBehindTheNoise)
{
    Data d(GetMeas(writeFile(dir, "rig.itf", rigTire(0.03, 1e-4)).c_str(), " ", 1));
    ASSERT_NE(d.d, nullptr) << all();
    ASSERT_EQ(d->nInputs[ITChar_Fy], 3);
    int codes[4];
    double timers[4] = {0, 0, 0, 0}, fx, fy, mz, mx, worst = 0;
    for (double fz : {2400.0, 4000.0, 6000.0})
        for (double deg : {-12.5, -6.0, -1.5, 0.0, 2.5, 4.0, 9.0, 13.5})
            for (double camber : {0.0, -3.0}) {
                ITCalcTpSTire(d.d, 0, 0, codes, timers, &fx, 0, 0, deg * kDeg, camber * kDeg, fz, &fy, &mz, &mx);
                worst = std::max(worst, std::fabs(fy - rigFy(fz, deg, camber)) / fz);
            }
    EXPECT_LT(worst, 0.04);
}

TEST_F(Meas, TheSmoothingOfAFileDoesNotCarryOverToTheNext)
{
    std::string smoothed = slurp(kSynthetic);
    smoothed.replace(smoothed.find("**MEASURCHANNELS"), 0, par("ITSRHO", "", "0.001") + "\n");
    Data first(GetMeas(writeFile(dir, "smoothed.itf", smoothed).c_str(), " ", 1));
    ASSERT_NE(first.d, nullptr) << all();
    EXPECT_EQ(count(".... Approximation of the measurement with rho=0.001000 ...", KVTMsg_Info), 4);
    EXPECT_EQ(count("Interpolation of the measurement"), 0);
    messages().clear();
    Data second(GetMeas(kSynthetic.c_str(), " ", 1));
    ASSERT_NE(second.d, nullptr);
    EXPECT_EQ(count("Interpolation of the measurement ...", KVTMsg_Info), 4) << all();
    EXPECT_EQ(count("Approximation of the measurement with rho"), 0);
    EXPECT_EQ(rho_input, 0);
}

TEST_F(Meas, OnlyTheSelectedCharacteristicIsFitted)
{
    GetMeasKind = 3;
    Data d(GetMeas(kSynthetic.c_str(), " ", 1));
    ASSERT_NE(d.d, nullptr) << all();
    EXPECT_EQ(d->Tps[ITChar_Fx], nullptr);
    EXPECT_EQ(d->Tps[ITChar_Fy], nullptr);
    EXPECT_EQ(d->Tps[ITChar_Mx], nullptr);
    ASSERT_NE(d->Tps[ITChar_Mz], nullptr);
    EXPECT_EQ(d->nPoints[ITChar_Fx] + d->nPoints[ITChar_Fy], 0);
    EXPECT_GT(d->nPoints[ITChar_Mz], 81);
}

// The synthetic tire without one of its blocks.
std::string withoutBlock(bool lateral)
{
    std::string t = slurp(kSynthetic);
    const size_t first = t.find("**MEASURCHANNELS"), second = t.find("**MEASURCHANNELS", first + 1),
                 end = t.find("**END");
    return lateral ? t.substr(0, second) + t.substr(end) : t.substr(0, first) + t.substr(second);
}

TEST_F(Meas, AMissingCharacteristicIsDerivedFromTheOtherOne)
{
    int codes[4];
    double timers[4] = {0, 0, 0, 0}, fx, fy, mz, mx;
    Data lat(GetMeas(writeFile(dir, "lateral.itf", withoutBlock(false)).c_str(), " ", 1));
    ASSERT_NE(lat.d, nullptr) << all();
    ASSERT_EQ(lat->Tps[ITChar_Fx], nullptr);
    for (double kappa : {0.02, -0.05, 1.0}) {
        ITCalcTpSTire(lat.d, 0, 0, codes, timers, &fx, 0, kappa, 0, 0, 4000, &fy, &mz, &mx);
        // Fx(kappa) = -Fy(2 kappa) ITFXAVMY / ITFYVMY, the slip angle held within the data.
        const double x[3] = {4000, std::fmin(2 * kappa, lat->InMax[ITChar_Fy][1]), 0};
        EXPECT_NEAR(fx, -GetTpSpline(x, lat->Tps[ITChar_Fy]), 1e-9) << kappa;
    }
    Data lon(GetMeas(writeFile(dir, "longitudinal.itf", withoutBlock(true)).c_str(), " ", 1));
    ASSERT_NE(lon.d, nullptr) << all();
    ASSERT_EQ(lon->Tps[ITChar_Fy], nullptr);
    for (double alpha : {0.1, -0.1, 0.0}) {
        ITCalcTpSTire(lon.d, 0, 0, codes, timers, &fx, 0, 0, alpha, 0, 4000, &fy, &mz, &mx);
        // Fy(alpha) = -|Fx(-min(|alpha| / 2, 1))| ITFYVMY / ITFXAVMY against the sign of alpha.
        const double x[2] = {4000, -std::fmin(std::fabs(alpha) / 2, 1.0)};
        EXPECT_NEAR(fy, -std::fabs(GetTpSpline(x, lon->Tps[ITChar_Fx])) * (alpha < 0 ? -1 : 1), 1e-9) << alpha;
        EXPECT_LE(alpha == 0 ? fy : 0.0, 0);
    }
}

TEST_F(Meas, GridsSampledFromTheFitReadBackAsAGridTire)
{
    Data d(GetMeas(kSynthetic.c_str(), " ", 1));
    ASSERT_NE(d.d, nullptr);
    const int n[3] = {7, 25, 5};
    ASSERT_EQ(ITMakeGridTire(d.d, n), 0);
    const std::string path = (dir / "fitted.itf").string();
    FILE *fp = std::fopen(path.c_str(), "w");
    PrintModel(fp, d->Model);
    ITStoreGridTire(fp, d.d);
    std::fclose(fp);
    Data grid(ITInitTire(path.c_str()));
    ASSERT_NE(grid.d, nullptr) << all();
    ASSERT_EQ(grid->Kind, 2);
    int codes[4];
    double timers[4] = {0, 0, 0, 0}, f[2][4];
    for (const auto &p : {std::array<double, 4>{3000, 0.05, 2 * kDeg, 0.5 * kDeg}, {5000, -0.1, -4 * kDeg, -kDeg}}) {
        ITCalcTpSTire(d.d, 0, 0, codes, timers, &f[0][0], 0, p[1], p[2], p[3], p[0], &f[0][1], &f[0][2], &f[0][3]);
        ITCalcFSTire(grid.d, 0, 0, codes, timers, &f[1][0], 0, p[1], p[2], p[3], p[0], &f[1][1], &f[1][2], &f[1][3]);
        for (int k = 0; k < 4; k++)
            EXPECT_NEAR(f[1][k], f[0][k], 0.02 * (std::fabs(f[0][k]) + 50)) << k;
    }
}

} // namespace
