// KVTTireMeasRead.cpp — measurement files into the longitudinal and the lateral point set: blocks
// of channels and data rows, each sorted into its set by its force channel, lateral points of the
// H and W axis systems brought into the C axes per file, and the curvature transfer correction of
// measurements taken on a drum.
#include "KVTTirePriv.h"
#include "KVTTireUtil.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vq::kvttire;

namespace {

// Returns a reference to the member pointer, not a copy, so that colRef can let reserveTireData
// and InitTireData replace it. The column numbers are those of tTireDataColumn, which also index
// Min and Max.
double *const &col(const tTireData *s, int c)
{
    switch (c) {
    case TD_Slip: return s->slip;
    case TD_Inclangl: return s->inclangl;
    case TD_Load: return s->load;
    case TD_Force: return s->force;
    case TD_Ztorque: return s->Ztorque;
    default: return s->Xtorque;
    }
}

double *&colRef(tTireData *s, int c)
{
    return const_cast<double *&>(col(s, c));
}

int &countRef(tTireData *s, int c)
{
    switch (c) {
    case TD_Slip: return s->nSlip;
    case TD_Inclangl: return s->nInclangl;
    case TD_Load: return s->nLoad;
    case TD_Force: return s->nForce;
    case TD_Ztorque: return s->nZtorque;
    default: return s->nXtorque;
    }
}

// Widens the range by the half-open span from..to and never narrows it, so appended rows need only
// their own pass.
void updateRange(tTireData *s, int c, int from, int to)
{
    const double *v = col(s, c);
    for (int i = from; i < to; i++) {
        s->Min[c] = std::fmin(s->Min[c], v[i]);
        s->Max[c] = std::fmax(s->Max[c], v[i]);
    }
}

// Needed after values were rewritten in place, since updateRange alone would keep limits that no
// point has any more. An empty column ends with 1e10 and -1e10.
void recomputeRange(tTireData *s, int c)
{
    s->Min[c] = 1e10;
    s->Max[c] = -1e10;
    updateRange(s, c, 0, countRef(s, c));
}

bool isKeywordLine(const char *line)
{
    while (*line == ' ')
        line++;
    return line[0] == '*' && line[1] == '*';
}

// Values per physical line from the MEASURDATA keyword line: the first word of the ten characters
// from the 14th counted from the first asterisk.
int valuesPerLine(const char *line, int len)
{
    const char *star = std::strchr(line, '*');
    if (star == nullptr)
        return 0;
    // Counted from index 0 at the first asterisk, the keyword takes 0 to 11. In "**MEASURDATA 8"
    // index 12 is the blank and 13 the digit, so the result is 8.
    const int at = (int)(star - line) + 13;
    if (at >= len)
        return 0;
    char word[16];
    if (GetNextWord(word, line + at, 10) == 0)
        return 0;
    char *end = nullptr;
    const long n = std::strtol(word, &end, 10);
    // A word that is no number, or one that is zero, negative or too large, gives 0, which
    // StoreMeasurData takes as a whole row on one line.
    return end != word && n > 0 && n <= INT_MAX ? (int)n : 0;
}

// Lateral points from index first on into the C axes.
void toC(const tITModel *m, tTireData *s, int first)
{
    // Needs an inclination angle for every force and an H or W axis code. The code is left as it
    // is, so a second pass over the same points would rotate them again; first lets the caller
    // limit the pass to new points.
    if (s->nInclangl != s->nForce || s->ThirdKind == 1 || (s->AxisCode != 2 && s->AxisCode != 3))
        return;
    const bool withX = s->nXtorque == s->nForce, withZ = s->nZtorque == s->nForce, withLoad = s->nLoad == s->nForce;
    for (int i = first; i < s->nForce; i++) {
        const double g = s->inclangl[i], c = std::cos(g), sn = std::sin(g);
        // Both old values are copied first, because each new one needs both. With g = 0.1, a load
        // of 4000 and a force of 1000 become about 3880 and 1394.
        const double load = withLoad ? s->load[i] : 0, force = s->force[i];
        // The bracket equals the new lateral force, so the W axes gain its moment over the lever
        // KROLRAD; the H axes need no such term.
        if (s->AxisCode == 3 && withX)
            s->Xtorque[i] += (force * c + load * sn) * m->KROLRAD;
        if (withZ && c != 0)
            s->Ztorque[i] /= c;
        if (withLoad)
            s->load[i] = load * c - force * sn;
        s->force[i] = load * sn + force * c;
    }
    // Runs over whole columns, not from first on, because the limits of a set cover all its files.
    for (int c : {TD_Load, TD_Force, TD_Ztorque, TD_Xtorque})
        recomputeRange(s, c);
}

void fromC(tTireData *s)
{
    // Applies to C axes only and turns load and force by the opposite angle of toC: about 3880 and
    // 1394 at g = 0.1 go back to 4000 and 1000.
    if (s->nInclangl != s->nForce || s->ThirdKind == 1 || s->AxisCode != 1)
        return;
    const bool withZ = s->nZtorque == s->nForce, withLoad = s->nLoad == s->nForce;
    for (int i = 0; i < s->nForce; i++) {
        const double g = s->inclangl[i], c = std::cos(g), sn = std::sin(g);
        const double load = withLoad ? s->load[i] : 0, force = s->force[i];
        if (withLoad)
            s->load[i] = load * c + force * sn;
        s->force[i] = force * c - load * sn;
        if (withZ && c != 0)
            s->Ztorque[i] *= c;
    }
    for (int c : {TD_Load, TD_Force, TD_Ztorque})
        recomputeRange(s, c);
}

// The continuation line of a data row that spans lines; a keyword line is left to the caller.
int continuationLine(FILE *fp, char *buffer)
{
    // The position is taken before reading, so a keyword line can be put back. Otherwise the loop
    // in MessFileIn would never see it and would miss the start of the next section.
    const long at = std::ftell(fp);
    const int len = GetLine(buffer, IT_LineSize, fp);
    if (len > 0 && isKeywordLine(buffer) && at >= 0 && std::fseek(fp, at, SEEK_SET) == 0)
        return -1;
    return len;
}

} // namespace

namespace vq::kvttire {

bool reserveTireData(tTireData *s, int n)
{
    if (n <= s->capacity)
        return true;
    // Doubles the capacity, so appending block after block stays cheap: from 1, a need of 150 ends
    // at 256. Above half of INT_MAX it goes straight to n, as doubling would overflow.
    int cap = s->capacity > 0 ? s->capacity : 1;
    while (cap < n)
        cap = cap > INT_MAX / 2 ? n : cap * 2;
    // Each moved column is stored at once and capacity is raised only after all six have grown. A
    // failure halfway therefore leaves every column with at least the old capacity, and the set
    // remains usable.
    for (int c = 0; c < 6; c++) {
        auto *p = static_cast<double *>(std::realloc(colRef(s, c), (size_t)cap * sizeof(double)));
        if (p == nullptr)
            return false;
        // The new tail is zeroed because realloc leaves it undefined.
        std::memset(p + s->capacity, 0, (size_t)(cap - s->capacity) * sizeof(double));
        colRef(s, c) = p;
    }
    s->capacity = cap;
    return true;
}

} // namespace vq::kvttire

extern "C" {

tTireData *InitTireData(void)
{
    auto *s = static_cast<tTireData *>(std::calloc(1, sizeof(tTireData)));
    if (s == nullptr)
        return nullptr;
    s->ThirdKind = -1;
    // The limits start reversed, so the first value sets both. The pointers not yet reached are
    // null from calloc, which lets FreeTireData clean up a half-built set.
    for (int c = 0; c < 6; c++) {
        s->Min[c] = 1e10;
        s->Max[c] = -1e10;
        colRef(s, c) = static_cast<double *>(std::calloc(1, sizeof(double)));
        if (colRef(s, c) == nullptr) {
            FreeTireData(s);
            return nullptr;
        }
    }
    s->capacity = 1;
    return s;
}

void FreeTireData(tTireData *s)
{
    if (s == nullptr)
        return;
    for (int c = 0; c < 6; c++)
        std::free(colRef(s, c));
    std::free(s);
}

tMeasurData *InitMeasurData(void)
{
    auto *d = static_cast<tMeasurData *>(std::calloc(1, sizeof(tMeasurData)));
    if (d == nullptr)
        return nullptr;
    // StoreMeasurData drops rows while columns is not positive; the count is set when the data
    // section starts.
    d->columns = -1;
    d->capacity = 3;
    d->Value = static_cast<double *>(std::calloc(3, sizeof(double)));
    if (d->Value == nullptr) {
        std::free(d);
        return nullptr;
    }
    return d;
}

void FreeMeasurData(tMeasurData *d)
{
    if (d == nullptr)
        return;
    std::free(d->Value);
    std::free(d);
}

void PrintMeasurData(const tMeasurData *d)
{
    for (int r = 0; d != nullptr && r < d->rows; r++) {
        std::printf("%d   ", r);
        for (int c = 0; c < d->columns; c++)
            std::printf("%8.2f   ", d->Value[(size_t)r * d->columns + c]);
        std::printf("\n");
    }
}

int StoreMeasurData(FILE *fp, const char *line, int length, tMeasurData *d, const tITChanList *ch)
{
    if (d == nullptr || ch == nullptr || d->columns <= 0)
        return 0;
    // Room for all rows including the new one. With 5 columns the first row needs 5, more than the
    // initial 3, and the capacity becomes 10; the third row needs 15 and makes it 30.
    const size_t need = (size_t)(d->rows + 1) * (size_t)d->columns;
    if (need > (size_t)d->capacity) {
        // Keeps twice the need within an int.
        if (need > (size_t)INT_MAX / 2)
            return -1;
        const int cap = (int)(2 * need);
        auto *p = static_cast<double *>(std::realloc(d->Value, (size_t)cap * sizeof(double)));
        if (p == nullptr)
            return -1;
        d->Value = p;
        d->capacity = cap;
    }
    // Taken after the reallocation, which may have moved the block.
    double *row = d->Value + (size_t)d->rows * d->columns;
    char buffer[IT_LineSize], word[IT_LineSize];
    const char *text = line;
    int len = length, pos = 0, onLine = 0, rc = 0;
    for (int c = 0; c < d->columns; c++) {
        // With 7 columns and perLine 4, channels 0 to 3 come from the given line and 4 to 6 from
        // the next one in the file.
        if (d->perLine > 0 && onLine == d->perLine) {
            // The row goes on in the next line; past the end of the file its values are 0.
            const int n = fp != nullptr && rc == 0 ? continuationLine(fp, buffer) : 0;
            // Stops further reading for this row, so the keyword line put back stays where it is;
            // the remaining channels find an empty text.
            if (n < 0)
                rc = 1;
            text = buffer;
            len = n > 0 ? n : 0;
            if (n <= 0)
                buffer[0] = '\0';
            pos = 0;
            onLine = 0;
        }
        double raw = 0;
        const int end = pos < len ? GetNextWord(word, text + pos, len - pos) : 0;
        if (end > 0) {
            pos += end;
            if (!finiteNumber(word, &raw, nullptr))
                raw = 0;
        }
        onLine++;
        // A missing or unreadable value enters as raw 0 and is still scaled. Raw 2 with BO 1, Fac
        // 10, CO 5 and UnitFac 0.001 gives ((2 + 1) * 10 + 5) * 0.001 = 0.035. The channel list
        // must have an entry for every column.
        row[c] = ((raw + ch->BO[c]) * ch->Fac[c] + ch->CO[c]) * ch->UnitFac[c];
    }
    d->rows++;
    return 0;
}

int ExtractTireData(const tITChanList *ch, const tMeasurData *d, tTireData *X, tTireData *Y)
{
    // A block without channels or rows is no error; it adds nothing.
    if (ch == nullptr || d == nullptr || ch->n == 0 || d->rows == 0 || d->columns <= 0)
        return 0;
    int kind = 0; // 1 longitudinal, 2 lateral: the last force channel decides
    for (int c = 0; c < ch->n; c++) {
        if (ti_strncasecmp(ch->Name[c], "FX", 2) == 0)
            kind = 1;
        else if (ti_strncasecmp(ch->Name[c], "FY", 2) == 0)
            kind = 2;
    }
    if (kind == 0) {
        KVT_MSG(KVTMsg_Fatal, "Either FX nor FY specified, please correct the **MEASURCHANNELS");
        return -1;
    }
    const bool lon = kind == 1;
    tTireData *s = lon ? X : Y;
    // Maps each column of the set to a channel of the block, -1 where the block has none. If two
    // channels match the same column, the later one is used.
    int source[6] = {-1, -1, -1, -1, -1, -1};
    const int channels = ch->n < d->columns ? ch->n : d->columns;
    for (int c = 0; c < channels; c++) {
        const char *name = ch->Name[c];
        // Slip and third column names must match fully, while forces and torques match by their
        // first two letters, so FZ may carry any suffix. A channel of the other direction is
        // ignored.
        if (lon && ti_strcasecmp(name, "LONGSLIP") == 0) {
            source[TD_Slip] = c;
        } else if (ti_strcasecmp(name, "INCLANGL") == 0 || ti_strcasecmp(name, "ADDPARAM") == 0) {
            source[TD_Inclangl] = c;
            s->ThirdKind = ti_strcasecmp(name, "INCLANGL") == 0 ? 0 : 1;
        } else if (ti_strncasecmp(name, "FZ", 2) == 0) {
            source[TD_Load] = c;
        } else if (lon && ti_strncasecmp(name, "FX", 2) == 0) {
            source[TD_Force] = c;
            // The letter after FX tells the axes; any other name gives 0, which the axis
            // conversions leave alone.
            s->AxisCode = ti_strncasecmp(name, "FXC", 3) == 0   ? 1
                          : ti_strncasecmp(name, "FXH", 3) == 0 ? 2
                          : ti_strncasecmp(name, "FXW", 3) == 0 ? 3
                                                                : 0;
        } else if (!lon && ti_strcasecmp(name, "SLIPANGL") == 0) {
            source[TD_Slip] = c;
        } else if (!lon && ti_strncasecmp(name, "FY", 2) == 0) {
            source[TD_Force] = c;
            s->AxisCode = ti_strncasecmp(name, "FYC", 3) == 0   ? 1
                          : ti_strncasecmp(name, "FYH", 3) == 0 ? 2
                          : ti_strncasecmp(name, "FYW", 3) == 0 ? 3
                                                                : 0;
        } else if (!lon && ti_strncasecmp(name, "MZ", 2) == 0) {
            source[TD_Ztorque] = c;
        } else if (!lon && ti_strncasecmp(name, "MX", 2) == 0) {
            source[TD_Xtorque] = c;
        }
    }
    const int first = s->nRows;
    // Compared by subtraction, so the sum itself cannot overflow.
    if (d->rows > INT_MAX / 2 - first || !reserveTireData(s, first + d->rows))
        return -1;
    s->nRows = first + d->rows;
    for (int c = 0; c < 6; c++) {
        double *v = colRef(s, c);
        // Every column gets all rows, with 0 where the block lacks it, so one index addresses the
        // same point in all columns. The fillers reach neither the count nor the limits.
        for (int r = 0; r < d->rows; r++)
            v[first + r] = source[c] >= 0 ? d->Value[(size_t)r * d->columns + source[c]] : 0;
        if (source[c] < 0)
            continue;
        // A column counts the rows of the blocks that carry it: one missing in some block stays
        // short of the set's rows and is seen as incomplete.
        countRef(s, c) += d->rows;
        updateRange(s, c, first, first + d->rows);
    }
    return 0;
}

int MessFileIn(tITModel *model, FILE *fp, int convert, tTireData *X, tTireData *Y)
{
    tITComList *header = InitCom(), *constants = InitCom();
    tITChanList *chan = InitChan();
    tMeasurData *rows = InitMeasurData();
    // Marks where the lateral points of this file begin, so that points of earlier files are not
    // rotated again at the end.
    const int firstY = Y->nRows;
    char line[IT_LineSize];
    int section = ITKey_Unknown, rc = header && constants && chan && rows ? 0 : -1;
    bool inData = false;
    // Closes a data block: its rows go into a set, then the channel list and rows start afresh, so
    // the next block must bring its own channels. After an error nothing is extracted, but both
    // are still replaced and the frees at the end stay valid.
    auto handOver = [&]() {
        if (rc == 0)
            rc = ExtractTireData(chan, rows, X, Y);
        FreeChan(chan);
        FreeMeasurData(rows);
        chan = InitChan();
        rows = InitMeasurData();
        if (chan == nullptr || rows == nullptr)
            rc = -1;
        inData = false;
    };
    int len;
    while (rc == 0 && (len = GetLine(line, sizeof line, fp)) > 0) {
        if (isKeywordLine(line)) {
            // Any keyword ends the running block, so this comes before the new section is looked
            // at.
            if (inData)
                handOver();
            section = GetKeyword(line);
            if (section == ITKey_End)
                break;
            if (section == ITKey_MeasurData && rc == 0) {
                // The column count is fixed here, so the channels must stand before the data in
                // the file.
                rows->columns = chan->n;
                rows->perLine = valuesPerLine(line, len);
                inData = true;
            }
            continue;
        }
        switch (section) {
        case ITKey_Header: rc = StoreCom(header, line); break;
        case ITKey_Constants: rc = StoreCom(constants, line); break;
        case ITKey_MeasurChannels: rc = StoreChan(line, chan); break;
        case ITKey_MeasurData: rc = StoreMeasurData(fp, line, len, rows, chan) < 0 ? -1 : 0; break;
        default: break;
        }
    }
    // A block that runs to the end of the file without a closing keyword is handed over here.
    if (inData)
        handOver();
    FreeCom(header);
    FreeCom(constants);
    FreeChan(chan);
    FreeMeasurData(rows);
    // Only the lateral set is rotated, and only when the whole file was read without error.
    if (rc == 0 && convert)
        toC(model, Y, firstY);
    return rc;
}

int messin(tITModel *model, int convert, int row, const tITDataTable *files, tTireData *X, tTireData *Y)
{
    // A row outside the table has no files and counts as success.
    if (files == nullptr || row < 0 || row >= files->rows)
        return 0;
    for (int c = 0; c < files->columns; c++) {
        const char *name = files->Word[row * files->columns + c];
        const char *reason = "";
        FILE *fp = openText(name, &reason);
        if (fp == nullptr) {
            KVT_MSG(KVTMsg_Fatal, "Could not open file %s: %s\n", name, reason);
            return -1;
        }
        const ReadingFile reading(name);
        const int rc = MessFileIn(model, fp, convert, X, Y);
        // Closed before the result is looked at, so a failed file does not leave its stream open.
        // Points taken over before the failure stay in the sets.
        std::fclose(fp);
        if (rc != 0)
            return -1;
    }
    return 0;
}

void TireData2C(const tITModel *model, tTireData *s)
{
    if (model != nullptr && s != nullptr)
        toC(model, s, 0);
}

void TireData2H(tTireData *s)
{
    if (s != nullptr)
        fromC(s);
}

void TireData2W(tTireData *s)
{
    if (s != nullptr)
        fromC(s);
}

void CurvTrsfCorr(const tITModel *m, tTireData *s)
{
    if (m == nullptr || s == nullptr || s->nForce == 0)
        return;
    // Written as a negation so that NaN is rejected as well; ZETRTO divides every load below.
    if (!(m->ZETRTO > 0)) {
        KVT_MSG(KVTMsg_Error, "CurvTrsfCorr: \n    ETRTO = Maximal wheel load too small: \n    ETRTO = %f\n",
                m->ZETRTO);
        return;
    }
    // The shares that do not depend on load are computed once. With the defaults of InitModel, cF
    // is about 0.0039; at load 5000 hF is about 0.937, so a slip of 0.1 becomes 0.1067.
    const double cF = m->CTSCOSFY + m->CTSCARFY * m->OVALLDIA / 2 * m->CURVTRSF;
    const double cM = m->CTSCOSMZ + m->CTSCARMZ * m->OVALLDIA / 2 * m->CURVTRSF;
    for (int i = 0; i < s->nSlip; i++) {
        const double load = i < s->nLoad ? s->load[i] : 0;
        const double hF = 1 + cF + m->CTSCALFY * load / m->ZETRTO;
        // Skips the point, as hF divides both the slip and the torque factor.
        if (hF == 0)
            continue;
        s->slip[i] /= hF;
        const double hM = 1 + cM + m->CTSCALMZ * load / m->ZETRTO;
        // Torques are scaled only when their column is as long as the slip column, so that index i
        // means the same point. With the defaults at load 5000, hM / hF is about 0.961.
        if (s->nZtorque == s->nSlip)
            s->Ztorque[i] *= hM / hF;
        if (s->nXtorque == s->nSlip)
            s->Xtorque[i] *= hM / hF;
    }
}

void PrintTireData(const tTireData *X, const tTireData *Y)
{
    auto table = [](const tTireData *s, const char *title, const char *dashes, const char *columns, int outCol,
                    const char *setName, const char *outName) {
        const double *out = col(s, outCol);
        // The cast only serves the signature of countRef; the count is read, not changed.
        const int nOut = countRef(const_cast<tTireData *>(s), outCol);
        std::printf("%s\n %s\n %s\n", title, dashes, columns);
        std::printf("--------------------------------------------------------\n");
        const bool third = s->nInclangl > 0;
        // The printed column sets the number of lines, and shorter columns show 0 where they have
        // ended.
        for (int i = 0; i < nOut; i++) {
            std::printf("%4d   %8g   %8g   %8g   ", i, i < s->nLoad ? s->load[i] : 0.0, i < s->nSlip ? s->slip[i] : 0.0,
                        out[i]);
            if (third)
                std::printf("%8g   ", i < s->nInclangl ? s->inclangl[i] : 0.0);
            std::printf("\n");
        }
        std::printf("%8d   %8d   %8d   %8d   \n", s->nLoad, s->nSlip, nOut, s->nInclangl);
        std::printf("%s->load     MIN: %8g  Max: %8g\n", setName, s->Min[TD_Load], s->Max[TD_Load]);
        std::printf("%s->slip     MIN: %8g  Max: %8g\n", setName, s->Min[TD_Slip], s->Max[TD_Slip]);
        std::printf("%s->%s MIN: %8g  Max: %8g\n", setName, outName, s->Min[outCol], s->Max[outCol]);
        std::printf("%s->inclangl MIN: %8g  Max: %8g\n", setName, s->Min[TD_Inclangl], s->Max[TD_Inclangl]);
    };
    if (X != nullptr)
        table(X, "Umfangskraft  ", "------------  ", "i   Radlast   Schlupf   Umfangskraft  Sturz  ", TD_Force,
              "st_XForce", "force   ");
    if (Y != nullptr) {
        table(Y, "Seitenkraft", "-----------", "i   Radlast   Schraeglaufwinkel   Seitenkraft  Sturz  ", TD_Force,
              "st_YForce", "force   ");
        table(Y, "Rueckstellmoment", "----------------", "i   Radlast   Schraeglaufwinkel   Rueckstellmoment  Sturz  ",
              TD_Ztorque, "st_YForce", "Ztorque   ");
        table(Y, "Sturzmoment", "-----------", "i   Radlast   Schraeglaufwinkel   Sturzmoment  Sturz  ", TD_Xtorque,
              "st_YForce", "Xtorque   ");
    }
}

} // extern "C"
