// The GNSS receiver and its satellites: GPS time, reading navigation files (epochs, two-digit
// years, cut lines, refusals), orbits against values worked out apart from the code and against
// their own derivative, elevation and the delay models at points worked out by hand, and the
// receiver on a fixture file of satellites placed in the sky of 48N 11E: which it sees, the fix
// and its dilutions of precision, clocks, the start time's file names and hidden satellites.
#include "GNavPriv.h"
#include "GNavSensor.h"
#include "Sensors.h"

#include "DataDict.h"
#include "Env.h"
#include "GeoConv.h"
#include "SimCore.h"
#include "TrafficPriv.h"
#include "VqTestScratch.h"
#include "common/Fifo.h"
#include "common/LogCapture.h"
#include "traffic_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kFixture = fs::path(VQ_TEST_DATA_DIR) / "sensors/Sensor/EphemRinex/rinex_2014/brdc0010.14n";
// The receiver of the fixture, 500 m above 48N 11E, in ECEF (WGS 84).
const double kReceiver[3] = {4197489.2433718275, 815909.2567288639, 4717247.9024795545};
// The sky of the fixture at 12:00: PRN, azimuth and elevation (deg).
const struct {
    int prn;
    double azim, elev;
} kSky[] = {{1, 90, 60},   {3, 120, 30},  {5, 200, 55},  {8, 250, 20},
            {12, 280, 75}, {17, 160, 15}, {22, 180, 85}, {28, 230, -20}};

std::string slurp(const fs::path &p)
{
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path &p, const std::string &text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// The fixture's header and the records of one satellite at 12:00 with other epochs or years.
std::string header()
{
    const std::string all = slurp(kFixture);
    size_t at = 0;
    for (int k = 0; k < 8; k++)
        at = all.find('\n', at) + 1;
    return all.substr(0, at);
}
std::string record(int prn, const std::string &date) // date: "yy mm dd hh mi ss" as written
{
    const std::string all = slurp(kFixture);
    const size_t first = all.find(" 1 14  1  1 12  0  0.0");
    std::string rec = all.substr(first, all.find('\n', first + 8 * 80) - first);
    size_t end = first;
    for (int k = 0; k < 8; k++)
        end = all.find('\n', end) + 1;
    rec = all.substr(first, end - first);
    char head[32];
    snprintf(head, sizeof head, "%2d %s", prn, date.c_str());
    return rec.replace(0, strlen(head), head);
}

TEST(GNavSat, GpsTime)
{
    const struct {
        int y, mo, d, h, mi, s, week, sow, yday;
    } cases[] = {
        {1980, 1, 6, 0, 0, 0, 0, 0, 6},
        {2016, 12, 31, 23, 59, 59, 1929, 604799, 366},
        {2014, 1, 1, 12, 0, 0, 1773, 302400, 1}, // a Wednesday
        {2000, 3, 1, 0, 0, 0, 1051, 259200, 61}, // the leap day of a year divisible by 400 is counted
    };
    for (const auto &c : cases) {
        tGpsTime t{};
        EXPECT_EQ(convertToGpsTime(c.y, c.mo, c.d, c.h, c.mi, c.s, &t), c.week) << c.y;
        EXPECT_EQ(t.GPSWeek, c.week) << c.y;
        EXPECT_EQ(t.secsOfWeek, c.sow) << c.y;
        EXPECT_EQ(t.yday, c.yday) << c.y;
    }
}

class Rinex : public testing::Test {
protected:
    tgnavSensor priv{};
    vqtest::LogCapture log{"", true};
    fs::path dir = vqtest::ScratchDir();
    int read(const std::string &text, int week = 1773, int sow = 302416)
    {
        write(dir / "nav.14n", text);
        return readEphemRinex((dir / "nav.14n").c_str(), week, sow, &priv);
    }
};

// Per satellite the latest record not after the time asked for: the 12:00 one, not the one at
// 14:00 nor the one of the next week's first hours (a smaller second of week).
TEST_F(Rinex, LatestEphemerisNotAfterTheTime)
{
    ASSERT_EQ(read(slurp(kFixture) + record(1, "14  1  5  0  1  0  0.0")), 0);
    const tGNavEphemeris &e = priv.Sat[1].Eph;
    EXPECT_EQ(e.PRN, 1);
    EXPECT_EQ(e.toc_GPSWeek, 1773);
    EXPECT_EQ(e.toc_secsOfWeek, 302400);
    EXPECT_DOUBLE_EQ(e.toe_secsOfWeek, 302400);
    EXPECT_DOUBLE_EQ(e.M_0, 0.678624332485);
    EXPECT_DOUBLE_EQ(e.e, 0.006);
    EXPECT_DOUBLE_EQ(e.sqrtA, 5153.6);
    EXPECT_DOUBLE_EQ(e.clock_a0, -1e-5);
    EXPECT_DOUBLE_EQ(e.toe_GPSWeek, 1773);
    EXPECT_DOUBLE_EQ(e.FitInterval, 4);
    EXPECT_DOUBLE_EQ(priv.Alpha1, 0.1118e-7);
    EXPECT_DOUBLE_EQ(priv.Beta4, 0.1049e7);
    for (const auto &s : kSky)
        EXPECT_EQ(priv.Sat[s.prn].Eph.PRN, s.prn);
    EXPECT_EQ(priv.Sat[2].Eph.PRN, 0);
    EXPECT_TRUE(log.problems().empty());

    // Read before the file's first epoch: nothing.
    priv = tgnavSensor{};
    ASSERT_EQ(read(slurp(kFixture), 1773, 302400 - 7201), 0);
    EXPECT_EQ(priv.Sat[1].Eph.PRN, 0);
}

TEST_F(Rinex, TwoDigitYears)
{
    const struct {
        int prn;
        const char *date;
        int year; // 0: after the time asked for
    } cases[] = {{1, "79  1  1 12  0  0.0", 0},
                 {2, "80  1  6  0  0  0.0", 1980},
                 {3, "99  7  1  0  0  0.0", 1999},
                 {4, "00  7  1  0  0  0.0", 2000}};
    std::string text = header();
    for (const auto &c : cases)
        text += record(c.prn, c.date);
    ASSERT_EQ(read(text), 0);
    for (const auto &c : cases) {
        const tGNavEphemeris &e = priv.Sat[c.prn].Eph;
        if (c.year == 0) {
            EXPECT_EQ(e.PRN, 0) << c.date;
            continue;
        }
        tGpsTime t{};
        convertToGpsTime(c.year, std::atoi(c.date + 3), std::atoi(c.date + 6), 0, 0, 0, &t);
        EXPECT_EQ(e.toc_GPSWeek, t.GPSWeek) << c.date;
    }
}

// Cut lines leave their fields as they were; a record cut by the end of the file is not taken;
// files the reader cannot take are refused with their reason.
TEST_F(Rinex, CutLinesAndRefusals)
{
    std::string rec = record(5, "14  1  1 12  0  0.0");
    const size_t line3 = rec.find('\n', rec.find('\n') + 1) + 1;
    rec.replace(line3, rec.find('\n', line3) - line3, "    0.0D+00  .6D-02"); // e only, no sqrtA
    ASSERT_EQ(read(header() + rec + record(7, "14  1  1 12  0  0.0").substr(0, 200)), 0);
    EXPECT_EQ(priv.Sat[5].Eph.PRN, 5);
    EXPECT_DOUBLE_EQ(priv.Sat[5].Eph.e, 0.006);
    EXPECT_EQ(priv.Sat[5].Eph.sqrtA, 0);
    EXPECT_EQ(priv.Sat[7].Eph.PRN, 0);

    const struct {
        const char *what;
        std::string text;
        const char *message;
    } refused[] = {
        {"version 3", "     3.02           NAVIGATION DATA\n",
         "GNavSensor: Wrong RINEX version! Used version 3, but need version 2."},
        {"empty", "", "GNavSensor: Wrong RINEX version! Used version 0, but need version 2."},
        {"observations", "     2              OBSERVATION DATA\n",
         "GNavSensor: Incorrect file type! Need Navigation Message File."},
        {"short first line", "     2\n", "GNavSensor: Incorrect file type! Need Navigation Message File."},
    };
    for (const auto &r : refused) {
        EXPECT_EQ(read(r.text), -1) << r.what;
        EXPECT_TRUE(log.has(r.message, LogKind_Err)) << r.what;
    }
    EXPECT_EQ(readEphemRinex((dir / "none.14n").c_str(), 1773, 0, &priv), -1);
    EXPECT_TRUE(log.has("GNavSensor: Can't open file \"" + (dir / "none.14n").string() + "\". ", LogKind_Err));
}

TEST_F(Rinex, LeapSeconds)
{
    tGNavSensor s{};
    write(dir / "nav.14n", slurp(kFixture));
    snprintf(s.RinexPath, sizeof s.RinexPath, "%s", (dir / "nav.14n").c_str());
    s.GPSWeek = 1773;
    s.secsOfWeek = 604790; // ten seconds before the week ends
    s.yday = 4;
    EXPECT_EQ(getLeapSecsfromRinex(&s), 1);
    EXPECT_EQ(s.LeapSecs, 16);
    EXPECT_EQ(s.GPSWeek, 1774);
    EXPECT_EQ(s.secsOfWeek, 6);
    EXPECT_EQ(s.yday, 5);
    write(dir / "nav.14n", header().replace(header().find("    16  "), 6, "    xx"));
    s.secsOfWeek = 100;
    EXPECT_EQ(getLeapSecsfromRinex(&s), 0); // unreadable: the leap seconds read before
    EXPECT_EQ(s.secsOfWeek, 116);
}

tGNavEphemeris fixtureEphemeris(int prn)
{
    tgnavSensor p{};
    EXPECT_EQ(readEphemRinex(kFixture.c_str(), 1773, 302416, &p), 0);
    return p.Sat[prn].Eph;
}

// Positions worked out apart from the code (the same algorithm in another language), and the
// velocity as the change of the position over a second.
TEST(GNavSat, OrbitPositionAndVelocity)
{
    const tGNavEphemeris e = fixtureEphemeris(1);
    const struct {
        double t, pos[3], vel[3];
    } cases[] = {
        {302400,
         {14011609.507526953, 13282425.968316339, 18058514.90211943},
         {-2320.9554341379553, 71.8988757096231, 1769.507722299546}},
        {302500,
         {13778436.792145822, 13290233.916038414, 18233511.25710565},
         {-2342.404677834362, 84.31091438792646, 1730.357549533248}},
    };
    for (const auto &c : cases) {
        tGNavSat s{};
        calcSatPosVelEcef(&s, &e, c.t);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(s.PosECEF[k], c.pos[k], 1e-3) << c.t;
            EXPECT_NEAR(s.VelECEF[k], c.vel[k], 0.05) << c.t;
        }
    }
    tGNavSat s{};
    calcSatPosVelEcef(&s, &e, 302400);
    EXPECT_NEAR(s.RelClockCorr, -8.663979130010213e-09, 1e-17);
    // A week away the time of the ephemeris is taken in the week nearest to it.
    tGNavSat a{}, b{};
    calcSatPosVelEcef(&a, &e, 302400 + 400000);
    calcSatPosVelEcef(&b, &e, 302400 - 204800);
    for (int k = 0; k < 3; k++)
        EXPECT_DOUBLE_EQ(a.PosECEF[k], b.PosECEF[k]);
}

// At perigee (sin E = 0) the velocity is the position's derivative as elsewhere; with a circular
// orbit the eccentric anomaly is the mean anomaly.
TEST(GNavSat, VelocityAtPerigeeAndCircularOrbits)
{
    tGNavEphemeris e = fixtureEphemeris(1);
    e.M_0 = 0;
    e.e = 0.02;
    tGNavSat s{}, ahead{}, behind{};
    calcSatPosVelEcef(&s, &e, e.toe_secsOfWeek);
    calcSatPosVelEcef(&ahead, &e, e.toe_secsOfWeek + 0.01);
    calcSatPosVelEcef(&behind, &e, e.toe_secsOfWeek - 0.01);
    for (int k = 0; k < 3; k++) {
        ASSERT_TRUE(std::isfinite(s.VelECEF[k]));
        EXPECT_NEAR(s.VelECEF[k], (ahead.PosECEF[k] - behind.PosECEF[k]) / 0.02, 1e-3) << k;
    }
    EXPECT_EQ(s.RelClockCorr, 0);

    e.e = 0;
    e.M_0 = 1.0;
    e.delta_n = 0;
    calcSatPosVelEcef(&s, &e, e.toe_secsOfWeek);
    const double r = std::sqrt(s.PosECEF[0] * s.PosECEF[0] + s.PosECEF[1] * s.PosECEF[1] + s.PosECEF[2] * s.PosECEF[2]);
    EXPECT_NEAR(r, e.sqrtA * e.sqrtA, 1e-6);
    EXPECT_NEAR(std::asin(s.PosECEF[2] / r), std::asin(std::sin(e.i_0) * std::sin(1.0 + e.omega)), 1e-12);
}

TEST(GNavSat, VisibilityAndDelays)
{
    tGNavSensor s{};
    s.LLH = {48 * gnav::kDeg2Rad, 11 * gnav::kDeg2Rad, 500};
    memcpy(s.ECEF, kReceiver, sizeof s.ECEF);
    memcpy(s.Sat[0].PosECEF, kReceiver, sizeof s.ECEF);
    calcSatVisibility(1, &s);
    EXPECT_EQ(s.Sat[0].elev, 90);
    EXPECT_EQ(s.Sat[0].azim, 0);
    // 1000 km straight up: elevation 90; its elevation as the mask: not visible.
    for (int k = 0; k < 3; k++)
        s.Sat[1].PosECEF[k] = kReceiver[k] * (1 + 1e6 / 6.37e6);
    calcSatVisibility(2, &s);
    s.ElevationMask = s.Sat[1].elev;
    calcSatVisibility(2, &s);
    EXPECT_EQ(s.Sat[1].isVisible, 0);

    // Klobuchar at the largest delay: local time 14:00 (azimuth 0, longitude 0), only Alpha1.
    tgnavSensor p{};
    p.Alpha1 = 2e-8;
    p.Beta1 = 100000;
    const double F = 1 + 16 * std::pow(0.53 - 0.5, 3);
    EXPECT_NEAR(gnav::klobucharDelay(p, 48 * gnav::kDeg2Rad, 0, 90, 0, 50400), F * (5e-9 + 2e-8), 1e-20);
    EXPECT_NEAR(gnav::klobucharDelay(p, 48 * gnav::kDeg2Rad, 0, 90, 0, 50400 + 43200), F * 5e-9, 1e-20); // night

    // Hopfield at the zenith: both layers a fifth of their height times their refractivity.
    const double zenith =
        0.2 * (42.97388694218283 * 0.0002683723959044369 + 11.50540255429806 * 0.000049682229801733296) * 1000;
    EXPECT_NEAR(gnav::hopfieldDelay(90), zenith, 1e-9);
    EXPECT_NEAR(zenith, 2.42, 0.01);
    EXPECT_EQ(gnav::hopfieldDelay(-5), gnav::hopfieldDelay(0));
    EXPECT_GT(gnav::hopfieldDelay(5), 5 * zenith);
}

// ---- the receiver on the fixture ---------------------------------------------------------------

class Receiver : public testing::Test {
protected:
    void SetUp() override
    {
        trftest::coreSetUp();
        DDictDisableSending();
        BdyFrame_Init();
        BdyFrame_Register("Vehicle_Fr1A", &frame);
        for (int i = 0; i < 3; i++)
            frame.Tr2Fr0[i][i] = 1;
        SimCore.CycleNo = 1;
        SimCore.VhclLoad = 1;
        project = vqtest::ScratchDir();
        fs::create_directories(project / "Data/Sensor/EphemRinex/rinex_2014");
        fs::copy_file(kFixture, project / "Data/Sensor/EphemRinex/rinex_2014/brdc0010.14n");
        appDir = project.string();
        SimCore.AppDir = appDir.data();
        SimCore.DataDir = dataDir.data();
        const double ref0[3] = {0, 0, 0}, refGCS[3] = {11, 48, 500};
        GCS_Init(ref0, refGCS, GCS_FlatEarth);
        GCSOn = 1;
        Env.GNavActive = 1;
        start(2014, 1, 1, 12 * 3600);
        ASSERT_EQ(GNavSensor_Init(), 0);
        vehicle = trftest::keys("Sensor.GNav.pos = 0 0 0\n");
    }
    void TearDown() override
    {
        GNavSensor_Cleanup();
        Traffic_Cleanup();
        BdyFrame_CleanUp();
        InfoDelete(vehicle);
        InfoDelete(testRun);
        Env = tEnvironment{};
        GCSOn = 0;
        GCSParam = tGCSParam{};
        SimCore = tSimCore{};
        DDictUninit();
    }
    void start(int y, int m, int d, int secs, double deltaUTC = 0)
    {
        Env.StartYear = y, Env.StartMonth = m, Env.StartDay = d, Env.StartTimeOfDay = secs, Env.DeltaUTC = deltaUTC;
    }
    void keys(const std::string &text)
    {
        InfoDelete(vehicle);
        vehicle = trftest::keys("Sensor.GNav.pos = 0 0 0\n" + text);
    }
    // Runs until the first update (10 Hz: at once, then every 100 cycles).
    void update()
    {
        for (int k = 0; k < 100; k++) {
            SimCore.State = SCState_Simulate;
            SimCore.CycleNo++;
            SimCore.Time += 0.001;
            frame.CycleNo = -1;
            const double before = GNavSensor.Time_secsOfWeek;
            ASSERT_EQ(GNavSensor_Calc(0.001), 0);
            if (GNavSensor.Time_secsOfWeek != before)
                return;
        }
    }
    tBdyFrame frame{};
    fs::path project;
    std::string appDir, dataDir = "Data";
    tInfos *vehicle = nullptr, *testRun = nullptr;
    vqtest::LogCapture log{"ZafsDef", true};
};

TEST_F(Receiver, SeesTheSkyAndFindsItsPosition)
{
    ASSERT_EQ(GNavSensor_New(vehicle), 0) << ::testing::PrintToString(log.problems());
    const tGNavSensor &s = GNavSensor;
    EXPECT_EQ(s.Year, 2014);
    EXPECT_EQ(s.yday, 1);
    EXPECT_EQ(s.GPSWeek, 1773);
    EXPECT_EQ(s.LeapSecs, 16);
    EXPECT_EQ(s.secsOfWeek, 302416);
    EXPECT_TRUE(log.has("GNavSensor: Missing data for GPS satellit with pseudo random number 2"));
    EXPECT_EQ(log.count("GNavSensor: Missing data for GPS satellit"), 32 - 8);
    update();
    // Degrees to radians with 0.017453292 as the geographic reference takes them: 0.2 m off.
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(s.ECEF[k], kReceiver[k], 0.2);
    EXPECT_NEAR(s.LLH.Lat, 48 * 0.017453292, 1e-12);
    // No earlier update, no rates: the receiver at rest (not its way from the earth's centre).
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(s.ECEFVel[k], 0) << k;
    EXPECT_EQ(s.SatNoOverElevMask, 7);
    EXPECT_EQ(s.SatNoDirectView, 7); // without traffic objects
    // 16 s after the satellites were placed (the leap seconds): up to 60 km along their orbits,
    // a tenth of a degree, which near the zenith is a degree in azimuth.
    for (const auto &sky : kSky) {
        const tGNavSat &sat = s.Sat[sky.prn - 1];
        EXPECT_NEAR(sat.elev, sky.elev, 0.15) << sky.prn;
        EXPECT_NEAR(sat.azim, sky.azim, sky.elev > 80 ? 1.0 : 0.4) << sky.prn;
        EXPECT_EQ(sat.isVisible, sky.elev > 10) << sky.prn;
    }
    const int channels[] = {1, 3, 5, 8, 12, 17, 22, 0};
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(s.Channel[k].PRN, channels[k]) << k;
    // Without errors the pseudoranges give the position itself; the geometry's dilutions as worked
    // out apart from the code.
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(s.ECEF_fromPsr[k], s.ECEF[k], 0.01) << k;
    EXPECT_NEAR(s.ClockError_fromPsr, 0, 0.01);
    EXPECT_NEAR(s.LLH_fromPsr.Lat, s.LLH.Lat, 1e-9);
    EXPECT_NEAR(s.LLH_fromPsr.Long, s.LLH.Long, 1e-9);
    EXPECT_NEAR(s.LLH_fromPsr.H, 500, 0.01);
    EXPECT_NEAR(s.PDOP, 2.9483, 0.03);
    EXPECT_NEAR(s.TDOP, 1.9732, 0.03);
    EXPECT_NEAR(s.GDOP, 3.5477, 0.03);
    EXPECT_NEAR(s.Channel[0].geometricRange, s.Sat[0].geometricRange, 0);
    EXPECT_GT(s.Channel[0].PseudoRange, 2e7);
}

// The receiver clock error runs as a random process; the fix finds it as its clock bias.
TEST_F(Receiver, ClockErrorIsSolvedFor)
{
    keys("Sensor.GNav.ReceiverClockError.Active = 1\nSensor.GNav.ReceiverClockError.std = 30\n"
         "Sensor.GNav.ReceiverClockError.corrTime = 10\nSensor.GNav.UpdRate = 1000\n");
    ASSERT_EQ(GNavSensor_New(vehicle), 0);
    for (int k = 0; k < 20; k++)
        update();
    const tGNavSensor &s = GNavSensor;
    EXPECT_NE(s.ClockError, 0);
    EXPECT_NEAR(s.ClockError_fromPsr, s.ClockError, 0.01);
    EXPECT_NEAR(s.ClockError_Delta, 0, 0.01);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(s.ECEF_Delta[k], 0, 0.01) << k;
}

// Early on a day the day before's file is read as well; before the first of January that is the
// last day of the year before, not a day 0.
TEST_F(Receiver, StartTimesAndTheirFiles)
{
    const struct {
        const char *what;
        int secs;
        double deltaUTC;
        int year, yday;
        const char *file; // the last file read
    } cases[] = {
        {"half past midnight", 1800, 0, 2014, 1, "rinex_2013/brdc3650.13n"},
        {"one hour earlier in UTC", 1800, -1, 2013, 365, "rinex_2013/brdc3650.13n"},
        {"noon", 43200, 0, 2014, 1, "rinex_2014/brdc0010.14n"},
    };
    fs::create_directories(project / "Data/Sensor/EphemRinex/rinex_2013");
    fs::copy_file(kFixture, project / "Data/Sensor/EphemRinex/rinex_2013/brdc3650.13n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        start(2014, 1, 1, c.secs, c.deltaUTC);
        ASSERT_EQ(GNavSensor_New(vehicle), 0) << ::testing::PrintToString(log.problems());
        EXPECT_EQ(GNavSensor.Year, c.year);
        EXPECT_EQ(GNavSensor.yday, c.yday);
        const std::string path = GNavSensor.RinexPath;
        EXPECT_EQ(path.substr(path.size() - strlen(c.file)), c.file);
    }
    // An offset of more than a day back counts the days back too: from Sunday 5 January 00:30 by
    // 30 h to Friday 3 January 18:30, day 3 (one day back only would be day 4).
    fs::copy_file(kFixture, project / "Data/Sensor/EphemRinex/rinex_2014/brdc0030.14n");
    start(2014, 1, 5, 1800, -30);
    ASSERT_EQ(GNavSensor_New(vehicle), 0) << ::testing::PrintToString(log.problems());
    EXPECT_EQ(GNavSensor.yday, 3);
    EXPECT_EQ(GNavSensor.GPSWeek, 1773);
    EXPECT_EQ(GNavSensor.secsOfWeek - GNavSensor.LeapSecs, 5 * 86400 + 18 * 3600 + 1800);
    fs::remove(project / "Data/Sensor/EphemRinex/rinex_2013/brdc3650.13n");
    start(2014, 1, 1, 1800);
    EXPECT_EQ(GNavSensor_New(vehicle), -1);
    EXPECT_TRUE(log.has("rinex_2013/brdc3650.13n\" doesn't exist", LogKind_Err));
    EXPECT_TRUE(log.has("GNavSensor: Can't get parameters for GNavSensor", LogKind_Err));
}

TEST_F(Receiver, ParametersThatFailTheStart)
{
    const struct {
        const char *keys, *message;
    } cases[] = {
        {"Sensor.GNav.ReceiverClockError.Active = 1\nSensor.GNav.ReceiverClockError.corrTime = 0\n",
         "GNavSensor: Correlation time has to be positive and non zero."},
        // The clock's correlation time is read and checked with its process off as well.
        {"Sensor.GNav.ReceiverClockError.corrTime = -5\n",
         "GNavSensor: Correlation time has to be positive and non zero."},
        {"Sensor.GNav.CommonMode.Active = 1\nSensor.GNav.TropoError.corrTime = -1\n",
         "GNavSensor: Sensor.GNav.TropoError.corrTime has to be positive and non zero."},
    };
    for (const auto &c : cases) {
        log.clear();
        keys(c.keys);
        EXPECT_EQ(GNavSensor_New(vehicle), -1) << c.keys;
        EXPECT_TRUE(log.has(c.message, LogKind_Err)) << c.message;
    }
    // An offset to UTC that leaves the years a date can have.
    keys("");
    start(2014, 1, 1, 12 * 3600, 1e8);
    EXPECT_EQ(GNavSensor_New(vehicle), -1);
    EXPECT_TRUE(log.has("GNavSensor: Env.StartTime.DeltaUTC and Env.StartTime.DST shift the start out of the years "
                        "1 .. 9999",
                        LogKind_Err));
    start(2014, 1, 1, 12 * 3600);
    // A clock error of no deviation is off.
    keys("Sensor.GNav.ReceiverClockError.Active = 1\nSensor.GNav.ReceiverClockError.std = 0\n");
    ASSERT_EQ(GNavSensor_New(vehicle), 0);
    update();
    EXPECT_EQ(GNavSensor.ClockError, 0);
    // An inactive sensor reads nothing and succeeds.
    Env.GNavActive = 0;
    keys("Sensor.GNav.ReceiverClockError.Active = 1\nSensor.GNav.ReceiverClockError.corrTime = 0\n");
    EXPECT_EQ(GNavSensor_New(vehicle), 0);
    EXPECT_EQ(GNavSensor.Active, 0);
}

// A navigation file that is a FIFO or a link to a device is refused with its reason instead of
// blocking the start or being read for ever.
TEST_F(Receiver, ANavigationFileThatIsNoRegularFileIsRefused)
{
    const fs::path nav = project / "Data/Sensor/EphemRinex/rinex_2014/brdc0010.14n";
    vqtest::MakeFifo(nav);
    int rc = 0;
    ASSERT_TRUE(vqtest::FinishesWithin(nav, [&] { rc = GNavSensor_New(vehicle); }));
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(log.has("GNavSensor: Can't open file \"" + nav.string() + "\". is no regular file", LogKind_Err));
    fs::remove(nav);
    fs::create_symlink("/dev/zero", nav);
    ASSERT_TRUE(vqtest::FinishesWithin(nav, [&] { rc = GNavSensor_New(vehicle); }));
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(log.count("is no regular file"), 2);
}

// A file that gives no ephemeris at all (only its header, or records none of which reads) starts
// a receiver that sees nothing: one warning says so and names the file.
TEST_F(Receiver, NoEphemerisInTheFileIsWarnedOfOnce)
{
    const fs::path nav = project / "Data/Sensor/EphemRinex/rinex_2014/brdc0010.14n";
    std::string garbage = record(1, "14  1  1 12  0  0.0");
    garbage.replace(0, 22, "xx yy zz garbage here ");
    for (const std::string &text : {header(), header() + garbage}) {
        write(nav, text);
        log.lines().clear();
        ASSERT_EQ(GNavSensor_New(vehicle), 0) << ::testing::PrintToString(log.problems());
        const std::vector<std::string> problems = log.problems();
        ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
        EXPECT_NE(problems[0].find("no ephemeris record for the start time in \"" + nav.string() + "\""),
                  std::string::npos)
            << problems[0];
    }
    // The fixture itself gives no such warning.
    fs::copy_file(kFixture, nav, fs::copy_options::overwrite_existing);
    log.lines().clear();
    ASSERT_EQ(GNavSensor_New(vehicle), 0);
    EXPECT_TRUE(log.problems().empty()) << ::testing::PrintToString(log.problems());
}

// The receiver noise repeats from start to start, whatever else draws from the C library's
// generator in between.
TEST_F(Receiver, NoiseRepeatsFromStartToStart)
{
    keys("Sensor.GNav.ReceiverNoise.Active = 1\nSensor.GNav.ReceiverNoise.stdPsr = 5\n");
    double first[2] = {}, again[2] = {};
    for (double *range : {first, again}) {
        SimCore.Time = 0; // the same sky each time
        SimCore.CycleNo = 1;
        ASSERT_EQ(GNavSensor_New(vehicle), 0);
        update();
        range[0] = GNavSensor.Channel[0].PseudoRange;
        range[1] = GNavSensor.Channel[3].PseudoRange;
        for (int k = 0; k < 7; k++)
            (void)rand();
    }
    EXPECT_NE(first[0], 0);
    EXPECT_EQ(first[0], again[0]);
    EXPECT_EQ(first[1], again[1]);
}

// A box above the receiver hides the satellites whose line of sight passes through its floor.
TEST_F(Receiver, ABoxOverheadHidesTheHighSatellites)
{
    trftest::DefRoad road{{"FileIdent KVTRoad 4.5", "Straight 1000"}};
    Env.Road = road.road();
    ASSERT_EQ(Traffic_Init(), 0);
    testRun = trftest::keys("Traffic.N = 1\nTraffic.0.Name = Box\nTraffic.0.Basics.Dimension = 4 1 1\n");
    ASSERT_EQ(Traffic_New(testRun, road.road()), 0);
    tTrafficObj &o = traffic.Objs[0];
    const double M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    memcpy(o.Mat, M, sizeof M);
    o.t[0] = -2, o.t[1] = 0, o.t[2] = 1.5; // its floor 1 m above the receiver, 2 m each way along x
    Envelope_Calc(&o.Envelope, o.EnvelopeGlobal, o.Mat, o.t);
    keys("Sensor.GNav.DirectView = 1\n");
    ASSERT_EQ(GNavSensor_New(vehicle), 0);
    update();
    const tGNavSensor &s = GNavSensor;
    EXPECT_EQ(s.SatNoOverElevMask, 7);
    EXPECT_EQ(s.SatNoDirectView, 4);
    for (int prn : {1, 12, 22}) // within 27 deg of the zenith across the box, 63 along it
        EXPECT_EQ(s.Sat[prn - 1].DirectView, 0) << prn;
    const int channels[] = {3, 5, 8, 17, 0};
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(s.Channel[k].PRN, channels[k]) << k;
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(s.ECEF_fromPsr[k], s.ECEF[k], 0.01) << k; // four are enough
    Env.Road = nullptr;
}

} // namespace
