// RoadExtFile.cpp - external geometry files of reference lines: text point lists (x/y or
// latitude/longitude columns), and the loader that hands KML (RoadKML.cpp), binary digitised roads
// and OpenCRG files to their readers. Each file is read once per network into the road's table,
// thinned to the digitised minimum distance, with its elevation, slope and width series and arc
// lengths.
#include "RoadBinDig.h"
#include "RoadCRG.h"
#include "RoadExtPoints.h"
#include "RoadInternal.h"
#include "PathUtils.h"
#include "VQMem.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using roadlib::fullNumber;
using roadlib::geoToRoad;
using roadlib::PointSink;

// A line longer than this is refused: no real point list or KML file has one, and a hostile
// file must not make the reader hold arbitrary amounts of memory.
constexpr size_t defaultLineLimit = size_t(64) << 20;
// A comma is not a separator, so "1,5" stays one token, which fullNumber then refuses instead of
// reading it as two columns.
constexpr const char *textSeparators = " \t;\n\r";

// The roles index both the columns and the value arrays, which callers declare with 8 elements; a
// ninth role needs those arrays enlarged too.
enum Role { roleFirst, roleSecond, roleZ, roleQ, roleWL, roleWR, roleML, roleMR, nRoles };

// Next line of a reader: 1 at the end of the file, 0 read, -1 failure (an overlong line is
// reported with the file and line).
int fetchLine(tRoad *road, FILE *fp, tRoadLineBuf *buf, const char *name, int *lineNo)
{
    int got = readNextLine(fp, buf);
    if (got == 1)
        return 1;
    // Counted before the result is judged, so a message about an overlong line names that line and
    // not the one before it.
    ++*lineNo;
    if (got == -2)
        roadErrMsg(road, -1, "reading external file '%s': line %d: line too long", name, *lineNo);
    return got < 0 ? -1 : 0;
}


// Width series keep a value only where it changes by more than 0.05, changes steeply, or after
// 50 m of constant width, so long surveyed files stay small.
struct WidthThinner {
    // State between calls: stored and storedIdx describe the last item written to the series,
    // while previous follows each kept point whether or not its width was written.
    bool first = true;
    double stored = 0.0;   // last stored value
    double previous = 0.0; // value of the previous kept point
    double sinceStore = 0.0;
    int storedIdx = -1;
    // Set by the reader for every data line, dropped points included, so that the series can be
    // closed with the file's final width.
    double lastRead = 0.0;

    // Takes the width u at kept point idx, d metres after the kept point before it; the first
    // width is stored unconditionally. Returns the result of roadExtFDataAdd, negative on failure.
    int add(tRoad *road, tRoadExtFData **series, int idx, double u, double d)
    {
        if (first) {
            first = false;
            stored = previous = u;
            storedIdx = idx;
            return roadExtFDataAdd(road, series, idx, u);
        }
        sinceStore += d;
        // The comparison is with the stored value, not the previous one, so slow drift adds up:
        // after storing 3.00, widths 3.02 and 3.04 are skipped and 3.06 is written.
        bool changed = std::fabs(stored - u) > 0.05 || sinceStore > 50.0;
        // Testing d first avoids dividing by zero when two kept points do not differ in position.
        bool steep = d > 0.0 && std::fabs(previous - u) / d > 0.25;
        int rv = 0;
        if (changed || steep) {
            // A steep change also needs its starting point. With 3.0 stored at point 0, 3.0
            // skipped at point 1 and 3.5 arriving 1 m later at point 2, the slope is 0.5, so (1,
            // 3.0) is written before (2, 3.5). Otherwise the series would show a gradual change
            // from point 0 on. Nothing is added when point idx - 1 is already the last stored one.
            if (steep && storedIdx != idx - 1)
                rv = roadExtFDataAdd(road, series, idx - 1, previous);
            if (rv == 0)
                rv = roadExtFDataAdd(road, series, idx, u);
            stored = u;
            storedIdx = idx;
            sinceStore = 0.0;
        }
        previous = u;
        return rv;
    }
};

// Returns -1 for a missing or empty series, which matches no point index, so a comparison with the
// last point also holds for a series without items.
int lastItemPoint(const tRoadExtFData *series)
{
    return series && series->count > 0 ? series->items[series->count - 1].point : -1;
}

// Gives back the spare capacity once reading is over. An empty series is freed and its pointer
// cleared; if shrinking fails, the larger block simply stays in use.
void trimSeries(tRoadExtFData **series)
{
    tRoadExtFData *d = *series;
    if (!d)
        return;
    if (d->count <= 0) {
        free(d->items);
        free(d);
        *series = nullptr;
        return;
    }
    auto *items = static_cast<tRoadExtFDataItem *>(roadMemRealloc(d->items, d->count, sizeof(tRoadExtFDataItem)));
    if (items) {
        d->items = items;
        d->capacity = d->count;
    }
}

// A file name reduced to one spelling, so that two names of the same file share one record.
char *canonicalName(const char *resolved)
{
    // With a null buffer realpath allocates the result itself, hence the free below. If it cannot
    // resolve the name, the name is used as passed in. The caller owns the returned copy.
    char *real = realpath(resolved, nullptr);
    if (!real)
        return roadStrDup(resolved);
    char *copy = roadStrDup(real);
    free(real);
    return copy;
}

} // namespace

extern "C" {

// Leaves limit untouched and clears the text pointer, so the buffer can be used again and a second
// call does no harm.
void roadLineBufFree(tRoadLineBuf *buf)
{
    if (!buf)
        return;
    free(buf->text);
    buf->text = nullptr;
    buf->capacity = buf->length = 0;
}

// Returns 0 for a line, 1 at the end of the file, -1 for bad arguments or no memory and -2 for an
// overlong line. The newline stays in the text, and a last line without one still counts as a
// line. The buffer is reused from call to call, so text from the previous line is overwritten.
int readNextLine(FILE *fp, tRoadLineBuf *buf)
{
    if (!fp || !buf)
        return -1;
    size_t limit = buf->limit > 0 ? buf->limit : defaultLineLimit;
    buf->length = 0;
    int c = getc(fp);
    if (c == EOF)
        return 1;
    for (; c != EOF; c = getc(fp)) {
        // Room is needed for this character and the terminator written after the loop.
        if (buf->length + 2 > buf->capacity) {
            if (buf->length >= limit) {
                // The rest of the overlong line is skipped so that reading could go on.
                while (c != EOF && c != '\n')
                    c = getc(fp);
                return -2;
            }
            size_t grown = buf->capacity ? buf->capacity * 2 : 256;
            // The cap leaves room for limit characters, a newline and the terminator. With the
            // default limit the capacity doubles from 256 up to 64 MiB, and the next step is 64
            // MiB + 2 instead of 128 MiB.
            if (grown > limit + 2)
                grown = limit + 2;
            auto *p = static_cast<char *>(VQ_TryRealloc(buf->text, grown));
            if (!p)
                return -1;
            buf->text = p;
            buf->capacity = grown;
        }
        buf->text[buf->length++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buf->text[buf->length] = '\0';
    return 0;
}

// Unlike readNextLine, this strips the line end, either "\n" or "\r\n", and works in a fixed
// buffer: a line of more than 4095 characters comes back in pieces over several calls.
char *nextLine(FILE *fp, char buf[4096])
{
    if (!fp || !fgets(buf, 4096, fp))
        return nullptr;
    size_t n = strlen(buf);
    if (n > 0 && buf[n - 1] == '\n')
        buf[--n] = '\0';
    if (n > 0 && buf[n - 1] == '\r')
        buf[--n] = '\0';
    return buf;
}

// Appends one value for a point index and creates the series on the first call. Returns 0 or -4.
// When growing fails the whole series is freed and *series is cleared, so a caller must not keep
// its own copy of the pointer across calls.
int roadExtFDataAdd(tRoad *, tRoadExtFData **series, int point, double value)
{
    if (!series)
        return -4;
    tRoadExtFData *d = *series;
    if (!d) {
        d = static_cast<tRoadExtFData *>(roadMemCalloc(1, sizeof(tRoadExtFData)));
        if (!d)
            return -4;
        d->capacity = 16;
        d->items = static_cast<tRoadExtFDataItem *>(roadMemCalloc(16, sizeof(tRoadExtFDataItem)));
        // The zeroed allocation would otherwise leave 0 here, which is a valid slope and could not
        // be told from one that was never given.
        d->slope0 = d->slope1 = ROAD_NOVALUE;
        if (!d->items) {
            free(d);
            return -4;
        }
        *series = d;
    }
    // Grows one item early: a capacity of 16 becomes 32 when the sixteenth value arrives, so one
    // slot stays spare.
    if (d->count + 1 >= d->capacity) {
        auto *items =
            static_cast<tRoadExtFDataItem *>(roadMemRealloc(d->items, d->capacity * 2, sizeof(tRoadExtFDataItem)));
        if (!items) {
            free(d->items);
            free(d);
            *series = nullptr;
            return -4;
        }
        d->items = items;
        d->capacity *= 2;
    }
    d->items[d->count].point = point;
    d->items[d->count].value = value;
    ++d->count;
    return 0;
}

// Looks for the column header, a line starting with ':' ahead of any data. Returns 1 when it names
// both coordinates, 0 when the first line with content is no such header, and -37 when there is no
// such line or no file. On success the file stands just behind the header. *kind is written only
// when a coordinate name is met, so callers set it beforehand.
int isASCII(FILE *fp, int columns[8], int *kind, int *nColumns)
{
    if (!fp)
        return -37;
    for (int k = 0; k < nRoles; ++k)
        columns[k] = -1;
    if (nColumns)
        *nColumns = 0;
    // The file type check has already read the first bytes by the time it calls this.
    rewind(fp);
    tRoadLineBuf buf{};
    int rv = -37;
    while (readNextLine(fp, &buf) == 0) {
        char *p = buf.text;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0' || *p == '\n' || *p == '\r' || *p == '#')
            continue;
        rv = 0;
        if (*p != ':')
            break;
        int n = 0;
        char *save = nullptr;
        // An unknown name still uses up its column number, so the names after it keep their place:
        // ":x y foo z" puts z in column 3 and gives 4 columns.
        for (char *tok = strtok_r(p + 1, textSeparators, &save); tok && n < 8;
             tok = strtok_r(nullptr, textSeparators, &save), ++n) {
            if (!strcmp(tok, "x") || !strcmp(tok, "lat")) {
                columns[roleFirst] = n;
                if (kind)
                    *kind = tok[0] == 'x' ? ROAD_EXTF_XY : ROAD_EXTF_LATLONG;
            } else if (!strcmp(tok, "y") || !strcmp(tok, "long")) {
                columns[roleSecond] = n;
                if (kind)
                    *kind = tok[0] == 'y' ? ROAD_EXTF_XY : ROAD_EXTF_LATLONG;
            } else if (!strcmp(tok, "z")) {
                columns[roleZ] = n;
            } else if (!strcmp(tok, "q") || !strcmp(tok, "slope")) {
                columns[roleQ] = n;
            } else if (!strcmp(tok, "wl")) {
                columns[roleWL] = n;
            } else if (!strcmp(tok, "wr")) {
                columns[roleWR] = n;
            } else if (!strcmp(tok, "ml")) {
                columns[roleML] = n;
            } else if (!strcmp(tok, "mr")) {
                columns[roleMR] = n;
            }
        }
        if (nColumns)
            *nColumns = n;
        if (columns[roleFirst] >= 0 && columns[roleSecond] >= 0 && columns[roleFirst] != columns[roleSecond])
            rv = 1;
        break;
    }
    roadLineBufFree(&buf);
    return rv;
}

// Reads the data lines behind the header into rec: points go through the sink, and the other
// columns become series keyed by the index of the kept point. Returns 0, -37 without a usable
// header, or -1. On failure the points are released, while series already started stay attached to
// rec for the caller to delete.
int readAsciiDigFile(tRoad *road, FILE *fp, tRoadExtFile *rec)
{
    const char *name = rec->fileName ? rec->fileName : "";
    PointSink sink(road, rec, name);
    if (!sink.start())
        return -1;
    int columns[8];
    int kind = ROAD_EXTF_XY, nCols = 0;
    if (isASCII(fp, columns, &kind, &nCols) != 1) {
        sink.release();
        return -37;
    }
    // isASCII leaves the file just behind the header; count the header's lines for messages.
    long dataStart = ftell(fp);
    int lineNo = 0;
    {
        rewind(fp);
        tRoadLineBuf skip{};
        while (ftell(fp) < dataStart && readNextLine(fp, &skip) == 0)
            ++lineNo;
        roadLineBufFree(&skip);
    }
    if (kind == ROAD_EXTF_LATLONG)
        road->digOptions |= 1;

    bool hasZ = columns[roleZ] >= 0, hasQ = columns[roleQ] >= 0;
    bool hasWL = columns[roleWL] >= 0, hasWR = columns[roleWR] >= 0;
    // Lives outside the loop: when a line has fewer tokens than the header has columns, the
    // missing roles keep the value of the line before, or 0 at the start.
    double value[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    WidthThinner widthL, widthR;
    tRoadLineBuf buf{};
    bool first = true;
    int rv = 0;
    // Common exit for failures. It may also run after buf was freed below, because roadLineBufFree
    // clears the pointer.
    auto fail = [&](int code) {
        roadLineBufFree(&buf);
        sink.release();
        return code;
    };
    for (;;) {
        int got = fetchLine(road, fp, &buf, name, &lineNo);
        if (got == 1)
            break;
        if (got < 0)
            return fail(-1);
        char *save = nullptr;
        char *tokens[8] = {};
        int nTok = 0;
        for (char *tok = strtok_r(buf.text, textSeparators, &save); tok && nTok < 8;
             tok = strtok_r(nullptr, textSeparators, &save))
            tokens[nTok++] = tok;
        if (nTok == 0 || tokens[0][0] == '#')
            continue;
        for (int role = 0; role < nRoles; ++role) {
            int col = columns[role];
            // Skips roles the header does not name and columns this line does not reach.
            if (col < 0 || col >= nCols || col >= nTok)
                continue;
            if (!fullNumber(tokens[col], &value[role])) {
                roadErrMsg(road, -1, "reading external file '%s': line %d: invalid number '%.40s'", name, lineNo,
                           tokens[col]);
                return fail(-1);
            }
        }
        double x = value[roleFirst], y = value[roleSecond];
        double z = hasZ ? value[roleZ] : 0.0;
        // The conversion replaces all three coordinates, so the elevation series holds road
        // heights and not the values of the file.
        if (kind == ROAD_EXTF_LATLONG) {
            const double lle[3] = {value[roleFirst], value[roleSecond], z};
            double xyz[3];
            if (!geoToRoad(road, rec, lle, xyz))
                return fail(-1);
            x = xyz[0];
            y = xyz[1];
            z = xyz[2];
        }
        if (first) {
            rec->origin[0] = x;
            rec->origin[1] = y;
            rec->origin[2] = hasZ ? z : 0.0;
            first = false;
        }
        // Points are stored relative to the file's first point: (1000, 2000) followed by (1003,
        // 2004) gives (0, 0) and (3, 4). Elevations go into their series without this shift.
        x -= rec->origin[0];
        y -= rec->origin[1];
        int n = rec->nPoints;
        // Must be computed before sink.add, which makes the new point the last one. For a kept
        // point this is the distance to the kept point before it, as WidthThinner expects.
        double d = n > 0 ? std::hypot(x - rec->points[n - 1][0], y - rec->points[n - 1][1]) : 0.0;
        int kept = sink.add(x, y, lineNo);
        if (kept < 0)
            return fail(-1);
        // Recorded for each line, since only the end of the file shows whether the final point was
        // dropped and has to come back with its elevation and slope.
        sink.droppedElev = z;
        sink.droppedSlope = value[roleQ];
        widthL.lastRead = value[roleWL];
        widthR.lastRead = value[roleWR];
        if (kept == 0)
            continue;
        int idx = rec->nPoints - 1;
        if ((hasZ && roadExtFDataAdd(road, &rec->elev, idx, z) < 0) ||
            (hasQ && roadExtFDataAdd(road, &rec->slope, idx, value[roleQ]) < 0) ||
            (hasWL && widthL.add(road, &rec->widthL, idx, value[roleWL], d) < 0) ||
            (hasWR && widthR.add(road, &rec->widthR, idx, value[roleWR], d) < 0))
            return fail(-1);
    }
    roadLineBufFree(&buf);
    // A restored point gets its elevation and slope here; its widths follow in the closing step
    // below.
    if (sink.restoreLast(lineNo)) {
        int idx = rec->nPoints - 1;
        if ((hasZ && roadExtFDataAdd(road, &rec->elev, idx, sink.droppedElev) < 0) ||
            (hasQ && roadExtFDataAdd(road, &rec->slope, idx, sink.droppedSlope) < 0))
            return fail(-1);
    }
    sink.note(roadSharedText(road) != 0);
    int last = rec->nPoints - 1;
    // The thinning may have skipped the width at the end, so the last value read is added there
    // unless the series already ends at the last point.
    if (hasWL && last >= 0 && lastItemPoint(rec->widthL) != last)
        rv = roadExtFDataAdd(road, &rec->widthL, last, widthL.lastRead);
    if (rv == 0 && hasWR && last >= 0 && lastItemPoint(rec->widthR) != last)
        rv = roadExtFDataAdd(road, &rec->widthR, last, widthR.lastRead);
    if (rv < 0) {
        sink.release();
        return -1;
    }
    if (rec->nPoints < 2) {
        roadErrMsg(road, -1, "reading external file: failed, not enough points");
        sink.release();
        return -1;
    }
    // Only a file reduced to a single segment gets the length test.
    if (rec->nPoints == 2) {
        double len = std::hypot(rec->points[1][0] - rec->points[0][0], rec->points[1][1] - rec->points[0][1]);
        if (len < 0.5) {
            roadErrMsg(road, -1, "reading external file: failed, length (%gm) too short (min. length: 0.5m)", len);
            sink.release();
            return -1;
        }
    }
    sink.trim();
    return 0;
}

// Goes by the ending first, case-sensitively and without opening the file; other names are judged
// by content. A path that cannot be resolved or opened gives ROAD_EXTF_UNKNOWN.
int roadGetDataFileType(const char *name)
{
    if (!name)
        return ROAD_EXTF_UNKNOWN;
    if (const char *dot = strrchr(name, '.')) {
        if (!strcmp(dot, ".kml"))
            return ROAD_EXTF_KML;
        if (!strcmp(dot, ".crg"))
            return ROAD_EXTF_CRG;
    }
    char *resolved = nullptr;
    if (!RoadCheckPath(name, &resolved))
        return ROAD_EXTF_UNKNOWN;
    FILE *fp = PathOpenRegular(resolved, "rb", nullptr);
    free(resolved);
    if (!fp)
        return ROAD_EXTF_UNKNOWN;
    unsigned char head[32];
    size_t n = fread(head, 1, sizeof(head), fp);
    int kind = ROAD_EXTF_UNKNOWN;
    // The signature includes its zero byte. The length test keeps a shorter file from being
    // compared against bytes that were never read.
    if (n >= 8 && memcmp(head, "DIGROAD\0", 8) == 0) {
        kind = ROAD_EXTF_DIGROAD;
    } else {
        // The result of isASCII is not needed: textKind leaves -1 only when a coordinate name was
        // found. A header naming just one coordinate passes here and is refused later by
        // readAsciiDigFile.
        int columns[8], nCols = 0, textKind = -1;
        isASCII(fp, columns, &textKind, &nCols);
        if (textKind == ROAD_EXTF_XY || textKind == ROAD_EXTF_LATLONG)
            kind = textKind;
    }
    fclose(fp);
    return kind;
}

// Returns the index of the file in the road's table, or a negative code. The table changes only
// after reading, arc lengths and trimming are done, so a failed file leaves no entry behind.
int roadAddExtFile(tRoad *road, const char *name, int)
{
    if (!road)
        return -30;
    char *found = nullptr;
    if (!RoadCheckPath(name, &found))
        return -30;
    char *resolved = canonicalName(found);
    free(found);
    if (!resolved)
        return -4;
    // Compares canonical names, so a file reached by another path or through a link returns the
    // existing index without being read again.
    for (int i = 0; i < road->nExtFiles; ++i) {
        const tRoadExtFile *f = road->extFiles[i];
        if (f && f->fileName && !strcmp(f->fileName, resolved)) {
            free(resolved);
            return i;
        }
    }
    // Uses the name as given, so for a symbolic link the ending of the link decides and not that
    // of its target.
    int kind = roadGetDataFileType(name);
    if (kind == ROAD_EXTF_UNKNOWN) {
        free(resolved);
        return -31;
    }
    FILE *fp = PathOpenRegular(resolved, "rb", nullptr);
    if (!fp) {
        int rv = PathIsFile(resolved) ? -38 : -31; // -31: no regular file
        free(resolved);
        return rv;
    }
    auto *rec = static_cast<tRoadExtFile *>(roadMemCalloc(1, sizeof(tRoadExtFile)));
    if (!rec) {
        fclose(fp);
        free(resolved);
        return -4;
    }
    rec->kind = kind;
    // From here on the record holds the name, and the failure paths below delete the record
    // instead of freeing the name separately.
    rec->fileName = resolved;
    int rv;
    switch (kind) {
    case ROAD_EXTF_KML: rv = readKMLFile(road, fp, rec); break;
    case ROAD_EXTF_XY:
    case ROAD_EXTF_LATLONG: rv = readAsciiDigFile(road, fp, rec); break;
    case ROAD_EXTF_CRG: rv = readCRGFile(road, fp, rec); break;
    default: rv = roadReadBinDigFile(road, fp, rec); break;
    }
    fclose(fp);
    // The reader's own code is not passed on: -1, -37 and -11 all reach the caller as -32.
    if (rv != 0) {
        roadDeleteExtFile(road, &rec);
        return -32;
    }
    // A reader may have filled in the arc lengths itself; they are computed from the points only
    // when it has not.
    if (!rec->s) {
        const double zero[2] = {0.0, 0.0};
        rec->s = roadGetSParametrizationForXY(rec->nPoints, rec->points, zero, zero, 0.0);
        if (!rec->s) {
            roadDeleteExtFile(road, &rec);
            return -11;
        }
    }
    trimSeries(&rec->elev);
    trimSeries(&rec->slope);
    trimSeries(&rec->camber);
    trimSeries(&rec->widthL);
    trimSeries(&rec->widthR);
    // The capacity goes 2, 4, 8 and so on. The road takes over the new table only once it has been
    // allocated, so on failure the existing entries stay valid.
    if (road->nExtFiles >= road->extFileCapacity) {
        int cap = road->extFileCapacity > 0 ? road->extFileCapacity * 2 : 2;
        auto *table = static_cast<tRoadExtFile **>(
            roadMemRecalloc(road->extFiles, road->extFileCapacity, cap, sizeof(tRoadExtFile *)));
        if (!table) {
            roadDeleteExtFile(road, &rec);
            return -4;
        }
        road->extFiles = table;
        road->extFileCapacity = cap;
    }
    road->extFiles[road->nExtFiles] = rec;
    return road->nExtFiles++;
}

} // extern "C"
