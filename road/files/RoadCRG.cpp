// RoadCRG.cpp - OpenCRG reader: header sections (values, channel definitions, options, modifiers,
// includes), formatted and binary data blocks, and the reduction of a file to a resampled
// reference line, the elevation series of its centre long section and a height grid.
#include "RoadCRG.h"
#include "RoadInternal.h"
#include "PathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Shared lower bound for lengths, factors and slopes: a modifier, a record spacing or a line
// length not above it counts as absent, and a section closer than this to v = 0 is the centre.
constexpr double eps = 1e-9;
// The one mark for a missing height. storeRecord() turns infinities and other NaNs of the height
// columns into it, and fillHeights() replaces it before the heights are used.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Includes nest at most this deep; a file that includes itself runs into it.
constexpr int maxIncludeDepth = 8;
constexpr size_t nameCapacity = 1023; // characters of an include name
constexpr size_t varCapacity = 255;   // characters of a variable name in it
// The bound keeps recordSize within an int: at the widest field, 20 characters, a record takes 20
// * 1048576 = 20971520 bytes.
constexpr int maxChannels = 1 << 20;
// A surface is at most 1000 km long: the builder samples its boxes along the whole line.
constexpr double maxLineLength = 1e6;
// How far a record may lie from the line through the picked points (m).
constexpr double lineTolerance = 2e-5;
// A turn of the line at a record this much sharper than the turns beside it is a kink (rad), held
// by points this far along both steps next to it (of a step), none nearer than kinkHoldMin (m):
// the swing grows with the step, and pieces much shorter than the road is wide are hard to find
// points on.
constexpr double kinkAngle = 0.05;
// With records 1 m apart the three fractions hold points at 0.1, 0.25 and 0.5 m on both sides of
// the kink. At 0.3 m apart the first would lie at 0.03 m, below kinkHoldMin, and is left out.
constexpr double kinkHold[] = {0.1, 0.25, 0.5};
constexpr double kinkHoldMin = 0.05;
// How far the centre spline may bend away from the straight line between two records (m).
constexpr double bendTolerance = 1e-4;

// secNone is the state between sections, where just a section keyword or "$$$$" is accepted. The
// other states last until a line that starts with '$' closes them.
enum Section { secNone, secMods, secOpts, secFile, secHeader, secComment, secKD };

// Module state: one OpenCRG file is read at a time in the process.
int FileLevel = 0;
// The include level whose option section (and, in ModLevel, modifier section) is in force, -1
// while none has been met. crg_AddFile() compares it with FileLevel to decide whether a later
// section may still store values.
int OptLevel = -1;
int ModLevel = -1;
// The byte order of the machine, not of the file: binary data are read as big-endian, and this
// decides whether bigEndianValue() has to turn them round.
int IsBigEndian = 0;
bool firstTime = true;
// Collects the include name over the lines of one "$ROAD_CRG_FILE" section. readInclude() takes a
// copy and empties it, so that a nested include can build its own name here.
char filename[nameCapacity + 1];
char envVar[varCapacity + 1];

// Records the first failure of the file, after where it happened (empty: the file as a whole); -1.
int report(tRoadCRG *crg, const char *where, const char *fmt, va_list ap)
{
    // Later failures on the way out don't overwrite the first one, which is nearest to the cause.
    // Whoever wants to replace the text must empty it first, as readInclude() does.
    if (crg->error[0] == '\0') {
        char text[200];
        vsnprintf(text, sizeof(text), fmt, ap);
        snprintf(crg->error, sizeof(crg->error), "%s%s", where, text);
    }
    return -1;
}

// A failure at the line being read.
int fail(tRoadCRG *crg, const char *fmt, ...)
{
    char where[32];
    snprintf(where, sizeof(where), "line %d: ", crg->lineNo);
    va_list ap;
    va_start(ap, fmt);
    report(crg, where, fmt, ap);
    va_end(ap);
    return -1;
}

// A failure of one data record (t from 0, named from 1): binary data have no lines to name.
int failRecord(tRoadCRG *crg, int t, const char *fmt, ...)
{
    char where[40];
    snprintf(where, sizeof(where), "data record %d: ", t + 1);
    va_list ap;
    va_start(ap, fmt);
    report(crg, where, fmt, ap);
    va_end(ap);
    return -1;
}

// A failure of the data or the file as a whole.
int failFile(tRoadCRG *crg, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    report(crg, "", fmt, ap);
    va_end(ap);
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// An empty text counts as white too.
bool onlyWhite(const char *p)
{
    for (; *p; ++p)
        if (!isBlank(*p) && *p != '\n' && *p != '\r')
            return false;
    return true;
}

// Compares over the length of word alone, so text may go on behind it: "$ROAD_CRG_MODS" also
// starts with "$ROAD_CRG", and callers must test the longer word first.
bool startsNoCase(const char *text, const char *word)
{
    return strncasecmp(text, word, strlen(word)) == 0;
}

// Next token of text at *p (advanced behind it), split at the given separators; empty at the end.
std::string nextToken(const char **p, const char *separators)
{
    const char *s = *p;
    // The test for the terminator has to come first: strchr() also finds the '\0' that ends the
    // separator list, so without it the loop would run past the end of the text.
    while (*s && strchr(separators, *s))
        ++s;
    const char *e = s;
    while (*e && !strchr(separators, *e))
        ++e;
    *p = e;
    return std::string(s, e);
}

struct KeyId {
    const char *key;
    int id;
};

// Longer keys before the shorter keys they begin with: keys are compared over their own length.
constexpr KeyId optionKeys[] = {
    {"border_mode_u", 1},         {"border_mode_v", 2},       {"border_offset_u", 5},
    {"border_offset_v", 6},       {"border_smooth_ubeg", 7},  {"border_smooth_uend", 8},
    {"refline_continuation", 13}, {"refline_search_far", 12}, {"refline_search_close", 11},
    {"refline_search_ufrac", 10}, {"refline_search_u", 9},
};
constexpr KeyId modifierKeys[] = {
    {"scale_z_grid", 21},        {"scale_slope", 22},       {"scale_banking", 23},    {"scale_length", 24},
    {"scale_width", 25},         {"scale_curvature", 26},   {"grid_nan_mode", 27},    {"grid_nan_offset", 28},
    {"refline_offset_x", 39},    {"refline_offset_y", 40},  {"refline_offset_z", 41}, {"refline_offset_phi", 42},
    {"refpoint_u_fraction", 33}, {"refpoint_u_offset", 34}, {"refpoint_u", 32},       {"refpoint_v_fraction", 30},
    {"refpoint_v_offset", 31},   {"refpoint_v", 29},        {"refpoint_x", 35},       {"refpoint_y", 36},
    {"refpoint_z", 37},          {"refpoint_phi", 38},
};

// "$ROAD_CRG" keys with the field each sets and its header flag.
struct HeaderKey {
    // Either scalar is set, for a value held directly in tRoadCRG, or channel and field together
    // name a value inside one of the reference channels.
    const char *key;
    double tRoadCRG::*scalar;
    tRoadCRGChannel tRoadCRG::*channel;
    double tRoadCRGChannel::*field;
    unsigned flag;
};
// A flag of 0 means the value is stored without a record of whether the file gave it. No key here
// begins with another one, so unlike the option tables this one may be reordered.
const HeaderKey headerKeys[] = {
    {"reference_line_start_u", nullptr, &tRoadCRG::u, &tRoadCRGChannel::start, 0},
    {"reference_line_start_x", nullptr, &tRoadCRG::x, &tRoadCRGChannel::start, 0},
    {"reference_line_start_y", nullptr, &tRoadCRG::y, &tRoadCRGChannel::start, 0},
    {"reference_line_start_z", &tRoadCRG::startZ, nullptr, nullptr, CRG_START_Z},
    {"reference_line_start_phi", nullptr, &tRoadCRG::phi, &tRoadCRGChannel::start, CRG_START_PHI},
    {"reference_line_start_b", nullptr, &tRoadCRG::banking, &tRoadCRGChannel::start, 0},
    {"reference_line_start_s", nullptr, &tRoadCRG::slope, &tRoadCRGChannel::start, 0},
    {"reference_line_end_u", nullptr, &tRoadCRG::u, &tRoadCRGChannel::end, 0},
    {"reference_line_end_x", nullptr, &tRoadCRG::x, &tRoadCRGChannel::end, CRG_END_X},
    {"reference_line_end_y", nullptr, &tRoadCRG::y, &tRoadCRGChannel::end, CRG_END_Y},
    {"reference_line_end_z", &tRoadCRG::endZ, nullptr, nullptr, CRG_END_Z},
    {"reference_line_end_phi", nullptr, &tRoadCRG::phi, &tRoadCRGChannel::end, CRG_END_PHI},
    {"reference_line_end_b", nullptr, &tRoadCRG::banking, &tRoadCRGChannel::end, CRG_END_BANKING},
    {"reference_line_end_s", nullptr, &tRoadCRG::slope, &tRoadCRGChannel::end, CRG_END_SLOPE},
    {"reference_line_increment", nullptr, &tRoadCRG::u, &tRoadCRGChannel::increment, 0},
    {"long_section_v_right", &tRoadCRG::vRight, nullptr, nullptr, 0},
    {"long_section_v_left", &tRoadCRG::vLeft, nullptr, nullptr, 0},
    {"long_section_v_increment", &tRoadCRG::vIncrement, nullptr, nullptr, 0},
};

// The order is shared: names[] in channelName(), the arrays of Layout and the role numbers made in
// readData() and decoded in storeRecord() index by the same position. A new channel has to be
// added to them all.
tRoadCRGChannel tRoadCRG::*const refChannels[] = {&tRoadCRG::x,   &tRoadCRG::y,     &tRoadCRG::u,
                                                  &tRoadCRG::phi, &tRoadCRG::slope, &tRoadCRG::banking};

const char *channelName(tRoadCRGChannel tRoadCRG::*ch)
{
    static const char *const names[] = {"x", "y", "u", "phi", "slope", "banking"};
    for (int k = 0; k < 6; ++k)
        if (refChannels[k] == ch)
            return names[k];
    return "";
}

// Separators include ':' and '=', so "KEY = 0.5" and "KEY: 0.5" split alike. A line without both
// key and value, or with an unknown key, is passed over without an error.
void headerLine(tRoadCRG *crg, const char *p)
{
    std::string key = nextToken(&p, " \t\r\n:=");
    std::string value = nextToken(&p, " \t\r\n:=");
    if (key.empty() || value.empty())
        return;
    for (const HeaderKey &k : headerKeys) {
        if (!startsNoCase(key.c_str(), k.key))
            continue;
        double v = strtod(value.c_str(), nullptr);
        if (k.scalar)
            crg->*k.scalar = v;
        else
            (crg->*k.channel).*k.field = v;
        // Flags are added and not cleared, and restoreLayout() keeps these bits, so a header value
        // given by an include stays known to the file that includes it.
        crg->flags |= k.flag;
        return;
    }
}

void optionLine(tRoadCRG *crg, const char *p, bool modifiers)
{
    std::string key = nextToken(&p, " \t\r\n=");
    std::string value = nextToken(&p, " \t\r\n=");
    if (key.empty() || value.empty())
        return;
    auto find = [&](const KeyId *begin, const KeyId *end) {
        for (const KeyId *k = begin; k != end; ++k)
            if (startsNoCase(key.c_str(), k->key)) {
                // The result is not used: a value out of range leaves the entry as
                // crg_InitOptMode() or an earlier line set it, and reading goes on.
                crg_SetOptMode(crg, k->id, value.c_str());
                return;
            }
    };
    if (modifiers)
        find(std::begin(modifierKeys), std::end(modifierKeys));
    else
        find(std::begin(optionKeys), std::end(optionKeys));
}

// A long section at a position, kept in ascending order (before an equal one).
int addLongSection(tRoadCRG *crg, double v)
{
    if (crg->nLongSections >= crg->longSectionCapacity) {
        int cap = crg->longSectionCapacity > 0 ? crg->longSectionCapacity * 2 : 8;
        auto *grown = static_cast<tRoadCRGLongSection *>(
            roadMemRecalloc(crg->longSections, crg->longSectionCapacity, cap, sizeof(tRoadCRGLongSection)));
        if (!grown)
            return fail(crg, "out of memory");
        crg->longSections = grown;
        crg->longSectionCapacity = cap;
    }
    // The list is sorted by insertion, so the columns of the file may come in either direction.
    // Equal positions end up side by side, where the spacing and numbering checks of endOfHeader()
    // find them.
    int at = 0;
    while (at < crg->nLongSections && crg->longSections[at].v < v)
        ++at;
    memmove(crg->longSections + at + 1, crg->longSections + at,
            sizeof(tRoadCRGLongSection) * (crg->nLongSections - at));
    // The section takes the column number nChannels has at this moment, so channelLine() must
    // count the column after this call and not before it.
    crg->longSections[at] = tRoadCRGLongSection{v, crg->nChannels, nullptr};
    ++crg->nLongSections;
    return 0;
}

// A "D:" line of the channel definitions.
int channelLine(tRoadCRG *crg, const char *body)
{
    if (crg->nChannels >= maxChannels)
        return fail(crg, "more than %d channels", maxChannels);
    // crg_FindToken() returns the text behind the word. For "long section at v = -1.50,m" the
    // value read is -1.5 and the rest, ",m", is what the unit check below looks at.
    if (const char *ls = crg_FindToken(body, "long section")) {
        double position;
        const char *end;
        unsigned kind;
        if (const char *atV = crg_FindToken(ls, "at v ")) {
            const char *eq = strchr(atV, '=');
            char *stop = nullptr;
            position = eq ? strtod(eq + 1, &stop) : 0.0;
            // Without a '=' nothing was parsed and stop is still null; the unit is then looked for
            // from behind "at v ".
            end = stop ? stop : atV;
            kind = CRG_LS_AT_V;
        } else {
            char *stop = nullptr;
            // The numbered form, as in "long section 3,m": the number is kept as a position for
            // now, and endOfHeader() replaces it by the real one from the header values.
            position = static_cast<double>(strtol(ls, &stop, 10));
            end = stop;
            kind = CRG_LS_BY_NUMBER;
        }
        // A definition without a finite position or its unit gives no long section, but its column
        // is still counted below. Otherwise the columns after it would all be read one place too
        // early.
        if (std::isfinite(position) && strstr(end, ",m")) {
            crg->flags |= kind;
            if (addLongSection(crg, position) < 0)
                return -1;
        }
        ++crg->nChannels;
        return 0;
    }
    if (startsNoCase(body, "reference line")) {
        struct Quantity {
            const char *word;
            tRoadCRGChannel tRoadCRG::*channel;
            const char *unit;
        };
        // The words are searched for anywhere in the rest of the line, up to a '!'. That works in
        // this order because "phi", "banking" and "slope" contain none of the letters x, y and u
        // that are tried before them.
        static const Quantity quantities[] = {
            {"x", &tRoadCRG::x, "m"},
            {"y", &tRoadCRG::y, "m"},
            {"u", &tRoadCRG::u, "m"},
            {"phi", &tRoadCRG::phi, "rad"},
            {"banking", &tRoadCRG::banking, "m/m"},
            {"slope", &tRoadCRG::slope, "m/m"},
        };
        const char *rest = body + strlen("reference line");
        for (const Quantity &q : quantities) {
            const char *after = crg_FindToken(rest, q.word);
            if (!after)
                continue;
            while (isBlank(*after))
                ++after;
            if (*after != ',' || !crg_FindToken(after + 1, q.unit))
                return 0;
            tRoadCRGChannel &ch = crg->*q.channel;
            ch.present = 1;
            ch.channel = crg->nChannels++;
            return 0;
        }
        return 0;
    }
    // A definition of another kind still takes up a column of the record. It gets no role in
    // readData(), and its values are read and dropped.
    ++crg->nChannels;
    return 0;
}

void kdLine(tRoadCRG *crg, const char *p)
{
    if (p[0] == '#' && p[1] == ':') {
        // At most four characters of the format code are looked at, fewer if the line ends sooner.
        // A code with both D and F means formatted doubles; one with neither, such as "KRBI",
        // means 4-byte binary floats.
        size_t n = strnlen(p + 2, 4);
        crg->isDouble = memchr(p + 2, 'D', n) != nullptr;
        crg->isFormatted = memchr(p + 2, 'F', n) != nullptr;
    } else if (p[0] == 'D' && p[1] == ':') {
        // The result is not passed on: crg_AddFile() looks at crg->error after the line to see
        // whether the definition was refused.
        channelLine(crg, p + 2);
    }
}

// Checks of the channel layout at "$$$$" and the positions of the long sections.
int endOfHeader(tRoadCRG *crg)
{
    // Field widths: 20 or 10 characters when formatted, 8 or 4 bytes when binary. Five channels of
    // binary floats make a record of 20 bytes. For formatted data the size leaves out line ends
    // and serves just for buffer size and the estimate of the record count.
    int width = crg->isFormatted ? (crg->isDouble ? 20 : 10) : (crg->isDouble ? 8 : 4);
    crg->recordSize = width * crg->nChannels;
    if (crg->x.present != crg->y.present)
        return fail(crg, "reference line needs both x and y channels or neither");
    int n = crg->nLongSections;
    if (n < 2)
        return fail(crg, "at least 2 long sections are needed");
    // At least one of the two bits is set here, because channelLine() sets it before it adds a
    // section and there are two or more sections.
    unsigned kinds = crg->flags & (CRG_LS_AT_V | CRG_LS_BY_NUMBER);
    if (kinds == (CRG_LS_AT_V | CRG_LS_BY_NUMBER))
        return fail(crg, "long sections are defined both at v and by number");
    tRoadCRGLongSection *ls = crg->longSections;
    if (kinds == CRG_LS_AT_V) {
        double dMin = 1e300, dMax = -1e300;
        for (int j = 1; j < n; ++j) {
            double d = ls[j].v - ls[j - 1].v;
            // Written as a negated comparison so that a NaN is refused as well. The list is
            // ascending, so a difference cannot be negative.
            if (!(d >= 1e-6))
                return fail(crg, "long sections closer than 1e-6 m");
            dMin = std::fmin(dMin, d);
            dMax = std::fmax(dMax, d);
        }
        // Spacings that differ by less than 0.1 % of the smallest count as equal, and the header
        // values are then derived from the sections. Spacings from 0.5 to 0.5004 m differ by 0.08
        // % and pass; from 0.5 to 0.501 m it is 0.2 %, and vRight and vIncrement stay as they
        // were.
        if ((dMax - dMin) / dMin < 0.001) {
            crg->vRight = ls[0].v;
            crg->vIncrement = (ls[n - 1].v - ls[0].v) / (n - 1);
        }
    } else {
        // After sorting, section j must carry the number j + 1, which finds gaps and duplicates in
        // one pass. The check has to finish before the next loop overwrites the numbers with
        // positions: vRight = -1.5 and vIncrement = 0.5 turn 1, 2, 3 into -1.5, -1.0, -0.5.
        for (int j = 0; j < n; ++j)
            if (ls[j].v != j + 1)
                return fail(crg, "long sections must be numbered 1 to %d", n);
        for (int j = 0; j < n; ++j)
            ls[j].v = crg->vRight + j * crg->vIncrement;
    }
    return 0;
}

// What describes the record layout; an include may add header values, options and modifiers,
// but its channels, long sections and data are dropped again.
struct Layout {
    int nChannels, recordSize, isDouble, isFormatted, section;
    unsigned flags;
    int present[6], channel[6];
    std::vector<tRoadCRGLongSection> longSections;
};

// Frees what belongs to the data block and sets the pointers to null, so it may be called
// repeatedly. The list of long sections and the channel layout stay; the number of sections must
// still be right, as the value arrays hang on them.
void freeRecordArrays(tRoadCRG *crg)
{
    for (int j = 0; j < crg->nLongSections; ++j) {
        free(crg->longSections[j].values);
        crg->longSections[j].values = nullptr;
    }
    for (auto ch : refChannels) {
        free((crg->*ch).values);
        (crg->*ch).values = nullptr;
    }
    free(crg->recValues);
    free(crg->binRecord);
    crg->recValues = nullptr;
    crg->binRecord = nullptr;
    crg->nRecords = crg->capacity = 0;
}

Layout saveLayout(tRoadCRG *crg)
{
    Layout l{crg->nChannels, crg->recordSize, crg->isDouble, crg->isFormatted, crg->section, crg->flags, {}, {}, {}};
    for (int k = 0; k < 6; ++k) {
        l.present[k] = (crg->*refChannels[k]).present;
        l.channel[k] = (crg->*refChannels[k]).channel;
    }
    // The copies include the value pointers. They are null here because readInclude() frees the
    // record arrays first; otherwise restoreLayout() would bring back pointers to freed memory.
    l.longSections.assign(crg->longSections, crg->longSections + crg->nLongSections);
    return l;
}

void restoreLayout(tRoadCRG *crg, const Layout &l)
{
    // Has to come first: the value arrays the include allocated are reached through the section
    // list and count that are overwritten below.
    freeRecordArrays(crg);
    crg->nChannels = l.nChannels;
    crg->recordSize = l.recordSize;
    crg->isDouble = l.isDouble;
    crg->isFormatted = l.isFormatted;
    crg->section = l.section;
    // Just the two bits for the kind of long section go back to their old state. The others are
    // kept, since they tell which header values exist, including those the include brought.
    crg->flags = (crg->flags & ~(CRG_LS_AT_V | CRG_LS_BY_NUMBER)) | (l.flags & (CRG_LS_AT_V | CRG_LS_BY_NUMBER));
    for (int k = 0; k < 6; ++k) {
        (crg->*refChannels[k]).present = l.present[k];
        (crg->*refChannels[k]).channel = l.channel[k];
    }
    // The list only ever grows during an include, so the saved sections fit.
    crg->nLongSections = static_cast<int>(l.longSections.size());
    if (!l.longSections.empty())
        memcpy(crg->longSections, l.longSections.data(), sizeof(tRoadCRGLongSection) * l.longSections.size());
}

// Reads the file named by the include lines into the same state.
int readInclude(tRoadCRG *crg)
{
    // The name is copied and the shared buffer emptied before anything can fail or nest, so no
    // part of it can leak into the next include name.
    std::string name = filename;
    filename[0] = '\0';
    if (name.empty())
        return fail(crg, "include without a file name");
    // The main file has level 0, so includes at levels 1 to 8 are opened and one asked for by a
    // file at level 8 is refused.
    if (FileLevel >= maxIncludeDepth)
        return fail(crg, "includes nested deeper than %d", maxIncludeDepth);
    char *resolved = nullptr;
    // The resolved path is owned here and is freed as soon as the file has been opened or refused.
    if (!RoadCheckPath(name.c_str(), &resolved))
        return fail(crg, "include file '%.120s' not found", name.c_str());
    const char *why = "";
    FILE *fp = PathOpenRegular(resolved, "rb", &why);
    free(resolved);
    if (!fp)
        return fail(crg, "include file '%.120s' cannot be opened: %s", name.c_str(), why);
    freeRecordArrays(crg); // nothing is read before "$$$$", so they hold no records yet
    Layout saved = saveLayout(crg);
    // Lines are counted from 1 again within the include so that a failure names the include's own
    // line. The old count returns afterwards, both for the message and for the lines that follow.
    int lineNo = crg->lineNo;
    crg->lineNo = 0;
    ++FileLevel;
    int rv = crg_AddFile(fp, crg);
    --FileLevel;
    fclose(fp);
    if (rv < 0) {
        // The failure names the include it happened in (only the innermost one).
        std::string inner = crg->error;
        if (inner.find(": include '") == std::string::npos) {
            size_t slash = name.find_last_of('/');
            // report() keeps an existing text, so it must be empty before the wrapped one is
            // written. inner is a copy and survives this.
            crg->error[0] = '\0';
            crg->lineNo = lineNo;
            fail(crg, "include '%.60s': %.120s", name.c_str() + (slash == std::string::npos ? 0 : slash + 1),
                 inner.c_str());
        }
        return -1;
    }
    crg->lineNo = lineNo;
    restoreLayout(crg, saved);
    return 0;
}

// Brings the bytes into the machine's order, then copies them into the number; copying avoids
// reading from an unaligned address. On a little-endian machine the bytes 3F 80 00 00 become 00 00
// 80 3F, the float 1.0.
double bigEndianValue(const unsigned char *p, bool isDouble)
{
    unsigned char b[8];
    int n = isDouble ? 8 : 4;
    for (int k = 0; k < n; ++k)
        b[k] = IsBigEndian ? p[k] : p[n - 1 - k];
    double v;
    if (isDouble) {
        memcpy(&v, b, 8);
    } else {
        float f;
        memcpy(&f, b, 4);
        v = f;
    }
    return std::isnan(v) ? nan : v;
}

// The field lies inside a line and has no terminator, hence the copy. The width is 10 or 20, which
// fits the buffer with its end mark.
double formattedField(const char *field, int width)
{
    char text[24];
    memcpy(text, field, width);
    text[width] = '\0';
    const char *b = text;
    while (*b == ' ')
        ++b;
    size_t len = strlen(b);
    while (len > 0 && b[len - 1] == ' ')
        --len;
    // "**unused**" is a defined value of 0 and not a gap, so it must be recognised before the
    // character check below, which would turn its letters and stars into a missing value.
    if (len == 10 && memcmp(b, "**unused**", 10) == 0)
        return 0.0;
    // The span has to cover the full width: one character that cannot occur in a number marks the
    // field as missing instead of letting strtod() take the part before it.
    if (strspn(text, "0123456789+-.eEdD ") != static_cast<size_t>(width))
        return nan;
    return strtod(text, nullptr);
}

// Grows the value arrays in step. The capacity is raised after the last of them has grown, so it
// never claims more room than the smallest array has. Reference channels that are not present get
// no array.
bool growArrays(tRoadCRG *crg, int cap)
{
    auto grow = [&](double **values) {
        auto *p = static_cast<double *>(roadMemRealloc(*values, cap, sizeof(double)));
        if (!p)
            return false;
        *values = p;
        return true;
    };
    for (int j = 0; j < crg->nLongSections; ++j)
        if (!grow(&crg->longSections[j].values))
            return false;
    for (auto ch : refChannels)
        if ((crg->*ch).present && !grow(&(crg->*ch).values))
            return false;
    crg->capacity = cap;
    return true;
}

// Channel roles of a record: long section index, or -1 - reference channel index, or unused.
constexpr int unusedChannel = std::numeric_limits<int>::min();

int storeRecord(tRoadCRG *crg, const std::vector<int> &role)
{
    int t = crg->nRecords;
    // One slot is kept spare. readData() estimates one record more than the rest of the file can
    // hold, so 100 binary records give a capacity of 101 and the last one, t = 99, does not cause
    // a doubling.
    if (t + 1 >= crg->capacity && !growArrays(crg, crg->capacity * 2))
        return failFile(crg, "out of memory");
    for (int c = 0; c < crg->nChannels; ++c) {
        double v = crg->recValues[c];
        // An infinite height is treated as missing and later filled from its neighbour. Reference
        // channels keep the value as read, because there checkChannels() has to see it and refuse
        // the file.
        if (role[c] >= 0)
            crg->longSections[role[c]].values[t] = std::isfinite(v) ? v : nan;
        else if (role[c] != unusedChannel)
            (crg->*refChannels[-1 - role[c]]).values[t] = v;
    }
    // Testing x alone is enough, as endOfHeader() refuses a file with just one of x and y. The
    // shortest, longest and summed steps collected here are what afterData() judges the spacing
    // by.
    if (crg->x.present && t >= 1) {
        double d = std::hypot(crg->x.values[t] - crg->x.values[t - 1], crg->y.values[t] - crg->y.values[t - 1]);
        crg->distMin = std::fmin(crg->distMin, d);
        crg->distMax = std::fmax(crg->distMax, d);
        crg->distTotal += d;
    }
    // With a u channel the data decide where the line starts and ends, replacing values from the
    // header.
    if (crg->u.present) {
        if (t == 0) {
            crg->u.start = crg->u.values[0];
        } else {
            double d = crg->u.values[t] - crg->u.values[t - 1];
            crg->uDiffMin = std::fmin(crg->uDiffMin, d);
            crg->uDiffMax = std::fmax(crg->uDiffMax, d);
        }
        crg->u.end = crg->u.values[t];
    }
    crg->nRecords = t + 1;
    return 0;
}

int readData(FILE *fp, tRoadCRG *crg, tRoadLineBuf *buf)
{
    // The bytes left in the file give an estimate of the record count, so the arrays are usually
    // allocated once. The file is set back to the first data byte afterwards. A stream that cannot
    // be measured gives 0, and the arrays grow by doubling.
    long here = ftell(fp);
    long left = 0;
    if (here >= 0 && fseek(fp, 0, SEEK_END) == 0) {
        long end = ftell(fp);
        left = end > here ? end - here : 0;
        fseek(fp, here, SEEK_SET);
    }
    std::vector<int> role(crg->nChannels, unusedChannel);
    for (int j = 0; j < crg->nLongSections; ++j)
        role[crg->longSections[j].channel] = j;
    for (int k = 0; k < 6; ++k) {
        const tRoadCRGChannel &ch = crg->*refChannels[k];
        // Reference channels are coded below zero so that one number tells both kinds of column
        // apart: x (k = 0) becomes -1 and banking (k = 5) becomes -6, and storeRecord() gets the
        // index back as -1 - role.
        if (ch.present)
            role[ch.channel] = -1 - k;
    }
    crg->recValues = static_cast<double *>(roadMemCalloc(crg->nChannels, sizeof(double)));
    crg->binRecord = static_cast<unsigned char *>(roadMemCalloc(crg->recordSize, 1));
    if (!crg->recValues || !crg->binRecord ||
        !growArrays(crg, static_cast<int>(std::min<long>(left / crg->recordSize + 1, 1L << 30))))
        return failFile(crg, "out of memory");
    // Start values beyond any real spacing, so that the first step measured replaces both the
    // minimum and the maximum.
    crg->distMin = crg->uDiffMin = 1e300;
    crg->distMax = crg->uDiffMax = -1e300;
    crg->distTotal = 0.0;
    if (!crg->isFormatted) {
        bool isDouble = crg->isDouble != 0;
        int width = isDouble ? 8 : 4;
        // Just whole records are taken. With records of 20 bytes, 50 bytes of data give two
        // records and the last 10 bytes are dropped without an error.
        while (fread(crg->binRecord, 1, crg->recordSize, fp) == static_cast<size_t>(crg->recordSize)) {
            for (int c = 0; c < crg->nChannels; ++c)
                crg->recValues[c] = bigEndianValue(crg->binRecord + c * width, isDouble);
            if (storeRecord(crg, role) < 0)
                return -1;
        }
        return 0;
    }
    size_t width = crg->isDouble ? 20 : 10;
    // Kept across lines, since a record with many channels runs over several of them. It goes back
    // to 0 when the record is complete.
    int field = 0;
    for (;;) {
        int got = readNextLine(fp, buf);
        if (got == 1)
            break;
        ++crg->lineNo;
        if (got < 0)
            return fail(crg, got == -2 ? "line too long" : "out of memory");
        const char *p = buf->text;
        size_t len = buf->length;
        while (len > 0 && (*p == '\n' || *p == '\r')) {
            ++p;
            --len;
        }
        // The line end counts to the line; the last line of a file may lack it.
        size_t remaining = len + (len > 0 && p[len - 1] != '\n' ? 1 : 0);
        // The comparison is strict because the line end is counted: 80 characters and the '\n'
        // make 81, which gives eight fields of 10 and leaves 1. A rest shorter than a field is not
        // read.
        while (remaining > width) {
            crg->recValues[field++] = formattedField(p, static_cast<int>(width));
            p += width;
            remaining -= width;
            if (field == crg->nChannels) {
                field = 0;
                if (storeRecord(crg, role) < 0)
                    return -1;
                // A new record starts on a new line, so whatever follows the last channel on this
                // one is ignored.
                break;
            }
        }
    }
    return 0;
}

// Spacing of the reference line from the data (x and y, or u, or the header increment).
int afterData(tRoadCRG *crg)
{
    int N = crg->nRecords;
    if (N < 2)
        return 0; // the caller refuses too few records; an include may bring none
    auto spacing = [&](double dMin, double dMax) {
        // The longest step may exceed the shortest by 3 %: steps from 0.100 to 0.102 m pass, 0.100
        // to 0.104 m do not. The negated first test also refuses NaN, repeated points and a u that
        // decreases.
        if (!(dMin >= 1e-6) || (dMax - dMin) / dMin > 0.03)
            return failFile(crg, "data records are not equally spaced along the reference line");
        return 0;
    };
    if (crg->x.present && crg->y.present) {
        if (spacing(crg->distMin, crg->distMax) < 0)
            return -1;
        // x and y take precedence over a u channel here. The increment becomes the mean step, so
        // that N - 1 steps of it give the measured total length.
        crg->u.end = crg->distTotal;
        crg->u.increment = crg->distTotal / (N - 1);
    } else if (crg->u.present) {
        if (spacing(crg->uDiffMin, crg->uDiffMax) < 0)
            return -1;
        crg->u.increment = (crg->u.end - crg->u.start) / (N - 1);
    } else {
        // Without positions in the data the header's increment is all there is. A missing one
        // shows as 0 and is refused later by checkChannels().
        crg->u.end = crg->u.start + (N - 1) * crg->u.increment;
    }
    return 0;
}

// The factor to apply for a modifier. One that is not set, zero or negative gives the fallback, so
// callers can multiply by the result and divide or sort by it without a check of their own.
double modifier(const tRoadCRG *crg, int id, double fallback)
{
    const tRoadCRGOptList &l = crg->modifiers;
    if (id < 0 || id >= l.count || !l.entries[id].set)
        return fallback;
    double v = l.entries[id].isInt ? l.entries[id].iValue : l.entries[id].dValue;
    return v > eps ? v : fallback;
}

void freeList(tRoadCRGOptList *list)
{
    free(list->entries);
    list->entries = nullptr;
    list->count = 0;
}

// Entries are stored at the index equal to their id, and the list grows to reach it. The pointer
// returned holds until the next call that grows the same list.
tRoadCRGOpt *optEntry(tRoadCRGOptList *list, int id)
{
    if (id >= list->count) {
        auto *grown =
            static_cast<tRoadCRGOpt *>(roadMemRecalloc(list->entries, list->count, id + 1, sizeof(tRoadCRGOpt)));
        if (!grown)
            return nullptr;
        list->entries = grown;
        list->count = id + 1;
    }
    return &list->entries[id];
}

bool allFinite(const double *v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// The reduction of a read file to the external file record.
class Reducer {
public:
    Reducer(tRoad *road, tRoadCRG *crg, tRoadExtFile *rec) : road_(road), crg_(crg), rec_(rec) {}

    // The steps depend on each other: heights need the reference elevation, the centre needs
    // filled heights, the s values need the points, and the grid needs the finished centre curve.
    // Returns 0, -1 with the reason in crg_->error, or -11 when the message has already been
    // issued.
    int run()
    {
        N_ = crg_->nRecords;
        n_ = crg_->nLongSections;
        if (N_ < 2)
            return failFile(crg_, "at least 2 data records are needed (found %d)", N_);
        du_ = crg_->u.increment * modifier(crg_, CRG_MOD_SCALE_LENGTH, 1.0);
        double widthFac = modifier(crg_, CRG_MOD_SCALE_WIDTH, 1.0);
        // Positions are scaled in place. The factor is positive, so the sections stay in ascending
        // order, which centreSection() and grid() depend on.
        for (int j = 0; j < n_; ++j)
            crg_->longSections[j].v *= widthFac;
        b_ = modifier(crg_, CRG_MOD_SCALE_SLOPE, 1.0);
        gridFac_ = modifier(crg_, CRG_MOD_SCALE_Z_GRID, 1.0);
        bankFac_ = modifier(crg_, CRG_MOD_SCALE_BANKING, 1.0);
        if (!checkChannels())
            return -1;
        referenceLine();
        if (!allFinite(x_.data(), N_) || !allFinite(y_.data(), N_))
            return failFile(crg_, "reference line is not finite");
        referenceElevation();
        fillHeights();
        centre_ = centreSection();
        // With a u channel the length comes from the data, without the length modifier. rowS() and
        // grid() divide by it, so both scale to the s length of the finished line whichever way it
        // was found.
        L_ = crg_->u.present ? crg_->u.values[N_ - 1] - crg_->u.values[0] : (N_ - 1) * du_;
        if (!(L_ > eps) || !std::isfinite(L_))
            return failFile(crg_, "reference line has no length");
        // Checked before pickPoints(), whose number of points grows with the length of the line.
        if (std::fabs(du_) * (N_ - 1) > maxLineLength)
            return failFile(crg_, "reference line longer than %g m", maxLineLength);
        pickPoints();
        // Along the directions a File segment gives its ends, so that the file's s values are
        // those of the link's line.
        int np = rec_->nPoints;
        double d0[2] = {0.0, 0.0}, d1[2] = {0.0, 0.0};
        if (np >= 2) {
            d0[0] = rec_->points[1][0] - rec_->points[0][0];
            d0[1] = rec_->points[1][1] - rec_->points[0][1];
            d1[0] = rec_->points[np - 1][0] - rec_->points[np - 2][0];
            d1[1] = rec_->points[np - 1][1] - rec_->points[np - 2][1];
        }
        rec_->s = roadGetSParametrizationForXY(np, rec_->points, d0, d1, 0.0);
        if (!rec_->s)
            return failFile(crg_, "reference line cannot be parametrised");
        if (elevation() < 0)
            return -1;
        return grid();
    }

    // Runs on every way out of run(), also after a failure. The list is zeroed from the start, so
    // this may meet one that elevation() has not set up.
    ~Reducer() { roadListDeleteElementList(road_, &centreList_); }

private:
    // The fail functions return -1, so comparing their result with 0 gives false, which is what
    // this function returns for a refused file.
    bool checkChannels()
    {
        // The heading and slope of a record are those of the step that leads to it, so the
        // integration never uses the first record's: there the format takes the header's start
        // value, and a first value that is no number is no fault.
        for (tRoadCRGChannel *c : {&crg_->phi, &crg_->slope})
            if (c->present && !std::isfinite(c->values[0]))
                c->values[0] = c->start;
        for (auto ch : refChannels) {
            const tRoadCRGChannel &c = crg_->*ch;
            if (!c.present)
                continue;
            for (int t = 0; t < N_; ++t)
                if (!std::isfinite(c.values[t]))
                    return failRecord(crg_, t, "reference line %s channel holds a value that is no number",
                                      channelName(ch)) == 0;
        }
        // The increment may still be 0 here if neither data nor header supplied one. A negative
        // value passes this test and is caught by the length check in run() when there is no u
        // channel.
        if (!std::isfinite(du_) || !(std::fabs(du_) > eps))
            return failFile(crg_, "reference line increment is missing") == 0;
        return true;
    }

    // Fills x_ and y_ for all records: by integrating the heading channel, or, without one, as a
    // straight line from the start point along the start heading.
    void referenceLine()
    {
        const tRoadCRG &c = *crg_;
        x_.assign(N_, 0.0);
        y_.assign(N_, 0.0);
        bool bothEnds = (c.flags & CRG_END_X) && (c.flags & CRG_END_Y);
        if (c.phi.present) {
            double *phi = c.phi.values;
            // The last record's heading drives the last step, so a heading given in the header for
            // the end replaces the one in the data before any integration.
            if (c.flags & CRG_END_PHI)
                phi[N_ - 1] = c.phi.end;
            x_[0] = c.x.start;
            y_[0] = c.y.start;
            if (bothEnds) {
                // Integrated backwards from the given end, then blended so that both ends hold.
                std::vector<double> X(N_), Y(N_);
                X[N_ - 1] = c.x.end;
                Y[N_ - 1] = c.y.end;
                // The exact reverse of the forward step: the heading of record k + 1 belongs to
                // the step from k to k + 1, in both directions.
                for (int k = N_ - 2; k >= 0; --k) {
                    X[k] = X[k + 1] - std::cos(phi[k + 1]) * du_;
                    Y[k] = Y[k + 1] - std::sin(phi[k + 1]) * du_;
                }
                for (int i = 0; i <= N_ - 3; ++i) {
                    // The weight moves evenly from the forward to the backward line. With 5
                    // records, points 1, 2 and 3 take 1/4, 2/4 and 3/4 of the backward one, and
                    // point 4 is set to the given end, so the closing error is spread instead of
                    // appearing as a jump.
                    double l = (i + 1.0) / (N_ - 1);
                    x_[i + 1] = (1 - l) * (x_[i] + std::cos(phi[i + 1]) * du_) + l * X[i + 1];
                    y_[i + 1] = (1 - l) * (y_[i] + std::sin(phi[i + 1]) * du_) + l * Y[i + 1];
                }
                x_[N_ - 1] = c.x.end;
                y_[N_ - 1] = c.y.end;
            } else {
                for (int i = 0; i <= N_ - 2; ++i) {
                    x_[i + 1] = x_[i] + std::cos(phi[i + 1]) * du_;
                    y_[i + 1] = y_[i] + std::sin(phi[i + 1]) * du_;
                }
                // The end reached by integration is written back. This also happens when the
                // header gives just one of the two end coordinates.
                crg_->x.end = x_[N_ - 1];
                crg_->y.end = y_[N_ - 1];
            }
            return;
        }
        for (int i = 0; i < N_; ++i) {
            x_[i] = c.x.start + i * du_ * std::cos(c.phi.start);
            y_[i] = c.y.start + i * du_ * std::sin(c.phi.start);
        }
        if (!bothEnds) {
            crg_->x.end = x_[N_ - 1];
            crg_->y.end = y_[N_ - 1];
        }
    }

    void referenceElevation()
    {
        const tRoadCRG &c = *crg_;
        // With neither a slope channel nor a start slope z_ stays empty, and fillHeights() takes
        // that as the sign to add no reference elevation.
        if (!c.slope.present && !(std::fabs(c.slope.start) >= eps))
            return;
        auto g = [&](int i) { return b_ * (c.slope.present ? c.slope.values[i] : c.slope.start); };
        z_.assign(N_, 0.0);
        z_[0] = b_ * c.startZ;
        if (c.flags & CRG_END_Z) {
            std::vector<double> Z(N_);
            // As for x and y, the curve is integrated from both ends and blended so that it
            // reaches the given end height.
            Z[N_ - 1] = c.endZ;
            for (int k = N_ - 2; k >= 0; --k)
                Z[k] = Z[k + 1] - g(k + 1) * du_;
            for (int i = 0; i <= N_ - 3; ++i) {
                // The weight starts at 0 here: with 5 records, points 1, 2 and 3 take 0, 1/4 and
                // 2/4 of the backward curve, and the last point is set outright.
                double w = static_cast<double>(i) / (N_ - 1);
                z_[i + 1] = (1 - w) * (z_[i] + g(i + 1) * du_) + w * Z[i + 1];
            }
            z_[N_ - 1] = c.endZ;
        } else {
            for (int i = 0; i <= N_ - 2; ++i)
                z_[i + 1] = z_[i] + g(i + 1) * du_;
        }
    }

    // A missing height takes its neighbour's in the record, then the reference elevation and the
    // banking are added.
    void fillHeights()
    {
        // Carried from record to record: one without a single valid height takes the last height
        // of the record before it, or 0 if there was none yet.
        double lastWritten = 0.0;
        for (int t = 0; t < N_; ++t) {
            // Missing heights before the first valid one take that one, later ones take the height
            // to their left. The record (gap, gap, 1.0, gap, 1.2) becomes (1.0, 1.0, 1.0, 1.0,
            // 1.2).
            int firstValid = -1;
            for (int j = 0; j < n_ && firstValid < 0; ++j)
                if (!std::isnan(crg_->longSections[j].values[t]))
                    firstValid = j;
            for (int j = 0; j < n_; ++j) {
                double &v = crg_->longSections[j].values[t];
                if (std::isnan(v))
                    v = firstValid < 0   ? lastWritten
                        : j < firstValid ? crg_->longSections[firstValid].values[t]
                                         : lastWritten;
                // Remembered before elevation and banking are added. A record filled from it gets
                // its own offsets below, and using the finished height would add them twice.
                lastWritten = v;
            }
            if (!z_.empty())
                for (int j = 0; j < n_; ++j)
                    crg_->longSections[j].values[t] += z_[t];
            // The cross slope of the banking channel tilts the record about the reference line.
            if (crg_->banking.present)
                for (int j = 0; j < n_; ++j)
                    crg_->longSections[j].values[t] += bankFac_ * crg_->banking.values[t] * crg_->longSections[j].v;
        }
    }

    // The section at v = 0; without one the end section nearer to 0 (sections all on one side).
    int centreSection() const
    {
        for (int j = 0; j < n_; ++j)
            if (std::fabs(crg_->longSections[j].v) < eps)
                return j;
        return crg_->longSections[0].v > 0.0 ? 0 : n_ - 1;
    }

    void pickPoints()
    {
        // The wanted distance between points grows with the length of the line: 0.5 m below 20 m,
        // 1 m below 100 m, 2 m from there on.
        double h = L_ < 20.0 ? 0.5 : L_ < 100.0 ? 1.0 : 2.0;
        picked_.clear();
        picked_.push_back(0);
        int last = 0;
        for (int i = 1; i < N_; ++i) {
            double dx = x_[i] - x_[last], dy = y_[i] - y_[last];
            // The small allowance keeps rounding from skipping a record that lies right at the
            // distance. For h = 0.5 the limit is 0.2499 instead of 0.25, so of records 0.1 m apart
            // the fifth is taken even if its distance comes out a little short.
            if (dx * dx + dy * dy >= h * h - 1e-4) {
                picked_.push_back(i);
                last = i;
            }
        }
        // The last record is always a point, even when it is closer than h to the one before,
        // because the line has to end where the file's does.
        if (last != N_ - 1)
            picked_.push_back(N_ - 1);
        // followLine() works on whole records in picked_, while holdKinks() copies them to at_ and
        // adds positions between records. Its points would be lost if the two calls changed
        // places.
        followLine();
        holdKinks();
        int count = static_cast<int>(at_.size());
        rec_->points = static_cast<double(*)[2]>(roadMemAlloc(count, sizeof(double[2])));
        if (!rec_->points)
            return;
        for (int k = 0; k < count; ++k) {
            // Points are stored relative to the start of the line. Positions between records come
            // out on the straight step between them.
            rec_->points[k][0] = between(x_, at_[k]) - crg_->x.start;
            rec_->points[k][1] = between(y_, at_[k]) - crg_->y.start;
        }
        // Set last, so that a failed allocation does not leave a count without points.
        rec_->nPoints = count;
    }

    // The value of a per-record array at a position counted in records, linear between them.
    double between(const std::vector<double> &a, double at) const
    {
        // The cap lets the last record be reached as the end of the last interval, with a fraction
        // of 1, instead of reading behind the array. A position of 3.25 gives a[3] plus a quarter
        // of the step to a[4].
        const int i = std::min(static_cast<int>(at), N_ - 2);
        return a[i] + (at - i) * (a[i + 1] - a[i]);
    }

    // A record where the file's line turns sharply against the turns beside it (a kink of its
    // heading): a spline through the records swings wide of both steps at it and rings on beyond,
    // and the grid beside the kink with it. Points on both steps, closer and closer to the record,
    // keep the line on the file's.
    void holdKinks()
    {
        at_.assign(picked_.begin(), picked_.end());
        if (!crg_->phi.present && !crg_->x.present)
            return;
        auto turn = [&](int k) {
            const double before = std::atan2(y_[k] - y_[k - 1], x_[k] - x_[k - 1]);
            const double after = std::atan2(y_[k + 1] - y_[k], x_[k + 1] - x_[k]);
            // The difference is brought into the range -pi to pi. A heading that goes from 3.1 to
            // -3.1 has turned by about 0.083 rad and not by -6.2.
            return std::remainder(after - before, 2.0 * M_PI);
        };
        std::vector<double> kinks;
        for (int k = 1; k + 1 < N_; ++k) {
            // With three records there is one inner record and no neighbouring turn to compare it
            // with, so nothing counts as a kink.
            bool kink = N_ > 3;
            // The turn must be larger than, and differ by more than kinkAngle from, the turn at
            // each neighbour that has one. Turns of 0.01, 0.3, 0.01 mark the middle record; a
            // steady curve of 0.1, 0.1, 0.1 marks none, however tight it is.
            for (int j : {k - 1, k + 1})
                if (j >= 1 && j + 1 < N_)
                    kink = kink && std::fabs(turn(k)) > std::fabs(turn(j)) && std::fabs(turn(k) - turn(j)) > kinkAngle;
            if (!kink)
                continue;
            kinks.push_back(k);
            for (double f : kinkHold)
                if (f * std::fabs(du_) >= kinkHoldMin)
                    kinks.insert(kinks.end(), {k - f, k + f});
        }
        // The points of one kink are added in the order k, k - 0.1, k + 0.1 and so on, and
        // std::merge() below needs sorted input.
        std::sort(kinks.begin(), kinks.end());
        if (kinks.empty())
            return;
        std::vector<double> merged(at_.size() + kinks.size());
        std::merge(at_.begin(), at_.end(), kinks.begin(), kinks.end(), merged.begin());
        // A kink may already be among the picked records. The whole number then appears twice, and
        // two points at one place would leave a piece without length.
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        at_.swap(merged);
    }

    // The line a File segment lays through the picked points leaves the first and ends in the last
    // along the chord to its neighbour: the records next to the ends join the picks where that
    // chord is not the file's first or last step. Then records farther than lineTolerance from
    // the line through the picks join them, the farthest of each piece at a time.
    void followLine()
    {
        auto turned = [&](int a, int b, int c, int d) {
            double ux = x_[b] - x_[a], uy = y_[b] - y_[a], vx = x_[d] - x_[c], vy = y_[d] - y_[c];
            // Compares the cross product with the two lengths, which amounts to a limit on the
            // sine of the angle. It does not depend on the size of the steps, and a step without
            // length counts as not turned.
            return std::fabs(ux * vy - uy * vx) > 1e-12 * std::hypot(ux, uy) * std::hypot(vx, vy);
        };
        // picked_[1] exists, because the first and the last record are always picked and there are
        // at least two.
        if (N_ > 2 && picked_[1] != 1 && turned(0, picked_[1], 0, 1))
            picked_.insert(picked_.begin() + 1, 1);
        // Counted again, since the insertion above may have moved the end.
        int n = static_cast<int>(picked_.size());
        if (N_ > 3 && picked_[n - 2] != N_ - 2 && turned(picked_[n - 2], N_ - 1, N_ - 2, N_ - 1))
            picked_.insert(picked_.end() - 1, N_ - 2);
        if (!crg_->phi.present && !crg_->x.present)
            return; // a straight line: every record lies on it
        std::vector<double> pts;
        std::vector<int> add;
        // Each round adds at most one record per piece. It ends when no record is too far off or
        // all are picked, and the limit of rounds bounds the work for a line that does not settle.
        for (int round = 0; round < 64 && static_cast<int>(picked_.size()) < N_; ++round) {
            n = static_cast<int>(picked_.size());
            pts.resize(2 * static_cast<size_t>(n));
            for (int k = 0; k < n; ++k) {
                // Relative to the first record, which is the same origin pickPoints() uses for the
                // stored points, since the integration starts at the header's start values.
                pts[2 * k] = x_[picked_[k]] - x_[0];
                pts[2 * k + 1] = y_[picked_[k]] - y_[0];
            }
            // The same end directions that run() hands to the parametrisation. If one of the two
            // changes, the line tested here is no longer the one the points will produce.
            const double d0[2] = {pts[2] - pts[0], pts[3] - pts[1]};
            const double d1[2] = {pts[2 * n - 2] - pts[2 * n - 4], pts[2 * n - 1] - pts[2 * n - 3]};
            tRoadSpline2D *line =
                Spline2DNew(n, reinterpret_cast<const double(*)[2]>(pts.data()), 2, 5, nullptr, d0, d1);
            if (!line)
                return; // the parametrisation after the picks names the fault
            add.clear();
            for (int k = 0; k + 1 < n; ++k) {
                int a = picked_[k], b = picked_[k + 1], worst = -1;
                double worstDist = lineTolerance;
                for (int r = a + 1; r < b; ++r) {
                    // The first guess assumes that the records are spread evenly over the piece:
                    // between picks 10 and 20, record 13 starts at 0.3 of its length.
                    double d = distanceToPiece(line, k, r, (line->s[k + 1] - line->s[k]) * (r - a) / (b - a));
                    if (d > worstDist) {
                        worstDist = d;
                        worst = r;
                    }
                }
                // worstDist starts at the tolerance, so worst stays -1 for a piece whose records
                // all lie close enough.
                if (worst >= 0)
                    add.push_back(worst);
            }
            Spline2DDelete(&line);
            if (add.empty())
                return;
            std::vector<int> merged(picked_.size() + add.size());
            // add is ascending, because the pieces are visited in order, and holds just records
            // strictly between two picks. A plain merge is therefore enough and no duplicates
            // arise.
            std::merge(picked_.begin(), picked_.end(), add.begin(), add.end(), merged.begin());
            picked_.swap(merged);
        }
    }

    // Distance of record r from piece k of the line (the piece between the picks around r), found
    // from the piece's parameter u near it.
    double distanceToPiece(const tRoadSpline2D *line, int k, int r, double u) const
    {
        const double px = x_[r] - x_[0], py = y_[r] - y_[0], len = line->s[k + 1] - line->s[k];
        for (int it = 0;; ++it) {
            const double ex = px - roadlib::horner(line->cx[k], u), ey = py - roadlib::horner(line->cy[k], u);
            const double tx = roadlib::hornerSlope(line->cx[k], u), ty = roadlib::hornerSlope(line->cy[k], u);
            const double t2 = tx * tx + ty * ty;
            // Without a tangent no direction can be followed; the record then counts as lying on
            // the line and causes no new pick.
            if (!(t2 > 0.0))
                return 0.0;
            // The error is measured across the tangent, so what is left of the error along the
            // line does not count as distance.
            if (it == 2) // the guess from the record's index is close: two Newton steps suffice
                return std::fabs(ex * ty - ey * tx) / std::sqrt(t2);
            // A Newton step: the part of the error that lies along the tangent moves u. The result
            // is held within the piece, because its polynomial does not describe the line beyond
            // it.
            u = std::fmin(std::fmax(u + (ex * tx + ey * ty) / t2, 0.0), len);
        }
    }

    double centreValueAt(double at) const
    {
        const double *c = crg_->longSections[centre_].values;
        const int i = std::min(static_cast<int>(at), N_ - 2);
        return c[i] + (at - i) * (c[i + 1] - c[i]);
    }

    // Builds the height curve of the centre over s, once as nodes that grid() evaluates and once
    // as the elevation series of the record. Both take the same values at the same points and have
    // to stay alike.
    int elevation()
    {
        int count = rec_->nPoints;
        roadListInit(&centreList_, ROAD_LIST_NODE1D, -1, count + 1);
        for (int k = 0; k < count; ++k) {
            tNode1D node;
            memset(&node, 0, sizeof(node));
            node.h.id = -1;
            // s, points and at_ share their index, so node k has the s of point k and the centre
            // height at that point's position in the file.
            node.sIn = rec_->s[k];
            node.value = centreValueAt(at_[k]);
            node.slope = ROAD_NOVALUE;
            node.kind = ROAD_NODE1D_CUBIC;
            if (roadListAddElement(road_, &centreList_, &node, -1, rec_->s[k]) < 0 ||
                roadExtFDataAdd(road_, &rec_->elev, k, node.value) < 0)
                return failFile(crg_, "out of memory");
        }
        if (centreList_.count < 2)
            return failFile(crg_, "reference line points coincide");
        tRoadExtFData *e = rec_->elev;
        auto slopeOf = [&](int a, int b) {
            // The items of the series were added under the index of their point, so a and b fit
            // both arrays.
            return (e->items[b].value - e->items[a].value) / (rec_->s[b] - rec_->s[a]);
        };
        e->slope0 = slopeOf(0, 1);
        e->slope1 = slopeOf(count - 2, count - 1);
        auto *first = reinterpret_cast<tNode1D *>(centreList_.elems[0]);
        auto *last = reinterpret_cast<tNode1D *>(centreList_.elems[centreList_.count - 1]);
        first->slope = e->slope0;
        last->slope = e->slope1;
        // The end slopes stay those chords: the slopes of the first and last pieces.
        roadUpdateNode1DList(road_, &centreList_, ROAD_NODE1D_CUBIC, 0.0, first->h.s, first->value, last->h.s,
                             last->value);
        // The format interpolates the centre linearly between its records and the grid is
        // relative to the centre, so the surface between two records is the spline's bend away
        // from its chord there. Where that bend shows (a centre that steps), the centre runs
        // straight between the resampled records instead, and the grid makes up the rest.
        if (splineBends()) {
            // The node list and the series switch together: the grid below is computed against the
            // straight centre, and linear tells whoever uses the record to build the same one.
            for (int k = 0; k < centreList_.count; ++k)
                reinterpret_cast<tNode1D *>(centreList_.elems[k])->kind = ROAD_NODE1D_LINEAR;
            roadUpdateNode1DList(road_, &centreList_, ROAD_NODE1D_LINEAR, 0.0, first->h.s, first->value, last->h.s,
                                 last->value);
            e->linear = 1;
        }
        return 0;
    }

    // The s of record i along the link: its row of the grid.
    double rowS(int i) const
    {
        // Distances of the file are stretched to the s length of the finished line. With L_ = 100
        // and a line of 99.9, the record at 50 lies at s = 49.95.
        const double u = crg_->u.present ? crg_->u.values[i] - crg_->u.values[0] : i * du_;
        return u * rec_->s[rec_->nPoints - 1] / L_;
    }

    // Whether the centre spline leaves its chord between two records by more than bendTolerance.
    bool splineBends() const
    {
        int hint = -1;
        auto at = [&](double s) {
            double z = 0.0;
            roadCalcNode1DListHint(&centreList_, &hint, &z, nullptr, s);
            return z;
        };
        double s0 = rowS(0), z0 = at(s0);
        for (int i = 1; i < N_; ++i) {
            const double s1 = rowS(i), z1 = at(s1);
            // Three places between each pair of records are compared with the straight line
            // between the curve's own values at both records. One that is too far off settles the
            // question.
            for (double f : {0.25, 0.5, 0.75})
                if (std::fabs(at(s0 + f * (s1 - s0)) - (z0 + f * (z1 - z0))) > bendTolerance)
                    return true;
            s0 = s1;
            z0 = z1;
        }
        return false;
    }

    int grid()
    {
        auto *g = static_cast<tRoadMeshGrid *>(roadMemCalloc(1, sizeof(tRoadMeshGrid)));
        if (!g)
            return failFile(crg_, "out of memory");
        // The grid is handed to the record before it is filled, so after a failure below the parts
        // already allocated are still reachable through it.
        rec_->mesh = g;
        g->nu = N_;
        g->nv = n_;
        // One element more than there are rows or columns, for the border described by the first
        // and last step.
        g->uPos = static_cast<double *>(roadMemAlloc(N_ + 1, sizeof(double)));
        g->uStep = static_cast<double *>(roadMemAlloc(N_ + 1, sizeof(double)));
        g->vPos = static_cast<double *>(roadMemAlloc(n_ + 1, sizeof(double)));
        g->vStep = static_cast<double *>(roadMemAlloc(n_ + 1, sizeof(double)));
        g->heights = static_cast<float **>(roadMemCalloc(N_, sizeof(float *)));
        if (!g->uPos || !g->uStep || !g->vPos || !g->vStep || !g->heights)
            return failFile(crg_, "out of memory");
        double S = rec_->s[rec_->nPoints - 1];
        // The border steps of 1 shift positions so that the first row lies at 1. With 3 rows 0.5 m
        // apart the steps are 1, 0.5, 0.5, 1 and the positions 1, 1.5, 2, 3.
        g->uStep[0] = 1.0;
        for (int i = 1; i < N_; ++i)
            g->uStep[i] = (crg_->u.present ? crg_->u.values[i] - crg_->u.values[i - 1] : du_) * S / L_;
        g->uStep[N_] = 1.0;
        g->vStep[0] = 1.0;
        for (int j = 1; j < n_; ++j)
            g->vStep[j] = std::fabs(crg_->longSections[j].v - crg_->longSections[j - 1].v);
        g->vStep[n_] = 1.0;
        g->uPos[0] = g->vPos[0] = 1.0;
        // Positions are the running sum of the steps, so the steps have to be complete by now. The
        // last position is that of the border behind the last row or column.
        for (int i = 1; i <= N_; ++i)
            g->uPos[i] = g->uPos[i - 1] + g->uStep[i];
        for (int j = 1; j <= n_; ++j)
            g->vPos[j] = g->vPos[j - 1] + g->vStep[j];
        g->uExtent = g->uPos[N_];
        g->vExtent = g->vPos[n_];
        // The lowest section position: column j lies at vPos[j] - 1 + vOffset.
        g->vOffset = crg_->longSections[0].v;
        auto *first = reinterpret_cast<tNode1D *>(centreList_.elems[0]);
        auto *last = reinterpret_cast<tNode1D *>(centreList_.elems[centreList_.count - 1]);
        int hint = -1;
        for (int i = 0; i < N_; ++i) {
            // Takes away the border, which leaves the s of the row along the link.
            double M = g->uPos[i] - 1.0;
            // Rows at the ends are taken by the end pieces despite the rounding of the steps.
            if (std::fabs(M - first->h.s) < 1e-6)
                M = first->h.s;
            else if (std::fabs(M - last->h.s) < 1e-6)
                M = last->h.s;
            double centre = 0.0;
            if (roadCalcNode1DListHint(&centreList_, &hint, &centre, nullptr, M) < 0) {
                // Reported here with a code of its own. readCRGFile() issues a message just for
                // -1, so this failure is not reported twice.
                roadErrMsg(road_, -11, "reading OpenCRG file '%s': Failed to calculate mesh z values",
                           rec_->fileName ? rec_->fileName : "");
                return -11;
            }
            g->heights[i] = static_cast<float *>(roadMemAlloc(n_, sizeof(float)));
            if (!g->heights[i])
                return failFile(crg_, "out of memory");
            // Heights are stored relative to the centre curve at the row's s, and the grid factor
            // scales this difference alone: 10.05 over a centre of 10.00 with a factor of 2 gives
            // 0.1.
            for (int j = 0; j < n_; ++j)
                g->heights[i][j] = static_cast<float>((crg_->longSections[j].values[i] - centre) * gridFac_);
        }
        return 0;
    }

    tRoad *road_;
    tRoadCRG *crg_;
    tRoadExtFile *rec_;
    int N_ = 0, n_ = 0, centre_ = 0;
    double du_ = 0.0, b_ = 1.0, gridFac_ = 1.0, bankFac_ = 1.0, L_ = 0.0;
    std::vector<double> x_, y_, z_;
    std::vector<int> picked_;
    std::vector<double> at_; // the points' positions in records, ascending
    tRoadList centreList_{};
};

} // namespace

extern "C" {

const char *crg_FindToken(const char *text, const char *word)
{
    if (!text || !word)
        return nullptr;
    while (*text == ' ')
        ++text;
    size_t n = strlen(word);
    // The search ends at a '!', which starts a remark, so words in the remark are not taken for
    // part of a definition. The result points behind the match, which lets callers go on parsing
    // from there.
    for (const char *p = text; *p && *p != '!'; ++p)
        if (strncasecmp(p, word, n) == 0)
            return p + n;
    return nullptr;
}

// Discards earlier entries and sets the defaults 0, 2 and 2 for the ids 1, 2 and 3; entry 0 is not
// set, since ids start at 1. If memory fails the list is left empty, and optEntry() can still grow
// it later.
void crg_InitOptMode(tRoadCRGOptList *list)
{
    if (!list)
        return;
    freeList(list);
    list->entries = static_cast<tRoadCRGOpt *>(roadMemCalloc(4, sizeof(tRoadCRGOpt)));
    if (!list->entries)
        return;
    list->count = 4;
    const int values[4] = {0, 2, 2, 0};
    for (int id = 1; id < 4; ++id)
        list->entries[id] = tRoadCRGOpt{id, 1, 0.0, values[id], 1};
}

// Stores the value as given for the ids that hold whole numbers; the ranges are checked in
// crg_SetOptMode() and not here.
int crg_SetOptModeInt(tRoadCRGOptList *list, int id, int value)
{
    if (!list || !(id == 1 || id == 2 || id == 3 || id == 13 || id == 14 || id == 27))
        return -1;
    tRoadCRGOpt *e = optEntry(list, id);
    if (!e)
        return -1;
    *e = tRoadCRGOpt{id, 1, 0.0, value, 1};
    return 0;
}

int crg_SetOptMode(tRoadCRG *crg, int id, const char *value)
{
    if (!crg || !value)
        return -1;
    // The highest value of the ids that hold a whole number: 4 for 1 and 2, 1 for 13, 2 for 27.
    // The others get -1 and are read as a decimal number below.
    int maxInt = id == 1 || id == 2 ? 4 : id == 13 ? 1 : id == 27 ? 2 : -1;
    if (maxInt >= 0) {
        char *end = nullptr;
        long v = strtol(value, &end, 10);
        // end == value means that no digit was found. Out of range values are refused before the
        // entry is touched, so the setting in force stays.
        if (end == value || v < 0 || v > maxInt)
            return -1;
        tRoadCRGOpt *e = optEntry(id == 27 ? &crg->modifiers : &crg->options, id);
        if (!e)
            return -1;
        *e = tRoadCRGOpt{id, 1, 0.0, static_cast<int>(v), 1};
        return 0;
    }
    // Accepted without being stored.
    if (id == 14)
        return 0;
    // The id alone decides which list it goes to: 5 to 12 are options, 21 to 42 are modifiers. 27
    // is absent here because it was dealt with above as a whole number.
    tRoadCRGOptList *list = id >= 5 && id <= 12                                ? &crg->options
                            : (id >= 21 && id <= 26) || (id >= 28 && id <= 42) ? &crg->modifiers
                                                                               : nullptr;
    if (!list)
        return -1;
    tRoadCRGOpt *e = optEntry(list, id);
    if (!e)
        return -1;
    *e = tRoadCRGOpt{id, 0, strtod(value, nullptr), 0, 1};
    return 0;
}

// Mode 0 appends a piece of text to the include name, and mode 1 reads the file named so far.
// Other modes do nothing and return 0.
int crg_IncludeFile(tRoadCRG *crg, const char *text, int mode)
{
    if (firstTime) {
        filename[0] = '\0';
        firstTime = false;
    }
    if (mode == 1)
        return readInclude(crg);
    if (mode != 0)
        return 0;
    if (!crg || !text)
        return -1;
    size_t len = strlen(filename);
    auto append = [&](const char *s, size_t n) {
        // Checked before copying, so a piece that does not fit leaves the name as it was, with its
        // end mark. The buffer has one character more than nameCapacity for that mark.
        if (len + n > nameCapacity)
            return false;
        memcpy(filename + len, s, n);
        len += n;
        filename[len] = '\0';
        return true;
    };
    for (const char *p = text; *p;) {
        if (*p != '$') {
            size_t n = strcspn(p, "$");
            if (!append(p, n))
                return fail(crg, "include name longer than %zu characters", nameCapacity);
            p += n;
            continue;
        }
        // A variable name runs to the next '/' or the end of the text. In "$CRG_DIR/a.crg" the
        // variable is CRG_DIR, and "/a.crg" is appended in the next turn of the loop.
        size_t n = strcspn(p + 1, "/");
        if (n == 0)
            return fail(crg, "'$' without a variable name in an include name");
        if (n > varCapacity)
            return fail(crg, "variable name in an include name longer than %zu characters", varCapacity);
        memcpy(envVar, p + 1, n);
        envVar[n] = '\0';
        const char *value = getenv(envVar);
        if (!value)
            return fail(crg, "variable '%s' of an include name is not set", envVar);
        if (!append(value, strlen(value)))
            return fail(crg, "include name longer than %zu characters", nameCapacity);
        p += 1 + n;
    }
    return 0;
}

// Reads one file into crg: the header sections line by line up to "$$$$", then the data.
// readInclude() calls it again for an include, at a raised FileLevel and on the same state.
// Returns 0, or -1 with the reason in crg->error.
int crg_AddFile(FILE *fp, tRoadCRG *crg)
{
    if (!fp || !crg)
        return -1;
    // A read that failed inside an include section may have left part of a name; a main file must
    // not start with it.
    if (FileLevel == 0) {
        filename[0] = '\0';
        firstTime = false;
    }
    // One line buffer serves header and formatted data. The guard below frees it on every return.
    tRoadLineBuf buf{};
    struct Release {
        tRoadLineBuf *b;
        ~Release() { roadLineBufFree(b); }
    } release{&buf};
    crg->section = secNone;
    bool storeOpts = false;
    for (;;) {
        int got = readNextLine(fp, &buf);
        if (got == 1)
            return fail(crg, "end of file before \"$$$$\"");
        ++crg->lineNo;
        if (got < 0)
            return fail(crg, got == -2 ? "line too long" : "out of memory");
        const char *p = buf.text;
        while (*p == ' ')
            ++p;
        // Empty lines and lines that start with '*' are passed over in each section, before a '$'
        // is looked for.
        if (*p == '\0' || *p == '\n' || *p == '*' || onlyWhite(p))
            continue;
        if (crg->section != secNone) {
            // In an include section a '$' line that expands a variable is part of the name; a
            // lone '$' closes it.
            bool nameLine = crg->section == secFile && p[1] != '\0' && !isBlank(p[1]) && p[1] != '\n' && p[1] != '\r';
            if (*p == '$' && !nameLine) {
                // The section is left before the include is read, so that saveLayout() stores the
                // state between sections and reading goes on there afterwards.
                int closing = crg->section;
                crg->section = secNone;
                if (closing == secFile && readInclude(crg) < 0)
                    return -1;
                // The closing line is used up, including what follows its '$'. A section keyword
                // is recognised just between sections, so a section needs its own closing line
                // before the next one starts.
                continue;
            }
            switch (crg->section) {
            case secHeader: headerLine(crg, p); break;
            case secKD:
                kdLine(crg, p);
                // kdLine() returns nothing, so a refused channel definition shows in the error
                // text.
                if (crg->error[0])
                    return -1;
                break;
            case secMods:
            case secOpts:
                if (storeOpts)
                    optionLine(crg, p, crg->section == secMods);
                break;
            case secFile: {
                // The name ends at a blank or a '!'. Further lines of the section are appended to
                // it without a separator.
                const char *e = p;
                while (*e && !isBlank(*e) && *e != '\n' && *e != '\r' && *e != '!')
                    ++e;
                if (crg_IncludeFile(crg, std::string(p, e).c_str(), 0) < 0)
                    return -1;
                break;
            }
            default: break;
            }
            continue;
        }
        const char *q = p;
        std::string token = nextToken(&q, " \t\r\n");
        const char *t = token.c_str();
        // The longer keywords are tested first, because the comparison below for "$ROAD_CRG" would
        // match them as well.
        if (startsNoCase(t, "$ROAD_CRG_MODS") || startsNoCase(t, "$ROAD_CRG_OPTS")) {
            bool mods = startsNoCase(t, "$ROAD_CRG_MODS");
            int &level = mods ? ModLevel : OptLevel;
            // The main file's section discards what includes have set; otherwise the first section
            // found starts from the defaults. If an include at level 1 brings the first options,
            // another at level 1 adds to them and one at level 2 is ignored. Once the main file
            // has its own section, options of later includes are ignored.
            if (FileLevel == 0 || level == -1) {
                crg_InitOptMode(mods ? &crg->modifiers : &crg->options);
                level = FileLevel;
            }
            storeOpts = FileLevel == 0 || FileLevel == level;
            crg->section = mods ? secMods : secOpts;
        } else if (startsNoCase(t, "$ROAD_CRG_FILE")) {
            filename[0] = '\0';
            crg->section = secFile;
        } else if (startsNoCase(t, "$ROAD_CRG")) {
            crg->section = secHeader;
        } else if (startsNoCase(t, "$CT")) {
            crg->section = secComment;
        } else if (startsNoCase(t, "$KD_DEFINITION")) {
            crg->section = secKD;
        } else if (startsNoCase(t, "$$$$")) {
            // The data begin right behind this line, and readData() starts at the position the
            // file has now.
            break;
        } else {
            return fail(crg, "unexpected text '%.40s' between sections", t);
        }
    }
    // The order matters: endOfHeader() computes the record size that readData() divides by and
    // allocates with, and its demand for two long sections makes sure that size is not 0.
    if (endOfHeader(crg) < 0 || readData(fp, crg, &buf) < 0)
        return -1;
    return afterData(crg);
}

void crg_Delete(tRoadCRG *crg)
{
    if (!crg)
        return;
    // Must run before the section list is freed, since it walks that list to reach the value
    // arrays.
    freeRecordArrays(crg);
    free(crg->longSections);
    crg->longSections = nullptr;
    crg->nLongSections = crg->longSectionCapacity = 0;
    free(crg->elevation);
    crg->elevation = nullptr;
    freeList(&crg->options);
    freeList(&crg->modifiers);
}

int readCRGFile(tRoad *road, FILE *fp, tRoadExtFile *rec)
{
    if (!road || !fp || !rec)
        return -1;
    IsBigEndian = !roadIsLittleEndian();
    // Every file starts afresh: the option levels of an earlier file must not hide this one's.
    OptLevel = ModLevel = -1;
    FileLevel = 0;
    tRoadCRG crg;
    // The state has to start as zeros: an empty error text lets the first failure be recorded, and
    // null pointers and zero counts let crg_Delete() run after a failure at any stage.
    memset(&crg, 0, sizeof(crg));
    int rv = crg_AddFile(fp, &crg);
    if (rv == 0) {
        // The reducer reads the arrays of crg and ends with this block, before crg_Delete() frees
        // them.
        Reducer reducer(road, &crg, rec);
        rv = reducer.run();
    }
    if (rv == -1)
        roadErrMsg(road, -1, "reading OpenCRG file '%s': %s", rec->fileName ? rec->fileName : "",
                   crg.error[0] ? crg.error : "failed");
    crg_Delete(&crg);
    return rv;
}

} // extern "C"
