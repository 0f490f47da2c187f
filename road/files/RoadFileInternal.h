// RoadFileInternal.h - helpers shared by the readers and the writer of the road file format;
// not part of the library's interface (C++ only).
#pragma once

#include "InfoUtils.h"
#include "RoadInternal.h"

#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

namespace roadfile {

// Highest object id a road file may ask for: the object table is an array indexed by id, so an
// id is a size, and one of billions would be a table of gigabytes.
constexpr int maxFileObjId = (1 << 23) - 1;

// Compatibility bits of the road handle set for files of version 5.x.
constexpr int compat5x = 0x4 | 0x8;

std::string fmt(const char *format, ...) ROAD_PRINTF(1, 2);

// Single-line value of a key, or null (missing, or a text block or table).
const char *strOf(tInfos *inf, const std::string &key);
bool has(tInfos *inf, const std::string &key);

// The values of one key, taken one by one by the tokenizer's rules on a private copy.
struct Values {
    std::string text;
    char *cursor;
    explicit Values(const char *value) : text(value ? value : ""), cursor(value ? text.data() : nullptr) {}
    Values(const Values &) = delete;
    Values &operator=(const Values &) = delete;
    bool dbl(double *out);
    bool integer(int *out);
    int str(char **out);               // as readStrVal
    int numbers(double *out, int max); // how many were read before the first that is no number
    // Values of a layout such as "didi" ('i' an integer, any other letter a number) into out;
    // false at the first one missing or of the wrong kind.
    bool kinds(const char *layout, double *out);
};

// Up to max numbers separated by blanks, tabs, semicolons or line ends, each converted without a
// check (a word that is no number gives 0); how many there were.
int looseNumbers(const char *text, double *out, int max);

// A numeric table of cols columns stored column after column; false when missing, empty, not a
// whole number of rows, or holding a value that is not finite.
struct Table {
    int rows = 0;
    std::vector<double> v;
    double at(int row, int col) const { return v[static_cast<size_t>(col) * rows + row]; }
};
bool table(tInfos *inf, const std::string &key, int cols, Table *out);

// Texts a definition record points to while it is handed to an adding function; freed with the
// holder (the adding functions copy what they keep).
struct Texts {
    std::vector<char *> owned;
    Texts() = default;
    Texts(const Texts &) = delete;
    Texts &operator=(const Texts &) = delete;
    ~Texts()
    {
        for (char *t : owned)
            free(t);
    }
    char *keep(char *t)
    {
        if (t)
            owned.push_back(t);
        return t;
    }
    char *copy(const char *t) { return t ? keep(roadStrDup(t)) : nullptr; }
};

// A value of the file that stands for "not given".
inline bool isNoValue(double v)
{
    return std::fabs(v - ROAD_NOVALUE) < 1e-9;
}

// A number of a value layout taken as the integer it was read as.
inline int I(double v)
{
    return static_cast<int>(v);
}

// The object id of "<key>.ID" with feature bit 0, else -1; an id beyond maxFileObjId is refused
// with a message and a new one used.
int objId(tRoad *road, tInfos *inf, const std::string &key);

// Notes on what a reading of a road left out (an entry ignored, an object refused, a line the
// infofile reader could not take) are held while the scope lives, the outermost scope of a thread
// counting: then the first is logged as a warning that says how many follow, the others as
// information. So a file with many such entries is read as the format reads it, and the log's
// limit of warnings does not turn its notes into an error that ends the start.
class NoteScope {
public:
    NoteScope();
    ~NoteScope();
    NoteScope(const NoteScope &) = delete;
    NoteScope &operator=(const NoteScope &) = delete;
};

// A note on the reading for the log: held by the scope, or logged as a warning without one.
void logNote(tRoad *road, const char *format, ...) ROAD_PRINTF(2, 3);

// A note of the reading both kept in the road's message list and logged (logNote).
void warnNote(tRoad *road, const char *format, ...) ROAD_PRINTF(2, 3);

// Logs that an object of the file was not added, with the error the adding function recorded
// (when the error list grew beyond errorsBefore).
void warnRefused(tRoad *road, const std::string &key, int errorsBefore);

// Number of distinct keys directly below key (0 when there are none).
int countBelow(tInfos *inf, const std::string &key);

// Steps of the reader: the network (junctions and links; 0 or the code that ends the reading),
// the path records, the routes (0, or -1 when an error stopped them) and the areas.
int readNetwork(tRoad *road, tInfos *inf, const std::string &prefix);
void readPaths(tRoad *road, tInfos *inf, const std::string &prefix);
int readRoutes(tRoad *road, tInfos *inf);
void readAreas(tRoad *road, tInfos *inf);

// The writer's output: keys stored into an infofile handle with the writer's own number
// formatting, the largest object id written, and whether a key could not be set or a value did
// not fit (each such key is named in the road's error list).
class Writer {
public:
    Writer(tRoad *road, tInfos *inf, const char *prefix);
    tRoad *road;
    tInfos *inf;
    std::string P;     // prefix as given ("" for none)
    std::string p;     // prefix followed by a dot, or ""
    int maxObjId = -1; // -1 while no id was written: a re-read then hands out ids from 0
    bool failed = false;
    std::vector<int> juncNo;     // file number of each junction slot
    std::vector<int> linkNo;     // file number of each link slot, -2 for empty slots
    std::vector<int> linkArm[2]; // arm position at each link's start and end, -1

    static std::string key(const std::string &owner, const char *component);
    // Formats with the writer's conversions (see fmtStr) and stores under owner.component.
    void value(const std::string &owner, const char *component, const char *format, ...);
    // One line of a text key; false (and the write marked failed) when it did not fit.
    bool line(std::string *out, const std::string &key, const char *format, ...);
    void text(const std::string &key, const std::vector<std::string> &lines);
    // "<owner>.ID" when object ids are written.
    void id(const std::string &owner, int objId);
    void raise(int objId);
    void fail(const std::string &key, const char *why);
};

// The writer's formatter: %g (15 digits, 0 below 1e-9), %f (6 digits, 0 below 1e-9), %d (fixed
// with 15 decimals), %D (3 decimals), %i (int), %s and %S (quoted, escaped) texts, %%. Appends to
// out; -1 when a conversion would take the text past 1023 characters (out keeps what fitted).
int fmtStr(std::string &out, const char *format, va_list ap);

// Object writers: bumps and sensor objects whose attachment (lane or lane section id, -1 for the
// whole line) is attach, and the markers of a reference line, as keys below owner.
void writeBumps(Writer &w, const std::string &owner, const tRefLine *line, int attach);
void writeMarker(Writer &w, const std::string &owner, const tRefLine *line);
void writeSensorObjects(Writer &w, const std::string &owner, const tRefLine *line, int attach);

// A text for a value of the file: as it is, or quoted and escaped when it would not read back
// as the same single word.
std::string textValue(const char *text);

inline int errorCount(const tRoad *road)
{
    return RoadGetErrorList(road, nullptr);
}

// Runs an adding function and logs a refusal with the key; the id or -1.
template <typename Add> int added(tRoad *road, const std::string &key, Add add)
{
    int before = errorCount(road);
    int id = add();
    if (id < 0)
        warnRefused(road, key, before);
    return id;
}

inline bool is5x(const tRoad *road)
{
    return road->fileVersion[0] < 6;
}

} // namespace roadfile
