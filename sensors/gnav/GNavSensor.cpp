// GNavSensor.cpp — the GNSS receiver: its parameters and start time, the navigation files of the
// start day, and per update its running GPS time, clock error, true position, the satellites in
// view (past the traffic objects), their channels and the position and clock solved from the
// pseudoranges by least squares, with the dilutions of precision of the geometry.
#include "GNavPriv.h"
#include "GNavSensor.h"

#include "Sensors.h"

#include "DataDict.h"
#include "Env.h"
#include "GeoConv.h"
#include "InfoUtils.h"
#include "Log.h"
#include "MathUtils.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"
#include "Traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

// Simulates a GPS receiver on the vehicle and keeps its results in two zeroed global structures,
// one with start time and outputs, one with parameters, counters and error states. A start reads
// the parameters, derives the GPS start time, loads the ephemerides for it and then declares the
// output quantities, in that order because each step uses the one before. The cycle function
// counts calls and runs an update when one is due. An update advances time and clock error, then
// places the receiver, computes the satellites, drops hidden ones, fills the channels and solves
// for position and clock. A refused solution leaves the previous one standing.
tGNavSensor GNavSensor;
// Parameters, cycle counters, error states and ephemerides. The name differs from the structure
// above in case alone, so the functions below use s for that one and p for this one.
tgnavSensor gnavSensor;

namespace {

constexpr const char *kPrefix = "Sensor.GNav";
// An int, so that the start time is split in whole seconds; the fmod calls in update() cast it to
// double.
constexpr int kWeek = gnav::kSecsOfWeek;

bool haveLastUpdate = false; // ECEF and the clock error of an earlier update exist

int yearLength(int y)
{
    // Gregorian rule: 2000 and 2024 have 366 days, 1900 and 2023 have 365.
    return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0) ? 366 : 365;
}

// Zero is a meaningful state here: PRN 0 marks a satellite without ephemeris or a free channel.
// Filling with bytes works as long as both structures hold plain data; a member with a
// constructor, such as a std::string, would be destroyed by it. The flag lies outside the
// structures and has to be reset with them, or the first velocity of the next run would be taken
// against a zeroed position.
void clear()
{
    memset(static_cast<void *>(&GNavSensor), 0, sizeof GNavSensor);
    memset(static_cast<void *>(&gnavSensor), 0, sizeof gnavSensor);
    haveLastUpdate = false;
}

// The closing message of a failed start; the callers return its -1 directly. A more specific
// message, where there is one, has been logged before.
int fail()
{
    LogErrF(EC_Init, "GNavSensor: Can't get parameters for GNavSensor");
    return -1;
}

std::string key(const char *suffix)
{
    // Returns a temporary, so key(...).c_str() may be used within the call it is written in but
    // must not be stored.
    return std::string(kPrefix) + suffix;
}

// A correlation time that must be positive; false after the message naming its key.
bool positive(tInfos *inf, const char *suffix, double def, double &out)
{
    // The value is stored before it is tested, so out holds the rejected value after a failure. A
    // NaN fails the comparison and is rejected as well.
    out = iGetDblOpt(inf, key(suffix).c_str(), def);
    if (out > 0)
        return true;
    LogErrF(EC_Init, "GNavSensor: %s has to be positive and non zero.", key(suffix).c_str());
    return false;
}

// Relies on clear() having run: parameters that are skipped because their option is off stay 0.
// Returns false once a correlation time is not positive, since the error processes divide by it.
bool readParams(tInfos *inf)
{
    tGNavSensor &s = GNavSensor;
    tgnavSensor &p = gnavSensor;
    s.DirectView = iGetBoolOpt(inf, key(".DirectView").c_str(), 0);
    s.ElevationMask = iGetDblOpt(inf, key(".ElevationMask").c_str(), 10);
    p.ReceiverClockError = iGetBoolOpt(inf, key(".ReceiverClockError.Active").c_str(), 0);
    p.ClockError_std = iGetDblOpt(inf, key(".ReceiverClockError.std").c_str(), 15);
    p.ClockError_corrTime = iGetDblOpt(inf, key(".ReceiverClockError.corrTime").c_str(), 3600);
    // Tested even when the receiver clock error is switched off. The negated form also catches
    // NaN.
    if (!(p.ClockError_corrTime > 0)) {
        LogErrF(EC_Init, "GNavSensor: Correlation time has to be positive and non zero.");
        return false;
    }
    // With no spread the process would stay at its start value of 0, so it is switched off and
    // update() sets error and drift to 0 directly.
    if (p.ClockError_std == 0)
        p.ReceiverClockError = 0;
    p.CommonMode = iGetBoolOpt(inf, key(".CommonMode.Active").c_str(), 0);
    // IonoModel and TropoModel are read in here alone, so without common mode both stay 0 and
    // solve() subtracts no delay.
    if (p.CommonMode) {
        p.EphError_std = iGetDblOpt(inf, key(".EphError.std").c_str(), 3);
        if (!positive(inf, ".EphError.corrTime", 1800, p.EphError_corrTime))
            return false;
        p.IonoModel = iGetBoolOpt(inf, key(".IonoModel.Active").c_str(), 0);
        // A random error is the alternative to the model, so its spread and correlation time are
        // read when the model is off.
        if (!p.IonoModel) {
            p.IonoError_std = iGetDblOpt(inf, key(".IonoError.std").c_str(), 5);
            if (!positive(inf, ".IonoError.corrTime", 1800, p.IonoError_corrTime))
                return false;
        }
        p.TropoModel = iGetBoolOpt(inf, key(".TropoModel.Active").c_str(), 0);
        if (!p.TropoModel) {
            p.TropoError_std = iGetDblOpt(inf, key(".TropoError.std").c_str(), 2);
            if (!positive(inf, ".TropoError.corrTime", 3600, p.TropoError_corrTime))
                return false;
        }
    }
    p.ReceiverNoise = iGetBoolOpt(inf, key(".ReceiverNoise.Active").c_str(), 0);
    p.Noise_stdPsr = iGetDblOpt(inf, key(".ReceiverNoise.stdPsr").c_str(), 0.1);
    p.Noise_stdRr = iGetDblOpt(inf, key(".ReceiverNoise.stdRr").c_str(), 0.05);
    // Seeded at every start, so that a test run gives the same errors each time it runs.
    long seed = iGetLongOpt(inf, key(".Seed").c_str(), 1);
    // A negative seed takes the system time instead, which gives up the repeatability: runs
    // started at different seconds draw different errors.
    if (seed < 0)
        seed = (long)time(nullptr);
    gnav::seedNoise((unsigned)seed);
    const double rate = iGetDblOpt(inf, key(".UpdRate").c_str(), 10);
    // Turns the rate into a number of calls between updates, counting 1000 calls per second. Rates
    // under 1 Hz, and NaN through the negated test, become 1 Hz; rates above 1000 Hz become one
    // update per call.
    if (!(rate >= 1)) {
        s.UpdRate = 1;
        p.nCycUpd = 1000;
    } else if (rate > 1000) {
        s.UpdRate = 1000;
        p.nCycUpd = 1;
    } else {
        s.UpdRate = rate;
        // Truncated to whole cycles: 10 Hz gives 100 calls, 300 Hz gives 3. As rate is within 1 ..
        // 1000 here, the result is at least 1.
        p.nCycUpd = (int)(1000 / rate);
    }
    // Negative offsets count as none.
    p.nCycleOffset = std::max(iGetIntOpt(inf, key(".nCycleOffset").c_str(), 0), 0);
    p.ShowDDict = iGetBoolOpt(inf, key(".ShowDDict").c_str(), 0);
    return true;
}

// The navigation file of a day of a year, located in the project; false when the path is too long.
bool rinexPath(int year, int yday, char *out)
{
    char dir[32], file[32];
    snprintf(dir, sizeof dir, "rinex_%i", year);
    // Day 5 of 2024 gives rinex_2024 and brdc0050.24n; the day is padded to three digits.
    snprintf(file, sizeof file, "brdc%03i0.%in", yday, year % 100);
    const char *app = SimCore.AppDir != nullptr ? SimCore.AppDir : "";
    const char *data = SimCore.DataDir != nullptr ? SimCore.DataDir : "Data";
    const std::string path = PathJoin(6, app, data, "Sensor", "EphemRinex", dir, file);
    char *found = InfoLocateFile(path.c_str(), 1);
    // Copied into a string, because the located path is released below. When nothing was located
    // the composed path is used all the same: the message is out, and the failure of the start
    // comes from the reader that cannot open the file.
    const std::string use = found != nullptr ? found : path;
    if (found == nullptr)
        LogErrF(EC_Init, "GNavSensor: Rinex file: \"%s\" doesn't exist", path.c_str());
    free(found);
    // The buffer of GNav_PathLen characters has to take the terminating zero too, so a path of
    // exactly that length is already too long.
    if (use.size() >= GNav_PathLen) {
        LogErrF(EC_Init, "GNavSensor: the path of the Rinex file is longer than %d characters", GNav_PathLen - 1);
        return false;
    }
    memcpy(out, use.c_str(), use.size() + 1);
    return true;
}

// The start in GPS time from the environment's local date and time, shifted by the offset to UTC:
// weeks and days counted down as well as up, however far the shift reaches. False when the shift
// leaves the years a date can have.
bool startTime()
{
    tGNavSensor &s = GNavSensor;
    const int tod = Env.StartTimeOfDay;
    tGpsTime g{};
    convertToGpsTime(Env.StartYear, Env.StartMonth, Env.StartDay, tod / 3600, tod % 3600 / 60, tod % 60, &g);
    // DeltaUTC and DST are in hours and may be fractions: 5.5 h gives 19800 s. Rounding removes
    // the remainder of the multiplication before the cast to an integer.
    const double shift = std::round(3600 * (Env.DeltaUTC + Env.DST));
    // Bounds the shift before it is cast: the seconds fit a long long, and the days, at most about
    // 3.7 million, fit an int.
    constexpr double kMostShift = 3.2e11; // s: some 10000 years
    // Rounds towards minus infinity, where the plain division rounds towards zero. For -3600 s and
    // a day of 86400 s the division gives 0 and this gives -1, the day before.
    const auto floorDiv = [](long long a, long long b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); };
    long long total = 0, weeks = 0;
    int D = g.yday, year = Env.StartYear;
    if (std::fabs(shift) <= kMostShift) {
        // Example: a start 3600 s into the week with a shift of -7200 s gives total -3600, weeks
        // -1 and one day less; the seconds of the week become -3600 + 604800 = 601200.
        total = g.secsOfWeek + (long long)shift;
        weeks = floorDiv(total, kWeek);
        // Adds the difference between the shifted and the unshifted day count, both taken from the
        // start of the week.
        D += (int)(floorDiv(total, 86400) - g.secsOfWeek / 86400);
        // Carries the day into the right year: day 367 of 2024 becomes day 1 of 2025. The test on
        // the year ends the loop just past the permitted range, which the check below then
        // reports.
        while (D > yearLength(year) && year <= 9999)
            D -= yearLength(year++);
        // Day 0 of 2025 becomes day 366 of 2024: the year is lowered first, so that the length
        // added is that of the year entered.
        while (D < 1 && year >= 1)
            D += yearLength(--year);
    }
    // The shift is tested again because a NaN or too large value skipped the block above and left
    // the year unchanged.
    if (!(std::fabs(shift) <= kMostShift) || year < 1 || year > 9999) {
        LogErrF(EC_Init, "GNavSensor: Env.StartTime.DeltaUTC and Env.StartTime.DST shift the start out of the years "
                         "1 .. 9999");
        return false;
    }
    s.Year = year;
    s.yday = D;
    s.GPSWeek = g.GPSWeek + (int)weeks;
    s.secsOfWeek = (int)(total - weeks * kWeek);
    return true;
}

// Registers the addresses of fields of the two global structures, so the dictionary shows what
// update() writes without any copying. The addresses stay valid through clear(), which changes
// contents and not places. It has to run after the parameters are read, as ShowDDict decides on
// the ephemeris part.
void declQuants()
{
    tGNavSensor &s = GNavSensor;
    tgnavSensor &p = gnavSensor;
    tDDefPrefix *d = DDefaultCreate("Sensor.GNav.Receiver.Position.");
    DDefMeaning("true position of the receiver, earth-centred earth-fixed");
    DDefDouble_3x1(d, "ECEF", "m", s.ECEF, DVA_None);
    DDefMeaning("position the receiver computes from its pseudo-ranges, earth-centred earth-fixed");
    DDefDouble_3x1(d, "ECEF_fromPsr", "m", s.ECEF_fromPsr, DVA_None);
    DDefMeaning("computed position minus the true one, earth-centred earth-fixed");
    DDefDouble4_3x1(d, "ECEF_Delta", "m", s.ECEF_Delta, DVA_None);
    DDefMeaning("velocity of the receiver, earth-centred earth-fixed");
    DDefDouble4_3x1(d, "ECEFVel", "m/s", s.ECEFVel, DVA_None);
    const struct {
        const char *name;
        tGNavLLH *llh;
    } llhs[] = {{"LLH", &s.LLH}, {"LLH_fromPsr", &s.LLH_fromPsr}, {"LLH_Delta", &s.LLH_Delta}};
    // One loop for three structures of the same layout; comparing the pointer selects the wording
    // and the type of the height.
    for (const auto &l : llhs) {
        DDefPrefix(d, "Sensor.GNav.Receiver.Position.%s.", l.name);
        const std::string which = l.llh == &s.LLH ? "the receiver's true position"
                                  : l.llh == &s.LLH_fromPsr
                                      ? "the position the receiver computes from its pseudo-ranges"
                                      : "the computed position minus the true one";
        DDefMeaning(("latitude of " + which).c_str());
        DDefDouble4(d, "Lat", "rad", &l.llh->Lat, DVA_None);
        DDefMeaning(("longitude of " + which).c_str());
        DDefDouble4(d, "Long", "rad", &l.llh->Long, DVA_None);
        DDefMeaning(("height of " + which).c_str());
        if (l.llh == &s.LLH_Delta)
            DDefDouble4(d, "H", "m", &l.llh->H, DVA_None);
        else
            DDefDouble(d, "H", "m", &l.llh->H, DVA_None);
    }
    DDefPrefix(d, "Sensor.GNav.Receiver.Time.");
    DDefMeaning("GPS week of the receiver's time");
    DDefDouble4(d, "GPSWeek", "", &s.Time_GPSWeek, DVA_None);
    DDefMeaning("seconds of the GPS week");
    DDefDouble(d, "secsOfWeek", "sec", &s.Time_secsOfWeek, DVA_None);
    DDefMeaning("day of the year of the receiver's time");
    DDefDouble4(d, "yday", "", &s.Time_yday, DVA_None);
    DDefMeaning("clock error of the receiver, as a distance");
    DDefDouble4(d, "ClockError", "m", &s.ClockError, DVA_None);
    DDefMeaning("clock error the receiver computes from its pseudo-ranges");
    DDefDouble4(d, "ClockError_fromPsr", "m", &s.ClockError_fromPsr, DVA_None);
    DDefMeaning("computed clock error minus the true one");
    DDefDouble4(d, "ClockError_Delta", "m", &s.ClockError_Delta, DVA_None);
    DDefPrefix(d, "Sensor.GNav.Receiver.");
    DDefMeaning("number of satellites above the elevation mask");
    DDefInt(d, "SatNoOverElevMask", "", &s.SatNoOverElevMask, DVA_None);
    DDefMeaning("number of satellites in direct view");
    DDefInt(d, "SatNoDirectView", "", &s.SatNoDirectView, DVA_None);
    DDefMeaning("geometric dilution of precision");
    DDefDouble4(d, "GDOP", "", &s.GDOP, DVA_None);
    DDefMeaning("time dilution of precision");
    DDefDouble4(d, "TDOP", "", &s.TDOP, DVA_None);
    DDefMeaning("position dilution of precision");
    DDefDouble4(d, "PDOP", "", &s.PDOP, DVA_None);
    // The names count channels from 1, the array from 0.
    for (int k = 0; k < GNav_nChannel; k++) {
        tGNavChannel &c = s.Channel[k];
        DDefPrefix(d, "Sensor.GNav.Receiver.channel%i.", k + 1);
        DDefMeaning("satellite (PRN number) the receiver channel tracks, 0 none");
        DDefInt(d, "PRN", "", &c.PRN, DVA_None);
        DDefMeaning("pseudo-range to the channel's satellite");
        DDefDouble(d, "PseudoRange", "m", &c.PseudoRange, DVA_None);
        DDefMeaning("rate of the range to the channel's satellite");
        DDefDouble(d, "RangeRate", "m/s", &c.RangeRate, DVA_None);
        DDefMeaning("elevation of the channel's satellite");
        DDefDouble4(d, "elev", "deg", &c.elev, DVA_None);
        DDefMeaning("azimuth of the channel's satellite");
        DDefDouble4(d, "azim", "deg", &c.azim, DVA_None);
        DDefMeaning("geometric range to the channel's satellite");
        DDefDouble(d, "geometricRange", "m", &c.geometricRange, DVA_None);
        DDefMeaning("range error from the satellite's ephemeris");
        DDefDouble4(d, "ephError", "m", &c.ephError, DVA_None);
        DDefMeaning("range error from the ionosphere");
        DDefDouble4(d, "ionoError", "m", &c.ionoError, DVA_None);
        DDefMeaning("range error from the troposphere");
        DDefDouble4(d, "tropoError", "m", &c.tropoError, DVA_None);
        DDefMeaning("clock offset of the channel's satellite");
        DDefDouble4(d, "SatelliteClockOffset", "s", &c.SatelliteClockOffset, DVA_None);
    }
    // Sat is indexed by PRN - 1, so sat1 is the satellite with PRN 1.
    for (int k = 0; k < GNav_nSat; k++) {
        tGNavSat &sat = s.Sat[k];
        DDefPrefix(d, "Sensor.GNav.Sat.sat%i.", k + 1);
        DDefMeaning("position of the satellite, earth-centred earth-fixed");
        DDefDouble_3x1(d, "PosECEF", "m", sat.PosECEF, DVA_None);
        DDefMeaning("velocity of the satellite, earth-centred earth-fixed");
        DDefDouble_3x1(d, "VelECEF", "m/s", sat.VelECEF, DVA_None);
        DDefMeaning("elevation of the satellite seen from the receiver");
        DDefDouble4(d, "elev", "deg", &sat.elev, DVA_None);
        DDefMeaning("azimuth of the satellite seen from the receiver");
        DDefDouble4(d, "azim", "deg", &sat.azim, DVA_None);
        DDefMeaning("1 while the satellite is above the elevation mask");
        DDefInt(d, "isVisible", "", &sat.isVisible, DVA_None);
        DDefMeaning("1 while the receiver sees the satellite directly");
        DDefInt(d, "DirectView", "", &sat.DirectView, DVA_None);
    }
    if (p.ShowDDict) {
        // The private array is indexed by the PRN itself with element 0 unused, hence the loop
        // from 1 up to and including GNav_nSat.
        for (int k = 1; k <= GNav_nSat; k++) {
            tGNavEphemeris &e = p.Sat[k].Eph;
            DDefPrefix(d, "Sensor.GNav.RinexData.Sat_Ephemeris.sat%i.", k);
            DDefMeaning("GPS week of the satellite's clock data");
            DDefInt(d, "toc_GPSWeek", "", &e.toc_GPSWeek, DVA_None);
            DDefMeaning("seconds of the week of the satellite's clock data");
            DDefInt(d, "toc_secsOfWeek", "", &e.toc_secsOfWeek, DVA_None);
            const struct {
                const char *name, *unit;
                double *v;
            } fields[] = {{"clock_a0", "sec", &e.clock_a0},
                          {"clock_a1", "s/s", &e.clock_a1},
                          {"clock_a2", "s/s^2", &e.clock_a2},
                          {"toe_GPSWeek", "", &e.toe_GPSWeek},
                          {"toe_secsOfWeek", "", &e.toe_secsOfWeek},
                          {"delta_n", "rad/s", &e.delta_n},
                          {"M_0", "rad", &e.M_0},
                          {"e", "", &e.e},
                          {"sqrtA", "sqrt(m)", &e.sqrtA},
                          {"omega_0", "rad", &e.omega_0},
                          {"omega", "rad", &e.omega},
                          {"omegaDot", "rad/s", &e.omegaDot},
                          {"i_0", "rad", &e.i_0},
                          {"iDot", "rad/s", &e.iDot},
                          {"C_uc", "rad", &e.C_uc},
                          {"C_us", "rad", &e.C_us},
                          {"C_rc", "m", &e.C_rc},
                          {"C_rs", "m", &e.C_rs},
                          {"C_ic", "rad", &e.C_ic},
                          {"C_is", "rad", &e.C_is}};
            for (const auto &f : fields) {
                DDefMeaning("ephemeris of the satellite from the navigation data (RINEX field of this name)");
                DDefDouble(d, f.name, f.unit, f.v, DVA_None);
            }
        }
        DDefPrefix(d, "Sensor.GNav.RinexData.Klobuchar.");
        double *const coef[8] = {&p.Alpha1, &p.Alpha2, &p.Alpha3, &p.Alpha4, &p.Beta1, &p.Beta2, &p.Beta3, &p.Beta4};
        static const char *const names[8] = {"Alpha1", "Alpha2", "Alpha3", "Alpha4",
                                             "Beta1",  "Beta2",  "Beta3",  "Beta4"};
        for (int k = 0; k < 8; k++) {
            DDefMeaning("coefficient of the Klobuchar ionosphere model of the navigation data");
            DDefDouble(d, names[k], "", coef[k], DVA_None);
        }
    }
    DDefaultDelete(d);
}

// The satellites a traffic object's face hides: the face turned towards the receiver that the
// line of sight from the receiver towards the satellite passes through.
void directView()
{
    tGNavSensor &s = GNavSensor;
    // Visibility above the mask is the starting point, and the faces can then take satellites
    // away. With the test switched off, both flags are therefore equal.
    for (tGNavSat &sat : s.Sat)
        sat.DirectView = sat.isVisible;
    if (s.DirectView) {
        const double *R = s.Mount.Pos_0;
        for (int k = 0; k < Traffic.nObjs; k++) {
            const tTrafficObj *obj = Traffic_GetByTrfId(k);
            if (obj == nullptr || obj->State == 0 || !(obj->DetectMask & 1) || obj->EnvelopeGlobal == nullptr)
                continue;
            for (int f = 0; f < obj->Envelope.nFaces; f++) {
                const tEnvelopeFace &face = obj->EnvelopeGlobal[f];
                // From the receiver to the face's reference point P, in the global frame.
                const double PR[3] = {face.P[0] - R[0], face.P[1] - R[1], face.P[2] - R[2]};
                const double num = PR[0] * face.N[0] + PR[1] * face.N[1] + PR[2] * face.N[2];
                // The normal has to point against PR for the receiver to be in front of the face.
                // Zero and positive values mean a face seen from behind or edge-on; the small
                // margin also drops a receiver practically in the plane.
                if (num >= -0.001)
                    continue;
                for (tGNavSat &sat : s.Sat) {
                    // Hidden by one face is enough, so the remaining faces need not be tested for
                    // this satellite.
                    if (!sat.DirectView)
                        continue;
                    // The line of sight is north, east, up; Fr0 is east, north, up.
                    const double los[3] = {sat.LOS[1], sat.LOS[0], sat.LOS[2]};
                    const double den = los[0] * face.N[0] + los[1] * face.N[1] + los[2] * face.N[2];
                    if (den >= 0)
                        continue; // towards the satellite the line leaves the face's plane behind
                    // Distance along the unit line of sight to the plane. Both factors are
                    // negative here, so l is positive, and den cannot be 0. With PR = (10, 0, 0),
                    // N = (-1, 0, 0) and los = (0.8, 0, 0.6): num = -10, den = -0.8, l = 12.5.
                    const double l = num / den;
                    // The hit point relative to P: in the same example (10, 0, 7.5) - (10, 0, 0) =
                    // (0, 0, 7.5).
                    const double XP[3] = {l * los[0] - PR[0], l * los[1] - PR[1], l * los[2] - PR[2]};
                    const double u = XP[0] * face.E1[0] + XP[1] * face.E1[1] + XP[2] * face.E1[2];
                    const double v = XP[0] * face.E2[0] + XP[1] * face.E2[1] + XP[2] * face.E2[2];
                    // The face runs from 0 to Len along E1 and to both sides of P by HalfExt along
                    // E2. The tolerance lets a line through the edge count as hidden, so no gap
                    // opens between adjoining faces.
                    if (std::fabs(v) < face.HalfExt + 1e-6 && u > -1e-6 && u < face.Len + 1e-6)
                        sat.DirectView = 0;
                }
            }
        }
    }
    s.SatNoDirectView = 0;
    for (const tGNavSat &sat : s.Sat)
        s.SatNoDirectView += sat.DirectView;
}

// The inverse of the 4x4 normal matrix of the rows; false when it is singular.
bool normalInverse(const double H[][4], int n, double Q[4][4])
{
    double N[16] = {0};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int r = 0; r < n; r++)
                N[4 * i + j] += H[r][i] * H[r][j];
    double inv[16];
    int perm[4];
    if (m_gaujor_inv2(4, N, inv, perm) != 0)
        return false;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            Q[i][j] = inv[4 * i + j];
    // An almost singular matrix can pass the inversion and still give infinities or NaN.
    for (int i = 0; i < 4; i++)
        if (!std::isfinite(Q[i][i]))
            return false;
    return true;
}

// The eccentric anomaly of the satellite at transmit time tau, for its clock correction.
double eccentricAnomaly(const tGNavEphemeris &e, double tau)
{
    // Takes the nearer side of the week change: with toe 597600 and tau 100 the difference is
    // -597500, and adding a week gives the real 7300 s.
    double tk = tau - e.toe_secsOfWeek;
    if (tk > 302400)
        tk -= kWeek;
    else if (tk < -302400)
        tk += kWeek;
    // Mean anomaly from Kepler's mean motion and its broadcast correction; sqrtA cubed is the
    // semi-major axis to the power 1.5.
    const double M = (std::sqrt(WGS84.MU) / (e.sqrtA * e.sqrtA * e.sqrtA) + e.delta_n) * tk + e.M_0;
    double E = M + e.e * std::sin(M) / (std::sin(M) + 1 - std::sin(M + e.e));
    // Fixed-point iteration of Kepler's equation E = M + e sin E. It converges quickly for the
    // nearly circular GPS orbits; the count bounds the loop if the tolerance is not reached.
    for (int k = 0; k < 22; k++) {
        const double next = M + e.e * std::sin(E);
        const bool done = std::fabs(next - E) <= 1e-8;
        E = next;
        if (done)
            break;
    }
    return E;
}

// Works on the first n channels, which must carry a PRN above 0 and a pseudorange of this update;
// n is at most GNav_nChannel. Each early return leaves the last position and clock error as they
// were.
void solve(int n, double t)
{
    tGNavSensor &s = GNavSensor;
    const tgnavSensor &p = gnavSensor;
    const double c = WGS84.c;
    // Three coordinates and the clock are four unknowns. With fewer satellites the dilutions of
    // precision keep their earlier values too.
    if (n < 4)
        return;
    double H[GNav_nChannel][4], Q[4][4];
    // Geometry seen from the true position, used for the dilutions of precision alone; the rows
    // are rebuilt from the estimate in the iteration.
    for (int k = 0; k < n; k++) {
        const tGNavSat &sat = s.Sat[s.Channel[k].PRN - 1];
        const double rho = sat.geometricRange;
        for (int j = 0; j < 3; j++)
            H[k][j] = rho > 0 ? (sat.PosECEF[j] - s.ECEF[j]) / rho : 0;
        H[k][3] = 1;
    }
    if (!normalInverse(H, n, Q))
        return;
    // Written before the limit is tested, so they describe the present geometry even when no
    // position is computed. The squares add up: PDOP 3 and TDOP 4 give GDOP 5.
    s.PDOP = std::sqrt(Q[0][0] + Q[1][1] + Q[2][2]);
    s.TDOP = std::sqrt(Q[3][3]);
    s.GDOP = std::sqrt(Q[0][0] + Q[1][1] + Q[2][2] + Q[3][3]);
    // The negated form refuses a NaN as well as a weak geometry.
    if (!(s.GDOP <= 20))
        return;

    // Starts at the earth's centre with no clock error, independent of the true position and of
    // the last solution. b is a distance in metres, like the pseudoranges.
    double x[3] = {0, 0, 0}, b = 0;
    bool solved = false;
    for (int it = 0; it < 11; it++) {
        double res[GNav_nChannel];
        for (int k = 0; k < n; k++) {
            const tGNavSat &sat = s.Sat[s.Channel[k].PRN - 1];
            const tGNavEphemeris &e = p.Sat[s.Channel[k].PRN].Eph;
            // Time at which the signal left: the reception time less the travel time. It depends
            // on b, so the satellite clock is evaluated anew in each pass.
            const double tau = (s.ClockError - b) / c + t - sat.PseudoRange / c;
            const double E = eccentricAnomaly(e, tau), dtoc = tau - e.toc_secsOfWeek;
            // The broadcast clock polynomial plus the relativistic effect of the orbit's
            // eccentricity; the result is in seconds and becomes a distance by the factor c.
            const double dtSat = e.clock_a0 + e.clock_a1 * dtoc + e.clock_a2 * dtoc * dtoc -
                                 2 * std::sqrt(WGS84.MU) / (c * c) * e.e * e.sqrtA * std::sin(E);
            double rhoC = sat.PseudoRange + c * dtSat;
            // A modelled delay is known to the receiver and can be subtracted. A random one is
            // not, and what it adds to the pseudorange remains as an error of the solution.
            if (p.IonoModel)
                rhoC -= sat.ionoError;
            if (p.TropoModel)
                rhoC -= sat.tropoError;
            const double d[3] = {sat.PosECEF[0] - x[0], sat.PosECEF[1] - x[1], sat.PosECEF[2] - x[2]};
            const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // Derivatives of the range with respect to the receiver's position: moving towards the
            // satellite shortens the range, hence the minus.
            for (int j = 0; j < 3; j++)
                H[k][j] = r > 0 ? -d[j] / r : 0;
            H[k][3] = 1;
            // Measured less predicted pseudorange, the part that the correction has to explain.
            res[k] = rhoC - (b + r);
        }
        if (!normalInverse(H, n, Q)) {
            solved = false;
            break;
        }
        // The least squares step: the inverse normal matrix times the transposed rows times the
        // residuals.
        double Htr[4] = {0, 0, 0, 0}, corr[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; i++)
            for (int k = 0; k < n; k++)
                Htr[i] += H[k][i] * res[k];
        double sq = 0;
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < 4; j++)
                corr[i] += Q[i][j] * Htr[j];
            sq += corr[i] * corr[i];
        }
        for (int j = 0; j < 3; j++)
            x[j] += corr[j];
        b += corr[3];
        solved = true;
        // The squared length of the correction, clock included: 1e-7 is a last step of about 0.3
        // mm. If the passes run out first, the last estimate is used.
        if (sq < 1e-7)
            break;
    }
    // Checks the geometry once more, now from the last pass; solved is tested first because Q is
    // not usable after a failed inversion.
    if (!solved || !(std::sqrt(Q[0][0] * Q[0][0] + Q[1][1] * Q[1][1] + Q[2][2] * Q[2][2] + Q[3][3] * Q[3][3]) <= 20))
        return;
    memcpy(s.ECEF_fromPsr, x, sizeof x);
    s.ClockError_fromPsr = b;
    // Bowring's closed form.
    const double a = WGS84.a, bb = WGS84.b;
    // Distance from the earth's axis; th is the auxiliary angle from which the latitude follows
    // without iterating.
    const double pr = std::hypot(x[0], x[1]);
    const double th = std::atan2(x[2] * a, pr * bb);
    const double st = std::sin(th), ct = std::cos(th);
    s.LLH_fromPsr.Long = std::atan2(x[1], x[0]);
    s.LLH_fromPsr.Lat = std::atan2(x[2] + WGS84.ep2 * bb * st * st * st, pr - WGS84.e2 * a * ct * ct * ct);
    const double sp = std::sin(s.LLH_fromPsr.Lat);
    s.LLH_fromPsr.H = pr / std::cos(s.LLH_fromPsr.Lat) - a / std::sqrt(1 - WGS84.e2 * sp * sp);
}

// The order matters: time and clock error first, then the receiver's position, then the satellites
// seen from it, then channels, pseudoranges and the solution.
void update()
{
    tGNavSensor &s = GNavSensor;
    tgnavSensor &p = gnavSensor;
    const double c = WGS84.c;

    // Runs on past the end of the week without wrapping, unlike Time_secsOfWeek.
    const double t = s.secsOfWeek + SimCore.Time;
    // Time since the last update, corrected for weeks already passed. With a start at 604000 s,
    // one week passed and Time_secsOfWeek 200, t = 605000.1 gives 605000.1 - 604800 - 200 = 0.1 s.
    const double dt = t - (s.Time_GPSWeek - s.GPSWeek) * kWeek - s.Time_secsOfWeek;
    // The time of day becomes smaller when midnight is crossed: 86399.95 s plus 0.1 s gives 0.05
    // s. Both tests need the old time, so dt is added after them.
    if (std::fmod(s.Time_secsOfWeek + dt, 86400.0) < std::fmod(s.Time_secsOfWeek, 86400.0))
        s.Time_yday += 1;
    if (std::fmod(s.Time_secsOfWeek + dt, (double)kWeek) < std::fmod(s.Time_secsOfWeek, (double)kWeek)) {
        s.Time_GPSWeek += 1;
        // Briefly negative: 604799.95 becomes -0.05, and adding dt = 0.1 gives 0.05 s in the new
        // week.
        s.Time_secsOfWeek -= kWeek;
    }
    s.Time_secsOfWeek += dt;

    // Rates need an earlier update and time passed since it.
    const bool rates = haveLastUpdate && dt > 0;
    if (p.ReceiverClockError) {
        const double before = p.ClockErrorState;
        const double f = std::exp(-dt / p.ClockError_corrTime);
        // First-order Gauss-Markov process: the old value decays by f, and the noise is scaled so
        // that the spread settles at ClockError_std. With 15 m, 3600 s and dt = 0.1 s the noise of
        // one step is about 0.11 m. fmax keeps the root real if dt is negative and f exceeds 1.
        p.ClockErrorState = f * before + p.ClockError_std * std::sqrt(std::fmax(0.0, 1 - f * f)) * gnav::normal();
        s.ClockError = p.ClockErrorState;
        s.ClockDrift = rates ? (p.ClockErrorState - before) / dt : 0;
    } else {
        s.ClockError = s.ClockDrift = 0;
    }
    // The clock error is a distance, so dividing by c gives seconds: 15 m are about 50 ns.
    double tr = t - s.ClockError / c;
    // Brings the time back into the week, however many weeks the run has lasted: 604800.5 becomes
    // 0.5. Exactly one week is left as it is.
    if (tr > kWeek && std::isfinite(tr))
        tr -= kWeek * std::ceil(tr / kWeek - 1);

    // Brings the mount's global position up to date; the conversion below and directView() both
    // read it.
    BdySensor_Calc(&s.Mount);
    // The conversion works with longitude first, while tGNavLLH has latitude first, so the values
    // are moved by name.
    double gcs[3] = {s.LLH.Long, s.LLH.Lat, s.LLH.H};
    GCS_ConvFr0toGCS(s.Mount.Pos_0, gcs);
    s.LLH.Long = gcs[0];
    s.LLH.Lat = gcs[1];
    s.LLH.H = gcs[2];
    const double sp = std::sin(s.LLH.Lat), cp = std::cos(s.LLH.Lat);
    // N is the radius of curvature in the prime vertical. At latitude 0, longitude 0 and height 0
    // the result is x = a and y = z = 0.
    const double N = WGS84.a / std::sqrt(1 - WGS84.e2 * sp * sp), h = s.LLH.H;
    const double ecef[3] = {(N + h) * cp * std::cos(s.LLH.Long), (N + h) * cp * std::sin(s.LLH.Long),
                            (N * (1 - WGS84.e2) + h) * sp};
    for (int k = 0; k < 3; k++) {
        // Has to come before the new position overwrites the old one.
        s.ECEFVel[k] = rates ? (ecef[k] - s.ECEF[k]) / dt : 0;
        s.ECEF[k] = ecef[k];
    }
    haveLastUpdate = true;

    s.SatNoOverElevMask = 0;
    for (int prn = 1; prn <= GNav_nSat; prn++) {
        // Without an ephemeris there is no orbit to compute; the satellite's flags stay 0 from
        // clear(), so it gets no channel.
        if (p.Sat[prn].Eph.PRN == 0)
            continue;
        calcSat(prn, &s, &p, tr);
        s.SatNoOverElevMask += s.Sat[prn - 1].isVisible;
    }
    directView();

    // Channels are dealt out anew in PRN order, so a satellite can change channel: with 3, 7 and
    // 12 in view, 7 is on channel 2 and moves to channel 1 once 3 is hidden. When the channels are
    // full, the satellites with higher PRN go without.
    int n = 0;
    for (int prn = 1; prn <= GNav_nSat && n < GNav_nChannel; prn++)
        if (s.Sat[prn - 1].DirectView)
            s.Channel[n++].PRN = prn;
    // Just the PRN is reset. The other values of a free channel are those of its last satellite,
    // so test the PRN before using them.
    for (int k = n; k < GNav_nChannel; k++)
        s.Channel[k].PRN = 0;
    // Must precede solve(), which reads the pseudoranges from Sat and not from the channels.
    for (int k = 0; k < n; k++)
        calcGpsSatObsPsrRr(s.Channel[k].PRN, &s, &p);

    solve(n, t);

    // Publishes the satellites' values in their channels; solve() does not touch them, so they
    // belong to the same instant as the solution.
    for (int k = 0; k < n; k++) {
        tGNavChannel &ch = s.Channel[k];
        const tGNavSat &sat = s.Sat[ch.PRN - 1];
        ch.PseudoRange = sat.PseudoRange;
        ch.RangeRate = sat.RangeRate;
        ch.elev = sat.elev;
        ch.azim = sat.azim;
        ch.geometricRange = sat.geometricRange;
        ch.TransmitTime = sat.TransmitTime;
        ch.RelClockCorr = sat.RelClockCorr;
        ch.SatelliteClockOffset = sat.SatelliteClockOffset;
        ch.ephError = sat.ephError;
        ch.ionoError = sat.ionoError;
        ch.tropoError = sat.tropoError;
    }
    for (int k = 0; k < 3; k++)
        s.ECEF_Delta[k] = s.ECEF[k] - s.ECEF_fromPsr[k];
    s.LLH_Delta.Lat = s.LLH.Lat - s.LLH_fromPsr.Lat;
    s.LLH_Delta.Long = s.LLH.Long - s.LLH_fromPsr.Long;
    s.LLH_Delta.H = s.LLH.H - s.LLH_fromPsr.H;
    s.ClockError_Delta = s.ClockError - s.ClockError_fromPsr;
}

} // namespace

extern "C" {

int GNavSensor_Init(void)
{
    clear();
    return 0;
}

int GNavSensor_Cleanup(void)
{
    clear();
    return 0;
}

// Returns 0 on success and also for an inactive sensor, -1 after a message otherwise. Starts from
// zeroed structures, so nothing of an earlier run is carried over.
int GNavSensor_New(tInfos *inf)
{
    clear();
    tGNavSensor &s = GNavSensor;
    tgnavSensor &p = gnavSensor;
    s.Active = Env.GNavActive != 0 ? 1 : 0;
    // An inactive sensor declares no quantities and reads no files.
    if (!s.Active)
        return 0;
    // Filled by position in the order of the structure's fields, so reordering tWGS84 means
    // reordering this line. Has to be set before the first update.
    WGS84 = tWGS84{299792458.0,          7.2921151467e-5,      6378137.0,  6356752.3142,
                   0.006694380004260827, 0.006739496756586903, 3.986005e14};
    if (inf == nullptr || iGetBdySensor(inf, kPrefix, &s.Mount) != 0)
        return fail();
    BdySensor_SelectSignals(&s.Mount, BdySensor_Global);
    // Logged without stopping the start.
    if (!GCSOn)
        Log("GNavSensor: Missing coordinates for road (GCS).\n");
    // The start time comes first because the file name below is built from its year and day.
    if (!startTime() || !readParams(inf))
        return fail();
    if (!rinexPath(s.Year, s.yday, s.RinexPath))
        return fail();
    // The leap seconds come first: they move the start in s, and the reader selects the
    // ephemerides by that moved time. A result of 1 means the start went into the next week and is
    // no failure.
    if (getLeapSecsfromRinex(&s) < 0 || readEphemRinex(s.RinexPath, s.GPSWeek, s.secsOfWeek, &p) < 0)
        return fail();
    std::string filesRead = std::string("\"") + s.RinexPath + "\"";
    // The first two hours of a day: 90000 s of the week is 3600 s into its second day and takes
    // this branch.
    if (s.secsOfWeek % 86400 < 7200) {
        // Early in the day the latest ephemerides may still be in the day before's file; the day
        // before the first of January is the last day of the year before.
        const int year = s.yday > 1 ? s.Year : s.Year - 1;
        const int yday = s.yday > 1 ? s.yday - 1 : yearLength(s.Year - 1);
        // Overwrites RinexPath, which then names the file of the day before; the first name is
        // already kept in filesRead. A missing file of that day fails the start as well.
        if (!rinexPath(year, yday, s.RinexPath) || readEphemRinex(s.RinexPath, s.GPSWeek, s.secsOfWeek, &p) < 0)
            return fail();
        filesRead += std::string(" and \"") + s.RinexPath + "\"";
    }
    int nWithData = 0;
    for (int prn = 1; prn <= GNav_nSat; prn++) {
        if (p.Sat[prn].Eph.PRN == 0)
            Log("GNavSensor: Missing data for GPS satellit with pseudo random number %i\n", prn);
        else
            nWithData++;
    }
    // A file of only its header, or of records none of which reads, is no error of the start, but
    // a receiver without any ephemeris sees no satellite: said once, with the file.
    if (nWithData == 0)
        LogWarnF(EC_Init, "GNavSensor: no ephemeris record for the start time in %s: the receiver sees no satellite",
                 filesRead.c_str());
    // Taken after the leap seconds were applied, so the running time and the start time agree and
    // the first dt is the simulated time passed.
    s.Time_GPSWeek = s.GPSWeek;
    s.Time_secsOfWeek = s.secsOfWeek;
    s.Time_yday = s.yday;
    // One short of the period, so the first call after the offset updates at once: with 100 cycles
    // the count goes from 99 to 100, then restarts at 0.
    p.UpdCount = p.nCycUpd - 1;
    p.OffsetCount = 0;
    declQuants();
    return 0;
}

// The time step passed in is not used; update() takes its own from the simulation time.
int GNavSensor_Calc(double)
{
    tgnavSensor &p = gnavSensor;
    // Outside the simulating state the counters stand still, so the offset counts simulated
    // cycles.
    if (!GNavSensor.Active || SimCore.State != SCState_Simulate)
        return 0;
    // With an offset of 3 the first three calls do nothing and the fourth updates, which shifts
    // the sensor's phase against the simulation cycle.
    if (p.OffsetCount < p.nCycleOffset) {
        p.OffsetCount++;
        return 0;
    }
    if (++p.UpdCount < p.nCycUpd)
        return 0;
    p.UpdCount = 0;
    update();
    return 0;
}

} // extern "C"
