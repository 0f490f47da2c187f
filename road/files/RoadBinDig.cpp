// RoadBinDig.cpp - the binary digitised-road file ("DIGROAD"): a big-endian header with names,
// widths and geo reference, then blocks of points (x, y and optional elevation and slope). The
// converter writes it from a text point list, the reader fills an external file record, and the
// header reader describes a file without loading its points.
#include "RoadBinDig.h"
#include "RoadExtPoints.h"
#include "RoadInternal.h"
#include "PathUtils.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using roadlib::PointSink;

// Writes, reads and describes digitised-road files: a fixed header, then blocks made of a tag
// word, a count and that many point records. The converter turns a text list into one such block,
// writing the header early and repeating it with the count once the points are through. The reader
// passes the points to a sink that may drop some, and collects elevation and slope beside them.
// All three share the offsets and byte helpers below, so a change of layout has to suit writer and
// readers together.
constexpr size_t headerSize = 432;
constexpr size_t headerSizeV1 = 368;
constexpr const char magic[8] = {'D', 'I', 'G', 'R', 'O', 'A', 'D', '\0'};
constexpr const char *separators = " \t;\n\r";

// Header fields by offset.
enum : size_t {
    offVersion = 8,
    offAlways1 = 9,
    offGcsMode = 10,
    offHeaderSize = 12,
    offStartDir = 16,
    offWidthL = 20,
    offWidthR = 24,
    offColumns = 28,
    offKind = 32,
    offVersionText = 33,
    offName = 41,
    offTxt = 73,
    offLic = 329,
    // The older header ends exactly here at 368 bytes, so the smoothing and geo reference fields
    // exist in the longer header alone.
    offSmooth = 368,
    offGcsFr0 = 384,
    offGcsWgs84 = 408
};

// Point record size by kind (x and y double, the rest float).
constexpr int recordSize[6] = {16, 20, 20, 24, 32, 40};

// Shifting the value instead of copying its memory gives the same bytes on any host byte order.
void putU32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

uint32_t getU32(const unsigned char *p)
{
    // Each byte is widened to unsigned 32 bits first; as a plain int, a top byte of 128 or more
    // would be shifted into the sign bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

int32_t getI32(const unsigned char *p)
{
    // Values from 2^31 on turn negative, which the reader relies on when it rejects counts of 0 or
    // less.
    return static_cast<int32_t>(getU32(p));
}

void putF32(unsigned char *p, double v)
{
    // Narrowing to float costs digits; x and y therefore go through putF64.
    float f = static_cast<float>(v);
    uint32_t u;
    memcpy(&u, &f, 4);
    putU32(p, u);
}

float getF32(const unsigned char *p)
{
    uint32_t u = getU32(p);
    float f;
    memcpy(&f, &u, 4);
    return f;
}

void putF64(unsigned char *p, double v)
{
    uint64_t u;
    memcpy(&u, &v, 8);
    putU32(p, static_cast<uint32_t>(u >> 32));
    putU32(p + 4, static_cast<uint32_t>(u));
}

double getF64(const unsigned char *p)
{
    uint64_t u = (uint64_t(getU32(p)) << 32) | getU32(p + 4);
    double v;
    memcpy(&v, &u, 8);
    return v;
}

// A text into a zero-filled field of the header, cut to the field less one.
void putText(unsigned char *header, size_t offset, size_t field, const char *text)
{
    // The field is cleared first, because a text may replace a longer one written earlier. A
    // 32-byte field takes at most 31 characters.
    memset(header + offset, 0, field);
    size_t n = strnlen(text, field - 1);
    memcpy(header + offset, text, n);
}

void getText(char *out, const unsigned char *header, size_t offset, size_t field)
{
    // The terminator is set here and not expected from the file, so a completely filled field
    // still yields a proper string. The out array must hold field bytes.
    memcpy(out, header + offset, field - 1);
    out[field - 1] = '\0';
}

// One line of the text source (at most 1023 characters), without its line end; false at the end.
bool sourceLine(FILE *fp, char line[1024])
{
    // A longer line is not lost: its remainder arrives as the next line.
    if (!fgets(line, 1024, fp))
        return false;
    size_t n = strlen(line);
    if (n > 0 && line[n - 1] == '\n')
        line[--n] = '\0';
    // Removed after the line feed, so that lines ending in both characters come out bare.
    if (n > 0 && line[n - 1] == '\r')
        line[--n] = '\0';
    return true;
}

// Up to n numbers from text; true when all n were read.
bool numbers(const char *text, double *out, int n)
{
    for (int k = 0; k < n; ++k) {
        text += strspn(text, separators);
        char *end = nullptr;
        double v = strtod(text, &end);
        // strtod did not advance, so no number is left. Values stored so far remain in out, which
        // is why callers use them only on true.
        if (end == text)
            return false;
        out[k] = v;
        text = end;
    }
    return true;
}

// A keyword line of the source's leading part into the header.
void keywordLine(unsigned char *header, const char *line, std::string &description, int *txtLines)
{
    const char *p = line + 1;
    p += strspn(p, separators);
    size_t wordLen = strcspn(p, separators);
    std::string word(p, wordLen);
    // For "#NAME My road" the word is NAME and rest is "My road": one separator is dropped, and
    // blanks inside the text survive.
    const char *rest = p + wordLen;
    if (*rest)
        ++rest; // the single separator that ends the keyword
    double v[3];
    if (word == "LIC" && *rest) {
        putText(header, offLic, 32, rest);
    } else if (word == "NAME" && *rest) {
        putText(header, offName, 32, rest);
    } else if (word == "VERSION" && *rest) {
        putText(header, offVersionText, 8, rest);
    } else if (word == "TXT" && *rest) {
        // Repeated TXT lines are joined by line feeds up to 255 characters, and the field is
        // rewritten each time. With 250 present, a line of 10 adds the line feed and its first 4
        // characters. As the size never passes 255, the subtraction cannot wrap.
        if (++*txtLines > 1 && description.size() < 255)
            description += '\n';
        description.append(rest, std::min(strlen(rest), 255 - description.size()));
        putText(header, offTxt, 256, description.c_str());
    } else if (word == "STARTDIR" && numbers(rest, v, 1)) {
        putF32(header + offStartDir, v[0]);
    } else if (word == "WIDTHLEFT" && numbers(rest, v, 1)) {
        putF32(header + offWidthL, v[0]);
    } else if (word == "WIDTHRIGHT" && numbers(rest, v, 1)) {
        putF32(header + offWidthR, v[0]);
    } else if (word == "SMOOTH" && numbers(rest, v, 3)) {
        // Reached only when all three numbers were read; a shorter line leaves the field as it
        // was.
        for (int k = 0; k < 3; ++k)
            putF32(header + offSmooth + 4 * k, v[k]);
    } else if (word == "GCS_FR0" && numbers(rest, v, 3)) {
        for (int k = 0; k < 3; ++k)
            putF64(header + offGcsFr0 + 8 * k, v[k]);
    } else if (word == "GCS_WGS84" && numbers(rest, v, 3)) {
        for (int k = 0; k < 3; ++k)
            putF64(header + offGcsWgs84 + 8 * k, v[k]);
    } else if (word == "GCS_MODE") {
        const char *m = rest + strspn(rest, separators);
        std::string mode(m, strcspn(m, separators));
        if (!mode.empty()) {
            int code = RoadGCSStr2Mode(mode.c_str());
            // Any other mode is stored as 255, which RoadGetBinFileInfo reads back as -1 through a
            // signed char.
            header[offGcsMode] = static_cast<unsigned char>(code == 0 || code == 1 ? code : 255);
        }
    }
}

// The values index the role array, and the last one gives its size.
enum Column { colX, colY, colZ, colQ, nColumnRoles };

// The column line: column of each role (-1 none) and the column count; false when unusable.
bool columnLine(const char *line, int role[nColumnRoles], int *nColumns)
{
    const char *p = line + strspn(line, " \t");
    for (int r = 0; r < nColumnRoles; ++r)
        role[r] = -1;
    *nColumns = 0;
    if (*p != ':')
        return false;
    ++p;
    int n = 0;
    // The limit of 8 matches the value array in createBinDigFile, which is indexed by column.
    while (n < 8) {
        p += strspn(p, separators);
        size_t len = strcspn(p, separators);
        if (len == 0)
            break;
        std::string name(p, len);
        p += len;
        int r = name == "x"                      ? colX
                : name == "y"                    ? colY
                : name == "z"                    ? colZ
                : name == "q" || name == "slope" ? colQ
                                                 : -1;
        // An unknown name ends the list, and what follows is ignored: ": x y w z" gives two
        // columns and no elevation.
        if (r < 0)
            break;
        // A name given twice keeps its later column, and both still count as columns.
        role[r] = n++;
    }
    *nColumns = n;
    return n > 0 && role[colX] >= 0 && role[colY] >= 0;
}

// The conversion on open streams; closes both. 0, -1 (no usable column line) or -32 (write error).
int createBinDigFile(FILE *src, FILE *dst, float widthLeft, float widthRight, const char *version, const char *name,
                     const char *txt, float startDir, const char *lic)
{
    unsigned char header[headerSize];
    memset(header, 0, sizeof(header));
    memcpy(header, magic, 8);
    header[offVersion] = 2;
    header[offAlways1] = 1;
    // Marks the mode as not given until a keyword line supplies one.
    header[offGcsMode] = 255;
    putU32(header + offHeaderSize, headerSize);
    putF32(header + offSmooth, -1.0);

    char line[1024];
    std::string description;
    int txtLines = 0;
    bool haveColumnLine = false;
    // Handles the part before the points. The first line that is neither blank nor a keyword line
    // ends the loop and stays in the buffer, where columnLine reads it afterwards.
    while (sourceLine(src, line)) {
        const char *p = line + strspn(line, " \t");
        if (*p == '\0')
            continue;
        if (*p == '#') {
            keywordLine(header, line, description, &txtLines);
            continue;
        }
        haveColumnLine = true;
        break;
    }
    // Arguments are applied after the keyword lines and therefore win over them; an empty text
    // leaves the source's value in place.
    if (version && version[0])
        putText(header, offVersionText, 8, version);
    if (name && name[0])
        putText(header, offName, 32, name);
    if (txt && txt[0])
        putText(header, offTxt, 256, txt);
    if (lic && lic[0])
        putText(header, offLic, 32, lic);
    // A negative number means not given, whereas 0 is a real value and replaces the one from the
    // source. The widths below follow the same rule.
    if (startDir >= 0.0f)
        putF32(header + offStartDir, startDir);
    if (widthLeft >= 0.0f)
        putF32(header + offWidthL, widthLeft);
    if (widthRight >= 0.0f)
        putF32(header + offWidthR, widthRight);

    int role[nColumnRoles], nColumns = 0;
    if (!haveColumnLine || !columnLine(line, role, &nColumns)) {
        // The source is closed on this path too, while dst stays open for the caller.
        fclose(src);
        return -1;
    }
    bool hasZ = role[colZ] >= 0, hasQ = role[colQ] >= 0;
    // The kind tells the reader the record layout: 0 for x and y (16 bytes), 1 with elevation
    // (20), 2 with slope (20), 3 with both (24). It has to agree with the fields written per point
    // below.
    int kind = hasZ && hasQ ? 3 : hasQ ? 2 : hasZ ? 1 : 0;
    putU32(header + offColumns, static_cast<uint32_t>(nColumns));
    header[offKind] = static_cast<unsigned char>(kind);

    bool ok = fwrite(header, 1, headerSize, dst) == headerSize;
    unsigned char word[8];
    putU32(word, 0);
    ok = ok && fwrite(word, 1, 4, dst) == 4 && fwrite(word, 1, 4, dst) == 4; // tag, count
    // Declared outside the loop, so a line with too few columns keeps the values of the line
    // before: after "1 2 5", a line "3 4" gives 3, 4 and again 5.
    double value[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    long count = 0;
    while (ok && sourceLine(src, line)) {
        const char *p = line + strspn(line, separators);
        if (*p == '\0' || *p == '#')
            continue;
        for (int c = 0; c < nColumns; ++c) {
            p += strspn(p, separators);
            size_t len = strcspn(p, separators);
            if (len == 0)
                break;
            value[c] = strtod(std::string(p, len).c_str(), nullptr);
            p += len;
        }
        // The reader takes the count as a signed 32-bit number, so writing stops before it would
        // overflow.
        if (count == INT32_MAX)
            break;
        // Large enough for the fullest record written here: two doubles and two floats.
        unsigned char rec[24];
        size_t size = 16;
        putF64(rec, value[role[colX]]);
        putF64(rec + 8, value[role[colY]]);
        if (hasZ) {
            putF32(rec + size, value[role[colZ]]);
            size += 4;
        }
        if (hasQ) {
            putF32(rec + size, value[role[colQ]]);
            size += 4;
        }
        ok = fwrite(rec, 1, size, dst) == size;
        ++count;
    }
    // The word behind the points is not 0, so the reader does not mistake it for another points
    // block.
    putU32(word, 5);
    ok = ok && fwrite(word, 1, 4, dst) == 4;
    // The count is known only now: header and count are written once more.
    putU32(word, static_cast<uint32_t>(count));
    // The count sits behind the tag word, at byte 436, and replaces the 0 written there at first.
    ok = ok && fseek(dst, 0, SEEK_SET) == 0 && fwrite(header, 1, headerSize, dst) == headerSize &&
         fseek(dst, headerSize + 4, SEEK_SET) == 0 && fwrite(word, 1, 4, dst) == 4;
    fclose(src);
    // Buffered output may fail only when it is flushed, so the result is settled after this.
    if (fflush(dst) != 0)
        ok = false;
    return ok ? 0 : -32; // dst is the caller's to close
}

} // namespace

extern "C" {

int roadCreateBinDigFile(const char *srcPath, const char *dstPath, float widthLeft, float widthRight,
                         const char *version, const char *name, const char *txt, float startDir, const char *lic)
{
    // The source is opened first, so a missing one ends the call before the target is touched.
    FILE *src = PathOpenRegular(srcPath, "r", nullptr);
    if (!src) {
        fputs("ERROR: Opening ASCII-DigFile for reading\n", stderr);
        return -32;
    }
    // Written beside the target and renamed over it when complete, so that a failed conversion
    // leaves an existing target as it was; a link there is replaced, a FIFO refused.
    tPathOut out;
    const char *why = "";
    if (PathOutOpen(&out, dstPath, &why) != 0) {
        fprintf(stderr, "ERROR: Opening File '%s' for binary writing: %s\n", dstPath ? dstPath : "", why);
        fclose(src);
        return -32;
    }
    int rv = createBinDigFile(src, out.fp, widthLeft, widthRight, version ? version : "", name ? name : "",
                              txt ? txt : "", startDir, lic ? lic : "");
    // Success of the conversion is passed along, so that the target is replaced only by a complete
    // file. An error from closing is reported only if the conversion itself went well, which keeps
    // the first error.
    if (PathOutClose(&out, rv == 0, &why) != 0 && rv == 0) {
        fprintf(stderr, "ERROR: Writing File '%s': %s\n", dstPath, why);
        rv = -32;
    }
    return rv;
}

int roadReadBinDigFile(tRoad *road, FILE *fp, tRoadExtFile *rec)
{
    if (!road || !fp || !rec)
        return -36;
    const char *name = rec->fileName ? rec->fileName : "";
    unsigned char header[headerSize];
    size_t got = fread(header, 1, headerSize, fp);
    // Nothing behind the kind byte is used here, so a file smaller than the long header can still
    // be read, as a small one of version 1 may be.
    if (got <= offKind)
        return -36;
    uint32_t size = getU32(header + offHeaderSize);
    int version = header[offVersion];
    if (size > headerSize || size == 428 || (version != 1 && version != 2))
        return -36;
    // The version decides where the blocks begin, not the size field, which merely has to pass the
    // check above.
    long dataStart = version == 1 ? static_cast<long>(headerSizeV1) : static_cast<long>(headerSize);
    long fileEnd = 0;
    // The file end is needed to check each count against the bytes really there.
    if (fseek(fp, 0, SEEK_END) != 0 || (fileEnd = ftell(fp)) < 0 || fseek(fp, dataStart, SEEK_SET) != 0)
        return -36;
    // Unknown kinds are read as bare x and y records.
    int kind = header[offKind];
    if (kind > 5)
        kind = 0;
    bool hasZ = kind == 1 || kind >= 3;
    bool hasQ = kind >= 2;
    // Without elevation the slope moves up to byte 16; otherwise it follows the elevation at byte
    // 20. Kinds 4 and 5 have longer records whose remaining bytes are read but not used.
    int qAt = kind == 2 ? 16 : 20;
    int recSize = recordSize[kind];

    PointSink sink(road, rec, name);
    if (!sink.start())
        return -36;
    // Common way out for damaged content: reports it, releases what the sink gathered and gives
    // the code to return.
    auto fail = [&](const char *what) {
        roadErrMsg(road, -36, "reading external file '%s': %s", name, what);
        sink.release();
        return -36;
    };
    double z = 0.0, q = 0.0;
    unsigned char word[4];
    unsigned char point[40];
    while (fread(word, 1, 4, fp) == 4) {
        // Any word other than 0 is passed over four bytes at a time until a points block begins.
        if (getI32(word) != 0)
            continue;
        if (fread(word, 1, 4, fp) != 4)
            break;
        int32_t count = getI32(word);
        if (count <= 0)
            continue;
        long left = fileEnd - ftell(fp);
        // Dividing avoids the overflow that count times record size could cause. With 100 bytes
        // left and 24-byte records, 4 points fit and a count of 5 is refused before any is read.
        if (left < 0 || count > left / recSize)
            return fail("points block cut short");
        for (int32_t i = 0; i < count; ++i) {
            if (fread(point, 1, recSize, fp) != static_cast<size_t>(recSize))
                return fail("points block cut short");
            double x = getF64(point), y = getF64(point + 8);
            if (hasZ)
                z = getF32(point + 16);
            if (hasQ)
                q = getF32(point + qAt);
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(q))
                return fail("point that is no number");
            // Holds for the very first point alone. It becomes the origin that x and y are stored
            // against, while elevations are stored as they come.
            if (rec->nPoints == 0 && !sink.anyDropped) {
                rec->origin[0] = x;
                rec->origin[1] = y;
                rec->origin[2] = hasZ ? z : 0.0;
            }
            int kept = sink.add(x - rec->origin[0], y - rec->origin[1], -1);
            if (kept < 0) {
                sink.release();
                return -36;
            }
            // Kept before the test for a dropped point, since restoreLast may bring that point
            // back and then needs its elevation and slope.
            sink.droppedElev = z;
            sink.droppedSlope = q;
            if (kept == 0)
                continue;
            // Elevation and slope are tied to the index of the point just added, so dropped points
            // leave no stray values.
            int idx = rec->nPoints - 1;
            if (hasZ)
                roadExtFDataAdd(road, &rec->elev, idx, z);
            if (hasQ)
                roadExtFDataAdd(road, &rec->slope, idx, q);
        }
    }
    // If the last point read was dropped, it is put back, so that the course still ends where the
    // file does.
    if (sink.restoreLast(-1)) {
        int idx = rec->nPoints - 1;
        if (hasZ)
            roadExtFDataAdd(road, &rec->elev, idx, sink.droppedElev);
        if (hasQ)
            roadExtFDataAdd(road, &rec->slope, idx, sink.droppedSlope);
    }
    if (sink.anyDropped)
        roadMsg(road, 0,
                "Reading ext. file: number of dig. points reduced (detected min. dist %.2fm, "
                "allowed %.2fm)",
                sink.detected(), sink.minDist);
    sink.trim();
    return 0;
}

int RoadGetBinFileInfo(const char *path, tRoadBinFileInfo *info)
{
    if (!info)
        return -36;
    // Cleared at the start, so that even a file that cannot be opened leaves a defined record.
    memset(info, 0, sizeof(*info));
    FILE *fp = PathOpenRegular(path, "rb", nullptr);
    if (!fp)
        return -32;
    unsigned char header[headerSize];
    int rv = -36;
    // Stricter than the reader: the full 432 bytes and the magic must be there. For version 1 this
    // read has already run into the points, so the position goes back to byte 368.
    if (fread(header, 1, headerSize, fp) == headerSize && memcmp(header, magic, 8) == 0 &&
        (header[offVersion] == 1 || header[offVersion] == 2) &&
        (header[offVersion] == 2 || fseek(fp, headerSizeV1, SEEK_SET) == 0)) {
        unsigned char words[8];
        // Takes the count of the first block, the word behind its tag; a file that ends before it
        // counts as having no points.
        int32_t count = fread(words, 1, 8, fp) == 8 ? getI32(words + 4) : 0;
        uint32_t size = getU32(header + offHeaderSize);
        if (size <= headerSize && size != 428) {
            getText(info->name, header, offName, sizeof(info->name));
            getText(info->version, header, offVersionText, sizeof(info->version));
            getText(info->txt, header, offTxt, sizeof(info->txt));
            info->widthLeft = getF32(header + offWidthL);
            info->widthRight = getF32(header + offWidthR);
            info->startDir = getF32(header + offStartDir);
            info->nPoints = count;
            // Shorter headers lack these fields, and the bytes at their offsets may already be
            // points, so the markers for not given are filled in instead.
            if (size == headerSize) {
                for (int k = 0; k < 3; ++k) {
                    info->gcsFr0[k] = getF64(header + offGcsFr0 + 8 * k);
                    info->gcsWgs84[k] = getF64(header + offGcsWgs84 + 8 * k);
                    info->smooth[k] = getF32(header + offSmooth + 4 * k);
                }
                info->gcsMode = static_cast<signed char>(header[offGcsMode]);
            } else {
                info->gcsMode = -1;
                info->smooth[0] = -1.0;
            }
            rv = 0;
        }
    }
    fclose(fp);
    // No partly filled record leaves this function.
    if (rv != 0)
        memset(info, 0, sizeof(*info));
    return rv;
}

} // extern "C"
