// GNavRinex.cpp — reading RINEX 2 GPS navigation files: the leap seconds of the header, the
// Klobuchar coefficients and per satellite the latest broadcast ephemeris at a given time. The
// format is one of fixed columns: a line shorter than the column a value starts in, or a value
// that does not parse, leaves the field as it was.
#include "GNavPriv.h"
#include "GNavSensor.h"

#include "Log.h"
#include "PathUtils.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

constexpr size_t kLineMax = 99; // longer lines are cut

// The next line without its end, cut to kLineMax characters; false at the end of the file.
bool nextLine(FILE *f, std::string &line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = fgetc(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (c != '\r' && line.size() < kLineMax)
            line.push_back((char)c);
    }
    return any;
}

// The text from column col (0-based) on, or null for a line that ends before it.
const char *from(const std::string &line, size_t col)
{
    return line.size() > col ? line.c_str() + col : nullptr;
}

// Up to n numbers written as mantissa, "D" and exponent; the count read, in order.
int readD(const char *text, double *out, int n)
{
    int count = 0;
    for (const char *p = text; p != nullptr && count < n; count++) {
        double mantissa = 0;
        int exponent = 0, used = 0;
        if (sscanf(p, "%lfD%3d%n", &mantissa, &exponent, &used) != 2 || used <= 0)
            break;
        out[count] = mantissa * std::pow(10.0, exponent);
        p += used;
    }
    return count;
}

// A data line's values into the fields, in order (null: a value not kept).
void assign(const char *text, std::initializer_list<double *> fields)
{
    double values[4];
    const int n = readD(text, values, (int)fields.size());
    int k = 0;
    for (double *f : fields) {
        if (k >= n)
            break;
        if (f != nullptr)
            *f = values[k];
        k++;
    }
}

// The word from column col on equals the text.
bool wordIs(const std::string &line, size_t col, const char *text)
{
    const char *at = from(line, col);
    char word[16] = "";
    return at != nullptr && sscanf(at, "%15s", word) == 1 && strcmp(word, text) == 0;
}

bool leapYearDays(int y)
{
    return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0);
}

struct Epoch {
    int prn, year, month, day, hour, minute, second;
};

// The first line of a data record: satellite, date and time, whole seconds.
bool readEpoch(const std::string &line, Epoch &e)
{
    int yy = 0;
    if (sscanf(line.c_str(), "%2d%3d%3d%3d%3d%3d%3d", &e.prn, &yy, &e.month, &e.day, &e.hour, &e.minute, &e.second) !=
        7)
        return false;
    if (yy < 0 || yy > 99 || e.month < 1 || e.month > 12 || e.day < 1 || e.hour < 0 || e.hour > 24 || e.minute < 0 ||
        e.minute > 59 || e.second < 0 || e.second > 60)
        return false;
    e.year = yy >= 80 ? 1900 + yy : 2000 + yy;
    const int monthDays[12] = {31, leapYearDays(e.year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return e.day <= monthDays[e.month - 1];
}

// Opened only when it is a regular file: a FIFO or a device would block the start or never end.
FILE *openRinex(const char *path)
{
    const char *why = "";
    FILE *f = PathOpenRegular(path, "r", &why);
    if (f == nullptr)
        LogErrF(EC_Init, "GNavSensor: Can't open file \"%s\". %s", path, why);
    return f;
}

} // namespace

extern "C" {

int getLeapSecsfromRinex(tGNavSensor *sensor)
{
    FILE *f = openRinex(sensor->RinexPath);
    if (f == nullptr)
        return -1;
    std::string line;
    int n = 0;
    while (n < 7 && nextLine(f, line))
        n++;
    fclose(f);
    int leap = 0;
    const char *at = n == 7 ? from(line, 3) : nullptr;
    if (at != nullptr && sscanf(at, "%6d", &leap) == 1)
        sensor->LeapSecs = leap;
    sensor->secsOfWeek += sensor->LeapSecs;
    if (sensor->secsOfWeek >= gnav::kSecsOfWeek) {
        sensor->GPSWeek++;
        sensor->yday++;
        sensor->secsOfWeek -= gnav::kSecsOfWeek;
        return 1;
    }
    return 0;
}

int readEphemRinex(const char *path, int week, int secsOfWeek, tgnavSensor *priv)
{
    FILE *f = openRinex(path);
    if (f == nullptr)
        return -1;
    std::string line;
    int version = 0;
    const char *at = nextLine(f, line) ? from(line, 3) : nullptr;
    if (at == nullptr || sscanf(at, "%6d", &version) != 1 || version != 2) {
        fclose(f);
        LogErrF(EC_Init, "GNavSensor: Wrong RINEX version! Used version %i, but need version 2.", version);
        return -1;
    }
    if (!wordIs(line, 20, "NAVIGATION")) {
        fclose(f);
        LogErrF(EC_Init, "GNavSensor: Incorrect file type! Need Navigation Message File.");
        return -1;
    }
    bool header = true;
    for (int k = 2; k <= 5 && header && nextLine(f, line); k++) {
        header = !wordIs(line, 60, "END");
        double v[4];
        const int n = header && k >= 4 ? readD(line.c_str(), v, 4) : 0;
        double *const alpha[4] = {&priv->Alpha1, &priv->Alpha2, &priv->Alpha3, &priv->Alpha4};
        double *const beta[4] = {&priv->Beta1, &priv->Beta2, &priv->Beta3, &priv->Beta4};
        for (int i = 0; i < n; i++)
            *(k == 4 ? alpha : beta)[i] = v[i];
    }
    while (header && nextLine(f, line))
        header = !wordIs(line, 60, "END");

    const long long requested = (long long)week * gnav::kSecsOfWeek + secsOfWeek;
    std::string rec[8];
    while (!header) {
        int n = 0;
        while (n < 8 && nextLine(f, rec[n]))
            n++;
        if (n < 8)
            break; // the end of the file, or a record cut short
        Epoch e{};
        if (!readEpoch(rec[0], e) || e.prn < 1 || e.prn > GNav_nSat)
            continue;
        tGpsTime toc{};
        convertToGpsTime(e.year, e.month, e.day, e.hour, e.minute, e.second, &toc);
        const long long epoch = (long long)toc.GPSWeek * gnav::kSecsOfWeek + toc.secsOfWeek;
        if (epoch > requested)
            continue;
        tGNavEphemeris &slot = priv->Sat[e.prn].Eph;
        // The latest ephemeris wins, also across files read one after the other.
        if (slot.PRN != 0 && epoch < (long long)slot.toc_GPSWeek * gnav::kSecsOfWeek + slot.toc_secsOfWeek)
            continue;
        tGNavEphemeris eph = slot;
        eph.PRN = e.prn;
        eph.toc_GPSWeek = toc.GPSWeek;
        eph.toc_secsOfWeek = toc.secsOfWeek;
        assign(from(rec[0], 22), {&eph.clock_a0, &eph.clock_a1, &eph.clock_a2});
        assign(from(rec[1], 0), {&eph.IODE, &eph.C_rs, &eph.delta_n, &eph.M_0});
        assign(from(rec[2], 0), {&eph.C_uc, &eph.e, &eph.C_us, &eph.sqrtA});
        assign(from(rec[3], 0), {&eph.toe_secsOfWeek, &eph.C_ic, &eph.omega_0, &eph.C_is});
        assign(from(rec[4], 0), {&eph.i_0, &eph.C_rc, &eph.omega, &eph.omegaDot});
        assign(from(rec[5], 0), {&eph.iDot, nullptr, &eph.toe_GPSWeek});
        assign(from(rec[6], 0), {&eph.SVAccuracy, &eph.SVHealth, &eph.TGD, &eph.IODC});
        assign(from(rec[7], 0), {nullptr, &eph.FitInterval});
        slot = eph;
    }
    fclose(f);
    return 0;
}

} // extern "C"
